// Window classes and windows: creation and destruction with their message
// order, the hierarchy, geometry, visibility, activation, focus, capture,
// window words, texts and properties.
#include "internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace win {

// Platform state lives until the process ends, as the system's would.
HandleTable<Wnd> &g_windows = *new HandleTable<Wnd>;
// The root of the window tree, null until desktop() first creates it. Its children are the
// top-level windows, topmost first.
Wnd *g_desktop = nullptr;
// These are handles and not pointers, so one that outlives its window resolves to null through
// wnd_from instead of pointing at freed memory.
HWND g_focus = nullptr, g_active = nullptr, g_capture = nullptr;
int g_screen_w = 1024, g_screen_h = 768;

namespace {

std::vector<WndClass *> &g_classes = *new std::vector<WndClass *>;
ATOM g_next_atom = 0xC000;
// Counts the top-level windows placed by CW_USEDEFAULT; the position is derived from it modulo 8.
int g_default_pos = 0;

// Widths and heights in pixels of the parts around a client area, summed up by wnd_nc_insets.
const int k_border = 1, k_frame = 4, k_dlgframe = 4, k_caption = 19, k_menu = 19, k_scroll = 17;

// Looks a class up without regard to case. An integer name becomes a string key, so 32770 is
// searched as "#32770". When the name is unknown, the system controls get a chance to register it,
// and the list is searched a second time.
WndClass *class_find(LPCSTR name) {
    if (!name)
        return nullptr;
    std::string key = IS_INTRESOURCE(name) ? "#" + std::to_string((unsigned)(uintptr_t)name) : upper(name);
    for (WndClass *c : g_classes)
        if (c->name == key)
            return c;
    if (controls_register_system(key))
        for (WndClass *c : g_classes)
            if (c->name == key)
                return c;
    return nullptr;
}

// Creates the desktop on first use. It has no class and no parent, which is why walks up the tree
// end here and why code that reads cls tests it first.
Wnd *desktop() {
    if (!g_desktop) {
        g_desktop = new Wnd;
        g_desktop->handle = g_windows.add(g_desktop);
        g_desktop->style = WS_VISIBLE;
        g_desktop->rect = {0, 0, g_screen_w, g_screen_h};
        g_desktop->created = true;
    }
    return g_desktop;
}

// Takes w out of its parent's list but leaves w->parent set. The caller must then give it a new
// parent or free it.
void unlink_child(Wnd *w) {
    if (!w->parent)
        return;
    auto &c = w->parent->children;
    c.erase(std::remove(c.begin(), c.end(), w), c.end());
}

// True when h is root or lies below it. Only parents are followed, so a window owned by root is
// not in its tree, and a dead handle gives false.
bool in_tree(const Wnd *root, HWND h) {
    for (Wnd *w = wnd_from(h); w; w = w->parent)
        if (w == root)
            return true;
    return false;
}

// Reports the client area, not the window rectangle. A window at (100, 100, 500, 400) with a thin
// border and a caption has insets of 1 and, at the top, 20: WM_SIZE carries 398 by 279, and
// WM_MOVE carries (101, 120).
void send_size_move(Wnd *w) {
    RECT c = wnd_client_in_window(w);
    UINT kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    wnd_call(w, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top), false);
    if (!g_windows.get(w->handle))
        return;
    wnd_call(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + c.left, w->rect.top + c.top), false);
}

// Releases what a window holds, without sending messages. The handle is removed only after the
// dialog and GDI code have been told. The parent's list is not touched, so the caller has to take
// care of it.
void free_window(Wnd *w) {
    dialog_window_gone(hwnd_of(w));
    if (w->surface)
        cairo_surface_destroy(w->surface);
    if (w->update)
        cairo_region_destroy(w->update);
    gdi_reset_dcs_of_window(w);
    g_windows.remove(w->handle);
    delete w;
}

// Destroys a window and everything below it. WM_DESTROY goes to a parent before its children,
// WM_NCDESTROY after them. A handler may destroy the window itself, so the handle is checked again
// after each message. The caller sets destroying beforehand.
void destroy_tree(Wnd *w) {
    HWND h = hwnd_of(w);
    wnd_call(w, WM_DESTROY, 0, 0, false);
    if (g_windows.get((uintptr_t)h) != w)
        return;
    // A copy, because each destroyed child removes itself from w->children.
    std::vector<Wnd *> kids = w->children;
    for (Wnd *c : kids) {
        if (g_windows.get(c->handle) == c && !c->destroying) {
            // Set before the child's first message, so that a DestroyWindow call from its handler
            // returns FALSE instead of starting a second destruction.
            c->destroying = true;
            destroy_tree(c);
        }
    }
    if (g_windows.get((uintptr_t)h) != w)
        return;
    wnd_call(w, WM_NCDESTROY, 0, 0, false);
    if (g_windows.get((uintptr_t)h) != w)
        return;
    // Done after the last message, so timers and posted messages that the WM_DESTROY or
    // WM_NCDESTROY handlers created are removed too.
    timers_remove_window(h);
    queue_remove_window(h);
    if (g_focus == h)
        g_focus = nullptr;
    if (g_capture == h)
        g_capture = nullptr;
    if (g_active == h)
        g_active = nullptr;
    unlink_child(w);
    // Children still listed here outlive this window. Their parent pointer is cleared so that it
    // does not lead to freed memory.
    for (Wnd *c : w->children)
        c->parent = nullptr;
    // The menu goes with the window only while the menu still names it as owner; a menu that has
    // since been given to another window is kept.
    if (w->menu && !(w->style & WS_CHILD)) {
        Menu *m = menu_from(w->menu);
        if (m && m->owner == w)
            DestroyMenu(w->menu);
    }
    free_window(w);
}

// Chooses the window that takes over when leaving is hidden or destroyed: its owner if visible and
// enabled, otherwise the topmost visible, enabled top-level window. Windows still inside
// CreateWindowEx are passed over by the created test. Null when none qualifies.
Wnd *next_to_activate(Wnd *leaving) {
    if (leaving->owner && leaving->owner != g_desktop && IsWindowVisible(hwnd_of(leaving->owner)) &&
        IsWindowEnabled(hwnd_of(leaving->owner)))
        return leaving->owner;
    for (Wnd *t : desktop()->children)
        if (t != leaving && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && t->created)
            return t;
    return nullptr;
}

} // namespace

// Resolves a handle, giving null for one that is unknown or dead. The desktop's handle gives the
// desktop, so functions that must not change it test for g_desktop themselves.
Wnd *wnd_from(HWND hwnd) {
    Wnd *w = g_windows.get((uintptr_t)hwnd);
    return w == g_desktop ? (hwnd ? w : nullptr) : w;
}

// Top-level means directly under the desktop, whatever the style bits say; owned popups and
// dialogs count as well.
bool wnd_is_top(const Wnd *w) {
    return w && w->parent == g_desktop;
}

// Climbs to the ancestor just below the desktop. It follows parents and not owners, so a dialog is
// its own top level.
Wnd *wnd_top_level(Wnd *w) {
    while (w && w->parent && w->parent != g_desktop)
        w = w->parent;
    return w;
}

int wnd_menu_bar_height(const Wnd *w) {
    if ((w->style & WS_CHILD) || !w->menu)
        return 0;
    return k_menu;
}

// Thickness of the frame, caption, menu bar and scroll bars on each side. A resizable window with
// caption and menu has 4 on the left, right and bottom, and 4 + 19 + 19 = 42 at the top; a
// vertical scroll bar makes the right side 21.
RECT wnd_nc_insets(const Wnd *w) {
    RECT r{0, 0, 0, 0};
    int b = 0;
    if (w->style & WS_THICKFRAME)
        b = k_frame;
    else if ((w->ex_style & WS_EX_DLGMODALFRAME) || ((w->style & WS_CAPTION) == WS_DLGFRAME))
        b = k_dlgframe;
    else if (w->style & (WS_BORDER | WS_DLGFRAME))
        b = k_border;
    r.left = r.top = r.right = r.bottom = b;
    // WS_CAPTION is the two bits WS_BORDER and WS_DLGFRAME together, so both must be set. A plain
    // non-zero test would give every bordered window a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION)
        r.top += k_caption;
    r.top += wnd_menu_bar_height(w);
    if (w->style & WS_VSCROLL)
        r.right += k_scroll;
    if (w->style & WS_HSCROLL)
        r.bottom += k_scroll;
    return r;
}

// The client area relative to the window's own top left corner. It never has a negative size: a
// window 6 wide with a frame of 4 gets left 4 and right max(4, 2) = 4, which is a width of 0. A
// minimized window has none.
RECT wnd_client_in_window(const Wnd *w) {
    RECT in = wnd_nc_insets(w);
    int wd = w->rect.right - w->rect.left, ht = w->rect.bottom - w->rect.top;
    RECT c{in.left, in.top, std::max(in.left, wd - in.right), std::max(in.top, ht - in.bottom)};
    if (w->minimized)
        c = {0, 0, 0, 0};
    return c;
}

// The offset of a window inside its top-level window, whose surface it is drawn on. A child at
// (10, 10) in a parent with insets 4 and 23 lies at (14, 33). A top-level window gives (0, 0).
POINT wnd_origin_in_top(const Wnd *w) {
    POINT p{0, 0};
    while (w && w->parent && w->parent != g_desktop) {
        RECT pc = wnd_client_in_window(w->parent);
        p.x += w->rect.left + pc.left;
        p.y += w->rect.top + pc.top;
        w = w->parent;
    }
    return p;
}

// Adds up positions from w to the desktop. A child's rect is relative to its parent's client area,
// so each step also adds that parent's insets. Either output may be null; the client origin is the
// window origin plus the insets of w itself.
void wnd_screen_origin(const Wnd *w, POINT *window_origin, POINT *client_origin) {
    POINT o{0, 0};
    const Wnd *t = w;
    while (t && t != g_desktop) {
        o.x += t->rect.left;
        o.y += t->rect.top;
        if (t->parent && t->parent != g_desktop) {
            RECT pc = wnd_client_in_window(t->parent);
            o.x += pc.left;
            o.y += pc.top;
        }
        t = t->parent;
    }
    if (window_origin)
        *window_origin = o;
    if (client_origin) {
        RECT c = wnd_client_in_window(w);
        *client_origin = {o.x + c.left, o.y + c.top};
    }
}

// A window is seen only when it and all its ancestors are visible. A chain that ends without
// reaching the desktop, as for a detached window, gives false.
bool wnd_visible_chain(const Wnd *w) {
    for (; w && w != g_desktop; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return false;
    return w == g_desktop;
}

// Gives a top-level window a surface of its present size; child windows have none of their own and
// are skipped. When the size changes, the old picture is copied to the top left corner of a white
// surface, so only the added area is blank.
void wnd_ensure_surface(Wnd *w) {
    if (!wnd_is_top(w))
        return;
    // At least 1 by 1, so that a window of zero size still has a surface to draw on.
    int wd = std::max(1, w->rect.right - w->rect.left), ht = std::max(1, w->rect.bottom - w->rect.top);
    if (w->surface && cairo_image_surface_get_width(w->surface) == wd &&
        cairo_image_surface_get_height(w->surface) == ht)
        return;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wd, ht);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (w->surface) {
        cairo_set_source_surface(cr, w->surface, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(w->surface);
    }
    cairo_destroy(cr);
    w->surface = s;
    // Called last, when w->surface is already the new one.
    gdi_surface_replaced(w);
}

// Marks the whole client area of w and of all its descendants for painting. The region is in
// client coordinates. The flags are only ever set here, so a call with erase false does not cancel
// an erase already pending.
void wnd_invalidate_all(Wnd *w, bool erase, bool frame) {
    RECT c = wnd_client_in_window(w);
    cairo_rectangle_int_t r{0, 0, c.right - c.left, c.bottom - c.top};
    if (!w->update)
        w->update = cairo_region_create();
    if (r.width > 0 && r.height > 0)
        cairo_region_union_rectangle(w->update, &r);
    g_paint_maybe = true;
    if (erase)
        w->erase = true;
    if (frame)
        w->nc_pending = true;
    for (Wnd *c2 : w->children)
        wnd_invalidate_all(c2, erase, frame);
}

// Clears all windows and classes in two passes: an orderly DestroyWindow for each top-level
// window, then a sweep of the handle table that frees leftovers without messages. The desktop
// itself stays for further use.
void wnd_destroy_all(void) {
    // By handle: destroying one window also destroys the windows it owns.
    std::vector<std::pair<uintptr_t, Wnd *>> tops;
    if (g_desktop)
        for (Wnd *t : g_desktop->children)
            tops.push_back({t->handle, t});
    for (const auto &t : tops)
        if (g_windows.get(t.first) == t.second)
            DestroyWindow(hwnd_of(t.second));
    for (uint32_t h = 0; h < 65536; ++h) {
        Wnd *w = g_windows.slots[h];
        if (w && w != g_desktop)
            free_window(w);
    }
    if (g_desktop)
        g_desktop->children.clear();
    // Classes are deleted after the windows, because every window points to its class.
    for (WndClass *c : g_classes)
        delete c;
    g_classes.clear();
    g_focus = g_active = g_capture = nullptr;
    g_default_pos = 0;
}

// Changes only the letters a to z, so keys do not depend on the locale and accented letters stay
// as they are. Null gives an empty string.
std::string upper(const char *s) {
    std::string r = s ? s : "";
    for (char &c : r)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return r;
}

} // namespace win

using namespace win;

extern "C" {

// Returns a new atom, or 0 when the class is refused. The duplicate test goes through class_find,
// so the name of a system control counts as taken even if no window has used it yet.
ATOM RegisterClass(const WNDCLASS *wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName))
        return 0;
    if (class_find(wc->lpszClassName))
        return 0;
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 0x7FFF || wc->cbWndExtra > 0x7FFF)
        return 0;
    WndClass *c = new WndClass;
    c->name = upper(wc->lpszClassName);
    c->wc = *wc;
    c->extra.assign((size_t)wc->cbClsExtra, 0);
    // A menu name given as a string is copied and the pointer cleared, so the caller's memory need
    // not last. An integer name stays in wc, and CreateWindowEx looks at both places.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c->menu_name = wc->lpszMenuName;
        c->wc.lpszMenuName = nullptr;
    }
    c->wc.lpszClassName = nullptr;
    g_classes.push_back(c);
    return g_next_atom++;
}

// Refused while any window of the class exists, since those windows keep a raw pointer to it. The
// whole handle table is searched, so child windows are found too.
BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    WndClass *c = class_find(className);
    if (!c)
        return FALSE;
    for (uint32_t h = 0; h < 65536; ++h)
        if (g_windows.slots[h] && g_windows.slots[h]->cls == c)
            return FALSE;
    g_classes.erase(std::remove(g_classes.begin(), g_classes.end(), c), g_classes.end());
    delete c;
    return TRUE;
}

// Fills out with pointers to strings inside the class; they are good only until the class is
// unregistered. The name comes back in the upper case form it is stored in.
BOOL GetClassInfo(HINSTANCE, LPCSTR className, LPWNDCLASS out) {
    WndClass *c = class_find(className);
    if (!c || !out)
        return FALSE;
    *out = c->wc;
    out->lpszClassName = c->name.c_str();
    if (!c->menu_name.empty())
        out->lpszMenuName = c->menu_name.c_str();
    return TRUE;
}

// Copies at most size - 1 characters and a terminator, and returns the number copied: "BUTTON"
// with a size of 4 gives "BUT" and 3.
int GetClassName(HWND hwnd, LPSTR out, int size) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !w->cls || !out || size <= 0)
        return 0;
    int n = (int)std::min(w->cls->name.size(), (size_t)size - 1);
    std::memcpy(out, w->cls->name.data(), (size_t)n);
    out[n] = 0;
    return n;
}

// Builds the window, links it into the tree, then sends the creation messages in order:
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and, for a child, WM_PARENTNOTIFY to the
// parent. It is shown last. Any handler can destroy the window, so the handle is tested between
// steps, and the result is null if it is gone.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WndClass *c = class_find(className);
    if (!c)
        return nullptr;
    Wnd *p = nullptr;
    if (style & WS_CHILD) {
        p = wnd_from(parent);
        if (!p)
            return nullptr;
    }
    Wnd *w = new Wnd;
    w->handle = g_windows.add(w);
    if (!w->handle) {
        delete w;
        return nullptr;
    }
    w->cls = c;
    w->proc = c->wc.lpfnWndProc;
    // WS_VISIBLE is held back until the ShowWindow call at the end. With the bit already set,
    // ShowWindow would see no change and send no WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = exStyle;
    w->instance = instance;
    w->extra.assign((size_t)c->wc.cbWndExtra, 0);
    if (style & WS_CHILD) {
        w->parent = p;
        // For a child window the menu argument carries the control's id.
        w->id = (int)(uintptr_t)menu;
    } else {
        w->parent = desktop();
        Wnd *o = wnd_from(parent);
        // An owner is always a top-level window: when a child is given as parent, its top-level
        // ancestor becomes the owner.
        w->owner = o ? wnd_top_level(o) : nullptr;
        // A menu passed by the caller comes before the class menu, which is loaded by string name
        // or else by integer id.
        if (menu)
            w->menu = menu;
        else if (!c->menu_name.empty())
            w->menu = LoadMenu(c->wc.hInstance ? c->wc.hInstance : instance, c->menu_name.c_str());
        else if (c->wc.lpszMenuName)
            w->menu = LoadMenu(c->wc.hInstance ? c->wc.hInstance : instance, c->wc.lpszMenuName);
        // Records who destroys the menu; destroy_tree checks this owner.
        if (Menu *m = menu_from(w->menu))
            m->owner = w;
        if (!(style & WS_POPUP))
            w->style |= WS_CLIPSIBLINGS;
    }
    // Only x is tested, and y is then ignored. Top-level windows cascade by 20 pixels: 0, 20, up
    // to 140, and the ninth starts again at 0. Children go to the corner.
    if (x == CW_USEDEFAULT) {
        if (style & WS_CHILD) {
            x = y = 0;
        } else {
            x = y = 20 * (g_default_pos++ % 8);
        }
    }
    // A default width sets the height too. On a 1024 by 768 screen a top-level window becomes 768
    // by 576; a child gets no size.
    if (width == CW_USEDEFAULT) {
        if (style & WS_CHILD) {
            width = height = 0;
        } else {
            width = g_screen_w * 3 / 4;
            height = g_screen_h * 3 / 4;
        }
    }
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    // The front of the list is the top of the stacking order, so a new window lies above its
    // siblings. It is linked and has a surface before the first message, which lets handlers use
    // it fully.
    w->parent->children.insert(w->parent->children.begin(), w);
    wnd_ensure_surface(w);
    HWND h = hwnd_of(w);

    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = (LONG)style;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    if (!(style & (WS_CHILD | WS_POPUP)) || (style & WS_THICKFRAME)) {
        MINMAXINFO mmi{};
        mmi.ptMaxSize = {g_screen_w, g_screen_h};
        mmi.ptMaxTrackSize = {g_screen_w, g_screen_h};
        wnd_call(w, WM_GETMINMAXINFO, 0, (LPARAM)&mmi, false);
    }
    // Creation can be refused twice: WM_NCCREATE by returning 0 and WM_CREATE by returning -1.
    // Either way the window is destroyed below if it still exists.
    bool ok = IsWindow(h) && wnd_call(w, WM_NCCREATE, 0, (LPARAM)&cs, false) != 0;
    if (ok && IsWindow(h)) {
        RECT r = w->rect;
        wnd_call(w, WM_NCCALCSIZE, FALSE, (LPARAM)&r, false);
    }
    if (ok && IsWindow(h))
        ok = wnd_call(w, WM_CREATE, 0, (LPARAM)&cs, false) != -1;
    if (!ok || !IsWindow(h)) {
        if (IsWindow(h))
            DestroyWindow(h);
        return nullptr;
    }
    // From here on the window can be chosen by next_to_activate.
    w->created = true;
    send_size_move(w);
    if (!IsWindow(h))
        return nullptr;
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && p)
        wnd_call(p, WM_PARENTNOTIFY, WM_CREATE, MAKELPARAM(w->handle, w->id), false);
    if (!IsWindow(h))
        return nullptr;
    if (style & WS_VISIBLE) {
        // WS_MAXIMIZE wins when both size bits are set.
        int cmd = (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                  : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                          : SW_SHOW;
        ShowWindow(h, cmd);
    }
    return IsWindow(h) ? h : nullptr;
}

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menu, instance, param);
}

// Order of work: owned windows, hiding, focus, activation, notice to the parent, then the tree
// itself. It returns TRUE also when a handler finished the destruction on the way, and FALSE for a
// dead handle, the desktop or a window already being destroyed.
BOOL DestroyWindow(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    if (!w || w == g_desktop)
        return FALSE;
    if (w->destroying && w->created == false)
        return FALSE;
    if (w->destroying)
        return FALSE;
    w->destroying = true;
    // Owned windows go first.
    if (wnd_is_top(w)) {
        // Collected first, because every DestroyWindow changes the desktop's list while it would
        // be walked. Children are not owned windows; destroy_tree handles them.
        std::vector<Wnd *> owned;
        for (Wnd *t : g_desktop->children)
            if (t->owner == w)
                owned.push_back(t);
        for (Wnd *o : owned)
            if (g_windows.get(o->handle) == o)
                DestroyWindow(hwnd_of(o));
    }
    if (g_windows.get((uintptr_t)hwnd) != w)
        return TRUE;
    // The bit is cleared directly, without WM_SHOWWINDOW. A parent window has to repaint the area
    // that the child covered.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        if (w->parent && w->parent != g_desktop)
            InvalidateRect(hwnd_of(w->parent), nullptr, TRUE);
    }
    if (g_focus && in_tree(w, g_focus)) {
        HWND old = g_focus;
        // Cleared before the message, so a handler that calls GetFocus gets null and not the
        // window being destroyed.
        g_focus = nullptr;
        if (Wnd *f = wnd_from(old))
            wnd_call(f, WM_KILLFOCUS, 0, 0, false);
    }
    if (g_active == hwnd) {
        // Chosen before the messages, because WM_ACTIVATE tells the window which one follows it.
        Wnd *next = next_to_activate(w);
        wnd_call(w, WM_NCACTIVATE, FALSE, 0, false);
        if (IsWindow(hwnd))
            wnd_call(w, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(next ? next->handle : 0, 0), false);
        // With no active window recorded, SetActiveWindow does not send the deactivation messages
        // to the old window again.
        g_active = nullptr;
        if (next)
            SetActiveWindow(hwnd_of(next));
    }
    if (!IsWindow(hwnd))
        return TRUE;
    if ((w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOPARENTNOTIFY) && w->parent)
        wnd_call(w->parent, WM_PARENTNOTIFY, WM_DESTROY, MAKELPARAM(w->handle, w->id), false);
    if (g_windows.get((uintptr_t)hwnd) == w)
        destroy_tree(w);
    return TRUE;
}

// The desktop has a handle but does not count as a window here, which spares callers a separate
// test.
BOOL IsWindow(HWND hwnd) {
    return wnd_from(hwnd) != nullptr && wnd_from(hwnd) != g_desktop;
}

// True for descendants at any depth, but not for the window itself. The walk stops at the first
// window without WS_CHILD, so no top-level window is a child of the desktop.
BOOL IsChild(HWND parent, HWND hwnd) {
    Wnd *p = wnd_from(parent), *w = wnd_from(hwnd);
    if (!p || !w)
        return FALSE;
    for (Wnd *a = w; a && (a->style & WS_CHILD); a = a->parent)
        if (a->parent == p)
            return TRUE;
    return FALSE;
}

// Changes visibility and the normal, minimized or maximized state, and returns whether the window
// was visible before. Size changes are applied first, then WM_SHOWWINDOW, WM_SIZE and WM_MOVE are
// sent, and activation comes last.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Wnd *w = wnd_from(hwnd);
    if (!w || w == g_desktop)
        return FALSE;
    BOOL was = (w->style & WS_VISIBLE) != 0;
    bool show = cmd != SW_HIDE;
    // Only top-level windows are activated, and not by the commands that show or minimize without
    // taking over.
    bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    cmd != SW_MINIMIZE && wnd_is_top(w);
    bool resized = false;
    if (cmd == SW_SHOWMAXIMIZED && !w->maximized) {
        // The rectangle is saved only when leaving the normal state. A window maximized, then
        // minimized, then restored thus returns to its original place and not to full screen.
        if (!w->minimized)
            w->restore_rect = w->rect;
        w->maximized = true;
        w->minimized = false;
        w->rect = {0, 0, g_screen_w, g_screen_h};
        resized = true;
    } else if ((cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) &&
               !w->minimized) {
        if (!w->maximized)
            w->restore_rect = w->rect;
        w->minimized = true;
        w->maximized = false;
        resized = true;
    } else if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && (w->minimized || w->maximized)) {
        w->minimized = w->maximized = false;
        w->rect = w->restore_rect;
        resized = true;
    }
    if (show != (bool)was) {
        // Sent before the style bit changes, so the handler still sees the old state.
        wnd_call(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0, false);
        if (!IsWindow(hwnd))
            return was;
        if (show) {
            w->style |= WS_VISIBLE;
            g_paint_maybe = true;
        } else {
            w->style &= ~WS_VISIBLE;
        }
    }
    if (resized) {
        // The surface takes the new size before WM_SIZE, so that drawing in the handler reaches
        // the whole client area.
        wnd_ensure_surface(w);
        send_size_move(w);
        if (!IsWindow(hwnd))
            return was;
    }
    if (show && (show != (bool)was || resized))
        wnd_invalidate_all(w, true, true);
    if (!show && was) {
        if (w->parent && w->parent != g_desktop)
            InvalidateRect(hwnd_of(w->parent), nullptr, TRUE);
        // A hidden child hands the focus to its parent; a hidden top-level window leaves no focus
        // at all.
        if (g_focus && in_tree(w, g_focus))
            SetFocus(wnd_is_top(w) ? nullptr : hwnd_of(w->parent));
        if (g_active == hwnd) {
            // When a successor exists, SetActiveWindow also sends the deactivation messages to
            // this window. Without one they are sent here by hand.
            Wnd *next = next_to_activate(w);
            if (next)
                SetActiveWindow(hwnd_of(next));
            else {
                wnd_call(w, WM_NCACTIVATE, FALSE, 0, false);
                if (IsWindow(hwnd))
                    wnd_call(w, WM_ACTIVATE, WA_INACTIVE, 0, false);
                g_active = nullptr;
            }
        }
    }
    if (activate && IsWindow(hwnd) && g_active != hwnd)
        SetActiveWindow(hwnd);
    return was;
}

// Stricter than the style bit: a visible child in a hidden parent gives FALSE.
BOOL IsWindowVisible(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w && wnd_visible_chain(w);
}

BOOL IsIconic(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w && w->maximized;
}

// Moves, resizes and restacks in one call, each part switched off by its flag, then sends WM_MOVE
// and WM_SIZE only for what really changed. When a handler destroys the window the result is still
// TRUE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Wnd *w = wnd_from(hwnd);
    if (!w || w == g_desktop)
        return FALSE;
    RECT old = w->rect;
    RECT nr = old;
    // The move keeps the size, and the size is then measured from the new corner. (10, 10, 110,
    // 60) with x 20, y 30, cx 200 and cy 100 becomes (20, 30, 220, 130). Negative sizes count as
    // 0.
    if (!(flags & SWP_NOMOVE)) {
        nr.right = x + (old.right - old.left);
        nr.bottom = y + (old.bottom - old.top);
        nr.left = x;
        nr.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        nr.right = nr.left + std::max(0, cx);
        nr.bottom = nr.top + std::max(0, cy);
    }
    if (!(flags & SWP_NOZORDER) && w->parent) {
        // The window is taken out first and put back directly behind insertAfter, since the front
        // of the list is the top. If insertAfter is not a sibling and not HWND_BOTTOM, the window
        // goes to the front.
        auto &sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
        Wnd *after = wnd_from(insertAfter);
        if (insertAfter == HWND_BOTTOM)
            sib.push_back(w);
        else if (after && after->parent == w->parent) {
            auto it = std::find(sib.begin(), sib.end(), after);
            sib.insert(it == sib.end() ? sib.end() : it + 1, w);
        } else
            sib.insert(sib.begin(), w);
    }
    bool moved = nr.left != old.left || nr.top != old.top;
    bool sized =
        (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
    w->rect = nr;
    if (sized)
        wnd_ensure_surface(w);
    if (moved || sized || (flags & SWP_FRAMECHANGED)) {
        if (!(flags & SWP_NOREDRAW)) {
            wnd_invalidate_all(w, true, true);
            // A parent window must repaint the area that the child has left.
            if (w->parent && w->parent != g_desktop)
                InvalidateRect(hwnd_of(w->parent), nullptr, TRUE);
        }
        RECT c = wnd_client_in_window(w);
        if (moved)
            wnd_call(w, WM_MOVE, 0, MAKELPARAM(nr.left + c.left, nr.top + c.top), false);
        if (sized && IsWindow(hwnd))
            wnd_call(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(c.right - c.left, c.bottom - c.top), false);
    }
    if (!IsWindow(hwnd))
        return TRUE;
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Raises the window among its siblings only; the active window and the focus stay as they are.
void BringWindowToTop(HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was disabled before, and sends WM_ENABLE only on a real change.
// Disabling first takes focus and capture away from the window and its descendants, so input no
// longer goes to it when the message arrives.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) != 0;
    if ((bool)enable == !was_disabled)
        return was_disabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else {
        w->style |= WS_DISABLED;
        if (g_focus && in_tree(w, g_focus))
            SetFocus(nullptr);
        if (g_capture && in_tree(w, g_capture))
            g_capture = nullptr;
    }
    wnd_call(w, WM_ENABLE, enable ? TRUE : FALSE, 0, false);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Moves the keyboard focus and returns the former holder. Null removes the focus; an invalid
// handle returns null and changes nothing. The window's top-level ancestor is activated first.
HWND SetFocus(HWND hwnd) {
    HWND old = g_focus;
    if (hwnd && !IsWindow(hwnd))
        return nullptr;
    if (hwnd == old)
        return old;
    if (hwnd) {
        Wnd *top = wnd_top_level(wnd_from(hwnd));
        if (top && hwnd_of(top) != g_active && IsWindowEnabled(hwnd_of(top)))
            SetActiveWindow(hwnd_of(top));
        // The activation messages may have set the focus already. If they set it to hwnd there is
        // nothing left to do; otherwise the holder is read again, so WM_KILLFOCUS goes to the
        // right window.
        if (g_focus == hwnd)
            return old;
        old = g_focus;
    }
    // Stored before WM_KILLFOCUS, so GetFocus in that handler already gives the new window.
    g_focus = hwnd;
    if (Wnd *o = wnd_from(old))
        wnd_call(o, WM_KILLFOCUS, (WPARAM)(uintptr_t)hwnd, 0, false);
    // The handler has moved the focus elsewhere. WM_SETFOCUS is left out, because this window no
    // longer has it.
    if (g_focus != hwnd)
        return old;
    if (Wnd *n = wnd_from(hwnd))
        wnd_call(n, WM_SETFOCUS, (WPARAM)(uintptr_t)old, 0, false);
    return old;
}

HWND GetFocus(void) {
    return g_focus;
}

// Deactivates the old window, then raises and activates the new one, and returns the old handle.
// Child, disabled, dead and already active windows change nothing. The keyboard focus is not set
// here.
HWND SetActiveWindow(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    HWND old = g_active;
    // A disabled window is never activated.
    if (!w || !wnd_is_top(w) || hwnd == old || (w->style & WS_DISABLED))
        return old;
    if (Wnd *o = wnd_from(old)) {
        wnd_call(o, WM_NCACTIVATE, FALSE, 0, false);
        if (IsWindow(old))
            wnd_call(o, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(w->handle, o->minimized), false);
    }
    // The deactivation handlers may have destroyed the new window; then g_active is not changed to
    // it.
    if (!IsWindow(hwnd))
        return old;
    g_active = hwnd;
    // The active window moves to the front of the desktop's list, which puts it on top.
    auto &sib = g_desktop->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    sib.insert(sib.begin(), w);
    // WM_ACTIVATEAPP is sent only when no living window was active before, that is when the
    // program as a whole becomes active.
    if (!old || !IsWindow(old))
        wnd_call(w, WM_ACTIVATEAPP, TRUE, 0, false);
    if (IsWindow(hwnd))
        wnd_call(w, WM_NCACTIVATE, TRUE, 0, false);
    if (IsWindow(hwnd))
        wnd_call(w, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old ? (WORD)(uintptr_t)old : 0, w->minimized), false);
    return old;
}

HWND GetActiveWindow(void) {
    return g_active;
}

// Returns the former holder. Any handle that is not a window, null included, ends the capture.
HWND SetCapture(HWND hwnd) {
    HWND old = g_capture;
    g_capture = IsWindow(hwnd) ? hwnd : nullptr;
    return old;
}

HWND GetCapture(void) {
    return g_capture;
}
void ReleaseCapture(void) {
    g_capture = nullptr;
}

// Goes through WM_SETTEXT, so a window procedure can keep its text in its own way. Null is sent as
// an empty string.
void SetWindowText(HWND hwnd, LPCSTR text) {
    SendMessage(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int GetWindowText(HWND hwnd, LPSTR out, int size) {
    if (!out || size <= 0)
        return 0;
    // Leaves a terminated empty string when the window does not answer WM_GETTEXT.
    out[0] = 0;
    return (int)SendMessage(hwnd, WM_GETTEXT, (WPARAM)size, (LPARAM)out);
}

int GetWindowTextLength(HWND hwnd) {
    return (int)SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

// Indexes from 0 up read two of the window's extra bytes, low byte first; negative indexes name
// fixed values. Both bytes must lie inside: with 4 extra bytes, index 2 is the last valid one and
// index 3 gives 0.
WORD GetWindowWord(HWND hwnd, int index) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    if (index >= 0) {
        if ((size_t)index + 2 > w->extra.size())
            return 0;
        return (WORD)(w->extra[(size_t)index] | (w->extra[(size_t)index + 1] << 8));
    }
    switch (index) {
    case GWW_HWNDPARENT:
        return (WORD)(uintptr_t)GetParent(hwnd);
    case GWW_ID:
        return (WORD)w->id;
    default:
        return 0;
    }
}

// Returns the former value, read before the change, or 0 when the extra bytes do not reach.
WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    WORD old = GetWindowWord(hwnd, index);
    if (index >= 0) {
        if ((size_t)index + 2 > w->extra.size())
            return 0;
        w->extra[(size_t)index] = (uint8_t)value;
        w->extra[(size_t)index + 1] = (uint8_t)(value >> 8);
    } else if (index == GWW_ID) {
        w->id = value;
    } else if (index == GWW_HWNDPARENT) {
        // For a child this moves it in the tree through SetParent. For other windows only the
        // owner changes and the place in the tree stays.
        if (w->style & WS_CHILD)
            SetParent(hwnd, (HWND)(uintptr_t)value);
        else
            w->owner = wnd_from((HWND)(uintptr_t)value);
    }
    return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    // Four extra bytes, lowest first. The top byte is widened as unsigned before the shift, so a
    // value of 0x80 or more does not overflow a signed int.
    if (index >= 0) {
        if ((size_t)index + 4 > w->extra.size())
            return 0;
        const uint8_t *p = &w->extra[(size_t)index];
        return (LONG)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
    }
    switch (index) {
    case GWL_STYLE:
        return (LONG)w->style;
    case GWL_EXSTYLE:
        return (LONG)w->ex_style;
    case GWW_ID:
        return w->id;
    default:
        return (LONG)GetWindowLongPtr(hwnd, index);
    }
}

// Writes four extra bytes or a fixed value and returns what was there before. The value 0x12345678
// is stored as 78 56 34 12, the order that GetWindowLong and GetWindowWord read.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    LONG old = GetWindowLong(hwnd, index);
    if (index >= 0) {
        if ((size_t)index + 4 > w->extra.size())
            return 0;
        uint8_t *p = &w->extra[(size_t)index];
        for (int i = 0; i < 4; ++i)
            p[i] = (uint8_t)((uint32_t)value >> (8 * i));
        return old;
    }
    switch (index) {
    case GWL_STYLE:
        // The bits are stored as given, with no message, no new surface and no activation. Only
        // the paint flag is raised.
        w->style = (DWORD)value;
        g_paint_maybe = true;
        break;
    case GWL_EXSTYLE:
        w->ex_style = (DWORD)value;
        break;
    case GWW_ID:
        w->id = value;
        break;
    default:
        SetWindowLongPtr(hwnd, index, value);
        break;
    }
    return old;
}

LPARAM GetWindowLongPtr(HWND hwnd, int index) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    if (index >= 0) {
        // Takes the full width of an LPARAM, so a pointer slot needs more extra bytes than a long
        // in a 64-bit build. memcpy is used because the index need not be aligned.
        if ((size_t)index + sizeof(LPARAM) > w->extra.size())
            return 0;
        LPARAM v;
        std::memcpy(&v, &w->extra[(size_t)index], sizeof v);
        return v;
    }
    switch (index) {
    case GWL_WNDPROC:
        return (LPARAM)w->proc;
    case GWLP_HINSTANCE:
        return (LPARAM)w->instance;
    case GWLP_USERDATA:
        return w->user_data;
    case GWW_HWNDPARENT:
        return (LPARAM)(uintptr_t)GetParent(hwnd);
    default:
        return GetWindowLong(hwnd, index);
    }
}

LPARAM SetWindowLongPtr(HWND hwnd, int index, LPARAM value) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return 0;
    LPARAM old = GetWindowLongPtr(hwnd, index);
    if (index >= 0) {
        if ((size_t)index + sizeof(LPARAM) > w->extra.size())
            return 0;
        std::memcpy(&w->extra[(size_t)index], &value, sizeof value);
        return old;
    }
    switch (index) {
    case GWL_WNDPROC:
        // A null procedure is ignored, so the window keeps one that can be called.
        if (value)
            w->proc = (WNDPROC)value;
        break;
    case GWLP_HINSTANCE:
        w->instance = (HINSTANCE)value;
        break;
    case GWLP_USERDATA:
        w->user_data = value;
        break;
    case GWW_HWNDPARENT:
        SetWindowWord(hwnd, GWW_HWNDPARENT, (WORD)(uintptr_t)value);
        break;
    case GWL_STYLE:
    case GWL_EXSTYLE:
    case GWW_ID:
        SetWindowLong(hwnd, index, (LONG)value);
        break;
    default:
        break; // no such value: nothing changes
    }
    return old;
}

// Works like GetWindowWord, but on the extra bytes of the class, which all its windows share.
WORD GetClassWord(HWND hwnd, int index) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !w->cls)
        return 0;
    WndClass *c = w->cls;
    if (index >= 0) {
        if ((size_t)index + 2 > c->extra.size())
            return 0;
        return (WORD)(c->extra[(size_t)index] | (c->extra[(size_t)index + 1] << 8));
    }
    switch (index) {
    case GCW_CBWNDEXTRA:
        return (WORD)c->wc.cbWndExtra;
    case GCW_CBCLSEXTRA:
        return (WORD)c->wc.cbClsExtra;
    case GCW_STYLE:
        return (WORD)c->wc.style;
    default:
        return 0;
    }
}

// A change of style or extra bytes is seen at once through every window of the class.
WORD SetClassWord(HWND hwnd, int index, WORD value) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !w->cls)
        return 0;
    WORD old = GetClassWord(hwnd, index);
    WndClass *c = w->cls;
    if (index >= 0) {
        if ((size_t)index + 2 > c->extra.size())
            return 0;
        c->extra[(size_t)index] = (uint8_t)value;
        c->extra[(size_t)index + 1] = (uint8_t)(value >> 8);
    } else if (index == GCW_STYLE) {
        c->wc.style = value;
    }
    return old;
}

LONG GetClassLong(HWND hwnd, int index) {
    return (LONG)GetClassLongPtr(hwnd, index);
}

// Returns the class's handles and procedure at full width. Four extra bytes are read when they
// fit; otherwise GetClassWord answers, so with 6 extra bytes index 4 still gives the last two.
LPARAM GetClassLongPtr(HWND hwnd, int index) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !w->cls)
        return 0;
    WndClass *c = w->cls;
    switch (index) {
    case GCW_HBRBACKGROUND:
        return (LPARAM)c->wc.hbrBackground;
    case GCW_HCURSOR:
        return (LPARAM)c->wc.hCursor;
    case GCW_HICON:
        return (LPARAM)c->wc.hIcon;
    case GCW_HMODULE:
        return (LPARAM)c->wc.hInstance;
    case GCL_WNDPROC:
        return (LPARAM)c->wc.lpfnWndProc;
    default:
        if (index >= 0 && (size_t)index + 4 <= c->extra.size()) {
            const uint8_t *p = &c->extra[(size_t)index];
            return (LONG)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
        }
        return GetClassWord(hwnd, index);
    }
}

LPARAM SetClassLongPtr(HWND hwnd, int index, LPARAM value) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !w->cls)
        return 0;
    LPARAM old = GetClassLongPtr(hwnd, index);
    WndClass *c = w->cls;
    switch (index) {
    case GCW_HBRBACKGROUND:
        c->wc.hbrBackground = (HBRUSH)value;
        break;
    case GCW_HCURSOR:
        c->wc.hCursor = (HCURSOR)value;
        break;
    case GCW_HICON:
        c->wc.hIcon = (HICON)value;
        break;
    case GCL_WNDPROC:
        // Reaches only windows created later, because CreateWindowEx copies the procedure into
        // each window. Null is ignored.
        if (value)
            c->wc.lpfnWndProc = (WNDPROC)value;
        break;
    default:
        break;
    }
    return old;
}

// Integer names become "#" and the number, strings become upper case, so properties are found
// without regard to case. An integer 5 and the string "#5" are the same property.
static std::string prop_key(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string((unsigned)(uintptr_t)name);
    return upper(name);
}

// Replaces the data of an existing name, so a name occurs once in the list. The list does not own
// the data: replacing or removing an entry frees nothing.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !name)
        return FALSE;
    std::string k = prop_key(name);
    for (Prop &p : w->props)
        if (p.name == k) {
            p.data = data;
            return TRUE;
        }
    w->props.push_back({k, data});
    return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !name)
        return nullptr;
    std::string k = prop_key(name);
    for (Prop &p : w->props)
        if (p.name == k)
            return p.data;
    return nullptr;
}

// Hands the stored data back to the caller, or null when there is no such property.
HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !name)
        return nullptr;
    std::string k = prop_key(name);
    for (size_t i = 0; i < w->props.size(); ++i)
        if (w->props[i].name == k) {
            HANDLE d = w->props[i].data;
            w->props.erase(w->props.begin() + (long)i);
            return d;
        }
    return nullptr;
}

// The client area always starts at (0, 0), so right and bottom are its width and height. A dead
// handle gives an empty rectangle, the desktop the screen size.
void GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect)
        return;
    Wnd *w = wnd_from(hwnd);
    if (!w) {
        *rect = {0, 0, 0, 0};
        return;
    }
    if (w == g_desktop) {
        *rect = {0, 0, g_screen_w, g_screen_h};
        return;
    }
    RECT c = wnd_client_in_window(w);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
}

// In screen coordinates, for child windows too, although their stored rect is relative to the
// parent.
void GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect)
        return;
    Wnd *w = wnd_from(hwnd);
    if (!w) {
        *rect = {0, 0, 0, 0};
        return;
    }
    POINT o;
    wnd_screen_origin(w, &o, nullptr);
    *rect = {o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
}

void ClientToScreen(HWND hwnd, LPPOINT point) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !point)
        return;
    POINT c;
    wnd_screen_origin(w, nullptr, &c);
    point->x += c.x;
    point->y += c.y;
}

void ScreenToClient(HWND hwnd, LPPOINT point) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !point)
        return;
    POINT c;
    wnd_screen_origin(w, nullptr, &c);
    point->x -= c.x;
    point->y -= c.y;
}

// Adds the origin of one client area and subtracts the other. With origins (100, 120) and (50,
// 60), the point (5, 5) becomes (55, 65). A null or dead handle counts as the screen, with origin
// (0, 0).
void MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (Wnd *f = wnd_from(from))
        wnd_screen_origin(f, nullptr, &a);
    if (Wnd *t = wnd_from(to))
        wnd_screen_origin(t, nullptr, &b);
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
}

// The topmost direct child at a client point; the list runs from top to bottom, so the first hit
// wins. The right and bottom edges lie outside. With the flag set, hidden and hit-transparent
// children are skipped; disabled ones are still found.
static Wnd *child_at(Wnd *parent, POINT client, bool skip_hidden_disabled) {
    for (Wnd *c : parent->children) {
        if (skip_hidden_disabled && (!(c->style & WS_VISIBLE) || c->hit_transparent))
            continue;
        if (client.x >= c->rect.left && client.x < c->rect.right && client.y >= c->rect.top &&
            client.y < c->rect.bottom)
            return c;
    }
    return nullptr;
}

// Finds the topmost visible top-level window at the point and goes down through its children. The
// descent ends on a frame or caption, where no child can be, and above a disabled child, so the
// parent receives that child's input.
HWND WindowFromPoint(POINT screen) {
    Wnd *top = nullptr;
    for (Wnd *t : desktop()->children) {
        if (!(t->style & WS_VISIBLE))
            continue;
        if (screen.x >= t->rect.left && screen.x < t->rect.right && screen.y >= t->rect.top &&
            screen.y < t->rect.bottom) {
            top = t;
            break;
        }
    }
    if (!top)
        return nullptr;
    Wnd *w = top;
    for (;;) {
        POINT c;
        wnd_screen_origin(w, nullptr, &c);
        POINT rel{screen.x - c.x, screen.y - c.y};
        RECT cr = wnd_client_in_window(w);
        if (rel.x < 0 || rel.y < 0 || rel.x >= cr.right - cr.left || rel.y >= cr.bottom - cr.top)
            break;
        Wnd *ch = child_at(w, rel, true);
        if (!ch || (ch->style & WS_DISABLED))
            break;
        w = ch;
    }
    return hwnd_of(w);
}

// Looks one level deep and also finds hidden and disabled children. A point in the client area
// without a child gives the parent itself, a point outside gives null.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
    Wnd *p = wnd_from(parent);
    if (!p)
        return nullptr;
    RECT cr;
    GetClientRect(parent, &cr);
    if (!PtInRect(&cr, client))
        return nullptr;
    Wnd *c = child_at(p, client, false);
    return c ? hwnd_of(c) : parent;
}

// Turns a wanted client area into a window rectangle by running wnd_nc_insets on a temporary
// window. For a resizable window with caption and menu, (0, 0, 400, 300) becomes (-4, -42, 404,
// 304).
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    if (!rect)
        return FALSE;
    Wnd tmp;
    tmp.style = style;
    // The value is only tested for null, so any non-null one stands for a menu.
    tmp.menu = menu ? (HMENU)(uintptr_t)1 : nullptr;
    RECT in = wnd_nc_insets(&tmp);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

void SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (r)
        *r = {left, top, right, bottom};
}
void SetRectEmpty(LPRECT r) {
    if (r)
        *r = {0, 0, 0, 0};
}
void CopyRect(LPRECT dst, LPCRECT src) {
    if (dst && src)
        *dst = *src;
}
// Null, zero width or height, and reversed edges all count as empty.
BOOL IsRectEmpty(LPCRECT r) {
    return !r || r->right <= r->left || r->bottom <= r->top;
}
// Left and top belong to the rectangle, right and bottom do not, so adjoining rectangles never
// share a point.
BOOL PtInRect(LPCRECT r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
void OffsetRect(LPRECT r, int dx, int dy) {
    if (!r)
        return;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}
// Negative amounts shrink the rectangle. Shrinking by more than half its size reverses the edges,
// which IsRectEmpty reports as empty.
void InflateRect(LPRECT r, int dx, int dy) {
    if (!r)
        return;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
}
// Computed in a local first, so dst may be one of the sources. Rectangles that only touch have no
// common area and give FALSE and an empty dst.
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b)
        return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = {0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
// The smallest rectangle around both. An empty one is left out, so its coordinates do not stretch
// the result.
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b)
        return FALSE;
    if (IsRectEmpty(a)) {
        *dst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}
// Cuts b out of a only if what remains is a rectangle, that is if b spans the full height or width
// and reaches an edge. (0, 0, 100, 100) minus (60, 0, 200, 100) is (0, 0, 60, 100); a hole in the
// middle leaves a unchanged. The result is FALSE when nothing remains.
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b)
        return FALSE;
    RECT r = *a, i;
    if (IntersectRect(&i, a, b)) {
        if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    *dst = r;
    return !IsRectEmpty(&r);
}
BOOL EqualRect(LPCRECT a, LPCRECT b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// A child gives its parent, any other window its owner. The desktop is never returned.
HWND GetParent(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent && w->parent != g_desktop ? hwnd_of(w->parent) : nullptr;
    return w->owner ? hwnd_of(w->owner) : nullptr;
}

HWND SetParent(HWND hwnd, HWND parent) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return nullptr;
    Wnd *p = parent ? wnd_from(parent) : desktop();
    if (!p)
        return nullptr;
    // Refuses to put a window below itself or one of its descendants. Such a loop would keep every
    // walk towards the desktop from ending.
    for (Wnd *a = p; a; a = a->parent)
        if (a == w)
            return nullptr;
    HWND old = w->parent == g_desktop ? nullptr : hwnd_of(w->parent);
    unlink_child(w);
    w->parent = p;
    p->children.insert(p->children.begin(), w);
    // Only top-level windows own a surface, so one is made on the way up to the desktop and
    // released on the way down into a window.
    if (p == g_desktop)
        wnd_ensure_surface(w);
    else if (w->surface) {
        cairo_surface_destroy(w->surface);
        w->surface = nullptr;
        gdi_surface_replaced(w);
    }
    wnd_invalidate_all(w, true, true);
    return old;
}

// Steps through the tree by the order of the child lists, where first means topmost. Past either
// end the result is null.
HWND GetWindow(HWND hwnd, UINT cmd) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : hwnd_of(w->children.front());
    if (cmd == GW_OWNER)
        return (w->style & WS_CHILD) || !w->owner ? nullptr : hwnd_of(w->owner);
    if (!w->parent)
        return nullptr;
    auto &sib = w->parent->children;
    auto it = std::find(sib.begin(), sib.end(), w);
    if (it == sib.end())
        return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST:
        return hwnd_of(sib.front());
    case GW_HWNDLAST:
        return hwnd_of(sib.back());
    case GW_HWNDNEXT:
        return it + 1 == sib.end() ? nullptr : hwnd_of(*(it + 1));
    case GW_HWNDPREV:
        return it == sib.begin() ? nullptr : hwnd_of(*(it - 1));
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    Wnd *w = hwnd ? wnd_from(hwnd) : desktop();
    return w && !w->children.empty() ? hwnd_of(w->children.front()) : nullptr;
}

HWND GetNextWindow(HWND hwnd, UINT cmd) {
    return GetWindow(hwnd, cmd);
}
HWND GetDesktopWindow(void) {
    return hwnd_of(desktop());
}

// Null for class or title accepts anything. The class is compared without regard to case, the
// title exactly, and the topmost match is returned.
HWND FindWindow(LPCSTR className, LPCSTR title) {
    for (Wnd *t : desktop()->children) {
        if (className && (!t->cls || t->cls->name != upper(className)))
            continue;
        if (title && t->title != title)
            continue;
        return hwnd_of(t);
    }
    return nullptr;
}

HWND GetDlgItem(HWND parent, int id) {
    Wnd *p = wnd_from(parent);
    if (!p)
        return nullptr;
    // Only direct children are searched. Comparing the low 16 bits lets an id of -1 match one
    // stored as 0xFFFF by SetWindowWord.
    for (Wnd *c : p->children)
        if (c->id == id || (WORD)c->id == (WORD)id)
            return hwnd_of(c);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w && (w->style & WS_CHILD) ? w->id : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM data) {
    if (!proc)
        return FALSE;
    // The handles are listed before the first callback, which may create, destroy or reorder
    // windows. Those destroyed meanwhile are skipped, and a callback that returns 0 ends the
    // enumeration with FALSE.
    std::vector<HWND> list;
    for (Wnd *t : desktop()->children)
        list.push_back(hwnd_of(t));
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, data))
            return FALSE;
    return TRUE;
}

// Each child is followed by its own descendants before the next sibling.
static void collect_children(Wnd *w, std::vector<HWND> *out) {
    for (Wnd *c : w->children) {
        out->push_back(hwnd_of(c));
        collect_children(c, out);
    }
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
    Wnd *p = wnd_from(parent);
    if (!p || !proc)
        return FALSE;
    std::vector<HWND> list;
    collect_children(p, &list);
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, data))
            return FALSE;
    return TRUE;
}

// A scroll bar control (SB_CTL) keeps its range and position in the slot of its direction.
static int scroll_slot(const Wnd *w, int bar) {
    // The lowest style bit of the control tells vertical (1) from horizontal (0). Without a window
    // SB_CTL passes through unchanged, and the range tests of the callers reject it.
    return bar == SB_CTL && w ? (int)(w->style & 1) : bar;
}

// Returns the former position and stores the new one limited to the range, so 120 in a range of 0
// to 100 becomes 100.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    Wnd *w = wnd_from(hwnd);
    // Noted before bar becomes a slot, because the redraw differs: a control repaints its client
    // area, a window's own bar is part of the frame.
    bool ctl = bar == SB_CTL;
    bar = scroll_slot(w, bar);
    if (!w || bar < 0 || bar > 1)
        return 0;
    int old = w->scroll_pos[bar];
    // The limits are put in order first, because std::clamp requires the lower one first and a
    // range may be given reversed.
    w->scroll_pos[bar] = std::clamp(pos, std::min(w->scroll_min[bar], w->scroll_max[bar]),
                                    std::max(w->scroll_min[bar], w->scroll_max[bar]));
    if (redraw && ctl)
        InvalidateRect(hwnd, nullptr, TRUE);
    else if (redraw)
        w->nc_pending = true;
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    Wnd *w = wnd_from(hwnd);
    bar = scroll_slot(w, bar);
    return w && bar >= 0 && bar <= 1 ? w->scroll_pos[bar] : 0;
}

// Stores the new range and passes the present position through SetScrollPos, which limits it
// again. A window's own bar is hidden when min equals max and shown otherwise; a control only
// repaints.
void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    Wnd *w = wnd_from(hwnd);
    if (w && bar == SB_CTL) {
        int slot = scroll_slot(w, bar);
        w->scroll_min[slot] = min;
        w->scroll_max[slot] = max;
        SetScrollPos(hwnd, SB_CTL, w->scroll_pos[slot], redraw);
        return;
    }
    if (!w || bar < 0 || bar > 1)
        return;
    w->scroll_min[bar] = min;
    w->scroll_max[bar] = max;
    SetScrollPos(hwnd, bar, w->scroll_pos[bar], redraw);
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool show = min != max;
    if (show != ((w->style & flag) != 0))
        ShowScrollBar(hwnd, bar, show);
}

void GetScrollRange(HWND hwnd, int bar, int *min, int *max) {
    Wnd *w = wnd_from(hwnd);
    bar = scroll_slot(w, bar);
    bool ok = w && bar >= 0 && bar <= 1;
    if (min)
        *min = ok ? w->scroll_min[bar] : 0;
    if (max)
        *max = ok ? w->scroll_max[bar] : 0;
}

void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    DWORD flags = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    DWORD before = w->style;
    if (show)
        w->style |= flags;
    else
        w->style &= ~flags;
    if (before != w->style) {
        // Measured after the style change, as a bar takes 17 pixels from the client area. WM_SIZE
        // reports that new size, though the window rectangle stays the same.
        RECT c = wnd_client_in_window(w);
        wnd_invalidate_all(w, true, true);
        wnd_call(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top), false);
    }
}

} // extern "C"
