// Global Attributes: the four view texts around the records (recipe items
// 1003-1006), typed with the custom keypad beside the dialog.
#include "tlxapp/tlxglobal.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxtint.h"

#include "qrn1dbx/qrn1dbx.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/filters.h"

#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Text i ties together control GLB_FIRST_TEXT + i, recipe item FIRST_ITEM + i and texts[i] of the
// view; the third text is item 1005.
const int FIRST_ITEM = 1003, TEXTS = 4;

// Looked up anew on each use and not kept. The result can be null, and the callers test it.
VIEWREC *view() {
    return ModelView(RecipeCurrentView());
}

// Opens the keypad and pushes the help context; end() has to undo both. Without a view the fields
// are empty and the table button is off.
BOOL on_init(HWND dialog) {
    KeypadShow();
    UiPushContext(dialog, "GLOBAL", GLB_HELP, 0);
    VIEWREC *v = view();
    for (int i = 0; i < TEXTS; i++) {
        // One less than the buffer, so a full field still has room for its final zero in on_ok.
        SendDlgItemMessage(dialog, GLB_FIRST_TEXT + i, EM_LIMITTEXT, VIEW_TEXT_SIZE - 1, 0);
        SetDlgItemText(dialog, GLB_FIRST_TEXT + i, v ? v->texts[i] : "");
    }
    EnableWindow(GetDlgItem(dialog, GLB_TABLE), v && v->method == METHOD_TABLE);
    ShowWindow(GetDlgItem(dialog, GLB_TABLE_MARK), v && v->options_present ? SW_SHOW : SW_HIDE);
    return TRUE;
}

// Shared by OK and Cancel, so the dialog result is IDOK for both and does not tell whether the
// texts were stored.
void end(HWND dialog) {
    UiPopContext();
    KeypadClose();
    EndDialog(dialog, IDOK);
}

// Hands the texts to the recipe as items 1003 to 1006 rather than writing the view directly. The
// view index is taken once, so the four go to the same view.
void on_ok(HWND dialog) {
    int16_t index = RecipeCurrentView();
    for (int i = 0; i < TEXTS; i++) {
        char text[VIEW_TEXT_SIZE] = {0};
        GetDlgItemText(dialog, GLB_FIRST_TEXT + i, text, sizeof text);
        RecipeReadViewText(index, (int16_t)(FIRST_ITEM + i), text);
    }
    PubRefreshState();
    tlx_recipe_changed = 1;
    end(dialog);
}

// ---- Table Processing Options ----

enum { FLT_PREDEFINED = 0x10, STR_SELECT_DEFINITION = 24, FLT_FILTER_OUTPUT = 48, ITEM_DOCS = 204 };

// What the table options keep while open.
struct TableOptions {
    HWND palette = nullptr;
    int16_t current_slot = -1; // the swatch whose slot the palette fills
} to;

// Colour and tint of a tint text "{CT:ct}", clamped to the palette's range;
// an empty text is colour 1, tint 0.
void read_tint(const char *text, TINTSLOT *slot, char set) {
    slot->colour = 1;
    slot->tint = 0;
    // Testing the characters in order keeps a shorter text from being read past its end. In
    // "{CT:25}" the digits at 4 and 5 give colour 2 and tint 5 before clamping; a character below
    // '0' gives 0.
    if (text[0] && text[1] && text[2] && text[3] && text[4] && text[5]) {
        int colour = text[4] - '0', tint = text[5] - '0';
        slot->colour = (uint8_t)(colour < 0 ? 0 : colour > TINT_COLOURS - 1 ? TINT_COLOURS - 1 : colour);
        slot->tint = (uint8_t)(tint < 0 ? 0 : tint > TINT_MAX ? TINT_MAX : tint);
    }
    slot->set = set ? 1 : 0;
}

// Counterpart of read_tint. Each value is written as one character, so the limits have to stay
// below 10 for digits to come out. The text needs 8 bytes with its final zero.
void write_tint(const TINTSLOT &slot, char *text, size_t size) {
    char colour = (char)('0' + (slot.colour < TINT_COLOURS ? (int)slot.colour : (int)TINT_COLOURS - 1));
    char tint = (char)('0' + (slot.tint <= TINT_MAX ? (int)slot.tint : (int)TINT_MAX));
    snprintf(text, size, "{CT:%c%c}", colour, tint);
}

// A negative filter index means that no filter is chosen and must not reach the array.
bool predefined_allowed() {
    return tlx_current_filter >= 0 && (tlx_filters[tlx_current_filter].flags & FLT_PREDEFINED);
}

// The file controls follow the check box while it is enabled and checked. OK goes off when the box
// is checked but the file is empty, so a predefined table cannot be stored without its file.
void follow_predefined(HWND dialog) {
    bool on = IsWindowEnabled(GetDlgItem(dialog, TO_PREDEFINED)) && IsDlgButtonChecked(dialog, TO_PREDEFINED);
    for (int id : {TO_DEFINITION_GROUP, TO_FILE, TO_SELECT})
        EnableWindow(GetDlgItem(dialog, id), on);
    char file[256] = {0};
    GetDlgItemText(dialog, TO_FILE, file, sizeof file);
    EnableWindow(GetDlgItem(dialog, IDOK), !(IsDlgButtonChecked(dialog, TO_PREDEFINED) && !file[0]));
}

void set_interval(HWND dialog, int id, uint16_t value) {
    char text[8];
    snprintf(text, sizeof text, "%u", (unsigned)value);
    SetDlgItemText(dialog, id, text);
}

// Text that does not start with a number gives 0, and larger values stop at the 16-bit limit:
// "70000" becomes 65535.
uint16_t interval_of(HWND dialog, int id) {
    char text[16] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    unsigned long n = strtoul(text, nullptr, 10);
    return n > 0xFFFF ? 0xFFFF : (uint16_t)n;
}

// Marks one swatch as current and tells the palette which slot to fill. Until the first call
// current_slot is -1 and colours chosen in the palette are ignored.
void make_current(HWND dialog, int16_t slot) {
    to.current_slot = slot;
    ShowWindow(GetDlgItem(dialog, TO_FRAME1), slot == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, TO_FRAME2), slot == 1 ? SW_SHOW : SW_HIDE);
    TintSetCurrentSwatch(GetDlgItem(dialog, slot == 0 ? TO_SWATCH1 : TO_SWATCH2));
    if (to.palette)
        SendMessage(to.palette, TINT_SLOT, (WPARAM)slot, 0);
}

// The palette and the context come before the test for a view, since table_end takes both back in
// either case. The tints go into the shared tlx_tint_slots, which are edited there and reach the
// view in table_store; after Cancel the next opening loads them afresh.
BOOL table_init(HWND dialog) {
    to = TableOptions{};
    to.palette = TintShowPalette(dialog);
    UiPushContext(dialog, "TABLEOPT", TO_HELP, 0);
    VIEWREC *v = view();
    if (!v)
        return TRUE;
    read_tint(v->tint1_text, &tlx_tint_slots[0], v->tint1);
    read_tint(v->tint2_text, &tlx_tint_slots[1], v->tint2);
    CheckDlgButton(dialog, TO_NO_HEADERS, v->no_headers == 'N');
    CheckDlgButton(dialog, TO_PREDEFINED, v->predefined == 'F');
    SetDlgItemText(dialog, TO_FILE, v->table_file);
    // Must precede follow_predefined, which looks at whether this box is enabled.
    EnableWindow(GetDlgItem(dialog, TO_PREDEFINED), predefined_allowed());
    follow_predefined(dialog);
    set_interval(dialog, TO_INTERVAL1, v->interval1);
    set_interval(dialog, TO_INTERVAL2, v->interval2);
    ShowWindow(GetDlgItem(dialog, TO_FRAME1), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, TO_FRAME2), SW_HIDE);
    return TRUE;
}

// file carries the starting value in and the chosen path out. When the file dialog is cancelled,
// the field and the OK button stay as they are.
void select_definition(HWND dialog) {
    char file[256];
    snprintf(file, sizeof file, "%s", RecipeGetItem(ITEM_DOCS));
    HINSTANCE m = FltCurrentModule();
    const char *filter = m ? DbxGetFileFilter(m, FLT_FILTER_OUTPUT) : nullptr;
    QFSREQUEST r{};
    r.owner = dialog;
    r.start = RecipeGetItem(ITEM_DOCS);
    r.file = file;
    r.filter = filter ? filter : "";
    r.flag = 1;
    if (!QfsOpenDialog(&r))
        return;
    for (char *p = file; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    SetDlgItemText(dialog, TO_FILE, file);
    EnableWindow(GetDlgItem(dialog, IDOK), file[0] != 0);
}

void table_store(HWND dialog) {
    VIEWREC *v = view();
    if (!v)
        return;
    v->no_headers = IsDlgButtonChecked(dialog, TO_NO_HEADERS) ? 'N' : 0;
    v->predefined = IsDlgButtonChecked(dialog, TO_PREDEFINED) ? 'F' : 0;
    char file[256] = {0};
    GetDlgItemText(dialog, TO_FILE, file, sizeof file);
    snprintf(v->table_file, sizeof v->table_file, "%s", file);
    v->interval1 = interval_of(dialog, TO_INTERVAL1);
    v->interval2 = interval_of(dialog, TO_INTERVAL2);
    write_tint(tlx_tint_slots[0], v->tint1_text, sizeof v->tint1_text);
    write_tint(tlx_tint_slots[1], v->tint2_text, sizeof v->tint2_text);
    v->tint1 = tlx_tint_slots[0].set ? 'S' : 0;
    v->tint2 = tlx_tint_slots[1].set ? 'S' : 0;
    // Derived from the other fields and so computed last; it is what shows the mark in the Global
    // dialog. A single option is enough to set it, and with none it returns to 0.
    v->options_present =
        (v->no_headers || v->predefined || v->interval1 || v->interval2 || v->tint1 || v->tint2) ? 1 : 0;
    tlx_recipe_changed = 1;
}

void table_end(HWND dialog, int result) {
    UiPopContext();
    to.palette = TintClosePalette(to.palette);
    EndDialog(dialog, result);
}

} // namespace

extern "C" {

LRESULT GlbTableOptDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return table_init(dialog);
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lp;
        TintDrawSwatch(dialog, di->CtlID == TO_SWATCH1 ? 0 : 1, di);
        return TRUE;
    }
    // Comes from the palette with the choice in the two words of lp, and applies to the swatch
    // clicked last.
    case TINT_CHOSEN:
        if (to.current_slot >= 0)
            TintSetSlot(dialog, to.current_slot, LOWORD(lp), HIWORD(lp));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case TO_PREDEFINED:
            follow_predefined(dialog);
            return TRUE;
        case TO_SELECT:
            select_definition(dialog);
            return TRUE;
        case TO_SWATCH1:
        case TO_SWATCH2:
            make_current(dialog, LOWORD(wp) == TO_SWATCH1 ? 0 : 1);
            return TRUE;
        case IDOK:
            table_store(dialog);
            table_end(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            table_end(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

LRESULT GlbGlobalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_DRAWITEM: {
        VIEWREC *v = view();
        // The mark is drawn from the view's flag at that moment, so it needs no state of its own
        // in the dialog.
        BtnDrawCheckBox((const DRAWITEMSTRUCT *)lp, v && v->options_present ? 1 : 0);
        return TRUE;
    }
    case WM_COMMAND: {
        UINT id = LOWORD(wp);
        // A text field that gets the focus is reported to the frame with wp and lp unchanged; the
        // frame takes the field's window from lp as the keypad's target.
        if (id >= GLB_FIRST_TEXT && id < GLB_FIRST_TEXT + TEXTS && HIWORD(lp) == EN_SETFOCUS) {
            if (ui_frame.window)
                SendMessage(ui_frame.window, UI_FRAME_EDITFOCUS, wp, lp);
            return TRUE;
        }
        switch (id) {
        case GLB_TABLE: {
            UiRunModal("TABLEOPT", dialog, GlbTableOptDlgProc);
            // The options dialog may have changed options_present, so the view is looked up again
            // and the mark shown or hidden to match.
            VIEWREC *v = view();
            ShowWindow(GetDlgItem(dialog, GLB_TABLE_MARK), v && v->options_present ? SW_SHOW : SW_HIDE);
            return TRUE;
        }
        case IDOK:
            on_ok(dialog);
            return TRUE;
        case IDCANCEL:
            end(dialog);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int16_t GlbRunGlobal(HWND main) {
    return (int16_t)UiRunModal("GLOBAL", main, GlbGlobalDlgProc);
}

} // extern "C"
