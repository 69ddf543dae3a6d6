// The field list palette: a modeless list of the current view's fields
// beside the dialogs that choose fields, with the chosen field's type on
// the status bar.
#include "tlxapp/tlxsel.h"

#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>

extern "C" {

// Shows the current view's fields in a list box and passes the user's choice on to the dialog in
// ui_dialogs.current. FldShowFieldList creates the palette and stores its handle in ui_dialogs,
// where FldPaletteText and FldCloseFieldList find it. The status bar is optional throughout.
void FldFillFieldList(HWND list) {
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    int16_t view = RecipeCurrentView();
    int16_t count = DbViewFieldCount(view);
    // Rows are added in field order because the palette uses a row's index directly as the field
    // number.
    for (int16_t p = 0; p < count; p++)
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)DbFieldDisplayName(view, p));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
}

int16_t FldShowFieldType(int16_t field) {
    // The low four bits of the type pick the string: a base of 3 shows string 1555. The base is
    // returned even without a status bar.
    int16_t base = (int16_t)(DbFieldType(RecipeCurrentView(), field) & 0x0F);
    if (ui_shell.status_bar) {
        char text[64];
        SetDlgItemText(ui_shell.status_bar, 104, UiString((UINT)(1552 + base), text, sizeof text));
    }
    return base;
}

LRESULT FldPalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        UiPlaceNearOwner(dialog, 1);
        return TRUE;
    case WM_COMMAND:
        if (wp == FLDPAL_LIST && HIWORD(lp) == LBN_SELCHANGE) {
            LRESULT at = SendDlgItemMessage(dialog, FLDPAL_LIST, LB_GETCURSEL, 0, 0);
            if (at != LB_ERR) {
                RecipeSelectField((int16_t)at);
                FldShowFieldType((int16_t)at);
                if (ui_dialogs.current)
                    SendMessage(ui_dialogs.current, FLD_SWITCHED, (WPARAM)at, 0);
            }
            return TRUE;
        }
        if (wp == FLDPAL_LIST && HIWORD(lp) == LBN_DBLCLK) {
            // This message carries no index, unlike FLD_SWITCHED, so the receiver has to ask for
            // the selection itself.
            if (ui_dialogs.current)
                SendMessage(ui_dialogs.current, FLD_CHOSEN, 0, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

HWND FldShowFieldList(HWND owner) {
    HWND w = UiCreateModeless("FLDPAL", owner, FldPalDlgProc);
    if (!w)
        return nullptr;
    ui_dialogs.field_palette = w;
    ui_dialogs.field_list = 0;
    if (ui_shell.status_bar)
        EnableWindow(GetDlgItem(ui_shell.status_bar, 103), TRUE);
    HWND list = GetDlgItem(w, FLDPAL_LIST);
    FldFillFieldList(list);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    // Setting the selection by message sends no LBN_SELCHANGE, so the type of field 0 is shown
    // here explicitly.
    FldShowFieldType(0);
    return w;
}

void FldCloseFieldList(void) {
    if (ui_shell.status_bar) {
        EnableWindow(GetDlgItem(ui_shell.status_bar, 103), FALSE);
        SetDlgItemText(ui_shell.status_bar, 104, "");
    }
    // The window may already be gone while its handle is still stored, hence the IsWindow test
    // before destroying it.
    if (ui_dialogs.field_palette && IsWindow(ui_dialogs.field_palette))
        DestroyWindow(ui_dialogs.field_palette);
    ui_dialogs.field_palette = nullptr;
    ui_dialogs.field_list = 0;
}

int16_t FldPaletteText(char *text) {
    if (text)
        text[0] = 0;
    HWND pal = ui_dialogs.field_palette;
    if (!pal || !IsWindow(pal))
        return -1;
    LRESULT at = SendDlgItemMessage(pal, FLDPAL_LIST, LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return -1;
    if (text) {
        LRESULT n = SendDlgItemMessage(pal, FLDPAL_LIST, LB_GETTEXTLEN, (WPARAM)at, 0);
        // The caller's buffer must hold 300 bytes: 299 characters and the terminator. A longer
        // name leaves the text empty, but the index is still returned.
        if (n >= 0 && n < 300)
            SendDlgItemMessage(pal, FLDPAL_LIST, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
    }
    return (int16_t)at;
}

} // extern "C"
