// Preferences of the INI file.
#include "tlx/options.h"

#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// While this is nonzero, OptLoadAll insists on an existing INI file, clears out the setup
// directory and leaves the filter unselected.
int16_t tlx_splash_up = 0;
uint32_t tlx_dm_manager = 0;

namespace {

const char section[] = "LTLX4"; // string 784

} // namespace

extern "C" {

// Returns the length written to buffer, or 0 with an empty buffer when the key is missing, too
// long or fails to normalize.
int16_t OptGetDirectory(const char *key, char *buffer) {
    char text[OPT_DIR_SIZE + 16] = {0};
    buffer[0] = 0;
    GetPrivateProfileString(section, key, "", text, OPT_DIR_SIZE, tlx_ini_path);
    if (!text[0] || strlen(text) >= DOS_MAXPATH)
        return 0;
    char dir[DOS_MAXPATH + 16];
    snprintf(dir, sizeof dir, "%s", text);
    int16_t n = QfsNormalizeDir(dir);
    // The 2 leaves room for the added backslash and the terminator.
    if (n <= 0 || n + 2 > OPT_DIR_SIZE)
        return 0;
    // A root such as "C:\" already ends in its backslash. A normalized "C:\DATA" gains one and
    // returns 8.
    if (n > 3) {
        dir[n++] = '\\';
        dir[n] = 0;
    }
    memcpy(buffer, dir, (size_t)n + 1);
    return n;
}

void OptRemoveSetupDir(void) {
    char windows[DOS_MAXPATH];
    UINT n = GetWindowsDirectory(windows, sizeof windows);
    // The call returns 0 on failure and the needed size when the buffer is too small, so both
    // cases stop here.
    if (n < 3 || n >= sizeof windows)
        return;
    std::string dos = windows;
    if (dos.size() > 3 && dos.back() != '\\')
        dos += '\\';
    dos += "tlxsetup";
    char host[4096];
    if (dos_to_linux(dos.c_str(), 1, host, sizeof host) != 0)
        return;
    struct stat st;
    // lstat does not follow links, so a symbolic link in place of the directory is left alone.
    if (lstat(host, &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    DIR *d = opendir(host);
    while (dirent *e = d ? readdir(d) : nullptr) {
        std::string path = std::string(host) + "/" + e->d_name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            unlink(path.c_str());
    }
    if (d)
        closedir(d);
    // rmdir removes just an empty directory, so one that still holds subdirectories or links
    // stays.
    rmdir(host);
}

int16_t OptLoadAll(void) {
    if (tlx_splash_up) {
        // A missing INI file returns 0 before the recipe or the dictionary manager has been
        // touched.
        OFSTRUCT of;
        if (OpenFile(tlx_ini_path, &of, OF_EXIST) == HFILE_ERROR)
            return 0;
        OptRemoveSetupDir();
    }
    RecipeReset();
    bool had_manager = tlx_dm_manager != 0;
    // The manager is closed here and reopened at the end, because its directory, item 205, may
    // change in between.
    if (had_manager) {
        DmClose(tlx_dm_manager);
        tlx_dm_manager = 0;
    }
    RecipeSetItem(227, "Recipes");
    RecipeSetItem(228, "*.rcp");
    RecipeSetItem(229, "");
    char dir[OPT_DIR_SIZE];
    OptGetDirectory("exepath", dir);
    RecipeSetItem(225, dir);
    static const struct {
        int16_t item;
        const char *key;
    } prefs[] = {{207, "filter"}, {208, "processing"}, {209, "records"}};
    for (const auto &p : prefs) {
        char text[32];
        GetPrivateProfileString("prefs", p.key, "", text, sizeof text, tlx_ini_path);
        RecipeSetItem(p.item, text);
    }
    if (!*RecipeGetItem(213) && !tlx_splash_up && *RecipeGetItem(207))
        FltSelect(RecipeGetItem(207));
    static const char *const dirs[] = {"project", "recipes", "data", "docs", "dicts", "index"};
    // Items 201 to 206 follow the order of the names, so "dicts" at index 4 sets item 205. A key
    // without a usable directory leaves its item as RecipeReset left it.
    for (int16_t i = 0; i < 6; i++) {
        if (OptGetDirectory(dirs[i], dir) > 0)
            RecipeSetItem((int16_t)(201 + i), dir);
    }
    RecipeSetItem(215, RecipeGetItem(206));
    RecipeSetItem(214, RecipeGetItem(205));
    if (had_manager)
        tlx_dm_manager = DmOpen(tlx_db_api, RecipeGetItem(205), nullptr);
    // Cleared last, so that the settings made above do not count as changes to the recipe.
    tlx_recipe_changed = 0;
    return 1;
}

} // extern "C"
