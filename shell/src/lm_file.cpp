// File calls of the memory and message modules over the DOS layer.
#include "shell/lmfile.h"

#include "dos/dos.h"

// Wraps the DOS calls so that one return value carries both result and failure, with -1 for
// failure. Reads report a short count as success, while a short write counts as a failure. The
// size query opens and closes a handle of its own, so it needs only a path.
int lmf_open(const char *path, int mode) {
    int h = -1;
    if (!path || !*path || dos_open(path, mode, &h) != DOSERR_NONE)
        return -1;
    return h;
}

int lmf_create(const char *path) {
    int h = -1;
    if (!path || !*path || dos_create(path, 0, &h) != DOSERR_NONE)
        return -1;
    return h;
}

int32_t lmf_read(int fd, void *buf, uint32_t n) {
    uint32_t done = 0;
    // The count is returned as a signed 32-bit value, so larger requests are refused before the
    // read.
    if (n > INT32_MAX || dos_read(fd, buf, n, &done) != DOSERR_NONE)
        return -1;
    return (int32_t)done;
}

int32_t lmf_write(int fd, const void *buf, uint32_t n) {
    uint32_t done = 0;
    if (n > INT32_MAX || dos_write(fd, buf, n, &done) != DOSERR_NONE || done != n)
        return -1;
    return (int32_t)done;
}

int32_t lmf_seek(int fd, int32_t offset, int origin) {
    uint32_t pos = 0;
    if (dos_seek(fd, offset, origin, &pos) != DOSERR_NONE || pos > INT32_MAX)
        return -1;
    return (int32_t)pos;
}

int32_t lmf_size(const char *path) {
    int h = lmf_open(path, LMF_READ);
    if (h < 0)
        return -1;
    // Origin 2 seeks from the end of the file, so the resulting position is the file's length.
    int32_t size = lmf_seek(h, 0, 2);
    dos_close(h);
    return size;
}

int lmf_close(int fd) {
    return dos_close(fd) == DOSERR_NONE ? 0 : -1;
}

int lmf_delete(const char *path) {
    return path && dos_delete(path) == DOSERR_NONE ? 0 : -1;
}

int64_t lmf_free_space(const char *path) {
    int drive = 0; // the current drive
    if (path && path[0] && path[1] == ':') {
        char c = path[0];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
        if (c < 'A' || c > 'Z')
            return -1;
        // Drives count from 1, so "C:" gives 3 and 0 stays free for the current drive.
        drive = c - 'A' + 1;
    }
    DOSDISKFREE df;
    if (dos_free_space(drive, &df) != DOSERR_NONE)
        return -1;
    return df.free_bytes > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)df.free_bytes;
}
