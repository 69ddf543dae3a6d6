// lmwin in real windows under a virtual X server: its main window with the
// menu bar is photographed with xwd and compared pixel for pixel with the
// headless picture of the same window; then File Exit is chosen from the
// keyboard and the run must end as a normal one does. Exits 77 (skipped)
// when the X tools are not installed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "lmwin_run.h"

extern char **environ;

namespace {

std::string g_dir; // the run's folder (the program home)

bool on_path(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Starts a program with an argument list and its own environment (the
// caller's, less every MIRVO_, DISPLAY and sanitizer setting); stdout to a
// file when given, and descriptor 3 to another.
pid_t start(const std::vector<std::string> &argv, const std::vector<std::string> &env_add,
            const std::string &out_file = "", const std::string &fd3_file = "") {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("MIRVO_", 0) != 0 && s.rfind("DISPLAY=", 0) != 0 && s.rfind("LSAN_OPTIONS=", 0) != 0 &&
            s.rfind("ASAN_OPTIONS=", 0) != 0)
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
    posix_spawn_file_actions_addopen(&fa, 2, (g_dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), ev.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits for a program up to seconds; its exit code, or -1 (it is killed then).
int finish(pid_t pid, double seconds) {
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

int run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
        const std::string &out = "") {
    pid_t p = start(argv, env, out);
    return p < 0 ? -1 : finish(p, 20);
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM (P6) as netpbm writes it; two-byte samples keep their high byte.
bool read_ppm(const std::string &path, Image *img) {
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

int fail(const std::string &why) {
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_dir + "/stderr.txt").c_str());
    return 1;
}

// The number of distinct colours in rows y0..y1 of the window.
int colours_in_rows(const Image &img, int w, int y0, int y1) {
    std::vector<unsigned> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &img.rgb[((size_t)y * (size_t)img.w + (size_t)x) * 3];
            unsigned c = (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
            bool known = false;
            for (unsigned s : seen)
                known = known || s == c;
            if (!known)
                seen.push_back(c);
        }
    return (int)seen.size();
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
    if (home.setup() != 0)
        return fail("lmwsetup");

    // The headless picture of the main window.
    std::string head_png = g_dir + "/headless.png";
    LmwinRun head = home.run({}, "window class=LMWinMain\nshot " + head_png + "\nmenu \"File\" \"Exit\"\n");
    if (head.exit_code != 3 || !head.logged("event wait"))
        return fail("the headless run: " + head.log);

    // The virtual X server, on a display number of its own choosing (it
    // writes the number to descriptor 3 once it takes connections).
    std::vector<std::string> base = {"TZ=UTC", "LC_ALL=C", "ASAN_OPTIONS=detect_leaks=0"};
    std::string fd_file = g_dir + "/display.txt";
    pid_t xvfb = start({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, base,
                       "", fd_file);
    if (xvfb < 0)
        return fail("Xvfb did not start");
    std::string dname;
    bool up = false;
    for (int i = 0; i < 500 && !up; ++i) {
        std::string n = slurp(fd_file);
        up = !n.empty() && n.back() == '\n';
        if (up)
            dname = ":" + n.substr(0, n.size() - 1);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto stop_x = [&] {
        kill(xvfb, SIGTERM);
        finish(xvfb, 5);
    };
    if (!up) {
        stop_x();
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> xenv = base;
    xenv.push_back("DISPLAY=" + dname);
    std::vector<std::string> penv = xenv;
    penv.push_back("MIRVO_WIN_BACKEND=sdl");
    penv.push_back("MIRVO_WINDIR=" + g_dir + "/win");
    penv.push_back("MIRVO_LMWIN_LOG=" + g_dir + "/real.log");
    pid_t prog = start({home.prog("lmwin")}, penv);
    if (prog < 0) {
        stop_x();
        return fail("lmwin did not start");
    }
    bool shown = false;
    for (int i = 0; i < 150 && !shown; ++i) {
        shown = run({"xdotool", "search", "--name", "Mirvo Lumatra"}, xenv, g_dir + "/search.txt") == 0;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!shown) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x();
        return fail("the main window never showed");
    }
    // The pointer rests on the window (no window manager: the keys go where it is).
    run({"xdotool", "mousemove", "300", "300"}, xenv);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int shot = run({"xwd", "-root", "-silent", "-display", dname, "-out", g_dir + "/shot.xwd"}, xenv);
    // File (its title at the left of the menu bar), then Exit, the last item of its popup.
    run({"xdotool", "mousemove", "26", "32", "click", "1"}, xenv);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run({"xdotool", "mousemove", "36", "300", "click", "1"}, xenv);
    int code = finish(prog, 15);
    stop_x();
    if (shot != 0)
        return fail("xwd");
    std::string log = slurp(g_dir + "/real.log");
    if (code != 3 || log.find("shutdown stage 1") == std::string::npos)
        return fail("the real run ended with " + std::to_string(code) + ":\n" + log);

    if (run({"xwdtopnm", g_dir + "/shot.xwd"}, base, g_dir + "/shot.ppm") != 0 ||
        run({"pngtopnm", head_png}, base, g_dir + "/headless.ppm") != 0)
        return fail("netpbm conversion");
    Image screen, pic;
    if (!read_ppm(g_dir + "/shot.ppm", &screen) || !read_ppm(g_dir + "/headless.ppm", &pic))
        return fail("reading the pictures");
    if (pic.w > screen.w || pic.h > screen.h)
        return fail("the window is larger than the screen");
    // The main window sits at the top left corner of the screen; its title
    // and menu bar are there with their texts (more than two colours).
    if (colours_in_rows(screen, pic.w, 0, 40) < 3)
        return fail("no title and menu bar on the screen; pictures in " + g_dir);
    long differ = 0;
    std::string first;
    for (int j = 0; j < pic.h; ++j)
        for (int i = 0; i < pic.w; ++i) {
            const unsigned char *a = &pic.rgb[((size_t)j * (size_t)pic.w + (size_t)i) * 3];
            const unsigned char *b = &screen.rgb[((size_t)j * (size_t)screen.w + (size_t)i) * 3];
            if (std::memcmp(a, b, 3) != 0) {
                if (!differ)
                    first = std::to_string(i) + "," + std::to_string(j);
                ++differ;
            }
        }
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first);
    std::printf("same %dx%d pixels\n", pic.w, pic.h);
    return 0;
}

} // namespace

int main() {
    return shot_main();
}
