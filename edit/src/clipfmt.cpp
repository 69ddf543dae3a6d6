// Registration of the private clipboard formats (handed on to the window
// library with the undo code and the editing mode), the dialog base units
// measured at start-up, and the choice of what a paste takes from the
// clipboard.
#include "edit/clipfmt.h"

#include <cstring>
#include <vector>

#include "edit/edit.h"
#include "lmwinlib/clipboard.h"
#include "model/mdlstate.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

namespace {

// The measuring dialog: one push button of 40 x 80 units, whose size in
// pixels is ten base units each way.
enum { kButtonId = 100, kOkayString = 2688 };

void put16(std::vector<uint8_t> &t, uint16_t v) {
    t.push_back(static_cast<uint8_t>(v));
    t.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &t, uint32_t v) {
    put16(t, static_cast<uint16_t>(v));
    put16(t, static_cast<uint16_t>(v >> 16));
}
void put_text(std::vector<uint8_t> &t, const char *s) {
    t.insert(t.end(), s, s + std::strlen(s) + 1);
}

LRESULT BASEUNIT(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    RECT r{};
    if (HWND button = GetDlgItem(dialog, kButtonId)) {
        GetWindowRect(button, &r);
        clip_base_unit_x = static_cast<int16_t>((r.right - r.left + 1) / 10);
        clip_base_unit_y = static_cast<int16_t>((r.bottom - r.top + 1) / 10);
    }
    EndDialog(dialog, 1);
    return TRUE;
}

} // namespace

extern "C" {

uint16_t clip_format_ids[CLIPF_COUNT];

const char *clip_format_name(int index) {
    static const char *const kNames[CLIPF_COUNT] = {"LumatraFRAM_Format", "LumatraTAGS_Format",
                                                    "LumatraTEXT_Format", "LumatraGRAF_Format",
                                                    "LumatraTABL_Format"};
    return index >= 0 && index < CLIPF_COUNT ? kNames[index] : nullptr;
}

int16_t clip_base_unit_x = 0, clip_base_unit_y = 0;

void clip_register_formats(void) {
    for (int i = 0; i < CLIPF_COUNT; i++)
        clip_format_ids[i] = static_cast<uint16_t>(RegisterClipboardFormat(clip_format_name(i)));
    // The number is the library's own; it is passed as it stands.
    lmw_clipboard_register(&undo_code, clip_format_ids, &g_model.edit_mode, 47);
}

void clip_measure_base_units(void) {
    const LONG units = GetDialogBaseUnits();
    clip_base_unit_x = static_cast<int16_t>(LOWORD(units));
    clip_base_unit_y = static_cast<int16_t>(HIWORD(units));
    char okay[64];
    HINSTANCE instance = GetModuleHandle(nullptr);
    if (LoadString(instance, kOkayString, okay, sizeof okay) <= 0)
        msg_missing_string_alert(okay, sizeof okay, kOkayString);
    std::vector<uint8_t> t;
    put32(t, static_cast<uint32_t>(WS_POPUP | WS_DLGFRAME));
    t.push_back(1);
    for (uint16_t v : {0, 0, 80, 160})
        put16(t, v);
    t.push_back(0); // no menu
    t.push_back(0); // no class
    t.push_back(0); // no caption
    for (uint16_t v : {0, 0, 40, 80, static_cast<int>(kButtonId)})
        put16(t, v);
    put32(t, static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON));
    t.push_back(0x80); // a button
    put_text(t, okay);
    t.push_back(0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, t.size());
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p) {
        if (h)
            GlobalFree(h);
        return;
    }
    std::memcpy(p, t.data(), t.size());
    GlobalUnlock(h);
    DialogBoxIndirect(instance, h, nullptr, BASEUNIT);
    GlobalFree(h);
}

int16_t clip_available_kind(void) {
    for (int i = 0; i < CLIPF_COUNT; i++)
        if (clip_format_ids[i] && IsClipboardFormatAvailable(clip_format_ids[i]))
            return static_cast<int16_t>(i);
    static const UINT kPictures[] = {CF_METAFILEPICT, CF_DSPMETAFILEPICT, CF_BITMAP, CF_DIB};
    for (UINT f : kPictures)
        if (IsClipboardFormatAvailable(f))
            return CLIPK_FRAMES;
    if (IsClipboardFormatAvailable(CF_TEXT))
        return CLIPK_TEXT;
    return CLIPK_NONE;
}

} // extern "C"
