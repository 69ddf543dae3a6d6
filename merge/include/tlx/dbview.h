// Reading a view record by record: opening it over its main table, directly
// or through a view index file of record numbers, its record buffers,
// positions and the values of its fields.
#pragma once

#include "tlx/model.h"

#include <cstdint>

extern "C" {

enum {
    DB_AT_LAST = 134,
    DB_AT_FIRST = 135,
    DB_INDEX_CREATE = 1792,
    DB_INDEX_WRITE = 1793,
    DB_INDEX_READ = 1794
};

// A view's record buffers: one per table of the model, only the view's
// main table's opened.
typedef struct tagRECBUFSET {
    int16_t view;
    uint16_t table_count;
    RAXHANDLE *buffers;
} RECBUFSET;

// Opens view v, through the view index file name when it is not null
// (count, then record numbers, all 32-bit little-endian). The main view
// opens the join indexes (building them when they are not valid); a
// sub-view without a name takes the rows of its key in its main table's
// join index and writes them as the view index file ~.Tnn. 0 or an error.
int16_t DbOpenView(int16_t v, const char *name);
// Closes the view's index file (deleting it unless it was handed in); the
// main view also closes the join indexes.
void DbCloseView(int16_t v);
// The index file message of string 1793 or 1794 with the file name;
// answers the string id.
int16_t DbIndexFileError(int16_t id, const char *file);
// RAX_FLDGET on the descriptor; a text-stored value comes back translated
// through the table's code page (in the conversion buffer). A failure
// shows the error box with the table number and gives an empty text.
const uint8_t *DbGetField(FLDDESC *desc, int16_t table);
RECBUFSET *DbOpenRecBufs(int16_t v);
void DbCloseRecBufs(RECBUFSET *set);
uint32_t DbViewRecordCount(int16_t v);
int16_t DbGotoPosition(int16_t v, uint32_t position);
int16_t DbNextRecord(int16_t v);
// Loads the current record and, through the join indexes, the joined
// records of the view's joins (a lookup join's buffer is blanked and a
// sub-view's key emptied when there is none).
int16_t DbLoadRecord(int16_t v, RECBUFSET *set);
// The physical record number of the view's current record.
uint32_t DbRecordNumber(int16_t v);
// The value of a field of the current record (valid until the next call).
const uint8_t *DbFieldText(int16_t position, RECBUFSET *set, uint16_t *type, uint16_t *length);
// A memo or other byte-stream field read into buffer (capacity bytes with
// the NUL): line ends become CR LF, soft returns (0x8D LF) and 0xFF bytes
// are dropped. Answers the length.
uint16_t DbFieldValue(uint16_t capacity, char *buffer, int16_t position, RECBUFSET *set);
// The first line of a memo, at most 256 bytes, into buffer; its length.
uint16_t DbFieldFirstLine(char *buffer, int16_t position, RECBUFSET *set);

} // extern "C"
