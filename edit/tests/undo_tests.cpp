// Undo and redo of frame drags, object drags and tag settings: an undo
// gives back the state from before the operation byte for byte, choosing
// it again gives back the state after it, and each new operation replaces
// what was kept.
#include "edit_fixture.h"

#include <cstring>

#include "edit/frames.h"
#include "edit/gobj.h"
#include "edit/tag_undo.h"
#include "edit/undo.h"
#include "model/ptag.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// What an undo must give back of a frame: its record (but for the links to
// its column areas and lines, rebuilt on every change, and the marks of
// drawing and composition), its attribute block and its column rectangles.
struct FrameState {
    Bytes record, attr;
    std::vector<MDLRECT> columns;
    bool operator==(const FrameState &o) const {
        return record == o.record && attr == o.attr && columns == o.columns;
    }
};

// Works on a copy of the record, so clearing the links and marks leaves the live frame as it is.
FrameState state_of(NEARPTR f) {
    FRAMEREC r = *frame_host(f);
    r.columns = 0;
    r.lines = 0;
    r.kind = static_cast<uint8_t>(r.kind & ~(FK_RECOMPOSE | FK_MARKED));
    FrameState s;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&r);
    s.record.assign(p, p + sizeof r);
    const uint8_t *a = reinterpret_cast<const uint8_t *>(frame_attr(f));
    s.attr.assign(a, a + sizeof(FRAMEATTR));
    MDLRECT cols[FRAME_MAX_COLUMNS];
    int n = frame_column_rects(f, cols);
    s.columns.assign(cols, cols + n);
    return s;
}

class Undo : public EditTest {
  protected:
    // The kept block and undo_code are global and outlive a test, so both are emptied before and
    // after it.
    void SetUp() override {
        EditTest::SetUp();
        undo_free();
        undo_code = 0;
        g_model.line_snap = 60;
        view(100);
    }
    void TearDown() override {
        undo_free();
        undo_code = 0;
        EditTest::TearDown();
    }
    // A frame of three columns, settled as after a composition.
    NEARPTR columned(int16_t x, int16_t y, int16_t w, int16_t h) {
        NEARPTR f = frame(x, y, w, h, FK_TEXT);
        FRAMEATTR *a = frame_attr(f);
        a->columns = 3;
        // All entries of margcols get the same values, so the result does not hang on which of
        // them is used; three columns need the two gutters.
        for (MARGCOLS &m : a->margcols) {
            m.left = m.right = 120;
            m.gutter[0] = m.gutter[1] = 240;
        }
        frame_recalc_columns(f);
        frame_mark_recompose(f);
        return f;
    }
    // The press is the starting point; steps then holds the pointer's way, once with the button
    // still down and once at the same place letting go. It must be filled before frame_drag, which
    // takes its moves from there.
    void drag(NEARPTR f, int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y) {
        press(dx(from_x), dy(from_y));
        steps = {{dx(to_x), dy(to_y), false}, {dx(to_x), dy(to_y), true}};
        frame_drag(dx(from_x), dy(from_y), f);
    }
};

TEST_F(Undo, FrameDragsUndoAndRedoByteForByte) {
    // The first frame spans x 2000 to 5600 and y 1500 to 4400. A press at 5590, 4390 is 10 units
    // inside its bottom-right corner and takes that handle, 2010, 1510 does the same at the
    // top-left, and 3000, 2500 is well inside, which moves the frame.
    struct Case {
        const char *what;
        int16_t from_x, from_y, to_x, to_y; // the press inside the first frame, where it lets go
        int16_t code;
    } cases[] = {
        {"a move of two frames", 3000, 2500, 4200, 3700, UNDO_FRAME_MOVE},
        {"a size by the bottom-right handle", 5590, 4390, 7600, 6400, UNDO_FRAME_SIZE},
        {"a size by the top-left handle", 2010, 1510, 1000, 900, UNDO_FRAME_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NEARPTR a = columned(2000, 1500, 3600, 2900), b = columned(6000, 5000, 2400, 1800);
        select(c.code == UNDO_FRAME_MOVE ? std::initializer_list<NEARPTR>{a, b}
                                         : std::initializer_list<NEARPTR>{a});
        const FrameState a0 = state_of(a), b0 = state_of(b);
        drag(a, c.from_x, c.from_y, c.to_x, c.to_y);
        ASSERT_EQ(undo_code, c.code);
        const FrameState a1 = state_of(a), b1 = state_of(b);
        ASSERT_FALSE(a1 == a0) << "the drag changed the frame";
        if (c.code == UNDO_FRAME_SIZE) {
            EXPECT_NE(a1.columns[0].w, a0.columns[0].w) << "a size gives the columns new widths";
        }
        // Undo and redo are one command: it exchanges the kept state with the live one and flips
        // UNDO_REDONE in the code, so the next call goes the other way. The second round shows
        // that the exchange loses nothing.
        for (int round = 0; round < 2; round++) {
            undo_command();
            EXPECT_EQ(undo_code, static_cast<int16_t>(c.code | UNDO_REDONE));
            EXPECT_TRUE(state_of(a) == a0) << "undo, round " << round;
            EXPECT_TRUE(state_of(b) == b0);
            undo_command();
            EXPECT_EQ(undo_code, c.code);
            EXPECT_TRUE(state_of(a) == a1) << "redo, round " << round;
            EXPECT_TRUE(state_of(b) == b1);
        }
        page_remove_frame(page, a);
        frame_free(a);
        page_remove_frame(page, b);
        frame_free(b);
        g_model.sel_frames = 0;
    }
}

TEST_F(Undo, AFrameDraggedAloneIsKeptAndASecondDragReplacesTheFirst) {
    NEARPTR a = columned(2000, 1500, 1200, 900), b = columned(6000, 5000, 1200, 900);
    g_model.sel_frames = 0; // pressed on with nothing selected: dragged alone
    drag(a, 2500, 2000, 3100, 2600);
    const MDLRECT a_moved = rect(a);
    ASSERT_FALSE(a_moved == (MDLRECT{2000, 1500, 1200, 900}));
    const FrameState b0 = state_of(b);
    drag(b, 6500, 5500, 7100, 6100);
    const FrameState b1 = state_of(b);
    // The kept block holds b alone by now, so this undo puts b back and leaves a at its moved
    // place; the next call is the redo of b.
    undo_command();
    EXPECT_EQ(rect(a), a_moved) << "the first drag is no longer kept";
    EXPECT_TRUE(state_of(b) == b0);
    undo_command();
    EXPECT_TRUE(state_of(b) == b1);
}

TEST_F(Undo, StatesWithoutWhatTheyNeedChangeNothing) {
    NEARPTR a = columned(2000, 1500, 1200, 900);
    select({a});
    const FrameState a0 = state_of(a);
    struct Case {
        const char *what;
        int16_t code;
        bool keep_frames;
    } cases[] = {
        {"a frame move with nothing kept", UNDO_FRAME_MOVE, false},
        {"a tag change over kept frames", UNDO_TAG_CHANGE, true},
        {"code 29, which no operation records", 29, true},
        {"a code past the table", 40, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.keep_frames)
            ASSERT_EQ(undo_save_frame_selection(), 1);
        else
            undo_free();
        // The frame is moved by hand after the saving, so an unwanted exchange would show: x would
        // go back from 2600 to 2000.
        frame_host(a)->x = 2600;
        const FrameState moved = state_of(a);
        undo_code = c.code;
        undo_command();
        EXPECT_TRUE(state_of(a) == moved);
        // Codes up to UNDO_LAST_CODE have their redo bit flipped even though nothing is exchanged;
        // one beyond it, such as 40, stays as it was.
        const int16_t want = c.code <= UNDO_LAST_CODE ? static_cast<int16_t>(c.code | UNDO_REDONE) : c.code;
        EXPECT_EQ(undo_code, want) << "only the redo bit flips";
        EXPECT_EQ(undo_busy, 0);
        frame_host(a)->x = 2000;
    }
    EXPECT_TRUE(state_of(a) == a0);
}

TEST_F(Undo, ASavedGroupCutShortIsNotReadPast) {
    NEARPTR a = columned(2000, 1500, 1200, 900), b = columned(6000, 5000, 1200, 900);
    select({a, b});
    ASSERT_EQ(undo_save_frame_selection(), 1);
    // Neither frame has graphics, so a group is no longer than its head and the second begins at
    // UNDO_FRAME_HEAD.
    ASSERT_EQ(undo_block_size(), 2 * UNDO_FRAME_HEAD);
    // The second group claims a graphics store longer than the block.
    uint8_t *p = undo_lock();
    p[UNDO_FRAME_HEAD + 292] = 0xFF;
    undo_unlock();
    frame_host(a)->x = 2600;
    frame_host(b)->x = 6600;
    undo_code = UNDO_FRAME_MOVE;
    undo_command();
    // The groups stand on their own: a goes back to 2000 although the length in the second group
    // does not fit, and b keeps the 6600 set by hand.
    EXPECT_EQ(rect(a).x, 2000) << "the sound group is exchanged";
    EXPECT_EQ(rect(b).x, 6600) << "the bad one is left";
}

TEST_F(Undo, AnObjectDragUndoesTheFramesGraphicsStore) {
    NEARPTR f = frame(2000, 1500, 4000, 3000, FK_DRAWING);
    const MDLRECT box{2500, 2000, 1000, 800};
    uint16_t obj = gobj_create_in(f, GOBJ_RECT, GOBJ_SHAPE_BYTES, &box);
    ASSERT_NE(obj, 0);
    ed_mode = EDITMODE_GRAPHIC;
    NEARPTR e = near_block_get(sizeof(SELENTRY));
    ASSERT_NE(e, 0);
    *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) = SELENTRY{0, 0, obj, f, 0, -1};
    g_model.sel_gobjs = e;
    // Size and address are read from the record on each call, since the store may have been
    // exchanged in between; the bytes are copied so that before and after stay as they were taken.
    auto store = [&] {
        const FRAMEREC *r = frame_host(f);
        uint16_t n = mem_far_size(r->drawings);
        const uint8_t *s = far_host(r->drawings, n);
        return Bytes(s, s + n);
    };
    const Bytes before = store();
    // The box spans x 2500 to 3500 and y 2000 to 2800, so the press is in its middle, away from
    // the corners.
    press(dx(3000), dy(2400));
    steps = {{dx(3600), dy(3000), false}, {dx(3600), dy(3000), true}};
    frame_drag(dx(3000), dy(2400), f);
    ASSERT_EQ(undo_code, UNDO_GRAPHIC_MOVE);
    const Bytes after = store();
    ASSERT_NE(after, before);
    undo_command();
    EXPECT_EQ(store(), before);
    undo_command();
    EXPECT_EQ(store(), after);
    g_model.sel_gobjs = 0;
    ed_mode = EDITMODE_FRAME;
}

TEST_F(Undo, ATagChangeUndoesTheTagRecordAndItsCachedCopy) {
    NEARPTR tag = ptag_add_copy(0, "Body Text");
    ASSERT_NE(tag, 0);
    TAGREC t = *tagrec_host(tag);
    // The derived values are worked out and stored before the first snapshot, so a difference
    // between before and after comes from the settings changed below.
    ptag_metrics(&t);
    ptag_store(tag, &t);
    const TAGREC before = *tagrec_host(tag);

    // The saving has to come before the changed record is stored, while the tag still holds the
    // old settings.
    undo_save_tag(tag);
    ASSERT_EQ(undo_held(), 1);
    ASSERT_EQ(undo_block_size(), UNDO_TAG_BYTES);
    t.left_indent_a = 900;
    // The exclusive or changes the flag whatever it was, so the checks on the node's flags cannot
    // pass by chance.
    t.flags = static_cast<uint16_t>(t.flags ^ TAGF_JUSTIFIED);
    t.point_size = 240;
    ptag_metrics(&t);
    ptag_store(tag, &t);
    const TAGREC after = *tagrec_host(tag);
    ASSERT_NE(std::memcmp(&before, &after, sizeof before), 0);
    // undo_save_tag was called directly, so the test itself sets the code by which undo_command
    // tells what is kept.
    undo_code = UNDO_TAG_SETTINGS;

    undo_command();
    EXPECT_EQ(std::memcmp(tagrec_host(tag), &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(ptag_copy(tag), &before, sizeof before), 0) << "the cached copy follows";
    EXPECT_EQ(tagnode_host(tag)->flags, before.flags);
    undo_command();
    EXPECT_EQ(std::memcmp(tagrec_host(tag), &after, sizeof after), 0);
    EXPECT_EQ(tagnode_host(tag)->flags, after.flags);
}

TEST_F(Undo, ANewSaveReplacesTheOldAndACutKeepsNothing) {
    NEARPTR tag = ptag_add_copy(0, "Body Text");
    NEARPTR a = columned(2000, 1500, 1200, 900);
    select({a});
    undo_save_tag(tag);
    ASSERT_EQ(undo_block_size(), UNDO_TAG_BYTES);
    drag_undo_save(UNDO_FRAME_MOVE);
    EXPECT_EQ(undo_code, UNDO_FRAME_MOVE);
    // One frame without graphics takes UNDO_FRAME_HEAD bytes. The size shows that the tag's block
    // was replaced and not added to.
    EXPECT_EQ(undo_block_size(), UNDO_FRAME_HEAD);
    // A graphics cut goes back through the clipboard: it keeps nothing here
    // but its code; a reordering keeps nothing at all.
    gobj_undo_save(GOBJ_UNDO_CUT);
    EXPECT_EQ(undo_held(), 0);
    EXPECT_EQ(undo_code, GOBJ_UNDO_CUT);
    gobj_undo_save(0);
    EXPECT_EQ(undo_code, 0);
}

} // namespace
