// The equation formatter: the equation language (tokens, keywords, the node
// list and its reduction to a tree of boxes), box layout, the compiled draw
// list, and the equation items of the text stream.
//
// All lengths are in 1/1200 inch; vertical offsets grow downwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "typeset/typeset.h"

// ---- Keywords ----

enum {
    EQN_CLASS_GROUP = 0,
    EQN_CLASS_DIACRITIC,
    EQN_CLASS_FONT,
    EQN_CLASS_NUMERIC,
    EQN_CLASS_ATTACH,
    EQN_CLASS_RADICAL,
    EQN_CLASS_FRACTION,
    EQN_CLASS_BIGOP,
    EQN_CLASS_LEFT,
    EQN_CLASS_RIGHT,
    EQN_CLASS_PILE,
    EQN_CLASS_ABOVE,
    EQN_CLASS_MATRIX,
    EQN_CLASS_SYMBOL,
    EQN_CLASSES
};

// Keyword codes the formatter tests by name.
enum : uint8_t {
    EQK_OPEN = 0x01,
    EQK_CLOSE = 0x02,
    EQK_BAR = 0x03,
    EQK_VEC_LC = 0x0A,
    EQK_BAR_UC = 0x0B,
    EQK_VEC = 0x11,
    EQK_BACK = 0x12,
    EQK_DOWN = 0x13,
    EQK_FWD = 0x14,
    EQK_UP = 0x15,
    EQK_COLOR = 0x16,
    EQK_FONT = 0x17,
    EQK_SIZE = 0x18,
    EQK_BOLD = 0x19,
    EQK_ITALIC = 0x1A,
    EQK_ROMAN = 0x1B,
    EQK_SYMBOL = 0x1C,
    EQK_SUB = 0x1D,
    EQK_SUP = 0x1E,
    EQK_SQRT = 0x1F,
    EQK_SLASH = 0x20,
    EQK_OVER = 0x21,
    EQK_FROM = 0x22,
    EQK_TO = 0x23,
    EQK_INT = 0x24,
    EQK_UNION = 0x28,
    EQK_LEFT = 0x29,
    EQK_RIGHT = 0x2A,
    EQK_CCOL = 0x2B,
    EQK_RPILE = 0x31,
    EQK_ABOVE = 0x32,
    EQK_LINEUP = 0x33,
    EQK_MARK = 0x34,
    EQK_MATRIX = 0x35,
    EQK_SYM_FIRST = 0x36,
    EQK_SYM_LAST = 0x4C,
    EQK_FUNC_FIRST = 0x4D,
    EQK_FUNC_LAST = 0x61,
    EQK_GREEK_FIRST = 0x62,
    EQK_GREEK_LAST = 0x85
};

// Node flags.
enum : uint16_t {
    EQF_BOX = 0x0001,
    EQF_LEAF = 0x0002,
    EQF_QUOTED = 0x0004,
    EQF_COMMAND = 0x0008,
    EQF_ATTACHED = 0x0010,
    EQF_SIGNED = 0x0020,
    EQF_MATCHED = 0x0040,
    EQF_ROWS = 0x0080,
    EQF_SOURCE = 0x0100,
    EQF_PREFIX = 0x0200,
    EQF_INFIX = 0x0400,
    EQF_DONE = 0x0800,
    EQF_PLAIN = 0x1000, // the token's characters stand unchanged in the source
    EQF_DEMOTED = 0x8000
};

// The keyword tables: one per length 1-7, each a run of entries (letters,
// code, class, 16-bit kind word) in ascending byte order of the letters,
// ended by a 0 byte.
extern const uint8_t *const EQNKEYTAB[7];
// Looks a token up: 1 with its code and kind word; 0 (code 0, kind 3) for an
// ordinary word.
int eqn_keyword(int length, const uint8_t *token, uint8_t *code, uint16_t *kind);
// The class of a keyword code (EQN_CLASS_SYMBOL for 0 too).
int eqn_code_class(uint8_t code);

// ---- Nodes ----

#pragma pack(push, 1)
struct EQNNODE {
    uint8_t code;
    uint8_t length;
    uint16_t flags;
    uint16_t text; // offset in the block (EQF_SOURCE) or in the text area
    uint16_t spos; // offset of the token from the block start
    uint16_t next, prev, child, parent;
    uint16_t value; // numeric argument; layout: size (low) and count (high)
    int16_t ascent, descent, width, inner, x, y;
    uint8_t face;
};
#pragma pack(pop)
static_assert(sizeof(EQNNODE) == 31, "EQNNODE is 31 bytes");
static_assert(offsetof(EQNNODE, value) == 16 && offsetof(EQNNODE, face) == 30, "EQNNODE layout");

#define EQN_NODE_AREA 48000
#define EQN_TEXT_AREA 4192
#define EQN_MAX_NEST 64 // reductions and braces nested deeper are set as text

// The font state that travels down the tree.
struct EQNFONT {
    int16_t x, y;
    uint8_t face, size;
    uint16_t style; // bit 1 bold, bit 2 italic
    uint8_t colour;
    uint8_t flags; // EQNFONT_EXPLICIT, EQNFONT_MATRIX
};
#define EQNFONT_EXPLICIT 0x01
#define EQNFONT_MATRIX 0x08
#define EQN_STYLE_BOLD 0x0002
#define EQN_STYLE_ITALIC 0x0004

// The chapter font table, through which the font command names a face by
// its font id: the slot of an id (taken when new) and the id in a slot.
// Null entries take the command's value as the slot itself.
struct EQNFONTTABLE {
    uint16_t (*slot_of)(uint16_t id);
    uint16_t (*id_of)(uint16_t slot);
};
extern EQNFONTTABLE eqn_font_table;

// Formatter state: one for the whole formatter, set up afresh for each run.
struct EQNSTATE {
    // Parsing.
    uint8_t *nodes; // the node area
    uint16_t node_next, node_limit;
    uint8_t text[EQN_TEXT_AREA];
    uint16_t text_next;
    const uint8_t *block; // the text block holding the source
    uint16_t head;
    int depth;
    // Layout.
    const TSFONTHOST *fonts;
    uint8_t sym_face;             // the symbol font's slot
    uint8_t base_size;            // the equation's size (tag's base for scripts)
    uint8_t sub_size, sup_size;   // the tag's script sizes
    int16_t sup_shift, sub_shift; // superscript shift (negative: up), subscript shift
    int script_level, limit_level;
    EQNFONT nfont[EQN_NODE_AREA / sizeof(EQNNODE) + 1]; // the font each box was laid out in
    // Draw list.
    uint8_t *out;
    uint16_t out_len, out_limit;
    int cut;
    int16_t pen_x, pen_y;
    int16_t min_y, max_y, max_x;
    uint8_t lineup;
    int16_t lineup_x;
    uint16_t list_start; // offset in the block where the compiled part starts
};
extern EQNSTATE g_eqn;

EQNNODE *eqn_node(uint16_t off); // null for 0 or an offset outside the area

// Starts a run over a source held in block; nodes go into area (limit bytes).
void eqn_begin(const uint8_t *block, uint8_t *area, uint16_t limit);
uint16_t eqn_new_node(uint8_t length, uint16_t text, uint8_t code, uint16_t flags);
void eqn_link_nodes(void);

int eqn_token(const uint8_t **src, int *remaining, uint8_t *token, const uint8_t **start, int *plain,
              int *quote);
int eqn_add_token(const uint8_t **src, int *remaining);
// Tokenizes a whole source (from block + offset, len bytes) behind a head
// node: 1, or 0 when the text or node area ran full.
int eqn_tokenize(uint16_t offset, uint16_t len);

typedef void (*EQNACTION)(uint16_t node);
extern const EQNACTION EQNACTTAB[EQN_CLASSES];
EQNACTION eqn_action_ptr(int cls);
int eqn_parse(uint16_t head);
int eqn_reduce_right(uint16_t node, uint16_t op);
void eqn_demote(uint16_t node);

// The visible text of a text node (markers left out), into buf (size cap).
int eqn_node_text(uint16_t node, char *buf, int cap);

// ---- Layout and the draw list ----

enum : uint8_t {
    EQD_START = 0x81,
    EQD_END = 0x82,
    EQD_RULE = 0x83,
    EQD_REPEAT = 0x84,
    EQD_SRC_RUN = 0x86,
    EQD_MOVE = 0x87,
    EQD_MARK = 0x88,
    EQD_DELIM = 0x89
};
#define EQD_HEADER 8

// Lays out the top-level list behind head in font f.
void eqn_layout(uint16_t head, const EQNFONT *f);
// Writes the draw list into buf (limit bytes); gives its length and the
// equation's width, ascent and descent.
uint16_t eqn_emit(uint16_t head, const EQNFONT *f, int16_t *width, int16_t *ascent, int16_t *descent,
                  uint8_t *buf, uint16_t limit);

// ---- Equation items ----

// Item header offsets from the type byte.
enum {
    EQI_N = 1,
    EQI_FACE = 3,
    EQI_SIZE = 4,
    EQI_STYLE = 5,
    EQI_COLOUR = 7,
    EQI_WIDTH = 8,
    EQI_ASCENT = 10,
    EQI_DESCENT = 12,
    EQI_SUB_SIZE = 16,
    EQI_SUP_SIZE = 17,
    EQI_SUP_SHIFT = 18,
    EQI_SUB_SHIFT = 20,
    EQI_SOURCE = 22
};
#define EQN_BUILD_BYTES 16000

// What formatting an item needs besides the item: the fonts, the symbol
// font's slot and the node area.
struct EQNITEMHOST {
    const TSFONTHOST *fonts;
    uint8_t sym_face;
    uint8_t *nodes;
    uint16_t node_limit;
};

// Formats the equation item whose type byte stands at item in block: lays
// it out in the font of its header and stores its draw list and size. The
// block may be rebuilt; gives its text address. A source that cannot be
// formatted leaves item and block as they were.
uint8_t *eqn_compile(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host);
uint8_t *eqn_format_item(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host);
// The item host's equation hook; ctx is an EQNITEMHOST.
void eqn_item_hook(void *ctx, MEMHANDLE block, uint16_t item);

// Checks the draw list of an item (text: the block's bytes, item: its type
// byte): 1 when every record lies inside the list, its runs read from the
// source lie inside the source, and every first byte is known.
int eqn_check_list(const uint8_t *text, uint16_t len, uint16_t item);

// ---- Drawing ----

struct EQNGLYPHS {
    uint8_t face, size;
    uint16_t style;
    uint8_t colour;
};

// Where a draw list goes: positions in 1/1200 inch from the page origin.
struct EQNOUT {
    void *ctx;
    // Characters at (x, y): their baseline, or their top with top set;
    // advance is the width of the whole run.
    void (*text)(void *ctx, int32_t x, int32_t y, int top, const EQNGLYPHS *font, const uint8_t *chars, int n,
                 int32_t advance);
    // A solid rectangle.
    void (*rect)(void *ctx, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour);
};

// The mark position kept between equations (for lineup), and whether one
// was drawn.
extern int32_t g_eqn_mark_x;
extern int g_eqn_mark_set;

// Draws the equation item at item in text (len bytes) with its origin at
// (ox, oy): 1, or 0 when the item has no sound draw list (nothing is drawn;
// the item wants formatting afresh).
int eqn_draw(const uint8_t *text, uint16_t len, uint16_t item, int32_t ox, int32_t oy, const EQNOUT *out);

// The font and script settings a paragraph's tag gives its equations.
struct EQNPARAFONT {
    TSFONTREQ font; // the tag's font
    uint8_t sub_size, sup_size;
    int16_t sup_shift, sub_shift; // superscript shift as stored (negated), subscript shift
};

// Formats every equation of the paragraph starting at para_offset in
// block, each in the font in force at its place (attribute records
// followed from the tag's font). Gives the number formatted.
int eqn_format_para(MEMHANDLE block, uint16_t para_offset, const EQNPARAFONT *tag, const EQNITEMHOST *host);

// Output of a draw list to a VDI workstation, screen or printer alike:
// page positions (1/1200 inch) become device units as x * num / den + x0
// (y likewise); a face slot becomes a VDI font through font_id (null: the
// slot itself). Text and fill attributes are sent only when they change.
struct EQNVDI {
    int16_t handle;
    int32_t num, den;
    int32_t x0, y0;
    uint16_t (*font_id)(uint8_t slot);
    const TSFONTHOST *fonts; // per-character advances; null spreads a run evenly
    // Last attributes sent (-1: none yet).
    int32_t face, size, effects, colour, fill_colour, align;
    // A turned page: a list offset (dx, dy) goes to (x0 + dy, y0 - dx) at
    // the scale, and text runs upwards (rotation 900).
    int rotated;
    // Colours through the device's colour table: the text colour set on
    // the workstation, and a solid fill (style 8) of a colour. Null sends
    // the colour index as it is.
    void (*text_colour)(int16_t handle, int16_t colour);
    void (*fill)(int16_t handle, int16_t colour, int16_t style);
};
void eqn_vdi_begin(EQNVDI *dev);    // forgets the attributes sent
void eqn_vdi_end(EQNVDI *dev);      // puts the text alignment back to the baseline
EQNOUT eqn_vdi_output(EQNVDI *dev); // an output that draws on dev

// Draws an item of block; an item whose list is unsound (pasted or restored
// text) is formatted afresh first. An item never formatted draws nothing.
int eqn_draw_item(MEMHANDLE block, uint16_t item, const EQNITEMHOST *host, int32_t ox, int32_t oy,
                  const EQNOUT *out);
