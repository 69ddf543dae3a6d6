// The sort keys of the current view (Select Sort Fields and the Sort
// Options of a key) and the editor of the view's sort table.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

enum {
    SORT_MAX_KEYS = 64,
    SORT_KEY_TOTAL = 251, // the key lengths of a view add up to at most this
    SORT_ARRANGE = 200,
    SORT_CUT = 201,
    SORT_COPY = 202,
    SORT_PASTE_ABOVE = 203,
    SORT_PASTE_BELOW = 204,
    SORT_OPTIONS = 205,
    SORT_ADD = 206,
    SORT_DISPLAY = 207,
    SORT_TABLE = 208,
    SORT_KEYS = 209,
    SORT_REMAINING = 212,
    SORT_UP = 220,
    SORT_DOWN = 221,
    SORT_HELP = 3700,
    OPT_FIELD_DICT = 129,
    OPT_STRING_DICT = 130,
    OPT_SORT_AS = 131,
    OPT_CHARACTERS = 132,
    OPT_NUMERIC = 133,
    OPT_LENGTH = 135,
    OPT_REMAINING = 136,
    OPT_STRING_LABEL = 137,
    OPT_HELP = 3800,
};

LRESULT SortDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Sort Options of the key whose index is the parameter.
LRESULT SortOptsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The Record Sorting command.
int16_t SortRunSortFields(HWND main);
// 20 for numeric and currency fields, 252 for memos, else the field's length.
int16_t SortDefaultKeyLength(int16_t field);

// The editor's command line: the editor (preference "editor", "notepad" by
// default), a blank, and the view's sort table in the program directory
// ("ansi.srt" without a view or a name), quoted when it holds a blank.
void SortEditCommand(char *out, size_t size);
// Starts the editor; 0 after message 31 when it cannot be started.
int16_t SortEditTable(HWND owner);

} // extern "C"
