// Scrolling and zooming the page view while editing: the scroll arrows and
// sliders, the clamp of the view origin with the redraw that copies what
// stays visible, keeping a rectangle in view, scrolling while the mouse drags
// past the work area, zooming about the mouse, and the drag loop that moves
// and sizes the selected frames.
#include <algorithm>
#include <cstdlib>

#include "edit/drag.h"
#include "edit/edit.h"
#include "lmwinlib/input.h"
#include "lmwinlib/scroll.h"
#include "render/map.h"
#include "render/view.h"

// Each scroll request sets a wished-for origin in g_view, ed_clamp_origin bounds it to the page
// and leaves in g_scroll a plan of which screen pixels can be reused, and ed_view_redraw_scrolled
// carries the plan out and resets it. The two must run in that order, because the plan is measured
// with the mapping still on the screen. The frame drag loop runs on the same path through
// ed_drag_autoscroll, learning from g_scroll.scrolled_in_drag whether the view moved. Positions on
// the screen are device units and origins are page units, so the code converts whenever it crosses
// between them.
SCROLLPLAN g_scroll;
// The view origin last used at normal or enlarged size, in page units; ed_zoom_at_mouse returns to
// it when zooming in from another view kind.
int16_t ed_zoom_origin[2] = {0, 0};
int16_t ed_view_request = 0;
// The mouse in device units as ed_drag_autoscroll left it, x then y. ed_move_frames converts it to
// a page point after the scroll, so it is read with the new origin.
int16_t ed_drag_mouse[2] = {0, 0};

namespace {

int16_t clamp16(int32_t v) {
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// 0 .. extent - visible, and 0 when the visible part exceeds the page.
int16_t clamp_origin(int32_t origin, int32_t extent, int32_t visible) {
    // With an extent of 9900 and 6000 visible the largest origin is 3900, so 5000 becomes 3900.
    // The cap of 32767 keeps the result within the 16-bit origin fields.
    int32_t hi = extent - visible;
    if (hi < 0)
        hi = 0;
    return (int16_t)std::clamp<int32_t>(origin, 0, std::min<int32_t>(hi, 32767));
}

// Turns the work area's start and size into inclusive corners: {100, 50, 400, 300} gives 100, 50,
// 499, 349. The scroll plan and the strips use this corner form, while view_paint_rect takes start
// and size.
void work_corners(int16_t c[4]) {
    const int16_t *w = g_view.work;
    c[0] = w[0];
    c[1] = w[1];
    c[2] = (int16_t)(w[0] + w[2] - 1);
    c[3] = (int16_t)(w[1] + w[3] - 1);
}

// One axis of the plan: the device distance by which the picture moves.
// Gives 1 when it can be copied, 3 when it moved by the whole area, else 0.
int plan_axis(int16_t new_edge, int16_t area_start, int16_t area_size, int16_t *src1, int16_t *src2,
              int16_t *dst1, int16_t *dst2) {
    // Source and destination come in as the full area and are trimmed at opposite ends, so they
    // stay equal in size. For an area of 100 to 499 and a new edge at 150, d is 50: source 150 to
    // 499 goes to 100 to 449. With the edge at 60, d is -40: source 100 to 459 goes to 140 to 499.
    const int32_t d = (int32_t)new_edge - area_start;
    if (d == 0)
        return 0;
    // A shift of the full size or more leaves no pixel in common between the old and the new
    // picture.
    if (std::abs(d) >= area_size)
        return SCROLL_PLAN_WHOLE;
    if (d < 0) {
        // The new edge lies left of (above) the area: the picture moves on.
        *dst1 = (int16_t)(*dst1 - d);
        *src2 = (int16_t)(*src2 + d);
    } else {
        *src1 = (int16_t)(*src1 + d);
        *dst2 = (int16_t)(*dst2 - d);
    }
    return 1;
}

void scroll_rulers(void) {
    // 276 and 277 are the Windows messages WM_HSCROLL and WM_VSCROLL; ruler_scroll takes the first
    // as the horizontal axis and any other value as the vertical. It returns early for an axis
    // whose origin has not changed, so both can be called after a scroll along one.
    ruler_scroll(276);
    ruler_scroll(277);
}

int16_t track(int16_t follow) {
    // The host's hook, when set, replaces the plain button poll. A result of 0 ends the loop in
    // ed_move_frames.
    if (g_drag_host.track_release)
        return g_drag_host.track_release(follow);
    int16_t buttons = 0;
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    return buttons;
}

// The requested mode and graphics tool of each toolbar tool (-2: the tool
// stays).
const int16_t kToolModes[10][2] = {{3, 0}, {3, -1}, {1, -2}, {2, -2}, {4, -2},
                                   {3, 3}, {3, 9},  {3, 11}, {3, 7},  {3, 5}};

void tool_chosen(int16_t tool) {
    // Guards the index into the ten rows of kToolModes.
    if (tool < 0 || tool > 9)
        return;
    if (g_drag_host.mode_request)
        g_drag_host.mode_request(kToolModes[tool][0]);
    // Only -2 leaves the graphics tool alone; -1 is passed on like the other values.
    if (kToolModes[tool][1] != -2)
        gobj_set_tool(kToolModes[tool][1]);
}

} // namespace

void ed_visible_extent(uint16_t *w, uint16_t *h) {
    view_visible_extent(rnd_map.screen.w, rnd_map.screen.h, 0, w, h);
}

void ed_clamp_origin(uint16_t visible_w, uint16_t visible_h) {
    const int16_t ox = clamp_origin(g_view.origin_x, rnd_map.page_w, visible_w);
    const int16_t oy = clamp_origin(g_view.origin_y, rnd_map.page_h, visible_h);
    g_view.origin_x = ox;
    g_view.origin_y = oy;
    int16_t c[4];
    work_corners(c);
    SCROLLPLAN &s = g_scroll;
    std::copy(c, c + 4, s.src);
    std::copy(c, c + 4, s.dst);
    s.plan = SCROLL_PLAN_NONE;
    if (!rnd_map.view_mode)
        return; // the whole page is shown: the origin does not move it
    // The new origin on the screen as the view shows it now.
    const int16_t nx = rnd_world_x(ox), ny = rnd_world_y(oy);
    // Each call adjusts only its own axis's coordinates, so a diagonal scroll ends up with a
    // rectangle trimmed on both axes.
    const int ax = plan_axis(nx, g_view.work[0], g_view.work[2], &s.src[0], &s.src[2], &s.dst[0], &s.dst[2]);
    const int ay = plan_axis(ny, g_view.work[1], g_view.work[3], &s.src[1], &s.src[3], &s.dst[1], &s.dst[3]);
    // A whole-area move along either axis rules out copying, whatever the other axis gives.
    // Otherwise the sum is 0 for no movement, 1 for one axis and 2 for both.
    if (ax == SCROLL_PLAN_WHOLE || ay == SCROLL_PLAN_WHOLE)
        s.plan = SCROLL_PLAN_WHOLE;
    else
        s.plan = (int16_t)(ax + ay);
}

void ed_view_redraw_scrolled(void) {
    const int16_t plan = g_scroll.plan;
    int16_t area[4];
    work_corners(area);
    if (plan == 1 || plan == 2) {
        view_clip_all();
        int16_t strips[2][4];
        const int16_t n = lmw_scroll_copy(g_view.ws, area, g_scroll.src, g_scroll.dst, strips);
        // The layout follows the copy, which works on the old picture, and precedes the painting,
        // so that the strips are drawn for the new origin.
        view_layout_work_area(1);
        for (int i = 0; i < n; i++) {
            // Strips come back as inclusive corners, hence the added 1: 450 to 499 is 50 wide.
            int16_t r[4] = {strips[i][0], strips[i][1], (int16_t)(strips[i][2] - strips[i][0] + 1),
                            (int16_t)(strips[i][3] - strips[i][1] + 1)};
            view_paint_rect(r);
        }
    } else {
        view_layout_work_area(1);
        if (plan == SCROLL_PLAN_WHOLE)
            view_paint_rect(g_view.work);
    }
    g_scroll.plan = SCROLL_PLAN_NONE;
}

void ed_scroll_command(int16_t message, int16_t value) {
    if (message == SCROLL_MSG_TOOL) {
        tool_chosen(value);
        return;
    }
    // Messages other than the tool, arrow and slider ones are handed to the view as a window
    // message.
    if (message != SCROLL_MSG_ARROWED && message != SCROLL_MSG_HSLIDE && message != SCROLL_MSG_VSLIDE) {
        int16_t msg[8] = {message, 0, 0, g_view.window, 0, 0, 0, 0};
        view_window_message(msg);
        return;
    }
    if (g_view.two_pages)
        return;
    uint16_t vw, vh;
    ed_visible_extent(&vw, &vh);
    const int32_t pw = rnd_map.page_w, ph = rnd_map.page_h;
    int32_t x = g_view.origin_x, y = g_view.origin_y;
    if (message == SCROLL_MSG_ARROWED) {
        if (vw >= pw && vh >= ph)
            return;
        switch (value) {
        case ARROW_PAGE_UP:
            y -= vh;
            break;
        case ARROW_PAGE_DOWN:
            y += vh;
            break;
        case ARROW_LINE_UP:
            y -= SCROLL_LINE_STEP;
            break;
        case ARROW_LINE_DOWN:
            y += SCROLL_LINE_STEP;
            break;
        case ARROW_PAGE_LEFT:
            x -= vw;
            break;
        case ARROW_PAGE_RIGHT:
            x += vw;
            break;
        case ARROW_LINE_LEFT:
            x -= SCROLL_LINE_STEP;
            break;
        case ARROW_LINE_RIGHT:
            x += SCROLL_LINE_STEP;
            break;
        default:
            return;
        }
    } else {
        // A slider value is in thousandths of the travel, which is the page less the visible part;
        // adding 500 rounds to nearest. With a page of 9900 and 5900 visible, 250 gives origin
        // 1000. An axis that is wholly visible keeps its origin here and is clamped to 0 below.
        const int32_t v = std::clamp<int32_t>(value, 0, 1000);
        if (message == SCROLL_MSG_HSLIDE && vw < pw)
            x = (v * (pw - vw) + 500) / 1000;
        else if (message == SCROLL_MSG_VSLIDE && vh < ph)
            y = (v * (ph - vh) + 500) / 1000;
    }
    // Only the lower bound and the 16-bit range are enforced here; ed_clamp_origin applies the
    // page's far limit.
    g_view.origin_x = clamp16(std::max<int32_t>(0, x));
    g_view.origin_y = clamp16(std::max<int32_t>(0, y));
    ed_clamp_origin(vw, vh);
    ed_view_redraw_scrolled();
}

void ed_scroll_to_rect(const MDLRECT *device) {
    const int16_t *w = g_view.work;
    // Bits 1 and 2 stand for left and right, 4 and 8 for above and below. Horizontally the
    // rectangle's left edge decides, vertically its middle, so a rectangle cut off by less than
    // half its height does not scroll the view.
    int out = 0;
    if (device->x < w[0])
        out |= 1;
    else if (device->x > w[0] + w[2] - 1)
        out |= 2;
    const int32_t middle = (int32_t)device->y + device->h / 2;
    if (middle < w[1])
        out |= 4;
    else if (middle > w[1] + w[3] - 1)
        out |= 8;
    if (!out)
        return;
    uint16_t vw, vh;
    ed_visible_extent(&vw, &vh);
    int32_t x = g_view.origin_x, y = g_view.origin_y;
    // The rectangle's left edge is placed a fifth of the work area in from the left, unless the
    // clamp prevents it.
    if (out & 3)
        x = (int32_t)view_device_x_to_page(device->x) - rnd_dist_x_back(w[2] / 5);
    // From above, the rectangle's top goes to the top of the view; from below, its bottom goes to
    // the view's bottom. A bottom at 9000 with 4000 visible gives origin 5000.
    if (out & 4)
        y = view_device_y_to_page(device->y);
    else if (out & 8)
        y = (int32_t)view_device_y_to_page(clamp16((int32_t)device->y + device->h)) - vh;
    g_view.origin_x = clamp16(std::max<int32_t>(0, x));
    g_view.origin_y = clamp16(std::max<int32_t>(0, y));
    ed_clamp_origin(vw, vh);
    ed_view_redraw_scrolled();
    scroll_rulers();
}

void ed_scroll_by(int16_t dx, int16_t dy) {
    uint16_t vw, vh;
    ed_visible_extent(&vw, &vh);
    const int16_t old_x = g_view.origin_x, old_y = g_view.origin_y;
    g_view.origin_x = clamp16(std::max<int32_t>(0, (int32_t)old_x + rnd_dist_x_back(dx)));
    g_view.origin_y = clamp16(std::max<int32_t>(0, (int32_t)old_y + rnd_dist_y_back(dy)));
    ed_clamp_origin(vw, vh);
    // Must be read before the redraw, which resets the plan. A request that the clamp cancels, as
    // at the page's edge, therefore does not count as a scroll.
    const bool moved = g_scroll.plan != SCROLL_PLAN_NONE;
    ed_view_redraw_scrolled();
    if (moved)
        g_scroll.scrolled_in_drag = 1;
}

void ed_drag_autoscroll(void) {
    int16_t x = 0, y = 0;
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    const int16_t *w = g_view.work, *win = g_view.win;
    auto axis = [](int16_t *p, int16_t start, int16_t size, int16_t win_start, int16_t win_size) -> int16_t {
        const int32_t end = (int32_t)start + size - 1;
        // Outside the area the overshoot is the scroll distance, and the point is pulled back to
        // the edge. For an area of 100 to 499, a mouse at 80 gives -20 and point 100, and 520
        // gives 21 and point 499; 500 is tolerated and left as it is.
        if (*p < start) {
            const int16_t d = (int16_t)(*p - start);
            *p = start;
            return d;
        }
        if (*p > end + 1) {
            const int16_t d = (int16_t)(*p - end);
            *p = (int16_t)end;
            return d;
        }
        // Where the work area reaches the window's border the mouse may have no room to overshoot,
        // so touching the border scrolls by a quarter of the area.
        if (*p <= win_start)
            return (int16_t) - (size / 4);
        if (*p >= win_start + win_size - 1)
            return (int16_t)(size / 4);
        return 0;
    };
    const int16_t dx = axis(&x, w[0], w[2], win[0], win[2]);
    const int16_t dy = axis(&y, w[1], w[3], win[1], win[3]);
    ed_drag_mouse[0] = x;
    ed_drag_mouse[1] = y;
    if (dx || dy) {
        g_scroll.scrolled_in_drag = 0;
        ed_scroll_by(dx, dy);
        if (g_scroll.scrolled_in_drag)
            scroll_rulers();
    }
}

void ed_zoom_at_mouse(int16_t kind) {
    if (kind == 0 || kind == 1) {
        int16_t x = 0, y = 0;
        lmw_mouse_state(&x, &y, nullptr, nullptr);
        // Unlike the work area, page_rect is compared as inclusive corners.
        const int16_t *p = g_view.page_rect;
        const bool over_page = x >= p[0] && x <= p[2] && y >= p[1] && y <= p[3];
        // Puts the mouse's page point a fixed distance in from the new origin: for kind 1, a point
        // at 3000 gives 2400. The origin is also remembered, so the restore further down yields
        // the same place when the current view is neither normal nor enlarged.
        if ((lmw_shift_state() & KEY_CONTROL) && over_page) {
            const int16_t back = kind == 1 ? 600 : 1200;
            int16_t px = x, py = y;
            view_point_to_page(&px, &py);
            g_view.origin_x = (int16_t)std::max(0, px - back);
            g_view.origin_y = (int16_t)std::max(0, py - back);
            ed_zoom_origin[0] = g_view.origin_x;
            ed_zoom_origin[1] = g_view.origin_y;
        }
    }
    if (g_view.kind == ZOOM_NORMAL || g_view.kind == ZOOM_ENLARGED) {
        ed_zoom_origin[0] = g_view.origin_x;
        ed_zoom_origin[1] = g_view.origin_y;
    } else if (kind == 0 || kind == 1) {
        g_view.origin_x = ed_zoom_origin[0];
        g_view.origin_y = ed_zoom_origin[1];
    }
    if (kind == 0 || kind == 1)
        ed_view_request = (int16_t)(kind == 1 ? ZOOM_NORMAL : ZOOM_ENLARGED);
    if (kind != 3)
        g_view.two_pages = 0;
    ed_status_update();
    if (g_drag_host.invalidate)
        g_drag_host.invalidate();
}

namespace {

// The rectangle of the drag for the mouse at page point (mx, my).
MDLRECT drag_rect(int move, const MDLRECT &start, int16_t off_x, int16_t off_y, int16_t mx, int16_t my,
                  int16_t min_w, int16_t min_h) {
    const int32_t pw = rnd_map.page_w, ph = rnd_map.page_h;
    MDLRECT r = start;
    // A move keeps the size and holds the whole rectangle on the page; one larger than the page
    // goes to 0.
    if (move) {
        r.x = clamp16(std::clamp<int32_t>((int32_t)mx - off_x, 0, std::max<int32_t>(0, pw - start.w)));
        r.y = clamp16(std::clamp<int32_t>((int32_t)my - off_y, 0, std::max<int32_t>(0, ph - start.h)));
        return r;
    }
    const int mode = g_drag.mode;
    const bool left = mode == DRAG_TOP_LEFT || mode == DRAG_BOTTOM_LEFT;
    const bool top = mode == DRAG_TOP_LEFT || mode == DRAG_TOP_RIGHT;
    auto axis = [](bool from_start, int32_t s, int32_t len, int32_t mouse, int32_t min, int32_t limit,
                   int16_t *out_s, int16_t *out_len) {
        if (from_start) {
            // The far edge stays: the start follows the mouse.
            const int32_t far = s + len - 1;
            // With start 100 and length 200 the far edge is 299. A mouse at 250 and a minimum of
            // 80 give length 80 and start 220; a mouse at -20 gives start 0 and length 300.
            int32_t l = std::max(min, far - mouse + 1);
            int32_t ns = far - l + 1;
            if (ns < 0) {
                ns = 0;
                l = far + 1;
            }
            *out_s = clamp16(ns);
            *out_len = clamp16(std::max<int32_t>(1, l));
        } else {
            // The page limit is applied after the minimum and wins over it, though the length
            // never falls below 1.
            int32_t l = std::max(min, mouse - s + 1);
            if (s + l > limit)
                l = limit - s;
            *out_s = clamp16(s);
            *out_len = clamp16(std::max<int32_t>(1, l));
        }
    };
    if (!g_drag.height_only)
        axis(left, start.x, start.w, mx, std::max<int16_t>(1, min_w), pw, &r.x, &r.w);
    if (!g_drag.width_only)
        axis(top, start.y, start.h, my, std::max<int16_t>(1, min_h), ph, &r.y, &r.h);
    return r;
}

void draw_outlines(const MDLRECT &start, const MDLRECT &cur) {
    MDLRECT delta;
    frame_scale_rects(&start, &cur, &delta);
    frame_for_each_selected(0, frame_drag_step, &delta);
}

} // namespace

int ed_move_frames(int move, int16_t min_w, int16_t min_h, const MDLRECT *grabbed, MDLRECT *out) {
    // The grabbed rectangle is used only when the selection yields none. The result goes to *out
    // whether or not it changed, and the return value tells if it did.
    MDLRECT start;
    if (!ed_selection_rect(&start))
        start = *grabbed;
    int16_t my;
    const int16_t mx = view_mouse_page_pos(&my);
    // A move keeps the mouse's offset from the grabbed rectangle's corner.
    const int16_t off_x = clamp16((int32_t)mx - start.x), off_y = clamp16((int32_t)my - start.y);
    lmw_mouse_hold(1);
    g_drag.running = 1;
    g_scroll.scrolled_in_drag = 0;
    MDLRECT cur = start;
    bool scrolled = false;
    for (;;) {
        // Cleared on each pass because ed_drag_autoscroll leaves the flag alone when there is
        // nothing to scroll; the local scrolled remembers it for the whole drag.
        g_scroll.scrolled_in_drag = 0;
        ed_drag_autoscroll();
        scrolled = scrolled || g_scroll.scrolled_in_drag;
        int16_t px = ed_drag_mouse[0], py = ed_drag_mouse[1];
        view_point_to_page(&px, &py);
        cur = drag_rect(move, start, off_x, off_y, px, py, min_w, min_h);
        // Both outline calls must get the same rectangles. Scrolling happens only at the top of a
        // pass, so it never falls between the two.
        draw_outlines(start, cur);
        const int16_t buttons = track(0);
        draw_outlines(start, cur);
        if (!buttons)
            break;
    }
    // The release point decides, kept to the work area as while dragging.
    int16_t x = 0, y = 0;
    // The mouse is read afresh, as it may have moved since the last pass.
    lmw_mouse_state(&x, &y, nullptr, nullptr);
    const int16_t *w = g_view.work;
    x = std::clamp<int16_t>(x, w[0], (int16_t)(w[0] + w[2] - 1));
    y = std::clamp<int16_t>(y, w[1], (int16_t)(w[1] + w[3] - 1));
    view_point_to_page(&x, &y);
    cur = drag_rect(move, start, off_x, off_y, x, y, min_w, min_h);
    lmw_mouse_hold(0);
    g_drag.running = 0;
    g_scroll.scrolled_in_drag = 0;
    if (scrolled && g_drag_host.invalidate)
        g_drag_host.invalidate();
    *out = cur;
    return cur.x != start.x || cur.y != start.y || cur.w != start.w || cur.h != start.h;
}
