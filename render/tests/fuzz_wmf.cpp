// Fuzz target: the metafile player over any bytes, on a small colour bitmap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/pic.h"
#include "win/memory.h"
#include "fuzz_accept.h"

// Plays the input as a metafile into a 48 by 32 bitmap, whose device context is kept from one
// input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 65536)
        return 0;
    static HDC dc = nullptr;
    if (!dc) {
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, CreateBitmap(48, 32, 1, 24, nullptr));
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (DWORD)size);
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    HMETAFILE mf = SetMetaFileBits(h);
    if (mf)
        fuzz_accepted();
    RECT r{2, 2, 45, 29};
    // Runs even when no metafile was made, so the player also meets a null handle.
    pic_delete_metafile(pic_play_metafile(dc, mf, nullptr, &r));
    return 0;
}
