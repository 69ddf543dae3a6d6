// Opens one colour dialog for the real-window tests: "fill", "tint",
// "line" (the program's own), "palette", "screening" and "plates" (from
// the libraries of the program directory). When the dialog is made its
// rectangle is printed as "dialog X Y W H".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "edit/clrdlg.h"
#include "gray/gray.h"
#include "lmscrmod/lmscrmod.h"
#include "palette/palette.h"
#include "render/colour.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Kept because both passing a call on and removing the hook need the handle.
HHOOK g_report = nullptr;
HGLOBAL g_colours = nullptr;

// Sees each message before the window procedure does, so the rectangle is printed while the dialog
// is being made, before the call that opened it returns.
LRESULT report_hook(int code, WPARAM wp, LPARAM lp) {
    // The fields stand in the order of the system's own record for this kind of hook, because lp
    // is read through it directly.
    struct Info {
        LPARAM lParam;
        WPARAM wParam;
        UINT message;
        HWND hwnd;
    };
    const Info *info = (const Info *)lp;
    if (code == HC_ACTION && info && info->message == WM_INITDIALOG) {
        RECT r;
        GetWindowRect(info->hwnd, &r);
        std::printf("dialog %d %d %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Output to a pipe is held back until the buffer fills, and the reader needs the line
        // while the dialog is still open.
        std::fflush(stdout);
    }
    return CallNextHookEx(g_report, code, wp, lp);
}

// The call-back given to the libraries. It knows one request, the colour block, and answers 0 to
// the others.
intptr_t info(int16_t request, intptr_t, int16_t) {
    return request == INFO_PALETTE ? (intptr_t)g_colours : 0;
}

template <typename T> T entry(const char *library, const char *name) {
    HINSTANCE lib = LoadLibrary((std::string(MIRVO_DIST_DIR) + "/" + library).c_str());
    // LoadLibrary reports failure by a value below 32, not only by null. The library stays loaded,
    // as the returned function is called later.
    if ((uintptr_t)lib < 32)
        return nullptr;
    FARPROC p = GetProcAddress(lib, name);
    T out = nullptr;
    std::memcpy(&out, &p, sizeof out);
    return out;
}

int host_main(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    std::string which = command_line ? command_line : "";
    dos_init();
    // Drive 15 is P:, counted from A as 0, and must exist before the message file is opened from
    // it.
    dos_map_drive(15, MIRVO_DIST_DIR);
    msg_file_open("P:\\LMWIN.STR");
    clr_table_init();
    g_colours = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CLR_TABLE_BYTES);
    std::memcpy(GlobalLock(g_colours), color_table, CLR_TABLE_BYTES);
    GlobalUnlock(g_colours);
    g_report = SetWindowsHookEx(WH_CALLWNDPROC, report_hook, nullptr, nullptr);
    uint8_t colour = 2, tint = 6, transparent = 0, start = 0, end = 1;
    uint16_t thickness = 17;
    // Stays -1 if the name is unknown or a library or entry is not found, which makes the exit
    // code 1.
    int answer = -1;
    if (which == "fill") {
        answer = clr_fill_dialog(132, &colour, &tint, &transparent);
    } else if (which == "tint") {
        answer = clr_fill_dialog(CLRDLG_CELL_TINT, &colour, &tint, nullptr);
    } else if (which == "line") {
        answer = clr_line_dialog(130, &thickness, &colour, &start, &end);
    } else if (which == "palette") {
        if (auto f = entry<COLORPALETTEFN>(PALETTE_LIBRARY_NAME, "COLORPALETTE"))
            answer = f(nullptr, g_colours, 0, info);
    } else if (which == "screening") {
        // Little-endian words 7, 33, 2400 and 150: 0x60 and 9 give 96 + 9 * 256 = 2400.
        uint8_t block[50] = {7, 0, 33, 0, 0x60, 9, 150, 0};
        if (auto f = entry<SCREENINGDIALOGFN>(LMSCRMOD_LIBRARY_NAME, "ScreeningDialog"))
            answer = f(nullptr, block);
    } else if (which == "plates") {
        auto menu = entry<CREATEDLLMENUFN>("gray.dll", "createDLLMenu");
        auto window = entry<DLLWINDOWFN>("gray.dll", "DLLWindow");
        char title[256];
        // The menu call comes first, as it gives the plug-in its command number 9000 and the
        // call-back. The window is then opened with that same number.
        if (menu && window && menu(9000, title, info))
            answer = (int)window(nullptr, WM_COMMAND, 9000, 0);
    }
    std::printf("answer %d\n", answer);
    UnhookWindowsHookEx(g_report);
    GlobalFree(g_colours);
    msg_file_close();
    return answer < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    return win_main(argc, argv, host_main);
}
