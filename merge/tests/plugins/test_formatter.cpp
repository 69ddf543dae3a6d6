// A test formatter of numbers; built with and without its FMTINIT entry.
#include <cstdint>
#include <cstdio>
#include <cstring>

// Packed, so no padding surrounds the length; the layout must match what the caller passes.
struct Request {
    const uint8_t *value;
    uint16_t length;
} __attribute__((packed));

namespace {
int inits = 0;
// Shared by all calls: each result is overwritten by the next.
char text[64];
} // namespace

extern "C" __attribute__((visibility("default"))) int16_t FMTGETINFO(char *description, char *short_name,
                                                                     uint16_t *type, uint16_t *reserved) {
    strcpy(description, FORMATTER_DESCRIPTION);
    strcpy(short_name, FORMATTER_SHORT);
    *type = FORMATTER_TYPE;
    *reserved = 0;
    return 1;
}

#ifdef WITH_INIT
extern "C" __attribute__((visibility("default"))) int16_t FMTINIT(int16_t, int16_t, const char *) {
    inits++;
    return 1;
}
#endif

extern "C" __attribute__((visibility("default"))) const char *FMTGETDEFAULTFORMAT(int16_t, int16_t currency) {
    // Split because the c would otherwise be read as a hex digit of the escape.
    return currency ? FORMATTER_SHORT "\x80"
                                      "currency\x80"
                    : FORMATTER_SHORT "\x80";
}

extern "C" __attribute__((visibility("default"))) const char *FMTFORMATITEM(const Request *r) {
    // The precision bounds the read, so the value needs no terminating zero. The value 12 after
    // one FMTINIT gives "[12] 1".
    snprintf(text, sizeof text, "[%.*s] %d", (int)r->length, (const char *)r->value, inits);
    return text;
}
