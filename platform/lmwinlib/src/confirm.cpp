// The window library's confirmation question over the message box.
#include "lmwinlib/confirm.h"

extern "C" {

int16_t lmw_confirm(HWND owner, const char *text) {
    if (!owner)
        owner = GetActiveWindow();
    int answer = MessageBox(owner, text ? text : "", "Mirvo Lumatra", MB_OKCANCEL | MB_ICONQUESTION);
    return answer == IDOK ? 1 : 0;
}

} // extern "C"
