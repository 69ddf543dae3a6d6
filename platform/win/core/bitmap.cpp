// Bitmaps, device-independent bitmaps, icons and cursors.
#include "gdi_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace win {

namespace {

// Pixels are stored as 32-bit words whatever the depth; bpp just records whether the bitmap counts
// as monochrome. Sizes outside 1..16384 give null, which callers have to check.
Bitmap *bitmap_new(int w, int h, bool mono) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return nullptr;
    Bitmap *b = new Bitmap;
    b->type = GT_BITMAP;
    b->w = w;
    b->h = h;
    b->bpp = mono ? 1 : 24;
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
        delete b;
        return nullptr;
    }
    // New bitmaps start black, as in GDI.
    std::memset(cairo_image_surface_get_data(b->surface), 0,
                (size_t)cairo_image_surface_get_stride(b->surface) * h);
    uint32_t *p = (uint32_t *)cairo_image_surface_get_data(b->surface);
    // Cairo gives the stride in bytes, so dividing by 4 yields the step in pixels, which need not
    // equal w.
    int stride = cairo_image_surface_get_stride(b->surface) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[(size_t)y * stride + x] = 0xFF000000u;
    // Cairo has to be told when pixels were written behind its back, or it may go on using cached
    // contents.
    cairo_surface_mark_dirty(b->surface);
    obj_register(b);
    return b;
}

// The offset is added to the byte pointer before the cast because the stride is in bytes. Row 0 is
// the top, and the caller must keep y within 0..h-1.
uint32_t *row_of(Bitmap *b, int y) {
    return (uint32_t *)(cairo_image_surface_get_data(b->surface) +
                        (size_t)y * cairo_image_surface_get_stride(b->surface));
}

// What dib_parse learns about a DIB. For depths up to 8, colors ends up with exactly 2^bpp
// entries, so dib_pixel can index it with whatever value the bits hold; for 24 and 32 bits it
// stays empty.
struct DibInfo {
    int w = 0, h = 0;
    bool top_down = false;
    int bpp = 0;
    DWORD compression = 0;
    std::vector<uint32_t> colors; // 0x00RRGGBB
    size_t header_size = 0;       // header plus colour table
    size_t stride = 0;
};

uint16_t rd16(const uint8_t *p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t *p) {
    // The top byte is widened to unsigned before the shift, as shifting it into the sign bit of an
    // int would go wrong.
    return (uint32_t)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
}

// Reads a DIB header and colour table; size is what may be read of info.
bool dib_parse(const uint8_t *info, size_t size, UINT usage, const DC *dc, DibInfo *out) {
    if (!info || size < 12)
        return false;
    uint32_t hs = rd32(info);
    size_t entry = 4;
    // The 12-byte core header has 16-bit dimensions and colour entries of three bytes instead of
    // four.
    if (hs == 12) {
        out->w = rd16(info + 4);
        int h = (int16_t)rd16(info + 6);
        out->h = std::abs(h);
        out->top_down = h < 0;
        out->bpp = rd16(info + 10);
        entry = 3;
    } else if (hs >= 40 && size >= 40) {
        int32_t w = (int32_t)rd32(info + 4), h = (int32_t)rd32(info + 8);
        // INT32_MIN is refused because its absolute value doesn't fit in an int. Other negative
        // heights mean that the rows run from the top down.
        if (w <= 0 || h == 0 || h == INT32_MIN)
            return false;
        out->w = w;
        out->h = std::abs(h);
        out->top_down = h < 0;
        out->bpp = rd16(info + 14);
        out->compression = rd32(info + 16);
    } else {
        return false;
    }
    // These are the limits of bitmap_new, and they also keep the later stride calculation small.
    if (out->w <= 0 || out->h <= 0 || out->w > 16384 || out->h > 16384)
        return false;
    if (out->bpp != 1 && out->bpp != 4 && out->bpp != 8 && out->bpp != 24 && out->bpp != 32)
        return false;
    if (out->compression != BI_RGB)
        return false;
    size_t ncolors = 0;
    if (out->bpp <= 8) {
        ncolors = (size_t)1 << out->bpp;
        if (hs >= 40) {
            uint32_t used = rd32(info + 32);
            // The header can shorten the colour table but not lengthen it: a 4-bit DIB claiming
            // 500 colours still gets 16.
            if (used > 0 && used < ncolors)
                ncolors = used;
        }
    }
    // With DIB_PAL_COLORS the table holds 16-bit palette indices instead of colours, so its
    // entries take two bytes with either header.
    size_t table_bytes = ncolors * (usage == DIB_PAL_COLORS ? 2 : entry);
    // The header size comes from the data. It is compared with size first so that the subtraction
    // can't wrap around.
    if (size < hs || size - hs < table_bytes)
        return false;
    const uint8_t *t = info + hs;
    for (size_t i = 0; i < ncolors; ++i) {
        if (usage == DIB_PAL_COLORS) {
            UINT idx = rd16(t + 2 * i);
            // A palette index means something only together with a DC; without one, colour value 0
            // stands in.
            COLORREF c = dc ? resolve_color(dc, PALETTEINDEX(idx)) : 0;
            out->colors.push_back(color_to_pixel(c));
        } else {
            const uint8_t *q = t + entry * i;
            out->colors.push_back(((uint32_t)q[2] << 16) | ((uint32_t)q[1] << 8) | q[0]);
        }
    }
    // Fills a shortened table with black. If a 4-bit DIB supplies 3 colours, a pixel value of 9
    // then reads 0 instead of running past the end.
    if (out->bpp <= 8)
        out->colors.resize((size_t)1 << out->bpp, 0);
    out->header_size = hs + table_bytes;
    // DIB rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, which round up to 128 bits
    // or 16 bytes.
    out->stride = (((size_t)out->w * out->bpp + 31) / 32) * 4;
    return true;
}

// Gives one pixel as 0x00RRGGBB. Packed pixels start at the high bits: at 1 bit, x = 10 is bit 5
// of byte 1, and at 4 bits an even x takes the upper half of its byte. The caller must supply a
// complete row and keep x below d.w.
uint32_t dib_pixel(const DibInfo &d, const uint8_t *row, int x) {
    switch (d.bpp) {
    case 1:
        return d.colors[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
        return d.colors[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
    case 8:
        return d.colors[row[x]];
    case 24:
        return ((uint32_t)row[3 * x + 2] << 16) | ((uint32_t)row[3 * x + 1] << 8) | row[3 * x];
    default:
        return ((uint32_t)row[4 * x + 2] << 16) | ((uint32_t)row[4 * x + 1] << 8) | row[4 * x];
    }
}

// Copies DIB scan lines start..start+lines (counted from the bottom) into bitmap b.
int dib_to_bitmap(Bitmap *b, const DibInfo &d, const uint8_t *bits, size_t bits_size, UINT start,
                  UINT lines) {
    if (!bits)
        return 0;
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        int src_line = (int)(start + i); // from the bottom for a bottom-up DIB
        if (src_line >= d.h)
            break;
        // The buffer begins with line start, so the source offset counts from i while the
        // destination row counts from start + i.
        size_t off = (size_t)i * d.stride;
        // A row that isn't wholly inside the buffer ends the copy, so short data leaves the
        // remaining rows as they were and lowers the returned count.
        if (off + d.stride > bits_size)
            break;
        int y = d.top_down ? src_line : d.h - 1 - src_line;
        if (y < 0 || y >= b->h)
            continue;
        uint32_t *row = row_of(b, y);
        for (int x = 0; x < std::min(d.w, b->w); ++x) {
            uint32_t v = dib_pixel(d, bits + off, x);
            // Monochrome bitmaps take white from an average channel value of 128 upwards: 0x808080
            // sums to 384 and turns white, 0x7F7F7F sums to 381 and turns black.
            if (b->bpp == 1)
                v = ((((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255)) >= 384) ? 0xFFFFFF : 0;
            row[x] = 0xFF000000u | v;
        }
        ++done;
    }
    cairo_surface_mark_dirty(b->surface);
    return done;
}

const uint32_t k_vga16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                              0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The fixed palettes that GetDIBits writes out and nearest_index matches against; both must use
// this function so that indices and colour table agree. At 8 bits, index 100 splits into 2, 4, 4
// and gives 0x66CCCC, while the grays run from 0 at index 216 to 255 at index 255.
uint32_t palette_entry(int bpp, int i) {
    if (bpp == 1)
        return i ? 0xFFFFFF : 0;
    if (bpp == 4)
        return k_vga16[i & 15];
    // 8 bits: a 6x6x6 cube, then grays.
    if (i < 216)
        return ((uint32_t)(i / 36 * 51) << 16) | ((uint32_t)(i / 6 % 6 * 51) << 8) | (uint32_t)(i % 6 * 51);
    int g = (i - 216) * 255 / 39;
    return ((uint32_t)g << 16) | ((uint32_t)g << 8) | (uint32_t)g;
}

// Searches the palette for the smallest squared distance in RGB. The strict comparison keeps the
// lowest index on a tie, so black is index 0 at 8 bits although index 216 is black too. An exact
// match ends the search early.
int nearest_index(int bpp, uint32_t v) {
    int n = 1 << bpp, best = 0;
    long bestd = LONG_MAX;
    for (int i = 0; i < n; ++i) {
        uint32_t c = palette_entry(bpp, i);
        long dr = (long)((c >> 16) & 255) - (long)((v >> 16) & 255);
        long dg = (long)((c >> 8) & 255) - (long)((v >> 8) & 255);
        long db = (long)(c & 255) - (long)(v & 255);
        long dd = dr * dr + dg * dg + db * db;
        if (dd < bestd) {
            bestd = dd;
            best = i;
            if (!dd)
                break;
        }
    }
    return best;
}

} // namespace

// Hands out the surface without adding a cairo reference, so callers must not destroy it.
cairo_surface_t *bitmap_surface(HBITMAP bmp) {
    Bitmap *b = obj_as<Bitmap>(bmp, GT_BITMAP);
    return b ? b->surface : nullptr;
}

// Takes a packed DIB, in which the pixels directly follow the header and colour table. The result
// has 24 bits whatever the source depth, and rows missing from the data stay black.
HBITMAP bitmap_from_dib(const uint8_t *dib, size_t size) {
    DibInfo d;
    if (!dib_parse(dib, size, DIB_RGB_COLORS, nullptr, &d))
        return nullptr;
    Bitmap *b = bitmap_new(d.w, d.h, false);
    if (!b)
        return nullptr;
    // The subtraction can't wrap, since dib_parse has checked that header and table fit into size.
    dib_to_bitmap(b, d, dib + d.header_size, size - d.header_size, 0, (UINT)d.h);
    return (HBITMAP)b;
}

} // namespace win

using namespace win;

namespace {

// An icon or cursor as a pair of bitmaps that DrawIcon combines. For system icons the inherited
// type field holds the id under which system_icon finds them again.
struct Icon : GdiObj {
    HBITMAP color = nullptr;
    HBITMAP mask = nullptr; // AND mask: white where the screen shows through
    int w = 32, h = 32;
    bool system = false;
};

// The vector is never deleted, so it stays usable while other static objects are being destroyed
// at exit.
std::vector<Icon *> &g_icons = *new std::vector<Icon *>;

// Compares the handle with the known pointers and doesn't dereference it, so a stale or foreign
// handle simply yields null.
Icon *icon_from(HICON h) {
    for (Icon *i : g_icons)
        if ((HICON)i == h)
            return i;
    return nullptr;
}

// The outline of a system icon: the stop sign's octagon, the application's
// window, or the round sign of the others.
void icon_outline(cairo_t *c, int id) {
    if (id == 32513) {
        for (int k = 0; k < 8; ++k) {
            // Starting at 22.5 degrees puts flat sides at the top, bottom, left and right of the
            // octagon instead of corners.
            double a = (k * 45 + 22.5) * 3.14159265358979 / 180;
            double x = 16 + 15.5 * std::cos(a), y = 16 + 15.5 * std::sin(a);
            k ? cairo_line_to(c, x, y) : cairo_move_to(c, x, y);
        }
        cairo_close_path(c);
    } else if (id == 32512) {
        cairo_rectangle(c, 2, 4, 28, 24);
    } else {
        cairo_arc(c, 16, 16, 15, 0, 2 * 3.14159265358979);
    }
}

// The sign's mark: "STOP", "?", "!" or "i" in the middle.
void icon_mark(cairo_t *c, int id) {
    // The shapes are added to the current path, so the caller must have emptied it first or the
    // outline would be painted along with the mark.
    switch (id) {
    case 32513: // hand: the stop sign's word in white
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_rectangle(c, 3, 12, 26, 1);
        cairo_rectangle(c, 3, 20, 26, 1);
        cairo_fill(c);
        break;  // the word itself is drawn as text, by system_icon
    case 32514: // question: a white question mark
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_set_line_width(c, 3);
        // The angles are radians and run clockwise on the screen: from the upper left over the top
        // to a little below the right-hand side, which forms the hook of the question mark.
        cairo_arc(c, 16, 12, 5, 3.6, 6.9);
        cairo_stroke(c);
        cairo_rectangle(c, 15, 16, 3, 4);
        cairo_rectangle(c, 15, 22, 3, 3);
        cairo_fill(c);
        break;
    case 32515: // exclamation: a black exclamation mark
        cairo_set_source_rgb(c, 0, 0, 0);
        cairo_rectangle(c, 14, 6, 4, 13);
        cairo_rectangle(c, 14, 22, 4, 4);
        cairo_fill(c);
        break;
    case 32516: // asterisk, information: a white "i"
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_rectangle(c, 14, 6, 4, 4);
        cairo_rectangle(c, 14, 12, 4, 13);
        cairo_rectangle(c, 12, 12, 2, 2);
        cairo_rectangle(c, 12, 23, 8, 2);
        cairo_fill(c);
        break;
    case 32512: // application: a window with its caption
        cairo_set_source_rgb(c, 0, 0, 0.5);
        cairo_rectangle(c, 3, 5, 26, 5);
        cairo_fill(c);
        break;
    default:
        break;
    }
}

// A system icon or cursor, 32 by 32, drawn in the system's colours with
// sharp edges: the red stop sign, the green question, the yellow
// exclamation and the blue information sign of message boxes and alerts.
Icon *system_icon(int id) {
    // Each id is drawn once and then shared, so loading the same icon again returns the same
    // handle.
    for (Icon *i : g_icons)
        if (i->system && i->type == id)
            return i;
    Icon *ic = new Icon;
    ic->type = id;
    ic->system = true;
    ic->color = CreateBitmap(32, 32, 1, 24, nullptr);
    ic->mask = CreateBitmap(32, 32, 1, 1, nullptr);
    cairo_surface_t *cs = bitmap_surface(ic->color), *ms = bitmap_surface(ic->mask);
    cairo_t *m = cairo_create(ms);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    // The mask starts white, which keeps the screen, and the outline is filled with black where
    // the icon is to cover it.
    cairo_set_source_rgb(m, 1, 1, 1);
    cairo_paint(m);
    cairo_set_source_rgb(m, 0, 0, 0);
    icon_outline(m, id);
    cairo_fill(m);
    cairo_destroy(m);
    cairo_t *c = cairo_create(cs);
    cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
    // Outside the outline the colour bitmap has to be black, because DrawIcon combines it by XOR
    // and anything else would tint the screen there.
    cairo_set_source_rgb(c, 0, 0, 0);
    cairo_paint(c);
    // Grey remains for ids that none of the cases names.
    double r = 0.5, g = 0.5, b = 0.5;
    switch (id) {
    case 32512:
        r = g = b = 1;
        break;
    case 32513:
        r = 1, g = 0, b = 0;
        break;
    case 32514:
        r = 0, g = 0.5, b = 0;
        break;
    case 32515:
        r = 1, g = 1, b = 0;
        break;
    case 32516:
        r = 0, g = 0, b = 1;
        break;
    default:
        break;
    }
    cairo_set_source_rgb(c, r, g, b);
    icon_outline(c, id);
    // The path is kept for the border, which just the application window gets. The other branch
    // drops it so that icon_mark begins with an empty path.
    cairo_fill_preserve(c);
    cairo_set_source_rgb(c, 0, 0, 0);
    cairo_set_line_width(c, 1);
    if (id == 32512)
        cairo_stroke(c);
    else
        cairo_new_path(c);
    icon_mark(c, id);
    cairo_destroy(c);
    cairo_surface_mark_dirty(cs);
    cairo_surface_mark_dirty(ms);
    if (id == 32513) {
        // "STOP" across the sign, in the small bold face of dialogs.
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old_bmp = SelectObject(mem, ic->color);
        HFONT f = CreateFont(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Helv");
        HGDIOBJ old_font = SelectObject(mem, f);
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(255, 255, 255));
        SIZE sz{};
        GetTextExtentPoint(mem, "STOP", 4, &sz);
        // Half the measured extent is taken off the centre at 16, so the word stays centred
        // whatever size the font really has.
        TextOut(mem, 16 - sz.cx / 2, 16 - sz.cy / 2, "STOP", 4);
        // The font is deselected before it is deleted, and the bitmap before the DC goes, since
        // GDI objects must not be deleted while selected and DrawIcon later selects this bitmap
        // into a DC of its own.
        SelectObject(mem, old_font);
        DeleteObject(f);
        SelectObject(mem, old_bmp);
        DeleteDC(mem);
    }
    g_icons.push_back(ic);
    return ic;
}

// An icon or cursor resource: an .ico or .cur file's bytes; the first image is used.
Icon *icon_from_file_bytes(const std::vector<uint8_t> &f, bool cursor) {
    // The smallest file has a directory header of 6 bytes and one entry of 16.
    if (f.size() < 6 + 16)
        return nullptr;
    uint16_t kind = (uint16_t)(f[2] | (f[3] << 8)), count = (uint16_t)(f[4] | (f[5] << 8));
    if (count == 0 || kind != (cursor ? 2 : 1))
        return nullptr;
    const uint8_t *e = f.data() + 6;
    uint32_t size = (uint32_t)(e[8] | (e[9] << 8) | (e[10] << 16) | ((uint32_t)e[11] << 24));
    uint32_t off = (uint32_t)(e[12] | (e[13] << 8) | (e[14] << 16) | ((uint32_t)e[15] << 24));
    // Comparing size with what is left after off avoids the overflow that off + size could cause.
    // The minimum of 40 covers the fixed header offsets read below.
    if (off > f.size() || size > f.size() - off || size < 40)
        return nullptr;
    // The image is copied because its height field gets changed.
    std::vector<uint8_t> dib(f.begin() + off, f.begin() + off + size);
    // The image holds the colour bits and the mask: its height is doubled.
    int32_t h2 = (int32_t)(dib[8] | (dib[9] << 8) | (dib[10] << 16) | ((uint32_t)dib[11] << 24));
    int32_t w = (int32_t)(dib[4] | (dib[5] << 8) | (dib[6] << 16) | ((uint32_t)dib[7] << 24));
    int32_t h = h2 / 2;
    if (w <= 0 || h <= 0 || w > 256 || h > 256)
        return nullptr;
    // With the single height written back, bitmap_from_dib builds a bitmap of the visible size and
    // reads just the colour rows; the mask rows behind them stay in dib for the loop below.
    dib[8] = (uint8_t)h;
    dib[9] = (uint8_t)(h >> 8);
    dib[10] = dib[11] = 0;
    HBITMAP color = bitmap_from_dib(dib.data(), dib.size());
    if (!color)
        return nullptr;
    Icon *ic = new Icon;
    ic->color = color;
    ic->w = w;
    ic->h = h;
    // The mask follows the colour bits, one bit a pixel.
    uint16_t bpp = (uint16_t)(dib[14] | (dib[15] << 8));
    // The colour count must follow the same rule as in dib_parse, or the mask would be looked for
    // at the wrong offset.
    uint32_t ncol = bpp <= 8 ? (1u << bpp) : 0;
    uint32_t clr_used = (uint32_t)(dib[32] | (dib[33] << 8) | (dib[34] << 16) | ((uint32_t)dib[35] << 24));
    if (clr_used && clr_used < ncol)
        ncol = clr_used;
    size_t hs = (size_t)(dib[0] | (dib[1] << 8)) + 4 * ncol;
    size_t cstride = (((size_t)w * bpp + 31) / 32) * 4, mstride = (((size_t)w + 31) / 32) * 4;
    // For a 32 by 32 icon at 4 bits the table ends at 40 + 64 = 104, the colour rows take 16 * 32
    // = 512 bytes, and the mask begins at 616.
    size_t moff = hs + cstride * (size_t)h;
    ic->mask = CreateBitmap(w, h, 1, 1, nullptr);
    cairo_surface_t *ms = bitmap_surface(ic->mask);
    uint32_t *mp = (uint32_t *)cairo_image_surface_get_data(ms);
    int mst = cairo_image_surface_get_stride(ms) / 4;
    for (int y = 0; y < h; ++y) {
        // Mask rows are stored from the bottom up, so row 0 of the bitmap reads the last one.
        size_t ro = moff + (size_t)(h - 1 - y) * mstride;
        for (int x = 0; x < w; ++x) {
            // Mask bits beyond the end of the data count as 0, which makes those pixels opaque.
            bool bit =
                ro + (size_t)(x >> 3) < dib.size() && ((dib[ro + (size_t)(x >> 3)] >> (7 - (x & 7))) & 1);
            mp[(size_t)y * mst + x] = bit ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    cairo_surface_mark_dirty(ms);
    g_icons.push_back(ic);
    return ic;
}

} // namespace

namespace win {
// Icons hold bitmaps: they go when the drawing objects go.
void icons_reset(void) {
    // Frees the records but doesn't delete the bitmaps by their handles. Icon handles given out
    // earlier are no longer valid afterwards, and system icons are drawn anew when next asked for.
    for (Icon *i : g_icons)
        delete i;
    g_icons.clear();
}
} // namespace win

extern "C" {

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits) {
    // One plane of one bit gives a monochrome bitmap; other combinations are stored with 24 bits.
    bool mono = planes * bitsPerPixel == 1;
    Bitmap *b = bitmap_new(width, height, mono);
    if (!b)
        return nullptr;
    if (bits) {
        // Rows of bitmap bits are padded to 16 bits, not to 32 as in a DIB: 17 monochrome pixels
        // take 4 bytes.
        int wb = mono ? ((width + 15) / 16) * 2 : ((width * (int)bitsPerPixel + 15) / 16) * 2;
        SetBitmapBits((HBITMAP)b, (DWORD)(wb * height), bits);
    }
    return (HBITMAP)b;
}

HBITMAP CreateBitmapIndirect(const BITMAP *bm) {
    if (!bm)
        return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    DC *dc = dc_from(hdc);
    // The result is monochrome just when a memory DC has a monochrome bitmap selected; without a
    // valid DC it has 24 bits.
    bool mono = dc && dc->kind == DC_MEMORY && dc->st.bitmap && dc->st.bitmap->bpp == 1;
    // A zero dimension yields a monochrome bitmap of one pixel instead of a failure, whereas
    // negative ones are refused by bitmap_new.
    if (width == 0 || height == 0)
        return (HBITMAP)bitmap_new(1, 1, true);
    return (HBITMAP)bitmap_new(width, height, mono);
}

HBITMAP CreateDiscardableBitmap(HDC hdc, int width, int height) {
    return CreateCompatibleBitmap(hdc, width, height);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG count, LPVOID bits) {
    Bitmap *b = obj_as<Bitmap>(bitmap, GT_BITMAP);
    if (!b || !bits || count <= 0)
        return 0;
    // Pending cairo drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(b->surface);
    uint8_t *out = (uint8_t *)bits;
    // The row width matches that of SetBitmapBits, so bits read here can be written back
    // unchanged.
    int wb = b->bpp == 1 ? ((b->w + 15) / 16) * 2 : ((b->w * 24 + 15) / 16) * 2;
    LONG n = 0;
    for (int y = 0; y < b->h && n < count; ++y) {
        uint32_t *row = row_of(b, y);
        // The count is checked for each byte, so the copy may end in the middle of a row.
        for (int i = 0; i < wb && n < count; ++i, ++n) {
            uint8_t v = 0;
            if (b->bpp == 1) {
                for (int k = 0; k < 8; ++k) {
                    int x = i * 8 + k;
                    // Any colour but black becomes a set bit, and padding bits beyond the width
                    // stay 0.
                    if (x < b->w && (row[x] & 0xFFFFFF))
                        v |= (uint8_t)(0x80 >> k);
                }
            } else {
                // Byte 7 of a row, for example, is channel 1 of pixel 2, its green value.
                int x = i / 3, c = i % 3;
                if (x < b->w)
                    v = (uint8_t)(row[x] >> (8 * c)); // blue, green, red
            }
            out[n] = v;
        }
    }
    return n;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void *bits) {
    Bitmap *b = obj_as<Bitmap>(bitmap, GT_BITMAP);
    if (!b || !bits)
        return 0;
    cairo_surface_flush(b->surface);
    const uint8_t *in = (const uint8_t *)bits;
    int wb = b->bpp == 1 ? ((b->w + 15) / 16) * 2 : ((b->w * 24 + 15) / 16) * 2;
    DWORD n = 0;
    // Just whole rows are taken: leftover bytes that don't fill a row are ignored and don't count
    // in the result.
    for (int y = 0; y < b->h && n + (DWORD)wb <= count; ++y, n += (DWORD)wb) {
        uint32_t *row = row_of(b, y);
        const uint8_t *r = in + n;
        for (int x = 0; x < b->w; ++x) {
            if (b->bpp == 1)
                row[x] = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
            else
                row[x] =
                    0xFF000000u | ((uint32_t)r[3 * x + 2] << 16) | ((uint32_t)r[3 * x + 1] << 8) | r[3 * x];
        }
    }
    cairo_surface_mark_dirty(b->surface);
    return (LONG)n;
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    std::vector<uint8_t> bytes;
    if (!resource_bytes(instance, name, RT_BITMAP, &bytes))
        return nullptr;
    // Parsing starts at byte 0, so the resource must begin with the DIB header itself, without a
    // bitmap file header.
    return bitmap_from_dib(bytes.data(), bytes.size());
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage) {
    if (!header)
        return nullptr;
    DibInfo d;
    // The header pointer vouches for nothing beyond the fixed part, so a depth of 8 bits or less
    // fails to parse here for want of its table. The check below then lets it pass on its
    // dimensions alone.
    size_t hsz = header->biSize == 12 ? 12 : 40;
    if (!dib_parse((const uint8_t *)header, hsz, DIB_RGB_COLORS, nullptr, &d) && header->biSize != 12) {
        // The header alone may come without a colour table.
        if (header->biWidth <= 0 || header->biHeight == 0)
            return nullptr;
    }
    int w = header->biSize == 12 ? ((const uint16_t *)header)[2] : header->biWidth;
    int h =
        header->biSize == 12 ? std::abs((int16_t)((const uint16_t *)header)[3]) : std::abs(header->biHeight);
    Bitmap *b = bitmap_new(w, h, false);
    if (!b)
        return nullptr;
    // Without CBM_INIT, or with either pointer null, the bitmap is returned black.
    if ((init & CBM_INIT) && bits && info)
        SetDIBits(hdc, (HBITMAP)b, 0, (UINT)h, bits, info, usage);
    return (HBITMAP)b;
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info,
              UINT usage) {
    Bitmap *b = obj_as<Bitmap>(bitmap, GT_BITMAP);
    DibInfo d;
    if (!b || !info || !bits)
        return 0;
    // The caller's header and colour table are trusted to be as long as they say (at most 256 entries).
    if (!dib_parse((const uint8_t *)info, 40 + 256 * 4, usage, dc_from(hdc), &d))
        return 0;
    cairo_surface_flush(b->surface);
    // The call passes no buffer length, so it is worked out from lines; the caller must supply
    // that many full rows.
    return dib_to_bitmap(b, d, (const uint8_t *)bits, d.stride * lines, start, lines);
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO *info, UINT) {
    Bitmap *b = obj_as<Bitmap>(bitmap, GT_BITMAP);
    if (!b || !info)
        return 0;
    BITMAPINFOHEADER &h = info->bmiHeader;
    // The fields filled in below belong to the 40-byte header, so the core header is refused.
    if (h.biSize < 40)
        return 0;
    int bpp = h.biBitCount;
    if (bpp == 0) {
        // Only the header is asked for.
        h.biWidth = b->w;
        h.biHeight = b->h;
        h.biPlanes = 1;
        h.biBitCount = (WORD)(b->bpp == 1 ? 1 : 24);
        h.biCompression = BI_RGB;
        // At 24 bits a width of 10 needs 240 bits, rounded up to 256, so each row counts 32 bytes.
        h.biSizeImage = (DWORD)((((size_t)b->w * h.biBitCount + 31) / 32) * 4 * (size_t)b->h);
        return 1;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return 0;
    h.biWidth = b->w;
    h.biHeight = b->h;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    size_t stride = (((size_t)b->w * bpp + 31) / 32) * 4;
    h.biSizeImage = (DWORD)(stride * (size_t)b->h);
    // The caller must leave room for the full table of 2, 16 or 256 colours, even when asking for
    // no bits. A biClrUsed of 0 announces the full table.
    if (bpp <= 8) {
        h.biClrUsed = 0;
        for (int i = 0; i < (1 << bpp); ++i) {
            uint32_t c = palette_entry(bpp, i);
            info->bmiColors[i] = {(BYTE)c, (BYTE)(c >> 8), (BYTE)(c >> 16), 0};
        }
    }
    if (!bits)
        return (int)b->h;
    cairo_surface_flush(b->surface);
    uint8_t *out = (uint8_t *)bits;
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        int line = (int)(start + i);
        if (line >= b->h)
            break;
        int y = b->h - 1 - line;
        uint32_t *row = row_of(b, y);
        uint8_t *o = out + stride * i;
        // The 1-bit and 4-bit cases merge pixels by OR and need zeroed bytes; this also clears the
        // padding.
        std::memset(o, 0, stride);
        for (int x = 0; x < b->w; ++x) {
            uint32_t v = row[x] & 0xFFFFFF;
            switch (bpp) {
            case 1:
                if (nearest_index(1, v))
                    o[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
                break;
            case 4:
                o[x >> 1] |= (uint8_t)(nearest_index(4, v) << ((x & 1) ? 0 : 4));
                break;
            case 8:
                o[x] = (uint8_t)nearest_index(8, v);
                break;
            case 24:
                o[3 * x] = (uint8_t)v;
                o[3 * x + 1] = (uint8_t)(v >> 8);
                o[3 * x + 2] = (uint8_t)(v >> 16);
                break;
            default:
                o[4 * x] = (uint8_t)v;
                o[4 * x + 1] = (uint8_t)(v >> 8);
                o[4 * x + 2] = (uint8_t)(v >> 16);
                o[4 * x + 3] = 0;
                break;
            }
        }
        ++done;
    }
    return done;
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
    DibInfo d;
    if (!bits || !info || !dib_parse((const uint8_t *)info, 40 + 256 * 4, usage, dc_from(hdc), &d))
        return 0;
    Bitmap *b = bitmap_new(d.w, d.h, false);
    if (!b)
        return 0;
    // The DIB goes through a temporary bitmap so that StretchBlt can do the scaling, clipping and
    // raster operation.
    dib_to_bitmap(b, d, (const uint8_t *)bits, d.stride * (size_t)d.h, 0, (UINT)d.h);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, (HBITMAP)b);
    // Source y counts from the bottom of the DIB.
    int sy = d.top_down ? ySrc : d.h - ySrc - hSrc;
    StretchBlt(hdc, x, y, width, height, mem, xSrc, sy, wSrc, hSrc, rop);
    // The bitmap has to leave the memory DC before both are deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject((HBITMAP)b);
    return hSrc;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, UINT start,
                      UINT lines, const void *bits, const BITMAPINFO *info, UINT usage) {
    DibInfo d;
    if (!bits || !info || !dib_parse((const uint8_t *)info, 40 + 256 * 4, usage, dc_from(hdc), &d))
        return 0;
    Bitmap *b = bitmap_new(d.w, d.h, false);
    if (!b)
        return 0;
    // The lines given go to their place within the full-sized bitmap, and their count is the
    // result, not the height drawn.
    int n = dib_to_bitmap(b, d, (const uint8_t *)bits, d.stride * lines, start, lines);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, (HBITMAP)b);
    int sy = d.top_down ? ySrc : d.h - ySrc - height;
    BitBlt(hdc, x, y, width, height, mem, xSrc, sy, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject((HBITMAP)b);
    return n;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    // A null instance asks for a system icon, named by a number instead of a string.
    if (!instance) {
        if (!IS_INTRESOURCE(name))
            return nullptr;
        int id = (int)(uintptr_t)name;
        if (id < 32512 || id > 32516)
            return nullptr;
        return (HICON)system_icon(id);
    }
    std::vector<uint8_t> bytes;
    if (!resource_bytes(instance, name, RT_ICON, &bytes))
        return nullptr;
    return (HICON)icon_from_file_bytes(bytes, false);
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (!instance) {
        if (!IS_INTRESOURCE(name))
            return nullptr;
        int id = (int)(uintptr_t)name;
        if (!(id >= 32512 && id <= 32516) && !(id >= 32640 && id <= 32645))
            return nullptr;
        // The offset keeps cursors apart from icons of the same id, since system_icon looks them
        // up by that number alone.
        return (HCURSOR)system_icon(id + 1000);
    }
    std::vector<uint8_t> bytes;
    if (!resource_bytes(instance, name, RT_CURSOR, &bytes))
        return nullptr;
    return (HCURSOR)icon_from_file_bytes(bytes, true);
}

BOOL DestroyIcon(HICON icon) {
    Icon *i = icon_from(icon);
    // System icons are shared by all who loaded them, so they are kept. An unknown handle, such as
    // one already destroyed, also gives FALSE.
    if (!i || i->system)
        return FALSE;
    DeleteObject(i->color);
    DeleteObject(i->mask);
    // The pointer leaves the list before the icon is freed, so that icon_from can't find it any
    // more.
    g_icons.erase(std::remove(g_icons.begin(), g_icons.end(), i), g_icons.end());
    delete i;
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
    // Cursors are Icon records in the same list, so one routine serves both.
    return DestroyIcon(cursor);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    Icon *i = icon_from(icon);
    if (!i || !dc_from(hdc))
        return FALSE;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, i->mask);
    // The order matters: AND with the mask first blackens the covered pixels, then XOR puts the
    // colours in. A covered pixel becomes 0 ^ 0xFF0000 = red, while one under white mask and black
    // colour keeps its value.
    BitBlt(hdc, x, y, i->w, i->h, mem, 0, 0, SRCAND);
    SelectObject(mem, i->color);
    BitBlt(hdc, x, y, i->w, i->h, mem, 0, 0, SRCINVERT);
    // The old bitmap was saved from the first selection; the second one returned the mask, which
    // must not be put back here.
    SelectObject(mem, old);
    DeleteDC(mem);
    return TRUE;
}

// Either pointer may be null, and an unknown handle reports a size of 0 by 0.
void GetIconSize(HICON icon, int *width, int *height) {
    Icon *i = icon_from(icon);
    if (width)
        *width = i ? i->w : 0;
    if (height)
        *height = i ? i->h : 0;
}

} // extern "C"
