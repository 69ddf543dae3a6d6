// Helpers of the real-window tests: child processes started from argument
// lists, a virtual X server, and pictures read from netpbm files and
// compared pixel for pixel.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit.h"

extern char **environ;

namespace xshot {

// Where the children's standard error goes (appended); empty: inherited.
inline std::string err_file;
// Environment names (prefixes such as "MIRVO_") not handed on to children.
inline std::vector<std::string> drop_env;

inline bool on_path(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The first of the tools that is not installed, or empty.
inline std::string missing_tool(const std::vector<std::string> &tools) {
    for (const std::string &t : tools)
        if (!on_path(t))
            return t;
    return "";
}

// Starts a program with an argument list. Its environment is the caller's,
// less the drop_env names and the names env_add sets, plus env_add; stdout
// goes to out_file and descriptor 3 to fd3_file when given.
inline pid_t start(const std::vector<std::string> &argv, const std::vector<std::string> &env_add,
                   const std::string &out_file = "", const std::string &fd3_file = "") {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string s = *e;
        bool dropped = false;
        for (const std::string &d : drop_env)
            dropped = dropped || s.rfind(d, 0) == 0;
        for (const std::string &a : env_add)
            dropped = dropped || s.substr(0, s.find('=') + 1) == a.substr(0, a.find('=') + 1);
        if (!dropped)
            env.push_back(s);
    }
    env.insert(env.end(), env_add.begin(), env_add.end());
    std::vector<char *> av, ev;
    for (const std::string &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    for (const std::string &e : env)
        ev.push_back(const_cast<char *>(e.c_str()));
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!out_file.empty())
        posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd3_file.empty())
        posix_spawn_file_actions_addopen(&fa, 3, fd3_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err_file.empty())
        posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), ev.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits for a program up to seconds; its exit code, or -1 (it is killed then).
inline int finish(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds((int)(seconds * 1000));
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs a tool to its end: an X tool or a converter is quick, but on a loaded
// machine it waits its turn like everything else.
inline int run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
               const std::string &out = "") {
    pid_t p = start(argv, env, out);
    return p < 0 ? -1 : finish(p, testkit::kPatience);
}

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM (P6) as netpbm writes it; two-byte samples (maxval 65535)
// keep their high byte.
inline bool read_ppm(const std::string &path, Image *img) {
    std::string d = slurp(path);
    std::istringstream in(d);
    std::string magic;
    int maxval = 0;
    in >> magic >> img->w >> img->h >> maxval;
    if (magic != "P6" || (maxval != 255 && maxval != 65535) || img->w <= 0 || img->h <= 0)
        return false;
    in.get();
    size_t at = (size_t)in.tellg();
    size_t n = (size_t)img->w * (size_t)img->h * 3;
    size_t bytes = maxval == 255 ? 1 : 2;
    if (d.size() < at + n * bytes)
        return false;
    img->rgb.resize(n);
    for (size_t i = 0; i < n; ++i)
        img->rgb[i] = (unsigned char)d[at + i * bytes];
    return true;
}

// A PNG through netpbm's pngtopnm (the PPM is left beside it).
inline bool read_png(const std::string &png, Image *img) {
    std::string ppm = png + ".ppm";
    return run({"pngtopnm", png}, {}, ppm) == 0 && read_ppm(ppm, img);
}

// Counts the pixels of a rectangle of the screen at (x, y) that differ
// from a picture of the same size; -1 when the rectangle does not fit.
// first receives the place of the first difference.
inline long differing(const Image &screen, const Image &head, int x, int y, std::string *first) {
    if (x < 0 || y < 0 || x + head.w > screen.w || y + head.h > screen.h)
        return -1;
    long differ = 0;
    for (int j = 0; j < head.h; ++j)
        for (int i = 0; i < head.w; ++i) {
            const unsigned char *a = &head.rgb[((size_t)j * (size_t)head.w + (size_t)i) * 3];
            const unsigned char *b = &screen.rgb[((size_t)(y + j) * (size_t)screen.w + (size_t)(x + i)) * 3];
            if (std::memcmp(a, b, 3) != 0) {
                if (!differ)
                    *first = std::to_string(i) + "," + std::to_string(j);
                ++differ;
            }
        }
    return differ;
}

// A virtual X server for the real windows; its environment for the tools.
struct XServer {
    pid_t pid = -1;
    std::string name;
    std::vector<std::string> env;
};

// Starts Xvfb on a display number of its own choosing (it writes the
// number to descriptor 3, kept in folder/display.txt, once it takes
// connections); base is the environment of the X tools.
inline bool start_x(const std::vector<std::string> &base, const std::string &folder, XServer *x) {
    std::string fd_file = folder + "/display.txt";
    x->pid = start({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, base, "",
                   fd_file);
    if (x->pid < 0)
        return false;
    bool up = testkit::wait_until([&] {
        std::string n = slurp(fd_file);
        if (n.empty() || n.back() != '\n')
            return false;
        x->name = ":" + n.substr(0, n.size() - 1);
        return true;
    });
    unlink(fd_file.c_str());
    x->env = base;
    x->env.push_back("DISPLAY=" + x->name);
    return up;
}

inline void stop_x(XServer *x) {
    if (x->pid > 0) {
        kill(x->pid, SIGTERM);
        finish(x->pid, 5);
    }
    x->pid = -1;
}

// Waits until a window of that title is mapped on the X server (xdotool's
// answer goes to search_file): before that, input sent to it is lost.
inline bool shows(const XServer &x, const char *title, const std::string &search_file,
                  double seconds = testkit::kPatience) {
    return testkit::wait_until(
        [&] {
            return run({"xdotool", "search", "--onlyvisible", "--name", title}, x.env, search_file) == 0;
        },
        seconds, 100);
}

// How many windows whose title matches the pattern are mapped (".*": all
// of them, untitled ones too).
inline int mapped(const XServer &x, const std::string &title, const std::string &search_file) {
    if (run({"xdotool", "search", "--onlyvisible", "--name", title}, x.env, search_file) != 0)
        return 0;
    return testkit::occurrences(slurp(search_file), "\n");
}

// Waits until exactly count windows whose title matches the pattern are mapped.
inline bool mapped_count(const XServer &x, const std::string &title, int count,
                         const std::string &search_file, double seconds = testkit::kPatience) {
    return testkit::wait_until([&] { return mapped(x, title, search_file) == count; }, seconds, 100);
}

// Clicks at a place of the screen and waits until one more window is mapped
// than before (a menu's popup, a dialog): a click meant for that window and
// sent before it is up would land on whatever lies below. The windows
// mapped before are those of a program at rest.
inline bool click_opens(const XServer &x, int px, int py, const std::string &search_file,
                        double seconds = testkit::kPatience) {
    int before = mapped(x, ".*", search_file);
    run({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py), "click", "1"}, x.env);
    return mapped_count(x, ".*", before + 1, search_file, seconds);
}

// Waits until the keyboard focus is on a mapped window whose title matches
// the pattern, or follows the pointer (the server's own state, which lasts
// until a program sets the focus). When the window that had the focus goes,
// the server leaves the focus nowhere until the program hands it on: keys
// sent before that are lost.
inline bool focus_on(const XServer &x, const std::string &title, const std::string &search_file,
                     double seconds = testkit::kPatience) {
    return testkit::wait_until(
        [&] {
            if (run({"xdotool", "getwindowfocus", "-f"}, x.env, search_file) != 0)
                return false;
            std::string focus = slurp(search_file);
            if (focus == "1\n") // PointerRoot
                return true;
            if (focus.empty() ||
                run({"xdotool", "search", "--onlyvisible", "--name", title}, x.env, search_file) != 0)
                return false;
            std::istringstream in(slurp(search_file));
            for (std::string id; std::getline(in, id);)
                if (id + "\n" == focus)
                    return true;
            return false;
        },
        seconds, 50);
}

// Waits until the text file at path holds what at least count times.
inline bool holds(const std::string &path, const std::string &what, int count = 1,
                  double seconds = testkit::kPatience) {
    return testkit::wait_until([&] { return testkit::occurrences(slurp(path), what) >= count; }, seconds);
}

// Photographs the whole screen (xwd, then netpbm's xwdtopnm; the files are
// stem.xwd and stem.ppm).
inline bool shoot(const XServer &x, const std::string &stem, Image *screen) {
    return run({"xwd", "-root", "-silent", "-display", x.name, "-out", stem + ".xwd"}, x.env) == 0 &&
           run({"xwdtopnm", stem + ".xwd"}, x.env, stem + ".ppm") == 0 && read_ppm(stem + ".ppm", screen);
}

// Photographs the screen until same(screen) holds or seconds have passed: a
// program draws what it was sent at its own pace. screen keeps the last
// picture; false when none could be taken or it never held.
template <typename Same>
bool shoot_until(const XServer &x, const std::string &stem, Image *screen, Same same,
                 double seconds = testkit::kPatience) {
    bool taken = false;
    return testkit::wait_until(
               [&] {
                   Image shot;
                   if (!shoot(x, stem, &shot))
                       return false;
                   *screen = std::move(shot);
                   taken = true;
                   return same(*screen);
               },
               seconds, 200) &&
           taken;
}

// The screen position of the mapped window of that title (xdotool's
// "Position: X,Y", written to the work file); false when there is none.
inline bool window_position(const XServer &x, const char *title, const std::string &work, int *px, int *py) {
    if (run({"xdotool", "search", "--onlyvisible", "--name", title, "getwindowgeometry"}, x.env, work) != 0)
        return false;
    std::string g = slurp(work);
    size_t at = g.find("Position: ");
    return at != std::string::npos && std::sscanf(g.c_str() + at, "Position: %d,%d", px, py) == 2;
}

// Photographs the window of that title where it lies once it shows and
// compares it with its headless picture png (scratch files go to dir);
// empty when they are the same, else what differs.
inline std::string compare_window(const XServer &x, const char *title, const std::string &png,
                                  const std::string &dir, int *px, int *py) {
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C"};
    Image pic;
    std::string ppm = png.substr(0, png.size() - 4) + ".ppm";
    if (run({"pngtopnm", png}, base, ppm) != 0 || !read_ppm(ppm, &pic))
        return "no headless picture " + png;
    if (!shows(x, title, dir + "/search.txt"))
        return std::string(title) + " never showed";
    if (!window_position(x, title, dir + "/geometry.txt", px, py))
        return std::string("no position of ") + title;
    Image screen;
    std::string first;
    bool same = shoot_until(x, dir + "/shot", &screen, [&](const Image &scr) {
        return *px + pic.w <= scr.w && *py + pic.h <= scr.h && differing(scr, pic, *px, *py, &first) == 0;
    });
    if (same)
        return "";
    long differ = screen.rgb.empty() ? -1 : differing(screen, pic, *px, *py, &first);
    return std::string(title) + ": " + std::to_string(differ) + " pixels differ at " + std::to_string(*px) +
           "," + std::to_string(*py) + ", the first at " + first;
}

// Chooses the item of an open menu at a place of the screen: the pointer is
// moved there, and once the item shows lit (a pixel of its row near the place
// changes) the button is clicked. A click that comes with the motion can
// reach the menu before it has followed the pointer, and is lost. The
// pictures are stem.xwd and stem.ppm; false when the item never lit.
inline bool choose(const XServer &x, int px, int py, const std::string &stem,
                   double seconds = testkit::kPatience) {
    Image before;
    if (!shoot(x, stem, &before))
        return false;
    run({"xdotool", "mousemove", "--sync", std::to_string(px), std::to_string(py)}, x.env);
    Image now;
    bool lit = shoot_until(
        x, stem, &now,
        [&](const Image &scr) {
            if (scr.w != before.w || scr.h != before.h || py < 0 || py >= scr.h)
                return false;
            for (int i = std::max(0, px - 8); i < std::min(scr.w, px + 8); ++i) {
                size_t at = ((size_t)py * (size_t)scr.w + (size_t)i) * 3;
                if (std::memcmp(&scr.rgb[at], &before.rgb[at], 3) != 0)
                    return true;
            }
            return false;
        },
        seconds);
    run({"xdotool", "click", "1"}, x.env);
    return lit;
}

} // namespace xshot
