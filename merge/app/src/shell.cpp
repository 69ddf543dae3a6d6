// The merge program's start-up, main window, menu and message loop: the
// menu commands, the states of the menu and the button frame, the status
// bar with its view combo, and the processing road with its endings
// (Display, To DTP, Make Dictionary).
#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxdb.h"
#include "tlxapp/tlxdoc.h"
#include "tlxapp/tlxglobal.h"
#include "tlxapp/tlxout.h"
#include "tlxapp/tlxsort.h"
#include "tlxapp/tlxsel.h"
#include "tlxapp/tlxfldatt.h"
#include "tlxapp/tlxviewer.h"

#include "bevel/bevel.h"
#include "ctpwin/ctpwin.h"
#include "dos/dos.h"
#include "qrn1dbx/qrn1dbx.h"
#include "qrn1dm/qrn1dm.h"
#include "qrn_qfs/qrn_qfs.h"
#include "rax/rax.h"
#include "sbarkit/sbarkit.h"
#include "tlx/calc.h"
#include "tlx/collate.h"
#include "tlx/convert.h"
#include "tlx/filters.h"
#include "tlx/joins.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/options.h"
#include "tlx/outemit.h"
#include "tlx/outrun.h"
#include "tlx/recipe.h"
#include "tlx/recipefile.h"
#include "tlx/selsort.h"
#include "tlxui/tlxui.h"
#include "win/commdlg.h"
#include "win/windows.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Brings the program up, routes window messages to the command handlers and takes everything down
// again. TlxStartUp installs the hooks first, then creates the window, whose WM_CREATE arrives in
// on_create before CreateWindow returns, and only then starts the database access. A menu choice
// passes from PubMainWndProc to on_command and on to the module that does the work; on_destroy
// releases what was acquired and ends the loop in PubWinMain. ui_shell, shell and the tlx_ globals
// carry the state between these steps, and PubUpdateMenus derives the usable commands from the
// current view of the recipe.
int16_t tlx_start_error = 0;

namespace {

// A process is running; a close came while it ran.
int g_processing = 0;
bool g_close_pending = false;


enum { HELP_BAR_ID = 3, STATUS_COMBO = 100, STATUS_METHOD = 101, STATUS_BUTTONS = 201 };
const char kClass[] = "LTLX4"; // string 784

// What the shell keeps besides the shared main window state.
struct ShellState {
    // Stays null until the last steps of TlxStartUp, when everything a shortcut could call is
    // ready.
    HACCEL accelerators = nullptr;
    // Null until CreateWindow has returned. Menu functions can be called before that, so they test
    // it first.
    HMENU menu = nullptr;
    HWND modeless = nullptr;
    HBITMAP bar_bitmaps[4] = {};
    bool engine_up = false; // the database access library was started
    // Set once on_create has taken the pens, so that on_destroy releases them only if they were
    // acquired.
    bool pens = false;
    // Added to 800 to choose the title string: join type 2 would take string 802.
    int16_t join_type = 0;
} shell;

// ---- Outside services as the program sees them ----

const char *program_dir() {
    return RecipeGetItem(225);
}

int16_t untitled() {
    return tlx_recipe_untitled;
}

int show_message(int16_t id, const char *text) {
    (void)id;
    return BevelMessageBox(ui_shell.main, text ? text : "", ui_shell.title, MB_OK | MB_ICONHAND);
}

// A module's own strings come first. If it lacks the id, the program's strings are tried, and a
// null instance means the program at once. The result is 0 or less only if the last lookup also
// fails.
int load_string(HINSTANCE instance, UINT id, char *buffer, int size) {
    int n = LoadString(instance ? instance : ui_shell.instance, id, buffer, size);
    if (n <= 0 && instance != ui_shell.instance)
        n = LoadString(ui_shell.instance, id, buffer, size);
    return n;
}

void qfs_message(HWND window, const char *caption, const char *text) {
    BevelMessageBox(window, text, caption, MB_OK | MB_ICONHAND);
}

// "description|pattern|..." as the file dialogs' pairs of texts.
std::string dialog_filter(const char *filter) {
    // The dialogs want zero-separated texts: "Recipes|*.rcp" becomes "Recipes", a zero, "*.rcp"
    // and the closing zeros. The result holds embedded zeros, so it must stay a std::string; a
    // copy made by C string functions would end after the first text.
    std::string f = filter ? filter : "";
    // A description without any pattern takes recipe item 228 as its pattern, because the dialog
    // reads the texts strictly in pairs.
    if (f.find('|') == std::string::npos && !f.empty())
        f += std::string("|") + RecipeGetItem(228);
    for (char &c : f)
        if (c == '|')
            c = 0;
    // The list ends with an empty text, so the last pattern needs two zeros after it.
    f.push_back(0);
    f.push_back(0);
    return f;
}

// Returns true only when the user has chosen a file. On a cancel r->file is left untouched, since
// the dialog works on a local copy.
bool file_dialog(QFSREQUEST *r, bool save) {
    // Must live until the dialog returns: ofn keeps only a pointer to its characters.
    std::string filter = dialog_filter(r->filter);
    char file[260];
    snprintf(file, sizeof file, "%s", r->file);
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = r->owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // A directory in the file buffer is where the dialog starts.
    std::string dir;
    size_t n = strlen(file);
    // With "C:\RCP\" the path moves to lpstrInitialDir and the name field starts empty. Left in
    // lpstrFile, a text that ends in a backslash would be taken as a file name, and the dialog
    // would refuse to open.
    if (n && file[n - 1] == '\\') {
        dir = file;
        file[0] = 0;
        ofn.lpstrInitialDir = dir.c_str();
    }
    ofn.lpstrDefExt = "rcp";
    ofn.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    if (!ok)
        return false;
    snprintf(r->file, 256, "%s", file);
    return true;
}

// Answers the dialogs that the file module asks for. Open and Save As give 1 or 0 with the chosen
// name in r->file, the save query gives one of the QFS_ answers, and an unknown kind gives 0.
int16_t qfs_dialog(int16_t kind, QFSREQUEST *r, int16_t is_untitled) {
    switch (kind) {
    case QFS_DLG_OPEN:
        return file_dialog(r, false) ? 1 : 0;
    case QFS_DLG_SAVEAS:
        return file_dialog(r, true) ? 1 : 0;
    case QFS_DLG_QUERYSAVE: {
        char name[260];
        if (is_untitled) {
            UiString(14, name, sizeof name);
        } else {
            char dir[260];
            QfsSplitPath(r->file, dir, name);
        }
        std::string text = std::string("Save changes to ") + name + "?";
        int answer =
            BevelMessageBox(r->owner, text.c_str(), ui_shell.title, MB_YESNOCANCEL | MB_ICONQUESTION);
        // Only an explicit No discards the changes. Whatever is neither Yes nor No, a failed
        // message box included, counts as Cancel, so work is not lost by accident.
        if (answer == IDNO)
            return QFS_NO;
        if (answer != IDYES)
            return QFS_CANCEL;
        // An untitled recipe needs a name before Yes can be carried out. Cancelling this second
        // dialog cancels the whole query, so QFS_YES for an untitled recipe means that r->file
        // holds the chosen name.
        if (is_untitled && !file_dialog(r, true))
            return QFS_CANCEL;
        return QFS_YES;
    }
    }
    return 0;
}

// ---- The progress of the runs ----

void progress_start(int16_t title, const char *text, uint32_t total) {
    IndStart(ui_shell.main, (UINT)title, text, total);
}

void join_progress_start(const char *file, uint32_t count) {
    IndStart(ui_shell.main, 387, file, count); // "Creating Join Index"
}

int16_t summary(const char *output, int16_t completed) {
    return (int16_t)IndShowSummary(ui_shell.main, 1048, output, completed);
}

// Whether the database access library found its table driver.
bool table_driver_found() {
    // Opens an xbase database and closes it at once; only the return code matters, and no handle
    // stays open.
    RAXHANDLE db = 0;
    if (RAX_DBOPEN(tlx_db_api, RAX_TYPE_XBASE, "", "", "", &db) != 0)
        return false;
    RAX_DBCLOSE(db);
    return true;
}

void install_engine_calls() {
    // The standard calls go in before the copy is taken, so the entries not replaced below keep
    // their standard functions. Copying first would bring back whatever was set before.
    OutUseStandardCalls();
    OUTCALLS c = *OutGetCalls();
    c.progress_start = progress_start;
    c.progress_step = IndStep;
    c.progress_end = IndEnd;
    c.summary = summary;
    OutSetCalls(&c);
    tlx_progress_begin = progress_start;
    tlx_progress_step = IndStep;
    tlx_progress_end = IndEnd;
    tlx_join_progress = JOINPROGRESS{join_progress_start, IndStep, IndEnd};
}

// ---- The recipe's hooks into the main window ----

void shell_end_splash() {
    if (ui_shell.main)
        PubEndSplash(ui_shell.main);
    // Cleared even without a main window, so that the flag cannot outlast the splash.
    tlx_splash_up = 0;
}

void shell_set_caption(const char *recipe) {
    if (ui_shell.main)
        PubSetCaption(ui_shell.main, recipe);
}

void shell_refresh() {
    PubRefreshState();
}

void shell_grey_save() {
    if (shell.menu)
        EnableMenuItem(shell.menu, CMD_SAVE, MF_BYCOMMAND | MF_GRAYED);
}

void shell_fill_view_combo(int16_t empty_it) {
    if (!ui_shell.status_bar)
        return;
    // PubEnableViewCombo fills the list only when there are several views. With a single view the
    // emptied combo therefore stays empty and is disabled.
    if (empty_it)
        SendDlgItemMessage(ui_shell.status_bar, STATUS_COMBO, CB_RESETCONTENT, 0, 0);
    PubEnableViewCombo();
    PubShowViewChoice();
}

void load_preferences() {
    OptLoadAll();
}

// Must run before the main window is created, because on_create already loads the preferences and
// may have to show messages.
void install_hooks() {
    TlxSetMessageHandler(show_message);
    QfsSetDialogHook(qfs_dialog);
    QfsSetStringLoader(load_string);
    QfsSetMessageHook(qfs_message);
    UIHOOKS ui{};
    ui.update_menus = PubUpdateMenus;
    ui.program_dir = program_dir;
    ui.untitled = untitled;
    ui.switch_field = [](int16_t field, int16_t flag) { FldSwitchField(field, flag); };
    UiSetHooks(&ui);
    // Static, like recipe_shell below, so that the address handed over stays valid after this
    // function has returned.
    static const RECIPEFILEHOOKS file_hooks{load_preferences, FltSelect};
    RecipeSetFileHooks(&file_hooks);
    static const RECIPESHELL recipe_shell{shell_end_splash, shell_set_caption, shell_refresh, shell_grey_save,
                                          shell_fill_view_combo};
    RecipeSetShell(&recipe_shell);
    install_engine_calls();
}

// ---- Menu commands ----

int16_t cmd_new(HWND main) {
    // A result of 0 means no new recipe was started, so preferences, caption and menus stay as
    // they are.
    if (!RecipeCmdNew(main))
        return 0;
    // The preferences again, for the untitled recipe.
    OptLoadAll();
    PubSetCaption(main, nullptr);
    PubRefreshState();
    return 1;
}

int16_t cmd_open(HWND main) {
    if (RecipeCmdOpen(main)) {
        // A loaded recipe ends the splash; the status bar shows its views.
        shell_end_splash();
        shell_fill_view_combo(0);
        return 1;
    }
    // Without a loaded recipe the window goes back to the preferences. The changed flag is cleared
    // after they are loaded, and the view list is emptied so that it offers no views of an earlier
    // recipe.
    OptLoadAll();
    PubRefreshState();
    tlx_recipe_changed = 0;
    if (ui_shell.status_bar)
        SendDlgItemMessage(ui_shell.status_bar, STATUS_COMBO, CB_RESETCONTENT, 0, 0);
    PubEnableViewCombo();
    return 0;
}

int16_t cmd_to_dtp(HWND main) {
    // The process road calls this too, without passing through the menu, so the greyed menu item
    // alone does not guarantee a filter; hence the test here.
    HINSTANCE filter = FltCurrentModule();
    if (!filter)
        return 0;
    return DbxToDtp(filter, main, RecipeGetItem(218), RecipeGetItem(216));
}

int16_t cmd_help(HWND main) {
    if (ui_dialogs.help_context)
        return (int16_t)PubShowHelp(main, HELP_CONTEXT, ui_dialogs.help_context, nullptr);
    return (int16_t)PubShowHelp(main, HELP_INDEX, 0, nullptr);
}

int16_t cmd_display_db(HWND main) {
    if (CalcGetNow() != 0)
        return 0;
    return ViewerOpen(main, ui_shell.instance, 0, nullptr, nullptr);
}

LRESULT on_command(HWND main, UINT id) {
    switch (id) {
    case CMD_NEW:
        return cmd_new(main);
    case CMD_OPEN:
        return cmd_open(main);
    case CMD_SAVE:
        return RecipeCmdSave(main);
    case CMD_SAVE_AS:
        return RecipeCmdSaveAs(main);
    case CMD_TO_DTP:
        return cmd_to_dtp(main);
    case CMD_EXIT:
        // Takes the same way as closing the window, so the save query and the wait for a running
        // process apply here too.
        SendMessage(main, WM_CLOSE, 0, 0);
        return 0;
    case CMD_SELECT_DB:
        return DbRunSelectDatabase(main);
    case CMD_DISPLAY_DB:
        return cmd_display_db(main);
    case CMD_RECORD_SELECTION:
        return SelRunRecordSelection(main);
    case CMD_FIELD_SELECTION:
        return FldRunFieldSelection(main);
    case CMD_METHOD:
        return OutRunProcMethod(main);
    case CMD_RECORD_SORTING:
        return SortRunSortFields(main);
    case CMD_FIELD_ATTRIBUTES:
        return FldRunAttributes(main);
    case CMD_GLOBAL_ATTRIBUTES:
        return GlbRunGlobal(main);
    case CMD_SORT_EDITOR:
        return SortEditTable(main);
    case CMD_PROCESS_OUTPUT:
        // Raised before the output dialog opens, since the dialog and the message boxes of the run
        // dispatch messages and can let a close, or this command again, in. A counter rather than
        // a flag keeps the outer run protected when an inner one ends: 1, 2, 1, and only at 0 may
        // the close go ahead.
        g_processing++;
        PubProcessRoad(main, tlx_output_dialog(main));
        if (--g_processing == 0 && g_close_pending) {
            g_close_pending = false;
            // Posted, not sent, so that this command has returned before the window is destroyed.
            // The close then goes through on_close again with its save query.
            PostMessage(main, WM_CLOSE, 0, 0);
        }
        return 1;
    case CMD_DISPLAY_OUTPUT:
        return PubRunViewer(main);
    case CMD_PREFERENCES: {
        int r = UiRunModal("SETPREFS", main, OptSetPrefsDlgProc);
        PubRefreshState();
        return r;
    }
    case CMD_DICTIONARY_EDITOR:
        return PubRunCompanion(main, "DIC");
    case CMD_KEYPAD_EDITOR:
        return PubRunCompanion(main, "KEY");
    case CMD_RECIPE_MANAGER:
        return PubRunCompanion(main, "RCPMAN");
    case CMD_HELP:
        return cmd_help(main);
    case CMD_HELP_INDEX:
        return PubShowHelp(main, HELP_INDEX, 0, nullptr);
    case CMD_HELP_USING:
        return PubShowHelp(main, HELP_HELPONHELP, 0, nullptr);
    case CMD_ABOUT:
        PubShowAbout(main);
        return 0;
    }
    return 0;
}

// ---- The main window's messages ----

LRESULT on_create(HWND hwnd) {
    ui_shell.main = hwnd;
    ui_shell.splash = 1;
    tlx_splash_up = 1;
    GdiAcquirePens();
    shell.pens = true;
    ui_shell.status_bar = SbarCreateBar(hwnd, ui_shell.instance, "STATUS", PubStatusBarDlgProc, 0, 1);
    ui_shell.help_bar = HelpBarRegisterClass(hwnd, HELP_BAR_ID);
    if (ui_shell.help_bar)
        ShowWindow(ui_shell.help_bar, SW_HIDE);
    HWND frame = BtnFrameCreate("FRAMEMAN", PubButtonsProc);
    if (!frame) {
        PubErrorBox(hwnd, UI_MSG_NO_DIALOG, "FRAMEMAN", MB_ICONHAND);
        return -1;
    }
    SetWindowText(hwnd, ui_shell.title);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (!OptLoadAll()) {
        tlx_start_error = START_NO_INI;
        QfsMessageBox(hwnd, ui_shell.instance, (UINT)(800 + shell.join_type), START_NO_INI, tlx_ini_path);
        return -1;
    }
    return 0;
}

// Also runs when start-up fails halfway, so what may not exist yet is tested or flagged. The order
// matters: each thing goes before what it depends on.
void on_destroy() {
    if (shell.modeless && IsWindow(shell.modeless))
        DestroyWindow(shell.modeless);
    shell.modeless = nullptr;
    KeypadClose();
    IndFree();
    if (shell.pens)
        GdiReleasePens();
    shell.pens = false;
    // The untitled join indexes go while the recipe still names their folder.
    DbDeleteIndexFiles(1);
    RecipeReset();
    // The manager was opened on tlx_db_api, so it is closed before RAX_APIEXIT ends that library.
    if (tlx_dm_manager)
        DmClose(tlx_dm_manager);
    tlx_dm_manager = 0;
    DbFreeConvBuffer();
    if (shell.engine_up)
        RAX_APIEXIT(tlx_db_api);
    shell.engine_up = false;
    FmtFreeLibraries();
    FltFreeCurrent();
    FltFreeList();
    CpFreeCodePages();
    ui_shell.status_bar = nullptr;
    ui_shell.help_bar = nullptr;
    // Ends the message loop in PubWinMain; its 0 becomes the exit code.
    PostQuitMessage(0);
}

void on_size(HWND hwnd, WPARAM type, int width, int height) {
    // A minimized window reports no usable size, and laying the bars out for it would squeeze them
    // to nothing.
    if (type == SIZE_MINIMIZED)
        return;
    if (ui_shell.status_bar) {
        RECT r;
        GetWindowRect(ui_shell.status_bar, &r);
        // The bar keeps its height and takes the full width at the top: a bar 28 high in a client
        // area 640 wide goes to 0, 0, 640, 28.
        MoveWindow(ui_shell.status_bar, 0, 0, width, r.bottom - r.top, TRUE);
    }
    if (ui_shell.help_bar)
        SendMessage(ui_shell.help_bar, WM_SIZE, type, MAKELPARAM(width, height));
    BtnFrameCenter(hwnd, width, height);
}

// Serves both WM_CLOSE and WM_QUERYENDSESSION. A 0 keeps the window open or refuses the end of the
// session; otherwise DefWindowProc destroys the window or agrees to the end.
LRESULT on_close(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // A close asked for while a process runs (from inside one of its
    // message boxes) waits until the process has ended: the process still
    // works on the recipe that closing frees.
    if (g_processing) {
        g_close_pending = true;
        return 0;
    }
    if (!RecipeQuerySave(hwnd, 0))
        return 0;
    // Saved here because after DefWindowProc has handled WM_CLOSE the window no longer exists.
    PubSaveWindowRect();
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

// A variable, so that another function can supply the choice in place of the dialog. Its result
// goes straight to PubProcessRoad.
int (*tlx_output_dialog)(HWND main) = OutRunOutputDialog;

extern "C" {

// Appends one line, cut to 511 characters. The file is opened and closed for each line, so earlier
// lines survive a crash. Without the environment variable, or when the file cannot be opened, the
// line goes to stderr.
void TlxLog(const char *format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    const char *log = getenv("MIRVO_TLX_LOG");
    FILE *f = log && *log ? fopen(log, "a") : nullptr;
    fprintf(f ? f : stderr, "%s\n", line);
    if (f)
        fclose(f);
}

int16_t PubCommandNotBuilt(HWND, UINT command) {
    TlxLog("command %u not built", command);
    return 0;
}

HMENU TlxMainMenu(void) {
    return shell.menu;
}

LRESULT PubMainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CtpActivate(ui_shell.ctree);
    switch (msg) {
    case WM_CREATE:
        return on_create(hwnd);
    case WM_DESTROY:
        on_destroy();
        return 0;
    case WM_SIZE:
        // The sizes are signed 16-bit halves of lp, so the casts extend the sign: 0xFFFF gives -1,
        // not 65535.
        on_size(hwnd, wp, (int)(int16_t)LOWORD(lp), (int)(int16_t)HIWORD(lp));
        return 0;
    case WM_SETFOCUS:
        if (shell.modeless && IsWindow(shell.modeless))
            SetFocus(shell.modeless);
        return 0;
    case WM_PAINT:
        PubPaintMain(hwnd);
        return 0;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
        return on_close(hwnd, msg, wp, lp);
    case WM_CTLCOLOR:
        return BevelCtlColor(hwnd, wp, lp, ui_shell.three_d);
    case WM_ACTIVATEAPP:
        if (wp)
            CtpActivate(ui_shell.ctree);
        break;
    case WM_INITMENUPOPUP:
        // The low word is the position of the popup and the high word is set for the system menu,
        // so the item is refreshed only when the first popup of the menu bar opens.
        if (LOWORD(lp) == 0 && !HIWORD(lp))
            PubUpdateToDtpItem();
        break;
    case WM_COMMAND:
        if (ui_shell.help_bar)
            SendMessage(ui_shell.help_bar, WM_USER + 2, 10018, 0);
        return on_command(hwnd, (UINT)LOWORD(wp));
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// Opens the commands stage by stage for the current view and marks the same stages in the button
// frame. Each early return marks the first unfinished stage. The entries step[0] to step[6] are
// only ever set to 1 here, so a return leaves the later ones as the caller had them.
int16_t PubUpdateMenus(void) {
    HMENU m = shell.menu;
    auto enable = [&](UINT id, bool on) {
        if (m)
            EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    auto grey_range = [&](UINT first, UINT last) {
        for (UINT id = first; id <= last; id++)
            enable(id, false);
    };
    int16_t *step = ui_frame.enabled;
    enable(CMD_SAVE, tlx_recipe_changed != 0);
    enable(CMD_DISPLAY_OUTPUT, *RecipeGetItem(216) != 0);
    enable(CMD_SELECT_DB, true);
    step[0] = 1;
    if (tlx_model.table_count == 0) {
        // Without tables this also greys CMD_DISPLAY_OUTPUT, the end of the range, even if it was
        // enabled just above.
        grey_range(CMD_DISPLAY_DB, CMD_DISPLAY_OUTPUT);
        return 0;
    }
    VIEWREC *v = ModelView(RecipeCurrentView());
    // Everything from the method on is greyed first and then enabled step by step, so that an
    // early return leaves the later commands grey. This relies on the numeric order of the command
    // ids: an id moved outside the range would keep its old state.
    grey_range(CMD_METHOD, CMD_PROCESS_OUTPUT);
    step[1] = 1;
    enable(CMD_DISPLAY_DB, true);
    enable(CMD_METHOD, true);
    if (!v || v->method == METHOD_NONE)
        return 0;
    step[2] = 1;
    enable(CMD_RECORD_SELECTION, true);
    bool dictionary = v->method == METHOD_DICTIONARY;
    if (!dictionary) {
        enable(CMD_RECORD_SORTING, true);
        step[3] = 1;
    }
    // Any one of the three is enough to open field selection: a finished record stage, a sort key
    // or a condition.
    if (!v->record_stage && !v->key_count && !v->cond_count)
        return 0;
    step[4] = 1;
    enable(CMD_FIELD_SELECTION, true);
    if (!v->fields || v->fields->count == 0) {
        grey_range(CMD_FIELD_ATTRIBUTES, CMD_DISPLAY_OUTPUT);
        return 0;
    }
    // A dictionary has no sorting, field attributes or global attributes, so with fields chosen it
    // goes straight to the output. In the main view it sets steps 0, 1, 2, 4 and 7.
    if (!dictionary) {
        enable(CMD_FIELD_ATTRIBUTES, true);
        step[5] = 1;
        if (!v->field_stage)
            return 0;
        step[6] = 1;
        enable(CMD_GLOBAL_ATTRIBUTES, true);
    }
    // Output is started from view 0 only; in other views the stages before it remain usable.
    bool main_view = RecipeCurrentView() == 0;
    step[7] = main_view ? 1 : 0;
    enable(CMD_PROCESS_OUTPUT, main_view);
    return 0;
}

int16_t PubUpdateToDtpItem(void) {
    HMENU m = shell.menu;
    HINSTANCE filter = FltCurrentModule();
    if (!m)
        return 0;
    // The index is tested as well as the module, because it is used below to read tlx_filters.
    if (!filter || tlx_current_filter < 0) {
        EnableMenuItem(m, CMD_TO_DTP, MF_BYCOMMAND | MF_GRAYED);
        return 0;
    }
    char text[64];
    UiString(512, text, sizeof text);
    // The item's text is string 512 followed by the filter's description, or by "DTP" if that is
    // empty. The item is enabled only if the filter's string 4 is not empty.
    const char *description = tlx_filters[tlx_current_filter].description;
    std::string item = std::string(text) + (description[0] ? description : "DTP");
    const char *program = DbxGetString(filter, 4);
    bool on = program && *program;
    ModifyMenu(m, CMD_TO_DTP, MF_BYCOMMAND | MF_STRING | (on ? MF_ENABLED : MF_GRAYED), CMD_TO_DTP,
               item.c_str());
    return on ? 1 : 0;
}

void PubShowViewChoice(void) {
    HWND bar = ui_shell.status_bar;
    if (!bar)
        return;
    int16_t view = RecipeCurrentView();
    HWND combo = GetDlgItem(bar, STATUS_COMBO);
    int n = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
    // The entry is found by the view number stored with it, not by its position, so the order of
    // the list does not matter.
    for (int i = 0; i < n; i++)
        if (SendMessage(combo, CB_GETITEMDATA, (WPARAM)i, 0) == view)
            SendMessage(combo, CB_SETCURSEL, (WPARAM)i, 0);
    VIEWREC *v = ModelView(view);
    int method = v ? v->method : 0;
    // Keeps the string number within the known methods: a missing view or an unknown method shows
    // string 168, method 2 shows string 170.
    if (method < 0 || method > METHOD_DICTIONARY)
        method = 0;
    char text[64];
    SetDlgItemText(bar, STATUS_METHOD, UiString((UINT)(168 + method), text, sizeof text));
    EnableWindow(GetDlgItem(bar, STATUS_METHOD), method != 0);
}

void PubEnableViewCombo(void) {
    HWND bar = ui_shell.status_bar;
    if (!bar)
        return;
    bool several = tlx_model.view_count > 1;
    if (several)
        UiFillViewCombo(bar, STATUS_COMBO);
    EnableWindow(GetDlgItem(bar, STATUS_COMBO), several);
}

LRESULT PubStatusBarDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        HWND buttons = GetDlgItem(dialog, STATUS_BUTTONS);
        static const UINT commands[4] = {CMD_SORT_EDITOR, CMD_DICTIONARY_EDITOR, CMD_KEYPAD_EDITOR,
                                         CMD_RECIPE_MANAGER};
        for (int i = 0; i < 4; i++) {
            char name[8];
            // The bitmaps PB0 to PB3 follow the order of commands, so a new order there needs the
            // bitmaps renumbered.
            snprintf(name, sizeof name, "PB%d", i);
            shell.bar_bitmaps[i] = LoadBitmap(ui_shell.instance, name);
            SendMessage(buttons, BB_ADDBUTTON, commands[i], (LPARAM)shell.bar_bitmaps[i]);
        }
        // The buttons report to the main window, the parent of this dialog, where on_command knows
        // their four ids.
        SendMessage(buttons, BB_SETTARGET, (WPARAM)GetParent(dialog), 0);
        EnableWindow(GetDlgItem(dialog, STATUS_COMBO), FALSE);
        return FALSE;
    }
    case WM_DESTROY:
        for (HBITMAP &b : shell.bar_bitmaps) {
            if (b)
                DeleteObject(b);
            b = nullptr;
        }
        return FALSE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, ui_shell.three_d);
    case WM_COMMAND:
        // The control's id is in wp and the notification in the high word of lp.
        if (wp == STATUS_COMBO && HIWORD(lp) == CBN_SELCHANGE) {
            LRESULT at = SendDlgItemMessage(dialog, STATUS_COMBO, CB_GETCURSEL, 0, 0);
            if (at != CB_ERR) {
                // The view is switched first, because PubShowViewChoice reads the current view
                // from the recipe.
                RecipeSelectView(
                    (int16_t)SendDlgItemMessage(dialog, STATUS_COMBO, CB_GETITEMDATA, (WPARAM)at, 0));
                PubShowViewChoice();
                PubRefreshState();
            }
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int16_t PubRunViewer(HWND owner) {
    char file[DOS_MAXPATH + 4];
    UiQuoteArgument(RecipeGetItem(216), file, sizeof file);
    return PubRunCompanion(owner, (std::string("VIEW ") + file).c_str());
}

void PubDicCommand(const char *output, char numeric, char *out, size_t size) {
    // The dictionary's name: the output file with the extension "dix" in
    // place of its own (after the last point of the file name only).
    std::string dix = output;
    size_t name = dix.find_last_of("\\/:");
    size_t dot = dix.find_last_of('.');
    // A point before the last separator belongs to a folder. "C:\OUT\PRICE.TXT" gives
    // "C:\OUT\PRICE.dix", but "C:\V1.2\PRICE" gives "C:\V1.2\PRICE.dix" because its only point is
    // in the folder name.
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        dix += ".dix";
    else
        dix = dix.substr(0, dot + 1) + "dix";
    char a[DOS_MAXPATH + 4], b[DOS_MAXPATH + 8];
    UiQuoteArgument(output, a, sizeof a);
    UiQuoteArgument(dix.c_str(), b, sizeof b);
    snprintf(out, size, "DIC L O N T %cT %s %s", numeric, a, b);
}

int16_t PubRunDicOnOutput(HWND owner) {
    // Stays 'T' when there is no field entry to look at.
    char numeric = 'T';
    PACKEDSTR entry = RecipeFieldEntry(0, 0);
    if (entry) {
        // The type is stored low byte first and its low four bits hold the base type. The bytes
        // 0x12 0x00 give 0x0012, base 2, and so 'N'.
        uint16_t type = (uint16_t)(entry[FE_TYPE_WORD] | entry[FE_TYPE_WORD + 1] << 8);
        int base = type & 0x0F;
        if (base == 2 || base == 6)
            numeric = 'N';
    }
    char command[2 * DOS_MAXPATH + 40];
    PubDicCommand(RecipeGetItem(216), numeric, command, sizeof command);
    return PubRunCompanion(owner, command);
}

// Takes the choice of the output dialog to its end. Publishing goes on to the DTP program
// directly; otherwise the result of the run decides between dictionary, viewer, DTP program and
// nothing further. Any other choice, such as a cancelled dialog, returns 0 without a run.
int16_t PubProcessRoad(HWND main, int choice) {
    if (choice == OUTPUT_PUBLISH) {
        OutProcess(0);
        return cmd_to_dtp(main);
    }
    if (choice != OUTPUT_PROCESS)
        return 0;
    int16_t r = OutProcess(1);
    if (r == OUT_DICTIONARY)
        return PubRunDicOnOutput(main);
    if (r == SUMMARY_DISPLAY)
        return PubRunViewer(main);
    if (r == SUMMARY_PUBLISH)
        return cmd_to_dtp(main);
    return 0;
}

// Returns the main window, or null after undoing its own steps. tlx_start_error names the cause
// for a missing ini file, library, filter, formatter or memory; it stays 0 if the classes or the
// engine cannot be set up.
HWND TlxStartUp(HINSTANCE instance, int show) {
    tlx_start_error = 0;
    ui_shell = UISHELL{};
    ui_shell.instance = instance;
    dos_init();
    char dir[257] = {0};
    GetProfileString("MirvoGraphics4", "MTLXIniDir", "", dir, sizeof dir);
    std::string ini = dir;
    // The folder "C:\MTLX" gives "C:\MTLX\MIRVOTLX.INI". With no folder set the bare name remains,
    // which the Windows profile functions look for in the Windows directory.
    if (!ini.empty() && ini.back() != '\\')
        ini += '\\';
    ini += "MIRVOTLX.INI";
    snprintf(tlx_ini_path, sizeof tlx_ini_path, "%s", ini.c_str());
    snprintf(ui_ini_path, sizeof ui_ini_path, "%s", ini.c_str());
    shell.join_type = PubReadJoinType();
    tlx_join_type = shell.join_type;
    char dialogs[8];
    GetPrivateProfileString("prefs", "dialogs", "3", dialogs, sizeof dialogs, tlx_ini_path);
    ui_shell.three_d = (atoi(dialogs) == 3 && BevelAvailable()) ? 1 : 0;
    UiString((UINT)(800 + shell.join_type), ui_shell.title, sizeof ui_shell.title);
    ui_shell.background = CreateSolidBrush(RGB(192, 192, 192));
    install_hooks();
    ModelInstall();
    shell.menu = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = PubMainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = ui_shell.background;
    wc.lpszMenuName = "TLX";
    wc.lpszClassName = kClass;
    // Frees the background brush. Once the window exists it must be destroyed before this is
    // called, as its class paints with that brush.
    auto fail = [&] {
        DeleteObject(ui_shell.background);
        ui_shell.background = nullptr;
        return (HWND) nullptr;
    };
    if (!RegisterClass(&wc) || !ViewerRegisterClasses(instance))
        return fail();
    ui_shell.ctree = CtpRegister();
    if (!ui_shell.ctree || CtpStartEngine(6, 260, 8) != 0)
        return fail();
    RECT r;
    PubRestoreWindowRect(&r);
    HWND main =
        CreateWindow(kClass, "",
                     WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                         WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
                     r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!main)
        return fail();
    shell.menu = GetMenu(main);
    ShowWindow(main, show);
    // Paints the window now, since the message loop does not run until the scans below are done.
    UpdateWindow(main);
    char home[DOS_MAXPATH + 4];
    snprintf(home, sizeof home, "%s", RecipeGetItem(225));
    QfsNormalizeDir(home);
    RAXSTARTBLOCK block{home, ui_shell.ctree, 1, main, "TLX", tlx_ini_path};
    int16_t error = 0;
    if (RAX_APIINIT(&block, &tlx_db_api) != 0)
        error = START_NO_ACCESS;
    else
        shell.engine_up = true;
    tlx_dic_api = tlx_db_api;
    // Each check runs only if the earlier ones passed, so the message names the first failure and
    // not its consequences.
    if (!error && !table_driver_found())
        error = START_NO_ACCESS;
    if (!error && FltScanFilters() == 0)
        error = START_NO_FILTER;
    if (!error && FmtScanFormatters() == 0)
        error = START_NO_FORMATTER;
    if (error) {
        tlx_start_error = error;
        PubErrorBox(main, (UINT)error, ui_shell.title, MB_ICONHAND);
        // Goes through on_destroy, which releases whatever has been started so far.
        DestroyWindow(main);
        return fail();
    }
    if (FltSelect(RecipeGetItem(207)) == FLT_NOT_FOUND && tlx_filter_count > 0) {
        RecipeSetItem(207, tlx_filters[0].description);
        // Replacing a filter that was not found is not a change by the user, so it must not lead
        // to a save query at exit.
        tlx_recipe_changed = 0;
        FltSelect(RecipeGetItem(207));
    }
    CpLoadCodePages(1);
    if (DbAllocConvBuffer() == 1)
        tlx_dm_manager = DmOpen(tlx_db_api, RecipeGetItem(205), main);
    // Covers both a failed buffer and a failed open, since the manager is opened only after the
    // buffer was allocated.
    if (!tlx_dm_manager) {
        tlx_start_error = START_NO_MEMORY;
        PubErrorBox(main, START_NO_MEMORY, ui_shell.title, MB_ICONHAND);
        DestroyWindow(main);
        return fail();
    }
    shell.accelerators = LoadAccelerators(instance, "TLX");
    PubInstallHook();
    PubRefreshState();
    return main;
}

void TlxShutDown(void) {
    // After a normal close the window is already gone; this is for a shutdown while it still
    // stands. The brush and the class follow, since a class cannot be unregistered while a window
    // of it exists.
    if (ui_shell.main && IsWindow(ui_shell.main))
        DestroyWindow(ui_shell.main);
    ui_shell.main = nullptr;
    PubRemoveHook();
    if (ui_shell.background)
        DeleteObject(ui_shell.background);
    ui_shell.background = nullptr;
    UnregisterClass(kClass, ui_shell.instance);
}

int PubWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show) {
    if (previous)
        return 0; // the running program stays; its index files are its own
    HWND main = TlxStartUp(instance, show);
    if (!main)
        return 0;
    MSG m{};
    while (GetMessage(&m, nullptr, 0, 0)) {
        // Shortcuts of the main window come first, then the keys of the modeless dialog, then the
        // status bar's own messages. A message taken by one of them must not be dispatched again,
        // or it would act twice.
        if (TranslateAccelerator(main, shell.accelerators, &m))
            continue;
        if (!ui_shell.splash && shell.modeless && IsWindow(shell.modeless) &&
            IsDialogMessage(shell.modeless, &m))
            continue;
        if (SbarIsBarMessage(&m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    TlxShutDown();
    // GetMessage returned 0 for WM_QUIT, so wParam is the code given to PostQuitMessage.
    return (int)m.wParam;
}

} // extern "C"
