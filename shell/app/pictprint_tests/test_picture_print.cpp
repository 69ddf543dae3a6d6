// Pictures on the PostScript printer. Line art goes out inside one of the
// window library's brackets (the one for Windows calls when the picture is
// shown from its own metafile, the full-colour one otherwise), and every
// printed picture ends with the plate's-colour call. An object of another
// program is placed as an image is: its own size centred in the picture
// rectangle and moved by the picture offsets; on a wide page that the
// program turns, the object turns with the page; the page view places it
// the same way. An image takes its own screening to the printer (for that
// image alone) and goes on the black plate only. Ghostscript renders what
// was printed.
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
#include "lmwin/ole.h"
#include "lmwin/ui.h"
#include "lmwin_here.h"
#include "lmwinlib/print.h"
#include "model/chpfile.h"
#include "model/model.h"
#include "ole_test_kit.h"
#include "olecli/shellreg.h"
#include "picture_files.h"
#include "render/pic.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "render/view.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "testenv/xshot.h"
#include "win/printer.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// A frame's rectangle in page units.
struct Box {
    int16_t x, y, w, h;
};

struct Probe {
    bool built = false;
    std::string problems;
    std::string calls;  // the picture ordinals while the chapter printed
    std::string bundle; // the test server's copy of the object
} probe;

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
    FRAMEATTR *a = frame_attr(f);
    for (MARGCOLS &m : a->margcols)
        m.top = m.bottom = m.left = m.right = 0;
    return f;
}

// An empty chapter of one page (wide when asked) to put frames on.
NEARPTR new_chapter(bool wide) {
    page_list = 0;
    cur_page = 0;
    chp_file_list = 0;
    chp_file_count = 0;
    for (NEARPTR &slot : page_repeat_table)
        slot = 0;
    chapter_flags = wide ? (0x0020 | CHF_LANDSCAPE) : 0x0020;
    NEARPTR base = new_frame(FK_EMPTY, wide ? Box{0, 0, 13200, 10200} : Box{0, 0, 10200, 13200});
    NEARPTR page = ed_insert_page_rec(0, 0);
    page_host(page)->page_frame = base;
    return page;
}

void chapter_done() {
    ts_driver_reset();
    ts_format_to_page(TS_PAGE_LAST);
    view_goto_page(0);
    probe.built = true;
}

void printer_turns(short turn) {
    WIN_PSSETTINGS s{1, 1, 1, 100, 300, 1, 2, turn};
    win_ps_settings_write(WIN_PS_DEVICE, WIN_PORT_FILE, &s);
}

// ---- Line art ----

const Box kGemBox{1200, 1200, 3600, 2700}, kWmfBox{1200, 6000, 3600, 2700};

void line_art_chapter() {
    NEARPTR page = new_chapter(false);
    struct {
        const char *path;
        uint8_t format;
        uint16_t flags;
        Box box;
    } const pictures[] = {{"C:\\PICS\\LINES.GEM", 0, 0, kGemBox}, {"C:\\PICS\\PLAIN.WMF", 9, 0x800, kWmfBox}};
    for (const auto &p : pictures) {
        NEARPTR e = chp_file_new(CHPK_LINE_ART, p.format);
        if (!e) {
            probe.problems += "no file entry\n";
            return;
        }
        chp_file_host(e)->flags |= p.flags;
        char name[128];
        snprintf(name, sizeof name, "%s", p.path);
        PICRECT ext{};
        if (p.format == 9 && !pic_open_metafile(name, &ext, 0))
            probe.problems += std::string("cannot open ") + p.path + "\n";
        CHPFILEDESC *d = chp_file_desc(e);
        snprintf(d->path, sizeof d->path, "%s", p.path);
        NEARPTR f = new_frame(FK_LINE_ART, p.box);
        frame_host(f)->file_entry = e;
        page_add_frame(page, f);
    }
    chapter_done();
}

// ---- An object of another program ----

// The object's picture: a window of 2000 by 1000, its left half red and its
// right half blue, so that a turn shows.
std::vector<uint8_t> halves_picture() {
    wmfkit::Metafile m;
    m.window(0, 0, 2000, 1000)
        .brush(0xFF0000)
        .rectangle(0, 0, 1000, 1000)
        .brush(0x0000FF)
        .rectangle(1000, 0, 2000, 1000);
    return m.standard();
}

HGLOBAL block(const void *p, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), p, n);
    GlobalUnlock(h);
    return h;
}

bool put_server_copy() {
    std::vector<uint8_t> link;
    OLEXCHANGE x;
    if (!ole_test::read_bundle(probe.bundle, &link, &x) || !OpenClipboard(nullptr))
        return false;
    x.metafile = halves_picture();
    EmptyClipboard();
    SetClipboardData(RegisterClipboardFormat("OwnerLink"), block(link.data(), link.size()));
    SetClipboardData(RegisterClipboardFormat("ObjectLink"), block(link.data(), link.size()));
    SetClipboardData(RegisterClipboardFormat("Native"), block(x.native.data(), x.native.size()));
    METAFILEPICT mp{MM_ANISOTROPIC, x.width, x.height,
                    SetMetaFileBits(block(x.metafile.data(), x.metafile.size()))};
    SetClipboardData(CF_METAFILEPICT, block(&mp, sizeof mp));
    CloseClipboard();
    return true;
}

// The object's frame on the wide page, its picture half the frame's width
// and a third of its height, moved by the picture offsets.
const Box kObjectBox{3000, 2400, 4800, 3600};
const int16_t kObjectW = 2400, kObjectH = 1200, kOffsetX = 360, kOffsetY = 240;

// The object's frame in solid green, so that a page view shows where the
// frame is around the object.
bool g_green_frame = false;

void object_chapter() {
    if (!put_server_copy()) {
        probe.problems += "no copy of the object\n";
        return;
    }
    NEARPTR page = new_chapter(true);
    NEARPTR e = chp_file_new(CHPK_OLE, 0);
    uint16_t record = ole_create_from_clip(OLEK_EMBEDDED, "C:\\SAMPLE\\SHAPE.LMO");
    if (!e || !record) {
        probe.problems += "no object\n";
        return;
    }
    ole_attach_object(record, e);
    snprintf(chp_file_desc(e)->path, sizeof chp_file_desc(e)->path, "%s", "C:\\SAMPLE\\SHAPE.LMO");
    NEARPTR f = new_frame(FK_OLE, kObjectBox);
    frame_host(f)->file_entry = e;
    FRAMEATTR *a = frame_attr(f);
    a->frame_flags = (uint16_t)(a->frame_flags | 0x20); // the size set by hand
    a->init_w = kObjectW;
    a->init_h = kObjectH;
    a->pic_x = kOffsetX;
    a->pic_y = kOffsetY;
    if (g_green_frame) {
        a->bg_colour = 3;
        a->bg_pattern = 8;
    }
    page_add_frame(page, f);
    chapter_done();
}

// ---- Images: their screening and the plates they go on ----

// The screened image above the plain one; the screening asked for is a
// choice of 2 at 85 lines an inch and 30 degrees.
const Box kScreenedBox{1200, 1200, 3600, 2400}, kPlainBox{1200, 6000, 3600, 2400};
const int16_t kScreenChoice = 2, kScreenLines = 85, kScreenAngle = 30;
std::string g_plates_file; // the separated job of command 7, a DOS path

void image_chapter() {
    NEARPTR page = new_chapter(false);
    for (int i = 0; i < 2; i++) {
        NEARPTR e = chp_file_new(CHPK_IMAGE, 0);
        if (!e) {
            probe.problems += "no file entry\n";
            return;
        }
        snprintf(chp_file_desc(e)->path, sizeof chp_file_desc(e)->path, "%s", "C:\\PICS\\MONO.IMG");
        NEARPTR f = new_frame(FK_IMAGE, i == 0 ? kScreenedBox : kPlainBox);
        frame_host(f)->file_entry = e;
        if (i == 0) {
            CHPFILE *h = chp_file_host(e);
            h->flags = static_cast<uint16_t>((h->flags & ~0x0700) | 0x0010 | (kScreenChoice << 8));
            frame_attr(f)->screen[1] = kScreenLines;
            frame_attr(f)->screen[0] = kScreenAngle;
        }
        page_add_frame(page, f);
    }
    chapter_done();
}

// Prints the chapter as a separated job of the black plate and the red one.
void print_plates() {
    const PRTSTATE kept = prt_state;
    const int16_t kept_count = prt_plate_count;
    snprintf(prt_state.print_file, sizeof prt_state.print_file, "%s", g_plates_file.c_str());
    prt_state.port_kind = 6;
    prt_state.separations = 1;
    prt_state.print_options = PRT_EMPTY_PLATES;
    prt_plate_count = 2;
    prt_plates[0] = 1;
    prt_plates[1] = 2;
    lmw_print_picture_calls_clear();
    prt_for_each_chapter(PRT_OP_PRINT);
    probe.calls = lmw_print_picture_calls();
    prt_state = kept;
    prt_plate_count = kept_count;
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_COMMAND)
        return DefWindowProc(w, msg, wp, lp);
    switch (wp) {
    case 1:
        line_art_chapter();
        lmw_print_picture_calls_clear();
        break;
    case 2:
        object_chapter();
        break;
    case 3:
    case 4:
        printer_turns(wp == 3 ? 1 : 0);
        break;
    case 5:
        probe.calls = lmw_print_picture_calls();
        break;
    case 6:
        image_chapter();
        break;
    case 8:
        g_green_frame = true;
        object_chapter();
        break;
    case 7:
        print_plates();
        break;
    default:
        break;
    }
    return 0;
}

// Runs lmwin on a script whose lines talk to the probe window; the run's log.
std::string run_lmwin(const LmwinHome &home, const std::string &script_text) {
    std::string log;
    if (!lmwin_run_here(home, "PictPrintProbe", probe_proc, script_text, {}, &log))
        return "no probe window";
    return xshot::slurp(log);
}

// The script lines that print the chapter to a file.
std::string print_to(const std::string &dos_path) {
    return "window class=LMWinMain\ncommand 39\nkey A alt\nkey RETURN\nfile \"" + dos_path + "\"\n";
}

bool render(const LmwinHome &home, const std::string &ps, xshot::Image *img) {
    if (xshot::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                    "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + ps + ".ppm", ps},
                   {}, home.dir() + "/gs.txt") != 0)
        return false;
    std::string d = xshot::slurp(ps + ".ppm");
    if (d.compare(0, 3, "P6\n") != 0)
        return false;
    size_t at = 3;
    while (at < d.size() && d[at] == '#')
        at = d.find('\n', at) + 1;
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(d.c_str() + at, "%d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
        return false;
    at += static_cast<size_t>(used) + 1;
    size_t n = static_cast<size_t>(w) * h * 3;
    if (d.size() < at + n)
        return false;
    img->w = w;
    img->h = h;
    img->rgb.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
    return true;
}

// The bounding box (x1, y1, x2, y2) of the pixels a test picks, looked at
// through a view of the picture; all -1 when there is none.
struct Bounds {
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
};
template <typename At, typename Pick> Bounds bounds_of(int w, int h, At at, Pick pick) {
    Bounds b;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (pick(at(x, y))) {
                if (b.x1 < 0 || x < b.x1)
                    b.x1 = x;
                if (b.y1 < 0 || y < b.y1)
                    b.y1 = y;
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    return b;
}

bool is_red(const unsigned char *p) {
    return p[0] > 200 && p[1] < 80 && p[2] < 80;
}
bool is_blue(const unsigned char *p) {
    return p[2] > 200 && p[0] < 80 && p[1] < 80;
}

std::string text_of(const Bounds &b) {
    std::ostringstream s;
    s << "(" << b.x1 << ", " << b.y1 << ") - (" << b.x2 << ", " << b.y2 << ")";
    return s.str();
}

// The pictures' words of the record, each picture's from its opening
// bracket to its closing plate's-colour call.
std::vector<std::string> pictures_of(const std::string &calls) {
    std::vector<std::string> out;
    std::istringstream in(calls);
    std::string word, current;
    while (in >> word) {
        if (current.empty() && word != "83:1" && word != "92:1")
            continue;
        current += (current.empty() ? "" : " ") + word;
        if (word == "84:0") {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

} // namespace

TEST(PicturePrinting, LineArtGoesOutInsideTheLibrarysBracketAndEndsWithThePlatesColour) {
    if (!xshot::on_path("gs"))
        GTEST_SKIP() << "gs is not installed";
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    picture_files::write_pictures(home.prog("PICS"));
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(home.dir().c_str(), dos_dir, sizeof dos_dir), 0);
    std::string run_log = run_lmwin(home, "window class=PictPrintProbe\ncommand 1\ncommand 3\n" +
                                              print_to(std::string(dos_dir) + "\\LINES.PS") +
                                              "window class=PictPrintProbe\ncommand 5\n"
                                              "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_TRUE(probe.built) << probe.problems << run_log;
    EXPECT_TRUE(probe.problems.empty()) << probe.problems;

    // The GEM drawing inside the full-colour bracket, the metafile (shown
    // from its own file) inside the bracket for Windows calls, its picture
    // placed within it; each ended by the plate's-colour call.
    std::vector<std::string> pictures = pictures_of(probe.calls);
    ASSERT_EQ(pictures.size(), 2u) << probe.calls;
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures[0], "83:1 83:0 84:0") << probe.calls;
    EXPECT_EQ(pictures[1], "92:1 image 92:0 84:0") << probe.calls;

    // Both drawings are on the page, inside their frames.
    xshot::Image img;
    ASSERT_TRUE(render(home, home.dir() + "/LINES.PS", &img))
        << xshot::slurp(home.dir() + "/gs.txt") << run_log;
    for (const Box &b : {kGemBox, kWmfBox}) {
        long ink = 0;
        for (int y = b.y / 12 + 2; y < (b.y + b.h) / 12 - 2; y++)
            for (int x = b.x / 12 + 2; x < (b.x + b.w) / 12 - 2; x++) {
                const unsigned char *p = &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
                ink += (p[0] + p[1] + p[2]) / 3 < 200;
            }
        EXPECT_GT(ink, 500) << "frame at " << b.x << ", " << b.y;
    }
}

TEST(PicturePrinting, AnObjectIsCentredMovedByTheOffsetsAndTurnsWithTheProgramsPage) {
    if (!xshot::on_path("gs"))
        GTEST_SKIP() << "gs is not installed";
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    for (const char *f : {"OLECLI.DLL", "MIRVOPS.DRV"})
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, home.prog(f),
                      fs::copy_options::overwrite_existing);
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    setenv("TMPDIR", home.dir().c_str(), 1);
    setenv("OLE_TEST_LOG", (home.dir() + "/server.log").c_str(), 1);
    unsetenv("OLE_TEST_HANG");
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "MirvoTestShape\\protocol\\StdFileEditing\\server", REG_SZ,
                          OLE_TEST_SERVER, 0),
              ERROR_SUCCESS);
    std::string source = home.prog("SAMPLE/SHAPE.TXT");
    std::ofstream(source, std::ios::binary) << "red shape\n";
    probe.bundle = home.dir() + "/copy.bin";
    std::string cmd = std::string(OLE_TEST_SERVER) + " -copy " + probe.bundle +
                      " -item shape -doc 'C:\\SAMPLE\\SHAPE.TXT' " + source;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(home.dir().c_str(), dos_dir, sizeof dos_dir), 0);
    std::string run_log = run_lmwin(
        home, "window class=PictPrintProbe\ncommand 2\ncommand 3\n" +
                  print_to(std::string(dos_dir) + "\\WIDE.PS") + "window class=PictPrintProbe\ncommand 4\n" +
                  print_to(std::string(dos_dir) + "\\TURNED.PS") +
                  "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_TRUE(probe.built) << probe.problems << run_log;
    EXPECT_TRUE(probe.problems.empty()) << probe.problems;

    xshot::Image wide, turned;
    ASSERT_TRUE(render(home, home.dir() + "/WIDE.PS", &wide))
        << xshot::slurp(home.dir() + "/gs.txt") << run_log;
    ASSERT_TRUE(render(home, home.dir() + "/TURNED.PS", &turned)) << xshot::slurp(home.dir() + "/gs.txt");
    ASSERT_EQ(wide.w, 1100);
    ASSERT_EQ(wide.h, 850);
    ASSERT_EQ(turned.w, wide.h);
    ASSERT_EQ(turned.h, wide.w);
    auto on_wide = [&](int x, int y) { return &wide.rgb[(static_cast<size_t>(y) * wide.w + x) * 3]; };
    // The program's page turned back: its page x runs up the paper.
    auto turned_back = [&](int x, int y) {
        return &turned.rgb[(static_cast<size_t>(turned.h - 1 - x) * turned.w + y) * 3];
    };

    // The object's own size, centred in its frame and moved back by the
    // offsets: 100 dots an inch are 12 page units a dot.
    const int x1 = kObjectBox.x + (kObjectBox.w - kObjectW) / 2 - kOffsetX;
    const int y1 = kObjectBox.y + (kObjectBox.h - kObjectH) / 2 - kOffsetY;
    const Bounds left{x1 / 12, y1 / 12, (x1 + kObjectW / 2) / 12 - 1, (y1 + kObjectH) / 12 - 1};
    const Bounds right{(x1 + kObjectW / 2) / 12, y1 / 12, (x1 + kObjectW) / 12 - 1, (y1 + kObjectH) / 12 - 1};
    auto near = [](const Bounds &a, const Bounds &b) {
        return std::abs(a.x1 - b.x1) <= 2 && std::abs(a.y1 - b.y1) <= 2 && std::abs(a.x2 - b.x2) <= 2 &&
               std::abs(a.y2 - b.y2) <= 2;
    };
    for (int page = 0; page < 2; page++) {
        SCOPED_TRACE(page ? "turned by the program" : "turned by the printer");
        Bounds red = page ? bounds_of(wide.w, wide.h, turned_back, is_red)
                          : bounds_of(wide.w, wide.h, on_wide, is_red);
        Bounds blue = page ? bounds_of(wide.w, wide.h, turned_back, is_blue)
                           : bounds_of(wide.w, wide.h, on_wide, is_blue);
        EXPECT_TRUE(near(red, left)) << "red " << text_of(red) << ", expected " << text_of(left);
        EXPECT_TRUE(near(blue, right)) << "blue " << text_of(blue) << ", expected " << text_of(right);
    }
}

namespace {

size_t count_of(const std::string &text, const std::string &word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        n++;
    return n;
}

// Dark pixels of a page rendered at 100 dots an inch inside a frame.
long ink_in(const xshot::Image &img, const Box &b) {
    long ink = 0;
    for (int y = b.y / 12 + 2; y < (b.y + b.h) / 12 - 2; y++)
        for (int x = b.x / 12 + 2; x < (b.x + b.w) / 12 - 2; x++) {
            const unsigned char *p = &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
            ink += (p[0] + p[1] + p[2]) / 3 < 200;
        }
    return ink;
}

} // namespace

TEST(PicturePrinting, AnImagesScreeningGoesOutWithThatImageOnly) {
    if (!xshot::on_path("gs"))
        GTEST_SKIP() << "gs is not installed";
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    picture_files::write_pictures(home.prog("PICS"));
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(home.dir().c_str(), dos_dir, sizeof dos_dir), 0);
    std::string run_log = run_lmwin(home, "window class=PictPrintProbe\ncommand 6\ncommand 4\n" +
                                              print_to(std::string(dos_dir) + "\\IMAGES.PS") +
                                              "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_TRUE(probe.built) << probe.problems << run_log;
    EXPECT_TRUE(probe.problems.empty()) << probe.problems;

    // The screened image is drawn under its screen, set inside the image's
    // own save and restore; the plain image after it keeps the printer's.
    const std::string ps = xshot::slurp(home.dir() + "/IMAGES.PS");
    ASSERT_EQ(count_of(ps, "<< /ImageType 1"), 2u) << run_log;
    const std::string screen = "85 30 {pop} setscreen\n";
    ASSERT_EQ(count_of(ps, "setscreen"), 1u);
    const size_t set = ps.find(screen), first = ps.find("<< /ImageType 1"),
                 second = ps.find("<< /ImageType 1", first + 1);
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(set, first);
    EXPECT_LT(ps.rfind("gsave\n", set), set);
    const size_t restore = ps.find("grestore\n", first);
    EXPECT_LT(restore, second);

    xshot::Image img;
    ASSERT_TRUE(render(home, home.dir() + "/IMAGES.PS", &img)) << xshot::slurp(home.dir() + "/gs.txt");
    EXPECT_GT(ink_in(img, kScreenedBox), 500);
    EXPECT_GT(ink_in(img, kPlainBox), 500);
}

TEST(PicturePrinting, AnImageGoesOnTheBlackPlateOnly) {
    if (!xshot::on_path("gs"))
        GTEST_SKIP() << "gs is not installed";
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    picture_files::write_pictures(home.prog("PICS"));
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    char dos_dir[DOS_MAXPATH];
    ASSERT_EQ(dos_from_linux(home.dir().c_str(), dos_dir, sizeof dos_dir), 0);
    g_plates_file = std::string(dos_dir) + "\\PLATES.PS";
    std::string run_log = run_lmwin(home, "window class=PictPrintProbe\ncommand 6\ncommand 4\ncommand 7\n"
                                          "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_TRUE(probe.built) << probe.problems << run_log;

    // Two images on each of the two plates, drawn on the black one alone.
    EXPECT_EQ(count_of(probe.calls, "image"), 2u) << probe.calls;
    std::string ps;
    for (const auto &e : fs::directory_iterator(home.dir()))
        if (e.path().filename().string().rfind("PLATES.", 0) == 0)
            ps = xshot::slurp(e.path().string());
    ASSERT_FALSE(ps.empty()) << run_log;
    ASSERT_NE(ps.find("%%PlateColor: Black\n"), std::string::npos);
    const size_t second = ps.find("%%PlateColor: Red\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(count_of(ps.substr(0, second), "<< /ImageType 1"), 2u);
    EXPECT_EQ(count_of(ps.substr(second), "<< /ImageType 1"), 0u);
}

TEST(PicturePrinting, OnTheScreenAnObjectIsCentredAndMovedByTheOffsets) {
    if (!xshot::on_path("pngtopnm"))
        GTEST_SKIP() << "pngtopnm is not installed";
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/OLECLI.DLL", home.prog("OLECLI.DLL"),
                  fs::copy_options::overwrite_existing);
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    setenv("TMPDIR", home.dir().c_str(), 1);
    setenv("OLE_TEST_LOG", (home.dir() + "/server.log").c_str(), 1);
    unsetenv("OLE_TEST_HANG");
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "MirvoTestShape\\protocol\\StdFileEditing\\server", REG_SZ,
                          OLE_TEST_SERVER, 0),
              ERROR_SUCCESS);
    std::string source = home.prog("SAMPLE/SHAPE.TXT");
    std::ofstream(source, std::ios::binary) << "red shape\n";
    probe.bundle = home.dir() + "/copy.bin";
    std::string cmd = std::string(OLE_TEST_SERVER) + " -copy " + probe.bundle +
                      " -item shape -doc 'C:\\SAMPLE\\SHAPE.TXT' " + source;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string png = home.dir() + "/view.png";
    std::string run_log = run_lmwin(home, "window class=PictPrintProbe\ncommand 8\nwindow class=LMWinMain\n"
                                          "clock 200\nshot " +
                                              png + "\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    ASSERT_TRUE(probe.built) << probe.problems << run_log;

    xshot::Image img;
    ASSERT_TRUE(xshot::read_png(png, &img)) << run_log;
    auto at = [&](int x, int y) { return &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3]; };
    auto is_green = [](const unsigned char *p) { return p[1] > 100 && p[0] < 80 && p[2] < 80; };
    const Bounds frame = bounds_of(img.w, img.h, at, is_green);
    const Bounds red = bounds_of(img.w, img.h, at, is_red), blue = bounds_of(img.w, img.h, at, is_blue);
    ASSERT_GE(frame.x1, 0) << run_log;
    ASSERT_GE(red.x1, 0) << run_log;
    ASSERT_GE(blue.x1, 0) << run_log;
    // The object's own size, centred in its frame and moved back by the
    // offsets, in the view's dots for the frame's page units.
    const double sx = (frame.x2 - frame.x1 + 1) / double(kObjectBox.w),
                 sy = (frame.y2 - frame.y1 + 1) / double(kObjectBox.h);
    const double x1 = frame.x1 + ((kObjectBox.w - kObjectW) / 2 - kOffsetX) * sx;
    const double y1 = frame.y1 + ((kObjectBox.h - kObjectH) / 2 - kOffsetY) * sy;
    const Bounds left{int(x1), int(y1), int(x1 + kObjectW / 2 * sx) - 1, int(y1 + kObjectH * sy) - 1};
    const Bounds right{int(x1 + kObjectW / 2 * sx), int(y1), int(x1 + kObjectW * sx) - 1,
                       int(y1 + kObjectH * sy) - 1};
    auto near = [](const Bounds &a, const Bounds &b) {
        // The view's whole dots and the shapes' outlines: within 3 dots.
        return std::abs(a.x1 - b.x1) <= 3 && std::abs(a.y1 - b.y1) <= 3 && std::abs(a.x2 - b.x2) <= 3 &&
               std::abs(a.y2 - b.y2) <= 3;
    };
    EXPECT_TRUE(near(red, left)) << "red " << text_of(red) << ", expected " << text_of(left) << ", frame "
                                 << text_of(frame);
    EXPECT_TRUE(near(blue, right)) << "blue " << text_of(blue) << ", expected " << text_of(right);
}
