// Fuzz target: random keys and clicks on a random chapter in text mode.
#include "fuzz_text_run.h"

#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 400)
        return 0;
    fuzz_accepted();
    text_fuzz_one(data, size);
    return 0;
}
