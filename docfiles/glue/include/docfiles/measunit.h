// Measurements as text: a length in 1/1200 inch (or 1/9600 inch for
// ruling lines) read from and written as inches, centimetres, picas and
// points, with the decimal separator of WIN.INI [intl] sDecimal.
#pragma once

#include <cstdint>

extern "C" {

enum { MEASU_INCH = 0, MEASU_CM = 1, MEASU_PICA = 2, MEASU_POINT = 3 };

// Parses a measurement with an optional unit ("IN", "CM", "PI", "PT", any
// case; default_unit without one). Characters before the first digit are
// passed over, a "-" among them negates; the decimal separator is the
// locale's or ".". Each unit keeps a fixed number of digits: inches 2
// integer and 4 fraction digits, centimetres 2 and 4 (5 at 9600), picas 2
// and 2 (the points), points 4 and 3; further leading integer digits and
// further fraction digits are dropped. *found (may be null) is 1 when a
// number was there. Answers the value rounded to the resolution (1200 or
// 9600 per inch).
int32_t meas_unit_text_parse(const char *text, int resolution, int default_unit, int *found);

// Writes value in unit: inches with 4 decimals, centimetres with 4 (5 at
// 9600), points with 3, picas as picas "." and the points in two digits
// (hundredths of a point rounded, a carry going into the next pica); a
// negative value gets "-". out holds at least 24 bytes. Answers the end
// of the text (its NUL).
char *meas_unit_text_format(int32_t value, char *out, int unit, int resolution);

// The decimal separator in use (read once from WIN.INI); a test may reset it.
char meas_unit_decimal(void);
void meas_unit_reset(void);

} // extern "C"
