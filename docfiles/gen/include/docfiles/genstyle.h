// The style-sheet report: a generated tagged-text file that describes the
// chapter's settings and style sheet in the words of the dialogs that edit
// them: the page layout, numbering, margins and columns, the page frame's
// size, rules and background, the colour table, every tag with the settings
// in which it differs from the default tag, and every tag's tab stops.
//
// The labels are the texts of dialog and menu objects, read through a label
// table (tree, object, what of it becomes the next labels); a label whose
// object the host does not give keeps the report's own wording of that
// dialog field.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define GEN_STYLE_LABELS 245
#define GEN_TAGREC_BYTES 222

// Units a measurement may be shown in.
enum { GEN_UNIT_INCH = 0, GEN_UNIT_CM = 1, GEN_UNIT_PICA = 2, GEN_UNIT_POINT = 3 };

// Every entry may be null: the report then does without it.
struct GENSTYLEHOST {
    // The text of an object of a dialog tree (tree 0: the menu tree); null
    // when there is none. *is_button is set for button objects.
    const char *(*object_text)(int16_t tree, int16_t object, int16_t *is_button);
    // A length as the measurement fields of tree with unit button show it:
    // the four digits (digits[5]), the unit shown and whether the group shows
    // two decimals; fine asks for the group kept in 1/9600 inch. 0 when the
    // tree has no such group.
    int16_t (*measure)(int16_t tree, int16_t button, uint16_t value, int16_t fine, char *digits,
                       int16_t *unit, int16_t *two_decimals);
    // The unit's name as the unit buttons show it.
    const char *(*unit_name)(int16_t unit);
    // The face of a tag's font (its slot and the face id it keeps); the face
    // font selection settles on for a slot, size, style word and colour.
    const char *(*face_name)(uint8_t slot, uint16_t face_id);
    const char *(*select_face)(uint8_t slot, uint8_t size, uint16_t style, uint8_t colour);
    // The name of hyphenation module 1 or 2.
    const char *(*hyph_name)(int16_t module);
    // A missing string resource was met (the missing-string alert).
    void (*missing_string)(int16_t number);
    // The program's character conversion applied before a character from
    // 127 up is written as its code (null: none).
    uint8_t (*convert)(uint8_t character);
};
extern GENSTYLEHOST gen_style_host;

// What the report describes.
struct GENSTYLEDATA {
    const char *style_path;     // the style sheet's path
    uint16_t chapter_flags;     // page layout bits
    const char *numbering[10];  // numbering level strings; null or "" unset
    const uint8_t *frame_attr;  // the page frame's attribute record (256 bytes)
    uint16_t frame_flags;       // the page frame's flags
    int16_t frame_x, frame_y;   // its position and size (1/1200 inch)
    int16_t frame_w, frame_h;
    const uint8_t *colours;     // the colour table: 256 records of 43 bytes
    int16_t tag_count;          // tags, the default tag first
    const uint8_t *const *tags; // their records (GEN_TAGREC_BYTES each)
};

// Builds the labels (the host's object texts or the report's own).
void gen_style_build_labels(void);
// Label n as built (trimmed); "" when it has none.
const char *gen_style_label(int n);
// Trims an object text into a label: leading characters below 33, a
// hot-key mark, the text from the first ":" or "...", trailing characters
// below 33 go. out holds size bytes.
void gen_style_trim(const char *text, char *out, size_t size);

// Writes the report over path (created under its temporary name and
// installed only when written whole); 1 when installed.
int gen_style_write(const GENSTYLEDATA *data, const char *path);

} // extern "C"
