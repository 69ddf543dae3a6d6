// DTP Table Settings of the current field: its column headers and tags,
// its background tints and the links of its header cells.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    TB_NORMAL = 135,
    TB_MISSING = 138,
    TB_HEADER1 = 150,
    TB_HEADER2 = 152,
    TB_HEADER3 = 154,
    TB_LINK_GROUP = 160,
    TB_LINK_LEFT = 162,
    TB_LINK_UP = 164,
    TB_HELP = 4200,
    TB_STORE = WM_USER + 129, // stores the shown field's settings
    TB_LOAD = WM_USER + 130,  // shows the current field's settings
};

LRESULT FldTablesDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Runs the dialog for the current field; its answer.
int16_t FldRunTables(HWND owner);

} // extern "C"
