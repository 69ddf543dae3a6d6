// The delimited converter against ogr2ogr: both turn the same million-row
// file of mixed fields (text, integer, decimal, date, logical) into a dBASE
// table; the run ends with the ratio of their records per second.
#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/recipe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int ROWS = 1000000;
std::string folder;
double rcv_seconds = 0, ogr_seconds = 0;

std::string dos(const std::string &linux_path) {
    std::string p = "Z:" + linux_path;
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

void make_input() {
    char tmpl[] = "/tmp/rbXXXXXX"; // a folder name that fits 8.3
    if (mkdtemp(tmpl) == nullptr)
        abort();
    folder = tmpl;
    setenv("MIRVO_WINDIR", tmpl, 1);
    std::ofstream out(folder + "/ROWS.CSV", std::ios::binary);
    out << "NAME,QTY,PRICE,WHEN,PAID\r\n";
    for (int i = 0; i < ROWS; ++i) {
        char line[128];
        int day = i % 28 + 1, month = i % 12 + 1;
        snprintf(line, sizeof line, "\"Customer %d, Ltd\",%d,%d.%02d,%04d-%02d-%02d,%c\r\n", i, i % 1000,
                 i % 5000, i % 100, 1990 + i % 30, month, day, i % 2 ? 'T' : 'F');
        out << line;
    }
}

void rcv_recipe() {
    RcpReset();
    RcpSetItem(RI_KIND, "2 0 CDF");
    RcpSetItem(RI_DELIM, ",");
    RcpSetItem(RI_IMPORT, dos(folder + "/ROWS.CSV").c_str());
    RcpSetItem(RI_OUTPUT, dos(folder + "/RCVOUT.DBF").c_str());
    RcpSetItem(RI_SKIP, "26"); // the header row
    const struct {
        const char *name, *type, *width, *decimals;
    } fields[] = {{"NAME", "C", "24", ""},
                  {"QTY", "N", "4", "0"},
                  {"PRICE", "N", "7", "2"},
                  {"WHEN", "D", "10", ""},
                  {"PAID", "L", "1", ""}};
    for (int16_t i = 0; i < 5; ++i) {
        RcpSetFieldItemAt(i, FI_NAME, fields[i].name);
        RcpSetFieldItemAt(i, FI_TYPE, fields[i].type);
        RcpSetFieldItemAt(i, FI_WIDTH, fields[i].width);
        RcpSetFieldItemAt(i, FI_DECIMALS, fields[i].decimals);
    }
}

void BM_RcvDelimited(benchmark::State &state) {
    rcv_recipe();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ImpRun(1);
        rcv_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ImpLastResult()->records != uint32_t(ROWS))
            state.SkipWithError("the table does not hold every row");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ROWS);
}

void BM_Ogr2ogr(benchmark::State &state) {
    std::string out = folder + "/ogr.dbf";
    std::vector<std::string> args = {"/usr/bin/ogr2ogr",    "-f", "ESRI Shapefile",    "-overwrite", "-oo",
                                     "AUTODETECT_TYPE=YES", out,  folder + "/ROWS.CSV"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        std::filesystem::remove(out);
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ogr2ogr did not run");
            return;
        }
        ogr_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ROWS);
}

BENCHMARK(BM_RcvDelimited)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ogr2ogr)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int print_box(HWND, const char *text, const char *, UINT) {
    fprintf(stderr, "rcv: %s\n", text);
    return IDOK;
}

} // namespace

int main(int argc, char **argv) {
    make_input();
    RCVHOST host = {};
    host.message_box = print_box;
    RcvSetHost(&host);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (rcv_seconds > 0 && ogr_seconds > 0)
        printf("records per second, rcv / ogr2ogr: %.0f / %.0f = %.2f\n", ROWS / rcv_seconds,
               ROWS / ogr_seconds, ogr_seconds / rcv_seconds);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
