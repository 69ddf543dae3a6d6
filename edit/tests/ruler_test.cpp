// The ruler bar: what the rulers show for a paragraph, a column of a frame
// and a table cell; what a store writes back into the tag; the scales
// following the view, the units and the user's zero point; the pictures of
// the rulers in each unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "edit/edit.h"
#include "edit/ruler.h"
#include "edit/undo.h"
#include "lmwinlib/app.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/ruler.h"
#include "lmwinlib/vdi_ws.h"
#include "lmwinlib/view.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/ptag.h"
#include "model/table.h"
#include "model_fixture.h"
#include "render/view.h"
#include "testenv/golden.h"
#include "testenv/testkit.h"
#include "win/windows.h"

namespace {

// The program's answers to the rulers' notifications, as the main window
// procedure gives them.
LRESULT app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    // A control's command carries its notification in the high half of lparam and its id in word.
    // A menu command has lparam 0 and goes on to the default handler.
    if (message == WM_COMMAND && lparam) {
        int kind = HIWORD(lparam);
        if (word == LMW_RULER_TOP && kind == LMW_RN_INDENTS)
            ruler_store_indents();
        else if (word == LMW_RULER_TOP && kind == LMW_RN_TABS)
            ruler_store_tabs();
        else if (word == LMW_RULER_LEFT && kind == LMW_RN_MARK)
            ruler_store_vertical();
        // Notifications that match no case are answered here too and never reach the default
        // handler.
        return 0;
    }
    return lmw_default_message(hwnd, message, word, lparam);
}

// Gives each test a headless main window whose rulers are reached as items 999 (top) and 998
// (left), and a page with a base frame, a text frame and one tagged paragraph. Tests change the
// tag or the view, let the ruler functions run, and read the result from the rulers with get or
// from the tag with record. Lengths in the model are 1200 to the inch; the rulers hold
// micrometres.
class Ruler : public ModelTest {
  protected:
    char text_buffer[2048] = {};
    NEARPTR page = 0, tag = 0, base = 0, frame = 0;
    MEMHANDLE text = 0;
    HWND main = nullptr;

    void SetUp() override {
        ModelTest::SetUp();
        win_headless_reset();
        lmw_vdi_reset();
        lmw_screen_set_size(640, 400);
        ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, app_proc), 1);
        // Asked for only after the registration above has succeeded; every get and put goes
        // through this handle.
        main = lmw_main_window(0);
        ASSERT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, app_proc, nullptr,
                                nullptr, nullptr, nullptr),
                  3);
        lmw_rulers_show(1);
        lmw_view_zoom(1.0f);
        g_view = VIEWSTATE{};
        // Tests start on a left page, where margcols[0] and the indents ending in _a apply.
        g_view.left_page = 1;
        ruler_units = 0;
        ruler_user_zero[0] = ruler_user_zero[1] = 0;
        // ruler_scroll compares the view with these and sends nothing when they agree, so values
        // from an earlier test could hide a scroll.
        ruler_last_origin[0] = ruler_last_origin[1] = 0;
        ruler_abs_y = 0;
        ed_mode = EDITMODE_FRAME;
        undo_code = 0;

        page = ed_insert_page_rec(0, 0);
        ASSERT_NE(page, 0);
        cur_page = page;
        // Made before the text frame, because the column test needs it to be the page's first
        // frame.
        base = make_frame(0, 0, 12240, 15840);
        frame = make_frame(1200, 1800, 9600, 12000);
        tag = ptag_add_copy(0, "Body Text");
        ASSERT_NE(tag, 0);
        TAGREC *t = tagrec_host(tag);
        // The _a indents serve left pages and the _b ones right pages. All four differ, so taking
        // the wrong side or page shows.
        t->left_indent_a = 600;
        t->right_indent_a = 300;
        t->left_indent_b = 150;
        t->right_indent_b = 450;
        t->indent = -300;
        set_tab(*t, 0, 1, 1200);
        set_tab(*t, 1, 3, 2400);
        set_tab(*t, 3, 2, 4000); // slot 2 left empty
        set_tab(*t, 4, 4, 5100);
        text = block({'A', 'b', 25}, tag);
    }
    void TearDown() override {
        lmw_app_unregister(nullptr, 0);
        lmw_vdi_reset();
        win_headless_reset();
        g_view = VIEWSTATE{};
        // Clears the selection, which names this test's frame and text, before the base fixture
        // takes the model down.
        g_model = MODELSTATE{};
        ed_mode = EDITMODE_FRAME;
        ModelTest::TearDown();
    }

    NEARPTR make_frame(int16_t x, int16_t y, int16_t w, int16_t h) {
        NEARPTR f = frame_new_on_page(page);
        EXPECT_NE(f, 0);
        FRAMEREC *r = frame_host(f);
        r->x = x;
        r->y = y;
        r->w = w;
        r->h = h;
        // The record is looked up again after this call, so nothing depends on r staying valid
        // across it.
        frame_init_empty(f);
        frame_host(f)->kind = FK_TEXT;
        // Entry 0 holds the left page's margins and entry 1 the right page's. Only the left margin
        // differs, 300 against 900, and both give way to the 600 on the right: a text width of
        // 8700 on left pages.
        for (MARGCOLS &m : frame_attr(f)->margcols) {
            m.left = 300;
            m.right = 600;
        }
        frame_attr(f)->margcols[1].left = 900;
        return f;
    }
    // Tab slot i: ruler kind (1 left, 2 right, 3 centre, 4 decimal) and position.
    static void set_tab(TAGREC &t, int slot, int kind, uint16_t pos) {
        // Byte offset of each kind's mask: left 0, centre 2, right 4, decimal 6. The positions
        // follow from byte 8.
        static const int mask_of_kind[5] = {0, 0, 4, 2, 6};
        uint16_t m;
        memcpy(&m, t.tabs + mask_of_kind[kind], 2);
        // Slot 0 is the highest bit. Slot 3 as a right tab at 4000 sets 0x1000 in the word at byte
        // 4 and writes 4000 at byte 14. A slot with no bit in any mask is empty.
        m = static_cast<uint16_t>(m | (0x8000u >> slot));
        memcpy(t.tabs + mask_of_kind[kind], &m, 2);
        memcpy(t.tabs + 8 + 2 * slot, &pos, 2);
    }
    // The text cursor in the paragraph.
    void cursor_in_text() {
        ed_mode = EDITMODE_TEXT;
        // Both ends are at offset 1, which makes this a cursor and not a range.
        g_model.text_sel = TEXTSEL{frame, text, 1, text, 1};
    }
    // What ruler_load does for the paragraph once its line is found.
    void load_at(int16_t line_x) {
        // These tests compose no line, so the line's x is handed in directly. The rulers are
        // cleared before the load so that tabs and marks from an earlier one don't remain.
        put(999, LMW_RM_INDENTS_ON, 1, 0);
        put(999, LMW_RM_TABS_ON, 1, 0);
        put(998, LMW_RM_MARK_SHOWN, ruler_abs_y ? 1 : 0, 0);
        put(999, LMW_RM_CLEAR, 0, 0);
        put(998, LMW_RM_CLEAR, 0, 0);
        ruler_load_para_at(frame, tag, line_x);
    }
    // The cast to 32 bits keeps the sign, as the zero point and the first-line indent are often
    // negative.
    int32_t get(int id, UINT message, WPARAM word = 0) {
        return static_cast<int32_t>(SendDlgItemMessage(main, id, message, word, 0));
    }
    void put(int id, UINT message, WPARAM word, int32_t value) {
        SendDlgItemMessage(main, id, message, word, static_cast<LPARAM>(value));
    }
    // Returns a copy, so a record taken before a store is not changed by it and the two can be
    // compared byte for byte.
    TAGREC record() {
        TAGREC r;
        memcpy(&r, tagrec_host(tag), sizeof r);
        return r;
    }
    // Reads by byte offset and so checks the layout of the record itself: 106 is the first tab
    // mask and 114 the first tab position.
    static uint16_t word_at(const TAGREC &t, int offset) {
        uint16_t v;
        memcpy(&v, reinterpret_cast<const uint8_t *>(&t) + offset, 2);
        return v;
    }
};

TEST(RulerUnits, EveryLengthComesBackUnchangedAndRoundsToTheNearest) {
    // Covers both the signed and the unsigned 16-bit range. A unit is about 21 micrometres, so
    // rounding to whole micrometres is far too small an error to reach the next unit.
    for (int32_t v = -32768; v <= 65535; v++)
        ASSERT_EQ(ruler_from_micro(ruler_to_micro(v)), v) << v;
    // 1200 units are 25400 micrometres. 5 units are 105.83 and round to 106, 100 are 2116.67 and
    // round to 2117; negative lengths round the same way, -5 to -106.
    struct Case {
        int32_t units, micro;
    } cases[] = {{1, 21}, {5, 106}, {150, 3175}, {1200, 25400}, {-5, -106}, {100, 2117}};
    for (const Case &c : cases) {
        EXPECT_EQ(ruler_to_micro(c.units), c.micro) << c.units;
        EXPECT_EQ(ruler_from_micro(c.micro), c.units) << c.micro;
    }
    // A pica's twelfth of an inch read off the scale: 2116.67 micrometres.
    EXPECT_EQ(ruler_from_micro(2116), 100);
    // 105 micrometres are 4.96 units; cutting off the fraction would give 4.
    EXPECT_EQ(ruler_from_micro(105), 5);
}

TEST_F(Ruler, AParagraphShowsItsTextWidthIndentsAndTabsFromTheTextEdge) {
    g_view.origin_x = 600;
    load_at(1500);
    EXPECT_EQ(get(999, LMW_RM_GET_WIDTH), ruler_to_micro(9600 - 900));
    // The zero is given as the scale's reading at the start of the ruler. The text edge is at 1200
    // + 300 = 1500 and the view starts at 600, so the ruler starts at -900.
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(600 - 1500));
    EXPECT_EQ(get(999, LMW_RM_GET_LEFT), ruler_to_micro(600));
    EXPECT_EQ(get(999, LMW_RM_GET_RIGHT), ruler_to_micro(300));
    EXPECT_EQ(get(999, LMW_RM_GET_FIRST), ruler_to_micro(-300));
    // The empty slot 2 counts and comes back as kind 0, so the tabs behind it keep their slot
    // numbers when they are stored.
    ASSERT_EQ(get(999, LMW_RM_TAB_COUNT), 5);
    const int kinds[5] = {1, 3, 0, 2, 4};
    const int pos[5] = {1200, 2400, 0, 4000, 5100};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(get(999, LMW_RM_TAB_KIND, i), kinds[i]) << i;
        if (kinds[i]) {
            EXPECT_EQ(get(999, LMW_RM_TAB_POS, i), ruler_to_micro(pos[i])) << i;
        }
    }
    // The load notes the view's origin, from which ruler_scroll later tells whether the view has
    // moved.
    EXPECT_EQ(ruler_last_origin[0], 600);
}

// The frame is 9600 wide at 1200 with margins 300 and 600 (900 and 600 on
// right pages); three columns of 2400 with gutters of 600 and 1200.
TEST_F(Ruler, TheColumnHoldingTheLineGivesTheWidthAndTheZero) {
    FRAMEATTR *a = frame_attr(frame);
    a->columns = 3;
    // On a left page the columns run 1500 to 3900, 4500 to 6900 and 8100 to 10500; on a right page
    // they start 600 further right. A line in a gutter goes to the nearer column: 4250 is past the
    // middle of 3900 to 4500 and belongs to the second.
    for (MARGCOLS &m : a->margcols) {
        m.width[0] = m.width[1] = m.width[2] = 2400;
        m.gutter[0] = 600;
        m.gutter[1] = 1200;
    }
    struct Case {
        const char *what;
        int16_t line_x;
        bool span, right, facing;
        int32_t width, edge;
    } cases[] = {
        {"first column", 1600, false, false, false, 2400, 1500},
        {"left of the first column, within 300", 1250, false, false, false, 2400, 1500},
        {"middle column", 4600, false, false, false, 2400, 4500},
        {"in the first gutter, nearer the middle column", 4250, false, false, false, 2400, 4500},
        {"last column's slack", 9700, false, false, false, 2400, 8100},
        {"outside every column: the frame", 11000, false, false, false, 8700, 1500},
        {"a paragraph across the columns", 4600, true, false, false, 8700, 1500},
        {"right page: its own margins", 5200, false, true, false, 2400, 5100},
        {"right page: the first column reaches half the gutter", 4750, false, true, false, 2400, 2100},
        {"right page of a spread: a page further", 5200, false, true, true, 2400, 5100 + 1000},
    };
    // On a spread the right page is moved over by the width of the page's first frame. Setting
    // that to 1000 makes the shift easy to see: 5100 becomes 6100.
    ASSERT_EQ(page_first_frame(page), base);
    frame_host(base)->w = 1000;
    for (const Case &c : cases) {
        TAGREC *t = tagrec_host(tag);
        t->flags = c.span ? TAGF_SPAN_COLUMNS : 0;
        g_view.left_page = c.right ? 0 : 1;
        g_view.two_pages = c.facing ? 1 : 0;
        load_at(c.line_x);
        // The view starts at 0 here, so the zero is just the column's edge with its sign turned.
        EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(0 - c.edge)) << c.what;
        // The indent follows the page side only, 150 on right pages, whichever column holds the
        // line.
        EXPECT_EQ(get(999, LMW_RM_GET_LEFT), ruler_to_micro(c.right ? 150 : 600)) << c.what;
        EXPECT_EQ(get(999, LMW_RM_GET_WIDTH), ruler_to_micro(c.width)) << c.what;
    }
}

TEST_F(Ruler, AbsoluteVerticalPositionShowsOnlyWithTheSwitchAndTheFlag) {
    TAGREC *t = tagrec_host(tag);
    t->r216 = 2400;
    struct Case {
        int16_t abs_y;
        uint16_t flag;
        int32_t mark;
    } cases[] = {{0, 0x0400, 0}, {1, 0, 0}, {1, 0x0400, ruler_to_micro(2400)}};
    for (const Case &c : cases) {
        ruler_abs_y = c.abs_y;
        tagrec_host(tag)->flags2 = c.flag;
        cursor_in_text();
        // A value that no case expects, so a 0 read back means that the load cleared the mark.
        put(998, LMW_RM_SET_MARK, 0, 777);
        load_at(1500);
        EXPECT_EQ(get(998, LMW_RM_GET_MARK), c.mark) << c.abs_y << " " << c.flag;
    }
}

TEST_F(Ruler, WithoutAComposedLineOrAParagraphTheRulersReadFromTheZeroPoint) {
    g_view.origin_x = 1200;
    g_view.origin_y = 600;
    ruler_user_zero[0] = 300;
    // Put there to be removed: the count of 0 below shows that ruler_load clears the rulers even
    // when it finds no line.
    put(999, LMW_RM_ADD_TAB, 1, 5000);
    put(999, LMW_RM_INDENTS_ON, 1, 0);
    cursor_in_text(); // no line is composed for it
    ruler_load(0);
    EXPECT_EQ(get(999, LMW_RM_TAB_COUNT), 0);
    // The reading is the view's origin less the user's zero point, 1200 - 300. The vertical zero
    // point is unset, so that ruler reads 600.
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(1200 - 300));
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), ruler_to_micro(600));
    ed_mode = EDITMODE_FRAME;
    ruler_load(0);
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(1200 - 300));
}

// A table of three columns: the row block (row head, cell entries, cells)
// and the table-record block with the column entries.
struct Table {
    // The caller owns both blocks and frees them with mem_h_free.
    MEMHANDLE row = 0, record = 0;
};

// Builds each block in a byte buffer and then copies it into program memory. The record comes
// first because the row head stores its handle. Each width becomes one column entry and one cell
// holding a single byte, all under the same tag.
Table make_table(ModelTest *, uint16_t x, uint16_t width, const std::vector<uint16_t> &widths, NEARPTR tag) {
    Table t;
    TBLREC rec{};
    rec.columns = static_cast<uint16_t>(widths.size());
    rec.col_offset = TBLREC_HEAD_BYTES;
    Bytes r(TBLREC_HEAD_BYTES + TBLCOL_BYTES * widths.size(), 0);
    memcpy(r.data(), &rec, sizeof rec);
    for (size_t i = 0; i < widths.size(); i++) {
        TBLCOL c{};
        c.width = widths[i];
        c.tag = tag;
        memcpy(r.data() + TBLREC_HEAD_BYTES + TBLCOL_BYTES * i, &c, sizeof c);
    }
    t.record = mem_h_alloc(0, static_cast<uint32_t>(r.size()));
    // The address from mem_lock(handle, 1) is used only until the matching call with 0.
    memcpy(mem_lock(t.record, 1), r.data(), r.size());
    mem_lock(t.record, 0);
    TBLROWHEAD head{};
    head.cells = static_cast<uint16_t>(widths.size());
    head.x = x;
    head.width = width;
    head.table = t.record;
    // The text starts after the head and one entry for each cell. The cell entries are spaced by
    // TBLCOL_BYTES, as the column entries are.
    head.text_offset = static_cast<uint16_t>(TBLROWHEAD_BYTES + TBLCOL_BYTES * widths.size());
    Bytes d(head.text_offset, 0);
    memcpy(d.data(), &head, sizeof head);
    for (size_t i = 0; i < widths.size(); i++) {
        PARAENTRY e{};
        e.length = 1;
        e.tag = tag;
        // Goes through d.data() anew each time, since the push_back below can move the buffer.
        memcpy(d.data() + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, &e, sizeof e);
        // The cell's whole text, matching the length of 1 in its entry.
        d.push_back(25);
    }
    t.row = mem_h_alloc(0, static_cast<uint32_t>(d.size()));
    memcpy(mem_lock(t.row, 1), d.data(), d.size());
    mem_lock(t.row, 0);
    // Marks the block as a table row, so that it is not taken for ordinary text.
    mem_h_set_flags(t.row, TBL_ROW_FLAGS);
    return t;
}

TEST_F(Ruler, ATableCellShowsItsColumn) {
    // A width with this bit set is a share of what the fixed columns leave. With 1000 fixed out of
    // 6000, shares of 1 and 3 divide 5000 into 1250 and 3750, so the last column starts at 2250.
    // In the final case the shares add up to 0; that column gets no width and the next starts at
    // offset 0.
    const uint16_t share = TBLW_RELATIVE;
    struct Case {
        const char *what;
        std::vector<uint16_t> widths;
        int column;
        int32_t width, offset; // offset from the table's x
    } cases[] = {
        {"fixed widths: the sum before", {1000, 2000, 1500}, 2, 1500, 3000},
        {"fixed widths: the first", {1000, 2000, 1500}, 0, 1000, 0},
        {"shares of the rest",
         {1000, static_cast<uint16_t>(share | 1), static_cast<uint16_t>(share | 3)},
         2,
         (6000 - 1000) * 3 / 4,
         1000 + (6000 - 1000) * 1 / 4},
        {"a share of nothing", {static_cast<uint16_t>(share | 0), 1000}, 1, 1000, 0},
    };
    for (const Case &c : cases) {
        Table t = make_table(this, 2000, 6000, c.widths, tag);
        g_view.origin_x = 500;
        ed_mode = EDITMODE_TEXT;
        uint16_t start = 0, len = 0;
        // Finds where the cell's text begins in the row; the cursor is put there, and that alone
        // tells ruler_load which column to show.
        para_range(t.row, static_cast<int16_t>(c.column), &start, &len);
        g_model.text_sel = TEXTSEL{frame, t.row, start, t.row, start};
        // Unlike a plain paragraph, a cell needs no composed line: its place comes from the
        // table's x and the widths.
        ruler_load(0);
        EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(500 - (2000 + c.offset))) << c.what;
        EXPECT_EQ(get(999, LMW_RM_GET_WIDTH), ruler_to_micro(c.width)) << c.what;
        EXPECT_EQ(get(999, LMW_RM_GET_LEFT), ruler_to_micro(600)) << c.what;
        mem_h_free(t.row);
        mem_h_free(t.record);
    }
}

// Every length goes from units to micrometres and back, so this holds only while the conversions
// are exact inverses and an empty tab slot survives the trip. All three stores run, and both page
// sides are tried because each writes its own pair of indents.
TEST_F(Ruler, LoadThenStoreLeavesTheTagByteForByte) {
    ruler_abs_y = 1;
    TAGREC *t = tagrec_host(tag);
    t->flags2 = 0x0400;
    t->r216 = 3333;
    for (int right = 0; right < 2; right++) {
        g_view.left_page = right ? 0 : 1;
        cursor_in_text();
        TAGREC before = record();
        load_at(1500);
        ruler_store_tabs();
        ruler_store_indents();
        ruler_store_vertical();
        TAGREC after = record();
        EXPECT_EQ(memcmp(&before, &after, sizeof before), 0) << "right page " << right;
        // Readers of the tag may use the cached copy, so a store has to bring both into line.
        EXPECT_EQ(memcmp(ptag_copy(tag), &after, sizeof after), 0) << "the cached copy follows";
        EXPECT_EQ(undo_code, 8);
    }
}

TEST_F(Ruler, StoringTabsTakesWhatTheRulerHolds) {
    struct Tab {
        int kind;
        int32_t pos;
    };
    struct Case {
        const char *what;
        std::vector<Tab> tabs;
        uint16_t masks[4]; // 106 left, 108 centre, 110 right, 112 decimal
        std::vector<uint16_t> positions;
    } cases[] = {
        {"the four kinds into their masks",
         {{1, 25400}, {2, 50800}, {3, 76200}, {4, 101600}},
         {0x8000, 0x2000, 0x4000, 0x1000},
         {1200, 2400, 3600, 4800}},
        {"a kind not 1 to 4 is dropped, the others keep their places",
         {{1, 25400}, {7, 50800}, {1, 76200}},
         {0xA000, 0, 0, 0},
         {1200, 0, 3600}},
        {"none", {}, {0, 0, 0, 0}, {}},
    };
    for (const Case &c : cases) {
        TAGREC *t = tagrec_host(tag);
        // The 32 bytes after the four masks are the sixteen positions. The fixture's tabs would
        // otherwise remain there and spoil the 0 expected for a dropped tab.
        memset(t->tabs + 8, 0, 32);
        cursor_in_text();
        put(999, LMW_RM_CLEAR, 0, 0);
        for (const Tab &tb : c.tabs)
            put(999, LMW_RM_ADD_TAB, tb.kind, tb.pos);
        ruler_store_tabs();
        TAGREC r = record();
        // Left, centre, right and decimal in that order, from byte 106. Two left tabs around a
        // dropped one give 0xA000, the bits of slots 0 and 2.
        for (int m = 0; m < 4; m++)
            EXPECT_EQ(word_at(r, 106 + 2 * m), c.masks[m]) << c.what << " mask " << m;
        for (size_t j = 0; j < c.positions.size(); j++)
            EXPECT_EQ(word_at(r, 114 + 2 * static_cast<int>(j)), c.positions[j]) << c.what << " tab " << j;
    }
}

TEST_F(Ruler, UndoOfATabStoreGivesBackTheTagAndRedoTheStore) {
    cursor_in_text();
    // Taken before the store, whose single centre tab replaces the five slots of the fixture.
    const TAGREC before = record();
    put(999, LMW_RM_CLEAR, 0, 0);
    put(999, LMW_RM_ADD_TAB, 3, 76200);
    ruler_store_tabs();
    ASSERT_EQ(undo_code, 8);
    const TAGREC after = record();
    ASSERT_NE(memcmp(&before, &after, sizeof before), 0);
    undo_command();
    TAGREC now = record();
    EXPECT_EQ(memcmp(&now, &before, sizeof now), 0);
    EXPECT_EQ(memcmp(ptag_copy(tag), &before, sizeof before), 0) << "the cached copy follows";
    // The same command called again puts the store back: it swaps between the two states.
    undo_command();
    now = record();
    EXPECT_EQ(memcmp(&now, &after, sizeof now), 0);
    undo_free();
}

// A mask has sixteen bits, one for each slot, and there is room for sixteen positions. Tabs 17 to
// 20 have no slot and must not disturb the others.
TEST_F(Ruler, StoringTwentyTabsKeepsTheFirstSixteen) {
    cursor_in_text();
    put(999, LMW_RM_CLEAR, 0, 0);
    for (int i = 0; i < 20; i++)
        put(999, LMW_RM_ADD_TAB, 1, ruler_to_micro(300 * (i + 1)));
    ruler_store_tabs();
    TAGREC r = record();
    // Sixteen left tabs fill the whole mask, and none may spill into the other kinds.
    EXPECT_EQ(word_at(r, 106), 0xFFFF);
    EXPECT_EQ(word_at(r, 108) | word_at(r, 110) | word_at(r, 112), 0);
    for (int j = 0; j < 16; j++)
        EXPECT_EQ(word_at(r, 114 + 2 * j), 300 * (j + 1)) << j;
}

TEST_F(Ruler, StoringIndentsAndTheVerticalPosition) {
    struct Case {
        const char *what;
        int right_page;
        int32_t left, right, first;
        // Byte offsets of the two indents that the page side selects: 50 and 54 for left pages,
        // 174 and 178 for right pages.
        int left_at, right_at;
    } cases[] = {
        {"left page", 0, 25400, 12700, -6350, 50, 54},
        {"right page", 1, 50800, 0, 3175, 174, 178},
        {"dragged before the edge: kept to nothing", 0, -500, 0, 0, 50, 54},
    };
    for (const Case &c : cases) {
        g_view.left_page = c.right_page ? 0 : 1;
        cursor_in_text();
        // Taken anew for each case, since the tag keeps what the case before stored.
        TAGREC before = record();
        put(999, LMW_RM_SET_LEFT, 0, c.left);
        put(999, LMW_RM_SET_RIGHT, 0, c.right);
        put(999, LMW_RM_SET_FIRST, 0, c.first);
        ruler_store_indents();
        TAGREC r = record();
        // 25400 is stored as 1200, and -500 as 0 because this field can't go below the edge. The
        // first-line indent is measured from the left indent and may be negative: -6350 gives
        // -300.
        EXPECT_EQ(word_at(r, c.left_at), c.left < 0 ? 0 : ruler_from_micro(c.left)) << c.what;
        EXPECT_EQ(word_at(r, c.right_at), ruler_from_micro(c.right)) << c.what;
        EXPECT_EQ(r.indent, ruler_from_micro(c.first)) << c.what;
        int other = c.right_page ? 50 : 174;
        EXPECT_EQ(word_at(r, other), word_at(before, other)) << c.what << ": the other side is kept";
    }

    // The vertical position, only with the switch on; 0 clears the flag.
    tagrec_host(tag)->flags2 = 0x0010;
    put(998, LMW_RM_SET_MARK, 0, 25400);
    ruler_store_vertical();
    EXPECT_EQ(record().r216, 0) << "AbsY off: nothing stored";
    ruler_abs_y = 1;
    ruler_store_vertical();
    EXPECT_EQ(record().r216, 1200);
    EXPECT_EQ(record().flags2, 0x0410);
    put(998, LMW_RM_SET_MARK, 0, 0);
    ruler_store_vertical();
    EXPECT_EQ(record().r216, 0);
    EXPECT_EQ(record().flags2, 0x0010) << "moved to 0: the absolute position is off";
}

TEST_F(Ruler, NothingIsStoredWithoutAParagraph) {
    TAGREC before = record();
    // Far from anything in the tag, so a store that did take place would show in the comparison.
    put(999, LMW_RM_SET_LEFT, 0, 99999);
    ed_mode = EDITMODE_PARAGRAPH; // nothing selected
    ruler_store_indents();
    ruler_store_tabs();
    EXPECT_EQ(memcmp(&before, tagrec_host(tag), sizeof before), 0);
    // A store that finds no paragraph leaves no undo step either.
    EXPECT_EQ(undo_code, 0);
}

TEST_F(Ruler, TheScalesFollowTheView) {
    // The horizontal ruler at a paragraph, the vertical one at the page.
    g_view.origin_x = 600;
    load_at(1500);
    ruler_set_units();
    load_at(1500);
    int32_t at_para = get(999, LMW_RM_GET_ZERO);
    g_view.origin_x = 2400;
    g_view.origin_y = 1200;
    // The message chooses the ruler: WM_HSCROLL moves the top one and WM_VSCROLL the left one.
    ruler_scroll(WM_HSCROLL);
    ruler_scroll(WM_VSCROLL);
    // The reading moves with the view and keeps the paragraph as its zero: from 600 - 1500 to 2400
    // - 1500.
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(2400 - 1500));
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), ruler_to_micro(1200));
    // A marker value: it would be overwritten if the scroll sent a new zero without a change of
    // origin.
    put(998, LMW_RM_SET_ZERO, 0, 12345);
    ruler_scroll(WM_VSCROLL); // the origin has not moved: nothing sent
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), 12345);
    g_view.origin_x = 0;
    g_view.origin_y = 0;
    ruler_scroll(WM_HSCROLL);
    ruler_scroll(WM_VSCROLL);
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(-1500)) << "still at the paragraph";
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), 0) << "at the page's top again";
    g_view.origin_x = 600;
    ruler_scroll(WM_HSCROLL);
    // Back at the first origin the reading is the same to the micrometre, so rounding does not
    // build up over several scrolls.
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), at_para);
}

TEST_F(Ruler, TheUsersZeroPointStaysWhereItWasSet) {
    g_view.origin_x = 1200;
    g_view.origin_y = 2400;
    // The arguments count from the corner of the view and are stored as page positions: 1200 + 600
    // = 1800 and 2400 + 300 = 2700. That is why the point stays in place when the view scrolls.
    USERDEFRULERORIGIN(600, 300);
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(-600));
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), ruler_to_micro(-300));
    EXPECT_EQ(ruler_user_zero[0], 1800);
    EXPECT_EQ(ruler_user_zero[1], 2700);
    // Nothing selected and the units set again: the scales do not move.
    ruler_load(0);
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(-600));
    ruler_set_units();
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), ruler_to_micro(-300));
    g_view.origin_x = 3000;
    ruler_scroll(WM_HSCROLL);
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(3000 - 1800));
    // Zero for both does not set a point at the view's corner but clears the user's point, and the
    // scales read from the page again.
    USERDEFRULERORIGIN(0, 0);
    EXPECT_EQ(ruler_user_zero[0], 0);
    EXPECT_EQ(ruler_user_zero[1], 0);
    EXPECT_EQ(get(999, LMW_RM_GET_ZERO), ruler_to_micro(3000));
    EXPECT_EQ(get(998, LMW_RM_GET_ZERO), ruler_to_micro(2400));
}

TEST_F(Ruler, DraggingTheLeftIndentChangesTheTag) {
    cursor_in_text();
    load_at(1500);
    HWND top = GetDlgItem(main, 999);
    // Left indent at 600 (half an inch, 48 pixels from the text edge at
    // 1500, which is 120 pixels from the ruler's start).
    int from = 120 + 48, to = 120 + 96;
    win_input_mouse_down(top, from, 20, 1, 0);
    win_input_mouse_move(top, to, 20, 0);
    win_input_mouse_up(top, to, 20, 1, 0);
    // Handles the waiting messages, so that the ruler's notification has reached app_proc and the
    // store is done before the tag is read.
    win_headless_pump();
    EXPECT_EQ(record().left_indent_a, 1200);
    EXPECT_EQ(record().indent, -300) << "the first line keeps its distance";
    EXPECT_EQ(undo_code, 8);
}

// The rulers in each unit with a paragraph at 1.25 inches from the work
// area's left edge, and the vertical ruler's position marker at 2 inches.
TEST_F(Ruler, RulerPicturesInTheThreeUnits) {
    ruler_abs_y = 1;
    TAGREC *t = tagrec_host(tag);
    t->flags2 = 0x0400;
    t->r216 = 2400;
    cursor_in_text();
    const char *names[3] = {"in", "cm", "pica"};
    for (uint8_t unit = 0; unit < 3; unit++) {
        // Each half of the byte holds a unit; pica is 0x22. Setting both changes the top and the
        // left ruler together.
        ruler_units = static_cast<uint8_t>(unit | unit << 4);
        // Changing ruler_units alone is not enough: this call takes the unit to the rulers, and
        // the load after it shows the paragraph again.
        ruler_set_units();
        load_at(1500);
        for (int id : {999, 998}) {
            std::string png = testkit::unique_temp("ruler", ".png");
            ASSERT_TRUE(win_window_to_png(GetDlgItem(main, id), png.c_str()));
            std::string golden = std::string(MIRVO_TEST_SOURCE_DIR "/golden/ruler_") + names[unit] +
                                 (id == 999 ? "_top.png" : "_left.png");
            // compare returns an empty text for a match and otherwise a message, which the failure
            // then shows.
            EXPECT_EQ(golden::compare(png, golden), "") << names[unit];
            std::remove(png.c_str());
        }
    }
}

} // namespace
