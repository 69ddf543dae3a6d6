// Table mode inside the program: a click on a composed table picks the row
// under the mouse and hands it to table editing, which follows the mouse
// through the window's messages while the button is held; Ctrl held at the
// press drags the column width instead of selecting cells; a press on the
// text beside a table picks its block, with no cells selected. The dragged
// width shows in the status box, the drag outline in XOR on the screen, and
// the selected cells are inverted wherever the page view is painted.
#include <cstdio>
#include <vector>

#include "app_internal.h"
#include "bindings/vdi.h"
#include "compose/driver.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "lmwin/ui.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lists.h"
#include "model/page.h"
#include "render/map.h"
#include "render/view.h"
#include "tbledit/tbledit.h"
#include "typeset/linenode.h"
#include "win/windows.h"

namespace {

constexpr unsigned kLineGuard = 65536;
// Key-state bits of the press: Shift extends, Ctrl drags a column width.
constexpr int16_t kShifts = 0x03, kCtrl = 0x04;
// How near a row must be to take a click (page units).
constexpr int32_t kRowReach = 300;
// The status box field that shows the dragged width.
constexpr int16_t kWidthField = 1;

// The outline shown while dragging (page units); drawn again it is gone.
struct Outline {
    bool shown = false;
    MDLRECT box{};
} g_outline;

void outline_hide(void) {
    if (g_outline.shown)
        view_rubber_box(0, &g_outline.box, 0xFFFF);
    g_outline.shown = false;
}

void outline_show(const MDLRECT &box) {
    outline_hide();
    g_outline.box = box;
    g_outline.shown = true;
    view_rubber_box(0, &box, 0xFFFF);
}

void repaint(void) {
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

int32_t distance_outside(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo - v : v >= hi ? v - hi + 1 : 0;
}

// The row block of the composed table row of frame under the page point:
// the row holding it, else the nearest row within reach; 0 when none.
MEMHANDLE row_at_point(NEARPTR frame, int16_t x, int16_t y) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    MEMHANDLE best = 0;
    int32_t best_d = 0;
    FARPTR node = f->lines;
    for (unsigned guard = 0; node && guard < kLineGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        FARPTR next = hp->next;
        if ((hp->kind & LN_KIND_MASK) == LN_ROW) {
            const ROWNODE *row = reinterpret_cast<const ROWNODE *>(hp);
            int32_t w = row->width > 0 ? row->width : 1, h = row->height > 0 ? row->height : 1;
            int32_t d = distance_outside(x, row->x, row->x + w) + distance_outside(y, row->top, row->top + h);
            if (d == 0)
                return row->block;
            if (d <= kRowReach && (!best || d < best_d)) {
                best = row->block;
                best_d = d;
            }
        }
        node = next;
    }
    return best;
}

// The block of the text line of frame under the device point (x, y), or
// of the nearest line within reach; 0 when none.
MEMHANDLE text_block_at(NEARPTR frame, int16_t x, int16_t y) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    MEMHANDLE best = 0;
    int32_t best_d = 0, reach = rnd_dist_x(kRowReach);
    FARPTR node = f->lines;
    for (unsigned guard = 0; node && guard < kLineGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        FARPTR next = hp->next;
        if ((hp->kind & LN_KIND_MASK) == LN_LINE) {
            MEMHANDLE para = hp->para;
            MDLRECT r;
            ed_line_rect(node, &r);
            int32_t d = distance_outside(x, r.x, (int32_t)r.x + (r.w > 0 ? r.w : 1)) +
                        distance_outside(y, r.y, (int32_t)r.y + (r.h > 0 ? r.h : 1));
            if (d == 0)
                return para;
            if (d <= reach && (!best || d < best_d)) {
                best = para;
                best_d = d;
            }
        }
        node = next;
    }
    return best;
}

// While the button is held: one message handled, the pointer in page units
// (also at the release), the view scrolled at its edges.
int track(void *, int16_t *x, int16_t *y) {
    int16_t buttons = g_drag_host.track_release ? g_drag_host.track_release(1) : 0;
    int16_t mx = 0, my = 0;
    lmw_mouse_state(&mx, &my, nullptr, nullptr);
    view_point_to_page(&mx, &my);
    *x = mx;
    *y = my;
    if (!buttons)
        return 0;
    ed_drag_autoscroll();
    return 1;
}

void xor_box(void *, const MDLRECT *page) {
    if (page)
        outline_show(*page);
    else
        outline_hide();
}

// ":  " and the width in inches with three decimals.
void width(void *, int32_t w) {
    char text[32];
    snprintf(text, sizeof text, ":  %ld.%03ld in", static_cast<long>(w / 1200),
             static_cast<long>((w % 1200) * 1000 / 1200));
    lmw_status_field(kWidthField, 1, -1, text);
}

int table_click(int16_t shift, NEARPTR frame, NEARPTR *out) {
    *out = 0;
    int16_t x = 0, y = 0;
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    int16_t dx = x, dy = y;
    view_point_to_page(&x, &y);
    // A press beside every table row picks the text block under it: no
    // cells are selected then.
    MEMHANDLE block = row_at_point(frame, x, y);
    if (!block)
        block = text_block_at(frame, dx, dy);
    if (!block)
        return 0;
    MEMHANDLE before = tbl_sel.table;
    int16_t r1 = tbl_sel.row1, c1 = tbl_sel.col1, r2 = tbl_sel.row2, c2 = tbl_sel.col2;
    tbl_click((shift & kCtrl) != 0, (shift & kShifts) != 0, frame, block, x, y, out);
    outline_hide();
    bool moved = tbl_sel.table != before || tbl_sel.row1 != r1 || tbl_sel.col1 != c1 || tbl_sel.row2 != r2 ||
                 tbl_sel.col2 != c2;
    if (moved)
        repaint(); // the inverted cells follow the selection
    if (shift & kCtrl)
        cmd_req.reformat_kind = 2; // a new width is composed again
    cmd_req.menus_enable = 1;
    return tbl_sel.table != 0 && tbl_sel.row1 >= 0;
}

void table_clear(int redraw, NEARPTR frame) {
    if (!tbl_sel.table || (frame && frame != tbl_sel.frame))
        return;
    bool had_cells = tbl_sel.row1 >= 0;
    tbl_sel = TBLSEL{0, 0, -1, 0, -1, 0};
    if (redraw && had_cells)
        repaint();
}

NEARPTR table_frame(void) {
    return tbl_sel.table ? tbl_sel.frame : 0;
}

// The selected cells inverted: the rectangle between the grid points of
// the selection's corners.
void table_markers(void) {
    if (!tbl_sel.table || tbl_sel.row1 < 0 || tbl_sel.row2 <= tbl_sel.row1 || tbl_sel.col2 <= tbl_sel.col1)
        return;
    std::vector<TBLGRIDPT> grid;
    if (!tbl_grid_build(&grid))
        return;
    const TBLGRIDPT *a = nullptr, *b = nullptr;
    for (const TBLGRIDPT &g : grid) {
        if (g.row == tbl_sel.row1 && g.col == tbl_sel.col1)
            a = &g;
        if (g.row == tbl_sel.row2 && g.col == tbl_sel.col2)
            b = &g;
    }
    int16_t ws = g_view.ws;
    if (!a || !b || ws <= 0)
        return;
    int16_t p[4] = {a->x, a->y, b->x, b->y};
    rnd_rect_to_device(p);
    int16_t box[4] = {p[0] < p[2] ? p[0] : p[2], p[1] < p[3] ? p[1] : p[3],
                      static_cast<int16_t>((p[0] < p[2] ? p[2] : p[0]) - 1),
                      static_cast<int16_t>((p[1] < p[3] ? p[3] : p[1]) - 1)};
    if (box[2] < box[0] || box[3] < box[1])
        return;
    vswr_mode(ws, 3);
    vsf_interior(ws, 1);
    vsf_color(ws, 1);
    vr_recfl(ws, box);
    vswr_mode(ws, 1);
    if (ed_frame_host.screen_changed) {
        MDLRECT r{box[0], box[1], static_cast<int16_t>(box[2] - box[0] + 1),
                  static_cast<int16_t>(box[3] - box[1] + 1)};
        ed_frame_host.screen_changed(&r);
    }
}

} // namespace

void app_table_host_init(void) {
    TBLEDITHOST host{};
    host.track = track;
    host.xor_box = xor_box;
    host.width = width;
    tbl_set_edit_host(&host);
    ed_frame_host.table_click = table_click;
    ed_frame_host.table_clear = table_clear;
    ed_frame_host.table_frame = table_frame;
    ed_frame_host.table_markers = table_markers;
}
