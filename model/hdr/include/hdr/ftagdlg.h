// Frame-tag names in the list and combo boxes of the frame-tag dialogs.
#pragma once

#include "hdr/ftag.h"
#include "win/windows.h"

// Fills the dialog's list box (or combo box) with the tag names: the two
// system entries first, then the others in list order.
void ftag_fill_list(HWND dialog, int control);
void ftag_fill_combo(HWND dialog, int control);
// The index of the item of the dialog's list box (combo box with combo
// set) equal to the name without regard to case, -1 when none.
int ftag_find_item(HWND dialog, int control, int combo, const char *name);
