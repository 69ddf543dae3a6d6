// The program's own 8-bit character set, defined once: for every code its
// Unicode character, its Windows ANSI (code page 1252) and OEM (code page
// 437) codes and its PostScript glyph name. Every conversion of the window
// library, screen text and the PostScript encoding read this table.
#pragma once

#include <cstdint>

extern "C" {

struct LMW_CHARDEF {
    uint16_t unicode;  // 0 for codes without a character
    uint8_t ansi;      // the nearest Windows ANSI code ('?' when none)
    uint8_t oem;       // the nearest OEM code ('?' when none)
    const char *glyph; // PostScript glyph name, or null
};

// The 256 entries, indexed by the program's code.
const LMW_CHARDEF *lmw_charset(void);

// Conversions between the three 8-bit sets; each is a 256-entry table.
uint8_t lmw_cs_prog_to_ansi(uint8_t c);
uint8_t lmw_cs_ansi_to_prog(uint8_t c);
uint8_t lmw_cs_prog_to_oem(uint8_t c);
uint8_t lmw_cs_oem_to_prog(uint8_t c);
uint8_t lmw_cs_ansi_to_oem(uint8_t c);
uint8_t lmw_cs_oem_to_ansi(uint8_t c);

// UTF-8 of one code of the program's set into out (at least 4 bytes);
// answers the number of bytes (0 for a code without a character).
int lmw_cs_prog_to_utf8(uint8_t c, char *out);

} // extern "C"
