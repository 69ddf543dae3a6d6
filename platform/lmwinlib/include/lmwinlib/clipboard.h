// The window library's view of the program's clipboard state: where the
// undo code, the private clipboard formats' ids and the editing mode live,
// so that the library can tell what Cut, Copy, Paste and Undo would act on.
// One function per ordinal.
#pragma once

#include <cstdint>

extern "C" {

// Ordinal 17: the program hands over, once at start-up, the addresses of
// its undo code word, of its five clipboard format ids and of its editing
// mode word, and a number it passes unchanged. The addresses stay valid for
// the program's life.
void lmw_clipboard_register(const int16_t *undo_code, const uint16_t *format_ids, const int16_t *edit_mode,
                            int16_t number);

// What ordinal 17 was given (nulls and 0 before it was called).
struct LMWCLIPREG {
    const int16_t *undo_code;
    const uint16_t *format_ids;
    const int16_t *edit_mode;
    int16_t number;
};
LMWCLIPREG lmw_clipboard_registration(void);

// The state read through those addresses now: the undo code, the id of
// private format index (0..4; 0 when none was registered) and the editing
// mode (-1 when not registered).
int16_t lmw_clipboard_undo_code(void);
uint16_t lmw_clipboard_format_id(int index);
int16_t lmw_clipboard_edit_mode(void);

} // extern "C"
