// The text chains of the private clipboard formats, the text format with
// its plain-text twin, the keeping of other programs' clipboard formats and
// the trailer of metafiles made from the clipboard.
#include <cstring>

#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/edit.h"
#include "edit/undo.h"
#include "lmwinlib/lmwinlib.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/table.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmfile.h"

namespace {

// No chain in a block of 64 KB holds more records than this.
constexpr unsigned kChainGuard = CLIP_BLOCK_LIMIT / CLIPBLOCKREC_BYTES + 1;
// The longest paragraph made from one line of plain text; longer lines go
// on in further paragraphs.
constexpr uint32_t kPlainBlock = 8000;

// Words are stored low byte first and read byte by byte, so an odd offset in a block is fine: the
// bytes 34 12 (hex) give 0x1234.
uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
void set16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// The editing fault switch of the tests counts the blocks made here too.
bool alloc_fault(void) {
    // A negative countdown means the switch is off. With 2, two allocations go through and the
    // third fails; the count is then -1, so a single failure is injected for each setting.
    if (ed_fault_countdown < 0)
        return false;
    return ed_fault_countdown-- == 0;
}

HWND clip_owner(void) {
    HWND w = lmw_main_window(0);
    return w && IsWindow(w) ? w : nullptr;
}

// The body list's own default comes first, else the list's first tag. The result is 0 when the
// list has neither, so callers can still end up with no tag.
NEARPTR default_tag(void) {
    const TAGLIST &l = tag_lists[TAGLIST_BODY];
    return l.deflt ? l.deflt : l.first;
}

// A tag's name into a 16-byte slot (empty when there is no tag).
void tag_name(NEARPTR tag, char *slot) {
    // Zeroing the whole slot first keeps stale bytes off the clipboard and supplies the NUL, since
    // at most 15 characters are copied over it.
    std::memset(slot, 0, CLIP_NAME_BYTES);
    const TAGREC *r = tag ? tagrec_host(ptag_resolve(tag)) : nullptr;
    if (r)
        std::memcpy(slot, r->name, strnlen(r->name, CLIP_NAME_BYTES - 1));
}

// A name read from a slot: at most 15 characters, NUL-terminated.
void slot_name(const uint8_t *slot, char *name) {
    size_t n = strnlen(reinterpret_cast<const char *>(slot), CLIP_NAME_BYTES - 1);
    std::memcpy(name, slot, n);
    name[n] = 0;
}

// A block's type is either a small table kind or a paragraph tag reference, so the table flags are
// tested together with the number.
bool is_table_block(MEMHANDLE b) {
    return (mem_h_flags(b) & (TB_TABLE_A | TB_TABLE_B)) && mem_h_type(b) <= CLIPBK_TABLE_END;
}

// The size test comes last and lets callers read the fixed fields of the record without checking
// them again.
bool is_table_record(MEMHANDLE b) {
    return is_table_block(b) && mem_h_type(b) == CLIPBK_TABLE_REC && !para_is_indexed(b) &&
           mem_h_size(b) >= sizeof(TBLREC);
}

// The tags a block names inside its data, in order: the paragraphs of an
// index, the ruling entries of a table record.
std::vector<NEARPTR> named_tags(MEMHANDLE b) {
    // The writer stores one name for each tag returned here and the reader matches names to
    // entries by position, so both must walk the entries in this order. A block without an address
    // names nothing.
    std::vector<NEARPTR> tags;
    const uint8_t *d = mem_h_addr(b);
    uint16_t size = mem_h_size(b);
    if (!d)
        return tags;
    // The entry count is the word at byte 2, and the tag is the word at byte 4 of an entry.
    // Entries that would run past the block's size are left out.
    if (para_is_indexed(b) && size >= PARAINDEX_BYTES) {
        uint16_t count = get16(d + 2);
        for (uint32_t i = 0; i < count && PARAINDEX_BYTES + (i + 1) * PARAENTRY_BYTES <= size; i++)
            tags.push_back(get16(d + PARAINDEX_BYTES + i * PARAENTRY_BYTES + 4));
    } else if (is_table_record(b)) {
        // Bytes 82 and 84 of the record give the offset and the count of the ruling entries. An
        // entry takes 10 bytes and starts with its tag.
        uint16_t at = get16(d + 82), count = get16(d + 84);
        for (uint32_t i = 0; i < count && at + (i + 1) * 10u <= size; i++)
            tags.push_back(get16(d + at + i * 10));
    }
    return tags;
}

} // namespace

// ---- The chain writer and reader ----

uint32_t clip_chain_area(MEMHANDLE block) {
    // The data bytes plus one 16-byte slot for each named tag: a block of 100 bytes naming 3 tags
    // takes 148. This must equal the distance clip_chain_write advances, because callers size the
    // output from it.
    return mem_h_size(block) + (uint32_t)named_tags(block).size() * CLIP_NAME_BYTES;
}

// Writes the record at rec and the data with its names at data_pos, then returns the position
// behind them, which the caller passes in as data_pos for the next block. The output must already
// have its full size; nothing is grown here.
uint32_t clip_chain_write(std::vector<uint8_t> &out, size_t rec, uint32_t data_pos, MEMHANDLE block) {
    CLIPBLOCKREC r{};
    // A table block leaves the first tag character 0 and puts its kind in the second. The reader
    // tells table kinds from named paragraphs by that first character.
    if (is_table_block(block)) {
        r.tag[1] = (char)mem_h_type(block);
    } else {
        NEARPTR tag = mem_h_type(block);
        tag_name(tag, r.tag);
        // A paragraph whose tag yields no name travels under the default tag's name. If that is
        // empty too, the reader substitutes the default tag of its own chapter.
        if (!r.tag[0])
            tag_name(default_tag(), r.tag);
    }
    std::vector<NEARPTR> tags = named_tags(block);
    uint16_t size = mem_h_size(block);
    r.flags = mem_h_flags(block);
    // The position is kept in 16 bits, which is why the text and table images are refused once
    // their total reaches CLIP_BLOCK_LIMIT.
    r.data = (uint16_t)data_pos;
    r.length = size;
    r.names = (uint16_t)(tags.size() * CLIP_NAME_BYTES);
    std::memcpy(out.data() + rec, &r, sizeof r);
    const uint8_t *d = mem_h_addr(block);
    if (d && size)
        std::memcpy(out.data() + data_pos, d, size);
    uint32_t at = data_pos + size;
    for (NEARPTR t : tags) {
        tag_name(t, reinterpret_cast<char *>(out.data() + at));
        at += CLIP_NAME_BYTES;
    }
    return at;
}

// Frees from first up to last and not beyond, taking the next handle before its block is freed.
// The result code is left alone, so a caller can still return it afterwards.
void clip_chain_free(CLIPREAD *r) {
    MEMHANDLE b = r->first;
    for (unsigned guard = 0; b && guard < kChainGuard; guard++) {
        MEMHANDLE next = b == r->last ? 0 : mem_h_next(b);
        mem_h_free(b);
        b = next;
    }
    r->first = r->last = r->table_rec = r->before_table = 0;
}

// Checks one record, then adds its block to the end of the chain in r. Records must be read in
// order, since blocks are linked behind r->last and a table's end block refers back to its record.
// After a failure the caller frees what was built with clip_chain_free.
int clip_chain_read(CLIPREAD *r, uint32_t rec) {
    auto fail = [r](int code) {
        r->result = code;
        return code;
    };
    // Subtracting after the first test avoids a sum that could wrap for a large rec.
    if (rec > r->size || r->size - rec < CLIPBLOCKREC_BYTES)
        return fail(CLIPR_BAD);
    CLIPBLOCKREC cr;
    std::memcpy(&cr, r->blk + rec, sizeof cr);
    // The sum is made in 32 bits: three 16-bit values reach at most 196605, so it cannot wrap and
    // slip under the size. Empty blocks and partial name slots are refused as well.
    uint32_t end = (uint32_t)cr.data + cr.length + cr.names;
    if (cr.length == 0 || end > r->size || cr.names % CLIP_NAME_BYTES)
        return fail(CLIPR_BAD);
    const uint8_t *data = r->blk + cr.data;
    const uint8_t *names = data + cr.length;
    uint16_t nnames = (uint16_t)(cr.names / CLIP_NAME_BYTES);
    // A block that is also hidden is not treated as an index, so it may carry no names.
    bool indexed = (cr.flags & (TB_INDEXED | TB_HIDDEN)) == TB_INDEXED;
    // The count inside the data is compared with the number of names after pidx_check has accepted
    // the index. The loop that patches the entries later relies on both.
    if (indexed && (pidx_check(data, cr.length) != PIDX_OK || get16(data + 2) != nnames))
        return fail(CLIPR_BAD);
    // The block's type: a paragraph tag by name, or one of the table kinds.
    uint16_t type;
    if (cr.tag[0]) {
        char name[CLIP_NAME_BYTES];
        slot_name(reinterpret_cast<const uint8_t *>(cr.tag), name);
        // Tags travel by name because references belong to one chapter. The name is looked up here
        // and added if it is new, with the default tag when that yields 0.
        type = ptag_find_or_add(default_tag(), name);
        if (!type)
            type = default_tag();
    } else if (!(cr.flags & (TB_TABLE_A | TB_TABLE_B))) {
        type = default_tag(); // a paragraph whose tag had no name
    } else if ((uint8_t)cr.tag[1] <= CLIPBK_TABLE_END) {
        type = (uint8_t)cr.tag[1];
    } else {
        return fail(CLIPR_BAD);
    }
    // The test of the name keeps a paragraph tag whose reference equals the table record number
    // from being read as a table record.
    bool table_rec = !indexed && type == CLIPBK_TABLE_REC && !cr.tag[0];
    if (table_rec && cr.length < sizeof(TBLREC))
        return fail(CLIPR_BAD);
    if (table_rec) {
        // The ruling entries must match the names in number and lie inside the data: with an
        // offset of 100 and 4 entries, the length must be at least 140. Checking before the
        // allocation means a bad record adds no block.
        uint16_t at = get16(data + 82), count = get16(data + 84);
        if (count != nnames || (uint32_t)at + count * 10u > cr.length)
            return fail(CLIPR_BAD);
    } else if (!indexed && nnames) {
        return fail(CLIPR_BAD);
    }
    // An injected failure takes the same path as a real one, with the chain so far left for the
    // caller to free.
    MEMHANDLE h = alloc_fault() ? 0 : mem_h_alloc(type, cr.length);
    if (!h)
        return fail(CLIPR_MEMORY);
    mem_h_set_type(h, type);
    mem_h_set_flags(h, cr.flags);
    mem_h_set_next(h, 0);
    mem_h_set_prev(h, 0);
    // The block joins the chain before it is locked and filled, so a failed lock below still
    // leaves it where clip_chain_free finds it.
    if (r->last)
        mem_h_link_after(r->last, h);
    else
        r->first = h;
    // If this block proves to be a table record, the block before it is where the end block later
    // starts its walk.
    MEMHANDLE before = r->last;
    r->last = h;
    uint8_t *d = mem_lock(h, 1);
    if (!d)
        return fail(CLIPR_LOCK);
    std::memcpy(d, data, cr.length);
    mem_lock(h, 0);
    // The tag references inside the data are this chapter's.
    char name[CLIP_NAME_BYTES];
    if (indexed) {
        // The block's address is fetched again after each lookup, as adding a tag may allocate
        // memory, and a pointer taken earlier should not be relied on. An empty name gives the
        // default tag.
        for (uint16_t i = 0; i < nnames; i++) {
            slot_name(names + i * CLIP_NAME_BYTES, name);
            NEARPTR tag = name[0] ? ptag_find_or_add(default_tag(), name) : 0;
            if (uint8_t *p = mem_h_addr(h))
                set16(p + PARAINDEX_BYTES + i * PARAENTRY_BYTES + 4, tag ? tag : default_tag());
        }
    } else if (table_rec) {
        // The offset is read from the source data, which the check above has already bounded. The
        // tag replaces the first word of the 10-byte entry.
        uint16_t at = get16(data + 82);
        for (uint16_t i = 0; i < nnames; i++) {
            slot_name(names + i * CLIP_NAME_BYTES, name);
            NEARPTR tag = tbl_generated_tag(name);
            if (uint8_t *p = mem_h_addr(h))
                set16(p + at + i * 10, tag);
        }
        // Three names of up to 14 characters sit in the record itself, each with its tag in the
        // word behind it: the name at 4 has its tag at 18, just before the name at 20. An empty
        // name gets tag 0, not the default.
        for (uint16_t field : {4, 20, 36}) {
            char own[15];
            size_t n = strnlen(reinterpret_cast<const char *>(data + field), 14);
            std::memcpy(own, data + field, n);
            own[n] = 0;
            NEARPTR tag = own[0] ? tbl_generated_tag(own) : 0;
            if (uint8_t *p = mem_h_addr(h))
                set16(p + field + 14, tag);
        }
        r->table_rec = h;
        r->before_table = before;
    } else if (type == CLIPBK_TABLE_END && !cr.tag[0] && r->table_rec) {
        // The rows of the table name its record and end blocks.
        MEMHANDLE b = r->before_table ? r->before_table : r->first;
        // The walk runs from the block before the table record up to the new end block, which is
        // already linked. The table record itself is skipped; indexed blocks get the two handles
        // at bytes 14 and 16.
        for (unsigned guard = 0; b && guard < kChainGuard; guard++) {
            if (b != r->table_rec && para_is_indexed(b) && mem_h_size(b) >= PARAINDEX_BYTES)
                if (uint8_t *p = mem_h_addr(b)) {
                    set16(p + 14, r->table_rec);
                    set16(p + 16, h);
                }
            if (b == h)
                break;
            b = mem_h_next(b);
        }
        // Clearing both lets another table follow in the same chain, and an end block without a
        // record of its own then changes no rows.
        r->table_rec = r->before_table = 0;
    }
    return 0;
}

// Appends a chain to out: a count, a 32-bit data size in two words, the records, then the data.
// Data positions count from the start of out, not of this piece, so the reader must be given the
// same base.
uint16_t clip_chain_put(std::vector<uint8_t> &out, MEMHANDLE first) {
    std::vector<MEMHANDLE> blocks;
    uint32_t total = 0;
    for (MEMHANDLE b = first; b && blocks.size() < kChainGuard; b = mem_h_next(b)) {
        blocks.push_back(b);
        total += clip_chain_area(b);
    }
    size_t head = out.size();
    out.resize(head + 6 + blocks.size() * CLIPBLOCKREC_BYTES + total);
    set16(out.data() + head, (uint16_t)blocks.size());
    set16(out.data() + head + 2, (uint16_t)total);
    set16(out.data() + head + 4, (uint16_t)(total >> 16));
    uint32_t data = (uint32_t)(head + 6 + blocks.size() * CLIPBLOCKREC_BYTES);
    for (size_t i = 0; i < blocks.size(); i++)
        data = clip_chain_write(out, head + 6 + i * CLIPBLOCKREC_BYTES, data, blocks[i]);
    // The count is stored a second time, 26 bytes into the first record. This has to follow the
    // loop, since writing the records would overwrite it.
    if (!blocks.empty())
        set16(out.data() + head + 6 + 26, (uint16_t)blocks.size());
    return (uint16_t)blocks.size();
}

// Reads a piece in the layout of clip_chain_put, where pos is its start within blk. On success pos
// moves behind the piece and the caller owns the chain in first; on failure first is 0.
int clip_chain_get(const uint8_t *blk, uint32_t size, uint32_t *pos, MEMHANDLE *first) {
    *first = 0;
    if (*pos > size || size - *pos < 2)
        return CLIPR_BAD;
    uint16_t n = get16(blk + *pos);
    if (n == 0) {
        *pos += 2;
        return 0;
    }
    if (size - *pos < 6u + (uint32_t)n * CLIPBLOCKREC_BYTES)
        return CLIPR_BAD;
    // The low word comes first: 0x1000 followed by 1 makes 0x11000, or 69632 bytes.
    uint32_t total = get16(blk + *pos + 2) | (uint32_t)get16(blk + *pos + 4) << 16;
    CLIPREAD r{blk, size, 0, 0, 0, 0, 0};
    uint32_t recs = *pos + 6;
    for (uint16_t i = 0; i < n; i++)
        if (clip_chain_read(&r, recs + i * CLIPBLOCKREC_BYTES)) {
            // The code of the failed record stays in r.result, as clip_chain_free clears just the
            // handles.
            clip_chain_free(&r);
            return r.result;
        }
    *pos = recs + n * CLIPBLOCKREC_BYTES + total;
    if (*pos > size) {
        clip_chain_free(&r);
        return CLIPR_BAD;
    }
    *first = r.first;
    return 0;
}

// ---- The text format ----

namespace {

// The blocks of a range in order; empty when the chain does not reach its
// last block.
std::vector<MEMHANDLE> range_blocks(const TEXTRANGE *range) {
    std::vector<MEMHANDLE> v;
    if (!range || !range->held || !range->first || !range->last)
        return v;
    // Reaching the last block is the sole way to a non-empty result, so a range whose ends are in
    // different chains is treated like an empty one.
    for (MEMHANDLE b = range->first; b && v.size() < kChainGuard; b = mem_h_next(b)) {
        v.push_back(b);
        if (b == range->last)
            return v;
    }
    v.clear();
    return v;
}

} // namespace

int clip_text_image(const TEXTRANGE *range, std::vector<uint8_t> &out) {
    out.clear();
    std::vector<MEMHANDLE> blocks = range_blocks(range);
    if (blocks.empty())
        return 0;
    // The full size is worked out beforehand, because clip_chain_write copies into place without
    // growing the vector.
    uint32_t total = CLIP_TEXT_HEAD + (uint32_t)blocks.size() * CLIPBLOCKREC_BYTES;
    for (MEMHANDLE b : blocks)
        total += clip_chain_area(b);
    if (total >= CLIP_BLOCK_LIMIT)
        return 0;
    out.resize(total);
    set16(out.data(), (uint16_t)blocks.size());
    // The first and last blocks are stored whole, and these two offsets tell where the selection
    // starts in the one and ends in the other.
    set16(out.data() + 2, range->start);
    set16(out.data() + 4, range->end);
    uint32_t data = CLIP_TEXT_HEAD + (uint32_t)blocks.size() * CLIPBLOCKREC_BYTES;
    for (size_t i = 0; i < blocks.size(); i++)
        data = clip_chain_write(out, CLIP_TEXT_HEAD + i * CLIPBLOCKREC_BYTES, data, blocks[i]);
    return 1;
}

// Builds the plain-text twin from the visible blocks, in the ANSI character set. It returns 0 for
// an unusable range or when the text with its closing NUL reaches the block limit.
int clip_cftext_image(const TEXTRANGE *range, std::vector<uint8_t> &out) {
    out.clear();
    std::vector<MEMHANDLE> blocks = range_blocks(range);
    if (blocks.empty())
        return 0;
    size_t sep_at = SIZE_MAX; // where the separator after the last paragraph starts
    for (MEMHANDLE b : blocks) {
        if ((mem_h_flags(b) & TB_HIDDEN) || !mem_h_addr(b))
            continue;
        std::vector<uint8_t> t(mem_h_addr(b), mem_h_addr(b) + mem_h_size(b));
        uint16_t len = (uint16_t)t.size();
        bool indexed = para_is_indexed(b);
        // The range's start applies to its first block and its end to its last; blocks between are
        // taken whole. In a range within one block, both limits apply to that block.
        uint16_t from = b == range->first ? range->start : 0;
        uint16_t to = b == range->last && range->end < len ? range->end : len;
        // The word at byte 18 of an indexed block is where its text starts. Moving up to it keeps
        // the index bytes before it from being read as characters.
        if (indexed && len >= PARAINDEX_BYTES && from < get16(t.data() + 18))
            from = get16(t.data() + 18);
        uint16_t pos = from;
        // Both the guard and the forced step at the end of the loop make sure the walk finishes,
        // even if txt_step does not move on.
        for (unsigned guard = 0; pos < to && guard <= len; guard++) {
            uint16_t next = pos;
            int c = txt_step(t.data(), len, pos, &next);
            if (c < 0)
                break;
            if (c >= 32) {
                // Any visible output after a separator clears its mark, so separators inside the
                // text are kept. Other control codes produce nothing and leave the mark as it is.
                out.push_back((uint8_t)lmw_prog_to_ansi_char(c));
                sep_at = SIZE_MAX;
            } else if (c == TXT_TAB) {
                out.push_back(TXT_TAB);
                sep_at = SIZE_MAX;
            } else if (c == TXT_PARA_END) {
                // Paragraph ends become tabs in an indexed block and line breaks elsewhere, so the
                // pieces of one indexed block stay on one line.
                sep_at = out.size();
                if (indexed) {
                    out.push_back(TXT_TAB);
                } else {
                    out.push_back('\r');
                    out.push_back('\n');
                }
            }
            if (next <= pos)
                next = (uint16_t)(pos + 1);
            pos = next;
        }
    }
    // Drops just the last separator: paragraphs A and B first give A, CR, LF, B, CR, LF, and
    // cutting at 4 leaves B without a line break.
    if (sep_at != SIZE_MAX)
        out.resize(sep_at);
    out.push_back(0);
    return out.size() < CLIP_BLOCK_LIMIT;
}

// Rebuilds the chain from the layout clip_text_image writes. On success the caller owns the blocks
// in out; on failure all that were built are freed and out stays empty.
int clip_text_from_block(const uint8_t *blk, uint32_t size, TEXTRANGE *out) {
    *out = TEXTRANGE{};
    if (!blk || size < CLIP_TEXT_HEAD)
        return 0;
    uint16_t n = get16(blk), start = get16(blk + 2), end = get16(blk + 4);
    if (n == 0 || (size - CLIP_TEXT_HEAD) / CLIPBLOCKREC_BYTES < n)
        return 0;
    CLIPREAD r{blk, size, 0, 0, 0, 0, 0};
    for (uint16_t i = 0; i < n; i++)
        if (clip_chain_read(&r, CLIP_TEXT_HEAD + (uint32_t)i * CLIPBLOCKREC_BYTES)) {
            clip_chain_free(&r);
            return 0;
        }
    // The offsets come from the clipboard, so they are tested against the rebuilt blocks before
    // being used as positions. An end before the start is an error when both lie in the same
    // block.
    if (start > mem_h_size(r.first) || end > mem_h_size(r.last) || (r.first == r.last && end < start)) {
        clip_chain_free(&r);
        return 0;
    }
    *out = TEXTRANGE{1, r.first, start, r.last, end};
    return 1;
}

int clip_text_from_ansi(const uint8_t *text, uint32_t size, TEXTRANGE *out) {
    *out = TEXTRANGE{};
    if (!text)
        return 0;
    NEARPTR tag = default_tag();
    MEMHANDLE first = 0, last = 0;
    std::vector<uint8_t> line;
    bool ok = true;
    // Closes the collected line with a paragraph end and links it as a new block. Failure is
    // reported through ok, which stops the loop below.
    auto flush = [&]() {
        line.push_back(TXT_PARA_END);
        MEMHANDLE h = alloc_fault() ? 0 : mem_h_alloc(tag, (uint32_t)line.size());
        uint8_t *d = h ? mem_lock(h, 1) : nullptr;
        if (!d) {
            // This block is not in the chain yet, so the cleanup at the end would miss it.
            if (h)
                mem_h_free(h);
            ok = false;
            return;
        }
        std::memcpy(d, line.data(), line.size());
        mem_lock(h, 0);
        mem_h_set_type(h, tag);
        mem_h_set_flags(h, TB_CHANGED);
        mem_h_set_next(h, 0);
        mem_h_set_prev(h, 0);
        if (last)
            mem_h_link_after(last, h);
        else
            first = h;
        last = h;
        line.clear();
    };
    // The loop runs one step past the text, where c is 0, so a last line without a line break is
    // stored too. Text ending in a line break therefore yields a final empty paragraph, and empty
    // text yields one.
    for (uint32_t i = 0; ok && i <= size; i++) {
        uint8_t c = i < size ? text[i] : 0;
        if (c == 0 || c == '\n') {
            flush();
            if (c == 0)
                break;
            continue;
        }
        // Characters with no counterpart in the program's set are dropped, as are control codes
        // other than the tab. Dropping the carriage return makes CR LF count as one break.
        if (c >= 32) {
            int16_t p = lmw_ansi_to_prog_char(c);
            if (p >= 32 && p <= 255)
                line.push_back((uint8_t)p);
        } else if (c == TXT_TAB) {
            line.push_back(TXT_TAB);
        }
        // At 7999 characters the line is stored, and the paragraph end makes the block exactly
        // 8000 bytes.
        if (line.size() + 1 >= kPlainBlock)
            flush();
    }
    if (!ok || !first) {
        // The reader state is filled in by hand here so that clip_chain_free can release the
        // partial chain.
        CLIPREAD r{nullptr, 0, first, last, 0, 0, 0};
        clip_chain_free(&r);
        return 0;
    }
    *out = TEXTRANGE{1, first, 0, last, (uint16_t)(mem_h_size(last) - 1)};
    return 1;
}

// ---- The clipboard itself ----

UINT clip_format_id(int index) {
    // The cached number is trusted only while Windows still reports this name for it; otherwise
    // the name is registered again. Registering a known name returns its existing number, so all
    // programs using the name agree.
    const char *name = clip_format_name(index);
    if (!name)
        return 0;
    char have[32] = {};
    UINT id = clip_format_ids[index];
    if (!id || GetClipboardFormatName(id, have, sizeof have) <= 0 || std::strcmp(have, name) != 0)
        clip_format_ids[index] = (uint16_t)RegisterClipboardFormat(name);
    return clip_format_ids[index];
}

// Returns a copy, because the memory belongs to the clipboard and must not be used after it is
// closed. The copy can be longer than what was stored, as GlobalSize may round up, so readers go
// by the counts in the data.
std::vector<uint8_t> clip_read_format(int index) {
    std::vector<uint8_t> out;
    UINT id = clip_format_id(index);
    if (!id || !IsClipboardFormatAvailable(id) || !OpenClipboard(clip_owner()))
        return out;
    HANDLE h = GetClipboardData(id);
    const uint8_t *p = h ? static_cast<const uint8_t *>(GlobalLock(h)) : nullptr;
    if (p) {
        out.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

HGLOBAL clip_global(const std::vector<uint8_t> &bytes) {
    // One byte more than the data is asked for, and zero filling makes it a closing NUL.
    // GlobalCompact tells the largest free block, so a request too large for it ends before the
    // allocation.
    if (bytes.size() + 1 > CLIP_BLOCK_LIMIT || GlobalCompact((DWORD)bytes.size() + 1) < bytes.size() + 1)
        return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 1);
    if (!h)
        return nullptr;
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Takes over the blocks whatever happens: Windows owns those it accepts, and the rest are freed
// here, so the caller must not free them. The other formats are saved first, since EmptyClipboard
// destroys them.
int clip_put(const UINT *formats, const HGLOBAL *blocks, int n) {
    clip_foreign_save();
    bool ok = OpenClipboard(clip_owner()) != 0;
    if (ok) {
        EmptyClipboard();
        for (int i = 0; i < n; i++)
            if (!SetClipboardData(formats[i], blocks[i])) {
                GlobalFree(blocks[i]);
                ok = false;
            }
        CloseClipboard();
        return ok;
    }
    for (int i = 0; i < n; i++)
        GlobalFree(blocks[i]);
    return 0;
}

extern "C" {

// A list of format and handle pairs, null when nothing is kept. The copied blocks belong to this
// list until clip_foreign_restore hands them to the clipboard or clip_foreign_free releases them.
HGLOBAL clip_foreign_saved = nullptr;

void clip_foreign_free(void) {
    if (!clip_foreign_saved)
        return;
    const uintptr_t *q = static_cast<const uintptr_t *>(GlobalLock(clip_foreign_saved));
    size_t n = GlobalSize(clip_foreign_saved) / (2 * sizeof(uintptr_t));
    // The block's size limits the walk, but the format of 0 ends it, because GlobalAlloc may have
    // rounded the size up.
    for (size_t i = 0; q && i < n && q[2 * i]; i++)
        GlobalFree(reinterpret_cast<HGLOBAL>(q[2 * i + 1]));
    GlobalUnlock(clip_foreign_saved);
    GlobalFree(clip_foreign_saved);
    clip_foreign_saved = nullptr;
}

// Replaces any earlier saved list, which is gone even if the clipboard cannot be opened now.
// Returns 1 when at least one format was kept.
int clip_foreign_save(void) {
    if (clip_undo_on == 1)
        undo_free();
    clip_foreign_free();
    if (!OpenClipboard(clip_owner()))
        return 0;
    // The list holds (format, handle) pairs and ends with a format of 0.
    std::vector<uintptr_t> pairs;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        // These formats cannot be kept by copying bytes: they are graphics handles, hold a handle
        // inside their memory, or are drawn by their owner.
        if (f == CF_BITMAP || f == CF_METAFILEPICT || f == CF_PALETTE || f == CF_OWNERDISPLAY ||
            f == CF_DSPBITMAP || f == CF_DSPMETAFILEPICT)
            continue;
        HANDLE data = GetClipboardData(f);
        size_t size = data ? GlobalSize(data) : 0;
        const void *from = size ? GlobalLock(data) : nullptr;
        HGLOBAL copy = from ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
        void *to = copy ? GlobalLock(copy) : nullptr;
        if (from && to)
            std::memcpy(to, from, size);
        if (from)
            GlobalUnlock(data);
        if (to)
            GlobalUnlock(copy);
        if (!to) {
            if (copy)
                GlobalFree(copy);
            // A source that locked but got no usable copy points to a lack of memory; the pairs
            // gathered so far are still kept. A format without readable data is merely skipped.
            if (from)
                break; // out of memory ends the walk
            continue;
        }
        pairs.push_back(f);
        pairs.push_back(reinterpret_cast<uintptr_t>(copy));
    }
    CloseClipboard();
    if (pairs.empty())
        return 0;
    pairs.push_back(0);
    pairs.push_back(0);
    clip_foreign_saved = GlobalAlloc(GMEM_MOVEABLE, pairs.size() * sizeof(uintptr_t));
    uintptr_t *p = clip_foreign_saved ? static_cast<uintptr_t *>(GlobalLock(clip_foreign_saved)) : nullptr;
    if (!p) {
        // Without a list nothing would own the copies, so they are freed here one by one. The
        // closing pair has format 0 and is passed over.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs[i])
                GlobalFree(reinterpret_cast<HGLOBAL>(pairs[i + 1]));
        if (clip_foreign_saved)
            GlobalFree(clip_foreign_saved);
        clip_foreign_saved = nullptr;
        return 0;
    }
    std::memcpy(p, pairs.data(), pairs.size() * sizeof(uintptr_t));
    GlobalUnlock(clip_foreign_saved);
    return 1;
}

void clip_foreign_restore(void) {
    if (!clip_foreign_saved)
        return;
    // The list is kept when the clipboard is busy, so a later call can still restore it.
    if (!OpenClipboard(clip_owner()))
        return;
    EmptyClipboard();
    const uintptr_t *q = static_cast<const uintptr_t *>(GlobalLock(clip_foreign_saved));
    size_t n = GlobalSize(clip_foreign_saved) / (2 * sizeof(uintptr_t));
    // An accepted copy becomes the clipboard's property and must not be freed; a refused one still
    // belongs here. That is why the list's own block is freed below without clip_foreign_free.
    for (size_t i = 0; q && i < n && q[2 * i]; i++)
        if (!SetClipboardData((UINT)q[2 * i], reinterpret_cast<HGLOBAL>(q[2 * i + 1])))
            GlobalFree(reinterpret_cast<HGLOBAL>(q[2 * i + 1]));
    GlobalUnlock(clip_foreign_saved);
    GlobalFree(clip_foreign_saved);
    clip_foreign_saved = nullptr;
    CloseClipboard();
}

void clip_empty(void) {
    // The save opens and closes the clipboard itself, so it has to finish before the clipboard is
    // opened for emptying.
    clip_foreign_save();
    if (OpenClipboard(clip_owner())) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// Adds the trailer behind a metafile that has already been written and closed, as
// clip_paste_metafile does. Returns 0 if the file cannot be opened, extended or closed.
int clip_append_trailer(const char *file, const METAFILEPICT *picture) {
    if (!file || !picture)
        return 0;
    MFTRAILER t;
    std::memcpy(t.magic1, "LMMF", 4);
    std::memcpy(t.magic2, "LMMF", 4);
    // A METAFILEPICT may have negative extents, so their magnitudes are used. If either is 0 both
    // become 1000: -500 by 300 gives 500 by 300, but 0 by 300 gives 1000 by 1000.
    long x = picture->xExt < 0 ? -(long)picture->xExt : picture->xExt;
    long y = picture->yExt < 0 ? -(long)picture->yExt : picture->yExt;
    if (x == 0 || y == 0)
        x = y = 1000;
    t.width = (int16_t)x;
    t.height = (int16_t)y;
    t.length = sizeof t;
    int fd = lmf_open(file, LMF_READWRITE);
    if (fd < 0)
        return 0;
    bool ok = lmf_seek(fd, 0, 2) >= 0 && lmf_write(fd, &t, sizeof t) == (int32_t)sizeof t;
    // The close comes first in the test so that it happens even after a failed write, and its own
    // failure counts too.
    return lmf_close(fd) == 0 && ok;
}

} // extern "C"

// Both images and both memory blocks are made before the clipboard is touched, so running out of
// room leaves its old contents in place.
int clip_copy_text(const TEXTRANGE *range) {
    std::vector<uint8_t> own, plain;
    if (!range || !range->held || !clip_text_image(range, own) || !clip_cftext_image(range, plain))
        return 0;
    HGLOBAL blocks[2] = {clip_global(plain), nullptr};
    blocks[1] = blocks[0] ? clip_global(own) : nullptr;
    if (!blocks[1]) {
        if (blocks[0])
            GlobalFree(blocks[0]);
        return 0;
    }
    const UINT formats[2] = {CF_TEXT, clip_format_id(CLIPF_TEXT)};
    // From here the two blocks belong to clip_put, even if it fails.
    return clip_put(formats, blocks, 2);
}

// Prefers the program's own format, which keeps tags and tables, and takes plain text only when
// that format is absent. A damaged block in the own format returns 0 and does not fall back to
// plain text.
int clip_paste_text_data(TEXTRANGE *out) {
    *out = TEXTRANGE{};
    UINT id = clip_format_id(CLIPF_TEXT);
    bool own = IsClipboardFormatAvailable(id) != 0;
    if (!own && !IsClipboardFormatAvailable(CF_TEXT))
        return 0;
    if (!OpenClipboard(clip_owner()))
        return 0;
    HANDLE h = GetClipboardData(own ? id : CF_TEXT);
    const uint8_t *p = h ? static_cast<const uint8_t *>(GlobalLock(h)) : nullptr;
    int done = 0;
    if (p) {
        size_t size = GlobalSize(h);
        // Plain text is measured up to its NUL but no further than the memory block. Both readers
        // build new blocks, so the result stays valid after the clipboard memory is unlocked.
        done = own ? clip_text_from_block(p, (uint32_t)size, out)
                   : clip_text_from_ansi(p, (uint32_t)strnlen(reinterpret_cast<const char *>(p), size), out);
        GlobalUnlock(h);
    }
    CloseClipboard();
    return done;
}
