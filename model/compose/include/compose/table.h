// Table composition: the rows of a table set side by side in their cells
// within the current column, the heading rows repeated at the top of every
// column the table continues into, the table's space above and below and
// its box.
//
// Column composition meets each row block in turn (the table-record and
// end blocks are hidden) and hands it to ts_place_table through cp_later.
#pragma once

#include <cstdint>

#include "compose/compose.h"
#include "model/table.h"

#pragma pack(push, 1)
// What composition keeps of one column's cell across rows.
struct TSCELL {
    int32_t height;  // composed height, 1/9600 inch (a straddle: what is left of it)
    FARPTR before;   // the chain's last node before the cell
    uint16_t lines;  // lines set
    uint16_t flags2; // the cell tag's second flag word
};
#pragma pack(pop)
static_assert(sizeof(TSCELL) == 12, "TSCELL is 12 bytes");

#define TS_TABLE_COLUMNS 410

struct TSTABLE {
    uint8_t inside;      // a table row is being composed
    uint8_t head_placed; // the heading rows stand in the current column:
    uint8_t head_area;   // the area they stand in,
    uint16_t head_line;  // the record of their first row
    FARPTR head_node;    // and its node
    TSCELL cells[TS_TABLE_COLUMNS];
};
extern TSTABLE g_tbl;

// The table branch of paragraph placement for a row block: CPR_ENDED when
// the row (with the heading rows it brought) was set, CPR_NODES_OUT when
// nodes ran out, 0 when it did not fit (nothing of it stays).
uint8_t ts_place_table(MEMHANDLE row);
// Composes one row after the chain's last node. *straddle receives whether
// a vertical straddle goes on into the next row; box is the box rule's
// width (1/9600 inch); with_above puts the table's space above first.
// 0x80 when nodes cannot be reserved, 0x02 when every cell ended, else 0.
uint8_t ts_compose_row(MEMHANDLE row, uint8_t *straddle, int32_t box, int32_t above);
// Sets the break byte of the two generated table tags: keep with next on
// the heading tag always, on the body tag when the table stays together.
void ts_table_tags(int not_kept);
// Puts table composition behind column composition (cp_later.table).
void ts_table_install(void);
