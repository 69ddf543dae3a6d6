// Vertical Rules in lmwin on the sample chapter: the side frame's rules
// between columns are turned on and free rule 1 given a width; after Save
// the reopened chapter's form shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

TEST(LmwinVerticalRules, RulesAreSavedWithTheChapter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    // The frame tool takes the side frame on the first page.
    const std::string select =
        "window class=LMWinMain\ncommand 64\nkey F6\nclock 200\nclick 650 330\nclock 200\n";
    LmwinRun r = home.run(
        {chapter},
        select + "command 101\nwindow class=#32770\nkey N alt\nwindow class=#32770\nkey P alt\nkey END\n"
                 "key BACK\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nkey BACK\n"
                 "char \"1.25\"\nkey I alt\nkey END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nchar "
                 "\"0.01\"\nkey RETURN\n"
                 "window class=LMWinMain\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_FALSE(r.logged("command 101 not built")) << r.log;

    const std::string rules = home.dir() + "/rules.png";
    r = home.run({chapter}, select + "command 101\nwindow class=#32770\nshot " + rules +
                                "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_rules.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(rules, golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(rules, golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 40); // the reopened form shows rule 1 at 1.25 inches
}

} // namespace
