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

enum { DBX_STRING_SIZE = 256, DBX_FILTER_SIZE = 1024 };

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

} // extern "C"
