// Fuzz target: the program's settings as it reads them at start-up. The
// first byte chooses the reader, the rest is its input:
//   0  the settings file LMWIN.INF (cfg_inf_read)
//   1  MIRVOLM.INI, found through WIN.INI (cfg_read_ini)
//   2  the command tail with its path switches (app_scan_switches)
//   3  HYPHEXPT.DIC beside the program's HYPHUSER.DIC (hyph_init)
//   4  HYPHUSER.DIC beside the program's HYPHEXPT.DIC
// Messages and alerts are answered at once by the recorder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "lmwin/app.h"
#include "shell/lmalert.h"

namespace {

std::string dir;

void put(const std::string &name, const uint8_t *data, size_t size) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

void copy_program_file(const char *name) {
    std::error_code ec;
    std::filesystem::copy_file(std::string(MIRVO_DIST_DIR) + "/" + name, dir + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        abort();
}

bool set_up() {
    const char *folder = fuzz_folder("lmsettings");
    if (!folder)
        return false;
    dir = std::string(folder) + "/c";
    std::string win = std::string(folder) + "/win";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(win);
    // WIN.INI names the folder of MIRVOLM.INI, as the installer writes it.
    FILE *f = fopen((win + "/WIN.INI").c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "[Drives]\r\nC=%s\r\n[MirvoGraphics4]\r\nMlmIniDir=C:\\\r\n", dir.c_str());
    fclose(f);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_init();
    alert_rec_install();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready)
        abort();
    if (size < 1)
        return 0;
    const uint8_t *in = data + 1;
    size_t n = size - 1;
    alert_rec_clear();
    app_switches_reset(16);
    cfg_default_paths();
    switch (data[0]) {
    case 0:
        put("LMWIN.INF", in, n);
        strcpy(app_sw.inf_path, "C:\\LMWIN.INF");
        if (cfg_inf_read() > 16)
            fuzz_accepted();
        break;
    case 1:
        put("MIRVOLM.INI", in, n);
        if (cfg_read_ini())
            fuzz_accepted();
        break;
    case 2: {
        std::vector<char> tail(in, in + n);
        tail.push_back(0);
        if (app_scan_switches(tail.data(), static_cast<uint32_t>(tail.size())) >= 0)
            fuzz_accepted();
        app_drive_vectors();
        break;
    }
    case 3:
    case 4: {
        const bool expt = data[0] == 3;
        put(expt ? "HYPHEXPT.DIC" : "HYPHUSER.DIC", in, n);
        copy_program_file(expt ? "HYPHUSER.DIC" : "HYPHEXPT.DIC");
        strcpy(app_paths[PATH_HYPHEXPT], "C:\\HYPHEXPT.DIC");
        strcpy(app_paths[PATH_HYPHUSER], "C:\\HYPHUSER.DIC");
        strcpy(app_paths[PATH_HYPH1], "C:\\*.WH1");
        strcpy(app_paths[PATH_HYPH2], "C:\\*.WH2");
        hyph_init();
        const int list = expt ? 0 : 1;
        if (hyph_exc_count(list) > 0)
            fuzz_accepted();
        // Every word lies inside the text and is ended there.
        for (int i = 0; i < hyph_exc_count(list); i++)
            if (strlen(hyph_exc_word(list, i)) > n)
                abort();
        hyph_term();
        break;
    }
    default:
        break;
    }
    return 0;
}
