// Paragraph tags: the 234-byte TAGREC, the 16-byte TAGNODE that holds one in
// a tag list, finding and creating tags by name, applying tags, and the
// derived metrics recomputed after fonts or sizes changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/textblock.h"
#include "shell/lmfar.h"

#pragma pack(push, 1)
// Offsets 0-223 are the style sheet's stored tag record (after its 4-byte
// head); 224-233 are derived on load. Spacing values carry eighths.
struct TAGREC {
    uint8_t font_slot;       // 0: derived from font_id
    uint8_t indent_lines;    // 1: lines to indent - 1
    uint16_t fsel_a;         // 2: derived by font selection
    uint8_t point_size;      // 4
    uint8_t hyph_max_lines;  // 5: 255 = no limit
    uint16_t fsel_b;         // 6: derived by font selection
    uint16_t r8;             // 8
    uint16_t fsel_c;         // 10: derived by font selection
    uint8_t colour;          // 12
    uint16_t min_space;      // 13: thousandths
    uint8_t above_frac;      // 15: eighths of the space above
    uint8_t below_frac;      // 16: eighths of the space below
    uint16_t rule_indent1;   // 17
    uint16_t rule_width1;    // 19
    uint16_t rule_indent2;   // 21
    uint16_t rule_width2;    // 23
    uint16_t size_v25;       // 25: default h + h/16
    uint16_t mark_v25;       // 27: 0 = recompute
    uint16_t size_v29;       // 29: default h/3
    uint8_t leader_char;     // 31
    uint8_t leader_spacing;  // 32
    uint8_t r33;             // 33
    uint8_t scaled_size;     // 34: size the size-dependent values were scaled for
    uint8_t r35;             // 35
    int16_t indent;          // 36
    uint16_t flags;          // 38
    uint16_t flags2;         // 40
    uint16_t space_above;    // 42: low 13 bits
    uint16_t norm_space;     // 44: thousandths
    uint16_t space_below;    // 46: low 13 bits
    uint16_t font_id;        // 48
    uint16_t left_indent_a;  // 50
    uint16_t big_font_id;    // 52
    uint16_t right_indent_a; // 54
    int16_t tracking;        // 56: thousandths
    uint16_t line_spacing;   // 58: eighths of 1/1200 inch
    uint16_t mark_v29;       // 60
    uint16_t both_spacing;   // 62: used as above and below when both are zero
    uint8_t rules[38];       // 64: RULEBLOCK
    uint8_t big_slot;        // 102: derived from big_font_id
    uint8_t big_attr103;     // 103
    uint8_t r104;            // 104
    uint8_t big_attr105;     // 105
    uint8_t tabs[42];        // 106: tab kinds, positions, no-leader mask
    uint16_t max_space;      // 148: thousandths
    char name[16];           // 150: zero-terminated
    uint8_t bullet_char;     // 166
    uint8_t big_attr167;     // 167
    uint16_t big_lines;      // 168: lines the big first character drops
    uint16_t bullet_width;   // 170
    uint16_t big_depth;      // 172: 1/1200 inch
    uint16_t left_indent_b;  // 174
    uint16_t size_v176;      // 176: default h/16
    uint16_t right_indent_b; // 178
    uint8_t fkey;            // 180: low nibble key + 1; 255 generated tag
    int8_t font_attr;        // 181: whole units
    int16_t font_attr_q;     // 182: quarter units
    uint8_t r184;            // 184
    uint8_t font_attr2;      // 185
    uint16_t r186;           // 186
    uint16_t mark_v176;      // 188
    uint16_t size_v190;      // 190: default h/16 + h/8
    uint16_t mark_v190;      // 192
    int16_t v194;            // 194: thousandths
    uint16_t sup_shift;      // 196: default 47 x s / 6
    uint16_t sub_shift;      // 198: default 11 x s / 6
    uint8_t sup_size;        // 200: also marks 196 as set
    uint8_t sub_size;        // 201: also marks 198 as set
    uint8_t third_size;      // 202
    uint8_t r203;            // 203
    uint16_t packed_above;   // 204
    uint16_t packed_below;   // 206
    uint16_t vj_between;     // 208
    uint16_t decimal_dist;   // 210
    uint16_t rotation;       // 212: tenths of a degree
    uint16_t rot_height;     // 214
    uint16_t r216;           // 216
    uint16_t style;          // 218
    uint16_t big_style;      // 220
    uint16_t r222;           // 222
    int16_t d_tracking;      // 224: derived
    int16_t d_v194;          // 226: derived
    int16_t d_min_space;     // 228: derived
    int16_t d_norm_space;    // 230: derived
    int16_t d_max_space;     // 232: derived
};

// A tag of a tag list (near heap); the summary fields are refreshed on every
// ptag_store.
struct TAGNODE {
    uint16_t next;       // near
    uint16_t prev;       // near
    uint16_t flags;      // TAGREC offset 38
    uint8_t leader_char; // TAGREC offset 31
    uint8_t bullet_char; // TAGREC offset 166
    int16_t tracking;    // TAGREC offset 224
    int16_t max_space;   // TAGREC offset 232
    uint32_t record;     // far TAGREC
};
#pragma pack(pop)
static_assert(sizeof(TAGREC) == 234, "TAGREC is 234 bytes");
static_assert(offsetof(TAGREC, point_size) == 4 && offsetof(TAGREC, colour) == 12, "TAGREC layout");
static_assert(offsetof(TAGREC, min_space) == 13 && offsetof(TAGREC, size_v25) == 25, "TAGREC layout");
static_assert(offsetof(TAGREC, leader_char) == 31 && offsetof(TAGREC, scaled_size) == 34, "TAGREC layout");
static_assert(offsetof(TAGREC, flags) == 38 && offsetof(TAGREC, font_id) == 48, "TAGREC layout");
static_assert(offsetof(TAGREC, tracking) == 56 && offsetof(TAGREC, both_spacing) == 62, "TAGREC layout");
static_assert(offsetof(TAGREC, rules) == 64 && offsetof(TAGREC, big_slot) == 102, "TAGREC layout");
static_assert(offsetof(TAGREC, tabs) == 106 && offsetof(TAGREC, max_space) == 148, "TAGREC layout");
static_assert(offsetof(TAGREC, name) == 150 && offsetof(TAGREC, bullet_char) == 166, "TAGREC layout");
static_assert(offsetof(TAGREC, big_depth) == 172 && offsetof(TAGREC, size_v176) == 176, "TAGREC layout");
static_assert(offsetof(TAGREC, fkey) == 180 && offsetof(TAGREC, font_attr_q) == 182, "TAGREC layout");
static_assert(offsetof(TAGREC, font_attr2) == 185 && offsetof(TAGREC, mark_v176) == 188, "TAGREC layout");
static_assert(offsetof(TAGREC, v194) == 194 && offsetof(TAGREC, sup_size) == 200, "TAGREC layout");
static_assert(offsetof(TAGREC, third_size) == 202 && offsetof(TAGREC, packed_above) == 204, "TAGREC layout");
static_assert(offsetof(TAGREC, rotation) == 212 && offsetof(TAGREC, style) == 218, "TAGREC layout");
static_assert(offsetof(TAGREC, d_tracking) == 224 && offsetof(TAGREC, d_max_space) == 232, "TAGREC layout");
static_assert(sizeof(TAGNODE) == 16, "TAGNODE is 16 bytes");
static_assert(offsetof(TAGNODE, flags) == 4 && offsetof(TAGNODE, tracking) == 8, "TAGNODE layout");
static_assert(offsetof(TAGNODE, record) == 12, "TAGNODE layout");

#define TAGREC_BYTES 234
#define TAGREC_STORED_BYTES 224
#define TAG_NAME_BYTES 16
#define TAG_LIST_MAX 128
#define TAG_FKEY_GENERATED 255
#define MSG_TAG_LIST_FULL 1138

// Tag flags (offset 38).
enum {
    TAGF_ALIGN = 0x0003,
    TAGF_DECIMAL = 0x0004,
    TAGF_JUSTIFIED = 0x0008,
    TAGF_HYPHENATE = 0x0010,
    TAGF_BIG_FIRST = 0x0040,
    TAGF_BULLET = 0x0080,
    TAGF_SPAN_COLUMNS = 0x0100,
    TAGF_KEEP_NEXT = 0x0200,
    TAGF_NO_TOP_SPACE = 0x0400,
    TAGF_BIG_COUNT = 0x0800,
    TAGF_KERNING = 0x1000,
    TAGF_HYPH_SECOND = 0x4000
};

// One tag list: its count, first node and the default node (the model of
// tags created without one).
struct TAGLIST {
    uint16_t count;
    NEARPTR first;
    NEARPTR deflt;
};
enum { TAGLIST_BODY, TAGLIST_TABLE_BODY, TAGLIST_TABLE_HEAD, TAGLIST_COUNT };
extern TAGLIST tag_lists[TAGLIST_COUNT];
extern TAGLIST *tag_list;      // the current list (the body list unless switched)
extern int tag_added;          // set by ptag_find_or_add when it made a tag
extern int stylesheet_changed; // set when a tag was added by name

TAGNODE *tagnode_host(NEARPTR node);
// 1 when the node was given back to the pool (a removed tag) and its
// address holds no tag since.
int ptag_node_freed(NEARPTR node);
// A tag reference as it is to be read: one that names a removed tag reads
// as the body list's default tag (0 when that is gone too); any other is
// itself.
NEARPTR ptag_resolve(NEARPTR node);
TAGREC *tagrec_host(NEARPTR node); // the node's far record

// Writes a working copy into the node's record and refreshes the summary
// fields; gives the record's far address.
FARPTR ptag_store(NEARPTR node, const TAGREC *copy);
// The node's working copy from the tag-record cache (null on failure).
TAGREC *ptag_copy(NEARPTR node);
// A new node with its record, counted in the current list; 0 when the pool
// is exhausted. The node is not linked.
NEARPTR ptag_alloc(void);
// 1 when the current list can take another tag, else message 1138 and 0.
int tag_count_check(void);
NEARPTR ptag_find_node(const char *name);
NEARPTR ptag_find(const char *name);
// A new tag at the end of the current list, copied from model with the new
// name (cut to 15 characters); 0 and message 1138 when the list is full.
NEARPTR ptag_add_copy(NEARPTR model, const char *name);
NEARPTR ptag_find_or_add(NEARPTR model, const char *name);
NEARPTR ptag_find_or_add_changed(int use_first, const char *name1, const char *name2);
// Finds or adds a generated tag (copying the default tag); an empty name
// means the default generated-tag name. A tag added now has its indents
// and the spacing at offset 62 cleared. Answers 0 when it cannot be made.
NEARPTR ptag_generated_tag(const char *name);
// The default generated-tag name, from the message file.
const char *ptag_generated_default_name(void);
// Clears the page-side indents, the indent width and the spacing at 62.
void ptag_clear_generated_indents(TAGREC *copy);
NEARPTR ptag_for_function_key(int n);
// Takes a tag of the current list out of it (the count drops by one) and
// gives its node and record back; its cached copy is forgotten. A node that
// is not in the current list is left alone.
void ptag_remove(NEARPTR node);
// Unlinks and frees every tag of a list.
void ptag_free_list(TAGLIST *list);

// Applies a tag to the selected paragraphs (paragraph mode) or to the
// paragraphs of the text selection (text mode). *result 0; *changed 2 when a
// paragraph took the tag.
void ptag_apply_to_selection(NEARPTR tag, int *result, int *changed);

void ptag_pack_spacing(TAGREC *copy);
int32_t util_scale_clamp(int32_t value, int32_t num, int32_t den, int32_t limit);
void ptag_metrics(TAGREC *copy);
void ptag_metrics_list(NEARPTR first);
void ptag_metrics_all(void);
// The line-snap grid (the default tag's line spacing) and the smallest
// line spacing of the tags, as the tags stand, without their metrics.
void ptag_line_snap_update(void);
