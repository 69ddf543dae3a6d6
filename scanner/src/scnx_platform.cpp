// The window-system side of the driver. The driver runs without windows for
// now: there is no focus window, and the preference dialogs are not part of
// this library yet, so opening one changes nothing and counts as Cancel.
#include "scnx_platform.h"

#include <cerrno>
#include <time.h>

HWND scnx_focus_window(void) {
    return nullptr;
}

int16_t scnx_prefs_dialog(HWND) {
    return 2;
}

int16_t scnx_variable_dpi_dialog(HWND) {
    return 2;
}

void scnx_pause_ms(unsigned ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}
