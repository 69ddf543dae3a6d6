// LOCAL FILE BACKEND. A small stand-in for the KERNEL file calls and the
// OEM-to-ANSI conversion, used only while the Windows stand-in's own KERNEL
// library is not part of the build; CMake links the real one when it exists.
// A DOS path "Z:\dir\name" names the Linux path "/dir/name"; any other path
// is taken as it stands, with backslashes turned into slashes. As on DOS, a
// file name matches without regard to case.
#include "win/kernel.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string local_path(LPCSTR path) {
    std::string p = path;
    if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
        p.erase(0, 2);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    struct stat st;
    if (stat(p.c_str(), &st) == 0)
        return p;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return p;
    std::string found = p;
    while (struct dirent *e = readdir(d))
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = dir + "/" + e->d_name;
            break;
        }
    closedir(d);
    return found;
}

WORD dos_error(int err) {
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case ENOSPC:
    case EFBIG:
        return 28;
    default:
        return 31;
    }
}

const BYTE oem_to_ansi[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x3F, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x3F, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0xDF, 0x3F, 0x3F, 0x3F, 0x3F, 0xB5, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0xB1, 0x3F, 0x3F, 0x3F, 0x3F, 0xF7, 0x3F, 0xB0, 0x3F, 0xB7, 0x3F, 0x3F, 0xB2, 0x3F, 0xA0,
};

} // namespace

extern "C" {

HFILE OpenFile(LPCSTR path, LPOFSTRUCT of, UINT style) {
    memset(of, 0, sizeof *of);
    of->cBytes = sizeof *of;
    of->fFixedDisk = 1;
    std::string p = local_path(path);
    strncpy(of->szPathName, path, sizeof of->szPathName - 1);
    int flags;
    switch (style & 3) {
    case OF_WRITE:
        flags = O_WRONLY;
        break;
    case OF_READWRITE:
        flags = O_RDWR;
        break;
    default:
        flags = O_RDONLY;
        break;
    }
    if (style & OF_CREATE)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    if (style & OF_EXIST) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            of->nErrCode = dos_error(errno);
            return HFILE_ERROR;
        }
        return 1;
    }
    int fd = open(p.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        of->nErrCode = dos_error(errno);
        return HFILE_ERROR;
    }
    return fd;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
    UINT done = 0;
    while (done < count) {
        ssize_t n = read(file, static_cast<char *>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? done : UINT(-1);
        if (n == 0)
            break;
        done += UINT(n);
    }
    return done;
}

UINT _lwrite(HFILE file, LPCVOID buffer, UINT count) {
    if (count == 0) { // a write of no bytes ends the file here
        off_t pos = lseek(file, 0, SEEK_CUR);
        return pos >= 0 && ftruncate(file, pos) == 0 ? 0 : UINT(-1);
    }
    UINT done = 0;
    while (done < count) {
        ssize_t n = write(file, static_cast<const char *>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done ? done : UINT(-1);
        done += UINT(n);
    }
    return done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t pos = lseek(file, offset, whence);
    if (pos < 0 || pos > LONG_MAX)
        return -1;
    return LONG(pos);
}

HFILE _lclose(HFILE file) { return close(file) == 0 ? 0 : HFILE_ERROR; }

void OemToAnsiBuff(LPCSTR oem, LPSTR ansi, UINT count) {
    for (UINT i = 0; i < count; ++i)
        ansi[i] = char(oem_to_ansi[BYTE(oem[i])]);
}

} // extern "C"
