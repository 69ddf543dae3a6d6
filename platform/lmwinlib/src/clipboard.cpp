// The program's clipboard state as the window library keeps it (ordinal
// 17): the addresses handed over at start-up, read when asked.
#include "lmwinlib/clipboard.h"

namespace {

// The five private formats of the program.
const int kFormats = 5;

LMWCLIPREG g_reg = {nullptr, nullptr, nullptr, 0};

} // namespace

extern "C" {

void lmw_clipboard_register(const int16_t *undo_code, const uint16_t *format_ids, const int16_t *edit_mode,
                            int16_t number) {
    g_reg = LMWCLIPREG{undo_code, format_ids, edit_mode, number};
}

LMWCLIPREG lmw_clipboard_registration(void) {
    return g_reg;
}

int16_t lmw_clipboard_undo_code(void) {
    return g_reg.undo_code ? *g_reg.undo_code : 0;
}

uint16_t lmw_clipboard_format_id(int index) {
    return g_reg.format_ids && index >= 0 && index < kFormats ? g_reg.format_ids[index] : 0;
}

int16_t lmw_clipboard_edit_mode(void) {
    return g_reg.edit_mode ? *g_reg.edit_mode : -1;
}

} // extern "C"
