// What an entity reference shows: the looked-up value, the text of a value
// file, or the reference itself in brackets.
#include <cstring>

#include "entity.h"

namespace {

const uint8_t ATTR = 24, PARA_END = 25, ITEM = 26, ITEM_CLOSE = 27, LINE_BREAK = 13, TAB = 9;
const uint16_t ATTR_BYTES = 9;

// Plain characters only: a text from outside never brings codes that
// would open or close records and items in the stream.
uint16_t put_plain(const char *text, uint8_t *out, uint16_t at, uint16_t limit) {
    for (const char *p = text; p && *p && at < limit; p++)
        if (static_cast<uint8_t>(*p) >= 32)
            out[at++] = static_cast<uint8_t>(*p);
    return at;
}

} // namespace

extern "C" {

void ent_split_text(const char *text, char *name, char *argument) {
    name[0] = argument[0] = 0;
    if (!text)
        return;
    const char *comma = strchr(text, ',');
    size_t n = comma ? static_cast<size_t>(comma - text) : strlen(text);
    if (n >= ENT_TEXT_BYTES)
        n = ENT_TEXT_BYTES - 1;
    memcpy(name, text, n);
    name[n] = 0;
    if (comma) {
        size_t m = strlen(comma + 1);
        if (m >= ENT_TEXT_BYTES)
            m = ENT_TEXT_BYTES - 1;
        memcpy(argument, comma + 1, m);
        argument[m] = 0;
    }
}

uint16_t ent_shown_value(const char *text, int evaluated, int16_t answer, const ENTRESULT *result,
                         const uint8_t *bluebeg, const uint8_t *blueend, uint8_t *out, int *file) {
    *file = 0;
    if (evaluated && answer == 0 && result && result->value[0]) {
        if (result->kind == 1 || result->kind == 2) {
            *file = 1;
            return 0;
        }
        if (result->kind == 0) {
            char value[ENT_VALUE_BYTES];
            memcpy(value, result->value, sizeof value);
            value[sizeof value - 1] = 0;
            uint16_t n = put_plain(value, out, 0, ENT_VALUE_AREA);
            if (n)
                return n;
        }
    }
    // The reference in brackets: the text is cut so that the closing part
    // always fits the value area.
    uint16_t at = 0;
    memcpy(out, bluebeg, ENT_BLUE_BYTES);
    at = ENT_BLUE_BYTES;
    at = put_plain(text, out, at, ENT_VALUE_AREA - ENT_BLUE_BYTES);
    memcpy(out + at, blueend, ENT_BLUE_BYTES);
    return static_cast<uint16_t>(at + ENT_BLUE_BYTES);
}

uint16_t ent_file_shown(const uint8_t *text, uint16_t length, uint8_t *out, uint16_t size, uint16_t used) {
    uint16_t at = used;
    uint32_t i = 0;
    bool pending_break = false;
    while (i < length && at < size) {
        uint8_t c = text[i];
        if (c == ATTR) {
            if (i + ATTR_BYTES > length || text[i + ATTR_BYTES - 1] != ATTR)
                break; // a record cut off or damaged: the text ends here
            if (at + ATTR_BYTES > size)
                break;
            if (pending_break) {
                out[at++] = LINE_BREAK;
                pending_break = false;
                if (at + ATTR_BYTES > size)
                    break;
            }
            memcpy(out + at, text + i, ATTR_BYTES);
            at = static_cast<uint16_t>(at + ATTR_BYTES);
            i += ATTR_BYTES;
            continue;
        }
        if (c == ITEM) {
            // Items stay out: past the head, its data and the tail's 27.
            if (i + 3 > length)
                break;
            uint32_t l = static_cast<uint32_t>(text[i + 1] | text[i + 2] << 8);
            uint32_t j = i + 3 + l;
            while (j < length && text[j] != ITEM_CLOSE)
                j += text[j] == ATTR ? ATTR_BYTES : 1;
            i = j + 1;
            continue;
        }
        if (c == PARA_END) {
            pending_break = at > 0;
            i++;
            continue;
        }
        if (c >= 32 || c == TAB || c == LINE_BREAK || (c >= 2 && c <= 7) || (c >= 17 && c <= 23)) {
            if (pending_break) {
                out[at++] = LINE_BREAK;
                pending_break = false;
                if (at >= size)
                    break;
            }
            out[at++] = c;
        }
        i++;
    }
    return at;
}

} // extern "C"
