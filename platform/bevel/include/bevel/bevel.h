// The three-dimensional dialog library: gives dialogs a grey, bevelled look
// and answers their control colours; its message box is the platform's.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

// Ordinal 4: gives the dialog (and its controls) the three-dimensional look
// when `on` is nonzero; answers whether it did.
BOOL BevelInit(HWND dialog, int16_t on);

// Ordinal 5: the answer to WM_CTLCOLOR (word: the control's device context,
// lparam: the control window in the low part, its kind in the high word):
// the brush to paint with, grey when `on`, else the window colour.
LRESULT BevelCtlColor(HWND dialog, WPARAM word, LPARAM lparam, int16_t on);

// Whether three-dimensional dialogs can be shown: always.
BOOL BevelAvailable(void);

// A message box with the arguments and answer of the Windows call.
int BevelMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);

// Whether BevelInit gave a window the look (tests, painting).
BOOL BevelHasLook(HWND window);

} // extern "C"
