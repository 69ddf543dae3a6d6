// Feeds random stream bytes to the text-run routines: every call they make
// stays inside the VDI arrays, and measuring writes no more advances than
// the run can have.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lmwinlib/vdi_ws.h"
#include "render/map.h"
#include "render/textrun.h"
#include "fuzz_accept.h"

namespace {

// The first eight bytes of the input choose the settings and the rest is the text, which is
// measured, then drawn through vdi_text_advances and twice through v_justified. The width table
// and the recording are set up once, while the mapping and text device are reset for each input,
// so a failure can be repeated from its input alone.
uint16_t g_widths[192];

// Clearing at the end makes each check cover just the calls since the last one.
void check_calls() {
    for (int i = 0; i < lmw_vdi_record_count(); i++)
        if (lmw_vdi_record_entry(i)->overflow)
            abort();
    lmw_vdi_record_clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 192; i++)
            g_widths[i] = (uint16_t)(20 + i % 90);
        lmw_vdi_record_start(0);
        ready = true;
    }
    if (size < 8)
        return 0;
    rnd_map_reset();
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.widths = g_widths;
    rnd_text_dev.takes_runs = data[0] & 1;
    rnd_text_dev.show_codes = (data[0] >> 1) & 1;
    rnd_text_dev.end_mark = (data[0] >> 2) & 1;
    uint16_t flags = data[1];
    int16_t width = (int16_t)(data[2] | data[3] << 8);
    int16_t spacing = data[4];
    // One of 0, 900, 1800 and 2700: quarter turns in tenths of a degree.
    int16_t angle = (int16_t)((data[5] % 4) * 900);
    if (data[6] & 1)
        view_set_mapping(0, 0, 10200, 13200, 0, 0, (int16_t)(100 + data[7]), 900);
    std::vector<uint8_t> text(data + 8, data + size);
    if (text.empty())
        return 0;
    fuzz_accepted();
    rnd_text_dev.text_end = text.data() + text.size();
    int16_t count = (int16_t)(text.size() > 600 ? 600 : text.size());

    // Measuring may give one advance more than there are characters.
    std::vector<int16_t> adv((size_t)count + 1);
    int16_t n = vdi_text_advances(1, 100, 200, text.data(), count, width, flags, (int16_t)(spacing - 64), 40,
                                  adv.data(), (int16_t)(spacing & 15), angle);
    if (n < 0 || n > count + 1)
        abort();
    vdi_text_advances(1, 100, 200, text.data(), count, width, flags, 0, 40, nullptr, 3, angle);
    check_calls();
    v_justified(1, 10, 10, text.data(), count, width, 1, 1, nullptr, spacing, (int16_t)(flags & 3));
    check_calls();
    // With the top bit set, the count is negative as an int16_t.
    v_justified(1, 10, 10, text.data(), (int16_t)(0x8000 | text[0]), width, 0, 0, nullptr, spacing, 0);
    check_calls();
    return 0;
}
