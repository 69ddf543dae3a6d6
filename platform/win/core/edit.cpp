// The edit control: single-line fields with a limit, a selection, the
// modify flag, password and OEM conversion, automatic horizontal scrolling;
// multi-line text with lines ended by CR LF.
#include "controls.h"

#include "win/windows.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

// Pixels kept free at the left and right of the text. Caret placement, hit testing and painting
// share this value, so a change in one place alone would put the caret beside the drawn
// characters.
const int k_margin = 2;
const int k_default_limit = 30000;

// Per-window state attached through ctl_set_state. Anchor, caret and undo_caret are byte offsets,
// and anchor and caret must stay within 0 and text.size(), because the handlers pass them to
// substr and index with them unchecked.
struct EditState : CtlState {
    std::string text;
    // Either one may be the larger; equal values mean that nothing is selected. Extending a
    // selection moves the caret and leaves the anchor.
    int anchor = 0, caret = 0; // the selection runs between them
    // Counted in bytes, so a CR LF line break uses up two.
    int limit = k_default_limit;
    bool modified = false;
    // Zero shows the text as it is; another value is drawn in place of each byte.
    char password = 0;
    int scroll_x = 0;   // pixels scrolled to the left (single line)
    int first_line = 0; // multi-line: the top line shown
    bool focus = false;
    bool tracking = false;
    bool readonly = false;
    // One level of undo: the text and caret from before the last replacement.
    std::string undo_text;
    int undo_caret = 0;
    bool can_undo = false;
};

// Creates the state on first use, so it does not matter which message reaches the window first.
// The password and read-only styles are read just this once; later changes come through
// EM_SETPASSWORDCHAR and EM_SETREADONLY.
EditState *edit(HWND hwnd) {
    CtlState *s = ctl_state(hwnd);
    if (!s) {
        auto st = std::make_unique<EditState>();
        DWORD style = ctl_style(hwnd);
        st->password = (style & ES_PASSWORD) ? '*' : 0;
        st->readonly = (style & ES_READONLY) != 0;
        // Ownership moves away here, so the pointer has to be fetched again.
        ctl_set_state(hwnd, std::move(st));
        s = ctl_state(hwnd);
    }
    return static_cast<EditState *>(s);
}

bool multiline(HWND hwnd) {
    return (ctl_style(hwnd) & ES_MULTILINE) != 0;
}

// Copies the text into the window's title. Code that assigns st->text must call this afterwards,
// or the two drift apart.
void sync_title(HWND hwnd, EditState *st) {
    if (Wnd *w = wnd_from(hwnd))
        w->title = st->text;
}

int sel_start(const EditState *st) {
    return std::min(st->anchor, st->caret);
}
int sel_end(const EditState *st) {
    return std::max(st->anchor, st->caret);
}

// Line starts of a multi-line text (offsets of the first character of each line).
std::vector<int> line_starts(const std::string &t) {
    // Starting with 0 gives even an empty text one line, so callers may index the result with a
    // line from line_of. "ab\r\ncd" gives 0 and 4; a final line feed adds an empty last line that
    // starts at t.size().
    std::vector<int> out{0};
    for (size_t i = 0; i + 1 < t.size() + 1; ++i)
        if (t[i] == '\n')
            out.push_back((int)i + 1);
    return out;
}

int line_of(const std::string &t, int pos) {
    std::vector<int> ls = line_starts(t);
    int line = 0;
    for (size_t i = 0; i < ls.size(); ++i)
        if (ls[i] <= pos)
            line = (int)i;
    return line;
}

// Counts up to the line break or the end of the text, leaving the break out. A start equal to
// t.size() is allowed and gives 0.
int line_length(const std::string &t, int start) {
    int n = 0;
    while (start + n < (int)t.size() && t[(size_t)(start + n)] != '\r' && t[(size_t)(start + n)] != '\n')
        ++n;
    return n;
}

// The mask has the same length as the input, so offsets into the shown string are also offsets
// into the text.
std::string shown(const EditState *st, const std::string &s) {
    return st->password ? std::string(s.size(), st->password) : s;
}

int text_width(HWND hwnd, const std::string &s) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = ctl_select_font(hwnd, hdc);
    SIZE sz{};
    GetTextExtentPoint(hdc, s.c_str(), (int)s.size(), &sz);
    // The control's font must be out of the device context before that is released.
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return sz.cx;
}

int line_height(HWND hwnd) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = ctl_select_font(hwnd, hdc);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    // At least 1, since callers divide by the result.
    return std::max<int>(tm.tmHeight, 1);
}

// Caret position in client coordinates.
POINT caret_point(HWND hwnd, EditState *st) {
    if (multiline(hwnd)) {
        int line = line_of(st->text, st->caret);
        int start = line_starts(st->text)[(size_t)line];
        int x = text_width(hwnd, st->text.substr((size_t)start, (size_t)(st->caret - start)));
        // A multi-line field scrolls by whole lines only, so scroll_x plays no part here.
        return POINT{k_margin + x, (line - st->first_line) * line_height(hwnd)};
    }
    int x = text_width(hwnd, shown(st, st->text.substr(0, (size_t)st->caret)));
    RECT r;
    GetClientRect(hwnd, &r);
    // Centres the line vertically with the same formula as paint_edit; the two must agree or the
    // caret leaves the text line.
    int y = std::max(0, (r.bottom - line_height(hwnd)) / 2);
    return POINT{k_margin + x - st->scroll_x, y};
}

void keep_caret_visible(HWND hwnd, EditState *st) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (multiline(hwnd)) {
        int lh = line_height(hwnd);
        int rows = std::max(1, r.bottom / lh);
        int line = line_of(st->text, st->caret);
        if (line < st->first_line)
            st->first_line = line;
        else if (line >= st->first_line + rows)
            st->first_line = line - rows + 1;
        return;
    }
    int x = text_width(hwnd, shown(st, st->text.substr(0, (size_t)st->caret)));
    int width = std::max(1, r.right - 2 * k_margin);
    // Scrolls a quarter of the width further than needed, so that typing on does not scroll at
    // each character. With width 100, scroll_x 0 and x 130, scroll_x becomes 55 and the caret
    // stands at 75.
    if (x - st->scroll_x > width)
        st->scroll_x = x - width + width / 4;
    // The same going left: with width 100, scroll_x 55 and x 40, scroll_x becomes 15 and the caret
    // stands at 25.
    if (x < st->scroll_x)
        st->scroll_x = std::max(0, x - width / 4);
    if (st->scroll_x < 0)
        st->scroll_x = 0;
}

void update_caret(HWND hwnd, EditState *st) {
    // Scrolling comes first, because caret_point works from first_line and scroll_x.
    keep_caret_visible(hwnd, st);
    // The system caret is shared between windows, so it is moved only while this field has the
    // focus.
    if (st->focus) {
        POINT p = caret_point(hwnd, st);
        SetCaretPos(p.x, p.y);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Finds the character boundary nearest to x, with x measured from the start of the run. If the
// first two characters are 8 pixels wide each, the midpoints are 4 and 12: x 3 gives start, x 5
// gives start + 1. Beyond the last midpoint the result is start + count.
int pos_from_x(HWND hwnd, EditState *st, int start, int count, int x) {
    std::string s = shown(st, st->text.substr((size_t)start, (size_t)count));
    int best = 0;
    for (int i = 1; i <= count; ++i) {
        int w = text_width(hwnd, s.substr(0, (size_t)i));
        int wp = text_width(hwnd, s.substr(0, (size_t)(i - 1)));
        if (x >= (w + wp) / 2)
            best = i;
        else
            break;
    }
    return start + best;
}

int pos_from_point(HWND hwnd, EditState *st, POINT p) {
    if (multiline(hwnd)) {
        std::vector<int> ls = line_starts(st->text);
        // Points above or below the text, as a captured mouse can deliver, fall on the first or
        // last line.
        int line = std::clamp(st->first_line + p.y / line_height(hwnd), 0, (int)ls.size() - 1);
        int start = ls[(size_t)line];
        return pos_from_x(hwnd, st, start, line_length(st->text, start), p.x - k_margin);
    }
    // Adding scroll_x undoes the subtraction in caret_point.
    return pos_from_x(hwnd, st, 0, (int)st->text.size(), p.x - k_margin + st->scroll_x);
}

// The parent may destroy the control while it handles EN_UPDATE, hence the test before the second
// notification.
void changed(HWND hwnd) {
    ctl_notify(hwnd, EN_UPDATE);
    if (IsWindow(hwnd))
        ctl_notify(hwnd, EN_CHANGE);
}

// Converts typed characters as the style asks.
std::string convert_input(HWND hwnd, std::string s) {
    DWORD style = ctl_style(hwnd);
    for (char &c : s)
        c = (style & ES_UPPERCASE) ? ctl_upper(c) : (style & ES_LOWERCASE) ? ctl_lower(c) : c;
    // The text goes to the OEM set and back, so a character without an OEM counterpart comes out
    // as its substitute. Both conversions work byte for byte, which is why the buffers have the
    // size of s.
    if (style & ES_OEMCONVERT) {
        // Only what the OEM character set holds survives.
        std::string oem(s.size(), '\0'), back(s.size(), '\0');
        AnsiToOemBuff(s.c_str(), oem.data(), (UINT)s.size());
        OemToAnsiBuff(oem.c_str(), back.data(), (UINT)s.size());
        s = back;
    }
    return s;
}

// Replaces the selection with s (already converted); false when nothing fits.
bool replace_sel(HWND hwnd, EditState *st, std::string s, bool typed) {
    if (!multiline(hwnd)) {
        // A single line holds no line breaks.
        size_t cut = s.find_first_of("\r\n");
        if (cut != std::string::npos)
            s.resize(cut);
    }
    // From here on the work is done on copies; st stays unchanged until the result is known to be
    // accepted.
    int a = sel_start(st), b = sel_end(st);
    // The selected bytes are about to go, so they count as free. With limit 10, a text of 8 and 3
    // selected, room is 10 - 5 = 5.
    int room = st->limit - ((int)st->text.size() - (b - a));
    bool full = false;
    if ((int)s.size() > room) {
        // Room is negative when EM_LIMITTEXT has set a limit below the present length; then
        // nothing is inserted.
        s.resize((size_t)std::max(0, room));
        full = true;
    }
    std::string next = st->text.substr(0, (size_t)a) + s + st->text.substr((size_t)b);
    if (typed && !multiline(hwnd) && !(ctl_style(hwnd) & ES_AUTOHSCROLL)) {
        // Without automatic scrolling the text ends at the field's right edge.
        RECT r;
        GetClientRect(hwnd, &r);
        // Drops characters from the end of the insertion until the whole text fits. It stops once
        // s is empty, so text that was already too wide is not shortened.
        while (!s.empty() && text_width(hwnd, shown(st, next)) > r.right - 2 * k_margin) {
            s.pop_back();
            next = st->text.substr(0, (size_t)a) + s + st->text.substr((size_t)b);
            full = true;
        }
    }
    if (full) {
        MessageBeep(0);
        ctl_notify(hwnd, EN_MAXTEXT);
        // The parent may have destroyed the window during the notification, and st must not be
        // used after that.
        if (!IsWindow(hwnd))
            return false;
    }
    // Nothing to insert and nothing to delete: the undo copy and the modify flag keep their
    // values. An empty s with a selection goes on and deletes it, which the cut, clear and delete
    // handlers rely on.
    if (s.empty() && a == b)
        return false;
    // Must be saved before the text is overwritten.
    st->undo_text = st->text;
    st->undo_caret = st->caret;
    st->can_undo = true;
    st->text = next;
    st->anchor = st->caret = a + (int)s.size();
    st->modified = true;
    sync_title(hwnd, st);
    update_caret(hwnd, st);
    // Comes last, as the parent's handler can call back into the control and should find text,
    // title and caret already in step; st is not touched afterwards.
    changed(hwnd);
    return true;
}

void set_sel(HWND hwnd, EditState *st, int start, int end) {
    int n = (int)st->text.size();
    if (start < 0) {
        // No selection: the caret stays where it is.
        st->anchor = st->caret;
    } else {
        // A negative end means the end of the text, so 0 and -1 select everything and leave the
        // caret at the end.
        if (end < 0 || end > n)
            end = n;
        st->anchor = std::min(start, n);
        st->caret = std::min(end, n);
    }
    update_caret(hwnd, st);
}

bool clipboard_text(std::string *out) {
    if (!OpenClipboard(nullptr))
        return false;
    HANDLE h = GetClipboardData(CF_TEXT);
    bool ok = false;
    if (h) {
        const char *p = (const char *)GlobalLock(h);
        if (p) {
            // The block's size bounds the search for the terminator, so a block without one is not
            // read past its end.
            DWORD size = GlobalSize(h);
            *out = std::string(p, strnlen(p, size));
            ok = true;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return ok;
}

void copy_selection(HWND hwnd, EditState *st) {
    // A masked text is not put on the clipboard.
    if (st->password)
        return;
    std::string s = st->text.substr((size_t)sel_start(st), (size_t)(sel_end(st) - sel_start(st)));
    if (s.empty())
        return;
    // CF_TEXT data ends with a zero byte, hence the extra one.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, s.size() + 1);
    if (!h)
        return;
    char *p = (char *)GlobalLock(h);
    std::memcpy(p, s.c_str(), s.size() + 1);
    GlobalUnlock(h);
    if (OpenClipboard(hwnd)) {
        EmptyClipboard();
        // The clipboard now owns the block, so it is freed here only when the clipboard could not
        // be opened.
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    } else {
        GlobalFree(h);
    }
}

// Punctuation counts as part of a word: "foo.bar" is a single one.
bool is_word_char(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

void paint_edit(HWND hwnd, HDC hdc) {
    EditState *st = edit(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH bg = ctl_color(hwnd, hdc, CTLCOLOR_EDIT);
    FillRect(hdc, &r, bg);
    HGDIOBJ oldf = ctl_select_font(hwnd, hdc);
    bool enabled = IsWindowEnabled(hwnd);
    if (!enabled)
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    // Read back after ctl_color and the disabled colour have been applied, so that unselected runs
    // return to these colours after a highlighted one.
    COLORREF fg = GetTextColor(hdc);
    COLORREF back = GetBkColor(hdc);
    int lh = line_height(hwnd);
    bool show_sel = st->focus || (ctl_style(hwnd) & ES_NOHIDESEL);
    int a = sel_start(st), b = sel_end(st);
    auto draw_run = [&](int x, int y, int start, int count) {
        // Three runs: before, inside and after the selection.
        std::string s = shown(st, st->text.substr((size_t)start, (size_t)count));
        // Cut points relative to the run. With start 10, count 8 and a selection from 12 to 15
        // they are 0, 2, 5 and 8. If the line lies outside the selection, both middle cuts clamp
        // to the same end and the middle run is empty.
        int cuts[4] = {0, std::clamp(a - start, 0, count), std::clamp(b - start, 0, count), count};
        for (int k = 0; k < 3; ++k) {
            int n = cuts[k + 1] - cuts[k];
            if (n <= 0)
                continue;
            std::string part = s.substr((size_t)cuts[k], (size_t)n);
            int px = x + text_width(hwnd, s.substr(0, (size_t)cuts[k]));
            bool sel = k == 1 && show_sel;
            SetBkMode(hdc, sel ? OPAQUE : TRANSPARENT);
            SetTextColor(hdc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
            SetBkColor(hdc, sel ? GetSysColor(COLOR_HIGHLIGHT) : back);
            TextOut(hdc, px, y, part.c_str(), (int)part.size());
        }
    };
    if (multiline(hwnd)) {
        std::vector<int> ls = line_starts(st->text);
        for (size_t i = (size_t)st->first_line; i < ls.size(); ++i) {
            int y = ((int)i - st->first_line) * lh;
            if (y > r.bottom)
                break;
            draw_run(k_margin, y, ls[i], line_length(st->text, ls[i]));
        }
    } else {
        int y = std::max(0, (r.bottom - lh) / 2);
        // The low two bits of the style hold the alignment: left, centre or right.
        UINT align = ctl_style(hwnd) & 3;
        int x = k_margin - st->scroll_x;
        if (align != ES_LEFT) {
            int w = text_width(hwnd, shown(st, st->text));
            int room = r.right - 2 * k_margin;
            // Alignment applies only while the text fits; a wider one keeps the scrolled position.
            // With room 100 and w 40, the text moves right by 60 when right-aligned and by 30 when
            // centred.
            if (w < room)
                x = k_margin + (align == ES_RIGHT ? room - w : (room - w) / 2);
        }
        draw_run(x, y, 0, (int)st->text.size());
    }
    SelectObject(hdc, oldf);
}

} // namespace

// Keys, clipboard messages and EM_REPLACESEL change the text through replace_sel, which handles
// the limit, undo, title and notifications. WM_CREATE, WM_SETTEXT and undo assign the text
// themselves and have to do their own share of that.
LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    EditState *st = edit(hwnd);
    bool ml = multiline(hwnd);
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCT *cs = (const CREATESTRUCT *)lp;
        st->text = cs && cs->lpszName ? cs->lpszName : "";
        if ((int)st->text.size() > st->limit)
            st->text.resize((size_t)st->limit);
        sync_title(hwnd, st);
        return 0;
    }
    case WM_GETDLGCODE: {
        // A multi-line field keeps Return when it asks for it.
        const MSG *m = (const MSG *)lp;
        // The dialog manager passes the message it is asking about in lParam, which may be null.
        // Only a Return key press is claimed.
        bool want_return = ml && (ctl_style(hwnd) & ES_WANTRETURN) && m && m->message == WM_KEYDOWN &&
                           m->wParam == VK_RETURN;
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (want_return ? DLGC_WANTALLKEYS : 0);
    }
    case WM_SETTEXT: {
        std::string s = lp ? (const char *)lp : "";
        if (!ml) {
            size_t cut = s.find_first_of("\r\n");
            if (cut != std::string::npos)
                s.resize(cut);
        }
        // Cut without a beep or EN_MAXTEXT, unlike an insertion.
        if ((int)s.size() > st->limit)
            s.resize((size_t)st->limit);
        st->text = s;
        // The old offsets could lie beyond the new text, so they are reset before update_caret
        // uses them.
        st->anchor = st->caret = 0;
        st->scroll_x = 0;
        st->first_line = 0;
        st->modified = false;
        st->can_undo = false;
        sync_title(hwnd, st);
        update_caret(hwnd, st);
        changed(hwnd);
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        sync_title(hwnd, st);
        return DefWindowProc(hwnd, msg, wp, lp);
    case WM_SETFONT:
        st->font = (HFONT)wp;
        if (st->focus) {
            // The caret's height follows the font, so it is created anew; a new caret starts
            // hidden and needs ShowCaret.
            CreateCaret(hwnd, nullptr, 1, line_height(hwnd));
            ShowCaret(hwnd);
        }
        update_caret(hwnd, st);
        return 0;
    case WM_GETFONT:
        return (LRESULT)st->font;
    case EM_GETSEL:
        return MAKELONG(sel_start(st), sel_end(st));
    case EM_SETSEL:
        // The words are read as signed, so that 0xFFFF reaches set_sel as -1.
        set_sel(hwnd, st, (int16_t)LOWORD(lp), (int16_t)HIWORD(lp));
        return 0;
    case EM_REPLACESEL:
        // Inserted as given, without case or OEM conversion, and not held to the width of the
        // field; the limit still applies.
        replace_sel(hwnd, st, lp ? (const char *)lp : "", false);
        return 0;
    case EM_LIMITTEXT:
        // Zero brings back the default. Text already longer than the new limit is kept.
        st->limit = wp ? (int)std::min<WPARAM>(wp, 0xFFFF) : k_default_limit;
        return 0;
    case EM_GETMODIFY:
        return st->modified;
    case EM_SETMODIFY:
        st->modified = wp != 0;
        return 0;
    case EM_SETPASSWORDCHAR:
        st->password = (char)wp;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case EM_GETPASSWORDCHAR:
        return (BYTE)st->password;
    case EM_SETREADONLY:
        st->readonly = wp != 0;
        return TRUE;
    case EM_CANUNDO:
        return st->can_undo;
    case EM_EMPTYUNDOBUFFER:
        st->can_undo = false;
        return 0;
    case EM_UNDO:
    case WM_UNDO:
        if (!st->can_undo)
            return FALSE;
        // The swap keeps the undone text, so a second undo brings it back. After typing "c" behind
        // "ab", undo shows "ab" and the next one "abc".
        std::swap(st->text, st->undo_text);
        // The saved caret belongs to the other text and may lie past the end of this one.
        st->anchor = st->caret = std::min(st->undo_caret, (int)st->text.size());
        sync_title(hwnd, st);
        update_caret(hwnd, st);
        changed(hwnd);
        return TRUE;
    case EM_GETLINECOUNT:
        return ml ? (LRESULT)line_starts(st->text).size() : 1;
    case EM_LINEINDEX: {
        std::vector<int> ls = line_starts(st->text);
        // A negative index asks for the line that holds the caret; one past the last line gives
        // -1.
        int line = (int)(int16_t)wp < 0 ? line_of(st->text, st->caret) : (int)wp;
        return line < (int)ls.size() ? ls[(size_t)line] : -1;
    }
    case EM_LINEFROMCHAR:
        return line_of(st->text, (int)(int16_t)wp < 0 ? st->caret : std::min((int)wp, (int)st->text.size()));
    case EM_LINELENGTH: {
        // The parameter is a character offset, not a line number; the length returned is that of
        // the line around it.
        int pos = (int)(int16_t)wp < 0 ? st->caret : std::min((int)wp, (int)st->text.size());
        int start = line_starts(st->text)[(size_t)line_of(st->text, pos)];
        return line_length(st->text, start);
    }
    case EM_GETLINE: {
        // lParam: the buffer, its first word the size.
        char *out = (char *)lp;
        if (!out)
            return 0;
        // Low byte first: 0x50 0x00 means 80. It has to be read before the copy below overwrites
        // it.
        int size = (uint8_t)out[0] | ((uint8_t)out[1] << 8);
        std::vector<int> ls = line_starts(st->text);
        if (wp >= ls.size())
            return 0;
        int start = ls[wp];
        int n = std::min(line_length(st->text, start), size);
        std::memcpy(out, st->text.data() + start, (size_t)n);
        // No terminator is written; the caller has to use the returned count.
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return st->first_line;
    case EM_LINESCROLL:
        st->first_line =
            std::clamp(st->first_line + (int)(int16_t)LOWORD(lp), 0, (int)line_starts(st->text).size() - 1);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_GETRECT: {
        LPRECT r = (LPRECT)lp;
        if (r) {
            GetClientRect(hwnd, r);
            InflateRect(r, -k_margin, 0);
        }
        return 0;
    }
    case WM_CUT:
        if (st->readonly)
            return 0;
        // The copy must come first, since replace_sel deletes the selection.
        copy_selection(hwnd, st);
        replace_sel(hwnd, st, "", false);
        return 0;
    case WM_COPY:
        copy_selection(hwnd, st);
        return 0;
    case WM_CLEAR:
        if (!st->readonly)
            replace_sel(hwnd, st, "", false);
        return 0;
    case WM_PASTE: {
        std::string s;
        if (!st->readonly && clipboard_text(&s))
            replace_sel(hwnd, st, convert_input(hwnd, s), true);
        return 0;
    }
    case WM_SETFOCUS:
        // The flag and the caret must both exist before update_caret, which positions the caret
        // only when focus is set.
        st->focus = true;
        CreateCaret(hwnd, nullptr, 1, line_height(hwnd));
        update_caret(hwnd, st);
        ShowCaret(hwnd);
        ctl_notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        ctl_notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        st->caret = pos_from_point(hwnd, st, MAKEPOINT(lp));
        // With Shift held the anchor stays, so the click extends the selection.
        if (!(wp & MK_SHIFT))
            st->anchor = st->caret;
        st->tracking = true;
        // Capture keeps the mouse moves coming when the drag leaves the window.
        SetCapture(hwnd);
        update_caret(hwnd, st);
        return 0;
    case WM_MOUSEMOVE:
        if (st->tracking) {
            st->caret = pos_from_point(hwnd, st, MAKEPOINT(lp));
            update_caret(hwnd, st);
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->tracking) {
            st->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        int p = pos_from_point(hwnd, st, MAKEPOINT(lp));
        int a = p, b = p;
        // Grows both ways from the clicked offset. In "one two" offset 5 selects 4 to 7, and
        // offset 3, just before the blank, selects "one".
        while (a > 0 && is_word_char(st->text[(size_t)(a - 1)]))
            --a;
        while (b < (int)st->text.size() && is_word_char(st->text[(size_t)b]))
            ++b;
        st->anchor = a;
        st->caret = b;
        update_caret(hwnd, st);
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        int n = (int)st->text.size();
        int c = st->caret;
        switch (wp) {
        case VK_LEFT:
            // Without Shift an arrow key first collapses the selection to its edge on that side
            // instead of moving on.
            if (!shift && st->anchor != st->caret)
                c = sel_start(st);
            else if (c > 0)
                c -= (c >= 2 && st->text[(size_t)(c - 1)] == '\n' && st->text[(size_t)(c - 2)] == '\r') ? 2
                                                                                                        : 1;
            break;
        case VK_RIGHT:
            if (!shift && st->anchor != st->caret)
                c = sel_end(st);
            else if (c < n)
                c += (st->text[(size_t)c] == '\r' && c + 1 < n && st->text[(size_t)(c + 1)] == '\n') ? 2 : 1;
            break;
        case VK_HOME:
            c = ml && !ctrl ? line_starts(st->text)[(size_t)line_of(st->text, c)] : 0;
            break;
        case VK_END:
            if (ml && !ctrl) {
                int start = line_starts(st->text)[(size_t)line_of(st->text, c)];
                c = start + line_length(st->text, start);
            } else {
                c = n;
            }
            break;
        case VK_UP:
        case VK_DOWN: {
            if (!ml)
                return 0;
            std::vector<int> ls = line_starts(st->text);
            int line = line_of(st->text, c);
            int col = c - ls[(size_t)line];
            int to = line + (wp == VK_UP ? -1 : 1);
            if (to < 0 || to >= (int)ls.size())
                return 0;
            // The column is counted in bytes and cut to the target line: column 10 moving to a
            // line of 4 lands at its end.
            c = ls[(size_t)to] + std::min(col, line_length(st->text, ls[(size_t)to]));
            break;
        }
        case VK_DELETE:
            if (st->readonly)
                return 0;
            if (shift) {
                SendMessage(hwnd, WM_CUT, 0, 0);
                return 0;
            }
            // With no selection, the caret is moved over the next character to select it, and
            // replace_sel deletes that.
            if (st->anchor == st->caret && st->caret < n) {
                st->caret += (st->text[(size_t)st->caret] == '\r' && st->caret + 1 < n) ? 2 : 1;
            }
            replace_sel(hwnd, st, "", false);
            return 0;
        case VK_INSERT:
            if (ctrl)
                SendMessage(hwnd, WM_COPY, 0, 0);
            else if (shift)
                SendMessage(hwnd, WM_PASTE, 0, 0);
            return 0;
        default:
            return 0;
        }
        // Reached only by the keys that move the caret; the others have returned.
        st->caret = c;
        if (!shift)
            st->anchor = c;
        update_caret(hwnd, st);
        return 0;
    }
    case WM_CHAR: {
        // The cast keeps characters above 127 positive, so they pass the control character test
        // below.
        int ch = (int)(BYTE)wp;
        if (st->readonly)
            return 0;
        if (ch == VK_BACK) {
            // Selects the character before the caret. At offset 0 nothing gets selected and
            // replace_sel returns without a change.
            if (st->anchor == st->caret && st->caret > 0)
                st->anchor =
                    st->caret - ((st->caret >= 2 && st->text[(size_t)(st->caret - 1)] == '\n') ? 2 : 1);
            replace_sel(hwnd, st, "", false);
            return 0;
        }
        if (ch == 3) { // Ctrl+C
            SendMessage(hwnd, WM_COPY, 0, 0);
            return 0;
        }
        if (ch == 22) { // Ctrl+V
            SendMessage(hwnd, WM_PASTE, 0, 0);
            return 0;
        }
        if (ch == 24) { // Ctrl+X
            SendMessage(hwnd, WM_CUT, 0, 0);
            return 0;
        }
        if (ch == '\r' && ml) {
            replace_sel(hwnd, st, "\r\n", true);
            return 0;
        }
        if (ch == '\t' && ml) {
            replace_sel(hwnd, st, "\t", true);
            return 0;
        }
        // Drops the remaining control characters, including Return and Tab in a single-line field.
        if (ch < 32 || ch == 127)
            return 0;
        replace_sel(hwnd, st, convert_input(hwnd, std::string(1, (char)ch)), true);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the background as erased, because paint_edit fills the whole client area itself.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paint_edit(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

} // namespace win
