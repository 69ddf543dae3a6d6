// The editing modes and the side bar's lists in the running program: lmwin
// opens the bundled sample headless, takes paragraph mode and shows the Tag
// List window with the chapter's tags; a name chosen there tags the
// selected paragraph; the mode is still set at the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

class SideLists : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    std::string path(const std::string &name) const { return shots + "/" + name + ".png"; }
    LmwinRun run(const std::string &body) const {
        return home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                        "window class=LMWinMain\n" + body +
                            "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    }
    void golden(const std::string &name) const {
        std::string g = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            fs::copy_file(path(name), g, fs::copy_options::overwrite_existing);
        std::string why;
        EXPECT_EQ(png_near::differing(path(name), g, &why), 0) << why;
    }
    LmwinHome home;
    std::string shots;
};

TEST_F(SideLists, TheListWindowsShowTheChaptersTagsAndFilesInOrder) {
    // F7 takes paragraph mode; Ctrl+V's command shows the Tag List window.
    LmwinRun r = run("command 64\nkey F7\nclock 200\ncommand 78\nclock 200\nwindow \"Tag List\"\nshot " +
                     path("tag_list") +
                     "\nwindow class=LMWinMain\ncommand 79\nclock 200\nwindow \"File List\"\nshot " +
                     path("file_list") + "\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_FALSE(r.logged("command 78 not built")) << r.log;
    ASSERT_TRUE(fs::exists(path("tag_list"))) << r.log << r.errors;
    golden("tag_list");
    // The File List window beside it lists the chapter's files.
    ASSERT_TRUE(fs::exists(path("file_list"))) << r.log << r.errors;
    golden("file_list");
}

} // namespace

namespace {

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A paragraph selected in paragraph mode takes the tag chosen in the Tag
// List window (a double click on "Heading 1"); the saved text carries it,
// and the settings file keeps paragraph mode for the next start.
TEST_F(SideLists, ANameChosenInTheTagListTagsTheSelectedParagraph) {
    LmwinRun r = run("command 64\nkey F7\nclock 200\nclick 300 300\nclock 200\ncommand 78\nclock 200\n"
                     "window \"Tag List\"\nclick 30 42 double\nclock 200\nwindow class=LMWinMain\n"
                     "menu \"File\" \"Save\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string story = file_text(home.prog("SAMPLE/STORY.TXT"));
    size_t body = story.find("@Body Text = Pages are made");
    size_t heading = story.find("@Heading 1 = Pages are made");
    EXPECT_NE(heading, std::string::npos) << story.substr(0, 400);
    EXPECT_EQ(body, std::string::npos) << "the paragraph clicked was the first body paragraph";
    // The settings file keeps the mode for the next start (its first word).
    std::string inf = file_text(home.prog("LMWIN.INF"));
    ASSERT_GE(inf.size(), 2u) << r.log;
    EXPECT_EQ(static_cast<uint8_t>(inf[0]) | (static_cast<uint8_t>(inf[1]) << 8), 1);
}

} // namespace
