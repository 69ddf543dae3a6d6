// The text cursor in its resting form: there is no cursor and nothing is
// selected, and an edit recomposes nothing.
#include "edit/textedit.h"

int ed_sel_empty(void) {
    const TEXTSEL &s = g_model.text_sel;
    return !s.frame || (s.block == s.end_block && s.start == s.end);
}
int ed_text_editable(void) {
    return 1;
}
void ed_toggle_cursor(void) {}
void ed_show_cursor(void) {}
void ed_clear_text_sel(void) {
    g_model.text_sel = TEXTSEL{};
}
int ed_pos_order(NEARPTR, MEMHANDLE block_a, MEMHANDLE block_b, uint16_t offset_a, uint16_t offset_b) {
    return block_a == block_b ? (int)offset_a - (int)offset_b : 0;
}
int ed_retypeset_lines(NEARPTR, int) {
    return 0;
}
