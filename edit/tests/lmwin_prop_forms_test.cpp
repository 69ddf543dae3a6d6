// Chapter Typography in lmwin on the sample chapter: the settings chosen
// are saved with the chapter and shown again after it is reopened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

TEST(LmwinPropForms, ChapterTypographyIsSavedWithTheChapter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    const std::string shot = home.dir() + "/typography.png";
    const std::string before = home.dir() + "/before.png";
    // Widows and orphans at five lines, then Save.
    LmwinRun r = home.run(
        {chapter}, "window class=LMWinMain\ncommand 82\nwindow \"Chapter Typography Settings\"\nshot " +
                       before +
                       "\nkey W alt\nkey END\nkey O alt\nkey END\nkey RETURN\n"
                       "window class=LMWinMain\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_FALSE(r.logged("command 82 not built")) << r.log;
    // Reopened, the form shows them; Cancel changes nothing.
    r = home.run({chapter},
                 "window class=LMWinMain\ncommand 82\nwindow \"Chapter Typography Settings\"\nshot " + shot +
                     "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_typography.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(shot, golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 400);
    EXPECT_GT(png_near::differing(before, shot, &why), 0) << "the chapter's settings were others before";
}

} // namespace
