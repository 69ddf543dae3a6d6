// Fuzz target: Copy All's walk over a chapter file's path lines, on any
// bytes. The rewrite must copy every byte that is not a path as it stands:
// with paths left unchanged the output is the input, byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docfiles/copyall.h"
#include "fuzz_accept.h"

namespace {

struct Mem {
    const uint8_t *data;
    size_t size, at;
    std::string out;
};

long mem_read(void *ctx, uint8_t *buffer, uint32_t count) {
    Mem *m = static_cast<Mem *>(ctx);
    // Windows of varying sizes, so that lines and paths fall across them.
    size_t k = m->size - m->at;
    if (k > count)
        k = count;
    if (k > 1 + (m->at % 97))
        k = 1 + (m->at % 97);
    memcpy(buffer, m->data + m->at, k);
    m->at += k;
    return (long)k;
}
int mem_write(void *ctx, const uint8_t *data, uint32_t count) {
    static_cast<Mem *>(ctx)->out.append(reinterpret_cast<const char *>(data), count);
    return 1;
}

int g_paths;
void visit(void *, char letter, int format, const char *path, char *, size_t) {
    if (!strchr("DGIOTZ", letter) || format < 0 || format > 255 || !path[0] || strlen(path) >= DOS_MAXPATH)
        abort();
    g_paths++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Mem m{data, size, 0, {}};
    COPYIN in{&m, mem_read};
    COPYOUT out{&m, mem_write};
    g_paths = 0;
    int r = copy_walk_chapter(&in, &out, visit, nullptr);
    if (r == 0 || m.out.size() != size || memcmp(m.out.data(), data, size) != 0)
        abort();
    if (r == 1 && g_paths > 0)
        fuzz_accepted();
    return 0;
}
