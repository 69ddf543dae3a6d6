// The table builder's dBASE engine. It keeps one table open at a time: the
// header and descriptors in memory, a record buffer, and for a table with
// memo fields the memo file with one block buffer and a block counter.
//
// Every read and write is checked: a record, block or header that does not
// move whole answers DBF_ANS_IOERR, an append that fails does not count, and
// finishing a table writes the number of records actually written and the
// memo file's next free block.
#include "dbase/dbfcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The state of the one open table, shared by all the commands. HFILE_ERROR in table or memofile
// and null in record or block mean "not there", and the functions below test for exactly these
// values.
struct DBFENGINE {
    HFILE table;
    char path[OFS_MAXPATHNAME];
    DBFHEADER header;
    DBFFIELDDESC fields[DBF_MAXFIELDS];
    uint16_t offsets[DBF_MAXFIELDS]; // each field's place in the record (the first at 1)
    int nfields;
    bool creating; // between DBF_CREATE and DBF_FINISH
    // The two lengths are kept wider than the header's 16-bit fields and are narrowed when the
    // header is written or a record position is worked out.
    uint32_t hdrlen;
    uint32_t reclen;
    uint32_t nrecs; // records in the file, appended ones included
    // The current record counts from 1. Zero stands before the first record, where DBF_REWIND puts
    // it, and also DBF_LAST on an empty table.
    uint32_t current;
    char *record;    // record length + 1 bytes
    uint8_t version; // the version byte's low seven bits
    bool memo;       // the table has a memo file
    HFILE memofile;
    uint32_t blocksize;
    uint8_t *block;     // one block (+2 bytes when opened with the table)
    // The counter names the block that memo_write uses when it is given 0. Moving it reads and
    // writes nothing.
    uint32_t counter;   // the block counter
    bool locked;        // the block buffer takes DBF_MEMOPUTBYTE
    uint32_t memo_next; // next free block of the memo file
    bool memo_dirty;    // the memo header's next free block needs writing
};

// The handles start as HFILE_ERROR rather than zero, so that the first close_all does not close a
// handle that was never opened.
DBFENGINE eng = {HFILE_ERROR, {}, {},    {},          {}, 0,       false, 0,     0, 0,    0,
                 nullptr,     0,  false, HFILE_ERROR, 0,  nullptr, 0,     false, 0, false};
DBFHOST host = {};
bool table_is_ansi = false;

// The host's callbacks are optional; without one the message is dropped and the command's answer
// alone tells of the failure.
void show_message(HWND owner, const char *text, int information) {
    if (host.message != nullptr)
        host.message(owner, text, information);
}

void show_file_error(HWND owner, int text_id, const OFSTRUCT *of) {
    if (host.file_error != nullptr)
        host.file_error(owner, text_id, of);
}

void not_compatible(HWND owner, const char *path) {
    char text[OFS_MAXPATHNAME + 64];
    snprintf(text, sizeof text, "%s is not a compatible database", path);
    show_message(owner, text, 0);
}

// This can be called with no memo file open, since both the handle and the buffer are reset after
// release. It writes nothing: a changed next free block is lost unless finish_table wrote it
// first.
void close_memo() {
    if (eng.memofile != HFILE_ERROR)
        _lclose(eng.memofile);
    eng.memofile = HFILE_ERROR;
    free(eng.block);
    eng.block = nullptr;
    eng.locked = false;
    eng.counter = 0;
    eng.memo_dirty = false;
}

// Drops the table and its memo file without writing the header. Records appended since the open
// are then not counted in the file, so a caller who wants them kept ends with DBF_FINISH, not
// DBF_CLOSE.
void close_all() {
    close_memo();
    if (eng.table != HFILE_ERROR)
        _lclose(eng.table);
    eng.table = HFILE_ERROR;
    free(eng.record);
    eng.record = nullptr;
    eng.nfields = 0;
    eng.creating = false;
    eng.memo = false;
    eng.hdrlen = eng.reclen = eng.nrecs = eng.current = 0;
    eng.path[0] = 0;
}

// Field numbers count from 0. While a table is being created, only fields already added with
// DBF_ADDFLD pass.
bool field_ok(int16_t i) {
    return eng.table != HFILE_ERROR && i >= 0 && i < eng.nfields;
}

// A decimal text as a number; -1 for a text that is not one.
long decimal(const char *text) {
    if (text == nullptr)
        return -1;
    while (*text == ' ')
        ++text;
    if (*text < '0' || *text > '9')
        return -1;
    long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Stopping at 65536 keeps v from overflowing on long digit strings and still fails the
        // callers' upper limits of 255 and 65535. "70000" therefore gives 65536.
        if (v > 65535)
            return 65536;
    }
    return v;
}

void field_name(int i, char *out) {
    // A name that fills its whole descriptor field has no terminator, so the length is bounded and
    // the zero is added in the caller's buffer, which needs one byte more than the descriptor's
    // name.
    size_t n = strnlen(eng.fields[i].name, sizeof eng.fields[i].name);
    memcpy(out, eng.fields[i].name, n);
    out[n] = 0;
}

// Answers 1 for an open table, 0 for a failure already reported to the host, or DBF_ANS_NOMEM.
// Each failure after the file is opened goes through close_all, so no half-open table stays
// behind. The previous table is closed even if this open fails.
int16_t open_table(HWND owner, const char *path) {
    close_all();
    OFSTRUCT of;
    HFILE file = OpenFile(path, &of, OF_READWRITE);
    if (file == HFILE_ERROR) {
        show_file_error(owner, 17, &of);
        return 0;
    }
    eng.table = file;
    snprintf(eng.path, sizeof eng.path, "%s", path);
    int announced;
    if (dbf_read_header(file, &eng.header, &announced) != DBF_OK) {
        close_all();
        not_compatible(owner, path);
        return 0;
    }
    eng.nrecs = eng.header.nrecs;
    eng.hdrlen = eng.header.hdrlen;
    eng.reclen = eng.header.reclen;
    // The high bit tells of a memo file and the low bits give the version: 0x83 means version 3
    // with memos. The two are split here and joined again in finish_table.
    eng.memo = eng.header.version > DBF_MEMOFLAG;
    eng.version = eng.header.version & DBF_VERSIONMASK;
    if (eng.version != DBF_VER_DB3 && eng.version != DBF_VER_DB3B && eng.version != DBF_VER_DB4 &&
        eng.version != DBF_VER_FOX) {
        close_all();
        not_compatible(owner, path);
        return 0;
    }
    // The current record is 1 even when the table is empty; record_io checks it against nrecs
    // before any access.
    eng.current = 1;
    // This is the only place that allocates the record buffer. A table just created has none, so
    // it must be finished and opened again before records can be read, filled or appended.
    eng.record = static_cast<char *>(calloc(eng.reclen + 1, 1));
    if (eng.record == nullptr) {
        close_all();
        return DBF_ANS_NOMEM;
    }
    // The descriptor arrays have room for DBF_MAXFIELDS entries, so descriptors beyond that number
    // are not read.
    int count = announced < DBF_MAXFIELDS ? announced : DBF_MAXFIELDS;
    if (dbf_read_fields(file, &eng.header, count, eng.fields, eng.offsets, &eng.nfields) != DBF_OK) {
        close_all();
        not_compatible(owner, path);
        return 0;
    }
    if (eng.memo) {
        char memo_path[OFS_MAXPATHNAME];
        // The memo file is looked for beside the table, under the same base name. A table whose
        // version byte promises memos does not open without it.
        if (!dbf_memo_path(path, eng.version == DBF_VER_FOX ? ".FPT" : ".DBT", memo_path, sizeof memo_path)) {
            close_all();
            not_compatible(owner, path);
            return 0;
        }
        eng.memofile = OpenFile(memo_path, &of, OF_READWRITE);
        if (eng.memofile == HFILE_ERROR) {
            close_all();
            show_file_error(owner, 17, &of);
            return 0;
        }
        uint8_t head[32];
        if (dbf_read_at(eng.memofile, 0, head, sizeof head) != DBF_OK) {
            // Without its header the memo file cannot be read: the open fails.
            close_all();
            show_message(owner, "Header not Read", 1);
            return 0;
        }
        eng.blocksize = dbf_memo_block_size(eng.version, head, sizeof head, false);
        if (eng.version == DBF_VER_FOX)
            eng.memo_next =
                uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
        else
            eng.memo_next = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                            uint32_t(head[3]) << 24;
        // The counter names the last block in use: the one before the next free.
        uint32_t first = uint32_t(head[0]) | uint32_t(head[1]) << 8;
        // First bytes of 5 and 0 give a counter of 4, so the next DBF_MEMONEXT moves to block 5.
        // The test keeps a zero from wrapping to the largest number.
        eng.counter = first > 0 ? first - 1 : 0;
        eng.block = static_cast<uint8_t *>(calloc(eng.blocksize + 2, 1));
        if (eng.block == nullptr) {
            close_all();
            return DBF_ANS_NOMEM;
        }
    }
    return 1;
}

// Begins a new table. The expected order is DBF_CREATE, then DBF_ADDFLD with type and length for
// each field, DBF_WRITEFLDS, and DBF_FINISH. The header written here holds no counts or lengths
// yet; finish_table writes it again with the final values.
int16_t create_table(HWND owner, const char *path) {
    close_all();
    OFSTRUCT of;
    HFILE file = OpenFile(path, &of, OF_CREATE | OF_READWRITE);
    if (file == HFILE_ERROR) {
        show_file_error(owner, 17, &of);
        return 0;
    }
    eng.table = file;
    snprintf(eng.path, sizeof eng.path, "%s", path);
    memset(&eng.header, 0, sizeof eng.header);
    eng.header.version = DBF_VER_DB3;
    dbf_today(&eng.header.year, &eng.header.month, &eng.header.day);
    if (dbf_write_at(file, 0, &eng.header, sizeof eng.header) != DBF_OK) {
        close_all();
        return 0;
    }
    eng.version = DBF_VER_DB3;
    eng.hdrlen = DBF_HEADERSIZE;
    // The record starts with the deletion byte alone, which is why the first field gets offset 1.
    eng.reclen = 1;
    eng.creating = true;
    return 1;
}

// Writes the memo file's next free block in the file's own byte order.
int write_memo_next() {
    uint8_t w[4];
    uint32_t n = eng.memo_next;
    // FoxPro memo files store the number with the high byte first, the others with the low byte
    // first: block 258 is 0, 0, 1, 2 in the first case and 2, 1, 0, 0 in the second.
    if (eng.version == DBF_VER_FOX) {
        w[0] = uint8_t(n >> 24), w[1] = uint8_t(n >> 16), w[2] = uint8_t(n >> 8), w[3] = uint8_t(n);
    } else {
        w[0] = uint8_t(n), w[1] = uint8_t(n >> 8), w[2] = uint8_t(n >> 16), w[3] = uint8_t(n >> 24);
    }
    return dbf_write_at(eng.memofile, 0, w, sizeof w);
}

// Serves opened tables as well as new ones. A failed table header does not stop the memo header
// from being written, and the files are closed in either case, so after DBF_ANS_IOERR there is
// nothing left to retry on.
int16_t finish_table() {
    if (eng.table == HFILE_ERROR)
        return 0;
    int16_t answer = 0;
    // The memo flag is set from eng.memo, which a field of type M, memo_create or the opened
    // header may have turned on.
    eng.header.version = uint8_t(eng.version | (eng.memo ? DBF_MEMOFLAG : 0));
    eng.header.nrecs = eng.nrecs;
    eng.header.hdrlen = uint16_t(eng.hdrlen);
    eng.header.reclen = uint16_t(eng.reclen);
    if (dbf_write_at(eng.table, 0, &eng.header, sizeof eng.header) != DBF_OK)
        answer = DBF_ANS_IOERR;
    if (eng.memofile != HFILE_ERROR && eng.memo_dirty && write_memo_next() != DBF_OK)
        answer = DBF_ANS_IOERR;
    close_all();
    return answer;
}

// Writes the descriptors behind the fixed header and then the end byte. The header length is set
// only after all of them are written, so DBF_FINISH records a length that covers the descriptors
// only if this step succeeded.
int16_t write_fields() {
    if (!eng.creating)
        return DBF_ANS_BADARG;
    for (int i = 0; i < eng.nfields; ++i)
        if (dbf_write_at(eng.table, DBF_HEADERSIZE + i * DBF_DESCSIZE, &eng.fields[i], DBF_DESCSIZE) !=
            DBF_OK)
            return DBF_ANS_IOERR;
    const char end = DBF_DESCEND;
    if (dbf_write_at(eng.table, DBF_HEADERSIZE + eng.nfields * DBF_DESCSIZE, &end, 1) != DBF_OK)
        return DBF_ANS_IOERR;
    eng.hdrlen = DBF_HEADERSIZE + uint32_t(eng.nfields) * DBF_DESCSIZE + 1;
    return 0;
}

int16_t record_io(bool write) {
    // An empty table has nrecs 0, so no record number passes and the file is not touched.
    if (eng.record == nullptr || eng.current < 1 || eng.current > eng.nrecs)
        return DBF_ANS_BADARG;
    int32_t pos = dbf_record_pos(uint16_t(eng.hdrlen), uint16_t(eng.reclen), eng.current);
    int r = write ? dbf_write_at(eng.table, pos, eng.record, eng.reclen)
                  : dbf_read_at(eng.table, pos, eng.record, eng.reclen);
    return r == DBF_OK ? 0 : DBF_ANS_IOERR;
}

int16_t append_record() {
    // The new record goes behind the current one, not behind the last. To add at the end, go to
    // DBF_LAST first; on an empty table that sets 0, so the append writes record 1.
    if (eng.record == nullptr || eng.current == UINT32_MAX)
        return DBF_ANS_BADARG;
    // Blanks also fill the deletion byte, which marks the record as not deleted. Whatever the
    // buffer held before is lost, so fields are set after the append and saved with DBF_WRITEREC.
    memset(eng.record, ' ', eng.reclen);
    uint32_t n = eng.current + 1;
    int32_t pos = dbf_record_pos(uint16_t(eng.hdrlen), uint16_t(eng.reclen), n);
    // The size is taken before the write, because a failed write may already have lengthened the
    // file. Only a record that began at or beyond the old end is cut off again; one inside the
    // file has other data behind it.
    int32_t size = dbf_file_size(eng.table);
    if (dbf_write_at(eng.table, pos, eng.record, eng.reclen) != DBF_OK) {
        if (pos >= 0 && size >= 0 && pos >= size)
            dbf_cut_at(eng.table, pos);
        return DBF_ANS_IOERR;
    }
    // The position and the count change only after the whole record is written.
    eng.current = n;
    if (n > eng.nrecs)
        eng.nrecs = n;
    return 0;
}

// Block n starts at n * blocksize, so block 3 of 512 bytes is at 1536. A position beyond 32 bits
// becomes -1, which the callers or dbf_write_at refuse.
int32_t block_pos(uint32_t n) {
    int64_t pos = int64_t(n) * eng.blocksize;
    return pos > INT32_MAX ? -1 : int32_t(pos);
}

// A new memo file takes the case of the table's extension: "out.dbf" gets
// "out.dbt", which readers that match names exactly look for.
void memo_ext_case(const char *table_path, char *memo_path) {
    const char *name = table_path;
    for (const char *p = table_path; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    const char *dot = strchr(name, '.');
    if (dot == nullptr)
        return;
    bool small = false, capital = false;
    for (const char *p = dot + 1; *p != 0; ++p) {
        small = small || (*p >= 'a' && *p <= 'z');
        capital = capital || (*p >= 'A' && *p <= 'Z');
    }
    char *ext = strrchr(memo_path, '.');
    // Only an extension with small letters and no capitals changes the memo name: "out.Dbf" keeps
    // ".DBT", and so does an extension without letters.
    if (small && !capital && ext != nullptr)
        for (char *p = ext + 1; *p != 0; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p = char(*p - 'A' + 'a');
}

int16_t memo_create(HWND owner, uint16_t size, const char *table_path) {
    if (size == 0)
        size = DBF_DEFBLOCK;
    // The header structure is laid over the block buffer below, so a block must be at least that
    // large. A table must also be open, because the memo file shares its state.
    if (size < sizeof(MEMOHEADER) || eng.table == HFILE_ERROR || table_path == nullptr)
        return 0;
    char path[OFS_MAXPATHNAME];
    OFSTRUCT of;
    if (!dbf_memo_path(table_path, ".DBT", path, sizeof path)) {
        memset(&of, 0, sizeof of);
        snprintf(of.szPathName, sizeof of.szPathName, "%s", table_path);
        show_file_error(owner, 1056, &of);
        return 0;
    }
    memo_ext_case(table_path, path);
    // The old memo file is closed only after the new path is known to fit, so a path that is too
    // long leaves it open.
    close_memo();
    eng.memofile = OpenFile(path, &of, OF_CREATE | OF_READWRITE);
    if (eng.memofile == HFILE_ERROR) {
        show_file_error(owner, 1056, &of);
        return 0;
    }
    // The version set here decides the byte order write_memo_next uses later.
    eng.version = DBF_VER_DB3;
    eng.blocksize = size;
    eng.block = static_cast<uint8_t *>(calloc(size, 1));
    if (eng.block == nullptr) {
        close_memo();
        return 0;
    }
    MEMOHEADER *head = reinterpret_cast<MEMOHEADER *>(eng.block);
    // The block size goes in with the high byte first: 512 is stored as 2 and 0.
    head->blocksize[0] = uint8_t(size >> 8);
    head->blocksize[1] = uint8_t(size);
    // A whole block is written, not just the header, so that block 1 begins at a block boundary.
    if (dbf_write_at(eng.memofile, 0, eng.block, size) != DBF_OK) {
        of.nErrCode = 0;
        show_file_error(owner, 1056, &of);
        close_memo();
        return 0;
    }
    eng.counter = 0;
    eng.memo = true;
    // Block 0 holds the header, so the first free block is 1. The counter stays at 0 until
    // DBF_MEMONEXT moves it there.
    eng.memo_next = 1;
    eng.memo_dirty = true;
    return 1;
}

int16_t memo_write(uint32_t n) {
    if (eng.memofile == HFILE_ERROR || eng.block == nullptr)
        return DBF_ANS_BADARG;
    // A number of 0 means "the block the counter names"; any other number also moves the counter.
    if (n != 0)
        eng.counter = n;
    if (eng.counter == 0)
        return DBF_ANS_BADARG; // block 0 is the memo header
    if (dbf_write_at(eng.memofile, block_pos(eng.counter), eng.block, eng.blocksize) != DBF_OK)
        return DBF_ANS_IOERR;
    // Writing block 7 raises a next free block of 5 to 8, while rewriting block 3 leaves it at 5.
    // The new value reaches the file only in finish_table.
    if (eng.counter + 1 > eng.memo_next)
        eng.memo_next = eng.counter + 1;
    eng.memo_dirty = true;
    return 0;
}

int16_t memo_read(uint32_t n) {
    if (eng.memofile == HFILE_ERROR || eng.block == nullptr)
        return 0;
    // The counter moves even if the read then fails, so a later DBF_MEMOWRITE with 0 refers to
    // this block.
    eng.counter = n;
    int32_t pos = block_pos(n);
    if (pos < 0 || _llseek(eng.memofile, pos, 0) != pos)
        return 0;
    // After a short read the rest of the buffer still holds bytes of the block before it, so the
    // memo's end must be found from its contents.
    UINT got = _lread(eng.memofile, eng.block, eng.blocksize);
    // The last block of a memo file may end early; what was read is kept.
    return got == UINT(-1) || got == 0 ? 0 : 1;
}

} // namespace

// The callbacks are copied, so the caller's structure need not outlive the call. Null removes them
// all.
void DbfSetHost(const DBFHOST *h) {
    if (h != nullptr)
        host = *h;
    else
        host = DBFHOST{};
}

// Gives the buffer out only between DBF_MEMOLOCK and DBF_MEMOUNLOCK. The pointer is the engine's
// own and dies when the memo file or the table is closed.
const uint8_t *DbfMemoBlock(uint32_t *size) {
    bool ok = eng.locked && eng.block != nullptr;
    if (size != nullptr)
        *size = ok ? eng.blocksize : 0;
    return ok ? eng.block : nullptr;
}

void DbfSetAnsi(BOOL ansi) {
    table_is_ansi = ansi != 0;
}

void dbf_stamp_text(char out[25]) {
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[64];
    // Each part has a fixed width, which makes exactly 24 characters, as in "Tue Jan  7 09:05:03
    // 2025". The remainders keep each number within its width, and the copy below depends on that.
    // The names are cut from the packed strings: weekday 2 starts at 6, "Tue".
    snprintf(text, sizeof text, "%.3s %.3s %2d %02d:%02d:%02d %4d", days + 3 * (t.tm_wday % 7),
             months + 3 * (t.tm_mon % 12), t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100,
             (t.tm_year + 1900) % 10000);
    memcpy(out, text, 24);
    out[24] = 0;
}

// The meaning of arg depends on op: a text, a place for a DWORD, or a plain number. Answers differ
// too: some commands give 1 for success and 0 for failure, others 0 for success and a DBF_ANS code
// for failure.
int16_t DbfCommand(HWND owner, int16_t op, int16_t number, LPARAM arg) {
    char *text = reinterpret_cast<char *>(arg);
    switch (op) {
    case DBF_OPEN:
        return text != nullptr ? open_table(owner, text) : 0;
    case DBF_CLOSE:
        close_all();
        return 0;
    case DBF_FIRST:
        eng.current = 1;
        return 0;
    case DBF_LAST:
        eng.current = eng.nrecs;
        return 0;
    case DBF_NEXT:
        if (eng.current < eng.nrecs)
            ++eng.current;
        return 0;
    case DBF_PREV:
        if (eng.current > 1)
            --eng.current;
        return 0;
    // A number outside the table leaves the current record as it was and still answers 0;
    // DBF_RECNO shows whether the move took place.
    case DBF_GOTO: {
        uint32_t n = uint32_t(arg);
        if (n >= 1 && n <= eng.nrecs)
            eng.current = n;
        return 0;
    }
    case DBF_FLDNAME:
        if (text == nullptr)
            return DBF_ANS_BADARG;
        text[0] = 0;
        if (!field_ok(number))
            return DBF_ANS_BADARG;
        field_name(number, text);
        return 0;
    case DBF_FLDTYPE:
        return field_ok(number) ? int16_t(uint8_t(eng.fields[number].type)) : 0;
    case DBF_NFLDS:
        return int16_t(eng.nfields);
    case DBF_READREC:
        return record_io(false);
    case DBF_WRITEREC:
        return record_io(true);
    // Reads from the record buffer, so DBF_READREC must come first. Trailing blanks are dropped,
    // and the caller's text needs room for the field's length and a zero, up to 256 bytes.
    case DBF_GETFLD: {
        if (text == nullptr)
            return DBF_ANS_BADARG;
        text[0] = 0;
        if (!field_ok(number) || eng.record == nullptr)
            return DBF_ANS_BADARG;
        const char *src = eng.record + eng.offsets[number];
        size_t len = eng.fields[number].length;
        while (len > 0 && src[len - 1] == ' ')
            --len;
        if (table_is_ansi)
            memcpy(text, src, len);
        else
            OemToAnsiBuff(src, text, UINT(len));
        text[len] = 0;
        return 0;
    }
    case DBF_PUTFLD: {
        if (!field_ok(number) || eng.record == nullptr || text == nullptr)
            return DBF_ANS_BADARG;
        char *dst = eng.record + eng.offsets[number];
        size_t len = eng.fields[number].length;
        // Text longer than the field is cut and shorter text is padded with blanks: "AB" in a
        // field of 5 becomes "AB" and three blanks. Only the buffer changes until DBF_WRITEREC.
        size_t n = strnlen(text, len);
        memcpy(dst, text, n);
        memset(dst + n, ' ', len - n);
        return 0;
    }
    case DBF_RECNO:
        if (text != nullptr)
            *reinterpret_cast<DWORD *>(arg) = eng.current;
        return 0;
    case DBF_NRECS:
        if (text != nullptr)
            *reinterpret_cast<DWORD *>(arg) = eng.nrecs;
        return 0;
    case DBF_FINDFLD:
        if (text != nullptr)
            for (int i = 0; i < eng.nfields; ++i) {
                char name[DBF_NAMEBUF];
                field_name(i, name);
                if (strcmp(name, text) == 0)
                    return int16_t(i);
            }
        return -1;
    case DBF_CREATE:
        return text != nullptr ? create_table(owner, text) : 0;
    case DBF_WRITEFLDS:
        return write_fields();
    case DBF_FINISH:
        return finish_table();
    case DBF_APPEND:
        return append_record();
    case DBF_ADDFLD: {
        // Fields are added strictly in order, so number must be the next free place. The new field
        // has length 0 until DBF_SETLEN.
        if (!eng.creating || number != eng.nfields || number >= DBF_MAXFIELDS || text == nullptr)
            return DBF_ANS_BADARG;
        DBFFIELDDESC *d = &eng.fields[number];
        memset(d, 0, sizeof *d);
        memcpy(d->name, text, strnlen(text, DBF_MAXNAME)); // longer names are cut to 10 characters
        eng.offsets[number] = uint16_t(eng.reclen);
        ++eng.nfields;
        return 0;
    }
    case DBF_SETTYPE:
        if (!eng.creating || !field_ok(number) || text == nullptr)
            return DBF_ANS_BADARG;
        eng.fields[number].type = text[0];
        if (text[0] == 'M')
            eng.memo = true;
        return 0;
    case DBF_SETLEN: {
        long len = decimal(text);
        if (!eng.creating || !field_ok(number) || len < 0 || len > 255)
            return DBF_ANS_BADARG;
        eng.fields[number].length = uint8_t(len);
        // The record length is the deletion byte and every field's length.
        uint32_t offset = 1;
        // One length moves every field behind it, so all offsets are worked out anew: lengths 10
        // and 5 give offsets 1 and 11 and a record length of 16.
        for (int i = 0; i < eng.nfields; ++i) {
            eng.offsets[i] = uint16_t(offset);
            offset += eng.fields[i].length;
        }
        eng.reclen = offset;
        return 0;
    }
    case DBF_SETDEC: {
        long dec = decimal(text);
        if (!eng.creating || !field_ok(number) || dec < 0 || dec > 255)
            return DBF_ANS_BADARG;
        eng.fields[number].decimals = uint8_t(dec);
        return 0;
    }
    case DBF_REWIND:
        eng.current = 0;
        return 0;
    case DBF_STAMP: {
        char stamp[25];
        dbf_stamp_text(stamp);
        if (host.put_item != nullptr)
            host.put_item(DBF_STAMPITEM, stamp);
        return 0;
    }
    case DBF_MEMOREAD:
        return memo_read(uint32_t(arg));
    case DBF_MEMOCREATE:
        return memo_create(owner, uint16_t(number), text);
    case DBF_MEMOWRITE:
        return memo_write(uint32_t(arg));
    // Locking changes no data; it only opens the buffer to DBF_MEMOPUTBYTE and DbfMemoBlock.
    // Reading and writing blocks do not need it.
    case DBF_MEMOLOCK:
        if (eng.block == nullptr)
            return 0;
        eng.locked = true;
        return 1;
    case DBF_MEMOUNLOCK:
        eng.locked = false;
        return 0;
    case DBF_MEMOPUTBYTE: {
        uint32_t pos = uint32_t(arg);
        // The position counts from 0 and must lie inside the block. The byte reaches the file with
        // the next DBF_MEMOWRITE.
        if (!eng.locked || eng.block == nullptr || pos >= eng.blocksize)
            return 0;
        eng.block[pos] = uint8_t(number);
        return 1;
    }
    case DBF_SETIMPWIDTH: {
        long w = decimal(text);
        if (!eng.creating || !field_ok(number) || w < 0 || w > 65535)
            return DBF_ANS_BADARG;
        eng.fields[number].impwidth = uint16_t(w);
        return 0;
    }
    case DBF_GETIMPWIDTH:
        return field_ok(number) ? int16_t(eng.fields[number].impwidth) : 0;
    // Moves to the next block without reserving it in the file. With number 1 the block number is
    // also given as text, right-aligned in 10 characters, a form that dbf_memo_block_number reads
    // back.
    case DBF_MEMONEXT:
        ++eng.counter;
        if (number == 1 && text != nullptr)
            snprintf(text, DBF_BLOCKTEXT, "%10lu", static_cast<unsigned long>(eng.counter % 10000000000UL));
        return 0;
    case DBF_MEMOPREV:
        if (eng.counter > 0)
            --eng.counter;
        return 0;
    default:
        return DBF_ANS_UNKNOWN;
    }
}
