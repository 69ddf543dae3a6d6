// The editing services in their resting form: nothing is selected, nothing
// is on the editing clipboard, and commands change nothing.
#include "edit/edit.h"
#include "model/mdlstate.h"

extern "C" {

int16_t ed_mode = EDITMODE_FRAME;
int16_t ed_equation_editing = 0;

void clip_edit_by_mode(int16_t, int16_t, uint16_t) {}
void clip_empty(void) {}
void clip_measure_base_units(void) {}

int32_t side_set_mode(int16_t mode, int16_t) {
    if (mode >= EDITMODE_FRAME && mode <= EDITMODE_TABLE) {
        ed_mode = mode;
        g_model.edit_mode = mode; // the document model reads the mode there
    }
    return 0;
}
int16_t side_list_objects[2];
int16_t side_setup_list(int16_t mode) {
    side_list_objects[0] = side_list_objects[1] = 0;
    return mode == 8 ? 2 : 0;
}
void side_item_clicked(int16_t) {}
int16_t side_apply_item(int16_t, int16_t, int16_t, int16_t, int16_t *, int16_t *) {
    return 0;
}
void side_equation_menu_texts(void) {}
int16_t ed_status_text(void) {
    return 0;
}
void ed_status_update(void) {}
void (*ed_menu_enable_hook)(int16_t command, int16_t on) = nullptr;
void ed_menu_enable_ids(const uint8_t *ids, int16_t enable) {
    if (!ids || !ed_menu_enable_hook)
        return;
    for (const uint8_t *p = ids; *p; p++)
        ed_menu_enable_hook(*p, enable);
}
void ed_menu_for_selection(int16_t) {}
void ed_menu_table_mode(void) {}
int16_t ed_code_class(const uint8_t *code) {
    if (!code)
        return 0;
    switch (*code) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 6:
        return 3;
    case 9:
        return 1;
    case 13:
        return 4;
    case 17:
        return 10;
    case 18:
        return 9;
    default:
        return 0;
    }
}
void ed_cursor_state_update(int16_t) {}

int16_t ed_text_selected = 0;
const uint8_t *ed_cursor_code(void) {
    return nullptr;
}
int16_t ed_cursor_at_selection(void) {
    return 0;
}

const char *tbl_rule_tag_name(int16_t) {
    return nullptr;
}

void ed_key(void) {}
void ed_click(void) {}
int16_t ed_apply_char_attr(int16_t, const char *) {
    return 0;
}
void ed_nop(void) {}

int16_t spec_item_dispatch(int16_t) {
    return 0;
}
int16_t spec_eqn_store(void) {
    return 1;
}
void spec_eqn_edit_toggle(void) {
    ed_equation_editing = 0;
}

void srch_command(void) {}

} // extern "C"
