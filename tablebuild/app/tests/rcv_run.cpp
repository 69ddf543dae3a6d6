// rcv as a user starts it, after the install step, from a fresh Windows
// directory: headless it writes a picture of its main window and leaves by
// File Exit; in a real window under a virtual X server the same window is
// photographed and must equal the headless picture. Exits 77 (skipped) for
// the real-window part when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testenv/xshot.h"

namespace {

using namespace xshot;

std::string g_dir;

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

std::vector<std::string> env_of(const std::string &win, const std::string &script) {
    std::vector<std::string> e = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0", "MIRVO_WINDIR=" + win};
    if (!script.empty())
        e.push_back("MIRVO_WIN_SCRIPT=" + script);
    return e;
}

int run_main() {
    char tmpl[] = "/tmp/rcvrunXXXXXX";
    if (!mkdtemp(tmpl))
        return fail("no folder");
    g_dir = tmpl;
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    std::string win = g_dir + "/win", dist = MIRVO_DIST_DIR;
    std::filesystem::create_directories(win);
    if (run({dist + "/lmwsetup"}, env_of(win, ""), g_dir + "/setup.txt") != 0)
        return fail("the install step");
    if (slurp(g_dir + "/setup.txt").find("[LRCV]: exepath=") == std::string::npos)
        return fail("the install step wrote no entry for rcv:\n" + slurp(g_dir + "/setup.txt"));

    // Headless: the picture of the main window with its splash, then File Exit.
    std::string head_png = g_dir + "/headless.png", script = g_dir + "/head.script";
    std::ofstream(script) << "window class=LRCV\nshot " << head_png << "\nmenu \"File\" \"Exit\"\n";
    if (run({dist + "/rcv"}, env_of(win, script)) != 0 || !std::filesystem::exists(head_png))
        return fail("the headless run");
    if (!slurp(g_dir + "/stderr.txt").empty())
        return fail("the headless run said something");

    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pngtopnm"}) {
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            std::filesystem::remove_all(g_dir);
            return 77;
        }
    }
    XServer xs;
    if (!start_x({"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"}, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> penv = xs.env;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WINDIR=" + win);
    pid_t prog = start({dist + "/rcv"}, penv);
    auto stop_all = [&] {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 5);
        }
        stop_x(&xs);
    };
    if (prog < 0 || !shows(xs, "Tabumorph", g_dir + "/search.txt")) {
        stop_all();
        return fail("the main window never showed");
    }
    run({"xdotool", "mousemove", "--sync", "300", "300"}, xs.env);
    Image pic, screen;
    if (!read_png(head_png, &pic)) {
        stop_all();
        return fail("reading the headless picture");
    }
    std::string first;
    shoot_until(xs, g_dir + "/shot", &screen, [&](const Image &scr) {
        return pic.w <= scr.w && pic.h <= scr.h && differing(scr, pic, 0, 0, &first) == 0;
    });
    stop_all();
    if (screen.rgb.empty())
        return fail("xwd");
    long differ = differing(screen, pic, 0, 0, &first);
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_dir);
    std::printf("same %dx%d pixels\n", pic.w, pic.h);
    std::filesystem::remove_all(g_dir);
    return 0;
}

} // namespace

int main() {
    return run_main();
}
