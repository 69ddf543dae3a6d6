// Window-library services of dragging and scrolling in the page view: the
// mouse held for the program while a drag runs, and the scroll copy of the
// part of the work area that stays visible.
#pragma once

#include <cstdint>

extern "C" {

// Ordinal 24: 1 holds the mouse for the main window (every mouse message
// comes to it, also from outside it, until released) and marks the library
// busy; 0 lets it go.
void lmw_mouse_hold(int16_t on);
// 1 while the mouse is held.
int16_t lmw_mouse_held(void);

// Copies the screen rectangle `source` (x1, y1, x2, y2) of workstation ws to
// `dest`, a rectangle of the same size, inside `area` (the work area, also
// corners); both are cut to the area. The parts of the area the copy does
// not cover are written to strips (at most two rectangles in corner form,
// the vertical strip first); gives their count. A source that lies wholly
// outside the area copies nothing and reports the whole area.
int16_t lmw_scroll_copy(int16_t ws, const int16_t area[4], const int16_t source[4], const int16_t dest[4],
                        int16_t strips[2][4]);

} // extern "C"
