// Fuzz target: arbitrary equation sources are tokenized, reduced, laid out
// and written as a draw list; every step must end inside its areas, and the
// list must start and end with its marks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_accept.h"
#include "eqn_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 3000)
        return 0;
    std::vector<uint8_t> block(data, data + size);
    static std::vector<uint8_t> area(EQN_NODE_AREA);
    eqn_begin(block.data(), area.data(), EQN_NODE_AREA);
    if (!eqn_tokenize(0, (uint16_t)size) || !eqn_parse(g_eqn.head))
        return 0;
    fuzz_accepted();
    if (g_eqn.text_next > EQN_TEXT_AREA)
        abort();
    g_eqn.fonts = &eqt_fonts;
    g_eqn.sym_face = EQT_SYM;
    g_eqn.base_size = 10;
    g_eqn.sub_size = 7;
    g_eqn.sup_size = 7;
    g_eqn.list_start = (uint16_t)size;
    EQNFONT f = eqt_font(10);
    eqn_layout(g_eqn.head, &f);
    static uint8_t out[16000];
    int16_t w, a, d;
    uint16_t n = eqn_emit(g_eqn.head, &f, &w, &a, &d, out, (uint16_t)(size % 2 ? 64 : sizeof out));
    if (n < 9 || out[0] != EQD_START || out[n - 1] != EQD_END)
        abort();
    return 0;
}
