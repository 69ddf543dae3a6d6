// The recipe model: the open tables, the views, the joins and, per view,
// its selection conditions, sort keys, document blocks, table options and
// four texts; their add and delete operations; the readers and writers of
// the structured recipe items 1000-1010; and the part of the database
// access layer that names and finds the fields of a view.
#pragma once

#include "qrn1dbf/qrn1dbf.h"
#include "rax/rax.h"
#include "tlx/calc.h"
#include "tlx/collate.h"
#include "tlx/recipe.h"

#include <cstddef>
#include <cstdint>

extern "C" {

enum {
    MODEL_MAX_NUMBER = 99, // table and view numbers have one or two digits
    VIEW_TEXT_SIZE = 128,
    DICT_NAME_SIZE = 9,
    COND_TEXT_SIZE = 256,
    BLOCK_TEXT_SIZE = 256,
};

// Processing methods of a view (names: strings 160-165).
enum {
    METHOD_NONE = 0,
    METHOD_CUSTOM = 1,
    METHOD_TABBED = 2,
    METHOD_TAGGED = 3,
    METHOD_SPACED = 4,
    METHOD_TABLE = 5,
    METHOD_DICTIONARY = 6,
};

// Operators of a selection condition.
enum { OP_LESS = 1, OP_EQUAL = 2, OP_GREATER = 3, OP_LESS_EQUAL = 4, OP_NOT_EQUAL = 5, OP_GREATER_EQUAL = 6 };

// Sources of a view field position (DbMapViewField).
enum { SRC_SUBVIEW = 256, SRC_CALC = 512 };

#pragma pack(push, 1)
// One open table; the block ends with the NUL-terminated file name.
typedef struct tagTABLEENTRY {
    RAXHANDLE db;
    RAXHANDLE table;
    RAXHANDLE join_table;  // the join index, while open
    RAXHANDLE join_buffer; // its record buffer
    uint16_t file_date;
    uint16_t file_time;
    uint16_t table_type;
    uint16_t type_flag; // 1: the character set of the table can be chosen
    uint16_t code_page; // 0 ANSI
    uint16_t field_count;
    uint32_t current_record;
    uint32_t record_count;
    char file[1];
} TABLEENTRY;

typedef struct tagSELCOND {
    uint16_t field;
    uint8_t and_flag; // 1 AND, 0 OR
    uint8_t op;       // OP_*
    uint8_t ignore_case;
    double number; // numeric, currency and date conditions
    uint8_t logical;
    char text[COND_TEXT_SIZE];
} SELCOND;

typedef struct tagSORTKEY {
    uint16_t field;
    char dictionary[DICT_NAME_SIZE];
    char substitution[DICT_NAME_SIZE];
    char direction; // 'A' or 'D'
    uint16_t length;
    char sort_as; // 'N': text sorted as numbers
    void *table;  // the loaded substitution table while sorting
} SORTKEY;

typedef struct tagDOCBLOCK {
    uint8_t outside;
    uint16_t repeat1;
    uint16_t countdown1;
    uint16_t repeat2;
    uint16_t countdown2;
    char text[BLOCK_TEXT_SIZE];
    char end_text[BLOCK_TEXT_SIZE];
} DOCBLOCK;

typedef struct tagJOINENTRY {
    uint16_t view;
    uint16_t table1;
    uint16_t field1;
    char dictionary[DICT_NAME_SIZE];
    uint8_t ignore_case;
    uint8_t made_view; // the sub-view this join made, 0 for a lookup join
    uint16_t table2;
    uint16_t field2;
    uint16_t key_length;
    uint16_t key_form;
} JOINENTRY;

typedef struct tagVIEWREC {
    int16_t parent;
    uint16_t table;
    uint8_t method;
    uint8_t naming;
    char selection; // 'I': the records that meet the conditions
    uint8_t record_stage;
    uint8_t field_stage;
    CALCLIST *calc; // the calculated fields
    uint16_t key_count;
    SORTKEY *keys;
    char sort_name[13];
    uint8_t *sort_table;
    uint16_t cond_count;
    SELCOND *conds;
    FIELDLIST *fields;    // the field entries
    uint16_t block_count; // blocks after block 0
    DOCBLOCK *blocks;
    char texts[4][VIEW_TEXT_SIZE]; // items 1003-1006
    uint8_t options_present;
    char no_headers; // 'N'
    char predefined; // 'F'
    char table_file[256];
    char tint1; // 'S'
    uint16_t interval1;
    char tint1_text[8];
    char tint2;
    uint16_t interval2;
    char tint2_text[8];
    uint8_t row_tint;
    uint16_t row_countdown1;
    uint16_t row_countdown2;
    void *recbufs;
    uint16_t total_fields;
    int16_t index_handle;
    uint32_t start_record;
    uint32_t output_count;
    uint32_t position;
    uint32_t record_count;
    uint32_t event_mask;
    char replacement[256];
    char tag_suffix[32];
    uint16_t subtotals;
    uint16_t table_open;
    uint16_t close_table;
    uint16_t heading_changed;
    uint16_t letter_changed;
    uint16_t index_flag;
    char index_name[256];
    uint16_t key_length;
    uint8_t key[256];
} VIEWREC;
#pragma pack(pop)

static_assert(sizeof(SELCOND) == 270, "condition record size");
static_assert(offsetof(SELCOND, text) == 14, "condition text offset");
static_assert(offsetof(SORTKEY, direction) == 20, "sort key direction offset");
static_assert(sizeof(DOCBLOCK) == 521, "document block size");
static_assert(sizeof(JOINENTRY) == 25, "join record size");
static_assert(offsetof(TABLEENTRY, file) == 36, "table file name offset");

// The model. Arrays grow and shrink by one record; records start zeroed.
typedef struct tagTLXMODEL {
    uint16_t table_count;
    TABLEENTRY **tables;
    uint16_t view_count;
    VIEWREC **views;
    uint16_t join_count;
    JOINENTRY *joins;
    FORMATREC *format;   // shared record for encoding and decoding items
    int16_t index_valid; // the kept join and view indexes may be used
} TLXMODEL;

extern TLXMODEL tlx_model;
// 0: a recipe holds only view 0 (preference "jointype").
extern int16_t tlx_join_type;
// The database-access handle tables are opened with.
extern RAXHANDLE tlx_db_api;

// Installs the model as the store's and the evaluator's view of the
// recipe. RecipeReset then also empties the model.
void ModelInstall(void);
void ModelReset(void);
VIEWREC *ModelView(int16_t view); // null for a view that does not exist
TABLEENTRY *ModelTable(int16_t table);

// Add and delete (RCP_OK, RCP_INVALID or RCP_NO_MEMORY).
int16_t RecipeAddTable(const char *name, int16_t code_page, RAXHANDLE table, RAXHANDLE db);
int16_t RecipeDeleteTable(int16_t table);
int16_t RecipeAddView(int16_t parent, int16_t position);
int16_t RecipeDeleteView(int16_t view);
int16_t RecipeAddJoin(const JOINENTRY *join);
int16_t RecipeDeleteJoin(int16_t join);
int16_t RecipeAddCondition(int16_t position);
int16_t RecipeAddSortKey(int16_t position);
int16_t RecipeAddBlock(int16_t position);

// Readers of the structured items: RCP_OK, RCP_INVALID or RCP_NO_MEMORY
// (a database failure answers what the error box answered).
int16_t RecipeReadTable(int16_t index, const char *encoded);
int16_t RecipeReadView(int16_t index, const char *encoded);
int16_t RecipeReadBlock(int16_t index, const char *encoded);
int16_t RecipeReadViewText(int16_t index, int16_t item, const char *text);
int16_t RecipeReadTableOptions(int16_t index, const char *encoded);
int16_t RecipeReadJoin(int16_t index, const char *encoded);
int16_t RecipeReadCondition(int16_t index, const char *text);
int16_t RecipeReadSortKey(int16_t index, const char *encoded);

// Writers: the encoded text, valid until the next writer call.
const char *RecipeWriteTable(int16_t table);
const char *RecipeWriteView(int16_t view);
const char *RecipeWriteBlock(int16_t view, int16_t block);
const char *RecipeWriteTableOptions(int16_t view);
const char *RecipeWriteJoin(int16_t join);
const char *RecipeWriteCondition(int16_t view, int16_t cond);
const char *RecipeWriteSortKey(int16_t view, int16_t key);

// ---- Fields of a view (main table, sub-view columns, calculated fields) ----

int16_t DbViewFieldCount(int16_t view);
// The source of a position (a table number, SRC_SUBVIEW or SRC_CALC);
// *position becomes the number within the source; -1 when it fits none.
int16_t DbMapViewField(int16_t view, int16_t *position);
// "t%d.%s", "c%d.%s" or "v%d:%s" of a view position (valid until the next call).
const char *DbFieldDisplayName(int16_t view, int16_t position);
const char *DbTableFieldName(int16_t table, int16_t field);
// Parses a reference: *kind is the table number, 'c' or 'v' as SRC_CALC or
// SRC_SUBVIEW; answers 0 or -1 for an invalid text.
int16_t DbParseFieldRef(const char *text, int16_t view, int16_t *kind, int16_t *field);
int16_t DbFindFieldByName(int16_t view, const char *text);
uint16_t DbFieldType(int16_t view, int16_t position);
// The database error box; answers what the box answered.
int16_t DbErrorBox(int16_t table, int16_t code);

} // extern "C"
