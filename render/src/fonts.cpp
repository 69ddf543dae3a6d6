// Output fonts from the loaded width table.
#include "render/fonts.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "docfiles/widtable.h"

// Turns a font request of slot, size and style into the widths, kerning, metrics and line height
// that rnd_cur holds. rnd_set_font maps the slot to a font id through rnd_font_table, finds the
// face, then narrows to a size with pick_size and a style with pick_style; scalable sizes take
// their figures from a small cache filled by scaled. rnd_cur can point into the width table or the
// cache, so freeing the table runs rnd_width_cache_clear through a hook. The rest substitutes
// screen faces, registers printer fonts with the driver and offers integer helpers.
uint16_t rnd_font_table[256];
RNDPARA rnd_para = {1, 10, 0, 1, 1000};
RNDTYPO rnd_typo = {6, 6, 8, 0, 0};
RNDFONT rnd_cur = {0, 0, 0, 0, 0, 0xFFFF, 0, 0, nullptr, nullptr, 0, {0, 0}, 0, 0};

namespace {

// One scaled font of a scalable size.
struct WCACHE {
    // Slot, size, style and half together are the key that scaled compares.
    uint16_t slot;
    uint8_t size; // 0 = free entry
    uint8_t style;
    uint8_t half;
    uint16_t metrics[2];
    uint16_t widths[WID_CHARS];
    // Heap copy owned by the entry; free it before the entry is wiped or reused.
    uint8_t *kerning;
    uint16_t kern_length;
    // Clock value of the last use; the smallest one is evicted first.
    uint32_t stamp;
};
WCACHE wcache[8];
uint32_t wcache_clock = 0;
bool hooked = false;

// Runs at the start of rnd_set_font, before pointers into the width table can be taken. Without
// the hook rnd_cur would keep pointing into freed blocks.
void hook_width_table() {
    if (!hooked) {
        wid_on_free = rnd_width_cache_clear;
        hooked = true;
    }
}

// Reads low byte first and byte by byte, because kerning values sit in three-byte records and can
// fall on odd addresses.
uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// The request's style byte, as the width table codes styles.
uint8_t style_byte(uint16_t style) {
    // The class moves to the high nibble: class 7 with low bits 2 codes as 0x72.
    uint8_t cls = (uint8_t)((style & RND_CLASS) >> 8);
    return (uint8_t)((style & 7) | cls << 4);
}

// Relies on sizes listed in ascending order. With 8, 10 and 12 on the list, 11 gives 10, 20 gives
// 12 and 6 gives 8, the smallest. A scalable entry is taken for whatever size is wanted once the
// walk reaches it.
uint16_t pick_size(uint16_t face, uint8_t want) {
    uint16_t first = wid_first_size(face), prev = 0;
    for (uint16_t s = first; s; s = wid_next(s)) {
        uint8_t pts = wid_entry_key(s);
        if (pts == want || pts == WID_SCALABLE)
            return s;
        if (pts > want)
            return prev ? prev : first;
        prev = s;
    }
    return prev;
}

// Codes without a class in the high nibble get one from their weight bits: 0x02 counts as class 7,
// 0x01 as 4, while 0x52 is simply 5.
int entry_class(uint8_t code) {
    if (code >> 4)
        return code >> 4;
    return (code & 3) >= 2 ? 7 : 4;
}

// Finds the nearest style entry and writes the weight really found back through style, so the
// caller must go on with the changed value. An exact match on the first entry leaves it as it was.
uint16_t pick_style(uint16_t size, uint16_t *style) {
    uint16_t first = wid_first_style(size);
    uint8_t want = style_byte(*style);
    if (wid_entry_key(first) == want)
        return first;
    int cls = (*style & RND_CLASS) >> 8;
    if (!cls)
        cls = (*style & 3) == 2 ? 7 : 4;
    int italic = *style & RND_ITALIC;
    uint16_t chosen = 0, smaller = 0;
    int best_class = -1;
    for (uint16_t t = first; t; t = wid_next(t)) {
        uint8_t code = wid_entry_key(t);
        // Upright and italic do not stand in for each other during the search; only the final
        // fallback to the first entry can cross over.
        if ((code & 4) != italic)
            continue;
        int a, b;
        // Entries that carry a class are compared by class, the others by their two weight bits.
        if (code >> 4) {
            a = code >> 4;
            b = cls;
        } else {
            a = code & 3;
            b = *style & 3;
        }
        if (a == b) {
            chosen = t;
            break;
        }
        // Entries are taken to be in ascending weight, so the first heavier one ends the search
        // and the best lighter one stands.
        if (a > b)
            break;
        // For italics the last lighter entry wins. For upright styles an entry must have a
        // strictly higher class, so the first of equals is kept.
        if (italic) {
            smaller = t;
        } else if (entry_class(code) > best_class) {
            best_class = entry_class(code);
            smaller = t;
        }
    }
    if (!chosen)
        chosen = smaller ? smaller : first;
    // Only upright requests take over the class of the entry found; an italic keeps the class it
    // asked for.
    if (!italic) {
        int c = entry_class(wid_entry_key(chosen));
        *style = (uint16_t)((*style & ~RND_CLASS) | c << 8);
    }
    // The weight bits follow the class: 7 becomes 2, 4 becomes 1.
    int c = (*style & RND_CLASS) >> 8;
    *style = (uint16_t)((*style & ~RND_WEIGHT) | (c > 5 ? 2 : 1));
    return chosen;
}

// Scaled widths and kerning of a scalable style at half points s.
WCACHE *scaled(uint16_t slot, uint16_t size_entry, uint16_t style_entry, uint8_t points, uint8_t style,
               int half) {
    uint16_t key_style = style;
    for (WCACHE &c : wcache)
        if (c.size == points && c.slot == slot && c.style == key_style && c.half == half) {
            c.stamp = ++wcache_clock;
            return &c;
        }
    WCACHE *e = nullptr;
    for (WCACHE &c : wcache)
        if (c.size == 0) {
            e = &c;
            break;
        }
    if (!e) {
        e = &wcache[0];
        for (WCACHE &c : wcache)
            if (c.stamp <= e->stamp)
                e = &c; // the least recently used, the later of equal ones
    }
    // Checked before the entry is wiped, so a style without widths costs no cached font.
    const uint16_t *w = wid_widths(style_entry);
    if (!w)
        return nullptr;
    const WIDSIZE *sz = wid_size(size_entry);
    // Size in half points, 21 for 10.5 points; the divisors below carry a matching factor of 2.
    uint32_t s = (uint32_t)points * 2 + (half ? 1 : 0);
    uint32_t m = sz->metric_mul, d = sz->metric_div ? sz->metric_div : 1;
    uint32_t p = sz->width_mul, q = sz->width_div ? sz->width_div : 1;
    // Must come before the wipe, which would lose the pointer.
    free(e->kerning);
    *e = WCACHE{};
    e->slot = slot;
    e->size = points;
    e->style = (uint8_t)key_style;
    e->half = (uint8_t)half;
    e->stamp = ++wcache_clock;
    uint32_t am[2] = {sz->metric1, sz->metric2};
    for (int i = 0; i < 2; i++) {
        uint64_t v = (uint64_t)s * m * am[i] / (2 * d);
        e->metrics[i] = (uint16_t)(v > 0xFFFF ? 0xFFFF : v);
    }
    for (int i = 0; i < WID_CHARS; i++) {
        // A width of 500 at 10 points (s = 20) with p = 1 and q = 100 gives 500 * 20 / 200 = 50.
        // The product is taken in 64 bits, and results over 0xFFFF are clamped.
        uint64_t v = (uint64_t)w[i] * s * p / (2 * q);
        e->widths[i] = (uint16_t)(v > 0xFFFF ? 0xFFFF : v);
    }
    uint16_t klen = 0;
    const uint8_t *k = wid_kerning(style_entry, &klen);
    // The loop below reads a two-byte offset for each character, so a shorter block is treated as
    // having no kerning.
    if (k && klen >= WID_WIDTH_BYTES) {
        e->kerning = static_cast<uint8_t *>(malloc(klen));
        if (e->kerning) {
            // The whole block is copied so that its offsets stay valid in the copy; only the pair
            // values are rewritten.
            memcpy(e->kerning, k, klen);
            e->kern_length = klen;
            // Bound on the value before division, so that the quotient fits 16 bits.
            int64_t limit = (int64_t)32767 * 2 * q;
            for (int c = 0; c < WID_CHARS; c++) {
                // Offsets and values come from the unscaled block, not the copy, so a pair list
                // shared by two characters is not scaled twice. Offset 0 means the character has
                // no pairs.
                uint32_t at = get16(k + 2 * c);
                if (!at)
                    continue;
                // Each pair is a character byte and a signed 16-bit value; a zero character or the
                // end of the block ends the list.
                while (at + 3 <= klen && k[at] != 0) {
                    int64_t v = (int64_t)(int16_t)get16(k + at + 1) * s * p;
                    if (v > limit)
                        v = limit;
                    if (v < -limit)
                        v = -limit;
                    int16_t out = (int16_t)(v / (int64_t)(2 * q));
                    e->kerning[at + 1] = (uint8_t)out;
                    e->kerning[at + 2] = (uint8_t)((uint16_t)out >> 8);
                    at += 3;
                }
            }
        }
    }
    return e;
}

std::vector<PRTFONTREG> font_log;
// Default target of prt_escape26: keeps the records for the prt_font_log calls.
void record_escape(void *, const PRTFONTREG *font) {
    font_log.push_back(*font);
}
void no_vst_font(void *, int) {}

} // namespace

void (*rnd_vst_font)(void *workstation, int face) = no_vst_font;
void (*prt_escape26)(void *workstation, const PRTFONTREG *font) = record_escape;

// Finds or claims the slot for a font id. An id below 255 prefers the slot of its own number; 255
// maps to itself and is not stored. Id 300 may claim slot 1 when it is free, after which id 1 has
// to settle for another slot.
uint16_t rnd_font_slot(uint16_t id) {
    if (id == 255)
        return 255;
    if (id < 255 && (rnd_font_table[id] == id || rnd_font_table[id] == 0)) {
        rnd_font_table[id] = id;
        return id;
    }
    for (int i = 1; i <= 254; i++)
        if (rnd_font_table[i] == id)
            return (uint16_t)i;
    for (int i = 1; i <= 254; i++)
        if (rnd_font_table[i] == 0) {
            rnd_font_table[i] = id;
            return (uint16_t)i;
        }
    // With every slot taken, 254 is given to the new id and its former font loses its mapping.
    rnd_font_table[254] = id;
    return 254;
}

// Returns 0 for a slot not yet claimed; rnd_set_font then uses the slot number itself as the id.
uint16_t rnd_slot_font_id(uint16_t slot) {
    return rnd_font_table[slot & 0xFF];
}

void rnd_width_cache_clear(void) {
    for (WCACHE &c : wcache) {
        free(c.kerning);
        c = WCACHE{};
    }
    // The width table's blocks went with it: select afresh.
    rnd_cur.widths = nullptr;
    rnd_cur.kerning = nullptr;
    rnd_cur.kern_length = 0;
    // Forces the next rnd_set_font to search for the face again.
    rnd_cur.face = 0xFFFF;
    rnd_cur.size_entry = 0;
}

void rnd_font_reset(void) {
    rnd_width_cache_clear();
    rnd_cur = RNDFONT{};
    // Face 0 is a real face, the first in the table, so "none" needs its own value.
    rnd_cur.face = 0xFFFF;
}

// Arguments of -1 take the paragraph's values. Returns the line height, or 0 when no width table
// is loaded.
int rnd_set_font(int slot, int size, int style, int colour, int size_override, int shift) {
    hook_width_table();
    if (!wid_table.image)
        return 0;
    if (slot == -1)
        slot = rnd_para.slot;
    if (style == -1)
        style = rnd_para.style;
    if (size == -1) {
        // The half point belongs to the size, so both come from the paragraph together.
        size = rnd_para.size;
        style = (style & ~RND_HALF) | (rnd_para.style & RND_HALF);
    }
    if (colour == -1)
        colour = rnd_para.colour;
    if (size_override > 0)
        size = size_override;
    int16_t extra_shift = 0;
    // Overrides even size_override, and small caps below override this in turn. Shifts are stored
    // in quarters: 8 moves the text by 2.
    if (style & RND_SUPER) {
        size = rnd_typo.sup_size;
        extra_shift = (int16_t)(rnd_typo.sup_shift / 4);
    } else if (style & RND_SUB) {
        size = rnd_typo.sub_size;
        extra_shift = (int16_t)(rnd_typo.sub_shift / 4);
    }
    if (style & RND_SMALLCAPS)
        size = rnd_typo.smallcaps_size;
    // Size 0 marks a free cache entry, so it must not get through.
    if (size <= 0)
        size = 1;
    if (size > 254)
        size = 254;
    uint16_t id = rnd_slot_font_id((uint16_t)slot);
    if (!id)
        id = (uint16_t)slot;
    // The face search is skipped while the id stays the same and the remembered offset still lies
    // in the table.
    int face_changed = rnd_cur.face == 0xFFFF || rnd_cur.face_id != id || rnd_cur.face >= wid_table.size;
    if (face_changed) {
        uint16_t found = 0xFFFF;
        // Offset 0 is the first face but also means "no next", hence the end test inside the loop.
        for (uint16_t f = 0;; f = wid_next(f)) {
            if (wid_face_id(f) == id) {
                found = f;
                break;
            }
            if (!wid_next(f))
                break;
        }
        if (found == 0xFFFF)
            found = 0; // the first face
        rnd_cur.face = found;
        // Records the id asked for even when the first face stands in, so a missing font is not
        // searched for on each call.
        rnd_cur.face_id = id;
        rnd_cur.slot = rnd_font_slot(id);
    }
    if (face_changed || rnd_cur.size != size || !rnd_cur.size_entry)
        rnd_cur.size_entry = pick_size(rnd_cur.face, (uint8_t)size);
    rnd_cur.size = (uint8_t)size;
    uint16_t st = (uint16_t)style;
    // Picked afresh each call; st comes back with the weight found, and the cache key is built
    // from that.
    rnd_cur.style_entry = pick_style(rnd_cur.size_entry, &st);
    rnd_cur.style = st;
    rnd_cur.colour = (uint8_t)colour;
    WIDSIZE *sz = wid_size(rnd_cur.size_entry);
    if (sz->points == WID_SCALABLE) {
        wid_style(rnd_cur.style_entry)->cur_size = (uint8_t)size;
        // When scaling fails the font has no widths and a line height of 0.
        WCACHE *c = scaled(rnd_cur.slot, rnd_cur.size_entry, rnd_cur.style_entry, (uint8_t)size,
                           style_byte(st), (st & RND_HALF) != 0);
        rnd_cur.widths = c ? c->widths : nullptr;
        rnd_cur.kerning = c ? c->kerning : nullptr;
        rnd_cur.kern_length = c ? c->kern_length : 0;
        rnd_cur.metrics[0] = c ? c->metrics[0] : 0;
        rnd_cur.metrics[1] = c ? c->metrics[1] : 0;
    } else {
        rnd_cur.widths = wid_widths(rnd_cur.style_entry);
        rnd_cur.kerning = wid_kerning(rnd_cur.style_entry, &rnd_cur.kern_length);
        rnd_cur.metrics[0] = sz->metric1;
        rnd_cur.metrics[1] = sz->metric2;
    }
    // Shift counts sixths of the final size: 2 at 12 points adds 4.
    rnd_cur.shift = (int16_t)(extra_shift + (shift ? shift * size / 6 : 0));
    // Entry 0 of the widths serves as the font height. Line spacing is in thousandths, rounded:
    // 200 at 1200 gives 240.
    uint32_t height = rnd_cur.widths ? rnd_cur.widths[0] : 0;
    rnd_cur.line_height = (uint16_t)((height * rnd_para.line_spacing + 500) / 1000);
    return rnd_cur.line_height;
}

int rnd_select_default_font(void) {
    if (!wid_table.image)
        return 0;
    return rnd_set_font(rnd_font_slot(wid_face_id(0)), -1, -1, -1, 0, 0);
}

// The same sixths rule for one run, truncated towards zero: -1 at 10 points gives -1.
int rnd_run_shift(int8_t shift, uint8_t points) {
    return shift ? shift * points / 6 : 0;
}
int rnd_quarter(int8_t value) {
    return value * 4;
}
uint16_t rnd_udiv(uint16_t a, uint16_t b) {
    return b ? (uint16_t)(a / b) : 0xFFFF;
}
// The product of two 16-bit values fits 32 bits. 1000 * 1000 / 300 gives 3333, remainder 100; a
// zero divisor gives 0xFFFF and remainder 0.
uint16_t rnd_muldiv_rem(uint16_t a, uint16_t b, uint16_t c, uint16_t *rem) {
    if (!c) {
        *rem = 0;
        return 0xFFFF;
    }
    uint32_t p = (uint32_t)a * b;
    *rem = (uint16_t)(p % c);
    return (uint16_t)(p / c);
}

// Chooses a substitute face on the screen. Ids 1, 2 and 14 are the substitutes themselves, so they
// return 0 and nothing is sent.
int rnd_screen_font(void *workstation, uint16_t slot) {
    uint16_t id = rnd_slot_font_id(slot);
    if (id == 1 || id == 2 || id == 14)
        return 0;
    int face = (id < 50 || id > 150) ? 14 : (id >= 101 && id <= 127) ? 1 : 2;
    rnd_vst_font(workstation, face);
    return face;
}

int prt_font_log_count(void) {
    return (int)font_log.size();
}
// The pointer holds only until the log next grows or is cleared.
const PRTFONTREG *prt_font_log_at(int i) {
    return i >= 0 && i < (int)font_log.size() ? &font_log[i] : nullptr;
}
void prt_font_log_clear(void) {
    font_log.clear();
}

// Sends an opening record with mode 1, one record per usable style, and a closing one with mode 2.
// The opening and closing records go out even without a width table.
void prt_register_fonts(void *workstation) {
    PRTFONTREG r = {};
    r.mode = 1;
    prt_escape26(workstation, &r);
    if (wid_table.image) {
        for (uint16_t f = 0;; f = wid_next(f)) {
            for (uint16_t s = wid_first_size(f); s; s = wid_next(s))
                for (uint16_t t = wid_first_style(s); t; t = wid_next(t)) {
                    const WIDSTYLE *st = wid_style(t);
                    const char *name = wid_printer_name(t);
                    // A style is registered only if it has a printer name or flag 0x80.
                    if (!name && !(st->flags & 0x80))
                        continue;
                    r = PRTFONTREG{};
                    r.flag7 = st->flags & 0x80;
                    r.value = st->prt_value;
                    r.size = wid_entry_key(s);
                    r.nibble = st->flags & 0x0F;
                    if (name) {
                        // The name stops at the bracket and a digit right after it is passed
                        // separately: "Abc[3]" gives "Abc" and 3.
                        const char *br = strchr(name, '[');
                        size_t n = br ? (size_t)(br - name) : strlen(name);
                        if (n > 128)
                            n = 128;
                        memcpy(r.name, name, n);
                        if (br && br[1] >= '0' && br[1] <= '9')
                            r.digit = (uint8_t)(br[1] - '0');
                    }
                    prt_escape26(workstation, &r);
                }
            if (!wid_next(f))
                break;
        }
    }
    r = PRTFONTREG{};
    r.mode = 2;
    prt_escape26(workstation, &r);
}
