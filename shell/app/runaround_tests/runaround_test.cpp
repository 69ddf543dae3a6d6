// The run-around add-on in the program: WRAPDLL.DLL loaded from the program
// directory for each run, the state word it answers, and the alerts when it
// is missing or lacks a procedure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "alert/alert.h"
#include "app_internal.h"
#include "docfiles/dfhost.h"
#include "dos/dos.h"
#include "headless_main.h"
#include "lmwin/runaround.h"
#include "lmwin/seps.h"

namespace {

class RunAround : public ::testing::Test {
  protected:
    HeadlessMain main_;
    std::string dir_, log_;
    void SetUp() override {
        ASSERT_TRUE(main_.open("lmwin_runaround", "LmwinRunAroundMain", DefWindowProc, true));
        ASSERT_EQ(dos_init(), 0);
        char t[] = "/tmp/runarXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir_ = t;
        log_ = dir_ + "/calls.log";
        setenv("RUNAR_STUB_LOG", log_.c_str(), 1);
        unsetenv("RUNAR_STUB_ANSWER");
        char d[DOS_MAXPATH];
        ASSERT_EQ(dos_from_linux(dir_.c_str(), d, sizeof d), 0);
        app_copy(app_prog_dir, sizeof app_prog_dir, d);
        alert_reset();
        runar_state = 0;
        df_chapter_changed = 0;
    }
    void TearDown() override {
        unsetenv("RUNAR_STUB_LOG");
        unsetenv("RUNAR_STUB_ANSWER");
        sep_run_around_hook = nullptr;
        main_.close();
        std::filesystem::remove_all(dir_);
    }
    void install(const char *module) {
        std::filesystem::copy_file(module, dir_ + "/WRAPDLL.DLL");
    }
    std::string calls() {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string last_alert() {
        int n = alert_log_count();
        return n ? alert_log_get(n - 1)->text : std::string();
    }
};

// The state word goes to the add-on and comes back; only 256 and above
// mark the chapter changed, with the high byte cleared.
TEST_F(RunAround, OnlyAStateOf256OrMoreChangesTheChapter) {
    install(RUNAR_STUB_FULL);
    struct Case {
        const char *answer;
        int changed;
        uint16_t kept;
    };
    const Case cases[] = {{"0", 0, 0}, {"255", 0, 255}, {"256", 1, 0}, {"0x1234", 1, 0x34}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        df_chapter_changed = 0;
        runar_state = 7;
        setenv("RUNAR_STUB_ANSWER", c.answer, 1);
        runar_run();
        EXPECT_EQ(df_chapter_changed, c.changed);
        EXPECT_EQ(runar_state, c.kept);
    }
    EXPECT_EQ(alert_log_count(), 0);
    // Each run: RunInit (not in update mode), then RunAround with the kept
    // state, the editing-mode word and a working off-screen surface.
    std::string log = calls();
    EXPECT_EQ(log.substr(0, 41), "init 0\naround 7\nmode 1\nsurface 1\ninit 0\na");
    EXPECT_EQ(runar_ws, 0); // the surface is closed again
}

// The separation notice runs the add-on in update mode.
TEST_F(RunAround, TheUpdateRunPassesTheUpdateFlag) {
    install(RUNAR_STUB_FULL);
    runar_init();
    ASSERT_NE(sep_run_around_hook, nullptr);
    sep_notify(0, 1);
    EXPECT_EQ(calls().substr(0, 7), "init 1\n");
    EXPECT_EQ(runar_update, 0);
}

TEST_F(RunAround, AMissingRunAroundStillCalledRunInitOnce) {
    install(RUNAR_STUB_INITONLY);
    alert_answer(1);
    runar_run();
    EXPECT_EQ(calls(), "init 0\n");
    EXPECT_EQ(last_alert(), "Opened Library\nCan't find RunAround");
    EXPECT_EQ(df_chapter_changed, 0);
}

TEST_F(RunAround, WithoutTheLibraryTheChapterStaysUnchanged) {
    alert_answer(1);
    runar_run();
    EXPECT_EQ(last_alert(), "Can't Opened Library");
    EXPECT_EQ(df_chapter_changed, 0);
    EXPECT_EQ(runar_set_win_exts(nullptr), 0);
}

} // namespace
