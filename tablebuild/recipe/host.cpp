// The shared services of the table builder: the shell's callbacks, message
// texts, the buffered reader and the progress state.
#include "rcv/host.h"

#include "dbase/dbfcmd.h"
#include "rcv/recipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

RCVHOST host = {};
char program_dir[OFS_MAXPATHNAME] = "";

void dbf_file_error(HWND owner, int text_id, const OFSTRUCT *of) {
    DlgFileError(owner, nullptr, text_id == 1056 ? "Failed to create memo file:\n%s\n\n" : RCV_TEXT_OPENFILE,
                 of);
}

void dbf_message(HWND owner, const char *text, int information) {
    DlgMessage(owner, nullptr, text, information ? MB_ICONASTERISK : MB_ICONHAND);
}

void dbf_put_item(int item, const char *text) {
    RcpSetItem(int16_t(item), text);
}

// The reader: one file, a buffer of large blocks, the file position of its
// first byte. Import files run to hundreds of megabytes: each refill is one
// read of the DOS layer.
#define READER_SIZE (256 * 1024)
struct READER {
    HFILE file;
    uint8_t *buffer;
    uint32_t count; // bytes in the buffer
    uint32_t next;  // index of the next byte
    int32_t base;   // file position of buffer[0]
    bool failed;    // a read failed, or the buffer could not be had
};
READER reader = {HFILE_ERROR, nullptr, 0, 0, 0, false};

// The progress of a long run.
struct PROGRESS {
    bool open;
    bool count_mode;
    bool aborted;
    uint32_t total;
    uint32_t current;
    uint32_t threshold;
    int width;  // the bar's width in pixels
    int pixels; // pixels drawn
    char title[41];
    char text[OFS_MAXPATHNAME];
};
PROGRESS progress = {};

} // namespace

void RcvSetHost(const RCVHOST *h) {
    host = h != nullptr ? *h : RCVHOST{};
    DBFHOST dh = {dbf_file_error, dbf_message, dbf_put_item};
    DbfSetHost(&dh);
}

const RCVHOST *RcvHost(void) {
    return &host;
}

void RcvSetProgramDir(const char *dir) {
    snprintf(program_dir, sizeof program_dir, "%s", dir != nullptr ? dir : "");
    size_t n = strlen(program_dir);
    if (n > 0 && program_dir[n - 1] != '\\' && program_dir[n - 1] != '/' && program_dir[n - 1] != ':' &&
        n + 1 < sizeof program_dir) {
        program_dir[n] =
            strchr(program_dir, '/') != nullptr && strchr(program_dir, '\\') == nullptr ? '/' : '\\';
        program_dir[n + 1] = 0;
    }
}

const char *RcvProgramDir(void) {
    return program_dir;
}

// ---- Messages ----

int DlgMessage(HWND owner, const char *caption, const char *text, UINT style) {
    if (host.message_box == nullptr) {
        // Without a shell the default button answers.
        UINT kind = style & 0x0F;
        return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    return host.message_box(owner, text, caption, style);
}

int DlgErrorBox(HWND owner, const char *caption, const char *format, const char *argument) {
    char text[1024];
    if (argument == nullptr)
        snprintf(text, sizeof text, "%s", format);
    else
        snprintf(text, sizeof text, format, argument);
    DlgMessage(owner, caption, text, MB_ICONHAND);
    return 0;
}

void DlgDosErrorText(int code, char *out, int size) {
    const char *text = nullptr;
    switch (code) {
    case 2:
        text = "No such file or directory";
        break;
    case 9:
        text = "Handle invalid";
        break;
    case 12:
        text = "Not enough memory available";
        break;
    case 13:
        text = "Access denied";
        break;
    case 24:
        text = "Too many open files";
        break;
    case 28:
        text = "Disk full";
        break;
    case 36:
        text = "Locking violation";
        break;
    }
    if (text != nullptr)
        snprintf(out, size_t(size), "%s", text);
    else
        snprintf(out, size_t(size), "DOS Error #%d", code);
}

int DlgDosError(HWND owner, const char *caption, const char *format, const char *argument, int code) {
    char text[1024];
    int n = snprintf(text, sizeof text, format, argument != nullptr ? argument : "");
    if (code != 0 && n >= 0 && size_t(n) < sizeof text)
        DlgDosErrorText(code, text + n, int(sizeof text - size_t(n)));
    DlgMessage(owner, caption, text, MB_ICONHAND);
    return 0;
}

int DlgFileError(HWND owner, const char *caption, const char *format, const OFSTRUCT *of) {
    char path[OFS_MAXPATHNAME + 1];
    snprintf(path, sizeof path, "%.*s", OFS_MAXPATHNAME, of->szPathName);
    return DlgDosError(owner, caption, format != nullptr ? format : RCV_TEXT_OPENFILE, path, of->nErrCode);
}

// ---- The buffered reader ----

HFILE FileOpenReader(HWND owner, const char *caption, const char *path) {
    FileCloseReader(reader.file);
    OFSTRUCT of;
    memset(&of, 0, sizeof of);
    HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) {
        if (of.szPathName[0] == 0)
            snprintf(of.szPathName, sizeof of.szPathName, "%s", path);
        DlgFileError(owner, caption, RCV_TEXT_OPENFILE, &of);
        return -1;
    }
    reader.file = file;
    reader.count = reader.next = 0;
    reader.base = 0;
    reader.failed = false;
    return file;
}

namespace {

// Refills the buffer once all of it was read; false at the end of the file.
bool reader_fill(HWND owner) {
    if (reader.next < reader.count)
        return true;
    if (reader.file == HFILE_ERROR)
        return false;
    if (reader.buffer == nullptr) {
        reader.buffer = static_cast<uint8_t *>(calloc(READER_SIZE, 1));
        if (reader.buffer == nullptr) {
            DlgErrorBox(owner, nullptr, RCV_TEXT_NOMEM, nullptr);
            reader.failed = true;
            return false;
        }
    }
    reader.base += int32_t(reader.count);
    UINT got = _lread(reader.file, reader.buffer, READER_SIZE);
    if (got == UINT(-1)) {
        // A read error ends the data like the end of the file; the caller
        // asks FileReaderFailed whether the file was read whole.
        reader.failed = true;
        got = 0;
    }
    reader.count = got;
    reader.next = 0;
    return got > 0;
}

} // namespace

int FileReadByte(HWND owner, uint8_t *byte) {
    if (!reader_fill(owner))
        return 0;
    *byte = reader.buffer[reader.next++];
    return 1;
}

const uint8_t *FileReaderPeek(HWND owner, uint32_t *count) {
    if (!reader_fill(owner)) {
        *count = 0;
        return nullptr;
    }
    *count = reader.count - reader.next;
    return reader.buffer + reader.next;
}

int FileReaderFailed(void) {
    return reader.failed ? 1 : 0;
}

void FileReaderSkip(uint32_t n) {
    uint32_t left = reader.count - reader.next;
    reader.next += n < left ? n : left;
}

void FileUnreadByte(void) {
    if (reader.next > 0)
        --reader.next;
}

int32_t FileReaderPos(int32_t n) {
    return reader.base + int32_t(reader.next) + n;
}

int FileReadLine(char *buffer, int n, HWND owner) {
    int stored = 0;
    int any = 0;
    uint8_t c;
    while (FileReadByte(owner, &c)) {
        any = 1;
        if (c == '\n')
            break;
        if (c == '\r' || c == 0)
            continue;
        if (stored < n)
            buffer[stored++] = char(c);
    }
    buffer[stored < n ? stored : (n > 0 ? n - 1 : 0)] = 0;
    return any;
}

void FileCloseReader(HFILE file) {
    if (file != HFILE_ERROR && file == reader.file)
        _lclose(file);
    if (file == reader.file) {
        reader.file = HFILE_ERROR;
        free(reader.buffer);
        reader.buffer = nullptr;
        reader.count = reader.next = 0;
        reader.base = 0;
    }
}

uint32_t FileSizeOf(HFILE file) {
    LONG here = _llseek(file, 0, 1);
    LONG end = _llseek(file, 0, 2);
    if (here >= 0)
        _llseek(file, here, 0);
    return end > 0 ? uint32_t(end) : 0;
}

// ---- Progress ----

void PrgOpenPercent(HWND owner, const char *title, const char *text, int count_mode, uint32_t total) {
    progress = PROGRESS{};
    progress.open = true;
    progress.count_mode = count_mode != 0;
    progress.total = total;
    snprintf(progress.title, sizeof progress.title, "%s", title != nullptr ? title : "");
    snprintf(progress.text, sizeof progress.text, "%s", text != nullptr ? text : "");
    progress.width =
        host.progress_open != nullptr ? host.progress_open(owner, progress.title, progress.text, total) : 0;
    if (progress.width < 0)
        progress.width = 0;
    // The first step: the share of the total that one pixel of the bar stands for.
    uint32_t w = uint32_t(progress.width);
    progress.threshold = w > 0 && total > w ? total / w : 1;
}

int PrgStep(void) {
    if (!progress.open)
        return 0;
    if (progress.count_mode)
        ++progress.current;
    else
        progress.current = uint32_t(FileReaderPos(0));
    if (progress.current < progress.threshold) {
        // One waiting message per step keeps the windows answering.
        if (host.progress_pump != nullptr)
            host.progress_pump(progress.pixels);
        return progress.aborted;
    }
    // The bar grows one pixel per share of what remains, so that the box is
    // drawn only as often as it has pixels.
    while (progress.current >= progress.threshold) {
        uint32_t w = uint32_t(progress.width - progress.pixels);
        uint32_t r = progress.total > progress.current ? progress.total - progress.current : 0;
        if (w == 0 || r == 0) {
            progress.threshold = UINT32_MAX;
            break;
        }
        uint32_t lines = w >= r ? w / r : 1;
        progress.pixels += int(lines);
        uint32_t step = r > w ? r / w : 1;
        progress.threshold += step;
    }
    if (host.progress_pump != nullptr)
        host.progress_pump(progress.pixels);
    return progress.aborted;
}

void PrgSetAbort(void) {
    progress.aborted = true;
}

int PrgCountMode(void) {
    return progress.count_mode ? 1 : 0;
}

void PrgClose(void) {
    if (progress.open && host.progress_close != nullptr)
        host.progress_close();
    progress.open = false;
}

int PrgOpenCount(HWND owner, const char *title, const char *text) {
    uint32_t reached = progress.current;
    if (!progress.count_mode)
        reached = progress.total > 0 ? uint32_t(uint64_t(progress.current) * 100 / progress.total) : 0;
    if (host.completion_box == nullptr)
        return IDOK;
    int answer = host.completion_box(owner, title != nullptr ? title : progress.title, text, reached,
                                     progress.aborted ? 1 : 0);
    return answer == IDVIEW ? IDVIEW : IDOK;
}
