// Frames: column geometry, column areas with run-around, caption geometry,
// hit rules and duplication.
#include "model_fixture.h"
#include "model/chpfile.h"

#include <ostream>

// Kept in the global namespace beside MDLRECT, because gtest's templates find it by
// argument-dependent lookup, which would not look inside the unnamed namespace.
static bool operator==(const MDLRECT &a, const MDLRECT &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
// Lets a failed comparison show the rectangle as numbers; gtest would otherwise print its raw
// bytes.
static std::ostream &operator<<(std::ostream &o, const MDLRECT &r) {
    return o << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

namespace {

// Adds one page to the fresh model and makes it current. Every frame a test makes through the
// helper goes on that page, in the order of the calls, which the caption and hit tests rely on.
class Frames : public ModelTest {
  protected:
    NEARPTR page = 0;
    void SetUp() override {
        ModelTest::SetUp();
        page = ed_insert_page_rec(0, 0);
        ASSERT_NE(page, 0);
        cur_page = page;
    }
    // The rectangle is set before frame_init_empty, which takes the initial and column widths from
    // it, and the kind afterwards, so that the init does not decide it. An equal saved_y means
    // that no move is pending when columns are built.
    NEARPTR frame(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t kind = FK_TEXT) {
        NEARPTR f = frame_new_on_page(page);
        EXPECT_NE(f, 0);
        FRAMEREC *r = frame_host(f);
        r->x = x;
        r->y = y;
        r->w = w;
        r->h = h;
        r->saved_y = y;
        frame_init_empty(f);
        frame_host(f)->kind = kind;
        return f;
    }
    static MDLRECT rect(NEARPTR f) {
        FRAMEREC *r = frame_host(f);
        return MDLRECT{r->x, r->y, r->w, r->h};
    }
    struct Area {
        int16_t x, y, w, h;
        int column;
        bool operator==(const Area &o) const {
            return x == o.x && y == o.y && w == o.w && h == o.h && column == o.column;
        }
    };
    // Lists the areas in chain order. The first record is only the list's head and is skipped, so
    // the frame's columns must have been built before this is called.
    static std::vector<Area> areas(NEARPTR f) {
        std::vector<Area> out;
        NEARPTR r = rect_host(frame_host(f)->columns)->next;
        while (r) {
            RECTREC *rr = rect_host(r);
            out.push_back(Area{rr->x, rr->y, rr->w, rr->h, rr->column});
            r = rr->next;
        }
        return out;
    }
};

// A hundredth of an inch is 12 units. 1005 / 12 = 83.75 rounds to 84 and gives 1008, while 1001 /
// 12 = 83.4 gives 83 * 12 = 996. 32767 would round up to 32772, past 16 signed bits, so it stays
// at 0x7FFF.
TEST(FrameGeometry, ColumnWidthRoundsToHundredthsOfAnInch) {
    struct {
        int32_t free_width;
        int count;
        uint16_t width;
    } cases[] = {
        {1000, 1, 996},     {1006, 1, 1008},     {1005, 1, 1008}, // 83.3, 83.8 and 83.75 hundredths
        {1002, 1, 1008},    {1001, 1, 996},                       // 83.5 rounds up
        {9600, 8, 1200},    {7, 3, 0},           {-5, 1, 0},      // negative gives 0
        {32767, 1, 0x7FFF}, {120000, 1, 0x7FFF},                  // past 16 bits
        {1200, 0, 1200},                                          // no count: one column
    };
    for (auto &c : cases)
        EXPECT_EQ(frame_column_width(c.free_width, c.count), c.width) << c.free_width << "/" << c.count;
}

// Eight is the limit because a margin block is read here as eight widths with seven gutters
// between them.
TEST(FrameGeometry, ColumnCountsAreClamped) {
    struct {
        int in;
        uint8_t out;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {255, 8}};
    for (auto &c : cases)
        EXPECT_EQ(frame_clamp_columns(c.in), c.out) << c.in;
}

// The inner width is 10200 - 2 * 600 = 9000. Four columns leave (9000 - 3 * 300) / 4 = 2025, which
// rounds to 169 hundredths, or 2028 units. Rounding can overshoot: those four columns and their
// gutters take 9012.
TEST_F(Frames, EqualColumnsFromOneToEight) {
    // Letter page frame with half-inch side margins and a quarter-inch gutter.
    NEARPTR f = frame(1200, 600, 10200, 13200);
    FRAMEATTR *a = frame_attr(f);
    for (MARGCOLS &m : a->margcols) {
        m.left = m.right = 600;
        m.top = m.bottom = 900;
        m.gutter[0] = 300;
    }
    a->margcols[1].left = 1200; // the right-page block differs
    const uint16_t widths[9] = {0, 9000, 4356, 2796, 2028, 1560, 1248, 1032, 864};
    for (int n = 1; n <= 8; n++) {
        frame_attr(f)->columns = (uint8_t)n;
        // One column keeps no gutter, so the dialog gives it each time.
        frame_attr(f)->margcols[0].gutter[0] = frame_attr(f)->margcols[1].gutter[0] = 300;
        frame_recalc_columns(f);
        MDLRECT cols[8];
        frame_right_side = 0;
        ASSERT_EQ(frame_column_rects(f, cols), n);
        const MARGCOLS &m = frame_attr(f)->margcols[0];
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(rd(m.width[k]), k < n ? widths[n] : 0) << n << " columns, column " << k;
            EXPECT_EQ(rd(m.width[k]) % 12, 0);
        }
        // A gutter lies only between two columns, so n columns keep n - 1 of them and the rest
        // must be cleared.
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(rd(m.gutter[k]), k + 1 < n ? 300 : 0) << n << " columns, gutter " << k;
        for (int k = 0; k < n; k++) {
            // The left edge is 1200 + 600 = 1800. With two columns the second starts at 1800 +
            // 4356 + 300 = 6456.
            MDLRECT want{(int16_t)(1800 + k * (widths[n] + 300)), 1500, (int16_t)widths[n], 11400};
            EXPECT_EQ(cols[k], want) << n << " columns, column " << k;
        }
        // Selects the second margin block, whose left margin of 1200 puts the first column at
        // 2400. It is a global, so it is set back before the next round, which expects the first
        // block again.
        frame_right_side = 1;
        ASSERT_EQ(frame_column_rects(f, cols), n);
        EXPECT_EQ(cols[0].x, 2400);
        frame_right_side = 0;
    }
    // A count read from a file past 8 gives 8 columns.
    frame_attr(f)->columns = 12;
    MDLRECT cols[8];
    EXPECT_EQ(frame_column_rects(f, cols), 8);
    MDLRECT in;
    frame_inner_rect(f, &in);
    EXPECT_EQ(in, (MDLRECT{1800, 1500, 9000, 11400}));
}

TEST_F(Frames, NewEmptyFrame) {
    NEARPTR f = frame(100, 200, 3000, 4000);
    FRAMEATTR *a = frame_attr(f);
    EXPECT_EQ(rd(frame_host(f)->kind), FK_TEXT); // set by the helper after the init
    EXPECT_EQ(rd(a->grid_h), 300);
    EXPECT_EQ(rd(a->grid_v), 300);
    EXPECT_EQ(rd(a->bg_colour), 1);
    EXPECT_EQ(rd(a->bg_pattern), 0);
    EXPECT_EQ(rd(a->columns), 1);
    // The initial size and the first width equal the frame's own size because the helper sets the
    // rectangle before the init.
    EXPECT_EQ(rd(a->init_w), 3000);
    EXPECT_EQ(rd(a->init_h), 4000);
    EXPECT_EQ(rd(a->rules[2]), 1);
    EXPECT_EQ(rd(a->rules[3]), 8);
    EXPECT_EQ(rd(a->rules[20]), 1);
    EXPECT_EQ(rd(a->rules[21]), 8);
    EXPECT_EQ(rd(a->margcols[0]).width[0], 3000);
    EXPECT_EQ(rd(a->margcols[1]).width[0], 3000);
    EXPECT_EQ(rd(a->margcols[1]).width[1], 0);
}

// Follows how frames lying over a base frame cut its columns and which of them move along when the
// base has moved.
TEST_F(Frames, RunAroundCutOuts) {
    NEARPTR base = frame(0, 0, 12000, 12000);
    NEARPTR inside = frame(3000, 3000, 2000, 2000);
    frame_attr(inside)->gap_h = 100;
    frame_attr(inside)->gap_v = 200;
    // Lies well inside the base, yet no area below is broken at 8000 across or 500 down, since the
    // flag keeps it from cutting.
    NEARPTR ignored = frame(8000, 500, 1000, 1000, FK_IMAGE);
    frame_host(ignored)->flags |= FF_NO_RUNAROUND;

    // The base frame moved down 500 since its frames were placed: the frame
    // inside it follows, the cut is made where it now lies.
    frame_host(base)->saved_y = -500;
    // The shift is 0 - (-500) = 500, so the inner frame goes from 3000 to 3500. With its gaps it
    // cuts from 2900 to 5100 across and from 3300 to 5700 down.
    NEARPTR first = frame_build_columns(base, 0, -1, 0);
    EXPECT_EQ(rd(frame_host(inside)->y), 3500);
    EXPECT_TRUE(rd(frame_host(inside)->kind) & FK_RECOMPOSE);
    // The saved position has caught up with the real one, so another build would not move the
    // inner frame a second time.
    EXPECT_EQ(rd(frame_host(base)->saved_y), 0);
    std::vector<Area> want{{0, 0, 12000, 3300, 0},
                           {0, 3300, 2900, 2400, 0},
                           {5100, 3300, 6900, 2400, 0},
                           {0, 5700, 12000, 6300, 0}};
    EXPECT_EQ(areas(base), want);
    // The returned record is the first real area, the one after the list's head.
    EXPECT_EQ(first, rd(frame_host(base)->columns) ? rect_host(rd(frame_host(base)->columns))->next : 0);
    EXPECT_EQ(rd(frame_attr(base)->area_count), 4);

    // A frame partly outside cuts the columns but is not moved with them.
    NEARPTR partly = frame(11000, 8000, 3000, 1000, FK_IMAGE);
    // A further shift of 100 takes the inner frame to 3600 and its cut to 3400 through 5800. The
    // frame reaching 14000, past the base's 12000, stays at 8000 and narrows the columns to 11000
    // there.
    frame_host(base)->saved_y = -100;
    frame_build_columns(base, 0, -1, 0);
    EXPECT_EQ(rd(frame_host(partly)->y), 8000);
    EXPECT_EQ(rd(frame_host(inside)->y), 3600);
    want = {{0, 0, 12000, 3400, 0},    {0, 3400, 2900, 2400, 0},  {5100, 3400, 6900, 2400, 0},
            {0, 5800, 12000, 2200, 0}, {0, 8000, 11000, 1000, 0}, {0, 9000, 12000, 3000, 0}};
    EXPECT_EQ(areas(base), want);
}

TEST_F(Frames, AreasByKindGuttersAndDepth) {
    NEARPTR f = frame(0, 0, 9000, 6000);
    FRAMEATTR *a = frame_attr(f);
    a->columns = 2;
    a->margcols[0].gutter[0] = 600;
    a->margcols[0].side_x[0] = 100;
    a->margcols[0].side_w[0] = 200;
    frame_recalc_columns(f);
    frame_build_columns(f, 0, -1, 0);
    // Two columns share 9000 - 600, so each is 4200 wide. The gutter is listed between them and
    // the side area after them, both marked as not being columns so that they are not taken for
    // text areas.
    std::vector<Area> want{{0, 0, 4200, 6000, 0},
                           {4200, 0, 600, 6000, AREA_NOT_COLUMN},
                           {4800, 0, 4200, 6000, 1},
                           {100, 0, 200, 6000, AREA_NOT_COLUMN}};
    EXPECT_EQ(areas(f), want);
    // Whole: one area over all columns.
    frame_build_columns(f, 0, -1, 1);
    EXPECT_EQ(areas(f), (std::vector<Area>{{0, 0, 9000, 6000, 0}}));
    // A spanning paragraph from 2500 down: the whole area starts there.
    frame_build_columns(f, 0, 2500, 1);
    EXPECT_EQ(areas(f), (std::vector<Area>{{0, 0, 9000, 2500, 0}, {0, 2500, 9000, 3500, 0}}));
    // Back to columns at 4000.
    frame_build_columns(f, 0, 4000, 0);
    // Only the part from the given depth down is replaced. The area from 2500 is cut from 3500 to
    // 4000 - 2500 = 1500, and the column areas below it get the remaining 2000.
    want = {{0, 0, 9000, 2500, 0},       {0, 2500, 9000, 1500, 0},
            {0, 4000, 4200, 2000, 0},    {4200, 4000, 600, 2000, AREA_NOT_COLUMN},
            {4800, 4000, 4200, 2000, 1}, {100, 4000, 200, 2000, AREA_NOT_COLUMN}};
    EXPECT_EQ(areas(f), want);
    // A depth at the frame's top builds everything again.
    frame_build_columns(f, 0, 0, 1);
    EXPECT_EQ(areas(f), (std::vector<Area>{{0, 0, 9000, 6000, 0}}));
    // A depth past the bottom keeps the areas and adds none.
    frame_build_columns(f, 0, 7000, 0);
    EXPECT_EQ(areas(f), (std::vector<Area>{{0, 0, 9000, 6000, 0}}));

    NEARPTR pic = frame(500, 500, 1000, 700, FK_LINE_ART);
    // The margin does not shrink the result: a picture frame gets a single area equal to its whole
    // rectangle.
    frame_attr(pic)->margcols[0].left = 300;
    EXPECT_NE(frame_build_columns(pic, 0, -1, 0), 0);
    EXPECT_EQ(areas(pic), (std::vector<Area>{{500, 500, 1000, 700, 0}}));
    // A drawing frame gets no areas at all, shown by both the 0 returned and the count of 0.
    NEARPTR drawing = frame(0, 0, 1000, 1000, FK_DRAWING);
    EXPECT_EQ(frame_build_columns(drawing, 0, -1, 0), 0);
    EXPECT_EQ(rd(frame_attr(drawing)->area_count), 0);
}

class Captions : public Frames {
  protected:
    NEARPTR owner = 0, caption = 0;
    // The caption is made directly after its owner because the two are matched by their order on
    // the page, together with the owner's flag. The caption starts with an empty rectangle, so any
    // size it has later comes from the geometry code.
    void place(uint16_t placement) {
        owner = frame(2400, 2400, 4800, 3600, FK_IMAGE);
        caption = frame(0, 0, 0, 0, FK_CAPTION);
        frame_host(owner)->flags |= FF_HAS_CAPTION;
        NEARPTR def = pool_take_b();
        ASSERT_NE(def, 0);
        reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)))->flags = placement;
        frame_attr(owner)->caption_def = def;
    }
};

// Each case goes both ways. Below: the caption lands at 2400 + 3600 = 6000, and once moved to 5000
// it pulls its owner to 5000 - 3600 = 1400. To the right: it lands at 2400 + 4800 = 7200, and from
// 8000 the owner goes to 3200.
TEST_F(Captions, CaptionFollowsItsOwnerAndBack) {
    struct {
        uint16_t placement;
        MDLRECT caption_after; // after the owner changed
        MDLRECT caption_moved; // the caption moved here
        MDLRECT owner_after;   // the owner follows it
    } cases[] = {
        {CAP_ABOVE, {2400, 1800, 4800, 600}, {1000, 1000, 4800, 600}, {1000, 1600, 4800, 3600}},
        {CAP_BELOW, {2400, 6000, 4800, 600}, {1000, 5000, 4800, 600}, {1000, 1400, 4800, 3600}},
        {CAP_LEFT, {0, 2400, 2400, 3600}, {1000, 1000, 2400, 3600}, {3400, 1000, 4800, 3600}},
        {CAP_RIGHT, {7200, 2400, 2400, 3600}, {8000, 1000, 2400, 3600}, {3200, 1000, 4800, 3600}},
    };
    for (auto &c : cases) {
        place(c.placement);
        EXPECT_EQ(frame_text_owner(caption), owner);
        EXPECT_EQ(frame_caption_of(owner), caption);
        frame_geometry_changed(owner, nullptr, nullptr);
        EXPECT_EQ(rect(caption), c.caption_after) << c.placement;
        FRAMEREC *cr = frame_host(caption);
        cr->x = c.caption_moved.x;
        cr->y = c.caption_moved.y;
        frame_geometry_changed(caption, nullptr, nullptr);
        EXPECT_EQ(rect(owner), c.owner_after) << c.placement;
        // The caption's column width has to follow its new frame width, or its text would be set
        // to the old one.
        EXPECT_EQ(rd(frame_attr(caption)->margcols[0]).width[0], c.caption_after.w) << c.placement;

        MDLRECT r, cap, uni;
        frame_with_caption_rect(owner, &r, &cap, &uni);
        EXPECT_EQ(r, c.owner_after);
        EXPECT_EQ(cap, rect(caption));
        // Placed at a line's baseline: the union's bottom-left corner lands.
        frame_move_to(owner, 100, 9000);
        frame_with_caption_rect(owner, &r, &cap, &uni);
        EXPECT_EQ(uni.x, 100);
        EXPECT_EQ(uni.y + uni.h, 9000);
        EXPECT_EQ(rect(owner).w, 4800);
        // Both frames leave the page, so the next case's caption again comes directly after its
        // own owner.
        page_remove_frame(page, caption);
        page_remove_frame(page, owner);
    }
}

// The owner's flag alone is not enough: with no caption definition the caption keeps its empty
// rectangle.
TEST_F(Captions, WithoutDefinitionNothingFollows) {
    place(CAP_BELOW);
    frame_attr(owner)->caption_def = 0;
    frame_geometry_changed(owner, nullptr, nullptr);
    EXPECT_EQ(rect(caption), (MDLRECT{0, 0, 0, 0}));
    // A caption frame whose previous frame has no captions is its own owner.
    frame_host(owner)->flags &= (uint16_t)~FF_HAS_CAPTION;
    EXPECT_EQ(frame_text_owner(caption), caption);
}

// The members are public because the table of cases forms pointers such as &Hits::pic, which C++
// refuses for protected members named through the base class.
class Hits : public Frames {
  public:
    NEARPTR pf = 0, text = 0, pic = 0, temp = 0, inl = 0, dirty = 0;
    void SetUp() override {
        Frames::SetUp();
        // Made first, so it lies beneath all the other frames, and then named as the page frame.
        // Points that miss the others fall through to it.
        pf = frame(0, 0, 10200, 13200);
        page_host(page)->page_frame = pf;
        text = frame(1000, 1000, 4000, 4000);
        // Lies wholly inside the text frame, so one point can tell which of the two a mode
        // prefers.
        pic = frame(2000, 2000, 2000, 2000, FK_IMAGE);
        frame_host(pic)->flags = FF_NO_RUNAROUND;
        temp = frame(6000, 6000, 1000, 1000, FK_TEXT | FK_TEMPORARY);
        inl = frame(8000, 8000, 1000, 1000, FK_LINE_ART);
        frame_host(inl)->flags = FF_INLINE_ANCHOR | FF_NO_RUNAROUND;
        dirty = frame(500, 9000, 1000, 1000, FK_TEXT | FK_RECOMPOSE);
    }
};

TEST_F(Hits, HitRulesByMode) {
    struct {
        int mode;
        int16_t x, y;
        NEARPTR Hits::*want;
    } cases[] = {
        {EDIT_FRAME, 2500, 2500, &Hits::pic}, // the topmost frame
        {EDIT_GRAPHIC, 2500, 2500, &Hits::pic},
        {EDIT_TEXT, 2500, 2500, &Hits::text}, // a non-cutting picture is passed over
        {EDIT_PARAGRAPH, 2500, 2500, &Hits::text},
        {EDIT_FRAME, 6500, 6500, &Hits::pf}, // temporary frames are skipped
        {EDIT_TEXT, 6500, 6500, &Hits::temp},
        {EDIT_FRAME, 8500, 8500, &Hits::pf}, // in-line frames not yet placed
        {EDIT_TEXT, 100, 100, &Hits::pf},
        {EDIT_FRAME, 4999, 4999, &Hits::text}, // edges: the last unit is inside
        {EDIT_FRAME, 5000, 1000, &Hits::pf},
    };
    // Nothing is selected in these calls, so the mode and the stacking order alone decide. The
    // text frame covers 1000 to 4999, which is why 5000 already belongs to the page frame.
    for (auto &c : cases) {
        g_model.edit_mode = c.mode;
        EXPECT_EQ(frame_at_point(0, c.x, c.y, page), this->*c.want) << c.mode << " " << c.x;
    }
    g_model.edit_mode = EDIT_FRAME;
    // Points off the page frame give 0; its width of 10200 makes 10200 the first coordinate
    // outside.
    EXPECT_EQ(frame_at_point(0, -5, -5, page), 0);
    EXPECT_EQ(frame_at_point(0, 10200, 0, page), 0);
    // Once marked as placed, the in-line frame can be hit at the point that gave the page frame
    // above.
    frame_host(inl)->flags |= FF_ANCHOR_PLACED;
    EXPECT_EQ(frame_at_point(0, 8500, 8500, page), inl);
    // The selected frame is tried first.
    EXPECT_EQ(frame_at_point(text, 2500, 2500, page), text);
    // The page frame gets no such preference: even when selected, it gives way to the picture on
    // top of it.
    EXPECT_EQ(frame_at_point(pf, 2500, 2500, page), pic);
    // No hit so far has drawn anything. Only hitting the frame marked for recomposing makes the
    // model draw it, once.
    EXPECT_TRUE(fonts.drawn.empty());
    EXPECT_EQ(frame_at_point(0, 900, 9500, page), dirty);
    EXPECT_EQ(fonts.drawn, (std::vector<NEARPTR>{dirty}));
}

TEST_F(Hits, ScreenMapping) {
    // Starts from the host already set, so the font and drawing callbacks stay in place and only
    // the screen mapping is new.
    MDLHOST h = *mdl_host();
    h.rect_to_screen = [](void *, const MDLRECT *p, MDLRECT *s) {
        *s = MDLRECT{(int16_t)(p->x / 10), (int16_t)(p->y / 10), (int16_t)(p->w / 10), (int16_t)(p->h / 10)};
    };
    mdl_set_host(&h);
    // At a tenth of the size the text frame covers 100 to 500 on the screen, so 150 hits it and
    // 1500 does not.
    EXPECT_TRUE(frame_hit(150, 150, text));
    EXPECT_FALSE(frame_hit(1500, 1500, text));
    g_model.edit_mode = EDIT_FRAME;
    EXPECT_EQ(frame_at_point(0, 250, 250, page), pic);
}

// Only the frame and graphic modes give back the selected frame. A selected drawing frame gives
// the page frame instead, and the text and table modes give 0 whatever is selected.
TEST_F(Hits, CurrentFrame) {
    NEARPTR drawing = frame(0, 0, 100, 100, FK_DRAWING);
    NEARPTR e = near_block_get(sizeof(SELENTRY));
    ASSERT_NE(e, 0);
    SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
    struct {
        int mode;
        NEARPTR selected;
        NEARPTR want;
    } cases[] = {
        {EDIT_FRAME, text, text}, {EDIT_GRAPHIC, pic, pic}, {EDIT_FRAME, drawing, pf},
        {EDIT_TEXT, text, 0},     {EDIT_TABLE, text, 0},
    };
    for (auto &c : cases) {
        s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        *s = SELENTRY{0, 0, c.selected, c.selected, 0, -1};
        g_model.sel_frames = e;
        g_model.edit_mode = c.mode;
        EXPECT_EQ(frame_current(), c.want) << c.mode;
    }
    // Without a selection the result is 0 even in frame mode; there is no falling back to the page
    // frame.
    g_model.sel_frames = 0;
    g_model.edit_mode = EDIT_FRAME;
    EXPECT_EQ(frame_current(), 0);
}

// A copy keeps the content settings, such as file entry, picture and anchor name. It drops what
// ties the source to its place: the in-line and run-around flags, the columns and the starting
// paragraph.
TEST_F(Frames, Duplicate) {
    NEARPTR src = frame(100, 200, 3000, 2000, FK_IMAGE);
    FRAMEREC *s = frame_host(src);
    s->file_entry = 0x1234;
    s->flags = FF_INLINE_ANCHOR | FF_NO_RUNAROUND | FF_BALANCE;
    s->picture = 0x80;
    strcpy(frame_attr(src)->anchor, "Fig1");
    frame_attr(src)->start_para = 3;
    frame_build_columns(src, 0, -1, 0);
    // A drawing store of 40 bytes.
    FARPTR store = mem_far_calloc(near_far((NEARPTR)(src + offsetof(FRAMEREC, drawings))), 40);
    ASSERT_NE(store, 0u);
    memset(far_host(store, 40), 0x5C, 40);
    frame_attr(src)->object_count = 2;
    // Emptied first, so that afterwards the list holds just what frame_duplicate reported as
    // selected.
    fonts.selected.clear();
    NEARPTR copy = frame_duplicate(1, &g_model.sel_frames, src);
    ASSERT_NE(copy, 0);
    FRAMEREC *c = frame_host(copy);
    EXPECT_EQ(rect(copy), rect(src));
    EXPECT_EQ(rd(c->kind), FK_IMAGE);
    EXPECT_EQ(rd(c->flags), FF_BALANCE);
    EXPECT_EQ(rd(c->file_entry), 0x1234);
    EXPECT_EQ(rd(c->picture), 0x80);
    EXPECT_EQ(rd(c->columns), 0);
    EXPECT_EQ(rd(c->text), 0);
    EXPECT_STREQ(rd(frame_attr(copy)->anchor), "Fig1");
    EXPECT_EQ(rd(frame_attr(copy)->start_para), 0);
    EXPECT_NE(rd(c->attr), rd(frame_host(src)->attr));
    EXPECT_EQ(fonts.selected, (std::vector<NEARPTR>{copy}));
    EXPECT_EQ(rd(page_data(page)->frame_count), 2);
    FARPTR store2 = frame_host(copy)->drawings;
    ASSERT_NE(store2, 0u);
    EXPECT_NE(store2, rd(frame_host(src)->drawings));
    EXPECT_EQ(Bytes(far_host(store2, 40), far_host(store2, 40) + 40), Bytes(40, 0x5C));
    EXPECT_EQ(rd(frame_attr(copy)->object_count), 2);
    // Freeing the copy leaves the source's store alone.
    page_remove_frame(page, copy);
    frame_free(copy);
    EXPECT_EQ(
        Bytes(far_host(rd(frame_host(src)->drawings), 40), far_host(rd(frame_host(src)->drawings), 40) + 40),
        Bytes(40, 0x5C));
    EXPECT_EQ(rd(page_data(page)->frame_count), 1);

    struct {
        const char *what;
        uint8_t kind;
        uint16_t flags;
    } refused[] = {
        {"repeating on left pages", FK_TEXT, FF_REPEAT_LEFT},
        {"repeating on right pages", FK_TEXT, FF_REPEAT_RIGHT},
        {"temporary", FK_TEXT | FK_TEMPORARY, 0},
    };
    // The source itself is altered for each case. Clearing the recorded alerts first makes the
    // expected count of 1 apply to this case alone.
    for (auto &r : refused) {
        frame_host(src)->kind = r.kind;
        frame_host(src)->flags = r.flags;
        alert_rec_clear();
        EXPECT_EQ(frame_duplicate(1, &g_model.sel_frames, src), 0) << r.what;
        EXPECT_EQ(alert_rec_count_number(MSG_CANNOT_DUPLICATE), 1) << r.what;
    }
    EXPECT_EQ(rd(page_data(page)->frame_count), 1);
}

// The owner and its caption are duplicated separately: the owner brings its own caption definition
// and label text, the caption frame its own text chain.
TEST_F(Captions, DuplicateCopiesCaptionTextAndDefinition) {
    place(CAP_BELOW);
    CAPDEF *def = reinterpret_cast<CAPDEF *>(near_host(frame_attr(owner)->caption_def, sizeof(CAPDEF)));
    uint8_t *label = far_host(def->label_def, 84);
    ASSERT_NE(label, nullptr);
    // The label text starts at byte 6 of the definition; 11 bytes are its ten characters and the
    // closing zero.
    memcpy(label + 6, "Figure [F]", 11);
    MEMHANDLE t1 = block({'C', 'a', 'p', 25}, 0);
    MEMHANDLE t2 = block({'x', 25}, 0);
    chain({t1, t2});
    frame_host(caption)->text = t1;

    NEARPTR owner_copy = frame_duplicate(1, &g_model.sel_frames, owner);
    ASSERT_NE(owner_copy, 0);
    NEARPTR def2 = frame_attr(owner_copy)->caption_def;
    ASSERT_NE(def2, 0);
    EXPECT_NE(def2, rd(frame_attr(owner)->caption_def));
    CAPDEF *d2 = reinterpret_cast<CAPDEF *>(near_host(def2, sizeof(CAPDEF)));
    EXPECT_EQ(rd(d2->flags), CAP_BELOW);
    EXPECT_STREQ(reinterpret_cast<char *>(far_host(rd(d2->label_def), 84)) + 6, "Figure [F]");

    NEARPTR cap_copy = frame_duplicate(1, &g_model.sel_frames, caption);
    ASSERT_NE(cap_copy, 0);
    // A different handle with equal bytes shows that the text was copied, not shared. The links
    // between the two new blocks are checked in both directions.
    MEMHANDLE c1 = frame_host(cap_copy)->text;
    ASSERT_NE(c1, 0);
    EXPECT_NE(c1, t1);
    EXPECT_EQ(data(c1), (Bytes{'C', 'a', 'p', 25}));
    EXPECT_EQ(data(mem_h_next(c1)), (Bytes{'x', 25}));
    EXPECT_EQ(mem_h_prev(mem_h_next(c1)), c1);
}

// Table rows refer to their record and end blocks by handle, so a copied row must name the copied
// blocks, or it would stay tied to the source table.
TEST_F(Frames, CopyingChainsOfTextAndTables) {
    MEMHANDLE label = block({'F', 'i', 'g', 25}, 0, TB_CAPTION_LABEL_MARK);
    MEMHANDLE rec = block(Bytes(100, 0), 0, TB_TABLE_A);
    MEMHANDLE row = indexed({{'a', 25}, {'b', 25}}, {1, 2}, TB_TABLE_B);
    // Set afterwards because the helper always creates indexed blocks with type 0.
    mem_h_set_type(row, 0x50); // rows carry their tag list
    MEMHANDLE end = block({25}, 3, TB_TABLE_A);
    PARAENTRY *unused = para_entry(row, 0);
    ASSERT_NE(unused, nullptr);
    uint8_t *d = mem_lock(row, 1);
    PARAINDEX *h = reinterpret_cast<PARAINDEX *>(d);
    h->table_rec = rec;
    h->table_end = end;
    mem_lock(row, 0);
    chain({label, rec, row, end});
    // Starts at a value other than 0, so the check shows that the call reported success itself.
    int err = -1;
    MEMHANDLE copy = txt_copy_chain(label, &err);
    EXPECT_EQ(err, 0);
    ASSERT_NE(copy, 0);
    // The generated label is not copied; the table rows name the copies.
    EXPECT_EQ(data(copy), Bytes(100, 0));
    MEMHANDLE row2 = mem_h_next(copy), end2 = mem_h_next(row2);
    EXPECT_TRUE(IndexSound(row2));
    EXPECT_EQ(mem_h_flags(row2), TB_TABLE_B | TB_INDEXED);
    d = mem_lock(row2, 1);
    h = reinterpret_cast<PARAINDEX *>(d);
    EXPECT_EQ(rd(h->table_rec), copy);
    EXPECT_EQ(rd(h->table_end), end2);
    mem_lock(row2, 0);
    EXPECT_EQ(mem_h_type(end2), 3);
    // The copy ends by itself and does not run on into the source chain.
    EXPECT_EQ(mem_h_next(end2), 0);
}

// Anchor names match without regard to case but only as a whole: a shorter name or a trailing
// space fails. Repeating and temporary frames do not match even under the right name.
TEST_F(Frames, AnchorsPicturesAndEmptyTextMarks) {
    NEARPTR f = frame(0, 0, 100, 100);
    strcpy(frame_attr(f)->anchor, "Chart 3");
    struct {
        const char *name;
        uint16_t flags;
        uint8_t kind;
        int match;
    } cases[] = {
        {"CHART 3", 0, FK_TEXT, 1},
        {"Chart", 0, FK_TEXT, 0},
        {"Chart 3 ", 0, FK_TEXT, 0},
        {"chart 3", FF_REPEAT_RIGHT, FK_TEXT, 0},
        {"chart 3", 0, FK_TEXT | FK_TEMPORARY, 0},
    };
    for (auto &c : cases) {
        frame_host(f)->flags = c.flags;
        frame_host(f)->kind = c.kind;
        EXPECT_EQ(frame_anchor_matches(c.name, f), c.match) << c.name;
    }
    frame_host(f)->kind = FK_TEXT;
    EXPECT_EQ(frame_picture_size(f), 1); // no file shown
    // With a file entry set, the kind decides: a text frame gives 0 and an image frame 1.
    frame_host(f)->file_entry = 40;
    EXPECT_EQ(frame_picture_size(f), 0);
    frame_host(f)->kind = FK_IMAGE;
    EXPECT_EQ(frame_picture_size(f), 1);

    frame_host(f)->kind = FK_TEXT;
    MEMHANDLE locked = block({'H', 25}, 0, TB_LOCKED);
    // A block holding only the closing 25 counts as empty text, and the locked block before it
    // does not change that.
    MEMHANDLE empty = block({25});
    chain({locked, empty});
    frame_host(f)->text = locked;
    g_model.on_screen = 1;
    frame_show_marks_if_empty(f);
    EXPECT_TRUE(g_model.display_options & DISP_SHOW_MARKS);
    // Cleared so that the next check sees only what the second call does, when a block with real
    // text follows.
    g_model.display_options = 0;
    MEMHANDLE more = block({'m', 25});
    chain({locked, empty, more});
    frame_show_marks_if_empty(f);
    EXPECT_EQ(g_model.display_options, 0);
    // With the screen flag off, even a frame holding just one empty block leaves the display
    // options alone.
    g_model.on_screen = 0;
    chain({empty});
    frame_host(f)->text = empty;
    frame_show_marks_if_empty(f);
    EXPECT_EQ(g_model.display_options, 0);
}

} // namespace

// Text entries keep their handles and size, line art loses the handles, and the picture kinds lose
// both. The two line-art cases differ only in bit 0x40, which is what makes the size go as well.
TEST_F(Frames, FlowResetsForgetWhatEachKindOfEntryKeeps) {
    struct Case {
        uint8_t kind;
        uint16_t flags;
        bool handles_cleared, size_cleared;
    } cases[] = {
        {CHPK_TEXT, 0x02, false, false},     {CHPK_LINE_ART, 0x02, true, false},
        {CHPK_LINE_ART, 0x42, true, true},   {CHPK_IMAGE, 0x02, true, true},
        {CHPK_OLE, 0x02, true, true},        {CHPK_DCS, 0x02, true, true},
    };
    std::vector<NEARPTR> entries;
    for (const Case &c : cases) {
        NEARPTR e = chp_file_new(c.kind, 0);
        ASSERT_NE(e, 0);
        chp_file_host(e)->flags = c.flags;
        CHPFILEDESC *d = chp_file_desc(e);
        // Values that differ from 0 and from each other, so a field that was cleared or mixed up
        // with another shows in the checks.
        d->first_block = 11;
        d->flow_block = 12;
        d->flow_offset = 13;
        d->size = 1400;
        d->cached = 0x12345678;
        entries.push_back(e);
    }
    flow_reset_all();
    for (size_t i = 0; i < entries.size(); i++) {
        const Case &c = cases[i];
        CHPFILEDESC *d = chp_file_desc(entries[i]);
        // Packed fields are read into values first.
        EXPECT_EQ((uint32_t)d->cached, 0u) << i;
        EXPECT_EQ((int)d->first_block, c.handles_cleared ? 0 : 11) << i;
        EXPECT_EQ((int)d->flow_block, c.handles_cleared ? 0 : 12) << i;
        // Kept for every kind, even where the block it belonged to has been forgotten.
        EXPECT_EQ((int)d->flow_offset, 13) << i;
        EXPECT_EQ((uint32_t)d->size, c.size_cleared ? 0u : 1400u) << i;
        EXPECT_EQ(chp_file_host(entries[i])->flags & CHPF_CACHED, c.size_cleared ? 0 : CHPF_CACHED) << i;
    }

    // A frame notes where it starts as the place its text file goes on.
    NEARPTR f = frame(0, 0, 1000, 1000);
    MEMHANDLE b = block({'a', 'b', 25});
    frame_host(f)->text = b;
    frame_attr(f)->text_start = 1;
    frame_attr(f)->start_para = 2;
    frame_host(f)->file_entry = entries[0];
    // The frame's text block, its start offset and its start paragraph become the entry's flow
    // position.
    frame_note_in_file(f);
    EXPECT_EQ(chp_file_desc(entries[0])->flow_block, b);
    EXPECT_EQ(chp_file_desc(entries[0])->flow_offset, 1);
    EXPECT_EQ(chp_file_desc(entries[0])->flow_para, 2);
    // A frame that shows a picture entry changes nothing.
    frame_host(f)->file_entry = entries[3];
    frame_note_in_file(f);
    // Still 0 from the reset above, since this entry is an image.
    EXPECT_EQ(chp_file_desc(entries[3])->flow_block, 0);
    for (NEARPTR e : entries)
        chp_file_free(e);
}
