// Going on from a paragraph: a frame composed again from any of its
// paragraphs is the frame that a whole composition gives, the lines before
// the paragraph staying the same nodes; balanced columns are composed whole.
#include <string>
#include <vector>

#include "compose/driver.h"
#include "drv_fixture.h"

namespace {

// The frame's nodes as bytes, links and run addresses left out.
std::vector<std::string> node_bytes(NEARPTR frame) {
    std::vector<std::string> out;
    FRAMEREC *f = frame_host(frame);
    FARPTR node = f ? f->lines : 0;
    for (unsigned guard = 0; node && guard < 4096; guard++) {
        const uint8_t *p = ts_node(node);
        if (!p)
            break;
        LINEHDR h = *reinterpret_cast<const LINEHDR *>(p);
        std::string s(reinterpret_cast<const char *>(p) + 8, 24);
        if ((h.kind & LN_KIND_MASK) == LN_LINE) {
            s = std::string(reinterpret_cast<const char *>(p) + 8, 18) +
                std::string(reinterpret_cast<const char *>(p) + 30, 2);
            FARPTR run = h.first_run;
            for (int k = 0; k < h.runs && run; k++) {
                RUNNODE *rn = ts_run_node(run);
                if (!rn)
                    break;
                s += std::string(reinterpret_cast<const char *>(&rn->r), sizeof rn->r);
                run = rn->next;
            }
        }
        out.push_back(s);
        node = h.next;
    }
    return out;
}

struct Resumed {
    uint16_t kept;
    FARPTR first;
};

// The frame composed again from the paragraph of block on.
Resumed resume(NEARPTR frame, MEMHANDLE block) {
    g_drv.resume_block = block;
    g_drv.resumed_kept = 0;
    g_drv.resumed_tail = 0;
    frame_retypeset_fit(frame, 1);
    Resumed r{g_drv.resumed_kept, frame_host(frame)->lines};
    if (g_drv.resumed_tail)
        ts_free_lines(g_drv.resumed_tail);
    g_drv.resumed_tail = 0;
    return r;
}

// The blocks that begin a paragraph in the frame, in order.
std::vector<MEMHANDLE> starts(NEARPTR frame) {
    std::vector<MEMHANDLE> out;
    FARPTR node = frame_host(frame)->lines;
    for (unsigned guard = 0; node && guard < 4096; guard++) {
        LINEHDR h = *ts_line_hdr(node);
        if (out.empty() || out.back() != h.para)
            out.push_back(h.para);
        node = h.next;
    }
    return out;
}

} // namespace

TEST_F(DrvTest, AFrameComposedAgainFromAnyParagraphIsTheWholeComposition) {
    page_w = 8500;
    page_h = 11000;
    int resumed = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        new_chapter();
        ts_chapter.widow = (uint8_t)(1 + seed % 3);
        ts_chapter.orphan = (uint8_t)(1 + seed % 2);
        std::vector<MEMHANDLE> flow = random_flow(40, seed);
        chapter(flow[0], 1 + (int)(seed % 3));
        ASSERT_EQ(ts_format_to_page(0), 0);
        cur_page = page_list;
        NEARPTR pf = page_frame();
        const std::vector<std::string> whole = node_bytes(pf);
        for (MEMHANDLE b : starts(pf)) {
            FARPTR head = frame_host(pf)->lines;
            Resumed r = resume(pf, b);
            resumed += r.kept > 0;
            if (r.kept) {
                EXPECT_EQ(r.first, head) << "the lines before the paragraph stay";
            }
            ASSERT_EQ(node_bytes(pf), whole) << "from block " << b;
        }
    }
    EXPECT_GT(resumed, 30) << "paragraphs the frames went on from";
}

TEST_F(DrvTest, BalancedColumnsAreComposedWhole) {
    chapter_flags = CHF_BALANCE;
    std::vector<MEMHANDLE> flow = random_flow(6, 3, 0);
    chapter(flow[0], 2);
    ASSERT_EQ(ts_format_to_page(0), 0);
    cur_page = page_list;
    NEARPTR pf = page_frame();
    const std::vector<std::string> whole = node_bytes(pf);
    for (MEMHANDLE b : starts(pf)) {
        EXPECT_EQ(resume(pf, b).kept, 0u);
        EXPECT_EQ(node_bytes(pf), whole);
    }
    chapter_flags = 0;
}
