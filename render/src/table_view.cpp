// Table rules: the box around a table (its top at the first row, its bottom
// at the last), a horizontal grid line above every other row and vertical
// grid lines between the cells, a horizontal straddle taking none inside.
#include "render/table_view.h"

#include <cstring>

#include "bindings/vdi.h"
#include "model/table.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/map.h"
#include "typeset/linenode.h"

namespace {

void line(int16_t ws, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int16_t p[4] = {rnd_world_x(x1), rnd_world_y(y1), rnd_world_x(x2), rnd_world_y(y2)};
    v_pline(ws, 2, p);
}

} // namespace

void rnd_table_grid(int16_t ws, MEMHANDLE block, FARPTR row) {
    uint8_t *n = ts_node(row);
    if (!n)
        return;
    ROWNODE rn;
    memcpy(&rn, n, sizeof rn);
    const uint8_t *p = block ? mem_h_addr(block) : nullptr;
    uint16_t size = block ? mem_h_size(block) : 0;
    if (!p || size < TBLROWHEAD_BYTES)
        return;
    TBLROWHEAD head;
    memcpy(&head, p, sizeof head);
    if (TBLROWHEAD_BYTES + (uint32_t)head.cells * TBLCOL_BYTES > size || !head.table)
        return;
    // The cells' entries, read before the record's block is mapped.
    static TBLCOL cells[512];
    int ncells = head.cells < 512 ? head.cells : 512;
    memcpy(cells, p + TBLROWHEAD_BYTES, (size_t)ncells * TBLCOL_BYTES);
    int last = mem_h_next(block) == head.end;
    const uint8_t *r = mem_h_addr(head.table);
    uint16_t rsize = mem_h_size(head.table);
    if (!r || rsize < TBLREC_HEAD_BYTES)
        return;
    TBLREC rec;
    memcpy(&rec, r, sizeof rec);
    static TBLCOL cols[512];
    int ncols = rec.columns < 512 ? rec.columns : 512;
    if (rec.col_offset < TBLREC_HEAD_BYTES || rec.col_offset + (uint32_t)ncols * TBLCOL_BYTES > rsize)
        return;
    memcpy(cols, r + rec.col_offset, (size_t)ncols * TBLCOL_BYTES);
    if (ncells < ncols)
        ncols = ncells;
    int box = (rec.flags & TBLF_BOX) != 0, hgrid = (rec.flags & TBLF_HGRID) != 0,
        vgrid = (rec.flags & TBLF_VGRID) != 0;
    if (!box && !hgrid && !vgrid)
        return;
    rnd_set_line_color(ws, 1);
    int32_t x1 = rn.x, x2 = rn.x + rn.width, y1 = rn.top + rn.shift, y2 = y1 + rn.height;
    if ((box && head.row == 0) || (hgrid && head.row != 0))
        line(ws, x1, y1, x2, y1);
    if (box && last)
        line(ws, x1, y2, x2, y2);
    if (box) {
        line(ws, x1, y1, x1, y2);
        line(ws, x2, y1, x2, y2);
    }
    if (vgrid && ncols > 1) {
        static int32_t widths[512];
        tbl_column_widths(cols, ncols, rn.width, widths);
        int32_t x = x1;
        int open = 0; // inside a horizontal straddle
        for (int i = 0; i + 1 < ncols; i++) {
            x += widths[i];
            if (cells[i].flags & TBLC_HFIRST)
                open = 1;
            if (cells[i].flags & TBLC_HLAST)
                open = 0;
            if (!open)
                line(ws, x, y1, x, y2);
        }
    }
}

void rnd_table_view_install(void) {
    rnd_hooks.table_grid = rnd_table_grid;
}
