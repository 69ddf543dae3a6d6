// Fuzz target: any bytes as a recipe file, read line by line into the model.
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/recipefile.h"

#include "test_dos_path.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int quiet(int16_t, const char *) {
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string file;
    if (file.empty()) {
        const char *folder = fuzz_folder("rfz");
        if (!folder)
            abort();
        setenv("MIRVO_WINDIR", folder, 1);
        file = std::string(folder) + "/F.RCP";
        // The recipe is opened by a DOS name: drive D: is the folder.
        dos_init();
        dos_map_drive(3, folder);
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        RAX_APIINIT(&block, &tlx_db_api);
        ModelInstall();
        TlxSetMessageHandler(quiet);
    }
    FILE *f = fopen(file.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    RecipeReset();
    RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
    RecipeLoad(nullptr, "D:\\F.RCP");
    // A recipe whose stamp line was read and translated got past the
    // system dictionary and the first line.
    const char *stamp = RecipeGetItem(212);
    if (stamp && *stamp)
        fuzz_accepted();
    RecipeReset();
    return 0;
}
