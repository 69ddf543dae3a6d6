/*
 * Formats chapters built in memory through ts_format_to_page and view_redraw, then checks the page
 * list, the flow positions, the frames' lines and the alerts raised. A test lays out text blocks,
 * pages and frames, sets whatever flags and ts_driver_hooks it needs, and formats; the fixture's
 * record of compositions then shows which lines went into which frame of which page. ranges_of and
 * SetOnce turn that record into a check that no text is lost or set twice. The hook lambdas
 * capture nothing, so what they share with a test lies in static or global variables, which have
 * to be set before the driver runs.
 */
#include <algorithm>
#include <cstring>
#include <random>

#include "drv_fixture.h"

namespace {

// Each pair is {start, end} of one line, with end being the offset at which the next line begins,
// as in {0, 12}, {12, 25}. The key is the block, so a paragraph that runs over a page or frame
// break collects its lines in one list.
typedef std::map<MEMHANDLE, std::vector<std::pair<uint16_t, uint16_t>>> Ranges;

// Per block, the text ranges set, in the order of the pages and frames.
Ranges ranges_of(const std::vector<DrvComposition> &cs) {
    Ranges r;
    // The order of the pushes matters, because SetOnce compares neighbouring pairs. A composition
    // handed in twice would appear as an overlap, so callers pass last_compositions() rather than
    // the raw record.
    for (const DrvComposition &c : cs)
        for (const DrvLine &l : c.lines)
            r[l.block].push_back({l.start, l.end});
    return r;
}

// Every range of a block starts where the one before it ended; with
// complete, the first starts at 0 and the last reaches the block's end.
::testing::AssertionResult SetOnce(const Ranges &all, const std::vector<MEMHANDLE> &blocks, bool complete) {
    for (MEMHANDLE b : blocks) {
        auto it = all.find(b);
        // A block without lines is an error only with complete; otherwise the frames may have been
        // full before the flow got to it. A block that does appear must start at 0 in either mode.
        if (it == all.end()) {
            if (complete)
                return ::testing::AssertionFailure() << "block " << b << " was never set";
            continue;
        }
        const auto &r = it->second;
        // front() and back() need no check for an empty list: ranges_of creates an entry only by
        // pushing a pair into it.
        if (r.front().first != 0)
            return ::testing::AssertionFailure() << "block " << b << " starts at " << r.front().first;
        for (size_t i = 1; i < r.size(); i++)
            if (r[i].first != r[i - 1].second)
                return ::testing::AssertionFailure() << "block " << b << ": gap or overlap at " << r[i].first;
        // The block's last byte may stay outside the last range: for a block of 20 bytes an end of
        // 19 passes and an end of 18 fails.
        if (complete && r.back().second < mem_h_size(b) - 1)
            return ::testing::AssertionFailure() << "block " << b << " ends early at " << r.back().second;
    }
    return ::testing::AssertionSuccess();
}

bool has(const std::vector<NEARPTR> &v, NEARPTR x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

} // namespace

// TEST_F takes the suite's name from the class, so the derived class exists for the name alone;
// all state and helpers come from DrvTest.
class DriverTest : public DrvTest {};

TEST_F(DriverTest, EveryPieceOfTextIsSetOnceAcrossFramesAndPages) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        new_chapter();
        // Seeds 1 to 5 give the widow and orphan limits 2/2, 3/1, 1/2, 2/1 and 3/2, so lines are
        // moved over page ends by different amounts while the text must still come out without a
        // gap.
        ts_chapter.widow = (uint8_t)(1 + seed % 3);
        ts_chapter.orphan = (uint8_t)(1 + seed % 2);
        chapter_flags =
            (uint16_t)(0x0020 | (seed == 4 ? CHF_BALANCE : 0) | (seed == 5 ? CHF_DOUBLE_SIDED : 0));
        std::vector<MEMHANDLE> main = random_flow(90, seed);
        std::vector<MEMHANDLE> side = random_flow(12, seed + 100, 0);
        NEARPTR entry = chapter(main[0], 1 + (int)(seed % 3));
        NEARPTR other = text_entry(side[0]);
        pages_up_to(4);
        // Page 1: the main flow goes on in a strip at the page's foot; pages
        // 2 and 3: a box of another file, which runs on from one to the next.
        text_frame(page_at(1), entry, 600, 2400, 3000, 600);
        text_frame(page_at(2), other, 600, 600, 3000, 700);
        text_frame(page_at(3), other, 600, 2300, 3000, 700);
        int last = ts_format_to_page(TS_PAGE_LAST);
        ASSERT_GT(last, 3) << seed;
        // Pages are numbered from 0, so the page list is one longer than the last page's number.
        EXPECT_EQ(pages().size(), (size_t)last + 1) << seed;
        std::vector<DrvComposition> cs = last_compositions();
        EXPECT_TRUE(SetOnce(ranges_of(cs), main, true)) << "seed " << seed;
        // Two boxes alone show the side flow and may not hold all of it, hence no demand for
        // completeness. What they do show must start at offset 0 and run on from page 2 to page 3
        // without a gap.
        EXPECT_TRUE(SetOnce(ranges_of(cs), side, false)) << "seed " << seed;
        EXPECT_EQ(flow_file_pos(entry).block, 0) << "the main flow is used up";
        // The last page holds text of the main flow.
        bool last_has_text = false;
        // The same page frame serves all pages, so a composition is identified by page and frame
        // together. An empty last page would mean that a page was added with no text left for it.
        for (const DrvComposition &c : cs)
            if (c.page == page_at(last) && c.frame == page_frame() && !c.lines.empty())
                last_has_text = true;
        EXPECT_TRUE(last_has_text) << seed;
        EXPECT_EQ(alert_rec_count_number(MSG_FRAME_FORCED), 0) << seed;
    }
}

TEST_F(DriverTest, RecomposingFromAPageGivesTheSameLinesAndGoingBackComposesNothing) {
    std::vector<MEMHANDLE> blocks = random_flow(140, 9);
    NEARPTR entry = chapter(blocks[0], 2);
    pages_up_to(3);
    text_frame(page_at(2), entry, 600, 2300, 3000, 700);
    int last = ts_format_to_page(TS_PAGE_LAST);
    ASSERT_GT(last, 4);
    composed.clear();
    ASSERT_EQ(ts_format_to_page(3), 3);
    // This is the reference for the two comparisons further down. It was reached by going back
    // from the last page, so it already depends on the flow position recorded for page 3.
    std::vector<DrvComposition> page3 = last_compositions();
    ASSERT_FALSE(page3.empty());

    // pages_composed is a running total, so the test compares the difference over one call and not
    // the value itself.
    uint32_t before = g_drv.pages_composed;
    composed.clear();
    EXPECT_EQ(ts_format_to_page(1), 1);
    EXPECT_EQ(g_drv.pages_composed, before + 1) << "only the page shown is composed";
    for (const DrvComposition &c : composed)
        EXPECT_EQ(c.page, page_at(1));

    // Forget the pages from 3 on: page 3 is composed again from page 2's
    // recorded end.
    cur_page_no = 2;
    composed.clear();
    ASSERT_EQ(ts_format_to_page(3), 3);
    std::vector<DrvComposition> again = last_compositions();
    ASSERT_EQ(again.size(), page3.size());
    for (size_t i = 0; i < again.size(); i++) {
        EXPECT_EQ(again[i].frame, page3[i].frame);
        EXPECT_TRUE(again[i].lines == page3[i].lines) << "frame " << i;
    }
    // And from the first page.
    cur_page_no = -1;
    composed.clear();
    ASSERT_EQ(ts_format_to_page(3), 3);
    // The walk from the start records the pages before page 3 as well, so the compositions of page
    // 3 are picked out before they are compared.
    std::vector<DrvComposition> fresh;
    for (const DrvComposition &c : last_compositions())
        if (c.page == page_at(3))
            fresh.push_back(c);
    ASSERT_EQ(fresh.size(), page3.size());
    for (size_t i = 0; i < fresh.size(); i++)
        EXPECT_TRUE(fresh[i].lines == page3[i].lines) << "frame " << i;
    // The call returns 0 for TS_PAGE_LAST although the walk gets to the end, so the counter is
    // what tells which page was reached.
    EXPECT_EQ(view_redraw(TS_PAGE_LAST, 0, 1), 0);
    EXPECT_EQ(g_drv.counter, last);
}

TEST_F(DriverTest, ATargetBeyondTheLastPageEndsThereAfterAddingPagesForTheTextLeft) {
    std::vector<MEMHANDLE> blocks = random_flow(60, 3);
    NEARPTR entry = chapter(blocks[0]);
    // The chapter starts with a single page, which makes the pages found afterwards the ones the
    // driver added on its way.
    ASSERT_EQ(pages().size(), 1u);
    int reached = ts_format_to_page(500);
    EXPECT_GT(reached, 1);
    EXPECT_LT(reached, 500);
    EXPECT_EQ(pages().size(), (size_t)reached + 1);
    EXPECT_EQ(cur_page_no, reached);
    EXPECT_EQ(cur_page, page_at(reached));
    EXPECT_TRUE(SetOnce(ranges_of(last_compositions()), blocks, true));
    EXPECT_EQ(flow_file_pos(entry).block, 0);
    EXPECT_EQ(view_redraw(500, 0, 1), 0) << "the page asked for was not reached";
    // view_redraw returns 1 when the page asked for is the one reached, and 0 when the walk ended
    // before it, as with 500 above. This second walk goes over unchanged text and must leave the
    // page list at its length.
    EXPECT_EQ(view_redraw(reached - 1, 0, 1), 1);
    EXPECT_EQ(pages().size(), (size_t)reached + 1) << "no page is added twice";
}

TEST_F(DriverTest, TextThatShrinksDropsTrailingPagesButAPageWithAFrameOfItsOwnStays) {
    std::vector<MEMHANDLE> blocks = random_flow(80, 5);
    chapter(blocks[0]);
    int last = ts_format_to_page(TS_PAGE_LAST);
    ASSERT_GT(last, 3);
    NEARPTR keep = page_at(last);
    NEARPTR own = frame(600, 600, 1000, 1000);
    // This frame is what saves the page: pages that have nothing but their share of the main flow
    // are dropped once that share is gone.
    page_add_frame(keep, own); // an empty frame of that page's own
    // The text shrinks to one paragraph, which fits on the first page.
    mem_h_set_next(blocks[0], 0);
    EXPECT_EQ(view_redraw(0, 0, 3), 0) << "the page shown before is gone";
    int now = ts_format_to_page(TS_PAGE_LAST);
    // Page 0 holds the paragraph that is left. The page that used to be last has moved up to
    // number 1, because the pages between the two had no frames of their own and were dropped.
    EXPECT_EQ(now, 1);
    ASSERT_EQ(pages().size(), 2u);
    EXPECT_EQ(page_at(1), keep);
    EXPECT_TRUE(has(frames_of(keep), own));
    EXPECT_EQ(rd(frame_host(page_frame())->lines), 0u) << "the kept page shows no more of the main flow";
    EXPECT_EQ(rd(page_start_pos(keep).block), 0);
    // The page frame is empty on the kept page because the flow is used up, which must not be
    // taken for a frame too small for its text.
    EXPECT_EQ(alert_rec_count_number(MSG_FRAME_FORCED), 0);
}

TEST_F(DriverTest, TwoFramesOnOnePageShowingOneFileContinueEachOther) {
    std::vector<MEMHANDLE> blocks = random_flow(60, 7);
    NEARPTR entry = chapter(blocks[0]);
    // A second frame of the same file lies over the page frame's lower part.
    NEARPTR second = text_frame(page_list, entry, 600, 2000, 3000, 1000);
    std::vector<MDLRECT> invalidated;
    g_model.on_screen = 1;
    // The view is far larger than the page, so clipping leaves the rectangles whole and the second
    // frame's can be looked for with its exact position and size below.
    ts_driver_hooks.view_rect = [](void *, MDLRECT *out) { *out = MDLRECT{0, 0, 30000, 30000}; };
    // The hook cannot capture the local vector, so it reaches it through this static pointer,
    // which is set again on each run of the test.
    static std::vector<MDLRECT> *seen;
    seen = &invalidated;
    ts_driver_hooks.invalidate = [](void *, const MDLRECT *r) { seen->push_back(*r); };
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR pf = page_frame();
    std::vector<DrvLine> first = lines_of(pf), next = lines_of(second);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(next.empty());
    // Depths count in eighths of the unit used for frame positions: the second frame's top at 2000
    // is depth 16000, and the baselines of the page frame must all lie above it.
    for (const DrvLine &l : first)
        EXPECT_LT(l.depth, 2000 * 8) << "the page frame's text runs around the second frame";
    TSFLOW e = frame_end_pos(pf), s = frame_start_pos(second);
    EXPECT_EQ(s.block, e.block);
    EXPECT_EQ(s.offset, e.offset);
    EXPECT_EQ(next.front().block, s.block) << "the second frame's lines begin at its start";
    EXPECT_EQ(next.front().start, s.offset);
    // When the break falls between two paragraphs, the second frame starts in another block than
    // the one the first frame's last line came from, and their offsets have nothing to do with
    // each other.
    if (first.back().block == s.block) {
        EXPECT_EQ(first.back().end, s.offset) << "where the first frame's lines end";
    }
    TSFLOW pe = page_end_pos(page_list), se = frame_end_pos(second);
    EXPECT_EQ(pe.block, se.block) << "the page ends where its last frame of the main flow ends";
    EXPECT_EQ(pe.offset, se.offset);
    bool redrawn = false;
    for (const MDLRECT &r : invalidated)
        redrawn |= r.x == 600 && r.y == 2000 && r.w == 3000 && r.h == 1000;
    EXPECT_TRUE(redrawn) << "the continuing frame is redrawn when its start moves";
    // The next page starts where the second frame ended.
    ASSERT_EQ(ts_format_to_page(1), 1);
    TSFLOW p1 = page_start_pos(page_at(1));
    EXPECT_EQ(p1.block, se.block);
    EXPECT_EQ(p1.offset, se.offset);
    // Going back positions the flow from the recorded starts: page 0 comes
    // out as before.
    composed.clear();
    ASSERT_EQ(ts_format_to_page(0), 0);
    EXPECT_TRUE(lines_of(pf) == first);
    EXPECT_TRUE(lines_of(second) == next);
}

TEST_F(DriverTest, RepeatingFramesShowOnTheirSidesMirroredOnRightPages) {
    // With the first page on the left, even page numbers are left pages and odd ones right pages,
    // which the checks in the loop rely on.
    chapter_flags = 0x0020 | CHF_DOUBLE_SIDED | CHF_FIRST_LEFT;
    std::vector<MEMHANDLE> blocks = random_flow(120, 11);
    chapter(blocks[0]);
    NEARPTR running = text_entry(para(words(6), body));
    NEARPTR left_only = frame(1000, 100, 2000, 400);
    frame_host(left_only)->kind = FK_TEXT;
    frame_host(left_only)->file_entry = running;
    frame_host(left_only)->flags = FF_REPEAT_LEFT;
    NEARPTR both = frame(1000, 3100, 2000, 400);
    frame_host(both)->flags = FF_REPEAT_LEFT | FF_REPEAT_RIGHT;
    page_repeat_table[3] = left_only; // slot 4
    page_repeat_table[4] = both;      // slot 5
    pages_up_to(3);
    // Slots count from 1 while table index and mask bit count from 0: slot 5 is
    // page_repeat_table[4] and bit 4 of the page's repeat mask.
    page_host(page_at(2))->repeat = PAGE_REPEAT_ALL & ~(1u << 4); // no slot 5 on page 2
    ts_chapter.hf_enable = 1 | 8;                                 // left header, right footer
    static std::vector<std::pair<NEARPTR, int>> built;
    built.clear();
    // Each call is recorded, but only the left header gets a frame. header_frame is read when the
    // hook runs, so it is enough that it is assigned below, before the first page is formatted.
    ts_driver_hooks.hdr_build_frame = [](void *, NEARPTR page, int def) {
        built.push_back({page, def});
        if (def == HF_LEFT_HEADER)
            page_add_frame(page, header_frame);
    };
    header_frame = frame(600, 0, 3000, 90);
    frame_host(header_frame)->kind = FK_HEADER_FOOTER;
    std::vector<DrvLine> running_lines;
    for (int k = 0; k < 4; k++) {
        built.clear();
        composed.clear();
        ASSERT_EQ(ts_format_to_page(k), k);
        bool left = k % 2 == 0;
        EXPECT_EQ(g_drv.left, left) << k;
        std::vector<NEARPTR> fs = frames_of(page_at(k));
        EXPECT_EQ(has(fs, left_only), left) << k;
        EXPECT_EQ(has(fs, both), k != 2) << k;
        if (k != 2) {
            // The right page mirrors the position across a width of 10200: 10200 - 2000 for the
            // frame - 1000 for its margin gives x = 7200. The change is made in the frame record
            // itself, so going back to a left page has to restore 1000.
            EXPECT_EQ(rd(frame_host(both)->x), left ? 1000 : 10200 - 2000 - 1000) << k;
        }
        // Two definitions are enabled, but a page asks just for the one of its own side: the
        // header on pages 0 and 2, the footer on pages 1 and 3. The list is cleared for each page,
        // so a repeated call would show as a second entry.
        ASSERT_EQ(built.size(), 1u) << k;
        EXPECT_EQ(built[0].first, page_at(k));
        EXPECT_EQ(built[0].second, left ? HF_LEFT_HEADER : HF_RIGHT_FOOTER);
        if (left) {
            // A repeating frame of its own file shows it from the beginning
            // on every page.
            std::vector<DrvLine> l = lines_of(left_only);
            ASSERT_FALSE(l.empty());
            if (running_lines.empty())
                running_lines = l;
            EXPECT_TRUE(l == running_lines) << k;
        }
    }
    // Left again: the repeating frames are taken off the right page and put
    // back where they were.
    ASSERT_EQ(ts_format_to_page(0), 0);
    EXPECT_FALSE(has(frames_of(page_at(3)), both));
    EXPECT_EQ(rd(frame_host(both)->x), 1000);
    EXPECT_TRUE(has(frames_of(page_at(0)), both));
    EXPECT_TRUE(has(frames_of(page_at(0)), header_frame));
    EXPECT_FALSE(has(frames_of(page_at(2)), header_frame)) << "the header frame left the page with it";
}

TEST_F(DriverTest, PageNumbersCountFromTheChapterBaseAndRestart) {
    struct Case {
        // start and flags fill the chapter's page counter; run_on is the number reached before
        // this chapter, with -1 for none; restart_at is the page that restarts, with -1 for none.
        // The shown number is the base plus the pages counted since: a start of 4 shows 5 on page
        // 0, and a run_on of 10 shows 11.
        uint16_t start, flags;
        int32_t run_on;
        int restart_at;
        std::vector<int> shown;
        uint16_t stored;
        uint8_t changed;
    } cases[] = {
        {0, 0, -1, 2, {1, 2, 1, 2, 3}, 0, 0},        // a restart on page 2 at base 0
        {4, 0, -1, -1, {5, 6, 7, 8, 9}, 4, 0},       // the stored start
        {4, 0, 10, -1, {11, 12, 13, 14, 15}, 10, 1}, // numbering runs on from the previous chapter
        {4, CHP_COUNTER_RESTART, 10, -1, {5, 6, 7, 8, 9}, 4, 0}, // unless the chapter restarts itself
        {0, 0, 20, 3, {21, 22, 23, 1, 2}, 20, 1},                // a page restart within the running count
    };
    for (const Case &c : cases) {
        new_chapter();
        chapter_flags = 0x0020 | CHF_DOUBLE_SIDED | CHF_FIRST_LEFT;
        chapter_set.counters[CHP_COUNTER_PAGE] = CHPCOUNTER{(uint8_t)c.flags, c.start};
        ts_chapter.run_on = c.run_on;
        // Cleared by hand because the checks below expect it to be set only where run_on replaces
        // the stored start: 4 becomes 10 with changed at 1, whereas a counter that restarts itself
        // keeps its 4 and leaves changed at 0.
        ts_chapter.changed = 0;
        chapter(para("abcd", body));
        frame_host(page_frame())->file_entry = 0; // pages without text: none are added or dropped
        pages_up_to(5);
        if (c.restart_at >= 0) {
            page_data(page_at(c.restart_at))->page_flags = PAGE_RESTART;
            page_data(page_at(c.restart_at))->restart_base = 0;
        }
        for (int k = 0; k < 5; k++) {
            ASSERT_EQ(ts_format_to_page(k), k);
            EXPECT_EQ(page_shown_number(), c.shown[(size_t)k]) << "start " << c.start << " page " << k;
            EXPECT_EQ(g_drv.left, k % 2 == 0);
        }
        EXPECT_EQ(rd(chapter_set.counters[CHP_COUNTER_PAGE].value), c.stored);
        // A chapter counts as changed only if the stored counter got a new value; a restart on a
        // page alters the numbers shown but not the counter.
        EXPECT_EQ(ts_chapter.changed, c.changed);
        // Back to the first page: the numbers are counted again from there.
        ASSERT_EQ(ts_format_to_page(1), 1);
        EXPECT_EQ(page_shown_number(), c.shown[1]);
    }
}

TEST_F(DriverTest, PagesAddedAfterARestartNumberOnFromIt) {
    std::vector<MEMHANDLE> blocks = random_flow(60, 2);
    chapter(blocks[0]);
    page_data(page_list)->page_flags = PAGE_RESTART | 3; // restart at 0, number style 3
    int last = ts_format_to_page(TS_PAGE_LAST);
    ASSERT_GT(last, 2);
    for (int k = 1; k <= last; k++) {
        // The low bits hold the number style and an added page takes them over from the page
        // before it, without the restart bit. Were that bit carried along too, each added page
        // would show 1 again instead of k + 1.
        EXPECT_EQ(rd(page_data(page_at(k))->page_flags), 3) << "the style carries over, the restart does not";
        ASSERT_EQ(ts_format_to_page(k), k);
        EXPECT_EQ(page_shown_number(), k + 1);
    }
}

TEST_F(DriverTest, BoxTextFramesShowTheirObjectsTextWhileThePageIsComposed) {
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < 12; i++)
        blocks.push_back(para(words(30, i), body));
    chapter(flow(blocks));
    pages_up_to(2);
    // A drawing frame on page 0 with a line and a box-text object.
    NEARPTR owner = frame(600, 600, 3000, 2400);
    frame_host(owner)->kind = FK_DRAWING;
    // The drawing frame lies over the page frame's column; with this flag the text does not run
    // around it, which the check for lines beside the box depends on.
    frame_host(owner)->flags = FF_NO_RUNAROUND;
    page_add_frame(page_list, owner);
    // The store is a head of two 16-bit offsets followed by two records of 24 bytes, which puts
    // the records at 4 and 28 and makes 52 bytes in all. The allocation is given the address of
    // the owner's drawings field and leaves its result there, as the check after it demands.
    FARPTR store = mem_far_calloc(near_far((NEARPTR)(owner + offsetof(FRAMEREC, drawings))), 4 + 24 + 24);
    ASSERT_NE(store, 0u);
    ASSERT_EQ(rd(frame_host(owner)->drawings), store);
    uint8_t *s = far_host(store, 52);
    MEMHANDLE text = para(words(8), body);
    wr16(s, 4);      // first object
    wr16(s + 2, 28); // last
    // The first two members chain the records by their offsets in the store, next and then
    // previous, with 0 at either end: the line at 4 points on to 28, the box at 28 points back to
    // 4. The head's two offsets must agree with this chain.
    GOBJ line{28, 0, 130, 6, {0, 0, 500, 500}, {0, 1, 4, 0, 4, 1}, 0, 0};
    // The corners are given in reverse order, relative to the owner at 600, 600. The frame must
    // come out sorted and in page coordinates: x = 600 + 100 = 700, w = 1600 - 100 = 1500, y = 600
    // + 700 = 1300, h = 1300 - 700 = 600.
    GOBJ box{0, 4, GOBJ_BOXTEXT, 6, {1600, 1300, 100, 700}, {0, 1, 4, 0, 0x85, 3}, text, 0};
    memcpy(s + 4, &line, sizeof line);
    memcpy(s + 28, &box, sizeof box);
    // Of the two objects only the box text counts; the line is passed over.
    ASSERT_EQ(gobj_for_each_boxtext(owner, nullptr, nullptr), 1);

    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR bf = 0;
    for (NEARPTR f : frames_of(page_list))
        if (frame_is_boxtext(f))
            bf = f;
    ASSERT_NE(bf, 0);
    FRAMEREC *fr = frame_host(bf);
    EXPECT_EQ(rd(fr->kind), FK_BOXTEXT);
    EXPECT_EQ(rd(fr->x), 700);
    EXPECT_EQ(rd(fr->y), 1300);
    EXPECT_EQ(rd(fr->w), 1500);
    EXPECT_EQ(rd(fr->h), 600);
    EXPECT_EQ(rd(fr->text), text);
    EXPECT_TRUE(rd(fr->flags) & FF_NO_RUNAROUND);
    FRAMEATTR *a = frame_attr(bf);
    // The pattern is taken from the object's 0x85 without its top bit, which leaves 5; the colour
    // is the byte after it.
    EXPECT_EQ(rd(a->bg_pattern), 5);
    EXPECT_EQ(rd(a->bg_colour), 3);
    // A box-text frame keeps the way back to its object in the grid fields: grid_h is the object's
    // offset in the store and grid_v the frame that owns the store.
    EXPECT_EQ(rd(a->grid_h), 28);
    EXPECT_EQ(rd(a->grid_v), owner);
    EXPECT_EQ(rd(gobj_at(owner, 28)->frame), bf);
    std::vector<DrvLine> l = lines_of(bf);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front().block, text);
    EXPECT_EQ(l.front().start, 0);
    // The box covers 1300 to 1300 + 600 = 1900. A page frame baseline between the two, in eighths,
    // shows that the text runs on under it.
    bool beside = false;
    for (const DrvLine &pl : lines_of(page_frame()))
        beside |= pl.depth > 1300 * 8 && pl.depth < 1900 * 8;
    EXPECT_TRUE(beside) << "the box does not cut the page frame's text";

    // Leaving the page gives the object its text back and frees the frame.
    ASSERT_EQ(ts_format_to_page(1), 1);
    EXPECT_EQ(rd(gobj_at(owner, 28)->frame), 0);
    EXPECT_EQ(rd(gobj_at(owner, 28)->text), text);
    for (NEARPTR f : frames_of(page_list))
        EXPECT_FALSE((frame_host(f)->kind & FK_KIND_MASK) == FK_CAPTION);

    // A refresh after the object moved takes its new box and asks for a
    // new composition.
    NEARPTR again = boxtext_frame_make(page_list, owner, 28);
    ASSERT_NE(again, 0);
    // geom[3] is the second corner's y. Moving it from 700 to 900 gives y = 600 + 900 = 1500 and h
    // = 1300 - 900 = 400.
    gobj_at(owner, 28)->geom[3] = 900;
    boxtext_frame_refresh(again);
    EXPECT_EQ(rd(frame_host(again)->y), 1500);
    EXPECT_EQ(rd(frame_host(again)->h), 400);
    EXPECT_TRUE(rd(frame_host(again)->kind) & FK_RECOMPOSE);
    // Detaching hands the text back to the object and comes before the frame is taken off the page
    // and freed, so that the object can be shown again, as it is right below. boxtext_frame_drop,
    // used further down, gives the text up instead.
    boxtext_frame_detach(again);
    EXPECT_EQ(rd(gobj_at(owner, 28)->text), text);
    page_remove_frame(page_list, again);
    frame_free(again);

    // Dropping a box-text frame frees the object's text as well.
    NEARPTR made = boxtext_frame_make(page_list, owner, 28);
    ASSERT_NE(made, 0);
    // Records start at 4 and 28, so offset 12 lies inside the first one and names no object.
    EXPECT_EQ(boxtext_frame_make(page_list, owner, 12), 0) << "no object there";
    boxtext_frame_drop(made);
    EXPECT_EQ(rd(gobj_at(owner, 28)->text), 0);
    EXPECT_EQ(rd(gobj_at(owner, 28)->frame), 0);
    page_remove_frame(page_list, made);
    frame_free(made);
}

TEST_F(DriverTest, FreeingADrawingFrameFreesItsBoxTextsAndTheirFrames) {
    chapter(flow({para(words(30), body)}));
    NEARPTR owner = frame(600, 600, 3000, 2400);
    frame_host(owner)->kind = FK_DRAWING;
    page_add_frame(page_list, owner);
    FARPTR store = mem_far_calloc(near_far((NEARPTR)(owner + offsetof(FRAMEREC, drawings))), 4 + 24 + 24);
    ASSERT_NE(store, 0u);
    uint8_t *s = far_host(store, 52);
    MEMHANDLE shown = para(words(8), body), kept = para(words(5), body);
    wr16(s, 4);
    wr16(s + 2, 28);
    GOBJ a{28, 0, GOBJ_BOXTEXT, 6, {100, 100, 800, 700}, {0, 1, 4, 0, 0, 0}, shown, 0};
    GOBJ b{0, 4, GOBJ_BOXTEXT, 6, {1600, 1300, 100, 700}, {0, 1, 4, 0, 0, 0}, kept, 0};
    memcpy(s + 4, &a, sizeof a);
    memcpy(s + 28, &b, sizeof b);
    // One object's text is shown by a frame on the page, the other's is not.
    NEARPTR bf = boxtext_frame_make(page_list, owner, 4);
    // Both texts must exist before the owner is freed, or the null addresses checked afterwards
    // would prove nothing.
    ASSERT_NE(bf, 0);
    ASSERT_EQ(rd(frame_host(bf)->text), shown);
    ASSERT_NE(mem_h_addr(shown), nullptr);
    ASSERT_NE(mem_h_addr(kept), nullptr);
    page_remove_frame(page_list, owner);
    frame_free(owner);
    EXPECT_EQ(mem_h_addr(shown), nullptr) << "the shown text is given back";
    EXPECT_EQ(mem_h_addr(kept), nullptr) << "the text of the object without a frame too";
    // The frame outlives its object here, so its text field has to be cleared; otherwise it would
    // go on naming a handle that has been given back.
    EXPECT_EQ(rd(frame_host(bf)->text), 0) << "the box-text frame no longer names the freed text";
    // Freeing the owner leaves the box-text frame itself on the page, so it is still taken off and
    // freed here.
    page_remove_frame(page_list, bf);
    frame_free(bf);
}

TEST_F(DriverTest, APageFrameThatTakesNothingStopsTheDriverWithAnAlert) {
    chapter(para(words(20), body));
    FRAMEREC *pf = frame_host(page_frame());
    pf->w = 1000;
    pf->h = 60; // lower than one line
    // The frame's columns are worked out from its size, so they have to be recalculated after w
    // and h are written directly.
    frame_recalc_columns(page_frame());
    int reached = ts_format_to_page(TS_PAGE_LAST);
    // The frame takes no line, so the text left never gets shorter, and adding pages for it would
    // go on without end. The bound leaves room for a few attempts; what counts is that the walk
    // stops and reports it once.
    EXPECT_LT(reached, 5);
    EXPECT_EQ(pages().size(), (size_t)reached + 1);
    EXPECT_EQ(alert_rec_count_number(MSG_FRAME_FORCED), 1);
}

TEST_F(DriverTest, ALineTallerThanThePageFrameIsForcedInWithAnAlert) {
    TAGREC t = base_tag();
    t.line_spacing = 3000 * 8; // taller than the frame
    // At a width of 1000 two words fit on a line, so the six words make three lines. Each is
    // forced onto a page of its own, which gives pages 0 to 2 and three alerts.
    chapter(para(words(6), make_tag(t)));
    FRAMEREC *pf = frame_host(page_frame());
    pf->w = 1000;
    pf->h = 2400;
    frame_recalc_columns(page_frame());
    int reached = ts_format_to_page(TS_PAGE_LAST);
    EXPECT_EQ(reached, 2) << "one forced line a page";
    EXPECT_EQ(alert_rec_count_number(MSG_FRAME_FORCED), 3);
    // While search and replace runs the forced frames stay quiet.
    alert_rec_clear();
    g_drv.search_running = 1;
    view_redraw(0, 0, 3);
    EXPECT_EQ(ts_format_to_page(TS_PAGE_LAST), 2);
    EXPECT_EQ(alert_rec_count_number(MSG_FRAME_FORCED), 0);
    // g_drv is global, so the flag is put back to keep it from silencing alerts in whatever runs
    // next.
    g_drv.search_running = 0;
}

TEST_F(DriverTest, AFarTargetOnScreenPollsTheAbortCheck) {
    std::vector<MEMHANDLE> blocks = random_flow(100, 6);
    chapter(blocks[0]);
    g_model.on_screen = 1;
    static int polls, stop_at;
    static std::vector<int> busy;
    polls = 0;
    stop_at = 3;
    busy.clear();
    // The walk polls as it goes from page to page. The third poll returns 1, and the walk ends
    // there with page 2 as the current page.
    ts_driver_hooks.abort_check = [](void *) { return ++polls >= stop_at ? 1 : 0; };
    // The hook is told 1 at the start of a long walk and 0 at its end. g_drv.formatting already
    // has the new value when the hook is called, and the end is reported after an abort as well.
    ts_driver_hooks.formatting = [](void *, int on) {
        busy.push_back(on);
        EXPECT_EQ(g_drv.formatting, on ? 1 : 0);
    };
    int reached = ts_format_to_page(50);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(reached, 2) << "the walk stops at the page reached";
    EXPECT_EQ(cur_page_no, 2);
    EXPECT_EQ(cur_page, page_at(2));
    EXPECT_EQ(busy, (std::vector<int>{1, 0}));
    EXPECT_EQ(g_drv.formatting, 0);
    // A target near the current page is not polled.
    polls = 0;
    // A single poll would now stop the walk, so reaching page 4 from page 2 confirms that there
    // was none.
    stop_at = 1;
    EXPECT_EQ(ts_format_to_page(4), 4);
    EXPECT_EQ(polls, 0);
}

TEST_F(DriverTest, RedrawingOneFrameRecomposesItAndRepaintsItsRectangle) {
    std::vector<MEMHANDLE> blocks = random_flow(40, 8);
    chapter(blocks[0]);
    ASSERT_EQ(ts_format_to_page(0), 0);
    std::vector<DrvLine> before = lines_of(page_frame());
    g_model.on_screen = 1;
    static std::vector<MDLRECT> seen;
    seen.clear();
    // The view ends at 2000 in both directions and the page frame starts at 600, so the part to
    // repaint is 2000 - 600 = 1400 wide and high.
    ts_driver_hooks.view_rect = [](void *, MDLRECT *out) { *out = MDLRECT{0, 0, 2000, 2000}; };
    ts_driver_hooks.invalidate = [](void *, const MDLRECT *r) { seen.push_back(*r); };
    composed.clear();
    EXPECT_EQ(view_redraw(0, 0, 2), 1);
    // The page is already composed, yet the frame is composed once more; with unchanged text it
    // has to give the same lines.
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].frame, page_frame());
    EXPECT_TRUE(composed[0].lines == before);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 600);
    EXPECT_EQ(seen[0].y, 600);
    EXPECT_EQ(seen[0].w, 1400) << "clipped to the view";
    EXPECT_EQ(seen[0].h, 1400);
    // Off screen nothing is repainted.
    g_model.on_screen = 0;
    seen.clear();
    view_redraw(0, 0, 2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(DriverTest, AFrameTooBigForTheLineNodesIsRetriedOnceThenAlerts) {
    std::vector<MEMHANDLE> blocks;
    for (int i = 0; i < 60; i++)
        blocks.push_back(para(words(40, i), body));
    chapter(para(words(30), body));
    NEARPTR other = text_entry(flow(blocks));
    // A frame of three tall columns beside the page: more lines than the
    // node store holds without expanded memory.
    NEARPTR big = text_frame(page_list, other, 4000, 0, 9000, 30000, 3);
    ASSERT_EQ(ts_format_to_page(0), 0);
    // Between the two attempts the other frames give up their lines to make room. The alert
    // belongs to the second failure, so the count is 1 and not 2.
    EXPECT_EQ(alert_rec_count_number(MSG_NO_LINE_NODES), 1);
    EXPECT_NE(rd(frame_host(big)->lines), 0u) << "the frame keeps what was composed";
    EXPECT_EQ(rd(frame_host(page_frame())->lines), 0u) << "the other frames gave their lines back";
    // A frame that gave its lines away is marked, so that it is composed again before it is
    // needed.
    EXPECT_TRUE(rd(frame_host(page_frame())->kind) & FK_RECOMPOSE);
    TSFLOW end = frame_end_pos(big);
    EXPECT_NE(end.block, 0) << "the text left goes on in the next frame of the file";
}

TEST_F(DriverTest, FramesAnchoredInTheTextComeOntoThePage) {
    std::string anchored = "abcd ";
    // Built from a list of characters because it contains a zero byte, at which a C string literal
    // would end.
    anchored += std::string{26, 8, 0, 4};
    anchored += "Fig1[-]";
    anchored += char(27);
    anchored += " efgh";
    chapter(flow({para(words(10), body), para(anchored, body), para(words(10), body)}));
    pages_up_to(2);
    NEARPTR fig = frame(1000, 1000, 300, 400);
    frame_host(fig)->flags = FF_HAS_CAPTION;
    NEARPTR cap = frame(1000, 1400, 300, 200);
    frame_host(cap)->kind = FK_CAPTION;
    page_add_frame(page_at(1), fig);
    page_link_frame(page_at(1), cap, fig, 1);
    ASSERT_EQ(frame_caption_of(fig), cap);
    static TSITEMHOST items;
    // The text names the frame as Fig1, and the size returned matches the 300 by 400 frame made
    // above. Other names return 0, for not found.
    items = TSITEMHOST{nullptr,
                       [](void *, const char *name, TSINLINE *out) {
                           if (std::string(name) != "Fig1")
                               return 0;
                           *out = TSINLINE{300, 400, 0, 0};
                           return 1;
                       },
                       nullptr, nullptr, nullptr};
    ts_set_item_host(&items);
    static NEARPTR target;
    target = fig;
    ts_driver_hooks.anchored_frame = [](void *, MEMHANDLE, const RUNREC *) { return target; };
    ASSERT_EQ(ts_format_to_page(0), 0);
    std::vector<NEARPTR> here = frames_of(page_list);
    // The frame and its caption are moved, not copied: both must be on page 0, next to each other,
    // and page 1 must be left with a frame count of 0.
    auto at = std::find(here.begin(), here.end(), fig);
    ASSERT_NE(at, here.end());
    ASSERT_NE(at + 1, here.end());
    EXPECT_EQ(*(at + 1), cap) << "the caption frame comes along, right after its frame";
    EXPECT_FALSE(has(frames_of(page_at(1)), fig));
    EXPECT_FALSE(has(frames_of(page_at(1)), cap));
    EXPECT_EQ(rd(page_data(page_at(1))->frame_count), 0);
    // The item host is a global setting and would otherwise stay in force after this test.
    ts_set_item_host(nullptr);
}

TEST_F(DriverTest, TheFootnoteStepRunsForThePageFrameUntilTheFootnotesFit) {
    chapter_flags |= CHF_FOOTNOTES;
    chapter(flow({para(words(12), body), para(words(12), body)}));
    struct Footnotes {
        std::vector<uint16_t> sized;
        // The step answers 2, for not fitting yet, until it has been called fit_after times, and
        // then 0. With 1 the first call already fits.
        int steps = 0, fit_after = 1;
        uint16_t carry_seen = 0xFFFF;
    };
    static Footnotes fn;
    fn = Footnotes{};
    ts_driver_hooks.footnote_size = [](void *, NEARPTR, uint16_t h) { fn.sized.push_back(h); };
    ts_driver_hooks.footnotes_pending = [](void *, NEARPTR) { return 1; };
    ts_driver_hooks.footnote_step = [](void *, NEARPTR page, NEARPTR, int) {
        fn.steps++;
        // The first page leaves a carry block behind, and a step on a later page notes what the
        // driver handed over. A carry_seen still at 0xFFFF would mean that no step ran there.
        if (page == page_list)
            page_data(page)->carry_block = 77; // footnote text goes on overleaf
        else
            fn.carry_seen = g_drv.carry_block;
        return fn.steps >= fn.fit_after ? 0 : 2;
    };
    page_data(page_list)->foot_height = 600;
    ASSERT_EQ(ts_format_to_page(0), 0);
    EXPECT_EQ(fn.sized, (std::vector<uint16_t>{600}));
    EXPECT_EQ(fn.steps, 1);
    EXPECT_EQ(composed.size(), 2u) << "composed, the step, composed again";
    // The carried footnote text needs a page of its own.
    ASSERT_EQ(ts_format_to_page(TS_PAGE_LAST), 1);
    EXPECT_EQ(fn.carry_seen, 77);
    // A step that never reports a fit ends after a bounded number of passes.
    fn = Footnotes{};
    fn.fit_after = 1000000;
    composed.clear();
    ts_format_to_page(0);
    EXPECT_GT(fn.steps, 1);
    // Each step that does not fit calls for another composition, so the number of compositions
    // shows whether the passes are limited.
    EXPECT_LT(composed.size(), 40u);
}

TEST_F(DriverTest, AFramesTypographyFlagsSetItsCompositionBits) {
    chapter(para(words(12), body));
    struct Case {
        uint16_t typo, flags_before, flags_after;
    } cases[] = {
        {0x0000, 0x00A0, 0x0000}, // without bit 4 both state bits go
        {0x0010, 0x0000, 0x0020}, // bit 4: bit 5 set while bit 7 is clear
        {0x0010, 0x0080, 0x0080}, // and cleared while it is set
    };
    for (const Case &c : cases) {
        frame_attr(page_frame())->frame_flags = c.typo;
        frame_host(page_frame())->flags = c.flags_before;
        view_redraw(0, 0, 3);
        // 0x00A0 selects bits 5 and 7, the two that depend on bit 4 of the typography flags; other
        // flags of the frame are left out of the comparison.
        EXPECT_EQ(rd(frame_host(page_frame())->flags) & 0x00A0, c.flags_after) << c.typo;
    }
}

TEST_F(DriverTest, WhileAnEquationIsEditedOnlyItsFrameIsComposed) {
    std::vector<MEMHANDLE> blocks = random_flow(40, 12);
    chapter(blocks[0]);
    ASSERT_GT(ts_format_to_page(3), 0);
    NEARPTR eq = frame(700, 700, 2000, 400);
    frame_host(eq)->kind = FK_CAPTION | FK_TEMPORARY;
    frame_host(eq)->text = para(words(4), body);
    page_add_frame(cur_page, eq);
    g_drv.eqn_frame = eq;
    composed.clear();
    // Page 0 is asked for, but while eqn_frame is set the driver stays on the current page, so the
    // counter ends at 3 and the equation's frame is the one composed.
    EXPECT_EQ(view_redraw(0, 0, 1), 1) << "formatted up to the current page";
    EXPECT_EQ(g_drv.counter, 3);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].frame, eq);
    EXPECT_TRUE(has(frames_of(cur_page), eq)) << "the temporary frame stays while it is edited";
    g_drv.eqn_frame = 0;
}

TEST_F(CpTest, AFixedPositionPlacesTheParagraphAtItsDepth) {
    TAGREC t = base_tag();
    t.flags2 = TAGF2_FIXED_POS;
    t.r216 = 1000;
    MEMHANDLE f = flow({para("abcd", body), para("efgh", make_tag(t))});
    set.fixed_positions = 1;
    compose({{0, 100, 1000, 5000, 0}}, f);
    ASSERT_EQ(g_cp.line_count, 2);
    // The position counts from the area's top: 100 for the area, 1000 from r216 and 120 down to
    // the first baseline give 1220, or 9760 in eighths. Without the option the paragraph takes the
    // next line, 150 below the first: 370, or 2960.
    EXPECT_EQ(g_cp.lines[1].depth, (100 + 1000 + 120) * 8);
    set.fixed_positions = 0;
    f = flow({para("abcd", body), para("efgh", make_tag(t))});
    compose({{0, 100, 1000, 5000, 0}}, f);
    EXPECT_EQ(g_cp.lines[1].depth, (100 + 120 + 150) * 8) << "without the option it follows on";
}

TEST_F(DriverTest, AFrameOverTheColumnKeepsItsGapInVerticalJustification) {
    // One paragraph with 10 units between its lines; a frame across the
    // page frame's column (3000 wide, 600..3000 deep) at 1000..1200 cuts the
    // column into two areas; the text ends well above the column's bottom.
    chapter_flags = 0x0020 | CHF_FIRST_LEFT;
    TAGREC t = base_tag();
    t.vj_between = 80;
    struct Case {
        const char *what;
        uint16_t gap_v;
        bool repeating;
        bool gap_takes_it;
    } cases[] = {
        {"a frame of the page with a vertical gap", 50, false, true},
        {"a frame without a vertical gap", 0, false, false},
        {"a repeating frame", 50, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty chapter. The repeat slots are emptied too, since a frame
        // left in one would show on the next case's page as well.
        page_list = 0;
        cur_page = 0;
        chp_file_list = 0;
        chp_file_count = 0;
        for (NEARPTR &slot : page_repeat_table)
            slot = 0;
        chapter(para(words(30), make_tag(t)));
        ts_chapter.vj_word = VJF_ON;
        ts_chapter.vj_spread = 60000;
        NEARPTR over = frame(600, 1000, 3000, 200);
        frame_attr(over)->gap_v = c.gap_v;
        if (c.repeating) {
            frame_host(over)->flags = FF_REPEAT_LEFT | FF_REPEAT_RIGHT;
            page_repeat_table[3] = over; // slot 4, on every page
        } else {
            page_add_frame(page_list, over);
        }
        struct Shift {
            uint8_t area;
            int shift;
        };
        static std::vector<Shift> shifts;
        shifts.clear();
        ts_driver_hooks.frame_composed = [](void *, NEARPTR, NEARPTR f) {
            // The hook runs for other frames too, and g_cp holds the lines of the frame just
            // composed, so it has to be read here and for the page frame alone.
            if (f != page_host(page_list)->page_frame)
                return;
            // The page frame may be composed more than once for a page; clearing the list first
            // keeps the lines of its last composition.
            shifts.clear();
            for (uint16_t i = 0; i < g_cp.line_count; i++)
                if (!g_cp.lines[i].marker)
                    shifts.push_back({g_cp.lines[i].area, ts_line_hdr(g_cp.lines[i].node)->shift});
        };
        ASSERT_EQ(ts_format_to_page(0), 0);
        EXPECT_TRUE(has(frames_of(page_list), over));
        ASSERT_GE(shifts.size(), 4u);
        ASSERT_EQ(shifts.front().area, 0);
        // The check needs lines both above and below the frame, or there would be no gap between
        // two areas to grow.
        ASSERT_NE(shifts.back().area, 0) << "lines below the frame";
        // Shifts add up down the column, so the last line's shift is the whole space that was
        // given out.
        int slack = shifts.back().shift;
        EXPECT_GT(slack, 0) << "the column is justified";
        for (size_t i = 0; i < shifts.size(); i++) {
            if (c.gap_takes_it) {
                // The gap beside the frame grows: the lines above stay, those
                // below all move by the whole slack.
                EXPECT_EQ(shifts[i].shift, shifts[i].area == 0 ? 0 : slack) << i;
            } else if (i > 0) {
                // Only the space between the lines grows, line by line.
                EXPECT_GT(shifts[i].shift, shifts[i - 1].shift) << i;
            }
        }
    }
}
