// The recipe model arrays, their recipe items, and the field naming of the
// database access layer for views over a main table.
#include "tlx/model.h"

#include "dos/dos.h"
#include "tlx/dbview.h"
#include "tlx/filters.h"
#include "tlx/messages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Holds one open recipe in memory and converts it to and from encoded text items, while mapping
// view field positions to table fields, sub-views and calculated fields. The RecipeRead functions
// decode an item into one shared record, check it and append to the arrays in tlx_model; the
// RecipeWrite functions refill that record and return its encoded text. Load order matters: tables
// come before the views that name them, and blocks, joins, conditions and sort keys go to the view
// selected at that moment. Elements refer to each other by array index, so the delete functions
// also renumber what points past the removed slot. ModelInstall hands the lookups to the recipe
// store and the evaluator, and ModelReset releases everything.
TLXMODEL tlx_model = {};
// At 0, RecipeReadView accepts only view 0, so a recipe cannot have sub-views.
int16_t tlx_join_type = 1;
// Engine handle for the open, table type and error text calls. It lives outside tlx_model, so
// ModelReset leaves it as it is.
RAXHANDLE tlx_db_api = 0;

namespace {

// The order is part of the data: VIEWREC.method stores the index plus one, so "TABLE" is 5, and 0
// means no known method. Reordering the names would change the meaning of stored method numbers.
const char *const method_names[6] = {"CUSTOM INDEXED", "DEFAULT TABBED", "DEFAULT TAGGED",
                                     "DEFAULT SPACED", "TABLE",          "MAKE DICTIONARY"};

// Bounded copy that always ends the target (texts into fixed fields are cut).
void copy_cut(char *target, size_t size, const char *text) {
    // One byte is kept back for the terminator, so size must be at least 1. A null text gives an
    // empty target.
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        memcpy(target, text, n);
    target[n] = 0;
}

// Opens a zeroed slot at position, moving later records up; position equal to count appends. With
// count 3 and position 1, records 1 and 2 move to 2 and 3. The array may move in memory, so
// pointers and references into it are stale after a call.
template <typename T> int16_t insert_record(T *&array, uint16_t &count, uint16_t position) {
    if (position > count)
        return RCP_INVALID;
    auto *grown = (T *)realloc(array, sizeof(T) * ((size_t)count + 1));
    if (!grown)
        return TlxMemoryError();
    // Stored only after realloc succeeded; on failure the old array and its count stay valid.
    array = grown;
    memmove(&array[position + 1], &array[position], sizeof(T) * (size_t)(count - position));
    memset(&array[position], 0, sizeof(T));
    count++;
    return RCP_OK;
}

// Closes the gap at position, which must be below count, since nothing is checked here. The block
// keeps its size until the last record goes; then it is freed and the pointer cleared, so the next
// insert starts from null. Whatever a removed pointer owned must be released beforehand.
template <typename T> void remove_record(T *&array, uint16_t &count, uint16_t position) {
    memmove(&array[position], &array[position + 1], sizeof(T) * (size_t)(count - 1 - position));
    count--;
    if (!count) {
        free(array);
        array = nullptr;
    }
}

// Created on first use and kept until ModelReset destroys it. All readers and writers share this
// one record, so a second decode replaces the items of the first.
FORMATREC *shared_format() {
    if (!tlx_model.format)
        tlx_model.format = CREATEFORMATSTRUCT();
    return tlx_model.format;
}

// Decodes an item into the shared record; null without memory.
FORMATREC *decode(const char *encoded) {
    FORMATREC *rec = shared_format();
    if (rec)
        DECODEFORMAT(encoded ? encoded : "", rec);
    return rec;
}

// The pointer comes from the shared record, so callers copy the text before anything decodes
// again.
const char *item(FORMATREC *rec, int16_t i) {
    return GETFORMATITEMPTR(i, rec);
}

// Backs the text returned by the writers. Each later encode or RecipeWriteCondition call replaces
// it, so a caller must copy a result it wants to keep.
std::string written;

const char *encode(FORMATREC *rec) {
    written = ENCODEFORMAT(rec);
    return written.c_str();
}

// An unset flag puts nothing at all, leaving the item as decode left it.
void put_letter(FORMATREC *rec, int16_t i, bool set, char letter) {
    if (set)
        PUTFORMATITEMBYTE(i, letter, rec);
}

// Releases a view with all it owns, and also copes with one that is only partly built, as
// RecipeAddView needs when the block allocation fails. The contents of the calculated and field
// lists go before the list structures that lead to them. Joins are not owned by a view and stay in
// tlx_model.
void free_view(VIEWREC *v) {
    if (!v)
        return;
    if (v->calc) {
        CalcFreeList(v->calc);
        free(v->calc);
    }
    if (v->fields) {
        RecipeFreeFieldList(v->fields);
        free(v->fields);
    }
    free(v->keys);
    free(v->conds);
    free(v->blocks);
    free(v->sort_table);
    free(v);
}

void close_table(TABLEENTRY *t) {
    if (!t)
        return;
    // The table was opened through the database handle, so it is closed first.
    if (t->table)
        RAX_TBLCLOSE(t->table);
    if (t->db)
        RAX_DBCLOSE(t->db);
    free(t);
}

// Hooks of the item store and the evaluator.
FIELDLIST *hook_view_fields(int16_t view) {
    VIEWREC *v = ModelView(view);
    return v ? v->fields : nullptr;
}
uint16_t hook_field_type(int16_t view, int16_t ref) {
    return DbFieldType(view, ref);
}
// The evaluator passes the record buffers as an untyped pointer, which must really be a RECBUFSET;
// the cast cannot check it.
const uint8_t *hook_field_text(int16_t position, void *set, uint16_t *type, uint16_t *length) {
    return DbFieldText(position, (RECBUFSET *)set, type, length);
}
uint16_t hook_field_value(uint16_t capacity, char *buffer, int16_t position, void *set) {
    return DbFieldValue(capacity, buffer, position, (RECBUFSET *)set);
}
CALCLIST *hook_calc_list(int16_t view) {
    VIEWREC *v = ModelView(view);
    return v ? v->calc : nullptr;
}

// Reads one or two digits and leaves p behind them, or returns -1 without moving p. From "123." it
// takes 12 and stops at the 3, so the caller's separator test then rejects the reference.
int16_t parse_number(const char *&p) {
    if (*p < '0' || *p > '9')
        return -1;
    int16_t n = (int16_t)(*p++ - '0');
    if (*p >= '0' && *p <= '9')
        n = (int16_t)(n * 10 + (*p++ - '0'));
    return n;
}

// A table number out of range counts as zero fields, so no view position can ever map to it.
int16_t table_field_count(int16_t table) {
    TABLEENTRY *t = ModelTable(table);
    return t ? (int16_t)t->field_count : 0;
}

// Joins of a view, counted for the view field order.
bool first_lookup_of_table(int16_t view, uint16_t j) {
    for (uint16_t k = 0; k < j; k++) {
        const JOINENTRY &e = tlx_model.joins[k];
        if (e.view == (uint16_t)view && !e.made_view && e.table2 == tlx_model.joins[j].table2)
            return false;
    }
    return true;
}

// A reference text with the table numbers of "tN." above `removed` one
// lower (quoted texts are left as they are).
std::string renumber_tables(const char *text, uint16_t removed) {
    // With removed = 1, "t2.QTY + t0.QTY" becomes "t1.QTY + t0.QTY", while "t1." keeps its number.
    std::string out;
    char quote = 0;
    for (size_t i = 0; text[i];) {
        char c = text[i];
        // Inside quotes everything is copied unchanged until the same quote character returns, so
        // a literal such as "t2.x" survives and an apostrophe within double quotes does not end
        // it.
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
            i++;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            i++;
            continue;
        }
        // The t must begin a word; in "cost2.x" it follows a letter and is left alone.
        bool starts = c == 't' && (i == 0 || !(isalnum((unsigned char)text[i - 1]) || text[i - 1] == '_'));
        size_t d = i + 1;
        while (starts && isdigit((unsigned char)text[d]))
            d++;
        // At most two digits are accepted, the same limit as parse_number: for "t12." d - i is 3,
        // for "t123." it is 4 and the text stays.
        if (starts && d > i + 1 && d - i <= 3 && text[d] == '.') {
            int n = atoi(text + i + 1);
            out += 't';
            out += std::to_string(n > removed ? n - 1 : n);
            i = d;
            continue;
        }
        out += c;
        i++;
    }
    return out;
}

} // namespace

extern "C" {

// Takes -1 as the current view. Callers that compare the number with JOINENTRY.view must still
// resolve -1 themselves, because only the record comes back.
VIEWREC *ModelView(int16_t view) {
    if (view == -1)
        view = RecipeCurrentView();
    if (view < 0 || view >= (int16_t)tlx_model.view_count)
        return nullptr;
    return tlx_model.views[view];
}

TABLEENTRY *ModelTable(int16_t table) {
    if (table < 0 || table >= (int16_t)tlx_model.table_count)
        return nullptr;
    return tlx_model.tables[table];
}

// Releases views, tables, joins and the shared record, then zeroes the model so that counts and
// pointers cannot refer to freed memory. The next decode creates a new record. It is also
// installed as a hook of the recipe store.
void ModelReset(void) {
    for (uint16_t v = 0; v < tlx_model.view_count; v++)
        free_view(tlx_model.views[v]);
    free(tlx_model.views);
    for (uint16_t t = 0; t < tlx_model.table_count; t++)
        close_table(tlx_model.tables[t]);
    free(tlx_model.tables);
    free(tlx_model.joins);
    if (tlx_model.format)
        DESTROYFORMATSTRUCT(tlx_model.format);
    tlx_model = TLXMODEL{};
}

void ModelInstall(void) {
    static const RECIPEHOOKS hooks = {hook_view_fields, hook_field_type, DbFindFieldByName, nullptr,
                                      ModelReset};
    RECIPEHOOKS merged = hooks;
    RecipeSetHooks(&merged);
    // Static, so the table of functions remains valid after this function returns.
    static CALCFIELDS access = {};
    access.field_text = hook_field_text;
    access.field_value = hook_field_value;
    access.find_field = DbFindFieldByName;
    access.calc_list = hook_calc_list;
    CalcSetFieldAccess(&access);
}

// ---- Add and delete ----

int16_t RecipeAddTable(const char *name, int16_t code_page, RAXHANDLE table, RAXHANDLE db) {
    // Takes over both handles: they end up in the new entry or are closed here on failure, so the
    // caller must not close them in either case. The entry is appended, and its index is the
    // number used in "tN." references.
    size_t length = strlen(name);
    // The name is stored at the end of the record, so the allocation grows by its length; the
    // terminator takes a byte of the structure itself.
    auto *t = (TABLEENTRY *)calloc(1, sizeof(TABLEENTRY) + length);
    TABLEENTRY **grown = t ? (TABLEENTRY **)realloc(tlx_model.tables, sizeof(TABLEENTRY *) *
                                                                          ((size_t)tlx_model.table_count + 1))
                           : nullptr;
    if (!grown) {
        free(t);
        RAX_TBLCLOSE(table);
        RAX_DBCLOSE(db);
        return TlxMemoryError();
    }
    tlx_model.tables = grown;
    memcpy(t->file, name, length + 1);
    t->db = db;
    t->table = table;
    t->code_page = (uint16_t)code_page;
    RAX_RECNFLDS(table, &t->field_count);
    RAX_TBLNRECS(table, &t->record_count);
    int16_t type = 0, flag = 0;
    RAX_GETTABLETYPE(tlx_db_api, name, &type, &flag);
    t->table_type = (uint16_t)type;
    t->type_flag = flag ? 1 : 0;
    DOSFIND find;
    // If the file is not found, date and time stay 0 from calloc.
    if (dos_find_first(name, 0, &find) == 0) {
        t->file_date = find.date;
        t->file_time = find.time;
    }
    tlx_model.tables[tlx_model.table_count++] = t;
    tlx_recipe_changed = 1;
    return RCP_OK;
}

// Closes the table and shifts each higher table number down by one, in views, joins, field names
// and expressions. Deleting table 1 turns table 3 into table 2 in all of these places.
int16_t RecipeDeleteTable(int16_t table) {
    if (!ModelTable(table))
        return RCP_INVALID;
    close_table(tlx_model.tables[table]);
    remove_record(tlx_model.tables, tlx_model.table_count, (uint16_t)table);
    for (uint16_t v = 0; v < tlx_model.view_count; v++) {
        if (tlx_model.views[v]->table > (uint16_t)table)
            tlx_model.views[v]->table--;
    }
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        JOINENTRY &e = tlx_model.joins[j];
        if (e.table1 > (uint16_t)table)
            e.table1--;
        if (e.table2 > (uint16_t)table)
            e.table2--;
    }
    // The field names and the calculated fields' expressions name the
    // tables by number too.
    for (uint16_t v = 0; v < tlx_model.view_count; v++) {
        VIEWREC *view = tlx_model.views[v];
        for (uint16_t f = 0; view->fields && f < view->fields->count; f++) {
            std::string name = RecipeGetFieldItem((int16_t)v, (int16_t)f, 1);
            std::string renamed = renumber_tables(name.c_str(), (uint16_t)table);
            // Written back only when the text changed, so fields that name no higher table are not
            // touched.
            if (renamed != name)
                RecipeSetFieldItem((int16_t)v, (int16_t)f, 1, renamed.c_str());
        }
        for (uint16_t c = 0; view->calc && c < view->calc->count; c++) {
            CALCREC &rec = view->calc->recs[c];
            std::string renamed = renumber_tables(rec.expression, (uint16_t)table);
            // Renumbering never lengthens the text ("t10." becomes "t9."), so the result fits
            // where the old expression was.
            snprintf(rec.expression, sizeof rec.expression, "%s", renamed.c_str());
        }
    }
    tlx_recipe_changed = 1;
    return RCP_OK;
}

// Views can only be appended: position must equal the present count. The new view becomes the
// current one, which the readers of its blocks, joins, conditions and keys rely on. A negative
// parent does not mark the recipe as changed.
int16_t RecipeAddView(int16_t parent, int16_t position) {
    if (position != (int16_t)tlx_model.view_count || position > MODEL_MAX_NUMBER)
        return RCP_INVALID;
    auto *v = (VIEWREC *)calloc(1, sizeof(VIEWREC));
    auto *calc = (CALCLIST *)calloc(1, sizeof(CALCLIST));
    auto *fields = (FIELDLIST *)calloc(1, sizeof(FIELDLIST));
    auto *grown =
        v && calc && fields
            ? (VIEWREC **)realloc(tlx_model.views, sizeof(VIEWREC *) * ((size_t)tlx_model.view_count + 1))
            : nullptr;
    if (!grown) {
        free(v);
        free(calc);
        free(fields);
        return TlxMemoryError();
    }
    // Kept at once, since realloc may have freed the old array. If the next allocation fails, the
    // spare slot is harmless because view_count has not grown.
    tlx_model.views = grown;
    v->parent = parent;
    v->index_handle = -1;
    v->calc = calc;
    v->fields = fields;
    // Block 0 exists in every view and is not included in block_count.
    v->blocks = (DOCBLOCK *)calloc(1, sizeof(DOCBLOCK));
    if (!v->blocks) {
        free_view(v);
        return TlxMemoryError();
    }
    tlx_model.views[tlx_model.view_count++] = v;
    RecipeSelectView(position);
    if (parent >= 0)
        tlx_recipe_changed = 1;
    return RCP_OK;
}

int16_t RecipeDeleteView(int16_t view) {
    // ModelView would accept -1 as the current view, but here the number is used as an array
    // index, so negatives are refused.
    if (!ModelView(view) || view < 0)
        return RCP_INVALID;
    free_view(tlx_model.views[view]);
    remove_record(tlx_model.views, tlx_model.view_count, (uint16_t)view);
    for (uint16_t v = 0; v < tlx_model.view_count; v++) {
        if (tlx_model.views[v]->parent > view)
            tlx_model.views[v]->parent--;
    }
    // Joins hold two view numbers, the view they belong to and the sub-view they made. After
    // deleting view 1, a join with made_view 3 refers to 2. A made_view of 0 marks a plain lookup
    // and is never above the deleted number, so it stays 0.
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        JOINENTRY &e = tlx_model.joins[j];
        if (e.made_view > (uint8_t)view)
            e.made_view--;
        if (e.view > (uint16_t)view)
            e.view--;
    }
    // Keeps the selection inside the array when the last view was the current one, and falls back
    // to 0 when no view is left.
    if (RecipeCurrentView() >= (int16_t)tlx_model.view_count)
        RecipeSelectView((int16_t)(tlx_model.view_count ? tlx_model.view_count - 1 : 0));
    tlx_recipe_changed = 1;
    return RCP_OK;
}

// Appends a copy of the join and stamps it with the current view, whatever view the caller had
// set. The argument must not point into tlx_model.joins, because the array may move before it is
// copied.
int16_t RecipeAddJoin(const JOINENTRY *join) {
    int16_t r = insert_record(tlx_model.joins, tlx_model.join_count, tlx_model.join_count);
    if (r != RCP_OK)
        return r;
    JOINENTRY &e = tlx_model.joins[tlx_model.join_count - 1];
    e = *join;
    e.view = (uint16_t)RecipeCurrentView();
    tlx_recipe_changed = 1;
    return RCP_OK;
}

int16_t RecipeDeleteJoin(int16_t join) {
    if (join < 0 || join >= (int16_t)tlx_model.join_count)
        return RCP_INVALID;
    // Read before the record is removed. The join then goes first, so the renumbering in
    // RecipeDeleteView works on the remaining joins only.
    uint8_t made = tlx_model.joins[join].made_view;
    remove_record(tlx_model.joins, tlx_model.join_count, (uint16_t)join);
    if (made) {
        RecipeDeleteView(made);
        int16_t current = RecipeCurrentView();
        if (current > 0)
            RecipeSelectView((int16_t)(current - 1));
    }
    tlx_recipe_changed = 1;
    return RCP_OK;
}

int16_t RecipeAddCondition(int16_t position) {
    VIEWREC *v = ModelView(-1);
    if (!v || position < 0)
        return RCP_INVALID;
    // Packed members go through locals.
    SELCOND *conds = v->conds;
    uint16_t count = v->cond_count;
    // The position is zero-based and may equal the count. On failure the locals are unchanged, so
    // writing them back does no harm.
    int16_t r = insert_record(conds, count, (uint16_t)position);
    v->conds = conds;
    v->cond_count = count;
    if (r == RCP_OK)
        tlx_recipe_changed = 1;
    return r;
}

int16_t RecipeAddSortKey(int16_t position) {
    VIEWREC *v = ModelView(-1);
    if (!v || position < 0)
        return RCP_INVALID;
    SORTKEY *keys = v->keys;
    uint16_t count = v->key_count;
    int16_t r = insert_record(keys, count, (uint16_t)position);
    v->keys = keys;
    v->key_count = count;
    if (r == RCP_OK) {
        // A new key is zeroed, and 'A' gives it a valid direction before the caller fills it.
        v->keys[position].direction = 'A';
        tlx_recipe_changed = 1;
    }
    return r;
}

int16_t RecipeAddBlock(int16_t position) {
    VIEWREC *v = ModelView(-1);
    if (!v || position < 1 || position > (int16_t)v->block_count + 1)
        return RCP_INVALID;
    // The array holds block_count + 1 records because of block 0. With block_count 2 there are 3
    // records, and position 3 appends a fourth. insert_record raises only this local total;
    // block_count is raised separately on success.
    uint16_t total = (uint16_t)(v->block_count + 1);
    DOCBLOCK *blocks = v->blocks;
    int16_t r = insert_record(blocks, total, (uint16_t)position);
    v->blocks = blocks;
    if (r == RCP_OK) {
        v->block_count++;
        tlx_recipe_changed = 1;
    }
    return r;
}

// ---- Readers ----

int16_t RecipeReadTable(int16_t index, const char *encoded) {
    if (index != (int16_t)tlx_model.table_count || index > MODEL_MAX_NUMBER)
        return RCP_INVALID;
    FORMATREC *rec = decode(encoded);
    if (!rec)
        return TlxMemoryError();
    // The first table starts the flag from item 220; each later table can only clear it.
    if (index == 0)
        tlx_model.index_valid = RecipeGetItemChar(220) == 'Y';
    std::string name = item(rec, 0), page = item(rec, 1);
    int32_t date = GETFORMATITEMLONG(2, rec), time = GETFORMATITEMLONG(3, rec);
    if (name.empty())
        return RCP_INVALID;
    int16_t code_page = CpFindByName(page.c_str());
    if (code_page < 0)
        return RCP_INVALID;
    int16_t type = 0, flag = 0;
    int16_t r = RAX_GETTABLETYPE(tlx_db_api, name.c_str(), &type, &flag);
    RAXHANDLE db = 0, table = 0;
    if (r == 0)
        r = RAX_DBOPEN(tlx_db_api, type, "", "", "", &db);
    if (r != 0)
        return DbErrorBox(index, r);
    r = RAX_TBLOPEN(db, name.c_str(), 0, 0, 0, &table);
    if (r != 0) {
        // Until RecipeAddTable takes over, the database handle belongs to this function and has to
        // be closed on an error.
        RAX_DBCLOSE(db);
        return DbErrorBox(index, r);
    }
    r = RecipeAddTable(name.c_str(), code_page, table, db);
    if (r != RCP_OK)
        return r;
    TABLEENTRY *t = tlx_model.tables[index];
    // A file whose date or time differs from the recipe has been changed or replaced, so one
    // mismatch makes the saved index invalid.
    if (t->file_date != (uint16_t)date || t->file_time != (uint16_t)time)
        tlx_model.index_valid = 0;
    return RCP_OK;
}

int16_t RecipeReadView(int16_t index, const char *encoded) {
    if (tlx_join_type == 0 && index != 0)
        return RCP_INVALID;
    FORMATREC *rec = decode(encoded);
    if (!rec)
        return TlxMemoryError();
    int32_t parent = GETFORMATITEMLONG(0, rec);
    // A parent must come before its sub-view, so view 2 may have parent 0 or 1. This excludes
    // cycles; view 0 is exempt from the comparison.
    if (parent < 0 || parent > MODEL_MAX_NUMBER || (index > 0 && parent >= index))
        return RCP_INVALID;
    int16_t r = RecipeAddView((int16_t)parent, index);
    if (r != RCP_OK)
        return r;
    VIEWREC *v = tlx_model.views[index];
    v->table = (uint16_t)GETFORMATITEMLONG(1, rec);
    v->total_fields = (uint16_t)GETFORMATITEMLONG(2, rec);
    std::string method = item(rec, 3);
    v->method = 0;
    for (int m = 0; m < 6 && !method.empty(); m++) {
        if (method == method_names[m])
            v->method = (uint8_t)(m + 1);
    }
    v->naming = GETFORMATITEMBYTE(4, rec) ? 1 : 0;
    v->selection = GETFORMATITEMBYTE(5, rec);
    char stage = GETFORMATITEMBYTE(6, rec);
    // 'F' sets both stages, any other letter sets only the record stage. RecipeWriteView reverses
    // this by testing field_stage first.
    v->record_stage = stage ? 1 : 0;
    v->field_stage = stage == 'F' ? 1 : 0;
    copy_cut(v->sort_name, sizeof v->sort_name, item(rec, 7));
    if (v->table >= tlx_model.table_count)
        return RCP_INVALID;
    return RCP_OK;
}

int16_t RecipeReadBlock(int16_t index, const char *encoded) {
    VIEWREC *v = ModelView(-1);
    if (!v || index < 0)
        return RCP_INVALID;
    // Block 0 is already there and may be filled only while no other block exists; others must
    // follow in order. With block_count 2, only index 3 is accepted.
    if (index == 0 ? v->block_count != 0 : index != (int16_t)v->block_count + 1)
        return RCP_INVALID;
    if (index > 0) {
        int16_t r = RecipeAddBlock(index);
        if (r != RCP_OK)
            return r;
    }
    FORMATREC *rec = decode(encoded);
    if (!rec)
        return TlxMemoryError();
    // Taken after RecipeAddBlock, which may have moved the array.
    DOCBLOCK &b = v->blocks[index];
    b.outside = GETFORMATITEMBYTE(0, rec) == 'O';
    b.repeat1 = (uint16_t)GETFORMATITEMLONG(1, rec);
    b.repeat2 = (uint16_t)GETFORMATITEMLONG(2, rec);
    copy_cut(b.text, sizeof b.text, item(rec, 3));
    copy_cut(b.end_text, sizeof b.end_text, item(rec, 4));
    return RCP_OK;
}

int16_t RecipeReadViewText(int16_t index, int16_t n, const char *text) {
    VIEWREC *v = ModelView(index);
    if (!v || index < 0 || n < 1003 || n > 1006)
        return RCP_INVALID;
    // Text numbers 1003 to 1006 select slots 0 to 3.
    char *target = v->texts[n - 1003];
    char cut[VIEW_TEXT_SIZE];
    copy_cut(cut, sizeof cut, text);
    // The cut text is compared, so reading back an overlong text that was already stored cut does
    // not mark the recipe as changed.
    if (strcmp(cut, target) != 0) {
        strcpy(target, cut);
        tlx_recipe_changed = 1;
    }
    return RCP_OK;
}

int16_t RecipeReadTableOptions(int16_t index, const char *encoded) {
    VIEWREC *v = ModelView(-1);
    if (!v || !ModelView(index) || index < 0)
        return RCP_INVALID;
    FORMATREC *rec = decode(encoded);
    if (!rec)
        return TlxMemoryError();
    // Each letter is reduced to the one expected value or 0, so an unknown letter counts as not
    // set.
    v->no_headers = GETFORMATITEMBYTE(0, rec) == 'N' ? 'N' : 0;
    v->predefined = GETFORMATITEMBYTE(1, rec) == 'F' ? 'F' : 0;
    copy_cut(v->table_file, sizeof v->table_file, item(rec, 2));
    v->tint1 = GETFORMATITEMBYTE(3, rec) == 'S' ? 'S' : 0;
    v->interval1 = (uint16_t)GETFORMATITEMLONG(4, rec);
    copy_cut(v->tint1_text, sizeof v->tint1_text, item(rec, 5));
    v->tint2 = GETFORMATITEMBYTE(6, rec) == 'S' ? 'S' : 0;
    v->interval2 = (uint16_t)GETFORMATITEMLONG(7, rec);
    copy_cut(v->tint2_text, sizeof v->tint2_text, item(rec, 8));
    v->options_present = 1;
    return RCP_OK;
}

int16_t RecipeReadJoin(int16_t, const char *encoded) {
    VIEWREC *v = ModelView(-1);
    if (!v)
        return RCP_INVALID;
    FORMATREC *rec = decode(encoded);
    if (!rec)
        return TlxMemoryError();
    JOINENTRY e{};
    int16_t kind1 = 0, field1 = 0, kind2 = 0, field2 = 0;
    std::string first = item(rec, 0), second = item(rec, 3);
    // References are resolved to numbers through the open tables, so both tables must already be
    // loaded.
    if (DbParseFieldRef(first.c_str(), -1, &kind1, &field1) != 0 ||
        DbParseFieldRef(second.c_str(), -1, &kind2, &field2) != 0)
        return RCP_INVALID;
    // A join starts from a table field or a sub-view and ends at a table field.
    if (kind1 == SRC_CALC || kind2 >= SRC_SUBVIEW)
        return RCP_INVALID;
    int32_t made = GETFORMATITEMLONG(4, rec);
    if (made < 0 || made > MODEL_MAX_NUMBER)
        return RCP_INVALID;
    e.table1 = (uint16_t)kind1;
    e.field1 = (uint16_t)field1;
    copy_cut(e.dictionary, sizeof e.dictionary, item(rec, 1));
    e.ignore_case = GETFORMATITEMBYTE(2, rec) == 'I';
    e.table2 = (uint16_t)kind2;
    e.field2 = (uint16_t)field2;
    e.made_view = (uint8_t)made;
    return RecipeAddJoin(&e);
}

// Parses a line such as "XAND t0.QTY >= 5": optional X for ignoring case, AND or OR, field,
// operator, value. Here the field becomes its view position, op OP_GREATER_EQUAL and number 5. The
// index is one-based and may at most append. The condition is built in a local and stored only
// after every check has passed, so a rejected line leaves the list alone.
int16_t RecipeReadCondition(int16_t index, const char *text) {
    VIEWREC *v = ModelView(-1);
    if (!v || !text || !*text || index < 1 || index > (int16_t)v->cond_count + 1)
        return RCP_INVALID;
    const char *p = text;
    SELCOND c{};
    if (*p == 'X') {
        c.ignore_case = 1;
        p++;
    }
    if (strncmp(p, "AND ", 4) == 0) {
        c.and_flag = 1;
        p += 4;
    } else if (strncmp(p, "OR ", 3) == 0) {
        p += 3;
    } else {
        return RCP_INVALID;
    }
    // The first operator character ends the field name; spaces before it are trimmed below.
    const char *op = p + strcspn(p, "<=>");
    if (!*op)
        return RCP_INVALID;
    std::string name(p, (size_t)(op - p));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // The written forms, and the reversed pairs as they look.
    static const struct {
        const char *text;
        uint8_t op;
    } forms[] = {{"<=", OP_LESS_EQUAL}, {"=<", OP_LESS_EQUAL},    {"<>", OP_NOT_EQUAL},
                 {"><", OP_NOT_EQUAL},  {">=", OP_GREATER_EQUAL}, {"=>", OP_GREATER_EQUAL},
                 {"<", OP_LESS},        {"=", OP_EQUAL},          {">", OP_GREATER}};
    // The whole run of operator characters must match one form in full, so "<" is not found in
    // "<=" and "==" is refused. A value that itself begins with such a character needs a space
    // before it, which RecipeWriteCondition puts there.
    size_t op_length = strspn(op, "<=>");
    for (const auto &f : forms) {
        if (strlen(f.text) == op_length && strncmp(op, f.text, op_length) == 0)
            c.op = f.op;
    }
    if (!c.op)
        return RCP_INVALID;
    p = op + op_length;
    if (*p == ' ')
        p++;
    int16_t field = DbFindFieldByName(-1, name.c_str());
    if (field < 0)
        return RCP_INVALID;
    c.field = (uint16_t)field;
    copy_cut(c.text, sizeof c.text, p);
    // The low four bits hold the base type, which decides how the value is converted. An empty
    // value skips number and date conversion and leaves number at 0.
    uint16_t base = DbFieldType(-1, field) & 0x0F;
    if (base == 4) {
        c.logical = strcmp(c.text, "TRUE") == 0;
    } else if ((base == 2 || base == 6) && c.text[0]) {
        char *end = nullptr;
        c.number = strtod(c.text, &end);
        // Refuses a text without any number, and also one with something left over, such as "12a".
        if (end == c.text || *end)
            return RCP_INVALID;
    } else if (base == 3 && c.text[0]) {
        int32_t days = DbDateTextToDays(c.text);
        if (strlen(c.text) != 8 || strspn(c.text, "0123456789") != 8 || days <= 0)
            return RCP_INVALID;
        // Compared as the field's YYYYMMDD text converts to a number.
        c.number = strtod(c.text, nullptr);
    }
    int16_t r = RecipeAddCondition((int16_t)(index - 1));
    if (r != RCP_OK)
        return r;
    v->conds[index - 1] = c;
    return RCP_OK;
}

int16_t RecipeReadSortKey(int16_t index, const char *encoded) {
    VIEWREC *v = ModelView(-1);
    if (!v || index < 1 || index > (int16_t)v->key_count + 1)
        return RCP_INVALID;
    FORMATREC *rec = decode(encoded);
    if (!rec)
        return TlxMemoryError();
    // The name is resolved before a slot is opened, so an unknown field leaves the key list
    // unchanged.
    int16_t field = DbFindFieldByName(-1, item(rec, 0));
    if (field < 0)
        return RCP_INVALID;
    int16_t r = RecipeAddSortKey((int16_t)(index - 1));
    if (r != RCP_OK)
        return r;
    SORTKEY &k = v->keys[index - 1];
    k.field = (uint16_t)field;
    char direction = GETFORMATITEMBYTE(1, rec);
    k.direction = direction == 'D' ? 'D' : 'A';
    copy_cut(k.dictionary, sizeof k.dictionary, item(rec, 2));
    copy_cut(k.substitution, sizeof k.substitution, item(rec, 3));
    int32_t length = GETFORMATITEMLONG(4, rec);
    // Limited to 0 through 251 before narrowing; -5 gives 0 and 300 gives 251. Without this a
    // negative value would turn into a large unsigned length.
    k.length = (uint16_t)(length < 0 ? 0 : length > 251 ? 251 : length);
    k.sort_as = GETFORMATITEMBYTE(5, rec) == 'N' ? 'N' : 0;
    return RCP_OK;
}

// ---- Writers ----

const char *RecipeWriteTable(int16_t table) {
    TABLEENTRY *t = ModelTable(table);
    FORMATREC *rec = decode("");
    if (!t || !rec)
        return "";
    PUTFORMATITEM(0, t->file, rec);
    PUTFORMATITEM(1, CpName((int16_t)t->code_page), rec);
    PUTFORMATITEMHEX(2, t->file_date, rec);
    PUTFORMATITEMHEX(3, t->file_time, rec);
    // RecipeReadTable does not read this item back; it asks the table file for its type.
    put_letter(rec, 4, t->type_flag == 0, 'A');
    return encode(rec);
}

const char *RecipeWriteView(int16_t view) {
    VIEWREC *v = ModelView(view);
    FORMATREC *rec = decode("");
    if (!v || !rec)
        return "";
    PUTFORMATITEMLONG(0, v->parent, rec);
    PUTFORMATITEMLONG(1, v->table, rec);
    PUTFORMATITEMLONG(2, v->total_fields, rec);
    if (v->method >= 1 && v->method <= 6)
        PUTFORMATITEM(3, method_names[v->method - 1], rec);
    put_letter(rec, 4, v->naming, 'T');
    put_letter(rec, 5, v->selection != 0, v->selection);
    put_letter(rec, 6, v->field_stage || v->record_stage, v->field_stage ? 'F' : 'R');
    PUTFORMATITEM(7, v->sort_name, rec);
    return encode(rec);
}

const char *RecipeWriteBlock(int16_t view, int16_t block) {
    VIEWREC *v = ModelView(view);
    FORMATREC *rec = decode("");
    // A block number equal to block_count is valid, because block 0 is not counted.
    if (!v || !rec || block < 0 || block > (int16_t)v->block_count)
        return "";
    const DOCBLOCK &b = v->blocks[block];
    put_letter(rec, 0, b.outside && v->method == METHOD_TABLE, 'O');
    PUTFORMATITEMLONG(1, b.repeat1, rec);
    PUTFORMATITEMLONG(2, b.repeat2, rec);
    PUTFORMATITEM(3, b.text, rec);
    PUTFORMATITEM(4, b.end_text, rec);
    return encode(rec);
}

const char *RecipeWriteTableOptions(int16_t view) {
    VIEWREC *v = ModelView(view);
    FORMATREC *rec = decode("");
    if (!v || !rec)
        return "";
    put_letter(rec, 0, v->no_headers, 'N');
    put_letter(rec, 1, v->predefined, 'F');
    PUTFORMATITEM(2, v->table_file, rec);
    put_letter(rec, 3, v->tint1, 'S');
    PUTFORMATITEMLONG(4, v->interval1, rec);
    PUTFORMATITEM(5, v->tint1_text, rec);
    put_letter(rec, 6, v->tint2, 'S');
    PUTFORMATITEMLONG(7, v->interval2, rec);
    PUTFORMATITEM(8, v->tint2_text, rec);
    return encode(rec);
}

const char *RecipeWriteJoin(int16_t join) {
    FORMATREC *rec = decode("");
    if (join < 0 || join >= (int16_t)tlx_model.join_count || !rec)
        return "";
    const JOINENTRY &e = tlx_model.joins[join];
    PUTFORMATITEM(0, DbTableFieldName((int16_t)e.table1, (int16_t)e.field1), rec);
    // DbTableFieldName returns a static buffer, so the first name has to be put into the record
    // before the second call overwrites it.
    PUTFORMATITEM(1, e.dictionary, rec);
    put_letter(rec, 2, e.ignore_case, 'I');
    PUTFORMATITEM(3, DbTableFieldName((int16_t)e.table2, (int16_t)e.field2), rec);
    PUTFORMATITEMLONG(4, e.made_view, rec);
    return encode(rec);
}

const char *RecipeWriteCondition(int16_t view, int16_t cond) {
    VIEWREC *v = ModelView(view);
    if (!v || cond < 0 || cond >= (int16_t)v->cond_count)
        return "";
    // Indexed by the stored op code, so the order must follow the numbers of the OP_ constants.
    static const char *const ops[] = {"", "<", "=", ">", "<=", "<>", ">="};
    const SELCOND &c = v->conds[cond];
    written = c.ignore_case ? "X" : "";
    written += c.and_flag ? "AND " : "OR ";
    // The stored view position is turned back into a name such as "t0.QTY", which
    // RecipeReadCondition can resolve again.
    written += DbFieldDisplayName(view, (int16_t)c.field);
    written += ' ';
    written += ops[c.op <= 6 ? c.op : 0];
    if (c.text[0]) {
        written += ' ';
        written += c.text;
    }
    return written.c_str();
}

const char *RecipeWriteSortKey(int16_t view, int16_t key) {
    VIEWREC *v = ModelView(view);
    if (!v || key < 0 || key >= (int16_t)v->key_count)
        return "";
    const SORTKEY &k = v->keys[key];
    // Copied, since the name comes from a static buffer that later naming calls reuse.
    std::string name = DbFieldDisplayName(view, (int16_t)k.field);
    FORMATREC *rec = decode("");
    if (!rec)
        return "";
    PUTFORMATITEM(0, name.c_str(), rec);
    put_letter(rec, 1, k.direction != 0, k.direction);
    PUTFORMATITEM(2, k.dictionary, rec);
    PUTFORMATITEM(3, k.substitution, rec);
    PUTFORMATITEMLONG(4, k.length, rec);
    put_letter(rec, 5, k.sort_as != 0, k.sort_as);
    return encode(rec);
}

// ---- Fields of a view ----

int16_t DbViewFieldCount(int16_t view) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return 0;
    if (view == -1)
        view = RecipeCurrentView();
    int32_t n = table_field_count((int16_t)v->table);
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        const JOINENTRY &e = tlx_model.joins[j];
        if (e.view != (uint16_t)view)
            continue;
        if (e.made_view)
            n++;
        else if (first_lookup_of_table(view, j))
            n += table_field_count((int16_t)e.table2);
    }
    n += v->calc ? v->calc->count : 0;
    return (int16_t)n;
}

// Turns a view position into its source and replaces position with the number inside that source.
// The result is a table number, SRC_SUBVIEW, SRC_CALC or -1. With 5 main fields, then a lookup of
// 3, a sub-view and 2 calculated fields, position 6 is field 1 of the lookup table, 8 the sub-view
// and 9 calculated field 0.
int16_t DbMapViewField(int16_t view, int16_t *position) {
    VIEWREC *v = ModelView(view);
    if (!v || *position < 0)
        return -1;
    if (view == -1)
        view = RecipeCurrentView();
    int16_t p = *position;
    int16_t main_count = table_field_count((int16_t)v->table);
    // Main table fields start at position 0, so position already is the field number and stays
    // unchanged.
    if (p < main_count)
        return (int16_t)v->table;
    p = (int16_t)(p - main_count);
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        const JOINENTRY &e = tlx_model.joins[j];
        if (e.view != (uint16_t)view)
            continue;
        if (e.made_view) {
            if (p == 0) {
                *position = e.made_view;
                return SRC_SUBVIEW;
            }
            p--;
        } else if (first_lookup_of_table(view, j)) {
            int16_t count = table_field_count((int16_t)e.table2);
            if (p < count) {
                *position = p;
                return (int16_t)e.table2;
            }
            p = (int16_t)(p - count);
        }
    }
    if (v->calc && p < (int16_t)v->calc->count) {
        *position = p;
        return SRC_CALC;
    }
    return -1;
}

// Builds "tN.NAME" with the name converted from the table's code page. The static buffer is
// overwritten by the next call.
const char *DbTableFieldName(int16_t table, int16_t field) {
    static char name[300];
    TABLEENTRY *t = ModelTable(table);
    const char *text = nullptr;
    if (!t || RAX_FLDGETNAME(t->table, (uint16_t)field, &text) != 0 || !text)
        text = "";
    snprintf(name, sizeof name, "t%d.%s", table, CpTranslate(text, (int16_t)t->code_page));
    return name;
}

const char *DbFieldDisplayName(int16_t view, int16_t position) {
    static char name[300];
    int16_t number = position;
    int16_t source = DbMapViewField(view, &number);
    if (source == SRC_CALC) {
        CALCLIST *list = ModelView(view)->calc;
        // Calculated fields are numbered from 1 in text and from 0 in the list; DbParseFieldRef
        // subtracts the one again.
        snprintf(name, sizeof name, "c%d.%s", number + 1, list->recs[number].name);
    } else if (source == SRC_SUBVIEW) {
        VIEWREC *sub = ModelView(number);
        TABLEENTRY *t = sub ? ModelTable((int16_t)sub->table) : nullptr;
        std::string file = t ? t->file : "";
        // Keeps the bare file name: "C:\DATA\ITEMS.DBF" in view 2 gives "v2:ITEMS". Only the
        // number counts when the reference is parsed.
        size_t slash = file.find_last_of("\\/:");
        if (slash != std::string::npos)
            file.erase(0, slash + 1);
        file = file.substr(0, file.find('.'));
        snprintf(name, sizeof name, "v%d:%s", number, file.c_str());
    } else if (source >= 0) {
        return DbTableFieldName(source, number);
    } else {
        name[0] = 0;
    }
    return name;
}

// Splits "cN.", "vN:" or "tN." references into kind and field number. For a table reference, kind
// is the table number itself. Both outputs are written only on success, and -1 means the text
// could not be resolved.
int16_t DbParseFieldRef(const char *text, int16_t view, int16_t *kind, int16_t *field) {
    if (!text)
        return -1;
    const char *p = text + 1;
    int16_t n = parse_number(p);
    if (n < 0)
        return -1;
    switch (text[0]) {
    case 'c':
        if (n < 1 || *p != '.')
            return -1;
        *kind = SRC_CALC;
        *field = (int16_t)(n - 1);
        return 0;
    case 'v':
        if (*p != ':')
            return -1;
        *kind = SRC_SUBVIEW;
        *field = n;
        return 0;
    case 't': {
        TABLEENTRY *t = ModelTable(n);
        uint16_t number = 0;
        if (*p != '.' || !t || RAX_FLDGETHANDLE(t->table, p + 1, &number) != 0)
            return -1;
        *kind = n;
        *field = (int16_t)number;
        return 0;
    }
    default:
        (void)view;
        return -1;
    }
}

// The reverse of DbMapViewField: it walks the same order and adds up the positions passed. The two
// and DbViewFieldCount must change together, or stored conditions and sort keys would point to
// other fields.
int16_t DbFindFieldByName(int16_t view, const char *text) {
    VIEWREC *v = ModelView(view);
    int16_t kind = 0, number = 0;
    if (!v || DbParseFieldRef(text, view, &kind, &number) != 0)
        return -1;
    if (view == -1)
        view = RecipeCurrentView();
    if (kind == SRC_CALC) {
        uint16_t calc_count = v->calc ? v->calc->count : 0;
        if (number >= (int16_t)calc_count)
            return -1;
        // Calculated fields are last, so they are found from the end: with 11 positions and 2
        // calculated fields, "c1." is 11 - 2 + 0 = 9.
        return (int16_t)(DbViewFieldCount(view) - calc_count + number);
    }
    // Checked before the joins, so a lookup back into the main table resolves to the main table's
    // own fields.
    if (kind == (int16_t)v->table)
        return number;
    int16_t p = table_field_count((int16_t)v->table);
    for (uint16_t j = 0; j < tlx_model.join_count; j++) {
        const JOINENTRY &e = tlx_model.joins[j];
        if (e.view != (uint16_t)view)
            continue;
        if (e.made_view) {
            if (kind == SRC_SUBVIEW && e.made_view == number)
                return p;
            p++;
        } else if (first_lookup_of_table(view, j)) {
            if (kind == (int16_t)e.table2)
                return (int16_t)(p + number);
            p = (int16_t)(p + table_field_count((int16_t)e.table2));
        }
    }
    return -1;
}

uint16_t DbFieldType(int16_t view, int16_t position) {
    int16_t number = position;
    int16_t source = DbMapViewField(view, &number);
    if (source == SRC_SUBVIEW || source < 0)
        return 0;
    if (source == SRC_CALC) {
        uint8_t base = ModelView(view)->calc->recs[number].type;
        // Numeric results get the fixed type 0x72, whose low four bits are 2, so callers that mask
        // with 0x0F treat them as numbers.
        return base == CALC_NUMERIC ? 0x72 : (uint16_t)(base | 0x10);
    }
    uint16_t type = 0;
    // The source needs no range check: a missing table counts zero fields, so no position maps to
    // it.
    RAX_FLDGETTYPE(tlx_model.tables[source]->table, (uint16_t)number, &type);
    return type;
}

int16_t DbErrorBox(int16_t table, int16_t code) {
    char text[256] = {0}, message[320];
    RAX_GETERRORSTRING(tlx_db_api, code, text, sizeof text);
    // Codes from 128 up are reported as message 26 with the table number, lower ones as message 25
    // without it. The message box's answer becomes the return value, which RecipeReadTable passes
    // on as its own result.
    if (code >= 128)
        snprintf(message, sizeof message, "Error encountered accessing Table #%d: %s", table, text);
    else
        snprintf(message, sizeof message, "Error encountered opening/creating Table: %s", text);
    return (int16_t)TlxShowMessage(code >= 128 ? 26 : 25, message);
}

} // extern "C"
