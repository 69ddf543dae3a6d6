// Object-tree resources of LMWIN and the tree cache.
//
// LMWIN.MSG holds the dialog trees, LMWIN.MEN tree 0 (the menu tree) and
// tree 1 (the side-bar panel). Both are GEM resource files: the word at 18
// is the file offset of the tree index, the word at 22 the number of trees;
// the index holds one 32-bit file offset per tree (its first object). The
// objects of tree n run from index[n] to index[n + 1] (the last tree's to
// the index itself). In the file ob_spec and the TEDINFO and image-block
// pointers are file offsets and coordinates are character cells (low byte)
// with a pixel offset (high byte: 0x00..0x80 add 0..128, 0x81..0xFF take
// 127..1 away); a width of exactly 80 is the screen's width.
//
// Trees are read into a 16800-byte cache of four slots: slot 0 and 1 keep
// the two menu trees for good, slots 2 and 3 take dialog trees, the least
// recently used one giving way. In a loaded tree ob_spec and the TEDINFO and
// image-block pointers are far references into the cache (see shell/lmfar.h);
// coordinates are pixels.
#pragma once

#include <cstdint>

#include "bindings/aes.h" // the current tree, dlg_tree
#include "lmwinlib/lmwinlib.h"
#include "shell/lmfar.h"

enum {
    DLG_CACHE_BYTES = 16800,
    DLG_SLOTS = 4,
    DLG_MENU_STAMP = 32000, // stamp base of the menu trees: never reused
    DLG_RSC_HEADER = 34,
    DLG_LAST_TEXT_ROOM = 82 // bytes read past the last text of a tree
};

// Extended kinds in the high byte of ob_type, set while a tree is loaded.
constexpr uint16_t DLG_KIND_POPUP = 0x8000;
constexpr uint16_t DLG_KIND_LABELLED = 0x4000;
constexpr uint16_t DLG_KIND_HELP = 0x2000;
constexpr uint16_t DLG_KIND_SPIN = 0x0100; // a formatted text with up and down buttons

// Separator bytes of popup items: a choosable item and a disabled one.
enum { DLG_POPUP_SEP = '|', DLG_POPUP_SEP_OFF = '|' | 0x80 };

// Internal-error code reported when a tree in the file cannot be loaded.
enum { DLG_ERR_BAD_TREE = 135 };

struct DLGSLOT {
    uint16_t start;          // offset in the cache
    uint16_t fill;           // next free byte during a load
    uint16_t size;           // bytes the slot may take
    uint16_t stamp;          // use stamp
    int16_t tree;            // tree number, -1 empty
    uint16_t obj_lo, obj_hi; // offsets (in the cache) of the object range
    uint16_t img_lo, img_hi; // the image-block range
    uint16_t ted_lo, ted_hi; // the TEDINFO range
    uint16_t txt_lo, txt_hi; // the text range
};

// The resources and the cache: one owner for all of their state.
struct DLGRSC {
    char path[128];                 // LMWIN.MSG (the .MEN name is made from it)
    uint8_t header[DLG_RSC_HEADER]; // header of LMWIN.MSG
    uint32_t *index;                // DOS block: the tree index of LMWIN.MSG
    uint16_t trees;                 // trees in LMWIN.MSG
    uint8_t *cache;                 // DOS block of DLG_CACHE_BYTES
    uint16_t cache_sel;             // its selector
    DLGSLOT slot[DLG_SLOTS];
    uint16_t counter;       // use counter, 4..31000
    int16_t char_w, char_h; // the screen's character cell
    int16_t screen_w;       // what a width of 80 cells becomes
    char unit_names[4][16]; // names of the four measurement units
};
extern DLGRSC g_dlg_rsc;

void dlg_cache_reset(void);
// Loads both indexes, allocates the cache, loads the two menu trees and lays
// out the side-bar panel; answers 1 (a handle was open) or 0 when a file
// cannot be opened or read, or memory is short.
int dlg_rsc_index_load(const char *msg_path);
int dlg_resources_open(const char *msg_path);
void dlg_resources_close(void);
// Makes tree n current in *out; 1 when it was read from the file now, 0
// when it came from the cache, -1 when it could not be loaded (reported as
// an internal error; *out is then null).
int dlg_tree_load(uint16_t stamp_base, int16_t tree, OBJECT **out);
// Reads tree n into slot s; 1 on success; a tree that does not fit its slot
// or is damaged is refused with an internal error and leaves the slot empty.
int dlg_tree_read(int s, int16_t tree, OBJECT **out);
// The number of the current tree, 0 when none.
int16_t dlg_tree_number(void);
// Number of objects of the current tree (0 when none).
int16_t dlg_tree_count(void);

// Host address of a far reference into the cache (null when it is none).
void *dlg_far(uint32_t ref);
// The text of a string, button or title object, or the te_ptext of a text
// object; null when it has none.
char *dlg_obj_text(int16_t object);
TEDINFO *dlg_obj_tedinfo(int16_t object);

// A coordinate word of the file in pixels for a cell size (and the screen
// width for a width of 80).
int16_t dlg_cell_to_pixels(uint16_t word, int16_t cell, int16_t full, int is_width);

// ---- Routines on the current tree ----

void dlg_set_choice(int16_t first, int16_t index, int16_t count);
int16_t dlg_get_choice(int16_t first, int16_t count);
void dlg_select(int16_t object, int on);
void dlg_enable(int16_t first, int16_t count, int disable, int keep_exit);
uint16_t dlg_flag_from_selected(int16_t object, uint16_t word, uint16_t bits, int invert);
// te_ptext, te_pvalid (when valid is given) and te_txtlen; the texts are
// far references (near strings of the data segment in the program).
void dlg_set_tedinfo(int16_t object, FARPTR text, FARPTR valid, int16_t length);
int dlg_obj_change_bits(int which, int16_t object, uint16_t bits, int set);
void dlg_obj_state_redraw(int16_t object, uint16_t state);
// Updates the control that shows the object; the dialog run installs it.
extern void (*dlg_obj_update_hook)(int16_t object);
void dlg_obj_update(int16_t object);

// The current edit field.
extern int16_t dlg_edit_object;
extern int16_t dlg_edit_index;
void dlg_edit_start(void);
void dlg_edit_end(void);
void dlg_edit_insert(const char *text);
char *dlg_edit_field(int16_t *length);

// ---- Popup lists ----

// No-arrow option: the shown text ends in a blank instead of 0x17.
extern int dlg_popup_no_arrow;
int dlg_is_popup(int16_t object);
void dlg_popup_show_item(int16_t object, int16_t item, int16_t count);
void dlg_popup_show_value(int16_t object, int16_t item, int16_t count, const char *value);
void dlg_popup_mark_items(int16_t object, int16_t first, int16_t count);
void dlg_popup_disable_items(int16_t object, int16_t first, int16_t count);
// Item i: its text (not terminated) and length; null past the end.
const char *dlg_popup_item(int16_t object, int16_t item, int16_t *length, int *disabled);

enum { DLG_POPUP_MAX = 16 };
struct DLGPOPUPITEM {
    char text[80];
    uint8_t disabled;  // disabled or a separator line
    uint8_t separator; // a lone '-': a separator line
    uint8_t checked;   // the current item
};
// The list of at most 16 items of a popup for its combo box; answers the
// number of items.
int dlg_popup_build(int16_t object, DLGPOPUPITEM *items);

// ---- Redraw and screen save ----

void dlg_redraw_rect(int16_t workstation, const int16_t *rect);
// Saves (save 1) or restores (0) a screen area through the window library's
// buffer; answers 1 when done.
int dlg_save_screen(int16_t workstation, int save, const int16_t *rect);
