// Picture frames in the running program's page view: a chapter whose frames
// show pictures of every kind (IMG files of one plane, of four planes and of
// 24-bit rows; a GEM metafile; a Windows metafile, a placeable one converted
// on loading, the metafile preview of a DOS EPS file), fitted into their
// frames on the first page and cropped on the second. The pictures are
// written by generators here from the published layouts; each view is
// compared with its golden picture.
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
#include "lmwin_run.h"
#include "lmwinlib/vdi_ws.h"
#include "model/model.h"
#include "png_near.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/view.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/headless.h"
#include "win/windows.h"
#include "wmfkit.h"

namespace {

// ---- Picture files ----

void put_be(std::vector<uint8_t> &b, int v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

// An IMG file of w x h pixels of 85 microns: every line holds its plane
// rows (24-bit rows: one row of blue, green, red bytes), each row written
// as bit strings of at most 255 units. pixel(x, y) gives the colour index
// (planes bits) or the RGB value.
std::vector<uint8_t> img_file(int w, int h, int planes, bool rgb,
                              const std::function<uint32_t(int, int)> &pixel) {
    std::vector<uint8_t> b;
    put_be(b, 1);
    put_be(b, rgb ? 9 : 8);
    put_be(b, rgb ? 1 : planes);
    put_be(b, rgb ? 3 : 1);
    put_be(b, 85);
    put_be(b, 85);
    put_be(b, w);
    put_be(b, h);
    if (rgb)
        put_be(b, 3);
    const int unit = rgb ? 3 : 1;
    for (int y = 0; y < h; y++) {
        for (int p = 0; p < (rgb ? 1 : planes); p++) {
            std::vector<uint8_t> row;
            if (rgb) {
                for (int x = 0; x < w; x++) {
                    uint32_t c = pixel(x, y);
                    row.push_back((uint8_t)c);
                    row.push_back((uint8_t)(c >> 8));
                    row.push_back((uint8_t)(c >> 16));
                }
            } else {
                row.assign((size_t)(w + 7) / 8, 0);
                for (int x = 0; x < w; x++)
                    if (pixel(x, y) >> p & 1)
                        row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
            int units = (int)row.size() / unit;
            for (int at = 0; at < units; at += 255) {
                int n = std::min(255, units - at);
                b.push_back(0x80);
                b.push_back((uint8_t)n);
                b.insert(b.end(), row.begin() + at * unit, row.begin() + (at + n) * unit);
            }
        }
    }
    return b;
}

// A GEM metafile in raster coordinates (y downwards) over 0..999 x 0..749.
struct Gem {
    std::vector<int16_t> words{-1, 15, 101, 2, 0, 0, 999, 749, 0, 0, 0, 0, 0, 0, 0};
    Gem &rec(int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub = 0) {
        words.push_back(op);
        words.push_back((int16_t)(pts.size() / 2));
        words.push_back((int16_t)ints.size());
        words.push_back(sub);
        words.insert(words.end(), pts.begin(), pts.end());
        words.insert(words.end(), ints.begin(), ints.end());
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b;
        for (int16_t v : words) {
            b.push_back((uint8_t)v);
            b.push_back((uint8_t)((uint16_t)v >> 8));
        }
        b.push_back(0xFF);
        b.push_back(0xFF);
        return b;
    }
};

std::vector<uint8_t> gem_picture() {
    Gem g;
    g.rec(23, {}, {1})                            // solid fills
        .rec(25, {}, {4})                         // blue
        .rec(11, {100, 100, 600, 400}, {}, 1)     // a bar
        .rec(25, {}, {2})                         // red
        .rec(11, {700, 250, 0, 0, 200, 0}, {}, 4) // a circle
        .rec(17, {}, {1})                         // black lines
        .rec(16, {12, 0}, {})                     // 12 wide
        .rec(6, {0, 0, 999, 0, 999, 749, 0, 749, 0, 0}, {})
        .rec(6, {0, 749, 999, 0}, {})
        .rec(17, {}, {3})                                       // green
        .rec(11, {300, 550, 0, 0, 0, 0, 200, 0}, {0, 2700}, 2); // three quarters of a circle
    return g.bytes();
}

wmfkit::Metafile wmf_picture() {
    wmfkit::Metafile m;
    m.window(0, 0, 1000, 750)
        .pen(0x000000, 12)
        .brush(0xE0A000)
        .rectangle(50, 50, 950, 700)
        .brush(0x2060C0)
        .ellipse(150, 150, 550, 600)
        .pen(0xC00000, 30)
        .polyline({600, 650, 750, 150, 900, 650})
        .text(560, 80, "WMF", 0x000000);
    return m;
}

void write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// The pictures, in C:\PICS of the program directory.
void write_pictures(const std::string &dir) {
    std::filesystem::create_directories(dir);
    // One plane: a checker of 8-pixel squares with a frame and a diagonal.
    write(dir + "/MONO.IMG", img_file(240, 160, 1, false, [](int x, int y) {
              return (uint32_t)(x < 3 || y < 3 || x > 236 || y > 156 || x * 2 / 3 == y ||
                                (((x / 16) + (y / 16)) & 1 && y > 40 && y < 120));
          }));
    // Four planes: the sixteen colour indexes as bands, one a tenth of the width.
    write(dir + "/COLOUR.IMG", img_file(240, 160, 4, false, [](int x, int y) {
              return (uint32_t)((x / 15 + (y / 80) * 8) & 15);
          }));
    // 24-bit rows: red across, green down, a blue square in the middle.
    write(dir + "/RGB.IMG", img_file(240, 160, 0, true, [](int x, int y) {
              uint32_t r = (uint32_t)(x * 255 / 239), g = (uint32_t)(y * 255 / 159);
              uint32_t b = x > 90 && x < 150 && y > 50 && y < 110 ? 255 : 0;
              return r << 16 | g << 8 | b;
          }));
    write(dir + "/LINES.GEM", gem_picture());
    wmfkit::Metafile m = wmf_picture();
    write(dir + "/PLAIN.WMF", m.with_trailer(1000, 750));
    write(dir + "/PLACE.WMF", m.placeable(0, 0, 1000, 750, 1440));
    write(dir + "/PREVIEW.EPS", wmfkit::dos_eps(m.standard(), "0 0 72 54"));
}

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
void picture_page(NEARPTR page, bool cropped) {
    for (int k = 0; k < KINDS; k++) {
        int16_t x = (int16_t)(900 + (k % 3) * 2900), y = (int16_t)(1200 + (k / 3) * 3300);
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
    NEARPTR wide = new_frame(FK_IMAGE, 6700, 7800, 2600, 1200);
    frame_host(wide)->file_entry = g_entries[cropped ? RGB : MONO];
    page_add_frame(page, wide);
    g_frames.push_back(wide);
    NEARPTR tall = new_frame(FK_IMAGE, 6700, 9300, 1200, 2800);
    frame_host(tall)->file_entry = g_entries[COLOUR];
    page_add_frame(page, tall);
    g_frames.push_back(tall);
}

void build_chapter() {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    chapter_flags = 0x0020;
    if (!make_entries())
        return;
    NEARPTR base = new_frame(FK_EMPTY, 0, 0, 10200, 13200);
    NEARPTR first = ed_insert_page_rec(0, 0);
    page_host(first)->page_frame = base;
    picture_page(first, false);
    NEARPTR second = ed_insert_page_rec(first, 0);
    page_host(second)->page_frame = base;
    picture_page(second, true);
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
    if (msg == WM_COMMAND && wp == 1) {
        build_chapter();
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
    const char *views[] = {"fitted_reduced", "fitted_normal", "cropped_reduced", "cropped_normal"};
    std::ostringstream s;
    // The placeable metafile is converted once the user agrees (OK).
    s << "window class=PicProbe\nanswer IDOK\ncommand 1\n"
      << "window class=LMWinMain\ncommand 63\nshot " << shots << "/fitted_reduced.png\n"
      << "command 64\nshot " << shots << "/fitted_normal.png\n"
      << "window class=PicProbe\ncommand 2\n"
      << "window class=LMWinMain\ncommand 16384\ncommand 63\nshot " << shots << "/cropped_reduced.png\n"
      << "command 64\nshot " << shots << "/cropped_normal.png\n"
      << "menu \"File\" \"Exit\"\n";
    std::string script = home.dir() + "/pictures.txt", log = home.dir() + "/run.log";
    std::ofstream(script) << s.str();
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    setenv("MIRVO_WIN_SCRIPT", script.c_str(), 1);
    setenv("MIRVO_LMWIN_LOG", log.c_str(), 1);
    setenv("MIRVO_WIN_BACKEND", "headless", 1);
    WNDCLASS wc{};
    wc.lpfnWndProc = probe_proc;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "PicProbe";
    RegisterClass(&wc);
    ASSERT_TRUE(CreateWindow("PicProbe", "probe", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr));
    char name[] = "lmwin";
    char *argv[] = {name, nullptr};
    win_main(1, argv, WinMain);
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
