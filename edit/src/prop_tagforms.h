// The form-style tag attribute forms and the value conversions they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ptag.h"

extern "C" {

// Runs the form of kind 1, 2, 3, 6 or 9 on the copy; 1 on OK (the copy
// then holds the form's values), 0 on Cancel or for another kind.
int prop_tag_form(int16_t kind, TAGREC *copy);

// The names of the two loaded hyphenation modules (module 1 or 2) for the
// Alignment form; null keeps the form's own texts.
extern void (*prop_hyph_module_name)(int module, char *out, int size);
// The editing settings word; bit 7 keeps the packed spacing words as they
// are. Null: 0.
extern uint16_t (*prop_edit_settings)(void);

// The lines-to-indent field shows the stored value + 1: 0 stays 0, 1..255
// store one less, more stores 254.
uint8_t prop_lines_store(int shown);
// A space in 1/9600 inch stored as its 1/1200-inch word (low 13 bits, the
// high bits kept) and its eighths.
void prop_space_store(uint32_t fine, uint16_t *space, uint8_t *frac);
// A width in 1/1200 inch as thousandths of an em of the point size, shown
// as d.ddd in place of the '%' characters of format (0.000 without a size).
void prop_em_text(const char *format, int16_t value, uint8_t size, char *out, size_t room);

} // extern "C"
