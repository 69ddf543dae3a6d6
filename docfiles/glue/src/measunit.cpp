// Measurements as text, in the four units of the program.
#include "docfiles/measunit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/kernel.h"

extern "C" {

namespace {

// Zero means the separator has not been read yet. meas_unit_decimal fills it on first use and
// meas_unit_reset clears it, so parsing and formatting share one separator until the next reset.
char g_decimal;

// Parsing uses both counts, formatting only the fraction. The fraction count also sets the scale:
// 4 digits mean the number is handled as a whole count of ten-thousandths.
struct UNITDIGITS {
    int integer, fraction; // digits kept
};

UNITDIGITS digits_of(int unit, int resolution) {
    switch (unit) {
    case MEASU_CM:
        return {2, resolution == 9600 ? 5 : 4};
    case MEASU_PICA:
        return {2, 2};
    case MEASU_POINT:
        return {4, 3};
    default:
        return {2, 4};
    }
}

// Zero or a negative n gives 1, as the loop does not run.
int64_t pow10(int n) {
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Half of b is added before the division, so halves go up: 5 over 2 gives (5 + 1) / 2 = 3. This
// holds for a of zero or more and b above zero, because C++ division cuts towards zero. Callers
// therefore work on the magnitude and put the sign back last.
int64_t round_div(int64_t a, int64_t b) {
    return (a + b / 2) / b;
}

int unit_of(const char *s) {
    // Clearing bit 0x20 turns lower-case letters into capitals, so "in" and "IN" match alike. The
    // second character is read only if the first is not the terminator.
    char a = s[0] & ~0x20, b = s[0] ? s[1] & ~0x20 : 0;
    if (a == 'I' && b == 'N')
        return MEASU_INCH;
    if (a == 'C' && b == 'M')
        return MEASU_CM;
    if (a == 'P' && b == 'I')
        return MEASU_PICA;
    if (a == 'P' && b == 'T')
        return MEASU_POINT;
    return -1;
}

} // namespace

char meas_unit_decimal(void) {
    if (!g_decimal) {
        char buf[8] = {0};
        GetProfileString("intl", "sDecimal", ".", buf, sizeof buf);
        // Only the first character of the setting counts, and an empty setting falls back to a
        // point. The result is thus never zero, which would read as "not fetched yet".
        g_decimal = buf[0] ? buf[0] : '.';
    }
    return g_decimal;
}

void meas_unit_reset(void) {
    g_decimal = 0;
}

// Returns the measurement in units of 1/resolution inch, or 0 with *found cleared when the text
// holds no number. Since 0 is also a valid measurement, a caller that must tell the two apart has
// to pass found. At 1200, "1.5in" becomes whole 1 and fraction 5000, and 15000 * 1200 / 10000 =
// 1800.
int32_t meas_unit_text_parse(const char *text, int resolution, int default_unit, int *found) {
    if (found)
        *found = 0;
    if (!text)
        return 0;
    if (resolution != 9600)
        resolution = 1200;
    char sep = meas_unit_decimal();
    const char *p = text;
    bool negative = false;
    // Leading text is skipped up to the first digit, and a minus sign anywhere in it makes the
    // result negative. Both the configured separator and a plain point are accepted.
    while (*p && !(*p >= '0' && *p <= '9')) {
        if (*p == '-')
            negative = true;
        // A separator right before the digits starts the fraction.
        if ((*p == sep || *p == '.') && p[1] >= '0' && p[1] <= '9')
            break;
        p++;
    }
    if (!*p)
        return 0;
    char ip[9] = {0}, fp[9] = {0};
    int ni = 0, nf = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits past the eighth are stepped over but not stored, so the unit is still found
        // behind a long number and the arrays keep their closing zero.
        if (ni < 8)
            ip[ni++] = *p;
        p++;
    }
    if (*p == sep || *p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            if (nf < 8)
                fp[nf++] = *p;
            p++;
        }
    }
    if (ni == 0 && nf == 0)
        return 0;
    if (found)
        *found = 1;
    while (*p == ' ')
        p++;
    int unit = unit_of(p);
    if (unit < 0)
        unit = default_unit >= 0 && default_unit <= 3 ? default_unit : MEASU_INCH;
    UNITDIGITS d = digits_of(unit, resolution);
    // The kept digits: the last `integer` integer digits, the first
    // `fraction` fraction digits (zeros where there are fewer).
    int64_t whole = 0, frac = 0;
    // With two integer digits kept, "12345in" starts at index 3 and reads as 45 inches.
    for (int i = ni > d.integer ? ni - d.integer : 0; i < ni; i++)
        whole = whole * 10 + (ip[i] - '0');
    for (int i = 0; i < d.fraction; i++)
        frac = frac * 10 + (i < nf ? fp[i] - '0' : 0);
    int64_t r = resolution;
    int64_t value;
    switch (unit) {
    case MEASU_CM:
        // An inch is 2.54 cm, written as 254 / 100 to stay in integers. "2.54cm" at 1200 is 25400
        // * 1200 * 100 / 2540000 = 1200.
        value = round_div((whole * pow10(d.fraction) + frac) * r * 100, 254 * pow10(d.fraction));
        break;
    case MEASU_PICA:
        // The two fraction digits are whole points, not hundredths of a pica: "1.06" at 1200 is
        // 1200 / 6 = 200 plus 6 * 1200 / 72 = 100, so 300.
        value = round_div(whole * r, 6) + round_div(frac * r, 72);
        break;
    case MEASU_POINT:
        value = round_div((whole * pow10(d.fraction) + frac) * r, 72 * pow10(d.fraction));
        break;
    default:
        value = round_div((whole * pow10(d.fraction) + frac) * r, pow10(d.fraction));
        break;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Writes at most 24 bytes, terminator included, and returns the address of that terminator so that
// a caller can append. If the text did not fit, it returns out itself.
char *meas_unit_text_format(int32_t value, char *out, int unit, int resolution) {
    if (resolution != 9600)
        resolution = 1200;
    char sep = meas_unit_decimal();
    // Widening before the negation matters for the smallest 32-bit value, whose magnitude does not
    // fit in 32 bits.
    int64_t v = value < 0 ? -static_cast<int64_t>(value) : value;
    const char *sign = value < 0 ? "-" : "";
    int64_t r = resolution;
    int n;
    if (unit == MEASU_PICA) {
        int64_t picas = v * 6 / r;
        int64_t rest = v - picas * r / 6;
        // Hundredths of a point of what is left, rounded.
        int64_t hundredths = round_div(rest * 72 * 100, r);
        int64_t points = round_div(hundredths, 100);
        // Rounding can fill up a whole pica. A value of 199 at 1200 leaves 1194 hundredths, which
        // round to 12 points and must be shown as 1.00, not 0.12.
        if (points >= 12) {
            picas++;
            points -= 12;
        }
        // Picas are joined to points by a fixed point, whatever the configured separator is.
        n = snprintf(out, 24, "%s%lld.%02lld", sign, static_cast<long long>(picas),
                     static_cast<long long>(points));
    } else {
        UNITDIGITS d = digits_of(unit, resolution);
        int64_t scale = pow10(d.fraction);
        int64_t units = unit == MEASU_CM      ? round_div(v * 254 * scale, r * 100)
                        : unit == MEASU_POINT ? round_div(v * 72 * scale, r)
                                              : round_div(v * scale, r);
        // The remainder is padded with zeros to the full fraction width; without that, 10005 at a
        // scale of 10000 would lose its leading zeros and read as 1.5.
        n = snprintf(out, 24, "%s%lld%c%0*lld", sign, static_cast<long long>(units / scale), sep, d.fraction,
                     static_cast<long long>(units % scale));
    }
    return out + (n > 0 && n < 24 ? n : 0);
}

} // extern "C"
