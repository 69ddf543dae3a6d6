// The File commands of recipes, the temporary copy and the kept indexes.
#include "dos/dos.h"
#include "tlx/joins.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Runs the New, Open, Save and Save As commands on the recipe in memory, and keeps its join index
// files on disk under the recipe's name. New and Open first pass through RecipeQuerySave, where a
// cancel or a failed save stops them. The save commands write the recipe first and only then call
// RecipeKeepIndexes, which renames the working indexes after it. tlx_recipe_changed tells whether
// a save is due, and item 224 holds the current path. RecipeSaveTemp must run before
// RecipeRestoreTemp, which finds the copy through item 200.
int16_t tlx_recipe_untitled = 1;

namespace {

int16_t build_working_indexes() {
    return DbBuildJoinIndexes(1);
}

} // namespace

int16_t (*tlx_build_join_indexes)(void) = build_working_indexes;

namespace {

// One shared request: each RecipeFileDialog call overwrites it, so an answer must be used before
// the next call.
QFSREQUEST request;
char file_buffer[260];

// The base name of a recipe path: its file name without extension.
std::string base_name(const char *path) {
    std::string p = path;
    size_t cut = p.find_last_of("\\/:");
    // Both separators and a drive colon end the directory part: "C:\RCP\SALES.RCP" gives "SALES".
    // The name is cut at its first dot, so "A.B.RCP" gives "A".
    if (cut != std::string::npos)
        p.erase(0, cut + 1);
    return p.substr(0, p.find('.'));
}

// The join index files of a base name in the index directory.
std::vector<std::string> index_files(const std::string &base) {
    std::vector<std::string> names;
    std::string dir = RecipeGetItem(215);
    DOSFIND find;
    // Names are gathered before callers delete or rename anything, so the search does not run over
    // a changing directory. No separator is added, so item 215 must end in one.
    for (int r = dos_find_first((dir + base + ".J??").c_str(), 0, &find); r == 0; r = dos_find_next(&find))
        names.push_back(dir + find.name);
    return names;
}

void grey_save() {
    if (RecipeShell()->grey_save)
        RecipeShell()->grey_save();
}

void set_caption(const char *path) {
    if (RecipeShell()->set_caption)
        RecipeShell()->set_caption(path);
}

void refresh_menus() {
    if (RecipeShell()->refresh_menus)
        RecipeShell()->refresh_menus();
}

bool save_to(HWND owner, const char *path) {
    if (!RecipeSave(owner, path))
        return false;
    tlx_recipe_changed = 0;
    return true;
}

} // namespace

extern "C" {

QFSREQUEST *RecipeFileDialog(HWND owner, int16_t, char *buffer) {
    char *file = buffer ? buffer : file_buffer;
    // At most 255 characters and a zero are written, so a caller's own buffer needs 256 bytes.
    snprintf(file, 256, "%s", RecipeGetItem(tlx_recipe_untitled ? 202 : 224));
    request = QFSREQUEST{owner, 0, "rcp", file, RecipeGetItem(227), 1};
    return &request;
}

int16_t RecipeQuerySave(HWND owner, int16_t) {
    if (tlx_recipe_changed) {
        QFSREQUEST *r = RecipeFileDialog(owner, 0, nullptr);
        int16_t answer = QfsQuerySave(r, tlx_recipe_untitled);
        if (answer == QFS_CANCEL)
            return 0;
        if (answer != QFS_NO && !save_to(owner, r->file))
            return 0;
    }
    grey_save();
    tlx_recipe_changed = 0;
    return 1;
}

int16_t RecipeKeepIndexes(const char *path) {
    if (!tlx_model.index_valid && tlx_build_join_indexes && tlx_build_join_indexes() != 0)
        return 0;
    std::string base = base_name(path);
    // Old files go first: a recipe that now has fewer joins would otherwise keep leftover index
    // files.
    for (const std::string &old : index_files(base))
        dos_delete(old.c_str());
    std::string dir = RecipeGetItem(215);
    for (const std::string &work : index_files("~")) {
        // The last two characters carry over: "~.J03" becomes "SALES.J03".
        std::string digits = work.substr(work.size() - 2);
        if (dos_rename(work.c_str(), (dir + base + ".J" + digits).c_str()) != 0)
            return 0;
    }
    tlx_recipe_untitled = 0;
    tlx_index_untitled = 0;
    return DbWriteIndexSource();
}

int16_t RecipeCmdNew(HWND owner) {
    if (!RecipeQuerySave(owner, 0))
        return 0;
    tlx_recipe_untitled = 1;
    tlx_index_untitled = 1;
    if (RecipeShell()->end_splash)
        RecipeShell()->end_splash();
    // Item 225 locates the system dictionary, so it is carried across the reset.
    std::string exe = RecipeGetItem(225);
    RecipeReset();
    RecipeSetItem(225, exe.c_str());
    refresh_menus();
    tlx_recipe_changed = 0;
    if (RecipeShell()->fill_view_combo)
        RecipeShell()->fill_view_combo(1);
    return 1;
}

int16_t RecipeCmdOpen(HWND owner) {
    if (!RecipeQuerySave(owner, 0))
        return 0;
    char chosen[260];
    snprintf(chosen, sizeof chosen, "%s", RecipeGetItem(202));
    QFSREQUEST r{owner, 0, RecipeGetItem(202), chosen, RecipeGetItem(227), 1};
    if (!QfsOpenDialog(&r))
        return 0;
    std::string path = chosen;
    if (!RecipeLoad(owner, path.c_str()))
        return 0;
    tlx_recipe_untitled = 0;
    set_caption(path.c_str());
    if (RecipeShell()->fill_view_combo && !tlx_splash_up)
        RecipeShell()->fill_view_combo(0);
    RecipeSetItem(224, path.c_str());
    tlx_recipe_changed = 0;
    refresh_menus();
    return 1;
}

int16_t RecipeCmdSave(HWND owner) {
    if (!*RecipeGetItem(224))
        return RecipeCmdSaveAs(owner);
    std::string path = RecipeGetItem(224);
    if (!save_to(owner, path.c_str()))
        return 0;
    grey_save();
    RecipeKeepIndexes(path.c_str());
    return 1;
}

int16_t RecipeCmdSaveAs(HWND owner) {
    QFSREQUEST *r = RecipeFileDialog(owner, 0, nullptr);
    if (!QfsSaveAsDialog(r))
        return 0;
    std::string path = r->file;
    bool same = tlx_recipe_untitled || path == RecipeGetItem(224);
    bool was_titled = !tlx_recipe_untitled;
    if (!save_to(owner, path.c_str()))
        return 0;
    // The old index files stay with the old recipe. Marking the index invalid makes
    // RecipeKeepIndexes call the build hook, which gives it a working set to rename for the new
    // path.
    if (!same && was_titled)
        tlx_model.index_valid = 0;
    tlx_recipe_untitled = 0;
    grey_save();
    RecipeSetItem(224, path.c_str());
    set_caption(path.c_str());
    tlx_recipe_changed = 0;
    RecipeKeepIndexes(path.c_str());
    return 1;
}

int16_t RecipeSaveTemp(HWND owner) {
    char name[DOS_MAXPATH] = {0};
    if (!GetTempFileName(0, "TLX", 0, name) || !RecipeSave(owner, name))
        name[0] = 0;
    RecipeSetItem(200, name);
    if (name[0])
        RecipeSave(owner, name); // the copy holds its own name
    // From here the flag tells whether anything changed since the copy, which decides in
    // RecipeRestoreTemp whether the copy is loaded.
    tlx_recipe_changed = 0;
    return name[0] ? 1 : 0;
}

int16_t RecipeRestoreTemp(HWND owner, int16_t restore) {
    std::string copy = RecipeGetItem(200);
    if (copy.empty())
        return 0;
    // Item 224 is not among the items a save writes, so the path must be carried past the load by
    // hand.
    std::string path = RecipeGetItem(224);
    bool loaded = false;
    if (restore && tlx_recipe_changed)
        loaded = RecipeLoad(owner, copy.c_str()) != 0;
    RecipeSetItem(224, path.c_str());
    if (loaded)
        set_caption(path.c_str());
    // A copy that should have been loaded but was not is kept.
    if (loaded || !(restore && tlx_recipe_changed))
        dos_delete(copy.c_str());
    RecipeSetItem(200, "");
    return loaded ? 1 : 0;
}

} // extern "C"
