// Form-style frame dialogs: Margins & Columns, Repeating Frame, and Sizing
// & Scaling. They edit the selected frame and report through prop_req.
#pragma once

#include <cstdint>

#include "model/frame.h"
#include "shell/lmfar.h"

extern "C" {

// Frame flag-word bits of the sizing form.
enum : uint16_t {
    FF_SIZE_FREE_ASPECT = 0x0020, // the picture height is entered, not derived
    FF_SIZE_BY_SIZE = 0x0080      // scaled by the entered size, not fitted into the frame
};
// The first and last slot of the repeating-frame table that user frames take.
enum { PROP_REPEAT_FIRST_SLOT = 3, PROP_REPEAT_LAST_SLOT = 8 };
enum { MSG_REPEAT_SLOTS_FULL = 22, MSG_MARGINS_CORRECTED = 57 };

// The natural size in 1/1200 inch of a picture of `across` pixels by
// `lines` lines of pixel_w x pixel_h microns: each side rounded, both
// halved while either exceeds 32767. 0 (outputs untouched) when any of the
// four header values is 0: such a picture has no natural size.
int16_t prop_natural_size(uint16_t across, uint16_t lines, uint16_t pixel_w, uint16_t pixel_h, int16_t *w,
                          int16_t *h);
// The natural size of a frame's picture, from the header values its file
// entry keeps; 0 for frames without one (see prop_natural_size).
int16_t prop_frame_natural_size(NEARPTR frame, int16_t *w, int16_t *h);
// A picture height that follows width in the proportion natural_w x
// natural_h: above 32767 the height becomes 32767 and the width follows
// instead. Nothing changes without a natural size.
void prop_keep_proportion(int16_t natural_w, int16_t natural_h, int16_t *w, int16_t *h);

// Corrects impossible margins, gutters and widths of a margins-and-columns
// block of a frame width x height with the given columns: a margin pair
// that does not leave room becomes min(1200, size / 4) each, gutters of a
// crowded frame min(300, inner / 2 / columns), widths and gutters of the
// frame's width or more the equal values, unused slots 0. 1 when anything
// changed.
int16_t prop_margins_correct(MARGCOLS *m, int16_t width, int16_t height, int columns);
// Margins & Columns (tree 7) of a frame; 1 on OK.
int16_t prop_margins_columns(NEARPTR frame);

// Repeating Frame (tree 33) of a frame; 1 on OK.
int16_t prop_repeating_frame(NEARPTR frame);
// Sizing & Scaling (tree 21) of a frame; 1 on OK.
int16_t prop_sizing_scaling(NEARPTR frame);

} // extern "C"
