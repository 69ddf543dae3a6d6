// The line-node store: slot addresses, reserve, commit and freeing.
#include "ts_fixture.h"

namespace {

class Nodes : public TsTest {};

class NodesEms : public TsTest {
  protected:
    int ems_pages() const override { return 64; }
};

// Takes a line of one header and runs runs from the reserve and commits it.
FARPTR fake_line(int runs) {
    FARPTR h = ts_take_node();
    if (!h)
        return 0;
    FARPTR last = h;
    for (int i = 0; i < runs; i++) {
        FARPTR r = ts_take_node();
        if (!r)
            return 0;
        ts_run_node(r)->r = RUNREC{};
        last = r;
    }
    LINEHDR *lh = ts_line_hdr(h);
    FARPTR first = runs ? lh->next : 0;
    RUNNODE *ln = ts_run_node(last);
    FARPTR after = ln->next;
    ln->next = 0;
    g_nodes->current_free = after;
    lh = ts_line_hdr(h);
    lh->kind = LN_LINE;
    lh->first_run = first;
    lh->depth = 0;
    ts_line_extent(h, 0, nullptr, nullptr);
    lh = ts_line_hdr(h);
    lh->next = 0;
    return h;
}

TEST_F(Nodes, ReserveWithoutExpandedMemory) {
    EXPECT_EQ(slot_free(1), 725);
    ASSERT_TRUE(ts_reserve_nodes(TS_PARA_RESERVE));
    // Commit lines until slot 1 has exactly 72 free nodes: the current slot is accepted with an equal count.
    std::vector<FARPTR> lines;
    while (slot_free(1) > 72 + 11) {
        ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
        lines.push_back(fake_line(10));
    }
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    lines.push_back(fake_line((int)slot_free(1) - 72 - 1));
    EXPECT_EQ(slot_free(1), 72);
    EXPECT_TRUE(ts_reserve_nodes(72));
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    lines.push_back(fake_line(0));
    EXPECT_EQ(slot_free(1), 71);
    EXPECT_FALSE(ts_reserve_nodes(72)) << "fewer than 72 free nodes";
    EXPECT_TRUE(ts_reserve_nodes(71));
    // Chain the lines and free them: every node comes back.
    for (size_t i = 0; i + 1 < lines.size(); i++)
        ts_line_hdr(lines[i])->next = lines[i + 1];
    ts_free_lines(lines[0]);
    EXPECT_EQ(slot_free(1), 725);
    EXPECT_EQ(g_nodes->current_free, g_nodes->slot[1].free_list);
    // The free list holds 725 distinct nodes, doubly linked.
    FARPTR n = g_nodes->slot[1].free_list, prev = 0;
    int count = 0;
    for (; n && count < 800; count++) {
        uint8_t *p = ts_node(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(FAR_OFF(n) & 31, 1);
        if (prev) {
            EXPECT_EQ(rd32(p + 4), prev);
        }
        prev = n;
        n = rd32(p);
    }
    EXPECT_EQ(count, 725);
}

TEST_F(Nodes, TakingStopsAtTheReserve) {
    ASSERT_TRUE(ts_reserve_nodes(3));
    EXPECT_NE(ts_take_node(), 0u);
    EXPECT_NE(ts_take_node(), 0u);
    EXPECT_NE(ts_take_node(), 0u);
    EXPECT_EQ(ts_take_node(), 0u) << "never past the reserve";
    EXPECT_EQ(slot_free(1), 725) << "taking changes no count";
}

TEST_F(Nodes, HeaderFreedWithItsRunsInOneSplice) {
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    FARPTR a = fake_line(4);
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    FARPTR b = fake_line(0);
    EXPECT_EQ(slot_free(1), 725 - 6);
    ts_line_hdr(a)->next = b;
    ts_free_lines(a);
    EXPECT_EQ(slot_free(1), 725);
    // Freed in chain order, each to the front: b first, then a and its runs.
    FARPTR head = g_nodes->slot[1].free_list;
    EXPECT_EQ(head, b);
    EXPECT_EQ(rd32(ts_node(b)), a);
}

TEST_F(Nodes, FreeingANullChainOnlyResets) {
    ASSERT_TRUE(ts_reserve_nodes(5));
    ts_take_node();
    ts_free_lines(0);
    EXPECT_EQ(g_nodes->current_free, g_nodes->slot[1].free_list);
    EXPECT_EQ(slot_free(1), 725);
}

TEST_F(NodesEms, EverySlotAddressNamesItsSlot) {
    EXPECT_EQ(slot_free(1), 511);
    EXPECT_EQ(slot_free(2), 511);
    // A request larger than any slot holds opens the next slot each time.
    for (uint16_t k = 3; k < NODE_SLOTS; k++) {
        ASSERT_TRUE(ts_reserve_nodes(600)) << k;
        ASSERT_NE(g_nodes->slot[k].handle, 0) << k;
        EXPECT_EQ(FAR_OFF(g_nodes->current_free) & 31, k);
        EXPECT_EQ(slot_free(k), (16384 - k) / 32);
        FARPTR n = g_nodes->slot[k].free_list;
        for (int i = 0; i < 40 && n; i++) {
            EXPECT_EQ(FAR_OFF(n) & 31, k);
            n = rd32(ts_node(n));
        }
    }
    EXPECT_FALSE(ts_reserve_nodes(600)) << "no slot is left";
    // Wholly free slots 3..31 are released at the next free; 1 and 2 stay.
    ts_free_lines(0);
    for (uint16_t k = 3; k < NODE_SLOTS; k++)
        EXPECT_EQ(g_nodes->slot[k].handle, 0) << k;
    EXPECT_EQ(g_nodes->slot[2].handle, 1);
    EXPECT_EQ(slot_free(1), 511);
}

TEST_F(NodesEms, ReserveTakesASlotOnlyWithMoreFreeNodesThanAsked) {
    // Fill slot 1 down to 100 free nodes.
    std::vector<FARPTR> lines;
    while (slot_free(1) > 100 + 31) {
        ASSERT_TRUE(ts_reserve_nodes(31));
        ASSERT_EQ(FAR_OFF(g_nodes->current_free) & 31, 1);
        lines.push_back(fake_line(29));
    }
    ASSERT_TRUE(ts_reserve_nodes(31));
    lines.push_back(fake_line((int)slot_free(1) - 100 - 1));
    ASSERT_EQ(slot_free(1), 100);
    ASSERT_TRUE(ts_reserve_nodes(100));
    EXPECT_EQ(FAR_OFF(g_nodes->current_free) & 31, 2) << "slot 1 has only as many as asked";
    ASSERT_TRUE(ts_reserve_nodes(99));
    EXPECT_EQ(FAR_OFF(g_nodes->current_free) & 31, 1);
    // A line committed in slot 3, then freed: the slot goes away.
    ASSERT_TRUE(ts_reserve_nodes(600));
    ASSERT_EQ(FAR_OFF(g_nodes->current_free) & 31, 3);
    FARPTR l3 = fake_line(5);
    EXPECT_EQ(slot_free(3), (16384 - 3) / 32 - 6);
    for (size_t i = 0; i + 1 < lines.size(); i++)
        ts_line_hdr(lines[i])->next = lines[i + 1];
    ts_line_hdr(lines.back())->next = l3;
    ts_free_lines(lines[0]);
    EXPECT_EQ(g_nodes->slot[3].handle, 0);
    EXPECT_EQ(slot_free(1), 511);
}

TEST_F(Nodes, LineExtentRaisesHeightsToTheFonts) {
    tag.flags2 = TAGF2_FONT_HEIGHTS;
    MEMHANDLE h = block(txt("ab") + attr(2) + "cd" + Bytes{25});
    last_text = txt("ab") + attr(2) + "cd" + Bytes{25};
    ASSERT_TRUE(ts_para_begin(h, 0, 0, &tag));
    g_ts.para_width = 5000;
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    ts_compose_line();
    FARPTR hdr = g_ts.header;
    EXPECT_EQ((uint16_t)ts_line_hdr(hdr)->ascent, 120);
    uint16_t ga, gd;
    EXPECT_EQ(ts_line_extent(hdr, 0, &ga, &gd), 0);
    EXPECT_EQ(ga, 120);
    EXPECT_EQ(gd, 30);
    EXPECT_EQ((uint16_t)ts_line_hdr(hdr)->ascent, 240);
    EXPECT_EQ((uint16_t)ts_line_hdr(hdr)->descent, 60);
    EXPECT_EQ(slot_free(1), 725 - 3);
    ts_para_end();
    ts_line_hdr(hdr)->next = 0;
    ts_free_lines(hdr);
    EXPECT_EQ(slot_free(1), 725);
}

} // namespace
