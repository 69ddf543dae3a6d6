// A Windows directory of the test's own after the install step, the
// build's program directory as drive C:, the test's folder as drive D:, and
// the table builder started in the test's process.
#pragma once

#include "rcvapp/rcvapp.h"

#include "dos/dos.h"
#include "rcv/recipe.h"
#include "testenv/golden.h"
#include "win/headless.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// SetUp asserts that both install steps return 0, so a test body runs only over a complete
// installation.
extern "C" int tlx_install(const char *program_dir);
extern "C" int rcv_install(const char *program_dir);

namespace rcvtest {

// A file that cannot be opened gives an empty string, so comparing the log with "" passes both for
// an empty log and for one that was not created.
inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class App : public ::testing::Test {
  protected:
    std::string dir, win, log;
    HWND main = nullptr;
    void SetUp() override {
        char tmpl[] = "/tmp/rXXXXXX"; // 8.3 names all the way down
        // mkdtemp writes the name over the X's in place, so the template has to be a writable
        // array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        win = dir + "/WIN";
        log = dir + "/rcv.log";
        std::filesystem::create_directories(win);
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        setenv("MIRVO_RCV_LOG", log.c_str(), 1);
        std::ofstream(win + "/WIN.INI")
            << "[Drives]\r\nC=" << MIRVO_DIST_DIR << "\r\nD=" << dir << "\r\nZ=/\r\n";
        dos_reset();
        win_headless_reset();
        dos_init();
        ASSERT_EQ(tlx_install("C:\\"), 0);
        ASSERT_EQ(rcv_install("C:\\"), 0);
    }
    void TearDown() override {
        RcvShutDown();
        win_headless_reset();
        dos_reset();
        unsetenv("MIRVO_RCV_LOG");
        std::filesystem::remove_all(dir);
    }
    // Drive D: is the test's folder, so this is the DOS name of a file in win.
    std::string ini() { return "D:\\WIN\\MIRVOTLX.INI"; }
    HWND start() {
        main = RcvStartUp((HINSTANCE)GetModuleHandle(nullptr), SW_SHOWNORMAL);
        return main;
    }
    // With no box shown yet the record comes back zeroed.
    WINMSGBOXRECORD last_box() {
        WINMSGBOXRECORD r{};
        int n = win_message_box_count();
        if (n > 0)
            win_message_box_get(n - 1, &r);
        return r;
    }
    // GetMenuState answers -1 for an id the menu lacks, which has both bits set, so a missing
    // command reads as not enabled.
    bool enabled(UINT id) {
        return !(GetMenuState(rcv_shell.menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
    }
    std::string caption() {
        char text[128] = {0};
        GetWindowText(main, text, sizeof text);
        return text;
    }
    // SendMessage returns once the command is handled; the pump then works off what it left in the
    // queue.
    void command(UINT id) {
        SendMessage(main, WM_COMMAND, id, 0);
        win_headless_pump();
    }
    // An empty string from the comparison means the pictures agree; otherwise its text appears in
    // the failure.
    void same_picture(HWND w, const std::string &name) {
        std::string png = dir + "/" + name + ".png";
        ASSERT_TRUE(win_window_to_png(w, png.c_str()));
        EXPECT_EQ(golden::compare(png, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png"), "");
    }
};

} // namespace rcvtest
