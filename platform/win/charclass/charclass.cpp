// Fixed code-page 1252 tables for the character-class and case calls.
#include "win/charclass.h"

#include <cstdint>

namespace {

enum : uint8_t { CC_ALPHA = 1, CC_UPPER = 2, CC_LOWER = 4, CC_DIGIT = 8 };

struct CaseTables {
    uint8_t cls[256];
    uint8_t upper[256];
    uint8_t lower[256];
};

// Runs at compile time. The identity mapping goes in first and pairs then overwrite single
// entries, so a byte without a partner converts to itself: upper[0xDF] stays 0xDF.
constexpr CaseTables make_tables() {
    CaseTables t{};
    for (int c = 0; c < 256; c++) {
        t.upper[c] = (uint8_t)c;
        t.lower[c] = (uint8_t)c;
    }
    // Sets the classes and both directions together, so converting a paired letter up and then
    // down gives back its lower-case form.
    auto pair = [&t](int up, int low) {
        t.cls[up] = CC_ALPHA | CC_UPPER;
        t.cls[low] = CC_ALPHA | CC_LOWER;
        t.lower[up] = (uint8_t)low;
        t.upper[low] = (uint8_t)up;
    };
    for (int c = 'A'; c <= 'Z'; c++)
        pair(c, c + 32);
    for (int c = '0'; c <= '9'; c++)
        t.cls[c] = CC_DIGIT;
    pair(0x8A, 0x9A); // S caron
    pair(0x8C, 0x9C); // OE ligature
    pair(0x8E, 0x9E); // Z caron
    pair(0x9F, 0xFF); // Y diaeresis
    // The pairs here lie 32 apart, 0xC0 with 0xE0 up to 0xDE with 0xFE. Skipping 0xD7 also leaves
    // its counterpart 0xF7, the division sign, without a class.
    for (int c = 0xC0; c <= 0xDE; c++) {
        if (c != 0xD7) // the multiplication sign is no letter
            pair(c, c + 32);
    }
    // Lower-case letters without an upper-case partner in this set.
    t.cls[0xAA] = CC_ALPHA | CC_LOWER; // feminine ordinal
    t.cls[0xB5] = CC_ALPHA | CC_LOWER; // micro sign
    t.cls[0xBA] = CC_ALPHA | CC_LOWER; // masculine ordinal
    t.cls[0xDF] = CC_ALPHA | CC_LOWER; // sharp s
    return t;
}

constexpr CaseTables tables = make_tables();

inline uint8_t cls(char c) {
    // Where char is signed, 0xC4 arrives as -60; the cast turns it back into index 196.
    return tables.cls[(uint8_t)c];
}

} // namespace

extern "C" {

BOOL IsCharAlpha(char c) {
    return (cls(c) & CC_ALPHA) != 0;
}
BOOL IsCharAlphaNumeric(char c) {
    return (cls(c) & (CC_ALPHA | CC_DIGIT)) != 0;
}
BOOL IsCharUpper(char c) {
    return (cls(c) & CC_UPPER) != 0;
}
BOOL IsCharLower(char c) {
    return (cls(c) & CC_LOWER) != 0;
}

char AnsiUpperChar(char c) {
    return (char)tables.upper[(uint8_t)c];
}
char AnsiLowerChar(char c) {
    return (char)tables.lower[(uint8_t)c];
}

// Works in place up to the terminating zero, so text must be writable and not null.
LPSTR AnsiUpper(LPSTR text) {
    for (char *p = text; *p; p++)
        *p = AnsiUpperChar(*p);
    return text;
}

LPSTR AnsiLower(LPSTR text) {
    for (char *p = text; *p; p++)
        *p = AnsiLowerChar(*p);
    return text;
}

// The count alone sets the range, so zero bytes inside the buffer are passed over and conversion
// goes on behind them.
UINT AnsiUpperBuff(LPSTR text, UINT count) {
    for (UINT i = 0; i < count; i++)
        text[i] = AnsiUpperChar(text[i]);
    return count;
}

UINT AnsiLowerBuff(LPSTR text, UINT count) {
    for (UINT i = 0; i < count; i++)
        text[i] = AnsiLowerChar(text[i]);
    return count;
}

} // extern "C"
