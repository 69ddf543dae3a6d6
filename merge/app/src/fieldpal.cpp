// The field palette of the document: a modeless window beside the field
// attribute dialogs that lists the blocks of the current view (merged
// fields, the headings, the body, the subtotals and the totals) and the
// fields of the chosen block; choosing a field makes it the dialog's.
#include "tlxapp/tlxdoc.h"

#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>

namespace {

// STR_HEADING and STR_SUBTOTALS are format strings that take a running number; the other block
// names are used as they are.
enum {
    STR_MERGED = 1834,
    STR_HEADING = 1835,
    STR_SUBTOTALS = 1836,
    STR_BODY = 1837,
    STR_TOTALS = 1838,
    STATUS_TYPE_LABEL = 103,
    STATUS_TYPE = 104,
};

uint16_t flags_of(int16_t i) {
    return (uint16_t)RecipeGetFieldLong(-1, i, 10);
}

// Gives the window just when field_list marks it as the palette with blocks, so the functions here
// leave a plain field palette alone.
HWND palette() {
    HWND p = ui_dialogs.field_palette;
    return p && ui_dialogs.field_list && IsWindow(p) ? p : nullptr;
}

// The first entry at or after `from` with one of the marks (the last entry
// of the list when none has).
int16_t next_marked(int16_t from, uint16_t marks) {
    int16_t n = RecipeFieldCount();
    for (int16_t i = from; i < n; i++)
        if (flags_of(i) & marks)
            return i;
    return (int16_t)(n - 1);
}

// Appends when at is negative, else inserts there. The block's range is its item data, first field
// in the low word and last in the high word: 3 to 7 is stored as 0x00070003.
int add_block(HWND combo, int at, const char *text, int16_t first, int16_t last) {
    LRESULT i = at < 0 ? SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)text)
                       : SendMessage(combo, CB_INSERTSTRING, (WPARAM)at, (LPARAM)text);
    SendMessage(combo, CB_SETITEMDATA, (WPARAM)i, MAKELONG((WORD)first, (WORD)last));
    return (int)i;
}

// No selection gives 0, which reads as a block starting at field 0.
DWORD selected_block(HWND p) {
    LRESULT at = SendDlgItemMessage(p, FP_BLOCKS, CB_GETCURSEL, 0, 0);
    return at == CB_ERR ? 0 : (DWORD)SendDlgItemMessage(p, FP_BLOCKS, CB_GETITEMDATA, (WPARAM)at, 0);
}

// Passes 1 to the hook, which makes FldSwitchField store the open dialog's controls before it
// changes fields. Without an open dialog nothing is sent.
void notify(bool tell) {
    int16_t current = FldPaletteCurrent();
    if (tell && ui_dialogs.current && UiHooks() && UiHooks()->switch_field)
        UiHooks()->switch_field(current, 1);
}

// Lists names from the block's first field through the first one marked BF_ENDS, then selects the
// top entry. The list must stay in field order, because FldPaletteCurrent adds the list index to
// the block's first field.
void fill_list(HWND p, bool tell) {
    HWND list = GetDlgItem(p, FP_FIELDS);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    int16_t first = (int16_t)LOWORD(selected_block(p)), n = RecipeFieldCount();
    for (int16_t i = first; i >= 0 && i < n; i++) {
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)RecipeGetFieldItem(-1, i, 1));
        if (flags_of(i) & BF_ENDS)
            break;
    }
    SendMessage(list, LB_SETCURSEL, 0, 0);
    notify(tell);
}

// Builds the block list as merged fields, headings and body, then puts subtotals and totals under
// the body. It ends by selecting the body and telling the open dialog.
void fill(HWND p) {
    HWND combo = GetDlgItem(p, FP_BLOCKS);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    int16_t n = RecipeFieldCount();
    char format[64], text[64];
    for (int16_t i = 0; i < n; i++)
        if (flags_of(i) & BF_MERGED_FIRST) {
            add_block(combo, -1, UiString(STR_MERGED, text, sizeof text), i, next_marked(i, BF_MERGED_LAST));
            break;
        }
    // If no field is without flags, body stays n and its range, n to n - 1, is empty.
    int16_t body = n, heading = 0;
    UiString(STR_HEADING, format, sizeof format);
    for (int16_t i = 0; i < n; i++) {
        uint16_t f = flags_of(i);
        // The first field without flags begins the body and ends the search for headings.
        if (f == 0) {
            body = i;
            break;
        }
        if (f & BF_HEAD_FIRST) {
            snprintf(text, sizeof text, format, ++heading);
            add_block(combo, -1, text, i, next_marked(i, BF_HEAD_LAST));
        }
    }
    int body_at = add_block(combo, -1, UiString(STR_BODY, text, sizeof text), body, (int16_t)(n - 1));
    int16_t subtotal = 0;
    UiString(STR_SUBTOTALS, format, sizeof format);
    for (int16_t i = 0; i < body; i++) {
        uint16_t f = flags_of(i);
        if (f & BF_SUB_FIRST)
            snprintf(text, sizeof text, format, ++subtotal);
        else if (f & BF_TOTAL_FIRST)
            UiString(STR_TOTALS, text, sizeof text);
        else
            continue;
        // Each block goes in directly under the body and pushes earlier ones down, so the last
        // block found stands first.
        add_block(combo, body_at + 1, text, i, next_marked(i, BF_SUB_LAST | BF_TOTAL_LAST));
    }
    SendMessage(combo, CB_SETCURSEL, (WPARAM)body_at, 0);
    fill_list(p, true);
}

} // namespace

extern "C" {

HWND FldShowPalette(HWND owner) {
    HWND w = UiCreateModeless("FIELDPAL", owner, FldPaletteDlgProc);
    if (!w)
        return nullptr;
    // Both values must be set before fill, because the notification at its end finds the palette
    // through them.
    ui_dialogs.field_palette = w;
    ui_dialogs.field_list = 1;
    if (ui_shell.status_bar)
        EnableWindow(GetDlgItem(ui_shell.status_bar, STATUS_TYPE_LABEL), TRUE);
    fill(w);
    return w;
}

// Also clears the state when the window is already gone, and blanks the field type in the status
// bar. A palette opened without field_list is left open.
void FldClosePalette(void) {
    HWND p = palette();
    if (p)
        DestroyWindow(p);
    if (p || ui_dialogs.field_list) {
        ui_dialogs.field_palette = nullptr;
        ui_dialogs.field_list = 0;
    }
    if (ui_shell.status_bar) {
        EnableWindow(GetDlgItem(ui_shell.status_bar, STATUS_TYPE_LABEL), FALSE);
        SetDlgItemText(ui_shell.status_bar, STATUS_TYPE, "");
    }
}

// Field number of the choice: a block starting at 4 with the third entry selected gives 4 + 2,
// which is 6. No list selection means the block's first field, and no palette gives -1.
int16_t FldPaletteCurrent(void) {
    HWND p = palette();
    if (!p)
        return -1;
    LRESULT at = SendDlgItemMessage(p, FP_FIELDS, LB_GETCURSEL, 0, 0);
    return (int16_t)(LOWORD(selected_block(p)) + (at == LB_ERR ? 0 : at));
}

// The name buffer must hold FLD_NAME_SIZE characters, or be null when just the position is wanted.
int16_t FldPaletteCurrentName(char *name) {
    int16_t at = FldPaletteCurrent();
    if (name)
        snprintf(name, FLD_NAME_SIZE, "%s", at >= 0 ? RecipeGetFieldItem(-1, at, 1) : "");
    return at;
}

// Shows the given field in the palette and makes it current in the recipe. UiPopContext gets here
// through UI_PALETTE_FIELD to bring the palette back to the restored field.
void FldPaletteSelectField(int16_t position) {
    HWND p = palette();
    if (!p)
        return;
    HWND combo = GetDlgItem(p, FP_BLOCKS);
    // A position outside every block falls back to the last entry.
    int n = (int)SendMessage(combo, CB_GETCOUNT, 0, 0), chosen = n - 1;
    for (int i = 0; i < n; i++) {
        DWORD range = (DWORD)SendMessage(combo, CB_GETITEMDATA, (WPARAM)i, 0);
        if (position >= (int16_t)LOWORD(range) && position <= (int16_t)HIWORD(range)) {
            chosen = i;
            break;
        }
    }
    SendMessage(combo, CB_SETCURSEL, (WPARAM)chosen, 0);
    // Refilled without telling the dialog, since this change comes from the program and must not
    // trigger a store.
    fill_list(p, false);
    int16_t first = (int16_t)LOWORD(selected_block(p));
    SendDlgItemMessage(p, FP_FIELDS, LB_SETCURSEL, (WPARAM)(position - first), 0);
    RecipeSelectField(FldPaletteCurrent());
}

// The notification code is read from the high word of lp, as 16-bit Windows packs WM_COMMAND. A
// new block or field chosen by the user tells the open dialog.
LRESULT FldPaletteDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        UiPlaceNearOwner(dialog, 1);
        return TRUE;
    case UI_PALETTE_FIELD:
        FldPaletteSelectField((int16_t)wp);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == FP_BLOCKS && HIWORD(lp) == CBN_SELCHANGE) {
            fill_list(dialog, true);
            return TRUE;
        }
        if (LOWORD(wp) == FP_FIELDS && HIWORD(lp) == LBN_SELCHANGE) {
            notify(true);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // extern "C"
