// A program with a menu bar: prints its window's place, the place of each
// popup once it shows, and every command; Exit ends it. The key L starts a
// long operation that ends when Escape is pressed; Ctrl+N is an accelerator
// of New. Help About runs a modal dialog and Help Message a message box,
// each telling when it opens and closes. File Open shows the open dialog on
// D:\BOOK, telling where its file list is and which name the user picks.
#include "win/windows.h"

#include <cstdio>

namespace {

HINSTANCE g_instance;

LRESULT about_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        RECT r;
        GetWindowRect(dlg, &r);
        std::printf("about open %d %d %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        std::fflush(stdout);
        return TRUE;
    }
    if (msg == WM_COMMAND && (wp == IDOK || wp == IDCANCEL)) {
        EndDialog(dlg, (int)wp);
        return TRUE;
    }
    return FALSE;
}

LRESULT open_hook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    HWND list = GetDlgItem(dlg, lst1);
    if (msg == WM_INITDIALOG && list) {
        RECT r, c;
        GetWindowRect(list, &r);
        GetClientRect(list, &c);
        std::printf("open list %d %d %d %d client %d %d item %d\n", r.left, r.top, r.right - r.left,
                    r.bottom - r.top, c.right, c.bottom, (int)SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
        std::fflush(stdout);
    }
    if (msg == WM_COMMAND && LOWORD(wp) == lst1 && HIWORD(lp) == LBN_SELCHANGE) {
        char name[64] = "";
        SendMessage(list, LB_GETTEXT, (WPARAM)SendMessage(list, LB_GETCURSEL, 0, 0), (LPARAM)name);
        std::printf("picked %s top %d\n", name, (int)SendMessage(list, LB_GETTOPINDEX, 0, 0));
        std::fflush(stdout);
    }
    return FALSE;
}

LRESULT menu_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITMENUPOPUP:
        // The popup window exists once this returns; a timer tells where it is.
        SetTimer(hwnd, 1, 50, nullptr);
        return 0;
    case WM_TIMER:
        if (HWND pop = FindWindow("#32768", nullptr)) {
            KillTimer(hwnd, 1);
            RECT r;
            GetWindowRect(pop, &r);
            std::printf("popup %d %d %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            std::fflush(stdout);
        }
        return 0;
    case WM_CHAR:
        if (wp == 'l') {
            // A long operation that only peeks at the queue, watching for Escape.
            std::printf("busy\n");
            std::fflush(stdout);
            DWORD start = GetTickCount();
            bool escaped = false;
            while (!escaped && GetTickCount() - start < 20000) {
                MSG m;
                while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE)
                        escaped = true;
            }
            std::printf(escaped ? "escaped\n" : "no escape\n");
            std::fflush(stdout);
        }
        return 0;
    case WM_COMMAND:
        std::printf("command %u\n", (unsigned)wp);
        std::fflush(stdout);
        if (wp == 41)
            DestroyWindow(hwnd);
        if (wp == 25) {
            char file[260] = "";
            OPENFILENAME ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = hwnd;
            ofn.lpstrFilter = "Chapters\0*.CHP\0";
            ofn.nFilterIndex = 1;
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            ofn.lpstrInitialDir = "D:\\BOOK";
            ofn.Flags = OFN_ENABLEHOOK | OFN_HIDEREADONLY;
            ofn.lpfnHook = open_hook;
            if (GetOpenFileName(&ofn))
                std::printf("opened %s\n", file);
            else
                std::printf("open cancelled\n");
            std::fflush(stdout);
        }
        if (wp == 50) {
            DialogBox(g_instance, "ABOUT", hwnd, about_proc);
            std::printf("about closed\n");
            std::fflush(stdout);
        }
        if (wp == 51) {
            std::printf("box open\n");
            std::fflush(stdout);
            int a = MessageBox(hwnd, "Hello.", "Demo Box", MB_OK | MB_ICONINFORMATION);
            std::printf("box closed %d\n", a);
            std::fflush(stdout);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

int menu_main(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_instance = instance;
    WNDCLASS wc{};
    wc.lpfnWndProc = menu_proc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "MenuDemo";
    RegisterClass(&wc);
    HWND w = CreateWindow("MenuDemo", "Menu Demo", WS_OVERLAPPEDWINDOW, 60, 50, 320, 200, nullptr,
                          LoadMenu(instance, "DEMOMENU"), instance, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    RECT r;
    GetWindowRect(w, &r);
    std::printf("rect %d %d %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fflush(stdout);
    HACCEL keys = LoadAccelerators(instance, "DEMOKEYS");
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        if (TranslateAccelerator(w, keys, &m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return win_main(argc, argv, menu_main);
}
