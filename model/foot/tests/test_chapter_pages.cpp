// The bundled chapter of tables and footnotes as lmwin shows it: opened
// headless, its two pages at Reduced view are written to PNG and compared
// with golden pictures (MIRVO_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lmwin_run.h"
#include "png_near.h"

namespace fs = std::filesystem;

namespace {

// Sets up an LmwinHome with the bundled chapter and its tag text, drives one run by a script that
// saves a picture on each side of a command, and holds both pictures against their golden ones.
// Exit code, error text and log are checked first, because pictures from a failed run would prove
// nothing about layout.
TEST(TablesChapter, ItsPagesShowTheTableAndTheFootnotesAtThePagesFoot) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    fs::copy(std::string(MIRVO_DIST_DIR) + "/TABLES", home.prog("TABLES"), fs::copy_options::recursive);
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string shots = home.dir() + "/shots";
    fs::create_directories(shots);
    LmwinRun r = home.run({home.prog("TABLES/TABLES.CHP")}, "window class=LMWinMain\n"
                                                            "command 63\n"
                                                            "shot " +
                                                                shots +
                                                                "/page-1.png\n"
                                                                "command 16384\n"
                                                                "shot " +
                                                                shots +
                                                                "/page-2.png\n"
                                                                "menu \"File\" \"Exit\"\n");
    ASSERT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(r.logged("page 1 shown")) << r.log;
    const char *update = getenv("MIRVO_UPDATE_GOLDEN");
    for (const char *name : {"page-1", "page-2"}) {
        SCOPED_TRACE(name);
        std::string got = shots + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/tables_" + name + ".png";
        ASSERT_TRUE(fs::exists(got));
        // Copied before any comparison, so the picture is kept even when the checks below fail.
        if (const char *keep = getenv("MIRVO_KEEP_SHOTS"))
            fs::copy_file(got, std::string(keep) + "/tables_" + name + ".png",
                          fs::copy_options::overwrite_existing);
        // An empty variable counts as unset. After an update the golden picture is the fresh one,
        // so the comparison then runs on two equal files.
        if (update && *update)
            fs::copy_file(got, golden, fs::copy_options::overwrite_existing);
        std::string why;
        long n = png_near::differing(got, golden, &why);
        ASSERT_GE(n, 0) << why;
        // Integer division gives 786432 / 400 = 1966, so about a quarter of a percent may differ.
        EXPECT_LE(n, 1024 * 768 / 400) << got;
    }
}

} // namespace
