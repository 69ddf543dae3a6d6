// The program's call-backs that the window library is handed when the
// application starts (font enumeration, print abort, the open dialogs, the
// procedure-instance service of the print-abort procedures), and the
// ordinals those call-backs forward to: the font lists, the print abort,
// the open-dialog procedure and the help context.
#pragma once

#include <cstdint>

#include "win/dialog.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/types.h"

extern "C" {

// ---- The program's call-backs ----

// The font-enumeration procedure: data points to a 16-bit mode word (0 the
// screen face list, 2 the sizes of one face, any other the printer face
// list); answers non-zero to go on with the enumeration.
typedef int (*LMW_ENUMFUNC)(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type, LPARAM data);
// The print-abort procedure: non-zero while printing is to go on.
typedef BOOL (*LMW_ABORTPROC)(HDC dc, int16_t code);
// The procedure-instance service of the print-abort procedures: make = 1
// makes and keeps the instance of the abort dialog procedure (which = 1) or
// of the abort procedure (which = 0) and answers it; make = 0 frees the
// kept instance and answers null.
typedef FARPROC (*LMW_PRNTFUNC)(int16_t make, int16_t which);

// The call-backs as the application start (ordinal 4) keeps them.
struct LMW_APPCALLBACKS {
    LMW_ENUMFUNC enum_func;
    LMW_PRNTFUNC print_func;
    DLGPROC open_dialog;
};
void lmw_callbacks_set(LMW_ENUMFUNC enum_func, LMW_PRNTFUNC print_func, DLGPROC open_dialog);
const LMW_APPCALLBACKS *lmw_callbacks(void);

// ---- Font lists ----

// The face lists that font enumeration fills: the screen's faces, the
// printer's faces and the sizes of one face.
enum { LMW_FONTS_SCREEN = 0, LMW_FONTS_PRINTER = 1, LMW_FONTS_SIZES = 2 };
enum { LMW_FONT_LIST_MAX = 256 };
struct LMW_FONTENTRY {
    char face[LF_FACESIZE];
    int16_t height;    // cell height of the metrics
    int16_t font_type; // the enumeration's font type
};

// Ordinal 18: adds the face of one screen font to the screen face list
// (once per face); answers 1 (go on), 0 when the list is full.
int lmw_font_enum_screen(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type);
// Ordinal 19: the same for the printer face list.
int lmw_font_enum_printer(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type);
// Ordinal 131: adds the height of one size of a face to the size list
// (once per height); answers 1 (go on), 0 when the list is full.
int lmw_font_enum_sizes(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type);

int lmw_font_list_count(int list);
const LMW_FONTENTRY *lmw_font_list_entry(int list, int index); // null past the end
void lmw_font_list_clear(int list);
// Runs the program's enumeration procedure over the fonts of a device
// context (face null: one font per family) with the given mode word, after
// clearing the list that mode fills; answers the entries of that list.
int lmw_font_enumerate(HDC dc, const char *face, int16_t mode);

// ---- Print abort ----

// Ordinal 30: the print-abort procedure: lets waiting messages through
// (those of the abort dialog to it) and answers 1 while printing goes on,
// 0 once the user cancelled in the abort dialog.
BOOL lmw_print_abort(HDC dc, int16_t code);
// Ordinal 31: the dialog procedure of the print-abort dialog: remembers
// the dialog at WM_INITDIALOG; its Cancel button (IDCANCEL) cancels the
// printing.
LRESULT lmw_print_abort_dialog(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
// The abort state of the job in progress (a new job clears it).
void lmw_print_abort_reset(void);
int16_t lmw_print_cancelled(void);

// ---- Open dialogs ----

// Ordinal 32: the dialog procedure of the window library's open dialogs:
// OK and Cancel end the dialog with their id; every other message is left
// to the dialog manager.
LRESULT lmw_open_dialog_proc(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// ---- Help ----

// Ordinal 47: with show = 0 makes `context` the help context in force and
// answers the one it replaces. With show = 1 shows the help of the control
// `window` in the context in force: the help text is the program's string
// resource numbered by the context (the library has no help viewer); the
// request is kept for lmw_help_last, and answers 1 (0 when the context has
// no text). The context starts at 0.
int16_t lmw_help(HWND window, int16_t show, int16_t context);

struct LMW_HELPREQUEST {
    int32_t count;   // help requests shown so far
    int16_t context; // the context of the last one
    int16_t control; // the control id of the window it was asked for
    HWND window;
    char text[256]; // the help text found (empty when none)
};
const LMW_HELPREQUEST *lmw_help_last(void);

} // extern "C"
