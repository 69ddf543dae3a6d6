// Measurement fields of Windows dialogs tied to the measurement unit table.
#include "edit/measwin.h"

#include <cstdio>
#include <cstring>

#include "dialogs/meas.h"
#include "docfiles/measunit.h"
#include "prop_meas.h"

// Converts between measurement values and the text of dialog items, with MEASW_FIELDS slots that
// each hold a field's current unit. A slot is filled by meas_unit_init_button from the unit table,
// stepped by meas_unit_cycle_button, which also writes the choice back to the table, and read by
// the field versions of format and parse. Those go through the dialog-item versions to
// meas_win_text and meas_win_value, which need no slot. A slot that is not filled, with entry -1
// and unit 0, works in inches.
MEASWFIELD g_measw_field[MEASW_FIELDS] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0},
                                          {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};

namespace {

// Turns a unit bit into its index, 0 to 3; when bit_lowest answers outside that range the unit
// counts as inches.
int unit_index(uint16_t unit) {
    int16_t i = bit_lowest(unit);
    return i >= 0 && i < 4 ? i : static_cast<int>(MEAS_INCH);
}

MEASWFIELD *field_at(int field) {
    return field >= 0 && field < MEASW_FIELDS ? &g_measw_field[field] : nullptr;
}

uint16_t field_unit(int field) {
    const MEASWFIELD *f = field_at(field);
    return f && f->unit ? f->unit : static_cast<uint16_t>(MEAS_BIT_INCH);
}

void label(HWND dialog, int button_item, uint16_t unit) {
    prop::unit_label(dialog, button_item, static_cast<int16_t>(unit_index(unit)));
}

// Drops the last digit of a number text, rounding it into the digits before
// (a carry through nines, and past the first digit a leading '1').
void round_last_digit(char *text) {
    // Works in place, and the text can't outgrow its buffer, since one character is dropped before
    // at most one is added. "12.96" becomes "13.0": the 9 turns to 0, the point is stepped over
    // and the 2 becomes 3. "-9.96" becomes "-10.0", the '1' going in after the sign.
    size_t n = strlen(text);
    if (!n || text[n - 1] < '0' || text[n - 1] > '9')
        return;
    bool up = text[n - 1] >= '5';
    text[--n] = 0;
    if (!up)
        return;
    size_t i = n;
    while (i > 0) {
        char &c = text[i - 1];
        if (c >= '0' && c <= '9') {
            if (c != '9') {
                c++;
                return;
            }
            c = '0';
        } else if (c == '-') {
            break;
        }
        i--;
    }
    // Every digit carried: a '1' goes before the first of them.
    memmove(text + i + 1, text + i, n - i + 1);
    text[i] = '1';
}

} // namespace

void meas_win_text(uint16_t unit, int32_t value, int resolution, char *out) {
    const MEASINTL *in = meas_intl();
    const char decimal = meas_unit_decimal();
    int u = unit_index(unit);
    char text[32];
    meas_unit_text_format(value, text, u, resolution);
    // A text that starts with the separator gets a leading '0'.
    char *digits = text[0] == '-' ? text + 1 : text;
    if (*digits == decimal) {
        // The count takes in the terminator. With '.' as decimal, ".5" becomes "0.5" and "-.5"
        // becomes "-0.5".
        memmove(digits + 1, digits, strlen(digits) + 1);
        *digits = '0';
    }
    if (u == MEAS_PICA) {
        if (char *dot = strchr(text, '.'))
            *dot = in->list;
    } else {
        if (u == MEAS_POINT && resolution == 9600)
            round_last_digit(text);
        char *sep = strchr(text, decimal);
        if (sep) {
            size_t n = strlen(text);
            // Zeros go only from behind the separator: with '.' as decimal, "12.50" becomes
            // "12.5", "12.00" loses its separator as well and becomes "12", and "100" stays whole.
            while (n > static_cast<size_t>(sep - text) + 1 && text[n - 1] == '0')
                text[--n] = 0;
            if (text[n - 1] == decimal)
                text[n - 1] = 0;
        }
    }
    snprintf(out, 32, "%s", text);
}

int32_t meas_win_value(uint16_t unit, const char *text, int32_t old_value, int resolution) {
    char t[32];
    snprintf(t, sizeof t, "%s", text);
    int u = unit_index(unit);
    if (u == MEAS_PICA) {
        // Picas and points are shown apart by the list separator; either
        // it or a comma separates them when read.
        char *sep = strchr(t, meas_intl()->list);
        if (!sep)
            sep = strchr(t, ',');
        // The parser is given '.' between picas and points, the same mark meas_win_text replaces
        // on the way out.
        if (sep)
            *sep = '.';
    }
    int found = 0;
    int32_t v = meas_unit_text_parse(t, resolution, u, &found);
    return found ? v : old_value;
}

void meas_unit_init_button(HWND dialog, int16_t tree, uint16_t button, int field, int button_item) {
    uint16_t unit = MEAS_BIT_INCH;
    const MEASENTRY *entry = nullptr;
    int32_t scale = 0, limit = 0;
    int index = meas_unit_lookup(tree, button, &unit, &entry, &scale, &limit);
    if (MEASWFIELD *f = field_at(field)) {
        // A negative index is stored as it is, which keeps meas_unit_cycle_button from writing to
        // the table.
        f->entry = static_cast<int16_t>(index);
        f->unit = static_cast<uint8_t>(index >= 0 && unit ? unit : static_cast<uint16_t>(MEAS_BIT_INCH));
    }
    label(dialog, button_item, field_unit(field));
}

void meas_unit_cycle_button(HWND dialog, int field, int button_item) {
    MEASWFIELD *f = field_at(field);
    if (!f)
        return;
    // Units are single bits, so a shift left gives the next one; from MEAS_BIT_POINT, or from an
    // unfilled slot, the cycle starts again at inches.
    f->unit = static_cast<uint8_t>(f->unit == 0 || f->unit >= MEAS_BIT_POINT ? static_cast<int>(MEAS_BIT_INCH)
                                                                             : f->unit << 1);
    if (f->entry >= 0 && f->entry < MEAS_ENTRIES)
        g_meas_unit[f->entry] = f->unit;
    label(dialog, button_item, f->unit);
}

void meas_format_dlgitem(HWND dialog, int item, uint16_t unit, int32_t value, int resolution) {
    char text[32];
    meas_win_text(unit, value, resolution, text);
    SetDlgItemText(dialog, item, text);
}

void meas_format_field(HWND dialog, int item, int field, int32_t value, int resolution) {
    meas_format_dlgitem(dialog, item, field_unit(field), value, resolution);
}

int32_t meas_parse_dlgitem(HWND dialog, int item, uint16_t unit, int32_t old_value, int resolution) {
    char text[32] = "";
    GetDlgItemText(dialog, item, text, sizeof text);
    return meas_win_value(unit, text, old_value, resolution);
}

int32_t meas_parse_field(HWND dialog, int item, int field, int32_t old_value, int resolution) {
    return meas_parse_dlgitem(dialog, item, field_unit(field), old_value, resolution);
}

void meas_win_reset(void) {
    for (MEASWFIELD &f : g_measw_field)
        f = MEASWFIELD{-1, 0};
}
