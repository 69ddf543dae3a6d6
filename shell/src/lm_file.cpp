// File calls of the memory and message modules over POSIX.
#include "shell/lmfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

int lmf_open(const char *path, int mode) {
    if (!path || !*path)
        return -1;
    int flags = mode == LMF_WRITE ? O_WRONLY : mode == LMF_READWRITE ? O_RDWR : O_RDONLY;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

int lmf_create(const char *path) {
    if (!path || !*path)
        return -1;
    int fd;
    do {
        fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

int32_t lmf_read(int fd, void *buf, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, (char *)buf + done, n - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += (uint32_t)r;
    }
    return (int32_t)done;
}

int32_t lmf_write(int fd, const void *buf, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, (const char *)buf + done, n - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            return -1;
        done += (uint32_t)r;
    }
    return (int32_t)done;
}

int32_t lmf_seek(int fd, int32_t offset, int origin) {
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(fd, offset, whence);
    if (r < 0 || r > INT32_MAX)
        return -1;
    return (int32_t)r;
}

int32_t lmf_size(const char *path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX)
        return -1;
    return (int32_t)st.st_size;
}

int lmf_close(int fd) {
    return ::close(fd) == 0 ? 0 : -1;
}

int lmf_delete(const char *path) {
    return path && ::unlink(path) == 0 ? 0 : -1;
}

int64_t lmf_free_space(const char *path) {
    if (!path)
        return -1;
    std::string dir(path);
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash ? slash : 1);
    struct statvfs vs;
    if (::statvfs(dir.c_str(), &vs) != 0)
        return -1;
    return (int64_t)vs.f_bavail * (int64_t)vs.f_frsize;
}
