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
// The 16 rows of a fill pattern (bit 15 the leftmost pixel) of interior 2
// (styles 1 to 24) or 3 (hatches 1 to 12); null for solid and hollow fills.
const uint16_t *lmw_vdi_fill_pattern(int interior, int style);
// The colour (0x00RRGGBB) of a palette index before vs_color changes it.
uint32_t lmw_vdi_default_rgb(int index);
// The PostScript printer (device ids 21 to 30).
const LMW_WSKIND *lmw_ps_kind();
// The resolution (dots per inch) of a PostScript printer workstation; 0 for
// any other handle.
int lmw_ps_dpi(int16_t handle);
// Adds a word to the record of picture ordinals (lmw_print_picture_calls).
void lmw_print_note_picture_call(const char *word);
