// A clean platform for each test, and a window class whose procedure can be
// set by the test.
#pragma once

#include "dos/dos.h"
#include "win/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// The procedure of windows of class "TestWindow": the test's handler, or
// the default window procedure.
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool *)> &handler() {
    static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool *)> h;
    return h;
}

inline LRESULT test_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (handler()) {
        bool handled = false;
        LRESULT r = handler()(hwnd, msg, wp, lp, &handled);
        if (handled)
            return r;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

class Platform : public ::testing::Test {
  protected:
    void SetUp() override {
        // A Windows directory of the test's own.
        char tmpl[] = "/tmp/wintest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch = tmpl;
        setenv("MIRVO_WINDIR", scratch.c_str(), 1);
        std::ofstream(scratch + "/WIN.INI") << "[Drives]\r\nD=" << scratch << "\r\n";
        dos_reset();
        win_headless_reset();
        handler() = nullptr;
        WNDCLASS wc{};
        wc.lpfnWndProc = test_proc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.cbWndExtra = 8;
        wc.lpszClassName = "TestWindow";
        wc.style = CS_DBLCLKS;
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override {
        handler() = nullptr;
        win_headless_reset();
        dos_reset();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    std::string scratch;
    HWND top(const char *title = "Test", DWORD style = WS_OVERLAPPEDWINDOW, int w = 200, int h = 150) {
        return CreateWindow("TestWindow", title, style, 10, 10, w, h, nullptr, nullptr,
                            GetModuleHandle(nullptr), nullptr);
    }
    HWND child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindow("TestWindow", "", style, x, y, w, h, parent, (HMENU)(uintptr_t)id,
                            GetModuleHandle(nullptr), nullptr);
    }
    // The messages a window received, in order, leaving out the ones of no interest.
    static std::vector<UINT> messages(HWND hwnd) {
        std::vector<UINT> out;
        for (int i = 0; i < win_log_count(); ++i) {
            WINLOGENTRY e;
            win_log_get(i, &e);
            if (hwnd && e.hwnd != hwnd)
                continue;
            if (e.message == WM_GETTEXT || e.message == WM_GETTEXTLENGTH || e.message == WM_NCHITTEST ||
                e.message == WM_SETCURSOR || e.message == WM_CTLCOLOR)
                continue;
            out.push_back(e.message);
        }
        return out;
    }
};

} // namespace wintest
