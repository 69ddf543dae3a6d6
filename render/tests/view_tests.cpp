// The page view: zoom and the screen scale derived from it, the work area
// and the spread, scroll clamps, and repaints on the recording workstation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drv_fixture.h"
#include "lmwinlib/vdi_ws.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/textrun.h"
#include "render/view.h"

namespace {

std::vector<int16_t> g_steps, g_percents;
float g_factor;

class View : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        rnd_map_reset();
        rnd_frame_reset();
        clr_table_init();
        view_reset();
        g_steps.clear();
        g_percents.clear();
        g_factor = 0;
        g_view_host.scale_steps = [](int16_t step, int16_t value) { g_steps = {step, value}; };
        g_view_host.scale_percent = [](int16_t p) { g_percents.push_back(p); };
        g_view_host.zoom_factor = [](float f) { g_factor = f; };
        g_view.win[2] = 800;
        g_view.win[3] = 600;
        g_view.ws = 1;
        chapter_flags = 0x0020; // letter
        lmw_vdi_record_start(0);
    }
    void TearDown() override {
        lmw_vdi_record_stop();
        DrvTest::TearDown();
    }
    int calls(int16_t opcode) {
        int n = 0;
        for (int i = 0; i < lmw_vdi_record_count(); i++)
            n += lmw_vdi_record_entry(i)->contrl[0] == opcode;
        return n;
    }
};

TEST_F(View, ZoomGivesWholePageUnitsPerPixel) {
    struct Case {
        int16_t zoom, dpi;
        uint16_t n;
        int16_t percent;
        uint8_t kind;
    } cases[] = {
        {100, 96, 12, 104, ZOOM_NORMAL}, // 12.5 page units a pixel, made 12
        {150, 96, 8, 156, ZOOM_OTHER},
        {200, 96, 6, 208, ZOOM_ENLARGED},
        {10, 96, 83, 15, ZOOM_OTHER}, // shown as 15 %
        {100, 120, 10, 100, ZOOM_NORMAL},
        {400, 300, 1, 400, ZOOM_OTHER}, // never less than one page unit a pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom);
        g_view.dpi_x = g_view.dpi_y = c.dpi;
        view_apply_zoom(c.zoom);
        EXPECT_EQ(rnd_map.n, c.n);
        EXPECT_EQ(g_view.percent, c.percent);
        EXPECT_EQ(g_view.kind, c.kind);
        EXPECT_FLOAT_EQ(g_view.factor, (float)(1200.0 / c.dpi / c.n));
        EXPECT_FLOAT_EQ(g_factor, g_view.factor);
        ASSERT_FALSE(g_percents.empty());
        EXPECT_EQ(g_percents.back(), c.percent);
        EXPECT_EQ(g_steps, (std::vector<int16_t>{15, (int16_t)(1200 / c.dpi * 100)}));
        // One pixel is n page units across the page.
        EXPECT_EQ(rnd_world_x(c.n * 50) - rnd_world_x(0), 50);
    }
}

TEST_F(View, FitZoomsCoverThePage) {
    view_apply_zoom(ZOOM_WHOLE_PAGE);
    EXPECT_EQ(g_view.kind, ZOOM_REDUCED);
    EXPECT_EQ(g_view.mode, 0);
    // The whole page stands in the work area.
    EXPECT_GE(g_view.page_rect[1], g_view.work[1]);
    EXPECT_LE(g_view.page_rect[3], g_view.work[1] + g_view.work[3] - 1);
    view_apply_zoom(ZOOM_PAGE_WIDTH);
    EXPECT_EQ(g_view.kind, ZOOM_WIDTH);
    EXPECT_LE(g_view.page_rect[2], g_view.work[0] + g_view.work[2] - 1);
    EXPECT_GT(g_view.page_rect[2], g_view.work[0] + g_view.work[2] * 9 / 10);
}

TEST_F(View, TheRightPageOfASpreadMovesByTheMappedPageWidth) {
    g_view.win[2] = 1600;
    view_apply_zoom(ZOOM_WHOLE_PAGE);
    g_view.two_pages = 1;
    g_view.left_page = 1;
    view_layout_work_area(0);
    int16_t left = rnd_world_x(0);
    int16_t width = rnd_dist_x(rnd_map.page_w);
    g_view.left_page = 0;
    view_layout_work_area(0);
    EXPECT_EQ(rnd_world_x(0), left + width);
    EXPECT_EQ(rnd_map.screen.w, (g_view.win[2]) / 2);
}

TEST_F(View, ScrollPositionsAndOriginsAreClamped) {
    struct Case {
        int16_t range, position, page, want;
    } cases[] = {
        {1000, 950, 100, 900}, {1000, -5, 100, 0},
        {1000, 400, 100, 400}, {1000, 2, -10, 9}, // a lower bound of 10 - 1 with a page of 1
        {1000, 999, -10, 999},
    };
    for (const Case &c : cases)
        EXPECT_EQ(view_clamp_scroll(c.range, c.position, c.page), c.want) << c.position << " " << c.page;
    EXPECT_EQ(view_clamp_origin(-40, 13200, 6000), 0);
    EXPECT_EQ(view_clamp_origin(9000, 13200, 6000), 7200);
    EXPECT_EQ(view_clamp_origin(500, 5000, 6000), 0);
}

TEST_F(View, ARepaintMissingThePageDrawsOnlyTheBackground) {
    chapter(flow({para(words(40), body)}));
    ts_format_to_page(0);
    g_view.origin_x = 0;
    view_apply_zoom(100);
    lmw_vdi_record_clear();
    int16_t inside[4] = {30, 30, 20, 20};
    view_paint_rect(inside);
    int with_page = calls(114);
    EXPECT_GE(with_page, 2); // background and the page
    // A wide window at a small zoom: the page covers its left part only.
    g_view.win[2] = 1600;
    view_apply_zoom(25);
    int16_t beyond[4] = {(int16_t)(g_view.page_rect[2] + 10), 30, 50, 50};
    lmw_vdi_record_clear();
    view_paint_rect(beyond);
    EXPECT_EQ(calls(114), 1); // the background alone
    EXPECT_EQ(calls(11), 0);
}

TEST_F(View, SelectionHandlesSitOnCornersAndLongSides) {
    view_set_mapping(0, 0, 10001, 10001, 0, 0, 1001, 1001); // 10 page units a pixel
    struct Case {
        int kind;
        int16_t w, h;
        int squares;
    } cases[] = {
        {1, 200, 200, 4},   // 20 x 20 pixels: corners only
        {1, 300, 200, 6},   // wider than 24 pixels: top and bottom middles
        {1, 300, 300, 8},   // both ways
        {0, 300, 300, 8},   // 5-pixel corners inside, the middles as for others
        {130, 300, 300, 2}, // a line: two corners
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        lmw_vdi_record_clear();
        int16_t r[4] = {1000, 1000, c.w, c.h};
        EXPECT_EQ(view_draw_handles(c.kind, r, 8), c.squares);
        EXPECT_EQ(calls(114), c.squares);
        const LMW_VDIREC *first = nullptr;
        for (int i = 0; i < lmw_vdi_record_count(); i++)
            if (lmw_vdi_record_entry(i)->contrl[0] == 114) {
                first = lmw_vdi_record_entry(i);
                break;
            }
        ASSERT_NE(first, nullptr);
        int size = c.kind == 0 ? 5 : 6;
        EXPECT_EQ(first->ptsin[2] - first->ptsin[0] + 1, size);
        EXPECT_EQ(first->ptsin[0], c.kind == 0 ? 100 : 97);
    }
    int16_t s[2];
    view_scroll_sliders(13200, 3300, 4950, s);
    EXPECT_EQ(s[0], 250);
    EXPECT_EQ(s[1], 500);
}

} // namespace
