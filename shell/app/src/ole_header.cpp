// The header of an object file: kind, update option and the path stored in
// its 128-byte field, which must end within it.
#include <cstring>

#include "lmwin/ole.h"

namespace {

uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

} // namespace

extern "C" {

int ole_read_header(const uint8_t *data, uint32_t size, uint16_t *kind, uint16_t *update, char *path) {
    if (!data || size < OLE_FILE_HEADER)
        return 0;
    uint16_t k = get16(data), u = get16(data + 2);
    const void *end = std::memchr(data + 4, 0, OLE_FILE_PATH);
    if (k < OLEK_EMBEDDED || k > OLEK_STATIC || u < OLEU_MANUAL || u > OLEU_ON_SAVE || !end)
        return 0;
    *kind = k;
    *update = u;
    std::memcpy(path, data + 4, (size_t)(static_cast<const uint8_t *>(end) - (data + 4)) + 1);
    return 1;
}

} // extern "C"
