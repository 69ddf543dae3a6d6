// The application services of the window library: registering the program,
// its main window and default message handling, the event wait that runs the
// message loop, and the progress panel with its abort check.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "lmwinlib/app.h"
#include "lmwinlib/lists.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/ruler.h"
#include "lmwinlib/vdi_ws.h"
#include "lmwinlib/view.h"
#include "win/windows.h"

namespace {

const char kMainClass[] = "LMWinMain";
const char kPanelClass[] = "LMWinProgress";
const char kStatusClass[] = "LMWinStatus";
// The status line: a strip along the bottom of the main window's client
// area, as tall as the system font's line and a margin.
const int kStatusId = 997;
HWND status_window = nullptr;
// The rulers: strips along the top (control 999) and the left side (998)
// of the client area, below the menu bar and above the status line.
const char kRulerClass[] = "LMWinRuler";
const int kRulerTop = LMW_RULER_TOP, kRulerLeft = LMW_RULER_LEFT, kRulerThick = LMW_RULER_STRIP;
HWND ruler_windows[2] = {nullptr, nullptr}; // top, left
bool rulers_shown = false;
// The program's main menu and its accelerator table, by resource name.
const char kMainMenu[] = "LMMENU";
const char kAccelerators[] = "LM_WIN";
HACCEL accelerators = nullptr;

struct Callbacks {
    int16_t (*is_menu_enabled)(int16_t) = nullptr;
    char *text_buffer = nullptr;
    std::string command_line;
};
Callbacks callbacks;
bool class_registered = false;

struct Panel {
    HWND window = nullptr;
    bool open = false;
    bool abort = false;
    std::string lines[3];
};
Panel panel;

// Shows the screen workstation's raster in the main window's client area
// (a bottom-up 24-bit DIB of its pixels).
void show_screen(HWND hwnd) {
    cairo_surface_t *surface = lmw_screen_surface();
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0)
        return;
    size_t row = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<unsigned char> bits(row * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; y++) {
        const uint32_t *src = reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * stride);
        unsigned char *dst = bits.data() + row * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; x++) {
            dst[3 * x] = static_cast<unsigned char>(src[x]);
            dst[3 * x + 1] = static_cast<unsigned char>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<unsigned char>(src[x] >> 16);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, static_cast<UINT>(h), bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(hwnd, dc);
}

int status_height() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight + 8;
}

// Keeps the status line along the bottom of the main window and the
// rulers along its top and left side.
void place_status() {
    HWND main = lmw_app().main_window;
    if (!status_window || !main)
        return;
    RECT c;
    GetClientRect(main, &c);
    int h = status_height();
    MoveWindow(status_window, 0, c.bottom - h, c.right, h, TRUE);
    if (ruler_windows[0] && IsWindow(ruler_windows[0]))
        MoveWindow(ruler_windows[0], kRulerThick, 0, std::max(0, (int)c.right - kRulerThick), kRulerThick,
                   TRUE);
    if (ruler_windows[1] && IsWindow(ruler_windows[1]))
        MoveWindow(ruler_windows[1], 0, 0, kRulerThick, std::max(0, (int)c.bottom - h), TRUE);
}

// A sunken field: dark top and left edge, white bottom and right.
void sunken(HDC dc, const RECT &r) {
    RECT e{r.left, r.top, r.right, r.top + 1};
    FillRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
    e = {r.left, r.top, r.left + 1, r.bottom};
    FillRect(dc, &e, GetSysColorBrush(COLOR_BTNSHADOW));
    e = {r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dc, &e, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    e = {r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &e, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
}

// The status line: a grey strip under a black line; each slot that holds a
// text shows it in a sunken field of its own, slot 0 first from the left.
LRESULT status_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == WM_ERASEBKGND)
        return 1;
    if (message != WM_PAINT)
        return DefWindowProc(hwnd, message, word, lparam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT line{0, 0, r.right, 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWFRAME));
    line = {0, 1, r.right, 2};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int x = 6;
    for (int16_t slot = 0; slot < 64 && x < r.right; slot++) {
        const char *text = lmw_status_slot_text(slot);
        int n = static_cast<int>(strnlen(text, 255));
        if (!n)
            continue;
        SIZE sz{};
        GetTextExtentPoint(dc, text, n, &sz);
        RECT field{x, 4, x + sz.cx + 12, r.bottom - 2};
        sunken(dc, field);
        RECT inside{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
        DrawText(dc, text, n, &inside, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        x = field.right + 6;
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT main_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    LMW_APP &app = lmw_app();
    // An accelerator's command reaches the program as a menu command does.
    if (message == WM_COMMAND && LOWORD(lparam) == 0 && HIWORD(lparam) == 1)
        lparam = 0;
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
        app.mouse_x = static_cast<int16_t>(LOWORD(lparam));
        app.mouse_y = static_cast<int16_t>(HIWORD(lparam));
        app.buttons = static_cast<int16_t>((word & MK_LBUTTON) ? 1 : 0);
    }
    LRESULT r = app.app_proc && hwnd == app.main_window ? app.app_proc(hwnd, message, word, lparam)
                                                        : lmw_default_message(hwnd, message, word, lparam);
    // Whatever the program drew on the screen workstation while it painted
    // is shown once the paint is done.
    if (message == WM_PAINT && hwnd == app.main_window)
        show_screen(hwnd);
    if (message == WM_SIZE && hwnd == app.main_window)
        place_status();
    return r;
}

LRESULT panel_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == WM_KEYDOWN && word == VK_ESCAPE) {
        panel.abort = true;
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        for (int i = 0; i < 3; i++)
            TextOut(dc, 8, 8 + 18 * i, panel.lines[i].c_str(), static_cast<int>(panel.lines[i].size()));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, word, lparam);
}

void invalidate(int16_t x, int16_t y, int16_t w, int16_t h) {
    HWND main = lmw_app().main_window;
    if (!main)
        return;
    RECT r = {x, y, x + w, y + h};
    InvalidateRect(main, &r, TRUE);
}

// Keys the program keeps from its accelerators (null: none).
int (*g_accel_filter)(WPARAM key) = nullptr;

// The event wait: every message of the queue is dispatched, those without a
// window go to the application procedure too; keys of the main window and
// its children are first tried as accelerators, unless the program keeps
// them; WM_QUIT ends the wait.
void event_wait(AESPB *pb) {
    MSG msg;
    LMW_APP &app = lmw_app();
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (!msg.hwnd && app.app_proc) {
            app.app_proc(app.main_window, msg.message, msg.wParam, msg.lParam);
            continue;
        }
        HWND main = app.main_window;
        bool kept_key = g_accel_filter && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                        g_accel_filter(msg.wParam);
        if (accelerators && main && !kept_key && (msg.hwnd == main || IsChild(main, msg.hwnd)) &&
            TranslateAccelerator(main, accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    pb->int_out[0] = 0;
}

void copy_line(std::string &line, const char *text) {
    line.assign(text ? text : "", text ? strnlen(text, 255) : 0);
}

} // namespace

// The rulers exist, hidden, from the main window's start, so that what the
// program sends them is kept while they are not shown.
static void make_rulers(HWND main) {
    const int ids[2] = {kRulerTop, kRulerLeft};
    for (int i = 0; i < 2; i++)
        if (!ruler_windows[i] || !IsWindow(ruler_windows[i]))
            ruler_windows[i] = CreateWindow(kRulerClass, "", WS_CHILD, 0, 0, 0, 0, main,
                                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(ids[i])),
                                            lmw_app().instance, nullptr);
}

void lmw_rulers_show(int16_t shown) {
    HWND main = lmw_app().main_window;
    if (!main)
        return;
    rulers_shown = shown != 0;
    make_rulers(main);
    for (HWND w : ruler_windows)
        if (w) {
            ShowWindow(w, rulers_shown ? SW_SHOWNA : SW_HIDE);
            InvalidateRect(w, nullptr, TRUE);
        }
    place_status();
    InvalidateRect(main, nullptr, TRUE);
}

// The view factor changed: the scales are drawn again.
static void rulers_rescaled(void) {
    for (HWND w : ruler_windows)
        if (w && IsWindow(w))
            InvalidateRect(w, nullptr, TRUE);
}

bool lmw_rulers_are_shown(void) {
    return rulers_shown;
}

int16_t lmw_ruler_size(void) {
    return rulers_shown ? static_cast<int16_t>(kRulerThick) : 0;
}

void lmw_status_changed() {
    if (status_window && IsWindow(status_window))
        InvalidateRect(status_window, nullptr, TRUE);
}

extern "C" {

void lmw_app_accelerator_filter(int (*filter)(WPARAM key)) {
    g_accel_filter = filter;
}

int16_t lmw_app_register(HINSTANCE instance, HINSTANCE previous, char *text_buffer, const char *title,
                         int16_t show, LMW_APPPROC app_proc) {
    (void)previous;
    (void)show;
    LMW_APP &app = lmw_app();
    if (!class_registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = main_proc;
        wc.style = CS_DBLCLKS; // a double-click opens the selected frame's object
        wc.hInstance = instance;
        wc.lpszClassName = kMainClass;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        if (!RegisterClass(&wc))
            return 0;
        WNDCLASS pc{};
        pc.lpfnWndProc = panel_proc;
        pc.hInstance = instance;
        pc.lpszClassName = kPanelClass;
        pc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        RegisterClass(&pc);
        WNDCLASS rc{};
        rc.lpfnWndProc = lmw_ruler_proc;
        rc.style = CS_DBLCLKS;
        rc.hInstance = instance;
        rc.lpszClassName = kRulerClass;
        RegisterClass(&rc);
        WNDCLASS sc{};
        sc.lpfnWndProc = status_proc;
        sc.hInstance = instance;
        sc.lpszClassName = kStatusClass;
        RegisterClass(&sc);
        class_registered = true;
    }
    app.instance = instance;
    app.app_proc = app_proc;
    callbacks.text_buffer = text_buffer;
    HMENU menu = LoadMenu(instance, kMainMenu);
    HWND main = CreateWindow(kMainClass, title ? title : "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                             lmw_screen_width(), lmw_screen_height(), nullptr, menu, instance, nullptr);
    if (!main) {
        if (menu)
            DestroyMenu(menu);
        return 0;
    }
    status_window =
        CreateWindow(kStatusClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, main,
                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(kStatusId)), instance, nullptr);
    accelerators = LoadAccelerators(instance, kAccelerators);
    app.main_window = main;
    make_rulers(main);
    lmw_view_zoom_listener = rulers_rescaled;
    place_status();
    app.event_wait = event_wait;
    app.invalidate = invalidate;
    return 1;
}

int16_t lmw_app_start(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int16_t show,
                      LMW_APPPROC app_proc, LMW_ENUMFUNC enum_func, LMW_PRNTFUNC print_func,
                      DLGPROC open_dialog, int16_t (*is_menu_enabled)(int16_t command)) {
    (void)instance;
    (void)previous;
    LMW_APP &app = lmw_app();
    if (!app.main_window)
        return 5;
    if (app_proc)
        app.app_proc = app_proc;
    lmw_callbacks_set(enum_func, print_func, open_dialog);
    callbacks.is_menu_enabled = is_menu_enabled;
    callbacks.command_line.assign(command_line ? command_line : "",
                                  command_line ? strnlen(command_line, 255) : 0);
    app.command_line = callbacks.command_line.c_str();
    ShowWindow(app.main_window, show);
    UpdateWindow(app.main_window);
    return 3;
}

void lmw_app_end(HINSTANCE instance, int16_t exit_code) {
    (void)instance;
    (void)exit_code;
    LMW_APP &app = lmw_app();
    lmw_lists_reset();
    if (panel.window) {
        DestroyWindow(panel.window);
        panel.window = nullptr;
        panel.open = false;
    }
    if (app.main_window) {
        HWND main = app.main_window;
        app.main_window = nullptr;
        DestroyWindow(main);
    }
    status_window = nullptr; // gone with the main window, as the rulers are
    ruler_windows[0] = ruler_windows[1] = nullptr;
    rulers_shown = false;
    lmw_rulers_reset();
    lmw_view_zoom_listener = nullptr;
    app.event_wait = nullptr;
    app.invalidate = nullptr;
    accelerators = nullptr;
}

void lmw_app_unregister(HINSTANCE instance, int16_t exit_code) {
    lmw_app_end(instance, exit_code);
    if (class_registered) {
        UnregisterClass(kMainClass, lmw_app().instance);
        UnregisterClass(kPanelClass, lmw_app().instance);
        UnregisterClass(kStatusClass, lmw_app().instance);
        UnregisterClass(kRulerClass, lmw_app().instance);
        class_registered = false;
    }
    lmw_app().app_proc = nullptr;
}

LRESULT lmw_default_message(HWND window, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        if (window == lmw_app().main_window || !lmw_app().main_window)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(window, message, word, lparam);
    }
}

void lmw_progress(int16_t kind, int16_t line, const char *text) {
    switch (kind) {
    case 0:
    case 4:
        for (auto &l : panel.lines)
            l.clear();
        panel.abort = false;
        panel.open = true;
        if (!panel.window) {
            int w = 360, h = 80;
            panel.window = CreateWindow(kPanelClass, "", WS_POPUP | WS_BORDER, (lmw_screen_width() - w) / 2,
                                        (lmw_screen_height() - h) / 2, w, h, lmw_app().main_window, nullptr,
                                        lmw_app().instance, nullptr);
        }
        if (panel.window) {
            ShowWindow(panel.window, SW_SHOWNORMAL);
            SetFocus(panel.window);
        }
        break;
    case 1:
        if (line >= 0 && line < 3) {
            copy_line(panel.lines[line], text);
            if (panel.window)
                InvalidateRect(panel.window, nullptr, TRUE);
        }
        break;
    case 2:
        panel.open = false;
        if (panel.window) {
            DestroyWindow(panel.window);
            panel.window = nullptr;
        }
        break;
    default:
        break;
    }
}

int16_t lmw_abort_requested(void) {
    // Let waiting input reach the panel; Escape there asks to abort.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            panel.abort = true;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return panel.abort ? 1 : 0;
}

int lmw_progress_is_open(void) {
    return panel.open ? 1 : 0;
}

const char *lmw_progress_line(int line) {
    return line >= 0 && line < 3 ? panel.lines[line].c_str() : "";
}

} // extern "C"
