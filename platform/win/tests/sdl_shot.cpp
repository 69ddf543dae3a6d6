// Real windows under a virtual X server: the demo program's dialog (or the
// menu program's menu, opened with Alt+F) is driven with xdotool,
// photographed with xwd, and compared pixel for pixel with the headless
// pictures of the same moment; with --modal, the menu program's modal
// dialog and message box keep the mouse off their owner, the keyboard
// comes back to the program after menus and boxes close, and the open
// dialog's file list scrolls by its bar to the last of 42 chapters. Exits 77
// (skipped) when the X tools are not installed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testenv/xshot.h"

namespace {

using namespace xshot;

std::string g_tmp;

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_tmp + "/stderr.txt").c_str());
    return 1;
}

// The menu program: Alt+F opens the File popup in a real window; the screen
// shows the window with its highlighted title and the popup below it, as
// the headless pictures of the same moment do.
int menu_case(const std::string &demo, const std::vector<std::string> &base) {
    std::ofstream(g_tmp + "/script")
        << "window \"Menu Demo\"\nkey F alt\nclock 100\nwindow class=#32768\nshot " << g_tmp
        << "/popup.png\nwindow \"Menu Demo\"\nshot " << g_tmp << "/main.png\nkey X\n";
    std::vector<std::string> env = base;
    env.push_back("MIRVO_WIN_BACKEND=headless");
    env.push_back("MIRVO_WIN_SCRIPT=" + g_tmp + "/script");
    if (run({demo}, env, g_tmp + "/headless.txt") != 0)
        return fail("the headless run");
    std::string out = slurp(g_tmp + "/headless.txt");
    int x = 0, y = 0, w = 0, h = 0, px = 0, py = 0, pw = 0, ph = 0;
    if (std::sscanf(out.c_str(), "rect %d %d %d %d\npopup %d %d %d %d", &x, &y, &w, &h, &px, &py, &pw, &ph) !=
            8 ||
        out.find("command 41") == std::string::npos)
        return fail("headless answer: " + out);
    Image pop, main;
    if (!read_png(g_tmp + "/popup.png", &pop) || !read_png(g_tmp + "/main.png", &main))
        return fail("reading the headless pictures");
    if (pop.w != pw || pop.h != ph || main.w != w || main.h != h)
        return fail("the headless pictures have other sizes");
    // The popup shows its items (the first one highlighted), not an empty box.
    long marked = 0;
    for (size_t i = 0; i + 2 < pop.rgb.size(); i += 3)
        marked += (pop.rgb[i] & pop.rgb[i + 1] & pop.rgb[i + 2]) != 255;
    if (marked < (long)pw * 12)
        return fail("the popup is empty");
    // The window under the popup: only the part the popup leaves free is
    // compared, so the screen fills in the rest.
    auto window_part = [&](const Image &screen) {
        Image cut = main;
        for (int j = 0; j < main.h; ++j)
            for (int i = 0; i < main.w; ++i) {
                int sx = x + i, sy = y + j;
                if (sx >= px && sx < px + pw && sy >= py && sy < py + ph && sx < screen.w && sy < screen.h)
                    std::memcpy(&cut.rgb[((size_t)j * (size_t)main.w + (size_t)i) * 3],
                                &screen.rgb[((size_t)sy * (size_t)screen.w + (size_t)sx) * 3], 3);
            }
        return cut;
    };

    XServer xs;
    if (!start_x(base, g_tmp, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> denv = xs.env;
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    pid_t prog = start({demo}, denv, g_tmp + "/real.txt");
    if (prog < 0 || !shows(xs, "Menu Demo", g_tmp + "/search.txt")) {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail("the menu program never showed");
    }
    // The pointer rests in the window, away from where the popup opens.
    run({"xdotool", "mousemove", "--sync", std::to_string(x + w - 8), std::to_string(y + h - 8)}, xs.env);
    // A long operation that only peeks at the queue still sees Escape.
    run({"xdotool", "key", "l"}, xs.env);
    bool busy = holds(g_tmp + "/real.txt", "busy");
    run({"xdotool", "key", "Escape"}, xs.env);
    bool escaped = busy && holds(g_tmp + "/real.txt", "escaped");
    if (!escaped) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("the long operation never saw Escape: " + slurp(g_tmp + "/real.txt"));
    }
    run({"xdotool", "key", "alt+f"}, xs.env);
    bool open = holds(g_tmp + "/real.txt", "popup");
    // The popup and the window are photographed once both are drawn.
    Image screen;
    std::string first;
    bool same = open && shoot_until(xs, g_tmp + "/shot", &screen, [&](const Image &scr) {
                    return differing(scr, pop, px, py, &first) == 0 &&
                           differing(scr, window_part(scr), x, y, &first) == 0;
                });
    bool shot = !screen.rgb.empty();
    run({"xdotool", "key", "x"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    stop_x(&xs);
    std::string real = slurp(g_tmp + "/real.txt");
    if (!open || !shot || code != 0 || real.find("command 41") == std::string::npos)
        return fail("the real run answered: " + real + " (exit " + std::to_string(code) + ")");
    if (real.find(out.substr(out.find("popup"), out.find('\n', out.find("popup")) - out.find("popup"))) ==
        std::string::npos)
        return fail("the popup opened elsewhere: " + real);
    long d = differing(screen, pop, px, py, &first);
    if (d != 0)
        return fail("popup: " + std::to_string(d) + " pixels differ, the first at " + first +
                    "; pictures in " + g_tmp);
    d = differing(screen, window_part(screen), x, y, &first);
    if (d != 0 || !same)
        return fail("window: " + std::to_string(d) + " pixels differ, the first at " + first +
                    "; pictures in " + g_tmp);
    std::printf("same %dx%d window and %dx%d popup pixels\n", w, h, pw, ph);
    for (const char *f : {"script", "popup.png", "popup.png.ppm", "main.png", "main.png.ppm", "headless.txt",
                          "shot.xwd", "shot.ppm", "real.txt", "search.txt", "stderr.txt", "WIN.INI"})
        unlink((g_tmp + "/" + f).c_str());
    rmdir(g_tmp.c_str());
    return 0;
}

// Waits until the program's output holds `what` `count` times.
bool said(const std::string &what, int count = 1) {
    return holds(g_tmp + "/real.txt", what, count);
}

int count_of(const std::string &what) {
    return testkit::occurrences(slurp(g_tmp + "/real.txt"), what);
}

// The menu program in real windows: Ctrl+N reaches it after a menu closed
// and after a dialog closed; while its About dialog or its message box is
// up, clicks on the File title of the main window open nothing.
int modal_case(const std::string &demo, const std::vector<std::string> &base) {
    // Drive D: is the test's folder, with a folder of 42 chapters.
    std::ofstream(g_tmp + "/WIN.INI") << "[Drives]\r\nD=" << g_tmp << "\r\n";
    mkdir((g_tmp + "/BOOK").c_str(), 0755);
    for (int i = 1; i <= 42; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "CH%02d.CHP", i);
        std::ofstream(g_tmp + "/BOOK/" + n) << "x";
    }
    XServer xs;
    if (!start_x(base, g_tmp, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> denv = xs.env;
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    pid_t prog = start({demo}, denv, g_tmp + "/real.txt");
    auto give_up = [&](const std::string &why) {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail(why + "; the program said:\n" + slurp(g_tmp + "/real.txt"));
    };
    if (prog < 0 || !shows(xs, "Menu Demo", g_tmp + "/search.txt"))
        return give_up("the menu program never showed");
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(slurp(g_tmp + "/real.txt").c_str(), "rect %d %d %d %d", &x, &y, &w, &h) != 4)
        return give_up("no window rectangle");
    // The File title: left on the menu bar, below the caption.
    std::string file_x = std::to_string(x + 14), file_y = std::to_string(y + 4 + 20 + 9);
    run({"xdotool", "mousemove", "--sync", std::to_string(x + w - 8), std::to_string(y + h - 8)}, xs.env);
    std::string search = g_tmp + "/search.txt";
    // Only the main window is up again: the popup or box that closed is
    // gone, and the program has given the keyboard back to the main window.
    int windows = mapped(xs, ".*", search);
    std::string why_not_alone;
    auto alone = [&] {
        if (!mapped_count(xs, ".*", windows, search))
            why_not_alone = " (" + std::to_string(mapped(xs, ".*", search)) + " windows are mapped, not " +
                            std::to_string(windows) + ")";
        else if (!focus_on(xs, "Menu Demo", search))
            why_not_alone = " (the keyboard focus stayed elsewhere)";
        else
            return true;
        return false;
    };
    // A popup of the menu bar opened from the keyboard (Alt+letter).
    auto open_menu = [&](const char *keys) {
        int before = count_of("popup");
        run({"xdotool", "key", keys}, xs.env);
        return said("popup", before + 1);
    };

    // A menu opened and closed from the keyboard; the accelerator still works.
    if (!open_menu("alt+f"))
        return give_up("Alt+F opened no popup");
    run({"xdotool", "key", "Escape"}, xs.env);
    if (!alone())
        return give_up("Escape did not close the popup" + why_not_alone);
    run({"xdotool", "key", "Escape"}, xs.env);
    run({"xdotool", "key", "ctrl+n"}, xs.env);
    if (!said("command 24"))
        return give_up("Ctrl+N did not reach the program after the menu closed");

    // The modal dialog: a click on the owner's File title opens nothing.
    // The program takes its input in order, so once Return has closed the
    // dialog the click before it has had its effect, if any.
    if (!open_menu("alt+h"))
        return give_up("Alt+H opened no popup");
    run({"xdotool", "key", "a"}, xs.env);
    if (!said("about open") || !shows(xs, "About Demo", search) ||
        !focus_on(xs, "^(Menu Demo|About Demo)$", search))
        return give_up("Help About did not open its dialog");
    int popups = count_of("popup");
    run({"xdotool", "mousemove", file_x, file_y, "click", "1"}, xs.env);
    run({"xdotool", "key", "Return"}, xs.env);
    bool closed = said("about closed");
    if (count_of("popup") != popups || count_of("command 41") != 0)
        return give_up("a click on the owner of the About dialog opened its menu");
    if (!closed || !alone())
        return give_up("Return did not close the About dialog" + why_not_alone);
    run({"xdotool", "key", "ctrl+n"}, xs.env);
    if (!said("command 24", 2))
        return give_up("Ctrl+N did not reach the program after the dialog closed");

    // The message box alike (the program says "box open" before it opens it).
    if (!open_menu("alt+h"))
        return give_up("Alt+H opened no popup");
    run({"xdotool", "key", "m"}, xs.env);
    if (!said("box open") || !shows(xs, "Demo Box", search) ||
        !focus_on(xs, "^(Menu Demo|Demo Box)$", search))
        return give_up("Help Message did not open the message box");
    popups = count_of("popup");
    run({"xdotool", "mousemove", file_x, file_y, "click", "1"}, xs.env);
    run({"xdotool", "key", "Return"}, xs.env);
    closed = said("box closed 1");
    if (count_of("popup") != popups)
        return give_up("a click on the owner of the message box opened its menu");
    if (!closed || !alone())
        return give_up("Return did not answer the message box" + why_not_alone);

    // The open dialog on a folder of 42 chapters: its file list shows a
    // scroll bar, and the mouse alone reaches the last name.
    if (!open_menu("alt+f"))
        return give_up("Alt+F opened no popup");
    run({"xdotool", "key", "o"}, xs.env);
    if (!said("open list") || !shows(xs, "^Open$", search) || !focus_on(xs, "^(Menu Demo|Open)$", search) ||
        !mapped_count(xs, ".*", windows + 1, search))
        return give_up("File Open showed no dialog");
    std::string out = slurp(g_tmp + "/real.txt");
    int lx = 0, ly = 0, lw = 0, lh = 0, cw = 0, ch = 0, ih = 0;
    if (std::sscanf(out.c_str() + out.find("open list"), "open list %d %d %d %d client %d %d item %d", &lx,
                    &ly, &lw, &lh, &cw, &ch, &ih) != 7 ||
        ih <= 0 || cw + 2 >= lw)
        return give_up("the file list has no scroll bar");
    int rows = ch / ih;
    std::string bar_x = std::to_string(lx + 1 + cw + 8);
    // The shaft above the down arrow a page at a time, then the arrow.
    run({"xdotool", "mousemove", bar_x, std::to_string(ly + 1 + ch - 20), "click", "--repeat", "8", "--delay",
         "150", "1"},
        xs.env);
    run({"xdotool", "mousemove", bar_x, std::to_string(ly + 1 + ch - 8), "click", "--repeat", "3", "--delay",
         "150", "1"},
        xs.env);
    run({"xdotool", "mousemove", std::to_string(lx + 1 + cw / 2),
         std::to_string(ly + 1 + (rows - 1) * ih + ih / 2), "click", "1"},
        xs.env);
    if (!said("picked ch42.chp top " + std::to_string(42 - rows)))
        return give_up("the last chapter was not reached by the scroll bar");
    run({"xdotool", "key", "Return"}, xs.env);
    if (!said("opened D:\\BOOK\\CH42.CHP"))
        return give_up("the open dialog did not answer the last chapter");

    // Now the click opens the menu, and Exit ends the program.
    if (!alone())
        return give_up("the open dialog stayed on the screen" + why_not_alone);
    popups = count_of("popup");
    run({"xdotool", "mousemove", file_x, file_y, "click", "1"}, xs.env);
    if (!said("popup", popups + 1))
        return give_up("a click on the File title opened nothing once the boxes were gone");
    run({"xdotool", "key", "x"}, xs.env);
    int code = finish(prog, testkit::kPatience);
    stop_x(&xs);
    if (code != 0 || count_of("command 41") != 1)
        return fail("the run ended with " + std::to_string(code) + ": " + slurp(g_tmp + "/real.txt"));
    std::printf("modal boxes held the mouse; the keyboard came back\n");
    for (int i = 1; i <= 42; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "CH%02d.CHP", i);
        unlink((g_tmp + "/BOOK/" + n).c_str());
    }
    rmdir((g_tmp + "/BOOK").c_str());
    for (const char *f : {"real.txt", "search.txt", "stderr.txt", "WIN.INI"})
        unlink((g_tmp + "/" + f).c_str());
    rmdir(g_tmp.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 ||
        ((std::strcmp(argv[1], "--menu") == 0 || std::strcmp(argv[1], "--modal") == 0) && argc < 3)) {
        std::fprintf(stderr, "usage: win_sdl_shot DEMO | win_sdl_shot --menu|--modal MENUDEMO\n");
        return 2;
    }
    bool modal = std::strcmp(argv[1], "--modal") == 0;
    bool menu = modal || std::strcmp(argv[1], "--menu") == 0;
    std::string demo = argv[menu ? 2 : 1];
    for (const char *tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pngtopnm"}) {
        if (!on_path(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return 77;
        }
    }
    char tmpl[] = "/tmp/winsdl.XXXXXX";
    if (!mkdtemp(tmpl))
        return fail("no temporary folder");
    g_tmp = tmpl;
    err_file = g_tmp + "/stderr.txt";
    std::vector<std::string> base = {"MIRVO_WINDIR=" + g_tmp, "TZ=UTC", "LC_ALL=C",
                                     "ASAN_OPTIONS=detect_leaks=0", "LSAN_OPTIONS=detect_leaks=0"};
    if (modal)
        return modal_case(demo, base);
    if (menu)
        return menu_case(demo, base);

    // The headless picture of the dialog after the same input.
    std::ofstream(g_tmp + "/script") << "window \"Demo\"\nchar \"Ada\"\nkey TAB\nshot " << g_tmp
                                     << "/headless.png\nkey RETURN\n";
    std::vector<std::string> env = base;
    env.push_back("MIRVO_WIN_BACKEND=headless");
    env.push_back("MIRVO_WIN_SCRIPT=" + g_tmp + "/script");
    if (run({demo}, env, g_tmp + "/headless.txt") != 0)
        return fail("the headless run");
    std::string out = slurp(g_tmp + "/headless.txt");
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(out.c_str(), "rect %d %d %d %d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
        return fail("no dialog rectangle: " + out);
    if (out.find("name Ada") == std::string::npos)
        return fail("headless answer: " + out);
    Image head;
    if (!read_png(g_tmp + "/headless.png", &head))
        return fail("reading the headless picture");
    if (head.w != w || head.h != h)
        return fail("the headless picture is " + std::to_string(head.w) + "x" + std::to_string(head.h));

    XServer xs;
    if (!start_x(base, g_tmp, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    const std::vector<std::string> &xenv = xs.env;
    std::vector<std::string> denv = xenv;
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    pid_t prog = start({demo}, denv, g_tmp + "/real.txt");
    if (prog < 0) {
        stop_x(&xs);
        return fail("the demo did not start");
    }
    if (!shows(xs, "Demo", g_tmp + "/search.txt")) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("the dialog never showed");
    }
    // The pointer rests on the dialog (no window manager: the keys go where it is).
    run({"xdotool", "mousemove", "--sync", std::to_string(x + w - 4), std::to_string(y + h - 4)}, xenv);
    run({"xdotool", "type", "--delay", "30", "Ada"}, xenv);
    run({"xdotool", "key", "Tab"}, xenv);
    // Photographed once the dialog shows what it was typed.
    Image screen;
    std::string first;
    shoot_until(xs, g_tmp + "/shot", &screen,
                [&](const Image &scr) { return differing(scr, head, x, y, &first) == 0; });
    run({"xdotool", "key", "Return"}, xenv);
    int code = finish(prog, testkit::kPatience);
    stop_x(&xs);
    if (screen.rgb.empty())
        return fail("xwd");
    std::string real = slurp(g_tmp + "/real.txt");
    if (code != 0 || real.find("name Ada") == std::string::npos)
        return fail("the real run answered: " + real + " (exit " + std::to_string(code) + ")");

    // The same pixels.
    long differ = differing(screen, head, x, y, &first);
    if (differ < 0)
        return fail("the dialog is off the screen");
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_tmp);
    std::printf("same %dx%d pixels\n", w, h);
    std::string rm = g_tmp;
    for (const char *f : {"script", "headless.png", "headless.txt", "headless.png.ppm", "shot.xwd",
                          "shot.ppm", "real.txt", "search.txt", "stderr.txt", "WIN.INI"})
        unlink((rm + "/" + f).c_str());
    rmdir(rm.c_str());
    return 0;
}
