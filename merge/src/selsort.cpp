// Record selection and the sort pass.
#include "tlx/selsort.h"

#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/options.h"
#include "win/kernel.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Picks the records of a view that meet its conditions and writes their numbers to an index file,
// sorted or in the view's own order. walk_selected steps through the view and hands each match to
// a callback. For SelSortView the callback stores a key from SortBuildKey with the record number
// in a temporary table, which is then read back in order; for SelWriteIndex it writes the number
// at once. Both files hold a four-byte count followed by four-byte record numbers. The progress
// hooks may be null and run for view 0 only; a nonzero answer from the step hook aborts the walk.
int16_t (*tlx_progress_step)(void) = nullptr;
void (*tlx_progress_begin)(int16_t, const char *, uint32_t) = nullptr;
void (*tlx_progress_end)(void) = nullptr;

namespace {

// Values of the low four bits of a field type. The next four bits give the storage form, so 0x11
// is text in form 1.
enum {
    BASE_SUBVIEW = 0,
    BASE_TEXT = 1,
    BASE_NUMERIC = 2,
    BASE_DATE = 3,
    BASE_LOGICAL = 4,
    BASE_TIME = 5,
    BASE_CURRENCY = 6,
    BASE_MEMO = 7
};

double value_number(const uint8_t *value, uint16_t length, uint16_t type) {
    const uint8_t *r = nullptr;
    uint16_t rl = 0;
    DbConvertValue(value, length, (int16_t)((type >> 4) & 0x0F), SF_FLOAT64, &r, &rl);
    double d = 0;
    // A conversion that does not yield the eight bytes of a double leaves the value at 0.
    if (rl == 8)
        memcpy(&d, r, 8);
    return d;
}

std::string value_text(const uint8_t *value, uint16_t length, uint16_t type) {
    const uint8_t *r = nullptr;
    uint16_t rl = 0;
    DbConvertValue(value, length, (int16_t)((type >> 4) & 0x0F), SF_TEXT, &r, &rl);
    return std::string((const char *)r, rl);
}

bool all_blank(const uint8_t *value, uint16_t length) {
    // A value of length 0 counts as blank too.
    for (uint16_t i = 0; i < length; i++) {
        if (value[i] != ' ' && value[i] != 0)
            return false;
    }
    return true;
}

bool write_u32(HFILE file, uint32_t v) {
    // Low byte first on every machine: 0x01020304 is written as 04 03 02 01.
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return _lwrite(file, b, 4) == 4;
}

int16_t index_write_error(const char *path) {
    std::string text = std::string(path) + ": Error encountered writing index file - Disk may be full";
    TlxShowMessage(DB_INDEX_WRITE, text.c_str());
    return DB_INDEX_WRITE;
}

uint16_t total_key_length(const VIEWREC *v) {
    // Summed in 32 bits, so that many long keys cannot wrap round before the limit is applied.
    uint32_t n = 0;
    for (uint16_t k = 0; k < v->key_count; k++)
        n += v->keys[k].length;
    return (uint16_t)(n > (uint32_t)SORT_MAX_KEY ? (uint32_t)SORT_MAX_KEY : n);
}

// Walks the view's records, handing each selected one to take; answers
// 0, SEL_ABORTED, or a database error.
template <typename F> int16_t walk_selected(int16_t view, F take) {
    int16_t r = DbOpenView(view, nullptr);
    if (r != 0)
        return r;
    RECBUFSET *set = DbOpenRecBufs(view);
    if (!set) {
        DbCloseView(view);
        return RCP_NO_MEMORY;
    }
    bool aborted = false;
    uint32_t count = DbViewRecordCount(view);
    if (view == 0 && tlx_progress_begin)
        tlx_progress_begin(1050, "", count); // "Sorting/Selecting Records"
    // An empty view starts with DB_AT_LAST, which skips the loop and ends as success, like a walk
    // that reached the last record.
    for (r = count ? DbGotoPosition(view, 1) : (int16_t)DB_AT_LAST; r == 0; r = DbNextRecord(view)) {
        r = DbLoadRecord(view, set);
        if (r != 0)
            break;
        if (SelMatchRecord(view, set)) {
            r = take(set);
            if (r != 0)
                break;
        }
        // Asked after every record, selected or not, so that a long walk with few matches can
        // still be stopped.
        if (view == 0 && tlx_progress_step && tlx_progress_step()) {
            aborted = true;
            break;
        }
    }
    if (view == 0 && tlx_progress_end)
        tlx_progress_end();
    // Each way out of the loop passes here, so the buffers and the view are closed after errors
    // and aborts as well.
    DbCloseRecBufs(set);
    DbCloseView(view);
    if (aborted)
        return SEL_ABORTED;
    return r == DB_AT_LAST ? 0 : r;
}

} // namespace

extern "C" {

int16_t SelTestCondition(int16_t view, RECBUFSET *set, int16_t index) {
    VIEWREC *v = ModelView(view);
    if (!v || index < 0 || index >= (int16_t)v->cond_count)
        return 0;
    const SELCOND &c = v->conds[index];
    uint16_t type = 0, length = 0;
    const uint8_t *value = DbFieldText((int16_t)c.field, set, &type, &length);
    uint8_t op = c.op;
    bool empty_value = length == 0 || all_blank(value, length);
    // A blank condition against an empty field counts as equal, whatever the field's type:
    // "equal", "less or equal" and "greater or equal" hold, the others do not.
    if (!c.text[0] && empty_value)
        return op == OP_EQUAL || op == OP_LESS_EQUAL || op == OP_GREATER_EQUAL;
    int cmp = 0;
    switch (type & 0x0F) {
    case BASE_LOGICAL: {
        if (empty_value)
            return 0;
        char first = (char)value[0];
        bool truth = strchr("1TtYy", first) != nullptr;
        bool falsity = strchr("NnFf0", first) != nullptr;
        return c.logical ? truth : !falsity;
    }
    case BASE_NUMERIC:
    case BASE_DATE:
    case BASE_TIME:
    case BASE_CURRENCY: {
        // An empty field compares as 0, so it meets "less than 5".
        double d = empty_value ? 0 : value_number(value, length, type);
        cmp = d < c.number ? -1 : d > c.number ? 1 : 0;
        break;
    }
    case BASE_MEMO: {
        char line[600];
        // Only the first line of a memo takes part in the comparison.
        DbFieldFirstLine(line, (int16_t)c.field, set);
        cmp = SelMatchPattern(line, c.text, c.ignore_case);
        break;
    }
    default: {
        std::string text = value_text(value, length, type);
        cmp = SelMatchPattern(text.c_str(), c.text, c.ignore_case);
        break;
    }
    }
    // Every case above reduces to the sign of cmp, so the operators are handled in one place; an
    // unknown one selects nothing.
    switch (op) {
    case OP_LESS:
        return cmp < 0;
    case OP_EQUAL:
        return cmp == 0;
    case OP_GREATER:
        return cmp > 0;
    case OP_LESS_EQUAL:
        return cmp <= 0;
    case OP_NOT_EQUAL:
        return cmp != 0;
    case OP_GREATER_EQUAL:
        return cmp >= 0;
    default:
        return 0;
    }
}

int16_t SelMatchRecord(int16_t view, RECBUFSET *set) {
    VIEWREC *v = ModelView(view);
    // Without conditions every record is selected, even if the view is set to exclude matches.
    if (!v || v->cond_count == 0)
        return 1;
    // Conditions are read as groups of AND joined by OR. For "A and B or C", C is tested only if A
    // and B do not both hold; a true group settles the result and the rest is skipped.
    bool running = SelTestCondition(view, set, 0) != 0;
    for (int16_t i = 1; i < (int16_t)v->cond_count; i++) {
        if (v->conds[i].and_flag) {
            running = running && SelTestCondition(view, set, i);
        } else {
            if (running)
                break;
            running = SelTestCondition(view, set, i) != 0;
        }
    }
    // With selection 'I' the matching records are kept, otherwise those that do not match.
    return (running == (v->selection == 'I')) ? 1 : 0;
}

void SortNumericKey(double value, char *text) {
    // Zero sorts below every positive number: its point code is "0000",
    // which no other value gets. Places of the point below 0 count down from
    // 999, so that a smaller fraction sorts first.
    if (value == 0 || !std::isfinite(value)) {
        // NaN and infinities get the key of zero, since they have no digits to write.
        text[0] = 3;
        memcpy(text + 1, "0000000000000000000", 19);
        text[20] = 0;
        return;
    }
    // The sign byte leads the key, so negative numbers come before zero and the positive ones.
    text[0] = value < 0 ? 1 : 3;
    // The first 15 significant digits, rounded as printf's "%.14e" rounds
    // them ("d.ddddddddddddddde+x").
    char e[40];
    // to_chars writes no closing zero, so one character of the buffer is held back for it. It also
    // ignores the locale, so e[1] is always a point.
    std::to_chars_result done =
        std::to_chars(e, e + sizeof e - 1, std::fabs(value), std::chars_format::scientific, 14);
    *done.ptr = 0;
    // The place of the point counted from the first digit. 123.45 is "1.2345...e+02", so the place
    // is 3 and the key reads 3, "9003", "12345" and ten zeros. For 0.05 the place is -1 and the
    // code "0998"; for 0.005 it is "0997", which sorts lower.
    int place = atoi(strchr(e, 'e') + 1) + 1;
    int code = place < 0 ? 999 + place : place % 1000;
    text[1] = place < 0 ? '0' : '9';
    text[2] = (char)('0' + code / 100);
    text[3] = (char)('0' + code / 10 % 10);
    text[4] = (char)('0' + code % 10);
    text[5] = e[0];
    // Skips the first digit and the point, and takes the 14 decimals.
    memcpy(text + 6, e + 2, 14);
    text[20] = 0;
}

void SortBuildKey(int16_t view, RECBUFSET *set, uint8_t *key, uint16_t length) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return;
    uint16_t at = 0;
    for (uint16_t k = 0; k < v->key_count && at < length; k++) {
        const SORTKEY &s = v->keys[k];
        uint16_t slot = s.length;
        // The total length is capped, so the last keys may have to be cut or left out.
        if (at + slot > length)
            slot = (uint16_t)(length - at);
        // The filler stays wherever the value is blank or shorter than its slot. Zeros put such
        // records first in an ascending sort, 0xFF puts them last in a descending one.
        memset(key + at, s.direction == 'D' ? 0xFF : 0x00, slot);
        uint16_t type = 0, vlength = 0;
        const uint8_t *value = DbFieldText((int16_t)s.field, set, &type, &vlength);
        uint16_t base = type & 0x0F;
        std::string text;
        char line[600];
        if (base == BASE_MEMO) {
            DbFieldFirstLine(line, (int16_t)s.field, set);
            text = line;
            type = 0x11;
            value = (const uint8_t *)text.data();
            vlength = (uint16_t)text.size();
        }
        std::string replaced;
        if (s.dictionary[0] && tlx_dm_manager) {
            const char *lookup = DbLookupKey(value, vlength, (int16_t)base, (int16_t)((type >> 4) & 0x0F));
            const char *answer = DmLookup(tlx_dm_manager, lookup, s.dictionary);
            if (answer) {
                replaced = answer;
                // Only the storage form changes to text. The base type is kept, so a looked-up
                // value of a numeric field is still sorted as a number.
                type = (uint16_t)((type & 0xFF0F) | (SF_TEXT << 4));
                value = (const uint8_t *)replaced.data();
                vlength = (uint16_t)replaced.size();
            }
        }
        if (s.table && base == BASE_TEXT) {
            // The value may point into replaced after a dictionary lookup, so it is copied out
            // before replaced gets the translation.
            std::string plain = value_text(value, vlength, type);
            replaced = DicTranslate(plain.c_str(), (DICTABLE *)s.table);
            value = (const uint8_t *)replaced.data();
            vlength = (uint16_t)replaced.size();
            type = 0x11;
        }
        if (vlength && !all_blank(value, vlength)) {
            // A text field with sort_as 'N' is sorted by value: 9 gets the code "9001" and 10 gets
            // "9002", whereas as text "10" would come before "9".
            bool numeric = base == BASE_NUMERIC || base == BASE_CURRENCY || s.sort_as == 'N';
            std::string bytes;
            if (numeric) {
                char number[SORT_NUMBER_SIZE + 1];
                SortNumericKey(value_number(value, vlength, type), number);
                bytes.assign(number, SORT_NUMBER_SIZE);
            } else {
                bytes = value_text(value, vlength, type);
            }
            if (bytes.size() > slot)
                bytes.resize(slot);
            uint16_t out = 0;
            for (unsigned char c : bytes) {
                uint8_t w = SortCollate(c, s.direction, numeric ? 1 : 0);
                // Characters of weight 0 are dropped and the next ones move up, which leaves
                // filler at the end of the slot.
                if (w)
                    key[at + out++] = w;
            }
        }
        // Moves on by the whole slot whatever was written, so that every key starts at the same
        // place in all records.
        at = (uint16_t)(at + slot);
    }
}

int16_t SelSortView(int16_t view, const char *path, uint32_t *count) {
    *count = 0;
    VIEWREC *v = ModelView(view);
    if (!v)
        return RCP_INVALID;
    uint16_t key_length = total_key_length(v);
    // The table needs a key field even when the view has no sort keys; all records then share the
    // same zero byte.
    if (!key_length)
        key_length = 1;
    // A name of our own: GetTempFileName makes a new file under a free name
    // (a fixed number would give every running program the same one, and
    // one would delete the table the other is writing). The table takes its
    // place.
    char temp[DOS_MAXPATH];
    if (!GetTempFileName(0, "TLX", 0, temp))
        return DbErrorBox(0, RAX_CANNOT_OPEN);
    dos_delete(temp);
    RAXHANDLE db = 0, table = 0, buffer = 0;
    RAXFIELDDEF defs[2] = {};
    strcpy(defs[0].name, "KEY");
    defs[0].type = 0x611;
    defs[0].length = key_length;
    strcpy(defs[1].name, "RECNO");
    defs[1].type = 0x642;
    defs[1].length = 4;
    RAXCREATE create{3, {0}, 2, defs};
    char host[4096];
    if (dos_to_linux(temp, 0, host, sizeof host) != 0)
        return DbErrorBox(0, RAX_CANNOT_OPEN);
    snprintf(create.file, sizeof create.file, "%s", temp);
    int16_t r = RAX_DBOPEN(tlx_db_api, RAX_TYPE_TEMP, "", "", "", &db);
    if (r == 0) {
        r = RAX_TBLCREATE(db, &create);
        if (r != 0) {
            // The second attempt follows a delete, in case a file under that name was in the way.
            dos_delete(temp);
            r = RAX_TBLCREATE(db, &create);
        }
    }
    if (r == 0)
        r = RAX_TBLOPEN(db, create.file, 0, 0, RAX_OPEN_NEW, &table);
    if (r == 0)
        r = RAX_RECBUFOPEN(table, &buffer);
    // Handles start at 0, so only what was opened is closed. The record buffer is opened last and
    // so is never open here.
    if (r != 0) {
        if (table)
            RAX_TBLCLOSE(table);
        if (db)
            RAX_DBCLOSE(db);
        dos_delete(temp);
        return DbErrorBox(0, r);
    }
    std::vector<uint8_t> key(key_length);
    // Substitution tables are loaded once for the whole walk and found by SortBuildKey through the
    // keys. They are freed and set to null right after it, so that no key keeps a dead pointer.
    for (uint16_t k = 0; k < v->key_count; k++) {
        if (v->keys[k].substitution[0])
            v->keys[k].table = DicLoadTable(v->keys[k].substitution);
    }
    r = walk_selected(view, [&](RECBUFSET *set) -> int16_t {
        SortBuildKey(view, set, key.data(), key_length);
        uint32_t number = DbRecordNumber(view);
        int16_t e = RAX_FLDPUT(buffer, 0, key_length, key.data());
        if (e == 0)
            e = RAX_FLDPUT(buffer, 1, 4, &number);
        if (e == 0)
            e = RAX_RECINSERT(table, buffer);
        return e ? DbErrorBox(0, e) : (int16_t)0;
    });
    for (uint16_t k = 0; k < v->key_count; k++) {
        if (v->keys[k].table)
            DicFreeTable((DICTABLE *)v->keys[k].table);
        v->keys[k].table = nullptr;
    }
    RAX_RECBUFCLOSE(buffer);
    RAX_TBLCLOSE(table);
    // The table is opened again for reading below; zero handles let the closing code at the end
    // tell whether that happened.
    buffer = table = 0;
    // The index file is created only after the walk has succeeded, so an error or an abort leaves
    // an existing file at the path alone.
    if (r == 0) {
        HFILE out = QfsOpenFile(nullptr, QFS_CREATE, path);
        if (out == HFILE_ERROR) {
            r = DB_INDEX_CREATE;
        } else {
            uint32_t n = 0;
            if (RAX_TBLOPEN(db, create.file, 0, 0, RAX_OPEN_READ, &table) == 0 &&
                RAX_RECBUFOPEN(table, &buffer) == 0) {
                RAX_TBLNRECS(table, &n);
                bool ok = write_u32(out, n);
                // Record numbers go out in blocks.
                std::vector<uint8_t> block;
                block.reserve(65536);
                // No keys are compared in this function; the sorted order comes from the table as
                // it is stepped through.
                for (int16_t e = RAX_RECFIRST(table); ok && e == 0; e = RAX_RECNEXT(table)) {
                    FLDDESC d{table, buffer, 1, 0, 0, nullptr};
                    uint32_t number = 0;
                    if (RAX_RECGET(table, buffer) == 0 && RAX_FLDGET(&d) == 0 && d.length == 4)
                        memcpy(&number, d.value, 4);
                    for (int b = 0; b < 4; b++)
                        block.push_back((uint8_t)(number >> (8 * b)));
                    // 65536 is a multiple of 4, so the block fills exactly after 16384 numbers and
                    // never outgrows what was reserved.
                    if (block.size() >= 65536) {
                        ok = _lwrite(out, block.data(), (UINT)block.size()) == block.size();
                        block.clear();
                    }
                }
                if (ok && !block.empty())
                    ok = _lwrite(out, block.data(), (UINT)block.size()) == block.size();
                if (!ok)
                    r = index_write_error(path);
                *count = n;
            }
            // Closing can still report a failed write. An earlier error keeps its own code.
            if (_lclose(out) != 0 && r == 0)
                r = index_write_error(path);
        }
    }
    if (buffer)
        RAX_RECBUFCLOSE(buffer);
    if (table)
        RAX_TBLCLOSE(table);
    RAX_DBCLOSE(db);
    dos_delete(temp);
    DmReset();
    if (r == SEL_ABORTED)
        *count = 0;
    return r;
}

int16_t SelWriteIndex(int16_t view, const char *path, uint32_t *count) {
    *count = 0;
    HFILE out = QfsOpenFile(nullptr, QFS_CREATE, path);
    if (out == HFILE_ERROR)
        return DB_INDEX_CREATE;
    // Keeps room for the count, which is known only after the walk. Records 7, 2 and 9 end up as
    // 16 bytes: 3, 7, 2, 9.
    bool ok = write_u32(out, 0);
    uint32_t n = 0;
    int16_t r = walk_selected(view, [&](RECBUFSET *) -> int16_t {
        // A nonzero answer ends the walk, so nothing more is written once the disk is full.
        if (!write_u32(out, DbRecordNumber(view)))
            return DB_INDEX_WRITE;
        n++;
        return 0;
    });
    // Goes back to the start and overwrites the first four bytes with the real count.
    ok = ok && r != DB_INDEX_WRITE && _llseek(out, 0, 0) == 0 && write_u32(out, n);
    ok = _lclose(out) == 0 && ok;
    if (r == 0 && !ok)
        r = index_write_error(path);
    else if (r == DB_INDEX_WRITE)
        index_write_error(path);
    *count = r == SEL_ABORTED ? 0 : n;
    return r;
}

} // extern "C"
