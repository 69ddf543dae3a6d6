// lmwin opens the chapter named on its command line: the sample the build
// makes, by its Linux path, and a copy repaired by repath.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "docfiles/chpdoc.h"
#include "lmwin/app.h"
#include "lmwin_run.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The files of a folder with their bytes.
std::map<std::string, std::string> snapshot(const std::string &folder) {
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out[e.path().filename().string()] = ss.str();
    }
    return out;
}

// The sample chapter copied into the program directory under a folder.
void copy_sample(const LmwinHome &home, const std::string &folder) {
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog(folder), fs::copy_options::recursive);
}

const char kAnswerThenExit[] =
    "window class=LMWinMain\nanswer 1\nanswer 1\nanswer 1\nmenu \"File\" \"Exit\"\n";

TEST(LmwinChapter, OpensTheSampleByItsLinuxPathAndLeavesItAsItWas) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "SAMPLE");
    auto before = snapshot(home.prog("SAMPLE"));
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, kAnswerThenExit);
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("chapter: C:\\SAMPLE\\SAMPLE.CHP")) << r.log;
    EXPECT_TRUE(r.logged("title: C:\\SAMPLE\\SAMPLE.CHP  SAMPLE.STY")) << r.log;
    // Without the text filter in the program directory the texts stay out:
    // two alerts, and the pages that hold frames of their own.
    EXPECT_NE(r.log.find("chapter: 2 pages"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("alert 16"), std::string::npos) << "the picture and the style sheet load\n" << r.log;
    EXPECT_EQ(r.log.find("alert 158"), std::string::npos) << r.log;
    // Exit writes nothing: every file as before, no lock or temporary left.
    EXPECT_EQ(snapshot(home.prog("SAMPLE")), before);
}

TEST(LmwinChapter, TheSamplesTextsComeThroughTheTaggedTextFilter) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "SAMPLE");
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    auto before = snapshot(home.prog("SAMPLE"));
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, "window class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("filter TAGTEXT.WLD: kind 0 format 0, Tagged Text *.TXT")) << r.log;
    // The story flows through the base frame over its three pages and on.
    EXPECT_NE(r.log.find("chapter: 4 pages"), std::string::npos) << r.log;
    // No alert: every text and the picture loaded.
    EXPECT_EQ(r.errors, "") << r.log;
    EXPECT_EQ(snapshot(home.prog("SAMPLE")), before);
}

TEST(LmwinChapter, ARelativePathAndSwitchesReachTheProgramInDosForm) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "SAMPLE");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(home.prog("SAMPLE").c_str()), 0);
    LmwinRun r = home.run({"/H", "SAMPLE.CHP"}, kAnswerThenExit);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_TRUE(r.logged("chapter: C:\\SAMPLE\\SAMPLE.CHP")) << r.log;
    // In process: the argument forms one by one.
    char out[DOS_MAXPATH];
    EXPECT_EQ(app_argument_dos_form("/H", out, sizeof out), 0);
    EXPECT_EQ(app_argument_dos_form("/I=C:\\X", out, sizeof out), 0);
    EXPECT_EQ(app_argument_dos_form("C:\\DOCS\\A.CHP", out, sizeof out), 0);
    EXPECT_EQ(app_argument_dos_form("NOSUCH.CHP", out, sizeof out), 0);
    EXPECT_EQ(app_argument_dos_form("/tmp", out, sizeof out), 1);
    EXPECT_STREQ(out, "Z:\\TMP");
}

TEST(LmwinChapter, ACopyRepairedByRepathOpensWithItsFiles) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "MOVED");
    // repath runs in the chapter's folder, as a user runs it.
    pid_t pid;
    std::string repath = std::string(MIRVO_DIST_DIR) + "/repath";
    std::vector<char *> argv = {repath.data(), const_cast<char *>("SAMPLE"), nullptr};
    std::string windir = "MIRVO_WINDIR=" + home.dir() + "/win";
    std::vector<char *> env = {windir.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, home.prog("MOVED").c_str());
    ASSERT_EQ(posix_spawn(&pid, repath.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(home.prog("MOVED/SAMPLE.CHP"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("C:\\MOVED\\SAMPLE.STY"), std::string::npos) << ss.str();
    LmwinRun r = home.run({home.prog("MOVED/SAMPLE.CHP")}, kAnswerThenExit);
    EXPECT_TRUE(r.logged("title: C:\\MOVED\\SAMPLE.CHP  SAMPLE.STY")) << r.log;
    EXPECT_EQ(r.log.find("alert 16"), std::string::npos) << r.log;
}

// A second program on a chapter another one has open: while the first opens
// or saves it (its lock file held) the second meets message 1154; while
// the first holds it open the second opens it read-only. The first is this
// test, through the program's own chapter calls.
TEST(LmwinChapter, ASecondProgramMeetsTheLockOrOpensReadOnly) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "SAMPLE");
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    dos_reset();
    ASSERT_EQ(dos_init(), 0);
    chp_net_mode = 1;
    chp_lock_handle = -1;
    ASSERT_EQ(chp_lock_file("C:\\SAMPLE\\SAMPLE.CHP"), 1);
    LmwinRun locked = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                               "window class=LMWinMain\nanswer 2\nmenu \"File\" \"Exit\"\n");
    EXPECT_NE(locked.log.find("alert 1154"), std::string::npos) << locked.log;
    EXPECT_TRUE(locked.logged("title: C:\\UNTITLED.CHP  DEFAULT.STY")) << locked.log;
    chp_release_lock();
    EXPECT_FALSE(fs::exists(home.prog("SAMPLE/SAMPLE.SEM")));

    snprintf(chp_path, sizeof chp_path, "C:\\SAMPLE\\SAMPLE.CHP");
    chp_readonly = 0;
    ASSERT_EQ(chp_hold_open(1), 1);
    EXPECT_EQ(chp_readonly, 0);
    LmwinRun shared = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, kAnswerThenExit);
    EXPECT_TRUE(shared.logged("title: C:\\SAMPLE\\SAMPLE.CHP (read-only)  SAMPLE.STY")) << shared.log;
    chp_hold_open(0);
    chp_net_mode = 0;
    dos_reset();
}

} // namespace
