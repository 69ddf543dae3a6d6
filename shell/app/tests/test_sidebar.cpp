// The side-bar panel in the running program: lmwin opens the bundled sample
// headless; while the Headers & Footers form is open (a form that takes a
// tag name from the side bar) the main window shows the panel at its right
// edge, and when the form closes the page shows there again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"
#include "testenv/golden.h"

namespace fs = std::filesystem;

TEST(LmwinSidebar, AFormThatTakesATagShowsThePanelUntilItCloses) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string shots = home.dir() + "/shots";
    fs::create_directories(shots);
    auto path = [&](const char *name) { return shots + "/" + name + ".png"; };
    // The form's own window gets the Escape; the shots are of the main window.
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                          "window class=LMWinMain\ncommand 64\nclock 200\nshot " + path("before") +
                              "\ncommand 84\nclock 200\nwindow class=LMWinMain\nshot " + path("form") +
                              "\nkey ESCAPE\nclock 200\nwindow class=LMWinMain\nshot " + path("after") +
                              "\nmenu \"File\" \"Exit\"\nanswer 2\n");
    ASSERT_EQ(r.exit_code, 3) << r.log << r.errors;
    for (const char *n : {"before", "form", "after"})
        ASSERT_TRUE(fs::exists(path(n))) << n << r.log;
    if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
        for (const char *n : {"before", "form", "after"})
            fs::copy_file(path(n), std::string(keep) + "/sidebar_" + n + ".png",
                          fs::copy_options::overwrite_existing);
    std::string why;
    EXPECT_GT(png_near::differing(path("before"), path("form"), &why), 1000) << "the panel shows" << why;
    EXPECT_EQ(png_near::differing(path("before"), path("after"), &why), 0) << "and goes with the form" << why;
    EXPECT_EQ(golden::compare(path("form"), std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/sidebar_form.png"),
              "");
}
