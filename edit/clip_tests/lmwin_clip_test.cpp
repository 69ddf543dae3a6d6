// Frames through the clipboard in the running program: on the sample
// chapter the side frame is copied and pasted; the saved chapter holds both
// frames, and opened and saved again it keeps them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lmwin_run.h"

namespace fs = std::filesystem;

namespace {

// The lines of a saved chapter's side frames ("#BT 01 ..."), without line
// ends.
std::vector<std::string> frame_lines(const std::string &chapter) {
    std::ifstream in(chapter, std::ios::binary);
    std::vector<std::string> v;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("#BT 01 ", 0) == 0)
            v.push_back(line.substr(0, line.find_first_of("\r")));
    return v;
}

TEST(LmwinClip, ACopiedFramePastesBesideItAndIsSavedAndReopened) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string chapter = home.prog("SAMPLE/SAMPLE.CHP");
    std::vector<std::string> before = frame_lines(chapter);
    ASSERT_EQ(before.size(), 1u);
    std::string shots = home.dir() + "/shots";
    fs::create_directories(shots);
    // F6 takes the frame tool; the side frame lies under 650, 330. Copy (46)
    // and Paste (47) through the Edit menu's commands, then Save.
    LmwinRun r =
        home.run({chapter}, "window class=LMWinMain\ncommand 64\nkey F6\nclock 200\nclick 650 330\n"
                            "clock 200\ncommand 46\ncommand 47\nclock 200\nshot " +
                                shots + "/pasted.png\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    EXPECT_EQ(r.log.find("command 47 not built"), std::string::npos) << r.log;
    std::vector<std::string> after = frame_lines(chapter);
    std::string all;
    for (const std::string &l : after)
        all += l + "\n";
    ASSERT_EQ(after.size(), before.size() + 1) << all << r.log;
    EXPECT_EQ(after[0], after[1]) << "the copy lies where the frame lies";
    // Opened again and saved again (a frame moved a little so that the
    // chapter changes), both frames are still there.
    LmwinRun again =
        home.run({chapter}, "window class=LMWinMain\ncommand 64\nkey F6\nclock 200\nclick 650 330\n"
                            "clock 200\nkey RIGHT\nclock 200\nmenu \"File\" \"Save\"\n"
                            "menu \"File\" \"Exit\"\n");
    ASSERT_EQ(again.exit_code, 3) << again.log << again.errors;
    EXPECT_EQ(frame_lines(chapter).size(), before.size() + 1) << again.log;
}

} // namespace
