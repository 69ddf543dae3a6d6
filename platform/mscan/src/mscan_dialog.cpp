// The scanner library's configuration dialog: which SANE device it drives.
#include "mscan_dialog.h"

#include "mscan_res.h"
#include "win/windows.h"

#include <sane/sane.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <vector>

namespace {

// Shows a modal list of the SANE devices and hands back the name of the one picked.
// mscan_config_dialog keeps a ConfigDialog on its stack and publishes it through g_dialog, because
// the dialog procedure gets no pointer of its own. WM_INITDIALOG fills the list box and names in
// step, so a list index is also an index into names, and OK turns the selected index back into a
// name. Nothing here calls sane_init, so SANE has to be initialised before the dialog is asked
// for.
struct ConfigDialog {
    std::string in_use;
    std::vector<std::string> names; // by list entry
    std::string chosen;
};

// Set only while a dialog runs; mscan_config_dialog also uses it to refuse a second one.
ConfigDialog *g_dialog = nullptr;

// The module that holds this library, with its resources (see the driver's
// own lookup): the program when linked into it, else the library's file.
HINSTANCE mscan_instance() {
    static HINSTANCE instance = nullptr;
    if (instance)
        return instance;
    static const int anchor = 0;
    Dl_info info{};
    void *self_map = nullptr;
    // The address of a static object leads to the link map of whichever module this code was
    // linked into.
    if (!dladdr1(&anchor, &info, &self_map, RTLD_DL_LINKMAP) || !self_map)
        return nullptr;
    void *program = dlopen(nullptr, RTLD_NOW);
    void *program_map = nullptr;
    if (program && dlinfo(program, RTLD_DI_LINKMAP, &program_map) == 0 && program_map == self_map) {
        instance = GetModuleHandle(nullptr);
    } else if (info.dli_fname) {
        HINSTANCE lib = LoadLibrary(info.dli_fname);
        // LoadLibrary reports failure as a small number below HINSTANCE_ERROR, not only as null.
        if ((uintptr_t)lib >= (uintptr_t)HINSTANCE_ERROR)
            instance = lib;
    }
    if (program)
        dlclose(program);
    // A failure is not remembered: instance stays null and the next call looks again.
    return instance;
}

// The device a setting names: the device of that name, or for a backend's
// name alone ("test") its first device.
bool names_device(const std::string &setting, const std::string &device) {
    if (setting == device)
        return true;
    // The colon is part of the comparison: "test" matches "test:0" but not "test2:0".
    return setting.find(':') == std::string::npos &&
           device.compare(0, setting.size() + 1, setting + ":") == 0;
}

void config_fill(HWND dialog) {
    ConfigDialog &c = *g_dialog;
    const SANE_Device **list = nullptr;
    // On failure the list stays empty, and OK then ends like Cancel.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return;
    int chosen = -1;
    for (int i = 0; list[i]; i++) {
        const SANE_Device *d = list[i];
        if (!d->name)
            continue;
        std::string text = d->name;
        std::string what;
        for (const char *part : {d->vendor, d->model})
            if (part && *part)
                what += (what.empty() ? "" : " ") + std::string(part);
        if (!what.empty())
            text += "  (" + what + ")";
        SendDlgItemMessage(dialog, MSCAN_CONFIG_DEVICES, LB_ADDSTRING, 0, (LPARAM)text.c_str());
        // The first match wins. The size before the push_back is the index of the entry just
        // added, as long as the list box does not sort.
        if (chosen < 0 && names_device(c.in_use, d->name))
            chosen = (int)c.names.size();
        c.names.push_back(d->name);
    }
    if (chosen >= 0)
        SendDlgItemMessage(dialog, MSCAN_CONFIG_DEVICES, LB_SETCURSEL, (WPARAM)chosen, 0);
}

LRESULT config_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        config_fill(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            LRESULT sel = SendDlgItemMessage(dialog, MSCAN_CONFIG_DEVICES, LB_GETCURSEL, 0, 0);
            // LB_GETCURSEL answers a negative value when nothing is selected.
            if (sel < 0 || (size_t)sel >= g_dialog->names.size()) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            g_dialog->chosen = g_dialog->names[(size_t)sel];
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

bool mscan_config_dialog(HWND owner, const char *in_use, std::string *device) {
    HINSTANCE inst = mscan_instance();
    if (!inst || g_dialog)
        return false;
    ConfigDialog c;
    c.in_use = in_use ? in_use : "";
    g_dialog = &c;
    int rc = DialogBox(inst, "MSCANCONFIG", owner, config_proc);
    g_dialog = nullptr;
    if (rc != IDOK || c.chosen.empty())
        return false;
    *device = c.chosen;
    return true;
}
