// A fuzz target whose reader refuses every input at its first check: the
// driver must not report such a run as a success.
#include <cstddef>
#include <cstdint>

#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The "signature" no mutation of these seeds reaches in a short run.
    if (size >= 8 && data[0] == 0xA5 && data[7] == 0x5A && data[3] == 0xC3)
        fuzz_accepted();
    return 0;
}
