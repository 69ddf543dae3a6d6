// Table composition: each row's cells composed as paragraphs in their own
// narrow columns, the row as tall as its tallest cell, cells aligned inside
// the row, heading rows repeated where the table goes on in a new column.
#include "compose/table.h"

#include <cstring>

#include "cp_pass.h"
#include "model/paraindex.h"
#include "model/ptag.h"

// The rows of a table share this state: cells[] carries what is left of a straddle's height from
// one row to the next, and the head_ fields say where the table's first row in the current column
// stands.
TSTABLE g_tbl;

#define S g_ts
#define C g_cp

namespace {

// Frees the frame's records from one on and cuts the chain there.
void cut_lines(uint16_t from) {
    if (from >= C.line_count)
        return;
    // Resume points that count more than from records are dropped before the records go; a point
    // standing exactly at from still holds.
    cp_resume_cut(from);
    FARPTR first = C.lines[from].node;
    // The link back is read before the chain is freed, as the node can't be asked for it
    // afterwards.
    FARPTR prev = 0;
    if (LINEHDR *h = ts_line_hdr(first))
        prev = h->prev;
    ts_free_lines(first);
    C.line_count = from;
    C.chain_last = prev;
    if (prev) {
        if (LINEHDR *h = ts_line_hdr(prev))
            h->next = 0;
    } else {
        C.chain_first = 0;
    }
}

// A table's record and its column entries, copied out of its block.
struct TableCopy {
    TBLREC rec;
    TBLCOL cols[TS_TABLE_COLUMNS];
    int ncols;
};

// A row block's head and cell entries, copied out of its block.
struct RowCopy {
    TBLROWHEAD head;
    TBLCOL cells[TS_TABLE_COLUMNS];
    int ncells;
    uint16_t size;
};

// Fails for a null block, for a block that is not indexed and for counts or offsets that do not
// fit the block. Callers work on the copy, so they hold no pointer into the block while lines are
// composed.
bool read_row(MEMHANDLE row, RowCopy *out) {
    if (!row || !para_is_indexed(row))
        return false;
    uint16_t size = mem_h_size(row);
    const uint8_t *p = mem_h_addr(row);
    if (!p || size < TBLROWHEAD_BYTES)
        return false;
    memcpy(&out->head, p, TBLROWHEAD_BYTES);
    int n = out->head.cells;
    // Checked before the copy: the count must fit both the fixed array and the block.
    if (n > TS_TABLE_COLUMNS || TBLROWHEAD_BYTES + (uint32_t)n * TBLCOL_BYTES > size)
        return false;
    memcpy(out->cells, p + TBLROWHEAD_BYTES, (size_t)n * TBLCOL_BYTES);
    out->ncells = n;
    out->size = size;
    // The text may start no earlier than behind the cell entries and at most at the block's end,
    // which means a row without text. On failure out may already be partly filled.
    return out->head.text_offset >= TBLROWHEAD_BYTES + n * TBLCOL_BYTES && out->head.text_offset <= size;
}

bool read_table(MEMHANDLE rec_block, TableCopy *out) {
    if (!rec_block)
        return false;
    uint16_t size = mem_h_size(rec_block);
    const uint8_t *p = mem_h_addr(rec_block);
    if (!p || size < TBLREC_HEAD_BYTES)
        return false;
    memcpy(&out->rec, p, TBLREC_HEAD_BYTES);
    int n = out->rec.columns;
    uint32_t off = out->rec.col_offset;
    // The column entries lie where the record says, not at a fixed place, so their offset is
    // checked at both ends; the sum is taken in 32 bits and cannot wrap.
    if (n > TS_TABLE_COLUMNS || off < TBLREC_HEAD_BYTES || off + (uint32_t)n * TBLCOL_BYTES > size)
        return false;
    memcpy(out->cols, p + off, (size_t)n * TBLCOL_BYTES);
    out->ncols = n;
    return true;
}

NEARPTR row_tag(MEMHANDLE row) {
    return para_get_tag(row, -1);
}

// Tags are compared by node, not by name. Without a heading tag no row counts as a heading.
bool is_heading(MEMHANDLE row) {
    NEARPTR head = ptag_find(TBL_TAG_HEAD);
    return head && row_tag(row) == head;
}

// The box rule's width of a table (1/9600 inch): its tag's box rules.
int32_t box_width(const TBLREC &rec) {
    if (!(rec.flags & TBLF_BOX) || !rec.box_tag)
        return 0;
    TAGREC *t = tagrec_host(rec.box_tag);
    if (!t)
        return 0;
    int32_t w = cp_rule_height(t, 0);
    return w > 0 ? w : 0;
}

// The runs and records of lines composed for a cell at offset of its
// block: their text positions become the block's.
void rebase_lines(uint16_t from, uint16_t offset) {
    // With offset 120, a line composed as text 0 to 35 becomes 120 to 155. At offset 0 the
    // positions are right already.
    if (!offset)
        return;
    for (uint16_t i = from; i < C.line_count; i++) {
        CPLINE &l = C.lines[i];
        l.start = (uint16_t)(l.start + offset);
        l.end = (uint16_t)(l.end + offset);
        // A marker's record moves too, but it has no runs to follow.
        if (l.marker)
            continue;
        LINEHDR *h = ts_line_hdr(l.node);
        if (!h || (h->kind & LN_KIND_MASK) != LN_LINE)
            continue;
        FARPTR run = h->first_run;
        int runs = h->runs;
        for (int k = 0; k < runs && run; k++) {
            RUNNODE *rn = ts_run_node(run);
            if (!rn)
                break;
            // Runs flagged as having their own data keep their text value; only the others are
            // moved.
            if (!(rn->r.tflags & RUNT_OWN_DATA))
                rn->r.text = (uint16_t)(rn->r.text + offset);
            run = rn->next;
        }
    }
}

// Moves a cell's lines and markers down by shift whole units.
void shift_lines(uint16_t from, uint16_t to, int32_t shift) {
    if (shift <= 0)
        return;
    for (uint16_t i = from; i < to; i++) {
        CPLINE &l = C.lines[i];
        if (l.marker) {
            if (PARAMARK *m = reinterpret_cast<PARAMARK *>(ts_node(l.node))) {
                m->above_depth = (int16_t)(m->above_depth + shift);
                m->below_depth = (int16_t)(m->below_depth + shift);
            }
        } else if (LINEHDR *h = ts_line_hdr(l.node)) {
            // A header's depth can be negative, and its size is what counts: shifted by 20, -100
            // becomes -120 and 100 becomes 120.
            h->depth = (int16_t)(h->depth < 0 ? h->depth - shift : h->depth + shift);
        }
        // Records count in eighths of a whole unit, so a shift of 5 adds 40 here.
        l.depth += shift * 8;
        l.bottom += shift * 8;
    }
}

// Next block in the chain, hidden ones included.
MEMHANDLE raw_next(MEMHANDLE b) {
    return b ? (MEMHANDLE)mem_h_next(b) : 0;
}

} // namespace

// The heading tag gets the flag in either case, the body tag only when not_kept is 0; otherwise
// the body tag loses it.
void ts_table_tags(int not_kept) {
    const char *names[2] = {TBL_TAG_HEAD, TBL_TAG_BODY};
    for (int k = 0; k < 2; k++) {
        NEARPTR node = ptag_find(names[k]);
        TAGREC *t = node ? ptag_copy(node) : nullptr;
        if (!t)
            continue;
        // The change is made in a local copy, so that it can be compared with the tag as it was
        // and stored only when something differs.
        TAGREC copy = *t;
        copy.r33 = 0x83;
        if (k == 0 || !not_kept)
            copy.flags = (uint16_t)(copy.flags | 0x0200);
        else
            copy.flags = (uint16_t)(copy.flags & ~0x0200);
        if (copy.r33 != t->r33 || copy.flags != t->flags)
            ptag_store(node, &copy);
    }
}

// Gives CPR_ENDED when the row is set or passed over, CPR_NODES_OUT when nodes or records run out,
// and 0 when a cell does not end within the column. In the last two cases the records made so far
// stay and S.depth is not put back: the caller must do both, as ts_place_table does.
uint8_t ts_compose_row(MEMHANDLE row, uint8_t *straddle, int32_t box, int32_t above) {
    *straddle = 0;
    // Static copies are overwritten by the next call, so this must not be entered again while a
    // row is being composed.
    static RowCopy rc;
    static TableCopy tc;
    if (!read_row(row, &rc) || !read_table(rc.head.table, &tc))
        return CPR_ENDED; // not a row of a sound table: passed over
    if (C.line_count >= CP_MAX_LINES - 2 || !ts_reserve_nodes(TS_PARA_RESERVE))
        return CPR_NODES_OUT;
    FARPTR rn = ts_take_node();
    if (!rn)
        return CPR_NODES_OUT;
    const TBLREC &rec = tc.rec;
    S.depth += above;
    int32_t row_top = S.depth;
    ROWNODE *node = reinterpret_cast<ROWNODE *>(ts_node(rn));
    *node = ROWNODE{};
    // The kind byte keeps the fraction of the row's depth, since node->top holds whole units only.
    node->kind = (uint8_t)(LN_ROW | (row_top & LN_DEPTH_FRACTION));
    node->tag = row_tag(row);
    node->block = row;
    ts_line_extent(rn, 1, nullptr, nullptr);
    C.line_bottom = row_top;
    // The row's own record comes before those of its cells. Its index is kept because depth and
    // bottom can be filled in only when the cells have given the height.
    uint16_t row_index = C.line_count;
    cp_record_node(rn, row, 0, 0, 1);

    // The table's width and where it stands in the column.
    int32_t width = C.col_width, shift = 0;
    // A given width counts only when it is narrower than the column. The indent is held to the
    // free space: column 3000, table 2000 and indent 1500 give a shift of 1000.
    if ((rec.flags & TBLF_WIDTH_MODE) == TBLF_WIDTH_GIVEN && rec.width && rec.width < width) {
        int32_t slack = width - rec.width;
        width = rec.width;
        if (rec.flags & TBLF_INDENT)
            shift = slack < rec.indent ? slack : rec.indent;
        else if (rec.flags & TBLF_CENTRE)
            shift = slack / 2;
        else if (rec.flags & TBLF_RIGHT)
            shift = slack;
    }
    int32_t box_units = box >> 3;
    int32_t net = width - 2 * box_units;
    if (net < 1)
        net = 1;
    static int32_t widths[TS_TABLE_COLUMNS];
    int ncols = tc.ncols < rc.ncells ? tc.ncols : rc.ncells;
    int32_t row_width = tbl_column_widths(tc.cols, ncols, net, widths);
    // Columns that do not fill the net width are placed once more inside it: net 2000 with columns
    // of 1600 in all moves a centred table by 200 and a right-hand one by 400.
    if (row_width < net) {
        if (rec.flags & TBLF_CENTRE)
            shift += (net - row_width) / 2;
        else if (rec.flags & TBLF_RIGHT)
            shift += net - row_width;
    }
    int32_t row_x = C.col_left + box_units + shift;
    // Half the gutter goes to each side of a cell. With hgutter 800, hgut is 100, so a column 600
    // wide at x holds a cell 500 wide from x + 50.
    int32_t hgut = rec.hgutter >> 3, half_h = hgut / 2;
    int32_t half_v = rec.vgutter / 2;
    int32_t cell_top = row_top + half_v;

    // The cells, left to right.
    int16_t keep_left = C.col_left, keep_width = C.col_width, keep_top = C.col_top;
    uint8_t keep_first = C.frame_first_para, keep_share = C.share;
    int32_t keep_below = C.prev_below, keep_rule_below = C.prev_rule_below;
    uint16_t keep_serial = C.para_serial;
    int ended = 1, fits = 1;
    int32_t tallest = 0, tallest_straddle = 0;
    uint16_t text = rc.head.text_offset;
    int32_t x = row_x;
    uint16_t cell_first[TS_TABLE_COLUMNS + 1];
    uint16_t cell_last[TS_TABLE_COLUMNS + 1];
    for (int i = 0; i < ncols; i++) {
        cell_first[i] = cell_last[i] = C.line_count;
        const TBLCOL &cell = rc.cells[i];
        uint16_t at = text;
        int32_t cw = widths[i];
        // The text position moves on before a cell can be passed over, so the cells after it still
        // find their text.
        text = (uint16_t)(text + cell.length);
        int last = i;
        if (cell.flags & TBLC_HFIRST) {
            // A cell across columns takes the widths and text lengths up to the one flagged
            // TBLC_HLAST or the last column: widths 300, 400 and 500 give 1200.
            while (last + 1 < ncols && !(rc.cells[last].flags & TBLC_HLAST)) {
                last++;
                cw += widths[last];
                text = (uint16_t)(text + rc.cells[last].length);
            }
        }
        TSCELL &sc = g_tbl.cells[i];
        int32_t cx = x + half_h, cwidth = cw - hgut;
        x += cw;
        if ((cell.flags & TBLC_VSTRADDLE) && !(cell.flags & TBLC_VTOP)) {
            // A member of a straddle set above: what is left of it counts
            // at its bottom row.
            if (cell.flags & TBLC_VBOTTOM) {
                // Example: a straddle 3000 high whose first two rows take 1200 and 1000 has 800
                // left, and that is what its bottom row must hold.
                if (sc.height > tallest_straddle)
                    tallest_straddle = sc.height;
            } else {
                *straddle = 1;
            }
            i = last;
            continue;
        }
        NEARPTR tag_node = cell.tag ? cell.tag : row_tag(row);
        TAGREC *tp = tag_node ? tagrec_host(tag_node) : nullptr;
        if (!tp || at >= rc.size || cwidth < 1) {
            i = last;
            continue;
        }
        // The tag is copied so that taking out its vertical alignment does not touch the tag
        // itself; sc.flags2 keeps the alignment for the last loop.
        TAGREC tag = *tp;
        sc.flags2 = tag.flags2;
        tag.flags2 = (uint16_t)(tag.flags2 & ~TAGF2_VALIGN); // the row aligns the cell
        sc.before = C.chain_last;
        C.col_left = (int16_t)cx;
        C.col_width = (int16_t)cwidth;
        C.col_top = (int16_t)(cell_top >> 3);
        // Each cell starts as the first paragraph of a frame, with no space carried over from the
        // cell before.
        C.frame_first_para = 1;
        C.share = 0;
        C.prev_below = C.prev_rule_below = 0;
        C.resume = 0;
        C.para_offset = at;
        S.depth = cell_top;
        uint16_t from = C.line_count;
        uint8_t r = ts_compose_rotated(row, tag_node, &tag);
        C.para_offset = 0;
        rebase_lines(from, at);
        int32_t bottom = cell_top;
        for (uint16_t k = from; k < C.line_count; k++) {
            // The cell's lines take the row's serial, so that the row and its cells count as one
            // paragraph.
            C.lines[k].para = keep_serial;
            if (C.lines[k].bottom > bottom)
                bottom = C.lines[k].bottom;
        }
        // The low 13 bits are whole units and the fraction is in eighths: a space of 50 with
        // fraction 4 adds 404.
        bottom += (int32_t)(tag.space_below & 0x1FFF) * 8 + tag.below_frac;
        cell_first[i] = from;
        cell_last[i] = C.line_count;
        sc.lines = (uint16_t)(C.line_count - from);
        sc.height = bottom - cell_top;
        if (r & CPR_NODES_OUT) {
            ended = 0;
            C.nodes_out = 1;
        }
        if (!(r & CPR_ENDED))
            ended = 0;
        // col_bottom is in whole units, bottom in eighths of them. A straddle's text must also end
        // within this column, though its height is not yet counted for the row.
        if (bottom > (int32_t)C.col_bottom * 8)
            fits = 0; // the cell reaches below the column
        if (cell.flags & TBLC_VTOP) {
            *straddle = 1;
            // The straddle's height is spent over its rows.
        } else if (sc.height > tallest) {
            tallest = sc.height;
        }
        i = last;
    }
    C.col_left = keep_left;
    C.col_width = keep_width;
    C.col_top = keep_top;
    C.frame_first_para = keep_first;
    C.share = keep_share;
    C.prev_below = keep_below;
    C.prev_rule_below = keep_rule_below;
    C.para_serial = keep_serial;
    C.resume = 0;
    if (C.nodes_out)
        return CPR_NODES_OUT;
    if (!ended || !fits)
        return 0;

    // The row is as tall as its tallest cell or the rest of a straddle ending here, plus the
    // vertical gutter, half of which lies above the cells: 800 and a gutter of 160 give 960, with
    // the cells 80 below the top.
    int32_t inner = tallest > tallest_straddle ? tallest : tallest_straddle;
    int32_t height = inner + rec.vgutter;
    // Straddles spend this row's height; cells asking for it are aligned.
    for (int i = 0; i < ncols; i++) {
        const TBLCOL &cell = rc.cells[i];
        TSCELL &sc = g_tbl.cells[i];
        if (cell.flags & TBLC_VSTRADDLE) {
            sc.height -= height;
            if (sc.height < 0)
                sc.height = 0;
            if (cell.flags & TBLC_VTOP)
                continue;
        }
        if (!(cell.flags & TBLC_VSTRADDLE) && (sc.flags2 & TAGF2_VALIGN) && cell_last[i] > cell_first[i]) {
            // From eighths to whole units: inner 1600 and a cell 800 high leave 100, or 50 when
            // centred.
            int32_t s = (inner - sc.height) / 8;
            if ((sc.flags2 & TAGF2_VALIGN) == TAGF2_VALIGN_CENTRE)
                s /= 2;
            shift_lines(cell_first[i], cell_last[i], s);
        }
    }
    S.depth = row_top + height;
    C.line_bottom = S.depth;
    CPLINE &rl = C.lines[row_index];
    rl.depth = row_top;
    rl.bottom = row_top + height;
    // The node is looked up again, as composing the cells took further nodes since the first look.
    if ((node = reinterpret_cast<ROWNODE *>(ts_node(rn)))) {
        node->x = node->x2 = (int16_t)row_x;
        node->top = (int16_t)(row_top >> 3);
        node->width = (int16_t)row_width;
        node->height = (int16_t)(height >> 3);
    }
    // The place is also written to the row's block, with the rest of its head unchanged. Height
    // stays in 1/9600 inch, while x, top and width are whole units.
    if (uint8_t *p = mem_h_addr(row)) {
        TBLROWHEAD h;
        memcpy(&h, p, sizeof h);
        h.x = (uint16_t)row_x;
        h.top = (uint16_t)(row_top >> 3);
        h.width = (uint16_t)row_width;
        h.height = (uint32_t)height;
        memcpy(p, &h, sizeof h);
    }
    return CPR_ENDED;
}

// Sets one row, with the heading rows before it where the column has none yet. All of it counts as
// one step: if any part fails, the records from first on are cut and the depth is put back.
uint8_t ts_place_table(MEMHANDLE row) {
    static RowCopy rc;
    static TableCopy tc;
    if (!read_row(row, &rc) || !read_table(rc.head.table, &tc))
        return CPR_ENDED;
    g_tbl.inside = 1;
    const TBLREC rec = tc.rec;
    C.para_serial++;
    uint16_t first = C.line_count;
    int32_t depth0 = S.depth;
    int32_t above = C.frame_first_para ? 0 : rec.above;
    // Only what exceeds the space already left below the text before is added: above 400 after 250
    // gives 150, after 500 gives 0. The box rule is added after this limit, so it keeps its full
    // height.
    above -= C.prev_below + C.prev_rule_below;
    if (above < 0)
        above = 0;
    int32_t below = rec.below;
    int32_t box = box_width(rec);
    if (box) {
        above += box;
        below += box;
    }
    uint8_t straddle = 0, r = 0;
    // The heading stands in this column only while its first row is still
    // among this column's records.
    uint8_t placed = g_tbl.head_placed && g_tbl.head_area == C.area && g_tbl.head_line < C.line_count &&
                     C.lines[g_tbl.head_line].node == g_tbl.head_node;
    // The node is compared as well as the index, because after a cut another record may stand at
    // the same index.
    g_tbl.head_placed = placed;
    uint16_t row_line = C.line_count;
    if (is_heading(row)) {
        r = ts_compose_row(row, &straddle, box, placed ? 0 : above);
        if ((r & CPR_ENDED) && !placed) {
            g_tbl.head_placed = 1;
            g_tbl.head_area = C.area;
            g_tbl.head_line = row_line;
            g_tbl.head_node = C.lines[row_line].node;
            ts_table_tags(!(rec.flags & TBLF_KEEP));
        }
    } else if (placed) {
        r = ts_compose_row(row, &straddle, box, 0);
    } else {
        // The table goes on in a new column (or starts): its heading rows
        // first, the first of them with the space above.
        int32_t a = above;
        // Set beforehand so that a table without heading rows goes straight on to the row itself.
        r = CPR_ENDED;
        MEMHANDLE heads[2] = {0, 0};
        // The first row stands before the table's record block and the others follow it, so
        // headings are looked for on both sides.
        MEMHANDLE first_row = (MEMHANDLE)mem_h_prev(rc.head.table);
        if (first_row && first_row != row && is_heading(first_row))
            heads[0] = first_row;
        if (heads[0]) {
            r = ts_compose_row(heads[0], &straddle, box, a);
            a = 0;
        }
        for (MEMHANDLE h = raw_next(rc.head.table); (r & CPR_ENDED) && h && h != row && is_heading(h);
             h = raw_next(h)) {
            r = ts_compose_row(h, &straddle, box, a);
            a = 0;
        }
        // The row is tried only when all its headings have fitted.
        if (r & CPR_ENDED)
            r = ts_compose_row(row, &straddle, box, a);
        if (r & CPR_ENDED) {
            // Set even when the table has no heading rows: it then marks the table as begun in
            // this column, so that later rows get no space above.
            g_tbl.head_placed = 1;
            g_tbl.head_area = C.area;
            g_tbl.head_line = row_line;
            g_tbl.head_node = C.lines[row_line].node;
            ts_table_tags(!(rec.flags & TBLF_KEEP));
        }
    }
    if (r & CPR_NODES_OUT) {
        cut_lines(first);
        S.depth = depth0;
        g_tbl.inside = 0;
        C.line_advance = C.first_base = 0;
        return CPR_NODES_OUT;
    }
    if (r & CPR_ENDED) {
        C.prev_below = C.prev_rule_below = 0;
        if (raw_next(row) == rc.head.end) {
            // The table's last row: its space below is carried to what follows.
            C.prev_below = below;
            // A table that follows must start with its own headings and space above.
            g_tbl.head_placed = 0;
        }
    } else if (C.force && first == 0) {
        // The frame's first row does not fit even alone: it stays, so
        // that the text goes on.
        r = CPR_ENDED;
    } else {
        // Headings set in this call are cut along with the row, so the next column has to set them
        // again.
        g_tbl.head_placed = 0;
        cut_lines(first);
        S.depth = depth0;
        C.resume = 0;
    }
    C.line_advance = C.first_base = 0;
    C.rule_below = 0;
    g_tbl.inside = 0;
    return r;
}

static uint8_t place_hook(void *, MEMHANDLE block) {
    return ts_place_table(block);
}

// What table composition keeps from one block to the next: the heading rows
// standing in the current column.
struct TABLEKEPT {
    // Straddle heights are not kept: cp_resume_arrive takes no point at an indexed block, and rows
    // are indexed.
    uint8_t inside, head_placed, head_area;
    uint16_t head_line;
    FARPTR head_node;
};
static_assert(sizeof(TABLEKEPT) <= CP_LATER_STATE, "the table's kept state fits");

// A nonzero save writes to buf, 0 reads back from it. The bytes are copied because buf is a plain
// byte array with no promised alignment.
static void state_hook(void *, void *buf, int save) {
    TABLEKEPT k;
    if (save) {
        k = TABLEKEPT{g_tbl.inside, g_tbl.head_placed, g_tbl.head_area, g_tbl.head_line, g_tbl.head_node};
        memcpy(buf, &k, sizeof k);
        return;
    }
    memcpy(&k, buf, sizeof k);
    g_tbl.inside = k.inside;
    g_tbl.head_placed = k.head_placed;
    g_tbl.head_area = k.head_area;
    g_tbl.head_line = k.head_line;
    g_tbl.head_node = k.head_node;
}

// Until this has run, the composer has no table hook from here. Running it again also clears the
// heading and straddle state.
void ts_table_install(void) {
    cp_later.table = place_hook;
    cp_later.state = state_hook;
    g_tbl = TSTABLE{};
}
