// The main window procedure: the keyboard ring, the busy word, the idle
// timer, the menu tracking table and the texts and checks menus get when
// they open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_internal.h"
#include "edit/edit.h"
#include "lmwinlib/lmwinlib.h"
#include "win/windows.h"

extern "C" {

int16_t app_busy;
int16_t app_long_op;
int16_t app_abort_request;
int16_t app_last_command;
int16_t app_menus_current;

namespace {

struct KEYENTRY {
    int16_t key, shift;
};
KEYENTRY g_ring[KBD_RING_ENTRIES];
int g_read, g_write;

struct TRACKENTRY {
    HMENU popup;
    uint16_t command;
};
std::vector<TRACKENTRY> *g_track;

int16_t g_caret_ticks;

void log_view_key(int16_t key, int16_t shift) {
    app_log("key %d %d", key, shift);
}

// GEM shift-state bits: 1 right shift, 2 left shift, 4 control, 8 alternate.
int16_t shift_state(void) {
    int16_t s = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        s |= 2;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        s |= 4;
    if (GetKeyState(VK_MENU) & 0x8000)
        s |= 8;
    return s;
}

// Keys without a character go into the ring as their scan code in the
// high byte, as GEM reports them; character keys come with WM_CHAR.
int16_t key_from_keydown(WPARAM vk, LPARAM lparam) {
    switch (vk) {
    case VK_F1:
    case VK_F2:
    case VK_F3:
    case VK_F4:
    case VK_F5:
    case VK_F6:
    case VK_F7:
    case VK_F8:
    case VK_F9:
    case VK_F10:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
        return static_cast<int16_t>(((lparam >> 16) & 0xFF) << 8);
    default:
        return 0;
    }
}

void count_items(HMENU menu, std::vector<TRACKENTRY> &out, int depth) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub && depth < 8) {
            count_items(sub, out, depth + 1);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id != static_cast<UINT>(-1) && id != 0)
            out.push_back({menu, static_cast<uint16_t>(id)});
    }
}

const TRACKENTRY *track_find(int16_t command) {
    if (!g_track)
        return nullptr;
    for (const TRACKENTRY &e : *g_track)
        if (e.command == static_cast<uint16_t>(command))
            return &e;
    return nullptr;
}

void check(int16_t command, bool on) {
    if (const TRACKENTRY *e = track_find(command))
        CheckMenuItem(e->popup, e->command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void set_text(int16_t command, const char *text) {
    if (const TRACKENTRY *e = track_find(command)) {
        UINT state = GetMenuState(e->popup, e->command, MF_BYCOMMAND);
        ModifyMenu(e->popup, e->command, MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)),
                   e->command, text);
    }
}

// "~" marks the mnemonic in the undo texts; a menu shows "&".
void tilde_to_mnemonic(char *text) {
    for (char *p = text; *p; p++)
        if (*p == '~')
            *p = '&';
}

// A sub-popup whose items are all grey is greyed itself.
void grey_empty_subpopups(HMENU popup) {
    int n = GetMenuItemCount(popup);
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(popup, i);
        if (!sub)
            continue;
        int m = GetMenuItemCount(sub), grey = 0;
        for (int j = 0; j < m; j++)
            if (GetMenuState(sub, static_cast<UINT>(j), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))
                grey++;
        EnableMenuItem(popup, static_cast<UINT>(i),
                       MF_BYPOSITION | (m > 0 && grey == m ? MF_GRAYED : MF_ENABLED));
    }
}

} // namespace

void (*app_view_key)(int16_t key, int16_t shift) = log_view_key;

void kbd_queue_reset(void) {
    g_read = g_write = 0;
}

void kbd_queue_push(int16_t key, int16_t shift) {
    int next = (g_write + 1) % KBD_RING_ENTRIES;
    if (next == g_read)
        return; // full: the key is dropped
    g_ring[g_write] = {key, shift};
    g_write = next;
}

int16_t kbd_queue_pending(void) {
    return g_read != g_write ? 1 : 0;
}

int16_t kbd_queue_pop(int16_t *key, int16_t *shift) {
    if (g_read == g_write)
        return 0;
    if (key)
        *key = g_ring[g_read].key;
    if (shift)
        *shift = g_ring[g_read].shift;
    g_read = (g_read + 1) % KBD_RING_ENTRIES;
    return 1;
}

int16_t cmd_track_init(HWND main_window) {
    cmd_track_free();
    HMENU menu = GetMenu(main_window);
    auto *table = new (std::nothrow) std::vector<TRACKENTRY>();
    if (!table) {
        app_message_box(app_string(4293, "Cannot allocate menu tracking table"), app_string(9000, "LM Alert"),
                        MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (menu)
        count_items(menu, *table, 0);
    if (table->empty()) {
        delete table;
        app_message_box(app_string(4292, "Menu Init Error"), app_string(9000, "LM Alert"),
                        MB_OK | MB_ICONSTOP);
        return 0;
    }
    g_track = table;
    return 1;
}

void cmd_track_free(void) {
    delete g_track;
    g_track = nullptr;
}

int16_t cmd_track_count(void) {
    return g_track ? static_cast<int16_t>(g_track->size()) : 0;
}

void cmd_enable(int16_t command, int16_t on) {
    if (const TRACKENTRY *e = track_find(command))
        EnableMenuItem(e->popup, e->command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

int16_t ISMENUENABLED(int16_t command) {
    const TRACKENTRY *e = track_find(command);
    if (!e)
        return 0;
    UINT state = GetMenuState(e->popup, e->command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED)) ? 1 : 0;
}

int16_t cmd_popup_fill(HMENU popup, int16_t index) {
    switch (index) {
    case 1: { // Edit
        int16_t code = undo_code;
        char text[128];
        if (code == 0) {
            set_text(43, "Un&do\tAlt+BkSpc");
        } else {
            char name[64];
            app_copy(name, sizeof name, app_string(30510u + static_cast<unsigned>(code & 0x7FFF), ""));
            const char *format = app_string(code < 0 ? 30539 : 30538,
                                            code < 0 ? "Re~do %s\tAlt+BkSpc" : "Un~do %s\tAlt+BkSpc");
            const char *at = strstr(format, "%s");
            if (at)
                snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(at - format), format, name, at + 2);
            else
                app_copy(text, sizeof text, format);
            tilde_to_mnemonic(text);
            set_text(43, text);
        }
        cmd_enable(43, code != 0);
        // Nothing is selected and nothing is held for pasting yet.
        cmd_enable(45, 0);
        cmd_enable(46, 0);
        set_text(47, "Nothing to &Paste");
        cmd_enable(47, 0);
        break;
    }
    case 2: { // View
        uint16_t view = inf_word(2);
        int16_t zoom = static_cast<int16_t>(inf_word(2042));
        bool facing = inf_word(8) != 0;
        check(62, facing);
        check(63, !facing && zoom == -2);
        check(64, !facing && zoom == 100);
        check(65, !facing && zoom == 200);
        check(66, !facing && zoom == -1);
        check(69, view & 0x0001);
        check(70, view & 0x0008);
        check(71, view & 0x0004);
        check(72, view & 0x0800);
        check(74, view & 0x0010);
        check(75, view & 0x0020);
        break;
    }
    case 6: // Text
        set_text(133, ed_equation_editing ? app_string(501, "Exit Equation E&diting Ctrl+D")
                                          : app_string(500, "E&dit Special Item... Ctrl+D"));
        break;
    default:
        break;
    }
    grey_empty_subpopups(popup);
    return 1;
}

LRESULT APPPROC(HWND window, UINT message, WPARAM word, LPARAM lparam) {
    return app_main_message(window, message, word, lparam);
}

LRESULT app_main_message(HWND window, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_SIZE:
        if (window == app_main_hwnd)
            cmd_after();
        return 0;
    case WM_PAINT:
        if (window == app_main_hwnd && app_busy != 1) {
            app_busy = 1;
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            app_busy = 0;
            return 0;
        }
        return lmw_default_message(window, message, word, lparam);
    case WM_KEYDOWN: {
        if (app_long_op)
            return 0;
        int16_t key = key_from_keydown(word, lparam);
        if (key)
            kbd_queue_push(key, shift_state());
        return 0;
    }
    case WM_CHAR: {
        int16_t key = static_cast<int16_t>((((lparam >> 16) & 0xFF) << 8) | (word & 0xFF));
        if (app_long_op) {
            if (key == 283)
                app_abort_request = 1;
            return 0;
        }
        if (key)
            kbd_queue_push(key, shift_state());
        return 0;
    }
    case WM_COMMAND: {
        if (app_busy == 1)
            return 0;
        int16_t id = static_cast<int16_t>(LOWORD(word));
        if (lparam == 0 && id >= 0 && id < 1000) {
            if (id < 10)
                return 0;
            cmd_before();
            if (id < 550 || id > 555)
                app_last_command = id;
            if (cmd_dispatch(id) == 1) {
                KillTimer(app_main_hwnd, 1);
                app_exit(3);
            } else {
                cmd_after();
            }
            return 0;
        }
        app_log("tool command %d not built", id);
        return lmw_default_message(window, message, word, lparam);
    }
    case WM_INITMENUPOPUP:
        if (HIWORD(lparam) == 0)
            cmd_popup_fill(reinterpret_cast<HMENU>(word), static_cast<int16_t>(LOWORD(lparam)));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (app_busy == 1)
            return 1;
        return lmw_default_message(window, message, word, lparam);
    default:
        return lmw_default_message(window, message, word, lparam);
    }
}

void app_idle_timer(HWND window, UINT, UINT, DWORD) {
    if (app_busy == 1)
        return;
    KillTimer(window, 1);
    if (GetFocus() == app_main_hwnd && kbd_queue_pending()) {
        int16_t key, shift;
        while (kbd_queue_pop(&key, &shift))
            if (app_view_key)
                app_view_key(key, shift);
    } else {
        g_caret_ticks = static_cast<int16_t>((g_caret_ticks + 1) & 3);
    }
    if (app_main_hwnd && window == app_main_hwnd)
        SetTimer(window, 1, 100, app_idle_timer);
}

} // extern "C"
