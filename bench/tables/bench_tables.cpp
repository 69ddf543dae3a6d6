// Cold composition of a chapter of long tables and footnotes (four-column
// tables of a hundred rows with a heading row repeated in every column,
// body paragraphs between them with two footnotes each, 10 point on 12,
// 4.5 inches wide, 9-inch pages) beside groff setting the same tables and
// notes with tbl and the ms footnote macros (groff -t -ms -Z).
//
// Both sides are whole processes started on one input file, a groff
// document; our composer takes its paragraphs, tables and footnotes from
// it, its tables handed over as the text filters hand them (a definition,
// row markers, a paragraph per row, an end marker). The run ends with pages
// per second and our rate over groff's.
//
// bench_tables [PROGRAM-DIRECTORY] [benchmark options]
// bench_tables --compose FILE PROGRAM-DIRECTORY   (the composing process)
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
#include "compose/table.h"
#include "docfiles/dfhost.h"
#include "docfiles/fltcall.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "foot/foot.h"
#include "hdr/hdr.h"
#include "model/tblimport.h"
#include "model/txtstream.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern char **environ;

namespace {

const uint16_t ROMAN_FACE = 14; // the roman face of the width table
std::string program_dir = MIRVO_DIST_DIR;
std::string self_path;
std::string work_dir;

// ---- the composing process ----

struct Para {
    std::string tag, text;
    bool notes = false;
};

// A footnote reference item holding the note's text.
std::string footnote(const std::string &text) {
    std::string s;
    uint16_t n = (uint16_t)(text.size() + 1);
    s += (char)TXT_ITEM;
    s += (char)(n & 0xFF);
    s += (char)(n >> 8);
    s += (char)ITEM_FOOTREF;
    s += text;
    s += std::string(FOOT_TRAILER_BYTES, '\0');
    s += (char)TXT_ITEM_CLOSE;
    return s;
}

// The paragraphs of the input: ".LP" and a text line (each "\**" in it a
// footnote whose text follows between ".FS" and ".FE"), and tables between
// ".TS" and ".TE" (an options line, a format line, then rows whose cells
// are separated by tabs; the first row is the heading row).
std::vector<Para> read_input(const std::string &path) {
    char names[4][32];
    for (int i = 0; i < 4; i++)
        tbl_marker_name(i, names[i], sizeof names[i]);
    std::vector<Para> out;
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        if (l == ".LP" && i + 1 < lines.size()) {
            std::string text = lines[++i];
            Para p{"", "", false};
            size_t at = 0;
            for (size_t star; (star = text.find("\\**", at)) != std::string::npos; at = star + 3) {
                p.text += text.substr(at, star - at);
                // The note's text: the next .FS ... .FE.
                while (i + 1 < lines.size() && lines[i + 1] != ".FS")
                    i++;
                i++;
                std::string note = i + 1 < lines.size() ? lines[++i] : "";
                if (i + 1 < lines.size() && lines[i + 1] == ".FE")
                    i++;
                p.text += footnote(note);
                p.notes = true;
            }
            p.text += text.substr(at);
            out.push_back(p);
        } else if (l.rfind(".TS", 0) == 0 && i + 2 < lines.size()) {
            i += 2; // options and format
            int columns = 0;
            std::vector<std::vector<std::string>> rows;
            for (i++; i < lines.size() && lines[i] != ".TE"; i++) {
                if (lines[i].rfind(".", 0) == 0)
                    continue; // .TH: the heading rows end
                std::vector<std::string> cells;
                std::stringstream ss(lines[i]);
                for (std::string c; std::getline(ss, c, '\t');)
                    cells.push_back(c);
                columns = std::max(columns, (int)cells.size());
                rows.push_back(cells);
            }
            out.push_back({names[0], "COLUMNS(" + std::to_string(columns) +
                                         "), DIMENSION(IN), HGUTTER(0.1000), VGUTTER(0.0500), BOX(Z_BOX), "
                                         "HGRID(Z_GRID), VGRID(Z_GRID), KEEP(OFF)"});
            std::string tags;
            for (int c = 0; c < columns; c++)
                tags += c ? ", Body Text" : "Body Text";
            for (size_t r = 0; r < rows.size(); r++) {
                if (r < 2)
                    out.push_back({names[r == 0 ? 1 : 2], tags});
                std::string row;
                for (size_t c = 0; c < rows[r].size(); c++)
                    row += (c ? ", " : "") + rows[r][c];
                out.push_back({"", row});
            }
            out.push_back({names[3], ""});
        }
    }
    return out;
}

// The paragraphs handed over through the filters' call-backs; gives the
// first block of the chain.
MEMHANDLE import(const std::vector<Para> &paras) {
    MEMHANDLE head = flt_cb_lt_alloc();
    static uint16_t context[3];
    flt_cb_ld_init(context);
    MEMHANDLE prev = head;
    for (const Para &p : paras) {
        uint16_t n = flt_cb_tn_alloc(0, (uint16_t)(p.text.size() + 1));
        uint8_t *t = n ? flt_cb_gt_txsgm(n) : nullptr;
        if (!t)
            return 0;
        memcpy(t, p.text.data(), p.text.size());
        t[p.text.size()] = TXT_PARA_END;
        flt_cb_ld_comp(n, p.tag.c_str());
        prev = flt_cb_ld_shrin(prev, n, (uint16_t)(p.text.size() + 1));
        if (p.notes)
            mem_h_set_flags(n, (uint16_t)(mem_h_flags(n) | TB_FOOTREFS));
        if (context[0])
            return 0;
    }
    MEMHANDLE first = flt_cb_ld_exit(head);
    flt_callbacks_reset();
    return first;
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

int compose_process(const std::string &input) {
    dos_reset();
    dos_init();
    dos_map_drive(3, program_dir.c_str()); // D: the program directory
    dos_map_drive(4, work_dir.c_str());    // E: a scratch folder
    df_host_defaults();
    if (!lmwin_memory()) {
        fprintf(stderr, "bench_tables: the memory set-up failed\n");
        return 1;
    }
    model_init();
    ts_init();
    MDLHOST host{};
    host.free_lines = [](void *, FARPTR lines) { ts_free_lines(lines); };
    mdl_set_host(&host);
    strcpy(wid_path, "D:\\ENVIRON.WID");
    if (wid_load() == 0 || !wid_table.image) {
        fprintf(stderr, "bench_tables: the width table did not load\n");
        return 1;
    }
    cp_use_render_fonts();
    tag_list = &tag_lists[TAGLIST_BODY];
    TAGREC t{};
    t.font_id = ROMAN_FACE;
    t.point_size = 10;
    t.style = 1;
    t.norm_space = 1000;
    t.min_space = 667;
    t.max_space = 2000;
    ptag_metrics(&t);
    t.line_spacing = 1600; // 12 points
    t.flags |= TAGF_JUSTIFIED;
    strcpy(t.name, "Body Text");
    NEARPTR body = ptag_alloc();
    ptag_store(body, &t);
    tag_lists[TAGLIST_BODY].first = body;
    tag_lists[TAGLIST_BODY].deflt = body;
    ts_table_install();
    tbl_import_install();
    hdr_install();
    foot_install();
    std::vector<Para> paras = read_input(input);
    MEMHANDLE first = import(paras);
    if (!first) {
        fprintf(stderr, "bench_tables: the text did not import\n");
        return 1;
    }
    // One page whose page frame (4.5 x 9 inches) shows the chapter's text
    // file; the driver adds the pages the text needs.
    chapter_flags = 0x0020 | CHF_FOOTNOTES;
    memset(chapter_set.foot_words, 0, sizeof chapter_set.foot_words);
    memset(chapter_set.foot_texts, 0, sizeof chapter_set.foot_texts);
    strcpy(chapter_set.foot_texts[0], "#.");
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
    ts_driver_reset();
    auto start = std::chrono::steady_clock::now();
    int pages = ts_format_to_page(TS_PAGE_LAST) + 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("pages %d composing %.6f\n", pages, seconds);
    mem_overflow_close();
    return 0;
}

// ---- the measuring process ----

struct Run {
    double seconds = 0;
    double cpu = 0; // processor time, user and system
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

// The chapter of the given number of tables, as a groff document.
std::string input_file(int tables) {
    std::string path = work_dir + "/tables" + std::to_string(tables) + ".tr";
    if (std::filesystem::exists(path))
        return path;
    static const char *vocabulary[] = {"table",  "cell",  "row",   "column", "gutter", "heading", "straddle",
                                       "rule",   "tint",  "width", "of",     "the",    "and",     "a",
                                       "number", "total", "note",  "page",   "text",   "frame"};
    const int nv = sizeof vocabulary / sizeof *vocabulary;
    uint32_t x = 12345;
    auto words = [&](int n) {
        std::string s;
        for (int k = 0; k < n; k++) {
            x = x * 1103515245u + 12345;
            if (k)
                s += ' ';
            s += vocabulary[(x >> 16) % nv];
        }
        return s;
    };
    std::ofstream f(path);
    f << ".nr PS 10\n.nr VS 12\n.nr LL 4.5i\n.pl 9i\n";
    for (int t = 0; t < tables; t++) {
        f << ".LP\n" << words(40) << "\\** " << words(30) << "\\** " << words(20) << ".\n";
        f << ".FS\n" << words(25) << ".\n.FE\n.FS\n" << words(12) << ".\n.FE\n";
        f << ".TS H\nallbox;\nl l l l.\n";
        for (int r = 0; r < 100; r++) {
            for (int c = 0; c < 4; c++)
                f << (c ? "\t" : "") << (r == 0 ? "Heading" : words(1 + (int)((x >> 8) % 2)));
            f << "\n";
            if (r == 0)
                f << ".TH\n";
        }
        f << ".TE\n";
    }
    return path;
}

struct Figure {
    int pages = 0;
    double seconds = 0, composing = 0, cpu = 0;
};
std::map<std::string, std::map<int, Figure>> figures; // side -> tables -> figure

void keep_best(Figure &f, const Figure &run) {
    if (f.seconds == 0 || run.seconds < f.seconds)
        f = run;
}

void report(benchmark::State &state, const Figure &f) {
    state.counters["pages"] = f.pages;
    state.counters["pages/s"] = f.seconds > 0 ? f.pages / f.seconds : 0;
    state.counters["cpu_s"] = f.cpu;
}

void BM_Ours(benchmark::State &state) {
    int tables = (int)state.range(0);
    std::string input = input_file(tables);
    Figure f;
    for (auto _ : state) {
        Run r = run_process({self_path, "--compose", input, program_dir}, work_dir + "/ours.out");
        int pages = 0;
        double composing = 0;
        if (!r.ok || sscanf(r.out.c_str(), "pages %d composing %lf", &pages, &composing) != 2) {
            state.SkipWithError("the composing process failed");
            return;
        }
        keep_best(f, Figure{pages, r.seconds, composing, r.cpu});
    }
    figures["ours"][tables] = f;
    report(state, f);
    state.counters["composing_s"] = f.composing;
}

// tbl and groff's formatter on the same tables: pages counted from the
// page commands of the intermediate output.
void BM_TblGroffZ(benchmark::State &state) {
    int tables = (int)state.range(0);
    std::string input = input_file(tables);
    Figure f;
    for (auto _ : state) {
        Run r = run_process({"/usr/bin/groff", "-t", "-ms", "-Z", "-Tps", input}, work_dir + "/groff.out");
        if (!r.ok) {
            state.SkipWithError("groff did not run");
            return;
        }
        std::istringstream in(r.out);
        int pages = 0;
        for (std::string line; std::getline(in, line);)
            pages += line.size() > 1 && line[0] == 'p' && isdigit((unsigned char)line[1]) ? 1 : 0;
        keep_best(f, Figure{pages, r.seconds, 0, r.cpu});
    }
    figures["groff"][tables] = f;
    report(state, f);
}

BENCHMARK(BM_Ours)->Arg(20)->Arg(60)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TblGroffZ)->Arg(20)->Arg(60)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

int make_work_dir() {
    char tmpl[] = "/tmp/benchtablesXXXXXX";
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
    if (argc == 4 && strcmp(argv[1], "--compose") == 0) {
        program_dir = argv[3];
        std::string input = argv[2];
        work_dir = input.substr(0, input.rfind('/'));
        setenv("MIRVO_WINDIR", (work_dir + "/win").c_str(), 1);
        return compose_process(input);
    }
    if (argc > 1 && argv[1][0] != '-') {
        program_dir = argv[1];
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    struct stat st;
    if (stat((program_dir + "/ENVIRON.WID").c_str(), &st) != 0) {
        fprintf(stderr, "bench_tables: no width table ENVIRON.WID in %s\n", program_dir.c_str());
        return 1;
    }
    if (!make_work_dir()) {
        fprintf(stderr, "bench_tables: no temporary folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
    printf("\nwhole processes on the same input, best of the runs (%s/ENVIRON.WID):\n", program_dir.c_str());
    for (int tables : {20, 60}) {
        const Figure &o = figures["ours"][tables];
        const Figure &g = figures["groff"][tables];
        if (o.seconds <= 0 || g.seconds <= 0)
            continue;
        printf(
            "  %d tables: ours %d pages in %.3f s (%.0f pages/s, composing %.3f s); groff -t -ms -Z %d pages "
            "in %.3f s (%.0f pages/s); our rate / its rate: %.2f\n",
            tables, o.pages, o.seconds, o.pages / o.seconds, o.composing, g.pages, g.seconds,
            g.pages / g.seconds, (o.pages / o.seconds) / (g.pages / g.seconds));
    }
    return 0;
}
