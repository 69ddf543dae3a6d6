// Each colour dialog opened once as a real window under a virtual X server
// and photographed; the picture must equal the headless one pixel for
// pixel. Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testenv/xshot.h"

using namespace xshot;

namespace {

// Runs the program named in argv[1] twice for each of six dialogs, first with the headless window
// backend and then with the SDL one under a fresh X server, and compares the two pictures. The
// headless run goes first because it supplies both the reference picture and the dialog's size.
// The two runs report through text files in g_tmp, the scratch directory that main must set before
// one() or fail() is called.
std::string g_tmp;

// Answers 1 so that one() can return it directly and main can add the failures up.
int fail(const std::string &dialog, const std::string &why) {
    std::fprintf(stderr, "FAILED %s: %s\n%s", dialog.c_str(), why.c_str(),
                 slurp(g_tmp + "/stderr.txt").c_str());
    return 1;
}

int one(const std::string &host, const std::string &dialog, const std::vector<std::string> &base) {
    std::ofstream(g_tmp + "/script") << "shot " << g_tmp << "/headless.png\nkey ESCAPE\n";
    std::vector<std::string> env = base;
    env.push_back("MIRVO_WIN_BACKEND=headless");
    env.push_back("MIRVO_WIN_SCRIPT=" + g_tmp + "/script");
    if (run({host, dialog}, env, g_tmp + "/headless.txt") != 0)
        return fail(dialog, "the headless run: " + slurp(g_tmp + "/headless.txt"));
    std::string out = slurp(g_tmp + "/headless.txt");
    int x = 0, y = 0, w = 0, h = 0;
    // A zero or negative size would leave no pixels to compare, so it fails like missing output.
    if (std::sscanf(out.c_str(), "dialog %d %d %d %d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
        return fail(dialog, "no dialog rectangle: " + out);
    XServer xs;
    if (!start_x(base, g_tmp, &xs)) {
        stop_x(&xs);
        return fail(dialog, "Xvfb did not come up");
    }
    std::vector<std::string> denv = xs.env;
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    std::string real_txt = g_tmp + "/real.txt";
    pid_t prog = start({host, dialog}, denv, real_txt);
    if (prog < 0 || !holds(real_txt, "dialog")) {
        // kill() with a pid of -1 would reach every process the user may signal, so only a started
        // program is killed.
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail(dialog, "the dialog never showed: " + slurp(real_txt));
    }
    // The real window may be placed elsewhere: its own rectangle counts.
    int rx = 0, ry = 0, rw = 0, rh = 0;
    if (std::sscanf(slurp(real_txt).c_str(), "dialog %d %d %d %d", &rx, &ry, &rw, &rh) == 4 && rw == w &&
        rh == h) {
        x = rx;
        y = ry;
    }
    // Parks the pointer 4 pixels inside the bottom right corner before the first shot: a 200x100
    // dialog at 50,40 puts it at 246,136.
    run({"xdotool", "mousemove", "--sync", std::to_string(x + w - 4), std::to_string(y + h - 4)}, xs.env);
    Image screen, head;
    if (!read_png(g_tmp + "/headless.png", &head)) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail(dialog, "reading the headless picture");
    }
    std::string first;
    shoot_until(xs, g_tmp + "/shot", &screen,
                [&](const Image &scr) { return differing(scr, head, x, y, &first) == 0; });
    // Escape has to come after the shots, since it closes the dialog; the exit code 0 and the
    // "answer 0" checked below are its result.
    run({"xdotool", "key", "Escape"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    stop_x(&xs);
    if (screen.rgb.empty())
        return fail(dialog, "xwd");
    if (code != 0 || slurp(real_txt).find("answer 0") == std::string::npos)
        return fail(dialog, "the real run answered: " + slurp(real_txt));
    // Counted again because the last shot may be one that never matched; first then names the
    // pixel for the message.
    long differ = differing(screen, head, x, y, &first);
    if (differ < 0)
        return fail(dialog, "the dialog is off the screen");
    if (differ)
        return fail(dialog, std::to_string(differ) + " pixels differ, the first at " + first + "; headless " +
                                out + " real " + slurp(real_txt));
    std::printf("%s: same %dx%d pixels\n", dialog.c_str(), w, h);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    std::string tool = missing_tool({"Xvfb", "xdotool", "xwd", "xwdtopnm"});
    if (!tool.empty()) {
        std::printf("skipped: %s is not installed\n", tool.c_str());
        return 77;
    }
    char tmpl[] = "/tmp/sepsxshot.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_tmp = tmpl;
    err_file = g_tmp + "/stderr.txt";
    drop_env = {"MIRVO_WIN_SCRIPT"};
    std::vector<std::string> base = {"MIRVO_WINDIR=" + g_tmp, "TZ=UTC", "LC_ALL=C",
                                     "ASAN_OPTIONS=detect_leaks=0", "LSAN_OPTIONS=detect_leaks=0"};
    int failed = 0;
    for (const char *d : {"fill", "tint", "line", "palette", "screening", "plates"})
        failed += one(argv[1], d, base);
    // After a failure the directory stays, with its pictures and texts to look at.
    if (!failed)
        std::system(("rm -rf " + g_tmp).c_str());
    return failed ? 1 : 0;
}
