// Frame drags in lmwin in real windows under a virtual X server: F6 takes
// the frame tool, the sample's side frame is selected, moved by one drag
// and sized by its bottom-right handle with xdotool, and the chapter is
// saved. The saved frame line must equal the headless run's after the same
// drags, and the photographed window the headless picture pixel for pixel.
// Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The side frame's line of a saved chapter ("#BT 01 ...").
std::string side_frame_line(const std::string &chapter) {
    std::ifstream in(chapter, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("#BT 01 ", 0) == 0)
            return line.substr(0, line.find_first_of("\r"));
    return "";
}

// The main window's client area starts below its frame, caption and menu
// bar: client (x, y) is the screen's (x + 4, y + 42).
const int kClientX = 4, kClientY = 42;

// The drags, in client coordinates: a press on the side frame moved by 50
// pixels each way, then its bottom-right handle pulled 50 pixels further.
struct Drag {
    int from_x, from_y, to_x, to_y;
};
const Drag kDrags[] = {{650, 330, 700, 380}, {821, 471, 871, 521}};

std::string headless_script(const std::string &png) {
    std::string s =
        "window class=LMWinMain\nkey F12\nclock 200\nkey F6\nclock 200\nclick 650 330\nclock 200\n";
    for (const Drag &d : kDrags) {
        int mx = (d.from_x + d.to_x) / 2, my = (d.from_y + d.to_y) / 2;
        s += "down " + std::to_string(d.from_x) + " " + std::to_string(d.from_y) + "\n";
        s += "move " + std::to_string(mx) + " " + std::to_string(my) + "\n";
        s += "move " + std::to_string(d.to_x) + " " + std::to_string(d.to_y) + "\n";
        s += "up " + std::to_string(d.to_x) + " " + std::to_string(d.to_y) + "\nclock 200\n";
    }
    return s + "key F11\nclock 200\nkey F12\nclock 400\nshot " + png +
           "\nmenu \"File\" \"Save\"\nmenu \"File\" \"Exit\"\n";
}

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
    LmwinRun head = head_home.run({head_home.prog("SAMPLE/SAMPLE.CHP")}, headless_script(head_png));
    if (head.exit_code != 3)
        return fail("the headless run: " + head.log + head.errors);
    std::string head_line = side_frame_line(head_home.prog("SAMPLE/SAMPLE.CHP"));
    if (head_line.empty())
        return fail("the headless run saved no side frame");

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
    // The pointer rests on the window (no window manager: the keys go where
    // it is) until the window is drawn whole.
    run({"xdotool", "mousemove", "--sync", "600", "500"}, xenv);
    Image start_pic;
    shoot_until(xs, g_dir + "/start", &start_pic,
                [&](const Image &scr) { return scr.w > 0 && differing(scr, pic, 0, 0, &first) < 200000; });
    usleep(500000);
    auto at = [](int x, int y) {
        return std::vector<std::string>{std::to_string(x + kClientX), std::to_string(y + kClientY)};
    };
    auto mouse = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        run(args, xenv);
        usleep(300000);
    };
    mouse({"key", "--delay", "100", "F12"});
    usleep(1000000);
    mouse({"key", "--delay", "100", "F6"});
    usleep(1000000);
    std::vector<std::string> p = at(650, 330);
    mouse({"mousemove", "--sync", p[0], p[1], "click", "1"});
    usleep(500000);
    for (const Drag &d : kDrags) {
        std::vector<std::string> a = at(d.from_x, d.from_y),
                                 m = at((d.from_x + d.to_x) / 2, (d.from_y + d.to_y) / 2),
                                 b = at(d.to_x, d.to_y);
        mouse({"mousemove", "--sync", a[0], a[1]});
        mouse({"mousedown", "1"});
        mouse({"mousemove", "--sync", m[0], m[1]});
        mouse({"mousemove", "--sync", b[0], b[1]});
        mouse({"mouseup", "1"});
        usleep(500000);
    }
    mouse({"key", "--delay", "100", "F11"});
    usleep(1000000);
    mouse({"key", "--delay", "100", "F12"});
    shoot_until(xs, g_dir + "/shot", &screen, [&](const Image &scr) {
        return pic.w <= scr.w && pic.h <= scr.h && differing(scr, pic, 0, 0, &first) == 0;
    });
    // Shift+F7 saves.
    mouse({"key", "--delay", "100", "shift+F7"});
    std::string real_chapter = real_home.prog("SAMPLE/SAMPLE.CHP");
    testkit::wait_until([&] { return side_frame_line(real_chapter) == head_line; }, testkit::kPatience, 200);
    std::string real_line = side_frame_line(real_chapter);
    kill(prog, SIGKILL);
    finish(prog, 2);
    stop_x(&xs);
    if (real_line != head_line)
        return fail("the saved side frame differs:\n  real     " + real_line + "\n  headless " + head_line);
    if (screen.rgb.empty())
        return fail("xwd");
    if (pic.w > screen.w || pic.h > screen.h)
        return fail("the window is larger than the screen");
    long differ = differing(screen, pic, 0, 0, &first);
    if (const char *keep = getenv("MIRVO_KEEP_SHOTS"); keep && differ) {
        std::error_code ec;
        fs::copy_file(head_png, std::string(keep) + "/drag_xshot_headless.png",
                      fs::copy_options::overwrite_existing, ec);
        fs::copy_file(g_dir + "/shot.ppm", std::string(keep) + "/drag_xshot_real.ppm",
                      fs::copy_options::overwrite_existing, ec);
    }
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_dir);
    std::printf("same %dx%d pixels, side frame %s\n", pic.w, pic.h, real_line.c_str());
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
