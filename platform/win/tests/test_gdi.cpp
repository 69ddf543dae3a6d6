// GDI drawing checked by pixels: shapes, raster operations, blits, clipping,
// mapping modes, text, DIBs, and window pictures written to PNG.
#include "fixture.h"
#include "testenv/golden.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Draws into a memory bitmap or a window and reads single pixels back, so a failure points at one
// coordinate. The Gdi fixture gives its tests a white 40 by 40 colour bitmap selected into dc, and
// the expected values follow from the coordinates and colours used. Tests that select their own
// pens, brushes or bitmaps put another object back before deleting them. The last tests go through
// real windows: their pictures are written as PNG and read back with cairo, compared with golden
// files, or decoded by a second program started with this environment.
extern char **environ;

using namespace wintest;

namespace {

// Holds the drawing surface shared by the tests. A new memory context starts with a one-pixel
// monochrome bitmap, so a 24-bit bitmap has to be selected before colours can be drawn and read
// back. It is filled white so that untouched pixels can be told from drawn ones.
class Gdi : public Platform {
  protected:
    void SetUp() override {
        Platform::SetUp();
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(40, 40, 1, 24, nullptr);
        old = SelectObject(dc, bmp);
        RECT r{0, 0, 40, 40};
        FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    void TearDown() override {
        // The first bitmap goes back before the deletions, because a bitmap still selected into a
        // context must not be deleted. The base class is torn down last, mirroring SetUp.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
        Platform::TearDown();
    }
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
};

} // namespace

// The right and bottom coordinates are exclusive: the box 2,2 to 8,6 has its outline on columns 2
// and 7 and rows 2 and 5, its interior on columns 3 to 6 and rows 3 and 4. Column 8 and row 6 stay
// white.
TEST_F(Gdi, RectangleOutlineInsideItsBoxAndInteriorFilled) {
    HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ ob = SelectObject(dc, gray);
    Rectangle(dc, 2, 2, 8, 6);
    struct Case {
        int x, y;
        COLORREF want;
    } cases[] = {{2, 2, black},
                 {7, 2, black},
                 {2, 5, black},
                 {7, 5, black},
                 {3, 3, RGB(128, 128, 128)},
                 {6, 4, RGB(128, 128, 128)},
                 {8, 3, white},
                 {3, 6, white},
                 {1, 1, white}};
    for (const Case &c : cases)
        EXPECT_EQ(GetPixel(dc, c.x, c.y), c.want) << c.x << "," << c.y;
    // Without a pen the filled area is one pixel smaller on the right and bottom.
    SelectObject(dc, GetStockObject(NULL_PEN));
    // With a pen this box would reach column 13; without one the fill ends at column 12, so 13,12
    // is still white.
    Rectangle(dc, 10, 10, 14, 14);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 13, 12), white);
    // Selecting the earlier brush releases gray, which lets the DeleteObject below succeed. The
    // stock pen in between must refuse deletion.
    SelectObject(dc, ob);
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_TRUE(DeleteObject(gray));
}

// A line from 1,1 to 6,1 paints columns 1 to 5, yet the current position ends at 6, so a following
// LineTo would start on the unpainted point.
TEST_F(Gdi, LinesLeaveOutTheLastPointAndXorUndoesItself) {
    MoveTo(dc, 1, 1);
    LineTo(dc, 6, 1);
    EXPECT_EQ(GetPixel(dc, 1, 1), black);
    EXPECT_EQ(GetPixel(dc, 5, 1), black);
    EXPECT_EQ(GetPixel(dc, 6, 1), white);
    EXPECT_EQ(LOWORD(GetCurrentPosition(dc)), 6);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, red);
    EXPECT_EQ(SetROP2(dc, R2_XORPEN), R2_COPYPEN);
    POINT pts[3] = {{0, 10}, {20, 10}, {20, 30}};
    Polyline(dc, pts, 3);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 255, 255)); // white XOR red
    // The same XOR a second time restores the picture: 0,255,255 XOR 255,0,0 is white again. The
    // loop runs to column 20 to include the corner where the two segments meet.
    Polyline(dc, pts, 3);
    for (int x = 0; x < 21; ++x)
        EXPECT_EQ(GetPixel(dc, x, 10), white) << x;
    // R2_NOT inverts what is on the bitmap and ignores the pen colour, so white turns black
    // although the red pen is still selected.
    SetROP2(dc, R2_NOT);
    MoveTo(dc, 0, 20);
    LineTo(dc, 3, 20);
    EXPECT_EQ(GetPixel(dc, 1, 20), black);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(red);
}

TEST_F(Gdi, RasterOperationsOfBitBlt) {
    // pat_c is the bitwise complement of src_c, so MERGECOPY, which ANDs the two, must give 0, and
    // NOTSRCCOPY the same value as PATCOPY.
    const COLORREF src_c = RGB(0xF0, 0x0F, 0x33), dst_c = RGB(0xAA, 0x55, 0x0F),
                   pat_c = RGB(0x0F, 0xF0, 0xCC);
    // Raster operations work bit by bit, so the expected result can be computed on the whole
    // packed value, whatever the channel order.
    auto px = [](COLORREF c) { return (uint32_t)c; };
    struct Case {
        DWORD rop;
        // A COLORREF keeps its colour in the low 24 bits, so results with a complement are masked.
        // Here src_c is 0x330FF0 and its plain complement 0xFFCCF00F; the mask leaves 0xCCF00F.
        // SRCINVERT gives 0x330FF0 ^ 0x0F55AA = 0x3C5A5A.
        uint32_t want;
    } cases[] = {
        {SRCCOPY, px(src_c)},
        {SRCINVERT, px(src_c) ^ px(dst_c)},
        {SRCAND, px(src_c) & px(dst_c)},
        {SRCPAINT, px(src_c) | px(dst_c)},
        {NOTSRCCOPY, ~px(src_c) & 0xFFFFFF},
        {DSTINVERT, ~px(dst_c) & 0xFFFFFF},
        {SRCERASE, px(src_c) & ~px(dst_c) & 0xFFFFFF},
        {MERGECOPY, px(src_c) & px(pat_c)},
        {PATCOPY, px(pat_c)},
        {PATINVERT, px(pat_c) ^ px(dst_c)},
        {BLACKNESS, 0},
        {WHITENESS, 0xFFFFFF},
    };
    HDC src = CreateCompatibleDC(dc);
    // The bitmap is made compatible with dc, not with src: src still holds its initial monochrome
    // bitmap and would yield a monochrome one.
    HBITMAP sb = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ so = SelectObject(src, sb);
    HBRUSH sbrush = CreateSolidBrush(src_c), dbrush = CreateSolidBrush(dst_c),
           pbrush = CreateSolidBrush(pat_c);
    RECT four{0, 0, 4, 4};
    FillRect(src, &four, sbrush);
    // MERGECOPY, PATCOPY and PATINVERT take their pattern from the brush selected into the
    // destination context, not from an argument of BitBlt.
    SelectObject(dc, pbrush);
    for (const Case &c : cases) {
        // The destination colour is laid down afresh for each case, since operations such as
        // DSTINVERT would otherwise start from the previous result.
        FillRect(dc, &four, dbrush);
        BitBlt(dc, 0, 0, 4, 4, src, 0, 0, c.rop);
        EXPECT_EQ(GetPixel(dc, 2, 2), (COLORREF)c.want) << std::hex << c.rop;
    }
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(src, so);
    DeleteDC(src);
    DeleteObject(sb);
    DeleteObject(sbrush);
    DeleteObject(dbrush);
    DeleteObject(pbrush);
}

TEST_F(Gdi, MonochromeAndColourBlitsUseTheContextColours) {
    HDC mono = CreateCompatibleDC(dc);
    HBITMAP mb = CreateBitmap(8, 1, 1, 1, "\xF0\x00"); // four white pixels, then four black
    HGDIOBJ mo = SelectObject(mono, mb);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    BitBlt(dc, 0, 0, 8, 1, mono, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255)); // 1 bits take the background colour
    EXPECT_EQ(GetPixel(dc, 7, 0), RGB(255, 0, 0)); // 0 bits the text colour
    // Colour to monochrome: the source background colour becomes white.
    RECT r{0, 5, 8, 6};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &r, green);
    SetPixel(dc, 2, 5, RGB(10, 20, 30));
    // The background colour decides which source pixels become 1 bits, so it has to be set to the
    // fill's green before the blit back to monochrome.
    SetBkColor(dc, RGB(0, 255, 0));
    BitBlt(mono, 0, 0, 8, 1, dc, 0, 5, SRCCOPY);
    uint8_t bits[2] = {0, 0};
    EXPECT_EQ(GetBitmapBits(mb, 2, bits), 2);
    // The leftmost pixel is the highest bit. Only pixel 2 differs from green, so 0x80 >> 2 = 0x20
    // is cleared from 0xFF, leaving 0xDF. The second byte only pads the row to a word.
    EXPECT_EQ(bits[0], 0xDF);
    SelectObject(mono, mo);
    DeleteDC(mono);
    DeleteObject(mb);
    DeleteObject(green);
}

TEST_F(Gdi, StretchBltScalesByWholePixels) {
    HDC src = CreateCompatibleDC(dc);
    HBITMAP sb = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ so = SelectObject(src, sb);
    SetPixel(src, 0, 0, RGB(255, 0, 0));
    SetPixel(src, 1, 0, RGB(0, 255, 0));
    SetPixel(src, 0, 1, RGB(0, 0, 255));
    SetPixel(src, 1, 1, RGB(0, 0, 0));
    // Two pixels spread over eight make blocks of four: columns 10 to 13 come from source column 0
    // and 14 to 17 from column 1, and likewise for rows. The checks sit on the block edges, and
    // 18,18 lies just outside.
    StretchBlt(dc, 10, 10, 8, 8, src, 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 13, 13), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 14, 10), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 10, 17), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 17, 17), black);
    EXPECT_EQ(GetPixel(dc, 18, 18), white);
    // A negative width mirrors.
    StretchBlt(dc, 20, 0, 2, 2, src, 2, 0, -2, 2, SRCCOPY);
    // The source starts at x 2 and runs leftwards, so it delivers column 1 and then column 0. The
    // green pixel of column 1 lands first, at x 20.
    EXPECT_EQ(GetPixel(dc, 20, 0), RGB(0, 255, 0));
    SelectObject(src, so);
    DeleteDC(src);
    DeleteObject(sb);
}

TEST_F(Gdi, ClippingRegionsAndSavedStates) {
    int saved = SaveDC(dc);
    EXPECT_EQ(saved, 1);
    IntersectClipRect(dc, 5, 5, 10, 10);
    SetTextColor(dc, RGB(1, 2, 3));
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetPixel(dc, 5, 5), black);
    EXPECT_EQ(GetPixel(dc, 4, 5), CLR_INVALID); // outside the clip
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The cast to a const reference lets the address of a temporary RECT be taken; the temporary
    // lives until the end of the whole expression, which covers the call.
    EXPECT_TRUE(EqualRect(&box, &(const RECT &)RECT{5, 5, 10, 10}));
    // -1 names the most recently saved state. Restoring it brings back both things changed since
    // SaveDC, the clip and the text colour, which the next two checks confirm.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), black);
    EXPECT_EQ(GetPixel(dc, 4, 5), white);
    HRGN e = CreateEllipticRgn(20, 20, 40, 40);
    SelectClipRgn(dc, e);
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetPixel(dc, 30, 30), black);
    EXPECT_EQ(GetPixel(dc, 20, 20), CLR_INVALID);
    // The clip has to be removed before the corner is read, because GetPixel answers CLR_INVALID
    // outside the clip whatever the bitmap holds.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 21, 21), white); // the corner outside the ellipse was not drawn
    // CombineRgn writes into an existing region, so c is created empty first. The squares a and b
    // share 5,5 to 10,10, which holds 7,7: AND keeps that single rectangle, XOR cuts it out and
    // leaves a shape of several rectangles.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), c = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(c, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(c, 7, 7));
    EXPECT_EQ(CombineRgn(c, a, b, RGN_XOR), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(c, 7, 7));
    EXPECT_EQ(CombineRgn(c, a, a, RGN_DIFF), NULLREGION);
    for (HRGN r : {e, a, b, c})
        DeleteObject(r);
}

TEST_F(Gdi, MappingModesScaleAndFlip) {
    SetMapMode(dc, MM_LOENGLISH); // hundredths of an inch at 96 pixels an inch, y upwards
    POINT p[2] = {{0, 0}, {25, -25}};
    LPtoDP(dc, p, 2);
    // 25 hundredths of an inch at 96 pixels an inch are 25 * 96 / 100 = 24 pixels. The y axis
    // points up, so -25 also becomes +24 on the device.
    EXPECT_EQ(p[1].x, 24);
    EXPECT_EQ(p[1].y, 24);
    DPtoLP(dc, p + 1, 1);
    EXPECT_EQ(p[1].x, 25);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Rectangle(dc, 0, 0, 25, -25);
    // -24 maps to 23.04, device row 23, which is the bottom line of the outline. After the switch
    // to MM_TEXT below, the coordinates are plain pixels again.
    EXPECT_EQ(GetPixel(dc, 0, -24), black); // logical coordinates
    SetMapMode(dc, MM_TEXT);
    EXPECT_EQ(GetPixel(dc, 23, 23), black);
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 24, 24), white);
    // The mode has to be chosen before the extents, because SetWindowExt and SetViewportExt have
    // no effect in fixed modes such as MM_TEXT.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 10, 10);
    SetViewportExt(dc, 40, 20);
    SetWindowOrg(dc, 5, 0);
    p[0] = {10, 10};
    LPtoDP(dc, p, 1);
    // With the window origin at 5, x is (10 - 5) * 40 / 10 = 20, and y is 10 * 20 / 10 = 20.
    EXPECT_EQ(p[0].x, 20);
    EXPECT_EQ(p[0].y, 20);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExt(dc, 10, 10);
    SetViewportExt(dc, 40, 20); // the smaller scale wins in both directions
    // The requested scales are 40 / 10 = 4 across and 20 / 10 = 2 down. Taking 2 for both shrinks
    // the horizontal viewport extent to 10 * 2 = 20.
    EXPECT_EQ(LOWORD(GetViewportExt(dc)), 20);
    SetMapMode(dc, MM_TEXT);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
}

TEST_F(Gdi, FilledShapesAndFillModes) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Without a pen no outline is drawn, so the pixels checked below come from the fill alone.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 0, 0, 20, 10);
    EXPECT_EQ(GetPixel(dc, 10, 5), black);
    EXPECT_EQ(GetPixel(dc, 0, 0), white);
    // A five-pointed star: its middle is outside with ALTERNATE, inside with WINDING.
    POINT star[5] = {{30, 20}, {36, 38}, {21, 27}, {39, 27}, {24, 38}};
    // The edges go round the middle twice. ALTERNATE counts crossings and finds an even number
    // there, while WINDING fills wherever the count of turns is not zero. The point 30,23 lies in
    // the top arm, which is enclosed once and so filled in either mode.
    SetPolyFillMode(dc, ALTERNATE);
    Polygon(dc, star, 5);
    EXPECT_EQ(GetPixel(dc, 30, 30), white);
    EXPECT_EQ(GetPixel(dc, 30, 23), black);
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    EXPECT_EQ(GetPixel(dc, 30, 30), black);
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
    SelectObject(dc, hatch);
    SetBkMode(dc, TRANSPARENT);
    // The eight rows 12 to 19 hold one full period of the hatch and so one red line. The
    // TRANSPARENT mode leaves the rows between the lines as they were, hence the white at row 13.
    PatBlt(dc, 0, 12, 8, 8, PATCOPY);
    EXPECT_EQ(GetPixel(dc, 3, 15), RGB(255, 0, 0)); // every eighth row from the brush origin
    EXPECT_EQ(GetPixel(dc, 3, 13), white);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(hatch);
}

TEST_F(Gdi, TextMetricsExtentsAndDrawing) {
    // A negative height asks for the character height without internal leading, which is why
    // tmHeight minus tmInternalLeading must come to 20 below.
    HFONT f = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Helv");
    ASSERT_TRUE(f);
    HBITMAP big = CreateBitmap(200, 40, 1, 24, nullptr);
    // The fixture's bitmap is too narrow for the text, so a wider one takes its place in dc until
    // bmp is selected again at the end.
    SelectObject(dc, big);
    RECT all{0, 0, 200, 40};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    HGDIOBJ of = SelectObject(dc, f);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH); // variable pitch
    int widths[5];
    // The range includes both ends: H, I, J, K and L fill the five entries exactly.
    ASSERT_TRUE(GetCharWidth(dc, 'H', 'L', widths));
    DWORD ext = GetTextExtent(dc, "Hello", 5);
    int sum = 0;
    const char *s = "Hello";
    for (int i = 0; i < 5; ++i) {
        int w;
        GetCharWidth(dc, (BYTE)s[i], (BYTE)s[i], &w);
        sum += w;
    }
    EXPECT_EQ(LOWORD(ext), sum);
    EXPECT_EQ(HIWORD(ext), tm.tmHeight);
    SetTextCharacterExtra(dc, 2);
    // The extra spacing is added after every character, the last one included: 5 * 2 = 10 more
    // pixels.
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "Hello", 5)), sum + 10);
    SetTextCharacterExtra(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 10, 5, "Hello", 5);
    int dark = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            // The allowed cell starts at the TextOut position 10,5 and is sum wide and tmHeight
            // high, with two spare columns on the right for a glyph that overhangs its advance
            // width.
            bool inside = x >= 10 && x < 10 + sum + 2 && y >= 5 && y < 5 + tm.tmHeight;
            // Only pixels darker than half count, so pale smoothing at glyph edges does not affect
            // either total.
            if (GetRValue(c) < 128) {
                if (inside)
                    ++dark;
                else
                    ++outside;
            }
        }
    EXPECT_GT(dark, 40);
    EXPECT_EQ(outside, 0);
    // An opaque background fills the text cell; TA_UPDATECP moves the position.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    // With TA_UPDATECP, TextOut ignores its own 0,0 and starts at the current position 100,0. It
    // then moves that position right by the text's width.
    SetTextAlign(dc, TA_UPDATECP);
    MoveTo(dc, 100, 0);
    TextOut(dc, 0, 0, "ii", 2);
    EXPECT_EQ(GetPixel(dc, 100, tm.tmHeight - 1), RGB(0, 0, 255));
    EXPECT_EQ(LOWORD(GetCurrentPosition(dc)), 100 + LOWORD(GetTextExtent(dc, "ii", 2)));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SelectObject(dc, of);
    SelectObject(dc, bmp);
    DeleteObject(big);
    EXPECT_TRUE(DeleteObject(f));
}

TEST_F(Gdi, DibsRoundTrip) {
    // BITMAPINFO declares only one colour entry, so this struct places a full table of 256 behind
    // the header and is cast where a BITMAPINFO is wanted.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } info{};
    info.h.biSize = 40;
    info.h.biWidth = 3;
    info.h.biHeight = 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.colors[1] = {0, 0, 255, 0};            // red
    info.colors[2] = {255, 0, 0, 0};            // blue
    uint8_t bits[8] = {1, 2, 0, 0, 2, 1, 1, 0}; // rows of 4 bytes, bottom first
    HBITMAP b = CreateDIBitmap(dc, &info.h, CBM_INIT, bits, (BITMAPINFO *)&info, DIB_RGB_COLORS);
    ASSERT_TRUE(b);
    HDC m = CreateCompatibleDC(dc);
    HGDIOBJ o = SelectObject(m, b);
    // The first stored row is the bottom one, y 1: indexes 1 and 2 make it red, then blue. The
    // second row, 2 1 1, is the top, so 2,0 is red.
    EXPECT_EQ(GetPixel(m, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(m, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(m, 2, 0), RGB(255, 0, 0));
    SelectObject(m, o);
    DeleteDC(m);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } out{};
    out.h.biSize = 40;
    // A null buffer asks only for the bitmap's description. biBitCount is still 0 here, which
    // requests the header without a colour table.
    EXPECT_EQ(GetDIBits(dc, b, 0, 2, nullptr, (BITMAPINFO *)&out, DIB_RGB_COLORS), 1);
    EXPECT_EQ(out.h.biWidth, 3);
    out.h.biBitCount = 24;
    // At 24 bits a row takes 3 * 3 = 9 bytes, padded to a multiple of 4, so 12.
    uint8_t got[2 * 12] = {};
    EXPECT_EQ(GetDIBits(dc, b, 0, 2, got, (BITMAPINFO *)&out, DIB_RGB_COLORS), 2);
    EXPECT_EQ(got[2], 255); // bottom-left red: B, G, R
    EXPECT_EQ(got[3], 255); // then blue
    EXPECT_EQ(got[5], 0);
    // Bad headers are refused.
    info.h.biBitCount = 7;
    EXPECT_EQ(SetDIBits(dc, b, 0, 2, bits, (BITMAPINFO *)&info, DIB_RGB_COLORS), 0);
    // The valid depth is put back first, so that the compression is the sole reason for the second
    // refusal.
    info.h.biBitCount = 8;
    info.h.biCompression = BI_RLE8;
    EXPECT_EQ(SetDIBits(dc, b, 0, 2, bits, (BITMAPINFO *)&info, DIB_RGB_COLORS), 0);
    DeleteObject(b);
}

TEST_F(Gdi, PalettesResolveIndexColours) {
    // LOGPALETTE declares a single entry; this struct has the same layout with room for two.
    struct {
        WORD ver, n;
        PALETTEENTRY e[2];
    } lp{0x300, 2, {{10, 20, 30, 0}, {200, 100, 50, 0}}};
    HPALETTE pal = CreatePalette((LOGPALETTE *)&lp);
    ASSERT_TRUE(pal);
    HPALETTE oldp = SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    SetPixel(dc, 0, 0, PALETTEINDEX(1));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(200, 100, 50));
    // The colour 12,18,33 differs from entry 0 by only 2, 2 and 3, and from entry 1 by far more.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(12, 18, 33)), 0u);
    SelectPalette(dc, oldp, FALSE);
    EXPECT_TRUE(DeleteObject(pal));
}

namespace {
// Reads a PNG with netpbm's pngtopnm into P6 bytes; false when it is not installed or fails.
bool png_via_netpbm(const std::string &png, int *w, int *h, std::vector<uint8_t> *rgb) {
    const char *tool = "/usr/bin/pngtopnm";
    if (access(tool, X_OK) != 0)
        return false;
    std::string out = png + ".ppm";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char *argv[] = {(char *)tool, (char *)png.c_str(), nullptr};
    pid_t pid;
    int st = -1;
    if (posix_spawn(&pid, tool, &fa, nullptr, argv, environ) == 0)
        waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    // If the tool could not be started, the file may not exist. Reading then fails, and the
    // in.good() test below turns that into false.
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int maxv = 0;
    in >> magic >> *w >> *h >> maxv;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like spaces.
    in.get();
    rgb->resize((size_t)*w * *h * 3);
    in.read((char *)rgb->data(), (std::streamsize)rgb->size());
    // A file shorter than the header promises sets the stream's failure bits during read, so a
    // truncated picture is rejected too.
    bool ok = magic == "P6" && maxv == 255 && in.good();
    unlink(out.c_str());
    return ok;
}
} // namespace

TEST_F(Gdi, WindowPicturesWrittenAsPng) {
    HWND w = CreateWindow("TestWindow", "Picture", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 200, 100,
                          nullptr, nullptr, nullptr, nullptr);
    HWND c = child(w, 1, 50, 10, 20, 20);
    // The handler is in place before ShowWindow so that the first painting already goes through
    // it. Parent and child fill the same 60 by 40 rectangle in their own client coordinates, and
    // hwnd picks the colour.
    handler() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (msg != WM_PAINT)
            return 0;
        *handled = true;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        HBRUSH b = CreateSolidBrush(hwnd == c ? RGB(0, 0, 255) : RGB(255, 0, 0));
        RECT r{0, 0, 60, 40};
        FillRect(hdc, &r, b); // the parent's red stops at the child
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    };
    ShowWindow(w, SW_SHOW);
    EXPECT_EQ(win_window_pixel(w, 5, 5), RGB(255, 0, 0));
    // 55,15 lies in the parent's rectangle and in the child, which covers 50,10 to 70,30. Blue
    // there shows that the parent's fill was clipped.
    EXPECT_EQ(win_window_pixel(w, 55, 15), RGB(0, 0, 255));
    EXPECT_EQ(win_window_pixel(c, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(win_window_pixel(w, 100, 60), RGB(255, 255, 255)); // the class brush
    char path[] = "/tmp/winpngXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used only to reserve a unique name; the picture is then written through the path.
    close(fd);
    ASSERT_TRUE(win_window_to_png(w, path));
    cairo_surface_t *s = cairo_image_surface_create_from_png(path);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 200);
    EXPECT_EQ(cairo_image_surface_get_height(s), 100);
    POINT o{0, 0};
    ClientToScreen(w, &o); // the window is at 0, 0: client origin inside the frame
    // The picture includes the frame, so client points are shifted by o. The stride counts bytes
    // and must be added before the cast to 32-bit pixels; the mask then drops the top byte, which
    // is not colour.
    const uint32_t *px = (const uint32_t *)(cairo_image_surface_get_data(s) +
                                            (size_t)(o.y + 5) * cairo_image_surface_get_stride(s));
    EXPECT_EQ(px[o.x + 5] & 0xFFFFFF, 0xFF0000u);
    const uint32_t *cap =
        (const uint32_t *)(cairo_image_surface_get_data(s) + 8 * (size_t)cairo_image_surface_get_stride(s));
    EXPECT_EQ(cap[40] & 0xFFFFFF, 0x000080u); // the active caption
    cairo_surface_destroy(s);
    int pw = 0, ph = 0;
    std::vector<uint8_t> rgb;
    if (png_via_netpbm(path, &pw, &ph, &rgb)) {
        EXPECT_EQ(pw, 200);
        // This is the client point 55,15 again, in the child, as an offset into three-byte R, G, B
        // pixels. No red and full blue confirm the colours with a decoder other than cairo.
        size_t i = ((size_t)(o.y + 15) * pw + (size_t)(o.x + 55)) * 3;
        EXPECT_EQ(rgb[i], 0);
        EXPECT_EQ(rgb[i + 2], 255);
    }
    unlink(path);
}

namespace {

// The system's own glyphs as Windows 3.x draws them: the caption's
// minimise and maximise boxes, the scroll bars' arrows, the four signs of
// message boxes and alerts, and a message box with its 3D buttons.
TEST_F(Platform, SystemGlyphsMatchTheirGoldenPictures) {
    HWND w = CreateWindow("TestWindow", "Glyphs", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 10, 10, 220,
                          130, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    // Windows other than w are left alone, so the message boxes opened further down still paint
    // themselves.
    handler() = [w](HWND h, UINT msg, WPARAM, LPARAM, bool *handled) -> LRESULT {
        if (h != w || msg != WM_PAINT)
            return 0;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        const LPCSTR signs[] = {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
        // The signs start at x 6, 46, 86 and 126, which leaves gaps between icons 32 pixels wide.
        for (int i = 0; i < 4; ++i)
            DrawIcon(hdc, 6 + 40 * i, 6, LoadIcon(nullptr, signs[i]));
        EndPaint(h, &ps);
        *handled = true;
        return 0;
    };
    // Ranges and position are set before the window is shown, so the thumbs are already in place
    // in the picture.
    SetScrollRange(w, SB_VERT, 0, 10, FALSE);
    SetScrollPos(w, SB_VERT, 3, FALSE);
    SetScrollRange(w, SB_HORZ, 0, 4, FALSE);
    ShowWindow(w, SW_SHOW);
    std::string png = scratch + "/glyphs.png";
    ASSERT_TRUE(win_window_to_png(w, png.c_str()));
    EXPECT_EQ(golden::compare(png, MIRVO_TEST_SOURCE_DIR "/golden/window_glyphs.png"), "");

    std::string box = scratch + "/message_box.png";
    // The script has to be queued before MessageBox, which does not return until it is answered.
    // It takes the picture while the box is open, and then Return presses the default button, Yes.
    win_input_script_text(("window \"Question\"\nshot " + box + "\nkey RETURN\n").c_str());
    EXPECT_EQ(MessageBox(w, "Save the changes?", "Question", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(golden::compare(box, MIRVO_TEST_SOURCE_DIR "/golden/message_box.png"), "");
    // A click on a button answers: the box's client area is 312 by 93, its
    // two buttons 72 wide with 8 between them, 36 to 12 above the bottom.
    win_input_script_text("window \"Question\"\nclick 196 69\n");
    // The two buttons and their gap take 72 + 8 + 72 = 152 pixels, so they start at (312 - 152) /
    // 2 = 80. No spans 160 to 232 and rows 57 to 81, and 196,69 is its middle.
    EXPECT_EQ(MessageBox(w, "Save the changes?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Row 20 is above the buttons, so the click must leave the box open for Return to answer it
    // with Yes.
    win_input_script_text("window \"Question\"\nclick 100 20\nkey RETURN\n");
    EXPECT_EQ(MessageBox(w, "Save the changes?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES)
        << "a click beside the buttons answers nothing";
}

} // namespace
