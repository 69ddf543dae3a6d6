// The side bar's lists in the window library: the lists the program hands
// over, the File List and Tag List tool windows that show them (a list box
// in a small captioned window each), the status panel's two fields and the
// Custom Rules popup's items.
#include "lmwinlib/lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "lmwinlib/input.h"
#include "lmwinlib/vdi_ws.h"
#include "win/dialog.h"
#include "win/windows.h"

namespace {

// Keeps the lists a caller hands over as rows in one shared state and mirrors them into list boxes
// inside two tool windows. A new list replaces the stored rows and refills its box if that window
// has been made; a window is made when first shown and filled from the rows already stored. A
// double click on a box row posts the row's item number and list kind to the main window, unless
// picking is on. The accessors read the stored rows, whereas the selected name is read from the
// box itself. The status fields and popup texts are plain storage beside this.
const char kListClass[] = "LMWinList";
const int kListBoxId = 107;
const int kWindowW = 180, kWindowH = 260;

struct ROW {
    std::string name;
    uint16_t item;
    bool enabled;
};

// Both handles stay null until the window is first shown; hiding it keeps them.
struct LISTWINDOW {
    HWND window = nullptr;
    HWND box = nullptr;
};

struct LISTSTATE {
    std::vector<ROW> rows[2]; // 0 files, 1 tags
    // Plain files and graphic files share list 0, so the kind handed over last is kept here and
    // sent along with a chosen row.
    int16_t file_kind = LMW_LIST_FILES;
    std::string fields[2];
    std::vector<std::string> popup;
    LISTWINDOW windows[2]; // File List, Tag List
    // Outlives lmw_lists_reset, because the window class stays registered and registering the same
    // name again would fail.
    bool class_registered = false;
    int16_t picking = 0; // a form takes names from the lists: choosing applies nothing
};
LISTSTATE &lists() {
    static LISTSTATE s;
    return s;
}

// Every kind other than tags falls to list 0, so a caller that must refuse unknown kinds has to
// check before this.
int list_of_kind(int16_t kind) {
    return kind == LMW_LIST_TAGS ? 1 : 0;
}

// The list a tool window shows: the File List window the files, the Tag
// List window the tags.
int list_of_window(int16_t which) {
    return which == LMW_TOOL_TAGS ? 1 : 0;
}

// Rebuilds the box from the rows, which also drops its selection. Without a box it does nothing;
// make_window calls it again once the box exists.
void fill_box(int list) {
    LISTWINDOW &w = lists().windows[list];
    if (!w.box)
        return;
    SendMessage(w.box, LB_RESETCONTENT, 0, 0);
    for (const ROW &r : lists().rows[list]) {
        if (!r.enabled || r.name.empty())
            continue; // separators and rows that cannot be chosen
        // Skipped rows make box positions differ from row numbers: with row 1 a separator, row 2
        // sits at position 1. The item number therefore travels as item data, attached at the
        // position the box returns.
        LRESULT at = SendMessage(w.box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.name.c_str()));
        if (at >= 0)
            SendMessage(w.box, LB_SETITEMDATA, static_cast<WPARAM>(at), r.item);
    }
}

// The row chosen in a list window goes to the main window.
void chosen(HWND window) {
    LISTSTATE &s = lists();
    for (int list = 0; list < 2; list++) {
        LISTWINDOW &w = s.windows[list];
        if (w.window != window || !w.box)
            continue;
        // A negative answer means no row is selected, and nothing is posted.
        LRESULT at = SendMessage(w.box, LB_GETCURSEL, 0, 0);
        if (at < 0)
            return;
        LRESULT item = SendMessage(w.box, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
        HWND main = lmw_app().main_window;
        if (!main)
            return;
        int16_t kind = list == 1 ? static_cast<int16_t>(LMW_LIST_TAGS) : s.file_kind;
        // Posted rather than sent, so the main window acts after the list box has finished with
        // the double click. The low word carries the item, the high word the kind.
        PostMessage(main, WM_COMMAND,
                    static_cast<WPARAM>(list == 1 ? LMW_CMD_TAG_CHOSEN : LMW_CMD_FILE_CHOSEN),
                    MAKELONG(static_cast<uint16_t>(item), static_cast<uint16_t>(kind)));
        return;
    }
}

LRESULT list_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    // The control's id is in the word parameter and the notification code in the high word of
    // lparam, the 16-bit layout of this message.
    case WM_COMMAND:
        // While a form picks names, a click selects the row and a double
        // click keeps it selected without applying it.
        if (LOWORD(word) == kListBoxId && HIWORD(lparam) == LBN_DBLCLK && !lists().picking)
            chosen(hwnd);
        return 0;
    // Sizes that arrive while the window is still being created match no entry here, as its handle
    // is not stored yet; make_window gives the box its first size.
    case WM_SIZE:
        for (LISTWINDOW &w : lists().windows)
            if (w.window == hwnd && w.box)
                MoveWindow(w.box, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        return 0;
    case WM_CLOSE:
        for (int list = 0; list < 2; list++)
            if (lists().windows[list].window == hwnd) {
                // Hidden instead of destroyed, so the box keeps its rows and selection for the
                // next showing. The note keeps the shown state in step, or the next toggle would
                // try to hide it again.
                ShowWindow(hwnd, SW_HIDE);
                lmw_tool_window_note(static_cast<int16_t>(list + 1), 0);
            }
        return 0;
    default:
        return DefWindowProc(hwnd, message, word, lparam);
    }
}

// Makes the window hidden, with its box, and returns true at once if it already exists. Showing it
// is left to lmw_tool_window_toggle.
bool make_window(int16_t which) {
    LISTSTATE &s = lists();
    LISTWINDOW &w = s.windows[list_of_window(which)];
    if (w.window && IsWindow(w.window))
        return true;
    HINSTANCE instance = lmw_app().instance;
    if (!s.class_registered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = list_proc;
        wc.hInstance = instance;
        wc.lpszClassName = kListClass;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        if (!RegisterClass(&wc))
            return false;
        s.class_registered = true;
    }
    const char *title = which == LMW_TOOL_TAGS ? "Tag List" : "File List";
    // The two windows stand side by side at the right edge: on a screen 1024 wide the Tag List
    // starts at 836 and the File List at 648.
    int x = lmw_screen_width() - kWindowW - 8 - (which == LMW_TOOL_FILES ? kWindowW + 8 : 0);
    w.window = CreateWindow(kListClass, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, x, 80,
                            kWindowW, kWindowH, lmw_app().main_window, nullptr, instance, nullptr);
    if (!w.window)
        return false;
    RECT r{};
    GetClientRect(w.window, &r);
    w.box = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0,
                         r.right - r.left, r.bottom - r.top, w.window,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(kListBoxId)), instance, nullptr);
    fill_box(list_of_window(which));
    return true;
}

} // namespace

extern "C" {

// Replaces a whole list; a count of zero or less empties it. Names are copied, up to 63
// characters, so the caller's arrays are not needed afterwards. A null name becomes empty, null
// items become 0 and a null enabled array disables every row.
void lmw_side_list(int16_t kind, int16_t count, const uint16_t *enabled, const uint16_t *items,
                   const char *const *names) {
    if (kind != LMW_LIST_FILES && kind != LMW_LIST_TAGS && kind != LMW_LIST_GRAPHIC_FILES)
        return;
    int list = list_of_kind(kind);
    if (list == 0)
        lists().file_kind = kind;
    std::vector<ROW> &rows = lists().rows[list];
    rows.clear();
    if (count > LMW_LIST_ROWS)
        count = LMW_LIST_ROWS;
    for (int16_t n = 0; n < count; n++) {
        const char *name = names && names[n] ? names[n] : "";
        // One bit a row, lowest bit first in 16-bit words: row 18 is bit 2 of word 1.
        bool on = enabled && ((enabled[n >> 4] >> (n & 15)) & 1);
        rows.push_back(
            ROW{std::string(name, strnlen(name, 63)), items ? items[n] : static_cast<uint16_t>(0), on});
    }
    fill_box(list);
}

int16_t lmw_side_list_count(int16_t kind) {
    return static_cast<int16_t>(lists().rows[list_of_kind(kind)].size());
}

// The pointer belongs to the stored row and holds until that list is replaced or reset. Row
// numbers count separators and disabled rows too.
const char *lmw_side_list_name(int16_t kind, int16_t n) {
    const std::vector<ROW> &rows = lists().rows[list_of_kind(kind)];
    return n >= 0 && static_cast<size_t>(n) < rows.size() ? rows[static_cast<size_t>(n)].name.c_str() : "";
}

uint16_t lmw_side_list_item(int16_t kind, int16_t n) {
    const std::vector<ROW> &rows = lists().rows[list_of_kind(kind)];
    return n >= 0 && static_cast<size_t>(n) < rows.size() ? rows[static_cast<size_t>(n)].item : 0;
}

int16_t lmw_side_list_enabled(int16_t kind, int16_t n) {
    const std::vector<ROW> &rows = lists().rows[list_of_kind(kind)];
    return n >= 0 && static_cast<size_t>(n) < rows.size() && rows[static_cast<size_t>(n)].enabled ? 1 : 0;
}

void lmw_side_list_pick(int16_t on) {
    lists().picking = on ? 1 : 0;
}

int16_t lmw_side_list_picking(void) {
    return lists().picking;
}

// Reads the box, so it also works while the window is hidden. The result is empty if the window
// was never made or no row is selected.
void lmw_side_list_selected(int16_t kind, char *out, int16_t size) {
    if (!out || size <= 0)
        return;
    // Set first, so each later return leaves a terminated string.
    out[0] = 0;
    if (kind != LMW_LIST_FILES && kind != LMW_LIST_TAGS && kind != LMW_LIST_GRAPHIC_FILES)
        return;
    const LISTWINDOW &w = lists().windows[list_of_kind(kind)];
    if (!w.box || !IsWindow(w.box))
        return;
    LRESULT at = SendMessage(w.box, LB_GETCURSEL, 0, 0);
    if (at < 0)
        return;
    LRESULT length = SendMessage(w.box, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
    if (length < 0)
        return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessage(w.box, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    // Cuts the name to leave room for the terminator: a size of 9 keeps 8 characters.
    size_t n = strnlen(text.c_str(), static_cast<size_t>(size) - 1);
    memcpy(out, text.c_str(), n);
    out[n] = 0;
}

void lmw_status_field(int16_t field, int16_t show, int16_t index, const char *text) {
    (void)show;
    (void)index;
    if (field < 0 || field > 1)
        return;
    lists().fields[field].assign(text ? text : "", text ? strnlen(text, 255) : 0);
}

const char *lmw_status_field_text(int16_t field) {
    return field >= 0 && field < 2 ? lists().fields[field].c_str() : "";
}

// Takes one item at a time along with the total count.
void lmw_popup_item(int16_t menu, int16_t item, int16_t count, int16_t flags, const char *text) {
    (void)flags;
    if (menu != 169 || item < 0 || count < 0 || count > LMW_LIST_ROWS || item >= count)
        return;
    std::vector<std::string> &p = lists().popup;
    // Items set earlier survive while the count stays the same, new places start empty and a
    // smaller count drops the tail.
    p.resize(static_cast<size_t>(count));
    p[static_cast<size_t>(item)].assign(text ? text : "", text ? strnlen(text, 63) : 0);
}

int16_t lmw_popup_item_count(int16_t menu) {
    return menu == 169 ? static_cast<int16_t>(lists().popup.size()) : 0;
}

const char *lmw_popup_item_text(int16_t menu, int16_t item) {
    const std::vector<std::string> &p = lists().popup;
    return menu == 169 && item >= 0 && static_cast<size_t>(item) < p.size()
               ? p[static_cast<size_t>(item)].c_str()
               : "";
}

// For the two list windows the real window changes first and the note follows; for the other tools
// only the note flips.
void lmw_tool_window_toggle(int16_t which) {
    if (which < LMW_TOOL_BOX || which > LMW_TOOL_BAR)
        return;
    bool shown = lmw_tool_window_shown(which) == 1;
    if (which == LMW_TOOL_FILES || which == LMW_TOOL_TAGS) {
        // A failed creation returns before the note, so the tool still counts as not shown.
        if (!shown && !make_window(which))
            return;
        LISTWINDOW &w = lists().windows[list_of_window(which)];
        // SW_SHOWNA shows the window without activating it, so typing stays where it was.
        if (w.window)
            ShowWindow(w.window, shown ? SW_HIDE : SW_SHOWNA);
    }
    lmw_tool_window_note(which, shown ? 0 : 1);
}

HWND lmw_tool_window_handle(int16_t which) {
    if (which != LMW_TOOL_FILES && which != LMW_TOOL_TAGS)
        return nullptr;
    return lists().windows[list_of_window(which)].window;
}

void lmw_lists_reset(void) {
    LISTSTATE &s = lists();
    for (LISTWINDOW &w : s.windows) {
        // Destroying the window takes its list box along, so both handles are cleared together.
        if (w.window && IsWindow(w.window))
            DestroyWindow(w.window);
        w = LISTWINDOW{};
    }
    for (auto &r : s.rows)
        r.clear();
    s.popup.clear();
    s.picking = 0;
    s.fields[0].clear();
    s.fields[1].clear();
    lmw_tool_window_note(LMW_TOOL_FILES, 0);
    lmw_tool_window_note(LMW_TOOL_TAGS, 0);
}

} // extern "C"
