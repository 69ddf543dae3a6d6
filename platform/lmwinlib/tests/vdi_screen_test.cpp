// The screen and memory workstations, checked by their pixels.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lmwinlib/charset.h"
#include "lmwinlib/vdi_ws.h"
#include "testenv/golden.h"
#include "testenv/testkit.h"

namespace {

const int32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000;

// A parameter block of its own, as a program would fill it.
struct Vdi {
    int16_t contrl[VDI_CONTRL_WORDS] = {};
    int16_t intin[VDI_INTIN_WORDS] = {};
    int16_t ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {};
    int16_t ptsout[VDI_PTSOUT_WORDS] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    int16_t h = 0;

    int16_t call(int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub = 0) {
        contrl[0] = op;
        contrl[1] = static_cast<int16_t>(pts.size() / 2);
        contrl[3] = static_cast<int16_t>(ints.size());
        contrl[5] = sub;
        contrl[6] = h;
        for (size_t i = 0; i < pts.size(); i++)
            ptsin[i] = pts[i];
        for (size_t i = 0; i < ints.size(); i++)
            intin[i] = ints[i];
        lmw_vdi(&pb);
        return intout[0];
    }
    void open(int16_t device = 1, int16_t width = 0) {
        std::vector<int16_t> in = {device, 1, 1, 1, 1, 1, 1, 0, 1, 1, 2};
        if (width)
            in.push_back(width);
        call(1, {}, in);
        h = contrl[6];
    }
    void bar(int x1, int y1, int x2, int y2) {
        call(114,
             {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
              static_cast<int16_t>(y2)},
             {});
    }
    int32_t px(int x, int y) { return lmw_vdi_pixel(h, static_cast<int16_t>(x), static_cast<int16_t>(y)); }
    int count(int x1, int y1, int x2, int y2, int32_t color) {
        int n = 0;
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++)
                n += px(x, y) == color;
        return n;
    }
    int dark(int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) {
                int32_t p = px(x, y);
                n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 384;
            }
        return n;
    }
};

class Screen : public ::testing::Test {
  protected:
    Vdi v;
    void SetUp() override {
        lmw_vdi_reset();
        lmw_screen_set_size(320, 240);
        v.open();
        ASSERT_GT(v.h, 0);
    }
    void TearDown() override { lmw_vdi_reset(); }
};

TEST_F(Screen, OpenAnswersTheRasterSize) {
    EXPECT_EQ(v.intout[0], 319);
    EXPECT_EQ(v.intout[1], 239);
    EXPECT_EQ(v.intout[13], 256);
    EXPECT_EQ(v.contrl[4], 45);
    EXPECT_EQ(v.contrl[2], 6);
    // A virtual workstation on it shares the raster.
    Vdi w;
    w.h = v.h;
    w.call(100, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2});
    w.h = w.contrl[6];
    ASSERT_GT(w.h, 0);
    EXPECT_NE(w.h, v.h);
    w.call(23, {}, {1});
    w.bar(10, 10, 12, 12);
    EXPECT_EQ(v.px(11, 11), kBlack);
    // An unknown device opens nothing.
    Vdi none;
    none.open(55);
    EXPECT_EQ(none.h, 0);
}

TEST_F(Screen, LinesCoverTheirEndPointsAndWidth) {
    EXPECT_EQ(v.px(50, 20), kWhite);
    v.call(6, {10, 20, 50, 20}, {}); // horizontal, width 1
    EXPECT_EQ(v.count(0, 20, 319, 20, kBlack), 41);
    EXPECT_EQ(v.px(10, 20), kBlack);
    EXPECT_EQ(v.px(50, 20), kBlack);
    EXPECT_EQ(v.px(30, 19), kWhite);
    v.call(17, {}, {2});    // red
    v.call(16, {5, 0}, {}); // width 5
    EXPECT_EQ(v.ptsout[0], 5);
    v.call(6, {100, 50, 100, 150}, {});
    EXPECT_EQ(v.count(95, 100, 105, 100, kRed), 5);
    // A dashed line leaves gaps.
    v.call(16, {1, 0}, {});
    v.call(15, {}, {5});
    v.call(6, {10, 200, 73, 200}, {});
    int red = v.count(10, 200, 73, 200, kRed);
    EXPECT_GT(red, 20);
    EXPECT_LT(red, 60);
}

TEST_F(Screen, FilledRectanglesWithGemPatterns) {
    // Interior 1: solid, corners inclusive.
    v.call(23, {}, {1});
    v.call(25, {}, {1});
    v.bar(10, 10, 19, 14);
    EXPECT_EQ(v.count(0, 0, 40, 40, kBlack), 50);
    // Interior 2: styles 1..7 grow darker, 8 is solid.
    v.call(23, {}, {2});
    int last = -1;
    for (int16_t style = 1; style <= 8; style++) {
        SCOPED_TRACE(style);
        v.call(24, {}, {style});
        EXPECT_EQ(v.intout[0], style);
        int x = 30 * style;
        v.bar(x, 50, x + 15, 65);
        int n = v.count(x, 50, x + 15, 65, kBlack);
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_EQ(last, 256);
    // Replace mode paints the pattern's gaps in colour 0: a grey bar over
    // black leaves white holes; transparent mode keeps what was there.
    v.call(23, {}, {1});
    v.bar(10, 100, 60, 130);
    v.call(23, {}, {2});
    v.call(24, {}, {4});
    v.bar(10, 100, 30, 130);
    EXPECT_GT(v.count(10, 100, 30, 130, kWhite), 0);
    v.call(32, {}, {2});
    v.call(25, {}, {2});
    v.bar(40, 100, 60, 130);
    EXPECT_EQ(v.count(40, 100, 60, 130, kWhite), 0);
    EXPECT_GT(v.count(40, 100, 60, 130, kRed), 0);
    // Hatches: interior 3.
    v.call(32, {}, {1});
    v.call(25, {}, {1});
    v.call(23, {}, {3});
    v.call(24, {}, {5});
    v.bar(100, 150, 131, 181);
    int hatch = v.count(100, 150, 131, 181, kBlack);
    EXPECT_GT(hatch, 0);
    EXPECT_LT(hatch, 32 * 32 / 2);
    // Every pattern, pixel for pixel.
    std::string png = testkit::unique_temp("gem_fill_patterns", ".png");
    ASSERT_EQ(lmw_vdi_write_png(v.h, png.c_str()), 1);
    EXPECT_EQ(golden::compare(png, MIRVO_TEST_SOURCE_DIR "/golden/gem_fill_patterns.png"), "");
    std::remove(png.c_str());
}

TEST_F(Screen, BarDrawsItsPerimeterUnlessOff) {
    v.call(23, {}, {0}); // hollow
    v.call(104, {}, {1});
    v.call(11, {10, 10, 30, 30}, {}, 1);
    EXPECT_EQ(v.px(10, 20), kBlack);
    EXPECT_EQ(v.px(30, 20), kBlack);
    EXPECT_EQ(v.px(20, 20), kWhite);
    v.call(104, {}, {0});
    v.call(11, {50, 10, 70, 30}, {}, 1);
    EXPECT_EQ(v.count(50, 10, 70, 30, kBlack), 0);
}

TEST_F(Screen, EllipsesAndArcs) {
    v.call(23, {}, {1});
    v.call(104, {}, {0});
    v.call(11, {100, 100, 40, 20}, {}, 5); // filled ellipse
    EXPECT_EQ(v.px(100, 100), kBlack);
    EXPECT_EQ(v.px(135, 100), kBlack);
    EXPECT_EQ(v.px(100, 125), kWhite);
    EXPECT_EQ(v.px(145, 100), kWhite);
    v.call(11, {200, 100, 30, 30}, {0, 3600}, 6); // full elliptical arc: the outline only
    EXPECT_EQ(v.px(200, 100), kWhite);
    EXPECT_EQ(v.dark(228, 98, 232, 102) > 0, true);
    v.call(11, {60, 200, 0, 0, 0, 0, 20, 0}, {0, 900}, 2); // quarter arc: right to top
    EXPECT_GT(v.dark(62, 178, 82, 200), 0);
    EXPECT_EQ(v.dark(38, 200, 58, 222), 0);
}

TEST_F(Screen, TextAtAPointSize) {
    v.call(21, {}, {2}); // a sans face
    v.call(32, {}, {2});
    v.call(39, {}, {0, 0});
    EXPECT_EQ(v.call(107, {}, {36, 0}), 36);
    int16_t cell = v.ptsout[3];
    EXPECT_GT(cell, 40); // 36 points at 96 per inch: an em of 48 pixels
    EXPECT_LT(cell, 70);
    v.call(8, {20, 100}, {'H'});
    // The capital stands on the baseline: ink above it, none below.
    int above = v.dark(20, 60, 60, 99);
    EXPECT_GT(above, 100);
    EXPECT_EQ(v.dark(20, 102, 60, 140), 0);
    // Its height is about 0.72 em.
    int top = 100;
    for (int y = 60; y < 100; y++)
        if (v.dark(20, y, 60, y)) {
            top = y;
            break;
        }
    EXPECT_NEAR(100 - top, 48 * 0.72, 4);
    // Twice the size, twice the ink height.
    v.call(107, {}, {72, 0});
    v.call(8, {120, 200}, {'H'});
    int top2 = 200;
    for (int y = 100; y < 200; y++)
        if (v.dark(120, y, 200, y)) {
            top2 = y;
            break;
        }
    EXPECT_NEAR(200 - top2, 2 * (100 - top), 4);
}

TEST_F(Screen, XorModeInvertsAndRestores) {
    v.call(23, {}, {1});
    v.call(25, {}, {2});
    v.bar(0, 0, 50, 50); // red
    v.call(32, {}, {3});
    v.bar(25, 25, 75, 75);
    EXPECT_EQ(v.px(30, 30), 0x00FFFF); // red inverted
    EXPECT_EQ(v.px(60, 60), kBlack);   // white inverted
    EXPECT_EQ(v.px(10, 10), kRed);
    v.bar(25, 25, 75, 75); // the second time puts everything back
    EXPECT_EQ(v.px(30, 30), kRed);
    EXPECT_EQ(v.px(60, 60), kWhite);
    // Lines in XOR mode too.
    v.call(6, {100, 10, 150, 10}, {});
    EXPECT_EQ(v.px(120, 10), kBlack);
    v.call(6, {100, 10, 150, 10}, {});
    EXPECT_EQ(v.px(120, 10), kWhite);
}

TEST_F(Screen, ClippingLimitsEveryDrawing) {
    v.call(129, {20, 20, 39, 39}, {1});
    v.call(23, {}, {1});
    v.bar(0, 0, 100, 100);
    EXPECT_EQ(v.count(0, 0, 100, 100, kBlack), 400);
    EXPECT_EQ(v.px(19, 20), kWhite);
    EXPECT_EQ(v.px(39, 39), kBlack);
    v.call(6, {0, 50, 100, 50}, {});
    EXPECT_EQ(v.count(0, 50, 100, 50, kBlack), 0);
    v.call(129, {0, 0, 0, 0}, {0});
    v.call(6, {0, 50, 100, 50}, {});
    EXPECT_EQ(v.count(0, 50, 100, 50, kBlack), 101);
}

TEST_F(Screen, RasterCopyBetweenScreenMemoryAndBitmaps) {
    v.call(23, {}, {1});
    v.call(25, {}, {2});
    v.bar(10, 10, 19, 19);
    // Screen to screen, replace (mode 3).
    MFDB screen{};
    v.pb.contrl_addr[0] = &screen;
    v.pb.contrl_addr[1] = &screen;
    v.call(109, {10, 10, 19, 19, 100, 100, 109, 109}, {3});
    EXPECT_EQ(v.count(100, 100, 109, 109, kRed), 100);
    // Into a save buffer from the library and back.
    MFDB save{};
    v.pb.contrl_addr[0] = &save;
    v.call(5, {}, {}, static_cast<int16_t>(18503));
    ASSERT_NE(save.fd_addr, nullptr);
    EXPECT_EQ(save.fd_w, 320);
    v.pb.contrl_addr[0] = &screen;
    v.pb.contrl_addr[1] = &save;
    v.call(109, {0, 0, 319, 239, 0, 0, 319, 239}, {3});
    v.call(3, {}, {}); // clear
    EXPECT_EQ(v.px(15, 15), kWhite);
    v.pb.contrl_addr[0] = &save;
    v.pb.contrl_addr[1] = &screen;
    v.call(109, {0, 0, 319, 239, 0, 0, 319, 239}, {3});
    EXPECT_EQ(v.px(15, 15), kRed);
    // A source rectangle beyond the raster copies only what lies on it.
    v.pb.contrl_addr[0] = &screen;
    v.pb.contrl_addr[1] = &screen;
    v.call(109, {-5, -5, 30000, 30000, 0, 0, 30005, 30005}, {3});
    EXPECT_EQ(v.px(15, 15), kRed);
    v.pb.contrl_addr[0] = &save;
    v.call(5, {}, {}, static_cast<int16_t>(18504));
    EXPECT_EQ(save.fd_addr, nullptr);
    // A one-plane bitmap in the standard format, turned into the device
    // format, then drawn transparently (mode 7, source or destination).
    uint16_t bits[16];
    for (int i = 0; i < 16; i++)
        bits[i] =
            static_cast<uint16_t>(i % 2 ? 0x00FF : 0xFF00); // standard order: bytes swapped on this host
    MFDB std_form{bits, 16, 16, 1, 1, 1, 0, 0, 0};
    MFDB dev_form{bits, 16, 16, 1, 0, 1, 0, 0, 0};
    v.pb.contrl_addr[0] = &std_form;
    v.pb.contrl_addr[1] = &dev_form;
    v.call(110, {}, {});
    EXPECT_EQ(dev_form.fd_stand, 0);
    EXPECT_EQ(bits[0], 0x00FF);
    v.pb.contrl_addr[0] = &dev_form;
    v.pb.contrl_addr[1] = &screen;
    v.call(109, {0, 0, 15, 15, 200, 200, 215, 215}, {7});
    // Rows alternate: the right half (bits 0x00FF), then the left half.
    EXPECT_EQ(v.px(212, 200), kBlack);
    EXPECT_EQ(v.px(203, 200), kWhite);
    EXPECT_EQ(v.px(203, 201), kBlack);
    EXPECT_EQ(v.px(212, 201), kWhite);

    // A bitmap at an odd address is turned the same way.
    alignas(2) uint8_t odd[1 + 8] = {0xEE, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    MFDB odd_std{odd + 1, 16, 4, 1, 1, 1, 0, 0, 0};
    v.pb.contrl_addr[0] = &odd_std;
    v.pb.contrl_addr[1] = &odd_std;
    v.call(110, {}, {});
    const uint8_t turned[] = {0xEE, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE};
    EXPECT_EQ(memcmp(odd, turned, sizeof odd), 0);
}

TEST_F(Screen, MemorySurfaceIsItsOwnRaster) {
    Vdi m;
    m.open(LMW_DEV_MEMORY, 640);
    ASSERT_GT(m.h, 0);
    EXPECT_EQ(m.intout[0], 639);
    m.call(23, {}, {1});
    m.bar(0, 0, 10, 10);
    EXPECT_EQ(m.px(5, 5), kBlack);
    EXPECT_EQ(v.px(5, 5), kWhite); // the screen is untouched
    std::string png = testkit::unique_temp("memory_surface", ".png");
    EXPECT_EQ(lmw_vdi_write_png(m.h, png.c_str()), 1);
    cairo_surface_t *back = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(back), 640);
    cairo_surface_destroy(back);
    std::remove(png.c_str());
    m.call(2, {}, {});
    EXPECT_EQ(m.px(5, 5), -1);
}

TEST_F(Screen, CountsBeyondTheArraysAreRefused) {
    v.contrl[0] = 6;
    v.contrl[1] = 200; // more points than ptsin holds
    v.contrl[3] = 0;
    v.contrl[6] = v.h;
    lmw_vdi(&v.pb);
    EXPECT_EQ(v.count(0, 0, 319, 239, kBlack), 0);
}

} // namespace

namespace {

// A kind of output registered for the printer ids receives the open and
// every call on its handle.
int printer_calls = 0;
int printer_open(LMW_WS *ws, VDIPB *pb) {
    ws->state = &printer_calls;
    pb->intout[0] = 4799;
    return 1;
}
void printer_call(LMW_WS *, VDIPB *pb) {
    printer_calls++;
    pb->intout[0] = pb->contrl[0];
    pb->contrl[4] = 1;
}
void printer_close(LMW_WS *ws) {
    ws->state = nullptr;
}
const LMW_WSKIND printer_kind = {"printer", printer_open, printer_call, printer_close};

TEST(Workstations, APrinterKindServesItsDeviceIds) {
    lmw_vdi_reset();
    Vdi p;
    p.open(21);
    EXPECT_EQ(p.h, 0); // no printer kind yet
    lmw_vdi_register_kind(LMW_DEV_PRINTER_FIRST, LMW_DEV_PRINTER_LAST, &printer_kind);
    p.open(21);
    ASSERT_GT(p.h, 0);
    EXPECT_EQ(p.intout[0], 4799);
    EXPECT_EQ(lmw_vdi_workstation(p.h)->kind, &printer_kind);
    EXPECT_EQ(p.call(5, {}, {}, 20), 5);
    EXPECT_EQ(printer_calls, 1);
    p.call(2, {}, {});
    EXPECT_EQ(lmw_vdi_workstation(p.h), nullptr);
    lmw_vdi_reset();
}

TEST(Workstations, RecorderThatExecutesLogsAndDraws) {
    lmw_vdi_reset();
    lmw_screen_set_size(64, 64);
    Vdi v;
    v.open();
    lmw_vdi_record_start(1);
    v.call(23, {}, {1});
    v.bar(0, 0, 3, 3);
    ASSERT_EQ(lmw_vdi_record_count(), 2);
    EXPECT_EQ(lmw_vdi_record_entry(1)->contrl[0], 114);
    EXPECT_EQ(lmw_vdi_record_entry(1)->ptsin[2], 3);
    EXPECT_EQ(lmw_vdi_record_entry(1)->ptsin_addr, v.ptsin);
    EXPECT_EQ(v.px(2, 2), kBlack);
    lmw_vdi_record_stop();
    lmw_vdi_reset();
}

} // namespace

// The equations' symbol face (id 128) shows its own set: its radical (182)
// and integral (210) are the symbol font's glyphs at 214 and 242, the ones
// face 16 shows for the program's characters that stand for U+00D6 and
// U+00F2, pixel for pixel.
TEST_F(Screen, TheEquationSymbolFaceShowsItsOwnSet) {
    auto code_of = [](uint16_t unicode) {
        for (int c = 0; c < 256; c++)
            if (lmw_charset()[c].unicode == unicode)
                return (int16_t)c;
        return (int16_t)0;
    };
    int16_t radical = code_of(0xD6), integral = code_of(0xF2);
    ASSERT_TRUE(radical && integral);
    v.call(32, {}, {1});
    v.call(39, {}, {0, 0});
    v.call(21, {}, {128});
    v.call(107, {}, {36, 0});
    v.call(8, {20, 100}, {182, 210});
    v.call(21, {}, {16});
    v.call(8, {20, 200}, {radical, integral});
    int ink = 0;
    for (int y = 40; y < 120; y++)
        for (int x = 10; x < 150; x++) {
            EXPECT_EQ(v.px(x, y), v.px(x, y + 100)) << x << "," << y;
            ink += v.px(x, y) != kWhite;
        }
    EXPECT_GT(ink, 50);
    // 182 in the symbol font itself is another glyph.
    v.call(8, {180, 100}, {182});
    int differ = 0;
    for (int y = 40; y < 120; y++)
        for (int x = 180; x < 230; x++)
            differ += v.px(x, y) != v.px(x - 160, y);
    EXPECT_GT(differ, 20);
}

namespace {

// The raw bytes of a workstation's surface.
std::vector<unsigned char> raster_bytes(int16_t h) {
    cairo_surface_t *s = lmw_vdi_surface(h);
    cairo_surface_flush(s);
    const unsigned char *d = cairo_image_surface_get_data(s);
    return std::vector<unsigned char>(d, d + cairo_image_surface_get_stride(s) *
                                                 cairo_image_surface_get_height(s));
}

} // namespace

// Text set from the kept pixels of its characters leaves the very bytes that
// filling their outlines leaves: every face kind, effect, size and clip, in
// each writing mode, by single characters and by runs with advances (whose
// characters touch and overlap).
TEST_F(Screen, KeptCharactersDrawTheSamePixelsAsTheirOutlines) {
    struct Case {
        int16_t font, effects, points, hundredths, height, mode, colour;
        int clip; // none, or one of the clips below
    };
    const Case cases[] = {
        {2, 0, 10, 0, 0, 2, 1, 0},  {14, 0, 12, 50, 0, 2, 1, 0}, {1, 1, 9, 25, 0, 2, 2, 0},
        {2, 4, 7, 0, 0, 2, 1, 1},   {14, 5, 36, 0, 0, 2, 3, 1},  {2, 2, 14, 0, 0, 2, 2, 0},
        {16, 0, 11, 0, 0, 2, 1, 0}, {128, 0, 18, 0, 0, 2, 1, 0}, {14, 0, 0, 0, 17, 2, 1, 0},
        {2, 8, 12, 0, 0, 2, 1, 0},  {2, 0, 12, 0, 0, 1, 1, 0},   {2, 0, 12, 0, 0, 3, 1, 1},
        {14, 0, 12, 0, 0, 2, 1, 2}, {2, 1, 10, 0, 0, 2, 1, 2},
    };
    // Clips that cut characters on every side, at every height.
    const int16_t clips[3][4] = {{0, 0, 0, 0}, {37, 23, 251, 141}, {61, 13, 288, 206}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "font " << c.font << " effects " << c.effects << " size " << c.points << "."
                     << c.hundredths << " height " << c.height << " mode " << c.mode << " clip " << c.clip);
        std::vector<unsigned char> drawn[2];
        for (int keep = 0; keep < 2; keep++) {
            lmw_vdi_direct_pixels(keep);
            v.call(3, {}, {});
            v.call(21, {}, {c.font});
            v.call(106, {}, {c.effects});
            v.call(22, {}, {c.colour});
            v.call(32, {}, {c.mode});
            v.call(39, {}, {0, 0});
            if (c.height)
                v.call(12, {0, c.height}, {});
            else
                v.call(107, {}, {c.points, c.hundredths});
            if (c.clip)
                v.call(129, {clips[c.clip][0], clips[c.clip][1], clips[c.clip][2], clips[c.clip][3]}, {1});
            else
                v.call(129, {0, 0, 0, 0}, {0});
            // Every character of the set one at a time, at origins of every
            // spacing (some touching, some overlapping), and a run with
            // advances.
            int16_t x = 3, y = 20;
            for (int code = 32; code < 256; code++) {
                v.call(8, {x, y}, {static_cast<int16_t>(code)});
                x = static_cast<int16_t>(x + 6 + code % 7);
                if (x > 300)
                    x = static_cast<int16_t>(code % 5), y = static_cast<int16_t>(y + 27);
            }
            // In the transparent mode the run's characters, set from their
            // pixels, ink what each inks alone from its outline (not what one
            // fill of all their outlines inks where neighbours overlap); in
            // the others, and underlined or outlined, the run is filled from
            // its outlines either way.
            const bool alone = c.mode == 2 && !(c.effects & (8 | 16));
            std::vector<int16_t> pts = {7, 225}, codes;
            int16_t at = 7;
            for (int k = 0; k < 24; k++) {
                int16_t advance = static_cast<int16_t>(4 + k % 6);
                codes.push_back(static_cast<int16_t>(k % 3 ? 'A' + k : 'a' + k));
                pts.push_back(advance);
                pts.push_back(0);
                if (!keep && alone)
                    v.call(8, {at, 225}, {codes.back()});
                at = static_cast<int16_t>(at + advance);
            }
            if (keep || !alone)
                v.call(11, pts, codes, 11);
            // A run running off the raster's right edge: the character the
            // edge cuts is filled from its outline by itself.
            pts[0] = 290;
            at = 290;
            for (int k = 0; k < 24; k++) {
                if (!keep && alone)
                    v.call(8, {at, 225}, {codes[static_cast<size_t>(k)]});
                at = static_cast<int16_t>(at + pts[static_cast<size_t>(2 * k + 2)]);
            }
            if (keep || !alone)
                v.call(11, pts, codes, 11);
            drawn[keep] = raster_bytes(v.h);
        }
        lmw_vdi_direct_pixels(1);
        ASSERT_EQ(drawn[0].size(), drawn[1].size());
        size_t differ = 0, ink = 0;
        for (size_t i = 0; i < drawn[0].size(); i++) {
            differ += drawn[0][i] != drawn[1][i];
            ink += drawn[0][i] != 0xFF;
        }
        EXPECT_EQ(differ, 0u) << "bytes that differ";
        EXPECT_GT(ink, 1000u) << "the text was drawn";
    }
}

// Bars filled directly leave the bytes Cairo's fill leaves: solid, hollow and
// patterned interiors in each writing mode, clipped and running off the
// raster.
TEST_F(Screen, DirectBarsDrawTheSamePixelsAsCairo) {
    const int16_t interiors[][2] = {{1, 1}, {2, 8}, {0, 1}, {4, 1}, {2, 3}};
    for (int16_t mode = 1; mode <= 4; mode++)
        for (const auto &in : interiors) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << mode << " interior " << in[0] << " style " << in[1]);
            std::vector<unsigned char> drawn[2];
            for (int direct = 0; direct < 2; direct++) {
                lmw_vdi_direct_pixels(direct);
                v.call(3, {}, {});
                v.call(32, {}, {1});
                v.call(23, {}, {1});
                v.call(25, {}, {2});
                v.bar(30, 30, 200, 120); // something to invert
                v.call(32, {}, {mode});
                v.call(23, {}, {in[0]});
                v.call(24, {}, {in[1]});
                v.call(25, {}, {3});
                v.bar(10, 10, 100, 60);
                v.bar(300, 200, 340, 260); // off the raster's corner
                v.call(129, {50, 40, 250, 150}, {1});
                v.bar(150, 100, 20, 20); // corners in either order
                v.bar(240, 140, 260, 160);
                v.call(129, {0, 0, 0, 0}, {0});
                drawn[direct] = raster_bytes(v.h);
            }
            lmw_vdi_direct_pixels(1);
            EXPECT_TRUE(drawn[0] == drawn[1]);
        }
}
