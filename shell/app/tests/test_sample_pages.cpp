// The sample chapter's pages as the README's main job writes them: lmwin
// opens the bundled sample headless, shows each page at Normal and Reduced
// view and in its spread of facing pages, turning pages with the tool
// command 0x4000, and writes each view to PNG. The pictures are compared
// with golden ones; the views changed by the menu commands are checked to
// be drawn before they are written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

const int kPages = 3;
const char *const kViews[] = {"normal", "reduced", "spread"};

class SamplePages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    std::string shot(const std::string &name) const { return "shot " + shots + "/" + name + ".png\n"; }
    LmwinRun run(const std::string &body) const {
        return home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                        "window class=LMWinMain\n" + body + "menu \"File\" \"Exit\"\n");
    }
    LmwinHome home;
    std::string shots;
};

TEST_F(SamplePages, EveryPageAtNormalAndReducedViewAndAsASpread) {
    std::ostringstream s;
    for (int p = 1; p <= kPages; p++) {
        if (p > 1)
            s << "command 64\ncommand 16384\n";
        s << "command 64\n" << shot("page-" + std::to_string(p) + "-normal");
        s << "command 63\n" << shot("page-" + std::to_string(p) + "-reduced");
        s << "command 62\n" << shot("page-" + std::to_string(p) + "-spread");
    }
    LmwinRun r = run(s.str());
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(r.logged("page 1 shown")) << r.log;
    EXPECT_TRUE(r.logged("page 2 shown")) << r.log;
    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    for (int p = 1; p <= kPages; p++)
        for (const char *v : kViews) {
            std::string name = "page-" + std::to_string(p) + "-" + v;
            SCOPED_TRACE(name);
            std::string got = shots + "/" + name + ".png";
            std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/sample_" + name + ".png";
            ASSERT_TRUE(fs::exists(got));
            if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
                fs::copy_file(got, std::string(keep) + "/sample_" + name + ".png",
                              fs::copy_options::overwrite_existing);
            if (update && *update)
                fs::copy_file(got, golden, fs::copy_options::overwrite_existing);
            std::string why;
            long n = png_near::differing(got, golden, &why);
            ASSERT_GE(n, 0) << why;
            EXPECT_LE(n, 1024 * 768 / 400) << got;
        }
}

// The chapter opens on its first page, the page the page counter names:
// the view at start equals the view after turning forward and back, and
// the spread of the first page holds it alone (it is a right page).
TEST_F(SamplePages, TheChapterOpensOnItsFirstPage) {
    LmwinRun r = run("command 64\n" + shot("start") + "command 16384\n" + shot("second") + "command 16385\n" +
                     shot("back") + "command 62\n" + shot("spread") + "command 16384\n" + shot("spread-2"));
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("page 1 shown")) << r.log;
    EXPECT_TRUE(r.logged("page 0 shown")) << r.log;
    std::string why;
    EXPECT_EQ(png_near::differing(shots + "/start.png", shots + "/back.png", &why), 0) << why;
    EXPECT_GT(png_near::differing(shots + "/start.png", shots + "/second.png", &why), 1000);
    EXPECT_GT(png_near::differing(shots + "/spread.png", shots + "/spread-2.png", &why), 1000);
}

// A view chosen from the menu is drawn before the next input is taken: the
// picture written right after the command equals the one written after a
// second, unrelated repaint of the whole window.
TEST_F(SamplePages, TheFacingPagesCommandsDrawTheirViewBeforeTheNextInput) {
    LmwinRun r =
        run("command 64\n" + shot("normal") + "command 62\n" + shot("spread") + "command 63\n" +
            shot("reduced") + "command 62\n" + shot("spread-again") + "command 63\n" + shot("reduced-again"));
    ASSERT_EQ(r.exit_code, 3) << r.log;
    std::string why;
    // The three views differ from each other...
    EXPECT_GT(png_near::differing(shots + "/normal.png", shots + "/spread.png", &why), 1000);
    EXPECT_GT(png_near::differing(shots + "/spread.png", shots + "/reduced.png", &why), 1000);
    // ...and each command's picture shows its own view.
    EXPECT_EQ(png_near::differing(shots + "/spread.png", shots + "/spread-again.png", &why), 0) << why;
    EXPECT_EQ(png_near::differing(shots + "/reduced.png", shots + "/reduced-again.png", &why), 0) << why;
    // And the same as a run showing only that view.
    LmwinRun only = run("command 62\n" + shot("spread-only"));
    ASSERT_EQ(only.exit_code, 3) << only.log;
    EXPECT_EQ(png_near::differing(shots + "/spread.png", shots + "/spread-only.png", &why), 0) << why;
}

} // namespace
