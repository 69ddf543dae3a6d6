// Fuzz target: the width-table path of a style sheet's first bytes, and the
// rewrite that puts another path in its field, on any bytes. Only the
// 64-byte field may change, and the path read back is the one written.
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
    size_t k = m->size - m->at < count ? m->size - m->at : count;
    if (k > 50)
        k = 50;
    memcpy(buffer, m->data + m->at, k);
    m->at += k;
    return (long)k;
}
int mem_write(void *ctx, const uint8_t *data, uint32_t count) {
    static_cast<Mem *>(ctx)->out.append(reinterpret_cast<const char *>(data), count);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char path[DOS_MAXPATH];
    if (!copy_style_width_path(data, size, path, sizeof path))
        return 0;
    fuzz_accepted();
    if (strlen(path) >= COPY_PATH_FIELD)
        abort();
    Mem m{data, size, 0, {}};
    COPYIN in{&m, mem_read};
    COPYOUT out{&m, mem_write};
    const char *moved = "D:\\NEW\\OTHER\\ENVIRON.WID";
    if (!copy_style_rewrite(&in, &out, moved) || m.out.size() != size)
        abort();
    const uint8_t *o = reinterpret_cast<const uint8_t *>(m.out.data());
    if (memcmp(o, data, COPY_STY_PATH) != 0 ||
        memcmp(o + COPY_STY_PATH + COPY_PATH_FIELD, data + COPY_STY_PATH + COPY_PATH_FIELD,
               size - COPY_STY_PATH - COPY_PATH_FIELD) != 0)
        abort();
    char back[DOS_MAXPATH];
    if (!copy_style_width_path(o, size, back, sizeof back) || strcmp(back, moved) != 0)
        abort();
    return 0;
}
