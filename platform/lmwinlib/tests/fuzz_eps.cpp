// Fuzz target: the EPS files that the printer places (escape 30, DCS
// pictures) come from outside: the DOS header, its section offsets and the
// bounding-box comments are read from them.
#include <cstddef>
#include <cstdint>

#include "fuzz_accept.h"
#include "lmwinlib/print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t off = 0, len = 0;
    if (lmw_eps_section(data, size, &off, &len)) {
        if (off > size || len > size - off)
            __builtin_trap();
        double box[4];
        if (lmw_eps_bbox(reinterpret_cast<const char *>(data + off), len, box))
            fuzz_accepted();
    }
    return 0;
}
