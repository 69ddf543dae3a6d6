// Drawing on the output workstation: colour selection, ruling lines
// (RULEBLOCK), filled bars and the graphics objects of a frame.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// What colour selection reads of the output workstation.
struct RNDWSINFO {
    int16_t colours;         // colours the device shows (2 or fewer: grey patterns)
    int16_t levels;          // grey levels of a colour screen (8 on an 8-level screen)
    uint8_t colour;          // the device shows colour
    uint8_t palette;         // the screen has a palette
    int16_t printer_colours; // a printer's colour-count word (negative: no grey patterns)
};
extern RNDWSINFO rnd_ws_info;

// Called with 0 when a printer receives colour 1 (the window library's
// ordinal 84); null: nothing.
extern void (*rnd_printer_colour_hook)(int16_t value);

int16_t clr_output_index(int16_t colour);
void clr_set_fill(int16_t ws, int16_t colour, int16_t style);
void rnd_set_line_color(int16_t ws, int16_t colour);
void rnd_set_text_color(int16_t ws, int16_t colour);

// ---- Ruling lines ----

#pragma pack(push, 1)
struct RULESET {
    uint8_t dash; // dash length / 4 (page units)
    uint8_t colour;
    uint8_t pattern_gap; // bits 0-3 fill pattern, 4-7 high bits of the gap / 4
    uint8_t kind_gap;    // bits 0-2 width kind, bit 3 dashed, 4-7 low bits of the gap / 4
    int16_t words[7];    // 1/9600 inch: space, height, space, height, space, height, space below
};
struct RULEBLOCK {
    uint8_t on; // RB_ABOVE, RB_BELOW, RB_BOX
    RULESET set[2];
    uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(RULESET) == 18, "a rule set is 18 bytes");
static_assert(sizeof(RULEBLOCK) == 38, "RULEBLOCK is 38 bytes");
static_assert(offsetof(RULEBLOCK, set) == 1 && offsetof(RULEBLOCK, spare) == 37, "RULEBLOCK layout");
static_assert(offsetof(RULESET, words) == 4, "RULESET layout");

enum { RB_ABOVE = 0x01, RB_BELOW = 0x02, RB_BOX = 0x04 };
enum { RULE_DASHED = 0x08, RULE_KIND_MASK = 0x07 };
enum {
    RULE_KIND_TEXT = 0,
    RULE_KIND_MARGIN = 1,
    RULE_KIND_COLUMN = 2,
    RULE_KIND_FRAME = 3,
    RULE_KIND_CUSTOM = 4
};

// The seven words of a set, copied out of the packed record.
struct RULEWORDS {
    int16_t w[7];
};
RULEWORDS rnd_rule_words(const RULESET *set);

int32_t rnd_rules_total(const int16_t *words);
int16_t rnd_rules_height(const int16_t *words);
// Dash and gap of a set in page units (0, 0 when not dashed).
void rnd_rule_dash(const RULESET *set, int16_t *dash, int16_t *gap);

// The horizontal rules of a set across [left, right] going down from top.
void rnd_rules_across(int16_t ws, int16_t left, int16_t right, int16_t top, const int16_t *words,
                      const RULESET *set, int16_t rotation);
// The rules of a set as vertical bars from left to right starting at x.
void rnd_rules_down(int16_t ws, int16_t x, int16_t top, int16_t bottom, const int16_t *words,
                    const RULESET *set, int device_units);
// The set as nested outlines inside the rectangle; for rotation 0 the
// bottom given is the caller's bottom less the set's height.
void rnd_rules_box(int16_t ws, int16_t left, int16_t top, int16_t right, int16_t bottom, const int16_t *words,
                   const RULESET *set, int16_t rotation);
// A filled bar of `length` and `thickness` at `offset` below the base point
// (x, y) along the text direction of `rotation` (page units).
void rnd_rect_bar(int16_t ws, int16_t x, int16_t y, int16_t length, int16_t offset, int16_t thickness,
                  int16_t rotation);
// A bar between two page points (x1, y1)-(x2, y2), solid or dashed along
// its longer side with the dash and gap in page units (0: solid).
void rnd_bar(int16_t ws, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dash, int16_t gap);

// ---- Graphics objects of a frame ----

// Kinds by their low three bits.
enum { GOK_BOXTEXT = 129, GOK_BOX = 132, GOK_LINE = 130, GOK_ELLIPSE = 131, GOK_ROUNDED = 133 };
#define GOBJ_REC_MIN 20 // bytes of a record the drawing reads
#define GOBJ_WALK_MAX 4096

// Resends every attribute for every object (printing separations).
extern int gobj_resend_all;
// The rounded box (window library ordinal 94): flags bit 1 outlined, bit 0
// filled, device corners. Null: nothing.
extern void (*gobj_rounded_box)(int16_t ws, int16_t flags, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Draws the objects of a store of `size` bytes from `start` along the next
// links, points relative to (fx, fy): answers 0 at the end of the list (or
// at a bad offset, a loop or the step bound), or the offset of a box-text
// object whose box has been drawn.
uint16_t gobj_draw_list(int16_t ws, uint16_t start, const uint8_t *store, uint16_t size, int16_t fx,
                        int16_t fy);
// The object's box (x, y, w, h) in page units with the frame origin added;
// mode 0 or more normalises a line first, mode 1 adds the handle margin.
// Answers the kind, 0 when no object lies at offset.
int gobj_box_of(int mode, const uint8_t *store, uint16_t size, uint16_t offset, int16_t fx, int16_t fy,
                int16_t out[4]);
// A new box back into stored geometry relative to the old box's origin.
void gobj_resize_delta(int kind, const int16_t old_box[4], const int16_t new_box[4], int16_t geom[4]);
void gobj_read_point(const uint8_t *p, int16_t *x, int16_t *y);
void gobj_read_point_at(uint16_t offset, const uint8_t *store, uint16_t size, int16_t *x, int16_t *y);

} // extern "C"
