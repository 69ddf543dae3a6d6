// Fuzz target: a keyed file (a dictionary's data or index file) of any
// content, opened read-only and read through: every record from the first
// on, and the keys of the records looked up again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ctpwin/keyfile.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"

namespace {

// Records read from one file: enough for the program's own dictionaries.
const int kMostRecords = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *dir = fuzz_folder("keyfuzz");
    if (!dir)
        abort();
    std::string path = std::string(dir) + "/K.DIC";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    CtpKeyFile *file = nullptr;
    if (ctp_kf_open(path.c_str(), 0, &file) != 0 || !file)
        return 0;
    fuzz_accepted();
    const uint16_t key_length = ctp_kf_key_length(file), record_length = ctp_kf_record_length(file);
    if (key_length == 0 || record_length < key_length)
        abort(); // the reader promised a key within each record
    ctp_kf_count(file);
    // Buffers of exactly the promised lengths: a longer copy shows.
    std::vector<uint8_t> record(record_length), key(key_length);
    int32_t pos = 0;
    for (int n = 0; n < kMostRecords; n++) {
        int32_t next = ctp_kf_next(file, pos);
        if (next == 0)
            break;
        if (next <= pos)
            abort(); // positions go up
        pos = next;
        if (ctp_kf_kind(file) == CTP_KIND_DATA && ctp_kf_read(file, pos, record.data()) == 0) {
            memcpy(key.data(), record.data(), key_length);
            ctp_kf_find(file, key.data());
        }
    }
    memset(key.data(), 'A', key_length);
    ctp_kf_find(file, key.data());
    ctp_kf_close(file);
    return 0;
}
