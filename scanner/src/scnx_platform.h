// What the driver needs of the window system: the focus window handed to
// every call of the scanner library, its own module, and the two dialogs
// that the device interface opens.
#pragma once

#include "win/types.h"

#include <cstdint>

HWND scnx_focus_window(void);
// The driver's module, which carries its dialog templates and menu.
HINSTANCE scnx_instance(void);
// The preferences dialog, owned by owner; answers 1 for OK, 2 for Cancel.
int16_t scnx_prefs_dialog(HWND owner);
// The free-resolution dialog, owned by owner; answers 1 for OK, 2 for Cancel.
int16_t scnx_variable_dpi_dialog(HWND owner);
// Waits between two tries to start a scan.
void scnx_pause_ms(unsigned ms);
