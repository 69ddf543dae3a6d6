// Text runs through the VDI: a run of one font drawn straight from the text
// stream, control codes dropped, turned into fixed spaces or shown as
// symbols, justified lines stretched exactly to their width, and the
// spelling change of a hyphenated line end.
#pragma once

#include <cstdint>

extern "C" {

// What the run routines read of the device and the view.
struct RNDTEXTDEV {
    uint8_t takes_runs; // the device draws a run with per-character advances in one call
    uint8_t show_codes; // control codes are shown as symbols
    uint8_t end_mark;   // the end of a paragraph shows as 0xE4 (else 0xBC)
    // The width table in use: 192 widths for characters 32..223 and its
    // kerning block (a 192-word index of pair lists); either may be null.
    const uint16_t *widths;
    const uint8_t *kern;
    uint16_t kern_bytes;
    // The end of the text block the runs come from: the spelling change
    // that appends a following letter looks no further. Null: not past the run.
    const uint8_t *text_end;
};
extern RNDTEXTDEV rnd_text_dev;

// Flags of vdi_text_advances.
enum { TRF_SPELLING = 0x03, TRF_LETTER_SPACING = 0x20, TRF_KERNING = 0x80 };

// Symbols shown for control codes.
enum {
    SYM_LINE_BREAK = 0xE0,
    SYM_TAB = 0xE1,
    SYM_FIXED_SPACE = 0xE2,
    SYM_HYPHEN = 0xE3,
    SYM_PARA_END = 0xE4,
    SYM_PARA_END_PLAIN = 0xBC,
    SYM_ITEM = 0xC6
};

// Characters one advances call takes (its ptsin holds the start point and
// one advance per character).
#define TR_RUN_CALL_MAX 63
// Characters one justified-text call takes (two intin words are its flags).
#define TR_JUSTIFIED_MAX 126

// Draws (or, with advances, measures) count bytes of text at page point
// (x, y): run width, tracking, the normal space width and the largest extra
// per letter gap in page units, angle in tenths of a degree. With advances
// nothing is drawn and the device advance of every character is stored
// there (at most count + 1 words). Answers the characters drawn or measured.
int16_t vdi_text_advances(int16_t ws, int16_t x, int16_t y, const uint8_t *text, int16_t count,
                          int16_t run_width, uint16_t flags, int16_t tracking, int16_t space_width,
                          int16_t *advances, int16_t max_gap, int16_t angle);

// The justified-text call: device point (x, y), device length; a count with
// bit 15 set is a leader of (count & 0xFF) repetitions of the first byte,
// leader_spacing & 0x7F blanks around each. result (may be null) receives
// the device's first answer word. Answers the characters sent.
int16_t v_justified(int16_t ws, int16_t x, int16_t y, const uint8_t *text, int16_t count, int16_t length,
                    int16_t word_space, int16_t char_space, int16_t *result, int16_t leader_spacing,
                    int16_t mode);

// The characters of one leader repetition: v - v/2 blanks, the character,
// v/2 blanks (v = spacing & 0x7F); answers v + 1.
int tr_leader_unit(uint8_t c, int spacing, uint8_t *out);

} // extern "C"
