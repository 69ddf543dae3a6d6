// The blocks of a table as editing reads and rewrites them: rows as a head,
// cell entries and cell texts; the record as a head, column entries and
// ruling records. Rewrites are prepared whole in fresh blocks first, so a
// failed allocation leaves the table as it was.
#include "tbl_internal.h"

#include <cstring>

namespace tbl {

// Editing reads a table into a TABLE with read_table, changes its vectors and hands it to
// store_table. Counts, offsets and text lengths are worked out again from the vectors on writing,
// so an edit need not keep them in step. The record and end blocks keep their handles throughout,
// which the row heads rely on. tbl_row_blocks and tbl_of_block find a table's blocks from the
// chain's links, flags and types.
const unsigned kGuard = 65536u;

// Answers an empty vector for no block, an empty block or a failed lock; the readers then refuse
// it as shorter than a head.
Bytes block_bytes(MEMHANDLE b) {
    Bytes v;
    uint16_t n = b ? mem_h_size(b) : 0;
    uint8_t *p = n ? mem_lock(b, 1) : nullptr;
    if (p) {
        v.assign(p, p + n);
        mem_lock(b, 0);
    }
    return v;
}

// The new block is not linked anywhere and belongs to the caller until it is linked, swapped in or
// freed. On failure nothing is left to free.
MEMHANDLE fresh_block(uint16_t type, const Bytes &data, uint16_t flags) {
    MEMHANDLE b = mem_h_alloc(type, (uint32_t)data.size());
    uint8_t *p = b ? mem_lock(b, 1) : nullptr;
    if (!p) {
        if (b)
            mem_h_free(b);
        return 0;
    }
    memcpy(p, data.data(), data.size());
    mem_lock(b, 0);
    mem_h_set_type(b, type);
    mem_h_set_flags(b, flags);
    return b;
}

bool read_row(MEMHANDLE b, ROW *out) {
    Bytes d = block_bytes(b);
    if (d.size() < TBLROWHEAD_BYTES)
        return false;
    memcpy(&out->head, d.data(), TBLROWHEAD_BYTES);
    uint16_t n = out->head.cells;
    size_t at = (size_t)TBLROWHEAD_BYTES + (size_t)TBLCOL_BYTES * n;
    if (at > d.size())
        return false;
    out->cells.resize(n);
    out->texts.assign(n, Bytes());
    if (n)
        memcpy(out->cells.data(), d.data() + TBLROWHEAD_BYTES, (size_t)TBLCOL_BYTES * n);
    // The texts have no offsets of their own: each starts where the one before ends. With
    // text_offset 50 and lengths 3 and 1 they take 50 to 52 and 53. A length of 0 is refused,
    // because even an empty cell holds its paragraph end.
    at = out->head.text_offset;
    for (uint16_t i = 0; i < n; i++) {
        uint16_t len = out->cells[i].length;
        if (at + len > d.size() || len == 0)
            return false;
        out->texts[i].assign(d.begin() + (long)at, d.begin() + (long)(at + len));
        at += len;
    }
    out->type = mem_h_type(b);
    return true;
}

// texts must have an entry for each cell, as the loop indexes both by the same i.
Bytes row_data(const ROW &r) {
    TBLROWHEAD h = r.head;
    h.cells = (uint16_t)r.cells.size();
    h.text_offset = (uint16_t)(TBLROWHEAD_BYTES + TBLCOL_BYTES * r.cells.size());
    Bytes d(h.text_offset, 0);
    memcpy(d.data(), &h, TBLROWHEAD_BYTES);
    for (size_t i = 0; i < r.cells.size(); i++) {
        TBLCOL c = r.cells[i];
        c.length = (uint16_t)r.texts[i].size();
        memcpy(d.data() + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, &c, TBLCOL_BYTES);
        d.insert(d.end(), r.texts[i].begin(), r.texts[i].end());
    }
    return d;
}

bool read_record(MEMHANDLE table, REC *out) {
    Bytes d = block_bytes(table);
    if (d.size() < TBLREC_HEAD_BYTES)
        return false;
    memcpy(&out->head, d.data(), TBLREC_HEAD_BYTES);
    const TBLREC &h = out->head;
    size_t cols_end = (size_t)h.col_offset + (size_t)TBLCOL_BYTES * h.columns;
    size_t rules_end = (size_t)h.rule_offset + (size_t)TBLRULE_BYTES * h.rule_count;
    // Both ends are summed in size_t, so large counts cannot wrap past the size check, and columns
    // that would overlap the head are refused.
    if (h.col_offset < TBLREC_HEAD_BYTES || cols_end > d.size() || rules_end > d.size())
        return false;
    out->cols.resize(h.columns);
    if (h.columns)
        memcpy(out->cols.data(), d.data() + h.col_offset, (size_t)TBLCOL_BYTES * h.columns);
    out->rules.resize(h.rule_count);
    if (h.rule_count)
        memcpy(out->rules.data(), d.data() + h.rule_offset, (size_t)TBLRULE_BYTES * h.rule_count);
    return true;
}

Bytes record_data(const REC &r) {
    TBLREC h = r.head;
    h.columns = (uint16_t)r.cols.size();
    h.col_offset = TBLREC_HEAD_BYTES;
    // Rules follow the columns directly, so adding a column moves them; the stored offset has to
    // be worked out anew.
    h.rule_offset = (uint16_t)(TBLREC_HEAD_BYTES + TBLCOL_BYTES * r.cols.size());
    h.rule_count = (uint16_t)r.rules.size();
    Bytes d(h.rule_offset + TBLRULE_BYTES * r.rules.size(), 0);
    memcpy(d.data(), &h, TBLREC_HEAD_BYTES);
    if (!r.cols.empty())
        memcpy(d.data() + TBLREC_HEAD_BYTES, r.cols.data(), TBLCOL_BYTES * r.cols.size());
    if (!r.rules.empty())
        memcpy(d.data() + h.rule_offset, r.rules.data(), TBLRULE_BYTES * r.rules.size());
    return d;
}

// Use t only after true, as a failure part way leaves it half filled. A chain without its end
// block or without rows is refused.
bool read_table(MEMHANDLE table, TABLE *t) {
    t->rec_block = table;
    if (!read_record(table, &t->rec))
        return false;
    t->row_blocks = tbl_row_blocks(table, &t->end_block);
    if (!t->end_block || t->row_blocks.empty())
        return false;
    t->rows.resize(t->row_blocks.size());
    for (size_t i = 0; i < t->row_blocks.size(); i++)
        if (!read_row(t->row_blocks[i], &t->rows[i]))
            return false;
    return true;
}

// Puts the data into the block, keeping its handle and links.
static void swap_in(MEMHANDLE block, MEMHANDLE fresh) {
    mem_swap_blocks(block, fresh);
    // After the swap, fresh holds the old contents, so this frees those.
    mem_h_free(fresh);
}

bool store_table(TABLE *t) {
    size_t have = t->row_blocks.size(), want = t->rows.size();
    // A table needs its first row ahead of the record, so an empty one is not stored.
    if (want == 0)
        return false;
    t->rec.head.rows = (uint16_t)want;
    std::vector<MEMHANDLE> fresh;
    bool ok = true;
    MEMHANDLE rec = fresh_block(0, record_data(t->rec), TBL_HIDDEN_FLAGS);
    ok = rec != 0;
    for (size_t i = 0; ok && i < want; i++) {
        ROW r = t->rows[i];
        // Rows are numbered by their place in the vector, so inserted or moved rows need no
        // numbering by the caller. The table and end handles stay true because the swap below
        // keeps them.
        r.head.row = (uint16_t)i;
        r.head.table = t->rec_block;
        r.head.end = t->end_block;
        MEMHANDLE b = fresh_block(r.type, row_data(r), TBL_ROW_FLAGS | TB_CHANGED);
        if (!b)
            ok = false;
        // A failed block is pushed as 0 too, and the clean-up skips it.
        fresh.push_back(b);
    }
    if (!ok) {
        for (MEMHANDLE b : fresh)
            if (b)
                mem_h_free(b);
        if (rec)
            mem_h_free(rec);
        return false;
    }
    // All new blocks exist by now, so the chain is changed only from here on.
    swap_in(t->rec_block, rec);
    // With 3 rows before and 5 now, rows 0 to 2 are swapped in place and 3 and 4 are linked in.
    // With 2 now, row 2 is unlinked and freed below.
    for (size_t i = 0; i < want; i++) {
        if (i < have) {
            swap_in(t->row_blocks[i], fresh[i]);
            mem_h_set_type(t->row_blocks[i], t->rows[i].type);
            mem_h_set_flags(t->row_blocks[i], (uint16_t)(TBL_ROW_FLAGS | TB_CHANGED));
        } else {
            // A new row before the end block.
            mem_h_link_after(mem_h_prev(t->end_block), fresh[i]);
            // Each new row was linked after whatever stood before the end block, so several keep
            // their order. In a table of one row that is the record block, and the second row
            // lands behind it.
            t->row_blocks.push_back(fresh[i]);
        }
    }
    // want is at least 1, so the row ahead of the record is never taken out here.
    for (size_t i = want; i < have; i++) {
        MEMHANDLE b = t->row_blocks[i];
        MEMHANDLE p = mem_h_prev(b), n = mem_h_next(b);
        if (p)
            mem_h_set_next(p, n);
        if (n)
            mem_h_set_prev(n, p);
        mem_h_free(b);
    }
    t->row_blocks.resize(want);
    mem_h_set_flags(t->row_blocks[0], (uint16_t)(mem_h_flags(t->row_blocks[0]) | TB_CHANGED));
    return true;
}

Bytes empty_cell(void) {
    return Bytes{TXT_PARA_END};
}

NEARPTR row_tag(int heading) {
    TAGLIST *keep = tag_list;
    // The tag calls take no list, so the body list is made current for them and the caller's list
    // is put back before returning. Without a default tag in that list the tag is only looked up,
    // not added.
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR t = tag_list->deflt ? ptag_find_or_add(tag_list->deflt, heading ? TBL_TAG_HEAD : TBL_TAG_BODY)
                                : ptag_find(heading ? TBL_TAG_HEAD : TBL_TAG_BODY);
    tag_list = keep;
    return t;
}

} // namespace tbl

std::vector<MEMHANDLE> tbl_row_blocks(MEMHANDLE table, MEMHANDLE *end) {
    std::vector<MEMHANDLE> rows;
    *end = 0;
    if (!table)
        return rows;
    MEMHANDLE first = mem_h_prev(table);
    // The block ahead of the record counts only if it has row flags; otherwise it is left out.
    if (first && (mem_h_flags(first) & 0x0F00) == TBL_ROW_FLAGS)
        rows.push_back(first);
    MEMHANDLE b = mem_h_next(table);
    for (unsigned guard = 0; b && guard < tbl::kGuard; guard++) {
        if (mem_h_type(b) == TBL_END_TYPE && (mem_h_flags(b) & TB_HIDDEN)) {
            *end = b;
            break;
        }
        // *end stays 0 on this way out, and read_table refuses the table.
        if ((mem_h_flags(b) & TB_HIDDEN) || !(mem_h_flags(b) & TB_INDEXED))
            break; // the table ended without its end block
        rows.push_back(b);
        b = mem_h_next(b);
    }
    return rows;
}

MEMHANDLE tbl_of_block(MEMHANDLE block) {
    if (!block)
        return 0;
    uint16_t f = mem_h_flags(block);
    if ((f & TB_HIDDEN) && mem_h_type(block) == 0)
        return block;
    if ((f & TB_HIDDEN) && mem_h_type(block) == TBL_END_TYPE) {
        // The end block holds no handle of its table, so the walk goes back to the nearest hidden
        // block of type 0, the record.
        MEMHANDLE b = mem_h_prev(block);
        for (unsigned guard = 0; b && guard < tbl::kGuard; guard++) {
            if ((mem_h_flags(b) & TB_HIDDEN) && mem_h_type(b) == 0)
                return b;
            b = mem_h_prev(b);
        }
        return 0;
    }
    // A row names its record in its head, so no walk is needed; the size test comes first because
    // the head is copied whole.
    if ((f & 0x0F00) != TBL_ROW_FLAGS || mem_h_size(block) < TBLROWHEAD_BYTES)
        return 0;
    TBLROWHEAD h;
    uint8_t *p = mem_lock(block, 1);
    if (!p)
        return 0;
    memcpy(&h, p, TBLROWHEAD_BYTES);
    mem_lock(block, 0);
    return h.table;
}

bool tbl_read_record(MEMHANDLE table, std::vector<uint8_t> *out) {
    *out = tbl::block_bytes(table);
    // The parsed form serves only as the check; on false, *out still holds whatever bytes the
    // block gave.
    tbl::REC r;
    return tbl::read_record(table, &r);
}
