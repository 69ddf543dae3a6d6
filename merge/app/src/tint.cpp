// The tint palette ("Color"): a colour combo and eight swatches of that
// colour from light to full; a swatch clicked hands colour and tint to
// the dialog that opened the palette.
#include "tlxapp/tlxtint.h"

#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <algorithm>

// Keeps one palette state, tp, and a table of colour slots, and turns a colour index and a tint
// step into an RGB value. A swatch click or a combo choice changes tp, sends TINT_CHOSEN to the
// owner and marks swatches for repainting. TINT_SLOT works the other way and loads a stored slot
// into tp. TintSetSlot fills the table and redraws the registered swatch at once. That swatch has
// to be registered after WM_INITDIALOG, which clears it; since tp is shared, only one palette can
// be served at a time.
TINTSLOT tlx_tint_slots[TINT_SLOTS] = {};

namespace {

enum { STR_FIRST_COLOUR = 64 };

// Which components of each colour are on: red, green, blue.
const uint8_t kOn[TINT_COLOURS][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                      {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 1}};

// What the palette keeps.
struct TintPalette {
    HWND owner = nullptr;
    HWND swatch = nullptr; // the owner's current swatch control
    int colour = 1;
    int tint = 0;
} tp;

// Tint 0 means nothing is chosen and has no control, so it is skipped; tint 1 maps to
// TINT_FIRST_SWATCH itself.
void repaint_swatch(HWND dialog, int tint) {
    if (tint >= 1 && tint <= TINT_MAX)
        InvalidateRect(GetDlgItem(dialog, TINT_FIRST_SWATCH + tint - 1), nullptr, TRUE);
}

void repaint_all(HWND dialog) {
    for (int t = 1; t <= TINT_MAX; t++)
        repaint_swatch(dialog, t);
}

// The colour travels in the low word and the tint in the high word. SendMessage waits, so the
// owner has acted on the choice before this returns.
void tell_owner() {
    if (tp.owner)
        SendMessage(tp.owner, TINT_CHOSEN, 0, MAKELPARAM(tp.colour, tp.tint));
}

// The pen is borrowed from the caller, while the brush is made and deleted here. The old brush has
// to be selected back first, because GDI objects must not be deleted while selected into a DC.
void fill_rect(HDC dc, RECT r, COLORREF colour, HPEN pen) {
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
}

void draw_palette_swatch(const DRAWITEMSTRUCT *di) {
    int t = (int)di->CtlID - (TINT_FIRST_SWATCH - 1);
    RECT r = di->rcItem;
    FillRect(di->hDC, &r, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    InflateRect(&r, -1, -1);
    HGDIOBJ old_brush = SelectObject(di->hDC, GetStockObject(NULL_BRUSH));
    // The ring is black for the chosen tint and white for the others. With tp.tint 0 no swatch
    // matches, as t starts at 1.
    HGDIOBJ old_pen = SelectObject(di->hDC, GetStockObject(t == tp.tint ? BLACK_PEN : WHITE_PEN));
    Rectangle(di->hDC, r.left, r.top, r.right, r.bottom);
    SelectObject(di->hDC, old_pen);
    SelectObject(di->hDC, old_brush);
    InflateRect(&r, -1, -1);
    fill_rect(di->hDC, r, TintColor(tp.colour, t), (HPEN)GetStockObject(WHITE_PEN));
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(di->hDC, &di->rcItem);
}

// The palette is shown, without taking the activation, even when the slot is out of range or
// unset; the selection then stays as it was.
void on_slot(HWND dialog, int16_t slot) {
    if (!IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOWNA);
    if (slot < 0 || slot >= TINT_SLOTS || !tlx_tint_slots[slot].set)
        return;
    const TINTSLOT &s = tlx_tint_slots[slot];
    // With the colour unchanged only the old and new rings differ, so two swatches are repainted
    // instead of all.
    if (s.colour == tp.colour) {
        int old = tp.tint;
        tp.tint = s.tint;
        repaint_swatch(dialog, old);
        repaint_swatch(dialog, tp.tint);
        return;
    }
    tp.colour = std::min<int>(s.colour, TINT_COLOURS - 1);
    tp.tint = std::min<int>(s.tint, (int)TINT_MAX);
    // CB_SETCURSEL raises no CBN_SELCHANGE, so loading a slot does not report a choice back to the
    // owner.
    SendDlgItemMessage(dialog, TINT_COMBO, CB_SETCURSEL, (WPARAM)tp.colour, 0);
    repaint_all(dialog);
}

} // namespace

extern "C" {

COLORREF TintColor(int colour, int tint) {
    colour = std::clamp(colour, 0, TINT_COLOURS - 1);
    tint = std::clamp(tint, 0, (int)TINT_MAX);
    if (tint == 0)
        return RGB(255, 255, 255);
    // Components that are off fade in steps of 32: tint 1 gives 224, lowered to 223, and tint 4
    // gives 127. Tint 8 gives 0, which must not be lowered to -1. Colour 0 has all components on
    // and stays white at every tint.
    int level = (256 - 32 * tint) % 256;
    if (level)
        level--;
    const uint8_t *on = kOn[colour];
    return RGB(on[0] ? 255 : level, on[1] ? 255 : level, on[2] ? 255 : level);
}

HWND TintShowPalette(HWND owner) {
    tp.owner = owner;
    HWND w = UiCreateModeless("TINTPAL", owner, TintPalDlgProc);
    ui_dialogs.tint_palette = w;
    return w;
}

HWND TintClosePalette(HWND p) {
    if (p && IsWindow(p))
        DestroyWindow(p);
    if (ui_dialogs.tint_palette == p)
        ui_dialogs.tint_palette = nullptr;
    tp.owner = nullptr;
    tp.swatch = nullptr;
    return nullptr;
}

void TintSetSlot(HWND, int16_t slot, int colour, int tint) {
    if (slot < 0 || slot >= TINT_SLOTS)
        return;
    TINTSLOT &s = tlx_tint_slots[slot];
    // Clamping comes before the cast, so that a negative or large argument cannot wrap around in
    // the byte.
    s.colour = (uint8_t)std::clamp(colour, 0, TINT_COLOURS - 1);
    s.tint = (uint8_t)std::clamp(tint, 0, (int)TINT_MAX);
    s.set = 1;
    if (tp.swatch && IsWindow(tp.swatch)) {
        InvalidateRect(tp.swatch, nullptr, TRUE);
        UpdateWindow(tp.swatch);
    }
}

void TintSetCurrentSwatch(HWND swatch) {
    tp.swatch = swatch;
}

void TintDrawSwatch(HWND, int16_t slot, const DRAWITEMSTRUCT *di) {
    RECT r = di->rcItem;
    HDC dc = di->hDC;
    InflateRect(&r, -1, -1);
    GdiDraw3DEdge(dc, &r, GdiPen(0), GdiPen(0));
    InflateRect(&r, -1, -1);
    bool pressed = di->itemState & ODS_SELECTED;
    GdiDraw3DEdge(dc, &r, GdiPen(pressed ? 1 : 3), GdiPen(pressed ? 3 : 1));
    InflateRect(&r, -1, -1);
    // An unset or invalid slot keeps these values, and tint 0 draws it white.
    int colour = 1, tint = 0;
    if (slot >= 0 && slot < TINT_SLOTS && tlx_tint_slots[slot].set) {
        colour = tlx_tint_slots[slot].colour;
        tint = tlx_tint_slots[slot].tint;
    }
    fill_rect(dc, r, TintColor(colour, tint), GdiPen(2));
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &di->rcItem);
}

LRESULT TintPalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        tp.swatch = nullptr;
        tp.tint = 0;
        tp.colour = 1;
        UiFillComboStrings(dialog, TINT_COMBO, STR_FIRST_COLOUR, TINT_COLOURS);
        SendDlgItemMessage(dialog, TINT_COMBO, CB_SETCURSEL, 1, 0);
        UiPlaceNearOwner(dialog, ui_dialogs.field_palette ? 2 : 1);
        return TRUE;
    case WM_DRAWITEM:
        draw_palette_swatch((const DRAWITEMSTRUCT *)lp);
        return TRUE;
    case TINT_SLOT:
        on_slot(dialog, (int16_t)wp);
        return TRUE;
    case WM_COMMAND: {
        UINT id = LOWORD(wp);
        if (id >= TINT_FIRST_SWATCH && id < TINT_FIRST_SWATCH + TINT_MAX) {
            int old = tp.tint;
            tp.tint = (int)id - (TINT_FIRST_SWATCH - 1);
            repaint_swatch(dialog, old);
            tell_owner();
            // tp.tint is read again here, after the owner has answered. InvalidateRect only marks
            // the area, so the rings are drawn later from the new state.
            repaint_swatch(dialog, tp.tint);
            return TRUE;
        }
        // WM_COMMAND has the 16-bit layout: the control id in wp and the notification code in the
        // high word of lp.
        if (id == TINT_COMBO && HIWORD(lp) == CBN_SELCHANGE) {
            LRESULT c = SendDlgItemMessage(dialog, TINT_COMBO, CB_GETCURSEL, 0, 0);
            // The combo index serves directly as the colour index, so the strings must stand in
            // the order of kOn.
            tp.colour = c == CB_ERR ? 1 : (int)c;
            tp.tint = 0;
            tell_owner();
            repaint_all(dialog);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

} // extern "C"
