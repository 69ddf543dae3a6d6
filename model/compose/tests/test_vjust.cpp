#include "cp_fixture.h"

TEST(VerticalJustification, SharesAreErrorDiffused) {
    struct Case {
        std::vector<int32_t> amounts;
        int32_t slack;
        std::vector<int32_t> shares;
    } cases[] = {
        {{1, 1, 1}, 10, {3, 4, 3}},
        {{2, 1, 1}, 8, {4, 2, 2}},
        {{1, 1, 1}, 0, {0, 0, 0}},
        {{5, 5}, 3, {1, 2}},
    };
    for (const Case &c : cases) {
        int32_t div = 0;
        for (int32_t a : c.amounts)
            div += a;
        std::vector<int32_t> s(c.amounts.size());
        vj_distribute(c.amounts.data(), (int)c.amounts.size(), c.slack, div, s.data());
        EXPECT_EQ(s, c.shares);
        int32_t sum = 0;
        for (int32_t x : s)
            sum += x;
        EXPECT_EQ(sum, c.slack) << "the whole slack is spread";
    }
    int32_t a = 1, s = 7;
    vj_distribute(&a, 1, 10, 0, &s);
    EXPECT_EQ(s, 0) << "a divisor of 0";
}

TEST(VerticalJustification, CardingCountsWholeIncrements) {
    // Slack of 30 points with a 12-point increment (in 1/9600 inch).
    EXPECT_EQ(vj_card_increments(PT(30), PT(12) * 8), 2);
    EXPECT_EQ(vj_card_increments(-5, 1600), 0);
    EXPECT_EQ(vj_card_increments(500, 0), 0);
}

TEST_F(CpTest, FeatheringBringsTheLastLineToTheColumnBottom) {
    TAGREC t = base_tag();
    t.packed_above = 800;
    t.packed_below = 800;
    NEARPTR tag = make_tag(t);
    MEMHANDLE f = flow({para(words(4), tag), para(words(4), tag), para(words(4), tag)});
    std::vector<CPAREA> areas = {{0, 0, 1000, 2000, 0}};
    compose(areas, f);
    ASSERT_EQ(g_cp.line_count, 6);
    VJSETTINGS vs{1, 0, 10000, 0};
    EXPECT_EQ(ts_vjustify_frame(areas.data(), 1, &vs), 1);
    LINEHDR *last = ts_line_hdr(g_cp.lines[5].node);
    EXPECT_EQ((int)(last->depth + last->shift + last->descent), 1998) << "text bottom reaches the column";
    // The lines of one paragraph move together; only gaps between paragraphs grow.
    EXPECT_EQ((int)ts_line_hdr(g_cp.lines[0].node)->shift, 0);
    EXPECT_EQ((int)ts_line_hdr(g_cp.lines[1].node)->shift, 0);
    EXPECT_EQ((int)ts_line_hdr(g_cp.lines[2].node)->shift, (int)ts_line_hdr(g_cp.lines[3].node)->shift);
    // Off, and carding with no increment, move nothing.
    VJSETTINGS off{0, 0, 1000, 0}, card0{1, 1, 1000, 0};
    EXPECT_EQ(ts_vjustify_frame(areas.data(), 1, &off), 0);
    EXPECT_EQ(ts_vjustify_frame(areas.data(), 1, &card0), 0);
}

TEST_F(CpTest, AFullColumnIsNotMoved) {
    TAGREC t = base_tag();
    t.packed_above = 800;
    NEARPTR tag = make_tag(t);
    MEMHANDLE f = flow({para(words(4), tag), para(words(4), tag)});
    std::vector<CPAREA> areas = {{0, 0, 1000, 452, 0}};
    compose(areas, f);
    ASSERT_EQ(g_cp.line_count, 3);
    VJSETTINGS vs{1, 0, 10000, 0};
    ts_vjustify_frame(areas.data(), 1, &vs);
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        EXPECT_EQ((int)ts_line_hdr(g_cp.lines[i].node)->shift, 0);
}

TEST_F(CpTest, FrameSettingsOverTheChapterDefaults) {
    struct Case {
        uint16_t frame_word, chapter_word, increment;
        int page_off;
        uint8_t on, carding;
    } cases[] = {
        {0, VJF_ON, 0, 0, 1, 0},       // the chapter default applies
        {VJF_OWN, VJF_ON, 0, 0, 0, 0}, // the frame's own settings are off
        {VJF_OWN | VJF_ON | VJF_CARDING, 0, 1600, 0, 1, 1},
        {VJF_OWN | VJF_ON | VJF_CARDING, 0, 0, 0, 0, 1}, // carding without an increment
        {0, VJF_ON, 0, 1, 0, 0},                         // the page switches it off
    };
    for (const Case &c : cases) {
        FRAMEATTR a{};
        a.frame_flags = c.frame_word;
        a.vj[0] = 500;
        VJSETTINGS vs{};
        vj_frame_settings(&a, c.chapter_word, 900, c.increment, c.page_off, &vs);
        EXPECT_EQ(vs.on, c.on) << c.frame_word << " " << c.chapter_word;
        EXPECT_EQ(vs.carding, c.carding);
        EXPECT_EQ(vs.spread_limit, (c.frame_word & VJF_OWN) ? 500 : 900);
    }
    FRAMEREC f{};
    FRAMEATTR a{};
    a.columns = 2;
    a.widow = 3;
    a.frame_flags = TYPO_WIDOW;
    chapter_flags = CHF_BALANCE;
    CPSETTINGS s{};
    cp_frame_settings(&f, &a, 1, 2, &s);
    EXPECT_EQ(s.widow, 3);
    EXPECT_EQ(s.orphan, 2);
    EXPECT_EQ(s.balance, 1) << "the chapter's balance flag";
    a.frame_flags |= TYPO_OWN_BALANCE;
    f.flags = 0;
    cp_frame_settings(&f, &a, 1, 2, &s);
    EXPECT_EQ(s.balance, 0) << "the frame's own";
}
