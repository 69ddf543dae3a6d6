// The text cursor and the text selection of text mode, typing and deleting,
// and the re-typesetting that follows an edit. The selection itself is the
// model's one record, g_model.text_sel: frame, cursor block and offset
// (block, start), other-end block and offset (end_block, end). After a drag
// or a shift-click the cursor end is the earlier position.
#pragma once

#include <cstdint>

#include "edit/edit.h"
#include "model/mdlhost.h"
#include "model/mdlstate.h"
#include "shell/lmfar.h"

// ---- Cursor display state ----
struct CURSORVIEW {
    FARPTR cursor_line; // composed line of the cursor end
    int16_t cursor_x;   // its device x
    FARPTR end_line;    // composed line of the other end
    int16_t end_x;
    FARPTR cached_line; // the cursor bar as last located, while the key matches
    int16_t cached_x;
    MEMHANDLE cached_block;
    uint16_t cached_offset;
    int16_t move_chars;     // queued horizontal moves (negative: left)
    int16_t move_lines;     // queued vertical moves (negative: up)
    int16_t scroll_request; // the next drawing scrolls the cursor into view
    int16_t rotation;       // rotation of the paragraph measured: 0, 900, 1800, 2700
    int16_t last_bottom, last_top;
    int16_t drawn; // the cursor bar or highlight is on the screen
};
extern CURSORVIEW ed_cursor_view;
// The status message of the code at the cursor (1036: no text cursor).
extern int16_t ed_cursor_message;
// 0 while Backspace, Delete or typing cut a selection (the cut keeps the
// undo state).
extern int16_t clip_undo_on;

// 1 when the text selection is empty or there is no text cursor.
int ed_sel_empty(void);
// 0 when the text at the cursor may be changed (the chapter is then marked
// changed), 1 otherwise.
int ed_text_editable(void);
// Invert the cursor bar or the selection highlight.
void ed_toggle_cursor(void);
void ed_show_cursor(void);
// Takes the cursor bar or highlight off the screen (when it is shown).
void ed_hide_cursor(void);
// Hide and forget the text cursor.
void ed_clear_text_sel(void);
// Order of two positions in a frame's text: negative, 0 or positive.
int ed_pos_order(NEARPTR frame, MEMHANDLE block_a, MEMHANDLE block_b, uint16_t offset_a, uint16_t offset_b);
// After the text of a frame changed at the cursor: bring its composed lines
// up to date and redraw what changed. range 0: the change begins in the
// cursor's paragraph; 1 (a split or join) in the paragraph before it; 2 (a
// join by Backspace) in the cursor's. The frame is composed again from the
// paragraph before the change on where it can be (its lines before that
// paragraph stay as they are), else whole. Non-zero when a partial pass did
// the work.
int ed_retypeset_lines(NEARPTR frame, int range);
// The partial passes: the frame composed again from the paragraph of block
// on (for a table, from the paragraph before the table), its new lines
// spliced after the lines kept. 1 when done; 0 when the frame has to be
// composed whole (nothing changed then).
int ed_retypeset_para(NEARPTR frame, MEMHANDLE block);
int ed_retypeset_table(NEARPTR frame, MEMHANDLE block);
// The cursor block and its size before the keys of a batch changed it:
// lines behind the edit are recognised by the size difference.
struct EDITBEFORE {
    MEMHANDLE block;
    uint16_t size;
};
extern EDITBEFORE ed_edit_before;
// What the last re-typeset did: frames composed (counting up), text lines
// drawn again and the device band redrawn (empty when nothing changed).
struct EDRETYPESTATS {
    uint32_t composed;
    int lines_redrawn;
    MDLRECT band;
    uint32_t partial; // partial passes (counting up)
    uint16_t kept;    // lines the last partial pass kept before its start (0: composed whole)
};
extern EDRETYPESTATS ed_retype_stats;

// ---- Positions in the text stream ----
// One step right from offset: past one character, one whole attribute
// record or one whole embedded item; the codes 3, 5, 7 and 23 are passed
// without counting. Never beyond the block's end.
uint16_t ed_step_right(MEMHANDLE block, uint16_t offset);
// The mirror step left; 0 stays 0.
uint16_t ed_step_left(MEMHANDLE block, uint16_t offset);
// The paragraph holding offset: its first text offset and the offset of
// its end code 25. 0 when the block has no such paragraph.
int ed_para_bounds(MEMHANDLE block, uint16_t offset, uint16_t *start, uint16_t *end_code);
// The same in one pass with the step left from offset (ed_step_left) where
// offset lies after the paragraph's first offset and not past its end code;
// *left is offset itself otherwise.
int ed_para_bounds_left(MEMHANDLE block, uint16_t offset, uint16_t *start, uint16_t *end_code,
                        uint16_t *left);
// Up to n steps left from offset inside its paragraph, as n Backspaces
// take them: *to where they end, *steps how many were taken. A step from
// the paragraph's first offset is not taken (it joins paragraphs); from
// stop or before it (-1: none) every remaining step does nothing and counts.
// None when offset does not lie after the paragraph's first offset and up
// to its end code. 0 when the block has no paragraph there.
int ed_steps_left(MEMHANDLE block, uint16_t offset, int n, int32_t stop, uint16_t *to, int *steps);
// The code at a position (-1 past the end).
int ed_code_at(MEMHANDLE block, uint16_t offset);

// ---- Mouse and cursor moves ----
// The composed line under the mouse and the position there (device x in
// out_x); 0 when nothing in the frame holds text near it. With exact a hit
// in a table block outside the cell of the cursor is refused.
FARPTR ed_hit_test(int exact, NEARPTR frame, MEMHANDLE *out_block, uint16_t *out_offset, int16_t *out_x);
// The position in a composed line nearest to device x.
uint16_t ed_hit_offset(FARPTR line, int16_t device_x, int16_t *out_x);
// The mouse pressed over a text frame in text mode (shift: the key state).
void ed_text_click(NEARPTR frame, int16_t shift);
// Carries out the queued cursor moves.
void ed_apply_pending_moves(void);
// After a command: recompose and redraw what the selection touches.
void ed_recompose_from_selection(int kind);

// ---- Typing and deleting ----
// Text edit outcome of one keystroke batch.
extern int16_t text_changed;      // the cursor frame's text changed
extern int16_t retypeset_from;    // 0 the cursor's block, 1 also the one before, 2 Backspace joined
extern int16_t commit_request;    // the pending edit copy is to be committed
extern int16_t retypeset_request; // ed_key only re-typesets (set by the side-bar and the attributes)
extern int16_t eqn_changes;       // edits counted while an equation is edited

// The text paste buffer: a private chain of copies.
struct TEXTRANGE {
    int16_t held;
    MEMHANDLE first;
    uint16_t start;
    MEMHANDLE last;
    uint16_t end;
};
extern TEXTRANGE text_clip;

// Where ed_key takes its keys from: 1 and a (key word, shift state) pair,
// or 0 when none waits. The program points it at its keyboard ring.
extern int16_t (*ed_key_source)(int16_t *key, int16_t *shift);

int ed_insert_typed(const uint8_t *buffer, int n);
int ed_backspace(void);
int ed_delete_char(void);
int ed_split_para(void);
int ed_delete_selection(void);
int ed_delete_range(MEMHANDLE block, uint16_t from, uint16_t to);
int ed_join_blocks(MEMHANDLE first, MEMHANDLE second, int take_tag);
MEMHANDLE ed_split_block(MEMHANDLE block, uint16_t offset, MEMHANDLE tag_source, int *out_split);
int ed_cut_copy_text(int cut);
int ed_paste_text(void);
void ed_free_paste_buffer(void);
// Copies the blocks of source into a new private chain; the destination's
// offsets are the source's. The last copied block, or 0 (nothing kept).
MEMHANDLE ed_copy_range(const TEXTRANGE *source, TEXTRANGE *destination);
void ed_make_text_frame(NEARPTR frame);
// The text paste buffer and the program's clipboard: 1 when the copy was
// placed; the text comes back into the buffer for a paste (1 when it holds
// text).
int clip_copy_text(const TEXTRANGE *range);
int clip_paste_text_data(TEXTRANGE *out);
// Commits a pending edit copy (a footnote's text goes back into its
// reference).
int txt_commit_edit(int flag);

// Fault switch for tests: n >= 0 makes the (n+1)-th block allocation or
// insertion of text editing fail; -1 off.
extern int ed_fault_countdown;

// Undo codes the text operations record.
enum { UNDO_TEXT_CUT = 10, UNDO_TEXT_COPY = 11, UNDO_TEXT_PASTE = 12, UNDO_TEXT_TYPING = 13 };

// Messages of text editing.
enum {
    MSG_NO_MEMORY = 3,
    MSG_PASTE_NO_CURSOR = 24,
    MSG_CUT_NO_CURSOR = 25,
    MSG_NOTHING_TO_PASTE = 26,
    MSG_CLIP_TEXT_FAILED = 157,
    MSG_ENTER_IN_TABLE = 1128,
    MSG_JOIN_REFUSED = 1129
};
