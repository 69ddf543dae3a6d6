// Tables: the keyword table, the definition reader and writer, the cell
// text of a row and the generated tags of tables.
#include "model/table.h"

#include <cstdio>
#include <cstring>

#include "docfiles/measunit.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Turns a table's definition text into a binary record and back, splits rows into cells and shares
// out column widths. Each table entry gives a keyword's value kind and the offset, step and count
// of its values. The reader cuts the text into items and lets Reader store them by this table, in
// text order: the unit applies to later measurements, and COLUMNS resets the widths. The writer
// emits items in an order that the reader can take back. Row export doubles a comma before a
// blank, and tbl_next_cell undoes it.
const TBLKEYWORD tbl_keywords[TBL_KEYWORDS] = {
    {0, "COLUMNS", "", {0}, {0}, TBLV_NUMBER_WORD, 1, 2, TBLKW_COLUMNS, 70},
    {TBLK_RELATIVE | TBLK_MEASURE,
     "COLWIDTHS",
     "E ",
     {TBLW_RELATIVE},
     {0},
     TBLV_MEASURE_WORD,
     255,
     10,
     TBLKW_COLWIDTHS,
     96},
    {0, "BOX", "", {0}, {0}, TBLV_TAG_NAME, 1, 2, TBLKW_BOX, 4},
    {0, "HGRID", "", {0}, {0}, TBLV_TAG_NAME, 1, 2, TBLKW_HGRID, 20},
    {0, "VGRID", "", {0}, {0}, TBLV_TAG_NAME, 1, 2, TBLKW_VGRID, 36},
    {TBLK_MEASURE, "WIDTH", "", {0}, {0}, TBLV_MEASURE_WORD, 1, 2, TBLKW_WIDTH, 2},
    {TBLK_FINE, "ABOVE", "", {0}, {0}, TBLV_MEASURE_LONG, 1, 4, TBLKW_ABOVE, 54},
    {TBLK_FINE, "BELOW", "", {0}, {0}, TBLV_MEASURE_LONG, 1, 4, TBLKW_BELOW, 58},
    {TBLK_FINE, "VJTOP", "", {0}, {0}, TBLV_MEASURE_LONG, 1, 4, TBLKW_VJTOP, 62},
    {TBLK_FINE, "VJBOT", "", {0}, {0}, TBLV_MEASURE_LONG, 1, 4, TBLKW_VJBOT, 66},
    {TBLK_FINE, "HGUTTER", "", {0}, {0}, TBLV_MEASURE_LONG, 1, 4, TBLKW_HGUTTER, 74},
    {TBLK_FINE, "VGUTTER", "", {0}, {0}, TBLV_MEASURE_LONG, 1, 4, TBLKW_VGUTTER, 78},
    {TBLK_SETS_UNIT,
     "DIMENSION",
     {'I', 'N', 'C', 'M', 'P', 'I', 'P', 'T'},
     {TBLU_INCH, TBLU_CM, TBLU_PICA, TBLU_POINT},
     {0xFF00, 0xFF00, 0xFF00, 0xFF00},
     TBLV_NAME_BYTE,
     1,
     2,
     TBLKW_DIMENSION,
     52},
    {0,
     "ALIGN",
     "LTRTCT",
     {TBLF_LEFT, TBLF_RIGHT, TBLF_CENTRE},
     {0xFF8F, 0xFF8F, 0xFF8F},
     TBLV_NAME_WORD,
     1,
     2,
     TBLKW_ALIGN,
     0},
    {0,
     "KEEP",
     {'O', 'N', 'O', 'F', 'F', ' ', ' ', ' '},
     {1, 0, 1, 1},
     {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE},
     TBLV_NAME_WORD,
     1,
     2,
     TBLKW_KEEP,
     0},
    {TBLK_RULING, "RULE", "", {0}, {0}, TBLV_RULE_TAG, 2, 2, TBLKW_RULE, 0},
    {TBLK_MEASURE, "INDENT", "", {0}, {0}, TBLV_MEASURE_WORD, 1, 2, TBLKW_INDENT, 88},
    {0, "L0", "", {0}, {0}, TBLV_RULE_RANGE, 1, 4, TBLKW_L0, 0},
    {0, "L1", "", {0}, {0}, TBLV_RULE_RANGE, 1, 4, TBLKW_L1, 0},
    {0, "L2", "", {0}, {0}, TBLV_RULE_RANGE, 1, 4, TBLKW_L2, 0},
    {0, "L3", "", {0}, {0}, TBLV_RULE_RANGE, 1, 4, TBLKW_L3, 0},
};

namespace {

// The most columns a row block can take: its head, one entry and at least
// the 25 of every cell in a 16 KB page.
constexpr int ROW_COLUMNS_MAX = (int)((MEM_PAGE_BYTES - TBLROWHEAD_BYTES) / (TBLCOL_BYTES + 1));

int fold(int c) {
    return util_toupper((uint8_t)c);
}

// Compares up to the terminator with no length limit, unlike the tag name comparison, so a cut
// name does not match its full form.
bool name_equal(const char *a, const char *b) {
    for (;; a++, b++) {
        if (fold((uint8_t)*a) != fold((uint8_t)*b))
            return false;
        if (!*a)
            return true;
    }
}

// A write that would cross cap is dropped without notice. memcpy is used because an offset need
// not be aligned.
void put16(uint8_t *rec, size_t cap, size_t off, uint16_t v) {
    if (off + 2 <= cap)
        memcpy(rec + off, &v, 2);
}

// A word outside the record reads as 0, which the callers take as a count or offset of 0.
uint16_t get16(const uint8_t *rec, size_t cap, size_t off) {
    uint16_t v = 0;
    if (off + 2 <= cap)
        memcpy(&v, rec + off, 2);
    return v;
}

void put32(uint8_t *rec, size_t cap, size_t off, int32_t v) {
    if (off + 4 <= cap)
        memcpy(rec + off, &v, 4);
}

int measu_of(int tblu) {
    switch (tblu) {
    case TBLU_CM:
        return MEASU_CM;
    case TBLU_PICA:
        return MEASU_PICA;
    case TBLU_POINT:
        return MEASU_POINT;
    default:
        return MEASU_INCH;
    }
}

// These are the names that DIMENSION accepts in tbl_keywords, so the written unit can be read
// back. Anything unknown is inches here and in measu_of.
const char *unit_name(int tblu) {
    switch (tblu) {
    case TBLU_CM:
        return "CM";
    case TBLU_PICA:
        return "PI";
    case TBLU_POINT:
        return "PT";
    default:
        return "IN";
    }
}

// A measurement as definition text: the record's unit, "." as separator.
void format_measure(int32_t value, int tblu, int resolution, char *out) {
    meas_unit_text_format(value, out, measu_of(tblu), resolution);
    char sep = meas_unit_decimal();
    // A separator that is a minus sign or a digit is left alone, since replacing it would damage
    // the number. Otherwise 2,50 becomes 2.50.
    if (sep != '.' && sep != '-' && !(sep >= '0' && sep <= '9'))
        for (char *p = out; *p; p++)
            if (*p == sep)
                *p = '.';
}

// The index of the value name that a value matches, or -1: a value equals
// a name with its trailing blanks dropped, without regard to case; the
// text "OFF" that the writer writes is the name "OF".
int match_value_name(const TBLKEYWORD *kw, const char *value) {
    char v[4] = {0};
    size_t n = strlen(value);
    while (n && (value[n - 1] == ' ' || value[n - 1] == '\t'))
        n--;
    if (kw->number == TBLKW_KEEP && n == 3 && fold(value[0]) == 'O' && fold(value[1]) == 'F' &&
        fold(value[2]) == 'F')
        n = 2;
    if (n > 2)
        return -1;
    memcpy(v, value, n);
    for (int i = 0; i < 4; i++) {
        char a = kw->names[2 * i], b = kw->names[2 * i + 1];
        if (!a)
            continue;
        // Names are stored as pairs of characters, and a blank in the second place means a shorter
        // name. KEEP has a pair of two blanks, of length 0, so an empty value matches it and takes
        // its code 1. ALIGN has no such pair, so there an empty value matches nothing.
        size_t len = b == ' ' ? (a == ' ' ? 0 : 1) : 2;
        if (len != n)
            continue;
        if ((n < 1 || fold(v[0]) == fold(a)) && (n < 2 || fold(v[1]) == fold(b)))
            return i;
    }
    return -1;
}

// A number with an optional sign and digits only.
bool parse_number(const char *s, int32_t *out) {
    bool neg = false;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    if (!(*s >= '0' && *s <= '9'))
        return false;
    int32_t v = 0;
    while (*s >= '0' && *s <= '9') {
        // Digits past this bound are read but dropped, so the value cannot exceed 999999 and never
        // overflows. Reading stops at the first character that is not a digit.
        if (v < 100000)
            v = v * 10 + (*s - '0');
        s++;
    }
    *out = neg ? -v : v;
    return true;
}

// The first four digit runs of a text, missing ones 0.
void parse_four(const char *s, uint16_t n[4]) {
    int k = 0;
    n[0] = n[1] = n[2] = n[3] = 0;
    while (*s && k < 4) {
        if (*s >= '0' && *s <= '9') {
            uint32_t v = 0;
            while (*s >= '0' && *s <= '9') {
                // Stops adding digits once the value is past 16 bits, and the store below caps it
                // at 65535. The text R1C2..R3C4 gives 1, 2, 3, 4.
                if (v < 0x10000)
                    v = v * 10 + (uint32_t)(*s - '0');
                s++;
            }
            n[k++] = (uint16_t)(v > 0xFFFF ? 0xFFFF : v);
        } else {
            s++;
        }
    }
}

// A relative share ("E" and a weight) when the value starts with the
// keyword's letter before its first digit.
bool parse_relative(const TBLKEYWORD *kw, const char *s, uint16_t *out) {
    char letter = (char)fold((uint8_t)kw->names[0]);
    bool seen = false;
    // The letter counts only ahead of the first digit. For COLWIDTHS it is E, so E30 is a share
    // with weight 30, while 30 alone returns false and is then read as a measurement.
    while (*s && !(*s >= '0' && *s <= '9')) {
        if (fold((uint8_t)*s) == letter)
            seen = true;
        s++;
    }
    if (!seen)
        return false;
    uint32_t w = 0;
    while (*s >= '0' && *s <= '9') {
        // Weights are capped at 0x7FFF. A letter without digits gives weight 0, which
        // tbl_column_widths treats as 1.
        if (w < 0x8000)
            w = w * 10 + (uint32_t)(*s - '0');
        s++;
    }
    *out = (uint16_t)(TBLW_RELATIVE | (w > 0x7FFF ? 0x7FFF : w));
    return true;
}

// State of one reading: the record as plain bytes, its usable size, the unit in force and the tags
// of the four L rulings. Offsets 70, 82, 84 and 86 hold the column count, the ruling offset, the
// ruling count and the column offset.
struct Reader {
    uint8_t *rec;
    size_t cap;
    int unit; // TBLU_*
    NEARPTR ruling[4];

    TBLREC *head() { return reinterpret_cast<TBLREC *>(rec); }
    uint16_t word(size_t off) { return get16(rec, cap, off); }

    int max_columns() {
        // One column entry's room is set aside for each ruling record already present. The result
        // is at least 1, since a table keeps one column.
        int room = (int)((cap - TBLREC_HEAD_BYTES) / TBLCOL_BYTES) - word(84);
        if (room > ROW_COLUMNS_MAX)
            room = ROW_COLUMNS_MAX;
        return room < 1 ? 1 : room;
    }

    // Rebuilds the column entries for the count at offset 70, moving the
    // ruling records behind them.
    void rebuild_columns() {
        // Read as signed, so a negative count from the text becomes 1 below.
        int cols = (int16_t)word(70);
        int max = max_columns();
        if (cols < 1)
            cols = 1;
        if (cols > max)
            cols = max;
        uint16_t rules = word(84);
        size_t old_at = word(82), new_at = TBLREC_HEAD_BYTES + (size_t)TBLCOL_BYTES * cols;
        size_t rule_bytes = (size_t)TBLRULE_BYTES * rules;
        // The rulings have to move before the column entries are written, because a larger column
        // count reaches into their old place. The two areas may overlap, hence memmove. Rulings
        // that lie or land outside the buffer are given up.
        if (rules && old_at >= TBLREC_HEAD_BYTES && old_at + rule_bytes <= cap && new_at + rule_bytes <= cap)
            memmove(rec + new_at, rec + old_at, rule_bytes);
        else
            rules = 0;
        NEARPTR tag = ptag_generated_tag(nullptr);
        for (int i = 0; i < cols; i++) {
            // Earlier widths are replaced by the mark of a new column, so a COLWIDTHS item has an
            // effect only after COLUMNS.
            TBLCOL c = {0, 0, tag, TBLW_NEW_COLUMN, 0, 0};
            memcpy(rec + TBLREC_HEAD_BYTES + (size_t)TBLCOL_BYTES * i, &c, sizeof c);
        }
        put16(rec, cap, 70, (uint16_t)cols);
        put16(rec, cap, 82, (uint16_t)new_at);
        put16(rec, cap, 84, rules);
        put16(rec, cap, 86, TBLREC_HEAD_BYTES);
    }

    // Offset of a new ruling record behind the others, or 0 when the
    // buffer has no room for it.
    size_t new_rule(NEARPTR tag) {
        // The place lies behind the counted records. The count is not raised here but at the end
        // of item(), once the record is filled.
        size_t at = word(82) + (size_t)TBLRULE_BYTES * word(84);
        if (word(82) < TBLREC_HEAD_BYTES || at + TBLRULE_BYTES > cap)
            return 0;
        TBLRULE r = {tag, 0, 0, 0, 0};
        memcpy(rec + at, &r, sizeof r);
        return at;
    }

    void store_value(const TBLKEYWORD *kw, int i, const char *value, size_t rule_at) {
        // Later values of one item follow at the keyword's step: COLWIDTHS starts at 96 with a
        // step of 10, so its third width goes to 116.
        size_t off = kw->offset + (size_t)kw->step * i;
        // Fine measurements are held at 9600 to the unit's base, the others at 1200; the writer
        // must use the same pair.
        int resolution = (kw->flags & TBLK_FINE) ? 9600 : 1200;
        switch (kw->kind) {
        case TBLV_TAG_NAME: {
            // The field takes 13 characters and a terminator. It is written whole, so nothing of a
            // longer old name remains.
            char name[14] = {0};
            size_t n = strnlen(value, sizeof name - 1);
            memcpy(name, value, n);
            if (off + sizeof name <= cap)
                memcpy(rec + off, name, sizeof name);
            break;
        }
        case TBLV_NAME_BYTE:
        case TBLV_NAME_WORD: {
            int k = match_value_name(kw, value);
            // A value that matches no name leaves the field as it was.
            if (k < 0)
                break;
            if (kw->kind == TBLV_NAME_BYTE) {
                if (off < cap)
                    rec[off] = (uint8_t)((rec[off] & kw->masks[k]) | kw->codes[k]);
            } else {
                // The mask keeps the bits that belong to other keywords. KEEP and ALIGN share the
                // word at offset 0: KEEP replaces bit 0, and ALIGN clears bits 4 to 6 before it
                // sets its code.
                put16(rec, cap, off, (uint16_t)((word(off) & kw->masks[k]) | kw->codes[k]));
            }
            // From here on the measurements of this definition are read in the new unit; those
            // already stored are not converted.
            if (kw->flags & TBLK_SETS_UNIT)
                unit = kw->codes[k];
            break;
        }
        case TBLV_NUMBER_BYTE:
        case TBLV_NUMBER_WORD: {
            int32_t v;
            if (!parse_number(value, &v))
                break;
            if (kw->kind == TBLV_NUMBER_BYTE) {
                if (off < cap)
                    rec[off] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
            } else {
                put16(rec, cap, off, (uint16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
            }
            break;
        }
        case TBLV_MEASURE_WORD: {
            uint16_t w;
            // The share is tried first; without its letter the value goes on to be read as a
            // measurement.
            if ((kw->flags & TBLK_RELATIVE) && parse_relative(kw, value, &w)) {
                put16(rec, cap, off, w);
                break;
            }
            int found = 0;
            int32_t v = meas_unit_text_parse(value, resolution, measu_of(unit), &found);
            // Text that holds no measurement keeps the old value. The result is held to 0..0x7FFF,
            // so a negative width becomes 0.
            if (found)
                put16(rec, cap, off, (uint16_t)(v < 0 ? 0 : v > 0x7FFF ? 0x7FFF : v));
            break;
        }
        case TBLV_MEASURE_LONG: {
            int found = 0;
            int32_t v = meas_unit_text_parse(value, resolution, measu_of(unit), &found);
            if (found)
                put32(rec, cap, off, v);
            break;
        }
        case TBLV_RULE_TAG:
            // RULE takes two values, a tag name and then a range. The first fills the tag that
            // new_rule left at 0, and the second falls through to the range.
            if (i == 0) {
                NEARPTR tag = tbl_generated_tag(value);
                put16(rec, cap, rule_at, tag);
                break;
            }
            [[fallthrough]];
        case TBLV_RULE_RANGE: {
            // R1C2..R3C4 is read as 1, 2, 3, 4 and stored as 2, 1, 4, 3.
            uint16_t n[4];
            parse_four(value, n);
            // The text gives row, column, row, column; the record keeps
            // column, row, column, row.
            put16(rec, cap, rule_at + 2, n[1]);
            put16(rec, cap, rule_at + 4, n[0]);
            put16(rec, cap, rule_at + 6, n[3]);
            put16(rec, cap, rule_at + 8, n[2]);
            break;
        }
        default:
            break;
        }
    }

    // Stores the values of one item by its table entry, then does what depends on all of them. An
    // unknown keyword is skipped without effect.
    void item(const char *keyword, const char *values) {
        const TBLKEYWORD *kw = tbl_find_keyword(keyword, tbl_keywords, TBL_KEYWORDS);
        if (!kw)
            return;
        bool is_rule = kw->kind == TBLV_RULE_TAG || kw->kind == TBLV_RULE_RANGE;
        size_t rule_at = 0;
        if (is_rule) {
            // L0 to L3 bring their tag by number, so the keyword numbers must be consecutive. RULE
            // lies outside 0..3 and gets its tag from its first value.
            int k = kw->number - TBLKW_L0;
            rule_at = new_rule(k >= 0 && k < 4 ? ruling[k] : 0);
            if (!rule_at)
                return; // no room for another ruling record
        }
        // A count of 255 means as many values as the text gives.
        int count = kw->count == 255 ? 0x7FFF : kw->count;
        if (kw->number == TBLKW_COLWIDTHS)
            count = word(70); // widths beyond the columns are ignored
        const char *p = values;
        // A name item without a value takes the blank value name.
        if ((kw->kind == TBLV_NAME_BYTE || kw->kind == TBLV_NAME_WORD) && !values[strspn(values, " \t(),")])
            store_value(kw, 0, "", rule_at);
        for (int i = 0; i < count && *p; i++) {
            // Leading separators are skipped together, so an empty place between two commas does
            // not count as a value: in (5,,7) the 7 is the second.
            while (*p == '\t' || *p == ' ' || *p == '(' || *p == ')' || *p == ',')
                p++;
            if (!*p)
                break;
            char value[256];
            size_t n = 0;
            while (*p && *p != ',') {
                // Longer values are cut to 255 characters, but the rest is still passed over so
                // that the next value starts at its comma.
                if (n < sizeof value - 1)
                    value[n++] = *p;
                p++;
            }
            value[n] = 0;
            store_value(kw, i, value, rule_at);
        }
        TBLREC *h = head();
        // These steps need the stored values: the columns are rebuilt for the new count, and the
        // BOX and grid tags are looked up by the names just written.
        switch (kw->number) {
        case TBLKW_COLUMNS:
            rebuild_columns();
            break;
        case TBLKW_BOX:
            h->flags |= TBLF_BOX;
            h->box_tag = tbl_generated_tag(h->box_name);
            break;
        case TBLKW_HGRID:
            h->flags |= TBLF_HGRID;
            h->hgrid_tag = tbl_generated_tag(h->hgrid_name);
            break;
        case TBLKW_VGRID:
            h->flags |= TBLF_VGRID;
            h->vgrid_tag = tbl_generated_tag(h->vgrid_name);
            break;
        case TBLKW_WIDTH:
            h->flags = (uint16_t)((h->flags & ~TBLF_WIDTH_MODE) | TBLF_WIDTH_GIVEN);
            break;
        case TBLKW_INDENT:
            // An indent replaces the alignment, so the alignment bits are cleared with it.
            h->flags = (uint16_t)((h->flags & ~TBLF_ALIGN) | TBLF_INDENT);
            break;
        default:
            // The ruling becomes part of the record here, after its tag and range are in place.
            if (is_rule)
                h->rule_count++;
            break;
        }
    }
};

char definition_char(const uint8_t *text, uint16_t len, uint16_t i) {
    // Past the data a paragraph end is returned, so the reader's loops stop even when the text
    // lacks one.
    if (i >= len)
        return TXT_PARA_END;
    return text[i] == 21 ? ' ' : (char)text[i];
}

// Output kept within its buffer, one whole item at a time.
struct Writer {
    uint8_t *out;
    size_t size, used = 0;
    bool first = true, full = false;

    // Appends an item with its separator when it fits with room left for
    // the closing 25; after the first item that does not fit, none.
    void item(const char *text) {
        // An item needs its length, 2 for the separator unless it is the first, and 1 for the
        // closing byte. COLUMNS(3) as first item therefore needs 11 bytes.
        size_t n = strlen(text), sep = first ? 0 : 2;
        if (full || used + sep + n + 1 > size) {
            // Stays set, so a shorter item that would still fit is not written after a gap.
            full = true;
            return;
        }
        if (!first) {
            memcpy(out + used, ", ", 2);
            used += 2;
        }
        memcpy(out + used, text, n);
        used += n;
        first = false;
    }
};

} // namespace

// Gives null unless all the entries that the header counts lie inside the given bytes, so a caller
// may loop up to columns without further tests.
TBLCOL *tbl_columns(TBLREC *rec, size_t bytes) {
    if (!rec || bytes < TBLREC_HEAD_BYTES)
        return nullptr;
    size_t at = rec->col_offset, n = rec->columns;
    if (at < TBLREC_HEAD_BYTES || at + n * TBLCOL_BYTES > bytes)
        return nullptr;
    return reinterpret_cast<TBLCOL *>(reinterpret_cast<uint8_t *>(rec) + at);
}

TBLRULE *tbl_rules(TBLREC *rec, size_t bytes) {
    if (!rec || bytes < TBLREC_HEAD_BYTES)
        return nullptr;
    size_t at = rec->rule_offset, n = rec->rule_count;
    if (at < TBLREC_HEAD_BYTES || at + n * TBLRULE_BYTES > bytes)
        return nullptr;
    return reinterpret_cast<TBLRULE *>(reinterpret_cast<uint8_t *>(rec) + at);
}

// Taken from the two counts alone; it neither looks at the offsets nor checks that the buffer is
// that large.
size_t tbl_record_bytes(const TBLREC *rec) {
    return TBLREC_HEAD_BYTES + (size_t)TBLCOL_BYTES * rec->columns + (size_t)TBLRULE_BYTES * rec->rule_count;
}

const TBLKEYWORD *tbl_find_keyword(const char *name, const TBLKEYWORD *table, int count) {
    if (!name || !table)
        return nullptr;
    for (int i = 0; i < count; i++) {
        // A keyword may fill all 16 bytes of its field, so it is compared from a copy with a
        // terminator.
        char kw[17] = {0};
        memcpy(kw, table[i].keyword, 16);
        if (name_equal(name, kw))
            return &table[i];
    }
    return nullptr;
}

const char *tbl_ruling_tag_name(int n) {
    static const char *const fallback[4] = {"Z_NONE", "Z_GRID", "Z_BOX", "Z_THICK"};
    // One buffer for each number, so the names of two rulings can be held at the same time. A
    // second call with the same number fills its buffer again.
    static char names[4][TAG_NAME_BYTES];
    if (n < 0 || n > 3)
        return "";
    int left = 0;
    util_pick_field(names[n], sizeof names[n], msg_text(1094), 7 + n, &left);
    if (left || !names[n][0])
        strcpy(names[n], fallback[n]);
    return names[n];
}

// An empty name means ruling 1. The rules are set up only for a tag created just now, so what a
// user made of an existing one is kept.
NEARPTR tbl_generated_tag(const char *name) {
    if (!name || !name[0])
        name = tbl_ruling_tag_name(1);
    NEARPTR node = ptag_generated_tag(name);
    if (!node || !tag_added)
        return node;
    TAGREC *copy = ptag_copy(node);
    if (!copy)
        return node;
    copy->flags |= 0x8000; // shown with table rules
    copy->fkey = TAG_FKEY_GENERATED;
    memset(copy->rules, 0, sizeof copy->rules);
    copy->rules[2] = 1; // rule set 1: colour 1
    copy->rules[3] = 8; // solid
    copy->rules[4] = 2; // column width
    // The start values serve ruling 1 and any other name. Ruling 0 takes the 32 back to 0, ruling
    // 2 adds two more values and ruling 3 raises it to 288.
    int16_t words[7] = {0, 32, 0, 0, 0, 0, 0};
    if (name_equal(name, tbl_ruling_tag_name(0))) {
        words[1] = 0;
    } else if (name_equal(name, tbl_ruling_tag_name(2))) {
        words[2] = 96;
        words[3] = 32;
    } else if (name_equal(name, tbl_ruling_tag_name(3))) {
        words[1] = 288;
    }
    // The words start at byte 5, an odd place, so they are copied as bytes.
    memcpy(copy->rules + 5, words, sizeof words);
    ptag_store(node, copy);
    return node;
}

// Changes the record in place; what the text does not mention stays, apart from the unit. Without
// text the record is still repaired and set to inches. At most TBL_SCRATCH_BYTES of the buffer are
// used.
void tbl_read_definition(const uint8_t *text, uint16_t len, TBLREC *rec, size_t capacity) {
    if (!rec || capacity < TBLREC_HEAD_BYTES)
        return;
    Reader r;
    r.rec = reinterpret_cast<uint8_t *>(rec);
    r.cap = capacity < TBL_SCRATCH_BYTES ? capacity : TBL_SCRATCH_BYTES;
    // Made ahead of the items, so that L0 to L3 find their tags ready.
    for (int k = 0; k < 4; k++)
        r.ruling[k] = tbl_generated_tag(tbl_ruling_tag_name(k));
    rec->unit = TBLU_INCH;
    r.unit = TBLU_INCH;
    // Entries a record brought that do not fit are not used.
    if (rec->col_offset != TBLREC_HEAD_BYTES || rec->columns < 1 ||
        TBLREC_HEAD_BYTES + (size_t)TBLCOL_BYTES * rec->columns > r.cap) {
        rec->columns = 1;
        // Set to 0 before the rebuild, so that it does not try to move rulings from a doubtful
        // place.
        rec->rule_count = 0;
        r.rebuild_columns();
    }
    // Rulings must lie right behind the columns, because new_rule appends there; otherwise they
    // are dropped.
    if (rec->rule_offset != TBLREC_HEAD_BYTES + TBLCOL_BYTES * rec->columns ||
        rec->rule_offset + (size_t)TBLRULE_BYTES * rec->rule_count > r.cap) {
        rec->rule_offset = (uint16_t)(TBLREC_HEAD_BYTES + TBLCOL_BYTES * rec->columns);
        rec->rule_count = 0;
    }
    if (!text)
        return;

    uint16_t i = 0;
    // An item consumes at least one character, so len + 1 rounds are enough for any text.
    for (unsigned guard = 0; guard <= len; guard++) {
        char c = definition_char(text, len, i);
        while (c == '\t' || c == ' ' || c == ')' || c == ',')
            c = definition_char(text, len, ++i);
        if (c == TXT_PARA_END)
            break;
        char keyword[17];
        size_t n = 0;
        while (c != '(' && c != TXT_PARA_END) {
            // A keyword runs up to its bracket. Characters after the 16th are passed over, so the
            // bracket is still found.
            if (n < 16)
                keyword[n++] = c;
            c = definition_char(text, len, ++i);
        }
        while (n && (keyword[n - 1] == ' ' || keyword[n - 1] == '\t'))
            n--;
        if (n == 0 && c == '(')
            keyword[n++] = ' ';
        keyword[n] = 0;
        char values[256];
        n = 0;
        // The values end at the first closing bracket, so a value cannot contain one.
        if (c == '(') {
            c = definition_char(text, len, ++i);
            while (c != ')' && c != TXT_PARA_END) {
                if (n < 255)
                    values[n++] = c;
                c = definition_char(text, len, ++i);
            }
        }
        values[n] = 0;
        r.item(keyword, values);
    }
}

// Returns the position after the closing byte. When the output is too small, the text ends after
// the last whole item; without a usable record just the closing byte is written.
uint8_t *tbl_write_definition(const TBLREC *rec, size_t rec_bytes, uint8_t *out, size_t size) {
    if (!out || size == 0)
        return out;
    Writer w{out, size};
    if (rec && rec_bytes >= TBLREC_HEAD_BYTES) {
        // The lookup functions take a pointer that can be written through; the record is only read
        // here.
        TBLREC *r = const_cast<TBLREC *>(rec);
        char item[320];
        int unit = rec->unit;
        snprintf(item, sizeof item, "COLUMNS(%u)", (unsigned)rec->columns);
        w.item(item);
        // Has to come before the measurements, because the reader applies the unit to what
        // follows.
        snprintf(item, sizeof item, "DIMENSION(%s)", unit_name(unit));
        w.item(item);

        const TBLCOL *cols = tbl_columns(r, rec_bytes);
        bool widths = false;
        // When all columns still have the width mark of a new column, COLWIDTHS is left out and
        // the reader's rebuild restores the marks.
        for (int i = 0; cols && i < rec->columns; i++)
            if (cols[i].width != TBLW_NEW_COLUMN)
                widths = true;
        if (widths) {
            // Written value by value: a table of many columns gives a long
            // item, cut where the output ends.
            size_t reserve = w.used + 1 + (w.first ? 0 : 2);
            // What remains after the separator and the closing byte, the same sum that
            // Writer::item uses.
            size_t room = w.size > reserve ? w.size - reserve : 0;
            char *buf = new char[room + 1];
            size_t n = 0;
            bool whole = true;
            auto add = [&](const char *s) {
                size_t k = strlen(s);
                if (n + k > room) {
                    whole = false;
                    return;
                }
                memcpy(buf + n, s, k);
                n += k;
            };
            add("COLWIDTHS(");
            for (int i = 0; i < rec->columns && whole; i++) {
                char v[32];
                uint16_t wd = cols[i].width;
                // Weight 30 is written as E30, the form that parse_relative takes back.
                if (wd & TBLW_RELATIVE)
                    snprintf(v, sizeof v, "E%u", (unsigned)(wd & 0x7FFF));
                else
                    format_measure(wd, unit, 1200, v);
                if (i)
                    add(",");
                add(v);
            }
            add(")");
            buf[n] = 0;
            if (whole)
                w.item(buf);
            else
                w.full = true;
            delete[] buf;
        }

        struct Measure {
            const char *name;
            int32_t value;
            int resolution;
            bool on;
        } measures[] = {
            {"WIDTH", rec->width, 1200, (rec->flags & TBLF_WIDTH_MODE) == TBLF_WIDTH_GIVEN},
            {"INDENT", rec->indent, 1200, (rec->flags & TBLF_INDENT) != 0},
            {"ABOVE", rec->above, 9600, true},
            {"BELOW", rec->below, 9600, true},
            {"VJTOP", rec->vj_top, 9600, true},
            {"VJBOT", rec->vj_bottom, 9600, true},
            {"HGUTTER", rec->hgutter, 9600, true},
            {"VGUTTER", rec->vgutter, 9600, true},
        };
        for (const Measure &m : measures) {
            // Zero is not written. WIDTH and INDENT also need their flag, since reading them back
            // would set it.
            if (!m.on || !m.value)
                continue;
            char v[32];
            format_measure(m.value, unit, m.resolution, v);
            snprintf(item, sizeof item, "%s(%s)", m.name, v);
            w.item(item);
        }

        struct Named {
            const char *keyword;
            uint16_t flag;
            const char *field;
            NEARPTR tag;
        } named[] = {
            {"BOX", TBLF_BOX, rec->box_name, rec->box_tag},
            {"HGRID", TBLF_HGRID, rec->hgrid_name, rec->hgrid_tag},
            {"VGRID", TBLF_VGRID, rec->vgrid_name, rec->vgrid_tag},
        };
        for (const Named &t : named) {
            if (!(rec->flags & t.flag))
                continue;
            char name[TAG_NAME_BYTES] = {0};
            // The tag's record is asked first, so a renamed tag appears under its present name;
            // the 13 characters in the table record serve when there is none.
            const TAGREC *tr = t.tag ? tagrec_host(t.tag) : nullptr;
            if (tr)
                memcpy(name, tr->name, TAG_NAME_BYTES - 1);
            else
                memcpy(name, t.field, 13);
            snprintf(item, sizeof item, "%s(%s)", t.keyword, name);
            w.item(item);
        }

        // KEEP is written in both states, because the flag is not reset before a definition is
        // read. For ALIGN, left is not written.
        w.item((rec->flags & TBLF_KEEP) ? "KEEP(ON)" : "KEEP(OFF)");
        if (rec->flags & TBLF_RIGHT)
            w.item("ALIGN(RT)");
        else if (rec->flags & TBLF_CENTRE)
            w.item("ALIGN(CT)");

        const TBLRULE *rules = tbl_rules(r, rec_bytes);
        NEARPTR ruling[4];
        for (int k = 0; k < 4; k++)
            ruling[k] = ptag_find(tbl_ruling_tag_name(k));
        for (int i = 0; rules && i < rec->rule_count; i++) {
            TBLRULE ru;
            memcpy(&ru, &rules[i], sizeof ru);
            char range[64];
            snprintf(range, sizeof range, "R%uC%u..R%uC%u", (unsigned)ru.row1, (unsigned)ru.col1,
                     (unsigned)ru.row2, (unsigned)ru.col2);
            int k = 0;
            // The test for a nonzero tag is needed because a missing ruling is 0 too and would
            // match a record without a tag.
            while (k < 4 && !(ru.tag && ru.tag == ruling[k]))
                k++;
            if (k < 4) {
                snprintf(item, sizeof item, "L%d(%s)", k, range);
            } else {
                char name[TAG_NAME_BYTES] = {0};
                const TAGREC *tr = ru.tag ? tagrec_host(ru.tag) : nullptr;
                // Without a record the name stays empty.
                if (tr)
                    memcpy(name, tr->name, TAG_NAME_BYTES - 1);
                snprintf(item, sizeof item, "RULE(%s,%s)", name, range);
            }
            w.item(item);
        }
    }
    // There is always room: size is at least 1 and each item left a byte free.
    out[w.used++] = TXT_PARA_END;
    return out + w.used;
}

// Copies a cell up to its paragraph end in whole units and adds no closing byte. The result is the
// number of bytes written, and text beyond the limit is left out.
uint16_t tbl_row_export_text(const uint8_t *cell, uint16_t len, uint8_t *out, uint16_t limit) {
    uint16_t pos = 0, used = 0;
    if (!cell || !out)
        return 0;
    while (pos < len) {
        uint16_t next;
        int c = txt_step(cell, len, pos, &next);
        if (c == TXT_STEP_END || c == TXT_STEP_CUT || c == TXT_PARA_END)
            break;
        if (c == TXT_ITEM) {
            // An item is copied in one piece, so a comma among its bytes is not taken for text.
            int32_t end = txt_item_end(cell, len, pos);
            if (end < 0)
                break;
            next = (uint16_t)end;
        }
        uint16_t n = (uint16_t)(next - pos);
        // A comma and a blank would separate cells, so a, b goes out as a,, b.
        bool doubled = c == ',' && pos + 1 < len && cell[pos + 1] == ' ';
        if (used + n + (doubled ? 1 : 0) > limit)
            break;
        if (doubled)
            out[used++] = ',';
        memcpy(out + used, cell + pos, n);
        used = (uint16_t)(used + n);
        pos = next;
    }
    return used;
}

// Reads one cell from offset and returns where the next begins. In the row a, b,, c a call at 0
// gives a and returns 3; a call at 3 gives b, c and stops on the paragraph end. Both outputs and
// the mark may be null, which allows a pure search.
uint16_t tbl_next_cell(uint8_t *out, uint16_t *length, uint16_t limit, uint16_t offset, const uint8_t *row,
                       uint16_t len, TBLCELLMARK *mark) {
    uint16_t used = 0;
    bool room = out && limit > 0;
    if (mark)
        mark->tint_colour = mark->tint_pattern = 0;
    uint16_t pos = offset;
    auto copy = [&](const uint8_t *p, uint16_t n) {
        // Whole units only, and always room for the closing 25.
        if (!room || used + n + 1 > limit) {
            room = false;
            return;
        }
        memcpy(out + used, p, n);
        used = (uint16_t)(used + n);
    };
    while (row && pos < len) {
        uint16_t next;
        int c = txt_step(row, len, pos, &next);
        if (c == TXT_STEP_END || c == TXT_STEP_CUT || c == TXT_PARA_END) {
            // At a paragraph end the position stays on that byte; at other ends it becomes len.
            pos = len > pos && c == TXT_PARA_END ? pos : len;
            break;
        }
        // Has to be tested at the first comma: one step later the second comma and its blank would
        // look like the end of the cell.
        if (c == ',' && pos + 1 < len && row[pos + 1] == ',' && pos + 2 < len && row[pos + 2] == ' ') {
            copy(row + pos + 1, 2); // a doubled comma-space
            pos = (uint16_t)(pos + 3);
            continue;
        }
        if (c == ',' && pos + 1 < len && row[pos + 1] == ' ') {
            pos = (uint16_t)(pos + 2); // the next cell
            break;
        }
        if (c == TXT_ITEM) {
            int32_t end = txt_item_end(row, len, pos);
            // An item without a proper end makes the rest of the row unreadable, so the row counts
            // as finished.
            if (end < 0) {
                pos = len;
                break;
            }
            // 26, L (2 bytes), type, data...
            int32_t item_len = txt_item_length(row, len, pos);
            if (item_len >= 2 && row[pos + 3] == ITEM_HIDDEN &&
                (row[pos + 4] == 'B' || row[pos + 4] == 'b')) {
                // The tint needs two more bytes than the type and the letter. They are digits in
                // text form: 51 for the character 3 gives 3. The item itself is left out of the
                // cell text.
                if (mark && item_len >= 4) {
                    mark->tint_colour = (uint8_t)(row[pos + 5] - 48);
                    mark->tint_pattern = (uint8_t)(row[pos + 6] - 48);
                }
            } else {
                copy(row + pos, (uint16_t)(end - pos));
            }
            pos = (uint16_t)end;
            continue;
        }
        copy(row + pos, (uint16_t)(next - pos));
        pos = next;
    }
    // copy kept this byte free. The length includes it, so an empty cell has length 1.
    if (out && limit > 0)
        out[used++] = TXT_PARA_END;
    if (length)
        *length = used;
    return pos;
}

// Gives fixed columns their width and shares the rest by weight. With net 1000, a fixed 200 and
// weights 1 and 2, 800 is shared: 266 per unit of weight with 2 left over, which gives 200, 267
// and 533.
int32_t tbl_column_widths(const TBLCOL *cols, int count, int32_t net, int32_t *widths) {
    int32_t fixed = 0, weights = 0;
    bool relative = false;
    for (int i = 0; i < count; i++) {
        uint16_t w = cols[i].width;
        if (w & TBLW_RELATIVE) {
            int32_t weight = w & 0x7FFF;
            weights += weight ? weight : 1;
            relative = true;
        } else {
            fixed += w;
        }
    }
    if (!relative) {
        for (int i = 0; i < count; i++)
            widths[i] = cols[i].width;
        // Without shares the widths are not stretched to net; the result is their own sum.
        return fixed;
    }
    int32_t rest = net - fixed;
    // Fixed columns may already exceed net. The shares then get 0, which is raised to 1 below,
    // while the result is still net.
    if (rest < 0)
        rest = 0;
    int32_t unit = rest / weights, remainder = rest % weights;
    for (int i = 0; i < count; i++) {
        uint16_t w = cols[i].width;
        if (!(w & TBLW_RELATIVE)) {
            widths[i] = w;
            continue;
        }
        int32_t weight = w & 0x7FFF;
        if (!weight)
            weight = 1;
        // The remainder goes out from the left, at most one for each unit of a column's weight, so
        // the whole rest is used up.
        int32_t extra = remainder < weight ? remainder : weight;
        remainder -= extra;
        widths[i] = weight * unit + extra;
        if (widths[i] < 1)
            widths[i] = 1;
    }
    return net;
}
