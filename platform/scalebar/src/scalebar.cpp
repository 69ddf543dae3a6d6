// The scale bar.
#include "scalebar/scalebar.h"

#include <cstdio>

#include "win/windows.h"

namespace {

// Keeps one zoom percent with its step and presets, and runs a child window that shows it.
// bar_proc turns a mouse press into one of four parts, ScaleBarClick works out the percent wanted
// and sends it to the parent window, and the parent's answer becomes the percent that paint draws.
// The state is a single object shared by every bar window, so it can be set before one exists.
struct ScaleBar {
    int16_t percent = 100;
    int16_t step = 15;
    int16_t natural = 1200;
    int16_t normal = 100, enlarged = 200;
};
ScaleBar bar;

// Takes 32 bits so that percent plus step cannot wrap before the limits apply: 400 + 15 = 415
// comes back as 400, and 20 - 15 = 5 as 15.
int16_t clamp(int32_t p) {
    return (int16_t)(p < SCALEBAR_MIN ? SCALEBAR_MIN : p > SCALEBAR_MAX ? SCALEBAR_MAX : p);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    char text[16];
    ScaleBarText(text, sizeof text);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
}

LRESULT bar_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_LBUTTONDOWN: {
        RECT r;
        GetClientRect(hwnd, &r);
        int x = (int16_t)LOWORD(lparam), w = r.right - r.left;
        int arrow = r.bottom - r.top;
        // Each arrow is as wide as the bar is high; the rest splits at the middle. On a 120 by 16
        // bar, x below 16 is part 0, 16..59 part 2, 60..103 part 3, and 104 up part 1.
        int part = x < arrow ? 0 : x >= w - arrow ? 1 : x < w / 2 ? 2 : 3;
        ScaleBarClick(hwnd, part);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, word, lparam);
    }
}

} // namespace

HWND ScaleBarCreate(HWND owner, int16_t x, int16_t y, int16_t w, int16_t h) {
    HINSTANCE inst = GetModuleHandle(nullptr);
    // Registered on every creation: a class already known is kept.
    WNDCLASS wc{};
    wc.lpfnWndProc = bar_proc;
    wc.hInstance = inst;
    wc.lpszClassName = SCALEBAR_CLASS;
    RegisterClass(&wc);
    return CreateWindow(SCALEBAR_CLASS, "", WS_CHILD | WS_VISIBLE, x, y, w, h, owner, nullptr, inst, nullptr);
}

void ScaleBarSetSteps(int16_t step, int16_t natural) {
    // A step of 0 or less becomes 1, so an arrow click always asks for a move in its own direction
    // until a limit stops it.
    bar.step = step > 0 ? step : 1;
    bar.natural = natural;
}

void ScaleBarSetPercent(int16_t percent) {
    bar.percent = clamp(percent);
}

void ScaleBarSetPresets(int16_t normal, int16_t enlarged) {
    bar.normal = clamp(normal);
    bar.enlarged = clamp(enlarged);
}

int16_t ScaleBarPercent(void) {
    return bar.percent;
}
int16_t ScaleBarStep(void) {
    return bar.step;
}
int16_t ScaleBarNatural(void) {
    return bar.natural;
}
void ScaleBarPresets(int16_t *normal, int16_t *enlarged) {
    *normal = bar.normal;
    *enlarged = bar.enlarged;
}

void ScaleBarText(char *out, int size) {
    snprintf(out, (size_t)size, "%d%%", bar.percent);
}

int16_t ScaleBarClick(HWND hwnd, int part) {
    int32_t want = bar.percent;
    switch (part) {
    case 0:
        want -= bar.step;
        break;
    case 1:
        want += bar.step;
        break;
    case 2:
        want = bar.normal;
        break;
    default:
        want = bar.enlarged;
        break;
    }
    want = clamp(want);
    HWND owner = hwnd ? GetParent(hwnd) : nullptr;
    LRESULT took = owner ? SendMessage(owner, SCALEBAR_ZOOM, (WPARAM)want, 0) : want;
    // An answer of 0 or less leaves the percent asked for in place. This store comes after
    // SendMessage, so it replaces a percent the owner set while handling the message.
    bar.percent = clamp(took > 0 ? (int32_t)took : want);
    if (hwnd)
        InvalidateRect(hwnd, nullptr, TRUE);
    return bar.percent;
}

void ScaleBarReset(void) {
    bar = ScaleBar{};
}
