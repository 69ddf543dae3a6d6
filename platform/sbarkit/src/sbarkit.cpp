// The status bar and the bitmap button bar.
#include "sbarkit/sbarkit.h"

#include "win/windows.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

const char kStatusClass[] = "QRNSTATUSBAR";
const char kButtonClass[] = "QRNBTNBAR";
const COLORREF kFace = RGB(192, 192, 192);
const COLORREF kShadow = RGB(128, 128, 128);
const COLORREF kLight = RGB(255, 255, 255);

// One place in the bar. The bitmap is only measured and drawn here, never deleted, so it stays the
// caller's and has to outlive its use by the bar. The rectangle is in the bar's client coordinates
// and is set by layout().
struct BarItem {
    UINT command = 0; // 0 for a separator
    HBITMAP bitmap = nullptr;
    int state = BBS_ENABLED;
    UINT hint = 0;
    RECT rect{};
};

// The state of one button bar. pressed stays set while the mouse button is held, even with the
// pointer elsewhere; inside tells whether the pointer is over that item, and so whether it is
// drawn sunken.
struct ButtonBar {
    std::vector<BarItem> items;
    HWND target = nullptr;
    HWND hint_window = nullptr;
    int pressed = -1; // the item held down by the mouse
    bool inside = false;
    UINT hint_shown = 0;
};

// An entry appears with the first message other than WM_NCDESTROY that a window gets, and goes
// with WM_NCDESTROY. References to a map's entries stay valid while other bars are added.
std::map<HWND, ButtonBar> g_bars; // button bars by window
std::vector<HWND> g_status_bars;  // bars made by SbarCreateBar
HINSTANCE g_registered = nullptr;

// ---- The button bar ----

void layout(ButtonBar &b) {
    int x = 0;
    for (BarItem &it : b.items) {
        if (!it.command) {
            it.rect = RECT{x, 0, x + SBAR_BUTTON_GAP, 0};
            x += SBAR_BUTTON_GAP;
            continue;
        }
        BITMAP bm{};
        if (it.bitmap)
            GetObject(it.bitmap, sizeof bm, &bm);
        int w = std::max(8, (int)bm.bmWidth) + 4, h = std::max(8, (int)bm.bmHeight) + 4;
        it.rect = RECT{x, 0, x + w, h};
        x += w;
    }
}

// Separators are passed over, but disabled buttons are found, so their hints still show and the
// caller has to check the state. PtInRect leaves out the right and bottom edges: at x = 24 only
// the second of two 24-pixel buttons matches.
int item_at(const ButtonBar &b, int x, int y) {
    for (size_t i = 0; i < b.items.size(); ++i) {
        const BarItem &it = b.items[i];
        POINT p{x, y};
        if (it.command && PtInRect(&it.rect, p))
            return (int)i;
    }
    return -1;
}

// LineTo does not paint its end point, and the coordinates in paint_item() count on that: a line
// from left + 1 to right - 1 ends at right - 2 and leaves the corner open. The old pen is put back
// so that the caller can delete its own.
void line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, x0, y0);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

void paint_item(HDC dc, const BarItem &it, bool down) {
    RECT r = it.rect;
    HBRUSH face = CreateSolidBrush(kFace);
    FillRect(dc, &r, face);
    DeleteObject(face);
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN light = CreatePen(PS_SOLID, 1, kLight);
    HPEN shadow = CreatePen(PS_SOLID, 1, kShadow);
    // An outline with open corners, then a raised (or, held down, sunken) edge.
    line(dc, black, r.left + 1, r.top, r.right - 1, r.top);
    line(dc, black, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
    line(dc, black, r.right - 2, r.bottom - 1, r.left, r.bottom - 1);
    line(dc, black, r.left, r.bottom - 2, r.left, r.top);
    // Pen a draws the left and top edge, pen b the right and bottom one, so swapping the two
    // colours turns a raised button into a sunken one.
    HPEN a = down ? shadow : light, b = down ? light : shadow;
    line(dc, a, r.left + 1, r.bottom - 2, r.left + 1, r.top + 1);
    line(dc, a, r.left + 1, r.top + 1, r.right - 2, r.top + 1);
    line(dc, b, r.right - 2, r.top + 1, r.right - 2, r.bottom - 2);
    line(dc, b, r.right - 2, r.bottom - 2, r.left + 1, r.bottom - 2);
    // The pens are deleted before the early return for an item without a bitmap, which would
    // otherwise leak them.
    DeleteObject(black);
    DeleteObject(light);
    DeleteObject(shadow);
    if (!it.bitmap)
        return;
    BITMAP bm{};
    GetObject(it.bitmap, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, it.bitmap);
    int shift = down ? 1 : 0;
    BitBlt(dc, r.left + 2 + shift, r.top + 2 + shift, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before the next paint, as a bitmap can be selected
    // into only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    // Covers every other pixel with the face colour. The start moves by one on odd rows, which
    // makes a checkerboard: row 2 begins at left + 2, row 3 at left + 3.
    if (it.state == BBS_DISABLED) {
        // A disabled button shows its picture through a grey screen.
        for (int y = r.top + 2; y < r.top + 2 + bm.bmHeight; ++y)
            for (int x = r.left + 2 + (y & 1); x < r.left + 2 + bm.bmWidth; x += 2)
                SetPixel(dc, x, y, kFace);
    }
}

void paint_bar(HWND hwnd, ButtonBar &b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT cr;
    GetClientRect(hwnd, &cr);
    HBRUSH face = CreateSolidBrush(kFace);
    FillRect(dc, &cr, face);
    DeleteObject(face);
    for (size_t i = 0; i < b.items.size(); ++i) {
        const BarItem &it = b.items[i];
        // A button looks sunken when it is latched by its state, or while the mouse holds it with
        // the pointer over it.
        if (it.command)
            paint_item(dc, it, it.state == BBS_DOWN || ((int)i == b.pressed && b.inside));
    }
    EndPaint(hwnd, &ps);
}

// Sends a hint only when it differs from the last one sent; 0 tells the window that no hint
// applies. Without a hint window nothing is recorded, so a window set later still gets the current
// hint at the next mouse move.
void show_hint(ButtonBar &b, UINT hint) {
    if (b.hint_window && hint != b.hint_shown) {
        b.hint_shown = hint;
        SendMessage(b.hint_window, WM_USER + 2, hint, 0);
    }
}

// The first item wins when two share a command. Command 0 finds nothing, since it marks
// separators.
int find_command(const ButtonBar &b, UINT command) {
    for (size_t i = 0; i < b.items.size(); ++i)
        if (b.items[i].command && b.items[i].command == command)
            return (int)i;
    return -1;
}

LRESULT on_bar_message(HWND hwnd, ButtonBar &b, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case BB_ADDBUTTON:
        // Command 0 is refused because the item would then count as a separator and could not be
        // drawn or clicked.
        if (b.items.size() >= SBAR_MAX_BUTTONS || wp == 0)
            return -1;
        b.items.push_back(BarItem{(UINT)wp, (HBITMAP)lp, BBS_ENABLED, 0, {}});
        layout(b);
        InvalidateRect(hwnd, nullptr, TRUE);
        return (LRESULT)b.items.size() - 1;
    case BB_ADDSEPARATOR:
        if (b.items.size() >= SBAR_MAX_BUTTONS)
            return -1;
        b.items.push_back(BarItem{});
        layout(b);
        return (LRESULT)b.items.size() - 1;
    case BB_SETTARGET:
        b.target = (HWND)wp;
        return 0;
    case BB_SETSTATE: {
        int i = find_command(b, (UINT)wp);
        if (i < 0)
            return FALSE;
        // An unchanged state causes no repaint. The background need not be erased, because
        // painting fills the face anyway.
        if (b.items[(size_t)i].state != (int)lp) {
            b.items[(size_t)i].state = (int)lp;
            InvalidateRect(hwnd, &b.items[(size_t)i].rect, FALSE);
        }
        return TRUE;
    }
    case BB_GETSTATE: {
        int i = find_command(b, (UINT)wp);
        return i < 0 ? -1 : b.items[(size_t)i].state;
    }
    case BB_SETHINT: {
        int i = find_command(b, (UINT)wp);
        if (i < 0)
            return FALSE;
        b.items[(size_t)i].hint = (UINT)lp;
        return TRUE;
    }
    case BB_SETHINTWINDOW:
        b.hint_window = (HWND)wp;
        return 0;
    case BB_GETCOUNT:
        return (LRESULT)b.items.size();
    case BB_GETBUTTONRECT:
        // The index is unsigned, so a negative one arrives as a huge number and fails this test
        // too.
        if (wp >= b.items.size() || !lp)
            return FALSE;
        *(RECT *)lp = b.items[wp].rect;
        return TRUE;
    }
    return 0;
}

LRESULT button_bar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Handled before the lookup below, which would put a fresh entry into the map for a window
    // that is going away.
    if (msg == WM_NCDESTROY) {
        g_bars.erase(hwnd);
        return DefWindowProc(hwnd, msg, wp, lp);
    }
    ButtonBar &b = g_bars[hwnd];
    if (msg >= BB_ADDBUTTON && msg <= BB_GETBUTTONRECT)
        return on_bar_message(hwnd, b, msg, wp, lp);
    // The position is signed: with the mouse captured the pointer may be left of or above the bar,
    // and 0xFFFB must read as -5, not 65531. For messages that carry no position the two values go
    // unused.
    int x = (int)(int16_t)LOWORD(lp), y = (int)(int16_t)HIWORD(lp);
    switch (msg) {
    case WM_PAINT:
        paint_bar(hwnd, b);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done, since paint_bar() fills the whole background itself; this
        // avoids a flicker.
        return 1;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONDOWN: {
        int i = item_at(b, x, y);
        if (i < 0 || b.items[(size_t)i].state == BBS_DISABLED)
            return 0;
        b.pressed = i;
        b.inside = true;
        // Capture brings the moves and the release here even when the pointer leaves the bar;
        // without it a button released outside would stay pressed.
        SetCapture(hwnd);
        InvalidateRect(hwnd, &b.items[(size_t)i].rect, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        int i = item_at(b, x, y);
        show_hint(b, i >= 0 ? b.items[(size_t)i].hint : 0);
        if (b.pressed >= 0) {
            // Dragging off the held button raises it and dragging back sinks it again, with a
            // repaint only at the crossing.
            bool in = i == b.pressed;
            if (in != b.inside) {
                b.inside = in;
                InvalidateRect(hwnd, &b.items[(size_t)b.pressed].rect, FALSE);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (b.pressed < 0)
            return 0;
        int i = b.pressed;
        // Only a release over the button that was pressed counts as a click.
        bool fire = item_at(b, x, y) == i;
        b.pressed = -1;
        b.inside = false;
        ReleaseCapture();
        InvalidateRect(hwnd, &b.items[(size_t)i].rect, FALSE);
        // Without a target the command goes to the parent. It is sent last, after the pressed
        // state is cleared, because the receiver runs at once inside SendMessage and must find the
        // bar at rest.
        HWND target = b.target ? b.target : GetParent(hwnd);
        if (fire && target)
            SendMessage(target, WM_COMMAND, b.items[(size_t)i].command, 0);
        return 0;
    }
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// ---- The status bar ----

LRESULT status_bar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc = (HDC)wp;
        RECT cr;
        GetClientRect(hwnd, &cr);
        HBRUSH face = CreateSolidBrush(kFace);
        FillRect(dc, &cr, face);
        DeleteObject(face);
        HPEN light = CreatePen(PS_SOLID, 1, kLight);
        HPEN shadow = CreatePen(PS_SOLID, 1, kShadow);
        line(dc, light, 0, 0, cr.right, 0);
        line(dc, shadow, 0, cr.bottom - 1, cr.right, cr.bottom - 1);
        DeleteObject(light);
        DeleteObject(shadow);
        return 1;
    }
    case WM_NCDESTROY:
        // Keeps SbarIsBarMessage() from walking dead handles. The message still goes on to
        // DefDlgProc.
        g_status_bars.erase(std::remove(g_status_bars.begin(), g_status_bars.end(), hwnd),
                            g_status_bars.end());
        break;
    }
    return DefDlgProc(hwnd, msg, wp, lp);
}

} // namespace

extern "C" {

BOOL SbarRegisterClasses(HINSTANCE instance) {
    WNDCLASS wc{};
    if (GetClassInfo(instance, kButtonClass, &wc) && GetClassInfo(instance, kStatusClass, &wc))
        return TRUE;
    // The test above may have filled the structure from a class it found, so it starts again from
    // zero.
    wc = WNDCLASS{};
    wc.lpfnWndProc = button_bar_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kButtonClass;
    if (!GetClassInfo(instance, kButtonClass, &wc) && !RegisterClass(&wc))
        return FALSE;
    wc = WNDCLASS{};
    wc.lpfnWndProc = status_bar_proc;
    // DefDlgProc keeps its dialog data in these extra bytes, so a dialog class with its own
    // procedure must reserve them.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kStatusClass;
    if (!GetClassInfo(instance, kStatusClass, &wc) && !RegisterClass(&wc))
        return FALSE;
    g_registered = instance;
    return TRUE;
}

HWND SbarCreateBar(HWND parent, HINSTANCE instance, LPCSTR templateName, DLGPROC proc, LPARAM param,
                   int16_t top) {
    if (!parent || !SbarRegisterClasses(instance))
        return nullptr;
    HWND bar = CreateDialogParam(instance, templateName, parent, proc, param);
    if (!bar)
        return nullptr;
    RECT cr, wr;
    GetClientRect(parent, &cr);
    GetWindowRect(bar, &wr);
    int h = wr.bottom - wr.top;
    // In a client area 300 high, a bar 24 high goes to y = 276 at the bottom. The place is worked
    // out once, here; nothing in this code moves the bar when the parent changes size.
    MoveWindow(bar, 0, top ? 0 : cr.bottom - h, cr.right, h, FALSE);
    g_status_bars.push_back(bar);
    return bar;
}

BOOL SbarIsBarMessage(LPMSG msg) {
    if (!msg || !msg->hwnd)
        return FALSE;
    // IsChild also accepts controls nested deeper. The loop returns straight after
    // IsDialogMessage, whose handlers may destroy a bar and so change the list being walked.
    for (HWND bar : g_status_bars)
        if ((msg->hwnd == bar || IsChild(bar, msg->hwnd)) && IsWindow(bar))
            return IsDialogMessage(bar, msg);
    return FALSE;
}

} // extern "C"
