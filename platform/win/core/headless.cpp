// The headless backend: the input script, input from test code, answers,
// message boxes, help requests, the message log, inspection and pictures.
#include "gdi_internal.h"

#include "win/inifile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

namespace win {

// The first sets how much idle time may pass and the second uses it up step by step, returning
// false when nothing is left; win_headless_idle relies on that pair.
void queue_set_idle(uint32_t ms);
bool queue_pass_idle_step(void);
bool queue_quit_posted(int *code);
void clipboard_reset(void);
void caret_reset(void);

namespace {

// Lines still to be run, front first. Blank and comment lines are stored too and are dropped by
// whoever reads the queue.
std::deque<std::string> g_script;
// Set on the first attempt, whether or not a file was found, so the environment is looked at once
// at most.
bool g_script_loaded = false;
// The window named by the last WINDOW event. It can be destroyed later, so target_window tests it
// with IsWindow before each use.
HWND g_target = nullptr;
bool g_logging = false;
std::vector<WINLOGENTRY> g_log;
std::vector<WINMSGBOXRECORD> g_boxes;
std::vector<WINHELPRECORD> g_help;
int g_beeps = 0;
// Set when win_headless_pump has taken WM_QUIT off the queue. The queue then no longer knows about
// the quit, so it is remembered here with its code until the next reset.
bool g_pump_quit = false;
int g_pump_quit_code = 0;

// Fills the queue from the script file on first use. Each function that reads or extends the queue
// calls this first, so the file's lines come before text added later.
void load_script() {
    if (g_script_loaded)
        return;
    g_script_loaded = true;
    const char *path = std::getenv("MIRVO_WIN_SCRIPT");
    if (!path || !*path)
        return;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "win: cannot read the input script %s\n", path);
        return;
    }
    std::string line;
    while (std::getline(in, line))
        g_script.push_back(line);
}

// Splits at blanks outside quotes. The line MENU "Save As" a#b # note gives the words MENU, Save
// As and a#b: a # starts a comment only where a word would begin. Quotes may enclose nothing,
// which gives an empty word, and an unclosed quote runs to the end of the line.
std::vector<std::string> split_words(const std::string &line) {
    std::vector<std::string> w;
    std::string cur;
    bool in = false, q = false;
    // Runs one step past the end, where c is 0, so that the last word is stored by the same branch
    // that handles blanks.
    for (size_t i = 0; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : 0;
        if (!q && c == '#' && !in)
            break;
        if (c == 0 || (!q && (c == ' ' || c == '\t' || c == '\r'))) {
            if (in)
                w.push_back(cur);
            cur.clear();
            in = false;
            if (c == 0)
                break;
            continue;
        }
        if (c == '"') {
            q = !q;
            in = true;
            continue;
        }
        // Inside quotes \" stands for a quote character. A backslash before anything else is kept
        // as it is, so Windows paths need no doubling.
        if (q && c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            cur += '"';
            ++i;
            continue;
        }
        cur += c;
        in = true;
    }
    return w;
}

bool is_event(const std::string &line) {
    return !split_words(line).empty();
}

// Chooses who receives scripted input: the window picked by WINDOW while it exists, then the
// active window, then the first visible top-level window that is not a popup menu. Null when there
// is none, which makes events that need a window fail.
HWND target_window() {
    if (g_target && IsWindow(g_target))
        return g_target;
    if (g_active && IsWindow(g_active))
        return g_active;
    if (g_desktop)
        for (Wnd *t : g_desktop->children)
            if ((t->style & WS_VISIBLE) && (!t->cls || t->cls->name != "#32768"))
                return hwnd_of(t);
    return nullptr;
}

// Base 0 accepts decimal, hexadecimal and octal: 16, 0x10 and 020 all give 16. Text after the
// number clears ok, and so does an empty string, which strtol alone would not reveal through the
// end pointer.
int parse_int(const std::string &s, bool *ok) {
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    *ok = end && *end == 0 && !s.empty();
    return (int)v;
}

// Returns 0 for an unknown key. Names are tried before numbers, so "5" is the digit key with code
// 0x35, whereas "13" has no name and is taken as key code 13, Return.
int vk_from_name(const std::string &s) {
    static const struct {
        const char *name;
        int vk;
    } names[] = {{"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE},   {"ESC", VK_ESCAPE},
                 {"TAB", VK_TAB},       {"BACK", VK_BACK},    {"BACKSPACE", VK_BACK},  {"SPACE", VK_SPACE},
                 {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},  {"UP", VK_UP},           {"DOWN", VK_DOWN},
                 {"HOME", VK_HOME},     {"END", VK_END},      {"PRIOR", VK_PRIOR},     {"PGUP", VK_PRIOR},
                 {"NEXT", VK_NEXT},     {"PGDN", VK_NEXT},    {"INSERT", VK_INSERT},   {"DELETE", VK_DELETE},
                 {"DEL", VK_DELETE},    {"SHIFT", VK_SHIFT},  {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL},
                 {"MENU", VK_MENU},     {"ALT", VK_MENU},     {"F10", VK_F10},         {"F11", VK_F11},
                 {"F12", VK_F12}};
    std::string u = upper(s.c_str());
    for (auto &n : names)
        if (u == n.name)
            return n.vk;
    if (u.size() == 2 && u[0] == 'F' && u[1] >= '1' && u[1] <= '9')
        return VK_F1 + (u[1] - '1');
    if (u.size() == 1 && ((u[0] >= 'A' && u[0] <= 'Z') || (u[0] >= '0' && u[0] <= '9')))
        return u[0];
    bool ok;
    int v = parse_int(s, &ok);
    return ok && v > 0 && v < 256 ? v : 0;
}

// Gives the scan code of a PC keyboard for a key, or 0 when it has none here. Codes run on along a
// row of letters, so the position in the row string is added to the row's first code: E is at
// index 2 of the top row and gives 16 + 2 = 18.
int default_scan(int vk) {
    static const char *row1 = "QWERTYUIOP", *row2 = "ASDFGHJKL", *row3 = "ZXCVBNM";
    if (vk >= '1' && vk <= '9')
        return vk - '1' + 2;
    if (vk == '0')
        return 11;
    if (vk >= 'A' && vk <= 'Z') {
        if (const char *p = std::strchr(row1, vk))
            return 16 + (int)(p - row1);
        if (const char *p = std::strchr(row2, vk))
            return 30 + (int)(p - row2);
        if (const char *p = std::strchr(row3, vk))
            return 44 + (int)(p - row3);
    }
    if (vk >= VK_F1 && vk <= VK_F10)
        return 59 + (vk - VK_F1);
    switch (vk) {
    case VK_ESCAPE:
        return 1;
    case VK_BACK:
        return 14;
    case VK_TAB:
        return 15;
    case VK_RETURN:
        return 28;
    case VK_CONTROL:
        return 29;
    case VK_SHIFT:
        return 42;
    case VK_MENU:
        return 56;
    case VK_SPACE:
        return 57;
    // F11 and F12 do not follow on from F10 in the scan codes, so the range above stops at F10.
    case VK_F11:
        return 87;
    case VK_F12:
        return 88;
    case VK_HOME:
        return 71;
    case VK_UP:
        return 72;
    case VK_PRIOR:
        return 73;
    case VK_LEFT:
        return 75;
    case VK_RIGHT:
        return 77;
    case VK_END:
        return 79;
    case VK_DOWN:
        return 80;
    case VK_NEXT:
        return 81;
    case VK_INSERT:
        return 82;
    case VK_DELETE:
        return 83;
    default:
        return 0;
    }
}

// Builds a keyboard message the way Windows packs it: repeat count 1 in the low word, the scan
// code in bits 16 to 23, bit 29 for Alt, and bits 30 and 31 for a release. Letting go of A, scan
// code 30, gives lParam 0xC01E0001.
void post_key(UINT msg, int vk, int scan, bool alt, bool up) {
    if (!scan)
        scan = default_scan(vk);
    MSG m{};
    // With Alt held Windows reports keys as system keys, which is what menu and accelerator
    // handling looks for.
    m.message = alt ? (msg == WM_KEYDOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP) : msg;
    m.wParam = (WPARAM)vk;
    DWORD lp = 1 | ((DWORD)(scan & 0xFF) << 16);
    if (alt)
        lp |= 1u << 29;
    if (up)
        lp |= (1u << 30) | (1u << 31);
    m.lParam = (LPARAM)lp;
    queue_post_input(m);
}

// Words that are not modifiers are passed over, so "right" and "double" may stand among them in
// any order.
int shift_from_words(const std::vector<std::string> &w, size_t from) {
    int s = 0;
    for (size_t i = from; i < w.size(); ++i) {
        std::string u = upper(w[i].c_str());
        if (u == "SHIFT")
            s |= WIN_SHIFT;
        else if (u == "CTRL" || u == "CONTROL")
            s |= WIN_CTRL;
        else if (u == "ALT")
            s |= WIN_ALT;
    }
    return s;
}

bool has_word(const std::vector<std::string> &w, size_t from, const char *word) {
    for (size_t i = from; i < w.size(); ++i)
        if (strcasecmp(w[i].c_str(), word) == 0)
            return true;
    return false;
}

// Accepts a button name with or without ID, or a number. 0 means that the word is no answer, which
// is why callers can use 0 for "none".
int answer_from(const std::string &s) {
    static const struct {
        const char *name;
        int id;
    } names[] = {{"IDOK", IDOK},         {"OK", IDOK},         {"IDCANCEL", IDCANCEL}, {"CANCEL", IDCANCEL},
                 {"IDABORT", IDABORT},   {"ABORT", IDABORT},   {"IDRETRY", IDRETRY},   {"RETRY", IDRETRY},
                 {"IDIGNORE", IDIGNORE}, {"IGNORE", IDIGNORE}, {"IDYES", IDYES},       {"YES", IDYES},
                 {"IDNO", IDNO},         {"NO", IDNO}};
    for (auto &n : names)
        if (strcasecmp(s.c_str(), n.name) == 0)
            return n.id;
    bool ok;
    int v = parse_int(s, &ok);
    return ok ? v : 0;
}

// True when the window or one of the windows holding it is disabled.
bool input_blocked(HWND hwnd) {
    // A child is blocked by any disabled ancestor, so the walk goes up to the top-level window and
    // stops before the desktop.
    for (Wnd *w = wnd_from(hwnd); w && w != g_desktop; w = w->parent)
        if (w->style & WS_DISABLED)
            return true;
    return false;
}

// Sends the mouse message for a button or a move at client point (x, y) of hwnd.
void mouse_event(HWND hwnd, int x, int y, UINT client_msg, int shift) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return;
    // hwnd only says where (x, y) is measured from. The receiver is the window holding the capture
    // or else the one under the point, which may be a child or a different window altogether.
    POINT sp{x, y};
    ClientToScreen(hwnd, &sp);
    g_cursor_pos = sp;
    HWND target = g_capture && IsWindow(g_capture) ? g_capture : WindowFromPoint(sp);
    if (!target)
        return;
    bool press = client_msg == WM_LBUTTONDOWN || client_msg == WM_RBUTTONDOWN ||
                 client_msg == WM_LBUTTONDBLCLK || client_msg == WM_RBUTTONDBLCLK;
    // Tested before the button state is touched, so a refused press or release leaves g_key_state
    // as it was.
    if (input_blocked(target)) {
        // A window disabled (by a modal dialog, a message box or an alert
        // it owns) takes no mouse input and is not activated: a press beeps.
        if (press)
            MessageBeep(0);
        return;
    }
    WPARAM keys = 0;
    if (shift & WIN_SHIFT)
        keys |= MK_SHIFT;
    if (shift & WIN_CTRL)
        keys |= MK_CONTROL;
    // Buttons held by earlier events are added from g_key_state; the event's own button is settled
    // below.
    if (g_key_state[VK_LBUTTON] & 0x80)
        keys |= MK_LBUTTON;
    if (g_key_state[VK_RBUTTON] & 0x80)
        keys |= MK_RBUTTON;
    // The flags describe the state after the event: a press includes its own button and a release
    // leaves it out. A double click counts as a press.
    if (client_msg == WM_LBUTTONDOWN || client_msg == WM_LBUTTONDBLCLK) {
        keys |= MK_LBUTTON;
        g_key_state[VK_LBUTTON] |= 0x80;
    } else if (client_msg == WM_RBUTTONDOWN || client_msg == WM_RBUTTONDBLCLK) {
        keys |= MK_RBUTTON;
        g_key_state[VK_RBUTTON] |= 0x80;
    } else if (client_msg == WM_LBUTTONUP) {
        keys &= ~(WPARAM)MK_LBUTTON;
        g_key_state[VK_LBUTTON] &= 0x7F;
    } else if (client_msg == WM_RBUTTONUP) {
        keys &= ~(WPARAM)MK_RBUTTON;
        g_key_state[VK_RBUTTON] &= 0x7F;
    }
    // A button pressed on another top-level window activates it first.
    if (client_msg != WM_MOUSEMOVE && client_msg != WM_LBUTTONUP && client_msg != WM_RBUTTONUP) {
        // Popup menus are left out, since clicking in one must not take the activation from the
        // window that opened it.
        Wnd *top = wnd_top_level(wnd_from(target));
        if (top && hwnd_of(top) != g_active && !(top->cls && top->cls->name == "#32768"))
            SetActiveWindow(hwnd_of(top));
    }
    // A window with the capture gets client messages even when the point lies on a frame or
    // outside it, so it is not asked for a hit test.
    LRESULT hit = g_capture ? HTCLIENT : SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(sp.x, sp.y));
    MSG m{};
    m.hwnd = target;
    m.pt = sp;
    if (hit == HTCLIENT || hit == HTERROR || hit == HTTRANSPARENT) {
        POINT cp = sp;
        ScreenToClient(target, &cp);
        m.message = client_msg;
        m.wParam = keys;
        m.lParam = MAKELPARAM(cp.x, cp.y);
    } else {
        // The non-client mouse messages are numbered in the same order as the client ones, so the
        // offset from the move message carries over: WM_LBUTTONDOWN becomes WM_NCLBUTTONDOWN.
        // These carry the hit code in wParam and screen coordinates in lParam.
        m.message = client_msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        m.wParam = (WPARAM)hit;
        m.lParam = MAKELPARAM(sp.x, sp.y);
    }
    queue_post_input(m);
}

// Carries out one event, with the words already split. False means it was not carried out: an
// unknown name, missing or malformed arguments, no window to act on, or a failure reported by the
// call it makes. An empty list counts as success.
bool exec_words(const std::vector<std::string> &w) {
    if (w.empty())
        return true;
    std::string cmd = upper(w[0].c_str());
    bool ok = true;
    HWND t = target_window();
    if (cmd == "WINDOW") {
        if (w.size() < 2)
            return false;
        // A failed search leaves g_target null, so events after it go to the active window and not
        // to the one chosen before.
        if (strncasecmp(w[1].c_str(), "class=", 6) == 0)
            g_target = win_find_window(w[1].c_str() + 6, nullptr);
        else
            g_target = win_find_window(nullptr, w[1].c_str());
        if (!g_target)
            std::fprintf(stderr, "win: no window \"%s\"\n", w[1].c_str());
        return g_target != nullptr;
    }
    if (cmd == "KEY" || cmd == "KEYDOWN" || cmd == "KEYUP") {
        if (w.size() < 2)
            return false;
        int vk = vk_from_name(w[1]);
        if (!vk)
            return false;
        int shift = shift_from_words(w, 2);
        if (cmd == "KEY")
            win_input_key(vk, 0, shift);
        else if (cmd == "KEYDOWN")
            win_input_keydown(vk, 0, shift);
        else
            win_input_keyup(vk, 0, shift);
        return true;
    }
    if (cmd == "CHAR") {
        // The words are sent without anything between them: CHAR a b types "ab", and a space has
        // to be quoted, as in CHAR "a b".
        for (size_t i = 1; i < w.size(); ++i)
            for (unsigned char c : w[i])
                win_input_char(c);
        return true;
    }
    if (cmd == "MOVE" || cmd == "CLICK" || cmd == "DOWN" || cmd == "UP") {
        if (w.size() < 3 || !t)
            return false;
        bool a, b;
        int x = parse_int(w[1], &a), y = parse_int(w[2], &b);
        if (!a || !b)
            return false;
        int shift = shift_from_words(w, 3);
        int button = has_word(w, 3, "right") ? 2 : 1;
        if (cmd == "MOVE")
            win_input_mouse_move(t, x, y, shift);
        else if (cmd == "DOWN")
            win_input_mouse_down(t, x, y, button, shift);
        else if (cmd == "UP")
            win_input_mouse_up(t, x, y, button, shift);
        else if (has_word(w, 3, "double"))
            win_input_double_click(t, x, y, button, shift);
        else
            win_input_click(t, x, y, button, shift);
        return true;
    }
    if (cmd == "MENU") {
        if (w.size() < 2 || !t)
            return false;
        // The pointers borrow the strings in w, which outlive the call.
        std::vector<const char *> path;
        for (size_t i = 1; i < w.size(); ++i)
            path.push_back(w[i].c_str());
        return win_input_menu(t, path.data(), (int)path.size());
    }
    if (cmd == "COMMAND") {
        bool a;
        int id = w.size() > 1 ? parse_int(w[1], &a) : 0;
        // The size is tested first because a gets a value only when there was a word to parse.
        if (w.size() < 2 || !a || !t)
            return false;
        return PostMessage(t, WM_COMMAND, (WPARAM)id, 0);
    }
    if (cmd == "PICK") {
        if (w.size() < 2)
            return false;
        // A number chooses the menu item by its id and any other word by its text; the two kinds
        // wait in separate queues.
        bool a;
        int id = parse_int(w[1], &a);
        if (a)
            g_answers.menu_pick.push_back((UINT)id);
        else
            g_answers.menu_pick_text.push_back(w[1]);
        // The empty message gives a loop that is waiting for input something to return with, so
        // that it comes round and looks at the answers again. ANSWER and FILE do the same.
        PostMessage(nullptr, WM_NULL, 0, 0);
        return true;
    }
    if (cmd == "CLOCK") {
        bool a;
        int ms = w.size() > 1 ? parse_int(w[1], &a) : 0;
        if (w.size() < 2 || !a || ms < 0)
            return false;
        // Only sets the idle time, in milliseconds; the time itself passes when the queue is next
        // idle.
        queue_set_idle((uint32_t)ms);
        return true;
    }
    if (cmd == "ANSWER") {
        if (w.size() < 2)
            return false;
        int a = answer_from(w[1]);
        if (!a)
            return false;
        g_answers.message_box.push_back(a);
        PostMessage(nullptr, WM_NULL, 0, 0);
        return true;
    }
    if (cmd == "FILE") {
        if (w.size() < 2)
            return false;
        // The one-character string \x01 stands for a cancelled dialog, so that a cancel can wait
        // in the same queue as real paths. take_file_answer turns it back into a result code.
        g_answers.files.push_back(strcasecmp(w[1].c_str(), "cancel") == 0 ? std::string("\x01") : w[1]);
        PostMessage(nullptr, WM_NULL, 0, 0);
        return true;
    }
    if (cmd == "SHOT") {
        if (w.size() < 2 || !t)
            return false;
        return win_window_to_png(t, w[1].c_str());
    }
    if (cmd == "QUIT") {
        // Starts as false, so QUIT without a number, or with a malformed one, quits with code 0.
        bool a = false;
        int code = w.size() > 1 ? parse_int(w[1], &a) : 0;
        PostQuitMessage(a ? code : 0);
        return true;
    }
    std::fprintf(stderr, "win: unknown script event \"%s\"\n", w[0].c_str());
    ok = false;
    return ok;
}

// Indexed by the button type of a message box, MB_OK to MB_RETRYCANCEL. A 0 ends a row early, and
// callers clamp the type to 5 to stay inside the table.
const int k_buttons[6][3] = {
    {IDOK, 0, 0},     {IDOK, IDCANCEL, 0},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
    {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
// Indexed by button id, IDOK (1) to IDNO (7). The letter after & is also the key that MessageBox
// accepts for that button; OK and Cancel have none and are reached with Return and Escape.
const char *k_button_text[8] = {"", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&Yes", "&No"};

// Shared between MessageBox and box_proc. It lives on the stack of MessageBox, with its address in
// the window's extra bytes, so the window must be gone before that function returns. box_proc sets
// answer and the message loop reads it.
struct BoxState {
    std::string text;
    UINT type;
    int def;
    int pressed = 0; // the button the mouse holds down
    int answer = 0;  // the button clicked
};

int box_button_count(const int *b) {
    return b[2] ? 3 : b[1] ? 2 : 1;
}

// Button i of a box whose client area is r: centred in a row at the bottom.
RECT box_button_rect(const RECT &r, const int *b, int i) {
    // The row is n buttons of 72 with gaps of 8. Two buttons take 152, so in a client area 300
    // wide they start at (300 - 152) / 2 = 74 and at 154. Painting and hit testing both use this
    // function, which keeps them in agreement.
    int n = box_button_count(b);
    int bw = 72, gap = 8, x = (r.right - (n * bw + (n - 1) * gap)) / 2 + i * (bw + gap);
    return RECT{x, r.bottom - 36, x + bw, r.bottom - 12};
}

// Paints the box and turns clicks into an answer. The state pointer is null for messages that
// arrive while the window is being created, so each use checks it first.
LRESULT box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        BoxState *st = (BoxState *)GetWindowLongPtr(hwnd, 0);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
        if (st) {
            HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
            SetBkMode(hdc, TRANSPARENT);
            RECT tr{48, 12, r.right - 12, r.bottom - 44};
            DrawText(hdc, st->text.c_str(), -1, &tr, DT_WORDBREAK | DT_NOPREFIX);
            if (st->type & MB_ICONMASK) {
                int ids[5] = {0, 32513, 32514, 32515, 32516};
                // The icon bits hold 1 to 4 after the shift: MB_ICONHAND is 0x10 and gives 1,
                // which selects the hand icon. Other values draw no icon.
                int k = (int)((st->type & MB_ICONMASK) >> 4);
                if (k >= 1 && k <= 4)
                    DrawIcon(hdc, 8, 10, LoadIcon(nullptr, MAKEINTRESOURCE(ids[k])));
            }
            const int *b = k_buttons[std::min<UINT>(st->type & MB_TYPEMASK, 5)];
            for (int i = 0; i < box_button_count(b); ++i) {
                RECT br = box_button_rect(r, b, i);
                draw_push_face(hdc, br, b[i] == st->def, st->pressed == b[i]);
                SetTextColor(hdc, sys_color(COLOR_BTNTEXT));
                // The label moves by a pixel with the pressed face, after the face itself has been
                // drawn in its usual place.
                if (st->pressed == b[i])
                    OffsetRect(&br, 1, 1);
                DrawText(hdc, k_button_text[b[i]], -1, &br, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
            }
            SelectObject(hdc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    BoxState *st = (BoxState *)GetWindowLongPtr(hwnd, 0);
    if (st && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK)) {
        // A button answers when the mouse is pressed and let go on it.
        RECT r;
        GetClientRect(hwnd, &r);
        const int *b = k_buttons[std::min<UINT>(st->type & MB_TYPEMASK, 5)];
        int hit = 0;
        for (int i = 0; i < box_button_count(b); ++i) {
            RECT br = box_button_rect(r, b, i);
            if (PtInRect(&br, MAKEPOINT(lp)))
                hit = b[i];
        }
        if (msg == WM_LBUTTONUP) {
            // Letting go elsewhere, or on a button other than the one pressed, gives no answer and
            // the box stays open.
            if (hit && hit == st->pressed)
                st->answer = hit;
            st->pressed = 0;
            ReleaseCapture();
        } else {
            // The capture makes sure the release reaches the box even when the mouse has left it;
            // otherwise the button would stay drawn as pressed. A double click is handled as
            // another press.
            st->pressed = hit;
            if (hit)
                SetCapture(hwnd);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

// Runs the next real event and returns true, even if the event failed, since its line has been
// used up. False means that the script is finished.
bool script_next_event(void) {
    load_script();
    while (!g_script.empty()) {
        std::string line = g_script.front();
        // Removed before it is run, so anything the event sets off that reads the script finds the
        // following line in front.
        g_script.pop_front();
        std::vector<std::string> w = split_words(line);
        if (w.empty())
            continue;
        if (!exec_words(w))
            std::fprintf(stderr, "win: script line not carried out: %s\n", line.c_str());
        return true;
    }
    return false;
}

// The script goes on to the menus or commands of a window: a user who did
// that first closed the open box with its default button.
static bool script_leaves_box(void) {
    // Blank lines and comments are dropped, but the event itself is only looked at and stays for
    // script_next_event.
    load_script();
    while (!g_script.empty() && !is_event(g_script.front()))
        g_script.pop_front();
    if (g_script.empty())
        return false;
    const std::string w = split_words(g_script.front())[0];
    return strcasecmp(w.c_str(), "menu") == 0 || strcasecmp(w.c_str(), "command") == 0;
}

// Takes the next event only if it is a usable ANSWER. Anything else stays in place, so a box
// cannot reach past other events to an answer meant for a later one.
bool script_take_answer(int *answer) {
    load_script();
    while (!g_script.empty() && !is_event(g_script.front()))
        g_script.pop_front();
    if (g_script.empty())
        return false;
    std::vector<std::string> w = split_words(g_script.front());
    if (strcasecmp(w[0].c_str(), "answer") != 0 || w.size() < 2)
        return false;
    int a = answer_from(w[1]);
    if (!a)
        return false;
    g_script.pop_front();
    *answer = a;
    return true;
}

// Returns 1 with a path, 2 for a cancel and 0 when there is no answer; out is written only for 1.
// Answers given in advance are used before the script is consulted.
int take_file_answer(std::string *out) {
    if (g_answers.files.empty()) {
        load_script();
        while (!g_script.empty() && !is_event(g_script.front()))
            g_script.pop_front();
        if (!g_script.empty() && strncasecmp(split_words(g_script.front())[0].c_str(), "file", 5) == 0 &&
            split_words(g_script.front())[0].size() == 4) {
            // Running the event puts its path into g_answers.files, so the code below handles both
            // sources alike. A FILE line without a path is used up and adds nothing.
            script_next_event();
        }
    }
    if (g_answers.files.empty())
        return 0;
    std::string a = g_answers.files.front();
    g_answers.files.pop_front();
    if (a == "\x01")
        return 2;
    *out = a;
    return 1;
}

bool script_take_pick(UINT *, std::string *) {
    return false;
}

void log_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool posted) {
    // The limit keeps a test that loops from filling memory; messages past the first million are
    // not logged.
    if (g_logging && g_log.size() < 1000000)
        g_log.push_back({hwnd, msg, wp, lp, posted ? TRUE : FALSE});
}

void record_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, int answer) {
    WINMSGBOXRECORD r{};
    r.owner = owner;
    // Text longer than the record's field is cut, and null is stored as an empty string. A null
    // caption is stored as "Error", the title the box shows.
    std::snprintf(r.text, sizeof r.text, "%s", text ? text : "");
    std::snprintf(r.caption, sizeof r.caption, "%s", caption ? caption : "Error");
    r.type = type;
    r.answer = answer;
    g_boxes.push_back(r);
}

void record_help(HWND hwnd, LPCSTR file, UINT command, DWORD data) {
    WINHELPRECORD r{};
    r.hwnd = hwnd;
    std::snprintf(r.file, sizeof r.file, "%s", file ? file : "");
    r.command = command;
    r.data = data;
    g_help.push_back(r);
}

void record_beep(void) {
    ++g_beeps;
}

void headless_reset_records(void) {
    g_log.clear();
    g_logging = false;
    g_boxes.clear();
    g_help.clear();
    g_beeps = 0;
    g_script.clear();
    g_script_loaded = true; // a reset between test cases forgets any script file
    g_target = nullptr;
    g_pump_quit = false;
    g_pump_quit_code = 0;
}

} // namespace win

using namespace win;

extern "C" {

// Rebuilds the single command line that WinMain expects, without the program name. Arguments are
// joined with one space and their quoting is not restored: the two arguments a and "b c" arrive as
// a b c. Without an entry point the result is 1.
int win_main(int argc, char **argv, WINMAINPROC winMain) {
    if (!winMain)
        return 1;
    backend_start();
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    // WinMain takes a writable string, so the text is copied with its terminating zero into a
    // buffer that lasts for the whole call.
    std::vector<char> buf(tail.begin(), tail.end());
    buf.push_back(0);
    return winMain((HINSTANCE)GetModuleHandle(nullptr), nullptr, buf.data(), SW_SHOWNORMAL);
}

// Returns the process to a fresh state between tests. The records are cleared last, so that
// whatever the earlier steps log or count is cleared too.
void win_headless_reset(void) {
    wnd_destroy_all();
    menu_destroy_all();
    queue_reset();
    gdi_reset();
    clipboard_reset();
    caret_reset();
    headless_reset_records();
}

// Modifiers go down before the key, and win_input_keyup lets them go after it in the reverse
// order, as fingers would. With Alt in shift, every key of the chord is posted as a system key.
void win_input_keydown(int vk, int scan, int shift) {
    bool alt = (shift & WIN_ALT) != 0;
    if (shift & WIN_SHIFT)
        post_key(WM_KEYDOWN, VK_SHIFT, 0, alt, false);
    if (shift & WIN_CTRL)
        post_key(WM_KEYDOWN, VK_CONTROL, 0, alt, false);
    if (alt)
        post_key(WM_KEYDOWN, VK_MENU, 0, true, false);
    post_key(WM_KEYDOWN, vk, scan, alt, false);
}

void win_input_keyup(int vk, int scan, int shift) {
    bool alt = (shift & WIN_ALT) != 0;
    // The key is released while Alt still counts as held. The modifiers that follow are posted as
    // ordinary releases.
    post_key(WM_KEYUP, vk, scan, alt, true);
    if (alt)
        post_key(WM_KEYUP, VK_MENU, 0, false, true);
    if (shift & WIN_CTRL)
        post_key(WM_KEYUP, VK_CONTROL, 0, false, true);
    if (shift & WIN_SHIFT)
        post_key(WM_KEYUP, VK_SHIFT, 0, false, true);
}

void win_input_key(int vk, int scan, int shift) {
    win_input_keydown(vk, scan, shift);
    win_input_keyup(vk, scan, shift);
}

// Posts the character itself with no key messages around it, so handlers of WM_KEYDOWN see
// nothing. Only the low byte of ch is used.
void win_input_char(int ch) {
    MSG m{};
    m.message = WM_CHAR;
    m.wParam = (WPARAM)(ch & 0xFF);
    m.lParam = 1;
    queue_post_input(m);
}

void win_input_mouse_move(HWND hwnd, int x, int y, int shift) {
    mouse_event(hwnd, x, y, WM_MOUSEMOVE, shift);
}

void win_input_mouse_down(HWND hwnd, int x, int y, int button, int shift) {
    mouse_event(hwnd, x, y, button == 2 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, shift);
}

void win_input_mouse_up(HWND hwnd, int x, int y, int button, int shift) {
    mouse_event(hwnd, x, y, button == 2 ? WM_RBUTTONUP : WM_LBUTTONUP, shift);
}

void win_input_click(HWND hwnd, int x, int y, int button, int shift) {
    win_input_mouse_down(hwnd, x, y, button, shift);
    win_input_mouse_up(hwnd, x, y, button, shift);
}

// Posts press, release, second press, release. As in Windows, the second press is a double-click
// message only if the window's class has CS_DBLCLKS; other windows get two plain clicks.
void win_input_double_click(HWND hwnd, int x, int y, int button, int shift) {
    win_input_click(hwnd, x, y, button, shift);
    POINT sp{x, y};
    ClientToScreen(hwnd, &sp);
    HWND target = WindowFromPoint(sp);
    Wnd *tw = wnd_from(target);
    bool dbl = tw && tw->cls && (tw->cls->wc.style & CS_DBLCLKS);
    mouse_event(hwnd, x, y,
                dbl ? (button == 2 ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK)
                    : (button == 2 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN),
                shift);
    win_input_mouse_up(hwnd, x, y, button, shift);
}

BOOL win_input_menu(HWND hwnd, const char *const *path, int count) {
    return menu_choose_path(hwnd, path, count);
}

// Runs the line at once, ahead of any script lines still waiting. A blank or comment line succeeds
// and null fails.
BOOL win_input_script_line(const char *line) {
    return line ? exec_words(split_words(line)) : FALSE;
}

void win_input_script_text(const char *text) {
    // Loads the file first, so that its lines stay ahead of the text added here.
    load_script();
    if (!text)
        return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        g_script.push_back(line);
}

// Handles messages until the queue is empty or a quit is found, and returns how many were
// dispatched; the quit itself is not counted.
int win_headless_pump(void) {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            g_pump_quit = true;
            g_pump_quit_code = (int)m.wParam;
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

// Alternates between emptying the queue and letting idle time pass, because a step may bring new
// messages. Once a quit has been taken, no more time passes until win_headless_reset clears the
// flag.
int win_headless_idle(uint32_t ms) {
    queue_set_idle(ms);
    int n = win_headless_pump();
    while (!g_pump_quit && queue_pass_idle_step())
        n += win_headless_pump();
    return n;
}

// A quit already taken by the pump is reported first, then one still waiting in the queue. Asking
// does not clear the remembered quit.
BOOL win_headless_quit_posted(int *code) {
    if (g_pump_quit) {
        if (code)
            *code = g_pump_quit_code;
        return TRUE;
    }
    return queue_quit_posted(code);
}

void win_answer_message_box(int answer) {
    g_answers.message_box.push_back(answer);
}
void win_answer_menu_pick(UINT id) {
    g_answers.menu_pick.push_back(id);
}
// A null path stands for cancelling the dialog.
void win_answer_file(const char *path) {
    g_answers.files.push_back(path ? std::string(path) : std::string("\x01"));
}

BOOL win_take_file_answer(char *out, int size) {
    std::string a;
    // A cancel is used up like any other answer but gives FALSE, the same as no answer. A path too
    // long for the buffer is cut to fit.
    if (take_file_answer(&a) != 1 || !out || size <= 0)
        return FALSE;
    std::snprintf(out, (size_t)size, "%s", a.c_str());
    return TRUE;
}

// Uses the same order as MessageBox, answers given in advance before the script, so that other
// dialogs can share one sequence of answers with it. The answer is used up even if the caller
// passes null for it.
BOOL win_take_box_answer(int *answer) {
    int a = 0;
    if (!g_answers.message_box.empty()) {
        a = g_answers.message_box.front();
        g_answers.message_box.pop_front();
    } else if (!script_take_answer(&a)) {
        return FALSE;
    }
    if (answer)
        *answer = a;
    return TRUE;
}

// A null class or title matches everything. Class names are compared in upper case, the form in
// which they are held, while titles must match exactly. Top-level windows are preferred to
// children.
HWND win_find_window(const char *className, const char *title) {
    if (!g_desktop)
        return nullptr;
    for (Wnd *t : g_desktop->children) {
        if (className && (!t->cls || t->cls->name != upper(className)))
            continue;
        if (title && t->title != title)
            continue;
        return hwnd_of(t);
    }
    // Child windows too, when no top-level window matches.
    for (uint32_t h = 0; h < 65536; ++h) {
        Wnd *w = g_windows.slots[h];
        if (!w || w == g_desktop || !(w->style & WS_CHILD))
            continue;
        if (className && (!w->cls || w->cls->name != upper(className)))
            continue;
        if (title && w->title != title)
            continue;
        return hwnd_of(w);
    }
    return nullptr;
}

// Searches depth first: everything inside the first child is tried before the second child. An id
// used twice can therefore be found in a nested window ahead of a direct child further on.
static HWND find_control(Wnd *p, int id) {
    for (Wnd *c : p->children) {
        if (c->id == id)
            return hwnd_of(c);
        if (HWND h = find_control(c, id))
            return h;
    }
    return nullptr;
}

HWND win_find_control(HWND parent, int id) {
    Wnd *p = wnd_from(parent);
    return p ? find_control(p, id) : nullptr;
}

int win_window_class(HWND hwnd, char *out, int size) {
    return GetClassName(hwnd, out, size);
}

DWORD win_window_style(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    return w ? w->style : 0;
}

// Entries from an earlier run are kept and new ones are added after them; win_log_clear empties
// the log.
void win_log_start(void) {
    g_logging = true;
}
void win_log_stop(void) {
    g_logging = false;
}
void win_log_clear(void) {
    g_log.clear();
}
int win_log_count(void) {
    return (int)g_log.size();
}

BOOL win_log_get(int index, WINLOGENTRY *out) {
    if (index < 0 || (size_t)index >= g_log.size() || !out)
        return FALSE;
    *out = g_log[(size_t)index];
    return TRUE;
}

// Without a buffer this returns the number of matching messages, so a caller can size one; with a
// buffer it returns how many were written. A null hwnd matches every window.
int win_log_messages(HWND hwnd, UINT *out, int max) {
    int n = 0;
    for (const WINLOGENTRY &e : g_log) {
        if (hwnd && e.hwnd != hwnd)
            continue;
        if (out && n < max)
            out[n] = e.message;
        ++n;
    }
    return out ? std::min(n, max) : n;
}

// Counts like win_log_messages, with -1 for an invalid menu. Items that open a submenu have no
// command id and report (UINT)-1.
int win_menu_items(HMENU menu, WINMENUITEM *out, int max) {
    Menu *m = menu_from(menu);
    if (!m)
        return -1;
    int n = 0;
    for (const MenuItem &it : m->items) {
        if (out && n < max) {
            out[n].id = (it.flags & MF_POPUP) ? (UINT)-1 : it.id;
            out[n].state = it.flags;
            out[n].popup = it.popup;
            std::snprintf(out[n].text, sizeof out[n].text, "%s", it.text.c_str());
        }
        ++n;
    }
    return out ? std::min(n, max) : n;
}

int win_message_box_count(void) {
    return (int)g_boxes.size();
}

BOOL win_message_box_get(int index, WINMSGBOXRECORD *out) {
    if (index < 0 || (size_t)index >= g_boxes.size() || !out)
        return FALSE;
    *out = g_boxes[(size_t)index];
    return TRUE;
}

int win_help_count(void) {
    return (int)g_help.size();
}

BOOL win_help_get(int index, WINHELPRECORD *out) {
    if (index < 0 || (size_t)index >= g_help.size() || !out)
        return FALSE;
    *out = g_help[(size_t)index];
    return TRUE;
}

int win_beep_count(void) {
    return g_beeps;
}

static void paint_all(void) {
    if (!g_desktop)
        return;
    // Painting one window can invalidate another, so the round is repeated. The fixed number of
    // rounds ends it even when windows keep invalidating each other.
    for (int round = 0; round < 8; ++round) {
        // Handles are copied first because a paint handler may create or destroy windows and so
        // change the list being walked.
        std::vector<HWND> tops;
        for (Wnd *t : g_desktop->children)
            tops.push_back(hwnd_of(t));
        for (HWND h : tops)
            UpdateWindow(h);
    }
}

// Saves the whole window with its frame. A child is cut out of the surface of its top-level
// window, which holds the pixels of both. Pending painting is done first so that the picture is up
// to date.
BOOL win_window_to_png(HWND hwnd, const char *path) {
    Wnd *w = wnd_from(hwnd);
    if (!w || !path)
        return FALSE;
    paint_all();
    Wnd *top = wnd_top_level(w);
    if (!top || !top->surface)
        return FALSE;
    POINT o = wnd_origin_in_top(w);
    int ww = std::max(1, w->rect.right - w->rect.left), wh = std::max(1, w->rect.bottom - w->rect.top);
    cairo_surface_t *out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, ww, wh);
    cairo_t *cr = cairo_create(out);
    // The negative offset moves the window's corner to (0, 0) of the picture; whatever lies
    // outside the picture is clipped.
    cairo_set_source_surface(cr, top->surface, -o.x, -o.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_status_t st = cairo_surface_write_to_png(out, path);
    cairo_surface_destroy(out);
    return st == CAIRO_STATUS_SUCCESS;
}

// Takes client coordinates and answers CLR_INVALID for a bad window or a point outside the
// surface.
COLORREF win_window_pixel(HWND hwnd, int x, int y) {
    Wnd *w = wnd_from(hwnd);
    if (!w)
        return CLR_INVALID;
    paint_all();
    Wnd *top = wnd_top_level(w);
    if (!top || !top->surface)
        return CLR_INVALID;
    POINT o = wnd_origin_in_top(w);
    RECT c = wnd_client_in_window(w);
    // Adds the window's place in the top-level surface and the client area's place in the window.
    // With a window at (100, 50) and a client area starting at (4, 23), pixel (10, 10) is read at
    // (114, 83).
    int sx = o.x + c.left + x, sy = o.y + c.top + y;
    if (sx < 0 || sy < 0 || sx >= cairo_image_surface_get_width(top->surface) ||
        sy >= cairo_image_surface_get_height(top->surface))
        return CLR_INVALID;
    // Cairo requires a flush before the pixels of a surface are read directly. The stride is in
    // bytes, so the row is found before the cast to 32-bit pixels.
    cairo_surface_flush(top->surface);
    const uint32_t *p = (const uint32_t *)(cairo_image_surface_get_data(top->surface) +
                                           (size_t)sy * cairo_image_surface_get_stride(top->surface));
    // The top byte of an RGB24 pixel is unused and may hold anything, so it is masked off.
    return pixel_to_color(p[sx] & 0xFFFFFF);
}

// Hands out the top-level window's own surface without a new reference and without doing pending
// painting first.
void *win_window_surface(HWND hwnd) {
    Wnd *w = wnd_from(hwnd);
    Wnd *top = w ? wnd_top_level(w) : nullptr;
    return top ? top->surface : nullptr;
}

// Sizes outside 64 to 8192 are ignored. The desktop window follows the new size, while windows
// already open stay where they are.
void win_set_screen_size(int width, int height) {
    if (width < 64 || height < 64 || width > 8192 || height > 8192)
        return;
    g_screen_w = width;
    g_screen_h = height;
    if (g_desktop)
        g_desktop->rect = {0, 0, width, height};
}

// Prints a message on standard error when no backend is active to show it. Line breaks become
// spaces to keep each report on one line, and the text is converted to UTF-8 for the terminal.
void win_headless_report(const char *caption, const char *text) {
    if (backend_active())
        return;
    std::string t = text ? text : "";
    for (char &c : t)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::string cap = caption ? caption : "";
    std::string line =
        ansi_to_utf8(cap.c_str(), (int)cap.size()) + ": " + ansi_to_utf8(t.c_str(), (int)t.size());
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Shows a modal box and runs its own message loop until a button is chosen by a prepared answer,
// the script, a key or the mouse. A loop that ends in any other way gives the default button, so
// the result is always one of the box's buttons.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    win_headless_report(caption ? caption : "Error", text);
    UINT kind = std::min<UINT>(type & MB_TYPEMASK, 5);
    const int *b = k_buttons[kind];
    int nb = b[2] ? 3 : b[1] ? 2 : 1;
    // The default button is counted from 0 in bits 8 to 11. MB_YESNO with MB_DEFBUTTON2 gives
    // index 1 and so IDNO; an index beyond the last button falls back to the first.
    int def_index = (int)((type & MB_DEFMASK) >> 8);
    int def = b[def_index < nb ? def_index : 0];
    auto valid = [&](int a) { return a == b[0] || (nb > 1 && a == b[1]) || (nb > 2 && a == b[2]); };

    // The box is a real window, so that pictures show it and message filters see its messages.
    WNDCLASS wc;
    if (!GetClassInfo(nullptr, "#32770MB", &wc)) {
        std::memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = box_proc;
        // The extra bytes hold the pointer to the BoxState, which box_proc reads at offset 0.
        wc.cbWndExtra = (int)sizeof(LPARAM);
        wc.lpszClassName = "#32770MB";
        RegisterClass(&wc);
    }
    BoxState st{text ? text : "", type, def, 0, 0};
    int w = 320, h = 120;
    int x = (g_screen_w - w) / 2, y = (g_screen_h - h) / 2;
    HWND top_owner = owner ? hwnd_of(wnd_top_level(wnd_from(owner))) : nullptr;
    // Remembered so that only an owner disabled here is enabled again. For a box opened on top of
    // another modal window, the owner stays disabled for that one.
    bool owner_enabled = top_owner && IsWindowEnabled(top_owner);
    HWND box = CreateWindow("#32770MB", caption ? caption : "Error",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME, x, y, w, h, top_owner, nullptr,
                            nullptr, nullptr);
    if (box) {
        // Set before the window is shown, since the first painting already needs the text and the
        // buttons.
        SetWindowLongPtr(box, 0, (LPARAM)&st);
        ShowWindow(box, SW_SHOWNORMAL);
        SetFocus(box);
    }
    if (owner_enabled)
        EnableWindow(top_owner, FALSE);
    int answer = 0;
    for (;;) {
        MSG m;
        // What is queued comes first; an answer is taken once nothing is left.
        bool have = modal_peek(&m);
        if (have && m.message == WM_QUIT) {
            // The quit is posted again so that the program's main loop sees it as well; the box
            // itself closes with the default button.
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (!have) {
            int a = 0;
            // Answers given by test code come before those in the script, and each box takes one.
            if (!g_answers.message_box.empty()) {
                a = g_answers.message_box.front();
                g_answers.message_box.pop_front();
            } else if (!script_take_answer(&a)) {
                a = 0;
            }
            if (a) {
                // An answer the box has no button for, such as IDYES on an OK box, turns into the
                // default button.
                answer = valid(a) ? a : def;
                break;
            }
            // Without this a script that goes on to a menu would act on a window the box has
            // disabled. The event stays in the script and runs after the box has closed.
            if (script_leaves_box()) {
                answer = def;
                break;
            }
            if (!modal_get(&m))
                break;
        }
        // A message the filter has dealt with goes no further, so a hook can take keys before the
        // box does.
        if (CallMsgFilter(&m, MSGF_DIALOGBOX))
            continue;
        if (st.answer) {
            answer = st.answer;
            break;
        }
        if (m.message == WM_KEYDOWN && (m.hwnd == box || IsChild(box, m.hwnd))) {
            if (m.wParam == VK_RETURN) {
                answer = def;
                break;
            }
            // Escape chooses Cancel where there is one and OK where that is the sole button.
            // Yes/No and Abort/Retry/Ignore boxes ignore it, because neither has a button that
            // means leaving.
            if (m.wParam == VK_ESCAPE && (nb > 1 || b[0] == IDOK)) {
                bool has_cancel = b[0] == IDCANCEL || b[1] == IDCANCEL || b[2] == IDCANCEL;
                if (has_cancel || nb == 1) {
                    answer = has_cancel ? IDCANCEL : IDOK;
                    break;
                }
            }
            continue;
        }
        if (m.message == WM_CHAR && (m.hwnd == box || IsChild(box, m.hwnd))) {
            int found = 0;
            for (int i = 0; i < nb; ++i) {
                const char *t = std::strchr(k_button_text[b[i]], '&');
                // Setting bit 0x20 puts both letters in lower case: Y is 0x59 and becomes 0x79,
                // the same as y.
                if (t && (t[1] | 0x20) == ((char)m.wParam | 0x20))
                    found = b[i];
            }
            if (found) {
                answer = found;
                break;
            }
            continue;
        }
        // Keyboard messages left over here, including those for other windows, are dropped so that
        // typing cannot get past the open box.
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
            continue;
        DispatchMessage(&m);
        if (st.answer) {
            answer = st.answer;
            break;
        }
    }
    if (!answer)
        answer = def;
    // The owner is enabled before the box is destroyed, because a disabled window cannot take over
    // the activation and it could go to some other window.
    if (owner_enabled && IsWindow(top_owner))
        EnableWindow(top_owner, TRUE);
    if (box && IsWindow(box))
        DestroyWindow(box);
    if (top_owner && IsWindow(top_owner))
        SetActiveWindow(top_owner);
    // Recorded when the box closes, so a box opened while this one was up comes before it in the
    // list.
    record_message_box(owner, text, caption, type, answer);
    return answer;
}

// Only records the request and reports success; no help viewer is started.
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data) {
    record_help(hwnd, helpFile, command, data);
    return TRUE;
}

} // extern "C"

// ---- Instances of a program ----

BOOL win_instance_running(const char *name) {
    // The descriptors stay open for the life of the process, and that is what holds the locks. The
    // system releases them when the process ends, even after a crash, so a lock file left on disk
    // does not matter.
    static std::map<std::string, int> held; // the locks this process holds, by name
    std::string key = name ? name : "";
    // Opening the file again would give a separate descriptor whose lock conflicts with our own,
    // and the program would take itself for another instance.
    if (held.count(key))
        return FALSE;
    char dir[4096];
    if (key.empty() || ini_windows_dir(dir, sizeof dir) < 0)
        return FALSE;
    std::string path = std::string(dir) + "/" + key + ".LCK";
    // O_CLOEXEC keeps programs started from this one from inheriting the descriptor, which would
    // hold the lock after this process has ended.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return FALSE; // nothing to lock: no other instance can be known either
    // LOCK_NB makes the attempt fail at once instead of waiting for the other instance to end;
    // that failure is the sign that one is running.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return TRUE;
    }
    held[key] = fd;
    return FALSE;
}
