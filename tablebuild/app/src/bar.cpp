// The button bar of the four work steps, built from the template FRAMEMAN
// and laid out as a flow chart (Load Import File, then Interactive or Form
// Definition, then Process Output), and the splash picture that shows in
// its place until the first recipe begins.
#include "rcvapp/rcvapp.h"

#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns the state in rcv_bar into what the user sees and clicks. AppCreateBar loads the dialog,
// whose WM_INITDIALOG makes the pens and brush; then it measures the labels, has AppBarGeometry
// compute the layout and places the child windows by it. A click on an enabled button goes to the
// main window as that step's menu command. While rcv_shell.splash is set, TLXBUTTONSPROC draws no
// buttons or connectors and AppCenterFrame leaves the bar in place; AppEndSplash clears the flag,
// centres the bar and shows it.
RCVBAR rcv_bar;

namespace {

enum { PEN_BLACK = 0, PEN_WHITE = 1, PEN_LIGHT = 2, PEN_DARK = 3 };
// Control ids run on from their first one: button n has its label lines at FIRST_LABEL + n and
// SECOND_LABEL + n, and JOIN must follow FORK because AppCreateBar reaches both as FORK + i.
enum { BUTTON_SIZE = 68, FIRST_LABEL = 136, SECOND_LABEL = 144, FORK = 152, JOIN = 153 };

const UINT commands[RCV_BUTTONS] = {RCV_CMD_LOAD_IMPORT, RCV_CMD_INTERACTIVE, RCV_CMD_FORM, RCV_CMD_PROCESS};
const uint32_t help_contexts[RCV_BUTTONS] = {4400, 4600, 4500, 4700};

// A stretch of a polyline drawn in one pen; a single point is enough, because the line goes on
// from where the previous run stopped.
struct Run {
    int pen;
    std::vector<POINT> points;
};

// Polylines; each list of runs starts a new line at its first point.
void draw_runs(HDC dc, int ox, int oy, const std::vector<std::vector<Run>> &lines) {
    for (const auto &runs : lines) {
        // Reset for each line, not for each run: only the first point moves the pen position, so a
        // change of pen leaves no gap. In the fork, the white run {c5, 55} is drawn from (3, 55),
        // the end of the dark run before it.
        bool first = true;
        for (const Run &run : runs) {
            SelectObject(dc, rcv_bar.pens[run.pen]);
            for (const POINT &p : run.points) {
                if (first)
                    MoveTo(dc, ox + p.x, oy + p.y);
                else
                    LineTo(dc, ox + p.x, oy + p.y);
                first = false;
            }
        }
    }
}

void paint_connectors(HWND bar) {
    HDC dc = GetDC(bar);
    int saved = SaveDC(dc);
    const int16_t *k = rcv_bar.c;
    int c1 = k[0], c2 = k[1], c3 = k[2], c4 = k[3], c5 = k[4], c6 = k[5];
    for (int id : {FORK, JOIN}) {
        HWND c = GetDlgItem(bar, id);
        if (!c)
            continue;
        // The two controls are hidden and serve as position marks; their screen corner, converted
        // to the bar's client area, is the origin for the points below.
        RECT r;
        GetWindowRect(c, &r);
        POINT o{r.left, r.top};
        ScreenToClient(bar, &o);
        if (id == FORK)
            draw_runs(dc, o.x, o.y,
                      {{{PEN_DARK, {{c2, 1}, {c5, 1}, {c5, 51}, {3, 51}, {3, 55}}},
                        {PEN_WHITE, {{c5, 55}}},
                        {PEN_DARK, {{c5, 105}}},
                        {PEN_WHITE, {{c1, 105}, {c1, 100}}},
                        {PEN_DARK, {{c4, 100}}},
                        {PEN_WHITE, {{c4, 5}, {c1, 5}, {c1, 0}}},
                        {PEN_DARK, {{c3, 0}, {c3, 50}, {2, 50}, {2, 56}}}},
                       {{PEN_DARK, {{c3, 56}, {c3, 106}}}},
                       {{PEN_DARK, {{c2, 101}, {c6, 101}}}}});
        else
            draw_runs(dc, o.x, o.y,
                      {{{PEN_DARK, {{c6, 1}, {3, 1}, {3, 5}}},
                        {PEN_WHITE, {{c5, 5}}},
                        {PEN_DARK, {{c5, 101}, {3, 101}, {3, 105}}},
                        {PEN_WHITE, {{c4, 105}, {c4, 55}, {c1, 55}, {c1, 50}}},
                        {PEN_DARK, {{c4, 50}}},
                        {PEN_WHITE, {{c4, 0}}},
                        {PEN_DARK, {{2, 0}, {2, 6}}}},
                       {{PEN_DARK, {{c3, 6}, {c3, 100}, {2, 100}, {2, 106}}}},
                       {{PEN_DARK, {{c4, 51}, {c1, 51}}}}});
    }
    RestoreDC(dc, saved);
    ReleaseDC(bar, dc);
}

void draw_button(const DRAWITEMSTRUCT *item) {
    int n = (int)item->CtlID - RCV_FIRST_BUTTON;
    if (n < 0 || n >= RCV_BUTTONS)
        return;
    UINT state = item->itemState;
    char name[8];
    snprintf(name, sizeof name, "C%dN", n);
    // A disabled button shows its G bitmap and keeps only the focus bit, so no pressed state
    // reaches BtnDrawFace.
    if (!rcv_bar.enabled[n]) {
        snprintf(name, sizeof name, "C%dG", n);
        state &= ODS_FOCUS;
    }
    // Drawing has a side effect: a button with a state bit left, such as focus, makes its topic
    // the current help context.
    if (state)
        rcv_shell.help_context = help_contexts[n];
    HDC dc = item->hDC;
    int saved = SaveDC(dc);
    RECT r = item->rcItem;
    BtnDrawFace(dc, state, &r);
    if ((state & ODS_FOCUS) && (state & ODS_SELECTED)) {
        r.right -= 2;
        r.bottom -= 2;
    }
    if (HBITMAP bitmap = LoadBitmap(rcv_shell.instance, name)) {
        BITMAP bm{};
        GetObject(bitmap, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(dc, r.left, r.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bitmap);
    }
    RestoreDC(dc, saved);
}

// The program directory of the program file, normalised; empty when unknown.
std::string module_dir() {
    char path[DOS_MAXPATH + 16] = {0};
    if (GetModuleFileName(nullptr, path, sizeof path) <= 0)
        return "";
    char *cut = strrchr(path, '\\');
    if (!cut)
        return "";
    // The backslash stays, since with_abox appends the library name directly: C:\APP\RCV.EXE gives
    // C:\APP\.
    cut[1] = 0;
    return path;
}

// Runs an entry of tlx_abox.dll of a program directory (with its closing
// backslash), loaded by its full path; the current drive and directory are
// the program directory meanwhile and are given back afterwards.
template <typename Call> void with_abox(const std::string &dir, const char *entry, Call call) {
    if (dir.empty())
        return;
    int old_drive = dos_get_drive();
    char old_cwd[DOS_MAXPATH] = {0};
    dos_get_cwd(0, old_cwd, sizeof old_cwd);
    // Drives count from 0 here, so C: becomes 2; a path without a drive letter leaves the current
    // drive alone.
    if (isalpha((unsigned char)dir[0]) && dir[1] == ':')
        dos_set_drive(toupper((unsigned char)dir[0]) - 'A');
    std::string cd = dir.size() > 3 ? dir.substr(0, dir.size() - 1) : dir;
    dos_chdir(cd.c_str());
    HINSTANCE lib = LoadLibrary((dir + "tlx_abox.dll").c_str());
    if ((uintptr_t)lib > 32) {
        if (FARPROC proc = GetProcAddress(lib, entry))
            call(proc);
        FreeLibrary(lib);
    }
    // The drive goes back first, because the path below names none and so applies to the current
    // drive.
    dos_set_drive(old_drive);
    char back[DOS_MAXPATH + 4];
    snprintf(back, sizeof back, "\\%s", old_cwd);
    dos_chdir(back);
}

} // namespace

extern "C" {

// Works out the layout in pixels from numbers alone and touches no window. Labels of 81 by 13
// round up to 82 by 14; the pitch is max(88, 100) = 100, the width 2 * 100 + 82 + 4 = 286 and the
// height 4 * 14 + 176 = 232.
void AppBarGeometry(int w, int h, RCVBARGEOMETRY *g) {
    w += w & 1;
    h += h & 1;
    int p = std::max(w + 6, 100);
    g->label_width = (int16_t)w;
    g->label_height = (int16_t)h;
    g->pitch = (int16_t)p;
    // The first and last columns lie two pitches apart, with a margin of 2 on each side; 272 is
    // the same sum for a button of 68 pixels, the wider item when labels are narrow.
    g->width = (int16_t)std::max(2 * p + w + 4, 272);
    g->height = (int16_t)(4 * h + 176);
    // The narrower of label and button is centred on the other: labels of 60 start at 6 with the
    // button at 2, labels of 82 start at 2 with the button at 9.
    g->label_x = (int16_t)(w < 69 ? 2 + (68 - w) / 2 : 2);
    g->button_x = (int16_t)(w < 69 ? 2 : 2 + (w - 68) / 2);
    g->c[0] = (int16_t)(p - 71);
    g->c[1] = (int16_t)(p - 72);
    g->c[2] = (int16_t)((p - 74) / 2);
    g->c[3] = (int16_t)(g->c[2] + 5);
    g->c[4] = (int16_t)(g->c[2] + 1);
    g->c[5] = (int16_t)(g->c[2] + 4);
}

HWND AppCreateBar(HWND main) {
    HINSTANCE instance = rcv_shell.instance;
    // The bar is a hidden child at the main window's top left corner.
    HWND bar = UiCreateChildDialog(instance, "FRAMEMAN", main, TLXBUTTONSPROC, TRUE);
    if (!bar)
        return nullptr;
    int w =
        std::max(UiWidestLabel(bar, FIRST_LABEL, RCV_BUTTONS), UiWidestLabel(bar, SECOND_LABEL, RCV_BUTTONS));
    RECT lc{};
    GetClientRect(GetDlgItem(bar, FIRST_LABEL), &lc);
    RCVBARGEOMETRY g;
    AppBarGeometry(w, lc.bottom, &g);
    RCVBAR &b = rcv_bar;
    w = b.label_width = g.label_width;
    int h = b.label_height = g.label_height;
    int p = b.pitch = g.pitch;
    b.width = g.width;
    b.height = g.height;
    memcpy(b.c, g.c, sizeof b.c);
    // Column and row of each button: 0 middle, 1 top, 2 bottom.
    static const int column[RCV_BUTTONS] = {0, 1, 1, 2}, row[RCV_BUTTONS] = {0, 1, 2, 0};
    for (int n = 0; n < RCV_BUTTONS; n++) {
        int lx = g.label_x + column[n] * p, bx = g.button_x + column[n] * p;
        HWND first = GetDlgItem(bar, FIRST_LABEL + n), second = GetDlgItem(bar, SECOND_LABEL + n);
        // Middle row by default: the two label lines end at 2 * h + 52 and the button follows 2
        // pixels lower. The top and bottom buttons sit 50 pixels above and below it, the bottom
        // one with its label underneath.
        int label_y = 52, button_y = 2 * h + 54;
        if (row[n] == 1) {
            label_y = 2;
            button_y = 2 * h + 4;
        } else if (row[n] == 2) {
            button_y = 2 * h + 104;
            label_y = 2 * h + 174;
        }
        MoveWindow(first, lx, label_y, w, h, FALSE);
        MoveWindow(second, lx, label_y + h, w, h, FALSE);
        MoveWindow(GetDlgItem(bar, RCV_FIRST_BUTTON + n), bx, button_y, BUTTON_SIZE, BUTTON_SIZE, FALSE);
    }
    int x0 = g.button_x + BUTTON_SIZE;
    for (int i = 0; i < 2; i++) {
        HWND c = GetDlgItem(bar, FORK + i);
        // The bar draws the connectors: their own windows stay hidden.
        ShowWindow(c, SW_HIDE);
        // Each connector fills the gap between two button columns. Its top is 3 pixels above the
        // middle of the top button, so y 3, 53 and 103 inside it are the middles of the three
        // button rows.
        MoveWindow(c, x0 + i * p, 2 * h + 35, p - 68, 106, FALSE);
    }
    // The main window is enlarged to hold the bar.
    RECT wr, nc{0, 0, 0, 0};
    GetWindowRect(main, &wr);
    // An empty client rectangle grows to just the frame, caption and menu, which gives the extra
    // size to add to the client size wanted.
    AdjustWindowRect(&nc, (DWORD)GetWindowLong(main, GWL_STYLE), GetMenu(main) != nullptr);
    int need_w = std::max((int)b.width, 566) + (nc.right - nc.left);
    int need_h = std::max((int)b.height, 300) + (nc.bottom - nc.top);
    int width = std::max((int)rcv_shell.main_width, need_w);
    int height = std::max((int)rcv_shell.main_height, need_h);
    if (width != wr.right - wr.left || height != wr.bottom - wr.top)
        PubMoveOnScreen(main, wr.left, wr.top, width, height, TRUE);
    return bar;
}

LRESULT TLXBUTTONSPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        static const COLORREF colours[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(192, 192, 192),
                                            RGB(128, 128, 128)};
        // The order of the colours must match the PEN_ values. ui_frame gets the same handles, not
        // pens of its own, so WM_NCDESTROY deletes each once and clears both copies.
        for (int i = 0; i < 4; i++)
            ui_frame.pens[i] = rcv_bar.pens[i] = CreatePen(PS_SOLID, 1, colours[i]);
        rcv_bar.brush = CreateSolidBrush(RGB(192, 192, 192));
        for (int n = 0; n < RCV_BUTTONS; n++)
            rcv_bar.buttons[n] = GetDlgItem(dialog, RCV_FIRST_BUTTON + n);
        rcv_dialogs.window[0] = dialog;
        rcv_dialogs.depth = 1;
        return FALSE;
    }
    case WM_SETFOCUS:
        return rcv_shell.splash ? TRUE : FALSE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // This pair validates the update region, without which WM_PAINT would come again and
        // again; the connectors are then drawn through a DC of their own, outside the paint
        // clipping.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        if (!rcv_shell.splash)
            paint_connectors(dialog);
        return TRUE;
    }
    case WM_CTLCOLOR: {
        HDC dc = (HDC)wp;
        SetBkMode(dc, TRANSPARENT);
        if (!rcv_bar.brush)
            return 0;
        UnrealizeObject(rcv_bar.brush);
        SetBrushOrg(dc, 0, 0);
        return (LRESULT)rcv_bar.brush;
    }
    case WM_DRAWITEM:
        if (!rcv_shell.splash)
            draw_button((const DRAWITEMSTRUCT *)lp);
        return TRUE;
    case WM_COMMAND: {
        int n = (int)LOWORD(wp) - RCV_FIRST_BUTTON;
        // The notification code is in the high word of lp, and 0 is a plain click. A click on a
        // disabled button is swallowed with TRUE below.
        if (HIWORD(lp) != 0 || n < 0 || n >= RCV_BUTTONS)
            return FALSE;
        if (rcv_bar.enabled[n])
            SendMessage(rcv_shell.main, WM_COMMAND, commands[n], 0);
        return TRUE;
    }
    case WM_NCDESTROY:
        for (int i = 0; i < 4; i++) {
            if (rcv_bar.pens[i])
                DeleteObject(rcv_bar.pens[i]);
            rcv_bar.pens[i] = ui_frame.pens[i] = nullptr;
        }
        if (rcv_bar.brush)
            DeleteObject(rcv_bar.brush);
        rcv_bar.brush = nullptr;
        memset(rcv_bar.buttons, 0, sizeof rcv_bar.buttons);
        if (rcv_shell.bar == dialog)
            rcv_shell.bar = nullptr;
        return FALSE;
    }
    return FALSE;
}

void AppCenterFrame(HWND main, int width, int height) {
    static int last_x = -1, last_y = -1;
    int x = std::max((width - rcv_bar.width) / 2, 0);
    int y = std::max((height - rcv_bar.height) / 2, 0);
    // The last position starts at -1, which a clamped x or y cannot be, so the first call
    // invalidates the window. Later only a shifted position does: a 600 pixel client with a 286
    // pixel bar puts x at 157.
    if (x != last_x || y != last_y)
        InvalidateRect(main, nullptr, TRUE);
    last_x = x;
    last_y = y;
    if (!rcv_shell.splash && rcv_shell.bar)
        MoveWindow(rcv_shell.bar, x, y, rcv_bar.width, rcv_bar.height, FALSE);
}

void AppSplash(HWND main, HDC dc) {
    typedef void (*FRONTPROC)(HWND window, HDC dc, LPCSTR name, int flag);
    char product[32] = {0};
    LoadString(rcv_shell.instance, 4, product, sizeof product);
    with_abox(module_dir(), "DisplayFrontBmp", [&](FARPROC p) { ((FRONTPROC)p)(main, dc, product, 0); });
}

void AppShowAbout(HWND owner) {
    typedef void (*ABOUTPROC)(HINSTANCE instance, HWND owner, LPCSTR title, int16_t three_d);
    char dir[DOS_MAXPATH + 16] = {0};
    GetPrivateProfileString("LRCV", "exepath", "", dir, sizeof dir, rcv_ini_path);
    std::string d = dir;
    if (!d.empty() && d.back() != '\\')
        d += '\\';
    with_abox(d, "DisplayAboutBox", [&](FARPROC p) {
        ((ABOUTPROC)p)(rcv_shell.instance, owner, rcv_shell.title, rcv_shell.three_d);
    });
}

void AppEndSplash(HWND main) {
    if (!rcv_shell.splash)
        return;
    // Cleared before AppCenterFrame is called, which moves the bar only when the splash is over.
    // The early return above makes later calls do nothing.
    rcv_shell.splash = 0;
    rcp_recipe.splash = 0;
    HWND bar = rcv_shell.bar;
    if (!bar)
        return;
    if (!IsIconic(main)) {
        RECT cr;
        GetClientRect(main, &cr);
        AppCenterFrame(main, cr.right, cr.bottom);
    }
    ShowWindow(bar, SW_SHOW);
    if (rcv_bar.buttons[0])
        SetFocus(rcv_bar.buttons[0]);
}

} // extern "C"
