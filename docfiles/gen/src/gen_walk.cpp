// What the generators read of the chapter walker and the number formats.
#include "docfiles/gen.h"
#include "gen_internal.h"

#include "hdr/hdr.h"
#include "render/prtjob.h"

extern "C" {

int16_t gen_page_offset(void) {
    return pub_page_offset;
}

void gen_number_text(int style, int32_t n, char *out, size_t size) {
    uint8_t raw[96];
    HDROUT o = hdr_out(raw, sizeof raw);
    num_format(style, n, &o);
    hdr_out_end(&o);
    size_t k = 0;
    for (const uint8_t *p = raw; *p && k + 1 < size;) {
        if (*p == 24) { // an overscore record
            p += 9;
            continue;
        }
        if (*p >= 32)
            out[k++] = static_cast<char>(*p);
        p++;
    }
    if (size)
        out[k] = 0;
}

} // extern "C"
