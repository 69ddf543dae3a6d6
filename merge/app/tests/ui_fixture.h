// A fresh platform, a main window of the test's own and the services set
// up around it, for the tests of the main window's services.
#pragma once

#include "tlxui/tlxui.h"

#include "testenv/golden.h"

#include "dos/dos.h"
#include "win/headless.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace uitest {

// WM_COMMAND received by the main window of the tests.
inline std::vector<WPARAM> &main_commands() {
    // A static inside an inline function is one object for the whole program, so every source that
    // includes the fixture sees the same list; SetUp empties it.
    static std::vector<WPARAM> c;
    return c;
}

inline LRESULT main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND) {
        main_commands().push_back(wp);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

class Services : public ::testing::Test {
  protected:
    std::string scratch;
    HWND main = nullptr;
    // The Windows directory and its WIN.INI exist before the two resets, so what is read from then
    // on comes from this test's directory. The shared UI structs are cleared next, because they
    // are globals and would carry over from the test before.
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X's in place.
        char tmpl[] = "/tmp/tlxui.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch = tmpl;
        setenv("MIRVO_WINDIR", scratch.c_str(), 1);
        // Maps drive D to the scratch directory and Z to the root, so scratch + "/WORK" is D:\WORK
        // to the program.
        std::ofstream(scratch + "/WIN.INI") << "[Drives]\r\nD=" << scratch << "\r\nZ=/\r\n";
        dos_reset();
        win_headless_reset();
        main_commands().clear();
        ui_shell = UISHELL{};
        ui_dialogs = UIDIALOGS{};
        ui_frame = UIFRAME{};
        UiSetHooks(nullptr);
        ui_shell.instance = (HINSTANCE)GetModuleHandle(nullptr);
        snprintf(ui_shell.title, sizeof ui_shell.title, "Mirvo TLX");
        snprintf(ui_ini_path, sizeof ui_ini_path, "D:\\MIRVOTLX.INI");
        WNDCLASS wc{};
        wc.lpfnWndProc = main_proc;
        wc.hInstance = ui_shell.instance;
        wc.hbrBackground = (HBRUSH)GetStockObject(LTGRAY_BRUSH);
        wc.lpszClassName = "UiTestMain";
        ASSERT_NE(RegisterClass(&wc), 0);
        main = CreateWindow("UiTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 640, 480, nullptr,
                            nullptr, ui_shell.instance, nullptr);
        ASSERT_NE(main, nullptr);
        ui_shell.main = main;
    }
    // The platform is reset before the directory under it is removed.
    void TearDown() override {
        win_headless_reset();
        dos_reset();
        std::filesystem::remove_all(scratch);
    }
    // The last message box shown.
    WINMSGBOXRECORD last_box() {
        // Stays zeroed when no box has been shown, so a test then sees empty fields and not an old
        // record.
        WINMSGBOXRECORD r{};
        int n = win_message_box_count();
        if (n > 0)
            win_message_box_get(n - 1, &r);
        return r;
    }
    std::string dos(const std::string &linux_path) {
        char out[DOS_MAXPATH];
        // A path that cannot be expressed on a mapped drive gives an empty string.
        return dos_from_linux(linux_path.c_str(), out, sizeof out) == 0 ? out : "";
    }
};

} // namespace uitest
