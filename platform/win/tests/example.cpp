// A small program on the Windows stand-in: a window with a menu, a timer, a
// command that repaints it red, and a picture taken by its input script.
#include "example_ids.h"
#include "win/windows.h"

#include <cstdio>

namespace {

// Set by IDM_RED and never cleared, so each later WM_PAINT fills with red.
bool g_red = false;
int g_ticks = 0;

LRESULT EXAMPLEPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // With no callback given, the timer arrives here as WM_TIMER, about every 250 ms.
        SetTimer(hwnd, 1, 250, nullptr);
        return 0;
    case WM_TIMER:
        ++g_ticks;
        return 0;
    case WM_COMMAND:
        if (wParam == IDM_RED) {
            g_red = true;
            // Only WM_PAINT draws, so the new colour shows once the whole client area is marked
            // invalid.
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (wParam == IDM_EXIT) {
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH b = CreateSolidBrush(g_red ? RGB(255, 0, 0) : RGB(255, 255, 255));
        FillRect(hdc, &r, b);
        // Each paint creates its own brush, so it is deleted here or every repaint would leak one.
        DeleteObject(b);
        SetBkMode(hdc, TRANSPARENT);
        TextOut(hdc, 10, 10, "Hello", 5);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, 1);
        // Posts WM_QUIT, which makes GetMessage return 0 and end the loop in WinMain; the 0 here
        // becomes m.wParam, the exit code.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASS wc{};
    wc.lpfnWndProc = EXAMPLEPROC;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour is passed as its index plus one, so that index 0 differs from a null brush.
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszMenuName = "EXAMPLE";
    wc.lpszClassName = "ExampleWindow";
    if (!RegisterClass(&wc))
        return 1;
    char title[64];
    LoadString(instance, IDS_TITLE, title, sizeof title);
    HWND hwnd = CreateWindow("ExampleWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr,
                             instance, nullptr);
    if (!hwnd)
        return 1;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Printed after the loop, when the timer is gone and both values are final.
    std::printf("ticks %d red %d\n", g_ticks, g_red ? 1 : 0);
    return (int)m.wParam;
}

} // namespace

int main(int argc, char **argv) {
    return win_main(argc, argv, WinMain);
}
