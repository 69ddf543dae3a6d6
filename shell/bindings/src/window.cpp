// Window helpers of the bindings that need the window system.
#include "bindings/aes.h"
#include "win/windows.h"

void win_invalidate_grect(int16_t x, int16_t y, int16_t w, int16_t h) {
    RECT r = {x, y, x + w, y + h};
    InvalidateRect(lmw_main_window(0), &r, TRUE);
}
