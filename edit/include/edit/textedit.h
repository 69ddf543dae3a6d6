// The text cursor and the text selection of text mode, and the partial
// re-typesetting that follows an edit. The selection itself is the model's
// one record, g_model.text_sel; these services place, show and order it.
#pragma once

#include <cstdint>

#include "model/mdlstate.h"

// 1 when the text selection is empty or there is no text cursor.
int ed_sel_empty(void);
// 0 when the text at the cursor may be changed (the chapter is then marked
// changed), 1 otherwise.
int ed_text_editable(void);
// Invert the cursor bar or the selection highlight.
void ed_toggle_cursor(void);
void ed_show_cursor(void);
// Hide and forget the text cursor.
void ed_clear_text_sel(void);
// Order of two positions in a frame's text: negative, 0 or positive.
int ed_pos_order(NEARPTR frame, MEMHANDLE block_a, MEMHANDLE block_b, uint16_t offset_a, uint16_t offset_b);
// After the text of a frame changed at the cursor: bring its composed lines
// up to date and redraw what changed. range 0: the cursor's paragraph;
// otherwise (a split or join) the whole frame. Non-zero when a partial pass
// did the work.
int ed_retypeset_lines(NEARPTR frame, int range);
