// The window library's picture services: workstation device contexts, IMG
// files scaled into a device rectangle (ordinal 54 and the bit-image
// escape), DCS image files, the device resolution and the frame told.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/vdi_ws.h"
#include "render/img.h"
#include "win/gdi.h"
#include "win/headless.h"

namespace {

// Builds small IMG, metafile and EPS files byte by byte in a temporary directory, has the library
// draw them by DOS path, and reads single pixels back from the workstation's surface. Drawing goes
// through lmw_draw_picture_file or through a parameter block given to lmw_vdi. The fixture maps
// the directory as drive D and opens a 64 x 48 screen, on which untouched pixels read as white.
void spit(const std::string &path, const std::vector<uint8_t> &b) {
    std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
}

// An IMG file of the given plane rows (each line: planes rows of row bytes).
std::vector<uint8_t> img(uint16_t planes, uint16_t pattern, uint16_t ninth, uint16_t width,
                         const std::vector<std::vector<uint8_t>> &lines, uint16_t pw = 85, uint16_t ph = 85) {
    // The height is the number of lines given, and the header length of 9 words is why 18 bytes
    // are set aside for it.
    IMGHEADER h{1, 9, planes, pattern, pw, ph, width, (uint16_t)lines.size(), ninth};
    std::vector<uint8_t> out(18);
    img_header_bytes(&h, out.data());
    uint32_t row = img_plane_bytes(&h);
    // A line holds its planes one after another, so its length must be a multiple of the plane row
    // size; otherwise the last step would read past its end.
    for (const auto &l : lines)
        for (size_t at = 0; at < l.size(); at += row) {
            if (ninth == 3) { // 24-bit rows as bit strings of whole pixels
                out.push_back(0x80);
                // The count is in pixels of three bytes, so a row of two pixels is written as
                // 0x80, 2 and six bytes. It has one byte, which limits such a row to 255 pixels.
                out.push_back((uint8_t)(row / 3));
                out.insert(out.end(), l.begin() + (long)at, l.begin() + (long)(at + row));
            } else {
                img_encode_turned_row(l.data() + at, row, out);
            }
        }
    return out;
}

// Gives each test a fresh directory, DOS layer and screen. The order in SetUp counts: the
// directory must exist before it is mapped, and the screen size is set before its handle is
// fetched.
class Pictures : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char tmpl[] = "/tmp/lmwpic_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/win");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        // Drives count from 0 for A, so 3 is the D: used in the tests' paths.
        dos_map_drive(3, dir_.c_str());
        lmw_pictures_reset();
        lmw_vdi_reset();
        win_headless_reset();
        lmw_screen_set_size(64, 48);
        ws = lmw_screen_handle();
    }
    void TearDown() override {
        lmw_pictures_reset();
        lmw_vdi_reset();
        win_headless_reset();
        dos_reset();
        // The directory goes last, after the layers that were pointed at it have been reset.
        std::filesystem::remove_all(dir_);
    }
    // Colours read back as 0xRRGGBB, with red in the high byte.
    int32_t px(int x, int y) { return lmw_vdi_pixel(ws, (int16_t)x, (int16_t)y); }
    std::string dir_;
    int16_t ws = 0;
};

} // namespace

TEST_F(Pictures, AWorkstationsContextDrawsIntoItsSurface) {
    HDC dc = lmw_workstation_dc(ws);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(lmw_workstation_dc(ws), dc) << "kept for the workstation";
    // Covers 10 to 14 in both directions, so (12, 12) is inside and (20, 20) is outside.
    PatBlt(dc, 10, 10, 5, 5, BLACKNESS);
    EXPECT_EQ(px(12, 12), 0x000000);
    EXPECT_EQ(px(20, 20), 0xFFFFFF);
    EXPECT_EQ(lmw_workstation_dc(999), nullptr);
}

TEST_F(Pictures, ImagesAreScaledIntoTheRectangle) {
    // A 2 x 2 checker of one plane, drawn 20 x 20.
    spit(dir_ + "/CHECK.IMG", img(1, 1, 0, 2, {{0x80}, {0x40}}));
    // The first four values are inclusive corners: 4 to 23 is 20 pixels, so one source pixel
    // becomes a 10 x 10 square and the colour changes between 13 and 14.
    const int16_t block[7] = {4, 4, 23, 23, 1, 0, 0};
    ASSERT_EQ(lmw_draw_picture_file("D:\\CHECK.IMG", block), 1);
    EXPECT_EQ(px(5, 5), 0x000000);
    EXPECT_EQ(px(20, 5), 0xFFFFFF);
    EXPECT_EQ(px(5, 20), 0xFFFFFF);
    EXPECT_EQ(px(20, 20), 0x000000);
    EXPECT_EQ(px(24, 24), 0xFFFFFF) << "nothing past the rectangle";
    EXPECT_EQ(lmw_draw_picture_file("D:\\NONE.IMG", block), 0);
}

TEST_F(Pictures, ImagesStayInsideTheWorkstationsClip) {
    // A black picture larger than the clip, as a cropped picture is.
    spit(dir_ + "/BLACK.IMG", img(1, 1, 0, 8, {{0xFF}, {0xFF}}));
    // The clip call (opcode 129) on the screen workstation.
    auto set_clip = [this](int16_t on) {
        int16_t contrl[12] = {129, 2, 0, 1, 0, 0, ws};
        // The two points are the inclusive corners (10, 10) and (19, 19); the first intin word
        // switches the clip on or off.
        int16_t intin[128] = {on}, ptsin[128] = {10, 10, 19, 19}, intout[128] = {}, ptsout[128] = {};
        VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
        lmw_vdi(&pb);
    };
    set_clip(1);
    const int16_t block[7] = {0, 0, 39, 39, 1, 0, 0};
    // The call still answers 1 although most of the 40 x 40 picture is cut away.
    ASSERT_EQ(lmw_draw_picture_file("D:\\BLACK.IMG", block), 1);
    // The samples sit on the clip's corner pixels, then just outside it at x 9 and x 20.
    EXPECT_EQ(px(10, 10), 0x000000);
    EXPECT_EQ(px(19, 19), 0x000000);
    EXPECT_EQ(px(9, 15), 0xFFFFFF);
    EXPECT_EQ(px(20, 15), 0xFFFFFF);
    EXPECT_EQ(px(15, 25), 0xFFFFFF);
    EXPECT_EQ(px(2, 2), 0xFFFFFF);
    // Without a clip the whole rectangle is drawn.
    set_clip(0);
    // Drawn over the first result, so (2, 2) turning from white to black shows that the clip is
    // gone.
    ASSERT_EQ(lmw_draw_picture_file("D:\\BLACK.IMG", block), 1);
    EXPECT_EQ(px(2, 2), 0x000000);
    EXPECT_EQ(px(39, 39), 0x000000);
}

TEST_F(Pictures, ColourImagesShowTheirColours) {
    // Four planes: IMG colour numbers 4 (red), 2 (blue) for two pixels; then a 24-bit picture.
    spit(dir_ + "/FOUR.IMG", img(4, 1, 0, 2, {{0x00, 0x40, 0x80, 0x00}}));
    // Plane 1 holds 0x40, which gives the right pixel the value 2; plane 2 holds 0x80, which gives
    // the left pixel the value 4. In this 10 pixel wide rectangle the left one fills x 0 to 4.
    const int16_t a[7] = {0, 0, 9, 9, 1, 0, 0};
    ASSERT_EQ(lmw_draw_picture_file("D:\\FOUR.IMG", a), 1);
    EXPECT_EQ(px(2, 2), 0xFF0000);
    EXPECT_EQ(px(7, 2), 0x0000FF);
    spit(dir_ + "/RGB.IMG", img(1, 3, 3, 2, {{0x30, 0x20, 0x10, 0x01, 0x02, 0x03}}));
    const int16_t b[7] = {20, 0, 29, 9, 1, 0, 0};
    ASSERT_EQ(lmw_draw_picture_file("D:\\RGB.IMG", b), 1);
    // The file stores 0x30, 0x20, 0x10, so its bytes run blue, green, red.
    EXPECT_EQ(px(21, 2), 0x102030);
    EXPECT_EQ(px(28, 2), 0x030201);
}

TEST_F(Pictures, TheBitImageEscapeKeepsTheAspectWhenAsked) {
    // 4 x 2 pixels, all black, into a 40 x 40 rectangle: 40 x 20, centred.
    spit(dir_ + "/BAR.IMG", img(1, 1, 0, 4, {{0xF0}, {0xF0}}));
    int16_t contrl[12] = {5, 2, 0, 0, 0, 23, ws};
    // Five parameter words come first and the file name follows, one character to a word.
    int16_t intin[128] = {1, 0, 0, 1, 1};
    const char *name = "D:\\BAR.IMG";
    int n = 0;
    for (; name[n]; ++n)
        intin[5 + n] = name[n];
    // The count covers parameters and name, so it can be set only now: 5 + 10 characters make 15.
    contrl[3] = (int16_t)(5 + n);
    // The rectangle is 40 x 40 from (10, 4). The picture is enlarged ten times to 40 x 20, which
    // leaves 10 rows free above and below: it fills rows 14 to 33.
    int16_t ptsin[128] = {10, 4, 49, 43}, intout[128] = {}, ptsout[128] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    lmw_vdi(&pb);
    EXPECT_EQ(px(30, 24), 0x000000);
    EXPECT_EQ(px(30, 10), 0xFFFFFF) << "above the centred picture";
    EXPECT_EQ(px(30, 38), 0xFFFFFF) << "below it";
}

TEST_F(Pictures, DcsFilesShowTheirPreviewAndTheirBoundingBox) {
    // A metafile preview: a window of 10 x 10 filled black by a rectangle.
    std::vector<uint8_t> wmf = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0};
    // Appends one metafile record, low byte first: the size in 16-bit words, the function number,
    // then the parameters. The size counts its own two words and the function word, so the
    // rectangle with four parameters has size 7.
    auto rec = [&](uint16_t fn, std::vector<int16_t> w) {
        uint32_t size = 3 + (uint32_t)w.size();
        for (int i = 0; i < 4; ++i)
            wmf.push_back((uint8_t)(size >> (8 * i)));
        wmf.push_back((uint8_t)fn);
        wmf.push_back((uint8_t)(fn >> 8));
        for (int16_t v : w) {
            wmf.push_back((uint8_t)v);
            wmf.push_back((uint8_t)((uint16_t)v >> 8));
        }
    };
    rec(0x020C, {10, 10});       // window extent
    rec(0x02FC, {0, 0, 0, 0});   // a black brush
    rec(0x012D, {0});            // selected
    // Metafile parameters are stored in reverse order: bottom, right, top, left. The value 11 goes
    // past the 10 x 10 window, so the black reaches its far edges.
    rec(0x041B, {11, 11, 0, 0}); // rectangle
    rec(0x0000, {});
    std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 154 92\n%%EOF\n";
    auto dos_eps = [&](bool preview) {
        std::vector<uint8_t> f = {0xC5, 0xD0, 0xD3, 0xC6};
        // The header takes 4 + 6 x 4 + 2 = 30 bytes, so the PostScript starts at 30 and the
        // preview straight after it. Without a preview its offset and length are both 0.
        uint32_t v[6] = {30,
                         (uint32_t)ps.size(),
                         preview ? (uint32_t)(30 + ps.size()) : 0u,
                         preview ? (uint32_t)wmf.size() : 0u,
                         0,
                         0};
        for (uint32_t x : v)
            for (int i = 0; i < 4; ++i)
                f.push_back((uint8_t)(x >> (8 * i)));
        // A checksum word of 0xFFFF means that none is given.
        f.push_back(0xFF);
        f.push_back(0xFF);
        f.insert(f.end(), ps.begin(), ps.end());
        if (preview)
            f.insert(f.end(), wmf.begin(), wmf.end());
        return f;
    };
    spit(dir_ + "/SEP.EPS", dos_eps(true));
    spit(dir_ + "/BARE.EPS", dos_eps(false));
    spit(dir_ + "/TEXT.EPS", std::vector<uint8_t>(ps.begin(), ps.end()));
    const int16_t block[7] = {30, 10, 39, 19, 1, 0, 1};
    EXPECT_EQ(lmw_draw_picture_file("D:\\SEP.EPS", block), 1);
    EXPECT_EQ(px(35, 15), 0x000000);
    EXPECT_EQ(px(45, 15), 0xFFFFFF);
    EXPECT_EQ(lmw_draw_picture_file("D:\\BARE.EPS", block), 0) << "no preview";
    int16_t w = -1, h = -1, dx = -1, dy = -1;
    EXPECT_EQ(lmw_picture_size("D:\\SEP.EPS", &w, &h, &dx, &dy), 1);
    // The size comes from the bounding box 10 20 154 92: 154 - 10 = 144 and 92 - 20 = 72, in units
    // of 1/72 inch.
    EXPECT_EQ(w, 144);
    EXPECT_EQ(h, 72);
    EXPECT_EQ(dx, 72);
    EXPECT_EQ(lmw_picture_size("D:\\TEXT.EPS", &w, &h, &dx, &dy), 0) << "not a DOS EPS file";
    // The failed call has cleared the 144 left by the one before.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(lmw_picture_size("D:\\NONE.EPS", &w, &h, &dx, &dy), 0);
}

TEST_F(Pictures, TheFrameToldChoosesTheWorkstation) {
    int16_t x = 0, y = 0;
    lmw_device_dpi(ws, &x, &y);
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 96);
    // A memory workstation of its own (opened as device 92), told with the frame.
    int16_t contrl[12] = {1, 0, 0, 12, 0, 0, 0},
            intin[128] = {LMW_DEV_MEMORY, 1, 1, 1, 1, 1, 1, 0, 1, 1, 2, 32};
    int16_t ptsin[128] = {}, intout[128] = {}, ptsout[128] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    lmw_vdi(&pb);
    // Opening a workstation returns its handle in contrl[6], which went in as 0.
    int16_t mem = contrl[6];
    ASSERT_NE(lmw_vdi_surface(mem), nullptr);
    ASSERT_NE(mem, ws);
    spit(dir_ + "/DOT.IMG", img(1, 1, 0, 1, {{0x80}}));
    // The draw call takes no workstation, so the one told here decides where the next picture
    // lands.
    lmw_picture_frame(77, mem);
    EXPECT_EQ(lmw_picture_frame_current(), 77);
    const int16_t block[7] = {0, 0, 3, 3, 1, 0, 0};
    ASSERT_EQ(lmw_draw_picture_file("D:\\DOT.IMG", block), 1);
    EXPECT_EQ(lmw_vdi_pixel(mem, 1, 1), 0x000000);
    EXPECT_EQ(px(1, 1), 0xFFFFFF) << "the screen is left alone";
}
