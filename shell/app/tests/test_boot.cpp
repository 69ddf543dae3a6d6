// lmwin started as a user starts it, in a fresh program directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "lmwin_run.h"
#include "testenv/testkit.h"

namespace {

const char kExit[] = "window class=LMWinMain\nmenu \"File\" \"Exit\"\n";

bool has_overflow_files(const LmwinHome &home) {
    for (const std::string &f : home.files())
        if (f.rfind("OVERFLOW.", 0) == 0)
            return true;
    return false;
}

TEST(LmwinBoot, StartsShowsMenusAndShutsDownInStages) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::string shot = home.dir() + "/main.png";
    LmwinRun r =
        home.run({}, "window class=LMWinMain\nshot " + shot + "\nmenu \"File\" \"Exit\"\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors.find("Alert:"), std::string::npos) << "a clean run shows no box: " << r.errors;
    EXPECT_TRUE(r.logged("start-up code 0")) << r.log;
    EXPECT_TRUE(r.logged("network library started")) << r.log;
    EXPECT_TRUE(r.logged("event wait"));
    EXPECT_NE(r.log.find("dialog resources: "), std::string::npos) << r.log;
    EXPECT_TRUE(r.logged("exit 3")) << "the Exit command ended the run";
    // The stages of shutdown, from a complete start-up, in their order.
    size_t at = 0;
    for (const char *stage : {"shutdown stage 0", "shutdown stage 4", "shutdown stage 3", "shutdown stage 2",
                              "shutdown stage 1"}) {
        size_t p = r.log.find(stage, at);
        ASSERT_NE(p, std::string::npos) << stage << "\n" << r.log;
        at = p;
    }
    EXPECT_TRUE(r.logged("settings file written"));
    ASSERT_TRUE(home.exists("LMWIN.INF"));
    EXPECT_EQ(std::filesystem::file_size(home.prog("LMWIN.INF")), 2050u);
    EXPECT_FALSE(has_overflow_files(home));
    // The main window was drawn with its title and menu bar.
    std::ifstream png(shot, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");

    // The second start reads the settings file the first one wrote.
    LmwinRun again = home.run({}, kExit);
    EXPECT_TRUE(again.logged("settings file: 2050 bytes")) << again.log;
}

struct StartFailure {
    const char *name;
    bool setup;           // the WIN.INI entry is written
    const char *remove;   // a program file taken away
    const char *argument; // a command-line switch
    int exit_code;
    const char *expected_line; // in the run log
    const char *said;          // on standard error
};

class LmwinStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(LmwinStartFailure, GivesItsMessageAndCodeAndNoEventWait) {
    const StartFailure &c = GetParam();
    LmwinHome home;
    if (c.setup) {
        ASSERT_EQ(home.setup(), 0);
    }
    if (c.remove)
        home.remove(c.remove);
    std::vector<std::string> args;
    if (c.argument)
        args.push_back(c.argument);
    LmwinRun r = home.run(args, "");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.log;
    EXPECT_NE(r.log.find(c.expected_line), std::string::npos) << r.log;
    // Headless, what the box or alert said is on standard error too.
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_FALSE(r.logged("event wait")) << r.log;
    EXPECT_FALSE(home.exists("LMWIN.INF")) << "written only after a clean start";
    EXPECT_FALSE(has_overflow_files(home)) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LmwinStartFailure,
    ::testing::Values(
        StartFailure{"NoIniDirKey", false, nullptr, nullptr, 1,
                     "message box: The [MirvoGraphics4]MlmIniDir Entry in WIN.INI was too long or could not "
                     "be found.",
                     "LM Alert: The [MirvoGraphics4]MlmIniDir Entry in WIN.INI was too long or could not be "
                     "found.\n"},
        StartFailure{
            "NoIniFile", true, "MIRVOLM.INI", nullptr, 1,
            "message box: The [Config]MlmDir Entry in MIRVOLM.INI was too long or could not be found.",
            "Config: The [Config]MlmDir Entry in MIRVOLM.INI was too long or could not be found.\n"},
        StartFailure{"NoMessageFile", true, "LMWIN.STR", nullptr, 1, "start-up code 1",
                     "Alert: The LM*.STR file couldn't be found or would not fit in memory.\n"},
        StartFailure{"NoDialogTrees", true, "LMWIN.MSG", nullptr, 1,
                     "alert 42: The dialog resources LMWIN.MSG and LMWIN.MEN could not be loaded.",
                     "LM Alert: The dialog resources LMWIN.MSG and LMWIN.MEN could not be loaded.\n"},
        StartFailure{"NoMenuTrees", true, "LMWIN.MEN", nullptr, 1,
                     "alert 42: The dialog resources LMWIN.MSG and LMWIN.MEN could not be loaded.",
                     "LM Alert: The dialog resources LMWIN.MSG and LMWIN.MEN could not be loaded.\n"},
        StartFailure{"NoStyleSheet", true, "DEFAULT.STY", nullptr, 1, "start-up code 4",
                     "LM Alert: The style sheet could not be opened.\n"},
        StartFailure{"OverflowPathUnwritable", true, nullptr, "/O=C:\\NOSUCH\\OVERFLOW.MEM", 1,
                     "start-up code 3", "LM Alert: The overflow file could not be created.\n"},
        StartFailure{"IDirectoryMissing", true, nullptr, "/I=C:\\NOSUCH", 1,
                     "message box: Directory specified by the /I parameter does NOT exist.",
                     "LM Alert: Directory specified by the /I parameter does NOT exist. Mirvo Lumatra cannot "
                     "execute.\n"}),
    [](const ::testing::TestParamInfo<StartFailure> &i) { return std::string(i.param.name); });

// Ended by SIGTERM while it waits for input, lmwin leaves no overflow file;
// the one that an earlier run left behind is gone once it has started.
TEST(LmwinBoot, EndedBySigtermItLeavesNoOverflowFile) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::ofstream(home.prog("OVERFLOW.EM7")) << "left by a run that was killed";
    std::string fifo = home.dir() + "/script.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int held = open(fifo.c_str(), O_RDWR); // the script never ends: lmwin waits for its next line
    ASSERT_GE(held, 0);
    int pid = home.start({}, fifo);
    ASSERT_GT(pid, 0);
    // The swap file is made before the handlers that remove it on a signal
    // are in place; once lmwin waits for input, both are.
    bool started = testkit::wait_for_line(home.dir() + "/run.log", "event wait");
    EXPECT_TRUE(started);
    EXPECT_TRUE(home.exists("OVERFLOW.EMS"));
    EXPECT_FALSE(home.exists("OVERFLOW.EM7"));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(held);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(has_overflow_files(home));
}

TEST(LmwinBoot, ASettingsDirectorySwitchKeepsTheFilesThere) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::filesystem::create_directories(home.prog("WORK"));
    LmwinRun r = home.run({"/I=C:\\WORK"}, kExit);
    EXPECT_TRUE(
        r.logged("switches: inf=C:\\WORK\\LMWIN.INF overflow=C:\\WORK\\OVERFLOW.MEM font=0 ems=0 reserve=0 "
                 "screen=EGA"))
        << r.log;
    EXPECT_TRUE(std::filesystem::exists(home.prog("WORK/LMWIN.INF")));
    EXPECT_FALSE(home.exists("LMWIN.INF"));
    EXPECT_FALSE(std::filesystem::exists(home.prog("WORK/OVERFLOW.MEM")));
}

} // namespace

namespace {

TEST(LmwinBoot, TheNetworkPrinterListNamesPrintersOfItsDevices) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::ofstream(home.prog("NETPRINT.INF"), std::ios::binary)
        << "#D ENVIRON\r\n--P1;LPT1\r\n--P2\r\n#D NOSUCH\r\n--P3;COM1\r\n";
    LmwinRun r = home.run({}, kExit);
    EXPECT_TRUE(r.logged("network printer 0: P1 (LPT1)")) << r.log;
    EXPECT_TRUE(r.logged("network printer 0: P2 ()")) << r.log;
    EXPECT_EQ(r.log.find("P3"), std::string::npos) << "no device selected";
}

} // namespace

namespace {

// The filter libraries of the program directory are registered at
// start-up, and only those: the one in a folder below is not.
TEST(LmwinBoot, FiltersOfTheProgramDirectoryAreRegistered) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    LmwinRun none = home.run({}, kExit);
    EXPECT_EQ(none.log.find("filter "), std::string::npos) << "none installed, none found";
    EXPECT_EQ(none.log.find("alert"), std::string::npos) << "and nothing said: " << none.log;
    std::filesystem::create_directories(home.prog("SUB"));
    std::filesystem::copy_file(TESTFLT_TEXT, home.prog("WORDS.WLD"));
    std::filesystem::copy_file(TESTFLT_TEXT, home.prog("SUB/BELOW.WLD"));
    LmwinRun r = home.run({}, kExit);
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_TRUE(r.logged("filter WORDS.WLD: kind 0 format 5, Plain Words *.TXW")) << r.log;
    EXPECT_EQ(r.log.find("BELOW"), std::string::npos) << r.log;
}

} // namespace

#include <cairo.h>

namespace {

// The colour (0xRRGGBB) at (x, y) of a picture, or -1.
long picture_pixel(const std::string &png, int x, int y) {
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    long c = -1;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        cairo_surface_flush(s);
        const uint32_t *row = (const uint32_t *)(cairo_image_surface_get_data(s) +
                                                 (size_t)y * cairo_image_surface_get_stride(s));
        c = (long)(row[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(s);
    return c;
}

// The rulers show as the settings have them (shown at first) and View Show
// Rulers hides them; the status line runs along the bottom throughout.
TEST(LmwinBoot, RulersFollowShowRulersAndTheStatusLineStays) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    std::string shown = home.dir() + "/shown.png", hidden = home.dir() + "/hidden.png";
    LmwinRun r =
        home.run({}, "window class=LMWinMain\nshot " + shown + "\nmenu \"View\" \"Show Rulers\"\nshot " +
                         hidden + "\nmenu \"File\" \"Exit\"\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    // The top ruler's lower edge, a black line 24 pixels below the menu bar
    // (the client area starts 42 pixels down the window).
    EXPECT_EQ(picture_pixel(shown, 500, 42 + 23), 0x000000);
    EXPECT_EQ(picture_pixel(hidden, 500, 42 + 23), 0xFFFFFF);
    // The status line: grey along the bottom of the client area in both.
    EXPECT_EQ(picture_pixel(shown, 500, 760), 0xC0C0C0);
    EXPECT_EQ(picture_pixel(hidden, 500, 760), 0xC0C0C0);
}

} // namespace
