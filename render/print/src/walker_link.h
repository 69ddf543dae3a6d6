// What the chapter walker runs that lives elsewhere: the generators of the
// table of contents, the index and the references, and their dialogs. Each answers as the walker expects
// (begin routines non-zero to go on, per-chapter routines non-zero to stop early).
#pragma once

#include <cstdint>

extern "C" {

// The references' keep-numbering setting: page numbers run on.
int16_t gen_keep_numbering(void);

// Puts the menu items of the current view mode back in the menu tree.
void view_menu_mode_items_link(void);

} // extern "C"
