// Running an object tree as a Windows dialog. The application side calls
// dlg_do, gets back the exit object, looks at and changes the tree and calls
// dlg_do again while the dialog stays on screen; the dialog procedure DIALOG
// writes every change of a control back into its object, and every control
// is refreshed from its object when dlg_do resumes the dialog. Each call of
// dlg_do runs the dialog's message loop until an exit object. Dialogs nest;
// a nested dialog is owned by the dialog of the level below, which is
// disabled while it runs.
#pragma once

#include <cstdint>

#include "dialogs/dlgtemplate.h"
#include "dialogs/dlgwin.h"

enum { DLG_LEVELS = 8 };

// Set-up flags of dlg_setup.
enum { DLG_SETUP_CENTRE = 1, DLG_SETUP_OPEN = 2, DLG_SETUP_RESET = 4, DLG_SETUP_CLOSE = 8 };
enum { DLG_DOUBLE_CLICK = 0x8000 };

struct DLGLEVEL {
    OBJECT *tree;
    int16_t tree_number;
    int16_t count;
    uint8_t *template_bytes;
    uint32_t template_size;
    int alert;
    HWND dialog, focus_before, owner;
    int busy, closing, running;
    int16_t edit_object;
    int32_t sel_start, sel_end;
    int16_t ok_object, cancel_object;
    int16_t exit_object;
    int exit_pending;
    int16_t help_before;
    DLGTPL *tpl;
};

// The dialog levels: one owner for the state that nesting re-enters.
struct DLGRUN {
    int16_t level; // -1 when no dialog is open
    DLGLEVEL levels[DLG_LEVELS];
    int16_t last_exit;
    int16_t help_subpage;
    int16_t cursor_index;
    HINSTANCE instance;
    HWND main_window;
    DLGBUILDENV env;
};
extern DLGRUN g_dlg_run;

// The help context in force is exchanged through the window library
// (ordinal 47): it answers the one it replaces. Null keeps none.
extern int16_t (*dlg_help_exchange)(int16_t context);
// The message-filter hook of context help is held (1) while a dialog level
// is open and released (0) when it closes. Null holds nothing.
extern void (*dlg_hook_hold)(int16_t hold);

void dlg_setup(uint16_t flags);
int16_t dlg_do(int16_t start_edit);
int16_t dlg_do_exit(void);
int dlg_level_open(int alert, OBJECT *tree);
void dlg_level_close(void);
LRESULT DIALOG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
int16_t dlg_help_topic(void);
// Copies the object's text to its control and back (at most 80 characters).
void dlg_obj_to_item(int16_t object);
void dlg_item_to_obj(int16_t object);
// The common open-file dialog: name buffer of 120 bytes; 1 when a file was
// chosen.
int dlg_open_file(HWND owner, char *name, const char *filter);
// Remembered directory of the open-file dialog.
extern char g_dlg_open_dir[128];

// ---- The own-unit field of Windows dialogs ----

// Parses the value item in the current unit; with parse-only answers 1 then;
// otherwise advances the unit, relabels the button and shows the value. With
// show-only (and parse-only) it only relabels and shows.
int meas_dlg_field(HWND dialog, int button, int item, int16_t *unit, int32_t *value, int parse_only,
                   int show_only);

// ---- Current directory and the busy cursor ----

// Writes the current drive letter, ":\" and the current directory of that
// drive (a buffer of at least 68 bytes).
void dir_get_current(char *buffer);
// Selects drive (0 = A:) and changes to path on it (DOS functions 0Eh, 3Bh).
void dir_set_current(int16_t drive, const char *path);
// The mouse form of the editing mode, shown again when the busy cursor goes.
extern int16_t dlg_mode_form;
// Busy cursor on or off: over the current dialog while a level is open,
// else over the main window.
void mouse_busy(int on);
