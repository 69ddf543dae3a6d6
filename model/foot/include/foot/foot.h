// Footnotes: the reference item in the page text (FOOTREF), numbering by
// chapter or page, the two generated paragraphs of each footnote in the
// footnote frame, the fitting loop that page formatting runs after each
// composition of the page frame, the footnote frame's geometry, and writing
// an edited footnote paragraph back into its reference.
//
// A reference is an embedded item of type 2:
//   26, L (16 bits), 2, the footnote's text (L - 1 bytes, no 25),
//   the mark attributes (ATTRREC), the number text (4 bytes, 0-padded),
//   the restoring attributes (ATTRREC), 27.
// The 22 bytes after the text (the trailer) are written by numbering; with
// footnotes off they are zero.
#pragma once

#include <cstdint>

#include "model/model.h"

#define FOOT_TRAILER_BYTES 22
#define FOOT_ITEM_EXTRA 26 // an item is L + 26 bytes long
#define FOOT_MARKS 8
#define FOOT_MARK_CHARS 4
#define FOOT_TEMPLATE_CHARS 3
#define FOOT_PLACEHOLDER '#'
#define FOOT_NEW_FRAME_MARGIN 300
#define FOOT_LINKS 512 // generated text paragraphs that keep a back-link
#define FOOT_MAX_ROUNDS                                                                                      \
    12 // fitting steps of a page before it is taken as decided (below the driver's passes)

// Messages.
#define MSG_FOOT_NEW_TEXT 1092
#define MSG_FOOT_TAGS 1125
#define MSG_FOOT_NOT_HERE 1127
#define MSG_FOOT_EDIT_LOST 1128

// Generated tags by number (parts of message 1125).
enum { FOOT_TAG_NUMBER = 7, FOOT_TAG_TEXT = 8 };

// Block flags of the generated paragraphs.
#define FOOT_NUMBER_FLAGS 0x0151
#define FOOT_TEXT_FLAGS 0x0150

// Settings flags (chapter_set.foot_words[0]).
enum {
    FOOTS_RESTART = 0x0002, // numbering starts anew on every page
    FOOTS_MARKS = 0x0004,   // the user's marks instead of numbers
    FOOTS_SUPER = 0x0008,   // reference set as superscript
    FOOTS_SUB = 0x0010      // reference set as subscript
};
// Mark-attribute values (the style word of the mark attributes).
enum { FOOT_ON_LINE = 1, FOOT_SUPERSCRIPT = 33, FOOT_SUBSCRIPT = 17 };

// States of the fitting loop.
enum {
    FOOT_DONE = 0,
    FOOT_FIRST = 1,     // first pass: try all footnotes wanted
    FOOT_BISECT = 2,    // between the lower and upper bound
    FOOT_SHRINK = 3,    // the frame loses one spacing step a round
    FOOT_RETRY = 4,     // a pass with the remembered height failed
    FOOT_DECIDED = -1,  // the next step makes the final pass
    FOOT_SPLIT = -2,    // decided, the last footnote split: shrink next
    FOOT_FINISHED = -3, // the next step only ends
    FOOT_NONE = -4      // no references but a footnote frame: a pass with none
};

// The fitting state of the page being formatted (reset per page).
struct FOOTSTATE {
    int placed, wanted, target;
    int lower, upper, fallback;
    int32_t height, smallest;
    int32_t step;          // one spacing step, at least 1
    int rounds;            // steps taken on this page
    int changed;           // numbering rewrote a trailer in the last pass
    int remembered;        // the pass uses the height of an earlier composition
    MEMHANDLE carry_block; // where the footnote text stopped: reference block,
    uint16_t carry_done;   // bytes of its text placed (this page included)
    uint16_t carry_offset; // and the offset of the reference
    MEMHANDLE chain_last;  // last block of the footnote frame's chain
    int last_multiline;    // the last footnote paragraph set on several lines
};
extern FOOTSTATE g_foot;

// A generated text paragraph's back-link to its reference.
struct FOOTLINK {
    MEMHANDLE para;      // the text paragraph
    MEMHANDLE ref_block; // block holding the reference
    uint16_t ref_offset; // offset of the reference's 26
    uint16_t done;       // bytes of the footnote text placed on earlier pages
};
// The back-link of a generated paragraph, null when it has none.
FOOTLINK *foot_link_of(MEMHANDLE para);

// ---- Settings ----
uint16_t foot_flags(void);
// Splits the number template at the placeholder (an empty template is the
// placeholder alone).
void foot_template(char *prefix, char *suffix);
// The number or mark text of footnote n (at most 4 characters, 0-padded to
// 4 bytes in out).
void foot_number_text(int n, uint8_t out[FOOT_MARK_CHARS]);

// ---- The reference item ----
// The reference at pos of a block's text: 1 with its text length (L - 1).
int foot_ref_at(const uint8_t *text, uint16_t len, uint16_t pos, uint16_t *text_length);

// Inserts a new reference at the text cursor (a caret in the page frame's
// text, not in table text; else alert 1127). 1 when inserted.
int foot_insert_ref(void);

// ---- Numbering ----
// Numbers the references of the block from start (before end while the
// state is 0 or 1) and creates their paragraphs; 1 when no trailer
// changed, 0 when one was rewritten.
int foot_renumber_para(NEARPTR page_frame, MEMHANDLE block, uint16_t start, uint16_t end);
// References from a position up to an end position (blocks flagged 0x04).
int foot_count_refs(MEMHANDLE block, uint16_t offset, MEMHANDLE end_block, uint16_t end_offset);
// The position of the reference after the first target references.
int foot_find_nth(MEMHANDLE block, uint16_t offset, MEMHANDLE *out_block, uint16_t *out_offset);
// The numbering start of a page: the largest start + count of the pages
// before it, at least the chapter's start number.
uint16_t foot_next_number(NEARPTR page);
void foot_count_inc(PAGEDATA *d);
uint16_t foot_number_base(const PAGEDATA *d);

// ---- The fitting loop ----
// The decision after a pass (placed and wanted counted); gives the state.
int foot_fit_step(int state, MEMHANDLE block, uint16_t offset);
// One step over the page frame just composed (ending at end); gives the
// next state.
int foot_place_step(int state, NEARPTR page, NEARPTR page_frame, MEMHANDLE end_block, uint16_t end_offset);
// Places the footnote frame with the height found at the page's last
// composition before the page frame is composed.
void foot_size_frame(NEARPTR page, NEARPTR page_frame, uint16_t height);
// Copies the page frame's margins and columns into the footnote frame and
// sets its rectangle from the page frame.
void foot_frame_geometry(int first, int fresh, NEARPTR page, NEARPTR page_frame, NEARPTR frame,
                         int left_page);
// Frees the footnote frame's generated text.
void foot_clear_frame(void);
// Whether the composed part of the page frame holds references, or a
// footnote frame stands on the page.
int foot_pending(NEARPTR page_frame);

// ---- Editing ----
// After an edit of a footnote's text paragraph: writes its text back into
// the reference. Gives flag, or 1 when the edit was written back. An edit
// whose reference cannot be found is refused with alert 1128 and the
// paragraph gets its previous text back.
int foot_commit_edit(int flag);
// Rewrites the back-links of the footnote paragraphs whose references lie
// in the block (after the carried reference when the block holds it).
void foot_relink(MEMHANDLE block, MEMHANDLE carried_block, uint16_t carried_offset);

// The generated tag of a number (FOOT_TAG_NUMBER, FOOT_TAG_TEXT).
NEARPTR foot_generated_tag(int n);

// Puts the footnote routines into the page driver's hooks.
void foot_install(void);
