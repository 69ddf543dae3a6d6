// Set-up shared by the in-process main-window tests: a temporary settings
// folder (MIRVO_WINDIR) and the program's main window on the headless
// backend, optionally with the program's menu attached and tracked.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lmwin/app.h"
#include "win/headless.h"
#include "win/windows.h"

class HeadlessMain {
  public:
    // prefix names the folder, cls the window class whose procedure is proc.
    bool open(const char *prefix, const char *cls, WNDPROC proc, bool with_menu) {
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return false;
        dir = tmpl;
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        win_headless_reset();
        app_instance = GetModuleHandle(nullptr);
        WNDCLASS wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = app_instance;
        wc.lpszClassName = cls;
        RegisterClass(&wc);
        app_main_hwnd = CreateWindow(cls, "main", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                     app_instance, nullptr);
        if (!app_main_hwnd)
            return false;
        if (!with_menu)
            return true;
        menu = LoadMenu(app_instance, "LMMENU");
        if (!menu)
            return false;
        SetMenu(app_main_hwnd, menu);
        tracked_ = cmd_track_init(app_main_hwnd) == 1;
        return tracked_;
    }
    void close() {
        if (tracked_)
            cmd_track_free();
        tracked_ = false;
        app_main_hwnd = nullptr;
        win_headless_reset();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        dir.clear();
        menu = nullptr;
    }
    std::string dir;
    HMENU menu = nullptr;

  private:
    bool tracked_ = false;
};
