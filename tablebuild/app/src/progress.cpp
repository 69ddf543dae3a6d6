// The percent box of a long run (INDICATE) with its Abort button and the
// message pump, and the completion box afterwards (VINDICAT) with OK and
// View.
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "ctpwin/ctpwin.h"
#include "rcv/host.h"
#include "tlxui/tlxui.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shows a long run in a modeless percent box and its result in a modal one. AppProgressOpen fills
// the shared box state before it creates the window, because WM_INITDIALOG reads the title, text
// and total from there, and it returns the bar's usable width in pixels. AppProgressPump takes a
// filled width in that same unit, repaints on a change and handles at most one queued message,
// which is how a click on Abort gets through during the run. AppProgressClose enables the main
// window again and resets the state.
enum { BAR = 128, START_TEXT = 129, UNIT_TEXT = 130, TOTAL_TEXT = 131, FILE_TEXT = 132, STATE_TEXT = 133 };

struct Box {
    HWND window = nullptr;
    HWND owner = nullptr;
    // Set only when AppProgressOpen itself disabled the main window, so that closing does not
    // enable it in other cases.
    bool main_disabled = false;
    int pixels = 0;
    uint32_t total = 0;
    char title[41] = "";
    std::string text;
} box;

// Lives on the stack of AppCompletionBox and reaches the dialog as its creation parameter; the
// modal call keeps it alive while the box is up.
struct Completion {
    const char *title;
    const char *path;
    uint32_t reached;
    int aborted;
};

std::string load_string(UINT id) {
    char text[128] = {0};
    LoadString(rcv_shell.instance, id, text, sizeof text);
    return text;
}

// The texts under the bar: "0", the unit, the total, the file.
void set_texts(HWND dialog, const char *title, const char *total, const char *file) {
    SetWindowText(dialog, title);
    SetDlgItemText(dialog, START_TEXT, "0");
    SetDlgItemText(dialog, UNIT_TEXT, load_string(PrgCountMode() ? 1052 : 1051).c_str());
    SetDlgItemText(dialog, TOTAL_TEXT, total);
    SetDlgItemText(dialog, FILE_TEXT, file);
}

// The frame of the bar and its blue part, `filled` pixels from the left
// (-1: all of it).
void draw_bar(const DRAWITEMSTRUCT *item, int filled) {
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    FillRect(dc, &r, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The blue part is inset by 1 pixel on the left and 2 on the right, so a control 103 pixels
    // wide has 100 to fill. AppProgressOpen subtracts the same 3.
    RECT b{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2};
    if (filled >= 0 && b.left + filled < b.right)
        b.right = b.left + filled;
    if (b.right > b.left)
        FillRect(dc, &b, blue);
    DeleteObject(blue);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, white);
    MoveTo(dc, r.left + 1, r.bottom - 1);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.right - 1, r.top);
    // The pen must leave the device context before it is deleted, since GDI does not free an
    // object that is still selected.
    SelectObject(dc, old);
    DeleteObject(white);
}

LRESULT percent_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        BevelInit(dialog, rcv_shell.three_d);
        char total[16];
        snprintf(total, sizeof total, "%lu", PrgCountMode() ? (unsigned long)box.total : 100ul);
        set_texts(dialog, box.title, total, box.text.c_str());
        return TRUE;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    case WM_DRAWITEM:
        if (((const DRAWITEMSTRUCT *)lp)->CtlID == BAR)
            draw_bar((const DRAWITEMSTRUCT *)lp, box.pixels);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == IDOK) {
            // The click only notes the abort; the box stays on screen until AppProgressClose
            // destroys it.
            PrgSetAbort();
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

LRESULT completion_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        BevelInit(dialog, rcv_shell.three_d);
        const Completion *c = (const Completion *)lp;
        char number[16];
        snprintf(number, sizeof number, "%lu", (unsigned long)c->reached);
        set_texts(dialog, c->title, number, c->path);
        if (c->aborted)
            SetDlgItemText(dialog, STATE_TEXT, load_string(1053).c_str());
        EnableWindow(GetDlgItem(dialog, IDVIEW), c->reached != 0);
        // Puts the box on the shell's dialog stack; the RCV_DIALOG_CLOSING sent on OK or View
        // takes it off again.
        SendMessage(rcv_shell.main, RCV_DIALOG_START, 0, (LPARAM)dialog);
        return TRUE;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    case WM_DRAWITEM:
        if (((const DRAWITEMSTRUCT *)lp)->CtlID == BAR)
            draw_bar((const DRAWITEMSTRUCT *)lp, -1);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDVIEW) {
            SendMessage(rcv_shell.main, RCV_DIALOG_CLOSING, 0, (LPARAM)dialog);
            EndDialog(dialog, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    // The shell posts this message back to the closing dialog. EndDialog has already been called
    // by then, so nothing is left to do.
    case RCV_DIALOG_CLOSING:
        return TRUE;
    }
    return FALSE;
}

} // namespace

extern "C" {

int AppProgressOpen(HWND, const char *title, const char *text, uint32_t total) {
    box = Box{};
    box.total = total;
    snprintf(box.title, sizeof box.title, "%s", title ? title : "");
    box.text = text ? text : "";
    HWND current = AppCurrentDialog();
    // The bar is the lowest entry of the dialog stack and does not count as an open dialog. With
    // only the bar there, the main window owns the box and is disabled below.
    box.owner = current && current != rcv_shell.bar ? current : rcv_shell.main;
    box.window = UiCreateModeless("INDICATE", box.owner, percent_proc);
    if (!box.window)
        return 0;
    if (box.owner == rcv_shell.main && rcv_shell.main) {
        EnableWindow(rcv_shell.main, FALSE);
        box.main_disabled = true;
    }
    RECT r{};
    GetClientRect(GetDlgItem(box.window, BAR), &r);
    return r.right > 3 ? r.right - 3 : 0;
}

void AppPumpMessages(void) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // PeekMessage has removed the quit message from the queue, so it is posted again;
            // otherwise the program's main loop would never see it.
            PostQuitMessage((int)m.wParam);
        } else if (!box.window || !IsDialogMessage(box.window, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    CtpActivate(rcv_shell.ctree);
}

void AppProgressPump(int pixels) {
    if (box.window && pixels != box.pixels) {
        box.pixels = pixels;
        HWND bar = GetDlgItem(box.window, BAR);
        InvalidateRect(bar, nullptr, FALSE);
        // Paints at once, because a run that handles one message per pump could leave the repaint
        // waiting.
        UpdateWindow(bar);
    }
    AppPumpMessages();
}

void AppProgressClose(void) {
    // The owner is enabled before the box is destroyed, so that Windows can activate it again
    // instead of a window of another program.
    if (box.main_disabled && rcv_shell.main)
        EnableWindow(rcv_shell.main, TRUE);
    if (box.window && IsWindow(box.window))
        DestroyWindow(box.window);
    box = Box{};
}

HWND AppProgressWindow(void) {
    return box.window;
}

int AppCompletionBox(HWND owner, const char *title, const char *path, uint32_t reached, int aborted) {
    Completion c{title ? title : "", path ? path : "", reached, aborted};
    uint32_t saved = rcv_shell.help_context;
    // F1 inside the box opens this help context, as the keyboard hook reads it from the shell; the
    // earlier one returns afterwards.
    rcv_shell.help_context = 1200;
    int r = UiRunModalParam("VINDICAT", owner ? owner : rcv_shell.main, completion_proc, (LPARAM)&c);
    rcv_shell.help_context = saved;
    return r == IDVIEW ? IDVIEW : IDOK;
}

} // extern "C"
