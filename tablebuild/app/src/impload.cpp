// The Load Import File dialog IMPLOAD: the import file, its kind, its
// character set and the delimiter; for delimited files the sampling pass
// builds the field list from the file.
#include "rcvapp/impload.h"
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

// on_ok sets this for the two delimited kinds: 1 for kind 3, 0 for kind 2. Kinds 0 and 1 leave the
// earlier value standing.
int rcv_custom_delimiter = 0;

namespace {

// KIND_CDF and KIND_CUSTOM are positions in the KIND combo, not control ids. STR_KINDS and
// STR_CHARSETS are the first ids of runs of strings: the four kinds are read from 20480 to 20483.
enum {
    PATH = 100,
    SELECT = 101,
    KIND = 103,
    DELIMITER = 104,
    DELIMITER_LABEL = 105,
    CHARSET = 106,
    TAB = 107,
    HELP_BUTTON = 9,
    HELP_LOAD = 4400,
    STR_KINDS = 20480,
    STR_CHARSETS = 20496,
    STR_TAB = 20522,
    KIND_CDF = 2,
    KIND_CUSTOM = 3,
};

// Holds one value, so one open dialog at a time: a second on_init would overwrite the context that
// close_dialog has to put back.
uint32_t saved_context = 0;

void enable_delimiter(HWND dialog, bool on) {
    for (int id : {DELIMITER, DELIMITER_LABEL, TAB})
        EnableWindow(GetDlgItem(dialog, id), on);
}

// CB_GETCURSEL gives a negative value when nothing is selected. That becomes 0, so the result can
// index a table directly.
int selected(HWND dialog, int id) {
    LRESULT i = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    return i < 0 ? 0 : (int)i;
}

// Does not end the dialog itself: EndDialog runs when LOADIMPORTDLGPROC receives
// RCV_DIALOG_CLOSING.
void close_dialog(HWND dialog) {
    rcv_shell.help_context = saved_context;
    SendMessage(rcv_shell.main, RCV_DIALOG_CLOSING, 0, (LPARAM)dialog);
}

void on_init(HWND dialog) {
    BevelInit(dialog, rcv_shell.three_d);
    saved_context = rcv_shell.help_context;
    rcv_shell.help_context = HELP_LOAD;
    SendMessage(rcv_shell.main, RCV_DIALOG_START, 0, (LPARAM)dialog);
    // The combo must be filled before CB_SETCURSEL below, which fails on an empty list.
    DlgFillCombo(dialog, KIND, STR_KINDS, 4);
    // The item holds the text that store() writes, and the kind is its leading number. Values
    // outside 0 to 3 select the first entry.
    int kind = (int)RcpNumber(RcpItem(RI_KIND));
    SendDlgItemMessage(dialog, KIND, CB_SETCURSEL, (WPARAM)(kind >= 0 && kind <= 3 ? kind : 0), 0);
    const char *delim = RcpItem(RI_DELIM);
    SetDlgItemText(dialog, DELIMITER, *delim ? delim : ",");
    // CB_SETCURSEL sends no CBN_SELCHANGE, so on_kind does not run here and the delimiter controls
    // must be set by hand.
    enable_delimiter(dialog, selected(dialog, KIND) == KIND_CUSTOM);
    DlgFillCombo(dialog, CHARSET, STR_CHARSETS, 2);
    SendDlgItemMessage(dialog, CHARSET, CB_SETCURSEL, 0, 0);
    SetDlgItemText(dialog, PATH, RcpItem(RI_IMPORT));
    // Without a path OK stays disabled until on_select has put a chosen file into PATH.
    EnableWindow(GetDlgItem(dialog, IDOK), *RcpItem(RI_IMPORT) != 0);
}

void on_select(HWND dialog) {
    // Indexed by the KIND selection, so the rows must stay in the order of the combo's strings.
    static const char *const patterns[4][2] = {{"*.TXT", "Plain text (.TXT)"},
                                               {"*.SDF", "Space delimit(.SDF)"},
                                               {"*.CDF", "comma delimit(.CDF)"},
                                               {"*.*", "user delimit(*.*)"}};
    int kind = selected(dialog, KIND);
    OFSTRUCT of{};
    if (FileOpenDialog(dialog, "Select Import File", RcpItem(RI_IMPORTDIR), patterns[kind][0],
                       patterns[kind][1], &of)) {
        SetDlgItemText(dialog, PATH, of.szPathName);
        EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    }
}

// Kind 2 forces the comma back, even over a delimiter typed earlier for kind 3. The other kinds
// leave the text as it is.
void on_kind(HWND dialog) {
    int kind = selected(dialog, KIND);
    if (kind == KIND_CDF)
        SetDlgItemText(dialog, DELIMITER, ",");
    enable_delimiter(dialog, kind == KIND_CUSTOM);
}

// The kind must be a valid index of the KIND combo, because the entry's name is read from there.
// The item becomes number, character set, name: kind 1 with the second character set gives "1 1 "
// and the name. The Interactive Definition dialog splits this text at its first space.
void store(HWND dialog, int kind) {
    char text[OFS_MAXPATHNAME] = {0};
    GetDlgItemText(dialog, PATH, text, sizeof text);
    RcpSetItem(RI_IMPORT, text);
    int charset = selected(dialog, CHARSET);
    DbfSetAnsi(charset != 0);
    char name[64] = {0};
    SendDlgItemMessage(dialog, KIND, CB_GETLBTEXT, (WPARAM)kind, (LPARAM)name);
    snprintf(text, sizeof text, "%u %u %s", (unsigned)kind, (unsigned)charset, name);
    RcpSetItem(RI_KIND, text);
}

void on_ok(HWND dialog) {
    int choice = selected(dialog, KIND);
    if (choice == KIND_CDF || choice == KIND_CUSTOM) {
        rcv_custom_delimiter = choice == KIND_CUSTOM;
        char delim[16] = {0};
        GetDlgItemText(dialog, DELIMITER, delim, sizeof delim);
        // The edit shows a tab as a word, since the character itself would be invisible. The word
        // is matched without regard to case and becomes a real tab before it is stored.
        char tab[16];
        if (strcasecmp(delim, UiString(STR_TAB, tab, sizeof tab)) == 0)
            snprintf(delim, sizeof delim, "\t");
        // Both delimited kinds are stored as IMP_DELIMITED; what tells them apart is
        // rcv_custom_delimiter.
        store(dialog, IMP_DELIMITED);
        RcpSetItem(RI_DELIM, delim);
        // The dialog takes no input while the file is sampled, so OK cannot be pressed twice. It
        // is enabled again before the result is tested, because after a failure it stays open for
        // another try.
        EnableWindow(dialog, FALSE);
        int sampled = ImpSampleFields();
        EnableWindow(dialog, TRUE);
        if (!sampled)
            return;
    } else {
        char delim[16] = {0};
        GetDlgItemText(dialog, DELIMITER, delim, sizeof delim);
        store(dialog, choice);
        RcpSetItem(RI_DELIM, delim);
    }
    AppRefreshButtons();
    close_dialog(dialog);
}

} // namespace

extern "C" {

// Entry i comes from string first + i. Callers use the entry's index as its value, so these combos
// must not sort their entries.
void DlgFillCombo(HWND dialog, int control, UINT first, int count) {
    SendDlgItemMessage(dialog, control, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; i++) {
        char text[64];
        UiString(first + (UINT)i, text, sizeof text);
        SendDlgItemMessage(dialog, control, CB_ADDSTRING, 0, (LPARAM)text);
    }
}

// Returns 0 when the number is in range and 1 after showing a message, so a true result means
// failure. With limits 0 and 19, "20" gives "Item must be 19 or lower". A sign or a blank counts
// as no number.
int DlgCheckNumber(HWND dialog, int control, long minimum, long maximum) {
    char text[32] = {0};
    GetDlgItemText(dialog, control, text, sizeof text);
    char message[80] = {0};
    bool digits = true;
    for (const char *p = text; *p; p++)
        digits = digits && *p >= '0' && *p <= '9';
    // An empty text passes the digit test and counts as 0, so it is accepted wherever the minimum
    // is 0 or less.
    long value = digits ? strtol(text, nullptr, 10) : 0;
    if (!digits)
        snprintf(message, sizeof message, "Item must contain a number");
    else if (value < minimum)
        snprintf(message, sizeof message, "Item must be %ld or higher", minimum);
    else if (value > maximum)
        snprintf(message, sizeof message, "Item must be %ld or lower", maximum);
    else
        return 0;
    DlgMessage(dialog, nullptr, message, MB_ICONHAND);
    HWND edit = GetDlgItem(dialog, control);
    SetFocus(edit);
    // Start 0 and end -1 select the whole text, so the next typing replaces the rejected value.
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
    return 1;
}

LRESULT LOADIMPORTDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        on_init(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    case RCV_DIALOG_CLOSING:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case SELECT:
            on_select(dialog);
            return TRUE;
        case KIND:
            // The notification code is taken from the high word of lp, not of wp, following the
            // 16-bit message layout.
            if (HIWORD(lp) == CBN_SELCHANGE)
                on_kind(dialog);
            return TRUE;
        case TAB: {
            char tab[16];
            SetDlgItemText(dialog, DELIMITER, UiString(STR_TAB, tab, sizeof tab));
            return TRUE;
        }
        case IDOK:
            on_ok(dialog);
            return TRUE;
        // Cancel leaves the recipe alone: the items are written in on_ok and store().
        case IDCANCEL:
            close_dialog(dialog);
            return TRUE;
        case HELP_BUTTON:
            SendMessage(rcv_shell.main, RCV_HELP_CONTEXT, 0, HELP_LOAD);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int AppLoadImport(HWND owner) {
    return UiRunModal("IMPLOAD", owner, LOADIMPORTDLGPROC);
}

} // extern "C"
