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

// The symbol set of equations, the face of font id 128: code c is the
// glyph that the standard symbol font's own encoding holds at
// lmw_symbol_code(c). Codes 32-126 stand as they are (Greek by letter,
// the operators, 96 the radical's bar piece); codes 128-222 are the
// font's codes 160-254 (132 fraction slash, 182 radical, 197 summation,
// 198-222 the parenthesis, bracket and brace pieces, 207 the brace and bar
// extension, 210 integral, arrows and relations). 0 for a code without a
// glyph. Width tables, screen text and PostScript all read it.
#define LMW_SYMBOL_FACE 128
uint8_t lmw_symbol_code(uint8_t c);
// UTF-8 of a symbol-set code for a font whose character map is the
// symbol font's encoding (the code as a character below 256); answers the
// number of bytes, 0 for a code without a glyph.
int lmw_symbol_to_utf8(uint8_t c, char *out);

} // extern "C"
