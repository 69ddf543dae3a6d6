// The Interactive Definition dialog IMPVIEW: the start of the import file
// split into the recipe's fields, one field a line, cut with the caret:
// Set ends the header to skip, Split cuts a field or the data after the last
// one, Join Above and Join Below merge neighbours. The user cannot change the
// sample's text; the current field follows its caret.
#include "rcvapp/impview.h"
#include "rcvapp/dbview.h"
#include "rcvapp/fieldlist.h"
#include "rcvapp/impload.h"
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum {
    SAMPLE = 100,
    OFFSET = 101,
    SET = 102,
    RECLEN = 103,
    SPLIT = 104,
    JOIN_ABOVE = 105,
    JOIN_BELOW = 106,
    TRIAL = 107,
    NAME = 109,
    LENGTH = 110,
    TYPE = 111,
    DECIMALS = 112,
    APPLY = 113,
    HELP_BUTTON = 9,
    HELP_VIEW = 4600,
    STR_TYPES = 1026,
};

// A single instance shared by the dialog and the subclassed edit. on_init resets it, so two of
// these dialogs cannot be open together.
struct State {
    std::vector<uint8_t> bytes;
    int kind = 0;
    bool oem = true;
    uint32_t offset = 0;
    // Gates the field controls in enable_steps. It is false for a fixed file whose recipe has no
    // skip value yet, until on_set runs.
    bool offset_set = false;
    bool own = false; // the dialog's own changes to the sample pass
    WNDPROC edit_next = nullptr;
    uint32_t saved_context = 0;
    // Temporary recipe file name: end_dialog deletes the file when the changes are kept and opens
    // it when they are dropped.
    char snapshot[OFS_MAXPATHNAME] = {0};
} st;

// Built afresh from the recipe on each call, so a caller that changes fields must take a new
// layout or knowingly keep the old widths.
rcvapp::SampleLayout layout() {
    rcvapp::SampleLayout l;
    l.kind = st.kind;
    l.oem = st.oem;
    l.offset = st.kind == IMP_FIXED ? st.offset : 0;
    // An empty delimiter item stands for a comma.
    l.delimiter = RcpItem(RI_DELIM)[0] ? RcpItem(RI_DELIM)[0] : ',';
    if (RcpHasFields())
        for (int16_t i = 0; i <= RcpLastFieldIndex(); i++)
            l.widths.push_back((uint32_t)RcpNumber(RcpFieldItemOf(i, FI_WIDTH)));
    return l;
}

// Sums the field widths; the skipped header is not part of the record length.
uint32_t record_length() {
    uint32_t sum = 0;
    for (uint32_t w : layout().widths)
        sum += w;
    return sum;
}

void set_int(HWND dialog, int id, long value) {
    char t[16];
    snprintf(t, sizeof t, "%ld", value);
    SetDlgItemText(dialog, id, t);
}

long get_int(HWND dialog, int id) {
    char t[16] = {0};
    GetDlgItemText(dialog, id, t, sizeof t);
    return RcpNumber(t);
}

// HAMSTRINGEDITBOXPROC swallows EM_SETSEL unless st.own is set, so the flag must be raised around
// the send. This works because SendDlgItemMessage returns after the edit has handled the message.
void own_send(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    st.own = true;
    SendDlgItemMessage(dialog, SAMPLE, msg, wp, lp);
    st.own = false;
}

void fill_sample(HWND dialog) {
    std::string text = rcvapp::BuildSample(st.bytes.data(), st.bytes.size(), layout());
    // WM_SETTEXT is blocked in the same way, so without the flag the sample would stay empty.
    st.own = true;
    SetDlgItemText(dialog, SAMPLE, text.c_str());
    st.own = false;
}

// The high word of EM_GETSEL is the end of the selection, which is the caret when nothing is
// selected. It has 16 bits, so positions above 65535 cannot be told.
uint32_t caret(HWND dialog) {
    return HIWORD(SendDlgItemMessage(dialog, SAMPLE, EM_GETSEL, 0, 0));
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

void enable_steps(HWND dialog) {
    bool fixed = st.kind == IMP_FIXED;
    enable(dialog, OFFSET, fixed);
    // Set works once: after the header is fixed it is disabled, and the field controls open up
    // instead.
    enable(dialog, SET, fixed && !st.offset_set);
    for (int id : {NAME, LENGTH, TYPE, DECIMALS, APPLY, TRIAL})
        enable(dialog, id, st.offset_set);
    // In a delimited file the delimiter ends a value, not its width, so cutting and joining by
    // position do not apply.
    for (int id : {SPLIT, JOIN_ABOVE, JOIN_BELOW})
        enable(dialog, id, st.offset_set && st.kind != IMP_DELIMITED);
}

// Turns the type letter into its TYPE combo index, the reverse of the letters table in apply.
// Unknown or empty types give 0, Character.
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

void show_field(HWND dialog) {
    SetDlgItemText(dialog, NAME, RcpFieldItem(FI_NAME));
    SendDlgItemMessage(dialog, NAME, EM_SETSEL, 0, MAKELPARAM(0, -1));
    set_int(dialog, LENGTH, RcpNumber(RcpFieldItem(FI_WIDTH)));
    const char *dec = RcpFieldItem(FI_DECIMALS);
    SetDlgItemText(dialog, DECIMALS, *dec ? dec : "0");
    int type = type_index(RcpFieldItem(FI_TYPE));
    SendDlgItemMessage(dialog, TYPE, CB_SETCURSEL, (WPARAM)type, 0);
    enable(dialog, DECIMALS, st.offset_set && type == 1);
    // Narrows what enable_steps allowed: a full field list leaves no room for the second half of a
    // split.
    if (st.offset_set && st.kind != IMP_DELIMITED)
        enable(dialog, SPLIT, RcpLastFieldIndex() != RCP_MAXFIELDS - 1);
    set_int(dialog, RECLEN, (long)record_length());
    // The field's line is highlighted while the focus is elsewhere. Inside the sample this would
    // move the caret the user is working with.
    if (GetFocus() != GetDlgItem(dialog, SAMPLE) && RcpHasFields()) {
        rcvapp::SampleLayout l = layout();
        size_t k = (size_t)RcpCurrentField();
        if (k < l.widths.size()) {
            uint32_t start = rcvapp::FieldLineStart(l, k);
            own_send(dialog, EM_SETSEL, 0, MAKELPARAM(start, start + l.widths[k]));
        }
    }
}

// Writes the controls into the current recipe field without testing them. Callers must first run
// check() or fill the controls themselves, and the field shown must be the current one.
void apply(HWND dialog) {
    set_int(dialog, OFFSET, st.offset);
    char text[16];
    snprintf(text, sizeof text, "%u", (unsigned)st.offset);
    RcpSetItem(RI_SKIP, text);
    char name[16] = {0}, dec[8] = {0};
    GetDlgItemText(dialog, NAME, name, sizeof name);
    GetDlgItemText(dialog, DECIMALS, dec, sizeof dec);
    RcpSetFieldItem(FI_NAME, name);
    RcpSetFieldItem(FI_DECIMALS, dec);
    snprintf(text, sizeof text, "%ld", get_int(dialog, LENGTH));
    RcpSetFieldItem(FI_WIDTH, text);
    static const char letters[] = "CNDLM";
    LRESULT type = SendDlgItemMessage(dialog, TYPE, CB_GETCURSEL, 0, 0);
    // A missing selection gives -1 and falls back to Character.
    char letter[2] = {type >= 0 && type < 5 ? letters[type] : 'C', 0};
    RcpSetFieldItem(FI_TYPE, letter);
    // Must follow the storing of FI_WIDTH, because the sum is taken from the recipe and not from
    // the controls.
    uint32_t sum = record_length();
    set_int(dialog, RECLEN, (long)sum);
    snprintf(text, sizeof text, "%u", (unsigned)sum);
    RcpSetItem(RI_RECLEN, text);
}

void focus_on(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    SetFocus(c);
    SendMessage(c, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// 1 when the shown field may be applied.
int check(HWND dialog) {
    // With no fields there is nothing to test, so OK can still store the header size.
    if (!RcpHasFields())
        return 1;
    char name[16] = {0};
    GetDlgItemText(dialog, NAME, name, sizeof name);
    // Tests the first character alone; an empty name and a lower case start are both refused here.
    if (name[0] < 'A' || name[0] > 'Z') {
        DlgMessage(dialog, nullptr, "Invalid field name", MB_ICONHAND);
        focus_on(dialog, NAME);
        return 0;
    }
    // An unchanged name is let through first, since the lookup would find the field itself.
    if (strcmp(name, RcpFieldItem(FI_NAME)) != 0 && RcpFieldExists(name)) {
        char title[128] = {0};
        GetWindowText(dialog, title, sizeof title);
        DlgMessage(dialog, title, "A field with this name already exists", MB_ICONEXCLAMATION);
        focus_on(dialog, NAME);
        return 0;
    }
    long length = get_int(dialog, LENGTH);
    LRESULT type = SendDlgItemMessage(dialog, TYPE, CB_GETCURSEL, 0, 0);
    // Types 2 and 3 are Date and Logical, numbered as in type_index.
    if (type == 2 && length != 6 && length != 8 && length != 10) {
        DlgMessage(dialog, nullptr, "Date length must be 6, 8 or 10", MB_ICONHAND);
        SetFocus(GetDlgItem(dialog, TYPE));
        return 0;
    }
    if (type == 3 && length != 1) {
        DlgMessage(dialog, nullptr, "Logical length must be 1", MB_ICONHAND);
        SetFocus(GetDlgItem(dialog, TYPE));
        return 0;
    }
    if (length < 1 || length > 9999) {
        DlgMessage(dialog, nullptr, length < 1 ? "Item must be 1 or higher" : "Item must be 9999 or lower",
                   MB_ICONHAND);
        SetFocus(GetDlgItem(dialog, NAME));
        return 0;
    }
    if (DlgCheckNumber(dialog, DECIMALS, 0, 19))
        return 0;
    // Runs after the length test, so the upper limit is at least 0. A Numeric field of length 5
    // may have up to 4 decimals.
    if (type == 1 && DlgCheckNumber(dialog, DECIMALS, 0, length - 1))
        return 0;
    return 1;
}

// Tries FIELD_1, FIELD_2 and so on and takes the first unused name. If all 9999 are taken, the
// name comes back empty.
void free_name(char *out, size_t size) {
    for (unsigned u = 1; u <= 9999; u++) {
        snprintf(out, size, "FIELD_%u", u);
        if (!RcpFieldExists(out))
            return;
    }
    out[0] = 0;
}

// The shown field's controls as a Character field of the given width.
void as_character(HWND dialog, uint32_t width) {
    set_int(dialog, LENGTH, (long)width);
    SendDlgItemMessage(dialog, TYPE, CB_SETCURSEL, 0, 0);
}

// The width of the field a split makes.
uint32_t split_width = 0;

// The field a split made: the first free "FIELD_%u" name, the split's width,
// Character; shown and applied.
void apply_split_field(HWND dialog) {
    char name[16], w[16];
    free_name(name, sizeof name);
    snprintf(w, sizeof w, "%u", (unsigned)split_width);
    RcpSetFieldItem(FI_NAME, name);
    RcpSetFieldItem(FI_WIDTH, w);
    RcpSetFieldItem(FI_TYPE, "C");
    // apply reads the controls, so show_field must load the new field into them first. In the
    // other order the previous field's values would be written over it.
    show_field(dialog);
    apply(dialog);
}

void after_change(HWND dialog) {
    // The text is rebuilt before show_field, which highlights a range in it and needs the new line
    // positions.
    fill_sample(dialog);
    show_field(dialog);
    HWND palette = rcv_shell.field_palette;
    if (palette && IsWindow(palette))
        SendMessage(rcv_shell.main, RCV_FIELD_RENAMED, 1, 0);
}

void on_set(HWND dialog) {
    uint32_t c = caret(dialog);
    rcvapp::SampleLayout l = layout();
    // The caret equals the header size only while it is on the first line. Beyond that line, the
    // positions would also count line ends that are not in the file.
    if (!l.widths.empty() && c > l.widths[0]) {
        MessageBeep(0);
        return;
    }
    st.offset = c;
    st.offset_set = true;
    set_int(dialog, OFFSET, st.offset);
    fill_sample(dialog);
    // enable_steps opens Decimals and Split in general; show_field must run after it to close them
    // again for types without decimals or a full list.
    enable_steps(dialog);
    show_field(dialog);
}

// With widths 10 and 5 and no header, the lines start at 0 and 12 and the rest at 19. Caret 4 cuts
// the first field into 4 and 6; caret 25 appends a field of width 6.
void on_split(HWND dialog) {
    uint32_t c = caret(dialog);
    rcvapp::SampleLayout l = layout();
    uint32_t first = l.offset > 0 ? l.offset + 2 : 0;
    size_t n = l.widths.size();
    uint32_t tail = rcvapp::FieldLineStart(l, n);
    if (c <= first) {
        MessageBeep(0);
        return;
    }
    if (n > 0 && c < tail) {
        size_t k = rcvapp::FieldAtCaret(l, c);
        uint32_t start = rcvapp::FieldLineStart(l, k);
        // At either end of the line one half would have no width, so the cut is refused.
        if (c <= start || c >= start + l.widths[k] || RcpLastFieldIndex() == RCP_MAXFIELDS - 1) {
            MessageBeep(0);
            return;
        }
        RcpSelectField((int16_t)k);
        // Loads the name and decimals of the field to be cut, so that apply keeps them while
        // as_character replaces length and type.
        show_field(dialog);
        as_character(dialog, c - start);
        apply(dialog);
        // l still holds the widths from before apply, so this is the remainder of the full field.
        // It must be set before the insert, because apply_split_field receives nothing but the
        // dialog and reads the width from here.
        split_width = l.widths[k] - (c - start);
        if (!RcpInsertFieldBelow(dialog, apply_split_field)) {
            MessageBeep(0);
            return;
        }
    } else if (c > tail) {
        split_width = c - tail;
        if (!RcpAppendField(dialog, apply_split_field)) {
            MessageBeep(0);
            return;
        }
    } else {
        // A caret exactly at the start of the rest leaves nothing to cut off.
        MessageBeep(0);
        return;
    }
    after_change(dialog);
}

void on_join_above(HWND dialog) {
    int16_t cur = RcpCurrentField();
    if (cur == 0 || !RcpHasFields()) {
        MessageBeep(0);
        return;
    }
    // Both widths are read before the delete, which removes one of them and moves the indexes.
    // Widths 4 and 6 give a joined field of 10.
    uint32_t sum =
        (uint32_t)(RcpNumber(RcpFieldItemOf(cur, FI_WIDTH)) + RcpNumber(RcpFieldItemOf(cur - 1, FI_WIDTH)));
    RcpSelectField((int16_t)(cur - 1));
    RcpDeleteCurrentField();
    // show_field has not run since the delete, so the controls still hold the name shown before
    // the join, and apply gives it to the joined field.
    as_character(dialog, sum);
    apply(dialog);
    after_change(dialog);
}

void on_join_below(HWND dialog) {
    int16_t cur = RcpCurrentField();
    if (!RcpHasFields()) {
        MessageBeep(0);
        return;
    }
    // The last field has no neighbour below, so it is dissolved: its characters go back to the
    // data after the last field.
    if (cur == RcpLastFieldIndex()) {
        RcpDeleteCurrentField();
        after_change(dialog);
        return;
    }
    uint32_t sum =
        (uint32_t)(RcpNumber(RcpFieldItemOf(cur, FI_WIDTH)) + RcpNumber(RcpFieldItemOf(cur + 1, FI_WIDTH)));
    RcpSelectField((int16_t)(cur + 1));
    RcpDeleteCurrentField();
    // The deleted field lay after cur, so cur still names the same field and can be selected again
    // for apply.
    RcpSelectField(cur);
    as_character(dialog, sum);
    apply(dialog);
    after_change(dialog);
}

// Call this after the edit has handled the key or click, or the caret read here is the old one.
void follow_caret(HWND edit) {
    HWND dialog = GetParent(edit);
    if (!RcpHasFields())
        return;
    size_t k = rcvapp::FieldAtCaret(layout(), caret(dialog));
    // While the caret stays in the same field nothing is reloaded, so values typed but not yet
    // applied survive.
    if ((int16_t)k != RcpCurrentField()) {
        RcpSelectFieldInList((int16_t)k);
        show_field(dialog);
    }
}

// Lets through the keys that move the caret or leave the control. Delete and Backspace are missing
// from the list, which keeps the text unchanged.
bool key_passes(WPARAM vk) {
    switch (vk) {
    case VK_TAB:
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    }
    return false;
}

void load_sample(HWND dialog) {
    st.bytes.clear();
    HFILE f = ImpOpenSource(0);
    // When the source cannot be opened, the dialog goes on with no bytes and the sample is not
    // filled.
    if (f == (HFILE)-1)
        return;
    st.bytes.resize(rcvapp::SAMPLE_BYTES);
    int got = ImpReadSource(st.bytes.data(), rcvapp::SAMPLE_BYTES);
    // Cuts the buffer to what was read, so a short file shows no padding; a failed read leaves it
    // empty.
    st.bytes.resize(got > 0 ? (size_t)got : 0);
    ImpCloseSource(f);
    fill_sample(dialog);
}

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
    // Clears everything from an earlier run, so it must come before the saved values are stored
    // below.
    st = State{};
    st.saved_context = rcv_shell.help_context;
    rcv_shell.help_context = HELP_VIEW;
    RcpTempName(dialog, st.snapshot, sizeof st.snapshot);
    SendMessage(rcv_shell.main, RCV_DIALOG_START, 0, (LPARAM)dialog);
    SendMessage(rcv_shell.main, RCV_PALETTE_OPEN, 0, 0);
    st.kind = (int)RcpNumber(RcpItem(RI_KIND));
    const char *space = strchr(RcpItem(RI_KIND), ' ');
    // The second number of the item is the character set. "0 1 name" turns the OEM conversion off;
    // a text without a space leaves it on.
    st.oem = !(space && RcpNumber(space + 1) == 1);
    st.offset = (uint32_t)RcpNumber(RcpItem(RI_SKIP));
    // An existing skip value, even "0", counts as set, and only a fixed file needs one at all.
    st.offset_set = *RcpItem(RI_SKIP) != 0 || st.kind != IMP_FIXED;
    HWND edit = GetDlgItem(dialog, SAMPLE);
    // From here on messages to the sample go through HAMSTRINGEDITBOXPROC, which passes them on to
    // the procedure kept in st.edit_next.
    st.edit_next = (WNDPROC)SetWindowLongPtr(edit, GWL_WNDPROC, (LPARAM)HAMSTRINGEDITBOXPROC);
    load_sample(dialog);
    set_int(dialog, OFFSET, st.offset);
    enable_steps(dialog);
    // The types must be in the combo before show_field at the end selects one.
    DlgFillCombo(dialog, TYPE, STR_TYPES, 5);
    char file[OFS_MAXPATHNAME] = {0}, dir[OFS_MAXPATHNAME] = {0}, caption[OFS_MAXPATHNAME + 64];
    if (*RcpItem(RI_IMPORT))
        FileSplitPath(RcpItem(RI_IMPORT), dir, file);
    else
        snprintf(file, sizeof file, "<untitled>");
    snprintf(caption, sizeof caption, "Interactive Definition - File: %s", file);
    SetWindowText(dialog, caption);
    SendDlgItemMessage(dialog, NAME, EM_LIMITTEXT, 10, 0);
    SendDlgItemMessage(dialog, DECIMALS, EM_LIMITTEXT, 2, 0);
    RcpSelectField(0);
    show_field(dialog);
}

} // namespace

extern "C" {

LRESULT HAMSTRINGEDITBOXPROC(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
    // The dialog's own calls skip the filter, and they do not run follow_caret, so show_field
    // cannot call itself through a selection change.
    if (st.own)
        return CallWindowProc(st.edit_next, edit, msg, wp, lp);
    switch (msg) {
    case WM_KEYDOWN: {
        if (!key_passes(wp))
            return 0;
        LRESULT r = CallWindowProc(st.edit_next, edit, msg, wp, lp);
        follow_caret(edit);
        return r;
    }
    case WM_KEYUP:
    case WM_DEADCHAR:
        return key_passes(wp) ? CallWindowProc(st.edit_next, edit, msg, wp, lp) : 0;
    // Tab and Escape (27) pass; other characters are dropped before they can reach the text.
    case WM_CHAR:
        return wp == '\t' || wp == 27 ? CallWindowProc(st.edit_next, edit, msg, wp, lp) : 0;
    // Also stops the selection that the dialog manager makes when the user tabs into an edit
    // control, so the caret keeps its place.
    case EM_SETSEL:
    case EM_REPLACESEL:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_SETTEXT:
        return 0;
    // The edit places the caret first, then the current field follows it. The button's release
    // counts too, because a drag may end on another line.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        LRESULT r = CallWindowProc(st.edit_next, edit, msg, wp, lp);
        follow_caret(edit);
        return r;
    }
    }
    return CallWindowProc(st.edit_next, edit, msg, wp, lp);
}

LRESULT DEFINEIMPORTDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        on_init(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    case RCV_DIALOG_CLOSING:
        // The help context is restored here rather than in end_dialog, so it holds until the
        // closing message arrives.
        rcv_shell.help_context = st.saved_context;
        EndDialog(dialog, 0);
        return TRUE;
    // The current field was changed from outside the dialog, so the controls are loaded again.
    case RCV_PALETTE_SELECT:
        SendMessage(rcv_shell.main, RCV_PALETTE_FOLLOW, 0, 0);
        show_field(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case SET:
            on_set(dialog);
            return TRUE;
        case SPLIT:
            on_split(dialog);
            return TRUE;
        case JOIN_ABOVE:
            on_join_above(dialog);
            return TRUE;
        case JOIN_BELOW:
            on_join_below(dialog);
            return TRUE;
        case TYPE:
            if (HIWORD(lp) == CBN_SELCHANGE)
                enable(dialog, DECIMALS, SendDlgItemMessage(dialog, TYPE, CB_GETCURSEL, 0, 0) == 1);
            return TRUE;
        case APPLY:
            if (check(dialog)) {
                apply(dialog);
                SendMessage(rcv_shell.main, RCV_FIELD_RENAMED, 1, 0);
                // The width may have changed, so the lines are rebuilt before show_field
                // highlights one.
                fill_sample(dialog);
                show_field(dialog);
            }
            return TRUE;
        case TRIAL:
            // The trial works on the recipe, so the shown field must be valid and applied first.
            // Any result other than 1 opens no viewer.
            if (check(dialog)) {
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
            // No check here: the edits are undone by opening the snapshot, so invalid values in
            // the controls do not matter.
            end_dialog(dialog, false);
            return TRUE;
        case HELP_BUTTON:
            SendMessage(rcv_shell.main, RCV_HELP_CONTEXT, 0, HELP_VIEW);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int AppInteractiveDef(HWND owner) {
    return UiRunModal("IMPVIEW", owner, DEFINEIMPORTDLGPROC);
}

} // extern "C"
