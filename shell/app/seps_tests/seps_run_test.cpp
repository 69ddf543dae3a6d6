// The program started from a program directory that holds the separation
// plug-in and the colour libraries: the plug-in's menu works, and Define
// Colors and Set Screening open their dialogs instead of being refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lmwin_run.h"

namespace {

// Drives the whole program by a script and judges it by its log. The three libraries are copied
// into the program directory before the start, since the run only finds there what the test has
// put there.
TEST(SepsRun, ThePluginsMenuAndTheColourCommandsWorkInTheProgram) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    for (const char *f : {"gray.dll", "PALETTE.DLL", "LMSCRMOD.DLL"})
        std::filesystem::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, home.prog(f));
    // Every step names the main window again, because the step before it ended in a dialog: RETURN
    // closes the plates window and ESCAPE the other two.
    LmwinRun r = home.run({}, "window class=LMWinMain\n"
                              "menu \"Separations\" \"Plates...\"\nkey RETURN\n"
                              "window class=LMWinMain\nmenu \"Chapter\" \"Set Screening...\"\nkey ESCAPE\n"
                              "window class=LMWinMain\nmenu \"Paragraph\" \"Define Colors...\"\nkey ESCAPE\n"
                              "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    // The run without the plug-in expects the same exit code 3, so here it marks the normal end
    // through File, Exit.
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("add-on gray.dll loaded")) << r.log;
    EXPECT_TRUE(r.logged("plug-in command 9000")) << r.log;
    EXPECT_FALSE(r.logged("command 92 not built")) << r.log;
    EXPECT_FALSE(r.logged("command 127 not built")) << r.log;
    EXPECT_FALSE(r.logged("the screening library is missing")) << r.log;
    EXPECT_FALSE(r.logged("the colour palette library is missing")) << r.log;
}

TEST(SepsRun, WithoutThePluginThereIsNoSeparationsMenu) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    // Asks for the missing menu on purpose. The script must still get to File, Exit afterwards.
    LmwinRun r = home.run({}, "window class=LMWinMain\nmenu \"Separations\" \"Plates...\"\n"
                              "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_FALSE(r.logged("add-on gray.dll loaded")) << r.log;
    EXPECT_FALSE(r.logged("plug-in command 9000")) << r.log;
}

} // namespace
