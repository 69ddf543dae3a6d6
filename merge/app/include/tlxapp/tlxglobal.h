// Global Attributes: the four texts of the current view that the output
// writes before the first record, between records, for empty records and
// after the last one.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum { GLB_FIRST_TEXT = 132, GLB_TABLE = 136, GLB_TABLE_MARK = 137, GLB_HELP = 2100 };

LRESULT GlbGlobalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The Global Attributes command.
int16_t GlbRunGlobal(HWND main);

} // extern "C"
