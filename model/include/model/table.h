// Tables: the table record (TBLREC) with its column entries and ruling
// records, the row blocks whose paragraphs are the cells, and the table's
// plain-text form used when text travels through the filters: a definition
// paragraph of keyword items, then one paragraph per row with the cells
// separated by ", ".
//
// Blocks of one table, in chain order:
//   1. the first row block;
//   2. the table-record block: type 0, flags TBL_HIDDEN_FLAGS, data TBLREC;
//   3. the other row blocks in row order: type = the cells' tag
//      ("Z_TBL_HEAD" for the heading rows, "Z_TBL_BODY" after them), flags
//      TBL_ROW_FLAGS; data = TBLROWHEAD, one TBLCOL per column, then the
//      cells' texts, each ended by 25;
//   4. the end block: type 3, flags TBL_HIDDEN_FLAGS, one byte 25.
// The table-record and end blocks are hidden, so text walking steps over
// them; export relies on the first row standing before the record block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

#pragma pack(push, 1)
// A column entry of TBLREC, and the same layout as a cell entry of a row's
// index, where it is the cell paragraph's PARAENTRY.
struct TBLCOL {
    uint16_t flags;       // TBLC_* straddle bits; higher bits the index's own
    uint16_t length;      // cell text with its 25 (a new cell: 1)
    uint16_t tag;         // near TAGNODE of the cell paragraph
    uint16_t width;       // TBLW_RELATIVE | weight, else 1/1200 inch
    uint8_t tint_colour;  // 0 = none
    uint8_t tint_pattern; // 0 = none
};

// A ruling override: a tag whose ruling applies to a range of cell edges.
// Lines are numbered from 0 at the top and left edge.
struct TBLRULE {
    uint16_t tag; // near TAGNODE
    uint16_t col1;
    uint16_t row1;
    uint16_t col2;
    uint16_t row2;
};

// Head of a row block.
struct TBLROWHEAD {
    uint16_t row; // from 0 within the table
    uint16_t cells;
    uint16_t x; // 4-13: set by composition, 0 when the row is made
    uint16_t top;
    uint16_t width;
    uint32_t height;
    MEMHANDLE table;      // the table-record block
    MEMHANDLE end;        // the end block
    uint16_t text_offset; // first cell's text: 20 + 10 x cells
};

// The table record's 90-byte head; column entries follow at col_offset (90)
// and ruling records at rule_offset (90 + 10 x columns).
struct TBLREC {
    uint16_t flags;       // TBLF_*
    uint16_t width;       // 1/1200 inch
    char box_name[14];    // 4
    uint16_t box_tag;     // 18
    char hgrid_name[14];  // 20
    uint16_t hgrid_tag;   // 34
    char vgrid_name[14];  // 36
    uint16_t vgrid_tag;   // 50
    uint8_t unit;         // 52: TBLU_* of the definition text
    uint8_t r53;          // 53: 0
    int32_t above;        // 54: 1/9600 inch
    int32_t below;        // 58
    int32_t vj_top;       // 62
    int32_t vj_bottom;    // 66
    uint16_t columns;     // 70
    uint16_t rows;        // 72
    int32_t hgutter;      // 74: 1/9600 inch
    int32_t vgutter;      // 78
    uint16_t rule_offset; // 82
    uint16_t rule_count;  // 84
    uint16_t col_offset;  // 86: 90
    uint16_t indent;      // 88: 1/1200 inch
};

// A row of the keyword table of the definition text.
struct TBLKEYWORD {
    uint16_t flags;    // TBLK_*
    char keyword[16];  // 0-padded
    char names[8];     // four 2-character value names
    uint16_t codes[4]; // one per value name
    uint16_t masks[4]; // one per value name
    uint8_t kind;      // TBLV_*
    uint8_t count;     // values; 255 = as many as there are
    uint8_t step;      // bytes between successive values in TBLREC
    uint8_t number;    // keyword number
    uint16_t offset;   // first value in TBLREC (ruling items: 0)
};
#pragma pack(pop)

static_assert(sizeof(TBLCOL) == 10, "TBLCOL is 10 bytes");
static_assert(offsetof(TBLCOL, tag) == 4 && offsetof(TBLCOL, width) == 6, "TBLCOL layout");
static_assert(offsetof(TBLCOL, tint_colour) == 8 && offsetof(TBLCOL, tint_pattern) == 9, "TBLCOL layout");
static_assert(sizeof(TBLRULE) == 10, "TBLRULE is 10 bytes");
static_assert(offsetof(TBLRULE, row1) == 4 && offsetof(TBLRULE, row2) == 8, "TBLRULE layout");
static_assert(sizeof(TBLROWHEAD) == 20, "TBLROWHEAD is 20 bytes");
static_assert(offsetof(TBLROWHEAD, x) == 4 && offsetof(TBLROWHEAD, height) == 10, "TBLROWHEAD layout");
static_assert(offsetof(TBLROWHEAD, table) == 14 && offsetof(TBLROWHEAD, text_offset) == 18,
              "TBLROWHEAD layout");
static_assert(sizeof(TBLREC) == 90, "TBLREC head is 90 bytes");
static_assert(offsetof(TBLREC, box_name) == 4 && offsetof(TBLREC, box_tag) == 18, "TBLREC layout");
static_assert(offsetof(TBLREC, hgrid_name) == 20 && offsetof(TBLREC, hgrid_tag) == 34, "TBLREC layout");
static_assert(offsetof(TBLREC, vgrid_name) == 36 && offsetof(TBLREC, vgrid_tag) == 50, "TBLREC layout");
static_assert(offsetof(TBLREC, unit) == 52 && offsetof(TBLREC, above) == 54, "TBLREC layout");
static_assert(offsetof(TBLREC, vj_bottom) == 66 && offsetof(TBLREC, columns) == 70, "TBLREC layout");
static_assert(offsetof(TBLREC, hgutter) == 74 && offsetof(TBLREC, vgutter) == 78, "TBLREC layout");
static_assert(offsetof(TBLREC, rule_offset) == 82 && offsetof(TBLREC, rule_count) == 84, "TBLREC layout");
static_assert(offsetof(TBLREC, col_offset) == 86 && offsetof(TBLREC, indent) == 88, "TBLREC layout");
static_assert(sizeof(TBLKEYWORD) == 48, "TBLKEYWORD is 48 bytes");
static_assert(offsetof(TBLKEYWORD, names) == 18 && offsetof(TBLKEYWORD, codes) == 26, "TBLKEYWORD layout");
static_assert(offsetof(TBLKEYWORD, masks) == 34 && offsetof(TBLKEYWORD, kind) == 42, "TBLKEYWORD layout");
static_assert(offsetof(TBLKEYWORD, number) == 45 && offsetof(TBLKEYWORD, offset) == 46, "TBLKEYWORD layout");

#define TBLREC_HEAD_BYTES 90
#define TBLCOL_BYTES 10
#define TBLRULE_BYTES 10
#define TBLROWHEAD_BYTES 20
#define TBL_SCRATCH_BYTES 4192 // the chapter-file buffer that holds an imported record
#define TBL_KEYWORDS 21
#define TBL_HIDDEN_FLAGS 0x0E40 // table-record and end blocks
#define TBL_ROW_FLAGS 0x0900    // row blocks
#define TBL_END_TYPE 3
#define TBL_TAG_HEAD "Z_TBL_HEAD"
#define TBL_TAG_BODY "Z_TBL_BODY"

// TBLREC flags.
enum {
    TBLF_KEEP = 0x0001,
    TBLF_WIDTH_MODE = 0x000E, // 2 << 1: the width given; a new table has 4 << 1
    TBLF_WIDTH_GIVEN = 0x0004,
    TBLF_ALIGN = 0x0070,
    TBLF_LEFT = 0x0010,
    TBLF_CENTRE = 0x0020,
    TBLF_RIGHT = 0x0040,
    TBLF_BOX = 0x0080,
    TBLF_HGRID = 0x0100,
    TBLF_VGRID = 0x0200,
    TBLF_INDENT = 0x0400
};

// Units of the definition text (TBLREC byte 52).
enum { TBLU_INCH = 1, TBLU_CM = 2, TBLU_PICA = 4, TBLU_POINT = 8 };

// Column and cell entry bits.
enum {
    TBLC_VSTRADDLE = 0x01,
    TBLC_VTOP = 0x02,
    TBLC_VBOTTOM = 0x04,
    TBLC_HSTRADDLE = 0x08,
    TBLC_HFIRST = 0x10,
    TBLC_HLAST = 0x20
};
#define TBLW_RELATIVE 0x8000
#define TBLW_NEW_COLUMN 0x8001 // a relative share of 1

// Keyword flags.
enum {
    TBLK_FINE = 0x01,     // values in 1/9600 inch (else 1/1200)
    TBLK_MEASURE = 0x02,  // the unit applies
    TBLK_RELATIVE = 0x08, // a value may start with the first value name's letter
    TBLK_RULING = 0x10,   // the item expands into a ruling record
    TBLK_SETS_UNIT = 0x80 // the value sets the unit of later measurements
};

// Value kinds.
enum {
    TBLV_TAG_NAME = 1,
    TBLV_NAME_BYTE = 2,
    TBLV_NAME_WORD = 3,
    TBLV_NUMBER_BYTE = 4,
    TBLV_NUMBER_WORD = 5,
    TBLV_MEASURE_WORD = 7,
    TBLV_MEASURE_LONG = 9,
    TBLV_RULE_TAG = 10,
    TBLV_RULE_RANGE = 11
};

// Keyword numbers.
enum {
    TBLKW_COLUMNS = 1,
    TBLKW_COLWIDTHS,
    TBLKW_BOX,
    TBLKW_HGRID,
    TBLKW_VGRID,
    TBLKW_WIDTH,
    TBLKW_ABOVE,
    TBLKW_BELOW,
    TBLKW_VJTOP,
    TBLKW_VJBOT,
    TBLKW_HGUTTER,
    TBLKW_VGUTTER,
    TBLKW_DIMENSION,
    TBLKW_ALIGN,
    TBLKW_RULE,
    TBLKW_KEEP,
    TBLKW_INDENT,
    TBLKW_L0,
    TBLKW_L1,
    TBLKW_L2,
    TBLKW_L3
};

extern const TBLKEYWORD tbl_keywords[TBL_KEYWORDS];

// The record's column entries and ruling records (null when the record's
// offsets put them outside bytes).
TBLCOL *tbl_columns(TBLREC *rec, size_t bytes);
TBLRULE *tbl_rules(TBLREC *rec, size_t bytes);
// Bytes of a record with its entries: 90 + 10 x (columns + ruling records).
size_t tbl_record_bytes(const TBLREC *rec);

// The row whose keyword equals name without regard to case; none: null.
const TBLKEYWORD *tbl_find_keyword(const char *name, const TBLKEYWORD *table, int count);

// Parses a definition paragraph (len bytes, up to its 25) into the record
// in rec, a buffer of capacity bytes (at most TBL_SCRATCH_BYTES are used):
// finds or creates the four generated ruling tags, sets the unit to inches,
// then stores every keyword item. Unknown keywords and value names are
// ignored; columns and ruling records are kept to what the buffer and a
// row block hold, and widths beyond the column count are ignored. Never
// writes outside rec[0 .. capacity).
void tbl_read_definition(const uint8_t *text, uint16_t len, TBLREC *rec, size_t capacity);

// Writes the definition paragraph of a record (rec_bytes long) into out
// (size bytes), whole items only, and its closing 25; answers the end of
// the output (past the 25).
uint8_t *tbl_write_definition(const TBLREC *rec, size_t rec_bytes, uint8_t *out, size_t size);

// Copies one cell's text (len bytes, up to its 25) into out, doubling
// every comma-space; attribute records and embedded items are copied
// whole, and only whole units that fit in limit bytes. Answers the bytes
// written (the 25 is not written).
uint16_t tbl_row_export_text(const uint8_t *cell, uint16_t len, uint8_t *out, uint16_t limit);

// What a cell of an imported row carried besides its text.
struct TBLCELLMARK {
    uint8_t tint_colour;
    uint8_t tint_pattern;
};

// Takes the cell at offset of an imported row text (len bytes, up to its
// 25): copies it into out, undoing the doubled comma-space, and ends it
// with 25; *length receives the bytes written with the 25. A hidden-text
// item whose text starts with "B" or "b" carries the cell's tint (colour +
// 48, pattern + 48): it goes into *mark and is not copied. At most limit
// bytes are written; the rest of a longer cell is passed over. Answers the
// offset of the next cell, or the offset of the row's end when this was
// the last.
uint16_t tbl_next_cell(uint8_t *out, uint16_t *length, uint16_t limit, uint16_t offset, const uint8_t *row,
                       uint16_t len, TBLCELLMARK *mark);

// Finds or adds the paragraph tag of a table part (copying the default
// tag); an empty name means the grid tag. A tag added now gets the
// generated-tag defaults: no indents, shown with table rules, no function
// key, and a ruling block by its name's place among the four generated
// ruling tags. Answers the tag, or 0 when it cannot be made.
NEARPTR tbl_generated_tag(const char *name);

// Names of the four generated ruling tags (0 none, 1 grid, 2 box, 3
// thick), from the message file.
const char *tbl_ruling_tag_name(int n);

// Column widths of a row (1/1200 inch) for a net width: fixed columns take
// their widths; the rest is shared by the relative columns in proportion
// to their weights (a weight of 0 counts as 1), the remainder going one
// unit per weight to the first of them, and each gets at least 1. Answers
// the row's width: net, or the sum of the fixed widths when no column is
// relative.
int32_t tbl_column_widths(const TBLCOL *cols, int count, int32_t net, int32_t *widths);
