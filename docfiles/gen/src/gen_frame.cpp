// What the generators share: the host, message texts with their built-in
// fallbacks, bounded buffers, the character escapes and font codes, the
// text-stream scanners, symbol keys, collation weights and letter groups,
// and the output file that replaces the old output only when complete.
#include "docfiles/gen.h"

#include <cstdio>
#include <cstring>

#include "dos/dos.h"

extern "C" {

// As a global it starts with every entry null, which the functions here accept: messages then come
// from the fallbacks and gen_may_replace answers yes.
GENHOST gen_host;
TOCSET gen_tocset;
IDXSET gen_idxset;
int16_t gen_chapter_count;
uint32_t gen_transfer_bytes = 32768;

} // extern "C"

namespace {

// The byte codes of the text stream. ATTR_BYTES includes the leading 24 itself.
enum : uint8_t {
    CODE_ATTR = 24,
    CODE_PARA_END = 25,
    CODE_ITEM = 26,
    CODE_ITEM_CLOSE = 27,
    CODE_LINE_BREAK = 13,
    ATTR_BYTES = 9,
    ITEM_ANCHOR = 4,
};

struct FALLBACK {
    int16_t number;
    const char *text;
};
// The texts the generators use when the message file lacks them.
const FALLBACK kFallbacks[] = {
    {39, "The output file exists already.\nReplace it?"},
    {89, "Renumber the chapters of the publication?"},
    {111, "See"},
    {112, "See also"},
    {114, "Index"},
    {145, "target not found|reference without text"},
    {146, "Some references could not be resolved.\nSee the file %s."},
    {156, "The output file could not be created."},
    {1086, "Reading..."},
    {1144,
     "Z_TITLE|Z_LEVEL1|Z_LEVEL2|Z_LEVEL3|Z_LEVEL4|Z_LEVEL5|Z_LEVEL6|Z_LEVEL7|Z_LEVEL8|Z_LEVEL9|Z_LEVEL10"},
    {1151, "1|A|a|I|i|E|U|L"},
    {1155, "@Z_INDEX ENTRY = "},
    {1156, "@Z_INDEX CONT = "},
    {1157, "@Z_INDEX LETTER = "},
    {1158, "@Z_INDEX TITLE = "},
    {1172, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
};

// Collation weights and letter groups in force.
struct COLLATION {
    // Sort weight of each character; characters with equal weights compare as equal.
    uint8_t weight[256];
    // For each character the index into letters of the group it belongs to; valid only for the
    // weights in force when gen_build_groups ran.
    uint8_t group[256];
    // Up to 63 group letters and a terminator; their weights should rise from letter to letter,
    // since each group ends where the next begins.
    char letters[64];
    int count;
};
COLLATION collation;
// Set once weights are in force. It does not say that the groups match them: after
// gen_set_collation a caller still has to run gen_build_groups, as gen_load_collation does.
bool collation_ready = false;

void identity_weights() {
    // Small letters weigh the same as capitals, so 'a' (97) gets 65 and sorts together with 'A'.
    for (int c = 0; c < 256; c++)
        collation.weight[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // Keeps 0 out of the weights, as in a table that comes from the message file.
    collation.weight[0] = 1;
}

void ensure_collation() {
    if (collation_ready)
        return;
    identity_weights();
    // gen_build_groups also sets collation_ready, so this default is built once and a loaded
    // collation is never overwritten by it.
    gen_build_groups("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// The symbol-key fold table of 128..223.
const uint8_t kFoldHigh[96] = {
    128, 154, 144, 200, 142, 182, 143, 128, 202, 203, 201, 207, 206, 204, 142, 143, // 128
    144, 146, 146, 210, 153, 208, 215, 213, 216, 153, 154, 155, 156, 157, 158, 159, // 144
    160, 205, 209, 214, 165, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, // 160
    183, 184, 178, 179, 181, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, // 176
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, // 192
    208, 209, 210, 211, 211, 213, 214, 215, 216, 217, 63,  63,  63,  63,  63,  63,  // 208
};

uint8_t fold(uint8_t c) {
    // Small letters fold to capitals, 128 to 223 go through the table, everything from 224 up
    // becomes 63, and the rest stays as it is. Names that differ only in this way get the same
    // key.
    if (c >= 97 && c <= 122)
        return static_cast<uint8_t>(c - 32);
    if (c >= 128 && c <= 223)
        return kFoldHigh[c - 128];
    if (c >= 224)
        return 63;
    return c;
}

// The unit length at pos of a block of len bytes: 9 for an attribute
// record, 3 + L for an item's head, 1 otherwise; 0 when it runs past len.
uint16_t unit_at(const uint8_t *t, uint16_t pos, uint16_t len) {
    // A record is taken whole because its bytes are data: a 25 or 27 among them must not be read
    // as a code.
    if (t[pos] == CODE_ATTR)
        return len - pos >= ATTR_BYTES ? ATTR_BYTES : 0;
    if (t[pos] == CODE_ITEM) {
        // An item's head needs its code, two length bytes and a kind, so callers may read the byte
        // at pos + 3 once the result is not 0.
        if (len - pos < 4)
            return 0;
        // The length is stored low byte first and counts the kind byte. With L = 5 the unit is 8
        // bytes: the code, the length, the kind and 4 bytes of data from pos + 4.
        uint16_t l = static_cast<uint16_t>(t[pos + 1] | t[pos + 2] << 8);
        return l >= 1 && len - pos >= 3 + l ? static_cast<uint16_t>(3 + l) : 0;
    }
    return 1;
}

// Past an item's tail, from behind its data to just behind its 27 (nested
// items and records skipped whole); stops before a paragraph end.
uint16_t skip_tail(const uint8_t *t, uint16_t pos, uint16_t len) {
    int depth = 0;
    while (pos < len) {
        uint8_t c = t[pos];
        uint16_t u = unit_at(t, pos, len);
        // A unit cut off by the end of the block leaves no way to find the closing 27, so the rest
        // counts as part of the item.
        if (!u)
            return len;
        // pos moves on by the nested item's head only; its own 27 is met later and brings the
        // depth down again. Without the count that 27 would end the outer item too early.
        if (c == CODE_ITEM)
            depth++;
        if (c == CODE_ITEM_CLOSE) {
            if (depth == 0)
                return static_cast<uint16_t>(pos + 1);
            depth--;
        }
        // A paragraph end at the outer level means the closing 27 is absent. The 25 is not
        // consumed, so the caller's loop still stops on it.
        if (c == CODE_PARA_END && depth == 0)
            return pos;
        pos = static_cast<uint16_t>(pos + u);
    }
    return len;
}

} // namespace

extern "C" {

const char *gen_message(int16_t number) {
    // An empty text from the host counts as missing. The result is never null: an unknown number
    // gives "".
    const char *t = gen_host.message ? gen_host.message(number) : nullptr;
    if (t && *t)
        return t;
    for (const FALLBACK &f : kFallbacks)
        if (f.number == number)
            return f.text;
    return "";
}

void gen_message_field(int16_t number, int field, char *out, size_t size) {
    if (!size)
        return;
    out[0] = 0;
    const char *t = gen_message(number);
    // Each round steps behind one '|'. Field 1 of "target not found|reference without text" is
    // "reference without text"; a field beyond the last leaves out empty.
    for (int k = 0; k < field && t; k++) {
        t = std::strchr(t, '|');
        if (t)
            t++;
    }
    if (!t)
        return;
    size_t n = 0;
    // The field ends at the next '|' or the text's end and is cut to size - 1 characters.
    while (t[n] && t[n] != '|' && n + 1 < size) {
        out[n] = t[n];
        n++;
    }
    out[n] = 0;
}

// The buffer only borrows data: the caller's storage must outlive it, and no terminator is
// written.
GENBUF gen_buf(char *data, size_t size) {
    GENBUF b = {data, size, 0, 0};
    return b;
}

int gen_buf_put(GENBUF *b, const void *bytes, size_t n) {
    // Comparing with the space left avoids an overflow in used + n, as used never exceeds size.
    // full stays set, so a later, shorter append is refused as well and the text cannot continue
    // after a gap.
    if (b->full || n > b->size - b->used) {
        b->full = 1;
        return 0;
    }
    std::memcpy(b->data + b->used, bytes, n);
    b->used += n;
    return 1;
}

int gen_buf_text(GENBUF *b, const char *text) {
    return gen_buf_put(b, text, std::strlen(text));
}

int gen_buf_number(GENBUF *b, long n) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%ld", n);
    return gen_buf_text(b, digits);
}

// destination must already hold a terminated string, empty if nothing else, because the new text
// goes behind it.
int gen_escape_append(char *destination, size_t room, const char *source) {
    if (!room)
        return 0;
    size_t n = std::strlen(destination);
    if (n >= room)
        return 0;
    for (const uint8_t *s = reinterpret_cast<const uint8_t *>(source); *s; s++) {
        char unit[6];
        size_t u = 1;
        if (*s > 126) {
            std::snprintf(unit, sizeof unit, "<%03u>", static_cast<unsigned>(*s));
            u = 5;
        } else {
            unit[0] = static_cast<char>(*s);
        }
        // The >= keeps one byte for the terminator. With room 8 and n 3 an escape of 5 would end
        // exactly at 8, so it is refused and the text is closed after the last whole character.
        if (n + u >= room) {
            destination[n] = 0;
            return 0;
        }
        std::memcpy(destination + n, unit, u);
        n += u;
    }
    destination[n] = 0;
    return 1;
}

// No terminator is written; the caller works with the length returned. One character may grow to
// five bytes, as 132 becomes "<132>".
size_t gen_escape_copy(const uint8_t *source, char *destination, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        if (source[i] >= 128) {
            char unit[6];
            std::snprintf(unit, sizeof unit, "<%03u>", static_cast<unsigned>(source[i]));
            std::memcpy(destination + n, unit, 5);
            n += 5;
        } else {
            destination[n++] = static_cast<char>(source[i]);
        }
    }
    return n;
}

void gen_font_reset(GENFONT *state) {
    // None of the values stored later is negative, so -1 makes the first record count as a change
    // in each part it sets.
    state->face = state->size = state->style = state->colour = -1;
}

// Each part is compared with state and written only when it differs; state is then updated. The
// same state therefore has to be passed for the records of one text, in their order.
size_t gen_font_code(GENFONT *state, const uint8_t *record, GENFACEFN face_of, char *out) {
    // Weight letters at 0-3, style letters of bits 2..15 at bit + 2.
    static const char kLetters[19] = "LMBEIUV^XS     O= ";
    const uint8_t slot = record[1], size = record[2], colour = record[5];
    const uint16_t style = static_cast<uint16_t>(record[3] | record[4] << 8);
    // One byte less than the 40 the caller provides, so the terminator set at the end has its
    // place.
    GENBUF b = gen_buf(out, 39);
    gen_buf_text(&b, "<");
    bool any = false;
    // A slot, size or colour of 255 means the record does not set that part. The state keeps the
    // slot, not the face id that is written.
    if (slot != 255 && slot != state->face) {
        gen_buf_text(&b, "F");
        gen_buf_number(&b, face_of ? face_of(slot) : slot);
        state->face = slot;
        any = true;
    }
    // The size is kept in half points so that bit 15 of the style takes part in the comparison:
    // size 10 with that bit set gives 21 and is written "P10.5".
    const int16_t size_state =
        static_cast<int16_t>(style != 0x7FFF && (style & 0x8000) ? size * 2 + 1 : size * 2);
    if (size != 255 && size_state != state->size) {
        gen_buf_text(&b, "P");
        gen_buf_number(&b, size);
        if (size_state & 1)
            gen_buf_text(&b, ".5");
        state->size = size_state;
        any = true;
    }
    // Bit 15 was used up by the size above. Leaving it in would write a style code when only the
    // half point changed.
    const int16_t style_state = static_cast<int16_t>(style == 0x7FFF ? 0x7FFF : style & 0x7FFF);
    // A style of 0x7FFF is written as "D", but not before some style was written, since there is
    // nothing to return from yet; the state then stays at -1.
    if (style_state != state->style && !(state->style == -1 && style == 0x7FFF)) {
        if (style == 0x7FFF) {
            gen_buf_text(&b, "D");
        } else {
            // Bits 8 to 11 hold a weight class. Classes 0, 4 and 7 use the letter of bits 0 and 1,
            // others "W" and the number: 0x0706 gives "BI", 0x0506 gives "W5I".
            const int weight_class = (style >> 8) & 15;
            if (weight_class == 0 || weight_class == 4 || weight_class == 7) {
                char w = kLetters[style & 3];
                gen_buf_put(&b, &w, 1);
            } else {
                gen_buf_text(&b, "W");
                gen_buf_number(&b, weight_class);
            }
            // The weight class bits and bit 15 fall on blanks in kLetters and add no letter here.
            for (int bit = 2; bit <= 15; bit++)
                if ((style & (1u << bit)) && kLetters[bit + 2] != ' ')
                    gen_buf_put(&b, &kLetters[bit + 2], 1);
        }
        state->style = style_state;
        any = true;
    }
    if (colour != 255 && colour != state->colour) {
        gen_buf_text(&b, "C");
        gen_buf_number(&b, colour);
        state->colour = colour;
        any = true;
    }
    // The "<" is already in out and not terminated at this point, so callers must go by the length
    // 0, not by the content.
    if (!any)
        return 0;
    gen_buf_text(&b, ">");
    out[b.used] = 0;
    return b.used;
}

int gen_find_item(uint16_t start, const uint8_t *block, uint16_t end, uint16_t *item_start,
                  uint16_t *item_end, uint8_t *kind) {
    uint16_t pos = start;
    while (pos < end) {
        uint16_t u = unit_at(block, pos, end);
        if (!u)
            return 0;
        // The search runs on over paragraph ends; a caller who wants one paragraph must pass its
        // end. With an item at 10 and L = 3 the data starts at 14, the head ends at 16, and a 27
        // there gives an item_end of 17.
        if (block[pos] == CODE_ITEM) {
            *kind = block[pos + 3];
            *item_start = static_cast<uint16_t>(pos + 4);
            *item_end = skip_tail(block, static_cast<uint16_t>(pos + u), end);
            return 1;
        }
        pos = static_cast<uint16_t>(pos + u);
    }
    return 0;
}

int gen_find_anchor_item(uint16_t start, const uint8_t *block, uint16_t end, char *destination, size_t size,
                         uint16_t *next) {
    uint16_t pos = start;
    // Unlike gen_find_item this one stops at the paragraph's 25. destination and next are set only
    // when an anchor was found.
    while (pos < end && block[pos] != CODE_PARA_END) {
        uint16_t u = unit_at(block, pos, end);
        if (!u)
            return 0;
        if (block[pos] == CODE_ITEM) {
            uint16_t data_end = static_cast<uint16_t>(pos + u);
            uint16_t after = skip_tail(block, data_end, end);
            if (block[pos + 3] == ITEM_ANCHOR) {
                size_t n = 0;
                // The name ends at a zero byte or at the end of the item's data, whichever comes
                // first, and is cut to size - 1 characters.
                for (uint16_t i = static_cast<uint16_t>(pos + 4); i < data_end && block[i] && n + 1 < size;
                     i++)
                    destination[n++] = static_cast<char>(block[i]);
                if (size)
                    destination[n] = 0;
                *next = after;
                return 1;
            }
            // Items of other kinds are passed with their tails, so an anchor nested inside one of
            // them is not reported.
            pos = after;
            continue;
        }
        pos = static_cast<uint16_t>(pos + u);
    }
    return 0;
}

int gen_find_byte(const uint8_t *text, uint16_t count, uint8_t byte, uint16_t *offset) {
    uint16_t pos = 0;
    while (pos < count && text[pos] != CODE_PARA_END) {
        uint16_t u = unit_at(text, pos, count);
        if (!u)
            return 0;
        if (text[pos] == CODE_ITEM) {
            pos = skip_tail(text, static_cast<uint16_t>(pos + u), count);
            continue;
        }
        // The u == 1 test keeps the 24 of an attribute record from matching. The codes 24, 25 and
        // 26 can therefore not be searched for.
        if (text[pos] == byte && u == 1) {
            *offset = pos;
            return 1;
        }
        pos = static_cast<uint16_t>(pos + u);
    }
    return 0;
}

uint8_t gen_symbol_key(const uint8_t *text, size_t length, uint8_t *key, size_t *key_length) {
    uint8_t hash = 0;
    size_t n = 0;
    // At most 64 characters are kept, so longer names that agree in these share one key. The key
    // has no terminator; its length goes with it.
    for (size_t i = 0; i < length && n < GEN_KEY_BYTES; i++) {
        if (text[i] < 32)
            continue;
        uint8_t k = fold(text[i]);
        key[n++] = k;
        // The hash is taken over folded characters, modulo 256: "ab" and "AB" both give 65, then 2
        // * 65 + 66 = 196. Equal keys have equal hashes, but not the other way round.
        hash = static_cast<uint8_t>(2 * hash + k);
    }
    *key_length = n;
    return hash;
}

void gen_set_collation(const uint8_t *table) {
    // The table is copied, so the caller may drop it. The groups are not rebuilt here.
    std::memcpy(collation.weight, table, 256);
    collation_ready = true;
}

void gen_load_collation(void) {
    // Message 1212 holds one weight for each of the 256 characters (none of
    // them 0, so that the text is one string).
    const char *w = gen_host.message ? gen_host.message(1212) : nullptr;
    // A shorter text cannot cover all 256 characters and copying it would read past its end, so
    // the built-in weights are used instead.
    if (w && std::strlen(w) >= 256) {
        gen_set_collation(reinterpret_cast<const uint8_t *>(w));
    } else {
        identity_weights();
        collation_ready = true;
    }
    // Has to follow the weights, because the groups are cut out of them.
    gen_build_groups(gen_message(1172));
}

void gen_build_groups(const char *letters) {
    if (!collation_ready) {
        identity_weights();
        collation_ready = true;
    }
    size_t n = std::strlen(letters);
    if (n >= sizeof collation.letters)
        n = sizeof collation.letters - 1;
    // There is always at least one group, so the index found for a character is valid even with an
    // empty letter list.
    if (n == 0) {
        letters = "A";
        n = 1;
    }
    std::memcpy(collation.letters, letters, n);
    collation.letters[n] = 0;
    collation.count = static_cast<int>(n);
    for (int c = 0; c < 256; c++) {
        int g = 0;
        uint8_t w = collation.weight[c];
        for (int k = 0; k < collation.count; k++) {
            // A character belongs to the letter whose weight it reaches without reaching the next
            // one's. With the built-in weights 'm' has 77 and falls in group 12, "M"; '5' with 53
            // lies below "A" and stays in group 0.
            uint8_t low = collation.weight[static_cast<uint8_t>(collation.letters[k])];
            uint8_t high = k + 1 < collation.count
                               ? collation.weight[static_cast<uint8_t>(collation.letters[k + 1])]
                               : 255;
            if (w >= low && w < high)
                g = k;
        }
        collation.group[c] = static_cast<uint8_t>(g);
    }
}

int gen_group_count(void) {
    ensure_collation();
    return collation.count;
}

char gen_group_letter(int group) {
    ensure_collation();
    return group >= 0 && group < collation.count ? collation.letters[group] : '?';
}

int gen_group_of(uint8_t character) {
    ensure_collation();
    return collation.group[character];
}

uint8_t gen_weight(uint8_t character) {
    ensure_collation();
    return collation.weight[character];
}

int gen_collate_compare(const uint8_t *a, const uint8_t *b, size_t count) {
    ensure_collation();
    // Exactly count characters are compared and a zero does not end them, so both sides must hold
    // that many. The sign gives the order.
    for (size_t i = 0; i < count; i++)
        if (collation.weight[a[i]] != collation.weight[b[i]])
            return collation.weight[a[i]] - collation.weight[b[i]];
    return 0;
}

int gen_far_compare(const uint8_t *a, const uint8_t *b, size_t count) {
    // Compares the bytes themselves, so it separates what gen_collate_compare calls equal, such as
    // 'a' and 'A'.
    for (size_t i = 0; i < count; i++)
        if (a[i] != b[i])
            return a[i] - b[i];
    return 0;
}

int gen_temp_name(const char *path, char *out, size_t size) {
    size_t n = std::strlen(path);
    if (n == 0 || n >= size)
        return 0;
    std::memcpy(out, path, n + 1);
    // Only one character changes, so the name stays in the same folder and keeps its length:
    // "TOC.GEN" becomes "TOC.GE_", and "TOC." becomes "TO_.".
    size_t at = n - 1;
    if (out[at] == '.') {
        if (at == 0)
            return 0;
        at--;
    }
    // A path that ends in a folder or drive has no name character to replace.
    if (out[at] == '\\' || out[at] == ':')
        return 0;
    out[at] = '_';
    return 1;
}

int gen_commit(int handle) {
    return dos_commit(handle) == 0 ? 0 : 1;
}

int gen_out_create(GENOUT *o, const char *path) {
    // Clearing everything also sets handle to 0, which flush, install and discard take as "no file
    // open". A failed create can thus be followed by any of them.
    std::memset(o, 0, sizeof *o);
    if (std::strlen(path) >= sizeof o->path || !gen_temp_name(path, o->temp, sizeof o->temp))
        return 0;
    std::strcpy(o->path, path);
    int h = 0;
    if (dos_create_new(o->temp, 0, &h) != 0)
        return 0;
    o->handle = h;
    return 1;
}

int gen_out_flush(GENOUT *o) {
    if (!o->handle)
        return 0;
    if (o->used && !o->failed) {
        uint32_t done = 0;
        // A write that succeeds but takes fewer bytes than asked, as on a full disk, counts as a
        // failure too.
        if (dos_write(o->handle, o->buffer, static_cast<uint32_t>(o->used), &done) != 0 || done != o->used)
            o->failed = 1;
        else
            o->written += done;
    }
    // The buffer is emptied even after a failure. The output is lost by then, and gen_out_put
    // relies on finding room.
    o->used = 0;
    return !o->failed;
}

void gen_out_put(GENOUT *o, const void *bytes, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    // After a failure further bytes are dropped silently, so writers need not check each call;
    // gen_out_install reports it at the end.
    while (n && !o->failed) {
        size_t room = sizeof o->buffer - o->used;
        size_t k = n < room ? n : room;
        std::memcpy(o->buffer + o->used, p, k);
        o->used += k;
        p += k;
        n -= k;
        // Flushing as soon as the buffer is full means room is never 0 at the top of the loop,
        // which would otherwise not advance. 3000 bytes put into an empty buffer write 2096 and
        // leave 904.
        if (o->used == sizeof o->buffer)
            gen_out_flush(o);
    }
}

void gen_out_text(GENOUT *o, const char *text) {
    gen_out_put(o, text, std::strlen(text));
}

int gen_out_install(GENOUT *o) {
    if (!o->handle)
        return 0;
    // The order matters: the data must be written, committed and the file closed before it takes
    // the output's name. Any failure on the way skips the replacement and leaves the old output as
    // it was.
    gen_out_flush(o);
    if (!o->failed && gen_commit(o->handle) != 0)
        o->failed = 1;
    // The file is closed after a failure as well, since it is deleted below.
    if (dos_close(o->handle) != 0)
        o->failed = 1;
    // Marks the file as closed, so a later gen_out_discard does nothing and cannot delete by the
    // old temporary name.
    o->handle = 0;
    if (!o->failed && dos_replace(o->temp, o->path) != 0)
        o->failed = 1;
    if (o->failed) {
        dos_delete(o->temp);
        return 0;
    }
    return 1;
}

void gen_out_discard(GENOUT *o) {
    if (o->handle) {
        dos_close(o->handle);
        o->handle = 0;
        dos_delete(o->temp);
    }
}

void gen_default_name(const char *folder, const char *publication, const char *suffix, char *out,
                      size_t size) {
    const char *name = publication;
    // The name starts behind the last separator, so dots in folder names do not cut it.
    for (const char *p = publication; *p; p++)
        if (*p == '\\' || *p == ':' || *p == '/')
            name = p + 1;
    char base[6] = {0};
    size_t n = 0;
    // Five characters leave room for a three-letter suffix in a DOS name of eight: "MANUAL.PUB"
    // with "TOC" becomes "MANUATOC.GEN".
    while (name[n] && name[n] != '.' && n < 5) {
        base[n] = name[n];
        n++;
    }
    size_t f = std::strlen(folder);
    // A backslash is added only when the folder lacks one; an empty folder gets none, or the path
    // would point to the root.
    std::snprintf(out, size, "%s%s%s%s.GEN", folder, f && folder[f - 1] != '\\' ? "\\" : "", base, suffix);
}

int gen_may_replace(const char *path) {
    uint8_t attributes = 0;
    // A failed query for the attributes is taken as "no such file".
    if (dos_get_attributes(path, &attributes) != 0)
        return 1;
    if (!gen_host.ask)
        return 1;
    // Only the second button refuses; every other answer lets the file be replaced.
    return gen_host.ask(39, "", 2) != 2;
}

int gen_para_to_tagged(const uint8_t *text, uint16_t length, GENBUF *out, GENFONT *font) {
    uint16_t pos = 0;
    bool first = true;
    // Works on one unit at a time, so data bytes inside records and items are not taken for text.
    // A unit that runs past length ends the conversion and does not set full.
    while (pos < length && text[pos] != CODE_PARA_END) {
        uint8_t c = text[pos];
        uint16_t u = unit_at(text, pos, length);
        if (!u)
            break;
        if (c == CODE_ATTR) {
            char code[40];
            // No face mapping is passed, so the font slot itself is written as the face number.
            // font belongs to the caller and may carry on from an earlier text.
            size_t n = gen_font_code(font, text + pos, nullptr, code);
            gen_buf_put(out, code, n);
        } else if (c == CODE_ITEM) {
            const uint8_t kind = text[pos + 3];
            const uint16_t data = static_cast<uint16_t>(pos + 4);
            const uint16_t data_end = static_cast<uint16_t>(pos + u);
            const uint16_t after = skip_tail(text, data_end, length);
            // An equation's text starts 21 bytes into the data and its length stands in the first
            // two. The length is clipped to what the item holds: 30 bytes of data allow at most 9,
            // even if 20 are announced.
            if (kind == 6 && data_end - data >= 21) {
                uint16_t n = static_cast<uint16_t>(text[data] | text[data + 1] << 8);
                if (n > data_end - data - 21)
                    n = static_cast<uint16_t>(data_end - data - 21);
                gen_buf_text(out, "<$E");
                // The text is escaped in pieces of 256, each of which may grow fivefold. 600
                // characters go out as 256, 256 and 88.
                char esc[5 * 256];
                for (uint16_t i = 0; i < n; i += 256) {
                    size_t k = n - i < 256 ? n - i : 256;
                    gen_buf_put(out, esc, gen_escape_copy(text + data + 21 + i, esc, k));
                }
                gen_buf_text(out, ">");
            } else if (kind == 8 && data_end > data) {
                gen_buf_text(out, "<$B");
                gen_buf_put(out, &text[data], 1);
                gen_buf_text(out, ">");
            } else if (kind == 7) {
                // The shown text: behind the closing "]" up to the item's end.
                uint16_t i = data;
                while (i < data_end && text[i] != ']')
                    i++;
                // Runs up to after, not data_end, because the shown text may lie in the item's
                // tail. Control characters in it are left out.
                for (i++; i < after && text[i] != CODE_ITEM_CLOSE; i++) {
                    uint8_t v = text[i];
                    if (v == 0 || v < 32)
                        continue;
                    char esc[6];
                    size_t k = gen_escape_copy(&v, esc, 1);
                    // Writes the bracket once here and once more with the line below, which gives
                    // the doubled form.
                    if (v == '<' || v == '>')
                        gen_buf_put(out, &v, 1);
                    gen_buf_put(out, esc, k);
                }
            }
            // Head and tail are consumed together; otherwise a reference's shown text would be
            // output a second time as plain text.
            pos = after;
            first = false;
            continue;
        } else if (c == CODE_LINE_BREAK) {
            gen_buf_text(out, "<R>\r\n");
        } else if (c >= 17 && c <= 21) {
            gen_buf_text(out, " ");
        } else if (c == 9) {
            gen_buf_put(out, &c, 1);
        } else if (c < 32) {
            // special characters and hyphens are left out
        } else if (c == '<' || c == '>') {
            gen_buf_put(out, &c, 1);
            gen_buf_put(out, &c, 1);
        } else if (c == '@' && first) {
            // A single "@" at the start would be read as the beginning of a tag; further on it has
            // no such meaning and is written once.
            gen_buf_text(out, "@@");
        } else {
            char esc[6];
            gen_buf_put(out, esc, gen_escape_copy(&c, esc, 1));
        }
        first = false;
        pos = static_cast<uint16_t>(pos + u);
    }
    // full is never reset here, so a buffer that was already full on entry also gives 0.
    return !out->full;
}

} // extern "C"
