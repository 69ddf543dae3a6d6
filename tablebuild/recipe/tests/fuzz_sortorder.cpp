// Fuzz target: the table builder's sort-order file ANSI.SRT, read from the
// program directory into the case table, which then changes texts to
// capitals; its message boxes answer their default button.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "rcv/sortorder.h"

namespace {

std::string dir;

bool set_up() {
    const char *folder = fuzz_folder("s"); // a name that fits 8.3
    if (!folder)
        return false;
    dir = folder;
    std::filesystem::create_directories(dir + "/win");
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    // Drive D:, so that opening the file looks through no other folder.
    dos_init();
    dos_map_drive(3, dir.c_str());
    RcvSetHost(nullptr);
    RcvSetProgramDir("D:\\");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready)
        abort();
    FILE *f = fopen((dir + "/ANSI.SRT").c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    RcpReset();
    if (SrtReadSortFile() == 1)
        fuzz_accepted();
    char text[257];
    for (int c = 0; c < 256; c++)
        text[c] = static_cast<char>(c == 0 ? ' ' : c);
    text[256] = 0;
    SrtUpper(text);
    if (strlen(SrtCloseDownText()) > 255)
        abort(); // the closing text is read from one line
    return 0;
}
