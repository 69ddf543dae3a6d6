// Pasted bitmaps written as IMG files: bitmaps made by netpbm's ppmtobmp and
// by hand (run-length 8 and 4) go through the clipboard, and gemtopnm reads
// what was written.
#include <gtest/gtest.h>

#include <cstring>

#include "pic_fixture.h"
#include "render/img.h"
#include "render/pic.h"
#include "win/memory.h"
#include "win/user.h"

using imgkit::Pic;

namespace {

const uint32_t kReference[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                 0xFFFF00, 0xFF00FF, 0x808080, 0x000000, 0x800000, 0x008000,
                                 0x000080, 0x008080, 0x808000, 0x800080};
// How gemtopnm shows the 16 values of a 4-plane pixel (plane 0 the lowest bit).
const uint32_t kGemtopnm[16] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
                                0x00FFFF, 0xAAAAAA, 0x555555, 0xAA0000, 0x00AA00, 0xAAAA00,
                                0x0000AA, 0xAA00AA, 0x00AAAA, 0x000000};

// The IMG colour number the writer gives a colour: the nearest reference
// colour (the first of equal distance), its index's bits reversed.
int img_number(uint32_t rgb) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        long d = 0;
        for (int s = 0; s < 24; s += 8) {
            long diff = (long)((rgb >> s) & 255) - (long)((kReference[i] >> s) & 255);
            d += diff * diff;
        }
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return ((best & 1) << 3) | ((best & 2) << 1) | ((best & 4) >> 1) | ((best & 8) >> 3);
}

// What gemtopnm shows of a colour picture written with 4 planes.
Pic as_gemtopnm(const Pic &p) {
    Pic q = p;
    for (uint32_t &v : q.px)
        v = kGemtopnm[img_number(v)];
    return q;
}

Pic colour_picture(const std::vector<uint32_t> &colours, int w, int h) {
    Pic p;
    p.w = w;
    p.h = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.px.push_back(colours[(size_t)((x / 3 + y * 2) % (int)colours.size())]);
    return p;
}

HGLOBAL global_of(const std::vector<uint8_t> &bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (DWORD)bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// A packed DIB: the 40-byte header, the colour table and the bits.
std::vector<uint8_t> dib(int w, int h, int bpp, uint32_t compression, const std::vector<uint32_t> &colours,
                         const std::vector<uint8_t> &bits) {
    std::vector<uint8_t> d(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = (uint8_t)(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, (uint32_t)w);
    put32(8, (uint32_t)h);
    d[12] = 1;
    d[14] = (uint8_t)bpp;
    put32(16, compression);
    put32(20, (uint32_t)bits.size());
    put32(24, 3937); // 100 dots per inch
    put32(28, 3937);
    put32(32, (uint32_t)colours.size());
    for (uint32_t c : colours) {
        d.push_back((uint8_t)c);
        d.push_back((uint8_t)(c >> 8));
        d.push_back((uint8_t)(c >> 16));
        d.push_back(0);
    }
    d.insert(d.end(), bits.begin(), bits.end());
    return d;
}

class PastedBitmaps : public pictest::Pictures {
  protected:
    // Puts data on the clipboard under a format.
    void clip(UINT format, HANDLE data) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        SetClipboardData(format, data);
        CloseClipboard();
    }
    // The paste: the clipboard's DIB, else its bitmap converted; then the writer.
    int paste(const std::string &name) {
        EXPECT_TRUE(OpenClipboard(nullptr));
        HGLOBAL d = nullptr;
        if (HANDLE h = GetClipboardData(CF_DIB))
            d = img_dup_global(h);
        else if (HANDLE b = GetClipboardData(CF_BITMAP))
            d = img_dib_from_clipboard((HBITMAP)b);
        CloseClipboard();
        if (!d)
            return -1;
        int r = img_write_from_dib(d, dos(name).c_str());
        GlobalFree(d);
        return r;
    }
    bool gemtopnm(const std::string &name, Pic *out) {
        return imgkit::netpbm({"gemtopnm", path(name)}, path(name + ".pnm")) &&
               imgkit::read_pnm(path(name + ".pnm"), out);
    }
    // The packed DIB of a BMP file (its 14-byte file header left out).
    HGLOBAL bmp_dib(const std::string &bmp) {
        std::string s = imgkit::slurp(bmp);
        EXPECT_GT(s.size(), 54u);
        return global_of(std::vector<uint8_t>(s.begin() + 14, s.end()));
    }
};

} // namespace

TEST(ImgCompressRow, RowsBecomeRunsAndBitStrings) {
    struct Case {
        const char *what;
        std::vector<uint8_t> row;
        uint32_t pattern;
        std::vector<uint8_t> want;
    } cases[] = {
        {"200 zeros", std::vector<uint8_t>(200, 0), 1, {0x7F, 0x49}},
        {"ones", std::vector<uint8_t>(5, 0xFF), 1, {0x85}},
        {"four equal bytes", {0x55, 0x55, 0x55, 0x55}, 1, {0x00, 4, 0x55}},
        {"three equal bytes", {0x55, 0x55, 0x55}, 1, {0x80, 3, 0x55, 0x55, 0x55}},
        {"one byte", {0x12}, 1, {0x80, 1, 0x12}},
        {"literal then run", {1, 2, 3, 3, 3, 3, 3, 9}, 1, {0x80, 2, 1, 2, 0x00, 5, 3, 0x80, 1, 9}},
        {"white pixels", std::vector<uint8_t>(9, 0xFF), 3, {0x83}},
        {"two equal pixels", {1, 2, 3, 1, 2, 3}, 3, {0x00, 2, 1, 2, 3}},
        {"pixel then run", {9, 9, 9, 0, 0, 0, 0, 0, 0}, 3, {0x80, 1, 9, 9, 9, 0x02}},
        {"one pixel", {4, 5, 6}, 3, {0x80, 1, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out(img_compress_bound((uint32_t)c.row.size()), 0xEE);
        uint32_t n = img_compress_row(c.row.data(), (uint32_t)c.row.size(), c.pattern, out.data());
        out.resize(n);
        EXPECT_EQ(out, c.want) << c.what;
    }
    uint8_t row[32] = {};
    uint8_t out[64];
    EXPECT_EQ(img_compress_row(row, 32, 32, out), 0u) << "patterns above 31 bytes";
}

TEST_F(PastedBitmaps, PpmtobmpBitmapsAreWrittenAsGemtopnmReadsThem) {
    const std::vector<uint32_t> two = {0xFFFFFF, 0x000000};
    const std::vector<uint32_t> sixteen = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                           0xFFFF00, 0x808080, 0x800000, 0x008080, 0xFF00FF};
    // Colours away from the reference ones: the nearest is taken.
    const std::vector<uint32_t> many = {0x000001, 0xC81E1E, 0x7F7F7F, 0x10F010, 0xFFFFFE, 0x2020A0, 0x808000};
    struct Case {
        int bpp;
        const std::vector<uint32_t> *colours;
        int w, h;
    } cases[] = {{1, &two, 37, 11}, {4, &sixteen, 30, 9}, {8, &many, 41, 7}, {4, &many, 1, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bits, " + std::to_string(c.w) + " wide");
        Pic p = colour_picture(*c.colours, c.w, c.h);
        imgkit::write_pnm(path("in.ppm"), p, false);
        ASSERT_TRUE(
            imgkit::netpbm({"ppmtobmp", "-bpp", std::to_string(c.bpp), path("in.ppm")}, path("in.bmp")));
        clip(CF_DIB, bmp_dib(path("in.bmp")));
        ASSERT_EQ(paste("PASTE.IMG"), 1);
        Pic got;
        ASSERT_TRUE(gemtopnm("PASTE.IMG", &got));
        EXPECT_TRUE(got == (c.bpp == 1 ? p : as_gemtopnm(p)));
        EXPECT_FALSE(std::filesystem::exists(path("PASTE.$$$")));
    }
}

TEST_F(PastedBitmaps, TwentyFourBitBitmapsKeepTheirColours) {
    Pic p = colour_picture({0x123456, 0xFFFFFF, 0xFFFFFF, 0xA0B0C0, 0x000000, 0x000000, 0x000000}, 29, 6);
    imgkit::write_pnm(path("in.ppm"), p, false);
    ASSERT_TRUE(imgkit::netpbm({"ppmtobmp", "-bpp", "24", path("in.ppm")}, path("in.bmp")));
    // Once as the clipboard's DIB, once as a bitmap made from it.
    for (UINT format : {CF_DIB, CF_BITMAP}) {
        HGLOBAL d = bmp_dib(path("in.bmp"));
        if (format == CF_DIB) {
            clip(CF_DIB, d);
        } else {
            const BITMAPINFO *bi = (const BITMAPINFO *)GlobalLock(d);
            HBITMAP b = CreateDIBitmap(nullptr, &bi->bmiHeader, CBM_INIT, (const uint8_t *)bi + 40, bi,
                                       DIB_RGB_COLORS);
            GlobalUnlock(d);
            GlobalFree(d);
            clip(CF_BITMAP, b);
        }
        ASSERT_EQ(paste("RGB.IMG"), 1);
        std::string f = imgkit::slurp(path("RGB.IMG"));
        IMGMEMORY mem;
        IMGDECODER dec;
        ASSERT_EQ(img_decoder_open(&dec, img_source_memory(&mem, f.data(), f.size())), 1);
        EXPECT_EQ(dec.hdr.header_words, 9);
        EXPECT_EQ(dec.hdr.colour, 3);
        EXPECT_EQ(dec.hdr.pattern_len, 3);
        const uint8_t *line;
        for (int y = 0; y < p.h; ++y) {
            ASSERT_EQ(img_decoder_next(&dec, &line), 1);
            for (int x = 0; x < p.w; ++x) {
                uint32_t v = (uint32_t)line[3 * x + 2] << 16 | (uint32_t)line[3 * x + 1] << 8 | line[3 * x];
                ASSERT_EQ(v, p.at(x, y)) << format << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PastedBitmaps, MonochromeBitmapsFromTheClipboard) {
    // 16 x 2, bits rows padded to 16 bits: 1 = white in a bitmap.
    const uint8_t bits[] = {0xF0, 0x0F, 0xAA, 0x55};
    clip(CF_BITMAP, CreateBitmap(16, 2, 1, 1, bits));
    ASSERT_EQ(paste("MONO.IMG"), 1);
    Pic got;
    ASSERT_TRUE(gemtopnm("MONO.IMG", &got));
    Pic want =
        imgkit::make_bitmap(16, 2, [&](int x, int y) { return !(bits[y * 2 + x / 8] & (0x80 >> (x & 7))); });
    EXPECT_TRUE(got == want);
}

TEST_F(PastedBitmaps, DarkColoursBecomeTheSetBits) {
    // Colour 0 white: bits as they are; colour 0 black: every byte inverted.
    const std::vector<uint8_t> rows = {0xC3, 0, 0, 0}; // one row of 8 pixels, padded to 4 bytes
    for (bool black_first : {false, true}) {
        std::vector<uint32_t> colours = black_first ? std::vector<uint32_t>{0x000000, 0xFFFFFF}
                                                    : std::vector<uint32_t>{0xFFFFFF, 0x000000};
        clip(CF_DIB, global_of(dib(8, 1, 1, BI_RGB, colours, rows)));
        ASSERT_EQ(paste("INV.IMG"), 1);
        std::string f = imgkit::slurp(path("INV.IMG"));
        ASSERT_EQ(f.size(), 18u + 3);
        EXPECT_EQ((uint8_t)f[20], black_first ? 0x3C : 0xC3);
    }
}

TEST_F(PastedBitmaps, TheNearestReferenceBlackIsTheFirst) {
    // Colour (0, 0, 1) is equally near both reference blacks: number 8 (plane 3).
    clip(CF_DIB, global_of(dib(8, 1, 8, BI_RGB, {0x000001}, {0, 0, 0, 0, 0, 0, 0, 0})));
    ASSERT_EQ(paste("BLACK.IMG"), 1);
    std::string f = imgkit::slurp(path("BLACK.IMG"));
    IMGMEMORY mem;
    IMGDECODER dec;
    ASSERT_EQ(img_decoder_open(&dec, img_source_memory(&mem, f.data(), f.size())), 1);
    const uint8_t *line;
    ASSERT_EQ(img_decoder_next(&dec, &line), 1);
    EXPECT_EQ(line[0], 0x00);
    EXPECT_EQ(line[1], 0x00);
    EXPECT_EQ(line[2], 0x00);
    EXPECT_EQ(line[3], 0xFF);
    // 100 dots per inch: pixels of 254 microns.
    EXPECT_EQ(dec.hdr.pixel_w, 254);
}

TEST_F(PastedBitmaps, RunLengthBitmapsStayInsideTheirRows) {
    const std::vector<uint32_t> pal = {0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF};
    // 6 x 3, bottom row first: row 0 "1 1 2 2 2 0", then a delta, a literal.
    const std::vector<uint8_t> rle8 = {
        2, 1, 3, 2, 0, 0,       // row 0: two of 1, three of 2, end of line
        0, 2, 2, 0,             // delta: two right, same row (row 1 starts at x 2)
        0, 3, 3, 1, 3, 0, 0, 0, // literal of three (padded), end of line
        9, 1, 0, 1,             // row 2: a run of 9 cut at the row's end, end of bitmap
    };
    const std::vector<uint8_t> rle4 = {
        4, 0x12, 0,    0,                   // row 0: 1 2 1 2
        0, 5,    0x31, 0x23, 0x10, 0, 0, 0, // row 1: literal 3 1 2 3 1, end of line
        0, 2,    50,   50,                  // a delta far outside the bitmap
        3, 0x33,                            // never drawn
    };
    struct Case {
        int bpp;
        uint32_t compression;
        const std::vector<uint8_t> *data;
        std::vector<std::string> rows; // top row first: colour indexes
    } cases[] = {
        {8, BI_RLE8, &rle8, {"111111", "003130", "112220"}},
        {4, BI_RLE4, &rle4, {"000000", "312310", "121200"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bpp);
        clip(CF_DIB, global_of(dib(6, 3, c.bpp, c.compression, pal, *c.data)));
        ASSERT_EQ(paste("RLE.IMG"), 1);
        Pic got;
        ASSERT_TRUE(gemtopnm("RLE.IMG", &got));
        Pic want;
        want.w = 6;
        want.h = 3;
        for (const std::string &r : c.rows)
            for (char ch : r)
                want.px.push_back(kGemtopnm[img_number(pal[(size_t)(ch - '0')])]);
        EXPECT_TRUE(got == want);
    }
}

TEST_F(PastedBitmaps, BitmapsThatCannotBeWrittenLeaveNoFile) {
    struct Case {
        const char *what;
        std::vector<uint8_t> d;
    } cases[] = {
        {"16 bits a pixel", dib(2, 1, 16, BI_RGB, {}, {0, 0, 0, 0})},
        {"bits missing", dib(64, 64, 1, BI_RGB, {0, 0xFFFFFF}, {0, 0, 0, 0})},
        {"run-length 8 on 4 bits", dib(2, 1, 4, BI_RLE8, {0, 0xFFFFFF}, {0, 1})},
        {"a header cut short", std::vector<uint8_t>(20, 0)},
    };
    for (const Case &c : cases) {
        alert_rec_clear();
        clip(CF_DIB, global_of(c.d));
        EXPECT_EQ(paste("BAD.IMG"), 0) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("BAD.IMG"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("BAD.$$$"))) << c.what;
        EXPECT_EQ(boxes_showing("Unable to paste bitmap."), 1) << c.what;
    }
}

TEST_F(PastedBitmaps, TheClipboardsPaletteIsSelectedForTheReadingOnly) {
    const uint8_t bits[] = {0xF0, 0x0F};
    LOGPALETTE lp{0x300, 1, {{255, 0, 0, 0}}};
    HPALETTE pal = CreatePalette(&lp);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, CreateBitmap(16, 1, 1, 1, bits));
    SetClipboardData(CF_PALETTE, pal);
    CloseClipboard();
    HDC screen = lmw_workstation_dc(lmw_screen_handle());
    ASSERT_NE(screen, nullptr);
    HGDIOBJ before = GetCurrentObject(screen, OBJ_PAL);
    ASSERT_EQ(paste("PAL.IMG"), 1);
    EXPECT_EQ(GetCurrentObject(screen, OBJ_PAL), before);
    Pic got;
    ASSERT_TRUE(gemtopnm("PAL.IMG", &got));
    EXPECT_EQ(got.w, 16);
}
