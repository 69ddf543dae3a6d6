// The Field Selection dialog of tlx over the bundled recipe, headless and
// in a real window under a virtual X server: the two pictures are equal.
// Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testenv/testkit.h"
#include "testenv/xshot.h"

namespace {

using namespace xshot;

// Empty until run_main has made its temporary folder. Failure messages take stderr.txt from it,
// and it is deleted only when the pictures match, so a failed run leaves its scripts, texts and
// pictures behind.
std::string g_dir;

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

// "/tmp/TFab/WIN" becomes "Z:\tmp\TFab\WIN".
std::string dos_of(const std::string &path) {
    std::string d = "Z:" + path;
    for (char &c : d)
        if (c == '/')
            c = '\\';
    return d;
}

// Takes the last report, because the host prints one at each activation of the dialog. "dialog 100
// 80 300 200 Field Selection" gives x 100, y 80, w 300, h 200; the caption is ignored and an empty
// size is refused.
bool rectangle(const std::string &text, int *x, int *y, int *w, int *h) {
    size_t at = text.rfind("dialog ");
    return at != std::string::npos && std::sscanf(text.c_str() + at, "dialog %d %d %d %d", x, y, w, h) == 4 &&
           *w > 0 && *h > 0;
}

int run_main(const std::string &host) {
    // Tested before the folder is made, so a skipped run leaves nothing behind.
    std::string tool = missing_tool({"Xvfb", "xdotool", "xwd", "xwdtopnm", "pngtopnm"});
    if (!tool.empty()) {
        std::printf("skipped: %s is not installed\n", tool.c_str());
        return 77;
    }
    char tmpl[] = "/tmp/TFXXXXXX"; // 8.3 names all the way down
    if (!mkdtemp(tmpl))
        return fail("no folder");
    g_dir = tmpl;
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    std::string win = g_dir + "/WIN", sample = g_dir + "/SAMPLE", dist = MIRVO_DIST_DIR;
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0",
                                     "MIRVO_WINDIR=" + win};
    std::filesystem::create_directories(win);
    if (run({"/usr/bin/python3", MIRVO_SOURCE_DIR "/samples/merge/make_sample.py", sample}, base) != 0)
        return fail("the sample");
    if (run({dist + "/lmwsetup"}, base, g_dir + "/setup.txt") != 0)
        return fail("the install step");
    std::string recipe = dos_of(sample + "/CUSTOMER.RCP");

    // Headless: the dialog's picture, then Escape.
    std::string head_png = g_dir + "/headless.png", script = g_dir + "/head.script";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the host starts.
    std::ofstream(script) << "window \"Field Selection\"\nshot " << head_png << "\nkey ESCAPE\n";
    std::vector<std::string> henv = base;
    henv.push_back("MIRVO_WIN_BACKEND=headless");
    henv.push_back("MIRVO_WIN_SCRIPT=" + script);
    std::string head_txt = g_dir + "/headless.txt";
    if (run({host, recipe}, henv, head_txt) != 0)
        return fail("the headless run: " + slurp(head_txt));
    int x = 0, y = 0, w = 0, h = 0;
    if (!rectangle(slurp(head_txt), &x, &y, &w, &h))
        return fail("no dialog rectangle: " + slurp(head_txt));

    XServer xs;
    if (!start_x(base, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> denv = xs.env;
    // No script is passed this time: the dialog stays open for the screenshots until xdotool sends
    // Escape.
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    denv.push_back("MIRVO_WINDIR=" + win);
    std::string real_txt = g_dir + "/real.txt";
    pid_t prog = start({host, recipe}, denv, real_txt);
    // Holds prog by reference. The test for a positive pid matters: kill with -1 would signal
    // every process this user may signal.
    auto stop_all = [&] {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
    };
    if (prog < 0 || !holds(real_txt, "dialog")) {
        stop_all();
        return fail("the dialog never showed: " + slurp(real_txt));
    }
    // The real window may be placed elsewhere: its own rectangle counts.
    int rx = 0, ry = 0, rw = 0, rh = 0;
    // With another size the headless position stays in use, and the pixel comparison decides.
    if (rectangle(slurp(real_txt), &rx, &ry, &rw, &rh) && rw == w && rh == h) {
        x = rx;
        y = ry;
    }
    // Four pixels inside the lower right corner: a 300x200 dialog at 100,80 puts the pointer at
    // 396,276.
    run({"xdotool", "mousemove", "--sync", std::to_string(x + w - 4), std::to_string(y + h - 4)}, xs.env);
    Image screen, head;
    if (!read_png(head_png, &head)) {
        stop_all();
        return fail("reading the headless picture");
    }
    std::string first;
    // The result is not tested here; the picture left in screen is judged after the program and
    // the X server have stopped.
    shoot_until(xs, g_dir + "/shot", &screen,
                [&](const Image &scr) { return differing(scr, head, x, y, &first) == 0; });
    // Must follow the screenshots, since it closes the dialog. The host then prints "answer 2",
    // the value of IDCANCEL, and exits by itself.
    run({"xdotool", "key", "Escape"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    prog = -1;
    stop_x(&xs);
    if (screen.rgb.empty())
        return fail("xwd");
    if (code != 0 || slurp(real_txt).find("answer 2") == std::string::npos)
        return fail("the real run answered: " + slurp(real_txt));
    // Negative when the dialog does not fit on the screen at x,y, otherwise the number of
    // differing pixels.
    long differ = differing(screen, head, x, y, &first);
    if (differ < 0)
        return fail("the dialog is off the screen");
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_dir);
    std::printf("Field Selection: same %dx%d pixels\n", w, h);
    std::filesystem::remove_all(g_dir);
    return 0;
}

} // namespace

// The argument is the host program to run. Without it the exit code is 2, distinct from 1 for a
// failure and 77 for a skip.
int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    return run_main(argv[1]);
}
