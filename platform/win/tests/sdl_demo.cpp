// A program that shows one dialog: the name typed in it is printed when OK
// is pressed, with the dialog's place on the screen.
#include "win/windows.h"

#include <cstdio>

namespace {

LRESULT demo_proc(HWND hDlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        RECT r;
        GetWindowRect(hDlg, &r);
        std::printf("rect %d %d %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        std::fflush(stdout);
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        char name[64] = "";
        GetDlgItemText(hDlg, 101, name, sizeof name);
        std::printf("%s %s\n", LOWORD(wp) == IDOK ? "name" : "cancel", name);
        std::fflush(stdout);
        EndDialog(hDlg, (int)LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

int demo_main(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return DialogBox(instance, "DEMO", nullptr, demo_proc) == IDOK ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    return win_main(argc, argv, demo_main);
}
