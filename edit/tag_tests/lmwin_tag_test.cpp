// Update Tag List in lmwin on the sample chapter: a tag deleted into the
// default tag is gone from the chapter's texts and its style sheet, and the
// chapter saves and opens again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

std::string read(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(LmwinTags, DeletedTagLeavesTheSavedChapter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    ASSERT_NE(read(home.prog("SAMPLE/STORY.TXT")).find("@Heading 1 ="), std::string::npos);
    // The sorted list: Body Text, Bullet, Heading 1, ... Heading 1 is
    // deleted into Body Text; the style sheet is saved (answer 1), then the
    // chapter.
    const std::string list = home.dir() + "/tag_list.png";
    LmwinRun r =
        home.run({chapter}, "window class=LMWinMain\ncommand 130\n"
                            "window \"Update Tag List\"\nkey T alt\nkey HOME\nkey DOWN\nkey DOWN\n"
                            "command 257\nwindow \"Delete Tag\"\nkey RETURN\n"
                            "window \"Update Tag List\"\nshot " +
                                list +
                                "\nkey RETURN\nanswer 1\n"
                                "window class=LMWinMain\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_FALSE(r.logged("command 130 not built")) << r.log;
    const std::string story = read(home.prog("SAMPLE/STORY.TXT"));
    EXPECT_EQ(story.find("@Heading 1"), std::string::npos) << story.substr(0, 400);
    // The default tag's paragraphs carry no tag line.
    EXPECT_NE(story.find("\nSection 1"), std::string::npos) << story.substr(0, 400);
    EXPECT_NE(story.find("@Title = The Sample Chapter"), std::string::npos) << story.substr(0, 400);
    EXPECT_EQ(read(home.prog("SAMPLE/SAMPLE.STY")).find("Heading 1"), std::string::npos);
    // Reopened: no message, and the page as it is now.
    const std::string shot = home.dir() + "/reopened.png";
    r = home.run({chapter}, "window class=LMWinMain\nshot " + shot + "\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
    for (const auto &[got, name] :
         {std::pair{list, "lmwin_tag_list"}, std::pair{shot, "lmwin_tag_reopened"}}) {
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            fs::copy_file(got, golden, fs::copy_options::overwrite_existing);
        std::string why;
        long n = png_near::differing(got, golden, &why);
        ASSERT_GE(n, 0) << why;
        EXPECT_LE(n, 400) << name;
    }
}

TEST(LmwinTags, CancelWithChangesReadsTheStyleSheetAgain) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    const std::string style_before = read(home.prog("SAMPLE/SAMPLE.STY"));
    // Heading 1 deleted, then Cancel: the style sheet is read again and the
    // tag is listed again; its paragraphs stay converted. Then Save.
    const std::string list = home.dir() + "/tag_list_again.png";
    LmwinRun r = home.run({chapter}, "window class=LMWinMain\ncommand 130\n"
                                     "window \"Update Tag List\"\nkey T alt\nkey HOME\nkey DOWN\nkey DOWN\n"
                                     "command 257\nwindow \"Delete Tag\"\nkey RETURN\n"
                                     "window \"Update Tag List\"\nkey ESCAPE\n"
                                     "window class=LMWinMain\ncommand 130\nanswer 2\nwindow \"Update Tag List\"\n"
                                     "key T alt\nkey HOME\nkey DOWN\nkey DOWN\nshot " +
                                         list +
                                         "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Save\"\n"
                                         "menu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.errors;
    // The second Update Tag List asked first about the changed chapter.
    EXPECT_NE(r.log.find("alert 1: [2][The chapter has been changed."), std::string::npos) << r.log;
    EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors;
    EXPECT_EQ(read(home.prog("SAMPLE/SAMPLE.STY")), style_before);
    EXPECT_EQ(read(home.prog("SAMPLE/STORY.TXT")).find("@Heading 1"), std::string::npos);
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_tag_list_again.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(list, golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(list, golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 400);
    // The chapter opens again without a message.
    r = home.run({chapter}, "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
}

} // namespace
