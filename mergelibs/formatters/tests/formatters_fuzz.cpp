// Fuzz target: any value of any storage form through any formatter with any
// format. The first byte chooses the formatter, the second the storage
// form; the rest is the encoded format, a zero byte, and the value.
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "qrn1dbf/qrn1dbf.h"
#include "tlx/filters.h"
#include "win/module.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char *const files[] = {"DBF1TEXT.FMT", "DBF1NUM.FMT",  "DBF1CURR.FMT",
                             "DBF1DATE.FMT", "DBF1LOGI.FMT", "DBF1TIME.FMT"};
FMTFORMATPROC entries[6];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!entries[0]) {
        const char *folder = fuzz_folder("ffz");
        if (!folder)
            abort();
        setenv("MIRVO_WINDIR", folder, 1);
        for (int i = 0; i < 6; i++) {
            HINSTANCE h = LoadLibrary((std::string(MIRVO_DIST_DIR) + "/" + files[i]).c_str());
            entries[i] = (uintptr_t)h >= 32 ? (FMTFORMATPROC)GetProcAddress(h, "FMTFORMATITEM") : nullptr;
            if (!entries[i])
                abort();
        }
    }
    if (size < 2)
        return 0;
    std::string rest((const char *)data + 2, size - 2);
    size_t zero = rest.find('\0');
    std::string format = rest.substr(0, zero);
    std::string value = zero == std::string::npos ? "" : rest.substr(zero + 1);
    FORMATREC *rec = CREATEFORMATSTRUCT();
    DECODEFORMAT(format.c_str(), rec);
    fuzz_accepted(); // every format and value reaches the formatter
    FMTREQUEST request{};
    request.value = (const uint8_t *)value.data();
    request.length = (uint16_t)(value.size() > 65535 ? 65535 : value.size());
    request.form = (uint8_t)(data[1] % 10);
    request.format = rec;
    const char *out = entries[data[0] % 6](&request);
    if (!out)
        abort();
    volatile size_t n = strlen(out);
    (void)n;
    DESTROYFORMATSTRUCT(rec);
    return 0;
}
