// WRAPDLL.DLL in the running program: after a headless start-up a probe
// window builds a page of text with a line-art circle over it (its own
// rectangle open to text), selects the circle and runs Text Run-Around.
// The boxes must cover the circle's ink, the lines composed afterwards must
// keep off it, a second run must replace the boxes rather than add to them,
// and a run without a selected picture leaves the chapter as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "lmwin/app.h"
#include "lmwin/runaround.h"
#include "lmwin_here.h"
#include "model/model.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "typeset/linenode.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// The circle: centre (500, 500), radius 400 of a 1000 x 1000 drawing,
// filled black, shown in a square frame of an inch.
const int16_t kPicX = 2400, kPicY = 2400, kPicSide = 1200, kGap = 60;
const uint16_t kBoxFlag = 0x8000;

std::vector<uint8_t> circle_metafile() {
    std::vector<int16_t> w{-1, 15, 101, 2, 0, 0, 999, 999, 0, 0, 0, 0, 0, 0, 0};
    auto rec = [&](int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub) {
        w.insert(w.end(), {op, (int16_t)(pts.size() / 2), (int16_t)ints.size(), sub});
        w.insert(w.end(), pts.begin(), pts.end());
        w.insert(w.end(), ints.begin(), ints.end());
    };
    rec(23, {}, {1}, 0); // solid
    rec(25, {}, {1}, 0); // black
    rec(11, {500, 500, 0, 0, 400, 0}, {}, 4);
    std::vector<uint8_t> b;
    for (int16_t v : w) {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)((uint16_t)v >> 8));
    }
    b.push_back(0xFF);
    b.push_back(0xFF);
    return b;
}

struct Box {
    int32_t x0, y0, x1, y1;
    bool holds(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Outcome {
    uint16_t state = 0;
    int changed = -1;
    std::vector<Box> boxes;
    std::vector<Box> lines; // the page frame's composed lines
};

struct Probe {
    bool built = false;
    Outcome unselected, first, second;
} probe;

NEARPTR g_page, g_page_frame, g_picture;

NEARPTR make_tag() {
    TAGREC t{};
    t.font_slot = 14;
    t.point_size = 12;
    t.colour = 1;
    t.style = 1;
    t.norm_space = 1000;
    t.d_norm_space = 60;
    t.d_min_space = 30;
    t.d_max_space = 120;
    t.line_spacing = 12 * 1200 / 72 * 8 * 6 / 5;
    t.hyph_max_lines = 255;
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
    frame_attr(f)->columns = 1;
    frame_recalc_columns(f);
    return f;
}

// One page of text, the circle over its upper part.
void build_chapter() {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    NEARPTR tag = make_tag();
    std::string words;
    for (int i = 0; i < 400; i++)
        words += i % 3 ? "run " : "around ";
    MEMHANDLE text = para(words, tag);
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    chp_file_desc(entry)->first_block = text;
    chp_file_desc(entry)->flow_block = text;
    g_page_frame = new_frame(FK_TEXT, 1200, 1200, 7800, 10800);
    frame_host(g_page_frame)->file_entry = entry;
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_host(page)->page_frame = g_page_frame;
    cur_page = page;

    NEARPTR pic = chp_file_new(CHPK_LINE_ART, 0);
    snprintf(chp_file_desc(pic)->path, sizeof chp_file_desc(pic)->path, "%s", "C:\\PICS\\CIRCLE.GEM");
    g_picture = new_frame(FK_LINE_ART, kPicX, kPicY, kPicSide, kPicSide);
    frame_host(g_picture)->file_entry = pic;
    frame_host(g_picture)->flags |= FF_NO_RUNAROUND; // text may enter its rectangle
    frame_attr(g_picture)->gap_h = kGap;
    frame_attr(g_picture)->gap_v = kGap;
    page_add_frame(page, g_picture);
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    g_page = page;
    probe.built = true;
}

Outcome run_around() {
    Outcome r;
    df_chapter_changed = 0;
    runar_state = 0x42;
    cur_page = g_page;
    runar_run();
    r.state = runar_state;
    r.changed = df_chapter_changed;
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    cur_page = g_page;
    for (NEARPTR f = page_first_frame(g_page); f; f = frame_host(f)->next) {
        const FRAMEREC *b = frame_host(f);
        if ((b->kind & FK_KIND_MASK) == FK_EMPTY && (b->flags & kBoxFlag))
            r.boxes.push_back(Box{b->x, b->y, b->x + b->w, b->y + b->h});
    }
    FARPTR node = frame_host(g_page_frame)->lines;
    for (int guard = 0; node && guard < 100000; guard++) {
        LINEHDR h;
        memcpy(&h, ts_node(node), sizeof h);
        if ((h.kind & LN_KIND_MASK) == LN_LINE) {
            int32_t base = h.depth < 0 ? -h.depth : h.depth;
            r.lines.push_back(Box{h.x, base - h.ascent, h.x + h.measure, base + h.descent});
        }
        node = h.next;
    }
    return r;
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && wp == 1) {
        build_chapter();
        sel_clear_all();
        probe.unselected = run_around();
        sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, g_picture, g_picture);
        probe.first = run_around();
        sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, g_picture, g_picture);
        probe.second = run_around();
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

// Points of the page well inside the circle's ink (a little within its
// edge, where the drawing's rounding cannot reach).
std::vector<std::pair<int32_t, int32_t>> ink_points() {
    std::vector<std::pair<int32_t, int32_t>> out;
    const double scale = kPicSide / 1000.0;
    for (int32_t y = kPicY; y < kPicY + kPicSide; y += 20)
        for (int32_t x = kPicX; x < kPicX + kPicSide; x += 20) {
            double dx = (x - kPicX) / scale - 500, dy = (y - kPicY) / scale - 500;
            if (std::sqrt(dx * dx + dy * dy) < 390)
                out.emplace_back(x, y);
        }
    return out;
}

} // namespace

TEST(WrapDll, BoxesCoverALineArtCircleAndTheComposedLinesKeepOffIt) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/WRAPDLL.DLL", home.prog("WRAPDLL.DLL"));
    fs::create_directories(home.prog("PICS"));
    std::vector<uint8_t> gem = circle_metafile();
    std::ofstream(home.prog("PICS/CIRCLE.GEM"), std::ios::binary)
        .write(reinterpret_cast<const char *>(gem.data()), (std::streamsize)gem.size());
    std::string log;
    ASSERT_TRUE(lmwin_run_here(home, "WrapProbe", probe_proc, "window class=WrapProbe\ncommand 1\n"
                             "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n", {}, &log));
    std::stringstream run_log;
    run_log << std::ifstream(log).rdbuf();
    ASSERT_TRUE(probe.built) << run_log.str();

    // Without a selected picture nothing changes: the state's low byte comes
    // back below 256 and the chapter stays unmarked.
    EXPECT_EQ(probe.unselected.state, 0x42);
    EXPECT_EQ(probe.unselected.changed, 0);
    EXPECT_TRUE(probe.unselected.boxes.empty());

    const Outcome &r = probe.first;
    EXPECT_EQ(r.state, 0x42) << "the high byte is cleared";
    EXPECT_EQ(r.changed, 1);
    // One box a band of the circle's 80 % of the frame's height (960
    // units: ten bands, or one more where rounding reaches the next).
    ASSERT_GE(r.boxes.size(), 9u);
    EXPECT_LE(r.boxes.size(), 12u);
    for (const Box &b : r.boxes) {
        EXPECT_GE(b.x0, kPicX - kGap);
        EXPECT_LE(b.x1, kPicX + kPicSide + kGap);
        EXPECT_GE(b.y0, kPicY - kGap);
        EXPECT_LE(b.y1, kPicY + kPicSide + kGap);
    }
    auto points = ink_points();
    ASSERT_GT(points.size(), 1000u);
    int uncovered = 0, crossed = 0;
    for (auto [x, y] : points) {
        bool covered = false;
        for (const Box &b : r.boxes)
            covered = covered || b.holds(x, y);
        uncovered += covered ? 0 : 1;
        for (const Box &l : r.lines)
            crossed += l.holds(x, y) ? 1 : 0;
    }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(crossed, 0);
    // The text still runs beside the circle, inside the picture's rectangle:
    // a line lies across the frame's height at its middle left of the ink.
    int beside = 0;
    for (const Box &l : r.lines)
        if (l.y0 >= kPicY && l.y1 <= kPicY + kPicSide && l.x1 > kPicX + 100 && l.x1 < kPicX + kPicSide / 2)
            beside++;
    EXPECT_GT(beside, 0) << "lines run into the picture's rectangle beside the circle";

    // A second run replaces its boxes.
    EXPECT_EQ(probe.second.boxes.size(), r.boxes.size());
    EXPECT_EQ(probe.second.changed, 1);
}
