#include "cp_fixture.h"

#include <map>
#include <random>
#include <tuple>

namespace {

struct Seen {
    MEMHANDLE block;
    uint16_t start, end;
    int32_t depth;
    bool operator==(const Seen &o) const {
        return block == o.block && start == o.start && end == o.end && depth == o.depth;
    }
};

std::vector<Seen> page_lines() {
    std::vector<Seen> v;
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        v.push_back({g_cp.lines[i].block, g_cp.lines[i].start, g_cp.lines[i].end, g_cp.lines[i].depth});
    return v;
}

int alerts_seen = 0;
void count_alert(int n) {
    if (n == MSG_FRAME_FORCED)
        alerts_seen++;
}

} // namespace

class DriverTest : public CpTest {
  protected:
    // A random chapter: ragged, justified and hyphenated paragraphs with
    // keeps and breaks; gives the blocks in order.
    std::vector<MEMHANDLE> chapter(int paras, unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<NEARPTR> tags;
        for (int k = 0; k < 7; k++) {
            TAGREC t = base_tag();
            if (k == 1)
                t.flags |= TAGF_JUSTIFIED;
            if (k == 2)
                t.flags |= TAGF_KEEP_NEXT, t.space_above = 200, t.space_below = 100;
            if (k == 3)
                t.r33 = BRK_KEEP_TOGETHER, t.space_below = 60;
            if (k == 4)
                t.r33 = BRK_COL_BEFORE;
            if (k == 5)
                t.flags |= TAGF_HYPHENATE, t.hyph_max_lines = 2;
            if (k == 6)
                t.flags |= TAGF_SPAN_COLUMNS, t.space_below = 80;
            tags.push_back(make_tag(t));
        }
        std::vector<MEMHANDLE> blocks;
        for (int i = 0; i < paras; i++) {
            int n = 1 + (int)(rng() % 30);
            std::string text = words(n, (int)rng());
            if (rng() % 3 == 0)
                text[text.size() / 2] = '\x17';
            blocks.push_back(para(text, tags[rng() % tags.size()]));
        }
        flow(blocks);
        return blocks;
    }
    void start(MEMHANDLE first, int columns = 2) {
        std::vector<CPAREA> areas;
        for (int c = 0; c < columns; c++)
            areas.push_back({(int16_t)(c * 1300), 0, 1200, 1500, (uint8_t)c});
        g_chapter.set = set;
        g_chapter.vj = VJSETTINGS{};
        g_chapter.alert = count_alert;
        cp_chapter_init(first, areas.data(), (int)areas.size());
    }
};

TEST_F(DriverTest, EveryPieceOfTextIsSetExactlyOnceAcrossColumnsAndPages) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        set.widow = (uint8_t)(1 + seed % 3);
        set.orphan = (uint8_t)(1 + seed % 2);
        set.balance = seed == 4;
        std::vector<MEMHANDLE> blocks = chapter(60, seed);
        start(blocks[0], 1 + (int)(seed % 3));
        std::map<MEMHANDLE, std::vector<std::pair<uint16_t, uint16_t>>> ranges;
        int last = -1;
        for (int k = 0; k < 2000; k++) {
            int reached = ts_format_to_page(k);
            if (reached != k)
                break;
            last = k;
            for (const Seen &s : page_lines())
                ranges[s.block].push_back({s.start, s.end});
        }
        ASSERT_GT(last, 0) << seed;
        for (MEMHANDLE b : blocks) {
            const auto &r = ranges[b];
            ASSERT_FALSE(r.empty()) << "seed " << seed << ": a paragraph was never set";
            EXPECT_EQ(r.front().first, 0);
            for (size_t i = 1; i < r.size(); i++)
                EXPECT_EQ(r[i].first, r[i - 1].second) << "seed " << seed << ": gap or overlap";
            EXPECT_GE(r.back().second, mem_h_size(b) - 1) << "seed " << seed;
        }
        EXPECT_EQ(g_chapter.page_count, last + 1) << "no trailing empty page";
        EXPECT_EQ(alerts_seen, 0);
    }
}

TEST_F(DriverTest, RecomposingFromAPageGivesTheSameLinesAndGoingBackComposesNothing) {
    std::vector<MEMHANDLE> blocks = chapter(80, 9);
    start(blocks[0]);
    int last = ts_format_to_page(9999);
    ASSERT_GT(last, 4);
    ts_format_to_page(3);
    std::vector<Seen> from_start = page_lines();
    uint32_t before = g_chapter.pages_composed;
    ts_format_to_page(1);
    EXPECT_EQ(g_chapter.pages_composed, before + 1) << "only the page shown is composed";
    // Forget the pages from 3 on and compose again from page 3's start.
    g_chapter.cur_page_no = 2;
    ts_format_to_page(3);
    EXPECT_TRUE(page_lines() == from_start);
    // A full recomposition from the first page agrees as well.
    EXPECT_EQ(view_redraw(9999, 1), 0);
    EXPECT_EQ(ts_format_to_page(9999), last);
}

TEST_F(DriverTest, AFrameThatTakesNothingStopsTheDriverWithAnAlert) {
    alerts_seen = 0;
    MEMHANDLE b = para(words(20), body);
    CPAREA tiny{0, 0, 1000, 60, 0}; // lower than one line
    g_chapter.set = set;
    g_chapter.alert = count_alert;
    cp_chapter_init(b, &tiny, 1);
    int reached = ts_format_to_page(9999);
    EXPECT_LT(reached, 5);
    EXPECT_EQ(alerts_seen, 1);
}

TEST_F(DriverTest, TextThatShrinksDropsTrailingPages) {
    std::vector<MEMHANDLE> blocks = chapter(40, 5);
    start(blocks[0]);
    int last = ts_format_to_page(9999);
    ASSERT_GT(last, 2);
    // Cut the flow after its third paragraph.
    mem_h_set_next(blocks[2], 0);
    view_redraw(0, 3);
    int now = ts_format_to_page(9999);
    EXPECT_LT(now, last);
    EXPECT_EQ(g_chapter.page_count, now + 1);
}

TEST_F(DriverTest, ALineTallerThanThePageFrameIsForcedInWithAnAlert) {
    alerts_seen = 0;
    TAGREC t = base_tag();
    t.line_spacing = 3000 * 8; // taller than the frame
    MEMHANDLE b = para(words(6), make_tag(t));
    CPAREA area{0, 0, 1000, 2400, 0};
    g_chapter.set = set;
    g_chapter.alert = count_alert;
    cp_chapter_init(b, &area, 1);
    int reached = ts_format_to_page(9999);
    EXPECT_EQ(reached, 2) << "one forced line a page";
    EXPECT_EQ(alerts_seen, 3);
}

TEST_F(CpTest, AFixedPositionPlacesTheParagraphAtItsDepth) {
    TAGREC t = base_tag();
    t.flags2 = TAGF2_FIXED_POS;
    t.r216 = 1000;
    MEMHANDLE f = flow({para("abcd", body), para("efgh", make_tag(t))});
    set.fixed_positions = 1;
    compose({{0, 100, 1000, 5000, 0}}, f);
    ASSERT_EQ(g_cp.line_count, 2);
    EXPECT_EQ(g_cp.lines[1].depth, (100 + 1000 + 120) * 8);
    set.fixed_positions = 0;
    f = flow({para("abcd", body), para("efgh", make_tag(t))});
    compose({{0, 100, 1000, 5000, 0}}, f);
    EXPECT_EQ(g_cp.lines[1].depth, (100 + 120 + 150) * 8) << "without the option it follows on";
}
