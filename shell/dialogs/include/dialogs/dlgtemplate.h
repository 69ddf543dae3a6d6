// An object tree as a Windows 3.x dialog template: the controls, their
// identifiers and layout, the character rules of control texts, formatted
// texts merged with their templates and read back, and the help contexts of
// the dialog trees. Everything here is a pure function of its arguments.
#pragma once

#include <cstdint>

#include "lmwinlib/lmwinlib.h"

// Control identifiers: object n is control 4096 + n; the label in front of
// a formatted text field of object n (n < 256) is 0x3000 + n.
enum { DLG_ID_BASE = 4096, DLG_ID_LABEL = 0x3000 };

// Window, dialog and control styles the templates use (Windows values).
enum : uint32_t {
    DLGS_POPUP = 0x80000000u,
    DLGS_CHILD = 0x40000000u,
    DLGS_VISIBLE = 0x10000000u,
    DLGS_DISABLED = 0x08000000u,
    DLGS_CLIPSIBLINGS = 0x04000000u,
    DLGS_CAPTION = 0x00C00000u,
    DLGS_BORDER = 0x00800000u,
    DLGS_VSCROLL = 0x00200000u,
    DLGS_SYSMENU = 0x00080000u,
    DLGS_GROUP = 0x00020000u,
    DLGS_TABSTOP = 0x00010000u,
    DLGS_DS_SETFONT = 0x40u,
    DLGS_DS_MODALFRAME = 0x80u,
    DLGS_BS_PUSHBUTTON = 0x0u,
    DLGS_BS_DEFPUSHBUTTON = 0x1u,
    DLGS_BS_RADIOBUTTON = 0x4u,
    DLGS_BS_GROUPBOX = 0x7u,
    DLGS_BS_OWNERDRAW = 0xBu,
    DLGS_BS_TEXT_EXIT = 0x20u, // a text object that exits: a button of style 0x20
    DLGS_SS_LEFT = 0x0u,
    DLGS_SS_RIGHT = 0x2u,
    DLGS_ES_AUTOHSCROLL = 0x80u,
    DLGS_ES_OEMCONVERT = 0x400u,
    DLGS_CBS_DROPDOWNLIST = 0x3u
};

// Control classes of the binary template.
enum { DLGCLS_BUTTON = 0x80, DLGCLS_EDIT = 0x81, DLGCLS_STATIC = 0x82, DLGCLS_COMBOBOX = 0x85 };

enum { DLG_MAX_ITEMS = 200, DLG_ITEM_TEXT = 96, DLG_TEMPLATE_BYTES = 8192, DLG_ALERT_TEMPLATE_BYTES = 1024 };

struct DLGITEM {
    int16_t x, y, cx, cy; // dialog units
    uint16_t id;
    uint32_t style;
    uint8_t cls;
    int16_t object; // the object the control shows
    int16_t row;    // the object's row (its y in character heights)
    char text[DLG_ITEM_TEXT];
};

struct DLGTPL {
    uint32_t style;
    int16_t x, y, cx, cy;
    char caption[DLG_ITEM_TEXT];
    int has_font; // "Helv", 8 points
    int count;
    DLGITEM items[DLG_MAX_ITEMS];
    int16_t ok_object;     // answers IDOK, -1 none
    int16_t cancel_object; // answers IDCANCEL, -1 none
};

struct DLGBUILDENV {
    int16_t char_w, char_h; // the screen's character cell
    int alert;
    const char *alert_caption; // string 2946
    const char *up_text;       // string 2944
    const char *down_text;     // string 2945
    // Width of a control text in pixels (null: characters x char_w).
    int (*text_width)(const char *text);
};

// Builds the controls of a tree of `count` objects (texts through the
// resolver `far`); the tree's spin fields get their type word 0x011D.
// Answers the number of controls, -1 when the tree is unusable.
int dlg_template_build(OBJECT *tree, int16_t count, void *(*far)(uint32_t), const DLGBUILDENV *env,
                       DLGTPL *out);
// Writes the binary template; answers its length, 0 when it does not fit.
uint32_t dlg_template_write(const DLGTPL *tpl, uint8_t *buffer, uint32_t size);
// Object pixels in dialog units for a cell size.
int16_t dlg_units_x(int16_t px, int16_t char_w);
int16_t dlg_units_y(int16_t px, int16_t char_h);

// ---- Character rules ----

// A program text for a control: '&' doubled, '|' the mnemonic '&', byte 1
// and 2 the Up and Down texts, 196 '-', 197 "--", the rest mapped to the
// Windows set. Answers the length written (out always terminated).
int dlg_text_to_win(const char *src, char *out, int size, const char *up_text, const char *down_text);
uint8_t dlg_char_to_win(uint8_t c);
uint8_t dlg_char_from_win(uint8_t c);

// ---- Formatted texts ----

enum { DLG_FIELD_PLAIN = 0, DLG_FIELD_NUMERIC = 1, DLG_FIELD_FILE = 2 };
int dlg_field_kind(const char *valid);
// The template merged with the text for an edit control.
void dlg_ftext_merge(const char *tmplt, const char *text, const char *valid, int negative, char decimal,
                     char list, char *out, int size);
// The typed text read back against the template into text (txtlen bytes
// with its zero); *sign becomes 1 for '-', 0 for '+', and stays otherwise.
void dlg_ftext_parse(const char *tmplt, const char *valid, const char *typed, char decimal, char list,
                     char *text, int txtlen, int *sign);

// ---- Help ----

enum { DLG_HELP_PAIRS = 57, DLG_HELP_NONE = 102 };
extern const int16_t g_dlg_help_table[DLG_HELP_PAIRS][2];
// The n-th help context (from 0) of a tree, 102 when there is none.
int16_t dlg_help_context(int16_t tree, int16_t n);
