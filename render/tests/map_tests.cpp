// The coordinate mapping: page units to device units and back, the fit and
// zoomed mappings, the printer fit and the rotated page.
#include <gtest/gtest.h>

#include "render/map.h"

namespace {

// Mappings are set directly with view_set_mapping or worked out from a device by
// view_select_device, and the tests then check converted points or the fields of the global
// rnd_map. view_select_device also reads its choices from rnd_map, such as the kind of device, so
// tests store those before the call. The reset before each test keeps these choices from carrying
// over.
class MapTest : public ::testing::Test {
  protected:
    void SetUp() override { rnd_map_reset(); }
};

TEST_F(MapTest, FirstAndLastPageUnitFallOnFirstAndLastDevicePixel) {
    // The ratio runs from last unit to last pixel, so its denominator is page - 1: 40001 gives
    // 40000, which is halved to 20000 to fit 16 signed bits.
    struct Case {
        uint16_t page;
        int16_t dev;
        int16_t shift;
    } cases[] = {
        {10200, 850, 0},  {13200, 1100, 0}, {32768, 1000, 0}, // denominator 32767 still fits
        {40001, 1001, 1}, // denominator above 32767: halved ratio, shift 1
        {60001, 3001, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        view_set_mapping(0, 0, c.page, c.page, 0, 0, c.dev, c.dev);
        EXPECT_EQ(rnd_map.x.shift, c.shift);
        EXPECT_EQ(rnd_world_x(0), 0);
        EXPECT_EQ(rnd_world_x((int32_t)c.page - 1), c.dev - 1);
        EXPECT_EQ(rnd_world_y((int32_t)c.page - 1), c.dev - 1);
    }
}

TEST_F(MapTest, AnExtentOfOneOrZeroLeavesTheMappingInForce) {
    view_set_mapping(100, 200, 10200, 13200, 5, 6, 851, 1101);
    RNDAXIS x = rnd_map.x, y = rnd_map.y;
    // Each row is device width and height, then page width and height, with one bad value. The
    // other axis is good, yet neither may change.
    const int16_t bad[][4] = {
        {1, 1101, 10200, 13200}, {851, 0, 10200, 13200}, {851, 1101, 1, 13200}, {851, 1101, 10200, 0}};
    for (const auto &b : bad) {
        view_set_mapping(0, 0, (uint16_t)b[2], (uint16_t)b[3], 0, 0, b[0], b[1]);
        EXPECT_EQ(rnd_map.x.num, x.num);
        EXPECT_EQ(rnd_map.x.den, x.den);
        EXPECT_EQ(rnd_map.y.dev_origin, y.dev_origin);
        EXPECT_EQ(rnd_map.x.page_origin, x.page_origin);
    }
}

TEST_F(MapTest, OriginsMapToEachOtherBothWays) {
    // Page origin first, then device origin. Negative values must survive the trip both ways.
    const int16_t origins[][4] = {{0, 0, 0, 0}, {1200, 2400, 10, 20}, {-600, 300, -5, 7}};
    for (const auto &o : origins) {
        view_set_mapping(o[0], o[1], 10200, 13200, o[2], o[3], 851, 1101);
        EXPECT_EQ(rnd_world_x(o[0]), o[2]);
        EXPECT_EQ(rnd_world_y(o[1]), o[3]);
        EXPECT_EQ(view_device_x_to_page(o[2]), o[0]);
        EXPECT_EQ(view_device_y_to_page(o[3]), o[1]);
    }
}

TEST_F(MapTest, PrinterFitUsesWholeUnitsForKnownPixelSizes) {
    struct Case {
        int16_t microns;
        int16_t pixels;
        // Sizes 85, 42 and 339 take exactly 4, 2 and 16 units a pixel: 637 * 16 = 10192. Size 84
        // is calculated instead: (214200 + 127) / 254 = 843, times 12 = 10116.
        uint16_t den; // page units covered by the pixels
    } cases[] = {
        {85, 2550, 10200}, // 300 dpi: 4 page units a pixel
        {84, 2550, (uint16_t)((2550 * 84 + 127) / 254 * 12)},
        {42, 5100, 10200},
        {339, 637, 10192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.microns);
        rnd_map.device = RND_PRINTER;
        RNDDEVICE d{0, 0, c.pixels, c.pixels, c.microns, c.microns};
        view_select_device(0, &d);
        EXPECT_EQ(rnd_map.x.num, c.pixels);
        EXPECT_EQ(rnd_map.x.den, c.den);
        EXPECT_EQ(rnd_map.x.shift, 0);
    }
    // 300 dpi on a letter page: 4 page units are one pixel exactly.
    rnd_map.device = RND_PRINTER;
    RNDDEVICE d{0, 0, 2550, 3300, 85, 85};
    view_select_device(0, &d);
    EXPECT_EQ(rnd_world_x(4000) - rnd_world_x(0), 1000);
    EXPECT_EQ(rnd_world_x(0), 0);
    // 13199 / 4 = 3299.75 rounds up to 3300. Unlike view_set_mapping, the printer fit does not tie
    // the last unit to the last pixel.
    EXPECT_EQ(rnd_world_y(13199), 3300);
}

TEST_F(MapTest, RotatedPageTurnsTheTopLeftCornerToTheDeviceBottom) {
    rnd_map.device = RND_PRINTER;
    rnd_map.wide_page = 1;
    rnd_map.printing = 1;
    RNDDEVICE d{0, 0, 2550, 3300, 85, 85};
    view_select_device(0, &d);
    ASSERT_EQ(rnd_map.rotated, 1);
    int16_t p[2] = {0, 0};
    rnd_point_to_device(p);
    EXPECT_EQ(p[0], rnd_world_x(0));
    EXPECT_EQ(p[1], rnd_world_y(rnd_map.page_h - 1));
    // A printer that turns wide pages itself gets the page exchanged.
    rnd_map.turns_wide = 1;
    view_select_device(0, &d);
    EXPECT_EQ(rnd_map.rotated, 0);
    // Width and height have changed places, so nothing is left to rotate.
    EXPECT_EQ(rnd_map.page_w, 13200);
}

TEST_F(MapTest, ZeroPixelSizesLeaveTheMappingAsItWas) {
    view_set_mapping(0, 0, 10200, 13200, 0, 0, 851, 1101);
    RNDAXIS x = rnd_map.x;
    RNDDEVICE zero[] = {{0, 0, 800, 600, 0, 265}, {0, 0, 800, 600, 265, 0}};
    for (const RNDDEVICE &d : zero) {
        for (int mode : {0, 1}) {
            // The previous device's turn ended on the printer, so the screen is chosen again.
            rnd_map.device = RND_SCREEN;
            view_select_device(mode, &d);
            EXPECT_EQ(rnd_map.x.num, x.num);
            EXPECT_EQ(rnd_map.x.den, x.den);
        }
        rnd_map.device = RND_PRINTER;
        view_select_device(0, &d);
        EXPECT_EQ(rnd_map.x.den, x.den);
    }
}

TEST_F(MapTest, ScreenFitKeepsSquarePixelsAndZoomUsesWholePageUnitsPerPixel) {
    RNDDEVICE d{10, 20, 800, 600, 265, 265};
    view_select_device(0, &d);
    // The page is taller than wide: it fills the height.
    EXPECT_EQ(rnd_world_y(0), 20);
    // The height's 600 pixels start at 20, so the last is 619. The width uses the same ratio: 599
    // * 10199 / 13199 = 462, which ends near 472.
    EXPECT_EQ(rnd_world_y(13199), 619);
    EXPECT_EQ(rnd_world_x(0), 10);
    EXPECT_NEAR(rnd_world_x(10199), 10 + 599 * 10199 / 13199, 1);

    // In the zoomed mode this is the number of page units a pixel: 1200 / 12 = 100 pixels.
    rnd_map.n = 12;
    view_select_device(1, &d);
    EXPECT_EQ(rnd_world_x(1200) - rnd_world_x(0), 100);
    EXPECT_EQ(rnd_map.zoomed_text, 1);
    EXPECT_EQ(view_min_length(1), 12);
    EXPECT_EQ(view_min_length(0), 0);
    uint16_t w, h;
    view_visible_extent(400, 300, 0, &w, &h);
    EXPECT_NEAR(w, 4800, 12);
    EXPECT_NEAR(h, 3600, 12);
    // 30000 * 12 = 360000 is larger than the page and than 16 bits can hold, so the extent is
    // limited to the page.
    view_visible_extent(30000, 30000, 0, &w, &h);
    EXPECT_EQ(w, 10200);
    EXPECT_EQ(h, 13200);
}

} // namespace
