// Character attributes and case changes of the selected text: the Text
// menu's attribute and case commands, Set Font Attributes, the side bar's
// text-attribute rows and the Shift+arrow keys all change the selection
// through ed_apply_char_attr. Attributes are written as 9-byte attribute
// records (code 24) into the text stream; case changes rewrite the
// characters themselves.
#pragma once

#include <cstdint>

#include "model/mdlstate.h"

// Attribute codes.
enum {
    ATTRC_SET_FONT = -1, // Set Font Attributes: a record is given
    ATTRC_NORMAL = 0,
    ATTRC_BOLD = 1,
    ATTRC_ITALIC = 2,
    ATTRC_SMALL = 3,
    ATTRC_SUPERSCRIPT = 4,
    ATTRC_SUBSCRIPT = 5,
    ATTRC_UNDERLINE = 6,
    ATTRC_DOUBLE_UNDERLINE = 7,
    ATTRC_STRIKE = 8,
    ATTRC_OVERSCORE = 9,
    ATTRC_UPPER = 11,
    ATTRC_CAPITALIZE = 12,
    ATTRC_LOWER = 13,
    ATTRC_KERN_LEFT = 15,  // Shift+Left: kerning - 2
    ATTRC_KERN_RIGHT = 16, // Shift+Right: kerning + 2
    ATTRC_SIZE_UP = 17,    // Shift+Up: one point larger
    ATTRC_SIZE_DOWN = 18   // Shift+Down: one point smaller
};

// Style word bits of an attribute record.
enum {
    ATTRS_WEIGHT_CLASS = 0x0003, // 1 normal, 2 bold
    ATTRS_ITALIC = 0x0004,
    ATTRS_UNDERLINE = 0x0008,
    ATTRS_SUBSCRIPT = 0x0010,
    ATTRS_SUPERSCRIPT = 0x0020,
    ATTRS_STRIKE = 0x0040,
    ATTRS_SMALL = 0x0080,
    ATTRS_WEIGHT = 0x0F00, // weight 0..15; 6 and more counts as bold
    ATTRS_OVERSCORE = 0x2000,
    ATTRS_DOUBLE_UNDERLINE = 0x4000
};

// Byte places of the 9-byte record.
enum { ATTRB_FONT = 1, ATTRB_SIZE = 2, ATTRB_STYLE = 3, ATTRB_EXTRA = 5, ATTRB_COPIED = 6, ATTRB_KERN = 7 };
#define ATTR_KERN_LIMIT 127
#define ATTR_KERN_STEP 2

// What a paragraph's tag gives where a record says "as the tag": its point
// size and its style word (weight class filled in from the weight).
struct ATTRTAG {
    uint8_t size;
    uint16_t style;
};

// The kerning amount of a record, -127..127 (a signed byte).
int ed_attr_kern(const uint8_t *record);

// The new record for code from the state in force (a 9-byte record) and
// the paragraph's tag; given is the Set Font Attributes record (code -1).
void ed_attr_compute(int code, const uint8_t *state, const ATTRTAG &tag, const uint8_t *given, uint8_t *out);

// The attribute state in force at position in a paragraph that starts at
// start: the neutral record changed by every record from start up to the
// position (items stepped over whole; a paragraph end stops the scan).
void ed_attr_state_at(uint16_t start, uint8_t *state, uint16_t position, const uint8_t *text, uint16_t len);

// Copies one embedded item (26 ... 27 with the records nested in it) from
// text at pos to out; gives the position after it (len when the item is
// cut short, which is then copied as far as it goes).
uint16_t ed_copy_item(const uint8_t *text, uint16_t len, uint16_t pos, uint8_t *out, uint32_t *out_len);

// The rewrite of one paragraph's text for a code: the paragraph's bytes run
// from para_start to the position of its end code (para_end, exclusive),
// the range from *from to *to inside them. *from moves back over records
// that end right before it, *to forward over records that start at it
// (each only when move_from / move_to). The new bytes of the whole block
// go to out (room for len + 18 bytes); gives their count.
uint32_t ed_attr_rewrite(int code, const uint8_t *given, const ATTRTAG &tag, const uint8_t *text,
                         uint16_t len, uint16_t para_start, uint16_t para_end, uint16_t *from, uint16_t *to,
                         int move_from, int move_to, uint8_t *out);

// The change of ed_apply_char_attr on a selection given explicitly (the
// checks for a text cursor and editable text left to the caller); gives the
// number of paragraphs changed. sel follows the records it moves over and
// the size changes.
int ed_attr_apply_to(int code, const uint8_t *given, TEXTSEL *sel);

extern "C" {
// The change for code (-1..18) on the text selection; record is the 9-byte
// Set Font Attributes record for code -1, else null. Gives the number of
// paragraphs changed (0: nothing changed, no text cursor, an empty
// selection or text that may not change).
int16_t ed_apply_char_attr(int16_t code, const char *record);
}

// After an attribute change in frame: the frame is marked changed, its
// lines are set again where the text changed (the whole frame when the
// partial pass cannot), and the highlight that the change of code took
// away is shown again.
void ed_attr_after_change(NEARPTR frame, int code);
