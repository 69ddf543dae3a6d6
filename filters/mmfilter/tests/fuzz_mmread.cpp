// Fuzz target: a MultiMate document of any bytes (random tables, links and
// codes) read paragraph by paragraph, and each paragraph written again.
// No input hangs, and every paragraph stays in its node, ends with its 19h
// and holds only closed items, each within the paragraph.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_accept.h"
#include "mmfilter/mmfilter.h"

namespace {

struct MEMFILE {
    const uint8_t *data;
    size_t size;
};

uint16_t mem_read(void *ctx, uint32_t offset, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMFILE *>(ctx);
    if (offset >= m->size)
        return 0;
    size_t n = m->size - offset < count ? m->size - offset : count;
    memcpy(buffer, m->data + offset, n);
    return static_cast<uint16_t>(n);
}

uint16_t sink_write(void *, uint32_t, uint16_t count, const uint8_t *) {
    return count;
}

uint16_t slot_of(uint16_t id) {
    return static_cast<uint16_t>(id % 300);
}

// Every item's length word reaches no further than the paragraph, and the
// items nest to a close.
void check_items(const uint8_t *t, size_t n) {
    int depth = 0;
    for (size_t i = 0; i < n;) {
        if (t[i] == 0x18) {
            i += 9;
        } else if (t[i] == 0x1A) {
            if (i + 4 > n)
                abort();
            size_t len = static_cast<size_t>(t[i + 1] | t[i + 2] << 8);
            if (len < 1 || i + 3 + len > n)
                abort();
            depth++;
            i += t[i + 3] == 6 ? 4 + 21 : 4;
        } else {
            if (t[i] == 0x1B && --depth < 0)
                abort();
            i++;
        }
    }
    if (depth != 0)
        abort();
}

MMBREADER g_blocks;
MMREADER g_reader;
MMWRITER g_writer;
uint8_t g_work[4104];
uint8_t g_out[4104];
uint8_t g_node[FLT_NODE_BYTES];
uint8_t g_file[256 * 512];

// The input as a file: with bit 2 of its first byte, its bytes are the
// text of well-chained blocks (the codes are what varies); otherwise they
// follow a header block, so that they begin with the tables (random pages
// and links).
size_t make_file(const uint8_t *data, size_t size) {
    memset(g_file, 0, 1024);
    g_file[510] = 1;
    if (size && (data[0] & 4)) {
        size_t blocks = (size + 509) / 510;
        if (blocks > 254)
            blocks = 254;
        g_file[512] = 2;
        for (size_t b = 0; b < blocks; b++) {
            uint8_t *blk = g_file + (2 + b) * 512;
            memset(blk, 0, 512);
            size_t n = size - b * 510 < 510 ? size - b * 510 : 510;
            memcpy(blk + 2, data + b * 510, n);
            g_file[512 + 256 + 2 + b] = b + 1 < blocks ? static_cast<uint8_t>(3 + b) : 1;
        }
        return (2 + blocks) * 512;
    }
    size_t n = size < sizeof g_file - 512 ? size : sizeof g_file - 512;
    memcpy(g_file + 512, data, n);
    return 512 + n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MEMFILE m{g_file, make_file(data, size)};
    MMFILE in{&m, mem_read, nullptr};
    // The first byte picks the work buffer's size and the options.
    uint16_t work_size = size && (data[0] & 2) ? 520 : sizeof g_work;
    mm_breader_init(&g_blocks, &in, g_work, work_size);
    mm_reader_init(&g_reader, &g_blocks, size && (data[0] & 1) ? FLTOPT_QUOTES : 0, slot_of, FLT_MARKER_TEXT);
    MMFILE out{nullptr, nullptr, sink_write};
    mm_writer_init(&g_writer, &out, g_out, sizeof g_out, nullptr);
    for (int guard = 0; guard < 100000; guard++) {
        MMPARA p;
        mm_read_para(&g_reader, g_node, &p);
        if (p.length < 1 || p.length > FLT_NODE_BYTES || g_node[p.length - 1] != 0x19)
            abort();
        if (p.length > 1 && p.status == 0)
            fuzz_accepted(); // a paragraph with text in it
        check_items(g_node, p.length - 1u);
        mm_write_para(&g_writer, g_node, p.length);
        if ((p.flags & FLTPF_END) || p.status)
            break;
        if (guard == 99999)
            abort(); // the text never ended
    }
    mm_writer_finish(&g_writer);
    return 0;
}
