// Selecting in the running program: lmwin opens the bundled sample
// headless, a paragraph-mode click highlights the paragraph under the
// mouse and a Shift-click on it takes the highlight away again; the page
// keys turn pages as the page-turning tool command does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

class FrameSelect : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    std::string shot(const std::string &name) const { return "shot " + path(name) + "\n"; }
    std::string path(const std::string &name) const { return shots + "/" + name + ".png"; }
    long differing(const std::string &a, const std::string &b) const {
        if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
            for (const std::string &n : {a, b})
                fs::copy_file(path(n), std::string(keep) + "/" + n + ".png",
                              fs::copy_options::overwrite_existing);
        std::string why;
        long n = png_near::differing(path(a), path(b), &why);
        EXPECT_GE(n, 0) << why;
        return n;
    }
    LmwinRun run(const std::string &body) const {
        return home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                        "window class=LMWinMain\n" + body + "menu \"File\" \"Exit\"\n");
    }
    LmwinHome home;
    std::string shots;
};

TEST_F(FrameSelect, PageKeysTurnPagesAsTheToolCommandDoes) {
    LmwinRun keys = run("command 64\n" + shot("start") + "key NEXT\nclock 200\n" + shot("next-key") +
                        "key HOME\nclock 200\n" + shot("home-key"));
    ASSERT_EQ(keys.exit_code, 3) << keys.log << keys.errors;
    LmwinRun tool = run("command 64\ncommand 16384\n" + shot("next-tool"));
    ASSERT_EQ(tool.exit_code, 3) << tool.log << tool.errors;
    EXPECT_GT(differing("start", "next-key"), 1000) << "PgDn shows another page";
    EXPECT_EQ(differing("next-key", "next-tool"), 0) << "the page the tool command turns to";
    EXPECT_EQ(differing("start", "home-key"), 0) << "Home goes back to the first page";
}

TEST_F(FrameSelect, AParagraphClickHighlightsItAndAShiftClickTakesItBack) {
    // F7 takes the paragraph tool; the clicks fall in the first page's text.
    LmwinRun r = run("command 64\nkey F7\nclock 200\n" + shot("tool") + "click 300 300\nclock 200\n" +
                     shot("selected") + "command 63\ncommand 64\nclock 200\n" + shot("repainted") +
                     "keydown SHIFT\nclick 300 300\nkeyup SHIFT\nclock 200\n" + shot("deselected"));
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_GT(differing("tool", "selected"), 500) << "the paragraph is highlighted" << r.errors;
    EXPECT_EQ(differing("selected", "repainted"), 0)
        << "the highlight comes back when the view is drawn again";
    EXPECT_EQ(differing("tool", "deselected"), 0) << "and no longer after the Shift-click";
}

// The side frame's line of the saved chapter ("#BT 01 ...").
std::string side_frame_line(const std::string &chapter) {
    std::ifstream in(chapter, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("#BT 01 ", 0) == 0)
            return line.substr(0, line.find_first_of("\r"));
    return "";
}

TEST_F(FrameSelect, ScriptedDragsMoveAndSizeAFrameAndSaveKeepsIt) {
    // F6 takes the frame tool; the side frame (6600, 1800; 2400 by 3000)
    // lies at 573, 173 of the window's client area in Normal view, 12 units
    // a pixel. It is moved by 50 pixels each way, then its bottom-right
    // handle is pulled 50 pixels further.
    LmwinRun r = run("command 64\nkey F6\nclock 200\nclick 650 330\nclock 200\n"
                     "down 650 330\nmove 675 355\nmove 700 380\nup 700 380\nclock 200\n"
                     "down 821 471\nmove 846 496\nmove 871 521\nup 871 521\nclock 200\n"
                     "command 63\ncommand 64\nclock 200\n" +
                     shot("dragged") + "menu \"File\" \"Save\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    // Moved to 7201, 2401; sized to 2975 by 3572, its corner where the mouse
    // was let go (hexadecimal fields).
    EXPECT_EQ(side_frame_line(home.prog("SAMPLE/SAMPLE.CHP")),
              "#BT 01 * 09 08 01 1C21 0961 0B9F 0DF4 04 * * * * 0960 0BB8 \"\" ")
        << r.log << r.errors;
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/frame_drags.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(path("dragged"), golden, fs::copy_options::overwrite_existing);
    std::string why;
    EXPECT_EQ(png_near::differing(path("dragged"), golden, &why), 0) << why;
    // Opened again, the chapter shows the frame where it was left.
    LmwinRun again = run("command 64\nclock 200\n" + shot("reopened"));
    ASSERT_EQ(again.exit_code, 3) << again.log << again.errors;
    EXPECT_EQ(png_near::differing(path("reopened"), golden, &why), 0) << why;
}
} // namespace
