// tlx with the recipe named on its command line opened and its Field
// Selection dialog shown, for the real-window test: the dialog's rectangle
// is printed as "dialog X Y W H" when it becomes active (it is placed after
// it was made), and "answer N" when it ends.
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "tlxapp/tlxapp.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

HHOOK g_report = nullptr;

LRESULT report_hook(int code, WPARAM wp, LPARAM lp) {
    struct Info {
        LPARAM lParam;
        WPARAM wParam;
        UINT message;
        HWND hwnd;
    };
    const Info *info = (const Info *)lp;
    char caption[64] = {0};
    if (code == HC_ACTION && info && info->message == WM_ACTIVATE && LOWORD(info->wParam) != WA_INACTIVE) {
        GetWindowText(info->hwnd, caption, sizeof caption);
        RECT r;
        GetWindowRect(info->hwnd, &r);
        if (std::string(caption) != "Field Selection")
            return CallNextHookEx(g_report, code, wp, lp);
        std::printf("dialog %d %d %d %d %s\n", r.left, r.top, r.right - r.left, r.bottom - r.top, caption);
        std::fflush(stdout);
    }
    return CallNextHookEx(g_report, code, wp, lp);
}

int host_main(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    dos_init();
    HWND main = TlxStartUp(instance, SW_SHOWNORMAL);
    if (!main)
        return 1;
    win_answer_file(command_line);
    SendMessage(main, WM_COMMAND, CMD_OPEN, 0);
    g_report = SetWindowsHookEx(WH_CALLWNDPROC, report_hook, nullptr, nullptr);
    LRESULT answer = SendMessage(main, WM_COMMAND, CMD_FIELD_SELECTION, 0);
    UnhookWindowsHookEx(g_report);
    std::printf("answer %d\n", (int)answer);
    std::fflush(stdout);
    DestroyWindow(main);
    TlxShutDown();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return win_main(argc, argv, host_main);
}
