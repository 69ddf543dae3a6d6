// The table builder's start-up, main window, menu commands, the enabling of
// commands and buttons, the keyboard hook, the dialog stack, help, About and
// the main window's rectangle in the INI file.
#include "rcvapp/dbview.h"
#include "rcvapp/impload.h"
#include "rcvapp/rcvapp.h"

#include "bevel/bevel.h"
#include "ctpwin/ctpwin.h"
#include "dbase/dbfcmd.h"
#include "dos/dos.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"
#include "tlxui/tlxui.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Starts the program, runs its main window and message loop, and holds the shell state that the
// dialogs and preferences share. RcvStartUp works in a fixed order: the edition selects the title
// and class word, the class word names the window class, the INI section and the help file, and
// the window is created once the INI path is known. MAINWNDPROC hands menu commands to on_command
// and private messages to on_private, which keeps the stack of open dialogs. RcvShutDown releases
// what was set up and also runs after a failed start.
RCVSHELL rcv_shell;
RCVDIALOGS rcv_dialogs;

namespace {

// Shared with ui_shell.background; both are cleared together when the brush is deleted.
HBRUSH background = nullptr;
// Carries a failed read of the preferences out of WM_CREATE to RcvStartUp, which tests it once
// CreateWindow has returned.
bool start_failed = false;
HOOKPROC hook_next = nullptr;
bool hook_installed = false;

std::string load_string(UINT id) {
    char text[256] = {0};
    LoadString(rcv_shell.instance, id, text, sizeof text);
    return text;
}

// ---- What the recipe layers ask of the shell ----

int host_message_box(HWND owner, const char *text, const char *caption, UINT style) {
    return BevelMessageBox(owner ? owner : rcv_shell.main, text, caption ? caption : rcv_shell.title, style);
}

void host_wait_cursor(int on) {
    SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

void host_get_title(char *out, int size) {
    if (size <= 0)
        return;
    out[0] = 0;
    if (rcv_shell.main)
        GetWindowText(rcv_shell.main, out, size);
}

void host_set_title(const char *title) {
    if (rcv_shell.main)
        SetWindowText(rcv_shell.main, title);
}

void host_refresh() {
    AppRefreshButtons();
}

int host_end_splash() {
    // Later calls find the flag cleared and return 0, so the caller learns whether a splash was
    // really ended.
    if (!rcv_shell.splash)
        return 0;
    AppEndSplash(rcv_shell.main);
    return 1;
}

// Connects the recipe and dialog layers to the shell by function tables. This has to happen before
// the window is created, because work done in WM_CREATE may already call through them.
void install_host() {
    RCVHOST h{};
    h.message_box = host_message_box;
    h.wait_cursor = host_wait_cursor;
    h.get_title = host_get_title;
    h.set_title = host_set_title;
    h.read_prefs = PrefReadAll;
    h.refresh_buttons = host_refresh;
    h.end_splash = host_end_splash;
    h.progress_open = AppProgressOpen;
    h.progress_pump = AppProgressPump;
    h.progress_close = AppProgressClose;
    h.completion_box = AppCompletionBox;
    RcvSetHost(&h);
    UIHOOKS ui{};
    ui.update_menus = AppUpdateMenus;
    UiSetHooks(&ui);
}

// ---- Commands ----

void start_empty_recipe(HWND main) {
    RcpReset();
    AppSetTitle(main, nullptr);
    AppRefreshButtons();
}

// Process Output: the output table chosen, then the full run.
int16_t process_output(HWND main) {
    uint32_t saved = rcv_shell.help_context;
    rcv_shell.help_context = 4700;
    char path[OFS_MAXPATHNAME + 16];
    // Proposes the output table chosen last or, without one, the data directory.
    snprintf(path, sizeof path, "%s", *RcpItem(RI_OUTPUT) ? RcpItem(RI_OUTPUT) : RcpItem(RI_DATADIR));
    int16_t r = 0;
    if (FileSaveDialog(main, load_string(1035).c_str(), "*.DBF", "dBase Files (*.DBF)", path, sizeof path)) {
        RcpSetItem(RI_OUTPUT, path);
        // Only an answer of 1 from the run opens the table. The function itself returns 1 whenever
        // an output was chosen, whatever the run answered.
        if (ImpRun(1) == 1)
            ViewTable(main, RcpItem(RI_TABLE));
        r = 1;
    }
    AppRefreshButtons();
    rcv_shell.help_context = saved;
    return r;
}

LRESULT on_command(HWND main, UINT id) {
    switch (id) {
    case RCV_CMD_NEW:
        RcpFileNew(main);
        return 0;
    case RCV_CMD_OPEN:
        // An answer of 0 leads to a reset recipe and the default title.
        if (RcpFileOpen(main) == 0)
            start_empty_recipe(main);
        return 0;
    case RCV_CMD_SAVE:
        RcpFileSave(main);
        AppRefreshButtons();
        return 0;
    case RCV_CMD_SAVE_AS:
        RcpFileSaveAs(main);
        return 0;
    case RCV_CMD_EXIT:
        // Goes through WM_CLOSE so that RcpClose can still refuse and the window position is
        // saved.
        SendMessage(main, WM_CLOSE, 0, 0);
        return 0;
    case RCV_CMD_PROCESS:
        process_output(main);
        return 0;
    case RCV_CMD_LOAD_IMPORT:
        AppLoadImport(main);
        return 0;
    case RCV_CMD_INTERACTIVE:
        AppInteractiveDef(main);
        return 0;
    case RCV_CMD_FORM:
        AppFormDef(main);
        return 0;
    case RCV_CMD_VIEW_OUTPUT:
        AppViewOutput(main);
        return 0;
    case RCV_CMD_PREFERENCES:
        PrefDialog(main);
        return 0;
    case RCV_CMD_HELP:
        // Context help needs a context and a finished splash; otherwise the index opens.
        if (rcv_shell.help_context && !rcv_shell.splash)
            AppShowHelp(main, HELP_CONTEXT, rcv_shell.help_context);
        else
            AppShowHelp(main, HELP_INDEX, 0);
        return 0;
    case RCV_CMD_HELP_INDEX:
        AppShowHelp(main, HELP_INDEX, 0);
        return 0;
    case RCV_CMD_HELP_USING:
        AppShowHelp(main, HELP_HELPONHELP, 0);
        return 0;
    case RCV_CMD_ABOUT:
        AppShowAbout(main);
        return 0;
    }
    return 0;
}

// ---- The dialog stack ----

void push_dialog(HWND dialog) {
    // A dialog beyond the limit is not recorded. When it closes, pop_dialog finds another window
    // on top and leaves the stack alone, so the entries stay matched.
    if (rcv_dialogs.depth >= RCV_STACK)
        return;
    rcv_dialogs.window[rcv_dialogs.depth] = dialog;
    // The current field is kept with the dialog, so that a change of field inside it is undone
    // when it closes.
    rcv_dialogs.field[rcv_dialogs.depth] = RcpCurrentField();
    rcv_dialogs.depth++;
}

void pop_dialog(HWND dialog) {
    // Slot 0 belongs to the bar and is never popped. Only the top dialog can leave, so a repeated
    // or unknown closing message does nothing.
    if (rcv_dialogs.depth <= 1 || rcv_dialogs.window[rcv_dialogs.depth - 1] != dialog)
        return;
    rcv_dialogs.depth--;
    // After the decrement, depth is the index of the entry just removed, whose saved field is
    // still in its slot.
    RcpSelectField(rcv_dialogs.field[rcv_dialogs.depth]);
    HWND palette = rcv_shell.field_palette;
    if (palette && IsWindow(palette))
        SendMessage(palette, FP_SELECT, (WPARAM)RcpCurrentField(), 0);
}

LRESULT on_private(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case RCV_DIALOG_CLOSING:
        // Posted and not sent, because the dialog is still inside its own procedure, waiting for
        // this call. It gets the message after the stack has been updated.
        PostMessage((HWND)lp, RCV_DIALOG_CLOSING, 0, lp);
        pop_dialog((HWND)lp);
        return 0;
    case RCV_PALETTE_OPEN:
        AppOpenPalette(hwnd);
        return 0;
    case RCV_PALETTE_CLOSE:
        AppClosePalette();
        return 0;
    case RCV_FIELD_RENAMED:
        if (HWND palette = rcv_shell.field_palette; palette && IsWindow(palette))
            SendMessage(palette, RCV_FIELD_RENAMED, wp, lp);
        return 0;
    case RCV_PALETTE_INDEX:
        rcv_shell.palette_index = (int16_t)wp;
        return 0;
    case RCV_DIALOG_START: {
        HWND dialog = (HWND)lp;
        push_dialog(dialog);
        UiPlaceNearOwner(dialog, 0);
        return 0;
    }
    case RCV_PALETTE_FOLLOW:
        // Uses the index that RCV_PALETTE_INDEX stored, so that message has to come first.
        RcpSelectField(rcv_shell.palette_index);
        return 0;
    case RCV_PALETTE_SELECT:
        // The selection goes to the topmost open dialog; the bar alone does not receive it.
        if (HWND d = AppCurrentDialog(); d && d != rcv_shell.bar)
            SendMessage(d, msg, wp, lp);
        return 0;
    case RCV_HELP_CONTEXT:
        AppShowHelp(hwnd, HELP_CONTEXT, (DWORD)lp);
        return 0;
    case RCV_HELP_INDEX:
        AppShowHelp(hwnd, HELP_INDEX, 0);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT on_create(HWND hwnd) {
    // CreateWindow has not returned yet, so the handle is stored here for code that runs during
    // creation, such as host_message_box and the title functions.
    rcv_shell.main = hwnd;
    rcv_dialogs = RCVDIALOGS{};
    rcv_shell.bar = AppCreateBar(hwnd);
    if (!rcv_shell.bar)
        PubErrorBox(hwnd, UI_MSG_NO_DIALOG, "FRAMEMAN", MB_ICONHAND);
    // The bar becomes the floor of the dialog stack, so AppCurrentDialog returns it when no dialog
    // is open.
    rcv_dialogs.window[0] = rcv_shell.bar;
    rcv_dialogs.depth = 1;
    // Set before PrefReadAll, which leaves the window title alone while the splash is up.
    rcv_shell.splash = 1;
    rcp_recipe.splash = 1;
    // The program starts with no recipe of its own: untitled and unchanged.
    rcp_recipe.changed = 0;
    rcp_recipe.untitled = 1;
    SetWindowText(hwnd, rcv_shell.title);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (!PrefReadAll()) {
        char text[400];
        snprintf(text, sizeof text, load_string(50).c_str(), rcv_ini_path);
        BevelMessageBox(hwnd, text, load_string(49).c_str(), MB_OK | MB_ICONHAND);
        start_failed = true;
        PostQuitMessage(0);
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return 0;
}

LRESULT on_close(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // A zero answer keeps the window open. The position is saved before DefWindowProc destroys the
    // window, since its rectangle cannot be read afterwards.
    if (!RcpClose(hwnd))
        return 0;
    AppSaveWindowPos();
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

extern "C" {

// Opens and closes the log for each line, so that earlier lines are on disk if the program stops.
// Without the variable, or if the file does not open, the line goes to stderr; longer text is cut
// to 511 characters.
void RcvLog(const char *format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    const char *log = getenv("MIRVO_RCV_LOG");
    FILE *f = log && *log ? fopen(log, "a") : nullptr;
    fprintf(f ? f : stderr, "%s\n", line);
    if (f)
        fclose(f);
}

int16_t AppCommandNotBuilt(HWND, UINT command) {
    RcvLog("command %u not built", command);
    return 0;
}

HWND AppCurrentDialog(void) {
    return rcv_dialogs.depth > 0 ? rcv_dialogs.window[rcv_dialogs.depth - 1] : rcv_shell.bar;
}

// Skips the first 13 bytes and takes the low three bits of the first non-zero byte after them, so
// 0x0A gives 2. The result is 0 to 7, or -1 for a null pointer or when no such byte exists.
int16_t AppEditionOf(const uint8_t *bytes, size_t size) {
    for (size_t i = 13; bytes && i < size; i++)
        if (bytes[i])
            return (int16_t)(bytes[i] & 7);
    return -1;
}

LRESULT MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CtpActivate(rcv_shell.ctree);
    switch (msg) {
    case WM_CREATE:
        return on_create(hwnd);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (wp != SIZE_MINIMIZED)
            AppCenterFrame(hwnd, (int)(int16_t)LOWORD(lp), (int)(int16_t)HIWORD(lp));
        return 0;
    case WM_SETFOCUS:
        // The main window does not keep the keyboard focus; it passes it on to the bar, whose
        // buttons need it.
        if (rcv_shell.bar)
            SetFocus(rcv_shell.bar);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a splash, because they validate the window;
        // otherwise Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        if (rcv_shell.splash)
            AppSplash(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        return on_close(hwnd, msg, wp, lp);
    case WM_CTLCOLOR:
        return BevelCtlColor(hwnd, wp, lp, rcv_shell.three_d);
    case WM_ACTIVATEAPP:
        if (wp)
            CtpActivate(rcv_shell.ctree);
        break;
    case WM_COMMAND:
        return on_command(hwnd, (UINT)LOWORD(wp));
    }
    if (msg >= WM_USER)
        return on_private(hwnd, msg, wp, lp);
    return DefWindowProc(hwnd, msg, wp, lp);
}

int16_t AppUpdateMenus(void) {
    // The menu handle is stored only after CreateWindow has returned. Until then just the button
    // flags change.
    HMENU m = rcv_shell.menu;
    auto enable = [&](UINT id, bool on) {
        if (m)
            EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(RCV_CMD_SAVE, rcp_recipe.changed && !rcp_recipe.untitled);
    // Flags are only ever set to 1 here. AppRefreshButtons clears them first, so a change that
    // should turn a button off has to go through that function.
    int16_t *flag = rcv_bar.enabled;
    // Without an import source the one way forward is to load one, so definition and processing
    // stay grey.
    if (!*RcpItem(RI_IMPORT)) {
        enable(RCV_CMD_LOAD_IMPORT, true);
        flag[0] = 1;
        for (UINT id : {RCV_CMD_INTERACTIVE, RCV_CMD_FORM, RCV_CMD_PROCESS})
            enable(id, false);
        return 0;
    }
    // Processing also needs a field with a name; the two definition commands do not.
    bool named = *RcpFieldItem(FI_NAME) != 0;
    enable(RCV_CMD_LOAD_IMPORT, false);
    enable(RCV_CMD_INTERACTIVE, true);
    enable(RCV_CMD_FORM, true);
    enable(RCV_CMD_PROCESS, named);
    flag[1] = flag[2] = 1;
    if (named)
        flag[3] = 1;
    return 0;
}

int16_t AppRefreshButtons(void) {
    int16_t old[RCV_BUTTONS];
    // The old flags are kept so that only changed buttons are redrawn. When an import is loaded,
    // 1,0,0,0 becomes 0,1,1,0: the first three are painted again and the fourth, which would
    // flicker for nothing, is not.
    memcpy(old, rcv_bar.enabled, sizeof old);
    memset(rcv_bar.enabled, 0, sizeof rcv_bar.enabled);
    int16_t r = AppUpdateMenus();
    for (int n = 0; n < RCV_BUTTONS; n++)
        if (old[n] != rcv_bar.enabled[n] && rcv_bar.buttons[n]) {
            InvalidateRect(rcv_bar.buttons[n], nullptr, FALSE);
            UpdateWindow(rcv_bar.buttons[n]);
        }
    return r;
}

void AppSetTitle(HWND main, const char *recipe) {
    if (!main)
        return;
    std::string name;
    // An untitled recipe shows the default name even if the caller passes a path.
    if (rcp_recipe.untitled || !recipe || !*recipe) {
        name = load_string(22);
    } else {
        name = recipe;
        // The directory goes first so that a dot in it cannot cut the name; then the first dot
        // ends it. "C:\OLD.1\SALES.A.RCP" becomes "SALES".
        size_t cut = name.find_last_of("\\/:");
        if (cut != std::string::npos)
            name = name.substr(cut + 1);
        size_t dot = name.find('.');
        if (dot != std::string::npos)
            name.resize(dot);
    }
    SetWindowText(main, (std::string(rcv_shell.title) + " - " + name).c_str());
}

void AppLoadWindowPos(RECT *rect) {
    const char *side[4] = {"_L", "_T", "_R", "_B"};
    LONG *v[4] = {&rect->left, &rect->top, &rect->right, &rect->bottom};
    // Each side has its own key, the class word followed by the suffix. The value passes through
    // int16_t, so 65532 is read as -4, and a missing key gives 0.
    for (int i = 0; i < 4; i++) {
        std::string key = std::string(rcv_shell.class_word) + side[i];
        *v[i] = (LONG)(int16_t)GetPrivateProfileInt(rcv_shell.class_word, key.c_str(), 0, rcv_ini_path);
    }
    rcv_shell.main_width = (int16_t)(rect->right - rect->left);
    rcv_shell.main_height = (int16_t)(rect->bottom - rect->top);
}

void AppSaveWindowPos(void) {
    HWND main = rcv_shell.main;
    // A minimised window has the rectangle of its icon, so the position saved earlier is kept.
    if (!main || IsIconic(main))
        return;
    RECT r;
    GetWindowRect(main, &r);
    const char *side[4] = {"_L", "_T", "_R", "_B"};
    LONG v[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; i++) {
        std::string key = std::string(rcv_shell.class_word) + side[i];
        WritePrivateProfileString(rcv_shell.class_word, key.c_str(), std::to_string(v[i]).c_str(),
                                  rcv_ini_path);
    }
}

BOOL AppShowHelp(HWND window, UINT command, DWORD context) {
    // The program directory comes from PrefGetDir with its backslash in place, so the file name is
    // appended directly.
    std::string file = std::string(RcvProgramDir()) + rcv_shell.class_word + ".HLP";
    return WinHelp(window, file.c_str(), command, context);
}

// Switches between the current dialog and the field palette. From the dialog it gives the palette
// if that is visible, or else the dialog again; from the palette it gives the dialog. Other
// windows, and null, come back unchanged.
HWND AppNextModeless(HWND window) {
    HWND current = AppCurrentDialog();
    HWND palette = rcv_shell.field_palette;
    if (window && window == current)
        return palette && IsWindow(palette) && IsWindowVisible(palette) ? palette : current;
    if (window && window == palette)
        return current;
    return window;
}

LRESULT MESSAGEFILTER(int code, WPARAM wp, LPARAM lp) {
    const MSG *m = (const MSG *)lp;
    // Dialog boxes and menus run their own message loops, where the accelerators of the main loop
    // do not apply. The hook catches Ctrl+Tab and F1 there, and returning 1 keeps the key from the
    // dialog.
    if ((code == MSGF_DIALOGBOX || code == MSGF_MENU) && m && m->message == WM_KEYDOWN) {
        if (m->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
            HWND focus = GetFocus();
            // The focus is usually on a control, so its parent is the window to switch from.
            HWND next = AppNextModeless(focus ? GetParent(focus) : nullptr);
            if (next)
                SetFocus(next);
            return 1;
        }
        if (m->wParam == VK_F1) {
            // Posted so that help opens after the hook has returned. A menu, or a dialog without a
            // help context, gets the index.
            if (code == MSGF_MENU || !rcv_shell.help_context)
                PostMessage(rcv_shell.main, RCV_HELP_INDEX, 0, 0);
            else
                PostMessage(rcv_shell.main, RCV_HELP_CONTEXT, 0, (LPARAM)rcv_shell.help_context);
            return 1;
        }
    }
    return DefHookProc(code, wp, lp, &hook_next);
}

HWND RcvStartUp(HINSTANCE instance, int show) {
    rcv_shell = RCVSHELL{};
    rcv_shell.instance = instance;
    start_failed = false;
    dos_init();
    HRSRC res = FindResource(instance, "ABOUT", RT_DIALOG);
    HGLOBAL handle = res ? LoadResource(instance, res) : nullptr;
    const uint8_t *bytes = handle ? (const uint8_t *)LockResource(handle) : nullptr;
    int16_t edition = bytes ? AppEditionOf(bytes, SizeofResource(instance, res)) : -1;
    if (handle) {
        UnlockResource(handle);
        FreeResource(handle);
    }
    if (edition < 0)
        return nullptr;
    rcv_shell.edition = edition;
    // The edition is an offset into two groups of strings: edition 2 takes its title from 810 and
    // its class word from 794.
    snprintf(rcv_shell.title, sizeof rcv_shell.title, "%s", load_string(808 + (UINT)edition).c_str());
    snprintf(rcv_shell.class_word, sizeof rcv_shell.class_word, "%s",
             load_string(792 + (UINT)edition).c_str());
    snprintf(ui_shell.title, sizeof ui_shell.title, "%s", rcv_shell.title);
    ui_shell.instance = instance;
    install_host();
    background = CreateSolidBrush(RGB(192, 192, 192));
    ui_shell.background = background;
    WNDCLASS wc{};
    wc.lpfnWndProc = MAINWNDPROC;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "RCV");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszMenuName = "RCV";
    wc.lpszClassName = rcv_shell.class_word;
    // Undoes the registration and the brush for each later failure and gives the null window that
    // RcvWinMain treats as a failed start.
    auto fail = [&] {
        UnregisterClass(rcv_shell.class_word, instance);
        if (background)
            DeleteObject(background);
        background = nullptr;
        ui_shell.background = nullptr;
        return (HWND) nullptr;
    };
    if (!RegisterClass(&wc))
        return fail();
    rcv_shell.ctree = CtpRegister();
    if (!rcv_shell.ctree || CtpStartEngine(6, 22, 4) != 0)
        return fail();
    // The saved position is needed before the window exists, so the path is found here, ahead of
    // the call inside PrefReadAll.
    AppIniPath();
    RECT r{};
    AppLoadWindowPos(&r);
    HWND main = CreateWindow(
        rcv_shell.class_word, "",
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, r.left,
        r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!main)
        return fail();
    // WM_CREATE has already run inside CreateWindow. The handle it stored is cleared here so that
    // RcvShutDown does not use a destroyed window.
    if (start_failed) {
        DestroyWindow(main);
        rcv_shell.main = nullptr;
        return fail();
    }
    rcv_shell.menu = GetMenu(main);
    ShowWindow(main, show);
    UpdateWindow(main);
    rcv_shell.accelerators = LoadAccelerators(instance, "RCV");
    if (!hook_installed) {
        hook_next = SetWindowsHook(WH_MSGFILTER, MESSAGEFILTER);
        hook_installed = true;
    }
    AppRefreshButtons();
    return main;
}

void RcvShutDown(void) {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    if (rcv_shell.main && IsWindow(rcv_shell.main))
        DestroyWindow(rcv_shell.main);
    rcv_shell.main = nullptr;
    if (hook_installed)
        UnhookWindowsHook(WH_MSGFILTER, MESSAGEFILTER);
    hook_installed = false;
    hook_next = nullptr;
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    RcpFreeFields();
    UnregisterClass(rcv_shell.class_word, rcv_shell.instance);
    if (background)
        DeleteObject(background);
    background = nullptr;
    ui_shell.background = nullptr;
}

int RcvWinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    HWND main = RcvStartUp(instance, show);
    if (!main) {
        RcvShutDown();
        return 0;
    }
    MSG m{};
    while (GetMessage(&m, nullptr, 0, 0)) {
        // Accelerators come before the bar's dialog keys, which would otherwise take the
        // keystroke. While the splash is up the bar gets no dialog keys.
        if (TranslateAccelerator(main, rcv_shell.accelerators, &m))
            continue;
        if (!rcv_shell.splash && rcv_shell.bar && IsDialogMessage(rcv_shell.bar, &m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    RcvShutDown();
    // GetMessage ends the loop on WM_QUIT, whose wParam is the exit code given to PostQuitMessage.
    return (int)m.wParam;
}

} // extern "C"
