// Vertical Rules of a frame: the rules between its columns and two freely
// placed vertical rules, for left and for right pages.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

extern "C" {

// The last non-zero width chosen for the rules between columns (1/1200
// inch); turning those rules on again gives them this width.
extern uint16_t prop_vrule_last_width;

// Vertical Rules (tree 30) of a frame; 1 on OK, 0 on Cancel or without a
// frame.
int16_t prop_vertical_rules(NEARPTR frame);

} // extern "C"
