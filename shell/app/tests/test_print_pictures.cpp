// A wide chapter of picture frames of every kind, fitted on its first page
// and cropped on its second, printed on the PostScript printer twice: once
// with the printer turning wide pages itself, once with the program turning
// them (the IMG pictures through turned copies, the line art drawn on the
// turned mapping). Ghostscript renders both at 100 dpi; the program's turned
// pages, turned back, show every picture where the printer's pages show it.
// A third page prints the line art over a red frame tint, which shows
// through where the pictures leave their ground free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/driver.h"
#include "dos/dos.h"
#include "lmwin/app.h"
#include "lmwin/ui.h"
#include "lmwin_here.h"
#include "lmwinlib/vdi_ws.h"
#include "model/model.h"
#include "picture_files.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/view.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "testenv/xshot.h"
#include "win/headless.h"
#include "win/printer.h"
#include "win/windows.h"

namespace {

using namespace picture_files;

// The order carries meaning: MONO to RGB are images, GEM and later are line art, and WMF and later
// are opened through pic_open_metafile. KINDS is the count that sizes the arrays and ends the
// loops. A new kind needs its path in kPaths at the same index and must go on the right side of
// these borders.
enum Kind { MONO, COLOUR, RGB, GEM, WMF, PLACEABLE, EPS, KINDS };
const char *const kPaths[KINDS] = {"C:\\PICS\\MONO.IMG",   "C:\\PICS\\COLOUR.IMG", "C:\\PICS\\RGB.IMG",
                                   "C:\\PICS\\LINES.GEM",  "C:\\PICS\\PLAIN.WMF",  "C:\\PICS\\PLACE.WMF",
                                   "C:\\PICS\\PREVIEW.EPS"};

// Results that the window procedure leaves for the test to read once the run is over. built turns
// true only when the whole chapter stands, and failed starts at -1 so that a count that never ran
// cannot pass for a count of no failures.
struct Probe {
    bool built = false;
    std::string problems;
    int failed = -1;
} probe;

// Filled by make_entries. The frames of all three pages point to these same entries, so one
// picture file serves several frames.
NEARPTR g_entries[KINDS];
// Collects the picture frames of all three pages, 7 + 7 + 3 = 17, so that command 4 can look at
// them after printing.
std::vector<NEARPTR> g_frames;

// Frame rectangles of the wide page, in page units (x across the wide page).
struct Box {
    int16_t x, y, w, h;
};
// Four columns 3100 apart and rows 4400 apart. PLACEABLE, number 5, falls in column 1 of row 1: x
// = 600 + 3100 = 3700 and y = 900 + 4400 = 5300. The frames are 2600 by 2800, so bare paper is
// left between them, which the check for ink outside the frames needs.
Box frame_box(int k) {
    return Box{(int16_t)(600 + (k % 4) * 3100), (int16_t)(900 + (k / 4) * 4400), 2600, 2800};
}

// Returns 0 when the pool has no box left. The kind and saved_y are written after
// frame_init_empty, so the values given here are the ones that stay in the record.
NEARPTR new_frame(int kind, Box b) {
    NEARPTR f = pool_take_box();
    if (!f)
        return 0;
    FRAMEREC *r = frame_host(f);
    r->x = b.x;
    r->y = b.y;
    r->w = b.w;
    r->h = b.h;
    frame_init_empty(f);
    frame_host(f)->saved_y = b.y;
    frame_host(f)->kind = (uint8_t)kind;
    return f;
}

// Works in two passes: first an entry is made for each kind, then the metafiles are opened and the
// paths stored. On failure the reason goes into probe.problems and the caller stops building.
bool make_entries() {
    for (int k = 0; k < KINDS; k++) {
        bool image = k <= RGB;
        uint8_t format = k == WMF || k == PLACEABLE ? 9 : k == EPS ? 7 : 0;
        NEARPTR e = chp_file_new(image ? CHPK_IMAGE : CHPK_LINE_ART, format);
        if (!e) {
            probe.problems += std::string("no entry for ") + kPaths[k] + "\n";
            return false;
        }
        if (k == WMF || k == PLACEABLE)
            chp_file_host(e)->flags |= 0x800;
        g_entries[k] = e;
    }
    // Answers a request for a file name with a fixed path, so that no dialog has to be served
    // while the metafiles are opened. The hook is taken out again after the loop.
    pic_select_file = [](const char *, const char *, char *out, int size) {
        snprintf(out, (size_t)size, "%s", "C:\\PICS\\PLACED.WMF");
        return 1;
    };
    for (int k = 0; k < KINDS; k++) {
        // A writable copy of the constant path. What stands in it after pic_open_metafile is what
        // the entry gets, so a name changed by that call would be the one kept.
        char name[128];
        snprintf(name, sizeof name, "%s", kPaths[k]);
        if (k >= WMF) {
            PICRECT ext{};
            if (!pic_open_metafile(name, &ext, k == EPS)) {
                probe.problems += std::string("cannot open ") + kPaths[k] + "\n";
                return false;
            }
        }
        CHPFILEDESC *d = chp_file_desc(g_entries[k]);
        // The copy below takes the full size of the path field, so the terminator is put on its
        // last byte first and the stored path ends inside the field.
        name[sizeof d->path - 1] = 0;
        memcpy(d->path, name, sizeof d->path);
    }
    pic_select_file = nullptr;
    return true;
}

// One frame per picture in a grid of four columns; cropped pictures are
// twice the frame's size and moved by offsets.
void picture_page(NEARPTR page, bool cropped) {
    for (int k = 0; k < KINDS; k++) {
        NEARPTR f = new_frame(k <= RGB ? FK_IMAGE : FK_LINE_ART, frame_box(k));
        frame_host(f)->file_entry = g_entries[k];
        // The picture is 5200 by 4200 in a frame of 2600 by 2800. The offsets are half of what is
        // too much on each axis: (5200 - 2600) / 2 = 1300 and (4200 - 2800) / 2 = 700.
        if (cropped) {
            FRAMEATTR *a = frame_attr(f);
            a->frame_flags = (uint16_t)(a->frame_flags | 0x20);
            a->init_w = 5200;
            a->init_h = 4200;
            a->pic_x = 1300;
            a->pic_y = 700;
        }
        page_add_frame(page, f);
        g_frames.push_back(f);
    }
}

// Starts from empty page and file lists, so nothing of an earlier chapter is printed. The entries
// must exist before the frames that refer to them, and the text is formatted only when all three
// pages are linked in. An early return leaves probe.built false.
void build_chapter() {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    chapter_flags = 0x0020 | CHF_LANDSCAPE;
    if (!make_entries())
        return;
    // One base frame serves all three pages. Its 13200 by 10200 units are the whole wide page: at
    // 12 units to a pixel they give the 1100 by 850 pixels that the test expects.
    NEARPTR base = new_frame(FK_EMPTY, Box{0, 0, 13200, 10200});
    NEARPTR first = ed_insert_page_rec(0, 0);
    page_host(first)->page_frame = base;
    picture_page(first, false);
    NEARPTR second = ed_insert_page_rec(first, 0);
    page_host(second)->page_frame = base;
    picture_page(second, true);
    // The line art once more over a red frame tint.
    NEARPTR third = ed_insert_page_rec(second, 0);
    page_host(third)->page_frame = base;
    // WMF, PLACEABLE and EPS only; GEM is left out. They keep the boxes they have on the other
    // pages, so the test can find them with the same frame_box.
    for (int k = WMF; k < KINDS; k++) {
        NEARPTR f = new_frame(FK_LINE_ART, frame_box(k));
        frame_host(f)->file_entry = g_entries[k];
        frame_attr(f)->bg_colour = 2;
        frame_attr(f)->bg_pattern = 8;
        page_add_frame(third, f);
        g_frames.push_back(f);
    }
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    view_goto_page(0);
    probe.built = true;
}

// The last field alone differs between the two print runs, so a difference between the two files
// comes from who turns the page.
void printer_turns(short turn) {
    WIN_PSSETTINGS s{1, 1, 1, 100, 300, 1, 2, turn};
    win_ps_settings_write(WIN_PS_DEVICE, WIN_PORT_FILE, &s);
}

// Runs inside the program and is driven by the script: command 1 builds the chapter, 2 and 3 set
// who turns the page, and 4 counts the failed pictures.
LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        build_chapter();
        return 0;
    }
    if (msg == WM_COMMAND && (wp == 2 || wp == 3)) {
        printer_turns(wp == 2 ? 1 : 0);
        return 0;
    }
    if (msg == WM_COMMAND && wp == 4) {
        // Starting from 0 here replaces the -1 of a count not yet made. The script sends this
        // command after both print runs.
        probe.failed = 0;
        for (NEARPTR f : g_frames)
            if (frame_host(f)->picture & 0x40)
                probe.failed++;
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

// Reads a binary PPM with 255 levels and refuses anything else, including a file cut short. The
// picture is filled in only after all checks have passed.
bool read_gs_ppm(const std::string &path, xshot::Image *img) {
    std::string d = xshot::slurp(path);
    if (d.compare(0, 3, "P6\n") != 0)
        return false;
    size_t at = 3;
    // Skips comment lines right after the magic. Should the last one have no line end, find gives
    // npos, adding 1 wraps to 0, and the scan below then fails on the letter P.
    while (at < d.size() && d[at] == '#')
        at = d.find('\n', at) + 1;
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(d.c_str() + at, "%d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return false;
    // One white-space byte follows the largest value and belongs to the header. For "1100 850", a
    // line end and "255", used is 12, so the pixels begin 13 bytes on.
    at += static_cast<size_t>(used) + 1;
    size_t n = static_cast<size_t>(w) * h * 3;
    if (d.size() < at + n)
        return false;
    img->w = w;
    img->h = h;
    img->rgb.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
    return true;
}

// Points at the three bytes red, green and blue of a pixel, rows stored from the top. There is no
// range check: x and y must lie inside the picture.
const unsigned char *px(const xshot::Image &img, int x, int y) {
    return &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
}

} // namespace

TEST(LmwinPrintPictures, AWidePageTurnedByTheProgramShowsEveryPictureInItsFrame) {
    for (const char *tool : {"gs"})
        if (!xshot::on_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    write_pictures(home.prog("PICS"));
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(home.dir().c_str(), dos_dir, sizeof dos_dir), 0);
    std::ostringstream s;
    // Both print runs happen in one session on the same chapter. The probe window changes the
    // printer setting before each print command, so the order of these lines decides which file is
    // turned by whom.
    s << "window class=PicProbe\nanswer IDOK\ncommand 1\ncommand 2\n"
      << "window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir << "\\WIDE.PS\"\n"
      << "window class=PicProbe\ncommand 3\n"
      << "window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\nfile \"" << dos_dir << "\\TURNED.PS\"\n"
      << "window class=PicProbe\ncommand 4\n"
      << "window class=LMWinMain\nmenu \"File\" \"Exit\"\n";
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "PicProbe", probe_proc, s.str(), {}, &log));
    std::string run_log = xshot::slurp(log);
    // Checked first, because without a built chapter the later checks would say nothing about
    // printing.
    ASSERT_TRUE(probe.built) << probe.problems << run_log;
    EXPECT_TRUE(probe.problems.empty()) << probe.problems;
    EXPECT_EQ(probe.failed, 0) << run_log;
    const std::string wide = home.dir() + "/WIDE.PS", turned = home.dir() + "/TURNED.PS";
    ASSERT_TRUE(std::filesystem::exists(wide)) << run_log;
    ASSERT_TRUE(std::filesystem::exists(turned)) << run_log;
    // The images were printed from their turned copies.
    for (const char *copy : {"PICS/MONO.IML", "PICS/COLOUR.IML", "PICS/RGB.IML"})
        EXPECT_TRUE(std::filesystem::exists(home.prog(copy))) << copy;

    // The %d makes Ghostscript write one picture for each page, numbered from 1, as in
    // WIDE.PS.1.ppm.
    for (const std::string &ps : {wide, turned})
        ASSERT_EQ(xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                              "-sOutputFile=" + ps + ".%d.ppm", ps},
                             {}, home.dir() + "/gs.txt"),
                  0)
            << xshot::slurp(home.dir() + "/gs.txt");
    for (int page = 1; page <= 2; page++) {
        SCOPED_TRACE(page == 1 ? "fitted" : "cropped");
        xshot::Image a, b;
        ASSERT_TRUE(read_gs_ppm(wide + "." + std::to_string(page) + ".ppm", &a));
        ASSERT_TRUE(read_gs_ppm(turned + "." + std::to_string(page) + ".ppm", &b));
        if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
            for (const std::string &ps : {wide, turned})
                std::filesystem::copy_file(ps + "." + std::to_string(page) + ".ppm",
                                           std::string(keep) + "/" +
                                               std::filesystem::path(ps).filename().string() + "." +
                                               std::to_string(page) + ".ppm",
                                           std::filesystem::copy_options::overwrite_existing);
        // The printer's page is wide paper; the program's is the same page
        // turned a quarter left on upright paper.
        ASSERT_EQ(a.w, 1100);
        ASSERT_EQ(a.h, 850);
        ASSERT_EQ(b.w, a.h);
        ASSERT_EQ(b.h, a.w);
        // Maps a point of the wide page to the upright one. With b 850 by 1100, the wide page's
        // top left (0, 0) is found at (0, 1099) and its top right (1099, 0) at (0, 0).
        auto turned_back = [&](int x, int y) { return px(b, y, b.h - 1 - x); };
        // Every frame's picture: ink in it, and the turned page alike within
        // the resampling of the scaled pictures.
        for (int k = 0; k < KINDS; k++) {
            SCOPED_TRACE(kPaths[k]);
            Box f = frame_box(k);
            // From page units to pixels, 12 to one, and 3 pixels inward so that rounding at the
            // frame edge does not count. MONO gives x from 53 to 262 and y from 78 to 304.
            int x0 = f.x / 12 + 3, y0 = f.y / 12 + 3, x1 = (f.x + f.w) / 12 - 3, y1 = (f.y + f.h) / 12 - 3;
            long ink = 0, far = 0, sum = 0, n = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    const unsigned char *p = px(a, x, y), *q = turned_back(x, y);
                    int d = 0;
                    for (int c = 0; c < 3; c++)
                        d = std::max(d, std::abs(p[c] - q[c]));
                    // Ink is counted on the printer's page alone. It is needed beside the
                    // comparison, since two blank frames would match perfectly.
                    ink += (p[0] + p[1] + p[2]) / 3 < 200;
                    far += d > 96;
                    sum += d;
                    n++;
                }
            EXPECT_GT(ink, n / 20) << "the picture is printed";
            EXPECT_LT(sum / n, 24) << "mean difference";
            // The division drops the fraction, so the share of pixels more than 96 apart must stay
            // below 6 percent.
            EXPECT_LT(far * 100 / n, 6) << "pixels far apart: " << far << " of " << n;
        }
        // A cropped picture shows only inside its frame.
        long outside = 0;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++) {
                bool in_frame = false;
                for (int k = 0; k < KINDS && !in_frame; k++) {
                    Box f = frame_box(k);
                    // Two pixels of slack around each frame let an edge that rounds outward pass.
                    in_frame = x >= f.x / 12 - 2 && x <= (f.x + f.w) / 12 + 2 && y >= f.y / 12 - 2 &&
                               y <= (f.y + f.h) / 12 + 2;
                }
                const unsigned char *p = px(a, x, y);
                outside += !in_frame && (p[0] + p[1] + p[2]) / 3 < 200;
            }
        EXPECT_EQ(outside, 0) << "ink outside the frames";
        // Nothing lands elsewhere on the page.
        long far = 0;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++) {
                const unsigned char *p = px(a, x, y), *q = turned_back(x, y);
                // Compares mean brightness over the full page, gaps included, which also catches
                // stray marks on the program's page. Of 935000 pixels, fewer than 18700 may be far
                // apart.
                far += std::abs((p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2])) / 3 > 96;
            }
        EXPECT_LT(far * 100 / (a.w * a.h), 2) << far;
    }
    // The tint shows where the line art leaves its ground free, and the
    // line art is drawn over it.
    xshot::Image tinted;
    ASSERT_TRUE(read_gs_ppm(wide + ".3.ppm", &tinted));
    for (int k = WMF; k < KINDS; k++) {
        SCOPED_TRACE(kPaths[k]);
        Box f = frame_box(k);
        long red = 0, dark = 0, white = 0, n = 0;
        for (int y = f.y / 12 + 3; y < (f.y + f.h) / 12 - 3; y++)
            for (int x = f.x / 12 + 3; x < (f.x + f.w) / 12 - 3; x++) {
                const unsigned char *p = px(tinted, x, y);
                // The three classes cannot overlap. Pixels of mixed colour, as along edges, fall
                // in none of them and count only in n.
                red += p[0] > 200 && p[1] < 60 && p[2] < 60;
                dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
                white += p[0] > 240 && p[1] > 240 && p[2] > 240;
                n++;
            }
        EXPECT_GT(red, n / 10) << "the tint shows through";
        EXPECT_GT(dark + white, n / 50) << "the line art is drawn";
        EXPECT_LT(white, n / 2) << "no white ground covers the tint";
    }
}
