// The table format of the clipboard: the kind of the copied piece, the four
// words of the table clipboard's range, then the chain of the table
// clipboard (its first row block, the table record, the other rows and the
// end block) as block records followed by their data areas.
#include <cstring>

#include "edit/clipblk.h"
#include "edit/clipfmt.h"
#include "edit/tables.h"
#include "model/paraindex.h"
#include "model/textblock.h"

namespace {

// Where the parts of the block start.
enum { TABL_KIND = 0, TABL_RANGE = 2, TABL_COUNT = 10, TABL_RECORDS_AT = 12, TABL_HEAD = 16 };
// The largest piece of a table a block holds (a chain never loops past it).
constexpr unsigned kTableGuard = CLIP_BLOCK_LIMIT / CLIPBLOCKREC_BYTES + 1;
// The kinds of piece: rows, columns, the whole table.
constexpr uint16_t kLastKind = 2;

uint16_t get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void set16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A rebuilt chain is a table piece when its second block is the table
// record and its last the table's end block.
bool table_shaped(const CLIPREAD &r) {
    const MEMHANDLE rec = r.first ? mem_h_next(r.first) : 0;
    return rec && rec != r.last && mem_h_type(rec) == CLIPBK_TABLE_REC && !para_is_indexed(rec) &&
           mem_h_type(r.last) == CLIPBK_TABLE_END && !para_is_indexed(r.last);
}

} // namespace

int clip_table_image(MEMHANDLE first, int kind, uint16_t rows, uint16_t columns, std::vector<uint8_t> &out) {
    out.clear();
    std::vector<MEMHANDLE> blocks;
    uint32_t total = TABL_HEAD;
    for (MEMHANDLE b = first; b && blocks.size() < kTableGuard; b = mem_h_next(b)) {
        blocks.push_back(b);
        total += CLIPBLOCKREC_BYTES + clip_chain_area(b);
        if (total >= CLIP_BLOCK_LIMIT)
            return 0;
    }
    if (blocks.empty() || kind < 0 || kind > kLastKind)
        return 0;
    out.resize(total);
    uint8_t *p = out.data();
    set16(p + TABL_KIND, static_cast<uint16_t>(kind));
    // The range: the first two words 0, then the size of the piece.
    set16(p + TABL_RANGE + 4, rows);
    set16(p + TABL_RANGE + 6, columns);
    set16(p + TABL_COUNT, static_cast<uint16_t>(blocks.size()));
    set16(p + TABL_RECORDS_AT, TABL_HEAD);
    uint32_t data = TABL_HEAD + static_cast<uint32_t>(blocks.size()) * CLIPBLOCKREC_BYTES;
    for (size_t i = 0; i < blocks.size(); i++)
        data = clip_chain_write(out, TABL_HEAD + i * CLIPBLOCKREC_BYTES, data, blocks[i]);
    return 1;
}

int clip_table_from_block(const uint8_t *blk, uint32_t size, MEMHANDLE *first, int *kind, uint16_t *rows,
                          uint16_t *columns) {
    *first = 0;
    *kind = 0;
    *rows = *columns = 0;
    if (!blk || size < TABL_HEAD)
        return 0;
    const uint16_t piece = get16(blk + TABL_KIND), n = get16(blk + TABL_COUNT);
    const uint32_t at = get16(blk + TABL_RECORDS_AT);
    // A piece has at least a row, the table record and the end block.
    if (piece > kLastKind || n < 3 || at < TABL_HEAD || at > size || (size - at) / CLIPBLOCKREC_BYTES < n)
        return 0;
    CLIPREAD r{blk, size, 0, 0, 0, 0, 0};
    for (uint16_t i = 0; i < n; i++)
        if (clip_chain_read(&r, at + static_cast<uint32_t>(i) * CLIPBLOCKREC_BYTES)) {
            clip_chain_free(&r);
            return 0;
        }
    if (!table_shaped(r)) {
        clip_chain_free(&r);
        return 0;
    }
    // Every row names the table record and the end block of its piece.
    const MEMHANDLE rec = mem_h_next(r.first);
    for (MEMHANDLE b = r.first; b; b = b == r.last ? 0 : mem_h_next(b)) {
        if (b == rec || !para_is_indexed(b) || mem_h_size(b) < PARAINDEX_BYTES)
            continue;
        if (uint8_t *d = mem_h_addr(b)) {
            set16(d + 14, rec);
            set16(d + 16, r.last);
        }
    }
    *first = r.first;
    *kind = piece;
    *rows = get16(blk + TABL_RANGE + 4);
    *columns = get16(blk + TABL_RANGE + 6);
    return 1;
}

int clip_copy_table(MEMHANDLE first, int kind, uint16_t rows, uint16_t columns) {
    std::vector<uint8_t> image;
    if (!clip_table_image(first, kind, rows, columns, image))
        return 0;
    // A block Windows cannot make room for is refused without a word.
    HGLOBAL h = clip_global(image);
    if (!h)
        return 0;
    UINT id = clip_format_id(CLIPF_TABL);
    return clip_put(&id, &h, 1);
}

int clip_paste_table(MEMHANDLE *first, int *kind, uint16_t *rows, uint16_t *columns) {
    std::vector<uint8_t> blk = clip_read_format(CLIPF_TABL);
    return clip_table_from_block(blk.data(), static_cast<uint32_t>(blk.size()), first, kind, rows, columns);
}
