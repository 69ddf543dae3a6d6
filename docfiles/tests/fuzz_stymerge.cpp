// Fuzz target: a style sheet merged into the program's DEFAULT.STY, as the
// merge command reads it from an opened file; the questions it asks are
// answered by the quiet host.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "docfiles/dfhost.h"
#include "docfiles/stylesheet.h"
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "render/colour.h"

namespace {

std::string dir;

bool set_up() {
    const char *folder = fuzz_folder("stymerge");
    if (!folder)
        return false;
    dir = std::string(folder) + "/d";
    std::string win = std::string(folder) + "/win";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(win);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_init();
    dos_map_drive(3, dir.c_str());
    df_host_defaults();
    sty_width_loader = [](const char *) { return 1; };
    std::error_code ec;
    std::filesystem::copy_file(MIRVO_DIST_DIR "/DEFAULT.STY", dir + "/DEFAULT.STY", ec);
    return !ec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready)
        abort();
    sty_loaded = 0;
    sty_merge_mode = 0;
    clr_table_init();
    sty_defaults(&sty_sheet);
    if (!sty_load_from("D:\\DEFAULT.STY"))
        abort(); // the program's own style sheet
    FILE *f = fopen((dir + "/IN.STY").c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    int handle = 0;
    if (dos_open("D:\\IN.STY", DOS_OPEN_READ, &handle) != DOSERR_NONE)
        return 0;
    if (sty_load_merge(handle) == 1) {
        fuzz_accepted();
        if (sty_sheet.ntags < 1 || sty_sheet.ntags > STY_MAX_TAGS)
            abort();
    }
    return 0;
}
