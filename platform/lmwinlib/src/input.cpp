// The window library's input and main-window services: keys and mouse
// messages in GEM terms, the cursor by number, the status slots, the tool
// windows with the button bar, and the main window's layout items.
#include "lmwinlib/input.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "lmwinlib/lmwinlib.h"
#include "win/windows.h"

namespace {

// Remembers the latest input and window state in one static record and turns Windows messages into
// the program's form. Mouse handlers record position, button and clicks, which can be asked for
// later without a message. Key functions return one 16-bit value with the scan code in the high
// byte and a character or key number in the low byte. Layout calls go through one record whose
// operation selects the action, the frame tag list included. lmw_input_reset puts the whole record
// back to its starting values.
struct InputState {
    int16_t cursor = 0;
    std::string slots[64];
    int16_t tool_shown[4] = {0, 0, 0, 0};
    int16_t mouse_x = 0, mouse_y = 0, buttons = 0, clicks = 0;
    int32_t paints = 0;
    int16_t bar_tool = 0;
    int32_t tool_updates = 0;
    int16_t toolbox_tool = 0;
    LMWLAYOUT items[LMW_LAYOUT_ITEMS] = {};
    std::vector<std::string> frame_tags;
    int16_t frame_tag_selected = -1;
};
InputState &state() {
    static InputState s;
    return s;
}

// The platform cursor behind each cursor number.
HCURSOR cursor_for(int16_t number) {
    static const LPCSTR kShapes[10] = {IDC_ARROW, IDC_CROSS, IDC_UPARROW, IDC_IBEAM, IDC_SIZE,
                                       IDC_IBEAM, IDC_CROSS, IDC_CROSS,   IDC_CROSS, IDC_CROSS};
    // Numbers outside 0 to 9 fall back to the arrow.
    LPCSTR shape = number >= 0 && number < 10 ? kShapes[number] : IDC_ARROW;
    return LoadCursor(nullptr, shape);
}

void mouse_from(LPARAM lparam, int16_t *x, int16_t *y) {
    InputState &s = state();
    // The halves are signed: 0xFFFF is -1, a point just left of the window, as happens while the
    // mouse is captured.
    s.mouse_x = static_cast<int16_t>(LOWORD(lparam));
    s.mouse_y = static_cast<int16_t>(HIWORD(lparam));
    if (x)
        *x = s.mouse_x;
    if (y)
        *y = s.mouse_y;
}

void set_flag(int16_t *flag, int16_t value) {
    if (flag)
        *flag = value;
}

// The scan code a key message carries in bits 16..23.
int16_t scan_of(LPARAM lparam) {
    return static_cast<int16_t>((lparam >> 16) & 0xFF);
}

} // namespace

extern "C" {

void lmw_set_cursor(int16_t number) {
    // An unknown number is remembered as 0, so the number reported agrees with the arrow shown.
    state().cursor = number >= 0 && number < 10 ? number : 0;
    SetCursor(cursor_for(state().cursor));
}

int16_t lmw_cursor_current(void) {
    return state().cursor;
}

void lmw_status_slot(int16_t slot, const char *text) {
    if (slot < 0 || slot >= 64)
        return;
    // At most 255 bytes are kept, and the text is read no further than that.
    std::string t(text ? text : "", text ? strnlen(text, 255) : 0);
    // The same text again causes no change notice.
    if (state().slots[slot] == t)
        return;
    // Stored before the notice, so that whoever reacts to it reads the new text.
    state().slots[slot] = t;
    lmw_status_changed();
}

// The pointer is good only until the slot gets another text or the input state is reset.
const char *lmw_status_slot_text(int16_t slot) {
    return slot >= 0 && slot < 64 ? state().slots[slot].c_str() : "";
}

int16_t lmw_tool_window_shown(int16_t which) {
    return which >= 0 && which < 4 ? state().tool_shown[which] : 0;
}

void lmw_tool_window_note(int16_t which, int16_t shown) {
    if (which >= 0 && which < 4)
        state().tool_shown[which] = shown ? 1 : 0;
}

void lmw_menu_mnemonic(char *text) {
    if (!text)
        return;
    for (char *p = text; *p; p++)
        if (*p == '~')
            *p = '&';
}

// With scan code 0x1E and the character 'a' (0x61) the result is 0x1E61. The character is first
// converted from ANSI to the program's set.
int16_t lmw_key_from_char(WPARAM word, LPARAM lparam) {
    int16_t ch = lmw_ansi_to_prog_char(static_cast<int16_t>(word & 0xFF));
    return static_cast<int16_t>((scan_of(lparam) << 8) | (ch & 0xFF));
}

int16_t lmw_key_from_keydown(WPARAM word, LPARAM lparam) {
    int16_t scan = scan_of(lparam);
    // Thirteen keys are taken, numbered 1 to 13, and Shift moves them to 14 to 26. Shift+F3 with
    // scan code 0x3D is 16, so the result is 0x3D10.
    if (word >= VK_F1 && word <= VK_F1 + 12) {
        int16_t n = static_cast<int16_t>(word - VK_F1 + 1);
        if (GetKeyState(VK_SHIFT) & 0x8000)
            n = static_cast<int16_t>(n + 13);
        return static_cast<int16_t>((scan << 8) | n);
    }
    switch (word) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
        // These keys have no character, so the low byte is 0 and the scan code alone tells them
        // apart.
        return static_cast<int16_t>(scan << 8);
    default:
        // Zero means that the key is not translated here.
        return 0;
    }
}

// Shift, Control and Alt add 2, 4 and 8, so Shift with Control gives 6. The high bit of each key
// state means that the key is down.
int16_t lmw_shift_state(void) {
    int16_t s = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        s |= 2;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        s |= 4;
    if (GetKeyState(VK_MENU) & 0x8000)
        s |= 8;
    return s;
}

void lmw_mouse_move(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag) {
    (void)window;
    mouse_from(lparam, x, y);
    // A move message sets no button here; the flag repeats what the last press or release
    // recorded.
    set_flag(flag, state().buttons ? 1 : 0);
}

void lmw_mouse_down(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag) {
    (void)window;
    mouse_from(lparam, x, y);
    state().buttons = 1;
    state().clicks = 1;
    set_flag(flag, 1);
}

void lmw_mouse_up(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag) {
    (void)window;
    mouse_from(lparam, x, y);
    // The click count is left as it was, so a double click can still be read after the release.
    state().buttons = 0;
    set_flag(flag, 0);
}

void lmw_mouse_double(HWND window, LPARAM lparam, int16_t *x, int16_t *y, int16_t *flag) {
    (void)window;
    mouse_from(lparam, x, y);
    state().buttons = 1;
    // Replaces the count of 1 that the first press of the pair recorded.
    state().clicks = 2;
    set_flag(flag, 1);
}

void lmw_mouse_state(int16_t *x, int16_t *y, int16_t *buttons, int16_t *clicks) {
    const InputState &s = state();
    if (x)
        *x = s.mouse_x;
    if (y)
        *y = s.mouse_y;
    if (buttons)
        *buttons = s.buttons;
    if (clicks)
        *clicks = s.clicks;
}

void lmw_input_reset(void) {
    state() = InputState{};
}

int16_t lmw_paint_own_window(HWND window) {
    // The library has no tool windows of its own yet: the paint is not taken.
    (void)window;
    return 0;
}

void lmw_main_paint_begins(void) {
    state().paints++;
}

int32_t lmw_main_paint_count(void) {
    return state().paints;
}

int16_t lmw_main_size(HWND window, WPARAM word, LPARAM lparam, int16_t *width, int16_t *height) {
    // A minimized window has no useful size, so the caller's width and height stay untouched.
    if (!window || word == SIZE_MINIMIZED)
        return 0;
    if (width)
        *width = static_cast<int16_t>(LOWORD(lparam));
    if (height)
        *height = static_cast<int16_t>(HIWORD(lparam));
    return 1;
}

void lmw_button_bar_tool(int16_t tool) {
    state().bar_tool = tool;
}

int16_t lmw_button_bar_tool_current(void) {
    return state().bar_tool;
}

void lmw_tools_update(void) {
    state().tool_updates++;
}

int32_t lmw_tools_update_count(void) {
    return state().tool_updates;
}

namespace {

int16_t frame_tag_list(const LMWLAYOUT *record) {
    InputState &s = state();
    // Reads at most 63 bytes, so a text that fills its field needs no closing zero.
    std::string text(record->text, strnlen(record->text, 63));
    switch (record->item) {
    case LMW_FTAGS_EMPTY:
        s.frame_tags.clear();
        s.frame_tag_selected = -1;
        return 1;
    case LMW_FTAGS_ADD:
        // The limit keeps the count and every index within int16_t. A tag beyond it is dropped,
        // yet the call still returns 1.
        if (s.frame_tags.size() < 0x7FFF)
            s.frame_tags.push_back(text);
        return 1;
    case LMW_FTAGS_SELECT:
        // Cleared first, so an unknown name leaves nothing selected. Case is ignored, and the
        // first of equal names wins.
        s.frame_tag_selected = -1;
        for (size_t i = 0; i < s.frame_tags.size(); i++)
            if (strcasecmp(s.frame_tags[i].c_str(), text.c_str()) == 0) {
                s.frame_tag_selected = static_cast<int16_t>(i);
                break;
            }
        return 1;
    default:
        return 0;
    }
}

} // namespace

int16_t lmw_frame_tag_count(void) {
    return static_cast<int16_t>(state().frame_tags.size());
}

// A number outside the list gives an empty text, not null. The pointer may die when the list
// changes.
const char *lmw_frame_tag_name(int16_t n) {
    const std::vector<std::string> &v = state().frame_tags;
    return n >= 0 && static_cast<size_t>(n) < v.size() ? v[static_cast<size_t>(n)].c_str() : "";
}

int16_t lmw_frame_tag_selected(void) {
    return state().frame_tag_selected;
}

int16_t lmw_layout_item(LMWLAYOUT *record) {
    // Tested before the range check because item holds a list command here, not the index of a
    // layout item.
    if (record && record->text && record->operation == LMW_FRAME_TAG_LIST)
        return frame_tag_list(record);
    if (!record || record->item < 0 || record->item >= LMW_LAYOUT_ITEMS)
        return 0;
    LMWLAYOUT &item = state().items[record->item];
    switch (record->operation) {
    case LMW_LAYOUT_SET:
        item = *record;
        return 1;
    case LMW_LAYOUT_HIDE:
        // Only the shown bit is cleared, so the other values survive. The number is filled in
        // because the item may never have been set.
        item.item = record->item;
        item.state = static_cast<int16_t>(item.state & ~LMW_ITEM_SHOWN);
        return 1;
    case LMW_LAYOUT_GET: {
        uint16_t operation = record->operation;
        *record = item;
        // The copy has overwritten the caller's number, and an item never set holds 0. The index
        // is worked out again from the address, so asking for item 3 always answers 3.
        record->item = static_cast<int16_t>(&item - state().items);
        // The stored record carries the operation that last set it, so the caller's own is put
        // back.
        record->operation = operation;
        return 1;
    }
    default:
        return 0;
    }
}

void lmw_toolbox_select(int16_t tool) {
    state().toolbox_tool = tool;
}

int16_t lmw_toolbox_tool_current(void) {
    return state().toolbox_tool;
}

} // extern "C"
