// Spell Check in lmwin as a user runs it on the sample chapter: the whole
// chapter checked, the one unknown word changed everywhere, the chapter
// saved; the text file written equals its reviewed copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(SpellCheckRun, ChangeAllOnTheSampleChapterAndSave) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string script = "window class=LMWinMain\n"
                         "command 57\n"
                         "window \"Spell Check\"\nkey RETURN\n"
                         "window \"Check Spelling\"\n"
                         "key END\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nkey BACK\nkey BACK\n"
                         "char \"color\"\nkey H alt\n"
                         "answer 1\n"
                         "window class=LMWinMain\n"
                         "menu \"File\" \"Save\"\n"
                         "menu \"File\" \"Exit\"\nanswer 2\nanswer 2\n";
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_NE(r.errors.find("Spell Check Complete"), std::string::npos) << r.errors;
    std::string got = slurp(home.prog("SAMPLE/SIDE.TXT"));
    std::string golden_path = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/SIDE.TXT";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        std::ofstream(golden_path, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(golden_path));
    EXPECT_EQ(got.find("colour"), std::string::npos);
    // The other text had no unknown word and is as it was.
    EXPECT_EQ(slurp(home.prog("SAMPLE/STORY.TXT")), slurp(std::string(MIRVO_DIST_DIR) + "/SAMPLE/STORY.TXT"));
}

} // namespace
