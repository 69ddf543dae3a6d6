// The text stream: byte codes of document text and the scanners that step
// over them. Every scanner steps with txt_step, which never reads past the
// block length it is given.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes of the stream.
enum {
    TXT_TAB = 9,
    TXT_LINE_BREAK = 13,
    TXT_DHYPHEN = 22,
    TXT_HYPH_POINT = 23,
    TXT_ATTR = 24,     // starts a 9-byte ATTRREC
    TXT_PARA_END = 25, // ends a paragraph
    TXT_ITEM = 26,     // starts an embedded item
    TXT_ITEM_CLOSE = 27
};

// Embedded item types.
enum {
    ITEM_INDEX_PAGE = 0,
    ITEM_INDEX_SEE = 1,
    ITEM_FOOTREF = 2,
    ITEM_INDEX_SEE_ALSO = 3,
    ITEM_ANCHOR = 4,
    ITEM_HIDDEN = 5,
    ITEM_EQUATION = 6,
    ITEM_XREF = 7,
    ITEM_XREF_TARGET = 9,
    ITEM_XREF_TARGET_TEXT = 10,
    ITEM_ENTITY_REF = 11,
    ITEM_ENTITY_DATA = 12
};

#pragma pack(push, 1)
// Character attributes, stored unaligned in the stream: 24, font slot, point
// size, style word, colour, two further bytes, 24. 255 (0x7FFF for the style
// word) means "as the paragraph tag".
struct ATTRREC {
    uint8_t code;     // 24
    uint8_t font;     // slot in the chapter font table; 255 = the tag's
    uint8_t size;     // point size; 255 = the tag's
    uint16_t style;   // weight and style bits; 0x7FFF = the tag's
    uint8_t colour;   // 255 = the tag's
    uint8_t attr3;    // no tag default
    uint8_t attr4;    // no tag default
    uint8_t code_end; // 24
};
#pragma pack(pop)
static_assert(sizeof(ATTRREC) == 9, "ATTRREC is 9 bytes");
static_assert(offsetof(ATTRREC, font) == 1 && offsetof(ATTRREC, size) == 2, "ATTRREC layout");
static_assert(offsetof(ATTRREC, style) == 3 && offsetof(ATTRREC, colour) == 5, "ATTRREC layout");
static_assert(offsetof(ATTRREC, attr3) == 6 && offsetof(ATTRREC, code_end) == 8, "ATTRREC layout");

#define ATTRREC_BYTES 9
#define ATTR_STYLE_TAG 0x7FFF
#define ATTR_AS_TAG 255

// Every attribute as the tag gives it: the start state of every scan.
extern const uint8_t txt_neutral_attr[ATTRREC_BYTES];

// Results of txt_step besides a code.
#define TXT_STEP_END (-1) // pos is at or past the block end
#define TXT_STEP_CUT (-2) // the unit at pos runs past the block end

// The one stepping rule of every scanner: reads the code at pos in a block of
// len bytes and sets *next to the position after its unit (24: 9 bytes in
// all; 26: 3 + L bytes, the tail left to be stepped code by code; every other
// code, 25 included, one byte). Gives the code, TXT_STEP_END, or TXT_STEP_CUT
// when the attribute record or the item's L bytes would run past len (then
// *next is len, so a loop ends).
int txt_step(const uint8_t *text, uint16_t len, uint16_t pos, uint16_t *next);

// For an item at pos: the position just past its closing 27 (the tail is
// walked with attribute records skipped whole), or TXT_STEP_CUT when the
// block ends first or pos holds no item.
int32_t txt_item_end(const uint8_t *text, uint16_t len, uint16_t pos);

// The item's L (type byte and data), or -1 when pos holds no whole item head.
int32_t txt_item_length(const uint8_t *text, uint16_t len, uint16_t pos);

// Attributes in force at a position: fills state with the neutral record and
// scans from start while the position is at or below end (signed). Gives 25
// when it stopped at a paragraph end, else the last code read (0 when none).
int txt_scan_attrs(uint16_t start, uint8_t *state, int16_t end, const uint8_t *text, uint16_t len);
// The same routine for callers of the second code segment.
int txt_scan_attrs2(uint16_t start, uint8_t *state, int16_t end, const uint8_t *text, uint16_t len);

// The next footnote reference of the paragraph from start: 24 copies into
// state, 25 or the block end gives 0, an item of type 2 gives 1 with
// *item_offset the offset of its data (4 bytes past the 26) and *item_length
// its L - 1; other items are skipped.
int txt_find_footref(uint8_t *state, uint16_t *item_offset, uint16_t *item_length, uint16_t start,
                     const uint8_t *text, uint16_t len);
int txt_find_footref2(uint8_t *state, uint16_t *item_offset, uint16_t *item_length, uint16_t start,
                      const uint8_t *text, uint16_t len);

// Maps a chapter font id to its slot in the chapter font table.
typedef uint8_t (*TXT_FONT_SLOT_FN)(void *ctx, uint16_t font_id);

// Renews the font slots of the first paragraph after the font table changed:
// in every attribute record whose font byte is not 255 the byte becomes the
// slot of the font id that old_fonts (256 words) held at the old slot. A null
// text does nothing. Result 0.
int txt_refresh_font_codes(uint8_t *text, uint16_t len, const uint16_t *old_fonts, TXT_FONT_SLOT_FN slot_of,
                           void *ctx);
