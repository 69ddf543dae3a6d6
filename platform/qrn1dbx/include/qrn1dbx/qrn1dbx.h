// The output-filter dispatch library: the calls through which the merge
// program starts and ends a run of the current filter, hands it output to
// print or to the target program, and reads the filter's own strings. The
// first argument is the filter's module.
#pragma once

#include "win/types.h"

#include <cstdint>

extern "C" {

// The entries of a filter that these calls reach (exported in upper case).
typedef void *(*FLTINITEXPROC)(HWND window, const char *target, char append, const char *ini_path);
typedef int16_t (*FLTCLOSEEXPROC)(void *context);
typedef int16_t (*FLTPRINTEXPROC)(void *context, HFILE file, const char *path);
typedef int16_t (*FLTTODTPEXPROC)(HWND window, const char *output, const char *target);
typedef int16_t (*FLTTAGPALINITEXPROC)(HWND list, const char *style_file);

enum { DBX_STRING_SIZE = 256, DBX_FILTER_SIZE = 1024, DBX_PATH_SIZE = 260 };
// The filter's strings for choosing a style sheet: the dialog's title and
// the first of its file-type pairs.
enum { DBX_STYLE_SHEET_TITLE = 12, DBX_STYLE_SHEET_FILES = 32 };

// Starts a run: the filter's context, or null when it refuses the run.
void *DbxInitFilter(HINSTANCE module, HWND window, const char *target, char append, const char *ini_path);
void DbxCloseFilter(HINSTANCE module, void *context);
// Hands the output written so far to the target program for printing;
// non-zero when the filter took the file.
int16_t DbxPrint(HINSTANCE module, void *context, HFILE file, const char *path);
int16_t DbxToDtp(HINSTANCE module, HWND window, const char *target, const char *output);
// String n of the filter (2 window class, 4 program file, 7 output file
// extension, 14 and 15 target-document labels); empty when absent. Valid
// until the next call.
const char *DbxGetString(HINSTANCE module, int16_t n);
// "description|pattern|..." of the filter's string pairs from first on, up
// to the first empty string (48 output files, 64 target documents).
const char *DbxGetFileFilter(HINSTANCE module, int16_t first);

// Lets the user choose a style sheet (a template or document of the target
// program) in a file dialog owned by dialog, starting in start_dir: titled
// with the filter's string 12 and offering its file types from string 32 on.
// The chosen DOS path (valid until the next call), or null when the user
// cancelled.
const char *DbxSelectStyleSheet(HINSTANCE module, HWND dialog, const char *start_dir);
// Fills the list box with the tag names of a style file, through the
// filter's FltTagPalInitEx: non-zero when the list holds names (the filter
// tells the user when the file has none); 0 when the filter has no such
// entry.
int16_t DbxFillTagList(HINSTANCE module, HWND list, const char *style_file);

} // extern "C"
