// List boxes (single, multiple and extended selection, sorted, owner-drawn
// with fixed or variable heights, directory lists) and combo boxes (simple,
// drop-down and drop-down list) built on an edit field and a list box.
#include "controls.h"

#include "dos/dos.h"
#include "win/windows.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

// What counts as an item's content depends on the styles: text is filled when the list keeps
// strings, data when it does not. selected matters for multiple and extended lists, while a
// single-selection list goes by ListState::current. height is set for LBS_OWNERDRAWVARIABLE and
// stays 0 otherwise.
struct Item {
    std::string text;
    LPARAM data = 0;
    bool selected = false;
    int height = 0;
};

// State of one list window. caret, current and top are indices into items, so code that inserts or
// erases has to move or clamp them in the same step. In an empty list caret and top are 0 and
// current is -1.
struct ListState : CtlState {
    std::vector<Item> items;
    int caret = 0;    // the focus item
    int anchor = 0;   // extended selection: where a range starts
    // -1 means that nothing is selected, which is also the value LB_GETCURSEL then returns.
    int current = -1; // single selection: the selected item
    // Index of the first row drawn. item_rect, index_at and visible_rows add up row heights from
    // here, so scrolling means changing this index and repainting.
    int top = 0;
    // Row height shared by the whole list. With LBS_OWNERDRAWVARIABLE it is the fallback for an
    // index outside the list.
    int item_height = 0;
    bool focus = false;
    bool tracking = false;
    // Owner-draw and notification target: the parent, or the combo box that holds the list.
    HWND combo = nullptr;
    bool dropped_list = false; // the list of a drop-down combo box (a popup)
    // Made with WS_VSCROLL: the bar shows while the items do not fit (the
    // style bit itself comes and goes with the bar).
    bool vscroll = false;
};

ListState *list(HWND hwnd) {
    return ctl_state_of<ListState>(hwnd);
}

DWORD lstyle(HWND hwnd) {
    return ctl_style(hwnd);
}
// Either style hands painting to the owner, but they differ in measuring: fixed asks once at
// creation, variable asks for each inserted item.
bool owner_drawn(HWND hwnd) {
    return (lstyle(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// Decides how lParam of the add, insert and find messages is read: as a pointer to text, or as the
// item's own value.
bool has_strings(HWND hwnd) {
    return !owner_drawn(hwnd) || (lstyle(hwnd) & LBS_HASSTRINGS);
}
// True for both styles. user_select tells them apart and tests LBS_MULTIPLESEL first, so that one
// wins if both bits are set.
bool multi(HWND hwnd) {
    return (lstyle(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Where owner-draw requests and notifications go, and how the item is named there.
struct Owner {
    HWND to;
    HWND item;
    UINT type;
    UINT id;
};
// A list held by a combo box speaks in the combo's name: the combo's parent gets the owner-draw
// messages, with the combo's handle and id and the type ODT_COMBOBOX. The parent of a dropped list
// would be the wrong place to ask, since that list is a popup under a top-level window.
Owner owner_of(HWND hwnd) {
    ListState *st = list(hwnd);
    if (st->combo)
        return Owner{GetParent(st->combo), st->combo, ODT_COMBOBOX, (UINT)GetDlgCtrlID(st->combo)};
    return Owner{GetParent(hwnd), hwnd, ODT_LISTBOX, (UINT)GetDlgCtrlID(hwnd)};
}

void lb_notify(HWND hwnd, int code) {
    ListState *st = list(hwnd);
    // The list's handle goes in the low word of lParam and the code in the high word, which is how
    // combo_proc takes them apart. LBS_NOTIFY is not consulted on this path.
    if (st->combo) {
        // The combo box turns list events into its own notifications.
        SendMessage(st->combo, WM_COMMAND, (WPARAM)GetDlgCtrlID(hwnd),
                    MAKELPARAM((WORD)(uintptr_t)hwnd, (WORD)code));
        return;
    }
    // The selection codes need LBS_NOTIFY. The focus codes pass through without it.
    if (code == LBN_SELCHANGE || code == LBN_DBLCLK || code == LBN_SELCANCEL) {
        if (!(lstyle(hwnd) & LBS_NOTIFY))
            return;
    }
    ctl_notify(hwnd, code);
}

int font_height(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    HFONT f = ctl_font(hwnd);
    ListState *st = list(hwnd);
    // The list's own font comes first, then the combo's, then the system font. paint_list chooses
    // in the same order, and the two have to agree or the text would not fit its row.
    if (!f && st->combo)
        f = ctl_font(st->combo);
    HGDIOBJ old = SelectObject(hdc, f ? (HGDIOBJ)f : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    // At least 1, because row heights are used as a divisor and as the step from one row to the
    // next.
    return std::max<int>(tm.tmHeight, 1);
}

// Asks the owner for a height with WM_MEASUREITEM. The structure goes out already holding the
// client width and the font height, so an owner that leaves the message alone gets a row of normal
// text height. An answer of 0 is raised to 1.
int measure(HWND hwnd, int index, LPARAM data) {
    Owner o = owner_of(hwnd);
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = o.type;
    mi.CtlID = o.id;
    mi.itemID = (UINT)index;
    RECT r;
    GetClientRect(hwnd, &r);
    mi.itemWidth = (UINT)r.right;
    mi.itemHeight = (UINT)font_height(hwnd);
    mi.itemData = data;
    if (o.to)
        SendMessage(o.to, WM_MEASUREITEM, 0, (LPARAM)&mi);
    return std::max<int>((int)mi.itemHeight, 1);
}

// The one place that knows whether heights differ by item. Layout code calls it for each row
// instead of multiplying by item_height.
int item_h(HWND hwnd, int i) {
    ListState *st = list(hwnd);
    if ((lstyle(hwnd) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < (int)st->items.size())
        return st->items[(size_t)i].height;
    return st->item_height;
}

// Client rectangle of an item (it may lie outside the client area).
RECT item_rect(HWND hwnd, int i) {
    ListState *st = list(hwnd);
    RECT c;
    GetClientRect(hwnd, &c);
    int y = 0;
    // Heights are summed from top in either direction, so rows above the client area get negative
    // coordinates. With rows of 16 and top at 3, item 5 starts at 32 and item 1 at -32.
    if (i >= st->top)
        for (int k = st->top; k < i; ++k)
            y += item_h(hwnd, k);
    else
        for (int k = i; k < st->top; ++k)
            y -= item_h(hwnd, k);
    return RECT{0, y, c.right, y + item_h(hwnd, i)};
}

// Counts the rows from top that fit completely. A client height of 100 with rows of 16 gives 6, as
// the seventh would end at 112. The count stops at the last item, so 20 items with top at 18 give
// 2.
int visible_rows(HWND hwnd) {
    ListState *st = list(hwnd);
    RECT c;
    GetClientRect(hwnd, &c);
    int y = 0, n = 0;
    for (int k = st->top; k < (int)st->items.size(); ++k) {
        y += item_h(hwnd, k);
        if (y > c.bottom)
            break;
        ++n;
    }
    // With no whole row to count, because the list is empty or its first row is taller than the
    // window, the estimate comes from item_height. The result is at least 1, so paging always
    // moves.
    return std::max(1, n ? n : c.bottom / std::max(1, st->item_height));
}

void update_scroll(HWND hwnd) {
    ListState *st = list(hwnd);
    if (!st->vscroll)
        return;
    int rows = visible_rows(hwnd);
    // The range is that of top, not of the items: 20 items with 6 rows showing give 0 to 14. When
    // everything fits, the range is 0 to 0, which hides the bar.
    int max = std::max(0, (int)st->items.size() - rows);
    // The range is set first without redrawing, because the position is held within the range. The
    // second call then repaints the bar once.
    SetScrollRange(hwnd, SB_VERT, 0, max, FALSE);
    SetScrollPos(hwnd, SB_VERT, st->top, TRUE);
}

// Scrolls as little as possible to bring item i into view. An index outside the list is ignored,
// so select_single can pass -1 when it clears the selection.
void ensure_visible(HWND hwnd, int i) {
    ListState *st = list(hwnd);
    if (i < 0 || i >= (int)st->items.size())
        return;
    if (i < st->top)
        st->top = i;
    else {
        // top moves one row at a time because heights may differ and visible_rows must be counted
        // afresh. With 6 rows showing and top at 0, asking for item 9 stops at top 4, where items
        // 4 to 9 are in view.
        while (i >= st->top + visible_rows(hwnd) && st->top < i)
            ++st->top;
    }
    update_scroll(hwnd);
}

void redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Text is compared without regard to case, also for owner-drawn lists that keep strings. Without
// strings the owner is asked through WM_COMPAREITEM, and a negative result puts a before b. With
// no owner all items count as equal, so a sorted insert goes to the end.
int compare_items(HWND hwnd, const Item &a, int ia, const Item &b, int ib) {
    if (has_strings(hwnd))
        return ctl_compare_nocase(a.text.c_str(), b.text.c_str());
    Owner o = owner_of(hwnd);
    COMPAREITEMSTRUCT ci{};
    ci.CtlType = o.type;
    ci.CtlID = o.id;
    ci.hwndItem = o.item;
    ci.itemID1 = (UINT)ia;
    ci.itemData1 = a.data;
    ci.itemID2 = (UINT)ib;
    ci.itemData2 = b.data;
    return o.to ? (int)SendMessage(o.to, WM_COMPAREITEM, 0, (LPARAM)&ci) : 0;
}

// Shared by LB_ADDSTRING, LB_INSERTSTRING and LB_DIR. Returns the index the item got, LB_ERR for a
// bad position or LB_ERRSPACE for a full list. When sorted is set, at is ignored.
int insert_item(HWND hwnd, int at, LPARAM lp, bool sorted) {
    ListState *st = list(hwnd);
    // The limit keeps the highest index at 32766, so it fits the int16_t through which the
    // messages read indices.
    if (st->items.size() >= 32767)
        return LB_ERRSPACE;
    Item it;
    // Text is copied, so the caller's buffer is free again after the call, and a null pointer
    // becomes an empty string. Without strings lp itself is the item's value.
    if (has_strings(hwnd))
        it.text = lp ? (const char *)lp : "";
    else
        it.data = lp;
    int n = (int)st->items.size();
    if (sorted) {
        at = n;
        // The new item goes before the first one that is greater, so equal items keep the order in
        // which they were added. Adding "b" to a, B, c passes B as equal and stops at c, giving
        // index 2. The new item has no index yet and is named -1.
        for (int i = 0; i < n; ++i)
            if (compare_items(hwnd, it, -1, st->items[(size_t)i], i) < 0) {
                at = i;
                break;
            }
    } else if (at < 0 || at > n) {
        // -1 means append. A position equal to the count also appends, and other positions outside
        // the list are refused.
        if (at != -1)
            return LB_ERR;
        at = n;
    }
    // The height is asked for before the insert, with the index the item is about to get. An owner
    // that queries the list while answering still sees the old count.
    if (lstyle(hwnd) & LBS_OWNERDRAWVARIABLE)
        it.height = measure(hwnd, at, it.data);
    st->items.insert(st->items.begin() + at, it);
    // Keeps the selection on the same item: with item 3 selected, an insert at 1 makes it 4. A
    // current of -1 is never moved, since at is 0 or more.
    if (st->current >= at)
        ++st->current;
    if (st->caret > at && st->caret < (int)st->items.size())
        ++st->caret;
    update_scroll(hwnd);
    redraw(hwnd);
    return at;
}

// Tells the owner that it may free what belongs to an item. It reads the data from items, so it
// has to run before the item is erased or the list cleared.
void delete_notice(HWND hwnd, int i) {
    ListState *st = list(hwnd);
    if (!owner_drawn(hwnd))
        return;
    Owner o = owner_of(hwnd);
    DELETEITEMSTRUCT di{};
    di.CtlType = o.type;
    di.CtlID = o.id;
    di.itemID = (UINT)i;
    di.hwndItem = o.item;
    di.itemData = st->items[(size_t)i].data;
    if (o.to)
        SendMessage(o.to, WM_DELETEITEM, 0, (LPARAM)&di);
}

// Searches forward from the item after start and wraps around, so the start item is tried last.
// Without exact, text matches as a prefix, and case is ignored either way: "re" finds "Red". An
// empty prefix matches the first item tried. Returns LB_ERR when nothing matches.
int find_string(HWND hwnd, int start, LPCSTR text, bool exact) {
    ListState *st = list(hwnd);
    int n = (int)st->items.size();
    if (n == 0)
        return LB_ERR;
    std::string want = text && has_strings(hwnd) ? text : "";
    // A start of -1 or one outside the list begins at item 0. With 5 items and start 3 the order
    // is 4, 0, 1, 2, 3. A start on the last item gives from equal to n, which the modulo turns
    // into 0.
    int from = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const Item &it = st->items[(size_t)i];
        // Without strings the search value is the item's data itself, so the pointer is compared
        // as a number and not read.
        if (!has_strings(hwnd)) {
            if (it.data == (LPARAM)text)
                return i;
            continue;
        }
        if (exact ? ctl_compare_nocase(it.text.c_str(), want.c_str()) == 0
                  : it.text.size() >= want.size() &&
                        ctl_compare_nocase(it.text.substr(0, want.size()).c_str(), want.c_str()) == 0)
            return i;
    }
    return LB_ERR;
}

// Sets the single selection without notifying anyone, as suits messages sent by the program.
// user_select adds LBN_SELCHANGE for the user's choices. Clearing with -1 leaves the caret where
// it was.
void select_single(HWND hwnd, int i) {
    ListState *st = list(hwnd);
    st->current = i;
    if (i >= 0)
        st->caret = i;
    ensure_visible(hwnd, i);
    redraw(hwnd);
}

// Walks down the rows from top and looks at y alone. A row cut off by the lower edge still counts,
// while the empty space under the last item gives -1.
int index_at(HWND hwnd, POINT p) {
    ListState *st = list(hwnd);
    int y = 0;
    for (int k = st->top; k < (int)st->items.size(); ++k) {
        int h = item_h(hwnd, k);
        if (p.y >= y && p.y < y + h)
            return k;
        y += h;
    }
    return -1;
}

// A user's choice of item i: the selection as the style has it, then LBN_SELCHANGE.
void user_select(HWND hwnd, int i, bool shift, bool ctrl, bool toggle) {
    ListState *st = list(hwnd);
    if (i < 0 || i >= (int)st->items.size())
        return;
    DWORD style = lstyle(hwnd);
    // Here selection and caret are separate: a click or the space bar passes toggle and flips the
    // item, while a typed letter moves just the caret. The other items keep their state.
    if (style & LBS_MULTIPLESEL) {
        st->caret = i;
        if (toggle)
            st->items[(size_t)i].selected = !st->items[(size_t)i].selected;
    } else if (style & LBS_EXTENDEDSEL) {
        // A range runs from the anchor to i in either direction. The anchor stays, so a later
        // Shift click stretches the range from the same place: anchor 2 with 5 selects 2 to 5, and
        // then 1 selects 1 to 2. Ctrl together with Shift adds the range to what was selected.
        if (shift) {
            int a = std::min(st->anchor, i), b = std::max(st->anchor, i);
            if (!ctrl)
                for (Item &it : st->items)
                    it.selected = false;
            for (int k = a; k <= b; ++k)
                st->items[(size_t)k].selected = true;
        } else if (ctrl) {
            // Ctrl flips one item and leaves the rest, and the next range starts here.
            st->items[(size_t)i].selected = !st->items[(size_t)i].selected;
            st->anchor = i;
        } else {
            for (Item &it : st->items)
                it.selected = false;
            st->items[(size_t)i].selected = true;
            st->anchor = i;
        }
        st->caret = i;
    } else {
        select_single(hwnd, i);
    }
    ensure_visible(hwnd, i);
    redraw(hwnd);
    // Sent after the state is complete, so a handler that queries the list gets the new selection.
    // It also goes out when the user picks the item that was already selected.
    lb_notify(hwnd, LBN_SELCHANGE);
}

void paint_list(HWND hwnd, HDC hdc) {
    ListState *st = list(hwnd);
    RECT c;
    GetClientRect(hwnd, &c);
    HBRUSH bg =
        st->combo ? ctl_color(st->combo, hdc, CTLCOLOR_LISTBOX) : ctl_color(hwnd, hdc, CTLCOLOR_LISTBOX);
    // The whole client area is filled here because WM_ERASEBKGND reports success without erasing.
    FillRect(hdc, &c, bg);
    HFONT f = ctl_font(hwnd);
    if (!f && st->combo)
        f = ctl_font(st->combo);
    HGDIOBJ oldf = SelectObject(hdc, f ? (HGDIOBJ)f : GetStockObject(SYSTEM_FONT));
    // Kept so that an unselected row can return to this colour after a selected row has changed
    // it.
    COLORREF fg = GetTextColor(hdc);
    bool od = owner_drawn(hwnd);
    Owner o = owner_of(hwnd);
    bool m = multi(hwnd);
    for (int i = st->top; i < (int)st->items.size(); ++i) {
        RECT r = item_rect(hwnd, i);
        // Rows are drawn until one starts below the client area, so a partly visible last row is
        // painted too.
        if (r.top >= c.bottom)
            break;
        // The selection lives in two places: a flag on each item for multiple and extended lists,
        // one index for single ones.
        bool sel = m ? st->items[(size_t)i].selected : i == st->current;
        bool focus = st->focus && i == st->caret;
        // The owner paints the whole row, including highlight and focus, and is told about both in
        // itemState. The list draws no text or focus frame over it.
        if (od) {
            DRAWITEMSTRUCT di{};
            di.CtlType = o.type;
            di.CtlID = o.id;
            di.itemID = (UINT)i;
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                           (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
            di.hwndItem = o.item;
            di.hDC = hdc;
            di.rcItem = r;
            di.itemData = st->items[(size_t)i].data;
            if (o.to)
                SendMessage(o.to, WM_DRAWITEM, 0, (LPARAM)&di);
            continue;
        }
        if (sel)
            FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
        const std::string &t = st->items[(size_t)i].text;
        TextOut(hdc, r.left + 2, r.top, t.c_str(), (int)t.size());
        if (focus)
            ctl_draw_focus(hdc, r);
    }
    SelectObject(hdc, oldf);
}

} // namespace

// Builds the names for LB_DIR: files first, then folders as "[name]", then drives as "[-c-]". They
// are appended to out at the very end, so a search that fails with false leaves out unchanged.
bool dir_list_names(const char *spec, UINT attributes, std::vector<std::string> *out) {
    std::vector<std::string> files, dirs, drives;
    bool exclusive = (attributes & DDL_EXCLUSIVE) != 0;
    DOSFIND f{};
    // A DOS search returns folders, hidden files and system files when their bits are asked for.
    // Folders are always requested and then sorted out in the loop by the caller's flags.
    int search = DOS_ATTR_DIRECTORY | (attributes & (DDL_HIDDEN | DDL_SYSTEM));
    // An exclusive request without folders, such as one for drives alone, needs no disk search.
    if (!exclusive || (attributes & DDL_DIRECTORY)) {
        int rc = dos_find_first(spec, search, &f);
        while (rc == DOSERR_NONE) {
            bool dir = (f.attributes & DOS_ATTR_DIRECTORY) != 0;
            if (dir) {
                // The entry for the folder itself is dropped, while ".." is kept as the way up.
                if ((attributes & DDL_DIRECTORY) && std::strcmp(f.name, ".") != 0)
                    dirs.push_back("[" + std::string(f.name) + "]");
            } else if (!exclusive) {
                bool want = true;
                if ((f.attributes & DOS_ATTR_READONLY) && !(attributes & DDL_READONLY) && attributes != 0)
                    want = (attributes & DDL_READWRITE) == 0 ? true : want;
                if ((f.attributes & DOS_ATTR_HIDDEN) && !(attributes & DDL_HIDDEN))
                    want = false;
                if ((f.attributes & DOS_ATTR_SYSTEM) && !(attributes & DDL_SYSTEM))
                    want = false;
                if (want)
                    files.push_back(f.name);
            }
            rc = dos_find_next(&f);
        }
        // These two codes are the normal end of a search, so a pattern that matches nothing is not
        // an error. Other codes are.
        if (rc != DOSERR_NO_MORE_FILES && rc != DOSERR_FILE_NOT_FOUND)
            return false;
    }
    if (dirs.empty() && (attributes & DDL_DIRECTORY)) {
        // A pattern that names no folders: the folders are listed from "*.*".
        std::string s = spec ? spec : "";
        // Keeps the path and replaces the pattern. In "c:\docs\*.txt" the last separator is at 7,
        // so the search goes to "c:\docs\*.*". A pattern without a path becomes "*.*" in the
        // current folder.
        size_t cut = s.find_last_of("\\:/");
        std::string all = (cut == std::string::npos ? "" : s.substr(0, cut + 1)) + "*.*";
        int rc = dos_find_first(all.c_str(), DOS_ATTR_DIRECTORY, &f);
        while (rc == DOSERR_NONE) {
            if ((f.attributes & DOS_ATTR_DIRECTORY) && std::strcmp(f.name, ".") != 0)
                dirs.push_back("[" + std::string(f.name) + "]");
            rc = dos_find_next(&f);
        }
    }
    // The check for an existing entry keeps the parent from being listed twice when the search has
    // already returned it.
    if ((attributes & DDL_DIRECTORY) && std::find(dirs.begin(), dirs.end(), "[..]") == dirs.end()) {
        // Below a drive's root the parent folder is listed too.
        char full[DOS_MAXPATH];
        if (dos_full_path(spec ? spec : "*.*", full, sizeof full) == DOSERR_NONE) {
            std::string f = full;
            size_t cut = f.find_last_of('\\');
            // In "C:\*.*" the last backslash is at 2, which is the root and has no parent. In
            // "C:\docs\*.*" it is at 7, so "[..]" goes in front of the other folders.
            if (cut != std::string::npos && cut > 2)
                dirs.insert(dirs.begin(), "[..]");
        }
    }
    if (attributes & DDL_DRIVES) {
        // Drive numbers count from 0, so a drive found at 2 is listed as "[-c-]".
        for (int d = 0; d < 26; ++d)
            if (dos_drive_folder(d))
                drives.push_back(std::string("[-") + (char)('a' + d) + "-]");
    }
    // Names in the OEM set are shown in the ANSI set of the controls.
    for (std::vector<std::string> *v : {&files, &dirs}) {
        for (std::string &s : *v) {
            // The conversion maps byte to byte, so the result has the same length. Drive names are
            // plain ASCII and need no conversion.
            std::string a(s.size(), '\0');
            OemToAnsiBuff(s.c_str(), a.data(), (UINT)s.size());
            s = a;
        }
    }
    out->insert(out->end(), files.begin(), files.end());
    out->insert(out->end(), dirs.begin(), dirs.end());
    out->insert(out->end(), drives.begin(), drives.end());
    return true;
}

// The combo box sets this up for its list.
void listbox_attach_combo(HWND list_hwnd, HWND combo, bool dropped) {
    // The combo box calls this once the list window exists, so the list has handled WM_CREATE by
    // then. From here on its notifications go to the combo, and its owner-draw messages to the
    // combo's parent.
    ListState *st = list(list_hwnd);
    st->combo = combo;
    st->dropped_list = dropped;
}

LRESULT listbox_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ListState *st = list(hwnd);
    // The count on entry. Cases that add or remove items ask the vector again afterwards. Item
    // indices arrive as 16-bit values, and the int16_t casts below turn 0xFFFF into -1.
    int n = (int)st->items.size();
    switch (msg) {
    case WM_CREATE:
        // Read before the first update_scroll, since setting an empty range can take the style bit
        // away.
        st->vscroll = (lstyle(hwnd) & WS_VSCROLL) != 0;
        st->item_height = font_height(hwnd);
        // One measurement serves the whole list. Lists with variable heights are measured item by
        // item in insert_item.
        if (lstyle(hwnd) & LBS_OWNERDRAWFIXED)
            st->item_height = measure(hwnd, 0, 0);
        update_scroll(hwnd);
        return 0;
    case WM_DESTROY:
        // The owner gets a notice for each item while the items still exist, and the list is
        // cleared afterwards.
        for (int i = 0; i < (int)st->items.size(); ++i)
            delete_notice(hwnd, i);
        st->items.clear();
        return 0;
    case WM_GETDLGCODE:
        // Without these flags a dialog would use the arrow keys to move between its controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        st->font = (HFONT)wp;
        // In an owner-drawn list the heights come from the owner, so a new font does not change
        // them.
        if (!owner_drawn(hwnd))
            st->item_height = font_height(hwnd);
        update_scroll(hwnd);
        if (lp)
            redraw(hwnd);
        return 0;
    case WM_GETFONT:
        return (LRESULT)st->font;
    case LB_ADDSTRING:
        // Sorting applies when adding. LB_INSERTSTRING puts the item where the caller says, even
        // in a sorted list.
        return insert_item(hwnd, -1, lp, (lstyle(hwnd) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
        return insert_item(hwnd, (int)(int16_t)wp, lp, false);
    case LB_DELETESTRING: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n)
            return LB_ERR;
        // The notice comes before the erase, because it reads the item's data.
        delete_notice(hwnd, i);
        st->items.erase(st->items.begin() + i);
        // Deleting the selected item leaves nothing selected, and deleting one before it moves the
        // index down to stay on the same item. The caret is just clamped: in a list of 5 with the
        // caret on 4, any deletion leaves it on 3.
        if (st->current == i)
            st->current = -1;
        else if (st->current > i)
            --st->current;
        if (st->caret >= (int)st->items.size())
            st->caret = std::max(0, (int)st->items.size() - 1);
        st->top = std::min(st->top, std::max(0, (int)st->items.size() - 1));
        update_scroll(hwnd);
        redraw(hwnd);
        return (LRESULT)st->items.size();
    }
    case LB_RESETCONTENT:
        for (int i = 0; i < n; ++i)
            delete_notice(hwnd, i);
        st->items.clear();
        st->current = -1;
        st->caret = st->anchor = st->top = 0;
        update_scroll(hwnd);
        redraw(hwnd);
        return 0;
    case LB_GETCOUNT:
        return n;
    case LB_SETCURSEL: {
        if (multi(hwnd))
            return LB_ERR;
        int i = (int)(int16_t)wp;
        // -1 clears the selection and so does an index outside the list. Both return LB_ERR, so
        // the return value alone does not tell them apart.
        if (i < -1 || i >= n) {
            select_single(hwnd, -1);
            return LB_ERR;
        }
        select_single(hwnd, i);
        return i < 0 ? LB_ERR : i;
    }
    case LB_GETCURSEL:
        // A list with several selected items has no single answer, so the caret is returned.
        if (multi(hwnd))
            return n ? st->caret : LB_ERR;
        return st->current;
    case LB_SETSEL: {
        if (!multi(hwnd))
            return LB_ERR;
        // The index is in lParam and the new state in wParam. -1 applies the state to every item
        // and leaves the caret alone.
        int i = (int)(int16_t)LOWORD(lp);
        if (i == -1) {
            for (Item &it : st->items)
                it.selected = wp != 0;
        } else if (i < 0 || i >= n) {
            return LB_ERR;
        } else {
            st->items[(size_t)i].selected = wp != 0;
            st->caret = i;
        }
        redraw(hwnd);
        return 0;
    }
    case LB_SELITEMRANGE: {
        if (!multi(hwnd))
            return LB_ERR;
        // The ends may come in either order and are cut to the list: with 5 items, 3 to 9 changes
        // items 3 and 4.
        int a = (int)(int16_t)LOWORD(lp), b = (int)(int16_t)HIWORD(lp);
        if (a > b)
            std::swap(a, b);
        for (int i = std::max(0, a); i <= std::min(b, n - 1); ++i)
            st->items[(size_t)i].selected = wp != 0;
        redraw(hwnd);
        return 0;
    }
    case LB_GETSEL: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n)
            return LB_ERR;
        return multi(hwnd) ? (st->items[(size_t)i].selected ? 1 : 0) : (i == st->current ? 1 : 0);
    }
    case LB_GETSELCOUNT: {
        if (!multi(hwnd))
            return LB_ERR;
        int c = 0;
        for (const Item &it : st->items)
            c += it.selected;
        return c;
    }
    case LB_GETSELITEMS: {
        if (!multi(hwnd))
            return LB_ERR;
        int *out = (int *)lp;
        int max = (int)wp, c = 0;
        // Writes at most wParam indices in ascending order and returns how many were written. A
        // null buffer gives 0.
        for (int i = 0; i < n && c < max && out; ++i)
            if (st->items[(size_t)i].selected)
                out[c++] = i;
        return c;
    }
    case LB_GETTEXT: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n || !lp)
            return LB_ERR;
        // Without strings the caller gets the value itself, and LB_GETTEXTLEN reports its size to
        // match.
        if (!has_strings(hwnd)) {
            std::memcpy((void *)lp, &st->items[(size_t)i].data, sizeof(LPARAM));
            return (LRESULT)sizeof(LPARAM);
        }
        const std::string &t = st->items[(size_t)i].text;
        // The message carries no buffer size, so the caller must provide the length from
        // LB_GETTEXTLEN plus 1 for the terminator.
        std::memcpy((char *)lp, t.c_str(), t.size() + 1);
        return (LRESULT)t.size();
    }
    case LB_GETTEXTLEN: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n)
            return LB_ERR;
        return has_strings(hwnd) ? (LRESULT)st->items[(size_t)i].text.size() : (LRESULT)sizeof(LPARAM);
    }
    case LB_FINDSTRING:
        return find_string(hwnd, (int)(int16_t)wp, (LPCSTR)lp, false);
    case LB_FINDSTRINGEXACT:
        return find_string(hwnd, (int)(int16_t)wp, (LPCSTR)lp, true);
    case LB_SELECTSTRING: {
        int i = find_string(hwnd, (int)(int16_t)wp, (LPCSTR)lp, false);
        if (i < 0)
            return LB_ERR;
        // A multiple selection gains the item and keeps the others, while a single selection moves
        // to it. Neither sends LBN_SELCHANGE.
        if (multi(hwnd)) {
            st->items[(size_t)i].selected = true;
            st->caret = i;
            ensure_visible(hwnd, i);
            redraw(hwnd);
        } else {
            select_single(hwnd, i);
        }
        return i;
    }
    case LB_GETTOPINDEX:
        return st->top;
    case LB_SETTOPINDEX: {
        int i = (int)(int16_t)wp;
        if (i < 0 || (i >= n && n))
            return LB_ERR;
        st->top = i;
        update_scroll(hwnd);
        redraw(hwnd);
        return 0;
    }
    case LB_GETITEMRECT: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n || !lp)
            return LB_ERR;
        *(RECT *)lp = item_rect(hwnd, i);
        return 0;
    }
    case LB_GETITEMDATA: {
        int i = (int)(int16_t)wp;
        return i < 0 || i >= n ? LB_ERR : st->items[(size_t)i].data;
    }
    case LB_SETITEMDATA: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n)
            return LB_ERR;
        st->items[(size_t)i].data = lp;
        return 0;
    }
    case LB_SETCARETINDEX: {
        int i = (int)(int16_t)wp;
        if (i < 0 || i >= n)
            return LB_ERR;
        st->caret = i;
        ensure_visible(hwnd, i);
        redraw(hwnd);
        return 0;
    }
    case LB_GETCARETINDEX:
        return st->caret;
    case LB_SETITEMHEIGHT: {
        int h = (int)LOWORD(lp);
        if (h <= 0 || h > 255)
            return LB_ERR;
        // With variable heights wParam names one item. Otherwise the index is ignored and the
        // height holds for the whole list.
        if (lstyle(hwnd) & LBS_OWNERDRAWVARIABLE) {
            int i = (int)(int16_t)wp;
            if (i < 0 || i >= n)
                return LB_ERR;
            st->items[(size_t)i].height = h;
        } else {
            st->item_height = h;
        }
        update_scroll(hwnd);
        redraw(hwnd);
        return 0;
    }
    case LB_GETITEMHEIGHT:
        return item_h(hwnd, (int)(int16_t)wp);
    case LB_SETTABSTOPS:
        return TRUE;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return 0;
    case LB_DIR: {
        std::vector<std::string> names;
        if (!dir_list_names((LPCSTR)lp, (UINT)wp, &names))
            return LB_ERR;
        // Returns the index of the name added last, or LB_ERR when there were no names. If the
        // list fills up, the names added so far stay.
        int last = LB_ERR;
        for (const std::string &s : names) {
            int r = insert_item(hwnd, -1, (LPARAM)s.c_str(), (lstyle(hwnd) & LBS_SORT) != 0);
            if (r < 0)
                return LB_ERRSPACE;
            last = r;
        }
        return last;
    }
    case WM_SETFOCUS:
        st->focus = true;
        redraw(hwnd);
        lb_notify(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        redraw(hwnd);
        lb_notify(hwnd, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        // A dropped list leaves the focus with its combo box, which keeps receiving the keys.
        if (!st->dropped_list && GetFocus() != hwnd)
            SetFocus(hwnd);
        int i = index_at(hwnd, MAKEPOINT(lp));
        if (i >= 0)
            user_select(hwnd, i, (wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0, true);
        // user_select has already sent LBN_SELCHANGE, so the combo has taken over the new text
        // before this message closes the list.
        if (st->dropped_list)
            lb_notify(hwnd, LBN_DBLCLK); // a click in a dropped list chooses the item
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        int i = index_at(hwnd, MAKEPOINT(lp));
        // The first click of the pair has made the selection, so just the notification is left to
        // send.
        if (i >= 0)
            lb_notify(hwnd, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        if (n == 0)
            return 0;
        int to = -1;
        // The parent may decide what a key does: -2 means it has dealt with the key, -1 asks for
        // the usual action, and 0 or more names the item to go to. The list of a combo box does
        // not ask.
        if ((lstyle(hwnd) & LBS_WANTKEYBOARDINPUT) && !st->combo) {
            HWND parent = GetParent(hwnd);
            LRESULT r = parent ? SendMessage(parent, WM_VKEYTOITEM, wp,
                                             MAKELPARAM((WORD)(uintptr_t)hwnd, (WORD)st->caret))
                               : -1;
            if (r == -2)
                return 0;
            if (r >= 0)
                to = (int)r;
        }
        // Movement starts from the caret where several items can be selected, otherwise from the
        // selected item. -1 means there is none yet, and then Up and Down both go to item 0.
        int from = multi(hwnd) ? st->caret : (st->current < 0 ? -1 : st->current);
        if (to < 0) {
            switch (wp) {
            case VK_UP:
            case VK_LEFT:
                to = from <= 0 ? 0 : from - 1;
                break;
            case VK_DOWN:
            case VK_RIGHT:
                to = from < 0 ? 0 : std::min(n - 1, from + 1);
                break;
            case VK_HOME:
                to = 0;
                break;
            case VK_END:
                to = n - 1;
                break;
            case VK_PRIOR:
                to = std::max(0, from - visible_rows(hwnd));
                break;
            case VK_NEXT:
                // A missing selection counts as item 0 here. With 20 items and 6 rows showing,
                // Page Down goes from 4 to 10 and from 16 to 19.
                to = std::min(n - 1, std::max(0, from) + visible_rows(hwnd));
                break;
            case VK_SPACE:
                if (lstyle(hwnd) & LBS_MULTIPLESEL)
                    user_select(hwnd, st->caret, false, false, true);
                return 0;
            default:
                return 0;
            }
        }
        // An index returned by the parent may lie beyond the list. The computed ones are already
        // inside it.
        to = std::clamp(to, 0, n - 1);
        bool shift = GetKeyState(VK_SHIFT) < 0;
        // Moving the caret in this style selects nothing and sends no notification, so the user
        // can walk to an item and press Space.
        if (lstyle(hwnd) & LBS_MULTIPLESEL) {
            st->caret = to;
            ensure_visible(hwnd, to);
            redraw(hwnd);
        } else {
            user_select(hwnd, to, shift, false, false);
        }
        return 0;
    }
    case WM_CHAR: {
        if (n == 0)
            return 0;
        int to = -1;
        // Without strings there is no text to search, so the parent has to name the item for the
        // typed character.
        if (!has_strings(hwnd) || ((lstyle(hwnd) & LBS_WANTKEYBOARDINPUT) && !st->combo)) {
            HWND parent = GetParent(hwnd);
            LRESULT r = parent ? SendMessage(parent, WM_CHARTOITEM, wp,
                                             MAKELPARAM((WORD)(uintptr_t)hwnd, (WORD)st->caret))
                               : -1;
            if (r == -2 || (r < 0 && !has_strings(hwnd)))
                return 0;
            to = (int)r;
        } else {
            char s[2] = {(char)wp, 0};
            // The search starts after the current item, so typing the same letter again steps
            // through the matches. With Apple, Ant, Bat and Apple selected, "a" goes to Ant and
            // then wraps back to Apple.
            to = find_string(hwnd, multi(hwnd) ? st->caret : st->current, s, false);
        }
        if (to >= 0 && to < n)
            user_select(hwnd, to, false, false, false);
        return 0;
    }
    case WM_VSCROLL: {
        int top = st->top;
        switch (LOWORD(wp)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= visible_rows(hwnd);
            break;
        case SB_PAGEDOWN:
            top += visible_rows(hwnd);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            top = (int)(int16_t)LOWORD(lp);
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // Deliberately past the end; the clamp below brings it back to the last full page.
            top = n;
            break;
        default:
            return 0;
        }
        // One clamp covers all the cases above. With 20 items and 6 rows, top stays within 0 and
        // 14, and a list that fits completely stays at 0.
        st->top = std::clamp(top, 0, std::max(0, n - visible_rows(hwnd)));
        update_scroll(hwnd);
        redraw(hwnd);
        return 0;
    }
    case WM_ENABLE:
        redraw(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as done, because paint_list fills it. Erasing here as well would
        // make the list flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paint_list(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

// ---- Combo boxes ----

namespace {

const int k_combo_edit_id = 1001;
// Given to the list of a simple combo box, which is a child window. A dropped list is a popup and
// gets no id, so combo_proc recognizes its parts by handle.
const int k_combo_list_id = 1000;

// State of one combo box. The items and the selection are kept in the list window alone, and the
// combo asks for them by message whenever it needs them.
struct ComboState : CtlState {
    HWND edit = nullptr;
    HWND list = nullptr;
    // Height of the edit field or closed face, and also the width of the square arrow button.
    int closed_height = 0;
    // The part of the height given at creation that lies below the closed face, used when the list
    // drops.
    int list_height = 0;
    bool dropped = false;
    // True while the focus is anywhere in the combo box, so moving between its parts sends the
    // parent no focus notifications.
    bool focus = false;
    bool extended_ui = false;
    WNDPROC edit_proc_next = nullptr;
};

ComboState *combo(HWND hwnd) {
    return ctl_state_of<ComboState>(hwnd);
}

// The low two bits hold the type as a number, not as flags: CBS_DROPDOWNLIST is 3, the other two
// combined. The type must therefore be compared for equality.
int combo_kind(HWND hwnd) {
    return (int)(ctl_style(hwnd) & 3);
}

// Works for the edit field, which is a child of the combo. A dropped list has another parent and
// reaches its combo through ListState::combo.
HWND combo_of_child(HWND child) {
    HWND p = GetParent(child);
    return p && ctl_class_is(p, "COMBOBOX") ? p : nullptr;
}

void combo_notify(HWND hwnd, int code) {
    ctl_notify(hwnd, code);
}

// The edit field follows the list's selection.
void sync_edit(HWND hwnd) {
    ComboState *st = combo(hwnd);
    int i = (int)SendMessage(st->list, LB_GETCURSEL, 0, 0);
    std::string t;
    if (i >= 0) {
        int len = (int)SendMessage(st->list, LB_GETTEXTLEN, (WPARAM)i, 0);
        if (len >= 0) {
            // One byte more than the length, since LB_GETTEXT also writes the terminator. The
            // resize then removes it again.
            t.assign((size_t)len + 1, '\0');
            SendMessage(st->list, LB_GETTEXT, (WPARAM)i, (LPARAM)t.data());
            t.resize(std::strlen(t.c_str()));
        }
    }
    if (st->edit) {
        // With nothing selected t is empty, so the edit field is cleared. The new text is selected
        // in full, so that typing replaces it.
        SetWindowText(st->edit, t.c_str());
        SendMessage(st->edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void show_list(HWND hwnd, bool show) {
    ComboState *st = combo(hwnd);
    // Asking for the state it already has does nothing. Callers can therefore close the list
    // without checking, and CBN_CLOSEUP is sent just when a list was really open.
    if (combo_kind(hwnd) == CBS_SIMPLE || show == st->dropped)
        return;
    if (show) {
        // Sent before the list is placed and shown, so the parent can still fill it in its
        // handler.
        combo_notify(hwnd, CBN_DROPDOWN);
        RECT r;
        GetWindowRect(hwnd, &r);
        // The list is a popup and is placed in screen coordinates, directly under the combo box
        // and as wide. Moving and showing it avoid activation, so the focus stays in the combo.
        MoveWindow(st->list, r.left, r.bottom, r.right - r.left, std::max(st->list_height, 16), FALSE);
        SetWindowPos(st->list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(st->list, SW_SHOWNA);
        st->dropped = true;
    } else {
        ShowWindow(st->list, SW_HIDE);
        // Cleared before the notification, so a handler that asks for CB_GETDROPPEDSTATE gets the
        // closed state.
        st->dropped = false;
        combo_notify(hwnd, CBN_CLOSEUP);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Keys of the combo's edit field that belong to the combo box.
LRESULT combo_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // combo_proc puts this procedure on its edit field at creation. Keys that move the selection
    // or open the list go to the combo, and everything else ends in edit_proc.
    HWND cb = combo_of_child(hwnd);
    if (cb) {
        if (msg == WM_KEYDOWN &&
            (wp == VK_UP || wp == VK_DOWN || wp == VK_F4 || wp == VK_PRIOR || wp == VK_NEXT)) {
            return SendMessage(cb, WM_KEYDOWN, wp, lp);
        }
        // Alt with an arrow arrives as a system key and is passed on as F4, which opens or closes
        // the list.
        if (msg == WM_SYSKEYDOWN && (wp == VK_UP || wp == VK_DOWN))
            return SendMessage(cb, WM_KEYDOWN, VK_F4, lp);
        if (msg == WM_GETDLGCODE)
            return edit_proc(hwnd, msg, wp, lp) | DLGC_WANTARROWS;
    }
    return edit_proc(hwnd, msg, wp, lp);
}

void paint_combo(HWND hwnd, HDC hdc) {
    ComboState *st = combo(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    int kind = combo_kind(hwnd);
    HBRUSH bg = ctl_color(hwnd, hdc, CTLCOLOR_EDIT);
    // The edit field and the list of a simple combo are visible children and paint themselves.
    if (kind == CBS_SIMPLE) {
        FillRect(hdc, &r, bg);
        return;
    }
    int h = st->closed_height;
    RECT face{0, 0, r.right, h};
    FillRect(hdc, &face, bg);
    FrameRect(hdc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT arrow{r.right - h, 0, r.right, h};
    FillRect(hdc, &arrow, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(hdc, &arrow, GetSysColorBrush(COLOR_WINDOWFRAME));
    // The arrow: a small triangle.
    int cx = (arrow.left + arrow.right) / 2, cy = h / 2;
    // Four lines, each one pixel high and two narrower than the last: 7, 5, 3 and 1 wide, centred
    // on cx.
    for (int k = 0; k < 4; ++k) {
        RECT ln{cx - 3 + k, cy - 1 + k, cx + 4 - k, cy + k};
        FillRect(hdc, &ln, GetSysColorBrush(COLOR_BTNTEXT));
    }
    // This type has no edit field, so the selected item is painted here, in the space left of the
    // arrow and inside the frame.
    if (kind == CBS_DROPDOWNLIST) {
        RECT tr{1, 1, r.right - h, h - 1};
        int i = (int)SendMessage(st->list, LB_GETCURSEL, 0, 0);
        DWORD style = ctl_style(hwnd);
        if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_COMBOBOX;
            di.CtlID = (UINT)GetDlgCtrlID(hwnd);
            di.itemID = (UINT)i;
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState =
                (st->focus ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
            di.hwndItem = hwnd;
            di.hDC = hdc;
            di.rcItem = tr;
            // With nothing selected the owner gets itemID -1 and data 0, and still has to paint
            // the empty field.
            di.itemData = i >= 0 ? SendMessage(st->list, LB_GETITEMDATA, (WPARAM)i, 0) : 0;
            if (HWND parent = GetParent(hwnd))
                SendMessage(parent, WM_DRAWITEM, 0, (LPARAM)&di);
            return;
        }
        HGDIOBJ oldf = ctl_select_font(hwnd, hdc);
        if (st->focus)
            FillRect(hdc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetBkMode(hdc, TRANSPARENT);
        if (st->focus)
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        else if (!IsWindowEnabled(hwnd))
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        std::string t = ctl_text(hwnd);
        RECT tt = tr;
        tt.left += 2;
        // DT_NOPREFIX shows an ampersand in an item as it is, instead of underlining the next
        // letter.
        DrawText(hdc, t.c_str(), -1, &tt, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(hdc, oldf);
    }
}

} // namespace

LRESULT combo_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Most CB_ messages are passed on to the list as the LB_ message of the same meaning, with its
    // result returned unchanged. Those that alter the selection or the contents also bring the
    // edit field or the face up to date.
    ComboState *st = combo(hwnd);
    int kind = combo_kind(hwnd);
    DWORD style = ctl_style(hwnd);
    switch (msg) {
    case WM_CREATE: {
        // The scroll-bar styles belong to the list: the combo box itself
        // (its edit field and its button) has no bars.
        if (style & (WS_VSCROLL | WS_HSCROLL)) {
            style &= ~(DWORD)(WS_VSCROLL | WS_HSCROLL);
            SetWindowLong(hwnd, GWL_STYLE, (LONG)style);
        }
        RECT r;
        GetClientRect(hwnd, &r);
        HINSTANCE inst = (HINSTANCE)GetWindowLongPtr(hwnd, GWW_HINSTANCE);
        HDC hdc = GetDC(hwnd);
        TEXTMETRIC tm{};
        HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
        GetTextMetrics(hdc, &tm);
        SelectObject(hdc, old);
        ReleaseDC(hwnd, hdc);
        // The system font's height plus 6 for frame and margin: a font of 16 gives a closed height
        // of 22.
        st->closed_height = tm.tmHeight + 6;
        // LBS_NOTIFY is set whatever the combo's own styles are. The list picks up WS_VSCROLL at
        // creation and shows the bar once the items no longer fit.
        DWORD lstyle_bits = WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
        if (style & CBS_SORT)
            lstyle_bits |= LBS_SORT;
        if (style & CBS_OWNERDRAWFIXED)
            lstyle_bits |= LBS_OWNERDRAWFIXED;
        if (style & CBS_OWNERDRAWVARIABLE)
            lstyle_bits |= LBS_OWNERDRAWVARIABLE;
        if (style & CBS_HASSTRINGS)
            lstyle_bits |= LBS_HASSTRINGS;
        if (kind != CBS_DROPDOWNLIST) {
            DWORD es = WS_CHILD | WS_VISIBLE | (kind == CBS_SIMPLE ? WS_BORDER : 0);
            if (style & CBS_AUTOHSCROLL)
                es |= ES_AUTOHSCROLL;
            if (style & CBS_OEMCONVERT)
                es |= ES_OEMCONVERT;
            // In a drop-down combo the field stops before the square arrow button: 120 wide with a
            // closed height of 22 leaves 98. A simple combo has no button and uses the full width.
            int w = kind == CBS_SIMPLE ? r.right : r.right - st->closed_height;
            st->edit = CreateWindow("EDIT", "", es, 0, 0, w, st->closed_height, hwnd,
                                    (HMENU)(uintptr_t)k_combo_edit_id, inst, nullptr);
            if (st->edit)
                SetWindowLongPtr(st->edit, GWL_WNDPROC, (LPARAM)combo_edit_proc);
        }
        if (kind == CBS_SIMPLE) {
            st->list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | lstyle_bits, 0, st->closed_height,
                                    r.right, std::max(0, (int)r.bottom - st->closed_height), hwnd,
                                    (HMENU)(uintptr_t)k_combo_list_id, inst, nullptr);
            if (st->list)
                listbox_attach_combo(st->list, hwnd, false);
        } else {
            // The height given at creation includes the dropped list: 100 with a closed height of
            // 22 leaves 78 for the list. It has to be worked out before the window is shrunk to
            // its closed height below.
            st->list_height = std::max(0, (int)r.bottom - st->closed_height);
            // The dropped list is a window of its own above everything, as a menu is.
            HWND top = GetParent(hwnd);
            // A popup needs a top-level owner, so the walk goes up past all child windows, for
            // example from a group inside a dialog to the dialog.
            while (top && (ctl_style(top) & WS_CHILD))
                top = GetParent(top);
            st->list = CreateWindowEx(WS_EX_TOPMOST, "LISTBOX", "", WS_POPUP | lstyle_bits, 0, 0, r.right,
                                      std::max(st->list_height, 16), top, nullptr, inst, nullptr);
            if (st->list)
                listbox_attach_combo(st->list, hwnd, true);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right, st->closed_height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // -1 makes the creation of the combo box fail, since most of its messages need the list.
        return st->list ? 0 : -1;
    }
    case WM_DESTROY:
        // A dropped list is not a child and would outlive the combo box. It may already have gone
        // with its owner window, hence IsWindow. The list of a simple combo is destroyed with its
        // parent.
        if (st->list && IsWindow(st->list) && kind != CBS_SIMPLE)
            DestroyWindow(st->list);
        st->list = nullptr;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        st->font = (HFONT)wp;
        if (st->edit)
            SendMessage(st->edit, WM_SETFONT, wp, lp);
        if (st->list)
            SendMessage(st->list, WM_SETFONT, wp, lp);
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)st->font;
    case WM_SETTEXT:
        if (st->edit)
            return SendMessage(st->edit, WM_SETTEXT, wp, lp);
        return CB_ERR;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (st->edit)
            return SendMessage(st->edit, msg, wp, lp);
        // Without an edit field, the text of the combo box is that of the selected item, or empty
        // when there is none.
        int i = st->list ? (int)SendMessage(st->list, LB_GETCURSEL, 0, 0) : -1;
        std::string t;
        if (i >= 0) {
            int len = (int)SendMessage(st->list, LB_GETTEXTLEN, (WPARAM)i, 0);
            if (len >= 0) {
                t.assign((size_t)len + 1, '\0');
                SendMessage(st->list, LB_GETTEXT, (WPARAM)i, (LPARAM)t.data());
                t.resize(std::strlen(t.c_str()));
            }
        }
        if (msg == WM_GETTEXTLENGTH)
            return (LRESULT)t.size();
        if (!lp || wp == 0)
            return 0;
        // Room is kept for the terminator: "Hello" with a size of 4 is copied as "Hel" and returns
        // 3.
        size_t nn = std::min(t.size(), (size_t)wp - 1);
        std::memcpy((char *)lp, t.data(), nn);
        ((char *)lp)[nn] = 0;
        return (LRESULT)nn;
    }
    case WM_COMMAND: {
        // lParam holds the sender in its low word and the code in its high word, the same packing
        // that lb_notify uses.
        HWND from = (HWND)(uintptr_t)LOWORD(lp);
        int code = (int)(int16_t)HIWORD(lp);
        if (from == st->edit) {
            if (code == EN_CHANGE)
                combo_notify(hwnd, CBN_EDITCHANGE);
            else if (code == EN_UPDATE)
                combo_notify(hwnd, CBN_EDITUPDATE);
            else if (code == EN_SETFOCUS && !st->focus) {
                st->focus = true;
                combo_notify(hwnd, CBN_SETFOCUS);
            } else if (code == EN_KILLFOCUS && st->focus) {
                HWND f = GetFocus();
                // Focus that moves to the combo itself or its list has not left the control, so
                // the list stays open and the parent hears nothing.
                if (f != hwnd && f != st->list) {
                    st->focus = false;
                    show_list(hwnd, false);
                    combo_notify(hwnd, CBN_KILLFOCUS);
                }
            }
        } else if (from == st->list) {
            if (code == LBN_SELCHANGE) {
                // The edit field is updated first, so a parent that reads the text while handling
                // CBN_SELCHANGE gets the new item.
                sync_edit(hwnd);
                combo_notify(hwnd, CBN_SELCHANGE);
            } else if (code == LBN_DBLCLK) {
                // In a simple combo this is a real double click. From a dropped list it means that
                // a single click has chosen an item, so the list closes, and CBN_SELENDOK follows
                // CBN_CLOSEUP.
                if (kind == CBS_SIMPLE) {
                    combo_notify(hwnd, CBN_DBLCLK);
                } else {
                    show_list(hwnd, false);
                    combo_notify(hwnd, CBN_SELENDOK);
                }
            }
        }
        return 0;
    }
    case WM_SETFOCUS:
        // The edit field takes the focus in place of the combo. Its EN_SETFOCUS then comes back
        // through WM_COMMAND, which sets the flag and notifies the parent.
        if (st->edit) {
            SetFocus(st->edit);
            return 0;
        }
        if (!st->focus) {
            st->focus = true;
            combo_notify(hwnd, CBN_SETFOCUS);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS: {
        HWND f = (HWND)wp;
        // wParam is the window that receives the focus. Passing it on to the combo's own parts is
        // not a loss.
        if (f == st->edit || f == st->list)
            return 0;
        if (st->focus) {
            st->focus = false;
            show_list(hwnd, false);
            combo_notify(hwnd, CBN_KILLFOCUS);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd && GetFocus() != st->edit)
            SetFocus(hwnd);
        // A click on the face or the arrow opens the list or closes it again. Clicks on the edit
        // field go to that window and do not arrive here.
        if (kind != CBS_SIMPLE)
            show_list(hwnd, !st->dropped);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_F4) {
            show_list(hwnd, !st->dropped);
            return 0;
        }
        if (wp == VK_RETURN || wp == VK_ESCAPE) {
            if (st->dropped) {
                show_list(hwnd, false);
                combo_notify(hwnd, wp == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
            }
            return 0;
        }
        // Arrows and paging move the list's selection even while it is closed. The change returns
        // as LBN_SELCHANGE, which updates the edit field and notifies the parent.
        if (st->list)
            return SendMessage(st->list, WM_KEYDOWN, wp, lp);
        return 0;
    case WM_SYSKEYDOWN:
        if (wp == VK_UP || wp == VK_DOWN) {
            show_list(hwnd, !st->dropped);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wp, lp);
    case WM_CHAR:
        // With no edit field to type into, a letter searches the list instead.
        if (kind == CBS_DROPDOWNLIST && st->list)
            return SendMessage(st->list, WM_CHAR, wp, lp);
        return 0;
    case WM_ENABLE:
        if (st->edit)
            EnableWindow(st->edit, (BOOL)wp);
        if (st->list && kind == CBS_SIMPLE)
            EnableWindow(st->list, (BOOL)wp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case CB_ADDSTRING:
        return SendMessage(st->list, LB_ADDSTRING, 0, lp);
    case CB_INSERTSTRING:
        return SendMessage(st->list, LB_INSERTSTRING, wp, lp);
    case CB_DELETESTRING:
        return SendMessage(st->list, LB_DELETESTRING, wp, 0);
    case CB_DIR:
        return SendMessage(st->list, LB_DIR, wp, lp);
    case CB_GETCOUNT:
        return SendMessage(st->list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
        return SendMessage(st->list, LB_GETCURSEL, 0, 0);
    case CB_GETLBTEXT:
        return SendMessage(st->list, LB_GETTEXT, wp, lp);
    case CB_GETLBTEXTLEN:
        return SendMessage(st->list, LB_GETTEXTLEN, wp, 0);
    case CB_RESETCONTENT:
        SendMessage(st->list, LB_RESETCONTENT, 0, 0);
        // The list no longer has an item to match the text, so the edit field is emptied too.
        if (st->edit)
            SetWindowText(st->edit, "");
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    case CB_FINDSTRING:
        return SendMessage(st->list, LB_FINDSTRING, wp, lp);
    case CB_FINDSTRINGEXACT:
        return SendMessage(st->list, LB_FINDSTRINGEXACT, wp, lp);
    case CB_SELECTSTRING: {
        LRESULT r = SendMessage(st->list, LB_SELECTSTRING, wp, lp);
        // A failed search leaves both the selection and the edit field as they were.
        if (r >= 0)
            sync_edit(hwnd);
        return r;
    }
    case CB_SETCURSEL: {
        LRESULT r = SendMessage(st->list, LB_SETCURSEL, wp, 0);
        // Done even when the list returns LB_ERR, because -1 or a bad index has cleared its
        // selection and the edit field must become empty as well.
        sync_edit(hwnd);
        return r;
    }
    case CB_GETITEMDATA:
        return SendMessage(st->list, LB_GETITEMDATA, wp, 0);
    case CB_SETITEMDATA:
        return SendMessage(st->list, LB_SETITEMDATA, wp, lp);
    case CB_SETITEMHEIGHT:
        return SendMessage(st->list, LB_SETITEMHEIGHT, wp, lp);
    case CB_GETITEMHEIGHT:
        return SendMessage(st->list, LB_GETITEMHEIGHT, wp, 0);
    case CB_SHOWDROPDOWN:
        show_list(hwnd, wp != 0);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return st->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!lp)
            return CB_ERR;
        RECT r;
        GetWindowRect(hwnd, &r);
        // Screen rectangle of the closed face and the list together, given whether or not the list
        // is down.
        r.bottom = r.top + st->closed_height + st->list_height;
        *(RECT *)lp = r;
        return CB_OKAY;
    }
    case CB_SETEXTENDEDUI:
        st->extended_ui = wp != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return st->extended_ui;
    case CB_GETEDITSEL:
        return st->edit ? SendMessage(st->edit, EM_GETSEL, 0, 0) : CB_ERR;
    case CB_SETEDITSEL:
        // The comma drops the edit field's own result, so the caller gets TRUE when there is an
        // edit field and CB_ERR when there is none.
        return st->edit ? (SendMessage(st->edit, EM_SETSEL, 0, lp), TRUE) : CB_ERR;
    case CB_LIMITTEXT:
        return st->edit ? (SendMessage(st->edit, EM_LIMITTEXT, wp, 0), TRUE) : CB_ERR;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paint_combo(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

} // namespace win
