// Tab Settings of a paragraph tag: the sixteen tab stops, their alignment
// and leaders, edited in a working copy of the tag's record.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "alert/alert.h"
#include "bevel/bevel.h"
#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/props.h"
#include "edit/tag_undo.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/dlgsetup.h"
#include "model/page.h"
#include "prop_meas.h"

// Unit in which the location field is shown and read. It outlives the dialog, so the next opening
// starts with the unit last chosen; changing it alters only the display, while the stored position
// stays as it is.
int16_t prop_tabs_unit;

namespace {

// Byte positions of the tab fields inside the record's tab area (record
// offset 106): the four alignment masks, the positions, the no-leader mask.
enum { MASKS = 0, POSITIONS = 8, NO_LEADER = 40 };
enum { AUTO_LEADER = 0x0040 }; // bit 6 of record byte 40

// The handlers compute with some of these ids: the four alignment buttons must stay consecutive
// (270 to 273), and so must the three spacing buttons (320 to 322), with the spacing edit field
// just after them at 323.
enum {
    SCROLL = 256,
    NUMBER = 257,
    ENABLED = 280,
    LEADERED = 281,
    ALIGN_LABEL = 269,
    ALIGN_FIRST = 270,
    LOC_LABEL = 290,
    LOCATION = 291,
    UNIT = 300,
    LEAD_SPACE = 310,
    LEAD_DOT = 311,
    LEAD_LINE = 312,
    LEAD_CODE = 313,
    SPACING_FIRST = 320,
    SPACING = 323,
    AUTO = 330
};

// The tab area is addressed by byte offset, so words are copied out with memcpy and need no
// particular alignment. The offset is not checked here; callers keep it inside the area.
uint16_t word_at(const TAGREC *t, int at) {
    uint16_t w;
    memcpy(&w, t->tabs + at, 2);
    return w;
}
void set_word(TAGREC *t, int at, uint16_t w) {
    memcpy(t->tabs + at, &w, 2);
}
// Tab 0 is the highest bit of a mask and tab 15 the lowest: n = 0 gives 0x8000, n = 3 gives
// 0x1000, n = 15 gives 0x0001. Valid only for n in 0..15.
uint16_t bit_of(int n) {
    return static_cast<uint16_t>(0x8000u >> n);
}

// The working state of the dialog.
struct TabsDlg {
    TAGREC *copy = nullptr;
    const char *caption = nullptr;
    HWND owner = nullptr; // the main window, owner of the refusal
    int tab = 0;          // 0..15
    // Id of the edit field that has the focus, or 0 for none, and whether the user has changed it
    // since it got the focus.
    int focused = 0, changed = 0;
    // True while the program itself writes to the controls, so that the EN_CHANGE notices this
    // raises are not taken for typing.
    bool filling = false;
};
// State of the running dialog, through which the window procedure and its helpers reach the
// working copy. It points at a local of prop_tab_settings and is valid only until that function
// returns.
TabsDlg *g_tabs;

void enable(HWND dlg, int id, bool on) {
    EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE);
}

// Brings every control that depends on the tab into line with the copy. Pass number = false while
// the user is typing in the number field, because rewriting its text would disturb the entry.
void show_tab(HWND dlg, bool number = true) {
    TabsDlg &d = *g_tabs;
    d.filling = true;
    int alignment = prop_tab_alignment(d.copy, d.tab);
    bool on = alignment != 0;
    SetScrollPos(GetDlgItem(dlg, SCROLL), SB_CTL, d.tab + 1, TRUE);
    if (number)
        SetDlgItemInt(dlg, NUMBER, static_cast<UINT>(d.tab + 1), FALSE);
    CheckDlgButton(dlg, ENABLED, on ? 1 : 0);
    // Alignment values run from 1 to 4 and the buttons from 0 to 3, so alignment 3 checks
    // ALIGN_FIRST + 2; alignment 0, a tab that is off, leaves all four clear.
    for (int k = 0; k < 4; k++)
        CheckDlgButton(dlg, ALIGN_FIRST + k, alignment == k + 1 ? 1 : 0);
    CheckDlgButton(dlg, LEADERED, prop_tab_leadered(d.copy, d.tab) ? 1 : 0);
    for (int id : std::initializer_list<int>{ALIGN_FIRST, ALIGN_FIRST + 1, ALIGN_FIRST + 2, ALIGN_FIRST + 3,
                                             ALIGN_LABEL, LOC_LABEL, LOCATION, LEADERED})
        enable(dlg, id, on);
    prop::meas_show(dlg, LOCATION, prop_tabs_unit, prop_tab_position(d.copy, d.tab));
    d.filling = false;
}

// The three buttons cover only the space, dot and underline; with any other character, such as
// code 42, none is checked and only the code field tells the value.
void show_leader(HWND dlg) {
    TabsDlg &d = *g_tabs;
    d.filling = true;
    uint8_t c = d.copy->leader_char;
    CheckDlgButton(dlg, LEAD_SPACE, c == ' ' ? 1 : 0);
    CheckDlgButton(dlg, LEAD_DOT, c == '.' ? 1 : 0);
    CheckDlgButton(dlg, LEAD_LINE, c == '_' ? 1 : 0);
    SetDlgItemInt(dlg, LEAD_CODE, c, FALSE);
    d.filling = false;
}

// Spacings 0 to 2 have a button each; a larger one, such as 7, clears all three and appears only
// in the field.
void show_spacing(HWND dlg) {
    TabsDlg &d = *g_tabs;
    d.filling = true;
    uint8_t s = d.copy->leader_spacing;
    for (int k = 0; k < 3; k++)
        CheckDlgButton(dlg, SPACING_FIRST + k, s == k ? 1 : 0);
    SetDlgItemInt(dlg, SPACING, s, FALSE);
    d.filling = false;
}

// Takes a number counted from 1 and stores it counted from 0. A number out of range selects the
// first tab instead of the nearest one, so callers that want clamping must do it first.
void select_tab(HWND dlg, int number) {
    if (number < 1 || number > PROP_TABS)
        number = 1;
    g_tabs->tab = number - 1;
    show_tab(dlg);
}

// A leader code typed in the field: outside 32..255 it is a space; a code
// that cannot be a leader is refused and the leader stays as it was.
void read_leader(HWND dlg) {
    TabsDlg &d = *g_tabs;
    int32_t code = 0;
    if (!prop::read_number(dlg, LEAD_CODE, &code) || code < 32 || code > 255)
        code = 32;
    if (!prop_leader_allowed(static_cast<int>(code))) {
        char text[160], title[64];
        HINSTANCE inst = GetModuleHandle(nullptr);
        if (LoadString(inst, PROP_LEADER_TEXT, text, sizeof text) <= 0)
            snprintf(text, sizeof text, "String %d is missing.", PROP_LEADER_TEXT);
        if (LoadString(inst, PROP_LEADER_TITLE, title, sizeof title) <= 0)
            snprintf(title, sizeof title, "String %d is missing.", PROP_LEADER_TITLE);
        alert_message_box(d.owner, text, title, MB_ICONINFORMATION);
    } else {
        d.copy->leader_char = static_cast<uint8_t>(code);
    }
    // Shown again in either case: after a refusal this puts the old code back in the field, and
    // after a fallback it shows 32.
    show_leader(dlg);
}

void read_spacing(HWND dlg) {
    TabsDlg &d = *g_tabs;
    int32_t v = 0;
    // An unreadable or out-of-range entry becomes 0 and is not clamped: 12 gives 0, not 9.
    if (!prop::read_number(dlg, SPACING, &v) || v < 0 || v > 9)
        v = 0;
    d.copy->leader_spacing = static_cast<uint8_t>(v);
    show_spacing(dlg);
}

void read_location(HWND dlg) {
    TabsDlg &d = *g_tabs;
    // Starts from the stored position, so if meas_read leaves v alone the tab keeps its place.
    int32_t v = prop_tab_position(d.copy, d.tab);
    prop::meas_read(dlg, LOCATION, prop_tabs_unit, &v);
    if (v < 0)
        v = 0;
    // The position is stored in 16 bits. Without this limit 70000 would wrap to 4464 in the cast
    // below.
    if (v > 0xFFFF)
        v = 0xFFFF;
    prop_tab_set_position(d.copy, d.tab, static_cast<uint16_t>(v));
    prop::meas_show(dlg, LOCATION, prop_tabs_unit, v);
}

// The edit fields are read back when they lose the focus after a change.
void field_note(HWND dlg, int id, int code) {
    TabsDlg &d = *g_tabs;
    if (code == EN_SETFOCUS) {
        d.focused = id;
        d.changed = 0;
    } else if (code == EN_CHANGE) {
        if (d.focused == id && !d.filling)
            d.changed = 1;
        // The tab follows each keystroke: typing 12 selects tab 0 after the "1" and tab 11 after
        // the "2". An empty or out-of-range entry selects tab 0 for the time being.
        if (id == NUMBER && d.focused == id && !d.filling) {
            int32_t n = 0;
            if (!prop::read_number(dlg, NUMBER, &n))
                n = 0;
            // The other controls follow; the typed number stays.
            d.tab = n >= 1 && n <= PROP_TABS ? static_cast<int>(n) - 1 : 0;
            show_tab(dlg, false);
        }
    } else if (code == EN_KILLFOCUS) {
        // The state is taken and cleared before the field is read. Reading a leader code may open
        // a message box that moves the focus, and a second EN_KILLFOCUS then finds nothing left to
        // do.
        bool changed = d.focused == id && d.changed;
        d.focused = 0;
        d.changed = 0;
        if (!changed)
            return;
        // The tab was already chosen while typing; this only rewrites the number, so a typed 17
        // turns into 1.
        if (id == NUMBER)
            show_tab(dlg);
        else if (id == LOCATION)
            read_location(dlg);
        else if (id == LEAD_CODE)
            read_leader(dlg);
        else if (id == SPACING)
            read_spacing(dlg);
    }
}

// Reads a field whose change has not been read back yet (before OK).
void flush_field(HWND dlg) {
    // Goes through the same path as a real loss of focus, which also clears the changed mark, so
    // the value is not read twice.
    TabsDlg &d = *g_tabs;
    if (d.focused && d.changed)
        field_note(dlg, d.focused, EN_KILLFOCUS);
}

} // namespace

// Each alignment has its own mask, and a tab is on when one of them holds its bit. Returns 1 to 4
// for the first such mask, or 0 for a tab that is off.
int prop_tab_alignment(const TAGREC *copy, int n) {
    for (int k = 0; k < 4; k++)
        if (word_at(copy, MASKS + 2 * k) & bit_of(n))
            return k + 1;
    return 0;
}

// Sets the bit in the chosen mask and clears it in the other three, so a tab never has two
// alignments. Alignment 0 clears all four and turns the tab off; its position and leader bit are
// kept.
void prop_tab_set_alignment(TAGREC *copy, int n, int alignment) {
    for (int k = 0; k < 4; k++) {
        uint16_t w = word_at(copy, MASKS + 2 * k);
        w = static_cast<uint16_t>(k + 1 == alignment ? w | bit_of(n) : w & ~bit_of(n));
        set_word(copy, MASKS + 2 * k, w);
    }
}

// The mask is inverted: a set bit means no leader, so an all-zero mask gives every tab one.
int prop_tab_leadered(const TAGREC *copy, int n) {
    return (word_at(copy, NO_LEADER) & bit_of(n)) == 0;
}

void prop_tab_set_leadered(TAGREC *copy, int n, int on) {
    uint16_t w = word_at(copy, NO_LEADER);
    set_word(copy, NO_LEADER, static_cast<uint16_t>(on ? w & ~bit_of(n) : w | bit_of(n)));
}

uint16_t prop_tab_position(const TAGREC *copy, int n) {
    return word_at(copy, POSITIONS + 2 * n);
}

void prop_tab_set_position(TAGREC *copy, int n, uint16_t position) {
    set_word(copy, POSITIONS + 2 * n, position);
}

int prop_leader_allowed(int code) {
    static const int kRefused[] = {127, 171, 172, 180, 181, 186, 187, 194, 211, 212, 221, 222};
    if (code < 32 || code > 255)
        return 0;
    for (int r : kRefused)
        if (r == code)
            return 0;
    return 1;
}

// Returns 1 for the messages it handles and 0 for the rest. g_tabs must be set before the dialog
// is created, since WM_INITDIALOG already uses it.
LRESULT WTABSETG(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        lmw_dialog_setup(dlg);
        TabsDlg &d = *g_tabs;
        BevelInit(dlg, 1);
        if (d.caption)
            SetWindowText(dlg, d.caption);
        SetScrollRange(GetDlgItem(dlg, SCROLL), SB_CTL, 1, PROP_TABS, FALSE);
        SetDlgItemText(dlg, 101, "(1..16)");
        prop::unit_label(dlg, UNIT, prop_tabs_unit);
        d.tab = 0;
        show_tab(dlg);
        show_leader(dlg);
        show_spacing(dlg);
        CheckDlgButton(dlg, AUTO, (d.copy->flags2 & AUTO_LEADER) ? 1 : 0);
        return 1;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_HSCROLL:
    case WM_VSCROLL: {
        TabsDlg &d = *g_tabs;
        int n = d.tab + 1;
        switch (static_cast<int>(word)) {
        case SB_LINEUP:
            n -= 1;
            break;
        case SB_LINEDOWN:
            n += 1;
            break;
        case SB_PAGEUP:
            n -= 4;
            break;
        case SB_PAGEDOWN:
            n += 4;
            break;
        case SB_TOP:
            n = 1;
            break;
        case SB_BOTTOM:
            n = PROP_TABS;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            n = static_cast<int16_t>(LOWORD(lparam));
            break;
        default:
            return 1;
        }
        // Clamped here because select_tab would send an overshoot back to the first tab: a page
        // down from tab 14 asks for 18 and must stop at 16.
        if (n < 1)
            n = 1;
        if (n > PROP_TABS)
            n = PROP_TABS;
        select_tab(dlg, n);
        return 1;
    }
    case WM_COMMAND: {
        TabsDlg &d = *g_tabs;
        // The notification comes in the high word of the long parameter.
        int id = LOWORD(word), code = HIWORD(lparam);
        // Edit fields go first, ahead of the filling test, because field_note does its own
        // filtering and must see every focus change.
        if (id == NUMBER || id == LOCATION || id == LEAD_CODE || id == SPACING) {
            field_note(dlg, id, code);
            return 1;
        }
        if (d.filling)
            return 1;
        switch (id) {
        case ENABLED:
            // Turning a tab on always gives it alignment 1; the alignment it had before it was
            // turned off is not remembered.
            prop_tab_set_alignment(d.copy, d.tab, IsDlgButtonChecked(dlg, ENABLED) ? 1 : 0);
            show_tab(dlg);
            break;
        case ALIGN_FIRST:
        case ALIGN_FIRST + 1:
        case ALIGN_FIRST + 2:
        case ALIGN_FIRST + 3:
            prop_tab_set_alignment(d.copy, d.tab, id - ALIGN_FIRST + 1);
            show_tab(dlg);
            break;
        case LEADERED:
            prop_tab_set_leadered(d.copy, d.tab, IsDlgButtonChecked(dlg, LEADERED) ? 1 : 0);
            break;
        case UNIT:
            // A measure still being typed belongs to the old unit, so it must be read before the
            // unit changes.
            flush_field(dlg);
            prop_tabs_unit = prop::unit_next(prop_tabs_unit);
            prop::unit_label(dlg, UNIT, prop_tabs_unit);
            prop::meas_show(dlg, LOCATION, prop_tabs_unit, prop_tab_position(d.copy, d.tab));
            break;
        case LEAD_SPACE:
        case LEAD_DOT:
        case LEAD_LINE:
            d.copy->leader_char = static_cast<uint8_t>(id == LEAD_SPACE ? ' ' : id == LEAD_DOT ? '.' : '_');
            show_leader(dlg);
            break;
        case SPACING_FIRST:
        case SPACING_FIRST + 1:
        case SPACING_FIRST + 2:
            d.copy->leader_spacing = static_cast<uint8_t>(id - SPACING_FIRST);
            show_spacing(dlg);
            break;
        case IDOK:
            flush_field(dlg);
            // The automatic leader box is read only here; until OK its state lives in the control
            // alone, unlike the other settings, which go into the copy at once.
            d.copy->flags2 = static_cast<uint16_t>(
                IsDlgButtonChecked(dlg, AUTO) ? d.copy->flags2 | AUTO_LEADER : d.copy->flags2 & ~AUTO_LEADER);
            EndDialog(dlg, 1);
            break;
        case IDCANCEL:
            EndDialog(dlg, 0);
            break;
        default:
            break;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Runs the dialog on the caller's copy and returns 1 for OK, 0 for a null copy, Cancel or a dialog
// that could not be opened. The copy is edited in place, so after a 0 it may hold partial changes
// and the caller must drop it.
int16_t prop_tab_settings(TAGREC *copy, const char *caption) {
    if (!copy)
        return 0;
    TabsDlg d;
    d.copy = copy;
    d.caption = caption;
    // The previous pointer is put back at the end, so a nested call leaves the outer dialog's
    // state intact.
    TabsDlg *outer = g_tabs;
    g_tabs = &d;
    int16_t before = lmw_help(nullptr, 0, PROP_TABS_HELP);
    HWND owner = GetActiveWindow();
    d.owner = owner;
    if (prop_help_hold)
        prop_help_hold(1);
    int answer = static_cast<int>(DialogBox(GetModuleHandle(nullptr), "WTABSETG", owner, WTABSETG));
    if (prop_help_hold)
        prop_help_hold(0);
    lmw_help(nullptr, 0, before);
    g_tabs = outer;
    return answer == 1 ? 1 : 0;
}

// Edits a copy of the tag's record and stores it only after OK; returns 1 if it was stored. A null
// tag or one without a record returns 0 before undo is touched.
int16_t prop_tab_command(NEARPTR tag) {
    const TAGREC *record = tag ? tagrec_host(tag) : nullptr;
    if (!record)
        return 0;
    undo_save_tag(tag);
    undo_code = UNDO_TAG_SETTINGS;
    TAGREC copy;
    memcpy(&copy, record, sizeof copy);
    ptag_metrics(&copy);
    char caption[80];
    // At most 15 characters of the name are used, so the caption takes no more than 30 characters
    // of the 80.
    snprintf(caption, sizeof caption, "\"%.15s\" Tab Settings", copy.name);
    if (prop_tab_settings(&copy, caption) != 1)
        return 0;
    ptag_metrics(&copy);
    ptag_store(tag, &copy);
    view_redraw(cur_page_no, 0, 3);
    df_style_changed = 1;
    return 1;
}
