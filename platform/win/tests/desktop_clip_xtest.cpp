// The desktop's clipboard under a virtual X server: a PNG put there with
// xclip is CF_DIB with its pixels (transparency on white), a newer one is
// seen without opening the clipboard, and text set here is what xclip
// prints. Exits 77 (skipped) when the X tools are not installed.
#include <signal.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testenv/xshot.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

using namespace xshot;

std::string g_tmp;

// A 3 x 2 picture: red, green, blue over a transparent, a half-covered and
// a black pixel; the second colour is the first pixel's on a second copy.
void write_png(const std::string &path, uint32_t first) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    cairo_surface_flush(s);
    uint32_t *px = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s));
    int stride = cairo_image_surface_get_stride(s) / 4;
    px[0] = first;
    px[1] = 0xFF00FF00;
    px[2] = 0xFF0000FF;
    px[stride + 0] = 0x00000000;
    px[stride + 1] = 0x80000000; // half-covered black: grey on white
    px[stride + 2] = 0xFF000000;
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// The pixels of CF_DIB as "rrggbb" words, top row first.
std::string dib_pixels(void) {
    std::string out;
    if (!OpenClipboard(nullptr))
        return "cannot open";
    HANDLE h = GetClipboardData(CF_DIB);
    const uint8_t *p = h ? static_cast<const uint8_t *>(GlobalLock(h)) : nullptr;
    if (p) {
        BITMAPINFOHEADER bi;
        std::memcpy(&bi, p, sizeof bi);
        if (bi.biBitCount != 24 || bi.biWidth != 3 || bi.biHeight != 2) {
            out = "bad header";
        } else {
            int row = (3 * 3 + 3) & ~3;
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 3; x++) {
                    const uint8_t *q = p + sizeof bi + (1 - y) * row + 3 * x;
                    char w[8];
                    std::snprintf(w, sizeof w, "%02x%02x%02x ", q[2], q[1], q[0]);
                    out += w;
                }
        }
        GlobalUnlock(h);
    } else {
        out = "no picture";
    }
    CloseClipboard();
    return out;
}

int child_fail(const char *what, const std::string &got) {
    std::fprintf(stderr, "FAILED: %s: %s\n", what, got.c_str());
    return 1;
}

// Runs in the real-window backend under the server the parent started.
int child(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string want = "ff0000 00ff00 0000ff ffffff 7f7f7f 000000 ";
    std::string got = dib_pixels();
    if (got != want)
        return child_fail("the desktop's PNG", got);

    // Text set here goes to the desktop; xclip prints it while the
    // program answers the server.
    if (!OpenClipboard(nullptr))
        return child_fail("open", "");
    EmptyClipboard();
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, 16);
    std::memcpy(GlobalLock(t), "Copied in here", 15);
    GlobalUnlock(t);
    SetClipboardData(CF_TEXT, t);
    CloseClipboard();
    pid_t out = start({"xclip", "-o", "-selection", "clipboard"}, {}, g_tmp + "/printed.txt");
    MSG m;
    for (int i = 0; i < 500; i++) {
        int st = 0;
        if (waitpid(out, &st, WNOHANG) == out) {
            out = -1;
            break;
        }
        // A look at the queue takes in what the server asks of the program.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
        usleep(10 * 1000);
    }
    if (out > 0)
        finish(out, 1);
    if (slurp(g_tmp + "/printed.txt") != "Copied in here")
        return child_fail("xclip -o", slurp(g_tmp + "/printed.txt"));

    // Another program copies a newer picture: a paste sees it before the
    // clipboard is opened.
    write_png(g_tmp + "/second.png", 0xFFFFFF00);
    if (run({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", g_tmp + "/second.png"}, {}) != 0)
        return child_fail("xclip -i", "");
    usleep(300 * 1000);
    if (!IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_TEXT))
        return child_fail("the newer picture", "formats");
    got = dib_pixels();
    if (got != "ffff00 00ff00 0000ff ffffff 7f7f7f 000000 ")
        return child_fail("the newer picture", got);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) {
        g_tmp = argv[2];
        return win_main(1, argv, child);
    }
    std::string missing = missing_tool({"Xvfb", "xclip"});
    if (!missing.empty()) {
        std::printf("skipped: %s is not installed\n", missing.c_str());
        return 77;
    }
    char tmpl[] = "/tmp/deskclipXXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_tmp = tmpl;
    drop_env = {"MIRVO_WIN_SCRIPT", "DISPLAY", "WAYLAND_DISPLAY"};
    // The desktop's libraries keep memory to the end: the child is not
    // checked for leaks.
    std::vector<std::string> base = {"MIRVO_WINDIR=" + g_tmp, "TZ=UTC", "LC_ALL=C",
                                     "ASAN_OPTIONS=detect_leaks=0", "LSAN_OPTIONS=detect_leaks=0"};
    XServer x;
    if (!start_x(base, g_tmp, &x)) {
        std::fprintf(stderr, "FAILED: Xvfb did not start\n");
        return 1;
    }
    write_png(g_tmp + "/first.png", 0xFFFF0000);
    int rc = run({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", g_tmp + "/first.png"}, x.env);
    if (rc == 0) {
        std::vector<std::string> env = x.env;
        env.push_back("MIRVO_WIN_BACKEND=sdl");
        pid_t p = start({argv[0], "--child", g_tmp}, env);
        rc = p < 0 ? 1 : finish(p, 60);
    }
    stop_x(&x);
    run({"rm", "-rf", g_tmp}, {});
    if (rc != 0)
        std::fprintf(stderr, "FAILED: exit %d\n", rc);
    return rc == 0 ? 0 : 1;
}
