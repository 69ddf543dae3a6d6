// KERNEL file access by handle, over the DOS layer.
#include "dos/dos.h"
#include "win/inifile.h"
#include "win/kernel.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Turns handle-based file calls into DOS layer calls and folds the DOS error codes into
// HFILE_ERROR. The thin wrappers keep no error code; OpenFile stores one in the caller's OFSTRUCT
// when a DOS call it checks fails. OpenFile settles the name first, searching the Windows
// directory where the style allows, then parses, deletes, creates or opens. The full path and file
// time it leaves in the structure feed a later OF_REOPEN or OF_VERIFY.
static_assert(sizeof(OFSTRUCT) == 136, "OFSTRUCT is 136 bytes");
static_assert(offsetof(OFSTRUCT, nErrCode) == 2 && offsetof(OFSTRUCT, reserved) == 4 &&
                  offsetof(OFSTRUCT, szPathName) == 8,
              "OFSTRUCT field offsets");

HFILE _lopen(LPCSTR path, int mode) {
    int handle;
    if (dos_open(path, mode & 0x77, &handle) != DOSERR_NONE)
        return HFILE_ERROR;
    return handle;
}

HFILE _lcreat(LPCSTR path, int attributes) {
    int handle;
    if (dos_create(path, attributes & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), &handle) !=
        DOSERR_NONE)
        return HFILE_ERROR;
    return handle;
}

// A count below the one asked for is still success; only the HFILE_ERROR value cast to UINT marks
// failure.
UINT _lread(HFILE file, LPVOID buffer, UINT count) {
    uint32_t done;
    if (dos_read(file, buffer, count, &done) != DOSERR_NONE)
        return (UINT)HFILE_ERROR;
    return done;
}

UINT _lwrite(HFILE file, LPCVOID buffer, UINT count) {
    uint32_t done;
    if (dos_write(file, buffer, count, &done) != DOSERR_NONE)
        return (UINT)HFILE_ERROR;
    return done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    uint32_t position;
    // A position above INT32_MAX would turn negative as a LONG, so it is reported as an error.
    if (dos_seek(file, offset, origin, &position) != DOSERR_NONE || position > (uint32_t)INT32_MAX)
        return HFILE_ERROR;
    return (LONG)position;
}

HFILE _lclose(HFILE file) {
    return dos_close(file) == DOSERR_NONE ? 0 : HFILE_ERROR;
}

namespace {

bool bare_name(const char *name) {
    return !strpbrk(name, ":\\/");
}

// A file named without a drive or directory is looked for in the current
// directory, then in the Windows directory.
void search_name(const char *name, char *out, size_t size) {
    uint8_t attributes;
    // The name as given is the default result, so every early return below leaves it in out.
    snprintf(out, size, "%s", name);
    if (!bare_name(name) || dos_get_attributes(name, &attributes) == DOSERR_NONE)
        return;
    char dir[PATH_MAX], dos_dir[DOS_MAXPATH];
    if (ini_windows_dir(dir, sizeof dir) < 0 || dos_from_linux(dir, dos_dir, sizeof dos_dir) != DOSERR_NONE)
        return;
    char candidate[DOS_MAXPATH * 2];
    size_t n = strlen(dos_dir);
    snprintf(candidate, sizeof candidate, "%s%s%s", dos_dir, n && dos_dir[n - 1] == '\\' ? "" : "\\", name);
    if (strlen(candidate) < DOS_MAXPATH && dos_get_attributes(candidate, &attributes) == DOSERR_NONE)
        snprintf(out, size, "%s", candidate);
}

} // namespace

HFILE OpenFile(LPCSTR path, LPOFSTRUCT of, UINT style) {
    if (!of)
        return HFILE_ERROR;
    char name[OFS_MAXPATHNAME];
    const char *given = (style & OF_REOPEN) ? of->szPathName : path;
    if (!given || strlen(given) >= sizeof name) {
        of->nErrCode = DOSERR_PATH_NOT_FOUND;
        return HFILE_ERROR;
    }
    // With OF_REOPEN the name lies inside the structure, so it must be copied out before the
    // memset, as must the old time stamp.
    strcpy(name, given);
    BYTE stamp[4];
    memcpy(stamp, of->reserved, sizeof stamp);
    memset(of, 0, sizeof *of);
    of->cBytes = sizeof(OFSTRUCT);
    of->fFixedDisk = 1;

    char chosen[OFS_MAXPATHNAME];
    // A bare name to create, parse or delete is taken as given, so these never reach into the
    // Windows directory.
    if (style & (OF_CREATE | OF_PARSE | OF_DELETE))
        snprintf(chosen, sizeof chosen, "%s", name);
    else
        search_name(name, chosen, sizeof chosen);
    int err = dos_full_path(chosen, of->szPathName, sizeof of->szPathName);
    if (err) {
        of->nErrCode = (WORD)err;
        return HFILE_ERROR;
    }
    if (style & OF_PARSE)
        return 0;
    if (style & OF_DELETE) {
        err = dos_delete(chosen);
        if (err) {
            of->nErrCode = (WORD)err;
            return HFILE_ERROR;
        }
        return 1;
    }
    int handle;
    if (style & OF_CREATE)
        err = dos_create(chosen, 0, &handle);
    else
        err = dos_open(chosen, style & 0x73, &handle);
    if (err) {
        of->nErrCode = (WORD)err;
        return HFILE_ERROR;
    }
    uint16_t date = 0, time = 0;
    dos_get_file_time(handle, &date, &time);
    // Date then time, low byte first: a date of 0x1A2B is stored as 2B 1A. OF_VERIFY compares
    // these four bytes with the ones saved on entry.
    of->reserved[0] = (BYTE)date;
    of->reserved[1] = (BYTE)(date >> 8);
    of->reserved[2] = (BYTE)time;
    of->reserved[3] = (BYTE)(time >> 8);
    if ((style & OF_VERIFY) && memcmp(stamp, of->reserved, sizeof stamp) != 0) {
        // The file changed since the structure was filled.
        dos_close(handle);
        return HFILE_ERROR;
    }
    // The handle returned here is already closed and only tells that the file could be opened.
    if (style & OF_EXIST) {
        dos_close(handle);
        return handle;
    }
    return handle;
}
