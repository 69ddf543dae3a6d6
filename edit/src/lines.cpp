// The composed lines of a frame's text as editing sees them: the line that
// holds a text position, a line's rectangle, the lines of one paragraph or
// table cell, and highlighting a stretch of lines by inversion.
#include <cstdlib>
#include <cstring>

#include "bindings/vdi.h"
#include "edit/frames.h"
#include "model/paraindex.h"
#include "model/table.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/view.h"
#include "typeset/linenode.h"

namespace {

// A looped line chain ends the walk here.
constexpr unsigned kLineGuard = 65536;

int is_text_line(const LINEHDR &h) {
    return (h.kind & LN_KIND_MASK) == LN_LINE;
}

// The line's rectangle in page units: from its aligned x over the widths of
// its runs, from the ascent above the baseline to the descent below it.
MDLRECT line_page_rect(const LINEHDR &h) {
    int32_t w = 0;
    FARPTR run = h.first_run;
    for (int k = 0; k < h.runs && run; k++) {
        RUNNODE *rn = ts_run_node(run);
        if (!rn)
            break;
        w += rn->r.width;
        run = rn->next;
    }
    int32_t base = (h.depth < 0 ? -h.depth : h.depth) + h.shift;
    int32_t top = base - h.ascent, bottom = base + h.descent;
    return MDLRECT{h.aligned_x, (int16_t)top, (int16_t)w, (int16_t)(bottom - top)};
}

// The first and the end of the text the line's runs take from its block;
// 0 when no run takes text from it.
int line_text_span(const LINEHDR &h, uint16_t *start, uint16_t *end) {
    int found = 0;
    FARPTR run = h.first_run;
    for (int k = 0; k < h.runs && run; k++) {
        RUNNODE *rn = ts_run_node(run);
        if (!rn)
            break;
        RUNREC r = rn->r;
        run = rn->next;
        if (r.tflags & RUNT_OWN_DATA)
            continue;
        uint16_t e = (uint16_t)(r.text + r.count);
        if (!found || r.text < *start)
            *start = r.text;
        if (!found || e > *end)
            *end = e;
        found = 1;
    }
    return found;
}

FARPTR frame_lines(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    return f ? f->lines : 0;
}

} // namespace

MDLRECT ed_page_rect_to_device(const MDLRECT &r) {
    int16_t p[4] = {r.x, r.y, (int16_t)(r.x + r.w), (int16_t)(r.y + r.h)};
    rnd_rect_to_device(p);
    int16_t x1 = p[0] < p[2] ? p[0] : p[2], x2 = p[0] < p[2] ? p[2] : p[0];
    int16_t y1 = p[1] < p[3] ? p[1] : p[3], y2 = p[1] < p[3] ? p[3] : p[1];
    return MDLRECT{x1, y1, (int16_t)(x2 - x1), (int16_t)(y2 - y1)};
}

void ed_line_rect(FARPTR line, MDLRECT *out) {
    LINEHDR *hp = ts_line_hdr(line);
    if (!hp) {
        *out = MDLRECT{0, 0, 0, 0};
        return;
    }
    LINEHDR h = *hp;
    *out = ed_page_rect_to_device(line_page_rect(h));
}

FARPTR ed_line_at_offset(NEARPTR frame, MEMHANDLE block, uint16_t offset, int16_t *out_x) {
    *out_x = 0;
    FARPTR node = frame_lines(frame), found = 0;
    for (unsigned guard = 0; node && guard < kLineGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        LINEHDR h = *hp;
        uint16_t start = 0, end = 0;
        if (is_text_line(h) && h.para == block && line_text_span(h, &start, &end)) {
            // The last line that starts at or before the position holds it.
            if (start <= offset)
                found = node;
            else if (found)
                break;
        }
        node = h.next;
    }
    if (!found)
        return 0;
    LINEHDR h = *ts_line_hdr(found);
    *out_x = rnd_draw_line(g_view.ws, found, rnd_world_x(h.aligned_x), (int16_t)offset);
    return found;
}

namespace {

// The place of cell n among the cells of a table row that are shown: cells
// covered by a straddle (the members after the first of a horizontal one,
// those below the top of a vertical one) have no lines of their own. -1
// for a covered cell or one the row does not have.
int shown_cell(MEMHANDLE row, int16_t n) {
    const uint8_t *p = mem_h_addr(row);
    uint16_t size = mem_h_size(row);
    if (!p || size < TBLROWHEAD_BYTES || n < 0)
        return -1;
    TBLROWHEAD h;
    memcpy(&h, p, sizeof h);
    if (n >= h.cells || TBLROWHEAD_BYTES + (uint32_t)TBLCOL_BYTES * h.cells > size)
        return -1;
    auto covered = [&](int i) {
        TBLCOL c;
        memcpy(&c, p + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, sizeof c);
        bool h_inside = (c.flags & TBLC_HSTRADDLE) && !(c.flags & TBLC_HFIRST);
        bool v_inside = (c.flags & TBLC_VSTRADDLE) && !(c.flags & TBLC_VTOP);
        return h_inside || v_inside;
    };
    if (covered(n))
        return -1;
    int shown = 0;
    for (int i = 0; i < n; i++)
        shown += covered(i) ? 0 : 1;
    return shown;
}

// frame_line_of_offset, also giving the last line of the range.
FARPTR lines_of_range(int by_count, NEARPTR frame, MEMHANDLE block, int16_t n, FARPTR *end_line,
                      FARPTR *last_line) {
    *end_line = 0;
    *last_line = 0;
    uint16_t start = 0, length = 0;
    int indexed = para_is_indexed(block);
    int16_t number = -1;
    if (indexed) {
        number = by_count ? n : para_index_at(block, (uint16_t)n);
        para_range(block, number, &start, &length);
    } else {
        para_range(block, -1, &start, &length);
    }
    ed_para_range = EDPARARANGE{start, (uint16_t)(start + length), number};
    // A table row's cells: each shown cell's lines begin with a line that
    // carries the paragraph-start mark.
    int wanted = indexed ? shown_cell(block, number) : 0;
    if (wanted < 0)
        return 0;
    int cell = -1;
    FARPTR first = 0;
    FARPTR node = frame_lines(frame);
    for (unsigned guard = 0; node && guard < kLineGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        LINEHDR h = *hp;
        bool mine = is_text_line(h) && h.para == block;
        if (mine && indexed) {
            if (h.kind & LN_PARA_START)
                cell++;
            mine = cell == wanted;
        }
        if (mine) {
            if (!first)
                first = node;
            *last_line = node;
            *end_line = h.next;
        } else if (first && indexed && h.para == block) {
            break; // the cell's lines are behind us
        }
        node = h.next;
    }
    return first;
}

} // namespace

FARPTR frame_line_of_offset(int by_count, NEARPTR frame, MEMHANDLE block, int16_t n, FARPTR *end_line) {
    FARPTR last;
    return lines_of_range(by_count, frame, block, n, end_line, &last);
}

namespace {

// Walks the highlight of the frame's lines from first up to stop_line,
// handing each rectangle to emit; gives how many were handed on.
template <class Emit>
int highlight_walk(NEARPTR frame, FARPTR first, int16_t start_x, FARPTR end_line, int16_t end_x,
                   FARPTR stop_line, Emit emit) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    NEARPTR areas = f->columns;
    int count = 0;
    NEARPTR last_area = 0;
    int32_t last_bottom = 0;
    bool have_last = false;
    FARPTR node = first;
    for (unsigned guard = 0; node && guard < kLineGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        LINEHDR h = *hp;
        if (is_text_line(h)) {
            MDLRECT page = line_page_rect(h);
            MDLRECT line = ed_page_rect_to_device(page);
            NEARPTR area = rect_list_find(areas, &page, 1);
            RECTREC *a = rect_host(area);
            int32_t left = line.x, right = line.x + line.w;
            if (a) {
                MDLRECT ar = ed_page_rect_to_device(MDLRECT{a->x, a->y, a->w, a->h});
                if (node != first)
                    left = ar.x;
                if (node != end_line)
                    right = ar.x + ar.w;
            }
            if (node == first && start_x != VIEW_OPEN)
                left = start_x;
            if (node == end_line && end_x != VIEW_OPEN)
                right = end_x;
            int32_t top = line.y, bottom = line.y + line.h;
            // Lines of one area meet: no row is left out or inverted twice.
            if (have_last && area == last_area)
                top = last_bottom;
            if (right > left && bottom > top) {
                if (!emit(MDLRECT{(int16_t)left, (int16_t)top, (int16_t)(right - left),
                                  (int16_t)(bottom - top)}))
                    return count;
                count++;
                last_bottom = bottom;
                last_area = area;
                have_last = true;
            }
        }
        if (node == stop_line)
            break;
        node = h.next;
    }
    return count;
}

} // namespace

int ed_highlight_rects(NEARPTR frame, FARPTR first, int16_t start_x, FARPTR end_line, int16_t end_x,
                       FARPTR stop_line, MDLRECT *out, int max) {
    int n = 0;
    return highlight_walk(frame, first, start_x, end_line, end_x, stop_line, [&](const MDLRECT &r) {
        if (n >= max)
            return false;
        out[n++] = r;
        return true;
    });
}

void view_highlight_range(NEARPTR frame, FARPTR first, int16_t start_x, FARPTR end_line, int16_t end_x,
                          FARPTR stop_line, int) {
    int16_t ws = g_view.ws;
    if (ws <= 0)
        return;
    vswr_mode(ws, 3);
    vsf_interior(ws, 1);
    vsf_color(ws, 1);
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int n = highlight_walk(frame, first, start_x, end_line, end_x, stop_line, [&](const MDLRECT &r) {
        int16_t p[4] = {r.x, r.y, (int16_t)(r.x + r.w - 1), (int16_t)(r.y + r.h - 1)};
        vr_recfl(ws, p);
        bool none = x2 <= x1;
        x1 = none || r.x < x1 ? r.x : x1;
        y1 = none || r.y < y1 ? r.y : y1;
        x2 = none || r.x + r.w > x2 ? r.x + r.w : x2;
        y2 = none || r.y + r.h > y2 ? r.y + r.h : y2;
        return true;
    });
    vswr_mode(ws, 1);
    if (n && ed_frame_host.screen_changed) {
        MDLRECT all{(int16_t)x1, (int16_t)y1, (int16_t)(x2 - x1), (int16_t)(y2 - y1)};
        ed_frame_host.screen_changed(&all);
    }
}

void frame_redraw_text_range(NEARPTR frame, MEMHANDLE block, int16_t n) {
    FARPTR end, last;
    FARPTR first = lines_of_range(1, frame, block, n, &end, &last);
    if (first)
        view_highlight_range(frame, first, VIEW_OPEN, last, VIEW_OPEN, last, 0);
}
