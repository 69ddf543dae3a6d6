// Set Preferences (SETPREFS): the project and its sub-directories, the
// default publishing package, method and records, the dialog style; and
// the INI key writer.
#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxfldatt.h"

#include "bevel/bevel.h"
#include "dos/dos.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Fills the preferences dialog from recipe items 201 to 209 and, on OK, writes the choices both to
// the INI file and back to the recipe. OptSetPrefsDlgProc routes the messages: init_dialog pushes
// a help context, and finish_ok or the Cancel branch pops it just before the dialog ends.
// finish_ok checks the directories and the record count before it stores a setting, so a refused
// OK keeps the dialog open. The five directories are tied together by position: edit control, key
// string and recipe item share one index. set_default stands apart, since it writes a formatter's
// default at once, without waiting for OK.
enum {
    ID_DIR_COMBO = 129,
    ID_DIR_PATH = 130,
    ID_NAME = 131,
    ID_APPLY = 132,
    ID_RECIPES = 135,
    ID_DATA = 137,
    ID_DOCS = 139,
    ID_DICTS = 141,
    ID_INDEX = 143,
    ID_PACKAGE = 145,
    ID_METHOD = 146,
    ID_RECORDS = 147,
    ID_FORMATTER = 149,
    ID_SET_DEFAULT = 150,
    ID_3D = 152,
    HELP_PREFS = 3600,
};

// Entry i belongs to key string 258 + i and recipe item 202 + i. ID_DOCS at index 2, for instance,
// goes with string 260 and item 204, so a new order here would store directories under the wrong
// keys.
const int dir_edits[5] = {ID_RECIPES, ID_DATA, ID_DOCS, ID_DICTS, ID_INDEX};
const char *const dir_keys[5] = {"recipes", "data", "docs", "dicts", "index"}; // strings 258-262
const char kSection[] = "LTLX4";

// The buffer starts zeroed, so a control without text gives an empty string; longer text is cut to
// fit.
std::string edit_text(HWND dialog, int id) {
    char text[DOS_MAXPATH + 16] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// True for "C:\" alone, not for "C:" or "C:\WORK". The tests run left to right and stop at the
// first mismatch, so a short string is not read past its end.
bool is_root(const char *path) {
    return isalpha((unsigned char)path[0]) && path[1] == ':' && path[2] == '\\' && !path[3];
}

bool is_full(const char *path) {
    return isalpha((unsigned char)path[0]) && path[1] == ':' && path[2] == '\\';
}

// A root is accepted without asking DOS for attributes. For other paths the 0x10 bit must be set,
// so a plain file of that name does not count as a directory.
bool exists_dir(const char *path) {
    uint8_t attributes = 0;
    return is_root(path) || (dos_get_attributes(path, &attributes) == 0 && (attributes & 0x10));
}

// The project path: the path of 130 and the name of 131, normalised in form.
std::string project_path(HWND dialog) {
    std::string dir = edit_text(dialog, ID_DIR_PATH), name = edit_text(dialog, ID_NAME);
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    std::string path = dir + name;
    char full[DOS_MAXPATH];
    // If DOS can't resolve the path, the text stays as it was joined.
    if (dos_full_path(path.c_str(), full, sizeof full) == 0)
        path = full;
    // Stops at three characters so that a root keeps its backslash: "C:\JOBS\" becomes "C:\JOBS",
    // but "C:\" stays.
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

// Only the edit controls change here. The directories reach the INI file and the recipe when
// finish_ok reads those controls.
void apply_project(HWND dialog) {
    std::string project = project_path(dialog);
    for (int i = 0; i < 5; i++) {
        char key[32];
        UiString((UINT)(258 + i), key, sizeof key);
        SetDlgItemText(dialog, dir_edits[i], (project + "\\" + key).c_str());
    }
}

// The recipe items hold directories with a closing backslash, the INI keys without one. Text of up
// to three characters passes unchanged, so an empty directory stays empty and "C:\" is not
// doubled.
std::string with_backslash(const std::string &dir) {
    return dir.size() > 3 && dir.back() != '\\' ? dir + "\\" : dir;
}

std::string without_backslash(std::string dir) {
    while (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();
    return dir;
}

// Creates the missing directories from the top down, because DOS makes one level at a time. For
// "C:\A\B" the scan starts after the root, tries "C:\A" at position 4 and "C:\A\B" at position 6,
// the end of the text. If a level fails, those made before it remain.
bool make_levels(const std::string &path) {
    for (size_t at = 3; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '\\')
            continue;
        std::string level = path.substr(0, at);
        if (!exists_dir(level.c_str()) && dos_mkdir(level.c_str()) != 0)
            return false;
    }
    return true;
}

void init_dialog(HWND dialog) {
    BevelInit(dialog, ui_shell.three_d);
    UiPushContext(dialog, nullptr, HELP_PREFS, 0);
    char project[DOS_MAXPATH + 16];
    snprintf(project, sizeof project, "%s", RecipeGetItem(201));
    int16_t n = project[0] ? QfsNormalizeDir(project) : 0;
    char list[DOS_MAXPATH + 16];
    if (n > 0 && !is_root(project)) {
        // The last component goes to the name control and the rest to the directory list, the
        // reverse of what project_path joins.
        char *cut = strrchr(project, '\\');
        SetDlgItemText(dialog, ID_NAME, cut + 1);
        // When the parent is the root, the backslash must stay: "C:\JOBS" leaves "C:\", since "C:"
        // alone would mean the current directory of the drive.
        if (cut == project + 2)
            cut[1] = 0;
        else
            *cut = 0;
        snprintf(list, sizeof list, "%s", project);
    } else {
        // A root has no name to split off and is listed itself; without a usable project the list
        // starts at the current directory.
        snprintf(list, sizeof list, "%s", n > 0 ? project : ".");
    }
    UiFillDirCombo(dialog, list, ID_DIR_COMBO, ID_DIR_PATH);
    CheckDlgButton(dialog, ID_3D, ui_shell.three_d ? 1 : 0);
    EnableWindow(GetDlgItem(dialog, ID_3D), BevelAvailable());
    for (int i = 0; i < 5; i++) {
        char dir[DOS_MAXPATH + 16];
        snprintf(dir, sizeof dir, "%s", RecipeGetItem((int16_t)(202 + i)));
        // The item is read again on failure, because dir was handed to the call as a writable
        // buffer.
        if (dir[0] && QfsNormalizeDir(dir) <= 0)
            snprintf(dir, sizeof dir, "%s", without_backslash(RecipeGetItem((int16_t)(202 + i))).c_str());
        SetDlgItemText(dialog, dir_edits[i], dir);
    }
    for (uint16_t f = 0; f < tlx_formatter_count; f++)
        SendDlgItemMessage(dialog, ID_FORMATTER, CB_ADDSTRING, 0, (LPARAM)tlx_formatters[f].description);
    SendDlgItemMessage(dialog, ID_FORMATTER, CB_SETCURSEL, 0, 0);
    UiFillComboStrings(dialog, ID_METHOD, 169, 5);
    // Item 208 holds a key from strings 160 to 164, not the text shown from 169 onwards; both
    // lists must keep the same order. Without a match nothing is selected, and finish_ok then
    // leaves the method alone.
    for (int m = 0; m < 5; m++) {
        char key[32];
        if (strcmp(UiString((UINT)(160 + m), key, sizeof key), RecipeGetItem(208)) == 0)
            SendDlgItemMessage(dialog, ID_METHOD, CB_SETCURSEL, (WPARAM)m, 0);
    }
    for (uint16_t f = 0; f < tlx_filter_count; f++)
        SendDlgItemMessage(dialog, ID_PACKAGE, CB_ADDSTRING, 0, (LPARAM)tlx_filters[f].description);
    // Searches from the top for an entry that begins with the stored package name.
    SendDlgItemMessage(dialog, ID_PACKAGE, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)RecipeGetItem(207));
    SetDlgItemText(dialog, ID_RECORDS, RecipeGetItem(209));
}

bool records_valid(const std::string &text) {
    if (text.empty())
        return true;
    // Nine digits give at most 999999999, which fits a signed 32-bit number.
    if (text.size() > 9)
        return false;
    for (char c : text)
        if (!isdigit((unsigned char)c))
            return false;
    return true;
}

void finish_ok(HWND dialog) {
    // This loop must come before the directories are read below, because each successful check
    // puts the normalised path back into its control.
    for (int id : dir_edits)
        if (!OptValidateDirEdit(dialog, id))
            return;
    std::string records = edit_text(dialog, ID_RECORDS);
    if (!records_valid(records)) {
        PubErrorBox(dialog, 12, nullptr, MB_ICONHAND);
        SetFocus(GetDlgItem(dialog, ID_RECORDS));
        // Selects the whole entry, so that typing replaces the refused text.
        SendDlgItemMessage(dialog, ID_RECORDS, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
        return;
    }
    OptWriteKey(265, records.c_str(), "prefs");
    RecipeSetItem(209, records.c_str());
    std::string project = project_path(dialog);
    OptWriteKey(257, project.c_str(), kSection);
    // The INI file gets the path without the closing backslash, the recipe with it.
    RecipeSetItem(201, with_backslash(project).c_str());
    for (int i = 0; i < 5; i++) {
        std::string dir = without_backslash(edit_text(dialog, dir_edits[i]));
        OptWriteKey((UINT)(258 + i), dir.c_str(), kSection);
        RecipeSetItem((int16_t)(202 + i), with_backslash(dir).c_str());
    }
    ui_shell.three_d = IsDlgButtonChecked(dialog, ID_3D) ? 1 : 0;
    OptWriteKey(267, ui_shell.three_d ? "3D" : "2D", "prefs");
    char package[64] = {0};
    LRESULT at = SendDlgItemMessage(dialog, ID_PACKAGE, CB_GETCURSEL, 0, 0);
    // The buffer holds 63 characters and the terminator. A longer entry, or no selection, leaves
    // the stored package as it was.
    if (at != CB_ERR && SendDlgItemMessage(dialog, ID_PACKAGE, CB_GETLBTEXTLEN, (WPARAM)at, 0) < 64) {
        SendDlgItemMessage(dialog, ID_PACKAGE, CB_GETLBTEXT, (WPARAM)at, (LPARAM)package);
        OptWriteKey(263, package, "prefs");
        RecipeSetItem(207, package);
        // Item 213 is the recipe's own package. The new default takes effect at once only when the
        // recipe names none.
        if (!*RecipeGetItem(213))
            FltSelect(package);
    }
    LRESULT method = SendDlgItemMessage(dialog, ID_METHOD, CB_GETCURSEL, 0, 0);
    if (method != CB_ERR) {
        char key[32];
        UiString((UINT)(160 + method), key, sizeof key);
        OptWriteKey(264, key, "prefs");
        RecipeSetItem(208, key);
    }
    // Items 205 and 206 were just set from the dictionary and index edits, while 214 and 215 are
    // the recipe's own values. When they differ, the user decides whether the recipe follows the
    // new default.
    if (strcmp(RecipeGetItem(205), RecipeGetItem(214)) != 0 &&
        PubErrorBox(dialog, 880, nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        RecipeSetItem(214, RecipeGetItem(205));
        if (tlx_dm_manager) {
            // An open manager still works on the old directory, so it is closed and opened again
            // on the new one.
            DmClose(tlx_dm_manager);
            tlx_dm_manager = DmOpen(tlx_db_api, RecipeGetItem(214), ui_shell.main);
        }
    }
    if (strcmp(RecipeGetItem(206), RecipeGetItem(215)) != 0 &&
        PubErrorBox(dialog, 881, nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        RecipeSetItem(215, RecipeGetItem(206));
        // The index was built for the former directory and must not be taken as current.
        tlx_model.index_valid = 0;
    }
    // Clears the changed flag that the new defaults may have raised while the splash window is
    // still up.
    if (ui_shell.splash)
        tlx_recipe_changed = 0;
    UiPopContext();
    EndDialog(dialog, IDOK);
}

void on_dir_combo(HWND dialog) {
    char part[DOS_MAXPATH + 16];
    UiDirFromCombo(GetDlgItem(dialog, ID_DIR_COMBO), part);
    if (part[0])
        UiFillDirCombo(dialog, part, ID_DIR_COMBO, ID_DIR_PATH);
}

// Set Default: the chosen formatter's dialog over its default format; what
// it answers becomes the formatter's default in section [format].
void set_default(HWND dialog) {
    // The combo index is used directly as an index into tlx_formatters, so the entries must stay
    // in table order.
    int f = (int)SendDlgItemMessage(dialog, ID_FORMATTER, CB_GETCURSEL, 0, 0);
    if (!tlx_model.format)
        tlx_model.format = CREATEFORMATSTRUCT(); // the shared record, made on first use
    if (f < 0 || f >= (int)tlx_formatter_count || !tlx_model.format)
        return;
    const FORMATTERENTRY &entry = tlx_formatters[f];
    auto get_default = (FMTDEFAULTPROC)FmtEntry(entry.default_format);
    // A formatter without a default procedure starts from an empty format.
    std::string start = get_default ? get_default(1, 0) : "";
    // Set only around the formatter's dialog and cleared below whether it is accepted or
    // cancelled.
    ui_dialogs.field_list = 1;
    DECODEFORMAT(start.c_str(), tlx_model.format);
    if (FldRunFormatter(dialog, (int16_t)f)) {
        std::string key = entry.short_name;
        for (char &c : key)
            c = (char)tolower((unsigned char)c);
        WritePrivateProfileString("format", key.c_str(), ENCODEFORMAT(tlx_model.format), tlx_ini_path);
        // Puts the shared record back to the empty format, so that these settings don't carry over
        // to its next use.
        DECODEFORMAT("", tlx_model.format);
    }
    ui_dialogs.field_list = 0;
}

} // namespace

extern "C" {

// The key name comes from the UI strings; if that string is empty, nothing is written and the
// result is 0. Passing a null text makes Windows delete the key.
int16_t OptWriteKey(UINT key_id, const char *text, const char *section) {
    char key[64];
    UiString(key_id, key, sizeof key);
    if (!key[0])
        return 0;
    return WritePrivateProfileString(section, key, text, tlx_ini_path) ? 1 : 0;
}

// Returns 1 when the directory may be used, including one just created with the user's consent. On
// 0 the caller must not store it.
int16_t OptValidateDirEdit(HWND dialog, int id) {
    std::string text = edit_text(dialog, id);
    if (text.empty())
        return 1; // no directory given: nothing to check
    if (text.size() > 144)
        return 0;
    if (!is_full(text.c_str())) {
        QfsMessageBox(dialog, ui_shell.instance, 800, 43, text.c_str());
        return 0;
    }
    char full[DOS_MAXPATH];
    if (dos_full_path(text.c_str(), full, sizeof full) != 0)
        return 0;
    std::string path = without_backslash(full);
    if (!exists_dir(path.c_str())) {
        if (PubErrorBox(dialog, 32, path.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        if (!make_levels(path)) {
            PubErrorBox(dialog, 33, path.c_str(), MB_ICONHAND);
            return 0;
        }
    }
    // Callers read the control again after the check, so it has to show the normalised path.
    SetDlgItemText(dialog, id, path.c_str());
    return 1;
}

LRESULT OptSetPrefsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        init_dialog(dialog);
        return TRUE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, ui_shell.three_d);
    case WM_COMMAND:
        // In this message layout wp is the control id alone and the notification code sits in the
        // high word of lp.
        switch (wp) {
        case ID_DIR_COMBO:
            if (HIWORD(lp) == CBN_SELCHANGE)
                on_dir_combo(dialog);
            return TRUE;
        case ID_APPLY:
            apply_project(dialog);
            return TRUE;
        case ID_SET_DEFAULT:
            if (HIWORD(lp) == BN_CLICKED)
                set_default(dialog);
            return TRUE;
        case 9:
            PubShowHelp(dialog, HELP_CONTEXT, HELP_PREFS, nullptr);
            return TRUE;
        case IDCANCEL:
            UiPopContext();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDOK:
            finish_ok(dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

void PubResetToUntitled(void) {
    OptLoadAll();
    tlx_recipe_untitled = 1;
    PubRefreshState();
    // The flag is cleared after loading and refreshing, so that neither leaves the fresh recipe
    // marked as changed.
    tlx_recipe_changed = 0;
    if (ui_shell.status_bar) {
        SendDlgItemMessage(ui_shell.status_bar, 100, CB_RESETCONTENT, 0, 0);
        PubEnableViewCombo();
    }
}

} // extern "C"
