// Print Stylesheet in lmwin itself: Update Tag List on the sample chapter
// writes the style-sheet report under the name chosen, and the report reads
// back through the tagged-text reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gen_fixture.h"
#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

std::string read(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(LmwinStyleReport, PrintStylesheetWritesTheReport) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    LmwinRun r = home.run({chapter}, "window class=LMWinMain\ncommand 130\n"
                                     "window \"Update Tag List\"\ncommand 262\nfile C:\\SAMPLE\\STYLE.GEN\n"
                                     "window \"Update Tag List\"\nkey RETURN\n"
                                     "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("style report C:\\SAMPLE\\STYLE.GEN: written")) << r.log;
    const std::string report = read(home.prog("SAMPLE/STYLE.GEN"));
    EXPECT_EQ(report, gen_golden("lmwin_style.gen", report));
    auto back = gen_read_back(report);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front().first, "Title");
    bool named = false;
    for (const auto &[tag, text] : back)
        named = named || (tag == "Name" && std::string(text.begin(), text.end()) == "Body Text");
    EXPECT_TRUE(named);
    // Nothing left under a temporary name.
    EXPECT_FALSE(fs::exists(home.prog("SAMPLE/STYLE.GE_")));
}

} // namespace
