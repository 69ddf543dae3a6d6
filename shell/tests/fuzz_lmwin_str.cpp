// Message-file reader against arbitrary files.
#include "shell/lmmsg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string path = "/tmp/fuzz-lmwin-str-" + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    if (msg_file_open(path.c_str())) {
        static const int numbers[] = {0,    1,    100,  163,  164,  1000, 1001,
                                      1100, 1212, 1213, 2000, 2001, 2500, 9999};
        for (int n : numbers) {
            const char *t = msg_text(n);
            if (strlen(t) > 70000)
                __builtin_trap();
        }
    }
    msg_file_close();
    unlink(path.c_str());
    return 0;
}
