// Fuzz target: the IMG decoder over any bytes, every line of the picture.
#include <cstddef>
#include <cstdint>

#include "render/img.h"
#include "fuzz_accept.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static IMGDECODER dec;
    IMGMEMORY mem;
    if (!img_decoder_open(&dec, img_source_memory(&mem, data, size)))
        return 0;
    fuzz_accepted();
    // Pictures of many lines end early when the data runs out.
    const uint8_t *line;
    uint32_t sum = 0;
    while (img_decoder_next(&dec, &line))
        sum += line[dec.line_bytes - 1];
    if (img_decoder_rewind(&dec) && img_decoder_next(&dec, &line))
        sum += line[0];
    return sum == 0xFFFFFFFFu;
}
