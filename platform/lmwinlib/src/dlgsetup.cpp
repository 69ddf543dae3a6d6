// The set-up of the program's dialog windows and the Windows fonts of the
// width tables' faces.
#include "lmwinlib/dlgsetup.h"

#include "app_internal.h"
#include "win/windows.h"

namespace {

// The faces whose shapes are not the sans-serif default.
struct FACEFONT {
    // Compared with the caller's face number; a number without a row gets the sans-serif default.
    uint16_t id;
    BYTE charset, pitch;
};
const FACEFONT kFaces[] = {
    {1, ANSI_CHARSET, FIXED_PITCH | FF_MODERN},      {3, ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
    {5, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},    {7, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
    {8, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},    {9, ANSI_CHARSET, VARIABLE_PITCH | FF_SCRIPT},
    {14, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},   {15, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
    {16, SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE}, {17, SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE},
    {128, SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE},
};

} // namespace

extern "C" {

// Centres the dialog over the main window, or over the screen when there is no main window or it
// is the dialog itself.
void lmw_dialog_setup(HWND dialog) {
    if (!dialog || !IsWindow(dialog))
        return;
    RECT r{};
    GetWindowRect(dialog, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT over{0, 0, sw, sh};
    HWND main = lmw_app().main_window;
    if (main && IsWindow(main) && main != dialog)
        GetWindowRect(main, &over);
    // A dialog 300 wide over a window from 100 to 900 lands at 100 + (800 - 300) / 2 = 350.
    int x = over.left + (over.right - over.left - w) / 2;
    int y = over.top + (over.bottom - over.top - h) / 2;
    // Wholly on the screen, the caption first.
    if (sw > 0 && x + w > sw)
        x = sw - w;
    if (sh > 0 && y + h > sh)
        y = sh - h;
    // The left and top edges are tested last so that they win for a dialog larger than the screen:
    // 1200 on 1024 gives -176, then 0.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    // A dialog already in place is not moved or repainted.
    if (x != r.left || y != r.top)
        MoveWindow(dialog, x, y, w, h, TRUE);
}

// Both results are always set together from one row; either pointer may be null.
void lmw_face_font(uint16_t face_id, BYTE *charset, BYTE *pitch) {
    BYTE set = ANSI_CHARSET, family = VARIABLE_PITCH | FF_SWISS;
    for (const FACEFONT &f : kFaces)
        if (f.id == face_id) {
            set = f.charset;
            family = f.pitch;
        }
    if (charset)
        *charset = set;
    if (pitch)
        *pitch = family;
}

} // extern "C"
