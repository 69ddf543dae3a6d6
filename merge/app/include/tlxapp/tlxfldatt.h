// Field Attributes of the current view's field entries: the tag, the texts
// around the field, its format and what to write when it is missing or
// repeats, with the field palette beside the dialog to switch fields.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    FA_FORMAT = 128,
    FA_MISSING = 129,
    FA_REPEAT = 130,
    FA_DICTS = 131,
    FA_TABLES = 132,
    FA_OPTIONS = 134,
    FA_TAG_LABEL = 135,
    FA_TAG = 136,
    FA_AS_NAME = 137,
    FA_BEFORE = 139,
    FA_AFTER = 141,
    FA_COPY = 142,
    FA_APPLY = 143,
    FA_RESET = 144,
    FA_FIRST_MARK = 145, // the indicators of Format ... Options, in that order
    FA_HELP = 2300,
    MR_TAG_LABEL = 128,
    MR_TAG = 129,
    MR_AS_NAME = 130,
    MR_TEXT = 131,
    MR_MISSING_HELP = 2700,
    MR_REPEAT_HELP = 2300,
    DC_FIRST_COMBO = 136, // field substitution ... event, items 14-19
    DC_HELP = 1500,
    FO_TYPE_LABEL = 128,
    FO_TYPE = 129,
    FO_GROUP = 130,
    FO_INDEX = 131,
    FO_SUPPRESS = 132,
    FO_CAPTURE = 133,
    FO_FOOTNOTE = 134,
    FO_HELP = 1900,
    TP_TAGS = 102,
};

// The messages of the field-switching protocol, sent to the current dialog.
enum {
    FA_PALETTE_FIELD = WM_USER + 64, // wparam: base type of the field chosen in the list palette
    FA_USE_FIELD = WM_USER + 65,
    FA_TAG_CHOSEN = WM_USER + 68, // lparam: the tag name
    FA_STORE = WM_USER + 129,     // lparam: a word holding 1; the dialog stores and clears it
    FA_LOAD = WM_USER + 130,      // wparam: base type, lparam: the field's name or null
};

// Tells the current dialog that another field was chosen (the shell's
// switch hook); the dialog's answer.
LRESULT FldSwitchField(int16_t field, int16_t flag);

LRESULT FldAttrDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT FldMissingDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT FldRepeatDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT FldDictsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT FldOptsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The tag palette of the recipe's tag source file (item 219); null and
// nothing opened when the recipe names none.
HWND FldShowTagPalette(HWND owner);
void FldCloseTagPalette(void);
LRESULT FldTagPalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The Field Attributes command.
int16_t FldRunAttributes(HWND main);
// Runs a formatter's own format dialog over the shared format record, which
// holds the format to edit; 1 when the formatter stored an edited format
// there, 0 on Cancel or when the formatter has no dialog.
int16_t FldRunFormatter(HWND owner, int16_t formatter);
// Which indicators are on (bit 0 Format ... bit 5 Options) for a field.
uint16_t FldAttrIndicatorBits(int16_t field);

} // extern "C"
