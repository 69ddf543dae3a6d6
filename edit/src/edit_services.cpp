// The editing services in their resting form: nothing is selected, nothing
// is on the editing clipboard, and commands change nothing.
#include "edit/edit.h"
#include "model/mdlstate.h"

extern "C" {

int16_t ed_equation_editing = 0;

void side_equation_menu_texts(void) {}

int16_t ed_text_selected = 0;
int16_t ed_cursor_at_selection(void) {
    return 0;
}

void ed_nop(void) {}

} // extern "C"
