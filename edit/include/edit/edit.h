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

extern "C" {

// ---- Editing mode ----
enum {
    EDITMODE_FRAME = 0,
    EDITMODE_PARAGRAPH = 1,
    EDITMODE_TEXT = 2,
    EDITMODE_GRAPHIC = 3,
    EDITMODE_TABLE = 4
};
extern int16_t ed_mode;             // the current editing mode word (-1: rebuild on the next side_set_mode)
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
int16_t side_setup_list(int16_t mode);
void side_item_clicked(int16_t row);
void side_equation_menu_texts(void);
int16_t ed_status_text(void);
void ed_status_update(void);
// Enables (flag 1) or greys each command of a zero-terminated list.
void ed_menu_enable_ids(const uint8_t *ids, int16_t enable);
void ed_menu_for_selection(int16_t enable);
void ed_menu_table_mode(void);
int16_t ed_code_class(const uint8_t *code);
void ed_cursor_state_update(int16_t flag);

// ---- Text editing and the view ----
void ed_key(void);
void ed_click(void);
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
