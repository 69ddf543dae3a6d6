// The processing settings of a recipe: Process Output (the output file,
// the target document, the records, append or replace, and the choice to
// process, publish or only keep the settings) and its Auto Print settings.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    OD_OUTPUT = 127,
    OD_OUTPUT_SELECT = 128,
    OD_TARGET_LABEL = 129,
    OD_TARGET = 130,
    OD_TARGET_SELECT = 131,
    OD_AUTO_PRINT = 132,
    OD_AUTO_MARK = 133,
    OD_DATA_GROUP = 134,
    OD_APPEND = 135,
    OD_REPLACE = 136,
    OD_START = 140,
    OD_FROM_DISPLAY = 141,
    OD_RECORDS = 143,
    OD_ALL_RECORDS = 144,
    OD_PROCESS = 146,
    OD_PUBLISH = 147,
    OD_NO_PROCESSING = 148,
    OD_HELP = 3100,
    AP_NONE = 160,
    AP_AT_END = 161,
    AP_EVERY = 162,
    AP_COUNT = 163,
    AP_COUNT_LABEL = 164,
    AP_HELP = 4100,
};

// Filter flags the processing settings look at.
enum { FLT_TARGET_DOC = 0x01, FLT_STYLE = 0x02, FLT_STYLE_REQUIRED = 0x04, FLT_AUTO_PRINT = 0x20 };

enum {
    PM_METHOD = 128,
    PM_OPTION_LABEL = 130,
    PM_OPTION = 131,
    PM_PACKAGE = 134,
    PM_STYLE = 136,
    PM_STYLE_SELECT = 137,
    PM_STYLE_LABEL = 138,
    PM_HELP = 3300,
};

// Process Method: the view's processing method, the option of All Tagged,
// the publishing package and its style sheet. Answers 1.
LRESULT OutProcMethodDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int OutRunProcMethod(HWND main);

LRESULT OutOutputDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT OutAutoPrintDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Runs OUTPUT: 146 Process, 147 Process && Publish, 1 No Processing, 2 Cancel.
int OutRunOutputDialog(HWND main);
// A number with its base taken from its prefix ("0x" hexadecimal, "0"
// octal, else decimal); an empty text is 0. Anything after the number or a
// value out of range shows message 12 and answers 0; 1 when it passes.
int16_t OutParseNumber(HWND dialog, const char *text, long *number);
// Whether two DOS paths name the same file: their full forms compared
// without regard to case.
int16_t OutSamePath(const char *a, const char *b);

} // extern "C"
