// Spell Check's three dialogs as real windows under a virtual X server on
// the sample chapter: lmwin opens the first from its key (Shift+F6), then
// Choose File, then the correction dialog of the chapter's unknown word;
// each is photographed with xwd where it lies on the screen and compared
// pixel for pixel with the headless picture of the same dialog, and File
// Exit ends the run as a normal one ends. Exits 77 (skipped) when the X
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
    const std::string chk = g_dir + "/wsplchk.png", chk2 = g_dir + "/wsplchk2.png",
                      fix = g_dir + "/wsplfix.png";
    // The headless pictures: what to check, Choose File (cancelled), and
    // the correction dialog of the chapter's one unknown word (Done).
    LmwinRun head =
        home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                 "window class=LMWinMain\nshot " + main_png + "\ncommand 57\nwindow \"Spell Check\"\nshot " +
                     chk + "\nkey F alt\nkey RETURN\nwindow \"Choose File\"\nshot " + chk2 +
                     "\nkey ESCAPE\nwindow class=LMWinMain\ncommand 57\nwindow \"Spell Check\"\n"
                     "key RETURN\nwindow \"Check Spelling\"\nshot " +
                     fix + "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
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
    if (prog < 0 || !shows(xs, "Mirvo Lumatra", g_dir + "/search.txt"))
        return give_up("the main window never showed");
    // Keys are taken once the chapter is shown as it is headless.
    int mx = 0, my = 0;
    if (std::string w = compare(xs, "Mirvo Lumatra", main_png, &mx, &my); !w.empty())
        return give_up(w);
    // No window manager: the keys go where the pointer is.
    auto key_at = [&](int x, int y, const char *key) {
        run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}, xs.env);
        run({"xdotool", "key", key}, xs.env);
    };
    // A dialog is gone once it is unmapped and the program has handed the
    // keyboard back to the main window: keys sent before that are lost.
    auto gone = [&](const char *title) {
        return mapped_count(xs, title, 0, g_dir + "/search.txt") &&
               focus_on(xs, "Mirvo Lumatra", g_dir + "/search.txt");
    };
    int x = 0, y = 0;
    key_at(300, 300, "shift+F6");
    std::string why = compare(xs, "^Spell Check$", chk, &x, &y);
    if (!why.empty())
        return give_up(why);
    key_at(x + 20, y + 40, "alt+f");
    run({"xdotool", "key", "Return"}, xs.env);
    why = compare(xs, "^Choose File$", chk2, &x, &y);
    if (!why.empty())
        return give_up(why);
    key_at(x + 20, y + 40, "Escape");
    if (!gone("^Choose File$"))
        return give_up("Choose File did not close");
    key_at(300, 300, "shift+F6");
    if (!shows(xs, "^Spell Check$", g_dir + "/search.txt") || !position(xs, "^Spell Check$", &x, &y))
        return give_up("Spell Check did not show again");
    key_at(x + 20, y + 40, "Return");
    why = compare(xs, "^Check Spelling$", fix, &x, &y);
    if (!why.empty())
        return give_up(why);
    key_at(x + 20, y + 40, "Escape");
    if (!gone("^Check Spelling$"))
        return give_up("Check Spelling did not close");
    // File Exit from the main window's menu.
    if (!click_opens(xs, 26, 32, g_dir + "/search.txt"))
        return give_up("File opened no menu");
    if (!choose(xs, 36, 300, g_dir + "/menu"))
        return give_up("Exit did not light in the File menu");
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
