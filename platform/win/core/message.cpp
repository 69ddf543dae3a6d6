// The message queue: sent and posted messages, input, paints and timers in
// the Windows order, the default window procedure, timers and hooks.
#include "internal.h"

#include <algorithm>
#include <cstring>

namespace win {

// Keeps one message queue and serves it in a fixed order: posted messages, the quit flag, input,
// paints, then due timers. GetMessage, PeekMessage and the modal helpers all draw from queue_get,
// and DispatchMessage hands the result to a timer procedure or, through wnd_call, to the window
// procedure. Paint and timer messages are not stored but made up on demand from window state and
// the timer list. Key states change only when a key message is removed, so TranslateMessage sees
// Shift and Ctrl as they were at that key. While g_paint_maybe is false no window is searched for
// painting, so whatever makes a window need painting must set it.
bool g_paint_maybe = true;

// For each virtual key, bit 0x80 means held down and bit 0x01 is the toggle that flips on each
// fresh press.
BYTE g_key_state[256];
POINT g_cursor_pos{0, 0};

namespace {

// A running timer. Windowless timers have a null hwnd and are told apart by the id that SetTimer
// gave them.
struct Timer {
    HWND hwnd;
    UINT id;
    UINT elapse;
    TIMERPROC proc;
    // Clock time in milliseconds at which the timer next fires. It may wrap, so it is compared
    // only through signed differences.
    uint32_t due;
    // Creation number, which decides between timers due at the same millisecond: the older one
    // goes first.
    uint64_t order;
};

struct Hook {
    int id;
    HOOKPROC proc;
    bool ex;
};

// Posted messages are served before everything else, and TranslateMessage also puts its characters
// at the front here.
std::deque<MSG> g_posted;
// Keyboard entries may have a null hwnd here; queue_get picks the window on a copy when it looks
// at them.
std::deque<MSG> g_input;
std::vector<Timer> g_timers;
// The vector is allocated once and never destroyed, so it can still be used while static objects
// are torn down at exit. Newest first matters: call_chain calls the first match, and
// CallNextHookEx walks towards older hooks.
std::vector<Hook *> &g_hooks = *new std::vector<Hook *>; // newest first
bool g_quit = false;
int g_quit_code = 0;
int g_send_depth = 0;
// The message last removed by GetMessage or PeekMessage, which GetMessagePos and GetMessageTime
// report on.
MSG g_last_msg{};
uint64_t g_timer_order = 0;
// The first id given to a timer without a window; SetTimer counts up from here.
UINT g_next_timer_id = 0x7000;
uint32_t g_idle_budget = 0; // idle time still to pass (win_headless_idle, script "clock")
// Value of lParam in the WM_QUIT that queue_get makes up when nothing more can arrive; modal_get
// tests for it.
const LPARAM k_no_more_input = -1;
// Alt and Ctrl as the input posted so far has left them (input is queued
// ahead of being taken, so the key states of GetKeyState lag behind).
bool g_input_alt = false, g_input_ctrl = false;
// Alt went down and nothing else was pressed since (Alt alone enters menu mode).
bool g_alt_alone = false;

// Keys as Windows reports them: with Alt held (and Ctrl not) a key is a
// system key, and so are Alt itself and F10; bit 29 tells Alt is down.
void classify_key(MSG *m) {
    bool down = m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN;
    bool up = m->message == WM_KEYUP || m->message == WM_SYSKEYUP;
    if (!down && !up)
        return;
    WPARAM vk = m->wParam;
    // For Alt itself the new state counts, not the remembered one, so releasing Alt clears bit 29
    // although the message is still a system key.
    bool alt = vk == VK_MENU ? down : g_input_alt;
    // This reads g_input_ctrl before the update below. With Alt held, pressing Ctrl is therefore
    // still WM_SYSKEYDOWN, while a letter pressed after it is a plain WM_KEYDOWN with bit 29 set.
    bool sys = (vk == VK_MENU || vk == VK_F10 || alt) && !g_input_ctrl;
    if (vk == VK_MENU)
        g_input_alt = down;
    else if (vk == VK_CONTROL)
        g_input_ctrl = down;
    m->message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    if (alt)
        m->lParam |= (LPARAM)1 << 29;
    else
        m->lParam &= ~((LPARAM)1 << 29);
}

// The window filter also lets messages for children of hwnd through. A range of 0 to 0 means no
// range at all.
bool filter_ok(const MSG &m, HWND hwnd, UINT first, UINT last) {
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd))
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// Keyboard messages go to the window that has the focus when they are taken.
void route_input(MSG *m) {
    // A key that already names its window is left alone. The change to system keys happens before
    // queue_get applies the range filter, so the filter sees the final message number.
    if (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST && !m->hwnd) {
        if (g_focus) {
            m->hwnd = g_focus;
        } else if (g_active) {
            m->hwnd = g_active;
            // Without a focus, keys arrive as system keys.
            if (m->message == WM_KEYDOWN)
                m->message = WM_SYSKEYDOWN;
            else if (m->message == WM_KEYUP)
                m->message = WM_SYSKEYUP;
            else if (m->message == WM_CHAR)
                m->message = WM_SYSCHAR;
        }
    }
}

// Searches depth first, testing a window before its children and siblings in list order. A hidden
// window hides its whole subtree from the search. A window that fails the filter is still
// descended into, because the filter window may lie below it. Null means nothing under w needs
// painting.
Wnd *find_paint(Wnd *w, HWND filter) {
    for (Wnd *c : w->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        bool match = !filter || hwnd_of(c) == filter || IsChild(filter, hwnd_of(c));
        // Either a non-empty update region or a pending frame counts; queue_get tells the two
        // apart.
        if (match && ((c->update && !cairo_region_is_empty(c->update)) || c->nc_pending))
            return c;
        if (Wnd *d = find_paint(c, filter))
            return d;
    }
    return nullptr;
}

// Picks the timer that has been due the longest, or null if none is due. A null hwnd accepts
// timers of all windows.
Timer *next_due_timer(HWND hwnd, uint32_t now) {
    Timer *best = nullptr;
    for (Timer &t : g_timers) {
        if (hwnd && t.hwnd != hwnd)
            continue;
        // The signed difference keeps working when the clock wraps: with due 0xFFFFFFF0 and now
        // 0x10, now - due is 0x20, which is positive, so the timer is due.
        if ((int32_t)(now - t.due) < 0)
            continue;
        if (!best || (int32_t)(t.due - best->due) < 0 || (t.due == best->due && t.order < best->order))
            best = &t;
    }
    return best;
}

void key_state_update(const MSG &m) {
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        BYTE vk = (BYTE)m.wParam;
        // Any other key ends the "Alt alone" state. A repeat of a held Alt takes neither branch,
        // so it cannot bring the state back after Alt was used in a combination.
        if (vk != VK_MENU)
            g_alt_alone = false;
        else if (!(g_key_state[vk] & 0x80))
            g_alt_alone = true;
        // Only a fresh press flips the toggle; repeats find 0x80 already set. From 0x00 a press
        // gives 0x81, a repeat 0x81, the release 0x01, and the next press 0x80.
        if (!(g_key_state[vk] & 0x80))
            g_key_state[vk] ^= 0x01;
        g_key_state[vk] |= 0x80;
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
        g_key_state[(BYTE)m.wParam] &= (BYTE)~0x80;
    }
}

// Calls only the newest hook of this kind; older ones run when that hook passes the call on with
// CallNextHookEx or DefHookProc. The called flag separates "no hook" from a hook that returned 0.
// Returning straight after the call matters, since a hook may add or remove hooks and so
// invalidate the loop's iterator.
LRESULT call_chain(int id, int code, WPARAM wp, LPARAM lp, bool *called) {
    *called = false;
    for (Hook *h : g_hooks) {
        if (h->id == id) {
            *called = true;
            return h->proc(code, wp, lp);
        }
    }
    return 0;
}

// Gives the next slice of idle time: the remaining budget or the time to the nearest timer,
// whichever is shorter. With 500 ms left and a timer 120 ms away the step is 120, leaving 380 for
// later. A timer already due makes the step 0, and the result is still true.
bool time_to_pass(uint32_t *step) {
    if (!g_idle_budget)
        return false;
    uint32_t now = win_clock_ms();
    uint32_t best = g_idle_budget;
    for (const Timer &t : g_timers) {
        uint32_t wait = (int32_t)(t.due - now) <= 0 ? 0 : t.due - now;
        best = std::min(best, wait);
    }
    *step = best;
    return true;
}

// Lets a step of the idle time pass. The driven clock moves by it; on the
// real clock the program waits for it (showing what it painted first), so
// that timers come due and what they start is done before the next
// scripted input, as on the driven clock.
void pass_idle(uint32_t step) {
    if (step && win_clock_is_real() && backend_active())
        backend_present();
    win_clock_sleep(step);
    win_clock_advance(step);
    g_idle_budget -= step;
}

} // namespace

// Reading clears the flag, so one press of Alt alone is reported once.
bool queue_alt_alone(void) {
    bool r = g_alt_alone;
    g_alt_alone = false;
    return r;
}

void queue_post_input(const MSG &m) {
    MSG c = m;
    // Classification happens at posting time, in posting order, because it depends on the Alt and
    // Ctrl state left by the earlier input.
    classify_key(&c);
    c.time = win_clock_ms();
    // A position of exactly (0, 0) is taken as "none given" and replaced by the cursor position.
    if (!c.pt.x && !c.pt.y)
        c.pt = g_cursor_pos;
    g_input.push_back(c);
}

// Drops what is queued for the window itself. Keys not yet routed have a null hwnd and stay, to go
// to whichever window has the focus later.
void queue_remove_window(HWND hwnd) {
    auto gone = [hwnd](const MSG &m) { return m.hwnd == hwnd; };
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), gone), g_posted.end());
    g_input.erase(std::remove_if(g_input.begin(), g_input.end(), gone), g_input.end());
}

void timers_remove_window(HWND hwnd) {
    g_timers.erase(
        std::remove_if(g_timers.begin(), g_timers.end(), [hwnd](const Timer &t) { return t.hwnd == hwnd; }),
        g_timers.end());
}

void queue_reset(void) {
    g_posted.clear();
    g_input.clear();
    g_timers.clear();
    // The list owns its Hook objects, so they are freed before it is cleared; handles from
    // SetWindowsHookEx are dead after this.
    for (Hook *h : g_hooks)
        delete h;
    g_hooks.clear();
    g_quit = false;
    g_quit_code = 0;
    g_idle_budget = 0;
    g_input_alt = g_input_ctrl = g_alt_alone = false;
    std::memset(g_key_state, 0, sizeof g_key_state);
    g_cursor_pos = {0, 0};
}

bool queue_quit_posted(int *code) {
    // The code is written even when the result is false, so it means something only together with
    // a true result.
    if (code)
        *code = g_quit_code;
    return g_quit;
}

void queue_set_idle(uint32_t ms) {
    // Adds to what is left, so two requests of 100 ms pass 200 ms in all.
    g_idle_budget += ms;
}

// Passes one slice and stops at the next timer, so the caller can serve that timer before asking
// for more. False means the idle time is used up.
bool queue_pass_idle_step(void) {
    uint32_t step = 0;
    if (!time_to_pass(&step))
        return false;
    pass_idle(step);
    return true;
}
bool queue_idle_pending(void) {
    return g_idle_budget > 0;
}

// Nothing posted, no input, no quit, nothing to paint, no timer and no
// desktop to ask: a look at the queue can answer at once, as it does many
// times a second while a long operation lets the windows answer between
// its steps.
inline bool nothing_waiting(void) {
    return g_posted.empty() && g_input.empty() && !g_quit && !g_paint_maybe && g_timers.empty() &&
           !backend_active();
}

// Takes the next message in the Windows order: posted messages, the quit
// flag, input, paints, timers; then, when asked to wait, the idle time still
// to pass and the next event of the script.
bool queue_get(MSG *msg, HWND hwnd, UINT first, UINT last, bool remove, bool wait) {
    if (!wait && nothing_waiting())
        return false;
    // Set after the desktop has been polled once, so a call that does not wait cannot loop on a
    // busy desktop.
    bool polled = false;
    for (;;) {
        for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
            if (filter_ok(*it, hwnd, first, last)) {
                *msg = *it;
                if (remove)
                    g_posted.erase(it);
                return true;
            }
        }
        // Posted messages that pass the filter come before the quit. A call for one window never
        // gets WM_QUIT, and the flag stays set for a later call without that filter.
        if (g_quit && (first == 0 || (WM_QUIT >= first && WM_QUIT <= last)) && !hwnd) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = (WPARAM)g_quit_code;
            msg->time = win_clock_ms();
            if (remove)
                g_quit = false;
            return true;
        }
        // Either flag restarts the whole search: the erase has ended the walk over g_input, and a
        // hook may have posted messages that now come first.
        bool dropped = false, hooked = false;
        for (auto it = g_input.begin(); it != g_input.end(); ++it) {
            // Works on a copy, so a message that is only peeked at keeps its null hwnd and is
            // routed afresh if the focus moves.
            MSG m = *it;
            route_input(&m);
            if (!m.hwnd || !IsWindow(m.hwnd)) {
                // Input for a window that is gone (or for no window) is dropped.
                g_input.erase(it);
                dropped = true;
                break;
            }
            if (!filter_ok(m, hwnd, first, last))
                continue;
            if (remove)
                g_input.erase(it);
            // The keyboard hook sees key presses and releases, not characters.
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && m.message != WM_CHAR &&
                m.message != WM_SYSCHAR) {
                bool called = false;
                LRESULT r =
                    call_chain(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam, &called);
                // A non-zero answer swallows the key. It is already off the queue, and skipping
                // the code below leaves the key state untouched. When only peeking, the answer is
                // ignored.
                if (called && r && remove) {
                    hooked = true;
                    break;
                }
            }
            if (remove)
                key_state_update(m);
            // The cursor position follows a mouse message even when it is only peeked at.
            if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
                g_cursor_pos = m.pt;
            // Mouse buttons, in the client area or the frame, end "Alt alone"; mere movement does
            // not.
            if (remove && m.message != WM_MOUSEMOVE &&
                ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                 (m.message > WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONDBLCLK)))
                g_alt_alone = false;
            *msg = m;
            return true;
        }
        if (dropped || hooked)
            continue;
        if (first == 0 || (WM_PAINT >= first && WM_PAINT <= last)) {
            if (g_desktop && g_paint_maybe) {
                Wnd *p = find_paint(g_desktop, hwnd);
                // Only a search of all windows may clear the flag; finding nothing for one window
                // says nothing about the others.
                if (!p && !hwnd)
                    g_paint_maybe = false;
                if (p) {
                    if (p->nc_pending && (!p->update || cairo_region_is_empty(p->update))) {
                        // Only the frame needs drawing.
                        p->nc_pending = false;
                        wnd_call(p, WM_NCPAINT, 1, 0, false);
                        continue;
                    }
                    *msg = MSG{};
                    msg->hwnd = hwnd_of(p);
                    msg->message = WM_PAINT;
                    msg->time = win_clock_ms();
                    msg->pt = g_cursor_pos;
                    // Nothing is removed here, whatever the remove flag says: the same WM_PAINT
                    // comes back until the update region is emptied, at the latest by
                    // DispatchMessage.
                    return true;
                }
            }
        }
        if (!g_timers.empty() && (first == 0 || (WM_TIMER >= first && WM_TIMER <= last))) {
            uint32_t now = win_clock_ms();
            if (Timer *t = next_due_timer(hwnd, now)) {
                *msg = MSG{};
                msg->hwnd = t->hwnd;
                msg->message = WM_TIMER;
                msg->wParam = t->id;
                msg->lParam = (LPARAM)t->proc;
                msg->time = now;
                msg->pt = g_cursor_pos;
                // Counts from now, not from the old due time, so missed periods are not made up: a
                // 100 ms timer due at 1000 and taken at 1350 fires next at 1450. An elapse of 0
                // counts as 1.
                if (remove)
                    t->due = now + std::max<UINT>(t->elapse, 1);
                return true;
            }
        }
        if (!wait) {
            // A look at the queue without waiting still takes in what the
            // desktop has for real windows, so that a loop that only peeks
            // (a long operation watching for Escape) sees new input, and
            // shows what it painted now and then.
            if (!polled && backend_active()) {
                polled = true;
                static uint32_t last_present;
                uint32_t now = win_clock_ms();
                // Painting is shown at most every 50 ms, as a loop that peeks all the time would
                // otherwise present on each call.
                if (now - last_present >= 50) {
                    backend_present();
                    last_present = now;
                }
                if (backend_wait(0))
                    continue;
            }
            return false;
        }
        {
            // Idle time passes before the next scripted event, and each step goes back to the top
            // so that a timer it made due is served first.
            uint32_t step = 0;
            if (time_to_pass(&step)) {
                pass_idle(step);
                continue;
            }
        }
        if (script_next_event())
            continue;
        if (backend_active()) {
            // Real windows: show what is painted and wait for the desktop, up to the next timer.
            backend_present();
            uint32_t wait_ms = 200;
            uint32_t now = win_clock_ms();
            // The wait is cut to the nearest timer: with one timer 80 ms away it is 80, not 200.
            for (const Timer &t : g_timers)
                wait_ms = std::min(wait_ms, (int32_t)(t.due - now) <= 0 ? 0u : t.due - now);
            if (wait_ms == 0)
                continue;
            backend_wait(wait_ms);
            continue;
        }
        // With the real clock and no desktop only timers can still bring something, so it sleeps
        // until the nearest one, for at most a second at a time.
        if (win_clock_is_real() && !g_timers.empty()) {
            uint32_t now = win_clock_ms(), best = UINT32_MAX;
            for (const Timer &t : g_timers)
                best = std::min(best, (int32_t)(t.due - now) <= 0 ? 0u : t.due - now);
            win_clock_sleep(std::min<uint32_t>(best, 1000));
            continue;
        }
        // Nothing will ever arrive: the program ends. The mark in lParam
        // tells modal loops that no real quit was posted.
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = (WPARAM)g_quit_code;
        msg->lParam = k_no_more_input;
        return true;
    }
}

// Gets a message for a nested loop; false tells that loop to end. Taking WM_QUIT cleared the quit
// flag, so a real quit is posted again for the outer loop to see. The made-up WM_QUIT is not,
// because no one asked for it.
bool modal_get(MSG *msg) {
    if (!queue_get(msg, nullptr, 0, 0, true, true))
        return false;
    if (msg->message == WM_QUIT) {
        if (msg->lParam != k_no_more_input)
            PostQuitMessage((int)msg->wParam);
        return false;
    }
    return true;
}

// Unlike modal_get, this hands WM_QUIT to the caller as an ordinary message and does not post it
// again.
bool modal_peek(MSG *msg) {
    if (!queue_get(msg, nullptr, 0, 0, true, false))
        return false;
    return true;
}

// The single way to a window procedure from here, for sent and dispatched messages alike. A window
// no longer registered under its handle, or one without a procedure, gets nothing and the result
// is 0. After the procedure returns w is not touched, since the procedure may have destroyed the
// window.
LRESULT wnd_call(Wnd *w, UINT msg, WPARAM wp, LPARAM lp, bool posted) {
    if (!w || g_windows.get(w->handle) != w || !w->proc)
        return 0;
    HWND h = hwnd_of(w);
    log_message(h, msg, wp, lp, posted);
    bool called = false;
    for (Hook *hk : g_hooks) {
        // This loop only finds out whether such a hook exists, so the structure is built just when
        // needed; call_chain then picks the newest, and the break keeps it to one call.
        if (hk->id == WH_CALLWNDPROC) {
            struct {
                LPARAM lParam;
                WPARAM wParam;
                UINT message;
                HWND hwnd;
            } info{lp, wp, msg, h};
            // wParam tells the hook how the message came: 1 for sent, 0 for dispatched from the
            // queue.
            call_chain(WH_CALLWNDPROC, HC_ACTION, posted ? 0 : 1, (LPARAM)&info, &called);
            break;
        }
    }
    if (!posted)
        ++g_send_depth;
    LRESULT r = w->proc(h, msg, wp, lp);
    if (!posted)
        --g_send_depth;
    return r;
}

} // namespace win

using namespace win;

extern "C" {

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // The handles are copied first because a window procedure may create or destroy top-level
        // windows, which would upset a walk over the live list. Each handle is checked again just
        // before its call.
        std::vector<HWND> tops;
        if (g_desktop)
            for (Wnd *t : g_desktop->children)
                tops.push_back(hwnd_of(t));
        for (HWND t : tops)
            if (IsWindow(t))
                wnd_call(wnd_from(t), msg, wParam, lParam, false);
        return 0;
    }
    Wnd *w = wnd_from(hwnd);
    if (!w || w == g_desktop)
        return 0;
    return wnd_call(w, msg, wParam, lParam, false);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // Posting runs no window procedure, so the live child list can be walked directly.
        if (g_desktop)
            for (Wnd *t : g_desktop->children)
                PostMessage(hwnd_of(t), msg, wParam, lParam);
        return TRUE;
    }
    // A null window is accepted: such a message is queued, and GetMessage returns it, but
    // DispatchMessage does nothing with it.
    if (hwnd && !IsWindow(hwnd))
        return FALSE;
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = win_clock_ms();
    m.pt = g_cursor_pos;
    g_posted.push_back(m);
    return TRUE;
}

BOOL PostAppMessage(HTASK, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessage(nullptr, msg, wParam, lParam);
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    MSG m{};
    queue_get(&m, hwnd, first, last, true, true);
    bool called = false;
    // The hook gets the local copy before the caller does, so its changes show in the caller's
    // message, in g_last_msg and in the result.
    call_chain(WH_GETMESSAGE, HC_ACTION, 0, (LPARAM)&m, &called);
    if (msg)
        *msg = m;
    g_last_msg = m;
    return m.message != WM_QUIT;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (nothing_waiting())
        return FALSE;
    MSG m{};
    if (!queue_get(&m, hwnd, first, last, (remove & PM_REMOVE) != 0, false))
        return FALSE;
    // A peek that leaves the message in place runs no WH_GETMESSAGE hook and does not change what
    // GetMessagePos and GetMessageTime report.
    if (remove & PM_REMOVE) {
        bool called = false;
        call_chain(WH_GETMESSAGE, HC_ACTION, 0, (LPARAM)&m, &called);
        g_last_msg = m;
    }
    if (msg)
        *msg = m;
    return TRUE;
}

// The character a key gives on a US keyboard, or 0.
static int key_char(int vk, bool shift, bool ctrl, bool caps) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives control codes 1 to 26: Ctrl+C is 67 - 65 + 1 = 3.
        if (ctrl)
            return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other, so "a" comes out when both or neither are on.
        // Caps Lock affects letters only.
        bool up = shift != caps;
        return up ? vk : vk + 32;
    }
    // Any key other than a letter gives no character while Ctrl is down.
    if (ctrl)
        return 0;
    if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : vk;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return 27;
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    case 0xBA:
        return shift ? ':' : ';';
    case 0xBB:
        return shift ? '+' : '=';
    case 0xBC:
        return shift ? '<' : ',';
    case 0xBD:
        return shift ? '_' : '-';
    case 0xBE:
        return shift ? '>' : '.';
    case 0xBF:
        return shift ? '?' : '/';
    case 0xC0:
        return shift ? '~' : '`';
    case 0xDB:
        return shift ? '{' : '[';
    case 0xDC:
        return shift ? '|' : '\\';
    case 0xDD:
        return shift ? '}' : ']';
    case 0xDE:
        return shift ? '"' : '\'';
    default:
        return 0;
    }
}

// Turns a key press into a character message with the same window and lParam. The press must
// already have been removed from the queue, since that is what updates g_key_state. FALSE means
// that no character was queued, as for arrow or function keys.
BOOL TranslateMessage(const MSG *msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    bool shift = (g_key_state[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (g_key_state[VK_CONTROL] & 0x80) != 0;
    bool caps = (g_key_state[VK_CAPITAL] & 0x01) != 0;
    int ch = key_char((int)msg->wParam, shift, ctrl, caps);
    if (!ch)
        return FALSE;
    MSG c = *msg;
    c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = (WPARAM)ch;
    // The character goes to the front of the queue, before any later input.
    c.time = win_clock_ms();
    g_posted.push_front(c);
    return TRUE;
}

LRESULT DispatchMessage(const MSG *msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        TIMERPROC proc = (TIMERPROC)msg->lParam;
        // The timer may have been killed after this message was taken. The procedure is called
        // only while a timer with the same procedure and window is still in the list.
        bool known = false;
        for (const Timer &t : g_timers)
            if (t.proc == proc && t.hwnd == msg->hwnd)
                known = true;
        if (!known)
            return 0;
        log_message(msg->hwnd, WM_TIMER, msg->wParam, msg->lParam, true);
        proc(msg->hwnd, WM_TIMER, (UINT)msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    Wnd *w = wnd_from(msg->hwnd);
    if (!w)
        return 0;
    LRESULT r = wnd_call(w, msg->message, msg->wParam, msg->lParam, true);
    // The window is looked up again because the procedure may have destroyed it while painting.
    if (msg->message == WM_PAINT && (w = wnd_from(msg->hwnd)) != nullptr) {
        // A window procedure that leaves its update region would be sent
        // WM_PAINT for ever; the region is given up instead.
        if (w->update)
            cairo_region_destroy(w->update);
        w->update = nullptr;
        w->erase = false;
        w->nc_pending = false;
    }
    return r;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    g_quit = true;
    g_quit_code = exitCode;
}

BOOL InSendMessage(void) {
    return FALSE;
}
DWORD GetMessagePos(void) {
    // Both coordinates are packed into 16 bits each, x in the low word. Messages taken by
    // modal_get do not count here.
    return (DWORD)MAKELONG(g_last_msg.pt.x, g_last_msg.pt.y);
}
LONG GetMessageTime(void) {
    return (LONG)g_last_msg.time;
}

void WaitMessage(void) {
    // Looks without removing, so the message stays for the next call. With nothing there, one
    // scripted event is let in.
    MSG m;
    if (!queue_get(&m, nullptr, 0, 0, false, false))
        script_next_event();
}

BOOL GetInputState(void) {
    return !g_input.empty();
}
DWORD GetTickCount(void) {
    return win_clock_ms();
}
DWORD GetCurrentTime(void) {
    return win_clock_ms();
}

int GetKeyState(int vk) {
    BYTE s = g_key_state[(BYTE)vk];
    // A held key sets the upper bits, so the result is negative: state 0x81 gives -127, and 0x01,
    // toggled but not held, gives 1.
    return (int)(int16_t)(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

int GetAsyncKeyState(int vk) {
    // Reads the same table as GetKeyState, so it too lags behind input that is still queued.
    return (g_key_state[(BYTE)vk] & 0x80) ? (int)(int16_t)0x8000 : 0;
}

void GetCursorPos(LPPOINT point) {
    if (point)
        *point = g_cursor_pos;
}

void SetCursorPos(int x, int y) {
    // Only the remembered position changes; no mouse message is queued.
    g_cursor_pos = {x, y};
}

HCURSOR SetCursor(HCURSOR cursor) {
    static HCURSOR g_cursor = nullptr;
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    return old;
}

int ShowCursor(BOOL show) {
    static int g_count = 0;
    // A running count, not a flag: hiding twice gives -2 and takes two calls to undo.
    g_count += show ? 1 : -1;
    return g_count;
}

void MessageBeep(UINT) {
    record_beep();
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !IsWindow(hwnd))
        return 0;
    uint32_t now = win_clock_ms();
    if (hwnd) {
        // Setting a timer that exists restarts it in place. It keeps its creation order and does
        // not count again towards the limit below.
        for (Timer &t : g_timers) {
            if (t.hwnd == hwnd && t.id == id) {
                t.elapse = elapse;
                t.proc = proc;
                t.due = now + std::max<UINT>(elapse, 1);
                // Zero means failure, so id 0 is reported as 1. The timer itself keeps id 0, which
                // is what WM_TIMER carries and KillTimer compares.
                return id ? id : 1;
            }
        }
    } else {
        // Without a window only the procedure can receive the timer, so it is required. The
        // caller's id is replaced by a fresh one.
        if (!proc)
            return 0;
        id = g_next_timer_id++;
    }
    if (g_timers.size() >= 32)
        return 0; // the system's timers are few, as in Windows 3.x
    g_timers.push_back({hwnd, id, elapse, proc, now + std::max<UINT>(elapse, 1), g_timer_order++});
    return id ? id : 1;
}

// A timer without a window is found by a null hwnd and the id that SetTimer returned.
BOOL KillTimer(HWND hwnd, UINT id) {
    for (size_t i = 0; i < g_timers.size(); ++i) {
        if (g_timers[i].hwnd == hwnd && g_timers[i].id == id) {
            g_timers.erase(g_timers.begin() + (long)i);
            // A WM_TIMER already posted for it is not delivered.
            return TRUE;
        }
    }
    return FALSE;
}

HOOKPROC SetWindowsHook(int id, HOOKPROC proc) {
    if (!proc)
        return nullptr;
    // The result is the newest earlier procedure of this kind, which the new hook keeps and passes
    // to DefHookProc.
    HOOKPROC next = nullptr;
    for (Hook *h : g_hooks)
        if (h->id == id) {
            next = h->proc;
            break;
        }
    g_hooks.insert(g_hooks.begin(), new Hook{id, proc, false});
    return next;
}

BOOL UnhookWindowsHook(int id, HOOKPROC proc) {
    for (size_t i = 0; i < g_hooks.size(); ++i) {
        if (g_hooks[i]->id == id && g_hooks[i]->proc == proc) {
            delete g_hooks[i];
            g_hooks.erase(g_hooks.begin() + (long)i);
            return TRUE;
        }
    }
    return FALSE;
}

// Calls the procedure only if it is still installed, so a remembered one that has since been
// unhooked is skipped and gives 0.
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC *next) {
    if (!next || !*next)
        return 0;
    for (Hook *h : g_hooks)
        if (h->proc == *next)
            return h->proc(code, wParam, lParam);
    return 0;
}

HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE, HTASK) {
    if (!proc)
        return nullptr;
    Hook *h = new Hook{id, proc, true};
    g_hooks.insert(g_hooks.begin(), h);
    // The handle is the address of the Hook and is valid until it is unhooked or queue_reset runs.
    return (HHOOK)h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    for (size_t i = 0; i < g_hooks.size(); ++i) {
        // Handles are compared, not followed, so a stale or null one simply gives FALSE.
        if ((HHOOK)g_hooks[i] == hook) {
            delete g_hooks[i];
            g_hooks.erase(g_hooks.begin() + (long)i);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    // The calling hook must still be in the list, as its place there decides which is next; a hook
    // that has just removed itself gets 0.
    auto it = std::find(g_hooks.begin(), g_hooks.end(), (Hook *)hook);
    if (it == g_hooks.end())
        return 0;
    int id = (*it)->id;
    for (++it; it != g_hooks.end(); ++it)
        if ((*it)->id == id)
            return (*it)->proc(code, wParam, lParam);
    return 0;
}

BOOL CallMsgFilter(LPMSG msg, int code) {
    bool called = false;
    // The system-wide filter is asked first, and a non-zero answer keeps the WH_MSGFILTER hook
    // from being called.
    if (call_chain(WH_SYSMSGFILTER, code, 0, (LPARAM)msg, &called))
        return TRUE;
    return call_chain(WH_MSGFILTER, code, 0, (LPARAM)msg, &called) ? TRUE : FALSE;
}

} // extern "C"

// ---- The caret: its state; the owner draws it where it shows ----

namespace {
struct Caret {
    HWND hwnd = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    // A count of hides; the caret shows at 0. CreateCaret leaves it at 1, HideCaret makes it 2,
    // and then two ShowCaret calls are needed.
    int hide = 1; // a new caret is hidden
    UINT blink = 500;
} g_caret;
} // namespace

namespace win {
void caret_reset(void) {
    g_caret = Caret{};
}
} // namespace win

extern "C" {

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!IsWindow(hwnd))
        return FALSE;
    // Replaces any earlier caret and starts at (0, 0), but the blink time is a setting that
    // outlives single carets and is carried over.
    UINT blink = g_caret.blink;
    g_caret = Caret{};
    g_caret.hwnd = hwnd;
    // A width of zero or less becomes 1, and a height of zero or less becomes 16.
    g_caret.w = width > 0 ? width : 1;
    g_caret.h = height > 0 ? height : 16;
    g_caret.blink = blink;
    return TRUE;
}

BOOL DestroyCaret(void) {
    bool had = g_caret.hwnd != nullptr;
    UINT blink = g_caret.blink;
    g_caret = Caret{};
    g_caret.blink = blink;
    return had;
}

// A null hwnd means whichever window owns the caret; any other window is refused.
BOOL ShowCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd))
        return FALSE;
    // Stops at 0, so extra calls are not saved up against a later HideCaret.
    if (g_caret.hide > 0)
        g_caret.hide--;
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd))
        return FALSE;
    g_caret.hide++;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!g_caret.hwnd)
        return FALSE;
    g_caret.x = x;
    g_caret.y = y;
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    // Without a caret this still succeeds and gives (0, 0), the position of a fresh Caret.
    if (!point)
        return FALSE;
    *point = {g_caret.x, g_caret.y};
    return TRUE;
}

void SetCaretBlinkTime(UINT ms) {
    g_caret.blink = ms;
}
UINT GetCaretBlinkTime(void) {
    return g_caret.blink;
}

void win_caret_state(WINCARET *out) {
    if (!out)
        return;
    // The owner may have been destroyed without calling DestroyCaret; the caret is then dropped
    // before it is reported.
    if (g_caret.hwnd && !IsWindow(g_caret.hwnd))
        g_caret = Caret{};
    *out = WINCARET{g_caret.hwnd, g_caret.x, g_caret.y, g_caret.w, g_caret.h, g_caret.hide};
}

} // extern "C"
