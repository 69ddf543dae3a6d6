// The generators and their dialogs are not part of printing: until they
// are connected they do nothing, and their dialogs answer Cancel.
#include "walker_link.h"

extern "C" {

int16_t gen_toc_init(void) {
    return 0;
}
int16_t gen_toc_chapter(int16_t, void *) {
    return 0;
}
void gen_toc_finish(void) {}
int16_t gen_index_init(void) {
    return 0;
}
int16_t gen_index_chapter(int16_t, void *) {
    return 0;
}
void gen_index_finish(void) {}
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

int16_t gen_toc_dialog(void) {
    return 0;
}
int16_t gen_index_dialog(void) {
    return 0;
}
int16_t gen_xref_dialog(void) {
    return 0;
}

void view_menu_mode_items_link(void) {}

} // extern "C"
