// Fuzz target: the width-table reader on any bytes, then writing and
// reading again what it accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "docfiles/widtable.h"
#include "fuzz_accept.h"

namespace {
int collect(void *ctx, const void *data, uint32_t n) {
    auto *out = static_cast<std::vector<uint8_t> *>(ctx);
    out->insert(out->end(), (const uint8_t *)data, (const uint8_t *)data + n);
    return 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WIDMEM mem = {data, (uint32_t)size};
    WIDSRC src = wid_src_memory(&mem);
    WIDTAB tab;
    if (!wid_parse(&src, &tab))
        return 0;
    fuzz_accepted();
    std::vector<uint8_t> written;
    WIDSINK out = {&written, collect};
    if (wid_write(&tab, &src, &src, &out)) {
        WIDMEM again = {written.data(), (uint32_t)written.size()};
        WIDSRC src2 = wid_src_memory(&again);
        WIDTAB back;
        if (!wid_parse(&src2, &back))
            abort(); // what we write we read
        if (back.size != wid_count(&tab))
            abort();
        wid_tab_free(&back);
    }
    wid_tab_free(&tab);
    return 0;
}
