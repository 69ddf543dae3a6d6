// Process Output in the program against rcvproc: the same recipe turns the
// same delimited file of a million rows into a dBASE table, once through
// rcv's Process Output (the save dialog, the percent box that pumps the
// program's messages as records go, the completion box) and once through
// the command-line converter. The run ends with the fastest time of each
// and their ratio, and the median ratio of runs made in pairs (one of each,
// one right after the other); the goal is at most 1.05.
//
// Run it from an optimised build without sanitizers, for example
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRVO_TESTS=OFF -DMIRVO_BENCH=ON
//   cmake --build build-bench --target rcvapp_bench rcvproc && build-bench/bench/rcvapp/rcvapp_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"
#include "rcvapp/rcvapp.h"
#include "win/headless.h"
#include "win/windows.h"

extern char **environ;
extern "C" int tlx_install(const char *program_dir);
extern "C" int rcv_install(const char *program_dir);

namespace {

constexpr int ROWS = 1000000;
std::string folder;
double app_seconds = -1, proc_seconds = -1;
// Processor time (user and system) of the fastest run of each: on a machine
// busy with other work it shows the cost of the conversion itself.
double app_cpu = -1, proc_cpu = -1;
double last_cpu = -1;

double cpu_of(const rusage &u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const char HEADER[] = "NAME,ADDRESS,QTY,PRICE,WHEN,PAID\r\n";

void make_input(const std::string &path) {
    static const char *const streets[] = {"Main Street", "Harbour Road", "Mill Lane", "Station Avenue"};
    std::ofstream out(path, std::ios::binary);
    out << HEADER;
    char line[256];
    for (int i = 0; i < ROWS; ++i) {
        snprintf(line, sizeof line, "\"Customer %d, Ltd\",\"%d %s\",%d,%d.%02d,%04d%02d%02d,%c\r\n", i,
                 i % 977, streets[i % 4], i % 1000, i % 5000, i % 100, 1990 + i % 30, i % 12 + 1, i % 28 + 1,
                 i % 2 ? 'F' : 'T');
        out << line;
    }
}

void make_recipe(const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    out << "KIND:CONVERT\r\nSTAMP:Mon Jan  4 09:00:00 2027\r\nIMPORTKIND:2 0 CDF\r\nDELIMITER:,\r\n";
    out << "SKIP:" << sizeof HEADER - 1 << "\r\n";
    const char *const fields[][4] = {{"NAME", "C", "24", ""}, {"ADDRESS", "C", "32", ""},
                                     {"QTY", "N", "4", "0"},  {"PRICE", "N", "7", "2"},
                                     {"WHEN", "D", "8", ""},  {"PAID", "L", "1", ""}};
    int n = 1;
    for (const auto &f : fields) {
        out << "F" << n << "_NAME:" << f[0] << "\r\nF" << n << "_TYPE:" << f[1] << "\r\nF" << n
            << "_WIDTH:" << f[2] << "\r\n";
        if (f[3][0] != 0)
            out << "F" << n << "_DECIMALS:" << f[3] << "\r\n";
        ++n;
    }
}

double run_rcvproc() {
    std::vector<std::string> argv = {RCVPROC, folder + "/ROWS.RCP", folder + "/ROWS.CSV",
                                     folder + "/PROC.DBF"};
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = -1;
    rusage u{};
    bool ok = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0 &&
              wait4(pid, &status, 0, &u) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    last_cpu = cpu_of(u);
    posix_spawn_file_actions_destroy(&fa);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? s : -1;
}

// rcv in this process, headless: the recipe loaded, Process Output asked
// for; the save dialog answers the table, the completion box its OK.
HWND main_window;

double run_process_output() {
    std::filesystem::remove(folder + "/APP.DBF");
    if (!main_window)
        main_window = RcvStartUp((HINSTANCE)GetModuleHandle(nullptr), SW_SHOWNORMAL);
    HWND main = main_window;
    if (!main)
        return -1;
    double s = -1;
    if (RcpLoad(main, "D:\\ROWS.RCP") == 1) {
        RcpSetItem(RI_IMPORT, "D:\\ROWS.CSV");
        RcpSelectField(0);
        AppRefreshButtons();
        win_answer_file("D:\\APP.DBF");
        win_input_script_text("window \"Converting CDF File\"\ncommand 1\n");
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        auto start = std::chrono::steady_clock::now();
        SendMessage(main, WM_COMMAND, RCV_CMD_PROCESS, 0);
        win_headless_pump();
        s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        last_cpu = cpu_of(after) - cpu_of(before);
        if (!std::filesystem::exists(folder + "/APP.DBF"))
            s = -1;
    }
    return s;
}

void BM_Rcvproc(benchmark::State &state) {
    for (auto _ : state) {
        std::filesystem::remove(folder + "/PROC.DBF");
        double s = run_rcvproc();
        if (s < 0) {
            state.SkipWithError("rcvproc did not convert the file");
            return;
        }
        proc_seconds = proc_seconds < 0 || s < proc_seconds ? s : proc_seconds;
        proc_cpu = proc_cpu < 0 || last_cpu < proc_cpu ? last_cpu : proc_cpu;
        state.SetIterationTime(s);
    }
}

void BM_ProcessOutput(benchmark::State &state) {
    for (auto _ : state) {
        double s = run_process_output();
        if (s < 0) {
            state.SkipWithError("Process Output did not write the table");
            return;
        }
        app_seconds = app_seconds < 0 || s < app_seconds ? s : app_seconds;
        app_cpu = app_cpu < 0 || last_cpu < app_cpu ? last_cpu : app_cpu;
        state.SetIterationTime(s);
    }
}

// Both, one right after the other, so that each pair meets the same load
// on the machine: the ratios of the pairs, of which the median is printed.
std::vector<double> pair_ratios, pair_cpu_ratios;

void BM_Paired(benchmark::State &state) {
    for (auto _ : state) {
        std::filesystem::remove(folder + "/PROC.DBF");
        double p = run_rcvproc();
        double pc = last_cpu;
        double a = p < 0 ? -1 : run_process_output();
        double ac = last_cpu;
        if (p < 0 || a < 0) {
            state.SkipWithError("a conversion did not write its table");
            return;
        }
        pair_ratios.push_back(a / p);
        if (pc > 0 && ac > 0)
            pair_cpu_ratios.push_back(ac / pc);
        state.SetIterationTime(a + p);
    }
}

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Nine runs each; the ratio takes the fastest of each (the machine's other
// work only ever adds time).
BENCHMARK(BM_Rcvproc)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessOutput)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paired)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/rbXXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    folder = tmpl;
    std::string win = folder + "/WIN";
    std::filesystem::create_directories(win);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    setenv("TEMP", folder.c_str(), 1);
    setenv("MIRVO_WIN_BACKEND", "headless", 1);
    std::ofstream(win + "/WIN.INI") << "[Drives]\r\nC=" << MIRVO_DIST_DIR << "\r\nD=" << folder
                                    << "\r\nZ=/\r\n";
    dos_init();
    if (tlx_install("C:\\") != 0 || rcv_install("C:\\") != 0)
        return 1;
    make_input(folder + "/ROWS.CSV");
    make_recipe(folder + "/ROWS.RCP");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (main_window)
        RcvShutDown();

    if (app_seconds > 0 && proc_seconds > 0)
        printf("Process Output: %.2f s; rcvproc: %.2f s; Process Output / rcvproc = %.3f (goal: at most "
               "1.05, %s)\n",
               app_seconds, proc_seconds, app_seconds / proc_seconds,
               app_seconds / proc_seconds <= 1.05 ? "met" : "missed");
    if (!pair_ratios.empty())
        printf("Run in pairs: median Process Output / rcvproc = %.3f (processor time %.3f)\n", median(pair_ratios),
               median(pair_cpu_ratios));
    if (app_cpu > 0 && proc_cpu > 0)
        printf("Processor time: Process Output %.2f s; rcvproc %.2f s; ratio %.3f\n", app_cpu, proc_cpu,
               app_cpu / proc_cpu);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
