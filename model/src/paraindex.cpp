// Paragraph index: offsets to paragraphs, paragraph tags, stepping across
// the visible blocks of a chain.
#include "model/paraindex.h"

#include <cstring>

#include "model/mdlstate.h"
#include "model/ptag.h"
#include "model/txtstream.h"

// Reads and edits the index at the head of a text block: a header with a count and a text start,
// one entry per paragraph with its length and tag, then the text itself. The pidx functions work
// on plain bytes and a length; the para functions fetch those from a memory handle through
// index_data and pass them on. Paragraph number -1 stands for a whole block without an index, so
// callers can treat both kinds alike. Stepping moves along the chain of blocks when a number runs
// past its own block.
static const PARAINDEX *pidx_head(const uint8_t *data, uint16_t len) {
    if (!data || len < PARAINDEX_BYTES)
        return nullptr;
    return reinterpret_cast<const PARAINDEX *>(data);
}

// Entries that lie wholly inside the data.
static uint16_t pidx_usable_count(const uint8_t *data, uint16_t len) {
    const PARAINDEX *h = pidx_head(data, len);
    if (!h)
        return 0;
    // The stored count is capped by the room: a count of 5 in data that holds 3 entries gives 3.
    // The subtraction cannot wrap, since pidx_head has required a full header.
    uint32_t fit = ((uint32_t)len - PARAINDEX_BYTES) / PARAENTRY_BYTES;
    return (uint16_t)(h->count < fit ? h->count : fit);
}

// The tests build on each other, so their order matters. PIDX_SHORT_HEAD also covers entries that
// run past the data, and an index with no entries passes only when text_start equals len.
int pidx_check(const uint8_t *data, uint16_t len) {
    const PARAINDEX *h = pidx_head(data, len);
    if (!h)
        return PIDX_SHORT_HEAD;
    uint32_t entries_end = PARAINDEX_BYTES + (uint32_t)h->count * PARAENTRY_BYTES;
    if (entries_end > len)
        return PIDX_SHORT_HEAD;
    if (h->text_start < entries_end || h->text_start > len)
        return PIDX_BAD_START;
    const PARAENTRY *e = reinterpret_cast<const PARAENTRY *>(data + PARAINDEX_BYTES);
    uint32_t pos = h->text_start;
    for (uint16_t i = 0; i < h->count; i++) {
        // A zero length would let the second loop test the byte of the paragraph before, or one
        // ahead of the text.
        if (e[i].length == 0)
            return PIDX_LENGTH_SUM;
        pos += e[i].length;
    }
    // The lengths must end exactly at len, which also keeps the reads of data[pos - 1] below
    // inside the data.
    if (pos != len)
        return PIDX_LENGTH_SUM;
    pos = h->text_start;
    for (uint16_t i = 0; i < h->count; i++) {
        pos += e[i].length;
        if (data[pos - 1] != TXT_PARA_END)
            return PIDX_NO_PARA_END;
    }
    return PIDX_OK;
}

PARAENTRY *pidx_entry(uint8_t *data, uint16_t len, uint16_t n) {
    if (n >= pidx_usable_count(data, len))
        return nullptr;
    return reinterpret_cast<PARAENTRY *>(data + PARAINDEX_BYTES + (uint32_t)n * PARAENTRY_BYTES);
}

// Adds up lengths until the running end passes the offset. With text_start 20 and lengths 5 and 7,
// offset 24 gives 0 and 25 gives 1; an offset before the text gives 0 and one past the end gives
// the last paragraph.
int16_t pidx_index_at(const uint8_t *data, uint16_t len, uint16_t offset) {
    const PARAINDEX *h = pidx_head(data, len);
    if (!h)
        return -1;
    uint16_t count = pidx_usable_count(data, len);
    const PARAENTRY *e = reinterpret_cast<const PARAENTRY *>(data + PARAINDEX_BYTES);
    int16_t end = (int16_t)h->text_start;
    for (uint16_t i = 0; i < count; i++) {
        end = (int16_t)(end + e[i].length);
        if ((int16_t)offset < end)
            return (int16_t)i;
    }
    // Without usable entries this is -1, the number of a block without an index.
    return (int16_t)(count - 1);
}

// A negative n or a missing header gives the whole data. An n past the last entry gives the end of
// the last paragraph and length 0.
void pidx_range(const uint8_t *data, uint16_t len, int16_t n, uint16_t *start, uint16_t *length) {
    const PARAINDEX *h = pidx_head(data, len);
    if (n < 0 || !h) {
        *start = 0;
        *length = len;
        return;
    }
    uint16_t count = pidx_usable_count(data, len);
    const PARAENTRY *e = reinterpret_cast<const PARAENTRY *>(data + PARAINDEX_BYTES);
    uint16_t s = h->text_start;
    for (int16_t i = 0; i < n && i < (int16_t)count; i++)
        s = (uint16_t)(s + e[i].length);
    *start = s;
    *length = (uint16_t)n < count ? e[n].length : 0;
}

// ---- On memory handles ----

int para_is_indexed(MEMHANDLE block) {
    // The hidden bit must be clear, so a hidden block counts as not indexed even when it carries
    // TB_INDEXED.
    return block && (mem_h_flags(block) & (TB_INDEXED | TB_HIDDEN)) == TB_INDEXED;
}

// The data of an indexed block, unlocked (valid until the next mapping).
static uint8_t *index_data(MEMHANDLE block, uint16_t *len) {
    // len stays unset on this path, so callers test the pointer before they use it.
    if (!para_is_indexed(block))
        return nullptr;
    // The size first: reading it may map pages, the address must come last.
    *len = mem_h_size(block);
    uint8_t *d = mem_h_addr(block);
    if (!d)
        *len = 0;
    return d;
}

PARAENTRY *para_entry(MEMHANDLE block, uint16_t n) {
    uint16_t len;
    uint8_t *d = index_data(block, &len);
    return d ? pidx_entry(d, len, n) : nullptr;
}

// Falls back to the block's type word when n is negative, the block has no index or n has no
// entry. para_set_tag_raw falls back the same way, so both reach the same place.
uint16_t para_get_tag(MEMHANDLE block, int16_t n) {
    if (n >= 0) {
        PARAENTRY *e = para_entry(block, (uint16_t)n);
        if (e)
            return ptag_resolve(e->tag);
    }
    return ptag_resolve(mem_h_type(block));
}

void para_set_tag_raw(MEMHANDLE block, int16_t n, uint16_t tag) {
    if (n >= 0) {
        PARAENTRY *e = para_entry(block, (uint16_t)n);
        if (e) {
            e->tag = tag;
            return;
        }
    }
    mem_h_set_type(block, tag);
}

uint16_t para_set_tag(MEMHANDLE block, int16_t n, uint16_t tag) {
    // The old tag has to be read before the new one overwrites it.
    uint16_t old = para_get_tag(block, n);
    if (old && tag && g_model.hyph_modules_differ) {
        TAGNODE *a = tagnode_host(old);
        TAGNODE *b = tagnode_host(tag);
        // The exclusive or is nonzero when just one of the two tags has TAGF_HYPH_SECOND; then the
        // block is marked changed.
        if (a && b && ((a->flags ^ b->flags) & TAGF_HYPH_SECOND))
            mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) | TB_CHANGED));
    }
    para_set_tag_raw(block, n, tag);
    return tag;
}

int16_t para_index_at(MEMHANDLE block, uint16_t offset) {
    uint16_t len;
    uint8_t *d = index_data(block, &len);
    return d ? pidx_index_at(d, len, offset) : (int16_t)-1;
}

void para_range(MEMHANDLE block, int16_t n, uint16_t *start, uint16_t *length) {
    uint16_t len;
    uint8_t *d = index_data(block, &len);
    if (!d) {
        *start = 0;
        *length = block ? mem_h_size(block) : 0;
        return;
    }
    pidx_range(d, len, n, start, length);
}

int para_range_at(MEMHANDLE block, uint16_t offset, uint16_t *start, uint16_t *length) {
    int16_t n = para_index_at(block, offset);
    // An n of -1 makes para_range give the whole block, so the outputs are filled even when the
    // result is 0.
    para_range(block, n, start, length);
    return para_is_indexed(block);
}

// Adds delta to the length of the paragraph at offset; a result outside
// 0..65535 leaves the entry as it was.
static void pidx_adjust(MEMHANDLE block, uint16_t offset, int32_t delta) {
    uint16_t len;
    uint8_t *d = index_data(block, &len);
    if (!d)
        return;
    int16_t n = pidx_index_at(d, len, offset);
    PARAENTRY *e = n >= 0 ? pidx_entry(d, len, (uint16_t)n) : nullptr;
    if (!e)
        return;
    // Worked out in 32 bits so that 65530 + 10 is seen as too large instead of wrapping to 4.
    int32_t l = (int32_t)e->length + delta;
    if (l >= 0 && l <= 0xFFFF)
        e->length = (uint16_t)l;
}

// Gives the whole size difference to one paragraph: 400 bytes grown to 412 adds 12. The new block
// must still hold the old length there, and no other paragraph may have changed size.
void para_adjust_length(MEMHANDLE old_block, MEMHANDLE new_block, uint16_t offset) {
    pidx_adjust(new_block, offset, (int32_t)mem_h_size(new_block) - (int32_t)mem_h_size(old_block));
}

void para_adjust_hook(MEMHANDLE block, uint16_t offset, int32_t delta) {
    pidx_adjust(block, offset, delta);
}

uint16_t para_clip_range(MEMHANDLE block, uint16_t *start, uint16_t *end, uint16_t *flags) {
    uint16_t f = mem_h_flags(block);
    *flags = f;
    // The caller gets the flags as they were before TB_CHANGED is cleared here.
    mem_h_set_flags(block, (uint16_t)(f & ~TB_CHANGED));
    if (!para_is_indexed(block))
        return mem_h_type(block);
    int16_t n = para_index_at(block, *start);
    uint16_t ps, pl;
    para_range(block, n, &ps, &pl);
    if (*start < ps)
        *start = ps;
    // The end is inclusive: a paragraph at 20 with length 10 limits it to 29. Length 0 leaves the
    // end alone, as there is no last byte.
    if (pl && *end > (uint16_t)(ps + pl - 1))
        *end = (uint16_t)(ps + pl - 1);
    return para_get_tag(block, n);
}

MEMHANDLE txt_next_block(MEMHANDLE block) {
    // A chain is bounded by the handle space; the count stops a looped chain.
    for (unsigned guard = 0; block && guard < 65536u; guard++) {
        block = mem_h_next(block);
        if (block && !(mem_h_flags(block) & TB_HIDDEN))
            return block;
    }
    return 0;
}

MEMHANDLE txt_prev_block(MEMHANDLE block) {
    for (unsigned guard = 0; block && guard < 65536u; guard++) {
        block = mem_h_prev(block);
        if (block && !(mem_h_flags(block) & TB_HIDDEN))
            return block;
    }
    return 0;
}

static int16_t para_count(MEMHANDLE block) {
    uint16_t len;
    uint8_t *d = index_data(block, &len);
    return d ? (int16_t)pidx_usable_count(d, len) : (int16_t)0;
}

// Moves within the block first, then to the next visible one. In a block of 3 paragraphs, going
// forward from 2 enters the next block at 0; going back enters a block at its last paragraph. At
// the chain's end the result is 0 and *n keeps its value.
MEMHANDLE para_step(MEMHANDLE block, int16_t *n, int direction) {
    if (!block)
        return 0;
    if (para_is_indexed(block)) {
        int32_t m = (int32_t)*n + direction;
        if (m >= 0 && m < para_count(block)) {
            *n = (int16_t)m;
            return block;
        }
    }
    MEMHANDLE b = direction > 0 ? txt_next_block(block) : txt_prev_block(block);
    if (!b)
        return 0;
    if (para_is_indexed(b))
        *n = direction > 0 ? (int16_t)0 : (int16_t)(para_count(b) - 1);
    else
        *n = -1;
    return b;
}

MEMHANDLE para_next(MEMHANDLE block, int16_t *n) {
    return para_step(block, n, 1);
}
MEMHANDLE para_prev(MEMHANDLE block, int16_t *n) {
    return para_step(block, n, -1);
}
