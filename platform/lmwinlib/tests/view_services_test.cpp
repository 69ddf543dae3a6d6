// The page view's services of the window library, checked by their pixels:
// rounded boxes, the zoom factor, the ruler strips, and the run call that
// places every character at its own advance.
#include <gtest/gtest.h>

#include <vector>

#include "lmwinlib/vdi_ws.h"
#include "lmwinlib/view.h"

namespace {

struct Vdi {
    int16_t contrl[VDI_CONTRL_WORDS] = {};
    int16_t intin[VDI_INTIN_WORDS] = {};
    int16_t ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {};
    int16_t ptsout[VDI_PTSOUT_WORDS] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    int16_t h = 0;
    void call(int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub = 0) {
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
    }
    int dark(int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) {
                int32_t p = lmw_vdi_pixel(h, (int16_t)x, (int16_t)y);
                n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 384;
            }
        return n;
    }
    std::vector<int> column_ink(int x1, int x2, int y1, int y2) {
        std::vector<int> v;
        for (int x = x1; x <= x2; x++)
            v.push_back(dark(x, y1, x, y2));
        return v;
    }
};

class ViewServices : public ::testing::Test {
  protected:
    Vdi v;
    void SetUp() override {
        lmw_vdi_reset();
        lmw_screen_set_size(320, 240);
        v.h = lmw_screen_handle();
        ASSERT_GT(v.h, 0);
    }
    void TearDown() override { lmw_vdi_reset(); }
};

TEST_F(ViewServices, RoundedBoxesFillAndOutlineBetweenTheirCorners) {
    v.call(23, {}, {1}); // solid interior
    v.call(25, {}, {1}); // black fill
    lmw_rounded_box(1, 20, 20, 120, 80);
    EXPECT_GT(v.dark(60, 40, 80, 60), 400); // filled inside
    EXPECT_EQ(v.dark(20, 20, 21, 21), 0);   // the corner is round
    EXPECT_EQ(v.dark(130, 20, 200, 80), 0);
    lmw_rounded_box(2, 150, 20, 250, 80);
    EXPECT_EQ(v.dark(190, 40, 210, 60), 0); // an outline only
    EXPECT_GT(v.dark(190, 18, 210, 22), 0);
    EXPECT_GT(v.dark(190, 78, 210, 82), 0);
}

TEST_F(ViewServices, ZoomFactorAndRulerStrips) {
    lmw_view_zoom(1.5f);
    EXPECT_FLOAT_EQ(lmw_view_zoom_factor(), 1.5f);
    lmw_view_zoom(0); // refused
    EXPECT_FLOAT_EQ(lmw_view_zoom_factor(), 1.5f);
    EXPECT_GT(lmw_ruler_height(), 0);
    EXPECT_GT(lmw_ruler_width(), 0);
}

TEST_F(ViewServices, TheRunCallPutsEachCharacterAtItsAdvance) {
    // The same three letters, once as one run call with advances 40, 25,
    // then one text call each at the positions those advances give.
    v.call(107, {}, {24, 0}); // 24 points
    v.call(11, {20, 100, 40, 0, 25, 0, 30, 0}, {'H', 'I', 'H'}, 11);
    std::vector<int> run = v.column_ink(0, 160, 60, 110);
    lmw_vdi_reset();
    lmw_screen_set_size(320, 240);
    v.h = lmw_screen_handle();
    v.call(107, {}, {24, 0});
    v.call(8, {20, 100}, {'H', 0});
    v.call(8, {60, 100}, {'I', 0});
    v.call(8, {85, 100}, {'H', 0});
    std::vector<int> single = v.column_ink(0, 160, 60, 110);
    EXPECT_EQ(run, single);
    int ink = 0;
    for (int n : run)
        ink += n;
    EXPECT_GT(ink, 50);
}

} // namespace
