// Global Attributes: the four texts of the current view that the output
// writes before the first record, between records, for empty records and
// after the last one.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum { GLB_FIRST_TEXT = 132, GLB_TABLE = 136, GLB_TABLE_MARK = 137, GLB_HELP = 2100 };

enum {
    TO_DEFINITION_GROUP = 128,
    TO_NO_HEADERS = 129,
    TO_PREDEFINED = 130,
    TO_FILE = 132,
    TO_SELECT = 134,
    TO_INTERVAL1 = 139,
    TO_FRAME1 = 140,
    TO_SWATCH1 = 141,
    TO_INTERVAL2 = 143,
    TO_FRAME2 = 144,
    TO_SWATCH2 = 145,
    TO_HELP = 3900,
};

// Table Processing Options of the current view: column headers, a
// predefined table definition file and two alternating row tints.
LRESULT GlbTableOptDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT GlbGlobalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The Global Attributes command.
int16_t GlbRunGlobal(HWND main);

} // extern "C"
