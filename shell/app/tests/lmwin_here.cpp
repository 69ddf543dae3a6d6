/*
 * Runs lmwin inside the calling process: the script goes to a file, environment variables carry
 * its path, the log's path and the headless backend, and the probe window is made before win_main
 * takes over the calling thread.
 */
#include "lmwin_here.h"

#include <cstdlib>
#include <fstream>

#include "lmwin/app.h"
#include "win/headless.h"

bool lmwin_run_here(const LmwinHome &home, const char *probe_class, WNDPROC probe, const std::string &script,
                    const std::vector<std::string> &args, std::string *log) {
    const std::string script_path = home.dir() + "/probe.txt";
    *log = home.dir() + "/run.log";
    std::ofstream(script_path) << script;
    setenv("MIRVO_WINDIR", (home.dir() + "/win").c_str(), 1);
    setenv("MIRVO_WIN_SCRIPT", script_path.c_str(), 1);
    setenv("MIRVO_LMWIN_LOG", log->c_str(), 1);
    setenv("MIRVO_WIN_BACKEND", "headless", 1);
    WNDCLASS wc{};
    wc.lpfnWndProc = probe;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = probe_class;
    RegisterClass(&wc);
    if (!CreateWindow(probe_class, "probe", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr))
        return false;
    std::vector<std::string> words = {"lmwin"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    // The pointers lead into words, which must not change from here on; the closing null is not
    // counted, so two args give a count of 3.
    argv.push_back(nullptr);
    win_main(static_cast<int>(words.size()), argv.data(), WinMain);
    return true;
}
