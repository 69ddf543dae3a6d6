// Typing in the running program: lmwin opens the sample chapter headless,
// F8 takes the text tool, a click places the cursor in the first page's
// text, typed letters go in there, a drag selects a word; the screen and the
// saved text equal their goldens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LmwinText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(home.setup(), 0);
        fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
        shots = home.dir() + "/shots";
        fs::create_directories(shots);
    }
    std::string path(const std::string &name) const { return shots + "/" + name + ".png"; }
    // Compares with the golden of that name (MIRVO_UPDATE_GOLDEN writes it).
    void golden_file(const std::string &made, const std::string &name) const {
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name;
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u)
            fs::copy_file(made, golden, fs::copy_options::overwrite_existing);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
            std::string why;
            EXPECT_EQ(png_near::differing(made, golden, &why), 0) << why;
        } else {
            EXPECT_EQ(read_file(made), read_file(golden));
        }
    }
    LmwinHome home;
    std::string shots;
};

TEST_F(LmwinText, TypedTextIsShownSelectedAndSaved) {
    // Into the first page's first body paragraph; then a drag across the
    // start of that line.
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                          "window class=LMWinMain\ncommand 64\nkey F8\nclock 200\n"
                          "click 300 300\nclock 200\nchar \"Hello \"\nclock 200\n"
                          "shot " +
                              path("typed") +
                              "\n"
                              "down 240 300\nmove 260 300\nmove 290 300\nup 290 300\nclock 200\n"
                              "shot " +
                              path("selected") +
                              "\n"
                              "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string story = read_file(home.prog("SAMPLE/STORY.TXT"));
    EXPECT_NE(story.find("Hello "), std::string::npos) << "the typed text is saved";
    std::string why;
    EXPECT_GT(png_near::differing(path("typed"), path("selected"), &why), 50) << "the drag highlights";
    golden_file(path("typed"), "text_typed.png");
    golden_file(path("selected"), "text_selected.png");
    golden_file(home.prog("SAMPLE/STORY.TXT"), "text_story.txt");
}

} // namespace

namespace {

// In text mode Del deletes the character after the cursor rather than
// cutting as the command it is in the other modes.
TEST_F(LmwinText, DelDeletesTheCharacterAfterTheCursor) {
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                          "window class=LMWinMain\ncommand 64\nkey F8\nclock 200\n"
                          "click 300 300\nclock 200\nchar \"XYZ\"\nkey LEFT\nkey LEFT\nkey LEFT\nkey DELETE\nclock 200\n"
                          "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    std::string story = read_file(home.prog("SAMPLE/STORY.TXT"));
    EXPECT_EQ(story.find("XYZ"), std::string::npos) << "the X is deleted";
    EXPECT_NE(story.find("YZ"), std::string::npos) << story.substr(0, 300);
    EXPECT_FALSE(r.logged("clipboard:")) << "nothing was cut\n" << r.log;
}

} // namespace
