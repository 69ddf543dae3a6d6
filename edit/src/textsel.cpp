// The text cursor of text mode: positions in the text stream and their
// order, stepping over characters, attribute records and embedded items,
// hit testing from the mouse to a text position, clicks, drags and
// shift-clicks, the queued cursor moves of the keystroke handler, the cursor
// bar and the selection highlight drawn by inversion, and the menus after
// the cursor moved. The selection is the model's g_model.text_sel.
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "edit/undo.h"
#include "lmwinlib/input.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/view.h"
#include "typeset/linenode.h"

// Keeps the text cursor and the selection in step between stream offsets and the composed lines on
// screen. g_model.text_sel holds the two ends and ed_cursor_view what is drawn and where. Drawing
// is by inversion, so the same call draws and erases; a drawn cursor has to be hidden before its
// ends or the view change. Clicks run through ed_hit_test and ed_hit_offset into drag_select,
// while keystrokes collect in move_chars and move_lines until ed_apply_pending_moves turns them
// into a new position. ed_cursor_state_update then brings ruler and menus into line.
CURSORVIEW ed_cursor_view = {};
// Starts at the value ed_cursor_state_update uses for no cursor, so an unforced call before any
// cursor exists leaves the menus alone.
int16_t ed_cursor_message = 1036;

namespace {

// A looped chain ends the walk here.
constexpr unsigned kGuard = 65536;

// When p is null len is 0 as well, so a loop bounded by len never touches it.
struct Text {
    const uint8_t *p;
    uint16_t len;
};

// The block's bytes; valid until the next mapping of the paged memory.
Text text_of(MEMHANDLE block) {
    if (!block)
        return Text{nullptr, 0};
    const uint8_t *p = mem_h_addr(block);
    return Text{p, p ? mem_h_size(block) : (uint16_t)0};
}

// Codes the cursor passes without using up a step; stepping in both directions treats them as part
// of the character before them.
bool uncounted(uint8_t c) {
    return c == 3 || c == 5 || c == 7 || c == TXT_HYPH_POINT;
}

// The end of the unit at pos: one code, a whole attribute record or a whole
// embedded item; the block end for a cut unit.
uint16_t unit_end(const Text &t, uint16_t pos) {
    // Every code but an attribute record's or an item's is one byte.
    if (pos < t.len && t.p[pos] != TXT_ATTR && t.p[pos] != TXT_ITEM)
        return (uint16_t)(pos + 1);
    uint16_t next = pos;
    int c = txt_step(t.p, t.len, pos, &next);
    // An item's length is asked of txt_item_end, which is negative for an item cut off by the
    // block's end.
    if (c == TXT_ITEM) {
        int32_t e = txt_item_end(t.p, t.len, pos);
        return e < 0 ? t.len : (uint16_t)e;
    }
    if (c < 0)
        return t.len;
    return next;
}

// The first text offset of the paragraph holding offset.
uint16_t para_first(MEMHANDLE block, uint16_t offset) {
    uint16_t start = 0, length = 0;
    // Only an indexed block has its paragraph ranges looked up; in any other the paragraph starts
    // at 0.
    if (para_is_indexed(block)) {
        para_range_at(block, offset, &start, &length);
        return start;
    }
    return 0;
}

int16_t screen_ws(void) {
    return g_view.ws;
}

bool text_line(const LINEHDR &h) {
    return (h.kind & LN_KIND_MASK) == LN_LINE;
}

// The offsets of the line's block that its runs show: [start, end).
bool line_span(const LINEHDR &h, uint16_t *start, uint16_t *end) {
    // Takes the smallest start and the largest end over the runs, so they need not be in text
    // order: runs at 20 to 25 and 10 to 20 give [10, 25). Both outputs stay unset when it returns
    // false.
    bool found = false;
    FARPTR run = h.first_run;
    for (int k = 0; k < h.runs && run; k++) {
        RUNNODE *rn = ts_run_node(run);
        if (!rn)
            break;
        RUNREC r = rn->r;
        run = rn->next;
        // Such a run shows its own data, so its offsets do not refer to the block's text and would
        // spoil the span.
        if (r.tflags & RUNT_OWN_DATA)
            continue;
        uint16_t e = (uint16_t)(r.text + r.count);
        if (!found || r.text < *start)
            *start = r.text;
        if (!found || e > *end)
            *end = e;
        found = true;
    }
    return found;
}

// The host's hook takes precedence; without it the buttons are read directly.
int16_t track(void) {
    if (g_drag_host.track_release)
        return g_drag_host.track_release(1);
    int16_t buttons = 0;
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    return buttons;
}

// XOR fill of a device rectangle.
void invert(const MDLRECT &r) {
    int16_t ws = screen_ws();
    if (ws <= 0 || r.w <= 0 || r.h <= 0)
        return;
    // Mode 3 is XOR, so a second fill of the same rectangle restores the pixels. Mode 1, replace,
    // is set again at the end for other drawing on this workstation.
    vswr_mode(ws, 3);
    vsf_interior(ws, 1);
    vsf_color(ws, 1);
    // VDI takes both corners as inclusive, hence the - 1: a bar at x 10 with width 1 runs from 10
    // to 10.
    int16_t p[4] = {r.x, r.y, (int16_t)(r.x + r.w - 1), (int16_t)(r.y + r.h - 1)};
    vr_recfl(ws, p);
    vswr_mode(ws, 1);
    if (ed_frame_host.screen_changed)
        ed_frame_host.screen_changed(&r);
}

// The rotation of the line's paragraph.
int16_t line_rotation(FARPTR line) {
    LINEHDR *h = ts_line_hdr(line);
    if (!h || !h->tag)
        return 0;
    const TAGREC *t = tagrec_host(h->tag);
    // Only quarter turns count: 4500 is reduced to 900, while 450 is treated as unturned.
    int16_t r = t ? (int16_t)(t->rotation % 3600) : 0;
    return r == 900 || r == 1800 || r == 2700 ? r : 0;
}

} // namespace

// ---- Positions ----

int ed_code_at(MEMHANDLE block, uint16_t offset) {
    Text t = text_of(block);
    return t.p && offset < t.len ? t.p[offset] : -1;
}

// Walks whole units from the paragraph's start, because a byte inside an attribute record or item
// may happen to equal the end code. end_code receives the offset of the end code itself. Returns
// 0, with both outputs unset, when none is found.
int ed_para_bounds(MEMHANDLE block, uint16_t offset, uint16_t *start, uint16_t *end_code) {
    uint16_t first = para_first(block, offset);
    Text t = text_of(block);
    if (!t.p)
        return 0;
    for (uint16_t p = first; p < t.len;) {
        if (t.p[p] == TXT_PARA_END) {
            *start = first;
            *end_code = p;
            return 1;
        }
        uint16_t n = unit_end(t, p);
        // A unit that does not advance would loop for ever, so the walk gives up.
        if (n <= p)
            break;
        p = n;
    }
    return 0;
}

// Gives the paragraph's bounds and the position one step left of offset in a single walk, with the
// same stepping rule as ed_step_left.
int ed_para_bounds_left(MEMHANDLE block, uint16_t offset, uint16_t *start, uint16_t *end_code,
                        uint16_t *left) {
    uint16_t first = para_first(block, offset);
    Text t = text_of(block);
    *left = offset;
    if (!t.p)
        return 0;
    // The step left ends at the last unit that starts before the target:
    // the offset less the uncounted codes before it.
    uint16_t target = offset < t.len ? offset : t.len;
    while (target > first && uncounted(t.p[target - 1]))
        target--;
    uint16_t last = first;
    for (uint16_t p = first; p < t.len;) {
        if (t.p[p] == TXT_PARA_END) {
            *start = first;
            *end_code = p;
            // At the paragraph's start, or beyond its end code, there is no step inside this
            // paragraph and *left stays equal to offset.
            if (offset > first && offset <= p)
                *left = last;
            return 1;
        }
        uint16_t n = unit_end(t, p);
        if (n <= p)
            break;
        // Still moving forward, this ends up as the last unit that starts before the target.
        if (p < target)
            last = p;
        p = n;
    }
    return 0;
}

// Takes up to n steps left inside one paragraph. Units can be found only by walking forward, so
// their starts are collected once rather than walking again for every step. Returns 0 when the
// paragraph has no end code, and 1 with *steps 0 when offset lies beyond it.
int ed_steps_left(MEMHANDLE block, uint16_t offset, int n, int32_t stop, uint16_t *to, int *steps) {
    *to = offset;
    *steps = 0;
    uint16_t first = para_first(block, offset);
    Text t = text_of(block);
    if (!t.p)
        return 0;
    // The units that start before the offset, and the paragraph's end code.
    std::vector<uint16_t> units;
    bool ended = false;
    for (uint16_t p = first; p < t.len;) {
        if (t.p[p] == TXT_PARA_END) {
            ended = offset <= p;
            if (!ended)
                return 1; // beyond the end code: none
            break;
        }
        uint16_t next = unit_end(t, p);
        if (next <= p)
            break;
        if (p < offset)
            units.push_back(p);
        p = next;
    }
    if (!ended)
        return 0;
    uint16_t c = offset;
    size_t k = units.size(); // units[0, k) start before c
    for (int i = 0; i < n; i++) {
        // A negative stop means no limit. Once the limit is reached all n steps are reported as
        // used, so the caller does not carry on into the paragraph before.
        if (stop >= 0 && c <= stop) {
            *steps = n; // the rest do nothing
            break;
        }
        // At the paragraph's start *steps stays below n, which tells the caller how many steps are
        // left over.
        if (c <= first)
            break;
        // One step left: past the uncounted codes before c, then the unit
        // that last starts before them.
        uint16_t target = c;
        while (target > first && uncounted(t.p[target - 1]))
            target--;
        // With units at 0, 1 and 2 and an uncounted code at 2, a step from 3 has target 2, drops
        // unit 2 and lands on 1: the character and its mark go together.
        while (k > 0 && units[k - 1] >= target)
            k--;
        c = k > 0 ? units[k - 1] : first;
        ++*steps;
    }
    *to = c;
    return 1;
}

// Moves over one counted unit and the uncounted codes on both sides of it. With a letter at 0, a
// mark at 1 and a letter at 2, a step from 0 lands on 2, and ed_step_left from 2 returns to 0. An
// offset beyond the text is clamped to its length.
uint16_t ed_step_right(MEMHANDLE block, uint16_t offset) {
    Text t = text_of(block);
    if (!t.p || offset >= t.len)
        return offset > t.len ? t.len : offset;
    uint16_t p = offset;
    while (p < t.len && uncounted(t.p[p]))
        p++;
    if (p < t.len)
        p = unit_end(t, p);
    while (p < t.len && uncounted(t.p[p]))
        p++;
    return p;
}

uint16_t ed_step_left(MEMHANDLE block, uint16_t offset) {
    // Looking up offset - 1 lets a position at the start of a paragraph in an indexed block step
    // back into the paragraph before it.
    uint16_t first = para_first(block, offset ? (uint16_t)(offset - 1) : 0);
    Text t = text_of(block);
    if (!t.p || offset == 0)
        return 0;
    if (offset > t.len)
        offset = t.len;
    uint16_t target = offset;
    while (target > first && uncounted(t.p[target - 1]))
        target--;
    // The unit that ends at (or last starts before) the target.
    uint16_t last = first;
    // The stream can be read only forwards, since the end of a record does not show where it
    // began, so each step left walks from the paragraph's start.
    for (uint16_t p = first; p < target;) {
        uint16_t n = unit_end(t, p);
        if (n <= p)
            break;
        last = p;
        p = n;
    }
    return last;
}

// Negative when a comes before b, positive when after. Within a block the result is the distance;
// across blocks only the sign has meaning, taken from whichever block the frame's chain reaches
// first. Two different blocks that are both outside the chain give 0.
int ed_pos_order(NEARPTR frame, MEMHANDLE block_a, MEMHANDLE block_b, uint16_t offset_a, uint16_t offset_b) {
    if (block_a == block_b)
        return (int)offset_a - (int)offset_b;
    FRAMEREC *f = frame_host(frame);
    MEMHANDLE b = f ? f->text : 0;
    for (unsigned guard = 0; b && guard < kGuard; guard++) {
        if (b == block_a)
            return -1;
        if (b == block_b)
            return 1;
        b = txt_next_block(b);
    }
    return 0;
}

// No cursor at all also counts as empty, so callers that need a cursor must test the frame
// themselves.
int ed_sel_empty(void) {
    const TEXTSEL &s = g_model.text_sel;
    return !s.frame || (s.block == s.end_block && s.start == s.end);
}

// Returns 1 when there is no cursor or txt_check_locked reports the block, and 0 otherwise. The 0
// path also marks the chapter as changed, so ask only when an edit is about to follow.
int ed_text_editable(void) {
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame || txt_check_locked(s.block))
        return 1;
    chp_mark_changed(s.frame);
    return 0;
}

// ---- Cursor bar and highlight ----

namespace {

// The device rectangle of the cursor bar at device x of a line: one pixel
// across the line's height, 2 pixels longer at both ends; lying in a
// paragraph turned by 900 or 2700 the bar runs across.
MDLRECT cursor_rect(FARPTR line, int16_t x) {
    MDLRECT r{};
    ed_line_rect(line, &r);
    int16_t rot = line_rotation(line);
    // A side effect of every call: the view remembers the rotation of the line the bar was last
    // computed for.
    ed_cursor_view.rotation = rot;
    // On such a line the text runs vertically, so the distance x - r.x along the line is taken off
    // y, and the bar becomes a one-pixel-high strip across the line's width. Elsewhere a line at y
    // 100 with height 12 gives a bar from 98, 16 high.
    if (rot == 900 || rot == 2700) {
        LINEHDR h = *ts_line_hdr(line);
        int16_t y = (int16_t)(rnd_world_y((h.depth < 0 ? -h.depth : h.depth) + h.shift) - (x - r.x));
        return MDLRECT{(int16_t)(r.x - 2), y, (int16_t)(r.w + 4), 1};
    }
    return MDLRECT{x, (int16_t)(r.y - 2), 1, (int16_t)(r.h + 4)};
}

// Draws the bar when it is off and erases it when it is on; the only difference is the flag
// flipped at the end.
void toggle_bar(void) {
    const TEXTSEL &s = g_model.text_sel;
    CURSORVIEW &v = ed_cursor_view;
    // The request is served only while the bar is off, because scrolling with it drawn would carry
    // its inverted pixels along.
    if (v.scroll_request && !v.drawn) {
        // The view first scrolls to show where the cursor is going.
        v.scroll_request = 0;
        int16_t x = 0;
        FARPTR at = ed_line_at_offset(s.frame, s.block, s.start, &x);
        if (at && g_view.work[2] > 0 && g_view.work[3] > 0) {
            MDLRECT r = cursor_rect(at, x);
            const int16_t ox = g_view.origin_x, oy = g_view.origin_y;
            ed_scroll_to_rect(&r);
            // The cached x is in device units and goes stale as soon as the view scrolls. It is
            // restored below only when the origin did not move.
            v.cached_line = 0;
            if (g_view.origin_x == ox && g_view.origin_y == oy) {
                // Not scrolled: the place just found stands.
                v.cached_line = at;
                v.cached_x = x;
                v.cached_block = s.block;
                v.cached_offset = s.start;
            }
        }
    }
    FARPTR line = 0;
    int16_t x = 0;
    // The cache spares the search for the line and makes the erasing call hit the same pixels as
    // the drawing one. It is keyed by block and offset only, so whoever recomposes or scrolls must
    // have dropped it, as ed_hide_cursor does.
    if (v.cached_line && v.cached_block == s.block && v.cached_offset == s.start) {
        line = v.cached_line;
        x = v.cached_x;
    } else {
        line = ed_line_at_offset(s.frame, s.block, s.start, &x);
        v.cached_line = line;
        v.cached_x = x;
        v.cached_block = s.block;
        v.cached_offset = s.start;
    }
    // An offset that is not composed has no place on screen; the drawn flag is left alone because
    // nothing was inverted.
    if (!line)
        return;
    v.cursor_line = v.end_line = line;
    v.cursor_x = v.end_x = x;
    invert(cursor_rect(line, x));
    v.drawn ^= 1;
}

} // namespace

// Flips the bar for an empty selection or the highlight for any other. ed_show_cursor and
// ed_hide_cursor guard it with the drawn flag, so use those unless a bare flip is wanted.
void ed_toggle_cursor(void) {
    TEXTSEL &s = g_model.text_sel;
    CURSORVIEW &v = ed_cursor_view;
    if (!s.frame)
        return;
    if (ed_sel_empty()) {
        toggle_bar();
        return;
    }
    v.cursor_line = ed_line_at_offset(s.frame, s.block, s.start, &v.cursor_x);
    v.end_line = ed_line_at_offset(s.frame, s.end_block, s.end, &v.end_x);
    if (!v.cursor_line || !v.end_line) {
        s.frame = 0; // the ends are no longer composed: the cursor goes
        v.drawn = 0;
        return;
    }
    view_highlight_range(s.frame, v.cursor_line, v.cursor_x, v.end_line, v.end_x, v.end_line, 0);
    v.drawn ^= 1;
}

void ed_show_cursor(void) {
    if (g_model.text_sel.frame && !ed_cursor_view.drawn)
        ed_toggle_cursor();
}

// May be called repeatedly. The flag is cleared even if the toggle found no line, and the cached
// line is dropped, because text or view may change before the next ed_show_cursor.
void ed_hide_cursor(void) {
    if (g_model.text_sel.frame && ed_cursor_view.drawn)
        ed_toggle_cursor();
    ed_cursor_view.drawn = 0;
    ed_cursor_view.cached_line = 0;
}

void ed_clear_text_sel(void) {
    // The highlight must come off while the selection still says where it is; after the reset its
    // place would be unknown.
    ed_hide_cursor();
    g_model.text_sel = TEXTSEL{};
    ed_cursor_view = CURSORVIEW{};
    ed_text_selected = 0;
}

// ---- Hit testing ----

uint16_t ed_hit_offset(FARPTR line, int16_t device_x, int16_t *out_x) {
    *out_x = 0;
    // Measures the line unit by unit and returns the unit boundary nearest to device_x, with that
    // boundary's own x in *out_x. Returns 0 for a line without text of its block.
    LINEHDR *hp = ts_line_hdr(line);
    if (!hp)
        return 0;
    LINEHDR h = *hp;
    uint16_t start = 0, end = 0;
    if (!line_span(h, &start, &end))
        return 0;
    // The end code is left out, so a click beyond the paragraph's last character puts the cursor
    // before the code rather than after it.
    if (end > start && ed_code_at(h.para, (uint16_t)(end - 1)) == TXT_PARA_END)
        end = (uint16_t)(end - 1);
    int16_t x0 = rnd_world_x(h.aligned_x);
    uint16_t pos = start;
    // rnd_draw_line is used here for the x it returns for an offset, so hits agree with the drawn
    // text.
    int16_t x = rnd_draw_line(screen_ws(), line, x0, (int16_t)pos);
    for (unsigned guard = 0; pos < end && guard < 4096; guard++) {
        uint16_t next = ed_step_right(h.para, pos);
        // The last step may run past this line's text; the position then stays at the last
        // boundary inside it.
        if (next <= pos || next > end)
            break;
        int16_t nx = rnd_draw_line(screen_ws(), line, x0, (int16_t)next);
        // The midpoint decides: between boundaries at 100 and 110, a click at 104 stays before the
        // character and one at 105 goes after it.
        if (device_x < (x + nx) / 2)
            break;
        pos = next;
        x = nx;
    }
    *out_x = x;
    return pos;
}

// Finds the column nearest to the mouse, then the nearest text line in it, then the offset in that
// line. Points outside the text thus still give a position, which drags depend on. Returns 0, with
// the outputs untouched, when the frame holds no text to hit or exact forbids the place.
FARPTR ed_hit_test(int exact, NEARPTR frame, MEMHANDLE *out_block, uint16_t *out_offset, int16_t *out_x) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    switch (f->kind & FK_KIND_MASK) {
    case FK_LINE_ART:
    case FK_IMAGE:
    case FK_EMPTY:
    case FK_OLE:
    case FK_DCS:
        return 0;
    default:
        break;
    }
    int16_t mx = 0, my = 0;
    lmw_mouse_state(&mx, &my, nullptr, nullptr);
    // The nearest column of the frame, in device units.
    MDLRECT column{0, 0, 0, 0};
    int32_t best = -1;
    NEARPTR a = f->columns;
    for (unsigned guard = 0; a && guard < 256; guard++) {
        RECTREC *r = rect_host(a);
        if (!r)
            break;
        if (r->w > 0 && r->h > 0 && r->column != AREA_NOT_COLUMN) {
            MDLRECT page{r->x, r->y, r->w, r->h}, d{};
            view_rect_to_screen(&page, &d);
            // Inside the column the distance is 0. For a column at 50 with width 100, x 30 is 20
            // away and x 160 is 11 away, counted from the last pixel, 149.
            int32_t dx = mx < d.x ? d.x - mx : (mx >= d.x + d.w ? mx - (d.x + d.w - 1) : 0);
            int32_t dy = my < d.y ? d.y - my : (my >= d.y + d.h ? my - (d.y + d.h - 1) : 0);
            int32_t dist = (dx > 16383 ? 16383 : dx) + (dy > 16383 ? 16383 : dy);
            // A negative best means nothing found yet; among equal distances the later column
            // wins.
            if (best < 0 || dist <= best) {
                best = dist;
                column = d;
            }
            if (dist == 0)
                break;
        }
        a = r->next;
    }
    // The nearest text line in that column.
    FARPTR hit = 0;
    int32_t hit_dist = -1;
    FARPTR node = f->lines;
    for (unsigned guard = 0; node && guard < kGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        LINEHDR h = *hp;
        if (text_line(h)) {
            MDLRECT r{};
            ed_line_rect(node, &r);
            // Without a usable column every text line of the frame is a candidate.
            bool in_column = best < 0 || (r.y < column.y + column.h && r.y + r.h > column.y &&
                                          r.x < column.x + column.w && r.x + r.w >= column.x);
            if (in_column) {
                int32_t dx = mx < r.x ? r.x - mx : (mx > r.x + r.w ? mx - (r.x + r.w) : 0);
                int32_t dy = my < r.y ? r.y - my : (my >= r.y + r.h ? my - (r.y + r.h - 1) : 0);
                // A line level with the point beats any that is not.
                int32_t dist = dy == 0 ? dx : 0x10000 + dx + dy;
                if (hit_dist < 0 || dist <= hit_dist) {
                    hit = node;
                    hit_dist = dist;
                }
                if (dx == 0 && dy == 0)
                    break;
            }
        }
        node = h.next;
    }
    if (!hit)
        return 0;
    LINEHDR h = *ts_line_hdr(hit);
    int16_t x = 0;
    uint16_t offset = ed_hit_offset(hit, mx, &x);
    // Returning 0 here makes drag_select keep the selection it has, while the mouse may wander
    // over other cells.
    if (exact && para_is_indexed(h.para)) {
        // Within a table a drag stays in the cursor's cell.
        const TEXTSEL &s = g_model.text_sel;
        if (h.para != s.block || para_index_at(h.para, offset) != para_index_at(s.block, s.start))
            return 0;
    }
    *out_block = h.para;
    *out_offset = offset;
    *out_x = x;
    return hit;
}

// ---- Clicks and drags ----

namespace {

// Follows the mouse while the button is held: the selection runs from the
// anchor to the position under the mouse, the earlier end first.
// Outside the work area, or on the window's edge strip, a drag scrolls the
// view: the highlight comes off first and is drawn again after.
bool drag_scroll(void) {
    const int16_t *w = g_view.work, *win = g_view.win;
    // With no work area there is nothing to scroll.
    if (w[2] <= 0 || w[3] <= 0)
        return false;
    int16_t x = 0, y = 0;
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    bool outside = x < w[0] || y < w[1] || x > w[0] + w[2] || y > w[1] + w[3];
    // The window's outermost pixels count as outside, so a drag scrolls even where the work area
    // reaches the window's edge and the mouse cannot get beyond it.
    bool edge = x <= win[0] || y <= win[1] || x >= win[0] + win[2] - 1 || y >= win[1] + win[3] - 1;
    if (!outside && !edge)
        return false;
    // The origin is compared afterwards, because the scroll may have no effect, for instance at a
    // limit, and the caller repaints only for a real move.
    int16_t ox = g_view.origin_x, oy = g_view.origin_y;
    ed_hide_cursor();
    ed_drag_autoscroll();
    ed_show_cursor();
    return g_view.origin_x != ox || g_view.origin_y != oy;
}

// Runs until the button is released. The anchor stays fixed while the other end follows the mouse,
// and the selection changes only when a position was found.
void drag_select(NEARPTR frame, MEMHANDLE anchor_block, uint16_t anchor) {
    TEXTSEL &s = g_model.text_sel;
    bool scrolled = false;
    for (unsigned guard = 0; guard < 100000; guard++) {
        // drag_scroll has to stand first: in the other order the || would skip it after the first
        // scroll and the view would stop moving.
        scrolled = drag_scroll() || scrolled;
        MEMHANDLE b = 0;
        uint16_t o = 0;
        int16_t x = 0;
        if (ed_hit_test(1, frame, &b, &o, &x)) {
            TEXTSEL next = s;
            next.frame = frame;
            // TEXTSEL keeps the earlier end first, so a drag back past the anchor swaps the two
            // ends.
            if (ed_pos_order(frame, anchor_block, b, anchor, o) <= 0)
                next = TEXTSEL{frame, anchor_block, anchor, b, o};
            else
                next = TEXTSEL{frame, b, o, anchor_block, anchor};
            // Redrawing only on a change keeps the highlight from flickering while the mouse
            // rests.
            if (next.block != s.block || next.start != s.start || next.end_block != s.end_block ||
                next.end != s.end) {
                // Erasing works out the highlight from s, so it must happen before s is replaced.
                ed_hide_cursor();
                s = next;
                ed_show_cursor();
            }
        }
        if (!(track() & 1))
            break;
    }
    // Needed when the selection never changed: ed_text_click has hidden the cursor and the loop
    // had no reason to draw it.
    ed_show_cursor();
    if (scrolled && ed_frame_host.repaint)
        ed_frame_host.repaint();
}

bool near_point(int16_t x0, int16_t y0) {
    int16_t x = 0, y = 0;
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    // Up to 2 pixels of movement each way still counts as a click; 3 starts a drag.
    return std::abs(x - x0) <= 2 && std::abs(y - y0) <= 2;
}

} // namespace

// Places the cursor, starts a drag, or with shift extends the selection. A click that hits no text
// removes the cursor. Every path ends by updating the menus.
void ed_text_click(NEARPTR frame, int16_t shift) {
    TEXTSEL &s = g_model.text_sel;
    MEMHANDLE b = 0;
    uint16_t o = 0;
    int16_t x = 0;
    if (!ed_hit_test(0, frame, &b, &o, &x)) {
        ed_clear_text_sel();
        ed_cursor_state_update(1);
        return;
    }
    int16_t mx = 0, my = 0, buttons = 0;
    lmw_mouse_state(&mx, &my, &buttons, nullptr);
    int16_t ax = 0, ex = 0;
    // Extending needs a selection in this very frame with both ends composed; otherwise a
    // shift-click acts as a plain click.
    bool located = s.frame == frame && ed_line_at_offset(frame, s.block, s.start, &ax) &&
                   ed_line_at_offset(frame, s.end_block, s.end, &ex);
    if ((shift & 3) && located) {
        // Extend from the end farther from the click.
        bool before = ed_pos_order(frame, b, s.block, o, s.start) < 0;
        // For a selection from 10 to 20, a click at 5 anchors at 20 and gives 5 to 20, while a
        // click at 15 or 30 anchors at 10.
        MEMHANDLE anchor_block = before ? s.end_block : s.block;
        uint16_t anchor = before ? s.end : s.start;
        drag_select(frame, anchor_block, anchor);
    } else {
        ed_hide_cursor();
        // Both ends start at the hit position, so a release without movement leaves a plain cursor
        // there.
        s = TEXTSEL{frame, b, o, b, o};
        bool dragged = false;
        while (buttons & 1) {
            if (!near_point(mx, my)) {
                dragged = true;
                drag_select(frame, b, o);
                break;
            }
            buttons = track();
        }
        // After a drag the cursor is already on screen, drawn by drag_select.
        if (!dragged)
            ed_show_cursor();
    }
    ruler_load(0);
    ed_cursor_state_update(1);
}

// The mouse pressed in the main window in text mode: the frame under it.
extern "C" void ed_click(void) {
    ed_click_frame();
}

// ---- Queued moves ----

namespace {

// The first position of the next paragraph after the one holding offset
// that is composed in the frame; false when there is none.
bool next_para_start(NEARPTR frame, MEMHANDLE *block, uint16_t *offset) {
    uint16_t start = 0, end = 0;
    // In an indexed block the next paragraph starts right after this one's end code, provided the
    // block has more text there.
    if (para_is_indexed(*block) && ed_para_bounds(*block, *offset, &start, &end) &&
        end + 1u < mem_h_size(*block)) {
        *offset = (uint16_t)(end + 1);
        return true;
    }
    MEMHANDLE n = txt_next_block(*block);
    // A block that is not composed in this frame has no line to carry the cursor, so the move is
    // refused.
    int16_t x = 0;
    if (!n || !ed_line_at_offset(frame, n, 0, &x))
        return false;
    uint16_t first = para_first(n, 0);
    if (para_is_indexed(n)) {
        // The paragraph index precedes the text in such a block, so the first position is
        // text_start and not 0.
        PARAINDEX *pi = reinterpret_cast<PARAINDEX *>(mem_h_addr(n));
        first = pi ? pi->text_start : 0;
    }
    *block = n;
    *offset = first;
    return true;
}

// The last position (before its end code) of the paragraph before.
bool prev_para_end(NEARPTR frame, MEMHANDLE *block, uint16_t *offset) {
    uint16_t start = 0, end = 0;
    if (para_is_indexed(*block)) {
        ed_para_bounds(*block, *offset, &start, &end);
        PARAINDEX *pi = reinterpret_cast<PARAINDEX *>(mem_h_addr(*block));
        // The byte before this paragraph's start is the end code of the one before. At text_start
        // there is none in this block, and the search goes on in the previous block.
        if (pi && start > pi->text_start) {
            *offset = (uint16_t)(start - 1);
            return true;
        }
    }
    MEMHANDLE p = txt_prev_block(*block);
    if (!p)
        return false;
    uint16_t size = mem_h_size(p);
    int16_t x = 0;
    // The target is the block's last byte, its final end code, and it is accepted only if this
    // frame has it on a composed line.
    if (!size || !ed_line_at_offset(frame, p, (uint16_t)(size - 1), &x))
        return false;
    *block = p;
    *offset = (uint16_t)(size - 1);
    return true;
}

// The frame's first text position.
void frame_start(NEARPTR frame, MEMHANDLE *block, uint16_t *offset) {
    // A frame record or attribute that cannot be found gives 0 for its part.
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    *block = f ? f->text : 0;
    *offset = a ? a->text_start : 0;
}

// Crossing from the end of one paragraph to the start of the next uses up one step, like a
// character. The move ends early, keeping what was reached, when there is no further paragraph.
void move_right(NEARPTR frame, MEMHANDLE *block, uint16_t *offset, int n) {
    for (int k = 0; k < n; k++) {
        uint16_t start = 0, end = 0;
        if (!ed_para_bounds(*block, *offset, &start, &end))
            return;
        if (*offset < end) {
            *offset = ed_step_right(*block, *offset);
            // Keeps a step from carrying the cursor past the end code.
            if (*offset > end)
                *offset = end;
        } else if (!next_para_start(frame, block, offset)) {
            return;
        }
    }
}

void move_left(NEARPTR frame, MEMHANDLE *block, uint16_t *offset, int n) {
    for (int k = 0; k < n; k++) {
        MEMHANDLE fb;
        uint16_t fo;
        frame_start(frame, &fb, &fo);
        // The frame's own text may start after the beginning of its block, so this limit is tested
        // before every step.
        if (*block == fb && *offset <= fo)
            return;
        uint16_t start = 0, end = 0;
        if (!ed_para_bounds(*block, *offset, &start, &end))
            return;
        if (*offset > start)
            *offset = ed_step_left(*block, *offset);
        else if (!prev_para_end(frame, block, offset))
            return;
    }
}

// Negative n moves up. Lines are found along the frame's chain, and the cursor's device x is
// measured once at the starting line, so shorter lines on the way do not pull it sideways.
void move_lines(NEARPTR frame, MEMHANDLE *block, uint16_t *offset, int n) {
    int16_t x = 0;
    FARPTR line = ed_line_at_offset(frame, *block, *offset, &x);
    FRAMEREC *f = frame_host(frame);
    if (!line || !f)
        return;
    int steps = n < 0 ? -n : n;
    FARPTR at = line;
    for (int k = 0; k < steps; k++) {
        FARPTR node = at;
        FARPTR found = 0;
        for (unsigned guard = 0; guard < kGuard; guard++) {
            LINEHDR *hp = ts_line_hdr(node);
            // Going up stops at the frame's first line, whose prev link is not followed.
            if (!hp || node == (n < 0 ? f->lines : 0))
                break;
            node = n < 0 ? hp->prev : hp->next;
            LINEHDR *np = node ? ts_line_hdr(node) : nullptr;
            if (!np)
                break;
            // Nodes that are not text lines are passed over and do not use up a step.
            if (text_line(*np)) {
                found = node;
                break;
            }
        }
        // When the lines run out, the farthest one found is used.
        if (!found)
            break;
        at = found;
    }
    if (at == line)
        return;
    int16_t nx = 0;
    LINEHDR h = *ts_line_hdr(at);
    *offset = ed_hit_offset(at, x, &nx);
    *block = h.para;
}

} // namespace

// Turns the queued keystrokes into one new position and leaves an empty selection there. Nothing
// is erased or drawn here: the old cursor has to be hidden before the call, since afterwards its
// ends are gone.
void ed_apply_pending_moves(void) {
    TEXTSEL &s = g_model.text_sel;
    CURSORVIEW &v = ed_cursor_view;
    if (!s.frame || (!v.move_chars && !v.move_lines)) {
        v.move_chars = v.move_lines = 0;
        return;
    }
    MEMHANDLE block = s.block;
    uint16_t offset = s.start;
    int chars = v.move_chars, lines = v.move_lines;
    // Right and down start from the selection's end, left and up from its start. With 5 to 9
    // selected, two moves right collapse onto 9 and go on to 10.
    if (!ed_sel_empty() && !(chars < 0 || lines < 0)) {
        block = s.end_block;
        offset = s.end;
        // Collapsing onto the end is the one move right.
        if (chars > 0)
            chars--;
    } else if (!ed_sel_empty() && chars < 0) {
        // Collapsing onto the start likewise uses up one move left.
        chars++;
    }
    if (chars > 0)
        move_right(s.frame, &block, &offset, chars);
    else if (chars < 0)
        move_left(s.frame, &block, &offset, -chars);
    // Line moves come after character moves, so they take their x from the new place.
    if (lines)
        move_lines(s.frame, &block, &offset, lines);
    uint16_t first = para_first(block, offset);
    // The bytes before the first text offset belong to the index, and the cursor must not enter
    // them.
    if (para_is_indexed(block) && offset < first)
        offset = first;
    s.block = s.end_block = block;
    s.start = s.end = offset;
    undo_code = 0;
    v.move_chars = v.move_lines = 0;
    // toggle_bar acts on this the next time it draws the bar, so the view follows the cursor.
    v.scroll_request = 1;
}

// ---- After the cursor moved ----

extern "C" int16_t ed_code_class(const uint8_t *code) {
    // Gives the class from which ed_cursor_state_update derives the message and the menus. Null
    // and ordinary characters give 0. For an item the fourth byte is read too, so the pointer must
    // have four readable bytes, as ed_cursor_code supplies.
    if (!code)
        return 0;
    switch (*code) {
    case TXT_TAB:
        return 1;
    case TXT_PARA_END:
        return 2;
    case TXT_ATTR:
        return 3;
    case TXT_LINE_BREAK:
        return 4;
    case 21:
        return 5;
    case TXT_DHYPHEN:
    case 2:
    case 4:
    case 6:
        return 6;
    case 20:
        return 7;
    case 19:
        return 8;
    case 18:
        return 9;
    case 17:
        return 10;
    case TXT_ITEM:
        return (int16_t)(11 + code[3]);
    default:
        return 0;
    }
}

// The result points to a static buffer that the next call overwrites. Bytes beyond the end of the
// text read as 0, and the result is null without a cursor or when it stands at the end of the
// block.
extern "C" const uint8_t *ed_cursor_code(void) {
    const TEXTSEL &s = g_model.text_sel;
    if (!s.frame)
        return nullptr;
    Text t = text_of(s.block);
    if (!t.p || s.start >= t.len)
        return nullptr;
    static uint8_t code[4];
    // A copy, so that it stays valid while other text is mapped.
    for (int k = 0; k < 4; k++)
        code[k] = s.start + k < t.len ? t.p[s.start + k] : 0;
    return code;
}

namespace {

void enable(int16_t command, bool on) {
    if (ed_menu_enable_hook)
        ed_menu_enable_hook(command, on ? 1 : 0);
}

// The attribute commands follow Cut.
const int16_t kAttrCommands[] = {149, 148, 147, 144, 143, 142, 141, 140, 139, 138, 137, 136, 135, 145};

} // namespace

// Derives the message, the ruler and the enabled commands from the code under the cursor. The menu
// work is skipped only when the caller does not force it and there was no cursor either last time
// or now.
extern "C" void ed_cursor_state_update(int16_t forced) {
    const TEXTSEL &s = g_model.text_sel;
    ed_text_selected = ed_sel_empty() ? 0 : 1;
    int16_t message = 1036;
    int16_t cls = -1;
    if (s.frame) {
        const uint8_t *code = ed_cursor_code();
        cls = ed_code_class(code);
        // An end code in a block with no successor takes the class of item kind 0 from here on,
        // which affects both the message and the commands below.
        if (cls == 2 && !txt_next_block(s.block))
            cls = 11;
        // Class 2 gives 1074 and class 12 gives 1174; class 17 has a number outside that run.
        if (cls >= 11)
            message = cls == 17 ? 1120 : (int16_t)(1162 + cls);
        else
            message = (int16_t)(1072 + cls);
    }
    // Any cursor position gives a message other than 1036, so the update is forced both while a
    // cursor exists and once after it has gone.
    if (message != 1036 || ed_cursor_message != 1036)
        forced = 1;
    ed_cursor_message = message;
    // The ruler follows the tag of the cursor's paragraph.
    static uint16_t shown_tag = 0;
    uint16_t tag = s.frame ? para_get_tag(s.block, para_index_at(s.block, s.start)) : 0;
    // The ruler is reloaded only when the cursor reaches a paragraph with another tag; a tag of 0
    // leaves the remembered one standing.
    if (tag && tag != shown_tag) {
        shown_tag = tag;
        ruler_load(1);
    }
    if (!forced)
        return;
    bool empty = ed_sel_empty() != 0;
    if (!s.frame) {
        for (int16_t c : {45, 46, 47, 350})
            enable(c, false);
        enable(133, ed_equation_editing != 0);
        for (int16_t c : kAttrCommands)
            enable(c, false);
        return;
    }
    // With an empty selection the attribute record or item under the cursor can itself be the
    // object of the command.
    bool on_item = cls == 3 || cls >= 11;
    bool cut = !empty || on_item;
    enable(45, cut);
    enable(46, cut);
    enable(47, text_clip.held && empty);
    uint16_t flags = mem_h_flags(s.block);
    // These commands need a plain cursor, not a selection, in a block that is neither locked nor a
    // footnote.
    bool special = empty && !(flags & (TB_LOCKED | TB_FOOTNOTE));
    enable(350, special);
    // Undoes the offset of 11 from ed_code_class, giving back the item's kind byte, or -1 when the
    // cursor is not on an item.
    int type = cls >= 11 ? cls - 11 : -1;
    bool edit_item = special && (ed_mode == EDITMODE_TABLE || ed_equation_editing || type == 0 || type == 1 ||
                                 type == 3 || type == 4 || type == 6 || type == 7 || type == 9 || type == 10);
    enable(133, edit_item);
    for (int16_t c : kAttrCommands)
        enable(c, cut);
    enable(184, special);
    enable(185, special);
}

// ---- Recomposition after a command ----

void ed_recompose_from_selection(int) {
    // What is recomposed depends on the editing mode: text mode goes by the cursor's frame, the
    // frame modes and paragraph mode by their selection lists.
    int16_t page = cur_page_no;
    switch (ed_mode) {
    case EDITMODE_TEXT: {
        const TEXTSEL &s = g_model.text_sel;
        FRAMEREC *f = frame_host(s.frame);
        if (!f)
            return;
        // A cursor in the frame's first block takes the same wide redraw as a selected text-file
        // frame below, starting one page back but not before page 0. Later blocks redraw from
        // their frame.
        if (s.block == f->text)
            view_redraw(page > 0 ? page - 1 : 0, 0, 1);
        else
            view_redraw(page, s.frame, 2);
        return;
    }
    case EDITMODE_FRAME:
    case EDITMODE_GRAPHIC: {
        // A text-file frame asks for the chapter from one page back.
        for (NEARPTR e = g_model.sel_frames; e;) {
            SELENTRY *se = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
            if (!se)
                break;
            FRAMEREC *f = frame_host(se->frame);
            // One text-file frame in the selection is enough: the wide redraw covers the rest, so
            // the list is not followed further.
            if (f && (f->kind & FK_KIND_MASK) == FK_TEXT) {
                view_redraw(page > 0 ? page - 1 : 0, 0, 1);
                return;
            }
            e = se->next;
        }
        break;
    }
    default:
        break;
    }
    NEARPTR list = ed_mode == EDITMODE_PARAGRAPH ? g_model.sel_paras : g_model.sel_frames;
    // Several selected paragraphs may lie in the same frame, so the frames already handled are
    // remembered and each is redrawn once. The loop ends after 64 different frames.
    NEARPTR done[64];
    int n = 0;
    for (NEARPTR e = list; e && n < 64;) {
        SELENTRY *se = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!se)
            break;
        NEARPTR fr = se->frame;
        // The link is read before view_redraw runs, so the entry need not be looked at again
        // afterwards.
        NEARPTR next = se->next;
        bool seen = false;
        for (int k = 0; k < n; k++)
            seen = seen || done[k] == fr;
        if (!seen && fr) {
            done[n++] = fr;
            view_redraw(page, fr, 2);
        }
        e = next;
    }
}
