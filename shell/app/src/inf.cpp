// The settings file LMWIN.INF: a byte image of the 2050-byte settings area,
// read at start-up and written at exit after a clean start.
#include <cstring>

#include "app_internal.h"
#include "bindings/aes.h"
#include "edit/edit.h"
#include "shell/lmalert.h"

extern "C" {

uint8_t app_inf[INF_BYTES];

namespace {

const int kStylePath = 50, kStylePathBytes = 96;
const int kTitle = 146, kTitleBytes = 64;
const int kDevices = 1370;
const char kTitleText[] = " Mirvo Lumatra ";

const char *inf_path(void) {
    return app_sw.inf_path[0] ? app_sw.inf_path : app_paths[PATH_INF];
}

void put_title(void) {
    memset(app_inf + kTitle, 0, kTitleBytes);
    memcpy(app_inf + kTitle, kTitleText, sizeof kTitleText - 1);
}

void device_names(bool all) {
    for (int i = 0; i < 6; i++) {
        uint8_t *name = app_inf + kDevices + 4 * i;
        if (all || name[0] == 0) {
            memset(name, 0, 4);
            memcpy(name, app_sw.screen_driver, strnlen(app_sw.screen_driver, 4));
        }
    }
}

} // namespace

uint16_t inf_word(int offset) {
    if (offset < 0 || offset + 1 >= INF_BYTES)
        return 0;
    return static_cast<uint16_t>(app_inf[offset] | (app_inf[offset + 1] << 8));
}

void inf_set_word(int offset, uint16_t value) {
    if (offset < 0 || offset + 1 >= INF_BYTES)
        return;
    app_inf[offset] = static_cast<uint8_t>(value);
    app_inf[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void cfg_inf_defaults(void) {
    memset(app_inf, 0, sizeof app_inf);
    inf_set_word(2, 0x0001);                       // rulers shown
    inf_set_word(2042, static_cast<uint16_t>(-2)); // whole page
    app_inf[33] = 2;                               // double-click speed
    put_title();
}

int32_t cfg_inf_read(void) {
    cfg_inf_defaults();
    int32_t got = 0;
    int handle = os_open_retry(inf_path(), DOS_OPEN_READ);
    if (handle > 0) {
        uint32_t done = 0;
        if (dos_read(handle, app_inf, INF_BYTES, &done) == 0)
            got = static_cast<int32_t>(done);
        dos_close(handle);
    }
    if (got > 16) {
        // Strings taken from the file always end inside their fields.
        app_inf[kStylePath + kStylePathBytes - 1] = 0;
        device_names(false);
    } else {
        memset(app_inf + kStylePath, 0, kStylePathBytes);
        app_copy(reinterpret_cast<char *>(app_inf + kStylePath), kStylePathBytes, app_paths[PATH_STYLE]);
        device_names(true);
    }
    inf_set_word(2, static_cast<uint16_t>(inf_word(2) | 0x0100));
    if (inf_word(2036) == 0)
        inf_set_word(2036, static_cast<uint16_t>(app_sw.ems_request > 0 ? app_sw.ems_request : 9));
    if (inf_word(2034) == 0)
        inf_set_word(2034, 2);
    put_title();
    // The program options word: keep-backups and the warnings switches.
    g_shell_flags.program_flags = inf_word(4);
    evnt_dclick(app_inf[33], 1);
    ruler_set_units();
    app_log("settings file: %d bytes", got);
    return got;
}

int cfg_inf_write(int16_t start_code) {
    // The editing mode stays from one run to the next.
    if (ed_mode >= EDITMODE_FRAME && ed_mode <= EDITMODE_TABLE)
        inf_set_word(0, static_cast<uint16_t>(ed_mode));
    // The keep-backups bit is the program's; the null-area check is never kept.
    uint16_t options = static_cast<uint16_t>((inf_word(4) & ~PFLAG_KEEP_BACKUPS) |
                                             (g_shell_flags.program_flags & PFLAG_KEEP_BACKUPS));
    inf_set_word(4, static_cast<uint16_t>(options & ~0x2000u));
    if (start_code != 0)
        return 0;
    // Written beside the file under a temporary name, then put in its place,
    // so a failed write never leaves a truncated settings file.
    const char *path = inf_path();
    char temp[DOS_MAXPATH];
    app_copy(temp, sizeof temp, path);
    char *dot = strrchr(temp, '.');
    char *name = strrchr(temp, '\\');
    if (dot && (!name || dot > name) && strlen(dot) >= 2)
        dot[1] = '$';
    else
        app_copy(temp + strlen(temp), static_cast<uint32_t>(sizeof temp - strlen(temp)), ".$");
    int handle = -1;
    if (dos_create(temp, 0, &handle) != 0)
        return 0;
    uint32_t done = 0;
    int r = dos_write(handle, app_inf, INF_BYTES, &done);
    int c = dos_close(handle);
    if (r != 0 || c != 0 || done != INF_BYTES) {
        dos_delete(temp);
        return 0;
    }
    dos_delete(path);
    if (dos_rename(temp, path) != 0) {
        dos_delete(temp);
        return 0;
    }
    app_log("settings file written");
    return 1;
}

} // extern "C"
