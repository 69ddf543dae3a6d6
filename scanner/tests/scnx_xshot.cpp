// The preferences dialog in a real window under a virtual X server: opened
// through the device menu command, photographed with xwd and compared pixel
// for pixel with its headless picture; Escape then closes it. Exits 77
// (skipped) when the X tools are not installed.
//
//   scnx_xshot HOST SANE_CONFIG_DIR
#include "testenv/xshot.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace xshot;

// Shows the same dialog twice, first headless and then in a real window under Xvfb, and requires
// equal pixels. The headless run comes first because it supplies both the reference picture and
// the rectangle used to place the pointer and to find the dialog on the screen. This folder holds
// the files of both runs, and fail() reads the collected stderr from it.
std::string g_tmp;

// Stops no processes, so callers must end the host and the X server first. The folder is kept, so
// its pictures can be looked at after a failure.
int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_tmp + "/stderr.txt").c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scnx_xshot HOST SANE_CONFIG_DIR\n");
        return 2;
    }
    std::string host = argv[1];
    std::string tool = missing_tool({"Xvfb", "xdotool", "xwd", "xwdtopnm"});
    if (!tool.empty()) {
        std::printf("skipped: %s is not installed\n", tool.c_str());
        return 77;
    }
    char tmpl[] = "/tmp/scnxshot.XXXXXX";
    if (!mkdtemp(tmpl))
        return fail("no temporary folder");
    g_tmp = tmpl;
    err_file = g_tmp + "/stderr.txt";
    drop_env = {"MIRVO_WIN_SCRIPT"};
    std::vector<std::string> base = {"MIRVO_WINDIR=" + g_tmp,
                                     std::string("SANE_CONFIG_DIR=") + argv[2],
                                     "TZ=UTC",
                                     "LC_ALL=C",
                                     "ASAN_OPTIONS=detect_leaks=0",
                                     "LSAN_OPTIONS=detect_leaks=0"};

    // The order matters: Escape closes the dialog, so the picture has to be taken before it.
    std::ofstream(g_tmp + "/script") << "shot " << g_tmp << "/headless.png\nkey ESCAPE\n";
    std::vector<std::string> env = base;
    env.push_back("MIRVO_WIN_BACKEND=headless");
    env.push_back("MIRVO_WIN_SCRIPT=" + g_tmp + "/script");
    // "report" must precede "menu", because the host carries out its arguments in order and the
    // hook has to be in place when the dialog opens.
    if (run({host, "report", "menu", "7"}, env, g_tmp + "/headless.txt") != 0)
        return fail("the headless run");
    std::string out = slurp(g_tmp + "/headless.txt");
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(out.c_str(), "dialog %d %d %d %d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
        return fail("no dialog rectangle: " + out);

    XServer xs;
    if (!start_x(base, g_tmp, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> denv = xs.env;
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    pid_t prog = start({host, "report", "menu", "7"}, denv, g_tmp + "/real.txt");
    // The host flushes its "dialog" line as the dialog initialises, so the line can be seen in the
    // file while the dialog is still open.
    if (prog < 0 || !holds(g_tmp + "/real.txt", "dialog")) {
        // A failed start leaves prog negative, and kill(-1, ...) would signal every process this
        // user may signal.
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail("the dialog never showed: " + slurp(g_tmp + "/real.txt"));
    }
    // The pointer rests on the dialog (no window manager: the keys go where it is).
    run({"xdotool", "mousemove", "--sync", std::to_string(x + w - 4), std::to_string(y + h - 4)}, xs.env);
    Image screen, head;
    if (!read_png(g_tmp + "/headless.png", &head)) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("reading the headless picture");
    }
    // Photographed once the dialog is drawn.
    std::string first;
    // The result is not judged here; the same comparison is made again below, once the host and
    // the X server have ended.
    shoot_until(xs, g_tmp + "/shot", &screen,
                [&](const Image &scr) { return differing(scr, head, x, y, &first) == 0; });
    run({"xdotool", "key", "Escape"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    stop_x(&xs);
    if (screen.rgb.empty())
        return fail("xwd");
    std::string real = slurp(g_tmp + "/real.txt");
    // "menu 1" is printed only after the menu command returns, so it shows that Escape really
    // closed the dialog. The position must match the headless run, since x and y place the
    // comparison.
    if (code != 0 ||
        real.find("dialog " + std::to_string(x) + " " + std::to_string(y)) == std::string::npos ||
        real.find("menu 1") == std::string::npos)
        return fail("the real run answered: " + real + " (exit " + std::to_string(code) + ")");

    if (head.w != w || head.h != h)
        return fail("the headless picture is " + std::to_string(head.w) + "x" + std::to_string(head.h));
    long differ = differing(screen, head, x, y, &first);
    if (differ < 0)
        return fail("the dialog is off the screen");
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_tmp);
    std::printf("same %dx%d pixels\n", w, h);
    // Reached only on success. rmdir removes only an empty folder, so a new output file must be
    // added to this list or the folder stays behind.
    for (const char *f : {"script", "headless.png", "headless.png.ppm", "headless.txt", "shot.xwd",
                          "shot.ppm", "real.txt", "stderr.txt", "WIN.INI"})
        unlink((g_tmp + "/" + f).c_str());
    rmdir(g_tmp.c_str());
    return 0;
}
