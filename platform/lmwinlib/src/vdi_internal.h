// Inside the VDI: the Cairo kinds of output and the shared work-out answer.
#pragma once

#include "lmwinlib/vdi_ws.h"

const LMW_WSKIND *lmw_cairo_screen_kind();
const LMW_WSKIND *lmw_cairo_memory_kind();

// Fills the 45 intout and 12 ptsout words of an open call's answer for a
// raster of width x height pixels; colour: nonzero for a colour device.
void lmw_vdi_fill_work_out(VDIPB *pb, int width, int height, int colour);

// Drops the screen surface (lmw_vdi_reset).
void lmw_screen_forget();

// The bit-image escape (23) of the Cairo workstations (pictures.cpp).
void lmw_vdi_bit_image(LMW_WS *ws, VDIPB *pb);
