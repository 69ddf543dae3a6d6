// The Windows dialog calls that object-tree dialogs run on, as a table of
// entry points. dlg_win_use_platform points every entry at the Windows
// stand-in's own calls (the dialog manager, the standard controls, the
// common open-file dialog, focus, enabling, the message loop and the beep);
// until then the table is empty, a dialog shows nothing and answers 0. Tests
// may put a recording double in instead.
#pragma once

#include "win/windows.h"

// The entry points object-tree dialogs call.
struct DLGWINAPI {
    HWND (*create_dialog)(HINSTANCE, const void *, HWND, DLGPROC);
    BOOL (*destroy_window)(HWND);
    LRESULT (*send_item)(HWND, int, UINT, WPARAM, LPARAM);
    void (*set_item_text)(HWND, int, LPCSTR);
    int (*get_item_text)(HWND, int, LPSTR, int);
    void (*check_button)(HWND, int, UINT);
    void (*check_radio)(HWND, int, int, int);
    BOOL (*enable_item)(HWND dialog, int id, BOOL enable);
    HWND (*set_focus_item)(HWND dialog, int id); // id 0: the window itself
    HWND (*get_focus)(void);
    BOOL (*enable_window)(HWND, BOOL);
    // Waits for and handles one message of the dialog's loop (with the
    // dialog's keyboard interface); FALSE when the program is ending.
    BOOL (*pump)(HWND dialog);
    BOOL (*open_file)(LPOPENFILENAME);
    void (*beep)(UINT);
};
extern DLGWINAPI g_dlg_win;
// Points every entry of the table at the Windows stand-in's calls.
void dlg_win_use_platform(void);
