// Search and Replace's three dialogs as real windows under a virtual X
// server on the sample chapter: lmwin opens the first from its key (F3),
// a search shows the question at a match, a confirmed replace the question
// before each replacement; each is photographed with xwd where it lies on
// the screen and compared pixel for pixel with the headless picture of the
// same dialog, the two questions standing 5 pixels above the screen's
// bottom, and File Exit ends the run as a normal one ends. Exits 77
// (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

bool position(const XServer &xs, const char *title, int *x, int *y) {
    return window_position(xs, title, g_dir + "/geometry.txt", x, y);
}

std::string compare(const XServer &xs, const char *title, const std::string &png, int *x, int *y) {
    return compare_window(xs, title, png, g_dir, x, y);
}

// From the search text field to Confirm Replace: the replace text, the
// search and replace attribute boxes and Match Upper / Lower Case.
const int kTabsToConfirm = 22;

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
    std::filesystem::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    const std::string main_png = g_dir + "/main.png";
    const std::string dlg = g_dir + "/wsearch.png", cont = g_dir + "/contsrch.png",
                      conf = g_dir + "/srchconf.png";
    std::string tabs;
    for (int i = 0; i < kTabsToConfirm; i++)
        tabs += "key TAB\n";
    // The headless pictures: the dialog with a search text, the question
    // at the first match (Done), and with Confirm Replace checked the
    // question before the first replacement (Done).
    LmwinRun head =
        home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                 "window class=LMWinMain\nshot " + main_png +
                     "\ncommand 58\nwindow \"Search and Replace\"\nkey TAB\nchar \"frames\"\nshot " + dlg +
                     "\nkey S alt\nwindow \"Search\"\nshot " + cont +
                     "\nkey ESCAPE\nwindow class=LMWinMain\ncommand 58\n"
                     "window \"Search and Replace\"\nkey TAB\n" +
                     tabs + "key SPACE\nkey R alt\nwindow \"Confirm Replace\"\nshot " + conf +
                     "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    if (head.exit_code != 3)
        return fail("the headless run: " + head.log);
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};
    XServer xs;
    if (!start_x(base, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> penv = xs.env;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WINDIR=" + g_dir + "/win");
    penv.push_back("MIRVO_LMWIN_LOG=" + g_dir + "/real.log");
    pid_t prog = start({home.prog("lmwin"), home.prog("SAMPLE/SAMPLE.CHP")}, penv);
    auto give_up = [&](const std::string &why) {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail(why + "; pictures in " + g_dir);
    };
    if (prog < 0 || !shows(xs, "Mirvo Lumatra", g_dir + "/find.txt"))
        return give_up("the main window never showed");
    int mx = 0, my = 0;
    if (std::string w = compare(xs, "Mirvo Lumatra", main_png, &mx, &my); !w.empty())
        return give_up(w);
    // No window manager: the keys go where the pointer is.
    auto key_at = [&](int x, int y, const char *key) {
        run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}, xs.env);
        run({"xdotool", "key", key}, xs.env);
    };
    auto gone = [&](const char *title) { return mapped_count(xs, title, 0, g_dir + "/find.txt"); };
    // A question's bottom edge lies 5 pixels above the screen's.
    auto low = [&](const std::string &png, int y) {
        Image pic, screen;
        std::string ppm = png.substr(0, png.size() - 4) + ".ppm";
        if (run({"pngtopnm", png}, {"TZ=UTC", "LC_ALL=C"}, ppm) != 0 || !read_ppm(ppm, &pic) ||
            !shoot(xs, g_dir + "/low", &screen))
            return std::string("no pictures of ") + png;
        if (y + pic.h != screen.h - 5)
            return "the question's bottom is at " + std::to_string(y + pic.h) + " of " +
                   std::to_string(screen.h);
        return std::string();
    };
    int x = 0, y = 0;
    key_at(300, 300, "F3");
    if (!shows(xs, "^Search and Replace$", g_dir + "/find.txt") ||
        !position(xs, "^Search and Replace$", &x, &y))
        return give_up("Search and Replace did not show");
    key_at(x + 20, y + 40, "Tab");
    run({"xdotool", "type", "frames"}, xs.env);
    std::string why = compare(xs, "^Search and Replace$", dlg, &x, &y);
    if (!why.empty())
        return give_up(why);
    run({"xdotool", "key", "alt+s"}, xs.env);
    why = compare(xs, "^Search$", cont, &x, &y);
    if (why.empty())
        why = low(cont, y);
    if (!why.empty())
        return give_up(why);
    key_at(x + 20, y + 10, "Escape");
    if (!gone("^Search$"))
        return give_up("Search did not close");
    key_at(300, 300, "F3");
    if (!shows(xs, "^Search and Replace$", g_dir + "/find.txt") ||
        !position(xs, "^Search and Replace$", &x, &y))
        return give_up("Search and Replace did not show again");
    key_at(x + 20, y + 40, "Tab");
    for (int i = 0; i < kTabsToConfirm; i++)
        run({"xdotool", "key", "Tab"}, xs.env);
    run({"xdotool", "key", "space"}, xs.env);
    run({"xdotool", "key", "alt+r"}, xs.env);
    why = compare(xs, "^Confirm Replace$", conf, &x, &y);
    if (why.empty())
        why = low(conf, y);
    if (!why.empty())
        return give_up(why);
    key_at(x + 20, y + 10, "Escape");
    if (!gone("^Confirm Replace$"))
        return give_up("Confirm Replace did not close");
    // File Exit from the main window's menu.
    run({"xdotool", "mousemove", "26", "32", "click", "1"}, xs.env);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run({"xdotool", "mousemove", "36", "300", "click", "1"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    prog = -1;
    stop_x(&xs);
    if (code != 3)
        return fail("the real run ended with " + std::to_string(code) + ":\n" + slurp(g_dir + "/real.log"));
    std::printf("the three dialogs are the same as their headless pictures\n");
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
