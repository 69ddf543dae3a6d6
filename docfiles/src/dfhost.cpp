#include "docfiles/dfhost.h"
#include "shell/lmalert.h"

#include <cstring>
#include <strings.h>

#include "dos/dos.h"
#include "lmwinlib/charset.h"
#include "shell/lmmsg.h"

namespace {

// Messages by number from the message file, shown through the shell.
int shell_alert(int n, const char *arg, int def) {
    return arg ? alert_msg_s(def, n, arg) : alert_msg(def, n);
}
// Until the window library is there, its printer width table is the
// ENVIRON.WID of the program directory: asked for its own table it
// accepts; handed another path with READWID it reads it back; asked to
// write its table under a path it copies ENVIRON.WID there.
int environ_library(const char *path, READWIDPROC readwid, int) {
    if (!path)
        return 1;
    if (readwid)
        return readwid() != 0;
    if (strcasecmp(path, DF_PROGRAM_WID) == 0)
        return 0;
    int in = -1, out = -1;
    if (dos_open(DF_PROGRAM_WID, DOS_OPEN_READ, &in) != DOSERR_NONE)
        return 0;
    int ok = dos_create(path, 0, &out) == DOSERR_NONE;
    static uint8_t buffer[16384];
    for (uint32_t n = 0, done = 0; ok;) {
        ok = dos_read(in, buffer, sizeof buffer, &n) == DOSERR_NONE;
        if (!ok || n == 0)
            break;
        ok = dos_write(out, buffer, n, &done) == DOSERR_NONE && done == n;
    }
    dos_close(in);
    if (out >= 0 && dos_close(out) != DOSERR_NONE)
        ok = 0;
    if (!ok && out >= 0)
        dos_delete(path);
    return ok;
}
int dialog_ok(const char *) {
    return 1;
}
// The window library's conversions between the program's set and the
// OEM set of DOS names.
void to_oem_set(char *text, int n) {
    for (int i = 0; i < n && text[i]; i++)
        text[i] = (char)lmw_cs_prog_to_oem((uint8_t)text[i]);
}
void from_oem_set(char *text, int n) {
    for (int i = 0; i < n && text[i]; i++)
        text[i] = (char)lmw_cs_oem_to_prog((uint8_t)text[i]);
}
int no_choice(const char *, int, char *) {
    return 0;
}
int no_environment(char *, int) {
    return 0;
}
void nothing(void) {}

} // namespace

DFHOST df_host = {shell_alert,  environ_library, dialog_ok,      to_oem_set,
                  from_oem_set, no_choice,       no_environment, nothing};
int df_startup_flag = 0;
int df_style_changed = 0;
int df_chapter_changed = 0;
int df_chapter_recompose = 0;

int df_keep_backups_on(void) {
    return (g_shell_flags.program_flags & PFLAG_KEEP_BACKUPS) != 0;
}

void df_set_keep_backups(int on) {
    if (on)
        g_shell_flags.program_flags |= PFLAG_KEEP_BACKUPS;
    else
        g_shell_flags.program_flags &= (uint16_t)~PFLAG_KEEP_BACKUPS;
}

void df_host_defaults(void) {
    df_host = DFHOST{shell_alert,  environ_library, dialog_ok,      to_oem_set,
                     from_oem_set, no_choice,       no_environment, nothing};
}
