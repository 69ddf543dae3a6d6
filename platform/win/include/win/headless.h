// The headless backend of the Windows stand-in: input from test code or from
// a script, answers for message boxes and file dialogs, screenshots, and an
// inspection API for tests.
//
// The input script is named by the environment variable MIRVO_WIN_SCRIPT.
// One event a line; '#' starts a comment; words are separated by blanks and
// "double quotes" group a word. Events are taken one at a time, whenever the
// program's queue has run empty. Coordinates are client coordinates of the
// target window: the window chosen by "window", else the active window.
//
//   window "Title" | window class=NAME   choose the target window
//   key VK [shift] [ctrl] [alt]          key down, up (VK: a number, a letter, or
//                                        a name: RETURN ESCAPE TAB F1 LEFT ...)
//   keydown VK [...] / keyup VK [...]      (with Alt held and Ctrl not, keys are
//                                        system keys, as are Alt and F10: "key F alt"
//                                        opens the File menu, "key ALT" or "key F10"
//                                        selects the menu bar, then arrows, RETURN,
//                                        ESCAPE and letters work the menus)
//   char "text"                          characters (WM_CHAR each)
//   move X Y                             mouse move
//   click X Y [right] [double] [shift] [ctrl]
//   down X Y [right] / up X Y [right]
//   menu "Popup" ["Sub"...] "Item"       a menu command by texts ('&' optional):
//                                        WM_INITMENU, WM_INITMENUPOPUP for each
//                                        popup, then WM_COMMAND when the item is enabled
//   command ID                           WM_COMMAND (ID, 0) to the target window
//   pick ID | pick "Item text"           choose an item of the next popup menu tracked
//   clock MS                             advance the driven clock; due timers fire
//   answer IDOK|IDCANCEL|IDYES|IDNO|IDABORT|IDRETRY|IDIGNORE|N
//                                        the answer of the next message box
//   file "C:\PATH\NAME.EXT" | file cancel  the answer of the next file dialog
//   shot FILE.png                        write the target window to a PNG file
//   quit [CODE]                          post WM_QUIT
//
// When the script is used up (or there is none) and nothing is queued,
// GetMessage answers WM_QUIT: a headless program never waits for input.
#pragma once

#include "win/types.h"
#include "win/user.h"

#include <cstdint>

extern "C" {

typedef int (*WINMAINPROC)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// A program's main(): sets up the platform, builds the command tail from
// argv[1..] (joined by blanks) and calls WinMain with the program's instance.
int win_main(int argc, char **argv, WINMAINPROC winMain);

// Resets windows, classes, menus, timers, hooks, the queue, the clipboard,
// the answers and the logs; tests call it between cases.
void win_headless_reset(void);

// ---- Input from test code (posted to the queue as the hardware would) ----

#define WIN_SHIFT 0x01
#define WIN_CTRL 0x02
#define WIN_ALT 0x04

// Key down and up; the character, when the key has one, comes from
// TranslateMessage. scan 0: the usual scan code of the key.
void win_input_key(int vk, int scan, int shift);
void win_input_keydown(int vk, int scan, int shift);
void win_input_keyup(int vk, int scan, int shift);
void win_input_char(int ch); // a WM_CHAR (ANSI code) to the focus window
// Mouse in client coordinates of hwnd; button 0 none (a move), 1 left, 2 right.
void win_input_mouse_move(HWND hwnd, int x, int y, int shift);
void win_input_mouse_down(HWND hwnd, int x, int y, int button, int shift);
void win_input_mouse_up(HWND hwnd, int x, int y, int button, int shift);
void win_input_click(HWND hwnd, int x, int y, int button, int shift);
void win_input_double_click(HWND hwnd, int x, int y, int button, int shift);
// A menu command by item texts, as the script's "menu" line; 0 when no such
// enabled item exists (nothing is posted then).
BOOL win_input_menu(HWND hwnd, const char *const *path, int count);
// Runs one line of the script language at once.
BOOL win_input_script_line(const char *line);
// Queues script text to be taken when the queue runs empty (after any script file).
void win_input_script_text(const char *text);

// Dispatches everything that is queued or due (posted messages, input,
// paints, timers) until nothing is left; answers the number dispatched.
// WM_QUIT stops it and is remembered: win_headless_quit_code answers it.
int win_headless_pump(void);
// Lets ms milliseconds of idle time pass on the driven clock: each timer
// fires as often as it falls due, and everything it causes is dispatched.
// (win_clock_advance only moves the clock, as a busy program would see it.)
int win_headless_idle(uint32_t ms);
BOOL win_headless_quit_posted(int *code);

// ---- Answers ----

void win_answer_message_box(int answer); // the next message box answers this
void win_answer_menu_pick(UINT id);      // the next tracked popup chooses this command
void win_answer_file(const char *path);  // the next file dialog answers this (NULL: cancel)
// Taken by the file dialogs: TRUE and the path, or FALSE when the answer is
// a cancel or no answer is waiting.
BOOL win_take_file_answer(char *out, int size);
// Taken by alert windows of other libraries when nothing is queued: TRUE and
// the next message-box answer (queued or a script "answer" line), FALSE when
// none is waiting.
BOOL win_take_box_answer(int *answer);

// ---- Inspection ----

HWND win_find_window(const char *className, const char *title); // either may be NULL
HWND win_find_control(HWND parent, int id);                     // searches all descendants
int win_window_class(HWND hwnd, char *out, int size);
DWORD win_window_style(HWND hwnd);

typedef struct tagWINLOGENTRY {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    BOOL posted; // came through the queue
} WINLOGENTRY;

// The message log: every message a window procedure was called with, in order.
void win_log_start(void);
void win_log_stop(void);
void win_log_clear(void);
int win_log_count(void);
BOOL win_log_get(int index, WINLOGENTRY *out);
// Messages of one window (hwnd NULL: all) copied into out; answers the number.
int win_log_messages(HWND hwnd, UINT *out, int max);

typedef struct tagWINMENUITEM {
    UINT id;     // command id, (UINT)-1 for a popup
    UINT state;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP, ...
    HMENU popup; // for a popup
    char text[128];
} WINMENUITEM;
int win_menu_items(HMENU menu, WINMENUITEM *out, int max);

typedef struct tagWINMSGBOXRECORD {
    HWND owner;
    char text[512];
    char caption[128];
    UINT type;
    int answer;
} WINMSGBOXRECORD;
int win_message_box_count(void);
BOOL win_message_box_get(int index, WINMSGBOXRECORD *out);

typedef struct tagWINHELPRECORD {
    HWND hwnd;
    char file[260];
    UINT command;
    DWORD data;
} WINHELPRECORD;
int win_help_count(void);
BOOL win_help_get(int index, WINHELPRECORD *out);

int win_beep_count(void);

typedef struct tagWINCARET {
    HWND hwnd; // NULL when there is no caret
    int x, y, width, height;
    int hide_count; // 0: shown
} WINCARET;
void win_caret_state(WINCARET *out);

// Whether another process runs the program `name` over the same Windows
// directory: the first call takes a lock of that name in the Windows
// directory for the rest of the process (a previous instance holds it).
BOOL win_instance_running(const char *name);

// Waits until every program started with WinExec has ended; answers how many.
int win_wait_programs(void);

// ---- Pictures ----

// Paints what is pending, then writes the window (with its frame; a child
// window: its own rectangle) to a PNG file. 0 on failure.
BOOL win_window_to_png(HWND hwnd, const char *path);
// The colour of a pixel of the window's picture in client coordinates, or
// CLR_INVALID; paints what is pending first.
COLORREF win_window_pixel(HWND hwnd, int x, int y);
// The drawing surface of a top-level window (a cairo_surface_t *) for tests.
void *win_window_surface(HWND hwnd);

// The virtual screen size (default 1024 x 768).
void win_set_screen_size(int width, int height);

// Headless, what a message box or an alert shows also goes to standard
// error, one line: its caption, a colon and its text (ANSI, written as
// UTF-8; line breaks become blanks). With real windows it does nothing.
void win_headless_report(const char *caption, const char *text);

} // extern "C"
