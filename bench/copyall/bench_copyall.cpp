// Copy All of a publication of 20 chapters and 200 files (each chapter, a
// style sheet of its own, eight texts and pictures of 4 KB to 1 MB), into
// six new directories, beside "cp -r" of the same source folder. The
// figures are megabytes per second of each and the ratio of Copy All's
// rate to cp's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "docfiles/copyall.h"
#include "docfiles/dfhost.h"
#include "docfiles/pubfile.h"

namespace {

// Root of the scratch tree, set by make_source before anything else uses it. It is a global
// because the lambdas in main are passed as plain function pointers and cannot capture.
std::string tmp;
// Sum of what write_file has written, about 46 MB; every rate in this program divides it by a
// time. WIN.INI and BOOK.PUB do not pass through write_file and are not in it.
double source_bytes = 0;

// The temporary stream closes at the end of its statement, so the bytes have left the stream's
// buffer before the function returns.
void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    source_bytes += (double)bytes.size();
}

// C:\SRC holds the publication; D: receives the copies.
int make_source() {
    char tmpl[] = "/tmp/benchcopyallXXXXXX";
    if (!mkdtemp(tmpl))
        return 0;
    tmp = tmpl;
    // Parents come before children, as mkdir makes one level at a time.
    for (const char *d : {"/c", "/c/SRC", "/d", "/win"})
        mkdir((tmp + d).c_str(), 0777);
    // Gives the DOS drive letters their host folders: C: is the source side and D: the target
    // side.
    std::ofstream(tmp + "/win/WIN.INI") << "[Drives]\r\nC=" << tmp << "/c\r\nD=" << tmp << "/d\r\n";
    setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
    // Answers each alert with its default, so no message waits for a user during a timed copy.
    df_host.alert_msg = [](int, const char *, int def) { return def; };
    pub_clear();
    pub_mode = 1;
    std::string src = tmp + "/c/SRC/";
    write_file(src + "BOOK.WID", std::string(20000, 'w'));
    for (int ch = 0; ch < 20; ch++) {
        char name[32];
        std::string lines;
        // Files 0 to 5 are texts that double from 4,096 to 131,072 bytes; 6 and 7 are pictures of
        // 1,000,000 bytes.
        for (int f = 0; f < 8; f++) {
            bool picture = f >= 6;
            snprintf(name, sizeof name, "C%02dF%d.%s", ch, f, picture ? "IMG" : "TXT");
            size_t size = picture ? 1000000 : 4096u << (f % 6);
            write_file(src + name, std::string(size, (char)('a' + f)));
            lines += std::string(picture ? "#I 00 C:\\SRC\\" : "#T 00 C:\\SRC\\") + name + " * * * \r\n";
        }
        std::string sty(1000, '\0');
        // The path is 15 characters long, and the zero fill of the string supplies its terminator.
        memcpy(&sty[8], "C:\\SRC\\BOOK.WID", 15);
        snprintf(name, sizeof name, "C%02d.STY", ch);
        write_file(src + name, sty);
        // name still holds the style sheet's name here, which ties the chapter to its own .STY
        // file. The line has to stay ahead of the snprintf that turns name into the .CHP name.
        std::string chp = "#D 1004 0020 0008 0001 02 02 00 0000 0000 C:\\SRC\\" + std::string(name) +
                          " \r\n__ 80 * 80 * 80 * 80 * 03E8 * * \r\n" + lines + std::string(30000, '.') +
                          "\r\n\x1A";
        snprintf(name, sizeof name, "C%02d.CHP", ch);
        write_file(src + name, chp);
        pub_add_chapter((std::string("C:\\SRC\\") + name).c_str());
    }
    return 1;
}

// Waits for rm to end, so the folder's removal is over before the caller goes on. A path that does
// not exist is no error under -f, which the first pass relies on.
void remove_all(const std::string &path) {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/rm", "rm", "-rf", path.c_str(), (char *)nullptr);
        // Reached only if execl fails; _exit keeps the child from flushing the parent's copied
        // stdio buffers or running its exit handlers.
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
}

// Every pass starts without D:\NEW, and both the removal and the filling of the copy settings
// happen while the clock is paused.
void BM_CopyAll(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_all(tmp + "/d/NEW");
        const char *dirs[COPY_DIRS] = {"D:\\NEW",      "D:\\NEW\\CHAP", "D:\\NEW\\TEXT",
                                       "D:\\NEW\\ART", "D:\\NEW\\PIC",  "D:\\NEW\\WID"};
        for (int i = 0; i < COPY_DIRS; i++)
            snprintf(copy_dirs[i], COPY_DIR_BYTES, "%s", dirs[i]);
        copy_single = 0;
        snprintf(copy_pub_path, sizeof copy_pub_path, "C:\\SRC\\BOOK.PUB");
        state.ResumeTiming();
        pub_copy_all();
        // The source has 200 chapter files (20 times eight files, a style sheet and a chapter)
        // besides the width table, so a lower count means an incomplete copy.
        if (copy_stop || copy_files_written < 200)
            state.SkipWithError("the copy did not finish");
    }
    // The library multiplies this value by the iterations and divides by the time: 46 MB copied in
    // 0.1 s a pass shows as 460 MB/s.
    state.counters["MB/s"] =
        benchmark::Counter(source_bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CpR(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The target must be absent: cp -r into an existing folder would put the copy in CP/SRC
        // instead.
        remove_all(tmp + "/d/CP");
        state.ResumeTiming();
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/cp", "cp", "-r", (tmp + "/c/SRC").c_str(), (tmp + "/d/CP").c_str(), (char *)nullptr);
            _exit(127);
        }
        int status;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("cp failed");
    }
    state.counters["MB/s"] =
        benchmark::Counter(source_bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Wall time is needed for a fair comparison, because cp works in a child whose processor time the
// benchmark process does not count as its own.
BENCHMARK(BM_CopyAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    if (!make_source())
        return 1;
    // The publication file itself is written from memory.
    pub_save_to("C:\\SRC\\BOOK.PUB");
    benchmark::Initialize(&argc, argv);
    // Both runs, timed once more by hand for the ratio.
    auto rate = [](void (*run)()) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        return source_bytes / 1e6 /
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    benchmark::RunSpecifiedBenchmarks();
    // Uses the copy_dirs, copy_single and copy_pub_path that BM_CopyAll left behind, so that
    // benchmark must have run first. The removal of the old copy is inside the timed span here and
    // in the cp run alike.
    double a = rate([] {
        remove_all(tmp + "/d/NEW");
        pub_copy_all();
    });
    double b = rate([] {
        remove_all(tmp + "/d/CP");
        if (system(("cp -r '" + tmp + "/c/SRC' '" + tmp + "/d/CP'").c_str()) != 0)
            fprintf(stderr, "cp failed\n");
    });
    // A ratio above 1 means Copy All was faster; 400 against 500 MB/s prints 0.80.
    printf("Copy All %.1f MB/s, cp -r %.1f MB/s, ratio %.2f\n", a, b, a / b);
    benchmark::Shutdown();
    remove_all(tmp);
    return 0;
}
