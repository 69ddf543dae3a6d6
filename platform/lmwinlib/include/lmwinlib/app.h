// What the application services show, for the main window and tests.
#pragma once

extern "C" {

// Whether the progress panel is open, and its lines (0..2).
int lmw_progress_is_open(void);
const char *lmw_progress_line(int line);

} // extern "C"
