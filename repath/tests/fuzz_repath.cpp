// Fuzz target: chapter files and style sheets as repath reads them. The
// first byte chooses which file the rest is: 0 the chapter (beside the
// sample style sheet), 1 the style sheet (beside the sample chapter). The
// program runs on them in a folder of its own, as "repath DEMO" would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_accept.h"
#include "fuzz_folder.h"

// The program itself, its entry point under another name.
#define main repath_entry
#include "../repath.cpp"
#undef main

namespace {

std::string dir;
std::vector<uint8_t> sample_chapter, sample_style;

std::vector<uint8_t> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        abort();
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const std::string &name, const uint8_t *data, size_t size) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

bool set_up() {
    const char *folder = fuzz_folder("repathfz");
    if (!folder)
        return false;
    dir = std::string(folder) + "/work";
    std::string win = std::string(folder) + "/win";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(win);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_init();
    dos_map_drive(3, dir.c_str());
    dos_set_drive(3);
    sample_chapter = slurp(MIRVO_SOURCE_DIR "/samples/copied-chapter/DEMO.CHP");
    sample_style = slurp(MIRVO_SOURCE_DIR "/samples/copied-chapter/DEMO.STY");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready || size < 1)
        return 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
    if (data[0] == 0) {
        put("DEMO.CHP", data + 1, size - 1);
        put("DEMO.STY", sample_style.data(), sample_style.size());
    } else {
        put("DEMO.CHP", sample_chapter.data(), sample_chapter.size());
        put("DEMO.STY", data + 1, size - 1);
    }
    // What the program says goes nowhere.
    fflush(stdout);
    int saved = dup(1);
    FILE *null = fopen("/dev/null", "w");
    if (null) {
        dup2(fileno(null), 1);
        fclose(null);
    }
    char arg0[] = "repath", arg1[] = "DEMO";
    char *argv[] = {arg0, arg1, nullptr};
    int r = repath_entry(2, argv);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (r == 0)
        fuzz_accepted();
    return 0;
}
