// Painting one page of a long chapter (the composition benchmark's
// paragraphs: ragged and justified, 10 point on 12, 4.5 inches wide, 9-inch
// pages, about 300 pages) on a 1024 x 768 screen workstation at Normal and
// Reduced view, and Ghostscript rasterising the same page of groff's
// PostScript of the same text at the same resolution; the run ends with the
// ratio of the times. The program directory is the build's, or the one
// named by the first argument.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "compose/fonts.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "dos/dos.h"
#include "lmwinlib/vdi_ws.h"
#include "render/colour.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/textrun.h"
#include "render/view.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// POSIX leaves this declaration to the program. run() passes it on so that the child processes
// inherit the environment.
extern char **environ;

namespace {

const int PARAS = 2400;
// Ghostscript and the printed messages count from 1, so there this page is 151.
const int PAGE = 150; // the page painted (from 0)
const uint16_t ROMAN_FACE = 14;
std::string program_dir = MIRVO_DIST_DIR;
std::string win_dir, work_dir;
std::vector<std::string> paras;
int pages = 0;
// These arrays are indexed by the benchmark argument: 0 for Normal, 1 for Reduced. BM_Paint fills
// ours and dpi, BM_Ghostscript reads dpi and fills gs_time, and main prints the ratios.
double ours[2] = {0, 0}, gs_time[2] = {0, 0};
int dpi[2] = {0, 0};
const char *kView[2] = {"Normal", "Reduced"};

void make_text() {
    static const char *vocabulary[] = {
        "composition",   "paragraph", "typesetting", "the",      "of",         "and",       "column",
        "justification", "frame",     "hyphenation", "page",     "measure",    "with",      "a",
        "through",       "interline", "spacing",     "document", "publishing", "character", "between",
        "which",         "letters",   "words",       "width",    "is",         "text",      "automatically"};
    const int nv = sizeof vocabulary / sizeof *vocabulary;
    // A fixed seed gives the same text in every run, and both contenders set it from paras.
    uint32_t x = 12345;
    for (int i = 0; i < PARAS; i++) {
        std::string s;
        // 20 to 99 words. For the first paragraph 12345 >> 8 is 48, which gives 68 words.
        int n = 20 + (int)((x >> 8) % 80);
        for (int k = 0; k < n; k++) {
            x = x * 1103515245u + 12345;
            if (k)
                s += ' ';
            // The word is picked from the upper bits, because the low bits of such a generator
            // repeat after short periods.
            s += vocabulary[(x >> 16) % nv];
        }
        paras.push_back(s + ".");
    }
}

// Hook called for a text run: it turns the run's font fields into a request to the composer and
// hands the widths and kerning pairs found to the text device. When no font is found, the device
// keeps the tables it had.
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
    mem_ems_init(-1, 0);
    mem_pages_init();
    mem_far_add_segments(2);
    mru_init();
    model_init();
    ts_init();
    MDLHOST host{};
    // Lets the model give composed lines back through the typesetter that made them.
    host.free_lines = [](void *, FARPTR lines) { ts_free_lines(lines); };
    mdl_set_host(&host);
    wid_free(0);
    rnd_font_reset();
    // D: is the program directory, through the [Drives] entry that main writes to WIN.INI before
    // dos_init.
    strcpy(wid_path, "D:\\ENVIRON.WID");
    if (!wid_load() || !wid_table.image)
        return false;
    cp_use_render_fonts();
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR tags[2];
    // tags[0] is ragged and tags[1] justified. Paragraphs take them in turn by i % 2, and ps_file
    // alternates its adjustment in the same way.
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
        // Set after ptag_metrics, so this spacing stands whatever that call computes.
        t.line_spacing = 1600;
        t.hyph_max_lines = 255;
        if (k == 1)
            t.flags |= TAGF_JUSTIFIED;
        tags[k] = ptag_alloc();
        ptag_store(tags[k], &t);
    }
    MEMHANDLE first = 0, prev = 0;
    for (int i = 0; i < PARAS; i++) {
        std::string s = paras[(size_t)i];
        // The end mark is part of the stored text, so it goes in before the size is taken for the
        // allocation.
        s.push_back(TXT_PARA_END);
        MEMHANDLE h = mem_h_alloc(tags[i % 2], (uint32_t)s.size());
        memcpy(mem_lock(h, 1), s.data(), s.size());
        mem_lock(h, 0);
        mem_h_set_type(h, tags[i % 2]);
        mem_h_set_flags(h, TB_CHANGED);
        // Chains the paragraphs in order; only the head of the chain is handed to the file entry
        // below.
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
    // 1200 units make an inch here: 5400 is the 4.5-inch measure and 10800 the 9-inch page height.
    f->x = 1200;
    f->y = 1200;
    f->w = 5400;
    f->h = 10800;
    frame_init_empty(pf);
    // Fetched again after frame_init_empty, and the text fields are set only now, so that call
    // cannot undo them.
    f = frame_host(pf);
    f->kind = FK_TEXT;
    f->file_entry = entry;
    f->saved_y = f->y;
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_host(page)->page_frame = pf;
    ts_chapter = TSCHAPTER{0, 1, 1, 0, 0, 0, 0, -1, 0, 0};
    ts_driver_reset();
    // The first call formats to the end just to count the pages, its answer being an index from 0.
    // The second goes back to the page to paint; a chapter too short for it makes this function
    // return false.
    pages = ts_format_to_page(TS_PAGE_LAST) + 1;
    return ts_format_to_page(PAGE) == PAGE;
}

void set_up_view(int16_t ws) {
    rnd_map_reset();
    rnd_frame_reset();
    view_reset();
    clr_table_init();
    // Clears the whole device first, so takes_runs must be set afterwards. The width and kerning
    // tables arrive through run_font while painting.
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.takes_runs = 1;
    rnd_hooks.run_font = run_font;
    g_view.ws = ws;
    g_view.win[2] = lmw_screen_width();
    g_view.win[3] = lmw_screen_height();
}

void BM_Paint(benchmark::State &state) {
    int which = (int)state.range(0);
    int16_t ws = lmw_screen_handle();
    set_up_view(ws);
    view_apply_zoom(which == 0 ? 100 : ZOOM_WHOLE_PAGE);
    // Rounds to the nearest whole resolution, taking factor 1 as 96 dpi: a factor of 0.66 gives
    // 63.36 and so 63. Ghostscript is then run at this same figure.
    dpi[which] = (int)(96 * g_view.factor + 0.5);
    int16_t all[4] = {0, 0, g_view.win[2], g_view.win[3]};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        view_paint_rect(all);
        // Overwritten on each pass, so the closing summary shows the last paint, not the mean.
        ours[which] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["dpi"] = dpi[which];
    state.SetLabel(kView[which]);
}

int run(const std::vector<std::string> &args, const std::string &out) {
    // posix_spawn wants writable strings. The pointers in argv point into this copy, which must
    // not change until the call is made.
    std::vector<std::string> a = args;
    std::vector<char *> argv;
    for (auto &s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only standard output is redirected: it carries groff's PostScript into the file, while error
    // messages still reach the terminal.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int status = -1;
    // The program must be named by its full path, as posix_spawn does not search PATH. The call
    // waits for the child, which the timing relies on, and only a normal exit with status 0 counts
    // as success.
    int ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 &&
             waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok;
}

std::string ps_file() {
    std::string in = work_dir + "/chapter.tr", ps = work_dir + "/chapter.ps";
    std::ofstream f(in);
    // Repeats the chapter's layout for groff: 4.5-inch lines, 9-inch pages, 10 point on 12, no
    // hyphenation.
    f << ".ll 4.5i\n.pl 9i\n.ps 10\n.vs 12p\n.nh\n";
    for (size_t i = 0; i < paras.size(); i++)
        f << (i % 2 == 0 ? ".ad l\n" : ".ad b\n") << paras[i] << "\n.br\n";
    // Closed before groff starts, or the end of the text could still be in the stream's buffer.
    f.close();
    if (!run({"/usr/bin/groff", "-Tps", in}, ps))
        return "";
    return ps;
}

void BM_Ghostscript(benchmark::State &state) {
    int which = (int)state.range(0);
    // Static, so groff runs once for both views and outside the timed part.
    static std::string ps = ps_file();
    if (ps.empty() || dpi[which] <= 0) {
        state.SkipWithError("groff or the view's resolution is missing");
        return;
    }
    std::string page = std::to_string(PAGE + 1);
    for (auto _ : state) {
        // The time covers starting the process and writing the image as well as the rasterising.
        auto start = std::chrono::steady_clock::now();
        if (!run({"/usr/bin/gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw",
                  "-r" + std::to_string(dpi[which]), "-dFirstPage=" + page, "-dLastPage=" + page,
                  "-sOutputFile=" + work_dir + "/page.ppm", ps},
                 "/dev/null")) {
            state.SkipWithError("ghostscript did not run");
            break;
        }
        gs_time[which] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["dpi"] = dpi[which];
    state.SetLabel(kView[which]);
}

// Painting is registered first because BM_Ghostscript needs the dpi it leaves; if a filter drops
// it, the other is skipped with an error. Real time is needed since Ghostscript's work is done in
// a child, whose processor time is not counted here.
BENCHMARK(BM_Paint)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ghostscript)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && argv[1][0] != '-') {
        program_dir = argv[1];
        // Moves the program name over the directory, so the benchmark library sees only its own
        // options: "bench dir --x" becomes "bench --x".
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    struct stat st;
    if (stat((program_dir + "/ENVIRON.WID").c_str(), &st) != 0) {
        fprintf(stderr, "bench_view: no width table ENVIRON.WID in %s\n", program_dir.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/benchviewXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    work_dir = win_dir = tmpl;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // dos_init runs.
    std::ofstream(win_dir + "/WIN.INI") << "[Drives]\r\nD=" << program_dir << "\r\n";
    setenv("MIRVO_WINDIR", win_dir.c_str(), 1);
    dos_reset();
    dos_init();
    df_host_defaults();
    make_text();
    lmw_screen_set_size(1024, 768);
    if (!build_chapter()) {
        fprintf(stderr, "bench_view: the chapter did not reach page %d\n", PAGE + 1);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // rmdir removes only an empty folder, so the files go first. Those that were never made are
    // passed over.
    for (const char *f : {"/WIN.INI", "/chapter.tr", "/chapter.ps", "/page.ppm"})
        unlink((work_dir + f).c_str());
    rmdir(work_dir.c_str());
    printf("chapter of %d pages, page %d painted\n", pages, PAGE + 1);
    // A view is printed only when both its times exist. With 5 ms against 50 ms the ratio is
    // 10.00, so above 1 our view is the faster.
    for (int i = 0; i < 2; i++)
        if (ours[i] > 0 && gs_time[i] > 0)
            printf(
                "%s view at %d dpi: our page view %.1f ms, Ghostscript %.1f ms; Ghostscript time / our time: "
                "%.2f\n",
                kView[i], dpi[i], ours[i] * 1000, gs_time[i] * 1000, gs_time[i] / ours[i]);
    return 0;
}
