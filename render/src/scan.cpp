// Scanners over a paragraph's text.
#include "render/scan.h"

#include <vector>

#include "model/txtstream.h"
#include "shell/lmutil.h"

namespace {

// True for codes that are stepped over without counting as a character. rnd_next_word tallies them
// apart, and rnd_prev_word crosses them without using up its count.
bool zero_width(int c) {
    return c == 3 || c == 5 || c == 7 || c == TXT_HYPH_POINT;
}

// Steps one unit: an item is taken with its tail up to the closing 27.
// Gives the code (or a TXT_STEP_ result) and the position after the unit.
int step_unit(const uint8_t *text, uint16_t len, uint16_t pos, uint16_t *next) {
    int c = txt_step(text, len, pos, next);
    if (c == TXT_ITEM) {
        // An item with no closing code runs to the end of the text, so a caller's loop ends there
        // instead of reading the item's inside as characters.
        int32_t e = txt_item_end(text, len, pos);
        *next = e < 0 ? len : (uint16_t)e;
    }
    return c;
}

} // namespace

uint8_t rnd_char_class(uint8_t c) {
    if (c == TXT_ATTR || c == TXT_ITEM || c == TXT_ITEM_CLOSE || c == TXT_PARA_END)
        return SC_CONTROL;
    return (g_char_class[c] & (CC_LETTER | CC_DIGIT)) ? SC_WORD : 0;
}

uint16_t rnd_find_embedded(uint8_t type, uint16_t nbytes, uint16_t *end, uint16_t start, const uint8_t *text,
                           uint16_t len) {
    // Summed in 32 bits, since start + nbytes can pass 65535. With start 10, nbytes 20 and len 25
    // the limit is 30 and the scan stops at 25.
    uint32_t limit = (uint32_t)start + nbytes;
    uint16_t stop = (uint16_t)(limit < len ? limit : len);
    uint16_t pos = start, next = start;
    for (; text && pos < stop; pos = next) {
        int c = txt_step(text, stop, pos, &next);
        if (c < 0 || c == TXT_PARA_END)
            break;
        if (c != TXT_ITEM)
            continue;
        // The end is looked for up to len, not stop, so an item that opens inside the range but
        // closes after it is still given its full extent.
        int32_t e = txt_item_end(text, len, pos);
        uint8_t t = pos + 3 < len ? text[pos + 3] : 0xFF;
        if (type == 255 || t == type) {
            if (end)
                *end = e < 0 ? len : (uint16_t)e;
            // One more than the item's offset, which leaves 0 free to mean "not found" even when
            // an item opens at offset 0.
            return (uint16_t)(pos + 1);
        }
        if (e < 0)
            break;
        next = (uint16_t)e;
    }
    if (end)
        *end = pos;
    return 0;
}

// Returns the offset of the last byte taken, not the one after it. From 0 in "ab cd" it takes a
// and b, stops at the space, and gives count 2 and offset 1. If nothing is taken the answer is
// start with count 0.
uint16_t rnd_next_word(const uint8_t *text, uint16_t len, uint16_t start, uint16_t max, uint16_t *count,
                       uint16_t *flags) {
    uint16_t counted = 0, passed = 0, last = start;
    uint8_t stop_class = 0;
    uint16_t pos = start, next = start;
    for (; text && pos < len; pos = next) {
        int c = step_unit(text, len, pos, &next);
        if (c < 0 || c == TXT_PARA_END) {
            stop_class = SC_CONTROL;
            break;
        }
        if (c == TXT_ATTR || c == TXT_ITEM) {
            last = (uint16_t)(next - 1);
            continue;
        }
        if (zero_width(c)) {
            if (passed < 255)
                passed++;
            last = pos;
            continue;
        }
        uint8_t cls = rnd_char_class((uint8_t)c);
        // A non-word character ends the word only once two are counted; before that it is counted
        // itself, so " ab c" yields three characters.
        if (!(cls & SC_WORD) && counted > 1) {
            stop_class = cls;
            break;
        }
        counted++;
        last = pos;
        if (counted >= max || counted >= 255) {
            next = (uint16_t)(pos + 1);
            pos = next;
            break;
        }
    }
    if (count)
        *count = counted;
    // High byte: zero-width codes passed, held at 255 to fit. Low byte: the class that stopped the
    // scan, which is 0 when max was reached.
    if (flags)
        *flags = (uint16_t)(passed << 8 | stop_class);
    return last;
}

uint16_t rnd_prev_word(uint16_t pos, uint16_t count, uint16_t start, const uint8_t *text, uint16_t len,
                       uint8_t *cls) {
    if (cls)
        *cls = 0;
    if (!text || pos <= start)
        return start;
    if (pos > len)
        pos = len;
    // Unit starts from the start offset, so that records and items are
    // stepped over whole going back.
    std::vector<uint16_t> units;
    std::vector<int> codes;
    for (uint16_t p = start, next = start; p < pos; p = next) {
        int c = step_unit(text, len, p, &next);
        if (c < 0)
            break;
        units.push_back(p);
        codes.push_back(c);
    }
    uint16_t reached = pos, moved = 0;
    // Records and zero-width codes are crossed before the count is tested, so those directly ahead
    // of the word's first letter are included too. In "ab cd" from 5 with count 10, d and c are
    // taken and the answer is 3.
    for (size_t i = units.size(); i-- > 0;) {
        int c = codes[i];
        if (c == TXT_ATTR || c == TXT_ITEM || zero_width(c)) {
            reached = units[i];
            continue;
        }
        uint8_t k = c >= 0 && c < 256 ? rnd_char_class((uint8_t)c) : (uint8_t)SC_CONTROL;
        if (!(k & SC_WORD) || moved >= count)
            break;
        reached = units[i];
        moved++;
        if (cls)
            *cls = k;
    }
    return reached;
}
