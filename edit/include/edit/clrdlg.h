// The Fill Attributes and Line Attributes dialogs: a fill (colour, tint,
// transparency) or a line (colour, thickness, end styles) for a drawing
// object, a frame background or a table cell, with the drawing tool's
// defaults to load from and save to; and the commands that apply them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/frame.h"
#include "win/windows.h"

extern "C" {

// Fill dialog kinds besides a drawing object's own kind (129..133).
enum { CLRDLG_CELL_TINT = -1, CLRDLG_FRAME_BACKGROUND = 0 };

// The largest line thickness, 1/1200 inch (9 inches).
#define CLR_LINE_MAX 10800

// The 6-byte default record of a drawing tool: line ends (start bits 0-1,
// end bits 2-3), line colour, line thickness (16 bits), fill (tint bits
// 0-6, transparent bit 7), fill colour. Null: the defaults buttons do
// nothing.
extern uint8_t *clr_tool_defaults;

// The frame tag's name of the frame whose background is chosen (caption of
// kind 0), empty when it has none.
extern char clr_frame_tag_name[17];

// 1 when OK was pressed: colour, tint (0..8) and, for drawing objects, the
// transparent flag are written back and the chapter marked changed.
int clr_fill_dialog(int kind, uint8_t *colour, uint8_t *tint, uint8_t *transparent);
// 1 when OK was pressed: thickness (limited to CLR_LINE_MAX), colour and the
// two end styles (0..2) written back, the chapter marked changed.
int clr_line_dialog(int kind, uint16_t *thickness, uint8_t *colour, uint8_t *start, uint8_t *end);

// The captions: kind -1 the first field of message 94; kind 0 the second,
// after the frame tag's name in double quotes when it has one; a drawing
// object the third (line: the fourth) with the object's name for "%s".
void clr_fill_caption(int kind, char *out, size_t size);
void clr_line_caption(int kind, char *out, size_t size);

// The dialog procedures of the templates WFILATTR and WTBLTINT, and WLINATTR.
LRESULT WFILATTR(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
LRESULT WLINATTR(HWND dialog, UINT message, WPARAM word, LPARAM lparam);

// The thickness preset that a thickness selects (12 "Custom" when none does).
int clr_thickness_preset(uint16_t thickness);
// A thickness read from a field in 32 bits, as it is stored: negative
// becomes 1, beyond CLR_LINE_MAX becomes CLR_LINE_MAX.
uint16_t clr_thickness_limit(int32_t value);

// The commands: Frame Background of a frame, a table cell's tint (colour and
// pattern bytes updated in place), and Fill and Line Attributes of the
// graphics selection. Each answers 1 when something changed.
int prop_frame_background(NEARPTR frame);
int prop_fill_attributes(void);
int prop_line_attributes(void);

// Called when a change should be shown (repaint, menus); null: nothing.
extern void (*clr_changed_hook)(int repaint, int menus);

} // extern "C"
