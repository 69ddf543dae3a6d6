// Reading and writing recipe files through the system dictionary.
#include "rcv/rcpfile.h"

#include "ctpwin/ctpwin.h"
#include "dbase/dbfcmd.h"
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/recipe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns the recipe in memory into lines of text and back, translating between key words and item
// numbers through dictionaries held open in a shared slot table. Loading takes each line through
// read_line and RcpItemName into the recipe; saving takes each non-empty item the other way into a
// work file, which replaces the recipe file only once it is complete. Both open their dictionary
// in slot 0 and end by closing every slot, so a caller using other slots must open them again. The
// snapshot pair runs through the same save and load, with two saved flags carried between its
// calls.
struct DICTSLOT {
    bool open;
    int16_t key_offset;
    bool has_default;
    bool has_missing;
};
DICTSLOT slots[RCP_DICTSLOTS] = {};

bool starts_with(const char *s, const char *prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

// path := dir + name with its extension replaced by ext.
void dict_path(const char *dir, const char *name, const char *ext, char *out, size_t size) {
    // The search for the dot starts after the last separator, so a dot in a directory name is left
    // alone. The name is cut at its first dot: "A.B.DIC" with ".DIX" gives "A.DIX".
    std::string base = name;
    size_t slash = base.find_last_of("\\/:");
    size_t dot = base.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos)
        base.resize(dot);
    snprintf(out, size, "%s%s%s", dir, base.c_str(), ext);
}

// Answers the record position in the slot's data file, or 0 when the key is not there. Slot 3, for
// example, has its index in library file 7 and its data in file 6.
int32_t find(int slot, const char *key) {
    return CtpFindKey(int16_t(2 * slot + 1), key);
}

void close_slot(int s) {
    if (!slots[s].open)
        return;
    CtpCloseFile(int16_t(2 * s + 1), 0);
    CtpCloseFile(int16_t(2 * s), 0);
    slots[s] = DICTSLOT{};
}

// One line of a recipe file as RcpReadLine gives it.
struct RCPLINE {
    char key[RCP_MAXKEY + 1];
    char text[RCP_MAXTEXT + 1];
    int field; // the field number of an "F<n>_" key, 0 otherwise
};

// The answers of read_line.
enum { LINE_END = 0, LINE_OK = 1, LINE_EMPTY = 2, LINE_BAD = 3 };

// Reads one line: the key part up to the first ":" and the text part to the
// end of the line, control characters dropped (a tab is kept in the text,
// so that a tab delimiter survives the round trip).
int read_line(HWND owner, RCPLINE *line) {
    // A last line without LF still counts, because got is set by any byte. A CR falls under the
    // control characters and so never reaches key or text. An overlong text is cut at 511
    // characters, whereas an overlong key makes the line bad, since a cut key could match another
    // word.
    uint8_t c;
    int got = 0;
    size_t nkey = 0, ntext = 0;
    bool colon = false, long_key = false, blank = true;
    while (FileReadByte(owner, &c)) {
        got = 1;
        if (c == '\n')
            break;
        if (!colon) {
            if (c == ':') {
                colon = true;
                continue;
            }
            if (c < 0x20)
                continue;
            if (c != ' ')
                blank = false;
            if (nkey < RCP_MAXKEY)
                line->key[nkey++] = char(c);
            else
                long_key = true;
        } else {
            blank = false;
            if (c < 0x20 && c != '\t')
                continue;
            if (ntext < RCP_MAXTEXT)
                line->text[ntext++] = char(c);
        }
    }
    line->key[nkey] = 0;
    line->text[ntext] = 0;
    line->field = 0;
    if (!got)
        return LINE_END;
    // Without a colon, a line of blanks only is harmless; anything else there is an error.
    if (!colon)
        return blank ? LINE_EMPTY : LINE_BAD;
    if (long_key)
        return LINE_BAD;
    // "F12_NAME" is field 12's key word "F_NAME".
    if (line->key[0] == 'F' && line->key[1] >= '0' && line->key[1] <= '9') {
        // For "F12_NAME" the loop leaves n = 12 and i = 3, and the move puts "_NAME" and its final
        // zero behind the "F". The limit on n stops long digit runs from overflowing while still
        // leaving a number far beyond the last field.
        size_t i = 1;
        int n = 0;
        while (line->key[i] >= '0' && line->key[i] <= '9') {
            if (n < 10000)
                n = n * 10 + (line->key[i] - '0');
            ++i;
        }
        // Field 0 becomes -1 because 0 means a recipe-level key; RcpLoad then refuses "F0_" keys
        // in both of its ranges.
        line->field = n == 0 ? -1 : n;
        memmove(line->key + 1, line->key + i, strlen(line->key + i) + 1);
    }
    return LINE_OK;
}

// A short count is a failure too, not only an error answer.
bool write_all(HFILE file, const char *text) {
    size_t n = strlen(text);
    return _lwrite(file, text, UINT(n)) == UINT(n);
}

// The work file's name beside the recipe: the extension's first letter
// becomes "$" ("NAME.$CP"; "NAME.$" without an extension).
void work_name(const char *path, char *out, size_t size) {
    std::string p = path;
    size_t slash = p.find_last_of("\\/:");
    size_t dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos)
        p += ".$";
    else if (dot + 1 < p.size())
        p[dot + 1] = '$';
    else
        p += "$";
    snprintf(out, size, "%s", p.c_str());
}

// Puts the work file in the recipe's place in one step.
int replace_file(const char *work, const char *path) {
    // Rename swaps the name within one directory, so a reader sees either the old recipe or the
    // whole new one. The answer is 0 or a DOS error code.
    char from[1024], to[1024];
    int err = dos_to_linux(work, 1, from, sizeof from);
    if (err == 0)
        err = dos_to_linux(path, 0, to, sizeof to);
    if (err == 0 && rename(from, to) != 0)
        err = dos_error_from_errno(errno);
    return err;
}

// Set by RcpTempName and put back by RcpOpenFile. There is one pair only, so a second snapshot
// overwrites the flags of the first.
int flags_changed = 0, flags_untitled = 0;

} // namespace

// An empty name succeeds without touching the slot, so 1 does not prove that a dictionary is open
// there.
int RcpOpenDicts(HWND owner, const char *name, int slot) {
    if (name == nullptr || name[0] == 0)
        return 1;
    if (slot < 0 || slot >= RCP_DICTSLOTS)
        return 0;
    // System dictionaries come from the program directory, others from the directory in item 263;
    // a name with a drive letter is taken as a full path.
    const char *dir = starts_with(name, "RCV_SYS") ? RcvProgramDir() : RcpItem(RI_DICTDIR);
    if (name[0] != 0 && name[1] == ':')
        dir = "";
    close_slot(slot);
    char index[OFS_MAXPATHNAME * 2], data[OFS_MAXPATHNAME * 2];
    dict_path(dir, name, ".DIX", index, sizeof index);
    dict_path(dir, name, ".DIC", data, sizeof data);
    int16_t ixfile = int16_t(2 * slot + 1), datafile = int16_t(2 * slot);
    CtpCloseFile(ixfile, 0);
    CtpCloseFile(datafile, 0);
    if (CtpOpenFile(ixfile, index, CTP_OPEN_READ) != 0) {
        DlgErrorBox(owner, nullptr, "Failed to open dictionary %s", name);
        return 0;
    }
    if (CtpOpenFile(datafile, data, CTP_OPEN_READ) != 0) {
        CtpCloseFile(ixfile, 0);
        DlgErrorBox(owner, nullptr, "Failed to open dictionary %s", name);
        return 0;
    }
    // The offset is where the translation starts in a data record and also the longest key that is
    // looked up. It has to lie inside the record, because RcpItemName sizes its key buffer by it
    // and reads the record from there.
    int16_t offset = CtpKeyOffset(ixfile, 1);
    if (offset < 0 || offset >= CtpRecordLength(datafile)) {
        // An unusable dictionary is reported; the program goes on.
        CtpCloseFile(ixfile, 0);
        CtpCloseFile(datafile, 0);
        DlgErrorBox(owner, nullptr, "Error encountered reading dictionary:\n%s", name);
        return 0;
    }
    slots[slot].key_offset = offset;
    slots[slot].open = true;
    // The two special entries are looked up once here, so that RcpItemName knows without another
    // search whether a fallback exists.
    slots[slot].has_default = find(slot, "{DEFAULT}") != 0;
    slots[slot].has_missing = find(slot, "{MISSING}") != 0;
    return 1;
}

void RcpCloseDicts(void) {
    for (int s = 0; s < RCP_DICTSLOTS; ++s)
        close_slot(s);
}

// An empty text is looked up as "{MISSING}" when the dictionary has that entry, and a key that is
// not found falls back to "{DEFAULT}". On answer 0 the text is unchanged, as it is written only
// after the record was read.
int RcpItemName(char *text, int size, int slot) {
    if (slot < 0 || slot >= RCP_DICTSLOTS || !slots[slot].open || text == nullptr || size <= 0)
        return 0;
    const DICTSLOT &d = slots[slot];
    // The extra zero byte ends the key even when the text fills the whole key length; longer texts
    // are cut to it.
    std::vector<char> key(size_t(d.key_offset) + 1, 0);
    if (text[0] == 0 && d.has_missing)
        snprintf(key.data(), key.size(), "{MISSING}");
    else
        memcpy(key.data(), text, strnlen(text, size_t(d.key_offset)));
    int32_t pos = find(slot, key.data());
    if (pos == 0 && d.has_default)
        pos = find(slot, "{DEFAULT}");
    if (pos == 0)
        return 0;
    int16_t datafile = int16_t(2 * slot);
    // One zero byte beyond the record ends a translation that runs to the record's last byte.
    std::vector<char> record(size_t(CtpRecordLength(datafile)) + 1, 0);
    if (CtpReadRecord(datafile, pos, record.data()) != 0)
        return 0;
    const char *translation = record.data() + d.key_offset;
    snprintf(text, size_t(size), "%s", translation);
    return 1;
}

// The recipe in memory is emptied before the file is opened, so a failed load leaves it empty or
// partly filled, not as it was.
int RcpLoad(HWND owner, const char *path) {
    CONVRECIPE &r = rcp_recipe;
    RcpClearFields();
    RcpAllocItems();
    RcpClearItems();
    const RCVHOST *h = RcvHost();
    if (h->end_splash == nullptr || !h->end_splash())
        DbfCommand(owner, DBF_CLOSE, 0, 0);
    r.untitled = 0;
    if (!RcpOpenDicts(owner, "RCV_SYS1", 0)) {
        DlgErrorBox(owner, "Load Recipe", "Error encountered opening dictionary:\n%s", "RCV_SYS");
        return 0;
    }
    HFILE file = FileOpenReader(owner, "Load Recipe", path);
    if (file == HFILE_ERROR) {
        RcpCloseDicts();
        return 0;
    }
    if (h->wait_cursor != nullptr)
        h->wait_cursor(1);
    // While this is set, RcpSetItem does not mark the recipe as changed.
    r.loading = 1;
    bool error = false;
    RCPLINE line;
    for (;;) {
        int got = read_line(owner, &line);
        if (got == LINE_END)
            break;
        if (got == LINE_EMPTY)
            continue; // an empty line ends nothing
        if (got == LINE_BAD) {
            error = true;
            break;
        }
        if (strcmp(line.key, "COMMENT") == 0)
            continue;
        // The lookup overwrites its argument with the item number, so it works on a copy of the
        // key.
        char number[RCP_MAXKEY + 1];
        snprintf(number, sizeof number, "%s", line.key);
        if (!RcpItemName(number, sizeof number, 0)) {
            error = true;
            break;
        }
        int32_t n = RcpNumber(number);
        // The number and the field must agree: items 200-294 need a key without a field number,
        // items 0-34 need field 1-128. Line field 12 is stored at index 11.
        if (n >= RCP_FIRSTITEM && n <= RCP_LASTITEM && line.field == 0) {
            RcpSetItem(int16_t(n), line.text);
        } else if (n >= 0 && n < RCP_FIELDITEMS && line.field >= 1 && line.field <= RCP_MAXFIELDS) {
            // Fields between the last one made and this one are made empty.
            int16_t f = int16_t(line.field - 1);
            // RcpMakeField raises the last index by only one per call, hence the loop: with last =
            // 0 and a line for field 4, it makes indexes 1, 2 and 3.
            while (r.last < f)
                if (!RcpMakeField(int16_t(r.last + 1)))
                    break;
            if (!RcpSetFieldItemAt(f, int16_t(n), line.text)) {
                error = true;
                break;
            }
        } else {
            error = true;
            break;
        }
    }
    // Bad lines leave the loop by break rather than return, so that the file, the dictionaries,
    // the loading flag and the wait cursor are put right on every way out.
    FileCloseReader(file);
    RcpCloseDicts();
    r.loading = 0;
    r.current = 0;
    if (h->wait_cursor != nullptr)
        h->wait_cursor(0);
    if (error || RcpItem(RI_STAMP)[0] == 0) {
        DlgErrorBox(owner, "Load Recipe", "%s is not a valid recipe", path);
        return 0;
    }
    if (strcmp(RcpItem(RI_RECIPEKIND), "CONVERT") != 0) {
        DlgErrorBox(owner, "Load Recipe", "%s is not a valid RCV recipe", path);
        return 0;
    }
    r.changed = 0;
    return 1;
}

int RcpSave(HWND owner, const char *path) {
    CONVRECIPE &r = rcp_recipe;
    // The stamp command comes before any item is written; RcpLoad refuses a file whose item 217 is
    // empty.
    DbfCommand(owner, DBF_STAMP, 0, 0);
    if (!RcpOpenDicts(owner, "RCV_SYS2", 0)) {
        DlgErrorBox(owner, "Save", "Error encountered opening dictionary:\n%s", "RCV_SYS");
        return 0;
    }
    char work[OFS_MAXPATHNAME + 8];
    work_name(path, work, sizeof work);
    OFSTRUCT of;
    memset(&of, 0, sizeof of);
    HFILE file = OpenFile(work, &of, OF_CREATE | OF_WRITE);
    if (file == HFILE_ERROR) {
        // The box should name the recipe the user chose, not the work file; the error code in the
        // structure stays.
        snprintf(of.szPathName, sizeof of.szPathName, "%s", path);
        DlgFileError(owner, "Save", RCV_TEXT_OPENFILE, &of);
        RcpCloseDicts();
        return 0;
    }
    // Dictionary items that no field uses become empty here, in memory as well, and empty items
    // are not written.
    RcpPruneDicts();
    const RCVHOST *h = RcvHost();
    if (h->wait_cursor != nullptr)
        h->wait_cursor(1);
    bool failed = false, missing = false;
    int write_error = 0;
    // Once a write has failed, the remaining items are skipped. A missing key word does not stop
    // the loop, so each one gets its box, but the save then fails. Item 272 is the exception:
    // without a key word it is left out silently.
    auto write_item = [&](int number, int field, const char *text) {
        if (failed || text[0] == 0)
            return;
        char word[RCP_MAXKEY + 1];
        snprintf(word, sizeof word, "%d", number);
        if (!RcpItemName(word, sizeof word, 0)) {
            if (number != 272) {
                char n[16];
                snprintf(n, sizeof n, "%d", number);
                DlgErrorBox(owner, "Save", "Couldn't find (%s) in system dictionary", n);
                missing = true;
            }
            return;
        }
        // A text is one line: control characters other than the tab, which
        // reading drops anyway, are not written.
        std::string value;
        for (const char *p = text; *p != 0; ++p)
            if (uint8_t(*p) >= 0x20 || *p == '\t')
                value += *p;
        std::string line;
        if (field == 0) {
            line = std::string(word) + ":" + value + "\r\n";
        } else {
            // The dictionary's word begins with two characters, "F_", that give way to the
            // numbered prefix: "F_NAME" for field 12 becomes "F12_NAME", which read_line turns
            // back.
            const char *rest = strlen(word) >= 2 ? word + 2 : "";
            line = "F" + std::to_string(field) + "_" + rest + ":" + value + "\r\n";
        }
        if (!write_all(file, line.c_str())) {
            failed = true;
            write_error = DOSERR_DISK_FULL;
        }
    };
    // Items 200 and field items 0 are left out. An empty recipe still visits field 0, whose empty
    // texts write nothing.
    for (int i = 201; i <= RCP_LASTITEM; ++i)
        write_item(i, 0, RcpItem(int16_t(i)));
    for (int16_t f = 0; f <= r.last; ++f)
        for (int16_t i = 1; i < RCP_FIELDITEMS; ++i)
            write_item(i, f + 1, RcpFieldItemOf(f, i));
    // The close comes first in the test so that it runs even after a failed write; the earlier
    // error code is then kept.
    if (_lclose(file) != 0 && !failed) {
        failed = true;
        write_error = DOSERR_GENERAL_FAILURE;
    }
    RcpCloseDicts();
    if (h->wait_cursor != nullptr)
        h->wait_cursor(0);
    // The work file must be closed and complete before it takes the recipe's place.
    if (!failed && !missing) {
        int err = replace_file(work, path);
        if (err != 0) {
            failed = true;
            write_error = err;
        }
    }
    if (failed || missing) {
        dos_delete(work);
        // Missing key words have already had their own boxes, so only a file error is reported
        // here.
        if (failed)
            DlgDosError(owner, "Save", "Error encountered writing to:\n%s\n\n", path, write_error);
        return 0;
    }
    r.changed = 0;
    return 1;
}

int RcpTempName(HWND owner, char *name, int size) {
    flags_changed = rcp_recipe.changed;
    flags_untitled = rcp_recipe.untitled;
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/TLXXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    // mkstemp creates the file, which reserves a unique name; the handle is closed because RcpSave
    // works by name and renames its own work file over this one.
    int fd = mkstemp(buf.data());
    if (fd < 0)
        return 0;
    close(fd);
    char dos[OFS_MAXPATHNAME];
    if (dos_from_linux(buf.data(), dos, sizeof dos) != 0) {
        unlink(buf.data());
        return 0;
    }
    snprintf(name, size_t(size), "%s", dos);
    // RcpSave clears the changed flag on success, but a snapshot does not save the user's recipe
    // file, so the flag is put back.
    int16_t changed = rcp_recipe.changed;
    int ok = RcpSave(owner, name);
    rcp_recipe.changed = changed;
    if (!ok)
        unlink(buf.data());
    return ok;
}

int RcpOpenFile(HWND owner, const char *name) {
    const RCVHOST *h = RcvHost();
    // The title is taken before the load and set again after it, so the load leaves no trace in
    // it.
    char title[256] = "";
    if (h->get_title != nullptr)
        h->get_title(title, sizeof title);
    int ok = RcpLoad(owner, name);
    if (h->set_title != nullptr)
        h->set_title(title);
    rcp_recipe.changed = 0;
    if (h->refresh_buttons != nullptr)
        h->refresh_buttons();
    // The file is deleted even when the load failed, so a snapshot can be loaded only once.
    RcpDeleteTemp(owner, name);
    // These come last because RcpLoad clears untitled and the changed flag was zeroed above.
    rcp_recipe.changed = int16_t(flags_changed);
    rcp_recipe.untitled = int16_t(flags_untitled);
    return ok;
}

// A null or empty name means there is no snapshot, and nothing is done.
void RcpDeleteTemp(HWND, const char *name) {
    if (name != nullptr && name[0] != 0)
        dos_delete(name);
}
