// Typing in lmwin in real windows under a virtual X server: F8 takes the
// text tool, a click places the cursor in the first page's text and typed
// letters go in there; the photographed window must equal the headless
// picture of the same steps pixel for pixel. Exits 77 (skipped) when the X
// tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lmwin_run.h"
#include "testenv/xshot.h"

namespace fs = std::filesystem;

namespace {

using namespace xshot;

std::string g_dir;

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

bool copy_sample(const LmwinHome &home) {
    std::error_code ec;
    fs::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"), fs::copy_options::recursive, ec);
    if (!ec)
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"), ec);
    return !ec;
}

// The main window's client area starts below its frame, caption and menu
// bar: the headless click at client (300, 300) is the window's (304, 342).
const int kClientX = 4, kClientY = 42;

int shot_main() {
    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pngtopnm"}) {
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return 77;
        }
    }
    LmwinHome head_home, real_home;
    g_dir = real_home.dir();
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    if (head_home.setup() != 0 || real_home.setup() != 0 || !copy_sample(head_home) ||
        !copy_sample(real_home))
        return fail("lmwsetup");

    std::string head_png = g_dir + "/headless.png";
    LmwinRun head = head_home.run({head_home.prog("SAMPLE/SAMPLE.CHP")},
                                  "window class=LMWinMain\nkey F8\nclock 200\nclick 300 300\nclock 200\n"
                                  "char \"Hello \"\nclock 400\nshot " +
                                      head_png + "\nmenu \"File\" \"Exit\"\nanswer 2\n");
    if (head.exit_code != 3)
        return fail("the headless run: " + head.log + head.errors);

    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};
    XServer xs;
    if (!start_x(base, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    const std::vector<std::string> &xenv = xs.env;
    std::vector<std::string> penv = xenv;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WINDIR=" + real_home.dir() + "/win");
    pid_t prog = start({real_home.prog("lmwin"), real_home.prog("SAMPLE/SAMPLE.CHP")}, penv);
    auto give_up = [&](const std::string &why) {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail(why);
    };
    if (prog < 0)
        return give_up("lmwin did not start");
    if (!shows(xs, "SAMPLE|Mirvo", g_dir + "/search.txt"))
        return give_up("the main window never showed");
    if (run({"pngtopnm", head_png}, base, g_dir + "/headless.ppm") != 0)
        return give_up("netpbm conversion");
    Image pic, screen;
    std::string first;
    if (!read_ppm(g_dir + "/headless.ppm", &pic))
        return give_up("reading the headless picture");
    // The pointer rests on the window (no window manager: the keys go where it is).
    run({"xdotool", "mousemove", "--sync", "600", "500"}, xenv);
    // The first picture: the window drawn whole before any input.
    Image start_pic;
    shoot_until(xs, g_dir + "/start", &start_pic,
                [&](const Image &scr) { return scr.w > 0 && differing(scr, pic, 0, 0, &first) < 30000; });
    usleep(500000);
    run({"xdotool", "key", "--delay", "100", "F8"}, xenv);
    usleep(1500000);
    run({"xdotool", "mousemove", "--sync", std::to_string(300 + kClientX), std::to_string(300 + kClientY),
         "click", "1"},
        xenv);
    usleep(1000000);
    run({"xdotool", "type", "--delay", "50", "Hello "}, xenv);
    shoot_until(xs, g_dir + "/shot", &screen, [&](const Image &scr) {
        return pic.w <= scr.w && pic.h <= scr.h && differing(scr, pic, 0, 0, &first) == 0;
    });
    kill(prog, SIGKILL);
    finish(prog, 2);
    stop_x(&xs);
    if (screen.rgb.empty())
        return fail("xwd");
    if (pic.w > screen.w || pic.h > screen.h)
        return fail("the window is larger than the screen");
    long differ = differing(screen, pic, 0, 0, &first);
    if (const char *keep = getenv("MIRVO_KEEP_SHOTS"); keep && differ) {
        std::error_code ec;
        fs::copy_file(head_png, std::string(keep) + "/text_xshot_headless.png",
                      fs::copy_options::overwrite_existing, ec);
        fs::copy_file(g_dir + "/shot.ppm", std::string(keep) + "/text_xshot_real.ppm",
                      fs::copy_options::overwrite_existing, ec);
    }
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_dir);
    std::printf("same %dx%d pixels\n", pic.w, pic.h);
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
