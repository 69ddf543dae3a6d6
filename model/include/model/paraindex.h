// Paragraph index of a text block: a 20-byte head, one 10-byte entry per
// paragraph (tag and length), then the text. Indexed blocks hold table text,
// one paragraph per cell.
//
// Invariant: the text of paragraph i begins at text_start + the lengths of
// paragraphs 0..i-1, and text_start + the sum of all lengths is the length
// of the block's data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/textblock.h"

#pragma pack(push, 1)
struct PARAINDEX {
    uint16_t table_w0;    // kept for the table model
    uint16_t count;       // paragraph count
    uint16_t table_w4;    // kept for the table model
    uint16_t table_w6;    // kept for the table model
    uint16_t table_x;     // table model: the table's x
    uint16_t table_w10;   // kept for the table model
    uint16_t table_width; // table model: the table's width
    uint16_t table_rec;   // handle of the table's record block
    uint16_t table_end;   // handle of the table's end block
    uint16_t text_start;  // offset of the first paragraph's text in the data
};
struct PARAENTRY {
    uint16_t flags;     // low six bits: table-cell bits; 0xFFC0 survives an index rebuild
    uint16_t length;    // bytes of the paragraph's text, its closing 25 included
    uint16_t tag;       // near address of the paragraph's TAGNODE
    uint16_t cell_word; // table-cell word
    uint8_t cell_b8;    // table-cell byte
    uint8_t cell_b9;    // table-cell byte
};
#pragma pack(pop)
static_assert(sizeof(PARAINDEX) == 20, "PARAINDEX is 20 bytes");
static_assert(offsetof(PARAINDEX, count) == 2 && offsetof(PARAINDEX, table_x) == 8, "PARAINDEX layout");
static_assert(offsetof(PARAINDEX, table_width) == 12 && offsetof(PARAINDEX, table_rec) == 14,
              "PARAINDEX layout");
static_assert(offsetof(PARAINDEX, table_end) == 16 && offsetof(PARAINDEX, text_start) == 18,
              "PARAINDEX layout");
static_assert(sizeof(PARAENTRY) == 10, "PARAENTRY is 10 bytes");
static_assert(offsetof(PARAENTRY, length) == 2 && offsetof(PARAENTRY, tag) == 4, "PARAENTRY layout");
static_assert(offsetof(PARAENTRY, cell_word) == 6 && offsetof(PARAENTRY, cell_b9) == 9, "PARAENTRY layout");

#define PARAINDEX_BYTES 20
#define PARAENTRY_BYTES 10

// Results of pidx_check.
enum {
    PIDX_OK = 0,
    PIDX_SHORT_HEAD = 1, // data shorter than the head and its entries
    PIDX_BAD_START = 2,  // text start inside the entries or past the data
    PIDX_LENGTH_SUM = 3, // the paragraph lengths do not add up to the data
    PIDX_NO_PARA_END = 4 // a paragraph does not end with 25
};

// Checks an index in a block's data (for indexes read from outside: the
// clipboard, imports): the head and entries fit, the text start lies behind
// the entries, the lengths add up to the data and each paragraph ends with
// 25. PIDX_OK when sound.
int pidx_check(const uint8_t *data, uint16_t len);

// The same operations as the para_ calls below, on the bytes of an indexed
// block's data; each bounds itself by len.
PARAENTRY *pidx_entry(uint8_t *data, uint16_t len, uint16_t n);
int16_t pidx_index_at(const uint8_t *data, uint16_t len, uint16_t offset);
void pidx_range(const uint8_t *data, uint16_t len, int16_t n, uint16_t *start, uint16_t *length);

// Whether a block carries a paragraph index ((flags & 0xC00) == 0x800).
int para_is_indexed(MEMHANDLE block);

// Paragraph n's entry (host address, valid while nothing else is mapped), or
// null when the block is not indexed or n >= count.
PARAENTRY *para_entry(MEMHANDLE block, uint16_t n);
// The tag node of paragraph n; the block's type word when n is -1 or the
// entry does not exist.
uint16_t para_get_tag(MEMHANDLE block, int16_t n);
void para_set_tag_raw(MEMHANDLE block, int16_t n, uint16_t tag);
// As para_set_tag_raw, first marking the block changed when the paragraph
// moves between tags of different hyphenation modules while two different
// modules are loaded. Gives the tag.
uint16_t para_set_tag(MEMHANDLE block, int16_t n, uint16_t tag);
// The paragraph holding the byte at offset (count - 1 past the end); -1 when
// the block is 0 or not indexed.
int16_t para_index_at(MEMHANDLE block, uint16_t offset);
// Start and length of paragraph n; for -1 the whole block.
void para_range(MEMHANDLE block, int16_t n, uint16_t *start, uint16_t *length);
// para_index_at then para_range; gives nonzero for an indexed block.
int para_range_at(MEMHANDLE block, uint16_t offset, uint16_t *start, uint16_t *length);
// After an edit copy replaced old_block's bytes in new_block: adds the size
// difference to the paragraph at offset in new_block's index.
void para_adjust_length(MEMHANDLE old_block, MEMHANDLE new_block, uint16_t offset);
// The same adjustment as the memory manager's text edits report it: delta
// bytes went into (or out of) the paragraph at offset.
void para_adjust_hook(MEMHANDLE block, uint16_t offset, int32_t delta);
// Clears the changed bit and reports the flags; in an indexed block narrows
// [start, end] to the paragraph holding start. Gives the paragraph's tag.
uint16_t para_clip_range(MEMHANDLE block, uint16_t *start, uint16_t *end, uint16_t *flags);

// Neighbouring visible blocks (hidden blocks skipped); 0 past either end.
MEMHANDLE txt_next_block(MEMHANDLE block);
MEMHANDLE txt_prev_block(MEMHANDLE block);
// Next or previous paragraph position across visible blocks; n is -1 in an
// unindexed block. Gives the block, 0 past either end.
MEMHANDLE para_step(MEMHANDLE block, int16_t *n, int direction);
MEMHANDLE para_next(MEMHANDLE block, int16_t *n);
MEMHANDLE para_prev(MEMHANDLE block, int16_t *n);
