// Measurement fields of object-tree dialogs (four-digit fields against unit
// templates, driven by the table of measurement groups) and the unit field
// of the Windows dialogs that keep their own unit index.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "shell/lmfar.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/kernel.h"

// Converts lengths held as 16-bit values to and from the four-digit texts shown in dialog fields,
// and as variable-length texts for dialogs that carry their own unit index. For the first kind, a
// lookup by tree and object finds the table entry, sets g_meas and yields unit, scale and limit;
// formatting and parsing both start there. When a tree is loaded its fields are pointed at
// templates kept here, and the unit button later rotates the unit and rewrites those templates.
// Units are remembered per entry, not per field. The second kind uses none of that state, only a
// factor table and the WIN.INI separators.
const MEASENTRY g_meas_table[MEAS_ENTRIES] = {
    {7, 0, 39, 0, 15, 21, {38, 42, 45, 48, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}},
    {9, 0, 62, 1, 15, 1, {61}},
    {10, 0, 21, 0, 15, 3, {20, 26, 28}},
    {11, 0xE0, 5, 2, 15, 2, {4, 7}},
    {11, 0xC0, 10, 1, 15, 2, {9, 12}},
    {11, 0, 23, 0, 15, 2, {22, 25}},
    {13, 0, 39, 0, 15, 1, {38}},
    {14, 0, 13, 0, 15, 1, {12}},
    {15, 0x80, 46, 1, 15, 8, {16, 18, 20, 22, 24, 26, 28, 33}},
    {15, 0, 46, 1, 15, 5, {13, 43, 45, 36, 41}},
    {21, 0, 24, 0, 15, 10, {7, 12, 17, 19, 21, 23, 35, 40, 45, 47}},
    {30, 0, 13, 0, 15, 2, {12, 18}},
    {30, 0, 16, 1, 15, 3, {10, 15, 20}},
    {35, 0, 27, 0, 15, 3, {26, 29, 31}},
    {43, 0, 7, 1, 15, 2, {6, 9}},
    {42, 0, 6, 1, 15, 1, {5}},
    {44, 0x80, 24, 1, 15, 3, {23, 26, 28}},
    {48, 0, 9, 1, 15, 10, {6, 8, 11, 12, 23, 14, 16, 18, 19, 27}},
    {45, 0, 9, 0, 15, 2, {8, 11}},
    {5, 0x80, 22, 1, 15, 2, {21, 24}},
    {49, 0, 10, 0, 15, 2, {9, 13}},
    {49, 0xE0, 29, 2, 15, 6, {28, 35, 37, 39, 31, 33}},
    {52, 0, 11, 0, 15, 1, {10}},
};
// Entry 0 has 21 value fields; the last two follow the table's list.
static const uint8_t entry0_tail[2] = {53, 56};

uint8_t g_meas_unit[MEAS_ENTRIES];
// Holds copies of texts.templates. The value fields are pointed at texts, so a change made only
// here would not reach the screen.
char g_meas_template[MEAS_ENTRIES][MEAS_TEMPLATE_BYTES];
uint8_t g_meas_fine = 0;
// Overwritten by each successful lookup and left alone by a failed one, so read it before another
// field is looked up.
MEASSTATE g_meas = {1200, 12, 1, 0};

namespace {

// Unit names and templates live in a block of their own, so that objects
// can refer to them.
struct MEASTEXTS {
    char templates[MEAS_ENTRIES][MEAS_TEMPLATE_BYTES];
    char names[4][16];
};
MEASTEXTS texts;
// Kept across meas_reset, which clears the block but leaves it in place, so references already
// handed out still point into it.
uint16_t texts_sel = 0;

// p must point inside texts, since the offset is taken from its start. The block is registered on
// first use; if that yields selector 0, the answer is 0 and the next call tries again.
FARPTR texts_far(const void *p) {
    if (!texts_sel)
        texts_sel = seg_register(&texts, sizeof texts);
    return texts_sel ? FAR_MAKE(texts_sel, static_cast<uint16_t>(static_cast<const char *>(p) -
                                                                 reinterpret_cast<char *>(&texts)))
                     : 0;
}

// Largest values at scale 100, by unit index, in 1/1200 inch: 19800 is 99 picas and 1650 is 99
// points, the most that two leading digits hold here.
const int32_t limit_two[4] = {32767, 32767, 19800, 1650};
// Largest values at scale 1000. 11998 becomes 11998 * 1000 / 1200 = 9998, while 12000 would give
// 10000 and lose its first digit.
const int32_t limit_three[4] = {11998, 4723, 19800, 1650};

int field_count(const MEASENTRY &e) {
    return e.count;
}
// The struct has room for 19 fields, so index 19 gives 53 and index 20 gives 56 from the tail.
// Only entry 0 may count past 19, as the tail is not chosen by entry.
uint8_t field_at(const MEASENTRY &e, int i) {
    return i < MEAS_MAX_FIELDS ? e.fields[i] : entry0_tail[i - MEAS_MAX_FIELDS];
}

bool has_object(const MEASENTRY &e, int16_t object) {
    if (e.button == object)
        return true;
    for (int i = 0; i < field_count(e); i++)
        if (field_at(e, i) == object)
            return true;
    return false;
}

// No bit, or a bit above the four units, falls back to index 0, inches.
int unit_index(uint16_t bit) {
    int16_t i = bit_lowest(bit);
    return i >= 0 && i < 4 ? i : 0;
}

// The template of a unit at a scale: messages 1121 (centimetres), 1122
// (points, or a scale of 100), 1123 (the others).
void set_template(int index, uint16_t bit, int32_t scale) {
    int msg = bit == MEAS_BIT_CM ? 1121 : (bit == MEAS_BIT_POINT || scale == 100 ? 1122 : 1123);
    const char *t = msg_text(msg);
    // Cut to five characters so that the terminator still fits the six-byte slot.
    size_t n = strnlen(t, MEAS_TEMPLATE_BYTES - 1);
    memcpy(texts.templates[index], t, n);
    texts.templates[index][n] = 0;
    memcpy(g_meas_template[index], texts.templates[index], MEAS_TEMPLATE_BYTES);
}

void unit_names_load(void) {
    for (int u = 0; u < 4; u++) {
        int left = 0;
        util_pick_field(texts.names[u], sizeof texts.names[u], msg_text(1171), 8 + u, &left);
    }
}

// Writes five bytes. Negative values become 0000 and only the last four digits survive, so callers
// check the limit first.
void four_digits(int32_t v, char *out) {
    if (v < 0)
        v = 0;
    v %= 10000;
    for (int i = 3; i >= 0; i--) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out[4] = 0;
}

// Text of value v (already in fine units when fine) in unit bit at scale s.
void format_value(uint32_t v, uint16_t bit, int32_t s, char *text) {
    uint32_t r = static_cast<uint32_t>(g_meas.resolution);
    uint32_t p = static_cast<uint32_t>(g_meas.points_div);
    switch (bit) {
    case MEAS_BIT_CM:
        // s / 100 * 254 is 254 or 2540 steps per inch: at scale 100, 1200 units give 254, read as
        // 2.54 cm.
        four_digits(static_cast<int32_t>(util_muldiv_u_round(v, static_cast<uint32_t>(s / 100 * 254), r)),
                    text);
        break;
    case MEAS_BIT_POINT:
        // Hundredths of a point whatever the scale: 100 units at 1200 per inch give 100 * 72 / 12
        // = 600, or 6.00 points.
        four_digits(static_cast<int32_t>(util_muldiv_u_round(v, 72, p)), text);
        break;
    case MEAS_BIT_PICA: {
        // Whole picas must be cut, not rounded, or the remainder below would turn negative.
        uint32_t picas = util_muldiv_u(v, 6, r);
        int32_t hundredths = static_cast<int32_t>(util_muldiv_u_round(v, 72, p));
        // Adding 50 hundredths rounds to whole points once the last two digits are dropped. 1300
        // units: 6 picas, 7800 - 7200 + 50 = 650, digits 0650, text 0606.
        int32_t rest = hundredths - static_cast<int32_t>(picas) * 1200 + 50;
        // Points that round up to 12 carry into the picas. 1395 units: 8370 - 7200 + 50 = 1220, so
        // the text is 0700 and not 0612.
        if (rest >= 1200) {
            picas++;
            rest = 0;
        }
        char a[5], b[5];
        four_digits(static_cast<int32_t>(picas), a);
        four_digits(rest, b);
        text[0] = a[2];
        text[1] = a[3];
        text[2] = b[0];
        text[3] = b[1];
        text[4] = 0;
        break;
    }
    default:
        four_digits(static_cast<int32_t>(util_muldiv_u_round(v, static_cast<uint32_t>(s), r)), text);
        break;
    }
}

} // namespace

// Rounds halves up. The product is formed in 64 bits, so only the quotient has to fit 32; a
// divisor of 0 answers 0.
uint32_t util_muldiv_u_round(uint32_t a, uint32_t b, uint32_t c) {
    return c ? static_cast<uint32_t>((static_cast<uint64_t>(a) * b + c / 2) / c) : 0;
}

uint32_t util_muldiv_u(uint32_t a, uint32_t b, uint32_t c) {
    return c ? static_cast<uint32_t>(static_cast<uint64_t>(a) * b / c) : 0;
}

int16_t bit_lowest(uint16_t word) {
    for (int16_t i = 0; i < 16; i++)
        if (word & (1u << i))
            return i;
    return -1;
}

// Short texts are filled with zeros on the left: 25 is converted as 0025.
int16_t meas_parse4(const char *text) {
    char d[5] = {'0', '0', '0', '0', 0};
    size_t n = strnlen(text, 4);
    memcpy(d + 4 - n, text, n);
    return dec4_to_int(d);
}

// A null pointer or a text that ends early counts as zeros from there on, so an empty text equals
// 0000.
int meas_cmp4(const char *a, const char *b) {
    for (int i = 0; i < 4; i++) {
        char ca = a && *a ? *a++ : '0';
        char cb = b && *b ? *b++ : '0';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

void meas_reset(void) {
    memset(g_meas_unit, 0, sizeof g_meas_unit);
    memset(g_meas_template, 0, sizeof g_meas_template);
    memset(&texts, 0, sizeof texts);
    g_meas_fine = 0;
}

// Also sets the number of decimals: scale 100 is two, 1000 three. A negative index, or an entry
// with no unit yet, is taken as inches.
uint16_t meas_scale_limit(int index, const MEASENTRY *entry, int32_t *scale, int32_t *limit) {
    uint16_t bit =
        index >= 0 && g_meas_unit[index] ? g_meas_unit[index] : static_cast<uint16_t>(MEAS_BIT_INCH);
    int ui = unit_index(bit);
    int32_t s = entry->precision == 0 ? 100 : (entry->precision == 2 && bit == MEAS_BIT_CM ? 100 : 1000);
    int32_t lim = s == 100 ? limit_two[ui] : limit_three[ui];
    // Limits are in 1/1200 inch, so entries at 9600 per inch need eight times as much.
    if (entry->flags & MEAS_F9600)
        lim *= 8;
    bool is_unsigned = entry->flags & MEAS_FUNSIGNED;
    if (is_unsigned)
        lim *= 2;
    // Other entries keep the whole value in a 16-bit word, so the limit is capped to it: 11998 * 8
    // = 95984 becomes 32767 when signed. Fine entries are compared before the division by 8 and
    // stay uncapped.
    if (!(entry->flags & MEAS_FFINE)) {
        int32_t cap = is_unsigned ? 65535 : 32767;
        lim = lim > cap ? cap : lim;
    }
    *scale = s;
    *limit = lim;
    return bit;
}

// The high bit of object must match the entry's resolution. Button 46 of tree 15 is in two
// entries: plain 46 finds the 1200 one, 46 with MEAS_OBJ9600 the 9600 one. On failure scale and
// limit are not written.
int meas_unit_lookup(int16_t tree, uint16_t object, uint16_t *unit, const MEASENTRY **entry, int32_t *scale,
                     int32_t *limit) {
    bool want9600 = object & MEAS_OBJ9600;
    int16_t obj = static_cast<int16_t>(object & 0x7FFF);
    for (int i = 0; i < MEAS_ENTRIES; i++) {
        const MEASENTRY &e = g_meas_table[i];
        if (e.tree != tree || ((e.flags & MEAS_F9600) != 0) != want9600 || !has_object(e, obj))
            continue;
        g_meas.resolution = (e.flags & MEAS_F9600) ? 9600 : 1200;
        g_meas.points_div = (e.flags & MEAS_F9600) ? 96 : 12;
        g_meas.is_signed = !(e.flags & MEAS_FUNSIGNED);
        g_meas.fine = (e.flags & MEAS_FFINE) != 0;
        *entry = &e;
        *unit = meas_scale_limit(i, &e, scale, limit);
        return i;
    }
    *unit = 0;
    *entry = nullptr;
    return -1;
}

void meas_format(int16_t tree, uint16_t object, uint16_t value, char *text) {
    // The text of message 1124 goes in first and stays whenever the object has no entry or the
    // value is negative or above the limit.
    const char *empty = msg_text(1124);
    size_t n = strnlen(empty, 4);
    memcpy(text, empty, n);
    text[n] = 0;
    uint16_t bit;
    const MEASENTRY *e;
    int32_t s, limit;
    int idx = meas_unit_lookup(tree, object, &bit, &e, &s, &limit);
    if (idx < 0)
        return;
    // For signed entries 0xFFFF is -1 and therefore shows the empty text; for unsigned ones it is
    // 65535.
    int32_t v = g_meas.is_signed ? static_cast<int16_t>(value) : value;
    // A fine value is stored in 1/1200 inch with its eighths in g_meas_fine: 100 with 3 makes 803
    // at 9600 per inch.
    if (g_meas.fine)
        v = v * 8 + (g_meas_fine & 7);
    if (v < 0 || v > limit)
        return;
    if (texts.templates[idx][0])
        set_template(idx, bit, s);
    format_value(static_cast<uint32_t>(v), bit, s, text);
}

int meas_parse(int16_t tree, uint16_t object, char *text, uint16_t *value) {
    char shown[5];
    // An unchanged text must leave the value alone, because the digits are coarser than it. 101 in
    // inches at scale 100 shows 0008, and parsing that would give 96.
    meas_format(tree, object, *value, shown);
    if (meas_cmp4(text, shown) == 0)
        return 0;
    uint16_t bit;
    const MEASENTRY *e;
    int32_t s, limit;
    int idx = meas_unit_lookup(tree, object, &bit, &e, &s, &limit);
    if (idx < 0)
        return 0;
    uint32_t r = static_cast<uint32_t>(g_meas.resolution), p = static_cast<uint32_t>(g_meas.points_div);
    uint32_t v;
    // Pica digits are taken from the left, two for picas and two for points. 0606 gives 6 * 1200 /
    // 72 = 100 plus 6 * 1200 / 6 = 1200, together 1300.
    if (bit == MEAS_BIT_PICA) {
        char d[5] = {'0', '0', '0', '0', 0};
        for (int i = 0; i < 4 && text[i]; i++)
            d[i] = text[i];
        uint32_t picas = static_cast<uint32_t>((d[0] - '0') * 10 + (d[1] - '0'));
        uint32_t points = static_cast<uint32_t>((d[2] - '0') * 10 + (d[3] - '0'));
        v = util_muldiv_u_round(points, r, 72) + util_muldiv_u_round(picas, r, 6);
    } else {
        uint32_t digits = static_cast<uint32_t>(meas_parse4(text) < 0 ? 0 : meas_parse4(text));
        if (bit == MEAS_BIT_POINT)
            v = util_muldiv_u_round(digits, p, 72);
        else
            v = util_muldiv_u_round(digits, r, static_cast<uint32_t>(bit == MEAS_BIT_CM ? s / 100 * 254 : s));
    }
    // Trees 21 and 7 refuse a value that is too large, leaving value and text as they were;
    // elsewhere it is lowered to the limit.
    if (v > static_cast<uint32_t>(limit)) {
        if (tree == 21 || tree == 7)
            return 0;
        v = static_cast<uint32_t>(limit);
    }
    // The eighths must be stored before the text is rebuilt, since meas_format reads them back.
    if (g_meas.fine) {
        g_meas_fine = static_cast<uint8_t>(v & 7);
        v /= 8;
    }
    *value = static_cast<uint16_t>(v);
    char rebuilt[5];
    meas_format(tree, object, *value, rebuilt);
    if (strncmp(rebuilt, text, 4) != 0) {
        // The edit is closed before the buffer under it is replaced and reopened afterwards, so
        // that it starts on the new text.
        bool editing = dlg_edit_object == static_cast<int16_t>(object & 0x7FFF);
        if (editing)
            dlg_edit_end();
        memcpy(text, rebuilt, 5);
        if (editing)
            dlg_edit_start();
        dlg_obj_update(static_cast<int16_t>(object & 0x7FFF));
    }
    return 1;
}

// Goes through the whole table because one button can serve several entries, as 46 does in tree
// 15.
void meas_redraw_all(int16_t tree, int16_t button) {
    for (int i = 0; i < MEAS_ENTRIES; i++) {
        const MEASENTRY &e = g_meas_table[i];
        if (e.tree != tree || e.button != button)
            continue;
        for (int k = 0; k < field_count(e); k++)
            dlg_obj_update(field_at(e, k));
    }
}

void dlg_redraw_list(int16_t count, const int16_t *objects) {
    for (int16_t i = 0; i < count; i++)
        dlg_obj_update(objects[i]);
}

// With advance 0 the unit stays and only label and templates are renewed. The digits in the fields
// are not converted here.
void meas_unit_next(int16_t tree, int16_t button, int advance, int select) {
    (void)select;
    if (!texts.names[0][0])
        unit_names_load();
    for (int i = 0; i < MEAS_ENTRIES; i++) {
        const MEASENTRY &e = g_meas_table[i];
        if (e.tree != tree || e.button != button)
            continue;
        uint16_t bit = g_meas_unit[i] ? g_meas_unit[i] : static_cast<uint16_t>(MEAS_BIT_INCH);
        if (advance) {
            // The bit travels round all 16 positions, so after points (8) it passes the unused
            // ones and returns to inches (1) on the 13th step. Sixteen steps are a full circle,
            // which ends the search at the old unit if no other is allowed.
            for (int tries = 0; tries < 16; tries++) {
                bit = static_cast<uint16_t>(bit == 0x8000 ? 1 : bit << 1);
                if (bit & e.units)
                    break;
            }
        }
        g_meas_unit[i] = static_cast<uint8_t>(bit);
        int32_t s, limit;
        meas_scale_limit(i, &e, &s, &limit);
        set_template(i, bit, s);
        // The label can be set only while this tree is the current one; otherwise
        // meas_attach_templates sets it from g_meas_unit at the next load.
        if (dlg_tree && dlg_tree_number() == tree && button < dlg_tree_count())
            dlg_tree[button].ob_spec = texts_far(texts.names[unit_index(bit)]);
    }
    dlg_obj_update(button);
    meas_redraw_all(tree, button);
}

// ob_spec must already hold cache references, as dlg_far resolves them here. Objects past count
// are skipped.
void meas_attach_templates(int16_t tree, OBJECT *objects, int16_t count) {
    if (!texts.names[0][0])
        unit_names_load();
    for (int i = 0; i < MEAS_ENTRIES; i++) {
        const MEASENTRY &e = g_meas_table[i];
        if (e.tree != tree)
            continue;
        uint16_t bit = g_meas_unit[i] ? g_meas_unit[i] : static_cast<uint16_t>(MEAS_BIT_INCH);
        int32_t s, limit;
        meas_scale_limit(i, &e, &s, &limit);
        set_template(i, bit, s);
        if (e.button < count && (objects[e.button].ob_type & 0xFF) == G_BUTTON)
            objects[e.button].ob_spec = texts_far(texts.names[unit_index(bit)]);
        for (int k = 0; k < field_count(e); k++) {
            uint8_t o = field_at(e, k);
            // Only the low byte is the object type; the high byte may carry the extended kinds.
            uint8_t type = o < count ? static_cast<uint8_t>(objects[o].ob_type) : 0;
            if (type != G_FTEXT && type != G_FBOXTEXT)
                continue;
            TEDINFO *t = static_cast<TEDINFO *>(dlg_far(objects[o].ob_spec));
            if (t)
                t->te_ptmplt = texts_far(texts.templates[i]);
        }
    }
}

// ---- The own-unit field ----

namespace {
MEASINTL intl;
bool intl_read = false;
// Units of 1/1200 inch per inch, centimetre, pica and point, in the order of the unit indexes.
const double factors[4] = {1200.0, 472.4409, 199.9999, 16.6667};

double round2(double q) {
    return std::floor(q * 100.0 + 0.5) / 100.0;
}
// The small addition makes up for the shortened factors before the fraction is cut: 1 pica is
// 199.9999, which becomes 200 and not 199.
int32_t cut2(double q) {
    return static_cast<int32_t>(std::floor((q + 0.005) * 100.0) / 100.0);
}
} // namespace

const MEASINTL *meas_intl(void) {
    if (!intl_read) {
        char b[3];
        GetProfileString("intl", "sDecimal", ".", b, sizeof b);
        // An empty profile entry falls back to the default, so a separator is never the
        // terminator.
        intl.decimal = b[0] ? b[0] : '.';
        GetProfileString("intl", "sList", ",", b, sizeof b);
        intl.list = b[0] ? b[0] : ',';
        intl_read = true;
    }
    return &intl;
}

void meas_intl_reset(void) {
    intl_read = false;
}

// Characters past the fifth are ignored. *value is written only after the whole text has passed,
// so a bad character leaves it as it was.
int meas_own_parse(const char *typed, int unit, int32_t *value, const char *last_shown) {
    const MEASINTL *in = meas_intl();
    char t[6];
    size_t n = strnlen(typed, 5);
    memcpy(t, typed, n);
    t[n] = 0;
    if (unit == MEAS_PICA) {
        long picas = 0, points = 0;
        bool after = false;
        for (size_t i = 0; i < n; i++) {
            char c = t[i];
            if (c >= '0' && c <= '9')
                (after ? points : picas) = (after ? points : picas) * 10 + (c - '0');
            else if (c == in->list && !after)
                after = true;
            else
                return 0;
        }
        // A text equal to the one last shown keeps the exact value instead of the one rounded to
        // points.
        if (last_shown && strcmp(t, last_shown) == 0)
            return 1;
        *value = cut2(picas * factors[MEAS_PICA]) + cut2(points * factors[MEAS_POINT]);
        return 1;
    }
    double number = 0, frac = 0.1;
    bool after = false;
    for (size_t i = 0; i < n; i++) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            if (after) {
                number += (c - '0') * frac;
                frac /= 10;
            } else {
                number = number * 10 + (c - '0');
            }
        } else if (c == in->decimal && !after) {
            after = true;
        } else {
            return 0;
        }
    }
    if (n == 0)
        return 1; // an empty field keeps the value
    *value = cut2(number * factors[unit < 0 || unit > 3 ? 0 : unit]);
    return 1;
}

void meas_own_show(int unit, int32_t value, char *out) {
    const MEASINTL *in = meas_intl();
    switch (unit) {
    case MEAS_PICA: {
        // Undoes the pica parse: 500 gives 2 whole picas, the remaining 100.0002 gives 6 points,
        // shown as 02,06.
        unsigned whole = static_cast<unsigned>(value / factors[MEAS_PICA]);
        double rest = value - whole * factors[MEAS_PICA];
        unsigned pts = static_cast<unsigned>(std::floor(rest / factors[MEAS_POINT] + 0.5));
        // A small value other than zero shows as one point, so that it does not look like 0: 5
        // units would round to 0 points.
        if (value != 0 && whole == 0 && pts == 0)
            pts = 1;
        snprintf(out, 16, "%02u,%02u", whole % 100, pts % 100);
        // The comma of the format gives way to the list separator, the one meas_own_parse expects
        // between picas and points.
        char *c = strchr(out, ',');
        if (c)
            *c = in->list;
        return;
    }
    case MEAS_POINT:
        snprintf(out, 16, "%03.2lf", round2(value / factors[MEAS_POINT]));
        break;
    case MEAS_CM:
        snprintf(out, 16, "%02.2lf", round2(value / factors[MEAS_CM]));
        break;
    default:
        snprintf(out, 16, "%02.2lf", round2(value / factors[MEAS_INCH]));
        break;
    }
    // Puts in the WIN.INI decimal separator, so that the shown text can be parsed again.
    char *d = strchr(out, '.');
    if (d)
        *d = in->decimal;
}
