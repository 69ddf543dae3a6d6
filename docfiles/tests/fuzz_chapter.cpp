// Fuzz target: the chapter-file reader on any bytes. What it accepts it
// writes again, and that writing reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docfiles/chpcodec.h"
#include "docfiles/dfhost.h"
#include "model/model.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "fuzz_accept.h"

namespace {

// Holds a chapter file in memory, so the codec reads and writes through two callbacks instead of a
// disk. Each input is read into the model; if accepted, the model is written to one buffer, read
// back from it and written to a second, and the two buffers must match. The model is shared by all
// these passes and is cleared before the next input.
struct Mem {
    std::string bytes;
};

long read_at(void *ctx, uint32_t pos, uint8_t *buf, uint32_t n) {
    Mem *m = static_cast<Mem *>(ctx);
    if (pos >= m->bytes.size())
        return 0;
    // A short read at the end: with 10 bytes held, pos 8 and n 4 give 2. The check above keeps the
    // subtraction from wrapping.
    size_t k = m->bytes.size() - pos < n ? m->bytes.size() - pos : n;
    memcpy(buf, m->bytes.data() + pos, k);
    return (long)k;
}

int write_at(void *ctx, uint32_t pos, const uint8_t *buf, uint32_t n) {
    Mem *m = static_cast<Mem *>(ctx);
    // Writing past the end fills the gap with zeros: 4 bytes at position 6 of a 3-byte buffer make
    // it 10 long, with bytes 3 to 5 zero.
    if (m->bytes.size() < pos + n)
        m->bytes.resize(pos + n);
    memcpy(&m->bytes[pos], buf, n);
    return 1;
}

// The heaps are set up once per process and stay for later inputs.
bool ready() {
    static bool done = false;
    if (!done) {
        near_heap_init();
        if (mem_ems_init(-1, 0) != 0 || mem_pages_init() != 0 || mem_far_add_segments(12) < 1 ||
            mru_init() != 1)
            abort();
        model_init();
        df_host_defaults();
        done = true;
    }
    return done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ready();
    Mem in{std::string(reinterpret_cast<const char *>(data), size)};
    CHPIO io = {&in, read_at, write_at};
    if (chp_codec_io(&io, 1)) {
        fuzz_accepted();
        Mem once, twice;
        CHPIO w1 = {&once, read_at, write_at};
        chp_codec_io(&w1, 0);
        CHPIO r2 = {&once, read_at, write_at};
        if (!chp_codec_io(&r2, 1))
            abort();
        CHPIO w2 = {&twice, read_at, write_at};
        chp_codec_io(&w2, 0);
        // The two writings are compared with each other, not with the input, which may be accepted
        // without being in the form the writer produces.
        if (once.bytes != twice.bytes)
            abort();
    }
    // Also runs after a refused input, so nothing read before the refusal reaches the next one.
    chp_model_clear();
    return 0;
}
