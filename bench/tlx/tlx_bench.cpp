// The selection and sort pass of a view over a table of a million records
// (a name and a signed amount), sorted by name ascending and amount
// descending, against GNU sort (LC_ALL=C) ordering the same rows, as a text
// file, on the same two keys. The run ends with both times and their ratio
// (the goal is at most five times sort's time).
//
// Run it from an optimised build without sanitizers, for example
//   cmake -S . -B build-bench -G Ninja -DMIRVO_TESTS=OFF -DMIRVO_BENCH=ON
//   cmake --build build-bench --target tlx_bench && build-bench/bench/tlx/tlx_bench
#include "dos/dos.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/selsort.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const int ROWS = getenv("TLX_BENCH_ROWS") ? atoi(getenv("TLX_BENCH_ROWS")) : 1000000;
std::string folder;
double tlx_seconds = 0, sort_seconds = 0;
// Processor time (user and system) of the pass and of sort: on a loaded
// machine the wall-clock ratio says more about the neighbours than about
// either program.
double tlx_cpu = 0, sort_cpu = 0;

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           (double)u.ru_stime.tv_usec / 1e6;
}

std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d) {
        if (c == '/')
            c = '\\';
    }
    return d;
}

// The name and amount of row i: names repeat, so the second key matters.
void row(int i, char *name, char *amount) {
    unsigned h = (unsigned)i * 2654435761u;
    snprintf(name, 11, "N%05u", (h >> 8) % 50000);
    snprintf(amount, 13, "%12.2f", ((double)(h % 2000001) - 1000000.0) / 100.0);
}

// A dBASE III table of NAME C(10) and AMOUNT N(12,2), and the same rows as
// tab-separated text.
void make_inputs(const std::string &table, const std::string &text) {
    FILE *t = fopen(table.c_str(), "wb");
    FILE *x = fopen(text.c_str(), "wb");
    unsigned char head[32] = {0x03, 126, 12, 27};
    uint32_t rows = ROWS;
    memcpy(head + 4, &rows, 4);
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
        unsigned char d[32] = {0};
        memcpy(d, f.name, strlen(f.name));
        d[11] = (unsigned char)f.type;
        d[16] = f.length;
        d[17] = f.decimals;
        fwrite(d, 1, 32, t);
    }
    fputc(0x0D, t);
    char name[16], amount[16], record[32];
    for (int i = 0; i < ROWS; i++) {
        row(i, name, amount);
        snprintf(record, sizeof record, " %-10s%s", name, amount);
        fwrite(record, 1, record_size, t);
        fprintf(x, "%s\t%s\n", name, amount);
    }
    fputc(0x1A, t);
    fclose(t);
    fclose(x);
}

int quiet(int16_t, const char *) {
    return 1;
}

void BM_SelectAndSort(benchmark::State &state) {
    for (auto _ : state) {
        RecipeReset();
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        std::string record = dos_path(folder + "/AMOUNTS.DBF") + "\x80" + "ANSI\x80";
        if (RecipeReadTable(0, record.c_str()) != 0 || RecipeAddView(0, 0) != 0) {
            state.SkipWithError("the table does not open");
            return;
        }
        VIEWREC *v = tlx_model.views[0];
        v->selection = 'I';
        RecipeReadCondition(1, "AND t0.AMOUNT > -100000");
        RecipeAddSortKey(0);
        RecipeAddSortKey(1);
        v->keys[0].field = 0;
        v->keys[0].length = 10;
        v->keys[1].field = 1;
        v->keys[1].direction = 'D';
        v->keys[1].length = 20;
        uint32_t count = 0;
        auto start = std::chrono::steady_clock::now();
        double cpu = cpu_seconds(RUSAGE_SELF);
        int16_t r = SelSortView(0, dos_path(folder + "/~.V00").c_str(), &count);
        tlx_cpu = cpu_seconds(RUSAGE_SELF) - cpu;
        tlx_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(tlx_seconds);
        if (r != 0 || count != (uint32_t)ROWS)
            state.SkipWithError("the sort pass failed");
        state.counters["records"] = count;
    }
}

void BM_GnuSort(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<std::string> argv = {
            "/usr/bin/sort",        "-t", "\t", "-k1,1", "-k2,2gr", "-o", folder + "/sorted.txt",
            folder + "/amounts.txt"};
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        auto start = std::chrono::steady_clock::now();
        double cpu = cpu_seconds(RUSAGE_CHILDREN);
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0)
            waitpid(pid, &status, 0);
        sort_cpu = cpu_seconds(RUSAGE_CHILDREN) - cpu;
        sort_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(sort_seconds);
        if (status != 0)
            state.SkipWithError("sort failed");
    }
}

} // namespace

BENCHMARK(BM_SelectAndSort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuSort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // TLX_BENCH_DIR: where the table, the text and the work files go (the
    // key table's folder is the temporary folder).
    std::string base = getenv("TLX_BENCH_DIR") ? getenv("TLX_BENCH_DIR") : "/tmp";
    std::string pattern = base + "/tbXXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data()))
        return 1;
    folder = tmpl.data();
    setenv("MIRVO_WINDIR", folder.c_str(), 1);
    setenv("TEMP", folder.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    make_inputs(folder + "/AMOUNTS.DBF", folder + "/amounts.txt");
    RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
    if (RAX_APIINIT(&block, &tlx_db_api) != 0)
        return 1;
    ModelInstall();
    TlxSetMessageHandler(quiet);
    DbAllocConvBuffer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RecipeReset();
    RAX_APIEXIT(tlx_db_api);
    if (sort_seconds > 0)
        printf("tlx %.2f s, sort %.2f s, ratio %.2f (goal: at most 5)\n", tlx_seconds, sort_seconds,
               tlx_seconds / sort_seconds);
    if (sort_cpu > 0)
        printf("processor time: tlx %.2f s, sort %.2f s, ratio %.2f\n", tlx_cpu, sort_cpu,
               tlx_cpu / sort_cpu);
    std::filesystem::remove_all(folder);
    return 0;
}
