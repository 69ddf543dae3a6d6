// Fuzz target: templates of any bytes expanded into an output of any room,
// with brackets, dates and entity codes switched by the first byte. The
// expansion must stay inside its room, end with its zero and never forge
// an attribute record or an item: the output steps cleanly unit by unit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hdr/hdr.h"

#include "fuzz_accept.h"

namespace {

int entities;

int entity_on(void *) {
    return entities;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    fuzz_accepted();
    HDRHOST host{};
    host.entity_on = entity_on;
    hdr_set_host(&host);
    entities = data[0] & 1;
    hdr_dates_allowed = (data[0] >> 1) & 1;
    int brackets = (data[0] >> 2) & 1;
    hdr_xref_number = data[0];
    hdr_xref_flags = (uint16_t)(data[0] >> 4);
    chapter_set.number_format = (uint8_t)(data[0] >> 3);
    uint16_t room = data[1];
    size_t n = size - 2 > 2000 ? 2000 : size - 2;
    char *tmpl = static_cast<char *>(malloc(n + 1));
    memcpy(tmpl, data + 2, n);
    tmpl[n] = 0;
    uint8_t out[300];
    memset(out, 0xEE, sizeof out);
    uint8_t *end = hdr_expand_template(0, HDR_CAPTION_XREF, tmpl, out, room, brackets);
    free(tmpl);
    if (room == 0) {
        if (end != out || out[0] != 0xEE)
            abort();
        return 0;
    }
    size_t len = (size_t)(end - out);
    if (len >= room || out[len] != 0 || out[room] != 0xEE)
        abort();
    for (uint16_t pos = 0; pos < len;) {
        uint16_t next;
        int code = txt_step(out, (uint16_t)len, pos, &next);
        if (code == TXT_STEP_CUT || code == TXT_PARA_END || code == TXT_ITEM_CLOSE)
            abort();
        if (code == TXT_ITEM) {
            int32_t e = txt_item_end(out, (uint16_t)len, pos);
            if (e < 0)
                abort();
            next = (uint16_t)e;
        } else if (code == TXT_ATTR && out[pos + 8] != TXT_ATTR) {
            abort();
        }
        pos = next;
    }
    return 0;
}
