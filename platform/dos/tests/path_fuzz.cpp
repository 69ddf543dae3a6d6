// Fuzz target: DOS paths and wild-card patterns of any content are taken
// apart without faults, and a full path never leaves the drive's root.
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        // A Windows directory of its own, so that no real WIN.INI is written.
        const char *dir = fuzz_folder("pathfuzz");
        if (!dir)
            return 0;
        setenv("MIRVO_WINDIR", dir, 1);
        dos_init();
        ready = true;
    }
    std::string in((const char *)data, size);
    size_t nul = in.find('\0');
    std::string pattern = in.substr(0, nul);
    std::string name = nul == std::string::npos ? "" : in.substr(nul + 1);
    dos_match_name(pattern.c_str(), name.c_str());
    char full[DOS_MAXPATH];
    if (dos_full_path(pattern.c_str(), full, sizeof full) == DOSERR_NONE) {
        fuzz_accepted();
        if (strlen(full) < 3 || full[1] != ':' || full[2] != '\\' || strstr(full, "\\..\\") ||
            (strlen(full) >= 3 && strcmp(full + strlen(full) - 3, "\\..") == 0))
            abort();
    }
    return 0;
}
