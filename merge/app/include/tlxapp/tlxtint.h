// The tint palette: eight colours in eight tints for the background of
// table cells and rows, and the five background slots the table dialogs
// keep their choices in.
#pragma once

#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

extern "C" {

enum {
    TINT_COLOURS = 8,
    TINT_MAX = 8,
    TINT_SLOTS = 5,
    TINT_COMBO = 100,
    TINT_FIRST_SWATCH = 91,     // 91-98: tints 1-8
    TINT_CHOSEN = WM_USER + 70, // to the owner: lparam = colour (low word), tint (high word)
    TINT_SLOT = WM_USER + 71,   // to the palette: wparam = the slot of the owner's current swatch
};

typedef struct tagTINTSLOT {
    uint8_t colour;
    uint8_t tint;
    uint8_t set;
} TINTSLOT;

// The background slots, shared by the table dialogs.
extern TINTSLOT tlx_tint_slots[TINT_SLOTS];

// The RGB colour of a colour (0-7) in a tint (0 white, 8 full); values
// outside these ranges are clamped.
COLORREF TintColor(int colour, int tint);
HWND TintShowPalette(HWND owner);
// Destroys the palette (when not 0); answers 0.
HWND TintClosePalette(HWND palette);
// Marks the slot set with colour and tint and repaints the owner's swatch.
void TintSetSlot(HWND owner, int16_t slot, int colour, int tint);
// Draws a swatch button of an owner dialog in its slot's colour.
void TintDrawSwatch(HWND owner, int16_t slot, const DRAWITEMSTRUCT *item);
// Tells the palette which swatch of its owner is current.
void TintSetCurrentSwatch(HWND swatch);
LRESULT TintPalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

} // extern "C"
