// Fuzz target: the GEM metafile reader and player over any bytes, replayed
// onto the recording workstation (which answers every call itself).
#include <cstddef>
#include <cstdint>

#include "lmwinlib/vdi_ws.h"
#include "render/pic.h"
#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GMFREADER r;
    GEMMETA h;
    static GMFRECORD rec;
    if (gmf_open(&r, data, (uint32_t)size, &h, -1)) {
        fuzz_accepted();
        while (gmf_next_record(&r, &rec)) {
        }
    }
    for (int16_t rotated = 0; rotated < 2; ++rotated) {
        PICDEVICE dev{};
        dev.kind = 1;
        dev.colour_planes = rotated ? 1 : 8;
        dev.dpi_x = dev.dpi_y = 96;
        dev.rotated = rotated;
        PICRECT pic{0, 0, 2399, 1199};
        PICSETTINGS set{0, 0, 0, 0, rotated};
        lmw_vdi_record_start(0);
        gmf_draw_picture(1, data, (uint32_t)size, &pic, &dev, &set, &pic, 0, nullptr);
        lmw_vdi_record_stop();
    }
    return 0;
}
