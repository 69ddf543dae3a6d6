// The Define Colors dialog of the palette library (PALETTE.DLL of the
// program directory), as the program calls it.
#pragma once

#include <cstdint>

#include "gray/gray.h"
#include "win/windows.h"

extern "C" {

#define PALETTE_LIBRARY_NAME "PALETTE.DLL"

// COLORPALETTE (owner, colour table copy, palette value, call-back): edits
// the 256 43-byte colour records of the block. OK writes them back, asks
// the program to take them (call-back request 1100) and answers 1; Cancel
// leaves the block as it was and answers 0.
typedef int (*COLORPALETTEFN)(HWND owner, HGLOBAL colours, intptr_t palette, INFOPROCFN info);

} // extern "C"
