// Composed-line nodes: the 32-byte LINENODE records of the node store (line
// headers, paragraph markers, table rows and runs), the run and break records
// of the line filler, and the store's reserve, commit and free operations.
//
// Nodes live in the node slots of the paged memory (frame 0). A node's far
// address has its slot number in the low 5 bits of the offset; a node is
// readable only while its slot is mapped, which ts_node() sees to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

#pragma pack(push, 1)
// The run record: bytes 8..31 of a run node. The font bytes are those the
// current-font selection keeps (slot, size, style, colour, the two further
// attribute bytes).
struct RUNREC {
    uint8_t leader;     // 0: leader character (leader runs, box characters)
    int16_t width;      // 1: 1/1200 inch, after justification
    uint16_t ascent;    // 3
    uint16_t descent;   // 5
    uint8_t font_slot;  // 7
    uint8_t font_size;  // 8: point size asked for
    uint16_t text;      // 9: offset from the paragraph's text, or near address (RUNT_OWN_DATA)
    uint16_t tflags;    // 11: RUNT_OWN_DATA and the style word
    uint8_t rflags;     // 13: RUNF_*
    uint8_t colour;     // 14
    uint8_t count;      // 15: characters (leader run: leader characters)
    uint8_t attr6;      // 16: third attribute byte
    uint8_t track_size; // 17: point size in force, the one tracking uses
    uint8_t attr7;      // 18: fourth attribute byte
    uint8_t breaks;     // 19: break opportunities; leader run: 0x80 + spacing
    int16_t lead_off;   // 20: gap before the first leader character (items: a value)
    int16_t lead_rem;   // 22: space after the last leader character (items: a value)
};

// The break record of one run of the line: how to go back to its last break.
struct BREAKREC {
    int16_t width; // width at the run's last break
    uint8_t slot;
    uint8_t size;
    uint16_t style;
    uint8_t count; // characters at the break
    uint8_t colour;
    uint8_t attr6;
};

struct LINEHDR {
    FARPTR next;       // 0: next line or marker of the frame's chain
    FARPTR prev;       // 4
    int16_t x;         // 8: left edge of the measure
    uint8_t kind;      // 10: LN_LINE | depth fraction | LN_PARA_START
    uint8_t runs;      // 11
    NEARPTR tag;       // 12: TAGNODE
    MEMHANDLE para;    // 14: text block
    int16_t measure;   // 16
    uint16_t ascent;   // 18
    uint16_t descent;  // 20
    int16_t depth;     // 22: whole units; negated under a drop capital
    int16_t aligned_x; // 24
    FARPTR first_run;  // 26
    int16_t shift;     // 30
};

struct PARAMARK {
    FARPTR next, prev;
    int16_t x;          // 8: left edge of the column
    uint8_t kind;       // 10: LN_MARKER (| 0x40) | depth fraction
    uint8_t rule_kinds; // 11: 1 above, 2 below, 4 box
    NEARPTR tag;        // 12
    MEMHANDLE para;     // 14
    int16_t above_left, above_right, above_depth;
    int16_t below_left, below_right, below_depth;
    int16_t below_shift; // 28
    int16_t shift;       // 30
};

struct ROWNODE {
    FARPTR next, prev;
    int16_t x;          // 8
    uint8_t kind;       // 10: 0 | depth fraction
    uint8_t zero;       // 11
    NEARPTR tag;        // 12
    MEMHANDLE block;    // 14
    int16_t width;      // 16
    uint16_t above_set; // 18
    int16_t height;     // 20
    int16_t top;        // 22
    int16_t x2;         // 24
    FARPTR none;        // 26
    int16_t shift;      // 30
};

struct RUNNODE {
    FARPTR next, prev;
    RUNREC r;
};
#pragma pack(pop)
static_assert(sizeof(RUNREC) == 24, "RUNREC is 24 bytes");
static_assert(offsetof(RUNREC, width) == 1 && offsetof(RUNREC, text) == 9, "RUNREC layout");
static_assert(offsetof(RUNREC, rflags) == 13 && offsetof(RUNREC, count) == 15, "RUNREC layout");
static_assert(offsetof(RUNREC, track_size) == 17 && offsetof(RUNREC, breaks) == 19, "RUNREC layout");
static_assert(offsetof(RUNREC, lead_off) == 20 && offsetof(RUNREC, lead_rem) == 22, "RUNREC layout");
static_assert(sizeof(BREAKREC) == 9, "BREAKREC is 9 bytes");
static_assert(offsetof(BREAKREC, style) == 4 && offsetof(BREAKREC, count) == 6, "BREAKREC layout");
static_assert(sizeof(LINEHDR) == 32 && sizeof(PARAMARK) == 32 && sizeof(ROWNODE) == 32, "nodes are 32 bytes");
static_assert(sizeof(RUNNODE) == 32 && offsetof(RUNNODE, r) == 8, "run node layout");
static_assert(offsetof(LINEHDR, kind) == 10 && offsetof(LINEHDR, tag) == 12, "line header layout");
static_assert(offsetof(LINEHDR, measure) == 16 && offsetof(LINEHDR, depth) == 22, "line header layout");
static_assert(offsetof(LINEHDR, first_run) == 26 && offsetof(LINEHDR, shift) == 30, "line header layout");
static_assert(offsetof(PARAMARK, above_left) == 16 && offsetof(PARAMARK, below_shift) == 28, "marker layout");
static_assert(offsetof(ROWNODE, height) == 20 && offsetof(ROWNODE, none) == 26, "row layout");

// Kinds in byte 10 of a chain node ((kind & LN_KIND_MASK)).
#define LN_KIND_MASK 0x30
#define LN_ROW 0x00
#define LN_LINE 0x10
#define LN_MARKER 0x20
#define LN_PARA_START 0x40 // line: carries the paragraph-start mark; marker: rule above or box
#define LN_DEPTH_FRACTION 0x07

// Run flags.
enum {
    RUNF_HYPH_KIND = 0x03, // the hyphen ending this run alters the letters (kinds 1..3)
    RUNF_EQUATION = 0x04,
    RUNF_BOX = 0x08,
    RUNF_INLINE = 0x0C, // inline frame of an anchor
    RUNF_ITEM_MASK = 0x0C,
    RUNF_FIXED_SPACE = 0x10,
    RUNF_LOOSE = 0x20,
    RUNF_TRACKING = 0x40,
    RUNF_KERNING = 0x80
};
#define RUNT_OWN_DATA 0x1000 // the run's text lies in the program's own data
#define RUN_LEADER_BREAKS 0x80

#define TS_PARA_RESERVE 72
#define TS_LINE_RESERVE 71
#define TS_RUN_CHARS 100

// Host address of a node (its slot mapped first), null when p names none.
uint8_t *ts_node(FARPTR p);
inline LINEHDR *ts_line_hdr(FARPTR p) {
    return reinterpret_cast<LINEHDR *>(ts_node(p));
}
inline RUNNODE *ts_run_node(FARPTR p) {
    return reinterpret_cast<RUNNODE *>(ts_node(p));
}

// Makes sure n nodes can be taken without a further check; 1, or 0 when no
// slot can supply them (composition stops).
int ts_reserve_nodes(uint16_t n);
// Takes the current free node within the last reserve; 0 when the reserve
// is used up or the list is empty (never walks off the free list).
FARPTR ts_take_node(void);
// Nodes still covered by the last reserve.
uint16_t ts_reserve_left(void);
// Commits one line (committed 0: the header and its runs, measuring the line
// heights; else that many nodes without measuring). grow_ascent and
// grow_descent (may be null) receive the growth. 1 when a run is an equation.
int ts_line_extent(FARPTR header, uint16_t committed, uint16_t *grow_ascent, uint16_t *grow_descent);
// Gives back a line that was not committed: the free pointer returns to it.
void ts_drop_line(FARPTR header);
// Returns a chain (linked through next) to the free lists and releases the
// wholly free slots 3..31. A null chain only resets and releases.
void ts_free_lines(FARPTR first);
