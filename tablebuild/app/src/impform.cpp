// The Form Definition dialog IMPFORM: the field list edited one field at a
// time, with the file offset, the record length and a trial conversion.
#include "rcvapp/impload.h"
#include "rcvapp/dbview.h"
#include "rcvapp/fieldlist.h"
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

enum {
    NAME = 100,
    LENGTH = 110,
    DECIMALS = 120,
    DECIMALS_LABEL = 121,
    TYPE = 122,
    OFFSET = 123,
    RECLEN = 124,
    ADD = 125,
    DELETE = 126,
    INSERT_ABOVE = 128,
    INSERT_BELOW = 129,
    TRIAL = 130,
    APPLY = 131,
    HELP_BUTTON = 9,
    HELP_FORM = 4500,
    STR_TYPES = 1026,
};

// State of the one open dialog, reset by on_init. type is the last accepted type index, to which a
// refused change returns; type_changed stands in for the modify flag a combo box lacks. filling
// marks text set by the program, whose EN_CHANGE must not count as typing. saved_context is the
// help context to restore on closing.
struct State {
    int type = 0;
    bool type_changed = false;
    bool name_changed = false;
    bool filling = false;
    uint32_t saved_context = 0;
    char snapshot[OFS_MAXPATHNAME] = {0};
} st;

bool modified(HWND dialog, int id) {
    return SendDlgItemMessage(dialog, id, EM_GETMODIFY, 0, 0) != 0;
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

long get_int(HWND dialog, int id) {
    char t[16] = {0};
    GetDlgItemText(dialog, id, t, sizeof t);
    return RcpNumber(t);
}

// Derives the buttons from the edit controls' modify flags and the field count, so it must run
// after anything that changes either. A new field needs an edited name, since the unedited one
// belongs to the current field.
void set_buttons(HWND dialog) {
    // Indexes run from 0 to RCP_MAXFIELDS - 1, so there is room only while the last one is below
    // that end. RcpAppendField applies the same limit.
    bool room = RcpLastFieldIndex() < RCP_MAXFIELDS - 1;
    bool named = modified(dialog, NAME);
    for (int id : {ADD, INSERT_ABOVE, INSERT_BELOW})
        enable(dialog, id, named && room);
    enable(dialog, APPLY, st.type_changed || named || modified(dialog, LENGTH) || modified(dialog, DECIMALS));
    enable(dialog, DELETE, RcpHasFields() != 0);
}

void clear_modified(HWND dialog) {
    for (int id : {NAME, LENGTH, DECIMALS, OFFSET, RECLEN})
        SendDlgItemMessage(dialog, id, EM_SETMODIFY, 0, 0);
    st.type_changed = false;
    st.name_changed = false;
}

// The reverse of the letters table "CNDLM" in apply; the two orders must stay the same. Any other
// letter, or an empty type, gives 0, which apply writes back as C.
int type_index(const char *t) {
    switch (t[0]) {
    case 'N':
        return 1;
    case 'D':
        return 2;
    case 'L':
        return 3;
    case 'M':
        return 4;
    }
    return 0;
}

// Loads the controls from the recipe's current field, replacing whatever they held. Typed values
// not yet applied are lost, so callers apply first where those matter. Empty numbers are shown as
// "0".
void show_field(HWND dialog) {
    st.filling = true;
    const char *skip = RcpItem(RI_SKIP);
    SetDlgItemText(dialog, OFFSET, *skip ? skip : "0");
    int kind = (int)RcpNumber(RcpItem(RI_KIND));
    // The offset can be edited only for kinds other than SDF and delimited.
    enable(dialog, OFFSET, kind != IMP_SDF && kind != IMP_DELIMITED);
    const char *reclen = RcpItem(RI_RECLEN);
    SetDlgItemText(dialog, RECLEN, *reclen ? reclen : "0");
    SetDlgItemText(dialog, NAME, RcpFieldItem(FI_NAME));
    SendDlgItemMessage(dialog, NAME, EM_SETSEL, 0, MAKELPARAM(0, -1));
    const char *w = RcpFieldItem(FI_WIDTH);
    SetDlgItemText(dialog, LENGTH, *w ? w : "0");
    const char *d = RcpFieldItem(FI_DECIMALS);
    SetDlgItemText(dialog, DECIMALS, *d ? d : "0");
    st.type = type_index(RcpFieldItem(FI_TYPE));
    SendDlgItemMessage(dialog, TYPE, CB_SETCURSEL, (WPARAM)st.type, 0);
    // An L field's length is fixed, and only N fields have decimals. on_type sets the same three
    // controls when the user picks a type.
    enable(dialog, LENGTH, st.type != 3);
    enable(dialog, DECIMALS, st.type == 1);
    enable(dialog, DECIMALS_LABEL, st.type == 1);
    st.filling = false;
    // The flags must be cleared before set_buttons reads them, or a freshly shown field would look
    // edited.
    clear_modified(dialog);
    set_buttons(dialog);
}

void fail(HWND dialog, int id, const char *text) {
    DlgMessage(dialog, nullptr, text, MB_ICONHAND);
    HWND c = GetDlgItem(dialog, id);
    // Focus and a full selection let the user type the correction straight over the bad value.
    SetFocus(c);
    SendMessage(c, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

void name_taken(HWND dialog) {
    char title[128] = {0};
    GetWindowText(dialog, title, sizeof title);
    DlgMessage(dialog, title, "A field with this name already exists", MB_ICONEXCLAMATION);
    HWND c = GetDlgItem(dialog, NAME);
    SetFocus(c);
    SendMessage(c, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

std::string name_of(HWND dialog) {
    char t[16] = {0};
    GetDlgItemText(dialog, NAME, t, sizeof t);
    return t;
}

// Tests the controls without storing anything: 1 means apply may follow, 0 that the user has been
// told what is wrong.
int check(HWND dialog) {
    std::string name = name_of(dialog);
    // An empty name passes and skips the remaining tests, so a form without any field can still be
    // closed with OK.
    if (name.empty())
        return 1;
    if (name[0] < 'A' || name[0] > 'Z') {
        fail(dialog, NAME, "Invalid field name");
        return 0;
    }
    // The current field may keep its own name; only a changed name is compared with the others.
    if (name != RcpFieldItem(FI_NAME) && RcpFieldExists(name.c_str())) {
        name_taken(dialog);
        return 0;
    }
    long length = get_int(dialog, LENGTH);
    int type = (int)SendDlgItemMessage(dialog, TYPE, CB_GETCURSEL, 0, 0);
    if (type == 2 && length != 6 && length != 8 && length != 10) {
        fail(dialog, LENGTH, "Date length must be 6, 8 or 10");
        return 0;
    }
    // A nonzero result from DlgCheckNumber means the value was refused.
    if (DlgCheckNumber(dialog, LENGTH, 1, 9999) || DlgCheckNumber(dialog, DECIMALS, 0, 19))
        return 0;
    // An N field keeps at least one position outside its decimals: length 8 allows 0 to 7, length
    // 1 only 0.
    if (type == 1 && DlgCheckNumber(dialog, DECIMALS, 0, length - 1))
        return 0;
    return 1;
}

// The shown values into the current field.
void apply(HWND dialog) {
    char text[32] = {0};
    GetDlgItemText(dialog, OFFSET, text, sizeof text);
    RcpSetItem(RI_SKIP, text);
    // Compared before the name is stored, since afterwards the two would be equal.
    bool renamed = name_of(dialog) != RcpFieldItem(FI_NAME);
    RcpSetFieldItem(FI_NAME, name_of(dialog).c_str());
    GetDlgItemText(dialog, DECIMALS, text, sizeof text);
    RcpSetFieldItem(FI_DECIMALS, text);
    GetDlgItemText(dialog, LENGTH, text, sizeof text);
    RcpSetFieldItem(FI_WIDTH, text);
    static const char letters[] = "CNDLM";
    int type = (int)SendDlgItemMessage(dialog, TYPE, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected; that falls back to C instead of indexing
    // outside the table.
    char letter[2] = {type >= 0 && type < 5 ? letters[type] : 'C', 0};
    RcpSetFieldItem(FI_TYPE, letter);
    // Summed only now, because the current field's new width has to be in the recipe first. Widths
    // of 10, 8 and 1 give a record length of 19, which replaces the one shown and stored.
    long sum = 0;
    for (int16_t i = 0; i <= RcpLastFieldIndex(); i++)
        sum += RcpNumber(RcpFieldItemOf(i, FI_WIDTH));
    snprintf(text, sizeof text, "%ld", sum);
    st.filling = true;
    SetDlgItemText(dialog, RECLEN, text);
    st.filling = false;
    RcpSetItem(RI_RECLEN, text);
    // Only a warning: the values are already stored and stay so.
    if (sum > 4095)
        DlgMessage(dialog, nullptr,
                   "The record size has exceeded 4095 bytes, please reduce the length of one or more fields",
                   MB_ICONEXCLAMATION);
    if (renamed)
        SendMessage(rcv_shell.main, RCV_FIELD_RENAMED, 1, 0);
}

// Add New and the inserts: the shown field goes into a new field made by
// one of the field list operations.
void new_field(HWND dialog, int (*make)(HWND, RCPAPPLYPROC)) {
    if (!check(dialog))
        return;
    // check accepts the current field's own name, but a new field may not share it, so the name is
    // tested again without that exception.
    if (RcpFieldExists(name_of(dialog).c_str())) {
        name_taken(dialog);
        return;
    }
    // apply is handed over as a callback because the new field must exist and be current before
    // the shown values can be stored in it.
    if (!make(dialog, apply))
        MessageBeep(0);
    // Runs after a failure too, and then brings back the current field's values in place of the
    // typed ones.
    show_field(dialog);
}

void on_type(HWND dialog) {
    int type = (int)SendDlgItemMessage(dialog, TYPE, CB_GETCURSEL, 0, 0);
    long length = get_int(dialog, LENGTH);
    // Choosing D with a length of 10 asks to change it to 8, and L with 5 to 1; a length that
    // already fits is left without a question. For D, a length of 6 or 10 can be typed afterwards
    // and passes check.
    const char *forced = type == 2 && length != 8 ? "8" : type == 3 && length != 1 ? "1" : nullptr;
    if (forced) {
        if (BevelMessageBox(dialog, "This will change the length of the field", rcv_shell.title,
                            MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
            // The combo box already shows the new type, so a refusal has to put the old one back.
            SendDlgItemMessage(dialog, TYPE, CB_SETCURSEL, (WPARAM)st.type, 0);
            return;
        }
        SetDlgItemText(dialog, LENGTH, forced);
    }
    st.type = type;
    enable(dialog, LENGTH, type != 3);
    enable(dialog, DECIMALS, type == 1);
    enable(dialog, DECIMALS_LABEL, type == 1);
    st.type_changed = true;
    set_buttons(dialog);
}

// Apply, Add, Delete and the trial write to the recipe at once, so Cancel cannot simply discard
// the controls. The temporary name made in on_init goes to RcpDeleteTemp when the changes are
// kept, and to RcpOpenFile when they are not.
void end_dialog(HWND dialog, bool keep) {
    SendMessage(rcv_shell.main, RCV_PALETTE_CLOSE, 0, 0);
    SendMessage(rcv_shell.main, RCV_DIALOG_CLOSING, 0, (LPARAM)dialog);
    if (keep)
        RcpDeleteTemp(dialog, st.snapshot);
    else
        RcpOpenFile(dialog, st.snapshot);
}

void on_init(HWND dialog) {
    BevelInit(dialog, rcv_shell.three_d);
    st = State{};
    st.saved_context = rcv_shell.help_context;
    rcv_shell.help_context = HELP_FORM;
    // Comes before the palette and the controls are set up, while nothing has been edited yet.
    RcpTempName(dialog, st.snapshot, sizeof st.snapshot);
    SendMessage(rcv_shell.main, RCV_DIALOG_START, 0, (LPARAM)dialog);
    // Filling a new palette makes field 0 current, so this has to precede show_field, which shows
    // the current field.
    SendMessage(rcv_shell.main, RCV_PALETTE_OPEN, 0, 0);
    // The limits keep the texts within the small buffers that read them: 10 characters of name fit
    // the 16 in name_of, and 4 digits of length match the 9999 allowed by check.
    SendDlgItemMessage(dialog, OFFSET, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessage(dialog, RECLEN, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(dialog, NAME, EM_LIMITTEXT, 10, 0);
    SendDlgItemMessage(dialog, LENGTH, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(dialog, DECIMALS, EM_LIMITTEXT, 2, 0);
    char file[OFS_MAXPATHNAME] = {0}, dir[OFS_MAXPATHNAME] = {0}, caption[OFS_MAXPATHNAME + 64];
    if (*RcpItem(RI_IMPORT))
        FileSplitPath(RcpItem(RI_IMPORT), dir, file);
    else
        snprintf(file, sizeof file, "<untitled>");
    snprintf(caption, sizeof caption, "Form Definition - File: %s", file);
    SetWindowText(dialog, caption);
    // The five types must be in the list before show_field selects one, and in the order
    // type_index uses.
    DlgFillCombo(dialog, TYPE, STR_TYPES, 5);
    show_field(dialog);
}

} // namespace

extern "C" {

LRESULT DEFINEDBDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        on_init(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    // The dialog really ends here, not in end_dialog, and the help context saved by on_init is put
    // back.
    case RCV_DIALOG_CLOSING:
        rcv_shell.help_context = st.saved_context;
        EndDialog(dialog, 0);
        return TRUE;
    case RCV_PALETTE_SELECT:
        // Sent rather than posted: it must be finished before show_field reads the current field.
        SendMessage(rcv_shell.main, RCV_PALETTE_FOLLOW, 0, 0);
        show_field(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case NAME:
        case LENGTH:
        case DECIMALS:
            // Without the filling test, each text set by show_field would recompute the buttons
            // from a half-filled form.
            if (HIWORD(lp) == EN_CHANGE && !st.filling)
                set_buttons(dialog);
            return TRUE;
        case TYPE:
            if (HIWORD(lp) == CBN_SELCHANGE)
                on_type(dialog);
            return TRUE;
        case APPLY:
            if (check(dialog)) {
                apply(dialog);
                // Once stored, the values no longer count as edits, so Apply and the add and
                // insert buttons turn grey until the next change.
                clear_modified(dialog);
                set_buttons(dialog);
            }
            return TRUE;
        case ADD:
            new_field(dialog, RcpAppendField);
            return TRUE;
        case INSERT_ABOVE:
            new_field(dialog, RcpInsertFieldAbove);
            return TRUE;
        case INSERT_BELOW:
            new_field(dialog, RcpInsertFieldBelow);
            return TRUE;
        case DELETE:
            RcpDeleteCurrentField();
            // The deletion may leave another field current, or an empty field 0, so the controls
            // are loaded anew.
            show_field(dialog);
            return TRUE;
        case TRIAL:
            if (check(dialog)) {
                // The conversion works from the recipe, not the controls, so the shown values are
                // stored first. They remain stored after the trial, whatever its outcome.
                apply(dialog);
                int written = RcpTrialConvert(dialog);
                // The trial's table, RCV_TEMP.DBF, in the viewer.
                if (written == 1)
                    ViewTable(dialog, RcpItem(RI_TABLE));
                show_field(dialog);
            }
            return TRUE;
        case IDOK:
            if (check(dialog)) {
                apply(dialog);
                AppRefreshButtons();
                end_dialog(dialog, true);
            }
            return TRUE;
        case IDCANCEL:
            // No check here: a form with invalid values can still be cancelled.
            end_dialog(dialog, false);
            return TRUE;
        case HELP_BUTTON:
            SendMessage(rcv_shell.main, RCV_HELP_CONTEXT, 0, HELP_FORM);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int AppFormDef(HWND owner) {
    return UiRunModal("IMPFORM", owner, DEFINEDBDLGPROC);
}

} // extern "C"
