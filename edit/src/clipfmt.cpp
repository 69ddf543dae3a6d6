// Registration of the private clipboard formats and the choice of what a
// paste takes from the clipboard.
#include "edit/clipfmt.h"

#include "edit/edit.h"
#include "win/windows.h"

extern "C" {

uint16_t clip_format_ids[CLIPF_COUNT];

const char *clip_format_name(int index) {
    static const char *const kNames[CLIPF_COUNT] = {"LumatraFRAM_Format", "LumatraTAGS_Format",
                                                    "LumatraTEXT_Format", "LumatraGRAF_Format",
                                                    "LumatraTABL_Format"};
    return index >= 0 && index < CLIPF_COUNT ? kNames[index] : nullptr;
}

void clip_register_formats(void) {
    for (int i = 0; i < CLIPF_COUNT; i++)
        clip_format_ids[i] = static_cast<uint16_t>(RegisterClipboardFormat(clip_format_name(i)));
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
