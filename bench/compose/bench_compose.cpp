// Cold composition of a long chapter (ragged, justified and hyphenated
// paragraphs, 10 point on 12, 4.5 inches wide, 9-inch pages) beside groff
// composing the same paragraphs at the same measure and size, for chapters
// of about 300 and 1,000 pages.
//
// Both sides are timed alike: each is a whole process started on the same
// input file (a groff document; our composer takes its paragraphs and their
// settings from it), timed from its start to its end, with the peak memory
// of its largest process. Our side runs with the memory lmwin sets up with
// its default switches and settings (expanded memory as /E leaves it, the
// overflow file, two far-heap segments) on the program directory's
// ENVIRON.WID, through the composer's font entries. groff is timed twice:
// with -Z (formatting only) and with -Tps (to PostScript). The run ends with
// pages per second and the ratios.
//
// bench_compose [PROGRAM-DIRECTORY] [benchmark options]
// bench_compose --compose FILE PROGRAM-DIRECTORY   (the composing process)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hyphen.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compose/driver.h"
#include "compose/fonts.h"
#include "compose/hyph.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "hdr/hdr.h"
#include "render/fonts.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern char **environ;

namespace {

const char *pattern_path = "/usr/share/hyphen/hyph_en_US.dic";
const uint16_t ROMAN_FACE = 14; // the roman face of the width table
std::string program_dir = MIRVO_DIST_DIR;
std::string self_path;
std::string work_dir;

// ---- the composing process ----

HyphenDict *dict = nullptr;

int lib_word(void *, int, const uint8_t *word, int n, uint8_t *result, int size) {
    // Words are short: stack buffers unless one is not.
    char w_small[256], hy_small[261];
    std::vector<char> w_big, hy_big;
    char *w = w_small, *hy = hy_small;
    if (n >= (int)sizeof w_small) {
        w_big.resize((size_t)n + 1);
        hy_big.resize((size_t)n + 5);
        w = w_big.data();
        hy = hy_big.data();
    }
    memcpy(w, word, (size_t)n);
    w[n] = 0;
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    if (hnj_hyphen_hyphenate2(dict, w, n, hy, nullptr, &rep, &pos, &cut))
        return 0;
    int o = 0;
    for (int i = 0; i < n && o < size - 2; i++) {
        result[o++] = word[i];
        if (i < n - 1 && (hy[i] & 1))
            result[o++] = 23;
    }
    result[o] = 0;
    return 1;
}

// The paragraphs of the input: each text line is one, its kind from the
// requests before it (0 ragged, 1 justified, 2 justified and hyphenated).
void read_input(const std::string &path, std::vector<std::string> &paras, std::vector<int> &kinds) {
    std::ifstream in(path);
    bool justified = false, hyphenate = false;
    for (std::string line; std::getline(in, line);) {
        if (line == ".ad l")
            justified = false;
        else if (line == ".ad b")
            justified = true;
        else if (line == ".hy 1")
            hyphenate = true;
        else if (line == ".nh")
            hyphenate = false;
        else if (!line.empty() && line[0] != '.') {
            paras.push_back(line);
            kinds.push_back(!justified ? 0 : hyphenate ? 2 : 1);
        }
    }
}

// Memory as lmwin sets it up with no /E switch and the stored page
// setting of a new LMWIN.INF (9), its overflow file on drive E:, and the
// far heap's two segments.
int lmwin_memory() {
    alert_rec_install(0);
    near_heap_init();
    if (mem_ems_init(0, 9) != 0 || mem_pages_init() != 0)
        return 0;
    if (mem_overflow_open("E:\\OVERFLOW.MEM") != 0)
        return 0;
    mem_far_add_segments(2);
    return mru_init() != 0;
}

// The generated text of the second run: a right header with the chapter
// number, the running head and the page number, a footer with the date,
// two numbering levels and a captioned frame on the first page.
void add_generated(NEARPTR page, NEARPTR pf) {
    FRAMEREC *f = frame_host(pf);
    f->x = 0;
    f->y = 0;
    f->w = 10200;
    f->h = 13200;
    f->saved_y = 0;
    // The page frame covers the letter page; its margins leave the plain
    // run's text area.
    for (MARGCOLS &m : frame_attr(pf)->margcols) {
        m.top = m.bottom = m.left = 1200;
        m.right = 3600;
    }
    frame_recalc_columns(pf);
    auto field = [](int def, int part, int line, const char *text) {
        snprintf(reinterpret_cast<char *>(chapter_set.hfdef[def] + part * 128 + line * CHP_HF_PIECE),
                 CHP_HF_PIECE, "%s", text);
    };
    field(HF_RIGHT_HEADER, 0, 0, "Chapter [C#]");
    field(HF_RIGHT_HEADER, 1, 0, "[<Ragged]");
    field(HF_RIGHT_HEADER, 2, 0, "Page [P#]");
    field(HF_RIGHT_FOOTER, 1, 0, "[D]");
    ts_chapter.hf_enable = (1 << HF_RIGHT_HEADER) | (1 << HF_RIGHT_FOOTER);
    page_host(page)->repeat = 3;
    chapter_flags |= CHF_AUTONUMBER;
    snprintf(chapter_set.numstrings[0], CHP_NUMSTRING_BYTES, "[*Ragged,1]. ");
    snprintf(chapter_set.numstrings[1], CHP_NUMSTRING_BYTES, "[*Ragged][*Justified,a] ");
    num_renumber_chapter(0);
    NEARPTR pic = pool_take_box();
    FRAMEREC *r = frame_host(pic);
    r->x = 1200;
    r->y = 6000;
    r->w = 3000;
    r->h = 2000;
    frame_init_empty(pic);
    frame_host(pic)->kind = FK_IMAGE;
    frame_host(pic)->saved_y = 6000;
    page_add_frame(page, pic);
    NEARPTR rec = caption_create(page, pic);
    if (CAPDEF *c = rec ? (CAPDEF *)near_host(rec, sizeof(CAPDEF)) : nullptr) {
        c->flags |= CAPF_FIGURE;
        const char *label = "Figure [F#]";
        for (size_t i = 0; label[i]; i++)
            far_pokeb(c->label_def + CAPTION_TEMPLATE_OFFSET + (uint32_t)i, (uint8_t)label[i]);
    }
    caption_number();
    hdr_install();
}

int compose_process(const std::string &input, bool generated) {
    dos_reset();
    dos_init();
    dos_map_drive(3, program_dir.c_str()); // D: the program directory
    dos_map_drive(4, work_dir.c_str());    // E: a scratch folder
    df_host_defaults();
    dict = hnj_hyphen_load(pattern_path);
    if (!dict) {
        fprintf(stderr, "bench_compose: no hyphenation patterns at %s\n", pattern_path);
        return 1;
    }
    std::vector<std::string> paras;
    std::vector<int> kinds;
    read_input(input, paras, kinds);
    if (!lmwin_memory()) {
        fprintf(stderr, "bench_compose: the memory set-up failed\n");
        return 1;
    }
    model_init();
    ts_init();
    MDLHOST host{};
    host.free_lines = [](void *, FARPTR lines) { ts_free_lines(lines); };
    mdl_set_host(&host);
    strcpy(wid_path, "D:\\ENVIRON.WID");
    if (wid_load() == 0 || !wid_table.image) {
        fprintf(stderr, "bench_compose: the width table did not load\n");
        return 1;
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
        static const char *const names[3] = {"Ragged", "Justified", "Hyphenated"};
        strcpy(t.name, names[k]);
        tags[k] = ptag_alloc();
        ptag_store(tags[k], &t);
        if (k)
            tagnode_host(tags[k - 1])->next = tags[k];
    }
    MEMHANDLE first = 0, prev = 0;
    for (size_t i = 0; i < paras.size(); i++) {
        std::string s = paras[i];
        s.push_back(TXT_PARA_END);
        NEARPTR tag = tags[kinds[i]];
        MEMHANDLE h = mem_h_alloc(tag, (uint32_t)s.size());
        uint8_t *p = h ? mem_lock(h, 1) : nullptr;
        if (!p) {
            fprintf(stderr, "bench_compose: the text does not fit the memory (paragraph %zu)\n", i);
            return 1;
        }
        memcpy(p, s.data(), s.size());
        mem_lock(h, 0);
        mem_h_set_type(h, tag);
        mem_h_set_flags(h, TB_CHANGED);
        if (prev)
            mem_h_link_after(prev, h);
        else
            first = h;
        prev = h;
    }
    // One page whose page frame (4.5 x 9 inches) shows the chapter's text
    // file; the driver adds the pages the text needs.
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
    ts_chapter = TSCHAPTER{0, 1, 1, 0, 0, 0, 0, -1, 0, 0};
    tag_lists[TAGLIST_BODY].first = tags[0];
    tag_lists[TAGLIST_BODY].deflt = tags[0];
    if (generated)
        add_generated(page, pf);
    ts_driver_reset();
    // The peak so far is the program with the text read and in its blocks.
    struct rusage loaded = {};
    getrusage(RUSAGE_SELF, &loaded);
    auto start = std::chrono::steady_clock::now();
    int pages = ts_format_to_page(TS_PAGE_LAST) + 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MEMINFO info;
    mem_info(&info);
    printf("pages %d composing %.6f swapped %u loaded %ld\n", pages, seconds, info.pages_swapped,
           loaded.ru_maxrss);
    mem_overflow_close();
    return 0;
}

// ---- the measuring process ----

struct Run {
    double seconds = 0;
    double cpu = 0; // processor time, user and system
    long peak_kb = 0;
    std::string out;
    bool ok = false;
};

// Starts a program with its standard output into a file and waits for it.
Run run_process(const std::vector<std::string> &args, const std::string &out_path) {
    std::vector<char *> argv;
    std::vector<std::string> copy = args;
    for (auto &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Run r;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = -1;
    struct rusage use = {};
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 &&
        wait4(pid, &status, 0, &use) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peak_kb = use.ru_maxrss;
        r.cpu = (double)use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + (double)use.ru_stime.tv_sec +
                use.ru_stime.tv_usec / 1e6;
        r.ok = true;
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream in(out_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    return r;
}

// The chapter of about the given number of pages, as a groff document.
std::string input_file(int pages) {
    std::string path = work_dir + "/chapter" + std::to_string(pages) + ".tr";
    if (std::filesystem::exists(path))
        return path;
    static const char *vocabulary[] = {
        "composition",   "paragraph", "typesetting", "the",      "of",         "and",       "column",
        "justification", "frame",     "hyphenation", "page",     "measure",    "with",      "a",
        "through",       "interline", "spacing",     "document", "publishing", "character", "between",
        "which",         "letters",   "words",       "width",    "is",         "text",      "automatically"};
    const int nv = sizeof vocabulary / sizeof *vocabulary;
    // 60 words a paragraph on average: 8.4 of them fill a page of 10 point
    // on 12 over 4.5 by 9 inches.
    const int paras_per_ten_pages = 84;
    std::ofstream f(path);
    f << ".ll 4.5i\n.pl 9i\n.ps 10\n.vs 12p\n";
    uint32_t x = 12345;
    for (int i = 0; i < pages * paras_per_ten_pages / 10; i++) {
        int kind = i % 3;
        f << (kind == 0 ? ".ad l\n" : ".ad b\n") << (kind == 2 ? ".hy 1\n" : ".nh\n");
        int n = 20 + (int)((x >> 8) % 80);
        for (int k = 0; k < n; k++) {
            x = x * 1103515245u + 12345;
            if (k)
                f << ' ';
            f << vocabulary[(x >> 16) % nv];
        }
        f << ".\n.br\n";
    }
    return path;
}

int count_lines(const std::string &text, bool (*is_page)(const std::string &)) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += is_page(line) ? 1 : 0;
    return n;
}

struct Figure {
    int pages = 0;
    double seconds = 0, composing = 0;
    long peak_kb = 0;
    double cpu = 0;     // the least processor time of the runs
    long loaded_kb = 0; // the peak before composing: the program with its text
};
std::map<std::string, std::map<int, Figure>> figures; // side -> pages asked -> figure

void report(benchmark::State &state, const Figure &f) {
    state.counters["pages"] = f.pages;
    state.counters["pages/s"] = f.seconds > 0 ? f.pages / f.seconds : 0;
    state.counters["peak_MB"] = (double)f.peak_kb / 1024.0;
    state.counters["cpu_s"] = f.cpu;
}

void keep_best(Figure &f, const Figure &run) {
    double cpu = f.cpu > 0 && f.cpu < run.cpu ? f.cpu : run.cpu;
    if (f.seconds == 0 || run.seconds < f.seconds)
        f = run;
    f.cpu = cpu;
}

void ours(benchmark::State &state, const char *side, const char *mode) {
    int asked = (int)state.range(0);
    std::string input = input_file(asked);
    Figure f;
    for (auto _ : state) {
        Run r = run_process({self_path, mode, input, program_dir}, work_dir + "/ours.out");
        int pages = 0, swapped = 0;
        long loaded_kb = 0;
        double composing = 0;
        if (!r.ok || sscanf(r.out.c_str(), "pages %d composing %lf swapped %d loaded %ld", &pages, &composing,
                            &swapped, &loaded_kb) != 4) {
            state.SkipWithError("the composing process failed");
            return;
        }
        keep_best(f, Figure{pages, r.seconds, composing, r.peak_kb, r.cpu, loaded_kb});
    }
    figures[side][asked] = f;
    report(state, f);
    state.counters["composing_s"] = f.composing;
}

void BM_Ours(benchmark::State &state) {
    ours(state, "ours", "--compose");
}

// The same chapter with headers, footers, a caption and two numbering levels.
void BM_OursGenerated(benchmark::State &state) {
    ours(state, "ours generated", "--compose-generated");
}

void groff(benchmark::State &state, const char *side, std::vector<std::string> args,
           bool (*is_page)(const std::string &)) {
    int asked = (int)state.range(0);
    args.insert(args.begin(), "/usr/bin/groff");
    args.push_back(input_file(asked));
    Figure f;
    for (auto _ : state) {
        Run r = run_process(args, work_dir + "/groff.out");
        if (!r.ok) {
            state.SkipWithError("groff did not run");
            return;
        }
        keep_best(f, Figure{count_lines(r.out, is_page), r.seconds, 0, r.peak_kb, r.cpu, 0});
    }
    figures[side][asked] = f;
    report(state, f);
}

void BM_GroffZ(benchmark::State &state) {
    groff(state, "groff -Z", {"-Z", "-Tps"},
          [](const std::string &l) { return l.size() > 1 && l[0] == 'p' && isdigit((unsigned char)l[1]); });
}
void BM_GroffPs(benchmark::State &state) {
    groff(state, "groff -Tps", {"-Tps"}, [](const std::string &l) { return l.rfind("%%Page: ", 0) == 0; });
}

BENCHMARK(BM_Ours)->Arg(300)->Arg(1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursGenerated)->Arg(300)->Arg(1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroffZ)->Arg(300)->Arg(1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroffPs)->Arg(300)->Arg(1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

int make_work_dir() {
    char tmpl[] = "/tmp/benchcomposeXXXXXX";
    if (!mkdtemp(tmpl))
        return 0;
    work_dir = tmpl;
    mkdir((work_dir + "/win").c_str(), 0700);
    setenv("MIRVO_WINDIR", (work_dir + "/win").c_str(), 1);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self_path = n > 0 ? std::string(self, (size_t)n) : argv[0];
    if (argc == 4 && (strcmp(argv[1], "--compose") == 0 || strcmp(argv[1], "--compose-generated") == 0)) {
        program_dir = argv[3];
        std::string input = argv[2];
        work_dir = input.substr(0, input.rfind('/'));
        setenv("MIRVO_WINDIR", (work_dir + "/win").c_str(), 1);
        return compose_process(input, strcmp(argv[1], "--compose-generated") == 0);
    }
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
    if (!make_work_dir()) {
        fprintf(stderr, "bench_compose: no temporary folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
    printf("\nwhole processes on the same input, best of the runs (wall, and processor time: user + system, "
           "each the least; %s/ENVIRON.WID, lmwin's memory set-up):\n",
           program_dir.c_str());
    for (int asked : {300, 1000}) {
        const Figure &o = figures["ours"][asked];
        if (o.seconds <= 0)
            continue;
        printf("  ~%d pages: ours %d pages in %.3f s (%.0f pages/s, composing %.3f s), processor %.3f s "
               "(%.0f pages/s), peak %.1f MB, of which composing added %.1f MB to the loaded text\n",
               asked, o.pages, o.seconds, o.pages / o.seconds, o.composing, o.cpu,
               o.cpu > 0 ? o.pages / o.cpu : 0, o.peak_kb / 1024.0, (o.peak_kb - o.loaded_kb) / 1024.0);
        const Figure &gen = figures["ours generated"][asked];
        if (gen.seconds > 0)
            printf("      with headers, footers, a caption and two numbering levels: %d pages in %.3f s "
                   "(%.0f pages/s); "
                   "its rate / the plain rate: %.2f\n",
                   gen.pages, gen.seconds, gen.pages / gen.seconds,
                   (gen.pages / gen.seconds) / (o.pages / o.seconds));
        for (const char *side : {"groff -Z", "groff -Tps"}) {
            const Figure &g = figures[side][asked];
            if (g.seconds <= 0)
                continue;
            printf(
                "      %-10s %d pages in %.3f s (%.0f pages/s), processor %.3f s, peak %.1f MB; our rate / "
                "its rate: %.2f wall, %.2f processor\n",
                side, g.pages, g.seconds, g.pages / g.seconds, g.cpu, g.peak_kb / 1024.0,
                (o.pages / o.seconds) / (g.pages / g.seconds),
                o.cpu > 0 && g.cpu > 0 ? (o.pages / o.cpu) / (g.pages / g.cpu) : 0);
        }
    }
    return 0;
}
