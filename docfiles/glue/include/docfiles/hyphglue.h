// The hyphenation libraries of LMWIN: two language slots, each with the
// library loaded into it and its word function. A slot without a library
// of its own calls the other slot's function, so both slots answer once
// any library is loaded.
#pragma once

#include <cstdint>

#include "docfiles/plugabi.h"
#include "win/types.h"

extern "C" {

struct HYPHSLOT {
    HINSTANCE module;    // 0 when empty
    HYPH_FUNC_PROC func; // own or borrowed from the other slot
};
extern HYPHSLOT hyph_slots[2];
// The language name each slot's library reported when it was loaded (a
// slot without a library of its own has the other's); empty when none.
extern char hyph_slot_language[2][HYPH_ANSWER_BYTES];

// Loads the library at path (a full DOS path "X:\...") into slot; answers
// _HYPH_QRY's result, or 0 (bad slot, slot in use, no such library, an
// entry missing, or a path that is not a full path).
int16_t hyphdll_load(char *answer, int16_t slot, const char *path);
// Calls slot 1's function when the selector's low byte is 1, slot 0's
// otherwise; 0 when no library is loaded at all.
int16_t hyphdll_word(int16_t selector, int16_t code, void *data);
// _HYPH_TERM and FreeLibrary; clears the slot's handle and function.
void hyphdll_unload(int16_t slot);
// Selects the drive and directory of a library's path; answers 0, or a DOS
// error. saved (DOS_MAXPATH bytes, may be null) receives the current drive
// and directory before the change, for dll_chdir_back.
int dll_chdir(const char *path, char *saved);
void dll_chdir_back(const char *saved);

} // extern "C"
