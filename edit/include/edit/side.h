// The editing modes and the side bar: the mode switch, the side-bar list of
// files, tags, text attributes or table commands with its rows, slider and
// scrolling, a chosen row applied to the selection, Cut, Copy and Paste by
// mode, the enabling of menu commands by mode and selection, and the status
// box. The side bar is menu tree 1 of the dialog resources; its lists are
// also handed to the window library, which shows them in its list windows.
#pragma once

#include <cstdint>

#include "shell/lmfar.h"

// Side-bar bits of the view flags.
enum { SIDE_VIEW_HIDDEN = 0x0100, SIDE_VIEW_GENERATED = 0x0200 };

// Objects of the side-bar tree.
enum {
    SIDE_OB_WHOLE = 1,
    SIDE_OB_MODE_FRAME = 3,
    SIDE_OB_MODE_PARAGRAPH = 5,
    SIDE_OB_MODE_TEXT = 7,
    SIDE_OB_MODE_GRAPHIC = 9,
    SIDE_OB_MODE_TABLE = 10,
    SIDE_OB_ADD = 11,
    SIDE_OB_TOOLS = 12, // the graphics tool palette; its icons are 13..24
    SIDE_OB_LIST_PANEL = 25,
    SIDE_OB_LIST = 27,
    SIDE_OB_SLIDER = 28,
    SIDE_OB_ROWS = 30, // text rows are 31..42
    SIDE_OB_STATUS = 43,
    SIDE_OB_PAGE = 44,
    SIDE_OB_PAGE_OF = 45,
    SIDE_OB_COUNT = 46
};

// List kinds.
enum { SIDE_FILES = 0, SIDE_TAGS = 1, SIDE_ATTRIBUTES = 2, SIDE_GRAPHIC_FILES = 3, SIDE_TABLE = 4 };

#define SIDE_ROWS 128
#define SIDE_NAME_BYTES 64
#define SIDE_VISIBLE 12
#define SIDE_TABLE_FIXED 11 // table mode: the rows of commands and rules that keep their places
#define SIDE_ATTR_FIELDS 14

// The side-bar list (one instance). Row texts are at most 63 characters;
// rows whose text begins "-" are separators, never enabled.
struct SIDELIST {
    char names[SIDE_ROWS][SIDE_NAME_BYTES];
    uint16_t items[SIDE_ROWS];        // a chapter file entry, a tag node, or 0
    uint16_t enabled[SIDE_ROWS / 16]; // bit n: row n can be chosen
    int16_t count;
    int16_t top;
    int16_t list_object;
    int16_t first_row_object;
    int16_t visible;
    int16_t mode_top[5];
    int16_t kind; // the kind built last
};
extern SIDELIST side_list;

// What the side bar takes from the program around it. Every entry may be
// null; then nothing happens (queries answer 0).
struct SIDEHOST {
    // The button bar and layout of a mode; the mouse form of the mode.
    void (*mode_tools)(int16_t mode);
    void (*mouse_form)(void);
    // A tool refresh at the end of the command (the list rebuilt and shown).
    void (*tools_refresh)(void);
    // The status box shows a text; status panel field 0 or 1 a text (null:
    // cleared).
    void (*status_box)(const char *text);
    void (*status_field)(int16_t field, const char *text);
    // A list of kind 0, 1 or 3 for the window library's list windows.
    void (*hand_list)(int16_t kind, int16_t count, const uint16_t *enabled, const uint16_t *items,
                      const char (*names)[SIDE_NAME_BYTES]);
    // The Custom Rules popup: count items from row texts.
    void (*rules_menu)(int16_t count, const char (*names)[SIDE_NAME_BYTES]);
    // Side-bar objects to draw again (shown only while the side bar is).
    void (*redraw)(const int16_t *objects, int16_t count);
    // The view flags of the settings (SIDE_VIEW_*).
    uint16_t (*view_flags)(void);
    // Frame and graphic mode: the file entry goes into the selected frame.
    int (*attach_file)(NEARPTR entry);
    // The add button: Add New Tag, Set Font Attributes (a 9-byte record
    // into record), Insert Table. 1 when done.
    int (*add_tag)(void);
    int (*set_font)(uint8_t *record);
    int (*insert_table)(void);
    // Table mode: a command row (0..6) or a rule row's tag name.
    int (*table_command)(int16_t index);
    int (*table_rule)(const char *name);
    // Table mode: the status of the current table into out, and its first
    // selected row in *row (-1: the place before the paragraph); 1 when
    // there is a current table.
    int (*table_status)(char *out, int16_t size, int16_t *row);
    // Cut (1), copy (0) or paste (2) of frames (with link and the Paste
    // Special choice), tags and table cells; the text paste buffer's cut,
    // copy and paste; every pending copy dropped.
    int (*frames_clip)(int op, int link, int paste_kind);
    int (*tags_clip)(int op);
    int (*table_clip)(int op);
    int (*text_clip)(int op);
    void (*drop_copies)(void);
    // Whether the frame clipboard holds frames, the tag clipboard tags, the
    // table copy a piece, the text paste buffer text.
    int (*holds)(int kind);
    // The mode asked for by a tool, applied at the end of the command.
    void (*mode_request)(int16_t mode);
};
extern SIDEHOST side_host;

// The last clipboard result, and the request to refresh the status.
extern int16_t side_clip_result;

// ---- List primitives ----
void side_clear_list(void);
void side_add_row(const char *text, uint16_t item);
void side_row_enable(int16_t n, int on);
int side_row_enabled(int16_t n);
// Shell sort of rows first..count - 1 by name, ignoring case; each row's
// enabled bit moves with it. For kind 4 the fixed rows keep their places.
void side_sort_rows(int16_t kind);
// Builds one kind into the list (top clamped, sorted but for kind 2,
// handed on).
void side_build_list(int16_t kind);
void side_draw_rows(void);
// The slider's height and offset for a list box height (pixels) and a
// character-cell height.
void side_slider(int16_t box_height, int16_t cell_height, int16_t *height, int16_t *offset);
int16_t side_scroll_to(int16_t delta);

// The tool codes of the toolbar: 500 a tool index (a mode and a graphics
// tool), 501 a list row (kind, index and item).
void ed_toolbar_tool(int16_t code, int16_t a, int16_t b, int16_t c);

// The status box's text or message code for the selection: 1 and the text
// in out, or 0 with the code in *code (-1: nothing to show).
int side_status_text(char *out, int16_t size, int16_t *code);

// Side-bar tree objects are reached through the tree in the dialog cache
// (null while none is loaded).
struct OBJECT;
OBJECT *side_tree(void);

// Marks a tag whose name begins "Z_" as generated: its function-key byte
// becomes 0xF0 | key, or 255 without a key.
void side_mark_generated_tag(NEARPTR tag);

// Messages of the side bar.
enum {
    SIDE_MSG_CUT = 1015,
    SIDE_MSG_COPY = 1020,
    SIDE_MSG_PASTE = 1025,
    SIDE_MSG_STATUS = 1059,
    SIDE_MSG_ADD = 1087,
    SIDE_MSG_ATTRIBUTES = 1093,
    SIDE_MSG_TABLE = 1094,
    SIDE_MSG_MENU_130 = 1167
};
