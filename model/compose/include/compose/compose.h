// Paragraph and column composition, vertical justification: lines of the
// typesetting core become paragraphs with their space above and below,
// paragraphs flow through the column areas of a frame with breaks, keeps,
// widow and orphan limits and balancing, and the columns are spread to their
// bottoms.
//
// Depths are 32-bit with 3 fraction bits (1/9600 inch); x and widths are
// 1/1200 inch. The state lives in g_cp beside the core's g_ts.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "typeset/typeset.h"

// A column area of a frame (1/1200 inch); column 255 takes no text.
struct CPAREA {
    int16_t x, y, w, h;
    uint8_t column;
};
#define CP_MAX_AREAS 32
#define CP_WORK_AREAS 64
#define CP_MAX_LINES 4096

// One composed line (or paragraph marker) of the frame being composed.
struct CPLINE {
    FARPTR node;
    MEMHANDLE block;
    uint16_t start, end; // text positions within the paragraph
    uint16_t para;       // paragraph serial within the frame
    uint8_t area;        // index of its area
    uint8_t para_start;  // first line of its paragraph
    uint8_t para_end;    // last line of its paragraph
    uint8_t marker;      // a paragraph marker (its ruling lines), no text
    int32_t depth;       // baseline depth
    int32_t bottom;      // depth of the line's bottom (baseline + descent)
};

// Settings of a frame's composition (the chapter's values with the frame's
// own where it has them).
struct CPSETTINGS {
    uint8_t widow, orphan;
    uint8_t balance;         // balance the columns (2 or more)
    uint8_t tag_interline;   // first baseline from the tag's interline spacing
    uint16_t line_increment; // vertical justification line increment, 1/9600 inch
    uint8_t double_sided, right_page;
    uint8_t fixed_positions; // the fixed-position option: tags may place paragraphs at a depth
};

// Results of ts_compose_para.
enum { CPR_ENDED = 0x02, CPR_NO_ROOM = 0x08, CPR_RULE_CUT = 0x10, CPR_NODES_OUT = 0x80 };

// Tag break byte (offset 33) and second flag word bits used here.
enum {
    BRK_SHARE_PREV = 0x01,
    BRK_SHARE_NEXT = 0x02,
    BRK_COL_BEFORE = 0x04,
    BRK_COL_AFTER = 0x08,
    BRK_PAGE_BEFORE = 0x10,
    BRK_PAGE_AFTER = 0x20,
    BRK_KEEP_TOGETHER = 0x80
};
#define TAGF2_PAGE_LEFT 0x0010
#define TAGF2_PAGE_RIGHT 0x0020
#define TAGF2_VALIGN 0x0030
#define TAGF2_VALIGN_CENTRE 0x0010
#define TAGF2_NO_VALIGN 0x0400
#define TAGF2_FIXED_POS 0x0400
#define TAGF2_OWN_DEPTH 0x0004

struct CPSTATE {
    CPSETTINGS set;
    // The column in use.
    int16_t col_left, col_width, col_top, col_bottom;
    uint8_t col_index;
    int32_t col_bottom_limit;
    int32_t frame_top; // depth of the frame's first area top
    int32_t line_bottom;
    int32_t line_advance, first_base;
    int32_t prev_below, prev_rule_below;
    uint8_t frame_first_para; // no paragraph set in the frame (or the area) yet
    uint16_t resume;          // text position the paragraph resumes at (0 = start)
    uint16_t para_offset;     // the paragraph's first byte in its block (a table cell's text)
    uint16_t resumed_lines;   // its lines an earlier column or frame set
    int16_t last_line_end;
    uint16_t line_cap;   // a trial stops after this many lines (0: no limit)
    uint8_t force;       // second try: the frame's first line is kept even when it does not fit
    uint8_t nodes_out;   // the last composition ran out of line nodes
    uint8_t share;       // the next paragraph begins on the last line set
    int32_t share_depth; // that line's baseline
    // The frame's column areas as composition built them (rebuilt below a
    // paragraph that spans the columns); lines name their area by index.
    CPAREA areas[CP_WORK_AREAS];
    uint8_t area_count;
    uint8_t spanning;
    // The frame's lines.
    FARPTR chain_first, chain_last;
    CPLINE lines[CP_MAX_LINES];
    uint16_t line_count;
    uint16_t para_serial;
    uint8_t area;
    int32_t rule_below; // height of the rule below (or box bottom) the last paragraph placed
};
extern CPSTATE g_cp;

// ---- Paragraphs ----

// Sets the paragraph's left edge and width in g_ts from the column.
void ts_para_measure(void);
// Composes the paragraph of block from g_cp.resume into the current column;
// gives CPR_* bits. The paragraph's text is set up and closed here.
uint8_t ts_compose_para(MEMHANDLE block, NEARPTR tag_node, const TAGREC *tag);
// The same for a tag with a rotation (900, 1800, 2700): the paragraph is
// set in its own coordinates within the height left in the column (at most
// the tag's rotated height) and its lines mapped back.
uint8_t ts_compose_rotated(MEMHANDLE block, NEARPTR tag_node, const TAGREC *tag);
// Commits the line just composed; 1 when it reaches below the column.
int ts_commit_line(void);
// Links a node composed elsewhere (a table row) at the end of the frame's
// chain and records it in g_cp.lines (every node of the chain is recorded).
void cp_record_node(FARPTR node, MEMHANDLE block, uint16_t start, uint16_t end, int para_start);
// Total height (1/9600 inch) of rule set 0 (above, or the box) or 1 (below)
// of a tag's ruling-line block.
int32_t cp_rule_height(const TAGREC *tag, int set);
// Ruling-line kinds at tag offset 64.
enum { RULE_ABOVE = 1, RULE_BELOW = 2, RULE_BOX = 4 };
// The next area when it continues the current column directly below it
// (same column, its top right under the current area; with same_left also
// the same left edge); -1 when none.
int cp_area_below(int same_left);
// Removes the frame's last line: its nodes go back, the depth steps back.
void ts_take_back_line(void);

// ---- Columns ----

// What composition hands to parts built elsewhere: tables now; each entry
// may be null, and then the material is passed over (a table block counts as
// placed and takes no room).
struct CPLATER {
    void *ctx;
    uint8_t (*table)(void *ctx, MEMHANDLE block); // CPR_* bits
    // What that part keeps from one block to the next, copied out (save 1)
    // into or back from buf (at most CP_LATER_STATE bytes), so that
    // composition can go on later from a paragraph's start.
    void (*state)(void *ctx, void *buf, int save);
};
#define CP_LATER_STATE 32
extern CPLATER cp_later;

// Composes the paragraphs from first (resuming at resume, of which lines
// lines are already set) into the areas. Gives the block at which composition
// stopped (0 when the text was used up); *next_pos and *next_lines receive
// where the next frame resumes. *end_frame is set when a page break ended it.
MEMHANDLE ts_compose_column(const CPAREA *areas, int count, MEMHANDLE first, uint16_t resume, uint16_t lines,
                            uint16_t *next_pos, uint16_t *next_lines);
// Frees the frame's composed lines.
void cp_free_lines(void);

// ---- Going on from a paragraph ----
//
// While a frame is composed (ts_retypeset_frame) the composer keeps a resume
// point at the first arrival at each paragraph that is not a table row: its
// whole state there, which depends only on the text before the paragraph.
// Taking lines back past a point (keep-with-next, widows) spoils the points
// after it; balancing and vertical justification spoil them all. The points
// and the records of the last composition are kept for a few frames, so
// that after an edit the frame can be composed again from the paragraph
// before the edit on, its lines before that paragraph left as they are.

// Recording of the frame being composed: begins, and ends with its records
// (before vertical justification moved them) kept for the frame. spoiled:
// the points do not hold (justified, out of nodes).
void cp_resume_record_begin(void);
void cp_resume_record_end(NEARPTR frame, MEMHANDLE start_block, uint16_t start_offset, uint8_t start_para,
                          const CPAREA *areas, int count, int spoiled);
// Goes on from the last usable point at or before block (walking back
// through the text chain): checks that the frame still has the lines, areas,
// start and settings (g_cp.set) of its last composition, takes the lines
// from the point on out of its chain (*old_tail, for the caller to free),
// puts the composer's state of the point back and composes the rest into
// the areas. Gives the number of records kept before the point, 0 when no
// point can be used (nothing changed then); *stop, *next_pos and
// *next_lines as ts_compose_column.
uint16_t cp_resume_compose(NEARPTR frame, MEMHANDLE block, MEMHANDLE start_block, uint16_t start_offset,
                           uint8_t start_para, const CPAREA *areas, int count, FARPTR *old_tail, MEMHANDLE *stop,
                           uint16_t *next_pos, uint16_t *next_lines);
// Forgets every kept point (a chapter closed, tests).
void cp_resume_forget(void);

// Widow and orphan decision: of a paragraph split as kept lines in the old
// column and rest lines after it, how many move to the new column.
int cp_widow_orphan_moves(int kept, int rest, int widow, int orphan);

// ---- Vertical justification ----

// Error-diffused shares of slack over amounts (divisor: their sum); shares
// receives one value per amount. A divisor of 0 gives all zeros.
void vj_distribute(const int32_t *amounts, int n, int32_t slack, int32_t divisor, int32_t *shares);
// Line increments a carding slack of 1/1200-inch units allows (0 for a
// negative slack or a zero increment).
int32_t vj_card_increments(int32_t slack, uint16_t increment);

struct VJSETTINGS {
    uint8_t on;
    uint8_t carding;
    uint16_t spread_limit;   // thousandths of each amount a gap may grow by
    uint16_t line_increment; // 1/9600 inch
};
// The settings in force for a frame: its own typography flags (attribute
// offset 150) over the chapter's. chapter_word and chapter_spread are the
// chapter defaults' vertical-justification word and spread limit; page_off
// is set when the page switches vertical justification off. The frame
// record's balance bit is updated as composition does.
void cp_frame_settings(FRAMEREC *frame, const FRAMEATTR *attr, uint8_t widow, uint8_t orphan,
                       CPSETTINGS *out);
void vj_frame_settings(const FRAMEATTR *attr, uint16_t chapter_word, uint16_t chapter_spread,
                       uint16_t increment, int page_off, VJSETTINGS *out);
#define VJF_OWN 0x0040
#define VJF_ON 0x0800
#define VJF_CARDING 0x1000
#define TYPO_WIDOW 0x0002
#define TYPO_ORPHAN 0x0004
#define TYPO_OWN_BALANCE 0x0008

// Classes of adjustable space (the shift word's bits during the analysis).
enum {
    VJ_ABOVE = 0x001,
    VJ_BELOW = 0x002,
    VJ_BETWEEN = 0x004,
    VJ_FRAME = 0x008,
    VJ_RUN_FIRST = 0x010,
    VJ_RUN_MORE = 0x020,
    VJ_MARKER = 0x040,
    VJ_TOP = 0x080,
    VJ_TABLE_TOP = 0x100,
    VJ_TABLE_BOTTOM = 0x200,
    VJ_BOOKKEEPING = 0x070,
    VJ_STAGE1 = 0x088, // top gap and frame gaps
    VJ_STAGE2 = 0x303, // paragraph and table amounts
    VJ_ALL = 0x3FF     // and the space between lines
};
// The table record's vertical-justification allowances (32-bit, 1/9600 inch).
#define TBLREC_VJ_TOP 62
#define TBLREC_VJ_BOTTOM 66

// A frame lying on the frame being justified: its rectangle widened by its
// run-around gaps (page units), the gap that may grow beside it (its
// vertical run-around gap) and whether it repeats (headers, footers,
// footnotes and repeating frames take no part).
struct VJFRAME {
    int16_t x, y, w, h;
    uint16_t gap;
    uint8_t repeating;
};

// Justifies every column of the frame just composed (its areas: g_cp.areas;
// every node of its chain is recorded in g_cp.lines, the rows of one table
// under one paragraph serial); sets each node's shift.
// 1 after justifying, 0 when off.
int ts_vjustify_frame(const CPAREA *areas, int count, const VJSETTINGS *vs);
// The same with the frames lying on it: the gaps of those touching a
// column's top (spread first, with the frame gaps) and bottom (kept free),
// and of those interrupting a column between two of its areas.
int ts_vjustify_frame_ex(const CPAREA *areas, int count, const VJSETTINGS *vs, const VJFRAME *frames,
                         int nframes);
