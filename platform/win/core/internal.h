// Shared state of the USER and GDI halves of the Windows stand-in.
#pragma once

#include "win/windows.h"

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace win {

// ---- Handle tables: 16-bit handle values for windows and menus ----

template <typename T> struct HandleTable {
    std::vector<T *> slots = std::vector<T *>(65536, nullptr);
    uint32_t next = 0x100;
    uint16_t add(T *item) {
        for (uint32_t tries = 0; tries < 65536; ++tries) {
            uint32_t h = next;
            next = next >= 0xFFFE ? 0x100 : next + 2;
            if (slots[h] == nullptr) {
                slots[h] = item;
                return (uint16_t)h;
            }
        }
        return 0;
    }
    T *get(uintptr_t h) const { return h < 65536 ? slots[h] : nullptr; }
    void remove(uintptr_t h) {
        if (h < 65536)
            slots[h] = nullptr;
    }
};

// ---- Windows ----

struct WndClass {
    std::string name; // upper case
    WNDCLASS wc{};
    std::string menu_name; // when lpszMenuName is a name
    std::vector<uint8_t> extra;
};

struct Prop {
    std::string name; // upper case, or "#n" for an atom
    HANDLE data;
};

// Set whenever some window may have come to need painting (an update region
// grown, a frame to draw, a window shown or moved under another); cleared
// when a look through every window finds none, so that a message loop with
// nothing to paint does not walk the window tree for every message.
extern bool g_paint_maybe;

// A window's frame still to draw; setting it tells the message queue.
struct FramePending {
    bool on = false;
    FramePending &operator=(bool b) {
        on = b;
        if (b)
            g_paint_maybe = true;
        return *this;
    }
    operator bool() const { return on; }
};

struct Wnd {
    uint16_t handle = 0;
    WndClass *cls = nullptr;
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    Wnd *parent = nullptr; // the desktop for top-level windows
    Wnd *owner = nullptr;
    std::vector<Wnd *> children; // z-order, topmost first
    RECT rect{};                 // window rectangle in the parent's client coordinates
    HMENU menu = nullptr;        // top-level: menu bar
    int id = 0;                  // child: control id
    HINSTANCE instance = nullptr;
    std::vector<uint8_t> extra;
    LPARAM user_data = 0;
    std::vector<Prop> props;
    cairo_surface_t *surface = nullptr; // top-level windows: the whole window picture
    cairo_region_t *update = nullptr;   // client coordinates
    bool erase = false;
    FramePending nc_pending;
    bool destroying = false;
    bool created = false;
    bool minimized = false;
    bool maximized = false;
    RECT restore_rect{};
    HDC own_dc = nullptr;
    int scroll_min[2] = {0, 0}, scroll_max[2] = {100, 100}, scroll_pos[2] = {0, 0};
    bool hit_transparent = false; // group boxes and static controls let the mouse through
};

extern HandleTable<Wnd> &g_windows;
extern Wnd *g_desktop;

Wnd *wnd_from(HWND hwnd);
inline HWND hwnd_of(const Wnd *w) {
    return w ? (HWND)(uintptr_t)w->handle : nullptr;
}
bool wnd_is_top(const Wnd *w);
Wnd *wnd_top_level(Wnd *w);
// The non-client insets of a window (left, top, right, bottom).
RECT wnd_nc_insets(const Wnd *w);
// Client rectangle in the window's own window coordinates.
RECT wnd_client_in_window(const Wnd *w);
// Offset of the window's top-left corner within its top-level surface.
POINT wnd_origin_in_top(const Wnd *w);
void wnd_screen_origin(const Wnd *w, POINT *window_origin, POINT *client_origin);
bool wnd_visible_chain(const Wnd *w);
void wnd_ensure_surface(Wnd *w);
LRESULT wnd_call(Wnd *w, UINT msg, WPARAM wp, LPARAM lp, bool posted);
void wnd_invalidate_all(Wnd *w, bool erase, bool frame);
void wnd_destroy_all(void);
int wnd_menu_bar_height(const Wnd *w);

// The predefined classes (BUTTON, EDIT, STATIC, LISTBOX, COMBOBOX,
// SCROLLBAR and the dialog class): registers them when key names one of
// them and they are not registered yet.
bool controls_register_system(const std::string &key);
// Dialog state that goes with a window, freed when the window goes.
void dialog_window_gone(HWND hwnd);

// ---- The real-window backend (SDL2) ----

bool backend_start(void); // true when real windows are shown
bool backend_active(void);
void backend_present(void);     // shows every visible top-level window's picture
bool backend_wait(uint32_t ms); // desktop events as input; true when some came
void backend_clipboard_export(const char *ansi);
bool backend_clipboard_import(std::string *ansi);
// The desktop's picture (PNG or BMP) as a packed bitmap; false when none.
bool backend_clipboard_image(std::string *dib);

// ---- Queue ----

void queue_post_input(const MSG &m);
void queue_reset(void);
bool queue_get(MSG *msg, HWND hwnd, UINT first, UINT last, bool remove, bool wait);
void queue_remove_window(HWND hwnd);
extern BYTE g_key_state[256];
extern POINT g_cursor_pos;
extern HWND g_focus, g_active, g_capture;
// Modal loops (menus, message boxes, dialogs) take input through this.
bool modal_get(MSG *msg);
// What is already queued, without waiting (a WM_QUIT too).
bool modal_peek(MSG *msg);
void timers_remove_window(HWND hwnd);

// ---- Menus ----

struct MenuItem {
    UINT flags = 0; // MF_ state and kind bits
    UINT id = 0;
    HMENU popup = nullptr;
    std::string text;
};
struct Menu {
    uint16_t handle = 0;
    bool popup = false;
    std::vector<MenuItem> items;
    Wnd *owner = nullptr; // window whose menu bar this is
};
extern HandleTable<Menu> &g_menus;
Menu *menu_from(HMENU h);
void menu_destroy_all(void);
void menu_draw_bar(Wnd *w, HDC hdc);
// Runs a menu command as a user would choose it (used by the menu bar and the script).
BOOL menu_choose_path(HWND hwnd, const char *const *path, int count);
void menu_bar_click(Wnd *w, POINT screen);
// Menu mode from the keyboard: ch 0 (Alt alone, F10) selects the first title
// of the menu bar; a letter opens the popup with that mnemonic.
void menu_key(Wnd *w, int ch);
// The window's system menu as a popup below its system-menu box; the
// chosen item is posted as WM_SYSCOMMAND.
void menu_system(Wnd *w, bool select_first);
// Alt pressed and released with no other key or button in between.
bool queue_alt_alone(void);

// ---- Modules and resources ----

struct Module {
    std::string path;   // Linux path of the file
    std::string name;   // module name: file name without extension, upper case
    void *dl = nullptr; // dlopen handle
    int usage = 0;
    const uint8_t *res = nullptr; // the resource file carried by the module
    size_t res_size = 0;
    bool is_program = false;
};
Module *module_from(HINSTANCE h);
Module *module_program(void);
struct ResEntry {
    WORD type_id;
    std::string type_name;
    WORD name_id;
    std::string name_name;
    const uint8_t *data;
    DWORD size;
};
const ResEntry *resource_find(HINSTANCE inst, LPCSTR name, LPCSTR type);
// A copy of a resource's bytes, or false.
bool resource_bytes(HINSTANCE inst, LPCSTR name, LPCSTR type, std::vector<uint8_t> *out);
std::string res_name_key(LPCSTR name); // "#n" or the upper-case name

// ---- Memory ----

bool global_valid(HGLOBAL h);

// ---- GDI ----

COLORREF sys_color(int index);
HBRUSH brush_for_class(HBRUSH b); // resolves (HBRUSH)(COLOR_x + 1)
void gdi_reset_dcs_of_window(Wnd *w);
void gdi_surface_replaced(Wnd *w);
// Paint state used by BeginPaint: a clip region (device coordinates of the
// top-level surface) held by the DC until EndPaint.
void dc_set_paint_clip(HDC hdc, const cairo_region_t *region_in_client);
HDC dc_for_window(Wnd *w, bool client);
void dc_release(HDC hdc);
void draw_frame(Wnd *w); // the non-client area: border, caption, menu bar
// The face of a 3.x push button in r: the black frame without its corners
// (doubled for the default button), the grey face and its light and dark
// edges (pushed: the shadow only on the top and left).
void draw_push_face(HDC hdc, RECT r, bool is_default, bool pushed);
// A solid triangle pointing up, down, left or right (0..3), centred in r,
// its base `base` pixels wide: the arrows of scroll bars and caption boxes.
void draw_triangle(HDC hdc, const RECT &r, int dir, int base, COLORREF color);

// ---- Scroll bars: a window's own (SB_VERT, SB_HORZ) and the control's ----

// The parts along a bar: the arrows at both ends, the shaft between them
// and the thumb (square, as thick as the bar) at its place in the shaft.
struct ScrollParts {
    int len, thick; // along and across the bar
    int arrow;      // the length of each arrow box
    int track;      // the room the thumb moves in
    int thumb;      // the thumb's offset from the bar's start; -1 none (nothing to scroll)
};
ScrollParts scroll_parts(const RECT &r, bool vertical, int pos, int mn, int mx);
// The SB_ code of the part under pt: SB_LINEUP, SB_PAGEUP, SB_THUMBTRACK,
// SB_PAGEDOWN, SB_LINEDOWN; -1 for the shaft of a bar with nothing to scroll.
int scroll_part_at(const RECT &r, bool vertical, int pos, int mn, int mx, POINT pt);
// Arrows with their glyphs, the shaft and the thumb, in r.
void draw_scrollbar(HDC hdc, const RECT &r, bool vertical, int pos, int mn, int mx, bool enabled);
// A press at `start` (screen) on a bar of bar_owner (SB_VERT, SB_HORZ or
// SB_CTL) at screen_rect: WM_VSCROLL or WM_HSCROLL to notify (with ctl in
// the high word) as the system sends them while the button is held: an
// arrow or the shaft repeats, the thumb is dragged with SB_THUMBTRACK and
// dropped with SB_THUMBPOSITION; SB_ENDSCROLL ends it.
void scroll_track(HWND bar_owner, int bar, HWND notify, HWND ctl, RECT screen_rect, bool vertical,
                  POINT start);
void gdi_draw_text_simple(HDC hdc, int x, int y, const char *text, COLORREF color);
int gdi_text_width(HDC hdc, const char *text, int count);
cairo_surface_t *bitmap_surface(HBITMAP bmp);
HBITMAP bitmap_from_dib(const uint8_t *dib, size_t size);
void gdi_reset(void);

// ---- Headless ----

struct Answers {
    std::deque<int> message_box;
    std::deque<UINT> menu_pick;
    std::deque<std::string> menu_pick_text;
    std::deque<std::string> files; // "\x01" marks a cancel
};
extern Answers g_answers;
// Takes the next event line of the script; false when there is none.
bool script_next_event(void);
// When the next pending script line is an answer of a message box, takes it.
bool script_take_answer(int *answer);
bool script_take_pick(UINT *id, std::string *text);
// The next answer of a file dialog: 0 none waiting, 1 a path (in out), 2 a cancel.
int take_file_answer(std::string *out);
void log_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool posted);
void headless_reset_records(void);
void record_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int answer);
void record_help(HWND hwnd, LPCSTR file, UINT command, DWORD data);
void record_beep(void);
extern int g_screen_w, g_screen_h;

std::string upper(const char *s);
// ANSI (code page 1252) to UTF-8 for text shown and names handed to Linux.
std::string ansi_to_utf8(const char *s, int count);
uint32_t ansi_to_unicode(uint8_t c);

} // namespace win
