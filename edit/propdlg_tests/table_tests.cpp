// Insert/Edit Table and Set Column Width run headless: scripted input
// through their exits, the table blocks they leave, and their pictures
// against reviewed goldens.
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/propforms.h"
#include "edit/proptable.h"
#include "edit_fixture.h"
#include "model/mdlstate.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "shell/lmalert.h"
#include "tbl_fixture.h"
#include "tbledit/tbledit.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// These tests build a small document in one text frame, place the cursor or a cell selection,
// queue scripted input and then run a dialog, which answers 1 for OK and 0 for cancel or refusal.
// They judge the outcome by walking the chain of blocks and copying table records out of it, by
// the alerts recorded, and by a pixel comparison. Dialog units, the warning flag and the
// selections are globals that outlive a call, so SetUp clears them before each test. The script
// has to be queued before the dialog is called, because the call returns only once the dialog has
// closed.
class TableDialogs : public EditTest {
  protected:
    void SetUp() override {
        // The static flag lets the headless window system be reset only before this fixture's
        // first test. Later tests reuse it, so TearDown has to destroy the owner window and drain
        // its messages.
        static bool reset = false;
        if (!reset)
            win_headless_reset();
        reset = true;
        EditTest::SetUp();
        char tmpl[] = "/tmp/lmtable-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        tag_list = &tag_lists[TAGLIST_BODY];
        tag_list->deflt = ptag_add_copy(0, "Body Text");
        head_tag = ptag_find_or_add(tag_list->deflt, TBL_TAG_HEAD);
        body_tag = ptag_find_or_add(tag_list->deflt, TBL_TAG_BODY);
        alert_rec_install(0);
        // The -1 entries describe a selection without a current cell, the same state that later
        // tests set through tbl_select with -1.
        tbl_sel = TBLSEL{0, 0, -1, 0, -1, 0};
        prop_req = PROPREQ{};
        // Unit 0 is inches, so a typed "2" is stored as 2400. A unit left over from an earlier
        // dialog would give the same keystrokes another value.
        prop_table_unit = prop_table_space_unit = prop_colw_unit = 0;
        // With this flag still set from an earlier test, the fixed width alert would not come up
        // and ChangedFixedWidthsWarnOnce would count 0 instead of 1.
        prop_colw_warned = 0;
        g_model.edit_mode = EDIT_TEXT;
        // The coordinates are in 1/1200 inch: the frame starts one inch in and down, and is 6
        // inches wide and 4 high.
        text_frame = frame(1200, 1200, 7200, 4800, FK_TEXT);
        frame_recalc_columns(text_frame);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "TableOwner";
        RegisterClass(&wc);
        owner_ = CreateWindow("TableOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetActiveWindow(owner_);
    }
    void TearDown() override {
        // TearDown also runs when an assertion stops SetUp early, so the owner window may not
        // exist yet.
        if (owner_)
            DestroyWindow(owner_);
        win_headless_pump();
        alert_set_sink(nullptr);
        // The selection refers to a frame and blocks of this test, so it is emptied before the
        // base class takes its turn.
        g_model.text_sel = TEXTSEL{};
        EditTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw, so a directory that can't be removed
        // does not turn into a test failure.
        std::filesystem::remove_all(dir_, ec);
    }
    // This only builds a script line; the picture is taken when the script reaches it. Where it
    // stands among the keys therefore decides which state of the dialog is compared, and the name
    // must be the one later given to expect_golden.
    std::string shot(const std::string &name) const { return "shot " + dir_ + "/" + name + ".png\n"; }
    // The assertions here leave only this helper, not the calling test, so the checks after a
    // failed picture still run.
    void expect_golden(const std::string &name) {
        std::string got = dir_ + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With the variable set to a non-empty value the new picture replaces the golden before
        // the comparison, so such a run accepts whatever was drawn.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        // Both sizes must agree before the loop starts, since it uses the first picture's width
        // and height to index the second one's pixels.
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The stride counts bytes and may exceed the width times four, so the row is found
                // in bytes first and only then indexed as 32-bit pixels.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          (size_t)y * cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          (size_t)y * cairo_image_surface_get_stride(b))[x];
                // The mask drops the top byte, which in Cairo's 32-bit formats is alpha or unused,
                // so only the colour decides. All differing pixels are counted so that a failure
                // shows how large the change is.
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // One paragraph "ab" in the text frame with the cursor at offset at.
    MEMHANDLE paragraph(uint16_t at) {
        MEMHANDLE p = block(Bytes{'a', 'b', TXT_PARA_END}, tag_list->deflt);
        // Start and end are the same position, which makes this a cursor and not a range. In "ab",
        // 0 is the start, 1 lies between the letters and 2 is just before the paragraph end.
        g_model.text_sel = TEXTSEL{text_frame, p, at, p, at};
        return p;
    }
    // A table of the given column widths between two paragraphs, with the
    // cell of row 0, column col current.
    MEMHANDLE table(const std::vector<uint16_t> &widths, int col) {
        std::vector<TblRow> rows(2, TblRow(widths.size(), TblCell{"x"}));
        // The blocks come back in document order. The one at index 1 holds the table record that
        // head_of reads, and the one before it is what tbl_head_rows is given.
        std::vector<MEMHANDLE> t = tbl_test_table(widths, rows, head_tag, body_tag, 1);
        MEMHANDLE first = block(Bytes{'a', TXT_PARA_END}, tag_list->deflt);
        MEMHANDLE last = first;
        for (MEMHANDLE b : t) {
            mem_h_link_after(last, b);
            // Moving the anchor along keeps the blocks in order; linking each one after the first
            // paragraph would reverse them.
            last = b;
        }
        mem_h_link_after(last, block(Bytes{'z', TXT_PARA_END}, tag_list->deflt));
        g_model.edit_mode = EDIT_TABLE;
        // The end row and column are one past the last selected, so 0, col, 1, col + 1 selects
        // exactly one cell.
        tbl_select(text_frame, t[1], 0, col, 1, col + 1);
        return t[1];
    }
    // The record is copied out, which avoids reading it in place at an unsuitable alignment. The
    // result is a snapshot, so a test has to call this again after a dialog has changed the table.
    TBLREC head_of(MEMHANDLE table) {
        TBLREC h;
        memcpy(&h, data(table).data(), sizeof h);
        return h;
    }
    std::vector<TBLCOL> columns_of(MEMHANDLE table) {
        std::vector<uint8_t> rec;
        // A fatal assertion can't be used in a function that returns a value, so a failed read is
        // reported here and the function carries on.
        EXPECT_TRUE(tbl_read_record(table, &rec));
        TBLREC h = head_of(table);
        std::vector<TBLCOL> cols(h.columns);
        // The column entries start at the offset the head names, not directly behind a fixed head
        // size, and are copied in one piece into the vector sized from the column count.
        memcpy(cols.data(), rec.data() + h.col_offset, TBLCOL_BYTES * cols.size());
        return cols;
    }
    // An insert value of 1 makes a new table at the cursor, and 0 edits the table that holds the
    // current cell.
    int16_t run_table(int16_t insert, const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_table(insert);
    }
    int16_t run_widths(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_column_widths();
    }
    // This is the width of the frame's first text column, not of the frame. The array has room for
    // the largest number of columns because the call fills in the frame's whole set.
    int32_t available() {
        MDLRECT cols[FRAME_MAX_COLUMNS];
        frame_column_rects(text_frame, cols);
        return cols[0].w;
    }
    std::string dir_;
    HWND owner_ = nullptr;
    NEARPTR text_frame = 0, head_tag = 0, body_tag = 0;
};

// Clears the focused edit field and types a value.
std::string retype(const char *text) {
    // The caret goes to the end so that every backspace removes a character. Eight of them clear a
    // field of up to eight characters; in a longer one the leading characters would stay in front
    // of the typed value.
    std::string s = "key END\n";
    for (int i = 0; i < 8; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(TableDialogs, InsertAtTheEndOfAParagraphPutsTheTableAfterIt) {
    MEMHANDLE p = paragraph(2);
    // Rows has the focus; 3 rows, 2 columns.
    std::string s = shot("table_insert") + retype("3") + "key C alt\n" + retype("2") + "key RETURN\n";
    ASSERT_EQ(run_table(1, s), 1);
    expect_golden("table_insert");
    EXPECT_EQ(alert_rec_count(), 0);
    EXPECT_EQ(data(p), (Bytes{'a', 'b', TXT_PARA_END}));
    MEMHANDLE first_row = mem_h_next(p);
    // tbl_of_block leads from the block that follows the paragraph to the one holding the table
    // record, and the check against 0 catches the case where no table was linked there.
    MEMHANDLE table = tbl_of_block(first_row);
    ASSERT_NE(table, 0);
    EXPECT_EQ(rd(head_of(table).rows), 3);
    EXPECT_EQ(rd(head_of(table).columns), 2);
    MEMHANDLE end = 0;
    // The returned list has one entry per row, while the table's last block comes back through the
    // pointer. That block is needed to find what follows the table.
    ASSERT_EQ(tbl_row_blocks(table, &end).size(), 3u);
    // An empty paragraph follows the table.
    ASSERT_NE(mem_h_next(end), 0);
    EXPECT_EQ(data(mem_h_next(end)), (Bytes{TXT_PARA_END}));
    EXPECT_TRUE(prop_req.reformat && prop_req.chapter_changed);
}

TEST_F(TableDialogs, InsertAtTheStartPutsTheTableBeforeTheParagraph) {
    MEMHANDLE p = paragraph(0);
    ASSERT_EQ(run_table(1, "key RETURN\n"), 1);
    // The cursor's block now holds the empty paragraph; the text follows
    // the table.
    EXPECT_EQ(data(p), (Bytes{TXT_PARA_END}));
    MEMHANDLE table = tbl_of_block(mem_h_next(p));
    ASSERT_NE(table, 0);
    MEMHANDLE end = 0;
    // Only the end block is wanted here, so the list of rows is dropped.
    tbl_row_blocks(table, &end);
    ASSERT_NE(mem_h_next(end), 0);
    EXPECT_EQ(data(mem_h_next(end)), (Bytes{'a', 'b', TXT_PARA_END}));
}

TEST_F(TableDialogs, CharacterAttributesAtTheEdgesDoNotCount) {
    // The cursor after a leading attribute record stands at the start; one
    // before a trailing record and the paragraph end stands at the end.
    Bytes attr(txt_neutral_attr, txt_neutral_attr + ATTRREC_BYTES);
    Bytes text = attr;
    text.push_back('a');
    text.insert(text.end(), attr.begin(), attr.end());
    text.push_back(TXT_PARA_END);
    // The first offset is just before the 'a' and the second just after it. Counted in raw bytes
    // both lie inside the paragraph, so they pass only if the attribute records are skipped when
    // the edges are looked for.
    for (uint16_t at : {uint16_t(ATTRREC_BYTES), uint16_t(ATTRREC_BYTES + 1)}) {
        SCOPED_TRACE(at);
        MEMHANDLE p = block(text, tag_list->deflt);
        g_model.text_sel = TEXTSEL{text_frame, p, at, p, at};
        ASSERT_EQ(run_table(1, "key RETURN\n"), 1);
        EXPECT_EQ(alert_rec_count(), 0);
    }
}

TEST_F(TableDialogs, InsertInsideAParagraphOrWithoutATableIsRefused) {
    MEMHANDLE p = paragraph(1);
    // No script is queued, because the refusal comes before the dialog would take any input.
    EXPECT_EQ(prop_table(1), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_CURSOR_MID), 1);
    EXPECT_EQ(mem_h_next(p), 0);
    // Table mode without a table; a header frame takes no table.
    g_model.edit_mode = EDIT_TABLE;
    EXPECT_EQ(prop_table(1), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_NO_TABLE), 1);
    g_model.edit_mode = EDIT_TEXT;
    NEARPTR header = frame(0, 0, 7200, 600, FK_HEADER_FOOTER);
    MEMHANDLE q = block(Bytes{'h', TXT_PARA_END}, tag_list->deflt);
    g_model.text_sel = TEXTSEL{header, q, 1, q, 1};
    EXPECT_EQ(prop_table(1), 0);
    // The recorder counts over the whole test, so this second refusal brings the number to 2.
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_NO_TABLE), 2);
    EXPECT_EQ(mem_h_next(q), 0);
    // Cancel makes nothing.
    g_model.text_sel = TEXTSEL{text_frame, p, 2, p, 2};
    EXPECT_EQ(run_table(1, "key ESCAPE\n"), 0);
    EXPECT_EQ(mem_h_next(p), 0);
    EXPECT_FALSE(prop_req.chapter_changed);
}

TEST_F(TableDialogs, CountsAreKeptWithinTheirBounds) {
    // 150 rows come down to 99 and 0 columns go up to 1. Heading rows are limited by the table's
    // own row count, so 7 typed for a table of 5 rows becomes 5.
    struct Case {
        const char *rows, *columns, *heads;
        int want_rows, want_columns, want_heads;
    } cases[] = {{"150", "2", "0", 99, 2, 0}, {"3", "0", "0", 3, 1, 0}, {"5", "2", "7", 5, 2, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows + std::string("x") + c.columns);
        // Every case gets a paragraph of its own, so the block after it can only be the table this
        // case inserted.
        MEMHANDLE p = paragraph(2);
        std::string s = retype(c.rows) + "key C alt\n" + retype(c.columns) + "key H alt\n" + retype(c.heads) +
                        "key RETURN\n";
        ASSERT_EQ(run_table(1, s), 1);
        MEMHANDLE table = tbl_of_block(mem_h_next(p));
        ASSERT_NE(table, 0);
        EXPECT_EQ(rd(head_of(table).rows), c.want_rows);
        EXPECT_EQ(rd(head_of(table).columns), c.want_columns);
        EXPECT_EQ(tbl_head_rows(mem_h_next(p)), c.want_heads);
    }
}

TEST_F(TableDialogs, AFixedWidthMustHoldTheColumns) {
    // 8 columns without column space need more than 8 x 150: one inch
    // becomes one less than the column's width; two inches for 3 columns
    // stay, and the alignment then counts.
    struct Case {
        const char *columns, *width;
        bool centre;
        int32_t want; // -1: the available width - 1
        uint16_t align;
    } cases[] = {
        {"8", "1", false, -1, 0x0010}, {"3", "2", true, 2400, 0x0020}, {"3", "99", false, -1, 0x0010}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        MEMHANDLE p = paragraph(2);
        std::string s = "key C alt\n" + retype(c.columns) + "key M alt\n" + retype("0") + "key U alt\n" +
                        "key D alt\n" + retype(c.width) + (c.centre ? "key E alt\n" : "") + "key RETURN\n";
        ASSERT_EQ(run_table(1, s), 1);
        MEMHANDLE table = tbl_of_block(mem_h_next(p));
        ASSERT_NE(table, 0);
        TBLREC h = head_of(table);
        // Eight columns need more than 8 x 150 = 1200, and one inch is exactly 1200, so that width
        // is replaced. Three columns need only 450, so 2400 stays, while 99 inches is wider than
        // the text column and is replaced too.
        EXPECT_EQ(rd(h.width), c.want < 0 ? available() - 1 : c.want);
        EXPECT_EQ(rd(h.flags) & 0x0006, 0x0002);
        // The three bits of this mask hold the alignment as one choice. The centre key moves it
        // from 0x0010 to 0x0020, and comparing the masked value also shows that the old bit was
        // cleared.
        EXPECT_EQ(rd(h.flags) & 0x0070, c.align);
        EXPECT_EQ(rd(h.hgutter), 0);
    }
}

TEST_F(TableDialogs, EditChangesTheCurrentTable) {
    MEMHANDLE t = table({TBLW_NEW_COLUMN, TBLW_NEW_COLUMN}, 0);
    // The tag is added and flagged before the dialog opens, since the script picks it from the box
    // list with a single DOWN.
    NEARPTR rule = ptag_find_or_add(tag_list->deflt, "Thin Rule");
    tagnode_host(rule)->flags |= 0x8000;
    // The rows are not offered; no heading row, the box rule is the rule
    // tag, the break box unchecked.
    std::string s = shot("table_edit") + retype("0") + "key B alt\nkey X alt\nkey DOWN\nkey RETURN\n";
    ASSERT_EQ(run_table(0, s), 1);
    expect_golden("table_edit");
    TBLREC h = head_of(t);
    EXPECT_EQ(rd(h.rows), 2);
    EXPECT_TRUE(rd(h.flags) & 0x0001);
    EXPECT_TRUE(rd(h.flags) & 0x0080);
    // The length is bounded by the field, so a name that fills it without a closing zero is still
    // read correctly.
    EXPECT_EQ(std::string(h.box_name, strnlen(h.box_name, sizeof h.box_name)), "Thin Rule");
    EXPECT_EQ(tbl_head_rows(mem_h_prev(t)), 0);
    // Cancel leaves it.
    EXPECT_EQ(run_table(0, retype("2") + "key ESCAPE\n"), 0);
    EXPECT_EQ(tbl_head_rows(mem_h_prev(t)), 0);
    // Without a current cell nothing happens.
    tbl_select(text_frame, t, -1, 0, -1, 0);
    EXPECT_EQ(prop_table(0), 0);
}

TEST_F(TableDialogs, ColumnWidthsFollowThePreviousColumn) {
    // A relative width keeps its flag and its proportion in the same 16 bits, so this stands for a
    // variable column with proportion 4, while a plain number such as 1200 is a fixed width.
    const uint16_t var4 = TBLW_RELATIVE | 4;
    MEMHANDLE t = table({1200, var4, 2400}, 2);
    // Column 3 to Variable takes column 2's proportion.
    ASSERT_EQ(run_widths(shot("colwidth") + "key V alt\nkey RETURN\n"), 1);
    expect_golden("colwidth");
    std::vector<TBLCOL> cols = columns_of(t);
    EXPECT_EQ(cols[2].width, var4);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_COLW_FIXED), 0);
    EXPECT_TRUE(prop_req.reformat);
    // And back to Fixed: column 2 is variable, so an inch.
    ASSERT_EQ(run_widths("key F alt\nkey RETURN\n"), 1);
    EXPECT_EQ(columns_of(t)[2].width, 1200);
    // A proportion is kept within 1..9999.
    struct Case {
        const char *typed;
        uint16_t want;
    } cases[] = {{"0", TBLW_RELATIVE | 1}, {"12000", TBLW_RELATIVE | 9999}, {"17", TBLW_RELATIVE | 17}};
    // Column index 1, the second column, becomes current, so the loop works on the one that is
    // already variable and can type into its proportion directly.
    tbl_select(text_frame, t, 0, 1, 1, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(run_widths("key P alt\n" + retype(c.typed) + "key TAB\nkey RETURN\n"), 1);
        EXPECT_EQ(columns_of(t)[1].width, c.want);
    }
}

TEST_F(TableDialogs, ChangedFixedWidthsWarnOnce) {
    MEMHANDLE t = table({1200, 1200, 1200}, 0);
    ASSERT_EQ(run_widths("key W alt\n" + retype("2") + "key RETURN\n"), 1);
    EXPECT_EQ(columns_of(t)[0].width, 2400);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_COLW_FIXED), 1);
    // The column number moves to column 3; the scroll bar's top goes back.
    ASSERT_EQ(run_widths("key N alt\n" + retype("3") + "key W alt\n" + retype("0.5") + "key RETURN\n"), 1);
    EXPECT_EQ(columns_of(t)[2].width, 600);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_COLW_FIXED), 1);
    // Cancel leaves the columns; without a cell alert 1137.
    ASSERT_EQ(run_widths("key W alt\n" + retype("3") + "key ESCAPE\n"), 0);
    // The width is still the 2400 from the first run and not the 3600 typed before the cancel.
    EXPECT_EQ(columns_of(t)[0].width, 2400);
    tbl_select(text_frame, t, -1, 0, -1, 0);
    EXPECT_EQ(prop_column_widths(), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_NO_CELLS), 1);
}

} // namespace
