// Record Selection: the current view's selection conditions (field,
// comparison and value, linked by AND or OR), the records taken With or
// Except For them, a one-condition clipboard, and the value parsers.
#include "tlxapp/tlxsel.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxviewer.h"

#include "dos/dos.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlx/selsort.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Edits the record conditions of the current view in a list and shows the records they select.
// SelRecSelDlgProc passes each action to a helper that changes the view's own array and then
// redraws the line concerned. Because the edits are made in place, a copy taken at opening lets
// end restore the conditions on Cancel. The helper show keeps rs.current and the controls in step
// with the selected line, and the other actions work on that index. The two parsers and
// SelRecSelDisplay can also be called from elsewhere.
enum {
    RS_OP_GROUP = 227,
    RS_LINK_GROUP = 234,
    RS_VALUE_GROUP = 239,
    RS_ARRANGE_GROUP = 242,
    RS_LAST_EDIT = 248,
    MSG_BAD_NUMBER = 12,
    MSG_BAD_DATE = 205,
    STR_WITH = 202,
    STR_EXCEPT = 203,
    STR_DATE_HINT = 204,
    BASE_NUMERIC = 2,
    BASE_DATE = 3,
    BASE_LOGICAL = 4,
    BASE_CURRENCY = 6,
};

// Indexed by the condition's operator code. Codes 1 to 6 also follow the order of the six buttons
// from RS_OP_FIRST, so both must change together.
const char *const kOps[7] = {"", "<", "=", ">", "<=", "<>", ">="};

// What the dialog keeps while it is open.
struct RecSel {
    std::vector<SELCOND> saved; // the conditions at opening
    SELCOND clip{};             // holds a condition when its operator is not 0
    int16_t current = -1;       // the condition shown
    int16_t changed = 0;        // the recipe-changed flag at opening
} rs;

VIEWREC *view() {
    return ModelView(RecipeCurrentView());
}

int16_t count() {
    VIEWREC *v = view();
    return v ? (int16_t)v->cond_count : 0;
}

// Returns a pointer into the view's array, or null for an index out of range. Fetch it again after
// adding or removing a condition, as the array may have moved.
SELCOND *cond(int16_t i) {
    VIEWREC *v = view();
    return v && i >= 0 && i < (int16_t)v->cond_count ? &v->conds[i] : nullptr;
}

// The base type is held in the low four bits of the field type; the rest is masked off.
int16_t base_type(const SELCOND &c) {
    return (int16_t)(DbFieldType(RecipeCurrentView(), (int16_t)c.field) & 0x0F);
}

// A button's text without its "&".
std::string button_text(HWND dialog, int id) {
    char text[64] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    std::string out;
    for (const char *p = text; *p; p++)
        if (*p != '&')
            out += *p;
    return out;
}

// Builds the link word, a tab, then field, operator and value. The link words are the captions of
// the two buttons, so the list follows the dialog's own wording.
std::string line_of(HWND dialog, int16_t i) {
    SELCOND *c = cond(i);
    if (!c)
        return "";
    std::string line;
    // The first condition has nothing before it to be linked to, and its line begins with the tab.
    if (i > 0)
        line = button_text(dialog, c->and_flag ? RS_AND : RS_OR);
    line += '\t';
    line += DbFieldDisplayName(RecipeCurrentView(), (int16_t)c->field);
    line += ' ';
    // An operator code above 6 is shown as blank, which keeps the index inside the table.
    line += kOps[c->op <= 6 ? c->op : 0];
    line += ' ';
    if (base_type(*c) == BASE_LOGICAL) {
        std::string t = button_text(dialog, RS_TRUE), f = button_text(dialog, RS_FALSE);
        // For a logical field only the two button captions are valid values. Other text is emptied
        // in the condition itself, so building a line can change the view.
        if (c->text != t && c->text != f)
            c->text[0] = 0;
    }
    line += c->text;
    return line;
}

// A list box can't change a line in place, so the line is deleted and inserted again. The deletion
// loses the selection, which is why it is set once more.
void rewrite(HWND dialog, int16_t i) {
    SendDlgItemMessage(dialog, RS_LIST, LB_DELETESTRING, (WPARAM)i, 0);
    SendDlgItemMessage(dialog, RS_LIST, LB_INSERTSTRING, (WPARAM)i, (LPARAM)line_of(dialog, i).c_str());
    SendDlgItemMessage(dialog, RS_LIST, LB_SETCURSEL, (WPARAM)i, 0);
}

// Changes only the dialog; the choice reaches the view when store reads the radio button.
void heading(HWND dialog, bool except) {
    char text[128];
    SetDlgItemText(dialog, RS_HEADING, UiString(except ? STR_EXCEPT : STR_WITH, text, sizeof text));
    CheckRadioButton(dialog, RS_WITH, RS_EXCEPT, except ? RS_EXCEPT : RS_WITH);
}

void enable_editing(HWND dialog, bool on) {
    for (int id = RS_OP_GROUP; id <= RS_LAST_EDIT; id++)
        if (id != RS_LIST && id != RS_ADD)
            EnableWindow(GetDlgItem(dialog, id), on);
    EnableWindow(GetDlgItem(dialog, RS_IGNORE_CASE), on);
}

// Sets the buttons that depend on the selection, the clipboard or the limit. In show it runs after
// enable_editing, so its finer choices win where the two touch the same controls.
void update_enabling(HWND dialog) {
    bool any = rs.current >= 0 && cond(rs.current);
    bool clip = rs.clip.op != 0;
    bool room = count() < RS_MAX_CONDS;
    EnableWindow(GetDlgItem(dialog, RS_CUT), any);
    EnableWindow(GetDlgItem(dialog, RS_COPY), any);
    EnableWindow(GetDlgItem(dialog, RS_PASTE_ABOVE), clip && room);
    EnableWindow(GetDlgItem(dialog, RS_PASTE_BELOW), clip && room);
    EnableWindow(GetDlgItem(dialog, RS_ADD), room);
    EnableWindow(GetDlgItem(dialog, RS_ARRANGE_GROUP), any || clip);
}

// Makes condition i the current one and loads the controls from it. An index without a condition,
// such as -1 for an empty list, sets rs.current to -1 and disables editing.
void show(HWND dialog, int16_t i) {
    SELCOND *c = cond(i);
    rs.current = c ? i : -1;
    if (!c) {
        SetDlgItemText(dialog, RS_VALUE, "");
        enable_editing(dialog, false);
        update_enabling(dialog);
        return;
    }
    enable_editing(dialog, true);
    SendDlgItemMessage(dialog, RS_LIST, LB_SETCURSEL, (WPARAM)i, 0);
    // The first condition has no link, so both link buttons are cleared and then disabled for it.
    if (i > 0)
        CheckRadioButton(dialog, RS_OR, RS_AND, c->and_flag ? RS_AND : RS_OR);
    else {
        CheckDlgButton(dialog, RS_OR, 0);
        CheckDlgButton(dialog, RS_AND, 0);
    }
    EnableWindow(GetDlgItem(dialog, RS_OR), i > 0);
    EnableWindow(GetDlgItem(dialog, RS_AND), i > 0);
    EnableWindow(GetDlgItem(dialog, RS_LINK_GROUP), i > 0);
    int16_t base = base_type(*c);
    bool logical = base == BASE_LOGICAL;
    // A logical field is answered with the True and False buttons, which take the place of the
    // value edit, and its operator can't be changed.
    ShowWindow(GetDlgItem(dialog, RS_TRUE), logical ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, RS_FALSE), logical ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(dialog, RS_TRUE), logical);
    EnableWindow(GetDlgItem(dialog, RS_FALSE), logical);
    ShowWindow(GetDlgItem(dialog, RS_VALUE), logical ? SW_HIDE : SW_SHOW);
    EnableWindow(GetDlgItem(dialog, RS_VALUE), !logical);
    EnableWindow(GetDlgItem(dialog, RS_APPLY), !logical);
    for (int id = RS_OP_FIRST; id < RS_OP_FIRST + 6; id++)
        EnableWindow(GetDlgItem(dialog, id), !logical);
    EnableWindow(GetDlgItem(dialog, RS_OP_GROUP), !logical);
    if (!logical) {
        char hint[32];
        // An empty date shows the hint in the edit only. The condition's text stays empty until a
        // value is applied.
        SetDlgItemText(dialog, RS_VALUE,
                       c->text[0] || base != BASE_DATE ? c->text
                                                       : UiString(STR_DATE_HINT, hint, sizeof hint));
        // Operator code 1 is the first of the six buttons, so code 3 checks RS_OP_FIRST + 2.
        if (c->op >= 1 && c->op <= 6)
            CheckRadioButton(dialog, RS_OP_FIRST, RS_OP_FIRST + 5, RS_OP_FIRST + c->op - 1);
    }
    // Ignoring case is offered only for base types outside 2 to 6.
    bool text_like = base < 2 || base > 6;
    EnableWindow(GetDlgItem(dialog, RS_IGNORE_CASE), text_like);
    CheckDlgButton(dialog, RS_IGNORE_CASE, c->ignore_case ? 1 : 0);
    update_enabling(dialog);
}

void fill(HWND dialog) {
    VIEWREC *v = view();
    heading(dialog, v && v->selection == 'X');
    SendDlgItemMessage(dialog, RS_LIST, LB_RESETCONTENT, 0, 0);
    for (int16_t i = 0; i < count(); i++)
        SendDlgItemMessage(dialog, RS_LIST, LB_ADDSTRING, 0, (LPARAM)line_of(dialog, i).c_str());
    // Starts on the first condition, or with editing disabled when there is none.
    show(dialog, count() ? 0 : -1);
}

// The conditions are already in the view, so only the With or Except choice is taken from the
// dialog.
void store(HWND dialog) {
    VIEWREC *v = view();
    if (!v)
        return;
    // Cutting or pasting may have brought a linked condition to the front, where a link has no
    // meaning.
    if (v->cond_count)
        v->conds[0].and_flag = 0;
    v->selection = IsDlgButtonChecked(dialog, RS_EXCEPT) ? 'X' : 'I';
    v->record_stage = 1;
    PubRefreshState();
}

// A new condition at `position` (its record zeroed).
SELCOND *insert_at(int16_t position) {
    if (RecipeAddCondition(position) != RCP_OK)
        return nullptr;
    // Looked up only after the insertion, because adding may move the array.
    SELCOND *c = cond(position);
    if (c)
        *c = SELCOND{};
    return c;
}

void add_new(HWND dialog) {
    if (count() >= RS_MAX_CONDS) {
        MessageBeep(0);
        return;
    }
    // A negative result means that the palette has no field to offer, and the request ends with a
    // beep.
    int16_t field = FldPaletteText(nullptr);
    if (field < 0) {
        MessageBeep(0);
        return;
    }
    int16_t at = count();
    SELCOND *c = insert_at(at);
    if (!c)
        return;
    c->field = (uint16_t)field;
    c->and_flag = 0;
    // The operator must not be 0, since a copied condition with operator 0 would count as an empty
    // clipboard.
    c->op = OP_EQUAL;
    c->ignore_case = 1;
    SendDlgItemMessage(dialog, RS_LIST, LB_ADDSTRING, 0, (LPARAM)line_of(dialog, at).c_str());
    show(dialog, at);
}

// Serves Cut and Copy alike: both fill the clipboard, and only Cut goes on to remove the
// condition.
void cut(HWND dialog, bool remove) {
    SELCOND *c = cond(rs.current);
    if (!c)
        return;
    rs.clip = *c;
    if (!remove) {
        update_enabling(dialog);
        return;
    }
    VIEWREC *v = view();
    int16_t at = rs.current;
    uint16_t n = v->cond_count;
    // Closes the gap; memmove is needed because the two ranges overlap. With 5 conditions and the
    // second one cut (at = 1), 5 - 1 - 1 = 3 records move down.
    memmove(&v->conds[at], &v->conds[at + 1], sizeof(SELCOND) * (size_t)(n - 1 - at));
    v->cond_count = (uint16_t)(n - 1);
    // An empty list is kept as a null pointer with a count of 0, so a later release can't free the
    // old block twice.
    if (v->cond_count == 0) {
        free(v->conds);
        v->conds = nullptr;
    }
    SendDlgItemMessage(dialog, RS_LIST, LB_DELETESTRING, (WPARAM)at, 0);
    // The line that moved up to the front must lose its link word.
    if (at == 0 && count() > 0)
        rewrite(dialog, 0);
    // Selects the condition that took the vacated place, or the new last one. When the list is
    // empty this passes -1, which disables editing.
    show(dialog, at < count() ? at : (int16_t)(count() - 1));
}

void paste(HWND dialog, bool below) {
    if (rs.clip.op == 0 || count() >= RS_MAX_CONDS)
        return;
    // With condition 2 selected, Above inserts at 2 and Below at 3; an empty list takes position
    // 0. The clipboard is kept, so it can be pasted again.
    int16_t at = count() == 0 ? 0 : (int16_t)(rs.current < 0 ? 0 : rs.current + (below ? 1 : 0));
    SELCOND *c = insert_at(at);
    if (!c)
        return;
    *c = rs.clip;
    SendDlgItemMessage(dialog, RS_LIST, LB_INSERTSTRING, (WPARAM)at, (LPARAM)line_of(dialog, at).c_str());
    // The former first condition is now second and needs its link word.
    if (at == 0 && count() > 1)
        rewrite(dialog, 1);
    show(dialog, at);
}

// Operators and links are stored as soon as they are clicked, but a typed value enters the
// condition only here.
void apply(HWND dialog) {
    SELCOND *c = cond(rs.current);
    if (!c)
        return;
    char text[COND_TEXT_SIZE] = {0};
    GetDlgItemText(dialog, RS_VALUE, text, sizeof text);
    int16_t base = base_type(*c);
    double value = 0;
    // The parser reports a bad value itself. Returning at once leaves the condition with its
    // earlier number and text.
    if (base == BASE_NUMERIC || base == BASE_CURRENCY) {
        if (!SelParseNumberValue(dialog, text, &value))
            return;
        c->number = value;
    } else if (base == BASE_DATE) {
        if (!SelParseDateValue(dialog, text, &value))
            return;
        c->number = value;
    }
    // The text is kept as typed alongside the parsed number, because the list line and the value
    // edit show the text.
    snprintf(c->text, sizeof c->text, "%s", text);
    rewrite(dialog, rs.current);
}

void set_logical(HWND dialog, bool on) {
    SELCOND *c = cond(rs.current);
    if (!c)
        return;
    // Stores the caption as well as the flag; line_of compares this text with the captions and
    // would empty anything else.
    snprintf(c->text, sizeof c->text, "%s", button_text(dialog, on ? RS_TRUE : RS_FALSE).c_str());
    c->logical = on ? 1 : 0;
    rewrite(dialog, rs.current);
}

void end(HWND dialog, int answer) {
    VIEWREC *v = view();
    if (v && answer == IDOK) {
        // Compares with the copy made at opening, so conditions changed and then changed back do
        // not mark the recipe.
        bool differ =
            v->cond_count != rs.saved.size() ||
            (v->cond_count && memcmp(v->conds, rs.saved.data(), sizeof(SELCOND) * v->cond_count) != 0);
        if (differ)
            tlx_recipe_changed = 1;
        store(dialog);
    } else if (v) {
        // Editing may have raised the flag, so Cancel puts back the value it had at opening.
        tlx_recipe_changed = rs.changed;
        // The array was edited in place and is rebuilt from the copy. Pointer and count are
        // cleared first, so a failed allocation leaves a valid empty list.
        free(v->conds);
        v->conds = nullptr;
        v->cond_count = 0;
        if (!rs.saved.empty()) {
            v->conds = (SELCOND *)malloc(sizeof(SELCOND) * rs.saved.size());
            if (v->conds) {
                memcpy(v->conds, rs.saved.data(), sizeof(SELCOND) * rs.saved.size());
                v->cond_count = (uint16_t)rs.saved.size();
            }
        }
    }
    // Releases the copy, so it must come after the comparison and the restoring above.
    rs = RecSel{};
    FldCloseFieldList();
    UiPopContext();
    EndDialog(dialog, answer);
}

} // namespace

extern "C" {

// Returns 1 and sets out only if the whole text is a finite number. On failure it shows the
// message itself and leaves out untouched.
int16_t SelParseNumberValue(HWND owner, const char *text, double *out) {
    errno = 0;
    char *end = nullptr;
    double v = text && *text ? strtod(text, &end) : 0;
    // The end pointer must reach the terminator, so "12a" is refused, as are "1e400" for its range
    // and an empty text. "-1.5e3" passes as -1500.
    bool ok = text && *text && end && *end == 0 && errno != ERANGE && std::isfinite(v) &&
              !strpbrk(text, "xXnNiI"); // no hexadecimal, infinity or NaN forms
    if (!ok) {
        PubErrorBox(owner, MSG_BAD_NUMBER, nullptr, MB_ICONEXCLAMATION);
        return 0;
    }
    *out = v;
    return 1;
}

int16_t SelParseDateValue(HWND owner, const char *text, double *out) {
    // The length is limited before atol is called, so that the number fits a 32-bit long.
    bool digits = text && *text && strlen(text) <= 9;
    for (const char *p = text; digits && *p; p++)
        digits = *p >= '0' && *p <= '9';
    long v = digits ? atol(text) : 0;
    // The bounds admit eight-digit dates only: 19951231 passes and is stored as that number, while
    // 951231 is refused.
    if (!digits || v < 10000101L || v > 99991231L) {
        PubErrorBox(owner, MSG_BAD_DATE, nullptr, MB_ICONEXCLAMATION);
        return 0;
    }
    *out = (double)v;
    return 1;
}

int16_t SelRecSelDisplay(HWND owner, int16_t view) {
    VIEWREC *v = ModelView(view);
    if (!v)
        return 0;
    // The viewer shows the view itself: the index holds its main table's
    // record numbers, which for a sub-view are not the main view's.
    std::string title = ViewerViewName(view);
    // With neither sort keys nor conditions all records are shown in their own order, and no index
    // is needed.
    if (!v->key_count && !v->cond_count)
        return ViewerOpen(owner, ui_shell.instance, view, title.c_str(), nullptr);
    char index[DOS_MAXPATH + 1] = {0};
    GetTempFileName(0, "TLX", 0, index);
    uint32_t count = 0;
    // Sort keys call for a sorted index; with conditions alone the plain index is enough. Either
    // call returns 0 on success and writes the file that the viewer reads.
    int16_t r = v->key_count ? SelSortView(view, index, &count) : SelWriteIndex(view, index, &count);
    if (r == 0)
        ViewerOpen(owner, ui_shell.instance, view, title.c_str(), index);
    // GetTempFileName has already created the file, so it is deleted even when building the index
    // failed.
    dos_delete(index);
    return r == 0 ? 1 : 0;
}

LRESULT SelRecSelDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        // Without a help context the dialog ends at once; nothing has been set up yet, so end and
        // its UiPopContext are not called.
        if (!UiPushContext(dialog, "RECSEL", RS_HELP, 0)) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        rs = RecSel{};
        rs.changed = tlx_recipe_changed;
        VIEWREC *v = view();
        // The copy must be taken before fill, because line_of may already empty the text of a
        // logical condition.
        if (v && v->cond_count)
            rs.saved.assign(v->conds, v->conds + v->cond_count);
        FldShowFieldList(dialog);
        // Leaves room for the terminator, so that a value fits the condition's text.
        SendDlgItemMessage(dialog, RS_VALUE, EM_LIMITTEXT, COND_TEXT_SIZE - 1, 0);
        fill(dialog);
        return TRUE;
    }
    // A field picked in the field list adds a condition, just like the Add button.
    case FLD_CHOSEN:
        add_new(dialog);
        return TRUE;
    case WM_COMMAND: {
        SELCOND *c = cond(rs.current);
        // The six operator buttons are handled as a range ahead of the switch: button RS_OP_FIRST
        // + 2 gives operator 3.
        if (wp >= RS_OP_FIRST && wp < RS_OP_FIRST + 6) {
            if (c) {
                c->op = (uint8_t)(wp - RS_OP_FIRST + 1);
                rewrite(dialog, rs.current);
            }
            return TRUE;
        }
        switch (wp) {
        case RS_WITH:
        case RS_EXCEPT:
            heading(dialog, wp == RS_EXCEPT);
            return TRUE;
        case RS_OR:
        case RS_AND:
            // The first condition takes no link, so a click is ignored for it.
            if (c && rs.current > 0) {
                c->and_flag = wp == RS_AND ? 1 : 0;
                rewrite(dialog, rs.current);
                CheckRadioButton(dialog, RS_OR, RS_AND, (int)wp);
            }
            return TRUE;
        case RS_IGNORE_CASE:
            if (c)
                c->ignore_case = IsDlgButtonChecked(dialog, RS_IGNORE_CASE) ? 1 : 0;
            return TRUE;
        case RS_TRUE:
        case RS_FALSE:
            set_logical(dialog, wp == RS_TRUE);
            return TRUE;
        case RS_APPLY:
            apply(dialog);
            return TRUE;
        case RS_LIST:
            if (HIWORD(lp) == LBN_SELCHANGE) {
                LRESULT at = SendDlgItemMessage(dialog, RS_LIST, LB_GETCURSEL, 0, 0);
                if (at != LB_ERR)
                    show(dialog, (int16_t)at);
            }
            return TRUE;
        case RS_ADD:
            add_new(dialog);
            return TRUE;
        case RS_CUT:
        case RS_COPY:
            cut(dialog, wp == RS_CUT);
            return TRUE;
        case RS_PASTE_ABOVE:
        case RS_PASTE_BELOW:
            paste(dialog, wp == RS_PASTE_BELOW);
            return TRUE;
        case RS_DISPLAY:
            // The viewer works from the view and not from the dialog, so the With or Except choice
            // has to be stored first.
            store(dialog);
            SelRecSelDisplay(dialog, RecipeCurrentView());
            return TRUE;
        case IDOK:
        case IDCANCEL:
            end(dialog, (int)wp);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int16_t SelRunRecordSelection(HWND main) {
    int r = UiRunModal("RECSEL", main, SelRecSelDlgProc);
    // Runs after Cancel too, since the conditions may have been replaced by the restored copy.
    PubRefreshState();
    return r == IDOK ? 1 : 0;
}

} // extern "C"
