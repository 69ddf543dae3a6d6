// The field palette (FLDPAL): the recipe's field names while a definition
// dialog is open; choosing an entry makes that field the dialog's current
// field. The main window creates, fills and destroys it.
#include "rcvapp/dbview.h"

#include "rcvapp/rcvapp.h"

#include "rcv/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>

namespace {

// NONE stands for "no entry" in the remembered indexes. TEXT_SIZE leaves 20 characters and the
// closing zero; a buffer passed with FP_GET_TEXT must be that large.
enum { NONE = 2000, TEXT_SIZE = 21 };

// The open palette.
struct Palette {
    HWND window = nullptr;
    int last_selected = NONE;
    int last_double = NONE;
    bool updating = false; // the palette's own changes send no notices
    char text[TEXT_SIZE] = {0};
};
// Static because on_select posts a pointer to its text, which is read after that function has
// returned.
Palette pal;

void remember_text(HWND list, int at) {
    // Zeroed first, so a failed LB_GETTEXT leaves an empty text.
    char name[64] = {0};
    SendMessage(list, LB_GETTEXT, (WPARAM)at, (LPARAM)name);
    snprintf(pal.text, sizeof pal.text, "%s", name);
}

void fill(HWND dialog) {
    HWND list = GetDlgItem(dialog, FP_LIST);
    pal.updating = true;
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int16_t i = 0; i <= RcpLastFieldIndex(); i++)
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)RcpFieldItemOf(i, FI_NAME));
    // The recipe's current field is set along with the selection, so both start at field 0.
    // last_selected is not touched, so after opening a first click on entry 0 is still reported.
    RcpSelectField(0);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    remember_text(list, 0);
    pal.updating = false;
}

// The current field's entry shows its name again.
void rename_current(HWND dialog, bool select) {
    HWND list = GetDlgItem(dialog, FP_LIST);
    int16_t current = RcpCurrentField();
    if (current < 0 || current >= (int16_t)SendMessage(list, LB_GETCOUNT, 0, 0))
        return;
    pal.updating = true;
    // A list box cannot rename an entry, so it is deleted and inserted again. Deleting the
    // selected entry loses the selection, which is why it is read beforehand; with none selected,
    // the -1 read here clears it again.
    LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
    SendMessage(list, LB_DELETESTRING, (WPARAM)current, 0);
    SendMessage(list, LB_INSERTSTRING, (WPARAM)current, (LPARAM)RcpFieldItemOf(current, FI_NAME));
    SendMessage(list, LB_SETCURSEL, (WPARAM)(select ? current : selected), 0);
    if (select)
        remember_text(list, current);
    pal.updating = false;
}

void on_select(HWND dialog) {
    HWND list = GetDlgItem(dialog, FP_LIST);
    LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    // A second click on the same entry is dropped, so the dialog is not refilled for nothing.
    if (pal.updating || at == LB_ERR || at == pal.last_selected)
        return;
    pal.last_selected = (int)at;
    remember_text(list, (int)at);
    // Posted, not sent, so the list box finishes its own notification first. The index arrives
    // before the select message.
    PostMessage(rcv_shell.main, RCV_PALETTE_INDEX, (WPARAM)at, 0);
    PostMessage(rcv_shell.main, RCV_PALETTE_SELECT, (WPARAM)at, (LPARAM)pal.text);
}

} // namespace

extern "C" {

LRESULT FIELDSPALETTEDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        pal = Palette{};
        pal.window = dialog;
        SendDlgItemMessage(dialog, FP_LIST, LB_RESETCONTENT, 0, 0);
        UiPlaceNearOwner(dialog, 1);
        return FALSE;
    case FP_FILL:
        fill(dialog);
        return TRUE;
    case FP_GET_TEXT:
        if (lp)
            snprintf((char *)lp, TEXT_SIZE, "%s", pal.text);
        return TRUE;
    case FP_SELECT:
        pal.updating = true;
        SendDlgItemMessage(dialog, FP_LIST, LB_SETCURSEL, wp, 0);
        pal.updating = false;
        // Forgetting the last selection lets the next LBN_SELCHANGE through even for the same
        // entry. announce_entry in the field list relies on this: it sends FP_SELECT and then a
        // selection notice for that entry.
        pal.last_selected = NONE;
        return TRUE;
    case RCV_FIELD_RENAMED:
        rename_current(dialog, wp == 1);
        return TRUE;
    case WM_DESTROY:
        // Only the window that owns the state clears it, so a late destroy cannot wipe a newer
        // palette's.
        if (pal.window == dialog)
            pal = Palette{};
        return FALSE;
    case WM_COMMAND:
        if (wp == FP_LIST && HIWORD(lp) == LBN_SELCHANGE)
            on_select(dialog);
        if (wp == FP_LIST && HIWORD(lp) == LBN_DBLCLK)
            pal.last_double = (int)SendDlgItemMessage(dialog, FP_LIST, LB_GETCURSEL, 0, 0);
        return TRUE;
    }
    return FALSE;
}

// Can be called repeatedly: a palette still open is returned as it is, without refilling or moving
// its selection.
HWND AppOpenPalette(HWND main) {
    HWND p = rcv_shell.field_palette;
    if (p && IsWindow(p))
        return p;
    p = CreateDialog(rcv_shell.instance, "FLDPAL", main, FIELDSPALETTEDLGPROC);
    rcv_shell.field_palette = p;
    if (p) {
        SendMessage(p, FP_FILL, 0, 0);
        // The palette appears without taking the activation from the dialog being worked in.
        ShowWindow(p, SW_SHOWNOACTIVATE);
    }
    return p;
}

void AppClosePalette(void) {
    HWND p = rcv_shell.field_palette;
    // Cleared before the window is destroyed, so code running during the destruction finds no
    // palette instead of a dying one.
    rcv_shell.field_palette = nullptr;
    if (p && IsWindow(p))
        DestroyWindow(p);
}

} // extern "C"
