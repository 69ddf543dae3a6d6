// Tables in the page view: a chapter whose text holds a table is formatted,
// and its page frame drawn on the recording workstation shows every cell's
// text in its cell and the table's box and grid lines.
#include <gtest/gtest.h>

#include <string>

#include "compose/table.h"
#include "drv_fixture.h"
#include "lmwinlib/vdi_ws.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/table_view.h"
#include "render/textrun.h"
#include "tbl_fixture.h"

namespace {

class TableView : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        rnd_map_reset();
        rnd_frame_reset();
        clr_table_init();
        for (auto &w : widths)
            w = 100;
        widths[' ' - 32] = 50;
        rnd_text_dev = RNDTEXTDEV{};
        rnd_text_dev.widths = widths;
        rnd_text_dev.takes_runs = 1;
        ts_table_install();
        rnd_table_view_install();
        head = ptag_find_or_add(body, TBL_TAG_HEAD);
        bodytag = ptag_find_or_add(body, TBL_TAG_BODY);
        lmw_vdi_record_start(0);
    }
    void TearDown() override {
        lmw_vdi_record_stop();
        cp_later.table = nullptr;
        rnd_hooks.table_grid = nullptr;
        DrvTest::TearDown();
    }
    uint16_t widths[192];
    NEARPTR head = 0, bodytag = 0;
};

TEST_F(TableView, ACellsTextIsDrawnInItsCellWithTheTablesRules) {
    auto t = tbl_test_table({1000, 1000}, {{{"ab"}, {"cd"}}, {{"ef"}, {"gh"}}}, head, bodytag, 1,
                            [](TBLREC &r) { r.flags |= TBLF_BOX | TBLF_HGRID | TBLF_VGRID; });
    std::vector<MEMHANDLE> blocks = {para("x", body)};
    blocks.insert(blocks.end(), t.begin(), t.end());
    blocks.push_back(para("z", body));
    chapter(flow(blocks));
    ts_format_to_page(TS_PAGE_LAST);
    NEARPTR pf = page_frame();
    ASSERT_NE(rd(frame_host(pf)->lines), 0u);
    view_set_mapping(0, 0, (uint16_t)page_w, (uint16_t)page_h, 0, 0, (uint16_t)page_w, (uint16_t)page_h);
    lmw_vdi_record_clear();
    rnd_draw_frame(1, pf, 0, 0, 0);
    EXPECT_EQ(rnd_stop_reason, RND_STOP_NONE);

    // The texts in drawing order, with where each begins.
    std::string text;
    std::vector<int16_t> xs, ys;
    std::vector<std::array<int16_t, 4>> lines;
    for (int i = 0; i < lmw_vdi_record_count(); i++) {
        const LMW_VDIREC *e = lmw_vdi_record_entry(i);
        if (e->contrl[0] == 11 && e->contrl[5] == 11) {
            for (int k = 0; k < e->contrl[3] && k < VDI_INTIN_WORDS; k++)
                text += (char)e->intin[k];
            xs.push_back(e->ptsin[0]);
            ys.push_back(e->ptsin[1]);
        } else if (e->contrl[0] == 6 && e->contrl[1] == 2) {
            lines.push_back({e->ptsin[0], e->ptsin[1], e->ptsin[2], e->ptsin[3]});
        }
    }
    EXPECT_EQ(text, "xabcdefghz");
    ASSERT_EQ(xs.size(), 6u);
    // The second cell stands a column's width right of the first, on its baseline.
    EXPECT_EQ(xs[2] - xs[1], 1000);
    EXPECT_EQ(ys[2], ys[1]);
    EXPECT_GT(ys[3], ys[1]);
    // Each row: its sides and one line between the cells; the box's top on
    // the first row, a grid line above the second, the box's bottom under it.
    int vertical = 0, horizontal = 0;
    for (auto &l : lines) {
        if (l[0] == l[2])
            vertical++;
        else if (l[1] == l[3])
            horizontal++;
    }
    EXPECT_EQ(vertical, 6);
    EXPECT_EQ(horizontal, 3);
}

} // namespace
