// The scale bar: a small scroll bar beside the main window's horizontal
// scroll bar that shows the zoom percent. Its arrows step the percent by
// the step in force (the page before and after them jump to the two
// presets); every change goes to the owner as message SCALEBAR_ZOOM with
// the new percent in the word, and the owner's answer (the zoom it took)
// is shown.
#pragma once

#include <cstdint>

#include "win/types.h"

extern "C" {

#define SCALEBAR_CLASS "ScaleBar"
#define SCALEBAR_ZOOM 2025 // sent to the owner: word = the percent asked for
#define SCALEBAR_MIN 15
#define SCALEBAR_MAX 400

// Makes the bar as a child of owner.
HWND ScaleBarCreate(HWND owner, int16_t x, int16_t y, int16_t w, int16_t h);

// Ordinal 11: the step of the arrows in percent, and the percent at which
// one screen pixel is one page unit's worth of the screen resolution
// (1200 / dots per inch x 100): the bar marks it.
void ScaleBarSetSteps(int16_t step, int16_t natural);
// Ordinal 12: the percent shown.
void ScaleBarSetPercent(int16_t percent);
// Ordinal 14: the normal and enlarged presets.
void ScaleBarSetPresets(int16_t normal, int16_t enlarged);

// State, for the owner and tests.
int16_t ScaleBarPercent(void);
int16_t ScaleBarStep(void);
int16_t ScaleBarNatural(void);
void ScaleBarPresets(int16_t *normal, int16_t *enlarged);
// The text shown ("100%").
void ScaleBarText(char *out, int size);
// One click: where 0 the left arrow, 1 the right arrow, 2 the page left of
// the thumb (normal preset), 3 the page right (enlarged preset); the
// percent asked for is sent to the owner. Answers the percent shown after.
int16_t ScaleBarClick(HWND bar, int where);
void ScaleBarReset(void);

} // extern "C"
