// The page view: zoom, work area, repaint and the drawing of a page's
// frames in order.
#include "render/view.h"

#include <algorithm>

#include "bindings/aes.h"
#include "bindings/vdi.h"
#include "lmwinlib/vdi_ws.h"
#include "model/page.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/map.h"

// Turns zoom, window size and scroll origin into a mapping between page units and device pixels,
// and draws a page's frames through that mapping. A zoom change fixes the factor, rounds it to a
// whole scale and lays out the work area, which rebuilds the mapping, the page rectangle and the
// clip that painting, page turning and picture pans then read. g_view, rnd_map and rnd_view are
// shared by these steps, so drawing code that narrows the clip has to put it back. Page units run
// 1200 to the inch. The host's callbacks are optional, and each is tested before it is called.
VIEWSTATE g_view;
VIEWHOST g_view_host;

namespace {

// Holds a 32-bit page sum at the ends of the 16-bit range instead of letting it wrap: 32700 + 300
// gives 32767, where a plain cast would give -32536.
int16_t clamp16(int32_t v) {
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// A size of 0 becomes 1 because view_apply_zoom divides by these values.
void page_extents(int32_t *w, int32_t *h) {
    *w = rnd_map.page_w ? rnd_map.page_w : 1;
    *h = rnd_map.page_h ? rnd_map.page_h : 1;
}

// The chapter's page size into the mapping's page record.
void take_page_size() {
    if (const PAGESIZE *ps = page_size_record()) {
        // A record with either side at 1 or less is passed over, and the size taken earlier stays
        // in force.
        if (ps->w > 1 && ps->h > 1) {
            rnd_page_record_w = (uint16_t)ps->w;
            rnd_page_record_h = (uint16_t)ps->h;
        }
    }
    // The record keeps its own orientation and just the mapped sides are swapped: a record of
    // 10200 x 13200 maps as 13200 wide and 10200 high in landscape.
    rnd_map.wide_page = (chapter_flags & CHF_LANDSCAPE) ? 1 : 0;
    rnd_map.page_w = rnd_map.wide_page ? rnd_page_record_h : rnd_page_record_w;
    rnd_map.page_h = rnd_map.wide_page ? rnd_page_record_w : rnd_page_record_h;
}

// With ws at 0 nothing is sent, and g_view.clip alone holds the clip.
void set_ws_clip(const int16_t c[4]) {
    int16_t p[4] = {c[0], c[1], c[2], c[3]};
    if (g_view.ws)
        vs_clip(g_view.ws, 1, p);
}

// The share of a in b in thousandths, held to 0..1000: 400 of 1600 gives 250. A b of 0 or less, as
// when the whole page is visible and nothing is left to scroll, gives 1000.
int16_t permille(int32_t a, int32_t b) {
    if (b <= 0)
        return 1000;
    int32_t v = a * 1000 / b;
    return (int16_t)(v < 0 ? 0 : v > 1000 ? 1000 : v);
}

// Walks the object list in the frame's drawing store. Each call of gobj_draw_list answers the
// offset of a record that names a text frame and links to the rest of the list, or 0 when the walk
// is over.
void draw_objects(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    if (!f || !f->drawings)
        return;
    uint16_t size = mem_far_size(f->drawings);
    uint8_t *base = size >= 4 ? far_host(f->drawings, size) : nullptr;
    if (!base)
        return;
    int16_t fx = f->x, fy = f->y;
    // Offsets in the store are 16 bits, low byte first, so the bytes 0x20 0x01 mean 0x0120. An
    // offset of 0 ends the list.
    uint16_t off = (uint16_t)(base[0] | base[1] << 8);
    // The guard bounds the walk if the links form a ring.
    for (int guard = 0; off && guard < GOBJ_WALK_MAX; guard++) {
        // The record is read up to its byte 23, so 24 bytes must lie inside the store; the sum is
        // made in 32 bits so that a high offset cannot wrap past the test.
        uint16_t box = gobj_draw_list(g_view.ws, off, base, size, fx, fy);
        if (!box || (uint32_t)box + 24 > size)
            break;
        NEARPTR text_frame = (NEARPTR)(base[box + 22] | base[box + 23] << 8);
        if (text_frame && frame_host(text_frame))
            view_draw_text_frame(text_frame, 0);
        // The store may have moved while the box text was drawn.
        size = mem_far_size(f->drawings);
        // Both size and base are taken again before the link is read, since the old pointer may no
        // longer lead to the store. Two bytes are enough this time, as just the link is needed.
        base = size >= 4 ? far_host(f->drawings, size) : nullptr;
        if (!base || (uint32_t)box + 2 > size)
            break;
        uint16_t next = (uint16_t)(base[box] | base[box + 1] << 8);
        // A record linked to itself would be drawn over and over until the guard ran out.
        if (next == box)
            break;
        off = next;
    }
}

// Rules in the gutters between the columns.
void column_rules(NEARPTR frame) {
    const FRAMEATTR *a = frame_attr(frame);
    if (!a)
        return;
    // Left and right pages have their own margins and columns, so the rule width depends on the
    // side.
    const MARGCOLS &m = a->margcols[frame_right_side ? 1 : 0];
    // A rule whose mapped width is less than 1 is left out at this scale.
    if (m.rule_width == 0 || rnd_dist_x(m.rule_width) < 1)
        return;
    MDLRECT cols[FRAME_MAX_COLUMNS];
    int n = frame_column_rects(frame, cols);
    clr_set_fill(g_view.ws, 1, 8);
    vswr_mode(g_view.ws, 1);
    // n columns have n - 1 gutters, so a frame with one column gets no rule.
    for (int k = 0; k + 1 < n; k++) {
        int32_t right = cols[k].x + cols[k].w, left = cols[k + 1].x;
        // The rule is centred in the gutter. With one column ending at 1000 and the next starting
        // at 1200 the middle is 1100, and a width of 10 gives a bar from 1095 to 1104, both ends
        // included.
        int32_t mid = (right + left) / 2;
        // The rule spans both neighbours, from the higher top to the lower bottom; the 1 is taken
        // off because the bar's bottom edge is inclusive.
        int32_t top = std::min(cols[k].y, cols[k + 1].y);
        int32_t bottom = std::max(cols[k].y + cols[k].h, cols[k + 1].y + cols[k + 1].h) - 1;
        int16_t half = (int16_t)(m.rule_width / 2);
        rnd_bar(g_view.ws, clamp16(mid - half), clamp16(top), clamp16(mid - half + m.rule_width - 1),
                clamp16(bottom), 0, 0);
    }
    // Back to transparent mode, after the replace mode used for the bars.
    vswr_mode(g_view.ws, 2);
}

// Used when the host gives no draw_picture: the renderer draws the picture frame itself.
void default_picture(NEARPTR frame) {
    rnd_draw_frame(g_view.ws, frame, 0, 0, 0);
}

} // namespace

// The host's callbacks are cleared along with the state, so they have to be installed again after
// a reset.
void view_reset(void) {
    g_view = VIEWSTATE{};
    g_view_host = VIEWHOST{};
}

// Scales a length held as whole units and hundredths: 10 and 50 at a factor of 1.5 is 15.75, which
// comes back as 15 and 75.
void view_scale_length(int16_t *size, int16_t *hundredths) {
    float v = ((float)*size + (float)*hundredths / 100.0f) * g_view.factor;
    *size = (int16_t)v;
    // Rounding can reach a full 100, which is carried into the whole part: 15.996 gives 100
    // hundredths and so becomes 16 and 0.
    int32_t h = (int32_t)((v - (float)*size) * 100.0f + 0.5f);
    *size = (int16_t)(*size + h / 100);
    *hundredths = (int16_t)(h % 100);
}

// The way back from view_scale_length, except that the hundredths are cut and not rounded. A
// factor of 0 or less leaves both values as they were.
void view_unscale_length(int16_t *size, int16_t *hundredths) {
    if (g_view.factor <= 0)
        return;
    float v = ((float)*size + (float)*hundredths / 100.0f) / g_view.factor;
    *size = (int16_t)v;
    *hundredths = (int16_t)((v - (float)*size) * 100.0f);
}

int16_t view_clamp_scroll(int16_t range, int16_t position, int16_t page) {
    int32_t lo = 0, pg = page;
    // A negative page carries a lower bound in place of a page size: -11 means positions from 10
    // upwards with a page of 1, so in a range of 100 a position of 5 becomes 10 and one of 120
    // becomes 99.
    if (page < 0) {
        lo = -(int32_t)page - 1;
        pg = 1;
    }
    int32_t hi = (int32_t)range - pg;
    int32_t p = position;
    if (p > hi)
        p = hi;
    // The lower bound is applied last and therefore wins when the page is larger than the range:
    // range 5 and page 20 give an upper bound of -15, and the answer is 0.
    if (p < lo)
        p = lo;
    return (int16_t)p;
}

// Keeps the visible part on the page: an extent of 10200 with 4000 visible allows origins from 0
// to 6200. A page that fits entirely stays at 0.
int16_t view_clamp_origin(int16_t origin, int16_t extent, int16_t visible) {
    int32_t hi = (int32_t)extent - visible;
    if (hi < 0)
        hi = 0;
    return (int16_t)(origin < 0 ? 0 : origin > hi ? hi : origin);
}

void view_update_screen_scale(void) {
    int16_t d = g_view.dpi_x > 0 ? g_view.dpi_x : 96;
    if (g_view_host.scale_steps)
        g_view_host.scale_steps(15, (int16_t)(1200 / d * 100));
    double f = g_view.factor > 0 ? g_view.factor : 1.0;
    // n is the number of page units to a pixel and has to be whole. For the fitted zooms
    // fit_adjust adds 1, since cutting n down would enlarge the page past the window: at 96 dpi a
    // factor of 0.6 gives 20.83, cut to 20 and raised to 21.
    int32_t n = (int32_t)(1200.0 / d / f) + g_view.fit_adjust;
    if (n <= 0)
        n = 1;
    if (n > 32767)
        n = 32767;
    rnd_map.n = (uint16_t)n;
    // The factor is taken back from the rounded n so that it agrees with what is drawn. At 96 dpi
    // a factor of 1.0 gives n = 12 and becomes 12.5 / 12, about 1.04.
    g_view.factor = (float)(1200.0 / d / n);
}

void view_apply_zoom(int16_t zoom) {
    // Read before two_pages is cleared below, so that leaving the spread still reloads the ruler
    // at the end.
    bool facing = g_view.two_pages || (g_view_host.facing_checked && g_view_host.facing_checked());
    if (zoom != ZOOM_WHOLE_PAGE)
        g_view.two_pages = 0;
    g_view.zoom = zoom;
    // The fitted zooms divide by the page size, so the chapter's current size has to be in the
    // mapping first.
    take_page_size();
    int32_t pw, ph;
    page_extents(&pw, &ph);
    int16_t dx = g_view.dpi_x > 0 ? g_view.dpi_x : 96, dy = g_view.dpi_y > 0 ? g_view.dpi_y : 96;
    int32_t ww = g_view.win[2] - g_view.ruler_w - g_view.left_offset, wh = g_view.win[3] - g_view.ruler_h;
    if (zoom == ZOOM_WHOLE_PAGE) {
        // The window height in page units over the page height: 880 pixels at 96 dpi are 11000
        // units, and a page of 13200 gives a factor of 0.83. A spread must also fit two page
        // widths across, so the smaller factor is used.
        double f = (double)wh * 1200 / dy / ph;
        if (g_view.two_pages)
            f = std::min(f, (double)ww * 1200 / dx / (2 * pw));
        g_view.factor = (float)f;
        g_view.kind = ZOOM_REDUCED;
        g_view.fit_adjust = 1;
        g_view.mode = 0;
    } else if (zoom == ZOOM_PAGE_WIDTH) {
        g_view.factor = (float)((double)ww * 1200 / dx / pw);
        g_view.kind = ZOOM_WIDTH;
        g_view.fit_adjust = 1;
        g_view.mode = 1;
    } else {
        g_view.factor = (float)(zoom / 100.0);
        // The normal size is compared first, so it wins if the enlarged size is set to the same
        // percentage.
        g_view.kind = zoom == g_view.normal     ? ZOOM_NORMAL
                      : zoom == g_view.enlarged ? ZOOM_ENLARGED
                                                : ZOOM_OTHER;
        g_view.fit_adjust = 0;
        g_view.mode = 1;
    }
    g_view.percent = (int16_t)(g_view.factor * 100);
    // The factor is raised together with the percentage, because the scale below is worked out
    // from the factor.
    if (g_view.percent < ZOOM_MIN_PERCENT) {
        g_view.percent = ZOOM_MIN_PERCENT;
        g_view.factor = 0.15f;
    }
    view_update_screen_scale();
    // Worked out again because rounding the scale has changed the factor: 100 percent at 96 dpi is
    // now 104. The small addend keeps a product just under a whole number from being cut to the
    // one below.
    g_view.percent = (int16_t)(g_view.factor * 100 + 0.0001f);
    if (g_view.percent < ZOOM_MIN_PERCENT)
        g_view.percent = ZOOM_MIN_PERCENT;
    rnd_view.factor = g_view.factor;
    rnd_view.percent = g_view.percent;
    view_layout_work_area(1);
    if (g_view_host.zoom_factor)
        g_view_host.zoom_factor(g_view.factor);
    if (g_view_host.scale_percent)
        g_view_host.scale_percent(g_view.percent);
    if (facing && g_view_host.ruler_reload)
        g_view_host.ruler_reload();
    if (g_view_host.invalidate)
        g_view_host.invalidate();
}

void view_layout_work_area(int redraw_sliders) {
    take_page_size();
    int16_t *w = g_view.work;
    w[0] = (int16_t)(g_view.win[0] + g_view.ruler_w + g_view.left_offset);
    w[1] = (int16_t)(g_view.win[1] + g_view.ruler_h);
    // At least one pixel is kept in each direction when the rulers take up the whole window.
    w[2] = (int16_t)std::max(1, g_view.win[2] - g_view.ruler_w - g_view.left_offset);
    w[3] = (int16_t)std::max(1, g_view.win[3] - g_view.ruler_h);
    // The pixel size in thousandths of a millimetre, rounded to the nearest: at 96 dpi (25400 +
    // 48) / 96 gives 265.
    int16_t pix_w = (int16_t)((25400 + g_view.dpi_x / 2) / (g_view.dpi_x > 0 ? g_view.dpi_x : 96));
    int16_t pix_h = (int16_t)((25400 + g_view.dpi_y / 2) / (g_view.dpi_y > 0 ? g_view.dpi_y : 96));
    // In a spread each page is mapped to half of the work area's width.
    rnd_map.screen = RNDDEVICE{w[0], w[1], (int16_t)(g_view.two_pages ? w[2] / 2 : w[2]), w[3], pix_w, pix_h};
    rnd_map.work_known = 1;
    rnd_map.two_pages = g_view.two_pages;
    rnd_map.device = RND_SCREEN;
    // The device is first selected with the view at the page's corner, so that the visible extent
    // can be measured and the origin clamped against it; in a scrolled view it is then selected
    // again with the clamped origin.
    rnd_map.view_x = rnd_map.view_y = 0;
    view_select_device(g_view.mode, &rnd_map.screen);
    uint16_t vw, vh;
    view_visible_extent(rnd_map.screen.w, rnd_map.screen.h, 0, &vw, &vh);
    int32_t pw, ph;
    page_extents(&pw, &ph);
    g_view.origin_x = view_clamp_origin(g_view.origin_x, (int16_t)pw, (int16_t)vw);
    g_view.origin_y = view_clamp_origin(g_view.origin_y, (int16_t)ph, (int16_t)vh);
    if (rnd_map.view_mode) {
        rnd_map.view_x = g_view.origin_x;
        rnd_map.view_y = g_view.origin_y;
        view_select_device(g_view.mode, &rnd_map.screen);
    }
    // Fill patterns move with the page when it is scrolled.
    if (g_view.ws) {
        int16_t px = 0, py = 0;
        if (rnd_map.view_mode) {
            // dev_origin is held shifted down by the mapping's shift, so it is shifted back up
            // before the screen offset is taken off.
            px = (int16_t)((rnd_map.x.dev_origin << rnd_map.x.shift) - rnd_map.screen.x);
            py = (int16_t)((rnd_map.y.dev_origin << rnd_map.y.shift) - rnd_map.screen.y);
        }
        lmw_vdi_pattern_origin(g_view.ws, px, py);
    }
    // In a spread the right page stands one page width further right. The shift comes after the
    // device is selected and before the page rectangle is worked out, so that the rectangle lands
    // on the right half.
    if (g_view.two_pages && !g_view.left_page)
        rnd_map.x.dev_origin = (int16_t)(rnd_map.x.dev_origin + (rnd_dist_x(pw) >> rnd_map.x.shift));
    // view_paint_rect passes 0 while it lays out the spread's other page, which leaves the slider
    // values alone.
    if (redraw_sliders) {
        g_view.scroll_h[0] = permille(vw, pw);
        // The position is measured against what can still be scrolled, the page less its visible
        // part, so the far end gives 1000.
        g_view.scroll_h[1] = permille(g_view.origin_x, pw - vw);
        g_view.scroll_v[0] = permille(vh, ph);
        g_view.scroll_v[1] = permille(g_view.origin_y, ph - vh);
    }
    // The corners are inclusive, hence the 1 taken off. They are sorted after mapping, since the
    // mapped corners may come out in reverse order.
    int16_t pr[4] = {0, 0, (int16_t)(pw - 1), (int16_t)(ph - 1)};
    rnd_rect_to_device(pr);
    g_view.page_rect[0] = std::min(pr[0], pr[2]);
    g_view.page_rect[1] = std::min(pr[1], pr[3]);
    g_view.page_rect[2] = std::max(pr[0], pr[2]);
    g_view.page_rect[3] = std::max(pr[1], pr[3]);
    // Six device units taken back to page units, so the value has to follow each change of scale.
    g_view.handle_size = rnd_dist_x_back(6);
    // Layout leaves the clip open to the whole work area; a caller that had a narrower clip has to
    // set it again.
    view_clip_all();
}

// Cuts the current clip down to rect and cannot widen it, so callers save it first or start from
// view_clip_all. The answer is 0 when nothing is left: a clip of 0..100 cut with 200..300 becomes
// 200..100. The empty clip is in force by then, so it has to be undone in that case too.
int view_set_clip(const int16_t rect[4]) {
    int16_t *c = g_view.clip;
    c[0] = std::max(c[0], rect[0]);
    c[1] = std::max(c[1], rect[1]);
    c[2] = std::min(c[2], rect[2]);
    c[3] = std::min(c[3], rect[3]);
    set_ws_clip(c);
    // The page-unit form limits which lines the renderer sets up.
    rnd_view.vis[0] = view_device_x_to_page(c[0]);
    rnd_view.vis[1] = view_device_y_to_page(c[1]);
    rnd_view.vis[2] = view_device_x_to_page(c[2]);
    rnd_view.vis[3] = view_device_y_to_page(c[3]);
    return c[0] <= c[2] && c[1] <= c[3];
}

void view_clip_all(void) {
    const int16_t *w = g_view.work;
    g_view.clip[0] = w[0];
    g_view.clip[1] = w[1];
    g_view.clip[2] = (int16_t)(w[0] + w[2] - 1);
    g_view.clip[3] = (int16_t)(w[1] + w[3] - 1);
    set_ws_clip(g_view.clip);
    // The page-unit limits are opened to the full range from 0 to 32767 and not to the work area,
    // so they hold back no line at those positions.
    rnd_view.vis[0] = rnd_view.vis[1] = 0;
    rnd_view.vis[2] = rnd_view.vis[3] = 32767;
}

void view_draw_frame_clipped(NEARPTR frame, int partial) {
    int16_t r[4];
    rnd_frame_rect(frame, r);
    // A quarter of an inch is added on each side in page units, so the margin follows the zoom and
    // ink that hangs slightly over the frame's edge is kept.
    int16_t p[4] = {clamp16(r[0] - 300), clamp16(r[1] - 300), clamp16(r[2] + 300), clamp16(r[3] + 300)};
    rnd_rect_to_device(p);
    int16_t d[4] = {std::min(p[0], p[2]), std::min(p[1], p[3]), std::max(p[0], p[2]), std::max(p[1], p[3])};
    int16_t saved[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
    int16_t vis[4] = {rnd_view.vis[0], rnd_view.vis[1], rnd_view.vis[2], rnd_view.vis[3]};
    if (view_set_clip(d)) {
        rnd_draw_frame(g_view.ws, frame, 0, 0, partial);
    }
    // The clip and the page-unit limits are put back whether or not anything was drawn, so the
    // next frame starts from the caller's clip.
    std::copy(saved, saved + 4, g_view.clip);
    std::copy(vis, vis + 4, rnd_view.vis);
    set_ws_clip(g_view.clip);
}

// Answers 0 for a missing frame and for the picture kinds, which view_draw_frame draws by another
// way. Box texts are sent here directly by draw_objects, since view_draw_frame turns temporary
// frames away.
int view_draw_text_frame(NEARPTR frame, int partial) {
    const FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    int kind = f->kind & FK_KIND_MASK;
    if (kind == FK_LINE_ART || kind == FK_IMAGE || kind == FK_OLE || kind == FK_DCS)
        return 0;
    view_draw_frame_clipped(frame, partial);
    return 1;
}

void view_draw_frame(NEARPTR frame, int, int clip, const int16_t *clip_rect) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    // The mark is set before the tests below, so frames outside the rectangle and temporary frames
    // carry it too; view_draw_page clears it for the whole page.
    f->kind = (uint8_t)(f->kind | FK_MARKED);
    if (clip && clip_rect) {
        int16_t r[4];
        rnd_frame_rect(frame, r);
        // Both rectangles are in page units with inclusive edges, so frames that merely touch the
        // rectangle are drawn.
        if (r[2] < clip_rect[0] || r[0] > clip_rect[2] || r[3] < clip_rect[1] || r[1] > clip_rect[3])
            return;
    }
    // Temporary frames (box texts among them) are drawn by their owners.
    if (f->kind & FK_TEMPORARY)
        return;
    int kind = f->kind & FK_KIND_MASK;
    switch (kind) {
    // These two kinds have no content drawn here, just the objects that follow.
    case 3:
    case FK_DRAWING:
        break;
    case FK_LINE_ART:
    case FK_IMAGE:
    case FK_OLE:
    case FK_DCS:
        (g_view_host.draw_picture ? g_view_host.draw_picture : default_picture)(frame);
        break;
    default:
        view_draw_text_frame(frame, 0);
        column_rules(frame);
        break;
    }
    // Objects are drawn after the frame's content and so lie on top of it.
    draw_objects(frame);
}

void view_draw_frames(NEARPTR frame, int base, int clip, const int16_t *clip_rect) {
    // Emptied first, so that anchors queued by an earlier frame are not taken for this one's.
    rnd_anchor_count = 0;
    view_draw_frame(frame, base, clip, clip_rect);
    // Frames anchored in the text just drawn stand where their anchors are.
    int n = rnd_anchor_count;
    // A copy is worked through and the queue emptied, because drawing an anchored frame can queue
    // anchors of its own over the entries still to be read.
    RNDANCHOR q[RND_ANCHORS_MAX];
    std::copy(rnd_anchor_queue, rnd_anchor_queue + n, q);
    rnd_anchor_count = 0;
    for (int i = 0; i < n; i++) {
        if (!q[i].frame || !frame_host(q[i].frame))
            continue;
        // The move has to come before the draw, since the frame is drawn where its record places
        // it.
        frame_move_to(q[i].frame, q[i].x, q[i].y);
        view_draw_frame(q[i].frame, 0, 0, nullptr);
        if (NEARPTR cap = frame_caption_of(q[i].frame))
            view_draw_frame(cap, 0, 0, nullptr);
    }
}

void view_draw_page(int16_t ws, NEARPTR page) {
    if (!page || !page_host(page))
        return;
    g_view.ws = ws;
    // While a frame is being edited on its own, it is drawn in place of the page's frames.
    if (g_view.edit_frame) {
        view_draw_frames(g_view.edit_frame, 0, 0, nullptr);
        return;
    }
    NEARPTR base = page_first_frame(page);
    // The marks are cleared along the whole chain before any drawing, as drawing one frame can
    // mark others through its anchors.
    for (NEARPTR f = base; f; f = frame_host(f)->next)
        frame_host(f)->kind = (uint8_t)(frame_host(f)->kind & ~FK_MARKED);
    int guard = 0;
    for (NEARPTR f = base; f && guard < 4096; f = frame_host(f)->next, guard++) {
        if (frame_host(f)->flags & 0x0100)
            continue;
        view_draw_frames(f, f == base, 0, nullptr);
    }
}

namespace {

// Lays down blank paper and draws the page on it, clipped to the page rectangle. Just the device
// clip is put back: the page-unit limits stay narrowed until view_paint_rect opens them with
// view_clip_all.
void paint_page(NEARPTR page) {
    const int16_t *pr = g_view.page_rect;
    int16_t r[4] = {pr[0], pr[1], pr[2], pr[3]};
    int16_t saved[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
    if (!view_set_clip(r)) {
        std::copy(saved, saved + 4, g_view.clip);
        set_ws_clip(g_view.clip);
        return;
    }
    // Replace mode, solid interior and colour 0 blank the paper; the interior goes back to
    // patterns before the frames are drawn.
    vswr_mode(g_view.ws, 1);
    vsf_interior(g_view.ws, 1);
    vsf_color(g_view.ws, 0);
    vr_recfl(g_view.ws, r);
    vsf_interior(g_view.ws, 2);
    view_draw_page(g_view.ws, page);
    std::copy(saved, saved + 4, g_view.clip);
    set_ws_clip(g_view.clip);
}

} // namespace

void view_paint_rect(const int16_t rect[4]) {
    // The rectangle comes as position and size and is turned into inclusive corners: 10, 20, 100,
    // 50 becomes 10, 20, 109, 69.
    int16_t ask[4] = {rect[0], rect[1], (int16_t)(rect[0] + rect[2] - 1), (int16_t)(rect[1] + rect[3] - 1)};
    view_clip_all();
    if (!view_set_clip(ask)) {
        view_clip_all();
        return;
    }
    // The work area's background.
    vswr_mode(g_view.ws, 1);
    vsf_interior(g_view.ws, 2);
    vsf_style(g_view.ws, 4);
    vsf_color(g_view.ws, 1);
    int16_t c[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
    vr_recfl(g_view.ws, c);
    if (g_view.two_pages) {
        uint8_t left = g_view.left_page;
        paint_page(cur_page);
        NEARPTR other = g_view_host.spread_page ? g_view_host.spread_page(cur_page, left) : 0;
        if (other) {
            // Flipping the side and laying out again moves the mapping onto the other page. Layout
            // opens the clip, so the asked rectangle has to be set once more before painting.
            g_view.left_page = (uint8_t)!left;
            view_layout_work_area(0);
            view_set_clip(ask);
            paint_page(other);
            // The side is restored before the second layout, so that the mapping and page
            // rectangle belong to the current page again.
            g_view.left_page = left;
            if (g_view_host.spread_done)
                g_view_host.spread_done();
            view_layout_work_area(0);
        }
    } else {
        paint_page(cur_page);
    }
    view_clip_all();
}

int view_draw_handles(int kind, const int16_t rect[4], int16_t fill_style) {
    int16_t p[4] = {rect[0], rect[1], (int16_t)(rect[0] + rect[2] - 1), (int16_t)(rect[1] + rect[3] - 1)};
    rnd_rect_to_device(p);
    int16_t x1 = std::min(p[0], p[2]), y1 = std::min(p[1], p[3]), x2 = std::max(p[0], p[2]),
            y2 = std::max(p[1], p[3]);
    // Sorting the corners would move the handles of a line to the other diagonal: ends at (10, 90)
    // and (90, 10) would turn into (10, 10) and (90, 90).
    if (kind == 130) {
        // A line: its two ends as they lie.
        x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3];
    }
    int16_t ws = g_view.ws;
    // In exclusive-or mode, drawing the same handles a second time takes them off the screen.
    vswr_mode(ws, 3);
    vsf_interior(ws, 2);
    vsf_style(ws, fill_style);
    vsf_color(ws, 1);
    int n = 0;
    auto square = [&](int x, int y, int size) {
        int16_t q[4] = {(int16_t)x, (int16_t)y, (int16_t)(x + size - 1), (int16_t)(y + size - 1)};
        vr_recfl(ws, q);
        n++;
    };
    // Kind 0 keeps its corner squares of 5 pixels inside the rectangle; the other kinds centre
    // squares of 6 on the corners, reaching 3 pixels outside.
    if (kind == 0) {
        square(x1, y1, 5);
        square(x2 - 4, y1, 5);
        square(x1, y2 - 4, 5);
        square(x2 - 4, y2 - 4, 5);
    } else if (kind == 130) {
        square(x1 - 3, y1 - 3, 6);
        square(x2 - 3, y2 - 3, 6);
    } else {
        square(x1 - 3, y1 - 3, 6);
        square(x2 - 2, y1 - 3, 6);
        square(x1 - 3, y2 - 2, 6);
        square(x2 - 2, y2 - 2, 6);
    }
    if (kind != 130) {
        int mx = (x1 + x2) / 2 - 3, my = (y1 + y2) / 2 - 3;
        // A side gets a middle handle when it is longer than 24 pixels, so that the handle does
        // not run into those at the corners.
        if (x2 - x1 + 1 > 24) {
            square(mx, y1 - 3, 6);
            square(mx, y2 - 2, 6);
        }
        if (y2 - y1 + 1 > 24) {
            square(x1 - 3, my, 6);
            square(x2 - 2, my, 6);
        }
    }
    vswr_mode(ws, 1);
    return n;
}

// Blanks the frame's screen area and draws no content, so the caller fills it again, as
// view_picture_drag_end does from its saved picture. A frame wholly outside the work area is left
// alone.
void view_redraw_frame_area(NEARPTR frame, int) {
    if (rnd_map.device > RND_PRINTER_MIN || !frame_host(frame))
        return;
    int16_t r[4];
    rnd_frame_rect(frame, r);
    rnd_rect_to_device(r);
    int16_t d[4] = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
    const int16_t *w = g_view.work;
    if (d[2] < w[0] || d[0] > w[0] + w[2] - 1 || d[3] < w[1] || d[1] > w[1] + w[3] - 1)
        return;
    vswr_mode(g_view.ws, 1);
    vsf_interior(g_view.ws, 2);
    vsf_style(g_view.ws, 8);
    vsf_color(g_view.ws, 0);
    vr_recfl(g_view.ws, d);
}

// With a range of 2000, 500 visible and position 750, the size is 250 and the position 750 of
// 1500, which is 500.
void view_scroll_sliders(int32_t range, int32_t visible, int32_t position, int16_t out[2]) {
    out[0] = permille(visible, range);
    out[1] = permille(position, range - visible);
}

namespace {

// Window fields of the window manager.
enum { WF_CURRXYWH = 5, WF_PREVXYWH = 6, WF_FULLXYWH = 7, WF_TOP = 10 };

// The work rectangle of an outer rectangle, and back.
void outer_to_work(const int16_t o[4], int16_t w[4]) {
    // The parts given to wind_calc must be those of the actual window, since they decide how much
    // border lies between the two rectangles.
    wind_calc(1, g_view.window_parts, o[0], o[1], o[2], o[3], &w[0], &w[1], &w[2], &w[3]);
}
void work_to_outer(const int16_t w[4], int16_t o[4]) {
    wind_calc(0, g_view.window_parts, w[0], w[1], w[2], w[3], &o[0], &o[1], &o[2], &o[3]);
}

// The window takes a new outer rectangle; the view's window rectangle
// becomes its work size.
void set_outer(int16_t handle, const int16_t outer[4]) {
    // Without a window there is no border to take off, and the outer size serves as the work size.
    int16_t work[4] = {outer[0], outer[1], outer[2], outer[3]};
    if (handle > 0) {
        wind_set(handle, WF_CURRXYWH, outer[0], outer[1], outer[2], outer[3]);
        outer_to_work(outer, work);
    }
    g_view.win[2] = work[2];
    g_view.win[3] = work[3];
    if (g_view_host.window_moved)
        g_view_host.window_moved(outer);
}

bool same_rect(const int16_t a[4], const int16_t b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

int view_window_message(const int16_t msg[8]) {
    // A message without a handle is taken to be for the view's own window.
    int16_t handle = msg[3] ? msg[3] : g_view.window;
    switch (msg[0]) {
    case VIEW_MSG_TOPPED:
        if (handle > 0)
            wind_set(handle, WF_TOP, 0, 0, 0, 0);
        break;
    case VIEW_MSG_FULLED: {
        int16_t cur[4] = {}, full[4] = {}, prev[4] = {};
        // The message counts as handled even when there is no window to change.
        if (handle <= 0)
            return 1;
        wind_get(handle, WF_CURRXYWH, &cur[0], &cur[1], &cur[2], &cur[3]);
        wind_get(handle, WF_FULLXYWH, &full[0], &full[1], &full[2], &full[3]);
        wind_get(handle, WF_PREVXYWH, &prev[0], &prev[1], &prev[2], &prev[3]);
        // At full size the window goes back to where it was; else it
        // becomes full.
        const int16_t *to = same_rect(cur, full) && prev[2] > 0 && prev[3] > 0 ? prev : full;
        int16_t r[4] = {to[0], to[1], to[2], to[3]};
        set_outer(handle, r);
        view_layout_work_area(1);
        if (same_rect(r, full) && g_view_host.invalidate)
            g_view_host.invalidate();
        break;
    }
    case VIEW_MSG_MOVED: {
        int16_t asked[4] = {msg[4], msg[5], msg[6], msg[7]}, work[4], outer[4];
        // The size is one the window can have: its work area's outer size.
        outer_to_work(asked, work);
        work_to_outer(work, outer);
        set_outer(handle, outer);
        // The fitted zooms depend on the window's size, so the zoom is applied again and lays out
        // the work area as well.
        view_apply_zoom(g_view.zoom);
        break;
    }
    default:
        return 0;
    }
    // The spread is shown while the whole-page view has facing pages on.
    int facing = g_view_host.facing_checked && g_view_host.facing_checked();
    g_view.two_pages = facing && g_view.zoom == ZOOM_WHOLE_PAGE ? 1 : 0;
    return 1;
}

void view_resize(int16_t w, int16_t h) {
    int16_t cur[4] = {0, 0, w, h};
    if (g_view.window > 0)
        wind_get(g_view.window, WF_CURRXYWH, &cur[0], &cur[1], &cur[2], &cur[3]);
    // w and h are the new work size. Without a window they serve as the outer size too, placed at
    // 0, 0.
    int16_t work[4] = {cur[0], cur[1], w, h}, outer[4] = {cur[0], cur[1], w, h};
    if (g_view.window > 0) {
        // The work area keeps its place: its origin is that of the old one.
        int16_t old_work[4];
        outer_to_work(cur, old_work);
        work[0] = old_work[0];
        work[1] = old_work[1];
        work_to_outer(work, outer);
        wind_set(g_view.window, WF_CURRXYWH, outer[0], outer[1], outer[2], outer[3]);
    }
    g_view.win[2] = w;
    g_view.win[3] = h;
    if (g_view_host.window_moved)
        g_view_host.window_moved(outer);
    view_apply_zoom(g_view.zoom);
    if (g_view_host.ruler_reload)
        g_view_host.ruler_reload();
}

int view_turn_page_facing(void) {
    if (!g_view.two_pages || !g_view_host.turn_to)
        return 0;
    int left = !g_view.left_page;
    // The host turns the page first, and the side changes once it has agreed, so a refusal leaves
    // the view as it was.
    if (!g_view_host.turn_to(left))
        return 0;
    g_view.left_page = (uint8_t)left;
    view_layout_work_area(1);
    if (g_view_host.redraw_selection)
        g_view_host.redraw_selection();
    return 1;
}

int view_turn_page(int16_t x, int16_t y) {
    if (!g_view.two_pages)
        return 0;
    const int16_t *pr = g_view.page_rect;
    // Points above or below the page, or on the current page itself, turn nothing.
    if (y < pr[1] || y > pr[3] || (x >= pr[0] && x <= pr[2]))
        return 0;
    // The other page stands the mapped page width to the right of a left
    // page, or to the left of a right page.
    int32_t pw, ph;
    page_extents(&pw, &ph);
    // The same shift that view_layout_work_area uses for the right page. With a left page at
    // 100..500 and a shift of 401, the other page is taken to be at 501..901.
    int32_t shift = rnd_dist_x(pw) >> rnd_map.x.shift;
    int32_t x1 = g_view.left_page ? pr[0] + shift : pr[0] - shift;
    int32_t x2 = x1 + (pr[2] - pr[0]);
    if (x < x1 || x > x2)
        return 0;
    return view_turn_page_facing();
}

namespace {

// What a picture pan started from.
struct PICDRAG {
    NEARPTR frame = 0;
    uint16_t pic_x = 0, pic_y = 0, init_w = 0, init_h = 0;
    int16_t rect[4] = {0, 0, 0, 0}; // the saved screen area (x1, y1, x2, y2)
    MFDB saved{};
};
// There is one pan at a time, and this record owns its saved screen area until
// view_picture_drag_release gives it back.
PICDRAG g_drag;

// The frame's inner area on the screen, one pixel in from every side and
// cut to the work area; answers whether anything of it is left.
bool inner_area(NEARPTR frame, int16_t d[4]) {
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return false;
    const MARGCOLS &m = a->margcols[frame_right_side ? 1 : 0];
    // The margins come off each side of the frame, with 1 less at the right and bottom because the
    // corners are inclusive.
    int16_t p[4] = {clamp16(f->x + m.left), clamp16(f->y + m.top), clamp16(f->x + f->w - 1 - m.right),
                    clamp16(f->y + f->h - 1 - m.bottom)};
    rnd_rect_to_device(p);
    const int16_t *w = g_view.work;
    d[0] = std::max<int16_t>((int16_t)(std::min(p[0], p[2]) + 1), w[0]);
    d[1] = std::max<int16_t>((int16_t)(std::min(p[1], p[3]) + 1), w[1]);
    d[2] = std::min<int16_t>((int16_t)(std::max(p[0], p[2]) - 1), (int16_t)(w[0] + w[2] - 1));
    d[3] = std::min<int16_t>((int16_t)(std::max(p[1], p[3]) - 1), (int16_t)(w[1] + w[3] - 1));
    return d[0] <= d[2] && d[1] <= d[3];
}

} // namespace

int view_picture_drag_start(NEARPTR frame) {
    // An earlier saved area is given back first, since its only handle would be overwritten below.
    view_picture_drag_release();
    const FRAMEATTR *a = frame_attr(frame);
    if (!a)
        return 0;
    g_drag.frame = frame;
    g_drag.pic_x = a->pic_x;
    g_drag.pic_y = a->pic_y;
    g_drag.init_w = a->init_w;
    g_drag.init_h = a->init_h;
    if (!inner_area(frame, g_drag.rect))
        return 0;
    vdi_esc18503(g_view.ws, &g_drag.saved);
    // Without a buffer the pan has no saved picture, and view_picture_drag_end then does nothing.
    if (!g_drag.saved.fd_addr)
        return 0;
    // An MFDB with a null address stands for the screen itself.
    MFDB screen{};
    // Source and target have the same coordinates, so the saved picture can later be addressed by
    // its screen position.
    int16_t pxy[8] = {g_drag.rect[0], g_drag.rect[1], g_drag.rect[2], g_drag.rect[3],
                      g_drag.rect[0], g_drag.rect[1], g_drag.rect[2], g_drag.rect[3]};
    vro_cpyfm(g_view.ws, 3, pxy, &screen, &g_drag.saved);
    return 1;
}

void view_picture_drag_end(NEARPTR frame) {
    const FRAMEATTR *a = frame_attr(frame);
    if (!a || frame != g_drag.frame || !g_drag.saved.fd_addr)
        return;
    int16_t area[4];
    if (!inner_area(frame, area))
        return;
    int16_t saved_clip[4] = {g_view.clip[0], g_view.clip[1], g_view.clip[2], g_view.clip[3]};
    int16_t vis[4] = {rnd_view.vis[0], rnd_view.vis[1], rnd_view.vis[2], rnd_view.vis[3]};
    // The clip keeps the moved picture within the frame's inner area, as the target rectangle
    // below may reach beyond it.
    if (view_set_clip(area)) {
        view_redraw_frame_area(frame, 0);
        // Moved left and up by the change of each offset, plus a page unit.
        int16_t dx = rnd_dist_x((int32_t)(int16_t)(a->pic_x - g_drag.pic_x) + 1);
        int16_t dy = rnd_dist_y((int32_t)(int16_t)(a->pic_y - g_drag.pic_y) + 1);
        const int16_t *r = g_drag.rect;
        int16_t pxy[8] = {r[0],
                          r[1],
                          r[2],
                          r[3],
                          clamp16(r[0] - dx),
                          clamp16(r[1] - dy),
                          clamp16(r[2] - dx),
                          clamp16(r[3] - dy)};
        MFDB screen{};
        vro_cpyfm(g_view.ws, 3, pxy, &g_drag.saved, &screen);
    }
    std::copy(saved_clip, saved_clip + 4, g_view.clip);
    std::copy(vis, vis + 4, rnd_view.vis);
    set_ws_clip(g_view.clip);
}

void view_picture_drag_release(void) {
    if (g_drag.saved.fd_addr)
        vdi_esc18504(g_view.ws, &g_drag.saved);
    // With the address cleared, a second release gives nothing back twice, which is why a new pan
    // can call it at any time.
    g_drag = PICDRAG{};
}
