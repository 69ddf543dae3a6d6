// Message-file reader against arbitrary files.
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "shell/lmmsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string folder;
    // The set-up runs once per process. A failed fuzz_folder leaves the string empty, so the next
    // input tries it again.
    if (folder.empty()) {
        const char *tmp = fuzz_folder("fuzz-lmwin-str");
        if (!tmp)
            return 0;
        folder = tmp;
        mkdir((folder + "/win").c_str(), 0755);
        setenv("MIRVO_WINDIR", (folder + "/win").c_str(), 1);
        dos_init();
        dos_map_drive(3, folder.c_str());
    }
    std::string path = folder + "/FUZZ.STR";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    // The file is written through the host path and opened on D:, the drive that number 3 stands
    // for.
    if (msg_file_open("D:\\FUZZ.STR")) {
        fuzz_accepted();
        static const int numbers[] = {0,    1,    100,  163,  164,  1000, 1001,
                                      1100, 1212, 1213, 2000, 2001, 2500, 9999};
        for (int n : numbers) {
            const char *t = msg_text(n);
            // A message that runs past 70000 bytes traps, which the fuzzer records as a crash.
            if (strlen(t) > 70000)
                __builtin_trap();
        }
    }
    msg_file_close();
    unlink(path.c_str());
    return 0;
}
