// Fuzz target: any bytes as a keypad file, read by the keypad's rules.
#include "fuzz_accept.h"
#include "tlxapp/tlxapp.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static KEYPADREC rec;
    KeypadParseText((const char *)data, size, &rec);
    if (rec.started)
        fuzz_accepted();
    // Every text the record holds ends inside its field.
    for (const KEYPADKEY &k : rec.keys)
        if (!memchr(k.label, 0, sizeof k.label) || !memchr(k.text, 0, sizeof k.text) ||
            !memchr(k.rest, 0, sizeof k.rest))
            __builtin_trap();
    if (!memchr(rec.title, 0, sizeof rec.title))
        __builtin_trap();
    return 0;
}
