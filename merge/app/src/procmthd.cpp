// Process Method: the processing method of the current view, the naming
// option of All Tagged, and the publishing package with its style sheet,
// document or template.
#include "tlxapp/tlxout.h"

#include "tlxapp/tlxapp.h"

#include "bevel/bevel.h"
#include "qrn1dbx/qrn1dbx.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/outemit.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Lets the user choose how the current view is processed and which publishing package and style it
// uses. on_init loads the controls from the view and the recipe, and update brings them into line
// after each change of method or package. A package is selected globally as soon as it is picked,
// so cancel has to select the recipe's package again. The view and the recipe change only in
// store, which can refuse and so keep the dialog open. The record pm remembers the package at
// opening and the one last shown, to tell when dependent settings are out of date.
enum {
    STR_METHOD_FIRST = 169,
    STR_KEY_FIRST = 160,
    STR_FIELD_NAMES = 176,
    STR_FIELD_NUMBERS = 177,
    MSG_CHANGE_METHOD = 178,
    MSG_NOT_SUPPORTED = 179,
    MSG_REMOVE_STYLE = 180,
    FLT_STR_STYLE_LABEL = 14,
    FLT_TABLE_METHOD = 0x08,
    ITEM_DOCS = 204,
    ITEM_DEFAULT_FILTER = 207,
    ITEM_DEFAULT_METHOD = 208,
    ITEM_PACKAGE = 213,
    ITEM_OUTPUT = 216,
    ITEM_TARGET_MERGE = 217,
    ITEM_TARGET = 218,
    ITEM_STYLE = 219,
    ITEM_AUTO_PRINT = 222,
};

// What the dialog keeps while it is open.
struct ProcMethod {
    int16_t opened_filter = -1; // the package current when the dialog opened
    int16_t shown_filter = -1;  // the package of the last update
} pm;

// May be null when there is no current view, so callers test it.
VIEWREC *view() {
    return ModelView(RecipeCurrentView());
}

// With no package selected the result is 0, which makes each capability test below fail.
uint32_t filter_flags() {
    return tlx_current_filter >= 0 && tlx_current_filter < (int16_t)tlx_filter_count
               ? tlx_filters[tlx_current_filter].flags
               : 0;
}

std::string text_of(HWND dialog, int id) {
    char text[260] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Turns CB_ERR into -1, so that callers can test the index with a plain comparison.
int choice(HWND dialog, int id) {
    LRESULT c = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    return c == CB_ERR ? -1 : (int)c;
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

int ask(HWND dialog, UINT id, UINT flags) {
    char text[160], caption[96] = {0};
    UiString(id, text, sizeof text);
    GetWindowText(dialog, caption, sizeof caption);
    return BevelMessageBox(dialog, text, caption, flags);
}

// The method chosen (1-6).
int16_t chosen_method(HWND dialog) {
    // The combo counts from 0 and the methods from 1, so no selection (-1) comes out as 0. store
    // relies on that to refuse an empty choice.
    return (int16_t)(choice(dialog, PM_METHOD) + 1);
}

void update(HWND dialog) {
    int16_t method = chosen_method(dialog);
    bool tagged = method == METHOD_TAGGED;
    enable(dialog, PM_OPTION, tagged);
    enable(dialog, PM_OPTION_LABEL, tagged);
    VIEWREC *v = view();
    // The naming option applies to the tagged method alone; for the others an index of -1 clears
    // the combo.
    SendDlgItemMessage(dialog, PM_OPTION, CB_SETCURSEL, tagged ? (v && v->naming ? 1 : 0) : (WPARAM)-1, 0);
    // This method leaves before the package is looked at: controls 132 to 138 go grey and OK needs
    // no style.
    if (method == METHOD_DICTIONARY) {
        enable(dialog, IDOK, true);
        for (int id = 132; id <= 138; id++)
            enable(dialog, id, false);
        return;
    }
    int package = choice(dialog, PM_PACKAGE);
    // Changes the program's current package now, not at OK. The label, the flags and the style
    // test below all depend on the new selection.
    if (package >= 0 && package < (int)tlx_filter_count)
        FltSelect(tlx_filters[package].description);
    HINSTANCE m = FltCurrentModule();
    const char *label = m ? DbxGetString(m, FLT_STR_STYLE_LABEL) : nullptr;
    SetDlgItemText(dialog, PM_STYLE_LABEL, label ? label : "");
    // A style belongs to its package, so a change of package empties it. on_init sets shown_filter
    // beforehand, which keeps the recipe's style on the first pass.
    if (pm.shown_filter >= 0 && pm.shown_filter != tlx_current_filter)
        SetDlgItemText(dialog, PM_STYLE, "");
    pm.shown_filter = tlx_current_filter;
    uint32_t flags = filter_flags();
    // OK is greyed while the package demands a style and none is given; select_style enables it
    // again.
    enable(dialog, IDOK, !((flags & FLT_STYLE_REQUIRED) && text_of(dialog, PM_STYLE).empty()));
    bool style = flags & (FLT_STYLE | FLT_STYLE_REQUIRED);
    enable(dialog, PM_STYLE_SELECT, style);
    enable(dialog, PM_STYLE, style);
    // Undoes the greying left by the dictionary branch.
    for (int id = 132; id <= 134; id++)
        enable(dialog, id, true);
    enable(dialog, PM_STYLE_LABEL, true);
}

BOOL on_init(HWND dialog) {
    UiPushContext(dialog, "PROCMTHD", PM_HELP, 0);
    pm = ProcMethod{};
    pm.opened_filter = tlx_current_filter;
    pm.shown_filter = tlx_current_filter;
    // The sixth method is offered only while the model has at most one view.
    int methods = tlx_model.view_count <= 1 ? 6 : 5;
    UiFillComboStrings(dialog, PM_METHOD, STR_METHOD_FIRST, methods);
    VIEWREC *v = view();
    int method = v ? v->method : 0;
    // Method 0 means that the view has none yet, so the default in item 208 is looked up among the
    // key strings. A match with string 162 gives m = 2, thus method 3 and combo index 2.
    if (method == 0) {
        char key[32];
        for (int m = 0; m < 6; m++)
            if (strcmp(RecipeGetItem(ITEM_DEFAULT_METHOD),
                       UiString((UINT)(STR_KEY_FIRST + m), key, sizeof key)) == 0)
                method = m + 1;
    }
    // A stored or default method of 6 can't be shown in a list of five, so none is selected.
    if (method > methods)
        method = 0;
    SendDlgItemMessage(dialog, PM_METHOD, CB_SETCURSEL, method > 0 ? (WPARAM)(method - 1) : (WPARAM)-1, 0);
    UiFillComboStrings(dialog, PM_OPTION, STR_FIELD_NAMES, 2);
    for (uint16_t i = 0; i < tlx_filter_count; i++)
        SendDlgItemMessage(dialog, PM_PACKAGE, CB_ADDSTRING, 0, (LPARAM)tlx_filters[i].description);
    SendDlgItemMessage(dialog, PM_PACKAGE, CB_SETCURSEL, (WPARAM)tlx_current_filter, 0);
    // Must come before update, which reads this control to decide whether OK is enabled.
    SetDlgItemText(dialog, PM_STYLE, RecipeGetItem(ITEM_STYLE));
    update(dialog);
    return TRUE;
}

void select_style(HWND dialog) {
    uint32_t flags = filter_flags();
    // When an optional style is already set, the button first offers to remove it. Yes empties it,
    // Cancel leaves it, and No goes on to choose another.
    if (!(flags & FLT_STYLE_REQUIRED) && !text_of(dialog, PM_STYLE).empty()) {
        int answer = ask(dialog, MSG_REMOVE_STYLE, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            SetDlgItemText(dialog, PM_STYLE, "");
            return;
        }
        if (answer == IDCANCEL)
            return;
    }
    HINSTANCE m = FltCurrentModule();
    const char *path = m ? DbxSelectStyleSheet(m, dialog, RecipeGetItem(ITEM_DOCS)) : nullptr;
    // No path means that nothing was chosen, and the present style stays.
    if (!path || !*path)
        return;
    char lower[260];
    snprintf(lower, sizeof lower, "%s", path);
    for (char *p = lower; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    SetDlgItemText(dialog, PM_STYLE, lower);
    enable(dialog, IDOK, true);
}

// Returns false to keep the dialog open. The checks and the question come before the first
// assignment, so a refusal leaves the view and recipe unchanged.
bool store(HWND dialog) {
    VIEWREC *v = view();
    if (!v)
        return true;
    int16_t method = chosen_method(dialog);
    if (method < 1)
        return false;
    uint32_t flags = filter_flags();
    // The table method needs a package whose flags include 0x08.
    if (method == METHOD_TABLE && !(flags & FLT_TABLE_METHOD)) {
        ask(dialog, MSG_NOT_SUPPORTED, MB_OK | MB_ICONHAND);
        return false;
    }
    // Forced to 0 outside the tagged method, so that an option left over in the combo does not
    // count as a change.
    uint8_t naming = method == METHOD_TAGGED && choice(dialog, PM_OPTION) == 1 ? 1 : 0;
    // A question is due only if the view has fields and the method or naming really differs. On
    // Yes, item 2 of each field goes back to "1".
    if (v->fields && v->fields->count && (method != v->method || naming != v->naming)) {
        if (ask(dialog, MSG_CHANGE_METHOD, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        for (int16_t f = 0; f < (int16_t)v->fields->count; f++)
            RecipeSetFieldItem(-1, f, 2, "1");
    }
    v->method = (uint8_t)method;
    v->naming = naming;
    int package = choice(dialog, PM_PACKAGE);
    if (package >= 0 && package < (int)tlx_filter_count)
        RecipeSetItem(ITEM_PACKAGE, tlx_filters[package].description);
    std::string style = text_of(dialog, PM_STYLE).substr(0, 255);
    RecipeSetItem(ITEM_STYLE, style.c_str());
    // Output settings belong to the package, so they are emptied when it changes. The comparison
    // is with the package at opening: switching away and back again keeps them.
    if (tlx_current_filter != pm.opened_filter) {
        RecipeSetItem(ITEM_OUTPUT, "");
        RecipeSetItem(ITEM_TARGET_MERGE, "");
        RecipeSetItem(ITEM_TARGET, "");
        RecipeSetItemLong(ITEM_AUTO_PRINT, 0);
    }
    // Has to follow the reset above, which would otherwise empty the item again.
    if (flags & FLT_TARGET_DOC)
        RecipeSetItem(ITEM_TARGET_MERGE, style.c_str());
    tlx_recipe_changed = 1;
    OutApplyDefaultFormats(-1);
    return true;
}

// Reverses the selection made by update, falling back to the default package when the recipe names
// none.
void cancel() {
    const char *package = RecipeGetItem(ITEM_PACKAGE);
    FltSelect(*package ? package : RecipeGetItem(ITEM_DEFAULT_FILTER));
}

} // namespace

extern "C" {

LRESULT OutProcMethodDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case PM_METHOD:
        case PM_PACKAGE:
            if (HIWORD(lp) == CBN_SELCHANGE)
                update(dialog);
            return TRUE;
        case PM_STYLE_SELECT:
            select_style(dialog);
            return TRUE;
        case IDOK:
            // On refusal the dialog and its help context both stay; they are released together
            // further down.
            if (!store(dialog))
                return TRUE;
            PubRefreshState();
            PubShowViewChoice();
            UiPopContext();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            cancel();
            UiPopContext();
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int OutRunProcMethod(HWND main) {
    return UiRunModal("PROCMTHD", main, OutProcMethodDlgProc);
}

} // extern "C"
