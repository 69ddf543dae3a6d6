// Re-typesetting after a text edit: the frame of the text cursor is composed
// again from the paragraph before the edit on (the composer goes on from
// the state it had there, the lines before it staying as they are) or, where
// that cannot be, whole; its new lines are compared with the lines it had,
// and only the band of lines that differ is erased and drawn again.
#include <cstring>
#include <vector>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/textedit.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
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
    int16_t top, bottom; // page units; a text line's device place is mapped only when it is redrawn
};

// The device rectangle of a text line (as ed_line_rect gives it); empty for
// other lines.
MDLRECT device_rect(const LineSig &s) {
    if (s.kind != LN_LINE)
        return MDLRECT{0, 0, 0, 0};
    return ed_page_rect_to_device(MDLRECT{s.x, s.top, (int16_t)s.width, (int16_t)(s.bottom - s.top)});
}

// The frame's lines into v (kept between calls so that its room is reused).
void snapshot(NEARPTR frame, std::vector<LineSig> &v) {
    v.clear();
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
            int32_t base = (h.depth < 0 ? -h.depth : h.depth) + h.shift;
            s.top = (int16_t)(base - h.ascent);
            s.bottom = (int16_t)(base + h.descent);
        }
        v.push_back(s);
        node = h.next;
    }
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
    if (!p || !memchr(p, TXT_HYPH_POINT, offset < len ? offset : len))
        return offset < len ? offset : len; // no point before it
    uint32_t n = 0;
    for (uint16_t i = 0; i < offset && i < len; i++)
        n += p[i] != TXT_HYPH_POINT;
    return n;
}

uint16_t physical_pos(MEMHANDLE b, uint32_t n) {
    const uint8_t *p = b ? mem_h_addr(b) : nullptr;
    uint16_t len = p ? mem_h_size(b) : 0;
    if (!p || !memchr(p, TXT_HYPH_POINT, n < len ? n : len))
        return (uint16_t)(n < len ? n : len); // no point before it
    uint16_t i = 0;
    for (uint32_t k = 0; i < len && k < n; i++)
        k += p[i] != TXT_HYPH_POINT;
    return i;
}

// The block before a table's first row (the table itself when nothing
// comes before it).
MEMHANDLE ed_table_front(MEMHANDLE block) {
    MEMHANDLE b = block;
    for (unsigned guard = 0; b && para_is_indexed(b) && guard < kGuard; guard++) {
        MEMHANDLE prev = txt_prev_block(b);
        if (!prev)
            break;
        b = prev;
    }
    return b;
}

// Where the change begins: the cursor's block, or for a split or join the
// visible block before it (unless the cursor's block begins the frame).
MEMHANDLE change_start(NEARPTR frame, int range) {
    const TEXTSEL &s = g_model.text_sel;
    MEMHANDLE b = s.block;
    FRAMEREC *f = frame_host(frame);
    if (range == 1 && b && f && b != f->text)
        if (MEMHANDLE prev = txt_prev_block(b))
            b = prev;
    return b;
}

// Whether a partial pass may be tried: a text frame showing a file, not the
// footnote frame nor a page frame whose footnotes are fitted with it, and a
// cursor paragraph whose tag does not align it vertically in its frame.
bool partial_allowed(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !cur_page || (f->kind & FK_KIND_MASK) != FK_TEXT || !frame_text_file(frame) ||
        frame == footnote_frame || (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)))
        return false;
    PAGEREC *p = page_host(cur_page);
    if ((chapter_flags & CHF_FOOTNOTES) && p && frame == p->page_frame)
        return false;
    NEARPTR node = para_get_tag(g_model.text_sel.block, -1);
    const TAGREC *tag = node ? ptag_copy(node) : nullptr;
    return !(tag && (tag->flags2 & TAGF2_VALIGN));
}

// The frame composed again from the paragraph of block on; its flow handed
// on from where it now ends.
int resume_from(NEARPTR frame, MEMHANDLE block) {
    if (!block || !partial_allowed(frame))
        return 0;
    // The frame starts where its flow reaches it, as for a whole composition.
    frame_set_start(frame, flow_file_pos(frame_file_entry(cur_page, frame)));
    g_drv.resume_block = block;
    g_drv.resumed_kept = 0;
    g_drv.resumed_tail = 0;
    frame_retypeset_fit(frame, 1);
    g_drv.resume_block = 0;
    uint16_t kept = g_drv.resumed_kept;
    FARPTR tail = g_drv.resumed_tail;
    g_drv.resumed_tail = 0;
    g_drv.resumed_kept = 0;
    if (tail)
        ts_free_lines(tail);
    // Composed whole or in part, the frame now ends where its text does.
    TSFLOW end = g_drv.end;
    flow_link_text(cur_page, frame, end.block, end.offset, end.para, 0);
    ed_retype_stats.kept = kept;
    if (kept)
        ed_retype_stats.partial++;
    return kept ? 1 : -1;
}

} // namespace

int ed_retypeset_para(NEARPTR frame, MEMHANDLE block) {
    return resume_from(frame, block) > 0;
}

int ed_retypeset_table(NEARPTR frame, MEMHANDLE block) {
    // A table goes on from the paragraph before its first row.
    return resume_from(frame, ed_table_front(block)) > 0;
}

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
    static std::vector<LineSig> old_lines, new_lines;
    snapshot(frame, old_lines);
    TEXTSEL &sel = g_model.text_sel;
    uint32_t start = logical_pos(sel.block, sel.start), end = logical_pos(sel.end_block, sel.end);
    MEMHANDLE from = change_start(frame, range);
    ed_retype_stats.kept = 0;
    int done =
        from && para_is_indexed(from) ? resume_from(frame, ed_table_front(from)) : resume_from(frame, from);
    if (!done) {
        frame_file_entry(cur_page, frame);
        flow_connect_frame(cur_page, frame, 0);
    }
    int partial = done > 0;
    if (sel.frame) {
        sel.start = physical_pos(sel.block, start);
        sel.end = physical_pos(sel.end_block, end);
    }
    snapshot(frame, new_lines);
    ed_edit_before = EDITBEFORE{};
    f = frame_host(frame);
    ed_retype_stats.composed++;

    // The stretch that differs: equal lines before it and after it.
    size_t first = 0, no = old_lines.size(), nn = new_lines.size();
    while (first < no && first < nn && same_line(old_lines[first], new_lines[first], edited, delta, s.start))
        first++;
    size_t tail = 0;
    while (first + tail < no && first + tail < nn &&
           same_line(old_lines[no - 1 - tail], new_lines[nn - 1 - tail], edited, delta, s.start))
        tail++;
    MDLRECT band{0, 0, 0, 0};
    bool have = false;
    for (size_t k = first; k + tail < no; k++)
        add(band, have, device_rect(old_lines[k]));
    for (size_t k = first; k + tail < nn; k++)
        add(band, have, device_rect(new_lines[k]));
    ed_retype_stats.lines_redrawn = 0;
    for (size_t k = first; k + tail < nn; k++)
        if (new_lines[k].kind == LN_LINE)
            ed_retype_stats.lines_redrawn++;
    ed_retype_stats.band = MDLRECT{0, 0, 0, 0};
    if (!have)
        return partial;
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
    return partial;
}
