// The database viewer in a real window: tlx, after the install step, opens
// a table through Select Database and shows it with Database Display,
// once headless (writing the viewer's picture) and once in a real window
// under a virtual X server, where the viewer's pixels must equal the
// headless picture. Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

bool find_on_screen(const Image &screen, const Image &pic, int *x, int *y) {
    std::string first;
    for (int j = 0; j + pic.h <= screen.h; ++j)
        for (int i = 0; i + pic.w <= screen.w; ++i) {
            const unsigned char *a = &pic.rgb[0];
            const unsigned char *b = &screen.rgb[((size_t)j * (size_t)screen.w + (size_t)i) * 3];
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                continue;
            if (differing(screen, pic, i, j, &first) == 0) {
                *x = i;
                *y = j;
                return true;
            }
        }
    return false;
}

// Z: is the root: the table's path as the program sees it.
std::string dos_path(const std::string &p) {
    std::string d = "Z:" + p;
    for (char &c : d)
        if (c == '/')
            c = '\\';
    return d;
}

int run_main() {
    char tmpl[] = "/tmp/tvXXXXXX"; // 8.3 names all the way down
    if (!mkdtemp(tmpl))
        return fail("no folder");
    g_dir = tmpl;
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    std::string win = g_dir + "/win", dist = MIRVO_DIST_DIR;
    std::filesystem::create_directories(win);
    if (run({dist + "/lmwsetup"}, env_of(win, ""), g_dir + "/setup.txt") != 0)
        return fail("the install step");
    if (run({"/usr/bin/python3", MIRVO_TABLES_SCRIPT, g_dir + "/db"}, {"LC_ALL=C"}) != 0)
        return fail("the tables");
    // Select Database on the customers, then Database Display.
    std::string opening =
        "window class=LTLX4\ncommand 4000\ncommand 4006\nwindow \"Select Database\"\nfile \"" +
        dos_path(g_dir + "/db/CUSTOMER.DBF") +
        "\"\ncommand 102\ncommand 1\nwindow class=LTLX4\ncommand 4007\n";
    std::string head_png = g_dir + "/viewer.png", script = g_dir + "/head.script";
    std::ofstream(script) << opening << "window class=DBVIEWER\nshot " << head_png
                          << "\ncommand 2\nwindow class=LTLX4\nanswer IDNO\nmenu \"File\" \"Exit\"\n";
    if (run({dist + "/tlx"}, env_of(win, script)) != 0 || !std::filesystem::exists(head_png))
        return fail("the headless run");
    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pngtopnm"}) {
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return 77;
        }
    }
    Image pic;
    if (!read_png(head_png, &pic))
        return fail("reading the headless picture");
    XServer xs;
    if (!start_x({"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"}, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::string real = g_dir + "/real.script";
    std::ofstream(real) << opening;
    std::vector<std::string> penv = xs.env;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WIN_SCRIPT=" + real);
    penv.push_back("MIRVO_WINDIR=" + win);
    pid_t prog = start({dist + "/tlx"}, penv);
    auto stop_all = [&] {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 5);
        }
        stop_x(&xs);
    };
    if (prog < 0 || !shows(xs, "v0:CUSTOMER", g_dir + "/search.txt")) {
        stop_all();
        return fail("the viewer never showed");
    }
    // The pointer away from the viewer's cells and bar.
    run({"xdotool", "mousemove", "--sync", "1000", "760"}, xs.env);
    Image screen;
    int x = -1, y = -1;
    shoot_until(xs, g_dir + "/shot", &screen,
                [&](const Image &scr) { return find_on_screen(scr, pic, &x, &y); });
    stop_all();
    if (x < 0)
        return fail("the viewer's pixels are not on the screen; pictures in " + g_dir);
    std::printf("the viewer's %dx%d pixels are on the screen at %d,%d\n", pic.w, pic.h, x, y);
    std::filesystem::remove_all(g_dir);
    return 0;
}

} // namespace

int main() {
    return run_main();
}
