// Text blocks: memory handles of the paged memory whose data is text in the
// stream encoding. The handle entry gives next and previous links, a type
// word (the TAGNODE of a block without paragraph index) and the flags below.
#pragma once

#include <cstdint>

#include "shell/lmmem.h"

enum {
    TB_LOCKED = 0x0001, // generated text; editing refuses it
    TB_GENERATED = 0x0002,
    TB_FOOTREFS = 0x0004,  // holds footnote references
    TB_NUMBERING = 0x0008, // generated numbering paragraph
    TB_FOOTNOTE = 0x0010,  // footnote text
    TB_KEPT = 0x0020,      // kept when a chain is freed
    TB_FIXED_TAG = 0x0040, // generated text whose tag cannot be changed
    TB_ANCHORS = 0x0080,   // holds frame-anchor items
    TB_TABLE_A = 0x0100,
    TB_TABLE_B = 0x0200,
    TB_HIDDEN = 0x0400,  // skipped by txt_next_block / txt_prev_block
    TB_INDEXED = 0x0800, // with TB_HIDDEN clear: carries a PARAINDEX
    TB_CHANGED = 0x8000  // changed since last composed
};

// Flag sets of generated text.
#define TB_HEADER_FOOTER_MARK 0x63
#define TB_CAPTION_LABEL_MARK 0x23
#define TB_NUMBERING_MARK 0x4B

#define MSG_TEXT_LOCKED 1119

// When the block is locked: alert 1119 and 1; else 0.
int txt_check_locked(MEMHANDLE block);
// Frees every block of the chain from block on, except blocks flagged
// TB_KEPT (which are walked past and stay allocated).
void txt_free_chain(MEMHANDLE block);
