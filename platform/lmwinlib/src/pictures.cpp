// Picture services of the window library: device contexts on workstation
// surfaces, IMG files scaled into a device rectangle (the screen's picture
// drawing and the printer's bit-image escape share it), the device
// resolution, DCS image files (size from the EPS bounding box, drawn from
// their metafile preview) and the frame being drawn.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "render/img.h"
#include "vdi_internal.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace {

const int16_t kDpi = 96;

struct WsDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    cairo_surface_t *surface = nullptr;
};

std::map<int16_t, WsDc> &dcs() {
    static std::map<int16_t, WsDc> *m = new std::map<int16_t, WsDc>;
    return *m;
}

uint16_t picture_frame = 0;
int16_t picture_ws = 0;
int16_t gdi_pictures = 0; // brackets of ordinal 92 open

void drop_dc(WsDc &d) {
    if (d.dc) {
        SelectObject(d.dc, d.old);
        DeleteDC(d.dc);
    }
    if (d.bitmap)
        DeleteObject(d.bitmap);
    d = WsDc{};
}

// The 16 colours of a 4-plane picture by IMG colour number (the bits of the
// reference colour's index in reverse order).
uint32_t img_colour(unsigned number) {
    static const uint32_t reference[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                           0xFFFF00, 0xFF00FF, 0x808080, 0x000000, 0x800000, 0x008000,
                                           0x000080, 0x008080, 0x808000, 0x800080};
    unsigned i = 0;
    for (int k = 0; k < 4; ++k)
        if (number & (1u << k))
            i |= 8u >> k;
    return reference[i & 15];
}

uint32_t pixel_of(const IMGDECODER &d, const uint8_t *line, uint32_t x) {
    if (img_is_rgb(&d.hdr)) {
        const uint8_t *p = line + 3 * x;
        return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
    const uint8_t mask = (uint8_t)(0x80 >> (x & 7));
    if (d.hdr.planes == 1)
        return (line[x >> 3] & mask) ? 0x000000 : 0xFFFFFF;
    unsigned n = 0;
    for (unsigned p = 0; p < d.hdr.planes; ++p)
        if (line[p * d.plane_bytes + (x >> 3)] & mask)
            n |= 1u << p;
    if (d.hdr.planes <= 4)
        return img_colour(n);
    // More planes: a grey level of the value.
    uint32_t g = 255 - (n * 255) / ((1u << d.hdr.planes) - 1);
    return g << 16 | g << 8 | g;
}

uint32_t read_le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The bytes of a file section, bounded by the file; false when it cannot be read.
bool read_section(int h, uint32_t at, uint32_t len, std::vector<uint8_t> *out) {
    uint32_t end = 0;
    if (dos_seek(h, 0, DOS_SEEK_END, &end) != DOSERR_NONE || at > end || len > end - at || len > (16u << 20))
        return false;
    uint32_t pos = 0, done = 0;
    out->resize(len);
    return dos_seek(h, (int32_t)at, DOS_SEEK_SET, &pos) == DOSERR_NONE &&
           dos_read(h, out->data(), len, &done) == DOSERR_NONE && done == len;
}

// The header of a DOS EPS file (read as 32 bytes): the places and lengths
// of its PostScript, metafile and TIFF sections; false when it has none.
bool eps_header(int h, uint32_t v[6]) {
    uint8_t head[32];
    uint32_t done = 0, pos = 0;
    if (dos_seek(h, 0, DOS_SEEK_SET, &pos) != DOSERR_NONE || dos_read(h, head, 32, &done) != DOSERR_NONE ||
        done != 32)
        return false;
    if (head[0] != 0xC5 || head[1] != 0xD0 || head[2] != 0xD3 || head[3] != 0xC6)
        return false;
    for (int i = 0; i < 6; ++i)
        v[i] = read_le32(head + 4 + 4 * i);
    return true;
}

// Draws the metafile preview of a DCS image file into the rectangle.
int16_t draw_dcs_preview(int16_t ws, const char *name, const int16_t *r) {
    int h = -1;
    if (dos_open(name, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return 0;
    uint32_t v[6];
    std::vector<uint8_t> wmf;
    bool ok = eps_header(h, v) && v[3] >= 18 && read_section(h, v[2], v[3], &wmf);
    dos_close(h);
    if (!ok)
        return 0;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (DWORD)wmf.size());
    if (!mem)
        return 0;
    std::memcpy(GlobalLock(mem), wmf.data(), wmf.size());
    GlobalUnlock(mem);
    HMETAFILE mf = SetMetaFileBits(mem);
    HDC dc = lmw_workstation_dc(ws);
    if (!mf || !dc) {
        if (mf)
            DeleteMetaFile(mf);
        else
            GlobalFree(mem);
        return 0;
    }
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrg(dc, r[0], r[1]);
    SetViewportExt(dc, r[2] - r[0] + 1, r[3] - r[1] + 1);
    BOOL played = PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);
    DeleteMetaFile(mf);
    return played ? 1 : 0;
}

} // namespace

extern "C" {

HDC lmw_workstation_dc(int16_t handle) {
    cairo_surface_t *s = lmw_vdi_surface(handle);
    if (!s)
        return nullptr;
    WsDc &d = dcs()[handle];
    if (d.dc && d.surface == s)
        return d.dc;
    drop_dc(d);
    d.bitmap = win_bitmap_on_surface(s);
    d.dc = d.bitmap ? CreateCompatibleDC(nullptr) : nullptr;
    if (!d.dc) {
        drop_dc(d);
        return nullptr;
    }
    d.old = SelectObject(d.dc, d.bitmap);
    d.surface = s;
    return d.dc;
}

int16_t lmw_draw_img(int16_t handle, const char *name, const int16_t *rect, int16_t keep_aspect,
                     int16_t h_align, int16_t v_align) {
    cairo_surface_t *s = lmw_vdi_surface(handle);
    if (!s || !name || !rect)
        return 0;
    int h = -1;
    if (dos_open(name, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return 0;
    IMGDECODER dec;
    if (!img_decoder_open(&dec, img_source_dos(&h))) {
        dos_close(h);
        return 0;
    }
    int x1 = std::min(rect[0], rect[2]), x2 = std::max(rect[0], rect[2]);
    int y1 = std::min(rect[1], rect[3]), y2 = std::max(rect[1], rect[3]);
    int dw = x2 - x1 + 1, dh = y2 - y1 + 1;
    const int sw = dec.hdr.line_width, sh = dec.hdr.lines;
    if (keep_aspect) {
        // The picture's size in microns decides its proportions.
        double pw = (double)sw * std::max<uint16_t>(dec.hdr.pixel_w, 1);
        double ph = (double)sh * std::max<uint16_t>(dec.hdr.pixel_h, 1);
        int fw = dw, fh = (int)(dw * ph / pw + 0.5);
        if (fh > dh) {
            fh = dh;
            fw = (int)(dh * pw / ph + 0.5);
        }
        fw = std::max(fw, 1);
        fh = std::max(fh, 1);
        x1 += h_align == 1 ? (dw - fw) / 2 : h_align == 2 ? dw - fw : 0;
        y1 += v_align == 1 ? (dh - fh) / 2 : v_align == 2 ? dh - fh : 0;
        dw = fw;
        dh = fh;
    }
    cairo_surface_flush(s);
    uint8_t *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    // Pixels go only where the workstation's clip lets drawing go: a
    // cropped picture stays inside its frame.
    int cx1 = 0, cy1 = 0, cx2 = width - 1, cy2 = height - 1;
    int16_t clip[4];
    if (lmw_vdi_clip_rect(handle, clip)) {
        cx1 = std::max<int>(cx1, clip[0]);
        cy1 = std::max<int>(cy1, clip[1]);
        cx2 = std::min<int>(cx2, clip[2]);
        cy2 = std::min<int>(cy2, clip[3]);
    }
    // Source column of every device column (nearest pixel).
    std::vector<uint32_t> col((size_t)dw);
    for (int i = 0; i < dw; ++i)
        col[(size_t)i] = (uint32_t)((int64_t)i * sw / dw);
    const uint8_t *line = nullptr;
    int next_row = 0; // the first device row not yet filled
    for (int y = 0; y < sh && next_row < dh; ++y) {
        if (!img_decoder_next(&dec, &line))
            break; // what was decoded stays drawn
        // Device rows whose source line is y.
        while (next_row < dh && (int64_t)next_row * sh / dh == y) {
            int dy = y1 + next_row++;
            if (dy < cy1 || dy > cy2)
                continue;
            uint32_t *row = reinterpret_cast<uint32_t *>(data + (size_t)dy * stride);
            for (int i = 0; i < dw; ++i) {
                int dx = x1 + i;
                if (dx >= cx1 && dx <= cx2)
                    row[dx] = 0xFF000000u | pixel_of(dec, line, col[(size_t)i]);
            }
        }
    }
    cairo_surface_mark_dirty(s);
    dos_close(h);
    return 1;
}

int16_t lmw_draw_picture_file(const char *name, const int16_t *block) {
    if (!name || !block)
        return 0;
    int16_t ws = picture_ws ? picture_ws : lmw_screen_handle();
    if (block[6] == 1)
        return draw_dcs_preview(ws, name, block);
    return lmw_draw_img(ws, name, block, 0, 0, 0);
}

void lmw_device_dpi(int16_t handle, int16_t *x_dpi, int16_t *y_dpi) {
    // A printer prints at its own resolution; the screen and the memory
    // workstations show pixels of the screen.
    int printer = lmw_ps_dpi(handle);
    int16_t dpi = static_cast<int16_t>(printer > 0 ? printer : kDpi);
    if (x_dpi)
        *x_dpi = dpi;
    if (y_dpi)
        *y_dpi = dpi;
}

int16_t lmw_picture_size(const char *name, int16_t *width, int16_t *height, int16_t *x_dpi, int16_t *y_dpi) {
    int16_t w = 0, hgt = 0;
    int h = -1;
    if (name && dos_open(name, DOS_OPEN_READ, &h) == DOSERR_NONE) {
        uint32_t v[6];
        std::vector<uint8_t> ps;
        if (eps_header(h, v) && read_section(h, v[0], std::min<uint32_t>(v[1], 65536), &ps)) {
            std::string text(ps.begin(), ps.end());
            size_t at = text.find("%%BoundingBox:");
            double llx, lly, urx, ury;
            if (at != std::string::npos &&
                std::sscanf(text.c_str() + at + 14, "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) == 4 &&
                urx > llx && ury > lly && urx - llx < 32768 && ury - lly < 32768) {
                w = (int16_t)(urx - llx + 0.5);
                hgt = (int16_t)(ury - lly + 0.5);
            }
        }
        dos_close(h);
    }
    bool ok = w > 0 && hgt > 0;
    if (width)
        *width = ok ? w : 0;
    if (height)
        *height = ok ? hgt : 0;
    if (x_dpi)
        *x_dpi = ok ? 72 : 0;
    if (y_dpi)
        *y_dpi = ok ? 72 : 0;
    return ok ? 1 : 0;
}

void lmw_picture_frame(uint16_t frame, int16_t workstation) {
    picture_frame = frame;
    picture_ws = workstation;
}

uint16_t lmw_picture_frame_current(void) {
    return picture_frame;
}

int lmw_img_read_rows(const char *path, LMW_PSIMAGE *image) {
    if (!path || !image)
        return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return 0;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() < (64u << 20))
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    IMGMEMORY mem;
    IMGDECODER dec;
    if (!img_decoder_open(&dec, img_source_memory(&mem, bytes.data(), bytes.size())))
        return 0;
    const uint32_t w = dec.hdr.line_width, h = dec.hdr.lines;
    const bool mono = dec.hdr.planes == 1 && !img_is_rgb(&dec.hdr);
    const uint32_t stride = mono ? (w + 7) / 8 : w * 3;
    if ((uint64_t)stride * h > (256u << 20))
        return 0;
    // White where the data ends early.
    uint8_t *rows = new (std::nothrow) uint8_t[(size_t)stride * h];
    if (!rows)
        return 0;
    std::memset(rows, mono ? 0x00 : 0xFF, (size_t)stride * h);
    const uint8_t *line = nullptr;
    for (uint32_t y = 0; y < h && img_decoder_next(&dec, &line); ++y) {
        uint8_t *out = rows + (size_t)y * stride;
        if (mono) {
            std::memcpy(out, line, stride);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t rgb = pixel_of(dec, line, x);
            out[3 * x] = (uint8_t)(rgb >> 16);
            out[3 * x + 1] = (uint8_t)(rgb >> 8);
            out[3 * x + 2] = (uint8_t)rgb;
        }
    }
    const int16_t bits = mono ? 1 : 8, channels = mono ? 1 : 3;
    *image = LMW_PSIMAGE{(int32_t)w, (int32_t)h, bits, channels, 1, (int32_t)stride, rows};
    return 1;
}

void lmw_img_release_rows(LMW_PSIMAGE *image) {
    if (!image)
        return;
    delete[] image->data;
    image->data = nullptr;
}

void lmw_print_gdi(int16_t on) {
    lmw_print_note_picture_call(on ? "92:1" : "92:0");
    if (on)
        gdi_pictures++;
    else if (gdi_pictures > 0)
        gdi_pictures--;
}

int16_t lmw_print_gdi_state(void) {
    return gdi_pictures;
}

void lmw_pictures_reset(void) {
    for (auto &e : dcs())
        drop_dc(e.second);
    dcs().clear();
    picture_frame = 0;
    picture_ws = 0;
    gdi_pictures = 0;
}

} // extern "C"

// The bit-image escape: the rectangle in ptsin, aspect, scales and
// alignments in intin[0..4], the file name one character a word from intin[5].
void lmw_vdi_bit_image(LMW_WS *ws, VDIPB *pb) {
    char name[DOS_MAXPATH];
    int n = std::min<int>(pb->contrl[3] - 5, (int)sizeof name - 1);
    int k = 0;
    for (; k < n && pb->intin[5 + k]; ++k)
        name[k] = (char)pb->intin[5 + k];
    name[k] = 0;
    lmw_draw_img(ws->handle, name, pb->ptsin, pb->intin[0], pb->intin[3], pb->intin[4]);
}
