// Selection lists of the editing modes over a composed chapter: toggling,
// single selection, frames that leave their page, temporary box-text frames
// across re-formatting, column areas, highlights, and the view keys.
#include <cstring>
#include <vector>

#include "drv_fixture.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "model/chpfile.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "render/map.h"
#include "shell/lmutil.h"
#include "typeset/linenode.h"

namespace {

// Collects the object of the entries in list order; a list of 0 gives an empty vector. The limit
// of 1000 ends the walk on a list linked into a ring, so the test fails on its comparison instead
// of hanging.
std::vector<NEARPTR> objects_of(NEARPTR list) {
    std::vector<NEARPTR> v;
    for (NEARPTR e = list; e && v.size() < 1000;) {
        SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        v.push_back(s->object);
        e = s->next;
    }
    return v;
}

// Copies the entries by value, so they stay readable after a later sel_add or a formatting has
// changed the list.
std::vector<SELENTRY> entries_of(NEARPTR list) {
    std::vector<SELENTRY> v;
    for (NEARPTR e = list; e && v.size() < 1000;) {
        SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        v.push_back(*s);
        e = s->next;
    }
    return v;
}

struct Rect {
    int16_t x, y, w, h;
    uint8_t column;
    bool operator==(const Rect &o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && column == o.column;
    }
};

// Starts at the record after the given one, because the head made by rect_list_new is not an area
// itself. The head must not be 0, since it is read before the loop tests for the end.
std::vector<Rect> areas_of(NEARPTR list) {
    std::vector<Rect> v;
    for (NEARPTR r = rect_host(list)->next; r && v.size() < 1000; r = rect_host(r)->next) {
        RECTREC *a = rect_host(r);
        v.push_back(Rect{a->x, a->y, a->w, a->h, a->column});
    }
    return v;
}

// Filled by the two hooks that SetUp puts into ed_frame_host. Those are lambdas without a capture
// and cannot reach members of the fixture, so the variables stand outside it and have to be
// emptied for each test.
std::vector<int16_t> commands_sent;
int chapter_changes;

} // namespace

class SelTest : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        sel_clear_all();
        sel_install();
        ed_frame_host = EDFRAMEHOST{};
        ed_frame_host.command = [](int16_t c) { commands_sent.push_back(c); };
        ed_frame_host.chapter_changed = [] { chapter_changes++; };
        commands_sent.clear();
        chapter_changes = 0;
        side_set_mode(EDITMODE_FRAME, 0);
        ed_para_range = EDPARARANGE{0, 0, -1};
        rnd_map_reset();
    }
    void TearDown() override {
        sel_clear_all();
        ed_frame_host = EDFRAMEHOST{};
        side_set_mode(EDITMODE_FRAME, 0);
        DrvTest::TearDown();
    }

    // A chapter of two pages whose first page carries a drawing frame with
    // one box-text object; gives the owner, box_text the object's text.
    NEARPTR drawing_chapter(void) {
        std::vector<MEMHANDLE> blocks;
        for (int i = 0; i < 12; i++)
            blocks.push_back(para(words(30, i), body));
        chapter(flow(blocks));
        pages_up_to(2);
        NEARPTR owner = frame(600, 600, 3000, 2400);
        frame_host(owner)->kind = FK_DRAWING;
        frame_host(owner)->flags = FF_NO_RUNAROUND;
        page_add_frame(page_list, owner);
        // The store is asked for with the address of the owner's drawings field and has room for a
        // header of 4 bytes and one object of 24.
        FARPTR store = mem_far_calloc(near_far((NEARPTR)(owner + offsetof(FRAMEREC, drawings))), 4 + 24);
        EXPECT_NE(store, 0u);
        uint8_t *s = far_host(store, 28);
        box_text = para(words(8), body);
        // The object is copied to offset 4, right behind the two header words. That offset is also
        // the number by which the tests name it, as in gobj_at(owner, 4).
        wr16(s, 4);
        wr16(s + 2, 4);
        GOBJ box{0, 0, GOBJ_BOXTEXT, 6, {1600, 1300, 100, 700}, {0, 1, 4, 0, 0x85, 3}, box_text, 0};
        memcpy(s + 4, &box, sizeof box);
        return owner;
    }

    // The box-text frame of the current page, 0 when there is none.
    NEARPTR box_frame(void) {
        // Searches afresh on each call: formatting makes the box-text frames anew, so a handle
        // from before a formatting must not be relied on.
        for (NEARPTR f : frames_of(cur_page))
            if (frame_is_boxtext(f))
                return f;
        return 0;
    }

    MEMHANDLE box_text = 0;
};

// The steps run on one list, so a step starts from the after of the step before it. The result is
// 1 when an object already selected stays, which takes toggle 0: with {b, a, c}, adding b without
// toggle gives 1 and changes nothing, while a with toggle gives 0 and leaves {b, c}.
TEST_F(SelTest, AddingTogglesOnlyWhenAskedAndKeepsASingleSelectionOtherwise) {
    NEARPTR a = frame(0, 0, 100, 100), b = frame(200, 0, 100, 100), c = frame(400, 0, 100, 100);
    struct Step {
        NEARPTR object;
        int toggle;
        int result;
        std::vector<NEARPTR> after;
    } steps[] = {
        {a, 0, 0, {a}},       // a new selection
        {b, 0, 0, {b}},       // replaces it
        {b, 0, 1, {b}},       // already selected: stays
        {a, 1, 0, {b, a}},    // toggled in: added at the end
        {c, 1, 0, {b, a, c}}, // and another
        {b, 0, 1, {b, a, c}}, // a click on a selected frame keeps the group
        {a, 1, 0, {b, c}},    // toggled out
        {c, 0, 1, {b, c}},    // so is a click on another selected one
        {a, 0, 0, {a}},       // one not selected replaces them all
        {a, 1, 0, {}},        // and toggles out again
        {b, 1, 0, {b}},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(sel_add(0, EDITMODE_FRAME, s.toggle, &g_model.sel_frames, s.object, s.object), s.result);
        EXPECT_EQ(objects_of(g_model.sel_frames), s.after);
        EXPECT_EQ(sel_frame_count, (int16_t)s.after.size());
    }
    EXPECT_EQ(sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, b, b), 0);
    EXPECT_EQ(g_model.sel_frames, 0) << "toggling the last one out empties the list";
    EXPECT_EQ(sel_frame_count, 0);
    EXPECT_EQ(sel_nonempty(), 0);
}

TEST_F(SelTest, ParagraphEntriesOfOneBlockDifferByParagraphNumber) {
    side_set_mode(EDITMODE_PARAGRAPH, 0);
    NEARPTR f = frame(0, 0, 1000, 1000);
    MEMHANDLE block = para(words(3), body);
    // sel_add takes the paragraph of a new entry from ed_para_range.number. Block and frame are
    // the same three times and toggle is 1, so if the number were left out of the comparison, the
    // second call would take out what the first put in.
    for (int16_t n : {0, 1, 2}) {
        ed_para_range.number = n;
        sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, block, f);
    }
    ASSERT_EQ(entries_of(g_model.sel_paras).size(), 3u);
    // Number 1 picks the middle entry: the search finds it, toggling takes it out, and paragraphs
    // 0 and 2 are left in order. The number is still 1 at the later search, which must then give
    // 0.
    ed_para_range.number = 1;
    EXPECT_NE(sel_find(EDITMODE_PARAGRAPH, g_model.sel_paras, block, f), 0);
    sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, block, f);
    std::vector<SELENTRY> left = entries_of(g_model.sel_paras);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].paragraph, 0);
    EXPECT_EQ(left[1].paragraph, 2);
    EXPECT_EQ(sel_find(EDITMODE_PARAGRAPH, g_model.sel_paras, block, f), 0);
    EXPECT_EQ(sel_frame_count, 0) << "the frame count follows the frame list only";
    // Outside paragraph mode every entry has paragraph -1.
    sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, f, f);
    EXPECT_EQ(entries_of(g_model.sel_frames)[0].paragraph, -1);
}

TEST_F(SelTest, ClearingTakesTheSelectionOfTheCurrentModeButNothingWhileHeld) {
    NEARPTR f = frame(0, 0, 100, 100), g = frame(0, 0, 100, 100);
    MEMHANDLE block = para(words(3), body);
    sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, f, f);
    sel_add(0, EDITMODE_PARAGRAPH, 0, &g_model.sel_paras, block, f);
    g_model.text_sel = TEXTSEL{f, block, 0, block, 2};

    // While the hold is on, sel_clear leaves the list alone; it has to be released before the
    // clearings below can take effect.
    sel_hold(1, 0, 0);
    sel_clear(1, 0);
    EXPECT_NE(g_model.sel_frames, 0) << "formatting holds the selections";
    sel_hold(0, 0, 0);

    side_set_mode(EDITMODE_TEXT, 0);
    // In text mode the second argument ties the clearing to a frame: g leaves the selection in f
    // standing, f takes it away. The frame list belongs to another mode and survives both.
    sel_clear(0, g);
    EXPECT_EQ(g_model.text_sel.frame, f) << "another frame's clearing leaves the text selection";
    sel_clear(0, f);
    EXPECT_EQ(g_model.text_sel.frame, 0);
    EXPECT_NE(g_model.sel_frames, 0);

    side_set_mode(EDITMODE_FRAME, 0);
    sel_clear(0, 0);
    EXPECT_EQ(g_model.sel_frames, 0);
    EXPECT_NE(g_model.sel_paras, 0) << "only the current mode's list";
    side_set_mode(EDITMODE_PARAGRAPH, 0);
    sel_clear(0, 0);
    EXPECT_EQ(g_model.sel_paras, 0);
}

TEST_F(SelTest, AFrameLeavingItsPageLeavesEverySelectionListFirst) {
    std::vector<MEMHANDLE> blocks{para(words(10), body)};
    chapter(flow(blocks));
    NEARPTR f = frame(600, 600, 1000, 1000), keep = frame(1800, 600, 1000, 1000);
    page_add_frame(page_list, f);
    page_add_frame(page_list, keep);
    MEMHANDLE block = para(words(3), body);
    sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, f, f);
    sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, keep, keep);
    sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, block, f);
    // The object here is the number 4, and in the paragraph entry it is a block, so these two
    // entries can be matched to f just through their frame field.
    sel_add(0, EDITMODE_GRAPHIC, 1, &g_model.sel_gobjs, 4, f);
    g_model.text_sel = TEXTSEL{f, block, 0, block, 0};

    // One call has to clean three lists and the text selection, or they would go on naming a freed
    // record. The entry of keep shows that others stay, and the count drops from 2 to 1.
    frame_unlink_free(f);
    EXPECT_EQ(objects_of(g_model.sel_frames), std::vector<NEARPTR>{keep});
    EXPECT_EQ(g_model.sel_paras, 0);
    EXPECT_EQ(g_model.sel_gobjs, 0);
    EXPECT_EQ(g_model.text_sel.frame, 0);
    EXPECT_EQ(sel_frame_count, 1);

    // A deleted page's own page frame goes as well.
    pages_up_to(2);
    NEARPTR second = page_at(1);
    NEARPTR pf = frame(0, 0, 100, 100);
    // The page frame hangs on the page record and is not added with page_add_frame, so its entry
    // goes only if deleting the page deals with this field too.
    page_host(second)->page_frame = pf;
    sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, pf, pf);
    ed_delete_page_rec(second);
    EXPECT_EQ(objects_of(g_model.sel_frames), std::vector<NEARPTR>{keep});
}

TEST_F(SelTest, ADuplicatedFrameJoinsTheSelection) {
    std::vector<MEMHANDLE> blocks{para(words(10), body)};
    chapter(flow(blocks));
    cur_page = page_list;
    NEARPTR f = frame(600, 600, 1000, 1000);
    page_add_frame(page_list, f);
    sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, f, f);
    NEARPTR copy = frame_duplicate(1, &g_model.sel_frames, f);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(objects_of(g_model.sel_frames), (std::vector<NEARPTR>{f, copy}));
}

TEST_F(SelTest, ATemporaryBoxTextFrameStaysSelectedAcrossReformatting) {
    drawing_chapter();
    // Formatting makes the frame for the box text, so box_frame finds one only after this call.
    // The return value is the page it ended on: 0 here, 1 in the last part of the test.
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR bf = box_frame();
    ASSERT_NE(bf, 0);
    side_set_mode(EDITMODE_PARAGRAPH, 0);
    ed_para_range.number = -1;
    sel_add(0, EDITMODE_PARAGRAPH, 0, &g_model.sel_paras, box_text, bf);
    // The mode is paragraph, yet a text selection in the same frame is set as well: the hold has
    // to carry over references of both kinds, with offsets 2 and 5 unchanged.
    g_model.text_sel = TEXTSEL{bf, box_text, 2, box_text, 5};
    // Another frame that stays on the page keeps its entry untouched.
    NEARPTR pf = page_frame();
    sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, pf, pf);

    // The new frame may have another handle, so the entries are compared with the one found after
    // formatting and not with bf. Three rounds check that a reference put right once is put right
    // again the next time.
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(ts_format_to_page(0), 0);
        NEARPTR now = box_frame();
        ASSERT_NE(now, 0);
        std::vector<SELENTRY> e = entries_of(g_model.sel_paras);
        ASSERT_EQ(e.size(), 1u) << "round " << round;
        EXPECT_EQ(e[0].frame, now);
        EXPECT_EQ(e[0].object, box_text);
        EXPECT_EQ(g_model.text_sel.frame, now);
        EXPECT_EQ(g_model.text_sel.start, 2);
        EXPECT_EQ(g_model.text_sel.end, 5);
        EXPECT_EQ(objects_of(g_model.sel_frames), std::vector<NEARPTR>{pf});
    }
    EXPECT_FALSE(sel_holding());

    // Formatting that ends on another page clears the selection.
    ASSERT_EQ(ts_format_to_page(1), 1);
    EXPECT_EQ(g_model.sel_paras, 0);
    EXPECT_EQ(g_model.text_sel.frame, 0) << "nor does a reference of another mode wait any longer";
    EXPECT_FALSE(sel_holding());
}

TEST_F(SelTest, ReferencesBeyondWhatTheHoldCanRecordAreDropped) {
    drawing_chapter();
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR bf = box_frame();
    ASSERT_NE(bf, 0);
    side_set_mode(EDITMODE_PARAGRAPH, 0);
    // The number differs each time, so toggling adds an entry rather than removing one, and the
    // list grows three longer than the hold can record.
    for (int16_t n = 0; n < SEL_HOLD_MAX + 3; n++) {
        ed_para_range.number = n;
        sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, box_text, bf);
    }
    ASSERT_EQ(entries_of(g_model.sel_paras).size(), (size_t)SEL_HOLD_MAX + 3);
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR now = box_frame();
    std::vector<SELENTRY> e = entries_of(g_model.sel_paras);
    // The three entries added last are gone, paragraphs SEL_HOLD_MAX to SEL_HOLD_MAX + 2. Left in
    // the list unrecorded, they would still name the frame from before the formatting.
    ASSERT_EQ(e.size(), (size_t)SEL_HOLD_MAX);
    for (size_t i = 0; i < e.size(); i++) {
        EXPECT_EQ(e[i].frame, now);
        EXPECT_EQ(e[i].paragraph, (int16_t)i) << "the first ones are kept in order";
    }
}

TEST_F(SelTest, AHeldReferenceWhoseFrameIsNotMadeAgainLeavesItsList) {
    NEARPTR owner = drawing_chapter();
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR bf = box_frame();
    ASSERT_NE(bf, 0);
    sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_gobjs, 4, bf);
    g_model.text_sel = TEXTSEL{bf, box_text, 0, box_text, 0};
    // The object goes: formatting makes no frame for it any more.
    gobj_at(owner, 4)->kind = 130;
    // The object's record is still in the store and just its kind has changed. No box-text frame
    // comes of it, so the held references have no counterpart and must leave instead of pointing
    // at the old frame.
    ASSERT_EQ(ts_format_to_page(0), 0);
    EXPECT_EQ(box_frame(), 0);
    EXPECT_EQ(g_model.sel_gobjs, 0);
    EXPECT_EQ(g_model.text_sel.frame, 0);
}

TEST_F(SelTest, MarkingSetsAndClearsTheMarkedBitOfTheSelectedFrames) {
    NEARPTR a = frame(0, 0, 100, 100), b = frame(0, 0, 100, 100);
    sel_add(0, EDITMODE_FRAME, 1, &g_model.sel_frames, a, a);
    ed_mark_frames(g_model.sel_frames, 1);
    EXPECT_TRUE(frame_host(a)->kind & FK_MARKED);
    EXPECT_FALSE(frame_host(b)->kind & FK_MARKED);
    ed_mark_frames(g_model.sel_frames, 0);
    EXPECT_FALSE(frame_host(a)->kind & FK_MARKED);
}

TEST_F(SelTest, MarkingAFrameChangedMarksItsFileEntryAndTheChapter) {
    NEARPTR e = chapter(para(words(3), body));
    chp_file_host(e)->flags = 0;
    chp_mark_changed(page_frame());
    // Comparing with the whole mask asks for all its bits, where a plain test would pass with one
    // of them.
    EXPECT_EQ(chp_file_host(e)->flags & CHPF_TEXT_CHANGED, CHPF_TEXT_CHANGED);
    EXPECT_EQ(chapter_changes, 1);
    chp_mark_changed(0);
    EXPECT_EQ(chapter_changes, 2) << "without a frame only the chapter";
}

TEST(RectList, CuttingLeavesThePiecesAroundTheCut) {
    alert_rec_install(0);
    near_heap_init();
    // The area spans 1000 to 2000 both ways. The middle cut spans x 1200 to 1600 and y 1300 to
    // 1500: the pieces above (height 300) and below (height 500) keep the full width, and the
    // sides get the height of the cut, 200, with widths 200 and 400. The order is above, left,
    // right, below; a piece without width or height is left out.
    struct Case {
        const char *what;
        MDLRECT cut;
        std::vector<Rect> after;
    } cases[] = {
        {"a cut covering the area removes it", {900, 900, 1200, 1200}, {}},
        {"a cut in the middle leaves four pieces",
         {1200, 1300, 400, 200},
         {{1000, 1000, 1000, 300, 2},
          {1000, 1300, 200, 200, 2},
          {1600, 1300, 400, 200, 2},
          {1000, 1500, 1000, 500, 2}}},
        {"a cut across the top leaves what lies below", {900, 900, 1200, 300}, {{1000, 1200, 1000, 800, 2}}},
        {"a cut on the left edge leaves above, right and below",
         {900, 1400, 300, 100},
         {{1000, 1000, 1000, 400, 2}, {1200, 1400, 800, 100, 2}, {1000, 1500, 1000, 500, 2}}},
        {"a cut beside the area changes nothing", {2100, 1000, 100, 100}, {{1000, 1000, 1000, 1000, 2}}},
        {"an empty cut changes nothing", {1200, 1200, 0, 100}, {{1000, 1000, 1000, 1000, 2}}},
    };
    for (const Case &c : cases) {
        NEARPTR list = rect_list_new();
        MDLRECT area{1000, 1000, 1000, 1000};
        // Column 2 is given to show that the pieces inherit the index of the area they were cut
        // from.
        ASSERT_NE(rect_list_add(list, 2, &area), 0);
        rect_list_cut(list, &c.cut);
        EXPECT_EQ(areas_of(list), c.after) << c.what;
        rect_list_free(list);
    }
}

TEST(RectList, PuttingAndFindingColumnAreas) {
    alert_rec_install(0);
    near_heap_init();
    NEARPTR list = rect_list_new();
    MDLRECT gutter{0, 0, 5000, 5000}, col1{0, 0, 1000, 3000}, col2{1200, 0, 1000, 3000};
    // Adding after the record just made chains them as gutter, first column, second column. The
    // searches below depend on this order when they tell the first hit from the last.
    NEARPTR g = rect_list_add(list, AREA_NOT_COLUMN, &gutter);
    NEARPTR c1 = rect_list_add(g, 0, &col1);
    NEARPTR c2 = rect_list_add(c1, 1, &col2);
    // A piece after the second column, with its column index.
    NEARPTR low = rect_list_put(c2, c2, 1200, 3000, 1000, 500);
    ASSERT_NE(low, 0);
    EXPECT_EQ(rect_host(low)->column, 1);
    EXPECT_EQ(rect_host(c2)->next, low);
    // Without after the record itself takes the rectangle.
    EXPECT_EQ(rect_list_put(0, c1, 0, 100, 1000, 2900), c1);
    // The top went down by 100 and the height shrank by as much, so the column still ends at 3000.
    EXPECT_EQ(rect_host(c1)->y, 100);
    EXPECT_EQ(rect_host(c1)->h, 2900);

    // The columns span x 0 to 1000 and 1200 to 2200. A line from 100 to 2100 meets both, so first
    // decides between c1 and c2; one from 3000 to 3500 meets just the gutter record and gives 0.
    // The line without height at y 2900 lies in the second column, which ends at 3000.
    struct Case {
        MDLRECT line;
        int first;
        NEARPTR want;
    } cases[] = {
        {{100, 500, 800, 150}, 1, c1},    // the gutter record is not a column
        {{100, 500, 2000, 150}, 1, c1},   // across both: the first
        {{100, 500, 2000, 150}, 0, c2},   // or the last
        {{1300, 3200, 500, 150}, 0, low}, // the piece below
        {{3000, 500, 500, 150}, 1, 0},    // beside every column
        {{1300, 2900, 500, 0}, 1, c2},    // a line without height still lies somewhere
    };
    for (const Case &c : cases)
        EXPECT_EQ(rect_list_find(list, &c.line, c.first), c.want) << c.line.x << "," << c.line.y;
    // The gutter record comes back although it is not a column: without a line nothing is
    // filtered.
    EXPECT_EQ(rect_list_find(list, nullptr, 1), g) << "without a line: the next record";
    rect_list_free(list);
}

TEST_F(SelTest, ParagraphLinesAndTheirHighlightMeetWithoutGaps) {
    std::vector<MEMHANDLE> blocks{para(words(40, 1), body), para(words(40, 2), body),
                                  para(words(5, 3), body)};
    chapter(flow(blocks), 2);
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR pf = page_frame();
    FARPTR end = 0;
    // Besides the first line, the call gives back in end where the block's lines stop. It can be
    // 0, which is why the loop below tests for the end of the list as well.
    FARPTR first = frame_line_of_offset(1, pf, blocks[1], 0, &end);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(ed_para_range.number, -1) << "an unindexed block is one paragraph";
    EXPECT_EQ(ed_para_range.start, 0);
    // Every line up to end shows the block; end does not.
    std::vector<FARPTR> lines;
    for (FARPTR n = first; n && n != end;) {
        LINEHDR h = *ts_line_hdr(n);
        if ((h.kind & LN_KIND_MASK) == LN_LINE) {
            EXPECT_EQ(rd(h.para), blocks[1]);
            lines.push_back(n);
        }
        n = h.next;
    }
    ASSERT_GE(lines.size(), 3u);
    if (end && (ts_line_hdr(end)->kind & LN_KIND_MASK) == LN_LINE) {
        EXPECT_NE(rd(ts_line_hdr(end)->para), blocks[1]);
    }

    MDLRECT r[64];
    // VIEW_OPEN in place of an x leaves that side unbounded, so the first and last pieces reach
    // the edges of their lines. One rectangle per line is expected.
    int n = ed_highlight_rects(pf, lines.front(), VIEW_OPEN, lines.back(), VIEW_OPEN, lines.back(), r, 64);
    ASSERT_EQ(n, (int)lines.size());
    MDLRECT firstline, lastline;
    ed_line_rect(lines.front(), &firstline);
    ed_line_rect(lines.back(), &lastline);
    EXPECT_EQ(r[0].x, firstline.x) << "from the left edge of the first line";
    EXPECT_EQ(r[n - 1].x + r[n - 1].w, lastline.x + lastline.w) << "to the end of the last";
    for (int i = 1; i < n; i++) {
        // Two pieces with the same x stand in one column. Index 1 is let through without that, as
        // the first piece starts at its own line's left edge, which can differ. Where y does not
        // grow, a new column has begun and there is nothing above to meet.
        bool same_column = r[i].x == r[i - 1].x || i == 1;
        if (same_column && r[i].y > r[i - 1].y) {
            EXPECT_EQ(r[i].y, r[i - 1].y + r[i - 1].h) << "line " << i << " meets the one above";
        }
    }
    // A start and end x inside the lines bound the first and last pieces.
    n = ed_highlight_rects(pf, lines.front(), (int16_t)(firstline.x + 50), lines.back(),
                           (int16_t)(lastline.x + 70), lines.back(), r, 64);
    EXPECT_EQ(r[0].x, firstline.x + 50);
    EXPECT_EQ(r[n - 1].x + r[n - 1].w, lastline.x + 70);
    // The line of an offset inside the block.
    int16_t x = 0;
    EXPECT_EQ(ed_line_at_offset(pf, blocks[1], 0, &x), lines.front());
    // An offset far beyond the text gives the block's last line and not 0.
    EXPECT_EQ(ed_line_at_offset(pf, blocks[1], 60000, &x), lines.back());
}

TEST(ViewKeys, PageKeysStepByTheSpreadAndStayOnThePages) {
    // With 4 on the left and 5 on the right, going back gives 3 from both (4 - 1, 5 - 2) and going
    // on gives 6 from both (4 + 2, 5 + 1). From page 1 on the right, 1 - 2 would fall below the
    // first page and gives 0. The upper end is not bounded here: the function gets no page count
    // and returns 9999 for 0x4F00. A key that does not turn pages gives -1.
    struct Case {
        uint16_t key;
        int16_t page;
        int facing, left;
        int16_t want;
    } cases[] = {
        {0x4900, 5, 0, 0, 4}, {0x4900, 0, 0, 0, 0},    {0x4900, 5, 1, 0, 3},  {0x4900, 4, 1, 1, 3},
        {0x4900, 1, 1, 0, 0}, {0x5100, 5, 0, 0, 6},    {0x5100, 4, 1, 1, 6},  {0x5100, 5, 1, 0, 6},
        {0x4700, 7, 1, 1, 0}, {0x4F00, 2, 0, 0, 9999}, {0x5300, 2, 0, 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ed_page_key_target(c.key, c.page, c.facing, c.left), c.want)
            << std::hex << c.key << std::dec << " from " << c.page << (c.facing ? " facing" : "")
            << (c.left ? " left" : "");
}

TEST_F(SelTest, DelAndInsCarryOutTheirCommandsOutsideTextMode) {
    // A want of 0 stands for a key without a command. Key 0x5300 gives 45 alone and 46 with either
    // shift value; 0x532E gives 46 without shift, so the low byte takes part in the choice.
    struct Case {
        uint16_t key;
        int16_t shift;
        int16_t want;
    } cases[] = {
        {0x5300, 0, 45}, {0x5300, 1, 46}, {0x5300, 2, 46}, {0x532E, 0, 46}, {0x5200, 0, 47}, {0x4B00, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ed_key_command(c.key, c.shift), c.want) << std::hex << c.key;
        // Sent commands pile up from case to case, so the list is emptied before ed_view_key,
        // which must send the command once and return 1, or send nothing and return 0.
        commands_sent.clear();
        EXPECT_EQ(ed_view_key(c.key, c.shift, 0), c.want ? 1 : 0);
        EXPECT_EQ(commands_sent, c.want ? std::vector<int16_t>{c.want} : std::vector<int16_t>{});
    }
    side_set_mode(EDITMODE_TEXT, 0);
    commands_sent.clear();
    EXPECT_EQ(ed_view_key(0x5300, 0, 0), 0) << "text mode edits the text itself";
    EXPECT_TRUE(commands_sent.empty());
}

TEST_F(SelTest, AFunctionKeyAppliesItsTagToTheSelectedParagraphs) {
    TAGREC t = base_tag();
    t.fkey = 2; // F3
    NEARPTR f3 = make_tag(t);
    tagnode_host(f3)->next = tag_lists[TAGLIST_BODY].first; // in the style sheet's list
    tag_lists[TAGLIST_BODY].first = f3;
    NEARPTR f = frame(0, 0, 1000, 1000);
    MEMHANDLE a = para(words(3), body), b = para(words(3), body);
    side_set_mode(EDITMODE_PARAGRAPH, 0);
    sel_add(0, EDITMODE_PARAGRAPH, 0, &g_model.sel_paras, a, f);
    // The high byte tells the function key and fkey counts from 0: 0x3D is two above the 0x3B of
    // F1, gives 2 and finds f3, whatever the low byte holds. F2 counts as taken although no tag
    // has it, and the paragraph keeps its tag.
    struct Case {
        uint16_t key;
        int16_t shift;
        int taken;
        NEARPTR tag_of_a;
    } cases[] = {
        {0x3C00, 1, 0, body}, // with Shift: nothing here
        {0x3C02, 0, 1, body}, // F2: no tag has it
        {0x3D03, 0, 1, f3},   // F3 as the window library gives it
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ed_view_key(c.key, c.shift, 0), c.taken) << std::hex << c.key;
        EXPECT_EQ(para_get_tag(a, -1), c.tag_of_a) << std::hex << c.key;
    }
    EXPECT_EQ(para_get_tag(b, -1), body) << "an unselected paragraph keeps its tag";
}
