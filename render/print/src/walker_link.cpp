// The generators not yet connected do nothing, and their dialogs answer
// Cancel. The table of contents and the index come from docfiles/gen.
#include "walker_link.h"

extern "C" {

int16_t gen_xref_init(void) {
    return 0;
}
int16_t gen_xref_chapter(int16_t, void *) {
    return 0;
}
void gen_xref_finish(void) {}
int16_t gen_keep_numbering(void) {
    return 1;
}

int16_t gen_xref_dialog(void) {
    return 0;
}

void view_menu_mode_items_link(void) {}

} // extern "C"
