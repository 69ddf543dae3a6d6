// Stepping over the text stream and the scanners built on it.
#include "model/txtstream.h"

#include <cstring>

// Reads text as a stream of plain bytes, fixed-size attribute records and items that carry their
// own length. txt_step moves over one unit and checks that it fits; the scanners loop on it until
// it answers a negative code or the paragraph ends. They keep no state between calls, so the
// caller passes the position and the attribute buffer each time.
const uint8_t txt_neutral_attr[ATTRREC_BYTES] = {24, 255, 255, 0xFF, 0x7F, 255, 0, 0, 24};

int txt_step(const uint8_t *text, uint16_t len, uint16_t pos, uint16_t *next) {
    if (!text || pos >= len) {
        *next = len;
        return TXT_STEP_END;
    }
    uint8_t c = text[pos];
    // Counted in 32 bits so that a record or item near offset 65535 cannot wrap round and pass the
    // length check.
    uint32_t after = (uint32_t)pos + 1;
    if (c == TXT_ATTR) {
        after = (uint32_t)pos + ATTRREC_BYTES;
    } else if (c == TXT_ITEM) {
        if ((uint32_t)pos + 3 > len) {
            *next = len;
            return TXT_STEP_CUT;
        }
        // The length is stored low byte first and leaves out the three bytes before the data: an
        // item at 10 with length 5 ends at 10 + 3 + 5 = 18.
        uint32_t l = (uint32_t)text[pos + 1] | ((uint32_t)text[pos + 2] << 8);
        after = (uint32_t)pos + 3 + l;
    }
    if (after > len) {
        *next = len;
        return TXT_STEP_CUT;
    }
    *next = (uint16_t)after;
    return c;
}

int32_t txt_item_length(const uint8_t *text, uint16_t len, uint16_t pos) {
    if (!text || (uint32_t)pos + 3 > len || text[pos] != TXT_ITEM)
        return -1;
    return (int32_t)(text[pos + 1] | (text[pos + 2] << 8));
}

int32_t txt_item_end(const uint8_t *text, uint16_t len, uint16_t pos) {
    if (!text || pos >= len || text[pos] != TXT_ITEM)
        return TXT_STEP_CUT;
    uint16_t p;
    if (txt_step(text, len, pos, &p) != TXT_ITEM)
        return TXT_STEP_CUT;
    while (p < len) {
        uint8_t c = text[p];
        if (c == TXT_ITEM_CLOSE)
            return (int32_t)p + 1;
        // Attribute records are skipped whole, so a byte inside one that equals TXT_ITEM_CLOSE
        // does not end the item.
        if (c == TXT_ATTR) {
            if ((uint32_t)p + ATTRREC_BYTES > len)
                return TXT_STEP_CUT;
            p = (uint16_t)(p + ATTRREC_BYTES);
        } else {
            p++;
        }
    }
    return TXT_STEP_CUT;
}

int txt_scan_attrs(uint16_t start, uint8_t *state, int16_t end, const uint8_t *text, uint16_t len) {
    // The state starts neutral, not from what precedes start, and each record replaces it whole.
    // end is inclusive: start 0 with end -1 reads nothing and answers 0.
    memcpy(state, txt_neutral_attr, ATTRREC_BYTES);
    int last = 0;
    uint16_t pos = start;
    while ((int32_t)(int16_t)pos <= (int32_t)end) {
        uint16_t next;
        int c = txt_step(text, len, pos, &next);
        if (c < 0)
            break;
        last = c;
        if (c == TXT_PARA_END)
            return TXT_PARA_END;
        if (c == TXT_ATTR)
            memcpy(state, text + pos, ATTRREC_BYTES);
        pos = next;
    }
    return last;
}

int txt_scan_attrs2(uint16_t start, uint8_t *state, int16_t end, const uint8_t *text, uint16_t len) {
    return txt_scan_attrs(start, state, end, text, len);
}

int txt_find_footref(uint8_t *state, uint16_t *item_offset, uint16_t *item_length, uint16_t start,
                     const uint8_t *text, uint16_t len) {
    uint16_t pos = start;
    for (;;) {
        uint16_t next;
        int c = txt_step(text, len, pos, &next);
        if (c < 0 || c == TXT_PARA_END)
            return 0;
        if (c == TXT_ATTR) {
            memcpy(state, text + pos, ATTRREC_BYTES);
        } else if (c == TXT_ITEM) {
            uint16_t l = (uint16_t)(text[pos + 1] | (text[pos + 2] << 8));
            // The kind is the first data byte, so l must be at least 1. An item at 20 with l = 3
            // gives offset 24 and length 2. state keeps the caller's values until a record is met.
            if (l >= 1 && text[pos + 3] == ITEM_FOOTREF) {
                *item_offset = (uint16_t)(pos + 4);
                *item_length = (uint16_t)(l - 1);
                return 1;
            }
        }
        pos = next;
    }
}

int txt_find_footref2(uint8_t *state, uint16_t *item_offset, uint16_t *item_length, uint16_t start,
                      const uint8_t *text, uint16_t len) {
    return txt_find_footref(state, item_offset, item_length, start, text, len);
}

int txt_refresh_font_codes(uint8_t *text, uint16_t len, const uint16_t *old_fonts, TXT_FONT_SLOT_FN slot_of,
                           void *ctx) {
    if (!text || !old_fonts || !slot_of)
        return 0;
    uint16_t pos = 0;
    for (;;) {
        uint16_t next;
        int c = txt_step(text, len, pos, &next);
        if (c < 0 || c == TXT_PARA_END)
            break;
        // The record's font code indexes old_fonts, and slot_of turns that entry into the new
        // code. A single pass changes each record once, so no new code is mapped again.
        if (c == TXT_ATTR && text[pos + 1] != ATTR_AS_TAG)
            text[pos + 1] = slot_of(ctx, old_fonts[text[pos + 1]]);
        pos = next;
    }
    return 0;
}
