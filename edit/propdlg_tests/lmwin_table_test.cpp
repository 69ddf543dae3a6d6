// Insert Table in lmwin on the sample chapter: Insert Special Item's Table
// entry puts a table of 3 rows and 2 columns before the title; after Save
// the reopened chapter's first page shows the title moved down under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

TEST(LmwinInsertTable, TheTableIsSavedWithTheChapter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    // The text tool puts the cursor at the start of the title paragraph.
    const std::string cursor =
        "window class=LMWinMain\ncommand 64\nkey F8\nclock 200\nclick 140 268\nclock 200\n"
        "key UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey HOME\nclock 200\n";
    LmwinRun r = home.run(
        {chapter},
        cursor +
            "command 358\nwindow class=#32770\nkey R alt\nkey END\nkey BACK\nkey BACK\nchar \"3\"\nkey C "
            "alt\nkey END\nkey BACK\nkey BACK\nchar \"2\"\nkey RETURN\n"
            "window class=LMWinMain\nclock 200\n"
            "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_FALSE(r.logged("command 358 not built")) << r.log;
    EXPECT_EQ(r.errors.find("Alert:"), std::string::npos) << r.errors;

    const std::string page = home.dir() + "/table_page.png";
    r = home.run({chapter}, "window class=LMWinMain\ncommand 64\nclock 200\nshot " + page +
                                "\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/lmwin_table_page.png";
    if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
        fs::copy_file(page, golden, fs::copy_options::overwrite_existing);
    std::string why;
    long n = png_near::differing(page, golden, &why);
    ASSERT_GE(n, 0) << why;
    EXPECT_LE(n, 40);
}

} // namespace
