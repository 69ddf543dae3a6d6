/*
 * Checks how the slack at the bottom of a composed column is spread over the gaps between its
 * lines. The first tests feed plain numbers to the arithmetic, and another checks how frame and
 * chapter settings are merged. The rest compose paragraphs into g_cp, run the justifier over the
 * column's areas and read the shift left in each node, which is added to a line's depth to get its
 * final place. Composition must come first, since the justifier works on the lines g_cp holds; a
 * second run on the same lines sets their shifts afresh.
 */
#include "cp_fixture.h"

// Each share is the step between rounded running totals, so rounding errors don't pile up. Slack
// 10 over three equal amounts has totals 3.33, 6.67 and 10, rounded to 3, 7 and 10: shares 3, 4,
// 3. A half goes down: 3 over {5, 5} has totals 1.5 and 3, giving 1 and 2.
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
    // The share starts at 7 so that the 0 must have been written by the call.
    int32_t a = 1, s = 7;
    vj_distribute(&a, 1, 10, 0, &s);
    EXPECT_EQ(s, 0) << "a divisor of 0";
}

// The increment is in eighths of the slack's unit, hence the factor 8. 30 over 12 points is 2.5,
// and the half increment is dropped.
TEST(VerticalJustification, CardingCountsWholeIncrements) {
    // Slack of 30 points with a 12-point increment (in 1/9600 inch).
    EXPECT_EQ(vj_card_increments(PT(30), PT(12) * 8), 2);
    EXPECT_EQ(vj_card_increments(-5, 1600), 0);
    EXPECT_EQ(vj_card_increments(500, 0), 0);
}

TEST_F(CpTest, FeatheringBringsTheLastLineToTheColumnBottom) {
    TAGREC t = base_tag();
    t.flags |= TAGF_NO_TOP_SPACE; // the first paragraph's amount above stays
    t.packed_above = 800;
    t.packed_below = 800;
    NEARPTR tag = make_tag(t);
    MEMHANDLE f = flow({para(words(4), tag), para(words(4), tag), para(words(4), tag)});
    std::vector<CPAREA> areas = {{0, 0, 1000, 2000, 0}};
    compose(areas, f);
    ASSERT_EQ(g_cp.line_count, 6);
    // The text bottom is 900 and 2 units stay free at the column's end, so the slack is 2000 - 2 -
    // 900 = 1098. The two gaps between paragraphs offer 200 each (100 below and 100 above); the
    // limit is in thousandths of the amounts, so 10000 lets these 400 stretch far enough.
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
    // Three lines of 150 reach 450, and with the 2 units kept at the bottom a column of 452 has no
    // slack. The tag still offers an amount above the second paragraph, so the zero shifts come
    // from the slack and not from a lack of gaps.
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
        // The frame's limit is 500 and the chapter's 900, so the limit that comes out shows which
        // side was used. It is filled in even where justification ends up off.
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

namespace {

// Paragraph marks are skipped because their nodes are not line headers, so an index here can be
// lower than the one in g_cp.lines.
std::vector<int> shifts() {
    std::vector<int> v;
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        if (!g_cp.lines[i].marker)
            v.push_back(ts_line_hdr(g_cp.lines[i].node)->shift);
    return v;
}

} // namespace

TEST_F(CpTest, TheStagesSpreadTheirClassesInTurn) {
    // Three paragraphs of two lines (text bottom 900) in a column whose
    // bottom leaves 60 units; amounts in whole units (x 8 in the tags).
    struct Case {
        uint16_t top_gap, bottom_gap, above, below, between;
        std::vector<int> shifts;
    } cases[] = {
        {100, 0, 10, 10, 10, {60, 60, 60, 60, 60, 60}}, // the top gap alone takes it
        {20, 0, 10, 10, 10, {26, 26, 43, 43, 60, 60}},  // with the paragraph amounts
        {0, 0, 10, 10, 10, {7, 15, 30, 37, 52, 60}},    // and the space between lines
        {0, 16, 10, 10, 10, {9, 9, 26, 26, 44, 44}},    // 16 stay free above the frame at the bottom
        {0, 0, 5, 5, 0, {0, 0, 0, 0, 0, 0}},            // the amounts cannot take it all
    };
    // The classes are added until their sum covers the slack of 60. With a top gap of 20, the
    // first gap is 20 + 10 and the next two 20 each, 70 in all: running totals 25.7, 42.9 and 60
    // give 26, 43 and 60. With no frames the paragraph amounts reach just 50, so the three line
    // gaps of 10 join in. A bottom gap of 16 is taken off the slack first, leaving 44 for the
    // paragraphs.
    for (const Case &c : cases) {
        TAGREC t = base_tag();
        t.packed_above = (uint16_t)(c.above * 8);
        t.packed_below = (uint16_t)(c.below * 8);
        t.vj_between = (uint16_t)(c.between * 8);
        NEARPTR tag = make_tag(t);
        MEMHANDLE f = flow({para(words(4), tag), para(words(4), tag), para(words(4), tag)});
        std::vector<CPAREA> areas = {{0, 0, 1000, 962, 0}};
        compose(areas, f);
        ASSERT_EQ(g_cp.line_count, 6);
        std::vector<VJFRAME> frames;
        if (c.top_gap)
            frames.push_back({0, -100, 1000, 100, c.top_gap, 0});
        if (c.bottom_gap)
            frames.push_back({0, 962, 1000, 100, c.bottom_gap, 0});
        // If it counted, its gap of 500 would cover the slack alone and every row would come out
        // as 60s.
        frames.push_back({0, -100, 1000, 100, 500, 1}); // a repeating frame takes no part
        VJSETTINGS vs{1, 0, 1000, 0};
        // The result is 1 even for the last case, where the amounts reach 25 and nothing moves.
        EXPECT_EQ(ts_vjustify_frame_ex(areas.data(), 1, &vs, frames.data(), (int)frames.size()), 1);
        EXPECT_EQ(shifts(), c.shifts) << c.top_gap << "/" << c.bottom_gap << "/" << c.above;
    }
}

TEST_F(CpTest, AFrameInterruptingTheColumnSpreadsItsGap) {
    TAGREC t = base_tag();
    t.vj_between = 80;
    MEMHANDLE b = para(words(8), make_tag(t));
    // Two lines above the frame, two below it.
    std::vector<CPAREA> areas = {{0, 0, 1000, 450, 0}, {0, 600, 1000, 400, 0}};
    compose(areas, b);
    ASSERT_EQ(lines_per_area(2), (std::vector<int>{2, 2}));
    // The slack is 1000 - 2 - 900 = 98. The gaps are 10, 40 + 10 across the frame, and 10; their
    // 70 may double under the limit of 2000, and the 98 splits into 14, 70 and 14.
    VJFRAME frame{0, 450, 1000, 150, 40, 0};
    VJSETTINGS vs{1, 0, 2000, 0};
    ts_vjustify_frame_ex(g_cp.areas, g_cp.area_count, &vs, &frame, 1);
    EXPECT_EQ(shifts(), (std::vector<int>{0, 14, 84, 98}));
    // Without the frame its gap is not there to grow.
    ts_vjustify_frame(g_cp.areas, g_cp.area_count, &vs);
    EXPECT_EQ(shifts(), (std::vector<int>{0, 0, 0, 0})) << "30 between the lines cannot take 98";
}

TEST_F(CpTest, ARuleBelowMovesWithItsParagraphsLastLine) {
    TAGREC t = base_tag();
    t.vj_between = 80;
    t.packed_above = 800; // not adjustable at the top of the frame
    t.flags |= TAGF_NO_TOP_SPACE;
    t.rules[0] = RULE_BELOW;
    t.rules[19 + 6] = 80; // 10 units
    MEMHANDLE b = para(words(6), make_tag(t));
    std::vector<CPAREA> areas = {{0, 0, 1000, 500, 0}};
    compose(areas, b);
    // The paragraph's mark and its three lines. Two line gaps of 10 may double to 40, which just
    // covers the slack of 39; the first takes 19.5, rounded down to 19.
    ASSERT_EQ(g_cp.line_count, 4);
    VJSETTINGS vs{1, 0, 2000, 0};
    ts_vjustify_frame(areas.data(), 1, &vs);
    // The rule reaches 459: 39 units are left.
    EXPECT_EQ(shifts(), (std::vector<int>{0, 19, 39}));
    PARAMARK *m = reinterpret_cast<PARAMARK *>(ts_node(g_cp.lines[0].node));
    EXPECT_EQ((int)m->shift, 0);
    EXPECT_EQ((int)m->below_shift, 39);
}

namespace {

// Table composition stand-in: two rows of 100 units.
uint8_t place_table(void *, MEMHANDLE block) {
    g_cp.para_serial++;
    for (int r = 0; r < 2; r++) {
        if (!ts_reserve_nodes(2))
            return CPR_NODES_OUT;
        FARPTR n = ts_take_node();
        ROWNODE *row = reinterpret_cast<ROWNODE *>(ts_node(n));
        *row = ROWNODE{};
        row->kind = LN_ROW;
        row->block = block;
        row->height = 100;
        // g_ts.depth is in eighths of a unit and top in whole units; the 800 added below is the
        // row's 100.
        row->top = (int16_t)(g_ts.depth >> 3);
        ts_line_extent(n, 1, nullptr, nullptr);
        g_cp.line_bottom = g_ts.depth + 800;
        cp_record_node(n, block, 0, 0, r == 0);
        g_ts.depth += 800;
    }
    g_cp.line_advance = g_cp.first_base = 0;
    return CPR_ENDED;
}

} // namespace

TEST_F(CpTest, ATablesAllowancesAreSpreadAroundIt) {
    // The table record block with its allowances, and a row block naming it.
    Bytes rec(90, 0);
    rec[TBLREC_VJ_TOP] = 160;    // 20 units
    rec[TBLREC_VJ_BOTTOM] = 240; // 30 units
    MEMHANDLE rh = mem_h_alloc(0, (uint32_t)rec.size());
    memcpy(mem_lock(rh, 1), rec.data(), rec.size());
    mem_lock(rh, 0);
    Bytes d(PARAINDEX_BYTES + PARAENTRY_BYTES, 0);
    PARAINDEX head{};
    head.count = 1;
    head.table_rec = rh;
    // Taken before the text is appended, so it points just behind the index and its one entry.
    head.text_start = (uint16_t)d.size();
    memcpy(d.data(), &head, sizeof head);
    PARAENTRY e{};
    e.length = 2;
    memcpy(d.data() + PARAINDEX_BYTES, &e, sizeof e);
    d.push_back('x');
    d.push_back(TXT_PARA_END);
    MEMHANDLE table = mem_h_alloc(0, (uint32_t)d.size());
    memcpy(mem_lock(table, 1), d.data(), d.size());
    mem_lock(table, 0);
    mem_h_set_flags(table, TB_INDEXED);
    cp_later.table = place_table;
    MEMHANDLE f = flow({para("abcd", body), table, para("efgh", body)});
    std::vector<CPAREA> areas = {{0, 0, 1000, 2000, 0}};
    compose(areas, f);
    cp_later.table = nullptr;
    ASSERT_EQ(g_cp.line_count, 4);
    // The 30 is the last line's descent. The column is composed with ample room and then justified
    // against a shorter one, which fixes the slack at 25; allowances of 20 and 30 share it as 10
    // and 15.
    int32_t bottom = (g_cp.lines[3].depth >> 3) + 30;
    VJSETTINGS vs{1, 0, 1000, 0};
    // 50 units of allowances: give the column a slack of 25.
    std::vector<CPAREA> shorter = {{0, 0, 1000, (int16_t)(bottom + 1 + 25 + 1), 0}};
    ts_vjustify_frame(shorter.data(), 1, &vs);
    std::vector<int> got;
    // Rows are read through LINEHDR as well, which relies on shift standing at the same offset in
    // ROWNODE.
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        got.push_back(reinterpret_cast<LINEHDR *>(ts_node(g_cp.lines[i].node))->shift);
    EXPECT_EQ(got, (std::vector<int>{0, 10, 10, 25})) << "the rows move together by the top's share";
    mem_h_free(rh);
}

TEST_F(CpTest, AParagraphGoingOnAtTheTopOfAFrameSpreadsItsLinesLikeInTheNextColumn) {
    // 10 words make 5 lines; a column of 600 holds 3, the other 2 go on.
    TAGREC t = base_tag();
    t.vj_between = 80;
    MEMHANDLE b = para(words(10), make_tag(t));
    // Two lines in a column of 600 leave 298 units against line gaps of 10, hence the very high
    // limit.
    VJSETTINGS vs{1, 0, 20000, 0};
    // In the second column of one frame.
    std::vector<CPAREA> two = {{0, 0, 1000, 600, 0}, {1100, 0, 1000, 600, 1}};
    compose(two, b);
    ASSERT_EQ(lines_per_area(2), (std::vector<int>{3, 2}));
    ts_vjustify_frame(g_cp.areas, g_cp.area_count, &vs);
    std::vector<int> second = {shifts()[3], shifts()[4]};
    // A line that starts its paragraph gets no space between lines above it, but one carried over
    // does, even at the top of a column.
    EXPECT_GT(second[0], 0) << "the line goes on from the previous column";
    // At the top of the next frame.
    uint16_t pos = 0;
    compose({{0, 0, 1000, 600, 0}}, b, &pos);
    ASSERT_EQ(g_cp.line_count, 3);
    // The first column's lines must go before the next is composed, so that g_cp holds just the
    // two carried over. Composition then resumes at pos, with 3 lines of the paragraph already
    // set.
    cp_free_lines();
    CPAREA next{1100, 0, 1000, 600, 1};
    uint16_t p2 = 0, l2 = 0;
    EXPECT_EQ(ts_compose_column(&next, 1, b, pos, 3, &p2, &l2), 0);
    ASSERT_EQ(g_cp.line_count, 2);
    ts_vjustify_frame(g_cp.areas, g_cp.area_count, &vs);
    EXPECT_EQ(shifts(), second);
}
