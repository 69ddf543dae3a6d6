// The table builder's part of the install step: section LRCV of
// MIRVOTLX.INI (in the Windows directory, which WIN.INI already names)
// receives the program directory, the filter and the folders of a project
// folder made beside it, unless the section holds its program directory
// already.
#include "dos/dos.h"
#include "win/windows.h"

#include <cstdio>
#include <string>

extern "C" int rcv_install(const char *program_dir) {
    char windows[DOS_MAXPATH];
    UINT n = GetWindowsDirectory(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows) {
        fprintf(stderr, "lmwsetup: the Windows directory is not known\n");
        return 1;
    }
    std::string dir = windows;
    while (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();
    std::string base = dir.size() > 3 ? dir + "\\" : dir;
    std::string ini = base + "MIRVOTLX.INI";
    char have[8] = {0};
    GetPrivateProfileString("LRCV", "exepath", "", have, sizeof have, ini.c_str());
    if (have[0])
        return 0;
    std::string project = base + "RCVPROJ";
    static const struct {
        const char *key, *folder;
    } folders[] = {
        {"recipes", "RECIPES"}, {"dicts", "DICTS"}, {"data", "DATA"}, {"docs", "DOCS"}, {"import", "IMPORT"}};
    uint8_t attributes = 0;
    if (dos_get_attributes(project.c_str(), &attributes) != 0 && dos_mkdir(project.c_str()) != 0) {
        fprintf(stderr, "lmwsetup: %s could not be made\n", project.c_str());
        return 1;
    }
    bool written = WritePrivateProfileString("LRCV", "exepath", program_dir, ini.c_str()) &&
                   WritePrivateProfileString("LRCV", "filter", "dBASE", ini.c_str()) &&
                   WritePrivateProfileString("LRCV", "3d", "YES", ini.c_str());
    for (const auto &f : folders) {
        std::string path = project + "\\" + f.folder;
        if (dos_get_attributes(path.c_str(), &attributes) != 0 && dos_mkdir(path.c_str()) != 0) {
            fprintf(stderr, "lmwsetup: %s could not be made\n", path.c_str());
            return 1;
        }
        written = written && WritePrivateProfileString("LRCV", f.key, path.c_str(), ini.c_str());
    }
    if (!written) {
        fprintf(stderr, "lmwsetup: %s could not be written\n", ini.c_str());
        return 1;
    }
    printf("%s [LRCV]: exepath=%s project=%s\n", ini.c_str(), program_dir, project.c_str());
    return 0;
}
