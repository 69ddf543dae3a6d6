// Printing with the separation plug-in: each process plate of a separated
// job, rendered by Ghostscript, equals Ghostscript's own separation of the
// same page printed in composite colour; without the plug-in the job is
// printed as before.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_internal.h"
#include "bindings/vdi.h"
#include "dos/dos.h"
#include "lmwin/seps.h"
#include "lmwinlib/print.h"
#include "lmwinlib/vdi_ws.h"
#include "model/page.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "testenv/xshot.h"
#include "win/headless.h"
#include "win/kernel.h"
#include "win/printer.h"

namespace {

// The DOS form of the test folder. SetUp fills it before any job runs, because documents_dir hands
// out a pointer into it and print() builds the output name from it.
std::string g_dos_dir;

// Accepts page index 0 and refuses every other index, so a job over this host finds one page and
// then stops asking for more.
int16_t make_current(int16_t i) {
    return i == 0 ? 1 : 0;
}
int16_t current_index(void) {
    return 0;
}
const char *chapter_path(void) {
    return "C:\\ONE.CHP";
}
const char *documents_dir(void) {
    return g_dos_dir.c_str();
}
// Answers at once with 1 and shows nothing, as alert does, so a job that asks a question cannot
// wait for a user who is not there.
int16_t message(int16_t, const char *, int16_t) {
    return 1;
}
int16_t alert(int16_t, const char *) {
    return 1;
}

// The page: bars in red, green, a colour of the table's own and black.
void draw_page(int16_t ws) {
    // Indexes into color_table: 9 is the entry SetUp names Sky. Its place as the third bar is what
    // the spot plate test relies on.
    const int16_t colours[4] = {2, 3, 9, 1};
    for (int i = 0; i < 4; i++) {
        // Page units are 1200 to the inch, since 10200 by 13200 is an 8.5 by 11 inch page. Bar 2
        // therefore runs from 4200 to 5400, which is 3.5 to 4.5 inches across, and all bars reach
        // from 1 to 4 inches down.
        int16_t r[4] = {static_cast<int16_t>(1200 + 1500 * i), 1200, static_cast<int16_t>(2400 + 1500 * i),
                        4800};
        // Converts the four coordinates in place. v_bar takes device coordinates, so this has to
        // come before the drawing call.
        rnd_rect_to_device(r);
        vsf_interior(ws, 1);
        vsf_color(ws, clr_output_index(colours[i]));
        v_bar(ws, r);
    }
}

int run(const std::vector<std::string> &argv, const std::string &out) {
    return xshot::run(argv, {}, out);
}

// Reads a binary grey map of 8 bits a pixel and returns its bytes row by row from the top. The
// result is empty if the file is missing, short, of another kind or has a maximum other than 255,
// so callers test for emptiness before they use the size.
std::vector<uint8_t> pgm(const std::string &path, int *w, int *h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int v[3] = {0, 0, 0};
    in >> magic;
    // The header holds width, height and maximum, and comment lines may stand before any of them.
    // A comment is dropped without advancing n, so "# text" followed by "425 550 255" still gives
    // 425, 550 and 255.
    for (int n = 0; n < 3 && in;) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        in >> v[n++];
    }
    // Exactly one white-space byte parts the maximum from the pixels. Skipping white space in
    // general would also swallow pixels whose value happens to be that of a space or a line end.
    in.get();
    *w = v[0];
    *h = v[1];
    std::vector<uint8_t> out(static_cast<size_t>(v[0]) * v[1]);
    in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
    if (magic != "P5" || v[2] != 255 || !in)
        out.clear();
    return out;
}

// Gives each test its own folder, a file-port PostScript printer, a one-page chapter and a colour
// table with one added colour. The print state and the host call-backs are globals, so SetUp
// builds them afresh and a test only sets what its own job needs. The plug-in is not loaded here:
// a test calls sep_load_plugin at the point where it wants it.
class SepsPrint : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/sepsprintXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        mkdir((dir + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        ASSERT_EQ(dos_init(), 0);
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(dir.c_str(), d, sizeof d), 0);
        // The string takes a copy, which leaves d free for the program directory converted next.
        g_dos_dir = d;
        ASSERT_EQ(dos_from_linux(MIRVO_DIST_DIR, d, sizeof d), 0);
        app_copy(app_prog_dir, sizeof app_prog_dir, d);
        lmw_print_reset();
        WriteProfileString("windows", "device", nullptr);
        WIN_PSSETTINGS s{1, 1, 1, 100, 300, 1, 2, 1};
        win_ps_settings_write(WIN_PS_DEVICE, WIN_PORT_FILE, &s);
        prt_host = PRTHOST{};
        prt_host.chapter_path = chapter_path;
        prt_host.make_page_current = make_current;
        prt_host.current_page_index = current_index;
        prt_host.message = message;
        prt_host.alert = alert;
        prt_host.documents_dir = documents_dir;
        prt_draw_page_hook = draw_page;
        prt_state = PRTSTATE{};
        prt_state.port_kind = 6;
        prt_plate_count = 0;
        chapter_flags = 2 << 4;
        rnd_map_reset();
        rnd_page_record_w = 10200;
        rnd_page_record_h = 13200;
        clr_table_init();
        // Copying a defined entry carries over all its other fields, so only the name and the
        // colour need replacing. At 51, 153, 230 Sky needs about 80% cyan, 40% magenta and 10%
        // yellow, which makes the plates carry intermediate shades as well as solid ones.
        color_table[9] = color_table[2];
        std::snprintf(color_table[9].name, sizeof color_table[9].name, "Sky");
        color_table[9].rgb[0] = 51;
        color_table[9].rgb[1] = 153;
        color_table[9].rgb[2] = 230;
        // The working copy must match the table, or the plug-in and the program would see
        // different colours for entry 9.
        std::memcpy(color_work, color_table, sizeof color_work);
        app_blocks[0] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CLR_TABLE_BYTES);
        app_blocks[3] = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 24);
        GlobalLock(app_blocks[0]);
        GlobalLock(app_blocks[3]);
        // Stands for a program without the plug-in: loaded() answers 0 and there is no plate
        // function. TearDown puts the same value back so that no pointer into the freed plug-in
        // remains.
        prt_sep_plugin = PRTSEPPLUGIN{[] { return static_cast<int16_t>(0); }, nullptr, nullptr};
    }
    void TearDown() override {
        // The plug-in goes first, while the blocks it may have been handed still exist.
        sep_free_plugin(0);
        for (HGLOBAL &b : app_blocks)
            if (b) {
                GlobalUnlock(b);
                GlobalFree(b);
                b = nullptr;
            }
        prt_sep_plugin = PRTSEPPLUGIN{[] { return static_cast<int16_t>(0); }, nullptr, nullptr};
        lmw_vdi_reset();
        lmw_print_reset();
        std::filesystem::remove_all(dir);
    }
    // Prints the chapter to name (in the test folder); its PostScript.
    std::string print(const std::string &name, bool separations) {
        // Only the part of the name before the dot is used to find the result afterwards, so each
        // job in a test needs a base name of its own. With a repeated one the search could return
        // the earlier job's file.
        std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "%s\\%s", g_dos_dir.c_str(),
                      name.c_str());
        prt_state.separations = separations ? 1 : 0;
        // The page leaves the Black plate without ink, yet the caller reads that plate as page 4.
        // Dropping empty plates would break the match between page number and ink.
        prt_state.print_options = PRT_EMPTY_PLATES;
        prt_plate_count = 0;
        if (separations)
            for (int16_t p = -1; p >= -4; p--)
                prt_plates[prt_plate_count++] = p;
        prt_for_each_chapter(PRT_OP_PRINT);
        std::string base = name.substr(0, name.find('.'));
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind(base + ".", 0) == 0)
                return e.path().string();
        return "";
    }
};

TEST_F(SepsPrint, EachPlateEqualsGhostscriptsSeparationOfTheCompositePage) {
    // Printed before the plug-in is loaded, so the reference comes from the plain print path.
    std::string composite = print("COMP.PRN", false);
    ASSERT_FALSE(composite.empty());
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    std::string separated = print("SEPS.PRN", true);
    ASSERT_FALSE(separated.empty());
    std::string ps = xshot::slurp(separated);
    ASSERT_NE(ps.find("%%BeginSeparation: Process Cyan"), std::string::npos);
    // tiffsep writes one more file for each ink, named like "sep(Cyan).tif". The resolution of 50
    // is the same as for the plates below, otherwise the two images would differ in size.
    ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor", "-r50",
                   "-sDEVICE=tiffsep", "-sOutputFile=" + dir + "/sep.tif", composite},
                  dir + "/gs.txt"),
              0);
    const char *inks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < 4; i++) {
        std::string ours = dir + "/" + inks[i] + ".pgm", theirs = dir + "/" + inks[i] + "_gs.pgm";
        ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r50", "-sDEVICE=pgmraw",
                       "-dFirstPage=" + std::to_string(i + 1), "-dLastPage=" + std::to_string(i + 1),
                       "-sOutputFile=" + ours, separated},
                      dir + "/gs_plate.txt"),
                  0)
            << inks[i];
        ASSERT_EQ(run({"tifftopnm", dir + "/sep(" + inks[i] + ").tif"}, theirs), 0) << inks[i];
        int w1, h1, w2, h2;
        std::vector<uint8_t> a = pgm(ours, &w1, &h1), b = pgm(theirs, &w2, &h2);
        ASSERT_FALSE(a.empty()) << inks[i];
        ASSERT_EQ(w1, w2) << inks[i];
        ASSERT_EQ(h1, h2) << inks[i];
        int worst = 0, inked = 0;
        for (size_t k = 0; k < a.size(); k++) {
            // Paper is 255 and full ink 0 in both images. The largest difference over the whole
            // plate counts, so a single wrong pixel fails the test, while a rounding step of one
            // level is allowed.
            worst = std::max(worst, std::abs(a[k] - b[k]));
            // Counts ink in the reference, so that two blank plates cannot pass as equal.
            inked += b[k] < 250;
        }
        EXPECT_LE(worst, 1) << inks[i];
        // The interpreter's default black generation gives black ink to no
        // colour, so only the other three plates carry ink of this page.
        if (i < 3) {
            EXPECT_GT(inked, 0) << inks[i];
        }
    }
}

TEST_F(SepsPrint, WithoutThePluginPrintingIsUnchanged) {
    std::string before = xshot::slurp(print("ONE.PRN", false));
    // Process plates are not printed without the plug-in.
    std::string seps = xshot::slurp(print("TWO.PRN", true));
    EXPECT_EQ(seps.find("%%BeginSeparation"), std::string::npos);
    EXPECT_EQ(seps.find("%%Page:"), std::string::npos);
    // A composite job is the same whether the plug-in is there or not.
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    // The texts are compared whole although the jobs had different file names, so the PostScript
    // must not contain the name of its output file.
    std::string with = xshot::slurp(print("THREE.PRN", false));
    // Without this check two failed jobs would compare as equal.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(with, before);
}

TEST_F(SepsPrint, ASpotPlateCarriesThePluginsTextAndOnlyItsColoursInk) {
    ASSERT_EQ(sep_load_plugin(app_instance), 1);
    // print() is not used here because it always fills the list with the four process plates. This
    // job has one plate, colour table entry 9.
    std::snprintf(prt_state.print_file, sizeof prt_state.print_file, "%s\\SPOT.PRN", g_dos_dir.c_str());
    prt_state.separations = 1;
    prt_state.print_options = PRT_EMPTY_PLATES;
    prt_plate_count = 1;
    prt_plates[0] = 9;
    prt_for_each_chapter(PRT_OP_PRINT);
    std::string separated;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("SPOT.", 0) == 0)
            separated = e.path().string();
    ASSERT_FALSE(separated.empty());
    ASSERT_NE(xshot::slurp(separated).find("%%BeginSeparation: Sky\n"), std::string::npos);
    const std::string plate = dir + "/sky.pgm";
    ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r50", "-sDEVICE=pgmraw",
                   "-sOutputFile=" + plate, separated},
                  dir + "/gs.txt"),
              0);
    int w = 0, h = 0;
    std::vector<uint8_t> a = pgm(plate, &w, &h);
    ASSERT_FALSE(a.empty());
    // The bars stand an inch from the top, 1.25 inches apart: red, green,
    // the spot colour and black; only the spot colour's bar is inked.
    for (int i = 0; i < 4; i++) {
        // Samples the middle of each bar, 2.5 inches down. For i = 2 that is (1.5 + 2.5) * 50 =
        // 200 across and row 125, inside the bar that spans 175 to 225.
        const size_t x = static_cast<size_t>((1.5 + 1.25 * i) * 50), y = 125;
        const int grey = a[y * static_cast<size_t>(w) + x];
        if (i == 2) {
            // The spot bar must be solid, although Sky is a light colour on screen: the plate
            // shows how much of the ink is laid down, not how it looks.
            EXPECT_LE(grey, 1) << i;
        } else {
            EXPECT_GE(grey, 254) << i;
        }
    }
}

} // namespace
