// Running a saved recipe without dialogs: the recipe is loaded, the import
// file and the output table may be given in place of the recipe's own, and
// the conversion runs as Processing > Process output runs it.
#pragma once

#include "rcv/import.h"
#include "win/types.h"

typedef struct tagRCVRUN {
    const char *recipe; // the recipe file (a DOS path)
    const char *import; // the import file, null for the recipe's (the host data file of kind 3)
    const char *output; // the output table, null for the recipe's item 240
    // The output table as a Linux path (its name kept as given, long or in
    // small letters), in place of output; null for none.
    const char *output_file;
    int trial; // 1: a trial run of at most 50 records into RCV_TEMP.DBF
} RCVRUN;

// Starts the index library that the recipe files need (once).
int RcvStartEngine(void);

// Loads and runs the recipe; 1 when the table was written. *result tells
// what the run did.
int RcvRunRecipe(HWND owner, const RCVRUN *run, IMPRESULT *result);
