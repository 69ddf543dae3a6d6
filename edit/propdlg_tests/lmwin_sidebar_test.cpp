// The side bar in lmwin's forms: while Headers & Footers is open the Tag
// List window is shown, a double click on a name there selects it without
// applying it to the selected paragraph, and First Match inserts "[<", that name and "]" into the
// field being edited; the header is saved with the chapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LmwinSideBar, FirstMatchInsertsTheTagChosenInTheTagList) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    ASSERT_EQ(slurp(chapter).find("[<"), std::string::npos);
    LmwinRun r = home.run({chapter}, "window class=LMWinMain\ncommand 64\nkey F7\nclock 200\nclick 300 300\n"
                                     "clock 200\ncommand 84\nwindow \"Headers and Footers\"\n"
                                     "key N alt\nkey L alt\n"
                                     "window \"Tag List\"\nclick 30 42 double\n"
                                     "window \"Headers and Footers\"\nclick 4 4\nkey L alt\nkey I alt\n"
                                     "key RETURN\n"
                                     "window class=LMWinMain\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_FALSE(r.logged("command 84 not built")) << r.log;
    std::string saved = slurp(chapter);
    size_t at = saved.find("[<");
    ASSERT_NE(at, std::string::npos) << r.log << r.errors;
    size_t end = saved.find(']', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(saved.substr(at, end + 1 - at), "[<Heading 1]") << "the row double-clicked";
    EXPECT_EQ(slurp(home.prog("SAMPLE/STORY.TXT")).find("@Heading 1 = Pages are made"), std::string::npos)
        << "the name was not applied to a paragraph";
}

// The side bar's add button (Ctrl+2) in paragraph mode adds a tag from the
// selected paragraph's and gives it to the paragraph.
TEST(LmwinSideBar, TheAddButtonAddsATagToTheSelectedParagraph) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    LmwinRun r = home.run({chapter}, "window class=LMWinMain\ncommand 64\nkey F7\nclock 200\nclick 300 300\n"
                                     "clock 200\nkey 2 ctrl\nclock 200\nwindow \"Add New Tag\"\nchar \"Aside\"\n"
                                     "key RETURN\nclock 200\nwindow class=LMWinMain\nmenu \"File\" \"Save\"\n"
                                     "menu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string story = slurp(home.prog("SAMPLE/STORY.TXT"));
    EXPECT_NE(story.find("@Aside = Pages are made"), std::string::npos) << r.log << story.substr(0, 400);
    EXPECT_NE(slurp(home.prog("SAMPLE/SAMPLE.STY")).find("Aside"), std::string::npos);
}

} // namespace
