// Real windows under a virtual X server: the demo program's dialog (or the
// menu program's menu, opened with Alt+F) is driven with xdotool,
// photographed with xwd, and compared pixel for pixel with the headless
// pictures of the same moment. Exits 77 (skipped) when the
// X tools are not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

extern char **environ;

namespace {

std::string g_tmp;

bool on_path(const std::string &tool) {
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Starts a program with an argument list; stdout to a file when given.
pid_t start(const std::vector<std::string> &argv, const std::vector<std::string> &env_add,
            const std::string &out_file = "") {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string s = *e;
        bool replaced = false;
        for (const std::string &a : env_add)
            if (s.substr(0, s.find('=') + 1) == a.substr(0, a.find('=') + 1))
                replaced = true;
        if (!replaced)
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
    posix_spawn_file_actions_addopen(&fa, 2, (g_tmp + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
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

// A binary PPM (P6) as netpbm writes it; two-byte samples (maxval 65535) keep their high byte.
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
    std::fprintf(stderr, "FAILED: %s\n%s", why.c_str(), slurp(g_tmp + "/stderr.txt").c_str());
    return 1;
}

// A virtual X server for the real windows; its environment for the tools.
struct XServer {
    pid_t pid = -1;
    std::string name;
    std::vector<std::string> env;
};

bool start_x(const std::vector<std::string> &base, XServer *x) {
    int display = 50 + (int)(getpid() % 200);
    x->name = ":" + std::to_string(display);
    x->pid = start({"Xvfb", x->name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, base);
    if (x->pid < 0)
        return false;
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(display);
    bool up = false;
    for (int i = 0; i < 250 && !up; ++i) {
        struct stat sb;
        up = stat(sock.c_str(), &sb) == 0;
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    x->env = base;
    x->env.push_back("DISPLAY=" + x->name);
    return up;
}

void stop_x(XServer *x) {
    if (x->pid > 0) {
        kill(x->pid, SIGTERM);
        finish(x->pid, 5);
    }
    x->pid = -1;
}

// Waits until a window of that title shows on the X server.
bool shows(const XServer &x, const char *title) {
    for (int i = 0; i < 100; ++i) {
        if (run({"xdotool", "search", "--name", title}, x.env, g_tmp + "/search.txt") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Counts the pixels of a rectangle of the screen that differ from a picture
// of the same size; -1 when the rectangle does not fit.
long differing(const Image &screen, const Image &head, int x, int y, std::string *first) {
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

bool read_png(const std::string &png, Image *img) {
    std::string ppm = png + ".ppm";
    return run({"pngtopnm", png}, {}, ppm) == 0 && read_ppm(ppm, img);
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

    XServer xs;
    if (!start_x(base, &xs)) {
        stop_x(&xs);
        return fail("Xvfb did not come up");
    }
    std::vector<std::string> denv = xs.env;
    denv.push_back("MIRVO_WIN_BACKEND=sdl");
    pid_t prog = start({demo}, denv, g_tmp + "/real.txt");
    if (prog < 0 || !shows(xs, "Menu Demo")) {
        if (prog > 0) {
            kill(prog, SIGKILL);
            finish(prog, 2);
        }
        stop_x(&xs);
        return fail("the menu program never showed");
    }
    // The pointer rests in the window, away from where the popup opens.
    run({"xdotool", "mousemove", std::to_string(x + w - 8), std::to_string(y + h - 8)}, xs.env);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A long operation that only peeks at the queue still sees Escape.
    run({"xdotool", "key", "l"}, xs.env);
    bool busy = false, escaped = false;
    for (int i = 0; i < 50 && !busy; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        busy = slurp(g_tmp + "/real.txt").find("busy") != std::string::npos;
    }
    run({"xdotool", "key", "Escape"}, xs.env);
    for (int i = 0; i < 50 && busy && !escaped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        escaped = slurp(g_tmp + "/real.txt").find("escaped") != std::string::npos;
    }
    if (!escaped) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("the long operation never saw Escape: " + slurp(g_tmp + "/real.txt"));
    }
    run({"xdotool", "key", "alt+f"}, xs.env);
    bool open = false;
    for (int i = 0; i < 50 && !open; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        open = slurp(g_tmp + "/real.txt").find("popup") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int shot = run({"xwd", "-root", "-silent", "-display", xs.name, "-out", g_tmp + "/shot.xwd"}, xs.env);
    run({"xdotool", "key", "x"}, xs.env);
    int code = finish(prog, 10);
    stop_x(&xs);
    std::string real = slurp(g_tmp + "/real.txt");
    if (!open || shot != 0 || code != 0 || real.find("command 41") == std::string::npos)
        return fail("the real run answered: " + real + " (exit " + std::to_string(code) + ")");
    if (real.find(out.substr(out.find("popup"), out.find('\n', out.find("popup")) - out.find("popup"))) ==
        std::string::npos)
        return fail("the popup opened elsewhere: " + real);
    Image screen, pop, main;
    if (run({"xwdtopnm", g_tmp + "/shot.xwd"}, base, g_tmp + "/shot.ppm") != 0 ||
        !read_ppm(g_tmp + "/shot.ppm", &screen) || !read_png(g_tmp + "/popup.png", &pop) ||
        !read_png(g_tmp + "/main.png", &main))
        return fail("reading the pictures");
    if (pop.w != pw || pop.h != ph || main.w != w || main.h != h)
        return fail("the headless pictures have other sizes");
    // The popup shows its items (the first one highlighted), not an empty box.
    long marked = 0;
    for (size_t i = 0; i + 2 < pop.rgb.size(); i += 3)
        marked += (pop.rgb[i] & pop.rgb[i + 1] & pop.rgb[i + 2]) != 255;
    if (marked < (long)pw * 12)
        return fail("the popup is empty");
    std::string first;
    long d = differing(screen, pop, px, py, &first);
    if (d != 0)
        return fail("popup: " + std::to_string(d) + " pixels differ, the first at " + first +
                    "; pictures in " + g_tmp);
    // The window under the popup: only the part the popup leaves free is compared.
    Image cut = main;
    for (int j = 0; j < main.h; ++j)
        for (int i = 0; i < main.w; ++i) {
            int sx = x + i, sy = y + j;
            if (sx >= px && sx < px + pw && sy >= py && sy < py + ph && sx < screen.w && sy < screen.h)
                std::memcpy(&cut.rgb[((size_t)j * (size_t)main.w + (size_t)i) * 3],
                            &screen.rgb[((size_t)sy * (size_t)screen.w + (size_t)sx) * 3], 3);
        }
    d = differing(screen, cut, x, y, &first);
    if (d != 0)
        return fail("window: " + std::to_string(d) + " pixels differ, the first at " + first +
                    "; pictures in " + g_tmp);
    std::printf("same %dx%d window and %dx%d popup pixels\n", w, h, pw, ph);
    for (const char *f : {"script", "popup.png", "popup.png.ppm", "main.png", "main.png.ppm", "headless.txt",
                          "shot.xwd", "shot.ppm", "real.txt", "search.txt", "stderr.txt", "WIN.INI"})
        unlink((g_tmp + "/" + f).c_str());
    rmdir(g_tmp.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || (std::strcmp(argv[1], "--menu") == 0 && argc < 3)) {
        std::fprintf(stderr, "usage: win_sdl_shot DEMO | win_sdl_shot --menu MENUDEMO\n");
        return 2;
    }
    bool menu = std::strcmp(argv[1], "--menu") == 0;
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
    std::vector<std::string> base = {"MIRVO_WINDIR=" + g_tmp, "TZ=UTC", "LC_ALL=C",
                                     "ASAN_OPTIONS=detect_leaks=0", "LSAN_OPTIONS=detect_leaks=0"};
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

    XServer xs;
    if (!start_x(base, &xs)) {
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
    if (!shows(xs, "Demo")) {
        kill(prog, SIGKILL);
        finish(prog, 2);
        stop_x(&xs);
        return fail("the dialog never showed");
    }
    // The pointer rests on the dialog (no window manager: the keys go where it is).
    run({"xdotool", "mousemove", std::to_string(x + w - 4), std::to_string(y + h - 4)}, xenv);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run({"xdotool", "type", "--delay", "30", "Ada"}, xenv);
    run({"xdotool", "key", "Tab"}, xenv);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    int shot = run({"xwd", "-root", "-silent", "-display", xs.name, "-out", g_tmp + "/shot.xwd"}, xenv);
    run({"xdotool", "key", "Return"}, xenv);
    int code = finish(prog, 10);
    stop_x(&xs);
    if (shot != 0)
        return fail("xwd");
    std::string real = slurp(g_tmp + "/real.txt");
    if (code != 0 || real.find("name Ada") == std::string::npos)
        return fail("the real run answered: " + real + " (exit " + std::to_string(code) + ")");

    // The same pixels.
    if (run({"xwdtopnm", g_tmp + "/shot.xwd"}, base, g_tmp + "/shot.ppm") != 0 ||
        run({"pngtopnm", g_tmp + "/headless.png"}, base, g_tmp + "/headless.ppm") != 0)
        return fail("netpbm conversion");
    Image screen, head;
    if (!read_ppm(g_tmp + "/shot.ppm", &screen) || !read_ppm(g_tmp + "/headless.ppm", &head))
        return fail("reading the pictures");
    if (head.w != w || head.h != h)
        return fail("the headless picture is " + std::to_string(head.w) + "x" + std::to_string(head.h));
    std::string first;
    long differ = differing(screen, head, x, y, &first);
    if (differ < 0)
        return fail("the dialog is off the screen");
    if (differ)
        return fail(std::to_string(differ) + " pixels differ, the first at " + first + "; pictures in " +
                    g_tmp);
    std::printf("same %dx%d pixels\n", w, h);
    std::string rm = g_tmp;
    for (const char *f : {"script", "headless.png", "headless.txt", "headless.ppm", "shot.xwd", "shot.ppm",
                          "real.txt", "search.txt", "stderr.txt", "WIN.INI"})
        unlink((rm + "/" + f).c_str());
    rmdir(rm.c_str());
    return 0;
}
