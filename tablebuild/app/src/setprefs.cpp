// The preferences dialog SETPREFS: the recipes, data and import
// directories, a project directory that fills them, the 3-D setting, and
// the check of a directory that offers to create it.
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Edits three directories and the 3-D setting, starting from the recipe's current items. Apply
// only fills the three fields from the project directory; OK checks each field with PrefCheckDir,
// asks how far the change should reach, and then stores it. Closing takes a detour through the
// main window: close_dialog sends RCV_DIALOG_CLOSING there, the shell posts it back, and only that
// posted message ends the dialog.
enum {
    RECIPES = 338,
    DATA = 340,
    IMPORT = 341,
    PROJECT = 342,
    APPLY = 344,
    THREE_D = 346,
    HELP_BUTTON = 9,
    HELP_PREFS = 4800,
};

// The help context from before the dialog, kept from WM_INITDIALOG until close_dialog puts it
// back.
uint32_t saved_context = 0;

std::string text_of(HWND dialog, int id) {
    char text[OFS_MAXPATHNAME] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// PrefNormalizeDir edits in place, so it works on a buffer here and the caller's text stays as it
// was.
std::string normalised(std::string text) {
    char buffer[OFS_MAXPATHNAME];
    snprintf(buffer, sizeof buffer, "%s", text.c_str());
    PrefNormalizeDir(buffer);
    return buffer;
}

// A letter, ":" and "\".
bool full_spec(const std::string &t) {
    return t.size() >= 3 && isalpha((unsigned char)t[0]) && t[1] == ':' && t[2] == '\\';
}

// Expects normalised text: "C:\DATA" gains a backslash, while the root "C:\" already ends in one
// and is returned unchanged.
std::string with_backslash(const std::string &t) {
    return t.size() > 3 ? t + "\\" : t;
}

bool is_directory(const std::string &path) {
    uint8_t a = 0;
    return dos_get_attributes(path.c_str(), &a) == 0 && (a & DOS_ATTR_DIRECTORY);
}

void close_dialog(HWND dialog) {
    rcv_shell.help_context = saved_context;
    SendMessage(rcv_shell.main, RCV_DIALOG_CLOSING, 0, (LPARAM)dialog);
}

void on_ok(HWND dialog) {
    // The first field that fails keeps the dialog open before anything is stored. Directories
    // already created for an earlier field remain.
    for (int id : {RECIPES, DATA, IMPORT})
        if (!PrefCheckDir(dialog, id))
            return;
    int answer;
    if (rcv_shell.splash)
        answer = BevelMessageBox(
            dialog, "Preference changes will be applied to all new recipes created in the future",
            rcv_shell.title, MB_OKCANCEL | MB_ICONASTERISK);
    else
        answer = BevelMessageBox(dialog, "Apply preference changes to all new recipes created in the future?",
                                 rcv_shell.title, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return;
    // The splash variant answers with OK, the other one with Yes or No. On No the directories
    // still go into the current recipe's items, but their INI keys keep the old values.
    bool to_ini = answer == IDOK || answer == IDYES;
    static const struct {
        int id;
        UINT key;
        int16_t item;
    } dirs[] = {{RECIPES, 257, RI_RECIPEDIR}, {DATA, 259, RI_DATADIR}, {IMPORT, 262, RI_IMPORTDIR}};
    for (const auto &d : dirs) {
        std::string t = text_of(dialog, d.id);
        if (to_ini)
            PrefPutKey(d.key, t.c_str());
        // The item carries a trailing backslash and the INI key does not, which matches what
        // PrefGetDir makes of the key when it is read again.
        RcpSetItem(d.item, with_backslash(t).c_str());
    }
    rcv_shell.three_d = IsDlgButtonChecked(dialog, THREE_D) ? 1 : 0;
    // Written on a No answer too, since the 3-D setting belongs to the program and not to a
    // recipe.
    PrefPutKey(264, rcv_shell.three_d ? "YES" : "NO");
    close_dialog(dialog);
}

} // namespace

extern "C" {

// Returns 1 with the normalised path written back to the control, which on_ok then reads. An empty
// field is refused without a message; a malformed path or a failed creation shows one.
int PrefCheckDir(HWND dialog, int control) {
    std::string t = normalised(text_of(dialog, control));
    if (t.empty())
        return 0;
    if (!full_spec(t)) {
        DlgErrorBox(dialog, nullptr, "%s is not a valid full directory specification", t.c_str());
        return 0;
    }
    // A bare root such as "C:\" is accepted without a look at the disk, as it could not be created
    // anyway.
    if (t.size() > 3 && !is_directory(t)) {
        if (BevelMessageBox(dialog, "Create directory?", t.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        // One level after the other from the root.
        for (size_t at = 3; at <= t.size(); at++) {
            // Only a backslash or the end of the text completes a level. For "C:\A\B" the loop
            // stops at 4 with "C:\A" and at 6 with "C:\A\B"; levels that exist are passed over.
            if (at < t.size() && t[at] != '\\')
                continue;
            std::string level = t.substr(0, at);
            if (is_directory(level))
                continue;
            int code = dos_mkdir(level.c_str());
            if (code != 0) {
                DlgDosError(dialog, nullptr, "Error encountered creating directory:\n%s\n\n", level.c_str(),
                            code < 0 ? -code : code);
                return 0;
            }
        }
    }
    SetDlgItemText(dialog, control, t.c_str());
    return 1;
}

LRESULT SETPREFSDLGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        BevelInit(dialog, rcv_shell.three_d);
        saved_context = rcv_shell.help_context;
        rcv_shell.help_context = HELP_PREFS;
        SendMessage(rcv_shell.main, RCV_DIALOG_START, 0, (LPARAM)dialog);
        SetDlgItemText(dialog, RECIPES, normalised(RcpItem(RI_RECIPEDIR)).c_str());
        SetDlgItemText(dialog, DATA, normalised(RcpItem(RI_DATADIR)).c_str());
        SetDlgItemText(dialog, IMPORT, normalised(RcpItem(RI_IMPORTDIR)).c_str());
        std::string project = normalised(RcpItem(RI_RECIPEDIR));
        size_t cut = project.find_last_of('\\');
        // The project is the parent of the recipes directory, so "C:\RCVPROJ\RECIPES" gives
        // "C:\RCVPROJ". For "C:\RECIPES" the cut is at 2, and the minimum of 3 keeps the backslash
        // of "C:\".
        project = cut != std::string::npos ? project.substr(0, std::max<size_t>(cut, 3)) : project;
        SetDlgItemText(dialog, PROJECT, project.c_str());
        EnableWindow(GetDlgItem(dialog, APPLY), full_spec(project));
        CheckDlgButton(dialog, THREE_D, rcv_shell.three_d ? 1 : 0);
        return TRUE;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, rcv_shell.three_d);
    case RCV_DIALOG_CLOSING:
        // The dialog ends here and not in close_dialog, after the shell has taken it off its
        // stack.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case PROJECT:
            // In the 16-bit layout of WM_COMMAND the notification code is the high word of lp.
            if (HIWORD(lp) == EN_CHANGE)
                EnableWindow(GetDlgItem(dialog, APPLY), full_spec(text_of(dialog, PROJECT)));
            return TRUE;
        case APPLY: {
            std::string p = normalised(text_of(dialog, PROJECT));
            SetDlgItemText(dialog, PROJECT, p.c_str());
            std::string base = with_backslash(p);
            // Nothing is created at this point; missing directories are offered for creation when
            // OK runs the check.
            SetDlgItemText(dialog, RECIPES, (base + "recipes").c_str());
            SetDlgItemText(dialog, DATA, (base + "data").c_str());
            SetDlgItemText(dialog, IMPORT, (base + "import").c_str());
            return TRUE;
        }
        case IDOK:
            on_ok(dialog);
            return TRUE;
        case IDCANCEL:
            close_dialog(dialog);
            return TRUE;
        case HELP_BUTTON:
            SendMessage(rcv_shell.main, RCV_HELP_CONTEXT, 0, HELP_PREFS);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int PrefDialog(HWND owner) {
    int r = UiRunModal("SETPREFS", owner, SETPREFSDLGPROC);
    AppRefreshButtons();
    return r;
}

} // extern "C"
