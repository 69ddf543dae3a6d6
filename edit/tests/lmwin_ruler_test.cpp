// The rulers in lmwin on the sample chapter: the user's zero point dragged
// out of the rulers' corner moves both scales and a double click there puts
// them back; Show Rulers hides them and the work area takes their place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

class LmwinRulers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    std::string shot(const std::string &name) const { return "shot " + shots + "/" + name + ".png\n"; }
    std::string png(const std::string &name) const { return shots + "/" + name + ".png"; }
    LmwinHome home;
    std::string shots;
};

TEST_F(LmwinRulers, TheZeroPointIsSetFromTheCornerAndClearedThere) {
    // The corner box is the first 24 pixels of the client area; the work
    // area starts right of and below it.
    std::string script = "window class=LMWinMain\ncommand 64\n" + shot("start") +
                         "down 12 12\nmove 200 150\nup 200 150\n" + shot("zero") + "click 12 12 double\n" +
                         shot("cleared") + "command 69\n" + shot("hidden") + "command 69\n" + shot("shown") +
                         "menu \"File\" \"Exit\"\n";
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
    std::string why;
    long moved = png_near::differing(png("start"), png("zero"), &why);
    ASSERT_GE(moved, 0) << why;
    EXPECT_GT(moved, 50) << "the scales read from the new zero point";
    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_ruler_zero.png";
    if (update && *update)
        fs::copy_file(png("zero"), golden, fs::copy_options::overwrite_existing);
    long n = png_near::differing(png("zero"), golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 1024 * 768 / 400);
    EXPECT_EQ(png_near::differing(png("start"), png("cleared"), &why), 0) << why;
    EXPECT_GT(png_near::differing(png("start"), png("hidden"), &why), 50) << "the rulers went";
    EXPECT_EQ(png_near::differing(png("start"), png("shown"), &why), 0) << why;
}

} // namespace
