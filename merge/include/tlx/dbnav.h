// Stepping through a view by position (first, previous, last), loading the
// current record without a result, and the length and display text of a
// view field, as the viewers read them.
#pragma once

#include "tlx/dbview.h"

#include <cstdint>

extern "C" {

// Position 1, or the last position; 0 or the table's answer.
int16_t DbFirstRecord(int16_t v);
int16_t DbLastRecord(int16_t v);
// DB_AT_FIRST at position 1 or below, otherwise position - 1.
int16_t DbPrevRecord(int16_t v);
// The view's current position (1 on; 0 when the view is empty).
uint32_t DbCurrentPosition(int16_t v);
// DbLoadRecord with its result dropped (a failure has shown its box).
void DbLoadCurrent(int16_t v, RECBUFSET *set);
// The field's length: a sub-view column 0; a calculated numeric or date
// field 8, logical 1, time 6, text 512; a table field as the table says.
uint16_t DbFieldLength(int16_t view, int16_t position);
// A value as the viewers show it, NUL-terminated (valid until the next
// call): a sub-view column two 0xBB bytes while the sub-view has records
// for the record, else nothing; an empty value ".NULL."; any other value
// as character text.
const char *DbFieldDisplayText(int16_t position, const uint8_t *value, uint16_t type, uint16_t length);

} // extern "C"
