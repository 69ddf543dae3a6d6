// The filter shims and the import block. Until the conversion protocol is
// in place every shim finds no filter and answers 0.
#include "docfiles/fltshim.h"

namespace {
uint8_t current_kind;
uint8_t current_format;
} // namespace

extern "C" {

void flt_set_current(uint8_t kind, uint8_t format) {
    current_kind = kind;
    current_format = format;
}

int16_t flt_shim_verify(int16_t, uint16_t, uint16_t) { return 0; }
uint16_t flt_shim_read(int16_t, uint16_t, uint16_t) { return 0; }
int16_t flt_shim_write(int16_t, uint16_t, const char *, const char *) { return 0; }
int16_t flt_shim_lineart(const char *, void *) { return 0; }
int16_t flt_shim_image(const char *, void *, const char *) { return 0; }

int16_t txt_import_begin(void) { return 0; }
void txt_import_step(uint16_t) {}
void txt_import_end(void) {}

} // extern "C"
