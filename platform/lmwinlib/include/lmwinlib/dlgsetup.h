// The window library's services to the program's Windows dialogs: the
// set-up of a dialog window as it opens, and the Windows font that stands
// for a face of the width tables (the Set Font dialog's sample). One
// function per ordinal.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// Ordinal 42: a dialog window of the program as it opens: it is centred
// over the main window (over the screen while there is none) and kept
// wholly on the screen.
void lmw_dialog_setup(HWND dialog);

// Ordinal 132: the character set and pitch-and-family byte of the Windows
// font that shows face `face_id` of a width table: the fixed faces (1, 3)
// FIXED_PITCH | FF_MODERN, the serif faces FF_ROMAN, the script face
// FF_SCRIPT, the symbol faces (16, 17, 128) SYMBOL_CHARSET with
// FF_DECORATIVE, every other face ANSI_CHARSET with VARIABLE_PITCH |
// FF_SWISS. Null outputs are skipped.
void lmw_face_font(uint16_t face_id, BYTE *charset, BYTE *pitch);

} // extern "C"
