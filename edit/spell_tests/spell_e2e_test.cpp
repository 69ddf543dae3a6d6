// Search and Replace and Spell Check in lmwin as a user runs them on the
// sample chapter: a word replaced everywhere, then the whole chapter
// checked and its one unknown word changed everywhere, the chapter saved;
// the text files written equal their reviewed copies.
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

void expect_golden(const std::string &got, const std::string &name) {
    std::string golden_path = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name;
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        std::ofstream(golden_path, std::ios::binary) << got;
    EXPECT_EQ(got, slurp(golden_path)) << name;
}

TEST(SpellCheckRun, ReplaceAllAndChangeAllOnTheSampleChapterAndSave) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string script = "window class=LMWinMain\n"
                         "command 58\n"
                         "window \"Search and Replace\"\n"
                         "key TAB\nchar \"pictures\"\nkey TAB\nchar \"illustrations\"\nkey R alt\n"
                         "answer 1\n"
                         "window class=LMWinMain\n"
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
    EXPECT_NE(r.errors.find("Search Complete"), std::string::npos) << r.errors;
    std::string side = slurp(home.prog("SAMPLE/SIDE.TXT"));
    expect_golden(side, "SIDE.TXT");
    EXPECT_EQ(side.find("colour"), std::string::npos);
    // Every "pictures" of the story became "illustrations", hyphenated as
    // the story's paragraphs are; the story had no unknown word.
    std::string story = slurp(home.prog("SAMPLE/STORY.TXT"));
    expect_golden(story, "STORY.TXT");
    std::string before = slurp(std::string(MIRVO_DIST_DIR) + "/SAMPLE/STORY.TXT");
    ASSERT_NE(before.find("pictures"), std::string::npos);
    EXPECT_EQ(story.find("pictures"), std::string::npos);
}

} // namespace
