// The database viewer: the grid of a view's records (class DBVIEWERTABLE),
// the viewer window around it (class DBVIEWER) with its bar and help bar,
// the Field Contents dialog of memos and the record display dialog.
#pragma once

#include "tlx/dbview.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

enum {
    VIEWER_MAX_COLUMNS = 1600,
    VIEWER_NAME_SIZE = 34, // a column's name, at most 33 characters
    VIEWER_ROW_DIVIDE = 32768,
    VIEWER_GRID_ID = 100,
    VIEWER_BAR_ID = 201, // the buttons in the bar
    VIEWER_HELP_BAR_ID = 102,
    VIEWER_TYPE_TEXT = 101, // in the bar
    VIEWER_LENGTH_TEXT = 102,
    VIEWER_NARROWEST = 10, // a column resized narrower keeps this many pixels
};

// Messages of the grid.
enum {
    GRID_COMPRESS = 1024,
    GRID_EXPAND = 1025,
    GRID_GET_COLUMN = 1026,
    GRID_GET_ROW = 1027,
    GRID_SHOW_MEMO = 1028,
    GRID_SHOW_RECORD = 1029,
    GRID_FULL_SIZE = 1030, // lparam RECT *
    GRID_SELECT = 1031,    // wparam column, lparam row
    GRID_COLUMN_TYPE = 1032,
    VIEWER_SELECT = 1152, // to the viewer window: passed to the grid as GRID_SELECT
};

// Notification codes of the grid (WM_COMMAND of control 100 to its parent).
enum { GRID_ROW_CHANGED = 0, GRID_COLUMN_CHANGED = 1 };

// Commands of the viewer's bar buttons.
enum {
    VB_COMPRESS = 300,
    VB_EXPAND = 301,
    VB_SUBVIEW = 303,
    VB_SEARCH = 304,
    VB_CLOSE_ALL = 306,
    VB_CLOSE = 307,
};

#pragma pack(push, 1)
// One column of the grid.
typedef struct tagVIEWERCOL {
    char name[VIEWER_NAME_SIZE];
    int16_t left; // from the first visible column
    int16_t width;
    int16_t old_width; // before compressing
} VIEWERCOL;
#pragma pack(pop)
static_assert(sizeof(VIEWERCOL) == 40, "column record size");
static_assert(offsetof(VIEWERCOL, left) == 34, "column offset field");

// Mouse flags of the grid.
enum { GM_BORDER = 1, GM_HEADER = 2, GM_ROWNUM = 4, GM_CELLS = 8, GM_DRAGGING = 16 };

// The state of one grid window.
typedef struct tagVIEWERTABLE {
    int16_t view;
    RECBUFSET *set;
    int32_t loaded; // the row whose record the buffers hold, -1 none
    VIEWERCOL *cols;
    int16_t compressed;
    int16_t cur_col; // -1: a whole row is selected
    int32_t cur_row; // -1: a whole column is selected
    int32_t top;
    uint32_t count;
    int16_t first_col;
    int16_t col_count;
    int32_t divisor; // the vertical scroll bar counts rows / divisor
    int16_t rownum_width;
    int16_t header_height;
    int16_t row_height;
    int16_t grid_width;
    int16_t grid_height;
    int16_t mouse; // GM_*
    int16_t drag_x;
    int16_t drag_col;
    RECT sub_rect; // where a sub-view's viewer was last shown
    HDC cell_dc;   // the empty raised cell of the row-number column
    HBITMAP cell_bitmap;
    HBITMAP cell_old;
    HWND hwnd;
} VIEWERTABLE;

// The grid's state (null before creation).
VIEWERTABLE *ViewerTableState(HWND grid);
LRESULT ViewerTableWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ViewerWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ViewerBarDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ViewerMemoDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ViewerRecordDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Registers DBVIEWER and DBVIEWERTABLE; FALSE when either fails.
BOOL ViewerRegisterClasses(HINSTANCE instance);
// The viewer, modal over owner, on view (title and index file may be null);
// answers 1.
int16_t ViewerOpen(HWND owner, HINSTANCE instance, int16_t view, const char *title, const char *index_file);
// "v%d:%s": the view's number and its main table's file name without
// directory and extension (valid until the next call).
const char *ViewerViewName(int16_t view);
// Loads the row's record into the grid's buffers (row -1: none).
void ViewerLoadRow(VIEWERTABLE *t, int32_t row);
// The row a viewer last closed on (its grid's current row).
extern int32_t tlx_viewer_last_row;
// The screen rectangle of the viewer window last closed (empty at start).
extern RECT tlx_viewer_rect;

// The record display dialog's services.
void RecDispFill(HWND dialog, int16_t line, int16_t top, int16_t view);
int16_t RecDispSearch(HWND dialog, int16_t position, const char *pattern, int16_t backward,
                      int16_t ignore_case, int16_t view);

// Controls of the record display dialog.
enum {
    RD_PREV = 256,
    RD_NEXT = 257,
    RD_FIRST = 258,
    RD_LAST = 259,
    RD_SEARCH_TEXT = 260,
    RD_FORWARD = 261,
    RD_BACKWARD = 262,
    RD_CAPTION = 263,
    RD_NAMES = 264,
    RD_VALUES = 265,
    RD_SCROLL = 266,
    RD_IGNORE_CASE = 267,
    RD_HELP = 9,
    RD_LINES = 11, // the fields shown at a time
    RD_HELP_CONTEXT = 1600,
};

} // extern "C"

// The view index file the next grid created opens its view with (null:
// none); the viewer sets it around the grid's creation.
extern const char *tlx_viewer_index_file;
