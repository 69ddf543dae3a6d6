// Re-typesetting after a text edit: the frame of the text cursor is composed
// again, its new lines are compared with the lines it had, and only the band
// of lines that differ is erased and drawn again.
#include <vector>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "model/page.h"
#include "model/txtstream.h"
#include "render/frame.h"
#include "render/view.h"
#include "typeset/linenode.h"

EDRETYPESTATS ed_retype_stats = {};
EDITBEFORE ed_edit_before = {};

namespace {

constexpr unsigned kGuard = 65536;

// What identifies a composed line on the screen.
struct LineSig {
    uint8_t kind;
    MEMHANDLE block;
    uint16_t start, end; // the text offsets its runs show
    int16_t depth, x;
    uint16_t ascent, descent;
    uint8_t runs;
    int32_t width;
    MDLRECT device;
};

std::vector<LineSig> snapshot(NEARPTR frame) {
    std::vector<LineSig> v;
    FRAMEREC *f = frame_host(frame);
    FARPTR node = f ? f->lines : 0;
    for (unsigned guard = 0; node && guard < kGuard; guard++) {
        LINEHDR *hp = ts_line_hdr(node);
        if (!hp)
            break;
        LINEHDR h = *hp;
        LineSig s{};
        s.kind = (uint8_t)(h.kind & LN_KIND_MASK);
        s.block = h.para;
        s.depth = h.depth;
        s.x = h.aligned_x;
        s.ascent = h.ascent;
        s.descent = h.descent;
        if (s.kind == LN_LINE) {
            s.runs = h.runs;
            bool found = false;
            FARPTR run = h.first_run;
            for (int k = 0; k < h.runs && run; k++) {
                RUNNODE *rn = ts_run_node(run);
                if (!rn)
                    break;
                RUNREC r = rn->r;
                run = rn->next;
                s.width += r.width;
                if (r.tflags & RUNT_OWN_DATA)
                    continue;
                uint16_t e = (uint16_t)(r.text + r.count);
                if (!found || r.text < s.start)
                    s.start = r.text;
                if (!found || e > s.end)
                    s.end = e;
                found = true;
            }
            ed_line_rect(node, &s.device);
        }
        v.push_back(s);
        node = h.next;
    }
    return v;
}

// Whether an old line shows the same as a new one. Lines of the edited
// block behind the edit stand delta bytes further on.
bool same_line(const LineSig &o, const LineSig &n, MEMHANDLE edited, int32_t delta, uint16_t cursor) {
    if (o.kind != n.kind || o.block != n.block || o.depth != n.depth || o.x != n.x || o.ascent != n.ascent ||
        o.descent != n.descent || o.runs != n.runs || o.width != n.width)
        return false;
    if (o.kind != LN_LINE)
        return true;
    if (n.block != edited)
        return o.start == n.start && o.end == n.end;
    if (n.start <= cursor && cursor <= n.end)
        return false; // the line of the edit itself
    if (o.start == n.start && o.end == n.end && n.end < cursor)
        return true;
    return o.start + delta == n.start && o.end + delta == n.end && n.start > cursor;
}

void add(MDLRECT &band, bool &have, const MDLRECT &r) {
    if (r.w <= 0 && r.h <= 0)
        return;
    if (!have) {
        band = r;
        have = true;
        return;
    }
    int32_t x0 = band.x < r.x ? band.x : r.x, y0 = band.y < r.y ? band.y : r.y;
    int32_t x1 = band.x + band.w > r.x + r.w ? band.x + band.w : r.x + r.w;
    int32_t y1 = band.y + band.h > r.y + r.h ? band.y + band.h : r.y + r.h;
    band = MDLRECT{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0), (int16_t)(y1 - y0)};
}

// Erases the band with the frame's background and draws the frame's lines
// over it.
void redraw_band(NEARPTR frame, const MDLRECT &band) {
    int16_t ws = g_view.ws;
    if (ws <= 0 || band.w <= 0 || band.h <= 0)
        return;
    int16_t clip[4] = {band.x, band.y, (int16_t)(band.x + band.w - 1), (int16_t)(band.y + band.h - 1)};
    if (!view_set_clip(clip))
        return;
    FRAMEATTR *a = frame_attr(frame);
    int16_t colour = a && (a->bg_colour > 1 || (a->bg_pattern & 0x7F)) ? a->bg_colour : 0;
    vswr_mode(ws, 1);
    vsf_interior(ws, 1);
    vsf_color(ws, colour);
    vr_recfl(ws, clip);
    vsf_color(ws, 1);
    rnd_draw_frame(ws, frame, 0, 0, 0);
    view_clip_all();
    if (ed_frame_host.screen_changed)
        ed_frame_host.screen_changed(&band);
}

// Composition may hyphenate the edited text afresh, adding and taking
// hyphenation points: a position is kept as the count of other bytes before
// it.
uint32_t logical_pos(MEMHANDLE b, uint16_t offset) {
    const uint8_t *p = b ? mem_h_addr(b) : nullptr;
    uint16_t len = p ? mem_h_size(b) : 0;
    uint32_t n = 0;
    for (uint16_t i = 0; i < offset && i < len; i++)
        n += p[i] != TXT_HYPH_POINT;
    return n;
}

uint16_t physical_pos(MEMHANDLE b, uint32_t n) {
    const uint8_t *p = b ? mem_h_addr(b) : nullptr;
    uint16_t len = p ? mem_h_size(b) : 0;
    uint16_t i = 0;
    for (uint32_t k = 0; i < len && k < n; i++)
        k += p[i] != TXT_HYPH_POINT;
    return i;
}

} // namespace

int ed_retypeset_lines(NEARPTR frame, int range) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !cur_page)
        return 0;
    chp_mark_changed(frame);
    const TEXTSEL &s = g_model.text_sel;
    MEMHANDLE edited = s.block;
    int32_t delta = 0;
    if (ed_edit_before.block == edited && edited)
        delta = (int32_t)mem_h_size(edited) - ed_edit_before.size;
    std::vector<LineSig> old_lines = snapshot(frame);
    TEXTSEL &sel = g_model.text_sel;
    uint32_t start = logical_pos(sel.block, sel.start), end = logical_pos(sel.end_block, sel.end);
    frame_file_entry(cur_page, frame);
    flow_connect_frame(cur_page, frame, 0);
    if (sel.frame) {
        sel.start = physical_pos(sel.block, start);
        sel.end = physical_pos(sel.end_block, end);
    }
    std::vector<LineSig> new_lines = snapshot(frame);
    ed_edit_before = EDITBEFORE{};
    f = frame_host(frame);
    ed_retype_stats.composed++;

    // The stretch that differs: equal lines before it and after it.
    size_t first = 0, no = old_lines.size(), nn = new_lines.size();
    (void)range; // a split or join is found by the comparison as well
    while (first < no && first < nn && same_line(old_lines[first], new_lines[first], edited, delta, s.start))
        first++;
    size_t tail = 0;
    while (first + tail < no && first + tail < nn &&
           same_line(old_lines[no - 1 - tail], new_lines[nn - 1 - tail], edited, delta, s.start))
        tail++;
    MDLRECT band{0, 0, 0, 0};
    bool have = false;
    for (size_t k = first; k + tail < no; k++)
        add(band, have, old_lines[k].device);
    for (size_t k = first; k + tail < nn; k++)
        add(band, have, new_lines[k].device);
    ed_retype_stats.lines_redrawn = 0;
    for (size_t k = first; k + tail < nn; k++)
        if (new_lines[k].kind == LN_LINE)
            ed_retype_stats.lines_redrawn++;
    ed_retype_stats.band = MDLRECT{0, 0, 0, 0};
    if (!have)
        return 0;
    // The band runs across the frame.
    MDLRECT page{f->x, f->y, f->w, f->h}, dev{};
    view_rect_to_screen(&page, &dev);
    band.x = dev.x;
    band.w = dev.w;
    band.y = (int16_t)(band.y - 2);
    band.h = (int16_t)(band.h + 4);
    ed_retype_stats.band = band;
    redraw_band(frame, band);
    view_redraw_rect(0, &band);
    return 0;
}
