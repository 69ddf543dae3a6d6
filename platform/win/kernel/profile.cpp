// KERNEL profile strings: WIN.INI and private INI files.
#include "dos/dos.h"
#include "win/inifile.h"
#include "win/kernel.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// WIN.INI in the Windows directory; the DOS layer writes one that maps the
// drives when there is none yet.
bool win_ini(char *out, size_t size) {
    dos_init();
    return ini_windows_file("WIN.INI", out, size) >= 0;
}

// A private INI file: a bare name is in the Windows directory, a name with
// a drive or directory is a DOS path.
bool private_ini(LPCSTR file, char *out, size_t size) {
    if (!file || !*file)
        return false;
    dos_init();
    if (!strpbrk(file, ":\\/"))
        return ini_windows_file(file, out, size) >= 0;
    return dos_to_linux(file, 0, out, size) == DOSERR_NONE;
}

int copy_default(LPCSTR def, LPSTR out, int size) {
    if (!out || size <= 0)
        return 0;
    snprintf(out, size, "%s", def ? def : "");
    return (int)strlen(out);
}

} // namespace

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size) {
    char path[PATH_MAX];
    if (!win_ini(path, sizeof path))
        return copy_default(def, out, size);
    return ini_get_string(path, section, key, def, out, size);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int def) {
    char path[PATH_MAX];
    if (!win_ini(path, sizeof path))
        return (UINT)def;
    return ini_get_int(path, section, key, def);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    char path[PATH_MAX];
    if (!win_ini(path, sizeof path))
        return FALSE;
    return ini_write_string(path, section, key, value) ? TRUE : FALSE;
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size, LPCSTR file) {
    char path[PATH_MAX];
    if (!private_ini(file, path, sizeof path))
        return copy_default(def, out, size);
    return ini_get_string(path, section, key, def, out, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    char path[PATH_MAX];
    if (!private_ini(file, path, sizeof path))
        return (UINT)def;
    return ini_get_int(path, section, key, def);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    char path[PATH_MAX];
    if (!private_ini(file, path, sizeof path))
        return FALSE;
    return ini_write_string(path, section, key, value) ? TRUE : FALSE;
}

UINT GetWindowsDirectory(LPSTR out, UINT size) {
    dos_init();
    char dir[PATH_MAX], dos_dir[DOS_MAXPATH];
    if (ini_windows_dir(dir, sizeof dir) < 0 || dos_from_linux(dir, dos_dir, sizeof dos_dir) != DOSERR_NONE)
        return 0;
    UINT len = (UINT)strlen(dos_dir);
    if (!out || len + 1 > size)
        return len + 1;
    memcpy(out, dos_dir, len + 1);
    return len;
}
