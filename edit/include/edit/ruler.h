// The ruler bar: what the program shows on the two rulers of the main
// window (the current paragraph's text width, indents and tab stops on
// the horizontal one, a tag's absolute vertical position on the vertical
// one) and what it takes back from them when the user drags a marker.
//
// Lengths inside the program are 1/1200 inch; the rulers take and give
// micrometres. Both conversions round to the nearest, so a value sent and
// read back unmoved is the value it was.
#pragma once

#include <cstdint>

#include "model/mdlstate.h"
#include "shell/lmfar.h"

extern "C" {

// Set by the window library when the user sets (dx, dy right of and below
// the rulers' starts, 1/1200 inch) or clears (0, 0) the zero point.
void USERDEFRULERORIGIN(int16_t dx, int16_t dy);

} // extern "C"

// The ruler settings: the unit codes (low nibble horizontal, high nibble
// vertical: 0 inches, 1 centimetres, 2 picas) and the user's zero point
// (page position, 1/1200 inch; 0 and 0 = none).
extern uint8_t ruler_units;
extern int16_t ruler_user_zero[2];
// The view origin last taken into each ruler's zero point (x for the
// horizontal ruler, y for the vertical one).
extern int16_t ruler_last_origin[2];
// The AbsY switch: the vertical ruler shows and moves a tag's absolute
// vertical position.
extern int16_t ruler_abs_y;

// 1/1200 inch to micrometres and back, to the nearest.
int32_t ruler_to_micro(int32_t v);
int32_t ruler_from_micro(int32_t m);

// The horizontal ruler for a paragraph of frame formatted by tag whose
// composed line starts at line_x (page units): the frame's text width, or
// the width of the column holding line_x, with the tag's indents and tabs.
void ruler_load_para_at(NEARPTR frame, NEARPTR tag, int16_t line_x);
// The same for the paragraph at offset of block, its line found among the
// frame's composed lines; without one both rulers are cleared.
void ruler_load_para(NEARPTR frame, NEARPTR tag, MEMHANDLE block, uint16_t offset);
// The horizontal ruler for the cell of column `column` of the table row
// block `block`, formatted by tag.
void ruler_load_cell(NEARPTR tag, int16_t column, MEMHANDLE block);
