// Go to Page, Set Ruler, Footnote Settings, Auto-Numbering, Grid Settings,
// the frame forms, Insert/Edit Table, Set Column Width and Image Settings in
// real windows under a virtual X server: each is opened in lmwin on the
// sample chapter (or a copy of it for a dialog that changes it), photographed
// with xwd and compared pixel for pixel with the headless
// picture of the same dialog; Escape closes it and File Exit ends the run
// as a normal one ends.
// Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Where the picture stands on the screen: the first place all its pixels
// match; false when none does.
bool find_on_screen(const Image &screen, const Image &pic, int *x, int *y) {
    std::string first;
    for (int j = 0; j + pic.h <= screen.h; ++j)
        for (int i = 0; i + pic.w <= screen.w; ++i) {
            // The top-left pixel first: most places fail there at once.
            const unsigned char *a = &pic.rgb[0];
            const unsigned char *b = &screen.rgb[((size_t)j * (size_t)screen.w + (size_t)i) * 3];
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                continue;
            if (differing(screen, pic, i, j, &first) == 0) {
                *x = i;
                *y = j;
                return true;
            }
        }
    return false;
}

// The frame tool's selection of the side frame on the first page (the
// frame tool is the mode a new home starts in).
#define kSideFrame "window class=LMWinMain\ncommand 64\nclock 500\nclick 650 330\nclock 500\n"

// The text tool's cursor at the start of the title paragraph.
#define kTitleCursor                                                                                         \
    "window class=LMWinMain\ncommand 64\nkey F8\nclock 200\nclick 140 268\nclock 200\nkey UP\nkey UP\nkey "  \
    "UP\n"                                                                                                   \
    "key UP\nkey UP\nkey HOME\nclock 200\n"

// A table inserted before the title and saved; the table tool's click then
// makes its first cell the current one.
#define kTableCell                                                                                           \
    kTitleCursor "command 358\nwindow class=#32770\nkey RETURN\nwindow class=LMWinMain\nclock 200\n"         \
                 "menu \"File\" \"Save\"\nkey F9\nclock 200\nclick 200 270\nclock 200\n"

// The frame tool's selection of the picture on the second page, at Reduced
// view where the whole page shows.
#define kPicture                                                                                             \
    "window class=LMWinMain\ncommand 64\ncommand 16384\ncommand 63\nkey F6\nclock 200\nclick 180 "           \
    "490\nclock 500\n"

struct Case {
    const char *opening; // the script that opens the dialog
    const char *title;
    bool own_chapter; // the script changes the chapter: each run has a copy of its own
};
const Case kCases[] = {
    {"window class=LMWinMain\ncommand 90\n", "Go To Page", false},
    {"window class=LMWinMain\ncommand 68\n", "Set Ruler", false},
    {"window class=LMWinMain\ncommand 87\n", "Footnote Settings", false},
    {"window class=LMWinMain\ncommand 126\n", "Auto-Numbering", false},
    {kSideFrame "command 159\n", "Grid Settings", false},
    {kSideFrame "command 94\n", "Margins and Columns", false},
    {kSideFrame "command 99\n", "Repeating Frame", false},
    {kSideFrame "command 95\n", "Sizing and Scaling", false},
    {kSideFrame "command 98\n", "Anchor and Caption", false},
    {kTitleCursor "command 358\n", "Insert/Edit Table", false},
    {kTableCell "command 172\n", "Insert/Edit Table", true},
    {kTableCell "command 166\n", "Set Column Width", true},
    {kPicture "command 109\n", "Image Settings (Fixed by the Image)", false},
};

std::string opening(const Case &c) {
    return c.opening;
}

// The window search takes a pattern: a title's own brackets and dots are
// matched as themselves.
std::string title_pattern(const char *title) {
    std::string p;
    for (const char *t = title; *t; ++t) {
        if (std::strchr("\\^$.|?*+()[]{}", *t))
            p += '\\';
        p += *t;
    }
    return p;
}

int one_case(const LmwinHome &home, const XServer &xs, const Case &c) {
    const std::string pattern = title_pattern(c.title);
    const std::string stem = g_dir + "/" + std::to_string(&c - kCases);
    // The sample chapter, or a copy of it for one run.
    auto chapter_for = [&](const char *run) {
        if (!c.own_chapter)
            return home.prog("SAMPLE/SAMPLE.CHP");
        std::string folder = "S" + std::to_string(&c - kCases) + run;
        std::filesystem::copy(home.prog("SAMPLE"), home.prog(folder),
                              std::filesystem::copy_options::recursive);
        return home.prog(folder + "/SAMPLE.CHP");
    };
    std::string chapter = chapter_for("H");
    // The headless picture of the dialog.
    std::string head_png = stem + "-headless.png";
    LmwinRun head = home.run({chapter}, opening(c) + "window \"" + c.title + "\"\nshot " + head_png +
                                            "\nkey ESCAPE\nwindow class=LMWinMain\nmenu \"File\" \"Exit\"\n");
    if (head.exit_code != 3)
        return fail(std::string(c.title) + ": the headless run: " + head.log);
    Image pic;
    if (!read_png(head_png, &pic))
        return fail(std::string(c.title) + ": reading the headless picture");

    const std::vector<std::string> &xenv = xs.env;
    std::ofstream(stem + ".script") << opening(c);
    std::vector<std::string> penv = xenv;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WIN_SCRIPT=" + stem + ".script");
    penv.push_back("MIRVO_WINDIR=" + g_dir + "/win");
    penv.push_back("MIRVO_LMWIN_LOG=" + stem + "-real.log");
    chapter = chapter_for("R");
    pid_t prog = start({home.prog("lmwin"), chapter}, penv);
    if (prog < 0)
        return fail("lmwin did not start");
    auto give_up = [&](const std::string &why) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        return fail(std::string(c.title) + ": " + why);
    };
    if (!shows(xs, pattern.c_str(), g_dir + "/search.txt"))
        return give_up("the dialog never showed:\n" + slurp(stem + "-real.log"));
    Image screen;
    int x = -1, y = -1;
    shoot_until(xs, stem + "-shot", &screen,
                [&](const Image &scr) { return find_on_screen(scr, pic, &x, &y); });
    if (x < 0)
        return give_up("the dialog's pixels are not on the screen; pictures in " + g_dir);
    // The pointer rests on the dialog (no window manager: the keys go where
    // it is); Escape closes it, then File Exit ends the run.
    run({"xdotool", "mousemove", "--sync", std::to_string(x + pic.w / 2), std::to_string(y + 8)}, xenv);
    run({"xdotool", "key", "Escape"}, xenv);
    if (!mapped_count(xs, pattern, 0, g_dir + "/search.txt"))
        return give_up("Escape did not close the dialog");
    run({"xdotool", "mousemove", "--sync", "300", "300"}, xenv);
    if (!click_opens(xs, 26, 32, g_dir + "/search.txt"))
        return give_up("File opened no menu");
    if (!choose(xs, 36, 300, stem + "-menu"))
        return give_up("Exit did not light in the File menu");
    int code = finish(prog, testkit::kPatience);
    std::string log = slurp(stem + "-real.log");
    if (code != 3 || log.find("shutdown stage 1") == std::string::npos)
        return fail(std::string(c.title) + ": the real run ended with " + std::to_string(code) + ":\n" + log);
    std::printf("%s: %dx%d pixels at %d,%d\n", c.title, pic.w, pic.h, x, y);
    return 0;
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
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};
    XServer xs;
    if (!start_x(base, g_dir, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    int result = 0;
    for (const Case &c : kCases)
        if ((result = one_case(home, xs, c)) != 0)
            break;
    stop_x(&xs);
    return result;
}

} // namespace

int main() {
    return shot_main();
}
