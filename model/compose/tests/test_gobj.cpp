// Graphics stores of frames: records added, linked, deleted and reordered,
// the page-level graphics frame, hit testing, new objects, and damaged
// stores walked safely.
#include <cstring>
#include <vector>

#include "compose/gobj.h"
#include "drv_fixture.h"
#include "shell/lmutil.h"

namespace {

// Each test gets a one-page flow with an empty frame, owner, on cur_page. An object is named by
// its byte offset in its frame's store, not by a pointer, so an offset held by a test goes stale
// when a record below it is deleted or the store is arranged. order() and backwards() read the
// same list through the next and prev links, and comparing them shows that both directions agree.
class GobjTest : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        chapter(flow({para(words(4), body)}));
        cur_page = page_list;
        owner = frame(600, 600, 3000, 2400);
        page_add_frame(cur_page, owner);
    }
    void TearDown() override {
        // Tests hang lists from selection() on this global. It is cleared before the base fixture
        // tears down, so that no selection still names this test's objects.
        g_model.sel_gobjs = 0;
        DrvTest::TearDown();
    }

    // A shape of the kind with corners (or centre and radii) g and a line
    // width, added last.
    uint16_t shape(NEARPTR f, uint8_t kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   int16_t width = 4) {
        GOBJ t{};
        t.kind = kind;
        t.geom[0] = x1, t.geom[1] = y1, t.geom[2] = x2, t.geom[3] = y2;
        // The defaults table starts at GOBJ_BOXTEXT, so kind must not be below it. All six
        // attribute bytes are copied first, because the line width then replaces two of them.
        memcpy(t.attr, gobj_default_attr[kind - GOBJ_BOXTEXT], 6);
        // The line width is stored low byte first: 4 becomes 4, 0.
        t.attr[2] = (uint8_t)width;
        t.attr[3] = (uint8_t)(width >> 8);
        return gobj_add(f, &t, GOBJ_SHAPE_BYTES);
    }
    std::vector<uint16_t> order(NEARPTR f) {
        std::vector<uint16_t> out(64);
        // The 64 is the room in the buffer; gobj_list returns how many offsets it wrote, and the
        // rest is cut off.
        out.resize(gobj_list(f, out.data(), 64));
        return out;
    }
    // The list walked back from the last object, reversed: equal to the
    // forward order when the prev links are sound.
    std::vector<uint16_t> backwards(NEARPTR f) {
        uint16_t size = 0;
        uint8_t *s = gobj_store(f, &size);
        std::vector<uint16_t> out;
        // Asking for the object before 0 gives the last one, and 0 comes back once the first is
        // passed. The limit of 64 ends the walk even when the prev links form a ring.
        for (uint16_t at = gobj_store_prev(s, size, 0); at && out.size() < 64;
             at = gobj_store_prev(s, size, at))
            out.insert(out.begin(), at);
        return out;
    }
    // A selection list of (object, frame) entries built directly.
    NEARPTR selection(const std::vector<std::pair<uint16_t, NEARPTR>> &items) {
        NEARPTR head = 0, prev = 0;
        for (auto &i : items) {
            NEARPTR e = near_block_get(sizeof(SELENTRY));
            *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) =
                SELENTRY{0, prev, i.first, i.second, 0, -1};
            // An entry's successor does not exist yet when the entry is filled in, so its next
            // link is set one round later. The last entry keeps next 0, and an empty list gives
            // head 0.
            if (prev)
                reinterpret_cast<SELENTRY *>(near_host(prev, sizeof(SELENTRY)))->next = e;
            else
                head = e;
            prev = e;
        }
        return head;
    }
    SELENTRY *entry(NEARPTR e) { return reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))); }
    // Puts raw store bytes into a frame of its own.
    NEARPTR with_store(const Bytes &bytes) {
        NEARPTR f = frame(0, 0, 1000, 1000);
        page_add_frame(cur_page, f);
        // The block is allocated against the frame's own drawings field, which is how gobj_store
        // finds these bytes later without gobj_add having built them.
        FARPTR b =
            mem_far_alloc(near_far((NEARPTR)(f + offsetof(FRAMEREC, drawings))), (uint32_t)bytes.size());
        EXPECT_NE(b, 0u);
        memcpy(far_host(b, (uint32_t)bytes.size()), bytes.data(), bytes.size());
        // The count is a fixed 1, not worked out from the bytes, whatever number of records they
        // link.
        frame_attr(f)->object_count = 1;
        return f;
    }

    // Object geometry is relative to this frame's corner at 600, 600: page point 1100, 1100 is
    // object point 500, 500.
    NEARPTR owner = 0;
};

// Sizes round up to a multiple of four with a floor of 8 bytes: 5 and 0 both give 8, and 26 gives
// 28. The length byte counts units of four, so 1020 bytes is 255 units and the largest record;
// 1021 would need 256.
TEST_F(GobjTest, TemplatesAreRoundedToWholeWordsOfFourBytes) {
    struct Case {
        uint16_t size, stored;
    } cases[] = {{5, 8}, {0, 8}, {20, 20}, {26, 28}, {1020, 1020}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        NEARPTR f = frame(0, 0, 100, 100);
        uint8_t t[1024] = {0, 0, 0, 0, 7, 0xEE}; // a kind of no size of its own
        uint16_t at = gobj_add(f, t, c.size);
        ASSERT_EQ(at, GOBJ_STORE_HEAD);
        uint16_t size = 0;
        uint8_t *s = gobj_store(f, &size);
        EXPECT_EQ(size, GOBJ_STORE_HEAD + c.stored);
        EXPECT_EQ(s[at + 5], c.stored / 4) << "the length is written over the template's";
        // The store head holds the first offset and then the last; with a single record both name
        // it.
        EXPECT_EQ(rd16(s), at);
        EXPECT_EQ(rd16(s + 2), at);
        EXPECT_EQ(rd(frame_attr(f)->object_count), 1);
        frame_free(f);
    }
    NEARPTR f = frame(0, 0, 100, 100);
    uint8_t big[1100] = {};
    EXPECT_EQ(gobj_add(f, big, 1021), 0) << "a length byte holds 255 units at most";
    // A refused first add must not leave an empty store behind on the frame.
    EXPECT_EQ(frame_host(f)->drawings, 0u);
    frame_free(f);
}

// The last argument of gobj_link chooses the end: 0 puts the object at the bottom of the drawing
// order, 1 at the top. Unlinking leaves the record's bytes where they are, so its offset still
// serves for linking it again.
TEST_F(GobjTest, LinkingKeepsBothDirectionsOfTheList) {
    uint16_t a = shape(owner, GOBJ_RECT, 0, 0, 100, 100);
    uint16_t b = shape(owner, GOBJ_LINE, 0, 0, 100, 100);
    uint16_t c = shape(owner, GOBJ_ELLIPSE, 50, 50, 20, 20);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{a, b, c}));
    gobj_unlink(owner, b);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{a, c}));
    gobj_unlink(owner, b); // not in the list: nothing changes
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{a, c}));
    gobj_link(owner, b, 0);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{b, a, c}));
    gobj_link(owner, b, 1); // linked already: stays
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{b, a, c}));
    // c is the last object here, so unlinking it must also set the head's last offset back to a.
    // backwards() starts from that offset and would show a stale one.
    gobj_unlink(owner, c);
    gobj_link(owner, c, 0);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{c, b, a}));
    EXPECT_EQ(backwards(owner), order(owner));
}

TEST_F(GobjTest, DeletingMovesTheRecordsAboveAndEverythingThatNamesThem) {
    uint16_t a = shape(owner, GOBJ_RECT, 0, 0, 100, 100);
    MDLRECT r{1000, 1000, 800, 400};
    uint16_t box = gobj_make(owner, GOBJ_BOXTEXT, GOBJ_BOXTEXT_BYTES, &r);
    ASSERT_NE(box, 0);
    uint16_t c = shape(owner, GOBJ_LINE, 10, 20, 300, 400);
    NEARPTR shown = gobj_at(owner, box)->frame;
    ASSERT_TRUE(frame_is_boxtext(shown));
    MEMHANDLE text = gobj_at(owner, box)->text;
    // The second entry has the offset of the object about to be deleted but names frame 999. It
    // shows that entries are matched by frame as well as by offset.
    g_model.sel_gobjs = selection({{c, owner}, {a, 999}});
    // c moves first to the bottom so that the links cross the deleted record.
    gobj_unlink(owner, c);
    gobj_link(owner, c, 0);

    uint16_t before = 0;
    gobj_store(owner, &before);
    ASSERT_EQ(gobj_delete(owner, a), 1);
    uint16_t size = 0;
    uint8_t *s = gobj_store(owner, &size);
    EXPECT_EQ(size, before - GOBJ_SHAPE_BYTES);
    // box and c both lie above a in the store, so closing the gap lowers each offset by the size
    // of a's record.
    uint16_t box2 = (uint16_t)(box - GOBJ_SHAPE_BYTES), c2 = (uint16_t)(c - GOBJ_SHAPE_BYTES);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{c2, box2}));
    EXPECT_EQ(backwards(owner), order(owner));
    EXPECT_EQ(gobj_store_check(s, size), 2);
    EXPECT_EQ(rd(frame_attr(owner)->object_count), 2);
    EXPECT_EQ(rd(gobj_at(owner, c2)->geom[3]), 400);
    EXPECT_EQ(rd(gobj_at(owner, box2)->text), text);
    // A box-text frame keeps the offset of its object in grid_h, so this field has to follow the
    // record when it moves.
    EXPECT_EQ(rd(frame_attr(shown)->grid_h), box2) << "the box-text frame names the moved object";
    EXPECT_TRUE(frame_is_boxtext(shown));
    EXPECT_EQ(rd(entry(g_model.sel_gobjs)->object), c2);
    EXPECT_EQ(rd(entry(entry(g_model.sel_gobjs)->next)->object), a) << "another frame's entry stays";
}

// Arranging changes where the records lie in the block, while the links keep the drawing order.
// Offsets therefore change for links, box-text frames and selection entries, but order() must list
// the same objects in the same sequence.
TEST_F(GobjTest, ArrangingTheStoreMovesTheRecordsAndEverythingThatNamesThem) {
    uint16_t a = shape(owner, GOBJ_RECT, 0, 0, 100, 100);
    MDLRECT r{1000, 1000, 800, 400};
    uint16_t box = gobj_make(owner, GOBJ_BOXTEXT, GOBJ_BOXTEXT_BYTES, &r);
    ASSERT_NE(box, 0);
    uint16_t c = shape(owner, GOBJ_LINE, 10, 20, 300, 400);
    NEARPTR shown = gobj_at(owner, box)->frame;
    MEMHANDLE text = gobj_at(owner, box)->text;
    g_model.sel_gobjs = selection({{c, owner}, {a, 999}});
    gobj_unlink(owner, a);
    gobj_link(owner, a, 1); // drawn: box, c, a
    uint16_t size = 0;
    gobj_store(owner, &size);
    // c was added straight after box, so the distance between them is the stored length of the box
    // record.
    const uint16_t box_bytes = (uint16_t)(c - box);

    // Refused: a list that is not the store's objects, each once.
    const std::vector<std::vector<uint16_t>> refused = {{c, a}, {c, a, a}, {c, a, box, box}, {c, a, 6}};
    // The four lists are one object short, of the right length with a repeat, too long with a
    // repeat, and of the right length with an offset, 6, where no object starts.
    for (const auto &list : refused) {
        uint8_t *s = gobj_store(owner, &size);
        // A copy is needed, because s points into the live store and would change along with it.
        const Bytes kept(s, s + size);
        EXPECT_EQ(gobj_store_arrange(owner, list.data(), (int)list.size()), 0);
        s = gobj_store(owner, &size);
        EXPECT_EQ(Bytes(s, s + size), kept);
    }

    const uint16_t laid[] = {c, a, box};
    // The records are laid from the head up in the listed order, so c lands at GOBJ_STORE_HEAD, a
    // one shape further and box last, ending exactly at the end of the store.
    ASSERT_EQ(gobj_store_arrange(owner, laid, 3), 1);
    const uint16_t c2 = GOBJ_STORE_HEAD, a2 = (uint16_t)(c2 + GOBJ_SHAPE_BYTES),
                   box2 = (uint16_t)(a2 + GOBJ_SHAPE_BYTES);
    uint16_t after = 0;
    uint8_t *s = gobj_store(owner, &after);
    EXPECT_EQ(after, size);
    EXPECT_EQ(gobj_store_check(s, after), 3);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{box2, c2, a2})) << "the drawing order stays";
    EXPECT_EQ(backwards(owner), order(owner));
    EXPECT_EQ(box2 + box_bytes, after);
    EXPECT_EQ(rd(gobj_at(owner, c2)->geom[3]), 400);
    EXPECT_EQ(rd(gobj_at(owner, box2)->text), text);
    EXPECT_EQ(rd(frame_attr(shown)->grid_h), box2) << "the box-text frame names the moved object";
    EXPECT_EQ(rd(entry(g_model.sel_gobjs)->object), c2);
    EXPECT_EQ(rd(entry(entry(g_model.sel_gobjs)->next)->object), a) << "another frame's entry stays";
}

// The page-level graphics frame is made on first demand with width 0 and exists only for its
// objects, so deleting the last one takes it off the page. An ordinary frame outlives its objects.
TEST_F(GobjTest, TheLastObjectOfAPageLevelGraphicsFrameTakesTheFrameAlong) {
    EXPECT_EQ(gobj_page_frame_of(cur_page, 0), 0);
    NEARPTR pg = gobj_page_frame();
    ASSERT_NE(pg, 0);
    EXPECT_EQ(gobj_page_frame(), pg) << "found again, not made twice";
    EXPECT_EQ(rd(frame_host(pg)->kind), FK_DRAWING);
    EXPECT_EQ(rd(frame_host(pg)->w), 0);
    EXPECT_TRUE(page_has_frame(cur_page, pg));
    uint16_t a = shape(pg, GOBJ_RECT, 100, 100, 900, 900);
    uint16_t b = shape(pg, GOBJ_ELLIPSE, 500, 500, 100, 50);
    // b goes first because it lies above a, which leaves a's offset valid for the next delete.
    gobj_delete(pg, b);
    EXPECT_TRUE(page_has_frame(cur_page, pg));
    gobj_delete(pg, a);
    EXPECT_FALSE(page_has_frame(cur_page, pg));
    EXPECT_EQ(gobj_page_frame_of(cur_page, 0), 0);

    // A frame of another kind keeps itself and loses only its store.
    a = shape(owner, GOBJ_RECT, 0, 0, 10, 10);
    gobj_delete(owner, a);
    EXPECT_EQ(frame_host(owner)->drawings, 0u);
    EXPECT_TRUE(page_has_frame(cur_page, owner));
}

TEST_F(GobjTest, AStoreNeverPassesItsLargestSizeAndAFailedAddChangesNothing) {
    uint8_t t[GOBJ_REC_MAX] = {0, 0, 0, 0, GOBJ_RECT};
    int added = 0;
    // The store is filled with the largest records until an add is refused; 100 only bounds the
    // loop.
    for (; added < 100; added++)
        if (!gobj_add(owner, t, GOBJ_REC_MAX))
            break;
    uint16_t size = 0;
    uint8_t *s = gobj_store(owner, &size);
    EXPECT_LE(size, GOBJ_STORE_MAX);
    EXPECT_GT(size + GOBJ_REC_MAX, GOBJ_STORE_MAX - GOBJ_STORE_HEAD);
    Bytes kept(s, s + size);
    // The second size asks for four bytes more than the room left below GOBJ_STORE_MAX, so it
    // tests the limit closely.
    for (uint16_t more : {(uint16_t)GOBJ_REC_MAX, (uint16_t)(GOBJ_STORE_MAX - size + 4)}) {
        EXPECT_EQ(gobj_add(owner, t, more), 0) << more;
        s = gobj_store(owner, &size);
        EXPECT_EQ(Bytes(s, s + size), kept) << "the store is as it was";
    }
    EXPECT_EQ(gobj_store_check(s, size), added);
    EXPECT_EQ(rd(frame_attr(owner)->object_count), added);
}

TEST_F(GobjTest, FrontAndBackKeepTheOrderOfTheMovedObjects) {
    uint16_t a = shape(owner, GOBJ_RECT, 0, 0, 100, 100);
    uint16_t b = shape(owner, GOBJ_RECT, 200, 0, 300, 100);
    uint16_t c = shape(owner, GOBJ_RECT, 400, 0, 500, 100);
    uint16_t d = shape(owner, GOBJ_RECT, 600, 0, 700, 100);
    // Selected in the opposite order to their stacking.
    MDLRECT dirty;
    // The selection names c before a, yet a stays below c: moved objects keep their stacking
    // order, not the order of selection. From a, b, c, d this gives b, d, a, c.
    EXPECT_EQ(gobj_reorder(selection({{c, owner}, {a, owner}}), 1, &dirty), 2);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{b, d, a, c}));
    EXPECT_EQ(backwards(owner), order(owner));
    // The dirty rectangle spans both moved objects, widened by (3 x 4 + 360) / 2 = 186 on each
    // side. The left edge is 600 - 186 = 414. The right edge counts c's corner at 500 as included,
    // so it is 600 + 501 + 186 = 1287.
    EXPECT_EQ(dirty.x, 600 - (3 * 4 + 360) / 2);
    EXPECT_EQ(dirty.x + dirty.w, 600 + 501 + (3 * 4 + 360) / 2);
    // Sending to the back follows the same rule: d lies below a in b, d, a, c, so the result is d,
    // a, b, c.
    EXPECT_EQ(gobj_reorder(selection({{a, owner}, {d, owner}}), 0, nullptr), 2);
    EXPECT_EQ(order(owner), (std::vector<uint16_t>{d, a, b, c}));
}

// A line's bounding box is mostly empty, so a point must also be near the segment: 950, 50 is
// inside the box but over 600 units from the diagonal. For both kinds the margin reaches outside
// the box, where 10 units past the line's end hits and 50 units beside the rectangle misses.
TEST_F(GobjTest, AThinLineIsHitNearItsSegmentOnly) {
    // From the frame's top-left corner to 1000, 1000, one unit wide.
    uint16_t line = shape(owner, GOBJ_LINE, 0, 0, 1000, 1000, 1);
    uint16_t box = shape(owner, GOBJ_RECT, 2000, 0, 2400, 400, 1);
    const int16_t handle = 60, fx = 600, fy = 600;
    struct Case {
        const char *what;
        uint16_t object;
        int16_t x, y;
        bool hit;
    } cases[] = {
        {"on the segment", line, fx + 500, fy + 500, true},
        {"half a handle beside it", line, fx + 520, fy + 500, true},
        {"an empty corner of its box", line, fx + 950, fy + 50, false},
        {"the other empty corner", line, fx + 30, fy + 980, false},
        {"past its end within the margin", line, fx + 1010, fy + 1010, true},
        {"outside its box", line, fx + 1100, fy + 1100, false},
        {"a rectangle's empty corner", box, fx + 2010, fy + 390, true},
        {"beside a rectangle", box, fx + 2450, fy + 200, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gobj_point_hits(owner, c.object, c.x, c.y, handle) != 0, c.hit) << c.what;
}

TEST_F(GobjTest, HitsTakeTheTopmostAndSelectNextGoesRoundOnce) {
    NEARPTR upper = frame(600, 600, 3000, 2400);
    page_add_frame(cur_page, upper);
    uint16_t low = shape(owner, GOBJ_RECT, 0, 0, 1000, 1000);
    uint16_t mid = shape(owner, GOBJ_ELLIPSE, 500, 500, 400, 400);
    uint16_t top = shape(upper, GOBJ_RECT, 100, 100, 900, 900);
    uint16_t away = shape(upper, GOBJ_RECT, 2000, 2000, 2500, 2300);
    (void)away;
    // In object coordinates this is 500, 500, which lies in low, mid and top but not in away.
    const int16_t x = 600 + 500, y = 600 + 500, handle = 60;

    NEARPTR f = 0; // no frame given: from the last frame of the page
    EXPECT_EQ(gobj_hit(0, x, y, &f, handle), top);
    EXPECT_EQ(f, upper);
    // The frame passed in is where the search begins, so upper, later in the page's list, is
    // skipped although its object lies on top.
    f = owner; // from a frame further down the list
    EXPECT_EQ(gobj_hit(0, x, y, &f, handle), mid);
    EXPECT_EQ(f, owner);

    // Select next: below the selected object, round the page once.
    std::vector<uint16_t> seen;
    uint16_t at = top;
    f = upper;
    for (int k = 0; k < 4; k++) {
        // The object and f go in and come out as a pair, since offsets repeat between frames: low
        // and top are both the first record of their store. The round runs from top in upper to
        // mid and low in owner, then back to top.
        at = gobj_hit(at, x, y, &f, handle);
        seen.push_back(at);
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{mid, low, top, mid}));
    f = upper;
    EXPECT_EQ(gobj_hit(0, 5000, 5000, &f, handle), 0) << "nothing there: the round ends";
    EXPECT_EQ(f, upper);
}

TEST_F(GobjTest, NewObjectsTakeTheRectangleAndTheirKindsDefaults) {
    // Widths count both end positions, so 401 reaches 400 units from the first corner to the last.
    // For the ellipse that gives radius 200 and centre 1000 - 600 + 200 = 600.
    MDLRECT r{1000, 800, 401, 201};
    uint16_t e = gobj_make(owner, GOBJ_ELLIPSE, 0, &r);
    ASSERT_NE(e, 0);
    GOBJ *o = gobj_at(owner, e);
    EXPECT_EQ(rd(o->length), GOBJ_SHAPE_BYTES / 4);
    // Centre and radii, relative to the frame at 600, 600.
    EXPECT_EQ(rd(o->geom[0]), 400 + 200);
    EXPECT_EQ(rd(o->geom[1]), 200 + 100);
    EXPECT_EQ(rd(o->geom[2]), 200);
    EXPECT_EQ(rd(o->geom[3]), 100);
    EXPECT_EQ(Bytes(o->attr, o->attr + 6), (Bytes{0, 1, 4, 0, 4, 1}));

    uint16_t b = gobj_make(owner, GOBJ_BOXTEXT, GOBJ_BOXTEXT_BYTES, &r);
    ASSERT_NE(b, 0);
    o = gobj_at(owner, b);
    EXPECT_EQ(rd(o->length), 7) << "room for the block count kept when saved";
    EXPECT_EQ(Bytes(o->attr, o->attr + 6), (Bytes{0, 1, 4, 0, 0, 0}));
    EXPECT_EQ(rd(o->geom[0]), 400);
    EXPECT_EQ(rd(o->geom[3]), 200 + 200);
    MEMHANDLE text = o->text;
    ASSERT_NE(text, 0);
    Bytes t(mem_lock(text, 1), mem_lock(text, 1) + mem_h_size(text));
    // Building the copy locked the text twice, once for each end of the range, so it takes two
    // unlocks.
    mem_lock(text, 0);
    mem_lock(text, 0);
    EXPECT_EQ(t.back(), TXT_PARA_END);
    // The type kept with the text's memory handle is the near pointer of its paragraph tag.
    NEARPTR tag = mem_h_type(text);
    ASSERT_NE(tag, 0);
    TAGREC *rec = tagrec_host(tag);
    EXPECT_STREQ(rec->name, "Z_LABEL");
    EXPECT_EQ(rec->fkey, 0) << "no function key";
    NEARPTR shown = o->frame;
    ASSERT_TRUE(frame_is_boxtext(shown));
    EXPECT_EQ(rd(frame_host(shown)->x), 1000);
    EXPECT_EQ(rd(frame_host(shown)->w), 400) << "from the first corner to the last";
    EXPECT_EQ(rd(frame_host(shown)->text), text);
    EXPECT_EQ(gobj_make(owner, 128, 20, &r), 0) << "no such kind";
}

// Damaged stores, as a file could bring them: every walk stays inside the
// block and ends.
TEST_F(GobjTest, DamagedStoresAreWalkedWithinTheirBlock) {
    // Writes one record by hand: next at byte 0, prev at 2, kind at 4 and length in four-byte
    // units at 5. The last write ends at byte 13, so a record needs at least 4 units to hold it.
    auto rec = [](Bytes &s, uint16_t at, uint16_t next, uint16_t prev, uint8_t kind, uint8_t units) {
        if (s.size() < at + 4u * units)
            s.resize(at + 4u * units, 0);
        wr16(&s[at], next);
        wr16(&s[at + 2], prev);
        s[at + 4] = kind;
        s[at + 5] = units;
        wr16(&s[at + 10], 100);
        wr16(&s[at + 12], 100);
    };
    struct Case {
        const char *what;
        Bytes store;
        int objects;
    };
    std::vector<Case> cases;
    {
        // The sound store is 44 bytes: the head, a rectangle at 4 to 23 and a line at 24 to 43.
        // Each damaged case copies it and changes one value, so a refusal has a single cause.
        Bytes s(4);
        wr16(&s[0], 4);
        wr16(&s[2], 24);
        rec(s, 4, 24, 0, GOBJ_RECT, 5);
        rec(s, 24, 0, 4, GOBJ_LINE, 5);
        cases.push_back({"sound", s, 2});
        Bytes loop = s;
        wr16(&loop[24], 4);
        cases.push_back({"a loop", loop, -1});
        Bytes odd = s;
        wr16(&odd[0], 6);
        cases.push_back({"an odd offset", odd, -1});
        Bytes shorter = s;
        // The record still fits the block, ending at 24 + 16 = 40 of 44 bytes; only the five units
        // that a line needs are not met.
        shorter[24 + 5] = 4;
        cases.push_back({"a line shorter than its kind", shorter, -1});
        Bytes past = s;
        past[24 + 5] = 60;
        cases.push_back({"a record past the block", past, -1});
        Bytes outside = s;
        // 0xFFFC is a multiple of four, so an alignment test lets it through. Adding 20 bytes to
        // it in 16 bits would wrap round to 16, which looks like a place inside the block.
        wr16(&outside[4], 0xFFFC);
        cases.push_back({"a link outside the block", outside, -1});
        Bytes last = s;
        wr16(&last[2], 4);
        cases.push_back({"a wrong last offset", last, -1});
        Bytes zero = s;
        // A walk that steps by record length would stand still here.
        zero[4 + 5] = 0;
        cases.push_back({"a record of length 0", zero, -1});
        Bytes overlap = s;
        // Six units from offset 4 end at 28, four bytes into the line at 24.
        overlap[4 + 5] = 6;
        cases.push_back({"a record over the next one", overlap, -1});
        Bytes back = s;
        // The forward list is still sound; only a check of the prev links finds this.
        wr16(&back[4 + 2], 24);
        cases.push_back({"a previous link that names another object", back, -1});
    }
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gobj_store_check(c.store.data(), (uint32_t)c.store.size()), c.objects);
        NEARPTR f = with_store(c.store);
        EXPECT_LE(order(f).size(), 2u);
        // gobj_hit can store another frame through this pointer, so it gets a copy and f stays
        // available for the cleanup.
        NEARPTR hf = f;
        gobj_hit(0, 50, 50, &hf, 60);
        EXPECT_LE(gobj_for_each_boxtext(f, nullptr, nullptr), 0);
        // The results of the reorder and the deletes are not compared, as they may differ with the
        // damage; what counts is that each call returns and stays inside the block.
        gobj_reorder(selection({{4, f}, {24, f}}), 1, nullptr);
        gobj_delete(f, 24);
        gobj_delete(f, 4);
        // This frame is not the page-level graphics frame, so it is still on the page after its
        // objects are deleted and has to be removed before it is freed.
        page_remove_frame(cur_page, f);
        frame_free(f);
    }
}

} // namespace
