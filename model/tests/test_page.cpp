// Pages: the page-size table, chapter flags, the page list with shared page
// frames, page frame lists and mirroring.
#include "model_fixture.h"

namespace {

// Each test starts with an empty freed_lines, because gtest builds a fresh fixture object per
// test. The host callback adds to it, so a test can tell both that a line chain was released and
// how many times. The list helpers follow the next links by handle, and handle 0 ends a list.
class Pages : public ModelTest {
  protected:
    std::vector<FARPTR> freed_lines;
    void SetUp() override {
        ModelTest::SetUp();
        // The host is copied after ModelTest::SetUp and then changed in two fields, so the rest of
        // what the base class installed stays in place.
        MDLHOST h = *mdl_host();
        h.ctx = this;
        // The lambda captures nothing and gets the fixture back through ctx, so h.ctx must be set
        // to this for the cast to be valid.
        h.free_lines = [](void *ctx, FARPTR first) {
            static_cast<Pages *>(ctx)->freed_lines.push_back(first);
        };
        mdl_set_host(&h);
    }
    // The frame comes from the pool and belongs to no page until the test attaches it. The width
    // must survive frame_init_empty, since the mirroring test calculates with it.
    NEARPTR box(int16_t x, int16_t w) {
        NEARPTR f = pool_take_box();
        EXPECT_NE(f, 0);
        frame_host(f)->x = x;
        frame_host(f)->w = w;
        frame_host(f)->h = 1000;
        frame_init_empty(f);
        return f;
    }
    std::vector<NEARPTR> pages() {
        std::vector<NEARPTR> out;
        for (NEARPTR p = page_list; p; p = page_host(p)->next)
            out.push_back(p);
        return out;
    }
    // Starts from the page's own list head, so the page frame is left out even when a walk has
    // joined it in front.
    std::vector<NEARPTR> frames(NEARPTR page) {
        std::vector<NEARPTR> out;
        for (NEARPTR f = page_host(page)->frames; f; f = frame_host(f)->next)
            out.push_back(f);
        return out;
    }
    // The whole walk of a page: its page frame, then its own frames.
    std::vector<NEARPTR> walk(NEARPTR page) {
        // page_first_frame must be called anew for every walk. A shared page frame has a single
        // next field, which has to lead into the frames of whichever page is being walked.
        std::vector<NEARPTR> out;
        for (NEARPTR f = page_first_frame(page); f; f = frame_host(f)->next)
            out.push_back(f);
        return out;
    }
};

TEST_F(Pages, SizeTable) {
    struct {
        int index;
        int16_t w, h;
    } sizes[] = {{0, 0, 0},        {1, 6600, 10200}, {2, 10200, 13200}, {3, 10200, 16800}, {4, 13200, 20400},
                 {5, 8316, 11808}, {6, 9924, 14028}, {7, 21600, 28800}, {8, 14028, 19848}, {9, 6996, 9924}};
    for (auto &s : sizes) {
        // The size index sits above the low four bits of the flags word, so index 7 goes in as
        // 0x0070. The load must succeed first, because the checks below read the size it selected.
        ASSERT_EQ(chapter_flags_load((uint16_t)(CHF_DOUBLE_SIDED | (s.index << 4))), 1);
        EXPECT_EQ(page_size_index(), s.index);
        const PAGESIZE *r = page_size_record();
        EXPECT_EQ(rd(r->x), 0);
        EXPECT_EQ(rd(r->y), 0);
        EXPECT_EQ(rd(r->w), s.w) << s.index;
        EXPECT_EQ(rd(r->h), s.h) << s.index;
    }
    // The order holds 1 to 9 once each. Index 0, the entry with no width or height, is not part of
    // it.
    EXPECT_EQ(Bytes(page_size_order, page_size_order + 9), (Bytes{1, 2, 3, 4, 7, 8, 6, 9, 5}));
    // Indexes 10..15 have no entry and are refused; the flags stay.
    ASSERT_EQ(chapter_flags_load(0x0020 | CHF_LANDSCAPE), 1);
    EXPECT_EQ(page_landscape, 1);
    // Index 10 would be 0x00A0. A refused load must leave the earlier word 0x0021 whole: size 2
    // with the landscape bit.
    for (int i = 10; i < 16; i++) {
        EXPECT_EQ(chapter_flags_load((uint16_t)(i << 4)), 0) << i;
        EXPECT_EQ(chapter_flags, 0x0021);
    }
    // Size 2 is still selected, and its record gives the upright width 10200 although landscape is
    // on. The record is not turned; code that needs the width across a landscape page has to take
    // the height instead.
    EXPECT_EQ(page_size_record()->w, 10200);
}

// Pages made from one another hold the same page frame handle, so deleting a page may release the
// frame only when no remaining page uses it. Releasing it earlier would leave the others with a
// dead handle, and never releasing it would leak the frame and its lines.
TEST_F(Pages, SharedPageFrameIsFreedWithItsLastPage) {
    NEARPTR pf = box(0, 10200);
    frame_host(pf)->lines = 0x00420010; // a composed line chain
    NEARPTR p1 = ed_insert_page_rec(0, 0);
    // Set before the next insert, because p2 and p3 take the handle over from p1.
    page_host(p1)->page_frame = pf;
    NEARPTR p2 = ed_insert_page_rec(p1, p1);
    // The first argument is the page to insert after, the second the page to model the new one on.
    // They are independent: p3 follows p2 but copies p1.
    NEARPTR p3 = ed_insert_page_rec(p2, p1);
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_EQ(pages(), (std::vector<NEARPTR>{p1, p2, p3}));
    EXPECT_EQ(rd(page_host(p3)->page_frame), pf);
    EXPECT_EQ(page_first_frame(p2), pf);

    // The result is the page that followed the deleted one, and 0 once the list is empty.
    EXPECT_EQ(ed_delete_page_rec(p2), p3);
    EXPECT_TRUE(freed_lines.empty());
    EXPECT_EQ(pages(), (std::vector<NEARPTR>{p1, p3}));
    EXPECT_EQ(rd(page_host(p3)->prev), p1);
    // This removes the list head, so page_list has to move on to p3. The frame still has one user.
    EXPECT_EQ(ed_delete_page_rec(p1), p3);
    EXPECT_TRUE(freed_lines.empty());
    EXPECT_EQ(page_list, p3);
    EXPECT_EQ(ed_delete_page_rec(p3), 0);
    // Exactly one entry: the chain is handed to the host once, not once for each page that used
    // the frame.
    EXPECT_EQ(freed_lines, (std::vector<FARPTR>{0x00420010}));
    EXPECT_EQ(page_list, 0);
    // The frame went back to its pool: the next frame taken is the same record.
    EXPECT_EQ(pool_take_box(), pf);
}

// A page modelled on another takes over its page flags and restart base, but starts with its own
// foot_start of 0 and with PAGE_REPEAT_ALL in place of the model's repeat bits.
TEST_F(Pages, InsertedPageInheritsTheRestart) {
    NEARPTR p1 = ed_insert_page_rec(0, 0);
    PAGEDATA *d = page_data(p1);
    d->page_flags = PAGE_RESTART | 3;
    d->restart_base = 40;
    d->foot_start = 7;
    page_host(p1)->repeat = 0x0005;
    NEARPTR p2 = ed_insert_page_rec(p1, p1);
    ASSERT_NE(p2, 0);
    EXPECT_EQ(rd(page_data(p2)->page_flags), PAGE_RESTART | 3);
    EXPECT_EQ(rd(page_data(p2)->restart_base), 40);
    EXPECT_EQ(rd(page_data(p2)->foot_start), 0);
    EXPECT_EQ(rd(page_host(p2)->repeat), PAGE_REPEAT_ALL);
    // A page put in front of the list.
    NEARPTR p0 = ed_insert_page_rec(0, p2);
    EXPECT_EQ(pages(), (std::vector<NEARPTR>{p0, p1, p2}));
    EXPECT_EQ(rd(page_host(p1)->prev), p0);
}

// The mirrored position is page width - frame width - x, where the width is that of the loaded
// chapter flags. In landscape the height of the size record serves as width.
TEST_F(Pages, MirroringUsesThePageWidthOfTheOrientation) {
    NEARPTR f = box(1000, 2000);
    struct {
        uint16_t flags;
        int16_t x;
    } cases[] = {
        {0x0020, 7200},                  // letter, upright: 10200 - 2000 - 1000
        {0x0020 | CHF_LANDSCAPE, 10200}, // letter, landscape: 13200 - 2000 - 1000
        {0x0060 | CHF_LANDSCAPE, 11028}, // A4, landscape: 14028 - 2000 - 1000
    };
    for (auto &c : cases) {
        ASSERT_EQ(chapter_flags_load(c.flags), 1);
        frame_host(f)->x = 1000;
        page_mirror_frame(f);
        EXPECT_EQ(rd(frame_host(f)->x), c.x) << c.flags;
        // Mirroring twice must give back the start: 10200 - 2000 - 7200 = 1000 in the first case.
        page_mirror_frame(f);
        EXPECT_EQ(rd(frame_host(f)->x), 1000);
    }
}

// Covers the page's own list and its count, with the page frame kept apart from both.
TEST_F(Pages, FrameListsOfAPage) {
    NEARPTR p = ed_insert_page_rec(0, 0);
    cur_page = p;
    NEARPTR pf = box(0, 10200);
    page_host(p)->page_frame = pf;
    // New frames go to the end of the page's list, so the order of creation is the order of the
    // list.
    NEARPTR a = frame_new_on_page(p), b = frame_new_on_page(p), c = frame_new_on_page(p);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(rd(frame_host(a)->kind), FK_EMPTY);
    EXPECT_EQ(frames(p), (std::vector<NEARPTR>{a, b, c}));
    EXPECT_EQ(rd(page_data(p)->frame_count), 3);
    EXPECT_EQ(walk(p), (std::vector<NEARPTR>{pf, a, b, c}));
    // The walk has joined the page frame to the first own frame in both directions. The next
    // checks make sure that this join did not add it to the page's own list.
    EXPECT_EQ(rd(frame_host(a)->prev), pf);
    EXPECT_EQ(frames(p), (std::vector<NEARPTR>{a, b, c})) << "the page frame is not among its own frames";
    EXPECT_EQ(walk(p).size(), 4u);

    // A last argument of 0 takes the frame off the page; 1 links it after the frame given as third
    // argument. The count must follow both.
    page_link_frame(p, b, 0, 0);
    EXPECT_EQ(walk(p), (std::vector<NEARPTR>{pf, a, c}));
    EXPECT_EQ(rd(page_data(p)->frame_count), 2);
    page_link_frame(p, b, 0, 0); // not linked: nothing changes
    EXPECT_EQ(rd(page_data(p)->frame_count), 2);
    page_link_frame(p, b, a, 1);
    EXPECT_EQ(walk(p), (std::vector<NEARPTR>{pf, a, b, c}));
    EXPECT_EQ(rd(page_data(p)->frame_count), 3);
    page_link_frame(p, pf, c, 1); // the page frame is never one of its own
    EXPECT_EQ(rd(page_data(p)->frame_count), 3);

    frame_host(b)->file_entry = 0x300;
    frame_host(c)->file_entry = 0x300;
    // The last argument is where the search starts, and that frame is itself tested: starting at c
    // finds c, while 0 starts at the first frame and finds b.
    EXPECT_EQ(page_find_frame_of_file(0x300, p, 0), b);
    EXPECT_EQ(page_find_frame_of_file(0x300, p, c), c);
    EXPECT_EQ(page_find_frame_of_file(0x301, p, 0), 0);
    // q comes after p and has no frames. The search runs from the given page onwards, so starting
    // at q must not find the file on p.
    NEARPTR q = ed_insert_page_rec(p, 0);
    EXPECT_EQ(page_find_file(page_list, 0x300), p);
    EXPECT_EQ(page_find_file(q, 0x300), 0);

    frame_host(c)->lines = 0x00050001;
    // Freeing needs no page argument, takes the frame out of the walk and passes its line chain to
    // the host.
    frame_unlink_free(c);
    EXPECT_EQ(walk(p), (std::vector<NEARPTR>{pf, a, b}));
    EXPECT_EQ(freed_lines, (std::vector<FARPTR>{0x00050001}));
    // Removing differs from freeing: the record stays readable and both its links are cleared, so
    // it no longer points into the list it left.
    page_remove_frame(p, a);
    EXPECT_EQ(walk(p), (std::vector<NEARPTR>{pf, b}));
    EXPECT_EQ(rd(frame_host(a)->next), 0);
    EXPECT_EQ(rd(frame_host(a)->prev), 0);
}

} // namespace

// One page frame leads into two separate lists. Linking or unlinking on one page must not show up
// on the other.
TEST_F(Pages, PagesSharingAPageFrameKeepTheirOwnFrames) {
    NEARPTR pf = box(0, 10200);
    NEARPTR p1 = ed_insert_page_rec(0, 0);
    page_host(p1)->page_frame = pf;
    NEARPTR p2 = ed_insert_page_rec(p1, p1);
    NEARPTR a = frame_new_on_page(p1), b = frame_new_on_page(p2), c = frame_new_on_page(p2);
    ASSERT_TRUE(a && b && c);
    // The second round walks p1 again after p2 has used the shared frame, which fails if the join
    // made for p2 is left standing.
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(walk(p1), (std::vector<NEARPTR>{pf, a}));
        EXPECT_EQ(walk(p2), (std::vector<NEARPTR>{pf, b, c}));
    }
    // Attached after the page frame: first of the page's own frames.
    NEARPTR d = pool_take_box();
    frame_init_empty(d);
    // The page frame serves here as the place to link after, although it is not in p1's own list.
    // The new frame has to become the head of that list, in front of a.
    page_link_frame(p1, d, pf, 1);
    EXPECT_EQ(walk(p1), (std::vector<NEARPTR>{pf, d, a}));
    EXPECT_EQ(walk(p2), (std::vector<NEARPTR>{pf, b, c}));
    page_link_frame(p1, d, 0, 0);
    EXPECT_EQ(walk(p1), (std::vector<NEARPTR>{pf, a}));
}
