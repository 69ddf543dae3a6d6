// Opening every file of a folder of 10,000 entries through the DOS layer,
// each by the DOS name a search gives it: half of the names fit 8.3, the
// other half are long Linux names reached by their aliases. The folder is
// made once in a temporary place mapped as drive D:; the figure is the
// rate of opens (open and close) over the whole folder.
// bench_dosopen [ENTRIES [OPENS]]: OPENS < ENTRIES opens that many of the
// names, spread over the folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace {

int entries = 10000, opens = 10000;
std::string tmp;
std::vector<std::string> names; // DOS names, as the search answers them
double seconds = 0;
int opened = 0;

int make_folder() {
    char tmpl[] = "/tmp/benchdosopenXXXXXX";
    if (!mkdtemp(tmpl))
        return 0;
    tmp = tmpl;
    std::string d = tmp + "/d";
    mkdir(d.c_str(), 0777);
    mkdir((tmp + "/win").c_str(), 0777);
    std::ofstream(tmp + "/win/WIN.INI") << "[Drives]\r\nD=" << d << "\r\n";
    setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
    for (int i = 0; i < entries; i++) {
        char name[64];
        if (i % 2)
            snprintf(name, sizeof name, "Quarterly Report %05d.text", i);
        else
            snprintf(name, sizeof name, "F%07d.TXT", i);
        int fd = open((d + "/" + name).c_str(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0)
            return 0;
        close(fd);
    }
    dos_reset();
    dos_init();
    DOSFIND f;
    for (int err = dos_find_first("D:\\*.*", 0, &f); err == 0; err = dos_find_next(&f))
        names.push_back(std::string("D:\\") + f.name);
    return (int)names.size() == entries;
}

void BM_OpenEveryFile(benchmark::State &state) {
    size_t step = opens < entries ? (size_t)entries / (size_t)opens : 1;
    for (auto _ : state) {
        opened = 0;
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < names.size() && opened < opens; i += step) {
            int h = 0;
            if (dos_open(names[i].c_str(), DOS_OPEN_READ, &h) != DOSERR_NONE) {
                state.SkipWithError(("cannot open " + names[i]).c_str());
                return;
            }
            dos_close(h);
            opened++;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["opens"] = opened;
    state.counters["opens/s"] = seconds > 0 ? opened / seconds : 0;
}
BENCHMARK(BM_OpenEveryFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && argv[1][0] != '-') {
        entries = atoi(argv[1]);
        opens = entries;
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    if (argc > 1 && argv[1][0] != '-') {
        opens = atoi(argv[1]);
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    if (entries < 1 || opens < 1 || !make_folder()) {
        fprintf(stderr, "bench_dosopen: the folder could not be made\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dos_reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    if (seconds > 0)
        printf("%d opens in a folder of %d entries: %.3f s, %.1f us an open, %.0f opens/s\n", opened, entries,
               seconds, 1e6 * seconds / opened, opened / seconds);
    return 0;
}
