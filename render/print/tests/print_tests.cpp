// The print job on the PostScript printer: page orders, copies, left and
// right pages, duplex, tiles, plates and marks, numbered and joined print
// files, turned pictures, and the walk over a publication's chapters. Every
// print file is read back by Ghostscript (-dSAFER); page texts come back
// through ps2pdf and pdftotext.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/vdi.h"
#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "model/page.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/pic.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "testenv/xshot.h"
#include "win/headless.h"
#include "win/kernel.h"
#include "win/printer.h"

namespace {

std::string g_root;

// The document the fake program holds: pages of a chapter, the chapters of
// a publication, what was asked of it.
struct Doc {
    int16_t pages = 3;
    int16_t current = 0;
    std::vector<std::string> chapters; // a publication when not empty
    std::vector<int16_t> chapter_pages;
    int16_t chapter = 0;
    std::vector<std::string> messages;
    std::vector<int16_t> alert_answers;
    std::vector<std::string> pictures;
    int opened = 0;
    std::string docs = "C:\\";
    bool draw_colour = false; // draw a bar in colour 2 as well as the text
};
Doc g_doc;
std::vector<PRTSIDE> g_sides;
std::string g_dos_dir;

int open_chapter(const char *path) {
    for (size_t i = 0; i < g_doc.chapters.size(); i++)
        if (g_doc.chapters[i] == path) {
            g_doc.chapter = static_cast<int16_t>(i);
            g_doc.pages = g_doc.chapter_pages.empty() ? 3 : g_doc.chapter_pages[i];
            g_doc.current = 0;
            g_doc.opened++;
            return 1;
        }
    return 0;
}
const char *publication_name(void) {
    return g_doc.chapters.empty() ? nullptr : "BOOK.PUB";
}
int16_t publication_count(void) {
    return static_cast<int16_t>(g_doc.chapters.size());
}
const char *publication_chapter(int16_t i) {
    return i >= 0 && i < static_cast<int16_t>(g_doc.chapters.size()) ? g_doc.chapters[i].c_str() : "";
}
const char *chapter_path(void) {
    return g_doc.chapters.empty() ? "C:\\ONE.CHP" : g_doc.chapters[g_doc.chapter].c_str();
}
// As the composer does: a page beyond the last leaves the last one current.
int16_t make_current(int16_t i) {
    if (i < 0)
        return 0;
    if (i >= g_doc.pages) {
        g_doc.current = static_cast<int16_t>(g_doc.pages - 1);
        return 0;
    }
    g_doc.current = i;
    return 1;
}
int16_t current_index(void) {
    return g_doc.current;
}
int16_t message(int16_t n, const char *text, int16_t) {
    g_doc.messages.push_back(std::to_string(n) + ": " + text);
    return 1;
}
int16_t alert(int16_t, const char *text) {
    g_doc.messages.push_back(text);
    if (g_doc.alert_answers.empty())
        return 1;
    int16_t a = g_doc.alert_answers.front();
    g_doc.alert_answers.erase(g_doc.alert_answers.begin());
    return a;
}
const char *documents_dir(void) {
    return g_doc.docs.c_str();
}
int16_t picture_count(void) {
    return static_cast<int16_t>(g_doc.pictures.size());
}
const char *picture_path(int16_t i) {
    return g_doc.pictures[i].c_str();
}

// The page: its chapter and number as text at one inch from the top left of
// the page, and (for plates) a bar in colour 2.
void draw_page(int16_t ws) {
    char text[32];
    std::snprintf(text, sizeof text, "C%dP%d", g_doc.chapter + 1, g_doc.current + 1 + pub_page_offset);
    int16_t p[2] = {1200, 1200};
    rnd_point_to_device(p);
    vst_color(ws, 1);
    v_gtext(ws, p[0], p[1], text);
    if (g_doc.draw_colour) {
        int16_t r[4] = {1200, 2400, 3600, 3600};
        rnd_rect_to_device(r);
        vsf_interior(ws, 1);
        vsf_color(ws, clr_output_index(2));
        v_bar(ws, r);
    }
}

void side(const PRTSIDE *s) {
    g_sides.push_back(*s);
}

int run(const std::vector<std::string> &argv, const std::string &out) {
    return xshot::run(argv, {}, out);
}

class Print : public ::testing::Test {
  protected:
    std::string dir, dos_dir;

    static void SetUpTestSuite() {
        char t[] = "/tmp/prtjobXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        g_root = t;
        mkdir((g_root + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (g_root + "/win").c_str(), 1);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(g_root); }

    void SetUp() override {
        static int n = 0;
        dir = g_root + "/t" + std::to_string(n++);
        mkdir(dir.c_str(), 0755);
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
        dos_dir = d;
        g_dos_dir = d;
        lmw_print_reset();
        WriteProfileString("windows", "device", nullptr);
        settings(1);
        g_doc = Doc{};
        g_doc.docs = dos_dir;
        g_sides.clear();
        prt_host = PRTHOST{};
        prt_host.open_chapter = open_chapter;
        prt_host.chapter_path = chapter_path;
        prt_host.publication_name = publication_name;
        prt_host.publication_count = publication_count;
        prt_host.publication_chapter = publication_chapter;
        prt_host.make_page_current = make_current;
        prt_host.current_page_index = current_index;
        prt_host.message = message;
        prt_host.alert = alert;
        prt_host.documents_dir = documents_dir;
        prt_host.picture_count = picture_count;
        prt_host.picture_path = picture_path;
        prt_side_hook = side;
        prt_draw_page_hook = draw_page;
        prt_state = PRTSTATE{};
        prt_state.port_kind = 6;
        std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "%s\\OUT.PRN", dos_dir.c_str());
        prt_plate_count = 0;
        ps_acrobat = 0;
        chapter_flags = 2 << 4; // letter, single-sided, portrait
        rnd_map_reset();
        rnd_page_record_w = 10200;
        rnd_page_record_h = 13200;
        clr_table_init();
    }
    void TearDown() override {
        lmw_vdi_reset();
        lmw_print_reset();
    }
    // The printer's settings on FILE:.
    void settings(short turn_wide) {
        WIN_PSSETTINGS s{1, 1, 1, 100, 300, 1, 2, turn_wide};
        win_ps_settings_write(WIN_PS_DEVICE, WIN_PORT_FILE, &s);
    }
    std::string file(const std::string &ext = "C00") { return dir + "/OUT." + ext; }
    // Ghostscript renders every page; its exit code and messages.
    int gs_ok(const std::string &path, std::string *messages = nullptr) {
        std::string o = dir + "/gs.txt";
        int rc = run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", path}, o);
        if (messages)
            *messages = xshot::slurp(o);
        return rc;
    }
    // The text of each page, through ps2pdf and pdftotext; empty pages stay.
    std::vector<std::string> page_texts(const std::string &path) {
        std::string pdf = dir + "/out.pdf", txt = dir + "/out.txt";
        if (run({"ps2pdf", "-dSAFER", path, pdf}, dir + "/ps2pdf.txt") != 0)
            return {"ps2pdf failed"};
        if (run({"pdftotext", "-layout", pdf, txt}, dir + "/pdftotext.txt") != 0)
            return {"pdftotext failed"};
        std::string t = xshot::slurp(txt);
        std::vector<std::string> pages;
        std::string cur;
        for (char c : t) {
            if (c == '\f') {
                pages.push_back(cur);
                cur.clear();
            } else if (c != ' ' && c != '\n') {
                cur += c;
            }
        }
        return pages;
    }
    int16_t print(int16_t operation = PRT_OP_PRINT) { return prt_for_each_chapter(operation); }
};

// ---- Page orders ----

struct OrderCase {
    const char *name;
    int16_t pages, from, to, copies;
    uint16_t options;
    int16_t range;
    uint16_t flags; // chapter flags beyond the paper size
    std::vector<std::string> printed;
    const char *copies_in_file; // "/NumCopies n" expected in the file, or null
};

TEST_F(Print, PageOrdersCopiesAndSides) {
    const std::vector<OrderCase> cases = {
        {"all", 3, 0, 9998, 1, 0, PRT_RANGE_ALL, 0, {"C1P1", "C1P2", "C1P3"}, nullptr},
        {"range", 5, 1, 3, 1, 0, PRT_RANGE_PAGES, 0, {"C1P2", "C1P3", "C1P4"}, nullptr},
        {"reverse", 5, 1, 3, 1, PRT_REVERSED, PRT_RANGE_PAGES, 0, {"C1P4", "C1P3", "C1P2"}, nullptr},
        {"reverse past the end",
         3,
         0,
         9998,
         1,
         PRT_REVERSED,
         PRT_RANGE_ALL,
         0,
         {"C1P3", "C1P2", "C1P1"},
         nullptr},
        {"collated",
         3,
         0,
         9998,
         2,
         PRT_COLLATE,
         PRT_RANGE_ALL,
         0,
         {"C1P1", "C1P2", "C1P3", "C1P1", "C1P2", "C1P3"},
         nullptr},
        {"device copies", 3, 0, 9998, 2, 0, PRT_RANGE_ALL, 0, {"C1P1", "C1P2", "C1P3"}, "/NumCopies 2"},
        {"right pages",
         5,
         0,
         9998,
         1,
         0,
         PRT_RANGE_RIGHT,
         CHF_DOUBLE_SIDED,
         {"C1P1", "C1P3", "C1P5"},
         nullptr},
        {"left pages", 5, 0, 9998, 1, 0, PRT_RANGE_LEFT, CHF_DOUBLE_SIDED, {"C1P2", "C1P4"}, nullptr},
        {"left pages, first page left",
         4,
         0,
         9998,
         1,
         0,
         PRT_RANGE_LEFT,
         CHF_DOUBLE_SIDED | CHF_FIRST_LEFT,
         {"C1P1", "C1P3"},
         nullptr},
        {"current page", 4, 2, 2, 1, 0, PRT_RANGE_CURRENT, 0, {"C1P3"}, nullptr},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_doc.pages = c.pages;
        chapter_flags = static_cast<uint16_t>((2 << 4) | c.flags);
        prt_state.from_page = c.from;
        prt_state.to_page = c.to;
        prt_state.copies = c.copies;
        prt_state.options = c.options;
        prt_state.range_kind = c.range;
        print();
        std::string messages;
        ASSERT_EQ(gs_ok(file(), &messages), 0) << messages;
        EXPECT_EQ(page_texts(file()), c.printed);
        EXPECT_EQ(g_sides.size(), c.printed.size());
        if (c.copies_in_file) {
            EXPECT_NE(xshot::slurp(file()).find(c.copies_in_file), std::string::npos);
        }
    }
}

// Duplex from the document: a double-sided chapter starting on an odd
// side sends one empty side first.
TEST_F(Print, DuplexStartsOnTheRightSide) {
    struct Case {
        const char *name;
        uint16_t flags;
        int16_t from;
        std::vector<std::string> printed;
    };
    const std::vector<Case> cases = {
        // An odd number of sides ends on the back of an empty sheet side.
        {"from page 1", CHF_DOUBLE_SIDED, 0, {"C1P1", "C1P2", "C1P3", ""}},
        {"from page 2: an empty side first", CHF_DOUBLE_SIDED, 1, {"", "C1P2", "C1P3", ""}},
        {"single-sided: no duplex", 0, 1, {"C1P2", "C1P3"}},
        {"wide pages turn on the short edge",
         CHF_DOUBLE_SIDED | CHF_LANDSCAPE,
         0,
         {"C1P1", "C1P2", "C1P3", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        chapter_flags = static_cast<uint16_t>((2 << 4) | c.flags);
        prt_state.printer_option = 0x10; // duplex as the document asks
        prt_state.from_page = c.from;
        prt_state.range_kind = PRT_RANGE_PAGES;
        print();
        ASSERT_EQ(gs_ok(file()), 0);
        EXPECT_EQ(page_texts(file()), c.printed);
        std::string ps = xshot::slurp(file());
        const bool wide = (c.flags & CHF_LANDSCAPE) != 0, two = (c.flags & CHF_DOUBLE_SIDED) != 0;
        EXPECT_EQ(ps.find("/Duplex true /Tumble false") != std::string::npos, two && !wide);
        EXPECT_EQ(ps.find("/Duplex true /Tumble true") != std::string::npos, two && wide);
    }
}

// ---- Tiles ----

TEST_F(Print, TileOffsetsAndPaperCodes) {
    struct Tile {
        int16_t answer, tile, x, y;
    };
    const Tile tiles[] = {
        {2, 0, 100, 100}, {2, 1, -350, 100},  {2, 2, 100, -700},    {2, 3, -350, -700},
        {3, 0, 0, 0},     {3, 2, -1200, 0},   {4, 1, -800, 100},    {4, 3, -800, -800},
        {5, 0, 100, 100}, {5, 4, -475, -650}, {5, 8, -1050, -1400}, {0, 0, 100, 100},
    };
    for (const Tile &t : tiles) {
        int16_t x = 0, y = 0;
        prt_tile_offset(t.answer, t.tile, &x, &y);
        EXPECT_EQ(x, t.x) << t.answer << "/" << t.tile;
        EXPECT_EQ(y, t.y) << t.answer << "/" << t.tile;
    }
    EXPECT_EQ(prt_tile_count(2), 4);
    EXPECT_EQ(prt_tile_count(3), 3);
    EXPECT_EQ(prt_tile_count(5), 9);
    EXPECT_EQ(prt_tile_count(static_cast<int16_t>(0x8002)), 4);
    EXPECT_EQ(prt_tile_count(0), 1);
    // The paper code table, bounded: kinds outside it take the driver's paper.
    const int16_t codes[][2] = {{0, 38}, {2, 2}, {6, 8}, {8, 9}, {9, 5}, {10, 38}, {15, 38}, {-1, 38}};
    for (auto &c : codes)
        EXPECT_EQ(prt_paper_code(c[0]), c[1]) << c[0];
}

// An A3 page overlapped onto A4 paper: four tiles a page, each on A4, and
// the question asked once for the whole print command.
TEST_F(Print, A3PagesPrintInFourA4TilesAskingOnce) {
    g_doc.chapters = {"C:\\A.CHP", "C:\\B.CHP"};
    g_doc.chapter_pages = {1, 1};
    chapter_flags = 8 << 4; // A3
    rnd_page_record_w = 14028;
    rnd_page_record_h = 19848;
    g_doc.alert_answers = {2};
    print();
    int questions = 0;
    for (auto &m : g_doc.messages)
        questions += m.find("A3 page") != std::string::npos;
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(g_sides.size(), 8u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(g_sides[i].tile, i % 4);
    ASSERT_EQ(gs_ok(file()), 0);
    std::string ps = xshot::slurp(file());
    EXPECT_NE(ps.find("/PageSize [595.440 841.680]"), std::string::npos) << "A4 paper";
    // Each tile shows the page moved by its offset: the text of the first
    // tile, at one inch on the page, lies at 1 + 1 inch from the paper's
    // edge; the second tile's is 3.5 inches further left (off the paper).
    std::vector<std::string> texts = page_texts(file());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "C2P2");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[3], "");
    g_doc.messages.clear();
}

// ---- Numbered and joined print files ----

TEST_F(Print, NumberedPrintFiles) {
    struct Case {
        const char *print_file;
        int16_t chapter;
        const char *expect; // null: refused
    };
    const std::string d = dos_dir;
    const std::vector<Case> cases = {
        {"C:\\JOBS\\BOOK.PRN", 0, "C:\\JOBS\\BOOK.C00"},
        {"C:\\JOBS\\BOOK.PRN", 1, "C:\\JOBS\\BOOK.C01"},
        {"C:\\JOBS\\BOOK.PRN", 11, "C:\\JOBS\\BOOK.C11"},
        {"C:\\JOBS\\BOOK", 99, "C:\\JOBS\\BOOK.C99"},
        {"C:\\JOBS\\BOOK.PRN", 100, nullptr},
        {"BOOK.PRN", 3, "DOCS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.print_file) + " " + std::to_string(c.chapter));
        g_doc.messages.clear();
        std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "%s", c.print_file);
        char out[80] = "";
        int16_t ok = prt_numbered_file(c.chapter, out, sizeof out);
        if (!c.expect) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(g_doc.messages.size(), 1u);
        } else if (std::string(c.expect) == "DOCS") {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(std::string(out), d + "\\BOOK.C03");
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(std::string(out), c.expect);
        }
    }
}

// Twelve chapters, one print file each: OUT.C00 to OUT.C11, each holding its
// own chapter's pages.
TEST_F(Print, APublicationPrintsOneFileAChapter) {
    for (int i = 0; i < 12; i++)
        g_doc.chapters.push_back("C:\\CH" + std::to_string(i) + ".CHP");
    g_doc.chapter_pages.assign(12, 1);
    prt_state.options = PRT_ONE_FILE;
    print();
    for (int i = 0; i < 12; i++) {
        char ext[8];
        std::snprintf(ext, sizeof ext, "C%02d", i);
        SCOPED_TRACE(ext);
        ASSERT_TRUE(std::filesystem::exists(file(ext)));
        ASSERT_EQ(gs_ok(file(ext)), 0);
        // Page numbers run on from chapter to chapter.
        EXPECT_EQ(page_texts(file(ext)),
                  std::vector<std::string>{"C" + std::to_string(i + 1) + "P" + std::to_string(i + 1)});
    }
    EXPECT_FALSE(std::filesystem::exists(file("C12")));
    // The chapter that was open before is open again.
    EXPECT_EQ(g_doc.opened, 13);
    EXPECT_EQ(g_doc.chapter, 0);
}

// Joined chapter files: with pdfmark output on, the Ctrl-D framing between
// chapters goes; the join is one job Ghostscript reads whole.
TEST_F(Print, ThreeChaptersJoinedIntoOneFile) {
    struct Case {
        int16_t acrobat;
        int ctrl_d; // Ctrl-D bytes in the joined file
    };
    for (const Case &c : {Case{1, 2}, Case{0, 6}}) {
        SCOPED_TRACE(c.acrobat);
        SetUp();
        g_doc.chapters = {"C:\\A.CHP", "C:\\B.CHP", "C:\\C.CHP"};
        g_doc.chapter_pages = {2, 1, 2};
        ps_acrobat = c.acrobat;
        std::snprintf(prt_state.combined_file, sizeof prt_state.combined_file, "%s\\BOOK.PS",
                      dos_dir.c_str());
        print();
        ps_acrobat = 0;
        std::string joined = xshot::slurp(dir + "/BOOK.PS");
        ASSERT_FALSE(joined.empty());
        int n = 0;
        for (char ch : joined)
            n += ch == 4;
        EXPECT_EQ(n, c.ctrl_d);
        EXPECT_EQ(joined.front(), '\x04');
        EXPECT_EQ(joined.back(), '\x04');
        std::string messages;
        ASSERT_EQ(gs_ok(dir + "/BOOK.PS", &messages), 0) << messages;
        EXPECT_EQ(page_texts(dir + "/BOOK.PS"),
                  (std::vector<std::string>{"C1P1", "C1P2", "C2P3", "C3P4", "C3P5"}));
    }
}

TEST_F(Print, JoiningTrimsCtrlDByChapterPlace) {
    struct Case {
        const char *name;
        int16_t not_last, chapter;
        std::string expect;
    };
    const std::string body = "\x04%!PS one\x04 tail\x04 rest";
    const std::vector<Case> cases = {
        {"first", 1, 0, "\x04%!PS one\x04 tail"},
        {"middle", 1, 1, "%!PS one\x04 tail"},
        {"last", 0, 2, "%!PS one\x04 tail\x04 rest"},
    };
    std::string src = dir + "/PART.PRN";
    FILE *f = std::fopen(src.c_str(), "wb");
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    ps_acrobat = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int h = 0;
        std::string outp = dos_dir + "\\JOINED.PRN";
        ASSERT_EQ(dos_create(outp.c_str(), 0, &h), 0);
        EXPECT_EQ(prt_join_print_file(h, (dos_dir + "\\PART.PRN").c_str(), c.not_last, c.chapter, 1), 1);
        dos_close(h);
        EXPECT_EQ(xshot::slurp(dir + "/JOINED.PRN"), c.expect);
    }
    // Without pdfmark output the files are joined as they are; a missing
    // file adds nothing.
    ps_acrobat = 0;
    int h = 0;
    ASSERT_EQ(dos_create((dos_dir + "\\JOINED.PRN").c_str(), 0, &h), 0);
    EXPECT_EQ(prt_join_print_file(h, (dos_dir + "\\PART.PRN").c_str(), 1, 1, 1), 1);
    EXPECT_EQ(prt_join_print_file(h, (dos_dir + "\\NONE.PRN").c_str(), 1, 1, 1), 0);
    dos_close(h);
    EXPECT_EQ(xshot::slurp(dir + "/JOINED.PRN"),
              body); // A file that cannot take the bytes makes the join fail.
    ASSERT_EQ(dos_open((dos_dir + "\\JOINED.PRN").c_str(), DOS_OPEN_READ, &h), 0);
    EXPECT_EQ(prt_join_print_file(h, (dos_dir + "\\PART.PRN").c_str(), 1, 1, 1), 0);
    dos_close(h);
}

// ---- Separations and marks ----

// A binary PPM as Ghostscript writes it (a comment line after the magic).
bool read_gs_ppm(const std::string &path, xshot::Image *img) {
    std::string d = xshot::slurp(path);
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

// A dark pixel of a 100-dpi raster (12 page units a pixel).
bool dark(const xshot::Image &img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.w || y >= img.h)
        return false;
    const unsigned char *p = &img.rgb[(static_cast<size_t>(y) * img.w + x) * 3];
    return p[0] + p[1] + p[2] < 3 * 128;
}
// A mark 12 units (one pixel) thick: dark on the pixel row or the next.
bool dark_row(const xshot::Image &img, int x, int y) {
    return dark(img, x, y) || dark(img, x, y + 1);
}

TEST_F(Print, PlatesOnePageEachEmptyOnesDroppedWithMarks) {
    struct Case {
        const char *name;
        uint8_t print_options;
        std::vector<int16_t> plates;
        size_t pages; // in the file
    };
    const std::vector<Case> cases = {
        {"red and blue: blue has nothing", 0, {2, 4}, 1},
        {"empty plates asked for", PRT_EMPTY_PLATES, {2, 4}, 2},
        {"a process plate without the plug-in", 0, {-1, 2}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_doc.pages = 1;
        g_doc.draw_colour = true;
        prt_state.separations = 1;
        prt_state.print_options = c.print_options;
        prt_state.options = PRT_CROP_MARKS;
        prt_plate_count = static_cast<int16_t>(c.plates.size());
        for (size_t i = 0; i < c.plates.size(); i++)
            prt_plates[i] = c.plates[i];
        // The marks around a base frame inside the paper.
        prt_draw_page_hook = [](int16_t ws) {
            prt_marks_rect(ws, 1800, 1800, 6600, 9600, 1);
            draw_page(ws);
        };
        print();
        std::string messages;
        ASSERT_EQ(gs_ok(file(), &messages), 0) << messages;
        std::vector<std::string> texts = page_texts(file());
        ASSERT_EQ(texts.size(), c.pages);
        for (const std::string &t : texts)
            EXPECT_NE(t.find("0001"), std::string::npos) << t;
        std::string name;
        for (char ch : std::string(color_table[2].name))
            if (ch != ' ')
                name += ch;
        EXPECT_NE(texts[0].find(name), std::string::npos) << texts[0];
        std::string ppm = dir + "/plate.ppm";
        ASSERT_EQ(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                       "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + ppm, file()},
                      dir + "/gs.txt"),
                  0);
        xshot::Image img;
        ASSERT_TRUE(read_gs_ppm(ppm, &img));
        // Crop marks: 900 units long from 1199 units before the corner, a
        // quarter inch of gap before it.
        EXPECT_TRUE(dark_row(img, (1800 - 1000) / 12, 1800 / 12));
        EXPECT_FALSE(dark(img, (1800 - 150) / 12, 1800 / 12 - 3));
        EXPECT_TRUE(dark(img, 1800 / 12, (1800 - 1000) / 12));
        EXPECT_TRUE(dark_row(img, (1800 + 6600 + 600) / 12, (1800 + 9600 - 1) / 12));
        // The top registration target: a cross at (X + W/4, Y - 396).
        const int cx = (1800 + 6600 / 4) / 12, cy = (1800 - 396) / 12;
        EXPECT_TRUE(dark(img, cx, cy - 20));
        EXPECT_TRUE(dark(img, cx + 20, cy));
        EXPECT_FALSE(dark(img, cx + 5, cy + 5));
        // The plate's colour bar on the first plate (its colour's page).
        EXPECT_TRUE(dark(img, 2400 / 12, 3000 / 12));
    }
}

// With the separation plug-in loaded, process plates print too: each plate
// is told to the library, the plug-in's text for it is passed through, and
// the page is drawn in full colour for the plug-in to separate.
std::vector<std::string> g_plugin_plates;
TEST_F(Print, PlugInSeparationsPassEachPlateThrough) {
    g_plugin_plates.clear();
    prt_sep_plugin.loaded = [] { return static_cast<int16_t>(1); };
    prt_sep_plugin.plate = [](const uint8_t *document, const uint8_t *exchange) -> const void * {
        static uint8_t record[64];
        std::string name = reinterpret_cast<const char *>(exchange);
        g_plugin_plates.push_back(name + " of " + reinterpret_cast<const char *>(document));
        std::string text = "% separating " + name + "\n";
        record[0] = static_cast<uint8_t>(text.size());
        record[1] = 0;
        std::memcpy(record + 2, text.data(), text.size());
        return record;
    };
    prt_sep_plugin.end = nullptr;
    g_doc.pages = 1;
    prt_state.separations = 1;
    prt_state.print_options = PRT_EMPTY_PLATES;
    prt_plate_count = 2;
    prt_plates[0] = -1;
    prt_plates[1] = -4;
    print();
    prt_sep_plugin = PRTSEPPLUGIN{[] { return static_cast<int16_t>(0); }, nullptr, nullptr};
    EXPECT_EQ(g_plugin_plates,
              (std::vector<std::string>{"Process Cyan of ONE.CHP", "Process Black of ONE.CHP"}));
    EXPECT_EQ(lmw_print_current_plate(), -1) << "the separations ended";
    std::string ps = xshot::slurp(file());
    EXPECT_NE(ps.find("% separating Process Cyan"), std::string::npos);
    EXPECT_NE(ps.find("% separating Process Black"), std::string::npos);
    ASSERT_EQ(gs_ok(file()), 0);
    EXPECT_EQ(page_texts(file()).size(), 2u);
}

TEST_F(Print, DocumentBlockOfTheSeparationPlugIn) {
    uint8_t block[25];
    rnd_page_record_w = 10200;
    rnd_page_record_h = 13200;
    prt_fill_document_block(block);
    EXPECT_STREQ(reinterpret_cast<char *>(block), "ONE.CHP");
    auto word = [&](int at) { return static_cast<int16_t>(block[at] | block[at + 1] << 8); };
    // 13200 units: 1100 x 72 + 50, / 100 = 792; 10200: 612.
    EXPECT_EQ(word(13), 792);
    EXPECT_EQ(word(15), 612);
    EXPECT_EQ(word(17), 0);
    EXPECT_EQ(word(19), 612);
    EXPECT_EQ(word(23), 792);
    EXPECT_EQ(prt_sep_plugin.loaded(), 0);
}

// ---- Turned pictures, failures ----

// A GEM IMG picture of w x h pixels, every row alike.
void write_img(const std::string &path, int w, int h) {
    std::vector<uint8_t> b;
    auto word = [&](int v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    word(1), word(8), word(1), word(1), word(85), word(85), word(w), word(h);
    int bytes = (w + 7) / 8;
    for (int y = 0; y < h; y++) {
        b.push_back(0x80);
        b.push_back(static_cast<uint8_t>(bytes));
        for (int i = 0; i < bytes; i++)
            b.push_back(i % 2 ? 0x0F : 0xF0);
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

TEST_F(Print, AWidePageTurnsItsPicturesOnce) {
    settings(0); // the program turns wide pages
    chapter_flags = (2 << 4) | CHF_LANDSCAPE;
    write_img(dir + "/PIC.IMG", 64, 32);
    {
        FILE *f = std::fopen((dir + "/BAD.IMG").c_str(), "wb");
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    g_doc.pictures = {dos_dir + "\\PIC.IMG", dos_dir + "\\BAD.IMG"};
    g_doc.pages = 1;
    print();
    EXPECT_EQ(prt_job.rotated, 0) << "the job is over";
    ASSERT_TRUE(std::filesystem::exists(dir + "/PIC.IML"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/BAD.IML")) << "a failed turn leaves no copy";
    // The turned copy is 32 x 64 and carries its source's time.
    std::string iml = xshot::slurp(dir + "/PIC.IML");
    ASSERT_GE(iml.size(), 16u);
    EXPECT_EQ((static_cast<uint8_t>(iml[12]) << 8) | static_cast<uint8_t>(iml[13]), 32);
    EXPECT_EQ((static_cast<uint8_t>(iml[14]) << 8) | static_cast<uint8_t>(iml[15]), 64);
    // A current copy is kept as it is.
    std::filesystem::file_time_type t = std::filesystem::last_write_time(dir + "/PIC.IML");
    print();
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/PIC.IML"), t);
    ASSERT_EQ(gs_ok(file()), 0);
}

TEST_F(Print, AFailedOpenEndsTheJobWithNothingHeld) {
    uint32_t capacity = pic_cache.capacity;
    std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "%s\\NOFOLDER\\OUT.PRN",
                  dos_dir.c_str());
    ASSERT_EQ(prt_numbered_file(0, prt_job.job_file, sizeof prt_job.job_file), 1);
    EXPECT_EQ(prt_job_begin(), 0);
    prt_job_end();
    prt_job_end();
    EXPECT_EQ(prt_job.ws, 0);
    EXPECT_EQ(prt_job.cache_held, 0);
    EXPECT_EQ(prt_job.work_held, 0);
    EXPECT_EQ(pic_cache.capacity, capacity);
    EXPECT_EQ(rnd_map.device, RND_SCREEN);
    // The walk stops before printing anything.
    print();
    EXPECT_TRUE(g_sides.empty());
}

// The Print command's preparation: the Print dialog's answer becomes the
// job's range, copies and options.
TEST_F(Print, ThePrintCommandStoresTheRange) {
    WriteProfileString("windows", "device", WIN_PS_DEVICE "," WIN_PS_DRIVER "," WIN_PORT_FILE);
    struct Case {
        const char *keys; // typed into the Print dialog
        int16_t range, from, to;
    } cases[] = {
        {"key A alt\nkey RETURN\n", PRT_RANGE_ALL, 0, 9998},
        {"key U alt\nkey RETURN\n", PRT_RANGE_CURRENT, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        cur_page_no = 4;
        prt_state.options = PRT_ONE_FILE;
        win_input_script_text(c.keys);
        ASSERT_EQ(prop_print(), 1);
        EXPECT_EQ(prt_state.range_kind, c.range);
        EXPECT_EQ(prt_state.from_page, c.from);
        EXPECT_EQ(prt_state.to_page, c.to);
        EXPECT_EQ(prt_state.copies, 1);
        EXPECT_EQ(prt_state.options & PRT_ONE_FILE, 0);
        EXPECT_EQ(prt_state.tiling_answer, -1);
    }
    // Cancel prints nothing.
    win_input_script_text("key ESCAPE\n");
    EXPECT_EQ(prop_print(), 0);
}

} // namespace
