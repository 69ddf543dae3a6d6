// The message-filter hook that gives context help on F1 inside dialogs,
// held while a dialog is open, and the small exported procedures that the
// window library is handed at the application start and calls back.
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

// The message sent to another module's dialog on F1, with the control.
#define APP_MSG_CONTROL_HELP 3024
#define APP_VK_F1 112

// The WH_MSGFILTER hook procedure: F1 released in a dialog asks for the
// help of the control. Every message goes on to the next hook.
LRESULT APPMSGHOOK(int code, WPARAM word, LPARAM lparam);

// Holds (1) or releases (0) the hook. The first hold installs it, the
// release that brings the count back to 0 removes it; both names share
// one count. TAKE_MSG1 is the one outside libraries call around their own
// dialogs.
void help_hook_hold(int16_t hold);
void TAKE_MSG1(int16_t hold);
extern int16_t help_hook_count;
// Whether the hook is installed now.
int16_t help_hook_installed(void);
// At the end of the program: removes the hook whatever the count.
void help_hook_release_all(void);

// The font-enumeration procedure (data points to the mode word).
int ENUMFUNC(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type, LPARAM data);
// The print-abort procedure and the print-abort dialog procedure.
BOOL APPABORTPROC(HDC dc, int16_t code);
LRESULT APPABORTDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
// The dialog procedure of the window library's open dialogs.
LRESULT APPOPENDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
// make 1: makes, keeps and answers the instance of APPABORTDLG (which 1)
// or APPABORTPROC (which 0); make 0: frees the kept one and answers null.
FARPROC PRNTFUNC(int16_t make, int16_t which);

// The help context in force is exchanged (the one replaced is answered).
int16_t help_context_exchange(int16_t context);

} // extern "C"
