// Loads and saves per second of a chapter of 300 pages and about 1,000
// frames of eight columns: the codec over memory, and the safe save to disk.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "docfiles/chpcodec.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "model/model.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Stands in for a file on disk: the string's length is the file's length. CHPIO hands a pointer to
// it back to read_at and write_at as ctx, so it must outlive the CHPIO that names it.
struct Mem {
    std::string bytes;
};

// Returns the number of bytes copied: a short count near the end and 0 at or past it. With 100
// bytes held, a read of 20 at 90 gives 10.
long read_at(void *ctx, uint32_t pos, uint8_t *buf, uint32_t n) {
    Mem *m = static_cast<Mem *>(ctx);
    if (pos >= m->bytes.size())
        return 0;
    // The test above makes this subtraction safe from wrapping below zero.
    size_t k = m->bytes.size() - pos < n ? m->bytes.size() - pos : n;
    memcpy(buf, m->bytes.data() + pos, k);
    return (long)k;
}

// Grows the string only when the write passes its end, so going back to patch earlier bytes leaves
// the length alone. A gap left by a jump forward is filled with zeros.
int write_at(void *ctx, uint32_t pos, const uint8_t *buf, uint32_t n) {
    Mem *m = static_cast<Mem *>(ctx);
    if (m->bytes.size() < pos + n)
        m->bytes.resize(pos + n);
    memcpy(&m->bytes[pos], buf, n);
    return 1;
}

// The kind and file entry are stored after frame_init_empty, so they stand whatever that call
// writes to the record.
NEARPTR frame(int kind, int x, int y, int w, int h, NEARPTR file) {
    NEARPTR f = pool_take_box();
    FRAMEREC *r = frame_host(f);
    r->x = (int16_t)x;
    r->y = r->saved_y = (int16_t)y;
    r->w = (int16_t)w;
    r->h = (int16_t)h;
    frame_init_empty(f);
    frame_host(f)->kind = (uint8_t)kind;
    frame_host(f)->file_entry = file;
    return f;
}

// 300 pages, a base frame for every two, three frames of eight columns on
// each page: 1,050 frames.
std::string &chapter_bytes() {
    // Built on the first call and kept, so the set-up of the global heaps and model below runs
    // once however many benchmarks ask for the bytes, and either benchmark can run alone.
    static std::string bytes;
    if (!bytes.empty())
        return bytes;
    near_heap_init();
    mem_ems_init(-1, 0);
    mem_pages_init();
    mem_far_add_segments(12);
    mru_init();
    model_init();
    chapter_set_defaults();
    chapter_flags = 0x0020;
    NEARPTR text = chp_file_append(CHPK_TEXT, 0);
    strcpy(chp_file_desc(text)->path, "d:\\long.txt");
    NEARPTR base = 0, last = 0;
    // Pages 0 and 1 share a base frame, 2 and 3 the next: 150 base frames and 900 others.
    for (int i = 0; i < 300; i++) {
        if (i % 2 == 0)
            base = frame(FK_TEXT, 600, 600, 9000, 12000, text);
        last = ed_insert_page_rec(last, 0);
        page_host(last)->page_frame = base;
        for (int k = 0; k < 3; k++) {
            // The small offsets keep the frames apart: the third frame of page 10 lies at 602,
            // 610.
            NEARPTR f = frame(FK_TEXT, 600 + k, 600 + i, 3000, 3000, text);
            FRAMEATTR *a = frame_attr(f);
            a->columns = 8;
            for (int c = 0; c < 8; c++)
                a->margcols[0].width[c] = a->margcols[1].width[c] = (uint16_t)(0x300 + c);
            page_add_frame(last, f);
        }
    }
    Mem m;
    CHPIO io = {&m, read_at, write_at};
    // With 0 the codec saves, filling m through write_at; with 1, as in the benchmarks, it loads.
    chp_codec_io(&io, 0);
    bytes = m.bytes;
    return bytes;
}

void BM_ChapterLoad(benchmark::State &state) {
    Mem m{chapter_bytes()};
    CHPIO io = {&m, read_at, write_at};
    for (auto _ : state)
        benchmark::DoNotOptimize(chp_codec_io(&io, 1));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64_t)m.bytes.size());
}
BENCHMARK(BM_ChapterLoad)->Unit(benchmark::kMillisecond);

void BM_ChapterSaveToDisk(benchmark::State &state) {
    Mem m{chapter_bytes()};
    CHPIO io = {&m, read_at, write_at};
    // Loads the chapter into the model before the timed loop, since the saves below write what the
    // model holds.
    chp_codec_io(&io, 1);
    char tmpl[] = "/tmp/chpbench-XXXXXX";
    std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    mkdir((dir + "/win").c_str(), 0755);
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    dos_reset();
    dos_init();
    // Drive 3 is D:, so D:\LONG.CHP below lands in the temporary folder.
    dos_map_drive(3, dir.c_str());
    // The close is timed with the open and the write, so the figure covers a whole save over the
    // same file name.
    for (auto _ : state) {
        int h = file_open_checked("D:\\LONG.CHP", 0);
        chp_codec(h, 0);
        benchmark::DoNotOptimize(file_close_checked(h));
    }
    state.SetItemsProcessed(state.iterations());
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0)
        state.SkipWithError("cleanup");
}
BENCHMARK(BM_ChapterSaveToDisk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
