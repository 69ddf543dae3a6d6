// The file-dialog library: the dialogs behind the File menu's document
// commands, one function per ordinal. The program sets up each command
// (ordinal 4), runs the command's own step (5 chapters, 6 style sheets, 7
// the width table) and ends it (9); the file-name dialog itself is ordinal
// 4 with a name block. Every call answers in a 6-byte result record; the
// library reads the program's values through the STRUCTADDRIS call-back and
// lets the program see the names it shows through the CBDIALOG call-back.
//
// The library's string table (LoadString on its file) gives the titles,
// the error texts and the version ranges of the files it accepts:
//   3, 4   lowest and highest chapter version (decimal)
//   5, 6   smallest and largest tag-record size of a style sheet
//   11     the text shown when a dialog could not be run
//   15..17 the titles of style-sheet loading, chapter saving and style-sheet
//          saving errors; 16 and 18 the titles of the save and open dialogs
//   19     the title of a reported code
//   100 + code  the text of a reported code (ordinal 11)
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

extern "C" {

#pragma pack(push, 1)
// What every ordinal answers.
struct LMWFEFRESULT {
    uint16_t code;  // 0: go on; otherwise what went wrong (see the string table)
    uint16_t code2; // 2: the second word of a save (0: go on)
    uint8_t spare;  // 4
    uint8_t status; // 5: LMWFEF_* below
};
// The block of the file-name dialog (576 bytes).
struct LMWFEFNAMES {
    char name[80];       // in/out: the name part
    char dir_mask[80];   // in/out: directory with mask ("C:\DOCS\*.CHP")
    char full[80];       // the program's: the full path it builds
    uint8_t buffer[286]; // in: byte 0 the mode (0 open, 1 save); then the program's read buffer
    char title[50];      // in: the dialog's title (empty: the library's own)
};
#pragma pack(pop)
static_assert(sizeof(LMWFEFRESULT) == 6 && offsetof(LMWFEFRESULT, status) == 5, "result record");
static_assert(sizeof(LMWFEFNAMES) == 576 && offsetof(LMWFEFNAMES, buffer) == 240 &&
                  offsetof(LMWFEFNAMES, title) == 526,
              "name block");

enum {
    LMWFEF_CANCELLED = 0, // nothing to do (for the file-name dialog: accepted)
    LMWFEF_ACCEPTED = 1,
    LMWFEF_FAILED = 2, // an error: the command ends after its alert
    LMWFEF_CLOSED = 3  // the user closed the dialog
};

// Codes of the result record.
enum {
    LMWFEF_CODE_VERSION = 9,      // a version outside the accepted range
    LMWFEF_CODE_NOT_CHAPTER = 10, // a file without the chapter signature
    LMWFEF_CODE_UNREADABLE = 12,  // a file that cannot be read
    LMWFEF_CODE_TOO_LONG = 13,    // a chosen path that does not fit its field
    LMWFEF_CODE_NO_VALUE = 14     // the program did not give a value asked for
};

// The program's values by index: stores their address in *out and answers 0
// with status 0 in the record; status 2 for an index it does not know.
typedef int16_t (*STRUCTADDRPROC)(LMWFEFRESULT *result, int16_t index, void **out);
// Hands two texts to the program, which may change them in place (at most
// 79 characters each); *answer 0 stops the dialog.
typedef void (*CBDIALOGPROC)(char *text1, char *text2, int16_t *answer);

// Ordinal 4: sets up a command (names and callback null: status 0, code 0,
// the command's own ordinal follows). With a name block it is the file-name
// dialog: the call-back sees the directory-with-mask and the name first,
// then the open (buffer[0] 0) or save dialog runs in the directory on its
// mask; accepted (status 0) it leaves the chosen directory with the same
// mask and the name in the block; cancelled status 3; a chosen path that
// does not fit the block's fields status 2 with code 13.
void lmwfef_begin(LMWFEFRESULT *result, void *names, CBDIALOGPROC callback);
// Ordinal 5: the chapter step (mode 0 open, 1 save, 2 save as), with the
// name block of 256 bytes (the name in the first 128, the directory with
// mask in the last 128; null for open): status 1 with codes 0 when the
// program may go on. It reads the read-only mode (index 0) through the
// call-back: a failing call-back gives status 2 with code 14.
void lmwfef_chapter(LMWFEFRESULT *result, HWND focus, int16_t mode, void *names, STRUCTADDRPROC values);
// Ordinal 6: the style-sheet step (mode 0 load, 1 save as), likewise;
// it reads the style sheet's read-only flag (index 22).
void lmwfef_style(LMWFEFRESULT *result, HWND focus, int16_t mode, void *names, STRUCTADDRPROC values);
// Ordinal 7: the width-table step (mode 4: before a width table is read):
// status 1 when the path names a table to read, 0 for an empty path.
void lmwfef_width_table(LMWFEFRESULT *result, HWND focus, int16_t mode, const char *path,
                        STRUCTADDRPROC values);
// Ordinal 9: ends the command of the context; the record is left as it is.
void lmwfef_end(LMWFEFRESULT *result, HWND focus, STRUCTADDRPROC values, int16_t context);
// Ordinal 11: reports the record's code in a message box (string 100 +
// code, titled by string 19); answers nothing.
void lmwfef_report(LMWFEFRESULT *result, HINSTANCE instance);

// The file the library was loaded from, for LoadLibrary and LoadString.
const char *lmwfef_file(void);
// The context the last ordinal 9 ended (-1 none yet), and how many commands
// were set up; for tests.
extern int16_t lmwfef_last_context;
extern int lmwfef_begun;

} // extern "C"
