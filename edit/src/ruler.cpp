// The ruler bar: loading the rulers for the current paragraph or table
// cell, storing what the user dragged back into the paragraph's tag, and
// keeping the rulers' scales in step with the view, the units and the
// user's zero point.
//
// A ruler's zero-point value is the reading of its scale at its start (the
// work area's left or top edge), in micrometres: with the view origin o
// and the scale's zero at page position p it is (o - p) converted.
#include "edit/ruler.h"

#include <cstring>

#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/tag_undo.h"
#include "edit/undo.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/ruler.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/table.h"
#include "render/view.h"
#include "typeset/linenode.h"
#include "win/windows.h"

uint8_t ruler_units = 0;
int16_t ruler_user_zero[2] = {0, 0};
int16_t ruler_last_origin[2] = {0, 0};
int16_t ruler_abs_y = 0;

namespace {

enum { HORIZONTAL = 0, VERTICAL = 1 };
const int kRulerIds[2] = {LMW_RULER_TOP, LMW_RULER_LEFT};
const int kTabSlots = 16;
// Slack beyond the first and the last column within which a line still
// belongs to that column (1/1200 inch).
const int kOuterColumnSlack = 300;

// The unit records by unit code.
const LMWRULERUNIT kUnits[3] = {{25400, 8, 1}, {10000, 4, 1}, {25400, 12, 6}};

// Tab masks of the tag record by ruler tab kind 1..4, as offsets into the
// tab area (106): left, right, centre, decimal.
const int kMaskOfKind[5] = {-1, 0, 4, 2, 6};
// The ruler kind of each mask in the order of the tab area.
const int16_t kKindOfMask[4] = {1, 3, 2, 4};
const int kTabPositions = 8; // from the tab area's start

// Set while the horizontal ruler's zero point stands at a paragraph's text
// edge (not at the page or the user's zero).
bool g_para_zero = false;

LRESULT send(int axis, UINT message, WPARAM word = 0, LPARAM lparam = 0) {
    HWND main = lmw_main_window(0);
    if (!main)
        return 0;
    return SendDlgItemMessage(main, kRulerIds[axis], message, word, lparam);
}

void send_value(int axis, UINT message, int32_t value) {
    send(axis, message, 0, static_cast<LPARAM>(value));
}

int32_t answer(int axis, UINT message, WPARAM word = 0) {
    return static_cast<int32_t>(send(axis, message, word, 0));
}

int16_t view_origin(int axis) {
    return axis == HORIZONTAL ? g_view.origin_x : g_view.origin_y;
}

// The scale's reading at the ruler's start when it reads from the user's
// zero point (or the page's edge when there is none).
void send_page_zero(int axis) {
    int16_t o = view_origin(axis);
    send_value(axis, LMW_RM_SET_ZERO, ruler_to_micro(o - ruler_user_zero[axis]));
    ruler_last_origin[axis] = o;
    if (axis == HORIZONTAL)
        g_para_zero = false;
}

void send_para_zero(int32_t edge) {
    int16_t o = view_origin(HORIZONTAL);
    send_value(HORIZONTAL, LMW_RM_SET_ZERO, ruler_to_micro(o - edge));
    ruler_last_origin[HORIZONTAL] = o;
    g_para_zero = true;
}

// Nothing to show: the markers go, the scales read from the zero point.
void clear_rulers(void) {
    send(HORIZONTAL, LMW_RM_CLEAR);
    send(HORIZONTAL, LMW_RM_INDENTS_ON, 0);
    send(HORIZONTAL, LMW_RM_TABS_ON, 0);
    send(VERTICAL, LMW_RM_CLEAR);
    send(VERTICAL, LMW_RM_MARK_SHOWN, 0);
    send_page_zero(HORIZONTAL);
    send_page_zero(VERTICAL);
}

bool right_page(void) {
    return !g_view.left_page;
}

// In a spread with the right page current, that page is drawn right of the
// left one: its positions on the ruler lie a page width further on.
int32_t spread_shift(void) {
    if (!g_view.two_pages || !right_page())
        return 0;
    const FRAMEREC *base = frame_host(page_first_frame(cur_page));
    return base ? base->w : 0;
}

uint16_t tab_word(const TAGREC &t, int offset) {
    uint16_t v;
    memcpy(&v, t.tabs + offset, 2);
    return v;
}

void set_tab_word(TAGREC &t, int offset, uint16_t v) {
    memcpy(t.tabs + offset, &v, 2);
}

uint16_t left_indent(const TAGREC &t) {
    return right_page() ? t.left_indent_b : t.left_indent_a;
}

uint16_t right_indent(const TAGREC &t) {
    return right_page() ? t.right_indent_b : t.right_indent_a;
}

// The tag's indents and tab stops. Slots left empty before the last stop
// go to the ruler as unshown placeholders, so every stop comes back into
// the slot it came from (its leader setting is kept by slot).
void send_tag(const TAGREC &t) {
    send_value(HORIZONTAL, LMW_RM_SET_LEFT, ruler_to_micro(left_indent(t)));
    send_value(HORIZONTAL, LMW_RM_SET_RIGHT, ruler_to_micro(right_indent(t)));
    send_value(HORIZONTAL, LMW_RM_SET_FIRST, ruler_to_micro(t.indent));
    int16_t kinds[kTabSlots] = {};
    int last = -1;
    for (int slot = 0; slot < kTabSlots; slot++) {
        uint16_t bit = static_cast<uint16_t>(0x8000u >> slot);
        for (int m = 0; m < 4 && !kinds[slot]; m++)
            if (tab_word(t, 2 * m) & bit)
                kinds[slot] = kKindOfMask[m];
        if (kinds[slot])
            last = slot;
    }
    for (int slot = 0; slot <= last; slot++)
        send(HORIZONTAL, LMW_RM_ADD_TAB, static_cast<WPARAM>(kinds[slot]),
             static_cast<LPARAM>(ruler_to_micro(tab_word(t, kTabPositions + 2 * slot))));
}

void send_vertical(const TAGREC &t) {
    bool shown = ruler_abs_y && (t.flags2 & 0x0400);
    send_value(VERTICAL, LMW_RM_SET_MARK, shown ? ruler_to_micro(t.r216) : 0);
}

// The paragraph the rulers work on: the first selected paragraph in
// paragraph mode, the cursor's in text mode. False when there is none.
struct Para {
    NEARPTR frame;
    MEMHANDLE block;
    int16_t n;       // paragraph of an indexed block, else -1
    uint16_t offset; // the cursor, or the paragraph's start
};

bool current_para(Para *p) {
    if (ed_mode == EDITMODE_PARAGRAPH && g_model.sel_paras) {
        const SELENTRY *s =
            reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_paras, sizeof(SELENTRY)));
        if (!s || !s->object)
            return false;
        p->frame = s->frame;
        p->block = s->object;
        p->n = para_is_indexed(p->block) ? s->paragraph : -1;
        uint16_t start = 0, length = 0;
        para_range(p->block, p->n, &start, &length);
        p->offset = start;
        return true;
    }
    if (ed_mode == EDITMODE_TEXT && g_model.text_sel.frame && g_model.text_sel.block) {
        p->frame = g_model.text_sel.frame;
        p->block = g_model.text_sel.block;
        p->offset = g_model.text_sel.start;
        p->n = para_index_at(p->block, p->offset);
        return true;
    }
    return false;
}

// The tag of the current paragraph and a working copy of its record.
NEARPTR current_tag(TAGREC *copy) {
    Para p;
    if (!current_para(&p))
        return 0;
    NEARPTR tag = para_get_tag(p.block, p.n);
    const TAGREC *r = tagrec_host(tag);
    if (!r)
        return 0;
    memcpy(copy, r, sizeof *copy);
    return tag;
}

// The changed copy goes into the tag's record and its cached copy; the
// chapter is formatted again as far as the page shown.
void store_tag(NEARPTR tag, const TAGREC &copy) {
    ptag_store(tag, &copy);
    view_redraw(cur_page_no, 0, 3);
    df_style_changed = 1;
}

// A length the ruler gave back, kept to a 16-bit field.
uint16_t unsigned_field(int32_t micro) {
    int32_t v = ruler_from_micro(micro);
    return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}

int16_t signed_field(int32_t micro) {
    int32_t v = ruler_from_micro(micro);
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Before a store: the tag is saved for undo as a tag settings change.
NEARPTR begin_store(TAGREC *copy) {
    NEARPTR tag = current_tag(copy);
    if (!tag)
        return 0;
    undo_save_tag(tag);
    undo_code = undo_held() ? UNDO_TAG_SETTINGS : 0;
    return tag;
}

} // namespace

int32_t ruler_to_micro(int32_t v) {
    int64_t n = static_cast<int64_t>(v) * 254;
    return static_cast<int32_t>((n + (n < 0 ? -6 : 6)) / 12);
}

int32_t ruler_from_micro(int32_t m) {
    int64_t n = static_cast<int64_t>(m) * 12;
    return static_cast<int32_t>((n + (n < 0 ? -127 : 127)) / 254);
}

void ruler_load_para_at(NEARPTR frame, NEARPTR tag, int16_t line_x) {
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    const TAGREC *t = tagrec_host(tag);
    if (!f || !a || !t) {
        clear_rulers();
        return;
    }
    const MARGCOLS &m = a->margcols[right_page() ? 1 : 0];
    int32_t edge = f->x + m.left;
    int32_t width = f->w - m.left - m.right, column_offset = 0;
    int columns = a->columns > FRAME_MAX_COLUMNS ? FRAME_MAX_COLUMNS : a->columns;
    if (columns > 1 && !(t->flags & TAGF_SPAN_COLUMNS)) {
        int32_t start = edge;
        for (int i = 0; i < columns; i++) {
            int32_t end = start + m.width[i];
            int32_t before = i == 0 ? kOuterColumnSlack : m.gutter[i - 1] / 2;
            int32_t after = i == columns - 1 ? kOuterColumnSlack : m.gutter[i] / 2;
            if (line_x >= start - before && line_x <= end + after) {
                width = m.width[i];
                column_offset = start - edge;
                break;
            }
            if (i < columns - 1)
                start = end + m.gutter[i];
        }
    }
    send_value(HORIZONTAL, LMW_RM_SET_WIDTH, ruler_to_micro(width));
    send_para_zero(edge + column_offset + spread_shift());
    send_tag(*t);
    send_vertical(*t);
}

void ruler_load_para(NEARPTR frame, NEARPTR tag, MEMHANDLE block, uint16_t offset) {
    int16_t x = 0;
    FARPTR line = ed_line_at_offset(frame, block, offset, &x);
    const LINEHDR *h = line ? ts_line_hdr(line) : nullptr;
    if (!h) {
        clear_rulers();
        return;
    }
    ruler_load_para_at(frame, tag, h->x);
}

void ruler_load_cell(NEARPTR tag, int16_t column, MEMHANDLE block) {
    const TAGREC *t = tagrec_host(tag);
    const uint8_t *p = mem_h_addr(block);
    if (!t || !p || mem_h_size(block) < TBLROWHEAD_BYTES || column < 0) {
        clear_rulers();
        return;
    }
    TBLROWHEAD row;
    memcpy(&row, p, sizeof row);
    const uint8_t *r = row.table ? mem_h_addr(row.table) : nullptr;
    uint16_t size = row.table ? mem_h_size(row.table) : 0;
    TBLREC rec;
    if (!r || size < TBLREC_HEAD_BYTES) {
        clear_rulers();
        return;
    }
    memcpy(&rec, r, sizeof rec);
    int count = rec.columns;
    if (rec.col_offset < TBLREC_HEAD_BYTES ||
        rec.col_offset + static_cast<uint32_t>(count) * TBLCOL_BYTES > size || column >= count) {
        clear_rulers();
        return;
    }
    // Fixed widths and shares of all columns, and of those before this one.
    int32_t fixed = 0, shares = 0, fixed_before = 0, shares_before = 0;
    uint16_t own = 0;
    for (int i = 0; i < count; i++) {
        TBLCOL c;
        memcpy(&c, r + rec.col_offset + i * TBLCOL_BYTES, sizeof c);
        bool share = (c.width & TBLW_RELATIVE) != 0;
        int32_t v = c.width & 0x7FFF;
        (share ? shares : fixed) += v;
        if (i < column)
            (share ? shares_before : fixed_before) += v;
        if (i == column)
            own = c.width;
    }
    int32_t free_width = static_cast<int32_t>(row.width) - fixed;
    int32_t width = own & 0x7FFF;
    if ((own & TBLW_RELATIVE) && shares)
        width = (free_width * width / shares) & 0x7FFF;
    else if (own & TBLW_RELATIVE)
        width = 0;
    int32_t offset = fixed_before + row.x + spread_shift();
    if (shares_before && shares)
        offset += free_width * shares_before / shares;
    send_para_zero(offset);
    send_value(HORIZONTAL, LMW_RM_SET_WIDTH, ruler_to_micro(width));
    send_tag(*t);
}

void ruler_load(int16_t) {
    Para p;
    if (!current_para(&p)) {
        clear_rulers();
        return;
    }
    send(HORIZONTAL, LMW_RM_INDENTS_ON, 1);
    send(HORIZONTAL, LMW_RM_TABS_ON, 1);
    send(VERTICAL, LMW_RM_MARK_SHOWN, ruler_abs_y ? 1 : 0);
    send(HORIZONTAL, LMW_RM_CLEAR);
    send(VERTICAL, LMW_RM_CLEAR);
    NEARPTR tag = para_get_tag(p.block, p.n);
    if (p.n >= 0)
        ruler_load_cell(tag, p.n, p.block);
    else
        ruler_load_para(p.frame, tag, p.block, p.offset);
}

void ruler_store_tabs(void) {
    TAGREC t;
    NEARPTR tag = begin_store(&t);
    if (!tag)
        return;
    for (int m = 0; m < 4; m++)
        set_tab_word(t, 2 * m, 0);
    int32_t count = answer(HORIZONTAL, LMW_RM_TAB_COUNT);
    if (count > kTabSlots)
        count = kTabSlots;
    for (int j = count - 1; j >= 0; j--) {
        int32_t kind = answer(HORIZONTAL, LMW_RM_TAB_KIND, static_cast<WPARAM>(j));
        int32_t pos = answer(HORIZONTAL, LMW_RM_TAB_POS, static_cast<WPARAM>(j));
        if (kind < 1 || kind > 4)
            continue; // an empty slot stays empty; the others keep theirs
        int mask = kMaskOfKind[kind];
        set_tab_word(t, mask, static_cast<uint16_t>(tab_word(t, mask) | (0x8000u >> j)));
        set_tab_word(t, kTabPositions + 2 * j, unsigned_field(pos));
    }
    store_tag(tag, t);
}

void ruler_store_indents(void) {
    TAGREC t;
    NEARPTR tag = begin_store(&t);
    if (!tag)
        return;
    uint16_t left = unsigned_field(answer(HORIZONTAL, LMW_RM_GET_LEFT));
    uint16_t right = unsigned_field(answer(HORIZONTAL, LMW_RM_GET_RIGHT));
    if (right_page()) {
        t.left_indent_b = left;
        t.right_indent_b = right;
    } else {
        t.left_indent_a = left;
        t.right_indent_a = right;
    }
    t.indent = signed_field(answer(HORIZONTAL, LMW_RM_GET_FIRST));
    store_tag(tag, t);
}

void ruler_store_vertical(void) {
    if (!ruler_abs_y)
        return;
    TAGREC t;
    NEARPTR tag = begin_store(&t);
    if (!tag)
        return;
    t.r216 = unsigned_field(answer(VERTICAL, LMW_RM_GET_MARK));
    if (t.r216)
        t.flags2 = static_cast<uint16_t>(t.flags2 | 0x0400);
    else
        t.flags2 = static_cast<uint16_t>(t.flags2 & ~0x0400);
    store_tag(tag, t);
}

void ruler_scroll(int16_t bar) {
    int axis = bar == WM_HSCROLL ? HORIZONTAL : VERTICAL;
    int16_t o = view_origin(axis);
    if (o == ruler_last_origin[axis])
        return;
    bool reads_page = axis == VERTICAL || !g_para_zero;
    if (o == 0 && ruler_user_zero[axis] == 0 && reads_page) {
        send_value(axis, LMW_RM_SET_ZERO, 0);
    } else {
        int32_t zero = answer(axis, LMW_RM_GET_ZERO);
        send_value(axis, LMW_RM_SET_ZERO, zero + ruler_to_micro(o - ruler_last_origin[axis]));
    }
    ruler_last_origin[axis] = o;
}

void ruler_set_units(void) {
    int codes[2] = {ruler_units & 0x0F, ruler_units >> 4};
    for (int axis = HORIZONTAL; axis <= VERTICAL; axis++) {
        LMWRULERUNIT unit = kUnits[codes[axis] < 3 ? codes[axis] : 0];
        send(axis, LMW_RM_SET_UNIT, 0, reinterpret_cast<LPARAM>(&unit));
        send_page_zero(axis);
    }
}

extern "C" void USERDEFRULERORIGIN(int16_t dx, int16_t dy) {
    int16_t d[2] = {dx, dy};
    bool set = dx || dy;
    for (int axis = HORIZONTAL; axis <= VERTICAL; axis++) {
        int16_t o = view_origin(axis);
        if (set) {
            int32_t zero = -ruler_to_micro(d[axis]);
            send_value(axis, LMW_RM_SET_ZERO, zero);
            ruler_user_zero[axis] = static_cast<int16_t>(o - ruler_from_micro(zero));
            ruler_last_origin[axis] = o;
        } else {
            ruler_user_zero[axis] = 0;
            send_page_zero(axis);
        }
    }
    g_para_zero = false;
}
