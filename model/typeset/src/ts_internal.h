// Shared pieces of the typesetting core's sources.
#pragma once

#include "typeset/typeset.h"

extern int ts_ems; // the node store has expanded-memory slots
extern const TSITEMHOST *ts_items;

#define S g_ts

// The byte at a paragraph position; past the block a paragraph end.
inline uint8_t ts_byte(uint16_t pos) {
    return pos < S.para_len ? S.text[pos] : (uint8_t)TXT_PARA_END;
}

// Width of a character from the table, without tracking (0 outside 32..223).
inline int16_t ts_table_width(uint8_t c) {
    if (c < 32 || c >= 224 || !S.font.widths)
        return 0;
    return (int16_t)S.font.widths[c - 32];
}

// Width of character c at pos: word space, table width with tracking and
// kerning, or 0 from 224 up.
inline int16_t ts_char_width(uint8_t c, uint16_t pos) {
    if (c == 32)
        return (int16_t)(S.word_space + S.tracking);
    if (c >= 224)
        return 0;
    int16_t w = (int16_t)(ts_table_width(c) + S.tracking);
    if (S.kerning && S.font.kern && c > 32)
        w = ts_kern_pair((uint8_t)(c - 32), pos, w);
    return w;
}

// Steps over the code that ended a line, never past the text.
inline void ts_step_end(void) {
    if (S.pos < S.para_len)
        S.pos++;
}

inline int ts_is_hyphen_code(uint8_t c) {
    return (c >= 2 && c <= 7) || c == 22 || c == 23;
}

// Run bookkeeping shared by the fillers.
void ts_run_begin(void);
void ts_run_close(void);
// Sets the first character of the paragraph alone in the drop capital's
// run, its width becoming the indent of the lines beside it; 0 when no
// character comes first (a control code or an attribute that ends the run).
int ts_set_drop_capital(void);
inline void ts_run_add(int16_t w) {
    S.run_width = (int16_t)(S.run_width + w);
    S.run_count++;
    S.pos++;
}
// Applies the attribute record at the text position (an empty run); 0 when
// the record is cut off by the block end.
int ts_apply_attr(void);
// The L of a whole item at pos, or -1 when it runs past the text.
int32_t ts_item_len(uint16_t pos);
// The end of the item at pos (just past its L bytes), clamped to the text.
uint16_t ts_item_next(uint16_t pos);
// Width of a fixed space code (17..21).
int16_t ts_fixed_width(uint8_t c, int overflow_pass);
// Extra width and kind of a hyphen code at pos.
int16_t ts_hyphen_extra(uint8_t c, uint16_t pos, uint8_t *kind);
// A hyphen code at pos that starts a word (sets the word-start flag).
int ts_hyphen_at_word_start(uint16_t pos);
inline int ts_may_hyphenate(void) {
    return S.hyph_active && !S.word_start_hyph;
}

// An item at pos that becomes a run of its own: fills it into the empty run
// (width in *w). 0 when the item takes no width (it has been passed over).
int ts_item_run(int in_field, int16_t *w);
// Re-takes the text address and the current font after a call that may have
// moved the block or changed the selection.
void ts_rebase(void);
// Restores the font of a run from its break record.
void ts_font_from_break(const BREAKREC *b, uint8_t attr7);
// Appends the "-" run of an inserted hyphen after node (which must be the
// line's current last run); returns the hyphen node or 0.
FARPTR ts_append_hyphen(FARPTR node, uint8_t kind, int16_t width);
// Ends an open tab field (centre, right or decimal).
void ts_tab_field_end(void);
// Cuts the line's chain after node; the free pointer moves to the node after.
void ts_cut_after(FARPTR node);
