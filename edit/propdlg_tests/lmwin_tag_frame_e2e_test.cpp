// A second session in lmwin on the sample chapter: a tag added from the
// selected paragraph's and given to it, its space above set, the side frame
// given two columns and a caption below, and a page inserted after the
// first. After Save the reopened chapter keeps them all and its first page
// looks as the reviewed picture shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LmwinTagAndFrameSession, TagSpacingColumnsCaptionAndPageAreSavedAndShown) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    const std::string main = "window class=LMWinMain\n";
    // Paragraph mode; the first body paragraph takes a new tag "Aside"
    // through the side bar's add button, then a space above of 0.5 inch.
    const std::string tag = main + "command 64\nkey F7\nclock 200\nclick 300 300\nclock 200\nkey 2 ctrl\n"
                                   "clock 200\nwindow \"Add New Tag\"\nchar \"Aside\"\nkey RETURN\nclock 200\n" +
                            main +
                            "command 115\nwindow class=#32770\nkey A alt\nkey END\nkey BACK\nkey BACK\n"
                            "key BACK\nkey BACK\nkey BACK\nkey BACK\nchar \"0.5\"\nkey RETURN\nclock 200\n";
    // Frame mode: the side frame gets two columns and a caption below it.
    const std::string frame = main + "key F6\nclock 200\nclick 650 330\nclock 200\n"
                                     "command 94\nwindow class=#32770\nkey 2 alt\nkey RETURN\nclock 200\n" +
                              main +
                              "command 98\nwindow class=#32770\nkey C alt\nkey DOWN\nkey DOWN\nkey RETURN\n"
                              "clock 200\n";
    // One page inserted after the first.
    const std::string page = main + "command 89\nwindow class=#32770\nkey RETURN\nclock 200\n";
    LmwinRun r = home.run({chapter}, tag + frame + page + main +
                                         "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\nanswer 1\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    for (const char *command : {"115", "94", "98", "89"})
        EXPECT_FALSE(r.logged(std::string("command ") + command + " not built")) << r.log;
    std::string story = file_text(home.prog("SAMPLE/STORY.TXT"));
    EXPECT_NE(story.find("@Aside = Pages are made"), std::string::npos) << story.substr(0, 400);
    EXPECT_NE(file_text(home.prog("SAMPLE/SAMPLE.STY")).find("Aside"), std::string::npos);

    // Reopened: five pages, the first as its golden shows it.
    const std::string dir = home.dir();
    r = home.run({chapter}, main + "command 64\nclock 200\nshot " + dir + "/page.png\n" + main +
                                "menu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_NE(r.log.find("chapter: 5 pages,"), std::string::npos) << "the page inserted: " << r.log;
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_tag_frame_page.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(dir + "/page.png", golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(dir + "/page.png", golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 40);
}

} // namespace
