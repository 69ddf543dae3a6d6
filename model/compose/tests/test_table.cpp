// Table composition over chapters of table blocks: column widths, row
// heights, vertical alignment of cells, heading rows repeated in the next
// column and rows that move whole.
#include <cstring>

#include "compose/table.h"
#include "cp_fixture.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "tbl_fixture.h"

namespace {

typedef TblRow Row;

class TableCompose : public CpTest {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        ts_table_install();
        // Copies of the body tag.
        head = ptag_find_or_add(body, TBL_TAG_HEAD);
        bodytag = ptag_find_or_add(body, TBL_TAG_BODY);
    }
    void TearDown() override {
        cp_later.table = nullptr;
        CpTest::TearDown();
    }

    std::vector<MEMHANDLE> table(const std::vector<uint16_t> &widths, const std::vector<Row> &rows,
                                 int heads = 0, void (*edit)(TBLREC &) = nullptr) {
        return tbl_test_table(widths, rows, head, bodytag, heads, edit);
    }

    // The composed lines and rows, in chain order.
    struct Got {
        int kind;
        MEMHANDLE block;
        int x, depth, width, height;
        uint8_t area;
        FARPTR node;
    };
    std::vector<Got> got() {
        std::vector<Got> v;
        for (uint16_t i = 0; i < g_cp.line_count; i++) {
            const CPLINE &l = g_cp.lines[i];
            uint8_t *p = ts_node(l.node);
            if (!p)
                continue;
            int kind = p[10] & LN_KIND_MASK;
            Got g{kind, l.block, 0, 0, 0, 0, l.area, l.node};
            if (kind == LN_ROW) {
                const ROWNODE *r = reinterpret_cast<const ROWNODE *>(p);
                g.x = r->x;
                g.depth = r->top;
                g.width = r->width;
                g.height = r->height;
            } else if (kind == LN_LINE) {
                const LINEHDR *h = reinterpret_cast<const LINEHDR *>(p);
                g.x = h->x;
                g.depth = h->depth;
                g.width = h->measure;
            }
            v.push_back(g);
        }
        return v;
    }

    NEARPTR head = 0, bodytag = 0;
};

TEST_F(TableCompose, FixedAndRelativeColumnsShareTheWidth) {
    // 2 in fixed and weights 1 and 2 in 6.5 in: 2, 1.5 and 3 in.
    auto t = table({2400, TBLW_RELATIVE | 1, TBLW_RELATIVE | 2}, {{{"a"}, {"b"}, {"c"}}});
    MEMHANDLE f = flow(t);
    compose({{0, 0, 7800, 5000, 0}}, f);
    auto v = got();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].kind, LN_ROW);
    EXPECT_EQ(v[0].width, 7800);
    std::vector<int> xs, ws;
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(v[i].kind, LN_LINE);
        xs.push_back(v[i].x);
        ws.push_back(v[i].width);
    }
    EXPECT_EQ(xs, (std::vector<int>{0, 2400, 4200}));
    EXPECT_EQ(ws, (std::vector<int>{2400, 1800, 3600}));
}

TEST_F(TableCompose, GuttersPadTheCellsAndTheRowsAreAsTallAsTheirTallestCell) {
    // Cells 800 wide less a gutter of 100: 700, a word a line.
    auto t = table({800, 800}, {{{"aaaa bbbb cccc"}, {"dd"}}, {{"e"}, {"f"}}}, 0, [](TBLREC &r) {
        r.hgutter = 800; // 100 units
        r.vgutter = 160; // 20 units
    });
    MEMHANDLE f = flow(t);
    compose({{0, 0, 1600, 5000, 0}}, f);
    auto v = got();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].kind, LN_ROW);
    EXPECT_EQ(v[1].x, 50);
    EXPECT_EQ(v[1].width, 700);
    // Three lines of 150 units and the gutters.
    EXPECT_EQ(v[0].height, 3 * 150 + 20);
    EXPECT_EQ(v[4].x, 850);
    // The second row starts where the first ends.
    EXPECT_EQ(v[5].kind, LN_ROW);
    EXPECT_EQ(v[5].depth, v[0].depth + v[0].height);
    // Row heads keep where composition put the row.
    TBLROWHEAD h;
    memcpy(&h, mem_h_addr(t[0]), sizeof h);
    uint32_t height = h.height;
    uint16_t width = h.width;
    EXPECT_EQ(height, (uint32_t)(3 * 150 + 20) * 8);
    EXPECT_EQ(width, 1600);
}

TEST_F(TableCompose, CellLinesReadTheirOwnCellsText) {
    auto t = table({1000, 1000}, {{{"ab"}, {"cd"}}});
    MEMHANDLE f = flow(t);
    compose({{0, 0, 2000, 5000, 0}}, f);
    auto v = got();
    ASSERT_EQ(v.size(), 3u);
    const uint8_t *data = mem_h_addr(t[0]);
    std::string texts;
    for (int i = 1; i < 3; i++) {
        LINEHDR *h = ts_line_hdr(v[i].node);
        ASSERT_TRUE(h);
        RUNNODE *r = ts_run_node(h->first_run);
        ASSERT_TRUE(r);
        texts += std::string(reinterpret_cast<const char *>(mem_h_addr(t[0]) + r->r.text), r->r.count);
        (void)data;
    }
    EXPECT_EQ(texts, "abcd");
}

TEST_F(TableCompose, VerticalAlignmentMovesACellInsideItsRow) {
    struct Case {
        uint16_t valign;
        int moved;
    } cases[] = {{0, 0}, {TAGF2_VALIGN_CENTRE, 75}, {0x0020, 150}};
    for (const Case &c : cases) {
        TAGREC t = base_tag();
        t.flags2 = c.valign;
        NEARPTR aligned = make_tag(t);
        // The first cell takes two lines: the row is twice the second's height.
        auto tb = table({450, 450}, {{{"aaaa bbbb"}, {"c", aligned}}});
        MEMHANDLE f = flow(tb);
        compose({{0, 0, 900, 5000, 0}}, f);
        auto v = got();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].height, 300);
        EXPECT_EQ(v[3].depth - v[1].depth, c.moved) << c.valign;
    }
}

TEST_F(TableCompose, HeadingRowsComeAgainAtTheTopOfTheNextColumn) {
    std::vector<Row> rows;
    rows.push_back({{"hh"}, {"hh"}});
    for (int i = 0; i < 8; i++)
        rows.push_back({{"x"}, {"y"}});
    auto t = table({500, 500}, rows, 1);
    MEMHANDLE f = flow(t);
    // Each column holds four rows of 150.
    compose({{0, 0, 1000, 620, 0}, {1100, 0, 1000, 620, 1}, {2200, 0, 1000, 620, 2}}, f);
    auto v = got();
    std::vector<std::vector<MEMHANDLE>> per(3);
    for (auto &g : v)
        if (g.kind == LN_ROW)
            per[g.area].push_back(g.block);
    ASSERT_EQ(per[0].size(), 4u);
    ASSERT_EQ(per[1].size(), 4u);
    ASSERT_EQ(per[2].size(), 3u);
    EXPECT_EQ(per[0][0], t[0]);
    EXPECT_EQ(per[1][0], t[0]) << "the heading row stands again at the top";
    EXPECT_EQ(per[2][0], t[0]);
    EXPECT_EQ(per[1][1], t[5]);
    for (auto &g : v) {
        if (g.kind == LN_ROW && g.area > 0 && g.block == t[0]) {
            EXPECT_EQ(g.depth, 0);
        }
    }
    // The generated tags are kept with the next row.
    EXPECT_EQ(tagrec_host(head)->r33, 0x83);
    EXPECT_TRUE(tagrec_host(head)->flags & 0x0200);
}

TEST_F(TableCompose, ARowThatDoesNotFitMovesWhole) {
    // The second row's first cell takes three lines; only two fit.
    auto t = table({500, 500}, {{{"a"}, {"b"}}, {{"aaaa bbbb cccc"}, {"d"}}});
    MEMHANDLE f = flow(t);
    compose({{0, 0, 1000, 450, 0}, {1100, 0, 1000, 900, 1}}, f);
    auto v = got();
    std::vector<int> areas_of_second;
    for (auto &g : v)
        if (g.block == t[2])
            areas_of_second.push_back(g.area);
    ASSERT_EQ(areas_of_second.size(), 5u); // its row and four lines
    for (int a : areas_of_second)
        EXPECT_EQ(a, 1);
}

TEST_F(TableCompose, SpaceAroundTheTableAndTextAfterIt) {
    auto t = table({1000}, {{{"a"}}, {{"b"}}}, 0, [](TBLREC &r) {
        r.above = 400; // 50 units
        r.below = 800; // 100 units
    });
    std::vector<MEMHANDLE> blocks = {para("x", body)};
    blocks.insert(blocks.end(), t.begin(), t.end());
    blocks.push_back(para("z", body));
    compose({{0, 0, 1000, 5000, 0}}, flow(blocks));
    auto v = got();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[1].kind, LN_ROW);
    EXPECT_EQ(v[1].depth, 150 + 50); // below the first paragraph's line by the space above
    EXPECT_EQ(v[3].depth, v[1].depth + 150);
    // The paragraph after: below the last row by the space below and its line.
    EXPECT_EQ(v[5].depth, v[3].depth + 150 + 100 + 120);
}

} // namespace
