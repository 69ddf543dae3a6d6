// File access of the shell's memory and message modules: open, create,
// read, write, seek, close and delete by path. Paths are DOS paths (drive
// letters, backslashes, OEM set), carried out by the DOS layer. Handles are
// the DOS layer's; -1 means failure. A short transfer is reported as such.
#pragma once

#include <cstdint>

#define LMF_READ 0
#define LMF_WRITE 1
#define LMF_READWRITE 2

int lmf_open(const char *path, int mode);               // -1 when it cannot be opened
int lmf_create(const char *path);                       // created or emptied, read/write
int32_t lmf_read(int fd, void *buf, uint32_t n);        // bytes read, -1 on error
int32_t lmf_write(int fd, const void *buf, uint32_t n); // bytes written, -1 on error
int32_t lmf_seek(int fd, int32_t offset, int origin);   // origin 0/1/2; new position or -1
int32_t lmf_size(const char *path);                     // -1 when missing
int lmf_close(int fd);                                  // 0 or -1
int lmf_delete(const char *path);                       // 0 or -1
// Free bytes on the drive of the path; -1 unknown.
int64_t lmf_free_space(const char *path);
