// Tables in imported text. A filter hands the program a table as tagged
// paragraphs: a definition marker whose text is the table definition, for
// the rows a heading-row or body-row marker naming the cells' tags where
// they change, each row as one paragraph of the default tag with ", "
// between its cells ("+" joins a cell to its left, "^" to the cell above),
// and an end marker. The marker names are fields 3 to 6 of message 1171.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/table.h"

#define TS_IMPORT_COLUMNS 410

// State of the table being imported.
struct TBLIMPORT {
    uint8_t open;
    uint8_t broken;     // a row marker without a row
    int8_t last_marker; // last definition or row marker (-2 none)
    int8_t last_index;  // of the last paragraph tagged inside the table
    MEMHANDLE before;   // the node the definition was linked after
    MEMHANDLE def, end; // the definition and end markers
    uint16_t rows;      // rows met since the definition
    uint8_t scratch[TBL_SCRATCH_BYTES];
};
extern TBLIMPORT g_tbl_import;

// Puts the table conversion behind the filters' call-backs.
void tbl_import_install(void);

// The name of table marker index (0 definition, 1 heading row, 2 body row,
// 3 end) into out (size bytes): fields 3 to 6 of message 1171.
const char *tbl_marker_name(int index, char *out, size_t size);

// Puts the table conversion behind the filters' export call-backs: a table
// goes out as the tagged paragraphs that import reads back.
void tbl_export_install(void);
