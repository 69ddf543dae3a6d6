// Helpers the print settings and the print dialogs share.
#pragma once

#include <cstddef>
#include <string>

#include "win/windows.h"

namespace prt {

// Copies at most n characters of in (stopping at its zero) into out of
// size bytes, always terminated.
void copy_bounded(char *out, size_t size, const char *in, size_t n);
// The program's string resource id, or the fallback when it has none.
std::string text(UINT id, const char *fallback);
// A message box of the program's strings; answers the button chosen.
int ask(HWND owner, UINT text_id, const char *text_fallback, UINT title_id, const char *title_fallback,
        UINT flags);
// Keeps a copy of a device mode of size bytes (the driver's bytes included).
void hold_device_mode(const void *mode, size_t size);
// The device mode held, null when none.
DEVMODE *held_device_mode();
// "device driver(port)" into out (PRT_NAME_BYTES), cut to fit.
void make_device_entry(char *out, const char *device, const char *driver, const char *port);

} // namespace prt
