// Image Settings: how the output device renders the image a frame shows.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

#define MSG_IMAGE_TITLES 90 // "not editable|editable" titles of the form

// Image Settings (tree 47) of a frame showing an image file: a choice of
// five (bits 8..10 of the file entry's flag word) and two numbers
// (FRAMEATTR words 192 and 190), editable only when the file entry has
// flag 0x10. 1 on OK; 0 on Cancel or for another frame.
int16_t prop_image_settings(NEARPTR frame);

} // extern "C"
