// Index generation over a publication of 100,000 markers in 20 chapters of
// 50 pages, made page by page as the generator asks for them (so that the
// publication takes no memory of its own): markers per second and the
// process's peak memory, which the transfer area bounds, beside GNU sort
// (LC_ALL=C, ignoring case) ordering the same primary keys in the same run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "docfiles/gen.h"
#include "dos/dos.h"
#include "render/prtjob.h"

namespace {

// The index benchmark fills two tables of callbacks and lets prt_for_each_chapter drive them:
// open_chapter records the chapter in current, and paragraphs then makes that chapter's page text
// on demand. The sort benchmark writes the primaries of the same markers to a file and times a
// sort process on it. Both draw on marker(), which depends on nothing but its arguments, so they
// see the same keys. Their times and the memory peaks stay in globals for the summary main prints
// after the run.
const int kChapters = 20, kPages = 50, kPerPage = 100; // 100,000 markers
std::string folder;
int16_t current = 0;
double gen_seconds = 0, sort_seconds = 0;
long peak_before = 0, peak_after = 0;

const char *const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo",   "foxtrot", "golf",  "hotel",
                              "india", "juliet", "kilo",  "lima",  "mike",   "november", "oscar", "papa",
                              "quebec", "romeo", "sierra", "tango", "uniform", "victor", "whiskey", "yankee"};

// The primary and secondary of marker k of a page, the same every time.
std::string marker(int chapter, int page, int k) {
    // Pages stay below 50 and k below 100, so no two markers share a seed: chapter 3, page 7,
    // marker 12 gives 307012.
    std::mt19937 rnd(static_cast<unsigned>(chapter * 100000 + page * 1000 + k));
    std::string t = kWords[rnd() % 24];
    t += " " + std::string(kWords[rnd() % 24]) + std::to_string(rnd() % 50);
    // About half of the markers get a secondary after a semicolon, as in alpha kilo17;oscar.
    if (rnd() % 2)
        t += ";" + std::string(kWords[rnd() % 24]);
    return t;
}

std::vector<uint8_t> page_text(int chapter, int page) {
    std::vector<uint8_t> b;
    for (int k = 0; k < kPerPage; k++) {
        std::string m = marker(chapter, page, k);
        // The stored length is the text plus two and goes low byte first. A marker of 12
        // characters becomes 26, 14, 0, 0, the text, 0, 27.
        uint16_t l = static_cast<uint16_t>(m.size() + 2);
        b.insert(b.end(), {26, static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8), 0});
        b.insert(b.end(), m.begin(), m.end());
        b.push_back(0);
        b.push_back(27);
    }
    b.push_back(25);
    return b;
}

int16_t page_count() {
    return kPages;
}
// Each page is a single paragraph. Its text lives in a local vector, so fn must be done with the
// pointer when it returns. The length fits 16 bits easily: a marker takes at most 34 bytes, so a
// page has at most 3401.
void paragraphs(int16_t index, GENPARAFN fn, void *ctx) {
    std::vector<uint8_t> t = page_text(current, index);
    GENPARA p{};
    p.text = t.data();
    p.length = static_cast<uint16_t>(t.size());
    p.tag = "Body Text";
    fn(ctx, &p);
}
std::string paths[kChapters];
// Paths are compared as exact text, which works because publication_chapter hands out the same
// strings.
int open_chapter(const char *path) {
    for (int i = 0; i < kChapters; i++)
        if (paths[i] == path)
            current = static_cast<int16_t>(i);
    return 1;
}

// On Linux this is the high-water mark in kilobytes. It never falls, so the reading after a run
// also includes whatever the process used earlier.
long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_IndexGeneration(benchmark::State &state) {
    for (auto _ : state) {
        // Both host tables start out cleared, so a callback that is not assigned below is null and
        // not a leftover.
        gen_host = GENHOST{};
        gen_host.page_count = page_count;
        gen_host.paragraphs = paragraphs;
        prt_host = PRTHOST{};
        prt_host.open_chapter = open_chapter;
        prt_host.chapter_path = []() -> const char * { return paths[current].c_str(); };
        prt_host.publication_name = []() -> const char * { return "D:\\BENCH.PUB"; };
        prt_host.publication_count = []() -> int16_t { return kChapters; };
        prt_host.publication_chapter = [](int16_t i) -> const char * { return paths[i].c_str(); };
        // An index counted from 0, so the last of the 50 pages is 49.
        prt_host.current_page_index = []() -> int16_t { return kPages - 1; };
        std::memset(&gen_idxset, 0, sizeof gen_idxset);
        std::snprintf(gen_idxset.output, sizeof gen_idxset.output, "D:\\BENCHIDX.GEN");
        std::snprintf(gen_idxset.page_tmpl, sizeof gen_idxset.page_tmpl, "[P#]-[P#]");
        gen_idxset.flags = IDX_LETTER_HEADINGS;
        gen_transfer_bytes = 32768;
        // An index from an earlier iteration would satisfy the existence test below, so it is
        // removed first.
        dos_delete("D:\\BENCHIDX.GEN");
        peak_before = peak_kb();
        auto start = std::chrono::steady_clock::now();
        prt_for_each_chapter(PRT_OP_INDEX);
        gen_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak_after = peak_kb();
        state.SetIterationTime(gen_seconds);
        if (!std::filesystem::exists(folder + "/BENCHIDX.GEN"))
            state.SkipWithError("no index was written");
        state.counters["markers/s"] = kChapters * kPages * kPerPage / gen_seconds;
    }
}

void BM_GnuSort(benchmark::State &state) {
    std::string keys = folder + "/keys.txt";
    FILE *f = std::fopen(keys.c_str(), "wb");
    for (int c = 0; c < kChapters; c++)
        for (int p = 0; p < kPages; p++)
            for (int k = 0; k < kPerPage; k++) {
                std::string m = marker(c, p, k);
                // Without a semicolon find returns npos, and substr then yields the whole marker.
                std::fprintf(f, "%s\n", m.substr(0, m.find(';')).c_str());
            }
    // Closing flushes the keys to disk before sort opens the file, and leaves no buffered data for
    // the forked child to inherit.
    std::fclose(f);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            // The child inherits LC_ALL=C from main, so -f folds case by plain byte values.
            execl("/usr/bin/sort", "sort", "-f", "-o", (folder + "/sorted.txt").c_str(), keys.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only if sort cannot be started; the status 127 is then reported as a failure
            // below.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        sort_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(sort_seconds);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("sort failed");
    }
}

} // namespace

BENCHMARK(BM_IndexGeneration)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuSort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    std::string base = getenv("GEN_BENCH_DIR") ? getenv("GEN_BENCH_DIR") : "/tmp";
    std::string pattern = base + "/genbXXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data()))
        return 1;
    folder = tmpl.data();
    std::filesystem::create_directories(folder + "/win");
    FILE *ini = std::fopen((folder + "/win/WIN.INI").c_str(), "wb");
    // Both drives lead to the same folder, which is why the index written to D: can be checked
    // there by its Linux path.
    std::fprintf(ini, "[Drives]\r\nC=%s\r\nD=%s\r\n", folder.c_str(), folder.c_str());
    std::fclose(ini);
    setenv("MIRVO_WINDIR", (folder + "/win").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    dos_reset();
    dos_init();
    // The chapter paths have to exist before the benchmarks run, since open_chapter and the host
    // callbacks read them.
    for (int i = 0; i < kChapters; i++)
        paths[i] = "D:\\CH" + std::to_string(i) + ".CHP";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a filter keeps its time at 0; the test then drops the line and
    // avoids dividing by zero.
    if (gen_seconds > 0 && sort_seconds > 0)
        std::printf("index %.2f s (%.0f markers/s), sort of the primary keys %.2f s, ratio %.2f\n", gen_seconds,
                    kChapters * kPages * kPerPage / gen_seconds, sort_seconds, gen_seconds / sort_seconds);
    std::printf("peak memory %ld KB before the index, %ld KB after\n", peak_before, peak_after);
    dos_reset();
    std::filesystem::remove_all(folder);
    return 0;
}
