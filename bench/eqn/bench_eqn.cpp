// Equations per second: 1,000 generated sources (fractions, scripts,
// radicals, limits, delimiters and piles) tokenized, reduced, laid out and
// written as draw lists, with fixed-width fonts; beside it groff's eqn and
// troff on the same sources (groff -e -Z -Tps: eqn | troff -Tps without
// the PostScript writer), the whole process timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "eqn/eqn.h"

namespace {

// Both benchmarks work on the same thousand equations from sources(). The first takes each through
// the shared state g_eqn in a fixed order: begin, tokenize, parse, set fonts and sizes, lay out,
// emit. The second writes them once into a troff document and starts a groff process on it in each
// iteration. This width table is what select_font hands out for every request, and it is filled
// before the first layout.
uint16_t widths[192];

// Ascent and descent grow with the requested size, so size 10 gives 120 and 40. Clearing the
// result first leaves the fields not set here at zero.
int select_font(void *, const TSFONTREQ *req, TSFONT *out) {
    *out = TSFONT{};
    out->widths = widths;
    out->ascent = (uint16_t)(req->size * 12);
    out->descent = (uint16_t)(req->size * 4);
    out->size = req->size;
    return 1;
}

std::vector<std::string> sources() {
    const char *parts[] = {"x over y",
                           "a sub i sup 2",
                           "sqrt {b sup 2 - 4ac}",
                           "sum from i=0 to n x sub i",
                           "left ( a over b right )",
                           "pile { a above b above c }",
                           "alpha + beta",
                           "int from 0 to 1 f(x) dx"};
    // The fixed seed yields the same sources on each call, which is what makes the two benchmarks
    // comparable.
    std::mt19937 rng(7);
    std::vector<std::string> v;
    for (int i = 0; i < 1000; i++) {
        std::string s;
        int n = 1 + (int)(rng() % 4);
        // Each part is braced so that an operator such as over cannot reach into its neighbour, as
        // in {x over y} + {alpha + beta}.
        for (int k = 0; k < n; k++)
            s += std::string(k ? " + " : "") + "{" + parts[rng() % 8] + "}";
        v.push_back(s);
    }
    return v;
}

void BM_FormatEquations(benchmark::State &state) {
    for (uint16_t &w : widths)
        w = 100;
    std::vector<std::string> src = sources();
    std::vector<uint8_t> area(EQN_NODE_AREA);
    static uint8_t out[EQN_BUILD_BYTES];
    TSFONTHOST fonts{nullptr, select_font};
    for (auto _ : state) {
        for (const std::string &s : src) {
            // The node area is reused, so the nodes of one equation must be finished with before
            // the next begins.
            eqn_begin((const uint8_t *)s.data(), area.data(), EQN_NODE_AREA);
            if (!eqn_tokenize(0, (uint16_t)s.size()) || !eqn_parse(g_eqn.head))
                continue;
            g_eqn.fonts = &fonts;
            g_eqn.sym_face = 9;
            g_eqn.base_size = 10;
            g_eqn.sub_size = g_eqn.sup_size = 7;
            EQNFONT f{0, 0, 1, 10, EQN_STYLE_ITALIC, 0, 0};
            eqn_layout(g_eqn.head, &f);
            int16_t w, a, d;
            benchmark::DoNotOptimize(eqn_emit(g_eqn.head, &f, &w, &a, &d, out, sizeof out));
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)src.size());
}
BENCHMARK(BM_FormatEquations);

// The sources as one troff document, an .EQ block each, in a folder
// removed at exit.
struct WorkDir {
    // This stays empty when the groff benchmark does not run, and the destructor then removes
    // nothing.
    std::string dir;
    ~WorkDir() {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
} g_work;

// The document is written on the first call and its path kept, because the library may enter a
// benchmark function several times while it settles the iteration count. An empty string means
// that the folder could not be made.
std::string troff_file() {
    static std::string path;
    if (!path.empty())
        return path;
    char tmpl[] = "/tmp/bencheqnXXXXXX";
    if (!mkdtemp(tmpl))
        return "";
    g_work.dir = tmpl;
    path = std::string(tmpl) + "/eqns.tr";
    std::ofstream out(path);
    for (const std::string &s : sources())
        out << ".EQ\n" << s << "\n.EN\n";
    return path;
}

void BM_GroffEqnTroff(benchmark::State &state) {
    std::string file = troff_file();
    std::string sink = file + ".out";
    const char *argv[] = {"/usr/bin/groff", "-e", "-Z", "-Tps", file.c_str(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Standard output goes to a file that is truncated on each run, so groff's output does not
        // mix with the benchmark report.
        posix_spawn_file_actions_addopen(&fa, 1, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        int status = -1;
        // The order of the tests matters: pid has a value only once the spawn has succeeded, and
        // status only after the wait.
        bool ok = posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char *const *>(argv), environ) == 0 &&
                  waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        posix_spawn_file_actions_destroy(&fa);
        if (!ok) {
            state.SkipWithError("groff -e did not run");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)sources().size());
}
// Real time is used because the work is done in child processes, whose CPU time is not charged to
// this thread.
BENCHMARK(BM_GroffEqnTroff)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
