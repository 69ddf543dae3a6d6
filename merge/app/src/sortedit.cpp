// Options > Sort Table Editor: an outside editor started on the current
// view's sort table file in the program directory.
#include "tlxapp/tlxsort.h"

#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <string>

namespace {

enum { ITEM_PROGRAM_DIR = 225, EDITOR_SIZE = 256 };

} // namespace

extern "C" {

void SortEditCommand(char *out, size_t size) {
    char editor[EDITOR_SIZE];
    GetPrivateProfileString("prefs", "editor", "notepad", editor, sizeof editor, ui_ini_path);
    VIEWREC *v = ModelView(RecipeCurrentView());
    const char *table = v && v->sort_name[0] ? v->sort_name : "ansi.srt";
    std::string path = std::string(RecipeGetItem(ITEM_PROGRAM_DIR)) + table;
    char quoted[EDITOR_SIZE + 8];
    UiQuoteArgument(path.c_str(), quoted, sizeof quoted);
    snprintf(out, size, "%s %s", editor, quoted);
}

int16_t SortEditTable(HWND owner) {
    char command[2 * EDITOR_SIZE + 16];
    SortEditCommand(command, sizeof command);
    UINT r = WinExec(command, SW_SHOWNORMAL);
    if (r > 32)
        return 1;
    return PubExecError(owner, r, command);
}

} // extern "C"
