// The Spell Check dialog as a real window under a virtual X server: lmwin
// opens it from its key (Shift+F6), it is photographed with xwd where it
// lies on the screen and compared pixel for pixel with the headless picture
// of the same dialog; Escape closes it and File Exit ends the run as a
// normal one ends. Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lmwin_run.h"
#include "testenv/xshot.h"

namespace {

using namespace xshot;

std::string g_dir;

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

// The screen position of the mapped window of that title (xdotool's
// "Position: X,Y"); false when there is none.
bool position(const XServer &xs, const char *title, int *x, int *y) {
    std::string out = g_dir + "/geometry.txt";
    if (run({"xdotool", "search", "--onlyvisible", "--name", title, "getwindowgeometry"}, xs.env, out) != 0)
        return false;
    std::string g = slurp(out);
    size_t at = g.find("Position: ");
    return at != std::string::npos && std::sscanf(g.c_str() + at, "Position: %d,%d", x, y) == 2;
}

int shot_main() {
    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pngtopnm"}) {
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return 77;
        }
    }
    LmwinHome home;
    g_dir = home.dir();
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    if (home.setup() != 0)
        return fail("lmwsetup");
    std::string head_png = g_dir + "/headless.png";
    LmwinRun head =
        home.run({}, "window class=LMWinMain\ncommand 57\nwindow \"Spell Check\"\nshot " + head_png +
                         "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    if (head.exit_code != 3)
        return fail("the headless run: " + head.log);
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};
    Image pic;
    if (run({"pngtopnm", head_png}, base, g_dir + "/headless.ppm") != 0 ||
        !read_ppm(g_dir + "/headless.ppm", &pic))
        return fail("the headless picture");
    XServer xs;
    if (!start_x(base, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> penv = xs.env;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WINDIR=" + g_dir + "/win");
    penv.push_back("MIRVO_LMWIN_LOG=" + g_dir + "/real.log");
    pid_t prog = start({home.prog("lmwin")}, penv);
    auto give_up = [&](const std::string &why) {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail(why);
    };
    if (prog < 0 || !shows(xs, "Mirvo Lumatra", g_dir + "/search.txt"))
        return give_up("the main window never showed");
    // No window manager: the keys go where the pointer is.
    run({"xdotool", "mousemove", "--sync", "300", "300"}, xs.env);
    run({"xdotool", "key", "shift+F6"}, xs.env);
    if (!shows(xs, "^Spell Check$", g_dir + "/search.txt"))
        return give_up("the Spell Check dialog never showed");
    int x = 0, y = 0;
    if (!position(xs, "^Spell Check$", &x, &y))
        return give_up("no position of the dialog");
    Image screen;
    std::string first;
    bool same = shoot_until(xs, g_dir + "/shot", &screen, [&](const Image &scr) {
        return x + pic.w <= scr.w && y + pic.h <= scr.h && differing(scr, pic, x, y, &first) == 0;
    });
    long differ = screen.rgb.empty() ? -1 : differing(screen, pic, x, y, &first);
    // Escape on the dialog, then File Exit from the main window's menu.
    run({"xdotool", "mousemove", "--sync", std::to_string(x + 20), std::to_string(y + 40)}, xs.env);
    run({"xdotool", "key", "Escape"}, xs.env);
    if (!mapped_count(xs, "^Spell Check$", 0, g_dir + "/search.txt"))
        return give_up("the dialog did not close");
    run({"xdotool", "mousemove", "26", "32", "click", "1"}, xs.env);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run({"xdotool", "mousemove", "36", "300", "click", "1"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    prog = -1;
    stop_x(&xs);
    if (!same)
        return fail(std::to_string(differ) + " pixels differ at " + std::to_string(x) + "," +
                    std::to_string(y) + ", the first at " + first + "; pictures in " + g_dir);
    if (code != 3)
        return fail("the real run ended with " + std::to_string(code) + ":\n" + slurp(g_dir + "/real.log"));
    std::printf("same %dx%d pixels at %d,%d\n", pic.w, pic.h, x, y);
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
