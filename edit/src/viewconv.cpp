// The page view's conversions between screen and page units, and the XOR
// boxes, fills and raster copies drawn while editing.
#include <algorithm>

#include "bindings/vdi.h"
#include "edit/drag.h"
#include "lmwinlib/input.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/view.h"

namespace {

// Saturates instead of wrapping, so x 32000 plus width 1000 gives 32767 rather than a negative
// coordinate.
int16_t clamp16(int32_t v) {
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// A device number equal to RND_PRINTER_MIN still counts as the screen.
bool on_screen(void) {
    return rnd_map.device <= RND_PRINTER_MIN;
}

} // namespace

// Converts in place. The clamp runs first because page_rect is compared in device units: with a
// left edge of 40, x 10 becomes 39 and is then converted. Off screen, positions are converted
// unclamped.
void view_point_to_page(int16_t *x, int16_t *y) {
    if (on_screen()) {
        // A position beside the page counts as just off its edge.
        const int16_t *p = g_view.page_rect;
        *x = std::clamp<int16_t>(*x, (int16_t)(p[0] - 1), (int16_t)(p[2] + 1));
        *y = std::clamp<int16_t>(*y, (int16_t)(p[1] - 1), (int16_t)(p[3] + 1));
    }
    *x = view_device_x_to_page(*x);
    *y = view_device_y_to_page(*y);
}

int16_t view_mouse_page_pos(int16_t *y) {
    int16_t x = 0, my = 0;
    lmw_mouse_state(&x, &my, nullptr, nullptr);
    view_point_to_page(&x, &my);
    *y = my;
    return x;
}

// A negative width or height becomes 0x7FFF, the largest extent, instead of being converted.
// Building the result in a local lets screen and out be the same rectangle.
void view_rect_to_page(const MDLRECT *screen, MDLRECT *out) {
    MDLRECT r;
    r.x = view_device_x_to_page(screen->x);
    r.y = view_device_y_to_page(screen->y);
    r.w = screen->w < 0 ? (int16_t)0x7FFF : rnd_dist_x_back(screen->w);
    r.h = screen->h < 0 ? (int16_t)0x7FFF : rnd_dist_y_back(screen->h);
    *out = r;
}

// Converts the first and last unit covered, so x 100 with width 50 passes 100 and 149. The corners
// are put in order afterwards, and the width counts both ends: device 10 to 14 is 5 wide.
void view_rect_to_screen(const MDLRECT *page, MDLRECT *out) {
    int16_t c[4] = {page->x, page->y, clamp16((int32_t)page->x + page->w - 1),
                    clamp16((int32_t)page->y + page->h - 1)};
    rnd_rect_to_device(c);
    const int16_t x1 = std::min(c[0], c[2]), y1 = std::min(c[1], c[3]);
    const int16_t x2 = std::max(c[0], c[2]), y2 = std::max(c[1], c[3]);
    *out = MDLRECT{x1, y1, (int16_t)std::max(1, x2 - x1 + 1), (int16_t)std::max(1, y2 - y1 + 1)};
}

// Returns the number of points written, 2 or 5. An open shape, or a box with no width or height,
// becomes a single line. For 10,20 sized 30 by 40 the box runs 10,20 40,20 40,60 10,60 and back to
// 10,20, since a polyline does not close itself.
int view_rubber_points(const MDLRECT *r, int16_t points[10], int closed) {
    const int16_t x1 = r->x, y1 = r->y;
    const int16_t x2 = clamp16((int32_t)r->x + r->w), y2 = clamp16((int32_t)r->y + r->h);
    if (!closed || r->w == 0 || r->h == 0) {
        const int16_t line[4] = {x1, y1, x2, y2};
        std::copy(line, line + 4, points);
        return 2;
    }
    const int16_t box[10] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    std::copy(box, box + 10, points);
    return 5;
}

// Writing mode 3 is XOR, so drawing the same shape twice restores the pixels. Line type 7 selects
// the user pattern set by vsl_udsty.
void view_xor_attrs(uint16_t pattern) {
    const int16_t ws = g_view.ws;
    vswr_mode(ws, 3);
    vsl_udsty(ws, (int16_t)pattern);
    vsl_type(ws, 7);
    vsl_color(ws, 1);
    vsl_width(ws, 1);
    vsl_ends(ws, 0, 0);
}

void view_rubber_box(int kind, const MDLRECT *page_rect, uint16_t pattern) {
    if (!on_screen() || g_view.ws == 0 || kind == 131)
        return;
    // Corners in device units: the box's own corners, not its last unit.
    int16_t c[4] = {page_rect->x, page_rect->y, clamp16((int32_t)page_rect->x + page_rect->w),
                    clamp16((int32_t)page_rect->y + page_rect->h)};
    rnd_rect_to_device(c);
    view_xor_attrs(pattern);
    const int16_t ws = g_view.ws;
    if (kind == GOBJ_KIND_ELLIPSE) {
        const int16_t cx = (int16_t)((c[0] + c[2]) / 2), cy = (int16_t)((c[1] + c[3]) / 2);
        const int16_t rx = (int16_t)std::max(1, std::abs(c[2] - c[0]) / 2);
        const int16_t ry = (int16_t)std::max(1, std::abs(c[3] - c[1]) / 2);
        vsf_interior(ws, 0);
        v_ellipse(ws, cx, cy, rx, ry);
    } else {
        // The differences keep their sign, so a line from 50 to 20 has width -30 and
        // view_rubber_points adds it back to reach 20.
        MDLRECT d{c[0], c[1], (int16_t)(c[2] - c[0]), (int16_t)(c[3] - c[1])};
        int16_t pts[10];
        int n = view_rubber_points(&d, pts, kind != GOBJ_KIND_LINE);
        v_pline(ws, (int16_t)n, pts);
    }
    // Puts back replace mode and solid lines; the line colour, width and ends stay as
    // view_xor_attrs set them.
    vswr_mode(ws, 1);
    vsl_type(ws, 1);
}

void view_fill_rect(int16_t ws, int16_t interior, int16_t style, int16_t colour, const int16_t corners[4]) {
    // Replace mode on screen, transparent mode on a printer.
    vswr_mode(ws, on_screen() ? 1 : 2);
    vsf_perimeter(ws, 0);
    vsf_interior(ws, interior);
    vsf_style(ws, style);
    if (interior == 2)
        clr_set_fill(ws, colour, style);
    else
        vsf_color(ws, colour);
    int16_t p[4] = {corners[0], corners[1], corners[2], corners[3]};
    vr_recfl(ws, p);
}

// The corners are inclusive, hence the minus one. With convert zero, r must already be in device
// units.
void view_draw_rect(int convert, const MDLRECT *r, int16_t ws, int16_t interior, int16_t style,
                    int16_t colour) {
    int16_t c[4] = {r->x, r->y, clamp16((int32_t)r->x + r->w - 1), clamp16((int32_t)r->y + r->h - 1)};
    if (convert)
        rnd_rect_to_device(c);
    view_fill_rect(ws, interior, style, colour, c);
}

void view_copy_raster(int16_t ws, int16_t mode, const int16_t source[4], void *source_form,
                      const int16_t dest[4], void *dest_form) {
    // VDI expects the source corners first, then the destination corners, in one array.
    int16_t pxy[8] = {source[0], source[1], source[2], source[3], dest[0], dest[1], dest[2], dest[3]};
    vro_cpyfm(ws, mode, pxy, static_cast<MFDB *>(source_form), static_cast<MFDB *>(dest_form));
}

// Multiplying as unsigned keeps overflow defined: 65536 * 65536 * 1 gives 0.
int32_t mul3_long(int32_t a, int32_t b, int32_t c) {
    // The product wraps at 32 bits.
    return (int32_t)((uint32_t)a * (uint32_t)b * (uint32_t)c);
}

void view_noop(void) {}
