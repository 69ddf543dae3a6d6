// Picture header readers and the fitting of a picture into its frame.
#include <gtest/gtest.h>

#include "pic_fixture.h"
#include "render/img.h"
#include "render/pic.h"

namespace {

// The fixture gives the header tests a drive D: to write files on; the fitting and geometry tests
// touch no file and do without it.
class PictureHeaders : public pictest::Pictures {};

} // namespace

TEST(PictureFit, NaturalSizesFitTheFrame) {
    struct Case {
        const char *what;
        uint16_t width, lines, pw, ph;
        int16_t fw, fh;
        int ok;
        int32_t w, h;
    } cases[] = {
        // 600 pixels of 254 microns: 7200 page units (6 inches) wide.
        {"wider than tall", 600, 300, 254, 254, 7200, 7200, 1, 7200, 3600},
        {"taller than wide", 300, 600, 254, 254, 7200, 7200, 1, 3600, 7200},
        {"a flat frame", 600, 600, 254, 254, 7200, 1200, 1, 1200, 1200},
        // Far past 16 bits: halved until both fit, the aspect kept.
        {"huge pixels", 30000, 15000, 60000, 60000, 1000, 1000, 1, 1000, 499},
        // So thin that halving would reach 0 for the height.
        {"a hair line", 32000, 1, 60000, 1, 1000, 1000, 1, 1000, 0},
        {"no width", 0, 10, 254, 254, 100, 100, 0, -1, -1},
        {"no lines", 10, 0, 254, 254, 100, 100, 0, -1, -1},
        {"no pixel size", 10, 10, 0, 254, 100, 100, 0, -1, -1},
        {"no frame", 10, 10, 254, 254, 0, 100, 0, -1, -1},
    };
    for (const Case &c : cases) {
        // A refused case must leave both outputs alone, so they start at -1, which is also what
        // those rows expect.
        int32_t w = -1, h = -1;
        // The tighter side decides: 600 x 600 pixels of 254 microns are 7200 units each way, so a
        // 7200 x 1200 frame gives 1200 x 1200.
        EXPECT_EQ(pic_fit_size(c.width, c.lines, c.pw, c.ph, c.fw, c.fh, &w, &h), c.ok) << c.what;
        EXPECT_EQ(w, c.w) << c.what;
        // Halving drops remainders, which is why the huge picture, exactly twice as wide as tall,
        // comes to 499 and not 500.
        EXPECT_EQ(h, c.h) << c.what;
    }
}

// With eight header words the colour kind follows the planes, 1 for four and 0 for one; a ninth
// word replaces that, so four planes with a ninth of 0 give 0.
TEST_F(PictureHeaders, HeadersGiveTheRasterState) {
    struct Case {
        uint16_t words, planes, pattern, ninth;
        int ok;
        uint16_t colour_kind;
    } cases[] = {
        {8, 4, 1, 0, 1, 1}, {8, 1, 1, 0, 1, 0}, {9, 1, 3, 3, 1, 3}, {9, 4, 1, 0, 1, 0}, {10, 1, 1, 0, 0, 0}};
    for (const Case &c : cases) {
        IMGHEADER h{1, c.words, c.planes, c.pattern, 85, 127, 33, 7, c.ninth};
        std::vector<uint8_t> b(18);
        b.resize((size_t)img_header_bytes(&h, b.data()));
        // Byte 3 is the low byte of the big-endian header length, set here so that the file itself
        // claims ten words.
        if (c.words == 10)
            b[3] = 10;
        imgkit::spit(path("H.IMG"), b);
        EXPECT_EQ(img_read_header_file(dos("H.IMG").c_str()), c.ok) << c.words << "/" << c.planes;
        EXPECT_EQ(pic_raster.colour_kind, c.colour_kind) << c.words << "/" << c.planes;
        // The refused header comes after one that left 33 here, so 0 shows that a failed read
        // clears the old state.
        EXPECT_EQ(pic_raster.line_width, c.ok ? 33 : 0);
    }
    EXPECT_EQ(img_read_header_file(dos("NONE.IMG").c_str()), 0);
    EXPECT_EQ(pic_raster.lines, 0);
}

TEST(PictureRaster, DeviceRowsAreWholeWordsOf32Pixels) {
    // The raster state is global and may hold an earlier test's values.
    pic_raster = PICRASTER{};
    pic_raster.planes = 4;
    pic_raster_geometry(33, 20, 0);
    EXPECT_EQ(pic_raster.dev_row_bytes, 8);
    EXPECT_EQ(pic_raster.dev_w, 32);
    EXPECT_EQ(pic_raster.band_bytes, 32u);
    // 8 bytes a row times 20 lines; the four planes count in band_bytes only.
    EXPECT_EQ(pic_raster.memory, 160u);
    // A turned page exchanges the axes; a print job's limit cuts the height.
    pic_raster_limit = 80;
    pic_raster_geometry(20, 33, 1);
    EXPECT_EQ(pic_raster.dev_row_bytes, 8);
    // The exchanged axes give 20 lines of 8 bytes, 160 in all; a limit of 80 leaves room for 10.
    EXPECT_EQ(pic_raster.dev_h, 10);
    // The limit is global too and would cut later rasters.
    pic_raster_limit = 0;
}
