// The window library's picture services: a workstation's device context,
// IMG files drawn scaled into a device rectangle, the device resolution,
// the size of pictures the library reads itself (DCS image files) and the
// frame being drawn. One function per ordinal.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// Ordinal 41: a device context that draws into the workstation's surface
// (kept by the library; the caller does not release it); null for an
// unknown handle or a workstation without a surface.
HDC lmw_workstation_dc(int16_t handle);

// Ordinal 54: draws a picture file into the device rectangle of the block
// (x1, y1, x2, y2, then 1, 0, and the kind flag: 1 for a DCS image file, 0
// for an IMG file) on the workstation last told by ordinal 89 (the screen
// when none was). An IMG file is decoded and scaled to the rectangle; a DCS
// image file has its Windows metafile preview played there. Answers 1 when
// drawn, 0 when the file cannot be read (or a DCS file has no preview).
int16_t lmw_draw_picture_file(const char *name, const int16_t *block);

// Ordinal 71: the horizontal and vertical dots per inch of a workstation
// (the screen's for an unknown handle).
void lmw_device_dpi(int16_t handle, int16_t *x_dpi, int16_t *y_dpi);

// Ordinal 72: the size of a picture the library reads itself. For a DCS
// image file (a DOS EPS file) the size comes from its bounding box, in
// points, at 72 dots per inch. Answers nonzero when the picture can be read,
// 0 otherwise (the outputs are then 0).
int16_t lmw_picture_size(const char *name, int16_t *width, int16_t *height, int16_t *x_dpi, int16_t *y_dpi);

// Ordinal 89: the frame whose picture is drawn next, and the workstation it
// is drawn on (0: the screen).
void lmw_picture_frame(uint16_t frame, int16_t workstation);
uint16_t lmw_picture_frame_current(void);

// Draws an IMG file (a DOS path) scaled into the rectangle x1..x2, y1..y2
// (corners inclusive) of a workstation; with keep_aspect the picture keeps
// its pixel proportions and is placed by h_align and v_align (0 left or
// top, 1 centred, 2 right or bottom). Answers 1 when drawn. The printer's
// bit-image escape and ordinal 54 draw through it.
int16_t lmw_draw_img(int16_t handle, const char *name, const int16_t *rect, int16_t keep_aspect,
                     int16_t h_align, int16_t v_align);

struct LMW_PSIMAGE;
// The printer's reader of IMG files (a Linux path): one-plane pictures
// become rows of 1 bit a pixel with set bits black, colour and 24-bit
// pictures rows of RGB; the rows belong to the record until
// lmw_img_release_rows. Answers 1 when the header could be read (a picture
// whose data ends early keeps its missing lines white), 0 otherwise.
int lmw_img_read_rows(const char *path, LMW_PSIMAGE *image);
void lmw_img_release_rows(LMW_PSIMAGE *image);

// Ordinal 92: 1 before a picture is drawn with Windows calls into the
// device context of the output (a Windows metafile, an object of another
// program), 0 after it. Brackets nest.
void lmw_print_gdi(int16_t on);
// The brackets of ordinal 92 open now (0: none).
int16_t lmw_print_gdi_state(void);

// Forgets the device contexts and the frame (between tests).
void lmw_pictures_reset(void);

} // extern "C"
