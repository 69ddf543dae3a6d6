// lmwin in real windows under a virtual X server: its main window with the
// menu bar is photographed with xwd and compared pixel for pixel with the
// headless picture of the same window; then File Exit is chosen from the
// keyboard and the run must end as a normal one does. Exits 77 (skipped)
// when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lmwin_run.h"
#include "testenv/xshot.h"

namespace {

using namespace xshot;

std::string g_dir; // the run's folder (the program home)

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

// The number of distinct colours in rows y0..y1 of the window.
int colours_in_rows(const Image &img, int w, int y0, int y1) {
    std::vector<unsigned> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &img.rgb[((size_t)y * (size_t)img.w + (size_t)x) * 3];
            unsigned c = (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
            bool known = false;
            for (unsigned s : seen)
                known = known || s == c;
            if (!known)
                seen.push_back(c);
        }
    return (int)seen.size();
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

    // The headless picture of the main window.
    std::string head_png = g_dir + "/headless.png";
    LmwinRun head = home.run({}, "window class=LMWinMain\nshot " + head_png + "\nmenu \"File\" \"Exit\"\n");
    if (head.exit_code != 3 || !head.logged("event wait"))
        return fail("the headless run: " + head.log);

    // The virtual X server.
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};
    XServer xs;
    if (!start_x(base, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    const std::vector<std::string> &xenv = xs.env;
    std::vector<std::string> penv = xenv;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WINDIR=" + g_dir + "/win");
    penv.push_back("MIRVO_LMWIN_LOG=" + g_dir + "/real.log");
    pid_t prog = start({home.prog("lmwin")}, penv);
    if (prog < 0) {
        stop_x(&xs);
        return fail("lmwin did not start");
    }
    if (!shows(xs, "Mirvo Lumatra", g_dir + "/search.txt")) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("the main window never showed");
    }
    // The pointer rests on the window (no window manager: the keys go where it is).
    run({"xdotool", "mousemove", "--sync", "300", "300"}, xenv);
    if (run({"pngtopnm", head_png}, base, g_dir + "/headless.ppm") != 0) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("netpbm conversion");
    }
    Image screen, pic;
    if (!read_ppm(g_dir + "/headless.ppm", &pic)) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("reading the headless picture");
    }
    // Photographed once the window is drawn.
    std::string first;
    shoot_until(xs, g_dir + "/shot", &screen, [&](const Image &scr) {
        return pic.w <= scr.w && pic.h <= scr.h && differing(scr, pic, 0, 0, &first) == 0;
    });
    // File (its title at the left of the menu bar), then Exit, the last item of its popup.
    // The menu drops down inside the window: Exit is clicked once the window changed.
    run({"xdotool", "mousemove", "26", "32", "click", "1"}, xenv);
    Image menu;
    std::string changed;
    shoot_until(xs, g_dir + "/menu", &menu,
                [&](const Image &scr) { return differing(scr, pic, 0, 0, &changed) != 0; });
    run({"xdotool", "mousemove", "36", "300", "click", "1"}, xenv);
    int code = finish(prog, testkit::kPatience);
    stop_x(&xs);
    if (screen.rgb.empty())
        return fail("xwd");
    std::string log = slurp(g_dir + "/real.log");
    if (code != 3 || log.find("shutdown stage 1") == std::string::npos)
        return fail("the real run ended with " + std::to_string(code) + ":\n" + log);

    if (pic.w > screen.w || pic.h > screen.h)
        return fail("the window is larger than the screen");
    // The main window sits at the top left corner of the screen; its title
    // and menu bar are there with their texts (more than two colours).
    if (colours_in_rows(screen, pic.w, 0, 40) < 3)
        return fail("no title and menu bar on the screen; pictures in " + g_dir);
    long differ = differing(screen, pic, 0, 0, &first);
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first);
    std::printf("same %dx%d pixels\n", pic.w, pic.h);
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
