// Dragging and scrolling services of the page view: the held mouse and the
// scroll copy with the strips it leaves uncovered.
#include "lmwinlib/scroll.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/vdi_ws.h"
#include "win/windows.h"

namespace {

int16_t g_held = 0;

// Raster copy through the library's own VDI entry (screen to screen).
void copy_screen(int16_t ws, const int16_t s[4], const int16_t d[4]) {
    int16_t contrl[VDI_CONTRL_WORDS] = {}, intin[VDI_INTIN_WORDS] = {}, ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {}, ptsout[VDI_PTSOUT_WORDS] = {};
    MFDB screen{};
    VDIPB pb{contrl, intin, ptsin, intout, ptsout, {&screen, &screen}};
    contrl[0] = 109;
    contrl[1] = 4;
    contrl[3] = 1;
    contrl[6] = ws;
    intin[0] = 3; // replace
    for (int k = 0; k < 4; k++) {
        ptsin[k] = s[k];
        ptsin[4 + k] = d[k];
    }
    lmw_vdi(&pb);
}

// The same copy straight on the pixels of a screen or memory raster (rows
// moved in the order that keeps an overlap intact); false when the
// workstation has no raster of 32-bit pixels.
bool move_pixels(int16_t ws, const int16_t s[4], const int16_t d[4]) {
    cairo_surface_t *surface = lmw_vdi_surface(ws);
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
        return false;
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    if (s[0] < 0 || s[1] < 0 || d[0] < 0 || d[1] < 0 || s[2] >= width || d[2] >= width || s[3] >= height ||
        d[3] >= height)
        return false;
    cairo_surface_flush(surface);
    unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const size_t bytes = static_cast<size_t>(s[2] - s[0] + 1) * 4;
    const int rows = s[3] - s[1] + 1;
    const bool upwards = d[1] <= s[1];
    for (int i = 0; i < rows; i++) {
        const int r = upwards ? i : rows - 1 - i;
        std::memmove(data + static_cast<size_t>(d[1] + r) * stride + static_cast<size_t>(d[0]) * 4,
                     data + static_cast<size_t>(s[1] + r) * stride + static_cast<size_t>(s[0]) * 4, bytes);
    }
    cairo_surface_mark_dirty(surface);
    return true;
}

} // namespace

void lmw_mouse_hold(int16_t on) {
    HWND main = lmw_main_window(0);
    if (on) {
        if (main)
            SetCapture(main);
        g_held = 1;
    } else {
        if (g_held && main && GetCapture() == main)
            ReleaseCapture();
        g_held = 0;
    }
}

int16_t lmw_mouse_held(void) {
    return g_held;
}

int16_t lmw_scroll_copy(int16_t ws, const int16_t area[4], const int16_t source[4], const int16_t dest[4],
                        int16_t strips[2][4]) {
    const int32_t dx = dest[0] - source[0], dy = dest[1] - source[1];
    // The destination cut to the area, and the source that lands on it.
    int32_t d[4] = {std::max<int32_t>(dest[0], area[0]), std::max<int32_t>(dest[1], area[1]),
                    std::min<int32_t>(dest[2], area[2]), std::min<int32_t>(dest[3], area[3])};
    d[0] = std::max<int32_t>(d[0], area[0] + dx);
    d[1] = std::max<int32_t>(d[1], area[1] + dy);
    d[2] = std::min<int32_t>(d[2], area[2] + dx);
    d[3] = std::min<int32_t>(d[3], area[3] + dy);
    if (d[0] > d[2] || d[1] > d[3]) {
        for (int k = 0; k < 4; k++)
            strips[0][k] = area[k];
        return 1;
    }
    int16_t s16[4] = {(int16_t)(d[0] - dx), (int16_t)(d[1] - dy), (int16_t)(d[2] - dx), (int16_t)(d[3] - dy)};
    int16_t d16[4] = {(int16_t)d[0], (int16_t)d[1], (int16_t)d[2], (int16_t)d[3]};
    if (!move_pixels(ws, s16, d16))
        copy_screen(ws, s16, d16);
    int16_t n = 0;
    // Left or right of the copy, over the copy's rows...
    if (d[0] > area[0] || d[2] < area[2]) {
        int16_t *r = strips[n++];
        r[0] = d[0] > area[0] ? area[0] : (int16_t)(d[2] + 1);
        r[2] = d[0] > area[0] ? (int16_t)(d[0] - 1) : area[2];
        r[1] = d16[1];
        r[3] = d16[3];
    }
    // ...and above or below it, over the whole width.
    if (d[1] > area[1] || d[3] < area[3]) {
        int16_t *r = strips[n++];
        r[0] = area[0];
        r[2] = area[2];
        r[1] = d[1] > area[1] ? area[1] : (int16_t)(d[3] + 1);
        r[3] = d[1] > area[1] ? (int16_t)(d[1] - 1) : area[3];
    }
    return n;
}
