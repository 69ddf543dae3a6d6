// The program's own character set and the 256-entry conversion tables
// between it, Windows ANSI (code page 1252) and OEM (code page 437), built
// once from the Unicode of every code of each set; the ANSI and OEM sets
// and their mutual conversion are the platform's shared tables.
#include "lmwinlib/charset.h"

#include <cstring>

#include "lmwinlib/lmwinlib.h"
#include "win/charset.h"

namespace {

struct High {
    uint16_t unicode;
    const char *glyph;
};

// Codes 0x80 to 0xFF of the program's set. The accented letters keep the
// positions of their case pairs; 0xBC is the paragraph mark that the text
// display shows at a paragraph end.
const High prog_high[128] = {
    {0x00C7, "Ccedilla"},
    {0x00FC, "udieresis"},
    {0x00E9, "eacute"},
    {0x00E2, "acircumflex"},
    {0x00E4, "adieresis"},
    {0x00E0, "agrave"},
    {0x00E5, "aring"},
    {0x00E7, "ccedilla"},
    {0x00EA, "ecircumflex"},
    {0x00EB, "edieresis"},
    {0x00E8, "egrave"},
    {0x00EF, "idieresis"},
    {0x00EE, "icircumflex"},
    {0x00EC, "igrave"},
    {0x00C4, "Adieresis"},
    {0x00C5, "Aring"},
    {0x00C9, "Eacute"},
    {0x00E6, "ae"},
    {0x00C6, "AE"},
    {0x00F4, "ocircumflex"},
    {0x00F6, "odieresis"},
    {0x00F2, "ograve"},
    {0x00FB, "ucircumflex"},
    {0x00F9, "ugrave"},
    {0x00FF, "ydieresis"},
    {0x00D6, "Odieresis"},
    {0x00DC, "Udieresis"},
    {0x00A2, "cent"},
    {0x00A3, "sterling"},
    {0x00A5, "yen"},
    {0x20A7, "peseta"},
    {0x0192, "florin"},
    {0x00E1, "aacute"},
    {0x00ED, "iacute"},
    {0x00F3, "oacute"},
    {0x00FA, "uacute"},
    {0x00F1, "ntilde"},
    {0x00D1, "Ntilde"},
    {0x00AA, "ordfeminine"},
    {0x00BA, "ordmasculine"},
    {0x00BF, "questiondown"},
    {0x201C, "quotedblleft"},
    {0x201D, "quotedblright"},
    {0x2039, "guilsinglleft"},
    {0x203A, "guilsinglright"},
    {0x00A1, "exclamdown"},
    {0x00AB, "guillemotleft"},
    {0x00BB, "guillemotright"},
    {0x00E3, "atilde"},
    {0x00F5, "otilde"},
    {0x00D8, "Oslash"},
    {0x00F8, "oslash"},
    {0x0153, "oe"},
    {0x0152, "OE"},
    {0x00C0, "Agrave"},
    {0x00C3, "Atilde"},
    {0x00D5, "Otilde"},
    {0x00A7, "section"},
    {0x2021, "daggerdbl"},
    {0x2020, "dagger"},
    {0x00B6, "paragraph"},
    {0x00A9, "copyright"},
    {0x00AE, "registered"},
    {0x2122, "trademark"},
    {0x201E, "quotedblbase"},
    {0x2026, "ellipsis"},
    {0x2030, "perthousand"},
    {0x2022, "bullet"},
    {0x2013, "endash"},
    {0x2014, "emdash"},
    {0x00B0, "degree"},
    {0x00C1, "Aacute"},
    {0x00C2, "Acircumflex"},
    {0x00C8, "Egrave"},
    {0x00CA, "Ecircumflex"},
    {0x00CB, "Edieresis"},
    {0x00CC, "Igrave"},
    {0x00CD, "Iacute"},
    {0x00CE, "Icircumflex"},
    {0x00CF, "Idieresis"},
    {0x00D2, "Ograve"},
    {0x00D3, "Oacute"},
    {0x00D4, "Ocircumflex"},
    {0x0160, "Scaron"},
    {0x0161, "scaron"},
    {0x00D9, "Ugrave"},
    {0x00DA, "Uacute"},
    {0x00DB, "Ucircumflex"},
    {0x0178, "Ydieresis"},
    {0x00DF, "germandbls"},
    {0x2018, "quoteleft"},
    {0x2019, "quoteright"},
    {0x201A, "quotesinglbase"},
    {0x00B4, "acute"},
    {0x00A8, "dieresis"},
    {0x00AF, "macron"},
    {0x03B1, "alpha"},
    {0x03B2, "beta"},
    {0x0393, "Gamma"},
    {0x03C0, "pi"},
    {0x03A3, "Sigma"},
    {0x03C3, "sigma"},
    {0x00B5, "mu"},
    {0x03C4, "tau"},
    {0x03A6, "Phi"},
    {0x0398, "Theta"},
    {0x03A9, "Omega"},
    {0x03B4, "delta"},
    {0x221E, "infinity"},
    {0x03C6, "phi"},
    {0x03B5, "epsilon"},
    {0x2229, "intersection"},
    {0x2261, "equivalence"},
    {0x00B1, "plusminus"},
    {0x2265, "greaterequal"},
    {0x2264, "lessequal"},
    {0x2320, "integraltp"},
    {0x2321, "integralbt"},
    {0x00F7, "divide"},
    {0x2248, "approxequal"},
    {0x00B9, "onesuperior"},
    {0x00B2, "twosuperior"},
    {0x00B3, "threesuperior"},
    {0x221A, "radical"},
    {0x00BD, "onehalf"},
    {0x00BC, "onequarter"},
    {0x00BE, "threequarters"},
    {0x00A0, "space"},
};

// Indexed by code minus 0x20, so 'A' (0x41) is entry 33. The 95 entries end at 0x7E; code 0x7F has
// no glyph name.
const char *ascii_glyphs[95] = {
    "space",       "exclam",
    "quotedbl",    "numbersign",
    "dollar",      "percent",
    "ampersand",   "quotesingle",
    "parenleft",   "parenright",
    "asterisk",    "plus",
    "comma",       "hyphen",
    "period",      "slash",
    "zero",        "one",
    "two",         "three",
    "four",        "five",
    "six",         "seven",
    "eight",       "nine",
    "colon",       "semicolon",
    "less",        "equal",
    "greater",     "question",
    "at",          "A",
    "B",           "C",
    "D",           "E",
    "F",           "G",
    "H",           "I",
    "J",           "K",
    "L",           "M",
    "N",           "O",
    "P",           "Q",
    "R",           "S",
    "T",           "U",
    "V",           "W",
    "X",           "Y",
    "Z",           "bracketleft",
    "backslash",   "bracketright",
    "asciicircum", "underscore",
    "grave",       "a",
    "b",           "c",
    "d",           "e",
    "f",           "g",
    "h",           "i",
    "j",           "k",
    "l",           "m",
    "n",           "o",
    "p",           "q",
    "r",           "s",
    "t",           "u",
    "v",           "w",
    "x",           "y",
    "z",           "braceleft",
    "bar",         "braceright",
    "asciitilde",
};

// Each map is indexed by a code of the source set and holds the code of the target set. The two
// Unicode arrays stay here because encode() searches them while the maps are built.
struct Tables {
    LMW_CHARDEF prog[256];
    uint16_t ansi_uni[256];
    uint16_t oem_uni[256];
    uint8_t p2a[256], a2p[256], p2o[256], o2p[256], a2o[256], o2a[256];
};

// Expects 0 to 255. A result of 0 means that the code has no character; below 0x20 only tab, line
// feed and carriage return have one.
uint16_t prog_unicode(int c) {
    if (c < 0x20)
        return (c == 9 || c == 10 || c == 13) ? static_cast<uint16_t>(c) : 0;
    if (c < 0x80)
        return static_cast<uint16_t>(c);
    // Code 0x85 reads entry 5, which is 0x00E0, the a with a grave accent.
    return prog_high[c - 0x80].unicode;
}

// A code of `uni` in a set, or a stand-in: the base letter of an accented
// letter, straight quotes for typographic ones, '-' for dashes, else '?'.
uint8_t encode(const uint16_t *set_uni, uint16_t uni, const char *glyph) {
    // Without this test a missing character would match the first empty slot of the set, code 0,
    // and a converted string would end there.
    if (uni == 0)
        return '?';
    // The lowest matching code wins. The scan is linear, which is acceptable because it runs only
    // while the tables are built.
    for (int i = 0; i < 256; i++)
        if (set_uni[i] == uni)
            return static_cast<uint8_t>(i);
    if (glyph) {
        // This must come before the test for "quote", which is a prefix of these names too.
        // "quotedblleft" gives a double quote, "quoteleft" falls through to the single one.
        if (std::strncmp(glyph, "quotedbl", 8) == 0)
            return '"';
        if (std::strncmp(glyph, "quote", 5) == 0 || std::strncmp(glyph, "guilsingl", 9) == 0)
            return '\'';
        if (std::strstr(glyph, "dash"))
            return '-';
        // Glyph names of accented letters start with the base letter, so "Agrave" gives 'A'. The
        // range takes in 0x0178, "Ydieresis", but keeps out Greek names, whose first letter would
        // mislead.
        if (uni >= 0xC0 && uni < 0x180 && std::strlen(glyph) > 1)
            return static_cast<uint8_t>(glyph[0]);
    }
    return '?';
}

// The object is static, so references and pointers into it stay valid for the life of the program.
const Tables &tables() {
    static Tables t;
    static bool built = false;
    if (built)
        return t;
    for (int c = 0; c < 256; c++) {
        // Codes below 0x20 follow the program's own rule in all three sets, whatever the shared
        // tables hold there. Empty slots are 0 and can't be matched by encode().
        t.ansi_uni[c] = c < 0x20 ? prog_unicode(c) : cs_ansi_unicode[c];
        t.oem_uni[c] = c < 0x20 ? prog_unicode(c) : cs_oem_unicode[c];
    }
    for (int c = 0; c < 256; c++) {
        LMW_CHARDEF &d = t.prog[c];
        d.unicode = prog_unicode(c);
        // Control codes and 0x7F get a null glyph, so users of the records must test it.
        d.glyph = c >= 0x20 && c < 0x7F ? ascii_glyphs[c - 0x20]
                                        : (c >= 0x80 ? prog_high[c - 0x80].glyph : nullptr);
        // The lower half maps to itself without encode(), which would turn control codes without a
        // Unicode value into '?'.
        if (c < 0x80) {
            d.ansi = static_cast<uint8_t>(c);
            d.oem = static_cast<uint8_t>(c);
        } else {
            // Code 0xA9 is the left double quotation mark: ANSI has it at 0x93, while OEM lacks it
            // and gets a straight quote. Code 0x9E, the peseta sign, is in OEM but becomes '?' in
            // ANSI.
            d.ansi = encode(t.ansi_uni, d.unicode, d.glyph);
            d.oem = encode(t.oem_uni, d.unicode, d.glyph);
        }
        t.p2a[c] = d.ansi;
        t.p2o[c] = d.oem;
    }
    // encode() searches a plain array, so the program's Unicode values are copied out of the
    // records first.
    uint16_t prog_uni[256];
    for (int c = 0; c < 256; c++)
        prog_uni[c] = t.prog[c].unicode;
    for (int c = 0; c < 256; c++) {
        if (c < 0x80) {
            t.a2p[c] = t.o2p[c] = t.a2o[c] = t.o2a[c] = static_cast<uint8_t>(c);
            continue;
        }
        t.a2p[c] = encode(prog_uni, t.ansi_uni[c], nullptr);
        t.o2p[c] = encode(prog_uni, t.oem_uni[c], nullptr);
        t.a2o[c] = cs_ansi_to_oem(static_cast<uint8_t>(c));
        t.o2a[c] = cs_oem_to_ansi(static_cast<uint8_t>(c));
    }
    // Set last, once every map is complete.
    built = true;
    return t;
}

// Converts in place up to the zero or the limit, whichever comes first; a null text is left alone.
void convert_string(char *text, const uint8_t *map, size_t limit) {
    if (!text)
        return;
    // The cast to unsigned keeps codes from 0x80 up from becoming negative indexes where char is
    // signed.
    for (size_t i = 0; i < limit && text[i]; i++)
        text[i] = static_cast<char>(map[static_cast<uint8_t>(text[i])]);
}

} // namespace

extern "C" {

// Points to 256 records owned by the library; the caller must not free them.
const LMW_CHARDEF *lmw_charset(void) {
    return tables().prog;
}
// The parameter type covers exactly the 256 entries, so these lookups need no range check.
uint8_t lmw_cs_prog_to_ansi(uint8_t c) {
    return tables().p2a[c];
}
uint8_t lmw_cs_ansi_to_prog(uint8_t c) {
    return tables().a2p[c];
}
uint8_t lmw_cs_prog_to_oem(uint8_t c) {
    return tables().p2o[c];
}
uint8_t lmw_cs_oem_to_prog(uint8_t c) {
    return tables().o2p[c];
}
uint8_t lmw_cs_ansi_to_oem(uint8_t c) {
    return tables().a2o[c];
}
uint8_t lmw_cs_oem_to_ansi(uint8_t c) {
    return tables().o2a[c];
}

// Returns the number of bytes written, 0 to 3, and adds no closing zero. The caller provides room
// for three bytes; 0 means that the code has no character.
int lmw_cs_prog_to_utf8(uint8_t c, char *out) {
    uint16_t u = tables().prog[c].unicode;
    if (u == 0)
        return 0;
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    // Code 0x85 is 0x00E0 and becomes the bytes C3 A0.
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    // Three bytes suffice for any 16-bit value: code 0xA9, 0x201C, becomes E2 80 9C.
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

// Texts handed to these ordinals are bounded at 64 KB, the largest block the
// program passes.
enum { TEXT_LIMIT = 65535 };

void lmw_oem_to_prog(char *text) {
    convert_string(text, tables().o2p, TEXT_LIMIT);
}
void lmw_prog_to_oem(char *text) {
    convert_string(text, tables().p2o, TEXT_LIMIT);
}
// Only the low byte counts, so a sign-extended character such as -128 reads entry 0x80. The result
// is 0 to 255, never negative.
int16_t lmw_prog_to_ansi_char(int16_t c) {
    return tables().p2a[static_cast<uint8_t>(c)];
}
int16_t lmw_ansi_to_prog_char(int16_t c) {
    return tables().a2p[static_cast<uint8_t>(c)];
}

// Stops at the length or at a zero, so a name that fills its field needs no closing zero.
void lmw_name_prog_to_ansi(char *name, int16_t length) {
    if (!name || length <= 0)
        return;
    const uint8_t *map = tables().p2a;
    for (int16_t i = 0; i < length && name[i]; i++)
        name[i] = static_cast<char>(map[static_cast<uint8_t>(name[i])]);
}

void lmw_name_ansi_to_prog(char *name, int16_t length) {
    if (!name || length <= 0)
        return;
    const uint8_t *map = tables().a2p;
    for (int16_t i = 0; i < length && name[i]; i++)
        name[i] = static_cast<char>(map[static_cast<uint8_t>(name[i])]);
}

void lmw_name_ansi_to_oem(char *name) {
    convert_string(name, tables().a2o, TEXT_LIMIT);
}
void lmw_oem_to_ansi(char *text) {
    convert_string(text, tables().o2a, TEXT_LIMIT);
}
int16_t lmw_prog_to_oem_char(int16_t c) {
    return tables().p2o[static_cast<uint8_t>(c)];
}
int16_t lmw_oem_to_prog_char(int16_t c) {
    return tables().o2p[static_cast<uint8_t>(c)];
}

// Moves 128 to 222 up by 32, to 160 to 254. Code 127 and the codes from 223 up give 0, which
// callers take as no symbol.
uint8_t lmw_symbol_code(uint8_t c) {
    if (c >= 32 && c <= 126)
        return c;
    if (c >= 128 && c <= 222)
        return static_cast<uint8_t>(c + 32);
    return 0;
}

// Encodes the symbol code itself as the Unicode value, so two bytes are enough: 200 becomes 232
// and then C3 A8. No closing zero is added.
int lmw_symbol_to_utf8(uint8_t c, char *out) {
    uint8_t s = lmw_symbol_code(c);
    if (s == 0)
        return 0;
    if (s < 0x80) {
        out[0] = static_cast<char>(s);
        return 1;
    }
    out[0] = static_cast<char>(0xC0 | (s >> 6));
    out[1] = static_cast<char>(0x80 | (s & 0x3F));
    return 2;
}

} // extern "C"
