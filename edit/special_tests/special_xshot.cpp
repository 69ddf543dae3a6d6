// The Index Entry and Cross Reference dialogs as real windows under a
// virtual X server on the sample chapter: the text tool and a click place
// the cursor, the Text menu's keys open Insert Special Item and the item;
// each window is photographed where it lies and compared pixel for pixel
// with the headless picture of the same dialog. Exits 77 (skipped) when the
// X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

std::string compare(const XServer &xs, const char *title, const std::string &png, int *x, int *y) {
    return compare_window(xs, title, png, g_dir, x, y);
}

// The menu key of the menu item of that command: the letter after its '&'
// in the program's resources; 0 when there is none.
char menu_key(int command) {
    std::ifstream rc(std::string(MIRVO_SOURCE_DIR) + "/resources/lmwin/lmwin.rc");
    const std::string tail = ", " + std::to_string(command);
    for (std::string line; std::getline(rc, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const size_t item = line.find("MENUITEM \""), amp = line.find('&');
        if (item == std::string::npos || line.size() < tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0 || amp == std::string::npos ||
            amp + 1 >= line.size())
            continue;
        const char c = line[amp + 1];
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return 0;
}

// Opens Text, Insert Special Item and the item of that menu key by their
// keys, one at a time (a loaded machine may take a while to open each
// menu), and compares the dialog of that title with its headless picture.
// A menu that did not open is closed and the keys are given again.
std::string open_and_compare(const XServer &xs, char key, const char *title, const std::string &png, int *x,
                             int *y) {
    std::string why = std::string(title) + " never showed";
    const std::string item(1, key);
    for (int attempt = 0; attempt < 3 && !why.empty(); attempt++) {
        for (const std::string &k : {std::string("alt+t"), std::string("i"), item}) {
            run({"xdotool", "key", k}, xs.env);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        why = compare(xs, title, png, x, y);
        if (!why.empty() && why.find("never showed") != std::string::npos)
            for (int k = 0; k < 3; k++)
                run({"xdotool", "key", "Escape"}, xs.env);
        else
            break;
    }
    return why;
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
    LmwinHome home;
    g_dir = home.dir();
    err_file = g_dir + "/stderr.txt";
    drop_env = {"MIRVO_", "DISPLAY=", "LSAN_OPTIONS=", "ASAN_OPTIONS="};
    if (home.setup() != 0)
        return fail("lmwsetup");
    std::filesystem::copy(std::string(MIRVO_DIST_DIR) + "/SAMPLE", home.prog("SAMPLE"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::string(MIRVO_DIST_DIR) + "/TAGTEXT.WLD", home.prog("TAGTEXT.WLD"));
    // Cross Reference is command 355 (the sixth choice of the item list).
    const char xref_key = menu_key(355);
    if (!xref_key)
        return fail("no menu item of command 355");
    const std::string main_png = g_dir + "/main.png", index_png = g_dir + "/index.png",
                      xref_png = g_dir + "/xref.png";
    LmwinRun head =
        home.run({home.prog("SAMPLE/SAMPLE.CHP")},
                 "window class=LMWinMain\nshot " + main_png +
                     "\nkey F8\nclock 200\nclick 300 300\nclock 200\nkey T alt\nkey I\nkey I\n"
                     "window \"Index Entry\"\nshot " +
                     index_png +
                     "\nkey ESCAPE\nwindow class=LMWinMain\ncommand 355\nwindow \"Cross Reference\"\nshot " +
                     xref_png + "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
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
    int x = 0, y = 0;
    if (std::string w = compare(xs, "Mirvo Lumatra", main_png, &x, &y); !w.empty())
        return give_up(w);
    // No window manager: the keys go where the pointer is.
    run({"xdotool", "mousemove", "--sync", "600", "500"}, xs.env);
    run({"xdotool", "key", "--delay", "100", "F8"}, xs.env);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run({"xdotool", "mousemove", "--sync", std::to_string(300 + kClientX), std::to_string(300 + kClientY),
         "click", "1"},
        xs.env);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Text, Insert Special Item, Index Entry by their menu keys.
    if (std::string why = open_and_compare(xs, 'i', "^Index Entry$", index_png, &x, &y); !why.empty())
        return give_up(why);
    run({"xdotool", "mousemove", "--sync", std::to_string(x + 20), std::to_string(y + 40), "key", "Escape"},
        xs.env);
    if (!mapped_count(xs, "^Index Entry$", 0, g_dir + "/search.txt"))
        return give_up("Index Entry did not close");
    // Then Cross Reference, the cursor where it was.
    run({"xdotool", "mousemove", "--sync", "600", "500"}, xs.env);
    if (std::string why = open_and_compare(xs, xref_key, "^Cross Reference$", xref_png, &x, &y); !why.empty())
        return give_up(why);
    run({"xdotool", "mousemove", "--sync", std::to_string(x + 20), std::to_string(y + 40), "key", "Escape"},
        xs.env);
    if (!mapped_count(xs, "^Cross Reference$", 0, g_dir + "/search.txt"))
        return give_up("Cross Reference did not close");
    kill(prog, SIGKILL);
    finish(prog, 2);
    prog = -1;
    stop_x(&xs);
    std::printf("Index Entry and Cross Reference are the same as their headless pictures\n");
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
