// Fuzz target: the graphics-store check, the information-file parser and
// the publication line reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "docfiles/chpinfo.h"
#include "docfiles/dfhost.h"
#include "docfiles/pubfile.h"
#include "shell/lmfar.h"
#include "fuzz_accept.h"

namespace {
int quiet(int, const char *, int def) {
    return def;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    df_host.alert_msg = quiet;
    // A graphics store: an accepted one is walked within its block.
    std::vector<uint8_t> store(data, data + size);
    int objects = lgr_check_store(store.data(), (uint32_t)store.size());
    if (objects >= 0) {
        fuzz_accepted();
        uint32_t at = rd16(store.data());
        for (int i = 0; i < objects; i++) {
            if (at + 14 > store.size())
                abort();
            at = rd16(store.data() + at);
        }
        if (at != 0)
            abort();
    }
    // The information file.
    if (cif_parse(store.data(), (uint32_t)store.size())) {
        fuzz_accepted();
        if (cif_sep_count < 0 || cif_sep_count > CIF_MAX_SEPS)
            abort();
    }
    // The publication reader, in both modes.
    for (int mode = 0; mode < 2; mode++) {
        pub_clear();
        pub_mode = mode;
        std::vector<char> text(data, data + size);
        pub_split_lines(text.data(), text.size());
        if (pub_count < 0 || pub_count > PUB_MAX_CHAPTERS)
            abort();
        for (int i = 0; i < pub_count; i++)
            if (memchr(pub_list[i], 0, PUB_PATH_BYTES) == nullptr)
                abort();
    }
    return 0;
}
