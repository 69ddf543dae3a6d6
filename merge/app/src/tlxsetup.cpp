// The merge program's part of the install step: WIN.INI names the folder
// of MIRVOTLX.INI (the Windows directory), and a missing MIRVOTLX.INI is
// written with the program directory and the folders of a project folder
// that is made beside it.
#include "dos/dos.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>
#include <string>

// Records the Windows directory in WIN.INI, then leaves an existing MIRVOTLX.INI untouched and
// returns success. Otherwise it makes the project folder with five subfolders and writes their
// paths and the program directory to the new file. It returns 0 on success and 1 after a message
// on stderr.
extern "C" int tlx_install(const char *program_dir) {
    char windows[DOS_MAXPATH];
    UINT n = GetWindowsDirectory(windows, sizeof windows);
    // When the buffer is too small the call returns the size it needs, so a result of sizeof
    // windows or more means no usable path.
    if (n == 0 || n >= sizeof windows) {
        fprintf(stderr, "lmwsetup: the Windows directory is not known\n");
        return 1;
    }
    std::string dir = windows;
    while (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();
    if (!WriteProfileString("MirvoGraphics4", "MTLXIniDir", dir.c_str())) {
        fprintf(stderr, "lmwsetup: WIN.INI could not be written\n");
        return 1;
    }
    printf("[MirvoGraphics4] MTLXIniDir=%s\n", dir.c_str());
    std::string base = dir.size() > 3 ? dir + "\\" : dir;
    std::string ini = base + "MIRVOTLX.INI";
    OFSTRUCT of;
    if (OpenFile(ini.c_str(), &of, OF_EXIST) != HFILE_ERROR)
        return 0;
    std::string project = base + "TLXPROJ";
    static const struct {
        const char *key, *folder;
    } folders[] = {
        {"recipes", "RECIPES"}, {"data", "DATA"}, {"docs", "DOCS"}, {"dicts", "DICTS"}, {"index", "INDEX"}};
    uint8_t attributes = 0;
    // Making the folder is tried only when its attributes cannot be read, so one that exists is
    // reused.
    if (dos_get_attributes(project.c_str(), &attributes) != 0 && dos_mkdir(project.c_str()) != 0) {
        fprintf(stderr, "lmwsetup: %s could not be made\n", project.c_str());
        return 1;
    }
    bool written = WritePrivateProfileString("LTLX4", "exepath", program_dir, ini.c_str()) &&
                   WritePrivateProfileString("LTLX4", "project", project.c_str(), ini.c_str());
    for (const auto &f : folders) {
        std::string path = project + "\\" + f.folder;
        if (dos_get_attributes(path.c_str(), &attributes) != 0 && dos_mkdir(path.c_str()) != 0) {
            fprintf(stderr, "lmwsetup: %s could not be made\n", path.c_str());
            return 1;
        }
        // After a failed write the remaining keys are skipped, but the folders are still made; the
        // failure is reported once after the loop.
        written = written && WritePrivateProfileString("LTLX4", f.key, path.c_str(), ini.c_str());
    }
    if (!written) {
        fprintf(stderr, "lmwsetup: %s could not be written\n", ini.c_str());
        return 1;
    }
    printf("%s: exepath=%s project=%s\n", ini.c_str(), program_dir, project.c_str());
    return 0;
}
