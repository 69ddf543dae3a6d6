// The About box with its memory settings for the next start, and the
// Version box, driven as a user drives them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "lmwin_run.h"

namespace {

uint16_t inf_word_of(const LmwinHome &home, int offset) {
    std::ifstream in(home.prog("LMWIN.INF"), std::ios::binary);
    in.seekg(offset);
    unsigned char b[2] = {};
    in.read(reinterpret_cast<char *>(b), 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

std::string about_script(const std::string &far_kb, const std::string &page_kb, const char *close) {
    return "window class=LMWinMain\nmenu \"Help\" \"About Mirvo Lumatra...\"\n"
           "window \"About Mirvo Lumatra 4.2\"\nchar \"" +
           far_kb + "\"\nkey TAB\nchar \"" + page_kb + "\"\n" + close +
           "window class=LMWinMain\nmenu \"File\" \"Exit\"\n";
}

struct AboutCase {
    const char *name;
    const char *far_kb, *page_kb; // typed into the Requested fields
    const char *close;            // how the box is left
    int answer;
    uint16_t segments, pages; // stored in LMWIN.INF
};

class LmwinAbout : public ::testing::TestWithParam<AboutCase> {};

TEST_P(LmwinAbout, StoresTheRequestedMemoryForTheNextStart) {
    const AboutCase &c = GetParam();
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    LmwinRun r = home.run({}, about_script(c.far_kb, c.page_kb, c.close));
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("about box: " + std::to_string(c.answer))) << r.log;
    EXPECT_FALSE(r.logged("command 15 not built")) << r.log;
    EXPECT_EQ(inf_word_of(home, 2034), c.segments);
    EXPECT_EQ(inf_word_of(home, 2036), c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LmwinAbout,
    ::testing::Values(AboutCase{"RoundedAndLimitedAbove", "1000", "2000", "key RETURN\n", 1, 16, 125},
                      AboutCase{"LimitedBelow", "10", "100", "key RETURN\n", 1, 2, 9},
                      AboutCase{"RoundedToNearest", "160", "200", "key RETURN\n", 1, 3, 13},
                      AboutCase{"CancelKeepsTheSettings", "1000", "2000", "key ESCAPE\n", 0, 2, 9}),
    [](const ::testing::TestParamInfo<AboutCase> &i) { return std::string(i.param.name); });

TEST(LmwinAbout, TheVersionBoxListsTheCompanionLibraries) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    LmwinRun r = home.run({}, "window class=LMWinMain\nmenu \"Help\" \"About Mirvo Lumatra...\"\n"
                              "window \"About Mirvo Lumatra 4.2\"\ncommand 124\n"
                              "window \"Mirvo Lumatra Program Versions\"\ncommand 102\n"
                              "window \"About Mirvo Lumatra 4.2\"\nkey ESCAPE\n"
                              "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    // The window library is named with the file the program loaded it from;
    // the filters are not beside the program in this home.
    char lib[PATH_MAX];
    ASSERT_NE(realpath(MIRVO_DIST_DIR "/libmirvo_lmwinlib.so", lib), nullptr);
    EXPECT_TRUE(r.logged(std::string("version: LMWINLIB.DLL\tEarlier Ver. 4.0 (") + lib + ")")) << r.log;
    EXPECT_TRUE(r.logged("version: MMFILTER.WLD\tNot Found")) << r.log;
    EXPECT_TRUE(r.logged("about box: 0")) << r.log;
}

} // namespace

namespace {

// F1 in the About box asks the window library for the help of the focused
// control in the About box's help context.
TEST(LmwinAbout, F1ShowsTheHelpOfTheFocusedControl) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    LmwinRun r = home.run({}, "window class=LMWinMain\nmenu \"Help\" \"About Mirvo Lumatra...\"\n"
                              "window \"About Mirvo Lumatra 4.2\"\nkey F1\nkey ESCAPE\n"
                              "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_NE(r.log.find("help: context 2312, control "), std::string::npos) << r.log;
    // Two far-heap segments of 64 KB, nearly all free after a fresh start.
    unsigned used = 1000, total = 0;
    size_t at = r.log.find("about: frame and tag memory ");
    ASSERT_NE(at, std::string::npos) << r.log;
    ASSERT_EQ(sscanf(r.log.c_str() + at, "about: frame and tag memory %u of %u KB", &used, &total), 2);
    EXPECT_EQ(total, 128u);
    EXPECT_LT(used, 64u);
    EXPECT_TRUE(r.logged("about box: 0")) << r.log;
}

} // namespace
