// Printing a long chapter (the composition benchmark's paragraphs: ragged
// and justified, 10 point on 12, 4.5 inches wide, 9-inch pages) to a
// PostScript file through the print job, beside groff writing PostScript of
// the same text; pages a second each and their ratio. Then the memory the
// job takes (the growth of the peak resident size while printing) for a
// chapter of about 300 and one of about 1,000 pages, each in a process of
// its own. The program directory is the build's, or the one named by the
// first argument.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "compose/fonts.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "model/page.h"
#include "render/colour.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/prtjob.h"
#include "render/textrun.h"
#include "render/view.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"
#include "win/kernel.h"
#include "win/printer.h"

// Composes a synthetic chapter, prints it to a PostScript file and sets the speed against groff on
// the same text. main maps D to the program directory and E to a temporary folder through WIN.INI,
// has memory_report fork a child for each chapter size, and only then builds its own chapter for
// the timed benchmarks. The steps share globals: make_text fills paras, build_chapter composes
// them and sets pages, set_up_print clears and fills the print state, and the benchmarks leave
// their last times for the closing ratio.
extern char **environ;

namespace {

int g_paras = 2400; // about 300 pages
const uint16_t ROMAN_FACE = 14;
std::string program_dir = MIRVO_DIST_DIR;
std::string win_dir, work_dir;
std::vector<std::string> paras;
int pages = 0;
double ours = 0, groff_time = 0;
int groff_pages = 0;

// Appends to paras, so the list must be empty at the start. The seed is fixed, which gives the
// same text in any process for the same g_paras, so groff and our job get equal work.
void make_text() {
    static const char *vocabulary[] = {
        "composition",   "paragraph", "typesetting", "the",      "of",         "and",       "column",
        "justification", "frame",     "hyphenation", "page",     "measure",    "with",      "a",
        "through",       "interline", "spacing",     "document", "publishing", "character", "between",
        "which",         "letters",   "words",       "width",    "is",         "text",      "automatically"};
    const int nv = sizeof vocabulary / sizeof *vocabulary;
    uint32_t x = 12345;
    for (int i = 0; i < g_paras; i++) {
        std::string s;
        // Between 20 and 99 words, from the number left by the paragraph before; the first has 20
        // + (12345 >> 8) % 80 = 68.
        int n = 20 + (int)((x >> 8) % 80);
        for (int k = 0; k < n; k++) {
            x = x * 1103515245u + 12345;
            if (k)
                s += ' ';
            s += vocabulary[(x >> 16) % nv];
        }
        paras.push_back(s + ".");
    }
}

void run_font(const RUNREC *r) {
    TSFONTREQ req{r->font_slot, r->font_size, (uint16_t)(r->tflags & ~RUNT_OWN_DATA),
                  r->colour,    r->attr6,     r->attr7};
    TSFONT f{};
    if (!cp_font_select(nullptr, &req, &f))
        return;
    rnd_text_dev.widths = f.widths;
    rnd_text_dev.kern = f.kern;
    rnd_text_dev.kern_bytes = f.kern_bytes;
}

// The chapter, composed up to the page painted.
bool build_chapter() {
    alert_rec_install(0);
    near_heap_init();
    // Long chapters need the expanded-memory region; the 300-page one
    // fits without it, as the view benchmark sets it.
    mem_ems_init(g_paras > 2400 ? 0 : -1, 0);
    mem_pages_init();
    mem_far_add_segments(8);
    mru_init();
    model_init();
    ts_init();
    MDLHOST host{};
    host.free_lines = [](void *, FARPTR lines) { ts_free_lines(lines); };
    mdl_set_host(&host);
    wid_free(0);
    rnd_font_reset();
    strcpy(wid_path, "D:\\ENVIRON.WID");
    if (!wid_load() || !wid_table.image)
        return false;
    cp_use_render_fonts();
    tag_list = &tag_lists[TAGLIST_BODY];
    // One tag is ragged and one justified; paragraph i takes tag i % 2, the same split groff gets
    // from .ad l and .ad b.
    NEARPTR tags[2];
    for (int k = 0; k < 2; k++) {
        TAGREC t{};
        t.font_id = ROMAN_FACE;
        t.point_size = 10;
        t.style = 1;
        t.colour = 1;
        t.norm_space = 1000;
        t.min_space = 667;
        t.max_space = 2000;
        ptag_metrics(&t);
        t.line_spacing = 1600;
        t.hyph_max_lines = 255;
        if (k == 1)
            t.flags |= TAGF_JUSTIFIED;
        tags[k] = ptag_alloc();
        ptag_store(tags[k], &t);
    }
    MEMHANDLE first = 0, prev = 0;
    for (int i = 0; i < g_paras; i++) {
        std::string s = paras[(size_t)i];
        s.push_back(TXT_PARA_END);
        MEMHANDLE h = mem_h_alloc(tags[i % 2], (uint32_t)s.size());
        void *text = h ? mem_lock(h, 1) : nullptr;
        if (!text)
            return false;
        memcpy(text, s.data(), s.size());
        mem_lock(h, 0);
        mem_h_set_type(h, tags[i % 2]);
        mem_h_set_flags(h, TB_CHANGED);
        // The handles form a chain in text order; only the first is kept, for the file entry below
        // to start from.
        if (prev)
            mem_h_link_after(prev, h);
        else
            first = h;
        prev = h;
    }
    chapter_flags = 0x0020;
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = first;
    NEARPTR pf = pool_take_box();
    FRAMEREC *f = frame_host(pf);
    // Positions and sizes are in 1/1200 inch: 5400 is 4.5 inches and 10800 is 9.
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
    // The call answers the index of the last page reached, so one is added for the count. A single
    // page is taken as failure.
    pages = ts_format_to_page(TS_PAGE_LAST) + 1;
    return pages > 1;
}

int16_t page_index_of(NEARPTR page) {
    int16_t i = 0;
    // The limit keeps the index within 16 bits and ends the walk even if the list were to loop.
    for (NEARPTR p = page_list; p && i < 32000; p = page_host(p)->next, i++)
        if (p == page)
            return i;
    return -1;
}

int16_t make_current(int16_t index) {
    // Both tests are needed: the composer must have reached the index asked for, and the current
    // page must stand at that place in the list.
    return ts_format_to_page(index, 0, 0) == index && page_index_of(cur_page) == index ? 1 : 0;
}

int16_t current_index(void) {
    int16_t i = page_index_of(cur_page);
    return i < 0 ? 0 : i;
}

void set_up_print() {
    rnd_map_reset();
    rnd_frame_reset();
    view_reset();
    clr_table_init();
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.takes_runs = 1;
    rnd_text_dev.end_mark = 1;
    rnd_hooks.run_font = run_font;
    rnd_page_record_w = 10200;
    rnd_page_record_h = 13200;
    // Cleared before its fields are set, as is prt_state below; anything put in either before this
    // call is lost.
    prt_host = PRTHOST{};
    prt_host.make_page_current = make_current;
    prt_host.current_page_index = current_index;
    prt_state = PRTSTATE{};
    prt_state.port_kind = 6;
    // All pages, one copy, as the Print dialog leaves them.
    prt_state.range_kind = PRT_RANGE_ALL;
    prt_state.from_page = 0;
    prt_state.to_page = 9998;
    prt_state.copies = 1;
    std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "D:\\BENCH.PRN");
    WIN_PSSETTINGS s{1, 1, 1, 100, 600, 1, 2, 1};
    win_ps_settings_write(WIN_PS_DEVICE, WIN_PORT_FILE, &s);
}

// Prints the whole chapter; seconds taken.
double print_chapter() {
    auto start = std::chrono::steady_clock::now();
    prt_for_each_chapter(PRT_OP_PRINT);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Print(benchmark::State &state) {
    for (auto _ : state)
        ours = print_chapter();
    state.counters["pages"] = pages;
}

double cpu_now() {
    struct timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

double wall_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Answers 1 only for a program that started and ended with code 0. posix_spawn does not search the
// path, so the first argument must be a full path name.
int run(const std::vector<std::string> &args, const std::string &out) {
    std::vector<std::string> a = args;
    std::vector<char *> argv;
    for (auto &s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int status = -1;
    int ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 &&
             waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok;
}

// groff -Tps once on the paragraphs; its pages, wall and processor time.
int groff_once(double *wall, double *cpu) {
    std::string in = work_dir + "/chapter.tr", ps = work_dir + "/groff.ps";
    {
        // The inner block closes the file, and so writes out its buffer, before groff reads it.
        std::ofstream f(in);
        // The same measure, page length, type size and leading as the chapter built above; .nh
        // keeps groff from hyphenating.
        f << ".ll 4.5i\n.pl 9i\n.ps 10\n.vs 12p\n.nh\n";
        for (size_t i = 0; i < paras.size(); i++)
            f << (i % 2 == 0 ? ".ad l\n" : ".ad b\n") << paras[i] << "\n.br\n";
    }
    struct rusage u0 {};
    struct rusage u1 {};
    // The kernel adds up the time of the children waited for so far, the memory child included, so
    // groff's share is the difference of two readings.
    getrusage(RUSAGE_CHILDREN, &u0);
    double start = wall_now();
    if (!run({"/usr/bin/groff", "-Tps", in}, ps))
        return 0;
    *wall = wall_now() - start;
    getrusage(RUSAGE_CHILDREN, &u1);
    auto secs = [](const struct rusage &u) {
        return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
               u.ru_stime.tv_usec / 1e6;
    };
    *cpu = secs(u1) - secs(u0);
    int n = 0;
    std::ifstream g(ps);
    // The last match wins, so a count at the end of the file would replace an earlier "(atend)",
    // which atoi reads as 0.
    for (std::string line; std::getline(g, line);)
        if (line.rfind("%%Pages: ", 0) == 0)
            n = std::atoi(line.c_str() + 9);
    return n;
}

void BM_Groff(benchmark::State &state) {
    std::string in = work_dir + "/chapter.tr", ps = work_dir + "/groff.ps";
    std::ofstream f(in);
    f << ".ll 4.5i\n.pl 9i\n.ps 10\n.vs 12p\n.nh\n";
    for (size_t i = 0; i < paras.size(); i++)
        f << (i % 2 == 0 ? ".ad l\n" : ".ad b\n") << paras[i] << "\n.br\n";
    f.close();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!run({"/usr/bin/groff", "-Tps", in}, ps)) {
            state.SkipWithError("groff did not run");
            break;
        }
        groff_time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::ifstream g(ps);
    for (std::string line; std::getline(g, line);)
        if (line.rfind("%%Pages: ", 0) == 0)
            groff_pages = std::atoi(line.c_str() + 9);
}

BENCHMARK(BM_Print)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Wall time, because groff runs in a child process and this process's own processor time would
// leave it out.
BENCHMARK(BM_Groff)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peak never falls, so the difference of two readings shows only growth beyond the earlier
// peak, not memory taken and given back below it.
long peak_kb() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool setup_chapter() {
    make_text();
    if (!build_chapter())
        return false;
    set_up_print();
    return true;
}

// A child process: composes a chapter of n paragraphs, prints it, and
// writes "pages growth-in-KB peak-KB wall cpu" to the pipe, the times those
// of composing and printing the chapter from its text.
void memory_child(int paragraphs, int fd) {
    g_paras = paragraphs;
    double wall0 = wall_now(), cpu0 = cpu_now();
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which could
    // otherwise be written twice.
    if (!setup_chapter())
        _exit(1);
    print_chapter(); // the first job's one-time costs
    // Taken between the first job and the next two, so the times cover composing and one printing,
    // and the later jobs count only for memory.
    double wall = wall_now() - wall0, cpu = cpu_now() - cpu0;
    long before = peak_kb();
    print_chapter();
    print_chapter();
    long after = peak_kb();
    dprintf(fd, "%d %ld %ld %f %f\n", pages, after - before, after, wall, cpu);
    _exit(0);
}

void memory_report() {
    for (int paragraphs : {2400, 8000}) {
        int p[2];
        if (pipe(p) != 0)
            return;
        pid_t pid = fork();
        if (pid == 0) {
            close(p[0]);
            memory_child(paragraphs, p[1]);
        }
        // Without this the parent would hold a write end itself, and the read would wait forever
        // if the child ended without writing.
        close(p[1]);
        char buf[128] = "";
        // One byte is held back and the buffer starts as zeros, so the text ends in a null for
        // sscanf.
        ssize_t n = read(p[0], buf, sizeof buf - 1);
        close(p[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        int np = 0;
        long growth = 0, peak = 0;
        double wall = 0, cpu = 0;
        if (n > 0 && std::sscanf(buf, "%d %ld %ld %lf %lf", &np, &growth, &peak, &wall, &cpu) == 5) {
            printf(
                "chapter of %d pages: peak resident size %ld KB, grown by %ld KB over two more print jobs\n",
                np, peak, growth);
            // groff -Tps on the same paragraphs, timed alike.
            std::vector<std::string> saved = paras;
            // make_text appends, so the list is emptied first. Both it and g_paras are put back
            // below, since main builds its own chapter from them afterwards.
            paras.clear();
            g_paras = paragraphs;
            make_text();
            double gwall = 0, gcpu = 0;
            int gpages = groff_once(&gwall, &gcpu);
            paras = saved;
            g_paras = 2400;
            if (gpages > 0 && wall > 0 && cpu > 0)
                printf("  composed and printed in %.3f s, processor %.3f s; groff -Tps %d pages in %.3f s, "
                       "processor %.3f s; our rate / groff's: %.2f wall, %.2f processor\n",
                       wall, cpu, gpages, gwall, gcpu, (np / wall) / (gpages / gwall),
                       (np / cpu) / (gpages / gcpu));
        } else
            printf("chapter of %d paragraphs: the memory run failed\n", paragraphs);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && argv[1][0] != '-') {
        program_dir = argv[1];
        // Moves the program name over the directory, so that the benchmark library sees only its
        // own arguments: "bench_print dist --x" becomes "bench_print --x" with argc 2.
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    struct stat st;
    if (stat((program_dir + "/ENVIRON.WID").c_str(), &st) != 0) {
        fprintf(stderr, "bench_print: no width table ENVIRON.WID in %s\n", program_dir.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/benchprintXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    work_dir = win_dir = tmpl;
    // The temporary stream closes at the end of the statement, so the drive table is on disk
    // before dos_init runs.
    std::ofstream(win_dir + "/WIN.INI") << "[Drives]\r\nD=" << program_dir << "\r\nE=" << work_dir << "\r\n";
    setenv("MIRVO_WINDIR", win_dir.c_str(), 1);
    dos_reset();
    dos_init();
    df_host_defaults();
    memory_report();
    if (!setup_chapter()) {
        fprintf(stderr, "bench_print: the chapter was not composed\n");
        return 1;
    }
    // Must follow setup_chapter, which clears prt_state and names a file on D; on E the output
    // lands in the work folder, where the size is read and the files are removed.
    std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "E:\\BENCH.PRN");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    struct stat ps {};
    std::string printed = stat((work_dir + "/BENCH.C00").c_str(), &ps) == 0
                              ? std::to_string(static_cast<long>(ps.st_size) / 1024) + " KB of PostScript"
                              : "no print file";
    // BENCH_PRINT_KEEP names a file that keeps the PostScript, to compare.
    if (const char *keep = getenv("BENCH_PRINT_KEEP"))
        std::rename((work_dir + "/BENCH.C00").c_str(), keep);
    for (const char *f : {"/WIN.INI", "/chapter.tr", "/groff.ps", "/BENCH.C00"})
        unlink((work_dir + f).c_str());
    rmdir(work_dir.c_str());
    // A time still at 0 means its benchmark was filtered out or did not run, and it would be a
    // divisor here.
    if (ours > 0 && groff_time > 0 && groff_pages > 0)
        printf(
            "chapter of %d pages printed (%s): %.1f pages/s; groff -Tps, %d pages: %.1f pages/s; our rate / "
            "groff's: %.2f\n",
            pages, printed.c_str(), pages / ours, groff_pages, groff_pages / groff_time,
            (pages / ours) / (groff_pages / groff_time));
    return 0;
}
