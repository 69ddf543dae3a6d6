// Table editing on the model: joining and splitting, inserting rows and
// columns, cut and copy of rows, columns and tables, ruling overrides, the
// column-width drag, the selection drag, the dialog's data exchange and
// the confirmation texts.
#include <cstring>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "model_fixture.h"
#include "shell/lmalert.h"
#include "tbl_fixture.h"
#include "tbledit/tbledit.h"
#include "win/windows.h"

namespace {

// Fixture for table edits on a live model. Selection, clip, tag list and alert recorder are
// globals, so SetUp puts them back to a known state. The helper that builds a table also records
// the paragraphs on either side of it, and the soundness check compares against those two, so it
// fits only the table built last unless a test sets them itself.
class TableEdit : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        // The default tag has to exist first, because the heading and body tags below are looked
        // up or added from it.
        tag_list->deflt = ptag_add_copy(0, "Body Text");
        head = ptag_find_or_add(tag_list->deflt, TBL_TAG_HEAD);
        bodyt = ptag_find_or_add(tag_list->deflt, TBL_TAG_BODY);
        alert_rec_install(0);
        // A first row of -1 means that no cells are selected.
        tbl_sel = TBLSEL{0, 0, -1, 0, -1, 0};
        tbl_clip = TBLCLIP{};
        tbl_set_edit_host(nullptr);
    }
    void TearDown() override {
        // The clip holds model blocks of its own, so it is let go before the base fixture takes
        // its turn.
        tbl_clip_release();
        // A test may have installed a host that is a local of its body. That object is gone by
        // now, so the pointer must not stay behind.
        tbl_set_edit_host(nullptr);
        alert_set_sink(nullptr);
        ModelTest::TearDown();
    }

    // A rows x cols table of cells "r,c" between two paragraphs; selects
    // nothing yet. Gives the table's record block.
    MEMHANDLE table(int rows, int cols, void (*edit)(TBLREC &) = nullptr) {
        std::vector<TblRow> rs;
        for (int r = 0; r < rows; r++) {
            TblRow row;
            for (int c = 0; c < cols; c++)
                row.push_back(TblCell{std::to_string(r) + "," + std::to_string(c)});
            rs.push_back(row);
        }
        // Each column gets the width of a newly made column, and the 1 asks for one heading row,
        // so row 0 carries the heading tag.
        std::vector<MEMHANDLE> t =
            tbl_test_table(std::vector<uint16_t>((size_t)cols, TBLW_NEW_COLUMN), rs, head, bodyt, 1, edit);
        before = block(Bytes{'a', TXT_PARA_END}, tag_list->deflt);
        after = block(Bytes{'z', TXT_PARA_END}, tag_list->deflt);
        MEMHANDLE last = before;
        // Linking each block after the one before keeps the helper's order: first row, record,
        // further rows, end block.
        for (MEMHANDLE b : t) {
            mem_h_link_after(last, b);
            last = b;
        }
        mem_h_link_after(last, after);
        // Index 1 is the record because the first row's block stands ahead of it in the chain.
        return t[1];
    }
    std::vector<std::vector<std::string>> cells(MEMHANDLE table) {
        std::vector<std::vector<std::string>> out;
        MEMHANDLE end = 0;
        for (MEMHANDLE b : tbl_row_blocks(table, &end)) {
            Bytes d = data(b);
            TBLROWHEAD h;
            memcpy(&h, d.data(), sizeof h);
            std::vector<std::string> row;
            // The texts lie back to back in cell order from the text offset on, so a cell's start
            // is that offset plus the lengths of the cells before it.
            size_t at = h.text_offset;
            for (int i = 0; i < h.cells; i++) {
                TBLCOL c;
                memcpy(&c, d.data() + TBLROWHEAD_BYTES + TBLCOL_BYTES * i, sizeof c);
                // The stored length counts the closing paragraph end, which is dropped here: the
                // cell "0,1" has length 4 and gives 3 characters. A length of 0 would put the end
                // before the start.
                row.push_back(std::string(d.begin() + (long)at, d.begin() + (long)(at + c.length - 1)));
                at += c.length;
            }
            out.push_back(row);
        }
        return out;
    }
    uint16_t flags_of(MEMHANDLE table, int r, int c) {
        MEMHANDLE end = 0;
        std::vector<MEMHANDLE> rows = tbl_row_blocks(table, &end);
        TBLCOL col;
        // The cell records follow the row head at a fixed stride. The temporary copy of the block
        // lives until the end of this statement, long enough for the memcpy.
        memcpy(&col, data(rows[(size_t)r]).data() + TBLROWHEAD_BYTES + TBLCOL_BYTES * c, sizeof col);
        return col.flags;
    }
    TBLREC head_of(MEMHANDLE table) {
        TBLREC h;
        memcpy(&h, data(table).data(), sizeof h);
        return h;
    }
    std::vector<TBLRULE> rules_of(MEMHANDLE table) {
        Bytes d = data(table);
        TBLREC h = head_of(table);
        std::vector<TBLRULE> v(h.rule_count);
        // With no rules the vector's data pointer may be null, which memcpy does not accept even
        // for zero bytes.
        if (h.rule_count)
            memcpy(v.data(), d.data() + h.rule_offset, TBLRULE_BYTES * h.rule_count);
        return v;
    }
    // Row numbers, table and end handles of every row, and the chain order.
    void expect_sound(MEMHANDLE table) {
        MEMHANDLE end = 0;
        std::vector<MEMHANDLE> rows = tbl_row_blocks(table, &end);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(end, 0);
        ASSERT_FALSE(rows.empty());
        // The table must still sit directly between its two neighbours, so a block lost, left over
        // or linked outside the table shows up here or at the end block below.
        EXPECT_EQ(mem_h_next(before), rows[0]);
        EXPECT_EQ(mem_h_next(rows[0]), table) << "the first row stands before the record";
        EXPECT_EQ(mem_h_next(end), after);
        EXPECT_EQ(rd(head_of(table).rows), rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            TBLROWHEAD h;
            memcpy(&h, data(rows[i]).data(), sizeof h);
            EXPECT_EQ(rd(h.row), i);
            EXPECT_EQ(rd(h.table), table);
            EXPECT_EQ(rd(h.end), end);
            // A row repeats the column count of the record, so an edit that adds or removes
            // columns has to change both.
            EXPECT_EQ(rd(h.cells), head_of(table).columns);
            EXPECT_TRUE(IndexSound(rows[i]));
        }
    }

    NEARPTR head = 0, bodyt = 0;
    // The paragraphs just before and after the table under test, used as fixed points in the
    // chain.
    MEMHANDLE before = 0, after = 0;
};

typedef std::vector<std::vector<std::string>> Grid;

TEST_F(TableEdit, JoiningTwoByThreeSetsTheStraddleBitsAndSplittingClearsThem) {
    MEMHANDLE t = table(3, 4);
    // Selections are half open: rows 0 and 1, columns 1 to 3, which makes two by three cells.
    tbl_select(0, t, 0, 1, 2, 4);
    ASSERT_EQ(tbl_menu_command(TBLM_JOIN), 1);
    // 0x01 and 0x08 stand on all six joined cells. 0x02 marks the top row and 0x04 the bottom row,
    // 0x10 the left column and 0x20 the right one, so the middle column has neither of the last
    // two. The two final cases lie outside the selection and must stay 0.
    struct Case {
        int r, c;
        uint16_t flags;
    } cases[] = {
        {0, 1, 0x01 | 0x02 | 0x08 | 0x10},
        {0, 2, 0x01 | 0x02 | 0x08},
        {0, 3, 0x01 | 0x02 | 0x08 | 0x20},
        {1, 1, 0x01 | 0x04 | 0x08 | 0x10},
        {1, 2, 0x01 | 0x04 | 0x08},
        {1, 3, 0x01 | 0x04 | 0x08 | 0x20},
        {0, 0, 0},
        {2, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flags_of(t, c.r, c.c), c.flags) << c.r << "," << c.c;
    // Splitting works on the selection that joining left in place; nothing is selected again in
    // between.
    ASSERT_EQ(tbl_menu_command(TBLM_SPLIT), 1);
    for (const Case &c : cases)
        EXPECT_EQ(flags_of(t, c.r, c.c), 0) << c.r << "," << c.c;
    expect_sound(t);
}

TEST_F(TableEdit, InsertedRowsAndColumnsAreEmptyCopiesAndMoveTheRulesBelowAndRight) {
    MEMHANDLE t = table(3, 2);
    tbl_select(0, t, 1, 1, 2, 2);
    ASSERT_EQ(tbl_menu_ruling("Z_THICK"), 1); // a rule record at rows [1, 2), columns [1, 2)
    // The height of the selection gives the number of rows to insert, and its first row the place:
    // two rows go in above row 1.
    tbl_select(0, t, 1, 0, 3, 1);             // two rows from row 1
    ASSERT_EQ(tbl_menu_command(TBLM_INSERT_ROW), 1);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_INSERT_ROWS), 1);
    EXPECT_EQ(cells(t), (Grid{{"0,0", "0,1"}, {"", ""}, {"", ""}, {"1,0", "1,1"}, {"2,0", "2,1"}}));
    MEMHANDLE end = 0;
    EXPECT_EQ(mem_h_type(tbl_row_blocks(t, &end)[1]), head) << "copied from the row above";
    std::vector<TBLRULE> r = rules_of(t);
    ASSERT_EQ(r.size(), 1u);
    // The rule covered rows [1, 2); two rows inserted above it move both ends by two, to [3, 4).
    EXPECT_EQ(rd(r[0].row1), 3);
    EXPECT_EQ(rd(r[0].row2), 4);
    expect_sound(t);

    tbl_select(0, t, 0, 0, 1, 1); // a column at the left
    ASSERT_EQ(tbl_menu_command(TBLM_INSERT_COLUMN), 1);
    EXPECT_EQ(cells(t)[0], (std::vector<std::string>{"", "0,0", "0,1"}));
    EXPECT_EQ(rd(head_of(t).columns), 3);
    r = rules_of(t);
    // One column inserted at the left moves the rule from columns [1, 2) to [2, 3).
    EXPECT_EQ(rd(r[0].col1), 2);
    EXPECT_EQ(rd(r[0].col2), 3);
    expect_sound(t);

    // At the top the new row goes first, and the first row block keeps its
    // place before the record.
    tbl_select(0, t, 0, 0, 1, 1);
    ASSERT_EQ(tbl_menu_command(TBLM_INSERT_ROW), 1);
    EXPECT_EQ(cells(t)[0], (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(cells(t)[1], (std::vector<std::string>{"", "0,0", "0,1"}));
    expect_sound(t);
}

TEST_F(TableEdit, ADeclinedInsertionChangesNothing) {
    MEMHANDLE t = table(2, 2);
    tbl_select(0, t, 0, 0, 1, 1);
    // The recorder now answers with button 2, which declines the confirmation, so the command
    // returns 0.
    alert_rec_install(2);
    EXPECT_EQ(tbl_menu_command(TBLM_INSERT_ROW), 0);
    EXPECT_EQ(cells(t).size(), 2u);
    // With no cells selected, joining must stop with its own alert.
    tbl_sel.row1 = -1;
    EXPECT_EQ(tbl_menu_command(TBLM_JOIN), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_NO_CELLS), 1);
}

// Button 1 takes whole rows and button 2 whole columns, however small the selection: the third
// case selects the single cell 1,1 and loses all of column 1. The alert is expected once in each
// case, even in the first, whose selection already spans both columns.
TEST_F(TableEdit, CutTakesRowsOrColumnsAsChosenAndAllColumnsOfSomeRowsAreRows) {
    struct Case {
        int answer; // button of the rows-or-columns alert
        int r1, c1, r2, c2;
        int kind;
        Grid left, copied;
    } cases[] = {
        {1, 1, 0, 2, 2, TBLK_ROWS, {{"0,0", "0,1"}, {"2,0", "2,1"}}, {{"1,0", "1,1"}}},
        {2, 0, 1, 3, 2, TBLK_COLUMNS, {{"0,0"}, {"1,0"}, {"2,0"}}, {{"0,1"}, {"1,1"}, {"2,1"}}},
        {2, 1, 1, 2, 2, TBLK_COLUMNS, {{"0,0"}, {"1,0"}, {"2,0"}}, {{"0,1"}, {"1,1"}, {"2,1"}}},
        {1, 1, 1, 3, 2, TBLK_ROWS, {{"0,0", "0,1"}}, {{"1,0", "1,1"}, {"2,0", "2,1"}}},
    };
    for (const Case &c : cases) {
        MEMHANDLE t = table(3, 2);
        tbl_select(0, t, c.r1, c.c1, c.r2, c.c2);
        alert_rec_install(c.answer);
        ASSERT_EQ(tbl_cut_copy_paste(TBLX_CUT), 1);
        EXPECT_EQ(alert_rec_count_number(MSG_TBL_ROWS_OR_COLS), 1);
        EXPECT_EQ(undo_code, TBL_UNDO_CUT);
        EXPECT_EQ(tbl_clip.kind, c.kind);
        EXPECT_EQ(cells(t), c.left);
        // The clip's first block is a row, and the record that the cell reader needs comes right
        // after it.
        EXPECT_EQ(cells(mem_h_next(tbl_clip.first)), c.copied);
        expect_sound(t);
    }
}

// A cut the clipboard refuses (another program holds it open) takes no
// cell away, says so, and keeps the copy held before.
TEST_F(TableEdit, ACutTheClipboardRefusesRemovesNothing) {
    MEMHANDLE t = table(3, 2);
    tbl_select(0, t, 1, 0, 2, 2);
    alert_rec_install(1);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_COPY), 1);
    MEMHANDLE held = tbl_clip.first;
    // This local hides the fixture's paragraph handle of the same name inside the test body; the
    // soundness check at the end still uses the member.
    Grid before = cells(t);
    // The copy above set an undo code, so it is cleared to show that the refused cut sets none.
    undo_code = 0;
    alert_rec_install(1);
    // Holding the clipboard open here makes the cut's own attempt fail. The check that follows is
    // an EXPECT, so the clipboard is closed again even if it fails.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(tbl_cut_copy_paste(TBLX_CUT), 0);
    CloseClipboard();
    EXPECT_EQ(alert_rec_count_number(157), 1);
    EXPECT_EQ(cells(t), before);
    EXPECT_EQ(undo_code, 0);
    EXPECT_EQ(tbl_clip.first, held);
    expect_sound(t);
}

TEST_F(TableEdit, CopyingEveryCellCopiesTheWholeTableAfterConfirmation) {
    MEMHANDLE t = table(2, 2);
    tbl_select(0, t, 0, 0, 2, 2);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_COPY), 1);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_WHOLE), 1);
    EXPECT_EQ(tbl_clip.kind, TBLK_TABLE);
    EXPECT_EQ(undo_code, TBL_UNDO_COPY);
    EXPECT_EQ(cells(t), cells(mem_h_next(tbl_clip.first)));
    // Pasting a whole table puts a copy after this one.
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_PASTE), 1);
    EXPECT_EQ(undo_code, TBL_UNDO_PASTE);
    MEMHANDLE end = 0;
    tbl_row_blocks(t, &end);
    // After the end block comes the pasted table's first row and then its record, hence two steps.
    MEMHANDLE second = mem_h_next(mem_h_next(end));
    EXPECT_EQ(tbl_of_block(mem_h_next(end)), second);
    EXPECT_EQ(cells(second), cells(t));
    EXPECT_EQ(tbl_sel.table, second);
    // Cutting the whole table takes its blocks out of the text; the next
    // table becomes the selection.
    tbl_select(0, t, 0, 0, 2, 2);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_CUT), 1);
    // The block before the second record is that table's first row; it must now follow the leading
    // paragraph directly.
    EXPECT_EQ(mem_h_next(before), mem_h_prev(second));
    EXPECT_EQ(tbl_sel.table, second);
    // The second table is selected as a whole, with no cells chosen.
    EXPECT_EQ(tbl_sel.row1, -1);
}

TEST_F(TableEdit, PastedRowsAndColumnsGoInAtTheSelection) {
    MEMHANDLE t = table(2, 2);
    tbl_select(0, t, 1, 0, 2, 2);
    alert_rec_install(1);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_COPY), 1);
    tbl_select(0, t, 0, 0, 1, 1);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_PASTE), 1);
    EXPECT_EQ(cells(t), (Grid{{"1,0", "1,1"}, {"0,0", "0,1"}, {"1,0", "1,1"}}));
    expect_sound(t);
    // Button 2 makes this copy a column: column 1 of all three rows, which then goes in at the
    // left.
    alert_rec_install(2);
    tbl_select(0, t, 0, 1, 3, 2);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_COPY), 1);
    tbl_select(0, t, 0, 0, 1, 1);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_PASTE), 1);
    EXPECT_EQ(cells(t)[0], (std::vector<std::string>{"1,1", "1,0", "1,1"}));
    expect_sound(t);
    // Rows of another width do not fit.
    MEMHANDLE other = table(2, 3);
    // The clip still holds the column copied from three rows, and this table has two, so the paste
    // is refused.
    tbl_select(0, other, 0, 0, 1, 1);
    EXPECT_EQ(tbl_cut_copy_paste(TBLX_PASTE), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_TBL_CLIP_MISMATCH), 1);
}

TEST_F(TableEdit, VerticallyStraddledRowsMoveTogether) {
    MEMHANDLE t = table(4, 2);
    tbl_select(0, t, 1, 0, 3, 1);
    tbl_join_split(1); // rows 1 and 2 straddle in column 0
    // A cut of row 2 alone takes the whole straddle.
    tbl_select(0, t, 2, 0, 3, 2);
    // Row 2 is joined to row 1 in column 0, so cutting it alone would leave half a straddle; both
    // rows go and both reach the clip.
    alert_rec_install(1);
    ASSERT_EQ(tbl_cut_copy_paste(TBLX_CUT), 1);
    EXPECT_EQ(cells(t), (Grid{{"0,0", "0,1"}, {"3,0", "3,1"}}));
    EXPECT_EQ(cells(mem_h_next(tbl_clip.first)).size(), 2u);
    expect_sound(t);
    // Rows inserted at the straddle's second row go above it.
    MEMHANDLE u = table(4, 2);
    tbl_select(0, u, 1, 0, 3, 1);
    tbl_join_split(1);
    // The insertion is asked for at row 2, inside the straddle, and moves up to row 1. The joined
    // rows end up at 2 and 3 with their top and bottom bits unchanged.
    tbl_select(0, u, 2, 0, 3, 1);
    ASSERT_EQ(tbl_menu_command(TBLM_INSERT_ROW), 1);
    EXPECT_EQ(cells(u)[1], (std::vector<std::string>{"", ""}));
    EXPECT_EQ(cells(u)[2][0], "1,0");
    EXPECT_EQ(flags_of(u, 2, 0), TBLC_VSTRADDLE | TBLC_VTOP);
    EXPECT_EQ(flags_of(u, 3, 0), TBLC_VSTRADDLE | TBLC_VBOTTOM);
}

TEST_F(TableEdit, ARulingTagAppliedTwiceLeavesOneRecordAndNormalRulesRemoveIt) {
    MEMHANDLE t = table(3, 3);
    tbl_select(0, t, 0, 0, 2, 2);
    ASSERT_EQ(tbl_menu_ruling("Z_THICK"), 1);
    ASSERT_EQ(tbl_menu_ruling("Z_THICK"), 1);
    std::vector<TBLRULE> r = rules_of(t);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(rd(r[0].tag), ptag_find("Z_THICK"));
    EXPECT_EQ(rd(r[0].col1), 0);
    EXPECT_EQ(rd(r[0].row2), 2);
    // A record along the selection's edge goes too; one elsewhere stays.
    tbl_select(0, t, 2, 0, 3, 3);
    ASSERT_EQ(tbl_menu_ruling("Z_GRID"), 1);
    // The selection ends where the Z_GRID record begins, at row 2. They share a grid line but no
    // cell, so only the Z_THICK record is removed.
    tbl_select(0, t, 0, 0, 2, 2);
    ASSERT_EQ(tbl_menu_command(TBLM_NORMAL_RULES), 1);
    r = rules_of(t);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(rd(r[0].row1), 2);
    expect_sound(t);
}

TEST_F(TableEdit, AColumnIsNeverDraggedNarrowerThanTheGutterAndAMinimum) {
    MEMHANDLE t = table(2, 3, [](TBLREC &r) { r.hgutter = 800; });
    // Where composition set the rows.
    MEMHANDLE end = 0;
    for (MEMHANDLE b : tbl_row_blocks(t, &end)) {
        uint8_t *p = mem_lock(b, 1);
        TBLROWHEAD h;
        memcpy(&h, p, sizeof h);
        h.x = 1000;
        // Row 0 starts at 2000 and row 1 at 2300. The height is given in eighths of that unit, so
        // 300 * 8 makes each row reach the top of the next.
        h.top = (uint16_t)(2000 + 300 * h.row);
        h.width = 3000;
        h.height = 300 * 8;
        memcpy(p, &h, sizeof h);
        mem_lock(b, 0);
    }
    // Static, so that the lambdas below can use them without a capture.
    static std::vector<std::pair<int16_t, int16_t>> moves;
    static std::vector<int32_t> shown;
    TBLEDITHOST host{};
    // Plays back the queued pointer positions one per call; 0 on an empty queue stands for the
    // button's release.
    host.track = [](void *, int16_t *x, int16_t *y) {
        if (moves.empty())
            return 0;
        *x = moves.front().first, *y = moves.front().second;
        moves.erase(moves.begin());
        return 1;
    };
    host.width = [](void *, int32_t w) { shown.push_back(w); };
    tbl_set_edit_host(&host);
    tbl_select(0, t, 0, 0, 1, 1);
    // The grid line between columns 1 and 2 lies at x = 2000; drag it left
    // past column 1's left edge.
    moves = {{1800, 2000}, {1010, 2000}};
    int32_t w = tbl_colwidth_drag(0, 0, 1, 2000, 2000);
    // The gutter of 800 eighths is 100 units, and with the minimum column width the limit is 400.
    // The move to 1800 is shown as 801, one more than 1800 - 1000; the move to 1010 would leave
    // about 10 and is held at 400.
    EXPECT_EQ(w, 800 / 8 + TBL_MIN_COLUMN);
    EXPECT_EQ(shown, (std::vector<int32_t>{801, 400}));
    Bytes d = data(t);
    TBLCOL c0;
    memcpy(&c0, d.data() + TBLREC_HEAD_BYTES, sizeof c0);
    EXPECT_EQ(rd(c0.width), 400) << "stored as an absolute width";
    EXPECT_EQ(rd(head_of(t).width), 0) << "other columns stay relative";

    // A selection drag from the top-left grid point to the bottom right.
    moves = {{2500, 2300}, {4000, 2600}};
    tbl_click(0, 0, 0, tbl_row_blocks(t, &end)[0], 1000, 2000, nullptr);
    EXPECT_EQ(tbl_sel.row1, 0);
    EXPECT_EQ(tbl_sel.col1, 0);
    EXPECT_EQ(tbl_sel.row2, 2);
    EXPECT_EQ(tbl_sel.col2, 3);
    // A release on the anchor selects the cell to its right.
    moves.clear();
    tbl_click(0, 0, 0, tbl_row_blocks(t, &end)[0], 1005, 2003, nullptr);
    EXPECT_EQ(tbl_sel.row1, 0);
    EXPECT_EQ(tbl_sel.col1, 0);
    EXPECT_EQ(tbl_sel.row2, 1);
    EXPECT_EQ(tbl_sel.col2, 1);
}

TEST_F(TableEdit, TheDialogMakesANewTableAfterTheCurrentBlock) {
    MEMHANDLE para = block(Bytes{'p', TXT_PARA_END}, tag_list->deflt);
    MEMHANDLE next = block(Bytes{'q', TXT_PARA_END}, tag_list->deflt);
    chain({para, next});
    TBLDLGDATA d;
    uint16_t width = 0, heads = 0;
    tbl_dialog_get(1, &width, &heads, &d);
    TBLREC h;
    // The dialog data carries the record head as raw bytes, so it is copied out, changed and
    // copied back.
    memcpy(&h, d.head, sizeof h);
    EXPECT_EQ(rd(h.flags), TBL_NEW_FLAGS);
    EXPECT_EQ(rd(h.columns), 3);
    EXPECT_EQ(rd(h.hgutter), TBL_DEFAULT_GUTTER);
    EXPECT_STREQ(d.box_name, "Z_BOX");
    EXPECT_STREQ(d.hgrid_name, "Z_GRID");
    h.columns = 2;
    h.rows = 4;
    h.hgutter = 1000;
    memcpy(d.head, &h, sizeof h);
    MEMHANDLE t = tbl_dialog_apply(1, &d, 1, para);
    ASSERT_NE(t, 0);
    // This table was not built by the fixture's helper, so its neighbours are set by hand for the
    // soundness check.
    before = para;
    after = next;
    expect_sound(t);
    EXPECT_EQ(cells(t), (Grid{{"", ""}, {"", ""}, {"", ""}, {"", ""}}));
    EXPECT_EQ(tbl_head_rows(mem_h_prev(t)), 1);
    EXPECT_NE(head_of(t).box_tag, 0);
    // The gutter just applied becomes the default for later tables.
    EXPECT_EQ(tbl_default_hgutter, 1000);
    // Applied to the table: two heading rows now.
    tbl_select(0, t, -1, 0, -1, 0);
    tbl_dialog_get(0, &width, &heads, &d);
    EXPECT_EQ(heads, 1);
    // Applying to an existing table must give back the same record handle, not a new table.
    ASSERT_EQ(tbl_dialog_apply(0, &d, 2, 0), t);
    EXPECT_EQ(tbl_head_rows(mem_h_prev(t)), 2);
    expect_sound(t);
}

// A brace group holds the singular form, then the plural one, and %n takes the nth number counted
// from 1. In the first case the singular form has no %1, so only %2 = 3 appears. A %3 with two
// numbers given and an unclosed brace are copied as they stand.
TEST_F(TableEdit, ConfirmationTextsPickTheirFormAndNumbers) {
    struct Case {
        const char *message;
        int plural;
        std::vector<int> numbers;
        const char *text;
    } cases[] = {
        {"Insert {one row/%1 rows} at row %2?", 0, {1, 3}, "Insert one row at row 3?"},
        {"Insert {one row/%1 rows} at row %2?", 1, {12, 1}, "Insert 12 rows at row 1?"},
        {"%1 x %2 from %3, %4", 1, {2, 3, 4, 5}, "2 x 3 from 4, 5"},
        {"%3 stays", 0, {1, 2}, "%3 stays"},
        {"{unclosed", 0, {1, 2}, "{unclosed"},
    };
    for (const Case &c : cases) {
        char out[128];
        tbl_confirm_text(c.message, c.plural, c.numbers.data(), (int)c.numbers.size(), out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    char small[8];
    memset(small, 'x', sizeof small);
    int n[2] = {1, 2};
    // A size of 5 leaves room for four characters and the closing zero; the untouched 'x' at index
    // 5 shows that nothing is written past the size.
    tbl_confirm_text("a long text here", 0, n, 2, small, 5);
    EXPECT_STREQ(small, "a lo");
    EXPECT_EQ(small[5], 'x');
}

} // namespace
