// The PostScript printer driven through the VDI as a print job drives it,
// its output read back by Ghostscript: text positions (txtwrite), fills and
// pictures (rasters), pages and plates, the job's device settings, Ctrl-D
// framing and the joining of print files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lmwinlib/pictures.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "testenv/xshot.h"
#include "win/headless.h"
#include "win/kernel.h"
#include "win/printer.h"

namespace {

struct Vdi {
    int16_t contrl[VDI_CONTRL_WORDS] = {};
    int16_t intin[VDI_INTIN_WORDS] = {};
    int16_t ptsin[VDI_PTSIN_WORDS] = {};
    int16_t intout[VDI_INTOUT_WORDS] = {};
    int16_t ptsout[VDI_PTSOUT_WORDS] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    int16_t h = 0;
    int16_t work_out[57] = {};

    int16_t call(int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub = 0) {
        contrl[0] = op;
        contrl[1] = static_cast<int16_t>(pts.size() / 2);
        contrl[3] = static_cast<int16_t>(ints.size());
        contrl[5] = sub;
        contrl[6] = h;
        for (size_t i = 0; i < pts.size(); i++)
            ptsin[i] = pts[i];
        for (size_t i = 0; i < ints.size(); i++)
            intin[i] = ints[i];
        lmw_vdi(&pb);
        return intout[0];
    }
    // Opens device 21 as the print job does: ten words of 1, 2, the port
    // word (paper code in the high byte) and the file name or port number.
    bool open(int16_t port_word, const std::string &name = "", int16_t paper_code = 0) {
        std::vector<int16_t> in(11, 1);
        in[0] = 21;
        in[10] = 2;
        in.push_back(static_cast<int16_t>(port_word | (paper_code << 8)));
        for (char c : name)
            in.push_back(static_cast<uint8_t>(c));
        in.push_back(0);
        contrl[0] = 1;
        contrl[1] = 0;
        contrl[3] = static_cast<int16_t>(port_word == 0 ? 12 + name.size() : 13);
        for (size_t i = 0; i < in.size(); i++)
            intin[i] = in[i];
        pb.intout = work_out;
        pb.ptsout = work_out + 45;
        lmw_vdi(&pb);
        pb.intout = intout;
        pb.ptsout = ptsout;
        h = contrl[6];
        return h != 0;
    }
    void text(int16_t x, int16_t y, const std::string &s) {
        std::vector<int16_t> ii;
        for (char c : s)
            ii.push_back(static_cast<uint8_t>(c));
        call(8, {x, y}, ii);
    }
    void advances(int16_t x, int16_t y, const std::string &s, int16_t adv) {
        std::vector<int16_t> ii, pts = {x, y};
        for (char c : s) {
            ii.push_back(static_cast<uint8_t>(c));
            pts.push_back(adv);
            pts.push_back(0);
        }
        call(11, pts, ii, 11);
    }
    void escape(int16_t sub, std::vector<int16_t> ints = {}, std::vector<int16_t> pts = {}) {
        call(5, pts, ints, sub);
    }
    void name_escape(int16_t sub, std::vector<int16_t> head, const std::string &name,
                     std::vector<int16_t> pts) {
        for (char c : name)
            head.push_back(static_cast<uint8_t>(c));
        call(5, pts, head, sub);
    }
    void bar(int16_t interior, int16_t style, int16_t colour, std::vector<int16_t> r) {
        call(23, {}, {interior});
        call(24, {}, {style});
        call(25, {}, {colour});
        call(104, {}, {0});
        call(11, r, {}, 1);
    }
    void close() {
        call(2, {}, {});
        h = 0;
    }
};

std::string g_root; // the test program's folder of files

class PsPrinter : public ::testing::Test {
  protected:
    std::string dir, dos_dir;
    Vdi v;

    static void SetUpTestSuite() {
        char t[] = "/tmp/lmwpsXXXXXX";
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
        lmw_print_reset();
        WriteProfileString("windows", "device", nullptr);
        settings({});
    }
    void TearDown() override {
        if (v.h)
            v.close();
        lmw_vdi_reset();
        lmw_print_reset();
    }
    // The printer's settings on FILE: (defaults, changed by the pairs given).
    void settings(std::vector<std::pair<const char *, int>> changes) {
        WIN_PSSETTINGS s{1, 1, 1, 100, 600, 1, 2, 1};
        for (auto &c : changes) {
            if (!strcmp(c.first, "resolution"))
                s.resolution = static_cast<short>(c.second);
            if (!strcmp(c.first, "turn_wide"))
                s.turn_wide = static_cast<short>(c.second);
            if (!strcmp(c.first, "paper"))
                s.paper = static_cast<short>(c.second);
        }
        win_ps_settings_write(WIN_PS_DEVICE, WIN_PORT_FILE, &s);
    }
    std::string out(const std::string &name = "OUT.PS") { return dir + "/" + name; }
    std::string dos(const std::string &name = "OUT.PS") { return dos_dir + "\\" + name; }
    // Runs Ghostscript on a file; its exit code, the output in *text.
    int gs(const std::string &file, const std::vector<std::string> &device_args,
           std::string *text = nullptr) {
        std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
        argv.insert(argv.end(), device_args.begin(), device_args.end());
        argv.push_back(file);
        std::string o = dir + "/gs.out";
        int rc = xshot::run(argv, {}, o);
        if (text)
            *text = xshot::slurp(o);
        return rc;
    }
    // Renders page 1 at `dpi` into an RGB picture.
    bool raster(const std::string &file, int dpi, xshot::Image *img) {
        std::string ppm = dir + "/page.ppm";
        if (gs(file, {"-sDEVICE=ppmraw", "-r" + std::to_string(dpi), "-dFirstPage=1", "-dLastPage=1",
                      "-sOutputFile=" + ppm}) != 0)
            return false;
        return read_ppm(ppm, img);
    }
    // A binary PPM as Ghostscript writes it (a comment line after the magic).
    static bool read_ppm(const std::string &path, xshot::Image *img) {
        std::string d = xshot::slurp(path);
        size_t at = 0;
        std::vector<long> fields;
        while (fields.size() < 4 && at < d.size()) {
            if (d[at] == '#') {
                at = d.find('\n', at);
                if (at == std::string::npos)
                    return false;
            } else if (std::isspace(static_cast<unsigned char>(d[at]))) {
                at++;
            } else {
                size_t e = at;
                while (e < d.size() && !std::isspace(static_cast<unsigned char>(d[e])))
                    e++;
                std::string f = d.substr(at, e - at);
                fields.push_back(fields.empty() ? (f == "P6" ? 6 : -1) : std::atol(f.c_str()));
                at = e;
            }
        }
        if (fields.size() < 4 || fields[0] != 6 || fields[3] != 255 || fields[1] <= 0 || fields[2] <= 0)
            return false;
        at++;
        img->w = static_cast<int>(fields[1]);
        img->h = static_cast<int>(fields[2]);
        size_t n = static_cast<size_t>(img->w) * img->h * 3;
        if (d.size() < at + n)
            return false;
        img->rgb.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
        return true;
    }
    static int grey(const xshot::Image &img, int x, int y) {
        size_t at = (static_cast<size_t>(y) * img.w + x) * 3;
        return (img.rgb[at] + img.rgb[at + 1] + img.rgb[at + 2]) / 3;
    }
    static int count(const std::string &s, const std::string &what) {
        int n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            n++;
        return n;
    }
};

TEST_F(PsPrinter, OpenAnswersResolutionPixelSizeAndWhetherWidePagesAreTurned) {
    struct Case {
        int resolution, turn_wide;
        int16_t max_x, max_y, microns, turns;
    } cases[] = {
        {600, 1, 5099, 6599, 42, -1},
        {300, 1, 2549, 3299, 85, -1},
        {600, 0, 5099, 6599, 42, 0},
    };
    for (const Case &c : cases) {
        settings({{"resolution", c.resolution}, {"turn_wide", c.turn_wide}});
        ASSERT_TRUE(v.open(0, dos())) << lmw_print_last_error();
        EXPECT_EQ(v.work_out[0], c.max_x);
        EXPECT_EQ(v.work_out[1], c.max_y);
        EXPECT_EQ(v.work_out[3], c.microns);
        EXPECT_EQ(v.work_out[4], c.microns);
        EXPECT_EQ(v.work_out[LMW_PS_WORD_TURNS_WIDE], c.turns);
        // The picture services answer the printer's own resolution.
        int16_t dpi_x = 0, dpi_y = 0;
        lmw_device_dpi(v.h, &dpi_x, &dpi_y);
        EXPECT_EQ(dpi_x, c.resolution);
        EXPECT_EQ(dpi_y, c.resolution);
        bool advances = false;
        for (int i = 15; i < 25; i++)
            advances = advances || v.work_out[i] == 11;
        EXPECT_TRUE(advances);
        v.close();
    }
    EXPECT_EQ(lmw_print_is_postscript(), 1);
    EXPECT_EQ(lmw_print_next_band(), 0);
}

TEST_F(PsPrinter, PaperCodeOfTheOpenSetsTheDeviceSize) {
    // A4 (code 8) and A3 (code 9) at 600 dpi: 9924 x 14028 and 14028 x 19848 page units.
    const int16_t cases[][3] = {{8, 4961, 7013}, {9, 7013, 9923}, {38, 5099, 6599}};
    for (auto &c : cases) {
        ASSERT_TRUE(v.open(0, dos(), c[0]));
        EXPECT_EQ(v.work_out[0], c[1]) << c[0];
        EXPECT_EQ(v.work_out[1], c[2]) << c[0];
        v.close();
    }
}

// Text lands where it was placed: v_gtext and the run with advances, in
// the standard font names, checked by Ghostscript's text extraction.
TEST_F(PsPrinter, TextAtItsPositionsWithinHalfAPoint) {
    ASSERT_TRUE(v.open(0, dos()));
    v.escape(26, {1});
    v.name_escape(26, {0, 14, 255, 2, 0}, "Times-Bold", {});
    v.escape(26, {2});
    lmw_print_page_start();
    v.call(21, {}, {14});
    v.call(107, {}, {12, 0});
    v.text(600, 1200, "Hello (world)"); // 72 pt, 144 pt at 600 dpi
    v.call(106, {}, {1});               // bold: the listed font
    v.advances(1200, 2400, "III", 100); // 144 pt, 288 pt; 12 pt apart
    v.call(106, {}, {0});
    v.call(21, {}, {2});
    v.text(3000, 3000, "caf\x82"); // the program set's e acute
    v.escape(20);
    v.close();
    ASSERT_TRUE(lmw_print_last_ok());
    std::string ps = xshot::slurp(out());
    EXPECT_NE(ps.find("/Times-Bold"), std::string::npos);
    EXPECT_NE(ps.find("xshow"), std::string::npos);
    std::string text;
    ASSERT_EQ(gs(out(), {"-sDEVICE=txtwrite", "-r720", "-dTextFormat=0", "-sOutputFile=-"}, &text), 0);
    // Page height 792 pt: y from the top in 1/720 inch.
    // The run with advances: its first character by the text extraction
    // (which misplaces the later ones of an xshow), its steps on a raster.
    struct Want {
        const char *c;
        double x, y_top;
    } want[] = {{"H", 72, 144}, {"(", 0, 144}, {"I", 144, 288}};
    for (const Want &w : want) {
        // <char bbox="x0 y0 x1 y1" c="H"/>: the first such character.
        size_t at = text.find(std::string("\" c=\"") + w.c + "\"");
        ASSERT_NE(at, std::string::npos) << w.c << "\n" << text;
        size_t b = text.rfind("bbox=\"", at);
        ASSERT_NE(b, std::string::npos);
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + b, "bbox=\"%lf %lf", &x, &y), 2);
        if (w.x > 0) {
            EXPECT_NEAR(x / 10, w.x, 0.5) << w.c;
        }
        EXPECT_NEAR(y / 10, w.y_top, 0.5) << w.c;
    }
    EXPECT_NE(text.find("font=\"Times-Bold\""), std::string::npos);
    xshot::Image img;
    ASSERT_TRUE(raster(out(), 72, &img));
    auto ink = [&](int x) {
        for (int y = 279; y <= 287; y++)
            if (grey(img, x, y) < 128)
                return true;
        return false;
    };
    for (int step = 0; step < 3; step++) {
        int at = 144 + 12 * step;
        EXPECT_TRUE(ink(at + 1) || ink(at + 2) || ink(at + 3)) << step;
        EXPECT_FALSE(ink(at + 6) || ink(at + 7) || ink(at + 8)) << step;
    }
    EXPECT_TRUE(text.find("c=\"&#xe9;\"") != std::string::npos ||
                text.find("c=\"\xC3\xA9\"") != std::string::npos)
        << text;
}

// Fills: solid, a grey level as a tint, a hatch in its colour; a picture's
// decoded rows through `image`; checked on a raster.
TEST_F(PsPrinter, FillsAndPictureRowsOnARaster) {
    settings({{"resolution", 300}});
    ASSERT_TRUE(v.open(0, dos()));
    lmw_print_page_start();
    v.bar(1, 1, 1, {300, 300, 599, 599});   // 1" to 2": black
    v.bar(2, 4, 1, {900, 300, 1199, 599});  // 3" to 4": half grey
    v.call(14, {}, {2, 1000, 0, 0});        // colour 2 red
    v.bar(1, 1, 2, {1500, 300, 1799, 599}); // 5" to 6": red
    v.bar(0, 1, 1, {300, 900, 599, 1199});  // hollow: nothing
    // A 2 x 2 picture, black top-left and bottom-right, in 1" squares.
    static const uint8_t rows[2] = {0x80, 0x40};
    LMW_PSIMAGE im{2, 2, 1, 1, 1, 1, rows};
    const int16_t r[4] = {900, 900, 1499, 1499};
    v.escape(32, {1, 60, 45}); // a round-dot screen for the picture
    EXPECT_EQ(lmw_ps_image(v.h, r, &im), 1);
    v.bar(3, 1, 1, {300, 1500, 599, 1799}); // a hatch: 1" to 2" across, 5" to 6" down
    // A picture file through v_bit_image and the connected reader.
    lmw_print_set_image_reader(
        [](const char *path, LMW_PSIMAGE *image) {
            static const uint8_t black[1] = {0x80};
            if (!std::strstr(path, "PIC.IMG"))
                return 0;
            *image = LMW_PSIMAGE{1, 1, 1, 1, 1, 1, black};
            return 1;
        },
        nullptr);
    std::fclose(std::fopen(out("PIC.IMG").c_str(), "wb"));
    v.name_escape(23, {0, 0, 0, 0, 0}, dos("PIC.IMG"), {1500, 900, 1799, 1199});
    v.name_escape(23, {0, 0, 0, 0, 0}, dos("NONE.IMG"), {1500, 1500, 1799, 1799});
    v.escape(20);
    v.close();
    xshot::Image img;
    ASSERT_TRUE(raster(out(), 20, &img));
    ASSERT_EQ(img.w, 170);
    EXPECT_LT(grey(img, 30, 30), 40);        // black
    EXPECT_NEAR(grey(img, 70, 30), 128, 40); // the grey level
    size_t red = (static_cast<size_t>(30) * img.w + 110) * 3;
    EXPECT_GT(img.rgb[red], 200);
    EXPECT_LT(img.rgb[red + 1], 60);
    EXPECT_GT(grey(img, 30, 70), 230);   // hollow
    EXPECT_LT(grey(img, 65, 65), 40);    // picture: top left black
    EXPECT_GT(grey(img, 85, 65), 230);   // top right white
    EXPECT_LT(grey(img, 85, 85), 40);    // bottom right black
    EXPECT_GT(grey(img, 130, 130), 230); // outside
    EXPECT_LT(grey(img, 110, 70), 40);   // the picture file
    EXPECT_GT(grey(img, 110, 110), 230); // a file the reader does not know
    // The hatch: a share of its square inked, the rest white.
    ASSERT_TRUE(raster(out(), 96, &img));
    int inked = 0;
    for (int y = 480; y < 576; y++)
        for (int x = 96; x < 192; x++)
            inked += grey(img, x, y) < 128;
    EXPECT_GT(inked, 96 * 96 / 20);
    EXPECT_LT(inked, 96 * 96 / 2);
}

// A DOS EPS file (binary header, PostScript section, a preview behind it)
// placed by escape 30 with the header stripped; broken headers place nothing.
TEST_F(PsPrinter, EpsFilesPlacedWithTheirDosHeaderStripped) {
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                      "0 0 moveto 100 0 lineto 100 100 lineto 0 100 lineto closepath fill\n\x04%%EOF\n";
    auto dos_eps = [&](uint32_t off, uint32_t len) {
        std::string b = "\xC5\xD0\xD3\xC6";
        auto put = [&](uint32_t x) {
            for (int i = 0; i < 4; i++)
                b += static_cast<char>((x >> (8 * i)) & 0xFF);
        };
        put(off);
        put(len);
        put(0);
        put(0);
        put(off + static_cast<uint32_t>(eps.size())); // a preview section
        put(16);
        b += "\xFF\xFF";
        b += eps;
        b += std::string(16, 'T');
        return b;
    };
    struct Case {
        const char *name;
        std::string bytes;
        bool placed;
    } cases[] = {
        {"GOOD.EPS", dos_eps(30, static_cast<uint32_t>(eps.size())), true},
        {"PLAIN.EPS", eps, true},
        {"LONG.EPS", dos_eps(30, 100000), false},
        {"OFFSET.EPS", dos_eps(4000, 10), false},
        {"NOPS.EPS", "GIF89a", false},
    };
    settings({{"resolution", 300}});
    for (const Case &c : cases) {
        FILE *f = std::fopen(out(c.name).c_str(), "wb");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        ASSERT_TRUE(v.open(0, dos()));
        lmw_print_page_start();
        v.name_escape(30, {1, 0, 0}, dos(c.name), {300, 300, 599, 599});
        v.escape(20);
        v.close();
        xshot::Image img;
        ASSERT_TRUE(raster(out(), 10, &img)) << c.name;
        EXPECT_EQ(grey(img, 15, 15) < 40, c.placed) << c.name;
        EXPECT_GT(grey(img, 35, 35), 230) << c.name;
    }
}

// Pages and plates: 144 starts a page, 145 gives an empty side, and an
// empty plate is dropped when 84 or 82 asked for it.
TEST_F(PsPrinter, EmptyPlatesDroppedAndEmptySidesKept) {
    struct Case {
        const char *what;
        std::vector<int> steps; // 0 page with marks only, 1..4 as below
        int pages;
    };
    // Steps: 10 marks then 84(1) and nothing (dropped); 11 marks, 84(1), 84(0) (kept);
    // 12 marks, 84(255) (kept); 13 marks, 82, drawing (kept); 14 marks, 82 (dropped);
    // 15 an empty side.
    Case cases[] = {
        {"plate without its colour", {10}, 0},
        {"plate with its colour", {11}, 1},
        {"no separations", {12}, 1},
        {"plug-in plate drawn on", {13}, 1},
        {"plug-in plate left empty", {14}, 0},
        {"empty side, then a page", {15, 11}, 2},
        {"two plates, one empty", {11, 10, 11}, 2},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(v.open(0, dos()));
        for (int s : c.steps) {
            if (s == 15) {
                lmw_print_empty_side();
                continue;
            }
            lmw_print_page_start();
            lmw_print_marks(1);
            v.bar(2, 8, 1, {10, 10, 100, 20});
            lmw_print_marks(0);
            if (s == 13 || s == 14)
                lmw_print_drop_if_blank();
            else
                lmw_print_plate_content(s == 12 ? 255 : 1);
            if (s == 11)
                lmw_print_plate_content(0);
            if (s == 13)
                v.bar(1, 1, 1, {300, 300, 400, 400});
            v.call(4, {}, {});
            v.escape(20);
            v.escape(22);
        }
        v.close();
        std::string ps = xshot::slurp(out());
        EXPECT_EQ(count(ps, "%%Page: "), c.pages) << c.what;
        EXPECT_NE(ps.find("%%Pages: " + std::to_string(c.pages) + "\n"), std::string::npos) << c.what;
        ASSERT_EQ(gs(out(), {"-sDEVICE=nullpage"}, nullptr), 0) << c.what;
    }
}

// Copies, duplex and wide pages go to the device with setpagedevice; the
// title comment comes from ordinal 44; Ctrl-D frames a file.
TEST_F(PsPrinter, JobSettingsTitleAndCtrlDFraming) {
    lmw_print_title("untitled.chp", "Report\r\nline two");
    ASSERT_TRUE(v.open(0, dos()));
    v.escape(28, {3});
    v.escape(27, {1});
    v.escape(12374, {1, 2});
    lmw_print_page_start();
    v.text(100, 100, "x");
    v.escape(20);
    v.close();
    std::string ps = xshot::slurp(out());
    ASSERT_GT(ps.size(), 2u);
    EXPECT_EQ(ps.front(), '\x04');
    EXPECT_EQ(ps.back(), '\x04');
    EXPECT_NE(ps.find("%%Title: Report  line two\n"), std::string::npos);
    EXPECT_NE(ps.find("/PageSize [792 612] /NumCopies 3 /Duplex true /Tumble true"), std::string::npos);
    std::string pdf = out("out.pdf");
    ASSERT_EQ(xshot::run({"ps2pdf", out(), pdf}, {}), 0);
    std::string info = dir + "/info.txt";
    ASSERT_EQ(xshot::run({"pdfinfo", pdf}, {}, info), 0);
    EXPECT_NE(xshot::slurp(info).find("792 x 612 pts"), std::string::npos) << xshot::slurp(info);

    // The program turns wide pages itself when the driver says so: portrait paper.
    settings({{"turn_wide", 0}});
    ASSERT_TRUE(v.open(0, dos()));
    v.escape(27, {1});
    lmw_print_page_start();
    v.escape(20);
    v.close();
    EXPECT_NE(xshot::slurp(out()).find("/PageSize [612 792]"), std::string::npos);
}

// Three chapters' print files joined as the chapter walker joins them: the
// first keeps its head, the last its tail, Ctrl-D between them cut out;
// Ghostscript reads the join and finds every page.
TEST_F(PsPrinter, JoinedPrintFilesReadAsOneJob) {
    std::string joined;
    for (int ch = 0; ch < 3; ch++) {
        ASSERT_TRUE(v.open(0, dos("CH.PRN")));
        for (int p = 0; p <= ch; p++) {
            lmw_print_page_start();
            v.text(600, 600, "Chapter " + std::to_string(ch));
            v.escape(20);
        }
        v.close();
        std::string f = xshot::slurp(out("CH.PRN"));
        if (ch > 0)
            f = f.substr(f.find('\x04') + 1);
        if (ch < 2)
            f = f.substr(0, f.rfind('\x04'));
        joined += f;
    }
    FILE *j = std::fopen(out("JOIN.PS").c_str(), "wb");
    std::fwrite(joined.data(), 1, joined.size(), j);
    std::fclose(j);
    EXPECT_EQ(count(joined, "\x04"), 2);
    std::string text;
    ASSERT_EQ(gs(out("JOIN.PS"), {"-sDEVICE=txtwrite", "-sOutputFile=-"}, &text), 0);
    EXPECT_EQ(count(text, "Chapter 0"), 1);
    EXPECT_EQ(count(text, "Chapter 1"), 2);
    EXPECT_EQ(count(text, "Chapter 2"), 3);
}

// Pass-through text (pdfmark records) joins the page or goes between pages.
TEST_F(PsPrinter, PassThroughTextInAndBetweenPages) {
    auto record = [](const std::string &s) {
        std::string r(2, '\0');
        r[0] = static_cast<char>(s.size() & 0xFF);
        r[1] = static_cast<char>(s.size() >> 8);
        return r + s;
    };
    ASSERT_TRUE(v.open(0, dos()));
    std::string prolog = record("/pdfmark where {pop} {userdict /pdfmark /cleartomark load put} ifelse");
    lmw_print_passthrough(prolog.data());
    lmw_print_page_start();
    std::string mark = record("[ /Title (Intro) /OUT pdfmark");
    lmw_print_passthrough(mark.data());
    v.escape(20);
    v.close();
    std::string ps = xshot::slurp(out());
    size_t a = ps.find("/pdfmark where"), b = ps.find("%%Page: 1"), c = ps.find("/Title (Intro)");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(gs(out(), {"-sDEVICE=nullpage"}), 0);
}

// With the print-to-file flag a printer port asks for the output's name;
// a cancelled name, or a port that is no queue, opens nothing.
TEST_F(PsPrinter, PrintToFileAsksForTheName) {
    lmw_print_to_file(1);
    ASSERT_TRUE(win_input_script_line(("file \"" + dos("ASKED.PRN") + "\"").c_str()));
    ASSERT_TRUE(v.open(2, "", 0));
    lmw_print_page_start();
    v.text(100, 100, "asked");
    v.escape(20);
    v.close();
    EXPECT_EQ(lmw_print_last_output(), out("ASKED.PRN"));
    EXPECT_EQ(gs(out("ASKED.PRN"), {"-sDEVICE=nullpage"}), 0);

    ASSERT_TRUE(win_input_script_line("file cancel"));
    EXPECT_FALSE(v.open(2, "", 0));
    lmw_print_to_file(0);
    lmw_print_select_device(WIN_PS_DRIVER, WIN_PS_DEVICE, "LPT1:");
    EXPECT_FALSE(v.open(2, "", 0));
    EXPECT_NE(std::string(lmw_print_last_error()).find("LPT1:"), std::string::npos);
}

} // namespace

namespace {

// A DCS picture: the composite (main) file placed by ordinal 70, a process
// plate's file, named in the main file, by ordinal 80; plate files must lie
// beside the main file.
TEST_F(PsPrinter, DcsPicturesPlaceTheirCompositeOrAPlate) {
    settings({{"resolution", 300}});
    auto eps = [](const std::string &extra, bool ink) {
        return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + extra +
               (ink ? "0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath fill\n" : "") + "%%EOF\n";
    };
    auto put = [&](const std::string &name, const std::string &text) {
        FILE *f = std::fopen(out(name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    put("MAIN.EPS",
        eps("%%CyanPlate: CYAN.EPS\n%%MagentaPlate: ../MAG.EPS\n%%PlateFile: (Black) EPS Local BLK.EPS\n",
            false));
    put("CYAN.EPS", eps("", true));
    put("BLK.EPS", eps("", true));
    struct Case {
        int16_t plate; // 0: the composite
        int16_t placed;
    } cases[] = {{0, 1}, {-1, 1}, {-2, 0}, {-3, 0}, {-4, 1}, {-5, 0}};
    const int16_t r[4] = {300, 300, 599, 599};
    for (const Case &c : cases) {
        ASSERT_TRUE(v.open(0, dos()));
        lmw_print_page_start();
        int16_t got = c.plate == 0 ? lmw_print_dcs(dos("MAIN.EPS").c_str(), r)
                                   : lmw_print_dcs_plate(dos("MAIN.EPS").c_str(), c.plate, r);
        EXPECT_EQ(got, c.placed) << c.plate;
        v.escape(20);
        v.close();
        xshot::Image img;
        ASSERT_TRUE(raster(out(), 10, &img));
        // The composite holds no ink of its own; a plate file fills the rectangle.
        EXPECT_EQ(grey(img, 15, 15) < 40, c.plate != 0 && c.placed == 1) << c.plate;
    }
}

} // namespace

// IMG files printed through v_bit_image with the window library's own IMG
// reader: a one-plane picture (a bit string and solid runs) and a picture
// of four colour planes, each in a 1" square of the raster.
TEST_F(PsPrinter, ImgFilesPrintThroughTheImgReader) {
    settings({{"resolution", 300}});
    auto header = [](std::vector<uint8_t> *b, int planes, int w, int h) {
        for (int v : {1, 8, planes, 1, 85, 85, w, h}) {
            b->push_back(static_cast<uint8_t>(v >> 8));
            b->push_back(static_cast<uint8_t>(v));
        }
    };
    // 16 x 2: the left half black on both lines (a bit string, then runs).
    std::vector<uint8_t> mono;
    header(&mono, 1, 16, 2);
    for (uint8_t c : {0x80, 0x02, 0xFF, 0x00, 0x81, 0x01})
        mono.push_back(c);
    // 8 x 1 in four planes: IMG colour 4 (red) in every pixel, only plane
    // 2 set.
    std::vector<uint8_t> colour;
    header(&colour, 4, 8, 1);
    for (uint8_t c : {0x01, 0x01, 0x81, 0x01})
        colour.push_back(c);
    for (auto &f : {std::make_pair("MONO.IMG", &mono), std::make_pair("RED.IMG", &colour)}) {
        FILE *o = std::fopen(out(f.first).c_str(), "wb");
        ASSERT_NE(o, nullptr);
        std::fwrite(f.second->data(), 1, f.second->size(), o);
        std::fclose(o);
    }
    std::fclose(std::fopen(out("BAD.IMG").c_str(), "wb")); // no header
    lmw_print_set_image_reader(lmw_img_read_rows, lmw_img_release_rows);
    ASSERT_TRUE(v.open(0, dos()));
    lmw_print_page_start();
    v.name_escape(23, {0, 0, 0, 0, 0}, dos("MONO.IMG"), {300, 300, 599, 599});
    v.name_escape(23, {0, 0, 0, 0, 0}, dos("RED.IMG"), {900, 300, 1199, 599});
    v.name_escape(23, {0, 0, 0, 0, 0}, dos("BAD.IMG"), {300, 900, 599, 1199});
    v.escape(20);
    v.close();
    xshot::Image img;
    ASSERT_TRUE(raster(out(), 20, &img));
    EXPECT_LT(grey(img, 24, 30), 40);  // the left half black
    EXPECT_GT(grey(img, 36, 30), 230); // the right half white
    size_t red = (static_cast<size_t>(30) * img.w + 70) * 3;
    EXPECT_GT(img.rgb[red], 200);
    EXPECT_LT(img.rgb[red + 1], 60);
    EXPECT_LT(img.rgb[red + 2], 60);
    EXPECT_GT(grey(img, 30, 70), 230); // nothing for a file without a header
}

// The equations' symbol face (id 128) prints its own set through the
// symbol font: Ghostscript reads back a radical, an integral, a summation,
// a parenthesis piece and Greek letters.
TEST_F(PsPrinter, TheEquationSymbolFacePrintsItsOwnSet) {
    ASSERT_TRUE(v.open(0, dos()));
    lmw_print_page_start();
    v.call(21, {}, {128});
    v.call(107, {}, {24, 0});
    v.text(600, 1200, "\xB6\xD2\xC5\xC6" "ab");
    v.call(21, {}, {16});
    v.text(600, 2400, "\xD6"); // the symbol font's own code for the radical
    v.escape(20);
    v.close();
    ASSERT_TRUE(lmw_print_last_ok());
    std::string ps = xshot::slurp(out());
    EXPECT_NE(ps.find("(\\326\\362\\345\\346ab)"), std::string::npos) << ps;
    std::string text;
    ASSERT_EQ(gs(out(), {"-sDEVICE=txtwrite", "-dTextFormat=0", "-sOutputFile=-"}, &text), 0);
    for (const char *u : {"&#x221a;", "&#x222b;", "&#x2211;", "&#x3b1;", "&#x3b2;"})
        EXPECT_TRUE(text.find(std::string("c=\"") + u + "\"") != std::string::npos ||
                    text.find(std::string("c=\"") + u + ";\"") != std::string::npos)
            << u << "\n"
            << text;
}
