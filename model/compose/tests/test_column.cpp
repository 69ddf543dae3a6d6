#include "cp_fixture.h"

static const std::vector<CPAREA> two_columns = {{0, 0, 1000, 3000, 0}, {1200, 0, 1000, 3000, 1}};

TEST_F(CpTest, BalancedColumnsShareTheLines) {
    struct Case {
        int lines, first, second;
    } cases[] = {{9, 5, 4}, {8, 4, 4}, {3, 2, 1}};
    for (const Case &c : cases) {
        set.balance = 1;
        MEMHANDLE b = para(words(c.lines * 2), body);
        EXPECT_EQ(compose(two_columns, b), 0);
        EXPECT_EQ(lines_per_area(2), (std::vector<int>{c.first, c.second})) << c.lines << " lines";
    }
}

TEST_F(CpTest, BalancingEndsWithALineIncrementOfZero) {
    set.balance = 1;
    set.line_increment = 0;
    TAGREC t = base_tag();
    t.line_spacing = 0; // the advance then comes from the font
    MEMHANDLE b = para(words(14), make_tag(t));
    EXPECT_EQ(compose(two_columns, b), 0);
    std::vector<int> v = lines_per_area(2);
    EXPECT_EQ(v[0] + v[1], 7);
    EXPECT_EQ(v[0], 4);
}

TEST_F(CpTest, WidowAndOrphanLimits) {
    struct Case {
        int kept, rest, widow, orphan, moves;
    } cases[] = {
        {2, 1, 2, 1, 1}, // 2 + 1 becomes 1 + 2
        {2, 1, 2, 2, 2}, // the single line left behind would be an orphan: all move
        {1, 2, 1, 2, 1}, // 1 + 2 with an orphan limit of 2 moves whole
        {3, 3, 2, 2, 0}, {4, 1, 3, 2, 2}, {0, 5, 2, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cp_widow_orphan_moves(c.kept, c.rest, c.widow, c.orphan), c.moves)
            << c.kept << "+" << c.rest << " widow " << c.widow << " orphan " << c.orphan;
}

TEST_F(CpTest, AParagraphSplitAtAColumnEndKeepsItsWidowLimit) {
    // A one-line paragraph, then 3 lines in a column of 3: 2 + 1 split.
    set.widow = 2;
    MEMHANDLE f = flow({para("abcd", body), para(words(6), body)});
    compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
    EXPECT_EQ(lines_per_area(2), (std::vector<int>{2, 2}));
    set.orphan = 2;
    f = flow({para("abcd", body), para(words(6), body)});
    compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
    EXPECT_EQ(lines_per_area(2), (std::vector<int>{1, 3})) << "no orphan stays";
}

TEST_F(CpTest, AHeadingWithKeepWithNextMovesWithTheParagraphAfterIt) {
    TAGREC h = base_tag();
    h.flags |= TAGF_KEEP_NEXT;
    for (int keep : {0, 1}) {
        NEARPTR head = make_tag(keep ? h : base_tag());
        TAGREC tt = base_tag();
        tt.r33 = BRK_KEEP_TOGETHER;
        MEMHANDLE f = flow({para(words(4), body), para("head", head), para(words(4), make_tag(tt))});
        compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
        EXPECT_EQ(lines_per_area(2), keep ? (std::vector<int>{2, 3}) : (std::vector<int>{3, 2})) << keep;
    }
}

TEST_F(CpTest, ColumnBreakBeforeNeedsAParagraphInTheColumn) {
    TAGREC t = base_tag();
    t.r33 = BRK_COL_BEFORE;
    NEARPTR brk = make_tag(t);
    MEMHANDLE f = flow({para("abcd", brk), para("efgh", body), para("ijkl", brk)});
    compose(two_columns, f);
    EXPECT_EQ(lines_per_area(2), (std::vector<int>{2, 1}));
}

TEST_F(CpTest, PageBreakBeforeEndsTheFrame) {
    TAGREC t = base_tag();
    t.r33 = BRK_PAGE_BEFORE;
    MEMHANDLE second = para("efgh", make_tag(t));
    MEMHANDLE f = flow({para("abcd", body), second});
    EXPECT_EQ(compose(two_columns, f), second);
    EXPECT_EQ(g_cp.line_count, 1);
}

TEST_F(CpTest, AKeepTogetherParagraphLongerThanTheRestOfTheColumnStartsTheNextOne) {
    TAGREC t = base_tag();
    t.r33 = BRK_KEEP_TOGETHER;
    MEMHANDLE f = flow({para(words(4), body), para(words(6), make_tag(t))});
    compose({{0, 0, 1000, 600, 0}, {1200, 0, 1000, 3000, 1}}, f);
    EXPECT_EQ(lines_per_area(2), (std::vector<int>{2, 3}));
}

TEST_F(CpTest, AParagraphSharingTheLineStartsOnThePreviousOnesLastBaseline) {
    for (int how : {0, 1, 2}) {
        TAGREC first = base_tag(), second = base_tag();
        second.space_above = 300;
        if (how == 0)
            first.r33 = BRK_SHARE_NEXT;
        else
            second.r33 = BRK_SHARE_PREV;
        if (how == 2)
            second.flags2 = TAGF2_OWN_DEPTH;
        MEMHANDLE f = flow({para(words(3), make_tag(first)), para("wxyz", make_tag(second))});
        compose({{0, 0, 1000, 5000, 0}}, f);
        ASSERT_EQ(g_cp.line_count, 3);
        if (how < 2)
            EXPECT_EQ(g_cp.lines[2].depth, g_cp.lines[1].depth) << how;
        else
            EXPECT_GT(g_cp.lines[2].depth, g_cp.lines[1].depth) << "its own depth";
    }
}

TEST_F(CpTest, ASpanningParagraphTakesTheWholeTextAreaAndTheColumnsGoOnBelowIt) {
    TAGREC t = base_tag();
    t.flags |= TAGF_SPAN_COLUMNS;
    NEARPTR span = make_tag(t);
    // Two lines in the first column, a heading across both, then 4 lines.
    MEMHANDLE f = flow({para(words(4), body), para(words(6), span), para(words(8), body)});
    compose({{0, 0, 1000, 1500, 0}, {1200, 0, 1000, 1500, 1}}, f);
    ASSERT_EQ(g_cp.line_count, 2 + 2 + 4);
    // The heading is set over the whole width (3 words a line fit in 2200).
    const CPLINE &h = g_cp.lines[2];
    EXPECT_EQ(g_cp.areas[h.area].w, 2200);
    EXPECT_GT(h.depth, g_cp.lines[1].depth);
    // The text after it starts in the first column below the heading.
    const CPLINE &after = g_cp.lines[4];
    EXPECT_EQ(g_cp.areas[after.area].x, 0);
    EXPECT_GT(after.depth, g_cp.lines[3].depth);
    std::vector<int> xs;
    for (uint16_t i = 4; i < g_cp.line_count; i++)
        xs.push_back(g_cp.areas[g_cp.lines[i].area].x);
    EXPECT_EQ(xs, (std::vector<int>{0, 0, 0, 0})) << "room enough in the first column";
}

TEST_F(CpTest, AKeptParagraphTakesAtMostItsWidowLimitOfLinesAlong) {
    struct Case {
        uint8_t widow, orphan, keep_together;
        std::vector<int> lines;
    } cases[] = {
        {1, 1, 0, {2, 3}}, // its last line goes with the next paragraph
        {2, 1, 0, {1, 4}},
        {1, 2, 0, {1, 4}}, // one would stay, fewer than the orphan limit: all go
        {1, 1, 1, {1, 4}}, // kept together: it goes whole
    };
    for (const Case &c : cases) {
        set.widow = c.widow;
        set.orphan = c.orphan;
        TAGREC k = base_tag();
        k.flags |= TAGF_KEEP_NEXT;
        if (c.keep_together)
            k.r33 = BRK_KEEP_TOGETHER;
        TAGREC last = base_tag();
        last.r33 = BRK_KEEP_TOGETHER;
        // One line, a 2-line kept paragraph filling the column, then 2 lines.
        MEMHANDLE f = flow({para("abcd", body), para(words(4), make_tag(k)), para(words(4), make_tag(last))});
        compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
        EXPECT_EQ(lines_per_area(2), c.lines)
            << int(c.widow) << "/" << int(c.orphan) << "/" << int(c.keep_together);
    }
}

TEST_F(CpTest, AParagraphsRulingLinesDoNotCountAsLinesForItsWidowAndOrphanLimits) {
    // The paragraph at the column's end has a rule below: its marker record
    // stands before its first line.
    TAGREC r = base_tag();
    r.rules[0] = RULE_BELOW;
    r.rules[19 + 6] = 80;
    TAGREC k = r;
    k.flags |= TAGF_KEEP_NEXT;
    TAGREC last = base_tag();
    last.r33 = BRK_KEEP_TOGETHER;
    auto text_lines = [] {
        std::vector<int> v(2, 0);
        for (uint16_t i = 0; i < g_cp.line_count; i++)
            if (!g_cp.lines[i].marker && g_cp.lines[i].area < 2)
                v[g_cp.lines[i].area]++;
        return v;
    };
    // Split at the column's end: its one line in the next column would be
    // a widow.
    set.widow = 2;
    MEMHANDLE f = flow({para("abcd", body), para(words(6), make_tag(r))});
    compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
    EXPECT_EQ(text_lines(), (std::vector<int>{2, 2})) << "widow";
    set.widow = 1;
    set.orphan = 2;
    // Split at the column's end: its one line there would be an orphan.
    f = flow({para("abcd", body), para("efgh", body), para(words(6), make_tag(r))});
    compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
    EXPECT_EQ(text_lines(), (std::vector<int>{2, 3})) << "split";
    // Kept with the next paragraph: its last line goes along and the one
    // left would be an orphan.
    f = flow({para("abcd", body), para(words(4), make_tag(k)), para(words(4), make_tag(last))});
    compose({{0, 0, 1000, 451, 0}, {1200, 0, 1000, 3000, 1}}, f);
    EXPECT_EQ(text_lines(), (std::vector<int>{1, 4})) << "kept with next";
    EXPECT_FALSE(g_cp.lines[1].marker && g_cp.lines[1].area == 0) << "the marker goes with its lines";
}

TEST_F(CpTest, TheColumnContinuesInAnAreaDirectlyBelow) {
    // The first area holds two lines; the second area, narrower, lies right
    // below it in the same column, or lower, or belongs to another column.
    struct Case {
        int16_t y;
        uint8_t column;
        int keep_together;
        std::vector<int> lines;
        int32_t first_below; // baseline of the first line in the second area
        int16_t x;
    } cases[] = {
        {450, 0, 0, {2, 2}, 420 * 8, 200},         // the depth goes on, no widow limit applies
        {460, 0, 0, {1, 4}, (460 + 120) * 8, 200}, // a gap: a new column top, the widow limit moves a line
        {450, 1, 0, {1, 4}, (450 + 120) * 8, 200}, // another column
        {450, 0, 1, {2, 4}, 420 * 8, 200},         // a kept paragraph goes on below
        {460, 0, 1, {1, 6}, (460 + 120) * 8, 200}, // and otherwise starts the next column
    };
    TAGREC k = base_tag();
    k.r33 = BRK_KEEP_TOGETHER;
    NEARPTR kept = make_tag(k);
    for (const Case &c : cases) {
        set.widow = 3;
        MEMHANDLE f =
            c.keep_together ? flow({para("abcd", body), para(words(6), kept)}) : para(words(6), body);
        compose({{0, 0, 1000, 450, 0}, {200, c.y, 800, 2000, c.column}}, f);
        SCOPED_TRACE(testing::Message() << c.y << "/" << int(c.column) << "/" << c.keep_together);
        EXPECT_EQ(lines_per_area(2), c.lines);
        uint16_t i = 0;
        while (i < g_cp.line_count && g_cp.lines[i].area == 0)
            i++;
        ASSERT_LT(i, g_cp.line_count);
        EXPECT_EQ(g_cp.lines[i].depth, c.first_below);
        EXPECT_EQ((int)ts_line_hdr(g_cp.lines[i].node)->x, c.x);
        for (uint16_t j = 1; j < g_cp.line_count; j++) {
            if (g_cp.lines[j].block == g_cp.lines[j - 1].block) {
                EXPECT_EQ(g_cp.lines[j].start, g_cp.lines[j - 1].end) << "nothing lost or set twice";
            }
        }
    }
}

TEST_F(CpTest, ColumnsAboveAndBelowASpanningParagraphAreBalancedEachInTurn) {
    TAGREC t = base_tag();
    t.flags |= TAGF_SPAN_COLUMNS;
    NEARPTR span = make_tag(t);
    struct Case {
        int before, after; // lines of the paragraphs above and below the span
        std::vector<int> above, below;
    } cases[] = {
        {6, 9, {3, 3}, {5, 4}},
        {3, 4, {2, 1}, {2, 2}},
        {6, 0, {3, 3}, {0, 0}},
    };
    for (const Case &c : cases) {
        set.balance = 1;
        std::vector<MEMHANDLE> blocks = {para(words(c.before * 2), body), para("head", span)};
        if (c.after)
            blocks.push_back(para(words(c.after * 2), body));
        EXPECT_EQ(compose(two_columns, flow(blocks)), 0);
        int32_t span_depth = -1;
        std::vector<int> above(2, 0), below(2, 0);
        for (uint16_t i = 0; i < g_cp.line_count; i++) {
            const CPLINE &l = g_cp.lines[i];
            if (l.block == blocks[1]) {
                span_depth = l.depth;
                continue;
            }
            int col = g_cp.areas[l.area].x ? 1 : 0;
            (span_depth < 0 ? above : below)[col]++;
            if (span_depth >= 0) {
                EXPECT_GT(l.depth, span_depth) << "below the span";
            }
        }
        EXPECT_EQ(above, c.above) << c.before << "/" << c.after;
        EXPECT_EQ(below, c.below) << c.before << "/" << c.after;
        EXPECT_EQ(span_depth, (c.above[0] * 150 + 120) * 8) << "the span follows the balanced columns";
    }
}
