// Pictures: the quarter turn of a 300 dpi letter-size scan (2550 x 3300
// pixels) through a 64 KB work buffer, beside netpbm turning the same file
// (gemtopnm, pamflip -r90, pbmtogem, one after the other); and pictures
// drawn per second: an IMG scaled into a frame, a GEM metafile replayed, a
// Windows metafile played. The run ends with the ratio of the two turns.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/vdi_ws.h"
#include "render/img.h"
#include "render/pic.h"
#include "shell/lmalert.h"
#include "win/memory.h"

// Writes one synthetic scan to a temporary folder mapped as drive D, times turning it with our
// code and with three outside programs, and times drawing it and two generated metafiles. main
// prepares the drive, the screen size and the scan before the benchmarks run, since they open the
// file by its D: name or its host path. The two turning benchmarks leave the seconds of their last
// pass in globals, from which main prints the ratio.
extern char **environ;

namespace {

const int kScanW = 2550, kScanH = 3300;
std::string dir;
double our_seconds = 0, netpbm_seconds = 0;

void spit(const std::string &path, const std::vector<uint8_t> &b) {
    std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
}

// A page of "text": lines of word-like black runs on white, margins, a
// picture block of fine dither.
std::vector<uint8_t> scan_img() {
    IMGHEADER h{1, 8, 1, 1, 85, 85, kScanW, kScanH, 0};
    std::vector<uint8_t> out(16);
    img_header_bytes(&h, out.data());
    // Rounds up to whole bytes: 2550 pixels give 2557 / 8 = 319 bytes, with two spare bits at the
    // end of the row.
    std::vector<uint8_t> row((kScanW + 7) / 8);
    uint32_t seed = 12345;
    for (int y = 0; y < kScanH; ++y) {
        std::fill(row.begin(), row.end(), 0);
        bool text_line = y > 300 && y < 3000 && (y % 50) < 30;
        bool picture = y > 1500 && y < 2100;
        for (int x = 300; x < kScanW - 300; ++x) {
            bool ink = false;
            if (picture && x > 800 && x < 1700)
                ink = ((x ^ y) & 3) == 0;
            else if (text_line) {
                // Steps only for pixels in text, from a fixed seed, so each run draws the same
                // page; the unsigned product wraps at 32 bits by definition.
                seed = seed * 1103515245u + 12345u;
                // Cells seven pixels wide repeat in groups of nine, five inked and four white,
                // shifted by three cells a line. At y = 350, x = 350 gives (50 + 21) % 9 = 8,
                // white; x = 357 gives 0, a cell where about one pixel in three is black.
                ink = ((x / 7 + y / 50 * 3) % 9) < 5 && (seed >> 16) % 3 == 0;
            }
            // The leftmost pixel is the top bit of its byte: x = 301 lands in byte 37 with mask
            // 0x80 >> 5 = 0x04.
            if (ink)
                row[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        }
        img_encode_turned_row(row.data(), (uint32_t)row.size(), out);
    }
    return out;
}

int run(const std::vector<std::string> &argv, const std::string &out) {
    std::vector<char *> av;
    for (const std::string &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Stays -1 when the program cannot be started; that value does not count as a normal exit, so
    // the answer is then -1 and not an exit code.
    int st = -1;
    if (posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), environ) == 0)
        waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void BM_TurnScan(benchmark::State &state) {
    std::vector<uint8_t> work(65536);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int in = -1, out = -1;
        dos_open("D:\\SCAN.IMG", DOS_OPEN_READ, &in);
        dos_create("D:\\SCAN.IML", 0, &out);
        int ok = img_rotate_file(in, out, work.data(), (uint32_t)work.size());
        dos_close(in);
        dos_close(out);
        our_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok)
            state.SkipWithError("the turn failed");
    }
}

void BM_NetpbmTurn(benchmark::State &state) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Each step reads the file the one before wrote, so the chain stops at the first that
        // fails. The time includes starting the three processes.
        bool ok = run({"gemtopnm", dir + "/SCAN.IMG"}, dir + "/scan.pbm") == 0 &&
                  run({"pamflip", "-r90", dir + "/scan.pbm"}, dir + "/turned.pbm") == 0 &&
                  run({"pbmtogem", dir + "/turned.pbm"}, dir + "/turned.img") == 0;
        netpbm_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok)
            state.SkipWithError("netpbm did not run");
    }
}

void BM_DrawImage(benchmark::State &state) {
    int16_t ws = lmw_screen_handle();
    const int16_t rect[4] = {10, 10, 609, 785};
    long n = 0;
    for (auto _ : state) {
        lmw_draw_img(ws, "D:\\SCAN.IMG", rect, 1, 1, 1);
        ++n;
    }
    state.counters["pictures/s"] = benchmark::Counter((double)n, benchmark::Counter::kIsRate);
}

std::vector<uint8_t> gem_drawing() {
    std::vector<int16_t> w = {-1, 15, 101, 2, 0, 0, 9999, 9999, 0, 2794, 0, 0, 0, 0, 0};
    auto rec = [&](int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub) {
        w.push_back(op);
        // Coordinates come in pairs and the count is of points: the six values of opcode 6 below
        // are recorded as 3.
        w.push_back((int16_t)(pts.size() / 2));
        w.push_back((int16_t)ints.size());
        w.push_back(sub);
        w.insert(w.end(), pts.begin(), pts.end());
        w.insert(w.end(), ints.begin(), ints.end());
    };
    for (int i = 0; i < 100; ++i) {
        int16_t k = (int16_t)(i * 97);
        rec(17, {}, {(int16_t)(i % 16)}, 0);
        rec(6, {k, 0, (int16_t)(9999 - k), 9999, 5000, k}, {}, 0);
        rec(25, {}, {(int16_t)(i % 16)}, 0);
        rec(11, {k, k, (int16_t)(k + 500), (int16_t)(k + 300)}, {}, 1);
        rec(11, {5000, 5000, 0, 0, 0, 0, (int16_t)(100 + i * 40), 0}, {0, 2700}, 2);
    }
    w.push_back(-1);
    std::vector<uint8_t> b;
    for (int16_t v : w) {
        b.push_back((uint8_t)v);
        // Low byte first. The cast to unsigned keeps the sign out of the shift: 9999 is stored as
        // 0F 27 and -1 as FF FF.
        b.push_back((uint8_t)((uint16_t)v >> 8));
    }
    return b;
}

void BM_DrawGemMetafile(benchmark::State &state) {
    int16_t ws = lmw_screen_handle();
    std::vector<uint8_t> g = gem_drawing();
    PICDEVICE dev{};
    dev.kind = 1;
    dev.colour_planes = 8;
    dev.dpi_x = dev.dpi_y = 96;
    long n = 0;
    for (auto _ : state) {
        // Set afresh in each pass, because the call gets pointers to both structures and each pass
        // must start from the same values.
        PICRECT pic{0, 0, 7199, 7199};
        PICSETTINGS set{};
        gmf_draw_picture(ws, g.data(), (uint32_t)g.size(), &pic, &dev, &set, &pic, 0, nullptr);
        ++n;
    }
    state.counters["pictures/s"] = benchmark::Counter((double)n, benchmark::Counter::kIsRate);
}

void BM_PlayWindowsMetafile(benchmark::State &state) {
    // The same kind of drawing as a Windows metafile.
    std::vector<uint8_t> body;
    auto rec = [&](uint16_t fn, std::vector<int16_t> ws) {
        // The size is in words and counts itself, two, and the function number, one: two
        // parameters give 5, stored as 05 00 00 00.
        uint32_t size = 3 + (uint32_t)ws.size();
        for (int i = 0; i < 4; ++i)
            body.push_back((uint8_t)(size >> (8 * i)));
        body.push_back((uint8_t)fn);
        body.push_back((uint8_t)(fn >> 8));
        for (int16_t v : ws) {
            body.push_back((uint8_t)v);
            body.push_back((uint8_t)((uint16_t)v >> 8));
        }
    };
    rec(0x020C, {9999, 9999});
    for (int i = 0; i < 100; ++i) {
        int16_t k = (int16_t)(i * 97);
        rec(0x02FC, {0, (int16_t)(i * 2500), (int16_t)(i % 200), 0});
        rec(0x012D, {0});
        // Parameters are stored last first, so the bottom and right edges come before the top and
        // left.
        rec(0x041B, {(int16_t)(k + 300), (int16_t)(k + 500), k, k});
        rec(0x0325, {3, k, 0, (int16_t)(9999 - k), 9999, 5000, k});
        rec(0x0418, {(int16_t)(5000 + i * 40), (int16_t)(5000 + i * 40), 5000, 5000});
        // Frees object slot 0, which the next pass's brush takes again; the header can therefore
        // declare a single object.
        rec(0x01F0, {0});
    }
    rec(0, {});
    std::vector<uint8_t> m = {1, 0, 9, 0, 0, 3};
    // The file size in words: nine for the 18-byte header, then the records, which are whole
    // words.
    uint32_t words = 9 + (uint32_t)body.size() / 2;
    for (int i = 0; i < 4; ++i)
        m.push_back((uint8_t)(words >> (8 * i)));
    m.insert(m.end(), {1, 0, 16, 0, 0, 0, 0, 0});
    m.insert(m.end(), body.begin(), body.end());
    spit(dir + "/DRAW.WMF", m);
    HDC dc = lmw_workstation_dc(lmw_screen_handle());
    HMETAFILE mf = GetMetaFile("D:\\DRAW.WMF");
    long n = 0;
    for (auto _ : state) {
        RECT r{0, 0, 599, 599};
        pic_play_metafile(dc, mf, nullptr, &r);
        ++n;
    }
    pic_delete_metafile(mf);
    state.counters["pictures/s"] = benchmark::Counter((double)n, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TurnScan)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Wall time is needed here: the work is done in child processes, whose processor time is not part
// of this process's own.
BENCHMARK(BM_NetpbmTurn)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImage)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawGemMetafile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayWindowsMetafile)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/bench_pictures_XXXXXX";
    if (!mkdtemp(tmpl)) {
        fprintf(stderr, "bench_pictures: no temporary folder\n");
        return 1;
    }
    dir = tmpl;
    std::filesystem::create_directories(dir + "/win");
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    dos_init();
    dos_map_drive(3, dir.c_str());
    alert_rec_install(0);
    lmw_screen_set_size(1024, 800);
    spit(dir + "/SCAN.IMG", scan_img());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lmw_pictures_reset();
    dos_reset();
    std::filesystem::remove_all(dir);
    // A filter can leave either benchmark out, and its time is then still 0; the ratio needs both.
    if (our_seconds > 0 && netpbm_seconds > 0)
        printf("turning a %d x %d scan: %.3f s; gemtopnm, pamflip -r90, pbmtogem: %.3f s; netpbm time / our "
               "time: %.2f\n",
               kScanW, kScanH, our_seconds, netpbm_seconds, netpbm_seconds / our_seconds);
    return 0;
}
