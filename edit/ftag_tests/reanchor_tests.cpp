// Re-Anchor Frames on composed pages: frames go to their anchors' pages,
// below or above the anchor's line, and an anchor that no frame carries is
// asked about; the scope and the answers come from a script.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "compose/compose.h"
#include "compose/driver.h"
#include "drv_fixture.h"
#include "hdr/hdr.h"
#include "hdr/reanchor.h"
#include "model/page.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "shell/lmalert.h"

namespace {

// Moves frames to the pages of their anchors on a real two-page composition, with the user's part
// played by two queues: answers waiting to be given and questions that were asked. The command
// reaches the page display through the callbacks in anchor_host, which here work on the page list
// and the composer directly. A test builds the flow, puts a frame on the first page, queues
// answers, runs the command and then recomposes to compare the frame's place with the anchor's
// line.
std::deque<int> g_answers;
std::vector<std::pair<int, std::string>> g_asked;

// Records the question before answering it, so a test can check both what was asked and how often.
// With no answers left it returns 1, the first button, because taking the front of an empty deque
// is undefined.
int scripted(void *, int, int number, const char *text) {
    g_asked.push_back({number, text});
    if (g_answers.empty())
        return 1;
    int a = g_answers.front();
    g_answers.pop_front();
    return a;
}

class ReanchorTest : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        // Static, because the alert code is given a pointer that is used long after SetUp has
        // returned.
        static const LMALERTSINK sink{scripted, nullptr, nullptr};
        alert_set_sink(&sink);
        g_answers.clear();
        g_asked.clear();
        anchor_host = ANCHORHOST{};
        // Gives the zero-based place of cur_page in the list, or 0 when it is not there.
        anchor_host.current_page = [] {
            int i = 0;
            for (NEARPTR p = page_list; p; p = page_host(p)->next, i++)
                if (p == cur_page)
                    return i;
            return 0;
        };
        // Walks n links from the first page. Past the end it returns 0 and leaves cur_page as it
        // was; otherwise it succeeds only if the composer really reached page n.
        anchor_host.show_page = [](int n) {
            NEARPTR p = page_list;
            for (int i = 0; p && i < n; i++)
                p = page_host(p)->next;
            if (!p)
                return 0;
            int reached = ts_format_to_page(n);
            cur_page = p;
            return reached == n ? 1 : 0;
        };
    }
    void TearDown() override {
        alert_set_sink(nullptr);
        anchor_host = ANCHORHOST{};
        DrvTest::TearDown();
    }
    MEMHANDLE anchor_para(const std::string &before, const std::string &name) {
        std::string b = before;
        // The stored length counts the type byte and the name. For "Fig[v]" it is 7, and the whole
        // item takes 4 + 6 + 1 = 11 bytes.
        uint16_t l = (uint16_t)(1 + name.size());
        // The braces build the string from single characters, so a zero high byte of the length is
        // kept and does not end it.
        b += std::string{(char)26, (char)(l & 0xFF), (char)(l >> 8), (char)ITEM_ANCHOR} + name +
             std::string(1, 27);
        MEMHANDLE h = para(b + " end of it", body);
        // The flag is added to those the block already has. The item was written in by hand, so
        // the block has to be marked here.
        mem_h_set_flags(h, (uint16_t)(mem_h_flags(h) | TB_ANCHORS));
        return h;
    }
    // A flow of two pages with the anchor paragraph well down the second.
    MEMHANDLE two_pages(const std::string &name, MEMHANDLE *anchor) {
        std::vector<MEMHANDLE> blocks;
        for (int i = 0; i < 30; i++)
            blocks.push_back(para("line " + std::to_string(i) + " of the flowing text", body));
        *anchor = anchor_para("the anchor ", name);
        blocks.insert(blocks.begin() + 24, *anchor);
        MEMHANDLE first = flow(blocks);
        chapter(first);
        pages_up_to(2);
        return first;
    }
    NEARPTR picture(NEARPTR page, const char *name, int16_t x, int16_t y) {
        NEARPTR f = frame(x, y, 1200, 600);
        frame_host(f)->kind = FK_IMAGE;
        snprintf(frame_attr(f)->anchor, sizeof frame_attr(f)->anchor, "%s", name);
        frame_attr(f)->gap_v = 60;
        page_add_frame(page, f);
        return f;
    }
    // The depth (1/1200 inch) of the page frame's line holding the block.
    int32_t line_depth(NEARPTR page, MEMHANDLE block) {
        // Going back to the first page and then emptying the record makes the later lookup see
        // fresh compositions, with text already moved by any frame. This leaves the composer at
        // the page asked for.
        ts_format_to_page(0);
        composed.clear();
        int n = 0;
        for (NEARPTR p = page_list; p && p != page; p = page_host(p)->next)
            n++;
        ts_format_to_page(n);
        for (const DrvComposition &c : last_compositions())
            if (c.page == page)
                for (const DrvLine &l : c.lines)
                    if (l.block == block)
                        return l.depth / 8;
        return -1;
    }
    int16_t column_left(NEARPTR page) { return frame_host(page_host(page)->page_frame)->x; }
};

// The anchor is written "Fig[v]" and the frame carries "fig": the bracketed part gives the
// placement and is not compared, and case makes no difference.
TEST_F(ReanchorTest, AFrameGoesBelowItsAnchorsLineOnTheAnchorsPage) {
    MEMHANDLE anchor = 0;
    two_pages("Fig[v]", &anchor);
    ASSERT_GE(line_depth(page_at(1), anchor), 0) << "the anchor is composed on the second page";
    // The frame stood at the column's left edge, on the first page.
    NEARPTR f = picture(page_at(0), "fig", column_left(page_at(0)), 700);
    cur_page = page_at(0);
    g_answers = {2}; // all pages
    ASSERT_EQ(anchor_reanchor_command(), 1);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].first, MSG_ANCHOR_SCOPE);
    EXPECT_FALSE(page_has_frame(page_at(0), f));
    ASSERT_TRUE(page_has_frame(page_at(1), f));
    EXPECT_EQ(rd(frame_host(f)->x), column_left(page_at(1)));
    EXPECT_EQ(cur_page, page_at(0)) << "the page shown before is shown again";
    // Measured again after the command, since the frame now on this page may have moved the line.
    int32_t depth = line_depth(page_at(1), anchor);
    EXPECT_GT(rd(frame_host(f)->y), depth) << "below the anchor's baseline";
    EXPECT_LT(rd(frame_host(f)->y), depth + 400) << "close under the anchor's line";
}

// The frame takes over a place above the old line, and as it fills the column's width the text has
// to continue beneath it. The frame is therefore compared with the depth before the move and the
// anchor with the depth after it.
TEST_F(ReanchorTest, AFrameAboveItsAnchorPushesTheAnchorsLineBelowIt) {
    MEMHANDLE anchor = 0;
    two_pages("Fig[^]", &anchor);
    int32_t before = line_depth(page_at(1), anchor);
    ASSERT_GE(before, 0);
    // As wide as the column: the text cannot pass beside it.
    NEARPTR f = picture(page_at(0), "Fig", column_left(page_at(0)), 700);
    frame_host(f)->w = frame_host(page_frame())->w;
    g_answers = {2};
    ASSERT_EQ(anchor_reanchor_command(), 1);
    ASSERT_TRUE(page_has_frame(page_at(1), f));
    EXPECT_EQ(rd(frame_host(f)->x), column_left(page_at(1)));
    EXPECT_LT(rd(frame_host(f)->y), before);
    int32_t after = line_depth(page_at(1), anchor);
    ASSERT_GE(after, 0);
    EXPECT_GT(after, rd(frame_host(f)->y) + rd(frame_host(f)->h)) << "the text runs around the frame";
}

// Without a bracketed part the anchor decides the page alone, so x 2000 and y 700 survive the
// move. The cancelled run comes first and must leave the frame on the first page for the second
// run to move.
TEST_F(ReanchorTest, APageAnchorKeepsThePlaceOnThePageAndCancelChangesNothing) {
    MEMHANDLE anchor = 0;
    two_pages("Fig", &anchor);
    NEARPTR f = picture(page_at(0), "Fig", 2000, 700);
    g_answers = {3}; // cancel
    EXPECT_EQ(anchor_reanchor_command(), 0);
    EXPECT_TRUE(page_has_frame(page_at(0), f));
    g_answers = {2};
    ASSERT_EQ(anchor_reanchor_command(), 1);
    ASSERT_TRUE(page_has_frame(page_at(1), f));
    EXPECT_EQ(rd(frame_host(f)->x), 2000);
    EXPECT_EQ(rd(frame_host(f)->y), 700);
}

TEST_F(ReanchorTest, AnAnchorWithoutAFrameIsAskedAboutAndCanBeDeleted) {
    MEMHANDLE anchor = 0;
    two_pages("Nothing[v]", &anchor);
    uint16_t size = mem_h_size(anchor);
    // Go on: the anchor stays.
    g_answers = {2, 1};
    ASSERT_EQ(anchor_reanchor_command(), 1);
    // One question for the scope and one for the anchor. The list is not emptied between runs, so
    // this count is taken before the second.
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[1].first, MSG_ANCHOR_NO_FRAME);
    EXPECT_EQ(mem_h_size(anchor), size);
    // Delete: the item leaves the text.
    g_answers = {2, 3};
    ASSERT_EQ(anchor_reanchor_command(), 1);
    // The item is 4 bytes of head, 10 of name and a closing byte, 15 in all. The spaces on either
    // side of it stay, which gives the double space looked for below.
    EXPECT_EQ(mem_h_size(anchor), size - (4 + strlen("Nothing[v]") + 1));
    std::string text((const char *)mem_h_addr(anchor), mem_h_size(anchor));
    EXPECT_EQ(text.find("Nothing"), std::string::npos);
    EXPECT_NE(text.find("the anchor  end of it"), std::string::npos);
}

TEST_F(ReanchorTest, ThisPageOnlyTakesTheAnchorsOfTheCurrentPage) {
    MEMHANDLE anchor = 0;
    two_pages("Fig[v]", &anchor);
    NEARPTR f = picture(page_at(0), "Fig", 2000, 700);
    cur_page = page_at(0);
    // cur_page was assigned directly, so the composer is brought to the same page by hand, as
    // show_page would have done.
    ts_format_to_page(0);
    g_answers = {1}; // this page: the anchor is on the next one
    // The command reports success even though no frame moved, so the frame's page and height are
    // what show the scope was kept.
    ASSERT_EQ(anchor_reanchor_command(), 1);
    EXPECT_TRUE(page_has_frame(page_at(0), f));
    EXPECT_EQ(rd(frame_host(f)->y), 700);
}

} // namespace
