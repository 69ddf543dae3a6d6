// The page view inside the program: the main window's painter draws the
// current page (or the spread) through the page view, zooms go to the scale
// bar and the window library, pages turn by formatting up to them, and the
// composer reaches the view through its driver hooks.
#include <cstring>

#include "app_internal.h"
#include "compose/driver.h"
#include "compose/fonts.h"
#include "lmwin/ui.h"
#include "lmwinlib/view.h"
#include "model/page.h"
#include "render/draw.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/textrun.h"
#include "render/view.h"
#include "scalebar/scalebar.h"
#include "win/windows.h"

namespace {

// The view's options (LMWIN.INF word 2) and the facing-pages setting (8).
enum { VIEW_OPT_RULERS = 0x0001 };

void client_rect(void) {
    RECT r{0, 0, 0, 0};
    if (app_main_hwnd)
        GetClientRect(app_main_hwnd, &r);
    g_view.win[0] = 0;
    g_view.win[1] = 0;
    g_view.win[2] = (int16_t)(r.right - r.left);
    g_view.win[3] = (int16_t)(r.bottom - r.top);
    bool rulers = (inf_word(2) & VIEW_OPT_RULERS) != 0;
    g_view.ruler_w = rulers ? lmw_ruler_width() : 0;
    g_view.ruler_h = rulers ? lmw_ruler_height() : 0;
    g_view.ws = app_screen_handle;
}

void paint(int16_t kind, const int16_t rect[4]) {
    if (kind != 1 || !app_screen_handle)
        return;
    client_rect();
    rnd_map.device = RND_SCREEN;
    view_layout_work_area(0);
    view_paint_rect(rect);
}

// Runs are measured with the width table's font of the run.
void run_font(const RUNREC *r) {
    TSFONTREQ req{r->font_slot, r->font_size, (uint16_t)(r->tflags & ~RUNT_OWN_DATA),
                  r->colour,    r->attr6,     r->attr7};
    TSFONT f{};
    if (!cp_font_select(nullptr, &req, &f))
        return;
    rnd_text_dev.widths = f.widths;
    rnd_text_dev.kern = f.kern;
    rnd_text_dev.kern_bytes = f.kern_bytes;
}

void invalidate_all(void) {
    if (app_main_hwnd)
        InvalidateRect(app_main_hwnd, nullptr, FALSE);
}

void hook_view_rect(void *, MDLRECT *out) {
    *out = MDLRECT{g_view.work[0], g_view.work[1], g_view.work[2], g_view.work[3]};
}

void hook_invalidate(void *, const MDLRECT *s) {
    if (!app_main_hwnd || !s)
        return;
    RECT r{s->x, s->y, s->x + s->w, s->y + s->h};
    InvalidateRect(app_main_hwnd, &r, FALSE);
}

void hook_redraw_view(void *) {
    invalidate_all();
}

void zoom_factor(float f) {
    lmw_view_zoom(f);
}

int facing_checked(void) {
    return inf_word(8) != 0;
}

int16_t page_index(NEARPTR page) {
    int16_t i = 0;
    for (NEARPTR p = page_list; p && i < 32000; p = page_host(p)->next, i++)
        if (p == page)
            return i;
    return -1;
}

// Right-hand pages are the odd ones counted from 1: the first page is a
// right page, and the page before it in a spread its left page.
bool is_left(int16_t index) {
    return index % 2 == 1;
}

int16_t g_spread_home = -1;

NEARPTR spread_page(NEARPTR page, int left) {
    int16_t i = page_index(page);
    if (i < 0)
        return 0;
    int16_t other = (int16_t)(left ? i + 1 : i - 1);
    if (other < 0)
        return 0;
    g_spread_home = i;
    // The other page is formatted for drawing; the shown one is made
    // current again when the spread has been drawn.
    if (ts_format_to_page(other, 0, 0) != other) {
        ts_format_to_page(i, 0, 0);
        g_spread_home = -1;
        return 0;
    }
    return cur_page;
}

void spread_done(void) {
    if (g_spread_home >= 0)
        ts_format_to_page(g_spread_home, 0, 0);
    g_spread_home = -1;
}

void show_page_side(void) {
    int16_t i = page_index(cur_page);
    g_view.left_page = i >= 0 && is_left(i) ? 1 : 0;
    frame_right_side = g_view.left_page ? 0 : 1;
}

} // namespace

void view_set_zoom(int16_t zoom) {
    inf_set_word(2042, static_cast<uint16_t>(zoom));
    client_rect();
    g_view.normal = view_zoom_normal;
    g_view.enlarged = view_zoom_enlarged;
    // The whole-page view shows the spread when facing pages are asked for.
    g_view.two_pages =
        zoom == ZOOM_WHOLE_PAGE && inf_word(8) != 0 && (chapter_flags & CHF_DOUBLE_SIDED) ? 1 : 0;
    show_page_side();
    view_apply_zoom(zoom);
    cmd_req.full_redraw = 1;
}

void view_goto_page(int16_t page) {
    if (!page_list) {
        app_log("page %d: no chapter", page);
        return;
    }
    int reached = ts_format_to_page(page < 0 ? 0 : page);
    app_current_page = static_cast<int16_t>(reached);
    show_page_side();
    client_rect();
    view_layout_work_area(1);
    invalidate_all();
    app_log("page %d shown", reached);
}

void app_view_init(void) {
    view_reset();
    rnd_frame_reset();
    rnd_map_reset();
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.takes_runs = 1;
    rnd_text_dev.end_mark = 1;
    rnd_hooks.run_font = run_font;
    gobj_rounded_box = lmw_rounded_box_ws;
    g_view_host.scale_steps = ScaleBarSetSteps;
    g_view_host.scale_percent = ScaleBarSetPercent;
    g_view_host.zoom_factor = zoom_factor;
    g_view_host.invalidate = invalidate_all;
    g_view_host.facing_checked = facing_checked;
    g_view_host.spread_page = spread_page;
    g_view_host.spread_done = spread_done;
    ts_driver_hooks.view_rect = hook_view_rect;
    ts_driver_hooks.invalidate = hook_invalidate;
    ts_driver_hooks.redraw_view = hook_redraw_view;
    app_view_paint = paint;
    int16_t zoom = static_cast<int16_t>(inf_word(2042));
    if (zoom == 0)
        zoom = view_zoom_normal;
    client_rect();
    g_view.mode = zoom == ZOOM_WHOLE_PAGE ? 0 : 1;
    g_view.zoom = zoom;
    view_apply_zoom(zoom);
}
