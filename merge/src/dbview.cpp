// Views over their main table and the tables joined to it: opening them,
// directly or through a view index file, their record buffers, positions,
// loading a record with its joined records, and the values of its fields.
#include "tlx/dbview.h"

#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/convert.h"
#include "tlx/joins.h"
#include "tlx/messages.h"
#include "tlx/options.h"
#include "win/charclass.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// DbFieldText answers calculated numbers, logicals, dates and times out of this storage, so such a
// value holds until the next one is evaluated.
double calc_number;
uint8_t calc_value[16];

TABLEENTRY *main_table(int16_t v) {
    VIEWREC *view = ModelView(v);
    return view ? ModelTable((int16_t)view->table) : nullptr;
}

// A key that the join index does not hold; any other answer of a search
// is a read error.
bool key_missing(int16_t r) {
    return r == RAX_KEY_NOT_FOUND || r == RAX_NOT_SUPPORTED;
}

// The lowest byte goes first, whatever the machine's own order; DbOpenView and DbGotoPosition put
// the bytes together again in the same order.
bool write_u32(HFILE file, uint32_t v) {
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    return _lwrite(file, b, 4) == 4;
}

// The join that made sub-view v, null when v is no sub-view.
const JOINENTRY *making_join(int16_t v) {
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        // A made_view of 0 means that the join makes no sub-view, so view 0 cannot be mistaken for
        // one.
        if (tlx_model.joins[j].made_view && tlx_model.joins[j].made_view == (uint16_t)v)
            return &tlx_model.joins[j];
    }
    return nullptr;
}

// Opens the join indexes for the main view: the kept ones while they are
// valid, else (or when they do not open) built afresh under "~".
int16_t open_join_indexes(void) {
    if (tlx_model.index_valid && DbOpenJoinIndexes(0) == 0)
        return 0;
    // The failed attempt may have left some indexes open, so they are closed before the build
    // writes new ones.
    DbCloseJoinIndexes(0);
    int16_t r = DbBuildJoinIndexes(1);
    if (r == 0)
        r = DbOpenJoinIndexes(0);
    if (r != 0)
        DbCloseJoinIndexes(0);
    return r;
}

// A sub-view's records: the rows of its main table's join index that hold
// the key, written as the view index file ~.Tnn.
int16_t open_sub_view(int16_t v, VIEWREC *view, TABLEENTRY *t) {
    // The key was stored by load_join when the parent record was loaded, so that must happen
    // before the sub-view is opened. An empty key means the parent had no match: the view opens
    // with no records, reports success and has no index file.
    view->record_count = 0;
    view->position = 0;
    if (!view->key_length)
        return 0;
    if (!t->join_table || !t->join_buffer)
        return DbErrorBox((int16_t)view->table, RAX_BAD_HANDLE);
    int16_t r = RAX_FLDFIND(t->join_table, view->key, view->key_length, RAX_FIND_FIRST);
    if (key_missing(r))
        return 0;
    if (r != 0)
        return DbErrorBox((int16_t)view->table, r);
    view->position = 1;
    char name[DOS_MAXPATH + 16];
    int16_t at = DbIndexFileName(name, 1);
    snprintf(name + at, sizeof name - (size_t)at, "T%02d", v);
    snprintf(view->index_name, sizeof view->index_name, "%s", name);
    HFILE h = QfsOpenFile(nullptr, QFS_CREATE, name);
    if (h == HFILE_ERROR)
        return DB_INDEX_CREATE;
    view->index_handle = (int16_t)h;
    // The first four bytes are reserved for the count, which is not known until the last match is
    // written. This also puts the record number of position p at byte 4 * p.
    if (!write_u32(h, 0))
        return DbIndexFileError(DB_INDEX_WRITE, name);
    uint32_t count = 0;
    while (r == 0) {
        FLDDESC d{t->join_table, t->join_buffer, 1, 0, 0, nullptr};
        uint32_t number = 0;
        // Field 1 of a join index row is the four-byte record number in the main table. A row that
        // does not yield one still gets an entry, number 0, so that the count and the positions
        // stay in step.
        if (RAX_RECGET(t->join_table, t->join_buffer) == 0 && RAX_FLDGET(&d) == 0 && d.length == 4)
            memcpy(&number, d.value, 4);
        if (!write_u32(h, number))
            return DbIndexFileError(DB_INDEX_WRITE, name);
        count++;
        r = RAX_FLDFIND(t->join_table, view->key, view->key_length, RAX_FIND_NEXT);
    }
    // Running out of matching rows is the normal end of the loop; another answer is a real error,
    // and DbOpenView then closes the view and deletes the partial file.
    if (!key_missing(r))
        return DbErrorBox((int16_t)view->table, r);
    view->record_count = count;
    // Goes back over the placeholder. With three matches the file holds 3 in bytes 0 to 3 and the
    // record numbers in bytes 4 to 15.
    if (_llseek(h, 0, 0) != 0 || !write_u32(h, count))
        return DbIndexFileError(DB_INDEX_WRITE, name);
    // The loop ran the join index past its last match; this search puts it back on the first row
    // of the key, and its answer becomes the result of the opening.
    return RAX_FLDFIND(t->join_table, view->key, view->key_length, RAX_FIND_FIRST);
}

// The joined record of join j for the record loaded in the set: found
// through the join index, or none (the joined buffer blanked, the sub-view
// key emptied).
int16_t load_join(int16_t j, RECBUFSET *set, int16_t main_table) {
    const JOINENTRY &e = tlx_model.joins[j];
    TABLEENTRY *source = ModelTable((int16_t)e.table1);
    TABLEENTRY *joined = ModelTable((int16_t)e.table2);
    VIEWREC *sub = e.made_view ? ModelView((int16_t)e.made_view) : nullptr;
    // A join whose tables or sub-view do not exist is passed over with success, so the remaining
    // joins of the record still load.
    if (!source || !joined || (e.made_view && !sub))
        return 0;
    RAXHANDLE source_buffer = e.table1 < set->table_count ? set->buffers[e.table1] : 0;
    std::vector<uint8_t> value;
    uint16_t type = 0;
    if (source_buffer) {
        FLDDESC d{source->table, source_buffer, e.field1, 0, 0, nullptr};
        const uint8_t *got = DbGetField(&d, (int16_t)e.table1);
        // The bytes are copied because DbGetField may answer a pointer into the record or into a
        // conversion buffer. Lower-casing below changes them in place and must not alter the
        // loaded record.
        value.assign(got, got + d.length);
        type = d.type;
    }
    bool text = ((type >> 4) & 0x0F) == SF_TEXT;
    // With a dictionary the lower-casing waits, so the lookup sees the value in its stored case;
    // the answer is lower-cased afterwards instead.
    if (text && e.ignore_case && !e.dictionary[0] && !value.empty())
        AnsiLowerBuff((char *)value.data(), (UINT)value.size());
    if (e.dictionary[0] && !value.empty() && tlx_dm_manager) {
        const char *key = DbLookupKey(value.data(), (uint16_t)value.size(), (int16_t)(type & 0x0F),
                                      (int16_t)((type >> 4) & 0x0F));
        const char *answer = DmLookup(tlx_dm_manager, key, e.dictionary);
        if (answer) {
            value.assign(answer, answer + strlen(answer));
            // The answer is text even when the source field was not, so the key must be made with
            // a text type. Bits 4 to 7 of 0x811 give 1, as do those of the 0x11 that DbFieldText
            // uses for calculated text.
            type = 0x811;
            if (e.ignore_case && !value.empty())
                AnsiLowerBuff((char *)value.data(), (UINT)value.size());
        }
    }
    // Starts as not found, so an empty value or a table without a join index takes the path for a
    // missing record without any search.
    int16_t found = 1;
    const uint8_t *key = nullptr;
    uint16_t key_length = 0;
    if (!value.empty() && joined->join_table) {
        DbMakeJoinKey(j, value.data(), (uint16_t)value.size(), type, &key, &key_length);
        found = RAX_FLDFIND(joined->join_table, key, key_length, RAX_FIND_FIRST);
        if (found != 0 && !key_missing(found))
            return DbErrorBox(main_table, found);
    }
    if (found == 0) {
        FLDDESC d{joined->join_table, joined->join_buffer, 1, 0, 0, nullptr};
        uint32_t number = 0;
        int16_t r = RAX_RECGET(joined->join_table, joined->join_buffer);
        if (r == 0)
            r = RAX_FLDGET(&d);
        if (r == 0 && d.length == 4)
            memcpy(&number, d.value, 4);
        // DbRecordNumber reads this for a view over the joined table, so it has to follow each
        // load, and it is set to 0 below when nothing matches.
        joined->current_record = number;
        if (r == 0)
            r = RAX_RECGOTO(joined->table, number);
        // A sub-view can have many records, so just the key is kept here, cut to the room in
        // sub->key; open_sub_view later collects the rows that hold it. A plain lookup join reads
        // its one record into the set at once.
        if (r == 0 && sub) {
            uint16_t n = key_length < sizeof sub->key ? key_length : (uint16_t)sizeof sub->key;
            memcpy(sub->key, key, n);
            sub->key_length = n;
        } else if (r == 0 && e.table2 < set->table_count && set->buffers[e.table2]) {
            r = RAX_RECGET(joined->table, set->buffers[e.table2]);
        }
        return r ? DbErrorBox(main_table, r) : (int16_t)0;
    }
    joined->current_record = 0;
    if (sub) {
        sub->key_length = 0;
        return 0;
    }
    if (e.table2 < set->table_count && set->buffers[e.table2]) {
        // Without this the buffer would still hold the joined record of the previous main record,
        // and its values would appear beside the new one.
        int16_t r = RAX_RECBUFEMPTY(set->buffers[e.table2]);
        if (r != 0)
            return DbErrorBox((int16_t)e.table2, r);
    }
    return 0;
}

} // namespace

extern "C" {

// Shows the message and hands the id back, so a caller can report and return in one statement. Any
// id other than DB_INDEX_READ gets the text about writing.
int16_t DbIndexFileError(int16_t id, const char *file) {
    std::string text = std::string(file) + ": " +
                       (id == DB_INDEX_READ ? "Error encountered reading index file"
                                            : "Error encountered writing index file - Disk may be full");
    TlxShowMessage(id, text.c_str());
    return id;
}

// The answer is not null: a failed read or a field without a value sets d->length to 0 and gives a
// pointer to a zero byte. Callers must go by d->length, as the text need not end in a zero.
const uint8_t *DbGetField(FLDDESC *d, int16_t table) {
    static const uint8_t empty[1] = {0};
    TABLEENTRY *t = ModelTable(table);
    int16_t r = RAX_FLDGET(d);
    if (r != 0 || !d->value) {
        if (r != 0)
            DbErrorBox(table, r);
        d->length = 0;
        return empty;
    }
    if (((d->type >> 4) & 0x0F) == SF_TEXT && t && t->code_page && d->length) {
        // Translation works on a copy, so the record buffer keeps the table's own bytes and a
        // second read is not translated twice. The copy may be shorter than the field, which is
        // why d->length is set anew.
        uint8_t *copy = DbConvBuffer();
        if (copy) {
            uint16_t n = d->length < CONV_MAX_RESULT ? d->length : (uint16_t)CONV_MAX_RESULT;
            memmove(copy, d->value, n);
            CpTranslateBytes(copy, n, (int16_t)t->code_page);
            d->length = n;
            return copy;
        }
    }
    return d->value;
}

// There are three ways to open: with a name, the given index file sets records and order; a
// sub-view made by a join writes its own index file; any other view runs over the whole table.
// View 0 also opens the join indexes, which load_join needs.
int16_t DbOpenView(int16_t v, const char *name) {
    VIEWREC *view = ModelView(v);
    TABLEENTRY *t = main_table(v);
    if (!view || !t)
        return RCP_INVALID;
    if (!view->sort_table) {
        uint8_t *table = nullptr;
        SortLoadTable(&table, view->sort_name);
        view->sort_table = table;
    }
    SortUseTable(view->sort_table);
    // Remembers that the file was supplied by the caller, so that DbCloseView closes it without
    // deleting it.
    view->index_flag = name != nullptr;
    view->index_handle = -1;
    if (name) {
        snprintf(view->index_name, sizeof view->index_name, "%s", name);
        HFILE h = QfsOpenFile(nullptr, QFS_READ, name);
        if (h == HFILE_ERROR)
            return -1;
        uint8_t count[4];
        if (_lread(h, count, 4) != 4) {
            _lclose(h);
            TlxShowMessage(DB_INDEX_READ, "Error encountered reading index file");
            return DB_INDEX_READ;
        }
        view->index_handle = (int16_t)h;
        // The count is stored lowest byte first: 2C 01 00 00 gives 0x2C + 1 * 256 = 300. Positions
        // then run from 1 to 300, and an empty file leaves position 0.
        view->record_count = (uint32_t)count[0] | (uint32_t)count[1] << 8 | (uint32_t)count[2] << 16 |
                             (uint32_t)count[3] << 24;
        view->position = view->record_count ? 1 : 0;
        int16_t r = v == 0 ? open_join_indexes() : (int16_t)0;
        if (r != 0) {
            // The index file stays the caller's.
            _lclose(h);
            view->index_handle = -1;
        }
        return r;
    }
    if (v != 0 && making_join(v)) {
        int16_t r = open_sub_view(v, view, t);
        if (r != 0)
            DbCloseView(v); // a sub-view that did not open leaves no index file
        return r;
    }
    if (v == 0) {
        int16_t r = open_join_indexes();
        if (r != 0)
            return r;
    }
    uint32_t count = 0;
    int16_t r = RAX_TBLNRECS(t->table, &count);
    view->record_count = count;
    view->position = count ? 1 : 0;
    // Without an index file the position is itself the record number, so both start at 1, or at 0
    // for an empty table.
    t->current_record = view->position;
    return r;
}

void DbCloseView(int16_t v) {
    VIEWREC *view = ModelView(v);
    if (!view)
        return;
    if (view->index_handle != -1) {
        _lclose(view->index_handle);
        // Index files written by open_sub_view are temporary and go with the view. The handle is
        // stored as soon as the file is created, so this also clears up after an opening that
        // failed halfway.
        if (!view->index_flag && view->index_name[0])
            dos_delete(view->index_name);
    }
    view->index_handle = -1;
    view->position = 0;
    view->record_count = 0;
    if (v == 0)
        DbCloseJoinIndexes(0);
}

RECBUFSET *DbOpenRecBufs(int16_t v) {
    TABLEENTRY *t = main_table(v);
    auto *set = (RECBUFSET *)calloc(1, sizeof(RECBUFSET));
    // The array is indexed by table number, and 0 marks a table without a buffer. The extra
    // element keeps the request above zero bytes when there are no tables, as calloc may answer
    // null for that.
    auto *buffers = set ? (RAXHANDLE *)calloc(tlx_model.table_count + 1, sizeof(RAXHANDLE)) : nullptr;
    if (!buffers) {
        free(set);
        TlxMemoryError();
        return nullptr;
    }
    set->view = v;
    set->table_count = tlx_model.table_count;
    set->buffers = buffers;
    RAXHANDLE b = 0;
    // The main table's buffer is required, unlike those of joined tables: without it the whole set
    // is given up and null returned.
    if (!t || RAX_RECBUFOPEN(t->table, &b) != 0) {
        DbCloseRecBufs(set);
        return nullptr;
    }
    buffers[ModelView(v)->table] = b;
    // The joined tables of the view's lookup joins (a table that cannot
    // give a buffer stays without one).
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        const JOINENTRY &e = tlx_model.joins[j];
        TABLEENTRY *joined = ModelTable((int16_t)e.table2);
        // Joins that make a sub-view need no buffer, since load_join stores just their key. The
        // last test lets several joins to one table share a buffer and keeps the first from being
        // overwritten and lost.
        if (e.view != (uint16_t)v || e.made_view || !joined || e.table2 >= set->table_count ||
            buffers[e.table2])
            continue;
        RAXHANDLE jb = 0;
        if (RAX_RECBUFOPEN(joined->table, &jb) == 0)
            buffers[e.table2] = jb;
    }
    return set;
}

void DbCloseRecBufs(RECBUFSET *set) {
    if (!set)
        return;
    for (uint16_t i = 0; i < set->table_count; i++) {
        if (set->buffers[i])
            RAX_RECBUFCLOSE(set->buffers[i]);
    }
    free(set->buffers);
    free(set);
}

uint32_t DbViewRecordCount(int16_t v) {
    VIEWREC *view = ModelView(v);
    return view ? view->record_count : 0;
}

// Moves without loading: DbLoadRecord must follow before fields show the new record. The position
// is stored unchecked and stays changed even if the move fails, so callers keep it within 1 and
// the record count.
int16_t DbGotoPosition(int16_t v, uint32_t position) {
    VIEWREC *view = ModelView(v);
    TABLEENTRY *t = main_table(v);
    if (!view || !t)
        return RCP_INVALID;
    view->position = position;
    uint32_t number = position;
    if (view->index_handle != -1) {
        uint8_t bytes[4];
        // The count fills bytes 0 to 3, so position 1 is at byte 4 and position 3 at byte 12.
        if (_llseek(view->index_handle, (LONG)(4 * position), 0) < 0 ||
            _lread(view->index_handle, bytes, 4) != 4)
            return DB_INDEX_READ;
        number = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
                 (uint32_t)bytes[3] << 24;
    }
    t->current_record = number;
    return RAX_RECGOTO(t->table, number);
}

int16_t DbNextRecord(int16_t v) {
    // In an empty view both numbers are 0, so this answers DB_AT_LAST and nothing moves.
    VIEWREC *view = ModelView(v);
    if (!view || view->position >= view->record_count)
        return DB_AT_LAST;
    return DbGotoPosition(v, view->position + 1);
}

int16_t DbLoadRecord(int16_t v, RECBUFSET *set) {
    VIEWREC *view = ModelView(v);
    TABLEENTRY *t = main_table(v);
    if (!view || !t || !set)
        return RCP_INVALID;
    // Reads whatever record the table stands on, so a DbGotoPosition has to come first. The set
    // must come from DbOpenRecBufs for the same view, or the main table may have no buffer in it.
    int16_t r = RAX_RECGET(t->table, set->buffers[view->table]);
    if (r != 0)
        return DbErrorBox((int16_t)view->table, r);
    // Joined records, in the order of the join list: a join may start from
    // a table that an earlier join of the view loaded.
    for (uint16_t j = 0; j < tlx_model.join_count && r == 0; j++) {
        // The join list holds real view numbers, so -1, the current view, is turned into its
        // number before the comparison.
        if (tlx_model.joins[j].view == (uint16_t)(v == -1 ? RecipeCurrentView() : v))
            r = load_join((int16_t)j, set, (int16_t)view->table);
    }
    return r;
}

uint32_t DbRecordNumber(int16_t v) {
    TABLEENTRY *t = main_table(v);
    return t ? t->current_record : 0;
}

// The pointer is borrowed, from the record, a conversion buffer or static storage, and must be
// used before the next read. Type 0 with length 0 stands for no value; a sub-view column also
// keeps type 0, by which DbFieldDisplayText recognises it.
const uint8_t *DbFieldText(int16_t position, RECBUFSET *set, uint16_t *type, uint16_t *length) {
    static const uint8_t empty[1] = {0};
    *type = 0;
    *length = 0;
    if (!set)
        return empty;
    int16_t number = position;
    int16_t source = DbMapViewField(set->view, &number);
    if (source == SRC_CALC) {
        CALCREC &c = ModelView(set->view)->calc->recs[number];
        switch (c.type) {
        case CALC_NUMERIC:
            calc_number = CalcEvalNumeric(set, set->view, number);
            memcpy(calc_value, &calc_number, 8);
            *type = 0x72;
            *length = 8;
            return calc_value;
        case CALC_LOGICAL:
            calc_value[0] = (uint8_t)CalcEvalLogical(set, set->view, number);
            *type = 0x14;
            *length = 1;
            return calc_value;
        case CALC_DATE:
        case CALC_TIME: {
            double d = CalcEvalNumeric(set, set->view, number);
            if (c.type == CALC_DATE) {
                DbDaysToDate(d > 0 ? (int32_t)d : 0, (char *)calc_value);
                *type = 0x13;
                *length = 8;
            } else {
                long s = d > 0 ? (long)d : 0;
                // The value counts seconds since midnight: 45296 gives 12, 34 and 56, so "123456".
                // Taking hours modulo 100 keeps the text at the six digits announced in length,
                // and negative values have already become 0.
                snprintf((char *)calc_value, sizeof calc_value, "%02ld%02ld%02ld", s / 3600 % 100,
                         s / 60 % 60, s % 60);
                *type = 0x15;
                *length = 6;
            }
            return calc_value;
        }
        default: {
            const char *text = CalcEvalText(set, set->view, number);
            *type = 0x11;
            *length = (uint16_t)strlen(text);
            return (const uint8_t *)text;
        }
        }
    }
    if (source == SRC_SUBVIEW) {
        VIEWREC *sub = ModelView(number);
        if (!sub)
            return empty;
        *length = sub->key_length;
        return sub->key;
    }
    if (source < 0 || source >= (int16_t)set->table_count || !set->buffers[source])
        return empty;
    TABLEENTRY *t = tlx_model.tables[source];
    FLDDESC d{t->table, set->buffers[source], (uint16_t)number, 0, 0, nullptr};
    const uint8_t *value = DbGetField(&d, source);
    *type = d.type;
    *length = d.length;
    return value;
}

// The buffer must have room for 257 bytes: up to 256 are read and the terminator may land at index
// 256.
uint16_t DbFieldFirstLine(char *buffer, int16_t position, RECBUFSET *set) {
    int16_t number = position;
    int16_t source = DbMapViewField(set->view, &number);
    buffer[0] = 0;
    if (source < 0 || source >= SRC_SUBVIEW || !set->buffers[source])
        return 0;
    uint16_t got = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_START, buffer, 256, &got);
    uint16_t end = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_END, buffer + 256, 0, &end);
    got = got > 256 ? 256 : got;
    buffer[got] = 0;
    // Ends the text at the first carriage return or line feed, so "abc\r\ndef" gives "abc" and 3.
    // Text without a break is kept up to the 256 bytes read.
    uint16_t n = (uint16_t)strcspn(buffer, "\r\n");
    buffer[n] = 0;
    return n;
}

// Capacity includes the terminator, so at most capacity - 1 characters are returned. The field is
// read raw into a second buffer because line breaks may grow while they are copied.
uint16_t DbFieldValue(uint16_t capacity, char *buffer, int16_t position, RECBUFSET *set) {
    if (!capacity || !buffer)
        return 0;
    buffer[0] = 0;
    int16_t number = position;
    int16_t source = set ? DbMapViewField(set->view, &number) : -1;
    if (source < 0 || source >= SRC_SUBVIEW || !set->buffers[source])
        return 0;
    auto *raw = (char *)malloc((size_t)capacity + 1);
    if (!raw) {
        TlxMemoryError();
        return 0;
    }
    uint16_t got = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_START, raw, capacity, &got);
    uint16_t end = 0;
    RAX_FLDGETBYTE(set->buffers[source], (uint16_t)number, RAX_BYTES_END, raw, 0, &end);
    got = got > capacity ? capacity : got;
    uint16_t n = 0;
    for (uint16_t i = 0; i < got && n + 1 < capacity; i++) {
        unsigned char c = (unsigned char)raw[i];
        if (c == 0xFF)
            continue;
        // This pair vanishes altogether, joining the text on both sides: "ab", 0x8D, line feed,
        // "cd" becomes "abcd".
        if (c == 0x8D && i + 1 < got && raw[i + 1] == '\n') {
            i++;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // A lone carriage return, a lone line feed and the pair of both each come out as one
            // "\r\n"; skipping the second half of a pair keeps it from counting as another break.
            if (c == '\r' && i + 1 < got && raw[i + 1] == '\n')
                i++;
            // A break is written whole or not at all. With capacity 10 and n at 7 it takes indexes
            // 7 and 8 and leaves 9 for the terminator; at 8 the text ends there.
            if (n + 2 >= capacity)
                break;
            buffer[n++] = '\r';
            buffer[n++] = '\n';
            continue;
        }
        buffer[n++] = (char)c;
    }
    buffer[n] = 0;
    free(raw);
    TABLEENTRY *t = tlx_model.tables[source];
    // Translation comes last because the tests for 0xFF and 0x8D apply to the table's own bytes,
    // which a code page change could turn into others.
    if (n && t->code_page)
        CpTranslateBytes((uint8_t *)buffer, n, (int16_t)t->code_page);
    return n;
}

} // extern "C"
