// Tables made for tests: the blocks of one table in chain order (the first
// row, the table record, the other rows, the end), cells given as text with
// their tag and straddle bits.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "model/table.h"
#include "model/txtstream.h"
#include "shell/lmmem.h"

struct TblCell {
    std::string text;
    NEARPTR tag = 0;
    uint16_t flags = 0;
};
typedef std::vector<TblCell> TblRow;

inline MEMHANDLE tbl_test_block(const std::vector<uint8_t> &b, uint16_t type, uint16_t flags) {
    MEMHANDLE h = mem_h_alloc(type, (uint32_t)b.size());
    if (!h)
        return 0;
    memcpy(mem_lock(h, 1), b.data(), b.size());
    mem_lock(h, 0);
    mem_h_set_type(h, type);
    mem_h_set_flags(h, flags);
    return h;
}

// widths: the column entries' widths; the first heads rows carry the
// heading tag, the others the body tag (a cell's own tag, when given, is
// its tag); edit may change the record before it is stored.
inline std::vector<MEMHANDLE> tbl_test_table(const std::vector<uint16_t> &widths,
                                             const std::vector<TblRow> &rows, NEARPTR head, NEARPTR body,
                                             int heads = 0, void (*edit)(TBLREC &) = nullptr) {
    std::vector<uint8_t> rec(TBLREC_HEAD_BYTES + TBLCOL_BYTES * widths.size(), 0);
    TBLREC r{};
    r.columns = (uint16_t)widths.size();
    r.rows = (uint16_t)rows.size();
    r.col_offset = TBLREC_HEAD_BYTES;
    r.rule_offset = (uint16_t)rec.size();
    r.flags = 4 << 1;
    if (edit)
        edit(r);
    memcpy(rec.data(), &r, sizeof r);
    for (size_t i = 0; i < widths.size(); i++) {
        TBLCOL c{};
        c.width = widths[i];
        c.tag = body;
        memcpy(rec.data() + TBLREC_HEAD_BYTES + TBLCOL_BYTES * i, &c, sizeof c);
    }
    MEMHANDLE rh = tbl_test_block(rec, 0, TBL_HIDDEN_FLAGS);
    MEMHANDLE eh = tbl_test_block(std::vector<uint8_t>{TXT_PARA_END}, TBL_END_TYPE, TBL_HIDDEN_FLAGS);
    std::vector<MEMHANDLE> rowsb;
    for (size_t k = 0; k < rows.size(); k++) {
        const TblRow &row = rows[k];
        NEARPTR rt = (int)k < heads ? head : body;
        TBLROWHEAD h{};
        h.row = (uint16_t)k;
        h.cells = (uint16_t)row.size();
        h.table = rh;
        h.end = eh;
        h.text_offset = (uint16_t)(TBLROWHEAD_BYTES + TBLCOL_BYTES * row.size());
        std::vector<uint8_t> b(h.text_offset, 0);
        memcpy(b.data(), &h, sizeof h);
        for (size_t i = 0; i < row.size(); i++) {
            TBLCOL c{};
            c.flags = row[i].flags;
            c.length = (uint16_t)(row[i].text.size() + 1);
            c.tag = row[i].tag ? row[i].tag : rt;
            c.width = i < widths.size() ? widths[i] : 0;
            memcpy(b.data() + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, &c, sizeof c);
            b.insert(b.end(), row[i].text.begin(), row[i].text.end());
            b.push_back(TXT_PARA_END);
        }
        rowsb.push_back(tbl_test_block(b, rt, TBL_ROW_FLAGS));
    }
    std::vector<MEMHANDLE> out;
    out.push_back(rowsb[0]);
    out.push_back(rh);
    out.insert(out.end(), rowsb.begin() + 1, rowsb.end());
    out.push_back(eh);
    return out;
}
