// Set Ruler: the units and the zero points of the two rulers.
#pragma once

#include <cstdint>

extern "C" {

// Set Ruler (tree 45): the horizontal and vertical ruler units (inches,
// centimetres, picas) and zero points. OK stores them in the ruler
// settings and sets both rulers from them. 1 on OK.
int16_t prop_set_ruler(void);

} // extern "C"
