// The table builder's database viewer (DBVIEW) and field palette (FLDPAL): one record of the open
// table at a time as field names and values, record navigation, a search
// in one field without regard to case, and the dump of a memo's text into
// MEMTEMP.TXT for the outside text viewer.
#pragma once

#include "win/types.h"

#include <cstdint>

extern "C" {

// Controls of DBVIEW.
enum {
    VW_NEXT = 256,
    VW_PREV = 257,
    VW_FIRST = 258,
    VW_LAST = 259,
    VW_SEARCH_TEXT = 260,
    VW_FORWARD = 261,
    VW_BACKWARD = 262,
    VW_RECORD_LINE = 263,
    VW_VALUES = 264,
    VW_NAMES = 265,
    VW_SCROLL = 266,
    VW_HELP = 9,
    VW_ROWS = 11, // rows shown at a time
    VW_HELP_CONTEXT = 1200,
};

// Runs the viewer modally on the table open in the engine; the caller
// opens and closes the table.
int ViewOpen(HWND owner);
LRESULT VIEWDATABASEDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Starts the program directory's program with the command tail ("VIEW
// ..."); the program's path is quoted when it holds blanks. 1 when started.
int ViewRunViewer(HWND owner, const char *tail);
// Writes the memo whose first block is block, of a table of that version
// (the version byte's low seven bits), into the file; the memo file's size
// bounds what is read. 1 when text was written, 0 for an empty memo, -1
// when the file cannot be made.
int ViewDumpMemo(uint32_t block, int version, uint32_t memo_size, const char *path);
// The table opened, shown in the viewer (it becomes item 202) and closed;
// 0 when it does not open.
int ViewTable(HWND owner, const char *path);
// Command 4016: the output table (item 240) opened, shown and closed.
int AppViewOutput(HWND main);

// The field palette (FLDPAL): its list and the messages it answers.
enum {
    FP_LIST = 101,
    FP_FILL = 16,            // fill with the recipe's field names, field 0 current
    FP_GET_TEXT = 4,         // lparam: a buffer of 21 bytes for the selected text
    FP_SELECT = 0x0400 + 51, // wparam: the entry to select
};
LRESULT FIELDSPALETTEDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The palette of the definition dialogs, made and filled when there is none.
HWND AppOpenPalette(HWND main);
void AppClosePalette(void);

} // extern "C"
