// The viewer's grid over a view of a million records sorted by name,
// painted after each drag of the thumb: to the end, back to the start and
// to the middle, each thumb position followed by a full repaint. The run
// ends with the pages painted per second (the goal is at least 20, so that
// the grid follows the thumb).
//
// Run it from an optimised build without sanitizers, for example
//   cmake -S . -B build-bench -G Ninja -DMIRVO_TESTS=OFF -DMIRVO_BENCH=ON
//   cmake --build build-bench --target dbviewer_bench && build-bench/bench/dbviewer/dbviewer_bench
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/selsort.h"
#include "tlxapp/tlxviewer.h"
#include "tlxui/tlxui.h"

#include "dos/dos.h"
#include "win/headless.h"
#include "win/windows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// main builds a dBASE table in a fresh temporary folder, starts the DOS layer, the headless
// windows and the database interface, and loads the table as view 0 before the benchmark runs. The
// benchmark sorts that view into an index file, opens the grid on it and times the thumb messages
// and repaints by hand. The globals tie the two together: main sets folder first, and the
// benchmark leaves pages_per_second for the line main prints at the end. ROWS is fixed at static
// initialisation and serves both as the table size and as the count the sort has to return.
const int ROWS = getenv("TLX_BENCH_ROWS") ? atoi(getenv("TLX_BENCH_ROWS")) : 1000000;
std::string folder;
double pages_per_second = 0;

// Needs an absolute path, since only the drive is put in front: /tmp/tvab/NAMES.DBF becomes
// Z:\tmp\tvab\NAMES.DBF.
std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d)
        if (c == '/')
            c = '\\';
    return d;
}

// A dBASE III table of NAME C(10), CITY C(16) and AMOUNT N(12,2).
void make_table(const std::string &path) {
    FILE *t = fopen(path.c_str(), "wb");
    unsigned char head[32] = {0x03, 126, 12, 27};
    uint32_t rows = ROWS;
    memcpy(head + 4, &rows, 4);
    // The header is 32 + 96 + 1 = 129 bytes, the last one being the 0x0D that closes the field
    // descriptors. A record is 39 bytes, its first being the deletion flag.
    uint16_t header_size = 32 + 3 * 32 + 1, record_size = 1 + 10 + 16 + 12;
    memcpy(head + 8, &header_size, 2);
    memcpy(head + 10, &record_size, 2);
    fwrite(head, 1, 32, t);
    const struct {
        const char *name;
        char type;
        unsigned char length, decimals;
    } fields[] = {{"NAME", 'C', 10, 0}, {"CITY", 'C', 16, 0}, {"AMOUNT", 'N', 12, 2}};
    for (const auto &f : fields) {
        // Zeroing the descriptor pads the short name with nulls, which the format expects.
        unsigned char d[32] = {0};
        memcpy(d, f.name, strlen(f.name));
        d[11] = (unsigned char)f.type;
        d[16] = f.length;
        d[17] = f.decimals;
        fwrite(d, 1, 32, t);
    }
    fputc(0x0D, t);
    char record[64];
    for (int i = 0; i < ROWS; i++) {
        // Multiplying by an odd constant modulo 2^32 scatters the names, so the sort does not meet
        // rows already in order. Row 1 gives h = 2654435761, hence N54435761 and the amount
        // 224.89.
        unsigned h = (unsigned)i * 2654435761u;
        snprintf(record, sizeof record, " N%08u%-16s%12.2f", h % 100000000u, i % 2 ? "Berlin" : "Paris",
                 (double)(h % 200001) / 100.0);
        fwrite(record, 1, record_size, t);
    }
    fputc(0x1A, t);
    fclose(t);
}

int quiet(int16_t, const char *) {
    return 1;
}

void BM_ThumbDrags(benchmark::State &state) {
    std::string index = dos_path(folder + "/SORTED.IDX");
    uint32_t count = 0;
    VIEWREC *v = tlx_model.views[0];
    // The key has to be added before its entry is filled in below.
    RecipeAddSortKey(0);
    v->keys[0].field = 0;
    v->keys[0].length = 10;
    // The count is compared as well, so that an index lacking some of the rows is not timed.
    if (SelSortView(0, index.c_str(), &count) != 0 || count != (uint32_t)ROWS) {
        state.SkipWithError("the sort pass failed");
        return;
    }
    HWND frame = CreateWindow("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                              ui_shell.instance, nullptr);
    // The pointer borrows the buffer of the local string index, so it is set just for the creation
    // of the grid and cleared before that string can go away.
    tlx_viewer_index_file = index.c_str();
    HWND grid = CreateWindow("DBVIEWERTABLE", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 1000,
                             740, frame, (HMENU)100, ui_shell.instance, (LPVOID)(intptr_t)0);
    tlx_viewer_index_file = nullptr;
    if (!grid) {
        state.SkipWithError("the grid does not open");
        return;
    }
    int min = 0, max = 0;
    GetScrollRange(grid, SB_VERT, &min, &max);
    const int stops[] = {max, 0, max / 2};
    long pages = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int pos : stops) {
            // The position travels in the low word of lParam, so it must fit 16 bits.
            SendMessage(grid, WM_VSCROLL, SB_THUMBTRACK, MAKELPARAM(pos, 0));
            // UpdateWindow paints before it returns, which keeps the repaint inside the timed
            // span.
            UpdateWindow(grid);
            pages++;
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    // The rate covers the whole run: 30 iterations of 3 stops are 90 pages, so 3 seconds would
    // give 30 pages per second.
    pages_per_second = seconds > 0 ? (double)pages / seconds : 0;
    state.counters["pages/s"] = pages_per_second;
    DestroyWindow(frame);
}

} // namespace

BENCHMARK(BM_ThumbDrags)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    std::string base = getenv("TLX_BENCH_DIR") ? getenv("TLX_BENCH_DIR") : "/tmp";
    std::string pattern = base + "/tvXXXXXX";
    // mkdtemp overwrites the X characters in place, so it gets a writable, null-terminated copy.
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data()))
        return 1;
    folder = tmpl.data();
    setenv("MIRVO_WINDIR", folder.c_str(), 1);
    setenv("TEMP", folder.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    make_table(folder + "/NAMES.DBF");
    dos_init();
    win_headless_reset();
    ui_shell.instance = (HINSTANCE)GetModuleHandle(nullptr);
    ViewerRegisterClasses(ui_shell.instance);
    RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
    if (RAX_APIINIT(&block, &tlx_db_api) != 0)
        return 1;
    ModelInstall();
    TlxSetMessageHandler(quiet);
    DbAllocConvBuffer();
    RecipeReset();
    RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the A of ANSI is one.
    std::string record = dos_path(folder + "/NAMES.DBF") + "\x80" + "ANSI\x80";
    if (RecipeReadTable(0, record.c_str()) != 0 || RecipeAddView(0, 0) != 0)
        return 1;
    tlx_model.views[0]->selection = 'I';
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RecipeReset();
    RAX_APIEXIT(tlx_db_api);
    printf("%.1f pages per second after thumb drags over %d records (goal: at least 20)\n", pages_per_second,
           ROWS);
    std::filesystem::remove_all(folder);
    return 0;
}
