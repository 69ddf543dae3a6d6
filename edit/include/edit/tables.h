// Editing services that table editing calls: the clipboard's table format
// and the Insert/Edit Table and cell fill dialogs. Until they are in place
// each answers "nothing": nothing is written to or read from the
// clipboard, and the dialogs are cancelled.
#pragma once

#include <cstdint>

#include "shell/lmmem.h"

#define TBLDLG_NAME_CHARS 14

// What the table dialog shows and changes: a copy of the table record's
// 90-byte head, the three ruling tag names as text fields, and the number
// of heading rows.
struct TBLDLGDATA {
    uint8_t head[90];
    char box_name[TBLDLG_NAME_CHARS + 1];
    char hgrid_name[TBLDLG_NAME_CHARS + 1];
    char vgrid_name[TBLDLG_NAME_CHARS + 1];
    uint16_t head_rows;
};

// Hands a table to the clipboard: the chain from its first row block to its
// end block, its kind (0 rows, 1 columns, 2 the whole table) and size. 1
// when the clipboard took it (the blocks stay the caller's).
int clip_copy_table(MEMHANDLE first, int kind, uint16_t rows, uint16_t columns);
// The table on the clipboard as a new chain of blocks for the caller, with
// its kind and size; 1 when the clipboard holds one.
int clip_paste_table(MEMHANDLE *first, int *kind, uint16_t *rows, uint16_t *columns);
// The cell fill dialog opened on a colour and pattern; 1 when OK was
// pressed (both then hold the choice).
int prop_cell_tint(uint8_t *colour, uint8_t *pattern);
// The Insert/Edit Table dialog over the exchange record; 1 when OK was
// pressed.
int prop_table_dialog(int new_table, TBLDLGDATA *data);
