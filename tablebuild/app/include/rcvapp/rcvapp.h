// The table builder as a Windows program: start-up, the main window with
// its menu, the button bar of the work steps and the splash, the enabling of
// commands, the keyboard hook, the dialog stack of the definition dialogs,
// the preferences of the INI file, and the File commands with their file
// dialogs and save question.
#pragma once

#include "win/windows.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// Menu commands.
enum {
    RCV_CMD_NEW = 4000,
    RCV_CMD_OPEN = 4001,
    RCV_CMD_SAVE = 4002,
    RCV_CMD_SAVE_AS = 4003,
    RCV_CMD_EXIT = 4005,
    RCV_CMD_LOAD_IMPORT = 4010,
    RCV_CMD_INTERACTIVE = 4012,
    RCV_CMD_FORM = 4013,
    RCV_CMD_PROCESS = 4015,
    RCV_CMD_VIEW_OUTPUT = 4016,
    RCV_CMD_PREFERENCES = 4017,
    RCV_CMD_HELP = 5020,
    RCV_CMD_HELP_INDEX = 5021,
    RCV_CMD_HELP_USING = 5022,
    RCV_CMD_ABOUT = 5023,
};

// Private messages of the main window.
enum {
    RCV_DIALOG_CLOSING = WM_USER + 21,
    RCV_PALETTE_OPEN = WM_USER + 24,
    RCV_PALETTE_CLOSE = WM_USER + 25,
    RCV_PALETTE_INDEX = WM_USER + 31,
    RCV_DIALOG_START = WM_USER + 32,
    RCV_PALETTE_FOLLOW = WM_USER + 33,
    RCV_PALETTE_SELECT = WM_USER + 47,
    RCV_FIELD_RENAMED = WM_USER + 57,
    RCV_HELP_CONTEXT = WM_USER + 60,
    RCV_HELP_INDEX = WM_USER + 61,
};

enum { RCV_BUTTONS = 4, RCV_FIRST_BUTTON = 128, RCV_STACK = 16 };

// The program-wide state of the shell.
typedef struct tagRCVSHELL {
    HINSTANCE instance;
    HWND main;
    HMENU menu;
    HACCEL accelerators;
    HWND bar;
    int16_t splash;
    uint32_t help_context;
    int16_t edition;
    char title[64];      // the program title
    char class_word[16]; // class name, INI section, help file and position keys
    int16_t three_d;
    uint32_t ctree;
    int16_t main_width, main_height; // remembered from the INI, 0 when none
    HWND field_palette;
    int16_t palette_index;
} RCVSHELL;
extern RCVSHELL rcv_shell;

// The dialog stack: the button bar at the bottom, each open dialog above it
// with the field that was current when it opened.
typedef struct tagRCVDIALOGS {
    HWND window[RCV_STACK];
    int16_t field[RCV_STACK];
    int16_t depth; // entries in use (1: the bar only)
} RCVDIALOGS;
extern RCVDIALOGS rcv_dialogs;
// The window of the dialog that is open, the bar when none is.
HWND AppCurrentDialog(void);

// The button bar's state.
typedef struct tagRCVBAR {
    HWND buttons[RCV_BUTTONS];
    int16_t enabled[RCV_BUTTONS];
    int16_t label_width, label_height, pitch, width, height;
    int16_t c[6];
    HPEN pens[4];
    HBRUSH brush;
} RCVBAR;
extern RCVBAR rcv_bar;

// The bar's geometry for the widest label and the label height.
typedef struct tagRCVBARGEOMETRY {
    int16_t label_width, label_height, pitch, width, height;
    int16_t label_x, button_x; // column 0
    int16_t c[6];
} RCVBARGEOMETRY;
void AppBarGeometry(int label_width, int label_height, RCVBARGEOMETRY *out);

// ---- Start-up and the main window ----
// The program after its start-up, its main window shown; null when the
// start failed (its message was shown).
HWND RcvStartUp(HINSTANCE instance, int show);
void RcvShutDown(void);
int RcvWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);
// The edition of an ABOUT template: the low three bits of its first
// non-zero byte from offset 13; -1 when there is none.
int16_t AppEditionOf(const uint8_t *bytes, size_t size);
LRESULT MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT MESSAGEFILTER(int code, WPARAM wp, LPARAM lp);
int16_t AppUpdateMenus(void);
int16_t AppRefreshButtons(void);
void AppSetTitle(HWND main, const char *recipe);
void AppLoadWindowPos(RECT *rect);
void AppSaveWindowPos(void);
BOOL AppShowHelp(HWND window, UINT command, DWORD context);
void AppShowAbout(HWND owner);
HWND AppNextModeless(HWND window);
// A command whose dialog this build lacks: "command N not built" in the log.
int16_t AppCommandNotBuilt(HWND main, UINT command);
// The log (MIRVO_RCV_LOG names its file, else standard error).
void RcvLog(const char *format, ...);

// ---- The button bar and the splash ----
HWND AppCreateBar(HWND main);
LRESULT TLXBUTTONSPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
void AppCenterFrame(HWND main, int width, int height);
void AppSplash(HWND main, HDC dc);
void AppEndSplash(HWND main);

// ---- The progress of a long run ----
// The percent box INDICATE; answers the bar's width in pixels.
int AppProgressOpen(HWND owner, const char *title, const char *text, uint32_t total);
// The bar at its length, then at most one waiting message pumped.
void AppProgressPump(int pixels);
void AppPumpMessages(void);
void AppProgressClose(void);
HWND AppProgressWindow(void);
// The completion box VINDICAT; IDOK or IDVIEW ("&View", disabled when
// nothing was reached).
int AppCompletionBox(HWND owner, const char *title, const char *path, uint32_t reached, int aborted);

// ---- Preferences ----
extern char rcv_ini_path[260];
void AppIniPath(void);
// "/" becomes "\", trailing backslashes go unless 3 characters or fewer
// remain; answers the length.
int PrefNormalizeDir(char *text);
// A directory key, normalised, with a closing backslash when longer than 3
// characters; answers the length without it, 0 when the key is missing.
int PrefGetDir(UINT key, char *buffer, int size);
BOOL PrefPutKey(UINT key, const char *text);
// Reads every key into a fresh recipe; 0 when a mandatory one is missing.
int PrefReadAll(void);
// Checks the directory in a dialog's control (normalised and put back),
// offering to create one that does not exist; 1 when it may be used.
int PrefCheckDir(HWND dialog, int control);
LRESULT SETPREFSDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int PrefDialog(HWND owner);

// ---- Files ----
// The directory (up to the last "/", ":" or "\") and the name; 0 when the
// name holds "*" or "?".
int FileSplitPath(const char *path, char *directory, char *name);
// The file name's extension becomes ext (with its point), or ext is
// appended; a point in a directory name is left alone.
void FileSetExt(char *path, size_t size, const char *ext);
// The save-file dialog; the chosen name in path (forced to the pattern's
// extension unless it has it already). TRUE when chosen.
BOOL FileSaveDialog(HWND owner, const char *title, const char *pattern, const char *description, char *path,
                    size_t size);
// The open-file dialog; 1 when an existing file was chosen (its OFSTRUCT
// in *of), else 0 with *of unchanged.
int FileOpenDialog(HWND owner, const char *title, const char *start_dir, const char *pattern,
                   const char *description, OFSTRUCT *of);
// "Save changes to: %s?" for the recipe; IDYES, IDNO or IDCANCEL.
int FileAskSave(HWND owner);
// Before the recipe is dropped; 0 when the user cancels.
int RcpClose(HWND owner);
int RcpFileNew(HWND main);
int RcpFileOpen(HWND main);
int RcpFileSave(HWND main);
int RcpFileSaveAs(HWND main);

} // extern "C"
