// An embedded object of another program printed with its chapter on the
// PostScript printer: the object is drawn inside the window library's
// bracket for pictures drawn with Windows calls, with the printer's pixel
// size, and the printed page, rendered by Ghostscript, shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lmwin/app.h"
#include "lmwin/ole.h"
#include "lmwin_here.h"
#include "lmwinlib/pictures.h"
#include "model/chpfile.h"
#include "ole_internal.h"
#include "ole_test_kit.h"
#include "olecli/shellreg.h"
#include "render/pic.h"
#include "testenv/testkit.h"
#include "win/windows.h"

namespace fs = std::filesystem;

// While these two entry points print the chapter to a file, the library's OleDraw is replaced by
// watched_draw, which notes the state of the moment in probe and then passes the drawing on. The
// script first sends command 1 to fill the clipboard, pastes the object, and then sends command 2
// to print. The test body afterwards compares the notes and has Ghostscript render the file to
// look for the red shape.
extern "C" int16_t SETPRINTF(const char *path, int16_t publication);
extern "C" int16_t PRINTCHAP(int16_t, int16_t);

namespace {

// One drawing of the object, as the library was asked for it.
struct Draw {
    int printing;
    int bracket; // the window library's bracket around the drawing
    uint16_t pixel_w, pixel_h;
};

// Shared by the test, which sets bundle, and the probe window's commands, which fill the rest. The
// value -1 marks a print that was never tried.
struct Probe {
    std::string bundle;
    std::vector<Draw> draws;
    int bracket_after = -1;
    int16_t printed = -1;
} probe;

// Holds the real function during the swap. print_chapter must set it before watched_draw can be
// called.
decltype(&::OleDraw) g_library_draw;

// Takes the first object in the file list that has a description; i is 0 for the width and 1 for
// the height. Without such an object the answer is 0, which cannot match the expected size.
uint16_t object_pixels(int i) {
    for (NEARPTR e = chp_file_list; e; e = chp_file_host(e)->next)
        if (chp_file_host(e)->kind == CHPK_OLE && chp_file_desc(e))
            return chp_file_desc(e)->pixels[i];
    return 0;
}

// Has the signature of OleDraw so that it fits into the function table. The state is noted before
// the call, since the bracket and pixel size matter at the moment the drawing starts.
OLESTATUS watched_draw(LHOBJECT object, HDC dc, const RECT *bounds, const RECT *wbounds, HDC format_dc) {
    probe.draws.push_back(Draw{pic_view.printing, lmw_print_gdi_state(), object_pixels(0), object_pixels(1)});
    return g_library_draw(object, dc, bounds, wbounds, format_dc);
}

HGLOBAL block(const void *p, size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), p, n);
    GlobalUnlock(h);
    return h;
}

// An unreadable bundle leaves the clipboard as it was. The link bytes go in under both names, and
// the picture entry wraps the metafile's own handle.
void put_server_copy(void) {
    std::vector<uint8_t> link;
    OLEXCHANGE x;
    if (!ole_test::read_bundle(probe.bundle, &link, &x) || !OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    SetClipboardData(RegisterClipboardFormat("OwnerLink"), block(link.data(), link.size()));
    SetClipboardData(RegisterClipboardFormat("ObjectLink"), block(link.data(), link.size()));
    SetClipboardData(RegisterClipboardFormat("Native"), block(x.native.data(), x.native.size()));
    METAFILEPICT mp{MM_ANISOTROPIC, x.width, x.height,
                    SetMetaFileBits(block(x.metafile.data(), x.metafile.size()))};
    SetClipboardData(CF_METAFILEPICT, block(&mp, sizeof mp));
    CloseClipboard();
}

void print_chapter(void) {
    // The real function is saved before the table entry is overwritten; in the other order
    // watched_draw would call itself without end.
    g_library_draw = g_ole.api.OleDraw;
    g_ole.api.OleDraw = watched_draw;
    SETPRINTF("C:\\SAMPLE\\OBJECT.PS", 0);
    probe.printed = PRINTCHAP(0, 0);
    // The table is restored as soon as printing returns, so later screen drawing goes straight to
    // the library and adds nothing to draws.
    g_ole.api.OleDraw = g_library_draw;
    probe.bracket_after = lmw_print_gdi_state();
}

LRESULT probe_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_COMMAND)
        return DefWindowProc(w, msg, wp, lp);
    if (wp == 1)
        put_server_copy();
    else if (wp == 2)
        print_chapter();
    return 0;
}

// Pixels of a binary PPM that are clearly red.
long red_pixels(const std::string &ppm) {
    std::ifstream in(ppm, std::ios::binary);
    // The header's fields, comment lines passed over.
    auto field = [&in]() {
        // Reading stops at white space, and a word starting with # drops the rest of its line. A
        // file that cannot be opened gives empty fields, so the size becomes 0 and the function
        // answers -1.
        std::string f;
        while (in >> f && f[0] == '#')
            std::getline(in, f);
        return f;
    };
    std::string magic = field(), ws = field(), hs = field();
    field(); // the largest value
    // Exactly one white-space byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to have the value of a blank.
    in.get();
    int w = std::atoi(ws.c_str()), h = std::atoi(hs.c_str());
    if (magic != "P6" || w <= 0 || h <= 0)
        return -1;
    // The cast makes the whole product size_t, so a large page does not overflow int. Pixels
    // missing from a short file stay black and are not counted.
    std::vector<unsigned char> px((size_t)w * h * 3);
    in.read(reinterpret_cast<char *>(px.data()), (std::streamsize)px.size());
    // Limits instead of an exact match, so slightly altered colours still count: 255,0,0 and
    // 210,50,50 do, white does not because its green and blue are too high.
    long n = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        n += px[i] > 200 && px[i + 1] < 60 && px[i + 2] < 60;
    return n;
}

} // namespace

TEST(ObjectPrinting, AnEmbeddedObjectPrintsInsideTheBracketAtThePrintersPixelSize) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    // MIRVOPS.DRV is needed here in addition to the files for pasting, since this test also
    // prints.
    for (const char *f : {"TAGTEXT.WLD", "OLECLI.DLL", "MIRVOPS.DRV"})
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, home.prog(f));
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    setenv("TMPDIR", home.dir().c_str(), 1);
    setenv("OLE_TEST_LOG", (home.dir() + "/server.log").c_str(), 1);
    unsetenv("OLE_TEST_HANG");
    ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "MirvoTestShape\\protocol\\StdFileEditing\\server", REG_SZ,
                          OLE_TEST_SERVER, 0),
              ERROR_SUCCESS);
    std::string source = home.prog("SAMPLE/SHAPE.TXT");
    std::ofstream(source, std::ios::binary) << "red circle\n";
    probe.bundle = home.dir() + "/copy.bin";
    std::string cmd = std::string(OLE_TEST_SERVER) + " -copy " + probe.bundle +
                      " -item circle -doc 'C:\\SAMPLE\\SHAPE.TXT' " + source;
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    // The object goes into the side frame of the first page, then the
    // chapter is printed to a file.
    std::string log;
    // The class name given here must be the one the script's window lines use. The side frame is
    // selected and filled before command 2, because printing takes the chapter as it stands.
    ASSERT_TRUE(lmwin_run_here(
        home, "ObjectPrintProbe", probe_proc,
        "window class=LMWinMain\ncommand 64\nkey F6\nclock 200\nclick 650 330\nclock 200\n"
        "window class=ObjectPrintProbe\ncommand 1\nwindow class=LMWinMain\n"
        "file \"C:\\SAMPLE\\SHAPE.LMO\"\ncommand 47\nclock 200\n"
        "window class=ObjectPrintProbe\ncommand 2\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n",
        {"C:\\SAMPLE\\SAMPLE.CHP"}, &log));
    std::string run_log = testkit::read_text(log);

    // Checked first, as the notes and the print file mean nothing if the chapter was not printed.
    ASSERT_EQ(probe.printed, 1) << run_log;
    std::vector<Draw> printed;
    // Drawings for the screen can pass through watched_draw as well; only those made while
    // printing are kept.
    for (const Draw &d : probe.draws)
        if (d.printing)
            printed.push_back(d);
    // Has to stop the test on failure, because the lines below use the first entry.
    ASSERT_EQ(printed.size(), 1u) << "the object is drawn once on the printed page\n" << run_log;
    EXPECT_EQ(printed[0].bracket, 1) << "drawn inside the bracket";
    EXPECT_EQ(probe.bracket_after, 0) << "the bracket is closed after the drawing";
    // The printer's 600 dots per inch: pixels of 25400 / 600 microns.
    EXPECT_EQ(printed[0].pixel_w, 25400 / 600);
    // Integer division: 25400 / 600 = 42.33 becomes 42.
    EXPECT_EQ(printed[0].pixel_h, 25400 / 600);

    // Ghostscript renders the page without error, and the red shape is on it.
    std::string ps = home.prog("SAMPLE/OBJECT.PS"), page = home.dir() + "/page%d.ppm";
    ASSERT_TRUE(fs::exists(ps)) << run_log;
    std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r50 -dFirstPage=1 -dLastPage=1 "
                     "-sOutputFile=" +
                     page + " " + ps + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(gs.c_str()), 0);
    // At 50 dots per inch a square inch has 2500 pixels, so 500 red ones are a fifth of a square
    // inch, more than stray specks would give.
    EXPECT_GT(red_pixels(home.dir() + "/page1.ppm"), 500) << "the object is on the printed page";
}
