// Preferences read from the INI file, and the removal of the setup folder.
#include "dos/dos.h"
#include "tlx/filters.h"
#include "tlx/options.h"
#include "tlx/recipe.h"

#include <gtest/gtest.h>

#include "test_dos_path.h"
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A DOS path as the normalised form spells it.
std::string normal(const std::string &p) {
    // Adds the closing backslash and upper-cases the path, so a folder compares equal whether or
    // not the INI file ended it with a backslash. The cast keeps toupper defined for characters
    // above 127.
    std::string d = dos_path(p) + "\\";
    for (char &c : d)
        c = (char)toupper((unsigned char)c);
    return d;
}

// Gives each test its own INI file and folders, and puts the global INI path and splash flag back
// afterwards, since they would otherwise leak into the next test.
class Options : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/opXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        dos_reset();
        for (const char *d : {"/proj", "/proj/rcp", "/idx", "/outside"})
            mkdir((dir + d).c_str(), 0755);
        // The entries differ on purpose: project ends in a backslash and the others do not, and
        // data names a folder that is never made.
        std::ofstream(dir + "/MIRVOTLX.INI")
            << "[LTLX4]\nexepath=" << dos_path(dir) << "\nproject=" << dos_path(dir + "/proj")
            << "\\\nrecipes=" << dos_path(dir + "/proj/rcp") << "\ndata=" << dos_path(dir + "/none")
            << "\nindex=" << dos_path(dir + "/idx") << "\n[prefs]\nfilter=Test Publisher\nprocessing=TABLE\n";
        snprintf(tlx_ini_path, sizeof tlx_ini_path, "%s", dos_path(dir + "/MIRVOTLX.INI").c_str());
    }
    void TearDown() override {
        tlx_splash_up = 0;
        tlx_ini_path[0] = 0;
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(Options, PreferencesFillTheRecipeItems) {
    // Both items are filled beforehand so that the empty strings expected below prove that loading
    // cleared them.
    RecipeSetItem(203, "Z:\\KEPT\\");
    RecipeSetItem(216, "out");
    ASSERT_EQ(OptLoadAll(), 1);
    EXPECT_EQ(std::string(RecipeGetItem(225)), normal(dir));
    EXPECT_EQ(std::string(RecipeGetItem(201)), normal(dir + "/proj"));
    EXPECT_EQ(std::string(RecipeGetItem(202)), normal(dir + "/proj/rcp"));
    EXPECT_STREQ(RecipeGetItem(203), ""); // a missing folder leaves the emptied item
    EXPECT_STREQ(RecipeGetItem(216), ""); // the recipe was emptied
    EXPECT_EQ(std::string(RecipeGetItem(215)), normal(dir + "/idx"));
    EXPECT_STREQ(RecipeGetItem(207), "Test Publisher");
    EXPECT_STREQ(RecipeGetItem(208), "TABLE");
    EXPECT_STREQ(RecipeGetItem(228), "*.rcp");
    // Filling the items from the preferences must not mark the recipe as changed.
    EXPECT_EQ(tlx_recipe_changed, 0);
    char buffer[OPT_DIR_SIZE];
    // A key whose folder is missing and a key that is not in the file both give 0.
    EXPECT_EQ(OptGetDirectory("data", buffer), 0);
    EXPECT_EQ(OptGetDirectory("nokey", buffer), 0);
}

TEST_F(Options, AMissingIniFileAtStartIsRefused) {
    tlx_splash_up = 1;
    // SetUp has already written the file and stored its path, so the path now names a file that is
    // gone.
    unlink((dir + "/MIRVOTLX.INI").c_str());
    EXPECT_EQ(OptLoadAll(), 0);
}

TEST_F(Options, TheSetupFolderLosesOnlyItsPlainFilesAndNoLinkIsFollowed) {
    std::string setup = dir + "/tlxsetup";
    mkdir(setup.c_str(), 0755);
    std::ofstream(setup + "/SETUP.EXE") << "x";
    std::ofstream(dir + "/outside/KEEP.TXT") << "keep";
    ASSERT_EQ(symlink((dir + "/outside/KEEP.TXT").c_str(), (setup + "/link").c_str()), 0);
    mkdir((setup + "/sub").c_str(), 0755);
    std::ofstream(setup + "/sub/INNER.TXT") << "inner";
    OptRemoveSetupDir();
    struct stat st;
    EXPECT_NE(stat((setup + "/SETUP.EXE").c_str(), &st), 0);
    // lstat looks at the link itself, which must remain; the stat on the next line checks that its
    // target outside the folder was not deleted through it.
    EXPECT_EQ(lstat((setup + "/link").c_str(), &st), 0);
    EXPECT_EQ(stat((dir + "/outside/KEEP.TXT").c_str(), &st), 0);
    // Subfolders are not entered, so the inner file survives, and the setup folder with it.
    EXPECT_EQ(stat((setup + "/sub/INNER.TXT").c_str(), &st), 0);
    // A setup folder that is a link is left alone.
    ASSERT_EQ(system(("rm -rf '" + setup + "'").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/outside").c_str(), setup.c_str()), 0);
    OptRemoveSetupDir();
    EXPECT_EQ(stat((dir + "/outside/KEEP.TXT").c_str(), &st), 0);
    // Removes only the link, which frees the name for the real folder made next.
    unlink(setup.c_str());
    // A folder of plain files goes.
    mkdir(setup.c_str(), 0755);
    std::ofstream(setup + "/A.TXT") << "a";
    // With the splash flag set, OptLoadAll does the removal itself, as no direct call is made
    // here. The folder holds just one plain file, so it can be emptied and then removed.
    tlx_splash_up = 1;
    ASSERT_EQ(OptLoadAll(), 1);
    EXPECT_NE(stat(setup.c_str(), &st), 0);
}

} // namespace
