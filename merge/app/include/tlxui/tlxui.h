// Dialog and shell services of the database programs' main windows: the
// dialog-context stack and the palettes that follow the current dialog,
// combo-box fillers, dialog creation, the message box by string id, GDI
// helpers, the help bar (QRNHELPBAR), the button frame of the work steps,
// splash and About, help, companion programs, the caption and the saved
// main window rectangle.
#pragma once

#include "win/dialog.h"
#include "win/gdi.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    UI_STACK_SIZE = 8,
    UI_NAME_SIZE = 9,
    UI_CAPTION_BLOCK = 240,
    UI_MSG_NO_MEMORY = 15,
    UI_MSG_CANNOT_EXECUTE = 31,
    UI_MSG_NO_DIALOG = 63, // "Cannot create dialog box"
    UI_HELP_MAIN = 784,    // "LTLX4": the help file's base name and the INI section
};

// Private messages of the main window's dialogs and palettes (WM_USER + n).
enum {
    UI_HELPBAR_HEIGHT = WM_USER + 1,
    UI_HELPBAR_SETTEXT = WM_USER + 2,
    UI_HELPBAR_RESET = WM_USER + 2, // sent as 1026 with string 10018 by the main window
    UI_FRAME_CONTEXT = WM_USER + 128,
    UI_FRAME_DICTIONARIES = WM_USER + 131,
    UI_FRAME_CHARSET = WM_USER + 132,
    UI_FRAME_CHECKBOX = WM_USER + 133,
    UI_FRAME_EDITFOCUS = WM_USER + 134,
    UI_FRAME_HELPCONTEXT = WM_USER + 135,
    UI_FRAME_HELP = WM_USER + 137,
    UI_PALETTE_FIELD = WM_USER + 128, // to FIELDPAL: wparam = the current field
};

// One open dialog level.
typedef struct tagDLGCONTEXT {
    HWND dialog;
    int16_t saved_field;
    uint32_t help_context;
    char name[UI_NAME_SIZE];
    char *saved_caption; // a 240-byte block with the dialog's own caption, or null
} DLGCONTEXT;

// The record that WM_USER+128 of the frame points to.
typedef struct tagUICONTEXTREC {
    uint32_t help_context;
    const char *name;
} UICONTEXTREC;

// The dialog levels and the palettes that follow the current dialog.
typedef struct tagUIDIALOGS {
    DLGCONTEXT stack[UI_STACK_SIZE];
    int16_t depth;           // 0: no dialog open (entry 0 is the main window level)
    HWND current;            // the top entry's dialog, 0 at the main level
    uint32_t help_context;   // the context F1 opens
    char name[UI_NAME_SIZE]; // the top entry's name
    HWND field_palette;      // FIELDPAL or FLDPAL
    HWND tag_palette;        // TAGPAL
    HWND tint_palette;       // TINTPAL
    HWND keypad;             // KEYPAD
    int16_t field_list;      // the field palette is FIELDPAL, driven by Field Attributes
} UIDIALOGS;
extern UIDIALOGS ui_dialogs;

// The main window and its parts, shared by the shell and the services.
typedef struct tagUISHELL {
    HINSTANCE instance;
    HWND main;
    HWND status_bar; // 0 when the program has none
    HWND help_bar;
    char title[64];    // the program title, the base of the caption
    int16_t three_d;   // three-dimensional dialogs
    HBRUSH background; // light grey, the main window's class brush
    int16_t splash;    // the start-up splash is up
    uint32_t ctree;    // the keyed-file library's instance
} UISHELL;
extern UISHELL ui_shell;

// What the services ask of the program; each may be null.
typedef struct tagUIHOOKS {
    // Recomputes the menu and the step flags (frame_enabled); its answer.
    int16_t (*update_menus)(void);
    // Appends the current field's name to the dialog's saved caption and
    // shows its values (the field-switching protocol).
    void (*switch_field)(int16_t field, int16_t flag);
    // Fills the character-set controls of a dialog for a table.
    void (*charset_controls)(HWND dialog, int16_t table, const char *code_page);
    // The program directory with its closing backslash (help, companions,
    // tlx_abox.dll); empty when not known.
    const char *(*program_dir)(void);
    // Whether the recipe has no file yet, and its path.
    int16_t (*untitled)(void);
} UIHOOKS;
void UiSetHooks(const UIHOOKS *hooks);
const UIHOOKS *UiHooks(void);

// ---- Combo boxes ----
void UiFillComboStrings(HWND dialog, int id, UINT first, int count);
void UiFillDictionaries(HWND combo);
void UiSelectDictionary(HWND combo, const char *name);
void UiFillViewCombo(HWND dialog, int id);
void UiFillTableCombo(HWND dialog, int id, int select);
int UiGetComboText(HWND dialog, int id, char *text);
void UiFillDirCombo(HWND dialog, char *spec, int combo_id, int path_id);
void UiDirFromCombo(HWND combo, char *text);

// ---- Dialog levels ----
// Opens a level; 0 when the stack is full (message 63 shown, nothing opened).
int16_t UiPushContext(HWND dialog, const char *name, uint32_t help_context, int16_t save_caption);
void UiPopContext(void);
void UiReparentPalettes(void);
void UiPlaceNearOwner(HWND window, int16_t mode);

// ---- Dialogs ----
int UiRunModal(LPCSTR name, HWND owner, DLGPROC proc);
int UiRunModalParam(LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
HWND UiCreateModeless(LPCSTR name, HWND owner, DLGPROC proc);
HWND UiCreateDialogParam(LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);

// The message box of a string id; caption null or empty: the window's own.
int PubErrorBox(HWND window, UINT id, const char *caption, UINT flags);
// A string of the program's table (at most size - 1 characters); "" when absent.
const char *UiString(UINT id, char *buffer, int size);

// ---- GDI ----
HFONT GdiCreateFont(HDC dc, const char *face, int points, int weight, int italic, int underline, int strike);
void GdiAcquirePens(void);
void GdiReleasePens(void);
// The shared pens while acquired: 0 black, 1 white, 2 light grey, 3 dark grey.
HPEN GdiPen(int which);
void GdiDraw3DEdge(HDC dc, const RECT *rect, HPEN a, HPEN b);
void GdiDrawBitmap(HDC dc, const RECT *rect, HBITMAP bitmap, int mode, DWORD rop);
void GdiBlitBitmap(HDC dc, const RECT *rect, HBITMAP bitmap, int stretch);

// ---- The help bar ----
HWND HelpBarRegisterClass(HWND parent, int id);

// ---- The button frame ----
enum { FRAME_BUTTONS = 8, FRAME_FIRST_BUTTON = 128, FRAME_FIRST_LABEL = 136, FRAME_FIRST_CONNECTOR = 152 };

typedef struct tagUIFRAME {
    HWND window;
    HWND buttons[FRAME_BUTTONS];
    int16_t enabled[FRAME_BUTTONS];
    int16_t focused;
    int16_t label_width, label_height, pitch, width, height;
    int16_t c[6];                    // connector coordinates c1-c6
    int16_t main_width, main_height; // the remembered main window size
    HPEN pens[4];
    HWND keypad_target; // the edit control the keypad types into
} UIFRAME;
extern UIFRAME ui_frame;

typedef struct tagFRAMEBUTTON {
    UINT command;
    UINT hint;
    uint32_t help_context;
} FRAMEBUTTON;
extern const FRAMEBUTTON ui_frame_buttons[FRAME_BUTTONS];

// The frame's geometry for a label width and height (both made even).
typedef struct tagFRAMEGEOMETRY {
    int16_t label_width, label_height, pitch, width, height;
    int16_t label_x, button_x; // column 0
    int16_t c[6];
} FRAMEGEOMETRY;
void BtnFrameGeometry(int label_width, int label_height, FRAMEGEOMETRY *out);
// A dialog template made a child of parent: its popup, frame and size
// styles dropped (WS_VISIBLE too when hidden is set), clipping its
// siblings and children, at the parent's top left corner. The resource
// itself stays as it is. Null when the template is missing or too short.
HWND UiCreateChildDialog(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, BOOL hidden);
// The widest text, in the system font, of count controls from first_id on.
int UiWidestLabel(HWND dialog, int first_id, int count);

HWND BtnFrameCreate(LPCSTR name, DLGPROC proc);
LRESULT PubButtonsProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int16_t PubRefreshState(void);
void BtnFrameCenter(HWND main, int width, int height);
void PubPaintMain(HWND main);
void PubEndSplash(HWND main);
int16_t BtnDrawCheckBox(const DRAWITEMSTRUCT *item, int16_t on);
void BtnDrawFace(HDC dc, UINT state, RECT *rect);
void BtnPaintConnectors(void);

void PubShowSplash(HWND main, HDC dc);
void PubShowAbout(HWND owner);
BOOL PubShowHelp(HWND window, UINT command, DWORD context, const char *file);
int16_t PubRunCompanion(HWND owner, const char *command);
int16_t PubExecError(HWND owner, UINT result, const char *command);
int16_t PubSetCaption(HWND main, const char *recipe);
void PubRestoreWindowRect(RECT *rect);
void PubSaveWindowRect(void);
int16_t PubReadJoinType(void);
void PubMoveOnScreen(HWND window, int x, int y, int width, int height, BOOL repaint);
// Parses a saved rectangle text "[l,t,r,b]" (unread values 0).
void UiParseWindowRect(const char *text, RECT *rect);
// A command line argument: the text as it is, or in double quotes when it
// holds a blank.
void UiQuoteArgument(const char *text, char *out, size_t size);

// The INI file of the program (its full path).
extern char ui_ini_path[256];

} // extern "C"
