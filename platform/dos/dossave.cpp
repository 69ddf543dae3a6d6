// The DOS calls that a safe save rests on: create-new (5Bh), commit (68h),
// a replacing rename that is one step on the disk, a second name for a
// file, the sharing modes of opens between processes, and the fault hook
// that tests use to fail or kill a save at a chosen call.
#include "dos/dos.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- fault injection ----

struct FaultState {
    DOSFAULTHOOK hook = nullptr;
    void *ctx = nullptr;
    bool env_read = false;
    int env_kind = -1;
    long env_at = 0;
    long env_count = 0;
};
FaultState g_fault;

void read_fault_env() {
    g_fault.env_read = true;
    const char *v = getenv("MIRVO_DOS_KILL");
    if (!v || !*v)
        return;
    static const char *const names[] = {"write:", "commit:", "rename:"};
    for (int k = 0; k < 3; k++) {
        size_t n = strlen(names[k]);
        if (strncmp(v, names[k], n) == 0) {
            char *end;
            long at = strtol(v + n, &end, 10);
            if (*end == 0 && at > 0) {
                g_fault.env_kind = k;
                g_fault.env_at = at;
            }
        }
    }
}

// ---- paths ----

int linux_path(const char *path, bool must_exist, std::string &out) {
    char buffer[4096];
    int err = dos_to_linux(path, must_exist ? 1 : 0, buffer, sizeof buffer);
    if (err)
        return err;
    out = buffer;
    return DOSERR_NONE;
}

// The drive letter of a DOS path (its own, or the current one).
int drive_of(const char *path) {
    if (path[0] && path[1] == ':') {
        int c = path[0] & ~0x20;
        return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
    }
    return dos_get_drive();
}

void commit_folder_of(const std::string &file) {
    size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// ---- sharing ----
//
// Each open holds shared locks (open file description locks, so they work
// between the handles of one process as between processes) on marker bytes
// far past any real data: one for each access it has and one for each
// access it denies. An open first looks whether another open holds a
// marker that it conflicts with.
const off_t mark_base = 0x7FFFFF00;
enum { MARK_READS = 0, MARK_WRITES = 1, MARK_DENY_READ = 2, MARK_DENY_WRITE = 3 };

bool marker_held_by_other(int fd, int mark) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = mark_base + mark;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

bool take_marker(int fd, int mark) {
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = mark_base + mark;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

void dos_set_fault_hook(DOSFAULTHOOK hook, void *ctx) {
    g_fault = FaultState{};
    g_fault.hook = hook;
    g_fault.ctx = ctx;
}

int dos_fault(int kind) {
    if (g_fault.hook)
        return g_fault.hook(kind, g_fault.ctx);
    if (!g_fault.env_read)
        read_fault_env();
    if (kind == g_fault.env_kind && ++g_fault.env_count == g_fault.env_at)
        raise(SIGKILL);
    return 0;
}

int dos_create_new(const char *path, int attributes, int *handle) {
    if (!handle || !path)
        return DOSERR_INVALID_FUNCTION;
    *handle = 0;
    std::string target;
    int err = linux_path(path, false, target);
    if (err)
        return err;
    mode_t perm = (attributes & DOS_ATTR_READONLY) ? 0444 : 0666;
    int fd = open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, perm);
    if (fd < 0)
        return errno == EEXIST ? DOSERR_FILE_EXISTS : dos_error_from_errno(errno);
    return dos_handle_adopt(fd, handle);
}

int dos_commit(int handle) {
    int fd = dos_handle_fd(handle);
    if (fd < 0)
        return DOSERR_INVALID_HANDLE;
    if (dos_fault(DOS_FAULT_COMMIT))
        return DOSERR_GENERAL_FAILURE;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return dos_error_from_errno(errno);
    return DOSERR_NONE;
}

int dos_replace(const char *from, const char *to) {
    if (!from || !to)
        return DOSERR_INVALID_FUNCTION;
    if (drive_of(from) != drive_of(to))
        return DOSERR_NOT_SAME_DEVICE;
    std::string a, b;
    int err = linux_path(from, true, a);
    if (err)
        return err;
    if ((err = linux_path(to, false, b)) != DOSERR_NONE)
        return err;
    struct stat st;
    if (stat(b.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return DOSERR_ACCESS_DENIED;
    if (dos_fault(DOS_FAULT_RENAME))
        return DOSERR_GENERAL_FAILURE;
    if (rename(a.c_str(), b.c_str()) != 0)
        return dos_error_from_errno(errno);
    commit_folder_of(b);
    return DOSERR_NONE;
}

int dos_link(const char *from, const char *to) {
    if (!from || !to)
        return DOSERR_INVALID_FUNCTION;
    if (drive_of(from) != drive_of(to))
        return DOSERR_NOT_SAME_DEVICE;
    std::string a, b;
    int err = linux_path(from, true, a);
    if (err)
        return err;
    if ((err = linux_path(to, false, b)) != DOSERR_NONE)
        return err;
    if (link(a.c_str(), b.c_str()) != 0)
        return errno == EEXIST ? DOSERR_FILE_EXISTS : dos_error_from_errno(errno);
    commit_folder_of(b);
    return DOSERR_NONE;
}

int dos_share_take(int fd, int mode) {
    int access = mode & 7;
    int share = mode & 0x70;
    bool reads = access == DOS_OPEN_READ || access == DOS_OPEN_READWRITE;
    bool writes = access == DOS_OPEN_WRITE || access == DOS_OPEN_READWRITE;
    bool deny_read = share == DOS_SHARE_DENY_ALL || share == DOS_SHARE_DENY_READ;
    bool deny_write = share == DOS_SHARE_DENY_ALL || share == DOS_SHARE_DENY_WRITE;
    if ((reads && marker_held_by_other(fd, MARK_DENY_READ)) ||
        (writes && marker_held_by_other(fd, MARK_DENY_WRITE)) ||
        (deny_read && marker_held_by_other(fd, MARK_READS)) ||
        (deny_write && marker_held_by_other(fd, MARK_WRITES)))
        return DOSERR_SHARING_VIOLATION;
    // A file system without such locks shares everything.
    if (reads)
        take_marker(fd, MARK_READS);
    if (writes)
        take_marker(fd, MARK_WRITES);
    if (deny_read)
        take_marker(fd, MARK_DENY_READ);
    if (deny_write)
        take_marker(fd, MARK_DENY_WRITE);
    return DOSERR_NONE;
}
