// Special items at the text cursor: index entries, frame anchors, the
// two-choice item, named markers and named texts, written into the text
// stream as embedded items (26, L, type, payload, reserved zeros, 27), the
// Insert and Edit Special Item commands that choose among them, and the
// dialogs that edit them. Equations have an editing state of their own
// (eqnedit.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

// Insert Special Item choices (commands 350..358 give 1..9; Edit Special
// Item passes SPEC_EDIT and the item at the cursor decides).
enum {
    SPEC_EDIT = -1,
    SPEC_TWOCHOICE = 1,
    SPEC_FOOTNOTE = 2,
    SPEC_INDEX = 3,
    SPEC_EQUATION = 4,
    SPEC_ANCHOR = 5,
    SPEC_XREF = 6,
    SPEC_MARKER = 7,
    SPEC_NAMED_TEXT = 8,
    SPEC_TABLE = 9,
    SPEC_ENTITY = 10,
    SPEC_NONE = 255
};

// Lengths of the texts the items carry.
enum {
    SPEC_FIELD = 64,       // one text field of spec_insert_text
    SPEC_INDEX_CHARS = 46, // each of the index entry's four texts
    SPEC_NAME_CHARS = 16,  // anchor, marker and named-text names
    SPEC_NAMED_CHARS = 54, // the text of a named text
    // The longest payload an item written here can have: four index texts
    // with every character doubled, two brackets for each key and the ";".
    SPEC_PAYLOAD_MAX = 4 * 2 * SPEC_INDEX_CHARS + 5,
    // The whole record: head, payload, the largest reserve and the 27.
    SPEC_RECORD_MAX = 4 + SPEC_PAYLOAD_MAX + 160 + 1
};

// Dialog trees and their objects.
enum {
    SPEC_INDEX_TREE = 39,
    SPEC_INDEX_KIND = 4, // popup: page, see, see also (types 0, 1, 3)
    SPEC_INDEX_PRIMARY = 6,
    SPEC_INDEX_PRIMARY_KEY = 8,
    SPEC_INDEX_SECONDARY = 10,
    SPEC_INDEX_SECONDARY_KEY = 12,
    SPEC_INDEX_OK = 13,
    SPEC_INDEX_CANCEL = 14,

    SPEC_ANCHOR_TREE = 46,
    SPEC_ANCHOR_NAME = 4,
    SPEC_ANCHOR_POSITION = 7, // popup of 4 positions
    SPEC_ANCHOR_OK = 11,
    SPEC_ANCHOR_CANCEL = 12,

    // The cross-reference form, which the named-marker dialog shares.
    SPEC_XREF_TREE = 50,
    SPEC_XREF_NAME_LABEL = 3,
    SPEC_XREF_MARKER_LABEL = 4, // hidden but for the marker dialog
    SPEC_XREF_NAME = 5,
    SPEC_XREF_TYPE_LABEL = 6,
    SPEC_XREF_TYPE = 7, // popup of the 7 reference types
    SPEC_XREF_FORMAT_LABEL = 8,
    SPEC_XREF_FORMAT = 9, // popup: the target's style, then 8 formats
    SPEC_XREF_OK = 10,
    SPEC_XREF_CANCEL = 11,
    SPEC_XREF_TITLE = 36,

    SPEC_NAMED_TREE = 51,
    SPEC_NAMED_NAME = 4,
    SPEC_NAMED_TEXT_FIELD = 6,
    SPEC_NAMED_OK = 7,
    SPEC_NAMED_CANCEL = 8
};

// Messages of the special items.
enum {
    SPEC_MSG_FOOTNOTE_TEXT = 43,
    SPEC_MSG_BAD_NAMED_TEXT = 95,
    SPEC_MSG_TWOCHOICE = 119,
    SPEC_MSG_NO_CURSOR = 120,
    SPEC_MSG_NOTHING_TO_EDIT = 121,
    SPEC_MSG_NO_ANCHOR = 123,
    SPEC_MSG_MENU = 1147,
    SPEC_MSG_EQN_MENU = 1149,
    SPEC_MSG_EQN_SNIPPETS = 1152,
    SPEC_MSG_XREF_TYPES = 1150,
    SPEC_MSG_XREF_FORMATS = 1151,
    SPEC_MSG_XREF_TITLE = 1180,
    SPEC_MSG_MARKER_TITLE = 1182
};

// A cross reference: its type (0..6, one of the codes of message 1150),
// the name of its target and its number format (0 the target's own, 1..8
// one of the characters of message 1151; the first four types only).
enum {
    SPEC_XREF_TYPES = 7,
    SPEC_XREF_FORMATS = 8,
    SPEC_XREF_NUMBERED = 4, // types below this take a number format
    SPEC_XREF_RESERVE = 50  // room kept in the item for the text it resolves to
};
struct SPECXREF {
    int16_t type;
    char name[SPEC_NAME_CHARS + 1];
    int16_t format;
};

// Item type 8 (the two-choice item) has no name in the text model.
enum { SPEC_TYPE_TWOCHOICE = 8 };

// The dialogs of other parts of the program that the commands open.
struct SPECHOST {
    int16_t (*xref_dialog)(void);
    // kind 0: the settings of the table at the cursor, 1: a new table,
    // 2: the column widths.
    int16_t (*table_dialog)(int16_t kind);
    int16_t (*entity_edit)(void);
    // Tells the window library the clipboard mode (2 text, 11 equation).
    void (*clipboard_mode)(int16_t mode);
};
extern SPECHOST spec_host;

extern "C" {

// Insert Special Item (choice 1..9), or Edit Special Item (SPEC_EDIT): 1
// when a dialog ran or text went in, 0 when refused, -1 when it ended
// equation editing.
int16_t spec_item_dispatch(int16_t choice);

// Writes an item of the type at the text cursor, replacing an item of the
// same type that stands there. text ends with a zero byte and is at most
// SPEC_PAYLOAD_MAX bytes (for type 10: the name in the first SPEC_FIELD
// bytes, the text in the next); position is the anchor position of type 4;
// reserve counts the zero bytes kept inside the item. An empty text removes
// the old item and writes none. 1 when the text changed.
int16_t spec_insert_text(int16_t type, int16_t position, const char *text, int16_t reserve);

// The same, replacing an item of old_type at the cursor (an index entry
// whose kind changed).
int16_t spec_replace_item(int16_t old_type, int16_t type, int16_t position, const char *text,
                          int16_t reserve);

// After an item was written at the cursor: the block's hyphenation is
// brought up to date with the cursor kept in front of the item.
void spec_settle_cursor(void);

// The choice Edit Special Item would open at the cursor (3..9), SPEC_NONE
// for none.
int16_t spec_item_choice_at_cursor(void);

// The dialogs; 1 when the text changed.
int16_t spec_index_dialog(void);
int16_t spec_anchor_dialog(void);
int16_t spec_twochoice_item(void);
int16_t spec_marker_dialog(void);
int16_t spec_named_text_dialog(void);
// The cross-reference dialog (the form of tree 50 with its type and
// format); 1 when the reference was written.
int16_t gen_xref_dialog(void);
// The anchor dialog on the anchor item whose type byte is at offset of the
// block (Re-Anchor Frames asks to edit an anchor no frame carries); the
// text cursor is kept. 1 when the anchor was written.
int16_t spec_anchor_edit_at(MEMHANDLE block, uint16_t offset);

} // extern "C"

// ---- Item records (no state) ----

// The record of an item: 26, L, type, payload, reserve zeros, 27, into out
// (cap bytes). The payload is built from text (and text2 for type 10) as
// spec_insert_text describes. Gives the record's length, 0 when text is
// empty or the record does not fit.
size_t spec_build_record(uint8_t type, int16_t position, const char *text, const char *text2,
                         uint16_t reserve, uint8_t *out, size_t cap);

// An index entry's payload from its four texts (primary, its key,
// secondary, its key), "[", "]" and ";" doubled inside them; the payload
// ends with a zero byte. Empty primary: an empty payload.
void spec_index_payload(const char *const texts[4], char *out, size_t cap);
// The four texts of an index entry's payload (n bytes), each at most
// SPEC_INDEX_CHARS characters, with doubled characters single again and
// control codes dropped.
void spec_index_parse(const uint8_t *payload, size_t n, char texts[4][SPEC_INDEX_CHARS + 1]);
// An anchor item's name (control codes dropped) and position (0..3).
void spec_anchor_parse(const uint8_t *payload, size_t n, char name[SPEC_NAME_CHARS + 1], int16_t *position);
// A named text's name and text; 0 when the text part begins with a control
// code (the item cannot be read).
int spec_named_parse(const uint8_t *payload, size_t n, char name[SPEC_NAME_CHARS + 1],
                     char text[SPEC_NAMED_CHARS + 1]);
// The reference type codes and format characters of messages 1150 and
// 1151 (a missing one stays empty).
void spec_xref_codes(char codes[SPEC_XREF_TYPES][3], char formats[SPEC_XREF_FORMATS]);
// A cross reference's payload, "[" type code "," name ["," format "]":
// its type, name and format. A payload not starting with "[" or naming no
// known type gives the first type and no name.
void spec_xref_parse(const uint8_t *payload, size_t n, const char codes[SPEC_XREF_TYPES][3],
                     const char formats[SPEC_XREF_FORMATS], SPECXREF *out);
// The item text of a reference: the type code, "," and the name, then ","
// and the format character when one is chosen (types below
// SPEC_XREF_NUMBERED only). Without a name the type code alone, a type
// past the first two becoming the first.
void spec_xref_text(const SPECXREF *ref, const char codes[SPEC_XREF_TYPES][3],
                    const char formats[SPEC_XREF_FORMATS], char *out, size_t cap);
// A marker's name: the text between "[" and "]".
void spec_marker_parse(const uint8_t *payload, size_t n, char name[SPEC_NAME_CHARS + 1]);

// The item at offset of a block of len bytes when it is whole inside the
// block: its type and payload (the bytes after the type up to L). 0 when no
// whole item stands there.
int spec_item_at(const uint8_t *text, uint16_t len, uint16_t offset, uint8_t *type, const uint8_t **payload,
                 uint16_t *payload_len);
