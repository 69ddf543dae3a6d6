// Fuzz target: the IMG writer's input, a packed bitmap of any bytes,
// written to a file of a temporary drive.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "render/pic.h"
#include "shell/lmalert.h"
#include "win/memory.h"
#include "fuzz_accept.h"

// Copies the input into a moveable global block and passes it to the IMG writer with nothing but
// its size checked. The temporary folder, its drive and the alert recorder are set up on the first
// input and kept for the later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        char tmpl[] = "/tmp/fuzzdib_XXXXXX";
        if (!mkdtemp(tmpl))
            return 0;
        std::string dir = tmpl;
        std::filesystem::create_directories(dir + "/win");
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        dos_init();
        dos_map_drive(3, dir.c_str());
        alert_rec_install(0);
        // The exit handler has no captures, so it needs a static copy of the path.
        static std::string folder = dir;
        std::atexit([] {
            dos_reset();
            std::filesystem::remove_all(folder);
        });
        ready = true;
    }
    if (size == 0 || size > 1 << 20)
        return 0;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (DWORD)size);
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    if (img_write_from_dib(h, "D:\\FUZZ.IMG") == 1)
        fuzz_accepted();
    GlobalFree(h);
    // Alerts raised by one input must not pile up over the next.
    alert_rec_clear();
    return 0;
}
