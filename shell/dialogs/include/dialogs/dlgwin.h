// The Windows dialog calls that object-tree dialogs run on, as a table of
// entry points. The Windows stand-in does not offer its dialog manager and
// standard controls yet: the calls it lacks are declared below with the
// Windows names and meanings the dialogs rely on, and the table starts with
// those entries empty (a dialog then shows nothing and answers 0). Tests put
// a recording double in; the program points the table at the platform's
// calls once they exist.
#pragma once

#include "win/types.h"
#include "win/user.h"

extern "C" {

typedef BOOL (*DLGPROC)(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// Dialog manager and standard controls (not yet in the Windows stand-in).
HWND CreateDialogIndirect(HINSTANCE instance, const void *dialog_template, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int result);
BOOL IsDialogMessage(HWND dialog, LPMSG message);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM word, LPARAM lparam);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR out, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Common dialogs (COMMDLG).
typedef struct tagOFN {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    UINT (*lpfnHook)(HWND, UINT, WPARAM, LPARAM);
    LPCSTR lpTemplateName;
} OPENFILENAME, *LPOPENFILENAME;
BOOL GetOpenFileName(LPOPENFILENAME ofn);

} // extern "C"

// Messages, notifications and values of the controls (Windows 3.x).
#define EM_GETSEL (WM_USER + 0)
#define EM_SETSEL (WM_USER + 1)
#define EM_GETMODIFY (WM_USER + 8)
#define EM_SETMODIFY (WM_USER + 9)
#define EM_LIMITTEXT (WM_USER + 21)
#define CB_GETCURSEL (WM_USER + 7)
#define CB_ADDSTRING (WM_USER + 3)
#define CB_RESETCONTENT (WM_USER + 11)
#define CB_SETCURSEL (WM_USER + 14)
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define CBN_SELCHANGE 1
#define OFN_SHAREAWARE 0x00004000L
#define OFN_FILEMUSTEXIST 0x00001000L
#define OFN_ENABLEHOOK 0x00000020L

// The entry points object-tree dialogs call.
struct DLGWINAPI {
    HWND (*create_dialog)(HINSTANCE, const void *, HWND, DLGPROC);
    BOOL (*destroy_window)(HWND);
    LRESULT (*send_item)(HWND, int, UINT, WPARAM, LPARAM);
    void (*set_item_text)(HWND, int, LPCSTR);
    int (*get_item_text)(HWND, int, LPSTR, int);
    BOOL (*check_button)(HWND, int, UINT);
    BOOL (*check_radio)(HWND, int, int, int);
    BOOL (*enable_item)(HWND dialog, int id, BOOL enable);
    HWND (*set_focus_item)(HWND dialog, int id); // id 0: the window itself
    HWND (*get_focus)(void);
    BOOL (*enable_window)(HWND, BOOL);
    // Waits for and handles one message of the dialog's loop; FALSE when
    // the program is ending.
    BOOL (*pump)(HWND dialog);
    BOOL (*open_file)(LPOPENFILENAME);
    void (*beep)(UINT);
};
extern DLGWINAPI g_dlg_win;
// Points the entries that the Windows stand-in has at its calls (focus,
// enabling, destroying, the message loop, the beep); the dialog-manager
// entries stay as they are.
void dlg_win_use_platform(void);
