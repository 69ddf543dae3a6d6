// Objects of other programs on the output device: their pixel geometry on
// the device the page goes to, and their drawing on a printer, inside the
// window library's bracket for pictures drawn with Windows calls. A printer
// without a drawing context of its own (PostScript) receives the object as
// a picture: drawn into a bitmap of the device's resolution and placed.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "lmwin/app.h"
#include "lmwin/ole.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/print.h"
#include "model/chpfile.h"
#include "ole_internal.h"
#include "render/map.h"
#include "win/windows.h"

namespace {

// Microns in an inch.
constexpr int32_t MICRONS_PER_INCH = 25400;
// The bitmap of an object printed as a picture: at most this many pixels
// (a coarser bitmap is scaled up by the printer).
constexpr int64_t MAX_PIXELS = 4000000;
// The ground of that bitmap: a key colour the printer leaves unpainted, so
// that the frame's tint shows through where the object leaves it free.
const COLORREF OBJECT_GROUND = RGB(254, 254, 254);

// The object drawn into a bitmap over the device rectangle and placed on
// the printer workstation; 1 when placed. On a turned page the object is
// drawn upright and its bitmap turned into the device's direction: the
// page's x runs up the device.
int print_as_picture(int16_t ws, NEARPTR entry, const int16_t box[4], bool turned) {
    int64_t dw = (int64_t)box[2] - box[0] + 1, dh = (int64_t)box[3] - box[1] + 1;
    if (dw <= 0 || dh <= 0)
        return 1; // nothing of it shows
    int step = 1;
    while ((dw / step + 1) * (dh / step + 1) > MAX_PIXELS)
        step++;
    const int64_t pw = turned ? dh : dw, ph = turned ? dw : dh; // the object as the page has it
    int bw = (int)((pw + step - 1) / step), bh = (int)((ph + step - 1) / step);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, bw, bh) : nullptr;
    ReleaseDC(nullptr, screen);
    if (!bitmap) {
        if (dc)
            DeleteDC(dc);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH ground = CreateSolidBrush(OBJECT_GROUND);
    RECT all{0, 0, bw, bh};
    FillRect(dc, &all, ground);
    DeleteObject(ground);
    const int16_t inside[4] = {0, 0, (int16_t)(bw - 1), (int16_t)(bh - 1)};
    ole_draw_object(dc, entry, inside);
    SelectObject(dc, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bw;
    info.bmiHeader.biHeight = bh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    size_t stride = (((size_t)bw * 24 + 31) / 32) * 4;
    std::vector<uint8_t> dib(stride * (size_t)bh), rows((size_t)bw * 3 * (size_t)bh);
    int placed = 0;
    if (GetDIBits(dc, bitmap, 0, (UINT)bh, dib.data(), &info, DIB_RGB_COLORS) == bh) {
        // Bottom-up BGR to top-down RGB, in the device's direction.
        const int ow = turned ? bh : bw, oh = turned ? bw : bh;
        for (int y = 0; y < oh; y++) {
            uint8_t *out = rows.data() + (size_t)y * ow * 3;
            for (int x = 0; x < ow; x++) {
                const int bx = turned ? bw - 1 - y : x, by = turned ? x : y;
                const uint8_t *in = dib.data() + stride * (size_t)(bh - 1 - by) + 3 * (size_t)bx;
                out[3 * x] = in[2];
                out[3 * x + 1] = in[1];
                out[3 * x + 2] = in[0];
            }
        }
        LMW_PSIMAGE image{ow, oh, 8, 3, 0, ow * 3, rows.data()};
        image.key_rgb =
            (GetRValue(OBJECT_GROUND) << 16) | (GetGValue(OBJECT_GROUND) << 8) | GetBValue(OBJECT_GROUND);
        placed = lmw_ps_image(ws, box, &image);
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
    return placed;
}

} // namespace

extern "C" {

void ole_raster_setup(NEARPTR entry, int16_t ws) {
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d)
        return;
    int16_t dpi_x = 0, dpi_y = 0;
    lmw_device_dpi(ws, &dpi_x, &dpi_y);
    if (dpi_x <= 0 || dpi_y <= 0)
        return;
    d->pixels[0] = (uint16_t)(MICRONS_PER_INCH / dpi_x);
    d->pixels[1] = (uint16_t)(MICRONS_PER_INCH / dpi_y);
    // The object's bounds (0.01 mm) in the device's pixels.
    OLEREC *r = ole_record(d->ole);
    RECT b{};
    if (!r || !r->object || !g_ole.ready || g_ole.api.OleQueryBounds(r->object, &b) != OLE_OK)
        return;
    int32_t w = (int32_t)std::abs(b.right - b.left) * dpi_x / 2540;
    int32_t h = (int32_t)std::abs(b.bottom - b.top) * dpi_y / 2540;
    d->extent[0] = (uint16_t)std::clamp(w, 1, 32767);
    d->extent[1] = (uint16_t)std::clamp(h, 1, 32767);
}

int ole_print_object(int16_t ws, NEARPTR entry, const int16_t box[4]) {
    HDC dc = lmw_workstation_dc(ws);
    lmw_print_gdi(1);
    int drawn = 1;
    if (dc)
        ole_draw_object(dc, entry, box);
    else
        drawn = print_as_picture(ws, entry, box, rnd_map.rotated != 0);
    lmw_print_gdi(0);
    lmw_print_plate_content(0);
    return drawn;
}

} // extern "C"
