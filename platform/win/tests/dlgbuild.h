// Dialog templates built in memory, in the Windows 3.x layout, the way
// programs build them at run time.
#pragma once

#include "win/windows.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wintest {

struct DlgBuilder {
    std::vector<uint8_t> bytes;
    size_t count_at = 4;
    void w16(int v) {
        bytes.push_back((uint8_t)(v & 0xFF));
        bytes.push_back((uint8_t)((v >> 8) & 0xFF));
    }
    void w32(DWORD v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void sz(const char *s) { bytes.insert(bytes.end(), s, s + std::strlen(s) + 1); }
    DlgBuilder(DWORD style, int x, int y, int cx, int cy, const char *caption, int points = 0,
               const char *face = nullptr) {
        if (face)
            style |= DS_SETFONT;
        w32(style);
        bytes.push_back(0);
        w16(x);
        w16(y);
        w16(cx);
        w16(cy);
        bytes.push_back(0); // no menu
        bytes.push_back(0); // the dialog class
        sz(caption);
        if (face) {
            w16(points);
            sz(face);
        }
    }
    // cls: 0x80 button ... 0x85 combo box.
    void item(int cls, const char *text, int id, int x, int y, int cx, int cy, DWORD style) {
        w16(x);
        w16(y);
        w16(cx);
        w16(cy);
        w16(id);
        w32(style | WS_CHILD | WS_VISIBLE);
        bytes.push_back((uint8_t)cls);
        sz(text);
        bytes.push_back(0);
        ++bytes[count_at];
    }
    HGLOBAL global() const {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        return h;
    }
};

enum { C_BUTTON = 0x80, C_EDIT, C_STATIC, C_LISTBOX, C_SCROLLBAR, C_COMBOBOX };

// Runs what is queued through the dialog manager of a modeless dialog.
inline void pump_dialog(HWND dlg) {
    MSG m;
    for (int guard = 0; guard < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
        if (m.message == WM_QUIT)
            break;
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
}

} // namespace wintest
