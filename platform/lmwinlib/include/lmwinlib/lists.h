// The window library's lists of the side bar: the program hands over its
// file and tag lists, which the library shows in its File List and Tag List
// tool windows (and keeps for the main window's side-bar list, layout item
// 12); the two fields of the status panel; the items of the Custom Rules
// popup; showing and hiding the tool windows. One function per ordinal.
//
// A name chosen in a list window (a double click, or Enter on the selected
// row) reaches the main window as WM_COMMAND with the id 0x8002 (File List)
// or 0x8001 (Tag List); the low word of lParam carries the row's item word,
// the high word the list's kind.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

enum { LMW_LIST_FILES = 0, LMW_LIST_TAGS = 1, LMW_LIST_GRAPHIC_FILES = 3 };
enum { LMW_TOOL_BOX = 0, LMW_TOOL_FILES = 1, LMW_TOOL_TAGS = 2, LMW_TOOL_BAR = 3 };
#define LMW_LIST_ROWS 128
#define LMW_CMD_TAG_CHOSEN 0x8001
#define LMW_CMD_FILE_CHOSEN 0x8002

// Ordinal 23: a list of kind 0 or 3 (files) or 1 (tags): count rows, their
// enabled bits (bit n of word n / 16), item words and names (each at most
// 63 characters; more than 128 rows are not taken). Rows whose bit is clear
// are not offered for choosing.
void lmw_side_list(int16_t kind, int16_t count, const uint16_t *enabled, const uint16_t *items,
                   const char *const *names);
// What the library holds of a list (tests and the list windows): the number
// of rows, and row n's name ("" past the end), item and enabled bit.
int16_t lmw_side_list_count(int16_t kind);
const char *lmw_side_list_name(int16_t kind, int16_t n);
uint16_t lmw_side_list_item(int16_t kind, int16_t n);
int16_t lmw_side_list_enabled(int16_t kind, int16_t n);

// While a form takes names from the side bar (on 1), a click on a row of a
// list window only selects it: choosing a name posts nothing. on 0 ends it.
void lmw_side_list_pick(int16_t on);
int16_t lmw_side_list_picking(void);
// The text of the row selected in the list window of a kind ("" when the
// window is not made or no row is selected), at most size - 1 characters.
void lmw_side_list_selected(int16_t kind, char *out, int16_t size);

// Ordinal 22: status panel field 0 (the frame's file) or 1 (the tag name)
// shows text (null: empty); show 1 redraws it, index -1 for the whole field.
void lmw_status_field(int16_t field, int16_t show, int16_t index, const char *text);
const char *lmw_status_field_text(int16_t field);

// Ordinal 27: item `item` of popup menu `menu` (169: Custom Rules) of
// `count` items takes text; the items past count are dropped.
void lmw_popup_item(int16_t menu, int16_t item, int16_t count, int16_t flags, const char *text);
int16_t lmw_popup_item_count(int16_t menu);
const char *lmw_popup_item_text(int16_t menu, int16_t item);

// Ordinal 46: shows tool window `which` when it is hidden, hides it when it
// is shown (0 toolbox, 1 File List, 2 Tag List, 3 the button bar).
void lmw_tool_window_toggle(int16_t which);
// The window of tool window `which` (1 and 2), null while none is made.
HWND lmw_tool_window_handle(int16_t which);
// Closes the list windows and forgets every list (the main window's end).
void lmw_lists_reset(void);

} // extern "C"
