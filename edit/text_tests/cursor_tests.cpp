// The text cursor on the screen: clicks, drags and shift-clicks place and
// extend the selection; the cursor bar and the highlight are inversions that
// a second toggle takes off again; touching highlighted lines meet.
#include "edit/frames.h"
#include "model/ptag.h"
#include "render/view.h"
#include "text_fixture.h"

namespace {

// The bounding box of the pixels that differ.
MDLRECT changed(const std::vector<int32_t> &a, const std::vector<int32_t> &b, int *count = nullptr) {
    // The minimums start above any real coordinate and the maximums at -1, so the first differing
    // pixel sets all four edges. An x1 still at -1 after the loop therefore means that nothing
    // differed.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == b[i])
            continue;
        // The screens are row-major with 400 pixels a row: index 1205 is x 5, y 3. A screen of
        // another width would need this number, and the row loops of the tests below, changed
        // together.
        int x = (int)(i % 400), y = (int)(i / 400);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        n++;
    }
    if (count)
        *count = n;
    if (x1 < 0)
        return MDLRECT{0, 0, 0, 0};
    // Both edges are inclusive, hence the + 1: a bar lying in column 12 alone gives 12 - 12 + 1 =
    // 1, the width the cursor test expects.
    return MDLRECT{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0 + 1), (int16_t)(y1 - y0 + 1)};
}

} // namespace

TEST_F(TextTest, AClickPlacesTheCursorAtTheNearestPosition) {
    load("abcd efgh¶ijkl¶");
    std::vector<MEMHANDLE> b = blocks();
    // The offsets are the paragraph's start, the middle of a word, the first letter after the
    // space (4 letters + 1 space = 5) and the place before the end code (5 + 4 = 9).
    for (uint16_t off : {0, 2, 5, 9}) {
        SCOPED_TRACE(off);
        int16_t x = 0, y = 0;
        ASSERT_TRUE(point_of(b[0], off, &x, &y));
        // One pixel to the right of the position is still nearer to it than to the next one, so
        // the click must round back to off.
        click((int16_t)(x + 1), y);
        EXPECT_EQ(g_model.text_sel.frame, pf);
        EXPECT_EQ(g_model.text_sel.block, b[0]);
        EXPECT_EQ(g_model.text_sel.start, off);
        EXPECT_TRUE(ed_sel_empty());
    }
    // Far right of a line: its last position, before the end code.
    int16_t x = 0, y = 0;
    ASSERT_TRUE(point_of(b[1], 0, &x, &y));
    click(390, y);
    EXPECT_EQ(g_model.text_sel.block, b[1]);
    EXPECT_EQ(g_model.text_sel.start, 4);
}

TEST_F(TextTest, ADragSelectsFromThePressAndAShiftClickExtendsFromTheFartherEnd) {
    load("abcd efgh¶ijkl mnop¶");
    std::vector<MEMHANDLE> b = blocks();
    int16_t x2, y2, x7, y7, xi, yi;
    ASSERT_TRUE(point_of(b[0], 2, &x2, &y2));
    ASSERT_TRUE(point_of(b[0], 7, &x7, &y7));
    ASSERT_TRUE(point_of(b[1], 3, &xi, &yi));
    // The press is at offset 7, the first move goes 10 pixels left and the last ends at offset 2.
    // The selection is stored in text order, so 2 becomes its start although the press came at 7.
    click(x7, y7, 0, {{(int16_t)(x7 - 10), y7}, {x2, y2}});
    EXPECT_EQ(text(), "ab[cd ef]gh¶ijkl mnop¶") << "a drag backwards: the cursor end is the earlier";
    // The third argument 1 holds Shift. The click falls after the selection 2 to 7, so its start
    // is the farther end and stays, while the end moves to offset 3 of the second paragraph.
    click(xi, yi, 1);
    EXPECT_EQ(text(), "ab[cd efgh¶ijk]l mnop¶") << "after the selection: extended from its start";
    int16_t x0, y0;
    ASSERT_TRUE(point_of(b[0], 0, &x0, &y0));
    // The selection now spans both paragraphs and the click lies before it, so this time the end
    // after "ijk" is kept and the start moves from 2 to 0.
    click(x0, y0, 1);
    EXPECT_EQ(text(), "[abcd efgh¶ijk]l mnop¶") << "before it: extended from its end";
    click(x7, y7);
    EXPECT_EQ(text(), "abcd ef^gh¶ijkl mnop¶") << "a plain click drops the selection";
}

TEST_F(TextTest, TogglingTheCursorOrTheHighlightTwiceRestoresTheScreen) {
    load(words(60, 1) + "¶" + words(30, 2) + "¶");
    std::vector<MEMHANDLE> b = blocks();
    std::vector<int32_t> clean = screen();
    // Both ends are the same block and offset, which makes the selection empty and has the toggle
    // draw a bar rather than a highlight.
    g_model.text_sel = TEXTSEL{pf, b[0], 12, b[0], 12};
    ed_toggle_cursor();
    std::vector<int32_t> bar = screen();
    MDLRECT r = changed(clean, bar);
    EXPECT_EQ(r.w, 1) << "the cursor bar is one pixel wide";
    EXPECT_GT(r.h, 10);
    // The same call draws and removes, so the selection must not change between the two: the
    // second inversion has to hit exactly the pixels of the first.
    ed_toggle_cursor();
    EXPECT_EQ(screen(), clean);

    // A highlight over three paragraphs' lines: every row from its top to
    // its bottom is inverted once, none twice.
    g_model.text_sel = TEXTSEL{pf, b[0], 7, b[1], 20};
    ed_toggle_cursor();
    std::vector<int32_t> lit = screen();
    MDLRECT h = changed(clean, lit);
    // This has to be an ASSERT: with an empty box the row loop below would run no rounds and pass
    // without having looked at a row.
    ASSERT_GT(h.h, 20);
    for (int y = h.y; y < h.y + h.h; y++) {
        int inverted = 0;
        for (int x = 0; x < 400; x++)
            inverted += clean[(size_t)y * 400 + (size_t)x] != lit[(size_t)y * 400 + (size_t)x];
        // A row inverted twice, where two lines' highlights overlap, is back to its clean pixels
        // and counts 0 just like a row left out. The one comparison thus catches both gaps and
        // overlaps.
        EXPECT_GT(inverted, 0) << "row " << y << " left out";
    }
    ed_toggle_cursor();
    EXPECT_EQ(screen(), clean);
}

TEST_F(TextTest, AParagraphTurnedBy900HasAHorizontalCursor) {
    TAGREC t = base_tag();
    t.rotation = 900;
    NEARPTR turned = make_tag(t);
    load("abcd¶");
    std::vector<MEMHANDLE> b = blocks();
    mem_h_set_type(b[0], turned);
    int16_t x = 0;
    FARPTR line = ed_line_at_offset(pf, b[0], 0, &x);
    ASSERT_NE(line, 0u);
    // The tag is set on the line's header as well as on the block, so that the line drawn under
    // the cursor carries the rotation without the test formatting the page again.
    ts_line_hdr(line)->tag = turned;
    std::vector<int32_t> clean = screen();
    g_model.text_sel = TEXTSEL{pf, b[0], 2, b[0], 2};
    ed_toggle_cursor();
    MDLRECT r = changed(clean, screen());
    EXPECT_EQ(r.h, 1) << "one pixel high";
    EXPECT_GT(r.w, 4);
    EXPECT_EQ(ed_cursor_view.rotation, 900);
    ed_toggle_cursor();
    EXPECT_EQ(screen(), clean);
}

TEST_F(TextTest, PositionsOfAFrameAreOrderedAlongItsChain) {
    load("ab¶cd¶ef¶");
    std::vector<MEMHANDLE> b = blocks();
    // The two blocks come first and then their two offsets: this compares offset 1 with offset 2
    // in one block. A negative result puts the first position earlier.
    EXPECT_LT(ed_pos_order(pf, b[0], b[0], 1, 2), 0);
    EXPECT_EQ(ed_pos_order(pf, b[1], b[1], 1, 1), 0);
    // Offset 2 is compared with offset 0, yet the first position is earlier: the order of the
    // blocks decides before the offsets do. The next check is the mirror case.
    EXPECT_LT(ed_pos_order(pf, b[0], b[2], 2, 0), 0);
    EXPECT_GT(ed_pos_order(pf, b[2], b[1], 0, 2), 0);
    EXPECT_EQ(ed_pos_order(pf, b[0], 0x7FF0, 0, 0), -1) << "a block of no chain comes after";
}

TEST_F(TextTest, ADragBelowTheWorkAreaScrollsTheViewAndGoesOnSelecting) {
    load(words(200, 4) + "¶");
    g_view.normal = 100;
    g_view.enlarged = 200;
    view_apply_zoom(200); // the page is larger than the window now
    ASSERT_GT(g_view.work[3], 0);
    int16_t x = 0, y = 0;
    ASSERT_TRUE(point_of(first, 5, &x, &y));
    int16_t origin = g_view.origin_y;
    // work[1] is the top of the work area and work[3] its height, so this point lies 20 pixels
    // below the bottom edge.
    int16_t below = (int16_t)(g_view.work[1] + g_view.work[3] + 20);
    // The first move stays on the pressed line; the other two give the same point below the work
    // area, so the pointer stands still in the last one.
    click(x, y, 0, {{(int16_t)(x + 30), y}, {x, below}, {x, below}});
    EXPECT_GT(g_view.origin_y, origin) << "scrolled down";
    EXPECT_FALSE(ed_sel_empty());
    EXPECT_EQ(g_model.text_sel.start, 5) << "from the press";
    EXPECT_GT(g_model.text_sel.end, 5);
}

TEST_F(TextTest, TheCursorMovedOutOfSightScrollsTheViewToIt) {
    load("^" + words(200, 5) + "¶");
    g_view.normal = 100;
    g_view.enlarged = 200;
    view_apply_zoom(200);
    ASSERT_GT(g_view.work[3], 0);
    int16_t x = 0, y = 0;
    std::vector<Key> down(20, key(0x5000));
    keys(down);
    // The point is asked for after the keys have run, so y belongs to the scrolled view and can be
    // compared with the work area, whose bottom edge is exclusive.
    ASSERT_TRUE(point_of(g_model.text_sel.block, g_model.text_sel.start, &x, &y));
    EXPECT_GT(g_view.origin_y, 0) << "scrolled down";
    EXPECT_GE(y, g_view.work[1]);
    EXPECT_LT(y, g_view.work[1] + g_view.work[3]) << "the cursor's line is in sight";
}
