// Table mode: the selection and its grid, clicks and drags, the Table menu,
// ruling overrides, cut, copy and paste, the table dialog's data exchange
// and the confirmation texts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/undo.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "tbl_internal.h"

using tbl::Bytes;
using tbl::REC;
using tbl::ROW;
using tbl::TABLE;

// Rows and columns here are grid lines, not cells: rows 1 to 3 cover rows 1 and 2, so the range is
// half open. Row -1 means that a table may be named but none of its cells are selected.
TBLSEL tbl_sel = {0, 0, -1, 0, -1, 0};
// Owns the detached chain whose first block it names. Call tbl_clip_release before putting another
// chain here, or the old blocks are lost.
TBLCLIP tbl_clip;
// Both follow the last table dialog applied, so a new table starts with the gutters last chosen.
int32_t tbl_default_hgutter = TBL_DEFAULT_GUTTER, tbl_default_vgutter = TBL_DEFAULT_GUTTER;

namespace {

// The callbacks for dragging. Each one is tested before it is called, so with no host a drag
// simply ends where it began.
TBLEDITHOST g_host;

// Callers run this after the table has been stored or linked. The frame is looked up first, so a
// selection whose frame no longer resolves still marks the chapter as changed.
void changed(void) {
    chp_mark_changed(tbl_sel.frame);
    if (frame_host(tbl_sel.frame))
        frame_mark_recompose(tbl_sel.frame);
}

// The guard in front of the cell commands. A table alone is not enough, since a fresh table and
// the selection after a whole-table cut both have row1 at -1.
int has_cells(void) {
    return tbl_sel.table && tbl_sel.row1 >= 0;
}

// The two axes are swapped independently, so corners (3,1) and (1,2) become (1,1) and (3,2). Code
// that loops from row1 to row2 relies on this order.
void normalise(void) {
    if (tbl_sel.row1 > tbl_sel.row2)
        std::swap(tbl_sel.row1, tbl_sel.row2);
    if (tbl_sel.col1 > tbl_sel.col2)
        std::swap(tbl_sel.col1, tbl_sel.col2);
}

// Row range [r1, r2) widened so that no vertical straddle is cut.
void whole_straddles(const TABLE &t, int *r1, int *r2) {
    int n = (int)t.rows.size();
    // True when a cell in row r belongs to a vertical straddle but is not its top, which means the
    // straddle began in a row above.
    auto opens_above = [&](int r) {
        for (const TBLCOL &c : t.rows[r].cells)
            if ((c.flags & TBLC_VSTRADDLE) && !(c.flags & TBLC_VTOP))
                return true;
        return false;
    };
    // The counterpart for the lower edge: a straddling cell that is not the bottom one continues
    // in the row below.
    auto goes_below = [&](int r) {
        for (const TBLCOL &c : t.rows[r].cells)
            if ((c.flags & TBLC_VSTRADDLE) && !(c.flags & TBLC_VBOTTOM))
                return true;
        return false;
    };
    // With a straddle over rows 1 to 3 and the range [2, 3), row 2 opens above, so r1 moves to 1
    // and stops there at the top cell. The test against n matters because r1 may be the grid line
    // below the last row, where there is no row to look at.
    for (unsigned guard = 0; *r1 > 0 && *r1 < n && opens_above(*r1) && guard < tbl::kGuard; guard++)
        (*r1)--;
    // The range is half open, so its last row is r2 - 1. In the same example rows 2 and 3 are
    // taken in turn and r2 ends at 4. An r2 of 0 is left alone, as there is no row before it.
    for (unsigned guard = 0; *r2 > 0 && *r2 < n && goes_below(*r2 - 1) && guard < tbl::kGuard; guard++)
        (*r2)++;
}

// Makes a blank row shaped like the model: type, cell widths, tags, tints and horizontal straddles
// stay, since those lie within one row. The vertical straddle bits go, because the copy is not
// part of the model's straddle.
ROW empty_copy(const ROW &model) {
    ROW r = model;
    for (size_t i = 0; i < r.cells.size(); i++) {
        r.cells[i].flags &= (uint16_t)~TBL_VSTRADDLE_BITS;
        r.cells[i].length = 1;
        r.texts[i] = tbl::empty_cell();
    }
    // The model's position and size on the page do not belong to the new row.
    r.head.x = r.head.top = r.head.width = 0;
    r.head.height = 0;
    return r;
}

// The rows of a chain made by copying (the table clipboard copy).
bool chain_table(MEMHANDLE first, TABLE *t) {
    // In a chain the first row stands before the table's record, so the record is the second
    // block. read_table wants the record, not the first row.
    MEMHANDLE rec = first ? mem_h_next(first) : 0;
    return rec && tbl::read_table(rec, t);
}

// Frees blocks up to and including the hidden end block, so a chain that is still linked to
// following text does not take that text with it.
void free_chain(MEMHANDLE first) {
    MEMHANDLE b = first;
    for (unsigned guard = 0; b && guard < tbl::kGuard; guard++) {
        // The link and the end test must be read before the block is freed; afterwards the handle
        // says nothing.
        MEMHANDLE n = mem_h_next(b);
        bool end = mem_h_type(b) == TBL_END_TYPE && (mem_h_flags(b) & TB_HIDDEN);
        mem_h_free(b);
        if (end)
            break;
        b = n;
    }
}

// A detached chain holding the table t: first row, record, rows, end.
MEMHANDLE make_chain(const TABLE &t) {
    // All blocks are made before any are linked. If one cannot be had, the others are still loose
    // and can be freed one by one, and nothing outside has been touched.
    MEMHANDLE rec = tbl::fresh_block(0, tbl::record_data(t.rec), TBL_HIDDEN_FLAGS);
    MEMHANDLE end = rec ? tbl::fresh_block(TBL_END_TYPE, tbl::empty_cell(), TBL_HIDDEN_FLAGS) : 0;
    std::vector<MEMHANDLE> rows;
    bool ok = rec && end;
    for (size_t i = 0; ok && i < t.rows.size(); i++) {
        // A copy of the row, so that its head can name the new record and end block while the
        // caller's table keeps its own.
        ROW r = t.rows[i];
        r.head.row = (uint16_t)i;
        r.head.table = rec;
        r.head.end = end;
        MEMHANDLE b = tbl::fresh_block(r.type, tbl::row_data(r), TBL_ROW_FLAGS);
        ok = b != 0;
        // A failed block is pushed as 0 too, which is why the clean-up below tests each handle.
        rows.push_back(b);
    }
    if (!ok || rows.empty()) {
        for (MEMHANDLE b : rows)
            if (b)
                mem_h_free(b);
        if (rec)
            mem_h_free(rec);
        if (end)
            mem_h_free(end);
        return 0;
    }
    for (MEMHANDLE b : {rows[0], rec, end})
        mem_h_set_next(b, 0), mem_h_set_prev(b, 0);
    // The resulting order for three rows is row 0, record, row 1, row 2, end. Readers such as
    // chain_table and link_chain count on the record being second.
    mem_h_link_after(rows[0], rec);
    MEMHANDLE last = rec;
    for (size_t i = 1; i < rows.size(); i++) {
        mem_h_set_next(rows[i], 0);
        mem_h_link_after(last, rows[i]);
        last = rows[i];
    }
    mem_h_link_after(last, end);
    return rows[0];
}

// A place that named a block which went: where it lies and the offset it
// had, so that the block's return can name it there again.
enum {
    NAMED_FILE_FIRST,
    NAMED_FILE_FLOW,
    NAMED_PAGE_START,
    NAMED_PAGE_END,
    NAMED_PAGE_TEXT,
    NAMED_FRAME_TEXT
};
struct NAMED {
    int what;
    NEARPTR node; // the file entry, page or frame
    // Stays 0 for the places that have no offset of their own: a file's first block and a frame's
    // text.
    uint16_t offset;
};

// Where text flows and frames name a block that goes, they name another;
// with renamed, every place changed is noted.
void rename_block(MEMHANDLE old_block, MEMHANDLE new_block, std::vector<NAMED> *renamed = nullptr) {
    // Must be called before the place is changed, since it records the offset that is then set to
    // zero.
    auto note = [&](int what, NEARPTR node, uint16_t offset) {
        if (renamed)
            renamed->push_back(NAMED{what, node, offset});
    };
    NEARPTR e = chp_file_list;
    // The guard bounds the walk, so a list that loops back on itself cannot hang the program.
    for (unsigned guard = 0; e && guard < CHP_MAX_FILES + 1; guard++) {
        if (CHPFILEDESC *d = chp_file_desc(e)) {
            if (d->first_block == old_block) {
                note(NAMED_FILE_FIRST, e, 0);
                d->first_block = new_block;
            }
            if (d->flow_block == old_block) {
                note(NAMED_FILE_FLOW, e, d->flow_offset);
                d->flow_block = new_block;
                // The old offset counted into the block that goes and has no meaning in the other
                // one, so it restarts at the beginning.
                d->flow_offset = 0;
            }
        }
        e = chp_file_host(e)->next;
    }
    NEARPTR p = page_list;
    for (unsigned guard = 0; p && guard < tbl::kGuard; guard++) {
        PAGEREC *pr = page_host(p);
        if (PAGEDATA *d = page_data(p)) {
            if (d->start_block == old_block) {
                note(NAMED_PAGE_START, p, d->start_offset);
                d->start_block = new_block, d->start_offset = 0;
            }
            if (d->end_block == old_block) {
                note(NAMED_PAGE_END, p, d->end_offset);
                d->end_block = new_block, d->end_offset = 0;
            }
        }
        // The page's own frame also names a text block, with its starting offset in the frame's
        // attributes. A frame without attributes is noted with offset 0.
        if (FRAMEREC *f = frame_host(pr->page_frame))
            if (f->text == old_block) {
                FRAMEATTR *a = frame_attr(pr->page_frame);
                note(NAMED_PAGE_TEXT, p, a ? a->text_start : 0);
                f->text = new_block;
                if (a)
                    a->text_start = 0;
            }
        p = pr->next;
    }
    // The selected frame may be one of the page frames handled above. Its text then no longer
    // equals old_block, so the place is not noted twice.
    if (FRAMEREC *f = frame_host(tbl_sel.frame))
        if (f->text == old_block) {
            note(NAMED_FRAME_TEXT, tbl_sel.frame, 0);
            f->text = new_block;
        }
}

// The places noted by rename_block name the block again, with their offsets.
void rename_back(const std::vector<NAMED> &renamed, MEMHANDLE block) {
    // Every node is looked up afresh, and an entry whose file, page or frame no longer resolves is
    // skipped.
    for (const NAMED &n : renamed) {
        switch (n.what) {
        case NAMED_FILE_FIRST:
        case NAMED_FILE_FLOW:
            if (CHPFILEDESC *d = chp_file_desc(n.node)) {
                if (n.what == NAMED_FILE_FIRST) {
                    d->first_block = block;
                } else {
                    d->flow_block = block;
                    d->flow_offset = n.offset;
                }
            }
            break;
        case NAMED_PAGE_START:
        case NAMED_PAGE_END:
            if (PAGEDATA *d = page_data(n.node)) {
                if (n.what == NAMED_PAGE_START)
                    d->start_block = block, d->start_offset = n.offset;
                else
                    d->end_block = block, d->end_offset = n.offset;
            }
            break;
        case NAMED_PAGE_TEXT:
            if (PAGEREC *pr = page_host(n.node))
                if (FRAMEREC *f = frame_host(pr->page_frame)) {
                    f->text = block;
                    if (FRAMEATTR *a = frame_attr(pr->page_frame))
                        a->text_start = n.offset;
                }
            break;
        // What remains is the selected frame's text, for which no offset was kept.
        default:
            if (FRAMEREC *f = frame_host(n.node))
                f->text = block;
            break;
        }
    }
}

// Where the last cut of a whole table took it from: the blocks on either
// side and the places that named its first block. Undo puts the table back
// there; any other cut, copy or paste forgets it.
struct CUTPLACE {
    // Needed as a flag of its own, because before and after are both 0 when the table was the
    // whole text.
    bool held = false;
    NEARPTR frame = 0;
    // Handles of the neighbouring blocks, 0 at the start or the end of the text. put_back checks
    // that they still adjoin before it uses them.
    MEMHANDLE before = 0, after = 0;
    std::vector<NAMED> renamed;
};
CUTPLACE g_cut;

// Links a detached table chain (first row ... end block) in between two
// neighbours (0: the start or the end of the text).
void link_chain(MEMHANDLE first, MEMHANDLE before, MEMHANDLE after) {
    MEMHANDLE end = 0;
    // The end block is found through the record, the second block of the chain. Only the outer
    // links are set here; those inside the chain must already be in place.
    tbl_row_blocks(mem_h_next(first), &end);
    if (before)
        mem_h_set_next(before, first);
    mem_h_set_prev(first, before);
    mem_h_set_next(end, after);
    if (after)
        mem_h_set_prev(after, end);
}

// Ruling records: normalised, those on the selection's edges or equal to it
// dropped.
void drop_edge_rules(REC *rec, int r1, int c1, int r2, int c2) {
    std::vector<TBLRULE> kept;
    for (TBLRULE r : rec->rules) {
        if (r.col1 > r.col2)
            std::swap(r.col1, r.col2);
        if (r.row1 > r.row2)
            std::swap(r.row1, r.row2);
        bool vertical = r.col1 == r.col2 && (r.col1 == c1 || r.col1 == c2) && r.row1 >= r1 && r.row2 <= r2;
        bool horizontal = r.row1 == r.row2 && (r.row1 == r1 || r.row1 == r2) && r.col1 >= c1 && r.col2 <= c2;
        bool same = r.col1 == c1 && r.col2 == c2 && r.row1 == r1 && r.row2 == r2;
        if (!vertical && !horizontal && !same)
            kept.push_back(r);
    }
    rec->rules = kept;
}

// The part of the table in the selection: kind rows (whole width) or
// columns (every row).
bool copy_part(const TABLE &t, int kind, int r1, int r2, int c1, int c2, TABLE *out) {
    *out = TABLE{};
    out->rec = t.rec;
    if (kind == TBLK_ROWS) {
        out->rows.assign(t.rows.begin() + r1, t.rows.begin() + r2);
        out->rec.rules.clear();
        for (TBLRULE r : t.rec.rules)
            if (r.row1 >= r1 && r.row2 <= r2) {
                r.row1 = (uint16_t)(r.row1 - r1);
                r.row2 = (uint16_t)(r.row2 - r1);
                out->rec.rules.push_back(r);
            }
    } else if (kind == TBLK_COLUMNS) {
        // The column list, the cells and the texts are parallel, so the same range is taken from
        // all three.
        out->rec.cols.assign(t.rec.cols.begin() + c1, t.rec.cols.begin() + c2);
        for (const ROW &row : t.rows) {
            ROW r = row;
            r.cells.assign(row.cells.begin() + c1, row.cells.begin() + c2);
            r.texts.assign(row.texts.begin() + c1, row.texts.begin() + c2);
            out->rows.push_back(r);
        }
        out->rec.rules.clear();
        for (TBLRULE r : t.rec.rules)
            if (r.col1 >= c1 && r.col2 <= c2) {
                r.col1 = (uint16_t)(r.col1 - c1);
                r.col2 = (uint16_t)(r.col2 - c1);
                out->rec.rules.push_back(r);
            }
    } else {
        out->rows = t.rows;
    }
    // The row count in the head must agree with the rows carried. A piece without rows is reported
    // as a failure.
    out->rec.head.rows = (uint16_t)out->rows.size();
    return !out->rows.empty();
}

// Straddle bits at the edge of a cut: a straddle that now begins or ends
// there is closed; one left with a single cell is none.
void close_straddles(ROW *row) {
    size_t n = row->cells.size();
    for (size_t i = 0; i < n; i++) {
        uint16_t &f = row->cells[i].flags;
        if (!(f & TBLC_HSTRADDLE))
            continue;
        // A neighbour counts as part of the same straddle when it straddles too and this cell is
        // not marked as the first; the right side is tested likewise with the last mark.
        bool left_in = i > 0 && (row->cells[i - 1].flags & TBLC_HSTRADDLE) && !(f & TBLC_HFIRST);
        bool right_in = i + 1 < n && (row->cells[i + 1].flags & TBLC_HSTRADDLE) && !(f & TBLC_HLAST);
        if (!left_in)
            f |= TBLC_HFIRST;
        if (!right_in)
            f |= TBLC_HLAST;
        // If a straddle over columns 0 to 2 loses column 2, cell 1 becomes its last. If it loses
        // columns 1 and 2, cell 0 would be first and last at once, so all its horizontal bits go
        // and it is a plain cell again.
        if ((f & TBLC_HFIRST) && (f & TBLC_HLAST))
            f &= (uint16_t) ~(TBLC_HSTRADDLE | TBLC_HFIRST | TBLC_HLAST);
    }
}

// A tag name into a record's 14-byte field, zero-terminated.
void put_name(char (&dst)[14], const char *src) {
    memset(dst, 0, sizeof dst);
    // At most 13 characters are taken, so the last byte stays zero whatever the length of the
    // name. A name of 20 characters keeps its first 13.
    size_t n = strnlen(src, sizeof dst - 1);
    memcpy(dst, src, n);
}

// Only answer 2 stops the operation. While undo is running the question was already answered the
// first time, so it is not put again.
bool ask_whole(void) {
    if (undo_busy)
        return true;
    return alert_sink_show(1, MSG_TBL_WHOLE, msg_text(MSG_TBL_WHOLE)) != 2;
}

} // namespace

void tbl_set_edit_host(const TBLEDITHOST *host) {
    // The host's structure is copied, so the caller need not keep it. Passing null takes all
    // callbacks away.
    g_host = host ? *host : TBLEDITHOST{};
}

// ---- Selection and grid ----

void tbl_select(NEARPTR frame, MEMHANDLE table, int row1, int col1, int row2, int col2) {
    tbl_sel = TBLSEL{frame, table, (int16_t)row1, (int16_t)col1, (int16_t)row2, (int16_t)col2};
    // Row -1 stands for no cells and must survive, so only a real range is put in order.
    if (row1 >= 0)
        normalise();
}

// Works out the points from the position, width and height stored in each row's head. Each row
// gives cols + 1 points along its top, and the last row gives its bottom line as well: 2 rows of 3
// columns make 3 lines of 4 points, 12 in all. Without a readable table the list is empty.
int tbl_grid_build(std::vector<TBLGRIDPT> *out) {
    out->clear();
    TABLE t;
    if (!tbl_sel.table || !tbl::read_table(tbl_sel.table, &t))
        return 0;
    int cols = (int)t.rec.cols.size();
    // The extra entry keeps the array from being empty when the table has no columns.
    std::vector<int32_t> widths((size_t)cols + 1, 0);
    for (size_t r = 0; r < t.rows.size() && out->size() < TBL_GRID_MAX; r++) {
        const TBLROWHEAD &h = t.rows[r].head;
        // Widths are worked out for each row separately, because every row head carries a width of
        // its own.
        tbl_column_widths(t.rec.cols.data(), cols, h.width, widths.data());
        auto line = [&](uint16_t row_line, int32_t y) {
            int32_t x = h.x;
            // The limit is tested for every point as well as for every row, so the grid may stop
            // in the middle of a line but does not exceed TBL_GRID_MAX.
            for (int c = 0; c <= cols && out->size() < TBL_GRID_MAX; c++) {
                out->push_back(TBLGRIDPT{(int16_t)x, (int16_t)y, row_line, (uint16_t)c});
                if (c < cols)
                    x += widths[(size_t)c];
            }
        };
        line((uint16_t)r, h.top);
        // The lower edge of other rows is not added, as the top of the next row stands for it. The
        // height is kept in eighths of the unit used for the top, hence the division.
        if (r + 1 == t.rows.size())
            line((uint16_t)(r + 1), (int32_t)h.top + (int32_t)(h.height / 8));
    }
    return (int)out->size();
}

int tbl_grid_nearest(const std::vector<TBLGRIDPT> &grid, int16_t x, int16_t y) {
    int best = -1;
    int32_t best_d = 0;
    for (size_t i = 0; i < grid.size(); i++) {
        // Distance is the sum of the horizontal and vertical offsets, taken in 32 bits because the
        // difference of two 16-bit values can overflow 16 bits.
        int32_t d = std::abs((int32_t)grid[i].x - x) + std::abs((int32_t)grid[i].y - y);
        // The comparison is strict, so of two equally near points the earlier one in the grid
        // wins. An empty grid leaves the result at -1, which callers must test.
        if (best < 0 || d < best_d) {
            best = (int)i;
            best_d = d;
        }
    }
    return best;
}

void tbl_click(int column_width, int extend, NEARPTR frame, MEMHANDLE block, int16_t x, int16_t y,
               NEARPTR *out) {
    if (out)
        *out = frame;
    // A missing or locked block leaves the selection as it was; only the frame is reported back.
    if (!block || (mem_h_flags(block) & TB_LOCKED))
        return;
    if (!para_is_indexed(block)) {
        // The selection names the block clicked, with no cells, so the cell commands turn it down
        // through has_cells.
        tbl_sel = TBLSEL{frame, block, -1, 0, -1, 0};
        return;
    }
    MEMHANDLE table = tbl_of_block(block);
    if (!table)
        return;
    if (table != tbl_sel.table || tbl_sel.row1 < 0) {
        ROW r;
        int row = tbl::read_row(block, &r) ? r.head.row : 0;
        tbl_select(frame, table, row, 0, row, 0);
    }
    tbl_sel.frame = frame;
    std::vector<TBLGRIDPT> grid;
    tbl_grid_build(&grid);
    int k = tbl_grid_nearest(grid, x, y);
    if (k >= 0) {
        if (column_width)
            tbl_colwidth_drag(frame, grid[(size_t)k].row, grid[(size_t)k].col, x, y);
        else
            tbl_select_drag(frame, extend, grid[(size_t)k].row, grid[(size_t)k].col, x, y);
    }
    ed_menu_table_mode();
}

void tbl_select_drag(NEARPTR frame, int extend, int row_line, int col_line, int16_t x, int16_t y) {
    std::vector<TBLGRIDPT> grid;
    tbl_grid_build(&grid);
    // The anchor is kept in locals throughout the drag. tbl_select puts the corners in order, so
    // after a drag upwards or to the left row1 and col1 are no longer where it started.
    int ar = row_line, ac = col_line;
    if (extend && tbl_sel.row1 >= 0) {
        bool inside = row_line >= tbl_sel.row1 && row_line <= tbl_sel.row2 && col_line >= tbl_sel.col1 &&
                      col_line <= tbl_sel.col2;
        if (!inside) {
            // The corner farthest from the point stays.
            ar = std::abs(row_line - tbl_sel.row1) > std::abs(row_line - tbl_sel.row2) ? tbl_sel.row1
                                                                                       : tbl_sel.row2;
            ac = std::abs(col_line - tbl_sel.col1) > std::abs(col_line - tbl_sel.col2) ? tbl_sel.col1
                                                                                       : tbl_sel.col2;
        }
    }
    int r = row_line, c = col_line;
    int16_t px = x, py = y;
    for (unsigned guard = 0; g_host.track && guard < tbl::kGuard; guard++) {
        // The host reports each new position until the button is released. The guard ends the loop
        // if it does not stop.
        if (!g_host.track(g_host.ctx, &px, &py))
            break;
        int k = tbl_grid_nearest(grid, px, py);
        if (k >= 0)
            r = grid[(size_t)k].row, c = grid[(size_t)k].col;
        // The selection is updated at every step, so anything the host shows during the drag can
        // rely on it.
        tbl_select(frame, tbl_sel.table, ar, ac, r, c);
        if (g_host.xor_box) {
            // The outline from the anchor to the grid point reached.
            const TBLGRIDPT *from = nullptr, *to = nullptr;
            for (const TBLGRIDPT &g : grid) {
                if (g.row == ar && g.col == ac)
                    from = &g;
                if (g.row == r && g.col == c)
                    to = &g;
            }
            if (from && to) {
                MDLRECT box{std::min(from->x, to->x), std::min(from->y, to->y),
                            (int16_t)std::abs(to->x - from->x), (int16_t)std::abs(to->y - from->y)};
                g_host.xor_box(g_host.ctx, &box);
            }
        }
    }
    if (r == ar && c == ac) {
        // A release on the anchor selects the cell beside it.
        int k = tbl_grid_nearest(grid, px, py);
        int16_t gx = k >= 0 ? grid[(size_t)k].x : px;
        int cols = 0, rows = 0;
        for (const TBLGRIDPT &g : grid) {
            cols = std::max(cols, (int)g.col);
            rows = std::max(rows, (int)g.row);
        }
        int c1 = px < gx ? ac - 1 : ac;
        if (c1 < 0)
            c1 = 0;
        if (c1 >= cols)
            c1 = cols - 1;
        // The cell below the grid line is chosen, except on the bottom line, where the last row is
        // the one above it.
        int r1 = ar >= rows ? rows - 1 : ar;
        tbl_select(frame, tbl_sel.table, r1, c1, r1 + 1, c1 + 1);
        return;
    }
    tbl_select(frame, tbl_sel.table, ar, ac, r, c);
}

int32_t tbl_colwidth_drag(NEARPTR frame, int row_line, int col_line, int16_t x, int16_t y) {
    TABLE t;
    if (!tbl::read_table(tbl_sel.table, &t) || t.rec.cols.empty())
        return 0;
    std::vector<TBLGRIDPT> grid;
    tbl_grid_build(&grid);
    int cols = (int)t.rec.cols.size();
    int16_t line_x = x;
    for (const TBLGRIDPT &g : grid)
        if (g.row == row_line && g.col == col_line)
            line_x = g.x;
    int col = col_line - 1;
    if (x > line_x + TBL_NEXT_COLUMN_SLACK || col < 0)
        col = col_line;
    if (col >= cols)
        col = cols - 1;
    // The left edge of the chosen column, from which the width is measured. If the grid has no
    // such point, the place of the press serves instead.
    int16_t left = x;
    for (const TBLGRIDPT &g : grid)
        if (g.row == row_line && g.col == col)
            left = g.x;
    int32_t least = t.rec.head.hgutter / 8 + TBL_MIN_COLUMN;
    int16_t px = x, py = y;
    int32_t width = 0;
    auto width_at = [&](int16_t at) {
        // Both end positions count, so from a left edge at 100 to a pointer at 149 is a width of
        // 50. Anything narrower than the gutter allowance plus the minimum is raised to that.
        int32_t w = (int32_t)at - left + 1;
        return w < least ? least : w;
    };
    width = width_at(px);
    for (unsigned guard = 0; g_host.track && guard < tbl::kGuard; guard++) {
        if (!g_host.track(g_host.ctx, &px, &py))
            break;
        width = width_at(px);
        if (g_host.xor_box) {
            MDLRECT box{left, (int16_t)y, (int16_t)width, 1};
            g_host.xor_box(g_host.ctx, &box);
        }
        if (g_host.width)
            g_host.width(g_host.ctx, width);
    }
    // The width field also holds the TBLW_RELATIVE flag, tested below, and the value is stored as
    // a plain 16-bit number, so it is capped first.
    if (width > 0x7FFF)
        width = 0x7FFF;
    t.rec.cols[(size_t)col].width = (uint16_t)width;
    // The table's own width is replaced by the sum only if no column is relative, as a relative
    // column's field is no fixed measure to add up. The sum is capped at what the 16-bit field
    // holds.
    bool all_fixed = true;
    int32_t sum = 0;
    for (const TBLCOL &c : t.rec.cols) {
        if (c.width & TBLW_RELATIVE)
            all_fixed = false;
        sum += c.width;
    }
    if (all_fixed)
        t.rec.head.width = (uint16_t)(sum > 0xFFFF ? 0xFFFF : sum);
    // Each row keeps its own copy of the column widths, so they must change along with the record.
    for (ROW &r : t.rows)
        if ((size_t)col < r.cells.size())
            r.cells[(size_t)col].width = (uint16_t)width;
    // Up to here only the copy in memory has changed, so a failed store leaves the selection and
    // the changed marks alone.
    if (!tbl::store_table(&t))
        return 0;
    tbl_sel.frame = frame;
    changed();
    return width;
}

// ---- Commands ----

int tbl_insert_rows(int count, MEMHANDLE source_first, int source_rows) {
    TABLE t;
    if (!has_cells() || !tbl::read_table(tbl_sel.table, &t))
        return 0;
    TABLE src;
    if (source_first) {
        // Pasted rows must have as many columns as the table, since every row here shares one list
        // of columns.
        if (!chain_table(source_first, &src) || src.rec.cols.size() != t.rec.cols.size()) {
            alert_msg(1, MSG_TBL_CLIP_MISMATCH);
            return 0;
        }
        count = source_rows;
    }
    if (count < 1)
        count = 1;
    int pos = tbl_sel.row1, end = pos;
    whole_straddles(t, &pos, &end); // new rows go above a straddle, never inside it
    if (pos > (int)t.rows.size())
        pos = (int)t.rows.size();
    // The row above the new ones is the pattern, or the first row when inserting at the top. This
    // is a reference into t.rows, so it must be used before the insertion below can move the rows.
    const ROW &model = t.rows[(size_t)(pos > 0 ? pos - 1 : 0)];
    std::vector<ROW> fresh;
    // Pasted rows start again from the first source row if more are asked for than the source
    // holds.
    for (int i = 0; i < count; i++)
        fresh.push_back(source_first ? src.rows[(size_t)i % src.rows.size()] : empty_copy(model));
    // Pasted rows take the type of the row above them, so rows copied from the heading become body
    // rows among body rows. At the very top they keep their own.
    for (ROW &r : fresh)
        if (source_first)
            r.type = pos > 0 ? t.rows[(size_t)pos - 1].type : r.type;
    t.rows.insert(t.rows.begin() + pos, fresh.begin(), fresh.end());
    for (TBLRULE &r : t.rec.rules) {
        if (r.row1 >= pos)
            r.row1 = (uint16_t)(r.row1 + count);
        if (r.row2 >= pos)
            r.row2 = (uint16_t)(r.row2 + count);
    }
    if (!tbl::store_table(&t))
        return 0;
    // Pasted rows are the selection, as every paste leaves what it pasted.
    if (source_first)
        tbl_select(tbl_sel.frame, tbl_sel.table, pos, 0, pos + count, (int)t.rec.cols.size());
    changed();
    return 1;
}

int tbl_insert_columns(int count, MEMHANDLE source_first, int source_columns) {
    TABLE t;
    if (!has_cells() || !tbl::read_table(tbl_sel.table, &t))
        return 0;
    TABLE src;
    if (source_first) {
        // Pasted columns bring one cell for each row, so the row counts must agree.
        if (!chain_table(source_first, &src) || src.rows.size() != t.rows.size()) {
            alert_msg(1, MSG_TBL_CLIP_MISMATCH);
            return 0;
        }
        count = source_columns;
    }
    if (count < 1)
        count = 1;
    int pos = tbl_sel.col1;
    if (pos > (int)t.rec.cols.size())
        pos = (int)t.rec.cols.size();
    // New columns in the record take the tag of the first column, or the body tag if there are
    // none. The cells below take the type of their own row instead.
    NEARPTR body = t.rec.cols.empty() ? tbl::row_tag(0) : t.rec.cols[0].tag;
    for (int i = 0; i < count; i++) {
        TBLCOL c{};
        c = source_first ? src.rec.cols[(size_t)i] : TBLCOL{0, 1, body, TBLW_NEW_COLUMN, 0, 0};
        // Adding i keeps the new columns in source order; inserting each at pos would reverse
        // them.
        t.rec.cols.insert(t.rec.cols.begin() + pos + i, c);
    }
    // Every row needs the same cells at the same position, or its cells and texts would no longer
    // line up with the record's columns.
    for (size_t r = 0; r < t.rows.size(); r++) {
        ROW &row = t.rows[r];
        for (int i = 0; i < count; i++) {
            TBLCOL c{0, 1, row.type, TBLW_NEW_COLUMN, 0, 0};
            Bytes text = tbl::empty_cell();
            if (source_first) {
                c = src.rows[r].cells[(size_t)i];
                text = src.rows[r].texts[(size_t)i];
            }
            row.cells.insert(row.cells.begin() + pos + i, c);
            row.texts.insert(row.texts.begin() + pos + i, text);
        }
    }
    // The same rule as for inserted rows, applied to the column ends: later rulings move right and
    // those across the place stretch.
    for (TBLRULE &r : t.rec.rules) {
        if (r.col1 >= pos)
            r.col1 = (uint16_t)(r.col1 + count);
        if (r.col2 >= pos)
            r.col2 = (uint16_t)(r.col2 + count);
    }
    if (!tbl::store_table(&t))
        return 0;
    if (source_first)
        tbl_select(tbl_sel.frame, tbl_sel.table, 0, pos, (int)t.rows.size(), pos + count);
    changed();
    return 1;
}

void tbl_join_split(int join) {
    TABLE t;
    if (!has_cells() || !tbl::read_table(tbl_sel.table, &t))
        return;
    int r1 = tbl_sel.row1, r2 = std::min<int>(tbl_sel.row2, (int)t.rows.size());
    int c1 = tbl_sel.col1, c2 = std::min<int>(tbl_sel.col2, (int)t.rec.cols.size());
    // A straddle needs more than one cell in its direction, so joining a single cell sets no bits,
    // and a selection one row high gets no vertical ones.
    bool many_cols = c2 - c1 > 1, many_rows = r2 - r1 > 1;
    for (int r = r1; r < r2; r++) {
        ROW &row = t.rows[(size_t)r];
        for (int c = c1; c < c2 && c < (int)row.cells.size(); c++) {
            uint16_t &f = row.cells[(size_t)c].flags;
            if (!join) {
                // Splitting clears the straddle bits in both directions, but only in the cells
                // selected.
                f &= (uint16_t)~TBL_STRADDLE_BITS;
                continue;
            }
            // The state before this call is kept, because the straddle bit is set first and a test
            // on f would then always find it. Joining columns 1 to 3 marks cell 1 as first and
            // cell 3 as last; a cell that already straddled keeps the end marks it had.
            uint16_t before = f;
            if (many_cols) {
                f |= TBLC_HSTRADDLE;
                if (c == c1 && !(before & TBLC_HSTRADDLE))
                    f |= TBLC_HFIRST;
                if (c == c2 - 1 && !(before & TBLC_HSTRADDLE))
                    f |= TBLC_HLAST;
            }
            if (many_rows) {
                f |= TBLC_VSTRADDLE;
                if (r == r1 && !(before & TBLC_VSTRADDLE))
                    f |= TBLC_VTOP;
                if (r == r2 - 1 && !(before & TBLC_VSTRADDLE))
                    f |= TBLC_VBOTTOM;
            }
        }
    }
    if (tbl::store_table(&t))
        changed();
}

void tbl_apply_ruling(NEARPTR tag) {
    TABLE t;
    if (!has_cells() || !tbl::read_table(tbl_sel.table, &t))
        return;
    // The old override goes first, so applying a ruling again replaces it instead of adding a
    // second one. With tag 0 this is all that happens, and the edges fall back to the table's
    // normal rules.
    drop_edge_rules(&t.rec, tbl_sel.row1, tbl_sel.col1, tbl_sel.row2, tbl_sel.col2);
    if (tag) {
        // Columns and rulings are counted together against the space left after the record's head.
        // When it is used up no ruling is added, but the removals above are still stored.
        size_t room = (TBL_SCRATCH_BYTES - TBLREC_HEAD_BYTES) / TBLRULE_BYTES;
        if (t.rec.cols.size() + t.rec.rules.size() < room)
            t.rec.rules.push_back(TBLRULE{tag, (uint16_t)tbl_sel.col1, (uint16_t)tbl_sel.row1,
                                          (uint16_t)tbl_sel.col2, (uint16_t)tbl_sel.row2});
    }
    if (tbl::store_table(&t))
        changed();
}

static int set_tint(void) {
    TABLE t;
    if (!tbl::read_table(tbl_sel.table, &t))
        return 0;
    int r1 = tbl_sel.row1, c1 = tbl_sel.col1;
    if (r1 >= (int)t.rows.size() || c1 >= (int)t.rows[(size_t)r1].cells.size())
        return 0;
    // The dialog opens with the tint of the top left cell selected, and its answer is then given
    // to the whole selection. Cancelling returns before the table is changed.
    uint8_t colour = t.rows[(size_t)r1].cells[(size_t)c1].tint_colour;
    uint8_t pattern = t.rows[(size_t)r1].cells[(size_t)c1].tint_pattern;
    if (!prop_cell_tint(&colour, &pattern))
        return 0;
    for (int r = r1; r < tbl_sel.row2 && r < (int)t.rows.size(); r++)
        for (int c = c1; c < tbl_sel.col2 && c < (int)t.rows[(size_t)r].cells.size(); c++) {
            t.rows[(size_t)r].cells[(size_t)c].tint_colour = colour;
            t.rows[(size_t)r].cells[(size_t)c].tint_pattern = pattern;
        }
    if (!tbl::store_table(&t))
        return 0;
    changed();
    return 1;
}

int tbl_menu_command(int kind) {
    if (!has_cells()) {
        alert_msg(1, MSG_TBL_NO_CELLS);
        return 0;
    }
    switch (kind) {
    case TBLM_INSERT_ROW: {
        // As many rows are added as are selected, so rows 2 to 5 give 3 new ones. A selection that
        // is only a grid line, as left after a cut, gives 1.
        int n = std::max(1, tbl_sel.row2 - tbl_sel.row1);
        // The position is shown to the user counted from 1, while the selection counts from 0.
        if (!tbl_confirm(n > 1, MSG_TBL_INSERT_ROWS, n, tbl_sel.row1 + 1))
            return 0;
        return tbl_insert_rows(n, 0, 0);
    }
    case TBLM_INSERT_COLUMN: {
        int n = std::max(1, tbl_sel.col2 - tbl_sel.col1);
        if (!tbl_confirm(n > 1, MSG_TBL_INSERT_COLS, n, tbl_sel.col1 + 1))
            return 0;
        return tbl_insert_columns(n, 0, 0);
    }
    case TBLM_JOIN:
    case TBLM_SPLIT:
        tbl_join_split(kind == TBLM_JOIN);
        return 1;
    case TBLM_TINT:
        return set_tint();
    case TBLM_NORMAL_RULES:
        tbl_apply_ruling(0);
        return 1;
    default:
        return 0; // the column width is set by dragging
    }
}

int tbl_menu_ruling(const char *tag_name) {
    if (!has_cells()) {
        alert_msg(1, MSG_TBL_NO_CELLS);
        return 0;
    }
    // An empty or unknown name must stop here, because tag 0 passed on to tbl_apply_ruling would
    // remove the overrides instead.
    NEARPTR tag = tag_name && tag_name[0] ? tbl_generated_tag(tag_name) : 0;
    if (!tag)
        return 0;
    tbl_apply_ruling(tag);
    return 1;
}

void tbl_clip_release(void) {
    if (tbl_clip.first)
        free_chain(tbl_clip.first);
    // Clearing the fields makes a second call harmless and keeps the freed chain from being used
    // again.
    tbl_clip = TBLCLIP{};
}

// The clipboard's table piece becomes the table clipboard copy (the copy
// held stays when the clipboard has none); 1 when a copy is held.
static int take_clipboard(void) {
    MEMHANDLE first = 0;
    int kind = 0;
    uint16_t rows = 0, cols = 0;
    if (clip_paste_table(&first, &kind, &rows, &cols) && first) {
        // The old copy is freed only once a new one has been obtained. The chain received then
        // belongs to tbl_clip.
        tbl_clip_release();
        tbl_clip = TBLCLIP{first, kind, rows, cols};
    }
    return tbl_clip.first != 0;
}

// Undo of a whole-table cut: the table goes back between the blocks it was
// cut from, whole-table selected as a paste leaves it (so that the redo
// cuts it again). 1 when it went back.
static int put_back(void) {
    // The place is taken over and forgotten at once, so it serves for a single attempt, whether or
    // not that succeeds.
    CUTPLACE place = g_cut;
    g_cut = CUTPLACE{};
    TABLE t;
    if (!take_clipboard() || tbl_clip.kind != TBLK_TABLE || !chain_table(tbl_clip.first, &t))
        return 0;
    // The neighbours must still be neighbours.
    if ((place.before && mem_h_next(place.before) != place.after) ||
        (place.after && mem_h_prev(place.after) != place.before))
        return 0;
    // The table linked into the text is a fresh chain. The one in tbl_clip stays detached and can
    // be pasted again.
    MEMHANDLE copy = make_chain(t);
    if (!copy)
        return 0;
    link_chain(copy, place.before, place.after);
    tbl_sel.frame = place.frame;
    rename_back(place.renamed, copy);
    // The block after the first row is the record, and that is what the selection names as its
    // table.
    tbl_select(place.frame, mem_h_next(copy), 0, 0, (int)t.rows.size(), (int)t.rec.cols.size());
    changed();
    undo_code = TBL_UNDO_PASTE;
    return 1;
}

static int paste(void) {
    // Any ordinary paste ends the chance of putting a cut table back in its old place.
    g_cut = CUTPLACE{};
    if (!take_clipboard())
        return 0;
    int done = 0;
    if (tbl_clip.kind == TBLK_ROWS)
        done = tbl_insert_rows(tbl_clip.rows, tbl_clip.first, tbl_clip.rows);
    else if (tbl_clip.kind == TBLK_COLUMNS)
        done = tbl_insert_columns(tbl_clip.columns, tbl_clip.first, tbl_clip.columns);
    else {
        TABLE t;
        MEMHANDLE after = 0;
        // A whole table is not merged into the one selected but goes in behind it, after its end
        // block.
        if (tbl_sel.table)
            tbl_row_blocks(tbl_sel.table, &after);
        if (after && chain_table(tbl_clip.first, &t)) {
            MEMHANDLE copy = make_chain(t);
            if (copy) {
                // The block that follows is read as an argument, before link_chain alters the
                // links of its neighbour.
                link_chain(copy, after, mem_h_next(after));
                tbl_select(tbl_sel.frame, mem_h_next(copy), 0, 0, (int)t.rows.size(), (int)t.rec.cols.size());
                changed();
                done = 1;
            }
        }
    }
    if (done)
        undo_code = TBL_UNDO_PASTE;
    return done;
}

int tbl_cut_copy_paste(int kind) {
    // Undo of a whole-table cut: no cells are selected then.
    if (kind == TBLX_PASTE && undo_busy && g_cut.held)
        return put_back();
    if (!has_cells()) {
        alert_msg(1, MSG_TBL_NO_CELLS);
        return 0;
    }
    if (kind == TBLX_PASTE)
        return paste();
    TABLE t;
    if (!tbl::read_table(tbl_sel.table, &t))
        return 0;
    int rows = (int)t.rows.size(), cols = (int)t.rec.cols.size();
    int r1 = tbl_sel.row1, r2 = std::min<int>(tbl_sel.row2, rows);
    int c1 = tbl_sel.col1, c2 = std::min<int>(tbl_sel.col2, cols);
    // A selection that is only a grid line holds nothing to cut or copy, although has_cells
    // accepts it as a place for pasting.
    if (r1 >= r2 || c1 >= c2)
        return 0;
    int what = TBLK_TABLE;
    // Anything less than the whole table must be taken as full rows or full columns, so the user
    // is asked which. Any answer other than 1 or 2 gives up.
    if (!(r1 == 0 && r2 == rows && c1 == 0 && c2 == cols)) {
        int b = tbl_confirm4(MSG_TBL_ROWS_OR_COLS, r2 - r1, c2 - c1, r1 + 1, c1 + 1);
        if (b == 1)
            what = TBLK_ROWS;
        else if (b == 2)
            what = TBLK_COLUMNS;
        else
            return 0;
        if (what == TBLK_ROWS) {
            // Rows are widened so that no vertical straddle is torn apart. This may reach the
            // entire table, which is then treated as such and gets its own question.
            whole_straddles(t, &r1, &r2);
            if (r1 == 0 && r2 == rows)
                what = TBLK_TABLE;
        } else if (c1 == 0 && c2 == cols) {
            what = TBLK_TABLE;
        }
    }
    if (what == TBLK_TABLE && !ask_whole())
        return 0;
    TABLE part;
    if (!copy_part(t, what, r1, r2, c1, c2, &part))
        return 0;
    // The piece is built and handed to the clipboard before the table is altered, so a failure up
    // to there loses nothing.
    MEMHANDLE chain = make_chain(part);
    if (!chain)
        return 0;
    // A clipboard that refuses the piece leaves the table and the copy
    // held before as they were.
    if (!clip_copy_table(chain, what, (uint16_t)part.rows.size(), (uint16_t)part.rec.cols.size())) {
        free_chain(chain);
        alert_msg(1, 157);
        return 0;
    }
    tbl_clip_release();
    tbl_clip = TBLCLIP{chain, what, (uint16_t)part.rows.size(), (uint16_t)part.rec.cols.size()};
    undo_code = kind == TBLX_CUT ? TBL_UNDO_CUT : TBL_UNDO_COPY;
    // A place held from an earlier cut is out of date now. Cutting a whole table fills it in again
    // further down.
    g_cut = CUTPLACE{};
    if (kind != TBLX_CUT)
        return 1;
    if (what == TBLK_ROWS) {
        t.rows.erase(t.rows.begin() + r1, t.rows.begin() + r2);
        std::vector<TBLRULE> kept;
        for (TBLRULE r : t.rec.rules) {
            if (r.row1 >= r1 && r.row2 <= r2)
                continue;
            if (r.row1 >= r2)
                r.row1 = (uint16_t)(r.row1 - (r2 - r1));
            if (r.row2 >= r2)
                r.row2 = (uint16_t)(r.row2 - (r2 - r1));
            kept.push_back(r);
        }
        t.rec.rules = kept;
        if (!tbl::store_table(&t))
            return 0;
        // The place of the rows, so that a paste puts them back there (the
        // grid line below the last row is a place too).
        tbl_select(tbl_sel.frame, tbl_sel.table, std::min(r1, (int)t.rows.size()), 0,
                   std::min(r1, (int)t.rows.size()), 0);
    } else if (what == TBLK_COLUMNS) {
        t.rec.cols.erase(t.rec.cols.begin() + c1, t.rec.cols.begin() + c2);
        for (ROW &row : t.rows) {
            row.cells.erase(row.cells.begin() + c1, row.cells.begin() + c2);
            row.texts.erase(row.texts.begin() + c1, row.texts.begin() + c2);
            // The column choice is not widened to whole straddles as the row choice is, so a
            // horizontal straddle may have lost an end and must be closed.
            close_straddles(&row);
        }
        std::vector<TBLRULE> kept;
        for (TBLRULE r : t.rec.rules) {
            if (r.col1 >= c1 && r.col2 <= c2)
                continue;
            if (r.col1 >= c2)
                r.col1 = (uint16_t)(r.col1 - (c2 - c1));
            if (r.col2 >= c2)
                r.col2 = (uint16_t)(r.col2 - (c2 - c1));
            kept.push_back(r);
        }
        t.rec.rules = kept;
        if (!tbl::store_table(&t))
            return 0;
        // The selection becomes the grid line where the columns were. Row 0 keeps has_cells true,
        // so a paste puts them back there.
        tbl_select(tbl_sel.frame, tbl_sel.table, 0, std::min(c1, (int)t.rec.cols.size()), 0,
                   std::min(c1, (int)t.rec.cols.size()));
    } else {
        // The table's blocks leave the text.
        MEMHANDLE first = t.row_blocks[0], end = t.end_block;
        MEMHANDLE before = mem_h_prev(first), after = mem_h_next(end);
        if (before)
            mem_h_set_next(before, after);
        if (after)
            mem_h_set_prev(after, before);
        g_cut.held = true;
        g_cut.frame = tbl_sel.frame;
        g_cut.before = before;
        g_cut.after = after;
        // This must come before the blocks are freed, or files, pages and frames would go on
        // naming a block that is gone. The block after the table is preferred, then the one
        // before; with neither, the places are set to 0.
        rename_block(first, after ? after : before, &g_cut.renamed);
        mem_h_set_prev(first, 0);
        mem_h_set_next(end, 0);
        free_chain(first);
        // The next table further on in the text becomes the selected one, without cells, or 0 if
        // there is none.
        MEMHANDLE next_table = 0;
        MEMHANDLE b = after;
        for (unsigned guard = 0; b && guard < tbl::kGuard && !next_table; guard++) {
            next_table = tbl_of_block(b);
            b = mem_h_next(b);
        }
        tbl_sel.table = next_table;
        tbl_sel.row1 = tbl_sel.row2 = -1;
        tbl_sel.col1 = tbl_sel.col2 = 0;
    }
    changed();
    return 1;
}

// ---- The table dialog ----

int tbl_head_rows(MEMHANDLE row) {
    MEMHANDLE table = tbl_of_block(row);
    MEMHANDLE end = 0;
    std::vector<MEMHANDLE> rows = tbl_row_blocks(table, &end);
    NEARPTR head = tbl::row_tag(1);
    // Only the unbroken run at the top counts: with types head, head, body, head the answer is 2.
    int n = 0;
    for (MEMHANDLE b : rows) {
        if (mem_h_type(b) != head)
            break;
        n++;
    }
    return n;
}

void tbl_dialog_get(int new_table, uint16_t *width, uint16_t *head_rows, TBLDLGDATA *data) {
    *data = TBLDLGDATA{};
    TBLREC h{};
    // An existing table supplies its stored head. A new one, or no selected table, gets starting
    // values of 3 columns and 3 rows.
    if (!new_table && tbl_sel.table) {
        REC rec;
        if (tbl::read_record(tbl_sel.table, &rec))
            h = rec.head;
        MEMHANDLE end = 0;
        std::vector<MEMHANDLE> rows = tbl_row_blocks(tbl_sel.table, &end);
        *head_rows = (uint16_t)(rows.empty() ? 0 : tbl_head_rows(rows[0]));
    } else {
        h.flags = TBL_NEW_FLAGS;
        MDLRECT cols[FRAME_MAX_COLUMNS];
        // The frame of the text selection comes first, as a table can also be created outside
        // table mode; otherwise the table selection's frame is used. The new table is as wide as
        // that frame's first column, or 0 if it has none.
        NEARPTR frame = g_model.text_sel.frame ? g_model.text_sel.frame : tbl_sel.frame;
        h.width = (uint16_t)(frame_column_rects(frame, cols) > 0 ? cols[0].w : 0);
        put_name(h.box_name, tbl_ruling_tag_name(2));
        put_name(h.hgrid_name, tbl_ruling_tag_name(1));
        put_name(h.vgrid_name, tbl_ruling_tag_name(1));
        h.unit = 1;
        h.r53 = 0;
        h.hgutter = tbl_default_hgutter;
        h.vgutter = tbl_default_vgutter;
        h.columns = 3;
        h.rows = 3;
        h.col_offset = TBLREC_HEAD_BYTES;
        h.rule_offset = TBL_NEW_RULE_OFFSET;
        h.indent = 0;
        *head_rows = 0;
    }
    *width = h.width;
    memcpy(data->head, &h, TBLREC_HEAD_BYTES);
    // The names are passed a second time outside the raw head. tbl_dialog_apply reads them from
    // these fields and ignores the ones within the head.
    memcpy(data->box_name, h.box_name, sizeof h.box_name);
    memcpy(data->hgrid_name, h.hgrid_name, sizeof h.hgrid_name);
    memcpy(data->vgrid_name, h.vgrid_name, sizeof h.vgrid_name);
    data->head_rows = *head_rows;
}

MEMHANDLE tbl_dialog_apply(int new_table, const TBLDLGDATA *data, uint16_t head_rows, MEMHANDLE after) {
    TBLREC h;
    memcpy(&h, data->head, TBLREC_HEAD_BYTES);
    memset(h.box_name, 0, sizeof h.box_name);
    memset(h.hgrid_name, 0, sizeof h.hgrid_name);
    memset(h.vgrid_name, 0, sizeof h.vgrid_name);
    put_name(h.box_name, data->box_name);
    put_name(h.hgrid_name, data->hgrid_name);
    put_name(h.vgrid_name, data->vgrid_name);
    h.box_tag = tbl_generated_tag(h.box_name);
    h.hgrid_tag = tbl_generated_tag(h.hgrid_name);
    h.vgrid_tag = tbl_generated_tag(h.vgrid_name);
    // Remembered before the table is touched, so the gutters become the new defaults even if
    // applying them then fails.
    tbl_default_hgutter = h.hgutter;
    tbl_default_vgutter = h.vgutter;
    NEARPTR head_tag = tbl::row_tag(1), body_tag = tbl::row_tag(0);
    if (!new_table) {
        TABLE t;
        if (!tbl_sel.table || !tbl::read_table(tbl_sel.table, &t))
            return 0;
        TBLREC &o = t.rec.head;
        // Counts and offsets describe how the stored record is laid out, and the dialog does not
        // change them here. They are taken from the table before the rest of the head is replaced.
        h.columns = o.columns;
        h.rows = o.rows;
        h.col_offset = o.col_offset;
        h.rule_offset = o.rule_offset;
        h.rule_count = o.rule_count;
        o = h;
        for (size_t i = 0; i < t.rows.size(); i++) {
            NEARPTR old = t.rows[i].type;
            NEARPTR now = i < head_rows ? head_tag : body_tag;
            // Only cells that carried the row's own tag follow it to the new one. A cell that was
            // given a different tag keeps it when the row changes between heading and body.
            for (TBLCOL &c : t.rows[i].cells)
                if (c.tag == old)
                    c.tag = now;
            t.rows[i].type = now;
        }
        if (!tbl::store_table(&t))
            return 0;
        changed();
        return tbl_sel.table;
    }
    int cols = h.columns < 1 ? 1 : h.columns;
    // The number of columns is limited to what fits in the scratch space after the record's head,
    // and there is at least one column and one row.
    size_t room = (TBL_SCRATCH_BYTES - TBLREC_HEAD_BYTES) / TBLCOL_BYTES;
    if ((size_t)cols > room)
        cols = (int)room;
    int rows = h.rows < 1 ? 1 : h.rows;
    REC rec;
    rec.head = h;
    rec.cols.assign((size_t)cols, TBLCOL{0, 1, body_tag, TBLW_NEW_COLUMN, 0, 0});
    rec.head.rows = (uint16_t)rows;
    // The record and the end block are made first, because every row head names both of them.
    MEMHANDLE recb = tbl::fresh_block(0, tbl::record_data(rec), TBL_HIDDEN_FLAGS);
    MEMHANDLE end = recb ? tbl::fresh_block(TBL_END_TYPE, tbl::empty_cell(), TBL_HIDDEN_FLAGS) : 0;
    if (!recb || !end) {
        if (recb)
            mem_h_free(recb);
        return 0;
    }
    std::vector<MEMHANDLE> made;
    for (int r = 0; r < rows; r++) {
        ROW row;
        row.type = r < head_rows ? head_tag : body_tag;
        row.head.row = (uint16_t)r;
        row.head.table = recb;
        row.head.end = end;
        row.cells.assign((size_t)cols, TBLCOL{0, 1, row.type, TBLW_NEW_COLUMN, 0, 0});
        row.texts.assign((size_t)cols, tbl::empty_cell());
        MEMHANDLE b = tbl::fresh_block(row.type, tbl::row_data(row), TBL_ROW_FLAGS | TB_CHANGED);
        if (!b)
            break; // the table keeps the rows made
        made.push_back(b);
    }
    if (made.empty()) {
        mem_h_free(recb);
        mem_h_free(end);
        return 0;
    }
    if ((int)made.size() != rows) {
        // The record counts the rows there are.
        rec.head.rows = (uint16_t)made.size();
        MEMHANDLE fixed = tbl::fresh_block(0, tbl::record_data(rec), TBL_HIDDEN_FLAGS);
        if (fixed) {
            // The rows made already name recb, so the corrected record must end up under that
            // handle; the spare block is then freed. If no spare could be had, the count is
            // patched in place.
            mem_swap_blocks(recb, fixed);
            mem_h_free(fixed);
        } else if (uint8_t *p = mem_lock(recb, 1)) {
            TBLREC *hr = reinterpret_cast<TBLREC *>(p);
            hr->rows = (uint16_t)made.size();
            mem_lock(recb, 0);
        }
    }
    // Read before anything is linked behind after, when its next block is still the text that must
    // follow the table.
    MEMHANDLE next = after ? mem_h_next(after) : 0;
    // The first row comes before the record, as in make_chain. With after at 0 there is nothing to
    // link to, and the table starts a chain of its own.
    MEMHANDLE chain[2] = {made[0], recb};
    MEMHANDLE last = after;
    for (MEMHANDLE b : chain) {
        mem_h_set_prev(b, 0);
        mem_h_set_next(b, 0);
        if (last)
            mem_h_link_after(last, b);
        last = b;
    }
    for (size_t i = 1; i < made.size(); i++) {
        mem_h_set_next(made[i], 0);
        mem_h_link_after(last, made[i]);
        last = made[i];
    }
    mem_h_link_after(last, end);
    // Makes sure the text that followed is joined on again behind the end block, in both
    // directions.
    if (next && mem_h_next(end) != next) {
        mem_h_set_next(end, next);
        mem_h_set_prev(next, end);
    }
    // In table mode the new table is selected without cells. Otherwise the caret goes into the
    // first row, past its head and one record per column; both ends are the same, so nothing is
    // highlighted.
    if (g_model.edit_mode == EDIT_TABLE)
        tbl_select(tbl_sel.frame, recb, -1, 0, -1, 0);
    else
        g_model.text_sel =
            TEXTSEL{g_model.text_sel.frame, made[0], (uint16_t)(TBLROWHEAD_BYTES + TBLCOL_BYTES * cols),
                    made[0], (uint16_t)(TBLROWHEAD_BYTES + TBLCOL_BYTES * cols)};
    changed();
    return recb;
}

// ---- Confirmation ----

void tbl_confirm_text(const char *message, int plural, const int *numbers, int n, char *out, int size) {
    // The singular or plural forms first, then the numbers in the text.
    std::string forms;
    for (const char *p = message; p && *p; p++) {
        if (*p == '{') {
            const char *slash = strchr(p, '/'), *close = strchr(p, '}');
            // With the message "{row/rows}", plural picks "rows" and singular "row". A brace
            // without a slash before its closing brace is copied as it stands.
            if (slash && close && slash < close) {
                if (plural)
                    forms.append(slash + 1, close);
                else
                    forms.append(p + 1, slash);
                p = close;
                continue;
            }
        }
        forms += *p;
    }
    std::string s;
    for (size_t i = 0; i < forms.size(); i++) {
        char c = forms[i];
        // %1 stands for the first number and so on up to n. With 2 numbers given, %3 is not
        // replaced and stays in the text.
        if (c == '%' && i + 1 < forms.size() && forms[i + 1] >= '1' && forms[i + 1] <= '0' + n) {
            s += std::to_string(numbers[forms[i + 1] - '1']);
            i++;
            continue;
        }
        s += c;
    }
    if (size <= 0)
        return;
    // The size includes the closing zero, so a buffer of 8 takes at most 7 characters and longer
    // text is cut off.
    size_t k = s.size() < (size_t)size - 1 ? s.size() : (size_t)size - 1;
    memcpy(out, s.data(), k);
    out[k] = 0;
}

int tbl_confirm(int plural, int message, int count, int position) {
    // Operations that Undo runs again are not asked about.
    if (undo_busy)
        return 1;
    char text[512];
    int numbers[2] = {count, position};
    tbl_confirm_text(msg_text(message), plural, numbers, 2, text, sizeof text);
    // Only button 1 is consent; any other answer counts as a refusal.
    return alert_sink_show(1, message, text) == 1;
}

int tbl_confirm4(int message, int rows, int columns, int row, int column) {
    // Undo runs a cut or copy again on what the table clipboard copy holds:
    // rows or columns as they were chosen then.
    if (undo_busy)
        return tbl_clip.kind == TBLK_COLUMNS ? 2 : 1;
    char text[512];
    // The order fixes what the message can refer to: %1 and %2 are the numbers of rows and
    // columns, %3 and %4 the first row and column, counted from 1 by the caller.
    int numbers[4] = {rows, columns, row, column};
    tbl_confirm_text(msg_text(message), rows != 1 || columns != 1, numbers, 4, text, sizeof text);
    // The button itself is returned, not yes or no: tbl_cut_copy_paste reads 1 as rows and 2 as
    // columns.
    return alert_sink_show(1, message, text);
}
