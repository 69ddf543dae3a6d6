// Fuzz target: arbitrary bytes as the draw list of an equation item (as it
// arrives with pasted or restored text). The check must end inside the item,
// and a list it accepts must draw without reading outside it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_accept.h"
#include "eqn/eqn.h"

namespace {
void text(void *, int32_t, int32_t, int, const EQNGLYPHS *, const uint8_t *chars, int n, int32_t) {
    volatile uint8_t sink = 0;
    for (int i = 0; i < n; i++)
        sink = (uint8_t)(sink ^ chars[i]);
}
void rect(void *, int32_t, int32_t, int32_t, int32_t, uint8_t) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 4000)
        return 0;
    // The first byte gives the source length; the rest is the list.
    uint16_t n = (uint16_t)(data[0] % 32);
    std::vector<uint8_t> b{'a', 26, 0, 0, 6};
    b.resize(4 + EQI_SOURCE, 0);
    b[4 + EQI_N] = (uint8_t)n;
    b.insert(b.end(), n, 'q');
    b.insert(b.end(), data + 1, data + size);
    b[4 + EQI_SOURCE + n] = EQD_START; // most inputs then reach the records
    uint16_t l = (uint16_t)(b.size() - 4);
    b[2] = (uint8_t)l;
    b[3] = (uint8_t)(l >> 8);
    // The item ends at the vector's end: any read past it is caught.
    EQNOUT out{nullptr, text, rect};
    int ok = eqn_check_list(b.data(), (uint16_t)b.size(), 4);
    if (ok)
        fuzz_accepted();
    if (eqn_draw(b.data(), (uint16_t)b.size(), 4, 0, 0, &out) != ok)
        abort();
    return 0;
}
