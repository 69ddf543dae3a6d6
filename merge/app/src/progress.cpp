// The progress indicator of long runs (INDICATE) and the summary after
// Process Output (VINDICAT).
#include "tlxapp/tlxapp.h"

#include "bevel/bevel.h"
#include "ctpwin/ctpwin.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Shows a bar with an abort button while a long run goes on, and a summary dialog after it.
// IndStart prepares the record and the window, the caller then calls IndStep once per unit, and
// IndEnd removes the window again. IndStep also lets waiting messages through, which is how a
// click on the button can set the abort flag that it returns. The record outlives the run, so
// IndShowSummary can still read the count reached and the abort flag; IndFree releases it.
enum { BAR = 128, START_TEXT = 129, UNIT_TEXT = 130, TOTAL_TEXT = 131, TEXT = 132, ABORTED = 133 };
const COLORREF kBlue = RGB(0, 0, 255);

PROGRESSREC *rec = nullptr;
// Kept beside the locked pointer because unlocking and freeing need the handle.
HGLOBAL rec_block = nullptr;
// The windows IndStart disabled, enabled again by IndEnd.
HWND disabled[5];

// Units still to do; 0 once a caller stepped past the total.
uint32_t remaining_units() {
    // The comparison comes first because the numbers are unsigned: 5 - 6 would wrap to a huge
    // count.
    return rec->current >= rec->total ? 0 : rec->total - rec->current;
}

int free_pixels() {
    return rec->right - rec->filled;
}

// Moves threshold to the unit count at which the bar is next painted. With 1000 units and 200 free
// pixels it grows by 5, so four steps of five cost no drawing; with fewer units than pixels it
// grows by 1. When nothing remains it stays put, and paint_bar takes that as its sign to stop.
void compute_step() {
    rec->remaining = remaining_units();
    int free = free_pixels();
    if (rec->remaining == 0 || free <= 0)
        return;
    if (rec->remaining > (uint32_t)free)
        rec->threshold += rec->remaining / (uint32_t)free;
    else
        rec->threshold += 1;
}

// The filled part of the bar in the bar's own device context.
void fill_bar(HDC dc, int filled) {
    RECT r;
    GetClientRect(rec->bar, &r);
    InflateRect(&r, -1, -1);
    // The inset area starts at pixel 1, so a right edge of filled + 1 paints exactly filled
    // pixels; 0 paints nothing.
    if (filled < r.right)
        r.right = filled + 1;
    if (r.right > r.left)
        FillRect(dc, &r, rec->brush);
}

void paint_bar() {
    HDC dc = GetDC(rec->bar);
    // The units not shown yet, this step's own among them: a total smaller
    // than the bar fills it at the last step.
    uint32_t unshown = rec->current > rec->total ? 0 : rec->total - rec->current + 1;
    // May take several passes, until the threshold lies beyond the current count.
    while (rec->current >= rec->threshold) {
        rec->remaining = remaining_units();
        // The free pixels are taken again at every pass, so that a full bar
        // ends the painting.
        int free = free_pixels();
        if (unshown == 0 || free <= 0)
            break;
        // More units than pixels give one pixel per pass, otherwise the free pixels are shared
        // out. For 10 units on 200 pixels, step 1 paints 200 / 10 = 20, step 2 paints 180 / 9 =
        // 20, and step 10 paints the last 20.
        uint32_t n = unshown > (uint32_t)free ? 1 : (uint32_t)free / unshown;
        for (uint32_t i = 0; i < n && rec->filled < rec->right; i++) {
            rec->filled++;
            fill_bar(dc, rec->filled);
        }
        uint32_t before = rec->threshold;
        compute_step();
        // An unmoved threshold means that no further painting is due, and without this exit the
        // loop would go round again for the same unit.
        if (rec->threshold == before)
            break;
    }
    ReleaseDC(rec->bar, dc);
}

// Serves both dialogs, so their templates must use the same control ids.
void set_texts(HWND dialog) {
    SetWindowText(dialog, rec->title);
    SetDlgItemText(dialog, START_TEXT, rec->start_text);
    SetDlgItemText(dialog, TOTAL_TEXT, rec->total_text);
    char unit[32];
    SetDlgItemText(dialog, UNIT_TEXT, UiString(1052, unit, sizeof unit));
    SetDlgItemText(dialog, TEXT, rec->text);
}

LRESULT indicate_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, ui_shell.three_d);
        set_texts(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, ui_shell.three_d);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair validates the window; without it Windows would keep sending WM_PAINT. The
        // bar is then filled through its own device context.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        // Messages can arrive while the window is being created, before IndStart has stored the
        // bar's handle.
        if (rec && rec->bar && rec->filled > 0) {
            HDC dc = GetDC(rec->bar);
            fill_bar(dc, rec->filled);
            ReleaseDC(rec->bar, dc);
        }
        return TRUE;
    }
    case WM_COMMAND:
        // Only raises the flag. The run itself stops when its caller sees the result of IndStep.
        if ((wp == IDOK || wp == IDCANCEL) && rec)
            rec->abort = 1;
        return TRUE;
    }
    return FALSE;
}

LRESULT summary_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, ui_shell.three_d);
        set_texts(dialog);
        // After an abort there is no offer to publish; otherwise the aborted notice is hidden and
        // lp, the publish argument of IndShowSummary, decides whether the button works.
        if (rec->abort) {
            ShowWindow(GetDlgItem(dialog, SUMMARY_PUBLISH), SW_HIDE);
        } else {
            ShowWindow(GetDlgItem(dialog, ABORTED), SW_HIDE);
            EnableWindow(GetDlgItem(dialog, SUMMARY_PUBLISH), lp != 0);
        }
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, ui_shell.three_d);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        HWND bar = GetDlgItem(dialog, BAR);
        HDC dc = GetDC(bar);
        RECT r;
        GetClientRect(bar, &r);
        InflateRect(&r, -1, -1);
        FillRect(dc, &r, rec->brush);
        ReleaseDC(bar, dc);
        return TRUE;
    }
    case WM_COMMAND:
        // The id of the button becomes the result of IndShowSummary.
        if (wp == IDOK || wp == IDCANCEL || wp == SUMMARY_DISPLAY || wp == SUMMARY_PUBLISH)
            EndDialog(dialog, (int)wp);
        return TRUE;
    }
    return FALSE;
}

// Allocates once and reuses the record for later runs. The zeroed memory matters, as a null dialog
// is what marks the indicator as closed.
bool make_record() {
    if (rec)
        return true;
    rec_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PROGRESSREC));
    rec = rec_block ? (PROGRESSREC *)GlobalLock(rec_block) : nullptr;
    if (!rec) {
        if (rec_block)
            GlobalFree(rec_block);
        rec_block = nullptr;
        PubErrorBox(ui_shell.main, UI_MSG_NO_MEMORY, nullptr, MB_ICONHAND);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

// The record stays owned here: callers must not free it, and get null before the first run and
// after IndFree.
const PROGRESSREC *IndRecord(void) {
    return rec;
}

void IndFree(void) {
    // The window goes first, because IndEnd still needs the record.
    if (rec && rec->dialog)
        IndEnd();
    if (rec_block) {
        GlobalUnlock(rec_block);
        GlobalFree(rec_block);
    }
    rec = nullptr;
    rec_block = nullptr;
}

void IndStart(HWND owner, UINT title, const char *text, uint32_t total) {
    if (!make_record())
        return;
    // Only one indicator can be open, so a new start closes the one before.
    if (rec->dialog)
        IndEnd();
    rec->abort = 0;
    // The texts must be in the record before the window is created, since WM_INITDIALOG copies
    // them into the controls.
    UiString(title, rec->title, sizeof rec->title);
    snprintf(rec->text, sizeof rec->text, "%s", text ? text : "");
    snprintf(rec->start_text, sizeof rec->start_text, "0");
    snprintf(rec->total_text, sizeof rec->total_text, "%lu", (unsigned long)total);
    rec->total = total;
    rec->brush = CreateSolidBrush(kBlue);
    rec->proc = (DLGPROC)MakeProcInstance((FARPROC)indicate_proc, ui_shell.instance);
    rec->dialog = UiCreateModeless("INDICATE", owner, rec->proc);
    rec->bar = rec->dialog ? GetDlgItem(rec->dialog, BAR) : nullptr;
    RECT r{0, 0, 0, 0};
    if (rec->bar)
        GetClientRect(rec->bar, &r);
    rec->top = (int16_t)r.top;
    // Leaves one pixel for the frame on each side: a client width of 202 gives 200 pixels to fill.
    rec->right = (int16_t)(r.right - 2);
    rec->bottom = (int16_t)(r.bottom - 2);
    rec->filled = 0;
    rec->current = rec->threshold = 0;
    // Needs the total, the width and the zeroed counters set above to find the first threshold.
    compute_step();
    // The program's other windows wait while the run goes on.
    int n = 0;
    HWND current = ui_dialogs.current ? ui_dialogs.current : ui_shell.main;
    // Five candidates match the five slots of disabled. Only windows that are enabled now are
    // noted, so IndEnd does not enable one that was already disabled.
    for (HWND w : {ui_dialogs.field_palette, ui_dialogs.keypad, ui_dialogs.tint_palette,
                   ui_dialogs.tag_palette, current})
        if (w && IsWindow(w) && IsWindowEnabled(w)) {
            EnableWindow(w, FALSE);
            disabled[n++] = w;
        }
    for (; n < 5; n++)
        disabled[n] = nullptr;
}

int16_t IndStep(void) {
    if (!rec || !rec->dialog)
        return 0;
    rec->current++;
    if (rec->current >= rec->threshold) {
        paint_bar();
        if (rec->current == rec->total && IsWindowVisible(rec->dialog))
            MessageBeep(0);
        // Messages are handled only on steps that reach the threshold, so an abort may show up a
        // few units after the click.
        IndPumpMessages();
    }
    // A dispatched message may have released the record, hence the second test.
    return rec ? rec->abort : 0;
}

void IndEnd(void) {
    if (!rec || !rec->dialog)
        return;
    // Enabled before the indicator is destroyed, so that Windows can pass the activation to one of
    // them and not to another program.
    for (HWND &w : disabled) {
        if (w && IsWindow(w))
            EnableWindow(w, TRUE);
        w = nullptr;
    }
    DestroyWindow(rec->dialog);
    rec->dialog = nullptr;
    rec->bar = nullptr;
    DeleteObject(rec->brush);
    rec->brush = nullptr;
    // The procedure instance may go only after the window that calls it.
    FreeProcInstance((FARPROC)rec->proc);
    rec->proc = nullptr;
}

void IndPumpMessages(void) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit ends the program's own loop, not the run.
            PostQuitMessage((int)m.wParam);
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    CtpActivate(ui_shell.ctree);
}

int IndShowSummary(HWND owner, UINT title, const char *text, int16_t publish) {
    if (!make_record())
        return IDCANCEL;
    if (title)
        UiString(title, rec->title, sizeof rec->title);
    snprintf(rec->text, sizeof rec->text, "%s", text ? text : "");
    // The summary shows the units actually done, which after an abort are fewer than the planned
    // total.
    snprintf(rec->total_text, sizeof rec->total_text, "%lu", (unsigned long)rec->current);
    snprintf(rec->start_text, sizeof rec->start_text, "0");
    // The brush of an indicator that is still open is put aside and restored, since summary_proc
    // paints with the one in the record.
    HBRUSH keep = rec->brush;
    rec->brush = CreateSolidBrush(kBlue);
    int r = UiRunModalParam("VINDICAT", owner, summary_proc, publish);
    DeleteObject(rec->brush);
    rec->brush = keep;
    return r;
}

} // extern "C"
