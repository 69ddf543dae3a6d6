// Window-library services of the page view: the rounded box of drawing
// objects, the zoom factor the rulers follow, and the sizes of the ruler
// strips that frame the work area.
#pragma once

#include <cstdint>

extern "C" {

// Ordinal 94: a rounded box between two device corners on the screen
// workstation, with the fill and line attributes in force; flags bit 0
// filled, bit 1 outlined.
void lmw_rounded_box(int16_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The same on a given workstation.
void lmw_rounded_box_ws(int16_t handle, int16_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Ordinal 126: the view factor of the page view (1.0: one point is one
// point); the rulers are scaled by it.
void lmw_view_zoom(float factor);
float lmw_view_zoom_factor(void);
// Told when the view factor changed (the rulers draw their scales again).
extern void (*lmw_view_zoom_listener)(void);

// The ruler strips: the height of the horizontal ruler and the width of the
// vertical one, in pixels.
#define LMW_RULER_STRIP 24
int16_t lmw_ruler_height(void);
int16_t lmw_ruler_width(void);

} // extern "C"
