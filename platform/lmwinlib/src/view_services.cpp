// Window-library services of the page view.
#include "lmwinlib/view.h"

#include "lmwinlib/vdi_ws.h"

namespace {

// Written only by lmw_view_zoom, which admits positive factors alone, so readers never see zero or
// a negative zoom.
float g_zoom = 1.0f;

// Sends VDI opcode 11 with the sub-function in contrl[5] and two corner points, hence a point
// count of 2 and four ptsin values.
void gdp(int16_t handle, int16_t sub, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int16_t contrl[VDI_CONTRL_WORDS] = {};
    int16_t intin[VDI_INTIN_WORDS] = {};
    int16_t ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {};
    int16_t ptsout[VDI_PTSOUT_WORDS] = {};
    contrl[0] = 11;
    contrl[1] = 2;
    contrl[3] = 0;
    contrl[5] = sub;
    contrl[6] = handle;
    ptsin[0] = x1;
    ptsin[1] = y1;
    ptsin[2] = x2;
    ptsin[3] = y2;
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    lmw_vdi(&pb);
}

} // namespace

void lmw_rounded_box_ws(int16_t handle, int16_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The two bits are independent. With flags 3 the filled shape (9) goes first, so the outline
    // (8) stays visible on top.
    if (flags & 1)
        gdp(handle, 9, x1, y1, x2, y2);
    if (flags & 2)
        gdp(handle, 8, x1, y1, x2, y2);
}

void lmw_rounded_box(int16_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    lmw_rounded_box_ws(lmw_screen_handle(), flags, x1, y1, x2, y2);
}

void (*lmw_view_zoom_listener)(void) = nullptr;

void lmw_view_zoom(float factor) {
    if (factor > 0 && factor != g_zoom) {
        // Stored before the listener runs, so a listener that calls lmw_view_zoom_factor already
        // gets the new value.
        g_zoom = factor;
        if (lmw_view_zoom_listener)
            lmw_view_zoom_listener();
    }
}

float lmw_view_zoom_factor(void) {
    return g_zoom;
}

int16_t lmw_ruler_height(void) {
    return LMW_RULER_STRIP;
}

int16_t lmw_ruler_width(void) {
    return LMW_RULER_STRIP;
}
