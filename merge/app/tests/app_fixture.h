// A Windows directory of the test's own after the install step, the
// program directory (the build's, or a folder of links to it with some
// files left out) and the merge program started in the test's process.
#pragma once

#include "tlxapp/tlxapp.h"
#include "tlxui/tlxui.h"

#include "dos/dos.h"
#include "testenv/golden.h"
#include "win/headless.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int tlx_install(const char *program_dir);

namespace apptest {

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class App : public ::testing::Test {
  protected:
    std::string dir, win;
    HWND main = nullptr;
    void SetUp() override {
        char tmpl[] = "/tmp/tXXXXXX"; // 8.3 names all the way down
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        win = dir + "/WIN";
        std::filesystem::create_directories(win);
        setenv("MIRVO_WINDIR", win.c_str(), 1);
        setenv("TEMP", dir.c_str(), 1);
        // Drive D: is the test's folder, so that the paths shown do not change.
        std::ofstream(win + "/WIN.INI")
            << "[Drives]\r\nC=" << MIRVO_DIST_DIR << "\r\nD=" << dir << "\r\nZ=/\r\n";
        dos_reset();
        win_headless_reset();
        dos_init();
        ASSERT_EQ(tlx_install("C:\\"), 0);
        static int (*const built_in)(HWND) = tlx_output_dialog;
        tlx_output_dialog = built_in;
    }
    void TearDown() override {
        TlxShutDown();
        win_headless_reset();
        dos_reset();
        std::filesystem::remove_all(dir);
    }
    std::string dos(const std::string &linux_path) {
        char out[DOS_MAXPATH];
        return dos_from_linux(linux_path.c_str(), out, sizeof out) == 0 ? out : "";
    }
    std::string ini() { return dos(win) + "\\MIRVOTLX.INI"; }
    // A program directory of links to the build's files, less those whose
    // names begin with one of the prefixes; it becomes the program's.
    std::string program_dir(const std::vector<std::string> &omit) {
        std::string prog = dir + "/PROG";
        std::filesystem::create_directories(prog);
        for (const auto &e : std::filesystem::directory_iterator(MIRVO_DIST_DIR)) {
            std::string name = e.path().filename().string();
            bool left_out = false;
            for (const std::string &o : omit)
                left_out = left_out || name.rfind(o, 0) == 0;
            if (!left_out)
                std::filesystem::create_symlink(e.path(), prog + "/" + name);
        }
        // Through drive Z:, on which the links' targets lie too.
        std::string z = "Z:" + prog;
        for (char &ch : z)
            if (ch == '/')
                ch = '\\';
        WritePrivateProfileString("LTLX4", "exepath", z.c_str(), ini().c_str());
        return prog;
    }
    HWND start() {
        main = TlxStartUp((HINSTANCE)GetModuleHandle(nullptr), SW_SHOWNORMAL);
        return main;
    }
    // The sample recipe and its tables in folder SAMPLE; its DOS path.
    std::string make_sample() {
        std::string folder = dir + "/SAMPLE";
        std::string cmd = "/usr/bin/python3 " MIRVO_SOURCE_DIR "/samples/merge/make_sample.py " + folder;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return dos(folder + "/CUSTOMER.RCP");
    }
    WINMSGBOXRECORD last_box() {
        WINMSGBOXRECORD r{};
        int n = win_message_box_count();
        if (n > 0)
            win_message_box_get(n - 1, &r);
        return r;
    }
    UINT menu_state(UINT id) { return GetMenuState(TlxMainMenu(), id, MF_BYCOMMAND); }
    bool enabled(UINT id) { return !(menu_state(id) & (MF_GRAYED | MF_DISABLED)); }
    std::string caption() {
        char text[128] = {0};
        GetWindowText(main, text, sizeof text);
        return text;
    }
    // The window's picture against the golden copy of the tests.
    void same_picture(HWND w, const std::string &name) {
        std::string png = dir + "/" + name + ".png";
        ASSERT_TRUE(win_window_to_png(w, png.c_str()));
        EXPECT_EQ(golden::compare(png, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png"), "");
    }
};

} // namespace apptest
