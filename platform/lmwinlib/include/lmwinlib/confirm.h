// The window library's confirmation question: one function per ordinal.
#pragma once

#include <cstdint>

#include "win/windows.h"

extern "C" {

// Ordinal 53: asks `text` in a message box owned by `owner` (the active
// window when null) with OK and Cancel; 1 when the user confirmed, 0 when
// not.
int16_t lmw_confirm(HWND owner, const char *text);

} // extern "C"
