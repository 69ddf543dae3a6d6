// Fuzz target: the tagged-text reader on any bytes, as UTF-8 and byte for
// byte, and the writer on what it read. Every paragraph stays in its node
// and ends with its 25.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tagtext/tagtext.h"
#include "fuzz_accept.h"

namespace {

struct MEMSRC {
    const uint8_t *data;
    size_t size, pos;
};

uint16_t mem_read(void *ctx, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMSRC *>(ctx);
    // No more than the bytes left are copied, so pos stays within size, the subtraction cannot
    // wrap, and a read at the end answers 0.
    size_t n = m->size - m->pos < count ? m->size - m->pos : count;
    memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    return static_cast<uint16_t>(n);
}

uint16_t sink_write(void *ctx, uint16_t count, const uint8_t *) {
    *static_cast<size_t *>(ctx) += count;
    return count;
}

// Slots run from 0 to 299, so id 299 gives a slot too large for one byte.
uint16_t slot_of(uint16_t id) {
    return static_cast<uint16_t>(id % 300);
}

TTREADER g_reader;
TTWRITER g_writer;
uint8_t g_node[FLT_NODE_BYTES];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (int utf8 = 0; utf8 < 2; utf8++) {
        MEMSRC m{data, size, 0};
        TTSOURCE src{&m, mem_read};
        // The low bit of the first byte picks the quotes option, so "A" (0x41) turns it on and "@"
        // (0x40) leaves it off. The byte still belongs to the text.
        tt_reader_init(&g_reader, &src, utf8, size && (data[0] & 1) ? FLTOPT_QUOTES : 0, slot_of,
                       FLT_MARKER_TEXT);
        size_t written = 0;
        TTSINK sink{&written, sink_write};
        tt_writer_init(&g_writer, &sink, nullptr);
        for (int guard = 0; guard < 10000; guard++) {
            TTPARA p;
            tt_read_para(&g_reader, g_node, &p);
            // The length is checked first, so the index of the last byte lies inside the node.
            if (p.length < 1 || p.length > FLT_NODE_BYTES || g_node[p.length - 1] != 25)
                abort();
            if (p.status == 0)
                fuzz_accepted();
            tt_write_para(&g_writer, g_node, p.length);
            // Tested after the write, so the last or failed paragraph goes through the writer too.
            if ((p.flags & FLTPF_END) || p.status)
                break;
        }
        tt_writer_flush(&g_writer);
    }
    return 0;
}
