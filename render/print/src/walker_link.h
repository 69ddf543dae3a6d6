// What the chapter walker runs that lives elsewhere: the generators of the
// table of contents, the index and the references, and their dialogs. Each answers as the walker expects
// (begin routines non-zero to go on, per-chapter routines non-zero to stop early).
#pragma once

#include <cstdint>

extern "C" {

int16_t gen_toc_init(void);
int16_t gen_toc_chapter(int16_t chapter, void *work);
void gen_toc_finish(void);
int16_t gen_index_init(void);
int16_t gen_index_chapter(int16_t chapter, void *work);
void gen_index_finish(void);
int16_t gen_xref_init(void);
int16_t gen_xref_chapter(int16_t chapter, void *work);
void gen_xref_finish(void);
// The references' keep-numbering setting: page numbers run on.
int16_t gen_keep_numbering(void);

int16_t gen_toc_dialog(void);
int16_t gen_index_dialog(void);
int16_t gen_xref_dialog(void);

// Puts the menu items of the current view mode back in the menu tree.
void view_menu_mode_items_link(void);

} // extern "C"
