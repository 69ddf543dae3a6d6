// Buffered text files, directory texts and the file dialogs.
#include "qrn_qfs/qrn_qfs.h"

#include "dos/dos.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

enum { QFS_BUFFER_SIZE = 4096 };

// The bytes from next up to fill have been read from the handle but not yet delivered, so the
// handle's own position can be ahead of what the caller has seen. The buffer is empty when next
// equals fill.
struct QFSFILE {
    HFILE handle;
    uint8_t table[256]; // code-page translation of the bytes read
    bool translate;
    uint8_t buffer[QFS_BUFFER_SIZE];
    uint32_t fill; // bytes in the buffer
    uint32_t next; // next byte to deliver
    bool eof;
};

namespace {

struct QfsHooks {
    QFSDIALOGHOOK dialog = nullptr;
    QFSSTRINGLOADER strings = nullptr;
    QFSMESSAGEHOOK message = nullptr;
};

// One set of hooks serves the whole process. Setting a hook to null brings back the built-in
// answer for it.
QfsHooks hooks;

// Refills the buffer; false at the end of the file.
bool refill(QFSFILE *f) {
    // Undelivered bytes are never overwritten, so callers can ask before each access. A new block
    // is loaded only once next has reached fill.
    if (f->next < f->fill)
        return true;
    if (f->eof)
        return false;
    UINT n = _lread(f->handle, f->buffer, QFS_BUFFER_SIZE);
    // A failed read ends the file just as a real end does, and eof stays set so the handle is not
    // read again.
    if (n == (UINT)HFILE_ERROR || n == 0) {
        f->eof = true;
        f->fill = f->next = 0;
        return false;
    }
    // Translation happens once per block, inside the buffer, so each reader, including the search
    // in QfsSkipTo, works on translated bytes.
    if (f->translate) {
        for (UINT i = 0; i < n; i++)
            f->buffer[i] = f->table[f->buffer[i]];
    }
    f->fill = n;
    f->next = 0;
    return true;
}

// Looks at the next byte without consuming it. Bytes are unsigned, 0 to 255, so -1 cannot be
// confused with data.
int peek(QFSFILE *f) {
    return refill(f) ? f->buffer[f->next] : -1;
}

int getc_(QFSFILE *f) {
    return refill(f) ? f->buffer[f->next++] : -1;
}

bool is_directory(const char *dos_path) {
    char host[4096];
    struct stat st;
    return dos_to_linux(dos_path, 1, host, sizeof host) == DOSERR_NONE && stat(host, &st) == 0 &&
           S_ISDIR(st.st_mode);
}

} // namespace

extern "C" {

// Answers the length of the new text, or 0 when the directory does not exist. The caller's buffer
// is written only after the last check, so a failure leaves it as it was.
int16_t QfsNormalizeDir(char *dir) {
    if (!dir)
        return 0;
    char full[DOS_MAXPATH];
    std::string text = dir;
    // Trailing separators do not count ("C:\DATA\" is "C:\DATA").
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    if (text.empty() || dos_full_path(text.c_str(), full, sizeof full) != DOSERR_NONE)
        return 0;
    size_t n = strlen(full);
    // The expanded path is trimmed again, down to three characters at the least, so a root such as
    // "Z:\" stays whole.
    while (n > 3 && full[n - 1] == '\\')
        full[--n] = 0;
    if (!is_directory(full))
        return 0;
    memcpy(dir, full, n + 1);
    return (int16_t)n;
}

// The cut falls just behind the last separator or drive colon, so the directory part keeps it:
// "C:\DATA\X.TXT" gives "C:\DATA\" and "X.TXT". Either target may be null; dir needs up to
// DOS_MAXPATH bytes and name 13.
void QfsSplitPath(const char *path, char *dir, char *name) {
    const char *p = path ? path : "";
    const char *cut = p;
    for (const char *q = p; *q; q++) {
        if (*q == '\\' || *q == '/' || *q == ':')
            cut = q + 1;
    }
    if (dir) {
        size_t n = (size_t)(cut - p);
        if (n >= DOS_MAXPATH)
            n = DOS_MAXPATH - 1;
        memcpy(dir, p, n);
        dir[n] = 0;
    }
    if (name) {
        size_t n = strlen(cut);
        if (n > 12)
            n = 12; // an 8.3 name
        memcpy(name, cut, n);
        name[n] = 0;
    }
}

HFILE QfsOpenFile(HWND, int16_t mode, const char *path) {
    if (!path || !*path)
        return HFILE_ERROR;
    OFSTRUCT of;
    // This mode opens nothing. It answers 1 for an existing regular file and 0 for a usable new
    // name; these are answers, not handles, and must not be passed to _lclose.
    if ((uint16_t)mode == QFS_TEST_OUTPUT) {
        char host[4096];
        if (dos_to_linux(path, 1, host, sizeof host) == DOSERR_NONE) {
            struct stat st;
            if (stat(host, &st) == 0 && S_ISREG(st.st_mode))
                return 1;
            return HFILE_ERROR; // a folder or device
        }
        // A new name: usable when its folder exists.
        if (dos_to_linux(path, 0, host, sizeof host) != DOSERR_NONE)
            return HFILE_ERROR;
        return 0;
    }
    if ((uint16_t)mode == QFS_CREATE)
        return OpenFile(path, &of, OF_CREATE | OF_READWRITE);
    return OpenFile(path, &of, OF_READ | OF_SHARE_DENY_NONE);
}

// The record owns the handle until QfsClose releases both. The code page is copied, so the
// caller's table need not outlive this call.
QFSFILE *QfsOpen(HWND, const char *path, const uint8_t *codepage, int16_t) {
    if (!path)
        return nullptr;
    OFSTRUCT of;
    HFILE h = OpenFile(path, &of, OF_READ | OF_SHARE_DENY_NONE);
    if (h == HFILE_ERROR)
        return nullptr;
    // Zeroed memory is the valid starting state: an empty buffer, no end reached and no
    // translation, so the first read loads a block.
    auto *f = (QFSFILE *)calloc(1, sizeof(QFSFILE));
    if (!f) {
        _lclose(h);
        return nullptr;
    }
    f->handle = h;
    if (codepage) {
        memcpy(f->table, codepage, 256);
        f->translate = true;
    }
    return f;
}

void QfsClose(QFSFILE *f) {
    if (!f)
        return;
    _lclose(f->handle);
    free(f);
}

int16_t QfsRead(QFSFILE *f, void *buffer, uint16_t count) {
    if (!f || !buffer)
        return 0;
    uint8_t *out = (uint8_t *)buffer;
    uint16_t done = 0;
    // Large requests span several blocks: 5000 bytes from the start of a long file come as 4096
    // and then 904, given full blocks. Fewer bytes than asked for means that the file has ended.
    while (done < count && refill(f)) {
        uint32_t n = f->fill - f->next;
        if (n > (uint32_t)(count - done))
            n = count - done;
        memcpy(out + done, f->buffer + f->next, n);
        f->next += n;
        done = (uint16_t)(done + n);
    }
    return (int16_t)done;
}

int16_t QfsReadLine(QFSFILE *f, char *buffer, uint16_t size) {
    if (!f || !buffer || size == 0)
        return 0;
    // Looking ahead separates an empty line, which answers 1 with an empty text, from the end of
    // the file, which answers 0.
    if (peek(f) < 0) {
        buffer[0] = 0;
        return 0;
    }
    uint16_t n = 0;
    for (int c = getc_(f); c >= 0; c = getc_(f)) {
        if (c == '\n')
            break;
        if (c == '\r') {
            // CR, LF and CR LF each end one line. The look-ahead refills the buffer, so a pair
            // split between two blocks still counts once.
            if (peek(f) == '\n')
                getc_(f);
            break;
        }
        // One byte is kept for the terminator. The rest of a long line is read and dropped, so the
        // next call starts at the next line.
        if (n + 1 < size)
            buffer[n++] = (char)c; // a longer line is cut
    }
    buffer[n] = 0;
    return 1;
}

LONG QfsTell(HFILE file) {
    return _llseek(file, 0, 1);
}

// Stops in front of the byte rather than behind it, so a second call for the same byte finds it
// again without moving.
int16_t QfsSkipTo(QFSFILE *f, uint8_t byte) {
    if (!f)
        return 0;
    for (int c = peek(f); c >= 0; c = peek(f)) {
        if (c == byte)
            return 1;
        f->next++;
    }
    return 0;
}

// A length of 0 or less copies everything up to the end of the file. Answers the bytes copied, or
// -1 when a write fails.
LONG QfsCopyToFile(QFSFILE *f, HFILE target, LONG length) {
    if (!f)
        return -1;
    LONG copied = 0;
    while ((length <= 0 || copied < length) && refill(f)) {
        uint32_t n = f->fill - f->next;
        if (length > 0 && n > (uint32_t)(length - copied))
            n = (uint32_t)(length - copied);
        // A short write, as on a full disk, counts as a failure too. The read position moves on
        // only after a complete write.
        if (_lwrite(target, f->buffer + f->next, n) != n)
            return -1;
        f->next += n;
        copied += (LONG)n;
    }
    return copied;
}

int16_t QfsOpenDialog(QFSREQUEST *request) {
    return hooks.dialog && request ? hooks.dialog(QFS_DLG_OPEN, request, 0) : 0;
}

int16_t QfsSaveAsDialog(QFSREQUEST *request) {
    return hooks.dialog && request ? hooks.dialog(QFS_DLG_SAVEAS, request, 0) : 0;
}

int16_t QfsQuerySave(QFSREQUEST *request, int16_t untitled) {
    return hooks.dialog && request ? hooks.dialog(QFS_DLG_QUERYSAVE, request, untitled) : (int16_t)QFS_CANCEL;
}

int16_t QfsMessageBox(HWND window, HINSTANCE instance, UINT caption_id, UINT text_id, const char *argument) {
    char caption[256], text[256];
    // A loader that answers 0 or less counts as having no text, and the string number is shown
    // instead.
    if (!hooks.strings || hooks.strings(instance, caption_id, caption, sizeof caption) <= 0)
        snprintf(caption, sizeof caption, "%u", caption_id);
    if (!hooks.strings || hooks.strings(instance, text_id, text, sizeof text) <= 0)
        snprintf(text, sizeof text, "%u", text_id);
    // The argument replaces the first %s of the text; nothing else of the
    // text is read as a format.
    std::string shown = text;
    size_t at = shown.find("%s");
    if (at != std::string::npos)
        shown.replace(at, 2, argument ? argument : "");
    if (hooks.message)
        hooks.message(window, caption, shown.c_str());
    else
        fprintf(stderr, "%s: %s\n", caption, shown.c_str());
    return 0;
}

void QfsSetDialogHook(QFSDIALOGHOOK hook) {
    hooks.dialog = hook;
}
void QfsSetStringLoader(QFSSTRINGLOADER loader) {
    hooks.strings = loader;
}
void QfsSetMessageHook(QFSMESSAGEHOOK hook) {
    hooks.message = hook;
}

} // extern "C"
