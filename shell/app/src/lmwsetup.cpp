// Installs LMWIN for the current Windows directory: the WIN.INI entry that
// names the directory of MIRVOLM.INI, which is the program's own.
#include <cstdio>
#include <cstring>

#include "win/headless.h"
#include "win/windows.h"

// The merge program's part (merge/app/src/tlxsetup.cpp).
extern "C" int tlx_install(const char *program_dir);
// The table builder's part (tablebuild/app/src/rcvsetup.cpp).
extern "C" int rcv_install(const char *program_dir);

namespace {

int setup_main(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[260];
    if (GetModuleFileName(nullptr, path, sizeof path) <= 0) {
        fprintf(stderr, "lmwsetup: the program directory is not known\n");
        return 1;
    }
    path[sizeof path - 1] = 0;
    char *cut = strrchr(path, '\\');
    if (!cut) {
        fprintf(stderr, "lmwsetup: the program directory is not known\n");
        return 1;
    }
    if (cut == path + 2)
        cut[1] = 0;
    else
        *cut = 0;
    if (!WriteProfileString("MirvoGraphics4", "MlmIniDir", path)) {
        fprintf(stderr, "lmwsetup: WIN.INI could not be written\n");
        return 1;
    }
    printf("[MirvoGraphics4] MlmIniDir=%s\n", path);
    // The entity library's table engine keeps its network files in the
    // program directory.
    if (!WriteProfileString("Paradox Engine", "NetNamePath", path)) {
        fprintf(stderr, "lmwsetup: WIN.INI could not be written\n");
        return 1;
    }
    int r = tlx_install(path);
    return r != 0 ? r : rcv_install(path);
}

} // namespace

int main(int argc, char **argv) {
    return win_main(argc, argv, setup_main);
}
