// A stand-in run-around add-on for the tests: its menu entry goes into the
// Frame menu it is handed, once.
#include "win/windows.h"

extern "C" __attribute__((visibility("default"))) void ITWIM(HMENU popup, HWND) {
    if (GetMenuState(popup, 111, MF_BYCOMMAND) == static_cast<UINT>(-1))
        AppendMenu(popup, MF_STRING, 111, "Text Run-Aro&und...");
}
