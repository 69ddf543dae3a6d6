// A chapter with left and right headers and footers (page and chapter
// numbers, the running head of the page's first heading) shown in lmwin at
// reduced view (the whole page) page by page: each against its golden.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

TEST(HeaderFooterPages, EveryPageShowsItsHeaderAndFooter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(HDRFOOT_DIR, home.prog("HDRFOOT"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string shots = home.dir() + "/shots";
    fs::create_directories(shots);
    const int pages = 3;
    std::ostringstream s;
    s << "window class=LMWinMain\n";
    for (int p = 1; p <= pages; p++) {
        if (p > 1)
            s << "command 16384\n";
        s << "command 63\nshot " << shots << "/page-" << p << ".png\n";
    }
    s << "menu \"File\" \"Exit\"\n";
    LmwinRun r = home.run({home.prog("HDRFOOT/HDRFOOT.CHP")}, s.str());
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    for (int p = 1; p <= pages; p++) {
        std::string name = "hdrfoot_page-" + std::to_string(p);
        SCOPED_TRACE(name);
        std::string got = shots + "/page-" + std::to_string(p) + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(fs::exists(got));
        if (update && *update)
            fs::copy_file(got, golden, fs::copy_options::overwrite_existing);
        std::string why;
        long n = png_near::differing(got, golden, &why);
        ASSERT_GE(n, 0) << why;
        EXPECT_LE(n, 1024 * 768 / 400) << got;
    }
}

// The frame-tag commands and Re-Anchor Frames in lmwin: Update Frame Tag
// List opens and closes, Re-Anchor Frames asks its scope (answered by
// Enter) and the program ends as it should.
TEST(HeaderFooterPages, FrameTagCommandsAndReanchorRunInTheProgram) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(HDRFOOT_DIR, home.prog("HDRFOOT"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    LmwinRun r = home.run({home.prog("HDRFOOT/HDRFOOT.CHP")},
                          "window class=LMWinMain\ncommand 181\nkey RETURN\ncommand 52\nkey RETURN\n"
                          "window class=LMWinMain\nmenu \"File\" \"Exit\"\nanswer 2\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    // The headless alerts are written to standard error, and nothing else
    // is: the scope, then the question about the re-anchored chapter on leaving.
    EXPECT_EQ(r.errors, "Alert: Re-anchor the frames on this page or on all pages?\n"
                        "Alert: The chapter has been changed. Save the changes before leaving?\n");
    EXPECT_TRUE(r.logged("alert 124: [2][Re-anchor the frames on this page|or on all pages?]"
                         "[This Page|All Pages|Cancel]"))
        << r.log;
    EXPECT_FALSE(r.logged("command 181 not built")) << r.log;
    EXPECT_FALSE(r.logged("command 52 not built")) << r.log;
}

} // namespace
