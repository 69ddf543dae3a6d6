// Join indexes: building, opening, closing, naming and deleting them, and
// the form and length of their keys.
#include "tlx/joins.h"

#include "dos/dos.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/recipe.h"
#include "win/charclass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Builds one index table per join, with rows of a converted key and a record number taken from the
// joined table. The shapes of the two joined fields decide the key's form and length, which
// DbJoinKeyType stores in the join entry and DbMakeJoinKey relies on, so the former must run
// first. Creating and opening go through the shared temporary database tlx_join_db, and an opened
// index hangs on the entry of the join's second table. tlx_index_untitled remembers which file
// name base the last full build used, and opening follows it.
RAXHANDLE tlx_join_db = 0;
int16_t tlx_index_untitled = 1;
int16_t tlx_index_files_changed = 0;
JOINPROGRESS tlx_join_progress = {nullptr, nullptr, nullptr};

namespace {

// Promotion of two storage forms (1-8); form 0 promotes to 0.
const int8_t PROMOTE[8][8] = {
    {1, 1, 3, 4, 5, 6, 7, 1}, {1, 1, 3, 4, 5, 6, 7, 1}, {3, 3, 3, 4, 5, 6, 7, 3}, {4, 4, 4, 4, 4, 7, 7, 4},
    {5, 5, 5, 4, 5, 6, 7, 5}, {6, 6, 6, 7, 6, 6, 7, 6}, {7, 7, 7, 7, 7, 7, 7, 7}, {1, 1, 3, 4, 5, 6, 7, 1},
};

// The size of a key of a fixed-size form; 0 for the text forms.
uint16_t form_size(int16_t form) {
    switch (form) {
    case SF_INT8:
        return 1;
    case SF_INT32:
        return 4;
    case SF_INT16:
        return 2;
    case SF_FLOAT32:
        return 4;
    case SF_FLOAT64:
        return 8;
    default:
        return 0;
    }
}

JOINENTRY *join_at(int16_t j) {
    return j >= 0 && j < (int16_t)tlx_model.join_count ? &tlx_model.joins[j] : nullptr;
}

// The form sits in bits 4 to 7 of the type, so 0x35 gives form 3. Both results are zeroed first
// because DbJoinKeyType ignores the return value and works with whatever is left.
bool field_shape(int16_t table, uint16_t field, int16_t *form, uint16_t *length) {
    TABLEENTRY *t = ModelTable(table);
    uint16_t type = 0;
    *form = 0;
    *length = 0;
    if (!t || RAX_FLDGETTYPE(t->table, field, &type) != 0)
        return false;
    *form = (int16_t)((type >> 4) & 0x0F);
    return RAX_FLDGETLENGTH(t->table, field, length) == 0;
}

// The join index file of join j under the base the flag chooses.
std::string index_file(const JOINENTRY &e, int16_t untitled) {
    // The name ends in the number of the joined table, not of the join: table 5 gives J05 after
    // the dot.
    char name[DOS_MAXPATH + 16];
    int16_t at = DbIndexFileName(name, untitled);
    snprintf(name + at, sizeof name - (size_t)at, "J%02u", (unsigned)e.table2);
    return name;
}

void close_one(const JOINENTRY &e) {
    TABLEENTRY *t = ModelTable((int16_t)e.table2);
    if (!t)
        return;
    // The record buffer was opened on the table, so it goes first. Zeroed handles let a later call
    // pass over this entry.
    if (t->join_buffer)
        RAX_RECBUFCLOSE(t->join_buffer);
    if (t->join_table)
        RAX_TBLCLOSE(t->join_table);
    t->join_buffer = 0;
    t->join_table = 0;
}

int16_t open_temp_db(void) {
    if (tlx_join_db)
        return 0;
    return RAX_DBOPEN(tlx_db_api, RAX_TYPE_TEMP, "", "", "", &tlx_join_db);
}

void close_temp_db(void) {
    if (tlx_join_db)
        RAX_DBCLOSE(tlx_join_db);
    tlx_join_db = 0;
}

} // namespace

extern "C" {

// Forms count from 1, the array from 0. Source 4 and target 6 read PROMOTE[3][5] and give 7, so
// the common form can differ from both sides.
int16_t DbPromoteForms(int16_t source, int16_t target) {
    if (source < 1 || source > 8 || target < 1 || target > 8)
        return 0;
    return PROMOTE[source - 1][target - 1];
}

// Equal forms take the longer length: 10 and 20 give 20. Different forms take the promoted form
// and its fixed size, or the longer length where form_size gives 0. An unknown join gives 0 and
// stores nothing.
uint16_t DbJoinKeyType(int16_t j) {
    JOINENTRY *e = join_at(j);
    if (!e)
        return 0;
    int16_t f1 = 0, f2 = 0;
    uint16_t l1 = 0, l2 = 0;
    field_shape((int16_t)e->table1, e->field1, &f1, &l1);
    field_shape((int16_t)e->table2, e->field2, &f2, &l2);
    int16_t form = f1 == f2 ? f1 : DbPromoteForms(f1, f2);
    uint16_t longer = l1 > l2 ? l1 : l2;
    uint16_t length = f1 == f2 ? longer : form_size(form);
    if (!length)
        length = longer;
    if (length > JOIN_MAX_KEY)
        length = JOIN_MAX_KEY;
    if (!length)
        length = 1;
    e->key_form = (uint16_t)form;
    e->key_length = length;
    return length;
}

// The key points into the shared conversion buffer, so it holds only until that buffer is used
// again. An unknown join gives a key length of 0; the return value is 0 either way.
int16_t DbMakeJoinKey(int16_t j, const void *value, uint16_t length, uint16_t type, const uint8_t **key,
                      uint16_t *key_length) {
    static uint8_t empty[1] = {0};
    JOINENTRY *e = join_at(j);
    *key = empty;
    *key_length = 0;
    if (!e)
        return 0;
    const uint8_t *converted = nullptr;
    uint16_t converted_length = 0;
    DbConvertValue(value, length, (int16_t)((type >> 4) & 0x0F), (int16_t)e->key_form, &converted,
                   &converted_length);
    uint8_t *buffer = DbConvBuffer();
    if (!buffer)
        return 0;
    uint16_t wanted = e->key_length;
    // With a key length of 10, a value of 4 bytes gets 6 zeros and one of 15 is cut to 10. The
    // tail is cleared because the buffer may still hold bytes of an earlier value.
    uint16_t n = converted_length < wanted ? converted_length : wanted;
    if (converted && converted != buffer && n)
        memmove(buffer, converted, n);
    memset(buffer + n, 0, (size_t)(wanted - n));
    *key = buffer;
    *key_length = wanted;
    return 0;
}

// Returns the length, at which callers append their extension. Item 215 as C:\WORK and item 224 as
// D:\R\LIST.RCP give C:\WORK\LIST. and 13; with untitled set the base is a tilde.
int16_t DbIndexFileName(char *buffer, int16_t untitled) {
    std::string dir = RecipeGetItem(215);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':')
        dir += '\\';
    std::string base = "~";
    if (!untitled) {
        base = RecipeGetItem(224);
        // The directory goes before the extension is looked for, so a dot in a directory name
        // cannot cut the base short.
        size_t cut = base.find_last_of("\\/:");
        if (cut != std::string::npos)
            base.erase(0, cut + 1);
        size_t dot = base.find_last_of('.');
        if (dot != std::string::npos)
            base.erase(dot);
        if (base.empty())
            base = "~";
    }
    std::string name = dir + base + ".";
    if (name.size() > DOS_MAXPATH - 4)
        name.resize(DOS_MAXPATH - 4);
    memcpy(buffer, name.c_str(), name.size() + 1);
    return (int16_t)name.size();
}

namespace {

// The recipe and its joins, a line each.
std::string index_source(void) {
    // This text identifies a set of kept indexes: another recipe name, join number, table file or
    // dictionary changes it, and DbIndexSourceMatches then answers 0.
    std::string s = std::string("recipe ") + RecipeGetItem(224) + "\r\n";
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        const JOINENTRY &e = tlx_model.joins[j];
        const TABLEENTRY *a = ModelTable((int16_t)e.table1), *b = ModelTable((int16_t)e.table2);
        char line[96];
        snprintf(line, sizeof line, "join %u %u %u %u %u %u %u ", (unsigned)e.view, (unsigned)e.table1,
                 (unsigned)e.field1, (unsigned)e.table2, (unsigned)e.field2, (unsigned)e.ignore_case,
                 (unsigned)e.made_view);
        s += line;
        s += std::string(a ? a->file : "") + "|" + (b ? b->file : "") + "|" +
             std::string(e.dictionary, strnlen(e.dictionary, sizeof e.dictionary)) + "\r\n";
    }
    return s;
}

std::string index_source_file(void) {
    char name[DOS_MAXPATH + 16];
    // The extension JID also fits the J* pattern, so DbDeleteIndexFiles(0) removes this file along
    // with the indexes.
    int16_t at = DbIndexFileName(name, 0);
    snprintf(name + at, sizeof name - (size_t)at, "JID");
    return name;
}

} // namespace

int16_t DbWriteIndexSource(void) {
    std::string text = index_source(), file = index_source_file();
    int handle = -1;
    if (dos_create(file.c_str(), 0, &handle) != DOSERR_NONE)
        return 0;
    uint32_t written = 0;
    bool ok = dos_write(handle, text.data(), (uint32_t)text.size(), &written) == DOSERR_NONE &&
              written == text.size();
    dos_close(handle);
    if (!ok)
        dos_delete(file.c_str());
    return ok ? 1 : 0;
}

int16_t DbIndexSourceMatches(void) {
    int handle = -1;
    if (dos_open(index_source_file().c_str(), DOS_OPEN_READ, &handle) != DOSERR_NONE)
        return 0;
    // One byte more than wanted is asked for, so a longer file shows itself: with 60 bytes
    // expected, a file of 75 reads 61 and does not match.
    std::string want = index_source(), got(want.size() + 1, '\0');
    uint32_t read = 0;
    bool ok = dos_read(handle, got.data(), (uint32_t)got.size(), &read) == DOSERR_NONE;
    dos_close(handle);
    return ok && read == want.size() && got.compare(0, read, want) == 0 ? 1 : 0;
}

void DbDeleteIndexFiles(int16_t untitled) {
    tlx_model.index_valid = 0;
    char pattern[DOS_MAXPATH + 16];
    int16_t at = DbIndexFileName(pattern, untitled);
    std::string dir(pattern, pattern + at);
    size_t slash = dir.find_last_of('\\');
    dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
    snprintf(pattern + at, sizeof pattern - (size_t)at, "J*");
    // Names are gathered before the first deletion so that the directory does not change under the
    // running search.
    std::vector<std::string> names;
    DOSFIND find;
    for (int r = dos_find_first(pattern, 0, &find); r == 0; r = dos_find_next(&find))
        names.push_back(dir + find.name);
    for (const std::string &name : names) {
        if (dos_delete(name.c_str()) == 0)
            tlx_index_files_changed = 1;
    }
}

// Needs tlx_join_db open and leaves it open. A nonzero result is an error or the answer of a
// progress step that stopped the run; in the latter case the part-filled file stays.
int16_t DbCreateJoinIndex(int16_t j, const char *file) {
    JOINENTRY *e = join_at(j);
    TABLEENTRY *joined = e ? ModelTable((int16_t)e->table2) : nullptr;
    if (!joined || !tlx_join_db)
        return RCP_INVALID;
    RAXFIELDDEF defs[2] = {};
    defs[0].type = JOIN_KEY_TYPE;
    // This call also stores the key form and length that DbMakeJoinKey uses for the rows below.
    defs[0].length = DbJoinKeyType(j);
    defs[1].type = JOIN_RECNO_TYPE;
    defs[1].length = 4;
    RAXCREATE create{3, {0}, 2, defs};
    snprintf(create.file, sizeof create.file, "%s", file);
    int16_t r = RAX_TBLCREATE(tlx_join_db, &create);
    if (r != 0) {
        // A file left from an earlier build can block the creation, so it is deleted and the
        // creation tried once more.
        dos_delete(file);
        r = RAX_TBLCREATE(tlx_join_db, &create);
    }
    if (r != 0)
        return DbErrorBox(0, r);
    RAXHANDLE index = 0, row = 0, source = 0;
    r = RAX_TBLOPEN(tlx_join_db, create.file, 0, 0, RAX_OPEN_NEW, &index);
    if (r == 0)
        r = RAX_RECBUFOPEN(index, &row);
    if (r == 0)
        r = RAX_RECBUFOPEN(joined->table, &source);
    if (r != 0) {
        if (row)
            RAX_RECBUFCLOSE(row);
        if (index)
            RAX_TBLCLOSE(index);
        return DbErrorBox((int16_t)e->table2, r);
    }
    uint32_t count = 0;
    RAX_TBLNRECS(joined->table, &count);
    if (tlx_join_progress.start)
        tlx_join_progress.start(file, count);
    int16_t aborted = 0;
    std::vector<uint8_t> lowered;
    for (int16_t step = RAX_RECFIRST(joined->table); step == 0 && !aborted;
         step = RAX_RECNEXT(joined->table)) {
        uint32_t number = 0;
        RAX_RECNUM(joined->table, &number);
        if (RAX_RECGET(joined->table, source) != 0)
            continue;
        FLDDESC d{joined->table, source, e->field2, 0, 0, nullptr};
        // Records with an empty or unreadable field get no row, so the index never leads to them.
        if (RAX_FLDGET(&d) == 0 && d.value && d.length) {
            const uint8_t *value = d.value;
            // Lowering is done on a copy, before conversion, so the field's own bytes stay as read
            // and text keys that differ only in case become equal.
            if (e->ignore_case && ((d.type >> 4) & 0x0F) == SF_TEXT) {
                lowered.assign(d.value, d.value + d.length);
                AnsiLowerBuff((char *)lowered.data(), (UINT)lowered.size());
                value = lowered.data();
            }
            const uint8_t *key = nullptr;
            uint16_t key_length = 0;
            DbMakeJoinKey(j, value, d.length, d.type, &key, &key_length);
            int16_t put = RAX_FLDPUT(row, 0, key_length, key);
            if (put == 0)
                put = RAX_FLDPUT(row, 1, 4, &number);
            if (put == 0)
                put = RAX_RECINSERT(index, row);
            if (put != 0)
                DbErrorBox((int16_t)e->table2, put);
        }
        if (tlx_join_progress.step)
            aborted = tlx_join_progress.step();
    }
    if (tlx_join_progress.end)
        tlx_join_progress.end();
    RAX_RECBUFCLOSE(source);
    RAX_RECBUFCLOSE(row);
    RAX_TBLCLOSE(index);
    return aborted;
}

// Stops at the first nonzero result, an abort included, and then leaves index_valid and
// tlx_index_untitled as they were. The database is closed again only if this call opened it.
int16_t DbBuildJoinIndexes(int16_t untitled) {
    bool was_open = tlx_join_db != 0;
    int16_t r = open_temp_db();
    if (r != 0)
        return r;
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        close_one(tlx_model.joins[j]);
        std::string file = index_file(tlx_model.joins[j], untitled);
        r = DbCreateJoinIndex((int16_t)j, file.c_str());
        if (r != 0) {
            if (!was_open)
                close_temp_db();
            return r;
        }
    }
    tlx_index_files_changed = 1;
    tlx_model.index_valid = 1;
    tlx_index_untitled = untitled;
    for (uint16_t v = 0; v < tlx_model.view_count; v++)
        tlx_model.views[v]->total_fields = (uint16_t)DbViewFieldCount((int16_t)v);
    if (!was_open)
        close_temp_db();
    return 0;
}

// join counts from 1, with 0 for all joins: 3 opens the entry at index 2. On failure, indexes
// opened earlier in the loop stay open.
int16_t DbOpenJoinIndexes(int16_t join) {
    // Kept indexes of another recipe or of other joins are not opened.
    if (join == 0 && !tlx_index_untitled && tlx_model.join_count && !DbIndexSourceMatches())
        return RCP_INVALID;
    int16_t r = open_temp_db();
    if (r != 0)
        return DbErrorBox(0, r);
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        if (join != 0 && j + 1 != join)
            continue;
        const JOINENTRY &e = tlx_model.joins[j];
        TABLEENTRY *t = ModelTable((int16_t)e.table2);
        if (!t)
            return RCP_INVALID;
        close_one(e);
        std::string file = index_file(e, tlx_index_untitled);
        r = RAX_TBLOPEN(tlx_join_db, file.c_str(), 0, 0, RAX_OPEN_READ, &t->join_table);
        if (r == 0)
            r = RAX_RECBUFOPEN(t->join_table, &t->join_buffer);
        if (r != 0) {
            close_one(e);
            return DbErrorBox((int16_t)e.table2, r);
        }
        // The entry may not have been through a build in this run, so its key form and length are
        // worked out again for DbMakeJoinKey.
        DbJoinKeyType((int16_t)j);
    }
    return 0;
}

// Takes the same numbering as DbOpenJoinIndexes. Tables are closed ahead of the database they were
// opened through.
void DbCloseJoinIndexes(int16_t join) {
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        if (join == 0 || j + 1 == join)
            close_one(tlx_model.joins[j]);
    }
    close_temp_db();
}

} // extern "C"
