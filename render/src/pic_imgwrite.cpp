// Pasted bitmaps become IMG files: the clipboard bitmap is read as a packed
// device-independent bitmap, its colours are reduced to the 16 IMG colours
// and its rows compressed and written top line first.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/vdi_ws.h"
#include "render/img.h"
#include "render/pic.h"
#include "shell/lmalert.h"
#include "win/memory.h"
#include "win/user.h"

namespace {

// The 16 reference colours (red, green, blue) and the IMG colour number of
// each: its index with the four bits in reverse order.
const uint8_t kReference[16][3] = {{255, 255, 255}, {0, 0, 0},     {255, 0, 0},   {0, 255, 0},
                                   {0, 0, 255},     {0, 255, 255}, {255, 255, 0}, {255, 0, 255},
                                   {128, 128, 128}, {0, 0, 0},     {128, 0, 0},   {0, 128, 0},
                                   {0, 0, 128},     {0, 128, 128}, {128, 128, 0}, {128, 0, 128}};
// Index 3 is binary 0011, which reversed is 1100, so pure green gets number 12. Both tables share
// the same index and must be changed together.
const uint8_t kImgNumber[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Put together byte by byte, so p needs no alignment and the host's byte order does not matter.
// Widening before the shift keeps the top byte out of an int's sign bit.
uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The IMG colour number of the reference colour nearest to (r, g, b); the
// first of equal distances wins.
uint8_t nearest_img_colour(int r, int g, int b) {
    int best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry is certain to
    // replace this start value and the sums stay far inside 32 bits.
    int32_t best_d = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        int32_t dr = r - kReference[i][0], dg = g - kReference[i][1], db = b - kReference[i][2];
        int32_t d = dr * dr + dg * dg + db * db;
        // The strict comparison matters for black, which stands at index 1 and again at index 9:
        // exact black keeps index 1 and returns number 8, not 9.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return kImgNumber[best];
}

// DOS reports a full disk as a successful call with fewer bytes written, so the count is compared
// as well as the error code.
bool write_all(int h, const void *p, uint32_t n) {
    uint32_t done = 0;
    return dos_write(h, p, n, &done) == DOSERR_NONE && done == n;
}

// The bitmap as the writer reads it, every part checked against the block.
struct Dib {
    // Both are positive once dib_read has returned true; the sign of the stored height survives
    // only in top_down.
    int32_t w = 0, h = 0;
    bool top_down = false;
    uint16_t bpp = 0;
    uint32_t compression = 0;
    uint32_t colours = 0;
    // table and bits point into the caller's block and own nothing, so they hold only while that
    // block stays locked. A table entry is four bytes: blue, green, red and one unused.
    const uint8_t *table = nullptr;
    const uint8_t *bits = nullptr;
    uint32_t bits_size = 0;
    int32_t x_ppm = 0, y_ppm = 0;
};

// Expects header, colour table and pixel data back to back. On false, d may be partly filled and
// must not be used.
bool dib_read(const uint8_t *p, uint32_t size, Dib *d) {
    if (size < 40)
        return false;
    // The header gives its own length, so longer headers that begin with the same 40 bytes are
    // accepted and the colour table is looked for after their real end.
    uint32_t hs = le32(p);
    if (hs < 40 || hs > size)
        return false;
    d->w = (int32_t)le32(p + 4);
    int32_t h = (int32_t)le32(p + 8);
    d->bpp = (uint16_t)(p[14] | p[15] << 8);
    d->compression = le32(p + 16);
    d->x_ppm = (int32_t)le32(p + 24);
    d->y_ppm = (int32_t)le32(p + 28);
    uint32_t used = le32(p + 32);
    // Both sizes later go into 16-bit header fields. Rejecting heights below -0x7FFF here also
    // makes the negation further down free of overflow.
    if (d->w <= 0 || d->w > 0x7FFF || h == 0 || h < -0x7FFF || h > 0x7FFF)
        return false;
    d->top_down = h < 0;
    d->h = h < 0 ? -h : h;
    if (d->bpp != 1 && d->bpp != 4 && d->bpp != 8 && d->bpp != 24)
        return false;
    // Each run-length form is accepted only at its own depth; RLE8 with 4 bits a pixel, for
    // example, is refused below.
    bool rle = (d->compression == BI_RLE8 && d->bpp == 8) || (d->compression == BI_RLE4 && d->bpp == 4);
    if (d->compression != BI_RGB && !rle)
        return false;
    if (rle && d->top_down)
        return false;
    // A count of zero means the full table for the depth: 256 entries at 8 bits, 16 at 4 bits,
    // none at 24 bits.
    d->colours = used ? used : (d->bpp == 24 ? 0u : 1u << d->bpp);
    // This limit also keeps the loop that fills the 256-entry map in write_lines inside its array.
    if (d->bpp <= 8 && d->colours > (1u << d->bpp))
        d->colours = 1u << d->bpp;
    // The product is taken in 64 bits so that a huge count cannot wrap and pass. The subtraction
    // is sound because hs was checked against size above.
    if (d->colours * 4ull > size - hs)
        return false;
    d->table = p + hs;
    uint32_t off = hs + d->colours * 4;
    d->bits = p + off;
    d->bits_size = size - off;
    // Run-length data has no size that follows from the dimensions, so only plain rows are
    // measured here; rle_decode checks its input as it goes.
    if (!rle) {
        // Rows are padded to 32 bits: 10 pixels of 4 bits make 40 bits, which take 8 bytes.
        uint64_t stride = (((uint64_t)d->w * d->bpp + 31) / 32) * 4;
        if (stride * (uint64_t)d->h > d->bits_size)
            return false;
    }
    return true;
}

// Decodes run-length 8 or 4 data into one colour index a pixel (rows
// bottom-up as stored); runs, literals and deltas stay inside the row and
// the bitmap, and data that ends early leaves the rest at index 0.
void rle_decode(const Dib &d, std::vector<uint8_t> &px) {
    px.assign((size_t)d.w * (size_t)d.h, 0);
    const bool four = d.compression == BI_RLE4;
    const uint8_t *s = d.bits;
    uint32_t n = d.bits_size, i = 0;
    int32_t x = 0, y = 0;
    // A pixel outside the bitmap is dropped but x still advances, so a run that is too long is cut
    // at the row's end and does not spill into the next row.
    auto put = [&](uint8_t v) {
        if (x < d.w && y < d.h)
            px[(size_t)y * d.w + x] = v;
        ++x;
    };
    // Codes come in pairs of bytes, so a single byte left at the end is ignored.
    while (i + 1 < n && y < d.h) {
        uint8_t count = s[i], value = s[i + 1];
        i += 2;
        if (count > 0) {
            // In 4-bit data the two halves of the value alternate, high half first: count 3 with
            // value 0x5A gives 5, 10, 5.
            for (int k = 0; k < count; ++k)
                put(four ? (uint8_t)((k & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= n)
                break;
            // The pixels jumped over keep index 0 from the initial fill. Both steps are unsigned
            // bytes, so the position can move only right and up the stored rows.
            x += s[i];
            y += s[i + 1];
            i += 2;
        } else { // a literal run, padded to a word
            // Five 4-bit pixels occupy 3 bytes, and one byte of padding follows. Here i is at most
            // n, so n - i cannot wrap.
            uint32_t bytes = four ? (value + 1u) / 2 : value;
            if (bytes > n - i)
                break;
            for (int k = 0; k < value; ++k)
                put(four ? (uint8_t)((k & 1) ? s[i + k / 2] & 15 : s[i + k / 2] >> 4) : s[i + k]);
            i += bytes + (bytes & 1);
        }
    }
}

// What one picture line looks like in the IMG file. pattern goes to both the header and the row
// compressor, so the two agree; plane_bytes is the unpacked size of one plane of one line.
struct Layout {
    uint16_t planes, pattern, ninth;
    uint32_t plane_bytes;
};

// 24-bit pictures use one plane of three bytes a pixel. Pictures of 4 and 8 bits both become four
// one-bit planes, since their colours are reduced to 16: 10 pixels need 2 bytes in each plane.
Layout layout_of(const Dib &d) {
    if (d.bpp == 24)
        return Layout{1, 3, 3, (uint32_t)d.w * 3};
    return Layout{(uint16_t)(d.bpp == 1 ? 1 : 4), 1, 0, ((uint32_t)d.w + 7) / 8};
}

// Fills the plane rows of source row y (stored order).
void unpack_row(const Dib &d, const Layout &l, uint32_t y, bool invert, const uint8_t *map,
                const std::vector<uint8_t> &rle_px, uint8_t *planes) {
    // The pixel loop at the end only sets bits, so whatever the previous row left must be cleared
    // first.
    std::memset(planes, 0, (size_t)l.planes * l.plane_bytes);
    const uint64_t stride = (((uint64_t)d.w * d.bpp + 31) / 32) * 4;
    const uint8_t *row = d.bits + stride * y;
    if (d.bpp == 1) {
        for (uint32_t i = 0; i < l.plane_bytes; ++i)
            planes[i] = invert ? (uint8_t)~row[i] : row[i];
        // The mask comes after the inversion, which would otherwise turn zero padding into set
        // bits. With 10 pixels it is 0xC0 and keeps the top two bits of the last byte.
        if (d.w % 8) // the bits past the last pixel stay clear
            planes[l.plane_bytes - 1] &= (uint8_t)(0xFF << (8 - d.w % 8));
        return;
    }
    if (d.bpp == 24) {
        std::memcpy(planes, row, l.plane_bytes);
        return;
    }
    for (int32_t x = 0; x < d.w; ++x) {
        uint8_t index;
        // rle_px has entries only for a compressed bitmap, so its being empty selects the plain
        // rows.
        if (!rle_px.empty())
            index = rle_px[(size_t)y * d.w + x];
        else if (d.bpp == 4)
            index = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
        else
            index = row[x];
        // Entries past the colour table were left at 0, so an index without a colour comes out as
        // number 0, white.
        uint8_t c = map[index];
        // Plane k takes bit k of the colour number, leftmost pixel in the highest bit. Pixel 10
        // with number 12 sets 0x20 in byte 1 of planes 2 and 3.
        for (int k = 0; k < 4; ++k)
            if (c & (1 << k))
                planes[k * l.plane_bytes + x / 8] |= (uint8_t)(0x80 >> (x & 7));
    }
}

// Where the work of one write is kept, so every path closes and deletes alike.
struct Write {
    // A negative handle means the file was not created, and img_write_from_dib then neither closes
    // nor deletes it.
    int img = -1, tmp = -1;
    std::string tmp_name;
};

// Swaps the extension and keeps the folder. A dot before the last separator belongs to a folder
// name, so "C:\A.B\PIC" becomes "C:\A.B\PIC.$$$".
std::string temp_name(const char *img_name) {
    std::string s = img_name;
    size_t slash = s.find_last_of("\\:");
    size_t dot = s.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = s.size();
    return s.substr(0, dot) + ".$$$";
}

// Works in two passes because compressed lines differ in length: rows are packed in stored order
// into the temporary file, then copied from there in picture order. On failure the open handles
// stay in w for the caller to clean up.
bool write_lines(Write &w, const Dib &d, const char *img_name) {
    const Layout l = layout_of(d);
    // With colours: the inversion of 1-bit pictures or the mapping table.
    bool invert = false;
    uint8_t map[256] = {};
    if (d.bpp == 1 && d.colours >= 2) {
        // The weights add up to 100, so the brightest value is 25500 and fits 16 bits. Table
        // entries hold blue first, hence the red weight on byte 2.
        const uint8_t *c0 = d.table, *c1 = d.table + 4;
        int16_t l0 = (int16_t)(c0[2] * 30 + c0[1] * 59 + c0[0] * 11);
        int16_t l1 = (int16_t)(c1[2] * 30 + c1[1] * 59 + c1[0] * 11);
        // Inverting when entry 0 is the darker one makes a set bit stand for the darker colour in
        // either table order.
        invert = l0 < l1;
    } else if (d.bpp == 4 || d.bpp == 8) {
        if (d.colours == 0)
            return false;
        // The nearest colour is looked up once for each table entry, at most 256 times, and not
        // for each pixel.
        for (uint32_t i = 0; i < d.colours; ++i)
            map[i] = nearest_img_colour(d.table[4 * i + 2], d.table[4 * i + 1], d.table[4 * i]);
    }
    std::vector<uint8_t> rle_px;
    if (d.compression != BI_RGB)
        rle_decode(d, rle_px);

    w.img = -1;
    if (dos_create(img_name, 0, &w.img) != DOSERR_NONE)
        return false;
    w.tmp_name = temp_name(img_name);
    if (dos_create(w.tmp_name.c_str(), 0, &w.tmp) != DOSERR_NONE)
        return false;
    if (!img_write_header(w.img, l.planes, l.pattern, d.x_ppm, d.y_ppm, (uint16_t)d.w, (uint16_t)d.h,
                          l.ninth))
        return false;

    std::vector<uint8_t> planes((size_t)l.planes * l.plane_bytes);
    std::vector<uint8_t> packed(img_compress_bound(l.plane_bytes));
    struct Line {
        uint32_t offset, size;
    };
    std::vector<Line> table((size_t)d.h);
    uint32_t offset = 0;
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < d.h; ++y) {
        unpack_row(d, l, (uint32_t)y, invert, map, rle_px, planes.data());
        out.clear();
        for (uint16_t p = 0; p < l.planes; ++p) {
            uint32_t n = img_compress_row(planes.data() + (size_t)p * l.plane_bytes, l.plane_bytes, l.pattern,
                                          packed.data());
            if (n == 0)
                return false;
            out.insert(out.end(), packed.begin(), packed.begin() + n);
        }
        if (!write_all(w.tmp, out.data(), (uint32_t)out.size()))
            return false;
        // One entry spans all planes of the line, which lie one after another in plane order, so
        // the second pass can move a line as a single piece.
        table[(size_t)y] = Line{offset, (uint32_t)out.size()};
        offset += (uint32_t)out.size();
    }
    // The lines go to the IMG file top line first, a transfer buffer at a time.
    const uint32_t kTransfer = 16384;
    std::vector<uint8_t> buf;
    for (int32_t k = 0; k < d.h;) {
        // In a bottom-up bitmap of 3 rows, k = 0 fetches stored row 2, the top of the picture.
        int32_t y = d.top_down ? k : d.h - 1 - k;
        uint32_t at = 0;
        if (dos_seek(w.tmp, (int32_t)table[(size_t)y].offset, DOS_SEEK_SET, &at) != DOSERR_NONE)
            return false;
        buf.resize(std::max(table[(size_t)y].size, kTransfer));
        uint32_t done = 0;
        if (dos_read(w.tmp, buf.data(), table[(size_t)y].size, &done) != DOSERR_NONE ||
            done != table[(size_t)y].size || !write_all(w.img, buf.data(), done))
            return false;
        ++k;
    }
    return true;
}

} // namespace

// Returns constant text that must not be freed; an unknown id gives an empty string, never null.
const char *pic_string(int id) {
    switch (id) {
    case PIC_STR_TITLE:
        return "LM Alert";
    case PIC_STR_PLACEABLE:
        return "The metafile being loaded must be \nconverted from Placeable Metafile format to standard "
               "Windows Metafile \nformat. Select \"OK\" to select a new file name to convert into or "
               "\n\"Cancel\" to abort loading of the metafile.";
    case PIC_STR_NO_MEMORY:
        return "Insufficient memory available to \npaste bitmap.";
    case PIC_STR_PASTE_FAILED:
        return "Unable to paste bitmap.";
    default:
        return "";
    }
}

int pic_show_string(int id, unsigned style) {
    return alert_sink_message_box(pic_string(id), pic_string(PIC_STR_TITLE), style);
}

// 96 serves both as the preset, should the call leave x alone, and as the replacement for a value
// of zero or less.
int16_t img_screen_dpi(void) {
    int16_t x = 96, y = 96;
    lmw_device_dpi(lmw_screen_handle(), &x, &y);
    return x > 0 ? x : 96;
}

int img_write_header(int handle, uint16_t planes, uint16_t pattern_len, int32_t x_ppm, int32_t y_ppm,
                     uint16_t width, uint16_t lines, uint16_t ninth) {
    // If either resolution is missing both are replaced, which also rules out a division by zero
    // below. At 96 dots an inch the result is 96 * 3936 / 100 = 3778 pixels a metre.
    if (x_ppm <= 0 || y_ppm <= 0)
        x_ppm = y_ppm = (int32_t)img_screen_dpi() * 3936 / 100;
    // The header wants the pixel size in micrometres, and adding half the divisor rounds it: 3778
    // pixels a metre gives (1000000 + 1889) / 3778 = 265.
    IMGHEADER h{1,
                9,
                planes,
                pattern_len,
                (uint16_t)((1000000 + x_ppm / 2) / x_ppm),
                (uint16_t)((1000000 + y_ppm / 2) / y_ppm),
                width,
                lines,
                ninth};
    uint8_t b[IMG_HEADER_MAX_BYTES];
    int n = img_header_bytes(&h, b);
    return write_all(handle, b, (uint32_t)n) ? 1 : 0;
}

// Returns 1 on success, or 0 after showing the failure message. The block stays the caller's.
int img_write_from_dib(HGLOBAL dib, const char *img_name) {
    const uint8_t *p = dib ? (const uint8_t *)GlobalLock(dib) : nullptr;
    Dib d;
    Write w;
    // The order of the tests matters: d is filled before write_lines uses it, and the block stays
    // locked throughout because d points into it.
    bool ok = p && img_name && dib_read(p, GlobalSize(dib), &d) && write_lines(w, d, img_name);
    if (dib && p)
        GlobalUnlock(dib);
    if (w.tmp >= 0) {
        dos_close(w.tmp);
        dos_delete(w.tmp_name.c_str());
    }
    if (w.img >= 0)
        dos_close(w.img);
    if (ok)
        return 1;
    // A valid handle shows that this call created the file, so a half-written picture is removed,
    // while a name that could not be created is left alone.
    if (w.img >= 0)
        dos_delete(img_name);
    pic_show_string(PIC_STR_PASTE_FAILED, MB_OK | MB_ICONSTOP);
    return 0;
}

// The caller owns the copy, and the source is left unlocked as before. An empty block gives null.
HGLOBAL img_dup_global(HGLOBAL block) {
    DWORD n = GlobalSize(block);
    const void *src = n ? GlobalLock(block) : nullptr;
    if (!src)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, n);
    void *dst = copy ? GlobalLock(copy) : nullptr;
    if (dst) {
        std::memcpy(dst, src, n);
        GlobalUnlock(copy);
    }
    GlobalUnlock(block);
    return dst ? copy : nullptr;
}

// The clipboard must be open, since its palette is fetched here. The caller owns the returned
// block; null comes back only after a message has been shown.
HGLOBAL img_dib_from_clipboard(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) {
        pic_show_string(PIC_STR_PASTE_FAILED, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    HDC dc = lmw_workstation_dc(lmw_screen_handle());
    if (!dc) {
        pic_show_string(PIC_STR_PASTE_FAILED, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    HPALETTE palette = (HPALETTE)GetClipboardData(CF_PALETTE);
    HPALETTE old_palette = nullptr;
    if (palette) {
        // The palette has to be selected and realized before GetDIBits, which turns
        // palette-dependent pixels into colours through the device context.
        old_palette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    // Leaves room for a full table of 256 colours behind the header.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)info.data();
    bi->biSize = 40;
    bi->biWidth = bm.bmWidth;
    bi->biHeight = bm.bmHeight;
    bi->biPlanes = 1;
    bi->biBitCount = (WORD)(bm.bmPlanes * bm.bmBitsPixel);
    bi->biCompression = BI_RGB;
    HGLOBAL result = nullptr;
    int fail = PIC_STR_PASTE_FAILED;
    // With no pixel buffer this call only completes the header, including the image size needed
    // for the allocation.
    if (GetDIBits(dc, bitmap, 0, (UINT)bm.bmHeight, nullptr, (BITMAPINFO *)bi, DIB_RGB_COLORS)) {
        uint32_t image = bi->biSizeImage;
        if (image == 0)
            image = (uint32_t)((((uint64_t)bi->biWidth * bi->biHeight * bi->biBitCount) + 31) / 32 * 4);
        uint32_t colours = bi->biClrUsed ? bi->biClrUsed : (bi->biBitCount <= 8 ? 1u << bi->biBitCount : 0u);
        // At 4 bits a pixel this is 40 + 4 * 16 = 104, the distance from the header to the pixels.
        uint32_t head = 40 + 4 * colours;
        result = GlobalAlloc(GMEM_MOVEABLE, head + image);
        uint8_t *p = result ? (uint8_t *)GlobalLock(result) : nullptr;
        if (!p) {
            fail = PIC_STR_NO_MEMORY;
        } else {
            // Only the header is copied; the second GetDIBits writes the colour table behind it
            // and the pixels at p + head.
            std::memcpy(p, info.data(), 40);
            bool read =
                GetDIBits(dc, bitmap, 0, (UINT)bm.bmHeight, p + head, (BITMAPINFO *)p, DIB_RGB_COLORS) > 0;
            GlobalUnlock(result);
            if (read)
                fail = 0;
        }
        if (fail && result) {
            GlobalFree(result);
            result = nullptr;
        }
    }
    if (palette)
        SelectPalette(dc, old_palette, FALSE);
    if (fail)
        pic_show_string(fail, MB_OK | MB_ICONSTOP);
    return result;
}
