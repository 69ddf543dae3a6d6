// Lock/unlock and allocate/free rates of the paged memory and the far heap.
#include "dos/dos.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Measures pairs of opposite calls (lock and unlock, allocate and free, insert and delete), so a
// pass ends with as many blocks and bytes as it began with. Every benchmark first builds a fresh
// heap over a temporary directory mapped as drive D, then enters its timed loop, which leaves the
// set-up out of the rate. The destructor shuts the memory down before it resets DOS and removes
// the directory.
struct MemUp {
    std::string dir;
    explicit MemUp(int ems) {
        char tmpl[] = "/tmp/lmbench-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        mkdir((dir + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(3, dir.c_str());
        alert_rec_install();
        near_heap_init();
        mem_ems_init(ems, 0);
        mem_pages_init();
        mem_overflow_open("D:\\OVERFLOW.MEM");
        mem_far_add_segments(4);
    }
    ~MemUp() {
        mem_shutdown();
        dos_reset();
        std::string ini = dir + "/win/WIN.INI";
        // rmdir removes only an empty directory, so the file goes first, then win, then its
        // parent.
        unlink(ini.c_str());
        rmdir((dir + "/win").c_str());
        rmdir(dir.c_str());
        alert_set_sink(nullptr);
    }
};

// Lock and unlock of handles spread over `pages` data pages.
void BM_LockUnlock(benchmark::State &state) {
    MemUp up((int)state.range(1));
    int pages = (int)state.range(0);
    std::vector<MEMHANDLE> hs;
    for (int i = 0; i < pages; i++)
        hs.push_back(mem_h_alloc(0, 12000));
    size_t i = 0;
    for (auto _ : state) {
        uint8_t *p = mem_lock(hs[i], 1);
        benchmark::DoNotOptimize(p[0]);
        mem_lock(hs[i], 0);
        // Goes round the handles in turn: with 64, the other 63 are locked before one comes up
        // again, while with 3 the order is 0, 1, 2, 0.
        i = (i + 1) % hs.size();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
// One page (always mapped), three pages (fit the frames), 64 pages with and
// without swapping.
BENCHMARK(BM_LockUnlock)->Args({1, 0})->Args({3, 0})->Args({64, 0})->Args({64, 9})->Args({64, -1});

void BM_HandleAllocFree(benchmark::State &state) {
    MemUp up(0);
    uint32_t bytes = (uint32_t)state.range(0);
    std::vector<MEMHANDLE> hs(64);
    for (auto _ : state) {
        for (MEMHANDLE &h : hs)
            h = mem_h_alloc(1, bytes);
        for (MEMHANDLE h : hs)
            mem_h_free(h);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)hs.size());
}
BENCHMARK(BM_HandleAllocFree)->Arg(100)->Arg(2000)->Arg(12000);

void BM_FarAllocFree(benchmark::State &state) {
    MemUp up(0);
    // Four bytes of near memory for each of the 64 owners: owner 63 starts at offset 252 and ends
    // the 256 bytes.
    NEARPTR owners = near_block_get(4 * 64);
    uint32_t bytes = (uint32_t)state.range(0);
    std::vector<FARPTR> bs(64);
    for (auto _ : state) {
        for (int i = 0; i < 64; i++)
            bs[(size_t)i] = mem_far_alloc(near_far((NEARPTR)(owners + 4 * i)), bytes);
        for (FARPTR b : bs)
            mem_far_free(b);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 64);
}
BENCHMARK(BM_FarAllocFree)->Arg(28)->Arg(256)->Arg(2000);

void BM_TextInsert(benchmark::State &state) {
    MemUp up(0);
    MEMHANDLE h = mem_h_alloc(0, 4000);
    const uint8_t text[] = "abc";
    for (auto _ : state) {
        // Three bytes leave out the closing zero of text, and the delete at the same offset brings
        // the block back to its old length.
        mem_h_insert(h, 100, text, 3);
        mem_h_delete(h, 100, 3);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 2);
}
BENCHMARK(BM_TextInsert);

} // namespace
