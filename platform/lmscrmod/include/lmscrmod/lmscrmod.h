// The screening dialog of the screening library (LMSCRMOD.DLL of the
// program directory), as the program calls it.
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

#define LMSCRMOD_LIBRARY_NAME "LMSCRMOD.DLL"

// The three screening values of the 50-byte screening block: words 0, 1
// and 3 (screen pattern, screen angle, lines per inch), with their ranges.
enum {
    SCR_PATTERN_MIN = 1,
    SCR_PATTERN_MAX = 99,
    SCR_ANGLE_MIN = 0,
    SCR_ANGLE_MAX = 359,
    SCR_FREQUENCY_MIN = 10,
    SCR_FREQUENCY_MAX = 999
};

// Ordinal 2, ScreeningDialog (owner, locked screening block): edits the
// three values; 1 after OK (the block holds them), 0 after Cancel (the
// block is left as it was).
typedef int (*SCREENINGDIALOGFN)(HWND owner, uint8_t *block);

} // extern "C"
