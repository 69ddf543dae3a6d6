// Ruling lines above, below and around paragraphs, and drop capitals.
#include <cstring>
#include <map>
#include <random>

#include "drv_fixture.h"

namespace {

// A rule set of one rule of the given height (1/9600 inch) and width kind.
void set_rule(TAGREC &t, int set, int16_t height, uint8_t width_kind = 0) {
    uint8_t *rs = t.rules + 1 + 18 * set;
    memset(rs, 0, 18);
    rs[3] = width_kind;
    rs[6] = (uint8_t)height;
    rs[7] = (uint8_t)(height >> 8);
}

PARAMARK *marker_of(uint16_t i) {
    return g_cp.lines[i].marker ? reinterpret_cast<PARAMARK *>(ts_node(g_cp.lines[i].node)) : nullptr;
}

std::vector<uint16_t> text_lines() {
    std::vector<uint16_t> v;
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        if (!g_cp.lines[i].marker)
            v.push_back(i);
    return v;
}

} // namespace

TEST_F(CpTest, RulesTakeTheirRoomBetweenParagraphs) {
    // Gaps in 1/1200 inch between the first paragraph's baseline and the
    // second's (one line each); rules of 40 units (320 in 1/9600 inch).
    struct Case {
        uint16_t below, above;
        int rule_below, rule_above;
        int gap;
    } cases[] = {
        {200, 100, 1, 0, 200 + 40}, // 12 pt below and its rule against 6 pt above
        {100, 200, 1, 0, 200},      // the space above is the larger: the rule lies within it
        {200, 100, 0, 1, 200},      // the rule above moves up into the spare space below
        {100, 100, 0, 1, 100 + 40}, // no spare space: the lines move down by the rule
        {50, 0, 1, 1, 50 + 40},     // the rule above lies within the space below
    };
    for (const Case &c : cases) {
        TAGREC a = base_tag(), b = base_tag();
        a.space_below = c.below;
        b.space_above = c.above;
        if (c.rule_below) {
            a.rules[0] = RULE_BELOW;
            set_rule(a, 1, 320);
        }
        if (c.rule_above) {
            b.rules[0] = RULE_ABOVE;
            set_rule(b, 0, 320);
        }
        MEMHANDLE f = flow({para("abcd", make_tag(a)), para("efgh", make_tag(b))});
        compose({{0, 0, 1000, 5000, 0}}, f);
        std::vector<uint16_t> t = text_lines();
        ASSERT_EQ(t.size(), 2u);
        int32_t d0 = g_cp.lines[t[0]].depth, d1 = g_cp.lines[t[1]].depth;
        EXPECT_EQ(d1 - d0, 1200 + c.gap * 8)
            << c.below << "/" << c.above << "/" << c.rule_below << c.rule_above;
        EXPECT_EQ(g_cp.line_count, 2 + c.rule_below + c.rule_above) << "one marker for each ruled paragraph";
        if (c.rule_below) {
            PARAMARK *m = marker_of(0);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->rule_kinds, RULE_BELOW);
            EXPECT_EQ((int)m->below_depth, d0 / 8 + 30 - 1) << "just under the line's descent";
        }
        if (c.rule_above) {
            PARAMARK *m = marker_of((uint16_t)(t[1] - 1));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->rule_kinds, RULE_ABOVE);
            EXPECT_TRUE(m->kind & LN_PARA_START);
            EXPECT_EQ((int)m->above_depth, (d1 - 960 - 320) / 8) << "its rule stands above the ascent";
        }
    }
}

TEST_F(CpTest, RuleExtentsFollowTheirWidthKind) {
    struct Case {
        uint8_t kind;
        int16_t left, right;
    } cases[] = {
        {0, 100, 100 + 400 - 1},         // the text line: "abcd" right-aligned from x 100 is 400 wide
        {2, 100, 100 + 700 - 1},         // the column, after the indents
        {4, 30 + 10, 30 + 10 + 500 - 1}, // custom: from the column's left
    };
    for (const Case &c : cases) {
        TAGREC t = base_tag();
        t.left_indent_b = 70;
        t.right_indent_b = 230;
        t.rules[0] = RULE_ABOVE;
        set_rule(t, 0, 80, c.kind);
        t.rule_indent1 = 10;
        t.rule_width1 = 500;
        MEMHANDLE b = para("abcd", make_tag(t));
        compose({{30, 0, 1000, 5000, 0}}, b);
        PARAMARK *m = marker_of(0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ((int)m->above_left, c.left) << int(c.kind);
        EXPECT_EQ((int)m->above_right, c.right) << int(c.kind);
    }
}

TEST_F(CpTest, ABoxNarrowsItsParagraphAndARuleBelowThatDoesNotFitIsDropped) {
    TAGREC t = base_tag();
    t.rules[0] = RULE_BOX | RULE_ABOVE; // the box excludes the others
    set_rule(t, 0, 160);                // 20 units
    MEMHANDLE b = para(words(4), make_tag(t));
    compose({{0, 0, 880, 5000, 0}}, b);
    ASSERT_EQ(g_cp.line_count, 1 + 4) << "the narrower measure takes one word less a line";
    PARAMARK *m = marker_of(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rule_kinds, RULE_BOX);
    EXPECT_EQ((int)ts_line_hdr(g_cp.lines[1].node)->x, 20);
    EXPECT_EQ((int)m->above_depth, 0);
    EXPECT_EQ(g_cp.lines[1].depth, (20 + 120) * 8) << "the first line below the box top";
    EXPECT_GT((int)m->below_depth, (int)ts_line_hdr(g_cp.lines[4].node)->depth);

    // A one-line paragraph ending at the column's bottom keeps its line and
    // loses its rule; with more lines its last line goes to the next column.
    TAGREC r = base_tag();
    r.rules[0] = RULE_BELOW;
    set_rule(r, 1, 400);
    NEARPTR ruled = make_tag(r);
    MEMHANDLE one = para("abcd", ruled);
    compose({{0, 0, 1000, 160, 0}}, one);
    ASSERT_EQ(g_cp.line_count, 2);
    EXPECT_EQ(marker_of(0)->rule_kinds, 0) << "the rule below is dropped";
    MEMHANDLE three = para(words(6), ruled);
    compose({{0, 0, 1000, 460, 0}, {2000, 0, 1000, 5000, 1}}, three);
    EXPECT_EQ(lines_per_area(2), (std::vector<int>{1 + 2, 1 + 1 + 0})) << "marker and lines in each column";
    PARAMARK *second = marker_of(3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rule_kinds, RULE_BELOW) << "the rule below follows the last line";
}

TEST_F(CpTest, DropCapitalsIndentTheirLines) {
    // x of each line of an 8-line paragraph: the capital (100 wide) stands
    // alone at the start of the first line, the next lines of the drop are
    // indented by its width.
    struct Case {
        uint16_t lines;
        int16_t indent;
        std::vector<int> xs;
    } cases[] = {
        {1, 0, {0, 0, 0, 0}},
        {2, 0, {0, 100, 0, 0}},
        {3, 0, {0, 100, 100, 0}},
        {3, 50, {50, 150, 150, 0}},
    };
    for (const Case &c : cases) {
        TAGREC t = base_tag();
        t.flags |= TAGF_BIG_FIRST;
        t.big_lines = c.lines;
        t.big_slot = 1;
        t.big_attr103 = 30;
        t.indent = c.indent;
        MEMHANDLE b = para(words(12), make_tag(t));
        compose({{0, 0, 1000, 5000, 0}}, b);
        ASSERT_GE(g_cp.line_count, 4);
        std::vector<int> xs;
        for (uint16_t i = 0; i < 4; i++)
            xs.push_back(ts_line_hdr(g_cp.lines[i].node)->x);
        EXPECT_EQ(xs, c.xs) << c.lines << " lines, indent " << c.indent;
        LINEHDR *first = ts_line_hdr(g_cp.lines[0].node);
        EXPECT_LT((int)first->depth, 0) << "the first line's depth is stored negated";
        EXPECT_GT((int)ts_line_hdr(g_cp.lines[1].node)->depth, 0);
        RUNNODE *cap = ts_run_node(first->first_run);
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->r.count, 1) << "the capital is a run of its own";
        EXPECT_EQ((int)cap->r.font_size, 30);
        RUNNODE *rest = ts_run_node(cap->next);
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ((int)rest->r.font_size, 10) << "the paragraph's font follows";
    }
}

TEST_F(CpTest, ADropCapitalCarriesItsIndentIntoTheNextColumnOrMovesItsParagraph) {
    TAGREC t = base_tag();
    t.flags |= TAGF_BIG_FIRST;
    t.big_lines = 3;
    t.big_slot = 1;
    t.big_attr103 = 30;
    NEARPTR drop = make_tag(t);
    // Two lines in the first column; the third, in the second column, is
    // still indented by the capital.
    MEMHANDLE b = para(words(12), drop);
    compose({{0, 0, 1000, 310, 0}, {2000, 0, 1000, 5000, 1}}, b);
    ASSERT_EQ(lines_per_area(2)[0], 2);
    EXPECT_EQ((int)ts_line_hdr(g_cp.lines[2].node)->x, 2000 + 100);
    EXPECT_EQ((int)ts_line_hdr(g_cp.lines[3].node)->x, 2000);
    // A capital that would reach the column's bottom takes its paragraph
    // to the next column.
    t.big_depth = 200;
    MEMHANDLE f = flow({para("abcd", body), para(words(6), make_tag(t))});
    compose({{0, 0, 1000, 451, 0}, {2000, 0, 1000, 5000, 1}}, f);
    EXPECT_EQ(lines_per_area(2), (std::vector<int>{1, 3}));
    // Alone in a column it stays (it would fit nowhere better).
    MEMHANDLE alone = para(words(6), make_tag(t));
    compose({{0, 0, 1000, 451, 0}}, alone);
    EXPECT_EQ(g_cp.line_count, 3);
}

TEST_F(DrvTest, TextIsSetOnceWithRulesAndDropCapitals) {
    std::vector<NEARPTR> tags;
    for (int k = 0; k < 5; k++) {
        TAGREC t = base_tag();
        if (k == 1) {
            t.rules[0] = RULE_ABOVE | RULE_BELOW;
            set_rule(t, 0, 240);
            set_rule(t, 1, 160, 2);
            t.space_below = 60;
        }
        if (k == 2) {
            t.flags |= TAGF_BIG_FIRST;
            t.big_lines = 3;
            t.big_slot = 1;
            t.big_attr103 = 30;
        }
        if (k == 3) {
            t.rules[0] = RULE_BOX;
            set_rule(t, 0, 200);
            t.flags |= TAGF_JUSTIFIED;
        }
        if (k == 4) {
            t.flags |= TAGF_BIG_FIRST;
            t.big_lines = 2;
            t.big_slot = 1;
            t.big_attr103 = 20;
            t.rules[0] = RULE_BELOW;
            set_rule(t, 1, 400);
        }
        tags.push_back(make_tag(t));
    }
    for (unsigned seed : {11u, 12u, 13u}) {
        new_chapter();
        std::mt19937 rng(seed);
        std::vector<MEMHANDLE> blocks;
        for (int i = 0; i < 50; i++)
            blocks.push_back(para(words(1 + (int)(rng() % 25), (int)rng()), tags[rng() % tags.size()]));
        flow(blocks);
        ts_chapter.widow = (uint8_t)(1 + seed % 3);
        ts_chapter.orphan = 2;
        chapter(blocks[0], 2);
        int last = ts_format_to_page(TS_PAGE_LAST);
        ASSERT_GT(last, 2) << "seed " << seed;
        std::map<MEMHANDLE, std::vector<std::pair<uint16_t, uint16_t>>> ranges;
        for (const DrvComposition &c : last_compositions())
            for (const DrvLine &l : c.lines)
                ranges[l.block].push_back({l.start, l.end});
        for (MEMHANDLE b : blocks) {
            const auto &r = ranges[b];
            ASSERT_FALSE(r.empty()) << "seed " << seed << ": a paragraph was never set";
            EXPECT_EQ(r.front().first, 0);
            for (size_t i = 1; i < r.size(); i++)
                EXPECT_EQ(r[i].first, r[i - 1].second) << "seed " << seed << ": gap or overlap";
            EXPECT_GE(r.back().second, mem_h_size(b) - 1) << "seed " << seed;
        }
    }
}

TEST_F(CpTest, AMarkerMovesWithTheLinesOfItsParagraph) {
    // One line, then a ruled paragraph of three lines split 2 + 1.
    TAGREC t = base_tag();
    t.rules[0] = RULE_ABOVE;
    set_rule(t, 0, 80);
    NEARPTR ruled = make_tag(t);
    struct Case {
        uint8_t widow;
        std::vector<int> lines; // records (markers counted) in each column
    } cases[] = {
        {1, {1 + 1 + 2, 1}}, // the part in the next column has no rule above, so no marker
        {2, {1 + 1 + 1, 2}},
        {3, {1, 1 + 3}}, // all its lines move: its marker goes along
    };
    for (const Case &c : cases) {
        set.widow = c.widow;
        MEMHANDLE f = flow({para("abcd", body), para(words(6), ruled)});
        compose({{0, 0, 1000, 470, 0}, {2000, 0, 1000, 3000, 1}}, f);
        EXPECT_EQ(lines_per_area(2), c.lines) << int(c.widow);
        if (c.widow < 3)
            continue;
        PARAMARK *m = nullptr;
        for (uint16_t i = 0; i < g_cp.line_count && !m; i++)
            if (g_cp.lines[i].area == 1)
                m = marker_of(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->rule_kinds, RULE_ABOVE) << "the rule above stands over its first line again";
        EXPECT_TRUE(m->kind & LN_PARA_START);
    }
}

TEST_F(CpTest, ARuledLineTallerThanTheFrameIsForcedInWithItsMarker) {
    TAGREC t = base_tag();
    t.line_spacing = 3000 * 8;
    t.rules[0] = RULE_ABOVE;
    set_rule(t, 0, 80);
    MEMHANDLE b = para(words(6), make_tag(t));
    g_cp.force = 1;
    compose({{0, 0, 1000, 2400, 0}}, b);
    g_cp.force = 0;
    ASSERT_EQ(g_cp.line_count, 2) << "the marker and one forced line";
    EXPECT_TRUE(g_cp.lines[0].marker);
    EXPECT_FALSE(g_cp.lines[1].marker);
}
