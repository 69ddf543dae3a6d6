// The alert library: the answer queue, the log, and the two ordinals.
#include "alert/alert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#ifdef ALERT_WITH_WINDOWS
#include "win/windows.h"
#include "win/headless.h"
#endif

namespace {

// What an alert or a box says goes to standard error when no window shows it.
void report(const char *caption, const char *text) {
#ifdef ALERT_WITH_WINDOWS
    win_headless_report(caption, text);
#else
    std::string t = text ? text : "";
    // Line breaks become spaces so that each report stays on one line of standard error.
    for (char &c : t)
        if (c == '\r' || c == '\n')
            c = ' ';
    fprintf(stderr, "%s: %s\n", caption ? caption : "", t.c_str());
    fflush(stderr);
#endif
}

// Both ordinals take from the front of this one queue, so answers must be queued in the order the
// alerts and boxes will appear.
std::deque<int16_t> answers;
std::vector<ALERT_RECORD> log_entries;
// Set by the first read of the environment and also by alert_reset; once set, the variable is not
// looked at again.
bool env_read = false;

// Splits the variable at its commas and queues each part that starts with a number in the int16_t
// range. "1,,70000,2x" queues 1 and 2: the empty part has no digits, 70000 is out of range, and
// strtol stops at the x after reading 2.
void read_env() {
    if (env_read)
        return;
    env_read = true;
    const char *s = getenv("MIRVO_ALERT_ANSWERS");
    if (!s)
        return;
    std::string text(s);
    size_t pos = 0;
    // pos equals the size when the text is empty or ends in a comma; substr then gives an empty
    // part, which is skipped.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char *end = nullptr;
        long v = strtol(part.c_str(), &end, 10);
        if (end != part.c_str() && v >= -32768 && v <= 32767)
            answers.push_back(static_cast<int16_t>(v));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
}

// Answers false and leaves *answer unset when the queue is empty, so the caller must then find an
// answer of its own.
bool take(int16_t *answer) {
    read_env();
    if (answers.empty())
        return false;
    *answer = answers.front();
    answers.pop_front();
    return true;
}

// Cuts the text to size - 1 characters and ends it with a zero; a null source gives an empty
// string. size must be at least 1, or size - 1 wraps around.
void copy(char *out, size_t size, const char *in) {
    size_t n = in ? strnlen(in, size - 1) : 0;
    if (n)
        memcpy(out, in, n);
    out[n] = 0;
}

#ifdef ALERT_WITH_WINDOWS

// The alert window: the icon, the lines of text and the buttons, drawn by
// itself; a click on a button, Return (the default button) or the first
// letter of a label answers.
const char kAlertClass[] = "LMAlert";
const int kButtonW = 72, kButtonH = 24, kMargin = 12, kLineH = 18;

// State of one alert, shared by run_alert and alert_proc. layout fills the rectangles and the
// size, which painting and hit testing then read, so it has to run before the window is created.
struct AlertBox {
    std::vector<std::string> lines;
    std::string labels[ALERT_LABELS];
    int count = 1;
    int default_button = 0;
    int icon = 0;
    // The 1-based button pressed; 0 means none yet and keeps the loop in run_alert going.
    int answer = 0;
    RECT buttons[ALERT_LABELS] = {};
    int width = 0, height = 0;
};
// The alert whose window is up, or null. alert_proc finds its state only here; run_alert saves the
// previous value and puts it back, so one alert can open above another.
AlertBox *current = nullptr;

// Splits the text at its line feeds; "&&" is shown as one '&'.
std::vector<std::string> split_lines(const char *text) {
    // Starting with one empty line keeps back() valid and gives an empty text one line.
    std::vector<std::string> lines(1);
    // For "&&" the append takes the first '&' and steps onto the second, which the loop's own step
    // then passes; a single '&' is kept.
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '\n')
            lines.emplace_back();
        else if (p[0] == '&' && p[1] == '&')
            lines.back() += *p++;
        else
            lines.back() += *p;
    }
    return lines;
}

void layout(AlertBox &b, HDC dc) {
    // WM_PAINT computes the same text position again; change both together, or the measured width
    // no longer fits the drawn text.
    int text_x = b.icon ? kMargin + 32 + kMargin : kMargin + 4;
    int text_w = 0;
    for (const std::string &l : b.lines)
        text_w = std::max<int>(text_w, LOWORD(GetTextExtent(dc, l.c_str(), static_cast<int>(l.size()))));
    int bw[ALERT_LABELS] = {};
    int total = 0;
    for (int i = 0; i < b.count; i++) {
        int w = LOWORD(GetTextExtent(dc, b.labels[i].c_str(), static_cast<int>(b.labels[i].size()))) + 16;
        bw[i] = std::max(kButtonW, w);
        total += bw[i] + (i ? kMargin : 0);
    }
    b.width = std::max({240, text_x + text_w + kMargin, total + 2 * kMargin});
    int text_h = static_cast<int>(b.lines.size()) * kLineH;
    b.height = kMargin + std::max(b.icon ? 32 : 0, text_h) + kMargin + kButtonH + kMargin;
    int x = (b.width - total) / 2;
    for (int i = 0; i < b.count; i++) {
        b.buttons[i] = {x, b.height - kMargin - kButtonH, x + bw[i], b.height - kMargin};
        x += bw[i] + kMargin;
    }
}

void fill(HDC dc, RECT r, int color) {
    FillRect(dc, &r, GetSysColorBrush(color));
}

// A push button as the system draws it: the black frame without its
// corners (doubled for the default button), the grey face, a white edge at
// the top and left and a dark one at the bottom and right.
void draw_button(HDC dc, const RECT &r, bool is_default) {
    int f = is_default ? 2 : 1;
    // The fills overlap, so their order matters: the face goes first, then the frame over its rim,
    // then the edges inside the frame.
    fill(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_BTNFACE);
    fill(dc, {r.left + 1, r.top, r.right - 1, r.top + f}, COLOR_WINDOWFRAME);
    fill(dc, {r.left + 1, r.bottom - f, r.right - 1, r.bottom}, COLOR_WINDOWFRAME);
    fill(dc, {r.left, r.top + 1, r.left + f, r.bottom - 1}, COLOR_WINDOWFRAME);
    fill(dc, {r.right - f, r.top + 1, r.right, r.bottom - 1}, COLOR_WINDOWFRAME);
    RECT in = {r.left + f, r.top + f, r.right - f, r.bottom - f};
    fill(dc, {in.left, in.top, in.right, in.top + 1}, COLOR_BTNHIGHLIGHT);
    fill(dc, {in.left, in.top, in.left + 1, in.bottom}, COLOR_BTNHIGHLIGHT);
    // Drawn after the white edges, so the dark ones win where they meet at the bottom left and top
    // right.
    fill(dc, {in.left, in.bottom - 2, in.right, in.bottom}, COLOR_BTNSHADOW);
    fill(dc, {in.right - 2, in.top, in.right, in.bottom}, COLOR_BTNSHADOW);
}

// The handlers only store an answer; they never close the window. run_alert sees the answer once
// the message has been dispatched and takes the window down itself.
LRESULT alert_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    AlertBox *b = current;
    if (!b)
        return DefWindowProc(hwnd, message, word, lparam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT all = {0, 0, b->width, b->height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        // Indexed by the icon number; entry 0 only fills the place of "no icon".
        static const LPCSTR icons[4] = {nullptr, IDI_EXCLAMATION, IDI_QUESTION, IDI_HAND};
        if (b->icon >= 1 && b->icon <= 3)
            DrawIcon(dc, kMargin, kMargin, LoadIcon(nullptr, icons[b->icon]));
        int text_x = b->icon ? kMargin + 32 + kMargin : kMargin + 4;
        for (size_t i = 0; i < b->lines.size(); i++)
            TextOut(dc, text_x, kMargin + static_cast<int>(i) * kLineH, b->lines[i].c_str(),
                    static_cast<int>(b->lines[i].size()));
        for (int i = 0; i < b->count; i++) {
            const RECT &r = b->buttons[i];
            draw_button(dc, r, i + 1 == b->default_button);
            // Centres the label: on a button from 42 to 114, a label 30 wide starts at (156 - 30)
            // / 2 = 63.
            int tw = LOWORD(GetTextExtent(dc, b->labels[i].c_str(), static_cast<int>(b->labels[i].size())));
            TextOut(dc, (r.left + r.right - tw) / 2, r.top + 4, b->labels[i].c_str(),
                    static_cast<int>(b->labels[i].size()));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // A release outside the buttons leaves the answer at 0, so the alert stays up.
    case WM_LBUTTONUP: {
        POINT p = MAKEPOINT(lparam);
        for (int i = 0; i < b->count; i++)
            if (PtInRect(&b->buttons[i], p))
                b->answer = i + 1;
        return 0;
    }
    case WM_KEYDOWN:
        // A default outside the buttons shown, such as 0 for none, makes Return pick the first
        // button.
        if (word == VK_RETURN)
            b->answer = b->default_button >= 1 && b->default_button <= b->count ? b->default_button : 1;
        return 0;
    case WM_CHAR:
        // Case is ignored. The cast to unsigned char keeps toupper defined for labels that start
        // with a character above 127.
        for (int i = 0; i < b->count; i++)
            if (!b->labels[i].empty() && toupper(static_cast<unsigned char>(b->labels[i][0])) ==
                                             toupper(static_cast<int>(word & 0xFF)))
                b->answer = i + 1;
        return 0;
    // Answers like Return and does not reach DefWindowProc, which would destroy the window while
    // run_alert still uses it.
    case WM_CLOSE:
        b->answer = b->default_button >= 1 && b->default_button <= b->count ? b->default_button : 1;
        return 0;
    default:
        return DefWindowProc(hwnd, message, word, lparam);
    }
}

// Shows the alert window and waits for its answer; 0 when the queue ended
// first (the quit is passed on).
int run_alert(AlertBox &b) {
    // The class is registered by the first alert and found again by later ones. A failure here or
    // in CreateWindow also answers 0, and alert_show then keeps its default answer.
    WNDCLASS wc;
    if (!GetClassInfo(nullptr, kAlertClass, &wc)) {
        WNDCLASS c{};
        c.lpfnWndProc = alert_proc;
        c.lpszClassName = kAlertClass;
        if (!RegisterClass(&c))
            return 0;
    }
    // The window's size depends on text widths, so they are measured on the screen's context
    // before there is a window.
    HDC screen = GetDC(nullptr);
    layout(b, screen);
    ReleaseDC(nullptr, screen);
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    // Read before the box is created and shown, since the box then becomes the active window
    // itself.
    HWND owner = GetActiveWindow();
    AlertBox *outer = current;
    // Set before CreateWindow, which already sends messages to alert_proc.
    current = &b;
    HWND box = CreateWindow(kAlertClass, "Alert", WS_POPUP | WS_CAPTION | WS_DLGFRAME,
                            (desk.right - desk.left - b.width) / 2, (desk.bottom - desk.top - b.height) / 2,
                            b.width, b.height + 24, owner, nullptr, nullptr, nullptr);
    if (!box) {
        current = outer;
        return 0;
    }
    // Only an owner that was enabled is disabled and later enabled again; one already disabled by
    // something else stays that way.
    bool owner_enabled = owner && IsWindowEnabled(owner);
    if (owner_enabled)
        EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOWNORMAL);
    SetFocus(box);
    bool quit = false;
    WPARAM quit_code = 0;
    while (!b.answer) {
        MSG m;
        // What is queued comes first; a scripted answer is taken once
        // nothing is left (a number outside the buttons takes the default).
        int scripted = 0;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && win_take_box_answer(&scripted)) {
            b.answer = scripted >= 1 && scripted <= b.count ? scripted : b.default_button;
            // The default may itself be 0 or too large; the first button then answers, so the
            // result is never 0 on this path.
            if (b.answer < 1 || b.answer > b.count)
                b.answer = 1;
            break;
        }
        if (!GetMessage(&m, nullptr, 0, 0)) {
            quit = true;
            quit_code = m.wParam;
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // The owner is enabled before the box goes, because a disabled window cannot become active
    // when the box is destroyed.
    if (owner_enabled)
        EnableWindow(owner, TRUE);
    DestroyWindow(box);
    // Put back only after DestroyWindow, so that the messages it sends still find this box's
    // state.
    current = outer;
    // GetMessage has removed the quit message, so it is posted again for the caller's own message
    // loop.
    if (quit)
        PostQuitMessage(static_cast<int>(quit_code));
    return b.answer;
}

#endif

} // namespace

extern "C" {

// A queued answer comes first, then the window's where there is one, then the default button. The
// record is logged only once the answer is known, so an alert opened while this one waits is
// logged ahead of it.
int16_t alert_show(int16_t icon, const char *text, int16_t labels, int16_t default_button, const char *label1,
                   const char *label2, const char *label3) {
    ALERT_RECORD r{};
    r.kind = 2;
    r.icon = icon;
    copy(r.text, sizeof r.text, text);
    r.labels = labels;
    r.default_button = default_button;
    const char *ls[ALERT_LABELS] = {label1, label2, label3};
    for (int i = 0; i < ALERT_LABELS; i++)
        copy(r.label[i], sizeof r.label[i], ls[i]);
    // Buttons shown: one at least, three at most.
    int16_t shown =
        labels < 1 ? int16_t{1} : (labels > int16_t{ALERT_LABELS} ? int16_t{ALERT_LABELS} : labels);
    report("Alert", r.text);
    int16_t answer;
    if (!take(&answer)) {
        answer = default_button >= 1 && default_button <= shown ? default_button : 1;
#ifdef ALERT_WITH_WINDOWS
        AlertBox b;
        // The window gets the whole text, while the record holds at most 512 characters of it; the
        // labels are the record's copies, cut at 64.
        b.lines = split_lines(text);
        for (int i = 0; i < shown; i++)
            b.labels[i] = r.label[i];
        b.count = shown;
        b.default_button = default_button;
        b.icon = icon;
        int chosen = run_alert(b);
        if (chosen)
            answer = static_cast<int16_t>(chosen);
#endif
    }
    // Brings a queued answer into range: with two buttons shown, 9 becomes 2 and 0 or -4 becomes
    // 1.
    if (answer < 1 || answer > shown)
        answer = answer < 1 ? 1 : shown;
    r.answer = answer;
    log_entries.push_back(r);
    return answer;
}

// Unlike in alert_show, a queued answer is returned as it stands, without a check against the
// buttons the style asks for.
int16_t alert_message_box(HWND owner, const char *text, const char *title, uint16_t style) {
    ALERT_RECORD r{};
    r.kind = 4;
    copy(r.text, sizeof r.text, text);
    copy(r.title, sizeof r.title, title);
    r.style = style;
    int16_t answer;
    if (take(&answer)) {
        report(title ? title : "Error", text);
    } else {
#ifdef ALERT_WITH_WINDOWS
        answer = static_cast<int16_t>(MessageBox(owner, text, title, style));
#else
        report(title ? title : "Error", text);
        (void)owner;
        // Without a window system: the default button of the box's kind.
        static const int16_t first[6] = {1, 1, 3, 6, 6, 4}; // IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY
        // All three tables are indexed by the box's kind; a kind with fewer buttons repeats its
        // last one, as 7 does for kind 4 in the second and third.
        static const int16_t second[6] = {1, 2, 4, 7, 7, 2};
        static const int16_t third[6] = {1, 2, 5, 2, 7, 2};
        // The low four bits give the kind and bits 8 to 11 the default button. Style 0x0103 is
        // kind 3 with def 1, so second[3] answers 7; kinds above 5 count as a plain OK box.
        int kind = style & 0x0F;
        int def = (style >> 8) & 0x0F;
        if (kind > 5)
            kind = 0;
        answer = def == 1 ? second[kind] : (def == 2 ? third[kind] : first[kind]);
#endif
    }
    r.answer = answer;
    log_entries.push_back(r);
    return answer;
}

// The environment is read first so that its answers stay ahead of the one added here.
void alert_answer(int16_t answer) {
    read_env();
    answers.push_back(answer);
}

void alert_reset(void) {
    answers.clear();
    log_entries.clear();
    // Keeps the environment's answers from coming back after a reset; a reset before the first
    // alert drops them altogether.
    env_read = true;
}

int alert_log_count(void) {
    return static_cast<int>(log_entries.size());
}

// Answers null for an index outside the log. The pointer holds only until the next alert or box is
// logged or the log is reset, since the vector may move its records.
const ALERT_RECORD *alert_log_get(int index) {
    if (index < 0 || index >= static_cast<int>(log_entries.size()))
        return nullptr;
    return &log_entries[index];
}

} // extern "C"
