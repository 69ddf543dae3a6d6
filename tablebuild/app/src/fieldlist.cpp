// Adding, inserting, deleting and choosing fields with the field palette
// following: the palette's list holds one entry per field, in field order.
#include "rcvapp/fieldlist.h"

#include "rcvapp/dbview.h"
#include "rcvapp/rcvapp.h"

#include "rcv/import.h"
#include "rcv/recipe.h"

namespace {

HWND palette() {
    HWND p = rcv_shell.field_palette;
    return p && IsWindow(p) ? p : nullptr;
}

HWND palette_list() {
    HWND p = palette();
    return p ? GetDlgItem(p, FP_LIST) : nullptr;
}

int16_t entries(HWND list) {
    return (int16_t)SendMessage(list, LB_GETCOUNT, 0, 0);
}

// A new entry at n, empty until its field has been applied: the list stays
// one entry per field while the apply routine renames the current entry.
void open_entry(int16_t n) {
    if (HWND list = palette_list())
        SendMessage(list, LB_INSERTSTRING, (WPARAM)n, (LPARAM) "");
}

// Entry n shows field n's name again.
void show_entry(int16_t n) {
    HWND list = palette_list();
    if (!list || n >= entries(list))
        return;
    SendMessage(list, LB_DELETESTRING, (WPARAM)n, 0);
    SendMessage(list, LB_INSERTSTRING, (WPARAM)n, (LPARAM)RcpFieldItemOf(n, FI_NAME));
}

// The palette selects entry n without telling anyone.
void select_entry(int16_t n) {
    if (HWND p = palette())
        SendMessage(p, FP_SELECT, (WPARAM)n, 0);
}

// The palette selects entry n and announces it as a click on it would.
void announce_entry(int16_t n) {
    HWND p = palette();
    if (!p)
        return;
    SendMessage(p, FP_SELECT, (WPARAM)n, 0);
    HWND list = GetDlgItem(p, FP_LIST);
    SendMessage(p, WM_COMMAND, FP_LIST, MAKELPARAM((WORD)(uintptr_t)list, LBN_SELCHANGE));
}

void changed() {
    rcp_recipe.changed = 1;
}

// Field n, made current and entered in the palette, applied and shown.
int fill_new(HWND dialog, RCPAPPLYPROC apply, int16_t n) {
    if (apply)
        apply(dialog);
    show_entry(n);
    changed();
    return 1;
}

} // namespace

extern "C" {

int RcpAppendField(HWND dialog, RCPAPPLYPROC apply) {
    int16_t n;
    if (RcpLastFieldIndex() == 0 && !*RcpFieldItemOf(0, FI_NAME)) {
        n = 0;
        if (!RcpAllocField(0))
            return 0;
        RcpSelectField(0);
        if (HWND list = palette_list(); list && entries(list) == 0)
            open_entry(0);
    } else {
        n = (int16_t)(RcpLastFieldIndex() + 1);
        if (n >= RCP_MAXFIELDS || !RcpMakeField(n))
            return 0;
        open_entry(n);
    }
    fill_new(dialog, apply, n);
    announce_entry(n);
    return 1;
}

int RcpInsertFieldAbove(HWND dialog, RCPAPPLYPROC apply) {
    // Inserting before the one unnamed field would leave it behind as a
    // field without a name: the new field takes its place instead.
    if (!RcpHasFields())
        return RcpAppendField(dialog, apply);
    int16_t n = RcpCurrentField();
    if (!RcpInsertField(n))
        return 0;
    open_entry(n);
    fill_new(dialog, apply, n);
    select_entry(n);
    return 1;
}

int RcpInsertFieldBelow(HWND dialog, RCPAPPLYPROC apply) {
    int16_t current = RcpCurrentField();
    if (current >= RcpLastFieldIndex())
        return RcpAppendField(dialog, apply);
    int16_t n = (int16_t)(current + 1);
    if (!RcpInsertField(n))
        return 0;
    open_entry(n);
    fill_new(dialog, apply, n);
    announce_entry(n);
    return 1;
}

void RcpDeleteCurrentField(void) {
    int16_t n = RcpCurrentField();
    if (n < 0 || n > RcpLastFieldIndex())
        return;
    RcpDeleteField(n);
    if (HWND list = palette_list()) {
        if (n < entries(list))
            SendMessage(list, LB_DELETESTRING, (WPARAM)n, 0);
        // The last field deleted leaves an empty field 0, and its entry.
        for (int16_t i = entries(list); i <= RcpLastFieldIndex(); i++)
            SendMessage(list, LB_INSERTSTRING, (WPARAM)i, (LPARAM)RcpFieldItemOf(i, FI_NAME));
    }
    select_entry(RcpCurrentField());
    changed();
}

void RcpSelectFieldInList(int16_t n) {
    if (n == RcpCurrentField() || n < 0 || n > RcpLastFieldIndex())
        return;
    RcpSelectField(n);
    announce_entry(n);
}

int RcpTrialConvert(HWND dialog) {
    HWND palette =
        rcv_shell.field_palette && IsWindow(rcv_shell.field_palette) ? rcv_shell.field_palette : nullptr;
    EnableWindow(dialog, FALSE);
    if (palette)
        EnableWindow(palette, FALSE);
    int written = ImpRun(0);
    if (palette && IsWindow(palette))
        EnableWindow(palette, TRUE);
    EnableWindow(dialog, TRUE);
    return written;
}

} // extern "C"
