// Footnote Settings and Auto-Numbering: the chapter's footnote style and
// separator rule, and its ten numbering strings.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

// Footnote Settings (tree 35) on the chapter settings. OK answers 1; turning
// footnotes off clears every reference's numbering trailer. Cancel puts the
// settings back and answers 0.
int16_t prop_footnote_settings(void);

// The width and height of the first page's base frame, the largest
// separator length and the largest space and thickness (1/1200 inch).
void prop_footnote_limits(uint16_t *width, uint16_t *height);

// Zeroes the numbering trailer of every footnote reference in the
// chapter's text files; answers how many references it met.
int prop_footnote_clear_trailers(void);

// Auto-Numbering (tree 28): auto-numbering on or off and the ten numbering
// strings. OK answers 1, Cancel puts the settings back and answers 0.
int16_t prop_auto_numbering(void);

} // extern "C"
