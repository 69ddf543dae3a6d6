// The main window's user interface beyond the message flow: the event-wait
// parameters, the mouse form and cursor of the editing mode, the drag loop,
// the tool state, function keys, right-button popups, the layout items, the
// scale-bar presets, the equation timer and the status line.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// ---- The event wait ----
// The parameters of the one GEM event wait, kept between calls.
struct EVNTPARAMS {
    int16_t mask;        // 63: keyboard, button, rectangles 1 and 2, message, timer
    int16_t clicks;      // 2
    int16_t button_mask; // 1
    int16_t button_state;
    int16_t m1_flag; // 0 report entering, 1 leaving rectangle 1
    int16_t m1[4];   // x, y, w, h
    int16_t m2_flag;
    int16_t m2[4];
    int16_t timer_low, timer_high; // 4096 ms, high word 0
    int16_t message[8];
    // Results of the last wait.
    int16_t mouse_x, mouse_y, buttons, key_state, key, click_count;
};
extern EVNTPARAMS evnt_params;
// Puts the parameters back (with the current timer value) for the next wait.
void evnt_params_restore(void);

// The page view's work area (x, y, w, h in the main window's client
// coordinates) in which the editing mode's mouse form applies. Until the
// page view sets it, it is the main window's client area.
extern int16_t app_work_area[4];
void mouse_set_work_area(int16_t x, int16_t y, int16_t w, int16_t h);
int16_t mouse_in_work_area(int16_t x, int16_t y);

// The mouse form of the editing mode (GEM form number and its form data)
// and its setting for modes 0..4: 0, 255 (the program's own form), 1, 0, 6.
extern int16_t app_mouse_form;
extern const int16_t *app_mouse_form_data;
void mouse_form_for_mode(void);
// Inside the work area: rectangle 1 is the work area with flag 0 and the
// mode's form shows; outside: flag 1 and the arrow.
void mouse_drag_cursor(void);
// Follows a drag while the pointer stays in the work area, the button is
// held and follow is set, letting waiting messages run; the last button
// state (1: still down).
int16_t mouse_track_release(int16_t follow);
// Dispatches waiting mouse messages (and timers and paints) and removes
// waiting keyboard messages, the shift state being kept; the number of
// messages dispatched. A WM_QUIT stays for the event wait.
int16_t app_pump_input(void);

// The output device drawn to (1 screen, 22 printer); menus are enabled
// only while it is the screen.
extern int16_t app_output_device;
// Notes of the chapter for the menu messages: read-only, and the second
// change flag (the first change since the last note).
extern int16_t chp_read_only;
extern int16_t chp_second_change;
// The side bar is hidden (its objects are not redrawn).
extern int16_t app_sidebar_hidden;

void mode_refresh_tools(void);
// Toggles a bit of the view options (LMWIN.INF word 2) and marks the view
// and the document changed.
void view_option_toggle(uint16_t bit);

// ---- Tools, function keys and popups ----
// A WM_COMMAND that is not a menu command: editing tools 0..9 of the tool
// window, the rulers (998, 999), page turns (0x4000, 0x4001) and the side
// bar's lists (0x8001..0x8003); 1 when not handled (refused while busy: 0).
int16_t cmd_tool_command(int16_t id, LPARAM lparam);
void mode_select_tool(int16_t tool);
// Applies a pending editing mode of the dispatcher's requests.
void cmd_mode_restore(void);

#define FKEY_ENTRIES 26
struct FKEYENTRY {
    int16_t key;     // the whole GEM key code
    int16_t command; // 0 the last command; -256..-247 tools 0..9; -246..-1 nothing
};
extern FKEYENTRY cmd_fkey_table[FKEY_ENTRIES];
int16_t cmd_fkey(int16_t key);

void cmd_popup_context(LPARAM lparam);
// The text (at most 16 characters) of an item of the Custom Rules menu.
void cmd_menu_text(int16_t command, char *buffer);
#define CUSTOM_RULES_MAX 150

// Layout items through the window library.
void mode_set_tools(int16_t mode);
void host_save_layout(HWND window);
void host_restore_layout(void);
// Flag 0: gets the side bar (item 23) and item 19 into buffer (two
// records); otherwise sets them from it. 1 when both were known.
struct LMWLAYOUT;
int16_t host_sidebar_state(LMWLAYOUT *buffer, int16_t flag);

// Painting of the main window: the GEM redraw rectangle (x, y, w, h) of the
// paint under way, the page view's painter (installed by the page view;
// kind 1 paints a rectangle), and the guard that keeps the shared text
// buffer's contents across a paint.
extern int16_t app_redraw_rect[4];
extern void (*app_view_paint)(int16_t kind, const int16_t rect[4]);
extern int16_t app_text_buffer_guard;

// Scale bar: the zoom presets of the normal and enlarged views.
extern int16_t view_zoom_normal, view_zoom_enlarged;

// The page view (view.cpp). The zoom: a percent, -2 the whole page, -1 the
// page width; it is kept in the settings (LMWIN.INF word 2042) and applied.
void view_set_zoom(int16_t zoom);
// Formats up to the page (9999: the last) and shows it.
void view_goto_page(int16_t page);
// Installs the page view: the painter, the composer's view hooks, the
// fonts text is drawn with. Called once the screen workstation is open.
void app_view_init(void);

// The equation timer (2500 ms while an equation is edited) and the change
// flag it looks at.
void EQNTIMER(HWND window, UINT message, UINT id, DWORD time);
extern int16_t eqn_changed;
#define EQN_TIMER_ID 2

// ---- Status line ----
#define STATUS_SLOT_BYTES 80
// Shows text in a slot when it differs from the slot's buffer (which then
// holds it); 1 when it was shown.
int16_t status_set_slot(int16_t slot, const char *text, char *buffer);
// The text of message n in a slot; with entity references on, messages 1184
// and 1185 are named by string resources 28963 and 28964.
void status_set_msg(int n, int16_t slot, char *buffer);
extern int16_t status_entity_refs;
// Page 32000: the chapter indicator (slot 43 gets message kind); else slot
// 45 gets message 1084 (kind not 0) or 1085 and slot 44 the page + 1.
void status_page_indicator(int16_t kind, int16_t page);
extern char status_slots[3][STATUS_SLOT_BYTES]; // the buffers of slots 43..45
// 1 when count is below 128; else alert 1138 (once per chapter when no
// repeated warnings are wanted) and 0.
int16_t tag_count_check(int16_t count);
void tag_count_new_chapter(void);

} // extern "C"
