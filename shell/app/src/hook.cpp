// Context help on F1 inside dialogs through a message-filter hook that is
// installed only while a dialog is open (a count lets nested dialogs and
// the dialogs of outside libraries share it), and the exported procedures
// that the window library calls back: font enumeration, print abort, the
// open dialogs and the procedure instances of the print-abort procedures.
#include "lmwin/hook.h"

#include <strings.h>

#include "app_internal.h"
#include "lmwinlib/lmwinlib.h"

extern "C" {

int16_t help_hook_count;

namespace {

FARPROC g_hook_instance;     // the procedure instance of APPMSGHOOK
HOOKPROC g_hook_next;        // the hook that was installed before ours
FARPROC g_abort_instance[2]; // APPABORTPROC (0) and APPABORTDLG (1)

// The dialog that holds a window: the top of its chain of child windows.
HWND dialog_of(HWND window) {
    HWND w = window;
    for (int depth = 0; w && depth < 32; depth++) {
        if (!(GetWindowLong(w, GWL_STYLE) & WS_CHILD))
            return w;
        HWND parent = GetParent(w);
        if (!parent)
            return w;
        w = parent;
    }
    return nullptr;
}

bool is_combo_box(HWND window) {
    char name[32];
    return window && GetClassName(window, name, sizeof name) > 0 && strcasecmp(name, "ComboBox") == 0;
}

void control_help(const MSG *msg) {
    HWND control = msg->hwnd;
    HWND dialog = dialog_of(control);
    if (!dialog)
        return;
    auto owner = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(dialog, GWLP_HINSTANCE));
    if (owner == app_instance) {
        HWND focus = GetFocus();
        int16_t shown = lmw_help(focus, 1, 0);
        const LMW_HELPREQUEST *req = lmw_help_last();
        app_log("help: context %d, control %d%s%s", req->context, req->control, shown ? ": " : "",
                shown ? req->text : "");
        return;
    }
    // Another module's dialog gives its own help for the control; an edit
    // field of a combo box stands for the combo box.
    HWND parent = GetParent(control);
    if (parent && parent != dialog && is_combo_box(parent))
        control = parent;
    app_log("help: control %d of another module's dialog", GetDlgCtrlID(control));
    SendMessage(dialog, APP_MSG_CONTROL_HELP, reinterpret_cast<WPARAM>(control), 0);
}

} // namespace

LRESULT APPMSGHOOK(int code, WPARAM word, LPARAM lparam) {
    const MSG *msg = reinterpret_cast<const MSG *>(lparam);
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYUP && msg->wParam == APP_VK_F1)
        control_help(msg);
    return DefHookProc(code, word, lparam, &g_hook_next);
}

void help_hook_hold(int16_t hold) {
    if (hold) {
        if (help_hook_count++ == 0) {
            g_hook_instance = MakeProcInstance(reinterpret_cast<FARPROC>(APPMSGHOOK), app_instance);
            g_hook_next = SetWindowsHook(WH_MSGFILTER, reinterpret_cast<HOOKPROC>(g_hook_instance));
        }
        return;
    }
    if (help_hook_count <= 0)
        return;
    if (--help_hook_count == 0 && g_hook_instance) {
        UnhookWindowsHook(WH_MSGFILTER, reinterpret_cast<HOOKPROC>(g_hook_instance));
        FreeProcInstance(g_hook_instance);
        g_hook_instance = nullptr;
        g_hook_next = nullptr;
    }
}

void TAKE_MSG1(int16_t hold) {
    help_hook_hold(hold);
}

int16_t help_hook_installed(void) {
    return g_hook_instance ? 1 : 0;
}

void help_hook_release_all(void) {
    if (help_hook_count > 0) {
        help_hook_count = 1;
        help_hook_hold(0);
    }
    help_hook_count = 0;
}

int ENUMFUNC(const LOGFONT *font, const TEXTMETRIC *metrics, int font_type, LPARAM data) {
    const auto *mode = reinterpret_cast<const int16_t *>(data);
    int16_t m = mode ? *mode : 1;
    if (m == 0)
        return lmw_font_enum_screen(font, metrics, font_type);
    if (m == 2)
        return lmw_font_enum_sizes(font, metrics, font_type);
    return lmw_font_enum_printer(font, metrics, font_type);
}

BOOL APPABORTPROC(HDC dc, int16_t code) {
    return lmw_print_abort(dc, code);
}

LRESULT APPABORTDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    return lmw_print_abort_dialog(dialog, message, word, lparam);
}

LRESULT APPOPENDLG(HWND dialog, UINT message, WPARAM word, LPARAM lparam) {
    return lmw_open_dialog_proc(dialog, message, word, lparam);
}

FARPROC PRNTFUNC(int16_t make, int16_t which) {
    int i = which == 1 ? 1 : 0;
    if (make) {
        // An instance still kept is answered again rather than made twice.
        if (!g_abort_instance[i])
            g_abort_instance[i] = MakeProcInstance(i ? reinterpret_cast<FARPROC>(APPABORTDLG)
                                                     : reinterpret_cast<FARPROC>(APPABORTPROC),
                                                   app_instance);
        return g_abort_instance[i];
    }
    if (g_abort_instance[i])
        FreeProcInstance(g_abort_instance[i]);
    g_abort_instance[i] = nullptr;
    return nullptr;
}

int16_t help_context_exchange(int16_t context) {
    return lmw_help(nullptr, 0, context);
}

} // extern "C"
