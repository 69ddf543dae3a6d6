// Fuzz target: what the entity library answers, as a reference shows it.
// The input is a reference text (up to the first NUL), then the answer word,
// the result's kind and format words and its value text; the rest is the
// text of a value file's block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../src/entity.h"
#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size < 200 ? size : 200));
    if (!nul || static_cast<size_t>(nul - data) + 7 > size)
        return 0;
    fuzz_accepted();
    char text[ENT_REF_TEXT_BYTES + 1];
    size_t n = static_cast<size_t>(nul - data);
    if (n > ENT_REF_TEXT_BYTES)
        n = ENT_REF_TEXT_BYTES;
    memcpy(text, data, n);
    text[n] = 0;
    const uint8_t *p = nul + 1;
    size_t left = size - static_cast<size_t>(p - data);
    ENTRESULT r{};
    int16_t answer = static_cast<int16_t>(p[0] | p[1] << 8);
    r.kind = static_cast<int16_t>(p[2] | p[3] << 8);
    r.format = static_cast<int16_t>(p[4] | p[5] << 8);
    p += 6;
    left -= 6;
    size_t v = left < sizeof r.value ? left : sizeof r.value; // no terminator promised
    memcpy(r.value, p, v);
    static const uint8_t beg[ENT_BLUE_BYTES] = {24, 255, 255, 1, 4, 4, 0, 0, 24, '['};
    static const uint8_t end[ENT_BLUE_BYTES] = {']', 24, 255, 255, 255, 127, 255, 0, 0, 24};
    uint8_t out[ENT_VALUE_AREA];
    int file = 0;
    uint16_t shown = ent_shown_value(text, answer & 1, answer >> 1, &r, beg, end, out, &file);
    if (shown > ENT_VALUE_AREA)
        abort();
    char name[ENT_TEXT_BYTES], argument[ENT_TEXT_BYTES];
    ent_split_text(text, name, argument);
    if (strlen(name) >= ENT_TEXT_BYTES || strlen(argument) >= ENT_TEXT_BYTES)
        abort();
    // The rest as a loaded block's text, into a small shown area.
    uint8_t file_out[64];
    uint16_t len = static_cast<uint16_t>(left > 0xFFFF ? 0xFFFF : left);
    uint16_t used = ent_file_shown(p, len, file_out, sizeof file_out, static_cast<uint16_t>(answer & 7));
    if (used > sizeof file_out)
        abort();
    return 0;
}
