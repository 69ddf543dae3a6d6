// The separation plug-in as the program loads it: its popup, its engine's
// requests, and the plates it makes of a composite page, each rendered by
// Ghostscript and held against Ghostscript's own separation of the page.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gray/gray.h"

namespace {

// A page as the printer writes it: the program's dictionary with its colour
// procedure, a save around the page, colours set through it and through
// setgray, and an RGB image. The plate text goes where the printer puts a
// pass-through text, before the page.
std::string page_postscript(const std::string &plate) {
    return "%!PS-Adobe-3.0\n"
           "/LMdict 64 dict def LMdict begin /RG {setrgbcolor} bind def end\n" +
           plate +
           "<< /PageSize [72 72] >> setpagedevice\n"
           "/LMpage save def LMdict begin\n"
           "1 0 0 RG 0 0 36 36 rectfill\n"
           "0.2 0.6 0.9 RG 36 0 36 36 rectfill\n"
           "0.5 setgray 0 36 36 36 rectfill\n"
           "0 0 0 RG 10 10 8 8 rectfill\n"
           "gsave 36 36 translate 36 36 scale /DeviceRGB setcolorspace\n"
           "<< /ImageType 1 /Width 2 /Height 2 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]"
           " /ImageMatrix [2 0 0 2 0 0] /DataSource currentfile /ASCIIHexDecode filter >> image\n"
           "ff8000 00ff40 1020c0 ffffff>\n"
           "grestore\nshowpage end LMpage restore\n";
}

// Runs a program with an argument list; its exit status.
int run(const std::vector<std::string> &args, const std::string &out_file = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!out_file.empty()) {
            FILE *f = std::freopen(out_file.c_str(), "wb", stdout);
            if (!f)
                _exit(126);
        }
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The grey samples of a binary PGM file (maxval 255).
std::vector<uint8_t> pgm_samples(const std::string &path, int *w, int *h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int values[3] = {0, 0, 0};
    in >> magic;
    for (int n = 0; n < 3 && in;) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        in >> values[n++];
    }
    in.get();
    *w = values[0];
    *h = values[1];
    const int maxval = values[2];
    std::vector<uint8_t> out(static_cast<size_t>(*w) * *h);
    in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
    if (magic != "P5" || maxval != 255 || !in)
        out.clear();
    return out;
}

class GrayPlugin : public ::testing::Test {
  protected:
    HINSTANCE lib = nullptr;
    CREATEDLLMENUFN create_menu = nullptr;
    DLLWINDOWFN window = nullptr;
    SEPSENGINEFN engine = nullptr;
    std::string dir;

    template <typename T> T proc(const char *name) {
        FARPROC p = GetProcAddress(lib, name);
        T out = nullptr;
        std::memcpy(&out, &p, sizeof out);
        return out;
    }
    void SetUp() override {
        char t[] = "/tmp/graytestXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        lib = LoadLibrary((std::string(MIRVO_DIST_DIR) + "/gray.dll").c_str());
        ASSERT_GE(reinterpret_cast<uintptr_t>(lib), 32u);
        create_menu = proc<CREATEDLLMENUFN>("createDLLMenu");
        window = proc<DLLWINDOWFN>("DLLWindow");
        engine = proc<SEPSENGINEFN>("SepsEngine");
        ASSERT_TRUE(create_menu && window && engine);
    }
    void TearDown() override {
        if (lib)
            FreeLibrary(lib);
        std::filesystem::remove_all(dir);
    }
    // The plate text the engine answers for a plate name and plug-in byte.
    std::string plate_text(const char *name, uint8_t sep_byte) {
        uint8_t exchange[SEPS_EXCHANGE_BYTES] = {};
        std::snprintf(reinterpret_cast<char *>(exchange), 28, "%s", name);
        exchange[SEPS_EXCHANGE_SEP_BYTE] = sep_byte;
        uint8_t document[25] = {};
        intptr_t answer = engine(SEPS_PLATE, reinterpret_cast<intptr_t>(document), exchange);
        if (!answer)
            return "";
        HGLOBAL h = reinterpret_cast<HGLOBAL>(answer);
        std::string text = static_cast<const char *>(GlobalLock(h));
        GlobalUnlock(h);
        return text;
    }
};

TEST_F(GrayPlugin, ItsPopupIsSeparationsWithCommandsFromTheFirstGiven) {
    char title[256];
    std::memset(title, 0x55, sizeof title);
    HMENU popup = create_menu(9000, title, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(title, "&Separations");
    EXPECT_EQ(GetMenuItemCount(popup), 1);
    EXPECT_EQ(GetMenuItemID(popup, 0), 9000u);
    // Messages it does not take answer -1; a document change is counted.
    EXPECT_EQ(window(nullptr, WM_COMMAND, 9001, 0), -1);
    EXPECT_EQ(window(nullptr, SEP_MSG_DOCUMENT_CHANGED, 0, 0), 0);
    DestroyMenu(popup);
}

TEST_F(GrayPlugin, TheEngineAnswersProcessPlatesOnlyOnceStarted) {
    EXPECT_EQ(engine(SEPS_RESET, 0, nullptr), 1);
    struct Case {
        const char *name;
        uint8_t sep_byte;
        bool answered;
    } cases[] = {
        {"Process Cyan", 0, true},
        {"Process Magenta", 0, true},
        {"Process Yellow", 0, true},
        {"Process Black", 0, true},
        {"PROCESS BLACK", 0, true},
        {"Red", 0, false},
        {"Spot", 2, true}, // a colour whose plug-in byte names the magenta plate
        {"", 0, false},
    };
    for (const Case &c : cases) {
        std::string text = plate_text(c.name, c.sep_byte);
        EXPECT_EQ(!text.empty(), c.answered) << c.name;
        if (c.answered) {
            EXPECT_EQ(text.rfind("%%BeginSeparation: ", 0), 0u) << c.name;
        }
    }
    // A name without its end in the exchange block stays within it.
    uint8_t exchange[SEPS_EXCHANGE_BYTES];
    std::memset(exchange, 'A', sizeof exchange);
    exchange[SEPS_EXCHANGE_SEP_BYTE] = 4;
    intptr_t answer = engine(SEPS_PLATE, 0, exchange);
    ASSERT_NE(answer, 0);
    std::string text = static_cast<const char *>(GlobalLock(reinterpret_cast<HGLOBAL>(answer)));
    GlobalUnlock(reinterpret_cast<HGLOBAL>(answer));
    EXPECT_NE(text.find("%%BeginSeparation: " + std::string(28, 'A') + "\n"), std::string::npos);
    EXPECT_EQ(engine(SEPS_END, 0, nullptr), 0);
    EXPECT_EQ(engine(SEPS_FILE, 0, nullptr), 0); // no file
}

TEST_F(GrayPlugin, EachPlateEqualsGhostscriptsOwnSeparationWithinOneGreyLevel) {
    ASSERT_EQ(engine(SEPS_RESET, 0, nullptr), 1);
    const std::string composite = dir + "/composite.ps";
    std::ofstream(composite) << page_postscript("");
    // The standard conversion of the language, as the plate text uses it.
    ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseFastColor", "-r72",
                   "-sDEVICE=tiffsep", "-sOutputFile=" + dir + "/sep.tif", composite}),
              0);
    const char *inks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (const char *ink : inks) {
        std::string plate = dir + "/" + ink + ".ps";
        std::ofstream(plate) << page_postscript(plate_text((std::string("Process ") + ink).c_str(), 0));
        std::string ours = dir + "/" + ink + ".pgm", theirs = dir + "/" + ink + "_gs.pgm";
        ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r72", "-sDEVICE=pgmraw",
                       "-sOutputFile=" + ours, plate}),
                  0)
            << ink;
        ASSERT_EQ(run({"tifftopnm", dir + "/sep(" + ink + ").tif"}, theirs), 0) << ink;
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        std::vector<uint8_t> a = pgm_samples(ours, &w1, &h1), b = pgm_samples(theirs, &w2, &h2);
        ASSERT_FALSE(a.empty()) << ink;
        ASSERT_EQ(a.size(), b.size()) << ink;
        int worst = 0, inked = 0;
        for (size_t i = 0; i < a.size(); i++) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
            inked += b[i] < 250;
        }
        EXPECT_LE(worst, 1) << ink;
        EXPECT_GT(inked, 0) << ink; // every plate carries ink of this page
    }
}

// A spot colour's page: the colour at full and at 40 % coverage, a
// process colour, a grey and an image. As the printer writes it the spot
// colour is its R, G, B lightened toward white; the reference paints the
// same areas in the colour's own separation space, which Ghostscript
// separates onto the spot plate.
const uint8_t kSpot[3] = {230, 60, 20};

std::string spot_fill(double coverage, bool reference, const char *box) {
    char text[320];
    if (reference) {
        std::snprintf(text, sizeof text,
                      "[/Separation (Vermilion) /DeviceRGB {dup %.6f mul 1 exch sub exch dup %.6f mul 1 "
                      "exch sub exch %.6f mul 1 exch sub}] setcolorspace %.3f setcolor %s rectfill\n",
                      1 - kSpot[0] / 255.0, 1 - kSpot[1] / 255.0, 1 - kSpot[2] / 255.0, coverage, box);
    } else {
        double c[3];
        for (int i = 0; i < 3; i++)
            c[i] = std::round((1 - (1 - kSpot[i] / 255.0) * coverage) * 1000) / 1000;
        std::snprintf(text, sizeof text, "%.3f %.3f %.3f RG %s rectfill\n", c[0], c[1], c[2], box);
    }
    return text;
}

std::string spot_page(const std::string &plate, bool reference) {
    return "%!PS-Adobe-3.0\n"
           "/LMdict 64 dict def LMdict begin /RG {setrgbcolor} bind def end\n" +
           plate +
           "<< /PageSize [72 72] >> setpagedevice\n"
           "/LMpage save def LMdict begin\n" +
           spot_fill(1.0, reference, "0 0 36 36") + spot_fill(0.4, reference, "36 0 36 36") +
           "0.2 0.6 0.9 RG 0 36 36 18 rectfill\n"
           "0.5 setgray 0 54 36 18 rectfill\n"
           "gsave 36 36 translate 36 36 scale /DeviceRGB setcolorspace\n"
           "<< /ImageType 1 /Width 2 /Height 2 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]"
           " /ImageMatrix [2 0 0 2 0 0] /DataSource currentfile /ASCIIHexDecode filter >> image\n"
           "e63c14 00ff40 1020c0 ffffff>\n"
           "grestore\nshowpage end LMpage restore\n";
}

// The program's call-back as far as the plug-in asks it: the colour table
// copy with the spot colour defined in entry 9.
HGLOBAL g_colours = nullptr;
intptr_t colour_table_info(int16_t request, intptr_t value, int16_t) {
    if (request != INFO_PALETTE || value != 0)
        return 0;
    if (!g_colours) {
        g_colours = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256 * 43);
        auto *table = static_cast<uint8_t *>(GlobalLock(g_colours));
        uint8_t *spot = table + 9 * 43;
        spot[0] = 0x01;
        std::snprintf(reinterpret_cast<char *>(spot + 2), 26, "Vermilion");
        std::memcpy(spot + 32, kSpot, 3);
        GlobalUnlock(g_colours);
    }
    return reinterpret_cast<intptr_t>(g_colours);
}

TEST_F(GrayPlugin, ASpotPlateCarriesItsTextAndEqualsGhostscriptsSpotSeparation) {
    char title[256];
    HMENU popup = create_menu(9000, title, colour_table_info);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(engine(SEPS_RESET, 0, nullptr), 1);
    // A colour the table does not define has no plate text.
    EXPECT_EQ(plate_text("Ochre", 0), "");
    const std::string text = plate_text("Vermilion", 0);
    ASSERT_EQ(text.rfind("%%BeginSeparation: Vermilion\n", 0), 0u);

    const std::string reference = dir + "/reference.ps";
    std::ofstream(reference) << spot_page("", true);
    ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r72", "-sDEVICE=tiffsep",
                   "-sOutputFile=" + dir + "/sep.tif", reference}),
              0);
    const std::string plate = dir + "/plate.ps", ours = dir + "/plate.pgm", theirs = dir + "/gs.pgm";
    std::ofstream(plate) << spot_page(text, false);
    ASSERT_EQ(run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r72", "-sDEVICE=pgmraw",
                   "-sOutputFile=" + ours, plate}),
              0);
    ASSERT_EQ(run({"tifftopnm", dir + "/sep(Vermilion).tif"}, theirs), 0);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<uint8_t> a = pgm_samples(ours, &w1, &h1), b = pgm_samples(theirs, &w2, &h2);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, 1);
    // Full ink at the bottom left, 40 % at the bottom right, none in the
    // process colour, the grey or the image (rows run from the top).
    EXPECT_LE(a[static_cast<size_t>(60) * w1 + 10], 1);
    EXPECT_NEAR(a[static_cast<size_t>(60) * w1 + 50], 153, 1);
    EXPECT_GE(a[static_cast<size_t>(30) * w1 + 10], 254);
    EXPECT_GE(a[static_cast<size_t>(10) * w1 + 10], 254);
    EXPECT_GE(a[static_cast<size_t>(10) * w1 + 50], 254);
    DestroyMenu(popup);
    GlobalFree(g_colours);
    g_colours = nullptr;
}

} // namespace
