// tlx_abox.dll: the merge program's start-up picture and About box.
//
//   DisplayFrontBmp (window, dc, product name, flag): draws the picture
//     centred in the window's client area; flag 1 adds the line of the
//     program's purpose under the name.
//   DisplayAboutBox (instance, owner, title, 3D flag): the modal About box.
#include "bevel/bevel.h"
#include "win/windows.h"

#include <cstring>

// Exports two calls: one paints a start-up card straight into the caller's device context, the
// other runs a modal About dialog. The card is drawn from filled rectangles and text at fixed
// offsets from its corner, and the context is restored afterwards. The dialog gets its title and
// 3D flag through a parameter block when it starts, and leaves its colours to the bevel library.
#define ABOX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE own_instance() {
    return (HINSTANCE)GetModuleHandle("tlx_abox");
}

// Lives on the stack of DisplayAboutBox, which is enough because the modal call does not return
// before the dialog ends.
struct AboutParams {
    const char *title;
    int16_t three_d;
};

LRESULT about_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        const AboutParams *p = (const AboutParams *)lp;
        // The parameter block arrives only with WM_INITDIALOG, so the flag is kept as a window
        // property for the later WM_CTLCOLOR messages.
        SetProp(dialog, "AboxLook", (HANDLE)(uintptr_t)(p->three_d ? 1 : 0));
        BevelInit(dialog, p->three_d);
        SetDlgItemText(dialog, 100, p->title ? p->title : "");
        return TRUE;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, (int16_t)(uintptr_t)GetProp(dialog, "AboxLook"));
    case WM_COMMAND:
        if (wp == IDOK || wp == IDCANCEL) {
            // The property is removed before the dialog ends, as a window's properties should be
            // gone before it is destroyed.
            RemoveProp(dialog, "AboxLook");
            EndDialog(dialog, (int)wp);
        }
        return TRUE;
    }
    return FALSE;
}

void fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    RECT rect{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

ABOX_EXPORT void DisplayFrontBmp(HWND window, HDC dc, LPCSTR name, int flag) {
    if (!window || !dc)
        return;
    RECT cr;
    GetClientRect(window, &cr);
    const int w = 360, h = 180;
    // A 640 by 480 client area puts the card at 140, 150. In a smaller one the negative offset
    // becomes 0, so the card's top left corner stays in view.
    int x = (cr.right - w) / 2, y = (cr.bottom - h) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    // Saves the pen, brush, text colour and background mode changed below; RestoreDC puts them
    // back for the caller.
    int saved = SaveDC(dc);
    // A card with a shadow, a blue band and three stacked records.
    fill(dc, x + 6, y + 6, x + w + 6, y + h + 6, RGB(128, 128, 128));
    fill(dc, x, y, x + w, y + h, RGB(255, 255, 255));
    fill(dc, x, y, x + w, y + 44, RGB(0, 0, 128));
    for (int i = 0; i < 3; i++) {
        // Rows start 26 apart at y + 64, 90 and 116; the last ends at y + 134, level with the
        // yellow block.
        int ry = y + 64 + i * 26;
        fill(dc, x + 20, ry, x + 92, ry + 18, i == 1 ? RGB(0, 128, 128) : RGB(192, 192, 192));
        fill(dc, x + 100, ry + 7, x + 126, ry + 11, RGB(0, 0, 128));
    }
    fill(dc, x + 134, y + 64, x + 200, y + 134, RGB(255, 255, 0));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x, y, x + w, y + h);
    SetBkMode(dc, TRANSPARENT);
    LOGFONT lf{};
    // A negative height asks for the character height rather than the cell height.
    lf.lfHeight = -22;
    lf.lfWeight = 700;
    std::strcpy(lf.lfFaceName, "Helv");
    HFONT big = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, big);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT band{x + 12, y, x + w - 12, y + 44};
    DrawText(dc, name ? name : "", -1, &band, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // The font must be out of the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(big);
    if (flag) {
        SetTextColor(dc, RGB(0, 0, 0));
        RECT line{x + 210, y + 60, x + w - 10, y + 140};
        DrawText(dc, "Database records merged into documents", -1, &line, DT_WORDBREAK | DT_LEFT);
    }
    RestoreDC(dc, saved);
}

ABOX_EXPORT void DisplayAboutBox(HINSTANCE, HWND owner, LPCSTR title, int16_t three_d) {
    AboutParams p{title, three_d};
    DialogBoxParam(own_instance(), "ABOUTBOX", owner, about_proc, (LPARAM)&p);
}
