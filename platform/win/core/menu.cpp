// Menus: menu bars and popups, menu resources, the popup modal loop,
// choosing commands as a user would, and accelerator tables.
#include "internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

namespace win {

// Keeps menus as lists of items behind 16-bit handles, builds them from templates or calls, and
// runs them for the user. A menu session is a MenuLoop on the stack: track or track_bar fills it,
// open_popup adds a Level with its window, and run_menu passes input to the key, character and
// mouse handlers until a command is chosen or the session ends. The chosen id travels back as a
// return value, to be posted to the owner or returned. Messages sent on the way can destroy
// windows and menus, which is why handles are looked up again so often.
HandleTable<Menu> &g_menus = *new HandleTable<Menu>;
// Scripted replies; take_pick consumes the two menu queues, and menu_destroy_all empties
// everything.
Answers g_answers;

namespace {

// One decoded entry. The resource packs these fields into five bytes without padding, so
// LoadAccelerators reads them byte by byte instead of copying the struct.
struct Accel {
    BYTE flags;
    WORD key;
    WORD id;
};
// The HACCEL given out is the address of this record. The source bytes are kept so that a later
// load can tell whether the same address still holds the same resource.
struct AccelTable {
    std::vector<Accel> entries;
    std::vector<uint8_t> source; // the resource's bytes
};
// The tables that exist; TranslateAccelerator checks membership here before it reads through a
// handle.
std::unordered_set<AccelTable *> &g_accels = *new std::unordered_set<AccelTable *>;
// A resource is loaded once: loading it again answers the same table.
std::unordered_map<const uint8_t *, AccelTable *> &g_accel_of_resource =
    *new std::unordered_map<const uint8_t *, AccelTable *>;

// Painting, measuring and hit testing all use these heights, so a change has to suit popup_proc,
// popup_size, item_at and item_top together.
const int k_item_h = 18, k_sep_h = 8, k_bar_pad = 8;

// A null menu means nothing was found. Otherwise menu is the one that really holds the item, which
// may be a popup nested below the menu that was searched.
struct Found {
    Menu *menu = nullptr;
    int pos = -1;
};

// Finds an item by command (searching popups too) or by position.
Found find_item(Menu *m, UINT item, UINT flags) {
    if (!m)
        return {};
    if (flags & MF_BYPOSITION) {
        if (item < m->items.size())
            return {m, (int)item};
        return {};
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem &it = m->items[i];
        // Separators are left out so that a search for id 0 does not stop at one.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item)
            return {m, (int)i};
        // A popup is also known by its handle, as its command.
        if ((it.flags & MF_POPUP) && (UINT)(uintptr_t)it.popup == item)
            return {m, (int)i};
    }
    // Popups are entered only after this menu's own items have failed, so a direct item wins over
    // a nested one with the same id. A popup handle that no longer resolves gives null and ends
    // that branch.
    for (const MenuItem &it : m->items) {
        if (it.flags & MF_POPUP) {
            Found f = find_item(menu_from(it.popup), item, flags);
            if (f.menu)
                return f;
        }
    }
    return {};
}

void destroy_menu(Menu *m) {
    if (!m)
        return;
    // Nested popups go with their parent. A popup whose handle is already gone yields null, which
    // the test above ignores.
    for (MenuItem &it : m->items)
        if (it.flags & MF_POPUP)
            destroy_menu(menu_from(it.popup));
    // The slot is cleared before the delete so that the handle cannot lead to freed memory.
    g_menus.remove(m->handle);
    delete m;
}

HMENU new_menu(bool popup) {
    Menu *m = new Menu;
    m->popup = popup;
    m->handle = g_menus.add(m);
    // The handle table answers 0 when it is full.
    if (!m->handle) {
        delete m;
        return nullptr;
    }
    return (HMENU)(uintptr_t)m->handle;
}

bool set_item(MenuItem *it, UINT flags, UINT_PTR newItem, LPCSTR text) {
    // The flags that only say how to find or change an item are not stored with it.
    it->flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
    it->popup = nullptr;
    it->id = 0;
    if (flags & MF_POPUP) {
        // At this point the item is already partly overwritten, so callers fill a temporary
        // MenuItem and store it only on success.
        if (!menu_from((HMENU)newItem))
            return false;
        it->popup = (HMENU)newItem;
        it->id = (UINT)-1;
    } else {
        // Command ids are cut to 16 bits: 0x12345 is stored as 0x2345.
        it->id = (UINT)(WORD)newItem;
    }
    if (flags & MF_SEPARATOR) {
        it->text.clear();
    } else if (!(flags & (MF_BITMAP | MF_OWNERDRAW))) {
        it->text = text ? text : "";
    }
    return true;
}

// The text of an item as the user reads it: no '&', nothing from the tab on.
std::string plain_text(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\t')
            break;
        if (s[i] == '&') {
            // A doubled '&' stands for one real character. "Save && E&xit\tF3" becomes "Save &
            // Exit".
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Both sides are reduced to plain text and compared without case, so "open..." finds
// "&Open...\tCtrl+O". The first match wins.
int find_by_text(Menu *m, const char *text) {
    std::string want = plain_text(text);
    for (size_t i = 0; i < m->items.size(); ++i)
        if (strcasecmp(plain_text(m->items[i].text).c_str(), want.c_str()) == 0)
            return (int)i;
    return -1;
}

// Reads one level of a menu template, item by item, into menu. The position p is shared by
// reference, so after a nested popup the outer level goes on just behind it. On failure the caller
// destroys whatever was built.
bool parse_menu(const uint8_t *&p, const uint8_t *end, HMENU menu, int depth) {
    // Bounds the recursion for a template that nests without end.
    if (depth > 16)
        return false;
    for (;;) {
        if (end - p < 2)
            return false;
        WORD opt = (WORD)(p[0] | (p[1] << 8));
        p += 2;
        WORD id = 0;
        // Only plain items carry an id word; in a popup item the text follows the options
        // directly.
        if (!(opt & MF_POPUP)) {
            if (end - p < 2)
                return false;
            id = (WORD)(p[0] | (p[1] << 8));
            p += 2;
        }
        // Looks for the terminator only inside the remaining bytes, so an unterminated text fails
        // instead of running past the end.
        const uint8_t *z = (const uint8_t *)std::memchr(p, 0, (size_t)(end - p));
        if (!z)
            return false;
        std::string text((const char *)p, (size_t)(z - p));
        p = z + 1;
        // The end mark describes the template's list and not the item, so it is not passed on.
        UINT flags = opt & ~(MF_END | MF_POPUP);
        if (opt & MF_POPUP) {
            HMENU sub = new_menu(true);
            if (!parse_menu(p, end, sub, depth + 1)) {
                // The popup is not yet attached to its parent, so destroying the parent would miss
                // it.
                destroy_menu(menu_from(sub));
                return false;
            }
            AppendMenu(menu, flags | MF_POPUP, (UINT_PTR)sub, text.c_str());
        } else if (id == 0 && text.empty() && !(opt & ~MF_END)) {
            // A separator is written as an item with no id, no text and no option other than the
            // end mark.
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenu(menu, flags, id, text.c_str());
        }
        // Tested after the nested level was read: the mark on a popup item ends the list that
        // holds the popup, not the popup's own list.
        if (opt & MF_END)
            return true;
    }
}

// Horizontal extents of the items of a menu bar, in window coordinates of the bar.
std::vector<RECT> bar_rects(Menu *m) {
    // Measures with the font that menu_draw_bar paints with, so drawn titles and click areas
    // agree. Each title gets 8 pixels on both sides: a text 40 wide takes 56, and the next title
    // starts at 56.
    std::vector<RECT> r;
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    int x = 0;
    for (const MenuItem &it : m->items) {
        std::string t = plain_text(it.text);
        int w = gdi_text_width(hdc, t.c_str(), (int)t.size()) + 2 * k_bar_pad;
        r.push_back({x, 0, x + w, k_item_h});
        x += w;
    }
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    return r;
}

// ---- The popup windows ----

struct PopupState {
    HMENU menu = nullptr;
    int sel = -1;
};

int item_height(const MenuItem &it) {
    return (it.flags & MF_SEPARATOR) ? k_sep_h : k_item_h;
}

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        // The window's extra bytes hold a pointer to the PopupState inside its Level. It is null
        // until open_popup stores it; a paint before that fills only the background.
        PopupState *st = (PopupState *)GetWindowLongPtr(hwnd, 0);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_MENU));
        Menu *m = st ? menu_from(st->menu) : nullptr;
        if (m) {
            HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
            SetBkMode(hdc, TRANSPARENT);
            int y = 0;
            for (size_t i = 0; i < m->items.size(); ++i) {
                const MenuItem &it = m->items[i];
                if (it.flags & MF_SEPARATOR) {
                    RECT line{0, y + k_sep_h / 2, r.right, y + k_sep_h / 2 + 1};
                    FillRect(hdc, &line, GetSysColorBrush(COLOR_MENUTEXT));
                    y += k_sep_h;
                    continue;
                }
                RECT ir{0, y, r.right, y + k_item_h};
                bool hi = (int)i == st->sel;
                if (hi)
                    FillRect(hdc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
                // Grey is tested first, so a grey item under the mouse keeps its grey text on the
                // highlight bar.
                COLORREF c = (it.flags & MF_GRAYED) ? GetSysColor(COLOR_GRAYTEXT)
                             : hi                   ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                    : GetSysColor(COLOR_MENUTEXT);
                SetTextColor(hdc, c);
                HBRUSH mark = CreateSolidBrush(c);
                if (it.flags & MF_CHECKED) {
                    RECT ck{4, y + 6, 10, y + 12};
                    FillRect(hdc, &ck, mark);
                }
                if (it.flags & MF_POPUP) {
                    // The arrow of a cascading item: a small right-pointing wedge.
                    for (int k = 0; k < 4; ++k) {
                        // Each column is one pixel wide and two pixels shorter than the one
                        // before: at k = 0 it spans y+5 to y+13 (8 pixels), at k = 3 y+8 to y+10
                        // (2 pixels).
                        RECT a{r.right - 12 + k, y + 5 + k, r.right - 11 + k, y + 13 - k};
                        FillRect(hdc, &a, mark);
                    }
                }
                DeleteObject(mark);
                std::string label = it.text;
                size_t tab = label.find('\t');
                RECT tr{16, y, r.right - 8, y + k_item_h};
                // Without a tab, substr takes the whole text. The part behind a tab goes to the
                // right edge of the same rectangle, with DT_NOPREFIX so that an '&' in it is drawn
                // literally.
                DrawText(hdc, label.substr(0, tab).c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
                if (tab != std::string::npos)
                    DrawText(hdc, label.substr(tab + 1).c_str(), -1, &tr,
                             DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
                y += k_item_h;
            }
            SelectObject(hdc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // A click on the popup leaves the owner's window active.
    if (msg == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return DefWindowProc(hwnd, msg, wp, lp);
}

void ensure_popup_class() {
    WNDCLASS wc;
    // Registration happens on first use; later calls find the class and leave.
    if (GetClassInfo(nullptr, "#32768", &wc))
        return;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = popup_proc;
    // Room for the PopupState pointer that open_popup stores and popup_proc reads.
    wc.cbWndExtra = (int)sizeof(LPARAM);
    wc.lpszClassName = "#32768";
    wc.style = CS_SAVEBITS;
    RegisterClass(&wc);
}

// Adds up the same heights that popup_proc paints and takes the widest row, at least 60. A label
// of 100 with a shortcut of 40 needs 100 + 24 + 40 + 32 = 196, and the final 2 make it 198. An
// empty menu still gets a height of 6.
SIZE popup_size(Menu *m) {
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    int w = 60, h = 0;
    for (const MenuItem &it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            h += k_sep_h;
            continue;
        }
        std::string t = plain_text(it.text);
        size_t tab = it.text.find('\t');
        int tw = gdi_text_width(hdc, t.c_str(), (int)t.size());
        if (tab != std::string::npos)
            tw += 24 + gdi_text_width(hdc, it.text.c_str() + tab + 1, (int)(it.text.size() - tab - 1));
        if (it.flags & MF_POPUP)
            tw += 12;
        w = std::max(w, tw + 32);
        h += k_item_h;
    }
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    return {w + 2, std::max(h, 4) + 2};
}

// Walks down the rows as they are painted. For item, separator, item the tops are 0, 18 and 26: y
// = 20 is on the separator and gives -1, y = 30 gives 2.
int item_at(Menu *m, int y) {
    int top = 0;
    for (size_t i = 0; i < m->items.size(); ++i) {
        int hh = item_height(m->items[i]);
        if (y >= top && y < top + hh)
            return (m->items[i].flags & MF_SEPARATOR) ? -1 : (int)i;
        top += hh;
    }
    return -1;
}

int item_top(Menu *m, int index) {
    int top = 0;
    for (int i = 0; i < index && (size_t)i < m->items.size(); ++i)
        top += item_height(m->items[(size_t)i]);
    return top;
}

// The common test for whether an item can be chosen, used by keyboard, mouse, scripted picks and
// accelerators. Separators fail it too.
bool item_enabled(const MenuItem &it) {
    return !(it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

// The next item the keyboard can stop on, going by step from `from` (-1:
// from the start or the end); separators and grey items are passed over.
int next_enabled(Menu *m, int from, int step) {
    int n = (int)m->items.size();
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the remainder from going negative: from 0 with step -1 and 5 items the
        // result is 4. After n tries the search has come back to its start, so a menu with nothing
        // enabled ends with -1.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (item_enabled(m->items[(size_t)i]))
            return i;
    }
    return -1;
}

// The item whose mnemonic (the letter after '&') is ch, or -1.
int find_mnemonic(Menu *m, int ch) {
    int want = std::tolower((unsigned char)ch);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const std::string &t = m->items[i].text;
        for (size_t a = 0; a + 1 < t.size(); ++a) {
            if (t[a] == '\t')
                break;
            // Only the first single '&' counts. A doubled one is jumped over, and the search stops
            // at the tab so that shortcut text offers no mnemonic.
            if (t[a] != '&')
                continue;
            if (t[a + 1] == '&') {
                ++a;
                continue;
            }
            if (std::tolower((unsigned char)t[a + 1]) == want)
                return (int)i;
            break;
        }
    }
    return -1;
}

// ---- Menu mode: the menu bar and the open popups, driven by keys and the mouse ----

struct Level {
    HMENU menu = nullptr;
    HWND wnd = nullptr;
    // The popup window keeps the address of this member, so a Level must not move. MenuLoop holds
    // each one through a unique_ptr, which lets its vector grow without moving them.
    PopupState st;
};

// The state of one menu session. It ends when done is set, when the owner disappears, or when no
// popup is open and no title is selected. A chosen value of 0 means that no command was picked.
struct MenuLoop {
    HWND owner = nullptr;
    HMENU bar = nullptr; // the owner's menu bar, or null for a popup tracked alone
    int bar_sel = -1;
    std::vector<std::unique_ptr<Level>> levels; // the open popups, outermost first
    UINT chosen = 0;
    bool done = false;
    bool alt_held = false; // the Alt that opened the menu is still down (its repeats do not close it)
};

// Answers the bar only while the owner exists and still has this very menu. The owner may replace
// or drop its menu while it handles a message, and bar operations then turn into no-ops.
Menu *bar_menu(MenuLoop &ml) {
    return ml.bar && IsWindow(ml.owner) && GetMenu(ml.owner) == ml.bar ? menu_from(ml.bar) : nullptr;
}

// The screen rectangle of a menu bar item.
RECT bar_item_rect(MenuLoop &ml, int i) {
    Wnd *w = wnd_from(ml.owner);
    Menu *m = bar_menu(ml);
    if (!w || !m)
        return RECT{0, 0, 0, 0};
    std::vector<RECT> r = bar_rects(m);
    if (i < 0 || (size_t)i >= r.size())
        return RECT{0, 0, 0, 0};
    POINT wo;
    wnd_screen_origin(w, &wo, nullptr);
    RECT in = wnd_nc_insets(w);
    RECT cl = wnd_client_in_window(w);
    // The bar lies directly above the client area. With the window at y = 100, a client top of 42
    // and a bar height of 19, it starts at 123.
    int top = wo.y + cl.top - wnd_menu_bar_height(w);
    RECT s = r[(size_t)i];
    return RECT{wo.x + in.left + s.left, top, wo.x + in.left + s.right, top + k_item_h};
}

int bar_item_at(MenuLoop &ml, POINT screen) {
    Menu *m = bar_menu(ml);
    if (!m)
        return -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        RECT r = bar_item_rect(ml, (int)i);
        if (PtInRect(&r, screen))
            return (int)i;
    }
    return -1;
}

// Tells the owner what is highlighted: the popup handle for a cascading item, otherwise the
// command id. An index of -1 sends nothing, so clearing a selection is silent.
void send_select(MenuLoop &ml, HMENU menu, int i) {
    Menu *m = menu_from(menu);
    if (!m || !IsWindow(ml.owner) || i < 0 || (size_t)i >= m->items.size())
        return;
    const MenuItem &it = m->items[(size_t)i];
    SendMessage(ml.owner, WM_MENUSELECT, (it.flags & MF_POPUP) ? (WPARAM)it.popup : it.id,
                MAKELPARAM(it.flags & 0xFFFF, (WORD)(uintptr_t)menu));
}

void bar_highlight(MenuLoop &ml, int i) {
    Menu *m = bar_menu(ml);
    if (!m)
        return;
    // menu_draw_bar reads the highlight from the item flags. Clearing it everywhere first leaves
    // at most one title lit; an index of -1 leaves none.
    for (MenuItem &it : m->items)
        it.flags &= ~(UINT)MF_HILITE;
    if (i >= 0 && (size_t)i < m->items.size())
        m->items[(size_t)i].flags |= MF_HILITE;
    ml.bar_sel = i;
    if (Wnd *w = wnd_from(ml.owner))
        w->nc_pending = true;
    send_select(ml, ml.bar, i);
}

void level_select(MenuLoop &ml, Level &l, int i) {
    // Mouse moves within one item end here, without a repaint or another message.
    if (l.st.sel == i)
        return;
    l.st.sel = i;
    if (IsWindow(l.wnd))
        InvalidateRect(l.wnd, nullptr, TRUE);
    send_select(ml, l.menu, i);
}

// Closes from the innermost popup outwards. The window goes before its Level, because it points
// into that Level.
void close_levels(MenuLoop &ml, size_t keep) {
    while (ml.levels.size() > keep) {
        if (IsWindow(ml.levels.back()->wnd))
            DestroyWindow(ml.levels.back()->wnd);
        ml.levels.pop_back();
    }
}

// Opens a popup at a screen position (kept on the screen); the owner is
// told first, so that it can set the items' states.
bool open_popup(MenuLoop &ml, HMENU sub, int pos, bool system, int x, int y, bool select_first) {
    if (!menu_from(sub) || !IsWindow(ml.owner))
        return false;
    SendMessage(ml.owner, WM_INITMENUPOPUP, (WPARAM)sub, MAKELPARAM(pos, system ? 1 : 0));
    // The owner may have rebuilt or destroyed the menu during the message. The size below has to
    // come from the items as they are now.
    Menu *m = menu_from(sub);
    if (!m || !IsWindow(ml.owner)) {
        ml.done = !IsWindow(ml.owner);
        return false;
    }
    ensure_popup_class();
    SIZE sz = popup_size(m);
    // The outer max wins, so a popup larger than the screen starts at 0. On a screen 640 wide, a
    // popup 200 wide asked for at 500 moves to 440.
    x = std::max(0, std::min(x, g_screen_w - (int)sz.cx));
    y = std::max(0, std::min(y, g_screen_h - (int)sz.cy));
    auto l = std::make_unique<Level>();
    l->menu = sub;
    l->st.menu = sub;
    l->wnd = CreateWindowEx(WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_BORDER, x, y, sz.cx, sz.cy, nullptr,
                            nullptr, nullptr, nullptr);
    if (!l->wnd)
        return false;
    SetWindowLongPtr(l->wnd, 0, (LPARAM)&l->st);
    ShowWindow(l->wnd, SW_SHOWNA);
    // Taken before the move, which empties l; the Level itself stays where it is.
    Level &ref = *l;
    ml.levels.push_back(std::move(l));
    if (select_first)
        level_select(ml, ref, next_enabled(m, -1, 1));
    return true;
}

// Makes item i of the menu bar the selected one, with its popup open when asked.
void open_bar(MenuLoop &ml, int i, bool open, bool select_first) {
    Menu *m = bar_menu(ml);
    if (!m || i < 0 || (size_t)i >= m->items.size())
        return;
    close_levels(ml, 0);
    bar_highlight(ml, i);
    // A copy, because open_popup sends a message during which the owner may change the item list.
    const MenuItem it = m->items[(size_t)i];
    if (open && (it.flags & MF_POPUP) && item_enabled(it)) {
        RECT r = bar_item_rect(ml, i);
        // One pixel further down, below the line that menu_draw_bar draws under the titles.
        open_popup(ml, it.popup, i, false, r.left, r.bottom + 1, select_first);
    }
}

// A user's choice of item i of an open popup: a cascading item opens, a grey
// one does nothing, a command ends menu mode.
void choose(MenuLoop &ml, size_t level, int i, bool select_first) {
    if (level >= ml.levels.size())
        return;
    Level &l = *ml.levels[level];
    Menu *m = menu_from(l.menu);
    if (!m || i < 0 || (size_t)i >= m->items.size())
        return;
    const MenuItem it = m->items[(size_t)i];
    if (!item_enabled(it))
        return;
    if (it.flags & MF_POPUP) {
        // The cascade is already open. It stays, only deeper popups close, and a keyboard choice
        // gives it a first selection if it has none. Opening it again would lose its state.
        if (level + 1 < ml.levels.size() && ml.levels[level + 1]->menu == it.popup) {
            Level &sub = *ml.levels[level + 1];
            close_levels(ml, level + 2);
            if (select_first && sub.st.sel < 0)
                if (Menu *sm = menu_from(sub.menu))
                    level_select(ml, sub, next_enabled(sm, -1, 1));
            return;
        }
        close_levels(ml, level + 1);
        level_select(ml, l, i);
        RECT wr;
        GetWindowRect(l.wnd, &wr);
        // Overlaps the parent popup by 2 pixels and starts level with the chosen row.
        open_popup(ml, it.popup, i, false, wr.right - 2, wr.top + item_top(m, i), select_first);
        return;
    }
    ml.chosen = it.id;
    ml.done = true;
}

void move_bar(MenuLoop &ml, int step) {
    Menu *m = bar_menu(ml);
    if (!m || m->items.empty())
        return;
    int n = (int)m->items.size();
    // Wraps at both ends: with 4 titles, a step of -1 from 0 gives (0 - 1 + 4) % 4 = 3. No
    // selection counts as 0.
    int i = ((ml.bar_sel < 0 ? 0 : ml.bar_sel) + step + n) % n;
    // The next title's popup opens only if one was open before; otherwise just the highlight
    // moves.
    open_bar(ml, i, !ml.levels.empty(), true);
}

void on_key(MenuLoop &ml, MSG &msg) {
    Level *top = ml.levels.empty() ? nullptr : ml.levels.back().get();
    Menu *tm = top ? menu_from(top->menu) : nullptr;
    switch (msg.wParam) {
    case VK_ESCAPE:
        // Escape closes the innermost popup; on the bar alone it ends menu mode.
        if (ml.levels.size() > 1 || (ml.levels.size() == 1 && bar_menu(ml)))
            close_levels(ml, ml.levels.size() - 1);
        else
            ml.done = true;
        break;
    case VK_MENU:
        // While the Alt that opened the menu is held, its repeated key-down messages arrive here.
        // run_menu clears the mark on release, and the next press ends menu mode.
        if (!ml.alt_held)
            ml.done = true;
        break;
    case VK_F10:
        ml.done = true;
        break;
    case VK_UP:
    case VK_DOWN:
        // With a popup open the selection moves in it. On the bar alone either key opens the
        // selected title's popup.
        if (tm)
            level_select(ml, *top, next_enabled(tm, top->st.sel, msg.wParam == VK_DOWN ? 1 : -1));
        else if (ml.bar_sel >= 0)
            open_bar(ml, ml.bar_sel, true, true);
        break;
    case VK_HOME:
    case VK_END:
        // Starting from -1, a step of 1 finds the first enabled item and a step of -1 the last.
        if (tm)
            level_select(ml, *top, next_enabled(tm, -1, msg.wParam == VK_HOME ? 1 : -1));
        break;
    case VK_LEFT:
        // Inside a cascade this goes back one popup. In the outermost popup or on the bar it goes
        // to the title on the left.
        if (ml.levels.size() > 1)
            close_levels(ml, ml.levels.size() - 1);
        else
            move_bar(ml, -1);
        break;
    case VK_RIGHT:
        // Only an enabled cascading item opens to the right; on anything else the key moves to the
        // next title.
        if (tm && top->st.sel >= 0 && (tm->items[(size_t)top->st.sel].flags & MF_POPUP) &&
            item_enabled(tm->items[(size_t)top->st.sel]))
            choose(ml, ml.levels.size() - 1, top->st.sel, true);
        else
            move_bar(ml, 1);
        break;
    case VK_RETURN:
        if (tm) {
            choose(ml, ml.levels.size() - 1, top->st.sel, true);
        } else if (Menu *b = bar_menu(ml); b && ml.bar_sel >= 0) {
            const MenuItem &it = b->items[(size_t)ml.bar_sel];
            if (it.flags & MF_POPUP)
                open_bar(ml, ml.bar_sel, true, true);
            else if (item_enabled(it)) {
                ml.chosen = it.id;
                ml.done = true;
            }
        }
        break;
    default:
        // Turns the remaining keys into character messages, which come back through the queue to
        // on_char.
        TranslateMessage(&msg);
        break;
    }
}

// The innermost popup is asked first, then the menu bar. A letter that belongs to a disabled popup
// item is swallowed without a sound; the beep means that nothing matched.
void on_char(MenuLoop &ml, int ch) {
    if (!ml.levels.empty()) {
        Level &top = *ml.levels.back();
        Menu *m = menu_from(top.menu);
        int i = m ? find_mnemonic(m, ch) : -1;
        if (i >= 0) {
            if (item_enabled(m->items[(size_t)i]))
                choose(ml, ml.levels.size() - 1, i, true);
            return;
        }
    }
    if (Menu *b = bar_menu(ml)) {
        int i = find_mnemonic(b, ch);
        if (i >= 0) {
            if (b->items[(size_t)i].flags & MF_POPUP) {
                open_bar(ml, i, true, true);
            } else if (item_enabled(b->items[(size_t)i])) {
                ml.chosen = b->items[(size_t)i].id;
                ml.done = true;
            }
            return;
        }
    }
    MessageBeep(0);
}

// The open popup under a screen point (innermost first) and the item there.
int level_at(MenuLoop &ml, POINT p, int *item) {
    // Counts down to 0 with an unsigned index. The innermost popup must come first because
    // cascades overlap their parents.
    for (size_t k = ml.levels.size(); k-- > 0;) {
        Level &l = *ml.levels[k];
        if (!IsWindow(l.wnd))
            continue;
        RECT wr;
        GetWindowRect(l.wnd, &wr);
        if (!PtInRect(&wr, p))
            continue;
        POINT c = p;
        ScreenToClient(l.wnd, &c);
        Menu *m = menu_from(l.menu);
        *item = m ? item_at(m, c.y) : -1;
        return (int)k;
    }
    return -1;
}

void on_mouse(MenuLoop &ml, UINT message, POINT p) {
    int item = -1;
    int k = level_at(ml, p, &item);
    // The bar is looked at only when no popup lies under the point, since a popup may cover it.
    int b = k < 0 ? bar_item_at(ml, p) : -1;
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        if (k >= 0) {
            Level &l = *ml.levels[(size_t)k];
            // Without this test, each small movement over a cascading item would close and rebuild
            // what is open beyond it.
            if (item == l.st.sel)
                break;
            close_levels(ml, (size_t)k + 1);
            level_select(ml, l, item);
            Menu *m = menu_from(l.menu);
            if (m && item >= 0 && (m->items[(size_t)item].flags & MF_POPUP))
                choose(ml, (size_t)k, item, false);
        } else if (b >= 0 && b != ml.bar_sel && !ml.levels.empty()) {
            open_bar(ml, b, true, false);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
        // A press inside a popup does nothing yet; the choice is made on release. That also lets
        // the user press on a title, drag to an item and let go.
        if (k >= 0)
            break;
        if (b >= 0) {
            if (b == ml.bar_sel && !ml.levels.empty())
                ml.done = true; // a click on the open title closes the menu
            else
                open_bar(ml, b, true, false);
            break;
        }
        ml.done = true; // a click elsewhere ends menu mode
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        if (k >= 0 && item >= 0) {
            choose(ml, (size_t)k, item, false);
        } else if (b >= 0 && b == ml.bar_sel) {
            // Reached only with a title under the point, which bar_item_at reports only for a live
            // bar. A title with a popup was already opened by the press, so only a plain command
            // acts here.
            Menu *bm = bar_menu(ml);
            const MenuItem &it = bm->items[(size_t)b];
            if (!(it.flags & MF_POPUP) && item_enabled(it)) {
                ml.chosen = it.id;
                ml.done = true;
            }
        }
        break;
    default:
        break;
    }
}

// A scripted pick: a command anywhere in the outermost open popup, or an
// item text of the innermost one.
bool take_pick(MenuLoop &ml) {
    // Picks are left in their queue until a popup is open to receive them.
    if (ml.levels.empty() || (g_answers.menu_pick.empty() && g_answers.menu_pick_text.empty()))
        return false;
    if (!g_answers.menu_pick.empty()) {
        UINT id = g_answers.menu_pick.front();
        g_answers.menu_pick.pop_front();
        // The id is searched through all cascades below the outermost popup, whether or not they
        // are open. A pick by text looks only at the innermost open one.
        Found f = find_item(menu_from(ml.levels.front()->menu), id, MF_BYCOMMAND);
        if (f.menu && item_enabled(f.menu->items[(size_t)f.pos]) &&
            !(f.menu->items[(size_t)f.pos].flags & MF_POPUP))
            ml.chosen = id;
    } else {
        std::string t = g_answers.menu_pick_text.front();
        g_answers.menu_pick_text.pop_front();
        Menu *m = menu_from(ml.levels.back()->menu);
        int i = m ? find_by_text(m, t.c_str()) : -1;
        if (i >= 0 && item_enabled(m->items[(size_t)i]) && !(m->items[(size_t)i].flags & MF_POPUP))
            ml.chosen = m->items[(size_t)i].id;
    }
    // Also true when the pick was unknown or disabled: it is used up, and run_menu ends with 0.
    return true;
}

// The modal loop of menu mode: answers the chosen command, or 0.
UINT run_menu(MenuLoop &ml) {
    ml.alt_held = (GetKeyState(VK_MENU) & 0x8000) != 0;
    while (!ml.done) {
        // Besides done, a vanished owner or a bar without selection and popups ends the session. A
        // handler can bring about either of these through the messages it sends.
        if (!IsWindow(ml.owner) || (ml.levels.empty() && ml.bar_sel < 0))
            break;
        MSG msg;
        bool have = modal_peek(&msg);
        if (have && msg.message == WM_QUIT) {
            // Put back so that the loop that called this one also sees the quit and ends.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        // Scripted picks wait until the queue is empty, so pending input and painting come first,
        // but they go before the blocking wait below.
        if (!have && take_pick(ml))
            break;
        if (!have && !modal_get(&msg))
            break;
        // A message filter may claim the message, and then the menu ignores it.
        if (CallMsgFilter(&msg, MSGF_MENU))
            continue;
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            on_key(ml, msg);
            break;
        case WM_CHAR:
        case WM_SYSCHAR:
            on_char(ml, (int)msg.wParam);
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (msg.wParam == VK_MENU)
                ml.alt_held = false;
            break;
        default:
            if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK))
                on_mouse(ml, msg.message, msg.pt);
            else
                DispatchMessage(&msg);
            break;
        }
    }
    close_levels(ml, 0);
    bar_highlight(ml, -1);
    queue_alt_alone(); // the Alt that ended menu mode does not start it again
    // The 0xFFFF flags with a null menu tell the owner that the menu has closed.
    if (IsWindow(ml.owner))
        SendMessage(ml.owner, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
    return ml.chosen;
}

// A popup tracked alone (TrackPopupMenu, or the last popup of a scripted path).
UINT track(HMENU menu, HWND owner, int x, int y, int pos, bool select_first, bool system = false) {
    // The bar stays null, so bar_menu answers null and the bar operations do nothing in this
    // session.
    MenuLoop ml;
    ml.owner = owner;
    if (!open_popup(ml, menu, pos, system, x, y, select_first))
        return 0;
    return run_menu(ml);
}

// Menu mode on a window's menu bar: item `start` selected, its popup open when asked.
UINT track_bar(Wnd *w, int start, bool open, bool select_first) {
    MenuLoop ml;
    ml.owner = hwnd_of(w);
    ml.bar = w->menu;
    SendMessage(ml.owner, WM_INITMENU, (WPARAM)w->menu, 0);
    // The owner may have removed or replaced its menu while handling WM_INITMENU; the session then
    // does not start.
    if (!bar_menu(ml))
        return 0;
    open_bar(ml, start, open, select_first);
    return run_menu(ml);
}
} // namespace

Menu *menu_from(HMENU h) {
    return g_menus.get((uintptr_t)h);
}

void menu_destroy_all(void) {
    for (uint32_t h = 0; h < 65536; ++h) {
        if (g_menus.slots[h]) {
            // Deletes slot by slot and does not recurse: a nested popup has a slot of its own and
            // would otherwise be deleted twice.
            delete g_menus.slots[h];
            g_menus.slots[h] = nullptr;
        }
    }
    for (AccelTable *a : g_accels)
        delete a;
    g_accels.clear();
    g_accel_of_resource.clear();
    g_answers = Answers{};
}

void menu_draw_bar(Wnd *w, HDC hdc) {
    Menu *m = menu_from(w->menu);
    int ww = w->rect.right - w->rect.left;
    RECT in = wnd_nc_insets(w);
    RECT bar{0, 0, ww - in.left - in.right, k_item_h};
    FillRect(hdc, &bar, GetSysColorBrush(COLOR_MENU));
    RECT line{0, k_item_h, bar.right, k_item_h + 1};
    FillRect(hdc, &line, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (!m)
        return;
    std::vector<RECT> r = bar_rects(m);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    SetBkMode(hdc, TRANSPARENT);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem &it = m->items[i];
        SetTextColor(hdc, (it.flags & MF_GRAYED)   ? GetSysColor(COLOR_GRAYTEXT)
                          : (it.flags & MF_HILITE) ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                   : GetSysColor(COLOR_MENUTEXT));
        if (it.flags & MF_HILITE)
            FillRect(hdc, &r[i], GetSysColorBrush(COLOR_HIGHLIGHT));
        RECT tr = r[i];
        // Gets the text with its '&' so that DrawText underlines the mnemonic, while the width
        // came from the plain text.
        DrawText(hdc, it.text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(hdc, old);
}

// Follows a list of item texts from the menu bar downwards and sends the owner the messages a
// user's walk would cause. A command at the end of the path is posted; a popup at the end is
// opened and tracked.
BOOL menu_choose_path(HWND hwnd, const char *const *path, int count) {
    Wnd *w = wnd_from(hwnd);
    if (!w || count <= 0)
        return FALSE;
    Menu *m = menu_from(w->menu);
    if (!m)
        return FALSE;
    // A window disabled by a modal box or dialog takes no menu input.
    if (!IsWindowEnabled(hwnd))
        return FALSE;
    SendMessage(hwnd, WM_INITMENU, (WPARAM)w->menu, 0);
    // The window may close, or change its menu, while it is told.
    if (!IsWindow(hwnd))
        return FALSE;
    m = menu_from(w->menu);
    BOOL ok = FALSE;
    for (int k = 0; k < count && m; ++k) {
        int i = find_by_text(m, path[k]);
        if (i < 0)
            break;
        // A copy, since the messages below can change or destroy the menu that holds the item.
        MenuItem it = m->items[(size_t)i];
        HMENU owner_menu = (HMENU)(uintptr_t)m->handle;
        if (!item_enabled(it))
            break;
        SendMessage(hwnd, WM_MENUSELECT, it.flags & MF_POPUP ? (WPARAM)it.popup : it.id,
                    MAKELPARAM(it.flags | (it.flags & MF_POPUP), (WORD)(uintptr_t)owner_menu));
        if (!IsWindow(hwnd))
            return FALSE;
        if (it.flags & MF_POPUP) {
            if (k == count - 1) {
                // A popup named last: it opens, and the user then picks from it.
                RECT wr;
                GetWindowRect(hwnd, &wr);
                UINT id = track(it.popup, hwnd, wr.left + 8, wr.top + 40, i, false);
                if (id && IsWindow(hwnd)) {
                    PostMessage(hwnd, WM_COMMAND, id, 0);
                    ok = TRUE;
                }
                return ok;
            }
            SendMessage(hwnd, WM_INITMENUPOPUP, (WPARAM)it.popup, MAKELPARAM(i, 0));
            if (!IsWindow(hwnd))
                return FALSE;
            // Looked up after WM_INITMENUPOPUP, so items that the owner adds on opening can be
            // found by the next name.
            m = menu_from(it.popup);
            continue;
        }
        if (k == count - 1) {
            SendMessage(hwnd, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
            PostMessage(hwnd, WM_COMMAND, it.id, 0);
            return TRUE;
        }
        // A command was reached with names still left over, so the path does not fit the menu and
        // nothing is posted.
        break;
    }
    SendMessage(hwnd, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
    return ok;
}

void menu_bar_click(Wnd *w, POINT screen) {
    Menu *m = menu_from(w->menu);
    if (!m)
        return;
    // Serves only to hit-test the bar with the helpers of menu mode; the session itself is created
    // by track_bar.
    MenuLoop probe;
    probe.owner = hwnd_of(w);
    probe.bar = w->menu;
    int i = bar_item_at(probe, screen);
    if (i < 0)
        return;
    HWND h = hwnd_of(w);
    UINT id = track_bar(w, i, true, false);
    if (id && IsWindow(h))
        PostMessage(h, WM_COMMAND, id, 0);
}

void menu_system(Wnd *w, bool select_first) {
    HWND h = hwnd_of(w);
    if (!(w->style & WS_SYSMENU))
        return;
    HMENU sys = GetSystemMenu(h, FALSE);
    // What the window's state allows.
    bool big = w->maximized, icon = w->minimized;
    // A maximized window gets Restore and Minimize, with Size, Move and Maximize grey. An icon
    // gets Restore, Move and Maximize, with Size and Minimize grey.
    EnableMenuItem(sys, SC_RESTORE, MF_BYCOMMAND | ((big || icon) ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(sys, SC_SIZE, MF_BYCOMMAND | ((big || icon) ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(sys, SC_MOVE, MF_BYCOMMAND | (big ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(sys, SC_MINIMIZE, MF_BYCOMMAND | (icon ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(sys, SC_MAXIMIZE, MF_BYCOMMAND | (big ? MF_GRAYED : MF_ENABLED));
    SendMessage(h, WM_INITMENU, (WPARAM)sys, 0);
    if (!IsWindow(h))
        return;
    POINT wo;
    wnd_screen_origin(w, &wo, nullptr);
    RECT in = wnd_nc_insets(w);
    RECT cl = wnd_client_in_window(w);
    // Below the system-menu box, at the caption's left end.
    UINT id = track(sys, h, wo.x + in.left, wo.y + cl.top - wnd_menu_bar_height(w), 0, select_first, true);
    // The handler of the last messages may have destroyed the window, so the saved handle is
    // tested and w is no longer used.
    if (id && IsWindow(h))
        PostMessage(h, WM_SYSCOMMAND, id, 0);
}

void menu_key(Wnd *w, int ch) {
    HWND h = hwnd_of(w);
    Menu *m = menu_from(w->menu);
    // Without a usable bar a letter beeps, while Alt alone or F10 passes silently.
    if (!m || m->items.empty()) {
        if (ch)
            MessageBeep(0);
        return;
    }
    int start = 0;
    if (ch) {
        // Alt and a letter: the item of the menu bar with that mnemonic.
        start = find_mnemonic(m, ch);
        if (start < 0) {
            MessageBeep(0);
            return;
        }
        // A plain command on the bar has no popup to show, so it is posted at once without
        // entering menu mode.
        if (!(m->items[(size_t)start].flags & MF_POPUP)) {
            SendMessage(h, WM_INITMENU, (WPARAM)w->menu, 0);
            if (!IsWindow(h))
                return; // the window closed itself
            // The item is read again after WM_INITMENU, because that is when an owner may enable,
            // disable or remove it.
            m = menu_from(w->menu);
            if (m && (size_t)start < m->items.size() && item_enabled(m->items[(size_t)start]))
                PostMessage(h, WM_COMMAND, m->items[(size_t)start].id, 0);
            return;
        }
    }
    // Alt alone or F10 selects the first title; a mnemonic opens its popup.
    UINT id = track_bar(w, start, ch != 0, true);
    if (id && IsWindow(h))
        PostMessage(h, WM_COMMAND, id, 0);
}

} // namespace win

using namespace win;

extern "C" {

HMENU CreateMenu(void) {
    return new_menu(false);
}
HMENU CreatePopupMenu(void) {
    return new_menu(true);
}

BOOL DestroyMenu(HMENU menu) {
    Menu *m = menu_from(menu);
    if (!m)
        return FALSE;
    if (m->owner && g_windows.get(m->owner->handle) == m->owner && m->owner->menu == menu)
        m->owner->menu = nullptr;
    destroy_menu(m);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return menu_from(menu) != nullptr;
}

HMENU LoadMenuIndirect(const void *tmpl) {
    // Without a size the template is trusted to be well formed (at most 64 KB).
    const uint8_t *p = (const uint8_t *)tmpl;
    if (!p)
        return nullptr;
    const uint8_t *end = p + 0x10000;
    if (p[0] || p[1])
        return nullptr; // version 0
    // Steps over the four header bytes to the first item.
    p += 4;
    HMENU m = CreateMenu();
    if (!parse_menu(p, end, m, 0)) {
        DestroyMenu(m);
        return nullptr;
    }
    return m;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    std::vector<uint8_t> bytes;
    if (!resource_bytes(instance, name, RT_MENU, &bytes) || bytes.size() < 4)
        return nullptr;
    const uint8_t *p = bytes.data() + 4, *end = bytes.data() + bytes.size();
    HMENU m = CreateMenu();
    if (!parse_menu(p, end, m, 0)) {
        // Also frees the popups that were already attached before the failure.
        DestroyMenu(m);
        return nullptr;
    }
    return m;
}

HMENU GetMenu(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Wnd *w = wnd_from(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !menu_from(menu)))
        return FALSE;
    // The previous menu is detached but not destroyed. Later edits to it no longer ask this window
    // to redraw.
    if (Menu *old = menu_from(w->menu))
        if (old->owner == w)
            old->owner = nullptr;
    bool had = w->menu != nullptr;
    w->menu = menu;
    if (Menu *m = menu_from(menu))
        m->owner = w;
    // Gaining or losing the bar changes the client area, so everything is repainted and the window
    // is told its new size. Swapping one menu for another redraws only the frame.
    if (had != (menu != nullptr)) {
        RECT c = wnd_client_in_window(w);
        wnd_invalidate_all(w, true, true);
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    } else {
        w->nc_pending = true;
    }
    return TRUE;
}

void DrawMenuBar(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    if (w)
        w->nc_pending = true;
}

HMENU GetSubMenu(HMENU menu, int pos) {
    Menu *m = menu_from(menu);
    if (!m || pos < 0 || (size_t)pos >= m->items.size())
        return nullptr;
    return (m->items[(size_t)pos].flags & MF_POPUP) ? m->items[(size_t)pos].popup : nullptr;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return nullptr;
    // The menu is built on the first request and kept as a window property, so changes made to it
    // last until revert.
    HANDLE h = GetProp(hwnd, "#sysmenu");
    if (revert) {
        if (h)
            DestroyMenu((HMENU)h);
        RemoveProp(hwnd, "#sysmenu");
        return nullptr;
    }
    // The stored handle may have been destroyed in the meantime; a fresh menu then replaces it.
    if (h && menu_from((HMENU)h))
        return (HMENU)h;
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    SetProp(hwnd, "#sysmenu", (HANDLE)m);
    return m;
}

int GetMenuItemCount(HMENU menu) {
    Menu *m = menu_from(menu);
    return m ? (int)m->items.size() : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
    Menu *m = menu_from(menu);
    if (!m || pos < 0 || (size_t)pos >= m->items.size())
        return (UINT)-1;
    const MenuItem &it = m->items[(size_t)pos];
    // A popup has no command id, so it gives the same -1 as a bad position.
    return (it.flags & MF_POPUP) ? (UINT)-1 : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Found f = find_item(menu_from(menu), item, flags);
    if (!f.menu)
        return (UINT)-1;
    const MenuItem &it = f.menu->items[(size_t)f.pos];
    UINT s = it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK |
                         MF_MENUBARBREAK | MF_HILITE | MF_BITMAP | MF_OWNERDRAW);
    if (it.flags & MF_POPUP) {
        Menu *sub = menu_from(it.popup);
        // For a popup the low byte keeps the state and the bits above it hold the number of items:
        // 5 items add 0x0500.
        s = (s & 0xFF) | ((UINT)(sub ? sub->items.size() : 0) << 8);
    }
    return s;
}

int GetMenuString(HMENU menu, UINT item, LPSTR out, int size, UINT flags) {
    Found f = find_item(menu_from(menu), item, flags);
    if (!f.menu || !out || size <= 0)
        return 0;
    const std::string &t = f.menu->items[(size_t)f.pos].text;
    // Leaves room for the terminator. "Open" with a size of 3 is copied as "Op", and the answer is
    // 2.
    int n = (int)std::min(t.size(), (size_t)size - 1);
    std::memcpy(out, t.data(), (size_t)n);
    out[n] = 0;
    return n;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR text) {
    Menu *m = menu_from(menu);
    if (!m)
        return FALSE;
    MenuItem it;
    if (!set_item(&it, flags, newItem, text))
        return FALSE;
    m->items.push_back(it);
    // Only a menu attached to a window as its bar has an owner, and only then is there a frame to
    // redraw.
    if (m->owner)
        m->owner->nc_pending = true;
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR newItem, LPCSTR text) {
    Menu *m = menu_from(menu);
    if (!m)
        return FALSE;
    MenuItem it;
    if (!set_item(&it, flags, newItem, text))
        return FALSE;
    // Position -1 is the request to append.
    if (pos == (UINT)-1 && (flags & MF_BYPOSITION)) {
        m->items.push_back(it);
        return TRUE;
    }
    Found f = find_item(m, pos, flags);
    if (!f.menu) {
        // A position past the end appends; an unknown command id fails.
        if (flags & MF_BYPOSITION) {
            m->items.push_back(it);
            return TRUE;
        }
        return FALSE;
    }
    // Goes in front of the item found, in the menu that holds it, which for a command id may be a
    // nested popup.
    f.menu->items.insert(f.menu->items.begin() + f.pos, it);
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR newItem, LPCSTR text) {
    Found f = find_item(menu_from(menu), pos, flags);
    if (!f.menu)
        return FALSE;
    MenuItem it;
    if (!set_item(&it, flags, newItem, text))
        return FALSE;
    MenuItem &old = f.menu->items[(size_t)f.pos];
    // The popup being replaced is destroyed, unless the new item names the same handle and goes on
    // using it.
    if ((old.flags & MF_POPUP) && old.popup != it.popup)
        DestroyMenu(old.popup);
    old = it;
    return TRUE;
}

BOOL ChangeMenu(HMENU menu, UINT cmd, LPCSTR text, UINT_PTR newItem, UINT flags) {
    // Tested in this order, so the first flag that is set decides; with none of them the item is
    // inserted.
    if (flags & MF_APPEND)
        return AppendMenu(menu, flags, newItem, text);
    if (flags & MF_DELETE)
        return DeleteMenu(menu, cmd, flags);
    if (flags & MF_REMOVE)
        return RemoveMenu(menu, cmd, flags);
    if (flags & MF_CHANGE)
        return ModifyMenu(menu, cmd, flags, newItem, text);
    return InsertMenu(menu, cmd, flags, newItem, text);
}

// Detaches a popup without destroying it, so its handle remains usable. DeleteMenu is the one that
// destroys it.
BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags) {
    Found f = find_item(menu_from(menu), pos, flags);
    if (!f.menu)
        return FALSE;
    f.menu->items.erase(f.menu->items.begin() + f.pos);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags) {
    Found f = find_item(menu_from(menu), pos, flags);
    if (!f.menu)
        return FALSE;
    // Copied before the erase, which destroys the element but leaves the popup to be freed.
    MenuItem it = f.menu->items[(size_t)f.pos];
    f.menu->items.erase(f.menu->items.begin() + f.pos);
    if (it.flags & MF_POPUP)
        DestroyMenu(it.popup);
    return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    // The enable argument carries two things: how to look the item up (by position or command) and
    // its new state.
    Found f = find_item(menu_from(menu), item, enable);
    if (!f.menu)
        return (BOOL)-1;
    MenuItem &it = f.menu->items[(size_t)f.pos];
    UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    if (f.menu->owner)
        f.menu->owner->nc_pending = true;
    // Answers the earlier state, or -1 when there is no such item.
    return (BOOL)old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    Found f = find_item(menu_from(menu), item, check);
    if (!f.menu)
        return (DWORD)-1;
    MenuItem &it = f.menu->items[(size_t)f.pos];
    DWORD old = it.flags & MF_CHECKED;
    it.flags = (it.flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite) {
    Found f = find_item(menu_from(menu), item, hilite);
    if (!f.menu)
        return FALSE;
    MenuItem &it = f.menu->items[(size_t)f.pos];
    it.flags = (it.flags & ~MF_HILITE) | (hilite & MF_HILITE);
    if (Wnd *w = wnd_from(hwnd))
        w->nc_pending = true;
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
    Menu *m = menu_from(menu);
    if (!m || !IsWindow(owner))
        return FALSE;
    if (flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN)) {
        SIZE sz = popup_size(m);
        // A popup 200 wide asked for at x = 300 starts at 100 when right-aligned and at 200 when
        // centred.
        x -= (flags & TPM_RIGHTALIGN) ? sz.cx : sz.cx / 2;
    }
    UINT id = track(menu, owner, x, y, 0, false);
    // With this flag the caller gets the id itself, and no command is posted.
    if (flags & TPM_RETURNCMD)
        return (BOOL)id;
    if (id && IsWindow(owner))
        PostMessage(owner, WM_COMMAND, id, 0);
    return TRUE;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
    const ResEntry *e = resource_find(instance, name, RT_ACCELERATOR);
    if (!e)
        return nullptr;
    std::vector<uint8_t> bytes(e->data, e->data + e->size);
    auto known = g_accel_of_resource.find(e->data);
    // The address alone is not enough, since other bytes may lie there later. If they differ a new
    // table is made, and the old one stays valid for those who hold it.
    if (known != g_accel_of_resource.end() && known->second->source == bytes)
        return (HACCEL)known->second;
    AccelTable *t = new AccelTable;
    t->source = bytes;
    // Each entry is five bytes, low byte first: 01 43 00 65 00 gives flags 1, key 0x43 and id 0x65
    // (101). A shorter rest at the end is ignored.
    for (size_t off = 0; off + 5 <= bytes.size(); off += 5) {
        Accel a{bytes[off], (WORD)(bytes[off + 1] | (bytes[off + 2] << 8)),
                (WORD)(bytes[off + 3] | (bytes[off + 4] << 8))};
        t->entries.push_back(a);
        // The high bit marks the last entry, which itself still counts.
        if (a.flags & 0x80)
            break;
    }
    g_accels.insert(t);
    g_accel_of_resource[e->data] = t;
    return (HACCEL)t;
}

// Answers 1 when the key belongs to an accelerator, even if no command was sent, so that the
// caller does not process it further.
int TranslateAccelerator(HWND hwnd, HACCEL accel, LPMSG msg) {
    AccelTable *t = (AccelTable *)accel;
    if (!msg || !g_accels.count(t) || !IsWindow(hwnd))
        return 0;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr)
        return 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // Bit 29 of a keyboard message's lParam is set while Alt is down.
    bool alt = (msg->lParam & (1L << 29)) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const Accel &a : t->entries) {
        bool virt = (a.flags & FVIRTKEY) != 0;
        // Virtual-key entries match only key-down messages and character entries only character
        // messages, so one key press does not trigger an entry twice.
        if (virt != key)
            continue;
        if (virt) {
            // The modifiers have to match exactly: an entry for Ctrl+S does not answer to
            // Ctrl+Shift+S.
            if (a.key != (WORD)msg->wParam || shift != ((a.flags & FSHIFT) != 0) ||
                ctrl != ((a.flags & FCONTROL) != 0) || alt != ((a.flags & FALT) != 0))
                continue;
        } else {
            // Shift and Ctrl are not compared, because they have already gone into the character
            // itself.
            if (a.key != (WORD)msg->wParam || alt != ((a.flags & FALT) != 0))
                continue;
        }
        // The key is the accelerator's even when no command can follow: not
        // for a disabled window, nor while the mouse is captured.
        if (!IsWindowEnabled(hwnd) || (g_capture && IsWindow(g_capture)))
            return 1;
        // A command of the window's menu is offered only while it is enabled,
        // after the menu and the popup holding it were told (as when the user
        // opens them), and not while the window is an icon.
        HMENU menu = GetMenu(hwnd);
        Found f = find_item(menu_from(menu), a.id, MF_BYCOMMAND);
        if (f.menu && IsIconic(hwnd))
            return 1;
        if (f.menu) {
            SendMessage(hwnd, WM_INITMENU, (WPARAM)menu, 0);
            // The menu is looked up again after each message: the window
            // (and its menu with it) may be gone.
            Menu *top = nullptr;
            for (size_t i = 0; (top = menu_from(menu)) != nullptr && i < top->items.size(); ++i) {
                if ((top->items[i].flags & MF_POPUP) &&
                    find_item(menu_from(top->items[i].popup), a.id, MF_BYCOMMAND).menu)
                    SendMessage(hwnd, WM_INITMENUPOPUP, (WPARAM)top->items[i].popup, MAKELPARAM(i, 0));
            }
            // Searched afresh in the window's current menu, as the owner sets item states in
            // answer to the messages above. If the command has left the menu by now, it is still
            // sent.
            f = find_item(menu_from(GetMenu(hwnd)), a.id, MF_BYCOMMAND);
            if (f.menu && !item_enabled(f.menu->items[(size_t)f.pos]))
                return 1;
        }
        // The 1 in the high word marks the command as coming from an accelerator. It is sent, not
        // posted, so it has been handled when this function returns.
        SendMessage(hwnd, WM_COMMAND, a.id, MAKELPARAM(0, 1));
        return 1;
    }
    return 0;
}

} // extern "C"
