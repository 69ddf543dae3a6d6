// Fuzz target: every scanner of the text stream over arbitrary blocks. The
// block is copied into a buffer of exactly its length so that any read past
// it is caught, and each scan must end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/paraindex.h"
#include "model/txtstream.h"

#include "fuzz_accept.h"

static uint8_t slot_of(void *, uint16_t id) {
    return (uint8_t)(id ^ 0x5A);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xFFFF)
        size = 0xFFFF;
    uint16_t len = (uint16_t)size;
    fuzz_accepted(); // any bytes are a text block to step through
    std::vector<uint8_t> block(data, data + size);
    const uint8_t *t = block.data();

    // Stepping always advances and never leaves the block.
    uint16_t pos = 0;
    for (uint32_t steps = 0;; steps++) {
        if (steps > size)
            abort();
        uint16_t next;
        int c = txt_step(t, len, pos, &next);
        if (next > len)
            abort();
        if (c < 0)
            break;
        if (next <= pos)
            abort();
        if (c == TXT_ITEM) {
            int32_t end = txt_item_end(t, len, pos);
            if (end != TXT_STEP_CUT && (end <= pos || end > len))
                abort();
        }
        pos = next;
    }

    uint8_t state[ATTRREC_BYTES];
    for (uint16_t start = 0; start < len && start < 64; start++) {
        txt_scan_attrs(start, state, (int16_t)len, t, len);
        uint16_t off = 0, il = 0;
        memcpy(state, txt_neutral_attr, sizeof state);
        if (txt_find_footref(state, &off, &il, start, t, len) && (uint32_t)off + il > len)
            abort();
    }

    uint16_t fonts[256];
    for (int i = 0; i < 256; i++)
        fonts[i] = (uint16_t)i;
    txt_refresh_font_codes(block.data(), len, fonts, slot_of, nullptr);

    // The same bytes as an indexed block's data.
    if (pidx_check(t, len) == PIDX_OK) {
        for (uint16_t o = 0; o <= len; o++) {
            int16_t n = pidx_index_at(t, len, o);
            uint16_t s, l;
            pidx_range(t, len, n, &s, &l);
            if ((uint32_t)s + l > len)
                abort();
        }
    } else {
        pidx_index_at(t, len, (uint16_t)(len / 2));
        uint16_t s, l;
        pidx_range(t, len, 3, &s, &l);
        pidx_entry(block.data(), len, 2);
    }

    // The bytes cut into paragraphs at each 25 under a sound index: every
    // offset maps to a paragraph whose range holds it.
    std::vector<uint8_t> text(data, data + (size > 4000 ? 4000 : size));
    if (text.empty() || text.back() != TXT_PARA_END)
        text.push_back(TXT_PARA_END);
    std::vector<uint16_t> lens;
    uint16_t run = 0;
    for (uint8_t c : text) {
        run++;
        if (c == TXT_PARA_END) {
            lens.push_back(run);
            run = 0;
        }
    }
    std::vector<uint8_t> ix(PARAINDEX_BYTES + PARAENTRY_BYTES * lens.size(), 0);
    PARAINDEX head{};
    head.count = (uint16_t)lens.size();
    head.text_start = (uint16_t)ix.size();
    memcpy(ix.data(), &head, sizeof head);
    for (size_t i = 0; i < lens.size(); i++) {
        PARAENTRY e{};
        e.length = lens[i];
        memcpy(ix.data() + PARAINDEX_BYTES + PARAENTRY_BYTES * i, &e, sizeof e);
    }
    ix.insert(ix.end(), text.begin(), text.end());
    uint16_t ilen = (uint16_t)ix.size();
    if (pidx_check(ix.data(), ilen) != PIDX_OK)
        abort();
    for (uint16_t o = head.text_start; o < ilen; o++) {
        int16_t n = pidx_index_at(ix.data(), ilen, o);
        uint16_t s, l;
        pidx_range(ix.data(), ilen, n, &s, &l);
        if (n < 0 || o < s || o >= s + l)
            abort();
    }
    return 0;
}
