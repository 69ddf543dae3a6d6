// Global and local memory: blocks by handle, locks, sizes, moves and flags.
#include "fixture.h"

#include <cstring>

using namespace wintest;

using Memory = Platform;

TEST_F(Memory, GlobalBlocksByHandle) {
    HGLOBAL h = GlobalAlloc(GHND, 100);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    char *p = (char *)GlobalLock(h);
    ASSERT_TRUE(p);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    std::strcpy(p, "kept across a move");
    EXPECT_EQ((char *)GlobalLock(h), p);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(p + 50), h);
    EXPECT_EQ(GlobalHandle(p + 100), nullptr);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_FALSE(GlobalUnlock(h)); // now unlocked
    HGLOBAL g = GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(g, h);
    p = (char *)GlobalLock(g);
    EXPECT_STREQ(p, "kept across a move");
    EXPECT_EQ(p[99999], 0);
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
    // A freed or made-up handle is refused, never used.
    EXPECT_EQ(GlobalLock(g), nullptr);
    EXPECT_EQ(GlobalSize(g), 0u);
    EXPECT_EQ(GlobalFree(g), g);
    int x;
    EXPECT_EQ(GlobalLock((HGLOBAL)&x), nullptr);
}

TEST_F(Memory, SizesFlagsAndDiscarding) {
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, GMEM_MAX_BLOCK + 1), nullptr);
    HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 10);
    EXPECT_EQ(GlobalFlags(d) & GMEM_DISCARDABLE, (UINT)GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalDiscard(d), d);
    EXPECT_EQ(GlobalFlags(d) & GMEM_DISCARDED, (UINT)GMEM_DISCARDED);
    EXPECT_EQ(GlobalLock(d), nullptr);
    EXPECT_EQ(GlobalReAlloc(d, 20, GMEM_MOVEABLE), d); // brought back
    EXPECT_EQ(GlobalSize(d), 20u);
    GlobalFree(d);
    // A locked fixed block does not grow in place unless it may move.
    HGLOBAL f = GlobalAlloc(GMEM_FIXED, 16);
    GlobalLock(f);
    EXPECT_EQ(GlobalReAlloc(f, 32, 0), nullptr);
    EXPECT_EQ(GlobalReAlloc(f, 8, 0), f);
    EXPECT_EQ(GlobalSize(f), 8u);
    GlobalUnlock(f);
    GlobalFree(f);
    // The local heap holds at most 64 KB a block.
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 0x10000), nullptr);
    HLOCAL l = LocalAlloc(LHND, 300);
    ASSERT_TRUE(l);
    EXPECT_EQ(LocalSize(l), 300u);
    void *lp = LocalLock(l);
    EXPECT_EQ(LocalHandle(lp), l);
    LocalUnlock(l);
    EXPECT_EQ(LocalFree(l), nullptr);
}
