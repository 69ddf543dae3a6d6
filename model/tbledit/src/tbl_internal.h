// Table editing's own records: a table read whole into values, edited,
// and stored back.
#pragma once

#include <vector>

#include "tbledit/tbledit.h"

namespace tbl {

typedef std::vector<uint8_t> Bytes;

extern const unsigned kGuard;

struct ROW {
    TBLROWHEAD head{};
    std::vector<TBLCOL> cells;
    std::vector<Bytes> texts; // each with its closing 25
    uint16_t type = 0;        // the row block's tag
};

struct REC {
    TBLREC head{};
    std::vector<TBLCOL> cols;
    std::vector<TBLRULE> rules;
};

struct TABLE {
    MEMHANDLE rec_block = 0, end_block = 0;
    std::vector<MEMHANDLE> row_blocks;
    REC rec;
    std::vector<ROW> rows;
};

Bytes block_bytes(MEMHANDLE b);
MEMHANDLE fresh_block(uint16_t type, const Bytes &data, uint16_t flags);
bool read_row(MEMHANDLE b, ROW *out);
Bytes row_data(const ROW &r);
bool read_record(MEMHANDLE table, REC *out);
Bytes record_data(const REC &r);
bool read_table(MEMHANDLE table, TABLE *t);
// Stores rows and record back: rows beyond the old count become new blocks
// before the end block, rows no longer there are unlinked and freed. The
// table is unchanged when a block cannot be had (false).
bool store_table(TABLE *t);
Bytes empty_cell(void);
NEARPTR row_tag(int heading);

} // namespace tbl
