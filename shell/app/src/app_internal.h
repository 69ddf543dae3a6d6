// State shared by the program's own modules.
#pragma once

#include <cstdint>

#include "lmwin/app.h"

extern "C" {

// A string resource of the program, or the built-in text when it is missing.
const char *app_string(unsigned id, const char *fallback);
// Joins a directory and a name with one "\" between them, bounded to size.
void app_join(char *out, uint32_t size, const char *dir, const char *name);
// Copies at most size - 1 bytes and always terminates.
void app_copy(char *out, uint32_t size, const char *text);
// A message box of the program, logged.
int app_message_box(const char *text, const char *title, unsigned style);

// Deferred requests of the dispatcher.
struct CMDREQ {
    int16_t pending_mode;   // -1 none
    int16_t reformat_kind;  // -1 none
    int16_t reformat_frame; // 0 whole page
    int16_t start_page;
    int16_t pending_view; // -1 none
    int16_t relayout;
    int16_t header_changed;
    int16_t pending_page; // -1 none
    int16_t caption_renumber;
    int16_t menus_enable;
    int16_t tools_refresh;
    int16_t full_redraw;
};
extern CMDREQ cmd_req;
extern int16_t app_current_page;
extern int16_t app_menus_current;
extern HMENU app_main_menu;
extern HGLOBAL app_blocks[4];
// Connects printing to the program (the walker's and the job's host).
void app_print_init(void); // colour copy, popup text, screening, separation

// The page view follows a new client size of the main window; a press on
// the other page of a spread turns to it (answers 1 then).
void app_view_resize(int16_t w, int16_t h);
int app_view_press(int16_t x, int16_t y);

} // extern "C"

// Frame-mode editing: its services connected to the program, and the
// selection markers drawn again over a repainted rectangle (x, y, w, h).
void app_frame_edit_init(void);
// The side bar's and the model's hooks into the shell.
void app_side_host_init(void);
// Paints the side-bar panel while the main window shows it (layout item 23).
void app_sidebar_paint(void);
// The Set Font dialog's services from the window library and the help.
void app_fontsel_host_init(void);
// Table mode's clicks, drags and cell markers.
void app_table_host_init(void);
// The Text menu's attribute and case commands (135..149) and Set Font
// Attributes (145) on the selected text.
void app_text_attribute_command(int16_t command);
// Set Font Attributes for the selected text: the form starts from the
// attributes at the cursor; on OK the 9-byte record goes to record. 1 on OK.
int fontsel_insert_code(uint8_t *record);
// View commands 76..79: the button bar and the tool windows shown or hidden.
void app_tool_window_command(int16_t command);
// A name chosen in the File List (0x8002) or Tag List (0x8001) window,
// lParam as the window library posts it.
void app_list_window_choice(uint16_t which, LPARAM lparam);
void app_frame_edit_painted(const int16_t rect[4]);

// Special items and equation editing (special_host.cpp): the hosts they call,
// and Insert (choice 1..9) or Edit (-1) Special Item.
void app_spec_init(void);
void app_spec_command(int16_t choice);
