// The file dialogs of the table builder, its paths, and the File commands
// of the recipe with the question that saves a changed one.
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"
#include "win/commdlg.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Gives the common file dialogs the same look as the program's own. Both FileSaveDialog and
// FileOpenDialog install it through OFN_ENABLEHOOK; messages it does not answer get FALSE, which
// leaves them to the common dialog.
LRESULT file_dialog_hook(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        BevelInit(dialog, rcv_shell.three_d);
        return TRUE;
    }
    if (msg == WM_CTLCOLOR)
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    return FALSE;
}

// "description\0pattern\0\0".
std::string filter_of(const char *description, const char *pattern) {
    // The zeros have to be pushed one by one, since a string literal would end at the first.
    // "*.rcp" and "*.RCP" become *.rcp, zero, *.RCP, zero, zero; a null argument counts as empty
    // text.
    std::string f = description ? description : "";
    f.push_back(0);
    f += pattern ? pattern : "";
    f.push_back(0);
    f.push_back(0);
    return f;
}

std::string without_backslash(std::string dir) {
    // A root such as "C:\" has three characters and keeps its backslash, because "C:" alone means
    // the drive's current directory. "C:\DATA\" becomes "C:\DATA".
    if (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();
    return dir;
}

std::string window_title(HWND w) {
    // At most 63 characters of the title are kept; a null window gives an empty string.
    char text[64] = {0};
    if (w)
        GetWindowText(w, text, sizeof text);
    return text;
}

void grey_save() {
    if (rcv_shell.menu)
        EnableMenuItem(rcv_shell.menu, RCV_CMD_SAVE, MF_BYCOMMAND | MF_GRAYED);
}

// Asks a name for the recipe; false when cancelled.
bool choose_recipe_name(HWND owner, const char *title, char *path, size_t size) {
    return FileSaveDialog(owner, title, "*.RCP", "*.rcp", path, size) != 0;
}

} // namespace

extern "C" {

// Cuts after the last slash, colon or backslash, which stays with the directory: "C:\DATA\A.RCP"
// gives "C:\DATA\" and "A.RCP", while "A.RCP" gives an empty directory. Nothing is bounded here,
// so each buffer must be able to hold the whole path. The result is 0 when the name contains a
// wildcard, otherwise 1.
int FileSplitPath(const char *path, char *directory, char *name) {
    const char *cut = nullptr;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == ':' || *p == '\\')
            cut = p;
    size_t n = cut ? (size_t)(cut - path + 1) : 0;
    memcpy(directory, path, n);
    directory[n] = 0;
    strcpy(name, path + n);
    return strpbrk(name, "*?") ? 0 : 1;
}

void FileSetExt(char *path, size_t size, const char *ext) {
    // Only the file name's extension: a point in a directory stays.
    char *name = path;
    for (char *p = path; *p; p++)
        if (*p == '/' || *p == ':' || *p == '\\')
            name = p + 1;
    // The first point in the name counts, so "A.B.TXT" with ".RCP" becomes "A.RCP".
    if (char *dot = strchr(name, '.'))
        *dot = 0;
    size_t n = strlen(path);
    // The extension is cut short if the buffer has no room for all of it.
    if (n < size)
        snprintf(path + n, size - n, "%s", ext);
}

// path works both ways: on entry it gives the starting directory and name, on success it receives
// the chosen full path. On FALSE it is left as it was, so callers can go on using it.
BOOL FileSaveDialog(HWND owner, const char *title, const char *pattern, const char *description, char *path,
                    size_t size) {
    char dir[OFS_MAXPATHNAME + 16], file[OFS_MAXPATHNAME + 16];
    // Either half of the split can be as long as the whole path, so this one test covers both
    // buffers.
    if (strlen(path) >= sizeof dir)
        return FALSE;
    FileSplitPath(path, dir, file);
    std::string initial = without_backslash(dir);
    std::string filter = filter_of(description, pattern);
    // The structure only holds pointers, so caption, filter and initial must live until the dialog
    // has returned.
    std::string caption = title && *title ? title : window_title(owner);
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST;
    ofn.lpfnHook = file_dialog_hook;
    if (!GetSaveFileName(&ofn))
        return FALSE;
    // The pattern's extension unless the name has it already (in any case).
    const char *ext = strchr(pattern ? pattern : "", '.');
    // "*.RCP" yields ".RCP", which is appended when missing; "*.*" yields ".*", which is no usable
    // extension, and the name stays as typed.
    if (ext && !strpbrk(ext, "*?")) {
        size_t n = strlen(file), e = strlen(ext);
        if (n < e || strcasecmp(file + n - e, ext) != 0)
            FileSetExt(file, sizeof file, ext);
    }
    // The result is refused rather than truncated, since a shortened path would name another file.
    if (strlen(file) >= size)
        return FALSE;
    snprintf(path, size, "%s", file);
    return TRUE;
}

// Returns 1 and fills *of only when a file was chosen and found; after a cancel or a failed lookup
// *of is untouched.
int FileOpenDialog(HWND owner, const char *title, const char *start_dir, const char *pattern,
                   const char *description, OFSTRUCT *of) {
    std::string work(1500, '\0');
    char file[150] = {0};
    std::string initial = without_backslash(start_dir ? start_dir : "");
    std::string filter = filter_of(description, pattern);
    std::string caption = title && *title ? title : window_title(owner);
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags =
        OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpfnHook = file_dialog_hook;
    if (!GetOpenFileName(&ofn))
        return 0;
    OFSTRUCT found{};
    // OF_EXIST opens the file and closes it again, so no handle is left over, and it fills in
    // szPathName, which RcpFileOpen reads.
    if (OpenFile(file, &found, OF_EXIST) == HFILE_ERROR)
        return 0;
    *of = found;
    return 1;
}

// Only asks: the answer is the button's id, and saving or dropping the recipe is up to the caller,
// as in RcpClose.
int FileAskSave(HWND owner) {
    std::string name;
    if (rcp_recipe.untitled) {
        char text[32] = {0};
        LoadString(rcv_shell.instance, 22, text, sizeof text);
        name = text;
    } else {
        char dir[OFS_MAXPATHNAME], file[OFS_MAXPATHNAME];
        std::string path = RcpItem(RI_PATH);
        // The path is clipped to fit the two buffers that FileSplitPath fills without a limit.
        path.resize(std::min(path.size(), (size_t)OFS_MAXPATHNAME - 1));
        FileSplitPath(path.c_str(), dir, file);
        name = file;
    }
    std::string text = "Save changes to: " + name + "?";
    return BevelMessageBox(owner, text.c_str(), window_title(rcv_shell.main).c_str(),
                           MB_YESNOCANCEL | MB_ICONQUESTION);
}

// The gate before a recipe is replaced: 1 means the caller may go on, 0 that the user cancelled or
// the save failed. RcpFileNew and RcpFileOpen call it before they touch anything.
int RcpClose(HWND owner) {
    if (rcp_recipe.changed) {
        int answer = FileAskSave(owner);
        // Anything but a clear Yes or No counts as Cancel, including a message box that could not
        // be shown.
        if (answer != IDYES && answer != IDNO)
            return 0;
        if (answer == IDYES) {
            char path[OFS_MAXPATHNAME + 16];
            snprintf(path, sizeof path, "%s", rcp_recipe.untitled ? RcpItem(RI_RECIPEDIR) : RcpItem(RI_PATH));
            if (rcp_recipe.untitled) {
                if (!choose_recipe_name(owner, window_title(rcv_shell.main).c_str(), path, sizeof path))
                    return 0;
                RcpSetItem(RI_PATH, path);
                rcp_recipe.untitled = 0;
            }
            // A save that failed keeps the recipe: nothing is dropped.
            if (!RcpSave(owner, path))
                return 0;
        }
    }
    grey_save();
    rcp_recipe.changed = 0;
    return 1;
}

int RcpFileNew(HWND main) {
    if (!RcpClose(main))
        return 0;
    // Set only after RcpClose, which uses the flag to decide whether the old recipe still needs a
    // name.
    rcp_recipe.untitled = 1;
    if (rcv_shell.splash)
        AppEndSplash(main);
    DbfCommand(main, DBF_CLOSE, 0, 0);
    RcpReset();
    AppSetTitle(main, nullptr);
    AppRefreshButtons();
    return 1;
}

// Returns -1 when the user backed out, 0 when the file did not load and 1 when it did. The path
// and the title change only after a successful load.
int RcpFileOpen(HWND main) {
    if (!RcpClose(main))
        return -1;
    OFSTRUCT of{};
    if (!FileOpenDialog(main, "Open", RcpItem(RI_RECIPEDIR), "*.RCP", "*.RCP", &of))
        return -1;
    std::string path = of.szPathName;
    if (!RcpLoad(main, path.c_str()))
        return 0;
    RcpSetItem(RI_PATH, path.c_str());
    AppSetTitle(main, path.c_str());
    rcp_recipe.changed = 0;
    AppRefreshButtons();
    return 1;
}

int RcpFileSave(HWND main) {
    // Without a path of its own the recipe goes through Save As, which asks for one.
    if (rcp_recipe.untitled || !*RcpItem(RI_PATH))
        return RcpFileSaveAs(main);
    std::string path = RcpItem(RI_PATH);
    return RcpSave(main, path.c_str());
}

// The dialog starts from the recipe directory for an untitled recipe and from the present path
// otherwise. Cancelling returns 0 with path, title and flag unchanged; otherwise the result is
// RcpSave's.
int RcpFileSaveAs(HWND main) {
    char path[OFS_MAXPATHNAME + 16];
    snprintf(path, sizeof path, "%s", rcp_recipe.untitled ? RcpItem(RI_RECIPEDIR) : RcpItem(RI_PATH));
    if (!choose_recipe_name(main, "Save As", path, sizeof path))
        return 0;
    RcpSetItem(RI_PATH, path);
    rcp_recipe.untitled = 0;
    AppSetTitle(main, path);
    int r = RcpSave(main, path);
    AppRefreshButtons();
    return r;
}

} // extern "C"
