// 10,000 entity references over a 10,000-row table: each looked up through
// the entity library and turned into what it shows (evaluation on), and
// the same references shown bracketed (evaluation off). The ratio of the
// two rates is what evaluation costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "entity.h"
#include "px_writer.h"
#include "win/windows.h"

namespace {

// Both benchmarks share one Setup, which writes the table, loads the entity library and prepares
// the reference names. The evaluating benchmark splits each name, asks the library for its value
// and passes the answer to ent_shown_value with the flag 1. The bracketing one calls
// ent_shown_value alone with the flag 0, so the difference in rate is the splitting, the lookup
// and the work on the value found.
const int kRows = 10000, kRefs = 10000;
const uint8_t kBeg[ENT_BLUE_BYTES] = {24, 255, 255, 1, 4, 4, 0, 0, 24, '['};
const uint8_t kEnd[ENT_BLUE_BYTES] = {']', 24, 255, 255, 255, 127, 255, 0, 0, 24};

// The constructor works in order: folder and environment, table, library, then the settings file
// the library is initialised with. The destructor removes the folder when the static object is
// destroyed at exit.
struct Setup {
    std::string dir, db_dos;
    ENTEVALPROC eval = nullptr;
    uint32_t context = 0;
    std::vector<std::string> refs;
    Setup() {
        char t[] = "/tmp/entbenchXXXXXX";
        dir = mkdtemp(t);
        std::filesystem::create_directories(dir + "/win");
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < kRows; i++) {
            char name[16], value[64];
            snprintf(name, sizeof name, "N%05d", i);
            snprintf(value, sizeof value, "Value of entry %d", i);
            rows.push_back({name, value, "0", "0"});
        }
        std::string db = dir + "/BENCH.DB";
        px_write_table(db,
                       {{"NAME", pxfAlpha, 40},
                        {"VALUE", pxfAlpha, 100},
                        {"KIND", pxfShort, 2},
                        {"FORMAT", pxfShort, 2}},
                       rows);
        char d[260];
        dos_from_linux(db.c_str(), d, sizeof d);
        db_dos = d;
        // The library is not freed, because eval points into it for the rest of the run.
        HINSTANCE lib = LoadLibrary(MIRVO_DIST_DIR "/ENTLINK.DLL");
        auto init = (ENTINITPROC)GetProcAddress(lib, "EntLinkInit");
        eval = (ENTEVALPROC)GetProcAddress(lib, "EntLinkEvaluate");
        std::string ini = dir + "/MIRVOLM.INI";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before init is given the path.
        std::ofstream(ini) << "[Entity]\n";
        char ini_dos[260];
        dos_from_linux(ini.c_str(), ini_dos, sizeof ini_dos);
        // A missing export or a non-zero answer from init ends the process, since neither
        // benchmark can go on without a Setup.
        if (!init || !eval || init(nullptr, "Lumatra", ini_dos, nullptr, &context) != 0)
            abort();
        // References spread over the whole table.
        for (int i = 0; i < kRefs; i++) {
            char ref[16];
            // 7919 shares no factor with 10,000, so the references hit each row exactly once, out
            // of order: 0 gives N00000, 1 gives N07919 and 2 gives N05838.
            snprintf(ref, sizeof ref, "N%05d", (int)((i * 7919L) % kRows));
            refs.push_back(ref);
        }
    }
    ~Setup() { std::filesystem::remove_all(dir); }
};

// The object is built on the first call. Both benchmarks call this ahead of their loops, which
// keeps the set-up out of the timing.
Setup &setup() {
    static Setup s;
    return s;
}

void BM_ReferencesEvaluated(benchmark::State &state) {
    Setup &s = setup();
    uint8_t out[ENT_VALUE_AREA];
    for (auto _ : state) {
        for (const std::string &ref : s.refs) {
            ENTRESULT r;
            char name[ENT_TEXT_BYTES], arg[ENT_TEXT_BYTES];
            ent_split_text(ref.c_str(), name, arg);
            int16_t answer = s.eval(s.context, s.db_dos.c_str(), name, arg, &r);
            int file = 0;
            benchmark::DoNotOptimize(ent_shown_value(ref.c_str(), 1, answer, &r, kBeg, kEnd, out, &file));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRefs);
}
BENCHMARK(BM_ReferencesEvaluated)->Unit(benchmark::kMillisecond);

void BM_ReferencesBracketed(benchmark::State &state) {
    Setup &s = setup();
    uint8_t out[ENT_VALUE_AREA];
    for (auto _ : state) {
        for (const std::string &ref : s.refs) {
            // No lookup takes place here, so an all-zero result and a fixed answer of 1 stand in
            // for what the library would return.
            ENTRESULT r{};
            int file = 0;
            benchmark::DoNotOptimize(ent_shown_value(ref.c_str(), 0, 1, &r, kBeg, kEnd, out, &file));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRefs);
}
BENCHMARK(BM_ReferencesBracketed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
