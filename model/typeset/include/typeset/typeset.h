// The typesetting core: the composition state that the line fillers, line
// composition, tab stops and kerning share, the hosts through which it
// measures fonts and lays out embedded items, and the line operations.
//
// The state lives in one struct, g_ts, owned by composition. Where
// composition re-enters itself (a table cell, a rotated paragraph, a trial
// composition) the caller saves the state with ts_state_save and puts it back
// with ts_state_restore, which also takes the text address and the font anew.
#pragma once

#include <cstdint>

#include "model/ptag.h"
#include "model/txtstream.h"
#include "typeset/linenode.h"

// ---- Fonts: what the filler measures with ----

// A font request with every attribute resolved (no "as the tag" values).
struct TSFONTREQ {
    uint8_t slot;
    uint8_t size;
    uint16_t style;
    uint8_t colour;
    uint8_t attr6;
    uint8_t attr7;
};

// The selected font. widths and kern point into the width table's loaded
// blocks and stay valid until the next selection.
struct TSFONT {
    const uint16_t *widths; // 192 widths, characters 32..223
    const uint8_t *kern;    // kerning block (192-word index, then pair lists); null when none
    uint16_t kern_bytes;
    uint16_t ascent;
    uint16_t descent;
    uint8_t size; // point size in force
};

struct TSFONTHOST {
    void *ctx;
    // Selects a font; 1, or 0 when nothing could be selected (the previous
    // font then stays).
    int (*select)(void *ctx, const TSFONTREQ *req, TSFONT *out);
};

// ---- Embedded items laid out elsewhere ----

struct TSINLINE {
    int16_t width;
    uint16_t ascent;
    int16_t value1; // kept in the run's leader offset
    int16_t value2; // kept in the run's leader remainder
};

struct TSITEMHOST {
    void *ctx;
    // A frame standing at its anchor's place in the line: 1 with its size.
    int (*anchor_frame)(void *ctx, const char *name, TSINLINE *out);
    // Lays an equation item out anew (item_offset: its type byte in the
    // block); stores the new width, ascent and descent in the item. The
    // block's data may move.
    void (*equation)(void *ctx, MEMHANDLE block, uint16_t item_offset);
    // Evaluates a cross-reference item into its cleared shown text.
    void (*text_variable)(void *ctx, MEMHANDLE block, uint16_t item_offset);
    // Hands an entity item to the entity evaluator.
    void (*entity)(void *ctx, MEMHANDLE block, uint16_t item_offset);
};

// Installs the hosts (null: none; items then take no width and fonts keep
// an all-zero table).
void ts_set_font_host(const TSFONTHOST *host);
void ts_set_item_host(const TSITEMHOST *host);
// The item host in force (its entries may be null).
const TSITEMHOST *ts_item_host(void);

// ---- Filler results ----

enum {
    TSR_RUN = 0,          // a run closed; go on in the next node
    TSR_LINE = 0x01,      // the line is complete
    TSR_PARA_END = 0x02,  // the paragraph ends on this line
    TSR_BACK_UP = 0x04,   // back up to the last run with a break
    TSR_NOTHING = 0x08,   // nothing of the line could be set
    TSR_NODES_OUT = 0x80, // the node reserve ran out: composition stops
    TSR_FORCED = 0x100,   // no break on the line; cut inside a word
    TSR_RESTART = 0x200   // compose the paragraph again from its start
};
#define TS_NO_HYPHEN 0x7FFF
#define TS_ABSENT 0x7FFF

// Tab state of the line.
enum { TAB_NONE = 0, TAB_DECIMAL = 1, TAB_RIGHT = 2, TAB_CENTRE = 3, TAB_LEFT = 4 };

// Second tag flag word bits used here.
#define TAGF2_CONTINUE 0x0001
#define TAGF2_AUTO_LEADER 0x0040
#define TAGF2_FONT_HEIGHTS 0x0080
#define CHPF_NO_KERNING 0x0400

#define TS_MAX_RUNS 256

// A break candidate of the justified filler.
struct TSCAND {
    int16_t width; // line width there (0 = absent)
    FARPTR node;   // the run holding it
    uint8_t index; // that run's index in the line
    int16_t run_width;
    uint8_t count;
    uint8_t breaks; // the run's word spaces before it
    int16_t hyph_width;
    uint8_t kind;
    uint8_t hard;
    uint16_t spaces; // stretchable spaces of the line before it
};

struct TSCOMP {
    // The paragraph's text: a locked text block; positions are offsets from
    // the paragraph's first byte. text is re-taken after every call that may
    // move the block.
    MEMHANDLE block;
    uint16_t para_offset;
    uint16_t para_len;
    uint8_t *text;
    uint16_t pos;

    // The paragraph's tag and what is taken from it.
    NEARPTR tag_node;
    TAGREC tag;
    uint16_t tflags, tflags2;
    TSFONTREQ para_font;
    int16_t para_tracking;
    uint16_t norm_thousandths;
    int16_t ws_norm, ws_min, ws_max;
    uint8_t kerning, hyph_active, show_symbols, no_end_symbol;
    uint8_t leader_char, leader_spacing, decimal_char;
    uint8_t eq_sub_size, eq_sup_size;
    int16_t eq_sup_shift, eq_sub_shift;

    // The current font.
    TSFONTREQ font_req;
    TSFONT font;
    int16_t tracking, word_space;

    // Geometry of the paragraph (set by paragraph composition).
    int16_t col_left;
    int16_t para_left, para_width;
    uint8_t indent_lines;
    int16_t indent_width;
    uint8_t drop_lines;
    uint8_t bullet;
    uint16_t bullet_width;
    uint16_t font_ascent8, font_descent;
    int32_t depth;
    uint8_t first_line, no_restart;
    int16_t prev_line_end;
    uint8_t inline_frames, line_hyphenated;

    // The line.
    FARPTR header;
    FARPTR cur_node;
    FARPTR fill_first; // first node the filler fills (after a bullet or decimal run)
    uint8_t run_index;
    int16_t line_x;
    int16_t measure_left, line_measure, line_width;
    uint16_t line_breaks;
    uint16_t nodes_left;
    uint8_t word_start_hyph;
    uint8_t broke_at_hyphen;

    // The run being filled.
    RUNREC rr;
    uint16_t run_start;
    int16_t run_width;
    uint8_t run_count, run_breaks;
    int16_t brk_width;
    uint8_t brk_count;
    uint8_t run_item, run_fixed, run_own, run_in_field;
    uint16_t run_own_text;

    // Ordinary filler: the pending hyphen.
    int16_t pend;
    int16_t pend_width;
    uint8_t pend_kind, pend_hard;

    // Tab fields.
    uint8_t tab_state;
    FARPTR tab_node;
    int16_t tab_x, tab_gap;
    int16_t field_width, field_before;
    uint8_t field_seen, field_digit;
    uint8_t tab_leader;
    int16_t lead_char_w, lead_space_w;

    // Justified filler.
    uint16_t spaces;
    uint8_t brk_fixed;
    uint8_t overflow, loose;
    FARPTR ovf_node;
    uint8_t ovf_index, ovf_count;
    int16_t ovf_before, ovf_width;
    uint16_t ovf_pos, ovf_next, ovf_text;
    TSCAND c_space, c_hyph, c_next, c_inword;
    uint16_t found; // result flags the overflow pass found

    BREAKREC brk[TS_MAX_RUNS];
};
extern TSCOMP g_ts;

void ts_state_save(TSCOMP *out);
void ts_state_restore(const TSCOMP *in);

// Sets up the generated texts in the program's data; call once after the
// near heap and the paged memory are up.
int ts_init(void);
NEARPTR ts_generated_text(int which); // 0: "-", 1: the tab character, 2: a bullet

// Starts filling a paragraph: locks the block, copies the tag, takes the
// per-paragraph values (tracking, kerning, word spaces, hyphenation, leader)
// and selects the paragraph font. Geometry (col_left, para_left, para_width,
// depth, indents, drop capital, bullet) is the caller's to set. 1, or 0 for
// a bad block or offset.
int ts_para_begin(MEMHANDLE block, uint16_t offset, NEARPTR tag_node, const TAGREC *tag);
void ts_para_end(void);

// Fonts and measuring.
void ts_set_font(uint8_t slot, uint8_t size, uint16_t style, uint8_t colour, uint8_t attr6, uint8_t attr7);
void ts_restore_font(void);
int16_t ts_kern_pair(uint8_t first_index, uint16_t pos, int16_t width);
uint8_t ts_base_letter(uint8_t c);

// The fillers and what they share.
uint16_t ts_fill_line_alt(void);
uint16_t ts_fill_line(void);
void ts_skip_line_start(void);
void ts_add_run(uint16_t text, int own, int16_t width, int16_t brk_width, uint8_t count, uint8_t brk_count,
                uint8_t breaks);
void ts_layout_leader(FARPTR node);
void ts_fill_to_measure(int16_t measure, int16_t line_width);

// Composes one line of the current paragraph into the free nodes (after a
// reserve of TS_LINE_RESERVE); the header is g_ts.header, its runs cut off
// from the free list, ready for ts_line_extent. With TSR_NOTHING the line
// has already been given back; with TSR_NODES_OUT the line ends where the
// reserve ran out and composition stops.
uint16_t ts_compose_line(void);
