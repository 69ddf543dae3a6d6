// Cold composition of a long chapter (ragged, justified and hyphenated
// paragraphs, 10 point on 12, 4.5 inches wide, 9-inch pages) on the build's
// width table (ENVIRON.WID of the program directory, its roman face) through
// the composer's font entries, and groff composing the same paragraphs with
// -Z at the same measure and size; the run ends with the ratio of the two.
// The program directory is the build's, or the one named by the first
// argument.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hyphen.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/driver.h"
#include "compose/fonts.h"
#include "compose/hyph.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "render/fonts.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern char **environ;

namespace {

const char *pattern_path = "/usr/share/hyphen/hyph_en_US.dic";
const int PARAS = 2400;
HyphenDict *dict = nullptr;
double our_seconds = 0, groff_seconds = 0;
int our_pages = 0;
std::vector<std::string> paras;
std::vector<int> kinds; // 0 ragged, 1 justified, 2 justified and hyphenated

// The roman face of the width table.
const uint16_t ROMAN_FACE = 14;
std::string program_dir = MIRVO_DIST_DIR;
std::string win_dir;

// Drive D: is the program directory; its width table is loaded (again after
// each iteration's fresh memory: the widths live in the block cache).
int load_width_table() {
    wid_free(0);
    rnd_font_reset();
    strcpy(wid_path, "D:\\ENVIRON.WID");
    return wid_load() != 0 && wid_table.image != nullptr;
}

int map_program_dir() {
    char tmpl[] = "/tmp/benchcomposewinXXXXXX";
    if (!mkdtemp(tmpl))
        return 0;
    win_dir = tmpl;
    std::ofstream(win_dir + "/WIN.INI") << "[Drives]\r\nD=" << program_dir << "\r\n";
    setenv("MIRVO_WINDIR", win_dir.c_str(), 1);
    dos_reset();
    dos_init();
    df_host_defaults();
    return 1;
}

int lib_word(void *, int, const uint8_t *word, int n, uint8_t *result, int size) {
    std::vector<char> w(word, word + n), hy((size_t)n + 5);
    w.push_back(0);
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    if (hnj_hyphen_hyphenate2(dict, w.data(), n, hy.data(), nullptr, &rep, &pos, &cut))
        return 0;
    int o = 0;
    for (int i = 0; i < n && o < size - 2; i++) {
        result[o++] = word[i];
        if (i < n - 1 && (hy[(size_t)i] & 1))
            result[o++] = 23;
    }
    result[o] = 0;
    return 1;
}

void make_text() {
    static const char *vocabulary[] = {
        "composition",   "paragraph", "typesetting", "the",      "of",         "and",       "column",
        "justification", "frame",     "hyphenation", "page",     "measure",    "with",      "a",
        "through",       "interline", "spacing",     "document", "publishing", "character", "between",
        "which",         "letters",   "words",       "width",    "is",         "text",      "automatically"};
    const int nv = sizeof vocabulary / sizeof *vocabulary;
    uint32_t x = 12345;
    for (int i = 0; i < PARAS; i++) {
        std::string s;
        int n = 20 + (int)((x >> 8) % 80);
        for (int k = 0; k < n; k++) {
            x = x * 1103515245u + 12345;
            if (k)
                s += ' ';
            s += vocabulary[(x >> 16) % nv];
        }
        paras.push_back(s + ".");
        kinds.push_back(i % 3);
    }
}

void BM_ComposeChapter(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        alert_rec_install(0);
        near_heap_init();
        mem_ems_init(-1, 0);
        mem_pages_init();
        mem_far_add_segments(2);
        mru_init();
        model_init();
        ts_init();
        MDLHOST host{};
        host.free_lines = [](void *, FARPTR lines) { ts_free_lines(lines); };
        mdl_set_host(&host);
        if (!load_width_table()) {
            state.SkipWithError("the width table did not load");
            break;
        }
        cp_use_render_fonts();
        HYPHLIB lib{nullptr, lib_word};
        hyph_set_library(&lib);
        tag_list = &tag_lists[TAGLIST_BODY];
        NEARPTR tags[3];
        for (int k = 0; k < 3; k++) {
            // Word spaces from the table's space width: 2/3 to twice it.
            TAGREC t{};
            t.font_id = ROMAN_FACE;
            t.point_size = 10;
            t.style = 1;
            t.norm_space = 1000;
            t.min_space = 667;
            t.max_space = 2000;
            ptag_metrics(&t);
            t.line_spacing = 1600; // 12 points
            t.hyph_max_lines = 255;
            if (k >= 1)
                t.flags |= TAGF_JUSTIFIED;
            if (k == 2)
                t.flags |= TAGF_HYPHENATE;
            tags[k] = ptag_alloc();
            ptag_store(tags[k], &t);
        }
        MEMHANDLE first = 0, prev = 0;
        for (int i = 0; i < PARAS; i++) {
            std::string s = paras[(size_t)i];
            s.push_back(TXT_PARA_END);
            MEMHANDLE h = mem_h_alloc(tags[kinds[(size_t)i]], (uint32_t)s.size());
            memcpy(mem_lock(h, 1), s.data(), s.size());
            mem_lock(h, 0);
            mem_h_set_type(h, tags[kinds[(size_t)i]]);
            mem_h_set_flags(h, TB_CHANGED);
            if (prev)
                mem_h_link_after(prev, h);
            else
                first = h;
            prev = h;
        }
        // One page whose page frame (4.5 x 9 inches) shows the chapter's
        // text file; the driver adds the pages the text needs.
        chapter_flags = 0x0020;
        NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
        chp_file_desc(entry)->first_block = first;
        NEARPTR pf = pool_take_box();
        FRAMEREC *f = frame_host(pf);
        f->x = 1200;
        f->y = 1200;
        f->w = 5400;
        f->h = 10800;
        frame_init_empty(pf);
        f = frame_host(pf);
        f->kind = FK_TEXT;
        f->file_entry = entry;
        f->saved_y = f->y;
        NEARPTR page = ed_insert_page_rec(0, 0);
        page_host(page)->page_frame = pf;
        ts_chapter = TSCHAPTER{0, 1, 1, 0, 0, 0, 0, 0, 0, -1, 0, 0};
        ts_driver_reset();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        our_pages = ts_format_to_page(TS_PAGE_LAST) + 1;
        our_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        page_release_frames();
        mdl_set_host(nullptr);
        hyph_set_library(nullptr);
        wid_free(0);
        rnd_font_reset();
        for (TAGLIST &l : tag_lists)
            ptag_free_list(&l);
        model_shutdown();
        mem_shutdown();
        state.ResumeTiming();
    }
    state.counters["pages"] = our_pages;
    state.counters["pages/s"] = our_seconds > 0 ? our_pages / our_seconds : 0;
}

void BM_Groff(benchmark::State &state) {
    char dir[] = "/tmp/benchcomposeXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string in = std::string(dir) + "/chapter.tr", out = std::string(dir) + "/chapter.z";
    {
        std::ofstream f(in);
        f << ".ll 4.5i\n.pl 9i\n.ps 10\n.vs 12p\n";
        for (size_t i = 0; i < paras.size(); i++) {
            f << (kinds[i] == 0 ? ".ad l\n" : ".ad b\n") << (kinds[i] == 2 ? ".hy 1\n" : ".nh\n");
            f << paras[i] << "\n.br\n";
        }
    }
    std::vector<std::string> args = {"/usr/bin/groff", "-Z", "-Tps", in};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("groff did not run");
            break;
        }
        groff_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream z(out);
    std::string line;
    int pages = 0;
    while (std::getline(z, line))
        if (line.size() > 1 && line[0] == 'p' && isdigit((unsigned char)line[1]))
            pages++;
    state.counters["pages"] = pages;
    state.counters["pages/s"] = groff_seconds > 0 ? pages / groff_seconds : 0;
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
}

BENCHMARK(BM_ComposeChapter)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Groff)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && argv[1][0] != '-') {
        program_dir = argv[1];
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    struct stat st;
    if (stat((program_dir + "/ENVIRON.WID").c_str(), &st) != 0) {
        fprintf(stderr, "bench_compose: no width table ENVIRON.WID in %s\n", program_dir.c_str());
        return 1;
    }
    if (!map_program_dir()) {
        fprintf(stderr, "bench_compose: no temporary Windows directory\n");
        return 1;
    }
    dict = hnj_hyphen_load(pattern_path);
    if (!dict) {
        fprintf(stderr, "bench_compose: no hyphenation patterns at %s\n", pattern_path);
        return 1;
    }
    make_text();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    hnj_hyphen_free(dict);
    dos_reset();
    unlink((win_dir + "/WIN.INI").c_str());
    rmdir(win_dir.c_str());
    if (our_seconds > 0 && groff_seconds > 0)
        printf("composition on %s: %d pages in %.3f s (%.0f pages/s); groff -Z: %.3f s; groff time / our "
               "time: %.2f\n",
               (program_dir + "/ENVIRON.WID").c_str(), our_pages, our_seconds, our_pages / our_seconds,
               groff_seconds, groff_seconds / our_seconds);
    return 0;
}
