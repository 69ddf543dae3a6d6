// rcvproc against ogr2ogr: both turn the same delimited file of a million
// rows (about 100 MB: quoted texts with commas and doubled quotes, numbers,
// dates, logical values and a memo column) into a dBASE table. The run
// ends with the megabytes per second of each and their ratio, and with
// rcvproc's peak memory at 100,000 and at 1,000,000 rows.
//
// Run it from an optimised build without sanitizers, for example
//   cmake -S . -B build-bench -G Ninja -DMIRVO_TESTS=OFF
//   cmake --build build-bench --target rcv_bench rcvproc && build-bench/bench/rcv/rcv_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int ROWS = 1000000;
constexpr int SMALL_ROWS = 100000;

std::string folder;

// What one run of a program took.
struct RUN {
    double seconds = 0;
    long peak_kb = 0; // the child's peak resident memory
    bool ok = false;
};
RUN rcv_small, rcv_full, ogr_full;
double input_mb = 0;

const char HEADER[] = "NAME,ADDRESS,QTY,PRICE,WHEN,PAID,NOTE\r\n";

// The import file: every row has quoted texts with a comma; one row in
// eight has a note of 40 to 230 characters with doubled quotes.
void make_input(const std::string &path, int rows) {
    static const char *const streets[] = {"Main Street", "Harbour Road", "Mill Lane", "Station Avenue",
                                          "Church Walk"};
    std::ofstream out(path, std::ios::binary);
    out << HEADER;
    std::string note;
    char line[512];
    for (int i = 0; i < rows; ++i) {
        note.clear();
        if (i % 8 == 0) {
            note = "\"Delivered " + std::to_string(i) + ", signed \"\"ok\"\" at the door";
            for (int k = 0; k < i % 17; ++k)
                note += "; more text";
            note += "\"";
        }
        snprintf(line, sizeof line,
                 "\"Customer %d, Ltd\",\"%d %s, Springfield\",%d,%d.%02d,%04d-%02d-%02d,%c,%s\r\n", i,
                 i % 977, streets[i % 5], i % 1000, i % 5000, i % 100, 1990 + i % 30, i % 12 + 1, i % 28 + 1,
                 i % 2 ? 'F' : 'T', note.c_str());
        out << line;
    }
}

void make_recipe(const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    out << "KIND:CONVERT\r\nSTAMP:Mon Jan  4 09:00:00 2027\r\nIMPORTKIND:2 0 CDF\r\nDELIMITER:,\r\n";
    out << "SKIP:" << sizeof HEADER - 1 << "\r\n";
    const char *const fields[][4] = {
        {"NAME", "C", "24", ""}, {"ADDRESS", "C", "32", ""}, {"QTY", "N", "4", "0"}, {"PRICE", "N", "7", "2"},
        {"WHEN", "D", "10", ""}, {"PAID", "L", "1", ""},     {"NOTE", "M", "10", ""}};
    int n = 1;
    for (const auto &f : fields) {
        out << "F" << n << "_NAME:" << f[0] << "\r\nF" << n << "_TYPE:" << f[1] << "\r\nF" << n
            << "_WIDTH:" << f[2] << "\r\n";
        if (f[3][0] != 0)
            out << "F" << n << "_DECIMALS:" << f[3] << "\r\n";
        ++n;
    }
}

double megabytes(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) / 1e6 : 0;
}

// Runs a program to its end with its output dropped; wall time and peak memory.
RUN run(const std::vector<std::string> &argv) {
    RUN r;
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = -1;
    struct rusage usage = {};
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0 &&
        wait4(pid, &status, 0, &usage) == pid)
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_kb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

void report(benchmark::State &state, const RUN &r, double mb) {
    state.SetIterationTime(r.seconds);
    state.counters["MB/s"] = r.seconds > 0 ? mb / r.seconds : 0;
    state.counters["peak_MB"] = double(r.peak_kb) / 1024;
}

void BM_Rcvproc(benchmark::State &state) {
    int rows = int(state.range(0));
    std::string input = folder + (rows == ROWS ? "/rows.csv" : "/small.csv");
    for (auto _ : state) {
        std::filesystem::remove(folder + "/rcv.dbf");
        std::filesystem::remove(folder + "/rcv.dbt");
        RUN r = run({RCVPROC, folder + "/rows.rcp", input, folder + "/rcv.dbf"});
        if (!r.ok) {
            state.SkipWithError("rcvproc did not convert the file");
            return;
        }
        (rows == ROWS ? rcv_full : rcv_small) = r;
        report(state, r, megabytes(input));
    }
}

void BM_Ogr2ogr(benchmark::State &state) {
    std::string out = folder + "/ogr";
    for (auto _ : state) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        RUN r = run({"/usr/bin/ogr2ogr", "-f", "ESRI Shapefile", "-oo", "AUTODETECT_TYPE=YES",
                     out + "/ogr.dbf", folder + "/rows.csv"});
        if (!r.ok) {
            state.SkipWithError("ogr2ogr did not run");
            return;
        }
        ogr_full = r;
        report(state, r, input_mb);
    }
}

BENCHMARK(BM_Rcvproc)
    ->Arg(SMALL_ROWS)
    ->Arg(ROWS)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ogr2ogr)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/rbXXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    folder = tmpl;
    setenv("MIRVO_WINDIR", tmpl, 1);
    make_input(folder + "/rows.csv", ROWS);
    make_input(folder + "/small.csv", SMALL_ROWS);
    make_recipe(folder + "/rows.rcp");
    input_mb = megabytes(folder + "/rows.csv");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (rcv_full.ok && ogr_full.ok) {
        double rcv = input_mb / rcv_full.seconds, ogr = input_mb / ogr_full.seconds;
        printf("input: %d rows, %.1f MB\n", ROWS, input_mb);
        printf("rcvproc: %.2f s, %.0f MB/s; ogr2ogr: %.2f s, %.1f MB/s; rcvproc / ogr2ogr = %.1f\n",
               rcv_full.seconds, rcv, ogr_full.seconds, ogr, rcv / ogr);
        printf("goals: at least 5 times ogr2ogr (%s), at least 100 MB/s (%s)\n",
               rcv / ogr >= 5 ? "met" : "missed", rcv >= 100 ? "met" : "missed");
    }
    if (rcv_small.ok && rcv_full.ok)
        printf("rcvproc peak memory: %.1f MB at %d rows, %.1f MB at %d rows\n",
               double(rcv_small.peak_kb) / 1024, SMALL_ROWS, double(rcv_full.peak_kb) / 1024, ROWS);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
