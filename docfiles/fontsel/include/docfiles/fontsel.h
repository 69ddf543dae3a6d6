// Font selection: the Set Font dialog WSETFONT over the loaded width table,
// for a paragraph tag (its font or its special-effects font), for selected
// text (a font-change code), and in width-table mode, where the same dialog
// manages the width table itself (Manage Width Table).
//
// The dialog works on one font state: face, size, style word, colour,
// baseline shift and kerning, with the face, size and style entries of the
// width table that show them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/ptag.h"
#include "model/txtstream.h"
#include "win/windows.h"

extern "C" {

#define FONTSEL_NONE 0xFFFFu // no entry (the first face sits at offset 0)
#define FONTSEL_MAX_SIZES 64
#define FONTSEL_WIDTH_MODE 7 // the tag-attribute kind of width-table mode
#define FONTSEL_SAMPLE "AaBbYyZz"

// Style-word bits.
#define FS_BOLD 0x0002u
#define FS_ITALIC 0x0004u
#define FS_UNDERLINE 0x0008u
#define FS_STRIKE 0x0040u
#define FS_CLASS_MASK 0x0F00u
#define FS_OVERSCORE 0x2000u
#define FS_DOUBLE_UNDERLINE 0x4000u
#define FS_HALF_POINT 0x8000u

// The "as the tag" markers of a font-change code.
#define FS_CODE_TAG 255
#define FS_CODE_TAG_STYLE 0x7FFFu

#define MSG_FONT_TITLE 91
#define MSG_FONT_TEXT 92
#define MSG_FONT_TEXT_FIXED 93
#define MSG_FONT_WIDTH_TITLE 122
#define MSG_FONT_UNSAVED 129
#define MSG_FONT_SCALABLE 1164
#define STR_FONT_ALERT 30507
#define STR_FONT_DISKETTE 9023

// Control identifiers of WSETFONT.
enum {
    IDC_FS_FACE = 300,
    IDC_FS_SIZE = 301,
    IDC_FS_CUSTOM = 302,
    IDC_FS_STYLE = 303,
    IDC_FS_COLOUR = 304,
    IDC_FS_OVERSCORE = 305,
    IDC_FS_STRIKE = 306,
    IDC_FS_UNDERLINE = 307,
    IDC_FS_DOUBLE = 308,
    IDC_FS_SHIFT_DIR = 309,
    IDC_FS_SHIFT = 310,
    IDC_FS_SHIFT_UNIT = 311,
    IDC_FS_KERN_DIR = 312,
    IDC_FS_KERN = 313,
    IDC_FS_SAMPLE = 314,
    IDC_FS_ENVIRONMENT = 320,
    IDC_FS_LOAD = 321,
    IDC_FS_ADD = 322,
    IDC_FS_REMOVE = 323,
    IDC_FS_SAVE_AS = 324,
    IDC_FS_PRINTER = 325,
    IDC_FS_ATTRS = 326, // the group of the attribute boxes
};

struct FONTSEL {
    uint16_t face_id;
    uint8_t slot;   // the face's slot in the font table
    uint8_t size;   // 1-254
    uint16_t style; // FS_* bits, weight in bits 0-1
    uint8_t colour;
    int8_t shift;                           // quarter points, -128..127
    int8_t kern;                            // tight negative, loose positive, |kern| <= 127
    uint16_t face, size_entry, style_entry; // entries of the width table
    int mode;                               // the tag-attribute kind; 7 width-table mode
    int shift_kern;                         // shift and kerning editable
    int removed;                            // a font was removed in this run
    int shift_unit;                         // measurement unit of the shift
    char title[160];
};
extern FONTSEL fontsel;

// What the dialog needs beyond the width table; every entry may be null.
struct FONTSELHOST {
    // Window library ordinal 42: centres a dialog over the main window.
    void (*centre)(HWND dialog);
    // Window library ordinal 132: the character set and pitch of a face id.
    void (*face_font)(uint16_t face_id, BYTE *charset, BYTE *pitch);
    // While the dialog is open: the font form's help context is in force
    // and the F1 help hook held; help_begin answers the context it
    // replaced, which help_end puts back.
    int16_t (*help_begin)(void);
    void (*help_end)(int16_t before);
    // The font-table slot of a face id.
    uint8_t (*font_slot)(uint16_t face_id);
    // The printer-information dialog (width-table mode); 1 when something
    // changed.
    int (*printer_info)(void);
    // The tag metrics of the style sheet are recomputed.
    void (*metrics_changed)(void);
    // The program's point-size list (ascending) and its length; the size
    // list shows a face's sizes in its order.
    const uint8_t *(*point_sizes)(int16_t *count);
};
extern FONTSELHOST fontsel_host;

// ---- The font state and the width table ----

// Loads the state from a tag (face, size, style, colour) with no shift or
// kerning.
void fontsel_from_tag(const TAGREC *tag);
// Writes face, slot, size, style word and colour into a tag.
void fontsel_store_to_tag(TAGREC *tag);
// The current face: the face whose id is the state's, else the first
// offered face (whose id becomes current). FONTSEL_NONE without faces.
uint16_t fontsel_pick_face(void);
// The current size entry of the face: the entry of the state's size, else
// a scalable entry, else the nearest larger size (which becomes the size),
// else the largest.
uint16_t fontsel_pick_size(void);
// The current style entry of the size: the entry whose code is the
// state's style (class and italic for class-coded styles), else the first.
uint16_t fontsel_pick_style(void);
// Takes weight, italic and weight class from a style entry.
void fontsel_take_style(uint16_t style_entry);
// The name of a style code ("Bold Italic", "SemiBold").
void fontsel_style_name(uint8_t code, char *out, size_t size);
// The point sizes of a face's size entries (255 for a scalable one), at
// most FONTSEL_MAX_SIZES; their count.
int fontsel_sizes(uint16_t face, uint8_t *sizes, uint16_t *entries);
// Kerning typed as up to 4 digits: capped at 127, negative for Tight.
int8_t fontsel_kern_parse(const char *text, int tight);
// A shift in internal units clamped to -512..511, stored as quarters.
int8_t fontsel_shift_store(int internal);
// The form title: width-table mode message 122 with the width-file path
// and the table's description; else the tag's name ("Body Text" for the
// default tag) or the style sheet's.
void fontsel_form_title(const char *tag_name, char *out, size_t size);

// The font-change code of the state for text under tag: every value equal
// to the tag's is stored as its marker (face 255, size 255 when the half
// point agrees too, style 0x7FFF with the attribute bits 13-15 kept,
// colour 255). 1 when it differs from old (null: always).
int fontsel_make_code(const TAGREC *tag, const ATTRREC *old, ATTRREC *out);
// Loads the state from a font-change code under tag (markers take the
// tag's values).
void fontsel_from_code(const TAGREC *tag, const ATTRREC *code);

// ---- The dialog ----

// Runs WSETFONT over the state; 1 for OK, 0 for Cancel.
int fontsel_dialog(HWND owner);
LRESULT WSETFONT(HWND dialog, UINT message, WPARAM word, LPARAM lparam);
// Runs the form in a mode (0 font, 4 special effects, 7 width-table mode)
// and, in width-table mode, settles the width table afterwards.
int fontsel_run_form(HWND owner, int mode);
// Set Font of a tag for the tag-attribute kinds 0, 4 and 7; other kinds 0.
int fontsel_set_font_text(HWND owner, int kind, TAGREC *tag);
// Set Font for selected text: the code's values under tag; on OK the new
// code in out. 1 for OK.
int fontsel_text_form(HWND owner, const TAGREC *tag, const ATTRREC *code, int fixed, ATTRREC *out);

// Manage Width Table: the dialog in width-table mode, starting from the
// table at path (null or empty: the loaded one). 1 for OK.
int16_t width_table_dialog(const char *path);

} // extern "C"
