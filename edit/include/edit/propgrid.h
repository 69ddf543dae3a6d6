// Grid Settings: the snap grid of the selected frames.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

#define FRAME_GRID_ON 0x0001 // bit 0 of a frame's typography override word

// The spacing a frame without a grid of its own shows: the line spacing of
// the chapter's body-text tag (1/1200 inch).
uint16_t prop_grid_default_spacing(void);

// Grid Settings (tree 43) on the frame of the first selected drawn object,
// or on the selected frames. OK writes the grid bit and both spacings to
// every frame it acts on (their other override bits stay theirs), and
// between a page's base frame and its page-level graphics frame. 1 on OK.
int16_t prop_grid_settings(void);

} // extern "C"
