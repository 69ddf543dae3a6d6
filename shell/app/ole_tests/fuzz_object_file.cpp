// An object file (.lmo) read as the program reads it: the 132-byte header,
// whose stored path must end within its field, then the object through the
// library's stream reader. Any bytes give a sound object or a refusal.
#include <cstdint>
#include <cstring>

#include "fuzz_accept.h"
#include "lmwin/ole.h"
#include "olecli/olecli.h"

namespace {

struct Memory {
    OLESTREAM base;
    const uint8_t *data;
    size_t size, pos;
};
uint32_t get(OLESTREAM *s, void *p, uint32_t n) {
    auto *m = reinterpret_cast<Memory *>(s);
    if (m->size - m->pos < n)
        return 0;
    std::memcpy(p, m->data + m->pos, n);
    m->pos += n;
    return n;
}
uint32_t put(OLESTREAM *, const void *, uint32_t n) {
    return n;
}
const OLESTREAMVTBL kTable = {get, put};
int callback(OLECLIENT *, int, LHOBJECT) {
    return 0;
}
const OLECLIENTVTBL kClient = {callback};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static LHCLIENTDOC doc = 0;
    if (!doc)
        OleRegisterClientDoc("LMWinClass", "C:\\UNTITLED.CHP", 0, &doc);
    uint16_t kind = 0, update = 0;
    char path[OLE_FILE_PATH];
    if (!ole_read_header(data, (uint32_t)size, &kind, &update, path))
        return 0;
    if (std::strlen(path) >= OLE_FILE_PATH)
        __builtin_trap();
    OLECLIENT client{&kClient};
    Memory m{{&kTable}, data + OLE_FILE_HEADER, size - OLE_FILE_HEADER, 0};
    LHOBJECT o = 0;
    if (OleLoadFromStream(&m.base, "Static", &client, doc, "fuzz", &o) == OLE_OK) {
        fuzz_accepted();
        RECT b;
        OleQueryBounds(o, &b);
        Memory out{{&kTable}, nullptr, 0, 0};
        OleSaveToStream(o, &out.base);
        OleDelete(o);
    }
    return 0;
}
