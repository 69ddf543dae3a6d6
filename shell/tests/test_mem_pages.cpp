// Handles, pages, frames, limits, errors and the overflow file.
#include "mem_fixture.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class MemPages : public ShellMem {};

TEST_F(MemPages, HandlesNumberTablePageAndSlot) {
    up(MEMSETUP{});
    MEMHANDLE first = mem_h_alloc(7, 10);
    EXPECT_EQ(first, MEM_H_MAKE(1, 0));
    EXPECT_EQ(mem_h_type(first), 7);
    std::vector<MEMHANDLE> hs{first};
    // With the first handle this makes 1025, one more than the 1024 slots of a table, so hs[1024]
    // is the first handle of table 2.
    for (int i = 1; i < 1025; i++)
        hs.push_back(mem_h_new());
    EXPECT_EQ(hs[1], MEM_H_MAKE(1, 1));
    EXPECT_EQ(hs[1023], MEM_H_MAKE(1, 1023));
    EXPECT_EQ(hs[1024], MEM_H_MAKE(2, 0)) << "a full table opens the next table page";
    EXPECT_EQ(mem_table_free(1), 0);
    mem_h_free(hs[5]);
    MEMHANDLE next = mem_h_new();
    // Slot 5 of table 1 is free at this point, yet the handle comes from table 2, where the last
    // one was given out.
    EXPECT_EQ(next, MEM_H_MAKE(2, 1)) << "the search starts at the table of the last handle";
    mem_h_free(next);
    // With both handles of table 2 gone, the freed slot in table 1 is the one the next call must
    // find.
    mem_h_free(hs[1024]);
    EXPECT_EQ(mem_table_free(2), 0) << "an empty table gives its page back";
    EXPECT_EQ(mem_h_new(), hs[5]) << "a freed slot is given out again";
    EXPECT_EQ(alerts_shown(), 0);
}

// Table numbers run from 1 to 63, giving 63 * 1024 = 64512 handles. Running out answers 0 without
// an alert, for a bare handle and for a block alike.
TEST_F(MemPages, SixtyThreeTablesOfHandles) {
    MEMSETUP s;
    s.ems = -1;
    up(s);
    MEMHANDLE last = 0;
    for (int i = 0; i < 63 * 1024; i++) {
        MEMHANDLE h = mem_h_new();
        ASSERT_NE(h, 0) << i;
        last = h;
    }
    EXPECT_EQ(last, MEM_H_MAKE(63, 1023));
    EXPECT_EQ(mem_h_new(), 0) << "no table number is left";
    EXPECT_EQ(mem_h_alloc(0, 10), 0);
    // One slot freed in the middle must be found by a search that starts from the last table.
    mem_h_free(MEM_H_MAKE(17, 300));
    EXPECT_EQ(mem_h_new(), MEM_H_MAKE(17, 300));
    EXPECT_EQ(alerts_shown(), 0);
}

TEST_F(MemPages, LargestBlockAndZeroedContents) {
    up(MEMSETUP{});
    struct {
        uint32_t bytes;
        // The limit is tested on both sides, 16336 and 16337. 70000 is there because cut to 16
        // bits it would be 4464, a size that fits. A block of 0 bytes still gets a real handle.
        bool ok;
    } cases[] = {{0, true}, {1, true}, {16336, true}, {16337, false}, {70000, false}};
    for (const auto &c : cases) {
        MEMHANDLE h = mem_h_alloc(0, c.bytes);
        EXPECT_EQ(h != 0, c.ok) << c.bytes;
        if (h) {
            EXPECT_EQ(mem_h_size(h), c.bytes);
            mem_h_free(h);
        }
    }
    EXPECT_EQ(alerts_shown(), 0);
}

TEST_F(MemPages, ThirdDataLockGives83AndFurtherMappingGives82) {
    up(MEMSETUP{});
    MEMHANDLE h[4];
    // Two blocks of 16000 exceed the 16336 bytes a page can give, so each lock below touches a
    // different page.
    for (MEMHANDLE &x : h)
        x = mem_h_alloc(0, 16000); // one page each
    uint8_t *a = mem_lock(h[0], 1);
    uint8_t *b = mem_lock(h[1], 1);
    EXPECT_EQ(alerts_shown(), 0) << "two locks are allowed";
    // Error 83 is a report and not a refusal: the pointer is valid and the lock counts, so it has
    // to be undone like the others.
    uint8_t *c = mem_lock(h[2], 1);
    EXPECT_TRUE(a && b && c) << "the third lock still succeeds";
    EXPECT_EQ(internal_errors(83), 1);
    EXPECT_EQ(internal_errors(82), 0);
    alert_rec_clear();
    // Three locked pages cannot be displaced, so a fourth page has nowhere to be mapped and the
    // address is null.
    EXPECT_EQ(mem_h_addr(h[3]), nullptr) << "no frame is left";
    EXPECT_GE(internal_errors(82), 1);
    mem_lock(h[2], 0);
    mem_lock(h[1], 0);
    mem_lock(h[0], 0);
    alert_rec_clear();
    // After the locks are released the same handle maps again; the failed attempt did no lasting
    // harm to it.
    EXPECT_NE(mem_h_addr(h[3]), nullptr);
    // Two locks on one page count twice.
    mem_lock(h[0], 1);
    mem_lock(h[0], 1);
    EXPECT_EQ(internal_errors(83), 0);
    // Only two pages are involved, but this is the third lock, and it is locks that are counted.
    mem_lock(h[1], 1);
    EXPECT_EQ(internal_errors(83), 1);
    mem_lock(h[1], 0);
    // The page was locked twice and needs two releases.
    mem_lock(h[0], 0);
    mem_lock(h[0], 0);
}

TEST_F(MemPages, LockOfHandleWithoutBlockGives150And15) {
    up(MEMSETUP{});
    // mem_h_new gives a handle with no block behind it. One lock of it reports both 150 and 15,
    // and the counts are taken before mem_h_addr can add reports of its own.
    MEMHANDLE h = mem_h_new();
    EXPECT_EQ(mem_lock(h, 1), nullptr);
    EXPECT_EQ(internal_errors(150), 1);
    EXPECT_EQ(internal_errors(15), 1);
    EXPECT_EQ(mem_h_addr(h), nullptr);
    EXPECT_TRUE(g_shell_flags.program_flags & PFLAG_KEEP_BACKUPS) << "an internal error keeps backups";
}

TEST_F(MemPages, LastHandleOfATableWithBlocksTurnsItIntoADataPage) {
    up(MEMSETUP{});
    std::vector<MEMHANDLE> table1;
    // One allocated block and 1023 bare handles fill table 1, which forces the next handle into
    // table 2.
    table1.push_back(mem_h_alloc(1, 100));
    while (table1.size() < 1024)
        table1.push_back(mem_h_new());
    MEMHANDLE other = mem_h_alloc(2, 200); // table 2; its block goes into table 1's page
    ASSERT_EQ(MEM_H_TABLE(other), 2);
    uint8_t *p = mem_lock(other, 1);
    memset(p, 0x5A, 200);
    mem_lock(other, 0);
    // Find table 1's page: the page that is a handle-table page holding other's block.
    int page = -1;
    // A match is a handle-table page with fewer than 242 free paras. If several pages match, the
    // last one wins; -1 stays when none does, and the assertion below stops the test.
    for (uint16_t lp = 1; lp < 20; lp++)
        if (mem_page_used(lp) == MEM_USED_TABLE && mem_page_free_paras(lp) < 256 - 14)
            page = lp;
    ASSERT_GT(page, 0);
    // Frees the last use of the page as a table while the block of "other" still lies in it. The
    // page must therefore change its kind instead of being released, and the block must keep its
    // place and bytes.
    for (MEMHANDLE h : table1)
        mem_h_free(h);
    EXPECT_EQ(mem_page_used((uint16_t)page), MEM_USED_DATA);
    p = mem_lock(other, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_EQ(p[199], 0x5A);
    mem_lock(other, 0);
    // Now the last block leaves, and with no handles in the page either it becomes unused.
    mem_h_free(other);
    EXPECT_EQ(mem_page_used((uint16_t)page), 0) << "an empty data page is released";
    EXPECT_EQ(alerts_shown(), 0);
}

TEST_F(MemPages, WithoutExpandedMemoryNothingSwaps) {
    MEMSETUP s;
    s.ems = -1;
    up(s);
    MEMINFO info;
    mem_info(&info);
    EXPECT_EQ(info.ems, 0);
    EXPECT_EQ(info.page_count, 128);
    EXPECT_EQ(info.alloc_pages, 128);
    std::vector<MEMHANDLE> hs;
    // 100 blocks of 16000 bytes take a page each, which fits in the 128 pages, so visiting them
    // all must cause no swap write.
    for (int i = 0; i < 100; i++)
        hs.push_back(mem_h_alloc(0, 16000));
    for (MEMHANDLE h : hs)
        ASSERT_NE(mem_h_addr(h), nullptr);
    mem_info(&info);
    EXPECT_EQ(info.swap_writes, 0u);
    EXPECT_EQ(mem_self_test(), 0);
}

TEST_F(MemPages, PageCountFollowsTheExpandedMemoryRequest) {
    struct {
        int request;
        // alloc is the number of pages backed by memory and count the number that can be
        // addressed. A request of 9 keeps 9 but still addresses 256, 300 is rounded up to 304, and
        // 0 stands for the default of 2048.
        uint16_t alloc, count;
    } cases[] = {{9, 9, 256}, {300, 300, 304}, {2048, 2048, 2048}, {0, 2048, 2048}};
    for (const auto &c : cases) {
        MEMSETUP s;
        s.ems = c.request;
        up(s);
        MEMINFO info;
        mem_info(&info);
        EXPECT_EQ(info.alloc_pages, c.alloc) << c.request;
        EXPECT_EQ(info.page_count, c.count) << c.request;
        EXPECT_EQ(mem_self_test(), 0);
        // Each round takes the memory down again, so the next request starts from nothing.
        shell_mem_down();
    }
}

TEST_F(MemPages, SwappedPagesComeBackIntact) {
    MEMSETUP s;
    s.ems = 9;
    up(s);
    std::vector<MEMHANDLE> hs;
    for (int i = 0; i < 40; i++) {
        // Two blocks of 12000 do not fit in one page, so 40 blocks need 40 data pages against 9 in
        // memory, and most of them must be swapped out.
        MEMHANDLE h = mem_h_alloc(0, 12000);
        ASSERT_NE(h, 0);
        uint8_t *p = mem_lock(h, 1);
        // Each block gets its own value, 1 to 40. None is 0, so a page that came back cleared or
        // swapped with another would be noticed.
        memset(p, i + 1, 12000);
        mem_lock(h, 0);
        hs.push_back(h);
    }
    MEMINFO info;
    mem_info(&info);
    EXPECT_GT(info.pages_swapped, 20);
    // Going through the blocks in the order they were made starts with the pages that have been
    // left alone longest, which have to be read back from the overflow file.
    for (int i = 0; i < 40; i++) {
        uint8_t *p = mem_lock(hs[i], 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], i + 1);
        EXPECT_EQ(p[11999], i + 1);
        mem_lock(hs[i], 0);
    }
    mem_info(&info);
    EXPECT_GT(info.swap_reads, 0u);
    EXPECT_EQ(alerts_shown(), 0);
}

TEST_F(MemPages, SwapFileErrorKeepsThePageGivenUp) {
    MEMSETUP s;
    s.ems = 9;
    up(s);
    std::vector<MEMHANDLE> hs;
    // Physical pages 2..8 take seven data pages (the first also holds the handle table).
    for (int i = 0; i < 6; i++) {
        MEMHANDLE h = mem_h_alloc(0, 16000);
        ASSERT_NE(h, 0);
        uint8_t *p = mem_lock(h, 1);
        memset(p, 0x40 + i, 16000);
        mem_lock(h, 0);
        hs.push_back(h);
    }
    MEMINFO info;
    mem_info(&info);
    // Nothing has been written out so far, so the allocation below is the first to need a page
    // given up, and it meets the failing file.
    ASSERT_EQ(info.swap_writes, 0u);
    // Writes into the overflow file now fail.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
    // back afterwards.
    struct rlimit rl = {16384, old_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &rl), 0);
    MEMHANDLE more = mem_h_alloc(0, 16000);
    // The limit holds for the whole process, so it is lifted before any check that could write
    // output.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_EQ(more, 0) << "no page could be given up";
    EXPECT_GE(alert_rec_count_number(1196), 1);
    EXPECT_TRUE(g_once_mask & ONCE_SWAP_IO);
    // The page chosen to go out must still be in memory after the failed write. All six blocks are
    // read back, and no page may be counted as swapped.
    for (int i = 0; i < 6; i++) {
        uint8_t *p = mem_lock(hs[i], 1);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p[0], 0x40 + i);
        EXPECT_EQ(p[15999], 0x40 + i);
        mem_lock(hs[i], 0);
    }
    mem_info(&info);
    EXPECT_EQ(info.pages_swapped, 0);
}

TEST_F(MemPages, OverflowFileNamesAndCleanup) {
    MEMSETUP s;
    // The test opens and closes the overflow files itself, so the setup leaves them out.
    s.overflow = false;
    up(s);
    // A folder with the name of the swap file cannot be removed or opened as a file, which makes
    // the open move on to OVERFLOW.EM0.
    std::filesystem::create_directory(dir_.file("OVERFLOW.EMS"));
    ASSERT_EQ(mem_overflow_open(dir_.dos("OVERFLOW.MEM").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file("OVERFLOW.MEM")));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file("OVERFLOW.EM0"))) << "the next free name is taken";
    mem_overflow_close();
    EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.MEM")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.EM0")));
    EXPECT_EQ(mem_overflow_open(dir_.dos("MISSING\\OVERFLOW.MEM").c_str()), 3);
    // The count covers both opens: taking another name shows no alert, while the missing folder
    // shows 148 once.
    EXPECT_EQ(alert_rec_count_number(148), 1);
}

// A start removes the swap files that no running program holds, and
// leaves those of running programs (which hold a lock on them) alone.
TEST_F(MemPages, OverflowFilesOfEndedProgramsAreRemoved) {
    MEMSETUP s;
    s.overflow = false;
    up(s);
    for (const char *n : {"OVERFLOW.EMS", "OVERFLOW.EM0", "OVERFLOW.EM1", "OVERFLOW.MEM"})
        std::ofstream(dir_.file(n)) << "left behind";
    // flock belongs to the open file and not to the process, so a lock held through this
    // descriptor blocks the memory code here just as another program's lock would.
    int running = open(dir_.file("OVERFLOW.EM1").c_str(), O_RDWR);
    ASSERT_GE(running, 0);
    ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(mem_overflow_open(dir_.dos("OVERFLOW.MEM").c_str()), 0);
    // The old file held 11 bytes; a size of 0 shows that its content was not taken over.
    EXPECT_EQ(std::filesystem::file_size(dir_.file("OVERFLOW.EMS")), 0u) << "made anew";
    EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.EM0")));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("OVERFLOW.EM1")));
    mem_overflow_close();
    // The swap file of a running program is not taken: the next name is.
    ASSERT_EQ(flock(running, LOCK_UN), 0);
    close(running);
    running = open(dir_.file("OVERFLOW.EM1").c_str(), O_RDWR);
    ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
    // The second round puts a locked file of one byte at the first name. EM1 is locked too, so
    // EM0, free since the first round, is the name to be taken. The size still being 1 shows the
    // locked file was not cut.
    std::ofstream(dir_.file("OVERFLOW.EMS")) << "x";
    int other = open(dir_.file("OVERFLOW.EMS").c_str(), O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(mem_overflow_open(dir_.dos("OVERFLOW.MEM").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("OVERFLOW.EM0")));
    EXPECT_EQ(std::filesystem::file_size(dir_.file("OVERFLOW.EMS")), 1u);
    mem_overflow_close();
    // Closing deletes only the files this open made.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.EM0")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.MEM")));
    close(other);
    close(running);
}

// A program ended by SIGTERM, SIGINT or SIGHUP leaves no overflow file and
// still ends by the signal.
TEST_F(MemPages, OverflowFilesGoWhenTheProgramIsEndedBySignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        MEMSETUP s;
        s.overflow = false;
        up(s);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child must leave through the signal or _exit, or it would go on running the rest of
        // the tests. Exit code 1 means the open failed and 2 that the signal did not end it; both
        // fail the WIFSIGNALED check in the parent.
        if (pid == 0) {
            if (mem_overflow_open(dir_.dos("OVERFLOW.MEM").c_str()) != 0)
                _exit(1);
            raise(sig);
            _exit(2);
        }
        int status = 0;
        // Once waitpid returns the child is gone, so a file found below was really left behind.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.MEM")));
        EXPECT_FALSE(std::filesystem::exists(dir_.file("OVERFLOW.EMS")));
    }
}

TEST_F(MemPages, InsertAndDeleteKeepTheHandleAndTheOldBlock) {
    up(MEMSETUP{});
    MEMHANDLE h = mem_h_alloc(3, 5);
    memcpy(mem_lock(h, 1), "hello", 5);
    mem_lock(h, 0);
    mem_h_set_flags(h, 0x10);
    // Offset 5 is the size of the block, so this appends, giving 5 + 6 = 11 bytes under the same
    // handle.
    ASSERT_EQ(mem_h_insert(h, 5, (const uint8_t *)" world", 6), 1);
    ASSERT_EQ(mem_h_size(h), 11);
    EXPECT_EQ(memcmp(mem_h_addr(h), "hello world", 11), 0);
    EXPECT_EQ(mem_h_type(h), 3);
    EXPECT_EQ(mem_h_flags(h), 0x10);
    EXPECT_EQ(g_mem_footnote_text, h) << "footnote text is remembered";
    EXPECT_EQ(g_mem_text_changed, 1);
    MEMHANDLE key = 0;
    // The replaced block lives on under a handle of its own, listed with the edited handle as key.
    MEMHANDLE kept = mem_kept_handle(0, &key);
    EXPECT_EQ(key, h);
    ASSERT_NE(kept, 0);
    EXPECT_EQ(mem_h_size(kept), 5);
    EXPECT_EQ(memcmp(mem_h_addr(kept), "hello", 5), 0);
    // Removes "hello " and leaves 5 bytes. The kept entry for this key now holds the 11-byte block
    // from before the delete, in place of the 5-byte one.
    ASSERT_EQ(mem_h_delete(h, 0, 6), 1);
    EXPECT_EQ(memcmp(mem_h_addr(h), "world", 5), 0);
    EXPECT_EQ(mem_kept_handle(0, &key), mem_kept_handle(0, nullptr));
    EXPECT_EQ(mem_h_size(mem_kept_handle(0, nullptr)), 11) << "the entry of the same key is reused";
    // The block has 5 bytes now: offset 6 lies beyond the end, and 3 + 3 = 6 runs past it. Both
    // calls answer 0.
    EXPECT_EQ(mem_h_insert(h, 6, (const uint8_t *)"x", 1), 0) << "offset past the end";
    EXPECT_EQ(mem_h_delete(h, 3, 3), 0) << "range past the end";

    // Four keys fill the table; a fifth replaces the oldest and frees its handle.
    MEMHANDLE t[5];
    // The entry for h is already there, so t[0] to t[2] fill the table. t[3] then pushes out h,
    // and t[4] pushes out t[0].
    for (int i = 0; i < 5; i++) {
        t[i] = mem_h_alloc(0, 4);
        ASSERT_EQ(mem_h_insert(t[i], 0, (const uint8_t *)"ab", 2), 1);
    }
    for (int i = 0; i < 4; i++) {
        mem_kept_handle(i, &key);
        EXPECT_NE(key, h) << "the oldest entry went";
    }
    mem_kept_clear();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(mem_kept_handle(i, nullptr), 0);
    // The table was just emptied, so an entry in slot 0 after this insert could only come from the
    // insert itself.
    g_shell_flags.program_flags |= PFLAG_NO_KEPT_COPIES;
    ASSERT_EQ(mem_h_insert(h, 0, (const uint8_t *)">", 1), 1);
    EXPECT_EQ(mem_kept_handle(0, nullptr), 0) << "replaced blocks are freed at once";
    EXPECT_EQ(alerts_shown(), 0);
}

TEST_F(MemPages, SelfTestInEveryMode) {
    for (int ems : {-1, 9, 0}) {
        MEMSETUP s;
        s.ems = ems;
        s.strict = true;
        up(s);
        EXPECT_EQ(mem_self_test(), 0) << ems;
        EXPECT_EQ(alerts_shown(), 0);
        shell_mem_down();
    }
}

TEST_F(MemPages, ScratchModeGivesHandlesWithoutBlocks) {
    up(MEMSETUP{});
    uint8_t scratch[8000];
    // From here to mem_scratch_end, allocations are answered with the caller's buffer, which has
    // to live that long.
    mem_scratch_begin(scratch);
    MEMHANDLE h = mem_h_alloc(5, 3000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(mem_h_addr(h), scratch);
    EXPECT_EQ(mem_lock(h, 1), scratch);
    mem_lock(h, 0);
    mem_scratch_end();
    // The handle outlasts scratch mode and keeps its type, but it no longer has an address.
    EXPECT_EQ(mem_h_addr(h), nullptr);
    EXPECT_EQ(mem_h_type(h), 5);
}

TEST_F(MemPages, ChainsLinkAndFree) {
    up(MEMSETUP{});
    MEMHANDLE a = mem_h_alloc(0, 10), b = mem_h_alloc(0, 10), c = mem_h_alloc(0, 10);
    // c is linked first and b second, both after a, so b has to slip in between: a, b, c. Both
    // directions of the chain are checked.
    mem_h_link_after(a, c);
    mem_h_link_after(a, b);
    EXPECT_EQ(mem_h_next(a), b);
    EXPECT_EQ(mem_h_next(b), c);
    EXPECT_EQ(mem_h_prev(c), b);
    EXPECT_EQ(mem_h_prev(b), a);
    // Freeing the head returns the next handle, b, whose back link must be cleared so that it does
    // not name the freed one.
    EXPECT_EQ(mem_h_free_head(a), b);
    EXPECT_EQ(mem_h_prev(b), 0);
    EXPECT_EQ(mem_h_next(0), 0) << "handle 0 answers 0";
}

using MemStrictDeathTest = MemPages;

TEST_F(MemStrictDeathTest, StalePagePointerFaultsWithStrictMapping) {
    // In this style the child starts the test program again and runs this test from the beginning,
    // so the setup up to the death statement must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MEMSETUP s;
    s.ems = 9;
    s.strict = true;
    up(s);
    MEMHANDLE h[5];
    for (MEMHANDLE &x : h)
        x = mem_h_alloc(0, 16000);
    // Taken with mem_h_addr and not with a lock, so nothing keeps this page mapped once others are
    // asked for.
    uint8_t *stale = mem_h_addr(h[0]);
    ASSERT_NE(stale, nullptr);
    stale[0] = 1; // fine while mapped
    // Mapping four more pages displaces the first. With strict mapping its old address is then no
    // longer accessible, and the write below must fault.
    for (int i = 1; i < 5; i++)
        ASSERT_NE(mem_h_addr(h[i]), nullptr);
    // The write runs in a child process, so the fault does not end the test itself.
    EXPECT_DEATH({ stale[0] = 2; }, "");
}

} // namespace

// A block goes to the first page with room, from the page made last and
// round from the start; pages that gain room by a free are found again
// after a search that found none.
TEST_F(MemPages, BlocksGoToTheFirstPageWithRoom) {
    MEMSETUP s;
    s.ems = 0;
    up(s);
    MEMINFO info;
    mem_info(&info);
    // A snapshot of the free space of every page. Comparing two of them shows where a block went
    // without asking the memory code for it.
    auto free_counts = [&] {
        std::vector<uint16_t> v(info.page_count);
        for (uint16_t p = 0; p < info.page_count; p++)
            v[p] = mem_page_free_paras(p);
        return v;
    };
    // The page whose free count changed by an operation.
    auto changed = [&](const std::vector<uint16_t> &before) {
        std::vector<uint16_t> after = free_counts();
        for (uint16_t p = 0; p < info.page_count; p++)
            if (before[p] != after[p])
                return (int)p;
        return -1;
    };
    // Two blocks a page, 180 pages.
    std::vector<MEMHANDLE> hs;
    // Two blocks take 12000 bytes and a third would need 18000, more than the 16336 of a page, so
    // 360 blocks fill 180 pages.
    for (int i = 0; i < 360; i++) {
        MEMHANDLE h = mem_h_alloc(0, 6000);
        ASSERT_NE(h, 0);
        hs.push_back(h);
    }
    auto free_block = [&](int i) {
        std::vector<uint16_t> before = free_counts();
        mem_h_free(hs[(size_t)i]);
        // Marks the entry as freed so that the closing loop does not free it again.
        hs[(size_t)i] = 0;
        return changed(before);
    };
    auto alloc_page = [&] {
        std::vector<uint16_t> before = free_counts();
        MEMHANDLE h = mem_h_alloc(0, 6000);
        EXPECT_NE(h, 0);
        hs.push_back(h);
        return changed(before);
    };
    // The later page is freed first. The next allocation must still take the earlier one, so
    // position decides and not the order of the frees. The two lie about 140 pages apart, well
    // over the 64 demanded below.
    int late = free_block(300), early = free_block(20);
    ASSERT_GE(early, 0);
    ASSERT_GT(late, early + 64);
    EXPECT_EQ(alloc_page(), early);
    EXPECT_EQ(alloc_page(), late);
    // Both gaps are filled again, so the search finds no room for 6000 bytes and a page is made.
    int fresh = alloc_page();
    EXPECT_GT(fresh, late);
    EXPECT_EQ(mem_page_used(fresh), mem_page_used(late));
    // Opens a gap below the fresh page, which still has room for one more block. The next two
    // allocations show the order: first the fresh page, then round from the start to this gap,
    // although the search before had found nothing.
    int again = free_block(100);
    ASSERT_GT(again, early);
    EXPECT_EQ(alloc_page(), fresh); // the page made last comes first
    EXPECT_EQ(alloc_page(), again);
    for (MEMHANDLE h : hs)
        if (h)
            mem_h_free(h);
    EXPECT_EQ(alerts_shown(), 0);
}
