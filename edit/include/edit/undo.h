// One level of undo: the last operation that can be undone records its code
// in undo_code and, before it changes anything, keeps what it needs in the
// undo block. Undo exchanges the kept state with the live one, so choosing
// it again redoes the operation; the two alternate until something else is
// done.
#pragma once

#include <cstdint>

#include "model/mdlstate.h"
#include "shell/lmfar.h"

// Operation codes (string 30510 + code names each in the Edit menu).
enum {
    UNDO_NONE = 0,
    UNDO_FRAME_ADD = 4,
    UNDO_FRAME_MOVE = 5,
    UNDO_FRAME_SIZE = 6,
    UNDO_ARTICLE = 7,
    UNDO_TAG_CHANGE = 8,
    UNDO_TAG_ASSIGNMENT = 9,
    UNDO_TEXT_TYPING_CODE = 13,
    UNDO_ATTRIBUTES = 14,
    UNDO_GRAPHIC_ADD = 18,
    UNDO_GRAPHIC_MOVE = 19,
    UNDO_GRAPHIC_SIZE = 20,
    UNDO_PARAGRAPH_RULE = 25,
    UNDO_FRAME_RULE = 26,
    UNDO_FRAME_TAG = 31,
    UNDO_LAST_CODE = 31
};
// Set in undo_code once Undo has run: the next choice is a redo.
#define UNDO_REDONE 0x8000
#define UNDO_CODE_MASK 0x7FFF

// One saved frame: its record, its attribute block, the length of its
// graphics store and the store itself.
#define UNDO_FRAME_HEAD 294u
// One saved tag: the tag node and its 238-byte cache record.
#define UNDO_TAG_BYTES 240u

extern "C" {
// 1 while Undo runs: confirmations of operations it runs again count as
// accepted.
extern int16_t undo_busy;
}

// Frees all undo state, then allocates a zero-filled undo block; 1 when it
// was allocated.
int undo_alloc(uint32_t size);
void undo_free(void);
// The undo block's bytes while locked (null when there is none).
uint8_t *undo_lock(void);
void undo_unlock(void);
uint32_t undo_block_size(void);
// 1 when an undo block is held.
int undo_held(void);

// Saves the text block of a selection that lies in one block, with the
// selection's offsets, for typing and attribute changes; 1 when saved
// (a selection across blocks is not kept).
int undo_save_text(const TEXTSEL *range);

// Saves the tag of every paragraph a tag assignment reaches; 1 when saved.
int undo_save_para_tags(void);
// The model's snapshot before a tag assignment: the paragraphs' tags are
// kept and "Tag Assignment" is offered (nothing when they could not be).
void undo_para_tags_snapshot(void *ctx);

// Saves one frame (with its graphics store); 1 when saved.
int undo_save_frame(NEARPTR frame);
// Saves the frames, one group each in their order; 1 when saved.
int undo_save_frames(const NEARPTR *frames, int count);
// The frames of the frame selection, saved as by undo_save_frames.
int undo_save_frame_selection(void);
// The frame that holds the selected graphics objects.
int undo_save_object_frame(void);
// Saves the tag node's record (see tag_undo.h); 1 when saved.
int undo_save_tag_record(NEARPTR tag);

// Drops the undo state when it holds the saved settings of this tag (the
// tag is about to be removed): Undo is then no longer offered.
void undo_forget_tag(NEARPTR tag);

// A frame was just drawn (and sized): it is kept and "Frame Add" offered.
void undo_frame_added(NEARPTR frame);
// A graphics object was just drawn into frame with a tool of this kind:
// "Graphic Add" is offered.
void undo_object_added(NEARPTR frame, uint16_t object, uint8_t kind, uint16_t template_size);
// Before a frame tag is applied to the frames: they are kept, with the
// captions of those that have no frame tag, and "Frame Tag Assignment"
// offered (nothing when they could not be kept).
void undo_frame_tags_save(const NEARPTR *frames, int count);
// Before the ruling lines of a paragraph tag (is_tag) or a frame change:
// the tag or the frame is kept and the code offered when it could be.
void undo_rule_save(int16_t code, int is_tag, NEARPTR node);

// The frames the undo block holds, in their order (for the exchange).
int undo_saved_frames(NEARPTR *out, int max);
