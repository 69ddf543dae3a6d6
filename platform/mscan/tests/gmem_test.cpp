// Global memory blocks: handles, locks, DOS blocks and far pointers.
#include "mscan/gmem.h"

#include <gtest/gtest.h>

namespace {

// Checks global memory from the caller's side: movable blocks behind handles with a lock count,
// DOS blocks known by their selector, and far pointers that gmem_resolve turns into plain ones
// after a bounds check. The tests also fix what a bad or freed handle answers: null from a lock,
// and the handle itself from gmem_free, where null means success. The tests free the blocks they
// allocate.
TEST(Gmem, MovableBlocks) {
    HGLOBAL h = gmem_alloc(100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gmem_size(h), 100u);
    uint8_t *p = (uint8_t *)gmem_lock(h);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(p[i], 0) << "zero-filled";
    p[99] = 7;
    EXPECT_EQ(gmem_lock(h), p);
    EXPECT_EQ(gmem_lock_count(h), 2);
    EXPECT_TRUE(gmem_unlock(h));
    EXPECT_TRUE(gmem_unlock(h));
    EXPECT_FALSE(gmem_unlock(h)); // not locked any more
    EXPECT_EQ(gmem_lock_count(h), 0);
    uint8_t *q = (uint8_t *)gmem_resolve(gmem_far(h, 99), 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(*q, 7);
    EXPECT_EQ(gmem_free(h), nullptr);
    // A freed handle names nothing.
    EXPECT_EQ(gmem_lock(h), nullptr);
    EXPECT_EQ(gmem_size(h), 0u);
    EXPECT_EQ(gmem_free(h), h);
    EXPECT_EQ(gmem_resolve(gmem_far(h, 0), 1), nullptr);
}

TEST(Gmem, SizesAndBadHandles) {
    EXPECT_EQ(gmem_alloc(0), nullptr);
    EXPECT_EQ(gmem_alloc(GMEM_MAX_BLOCK + 1), nullptr);
    EXPECT_EQ(gmem_dos_alloc(GMEM_MAX_BLOCK + 1), 0u);
    HGLOBAL big = gmem_alloc(GMEM_MAX_BLOCK);
    ASSERT_NE(big, nullptr);
    gmem_free(big);
    // Null, a value of selector size that was not handed out, and one wider than 16 bits.
    for (HGLOBAL bad : {(HGLOBAL) nullptr, (HGLOBAL)(uintptr_t)0xFFFF, (HGLOBAL)(uintptr_t)0x12345678}) {
        EXPECT_EQ(gmem_lock(bad), nullptr);
        EXPECT_FALSE(gmem_unlock(bad));
        EXPECT_EQ(gmem_free(bad), bad);
    }
}

TEST(Gmem, FarPointersStayInsideTheirBlock) {
    HGLOBAL h = gmem_alloc(64);
    uint32_t base = gmem_far(h, 0);
    ASSERT_NE(base, 0u);
    // An empty range may begin right at the end (64, 0). The last case wraps: 10 + 0xFFFFFFFF is 9
    // in 32 bits, so a check of the plain sum would let it pass.
    struct Case {
        uint32_t offset, length;
        bool inside;
    } cases[] = {{0, 64, true},  {63, 1, true},  {64, 0, true},      {63, 2, false},
                 {64, 1, false}, {0, 65, false}, {0xFFFF, 1, false}, {10, 0xFFFFFFFFu, false}};
    for (const Case &c : cases)
        EXPECT_EQ(gmem_resolve(base + c.offset, c.length) != nullptr, c.inside)
            << c.offset << "+" << c.length;
    EXPECT_EQ(gmem_resolve(0x00000000, 1), nullptr); // selector 0
    gmem_free(h);
}

TEST(Gmem, DosBlocksAreFreedBySelector) {
    uint32_t dos = gmem_dos_alloc(300);
    ASSERT_NE(dos, 0u);
    // The low word of the answer is the selector; a far pointer carries it in the high word.
    uint16_t selector = (uint16_t)dos;
    uint8_t *p = (uint8_t *)gmem_resolve((uint32_t)selector << 16, 300);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[299], 0);
    // Not a movable block: no handle calls on it.
    EXPECT_EQ(gmem_lock((HGLOBAL)(uintptr_t)selector), nullptr);
    EXPECT_EQ(gmem_free((HGLOBAL)(uintptr_t)selector), (HGLOBAL)(uintptr_t)selector);
    HGLOBAL movable = gmem_alloc(10);
    // The two kinds do not mix: a movable block's handle is refused here, as the DOS selector was
    // by gmem_free above.
    EXPECT_NE(gmem_dos_free((uint16_t)(uintptr_t)movable), 0);
    EXPECT_EQ(gmem_dos_free(selector), 0);
    // Success answers 0; a second free hands the selector back.
    EXPECT_EQ(gmem_dos_free(selector), selector);
    EXPECT_EQ(gmem_resolve((uint32_t)selector << 16, 1), nullptr);
    gmem_free(movable);
}

} // namespace
