// Multi-Chapter Operations: the publication's chapters in a list box, the
// publication's file commands, the operations over all chapters, and
// reordering by dragging a chapter to a boundary between two others.
#include "edit/proppub.h"

#include <cstdio>
#include <cstring>

#include "docfiles/pubfile.h"
#include "dos/dos.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/dlgsetup.h"
#include "lmwinlib/lmwinlib.h"
#include "shell/lmmsg.h"

extern "C" {
// The dialog's working state, shared by the functions below. In its state field 0 means an empty
// list, 1 chapters with none selected, 2 a selected chapter, and 3 that the list shows what was
// read from one chapter instead of the publication.
PUBDLG prop_pub;
// Path of the current publication in the program's character set, empty while it has none. A
// failed load leaves it alone, so the callers can go back to it by loading this name again.
char prop_pub_name[80];
// Set while run_operation is at work. The dialog then drops its commands and the list drops mouse
// presses, so the list cannot change under a running operation.
int16_t prop_pub_busy;
int16_t prop_pub_open;
int16_t prop_pub_cursor;
PUBDLGHOST prop_pub_host;
}

namespace {

enum {
    ID_NAME = 200,
    ID_LIST = 201,
    ID_ADD = 202,
    ID_REMOVE = 203,
    ID_MODE = 204,
    ID_NEW = 205,
    ID_OPEN = 206,
    ID_CLOSE = 207,
    ID_SAVE = 208,
    ID_SAVE_AS = 209,
    ID_PRINT = 210,
    ID_TOC = 211,
    ID_INDEX = 212,
    ID_RENUMBER = 213,
    ID_COPY_ALL = 214,
    ID_END = 300
};
enum { PUBCMD_PRINT = 1, PUBCMD_RENUMBER = 4, PUBCMD_COPY_ALL = 5 };
// Within this many pixels of a boundary between two items the mouse is on
// a drop position.
const int16_t kBoundary = 3;
const size_t kText = 80;

// The list box's own window procedure. list_proc hands messages on to it, and it is put back when
// the dialog is destroyed.
WNDPROC g_list_proc;
HCURSOR g_listbar, g_arrow;

int16_t list_count(void) {
    return static_cast<int16_t>(SendMessage(prop_pub.list, LB_GETCOUNT, 0, 0));
}

int16_t list_selection(void) {
    return static_cast<int16_t>(SendMessage(prop_pub.list, LB_GETCURSEL, 0, 0));
}

// Adding kBoundary before the remainder joins the pixels on both sides of a boundary into one
// range. With items 16 pixels high, offsets 13 to 18 give remainders 0 to 5 and count as the
// boundary at 16, while 19 gives 6 and does not. A height of zero or less becomes 1, so the
// remainder never divides by zero.
bool on_boundary(int16_t offset) {
    int16_t h = prop_pub.item_height > 0 ? prop_pub.item_height : 1;
    return (offset + kBoundary) % h < 2 * kBoundary;
}

// The program's set and the Windows set of a path, through the window
// library's one table, by direction.
void to_windows(char *text) {
    lmw_name_prog_to_ansi(text, static_cast<int16_t>(strlen(text)));
}

void to_program(char *text) {
    lmw_name_ansi_to_prog(text, static_cast<int16_t>(strlen(text)));
}

// The chapter list follows the list box: emptied (the changed flag stays)
// and filled again in the box's order.
void synchronise(void) {
    int changed = pub_changed;
    memset(pub_list, 0, sizeof pub_list);
    pub_count = 0;
    int16_t n = list_count();
    for (int16_t i = 0; i < n; i++) {
        char text[256] = "";
        // LB_GETTEXT takes no buffer size, so the length is asked first. 255 characters and the
        // closing zero just fit; a longer entry is left out of the chapter list.
        if (SendMessage(prop_pub.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= (LRESULT)sizeof text)
            continue;
        SendMessage(prop_pub.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        to_program(text);
        pub_add_chapter(text);
    }
    pub_changed = changed;
    // The selection is kept as an index into the list just rebuilt, or -1 for none, which
    // open_file tests before it uses the index.
    int16_t sel = list_selection();
    prop_pub.current = sel >= 0 && sel < pub_count ? sel : -1;
}

// The conversion works in place, so it is done on a copy and prop_pub_name stays in the program's
// set for file calls.
void show_name(HWND dlg) {
    char text[kText];
    snprintf(text, sizeof text, "%s", prop_pub_name);
    to_windows(text);
    SetDlgItemText(dlg, ID_NAME, text);
}

// Rebuilds the box from pub_list, the opposite direction to synchronise. The reset also drops the
// selection, which is why callers follow it with a state that has no chapter selected.
void fill_list(HWND dlg) {
    SendMessage(prop_pub.list, LB_RESETCONTENT, 0, 0);
    if (pub_count > 0) {
        // Redrawing is held back while the items are added, then the whole box is painted once.
        SendMessage(prop_pub.list, WM_SETREDRAW, FALSE, 0);
        for (int i = 0; i < pub_count; i++) {
            char text[PUB_PATH_BYTES];
            // The path starts at the second byte of an entry, so the first is skipped. An entry
            // whose first byte is zero gives an empty line instead of a read past its end.
            snprintf(text, sizeof text, "%s", pub_list[i][0] ? pub_list[i] + 1 : "");
            to_windows(text);
            SendMessage(prop_pub.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessage(prop_pub.list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(prop_pub.list, nullptr, TRUE);
    }
    show_name(dlg);
}

void set_state(HWND dlg) {
    // State 3 cannot be told from the contents of the box, so it is not worked out here and lasts
    // until a handler such as close_files sets another one. The other three follow from the item
    // count and the selection.
    if (prop_pub.state != 3) {
        prop_pub.selected = list_selection();
        prop_pub.state = static_cast<int16_t>(list_count() == 0 ? 0 : prop_pub.selected >= 0 ? 2 : 1);
    }
    char text[40];
    int id = prop_pub.state == 2 ? PROP_CHAPTER_TEXT : PROP_PUB_TEXT;
    if (LoadString(GetModuleHandle(nullptr), static_cast<UINT>(id), text, sizeof text) <= 0)
        text[0] = 0;
    SetDlgItemText(dlg, ID_MODE, text);
}

void enable(HWND dlg, int id, bool on) {
    EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE);
}

// Follows prop_pub.state, so set_state has to run first. Save also needs a file name and unsaved
// changes. In state 3 the buttons handled here are all off except Close.
void enable_buttons(HWND dlg) {
    int16_t s = prop_pub.state;
    enable(dlg, ID_REMOVE, s == 2);
    enable(dlg, ID_CLOSE, s == 3);
    enable(dlg, ID_SAVE, s != 3 && prop_pub_name[0] && pub_changed);
    enable(dlg, ID_NEW, s == 1 || s == 2);
    enable(dlg, ID_ADD, s != 3);
    enable(dlg, ID_OPEN, s != 3);
    enable(dlg, ID_SAVE_AS, s == 1 || s == 2);
    enable(dlg, ID_COPY_ALL, s == 1 || s == 2);
    // The loop relies on the ids from ID_PRINT to ID_RENUMBER being consecutive: 210 to 213 cover
    // print, contents, index and renumber. They work on the whole publication and so need a list
    // with no chapter selected.
    for (int id = ID_PRINT; id <= ID_RENUMBER; id++)
        enable(dlg, id, s == 1);
}

void focus(HWND dlg, int id) {
    SetFocus(GetDlgItem(dlg, id));
}

// ---- Buttons ----

void add_chapter(HWND dlg) {
    char path[kText] = "";
    if (!prop_pub_host.choose_file || !prop_pub_host.choose_file(1, "*.CHP", path) || !path[0])
        return;
    // The file is opened only to check its kind; nothing is read into the list from it here.
    int handle = 0;
    if (dos_open(path, 0, &handle) != DOSERR_NONE) {
        alert_msg_s(1, MSG_CANNOT_LOAD, path);
        return;
    }
    int mode = pub_mode;
    // The check runs with pub_mode at 0, and the former mode is put back whether or not the file
    // is accepted.
    pub_mode = 0;
    int ok = pub_check_kind(handle); // refuses other files with its alert, closing them
    pub_mode = mode;
    if (!ok)
        return;
    dos_close(handle);
    char full[kText];
    // The full path goes into the list, so the entry does not depend on the current directory. If
    // it cannot be worked out, the path as chosen is used.
    if (dos_full_path(path, full, sizeof full) != DOSERR_NONE)
        snprintf(full, sizeof full, "%s", path);
    to_windows(full);
    LRESULT at = SendMessage(prop_pub.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(full));
    SendMessage(prop_pub.list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    prop_pub.state = 2;
    pub_changed = 1;
    focus(dlg, ID_ADD);
}

void remove_chapter(void) {
    int16_t sel = list_selection();
    if (sel < 0)
        return;
    SendMessage(prop_pub.list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
    int16_t n = list_count();
    // The selection goes to the item that moved into the gap, or to the new last one. Removing
    // item 2 of three leaves two items, so item 1 is selected.
    if (n > 0)
        SendMessage(prop_pub.list, LB_SETCURSEL, static_cast<WPARAM>(sel < n ? sel : n - 1), 0);
    pub_changed = 1;
    prop_pub.state = static_cast<int16_t>(n ? 2 : 0);
}

void open_file(HWND dlg) {
    // The chapter list must match the box before the question is asked, because prop_pub_ask_save
    // looks at pub_count and saves from that list.
    synchronise();
    prop_pub_ask_save(dlg);
    if (prop_pub.state == 2 && prop_pub.current >= 0) {
        char chapter[PUB_PATH_BYTES];
        // The path is copied out first, since pub_clear empties the list it stands in.
        snprintf(chapter, sizeof chapter, "%s", pub_list[prop_pub.current] + 1);
        pub_clear();
        prop_pub.chapter_mode = 0;
        // pub_mode is 0 only for this load and goes back to 1 at once, whether the load succeeds
        // or not. prop_pub_name is not touched, so close_files can return to the publication.
        pub_mode = 0;
        int ok = pub_load_from(chapter);
        pub_mode = 1;
        prop_pub.chapter_mode = 1;
        if (ok) {
            fill_list(dlg);
            SetDlgItemText(dlg, ID_NAME, chapter);
            prop_pub.state = 3;
            focus(dlg, ID_CLOSE);
            return;
        }
        alert_msg_s(1, MSG_CANNOT_LOAD, chapter);
        prop_pub_load(prop_pub_name);
        fill_list(dlg);
        prop_pub.state = 1;
        focus(dlg, ID_OPEN);
        return;
    }
    char path[kText] = "";
    if (prop_pub_host.choose_file && prop_pub_host.choose_file(1, "*.PUB", path) && path[0]) {
        // A load that fails has already cleared the list but has kept the old name, so loading
        // that name brings the former publication back.
        if (!prop_pub_load(path))
            prop_pub_load(prop_pub_name);
    } else {
        prop_pub_load(prop_pub_name);
    }
    fill_list(dlg);
    prop_pub.state = 1;
    focus(dlg, ID_ADD);
}

void close_files(HWND dlg) {
    prop_pub_load(prop_pub_name);
    fill_list(dlg);
    prop_pub.state = 1;
}

void save_as(HWND dlg) {
    synchronise();
    char path[kText] = "";
    if (!prop_pub_host.choose_file || !prop_pub_host.choose_file(0, "*.PUB", path) || !path[0])
        return;
    // The new path becomes the publication's name only when the save succeeded; otherwise later
    // saves still go to the former file.
    if (pub_save_to(path))
        snprintf(prop_pub_name, sizeof prop_pub_name, "%s", path);
    show_name(dlg);
}

void run_operation(HWND dlg, int id, int16_t command) {
    prop_pub_busy = 1;
    // The operation works from the chapter list, so the order shown in the box is copied there
    // before the command runs.
    synchronise();
    if (prop_pub_host.run_command)
        prop_pub_host.run_command(command);
    prop_pub_busy = 0;
    // The operation may have changed the chapter files; a saved publication
    // is read again. One with unsaved changes keeps the list it showed, so
    // that running an operation loses none of them.
    if (prop_pub_name[0] && !pub_changed)
        prop_pub_load(prop_pub_name);
    fill_list(dlg);
    prop_pub.state = 1;
    focus(dlg, id);
}

// A press in the list: on a drop position while a chapter is selected the
// chapter moves there; a press that moves nothing, and a press on the
// chapter already selected, clear the selection.
void list_pressed(HWND dlg, int16_t y, int16_t before, int16_t state_before) {
    RECT r{};
    GetClientRect(prop_pub.list, &r);
    // The position is held within the client area, so a negative y counts as the top edge and one
    // past the bottom as the bottom edge.
    int16_t offset = y < 0 ? 0 : (y > r.bottom ? static_cast<int16_t>(r.bottom) : y);
    prop_pub.offset = offset;
    int16_t h = prop_pub.item_height > 0 ? prop_pub.item_height : 1;
    int16_t now = list_selection();
    bool clear = false;
    // The box has already handled the press and moved its selection, so the test uses the
    // selection and state taken before it.
    if (state_before == 2 && before >= 0 && on_boundary(offset)) {
        int16_t top = static_cast<int16_t>(SendMessage(prop_pub.list, LB_GETTOPINDEX, 0, 0));
        // Gives the index of the item below the boundary. With a height of 16 and the list at its
        // top, offset 30 gives 1 plus 1 and offset 33 gives 2 plus 0, so both sides of the
        // boundary at 32 mean position 2. The limit of 2 matches the three pixels that on_boundary
        // allows below a boundary.
        int16_t target = static_cast<int16_t>(top + offset / h + (offset % h > 2 ? 1 : 0));
        // The boundaries just above and just below the chapter both leave it where it is.
        if (target == before || target == before + 1) {
            clear = true;
        } else {
            char text[256] = "";
            if (SendMessage(prop_pub.list, LB_GETTEXTLEN, static_cast<WPARAM>(before), 0) <
                (LRESULT)sizeof text)
                SendMessage(prop_pub.list, LB_GETTEXT, static_cast<WPARAM>(before),
                            reinterpret_cast<LPARAM>(text));
            SendMessage(prop_pub.list, LB_DELETESTRING, static_cast<WPARAM>(before), 0);
            // Deleting the chapter moves the later items up by one. A chapter going from 1 to the
            // boundary at 4 is therefore inserted at 3.
            if (target > before)
                target--;
            // A press below the last item can give a position past the end, which is brought back
            // to the end of the list.
            int16_t n = list_count();
            if (target > n)
                target = n;
            SendMessage(prop_pub.list, LB_INSERTSTRING, static_cast<WPARAM>(target),
                        reinterpret_cast<LPARAM>(text));
            SendMessage(prop_pub.list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
            pub_changed = 1;
        }
    } else if (before >= 0 && now == before) {
        clear = true;
    }
    if (clear)
        SendMessage(prop_pub.list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    set_state(dlg);
    enable_buttons(dlg);
}

// Keeps the offset as well as choosing the cursor, because WM_SETCURSOR carries no position and
// list_proc answers it from the last one stored. If the bar cursor did not load, the arrow stands
// in.
void choose_cursor(int16_t y) {
    RECT r{};
    GetClientRect(prop_pub.list, &r);
    int16_t offset = y < 0 ? 0 : (y > r.bottom ? static_cast<int16_t>(r.bottom) : y);
    prop_pub.offset = offset;
    prop_pub_cursor = static_cast<int16_t>(prop_pub.state == 2 && on_boundary(offset) ? 1 : 0);
    SetCursor(prop_pub_cursor && g_listbar ? g_listbar : g_arrow);
}

LRESULT list_proc(HWND list, UINT message, WPARAM word, LPARAM lparam) {
    HWND dlg = GetParent(list);
    switch (message) {
    case WM_SETCURSOR:
        choose_cursor(prop_pub.offset);
        return TRUE;
    case WM_MOUSEMOVE:
        choose_cursor(static_cast<int16_t>(HIWORD(lparam)));
        break;
    case WM_LBUTTONDOWN: {
        if (prop_pub_busy)
            return 0;
        // Selection and state are taken before the box sees the press, since its own procedure
        // changes the selection. list_pressed needs the old values to tell a move from a plain
        // selection.
        int16_t before = list_selection(), state = prop_pub.state;
        LRESULT answer = CallWindowProc(g_list_proc, list, message, word, lparam);
        list_pressed(dlg, static_cast<int16_t>(HIWORD(lparam)), before, state);
        return answer;
    }
    default:
        break;
    }
    return CallWindowProc(g_list_proc, list, message, word, lparam);
}

void init_dialog(HWND dlg) {
    prop_pub_open = 1;
    prop_pub.list = GetDlgItem(dlg, ID_LIST);
    prop_pub.item_height = static_cast<int16_t>(SendMessage(prop_pub.list, LB_GETITEMHEIGHT, 0, 0));
    prop_pub.chapter_mode = 1;
    prop_pub.current = -1;
    prop_pub.state = 0;
    // The old procedure is saved before the new one is set, because list_proc calls it for each
    // message it passes on.
    g_list_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(prop_pub.list, GWLP_WNDPROC));
    SetWindowLongPtr(prop_pub.list, GWLP_WNDPROC, reinterpret_cast<LPARAM>(list_proc));
    g_listbar = LoadCursor(GetModuleHandle(nullptr), "listbar");
    g_arrow = LoadCursor(nullptr, IDC_ARROW);
    fill_list(dlg);
    set_state(dlg);
    enable_buttons(dlg);
}

// Cases that break out go on to the refresh of state and buttons at the end; cases that return
// skip it, either because the dialog is closing or because nothing needs it.
void command(HWND dlg, int id, int code) {
    switch (id) {
    case ID_LIST:
        if (code == LBN_SELCHANGE)
            set_state(dlg);
        return;
    case ID_ADD:
        add_chapter(dlg);
        break;
    case ID_REMOVE:
        remove_chapter();
        break;
    case ID_NEW:
        prop_pub_name[0] = 0;
        pub_clear();
        pub_changed = 0;
        SendMessage(prop_pub.list, LB_RESETCONTENT, 0, 0);
        show_name(dlg);
        prop_pub.state = 0;
        focus(dlg, ID_OPEN);
        break;
    case ID_OPEN:
        open_file(dlg);
        break;
    case ID_CLOSE:
        close_files(dlg);
        break;
    case ID_SAVE:
        synchronise();
        if (prop_pub_name[0])
            pub_save_to(prop_pub_name);
        break;
    case ID_SAVE_AS:
        save_as(dlg);
        break;
    case ID_PRINT:
        run_operation(dlg, id, PUBCMD_PRINT);
        break;
    case ID_RENUMBER:
        run_operation(dlg, id, PUBCMD_RENUMBER);
        break;
    case ID_COPY_ALL:
        run_operation(dlg, id, PUBCMD_COPY_ALL);
        break;
    case ID_TOC:
    case ID_INDEX:
        // The dialog closes with the button's id as its answer, which prop_publication compares
        // with its two make codes. The list is synchronised first because the box is gone
        // afterwards.
        synchronise();
        EndDialog(dlg, id);
        return;
    case ID_END:
    case IDCANCEL:
        synchronise();
        EndDialog(dlg, PUB_END);
        return;
    default:
        return;
    }
    // Outside state 3 the value is only a starting point: set_state works out the real one from
    // the box, so a chapter just added and selected ends in state 2.
    if (prop_pub.state != 3)
        prop_pub.state = 1;
    set_state(dlg);
    enable_buttons(dlg);
}

} // namespace

extern "C" {

int prop_pub_load(const char *name) {
    char path[sizeof prop_pub_name];
    // The name is copied first because callers pass prop_pub_name itself, which is written further
    // down. An empty or null name gives an empty publication and counts as success.
    snprintf(path, sizeof path, "%s", name ? name : "");
    pub_clear();
    pub_changed = 0;
    if (!path[0]) {
        prop_pub_name[0] = 0;
        return 1;
    }
    pub_mode = 1;
    if (!pub_load_from(path)) {
        pub_clear();
        return 0;
    }
    snprintf(prop_pub_name, sizeof prop_pub_name, "%s", path);
    pub_changed = 0;
    return 1;
}

// Gives 0 only when a save was tried and failed. Nothing to save, a refusal and a cancelled file
// choice all give 1.
int prop_pub_ask_save(HWND) {
    if (!pub_changed || !pub_count)
        return 1;
    if (alert_msg(1, MSG_PUB_SAVE) != 1)
        return 1;
    char path[sizeof prop_pub_name];
    snprintf(path, sizeof path, "%s", prop_pub_name);
    if (!path[0] && (!prop_pub_host.choose_file || !prop_pub_host.choose_file(0, "*.PUB", path) || !path[0]))
        return 1;
    if (!pub_save_to(path))
        return 0;
    snprintf(prop_pub_name, sizeof prop_pub_name, "%s", path);
    return 1;
}

LRESULT DLGPUBINFO(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        lmw_dialog_setup(dlg);
        init_dialog(dlg);
        return 1;
    case WM_COMMAND:
        if (prop_pub_busy)
            return 1;
        command(dlg, LOWORD(word), HIWORD(lparam));
        return 1;
    case WM_SETCURSOR:
        // Over the list the message is left to list_proc, which chooses between bar and arrow;
        // everywhere else the arrow is set here.
        if (reinterpret_cast<HWND>(word) != prop_pub.list) {
            SetCursor(g_arrow);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (prop_pub.list && g_list_proc)
            SetWindowLongPtr(prop_pub.list, GWLP_WNDPROC, reinterpret_cast<LPARAM>(g_list_proc));
        prop_pub_open = 0;
        return 0;
    default:
        return 0;
    }
}

// The help context is swapped for the time of the dialog and then put back. An answer other than
// the two make codes, a failed DialogBox included, becomes PUB_END.
int16_t prop_publication(HWND owner) {
    pub_mode = 1;
    int16_t help = lmw_help(nullptr, 0, PROP_PUB_HELP);
    int answer = static_cast<int>(DialogBox(GetModuleHandle(nullptr), "IDD_PUB", owner, DLGPUBINFO));
    lmw_help(nullptr, 0, help);
    prop_pub.list = nullptr;
    if (answer == PUB_MAKE_TOC || answer == PUB_MAKE_INDEX)
        return static_cast<int16_t>(answer);
    return PUB_END;
}

} // extern "C"
