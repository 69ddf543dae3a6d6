// Graphics mode: copy, cut and paste through the holder frame, moving
// objects between the page frame and a page's own graphics frame, new
// objects on the page, dragged boxes, reordering commands and the Graphic
// menu's enabling. Selection lists are built here from SELENTRY records.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "edit/gobj.h"
#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Tests editing of graphics objects on a small model built anew for each test: one page with its
// page frame, plus the frames a test adds. Helpers make frames, objects and selection lists; a
// test puts a list in g_model.sel_gobjs, calls the edit routine and compares kinds, page boxes and
// stacking order before and after. The routines also work on shared state such as cur_page,
// gobj_tool and the clipboard list gobj_clip, whose objects live in the holder frame. SetUp must
// bring up memory before the model and the model before the page, and TearDown undoes this in
// reverse.
typedef std::vector<uint8_t> Bytes;

// Gives EXPECT_EQ, which takes its arguments by reference, a copy to bind to instead of the field
// inside a record.
template <typename T> T rd(T v) {
    return v;
}

std::map<int, int> g_enabled;
// Keeps the last state reported for a command; a later call for the same number replaces it.
void record_enable(int16_t command, int16_t on) {
    g_enabled[command] = on;
}

class GobjEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        alert_rec_install(0);
        near_heap_init();
        mem_set_strict(1);
        ASSERT_EQ(mem_ems_init(-1, 0), 0);
        ASSERT_EQ(mem_pages_init(), 0);
        ASSERT_GE(mem_far_add_segments(2), 1);
        ASSERT_EQ(mru_init(), 1);
        model_init();
        ASSERT_EQ(ts_init(), 1);
        // Callbacks through which the model has a text's lines and a frame's box texts freed. They
        // capture nothing, so they fit plain function pointers.
        MDLHOST h{};
        h.free_lines = [](void *, FARPTR first) { ts_free_lines(first); };
        h.drop_boxtext = [](void *, NEARPTR frame) { boxtext_drop_all(frame); };
        mdl_set_host(&h);
        // The model state is global and outlives a test, so it is cleared before the mode and page
        // are set.
        g_model = MODELSTATE{};
        g_model.edit_mode = EDIT_GRAPHIC;
        ed_mode = EDITMODE_GRAPHIC;
        page = ed_insert_page_rec(0, 0);
        ASSERT_NE(page, 0);
        cur_page = page;
        pf = frame(600, 600, 9000, 12000);
        // The page frame hangs on the page's own field and is not added with page_add_frame,
        // unlike the frames the tests create.
        page_host(page)->page_frame = pf;
        g_enabled.clear();
        ed_menu_enable_hook = record_enable;
    }
    void TearDown() override {
        ed_menu_enable_hook = nullptr;
        // The clipboard's objects and texts live in the model's pools and memory, so they have to
        // go before either is shut down.
        gobj_clip_free();
        g_model = MODELSTATE{};
        page_list = 0;
        cur_page = 0;
        mdl_set_host(nullptr);
        model_shutdown();
        mem_shutdown();
        mem_set_strict(0);
        alert_set_sink(nullptr);
    }

    // The new frame lies on no page until the test calls page_add_frame.
    NEARPTR frame(int16_t x, int16_t y, int16_t w, int16_t h) {
        NEARPTR f = pool_take_box();
        EXPECT_NE(f, 0);
        frame_init_empty(f);
        FRAMEREC *r = frame_host(f);
        r->x = x, r->y = y, r->w = w, r->h = h;
        r->kind = FK_TEXT;
        return f;
    }
    // Builds an object as a byte template and returns its place in the frame, which the other
    // helpers take as its handle. Geometry is relative to the frame: two end points for a line,
    // centre and radii for an ellipse.
    uint16_t shape(NEARPTR f, uint8_t kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        uint8_t t[GOBJ_BOXTEXT_BYTES + 2] = {};
        GOBJ o{};
        o.kind = kind;
        o.geom[0] = x1, o.geom[1] = y1, o.geom[2] = x2, o.geom[3] = y2;
        // The table of defaults starts at GOBJ_BOXTEXT, so a kind below that would index before
        // it.
        memcpy(o.attr, gobj_default_attr[kind - GOBJ_BOXTEXT], 6);
        memcpy(t, &o, sizeof o);
        return gobj_add(f, t, gobj_template_size(kind));
    }
    // A box text whose text is a paragraph of its own.
    uint16_t boxtext(NEARPTR f, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char *words) {
        uint16_t at = shape(f, GOBJ_BOXTEXT, x1, y1, x2, y2);
        size_t n = strlen(words);
        // One byte more than the words, for the closing 25. The pointer is used only between the
        // lock and the unlock, and the handle then goes into the object.
        MEMHANDLE h = mem_h_alloc(0, (uint32_t)n + 1);
        uint8_t *p = mem_lock(h, 1);
        memcpy(p, words, n);
        p[n] = 25;
        mem_lock(h, 0);
        gobj_at(f, at)->text = h;
        return at;
    }
    Bytes text_of(MEMHANDLE h) {
        uint8_t *p = mem_lock(h, 1);
        // Copies the bytes while the block is locked, so the result stays valid after the unlock.
        Bytes out(p, p + mem_h_size(h));
        mem_lock(h, 0);
        return out;
    }
    // Links the entries in the order given, which stands for the order of picking and need not be
    // the drawing order. An empty list gives 0, the same as no selection.
    NEARPTR selection(const std::vector<std::pair<uint16_t, NEARPTR>> &items) {
        NEARPTR head = 0, prev = 0;
        for (auto &i : items) {
            NEARPTR e = near_block_get(sizeof(SELENTRY));
            *reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) =
                SELENTRY{0, prev, i.first, i.second, 0, -1};
            // The next link can be set only once the following entry exists, so each pass
            // completes the entry before it.
            if (prev)
                reinterpret_cast<SELENTRY *>(near_host(prev, sizeof(SELENTRY)))->next = e;
            else
                head = e;
            prev = e;
        }
        return head;
    }
    std::vector<uint16_t> order(NEARPTR f) {
        // Holds up to 64 objects and is then cut to the number the frame reported.
        std::vector<uint16_t> out(64);
        out.resize(gobj_list(f, out.data(), 64));
        return out;
    }
    // The page boxes of the frame's objects in drawing order.
    std::vector<std::vector<int>> boxes(NEARPTR f) {
        // Each row is kind, x, y, w, h, so two equal results mean the same objects at the same
        // page positions in the same stacking order.
        std::vector<std::vector<int>> out;
        for (uint16_t at : order(f)) {
            MDLRECT b;
            gobj_box(f, at, 0, &b);
            out.push_back({gobj_at(f, at)->kind, b.x, b.y, b.w, b.h});
        }
        return out;
    }
    std::vector<std::pair<uint16_t, NEARPTR>> clip_items(void) {
        std::vector<std::pair<uint16_t, NEARPTR>> out;
        for (NEARPTR e = gobj_clip; e;) {
            SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
            out.push_back({s->object, s->frame});
            e = s->next;
        }
        return out;
    }

    NEARPTR page = 0, pf = 0;
};

TEST_F(GobjEdit, CopyAndPasteKeepPagePositionsStackingAndTexts) {
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    uint16_t r = shape(a, GOBJ_RECT, 0, 0, 100, 100);
    uint16_t l = shape(a, GOBJ_LINE, 10, 10, 500, 300);
    uint16_t b = boxtext(a, 100, 100, 600, 400, "hello");
    (void)l;
    auto before = boxes(a);
    // The box text is listed before the rectangle although it is drawn after it. The copy has to
    // sort them back, or pasting would reverse the stacking.
    g_model.sel_gobjs = selection({{b, a}, {r, a}}); // picked top first

    EXPECT_EQ(gobj_copy_from(a), 2);
    auto clip = clip_items();
    ASSERT_EQ(clip.size(), 2u);
    EXPECT_EQ(clip[0].second, gobj_holder);
    EXPECT_EQ(rd(gobj_at(gobj_holder, clip[0].first)->kind), GOBJ_RECT) << "in drawing order";
    EXPECT_EQ(rd(gobj_at(gobj_holder, clip[1].first)->kind), GOBJ_BOXTEXT);
    // The holder takes the source frame's position, so geometry relative to it still tells where
    // the objects lay on the page.
    EXPECT_EQ(rd(frame_host(gobj_holder)->x), 1000);
    EXPECT_EQ(gobj_page_of_frame(gobj_holder), 0) << "the holder lies on no page";

    // This frame starts elsewhere, so keeping the page position means new relative geometry: the
    // rectangle at page 1000, 1000 becomes -2000, 500 here.
    NEARPTR other = frame(3000, 500, 2000, 2000);
    page_add_frame(page, other);
    EXPECT_EQ(gobj_paste_into(other), 2);
    auto pasted = boxes(other);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(pasted[0], before[0]) << "the same place on the page";
    EXPECT_EQ(pasted[1], before[2]);
    uint16_t nb = order(other)[1];
    // Had both objects shared one handle, changing or freeing one text would hit the other.
    MEMHANDLE copy = gobj_at(other, nb)->text;
    EXPECT_NE(copy, gobj_at(a, b)->text) << "a text of its own";
    EXPECT_EQ(text_of(copy), text_of(gobj_at(a, b)->text));
    EXPECT_EQ(boxes(a), before) << "copying leaves the source";
    EXPECT_EQ(gobj_paste_into(other), 2) << "the clipboard holds its objects";
    EXPECT_EQ(order(other).size(), 4u);
}

TEST_F(GobjEdit, CutTakesTheObjectsAndTheEmptyPageLevelFrame) {
    NEARPTR pg = gobj_page_frame();
    uint16_t r = shape(pg, GOBJ_ELLIPSE, 2000, 2000, 300, 200);
    uint16_t b = boxtext(pg, 100, 100, 600, 400, "cut me");
    auto before = boxes(pg);
    g_model.sel_gobjs = selection({{r, pg}, {b, pg}});
    EXPECT_EQ(gobj_cut_copy_paste(GOBJ_CUT), 2);
    // The list still names objects that the cut has removed, so it is dropped before anything
    // reads it.
    g_model.sel_gobjs = 0;
    EXPECT_FALSE(page_has_frame(page, pg)) << "no objects left: the frame goes";
    EXPECT_EQ(gobj_page_frame_of(page, 0), 0);
    ASSERT_EQ(clip_items().size(), 2u);

    // The cut removed the page's graphics frame, so this call has to supply a new one for the
    // paste.
    NEARPTR again = gobj_page_frame();
    EXPECT_EQ(gobj_paste_into(again), 2);
    EXPECT_EQ(boxes(again), before);
    uint16_t nb = order(again)[1];
    EXPECT_EQ(text_of(gobj_at(again, nb)->text), (Bytes{'c', 'u', 't', ' ', 'm', 'e', 25}));
}

TEST_F(GobjEdit, ShowOnAllPagesMovesObjectsAndKeepsTheClipboard) {
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    uint16_t kept = shape(a, GOBJ_RECT, 0, 0, 50, 50);
    g_model.sel_gobjs = selection({{kept, a}});
    ASSERT_EQ(gobj_copy_from(a), 1);
    // Copied before the move, so that the clipboard's entries and its holder can be compared
    // afterwards.
    auto clip = clip_items();
    NEARPTR holder = gobj_holder;

    NEARPTR pg = gobj_page_frame();
    uint16_t r = shape(pg, GOBJ_RECT, 700, 800, 900, 1000);
    uint16_t l = shape(pg, GOBJ_LINE, 100, 100, 4000, 200);
    auto before = boxes(pg);
    // Again listed against the drawing order; the equal boxes below show that the rectangle stays
    // beneath the line.
    g_model.sel_gobjs = selection({{l, pg}, {r, pg}});
    EXPECT_EQ(gobj_move_between_frames(), 2);
    g_model.sel_gobjs = 0;
    EXPECT_EQ(boxes(pf), before) << "on the page frame, where they were";
    EXPECT_FALSE(page_has_frame(page, pg));
    EXPECT_EQ(clip_items(), clip);
    EXPECT_EQ(gobj_holder, holder);

    // And back to this page alone.
    std::vector<uint16_t> on_pf = order(pf);
    g_model.sel_gobjs = selection({{on_pf[0], pf}, {on_pf[1], pf}});
    EXPECT_EQ(gobj_move_between_frames(), 2);
    g_model.sel_gobjs = 0;
    EXPECT_EQ(frame_host(pf)->drawings, 0u);
    // The page's own frame went away with the first move, so moving back has to create one.
    NEARPTR own = gobj_page_frame_of(page, 0);
    ASSERT_NE(own, 0);
    EXPECT_EQ(boxes(own), before);
}

TEST_F(GobjEdit, ObjectsDrawnOnThePageFrameGoToThePagesOwnGraphicsFrame) {
    MDLRECT r{2000, 3000, 801, 401};
    uint16_t at = gobj_create_in(pf, GOBJ_RECT, gobj_template_size(GOBJ_RECT), &r);
    ASSERT_NE(at, 0);
    NEARPTR own = gobj_page_frame_of(page, 0);
    ASSERT_NE(own, 0);
    EXPECT_EQ(frame_host(pf)->drawings, 0u);
    EXPECT_EQ(boxes(own), (std::vector<std::vector<int>>{{GOBJ_RECT, 2000, 3000, 801, 401}}));
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    EXPECT_NE(gobj_create_in(a, GOBJ_ELLIPSE, 0, &r), 0);
    EXPECT_EQ(order(a).size(), 1u) << "a frame of its own keeps its objects";

    // Tools that draw no object map to kind 0: the select tool, the new-frame tool and a number
    // that is no tool.
    struct Case {
        int16_t tool;
        uint8_t kind;
    } cases[] = {{GTOOL_SELECT, 0},       {GTOOL_BOXTEXT, GOBJ_BOXTEXT},
                 {GTOOL_LINE, GOBJ_LINE}, {GTOOL_ELLIPSE, GOBJ_ELLIPSE},
                 {GTOOL_RECT, GOBJ_RECT}, {GTOOL_ROUNDED, GOBJ_ROUNDED},
                 {GTOOL_NEW_FRAME, 0},    {255, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(gobj_tool_kind(c.tool), c.kind) << c.tool;
}

TEST_F(GobjEdit, ADraggedBoxBecomesTheGeometryAndALineKeepsItsDirection) {
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    uint16_t l = shape(a, GOBJ_LINE, 500, 0, 0, 300); // drawn right to left
    uint16_t e = shape(a, GOBJ_ELLIPSE, 200, 200, 100, 50);
    // The size counts both edges, so 1001 by 601 spans 1000 by 600 units, from 1100, 1100 to 2100,
    // 1700 on the page.
    MDLRECT box{1100, 1100, 1001, 601};
    gobj_apply_box(a, l, &box);
    GOBJ *o = gobj_at(a, l);
    // Less the frame's 1000, x runs from 100 to 1100 and y from 100 to 700. The line began at the
    // right, so its first point takes 1100 and its direction survives.
    EXPECT_EQ((std::vector<int>{o->geom[0], o->geom[1], o->geom[2], o->geom[3]}),
              (std::vector<int>{1100, 100, 100, 700}));
    // An ellipse turns the same box into centre and radii: half of 1000 and 600 gives 500 and 300,
    // and the centre is 100 plus each of them.
    gobj_apply_box(a, e, &box);
    o = gobj_at(a, e);
    EXPECT_EQ((std::vector<int>{o->geom[0], o->geom[1], o->geom[2], o->geom[3]}),
              (std::vector<int>{100 + 500, 100 + 300, 500, 300}));
}

TEST_F(GobjEdit, SendToBackAndBringToFrontWorkOnTheSelection) {
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    uint16_t x = shape(a, GOBJ_RECT, 0, 0, 10, 10);
    uint16_t y = shape(a, GOBJ_RECT, 0, 0, 20, 20);
    uint16_t z = shape(a, GOBJ_RECT, 0, 0, 30, 30);
    g_model.sel_gobjs = selection({{x, a}});
    // The list is in drawing order, so the object moved to its end lies on top; command 152 below
    // moves one to the start, beneath the others.
    EXPECT_EQ(gobj_command(153), 1);
    EXPECT_EQ(order(a), (std::vector<uint16_t>{y, z, x}));
    g_model.sel_gobjs = selection({{z, a}});
    EXPECT_EQ(gobj_command(152), 1);
    EXPECT_EQ(order(a), (std::vector<uint16_t>{z, y, x}));
    EXPECT_EQ(gobj_command(155), 0) << "the attribute dialogs are not handled here";
}

std::vector<int16_t> g_tools;

TEST_F(GobjEdit, AfterCreatingTheToolReturnsToSelectUnlessExtendIsHeld) {
    gobj_tool_hook = [](int16_t tool) { g_tools.push_back(tool); };
    g_tools.clear();
    NEARPTR out = 0;
    gobj_tool = GTOOL_RECT;
    gobj_click(GOBJ_EXTEND, pf, &out);
    EXPECT_EQ(gobj_tool, GTOOL_RECT) << "extend keeps the tool for the next object";
    gobj_click(0, pf, &out);
    EXPECT_EQ(gobj_tool, GTOOL_SELECT);
    // One entry in all: the click with extend left the tool alone and reported nothing, and the
    // plain click reported the return to select.
    EXPECT_EQ(g_tools, std::vector<int16_t>{GTOOL_SELECT});
    gobj_tool_hook = nullptr;

    // The select tool's hit, from a page point.
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    uint16_t r = shape(a, GOBJ_RECT, 100, 100, 500, 500);
    (void)r;
    NEARPTR hit = 0;
    // The point is 300, 300 within the added frame, inside the rectangle from 100 to 500. The page
    // frame is passed as the one clicked, yet the hit names the frame that holds the object.
    EXPECT_EQ(gobj_select_point(0, pf, 1300, 1300, &hit), 1);
    EXPECT_EQ(hit, a);
    EXPECT_EQ(gobj_frame_present, 1);
    hit = 0;
    EXPECT_EQ(gobj_select_point(0, pf, 5000, 5000, &hit), 0);
    EXPECT_EQ(hit, pf) << "nothing hit: the frame clicked";
}

TEST_F(GobjEdit, TheGraphicMenuFollowsTheSelection) {
    NEARPTR a = frame(1000, 1000, 2000, 2000);
    page_add_frame(page, a);
    uint16_t l = shape(a, GOBJ_LINE, 0, 0, 100, 100);
    uint16_t r = shape(a, GOBJ_RECT, 0, 0, 100, 100);
    struct Case {
        const char *what;
        std::vector<std::pair<uint16_t, NEARPTR>> sel;
        int16_t count;
        // Lists just the commands worth checking for the case. Command 156 is off for a line alone
        // and on once a rectangle is selected, while 158 and 159 stay on for a frame with nothing
        // selected.
        std::map<int, int> expect;
    } cases[] = {
        {"one line", {{l, a}}, 1, {{151, 1}, {152, 1}, {153, 1}, {155, 1}, {156, 0}, {158, 1}, {159, 1}}},
        {"one rectangle", {{r, a}}, 1, {{151, 1}, {155, 1}, {156, 1}}},
        {"both", {{l, a}, {r, a}}, 2, {{152, 1}, {156, 1}}},
        {"none, with a frame", {}, 0, {{151, 0}, {152, 0}, {155, 0}, {156, 0}, {158, 1}, {159, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_model.sel_gobjs = selection(c.sel);
        // Cleared for each case, so that states reported for the one before cannot answer for this
        // one.
        g_enabled.clear();
        gobj_update_menu(1);
        EXPECT_EQ(gobj_selected_count, c.count);
        for (auto &e : c.expect)
            EXPECT_EQ(g_enabled[e.first], e.second) << e.first;
    }
    g_model.sel_gobjs = selection({{l, a}});
    g_enabled.clear();
    // The selection did change here, but the argument 0 says it did not, so the hook must not be
    // called. The frame and page flags checked below hold all the same.
    gobj_update_menu(0);
    EXPECT_TRUE(g_enabled.empty()) << "without a change the menu stays";
    EXPECT_EQ(gobj_frame_present, 1);
    EXPECT_EQ(gobj_on_all_pages, 0);
}

} // namespace
