// The selection and sort pass of a view over a table of a million records,
// once under the progress indicator (a headless main window, its messages
// pumped at every step of the bar) and once without it. The run ends with
// both times and their ratio (the goal is at most 1.05).
//
// Run it from an optimised build without sanitizers, for example
//   cmake -S . -B build-bench -G Ninja -DMIRVO_TESTS=OFF -DMIRVO_BENCH=ON
//   cmake --build build-bench --target tlx_indicator_bench
//   build-bench/bench/tlxind/tlx_indicator_bench
#include "dos/dos.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlx/selsort.h"
#include "tlxapp/tlxapp.h"
#include "tlxui/tlxui.h"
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

// Read once at program start. atoi gives 0 for text that is not a number. make_table writes this
// many records and run_pass expects the same number back.
const int ROWS = getenv("TLX_BENCH_ROWS") ? atoi(getenv("TLX_BENCH_ROWS")) : 1000000;
std::string folder;
double seconds[2] = {0, 0}; // without, with the indicator

// Expects an absolute path, since the drive is simply put in front: "/tmp/tiA/AMOUNTS.DBF" becomes
// "Z:\tmp\tiA\AMOUNTS.DBF".
std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d)
        if (c == '/')
            c = '\\';
    return d;
}

// A dBASE III table of NAME C(10) and AMOUNT N(12,2).
void make_table(const std::string &table) {
    FILE *t = fopen(table.c_str(), "wb");
    unsigned char head[32] = {0x03, 126, 12, 27};
    // The counts are copied in host byte order, which matches the file's little-endian fields on a
    // little-endian machine.
    uint32_t rows = ROWS;
    memcpy(head + 4, &rows, 4);
    // 32 bytes of head, two descriptors of 32 and the 0x0D byte behind them make 97. A record is
    // the deletion flag plus the two field lengths, 23. A change to the fields below must be
    // carried into both sums.
    uint16_t header_size = 32 + 2 * 32 + 1, record_size = 1 + 10 + 12;
    memcpy(head + 8, &header_size, 2);
    memcpy(head + 10, &record_size, 2);
    fwrite(head, 1, 32, t);
    const struct {
        const char *name;
        char type;
        unsigned char length, decimals;
    } fields[] = {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 12, 2}};
    for (const auto &f : fields) {
        // Cleared for each field, so the name is padded with NULs up to the type byte at offset
        // 11.
        unsigned char d[32] = {0};
        memcpy(d, f.name, strlen(f.name));
        d[11] = (unsigned char)f.type;
        d[16] = f.length;
        d[17] = f.decimals;
        fwrite(d, 1, 32, t);
    }
    fputc(0x0D, t);
    char record[32];
    for (int i = 0; i < ROWS; i++) {
        // The multiplier scatters neighbouring rows, yet every run gets the same table. Row 0
        // gives N00000 and -10000.00; row 1 gives h = 2654435761, hence N18889 and -5655.66.
        unsigned h = (unsigned)i * 2654435761u;
        snprintf(record, sizeof record, " N%05u   %12.2f", (h >> 8) % 50000,
                 ((double)(h % 2000001) - 1e6) / 100.0);
        fwrite(record, 1, record_size, t);
    }
    fputc(0x1A, t);
    fclose(t);
}

// Answers each message with 1 and shows nothing, so the run needs no one to respond.
int quiet(int16_t, const char *) {
    return 1;
}

// The progress hook has no window argument, so this supplies the main window as the owner. main
// must have created it before the benchmarks run.
void progress_begin(int16_t title, const char *text, uint32_t total) {
    IndStart(ui_shell.main, (UINT)title, text, total);
}

void run_pass(benchmark::State &state, bool indicator) {
    for (auto _ : state) {
        RecipeReset();
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        // The literal is split before "ANSI" because A is a hexadecimal digit: "\x80ANSI" would be
        // read as the escape \x80A.
        std::string record = dos_path(folder + "/AMOUNTS.DBF") + "\x80" + "ANSI\x80";
        if (RecipeReadTable(0, record.c_str()) != 0 || RecipeAddView(0, 0) != 0) {
            state.SkipWithError("the table does not open");
            return;
        }
        VIEWREC *v = tlx_model.views[0];
        v->selection = 'I';
        // Amounts go no lower than -10000.00, so every record passes and the count can be checked
        // against ROWS below.
        RecipeReadCondition(1, "AND t0.AMOUNT > -100000");
        RecipeAddSortKey(0);
        v->keys[0].field = 0;
        v->keys[0].length = 10;
        // All three hooks are set on both paths, so neither benchmark inherits the other's.
        tlx_progress_begin = indicator ? progress_begin : nullptr;
        tlx_progress_step = indicator ? IndStep : nullptr;
        tlx_progress_end = indicator ? IndEnd : nullptr;
        uint32_t count = 0;
        // The clock starts after the table is opened and the recipe built, so only SelSortView is
        // timed.
        auto start = std::chrono::steady_clock::now();
        int16_t r = SelSortView(0, dos_path(folder + "/~.V00").c_str(), &count);
        seconds[indicator] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds[indicator]);
        if (r != 0 || count != (uint32_t)ROWS)
            state.SkipWithError("the sort pass failed");
    }
}

void BM_PassWithoutIndicator(benchmark::State &state) {
    run_pass(state, false);
}

void BM_PassUnderIndicator(benchmark::State &state) {
    run_pass(state, true);
}

} // namespace

// Manual time makes the library report what run_pass hands to SetIterationTime instead of the
// whole loop body with its set-up.
BENCHMARK(BM_PassWithoutIndicator)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassUnderIndicator)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    std::string base = getenv("TLX_BENCH_DIR") ? getenv("TLX_BENCH_DIR") : "/tmp";
    std::string pattern = base + "/tiXXXXXX";
    // mkdtemp writes the final name into its argument, so it gets a writable copy ending in NUL.
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data()))
        return 1;
    folder = tmpl.data();
    setenv("MIRVO_WINDIR", folder.c_str(), 1);
    setenv("TEMP", folder.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    make_table(folder + "/AMOUNTS.DBF");
    RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
    if (RAX_APIINIT(&block, &tlx_db_api) != 0)
        return 1;
    ModelInstall();
    TlxSetMessageHandler(quiet);
    DbAllocConvBuffer();
    // The headless main window that owns the indicator.
    ui_shell.instance = (HINSTANCE)GetModuleHandle(nullptr);
    // The class has to be registered before CreateWindow looks it up by name.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = ui_shell.instance;
    wc.lpszClassName = "BenchMain";
    RegisterClass(&wc);
    ui_shell.main = CreateWindow("BenchMain", "Bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, ui_shell.instance, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    IndFree();
    // The recipe is dropped while tlx_db_api is still open.
    RecipeReset();
    RAX_APIEXIT(tlx_db_api);
    // A filter can leave out the first benchmark; its time is then 0 and there is nothing to
    // divide by.
    if (seconds[0] > 0)
        printf("without the indicator %.2f s, under it %.2f s, ratio %.3f (goal: at most 1.05)\n", seconds[0],
               seconds[1], seconds[1] / seconds[0]);
    std::filesystem::remove_all(folder);
    return 0;
}
