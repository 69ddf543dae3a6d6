// The database side of a recipe: Select Database (the main table and its
// character set) and Table Join (further tables, their joins as lookups or
// sub-views, replacing the main table), with the character-set controls
// they share.
#pragma once

#include "rax/rax.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum { DB_MAX_JOINS = 64, DB_MAX_CALC = 64 };

// Controls of the dialogs.
enum {
    DB_FILE_NAME = 101, // SELECTDB: the main table's file name
    DB_SELECT = 102,
    DB_DISPLAY = 103,
    DB_ADD_JOINS = 104,
    DB_CHARSET_GROUP = 120, // the character-set group: box, ANSI, PC, combo
    DB_CHARSET_ANSI = 121,
    DB_CHARSET_PC = 122,
    DB_CHARSET_COMBO = 123,
    JN_VIEWS = 130,
    JN_FIELDS = 131,
    JN_VIEW_DISPLAY = 132,
    JN_CALC = 133,
    JN_TABLES = 140,
    JN_LOOKUP_FIELDS = 141,
    JN_TABLE_DISPLAY = 142,
    JN_NEW_MAIN = 143,
    JN_ADD_NEW = 144,
    JN_REMOVE = 145,
    JN_JOIN_AS = 150,
    JN_LOOKUP = 151,
    JN_SUBVIEW = 152,
    JN_DICT_LABEL = 153,
    JN_DICT = 154,
    JN_IGNORE_CASE = 155,
    JN_CREATE = 156,
    JN_UNDO = 157,
};

// Messages of the dialogs (string numbers).
enum {
    DB_MSG_SELECT_TITLE = 28,  // "Select Database File"
    DB_MSG_CLEAR_FIELDS = 386, // "All selected fields in the current view will be removed"
    DB_MSG_FEWER_FIELDS = 389, // the new main table has fewer fields
    DB_MSG_OTHER_FIELDS = 390, // the new main table's names differ
    DB_HELP_SELECT = 1100,
    DB_HELP_JOIN = 1800,
};

// The file-type filter of the table driver's types, the open dialog with
// title `title`; the chosen file in `file` (256 bytes) and its database
// type (0: nothing chosen), *type_flag non-zero when the table's character
// set can be chosen.
int16_t DbFillTypeList(HWND owner, UINT title, char *file, int16_t *type_flag);
// 0 when `fresh` has at least the fields of `current`, by the same names in
// the same order; -1 after telling the user why not.
int16_t DbCompareMainTables(HWND owner, RAXHANDLE current, RAXHANDLE fresh);
// Frees the view's selected and calculated fields, conditions and sort keys
// once the user agrees; 1 when they are gone (or there were none).
int16_t DbClearViewFields(HWND owner, int16_t view);

// The character-set group starting at `first`: filled for a code page
// (-1: a new table, the keyboard's code page), enabled or disabled.
void CpInitControls(HWND dialog, int first, int16_t code_page);
void CpEnableControls(HWND dialog, int first, int16_t enable);
// The code page the group shows (0 ANSI).
int16_t CpControlsCodePage(HWND dialog, int first);

// The recomputed enabling of the join dialog.
void DbJoinUpdateControls(HWND dialog);
// Lists the view's fields in the join dialog's Fields list (key fields of
// joins with the marks and their first field) and fills the Views combo.
void DbJoinFillViewFields(HWND dialog, int16_t view);

// Controls of the Calculated Field dialog.
enum {
    CF_HELP = 9,
    CF_GROUP = 101,
    CF_NAME = 102,
    CF_TYPE = 103,
    CF_EXPRESSION = 104,
    CF_FIELDS = 105,
    CF_SYSTEM = 106,
    CF_DIGIT_0 = 110, // 110-119
    CF_OPEN = 120,
    CF_CLOSE = 121,
    CF_COMMA = 130,
    CF_LT = 131,
    CF_LF = 132,
    CF_MT = 133,
    CF_MF = 134,
    CF_RT = 135,
    CF_RF = 136,
    CF_QUOTE = 137,
    CF_TEXT_PLUS = 138,
    CF_POINT = 140,
    CF_TIMES = 141,
    CF_DIVIDE = 142,
    CF_PLUS = 143,
    CF_MINUS = 144,
    CF_POWER = 145,
    CF_AND = 146,
    CF_EXP = 147,
    CF_LESS = 150,
    CF_GREATER = 151,
    CF_LESS_EQUAL = 152,
    CF_GREATER_EQUAL = 153,
    CF_EQUAL = 154,
    CF_NOT_EQUAL = 155,
    CF_OR = 156,
    CF_LOGICAL_AND = 157,
};

LRESULT CalcFieldDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Calculated Field on field `index` of the current view (-1: a new one);
// 1 after OK.
int16_t CalcRunFieldDialog(HWND owner, int16_t index);

LRESULT DbSelectDbDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DbTableJoinDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// The Select Database command: its dialog, then the menus follow.
int16_t DbRunSelectDatabase(HWND main);

} // extern "C"
