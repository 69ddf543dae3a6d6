// Metafiles from files and their playback: every record is carried out by
// the context's own GDI calls (mapping modes, origins and extents, pens,
// brushes and fonts, lines, polygons, rectangles, ellipses, arcs, text, DIB
// blits, SaveDC and RestoreDC); records of other kinds are skipped. Each
// record is bounded by its own size and by the metafile.
#include "gdi_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/kernel.h"

namespace win {

namespace {

// Record functions of the published metafile layout.
enum : uint16_t {
    MR_EOF = 0x0000,
    MR_SAVEDC = 0x001E,
    MR_REALIZEPALETTE = 0x0035,
    MR_SETBKMODE = 0x0102,
    MR_SETMAPMODE = 0x0103,
    MR_SETROP2 = 0x0104,
    MR_SETPOLYFILLMODE = 0x0106,
    MR_SETSTRETCHBLTMODE = 0x0107,
    MR_SETTEXTCHAREXTRA = 0x0108,
    MR_RESTOREDC = 0x0127,
    MR_SELECTOBJECT = 0x012D,
    MR_SETTEXTALIGN = 0x012E,
    MR_DELETEOBJECT = 0x01F0,
    MR_SETBKCOLOR = 0x0201,
    MR_SETTEXTCOLOR = 0x0209,
    MR_SETTEXTJUSTIFICATION = 0x020A,
    MR_SETWINDOWORG = 0x020B,
    MR_SETWINDOWEXT = 0x020C,
    MR_SETVIEWPORTORG = 0x020D,
    MR_SETVIEWPORTEXT = 0x020E,
    MR_OFFSETWINDOWORG = 0x020F,
    MR_OFFSETVIEWPORTORG = 0x0211,
    MR_LINETO = 0x0213,
    MR_MOVETO = 0x0214,
    MR_SELECTPALETTE = 0x0234,
    MR_CREATEPENINDIRECT = 0x02FA,
    MR_CREATEFONTINDIRECT = 0x02FB,
    MR_CREATEBRUSHINDIRECT = 0x02FC,
    MR_POLYGON = 0x0324,
    MR_POLYLINE = 0x0325,
    MR_EXCLUDECLIPRECT = 0x0415,
    MR_INTERSECTCLIPRECT = 0x0416,
    MR_ELLIPSE = 0x0418,
    MR_RECTANGLE = 0x041B,
    MR_SETPIXEL = 0x041F,
    MR_TEXTOUT = 0x0521,
    MR_POLYPOLYGON = 0x0538,
    MR_ROUNDRECT = 0x061C,
    MR_ARC = 0x0817,
    MR_PIE = 0x081A,
    MR_CHORD = 0x0830,
    MR_DIBBITBLT = 0x0940,
    MR_EXTTEXTOUT = 0x0A32,
    MR_DIBSTRETCHBLT = 0x0B41,
    MR_SETDIBTODEV = 0x0D33,
    MR_STRETCHDIB = 0x0F43,
    // Records that make an object slot the player does not draw with.
    MR_CREATEPALETTE = 0x00F7,
    MR_CREATEPATTERNBRUSH = 0x01F9,
    MR_DIBCREATEPATTERNBRUSH = 0x0142,
    MR_CREATEREGION = 0x06FF,
};

// The header is 9 words of 2 bytes, which is also the header size metafile_play_bytes insists on.
const uint32_t kHeaderBytes = 18;

// Reads byte by byte, so the address need not be aligned and the byte order of the machine does
// not matter.
uint32_t rd32le(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// One record: its parameter words, bounded by the record.
struct Record {
    // Points into the metafile's own bytes, which must stay locked while the record is in use.
    const uint8_t *p; // the parameters
    uint32_t words;   // how many parameter words the record holds
    uint16_t fn;
    // A word beyond the record reads as 0, so play_record can fetch parameters without checking
    // each record's length. The value is signed: bytes FF FF give -1.
    int16_t s(uint32_t i) const { return i < words ? (int16_t)(p[2 * i] | p[2 * i + 1] << 8) : 0; }
    // The same word taken as unsigned, for counts, flags and indexes: FF FF gives 65535.
    uint16_t u(uint32_t i) const { return (uint16_t)s(i); }
    // The low word comes first: words 0x2211 and 0x0033 give 0x00332211. Raster operations are
    // read the same way, so 0x0020 and 0x00CC give 0x00CC0020.
    COLORREF color(uint32_t i) const { return (COLORREF)u(i) | ((COLORREF)u(i + 1) << 16); }
    uint32_t bytes() const { return words * 2; }
};

// State of one playback. The first_ members are the objects the context had before it began; they
// are selected again whenever an object of the table has to be deleted while in use.
struct Player {
    HDC dc;
    // Null marks a free slot. The value 1 marks a slot that is taken but has no object to draw
    // with.
    std::vector<HGDIOBJ> objects; // the metafile's object table
    HGDIOBJ first_pen, first_brush, first_font, first_palette;
};

// Metafile records name objects by slot number, and each new object takes the lowest free slot.
// This must be kept exactly, or later select and delete records would hit the wrong object.
int free_slot(Player &pl) {
    for (size_t i = 0; i < pl.objects.size(); ++i)
        if (!pl.objects[i])
            return (int)i;
    return -1;
}

// Takes ownership of obj. A null obj still occupies a slot, so the numbering stays in step: if a
// palette record fills slot 0, the pen created next is in slot 1, where the records expect it.
void add_object(Player &pl, HGDIOBJ obj) {
    int slot = free_slot(pl);
    if (slot < 0) {
        // The table is full: the object is not kept.
        if (obj && obj != (HGDIOBJ)1)
            DeleteObject(obj);
        return;
    }
    pl.objects[(size_t)slot] = obj ? obj : (HGDIOBJ)1;
}

// An index past the table, a free slot and a marker slot all give null, so the caller needs one
// test only.
HGDIOBJ object_at(Player &pl, uint16_t index) {
    if (index >= pl.objects.size())
        return nullptr;
    HGDIOBJ o = pl.objects[index];
    return o == (HGDIOBJ)1 ? nullptr : o;
}

void delete_object(Player &pl, uint16_t index) {
    if (index >= pl.objects.size() || !pl.objects[index])
        return;
    HGDIOBJ o = pl.objects[index];
    // The slot is freed even when it held only the marker, as the next created object must be able
    // to reuse it.
    pl.objects[index] = nullptr;
    if (o == (HGDIOBJ)1)
        return;
    // A selected object is put back by the stock one of its kind first.
    switch (GetObjectType(o)) {
    case OBJ_PEN:
        if (GetCurrentObject(pl.dc, OBJ_PEN) == o)
            SelectObject(pl.dc, pl.first_pen);
        break;
    case OBJ_BRUSH:
        if (GetCurrentObject(pl.dc, OBJ_BRUSH) == o)
            SelectObject(pl.dc, pl.first_brush);
        break;
    case OBJ_FONT:
        if (GetCurrentObject(pl.dc, OBJ_FONT) == o)
            SelectObject(pl.dc, pl.first_font);
        break;
    case OBJ_PAL:
        if (GetCurrentObject(pl.dc, OBJ_PAL) == o)
            SelectPalette(pl.dc, (HPALETTE)pl.first_palette, FALSE);
        break;
    default:
        break;
    }
    DeleteObject(o);
}

// Reads count pairs, x before y, starting at word from. If they do not all fit the result is
// empty, not shortened: two points from word 1 need a record of at least 5 words.
std::vector<POINT> points(const Record &r, uint32_t from, uint32_t count) {
    std::vector<POINT> pts;
    // The sum is done in 64 bits so that a huge count cannot wrap round and pass the test.
    if (from + 2 * (uint64_t)count > r.words)
        return pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        pts.push_back(POINT{r.s(from + 2 * i), r.s(from + 2 * i + 1)});
    return pts;
}

// A DIB carried in a record from parameter word `from`: copied with room for
// a full colour table, when its header and bits lie inside the record.
bool record_dib(const Record &r, uint32_t from, std::vector<uint8_t> *info, const uint8_t **bits) {
    // The 40 header bytes must lie inside the record before any of them is read.
    if ((uint64_t)from * 2 + 40 > r.bytes())
        return false;
    const uint8_t *d = r.p + from * 2;
    uint32_t avail = r.bytes() - from * 2;
    uint32_t hs = rd32le(d);
    if (hs != 40)
        return false;
    int32_t w = (int32_t)rd32le(d + 4), h = (int32_t)rd32le(d + 8);
    uint16_t bpp = (uint16_t)(d[14] | d[15] << 8);
    uint32_t comp = rd32le(d + 16), used = rd32le(d + 32);
    // The limits keep the size sums below well within 64 bits. A negative height is allowed and
    // marks a DIB stored from the top row down.
    if (w <= 0 || w > 16384 || h == 0 || h < -16384 || h > 16384 || comp != BI_RGB)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    // A used count of 0, or one not below the full number, means a full table: 4 bits per pixel
    // with 0 used gives 16 colours, so the table ends at byte 40 + 64 = 104.
    uint32_t colors = bpp <= 8 ? (used && used < (1u << bpp) ? used : (1u << bpp)) : 0;
    uint64_t table = 40 + 4ull * colors;
    // Rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2 units, so 8
    // bytes a row.
    uint64_t need = table + (((uint64_t)w * bpp + 31) / 32) * 4 * (uint64_t)std::abs(h);
    if (need > avail)
        return false;
    // The buffer always has room for 256 colours, the rest zero, so that reading a full table from
    // a short one stays inside it. The bits are not copied and still point into the record.
    info->assign(40 + 256 * 4, 0);
    std::memcpy(info->data(), d, (size_t)table);
    *bits = d + table;
    return true;
}

void text_out(Player &pl, const Record &r) {
    uint32_t n = r.u(0);
    uint32_t str_words = (n + 1) / 2;
    // The layout is the count, the text padded to whole words, then y and x. Five characters take
    // 3 words, so y is word 4, x is word 5, and the record needs 6 words.
    if (1 + str_words + 2 > r.words)
        return;
    const char *s = (const char *)(r.p + 2);
    TextOut(pl.dc, r.s(1 + str_words + 1), r.s(1 + str_words), s, (int)n);
}

void ext_text_out(Player &pl, const Record &r) {
    int y = r.s(0), x = r.s(1);
    uint32_t n = r.u(2);
    UINT options = r.u(3);
    uint32_t at = 4;
    RECT rc{};
    const RECT *prc = nullptr;
    // The rectangle is in the record only if one of these flags is set; without it the text starts
    // at word 4 instead of word 8.
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        if (at + 4 > r.words)
            return;
        rc = RECT{r.s(4), r.s(5), r.s(6), r.s(7)};
        prc = &rc;
        at += 4;
    }
    uint32_t str_words = (n + 1) / 2;
    if (at + str_words > r.words)
        return;
    const char *s = (const char *)(r.p + 2 * at);
    std::vector<int> dx;
    // Character widths are optional, one word each after the text. They are used only when all are
    // there: three characters without a rectangle need words 6 to 8. Otherwise null is passed.
    if (at + str_words + n <= r.words) {
        for (uint32_t i = 0; i < n; ++i)
            dx.push_back(r.s(at + str_words + i));
    }
    ExtTextOut(pl.dc, x, y, options, prc, s, n, dx.empty() ? nullptr : dx.data());
}

void create_font(Player &pl, const Record &r) {
    // Nine words are the fixed part: 5 words of numbers and 8 single bytes. A shorter record still
    // takes its slot, and the check keeps the subtraction for the face name from going below zero.
    if (r.words < 9) {
        add_object(pl, nullptr);
        return;
    }
    LOGFONT lf{};
    lf.lfHeight = r.s(0);
    lf.lfWidth = r.s(1);
    lf.lfEscapement = r.s(2);
    lf.lfOrientation = r.s(3);
    lf.lfWeight = r.s(4);
    const uint8_t *b = r.p + 10;
    lf.lfItalic = b[0];
    lf.lfUnderline = b[1];
    lf.lfStrikeOut = b[2];
    lf.lfCharSet = b[3];
    lf.lfOutPrecision = b[4];
    lf.lfClipPrecision = b[5];
    lf.lfQuality = b[6];
    lf.lfPitchAndFamily = b[7];
    // The name runs to the end of the record at most and is cut to leave room for the closing zero
    // set below.
    uint32_t face_bytes = std::min<uint32_t>(r.bytes() - 18, LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, b + 8, face_bytes);
    lf.lfFaceName[face_bytes] = 0;
    add_object(pl, CreateFontIndirect(&lf));
}

// Handles the four records that carry a DIB. Their parameters are stored in the reverse order of
// the GDI call, which is why the indexes count down. The number passed to record_dib is the word
// where the DIB starts; if it does not fit there, it is not drawn.
void dib_blit(Player &pl, const Record &r) {
    std::vector<uint8_t> info;
    const uint8_t *bits = nullptr;
    DWORD rop = r.color(0);
    switch (r.fn) {
    case MR_STRETCHDIB: // rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst, DIB
        if (record_dib(r, 11, &info, &bits))
            StretchDIBits(pl.dc, r.s(10), r.s(9), r.s(8), r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), bits,
                          (const BITMAPINFO *)info.data(), r.u(2), rop);
        break;
    case MR_DIBSTRETCHBLT: // rop, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst, DIB
        if (record_dib(r, 10, &info, &bits))
            StretchDIBits(pl.dc, r.s(9), r.s(8), r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), bits,
                          (const BITMAPINFO *)info.data(), DIB_RGB_COLORS, rop);
        else if (r.words == 10 + 1) // without a DIB: a pattern blit
            PatBlt(pl.dc, r.s(9), r.s(8), r.s(7), r.s(6), rop);
        break;
    case MR_DIBBITBLT: // rop, ySrc, xSrc, height, width, yDst, xDst, DIB
        // This record has a single width and height, used for both source and destination, so
        // nothing is scaled.
        if (record_dib(r, 8, &info, &bits))
            StretchDIBits(pl.dc, r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.s(2), r.s(5), r.s(4), bits,
                          (const BITMAPINFO *)info.data(), DIB_RGB_COLORS, rop);
        else if (r.words == 8 + 1)
            PatBlt(pl.dc, r.s(7), r.s(6), r.s(5), r.s(4), rop);
        break;
    case MR_SETDIBTODEV: // usage, lines, start, ySrc, xSrc, height, width, yDst, xDst, DIB
        if (record_dib(r, 9, &info, &bits))
            SetDIBitsToDevice(pl.dc, r.s(8), r.s(7), r.s(6), r.s(5), r.s(4), r.s(3), r.u(2), r.u(1), bits,
                              (const BITMAPINFO *)info.data(), r.u(0));
        break;
    default:
        break;
    }
}

// Carries out one record on the context. Parameters lie in reverse order of the call, so for a
// pair y is word 0 and x is word 1. Records that create objects must always go through add_object,
// even if they fail, or the slot numbers drift.
void play_record(Player &pl, const Record &r) {
    HDC dc = pl.dc;
    switch (r.fn) {
    case MR_SAVEDC:
        SaveDC(dc);
        break;
    case MR_RESTOREDC:
        // Signed on purpose: -1 means the most recently saved state.
        RestoreDC(dc, r.s(0));
        break;
    case MR_SETMAPMODE:
        SetMapMode(dc, r.s(0));
        break;
    case MR_SETWINDOWORG:
        SetWindowOrg(dc, r.s(1), r.s(0));
        break;
    case MR_SETWINDOWEXT:
        SetWindowExt(dc, r.s(1), r.s(0));
        break;
    case MR_SETVIEWPORTORG:
        SetViewportOrg(dc, r.s(1), r.s(0));
        break;
    case MR_SETVIEWPORTEXT:
        SetViewportExt(dc, r.s(1), r.s(0));
        break;
    case MR_OFFSETWINDOWORG:
        OffsetWindowOrg(dc, r.s(1), r.s(0));
        break;
    case MR_OFFSETVIEWPORTORG:
        OffsetViewportOrg(dc, r.s(1), r.s(0));
        break;
    case MR_SETBKMODE:
        SetBkMode(dc, r.s(0));
        break;
    case MR_SETROP2:
        SetROP2(dc, r.s(0));
        break;
    case MR_SETPOLYFILLMODE:
        SetPolyFillMode(dc, r.s(0));
        break;
    case MR_SETSTRETCHBLTMODE:
        SetStretchBltMode(dc, r.s(0));
        break;
    case MR_SETTEXTCHAREXTRA:
        SetTextCharacterExtra(dc, r.s(0));
        break;
    case MR_SETTEXTALIGN:
        SetTextAlign(dc, r.u(0));
        break;
    case MR_SETTEXTJUSTIFICATION:
        SetTextJustification(dc, r.s(1), r.s(0));
        break;
    case MR_SETBKCOLOR:
        SetBkColor(dc, r.color(0));
        break;
    case MR_SETTEXTCOLOR:
        SetTextColor(dc, r.color(0));
        break;
    case MR_CREATEPENINDIRECT: {
        LOGPEN lp{r.u(0), POINT{r.s(1), r.s(2)}, r.color(3)};
        add_object(pl, CreatePenIndirect(&lp));
        break;
    }
    case MR_CREATEBRUSHINDIRECT: {
        LOGBRUSH lb{r.u(0), r.color(1), r.u(3)};
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID; // pattern brushes need a bitmap the record does not carry
        add_object(pl, CreateBrushIndirect(&lb));
        break;
    }
    case MR_CREATEFONTINDIRECT:
        create_font(pl, r);
        break;
    case MR_CREATEPALETTE:
    case MR_CREATEPATTERNBRUSH:
    case MR_DIBCREATEPATTERNBRUSH:
    case MR_CREATEREGION:
        // These objects are not made, but each must take its slot.
        add_object(pl, nullptr);
        break;
    case MR_SELECTOBJECT:
        // An empty or marker slot leaves the current selection as it is.
        if (HGDIOBJ o = object_at(pl, r.u(0)))
            SelectObject(dc, o);
        break;
    case MR_SELECTPALETTE:
    case MR_REALIZEPALETTE:
        break;
    case MR_DELETEOBJECT:
        delete_object(pl, r.u(0));
        break;
    case MR_MOVETO:
        MoveTo(dc, r.s(1), r.s(0));
        break;
    case MR_LINETO:
        LineTo(dc, r.s(1), r.s(0));
        break;
    case MR_POLYLINE:
    case MR_POLYGON: {
        std::vector<POINT> pts = points(r, 1, r.u(0));
        // Empty covers both a count of 0 and points that run past the record; either way nothing
        // is drawn.
        if (pts.empty())
            break;
        if (r.fn == MR_POLYLINE)
            Polyline(dc, pts.data(), (int)pts.size());
        else
            Polygon(dc, pts.data(), (int)pts.size());
        break;
    }
    case MR_POLYPOLYGON: {
        uint32_t polys = r.u(0), total = 0;
        // The list of counts must fit before it is read, since words past the end would quietly
        // read as 0.
        if (1 + polys > r.words)
            break;
        std::vector<int> counts;
        for (uint32_t i = 0; i < polys; ++i) {
            counts.push_back(r.u(1 + i));
            // The total cannot overflow: at most 65535 counts of at most 65535 each stay below 2
            // to the power 32.
            total += r.u(1 + i);
        }
        // The points of all polygons follow the counts in one run: with two polygons, counts are
        // words 1 and 2 and the points start at word 3.
        std::vector<POINT> pts = points(r, 1 + polys, total);
        if (!pts.empty())
            PolyPolygon(dc, pts.data(), counts.data(), (int)polys);
        break;
    }
    case MR_RECTANGLE:
        // Reversed order again: left, top, right and bottom are words 3, 2, 1 and 0. The ellipse
        // and clip records use the same layout.
        Rectangle(dc, r.s(3), r.s(2), r.s(1), r.s(0));
        break;
    case MR_ROUNDRECT:
        RoundRect(dc, r.s(5), r.s(4), r.s(3), r.s(2), r.s(1), r.s(0));
        break;
    case MR_ELLIPSE:
        Ellipse(dc, r.s(3), r.s(2), r.s(1), r.s(0));
        break;
    case MR_ARC:
    case MR_PIE:
    case MR_CHORD: {
        int l = r.s(7), t = r.s(6), rt = r.s(5), b = r.s(4), xs = r.s(3), ys = r.s(2), xe = r.s(1),
            ye = r.s(0);
        if (r.fn == MR_ARC)
            Arc(dc, l, t, rt, b, xs, ys, xe, ye);
        else if (r.fn == MR_PIE)
            Pie(dc, l, t, rt, b, xs, ys, xe, ye);
        else
            Chord(dc, l, t, rt, b, xs, ys, xe, ye);
        break;
    }
    case MR_SETPIXEL:
        // The colour takes words 0 and 1, which moves y to word 2 and x to word 3.
        SetPixel(dc, r.s(3), r.s(2), r.color(0));
        break;
    case MR_INTERSECTCLIPRECT:
        IntersectClipRect(dc, r.s(3), r.s(2), r.s(1), r.s(0));
        break;
    case MR_EXCLUDECLIPRECT:
        ExcludeClipRect(dc, r.s(3), r.s(2), r.s(1), r.s(0));
        break;
    case MR_TEXTOUT:
        text_out(pl, r);
        break;
    case MR_EXTTEXTOUT:
        ext_text_out(pl, r);
        break;
    case MR_STRETCHDIB:
    case MR_DIBSTRETCHBLT:
    case MR_DIBBITBLT:
    case MR_SETDIBTODEV:
        dib_blit(pl, r);
        break;
    default:
        break; // other records are skipped
    }
}

} // namespace

// Plays n bytes of a standard metafile on a context; false when the header
// is not one.
bool metafile_play_bytes(HDC hdc, const uint8_t *m, uint32_t n) {
    if (!m || n < kHeaderBytes)
        return false;
    uint16_t type = (uint16_t)(m[0] | m[1] << 8), header_words = (uint16_t)(m[2] | m[3] << 8);
    if ((type != 1 && type != 2) || header_words != 9)
        return false;
    // The current objects are noted before the first record runs, while none of the metafile's own
    // can be selected yet.
    Player pl{hdc,
              {},
              GetCurrentObject(hdc, OBJ_PEN),
              GetCurrentObject(hdc, OBJ_BRUSH),
              GetCurrentObject(hdc, OBJ_FONT),
              GetCurrentObject(hdc, OBJ_PAL)};
    // The header gives the number of slots, and the table never grows beyond it.
    pl.objects.assign((size_t)(m[10] | m[11] << 8), nullptr);
    uint32_t at = kHeaderBytes;
    // Six bytes are the smallest record: a 4-byte size and a 2-byte function. The position never
    // passes n, because each record is checked against the bytes left, so n - at cannot wrap.
    while (n - at >= 6) {
        uint32_t size_words = rd32le(m + at);
        uint16_t fn = (uint16_t)(m[at + 4] | m[at + 5] << 8);
        if (fn == MR_EOF)
            break;
        // A record of fewer than 3 words or past the metafile's end ends playback.
        if (size_words < 3 || size_words > (n - at) / 2)
            break;
        // The size counts the 3 words of the record's own head. A LineTo record of 5 words
        // therefore has 2 parameter words, and playback moves on by 10 bytes.
        Record r{m + at + 6, size_words - 3, fn};
        play_record(pl, r);
        at += size_words * 2;
    }
    // The caller gets its own pen, brush and font back, and none of the table's stay selected when
    // they are deleted next.
    SelectObject(hdc, pl.first_pen);
    SelectObject(hdc, pl.first_brush);
    SelectObject(hdc, pl.first_font);
    // Frees what the metafile created but did not delete itself.
    for (size_t i = 0; i < pl.objects.size(); ++i)
        delete_object(pl, (uint16_t)i);
    // True means that the header was accepted; a bad record that ended playback early does not
    // change it.
    return true;
}

} // namespace win

using namespace win;

extern "C" {

HMETAFILE GetMetaFile(LPCSTR path) {
    HFILE f = _lopen(path, 0);
    if (f == HFILE_ERROR)
        return nullptr;
    // Seeking to the end gives the size; the check below then also needs the seek back to the
    // start to succeed before anything is read.
    LONG size = _llseek(f, 0, 2);
    HMETAFILE result = nullptr;
    if (size >= (LONG)kHeaderBytes && size <= (LONG)GMEM_MAX_BLOCK && _llseek(f, 0, 0) == 0) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (DWORD)size);
        uint8_t *p = h ? (uint8_t *)GlobalLock(h) : nullptr;
        // A short read counts as failure, and a null p stops here, so the header test after it
        // never touches missing memory.
        bool ok = p && _lread(f, p, (UINT)size) == (UINT)size;
        // Only a standard metafile (memory or disk kind, 9 header words) is taken.
        ok = ok && (p[0] == 1 || p[0] == 2) && p[1] == 0 && p[2] == 9 && p[3] == 0;
        if (h)
            GlobalUnlock(h);
        // On success the block is handed to SetMetaFileBits and must not be freed here; otherwise
        // it still belongs to this function.
        if (ok)
            result = SetMetaFileBits(h);
        else if (h)
            GlobalFree(h);
    }
    _lclose(f);
    return result;
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE metafile) {
    MetaFile *m = obj_as<MetaFile>(metafile, GT_METAFILE);
    if (!m || !m->bits || !dc_from(hdc))
        return FALSE;
    // The block stays locked for the whole playback, because the records and DIB bits are used
    // where they lie.
    const uint8_t *p = (const uint8_t *)GlobalLock(m->bits);
    BOOL ok = p && metafile_play_bytes(hdc, p, GlobalSize(m->bits));
    GlobalUnlock(m->bits);
    return ok;
}

} // extern "C"
