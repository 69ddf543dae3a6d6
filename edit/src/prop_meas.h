// The measurement fields of the tag property dialogs: a value in 1/1200
// inch shown in the dialog's own unit, with the unit's name on the push
// button beside it.
#pragma once

#include <cstdint>

#include "win/windows.h"

namespace prop {

// The unit's name on the button.
void unit_label(HWND dialog, int button, int16_t unit);
// Shows a value in the unit.
void meas_show(HWND dialog, int field, int16_t unit, int32_t value);
// Reads the field in the unit; 0 (value kept) when it is not a number.
int meas_read(HWND dialog, int field, int16_t unit, int32_t *value);
// The next unit after this one.
int16_t unit_next(int16_t unit);
// Reads a whole decimal number of at most 5 digits; 0 when the text is not one.
int read_number(HWND dialog, int field, int32_t *value);

} // namespace prop
