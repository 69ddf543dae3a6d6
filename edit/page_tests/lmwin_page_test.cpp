// Pages, columns and a caption in lmwin on the sample chapter: a script
// gives the side frame two columns and a caption below and inserts a
// page; after Save the reopened chapter has them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

// The chapter file's frame lines ("#B...") and page lines ("#P...").
int count_lines(const std::string &chapter, const char *start) {
    std::ifstream in(chapter, std::ios::binary);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0)
            n++;
    return n;
}

TEST(LmwinPages, ColumnsCaptionAndAnInsertedPageAreSavedWithTheChapter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    const int frames_before = count_lines(chapter, "#B");
    // The frame tool takes the side frame on the first page (6600, 1800 at
    // 573, 173 of the client area in Normal view).
    const std::string select =
        "window class=LMWinMain\ncommand 64\nkey F6\nclock 200\nclick 650 330\nclock 200\n";
    LmwinRun r = home.run(
        {chapter}, select + "command 94\nkey 2 alt\nkey RETURN\n"
                            "window class=LMWinMain\ncommand 98\nkey C alt\nkey DOWN\nkey C alt\n"
                            "key DOWN\nkey L alt\nchar \"Note [F#]\"\nkey RETURN\n"
                            "window class=LMWinMain\ncommand 89\nkey RETURN\n"
                            "window class=LMWinMain\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    for (const char *c : {"command 89 not built", "command 94 not built", "command 98 not built"})
        EXPECT_FALSE(r.logged(c)) << c;
    // A caption frame, the new page's base frame, and one copy of the base
    // frame that the pages after it shared with the first page.
    EXPECT_EQ(count_lines(chapter, "#B"), frames_before + 3) << r.log;

    // Reopened: the margins form shows two columns, the caption form the
    // caption below with its label.
    const std::string margins = home.dir() + "/margins.png", caption = home.dir() + "/caption.png";
    r = home.run({chapter},
                 select + "command 94\nwindow class=#32770\nshot " + margins +
                     "\nkey ESCAPE\nwindow class=LMWinMain\ncommand 98\nwindow class=#32770\nshot " +
                     caption + "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    for (const auto &[shot, name] :
         {std::pair{margins, "lmwin_margins"}, std::pair{caption, "lmwin_caption"}}) {
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
        std::string why;
        long n = png_near::differing(shot, golden, &why);
        ASSERT_GE(n, 0) << why;
        EXPECT_LE(n, 400) << name;
    }
}

} // namespace

namespace {

TEST(LmwinPages, ManagePublicationAddsTheSampleAndSavesThePublication) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string shot = home.dir() + "/publication.png";
    // Manage Publication: Add Chapter takes the sample, Save As writes the
    // publication, OK ends.
    LmwinRun r =
        home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                 "window class=LMWinMain\ncommand 36\nwindow \"Multi-Chapter Operations\"\n"
                 "file \"C:\\SAMPLE\\SAMPLE.CHP\"\nkey A alt\nfile \"C:\\SAMPLE\\BOOK.PUB\"\nkey V alt\n"
                 "shot " +
                     shot + "\nkey RETURN\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::ifstream in(home.prog("SAMPLE/BOOK.PUB"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("#C C:\\SAMPLE\\SAMPLE.CHP\r\n"), std::string::npos) << text << r.log;
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_publication.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(shot, golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 400);
}

} // namespace

namespace {

TEST(LmwinPages, PrintingAPublicationPrintsEveryChapter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    fs::copy_file(home.prog("SAMPLE/SAMPLE.CHP"), home.prog("SAMPLE/SECOND.CHP"));
    // Two chapters, saved as a publication; a click on the first and
    // another on it again leave none selected, so that Print is offered;
    // the pages go to a file.
    LmwinRun r = home.run(
        {home.prog("SAMPLE/SAMPLE.CHP")},
        "window class=LMWinMain\ncommand 36\nwindow \"Multi-Chapter Operations\"\n"
        "file \"C:\\SAMPLE\\SAMPLE.CHP\"\nkey A alt\nfile \"C:\\SAMPLE\\SECOND.CHP\"\nkey A alt\n"
        "file \"C:\\SAMPLE\\BOOK.PUB\"\nkey V alt\nwindow class=LISTBOX\nclick 20 4\nclick 20 4\nwindow "
        "\"Multi-Chapter Operations\"\n"
        "key P alt\nkey A alt\nkey RETURN\nfile \"C:\\SAMPLE\\BOOK.PS\"\nfile \"C:\\SAMPLE\\BOOK2.PS\"\n"
        "key ESCAPE\n"
        "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    // Each chapter goes to the print file named for it.
    std::string ps;
    for (const char *name : {"SAMPLE/BOOK.PS", "SAMPLE/BOOK2.PS"}) {
        std::ifstream in(home.prog(name), std::ios::binary);
        std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(one.empty()) << name << r.log;
        ps += one;
    }
    size_t pages = 0;
    for (size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1))
        pages++;
    EXPECT_EQ(pages, 8u) << "both chapters' four pages" << r.log;
}

} // namespace
