// The three-dimensional dialog library over the Windows stand-in.
#include "bevel/bevel.h"

#include "win/windows.h"

namespace {

// The property's presence is the mark; its value 1 only has to differ from null.
const char kProp[] = "BevelLook";
const COLORREF kFace = RGB(192, 192, 192);
// Made on first use and then shared by every grey answer, so callers must not delete it.
HBRUSH face_brush = nullptr;

// Returning TRUE keeps the enumeration going to the next child.
BOOL mark_child(HWND child, LPARAM) {
    SetProp(child, kProp, reinterpret_cast<HANDLE>(1));
    return TRUE;
}

} // namespace

extern "C" {

BOOL BevelInit(HWND dialog, int16_t on) {
    if (!dialog || !on)
        return FALSE;
    SetProp(dialog, kProp, reinterpret_cast<HANDLE>(1));
    // Marks only the controls that exist now; ones created later need another call.
    EnumChildWindows(dialog, mark_child, 0);
    return TRUE;
}

LRESULT BevelCtlColor(HWND dialog, WPARAM word, LPARAM lparam, int16_t on) {
    (void)dialog;
    (void)lparam;
    HDC dc = reinterpret_cast<HDC>(word);
    // Without the look only the background colour is set; the text colour stays as it was.
    if (!on) {
        if (dc)
            SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    if (!face_brush)
        face_brush = CreateSolidBrush(kFace);
    if (dc) {
        SetBkColor(dc, kFace);
        SetTextColor(dc, RGB(0, 0, 0));
    }
    return reinterpret_cast<LRESULT>(face_brush);
}

BOOL BevelAvailable(void) {
    return TRUE;
}

int BevelMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    return MessageBox(owner, text, caption, flags);
}

BOOL BevelHasLook(HWND window) {
    return window && GetProp(window, kProp) != nullptr;
}

} // extern "C"
