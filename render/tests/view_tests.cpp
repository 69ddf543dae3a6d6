// The page view: zoom and the screen scale derived from it, the work area
// and the spread, scroll clamps, and repaints on the recording workstation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bindings/aes.h"
#include "bindings/vdi.h"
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

// What the view's window hooks saw.
struct WindowLog {
    int moved = 0, invalidated = 0, selections = 0;
    int16_t outer[4] = {};
    std::vector<int> turns;
    int facing = 1;
} g_win;

TEST_F(View, WindowMessagesTopFullAndMoveTheViewsWindow) {
    g_win = WindowLog{};
    g_view_host.window_moved = [](const int16_t o[4]) {
        g_win.moved++;
        std::copy(o, o + 4, g_win.outer);
    };
    g_view_host.invalidate = [] { g_win.invalidated++; };
    g_view_host.facing_checked = [] { return g_win.facing; };
    appl_init();
    int16_t full[4];
    wind_get(0, 4, &full[0], &full[1], &full[2], &full[3]);
    int16_t h = wind_create(4079, full[0], full[1], full[2], full[3]);
    ASSERT_GT(h, 0);
    ASSERT_EQ(wind_open(h, 10, 20, 600, 400), 1);
    int16_t other = wind_create(4079, full[0], full[1], full[2], full[3]);
    ASSERT_EQ(wind_open(other, 0, 0, 100, 100), 1);
    g_view.window = h;
    g_view.win[2] = 600;
    g_view.win[3] = 400;
    view_apply_zoom(ZOOM_WHOLE_PAGE);
    g_view.two_pages = 0;
    int16_t top = 0, r[4];
    wind_get(0, 10, &top, &r[1], &r[2], &r[3]);
    EXPECT_EQ(top, other);

    int16_t topped[8] = {VIEW_MSG_TOPPED, 0, 0, h};
    EXPECT_EQ(view_window_message(topped), 1);
    wind_get(0, 10, &top, &r[1], &r[2], &r[3]);
    EXPECT_EQ(top, h);
    // The two-page flag follows the facing-pages option of the whole-page view.
    EXPECT_EQ(g_view.two_pages, 1);

    // Fulled at its own size: the full size, laid out and drawn again.
    int16_t fulled[8] = {VIEW_MSG_FULLED, 0, 0, h};
    g_win.facing = 0;
    g_win.invalidated = 0;
    EXPECT_EQ(view_window_message(fulled), 1);
    wind_get(h, 5, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), std::vector<int16_t>(full, full + 4));
    EXPECT_EQ(g_view.win[2], full[2]);
    EXPECT_EQ(g_view.work[3], full[3] - g_view.ruler_h);
    EXPECT_EQ(g_win.invalidated, 1);
    EXPECT_EQ(g_view.two_pages, 0);
    // Fulled again: back to the size it had.
    EXPECT_EQ(view_window_message(fulled), 1);
    wind_get(h, 5, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), (std::vector<int16_t>{10, 20, 600, 400}));
    EXPECT_EQ(g_view.win[2], 600);
    EXPECT_EQ(g_win.moved, 2);
    EXPECT_EQ(std::vector<int16_t>(g_win.outer, g_win.outer + 4), (std::vector<int16_t>{10, 20, 600, 400}));

    // Moved: the new rectangle, the whole page fitted into it again.
    int16_t moved[8] = {VIEW_MSG_MOVED, 0, 0, h, 50, 60, 700, 500};
    EXPECT_EQ(view_window_message(moved), 1);
    wind_get(h, 5, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<int16_t>(r, r + 4), (std::vector<int16_t>{50, 60, 700, 500}));
    EXPECT_EQ(g_view.win[3], 500);
    EXPECT_LE(g_view.page_rect[3], g_view.work[1] + g_view.work[3] - 1);
    EXPECT_GT(g_view.page_rect[3], g_view.work[1] + g_view.work[3] * 9 / 10);
    int16_t unknown[8] = {30, 0, 0, h};
    EXPECT_EQ(view_window_message(unknown), 0);
    wind_close(other);
    wind_delete(other);
    wind_close(h);
    wind_delete(h);
}

TEST_F(View, AResizeFitsTheZoomToTheNewWorkArea) {
    g_win = WindowLog{};
    g_view_host.window_moved = [](const int16_t o[4]) {
        g_win.moved++;
        std::copy(o, o + 4, g_win.outer);
    };
    view_apply_zoom(ZOOM_WHOLE_PAGE);
    uint16_t n_before = rnd_map.n;
    view_resize(800, 300);
    EXPECT_EQ(g_win.moved, 1);
    EXPECT_EQ(g_win.outer[2], 800);
    EXPECT_EQ(g_win.outer[3], 300);
    EXPECT_EQ(g_view.win[3], 300);
    // Half the height: about twice the page units a pixel, the page still whole.
    EXPECT_GE(rnd_map.n, 2 * n_before - 2);
    EXPECT_LE(g_view.page_rect[3], g_view.work[1] + g_view.work[3] - 1);
    // A zoomed view keeps its percent.
    view_apply_zoom(100);
    view_resize(640, 480);
    EXPECT_EQ(rnd_map.n, 12);
    EXPECT_EQ(g_view.percent, 104);
}

TEST_F(View, APressOnTheOtherPageOfASpreadTurnsToIt) {
    g_win = WindowLog{};
    g_view_host.turn_to = [](int left) {
        g_win.turns.push_back(left);
        return 1;
    };
    g_view_host.redraw_selection = [] { g_win.selections++; };
    g_view.win[2] = 1600;
    view_apply_zoom(ZOOM_WHOLE_PAGE);
    g_view.two_pages = 1;
    g_view.left_page = 0;
    view_layout_work_area(0);
    const int16_t *pr = g_view.page_rect;
    int16_t w = (int16_t)(pr[2] - pr[0] + 1), y = (int16_t)((pr[1] + pr[3]) / 2);
    int16_t x_page = (int16_t)((pr[0] + pr[2]) / 2);
    // On the current page, above or below the spread: nothing turns.
    EXPECT_EQ(view_turn_page(x_page, y), 0);
    EXPECT_EQ(view_turn_page((int16_t)(x_page - w), (int16_t)(pr[3] + 5)), 0);
    // Right of the right page there is no page.
    EXPECT_EQ(view_turn_page((int16_t)(pr[2] + 10), y), 0);
    EXPECT_TRUE(g_win.turns.empty());
    // The left page: turned, laid out as the left one, its selection drawn.
    int16_t right_x1 = pr[0];
    EXPECT_EQ(view_turn_page((int16_t)(x_page - w), y), 1);
    EXPECT_EQ(g_win.turns, std::vector<int>{1});
    EXPECT_EQ(g_view.left_page, 1);
    EXPECT_EQ(g_win.selections, 1);
    EXPECT_LE(g_view.page_rect[2], right_x1);
    EXPECT_LT(g_view.page_rect[0], right_x1 - w / 2);
    // And back to the right page.
    EXPECT_EQ(view_turn_page((int16_t)(right_x1 + 5), y), 1);
    EXPECT_EQ(g_win.turns, (std::vector<int>{1, 0}));
    EXPECT_EQ(g_view.left_page, 0);
    // Without a spread, or when the chapter has no such page, nothing turns.
    g_view_host.turn_to = [](int) { return 0; };
    EXPECT_EQ(view_turn_page_facing(), 0);
    EXPECT_EQ(g_view.left_page, 0);
    g_view.two_pages = 0;
    EXPECT_EQ(view_turn_page((int16_t)(x_page - w), y), 0);
}

TEST_F(View, APannedPictureFollowsTheOffsetsUntilItIsDrawnAgain) {
    lmw_vdi_record_stop();
    lmw_vdi_reset();
    lmw_screen_set_size(400, 300);
    g_view.ws = lmw_screen_handle();
    g_view.win[2] = 400;
    g_view.win[3] = 300;
    view_apply_zoom(100); // 12 page units a pixel
    NEARPTR f = frame(1200, 600, 2400, 1800);
    frame_host(f)->kind = FK_IMAGE;
    FRAMEATTR *a = frame_attr(f);
    a->pic_x = 100;
    a->init_w = 3000;
    // A black square standing for the picture, well inside the frame.
    int16_t p[2] = {2400, 1800};
    rnd_point_to_device(p);
    int16_t sq[4] = {p[0], p[1], (int16_t)(p[0] + 9), (int16_t)(p[1] + 9)};
    vswr_mode(g_view.ws, 1);
    vsf_interior(g_view.ws, 1);
    vsf_color(g_view.ws, 1);
    vr_recfl(g_view.ws, sq);
    ASSERT_EQ(lmw_vdi_pixel(g_view.ws, (int16_t)(p[0] + 5), (int16_t)(p[1] + 5)), 0x000000);

    ASSERT_EQ(view_picture_drag_start(f), 1);
    // Offsets grown by 240 and 120 page units: 20 and 10 pixels left and up.
    a->pic_x = 340;
    a->pic_y = 120;
    view_picture_drag_end(f);
    EXPECT_EQ(lmw_vdi_pixel(g_view.ws, (int16_t)(p[0] - 15), (int16_t)(p[1] - 5)), 0x000000);
    EXPECT_EQ(lmw_vdi_pixel(g_view.ws, (int16_t)(p[0] + 5), (int16_t)(p[1] + 5)), 0xFFFFFF);
    // A second step goes from the start again, not from the last step.
    a->pic_x = 100;
    a->pic_y = 0;
    view_picture_drag_end(f);
    EXPECT_EQ(lmw_vdi_pixel(g_view.ws, (int16_t)(p[0] + 5), (int16_t)(p[1] + 5)), 0x000000);
    EXPECT_EQ(lmw_vdi_pixel(g_view.ws, (int16_t)(p[0] - 15), (int16_t)(p[1] - 5)), 0xFFFFFF);
    // The picture size is left alone, and the clip is the view's again.
    EXPECT_EQ(a->init_w, 3000);
    EXPECT_EQ(g_view.clip[2], g_view.work[0] + g_view.work[2] - 1);
    view_picture_drag_release();
    // Released: further steps draw nothing.
    a->pic_x = 340;
    view_picture_drag_end(f);
    EXPECT_EQ(lmw_vdi_pixel(g_view.ws, (int16_t)(p[0] + 5), (int16_t)(p[1] + 5)), 0x000000);
    lmw_vdi_reset();
}

} // namespace
