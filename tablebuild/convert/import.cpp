// The import converters.
#include "rcv/import.h"

#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/recipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND owner = nullptr;
IMPRESULT result = {};

// One field of the table being written.
struct IMPFIELD {
    char type;     // C, N, D, L or M
    int32_t width; // width in the import record
    int length;    // length in the table
    int decimals;
    char name[RCP_MAXFIELDS]; // from the recipe or the description
};
std::vector<IMPFIELD> fields;

// The fields of the host description last checked.
std::vector<IMPFIELD> host_fields;

int16_t cmd(int16_t op, int16_t number = 0, const void *arg = nullptr) {
    return DbfCommand(owner, op, number, reinterpret_cast<LPARAM>(arg));
}

char type_letter(const char *t) {
    char c = t[0];
    return c == 'N' || c == 'D' || c == 'L' || c == 'M' ? c : 'C';
}

// The table length of a field: memo fields hold a block number, dates the
// eight characters of the dBASE form, logical fields one; every other field
// its import width, at least one character.
int table_length(char type, int32_t width) {
    switch (type) {
    case 'M':
        return DBF_MEMOLEN;
    case 'D':
        return 8;
    case 'L':
        return 1;
    default:
        return width < 1 ? 1 : int(width);
    }
}

void write_error(const char *path) {
    DlgDosError(owner, nullptr, "Error encountered writing to:\n%s\n\n", path, 0);
}

// Creates the table at path from the field list and opens it.
int create_table(const char *path) {
    std::string p = path;
    if (cmd(DBF_CREATE, 0, p.c_str()) != 1)
        return 0;
    bool memo = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const IMPFIELD &f = fields[i];
        int16_t n = int16_t(i);
        char type[2] = {f.type, 0};
        std::string len = std::to_string(f.length), dec = std::to_string(f.decimals),
                    width = std::to_string(f.width > 65535 ? 65535 : f.width);
        memo = memo || f.type == 'M';
        if (cmd(DBF_ADDFLD, n, f.name) != 0 || cmd(DBF_SETTYPE, n, type) != 0 ||
            cmd(DBF_SETLEN, n, len.c_str()) != 0 || cmd(DBF_SETDEC, n, dec.c_str()) != 0 ||
            cmd(DBF_SETIMPWIDTH, n, width.c_str()) != 0) {
            cmd(DBF_CLOSE);
            return 0;
        }
    }
    if (cmd(DBF_WRITEFLDS) != 0) {
        cmd(DBF_CLOSE);
        write_error(path);
        return 0;
    }
    if (memo && cmd(DBF_MEMOCREATE, DBF_DEFBLOCK, p.c_str()) != 1) {
        cmd(DBF_CLOSE);
        return 0;
    }
    if (cmd(DBF_FINISH) != 0) {
        write_error(path);
        return 0;
    }
    return cmd(DBF_OPEN, 0, p.c_str()) == 1 ? 1 : 0;
}

// ---- Memo values ----

// Writes one memo through the engine's block buffer: the text from the
// start of a block, then 0x1A, continuing in the next block when full.
struct MEMOWRITER {
    uint32_t pos;
    uint32_t count;
    bool failed;
};

void memo_begin(MEMOWRITER *m, char block_text[11]) {
    *m = MEMOWRITER{};
    cmd(DBF_MEMONEXT, 1, block_text);
    cmd(DBF_MEMOLOCK);
}

void memo_put(MEMOWRITER *m, uint8_t byte) {
    if (DbfCommand(owner, DBF_MEMOPUTBYTE, byte, LPARAM(m->pos)) == 0) {
        cmd(DBF_MEMOUNLOCK);
        if (cmd(DBF_MEMOWRITE) != 0)
            m->failed = true;
        cmd(DBF_MEMOLOCK);
        cmd(DBF_MEMONEXT, 0, nullptr);
        m->pos = 0;
        DbfCommand(owner, DBF_MEMOPUTBYTE, byte, 0);
    }
    ++m->pos;
    ++m->count;
}

// Ends the memo; an empty one is taken back and its field stays blank.
// False when a block was not written.
bool memo_end(MEMOWRITER *m, char block_text[11], int *empty) {
    if (m->count == 0) {
        cmd(DBF_MEMOUNLOCK);
        cmd(DBF_MEMOPREV);
        memset(block_text, ' ', 10);
        block_text[10] = 0;
        *empty = 1;
        return true;
    }
    memo_put(m, DBF_MEMOEND);
    cmd(DBF_MEMOUNLOCK);
    if (cmd(DBF_MEMOWRITE) != 0)
        m->failed = true;
    *empty = 0;
    return !m->failed;
}

// ---- Storing values ----

// Stores a field's value in the record buffer; date fields get the dBASE form.
void put_value(int16_t i, const char *text) {
    if (fields[size_t(i)].type == 'D') {
        char date[9];
        if (!ImpDateValue(text, date))
            ++result.bad_dates;
        cmd(DBF_PUTFLD, i, date);
        return;
    }
    cmd(DBF_PUTFLD, i, text);
}

// A field of a fixed-width record: bytes below 0x20 become blanks.
void put_fixed(int16_t i, const uint8_t *bytes, int n, bool *ok) {
    const IMPFIELD &f = fields[size_t(i)];
    if (f.type == 'M') {
        char block[11];
        int empty;
        if (!ImpWriteMemoText(bytes, n, block, &empty))
            *ok = false;
        cmd(DBF_PUTFLD, i, block);
        return;
    }
    char text[256];
    int len = n < 255 ? n : 255;
    for (int k = 0; k < len; ++k)
        text[k] = bytes[k] < 0x20 ? ' ' : char(bytes[k]);
    text[len] = 0;
    put_value(i, text);
}

// The fields of a fixed-width record in order, each its import width. The
// running position is kept in 64 bits: the widths come from the recipe.
bool put_fixed_record(const uint8_t *record, int reclen) {
    bool ok = true;
    int64_t pos = 0;
    static std::vector<uint8_t> blanks;
    for (size_t i = 0; i < fields.size(); ++i) {
        int64_t w = fields[i].width;
        const uint8_t *p;
        int n;
        if (pos + w <= reclen) {
            p = record + pos;
            n = int(w);
        } else {
            // A field that reaches past the record gets blanks for the missing
            // part. A text keeps at most 255 characters and a memo of blanks
            // alone is empty, so no more blanks are made than can count.
            int64_t have = pos < reclen ? reclen - pos : 0;
            int64_t wanted = fields[i].type == 'M' ? (have > 0 ? w : 0) : (w < 255 ? w : 255);
            if (wanted < have)
                have = wanted;
            blanks.assign(size_t(wanted), ' ');
            if (have > 0)
                memcpy(blanks.data(), record + pos, size_t(have));
            p = blanks.data();
            n = int(wanted);
        }
        put_fixed(int16_t(i), p, n, &ok);
        pos += w;
    }
    return ok;
}

// The field list from the recipe; a width above 254 makes a memo field.
void recipe_fields() {
    fields.clear();
    int16_t keep = RcpCurrentField();
    for (int16_t i = 0; i <= RcpLastFieldIndex(); ++i) {
        IMPFIELD f = {};
        f.type = type_letter(RcpFieldItemOf(i, FI_TYPE));
        f.width = RcpNumber(RcpFieldItemOf(i, FI_WIDTH));
        if (f.width > 254 && f.type != 'M') {
            f.type = 'M';
            RcpSetFieldItemAt(i, FI_TYPE, "M");
        }
        f.length = table_length(f.type, f.width);
        f.decimals = f.type == 'N' ? int(RcpNumber(RcpFieldItemOf(i, FI_DECIMALS))) : 0;
        if (f.decimals > 255)
            f.decimals = 255;
        snprintf(f.name, sizeof f.name, "%s", RcpFieldItemOf(i, FI_NAME));
        fields.push_back(f);
    }
    RcpSelectField(keep);
}

std::string table_path(int full) {
    if (full)
        return RcpItem(RI_OUTPUT);
    return std::string(RcpItem(RI_DATADIR)) + "RCV_TEMP.DBF";
}

// Ends a conversion of kinds 0-2: the table closed, the completion box.
int finish_run(HFILE source, int full, bool ok) {
    PrgClose();
    if (cmd(DBF_FINISH) != 0)
        ok = false;
    ImpCloseSource(source);
    if (!ok) {
        write_error(RcpItem(RI_TABLE));
        return 0;
    }
    result.written = 1;
    if (!full)
        return 1;
    return PrgOpenCount(owner, nullptr, RcpItem(RI_TABLE)) == IDVIEW ? 1 : 0;
}

// The common start of kinds 0-2: the source and the table.
HFILE start_run(int full, const char *title) {
    result = IMPRESULT{};
    HFILE source = ImpOpenSource(RcpNumber(RcpItem(RI_SKIP)));
    if (source == HFILE_ERROR)
        return HFILE_ERROR;
    if (!ImpCreateWorkDbf(full)) {
        ImpCloseSource(source);
        return HFILE_ERROR;
    }
    snprintf(result.table, sizeof result.table, "%s", RcpItem(RI_TABLE));
    cmd(DBF_REWIND);
    PrgOpenPercent(owner, title, RcpItem(RI_IMPORT), 0, FileSizeOf(source));
    return source;
}

// After each record: a trial stops after 50; Abort stops both runs.
bool next_record(int full) {
    ++result.records;
    if (!full && result.records >= IMP_TRIALRECORDS)
        return false;
    if (PrgStep()) {
        result.aborted = 1;
        return false;
    }
    return true;
}

bool record_length(int32_t *reclen) {
    *reclen = RcpNumber(RcpItem(RI_RECLEN));
    if (*reclen <= 0) {
        DlgErrorBox(owner, nullptr, "Record Length is Zero", nullptr);
        return false;
    }
    return true;
}

// The end of the data at the start of a record: the file's end, a NUL, or
// the DOS end-of-file byte 0x1A that many DOS programs write after the text.
bool peek_end() {
    uint8_t c;
    if (!FileReadByte(owner, &c))
        return true;
    FileUnreadByte();
    return c == 0 || c == 0x1A;
}

// ---- The host description ----

// One "PCFL name type length[/decimals]" line; false when it is not one.
bool parse_pcfl(const char *line, IMPFIELD *f) {
    char name[64], type[64], length[64];
    if (sscanf(line + 5, "%63s %63s %63s", name, type, length) != 3)
        return false;
    *f = IMPFIELD{};
    snprintf(f->name, sizeof f->name, "%s", name);
    if (!(f->name[0] >= 'A' && f->name[0] <= 'Z') && !(f->name[0] >= 'a' && f->name[0] <= 'z'))
        return false;
    char *end;
    long len = strtol(length, &end, 10);
    long dec = 0;
    if (*end == '/') {
        char *dend;
        dec = strtol(end + 1, &dend, 10);
        if (dend == end + 1 || *dend != 0 || dec < 0)
            return false;
    } else if (*end != 0) {
        return false;
    }
    if (end == length || len < 1 || len > 65535)
        return false;
    f->type = type[0] == '2' ? 'N' : 'C';
    if (f->type == 'C' && len > 254)
        f->type = 'M';
    if (f->type == 'N' && (len > 254 || dec >= len))
        return false;
    f->width = int32_t(len);
    f->length = table_length(f->type, f->width);
    f->decimals = f->type == 'N' ? int(dec) : 0;
    return true;
}

// The description path with another extension ("" when it does not fit).
std::string with_ext(const char *path, const char *ext) {
    char out[OFS_MAXPATHNAME];
    return dbf_memo_path(path, ext, out, sizeof out) ? out : "";
}

int host_char(uint8_t *c, int *eol) {
    for (;;) {
        if (!FileReadByte(owner, c)) {
            *eol = 2;
            return 0;
        }
        if (*c == '\r' || *c == DBF_MEMOEND)
            continue;
        if (*c == '\n') {
            *eol = 1;
            return 0;
        }
        return 1;
    }
}

} // namespace

void ImpSetOwner(HWND o) {
    owner = o;
}

const IMPRESULT *ImpLastResult(void) {
    return &result;
}

int ImpCreateWorkDbf(int full) {
    std::string path = table_path(full);
    RcpSetItem(RI_TABLE, path.c_str());
    recipe_fields();
    return create_table(path.c_str());
}

HFILE ImpOpenSource(int32_t skip) {
    HFILE file = FileOpenReader(owner, nullptr, RcpItem(RI_IMPORT));
    if (file == HFILE_ERROR)
        return HFILE_ERROR;
    uint8_t c;
    for (int32_t i = 0; i < skip; ++i)
        if (!FileReadByte(owner, &c))
            break;
    return file;
}

void ImpCloseSource(HFILE file) {
    FileCloseReader(file);
}

int ImpReadSource(uint8_t *buffer, int n) {
    int got = 0;
    while (got < n && FileReadByte(owner, &buffer[got]))
        ++got;
    return got;
}

int ImpReadDelimField(char *buffer, char delimiter) {
    int n = 0;
    bool quoted = false, opened = false;
    uint8_t c;
    int answer;
    for (;;) {
        if (!FileReadByte(owner, &c) || c == 0) {
            answer = 0;
            break;
        }
        if (c == '\r')
            continue;
        if (quoted) {
            if (c == '"') {
                uint8_t next;
                if (FileReadByte(owner, &next)) {
                    if (next != '"') {
                        FileUnreadByte();
                        quoted = false;
                        continue;
                    }
                } else {
                    quoted = false;
                    continue;
                }
            }
            if (n < IMP_VALUEMAX)
                buffer[n++] = char(c);
            continue;
        }
        if (n == 0 && !opened && c == ' ')
            continue;
        if (n == 0 && !opened && c == '"') {
            quoted = opened = true;
            continue;
        }
        if (c == uint8_t(delimiter)) {
            answer = 1;
            break;
        }
        if (c == '\n') {
            answer = 2;
            break;
        }
        if (n < IMP_VALUEMAX)
            buffer[n++] = char(c);
    }
    buffer[n] = 0;
    return answer;
}

int ImpWriteMemo(char delimiter, char block_text[11], int *empty) {
    MEMOWRITER m;
    memo_begin(&m, block_text);
    bool quoted = false, leading = true;
    int answer;
    uint8_t c;
    for (;;) {
        if (!FileReadByte(owner, &c) || c == 0) {
            answer = 0;
            break;
        }
        if (quoted) {
            if (c == '"') {
                uint8_t next;
                if (!FileReadByte(owner, &next)) {
                    quoted = false;
                    continue;
                }
                if (next != '"') {
                    FileUnreadByte();
                    quoted = false;
                    continue;
                }
            }
            memo_put(&m, c);
            continue;
        }
        if (leading && (c == ' ' || c == '\t'))
            continue;
        leading = false;
        if (c == '"') {
            quoted = true;
            continue;
        }
        if (c == uint8_t(delimiter)) {
            answer = 1;
            break;
        }
        if (c == '\r') {
            uint8_t next;
            if (FileReadByte(owner, &next) && next != '\n')
                FileUnreadByte();
            answer = 2;
            break;
        }
        if (c == '\n') {
            answer = 2;
            break;
        }
        memo_put(&m, c);
    }
    if (!memo_end(&m, block_text, empty))
        return -1;
    return answer;
}

int ImpWriteMemoText(const uint8_t *text, int length, char block_text[11], int *empty) {
    int k = 0;
    while (k < length && (text[k] == ' ' || text[k] == '\t'))
        ++k;
    MEMOWRITER m;
    memo_begin(&m, block_text);
    for (; k < length; ++k)
        memo_put(&m, text[k]);
    return memo_end(&m, block_text, empty) ? 1 : 0;
}

char ImpDeduceType(const char *s, char t, int *decimals) {
    *decimals = 0;
    size_t len = strlen(s);
    if (len > 254 || t == 'M')
        return 'M';
    if (len == 0)
        return t;
    if (t == 'L' && len > 1)
        t = 'C';
    if (len == 1 && strchr("FNTY", s[0]) != nullptr && t != 'C')
        return 'L';
    bool numeric = true;
    for (size_t i = 0; i < len && numeric; ++i)
        numeric = (s[i] >= '0' && s[i] <= '9') || s[i] == '.';
    if (numeric) {
        const char *point = strchr(s, '.');
        if (point != nullptr)
            *decimals = int(strlen(point + 1));
        return t == 'D' || t == 'C' ? t : 'N';
    }
    return t == 'L' ? 'L' : 'C';
}

int ImpReadSdfLine(uint8_t *buffer, int length) {
    int positions = length + 2;
    uint8_t c;
    for (int i = 0; i < positions; ++i) {
        if (!FileReadByte(owner, &c)) {
            if (i == 0)
                return 0;
            memset(buffer + i, ' ', size_t(positions - i));
            return 1;
        }
        if (c == DBF_MEMOEND) {
            if (i == 0)
                return 0;
            memset(buffer + i, ' ', size_t(positions - i));
            return 1;
        }
        if (c == '\n') {
            memset(buffer + i, ' ', size_t(positions - i));
            return 1;
        }
        buffer[i] = c == '\r' ? ' ' : c;
    }
    // A line longer than the record: the rest of it belongs to this record
    // and is dropped, so that the next record starts with the next line.
    while (FileReadByte(owner, &c)) {
        if (c == '\n')
            break;
        if (c == DBF_MEMOEND) {
            FileUnreadByte();
            break;
        }
    }
    return 1;
}

int ImpReadHostLine(char *buffer, int length, int *eol) {
    *eol = 0;
    int n = 0;
    uint8_t c;
    while (n < length && host_char(&c, eol))
        buffer[n++] = char(c);
    buffer[n] = 0;
    return n;
}

int ImpFixed(int full) {
    int32_t reclen;
    if (!record_length(&reclen))
        return 0;
    HFILE source = start_run(full, "Converting FLAT File");
    if (source == HFILE_ERROR)
        return 0;
    std::vector<uint8_t> record(static_cast<size_t>(reclen));
    bool ok = true;
    while (ok && ImpReadSource(record.data(), int(reclen)) == reclen) {
        if (cmd(DBF_APPEND) != 0) {
            ok = false;
            break;
        }
        ok = put_fixed_record(record.data(), int(reclen)) && cmd(DBF_WRITEREC) == 0;
        if (!next_record(full))
            break;
    }
    return finish_run(source, full, ok);
}

int ImpLines(int full) {
    int32_t reclen;
    if (!record_length(&reclen))
        return 0;
    HFILE source = start_run(full, "Converting SDF File");
    if (source == HFILE_ERROR)
        return 0;
    std::vector<uint8_t> record(size_t(reclen) + 2);
    bool ok = true;
    while (ok && ImpReadSdfLine(record.data(), int(reclen))) {
        if (cmd(DBF_APPEND) != 0) {
            ok = false;
            break;
        }
        ok = put_fixed_record(record.data(), int(reclen)) && cmd(DBF_WRITEREC) == 0;
        if (!next_record(full))
            break;
    }
    return finish_run(source, full, ok);
}

int ImpDelimited(int full) {
    HFILE source = start_run(full, "Converting CDF File");
    if (source == HFILE_ERROR)
        return 0;
    char delimiter = RcpItem(RI_DELIM)[0];
    size_t nf = fields.size();
    std::vector<std::string> values(nf);
    std::vector<bool> memo_done(nf);
    bool ok = true;
    char value[IMP_VALUEMAX + 1];
    while (ok && !peek_end()) {
        // The values of one import record; memo values go straight to the memo file.
        int answer = 1;
        size_t i = 0;
        for (; i < nf; ++i) {
            if (fields[i].type == 'M') {
                char block[11];
                int empty;
                answer = ImpWriteMemo(delimiter, block, &empty);
                if (answer < 0) {
                    ok = false;
                    break;
                }
                values[i] = block;
            } else {
                answer = ImpReadDelimField(value, delimiter);
                values[i] = value;
            }
            if (answer != 1) {
                ++i;
                break;
            }
        }
        if (!ok)
            break;
        for (size_t k = i; k < nf; ++k)
            values[k].clear();
        // Values beyond the last field belong to this record and are dropped.
        while (answer == 1) {
            answer = ImpReadDelimField(value, delimiter);
            ++result.extra_values;
        }
        if (cmd(DBF_APPEND) != 0) {
            ok = false;
            break;
        }
        for (size_t k = 0; k < nf; ++k) {
            if (fields[k].type == 'M')
                cmd(DBF_PUTFLD, int16_t(k), values[k].c_str());
            else
                put_value(int16_t(k), values[k].c_str());
        }
        if (cmd(DBF_WRITEREC) != 0) {
            ok = false;
            break;
        }
        if (answer == 0) {
            ++result.records;
            break;
        }
        if (!next_record(full))
            break;
    }
    return finish_run(source, full, ok);
}

int ImpSampleFields(void) {
    HFILE file = FileOpenReader(owner, nullptr, RcpItem(RI_IMPORT));
    if (file == HFILE_ERROR)
        return 0;
    PrgOpenPercent(owner, "Loading CDF File", RcpItem(RI_IMPORT), 0, FileSizeOf(file));
    char delimiter = RcpItem(RI_DELIM)[0];
    bool found = false;
    char value[IMP_VALUEMAX + 1];
    int answer = 1;
    while (answer != 0 && !peek_end()) {
        int i = 0;
        do {
            answer = ImpReadDelimField(value, delimiter);
            if (answer == 1)
                found = true;
            if (i < RCP_MAXFIELDS && RcpMakeField(int16_t(i))) {
                if (RcpFieldItem(FI_NAME)[0] == 0) {
                    char name[24];
                    snprintf(name, sizeof name, "FIELD_%d", i + 1);
                    RcpSetFieldItem(FI_NAME, name);
                }
                if (RcpFieldItem(FI_TYPE)[0] == 0)
                    RcpSetFieldItem(FI_TYPE, "N");
                int decimals;
                char type[2] = {ImpDeduceType(value, RcpFieldItem(FI_TYPE)[0], &decimals), 0};
                RcpSetFieldItem(FI_TYPE, type);
                if (type[0] == 'N') {
                    int32_t had = RcpNumber(RcpFieldItem(FI_DECIMALS));
                    RcpSetFieldItem(FI_DECIMALS, std::to_string(had > decimals ? had : decimals).c_str());
                } else {
                    RcpSetFieldItem(FI_DECIMALS, "");
                }
                int32_t width = RcpNumber(RcpFieldItem(FI_WIDTH));
                int32_t len = int32_t(strlen(value));
                RcpSetFieldItem(FI_WIDTH, std::to_string(width > len ? width : len).c_str());
            }
            ++i;
        } while (answer == 1);
        if (PrgStep())
            break;
    }
    PrgClose();
    FileCloseReader(file);
    RcpSelectField(0);
    if (!found) {
        DlgErrorBox(owner, nullptr, "Problem: This file does not contain the Delimiter Code Specified",
                    nullptr);
        return 0;
    }
    return 1;
}

int ImpCheckFdf(HWND o, const char *description) {
    HFILE file = FileOpenReader(o, nullptr, description);
    if (file == HFILE_ERROR)
        return 0;
    host_fields.clear();
    char line[256];
    int n = 0;
    bool valid = true, ascii = true;
    while (FileReadLine(line, 255, o)) {
        ++n;
        if (n == 1 && strncmp(line, "PCFDF", 5) != 0) {
            valid = false;
            break;
        }
        if (n == 2 && strncmp(line, "PCFT 1", 6) != 0) {
            ascii = false;
            break;
        }
        if (n > IMP_MAXHOSTLINES) {
            ascii = false;
            break;
        }
        if (n > 2 && strncmp(line, "PCFL ", 5) == 0) {
            IMPFIELD f;
            if (host_fields.size() >= IMP_MAXHOSTFIELDS || !parse_pcfl(line, &f)) {
                valid = false;
                break;
            }
            host_fields.push_back(f);
        }
    }
    FileCloseReader(file);
    if (valid && ascii) {
        if (n == 0)
            valid = false;
        else if (n == 1)
            ascii = false;
        else if (host_fields.empty())
            valid = false;
    }
    if (!valid) {
        DlgErrorBox(o, nullptr, "%s is not a valid FDF file", description);
        return 0;
    }
    if (!ascii) {
        DlgErrorBox(o, nullptr, "%s is not an ASCII type FDF file", description);
        return 0;
    }
    return 1;
}

int ImpCheckHostFiles(HWND o, const char *description, const char *data) {
    if (!ImpCheckFdf(o, description))
        return 0;
    OFSTRUCT of;
    memset(&of, 0, sizeof of);
    if (OpenFile(data, &of, OF_EXIST) == HFILE_ERROR) {
        if (of.szPathName[0] == 0)
            snprintf(of.szPathName, sizeof of.szPathName, "%s", data);
        DlgFileError(o, nullptr, RCV_TEXT_OPENFILE, &of);
        return 0;
    }
    return 1;
}

int ImpReadFdf(HWND o, int full) {
    HWND keep = owner;
    owner = o;
    cmd(DBF_CLOSE);
    // The trial writes the work table beside the description; a full run
    // writes the output table that was chosen for it.
    std::string path = full ? std::string(RcpItem(RI_OUTPUT)) : with_ext(RcpItem(RI_HOSTDESC), ".GBF");
    RcpSetItem(RI_TABLE, path.c_str());
    const RCVHOST *h = RcvHost();
    if (h->wait_cursor != nullptr)
        h->wait_cursor(1);
    fields = host_fields;
    int ok = create_table(path.c_str());
    if (h->wait_cursor != nullptr)
        h->wait_cursor(0);
    owner = keep;
    return ok;
}

int ImpHostConvert(HWND o, int full) {
    HWND keep = owner;
    owner = o;
    HFILE source = FileOpenReader(owner, nullptr, RcpItem(RI_HOSTDATA));
    if (source == HFILE_ERROR) {
        cmd(DBF_CLOSE);
        owner = keep;
        return 0;
    }
    PrgOpenPercent(owner, "Converting Zorbex File", RcpItem(RI_HOSTDATA), 0, FileSizeOf(source));
    cmd(DBF_REWIND);
    bool ok = true;
    char value[256];
    for (;;) {
        bool appended = false;
        int eol = 0;
        for (size_t i = 0; i < fields.size() && ok; ++i) {
            const IMPFIELD &f = fields[i];
            int got;
            char block[11];
            if (f.type == 'M') {
                MEMOWRITER m;
                memo_begin(&m, block);
                uint8_t c;
                got = 0;
                while (got < f.width && host_char(&c, &eol)) {
                    memo_put(&m, c);
                    ++got;
                }
                int empty;
                if (!memo_end(&m, block, &empty))
                    ok = false;
            } else {
                got = ImpReadHostLine(value, f.width, &eol);
            }
            if (got > 0 && !appended) {
                if (cmd(DBF_APPEND) != 0) {
                    ok = false;
                    break;
                }
                appended = true;
            }
            if (appended) {
                if (f.type == 'M')
                    cmd(DBF_PUTFLD, int16_t(i), block);
                else
                    put_value(int16_t(i), value);
            }
            if (got < f.width || eol != 0)
                break;
        }
        // Characters beyond the last field belong to this line and are dropped.
        if (eol == 0 && ok) {
            uint8_t c;
            while (host_char(&c, &eol)) {
            }
        }
        if (appended) {
            if (cmd(DBF_WRITEREC) != 0)
                ok = false;
            ++result.records;
        }
        if (!ok || eol == 2)
            break;
        if (!full && result.records >= IMP_TRIALRECORDS)
            break;
        if (PrgStep()) {
            result.aborted = 1;
            break;
        }
    }
    PrgClose();
    if (cmd(DBF_FINISH) != 0)
        ok = false;
    FileCloseReader(source);
    if (!ok) {
        write_error(RcpItem(RI_TABLE));
        owner = keep;
        return 0;
    }
    // The table is opened again, as the viewer expects it.
    std::string table = RcpItem(RI_TABLE);
    cmd(DBF_OPEN, 0, table.c_str());
    result.written = 1;
    int answer = 1;
    if (full)
        answer = PrgOpenCount(owner, nullptr, table.c_str()) == IDVIEW ? 1 : 0;
    owner = keep;
    return answer;
}

int ImpHost(int full) {
    result = IMPRESULT{};
    std::string description = RcpItem(RI_HOSTDESC), data = RcpItem(RI_HOSTDATA);
    if (!ImpCheckHostFiles(owner, description.c_str(), data.c_str()))
        return 0;
    if (!ImpReadFdf(owner, full))
        return 0;
    snprintf(result.table, sizeof result.table, "%s", RcpItem(RI_TABLE));
    return ImpHostConvert(owner, full);
}

int ImpRun(int full) {
    const char *kind = RcpItem(RI_KIND);
    int k = kind[0] >= '0' && kind[0] <= '9' ? int(RcpNumber(kind)) : -1;
    switch (k) {
    case IMP_FIXED:
        return ImpFixed(full);
    case IMP_SDF:
        return ImpLines(full);
    case IMP_DELIMITED:
        return ImpDelimited(full);
    case IMP_HOST:
        return ImpHost(full);
    default:
        result = IMPRESULT{};
        DlgMessage(owner, nullptr, "Not doing anything... No ASCII File Type", MB_OK);
        return 0;
    }
}

namespace {

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool valid_date(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    return d <= days[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}

int year_of(const std::string &digits) {
    int y = atoi(digits.c_str());
    if (digits.size() <= 2)
        y += y >= 69 ? 1900 : 2000;
    return y;
}

} // namespace

int ImpDateValue(const char *text, char out[9]) {
    out[0] = 0;
    std::vector<std::string> groups;
    std::string cur;
    bool other = false;
    for (const char *p = text; *p != 0; ++p) {
        if (*p >= '0' && *p <= '9') {
            cur += *p;
        } else {
            if (!cur.empty())
                groups.push_back(cur);
            cur.clear();
            if (*p != '/' && *p != '-' && *p != '.' && *p != ' ')
                other = true;
        }
    }
    if (!cur.empty())
        groups.push_back(cur);
    if (groups.empty() && !other)
        return 1; // an empty date
    int y = 0, m = 0, d = 0;
    bool ok = false;
    if (!other && groups.size() == 1) {
        const std::string &g = groups[0];
        if (g.size() == 8) {
            y = atoi(g.substr(0, 4).c_str()), m = atoi(g.substr(4, 2).c_str()),
            d = atoi(g.substr(6, 2).c_str());
            ok = valid_date(y, m, d);
            if (!ok) {
                m = atoi(g.substr(0, 2).c_str()), d = atoi(g.substr(2, 2).c_str()),
                y = atoi(g.substr(4, 4).c_str());
                ok = valid_date(y, m, d);
            }
        } else if (g.size() == 6) {
            m = atoi(g.substr(0, 2).c_str()), d = atoi(g.substr(2, 2).c_str()), y = year_of(g.substr(4, 2));
            ok = valid_date(y, m, d);
        }
    } else if (!other && groups.size() == 3 && groups[0].size() <= 4 && groups[1].size() <= 2 &&
               groups[2].size() <= 4) {
        if (groups[0].size() == 4) {
            y = atoi(groups[0].c_str()), m = atoi(groups[1].c_str()), d = atoi(groups[2].c_str());
            ok = groups[2].size() <= 2 && valid_date(y, m, d);
        } else if (groups[2].size() == 4 || groups[2].size() == 2) {
            m = atoi(groups[0].c_str()), d = atoi(groups[1].c_str()), y = year_of(groups[2]);
            ok = groups[0].size() <= 2 && valid_date(y, m, d);
        }
    }
    if (!ok)
        return 0;
    char form[32];
    snprintf(form, sizeof form, "%04d%02d%02d", y, m, d);
    memcpy(out, form, 9);
    return 1;
}
