// Item payloads and item heads from any bytes: the readers stay inside
// their input and every text they give is bounded and ends with a zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "edit/eqnedit.h"
#include "edit/special.h"
#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's length, so a read past it shows.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t *p = bytes.data();
    char texts[4][SPEC_INDEX_CHARS + 1];
    spec_index_parse(p, size, texts);
    for (auto &t : texts)
        if (std::strlen(t) > SPEC_INDEX_CHARS)
            __builtin_trap();
    char name[SPEC_NAME_CHARS + 1], text[SPEC_NAMED_CHARS + 1];
    int16_t position = 0;
    spec_anchor_parse(p, size, name, &position);
    if (position < 0 || position > 3 || std::strlen(name) > SPEC_NAME_CHARS)
        __builtin_trap();
    spec_named_parse(p, size, name, text);
    spec_marker_parse(p, size, name);
    if (size <= 0xFFFF) {
        for (uint16_t at = 0; at < size; at++) {
            uint8_t type;
            const uint8_t *payload;
            uint16_t n;
            if (!spec_item_at(p, static_cast<uint16_t>(size), at, &type, &payload, &n))
                continue;
            fuzz_accepted();
            if (payload < p || payload + n > p + size)
                __builtin_trap();
        }
    }
    // A record built from the first texts is whole: 26 ... 27.
    const char *const parts[4] = {texts[0], texts[1], texts[2], texts[3]};
    char payload[SPEC_PAYLOAD_MAX + 1];
    spec_index_payload(parts, payload, sizeof payload);
    uint8_t record[SPEC_RECORD_MAX];
    const size_t r = spec_build_record(0, 0, payload, nullptr, 0, record, sizeof record);
    if (r && (record[0] != 26 || record[r - 1] != 27))
        __builtin_trap();
    return 0;
}
