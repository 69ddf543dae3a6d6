// Services that long operations and the shell share: the progress panel,
// the abort check, opening a file with a retry while another user holds
// it.
#include <strings.h>

#include <cstring>

#include "app_internal.h"
#include "lmwinlib/lmwinlib.h"
#include "shell/lmmsg.h"
#include "win/clock.h"
#include "win/windows.h"

extern "C" {

int16_t net_mode;
int16_t net_sharing = 2;

namespace {

int16_t g_panel_open;
char g_panel_lines[3][128];

void panel_line(int line, const char *text) {
    if (strcasecmp(g_panel_lines[line], text ? text : "") == 0)
        return;
    app_copy(g_panel_lines[line], sizeof g_panel_lines[line], text);
    lmw_progress(1, static_cast<int16_t>(line), g_panel_lines[line]);
}

int try_open(const char *name, int mode) {
    int handle = -1;
    return dos_open(name, mode, &handle) == 0 ? handle : -1;
}

} // namespace

void status_panel(int16_t kind, int16_t operation, int16_t step, const char *file_name) {
    app_zero_stomp_check();
    switch (kind) {
    case 0:
        g_panel_open = static_cast<int16_t>(operation ? operation : 1);
        for (auto &l : g_panel_lines)
            l[0] = 0;
        lmw_progress(0, 0, nullptr);
        panel_line(0, msg_text(1109 + operation));
        panel_line(1, msg_text(1036 + step));
        panel_line(2, file_name ? file_name : "");
        break;
    case 1:
        if (!g_panel_open)
            break;
        panel_line(0, msg_text(1109 + operation));
        panel_line(1, msg_text(1036 + step));
        panel_line(2, file_name ? file_name : "");
        break;
    case 2:
        lmw_progress(2, 0, nullptr);
        g_panel_open = 0;
        break;
    default:
        break;
    }
}

int16_t app_abort_check(void) {
    if (lmw_abort_requested()) {
        app_long_op = 0;
        return 1;
    }
    MSG msg;
    if (PeekMessage(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        // The character of a key comes as a message of its own.
        if (PeekMessage(&msg, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE))
            DispatchMessage(&msg);
    }
    if (app_abort_request) {
        app_abort_request = 0;
        app_long_op = 0;
        return 1;
    }
    return 0;
}

int os_open_retry(const char *name, int mode) {
    if (!net_mode) {
        int h = try_open(name, mode);
        return h < 0 ? 0 : h;
    }
    uint8_t attributes = 0;
    if (dos_get_attributes(name, &attributes) != 0)
        return 0; // no such file: nothing to wait for
    int wanted = mode == DOS_OPEN_READWRITE ? 18 : 32;
    for (;;) {
        // Ten seconds on the platform clock, which does not turn over at
        // midnight; between tries the program waits instead of spinning.
        uint32_t start = win_clock_ms();
        while (win_clock_ms() - start < 10000u) {
            int h = try_open(name, net_sharing == 2 ? 18 : wanted);
            if (h < 0 && net_sharing == 2) {
                net_sharing = 1;
                h = try_open(name, 32);
            }
            if (h >= 0)
                return h;
            if (!win_clock_is_real())
                win_clock_advance(250);
            else
                win_clock_sleep(250);
        }
        if (alert_msg_s(1, 1201, name) == 2)
            return 0;
    }
}

} // extern "C"
