// The driver's dialogs on SANE's test device, driven through the test host
// by input scripts: what each dialog stores in the scan parameters (read
// back from what the next scan hands the scanner library), in the device
// record and in MSCAN.INI, the pictures of the dialogs, and a scan after
// the dialogs compared with scanimage.
#include "scnx_kit.h"
#include "testenv/golden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace scnxkit;

// Bit 0 of the record's options: mirror.
const uint8_t MIRROR_BIT = 0x01;
// The speed bar of the preferences, from the first control.
const char *const TO_SPEED = "key TAB\nkey TAB\nkey TAB\nkey TAB\nkey TAB\n";
// Points of the preferences' client area: the "Halftone Pattern" button
// and the Mirror box.
const char *const CLICK_HALFTONE = "click 30 81\n";
const char *const CLICK_MIRROR = "click 28 117\n";

struct Host {
    TempDir tmp;
    std::string sane;
    std::vector<std::string> env;
    std::string out;

    explicit Host(const std::string &picture = "Solid black") {
        sane = tmp.path + "/sane";
        mkdir(sane.c_str(), 0755);
        write_sane_config(sane, picture);
        env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path, "MIRVO_WIN_BACKEND=headless"};
    }
    std::string path(const std::string &name) const { return tmp.path + "/" + name; }
    // Runs the host with these commands ("@name" names a scratch file) and
    // this input script ("@" likewise); answers its exit code.
    int operator()(const std::vector<std::string> &commands, const std::string &script) {
        std::string s;
        for (size_t i = 0; i < script.size(); i++)
            s += script[i] == '@' ? tmp.path + "/" : std::string(1, script[i]);
        std::ofstream(path("script")) << s;
        std::vector<std::string> args = {SCNX_HOST_PATH};
        for (const std::string &c : commands)
            args.push_back(c[0] == '@' ? path(c.substr(1)) : c);
        std::vector<std::string> e = env;
        e.push_back("MIRVO_WIN_SCRIPT=" + path("script"));
        int rc = run(args, e, path("host.txt"));
        out = read_file(path("host.txt"));
        return rc;
    }
    std::string file(const std::string &name) const { return read_file(path(name)); }
};

uint8_t byte_at(const std::string &b, size_t off) {
    return (uint8_t)b[off];
}

// A shot compared with its reference picture beside the tests.
std::string same_picture(const Host &h, const std::string &shot, const std::string &golden) {
    return golden::compare(h.path(shot), std::string(SCNX_GOLDEN_DIR) + "/" + golden);
}

TEST(ScnxPrefs, SpeedBarStoresTheCodeOfItsIndex) {
    struct Case {
        const char *keys;
        uint8_t code;
    } cases[] = {
        {"", 1},                                // code 1 opens at "Fast"
        {"key LEFT\n", 1},                      // not beyond "Fast"
        {"key RIGHT\n", 2},                     // one step slower
        {"key NEXT\n", 4},                      // a page is two steps
        {"key NEXT\nkey RIGHT\n", 8},           //
        {"key NEXT\nkey NEXT\nkey NEXT\n", 16}, // clamped at "Slow"
        {"key RIGHT\nkey RIGHT\nkey RIGHT\nkey RIGHT\nkey RIGHT\n", 16},
    };
    for (const Case &c : cases) {
        Host h;
        ASSERT_EQ(h({"paper", "7", "menu", "7", "params", "@p.bin"},
                    std::string(TO_SPEED) + c.keys + "key RETURN\n"),
                  0)
            << h.out;
        std::string p = h.file("p.bin");
        ASSERT_EQ(p.size(), 59u);
        EXPECT_EQ(byte_at(p, 39), c.code) << c.keys;
    }
    // A stored code opens the bar at its index again: a second OK keeps it.
    Host h;
    ASSERT_EQ(h({"paper", "7", "menu", "7", "menu", "7", "params", "@p.bin"},
                std::string(TO_SPEED) + "key NEXT\nkey RETURN\nkey RETURN\n"),
              0);
    EXPECT_EQ(byte_at(h.file("p.bin"), 39), 4);
}

TEST(ScnxPrefs, OkStoresChoicePatternAndMirror) {
    Host h;
    // Bitonal mode: the halftone choice makes the data type 2 with the third
    // pattern's value of the description's table (1 + index here).
    std::string script = std::string(CLICK_HALFTONE) + "key TAB\nkey DOWN\nkey DOWN\n" + CLICK_MIRROR +
                         "shot @prefs.png\nkey RETURN\n";
    ASSERT_EQ(h({"paper", "7", "mode", "3", "info", "@before.bin", "menu", "7", "info", "@after.bin",
                 "params", "@p.bin"},
                script),
              0)
        << h.out;
    EXPECT_NE(h.out.find("menu 1"), std::string::npos);
    std::string before = h.file("before.bin"), after = h.file("after.bin"), p = h.file("p.bin");
    ASSERT_EQ(after.size(), 76u);
    EXPECT_EQ(byte_at(before, 42) & MIRROR_BIT, 0);
    EXPECT_EQ(byte_at(after, 42) & MIRROR_BIT, MIRROR_BIT);
    for (size_t off = 0; off < 76; off++)
        if (off != 42) {
            EXPECT_EQ(byte_at(before, off), byte_at(after, off)) << "offset " << off;
        }
    EXPECT_EQ(byte_at(p, 10), 2);
    EXPECT_EQ(word_at(p, 13), 3);
    EXPECT_EQ(byte_at(p, 11), 1);
    EXPECT_EQ(byte_at(p, 12), 1);
    EXPECT_EQ(byte_at(p, 39), 1);
    EXPECT_EQ(same_picture(h, "prefs.png", "scanprefs.png"), "");

    // Outside bitonal mode the choice waits for mode 3.
    Host g;
    ASSERT_EQ(
        g({"paper", "7", "mode", "2", "menu", "7", "params", "@gray.bin", "mode", "3", "params", "@bw.bin"},
          std::string(CLICK_HALFTONE) + "key RETURN\n"),
        0);
    EXPECT_EQ(byte_at(g.file("gray.bin"), 10), 4);
    EXPECT_EQ(byte_at(g.file("bw.bin"), 10), 2);
}

TEST(ScnxPrefs, CancelKeepsAllButAConfirmedBrightness) {
    Host h;
    // Halftone, a pattern, mirror and a slower speed, then Brightness with
    // its gray bar one step up and OK, then Cancel.
    std::string script = std::string(CLICK_HALFTONE) + "key TAB\nkey DOWN\n" + CLICK_MIRROR +
                         "key TAB\nkey TAB\n" + "key TAB\nkey RIGHT\n" +
                         // the Brightness button by its place, then its gray bar
                         "click 300 120\nkey RIGHT\nkey RIGHT\nkey RETURN\nkey ESCAPE\n";
    ASSERT_EQ(h({"paper", "7", "mode", "3", "menu", "7", "info", "@r.bin", "params", "@p.bin"}, script), 0)
        << h.out;
    std::string p = h.file("p.bin");
    EXPECT_EQ(byte_at(p, 10), 1); // still line art
    EXPECT_EQ(word_at(p, 13), 1); // the first pattern
    EXPECT_EQ(byte_at(p, 39), 1); // still the fastest
    EXPECT_EQ(byte_at(h.file("r.bin"), 42) & MIRROR_BIT, 0);
    EXPECT_EQ((int8_t)byte_at(p, 9), 6); // the brightness the Brightness dialog stored
}

TEST(ScnxBrightness, StepsOfThreeWithinTheLimits) {
    struct Case {
        const char *mode;
        const char *keys;
        int gray, red;
    } cases[] = {
        {"2", "key RIGHT\n", 3, 0},
        {"2", "key NEXT\nkey NEXT\n", 12, 0},
        {"2", "key PRIOR\nkey LEFT\n", -9, 0},
        {"2",
         "key NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey "
         "NEXT\n"
         "key NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\nkey NEXT\n",
         99, 0},
        // Colour: the first bar is red's; gray is disabled and set to 0.
        {"1", "key RIGHT\n", 0, 3},
    };
    for (const Case &c : cases) {
        Host h;
        ASSERT_EQ(h({"paper", "7", "mode", c.mode, "brightness", "params", "@p.bin"},
                    std::string(c.keys) + "key RETURN\n"),
                  0)
            << h.out;
        std::string p = h.file("p.bin");
        EXPECT_EQ((int8_t)byte_at(p, 9), c.gray) << c.keys;
        EXPECT_EQ((int8_t)byte_at(p, 48), c.red) << c.keys;
        EXPECT_EQ((int8_t)byte_at(p, 49), 0);
        EXPECT_EQ((int8_t)byte_at(p, 50), 0);
    }
    Host h;
    ASSERT_EQ(h({"paper", "7", "mode", "1", "brightness", "params", "@p.bin"},
                "key RIGHT\nshot @bright.png\nkey ESCAPE\n"),
              0);
    EXPECT_EQ((int8_t)byte_at(h.file("p.bin"), 48), 0); // Cancel stores nothing
    EXPECT_EQ(same_picture(h, "bright.png", "brightness.png"), "");
}

// A SANE configuration whose resolutions lie 100 dpi apart.
void coarse_resolutions(const Host &h) {
    std::string conf = read_file(h.sane + "/test.conf");
    auto set = [&conf](const std::string &key, const std::string &value) {
        size_t at = conf.find("\n" + key + " ");
        size_t end = conf.find('\n', at + 1);
        conf.replace(at + 1, end - at - 1, key + " " + value);
    };
    set("resolution_min", "100.0");
    set("resolution_quant", "100.0");
    std::ofstream(h.sane + "/test.conf") << conf;
}

TEST(ScnxVariableDpi, OkStoresTheNearestResolution) {
    struct Case {
        bool coarse;
        int rights; // line steps right from the opening position
        bool page;
        uint16_t dpi;
    } cases[] = {
        {false, 0, true, 194},                          // 75 + a tenth of 1 to 1200
        {false, 3, false, 78},  {true, 50, false, 100}, // 150, halfway between 100 and 200: the lower
        {true, 51, false, 200}, {true, 0, true, 200},   // 100 + 110 is nearer 200
    };
    for (const Case &c : cases) {
        Host h;
        if (c.coarse)
            coarse_resolutions(h);
        std::string keys = c.page ? "key NEXT\n" : "";
        for (int i = 0; i < c.rights; i++)
            keys += "key RIGHT\n";
        ASSERT_EQ(h({"paper", "7", "vardpi", "info", "@r.bin", "params", "@p.bin"},
                    keys + "shot @dpi.png\nkey RETURN\n"),
                  0)
            << h.out;
        std::string r = h.file("r.bin"), p = h.file("p.bin");
        EXPECT_EQ(word_at(r, 32), 8) << c.rights;
        EXPECT_EQ(word_at(r, 36), c.dpi) << c.rights;
        EXPECT_EQ(word_at(r, 38), (2 * c.dpi)) << c.rights; // "2 X 2"
        EXPECT_EQ(word_at(p, 20), c.dpi) << c.rights;
        if (c.coarse && c.rights == 50) {
            EXPECT_EQ(same_picture(h, "dpi.png", "variabledpi.png"), ""); // shows 100
        }
    }
    // Cancel keeps the resolution, and the record still shows "Other ...".
    Host h;
    ASSERT_EQ(h({"paper", "7", "vardpi", "info", "@r.bin"}, "key NEXT\nkey ESCAPE\n"), 0);
    EXPECT_EQ(word_at(h.file("r.bin"), 32), 8);
    EXPECT_EQ(word_at(h.file("r.bin"), 36), 75);
}

TEST(ScnxDialogs, WithoutAScannerOnlyCancelCloses) {
    for (const char *dialog : {"vardpi", "brightness"}) {
        Host h;
        std::ofstream(h.path("MSCAN.INI")) << "[Scanner]\r\nDevice=nosuchbackend:0\r\n";
        // OK leaves the dialog open: the picture after it is still its own.
        ASSERT_EQ(
            h({"nodevice", dialog, "info", "@r.bin"}, "key RIGHT\ncommand 1\nshot @open.png\ncommand 2\n"), 0)
            << h.out;
        EXPECT_NE(h.out.find("init -1"), std::string::npos);
        EXPECT_EQ(same_picture(h, "open.png", std::string("noscanner-") + dialog + ".png"), "") << dialog;
        EXPECT_EQ(word_at(h.file("r.bin"), 36), 75) << dialog;
    }
}

TEST(ScnxScanConfig, AddressesAndDmaGoToTheLibrary) {
    struct Case {
        const char *ini; // MSCAN.INI's card values
        const char *keys;
        const char *address, *dma; // as kept afterwards
        const char *picture;
    } cases[] = {
        // 300h chosen; the next entry and DMA.
        {"", "key DOWN\nkey TAB\nclick 24 76\n", "800", "1", nullptr},
        // An address outside the six: nothing chosen, and OK keeps it.
        {"Address=784\r\nDma=1\r\n", "", "784", "1", "scanconfig-none.png"},
        {"Dma=1\r\n", "key TAB\nclick 24 76\n", "768", "0", "scanconfig.png"},
    };
    for (const Case &c : cases) {
        Host h;
        std::ofstream(h.path("MSCAN.INI")) << "[Scanner]\r\n" << c.ini;
        ASSERT_EQ(h({"paper", "7", "config", "params", "@p.bin"},
                    std::string("shot @cfg.png\n") + c.keys + "key RETURN\n"),
                  0)
            << h.out;
        std::string ini = h.file("MSCAN.INI");
        EXPECT_NE(ini.find(std::string("Address=") + c.address), std::string::npos) << ini;
        EXPECT_NE(ini.find(std::string("Dma=") + c.dma), std::string::npos) << ini;
        EXPECT_EQ(byte_at(h.file("p.bin"), 38), std::string(c.dma) == "1" ? 2 : 0);
        if (c.picture) {
            EXPECT_EQ(same_picture(h, "cfg.png", c.picture), "");
        }
    }
    // Cancel sends nothing.
    Host h;
    ASSERT_EQ(h({"config"}, "key DOWN\nkey ESCAPE\n"), 0);
    EXPECT_EQ(h.file("MSCAN.INI"), "");
}

TEST(ScnxLibraryConfig, ListsTheTestDeviceAndKeepsTheChoice) {
    Host h;
    // Two test devices; the one in use ("test", its first) is chosen.
    std::string conf = read_file(h.sane + "/test.conf");
    conf.replace(conf.find("number_of_devices 1"), 19, "number_of_devices 2");
    std::ofstream(h.sane + "/test.conf") << conf;
    // Reached from the preferences' "Scanner Config ..." button.
    ASSERT_EQ(h({"menu", "7"}, "click 300 92\nshot @lib.png\nkey DOWN\nkey RETURN\nkey ESCAPE\n"), 0)
        << h.out;
    EXPECT_EQ(same_picture(h, "lib.png", "library-config.png"), "");
    EXPECT_NE(h.file("MSCAN.INI").find("Device=test:1"), std::string::npos) << h.file("MSCAN.INI");
    // The next run opens that device; Cancel keeps it.
    ASSERT_EQ(h({"libconfig", "paper", "7", "scan", "@s.pnm"}, "key UP\nkey ESCAPE\n"), 0) << h.out;
    EXPECT_NE(h.file("MSCAN.INI").find("Device=test:1"), std::string::npos);
}

TEST(ScnxDialogs, HelpContextsAndQuit) {
    Host h;
    // Each dialog is asked for help as it opens, then closed by OK or Cancel.
    ASSERT_EQ(h({"paper", "7", "help", "menu", "7", "vardpi", "brightness", "config"},
                "key ESCAPE\nkey RETURN\nkey ESCAPE\nkey ESCAPE\n"),
              0)
        << h.out;
    EXPECT_EQ(h.out, "menu 1\n"
                     "help v600o.hlp 1 400\nhelp v600o.hlp 2 0\n"   // the preferences
                     "help v600o.hlp 1 300\nhelp v600o.hlp 2 0\n"   // the free resolution
                     "help v600o.hlp 1 400\nhelp v600o.hlp 2 0\n"   // the brightness levels
                     "help v600o.hlp 1 400\nhelp v600o.hlp 2 0\n"); // the card configuration
}

TEST(ScnxDeviceMenu, OneItemOpensThePreferences) {
    Host h;
    ASSERT_EQ(h({"devicemenu", "@menu.txt", "menu", "6", "menu", "7"}, "key ESCAPE\n"), 0);
    EXPECT_EQ(h.file("menu.txt"), "7 Microtek ScanMaker 600Z &Prefs\n");
    EXPECT_EQ(h.out, "menu 0\nmenu 1\n");
}

// After the dialogs chose line art, a free resolution and mirroring, the
// scan is scanimage's picture at that resolution, mirrored.
TEST(ScnxDialogScan, LineArtFreeResolutionMirroredMatchesScanimage) {
    Host h("Grid");
    Pnm ours, theirs;
    std::string mirrored;
    for (int attempt = 0; attempt < 3; attempt++) {
        ASSERT_EQ(h({"paper", "7", "mode", "3", "menu", "7", "vardpi", "scan", "@ours.pnm"},
                    std::string(CLICK_MIRROR) + "key RETURN\nkey NEXT\nkey LEFT\nkey LEFT\nkey RETURN\n"),
                  0)
            << h.out;
        int64_t edge = edge_fixed(2000, true);
        ASSERT_EQ(run({"scanimage", "-d", "test", "--format=pnm", "--mode", "Gray", "--depth", "1",
                       "--resolution", "192", "-l", mm(0), "-t", mm(0), "-x", mm(edge), "-y", mm(edge)},
                      h.env, h.path("theirs.pnm")),
                  0);
        ASSERT_TRUE(read_pnm(h.path("ours.pnm"), &ours));
        ASSERT_TRUE(read_pnm(h.path("theirs.pnm"), &theirs));
        ASSERT_EQ(theirs.width % 8, 0);
        size_t line = (size_t)theirs.width / 8;
        mirrored.clear();
        for (size_t y = 0; y * line < theirs.raster.size(); y++)
            for (size_t x = line; x-- > 0;) {
                uint8_t b = (uint8_t)theirs.raster[y * line + x], r = 0;
                for (int k = 0; k < 8; k++)
                    r = (uint8_t)(r | (((b >> k) & 1) << (7 - k)));
                mirrored.push_back((char)r);
            }
        if (ours.raster == mirrored)
            break;
    }
    EXPECT_EQ(ours.kind, '4');
    EXPECT_EQ(ours.width, 384);
    EXPECT_EQ(ours.height, theirs.height);
    EXPECT_NE(theirs.raster, mirrored); // the grid is not its own mirror image
    EXPECT_TRUE(ours.raster == mirrored) << "the lines differ";
}

} // namespace
