// Style names read from arbitrary files by the output filter.
#include "dos/dos.h"
#include "win/headless.h"
#include "win/module.h"
#include "win/windows.h"

#include "fuzz_accept.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
// Writes each fuzz input to one file and lets the filter's FltTagPalInitEx read style names from
// it into a list box. Folder, library and list are set up on the first input and kept for the
// later ones; the folder is removed at exit.
std::string folder;
void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static HINSTANCE module = nullptr;
    static std::string path;
    static HWND list = nullptr;
    if (!module) {
        char tmpl[] = "/tmp/pfXXXXXX";
        if (!mkdtemp(tmpl))
            return 0;
        folder = tmpl;
        atexit(remove_folder);
        setenv("MIRVO_WINDIR", tmpl, 1);
        dos_reset();
        win_headless_reset();
        path = std::string(tmpl) + "/S.PT4";
        module = LoadLibrary(MIRVO_DIST_DIR "/DBX1PAGE.FLT");
        list = CreateWindow("LISTBOX", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    auto tagpal = (int16_t(*)(HWND, const char *))GetProcAddress(module, "FltTagPalInitEx");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || !tagpal)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    // Names from the input before would make the filter answer 1 for a file without names, so the
    // list is emptied first.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    if (tagpal(list, ("Z:" + path).c_str()) == 1)
        fuzz_accepted();
    return 0;
}
