// The merge program's own windows: its start-up and main window, the menu
// and its states, the processing road and its endings, the preferences
// dialog, the custom keypad with the keyboard hook, and the progress
// indicator of long runs.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- The shell ----

// Menu commands of the main window.
enum {
    CMD_NEW = 4000,
    CMD_OPEN = 4001,
    CMD_SAVE = 4002,
    CMD_SAVE_AS = 4003,
    CMD_TO_DTP = 4004,
    CMD_EXIT = 4005,
    CMD_SELECT_DB = 4006,
    CMD_DISPLAY_DB = 4007,
    CMD_METHOD = 4008,
    CMD_RECORD_SELECTION = 4009,
    CMD_RECORD_SORTING = 4010,
    CMD_FIELD_SELECTION = 4011,
    CMD_FIELD_ATTRIBUTES = 4012,
    CMD_GLOBAL_ATTRIBUTES = 4013,
    CMD_PROCESS_OUTPUT = 4014,
    CMD_DISPLAY_OUTPUT = 4015,
    CMD_PREFERENCES = 4016,
    CMD_SORT_EDITOR = 4017,
    CMD_DICTIONARY_EDITOR = 4018,
    CMD_KEYPAD_EDITOR = 4019,
    CMD_RECIPE_MANAGER = 4020,
    CMD_HELP = 5020,
    CMD_HELP_INDEX = 5021,
    CMD_HELP_USING = 5022,
    CMD_ABOUT = 5023,
};

// Answers of the OUTPUT dialog and of the summary.
enum { OUTPUT_NO_PROCESSING = 1, OUTPUT_CANCEL = 2, OUTPUT_PROCESS = 146, OUTPUT_PUBLISH = 147 };
enum { SUMMARY_DISPLAY = 134, SUMMARY_PUBLISH = 135 };

// Start-up errors (string numbers).
enum {
    START_NO_MEMORY = 15,
    START_NO_FILTER = 17,
    START_NO_FORMATTER = 18,
    START_NO_ACCESS = 19,
    START_NO_INI = 35
};

int PubWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);
// The start-up of PubWinMain before its message loop: the main window, or
// null when the program ends (tlx_start_error says why).
HWND TlxStartUp(HINSTANCE instance, int show);
// What PubWinMain does after its loop.
void TlxShutDown(void);
LRESULT PubMainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT PubStatusBarDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
int16_t PubUpdateMenus(void);
int16_t PubUpdateToDtpItem(void);
void PubShowViewChoice(void);
void PubEnableViewCombo(void);
int16_t PubRunViewer(HWND owner);
int16_t PubRunDicOnOutput(HWND owner);
// The command of the Make Dictionary ending for an output file, into out.
void PubDicCommand(const char *output, char numeric, char *out, size_t size);
// The processing road after the OUTPUT dialog answered `choice`.
int16_t PubProcessRoad(HWND main, int choice);
// The one place that commands without their dialog reach: logs
// "command N not built" and answers 0.
int16_t PubCommandNotBuilt(HWND main, UINT command);

// The OUTPUT dialog of Process Output (answers 1, 2, 146 or 147); a test
// may put another in its place.
extern int (*tlx_output_dialog)(HWND main);

// The start-up error of the last PubWinMain (0: none), for tests.
extern int16_t tlx_start_error;
// Writes a line to the program's log: the file named by MIRVO_TLX_LOG, else
// standard error.
void TlxLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The main window's menu.
HMENU TlxMainMenu(void);

// ---- Preferences ----

int16_t OptWriteKey(UINT key_id, const char *text, const char *section);
void PubResetToUntitled(void);
LRESULT OptSetPrefsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Checks and normalises a directory edit of SETPREFS (asking to create a
// missing one); 1 when it passes.
int16_t OptValidateDirEdit(HWND dialog, int id);

// ---- The keypad and the keyboard hook ----

enum { KEYPAD_SLOTS = 150, KEYPAD_KEYS = 30, KEYPAD_FIRST_BUTTON = 165, KEYPAD_SCROLL = 111 };

#pragma pack(push, 1)
typedef struct tagKEYPADKEY {
    char label[6];
    char text[50];
    char rest[72];
} KEYPADKEY;

typedef struct tagKEYPADREC {
    uint16_t started;
    uint16_t ended;
    char title[80];
    uint16_t buttons[KEYPAD_KEYS]; // windows of the buttons 165-194
    uint16_t scroll_bar;
    uint16_t scroll_pos; // 0-4
    uint16_t page;       // shown (while reading: the current page)
    uint16_t pressed;    // slot of the last key pressed
    uint16_t first;      // slot of the first button of the page shown
    KEYPADKEY keys[KEYPAD_SLOTS];
} KEYPADREC;
#pragma pack(pop)
static_assert(sizeof(KEYPADREC) == 19354, "keypad record size");
static_assert(offsetof(KEYPADREC, keys) == 154, "keypad keys offset");

void KeypadShow(void);
void KeypadClose(void);
int16_t KeypadLoad(HWND window);
int16_t KeypadParse(void);
LRESULT KeypadDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The loaded keypad, null when none.
const KEYPADREC *KeypadRecord(void);
// Parses keypad text from memory (the lines of a file) into rec; 1 when
// valid. For the fuzz target and tests.
int16_t KeypadParseText(const char *text, size_t length, KEYPADREC *rec);

void PubInstallHook(void);
void PubRemoveHook(void);
LRESULT PubF1HookProc(int code, WPARAM wp, LPARAM lp);
HWND PubNextPaletteWindow(HWND window);

// ---- The progress indicator ----

typedef struct tagPROGRESSREC {
    int16_t abort;
    DLGPROC proc;
    HBRUSH brush;
    HWND bar;
    HWND dialog;
    uint32_t remaining;
    uint32_t current;
    uint32_t total;
    uint32_t threshold;
    int16_t filled, top, right, bottom; // the bar rectangle
    char title[64];
    char text[256];
    char start_text[4];
    char total_text[24];
} PROGRESSREC;

void IndStart(HWND owner, UINT title, const char *text, uint32_t total);
int16_t IndStep(void);
void IndEnd(void);
int IndShowSummary(HWND owner, UINT title, const char *text, int16_t publish);
void IndPumpMessages(void);
// The record of the indicator, null before the first run.
const PROGRESSREC *IndRecord(void);
// Frees the record (at the end of the program).
void IndFree(void);

} // extern "C"
