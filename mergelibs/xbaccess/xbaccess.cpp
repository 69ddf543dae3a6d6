// The xBase table driver. A table handle is the address of an XBTABLE, a
// record buffer handle the address of an XBRECBUF. Every length and offset
// taken from a table or memo file is checked against the record length and
// the file before use; a table that does not fit answers DB_ECORRUPT.
//
// Records marked deleted are delivered like all others: the deletion byte
// is not looked at, and a record read and written back keeps its mark.
#include "xbaccess/xbaccess.h"

#include "dbase/dbf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One field of the open table. Its index in the table's array is the field number that callers
// pass.
struct XBFIELD {
    char name[11]; // up to 10 characters, NUL-ended
    char type;     // the type letter
    uint8_t length;
    uint8_t decimals;
    uint16_t offset; // place in the record (the first field at 1)
};

// The state that the calls on one table handle share. The current record is 0 only in an empty
// table; otherwise the moves keep it between 1 and nrecs. The count comes from the header and may
// exceed what the file holds, which shows only when a record is read.
struct XBTABLE {
    uint8_t version;  // byte 0 of the header
    uint32_t current; // 1 after opening a table with records, else 0
    uint32_t nrecs;
    uint16_t reclen;
    uint16_t hdrlen;
    uint16_t modified; // set by an append: closing rewrites the header
    uint16_t memo;     // the table has a memo file
    uint16_t blocksize;
    int32_t memonext; // first word of the memo header, kept
    HFILE file;
    HFILE memofile;
    uint16_t nfields;
    XBFIELD *fields;
    // Records read ahead for a table opened for reading only: a run of
    // records from cache_first, cache_count of them (none while 0).
    uint16_t read_only;
    // Allocated at the first read ahead and freed with the table.
    char *cache;
    uint32_t cache_first;
    uint32_t cache_count;
};

// The size of a read-ahead block.
const uint32_t READ_AHEAD_BYTES = 65536;

// One record of one table and the place reached in one memo. A buffer can read only a single memo
// at a time, and its table must stay open while it is used, since lengths and offsets come from
// there.
struct XBRECBUF {
    XBTABLE *table;
    char *data;     // record length bytes
    uint8_t *block; // one memo block (tables with a memo file)
    // The memo being read.
    uint32_t memo_block; // block in the buffer
    // Stays at or below memo_avail, which in turn never exceeds the block size.
    uint16_t memo_pos;   // next byte in the block
    uint16_t memo_avail; // bytes of the block that the file held
    uint32_t memo_len;   // text length (versions 11 and 117)
    // Text bytes given out since the memo was started, counted across calls.
    uint32_t delivered;
    // Also true before a memo has been started, so a continuing call then gives no bytes.
    bool memo_done;
};

// Each row is a message number in text form and its message. DB_GETINFO takes the first row by
// position, so that row has to stay first.
const char *const strings[][2] = {
    {"0", "xBase (*.DBF)|*.dbf"},
    {"257", "Table corrupted or not xBase compatible"},
    {"258", "Failed to update table header"},
    {"259", "Failed to create table - Disk may be full"},
    {"260", "Failed to update table record"},
    {"261", "Failed to add record - Disk may be full"},
};

// Uses 31 when the failed open left no error code, so that a failure is never answered with 0,
// which means success.
int16_t open_error(const OFSTRUCT &of) {
    return of.nErrCode != 0 ? int16_t(of.nErrCode) : int16_t(31);
}

// Also used for tables that are only half opened: a handle equal to HFILE_ERROR is skipped, and
// free accepts the pointers not yet set.
void free_table(XBTABLE *t) {
    if (t->memofile != HFILE_ERROR)
        _lclose(t->memofile);
    if (t->file != HFILE_ERROR)
        _lclose(t->file);
    free(t->fields);
    free(t->cache);
    free(t);
}

// Both number letters, N and F, give the same type word, so callers cannot tell them apart. An
// unknown letter gives 0.
WORD type_word(char letter) {
    switch (letter) {
    case 'C':
        return DB_TYPE_TEXT;
    case 'N':
    case 'F':
        return DB_TYPE_NUMERIC;
    case 'D':
        return DB_TYPE_DATE;
    case 'L':
        return DB_TYPE_LOGICAL;
    case 'M':
        return DB_TYPE_MEMO;
    default:
        return 0;
    }
}

// The way back for creating tables: numbers always become N, and an unknown type word gives 0.
char type_letter(WORD type) {
    switch (type) {
    case DB_TYPE_TEXT:
        return 'C';
    case DB_TYPE_NUMERIC:
        return 'N';
    case DB_TYPE_DATE:
        return 'D';
    case DB_TYPE_LOGICAL:
        return 'L';
    case DB_TYPE_MEMO:
        return 'M';
    default:
        return 0;
    }
}

// Checked before a field is used by number; the null test comes first so that the table can be
// looked at.
bool field_ok(const XBTABLE *t, WORD field) {
    return t != nullptr && field < t->nfields;
}

int32_t record_pos(const XBTABLE *t, uint32_t n) {
    return dbf_record_pos(t->hdrlen, t->reclen, n);
}

// The current record of a table opened for reading only, from the records
// read ahead (a block from the current record on is read when it is not
// among them); false when the table reads record by record.
bool read_ahead(XBTABLE *t, char *data) {
    // A table open for writing is read record by record, because updates go straight to the file
    // and would leave old bytes in the cache.
    if (!t->read_only || t->reclen == 0)
        return false;
    uint32_t n = t->current;
    // The first test keeps the unsigned subtraction from going below 0. Comparing the distance
    // instead of an end number avoids an overflow, and with a count of 0 no record is found.
    if (n < t->cache_first || n - t->cache_first >= t->cache_count) {
        // Records of 20 bytes fit 3276 times. Above 32768 bytes fewer than two fit, and a block
        // would save no read.
        uint32_t per_block = READ_AHEAD_BYTES / t->reclen;
        if (per_block < 2)
            return false;
        if (!t->cache && !(t->cache = static_cast<char *>(malloc(size_t(per_block) * t->reclen))))
            return false;
        // The block stops at the last record: from 9999 of 10000 it takes two. The caller has
        // checked that the current record is within the count, so this cannot go below 0.
        uint32_t count = t->nrecs - n + 1 < per_block ? t->nrecs - n + 1 : per_block;
        // Emptied first, because a failed read may have overwritten part of the cache. The caller
        // then reads the single record, which may still be there when the file ends inside the
        // block.
        t->cache_count = 0;
        if (dbf_read_at(t->file, record_pos(t, n), t->cache, UINT(count) * t->reclen) != DBF_OK)
            return false;
        t->cache_first = n;
        t->cache_count = count;
    }
    memcpy(data, t->cache + size_t(n - t->cache_first) * t->reclen, t->reclen);
    return true;
}

// Puts the record count and today's date into a header.
void stamp_header(DBFHEADER *h, uint32_t nrecs) {
    h->nrecs = nrecs;
    dbf_today(&h->year, &h->month, &h->day);
}

// Loads memo block n into the buffer; false when the file holds none of it.
bool memo_load(XBRECBUF *b, uint32_t n) {
    XBTABLE *t = b->table;
    // Computed in 64 bits, since a large block number times the block size would wrap; the seek
    // itself takes only 32 bits.
    int64_t pos = int64_t(n) * t->blocksize;
    if (pos > INT32_MAX || _llseek(t->memofile, int32_t(pos), 0) != pos)
        return false;
    // A short read is accepted, as the last block of the file may be incomplete. The memo's
    // position is changed only after something has been read.
    UINT got = _lread(t->memofile, b->block, t->blocksize);
    if (got == UINT(-1) || got == 0)
        return false;
    b->memo_block = n;
    b->memo_pos = 0;
    b->memo_avail = uint16_t(got);
    return true;
}

// The next byte of the memo; false at the end of the memo file.
bool memo_byte(XBRECBUF *b, uint8_t *c) {
    // The next block is loaded when a byte of it is wanted, not before. A memo that ends with the
    // last byte of a block therefore needs no block after it. The test for the highest block
    // number keeps the step from wrapping to block 0.
    if (b->memo_pos >= b->memo_avail) {
        // A short block is the end of the file; a full one goes on in the next.
        if (b->memo_avail < b->table->blocksize || b->memo_block == UINT32_MAX ||
            !memo_load(b, b->memo_block + 1))
            return false;
    }
    *c = b->block[b->memo_pos++];
    return true;
}

} // namespace

extern "C" {

// Each result is optional; a null pointer leaves it out. The text buffer must have room for
// DB_INFOTEXT bytes.
int16_t DB_GETINFO(HINSTANCE, char *text, WORD *word1, WORD *version, WORD *word2) {
    if (text != nullptr)
        snprintf(text, DB_INFOTEXT, "%s", strings[0][1]);
    if (word1 != nullptr)
        *word1 = 1;
    if (word2 != nullptr)
        *word2 = 1;
    if (version != nullptr)
        *version = DB_DRIVER_VERSION;
    return DB_OK;
}

// There is nothing to prepare, because the driver's state lives in the table and buffer handles.
int16_t DB_INIT(WORD, WORD, WORD, WORD) {
    return DB_OK;
}
int16_t DB_EXIT(WORD, WORD) {
    return DB_OK;
}

// Answers the length of the text as stored, after cutting: message 257 in a buffer of 6 gives
// "Table" and 5. An unknown number leaves an empty text and answers 0.
int16_t DB_LOADSTRING(WORD id, char *buffer, WORD size) {
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = 0;
    // A 16-bit number has at most five digits, so it fits with its NUL.
    char key[8];
    snprintf(key, sizeof key, "%u", unsigned(id));
    for (const auto &s : strings)
        if (strcmp(s[0], key) == 0) {
            snprintf(buffer, size, "%s", s[1]);
            return int16_t(strlen(buffer));
        }
    return 0;
}

// Reads the header, then the field descriptors, then opens the memo file that the version byte
// calls for. The handle is passed out only after all of it has succeeded; a failure on the way
// releases what was opened until then.
int16_t DB_TBLOPEN(WORD, WORD, const char *name, WORD, WORD, UINT mode, void **out) {
    if (out == nullptr || name == nullptr)
        return DB_ECORRUPT;
    *out = nullptr;
    XBTABLE *t = static_cast<XBTABLE *>(calloc(1, sizeof(XBTABLE)));
    if (t == nullptr)
        return DB_ENOMEM;
    // The 0 left by calloc would look like an open memo file to free_table.
    t->memofile = HFILE_ERROR;
    // With none of the writing modes set, the table may read ahead.
    t->read_only = (mode & (OF_WRITE | OF_READWRITE | OF_CREATE)) == 0;
    OFSTRUCT of;
    t->file = OpenFile(name, &of, mode);
    if (t->file == HFILE_ERROR) {
        free_table(t);
        return open_error(of);
    }
    DBFHEADER h;
    int announced;
    if (dbf_read_header(t->file, &h, &announced) != DBF_OK) {
        free_table(t);
        return DB_ECORRUPT;
    }
    t->version = h.version;
    t->nrecs = h.nrecs;
    t->reclen = h.reclen;
    t->hdrlen = h.hdrlen;
    t->current = t->nrecs != 0 ? 1 : 0;
    // One entry more than announced, so that the size is not 0; calloc may answer null for that,
    // which would pass for lack of memory.
    DBFFIELDDESC *descs = static_cast<DBFFIELDDESC *>(calloc(size_t(announced) + 1, sizeof(DBFFIELDDESC)));
    uint16_t *offsets = static_cast<uint16_t *>(calloc(size_t(announced) + 1, sizeof(uint16_t)));
    t->fields = static_cast<XBFIELD *>(calloc(size_t(announced) + 1, sizeof(XBFIELD)));
    if (descs == nullptr || offsets == nullptr || t->fields == nullptr) {
        free(descs);
        free(offsets);
        free_table(t);
        return DB_ENOMEM;
    }
    int n = 0;
    // The list can end before the announced number, as in a FoxPro header, so the number actually
    // found is used from here on.
    int r = dbf_read_fields(t->file, &h, announced, descs, offsets, &n);
    for (int i = 0; r == DBF_OK && i < n; ++i) {
        XBFIELD *f = &t->fields[i];
        size_t k = 0;
        // A name ends at the first blank or NUL, or at its full length; it is kept without
        // padding, so that names can be compared with strcmp.
        while (k < DBF_MAXNAME && descs[i].name[k] != ' ' && descs[i].name[k] != 0) {
            f->name[k] = descs[i].name[k];
            ++k;
        }
        f->name[k] = 0;
        f->type = descs[i].type;
        f->length = descs[i].length;
        f->decimals = descs[i].decimals;
        f->offset = offsets[i];
    }
    // Freed before the result is looked at, so success and failure both release them.
    free(descs);
    free(offsets);
    if (r != DBF_OK) {
        free_table(t);
        return DB_ECORRUPT;
    }
    t->nfields = uint16_t(n);

    t->memo = (t->version & DBF_MEMOFLAG) != 0;
    if (t->memo) {
        uint8_t v = t->version & DBF_VERSIONMASK;
        // Version 0x81 leads to .GBT, 0xF5 to .FPT, and the others with the memo flag, such as
        // 0x83 and 0x8B, to .DBT.
        const char *ext = v == DBF_VER_GBASE ? ".GBT" : v == DBF_VER_FOX ? ".FPT" : ".DBT";
        char memo_path[OFS_MAXPATHNAME];
        if (!dbf_memo_path(name, ext, memo_path, sizeof memo_path)) {
            free_table(t);
            return 2; // no such file
        }
        t->memofile = OpenFile(memo_path, &of, mode);
        if (t->memofile == HFILE_ERROR) {
            free_table(t);
            return open_error(of);
        }
        // Starts as zeros, and a failed read counts as no bytes, so an empty memo file does not
        // stop the table from opening. The block size is then settled from what was read.
        uint8_t head[32] = {};
        UINT got = 0;
        if (_llseek(t->memofile, 0, 0) == 0)
            got = _lread(t->memofile, head, sizeof head);
        if (got == UINT(-1))
            got = 0;
        t->blocksize = dbf_memo_block_size(v, head, got, true);
        t->memonext = int16_t(uint16_t(head[0] | head[1] << 8));
    }
    *out = t;
    return DB_OK;
}

// The header is rewritten only after an append; updates alone leave its count and date as they
// were.
int16_t DB_TBLCLOSE(void *table) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr)
        return DB_OK;
    if (t->modified) {
        // The header is read back first, so that only the count and the date change and its other
        // bytes are kept.
        DBFHEADER h;
        if (dbf_read_at(t->file, 0, &h, sizeof h) != DBF_OK)
            return DB_ECORRUPT;
        stamp_header(&h, t->nrecs);
        if (dbf_write_at(t->file, 0, &h, sizeof h) != DBF_OK)
            return DB_EHEADER;
    }
    free_table(t);
    return DB_OK;
}

int16_t DB_TBLNRECS(void *table, DWORD *count) {
    if (table == nullptr || count == nullptr)
        return DB_ECORRUPT;
    *count = static_cast<XBTABLE *>(table)->nrecs;
    return DB_OK;
}

// Writes the header, the descriptors and the end byte, then an empty memo file if a field needs
// one. An unknown type word does not stop this: the table is finished and DB_EBADTYPE is answered
// at the end.
int16_t DB_TBLCREATE(WORD, WORD, const DBCREATEREC *create) {
    if (create == nullptr || (create->nfields > 0 && create->fields == nullptr))
        return DB_ECREATE;
    // What a header can describe: 16-bit header and record lengths, one-byte fields.
    uint32_t nfields = create->nfields;
    // Starts with the deletion byte.
    uint32_t reclen = 1;
    bool memo = false;
    int16_t result = DB_OK;
    for (uint32_t i = 0; i < nfields; ++i) {
        if (create->fields[i].length > 255 || create->fields[i].decimals > 255)
            return DB_ECREATE;
        reclen += create->fields[i].length;
        memo = memo || create->fields[i].type == DB_TYPE_MEMO;
    }
    // The header length has 16 bits, so at most 2046 fields fit: 32 + 2046 * 32 + 1 = 65505, and
    // one more would pass 65535. This is settled before a file is created.
    if (DBF_HEADERSIZE + nfields * DBF_DESCSIZE + 1 > 65535 || reclen > 65535)
        return DB_ECREATE;
    // The name may fill its array without a NUL, so it is copied with one byte more to end it.
    char path[sizeof create->name + 1];
    memcpy(path, create->name, sizeof create->name);
    path[sizeof create->name] = 0;

    DBFHEADER h = {};
    h.version = uint8_t(DBF_VER_DB3 | (memo ? DBF_MEMOFLAG : 0));
    stamp_header(&h, 0);
    h.hdrlen = uint16_t(DBF_HEADERSIZE + nfields * DBF_DESCSIZE + 1);
    h.reclen = uint16_t(reclen);

    OFSTRUCT of;
    HFILE file = OpenFile(path, &of, OF_CREATE | OF_READWRITE);
    if (file == HFILE_ERROR)
        return open_error(of);
    bool ok = dbf_write_at(file, 0, &h, sizeof h) == DBF_OK;
    for (uint32_t i = 0; ok && i < nfields; ++i) {
        const DBCREATEFIELD &f = create->fields[i];
        DBFFIELDDESC d = {};
        // A longer name is cut, and the zeros of the descriptor fill up a shorter one.
        memcpy(d.name, f.name, strnlen(f.name, DBF_MAXNAME));
        d.type = type_letter(f.type);
        if (d.type == 0)
            result = DB_EBADTYPE;
        d.length = uint8_t(f.length);
        d.decimals = uint8_t(f.decimals);
        // The descriptors go on from where the header write left the file, so nothing may move the
        // position in between.
        ok = _lwrite(file, &d, sizeof d) == sizeof d;
    }
    const char end = DBF_DESCEND;
    ok = ok && _lwrite(file, &end, 1) == 1;
    // The close stands before the other condition so that the file is closed even when a write has
    // failed.
    ok = _lclose(file) == 0 && ok;
    if (!ok)
        return DB_ECREATE;
    if (memo) {
        // A table with memo fields gets its empty memo file.
        char memo_path[OFS_MAXPATHNAME];
        if (!dbf_memo_path(path, ".DBT", memo_path, sizeof memo_path))
            return DB_ECREATE;
        HFILE mf = OpenFile(memo_path, &of, OF_CREATE | OF_READWRITE);
        if (mf == HFILE_ERROR)
            return DB_ECREATE;
        uint8_t block[DBF_DEFBLOCK] = {};
        block[0] = 1; // next free block
        // The block size, 512, is stored high byte first as 2 and 0.
        block[6] = DBF_DEFBLOCK >> 8;
        block[7] = DBF_DEFBLOCK & 0xFF;
        ok = _lwrite(mf, block, sizeof block) == sizeof block;
        ok = _lclose(mf) == 0 && ok;
        if (!ok)
            return DB_ECREATE;
    }
    return result;
}

// The sizes are taken from the table at this moment: one whole record and, with a memo file, one
// memo block.
int16_t DB_RECBUFOPEN(void *table, void **out) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || out == nullptr)
        return DB_ECORRUPT;
    *out = nullptr;
    XBRECBUF *b = static_cast<XBRECBUF *>(calloc(1, sizeof(XBRECBUF)));
    if (b == nullptr)
        return DB_ENOMEM;
    b->table = t;
    b->data = static_cast<char *>(calloc(t->reclen, 1));
    if (t->memo)
        b->block = static_cast<uint8_t *>(calloc(t->blocksize, 1));
    if (b->data == nullptr || (t->memo && b->block == nullptr)) {
        free(b->data);
        free(b->block);
        free(b);
        return DB_ENOMEM;
    }
    // The deletion byte of a new buffer is a blank, so that a record
    // appended from it counts as present for every reader.
    b->data[0] = ' ';
    // No memo is started yet.
    b->memo_done = true;
    *out = b;
    return DB_OK;
}

// Frees the buffer's own memory only; the table stays open and must be closed separately.
int16_t DB_RECBUFCLOSE(void *buffer) {
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (b != nullptr) {
        free(b->data);
        free(b->block);
        free(b);
    }
    return DB_OK;
}

int16_t DB_RECBUFEMPTY(void *buffer) {
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (b == nullptr)
        return DB_ECORRUPT;
    // This covers the deletion byte too, so a record appended afterwards is not marked deleted.
    memset(b->data, ' ', b->table->reclen);
    return DB_OK;
}

int16_t DB_RECBUFCOPY(void *source, void *target) {
    XBRECBUF *s = static_cast<XBRECBUF *>(source);
    XBRECBUF *d = static_cast<XBRECBUF *>(target);
    if (s == nullptr || d == nullptr)
        return DB_ECORRUPT;
    // Buffers of tables with different record lengths copy what both hold.
    uint16_t n = s->table->reclen < d->table->reclen ? s->table->reclen : d->table->reclen;
    // Only the record bytes are copied. The place in a memo stays with the source, so a memo has
    // to be started anew in the target.
    memcpy(d->data, s->data, n);
    return DB_OK;
}

// Fills the buffer with the current record and does not move on; callers step with DB_RECNEXT.
int16_t DB_RECGET(void *table, void *buffer) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (t == nullptr || b == nullptr)
        return DB_ECORRUPT;
    if (t->nrecs == 0)
        return DB_ENORECS;
    if (t->current == 0 || t->current > t->nrecs)
        return DB_EBADREC;
    // A false answer is not an error here, only a sign that the record has to be read by itself.
    if (read_ahead(t, b->data))
        return DB_OK;
    if (dbf_read_at(t->file, record_pos(t, t->current), b->data, t->reclen) != DBF_OK)
        return DB_ECORRUPT;
    return DB_OK;
}

// Writes the whole record, so the buffer should have been filled by DB_RECGET first; otherwise
// fields the caller did not set are overwritten too.
int16_t DB_RECUPDATE(void *table, void *buffer) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (t == nullptr || b == nullptr)
        return DB_EUPDATE;
    if (t->nrecs == 0)
        return DB_ENORECS;
    if (t->current == 0 || t->current > t->nrecs)
        return DB_EBADREC;
    if (dbf_write_at(t->file, record_pos(t, t->current), b->data, t->reclen) != DBF_OK)
        return DB_EUPDATE;
    return DB_OK;
}

// Puts the record right after the last counted one, even if the file has further bytes there. The
// count in the file follows only when the table is closed. The highest possible count is refused,
// since adding 1 would wrap to 0.
int16_t DB_RECAPPEND(void *table, void *buffer) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (t == nullptr || b == nullptr || t->nrecs == UINT32_MAX)
        return DB_EAPPEND;
    int32_t pos = record_pos(t, t->nrecs + 1);
    // Taken before the write, because a partly successful write changes the size.
    int32_t size = dbf_file_size(t->file);
    if (pos < 0 || dbf_write_at(t->file, pos, b->data, t->reclen) != DBF_OK) {
        // When the record was to start at or after the old end, the part that was written is cut
        // off again. When it was to start earlier, the bytes there belonged to the file before,
        // and it is not shortened.
        if (pos >= 0 && size >= 0 && pos >= size)
            dbf_cut_at(t->file, pos);
        return DB_EAPPEND;
    }
    // Raised only after the write succeeded, so another try after a failure goes to the same
    // place.
    t->nrecs += 1;
    t->current = t->nrecs;
    t->modified = 1;
    return DB_OK;
}

int16_t DB_RECFIRST(void *table) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || t->nrecs == 0)
        return DB_ENORECS;
    t->current = 1;
    return DB_OK;
}

int16_t DB_RECLAST(void *table) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || t->nrecs == 0)
        return DB_ENORECS;
    t->current = t->nrecs;
    return DB_OK;
}

// At the last record the position stays, and the different answer ends a reading loop.
int16_t DB_RECNEXT(void *table) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || t->nrecs == 0)
        return DB_ENORECS;
    if (t->current >= t->nrecs)
        return DB_EATLAST;
    t->current += 1;
    return DB_OK;
}

int16_t DB_RECPREV(void *table) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || t->nrecs == 0)
        return DB_ENORECS;
    if (t->current <= 1)
        return DB_EATFIRST;
    t->current -= 1;
    return DB_OK;
}

// Checked against the count only; whether the file really holds the record is found out by
// DB_RECGET.
int16_t DB_RECGOTO(void *table, DWORD n) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || n == 0 || n > t->nrecs)
        return DB_EBADREC;
    t->current = n;
    return DB_OK;
}

int16_t DB_RECNFLDS(void *table, WORD *count) {
    if (table == nullptr || count == nullptr)
        return DB_ECORRUPT;
    *count = static_cast<XBTABLE *>(table)->nfields;
    return DB_OK;
}

int16_t DB_RECNUM(void *table, DWORD *number) {
    if (table == nullptr || number == nullptr)
        return DB_ECORRUPT;
    *number = static_cast<XBTABLE *>(table)->current;
    return DB_OK;
}

// Gives a pointer to the table's own copy of the name: it is valid until the table is closed, and
// the caller must not free it.
int16_t DB_FLDGETNAME(void *table, WORD field, char **name) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (!field_ok(t, field))
        return DB_EBADFIELD;
    *name = t->fields[field].name;
    return DB_OK;
}

int16_t DB_FLDGETLENGTH(void *table, WORD field, WORD *length) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (!field_ok(t, field))
        return DB_EBADFIELD;
    *length = t->fields[field].length;
    return DB_OK;
}

// The type is stored even when it is unknown: the caller then gets 0 together with DB_EBADTYPE.
int16_t DB_FLDGETTYPE(void *table, WORD field, WORD *type) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (!field_ok(t, field))
        return DB_EBADFIELD;
    *type = type_word(t->fields[field].type);
    return *type != 0 ? DB_OK : DB_EBADTYPE;
}

// The case must match. Of two fields with the same name the first is found, and when there is none
// the caller's number is left as it was.
int16_t DB_FLDGETHANDLE(void *table, const char *name, WORD *field) {
    XBTABLE *t = static_cast<XBTABLE *>(table);
    if (t == nullptr || name == nullptr)
        return DB_ENOFIELD;
    for (WORD i = 0; i < t->nfields; ++i)
        if (strcmp(t->fields[i].name, name) == 0) {
            *field = i;
            return DB_OK;
        }
    return DB_ENOFIELD;
}

int16_t DB_FLDBLANK(void *buffer, WORD field, WORD *flag) {
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (b == nullptr || !field_ok(b->table, field))
        return DB_EBADFIELD;
    const XBFIELD &f = b->table->fields[field];
    // Blank until another character is found, so a field of length 0 counts as blank.
    WORD blank = 1;
    for (int i = 0; i < f.length; ++i)
        if (b->data[f.offset + i] != ' ')
            blank = 0;
    *flag = blank;
    return DB_OK;
}

int16_t DB_FLDPUTBLANK(void *buffer, WORD field) {
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (b == nullptr || !field_ok(b->table, field))
        return DB_EBADFIELD;
    const XBFIELD &f = b->table->fields[field];
    memset(b->data + f.offset, ' ', f.length);
    return DB_OK;
}

// Nothing is copied: the value points into the record buffer, without a NUL at its end, and
// changes with the next record read. Use it together with the length.
int16_t DB_FLDGET(FLDDESC *desc) {
    if (desc == nullptr)
        return DB_EBADFIELD;
    XBTABLE *t = static_cast<XBTABLE *>(desc->table);
    XBRECBUF *b = static_cast<XBRECBUF *>(desc->recbuf);
    // The buffer must belong to the same table, because the field's offset applies only to that
    // table's records.
    if (b == nullptr || !field_ok(t, desc->field) || b->table != t)
        return DB_EBADFIELD;
    const XBFIELD &f = t->fields[desc->field];
    desc->type = type_word(f.type);
    desc->value = b->data + f.offset;
    WORD len = f.length;
    // Only blanks at the end are left out; a field of blanks gets length 0, and leading blanks
    // stay.
    while (len > 0 && desc->value[len - 1] == ' ')
        --len;
    desc->length = len;
    return desc->type != 0 ? DB_OK : DB_EBADTYPE;
}

// Changes only the buffer; DB_RECUPDATE or DB_RECAPPEND brings it to the file.
int16_t DB_FLDPUT(void *buffer, WORD field, WORD, const char *text) {
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (b == nullptr || !field_ok(b->table, field))
        return DB_EBADFIELD;
    const XBFIELD &f = b->table->fields[field];
    // Looks at no more than the field's length, so a longer text is cut: 12 characters in a field
    // of 10 lose their last two. A shorter one is filled with blanks.
    size_t n = text != nullptr ? strnlen(text, f.length) : 0;
    memcpy(b->data + f.offset, text, n);
    memset(b->data + f.offset + n, ' ', f.length - n);
    return DB_OK;
}

// A start other than 0 goes to the beginning of the field's memo and delivers the first piece; 0
// continues the memo started last in this buffer. DB_OK with a count of 0 means the end, or an
// empty memo.
int16_t DB_FLDGETBYTE(void *buffer, WORD field, WORD start, char *out, DWORD count, DWORD *got) {
    XBRECBUF *b = static_cast<XBRECBUF *>(buffer);
    if (got != nullptr)
        *got = 0;
    if (b == nullptr || got == nullptr || !field_ok(b->table, field))
        return DB_EBADFIELD;
    XBTABLE *t = b->table;
    uint8_t v = t->version & DBF_VERSIONMASK;
    bool counted = v == DBF_VER_DB4 || v == DBF_VER_FOX; // the memo's head gives its length
    if (start) {
        // Set first, so that after a failed start a continuing call gives nothing instead of the
        // rest of an earlier memo.
        b->memo_done = true;
        const XBFIELD &f = t->fields[field];
        uint32_t n = dbf_memo_block_number(b->data + f.offset, f.length);
        if (n == 0 || !t->memo || b->block == nullptr)
            return DB_OK; // an empty memo
        if (!memo_load(b, n))
            return DB_ECORRUPT;
        b->memo_len = 0;
        b->delivered = 0;
        if (counted) {
            uint8_t head[8];
            // Read byte by byte, so the head may run over the end of a small block. A file that
            // ends inside it counts as corrupt.
            for (uint8_t &c : head)
                if (!memo_byte(b, &c))
                    return DB_ECORRUPT;
            if (v == DBF_VER_DB4) {
                // This length includes the 8 bytes of the head: 34 means 26 bytes of text. A value
                // of 8 or less gives an empty memo instead of wrapping below 0.
                uint32_t len = uint32_t(head[4] | head[5] << 8);
                b->memo_len = len > 8 ? len - 8 : 0;
            } else {
                // Here the high byte comes first and the text alone is counted: 0, 0, 5, 0xDC is
                // 1500.
                b->memo_len =
                    uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
            }
        }
        b->memo_done = false;
    }
    // With a null output a starting call only positions the memo, and the next call delivers its
    // first byte.
    if (b->memo_done || out == nullptr)
        return DB_OK;
    DWORD copied = 0;
    while (copied < count) {
        // Tested before a byte is fetched, so a memo of length 0 ends at once and no block after
        // the text is read.
        if (counted && b->delivered == b->memo_len) {
            b->memo_done = true;
            break;
        }
        uint8_t c;
        // When the file ends before the memo does, the bytes already copied are delivered and the
        // answer is still DB_OK.
        if (!memo_byte(b, &c)) {
            b->memo_done = true;
            break;
        }
        // The end mark itself is not delivered. In the kinds with a length, the same byte is
        // ordinary text.
        if (!counted && c == DBF_MEMOEND) {
            b->memo_done = true;
            break;
        }
        out[copied++] = char(c);
        ++b->delivered;
    }
    *got = copied;
    return DB_OK;
}

// Takes no lock: the table and record calls above do not look at locks either.
int16_t DB_NETTBLLOCK(WORD, WORD, WORD) {
    return DB_OK;
}
int16_t DB_NETTBLUNLOCK(WORD, WORD, WORD) {
    return DB_OK;
}

// Hands out a small zeroed block as the lock handle, so that success gives a pointer other than
// null. It must go back through DB_NETRECUNLOCK, which frees it.
int16_t DB_NETRECLOCK(WORD, WORD, void **lock) {
    if (lock == nullptr)
        return DB_ENOMEM;
    *lock = calloc(1, 2);
    return *lock != nullptr ? DB_OK : DB_ENOMEM;
}

int16_t DB_NETRECUNLOCK(WORD, WORD, void *lock) {
    free(lock);
    return DB_OK;
}

// Reports each record as not locked.
int16_t DB_NETRECLOCKED(WORD, WORD, WORD *flag) {
    if (flag != nullptr)
        *flag = 0;
    return DB_OK;
}

int16_t DB_NETERRUSER(WORD, WORD) {
    return DB_OK;
}
int16_t DB_NETUSERNAME(WORD, WORD) {
    return DB_OK;
}

// This call and those below it up to DB_TBLADD ignore their arguments and answer DB_ENOTSUPP, so
// nothing is changed.
int16_t DB_RECINSERT(void *, void *) {
    return DB_ENOTSUPP;
}
int16_t DB_RECDELETE(void *) {
    return DB_ENOTSUPP;
}
int16_t DB_FLDPUTBYTE(void *, WORD, WORD, const char *, DWORD) {
    return DB_ENOTSUPP;
}
int16_t DB_FLDFIND(void *, const void *, WORD, WORD) {
    return DB_ENOTSUPP;
}
int16_t DB_RECSEARCH(void *, void *) {
    return DB_ENOTSUPP;
}
int16_t DB_FLDGETBLOBLENGTH(void *, WORD, DWORD *) {
    return DB_ENOTSUPP;
}
int16_t DB_INDEXCREATE(void *, WORD) {
    return DB_ENOTSUPP;
}
int16_t DB_INDEXDELETE(void *, WORD) {
    return DB_ENOTSUPP;
}
int16_t DB_TBLCOPY(const char *, const char *) {
    return DB_ENOTSUPP;
}
int16_t DB_TBLADD(const char *, const char *) {
    return DB_ENOTSUPP;
}

// The exit procedure that 16-bit Windows calls when it unloads a library; 1 means success.
int16_t WEP(WORD) {
    return 1;
}

} // extern "C"
