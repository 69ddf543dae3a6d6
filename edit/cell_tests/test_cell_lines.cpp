// The lines of a table cell: a row block's n-th paragraph is its n-th cell,
// found among the row's composed lines by the cells that are shown (a cell
// covered by a straddle has none), empty cells counted like the others.
#include <string>
#include <vector>

#include "compose/table.h"
#include "drv_fixture.h"
#include "edit/frames.h"
#include "model/ptag.h"
#include "tbl_fixture.h"
#include "typeset/linenode.h"

namespace {

class CellLines : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        ts_table_install();
        head = ptag_find_or_add(body, TBL_TAG_HEAD);
        bodytag = ptag_find_or_add(body, TBL_TAG_BODY);
    }
    void TearDown() override {
        cp_later.table = nullptr;
        DrvTest::TearDown();
    }
    // The text the lines from first up to end take from block.
    static std::string text_of(MEMHANDLE block, FARPTR first, FARPTR end) {
        std::string s;
        for (FARPTR n = first; n && n != end;) {
            LINEHDR h = *ts_line_hdr(n);
            if ((h.kind & LN_KIND_MASK) == LN_LINE && h.para == block) {
                FARPTR run = h.first_run;
                for (int k = 0; k < h.runs && run; k++) {
                    RUNNODE *rn = ts_run_node(run);
                    if (!(rn->r.tflags & RUNT_OWN_DATA))
                        s += std::string(reinterpret_cast<const char *>(mem_h_addr(block)) + rn->r.text,
                                         rn->r.count);
                    run = rn->next;
                }
                s += "|";
            }
            n = h.next;
        }
        return s;
    }
    NEARPTR head = 0, bodytag = 0;
};

TEST_F(CellLines, EachCellIsFoundByItsNumberAndCoveredCellsHaveNoLines) {
    const uint16_t joined = TBLC_HSTRADDLE | TBLC_HFIRST, joined_end = TBLC_HSTRADDLE | TBLC_HLAST;
    auto t = tbl_test_table({1000, 1000, 1000},
                            {{{"ab", 0, joined}, {"+", 0, joined_end}, {"cd"}}, {{""}, {"ef"}, {"gh"}}}, head,
                            bodytag);
    chapter(flow(t));
    ASSERT_EQ(ts_format_to_page(0), 0);
    NEARPTR pf = page_frame();
    struct Case {
        int row, n;
        std::string text; // "" none: the cell is covered
        uint16_t start;
    } cases[] = {
        {0, 0, "ab|", 50}, {0, 1, "", 0},     {0, 2, "cd|", 55},
        {1, 0, "|", 50},   {1, 1, "ef|", 51}, {1, 2, "gh|", 54},
    };
    MEMHANDLE rows[2] = {t[0], t[2]};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " cell " << c.n);
        FARPTR end = 0;
        FARPTR first = frame_line_of_offset(1, pf, rows[c.row], (int16_t)c.n, &end);
        EXPECT_EQ(ed_para_range.number, c.n);
        if (c.text.empty()) {
            EXPECT_EQ(first, 0u);
            continue;
        }
        ASSERT_NE(first, 0u);
        EXPECT_EQ(ed_para_range.start, c.start);
        EXPECT_EQ(text_of(rows[c.row], first, end), c.text);
        // By offset: the paragraph holding the cell's first byte.
        FARPTR again = frame_line_of_offset(0, pf, rows[c.row], (int16_t)c.start, &end);
        EXPECT_EQ(again, first);
    }
}

} // namespace
