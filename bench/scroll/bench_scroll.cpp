// A line step of the scroll arrows (the picture copied, the uncovered strip
// painted) against a full repaint of the work area, on one page of a long
// composed chapter (the view benchmark's text) on a 1024 x 768 screen
// workstation at Normal view. The run ends with the ratio of the times
// (goal: under a quarter). The program directory is the build's, or the one
// named by the first argument.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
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
#include "edit/drag.h"
#include "edit/edit.h"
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

namespace {

const int PARAS = 2400;
const int PAGE = 150; // the page shown (from 0)
const uint16_t ROMAN_FACE = 14;
std::string program_dir = MIRVO_DIST_DIR;
std::string win_dir;
std::vector<std::string> paras;
// full_time ends as the seconds of the last repaint, step_time as the mean over the steps. Both
// stay 0 when a benchmark filter leaves their function out, and main then prints no ratio.
int pages = 0;
double full_time = 0, step_time = 0;

// Fills paras from a linear congruential generator with a fixed seed, so each run composes the
// same text. A paragraph gets 20 to 99 words: the first has x = 12345, (12345 >> 8) % 80 = 48, so
// 68 words. Words are picked from the high bits of x, since the low bits of such a generator
// repeat after short cycles.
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
    }
}

// Hook that set_up_view installs: finds the font of a run and points the text device at its width
// and kerning tables. When no font is selected the device keeps the tables it had.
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
    // Composed lines belong to the composer, so the model hands them back through ts_free_lines.
    host.free_lines = [](void *, FARPTR lines) { ts_free_lines(lines); };
    mdl_set_host(&host);
    wid_free(0);
    rnd_font_reset();
    // D: is the program directory only through the WIN.INI that main writes, so main has to set
    // that up before this call.
    strcpy(wid_path, "D:\\ENVIRON.WID");
    if (!wid_load() || !wid_table.image)
        return false;
    cp_use_render_fonts();
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR tags[2];
    // Two tags alike but for justification. Paragraphs take them in turn by i % 2, so the text
    // mixes justified and unjustified paragraphs.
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
        // Set after ptag_metrics, so that 1600 stands whatever that call puts in the record.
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
        // The end mark is part of the block: a text of n characters makes a block of n + 1 bytes,
        // with no terminating zero.
        s.push_back(TXT_PARA_END);
        MEMHANDLE h = mem_h_alloc(tags[i % 2], (uint32_t)s.size());
        memcpy(mem_lock(h, 1), s.data(), s.size());
        mem_lock(h, 0);
        mem_h_set_type(h, tags[i % 2]);
        mem_h_set_flags(h, TB_CHANGED);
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
    f->x = 1200;
    f->y = 1200;
    f->w = 5400;
    f->h = 10800;
    frame_init_empty(pf);
    // The frame's address is fetched afresh after frame_init_empty, so the writes below don't rely
    // on the earlier pointer.
    f = frame_host(pf);
    f->kind = FK_TEXT;
    f->file_entry = entry;
    f->saved_y = f->y;
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_host(page)->page_frame = pf;
    ts_chapter = TSCHAPTER{0, 1, 1, 0, 0, 0, 0, -1, 0, 0};
    ts_driver_reset();
    // The result is the number, from 0, of the page reached, hence the + 1 for a count. The second
    // call goes back to the page to be painted and gives another number if the chapter is too
    // short.
    pages = ts_format_to_page(TS_PAGE_LAST) + 1;
    return ts_format_to_page(PAGE) == PAGE;
}

// Both benchmarks start from this same state. The text device is cleared before takes_runs is set,
// and the callers apply the zoom afterwards, once the window has the screen's size.
void set_up_view(int16_t ws) {
    rnd_map_reset();
    rnd_frame_reset();
    view_reset();
    clr_table_init();
    rnd_text_dev = RNDTEXTDEV{};
    rnd_text_dev.takes_runs = 1;
    rnd_hooks.run_font = run_font;
    g_view.ws = ws;
    g_view.win[2] = lmw_screen_width();
    g_view.win[3] = lmw_screen_height();
}

void BM_FullRepaint(benchmark::State &state) {
    set_up_view(lmw_screen_handle());
    view_apply_zoom(100);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        view_paint_rect(g_view.work);
        full_time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

// Line down and line up in turn: each one copy and one strip.
void BM_LineStep(benchmark::State &state) {
    set_up_view(lmw_screen_handle());
    view_apply_zoom(100);
    // A step copies what is already on the screen, so the page has to be painted once before the
    // timing starts.
    view_paint_rect(g_view.work);
    int n = 0;
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Even steps go down and odd ones up, so the view stays within a line of its start and the
        // 20 steps end in as many up as down.
        ed_scroll_command(SCROLL_MSG_ARROWED, (n++ % 2) ? ARROW_LINE_UP : ARROW_LINE_DOWN);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    step_time = n ? total / n : 0;
}

BENCHMARK(BM_FullRepaint)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineStep)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Takes the directory out of the arguments, so the benchmark library sees only its own: "bench
    // dist --flag" becomes "bench --flag". A first argument starting with a dash is left for the
    // library.
    if (argc > 1 && argv[1][0] != '-') {
        program_dir = argv[1];
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    struct stat st;
    if (stat((program_dir + "/ENVIRON.WID").c_str(), &st) != 0) {
        fprintf(stderr, "bench_scroll: no width table ENVIRON.WID in %s\n", program_dir.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/benchscrollXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    win_dir = tmpl;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before dos_init runs.
    std::ofstream(win_dir + "/WIN.INI") << "[Drives]\r\nD=" << program_dir << "\r\n";
    setenv("MIRVO_WINDIR", win_dir.c_str(), 1);
    dos_reset();
    dos_init();
    df_host_defaults();
    make_text();
    // set_up_view reads the window's width and height from the screen, so the size is fixed before
    // any benchmark runs.
    lmw_screen_set_size(1024, 768);
    if (!build_chapter()) {
        fprintf(stderr, "bench_scroll: the chapter did not reach page %d\n", PAGE + 1);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // rmdir removes only an empty directory, so WIN.INI goes first.
    unlink((win_dir + "/WIN.INI").c_str());
    rmdir(win_dir.c_str());
    if (full_time > 0 && step_time > 0)
        printf(
            "page %d at Normal view: full repaint %.2f ms, line step %.2f ms; line step / full repaint: %.3f "
            "(goal: under 0.25)\n",
            PAGE + 1, full_time * 1000, step_time * 1000, step_time / full_time);
    return 0;
}
