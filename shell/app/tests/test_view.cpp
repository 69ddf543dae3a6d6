// The page view inside the running program: after a headless start-up a
// probe window builds a chapter through the document model; the input
// script turns its pages with the tool command, switches between Normal and
// Reduced view and the spread, and writes each view to PNG. The pictures
// are compared with golden ones, and frames, boxes, rules and backgrounds
// are looked for at the pixels the mapping gives them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compose/driver.h"
#include "dos/dos.h"
#include "lmwin/app.h"
#include "lmwin/ui.h"
#include "lmwin_here.h"
#include "lmwinlib/vdi_ws.h"
#include "model/model.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/view.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

struct Probe {
    bool built = false;
    int pages = 0;
    // Pixels at mapped places of the first page in Normal view.
    bool checked = false;
    int32_t background = -1, box_edge = -1, box_inside = -1, rule = -1, outside = -1;
    int16_t percent = 0;
} probe;

NEARPTR g_boxed = 0;

NEARPTR make_tag(uint8_t size, const RULEBLOCK *rules) {
    TAGREC t{};
    t.font_slot = 14;
    t.point_size = size;
    t.colour = 1; // black
    t.style = 1;
    t.norm_space = 1000;
    t.d_norm_space = 60;
    t.d_min_space = 30;
    t.d_max_space = 120;
    t.line_spacing = (uint16_t)(size * 1200 / 72 * 8 * 6 / 5);
    t.hyph_max_lines = 255;
    if (rules)
        memcpy(t.rules, rules, sizeof *rules);
    NEARPTR tag = ptag_alloc();
    if (tag)
        ptag_store(tag, &t);
    return tag;
}

MEMHANDLE para(const std::string &text, NEARPTR tag) {
    std::string b = text + (char)TXT_PARA_END;
    MEMHANDLE h = mem_h_alloc(tag, (uint32_t)b.size());
    if (!h)
        return 0;
    memcpy(mem_lock(h, 1), b.data(), b.size());
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    mem_h_set_flags(h, TB_CHANGED);
    return h;
}

std::string words(int n, unsigned seed) {
    static const char *kWords[] = {"page",    "frame", "ruling", "line",  "text", "column", "view",   "zoom",
                                   "chapter", "tag",   "box",    "point", "size", "rule",   "layout", "grid"};
    std::string s;
    for (int i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        if (i)
            s += ' ';
        s += kWords[(seed >> 16) % 16];
    }
    return s;
}

NEARPTR new_frame(int16_t x, int16_t y, int16_t w, int16_t h) {
    NEARPTR f = pool_take_box();
    if (!f)
        return 0;
    FRAMEREC *r = frame_host(f);
    r->x = x;
    r->y = y;
    r->w = w;
    r->h = h;
    frame_init_empty(f);
    frame_host(f)->saved_y = y;
    frame_attr(f)->columns = 1;
    frame_recalc_columns(f);
    return f;
}

// A letter-size, double-sided chapter: a heading with rules above and
// below, body paragraphs over three pages, and on the first page a framed
// box with a solid background.
void build_chapter() {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    chapter_flags = 0x0020 | CHF_DOUBLE_SIDED;
    RULEBLOCK heading{};
    heading.on = RB_ABOVE | RB_BELOW;
    heading.set[0].words[1] = 267; // 2 points
    heading.set[0].pattern_gap = 8;
    heading.set[0].colour = 1;
    heading.set[1].words[0] = 40;
    heading.set[1].words[1] = 40; // a hairline
    heading.set[1].pattern_gap = 8;
    heading.set[1].colour = 1;
    NEARPTR head = make_tag(24, &heading);
    NEARPTR body = make_tag(12, nullptr);
    std::vector<MEMHANDLE> blocks;
    blocks.push_back(para("Composed pages", head));
    for (int i = 0; i < 30; i++)
        blocks.push_back(para(words(40 + i % 7 * 5, (unsigned)i + 1), body));
    for (size_t i = 1; i < blocks.size(); i++)
        mem_h_link_after(blocks[i - 1], blocks[i]);
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = blocks[0];
    chp_file_desc(entry)->flow_block = blocks[0];
    NEARPTR pf = new_frame(1200, 1200, 7800, 10800);
    frame_host(pf)->kind = FK_TEXT;
    frame_host(pf)->file_entry = entry;
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_host(page)->page_frame = pf;
    // The box: 2 inches square, red background, a box rule of 4 points.
    g_boxed = new_frame(5400, 7200, 2400, 2400);
    frame_host(g_boxed)->kind = FK_EMPTY;
    FRAMEATTR *a = frame_attr(g_boxed);
    a->bg_colour = 2;
    a->bg_pattern = 8;
    RULEBLOCK box{};
    box.on = RB_BOX;
    box.set[0].words[1] = 533;
    box.set[0].pattern_gap = 8;
    box.set[0].colour = 1;
    memcpy(a->rules, &box, sizeof box);
    page_add_frame(page, g_boxed);
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    int n = 0;
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        n++;
    probe.pages = n;
    view_goto_page(0);
    probe.built = true;
}

int32_t pixel_at_page(int16_t x, int16_t y) {
    int16_t p[2] = {x, y};
    rnd_point_to_device(p);
    return lmw_vdi_pixel(app_screen_handle, p[0], p[1]);
}

void check_pixels() {
    probe.checked = true;
    probe.percent = g_view.percent;
    const FRAMEREC *f = frame_host(g_boxed);
    // The box's top part shows in the window: its rule (66 page units
    // thick), the red background inside it, white outside.
    int16_t cx = (int16_t)(f->x + f->w / 2), y = (int16_t)(f->y + 200);
    probe.background = pixel_at_page(cx, y);
    probe.box_edge = pixel_at_page(cx, (int16_t)(f->y + 30));
    probe.box_inside = pixel_at_page((int16_t)(f->x + 120), y);
    probe.outside = pixel_at_page((int16_t)(f->x - 60), y);
    // The heading's rule above lies on the page frame's top, 2 points high.
    probe.rule = pixel_at_page(2000, 1200 + 12);
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        build_chapter();
        return 0;
    }
    if (msg == WM_COMMAND && wp == 2) {
        check_pixels();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

bool red(int32_t p) {
    return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
}
bool black(int32_t p) {
    return p >= 0 && ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
}
bool white(int32_t p) {
    return p == 0xFFFFFF;
}

// Pixels differing by more than a little in any channel, and the picture's size.
struct Diff {
    int w = 0, h = 0, gw = 0, gh = 0;
    long differing = -1;
};
Diff compare_png(const std::string &got, const std::string &golden) {
    Diff d;
    cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
    cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS) {
        d.w = cairo_image_surface_get_width(a);
        d.h = cairo_image_surface_get_height(a);
        d.gw = cairo_image_surface_get_width(b);
        d.gh = cairo_image_surface_get_height(b);
        if (d.w == d.gw && d.h == d.gh) {
            d.differing = 0;
            cairo_surface_flush(a);
            cairo_surface_flush(b);
            const unsigned char *pa = cairo_image_surface_get_data(a), *pb = cairo_image_surface_get_data(b);
            int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
            for (int y = 0; y < d.h; y++)
                for (int x = 0; x < d.w; x++) {
                    uint32_t u = reinterpret_cast<const uint32_t *>(pa + (size_t)y * sa)[x];
                    uint32_t v = reinterpret_cast<const uint32_t *>(pb + (size_t)y * sb)[x];
                    for (int k = 0; k < 24; k += 8)
                        if (std::abs((int)((u >> k) & 0xFF) - (int)((v >> k) & 0xFF)) > 48) {
                            d.differing++;
                            break;
                        }
                }
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return d;
}

} // namespace

TEST(LmwinView, PagesOfAChapterShowAtNormalReducedAndAsASpread) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::string shots = home.dir() + "/shots";
    std::filesystem::create_directories(shots);
    const char *views[] = {"normal_1", "normal_2", "reduced_2", "spread_2_3", "normal_3"};
    std::ostringstream s;
    s << "window class=ViewProbe\ncommand 1\n"
      << "window class=LMWinMain\ncommand 64\nshot " << shots << "/normal_1.png\n"
      << "window class=ViewProbe\ncommand 2\n"
      << "window class=LMWinMain\ncommand 16384\nshot " << shots << "/normal_2.png\n"
      << "command 63\nshot " << shots << "/reduced_2.png\n"
      << "command 62\nshot " << shots << "/spread_2_3.png\n"
      << "command 64\ncommand 16384\nshot " << shots << "/normal_3.png\n"
      << "menu \"File\" \"Exit\"\n";
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "ViewProbe", probe_proc, s.str(), {}, &log));
    std::stringstream run_log;
    run_log << std::ifstream(log).rdbuf();
    ASSERT_TRUE(probe.built) << run_log.str();
    EXPECT_GE(probe.pages, 3);
    EXPECT_NE(run_log.str().find("page 1 shown"), std::string::npos) << run_log.str();
    EXPECT_NE(run_log.str().find("page 2 shown"), std::string::npos) << run_log.str();

    ASSERT_TRUE(probe.checked);
    EXPECT_EQ(probe.percent, 104); // 100 % at 96 dots per inch: 12 page units a pixel
    EXPECT_TRUE(red(probe.background)) << std::hex << probe.background;
    EXPECT_TRUE(black(probe.box_edge)) << std::hex << probe.box_edge;
    EXPECT_TRUE(red(probe.box_inside)) << std::hex << probe.box_inside;
    EXPECT_TRUE(white(probe.outside)) << std::hex << probe.outside;
    EXPECT_TRUE(black(probe.rule)) << std::hex << probe.rule;

    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    for (const char *v : views) {
        SCOPED_TRACE(v);
        std::string got = shots + "/" + v + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/view_" + v + ".png";
        ASSERT_TRUE(std::filesystem::exists(got));
        if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
            std::filesystem::copy_file(got, std::string(keep) + "/" + v + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        if (update && *update)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        Diff d = compare_png(got, golden);
        ASSERT_EQ(d.w, d.gw);
        ASSERT_EQ(d.h, d.gh);
        ASSERT_GE(d.differing, 0);
        // Text may render a little differently from one font build to another.
        EXPECT_LE(d.differing, (long)d.w * d.h / 200) << got;
    }
}

namespace {

// An equation item never formatted: the composer formats it in the font
// in force where it stands.
std::string equation_item(const std::string &src) {
    uint16_t l = (uint16_t)(22 + src.size());
    std::string b{(char)TXT_ITEM, (char)(l & 0xFF), (char)(l >> 8), 6};
    b.resize(3 + 22, 0);
    b[3 + 1] = (char)src.size();
    return b + src + (char)27;
}

bool g_equations_built = false;

// A page of equations at 18 points, one to a paragraph, each after a word.
void build_equations() {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    chapter_flags = 0x0020;
    // 18 points on a line three times as deep, so that tall equations
    // keep clear of their neighbours; scripts of 12 points.
    NEARPTR body = make_tag(18, nullptr);
    if (TAGREC *t = ptag_copy(body)) {
        t->line_spacing = (uint16_t)(t->line_spacing * 5 / 2);
        t->sup_size = t->sub_size = 12;
        t->sup_shift = 47 * 18 / 6;
        t->sub_shift = 11 * 18 / 6;
        ptag_store(body, t);
    }
    const char *sources[] = {"x over y",
                             "a sub i sup 2 + b sub j sup 3",
                             "sqrt {b sup 2 - 4ac}",
                             "sum from i=0 to n x sub i",
                             "left ( a over b right ) sup 2",
                             "left [ pile { a above b above c } right ]",
                             "alpha + beta != gamma times delta",
                             "int from 0 to 1 f(x) dx <= inf"};
    std::vector<MEMHANDLE> blocks;
    int k = 1;
    for (const char *src : sources)
        blocks.push_back(
            para("Equation " + std::to_string(k++) + ": " + equation_item(src) + " ends.", body));
    for (size_t i = 1; i < blocks.size(); i++)
        mem_h_link_after(blocks[i - 1], blocks[i]);
    for (MEMHANDLE b : blocks)
        mem_h_set_flags(b, (uint16_t)(mem_h_flags(b) | 0x4000));
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = blocks[0];
    chp_file_desc(entry)->flow_block = blocks[0];
    NEARPTR pf = new_frame(1200, 1200, 7800, 10800);
    frame_host(pf)->kind = FK_TEXT;
    frame_host(pf)->file_entry = entry;
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_host(page)->page_frame = pf;
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    view_goto_page(0);
    g_equations_built = true;
}

LRESULT equations_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        build_equations();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

} // namespace

// A page of equations in the Normal view: fractions, scripts, a radical,
// limits, built-up delimiters, a pile and symbols of the equations' own
// set, compared with its golden picture.
TEST(LmwinView, APageOfEquations) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::string shots = home.dir() + "/shots";
    std::filesystem::create_directories(shots);
    std::ostringstream s;
    // The drives come from the home's WIN.INI: set before the first DOS call.
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(home.dir().c_str(), dos_dir, sizeof dos_dir), 0);
    s << "window class=EqnProbe\ncommand 1\n"
      << "window class=LMWinMain\ncommand 64\nshot " << shots << "/equations.png\n"
      << "command 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir << "\\EQNS.PS\"\n"
      << "menu \"File\" \"Exit\"\n";
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "EqnProbe", equations_proc, s.str(), {}, &log));
    std::stringstream run_log;
    run_log << std::ifstream(log).rdbuf();
    ASSERT_TRUE(g_equations_built) << run_log.str();
    std::string got = shots + "/equations.png";
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/view_equations.png";
    ASSERT_TRUE(std::filesystem::exists(got));
    if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
        std::filesystem::copy_file(got, std::string(keep) + "/equations.png",
                                   std::filesystem::copy_options::overwrite_existing);
    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    if (update && *update)
        std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
    Diff d = compare_png(got, golden);
    ASSERT_EQ(d.w, d.gw);
    ASSERT_EQ(d.h, d.gh);
    ASSERT_GE(d.differing, 0);
    EXPECT_LE(d.differing, (long)d.w * d.h / 200) << got;

    // The same page printed: Ghostscript renders it with the symbol font's
    // glyphs, as its picture shows.
    const std::string ps = home.dir() + "/EQNS.PS", printed = shots + "/printed.png";
    ASSERT_TRUE(std::filesystem::exists(ps)) << run_log.str();
    if (system("command -v gs >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gs is not installed";
    std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 -dTextAlphaBits=1 -dGraphicsAlphaBits=1 "
                     "-sOutputFile='" + printed + "' '" + ps + "' > '" + home.dir() + "/gs.txt' 2>&1";
    ASSERT_EQ(system(gs.c_str()), 0) << gs;
    std::stringstream gs_out;
    gs_out << std::ifstream(home.dir() + "/gs.txt").rdbuf();
    EXPECT_EQ(gs_out.str().find("Error"), std::string::npos) << gs_out.str();
    EXPECT_EQ(gs_out.str().find("ubstitut"), std::string::npos) << gs_out.str();
    std::string printed_golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/print_equations.png";
    if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
        std::filesystem::copy_file(printed, std::string(keep) + "/print_equations.png",
                                   std::filesystem::copy_options::overwrite_existing);
    if (update && *update)
        std::filesystem::copy_file(printed, printed_golden, std::filesystem::copy_options::overwrite_existing);
    Diff p = compare_png(printed, printed_golden);
    ASSERT_EQ(p.w, p.gw);
    ASSERT_EQ(p.h, p.gh);
    ASSERT_GE(p.differing, 0);
    EXPECT_LE(p.differing, (long)p.w * p.h / 200) << printed;
}
