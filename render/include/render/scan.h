// Scanners over a paragraph's text for the editor and the drawing of edited
// lines: the next embedded item of a type, and the previous and next word
// boundaries. Attribute records and embedded items are stepped over as
// units; the hyphen kinds 3, 5, 7 and 23 take no room. No scanner reads past
// the block length it is given.
#pragma once

#include <cstdint>

extern "C" {

// Character classes of the scanners.
enum { SC_CONTROL = 0x01, SC_WORD = 0x04 };
uint8_t rnd_char_class(uint8_t c);

// The first embedded item of `type` (255: any) in the nbytes from start:
// answers the offset just after its code 26 and sets *end past its closing
// 27; 0 when the paragraph or the scanned bytes end first (then *end is
// where the scan stopped).
uint16_t rnd_find_embedded(uint8_t type, uint16_t nbytes, uint16_t *end, uint16_t start, const uint8_t *text,
                           uint16_t len);

// Moves forward over a word from start: answers the offset of the last
// byte taken; *count the characters counted, *flags the zero-width codes
// passed in its high byte and the class of the character it stopped at in
// its low byte.
uint16_t rnd_next_word(const uint8_t *text, uint16_t len, uint16_t start, uint16_t max, uint16_t *count,
                       uint16_t *flags);

// Moves back from pos over at most count word characters (records and items
// stepped over whole), never before start: answers the offset reached and
// sets *cls to the class of the last character passed.
uint16_t rnd_prev_word(uint16_t pos, uint16_t count, uint16_t start, const uint8_t *text, uint16_t len,
                       uint8_t *cls);

} // extern "C"
