// The far heap: allocation, splitting, compaction with owners, serial
// numbers, shrinking, the largest block, the block cache and node slots.
#include "mem_fixture.h"

#include <cstdio>
#include <cstring>

namespace {

// Each test starts with one far segment, no expanded memory and a 256-byte near block that holds
// 64 owner variables of 4 bytes, so i runs from 0 to 63.
class FarHeap : public ShellMem {
  protected:
    // Owner variables live in the near heap, as record fields do.
    FARPTR owner(int i) { return near_far((NEARPTR)(owners_ + 4 * i)); }
    FARPTR held(int i) { return far_peekl(owner(i)); }
    void SetUp() override {
        MEMSETUP s;
        s.far_segments = 1;
        up(s);
        owners_ = near_block_get(256);
        ASSERT_NE(owners_, 0);
    }
    NEARPTR owners_ = 0;
};

TEST_F(FarHeap, ZeroBytesGiveTwoParagraphsAndError21) {
    FARPTR b = mem_far_alloc(owner(0), 0);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(held(0), b) << "the owner receives the address";
    EXPECT_EQ(mem_far_header(b).paras, 2);
    EXPECT_EQ(internal_errors(21), 1);
}

// A split needs two paragraphs to spare, one for a header and one for data. Holes count their
// header too: 32 bytes make 3 paragraphs and 48 make 4.
TEST_F(FarHeap, OneParagraphRestStaysWithTheBlock) {
    struct {
        uint32_t hole_bytes, ask_bytes;
        uint16_t paras;
    } cases[] = {
        {32, 16, 3}, // hole of 3, block of 2: the one paragraph left stays
        {48, 16, 2}, // hole of 4: two left are split off
        {16, 16, 2}, // exact fit
    };
    for (const auto &c : cases) {
        // SetUp has already brought memory up, so each case takes it down and starts with an empty
        // segment. owners_ is fetched again because the near heap is rebuilt.
        shell_mem_down();
        MEMSETUP s;
        s.far_segments = 1;
        up(s);
        owners_ = near_block_get(256);
        FARPTR hole = mem_far_alloc(owner(0), c.hole_bytes);
        uint32_t hole_paras = mem_far_header(hole).paras;
        // One paragraph goes to the filler's own header. With the segment full, the hole is the
        // only place the next request can go.
        uint32_t rest_bytes = (FAR_SEG_PARAS - hole_paras - 1) * 16;
        ASSERT_NE(mem_far_alloc(owner(1), rest_bytes), 0u) << "fills the segment";
        mem_far_free(hole);
        FARPTR b = mem_far_alloc(owner(2), c.ask_bytes);
        EXPECT_EQ(b, hole) << c.hole_bytes;
        EXPECT_EQ(mem_far_header(b).paras, c.paras) << c.hole_bytes;
        EXPECT_EQ(mem_far_header(b).bytes, c.ask_bytes);
    }
}

TEST_F(FarHeap, CompactionMovesOnlyUnlockedBlocksAndFixesOwners) {
    FARPTR b[6];
    for (int i = 0; i < 6; i++) {
        b[i] = mem_far_alloc(owner(i), 100 + 10 * i);
        ASSERT_NE(b[i], 0u);
        far_memset(b[i], (uint8_t)(0xA0 + i), (uint16_t)(100 + 10 * i));
    }
    // This copy of the address lies outside the block's owner, so compaction has to correct it
    // separately.
    g_far_width_ptrs[0] = b[5];
    mem_far_free(b[0]);
    mem_far_free(b[2]);
    mem_far_free(b[4]);
    // The lock divides the segment: b[1] can slide down to the start of b[0], while b[5] can go no
    // lower than the end of b[3].
    mem_far_lock_count(b[3], 1);
    mem_heap_compact(0);
    EXPECT_EQ(held(1), b[0]) << "an unlocked block moves down into the hole";
    EXPECT_EQ(held(3), b[3]) << "a locked block stays, with the free space before it";
    EXPECT_EQ(held(5), b[4]) << "behind the locked block the next one moves down";
    EXPECT_EQ(g_far_width_ptrs[0], held(5)) << "a cached width pointer follows its block";
    for (int i : {1, 3, 5}) {
        FARPTR now = held(i);
        EXPECT_EQ(mem_far_header(now).bytes, 100 + 10 * i);
        EXPECT_EQ(far_peekb(now), 0xA0 + i);
        EXPECT_EQ(far_peekb(now + 100 + 10 * i - 1), 0xA0 + i);
        EXPECT_EQ(mem_far_header(now).owner, owner(i)) << "the header names its owner";
    }
    EXPECT_EQ(alerts_shown(), 0);
    // The heap is still sound: a block as large as the free space left fits.
    uint16_t largest = mem_far_largest_free();
    EXPECT_GT(largest, 60000);
    FARPTR big = mem_far_alloc(owner(10), largest - 4096 - 32);
    EXPECT_NE(big, 0u);
}

TEST_F(FarHeap, MovingTheLastBlockKeepsTheSegmentEnd) {
    FARPTR a = mem_far_alloc(owner(0), 1000);
    // The second block takes all that is left, so the only gap is the one a leaves: 1000 bytes
    // need 63 paragraphs and a header, 64 in all. After the move that gap is the tail; 900 bytes
    // use 58 of it, and the 6 left cannot hold 2000.
    uint32_t rest = (FAR_SEG_PARAS - mem_far_header(a).paras - 1) * 16;
    FARPTR last = mem_far_alloc(owner(1), rest);
    ASSERT_NE(last, 0u);
    mem_far_free(a);
    mem_heap_compact(0);
    EXPECT_EQ(held(1), a);
    FARPTR again = mem_far_alloc(owner(2), 900);
    EXPECT_NE(again, 0u) << "the free run behind the moved block ends the segment";
    EXPECT_EQ(mem_far_alloc(owner(3), 2000), 0u) << "and nothing lies past it";
    EXPECT_EQ(held(3), 0u) << "a failed allocation clears the owner";
}

TEST_F(FarHeap, OwnerMismatchGivesError18AndMovesAllTheSame) {
    FARPTR a = mem_far_alloc(owner(0), 50);
    FARPTR b = mem_far_alloc(owner(1), 50);
    // The owner no longer holds the block's address, which compaction notices when it comes to
    // move b.
    far_pokel(owner(1), 0x12345678);
    mem_far_free(a);
    mem_heap_compact(0);
    EXPECT_EQ(internal_errors(18), 1);
    EXPECT_EQ(mem_far_header(a).bytes, 50) << "the block was moved into the hole";
    (void)b;
}

TEST_F(FarHeap, SerialNumberSticksAt65533) {
    FARPTR b = 0;
    // These are more rounds than a 16-bit number can count, so a serial that wrapped would end up
    // small. The block of the last round is kept, because its header is read afterwards.
    for (int i = 0; i < 65540; i++) {
        b = mem_far_alloc(owner(0), 8);
        ASSERT_NE(b, 0u);
        if (i < 65539)
            mem_far_free(b);
    }
    EXPECT_EQ(mem_far_header(b).serial, FAR_SERIAL_LAST);
    FARPTR c = mem_far_alloc(owner(1), 8);
    EXPECT_EQ(mem_far_header(c).serial, FAR_SERIAL_LAST);
}

TEST_F(FarHeap, ShrinkSplitsAndGrowingIsRefused) {
    FARPTR b = mem_far_alloc(owner(0), 1000);
    // 1000 bytes take 64 paragraphs with the header and 100 take 8, so 56 are split off. The later
    // 800 bytes need 51 and start right behind, 8 paragraphs on.
    EXPECT_EQ(mem_far_realloc(b, 100), 100);
    EXPECT_EQ(mem_far_header(b).paras, 8);
    EXPECT_EQ(mem_far_size(b), 100);
    EXPECT_EQ(mem_far_realloc(b, 500), 100) << "a block cannot grow";
    EXPECT_EQ(alert_rec_count_number(3), 1);
    EXPECT_EQ(g_far_low_memory, 2);
    FARPTR next = mem_far_alloc(owner(1), 800);
    EXPECT_EQ(next, b + 8 * 16) << "the space given back is used again";
}

TEST_F(FarHeap, LargestFreeBlock) {
    EXPECT_EQ(mem_far_largest_free(), (FAR_SEG_PARAS - 257) * 16 - 16) << "one segment, test block held";
    ASSERT_EQ(mem_far_add_segments(1), 1);
    EXPECT_EQ(mem_far_largest_free(), 65520) << "a whole free segment";
    EXPECT_EQ(held(0), 0u);
}

TEST_F(FarHeap, FreeParagraphsOfAllSegments) {
    uint32_t start = mem_far_free_paras();
    EXPECT_GT(start, 0u);
    EXPECT_LE(start, FAR_SEG_PARAS);
    FARPTR a = mem_far_alloc(owner(0), 100); // 7 paragraphs and the header
    FARPTR b = mem_far_alloc(owner(1), 16);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(mem_far_free_paras(), start - 8 - 2);
    // A freed block counts as free at once, before any merge or compaction.
    mem_far_free(a);
    EXPECT_EQ(mem_far_free_paras(), start - 2);
    ASSERT_EQ(mem_far_add_segments(1), 1);
    EXPECT_EQ(mem_far_free_paras(), start - 2 + FAR_SEG_PARAS) << "a new segment is one free block";
}

TEST_F(FarHeap, SetOwnerAndNullOwner) {
    FARPTR b = mem_far_alloc(owner(0), 40);
    // mem_far_set_owner finds the block through the variable, so the address has to be stored
    // first. owner(2) was never filled and still holds the 0 that near_block_get left there.
    far_pokel(owner(1), b);
    mem_far_set_owner(owner(1));
    EXPECT_EQ(mem_far_header(b).owner, owner(1));
    mem_far_set_owner(owner(2));
    EXPECT_EQ(internal_errors(2), 1);
}

TEST_F(FarHeap, BoxPoolReportsFullFarHeapOnce) {
    // Large blocks fill the heap quickly and 200-byte ones use up what remains, so no run is left
    // for the 256-byte block a box needs.
    while (mem_far_alloc(owner(0), 4000)) {
    }
    while (mem_far_alloc(owner(0), 200)) {
    }
    alert_rec_clear();
    EXPECT_EQ(pool_take_box(), 0);
    EXPECT_EQ(alert_rec_count_number(1198), 1);
    EXPECT_EQ(pool_take_box(), 0);
    EXPECT_EQ(alert_rec_count_number(1198), 1) << "once until the mask is cleared";
    app_zero_stomp_check();
    EXPECT_EQ(pool_take_box(), 0);
    EXPECT_EQ(alert_rec_count_number(1198), 2);
}

TEST_F(FarHeap, PoolRecordsOwnTheirFarBlocks) {
    NEARPTR r = pool_take_box();
    ASSERT_NE(r, 0);
    // The far pointer is the last 4 bytes of a 36-byte record, and that field is itself the owner,
    // so a moved block is corrected in the record.
    FARPTR attr = rd32(near_host(r, 36) + 32);
    EXPECT_EQ(mem_far_size(attr), 256);
    EXPECT_EQ(mem_far_header(attr).owner, near_far((NEARPTR)(r + 32)));
    NEARPTR b = pool_take_b();
    ASSERT_NE(b, 0);
    MEMHANDLE h = rd16(near_host(b, 12) + POOL_B_HANDLE_OFFSET);
    EXPECT_NE(h, 0);
    pool_give(POOL_BOX, r);
    EXPECT_EQ(pool_take_box(), r) << "a record given back is taken first";
    pool_give(POOL_BOX, r);
    uint32_t before = near_free_total();
    // Only the box lies free in its pool; the record from pool_take_b is still in use and is not
    // counted.
    EXPECT_EQ(pool_release_all(), 36u);
    EXPECT_EQ(near_free_total(), before + 36);
}

TEST_F(FarHeap, WidthBlockCache) {
    std::string path = dir_.dos("TEST.WID");
    FILE *f = fopen(dir_.file("TEST.WID").c_str(), "wb");
    // Byte i holds i & 0xFF, so a block shows where it was read from: offset 1000 starts with 232.
    for (int i = 0; i < 2000; i++)
        fputc(i & 0xFF, f);
    fclose(f);
    uint16_t e = wid_cache_read_block(path.c_str(), 1000, 384, 0);
    ASSERT_NE(e, 0);
    FARPTR b = mem_fcache_entry(e);
    EXPECT_EQ(far_peekb(b), 1000 & 0xFF);
    EXPECT_EQ(far_peekb(b + 383), (1000 + 383) & 0xFF);
    EXPECT_EQ(mem_far_header(b).owner, mem_fcache_owner(e));
    EXPECT_EQ(wid_cache_read_block(path.c_str(), 1900, 384, 0), 0) << "a short read fails";
    EXPECT_EQ(wid_cache_read_block(dir_.dos("NONE.WID").c_str(), 0, 16, 0), 0);
    uint16_t e2 = wid_cache_read_block(path.c_str(), 0, 16, 0);
    EXPECT_NE(e2, e);
    wid_cache_drop_all(e2);
    EXPECT_EQ(mem_fcache_entry(e), 0u);
    EXPECT_NE(mem_fcache_entry(e2), 0u);
    wid_cache_free(e2);
    EXPECT_EQ(mem_fcache_entry(e2), 0u);
}

TEST_F(FarHeap, InPageBlocksMoveAndHandlesFollow) {
    // Blocks of handles are far-heap blocks inside their page; compaction
    // there rewrites the handle entries.
    MEMHANDLE h[8];
    for (int i = 0; i < 8; i++) {
        h[i] = mem_h_alloc(0, 1500);
        memset(mem_lock(h[i], 1), 'a' + i, 1500);
        mem_lock(h[i], 0);
    }
    mem_h_free(h[1]);
    mem_h_free(h[3]);
    mem_h_free(h[5]);
    // Only one run of the freed space can hold this block: the page compacts.
    MEMHANDLE big = mem_h_alloc(0, 4000);
    ASSERT_NE(big, 0);
    for (int i : {0, 2, 4, 6, 7}) {
        // An unlocked block may have moved, so its address is asked for again instead of reusing
        // the one from the fill.
        uint8_t *p = mem_lock(h[i], 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 'a' + i);
        EXPECT_EQ(p[1499], 'a' + i);
        mem_lock(h[i], 0);
    }
    EXPECT_EQ(alerts_shown(), 0);
}

class NodeSlots : public ShellMem {};

TEST_F(NodeSlots, WithoutExpandedMemoryOneSlotOf725Nodes) {
    MEMSETUP s;
    s.ems = -1;
    up(s);
    const SLOTENTRY &s1 = g_nodes->slot[1];
    EXPECT_EQ(s1.free, 725);
    // Byte 0 of the slot is its number, so the 32-byte nodes begin at offset 1.
    EXPECT_EQ(FAR_OFF(s1.free_list), 1);
    uint8_t *mem = mem_node_slot_map(1);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem[0], 1);
    // The last node lies beyond 16 KB: the slot is on the work block.
    FARPTR last = FAR_MAKE(SEL_FRAME0, 1 + 32 * 724);
    // A free node holds its next link at 0 and its previous at 4; the last one ends the chain and
    // points 32 bytes back.
    EXPECT_EQ(far_peekl(last), 0u);
    EXPECT_EQ(far_peekl(last + 4), last - 32);
    far_memset(last, 0xEE, 32);
    MEMHANDLE h = mem_h_alloc(0, 100);
    EXPECT_NE(mem_h_addr(h), nullptr);
    EXPECT_EQ(mem_node_slot_find(10), 0) << "no further slots without expanded memory";
}

TEST_F(NodeSlots, WithExpandedMemorySlotsOpenOnDemand) {
    MEMSETUP s;
    s.ems = 20;
    up(s);
    EXPECT_EQ(g_nodes->slot[1].free, 511);
    EXPECT_EQ(g_nodes->slot[2].free, 511);
    EXPECT_EQ(g_nodes->slot[2].handle, 1);
    EXPECT_EQ(mem_node_slot_find(100), 1);
    EXPECT_EQ(g_nodes->current_free, g_nodes->slot[1].free_list);
    // Slots 1 and 2 have 511 free nodes each, so 600 opens slot 3. The call answers 1 although a
    // page holds no more than 511.
    EXPECT_EQ(mem_node_slot_find(600), 1) << "a new node page is opened";
    const SLOTENTRY &s3 = g_nodes->slot[3];
    EXPECT_GE(s3.handle, 2);
    // Nodes of slot 3 start at offset 3, so the 16381 bytes behind it give 511 whole nodes.
    EXPECT_EQ(s3.free, (16384 - 3) / 32);
    EXPECT_EQ(g_nodes->current_free, s3.free_list);
    EXPECT_EQ(FAR_OFF(s3.free_list) & 31, 3) << "a node's offset names its slot";
    mem_page_release(s3.handle);
    MEMINFO info;
    mem_info(&info);
    EXPECT_EQ(info.pages_in_use, 2);
}

} // namespace
