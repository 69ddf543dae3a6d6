// The generators not yet connected do nothing, and their dialogs answer
// Cancel. The generators and their dialogs come from docfiles/gen.
#include "walker_link.h"

extern "C" {

int16_t gen_keep_numbering(void) {
    return 1;
}

void view_menu_mode_items_link(void) {}

} // extern "C"
