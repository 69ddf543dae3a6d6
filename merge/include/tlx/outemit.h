// The record emitter: every selected record of a view becomes brace-coded
// text (field texts with their tags, headings, repeats, first letters,
// events, sub-views, subtotals, totals and tables) appended to the work
// text of the run.
#pragma once

#include "tlx/dbview.h"
#include "tlx/outrun.h"

#include <cstdint>

extern "C" {

// Field item 10 bits.
enum {
    FF_BLOCK_START = 0x1,
    FF_BLOCK_END = 0x2,
    FF_HEADING = 0x4,
    FF_SUBTOTAL_FIRST = 0x8,
    FF_SUBTOTAL = 0x20,
    FF_SUBTOTALS = 0x38,
    FF_CONTROL = 0x100,
    FF_TOTALS = 0xE00,
    FF_NO_CHANGE = 0x1000,
};

// Event numbers of the event words.
enum {
    EV_NEWPAGE = 1,
    EV_NEWCOLUMN = 2,
    EV_TAG_SUFFIX = 3,
    EV_TEXT_BEFORE = 4,
    EV_TEXT_AFTER = 5,
    EV_FILE_BEFORE = 6,
    EV_FILE_AFTER = 7,
    EV_REPLACE_RECORD = 8,
    EV_REPLACE_RECORD_FILE = 9,
    EV_REPLACE_FIELD = 10,
    EV_REPLACE_FIELD_FILE = 11,
    EV_TAG_NOSUFFIX = 12,
    EV_SETSTRING = 13,
    EV_GETSTRING = 14,
    EV_USEREVENT = 15,
    EV_REPLACE_TAG = 16,
};

// Subtotal functions (field item 11); 0 when none was chosen.
enum {
    FN_NONE = 0,
    FN_SUM = 1,
    FN_AVERAGE = 2,
    FN_MINIMUM = 3,
    FN_MAXIMUM = 4,
    FN_COUNT = 5,
    FN_RECALC = 6,
    FN_CURRENT = 7
};

int16_t OutPrepareView(int16_t view);
int16_t OutEmitRecord(int16_t view, RECBUFSET *set);
void OutEndView(int16_t view);
void OutTableStart(int16_t view, int16_t first_column);
void OutTableEnd(int16_t view);
// Events of a lookup answer for a field (the answer's brace groups whose
// word is one of the event words 1-16).
void OutApplyEvents(int16_t view, int16_t field, const char *answer);

// The emitter's state of a field for the FIELD macro.
int16_t OutFieldIsEmpty(int16_t view, int16_t field);
int16_t OutFieldShowsRepeat(int16_t view, int16_t field);
uint32_t OutFieldEventMask(int16_t view, int16_t field);

// Default formatting by the view's method (view -1: the current one): one
// field, the fields of a view marked in item 2, the separated layouts.
void OutDefaultFormats(int16_t view, int16_t field);
void OutApplyDefaultFormats(int16_t view);
void OutSeparatorFormats(int16_t view, int16_t field, const char *separator);

// The emitter, the macro processor and the current filter as the run's
// calls.
void OutUseStandardCalls(void);

} // extern "C"
