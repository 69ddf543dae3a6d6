// Insert/Edit Table and Set Column Width: the table's definition edited in
// a working copy of its record and written back through the table editor.
#include "edit/proptable.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bevel/bevel.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/propforms.h"
#include "edit/props.h"
#include "edit/side.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/dlgsetup.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/txtstream.h"
#include "prop_meas.h"
#include "shell/lmmsg.h"
#include "tbl_internal.h"

// The units last chosen in the two dialogs. They lie outside the working copies, so a unit change
// stays even after Cancel.
int16_t prop_table_unit, prop_table_space_unit, prop_colw_unit;
// Set once the note about fixed column widths has been given, so it appears only the first time.
int16_t prop_colw_warned;

namespace {

// Table record flags as the dialog sees them.
enum : uint16_t {
    TF_NO_BREAK = 0x0001,
    TF_FIXED = 0x0002,
    TF_COLUMN = 0x0004,
    TF_LEFT = 0x0010,
    TF_CENTRE = 0x0020,
    TF_RIGHT = 0x0040,
    TF_ALIGN = 0x0070,
    TF_BOX = 0x0080,
    TF_HGRID = 0x0100,
    TF_VGRID = 0x0200,
    TF_INDENT = 0x0400,
    // Flag bits the dialog has no control for; table_ok carries them over from the record
    // unchanged.
    TF_KEPT = 0xF800
};
// In the order of the three rule lists, so that index k means the same list here, in the control
// ids and in TableDlg's rules.
const uint16_t kRuleBits[3] = {TF_BOX, TF_HGRID, TF_VGRID};

enum {
    T_NONE_LABEL = 254,
    T_ROWS = 256,
    T_ROWS_LABEL = 255,
    T_COLUMNS = 258,
    T_COLUMNS_LABEL = 257,
    T_HEAD_ROWS = 260,
    T_BREAK = 261,
    T_RULE_FIRST = 262, // box, horizontal grid, vertical grid
    T_INDENT_LABEL = 269,
    T_ALIGN_FIRST = 270, // left, centre, right
    T_INDENT_GROUP = 279,
    T_INDENT = 280,
    T_COLUMN = 290,
    T_WIDTH = 291,
    T_UNIT = 300,
    T_SPACE_FIRST = 310, // above, between rows, between columns, below, top, bottom
    T_SPACE_UNIT = 316
};
const int kSpaceFields = 6;

// Sets the bits when on is true and clears them otherwise, leaving the rest of the word alone.
uint16_t bits_of(bool on, uint16_t bits, uint16_t word) {
    return static_cast<uint16_t>(on ? word | bits : word & ~bits);
}

void enable(HWND dlg, int id, bool on) {
    EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE);
}

// A spacing value of 1/9600 inch shown and read in a unit of 1/1200 inch.
void space_show(HWND dlg, int id, int16_t unit, int32_t value) {
    // Adding 4 before dividing by 8 rounds to the nearest unit: 803 gives 100 and 804 gives 101.
    prop::meas_show(dlg, id, unit, (value + 4) / 8);
}

// ---- Insert/Edit Table ----

struct TableDlg {
    // The working copy of the table record. The controls write into it, and the table itself sees
    // it only after OK.
    TBLREC head{};
    TBLDLGDATA data{};
    int insert = 0;
    int32_t available = 0; // the width of the frame column the table stands in
    // The entries of each rule list in the order of its combo box, so that a selected index leads
    // back to the tag's name.
    std::vector<std::string> rules[3];
    // The field that has the focus and whether the user has edited it since. Only an edited field
    // is read back, so a value that was merely looked at is not rounded.
    int focused = 0, changed = 0;
    // Set while the program fills fields itself, so that the change notes this causes are not
    // taken for typing.
    bool filling = false;
};
// The dialog procedures get no pointer of their own, so the open dialog's data is reached through
// this. prop_table sets it before the dialog runs and restores the former value afterwards.
TableDlg *g_table;

// The six spacing words (the record is packed: read and written by value).
int32_t space_get(const TBLREC &h, int k) {
    switch (k) {
    case 0:
        return h.above;
    case 1:
        return h.vgutter;
    case 2:
        return h.hgutter;
    case 3:
        return h.below;
    case 4:
        return h.vj_top;
    default:
        return h.vj_bottom;
    }
}

void space_set(TBLREC &h, int k, int32_t v) {
    switch (k) {
    case 0:
        h.above = v;
        break;
    case 1:
        h.vgutter = v;
        break;
    case 2:
        h.hgutter = v;
        break;
    case 3:
        h.below = v;
        break;
    case 4:
        h.vj_top = v;
        break;
    default:
        h.vj_bottom = v;
        break;
    }
}

bool fixed_width(const TableDlg &d) {
    return (d.head.flags & TF_FIXED) != 0;
}

void show_alignment(HWND dlg) {
    TableDlg &d = *g_table;
    bool fixed = fixed_width(d);
    // A table as wide as its column has no room to be aligned, so it is put to the left and the
    // alignment and indent controls are switched off.
    if (!fixed)
        d.head.flags = static_cast<uint16_t>((d.head.flags & ~TF_ALIGN) | TF_LEFT);
    uint16_t align = d.head.flags & TF_ALIGN;
    const uint16_t bits[3] = {TF_LEFT, TF_CENTRE, TF_RIGHT};
    bool any = false;
    for (int k = 0; k < 3; k++) {
        CheckDlgButton(dlg, T_ALIGN_FIRST + k, align == bits[k] ? 1 : 0);
        any = any || align == bits[k];
        enable(dlg, T_ALIGN_FIRST + k, fixed);
    }
    // With no alignment bit set, left is shown as chosen; the flags themselves are not changed
    // here.
    if (!any)
        CheckDlgButton(dlg, T_ALIGN_FIRST, 1);
    for (int id : {T_INDENT_LABEL, T_INDENT_GROUP, T_INDENT})
        enable(dlg, id, fixed);
}

void show_width(HWND dlg) {
    TableDlg &d = *g_table;
    // The filling flag is simply set and cleared, not counted, so a caller holding it must expect
    // it to be clear after this call.
    d.filling = true;
    CheckDlgButton(dlg, T_COLUMN, fixed_width(d) ? 0 : 1);
    prop::meas_show(dlg, T_WIDTH, prop_table_unit, d.head.width);
    prop::meas_show(dlg, T_INDENT, prop_table_unit, d.head.indent);
    show_alignment(dlg);
    d.filling = false;
}

void show_spacing(HWND dlg) {
    TableDlg &d = *g_table;
    d.filling = true;
    for (int k = 0; k < kSpaceFields; k++)
        space_show(dlg, T_SPACE_FIRST + k, prop_table_space_unit, space_get(d.head, k));
    d.filling = false;
}

// A rule list: "[NONE]", then the rule tags of the tag list; the stored tag
// is selected when its flag is set. A stored tag the list lacks is added to
// it, so that OK keeps it.
void fill_rules(HWND dlg, int k, const char *none) {
    TableDlg &d = *g_table;
    const char *stored = k == 0 ? d.data.box_name : k == 1 ? d.data.hgrid_name : d.data.vgrid_name;
    std::vector<std::string> &names = d.rules[k];
    names.clear();
    names.emplace_back(none);
    // The tag list ends at the first null name; the limit of 1000 only bounds the loop.
    for (int16_t n = 0; n < 1000; n++) {
        const char *name = tbl_rule_tag_name(n);
        if (!name)
            break;
        names.emplace_back(name);
    }
    int chosen = 0;
    if (d.head.flags & kRuleBits[k]) {
        // The search starts at 1 because entry 0 is the text for no rule, which must not be
        // matched as a tag.
        for (size_t i = 1; i < names.size() && !chosen; i++)
            if (names[i] == stored)
                chosen = static_cast<int>(i);
        if (!chosen && stored[0]) {
            names.emplace_back(stored);
            chosen = static_cast<int>(names.size()) - 1;
        }
    }
    HWND list = GetDlgItem(dlg, T_RULE_FIRST + k);
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    // The box has to keep this order. Both the selection made below and the lookup in table_ok use
    // the box index as an index into names.
    for (const std::string &n : names)
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// For a new table the count in the field is not yet in the record, so it is read from the control.
// An existing table's count is fixed and comes from the record.
int32_t typed_columns(HWND dlg) {
    TableDlg &d = *g_table;
    int32_t n = d.head.columns;
    if (d.insert)
        prop::read_number(dlg, T_COLUMNS, &n);
    return n;
}

// The width after a change: the available width itself is kept; a width
// outside 0..available, or one that cannot hold the columns with their
// spaces, becomes one less than the available width. The width is fixed
// from then on.
void read_width(HWND dlg) {
    TableDlg &d = *g_table;
    int32_t v = d.head.width;
    prop::meas_read(dlg, T_WIDTH, prop_table_unit, &v);
    if (v != d.available) {
        // The spacing is kept in 1/9600 inch and the width in 1/1200, hence the division by 8;
        // each column also needs 150 units. Four columns with a spacing of 800 give 4 * (100 +
        // 150) = 1000, and the width must be more than that.
        int32_t least = typed_columns(dlg) * (d.head.hgutter / 8 + 150);
        if (v < 0 || v > d.available || least >= v)
            v = d.available - 1;
    }
    // With an available width of 0, one less would be -1, which must not reach the unsigned field.
    if (v < 0)
        v = 0;
    d.head.width = static_cast<uint16_t>(v);
    d.head.flags = static_cast<uint16_t>((d.head.flags | TF_FIXED) & ~TF_COLUMN);
    show_width(dlg);
}

void read_indent(HWND dlg) {
    TableDlg &d = *g_table;
    int32_t v = d.head.indent;
    prop::meas_read(dlg, T_INDENT, prop_table_unit, &v);
    if (v < 0)
        v = 0;
    // The record holds the indent in an unsigned word, so the value is limited to what fits.
    if (v > 0xFFFF)
        v = 0xFFFF;
    d.head.indent = static_cast<uint16_t>(v);
    // The flag follows the value: an indent of zero clears it, any other sets it.
    d.head.flags = bits_of(v != 0, TF_INDENT, d.head.flags);
    show_width(dlg);
}

void read_space(HWND dlg, int id) {
    TableDlg &d = *g_table;
    int k = id - T_SPACE_FIRST;
    int32_t v = (space_get(d.head, k) + 4) / 8;
    // The record is written only when the field could be read, so a failed read keeps the exact
    // stored value. A typed 100 is stored as 800, and a negative one as 0.
    if (prop::meas_read(dlg, id, prop_table_space_unit, &v))
        space_set(d.head, k, v < 0 ? 0 : v * 8);
    d.filling = true;
    space_show(dlg, id, prop_table_space_unit, space_get(d.head, k));
    d.filling = false;
}

bool is_measure(int id) {
    return id == T_WIDTH || id == T_INDENT || (id >= T_SPACE_FIRST && id < T_SPACE_FIRST + kSpaceFields);
}

// Measurement fields are read back when they lose the focus after a change.
void table_field_note(HWND dlg, int id, int code) {
    // The fields share one focus and change record. Gaining the focus starts it, typing marks it,
    // and losing it sends the text to the reader for that field.
    TableDlg &d = *g_table;
    if (code == EN_SETFOCUS) {
        d.focused = id;
        d.changed = 0;
    } else if (code == EN_CHANGE) {
        if (d.focused == id && !d.filling)
            d.changed = 1;
    } else if (code == EN_KILLFOCUS) {
        bool changed = d.focused == id && d.changed;
        // The record is cleared before the field is read, so a second loss of focus, or a
        // table_flush followed by the real one, does not read the field twice.
        d.focused = 0;
        d.changed = 0;
        if (!changed)
            return;
        if (id == T_WIDTH)
            read_width(dlg);
        else if (id == T_INDENT)
            read_indent(dlg);
        else
            read_space(dlg, id);
    }
}

// Does by hand what losing the focus would do, for commands such as OK that can arrive while the
// cursor is still in an edited field.
void table_flush(HWND dlg) {
    TableDlg &d = *g_table;
    if (d.focused && d.changed && is_measure(d.focused))
        table_field_note(dlg, d.focused, EN_KILLFOCUS);
}

int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

// OK: counts kept within their bounds, the flags put together from the
// controls, the chosen rule tags named.
void table_ok(HWND dlg) {
    TableDlg &d = *g_table;
    // Comes first, since it can still change the width, the indent and the flags put together
    // below.
    table_flush(dlg);
    TBLREC &h = d.head;
    // The numbers of rows and columns can be set only for a new table, with 1 to 99 rows and 1 to
    // 32 columns.
    if (d.insert) {
        int32_t rows = h.rows, columns = h.columns;
        prop::read_number(dlg, T_ROWS, &rows);
        prop::read_number(dlg, T_COLUMNS, &columns);
        h.rows = static_cast<uint16_t>(clamp(rows, 1, 99));
        h.columns = static_cast<uint16_t>(clamp(columns, 1, 32));
    }
    int32_t heads = d.data.head_rows;
    prop::read_number(dlg, T_HEAD_ROWS, &heads);
    // The upper limit is the row count just settled, so this has to follow the block above. Typing
    // 5 heading rows for a table of 3 rows gives 3.
    d.data.head_rows = static_cast<uint16_t>(clamp(heads, 0, h.rows));
    // The flags are built up from nothing but the kept bits, so any choice not found in the
    // controls below ends up cleared.
    uint16_t flags = h.flags & TF_KEPT;
    if (h.indent)
        flags |= TF_INDENT;
    if (IsDlgButtonChecked(dlg, T_COLUMN)) {
        flags |= TF_COLUMN | TF_LEFT;
    } else {
        flags |= TF_FIXED;
        const uint16_t bits[3] = {TF_LEFT, TF_CENTRE, TF_RIGHT};
        uint16_t align = TF_LEFT;
        for (int k = 0; k < 3; k++)
            if (IsDlgButtonChecked(dlg, T_ALIGN_FIRST + k))
                align = bits[k];
        flags |= align;
    }
    if (!IsDlgButtonChecked(dlg, T_BREAK))
        flags |= TF_NO_BREAK;
    char *names[3] = {d.data.box_name, d.data.hgrid_name, d.data.vgrid_name};
    for (int k = 0; k < 3; k++) {
        LRESULT sel = SendDlgItemMessage(dlg, T_RULE_FIRST + k, CB_GETCURSEL, 0, 0);
        // Entry 0 means no rule and a negative answer means no selection; in both cases the flag
        // stays clear and the stored name is left as it was.
        if (sel > 0 && static_cast<size_t>(sel) < d.rules[k].size()) {
            flags |= kRuleBits[k];
            snprintf(names[k], TBLDLG_NAME_CHARS + 1, "%s", d.rules[k][static_cast<size_t>(sel)].c_str());
        }
    }
    h.flags = flags;
}

void table_init(HWND dlg) {
    TableDlg &d = *g_table;
    TBLREC &h = d.head;
    char none[32] = "";
    // The wording for no rule comes from a label in the dialog template, with a built-in text if
    // that label is missing or empty.
    if (GetDlgItemText(dlg, T_NONE_LABEL, none, sizeof none) <= 0)
        snprintf(none, sizeof none, "[NONE]");
    prop::unit_label(dlg, T_UNIT, prop_table_unit);
    prop::unit_label(dlg, T_SPACE_UNIT, prop_table_space_unit);
    d.filling = true;
    SetDlgItemInt(dlg, T_ROWS, h.rows, FALSE);
    SetDlgItemInt(dlg, T_COLUMNS, h.columns, FALSE);
    for (int id : {T_ROWS, T_ROWS_LABEL, T_COLUMNS, T_COLUMNS_LABEL}) {
        ShowWindow(GetDlgItem(dlg, id), d.insert ? SW_SHOW : SW_HIDE);
        enable(dlg, id, d.insert != 0);
    }
    SetDlgItemInt(dlg, T_HEAD_ROWS, d.data.head_rows, FALSE);
    CheckDlgButton(dlg, T_BREAK, (h.flags & TF_NO_BREAK) ? 0 : 1);
    for (int k = 0; k < 3; k++)
        fill_rules(dlg, k, none);
    // The record's indent and width count only when their flags are set. Otherwise the indent is
    // taken as 0 and the width as that of the frame column, so that the fields show what applies.
    if (!(h.flags & TF_INDENT))
        h.indent = 0;
    if (!(h.flags & TF_FIXED))
        h.width = static_cast<uint16_t>(d.available);
    // Cleared before the two calls below, which set and clear the flag themselves.
    d.filling = false;
    show_width(dlg);
    show_spacing(dlg);
    SetFocus(GetDlgItem(dlg, d.insert ? T_ROWS : T_HEAD_ROWS));
}

void table_command(HWND dlg, int id, int code) {
    TableDlg &d = *g_table;
    // Measurement fields are handled before the filling test because their notes must arrive even
    // then; table_field_note does its own check.
    if (is_measure(id)) {
        table_field_note(dlg, id, code);
        return;
    }
    if (d.filling)
        return;
    switch (id) {
    case T_COLUMN:
        table_flush(dlg);
        // Checked, the table follows the column width and loses its indent. Unchecked, it becomes
        // fixed at one unit less than the column, for example 5999 for an available 6000.
        if (IsDlgButtonChecked(dlg, T_COLUMN)) {
            d.head.width = static_cast<uint16_t>(d.available);
            d.head.indent = 0;
            d.head.flags = static_cast<uint16_t>((d.head.flags & ~(TF_INDENT | TF_FIXED)) | TF_COLUMN);
        } else {
            d.head.width = static_cast<uint16_t>(d.available > 0 ? d.available - 1 : 0);
            d.head.flags = static_cast<uint16_t>((d.head.flags | TF_FIXED) & ~TF_COLUMN);
        }
        show_width(dlg);
        break;
    case T_ALIGN_FIRST:
    case T_ALIGN_FIRST + 1:
    case T_ALIGN_FIRST + 2: {
        const uint16_t bits[3] = {TF_LEFT, TF_CENTRE, TF_RIGHT};
        d.head.flags = static_cast<uint16_t>((d.head.flags & ~TF_ALIGN) | bits[id - T_ALIGN_FIRST]);
        show_alignment(dlg);
        break;
    }
    case T_UNIT:
        // Typed text must be read in the old unit before the unit changes; afterwards show_width
        // writes the same values in the new one.
        table_flush(dlg);
        prop_table_unit = prop::unit_next(prop_table_unit);
        prop::unit_label(dlg, T_UNIT, prop_table_unit);
        show_width(dlg);
        break;
    case T_SPACE_UNIT:
        table_flush(dlg);
        prop_table_space_unit = prop::unit_next(prop_table_space_unit);
        prop::unit_label(dlg, T_SPACE_UNIT, prop_table_space_unit);
        show_spacing(dlg);
        break;
    case IDOK:
        table_ok(dlg);
        EndDialog(dlg, 1);
        break;
    case IDCANCEL:
        EndDialog(dlg, 0);
        break;
    default:
        break;
    }
}

// Runs a dialog template the way every property dialog is run: its help
// context and the F1 hook held while it is open.
int run_dialog(const char *name, int16_t help, DLGPROC proc) {
    // The former help context is kept and put back after the dialog. The hold hook may be unset,
    // so it is tested both times.
    int16_t before = lmw_help(nullptr, 0, help);
    if (prop_help_hold)
        prop_help_hold(1);
    int answer = static_cast<int>(DialogBox(GetModuleHandle(nullptr), name, GetActiveWindow(), proc));
    if (prop_help_hold)
        prop_help_hold(0);
    lmw_help(nullptr, 0, before);
    return answer;
}

// The width of the frame's first column stands for the space available to a table; a frame without
// columns gives 0.
int32_t column_width_of(NEARPTR frame) {
    MDLRECT cols[FRAME_MAX_COLUMNS];
    if (frame_column_rects(frame, cols) <= 0)
        return 0;
    return cols[0].w;
}

// True for a frame that cannot be found and for header and footer frames, which prop_table turns
// down with an alert.
bool takes_no_table(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    return !f || (f->kind & FK_KIND_MASK) == FK_HEADER_FOOTER;
}

// The empty paragraph that goes with a new table: a block of the base
// block's tag and flags holding one paragraph end. At the end of a
// paragraph it follows the base block; otherwise the two blocks exchange
// their contents, so that the empty paragraph comes first. Gives the block
// the table follows.
MEMHANDLE new_paragraph(MEMHANDLE base, bool at_end) {
    // The new block needs just one byte, for the paragraph end. If it cannot be had, nothing has
    // been linked yet and 0 is returned.
    MEMHANDLE b = mem_h_alloc(mem_h_type(base), 1);
    if (!b)
        return 0;
    if (uint8_t *p = mem_lock(b, 1)) {
        p[0] = TXT_PARA_END;
        mem_lock(b, 0);
    }
    mem_h_set_flags(b, static_cast<uint16_t>(mem_h_flags(base) & ~TB_CHANGED));
    mem_h_set_next(b, 0);
    mem_h_set_prev(b, 0);
    mem_h_link_after(base, b);
    // After the exchange base holds the empty paragraph and b the old text, so base comes first in
    // both cases and is the block the table is to follow.
    if (!at_end)
        mem_swap_blocks(base, b);
    // Both blocks are marked as changed after the exchange, since either may now hold other
    // contents than before.
    mem_h_set_flags(base, static_cast<uint16_t>(mem_h_flags(base) | TB_CHANGED));
    mem_h_set_flags(b, static_cast<uint16_t>(mem_h_flags(b) | TB_CHANGED));
    return base;
}

// Whether the cursor stands at the start or at the end of its paragraph
// block: only character attribute records lie between it and the block's
// first byte, or between it and the closing paragraph end.
void cursor_place(MEMHANDLE block, uint16_t offset, bool *at_start, bool *at_end) {
    *at_start = *at_end = false;
    uint16_t size = mem_h_size(block);
    const uint8_t *p = mem_lock(block, 1);
    // A block that is empty or cannot be locked gives neither start nor end, and prop_table then
    // refuses the insertion.
    if (!p || !size) {
        if (p)
            mem_lock(block, 0);
        return;
    }
    // Steps over whole attribute records only and returns the first position that is not one. In a
    // block of 10 bytes that ends with a paragraph end, a cursor at 9 is at the end, and so is one
    // before it with only attribute records between. In a block holding just the paragraph end,
    // offset 0 is both start and end.
    auto past_attributes = [&](uint32_t at) {
        while (at < size && p[at] == TXT_ATTR && at + ATTRREC_BYTES <= size)
            at += ATTRREC_BYTES;
        return at;
    };
    *at_start = offset == 0 || past_attributes(0) >= offset;
    *at_end = offset < size && past_attributes(offset) == size - 1u && p[size - 1] == TXT_PARA_END;
    mem_lock(block, 0);
}

// ---- Set Column Width ----

enum {
    C_SCROLL = 256,
    C_NUMBER = 257,
    C_COUNT = 258,
    C_FIXED = 270,
    C_VARIABLE = 271,
    C_WIDTH_LABEL = 290,
    C_WIDTH = 291,
    C_UNIT = 300,
    C_SHARE_LABEL = 310,
    C_SHARE = 313,
    C_SHARE_NOTE = 320
};

struct ColDlg {
    // cols is the working copy; stored keeps the widths as they were on opening, so that changed
    // ones can be found after OK.
    std::vector<TBLCOL> cols, stored;
    int column = 0; // 0-based
    int focused = 0, changed = 0;
    bool filling = false;
};
// The open Set Column Width dialog's data, used in the same way as g_table.
ColDlg *g_col;

// One width word holds either kind: with the TBLW_RELATIVE bit set the low 15 bits are a
// proportion, without it they are a length.
bool relative(const TBLCOL &c) {
    return (c.width & TBLW_RELATIVE) != 0;
}

void show_column(HWND dlg, bool number = true) {
    ColDlg &d = *g_col;
    d.filling = true;
    const TBLCOL &c = d.cols[static_cast<size_t>(d.column)];
    bool var = relative(c);
    SetScrollPos(GetDlgItem(dlg, C_SCROLL), SB_CTL, d.column + 1, TRUE);
    // The number field is left alone when the column was chosen by typing in it, since rewriting
    // the text would disturb the typing.
    if (number)
        SetDlgItemInt(dlg, C_NUMBER, static_cast<UINT>(d.column + 1), FALSE);
    CheckDlgButton(dlg, C_FIXED, var ? 0 : 1);
    CheckDlgButton(dlg, C_VARIABLE, var ? 1 : 0);
    for (int id : {C_WIDTH_LABEL, C_WIDTH, C_UNIT})
        enable(dlg, id, !var);
    for (int id : {C_SHARE_LABEL, C_SHARE, C_SHARE_NOTE})
        enable(dlg, id, var);
    prop::meas_show(dlg, C_WIDTH, prop_colw_unit, var ? 0 : c.width);
    if (var)
        SetDlgItemInt(dlg, C_SHARE, c.width & 0x7FFF, FALSE);
    else
        SetDlgItemText(dlg, C_SHARE, "");
    d.filling = false;
}

void select_column(HWND dlg, int n, bool number = true) {
    ColDlg &d = *g_col;
    int count = static_cast<int>(d.cols.size());
    // Takes a number counted from 1 and holds it within the table. With five columns, 0 gives the
    // first and 9 the fifth, so callers need not check the range.
    g_col->column = n < 1 ? 0 : n > count ? count - 1 : n - 1;
    show_column(dlg, number);
}

// Fixed takes the previous column's width when that one is fixed, else an
// inch; Variable the previous column's proportion when that one is
// variable, else 1.
void switch_kind(HWND dlg, bool to_variable) {
    ColDlg &d = *g_col;
    TBLCOL &c = d.cols[static_cast<size_t>(d.column)];
    // Pressing the button of the kind already set must not replace the column's value.
    if (relative(c) == to_variable)
        return;
    const TBLCOL *prev = d.column > 0 ? &d.cols[static_cast<size_t>(d.column - 1)] : nullptr;
    if (to_variable)
        c.width = prev && relative(*prev) ? prev->width : static_cast<uint16_t>(TBLW_RELATIVE | 1);
    else
        c.width = prev && !relative(*prev) ? prev->width : static_cast<uint16_t>(1200);
    show_column(dlg);
}

void read_column_width(HWND dlg) {
    ColDlg &d = *g_col;
    TBLCOL &c = d.cols[static_cast<size_t>(d.column)];
    // The field means nothing for a variable column, so a late read must not overwrite its
    // proportion.
    if (relative(c))
        return;
    int32_t v = c.width;
    prop::meas_read(dlg, C_WIDTH, prop_colw_unit, &v);
    // The limit of 0x7FFF keeps the top bit clear; a larger length would be taken for a
    // proportion.
    c.width = static_cast<uint16_t>(clamp(v, 0, 0x7FFF));
    show_column(dlg);
}

void read_share(HWND dlg) {
    ColDlg &d = *g_col;
    TBLCOL &c = d.cols[static_cast<size_t>(d.column)];
    if (!relative(c))
        return;
    int32_t v = c.width & 0x7FFF;
    // If the text is not a number, the stored proportion is used again. The result is held between
    // 1 and 9999 and gets its marking bit back.
    if (!prop::read_number(dlg, C_SHARE, &v))
        v = c.width & 0x7FFF;
    c.width = static_cast<uint16_t>(TBLW_RELATIVE | clamp(v, 1, 9999));
    show_column(dlg);
}

void col_field_note(HWND dlg, int id, int code) {
    ColDlg &d = *g_col;
    if (code == EN_SETFOCUS) {
        d.focused = id;
        d.changed = 0;
    } else if (code == EN_CHANGE) {
        if (d.focused == id && !d.filling) {
            d.changed = 1;
            // The column number acts while it is being typed, unlike the other fields. In a table
            // of four columns, typing 50 selects column 4 and the field keeps 50 until it loses
            // the focus, when show_column writes 4.
            if (id == C_NUMBER) {
                int32_t n = 0;
                if (prop::read_number(dlg, C_NUMBER, &n))
                    select_column(dlg, static_cast<int>(clamp(n, 1, 99)), false);
            }
        }
    } else if (code == EN_KILLFOCUS) {
        bool changed = d.focused == id && d.changed;
        d.focused = 0;
        d.changed = 0;
        if (!changed)
            return;
        if (id == C_NUMBER)
            show_column(dlg);
        else if (id == C_WIDTH)
            read_column_width(dlg);
        else
            read_share(dlg);
    }
}

void col_flush(HWND dlg) {
    ColDlg &d = *g_col;
    if (d.focused && d.changed)
        col_field_note(dlg, d.focused, EN_KILLFOCUS);
}

void col_scroll(HWND dlg, int code, LPARAM lparam) {
    ColDlg &d = *g_col;
    // A width still being typed belongs to the column on show, so it is stored before the
    // selection moves.
    col_flush(dlg);
    int n = d.column + 1, count = static_cast<int>(d.cols.size());
    switch (code) {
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
        n = count;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The thumb position comes in the low word of the long parameter. It and the steps above
        // may leave the range, which select_column corrects.
        n = static_cast<int16_t>(LOWORD(lparam));
        break;
    default:
        return;
    }
    select_column(dlg, n);
}

void col_init(HWND dlg) {
    ColDlg &d = *g_col;
    int count = static_cast<int>(d.cols.size());
    SetScrollRange(GetDlgItem(dlg, C_SCROLL), SB_CTL, 1, count, FALSE);
    char format[32] = "", text[40];
    // The label's text is used as a pattern for the count and must contain %s. Otherwise a
    // built-in pattern is used, which for five columns gives (1..5).
    if (GetDlgItemText(dlg, C_COUNT, format, sizeof format) <= 0 || !strstr(format, "%s"))
        snprintf(format, sizeof format, "(1..%%s)");
    util_subst_s(format, text, sizeof text, std::to_string(count).c_str());
    SetDlgItemText(dlg, C_COUNT, text);
    prop::unit_label(dlg, C_UNIT, prop_colw_unit);
    show_column(dlg);
}

void col_command(HWND dlg, int id, int code) {
    ColDlg &d = *g_col;
    if (id == C_NUMBER || id == C_WIDTH || id == C_SHARE) {
        col_field_note(dlg, id, code);
        return;
    }
    if (d.filling)
        return;
    switch (id) {
    case C_FIXED:
    case C_VARIABLE:
        // A typed value is read while the column still has its old kind, because the readers
        // ignore a column of the other kind.
        col_flush(dlg);
        switch_kind(dlg, id == C_VARIABLE);
        break;
    case C_UNIT:
        col_flush(dlg);
        prop_colw_unit = prop::unit_next(prop_colw_unit);
        prop::unit_label(dlg, C_UNIT, prop_colw_unit);
        show_column(dlg);
        break;
    case IDOK:
        col_flush(dlg);
        EndDialog(dlg, 1);
        break;
    case IDCANCEL:
        EndDialog(dlg, 0);
        break;
    default:
        break;
    }
}

// Writes the columns back to the record and to every row's entries.
bool store_columns(MEMHANDLE table, const std::vector<TBLCOL> &cols) {
    tbl::TABLE t;
    // The table is read afresh and the columns are stored only if their number still matches the
    // edited list.
    if (!tbl::read_table(table, &t) || t.rec.cols.size() != cols.size())
        return false;
    t.rec.cols = cols;
    // Each row's cells carry their own copy of the column width, so these have to change along
    // with the record.
    for (tbl::ROW &r : t.rows)
        for (size_t c = 0; c < r.cells.size() && c < cols.size(); c++)
            r.cells[c].width = cols[c].width;
    return tbl::store_table(&t);
}

} // namespace

extern "C" {

LRESULT WTABLEDLG(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(dlg);
        BevelInit(dlg, 1);
        table_init(dlg);
        return 0; // the focus is set
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND:
        // The notification comes in the high word of the long parameter.
        table_command(dlg, LOWORD(word), HIWORD(lparam));
        return 1;
    default:
        return 0;
    }
}

LRESULT WCOLSETG(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(dlg);
        BevelInit(dlg, 1);
        col_init(dlg);
        return 1;
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The scroll code is in the word parameter and the thumb position in the long one, which
        // is handed on whole.
        col_scroll(dlg, static_cast<int>(word), lparam);
        return 1;
    case WM_COMMAND:
        col_command(dlg, LOWORD(word), HIWORD(lparam));
        return 1;
    default:
        return 0;
    }
}

// Gives 1 when the document was changed and 0 otherwise. It first settles the frame and whether a
// table is inserted or edited, then runs the dialog on a copy, and makes the new paragraph only
// after OK, so Cancel leaves the text alone.
int16_t prop_table(int16_t insert) {
    int mode = g_model.edit_mode;
    // This is a reference, so the assignment further down moves the program's real text cursor.
    TEXTSEL &sel = g_model.text_sel;
    NEARPTR frame = 0;
    MEMHANDLE table = 0;
    bool at_end = false;
    if (insert && mode == EDIT_TEXT) {
        if (!sel.block)
            return 0;
        if (mem_h_flags(sel.block) & TB_INDEXED) {
            table = tbl_of_block(sel.block);
            if (!table)
                return 0;
            insert = 0; // the cursor stands in a table: it is edited
        } else {
            bool at_start = false;
            cursor_place(sel.block, sel.start, &at_start, &at_end);
            if (!at_start && !at_end) {
                alert_msg(1, MSG_TBL_CURSOR_MID);
                return 0;
            }
        }
        frame = sel.frame;
    } else if (insert && mode == EDIT_TABLE) {
        if (!tbl_sel.frame || !tbl_sel.table) {
            alert_msg(1, MSG_TBL_NO_TABLE);
            return 0;
        }
        frame = tbl_sel.frame;
    } else if (insert) {
        return 0;
    } else {
        if (!tbl_sel.frame || !tbl_sel.table || tbl_sel.row1 < 0)
            return 0;
        frame = tbl_sel.frame;
    }
    if (takes_no_table(frame)) {
        alert_msg(1, MSG_TBL_NO_TABLE);
        return 0;
    }
    // When the cursor stood in a table, its first cell is selected before tbl_dialog_get is
    // called, so that a table is current for the editor as it is in table mode.
    if (table && !insert)
        tbl_select(frame, table, 0, 0, 1, 1);

    TableDlg d;
    d.insert = insert;
    d.available = column_width_of(frame);
    uint16_t width = 0, heads = 0;
    tbl_dialog_get(insert, &width, &heads, &d.data);
    memcpy(&d.head, d.data.head, sizeof d.head);
    // The former pointer is kept and restored, because d lives only as long as this call.
    TableDlg *outer = g_table;
    g_table = &d;
    int answer = run_dialog("WTABLE", PROP_TABLE_HELP, WTABLEDLG);
    g_table = outer;
    if (answer != 1)
        return 0;
    memcpy(d.data.head, &d.head, sizeof d.head);

    MEMHANDLE after = 0;
    if (insert) {
        MEMHANDLE base = 0;
        if (mode == EDIT_TEXT) {
            base = sel.block;
        } else {
            MEMHANDLE end = 0;
            std::vector<MEMHANDLE> rows = tbl_row_blocks(tbl_sel.table, &end);
            MEMHANDLE before = rows.empty() ? 0 : mem_h_prev(rows[0]);
            // A new table goes before a table whose cell is current, else
            // after it.
            base = tbl_sel.row1 >= 0 && before ? before : end;
            // The new paragraph is linked after the base block without exchanging contents, so the
            // base keeps its own.
            at_end = true;
        }
        if (!base || !(after = new_paragraph(base, at_end)))
            return 0;
        // The cursor is set to the start of the block after the one the table will follow. Since
        // the table goes between the two, the cursor ends up in the paragraph behind it. This must
        // come before the table is put in, while that block is still the next one.
        if (mode == EDIT_TEXT)
            sel = TEXTSEL{frame, mem_h_next(after), 0, mem_h_next(after), 0};
    }
    if (!tbl_dialog_apply(insert, &d.data, d.data.head_rows, after))
        return 0;
    chp_mark_changed(frame);
    if (frame_host(frame))
        frame_mark_recompose(frame);
    // Outside text mode the text selection is dropped by clearing its frame.
    if (mode != EDIT_TEXT)
        g_model.text_sel.frame = 0;
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    return 1;
}

int16_t prop_column_widths(void) {
    if (!tbl_sel.frame || !tbl_sel.table || tbl_sel.row1 < 0) {
        alert_msg(1, MSG_TBL_NO_CELLS);
        return 0;
    }
    tbl::TABLE t;
    if (!tbl::read_table(tbl_sel.table, &t) || t.rec.cols.empty())
        return 0;
    ColDlg d;
    d.cols = t.rec.cols;
    d.stored = t.rec.cols;
    // With no column selected the dialog opens on the first one, and a column past the end is
    // brought back to the last.
    d.column = tbl_sel.col1 < 0 ? 0 : tbl_sel.col1;
    if (d.column >= static_cast<int>(d.cols.size()))
        d.column = static_cast<int>(d.cols.size()) - 1;
    ColDlg *outer = g_col;
    g_col = &d;
    int answer = run_dialog("WCOLSETG", PROP_COLW_HELP, WCOLSETG);
    g_col = outer;
    if (answer != 1)
        return 0;
    // Only columns that end up fixed count here. One turned from variable to fixed is included, as
    // its word loses the marking bit and so differs from the stored one; one turned to variable is
    // not.
    bool fixed_changed = false;
    for (size_t i = 0; i < d.cols.size(); i++)
        if (!relative(d.cols[i]) && d.cols[i].width != d.stored[i].width)
            fixed_changed = true;
    if (fixed_changed && !prop_colw_warned) {
        prop_colw_warned = 1;
        alert_msg(1, MSG_TBL_COLW_FIXED);
    }
    // The widths are stored after each OK, even when none was changed; if that fails, nothing is
    // marked for recomposing.
    if (!store_columns(tbl_sel.table, d.cols))
        return 0;
    chp_mark_changed(tbl_sel.frame);
    if (frame_host(tbl_sel.frame))
        frame_mark_recompose(tbl_sel.frame);
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    return 1;
}

} // extern "C"
