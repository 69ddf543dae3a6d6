// The sort table editor of the current view's sort table.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// The editor's command line: the editor (preference "editor", "notepad" by
// default), a blank, and the view's sort table in the program directory
// ("ansi.srt" without a view or a name), quoted when it holds a blank.
void SortEditCommand(char *out, size_t size);
// Starts the editor; 0 after message 31 when it cannot be started.
int16_t SortEditTable(HWND owner);

} // extern "C"
