// A small host of the scanner driver for tests: opens and initialises the
// driver, then carries out its arguments in order (after a first argument
// "nodevice", also when the scanner did not answer).
//
//   paper N               control operation 1
//   fraction X Y W H      control operation 2 (fractions of the reference area)
//   mode N                control operation 3
//   resolution N          control operation 5 (resolution index)
//   select N              control operation 10
//   scan FILE             scans the current area into a PNM file
//   keepscan FILE         the same, and the area becomes the reference area
//   info FILE             writes the 76-byte device record
//   params FILE           writes the 59 bytes of SCANPARAMS that the next scan
//                         hands the scanner library (a scan is started and
//                         ended for it)
//   menu N                menu command N (SCNXMENUCOMMAND; 7 opens the preferences)
//   vardpi                control operation 4 (the free-resolution dialog)
//   brightness            the driver's "BRIGHTNESS" dialog
//   config                the driver's "SCANCONFIG" dialog
//   libconfig             the scanner library's own configuration dialog
//   devicemenu FILE       writes the items of the driver's DEVICEMENU, one
//                         a line: command and text
//   report                from now on prints "dialog X Y W H" for each
//                         dialog that opens
//   help                  from now on asks each dialog that opens for help
//                         (its private message); at the end the calls of the
//                         help program are printed, "help FILE COMMAND DATA"
//
// The dialogs take their input from the platform's input script
// (MIRVO_WIN_SCRIPT). A bitonal scan is written as PBM, gray as PGM, colour
// as PPM (all three colours) or PGM (one colour); with the record's mirror
// bit set the lines are mirrored. Exit codes: 0 done, 1 bad arguments or
// files, 2 the driver failed.
#include "mscan/gmem.h"
#include "mscan/mscan.h"
#include "scnx/scnx.h"
#include "win/dialog.h"
#include "win/headless.h"
#include "win/module.h"
#include "win/user.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_argc = 0;
char **g_argv = nullptr;
HHOOK g_report = nullptr;
bool g_ask_help = false;

// The driver's module, as a host that loaded it by name has it.
HINSTANCE host_driver() {
    Dl_info info{};
    if (!dladdr((const void *)&SCNXOPEN, &info) || !info.dli_fname)
        return nullptr;
    HINSTANCE lib = LoadLibrary(info.dli_fname);
    return (uintptr_t)lib >= (uintptr_t)HINSTANCE_ERROR ? lib : nullptr;
}

LRESULT host_report_hook(int code, WPARAM wp, LPARAM lp) {
    struct Info {
        LPARAM lParam;
        WPARAM wParam;
        UINT message;
        HWND hwnd;
    };
    const Info *info = (const Info *)lp;
    if (code == HC_ACTION && info && info->message == WM_INITDIALOG && g_ask_help)
        PostMessage(info->hwnd, SCNX_MSG_HELP, 0, 0);
    if (code == HC_ACTION && info && info->message == WM_INITDIALOG && !g_ask_help) {
        RECT r;
        GetWindowRect(info->hwnd, &r);
        printf("dialog %d %d %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        fflush(stdout);
    }
    return CallNextHookEx(g_report, code, wp, lp);
}

// Reverses each line of a bitonal (bits) or byte picture.
void host_mirror(std::vector<uint8_t> *lines, uint32_t line, uint32_t height, bool bits) {
    for (uint32_t y = 0; y < height; y++) {
        uint8_t *l = lines->data() + (size_t)y * line;
        std::reverse(l, l + line);
        if (bits)
            for (uint32_t i = 0; i < line; i++) {
                uint8_t b = l[i], r = 0;
                for (int k = 0; k < 8; k++)
                    r = (uint8_t)(r | (((b >> k) & 1) << (7 - k)));
                l[i] = r;
            }
    }
}

bool host_number(const char *text, long *value) {
    char *end = nullptr;
    *value = strtol(text, &end, 10);
    return end != text && *end == 0;
}

bool host_write(const std::string &path, const std::string &header, const std::vector<uint8_t> &data) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(header.data(), 1, header.size(), f) == header.size() &&
              (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size());
    return fclose(f) == 0 && ok;
}

int host_scan(const char *path, bool keep) {
    int16_t rc = SCNXBEGINSCAN(keep ? 1 : 0);
    if (rc != 0) {
        fprintf(stderr, "scnx_host: scan did not start (%d)\n", rc);
        return 2;
    }
    SCNXDEVICE dev;
    SCNXINFORMATION(&dev);
    uint32_t width = dev.pixel_width, height = dev.pixel_height;
    uint32_t line = dev.mode == 3 ? width / 8 : width;
    std::vector<uint8_t> lines;
    uint32_t got = 0;
    for (;;) {
        std::vector<uint8_t> buf(line);
        rc = SCNXGETLINE(buf.data(), 0, (uint16_t)line);
        if (rc < 0 && rc != SCNX_LAST_LINE) {
            fprintf(stderr, "scnx_host: line %u failed (%d)\n", got, rc);
            SCNXENDSCAN();
            return 2;
        }
        lines.insert(lines.end(), buf.begin(), buf.end());
        got++;
        if (rc == SCNX_LAST_LINE || got > height)
            break;
    }
    SCNXENDSCAN();
    if (got != height) {
        fprintf(stderr, "scnx_host: %u lines, record says %u\n", got, height);
        return 2;
    }
    if (dev.options & SCNX_OPTION_MIRROR)
        host_mirror(&lines, line, height, dev.mode == 3);
    std::string header;
    std::vector<uint8_t> out;
    if (dev.mode == 3) {
        header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
        out = lines;
    } else if (dev.mode == 1 && dev.selection == 1) {
        // Each row came as three lines: red, green, blue.
        uint32_t rows = height / 3;
        header = "P6\n" + std::to_string(width) + " " + std::to_string(rows) + "\n255\n";
        out.resize((size_t)rows * width * 3);
        for (uint32_t y = 0; y < rows; y++)
            for (uint32_t c = 0; c < 3; c++)
                for (uint32_t x = 0; x < width; x++)
                    out[((size_t)y * width + x) * 3 + c] = lines[((size_t)y * 3 + c) * width + x];
    } else {
        header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        out = lines;
    }
    if (!host_write(path, header, out)) {
        fprintf(stderr, "scnx_host: cannot write %s\n", path);
        return 1;
    }
    printf("scan %s %ux%u\n", path, width, height);
    return 0;
}

// The parameters the scanner library is handed at the start of a scan.
int host_params(const char *path) {
    int16_t rc = SCNXBEGINSCAN(0);
    if (rc != 0) {
        fprintf(stderr, "scnx_host: scan did not start (%d)\n", rc);
        return 2;
    }
    HGLOBAL block = gmem_alloc(sizeof(SCANPARAMS));
    rc = block ? mscan_get_params(nullptr, block, 0) : (int16_t)MSCAN_ERR_NO_MEMORY;
    SCNXENDSCAN();
    std::vector<uint8_t> bytes(sizeof(SCANPARAMS));
    if (rc >= 0) {
        memcpy(bytes.data(), gmem_lock(block), bytes.size());
        gmem_unlock(block);
    }
    gmem_free(block);
    if (rc < 0) {
        fprintf(stderr, "scnx_host: no parameters (%d)\n", rc);
        return 2;
    }
    return host_write(path, "", bytes) ? 0 : 1;
}

int host_device_menu(const char *path) {
    HMENU menu = LoadMenu(host_driver(), "DEVICEMENU");
    if (!menu) {
        fprintf(stderr, "scnx_host: no DEVICEMENU\n");
        return 2;
    }
    WINMENUITEM items[8];
    int n = win_menu_items(menu, items, 8);
    std::string text;
    for (int i = 0; i < n && i < 8; i++)
        text += std::to_string(items[i].id) + " " + items[i].text + "\n";
    DestroyMenu(menu);
    return host_write(path, text, {}) ? 0 : 1;
}

int host_run(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string cmd = argv[i];
        if (cmd == "vardpi" || cmd == "brightness" || cmd == "config" || cmd == "libconfig" ||
            cmd == "report" || cmd == "help") {
            int rc = 0;
            if (cmd == "vardpi")
                SCNXCONTROL(SCNX_OP_VARIABLE_DPI, 0);
            else if (cmd == "brightness")
                rc = DialogBox(host_driver(), "BRIGHTNESS", nullptr, BRIGHTNESS);
            else if (cmd == "config")
                rc = DialogBox(host_driver(), "SCANCONFIG", nullptr, SCANCONFIG);
            else if (cmd == "libconfig")
                mscan_configure(nullptr, nullptr);
            else {
                g_ask_help = g_ask_help || cmd == "help";
                if (!g_report)
                    g_report = SetWindowsHookEx(WH_CALLWNDPROC, host_report_hook, nullptr, nullptr);
            }
            if (rc < 0) {
                fprintf(stderr, "scnx_host: the %s dialog did not open\n", cmd.c_str());
                return 2;
            }
            continue;
        }
        int args = cmd == "fraction" ? 4 : 1;
        if (i + args > argc - 1) {
            fprintf(stderr, "scnx_host: %s needs %d argument(s)\n", cmd.c_str(), args);
            return 1;
        }
        if (cmd == "scan" || cmd == "keepscan") {
            int rc = host_scan(argv[++i], cmd == "keepscan");
            if (rc)
                return rc;
        } else if (cmd == "params") {
            int rc = host_params(argv[++i]);
            if (rc)
                return rc;
        } else if (cmd == "devicemenu") {
            int rc = host_device_menu(argv[++i]);
            if (rc)
                return rc;
        } else if (cmd == "menu") {
            long value;
            if (!host_number(argv[++i], &value)) {
                fprintf(stderr, "scnx_host: bad command %s\n", cmd.c_str());
                return 1;
            }
            printf("menu %d\n", SCNXMENUCOMMAND((uint16_t)value, 0, 0, nullptr));
        } else if (cmd == "info") {
            SCNXDEVICE dev;
            SCNXINFORMATION(&dev);
            if (!host_write(argv[++i], "",
                            std::vector<uint8_t>((uint8_t *)&dev, (uint8_t *)&dev + sizeof dev)))
                return 1;
        } else if (cmd == "fraction") {
            float f[4];
            for (int k = 0; k < 4; k++)
                f[k] = strtof(argv[++i], nullptr);
            SCNXCONTROL(SCNX_OP_FRACTION, (LPARAM)f);
        } else {
            uint16_t op = cmd == "paper"        ? SCNX_OP_PAPER
                          : cmd == "mode"       ? SCNX_OP_MODE
                          : cmd == "resolution" ? SCNX_OP_RESOLUTION
                          : cmd == "select"     ? SCNX_OP_SELECTION
                                                : 0;
            long value;
            if (!op || !host_number(argv[++i], &value)) {
                fprintf(stderr, "scnx_host: bad command %s\n", cmd.c_str());
                return 1;
            }
            SCNXCONTROL(op, (LPARAM)value);
        }
    }
    return 0;
}

int host_main(HINSTANCE, HINSTANCE, LPSTR, int) {
    // "nodevice" first: the commands run also when the scanner is missing.
    bool without = g_argc > 1 && std::string(g_argv[1]) == "nodevice";
    SCNXOPEN(0, 0);
    int16_t rc = SCNXINIT(0);
    if (rc != 0) {
        printf("init %d\n", rc);
        fflush(stdout);
        if (!without) {
            SCNXCLOSE();
            return 2;
        }
    }
    int result = without ? host_run(g_argc - 1, g_argv + 1) : host_run(g_argc, g_argv);
    if (g_report)
        UnhookWindowsHookEx(g_report);
    if (g_ask_help)
        for (int i = 0; i < win_help_count(); i++) {
            WINHELPRECORD rec;
            if (win_help_get(i, &rec))
                printf("help %s %u %u\n", rec.file, rec.command, (unsigned)rec.data);
        }
    SCNXCLOSE();
    return result;
}

} // namespace

int main(int argc, char **argv) {
    g_argc = argc;
    g_argv = argv;
    return win_main(argc, argv, host_main);
}
