// The field list palette (FLDPAL) of the dialogs that choose fields of the
// current view, and the Record Selection dialog that edits the view's
// selection conditions.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    FLDPAL_LIST = 101,
    FLD_SWITCHED = WM_USER + 64, // to the current dialog: the palette's field changed
    FLD_CHOSEN = WM_USER + 65,   // to the current dialog: a double click in the palette
};

HWND FldShowFieldList(HWND owner);
void FldCloseFieldList(void);
void FldFillFieldList(HWND list);
// Shows the field's type on the status bar; answers its base type.
int16_t FldShowFieldType(int16_t field);
// The palette's selected entry (-1 for none) and its text into text (may be
// null; at least 300 bytes).
int16_t FldPaletteText(char *text);
LRESULT FldPalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// ---- Record Selection ----

enum {
    RS_MAX_CONDS = 64,
    RS_HEADING = 224,
    RS_WITH = 225,
    RS_EXCEPT = 226,
    RS_OP_FIRST = 228, // "<" to ">=": 228-233
    RS_IGNORE_CASE = 223,
    RS_OR = 235,
    RS_AND = 236,
    RS_LIST = 237,
    RS_ADD = 238,
    RS_VALUE = 240,
    RS_APPLY = 241,
    RS_CUT = 243,
    RS_COPY = 244,
    RS_PASTE_ABOVE = 245,
    RS_PASTE_BELOW = 246,
    RS_FALSE = 247,
    RS_TRUE = 248,
    RS_DISPLAY = 249,
    RS_HELP = 3500,
};

LRESULT SelRecSelDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The value parsers: 1 when the text is valid, 0 after their message.
int16_t SelParseNumberValue(HWND owner, const char *text, double *out);
int16_t SelParseDateValue(HWND owner, const char *text, double *out);
// Shows the view's selected and sorted records.
int16_t SelRecSelDisplay(HWND owner, int16_t view);
// The Record Selection command.
int16_t SelRunRecordSelection(HWND main);

} // extern "C"
