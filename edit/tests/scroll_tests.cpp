// Scrolling and zooming the page view, and dragging frames with the mouse:
// every scroll leaves the screen as a full repaint at the new origin would.
#include "edit_fixture.h"

#include "edit/frames.h"

#include "lmwinlib/input.h"
#include "lmwinlib/scroll.h"
#include "lmwinlib/vdi_ws.h"
#include "render/map.h"
#include "render/view.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Checks that a scroll made by copying pixels ends in the same picture as painting afresh, and
// that the mouse routines place frames correctly. SetUp lays coloured frames on the page; a scroll
// test then moves the origin by a command, a clamp or a drag, and expect_same_as_repaint compares
// the screen before and after a repaint. The tests share g_view for the origin and work area and
// g_scroll for the plan of the last scroll. A drag test presses the mouse and fills the list of
// mouse steps before it calls the drag routine, because that routine runs until the button is
// released.
class Scroll : public EditTest {
  protected:
    void SetUp() override {
        EditTest::SetUp();
        // Frames with solid and patterned backgrounds to be seen moving.
        struct Box {
            // Page units. The third box crosses the second at x 4000 to 5500 and y 3000 to 3700,
            // so the stacking order shows in the compared pictures too.
            int16_t x, y, w, h;
            uint8_t pattern, colour;
        } boxes[] = {
            {600, 600, 3000, 1800, 8, 1},   {4000, 500, 1500, 4000, 3, 2},  {1300, 3000, 7000, 700, 8, 4},
            {700, 6000, 2500, 2500, 5, 1},  {5200, 7000, 4300, 1200, 8, 3}, {900, 11000, 8000, 1500, 4, 1},
            {8200, 2000, 1500, 9000, 8, 6}, {300, 9000, 1100, 1100, 8, 5},
        };
        for (const Box &b : boxes) {
            NEARPTR f = frame(b.x, b.y, b.w, b.h);
            FRAMEATTR *a = frame_attr(f);
            a->bg_pattern = b.pattern;
            a->bg_colour = b.colour;
        }
        view(100);
    }
    // A full repaint as the program's paints it: the page, then the
    // selection's markers over it.
    void repaint() {
        view_paint_rect(g_view.work);
        ed_selection_markers(EDITMODE_FRAME, g_model.sel_frames);
    }
    // The picture a scroll left against a full repaint at the same origin.
    void expect_same_as_repaint(const char *what) {
        // The scrolled picture has to be read before repaint() paints over it. The repaint then
        // stays on the screen, so the next scroll starts from a full picture and one failing step
        // does not spoil those after it.
        std::vector<int32_t> after = pixels();
        repaint();
        std::vector<int32_t> fresh = pixels();
        // The loop indexes both pictures by the size of the first, so unequal sizes must end the
        // helper here.
        ASSERT_EQ(after.size(), fresh.size());
        // Counting the differing pixels gives a failure one number to print instead of two whole
        // pictures.
        size_t differ = 0;
        for (size_t i = 0; i < after.size(); i++)
            differ += after[i] != fresh[i];
        EXPECT_EQ(differ, 0u) << what << " at origin " << g_view.origin_x << "," << g_view.origin_y;
    }
    // Arrows, sliders and a drag scroll, each checked against a repaint.
    void scroll_through();
    // The extent is in page units, not pixels: page_w less this value is the furthest origin the
    // horizontal slider reaches.
    uint16_t visible_w() {
        uint16_t w, h;
        ed_visible_extent(&w, &h);
        return w;
    }
    uint16_t visible_h() {
        uint16_t w, h;
        ed_visible_extent(&w, &h);
        return h;
    }
    // Takes work-window pixels and packs them as a mouse message does, x in the low word and y in
    // the high one. The casts keep a negative coordinate within its own half: -30 becomes 65506.
    void mouse_at(int16_t x, int16_t y) {
        lmw_mouse_move(nullptr, MAKELPARAM((uint16_t)x, (uint16_t)y), nullptr, nullptr, nullptr);
    }
};

TEST_F(Scroll, EveryScrollLeavesTheScreenAsAFullRepaint) {
    struct View {
        int16_t zoom, ruler;
    } views[] = {{100, 0}, {200, 24}, {150, 24}};
    for (const View &v : views) {
        SCOPED_TRACE(::testing::Message() << "zoom " << v.zoom << ", rulers " << v.ruler);
        g_view.ruler_w = g_view.ruler_h = v.ruler;
        // Every case starts from the page's top left, since the steps of the case before leave the
        // origin elsewhere.
        g_view.origin_x = g_view.origin_y = 0;
        view(v.zoom);
        scroll_through();
    }
}

// Runs one chain of scrolls in which each step starts at the origin the last one left. The order
// gives the backward steps room to move: line up follows page down, line left follows line right,
// and page up and page left follow the sliders.
void Scroll::scroll_through() {
    // A scroll reuses the pixels already on the screen, so the first step needs a correct picture
    // to copy from.
    repaint();
    struct Step {
        int16_t message, value;
        const char *what;
    } steps[] = {
        {SCROLL_MSG_ARROWED, ARROW_LINE_DOWN, "line down"},
        {SCROLL_MSG_ARROWED, ARROW_LINE_DOWN, "line down"},
        {SCROLL_MSG_ARROWED, ARROW_LINE_RIGHT, "line right"},
        {SCROLL_MSG_ARROWED, ARROW_PAGE_DOWN, "page down"},
        {SCROLL_MSG_ARROWED, ARROW_LINE_UP, "line up"},
        {SCROLL_MSG_ARROWED, ARROW_LINE_LEFT, "line left"},
        {SCROLL_MSG_VSLIDE, 1000, "slider to the end"},
        {SCROLL_MSG_HSLIDE, 333, "slider a third"},
        {SCROLL_MSG_ARROWED, ARROW_PAGE_UP, "page up"},
        {SCROLL_MSG_ARROWED, ARROW_PAGE_LEFT, "page left"},
        {SCROLL_MSG_VSLIDE, 0, "slider to the top"},
    };
    for (const Step &s : steps) {
        ed_scroll_command(s.message, s.value);
        expect_same_as_repaint(s.what);
    }
    // The drag scroll goes through the same copy.
    g_scroll.scrolled_in_drag = 0;
    // Moves on both axes in one call, with opposite signs. The flag was cleared just before, so
    // the 1 expected next must come from this call.
    ed_scroll_by(37, -23);
    EXPECT_EQ(g_scroll.scrolled_in_drag, 1);
    expect_same_as_repaint("scroll by");
}

// Sets the origin by hand and lets ed_clamp_origin work out the scroll, which leaves the plan and
// the source and target rectangles in g_scroll to be read here. No picture is compared; the
// arithmetic alone is checked.
TEST_F(Scroll, ALineStepCopiesAndPaintsOnlyTheUncoveredStrip) {
    repaint();
    const int16_t y0 = g_view.origin_y;
    uint16_t vw = visible_w(), vh = visible_h();
    g_view.origin_y = (int16_t)(y0 + SCROLL_LINE_STEP);
    ed_clamp_origin(vw, vh);
    EXPECT_EQ(g_scroll.plan, 1);
    // Both rectangles are kept as left, top, right, bottom, so the difference of their tops is the
    // distance the picture moves up, in pixels.
    const int16_t moved = (int16_t)(g_scroll.src[1] - g_scroll.dst[1]);
    // One pixel of slack, because a distance rounded by itself can differ by one from the
    // difference of two rounded positions.
    EXPECT_NEAR(moved, rnd_dist_y(SCROLL_LINE_STEP), 1);
    EXPECT_EQ(g_scroll.dst[1], g_view.work[1]);
    // The bottom is inclusive: a work area with top 24 and height 400 ends at row 423. The copy
    // therefore takes its source right down to the last visible row.
    EXPECT_EQ(g_scroll.src[3], g_view.work[1] + g_view.work[3] - 1);
    // A jump beyond the work area is a whole redraw.
    g_view.origin_y = (int16_t)(y0 + vh + 1200);
    ed_clamp_origin(vw, vh);
    EXPECT_EQ(g_scroll.plan, SCROLL_PLAN_WHOLE);
}

// Slider values run from 0 to 1000. At 1000 the origin is the page size less the visible extent,
// and at 0 it is 0, whatever it was before.
TEST_F(Scroll, ASliderAtTheEndShowsThePageEdgeAtTheWorkAreaEdge) {
    ed_scroll_command(SCROLL_MSG_HSLIDE, 1000);
    ed_scroll_command(SCROLL_MSG_VSLIDE, 1000);
    EXPECT_EQ(g_view.origin_x, rnd_map.page_w - visible_w());
    EXPECT_EQ(g_view.origin_y, rnd_map.page_h - visible_h());
    const int16_t *w = g_view.work;
    // The page rectangle holds inclusive right and bottom edges in pixels, hence the -1 on the
    // work area's side. One pixel is allowed for rounding.
    EXPECT_NEAR(g_view.page_rect[2], w[0] + w[2] - 1, 1);
    EXPECT_NEAR(g_view.page_rect[3], w[1] + w[3] - 1, 1);
    ed_scroll_command(SCROLL_MSG_VSLIDE, 0);
    EXPECT_EQ(g_view.origin_y, 0);
}

TEST_F(Scroll, PageDownStopsAtThePageEnd) {
    const uint16_t vh = visible_h();
    // No origin is negative, so -1 keeps the first pass from counting as a page down that did not
    // move.
    int16_t last = -1;
    for (int i = 0; i < 10; i++) {
        ed_scroll_command(SCROLL_MSG_ARROWED, ARROW_PAGE_DOWN);
        EXPECT_LE(g_view.origin_y, rnd_map.page_h - vh);
        // An unchanged origin means the end had been reached before this press. Nothing is then to
        // be copied or painted, and the plan has to say so.
        if (g_view.origin_y == last) {
            EXPECT_EQ(g_scroll.plan, SCROLL_PLAN_NONE);
        }
        last = g_view.origin_y;
    }
    EXPECT_EQ(g_view.origin_y, rnd_map.page_h - vh);
    // Up again stops at 0.
    for (int i = 0; i < 10; i++)
        ed_scroll_command(SCROLL_MSG_ARROWED, ARROW_PAGE_UP);
    EXPECT_EQ(g_view.origin_y, 0);
}

TEST_F(Scroll, AViewLargerThanThePageKeepsTheOriginAtZero) {
    view(15, 1200, 900); // the whole page fits
    g_view.origin_x = 500;
    g_view.origin_y = 700;
    // The origin set by hand is out of range for this view until the clamp runs. With the whole
    // page visible there is nowhere to scroll, so both axes fall back to 0.
    ed_clamp_origin(visible_w(), visible_h());
    EXPECT_EQ(g_view.origin_x, 0);
    EXPECT_EQ(g_view.origin_y, 0);
    // A visible extent beyond the page (the clamp's bound would go negative).
    g_view.origin_x = 500;
    ed_clamp_origin(20000, 20000);
    EXPECT_EQ(g_view.origin_x, 0);
    EXPECT_EQ(g_view.origin_y, 0);
    // The arrow command must obey the same limit as the direct clamp, so a page down leaves the
    // origin where it is.
    ed_scroll_command(SCROLL_MSG_ARROWED, ARROW_PAGE_DOWN);
    EXPECT_EQ(g_view.origin_y, 0);
}

TEST_F(Scroll, ScrollingToARectanglePutsItInView) {
    repaint();
    const int16_t *w = g_view.work;
    // Below the work area: its bottom comes to the bottom.
    MDLRECT below{(int16_t)(w[0] + 50), (int16_t)(w[1] + w[3] + 200), 40, 20};
    // Converted before the scroll, because the same pixel row stands for another page position
    // once the origin has changed.
    const int16_t page_bottom = view_device_y_to_page((int16_t)(below.y + below.h));
    ed_scroll_to_rect(&below);
    // The rectangle's bottom should meet the bottom of the visible part, so the origin is that
    // page position less the visible height. The slack of 24 units covers the rounding to pixels.
    EXPECT_NEAR(g_view.origin_y, page_bottom - visible_h(), 24);
    expect_same_as_repaint("to a rectangle");
    // Inside: nothing moves.
    const int16_t y = g_view.origin_y;
    MDLRECT inside{(int16_t)(w[0] + 50), (int16_t)(w[1] + 50), 40, 20};
    ed_scroll_to_rect(&inside);
    EXPECT_EQ(g_view.origin_y, y);
}

TEST_F(Scroll, ZoomingWithControlNearTheTopLeftGivesTheOriginZero) {
    view(ZOOM_WHOLE_PAGE);
    HWND wnd =
        CreateWindowEx(0, "STATIC", "", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // The window takes the focus so that the key messages have a receiver; they are dispatched
    // below before the shift state is read.
    SetFocus(wnd);
    win_input_keydown(VK_CONTROL, 0, 0);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    // Everything up to the key's release depends on Control being held, so the test stops here if
    // it is not.
    ASSERT_TRUE(lmw_shift_state() & KEY_CONTROL);
    // Two and three pixels inside the page's corner. Half an inch, 1200 units, before such a point
    // would lie off the page, so the origin is held at 0.
    mouse_at((int16_t)(g_view.page_rect[0] + 2), (int16_t)(g_view.page_rect[1] + 3));
    ed_zoom_at_mouse(1);
    EXPECT_EQ(g_view.origin_x, 0);
    EXPECT_EQ(g_view.origin_y, 0);
    EXPECT_EQ(ed_view_request, ZOOM_NORMAL);
    // Further in, the origin lies half an inch before the mouse.
    const int16_t mx = (int16_t)((g_view.page_rect[0] + g_view.page_rect[2]) / 2);
    const int16_t my = (int16_t)((g_view.page_rect[1] + g_view.page_rect[3]) / 2);
    mouse_at(mx, my);
    // view_point_to_page overwrites its arguments, so copies are passed. They are converted before
    // the zoom, while the screen still shows the page at the old scale.
    int16_t px = mx, py = my;
    view_point_to_page(&px, &py);
    ed_zoom_at_mouse(0);
    EXPECT_EQ(g_view.origin_x, px - 1200);
    EXPECT_EQ(g_view.origin_y, py - 1200);
    EXPECT_EQ(ed_view_request, ZOOM_ENLARGED);
    win_input_keyup(VK_CONTROL, 0, 0);
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    // Without Control the remembered origin comes back.
    g_view.origin_x = g_view.origin_y = 0;
    // The origin was just set to 0, so px - 1200 can come only from what the zoom with Control
    // remembered.
    ed_zoom_at_mouse(1);
    EXPECT_EQ(g_view.origin_x, px - 1200);
    DestroyWindow(wnd);
}

TEST_F(Scroll, DraggingAcrossTheLeftBorderScrollsInQuarterStepsAndKeepsTheFrameOnThePage) {
    NEARPTR f = frame(7000, 2000, 1500, 1000);
    select({f});
    view(100, 300, 400); // a narrow window: several steps to the page's left edge
    ed_scroll_command(SCROLL_MSG_HSLIDE, 1000);
    repaint();
    const int16_t start_origin = g_view.origin_x;
    ASSERT_GT(start_origin, 0);
    // The press is at the middle of the frame, which spans 7000 to 8500 and 2000 to 3000.
    press(dx(7750), dy(2500));
    const int16_t quarter = rnd_dist_x_back(g_view.work[2] / 4);
    for (int i = 0; i < 12; i++)
        steps.push_back({0, dy(2500), false}); // on the window's left border
    // The third field marks the release of the button, which ends the drag.
    steps.push_back({0, 100, true});
    frame_drag(dx(7750), dy(2500), f);
    EXPECT_EQ(g_view.origin_x, 0);
    // Held 750 units from its left edge, the frame would start near -750 with the mouse at the
    // page's edge. It stops at 0 and keeps its width.
    EXPECT_EQ(rect(f).x, 0);
    EXPECT_EQ(rect(f).w, 1500);
    EXPECT_GE(rect(f).y, 0);
    // Each step went back a quarter of the work area while the page lasted.
    ASSERT_GE(origins_seen.size(), 3u);
    int16_t prev = start_origin;
    int quarters = 0;
    // Repeated origins are skipped, as they are steps that did not scroll. A step that ends at 0
    // is not measured either, since the page's edge may have cut it short.
    for (int16_t o : origins_seen) {
        if (o == prev)
            continue;
        if (o > 0) {
            EXPECT_NEAR(prev - o, quarter, 12) << prev << " to " << o;
            quarters++;
        }
        prev = o;
    }
    EXPECT_GE(quarters, 2);
    EXPECT_EQ(lmw_mouse_held(), 0);
    expect_same_as_repaint("after the drag");
}

TEST_F(Scroll, ADragScrollsByAQuarterOfTheWorkArea) {
    ed_scroll_command(SCROLL_MSG_HSLIDE, 1000);
    repaint();
    const int16_t before = g_view.origin_x;
    // Pixel 0 lies on the left border, which is enough to scroll without leaving the window.
    mouse_at(0, 200);
    g_scroll.scrolled_in_drag = 0;
    ed_drag_autoscroll();
    const int16_t step = (int16_t)(before - g_view.origin_x);
    EXPECT_NEAR(step, rnd_dist_x_back(g_view.work[2] / 4), 12);
    EXPECT_EQ(g_scroll.scrolled_in_drag, 1);
    expect_same_as_repaint("a quarter step");
    // Outside the area: by the overshoot, the mouse kept on the edge.
    mouse_at(-30, 200);
    const int16_t again = g_view.origin_x;
    ed_drag_autoscroll();
    EXPECT_EQ(ed_drag_mouse[0], g_view.work[0]);
    // The distance now follows the mouse: 30 pixels outside the area give 30 pixels' worth of page
    // units, not a quarter of the width.
    EXPECT_NEAR(again - g_view.origin_x, rnd_dist_x_back(30), 12);
    expect_same_as_repaint("an overshoot");
}

TEST_F(Scroll, SizingByTheTopLeftKeepsTheBottomRightAndTheMinimum) {
    g_model.line_snap = 60; // handles of 60 units
    NEARPTR f = frame(2000, 1500, 1200, 900);
    select({f});
    repaint();
    // Ten units inside the corner, so the press falls on the top-left handle, which covers 2000 to
    // 2060 and 1500 to 1560.
    press(dx(2010), dy(1510));
    // Far past the bottom-right corner.
    steps = {{dx(2600), dy(1900), false}, {dx(5000), dy(4000), false}, {dx(5000), dy(4000), true}};
    frame_drag(dx(2010), dy(1510), f);
    const MDLRECT r = rect(f);
    // The fixed corner is 2000 + 1200 = 3200 and 1500 + 900 = 2400. The mouse goes to 5000, 4000,
    // but the frame does not turn over: it stops at 60 by 60, which puts its top left at 3140,
    // 2340.
    EXPECT_EQ(r.x + r.w, 3200);
    EXPECT_EQ(r.y + r.h, 2400);
    EXPECT_EQ(r.w, 60);
    EXPECT_EQ(r.h, 60);
    EXPECT_GT(tracked, 1);
    // Back up towards the top-left, beyond the page's edge.
    const MDLRECT before = rect(f);
    press(dx(before.x + 5), dy(before.y + 5));
    // The release at -5, -5 is outside the page, so the top left stops at 0, 0 and the frame grows
    // to 3200 by 2400.
    steps = {{dx(1000), dy(700), false}, {-5, -5, true}};
    frame_drag(dx(before.x + 5), dy(before.y + 5), f);
    const MDLRECT grown = rect(f);
    EXPECT_EQ(grown.x + grown.w, 3200);
    EXPECT_EQ(grown.y + grown.h, 2400);
    EXPECT_EQ(grown.x, 0);
    EXPECT_EQ(grown.y, 0);
}

TEST_F(Scroll, MovingSeveralFramesMovesEachByTheSameDistance) {
    NEARPTR a = frame(2000, 1500, 1200, 900), b = frame(4000, 1000, 600, 600);
    select({a, b});
    press(dx(2500), dy(2000));
    steps = {{dx(2800), dy(2300), false}, {dx(3100), dy(2600), true}};
    frame_drag(dx(2500), dy(2000), a);
    // The first frame's real distance is measured with some slack for pixel rounding, then
    // demanded exactly of the second. Moving each frame by its own rounded distance would shift
    // them against each other.
    const int16_t mx = (int16_t)(rect(a).x - 2000), my = (int16_t)(rect(a).y - 1500);
    EXPECT_NEAR(mx, 600, 12);
    EXPECT_NEAR(my, 600, 12);
    EXPECT_EQ(rect(b).x - 4000, mx);
    EXPECT_EQ(rect(b).y - 1000, my);
    EXPECT_EQ(rect(a).w, 1200);
    EXPECT_EQ(rect(b).h, 600);
    // The saved position has to follow the move along with the frame's own y.
    EXPECT_EQ(frame_host(a)->saved_y, rect(a).y);
}

TEST_F(Scroll, ANewFrameIsDrawnOpenFromTheMouse) {
    g_model.line_snap = 240;
    press(dx(1000), dy(1000));
    // The second step releases at the point already reached, so the corner opposite the press is
    // 3000, 2500.
    steps = {{dx(3000), dy(2500), false}, {dx(3000), dy(2500), true}};
    NEARPTR f = frame_new_at_mouse();
    ASSERT_NE(f, 0);
    const MDLRECT r = rect(f);
    EXPECT_NEAR(r.x, 1000, 12);
    EXPECT_NEAR(r.y, 1000, 12);
    EXPECT_NEAR(r.x + r.w, 3000, 24);
    EXPECT_NEAR(r.y + r.h, 2500, 24);
    EXPECT_EQ(frame_host(f)->kind & FK_KIND_MASK, FK_EMPTY);
}

TEST_F(Scroll, AltDragPansThePictureWithinSixteenBits) {
    NEARPTR f = frame(2000, 1500, 3000, 2000, FK_IMAGE);
    frame_attr(f)->pic_x = (uint16_t)32700;
    frame_attr(f)->pic_y = 100;
    repaint();
    press(dx(3000), dy(2500));
    // Dragging left raises the picture offset. The move of 2000 would make 34700, which reads as
    // -30836 in signed 16 bits, so it is held at 32767. Vertically 500 is added to 100, giving
    // 600.
    steps = {{dx(2000), dy(2000), false}, {dx(1000), dy(2000), true}};
    frame_pan_picture(f);
    EXPECT_EQ((int16_t)frame_attr(f)->pic_x, 32767); // 32700 + 2000 kept to 16 bits
    EXPECT_NEAR((int16_t)frame_attr(f)->pic_y, 600, 12);
    EXPECT_EQ(lmw_mouse_held(), 0);
}

TEST_F(Scroll, ConversionsBetweenScreenAndPage) {
    MDLRECT page{1200, 2400, 600, 300}, dev, back;
    view_rect_to_screen(&page, &dev);
    EXPECT_EQ(dev.x, dx(1200));
    // The last unit covered is 1200 + 600 - 1 = 1799. Both end pixels belong to the rectangle,
    // hence the + 1.
    EXPECT_EQ(dev.w, dx(1799) - dx(1200) + 1);
    view_rect_to_page(&dev, &back);
    EXPECT_NEAR(back.x, 1200, 12);
    EXPECT_NEAR(back.w, 600, 24);
    // A negative width is not converted; it comes back as the largest signed 16-bit value.
    MDLRECT negative{10, 10, -5, 3};
    view_rect_to_page(&negative, &back);
    EXPECT_EQ(back.w, 0x7FFF);
    // One page unit is smaller than a pixel here, yet the rectangle keeps at least one pixel each
    // way and so stays visible.
    MDLRECT tiny{1200, 1200, 1, 1};
    view_rect_to_screen(&tiny, &dev);
    EXPECT_EQ(dev.w, 1);
    EXPECT_EQ(dev.h, 1);
    // A point far off the page counts as just beside it.
    int16_t x = -3000, y = 20000;
    view_point_to_page(&x, &y);
    EXPECT_EQ(x, view_device_x_to_page((int16_t)(g_view.page_rect[0] - 1)));
    EXPECT_EQ(y, view_device_y_to_page((int16_t)(g_view.page_rect[3] + 1)));
    // Room for five points of x and y. A closed box needs them all, as its fifth point repeats the
    // first; a line needs two.
    int16_t pts[10];
    MDLRECT line{0, 0, 100, 0}, box{0, 0, 100, 50};
    EXPECT_EQ(view_rubber_points(&line, pts, 1), 2);
    EXPECT_EQ(view_rubber_points(&box, pts, 1), 5);
    EXPECT_EQ(pts[8], 0);
    EXPECT_EQ(pts[9], 0);
    EXPECT_EQ(view_rubber_points(&box, pts, 0), 2);
}

TEST_F(Scroll, ARubberBoxDrawnTwiceLeavesTheScreenAsItWas) {
    repaint();
    std::vector<int32_t> before = pixels();
    MDLRECT r{1000, 1000, 3000, 2000};
    for (int kind : {0, (int)GOBJ_KIND_LINE, (int)GOBJ_KIND_ELLIPSE}) {
        // Drawing the same box again must undo the first drawing. The check between the two proves
        // that something was drawn, without which the second check would pass for an empty box.
        view_rubber_box(kind, &r, 0xF0F0);
        EXPECT_NE(pixels(), before) << kind;
        view_rubber_box(kind, &r, 0xF0F0);
        EXPECT_EQ(pixels(), before) << kind;
    }
}

// Uses no fixture, so it sets up its own screen and resets the drawing state at both ends.
TEST(ScrollCopy, TheCopyReportsTheStripsItLeaves) {
    lmw_vdi_reset();
    lmw_screen_set_size(200, 100);
    const int16_t ws = lmw_screen_handle();
    const int16_t area[4] = {10, 10, 109, 59};
    // Rectangles are left, top, right, bottom, all inclusive. Moving up by 5 fills rows 10 to 54
    // and leaves 55 to 59. When both axes move, the side strip stops at row 54 and the bottom
    // strip takes the full width, so the corner is not painted twice.
    struct Case {
        int16_t src[4], dst[4];
        int16_t n;
        int16_t strips[2][4];
    } cases[] = {
        {{10, 15, 109, 59}, {10, 10, 109, 54}, 1, {{10, 55, 109, 59}}},  // up by 5
        {{10, 10, 109, 54}, {10, 15, 109, 59}, 1, {{10, 10, 109, 14}}},  // down
        {{17, 10, 109, 59}, {10, 10, 102, 59}, 1, {{103, 10, 109, 59}}}, // left by 7
        {{17, 15, 109, 59}, {10, 10, 102, 54}, 2, {{103, 10, 109, 54}, {10, 55, 109, 59}}},
        {{10, 10, 109, 59}, {200, 10, 299, 59}, 1, {{10, 10, 109, 59}}}, // all of it
    };
    for (const Case &c : cases) {
        int16_t strips[2][4] = {};
        // The count bounds the loop below, so a wrong one ends the test before unset strips are
        // compared.
        ASSERT_EQ(lmw_scroll_copy(ws, area, c.src, c.dst, strips), c.n);
        for (int i = 0; i < c.n; i++)
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(strips[i][k], c.strips[i][k]) << i << " " << k;
    }
    lmw_vdi_reset();
}

} // namespace

namespace {

// A global, because the hook's lambda captures nothing and has no other place to leave the mode.
// The value -1 means that no request came.
int16_t g_requested = -1;

TEST_F(Scroll, AToolbarToolRequestsItsModeAndTool) {
    g_drag_host.mode_request = [](int16_t mode) { g_requested = mode; };
    struct Case {
        int16_t tool, mode, gobj;
    } cases[] = {{0, 3, 0}, {1, 3, -1}, {5, 3, 3}, {6, 3, 9}, {7, 3, 11}, {8, 3, 7}, {9, 3, 5}};
    for (const Case &c : cases) {
        // Every case expects the same mode, so without this reset a missing request would go
        // unnoticed after the first one.
        g_requested = -1;
        ed_scroll_command(SCROLL_MSG_TOOL, c.tool);
        EXPECT_EQ(g_requested, c.mode) << c.tool;
        EXPECT_EQ(gobj_tool, c.gobj) << c.tool;
    }
    // The text tool leaves the graphics tool as it was.
    ed_scroll_command(SCROLL_MSG_TOOL, 3);
    EXPECT_EQ(g_requested, EDITMODE_TEXT);
    // The 5 is what the last case above, tool 9, left behind; reordering the cases changes this
    // value.
    EXPECT_EQ(gobj_tool, 5);
    g_requested = -1;
    ed_scroll_command(SCROLL_MSG_TOOL, 10); // no such tool
    EXPECT_EQ(g_requested, -1);
    gobj_set_tool(0);
}

} // namespace

namespace {

TEST_F(Scroll, ARubberBoxOfAFrameWithACaptionShowsWhereTheCaptionGoes) {
    NEARPTR owner = frame(1200, 600, 3000, 900, FK_IMAGE);
    NEARPTR caption = frame(1200, 1500, 3000, 600, FK_CAPTION);
    frame_host(owner)->flags |= FF_HAS_CAPTION;
    // The caption is found through its definition block, so the owner needs both the flag and this
    // block before the rubber box is drawn.
    NEARPTR def = pool_take_b();
    ASSERT_NE(def, 0);
    reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)))->flags = CAP_BELOW;
    frame_attr(owner)->caption_def = def;
    repaint();
    const std::vector<int32_t> before = pixels();
    const MDLRECT moved{2400, 1200, 3000, 900};
    frame_rubber_update(owner, &moved);
    // The caption's box runs under the moved frame: its bottom edge is at
    // 1200 + 900 + 600.
    const int16_t *w = g_view.work;
    // The probe is at x 3900, the middle of the moved frame's span from 2400 to 5400, well away
    // from the vertical edges.
    const int16_t x = dx(3900), y = dy(2700);
    ASSERT_LT(y + 1, w[1] + w[3]);
    // Pixels are stored row by row for the work area alone, so its left and top are subtracted
    // first.
    const size_t at = (size_t)(y - w[1]) * w[2] + (size_t)(x - w[0]);
    const std::vector<int32_t> drawn = pixels();
    bool marked = false;
    // Looks at the row itself and one on each side to allow for rounding. For d = -1 the cast
    // wraps, and the unsigned sum wraps back to the row above.
    for (int d = -1; d <= 1 && !marked; d++)
        marked = drawn[at + (size_t)(d * w[2])] != before[at + (size_t)(d * w[2])];
    EXPECT_TRUE(marked);
    EXPECT_EQ(rect(caption), (MDLRECT{1200, 1500, 3000, 600})) << "the caption itself stays";
    EXPECT_EQ(rect(owner), (MDLRECT{1200, 600, 3000, 900}));
    frame_rubber_update(owner, &moved);
    EXPECT_EQ(pixels(), before);
}

} // namespace
