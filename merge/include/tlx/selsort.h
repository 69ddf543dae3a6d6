// Record selection and the sort pass that writes a view index file: the
// number of records, then their record numbers in processing order, all
// 32-bit little-endian.
#pragma once

#include "tlx/dbview.h"

#include <cstdint>

extern "C" {

enum { SEL_ABORTED = 1796, SORT_MAX_KEY = 251, SORT_NUMBER_SIZE = 20 };

// Steps the progress of the pass over view 0; answers non-zero when the
// user aborted. Null: the pass runs to its end.
extern int16_t (*tlx_progress_step)(void);
// Open and close the progress of that pass (title string, text, the view's
// record count); null: none is shown.
extern void (*tlx_progress_begin)(int16_t title, const char *text, uint32_t total);
extern void (*tlx_progress_end)(void);

int16_t SelTestCondition(int16_t view, RECBUFSET *set, int16_t cond);
int16_t SelMatchRecord(int16_t view, RECBUFSET *set);
// The 20-character number text of a value: a byte 1 (negative) or 3, the
// place of the decimal point and fifteen digits. Texts compare as the
// values do (through SortCollate for negative values).
void SortNumericKey(double value, char *text);
void SortBuildKey(int16_t view, RECBUFSET *set, uint8_t *key, uint16_t length);
int16_t SelSortView(int16_t view, const char *path, uint32_t *count);
int16_t SelWriteIndex(int16_t view, const char *path, uint32_t *count);

} // extern "C"
