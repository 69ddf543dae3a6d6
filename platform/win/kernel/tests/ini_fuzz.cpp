// Fuzz target: INI files of any content are read and rewritten without
// faults, and a written value reads back.
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "win/inifile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string path;
    if (path.empty()) {
        const char *dir = fuzz_folder("inifuzz");
        if (!dir)
            return 0;
        path = std::string(dir) + "/FUZZ.INI";
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    char out[256];
    static const char *sections[] = {"A", "a", "Drives", "", " x "};
    for (const char *s : sections) {
        ini_get_string(path.c_str(), s, "K", "def", out, sizeof out);
        ini_get_string(path.c_str(), s, nullptr, "", out, 7);
        ini_get_int(path.c_str(), s, "n", -1);
    }
    if (!ini_write_string(path.c_str(), "Fuzz", "Key", "Value")) {
        fprintf(stderr, "write failed\n");
        abort();
    }
    fuzz_accepted(); // every file is an INI file: the reader has no first check
    ini_get_string(path.c_str(), "fuzz", "key", "", out, sizeof out);
    // An earlier [Fuzz] section of the input may hold the key; ours is the
    // first Key of the first [Fuzz] section either way.
    if (strcmp(out, "Value") != 0) {
        fprintf(stderr, "read back [%s] from:\n", out);
        fwrite(data, 1, size, stderr);
        abort();
    }
    ini_write_string(path.c_str(), "A", nullptr, nullptr);
    return 0;
}
