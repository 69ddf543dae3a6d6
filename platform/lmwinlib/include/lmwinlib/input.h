// The window library's input and main-window services: key and mouse
// translation into GEM terms, the cursor by number, the status line, the
// tool windows with the button bar, and the layout items of the main window.
// One function per ordinal; the ordinal stands in each declaration's comment.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// Ordinal 20: shows cursor `number` over the main window: 0 arrow (frame
// and selection), 1 new frame, 2 paragraph, 3 text, 4 table, 5 box text,
// 6 rectangle, 7 rounded rectangle, 8 ellipse, 9 line. Numbers outside
// 0..9 show the arrow.
void lmw_set_cursor(int16_t number);
// The cursor number last set (for the main window and tests).
int16_t lmw_cursor_current(void);

// Ordinal 21: shows `text` in status slot `slot` (slots 0..63).
void lmw_status_slot(int16_t slot, const char *text);
// The text of a status slot ("" when unset or out of range).
const char *lmw_status_slot_text(int16_t slot);

// Ordinal 60: 1 when tool window `which` is shown (0 toolbox, 1 file list,
// 2 tag list, 3 the button bar), else 0.
int16_t lmw_tool_window_shown(int16_t which);
// Notes that a tool window was shown or hidden (the tool windows' own code
// and tests).
void lmw_tool_window_note(int16_t which, int16_t shown);

// Ordinal 106: turns the "~" that marks a menu mnemonic into the menu's
// "&", in place.
void lmw_menu_mnemonic(char *text);

// Ordinal 108: the GEM key code of a WM_CHAR (scan code in the high byte,
// the character in the program's set in the low byte).
int16_t lmw_key_from_char(WPARAM word, LPARAM lparam);
// Ordinal 109: the GEM key code of a WM_KEYDOWN of a key without a
// character (cursor and editing keys: the scan code in the high byte;
// function keys F1..F13: the scan code and 1..13 in the low byte, 14..26
// with Shift); 0 for keys that come as characters.
int16_t lmw_key_from_keydown(WPARAM word, LPARAM lparam);
// Ordinal 110: the GEM shift state: 1 right shift, 2 left shift, 4
// control, 8 alternate.
int16_t lmw_shift_state(void);

// Ordinals 111..114: the main window's mouse messages in GEM terms. Each
// gives the pointer position (client coordinates) and a flag:
// 111 (WM_MOUSEMOVE): flag 1 while the left button is held (the move
// belongs to a drag), else 0;
// 112 (WM_LBUTTONDOWN): the button is down, one click; flag 1;
// 113 (WM_LBUTTONUP): the button is released; flag 0;
// 114 (WM_LBUTTONDBLCLK): the button is down, two clicks; flag 1.
void lmw_mouse_move(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag);
void lmw_mouse_down(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag);
void lmw_mouse_up(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag);
void lmw_mouse_double(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag);
// The mouse as the last of those messages left it: position, button state
// (1 down) and clicks.
void lmw_mouse_state(int16_t *x, int16_t *y, int16_t *buttons, int16_t *clicks);
// Forgets the mouse state and every other state of these services (tests).
void lmw_input_reset(void);

// Ordinal 115: paints a window of the library's own (a tool window);
// 1 when it took the paint, 0 when the window is not one of them.
int16_t lmw_paint_own_window(HWND window);
// Ordinal 116: the main window's paint begins.
void lmw_main_paint_begins(void);
int32_t lmw_main_paint_count(void);

// Ordinal 118: a WM_SIZE of the main window; 1 with the new client size
// when the window was not minimised, else 0 (width and height unchanged).
int16_t lmw_main_size(HWND window, WPARAM word, LPARAM lparam, int16_t *width, int16_t *height);

// Ordinal 122: hands the current tool to the button bar (tool numbers of
// the tool window 0..9; 11 the equation tool).
void lmw_button_bar_tool(int16_t tool);
int16_t lmw_button_bar_tool_current(void);

// Ordinal 124: brings the tool windows and the button bar up to date with
// the program's state.
void lmw_tools_update(void);
int32_t lmw_tools_update_count(void);

// Ordinal 125: a layout item of the main window (side bar, rulers, tool
// windows, button-bar buttons). The operation is LMW_LAYOUT_SET (position,
// size and state taken from the record), LMW_LAYOUT_HIDE (the item is
// hidden, the rest kept) or LMW_LAYOUT_GET (the record filled); 1 when the
// item number is known (0..127), else 0.
//
// The same ordinal keeps the side bar's frame-tag list: a record with a
// text (null for every layout record) and the operation LMW_FRAME_TAG_LIST
// empties the list (item LMW_FTAGS_EMPTY), adds the text as its last name
// (LMW_FTAGS_ADD) or selects the name equal to the text, letter case
// ignored (LMW_FTAGS_SELECT; none selected when no name is equal); the
// index word is -1. Such a record answers 1.
enum { LMW_LAYOUT_SET = 32769, LMW_LAYOUT_HIDE = 32770, LMW_LAYOUT_GET = 32771 };
enum { LMW_ITEM_SHOWN = 0x0001, LMW_ITEM_ENABLED = 0x0002 };
enum { LMW_FRAME_TAG_LIST = 0x8003, LMW_FTAGS_SELECT = 19, LMW_FTAGS_ADD = 21, LMW_FTAGS_EMPTY = 24 };
#define LMW_LAYOUT_ITEMS 128
struct LMWLAYOUT {
    int16_t item;
    uint16_t operation;
    int16_t x, y, w, h;
    int16_t state;    // LMW_ITEM_SHOWN | LMW_ITEM_ENABLED
    int16_t index;    // frame-tag list records: -1
    const char *text; // frame-tag list records: the name (at most 63 characters are kept)
};
int16_t lmw_layout_item(LMWLAYOUT *record);
// What the library holds of the frame-tag list: the number of names, name
// n ("" past the end) and the index of the selected name (-1 when none).
int16_t lmw_frame_tag_count(void);
const char *lmw_frame_tag_name(int16_t n);
int16_t lmw_frame_tag_selected(void);

// Ordinal 139: the tool chosen in the toolbox window (0..9) is marked there.
void lmw_toolbox_select(int16_t tool);
int16_t lmw_toolbox_tool_current(void);

} // extern "C"
