// The editing services that the shell, the model, rendering and the
// document files call: clipboard, undo, the editing mode with its side bar
// and menus, the text cursor and selection, rulers, special items and
// equations, the property dialogs, search and spelling.
//
// Until interactive editing is in place each service does the least that
// lets the program run and changes nothing: commands answer "nothing
// done" (0), queries answer "nothing there".
#pragma once

#include <cstdint>

#include "model/mdlstate.h"

// The current editing mode word (-1: rebuilt on the next side_set_mode).
// It is the document model's one mode word under the editing name.
extern int16_t &ed_mode;

extern "C" {

// ---- Editing mode ----
enum {
    EDITMODE_FRAME = 0,
    EDITMODE_PARAGRAPH = 1,
    EDITMODE_TEXT = 2,
    EDITMODE_GRAPHIC = 3,
    EDITMODE_TABLE = 4
};
extern int16_t ed_equation_editing; // non-zero while an equation is edited

// ---- Undo ----
extern int16_t undo_code; // the operation code of the undo record (negative: redo)
void undo_command(void);

// ---- Clipboard ----
void clip_edit_by_mode(int16_t operation, int16_t link, uint16_t format);
void clip_empty(void);
void clip_measure_base_units(void);
void clip_register_formats(void);

// ---- Editing mode, side bar and menus ----
int32_t side_set_mode(int16_t mode, int16_t flag);
// Sets up the side-bar list for a mode (12 visible rows) and records in
// side_list_objects the two side-bar objects whose display changes.
int16_t side_setup_list(int16_t mode);
extern int16_t side_list_objects[2];
extern int16_t table_mode_flag; // 1 exactly while the mode is table mode
void side_item_clicked(int16_t row);
// Applies item `item` of a side-bar list to the selection; 2 when the text
// cursor must be redrawn.
// kind is the editing mode the row is for, index the row's place in the
// list, row its visible row and item its object (a file entry or a tag).
int16_t side_apply_item(int16_t kind, int16_t index, int16_t row, int16_t item, int16_t *out_a,
                        int16_t *out_b);
void side_equation_menu_texts(void);
int16_t ed_status_text(void);
void ed_status_update(void);
// Enables (flag 1) or greys each command of a zero-terminated list through
// the main menu's enabling call, which the shell installs.
void ed_menu_enable_ids(const uint8_t *ids, int16_t enable);
extern void (*ed_menu_enable_hook)(int16_t command, int16_t on);
// The same for a zero-ended list of command words.
void ed_menu_enable_words(const int16_t *ids, int16_t enable);
void ed_menu_for_selection(int16_t enable);
void ed_menu_table_mode(void);
int16_t ed_code_class(const uint8_t *code);
void ed_cursor_state_update(int16_t flag);

// ---- Selection ----
extern int16_t ed_text_selected; // non-zero while text is selected
// The code at the text cursor, or null when there is no text cursor.
const uint8_t *ed_cursor_code(void);
// Non-zero when the text cursor stands where the selection is.
int16_t ed_cursor_at_selection(void);
extern int16_t sel_frame_count; // entries of the frame selection list (frames.h: sel_clear clears it)

// ---- Graphics objects ----
// The drawing tool: 0 select, 3 box text, 5 line, 7 ellipse, 9 rectangle,
// 11 rounded rectangle, 13 new frame, 255 frame selection.
extern int16_t gobj_tool;
void gobj_set_tool(int16_t tool);
extern int16_t gobj_selected_count; // graphics objects selected
extern int16_t gobj_frame_present;  // a current graphics frame exists
extern int16_t gobj_on_all_pages;   // the current graphics lie on every page
// Makes the current graphics frame the selection; 1 when there was one.
int16_t gobj_select_frame(void);
void gobj_update_menu(int16_t flag);

// ---- Tables ----
// Name of the n-th table-rule tag of the style sheet (n from 0), or null
// past the last one.
const char *tbl_rule_tag_name(int16_t n);

// ---- Text editing and the view ----
void ed_key(void);
void ed_click(void);
// A click in the main window: the frame under the pointer by editing mode.
void ed_click_frame(void);
int16_t ed_apply_char_attr(int16_t attribute, const char *buffer);
void ed_scroll_command(int16_t message, int16_t value);
void ed_zoom_at_mouse(int16_t normal);
void ed_nop(void);

// ---- Rulers ----
void ruler_load(int16_t flag);
void ruler_store_tabs(void);
void ruler_store_indents(void);
void ruler_store_vertical(void);
void ruler_scroll(int16_t bar);
void ruler_set_units(void);

// ---- Special items and equations ----
int16_t spec_item_dispatch(int16_t kind);
int16_t spec_eqn_store(void);
void spec_eqn_edit_toggle(void);

// ---- Property dialogs (non-zero when OK was pressed) ----
int16_t prop_typography_dialogs(int16_t kind);
int16_t prop_print(void);

// ---- Search and spelling ----
void srch_command(void);
void spell_init(void);
void spell_free(void);
void spell_command(void);

} // extern "C"
