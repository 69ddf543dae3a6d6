// Measurement fields of Windows dialogs that share the measurement unit
// table of the form dialogs: a units push button tied to a row (tree, units
// button) of the table, and edit controls that show and read lengths in
// that row's current unit with the WIN.INI [intl] separators.
#pragma once

#include <cstdint>

#include "win/windows.h"

// How many measurement fields one dialog can tie to the table.
enum { MEASW_FIELDS = 8 };

// What each field index remembers: the table entry (-1 when none) and its
// unit bit (1 inches, 2 centimetres, 4 picas and points, 8 points).
struct MEASWFIELD {
    int16_t entry;
    uint8_t unit;
};
extern MEASWFIELD g_measw_field[MEASW_FIELDS];

// Looks up the entry of (tree, button object), remembers it for the field
// index with the entry's current unit and writes the unit's name into the
// button item. An object with bit 15 asks for the 9600-per-inch entry.
void meas_unit_init_button(HWND dialog, int16_t tree, uint16_t button, int field, int button_item);
// Steps the field's unit (doubling; after points, or when none, inches),
// stores it for the field and its entry, and relabels the button item.
void meas_unit_cycle_button(HWND dialog, int field, int button_item);

// Shows value (1/1200 or 1/9600 inch, by resolution) in the unit bits.
void meas_format_dlgitem(HWND dialog, int item, uint16_t unit, int32_t value, int resolution);
void meas_format_field(HWND dialog, int item, int field, int32_t value, int resolution);
// Reads the item in the unit bits; the old value when the text is not a
// measurement.
int32_t meas_parse_dlgitem(HWND dialog, int item, uint16_t unit, int32_t old_value, int resolution);
int32_t meas_parse_field(HWND dialog, int item, int field, int32_t old_value, int resolution);

// The texts behind the two: the field text of a value, and the value of a
// field text (old_value when it is not a measurement). out holds 32 bytes.
void meas_win_text(uint16_t unit, int32_t value, int resolution, char *out);
int32_t meas_win_value(uint16_t unit, const char *text, int32_t old_value, int resolution);
// Forgets the fields (a new run; tests).
void meas_win_reset(void);
