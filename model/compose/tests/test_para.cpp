/*
 * Composes small flows of paragraphs into columns and checks where the lines land, which range of
 * text each takes and what carries over a column's end. A test builds tags and blocks, runs
 * compose over a list of areas, and reads the shared g_cp.lines records or the headers that
 * ts_line_hdr finds from their nodes. The two hold depth in different units: 960 in a record
 * (1/9600 inch) is 120 in a header (1/1200 inch), the unit in which areas and tag spaces are also
 * given.
 */
#include "cp_fixture.h"

#include <cstring>

// Baseline depth (1/9600 inch) of the first line of each paragraph.
static std::vector<int32_t> para_first_depths() {
    std::vector<int32_t> v;
    // Lines that continue a paragraph are skipped, so the result has one depth for each paragraph
    // begun.
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        if (g_cp.lines[i].para_start)
            v.push_back(g_cp.lines[i].depth);
    return v;
}

TEST_F(CpTest, TheLargerOfSpaceBelowAndSpaceAboveSeparatesParagraphs) {
    struct Case {
        uint16_t below, above, gap;
    } cases[] = {
        {PT(12), PT(6), PT(12)},
        {PT(6), PT(12), PT(12)},
        {PT(0), PT(9), PT(9)},
        {PT(8), PT(8), PT(8)},
    };
    for (const Case &c : cases) {
        TAGREC a = base_tag();
        a.space_below = c.below;
        TAGREC b = base_tag();
        b.space_above = c.above;
        MEMHANDLE f = flow({para("abcd", make_tag(a)), para("efgh", make_tag(b))});
        compose({{0, 0, 1000, 5000, 0}}, f);
        std::vector<int32_t> d = para_first_depths();
        ASSERT_EQ(d.size(), 2u);
        // 1200 is the plain advance from one baseline to the next; the gap is in 1/1200 inch and
        // is multiplied by 8 to match it. A gap of 100 would add 800.
        EXPECT_EQ(d[1] - d[0], 1200 + c.gap * 8) << c.below << " below, " << c.above << " above";
    }
}

TEST_F(CpTest, NoSpaceAboveAtTheTopOfAFrameOnlyWhereTheTagSaysSo) {
    for (int flag : {0, 1}) {
        TAGREC t = base_tag();
        t.space_above = 100;
        if (flag)
            t.flags |= TAGF_NO_TOP_SPACE;
        NEARPTR tag = make_tag(t);
        MEMHANDLE f = flow({para("abcd", tag), para("efgh", tag)});
        compose({{0, 0, 1000, 5000, 0}}, f);
        std::vector<int32_t> d = para_first_depths();
        ASSERT_EQ(d.size(), 2u);
        // The first baseline lies 960 below the top of the frame. The space above of 100 adds 800
        // to it, unless the tag's flag drops that space.
        EXPECT_EQ(d[0], flag ? 960 : 960 + 800) << flag;
        EXPECT_EQ(d[1] - d[0], 1200 + 800) << "lower down the space stays";
    }
}

TEST_F(CpTest, ALineThatDoesNotFitIsTakenBackAndResumesInTheNextColumn) {
    // 10 words make 5 lines of 2 words; a column of 600 holds 3.
    MEMHANDLE b = para(words(10), body);
    uint16_t pos = 0;
    MEMHANDLE stop = compose({{0, 0, 1000, 600, 0}}, b, &pos);
    // The baselines kept are at 120, 270 and 420; the line at 570 is given back.
    EXPECT_EQ(g_cp.line_count, 3);
    EXPECT_EQ(stop, b);
    // The place to go on from is the end of the last line kept, not of the line that was tried and
    // taken back.
    EXPECT_EQ(pos, g_cp.lines[2].end);
    // The next frame resumes there and sets the other two lines.
    cp_free_lines();
    uint16_t p2 = 0, l2 = 0;
    CPAREA next{0, 0, 1000, 5000, 0};
    // Returning 0 means that no block is left over, where the first call returned b.
    EXPECT_EQ(ts_compose_column(&next, 1, b, pos, 3, &p2, &l2), 0);
    EXPECT_EQ(g_cp.line_count, 2);
    EXPECT_EQ(g_cp.lines[0].start, pos);
}

TEST_F(CpTest, TakingBackALineThatStartsWithGeneratedTextKeepsTheParagraphsPlace) {
    // A bulleted paragraph: its first line starts with the generated bullet.
    TAGREC t = base_tag();
    t.flags |= TAGF_BULLET;
    t.bullet_char = 'o';
    t.bullet_width = 100;
    MEMHANDLE b = para(words(12), make_tag(t));
    uint16_t pos = 0;
    // Each column has room for one line: a second baseline at 270 lies outside a height of 160. So
    // the second line is tried in the first column, taken back and set in the next.
    compose({{0, 0, 1000, 160, 0}, {2000, 0, 1000, 160, 1}}, b, &pos);
    // Every line of the paragraph is set once: the ranges follow on.
    ASSERT_GE(g_cp.line_count, 2);
    for (uint16_t i = 1; i < g_cp.line_count; i++)
        EXPECT_EQ(g_cp.lines[i].start, g_cp.lines[i - 1].end) << i;
    // Generated text has no place of its own in the paragraph. A start of 0 here would mean that
    // the paragraph had begun again in the second column.
    EXPECT_NE(g_cp.lines[1].start, 0);
}

TEST_F(CpTest, HyphenLimitStopsHyphenationAfterThatManyLinesInARow) {
    // Every word is one hyphenation point away from fitting: "abc" + 23 + "defghi".
    std::string w = "abc\x17"
                    "defghi";
    std::string text;
    for (int i = 0; i < 8; i++)
        text += (i ? " " : "") + w;
    for (uint8_t limit : {2, 0}) {
        TAGREC t = base_tag();
        t.flags |= TAGF_HYPHENATE;
        t.hyph_max_lines = limit;
        MEMHANDLE b = para(text, make_tag(t));
        // Clears the changed flag, so that the hyphenation pass does not replace the codes placed
        // by hand.
        mem_h_set_flags(b, 0);
        compose({{0, 0, 1400, 9000, 0}}, b);
        std::string pattern;
        for (uint16_t i = 0; i < g_cp.line_count; i++) {
            uint8_t *p = mem_lock(b, 1);
            // end is one past the line's last byte, so the byte before it tells how the line was
            // broken.
            uint16_t e = g_cp.lines[i].end;
            // A hyphenated line ends just after a hyphen code.
            pattern += (e > 0 && p[e - 1] == 23) ? 'h' : '.';
            mem_lock(b, 0);
        }
        // The first lines are "abcdefghi abc-" and "defghi abc-". With a limit of 2 the third has
        // to end at a space; without a limit it is hyphenated like the second.
        if (limit == 2)
            EXPECT_EQ(pattern.substr(0, 3), "hh.") << pattern;
        else
            EXPECT_EQ(pattern.substr(0, 3), "hhh") << "0 means no limit: " << pattern;
    }
}

TEST_F(CpTest, CentredVerticalAlignmentMovesTheLinesDownByHalfTheSpaceLeft) {
    TAGREC t = base_tag();
    t.flags2 = TAGF2_VALIGN_CENTRE;
    MEMHANDLE b = para("abcd", make_tag(t));
    compose({{0, 0, 1000, 1000, 0}}, b);
    ASSERT_EQ(g_cp.line_count, 1);
    // Set at 120; the column's bottom 999 leaves 879 below that depth.
    LINEHDR *h = ts_line_hdr(g_cp.lines[0].node);
    // The integer half of 879 is 439, which puts the line at 559.
    EXPECT_EQ((int)h->depth, 120 + (999 - 120) / 2);
}

TEST_F(CpTest, RotatedParagraphsAreMappedBackIntoTheColumn) {
    struct Case {
        uint16_t angle;
        int16_t x, depth;
    } cases[] = {
        {1800, 1000, 600 - 120}, // at the bottom of the block, from the column's right edge
        {900, 120, 600},
        {2700, 1000 - 120, 0},
    };
    for (const Case &c : cases) {
        TAGREC t = base_tag();
        t.rotation = c.angle;
        t.rot_height = 600;
        MEMHANDLE f = flow({para("abcd", make_tag(t)), para("efgh", body)});
        compose({{0, 0, 1000, 5000, 0}}, f);
        ASSERT_EQ(g_cp.line_count, 2) << c.angle;
        // Before mapping, the line is at x 0 and depth 120 in the block. At 1800 both are counted
        // from the far sides, giving 1000 and 480; at 900 and 2700 the depth becomes the distance
        // from the left or right edge.
        LINEHDR *h = ts_line_hdr(g_cp.lines[0].node);
        EXPECT_EQ((int)h->x, c.x) << c.angle;
        EXPECT_EQ((int)h->depth, c.depth) << c.angle;
        // The paragraph after it starts below the rotated block.
        EXPECT_EQ(g_cp.lines[1].depth, 600 * 8 + 1200) << c.angle; // one line advance below
    }
}

TEST_F(CpTest, ABulletOpensTheParagraphAndItsHangingIndentCarriesIntoTheNextColumn) {
    TAGREC t = base_tag();
    t.flags |= TAGF_BULLET;
    t.bullet_char = 'o';
    t.bullet_width = 150;
    t.indent = 50;
    MEMHANDLE b = para(words(8), make_tag(t));
    compose({{0, 0, 1200, 300, 0}, {2000, 0, 1200, 3000, 1}}, b);
    ASSERT_GE(g_cp.line_count, 3);
    LINEHDR *first = ts_line_hdr(g_cp.lines[0].node);
    RUNNODE *run = ts_run_node(first->first_run);
    // The bullet is expected in the line's first run, ahead of the paragraph's own text.
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->r.tflags & RUNT_OWN_DATA) << "the bullet is generated text";
    for (uint16_t i = 1; i < g_cp.line_count; i++) {
        LINEHDR *h = ts_line_hdr(g_cp.lines[i].node);
        // The second column begins at x 2000, so its origin is subtracted before the indent is
        // compared.
        int16_t left = g_cp.lines[i].area ? 2000 : 0;
        EXPECT_GE(h->x - left, 150) << "line " << i << " hangs under the text";
    }
}

TEST_F(CpTest, TableBlocksGoToTableComposition) {
    // An indexed block: head, one entry, one paragraph.
    Bytes d(PARAINDEX_BYTES + PARAENTRY_BYTES, 0);
    PARAINDEX head{};
    head.count = 1;
    head.text_start = (uint16_t)d.size();
    memcpy(d.data(), &head, sizeof head);
    PARAENTRY e{};
    // One letter and the paragraph end.
    e.length = 2;
    memcpy(d.data() + PARAINDEX_BYTES, &e, sizeof e);
    d.push_back('x');
    d.push_back(TXT_PARA_END);
    MEMHANDLE table = mem_h_alloc(0, (uint32_t)d.size());
    memcpy(mem_lock(table, 1), d.data(), d.size());
    mem_lock(table, 0);
    mem_h_set_flags(table, TB_INDEXED);
    MEMHANDLE f = flow({para("abcd", body), table, para("efgh", body)});
    compose({{0, 0, 1000, 5000, 0}}, f);
    EXPECT_EQ(g_cp.line_count, 2) << "without table composition the table is passed over";
    // The hook is a plain function pointer and its lambda cannot capture, so the counter is static
    // and set to 0 before use.
    static int calls;
    calls = 0;
    cp_later.table = [](void *, MEMHANDLE) -> uint8_t {
        calls++;
        return CPR_ENDED;
    };
    compose({{0, 0, 1000, 5000, 0}}, f);
    // The hook is global; left in place, it would be called by later tests.
    cp_later.table = nullptr;
    EXPECT_EQ(calls, 1);
}
