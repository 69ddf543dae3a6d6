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

#include <cairo.h>

#include <cctype>
#include <cstdio>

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

// The sample's picture frame on its second page shows the test card the
// build wrote (a frame, two diagonals and a checker band), not the crossed
// box of a picture that could not be drawn.
TEST(LmwinChapter, ThePictureFrameShowsItsTestCard) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "SAMPLE");
    fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    std::string shot = home.dir() + "/page2.png";
    std::string script = "window class=LMWinMain\ncommand 16384\nshot " + shot + "\nmenu \"File\" \"Exit\"\n";
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")}, script);
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors, "") << r.log;
    // Where the window library drew the card, in window pixels.
    std::string log = r.log;
    for (char &c : log)
        c = (char)std::tolower((unsigned char)c);
    const std::string mark = "picture c:\\sample\\card.img: ";
    size_t at = log.rfind(mark);
    ASSERT_NE(at, std::string::npos) << r.log;
    int x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(log.c_str() + at + mark.size(), "%d %d %d %d", &x1, &y1, &x2, &y2), 4);
    // The card is 96 x 64 pixels of 85 microns in a frame of 3 x 2 inches.
    EXPECT_NEAR((x2 - x1 + 1) * 2, (y2 - y1 + 1) * 3, 6);
    cairo_surface_t *s = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    ASSERT_TRUE(x1 >= 0 && y1 >= 0 && x2 < w && y2 < h) << x1 << " " << y1 << " " << x2 << " " << y2;
    cairo_surface_flush(s);
    const uint8_t *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto dark_at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return false;
        uint32_t p = reinterpret_cast<const uint32_t *>(data + (size_t)y * stride)[x];
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
    };
    // The shot holds the whole window: the client area, where the card was
    // drawn, lies below the title and the menu. The card's outline (a dark
    // line along the whole top and the whole left side) finds it.
    int ox = -1, oy = -1;
    for (int dy = 0; dy < 120 && ox < 0; dy++)
        for (int dx = 0; dx < 20 && ox < 0; dx++) {
            bool line = true;
            for (int x = x1; x <= x2 && line; x++)
                line = dark_at(x + dx, y1 + dy);
            for (int y = y1; y <= y2 && line; y++)
                line = dark_at(x1 + dx, y + dy);
            if (line)
                ox = dx, oy = dy;
        }
    ASSERT_GE(ox, 0) << "no outline of the card";
    // The window pixel at the middle of a card pixel: dark or not.
    auto dark = [&](int cx, int cy) {
        return dark_at(ox + x1 + (2 * cx + 1) * (x2 - x1 + 1) / 192,
                       oy + y1 + (2 * cy + 1) * (y2 - y1 + 1) / 128);
    };
    struct Case {
        int x, y;
        bool dark;
    } cases[] = {
        {95, 50, true},  {48, 63, true},                                    // the card's frame
        {12, 26, true},  {28, 26, true},  {4, 26, false},  {20, 26, false}, // the checker band
        {12, 10, false}, {80, 50, false}, {48, 20, false},                  // white between the lines
        {6, 4, true},    {89, 4, true},                                     // the diagonals near the top
    };
    for (const Case &c : cases)
        EXPECT_EQ(dark(c.x, c.y), c.dark) << c.x << ", " << c.y;
    cairo_surface_destroy(s);
}

// Renumber Chapter (enabled while auto-numbering is on) makes the
// generated numbering anew: a chapter just saved is changed by it, so
// leaving asks to save, and Discard keeps the saved files.
TEST(LmwinChapter, RenumberChapterMarksTheChapterChanged) {
    LmwinHome home;
    ASSERT_EQ(home.setup(), 0);
    copy_sample(home, "SAMPLE");
    LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                          "window class=LMWinMain\nanswer 1\nanswer 1\nanswer 1\n"
                          "command 126\nkey N alt\nkey RETURN\n"
                          "menu \"File\" \"Save\"\n"
                          "menu \"Chapter\" \"Renumber Chapter\"\n"
                          "menu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
    EXPECT_EQ(r.exit_code, 3) << r.log;
    EXPECT_EQ(r.errors.find("not carried out"), std::string::npos) << r.errors;
    EXPECT_FALSE(r.logged("command 53 not built")) << r.log;
    EXPECT_NE(r.errors.find("The chapter has been changed."), std::string::npos) << r.errors;
}

// Show Page Header and Show Page Footer turn the current page's bits, which
// the chapter file keeps: turned twice, the page saves as it was before.
TEST(LmwinChapter, ShowPageHeaderAndFooterAreKeptByTheChapter) {
    auto saved_after = [](const std::string &commands) {
        LmwinHome home;
        EXPECT_EQ(home.setup(), 0);
        copy_sample(home, "SAMPLE");
        LmwinRun r = home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                              "window class=LMWinMain\nanswer 1\nanswer 1\nanswer 1\n" + commands +
                                  "menu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\nanswer 2\nanswer 2\n");
        EXPECT_EQ(r.exit_code, 3) << r.log;
        EXPECT_EQ(r.errors.find("not carried out"), std::string::npos) << r.errors;
        return snapshot(home.prog("SAMPLE"))["SAMPLE.CHP"];
    };
    std::string header = saved_after("menu \"Chapter\" \"Show Page Header\"\n");
    std::string footer = saved_after("menu \"Chapter\" \"Show Page Footer\"\n");
    std::string twice = saved_after("command 85\ncommand 86\ncommand 85\ncommand 86\n");
    std::string none = saved_after("");
    EXPECT_NE(header, none);
    EXPECT_NE(footer, none);
    EXPECT_NE(header, footer);
    EXPECT_EQ(twice, none);
}
