// The Set Font dialog in lmwin: opened for the selected paragraph's tag,
// F1 there asks for the font form's help.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

TEST(LmwinSetFont, F1AsksForTheFontFormsHelp) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    LmwinRun r = home.run({chapter}, "window class=LMWinMain\ncommand 64\nkey F7\nclock 200\nclick 300 300\n"
                                     "clock 200\ncommand 113\nclock 200\nwindow class=#32770\nkey F1\nclock 200\n"
                                     "key ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_NE(r.log.find("help: context 2098,"), std::string::npos) << r.log;
}

} // namespace
