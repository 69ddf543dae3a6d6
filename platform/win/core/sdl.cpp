// The real-window backend: every visible top-level window is shown as an
// SDL window of its own, painted from the same Cairo surface as headless;
// mouse and keyboard come back as Windows input, and CF_TEXT goes to the
// desktop's clipboard. Chosen by win_main when a display is there (or by
// MIRVO_WIN_BACKEND=sdl); headless otherwise, and always with an input
// script or MIRVO_WIN_BACKEND=headless.
#include "internal.h"

#include "win/windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#ifdef MIRVO_HAVE_SDL2
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace win {

#ifdef MIRVO_HAVE_SDL2

namespace {

// One desktop window and the Wnd it shows. Handle and pointer are kept together because a handle
// can pass to a new window: an entry counts only while g_windows still maps its handle to the same
// wnd. w and h hold the size last given to SDL, so that a resize is sent only when it changes.
struct Shown {
    Wnd *wnd;
    uint16_t handle;
    SDL_Window *window;
    int w, h;
};

// SDL is loaded when the backend starts, so that a program without real
// windows (or a composing process) never loads the library and the many it
// needs.
#define MIRVO_SDL_FUNCTIONS(X) \
    X(SDL_UpperBlit) \
    X(SDL_CreateRGBSurfaceWithFormatFrom) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_FreeSurface) \
    X(SDL_GetClipboardText) \
    X(SDL_GetKeyboardFocus) \
    X(SDL_GetModState) \
    X(SDL_GetWindowID) \
    X(SDL_GetWindowPosition) \
    X(SDL_GetWindowSurface) \
    X(SDL_HasClipboardText) \
    X(SDL_Init) \
    X(SDL_PollEvent) \
    X(SDL_SetClipboardText) \
    X(SDL_SetSurfaceBlendMode) \
    X(SDL_SetWindowInputFocus) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowSize) \
    X(SDL_UpdateWindowSurface) \
    X(SDL_WaitEventTimeout) \
    X(SDL_free)

// Holds one pointer for each name in MIRVO_SDL_FUNCTIONS, with the name and type of the SDL
// function, so that a call reads g_sdl.SDL_PollEvent(&e). A function must be in that list before
// it can be called this way.
struct SdlApi {
#define MIRVO_SDL_POINTER(f) decltype(&::f) f = nullptr;
    MIRVO_SDL_FUNCTIONS(MIRVO_SDL_POINTER)
#undef MIRVO_SDL_POINTER
};
// The pointers are null until load_sdl succeeds. The backend functions therefore test
// g_active_backend before they use them.
SdlApi g_sdl;

// Opens the library and looks up every listed function, once for the whole process. The outcome is
// remembered, so a failed attempt is not repeated and later calls return false at once.
bool load_sdl(void) {
    // -1 means not tried, 0 failed, 1 loaded. It is set to 0 before the work starts, so each early
    // return below leaves a failure recorded.
    static int loaded = -1;
    if (loaded >= 0)
        return loaded == 1;
    loaded = 0;
    void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    // The lookups fill a local copy, and g_sdl is assigned only when all of them succeeded. A
    // library that lacks one function leaves g_sdl without a single pointer set.
    SdlApi api;
#define MIRVO_SDL_LOOKUP(f)                                                                                    \
    api.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f));                                                \
    if (!api.f)                                                                                                \
        return false;
    MIRVO_SDL_FUNCTIONS(MIRVO_SDL_LOOKUP)
#undef MIRVO_SDL_LOOKUP
    g_sdl = api;
    loaded = 1;
    return true;
}

bool g_active_backend = false;
// Keyed by window handle. The map is allocated and never deleted, so no static destructor takes it
// away at process exit.
std::map<uint16_t, Shown> &g_shown = *new std::map<uint16_t, Shown>;
// The left flag is true from a posted press until its release. backend_wait reads it to recognize
// a release that a double click has already posted.
bool g_mouse_left = false, g_mouse_right = false;

// SDL scancodes (USB usage ids) to virtual keys and PC scan codes.
struct KeyMap {
    SDL_Scancode sc;
    int vk;
    int pc;
};
// The keys that map_key does not compute from a run of scancodes. Both Ctrl keys give the same
// pair, as do both Alt keys, while the two Shift keys share a virtual key and differ in scan code
// (0x2A and 0x36).
const KeyMap k_keys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A},
    {SDL_SCANCODE_F1, VK_F1, 0x3B},
    {SDL_SCANCODE_F2, VK_F2, 0x3C},
    {SDL_SCANCODE_F3, VK_F3, 0x3D},
    {SDL_SCANCODE_F4, VK_F4, 0x3E},
    {SDL_SCANCODE_F5, VK_F5, 0x3F},
    {SDL_SCANCODE_F6, VK_F6, 0x40},
    {SDL_SCANCODE_F7, VK_F7, 0x41},
    {SDL_SCANCODE_F8, VK_F8, 0x42},
    {SDL_SCANCODE_F9, VK_F9, 0x43},
    {SDL_SCANCODE_F10, VK_F10, 0x44},
    {SDL_SCANCODE_F11, VK_F11, 0x57},
    {SDL_SCANCODE_F12, VK_F12, 0x58},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47},
    {SDL_SCANCODE_UP, VK_UP, 0x48},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D},
    {SDL_SCANCODE_END, VK_END, 0x4F},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53},
    {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E},
};
// PC scan codes of the letter and digit rows.
const char k_letters_pc[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Computes letters, digits and keypad digits from their place in SDL's runs and searches k_keys
// for the rest. When it returns false, *vk and *pc are left as they were, so the caller must test
// the result.
bool map_key(SDL_Scancode sc, int *vk, int *pc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        *vk = 'A' + (sc - SDL_SCANCODE_A);
        *pc = k_letters_pc[sc - SDL_SCANCODE_A];
        return true;
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        *vk = '1' + (sc - SDL_SCANCODE_1);
        *pc = 0x02 + (sc - SDL_SCANCODE_1);
        return true;
    }
    // SDL places 0 after 9, whereas the character '0' comes before '1', so the run above cannot
    // include it.
    if (sc == SDL_SCANCODE_0) {
        *vk = '0';
        *pc = 0x0B;
        return true;
    }
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        *vk = VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
        // Keypad digits have the same PC scan codes as the navigation keys in k_keys: keypad 8 and
        // Up are both 0x48. Only the virtual key tells them apart.
        static const int pcs[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        *pc = pcs[sc - SDL_SCANCODE_KP_1];
        return true;
    }
    for (const KeyMap &k : k_keys)
        if (k.sc == sc) {
            *vk = k.vk;
            *pc = k.pc;
            return true;
        }
    return false;
}

// Finds the window behind an SDL event by a linear search. The handle test matters because an
// event can arrive after the window was destroyed but before backend_present dropped its entry;
// such an event finds nothing.
Wnd *wnd_of_sdl(uint32_t id) {
    for (auto &kv : g_shown)
        if (g_sdl.SDL_GetWindowID(kv.second.window) == id && g_windows.get(kv.second.handle) == kv.second.wnd)
            return kv.second.wnd;
    return nullptr;
}

// Sends one mouse event as a press, a release or, when both flags are false, a move. With a client
// area that starts at (4, 23) in the window, SDL's (10, 30) becomes client (6, 7). Points on the
// caption or frame give negative values.
void post_mouse(Wnd *w, int x, int y, int button, bool down, bool up) {
    // SDL gives window coordinates; the input calls take client coordinates.
    RECT c = wnd_client_in_window(w);
    HWND h = hwnd_of(w);
    int shift =
        (g_sdl.SDL_GetModState() & KMOD_SHIFT ? WIN_SHIFT : 0) | (g_sdl.SDL_GetModState() & KMOD_CTRL ? WIN_CTRL : 0);
    if (down)
        win_input_mouse_down(h, x - c.left, y - c.top, button, shift);
    else if (up)
        win_input_mouse_up(h, x - c.left, y - c.top, button, shift);
    else
        win_input_mouse_move(h, x - c.left, y - c.top, shift);
}

// Brings one window's SDL twin up to date: creates it when needed, matches size and position, then
// copies the pixels. A window with no surface or an empty rectangle is left alone. The title is
// passed only at creation.
void present_one(Wnd *w) {
    if (!w->surface)
        return;
    int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
    if (ww <= 0 || wh <= 0)
        return;
    auto it = g_shown.find(w->handle);
    // The handle now belongs to another window than the one shown, so the old SDL window is
    // destroyed and a fresh one made below.
    if (it != g_shown.end() && it->second.wnd != w) {
        g_sdl.SDL_DestroyWindow(it->second.window);
        g_shown.erase(it);
        it = g_shown.end();
    }
    if (it == g_shown.end()) {
        std::string title = ansi_to_utf8(w->title.c_str(), (int)w->title.size());
        SDL_Window *sw = g_sdl.SDL_CreateWindow(title.c_str(), w->rect.left, w->rect.top, ww, wh,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
        if (!sw)
            return;
        it = g_shown.emplace(w->handle, Shown{w, w->handle, sw, ww, wh}).first;
    }
    Shown &s = it->second;
    if (s.w != ww || s.h != wh) {
        g_sdl.SDL_SetWindowSize(s.window, ww, wh);
        s.w = ww;
        s.h = wh;
    }
    int x = 0, y = 0;
    // SDL is asked where the window really is, since the desktop may have placed it elsewhere. The
    // program's rectangle wins.
    g_sdl.SDL_GetWindowPosition(s.window, &x, &y);
    if (x != w->rect.left || y != w->rect.top)
        g_sdl.SDL_SetWindowPosition(s.window, w->rect.left, w->rect.top);
    // Cairo may hold drawing back, so it must be flushed before its pixels are read directly. The
    // SDL surface made next only borrows that memory, and freeing it leaves the Cairo surface
    // intact.
    cairo_surface_flush(w->surface);
    int sw = cairo_image_surface_get_width(w->surface), sh = cairo_image_surface_get_height(w->surface);
    SDL_Surface *src = g_sdl.SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(w->surface), sw, sh,
                                                          32, cairo_image_surface_get_stride(w->surface),
                                                          SDL_PIXELFORMAT_ARGB8888);
    // Fetched on every call, because resizing an SDL window invalidates the surface obtained
    // before.
    SDL_Surface *dst = g_sdl.SDL_GetWindowSurface(s.window);
    if (src && dst) {
        // The top byte of a Cairo RGB24 pixel is undefined, yet the format given to SDL calls it
        // alpha. Without this mode the copy would blend by that byte instead of replacing the
        // pixels.
        g_sdl.SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        g_sdl.SDL_UpperBlit(src, nullptr, dst, nullptr);
        g_sdl.SDL_UpdateWindowSurface(s.window);
    }
    if (src)
        g_sdl.SDL_FreeSurface(src);
}

// The desktop's keyboard focus stays with the program: when a window that
// had it goes (a menu's popup, a dialog, a message box), it passes to the
// topmost window still shown. Without a window manager nobody else would
// give it back, and keys would reach no window at all. The topmost window
// takes it, so that raising it changes nothing on the screen; keys are
// routed to the focus window inside the program whichever has it.
void keep_keyboard() {
    // Null when no window of the program has the focus. It then matches no entry, and the search
    // for a new holder goes on.
    SDL_Window *have = g_sdl.SDL_GetKeyboardFocus();
    for (auto &kv : g_shown)
        if (kv.second.window == have)
            return;
    for (Wnd *t : g_desktop->children) {
        auto it = g_shown.find(t->handle);
        if (it != g_shown.end() && it->second.wnd == t && (t->style & WS_VISIBLE) && !t->minimized) {
            g_sdl.SDL_SetWindowInputFocus(it->second.window);
            return;
        }
    }
}

} // namespace

bool backend_active(void) {
    return g_active_backend;
}

// Decides between real windows and headless, and returns false for headless. The value "headless"
// ends the matter first; "sdl" skips the tests for a display and for a script. A missing library
// or a failed SDL_Init also gives false, and then neither the active flag nor the clock has
// changed.
bool backend_start(void) {
    const char *want = std::getenv("MIRVO_WIN_BACKEND");
    if (want && std::strcmp(want, "headless") == 0)
        return false;
    bool forced = want && std::strcmp(want, "sdl") == 0;
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!forced && (!display || !*display) && (!wayland || !*wayland))
        return false;
    const char *script = std::getenv("MIRVO_WIN_SCRIPT");
    if (!forced && script && *script)
        return false;
    if (!load_sdl() || g_sdl.SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    g_active_backend = true;
    // Real windows live on the real clock.
    win_clock_set_real(1);
    return true;
}

void backend_present(void) {
    if (!g_active_backend || !g_desktop)
        return;
    // Windows that are gone or hidden lose their SDL window.
    bool removed = false;
    // The handle is looked up before the stored pointer is used, because a destroyed window's
    // pointer must not be followed. A window that has become a child is dropped as well.
    for (auto it = g_shown.begin(); it != g_shown.end();) {
        Wnd *w = g_windows.get(it->second.handle);
        if (w != it->second.wnd || !(w->style & WS_VISIBLE) || !wnd_is_top(w)) {
            g_sdl.SDL_DestroyWindow(it->second.window);
            it = g_shown.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // Bottom first, so that the topmost is raised last.
    for (auto it = g_desktop->children.rbegin(); it != g_desktop->children.rend(); ++it)
        if (((*it)->style & WS_VISIBLE) && !(*it)->minimized)
            present_one(*it);
    // Runs after the painting loop, so that a window created in this same pass can receive the
    // keyboard.
    if (removed)
        keep_keyboard();
}

// Waits up to ms for desktop events and turns them into input; true when one came.
bool backend_wait(uint32_t ms) {
    if (!g_active_backend)
        return false;
    SDL_Event e;
    // With ms of 0 it only polls. Longer waits are cut to 1000 ms, so a false result may come
    // before ms has passed and a caller with a longer wait must call again.
    if (ms == 0 ? !g_sdl.SDL_PollEvent(&e) : !g_sdl.SDL_WaitEventTimeout(&e, (int)std::min<uint32_t>(ms, 1000)))
        return false;
    bool any = false;
    // Once an event is there, the whole queue is drained before returning. The result becomes true
    // for input, close and quit; an expose or an unmapped key alone leaves it false.
    do {
        switch (e.type) {
        case SDL_MOUSEMOTION:
            if (Wnd *w = wnd_of_sdl(e.motion.windowID)) {
                post_mouse(w, e.motion.x, e.motion.y, 0, false, false);
                any = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (Wnd *w = wnd_of_sdl(e.button.windowID)) {
                int b = e.button.button == SDL_BUTTON_RIGHT ? 2 : 1;
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                // SDL counts clicks within the press event itself, so the second press arrives
                // here with clicks of 2 and replaces the ordinary press.
                if (down && e.button.clicks >= 2 && b == 1) {
                    RECT c = wnd_client_in_window(w);
                    win_input_double_click(hwnd_of(w), e.button.x - c.left, e.button.y - c.top, b, 0);
                    // The double click posts its own release.
                    g_mouse_left = false;
                } else {
                    // Drops the release that follows a double click, and any left release with no
                    // recorded press. Otherwise the program would see two releases for one press.
                    if (!down && b == 1 && !g_mouse_left)
                        break;
                    post_mouse(w, e.button.x, e.button.y, b, down, !down);
                    (b == 1 ? g_mouse_left : g_mouse_right) = down;
                }
                any = true;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int vk = 0, pc = 0;
            if (map_key(e.key.keysym.scancode, &vk, &pc)) {
                if (e.type == SDL_KEYDOWN)
                    win_input_keydown(vk, pc, 0);
                else
                    win_input_keyup(vk, pc, 0);
                any = true;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // The close request is posted as a system command, as from the system menu, so the
                // window procedure decides whether the window closes.
                if (Wnd *w = wnd_of_sdl(e.window.windowID))
                    PostMessage(hwnd_of(w), WM_SYSCOMMAND, SC_CLOSE, 0);
                any = true;
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // The desktop lost the pixels, but the Cairo surface still has them, so copying
                // again is enough and no paint message is needed.
                if (Wnd *w = wnd_of_sdl(e.window.windowID))
                    present_one(w);
            }
            break;
        case SDL_QUIT:
            PostQuitMessage(0);
            any = true;
            break;
        default:
            break;
        }
    } while (g_sdl.SDL_PollEvent(&e));
    return any;
}

// CF_TEXT to the desktop (code page 1252 to UTF-8).
void backend_clipboard_export(const char *ansi) {
    if (!g_active_backend || !ansi)
        return;
    std::string u = ansi_to_utf8(ansi, (int)std::strlen(ansi));
    g_sdl.SDL_SetClipboardText(u.c_str());
}

// The desktop's text as CF_TEXT (UTF-8 to code page 1252, '?' for what it lacks); false when none.
bool backend_clipboard_import(std::string *ansi) {
    if (!g_active_backend || !g_sdl.SDL_HasClipboardText())
        return false;
    char *u = g_sdl.SDL_GetClipboardText();
    if (!u)
        return false;
    std::string out;
    const unsigned char *p = (const unsigned char *)u;
    while (*p) {
        uint32_t cp = *p++;
        // The lead byte tells how many bytes follow, and the mask removes its marker bits. For E2
        // 82 AC, more is 2 and cp starts as 2, then becomes 0x82 and 0x20AC, the euro sign. The
        // loop stops early at a byte that is no continuation, which also keeps it from passing the
        // terminator.
        int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (more)
            cp &= (0x3F >> more);
        for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i)
            cp = (cp << 6) | (*p++ & 0x3F);
        // Windows text ends lines with CR LF, so a lone LF gets a CR before it. An LF that already
        // follows a CR is left as it is.
        if (cp == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        char c = '?';
        for (int a = 1; a < 256; ++a)
            if (ansi_to_unicode((uint8_t)a) == cp) {
                c = (char)a;
                break;
            }
        out += c;
    }
    g_sdl.SDL_free(u);
    *ansi = out;
    return true;
}

#else

bool backend_active(void) {
    return false;
}
bool backend_start(void) {
    return false;
}
void backend_present(void) {}
bool backend_wait(uint32_t) {
    return false;
}
void backend_clipboard_export(const char *) {}
bool backend_clipboard_import(std::string *) {
    return false;
}

#endif

} // namespace win
