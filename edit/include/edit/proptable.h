// The table dialogs: Insert/Edit Table (rows, columns, rules, alignment,
// width and spacing of a table) and Set Column Width (each column fixed or
// a proportion of the width left).
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

// The units of the dialogs' measurement fields (0 inches, 1 centimetres,
// 2 picas and points, 3 points), kept while the program runs: the indent
// and width fields, the spacing fields, the column width field.
extern int16_t prop_table_unit, prop_table_space_unit, prop_colw_unit;
// Set once the column width warning has been shown; it is not shown again.
extern int16_t prop_colw_warned;

enum {
    PROP_TABLE_HELP = 2331,
    PROP_COLW_HELP = 2254,
    MSG_TBL_CURSOR_MID = 85,  // the cursor is inside a paragraph
    MSG_TBL_NO_TABLE = 86,    // no table, or a frame that takes none
    MSG_TBL_COLW_FIXED = 2001 // a fixed column width was changed
};

// Insert/Edit Table: insert 1 makes a table at the text cursor (text mode)
// or next to the current table (table mode), insert 0 changes the current
// table. 1 on OK; prop_req says what the command asks of the view.
int16_t prop_table(int16_t insert);
// Set Column Width of the current table's columns, starting at the current
// cell's column; alert 1137 without a current cell. 1 on OK.
int16_t prop_column_widths(void);

// The dialog procedures.
LRESULT WTABLEDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WCOLSETG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

} // extern "C"
