// Picture frames in the running program's page view: a chapter whose frames
// show pictures of every kind (IMG files of one plane, of four planes and of
// 24-bit rows; a GEM metafile; a Windows metafile, a placeable one converted
// on loading, the metafile preview of a DOS EPS file), fitted into their
// frames on the first page and cropped on the second, then the same on wide
// (turned) pages. The pictures are written by generators here from the
// published layouts; each view is compared with its golden picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "compose/driver.h"
#include "lmwin/app.h"
#include "lmwin/ui.h"
#include "lmwin_here.h"
#include "lmwinlib/vdi_ws.h"
#include "model/model.h"
#include "picture_files.h"
#include "png_near.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/view.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

using namespace picture_files;

// ---- The chapter ----

struct Probe {
    bool built = false;
    std::string problems;
    int drawn_failed = -1;
} probe;

enum Kind { MONO, COLOUR, RGB, GEM, WMF, PLACEABLE, EPS, KINDS };
const char *const kPaths[KINDS] = {"C:\\PICS\\MONO.IMG",   "C:\\PICS\\COLOUR.IMG", "C:\\PICS\\RGB.IMG",
                                   "C:\\PICS\\LINES.GEM",  "C:\\PICS\\PLAIN.WMF",  "C:\\PICS\\PLACE.WMF",
                                   "C:\\PICS\\PREVIEW.EPS"};

NEARPTR g_entries[KINDS];
std::vector<NEARPTR> g_frames;

NEARPTR new_frame(int kind, int16_t x, int16_t y, int16_t w, int16_t h) {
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
    frame_host(f)->kind = (uint8_t)kind;
    return f;
}

// The entries as the picture loader leaves them: images and the GEM
// metafile are shown from their own files, the Windows metafiles likewise
// (flag 0x800); the placeable metafile is converted into a standard one
// under a new name, and the EPS file's metafile preview is put beside it.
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
    pic_select_file = [](const char *, const char *, char *out, int size) {
        snprintf(out, (size_t)size, "%s", "C:\\PICS\\PLACED.WMF");
        return 1;
    };
    for (int k = 0; k < KINDS; k++) {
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
        name[sizeof d->path - 1] = 0;
        memcpy(d->path, name, sizeof d->path);
    }
    pic_select_file = nullptr;
    return true;
}

// A frame per picture in a grid of three columns; on the cropped page each
// picture is twice the frame's size and moved by offsets, so that only a
// part of it shows.
void picture_page(NEARPTR page, bool cropped, bool wide) {
    for (int k = 0; k < KINDS; k++) {
        int16_t x = (int16_t)(900 + (k % 3) * 2900), y = (int16_t)(1200 + (k / 3) * 3300);
        if (wide) {
            x = (int16_t)(600 + (k % 4) * 3100);
            y = (int16_t)(900 + (k / 4) * 4400);
        }
        NEARPTR f = new_frame(k <= RGB ? FK_IMAGE : FK_LINE_ART, x, y, 2600, 2800);
        frame_host(f)->file_entry = g_entries[k];
        FRAMEATTR *a = frame_attr(f);
        RULEBLOCK box{};
        box.on = RB_BOX;
        box.set[0].words[1] = 40;
        box.set[0].pattern_gap = 8;
        box.set[0].colour = 1;
        memcpy(a->rules, &box, sizeof box);
        if (cropped) {
            a->frame_flags = (uint16_t)(a->frame_flags | 0x20); // the size is the user's
            a->init_w = 5200;
            a->init_h = 4200;
            a->pic_x = 1300;
            a->pic_y = 700;
        }
        page_add_frame(page, f);
        g_frames.push_back(f);
    }
    // A wide and a tall frame show how fitting keeps an image's proportions.
    NEARPTR flat = wide ? new_frame(FK_IMAGE, 9900, 5300, 2600, 1200) : new_frame(FK_IMAGE, 6700, 7800, 2600, 1200);
    frame_host(flat)->file_entry = g_entries[cropped ? RGB : MONO];
    page_add_frame(page, flat);
    g_frames.push_back(flat);
    NEARPTR tall = wide ? new_frame(FK_IMAGE, 9900, 6700, 1200, 2800) : new_frame(FK_IMAGE, 6700, 9300, 1200, 2800);
    frame_host(tall)->file_entry = g_entries[COLOUR];
    page_add_frame(page, tall);
    g_frames.push_back(tall);
}

// The chapter of fitted and cropped pictures; wide, on turned (landscape)
// pages that show the pictures already loaded.
void build_chapter(bool wide) {
    g_frames.clear();
    page_list = 0;
    cur_page = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    chapter_flags = wide ? 0x0020 | CHF_LANDSCAPE : 0x0020;
    if (!wide) {
        chp_file_list = 0;
        chp_file_count = 0;
        if (!make_entries())
            return;
    }
    NEARPTR base = wide ? new_frame(FK_EMPTY, 0, 0, 13200, 10200) : new_frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR first = ed_insert_page_rec(0, 0);
    page_host(first)->page_frame = base;
    picture_page(first, false, wide);
    NEARPTR second = ed_insert_page_rec(first, 0);
    page_host(second)->page_frame = base;
    picture_page(second, true, wide);
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    view_goto_page(0);
    probe.built = true;
}

// Pictures that could not be drawn are marked in their frames.
void check_drawn() {
    probe.drawn_failed = 0;
    for (NEARPTR f : g_frames)
        if (frame_host(f)->picture & 0x40)
            probe.drawn_failed++;
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && (wp == 1 || wp == 3)) {
        build_chapter(wp == 3);
        return 0;
    }
    if (msg == WM_COMMAND && wp == 2) {
        check_drawn();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

} // namespace

TEST(LmwinViewPictures, PicturesOfEveryKindFittedAndCropped) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    write_pictures(home.prog("PICS"));
    std::string shots = home.dir() + "/shots";
    std::filesystem::create_directories(shots);
    const char *views[] = {"fitted_reduced", "fitted_normal", "cropped_reduced", "cropped_normal",
                           "wide_fitted_reduced", "wide_cropped_reduced"};
    std::ostringstream s;
    // The placeable metafile is converted once the user agrees (OK).
    s << "window class=PicProbe\nanswer IDOK\ncommand 1\n"
      << "window class=LMWinMain\ncommand 63\nshot " << shots << "/fitted_reduced.png\n"
      << "command 64\nshot " << shots << "/fitted_normal.png\n"
      << "window class=PicProbe\ncommand 2\n"
      << "window class=LMWinMain\ncommand 16384\ncommand 63\nshot " << shots << "/cropped_reduced.png\n"
      << "command 64\nshot " << shots << "/cropped_normal.png\n"
      << "window class=PicProbe\ncommand 2\n"
      // The same pictures on turned (landscape) pages.
      << "command 3\n"
      << "window class=LMWinMain\ncommand 63\nshot " << shots << "/wide_fitted_reduced.png\n"
      << "command 16384\nshot " << shots << "/wide_cropped_reduced.png\n"
      << "menu \"File\" \"Exit\"\n";
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "PicProbe", probe_proc, s.str(), {}, &log));
    std::stringstream run_log;
    run_log << std::ifstream(log).rdbuf();
    ASSERT_TRUE(probe.built) << probe.problems << run_log.str();
    EXPECT_TRUE(probe.problems.empty()) << probe.problems;
    // Every picture was drawn: none fell back to its placeholder.
    EXPECT_EQ(probe.drawn_failed, 0) << run_log.str();
    // The converted placeable metafile and the EPS preview are files of their own.
    EXPECT_TRUE(std::filesystem::exists(home.prog("PICS/PLACED.WMF")));
    EXPECT_TRUE(std::filesystem::exists(home.prog("PICS/PREVIEW.$MF")));

    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    for (const char *v : views) {
        SCOPED_TRACE(v);
        std::string got = shots + "/" + v + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/pictures_" + v + ".png";
        ASSERT_TRUE(std::filesystem::exists(got));
        if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
            std::filesystem::copy_file(got, std::string(keep) + "/pictures_" + v + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        if (update && *update)
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        std::string why;
        long n = png_near::differing(got, golden, &why);
        ASSERT_GE(n, 0) << why;
        // Text and scaled edges may fall a little differently from one build
        // of the fonts and the scaler to another.
        EXPECT_LE(n, 1024 * 768 / 400) << got;
    }
}
