// Stepping through a view by position, and the lengths and display texts
// of view fields that the viewers show.
#include "tlx/dbnav.h"

#include "tlx/convert.h"
#include "tlx/model.h"

#include <cstring>

namespace {

// The display text of the last call.
char display_text[CONV_BUFFER_SIZE];

} // namespace

extern "C" {

int16_t DbFirstRecord(int16_t v) {
    return DbGotoPosition(v, 1);
}

int16_t DbLastRecord(int16_t v) {
    return DbGotoPosition(v, DbViewRecordCount(v));
}

// An unknown view answers DB_AT_FIRST too, as does an empty one, whose position is 0. The test
// must precede the subtraction, because position is unsigned and 0 - 1 would wrap.
int16_t DbPrevRecord(int16_t v) {
    VIEWREC *view = ModelView(v);
    if (!view || view->position <= 1)
        return DB_AT_FIRST;
    return DbGotoPosition(v, view->position - 1);
}

uint32_t DbCurrentPosition(int16_t v) {
    VIEWREC *view = ModelView(v);
    return view ? view->position : 0;
}

void DbLoadCurrent(int16_t v, RECBUFSET *set) {
    (void)DbLoadRecord(v, set);
}

uint16_t DbFieldLength(int16_t view, int16_t position) {
    // DbMapViewField takes the view position in number and leaves the field's number within its
    // source there, so the later lookups use number and not position.
    int16_t number = position;
    int16_t source = DbMapViewField(view, &number);
    if (source == SRC_SUBVIEW || source < 0)
        return 0;
    if (source == SRC_CALC) {
        switch (ModelView(view)->calc->recs[number].type) {
        // These sizes match what DbFieldText delivers: 8 for a double or a date, 1 for a logical,
        // 6 for hhmmss digits. Text gets its maximum size, not its present length.
        case CALC_NUMERIC:
        case CALC_DATE:
            return 8;
        case CALC_LOGICAL:
            return 1;
        case CALC_TIME:
            return 6;
        default:
            return CALC_TEXT_SIZE;
        }
    }
    TABLEENTRY *t = ModelTable(source);
    uint16_t length = 0;
    if (t)
        RAX_FLDGETLENGTH(t->table, (uint16_t)number, &length);
    return length;
}

// The result lies in display_text and holds until the next call, so a caller showing two fields
// must copy the first.
const char *DbFieldDisplayText(int16_t, const uint8_t *value, uint16_t type, uint16_t length) {
    if (type == 0) { // a sub-view column: its key
        strcpy(display_text, length ? "\xBB\xBB" : "");
        return display_text;
    }
    if (length == 0 || !value) {
        strcpy(display_text, ".NULL.");
        return display_text;
    }
    const uint8_t *text = nullptr;
    uint16_t n = 0;
    DbConvertValue(value, length, (int16_t)((type >> 4) & 0x0F), SF_TEXT, &text, &n);
    // The cut comes before the copy and the terminator, since both use n.
    if (n > CONV_MAX_RESULT)
        n = CONV_MAX_RESULT;
    if (text && n)
        memcpy(display_text, text, n);
    display_text[n] = 0;
    return display_text;
}

} // extern "C"
