// Table editing: the table selection and its cell grid, clicks and drags in
// table mode, inserting rows and columns, joining and splitting cells,
// cell tints, ruling overrides, cut, copy and paste of rows, columns and
// whole tables, and the data exchange of the table dialog. Every change
// works on the blocks of one table (model/table.h) and marks the frame's
// file and the chapter changed.
//
// Rows of a vertical straddle move together: a row selection that cuts
// into a straddle takes the whole straddle, and rows are inserted above a
// straddle, never inside it.
#pragma once

#include <cstdint>
#include <vector>

#include "edit/tables.h"
#include "model/model.h"
#include "model/table.h"

// Messages.
#define MSG_TBL_NAMES 1094        // field 8 the grid tag, 9 the box tag
#define MSG_TBL_ROWS_OR_COLS 1134 // four numbers: rows, columns, first row, first column
#define MSG_TBL_WHOLE 1135
#define MSG_TBL_NO_CELLS 1137
#define MSG_TBL_INSERT_ROWS 1141 // count, position
#define MSG_TBL_INSERT_COLS 1142
#define MSG_TBL_CLIP_MISMATCH 1129

// Kinds of the Table menu.
enum {
    TBLM_INSERT_ROW = 0,
    TBLM_INSERT_COLUMN = 1,
    TBLM_JOIN = 2,
    TBLM_SPLIT = 3,
    TBLM_TINT = 4,
    TBLM_COLUMN_WIDTH = 5,
    TBLM_NORMAL_RULES = 6
};
// Kinds of cut, copy and paste, and of the table clipboard copy.
enum { TBLX_CUT = 0, TBLX_COPY = 1, TBLX_PASTE = 2 };
enum { TBLK_ROWS = 0, TBLK_COLUMNS = 1, TBLK_TABLE = 2 };
// Undo operations.
#define TBL_UNDO_CUT 21
#define TBL_UNDO_COPY 22
#define TBL_UNDO_PASTE 23

#define TBL_STRADDLE_BITS 0x3F
#define TBL_VSTRADDLE_BITS 0x07
#define TBL_MIN_COLUMN 300 // a dragged column is at least this plus the gutter
#define TBL_NEXT_COLUMN_SLACK 150
#define TBL_GRID_NEAR 523 // grid entries kept in the first buffer
#define TBL_GRID_MAX 8192
#define TBL_DEFAULT_GUTTER 533 // four points in 1/9600 inch
#define TBL_NEW_FLAGS 0x0394
#define TBL_NEW_RULE_OFFSET 120

// The table selection: the frame showing the table, its record block, and
// grid lines [row1, row2) x [col1, col2). row1 = -1: the table as a whole,
// no cells.
struct TBLSEL {
    NEARPTR frame;
    MEMHANDLE table;
    int16_t row1, col1, row2, col2;
};
extern TBLSEL tbl_sel;

// A crossing of a row line and a column line (8 bytes, page units).
#pragma pack(push, 1)
struct TBLGRIDPT {
    int16_t x, y;
    uint16_t row, col;
};
#pragma pack(pop)
static_assert(sizeof(TBLGRIDPT) == 8, "grid entry is 8 bytes");

// Defaults remembered for the next new table (1/9600 inch).
extern int32_t tbl_default_hgutter, tbl_default_vgutter;

// What the drags take from the window: while the button is held, track
// answers 1 with the pointer (page units; at the release it answers 0 with
// the pointer where the button went up); xor_box shows an outline in place
// of the one shown before (null: none); width shows a dragged column width (1/1200 inch). Null entries:
// the button is already up, nothing is shown.
struct TBLEDITHOST {
    void *ctx;
    int (*track)(void *ctx, int16_t *x, int16_t *y);
    void (*xor_box)(void *ctx, const MDLRECT *page);
    void (*width)(void *ctx, int32_t width);
};
void tbl_set_edit_host(const TBLEDITHOST *host); // null: none

// ---- The table's blocks ----

// The table's row blocks in row order (the first row stands before the
// record block); its end block into *end.
std::vector<MEMHANDLE> tbl_row_blocks(MEMHANDLE table, MEMHANDLE *end);
// The record block of the table a block belongs to (a row, the record or
// the end block); 0 when none.
MEMHANDLE tbl_of_block(MEMHANDLE block);
// A copy of the record (head, columns, rules); false when unreadable.
bool tbl_read_record(MEMHANDLE table, std::vector<uint8_t> *out);

// ---- Selection and grid ----

void tbl_select(NEARPTR frame, MEMHANDLE table, int row1, int col1, int row2, int col2);
// Grid entries of the selected table from where composition set its rows;
// gives the count (the entries in *out).
int tbl_grid_build(std::vector<TBLGRIDPT> *out);
// The grid point nearest to (x, y) (smallest sum of distances); -1 none.
int tbl_grid_nearest(const std::vector<TBLGRIDPT> &grid, int16_t x, int16_t y);

// A table-mode click at (x, y) on a block of frame; with column_width the
// column-width drag runs, else the cell selection. out: the frame.
void tbl_click(int column_width, int extend, NEARPTR frame, MEMHANDLE block, int16_t x, int16_t y,
               NEARPTR *out);
void tbl_select_drag(NEARPTR frame, int extend, int row_line, int col_line, int16_t x, int16_t y);
// The column-width drag from grid line col_line; gives the width stored
// (1/1200 inch), 0 when nothing changed.
int32_t tbl_colwidth_drag(NEARPTR frame, int row_line, int col_line, int16_t x, int16_t y);

// ---- Commands ----

// The Table menu (TBLM_*); alert 1137 without selected cells. 1 when the
// table changed.
int tbl_menu_command(int kind);
// A "Custom Rules..." entry: the ruling tag of that name is applied to the
// selection. 1 when the table changed.
int tbl_menu_ruling(const char *tag_name);
// TBLX_CUT, TBLX_COPY, TBLX_PASTE. 1 when something was done. While Undo
// runs, the paste that undoes a whole-table cut puts the table back where
// it was cut from (no cells are selected then), selected whole.
int tbl_cut_copy_paste(int kind);

// The operations behind them, on the selection.
int tbl_insert_rows(int count, MEMHANDLE source_first, int source_rows);
int tbl_insert_columns(int count, MEMHANDLE source_first, int source_columns);
void tbl_join_split(int join);
// Drops the overrides on the selection's edges; with a tag appends one for
// the selection.
void tbl_apply_ruling(NEARPTR tag);

// The table clipboard copy: its first block (the chain of a table), kind
// and size.
struct TBLCLIP {
    MEMHANDLE first;
    int kind;
    uint16_t rows, columns;
};
extern TBLCLIP tbl_clip;
void tbl_clip_release(void);

// ---- The table dialog ----

int tbl_head_rows(MEMHANDLE row);
void tbl_dialog_get(int new_table, uint16_t *width, uint16_t *head_rows, TBLDLGDATA *data);
// Makes the new table after the current block (or applies the dialog to
// the selected one); gives the new table's record block (0 when none).
MEMHANDLE tbl_dialog_apply(int new_table, const TBLDLGDATA *data, uint16_t head_rows, MEMHANDLE after);

// ---- Confirmation ----

// The alert text of a message: "{a/b}" becomes a (plural 0) or b, "%1" to
// "%4" the numbers given (count of them in n). Into out (size bytes).
void tbl_confirm_text(const char *message, int plural, const int *numbers, int n, char *out, int size);
// Shows message with count and position; 1 when the first button is chosen.
int tbl_confirm(int plural, int message, int count, int position);
// The four-number form; gives the button chosen.
int tbl_confirm4(int message, int rows, int columns, int row, int column);
