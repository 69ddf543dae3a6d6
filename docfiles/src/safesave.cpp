#include "docfiles/safesave.h"

#include <cstring>

#include "docfiles/dfhost.h"
#include "dos/dos.h"

int file_error = 0;

namespace {
char pending[DOS_MAXPATH]; // target of the save in progress, "" when none
char pending_backup[DOS_MAXPATH];
} // namespace

int path_backup_name(const char *path, char *out, size_t size) {
    size_t n = strlen(path);
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    const char *dot = strrchr(name, '.');
    if (n + 3 > size)
        return 0;
    memcpy(out, path, n + 1);
    if (!dot)
        strcat(out, ".$");
    else if (dot[1] == 0)
        strcat(out, "$");
    else
        out[dot - path + 1] = '$';
    return 1;
}

void safe_save_begin(const char *name) {
    pending[0] = 0;
    file_error = 0;
    if (strlen(name) >= sizeof pending || !path_backup_name(name, pending_backup, sizeof pending_backup))
        return;
    strcpy(pending, name);
    uint8_t attributes;
    if (dos_get_attributes(name, &attributes) == DOSERR_NONE) {
        dos_delete(pending_backup);
        dos_rename(name, pending_backup);
    }
}

int safe_save_end(void) {
    if (!pending[0])
        return 1;
    uint8_t attributes;
    int had_backup = dos_get_attributes(pending_backup, &attributes) == DOSERR_NONE;
    if (file_error) {
        df_host.alert_msg(MSG_NOT_SAVED, pending, 1);
        dos_delete(pending);
        if (had_backup)
            dos_rename(pending_backup, pending);
    } else if (had_backup && !df_keep_backups) {
        dos_delete(pending_backup);
    }
    pending[0] = 0;
    return file_error == 0;
}

int file_open_checked(const char *name, int mode) {
    int handle = -1;
    if (mode == 1) {
        if (dos_open(name, DOS_OPEN_READ, &handle) != DOSERR_NONE)
            return -1;
        return handle;
    }
    safe_save_begin(name);
    if (!pending[0]) {
        file_error = 1;
        return -1;
    }
    if (dos_create(name, 0, &handle) != DOSERR_NONE) {
        file_error = 1;
        safe_save_end();
        return -1;
    }
    return handle;
}

int file_close_checked(int handle) {
    if (dos_close(handle) != DOSERR_NONE)
        file_error = 1;
    return safe_save_end();
}

int df_write(int handle, const void *data, uint32_t count) {
    uint32_t done = 0;
    if (count == 0)
        return 1;
    if (dos_write(handle, data, count, &done) != DOSERR_NONE || done != count) {
        file_error = 1;
        return 0;
    }
    return 1;
}

int df_read(int handle, void *data, uint32_t count) {
    uint32_t done = 0;
    if (dos_read(handle, data, count, &done) != DOSERR_NONE || done != count) {
        file_error = 1;
        return 0;
    }
    return 1;
}

int df_seek(int handle, uint32_t position) {
    uint32_t at;
    if (position > 0x7FFFFFFF || dos_seek(handle, (int32_t)position, DOS_SEEK_SET, &at) != DOSERR_NONE ||
        at != position) {
        file_error = 1;
        return 0;
    }
    return 1;
}
