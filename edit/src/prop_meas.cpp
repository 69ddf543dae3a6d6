// The measurement fields of the tag property dialogs.
#include "prop_meas.h"

#include <cstdio>
#include <cstring>

#include "dialogs/meas.h"

namespace prop {

namespace {

// Moves numbers between dialog controls and 32-bit values, leaving the measuring units to
// meas_own_show and meas_own_parse. The readers store through their pointer only on success, so a
// caller keeps its old value after bad text.
const char *const kUnitNames[4] = {"inches", "centimeters", "picas && points", "points"};

} // namespace

void unit_label(HWND dialog, int button, int16_t unit) {
    char name[40];
    int u = unit & 3;
    // The built-in name is used when the string does not load. Its doubled ampersand shows as one
    // on a button, where a single one would mark a shortcut key.
    if (LoadString(GetModuleHandle(nullptr), static_cast<UINT>(4105 + u), name, sizeof name) <= 0)
        snprintf(name, sizeof name, "%s", kUnitNames[u]);
    SetDlgItemText(dialog, button, name);
}

void meas_show(HWND dialog, int field, int16_t unit, int32_t value) {
    char text[16];
    meas_own_show(unit & 3, value, text);
    SetDlgItemText(dialog, field, text);
}

int meas_read(HWND dialog, int field, int16_t unit, int32_t *value) {
    char text[16] = "";
    GetDlgItemText(dialog, field, text, sizeof text);
    int32_t v = *value;
    if (!meas_own_parse(text, unit & 3, &v, nullptr))
        return 0;
    *value = v;
    return 1;
}

int16_t unit_next(int16_t unit) {
    return static_cast<int16_t>(unit >= 3 ? 0 : unit + 1);
}

int read_number(HWND dialog, int field, int32_t *value) {
    char text[16] = "";
    GetDlgItemText(dialog, field, text, sizeof text);
    const char *p = text;
    while (*p == ' ')
        p++;
    bool negative = *p == '-';
    if (negative)
        p++;
    int32_t v = 0;
    int digits = 0;
    // Digits after the fifth are passed over, so 1234567 reads as 12345 and v cannot overflow.
    for (; *p >= '0' && *p <= '9'; p++)
        if (++digits <= 5)
            v = v * 10 + (*p - '0');
    while (*p == ' ')
        p++;
    // A lone minus sign, or anything left after the number as in "12a", is refused.
    if (!digits || *p)
        return 0;
    *value = negative ? -v : v;
    return 1;
}

} // namespace prop
