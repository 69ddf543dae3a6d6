// Multi-Chapter Operations: the chapter list of a publication in a list
// box, reordered by dragging, with the file commands of a publication and
// the operations that run over all its chapters.
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

enum { PROP_PUB_HELP = 2069 };
// The dialog's end codes: OK or Cancel, make a table of contents, make an
// index.
enum { PUB_END = 300, PUB_MAKE_TOC = 211, PUB_MAKE_INDEX = 212 };
// The mode label's strings.
enum { PROP_PUB_TEXT = 8448, PROP_CHAPTER_TEXT = 8449 };
enum { MSG_CANNOT_LOAD = 16 };

// The dialog's state.
struct PUBDLG {
    int16_t current;      // the selected chapter's entry after the last synchronisation, -1 none
    int16_t chapter_mode; // 1 while a publication is read, 0 while a chapter's files are
    HWND list;            // control 201
    int16_t offset;       // the mouse's height above the list's top edge, within the list
    int16_t item_height;
    int16_t selected; // -1 none
    int16_t state;    // 0 empty, 1 no chapter selected, 2 a chapter selected, 3 a chapter's files
};
extern PUBDLG prop_pub;

// The publication's file name (DOS path, empty for a new one), the busy
// flag (commands are ignored while an operation runs), the dialog-open
// flag, and the cursor last chosen over the list (1 the drop-position
// cursor "listbar", 0 the arrow).
extern char prop_pub_name[80];
extern int16_t prop_pub_busy;
extern int16_t prop_pub_open;
extern int16_t prop_pub_cursor;

// What the dialog needs of the program around it; a null entry does nothing.
struct PUBDLGHOST {
    // Asks for a file of the mask ("*.CHP", "*.PUB"): open set for an
    // existing file, else a name to save as. 1 with the DOS path in out
    // (80 bytes).
    int (*choose_file)(int open, const char *mask, char *out);
    // Runs a publication command over every chapter: 1 print, 4 renumber,
    // 5 copy all.
    int16_t (*run_command)(int16_t command);
};
extern PUBDLGHOST prop_pub_host;

// Loads the named publication (1), or empties the list for a new one.
int prop_pub_load(const char *name);
// Asks whether a changed publication is to be saved and saves it; 0 when
// saving failed.
int prop_pub_ask_save(HWND owner);

// Runs the dialog: PUB_END, PUB_MAKE_TOC or PUB_MAKE_INDEX.
int16_t prop_publication(HWND owner);
LRESULT DLGPUBINFO(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

} // extern "C"
