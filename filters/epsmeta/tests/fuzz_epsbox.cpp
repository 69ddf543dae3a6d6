// Fuzz target: the EPS bounding-box finder on any bytes. Every read and
// every number stays inside what was read.
#include <cstdint>
#include <cstring>

#include "epsmeta/epsbox.h"
#include "fuzz_accept.h"

namespace {

struct MEMIO {
    const uint8_t *data;
    size_t size, pos;
};

uint16_t mem_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMIO *>(ctx);
    size_t n = m->pos < m->size ? (m->size - m->pos < count ? m->size - m->pos : count) : 0;
    memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}

int32_t mem_seek(void *ctx, int32_t offset, int from_end) {
    auto *m = static_cast<MEMIO *>(ctx);
    int64_t to = from_end ? static_cast<int64_t>(m->size) + offset : offset;
    if (to < 0)
        return -1;
    m->pos = static_cast<size_t>(to);
    return static_cast<int32_t>(to);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MEMIO m{data, size, 0};
    EPSIO io{&m, mem_read, mem_seek};
    EPSBOX box;
    if (eps_find_box(&io, &box))
        fuzz_accepted();
    uint32_t pos = 0;
    int16_t v;
    // Numbers one after another, as long as each one moves on.
    for (uint32_t before = pos;
         pos < size && eps_read_number(data, static_cast<uint32_t>(size), &pos, &v) && pos > before;
         before = pos)
        ;
    return 0;
}
