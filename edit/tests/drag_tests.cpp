// Dragging frames: handles, the proportional resize, snapping, the display
// options and the picture switch, and the guarded divisions.
#include "edit_fixture.h"

#include "dialogs/meas.h"
#include "render/map.h"
#include "render/view.h"

namespace {

class Drag : public EditTest {};

// The middle handles have no modes of their own: each borrows a corner's mode and sets width_only
// or height_only. A side must be longer than four handles to have a middle, here more than 300
// units, so neither a width of 250 nor a height of exactly 300 is enough. Outside the frame a band
// of one handle size still counts as a move: x = 960 is 40 units out and hits, while 2075 is
// exactly 75 out and misses.
TEST_F(Drag, HandlesAreFoundInsideTheFrameAndMiddlesOnlyBeyondFourHandles) {
    g_model.line_snap = 200; // handles of 75 units
    struct Case {
        MDLRECT r;
        int16_t x, y;
        int16_t mode;
        int width_only, height_only;
    } cases[] = {
        {{1000, 1000, 1000, 1000}, 1000, 1000, DRAG_TOP_LEFT, 0, 0},
        {{1000, 1000, 1000, 1000}, 1999, 1010, DRAG_TOP_RIGHT, 0, 0},
        {{1000, 1000, 1000, 1000}, 1930, 1930, DRAG_BOTTOM_RIGHT, 0, 0},
        {{1000, 1000, 1000, 1000}, 1020, 1990, DRAG_BOTTOM_LEFT, 0, 0},
        {{1000, 1000, 1000, 1000}, 1500, 1010, DRAG_TOP_LEFT, 0, 1},     // top middle
        {{1000, 1000, 1000, 1000}, 1990, 1500, DRAG_TOP_RIGHT, 1, 0},    // right middle
        {{1000, 1000, 1000, 1000}, 1500, 1990, DRAG_BOTTOM_RIGHT, 0, 1}, // bottom middle
        {{1000, 1000, 1000, 1000}, 1010, 1500, DRAG_BOTTOM_LEFT, 1, 0},  // left middle
        {{1000, 1000, 1000, 1000}, 1500, 1500, DRAG_MOVE, 0, 0},
        {{1000, 1000, 1000, 1000}, 960, 1500, DRAG_MOVE, 0, 0}, // just outside: still the frame's
        {{1000, 1000, 1000, 1000}, 900, 1500, DRAG_NONE, 0, 0}, // beyond a handle size
        {{1000, 1000, 1000, 1000}, 2075, 1500, DRAG_NONE, 0, 0},
        {{1000, 1000, 250, 1000}, 1125, 1010, DRAG_MOVE, 0, 0},        // narrow: no top middle
        {{1000, 1000, 250, 1000}, 1010, 1500, DRAG_BOTTOM_LEFT, 1, 0}, // but its left middle
        {{1000, 1000, 1000, 300}, 1010, 1150, DRAG_MOVE, 0, 0},        // low: no side middles
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << " at " << c.x << "," << c.y);
        // The answer comes back in two places, the returned mode and the flags in g_drag. Plain
        // corners and moves follow or precede middle handles in the table, so a flag left over
        // from an earlier call would show.
        EXPECT_EQ(frame_hit_handle(0, c.x, c.y, &c.r), c.mode);
        EXPECT_EQ(g_drag.width_only, c.width_only);
        EXPECT_EQ(g_drag.height_only, c.height_only);
    }
    MDLRECT r{0, 0, 10, 10};
    // With the first argument set, the point is not compared with the rectangle: 5000,5000 is far
    // outside this 10 x 10 one.
    EXPECT_EQ(frame_hit_handle(1, 5000, 5000, &r), DRAG_BOTTOM_RIGHT); // drawing a new one
}

// The size equals the line snap between 1 and 75. A snap of 0 still gives one unit, and 600 is cut
// to 75.
TEST_F(Drag, HandleSizeFollowsTheLineSnapGridWithinBounds) {
    struct Case {
        uint16_t snap;
        int16_t size;
    } cases[] = {{0, 1}, {1, 1}, {40, 40}, {75, 75}, {600, 75}};
    for (const Case &c : cases) {
        g_model.line_snap = c.snap;
        EXPECT_EQ(frame_handle_size(), c.size) << c.snap;
    }
}

// The test points lie 10 units outside the rectangle, within a handle of 40. The last argument
// marks a line, for which the top middle and the top right corner give -1, the answer for no
// handle.
TEST_F(Drag, ObjectHandlesSitOnTheCornersAndLinesHaveOnlyTheirEnds) {
    MDLRECT r{1000, 1000, 1000, 1000};
    EXPECT_EQ(frame_handle_at(&r, 990, 990, 40, 1, 0), DRAG_TOP_LEFT);
    EXPECT_EQ(frame_handle_at(&r, 2010, 2010, 40, 1, 0), DRAG_BOTTOM_RIGHT);
    EXPECT_EQ(frame_handle_at(&r, 1500, 990, 40, 1, 0), HANDLE_TOP_MIDDLE);
    EXPECT_EQ(frame_handle_at(&r, 1500, 990, 40, 1, 1), -1);
    EXPECT_EQ(frame_handle_at(&r, 2010, 990, 40, 1, 1), -1);
    EXPECT_EQ(frame_handle_at(&r, 2010, 2010, 40, 1, 1), DRAG_BOTTOM_RIGHT);
}

TEST_F(Drag, ExtentsScaleRoundedNeverBelowOneAndAZeroOldSizeKeepsThem) {
    struct Case {
        int16_t extent;
        int sign;
        int32_t new_size, old_size;
        int16_t want;
    } cases[] = {
        {100, 1, 200, 100, 200}, {333, 1, 1, 3, 111},      {100, 1, 3, 2, 150},     {5, 1, 1, 2, 3}, // 2.5 up
        {1, 1, 1, 1000, 1},      {100, -1, 50, 100, -50},  {-100, 1, 50, 100, -50}, {100, 1, 50, 0, 100},
        {0, 1, 10, 0, 0},        {30000, 1, 10, 1, 32767}, // kept to 16 bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(scale_extent(c.extent, c.sign, c.new_size, c.old_size), c.want)
            << c.extent << " x " << c.new_size << " / " << c.old_size;
}

// Each frame's size is scaled by the ratio of the new union to the old, but its position is only
// shifted by the union's movement. Frame b doubles from 300 x 900 to 600 x 1800 and stays at
// 2000,100.
TEST_F(Drag, AProportionalResizeKeepsEachFramesRatio) {
    const MDLRECT a{0, 0, 1000, 500}, b{2000, 100, 300, 900}, thin{3000, 0, 1, 1000};
    const MDLRECT old_union{0, 0, 3001, 1000}, new_union{0, 0, 6002, 2000};
    MDLRECT delta, out;
    // The delta shows 1 and 1 although the union doubles, so its w and h are not the growth in
    // units. frame_scale_rects must run for the current pair of unions before rect_apply_delta is
    // used.
    frame_scale_rects(&old_union, &new_union, &delta);
    EXPECT_EQ(delta, (MDLRECT{0, 0, 1, 1}));
    EXPECT_EQ(rect_apply_delta(&a, &delta, &out), 1);
    EXPECT_EQ(out, (MDLRECT{0, 0, 2000, 1000}));
    rect_apply_delta(&b, &delta, &out);
    EXPECT_EQ(out, (MDLRECT{2000, 100, 600, 1800}));
    // Shrunk to a tenth, the one-unit frame stays one unit wide.
    const MDLRECT small{100, 50, 300, 100};
    // The thin frame's width is 1 x 300 / 3001, which rounds to 0 and is held at 1. Its x becomes
    // 3000 + 100, and the height 1000 x 100 / 1000.
    frame_scale_rects(&old_union, &small, &delta);
    rect_apply_delta(&thin, &delta, &out);
    EXPECT_EQ(out.w, 1);
    EXPECT_EQ(out.h, 100);
    EXPECT_EQ(out.x, 3100);
    rect_apply_delta(&a, &delta, &out);
    EXPECT_EQ(out.w, 100);
    EXPECT_EQ(out.h, 50);
    // A move keeps the size and reports no change of it.
    const MDLRECT moved{500, 700, 3001, 1000};
    frame_scale_rects(&old_union, &moved, &delta);
    // The return value tells whether the size changed: 1 for the resize above, 0 for this move.
    EXPECT_EQ(rect_apply_delta(&a, &delta, &out), 0);
    EXPECT_EQ(out, (MDLRECT{500, 700, 1000, 500}));
}

// The sums pass 16 bits before they are limited: 32000 + 2000 = 34000 becomes 32767, and -34000
// becomes -32768. Both sides triple to 1500, but at x = 32767 there is no room for the width, so
// it drops to 1.
TEST_F(Drag, DraggedRectanglesStayWithinSixteenBits) {
    const MDLRECT r{32000, -32000, 500, 500};
    const MDLRECT from{0, 0, 100, 100}, to{2000, -2000, 300, 300};
    MDLRECT delta, out;
    frame_scale_rects(&from, &to, &delta);
    rect_apply_delta(&r, &delta, &out);
    EXPECT_EQ(out.x, 32767);
    EXPECT_EQ(out.y, -32768);
    EXPECT_EQ(out.w, 1); // its far edge would pass 32767
    EXPECT_EQ(out.h, 1500);
}

// The first pair in g_snap is the grid's offset for each axis, the second its step and the third
// the page size. On axis 1 the lines lie at 30, 130, 230 and so on. 79 goes back to 30, while 80,
// exactly halfway, goes on to 130. Axis 0 has a step of 0 and returns the value unchanged.
TEST_F(Drag, SnapValuesGoToTheNearestGridLineAndAZeroGridDoesNotSnap) {
    g_snap = SNAPSTATE{{0, 30}, {0, 100}, {10200, 13200}};
    struct Case {
        int axis;
        int16_t value, want;
    } cases[] = {{0, 1234, 1234}, {1, 79, 30}, {1, 80, 130}, {1, 1234, 1230}, {1, 30, 30}};
    for (const Case &c : cases)
        EXPECT_EQ(snap_value(c.axis, c.value), c.want) << c.axis << " " << c.value;
}

// Lines lie at every 100 on a page 1000 long, and g_drag.mode picks the edge that moves. For the
// far edge the last unit is snapped: 100 + 420 - 1 = 519 goes to 500, which makes the length 401.
// For the near edge, 160 goes to 200, past the far edge at 170, so the length is held at 1.
TEST_F(Drag, SnapRangesMoveTheDraggedEdgeOnly) {
    g_snap = SNAPSTATE{{0, 0}, {100, 100}, {10200, 1000}};
    struct Case {
        int16_t mode;
        int16_t start, length;
        int16_t want_start, want_length;
    } cases[] = {
        {DRAG_MOVE, 130, 500, 100, 500},         // moved: the size stays
        {DRAG_TOP_LEFT, 130, 500, 100, 530},     // the far edge stays at 630
        {DRAG_BOTTOM_RIGHT, 100, 420, 100, 401}, // the last unit lands on the line 500
        {DRAG_BOTTOM_RIGHT, 600, 600, 600, 400}, // limited by the page's end
        {DRAG_TOP_LEFT, 130, 10, 100, 40},       {DRAG_TOP_LEFT, 160, 10, 200, 1}, // never below one unit
    };
    for (const Case &c : cases) {
        g_drag.mode = c.mode;
        int16_t s = c.start, l = c.length;
        // snap_range changes start and length in place, hence the copies.
        snap_range(1, &s, &l);
        EXPECT_EQ(s, c.want_start) << c.mode << " " << c.start;
        EXPECT_EQ(l, c.want_length) << c.mode << " " << c.start;
    }
}

// An edge snaps only within a quarter inch, 300 page units: the case 250 away is pulled in and the
// one 301 away stays. The column edges come from frame_column_rects, so the cases follow the
// layout instead of fixed positions.
TEST_F(Drag, ColumnSnapTakesNearEdgesOnlyAndNeverThePageFrame) {
    two_columns();
    MDLRECT cols[FRAME_MAX_COLUMNS];
    ASSERT_EQ(frame_column_rects(page_frame, cols), 2);
    const int16_t second = cols[1].x, first_end = (int16_t)(cols[0].x + cols[0].w);
    g_model.display_options = DOPT_COLUMN_SNAP;
    struct Case {
        int16_t mode;
        MDLRECT in;
        MDLRECT want;
    } cases[] = {
        {DRAG_MOVE, {(int16_t)(second + 200), 2000, 1000, 1000}, {second, 2000, 1000, 1000}},
        {DRAG_MOVE, {(int16_t)(second - 250), 2000, 1000, 1000}, {second, 2000, 1000, 1000}},
        // More than a quarter inch from every edge: it stays where dropped.
        {DRAG_MOVE, {(int16_t)(second + 400), 2000, 1000, 1000}, {(int16_t)(second + 400), 2000, 1000, 1000}},
        {DRAG_MOVE, {(int16_t)(second + 301), 2000, 1000, 1000}, {(int16_t)(second + 301), 2000, 1000, 1000}},
        // Sizing by the left edge: the right edge stays.
        {DRAG_TOP_LEFT, {(int16_t)(second + 100), 2000, 1000, 1000}, {second, 2000, 1100, 1000}},
        // Sizing by the right edge: the width follows.
        {DRAG_BOTTOM_RIGHT,
         {1200, 2000, (int16_t)(first_end - 1200 - 150), 1000},
         {1200, 2000, (int16_t)(first_end - 1200), 1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.in);
        // The mode is set before the call because frame_snap_rect takes the edge to move from
        // g_drag, not from an argument.
        g_drag.mode = c.mode;
        MDLRECT r = c.in;
        frame_snap_rect(&r);
        EXPECT_EQ(r, c.want);
    }
    // The page frame itself is never snapped, even with both snaps on.
    g_model.display_options = DOPT_COLUMN_SNAP | DOPT_LINE_SNAP;
    g_model.line_snap = 240;
    g_drag.mode = DRAG_MOVE;
    g_drag.page_frame = 1;
    MDLRECT r{(int16_t)(second + 100), 2017, 1000, 1000};
    frame_snap_rect(&r);
    EXPECT_EQ(r, (MDLRECT{(int16_t)(second + 100), 2017, 1000, 1000}));
}

// The grid starts at the top margin of 1200, not at the page edge. The top is at 2500, 100 below
// the line at 2400 and less than half a step of 240, so it goes back up.
TEST_F(Drag, LineSnapPutsTheTopOnTheBodyTextGrid) {
    two_columns();
    g_model.display_options = DOPT_LINE_SNAP;
    g_model.line_snap = 240;
    g_drag.mode = DRAG_MOVE;
    MDLRECT r{3000, 1200 + 240 * 5 + 100, 1000, 1000};
    frame_snap_rect(&r);
    EXPECT_EQ(r.y, 1200 + 240 * 5);
    EXPECT_EQ(r.x, 3000); // no column snap asked for
    // The spacing stays at 240, so the cleared option bit is what turns the snap off.
    g_model.display_options = 0;
    r.y = 2017;
    frame_snap_rect(&r);
    EXPECT_EQ(r.y, 2017);
}

// A line close enough to an axis is flattened to one unit, not zero, and its length keeps its
// sign. 300 by 1000 is flattened, 700 by 1000 is left slanting. Other objects take the smaller of
// the two sizes for both, each with its own sign. When the top left is dragged the origin moves
// instead: 100 + 500 and 300 + 300 both end at 600.
TEST_F(Drag, ConstrainedObjectsBecomeStraightLinesAndSquares) {
    // The test switches to graphic mode; the fixture's TearDown puts frame mode back.
    ed_mode = EDITMODE_GRAPHIC;
    g_model.sel_gobjs = near_block_get(sizeof(SELENTRY));
    g_drag.constrain = 1;
    struct Case {
        int16_t kind, mode;
        MDLRECT in, want;
    } cases[] = {
        {GOBJ_KIND_LINE, DRAG_BOTTOM_RIGHT, {0, 0, 100, 1000}, {0, 0, 1, 1000}},
        {GOBJ_KIND_LINE, DRAG_BOTTOM_RIGHT, {0, 0, -1000, 300}, {0, 0, -1000, 1}},
        {GOBJ_KIND_LINE, DRAG_BOTTOM_RIGHT, {0, 0, 700, 1000}, {0, 0, 700, 1000}},
        {GOBJ_KIND_ELLIPSE, DRAG_BOTTOM_RIGHT, {0, 0, 300, -500}, {0, 0, 300, -300}},
        {GOBJ_KIND_ELLIPSE, DRAG_TOP_LEFT, {100, 100, 300, 500}, {100, 300, 300, 300}}, // far corner stays
        {GOBJ_KIND_ELLIPSE, DRAG_MOVE, {0, 0, 300, 500}, {0, 0, 300, 500}},
    };
    for (const Case &c : cases) {
        g_drag.object_kind = c.kind;
        g_drag.mode = c.mode;
        MDLRECT r = c.in;
        gobj_constrain(&r);
        EXPECT_EQ(r, c.want) << c.kind << " " << c.mode << " " << c.in;
    }
    g_drag.constrain = 0; // Alt not held: left alone
    g_drag.mode = DRAG_BOTTOM_RIGHT;
    MDLRECT r{0, 0, 300, -500};
    gobj_constrain(&r);
    EXPECT_EQ(r, (MDLRECT{0, 0, 300, -500}));
}

// Each option is toggled twice, on and then off again. Options 3 and 8 own no bit, so they return
// 0 and leave the word alone.
TEST_F(Drag, DisplayOptionsToggleTheirBitsAndSayWhatToRedraw) {
    struct Case {
        int option;
        uint16_t bit;
        int effect;
    } cases[] = {
        {0, DOPT_LINE_SNAP, DOPT_EFFECT_NONE},
        {1, DOPT_COLUMN_SNAP, DOPT_EFFECT_NONE},
        {2, DOPT_SHOW_MARKS, DOPT_EFFECT_REDRAW},
        {3, 0, DOPT_EFFECT_NONE},
        {4, DOPT_COLUMN_GUIDES, DOPT_EFFECT_GUIDES},
        {5, DOPT_REDRAW_ALL, DOPT_EFFECT_INVALIDATE},
        {6, DOPT_LOOSE_LINES, DOPT_EFFECT_REDRAW},
        {7, DOPT_VIEW_MODE, DOPT_EFFECT_NONE},
        {8, 0, DOPT_EFFECT_NONE},
    };
    for (const Case &c : cases) {
        // 0x4000 belongs to none of the options and must survive both toggles.
        g_model.display_options = 0x4000;
        // Starting at -1 shows that the effect is written even when it is DOPT_EFFECT_NONE.
        int effect = -1;
        EXPECT_EQ(frame_kind_flag(c.option, &effect), c.bit) << c.option;
        EXPECT_EQ(effect, c.effect) << c.option;
        EXPECT_EQ(g_model.display_options, 0x4000 | c.bit) << c.option;
        // The effect pointer may be null when the caller does not need the answer.
        frame_kind_flag(c.option, nullptr);
        EXPECT_EQ(g_model.display_options, 0x4000) << c.option;
    }
    // The column guides are also kept in the view, which must follow the option bit.
    frame_kind_flag(4, nullptr);
    EXPECT_EQ(g_view.column_guides, 1);
}

// The toggle has two reaches. With a picture frame selected it changes the selection alone; with a
// text frame selected it changes every frame of the chapter, whatever its kind.
TEST_F(Drag, PicturesToggleForTheSelectionOrForTheWholeChapter) {
    NEARPTR pic = frame(1000, 1000, 2000, 2000, FK_IMAGE);
    NEARPTR other = frame(4000, 1000, 2000, 2000, FK_LINE_ART);
    NEARPTR text = frame(1000, 5000, 2000, 2000, FK_TEXT);
    // A second page shows that the chapter-wide toggle goes beyond the current page.
    NEARPTR second = ed_insert_page_rec(page, page);
    ASSERT_NE(second, 0);
    NEARPTR far_pic = frame_new_on_page(second);
    frame_host(far_pic)->kind = FK_IMAGE;
    frame_host(other)->flags = FF_REPEAT_LEFT; // other flags are kept
    auto hidden = [](NEARPTR f) { return (frame_host(f)->flags & FF_PICTURE_HIDDEN) != 0; };

    // A picture frame is current: the selection follows its opposite.
    g_model.edit_mode = EDIT_FRAME;
    select({pic});
    int shows = 0, hid = 0;
    EXPECT_EQ(frame_picture_state(&shows, &hid), 1);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hid, 0);
    EXPECT_EQ(frame_toggle_picture(), 1);
    EXPECT_TRUE(hidden(pic));
    // The other picture is not selected, so it keeps its state.
    EXPECT_FALSE(hidden(other));
    EXPECT_EQ(frame_toggle_picture(), 1);
    EXPECT_FALSE(hidden(pic));

    // A text frame is current: every frame of every page and the page frame.
    select({text});
    EXPECT_EQ(frame_picture_state(&shows, &hid), 0);
    EXPECT_EQ(shows, 0);
    // Four frames and the first page's frame make five. The bound is a minimum because inserting
    // the second page may bring more frames.
    EXPECT_GE(frame_toggle_picture(), 5);
    for (NEARPTR f : {pic, other, text, far_pic, page_frame})
        EXPECT_TRUE(hidden(f)) << f;
    EXPECT_EQ(frame_host(other)->flags, FF_REPEAT_LEFT | FF_PICTURE_HIDDEN);
    frame_toggle_picture();
    for (NEARPTR f : {pic, other, text, far_pic, page_frame})
        EXPECT_FALSE(hidden(f)) << f;
    // The repeat flag must still work after hiding and showing, since both share the flags word.
    EXPECT_EQ(frame_repeats(other), 1);
    EXPECT_EQ(frame_repeats(pic), 0);
}

// 7 x 3 / 2 is 10.5, giving 10 when cut and 11 when rounded. 70000 x 70000 is 4900000000, above
// the 32-bit limit, so the product needs a wider type before the division. In mul3_long, 65536 x
// 65536 is exactly 2 to the 32nd, whose low 32 bits are 0.
TEST(MulDiv, DivisionsByZeroGiveZeroAndProductsKeepThirtyTwoBits) {
    EXPECT_EQ(util_muldiv_u(7, 3, 0), 0u);
    EXPECT_EQ(util_muldiv_u_round(7, 3, 0), 0u);
    EXPECT_EQ(util_muldiv_u(7, 3, 2), 10u);
    EXPECT_EQ(util_muldiv_u_round(7, 3, 2), 11u);
    EXPECT_EQ(util_muldiv_u(70000, 70000, 70000), 70000u); // the product passes 32 bits
    EXPECT_EQ(mul3_long(100, 200, 300), 6000000);
    EXPECT_EQ(mul3_long(65536, 65536, 3), 0); // wraps at 32 bits
    EXPECT_EQ(mul3_long(-2, 3, 4), -24);
}

} // namespace
