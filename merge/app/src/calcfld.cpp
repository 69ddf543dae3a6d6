// The Calculated Field dialog: a view's calculated field created or
// modified, its expression typed or built from the buttons of its type and
// the view's field names, and checked before it is stored.
#include "tlxapp/tlxdb.h"
#include "tlxapp/tlxsel.h"

#include "tlx/calc.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/charclass.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Runs the modal editor for one calculated field of the current recipe view. CalcRunFieldDialog
// hands the field's index to the dialog procedure, which keeps it in cd, fills the controls, and
// then turns clicks on buttons and on the field list into text inserted in the expression. The
// chosen type decides which buttons show and which compiler checks the expression. OK stores the
// field through CalcDefineField only after name and expression have passed, and a refused OK
// leaves the dialog open for another try.
enum {
    MSG_BAD_NAME = 384,
    MSG_NAME_EXISTS = 385,
    MSG_SYNTAX = 223,
    STR_CREATE = 209,
    STR_MODIFY = 210,
    STR_FIRST_TYPE = 212, // "Text" ... "Time"
    HELP_CALC = 1300,
};

// The buttons of each type; the digits and parentheses always show.
const int kTextButtons[] = {CF_COMMA, CF_LT, CF_LF, CF_MT, CF_MF, CF_RT, CF_RF, CF_QUOTE, CF_TEXT_PLUS};
const int kNumberButtons[] = {CF_POINT, CF_TIMES, CF_DIVIDE, CF_PLUS, CF_MINUS, CF_POWER, CF_AND, CF_EXP};
const int kLogicalButtons[] = {CF_LESS,  CF_GREATER,   CF_LESS_EQUAL, CF_GREATER_EQUAL,
                               CF_EQUAL, CF_NOT_EQUAL, CF_OR,         CF_LOGICAL_AND};

struct CalcDialog {
    int16_t index = -1; // the field modified, -1 when creating
} cd;

// Combo entries follow the type codes, which start at 1: entry 0 is type 1, entry 4 is type 5.
// With no selection the type counts as numeric.
int16_t chosen_type(HWND dialog) {
    LRESULT at = SendDlgItemMessage(dialog, CF_TYPE, CB_GETCURSEL, 0, 0);
    return at == CB_ERR ? (int16_t)CALC_NUMERIC : (int16_t)(at + 1);
}

void show_type_controls(HWND dialog) {
    int16_t type = chosen_type(dialog);
    auto show = [&](const int *ids, size_t n, bool on) {
        for (size_t i = 0; i < n; i++)
            ShowWindow(GetDlgItem(dialog, ids[i]), on ? SW_SHOW : SW_HIDE);
    };
    show(kTextButtons, std::size(kTextButtons), type == CALC_TEXT);
    // Number, date and time share the arithmetic buttons, just as ok() sends all three to
    // CalcCompileNumeric.
    show(kNumberButtons, std::size(kNumberButtons),
         type == CALC_NUMERIC || type == CALC_DATE || type == CALC_TIME);
    show(kLogicalButtons, std::size(kLogicalButtons), type == CALC_LOGICAL);
    char which[32], label[48];
    // Date takes string 214 (212 + 2) for the button's label; the other four types share string
    // 216 (212 + 4).
    UiString(type == CALC_DATE ? STR_FIRST_TYPE + 2 : STR_FIRST_TYPE + 4, which, sizeof which);
    snprintf(label, sizeof label, "&System %s", which);
    SetDlgItemText(dialog, CF_SYSTEM, label);
}

// EM_REPLACESEL writes over the selected text, or inserts at the caret when nothing is selected. A
// click after a syntax error therefore replaces the part that ok() has marked.
void insert(HWND dialog, const char *text) {
    SendDlgItemMessage(dialog, CF_EXPRESSION, EM_REPLACESEL, 0, (LPARAM)text);
}

// A button's label as the expression takes it ("&&" is one "&").
void insert_label(HWND dialog, int id) {
    char label[32] = {0};
    GetDlgItemText(dialog, id, label, sizeof label);
    std::string text;
    for (const char *p = label; *p; p++) {
        // Only a pair collapses; a lone "&" is copied like other characters.
        if (*p == '&' && p[1] == '&')
            p++;
        text += *p;
    }
    insert(dialog, text.c_str());
}

// WM_COMMAND asks this before its own switch, so an id added to one of the button arrays is
// inserted as its label and never reaches the cases there.
bool is_button(int id) {
    if ((id >= CF_DIGIT_0 && id <= CF_DIGIT_0 + 9) || id == CF_OPEN || id == CF_CLOSE)
        return true;
    for (int b : kTextButtons)
        if (b == id)
            return true;
    for (int b : kNumberButtons)
        if (b == id)
            return true;
    for (int b : kLogicalButtons)
        if (b == id)
            return true;
    return false;
}

void select_name(HWND dialog) {
    SetFocus(GetDlgItem(dialog, CF_NAME));
    SendDlgItemMessage(dialog, CF_NAME, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// Returning false keeps the dialog open. The tests run in the order name, duplicate, syntax, and
// nothing in the view is touched until CalcDefineField.
bool ok(HWND dialog) {
    char name[CALC_NAME_SIZE] = {0}, expression[CALC_EXPR_SIZE] = {0};
    GetDlgItemText(dialog, CF_NAME, name, sizeof name);
    GetDlgItemText(dialog, CF_EXPRESSION, expression, sizeof expression);
    // An empty name fails here too, because its first character is the terminator.
    if (!IsCharAlpha(name[0])) {
        PubErrorBox(dialog, MSG_BAD_NAME, nullptr, MB_ICONEXCLAMATION);
        select_name(dialog);
        return false;
    }
    VIEWREC *v = ModelView(RecipeCurrentView());
    CALCLIST *list = v ? v->calc : nullptr;
    if (!list)
        return false;
    if (cd.index < 0) {
        for (uint16_t i = 0; i < list->count; i++) {
            // The comparison is case-sensitive: "Total" and "total" count as different names.
            if (strcmp(list->recs[i].name, name) == 0) {
                PubErrorBox(dialog, MSG_NAME_EXISTS, nullptr, MB_ICONEXCLAMATION);
                select_name(dialog);
                return false;
            }
        }
    }
    // A new field gets the index one past the last record: with three fields, 0 to 2, it is
    // compiled and stored as 3.
    int16_t index = cd.index < 0 ? (int16_t)list->count : cd.index;
    int16_t type = chosen_type(dialog);
    int16_t valid = type == CALC_TEXT      ? CalcCompileText(index, expression, 0)
                    : type == CALC_LOGICAL ? CalcCompileLogical(index, expression, 0)
                                           : CalcCompileNumeric(index, expression, 0);
    if (!valid) {
        int16_t start = 0, end = 0;
        CalcErrorSpan(&start, &end);
        PubErrorBox(dialog, MSG_SYNTAX, nullptr, MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dialog, CF_EXPRESSION));
        // Start and end of the faulty part travel together in lparam, so the user returns to the
        // expression with that part selected.
        SendDlgItemMessage(dialog, CF_EXPRESSION, EM_SETSEL, 0, MAKELPARAM(start, end));
        return false;
    }
    if (CalcDefineField(index, type, name, expression) != 0)
        return false;
    tlx_recipe_changed = 1;
    return true;
}

} // namespace

extern "C" {

LRESULT CalcFieldDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        // A refused push opened no level, so the dialog ends here without UiPopContext, which
        // would otherwise take away a level belonging to another dialog.
        if (!UiPushContext(dialog, "CALCFLD", HELP_CALC, 0)) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // The state outlives the dialog, so the index of an earlier run has to be cleared first.
        cd = CalcDialog{};
        VIEWREC *v = ModelView(RecipeCurrentView());
        int16_t index = (int16_t)lp;
        // An index outside the list, such as -1, leaves cd.index at -1 and means a new field. The
        // test also guarantees that v->calc exists when the record is read below.
        if (v && v->calc && index >= 0 && index < (int16_t)v->calc->count)
            cd.index = index;
        UiFillComboStrings(dialog, CF_TYPE, STR_FIRST_TYPE, 5);
        FldFillFieldList(GetDlgItem(dialog, CF_FIELDS));
        // One less than the buffers in ok(), leaving room for the terminator so that typed text is
        // not cut off there.
        SendDlgItemMessage(dialog, CF_NAME, EM_LIMITTEXT, CALC_NAME_SIZE - 1, 0);
        SendDlgItemMessage(dialog, CF_EXPRESSION, EM_LIMITTEXT, CALC_EXPR_SIZE - 1, 0);
        char caption[64];
        SetDlgItemText(dialog, CF_GROUP,
                       UiString(cd.index < 0 ? STR_CREATE : STR_MODIFY, caption, sizeof caption));
        if (cd.index >= 0) {
            const CALCREC &rec = v->calc->recs[cd.index];
            SetDlgItemText(dialog, CF_NAME, rec.name);
            SetDlgItemText(dialog, CF_EXPRESSION, rec.expression);
            // Codes start at 1 and combo entries at 0, so type 3 selects entry 2; a stored type
            // below 1 selects entry 1.
            SendDlgItemMessage(dialog, CF_TYPE, CB_SETCURSEL, (WPARAM)(rec.type >= 1 ? rec.type - 1 : 1), 0);
        } else {
            SendDlgItemMessage(dialog, CF_TYPE, CB_SETCURSEL, CALC_NUMERIC - 1, 0);
        }
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the buttons are matched to the type by hand.
        show_type_controls(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = (int)wp;
        if (is_button(id)) {
            insert_label(dialog, id);
            return TRUE;
        }
        switch (id) {
        case CF_TYPE:
            if (HIWORD(lp) == CBN_SELCHANGE)
                show_type_controls(dialog);
            return TRUE;
        case CF_SYSTEM:
            insert(dialog, chosen_type(dialog) == CALC_TEXT ? "now$" : "now");
            return TRUE;
        case CF_FIELDS:
            if (HIWORD(lp) == LBN_SELCHANGE) {
                LRESULT at = SendDlgItemMessage(dialog, CF_FIELDS, LB_GETCURSEL, 0, 0);
                char text[300] = {0};
                LRESULT n = at == LB_ERR
                                ? LB_ERR
                                : SendDlgItemMessage(dialog, CF_FIELDS, LB_GETTEXTLEN, (WPARAM)at, 0);
                // The length excludes the terminator: 299 characters just fit, 300 or more are not
                // inserted.
                if (n != LB_ERR && n < (LRESULT)sizeof text) {
                    SendDlgItemMessage(dialog, CF_FIELDS, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
                    insert(dialog, text);
                }
            }
            return TRUE;
        case CF_HELP:
            PubShowHelp(dialog, HELP_CONTEXT, HELP_CALC, nullptr);
            return TRUE;
        case IDOK:
            if (!ok(dialog))
                return TRUE;
            [[fallthrough]];
        case IDCANCEL:
            // A successful OK falls through to here, so both answers pop the level that
            // WM_INITDIALOG pushed.
            UiPopContext();
            EndDialog(dialog, id);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int16_t CalcRunFieldDialog(HWND owner, int16_t index) {
    return UiRunModalParam("CALCFLD", owner, CalcFieldDlgProc, index) == IDOK ? 1 : 0;
}

} // extern "C"
