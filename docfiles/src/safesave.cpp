// The safe save: a temporary file beside the target, committed and renamed
// over it, with the pending saves kept by handle.
#include "docfiles/safesave.h"

#include <cstdio>
#include <cstring>

#include "docfiles/dfhost.h"
#include "dos/dos.h"

// Lets callers write a file without touching the old one until the new one is complete. Opening
// with mode 0 creates a temporary file and records it in g_saves; the transfer functions mark
// failures there by handle; file_close_checked then either puts the temporary file in the target's
// place or deletes it. Handles without a record are treated as ordinary files. file_error is
// shared by them all, so code that must know about one save relies on its own failed mark.
int file_error = 0;

namespace {

struct PendingSave {
    int handle; // 0: free slot
    int failed; // a transfer of this file failed
    char target[DOS_MAXPATH];
    char temp[DOS_MAXPATH];
};

PendingSave g_saves[SAFE_SAVE_DEPTH];

PendingSave *save_of(int handle) {
    // Free slots hold handle 0, so looking up 0 would otherwise return one of them.
    if (handle <= 0)
        return nullptr;
    for (PendingSave &s : g_saves)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

PendingSave *free_save() {
    for (PendingSave &s : g_saves)
        if (s.handle == 0)
            return &s;
    return nullptr;
}

bool exists(const char *path) {
    uint8_t attributes;
    return dos_get_attributes(path, &attributes) == DOSERR_NONE;
}

// A temporary name beside the target that no file has: the target's name
// with the extension "$00" to "$99", created exclusively.
int create_temp(const char *target, char *temp, int *handle) {
    size_t n = strlen(target);
    const char *name = target;
    for (const char *p = target; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    const char *dot = strrchr(name, '.');
    // The 5 below is ".$00" with its closing zero. "C:\A\BOOK.PUB" has base 9 and gives
    // "C:\A\BOOK.$00"; a dot in a folder name is not taken for the extension.
    size_t base = dot ? (size_t)(dot - target) : n;
    if (base + 5 > DOS_MAXPATH)
        return DOSERR_PATH_NOT_FOUND;
    int err = DOSERR_FILE_EXISTS;
    for (int i = 0; i < 100 && err == DOSERR_FILE_EXISTS; i++) {
        memcpy(temp, target, base);
        snprintf(temp + base, DOS_MAXPATH - base, ".$%02d", i);
        err = dos_create_new(temp, 0, handle);
    }
    return err;
}

void mark_failed(int handle) {
    file_error = 1;
    if (PendingSave *s = save_of(handle))
        s->failed = 1;
}

int fail_save(PendingSave *s) {
    // The alert needs the target's name, so it comes before the slot is cleared. The handle must
    // already be closed here.
    df_host.alert_msg(MSG_NOT_SAVED, s->target, 1);
    dos_delete(s->temp);
    *s = PendingSave{};
    file_error = 1;
    return 0;
}

int begin_save(const char *name, int *created) {
    PendingSave *s = free_save();
    file_error = 0;
    uint8_t attributes = 0;
    int old = dos_get_attributes(name, &attributes) == DOSERR_NONE;
    char backup[DOS_MAXPATH];
    int temp_handle = 0;
    char temp[DOS_MAXPATH];
    // Creating the temporary file is the last test, so a refusal for another reason leaves no file
    // behind. The backup name is built just to prove that it fits, which lets end_save use it
    // without a check.
    if (!s || strlen(name) >= DOS_MAXPATH || !path_backup_name(name, backup, sizeof backup) ||
        (old && (attributes & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY))) ||
        create_temp(name, temp, &temp_handle) != DOSERR_NONE) {
        df_host.alert_msg(MSG_NOT_SAVED, name, 1);
        file_error = 1;
        return -1;
    }
    s->handle = temp_handle;
    s->failed = 0;
    strcpy(s->target, name);
    strcpy(s->temp, temp);
    if (created)
        *created = !old;
    return temp_handle;
}

int end_save(PendingSave *s) {
    // A writer may also mark its own failure in the file-error word; with
    // saves nested, each one's transfers mark it alone.
    int ok = !s->failed && !(file_error && safe_save_pending() == 1);
    // The data is committed before the rename, so that the target's name does not come to stand
    // for contents still unwritten.
    if (ok && dos_commit(s->handle) != DOSERR_NONE)
        ok = 0;
    // Closed even after a failure, as the temporary file is deleted next.
    if (dos_close(s->handle) != DOSERR_NONE)
        ok = 0;
    if (!ok)
        return fail_save(s);
    if (df_keep_backups_on() && exists(s->target)) {
        // The backup is the old file itself under its second name, made
        // before the new one takes the target's name.
        char backup[DOS_MAXPATH];
        path_backup_name(s->target, backup, sizeof backup);
        if (exists(backup))
            dos_delete(backup);
        // If the link fails, the target still has its old contents and the save is given up.
        if (dos_link(s->target, backup) != DOSERR_NONE)
            return fail_save(s);
    }
    if (dos_replace(s->temp, s->target) != DOSERR_NONE)
        return fail_save(s);
    *s = PendingSave{};
    // The word is rebuilt from the saves still pending, so an outer save's failure is not lost
    // when an inner one succeeds.
    file_error = 0;
    for (const PendingSave &other : g_saves)
        if (other.handle && other.failed)
            file_error = 1;
    return 1;
}

} // namespace

// Puts "$" first in the extension: "BOOK.PUB" gives "BOOK.$UB", while "BOOK" and "BOOK." both give
// "BOOK.$". The 3 in the size test covers two added characters and the zero.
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

int file_open_checked(const char *name, int mode) {
    return file_open_created(name, mode, nullptr);
}

int file_open_created(const char *name, int mode, int *created) {
    if (created)
        *created = 0;
    if (mode == 0)
        return begin_save(name, created);
    int handle = -1;
    int err = dos_open(name, DOS_OPEN_READ, &handle);
    // A missing file is created when the caller passes created; without it, the open fails with
    // -1.
    if (err == DOSERR_FILE_NOT_FOUND && created) {
        if (dos_create_new(name, 0, &handle) != DOSERR_NONE)
            return -1;
        *created = 1;
        return handle;
    }
    return err == DOSERR_NONE ? handle : -1;
}

// For a save, returns 0 if the target was not replaced. For another handle it returns 1 even when
// the close fails, and the error shows in file_error.
int file_close_checked(int handle) {
    if (PendingSave *s = save_of(handle))
        return end_save(s);
    if (dos_close(handle) != DOSERR_NONE)
        file_error = 1;
    return 1;
}

// Drops a save without an alert; the target keeps its old contents.
void file_abandon_save(int handle) {
    PendingSave *s = save_of(handle);
    if (!s)
        return;
    dos_close(handle);
    dos_delete(s->temp);
    *s = PendingSave{};
}

// The pointer leads into the slot and holds good until the save ends.
const char *safe_save_target(int handle) {
    PendingSave *s = save_of(handle);
    return s ? s->target : nullptr;
}

int safe_save_pending(void) {
    int n = 0;
    for (const PendingSave &s : g_saves)
        n += s.handle != 0;
    return n;
}

int df_write(int handle, const void *data, uint32_t count) {
    uint32_t done = 0;
    if (count == 0)
        return 1;
    // A short transfer counts as a failure even without an error code.
    if (dos_write(handle, data, count, &done) != DOSERR_NONE || done != count) {
        mark_failed(handle);
        return 0;
    }
    return 1;
}

int df_read(int handle, void *data, uint32_t count) {
    uint32_t done = 0;
    if (dos_read(handle, data, count, &done) != DOSERR_NONE || done != count) {
        mark_failed(handle);
        return 0;
    }
    return 1;
}

int df_seek(int handle, uint32_t position) {
    uint32_t at;
    // dos_seek takes a signed offset, so positions above 0x7FFFFFFF are refused before the cast.
    if (position > 0x7FFFFFFF || dos_seek(handle, (int32_t)position, DOS_SEEK_SET, &at) != DOSERR_NONE ||
        at != position) {
        mark_failed(handle);
        return 0;
    }
    return 1;
}
