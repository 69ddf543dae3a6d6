// The import converters.
//
// The import file is read through the buffered reader in large blocks; the
// delimited reader scans the reader's buffer directly. Each record is
// assembled in the table writer's buffer and the records and memo blocks
// go to the files in large blocks (tablewrite.h), beside the table they
// replace until the run is complete.
#include "rcv/import.h"

#include "dbase/dbfcmd.h"
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "tablewrite.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HWND owner = nullptr;
IMPRESULT result = {};
std::string output_file; // a Linux path in place of item 240, "" for none

// One field of the table being written.
struct IMPFIELD {
    char type;     // C, N, D, L or M
    int32_t width; // width in the import record
    int length;    // length in the table
    int decimals;
    char name[RCP_MAXFIELDS]; // from the recipe or the description
    uint32_t offset;          // place in the record (the first field at 1)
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

// The code of the DOS error texts for a Linux errno value: the texts are
// numbered as the C run-time numbers its errors, as Linux does.
int error_code(int error) {
    return error == EFBIG ? ENOSPC : error;
}

// The same for a DOS error code of the file services.
int dos_error_code(int dos) {
    switch (dos) {
    case DOSERR_FILE_NOT_FOUND:
    case DOSERR_PATH_NOT_FOUND:
    case DOSERR_INVALID_DRIVE:
        return ENOENT;
    case DOSERR_ACCESS_DENIED:
    case DOSERR_WRITE_PROTECT:
        return EACCES;
    case DOSERR_TOO_MANY_FILES:
        return EMFILE;
    case DOSERR_DISK_FULL:
        return ENOSPC;
    default:
        return dos;
    }
}

void write_error(const char *path, int error) {
    DlgDosError(owner, nullptr, "Error encountered writing to:\n%s\n\n", path, error_code(error));
}

// ---- Building the table ----

// The table being built for path (a DOS path); a full run's output goes to
// the Linux path given in place of item 240 when there is one.
bool output_override(bool output) {
    return output && !output_file.empty();
}

int begin_table(const std::string &path, bool output) {
    std::string target;
    if (output_override(output)) {
        target = output_file;
    } else {
        char linux_path[PATH_MAX];
        int err = dos_to_linux(path.c_str(), 0, linux_path, sizeof linux_path);
        if (err != DOSERR_NONE) {
            write_error(path.c_str(), dos_error_code(err));
            return 0;
        }
        target = linux_path;
    }
    std::vector<TWFIELD> tf(fields.size());
    uint32_t offset = 1;
    result.nfields = int(fields.size() < 128 ? fields.size() : 128);
    for (size_t i = 0; i < fields.size(); ++i) {
        IMPFIELD &f = fields[i];
        TWFIELD &t = tf[i];
        memset(&t, 0, sizeof t);
        memcpy(t.name, f.name, strnlen(f.name, DBF_MAXNAME)); // longer names are cut to 10 characters
        t.type = f.type;
        t.length = uint8_t(f.length);
        t.decimals = uint8_t(f.decimals);
        t.impwidth = uint16_t(f.width > 65535 ? 65535 : f.width < 0 ? 0 : f.width);
        f.offset = offset;
        offset += t.length;
        if (i < 128) {
            IMPFIELDCOUNT &c = result.fields[i];
            c = IMPFIELDCOUNT{};
            memcpy(c.name, t.name, sizeof c.name);
            c.type = t.type;
            c.length = t.length;
            c.decimals = t.decimals;
        }
    }
    int err = tw_begin(target.c_str(), tf.data(), int(tf.size()));
    if (err != 0) {
        write_error(output_override(output) ? target.c_str() : path.c_str(), err);
        return 0;
    }
    return 1;
}

// Puts the table in place; false after the error box (the old table stays).
bool commit_table(bool output, bool read_failed, const char *source_path) {
    std::string path = RcpItem(RI_TABLE);
    std::string shown = output_override(output) ? output_file : path;
    if (read_failed) {
        tw_discard();
        DlgDosError(owner, nullptr, "Error encountered reading file:\n%s\n\n", source_path, EIO);
        return false;
    }
    int err = tw_error();
    if (err != 0) {
        tw_discard();
        write_error(shown.c_str(), err);
        return false;
    }
    err = tw_commit();
    if (err != 0) {
        write_error(shown.c_str(), err);
        return false;
    }
    if (output_override(output)) {
        // The table the viewer opens: the DOS name of the file now in place.
        char dos[DOS_MAXPATH];
        if (dos_from_linux(output_file.c_str(), dos, sizeof dos) == DOSERR_NONE)
            RcpSetItem(RI_TABLE, dos);
    }
    return true;
}

// ---- Storing values ----

char *record = nullptr; // the record being assembled

void count_blanked(size_t i) {
    if (i < 128)
        ++result.fields[i].blanked;
}

void count_cut(size_t i) {
    if (i < 128)
        ++result.fields[i].cut;
}

bool is_blank(char c) {
    return c == ' ';
}

// A number as a dBASE numeric field holds it: a sign, digits, at most one
// point, at least one digit.
bool numeric_text(const char *s, size_t n) {
    size_t i = 0, digits = 0;
    bool point = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    for (; i < n; ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

// Stores one value (len bytes, NUL-terminated) of field i in the record.
// A value its type cannot hold is left blank (a logical one "?"), never
// cut; a text longer than its field is cut. Both are counted. longer says
// that the value had more characters than were read.
void store_value(size_t i, const char *text, size_t len, bool longer) {
    const IMPFIELD &f = fields[i];
    char *dst = record + f.offset;
    size_t flen = size_t(f.length);
    switch (f.type) {
    case 'D': {
        char date[9];
        if (longer || !ImpDateValue(text, date)) {
            ++result.bad_dates;
            count_blanked(i);
            return;
        }
        if (date[0] != 0)
            memcpy(dst, date, 8);
        return;
    }
    case 'N': {
        size_t a = 0, b = len;
        while (a < b && is_blank(text[a]))
            ++a;
        while (b > a && is_blank(text[b - 1]))
            --b;
        if (a == b && !longer)
            return; // an empty number
        if (longer || !numeric_text(text + a, b - a) || b - a > flen) {
            count_blanked(i);
            return;
        }
        // The value as it stands when it fits, else without its blanks.
        if (len <= flen)
            memcpy(dst, text, len);
        else
            memcpy(dst, text + a, b - a);
        return;
    }
    case 'L': {
        size_t a = 0, b = len;
        while (a < b && is_blank(text[a]))
            ++a;
        while (b > a && is_blank(text[b - 1]))
            --b;
        if (a == b && !longer)
            return;
        if (!longer && b - a == 1) {
            switch (text[a]) {
            case 'T':
            case 't':
            case 'F':
            case 'f':
            case 'Y':
            case 'y':
            case 'N':
            case 'n':
            case '?':
                dst[0] = text[a];
                return;
            }
        }
        dst[0] = '?';
        count_blanked(i);
        return;
    }
    default: {
        size_t n = len < flen ? len : flen;
        memcpy(dst, text, n);
        bool lost = longer;
        for (size_t k = flen; k < len && !lost; ++k)
            lost = !is_blank(text[k]);
        if (lost)
            count_cut(i);
        return;
    }
    }
}

// A memo field's text: the first block's number right-aligned in its ten
// characters, blanks for an empty memo.
void block_text(uint32_t block, char out[11]) {
    memset(out, ' ', 10);
    out[10] = 0;
    for (int k = 9; block > 0 && k >= 0; --k, block /= 10)
        out[k] = char('0' + block % 10);
}

void store_block(size_t i, uint32_t block) {
    char text[11];
    block_text(block, text);
    memcpy(record + fields[i].offset, text, DBF_MEMOLEN);
}

// A field of a fixed-width record: bytes below 0x20 become blanks.
void put_fixed(size_t i, const uint8_t *bytes, int n) {
    const IMPFIELD &f = fields[i];
    if (f.type == 'M') {
        char text[11];
        int empty;
        ImpWriteMemoText(bytes, n, text, &empty);
        memcpy(record + f.offset, text, DBF_MEMOLEN);
        return;
    }
    char text[256];
    int len = n < 255 ? n : 255;
    for (int k = 0; k < len; ++k)
        text[k] = bytes[k] < 0x20 ? ' ' : char(bytes[k]);
    text[len] = 0;
    store_value(i, text, size_t(len), false);
}

// The fields of a fixed-width record in order, each its import width. The
// running position is kept in 64 bits: the widths come from the recipe.
void put_fixed_record(const uint8_t *bytes, int reclen) {
    int64_t pos = 0;
    static std::vector<uint8_t> blanks;
    for (size_t i = 0; i < fields.size(); ++i) {
        int64_t w = fields[i].width;
        const uint8_t *p;
        int n;
        if (pos + w <= reclen) {
            p = bytes + pos;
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
                memcpy(blanks.data(), bytes + pos, size_t(have));
            p = blanks.data();
            n = int(wanted);
        }
        put_fixed(i, p, n);
        pos += w;
    }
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

// ---- Scanning the reader's buffer ----

// The bytes of the reader's buffer that a scan has in hand: from start to
// end, read up to p. scan_sync gives the reader back what was not used.
struct SCANNER {
    const uint8_t *start;
    const uint8_t *p;
    const uint8_t *end;
};
SCANNER scan = {nullptr, nullptr, nullptr};

// Byte classes of the delimited readers for one delimiter: the bytes that
// only go into the value.
struct SCANCLASSES {
    int delimiter; // -1 before the first
    bool value[256];
    bool quoted[256];
    bool memo[256];
    bool memo_quoted[256];
};
SCANCLASSES classes = {-1, {}, {}, {}, {}};

void scan_classes(uint8_t delimiter) {
    if (classes.delimiter == delimiter)
        return;
    classes.delimiter = delimiter;
    for (int c = 0; c < 256; ++c) {
        bool special = c == 0 || c == '\r' || c == '\n' || c == delimiter;
        classes.value[c] = !special;
        classes.quoted[c] = c != 0 && c != '\r' && c != '"';
        classes.memo[c] = !special && c != '"';
        classes.memo_quoted[c] = c != 0 && c != '"';
    }
}

// All bytes in hand were used: the next bytes of the reader.
bool scan_fill() {
    FileReaderSkip(uint32_t(scan.end - scan.start));
    uint32_t n;
    const uint8_t *b = FileReaderPeek(owner, &n);
    scan.start = scan.p = b;
    scan.end = b != nullptr ? b + n : nullptr;
    return n > 0;
}

// The reader's position follows the scan (for the progress and for readers
// that take single bytes).
void scan_sync() {
    FileReaderSkip(uint32_t(scan.p - scan.start));
    scan.start = scan.p = scan.end = nullptr;
}

inline bool scan_more() {
    return scan.p < scan.end || scan_fill();
}

// The end of the data at the start of a record: the file's end, a NUL, or
// the DOS end-of-file byte 0x1A that many DOS programs write after the text.
bool scan_at_end() {
    if (!scan_more())
        return true;
    return *scan.p == 0 || *scan.p == 0x1A;
}

// Takes the byte just read and the bytes of its class that follow it.
const uint8_t *scan_run(const bool *cls, size_t *count) {
    const uint8_t *from = scan.p - 1;
    const uint8_t *q = scan.p;
    while (q < scan.end && cls[*q])
        ++q;
    scan.p = q;
    *count = size_t(q - from);
    return from;
}

// One delimited value into buf (IMP_VALUEMAX + 1 bytes); *len its length,
// *longer when characters beyond IMP_VALUEMAX were dropped. Answers 1 at the
// delimiter, 2 at the end of the record, 0 at the end of the data.
int scan_value(char *buf, uint8_t delimiter, size_t *len, bool *longer) {
    size_t n = 0;
    bool quoted = false, opened = false;
    int answer;
    *longer = false;
    for (;;) {
        if (!scan_more()) {
            answer = 0;
            break;
        }
        uint8_t c = *scan.p++;
        if (c == 0) {
            answer = 0;
            break;
        }
        if (c == '\r')
            continue;
        const bool *cls;
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one; any other ends the quoted part.
                if (!scan_more() || *scan.p != '"') {
                    quoted = false;
                    continue;
                }
                ++scan.p;
            }
            cls = classes.quoted;
        } else {
            if (n == 0 && !opened) {
                if (c == ' ')
                    continue;
                if (c == '"') {
                    quoted = opened = true;
                    continue;
                }
            }
            if (c == delimiter) {
                answer = 1;
                break;
            }
            if (c == '\n') {
                answer = 2;
                break;
            }
            cls = classes.value;
        }
        size_t count;
        const uint8_t *from = scan_run(cls, &count);
        size_t room = IMP_VALUEMAX - n;
        size_t take = count < room ? count : room;
        memcpy(buf + n, from, take);
        n += take;
        if (take < count)
            *longer = true;
    }
    buf[n] = 0;
    *len = n;
    return answer;
}

// One delimited value straight into memo blocks; *block its first block (0
// for an empty memo). Answers as scan_value.
int scan_memo(uint8_t delimiter, uint32_t *block) {
    tw_memo_begin();
    bool quoted = false, leading = true;
    int answer;
    for (;;) {
        if (!scan_more()) {
            answer = 0;
            break;
        }
        uint8_t c = *scan.p++;
        if (c == 0) {
            answer = 0;
            break;
        }
        const bool *cls;
        if (quoted) {
            if (c == '"') {
                if (!scan_more() || *scan.p != '"') {
                    quoted = false;
                    continue;
                }
                ++scan.p;
                tw_memo_put(&c, 1);
                continue;
            }
            cls = classes.memo_quoted;
        } else {
            if (leading && (c == ' ' || c == '\t'))
                continue;
            leading = false;
            if (c == '"') {
                quoted = true;
                continue;
            }
            if (c == delimiter) {
                answer = 1;
                break;
            }
            if (c == '\r') {
                // CR ends the value and the record; the LF after it goes with it.
                if (scan_more() && *scan.p == '\n')
                    ++scan.p;
                answer = 2;
                break;
            }
            if (c == '\n') {
                answer = 2;
                break;
            }
            cls = classes.memo;
        }
        size_t count;
        const uint8_t *from = scan_run(cls, &count);
        tw_memo_put(from, count);
    }
    *block = tw_memo_end();
    return answer;
}

// ---- Runs ----

HFILE source = HFILE_ERROR;

// The common start of kinds 0-2: the source and the table.
bool start_run(int full, const char *title) {
    result = IMPRESULT{};
    source = ImpOpenSource(RcpNumber(RcpItem(RI_SKIP)));
    if (source == HFILE_ERROR)
        return false;
    std::string path = table_path(full);
    RcpSetItem(RI_TABLE, path.c_str());
    recipe_fields();
    if (!begin_table(path, full != 0)) {
        ImpCloseSource(source);
        source = HFILE_ERROR;
        return false;
    }
    snprintf(result.table, sizeof result.table, "%s",
             output_override(full != 0) ? output_file.c_str() : RcpItem(RI_TABLE));
    PrgOpenPercent(owner, title, RcpItem(RI_IMPORT), 0, FileSizeOf(source));
    return true;
}

// Ends a conversion of kinds 0-2: the table in place, the completion box.
int finish_run(int full) {
    scan_sync();
    PrgClose();
    bool read_failed = FileReaderFailed() != 0;
    ImpCloseSource(source);
    source = HFILE_ERROR;
    record = nullptr;
    if (!commit_table(full != 0, read_failed, RcpItem(RI_IMPORT)))
        return 0;
    result.written = 1;
    if (!full)
        return 1;
    return PrgOpenCount(owner, nullptr, RcpItem(RI_TABLE)) == IDVIEW ? 1 : 0;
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

// The end of the data at the start of a record, for the readers of single
// bytes.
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

void ImpSetOutputFile(const char *linux_path) {
    output_file = linux_path != nullptr ? linux_path : "";
}

void ImpDescribeResult(const IMPRESULT *r, void (*line)(const char *text, void *user), void *user) {
    char text[256];
    for (int i = 0; i < r->nfields && i < 128; ++i) {
        const IMPFIELDCOUNT &f = r->fields[i];
        unsigned long blanked = f.blanked, cut = f.cut;
        if (blanked > 0) {
            const char *values = blanked == 1 ? "value" : "values";
            if (f.type == 'N')
                snprintf(text, sizeof text, "%s: %lu %s left blank: not numbers that fit N(%d,%d)", f.name,
                         blanked, values, f.length, f.decimals);
            else if (f.type == 'L')
                snprintf(text, sizeof text, "%s: %lu %s left \"?\": not T, F, Y or N", f.name, blanked,
                         values);
            else
                snprintf(text, sizeof text, "%s: %lu %s left blank: not dates", f.name, blanked, values);
            line(text, user);
        }
        if (cut > 0) {
            snprintf(text, sizeof text, "%s: %lu %s cut to %d characters", f.name, cut,
                     cut == 1 ? "text" : "texts", f.type == 'C' ? f.length : IMP_VALUEMAX);
            line(text, user);
        }
    }
    if (r->extra_values > 0) {
        snprintf(text, sizeof text, "%lu values beyond the recipe's fields were dropped",
                 static_cast<unsigned long>(r->extra_values));
        line(text, user);
    }
}

int ImpCreateWorkDbf(int full) {
    std::string path = table_path(full);
    RcpSetItem(RI_TABLE, path.c_str());
    recipe_fields();
    if (!begin_table(path, full != 0) || !commit_table(full != 0, false, ""))
        return 0;
    std::string table = RcpItem(RI_TABLE);
    return cmd(DBF_OPEN, 0, table.c_str()) == 1 ? 1 : 0;
}

HFILE ImpOpenSource(int32_t skip) {
    scan = SCANNER{nullptr, nullptr, nullptr};
    HFILE file = FileOpenReader(owner, nullptr, RcpItem(RI_IMPORT));
    if (file == HFILE_ERROR)
        return HFILE_ERROR;
    while (skip > 0) {
        uint32_t n;
        if (FileReaderPeek(owner, &n) == nullptr)
            break;
        uint32_t take = n < uint32_t(skip) ? n : uint32_t(skip);
        FileReaderSkip(take);
        skip -= int32_t(take);
    }
    return file;
}

void ImpCloseSource(HFILE file) {
    FileCloseReader(file);
}

int ImpReadSource(uint8_t *buffer, int n) {
    int got = 0;
    while (got < n) {
        uint32_t have;
        const uint8_t *b = FileReaderPeek(owner, &have);
        if (b == nullptr)
            break;
        uint32_t take = have < uint32_t(n - got) ? have : uint32_t(n - got);
        memcpy(buffer + got, b, take);
        FileReaderSkip(take);
        got += int(take);
    }
    return got;
}

int ImpReadDelimField(char *buffer, char delimiter) {
    scan_classes(uint8_t(delimiter));
    size_t len;
    bool longer;
    int answer = scan_value(buffer, uint8_t(delimiter), &len, &longer);
    scan_sync();
    return answer;
}

int ImpWriteMemo(char delimiter, char text[11], int *empty) {
    scan_classes(uint8_t(delimiter));
    uint32_t block;
    int answer = scan_memo(uint8_t(delimiter), &block);
    scan_sync();
    block_text(block, text);
    *empty = block == 0;
    return tw_error() != 0 ? -1 : answer;
}

int ImpWriteMemoText(const uint8_t *text, int length, char out[11], int *empty) {
    int k = 0;
    while (k < length && (text[k] == ' ' || text[k] == '\t'))
        ++k;
    tw_memo_begin();
    tw_memo_put(text + k, size_t(length - k));
    uint32_t block = tw_memo_end();
    block_text(block, out);
    *empty = block == 0;
    return tw_error() == 0 ? 1 : 0;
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
    if (!start_run(full, "Converting FLAT File"))
        return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(reclen));
    while (tw_error() == 0 && ImpReadSource(bytes.data(), int(reclen)) == reclen) {
        record = tw_record();
        if (record == nullptr)
            break;
        put_fixed_record(bytes.data(), int(reclen));
        if (!next_record(full))
            break;
    }
    return finish_run(full);
}

int ImpLines(int full) {
    int32_t reclen;
    if (!record_length(&reclen))
        return 0;
    if (!start_run(full, "Converting SDF File"))
        return 0;
    std::vector<uint8_t> bytes(size_t(reclen) + 2);
    while (tw_error() == 0 && ImpReadSdfLine(bytes.data(), int(reclen))) {
        record = tw_record();
        if (record == nullptr)
            break;
        put_fixed_record(bytes.data(), int(reclen));
        if (!next_record(full))
            break;
    }
    return finish_run(full);
}

int ImpDelimited(int full) {
    if (!start_run(full, "Converting CDF File"))
        return 0;
    uint8_t delimiter = uint8_t(RcpItem(RI_DELIM)[0]);
    scan_classes(delimiter);
    size_t nf = fields.size();
    char value[IMP_VALUEMAX + 1];
    while (tw_error() == 0 && !scan_at_end()) {
        // The values of one import record go straight into the record, memo
        // values into the memo file; fields without a value stay blank.
        record = tw_record();
        if (record == nullptr)
            break;
        int answer = 1;
        for (size_t i = 0; i < nf && answer == 1; ++i) {
            if (fields[i].type == 'M') {
                uint32_t block;
                answer = scan_memo(delimiter, &block);
                store_block(i, block);
            } else {
                size_t len;
                bool longer;
                answer = scan_value(value, delimiter, &len, &longer);
                store_value(i, value, len, longer);
            }
        }
        // Values beyond the last field belong to this record and are dropped.
        while (answer == 1) {
            size_t len;
            bool longer;
            answer = scan_value(value, delimiter, &len, &longer);
            ++result.extra_values;
        }
        scan_sync();
        if (answer == 0) {
            ++result.records;
            break;
        }
        if (!next_record(full))
            break;
    }
    return finish_run(full);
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
    int ok = begin_table(path, full != 0);
    if (h->wait_cursor != nullptr)
        h->wait_cursor(0);
    owner = keep;
    return ok;
}

int ImpHostConvert(HWND o, int full) {
    if (!tw_active())
        return 0;
    HWND keep = owner;
    owner = o;
    HFILE data = FileOpenReader(owner, nullptr, RcpItem(RI_HOSTDATA));
    if (data == HFILE_ERROR) {
        tw_discard();
        owner = keep;
        return 0;
    }
    PrgOpenPercent(owner, "Converting Zorbex File", RcpItem(RI_HOSTDATA), 0, FileSizeOf(data));
    char value[256];
    for (;;) {
        record = nullptr;
        int eol = 0;
        for (size_t i = 0; i < fields.size() && tw_error() == 0; ++i) {
            const IMPFIELD &f = fields[i];
            int got;
            uint32_t block = 0;
            if (f.type == 'M') {
                // The characters go to the memo in pieces of a block.
                tw_memo_begin();
                uint8_t piece[DBF_DEFBLOCK];
                int n = 0;
                uint8_t c;
                got = 0;
                while (got < f.width && host_char(&c, &eol)) {
                    piece[n++] = c;
                    ++got;
                    if (n == int(sizeof piece)) {
                        tw_memo_put(piece, size_t(n));
                        n = 0;
                    }
                }
                tw_memo_put(piece, size_t(n));
                block = tw_memo_end();
            } else {
                got = ImpReadHostLine(value, f.width, &eol);
            }
            // The first field that yields characters appends the record.
            if (got > 0 && record == nullptr) {
                record = tw_record();
                if (record == nullptr)
                    break;
            }
            if (record != nullptr) {
                if (f.type == 'M')
                    store_block(i, block);
                else
                    store_value(i, value, strlen(value), false);
            }
            if (got < f.width || eol != 0)
                break;
        }
        // Characters beyond the last field belong to this line and are dropped.
        if (eol == 0 && tw_error() == 0) {
            uint8_t c;
            while (host_char(&c, &eol)) {
            }
        }
        if (record != nullptr)
            ++result.records;
        if (tw_error() != 0 || eol == 2)
            break;
        if (!full && result.records >= IMP_TRIALRECORDS)
            break;
        if (PrgStep()) {
            result.aborted = 1;
            break;
        }
    }
    record = nullptr;
    PrgClose();
    bool read_failed = FileReaderFailed() != 0;
    FileCloseReader(data);
    if (!commit_table(full != 0, read_failed, RcpItem(RI_HOSTDATA))) {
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
    snprintf(result.table, sizeof result.table, "%s",
             output_override(full != 0) ? output_file.c_str() : RcpItem(RI_TABLE));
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

// The number of n digits from s.
int digits_value(const char *s, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// A year of two digits is 1969-2068.
int year_of(const char *s, size_t n) {
    int y = digits_value(s, n);
    if (n <= 2)
        y += y >= 69 ? 1900 : 2000;
    return y;
}

} // namespace

int ImpDateValue(const char *text, char out[9]) {
    out[0] = 0;
    // The groups of digits; separators are "/", "-", "." and blanks. Only
    // the first three groups are kept: a date has no more.
    const char *group[3] = {};
    size_t size[3] = {};
    int groups = 0;
    bool other = false;
    for (const char *p = text; *p != 0;) {
        if (*p >= '0' && *p <= '9') {
            const char *from = p;
            while (*p >= '0' && *p <= '9')
                ++p;
            if (groups < 3) {
                group[groups] = from;
                size[groups] = size_t(p - from);
            }
            ++groups;
            continue;
        }
        if (*p != '/' && *p != '-' && *p != '.' && *p != ' ')
            other = true;
        ++p;
    }
    if (groups == 0 && !other)
        return 1; // an empty date
    int y = 0, m = 0, d = 0;
    bool ok = false;
    if (!other && groups == 1) {
        const char *g = group[0];
        if (size[0] == 8) {
            y = digits_value(g, 4), m = digits_value(g + 4, 2), d = digits_value(g + 6, 2);
            ok = valid_date(y, m, d);
            if (!ok) {
                m = digits_value(g, 2), d = digits_value(g + 2, 2), y = digits_value(g + 4, 4);
                ok = valid_date(y, m, d);
            }
        } else if (size[0] == 6) {
            m = digits_value(g, 2), d = digits_value(g + 2, 2), y = year_of(g + 4, 2);
            ok = valid_date(y, m, d);
        }
    } else if (!other && groups == 3 && size[0] <= 4 && size[1] <= 2 && size[2] <= 4) {
        if (size[0] == 4) {
            y = digits_value(group[0], 4), m = digits_value(group[1], size[1]),
            d = digits_value(group[2], size[2]);
            ok = size[2] <= 2 && valid_date(y, m, d);
        } else if (size[2] == 4 || size[2] == 2) {
            m = digits_value(group[0], size[0]), d = digits_value(group[1], size[1]),
            y = year_of(group[2], size[2]);
            ok = size[0] <= 2 && valid_date(y, m, d);
        }
    }
    if (!ok)
        return 0;
    // YYYYMMDD; valid_date holds every part to its digits.
    for (int k = 3, v = y; k >= 0; --k, v /= 10)
        out[k] = char('0' + v % 10);
    out[4] = char('0' + m / 10), out[5] = char('0' + m % 10);
    out[6] = char('0' + d / 10), out[7] = char('0' + d % 10);
    out[8] = 0;
    return 1;
}
