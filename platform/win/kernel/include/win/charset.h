// The character sets of the suite in one place: the OEM set (code page 437)
// of DOS file names, the Windows ANSI set (code page 1252) of controls, and
// UTF-8 towards Linux. Every conversion goes through these tables.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode character of each code. Codes below 0x20 and 0x7F are the
// control characters in both sets.
extern const uint16_t cs_oem_unicode[256];
extern const uint16_t cs_ansi_unicode[256];

// One code into the other set: the same character where the other set has
// it, else the nearest plain character (a base letter, a line-drawing
// character becomes "+", "-" or "|"), else "?".
uint8_t cs_ansi_to_oem(uint8_t ansi);
uint8_t cs_oem_to_ansi(uint8_t oem);

// The code of a Unicode character, or -1 when the set lacks it.
int cs_unicode_to_oem(uint32_t u);
int cs_unicode_to_ansi(uint32_t u);

// A NUL-terminated text of one set into UTF-8. Returns the length written
// (without the NUL), or -1 when out (size bytes with the NUL) is too small.
int cs_oem_to_utf8(const char *oem, char *out, size_t size);
int cs_ansi_to_utf8(const char *ansi, char *out, size_t size);

// A NUL-terminated UTF-8 text into one set. A character the set lacks, or a
// byte that is not valid UTF-8, is written as `missing` and counted in
// *lost (when lost is not null). Returns the length written (without the
// NUL), or -1 when out is too small.
int cs_utf8_to_oem(const char *utf8, char *out, size_t size, char missing, int *lost);
int cs_utf8_to_ansi(const char *utf8, char *out, size_t size, char missing, int *lost);

// The capital of an OEM code (ASCII letters and the accented pairs of the
// set), as DOS compares file names.
uint8_t cs_oem_upper(uint8_t oem);
