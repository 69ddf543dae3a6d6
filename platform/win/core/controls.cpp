// The predefined control classes and what they share: per-window state,
// notifications, colours and fonts; the button, static and scroll bar
// controls.
#include "controls.h"

#include "win/windows.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace win {

namespace {

// Per-window control state, keyed by the low 16 bits of the window handle. The map is allocated
// once and never deleted, so no static destructor tears it down at exit while other code may still
// look up a control. Each entry is owned here until ctl_set_state replaces it or
// dialog_window_gone erases it.
std::unordered_map<uint16_t, std::unique_ptr<CtlState>> &g_states =
    *new std::unordered_map<uint16_t, std::unique_ptr<CtlState>>;
// True while controls_register_system is inside RegisterClass. A nested call then returns false at
// once instead of registering again without end.
bool g_registering = false;

struct SystemClass {
    const char *name;
    WNDPROC proc;
    UINT style;
    int extra;
    LPCSTR cursor;
};

// Names are compared byte for byte with the key, so callers must pass them exactly as spelled
// here, in capitals. Only the dialog class reserves extra window bytes.
const SystemClass k_classes[] = {
    {"BUTTON", button_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
    {"STATIC", static_proc, CS_PARENTDC, 0, IDC_ARROW},
    {"EDIT", edit_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_IBEAM},
    {"LISTBOX", listbox_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
    {"COMBOBOX", combo_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
    {"SCROLLBAR", scrollbar_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
    {"#32770", dialog_class_proc, CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW},
};

} // namespace

// Registers a single predefined class by name. It returns false for a name outside the table, for
// a nested call and when RegisterClass fails, so false does not by itself mean the name is
// unknown.
bool controls_register_system(const std::string &key) {
    if (g_registering)
        return false;
    const SystemClass *found = nullptr;
    for (const SystemClass &c : k_classes)
        if (key == c.name)
            found = &c;
    if (!found)
        return false;
    g_registering = true;
    WNDCLASS wc{};
    // CS_GLOBALCLASS lets every module create windows of the class, not just the one that
    // registered it.
    wc.style = found->style | CS_GLOBALCLASS;
    wc.lpfnWndProc = found->proc;
    wc.cbWndExtra = found->extra;
    wc.hCursor = LoadCursor(nullptr, found->cursor);
    // No class brush: the button and static procedures answer WM_ERASEBKGND themselves and put
    // down their background while painting, which avoids a flash between erase and paint.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = found->name;
    bool ok = RegisterClass(&wc) != 0;
    g_registering = false;
    return ok;
}

// Returns a borrowed pointer, or null when the window has no state. It dangles once the state is
// replaced or the window is reported gone, so don't keep it across either.
CtlState *ctl_state(HWND hwnd) {
    auto it = g_states.find((uint16_t)(uintptr_t)hwnd);
    return it == g_states.end() ? nullptr : it->second.get();
}

// Takes ownership. A state already stored for this window is destroyed, along with the validity of
// pointers to it.
void ctl_set_state(HWND hwnd, std::unique_ptr<CtlState> st) {
    g_states[(uint16_t)(uintptr_t)hwnd] = std::move(st);
}

// Drops the window's state; a handle without one is ignored. If this were skipped, a later window
// whose handle has the same low word would find the old state.
void dialog_window_gone(HWND hwnd) {
    g_states.erase((uint16_t)(uintptr_t)hwnd);
}

// Sends WM_COMMAND in the 16-bit layout: control id in wParam, window handle in the low word of
// lParam, code in the high word. The parent handles it before this returns and may destroy the
// control, so callers should touch the window with care afterwards.
void ctl_notify(HWND hwnd, int code) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, (WPARAM)(WORD)GetDlgCtrlID(hwnd),
                    MAKELPARAM((WORD)(uintptr_t)hwnd, (WORD)code));
}

// Sets the default colours before asking the parent, so that whatever the parent sets in hdc while
// handling WM_CTLCOLOR wins. A null answer, or no parent, gives the window colour brush. The
// caller doesn't own the brush and must not delete it.
HBRUSH ctl_color(HWND hwnd, HDC hdc, int kind) {
    HWND parent = GetParent(hwnd);
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    HBRUSH b = nullptr;
    if (parent)
        b = (HBRUSH)SendMessage(parent, WM_CTLCOLOR, (WPARAM)hdc, MAKELPARAM((WORD)(uintptr_t)hwnd, kind));
    return b ? b : GetSysColorBrush(COLOR_WINDOW);
}

HFONT ctl_font(HWND hwnd) {
    CtlState *st = ctl_state(hwnd);
    return st ? st->font : nullptr;
}

// Returns the object that was selected before; the caller must select it back before giving up the
// DC. Without a font from WM_SETFONT the system font is used.
HGDIOBJ ctl_select_font(HWND hwnd, HDC hdc) {
    HFONT f = ctl_font(hwnd);
    return SelectObject(hdc, f ? (HGDIOBJ)f : GetStockObject(SYSTEM_FONT));
}

// The buffer has one byte more than the reported length for the terminator. The final resize cuts
// at the first zero byte, because fewer characters may be copied than were reported; empty text
// gives an empty string.
std::string ctl_text(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    std::string s((size_t)n + 1, '\0');
    GetWindowText(hwnd, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Only the window's own class name is folded, so cls must be given in capitals, as in "BUTTON". A
// failed name lookup counts as no match.
bool ctl_class_is(HWND hwnd, const char *cls) {
    char name[64];
    if (!GetClassName(hwnd, name, sizeof name))
        return false;
    return upper(name) == cls;
}

DWORD ctl_style(HWND hwnd) {
    return (DWORD)GetWindowLong(hwnd, GWL_STYLE);
}

void ctl_draw_focus(HDC hdc, RECT r) {
    DrawFocusRect(hdc, &r);
}

// Folds case by the Windows Latin-1 code page, independent of the C locale. Accented letters lie
// 0x20 apart, so 0xE9 becomes 0xC9; 0xF7 is the division sign and must stay, or it would turn into
// the multiplication sign. The pairs at 0x9A, 0x9C and 0x9E are 0x10 apart, and 0xFF pairs with
// 0x9F.
char ctl_upper(char c) {
    unsigned char u = (unsigned char)c;
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return (char)(u - 0x20);
    if (u == 0x9A || u == 0x9C || u == 0x9E)
        return (char)(u - 0x10);
    if (u == 0xFF)
        return (char)0x9F;
    return c;
}

// The reverse of ctl_upper. The multiplication sign 0xD7 is left alone, and 0xDF, the sharp s,
// lies outside the range because it has no partner here.
char ctl_lower(char c) {
    unsigned char u = (unsigned char)c;
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return (char)(u + 0x20);
    if (u == 0x8A || u == 0x8C || u == 0x8E)
        return (char)(u + 0x10);
    if (u == 0x9F)
        return (char)0xFF;
    return c;
}

// Compares the folded bytes as unsigned, so accented letters sort after ASCII rather than before
// it. A string that is a prefix of the other sorts first: "ab" against "ABC" reaches 0 against 'C'
// and gives -1. Both pointers must be non-null.
int ctl_compare_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)ctl_upper(*a), cb = (unsigned char)ctl_upper(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// ---- Buttons ----

namespace {

struct ButtonState : CtlState {
    // 0 unchecked, 1 checked, 2 the grey third state. BM_SETCHECK keeps it in the range of the
    // button's kind.
    int check = 0;
    // Whether the button is held down, by mouse, space bar or BM_SETSTATE.
    bool pushed = false;
    bool focus = false;
    // True from mouse press to release. It stays set when the pointer leaves the button, while
    // pushed goes false, so that coming back presses it again.
    bool tracking = false;
};

ButtonState *button(HWND hwnd) {
    return ctl_state_of<ButtonState>(hwnd);
}

// The kind is the low four style bits. It is read from the window each time because BM_SETSTYLE
// can change it.
int button_kind(HWND hwnd) {
    return (int)(ctl_style(hwnd) & 0x0F);
}

bool is_check_kind(int k) {
    return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE;
}

bool is_radio_kind(int k) {
    return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
}

// The struct lives on this stack frame and SendMessage returns only after the parent has drawn, so
// the parent must not keep the pointer. Without a parent nothing is drawn.
void owner_draw(HWND hwnd, HDC hdc, UINT action) {
    ButtonState *st = button(hwnd);
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.CtlID = (UINT)GetDlgCtrlID(hwnd);
    di.itemAction = action;
    di.itemState = (st->pushed ? ODS_SELECTED : 0) | (st->focus ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    di.hwndItem = hwnd;
    di.hDC = hdc;
    GetClientRect(hwnd, &di.rcItem);
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_DRAWITEM, 0, (LPARAM)&di);
}

} // namespace

// Draws frame, face and bevel but leaves the four corner pixels untouched, so the caller must have
// filled them. LineTo leaves out its end point: for a rectangle 0,0 to 10,10 the top line covers x
// 1 to 8, skipping 0 and 9.
void draw_push_face(HDC hdc, RECT r, bool is_default, bool pushed) {
    RECT face = r;
    InflateRect(&face, -1, -1);
    FillRect(hdc, &face, GetSysColorBrush(COLOR_BTNFACE));
    // Rounded-corner look of the 3.x buttons: the frame without its corners.
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ oldp = SelectObject(hdc, pen);
    MoveTo(hdc, r.left + 1, r.top);
    LineTo(hdc, r.right - 1, r.top);
    MoveTo(hdc, r.left + 1, r.bottom - 1);
    LineTo(hdc, r.right - 1, r.bottom - 1);
    MoveTo(hdc, r.left, r.top + 1);
    LineTo(hdc, r.left, r.bottom - 1);
    MoveTo(hdc, r.right - 1, r.top + 1);
    LineTo(hdc, r.right - 1, r.bottom - 1);
    // A default button gets a second ring one pixel further in, which makes its frame two pixels
    // thick. The bevel below then starts two pixels in instead of one.
    if (is_default) {
        MoveTo(hdc, r.left + 1, r.top + 1);
        LineTo(hdc, r.right - 1, r.top + 1);
        MoveTo(hdc, r.left + 1, r.bottom - 2);
        LineTo(hdc, r.right - 1, r.bottom - 2);
        MoveTo(hdc, r.left + 1, r.top + 1);
        LineTo(hdc, r.left + 1, r.bottom - 1);
        MoveTo(hdc, r.right - 2, r.top + 1);
        LineTo(hdc, r.right - 2, r.bottom - 1);
    }
    // The pen must leave the DC before it is deleted.
    SelectObject(hdc, oldp);
    DeleteObject(pen);
    int in = is_default ? 2 : 1;
    RECT bev = r;
    InflateRect(&bev, -in, -in);
    HBRUSH hi = GetSysColorBrush(pushed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    HBRUSH sh = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT e{bev.left, bev.top, bev.right, bev.top + 1};
    FillRect(hdc, &e, hi);
    e = {bev.left, bev.top, bev.left + 1, bev.bottom};
    FillRect(hdc, &e, hi);
    // A raised button has a one-pixel light edge at top and left and a two-pixel shadow at bottom
    // and right, drawn last so that it covers the ends of the light edge. A pushed one has just
    // the shadow line at top and left.
    if (!pushed) {
        e = {bev.left, bev.bottom - 2, bev.right, bev.bottom};
        FillRect(hdc, &e, sh);
        e = {bev.right - 2, bev.top, bev.right, bev.bottom};
        FillRect(hdc, &e, sh);
    }
}

namespace {

// Paints all kinds in one of four ways: handed to the parent, push button, group box, or a box
// with a label. The state must exist, as it is read without a check.
void paint_button(HWND hwnd, HDC hdc) {
    ButtonState *st = button(hwnd);
    int kind = button_kind(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    if (kind == BS_OWNERDRAW) {
        owner_draw(hwnd, hdc, ODA_DRAWENTIRE);
        return;
    }
    // This comes before every other colour call, since it resets the text colour and would undo
    // the grey for disabled buttons.
    HBRUSH bg = ctl_color(hwnd, hdc, CTLCOLOR_BTN);
    HGDIOBJ oldf = ctl_select_font(hwnd, hdc);
    SetBkMode(hdc, TRANSPARENT);
    bool enabled = IsWindowEnabled(hwnd);
    std::string text = ctl_text(hwnd);
    if (!enabled)
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_USERBUTTON) {
        FillRect(hdc, &r, bg);
        draw_push_face(hdc, r, kind == BS_DEFPUSHBUTTON, st->pushed);
        // The label moves one pixel right and down with the pushed face.
        RECT tr = r;
        if (st->pushed)
            OffsetRect(&tr, 1, 1);
        if (enabled)
            SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (st->focus) {
            RECT fr = r;
            InflateRect(&fr, -4, -4);
            ctl_draw_focus(hdc, fr);
        }
    } else if (kind == BS_GROUPBOX) {
        TEXTMETRIC tm{};
        GetTextMetrics(hdc, &tm);
        // The frame starts at half the text height, so its top line runs through the middle of the
        // caption: a height of 16 puts it 8 pixels down. The interior is not filled, so controls
        // inside the box are not painted over.
        int mid = r.top + tm.tmHeight / 2;
        RECT box{r.left, mid, r.right, r.bottom};
        FrameRect(hdc, &box, frame);
        if (!text.empty()) {
            SIZE sz{};
            GetTextExtentPoint(hdc, text.c_str(), (int)text.size(), &sz);
            // Clears a gap in the frame line with two pixels to spare on each side. A caption 40
            // wide fills from 8 to 52 and its text starts at 10.
            RECT tr{r.left + 8, r.top, r.left + 8 + sz.cx + 4, r.top + tm.tmHeight};
            FillRect(hdc, &tr, bg);
            tr.left += 2;
            DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_LEFT);
        }
    } else {
        FillRect(hdc, &r, bg);
        int box = 12;
        // Centres the box vertically: a control 20 high puts it 4 pixels down.
        int by = r.top + (r.bottom - r.top - box) / 2;
        bool left_text = (ctl_style(hwnd) & BS_LEFTTEXT) != 0;
        int bx = left_text ? r.right - box : r.left;
        RECT b{bx, by, bx + box, by + box};
        if (is_radio_kind(kind)) {
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
            HGDIOBJ oldp = SelectObject(hdc, pen);
            HGDIOBJ oldb = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
            Ellipse(hdc, b.left, b.top, b.right, b.bottom);
            if (st->check) {
                SelectObject(hdc, GetStockObject(BLACK_BRUSH));
                Ellipse(hdc, b.left + 3, b.top + 3, b.right - 3, b.bottom - 3);
            }
            SelectObject(hdc, oldb);
            SelectObject(hdc, oldp);
            DeleteObject(pen);
        } else {
            FillRect(hdc, &b, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(hdc, &b, frame);
            if (st->check == 1) {
                HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
                HGDIOBJ oldp = SelectObject(hdc, pen);
                // Each line aims one pixel past the box because LineTo leaves out its end point.
                // In a box 0 to 12 the strokes run from 0,0 to 11,11 and from 11,0 to 0,11.
                MoveTo(hdc, b.left, b.top);
                LineTo(hdc, b.right, b.bottom);
                MoveTo(hdc, b.right - 1, b.top);
                LineTo(hdc, b.left - 1, b.bottom);
                SelectObject(hdc, oldp);
                DeleteObject(pen);
            } else if (st->check == 2) {
                RECT g = b;
                InflateRect(&g, -2, -2);
                FillRect(hdc, &g, GetSysColorBrush(COLOR_BTNSHADOW));
            }
        }
        // The label takes the rest of the width, four pixels clear of the box.
        RECT tr = r;
        if (left_text)
            tr.right -= box + 4;
        else
            tr.left += box + 4;
        DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (st->focus && !text.empty()) {
            SIZE sz{};
            GetTextExtentPoint(hdc, text.c_str(), (int)text.size(), &sz);
            TEXTMETRIC tm{};
            GetTextMetrics(hdc, &tm);
            int ty = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
            // The focus rectangle hugs the text, one pixel out on each side, and is cut at the
            // label's right edge when the text is too wide.
            RECT fr{tr.left - 1, ty - 1, std::min<int>(tr.left + sz.cx + 1, tr.right), ty + tm.tmHeight + 1};
            ctl_draw_focus(hdc, fr);
        }
    }
    SelectObject(hdc, oldf);
}

void repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

} // namespace

// Carries out a finished click from mouse or space bar. Automatic kinds change their own check
// first, so a parent that reads it on BN_CLICKED sees the new value; the plain check and radio
// kinds leave the change to the parent.
void button_click(HWND hwnd) {
    ButtonState *st = button(hwnd);
    int kind = button_kind(hwnd);
    if (kind == BS_AUTOCHECKBOX) {
        SendMessage(hwnd, BM_SETCHECK, st->check ? 0 : 1, 0);
    } else if (kind == BS_AUTO3STATE) {
        // Cycles 0, 1, 2 and back to 0.
        SendMessage(hwnd, BM_SETCHECK, (WPARAM)((st->check + 1) % 3), 0);
    } else if (kind == BS_AUTORADIOBUTTON) {
        // The one checked button of its group.
        HWND parent = GetParent(hwnd);
        if (parent) {
            HWND first = hwnd;
            // Walks back to the start of the group: the nearest sibling with WS_GROUP, counting
            // the button itself, or else the first sibling. With A (group), B, C and D (group), a
            // click on C starts at A, clears A and B, and stops at D.
            for (HWND h = hwnd; h;) {
                if (ctl_style(h) & WS_GROUP) {
                    first = h;
                    break;
                }
                HWND prev = GetWindow(h, GW_HWNDPREV);
                if (!prev) {
                    first = h;
                    break;
                }
                h = prev;
            }
            for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
                // The first window normally carries WS_GROUP itself, so it must not end the walk.
                if (h != first && (ctl_style(h) & WS_GROUP))
                    break;
                // The class is tested before the kind because the low style bits mean something
                // else in other classes.
                if (h != hwnd && ctl_class_is(h, "BUTTON") && button_kind(h) == BS_AUTORADIOBUTTON)
                    SendMessage(h, BM_SETCHECK, 0, 0);
            }
        }
        SendMessage(hwnd, BM_SETCHECK, 1, 0);
    }
    // Sent last: the parent may destroy the button while handling it, and nothing here uses the
    // window afterwards.
    ctl_notify(hwnd, BN_CLICKED);
}

// Mouse and space bar both go through BM_SETSTATE for the pushed look and end in button_click on
// release. Changes of look thus have one path, which also sends the hilite notifications and
// owner-draw requests.
LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ButtonState *st = button(hwnd);
    int kind = button_kind(hwnd);
    switch (msg) {
    case WM_CREATE:
        // Decided once from the style at creation; BM_SETSTYLE does not revisit it.
        if (Wnd *w = wnd_from(hwnd))
            w->hit_transparent = kind == BS_GROUPBOX;
        return 0;
    // Tells the dialog code how to treat the button, such as which ones can take over as default
    // push button. A group box reports itself as static.
    case WM_GETDLGCODE:
        switch (kind) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_USERBUTTON:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case BM_GETCHECK:
        return is_check_kind(kind) || is_radio_kind(kind) ? st->check : 0;
    // Two-state kinds take any non-zero value as 1, three-state kinds clamp to 0 to 2, so 5
    // becomes 2, and kinds without a check ignore the message.
    case BM_SETCHECK: {
        int v = (int)wp;
        if (is_radio_kind(kind))
            v = v ? 1 : 0;
        else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX)
            v = v ? 1 : 0;
        else if (!is_check_kind(kind))
            return 0;
        else
            v = std::clamp(v, 0, 2);
        // Repaints just on a change, while the tab stop below is brought up to date either way.
        if (v != st->check) {
            st->check = v;
            repaint(hwnd);
        }
        // A checked radio button of a dialog is its group's tab stop.
        if (kind == BS_AUTORADIOBUTTON) {
            DWORD s = ctl_style(hwnd);
            SetWindowLong(hwnd, GWL_STYLE, (LONG)(v ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP)));
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check value fits below the flag bits: checked, pushed and focused gives 1 + 4 + 8 =
        // 13.
        return st->check | (st->pushed ? BST_PUSHED : 0) | (st->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        // Setting the state it already has does nothing, so the parent gets no repeated
        // notification or draw request.
        if ((bool)wp != st->pushed) {
            st->pushed = wp != 0;
            if (kind == BS_USERBUTTON)
                ctl_notify(hwnd, wp ? BN_HILITE : BN_UNHILITE);
            if (kind == BS_OWNERDRAW) {
                // Drawn at once through its own DC instead of by invalidating, so the parent is
                // told that just the selection changed.
                HDC hdc = GetDC(hwnd);
                owner_draw(hwnd, hdc, ODA_SELECT);
                ReleaseDC(hwnd, hdc);
            } else {
                repaint(hwnd);
            }
        }
        return 0;
    case BM_SETSTYLE: {
        DWORD s = ctl_style(hwnd);
        // Replaces the low word, which holds the button styles, and keeps the window styles in the
        // high word.
        SetWindowLong(hwnd, GWL_STYLE, (LONG)((s & ~0xFFFFu) | (wp & 0xFFFF)));
        if (lp)
            repaint(hwnd);
        return 0;
    }
    case WM_SETFONT:
        // The font is borrowed: it is never deleted here, so the sender must keep it alive while
        // the control uses it.
        st->font = (HFONT)wp;
        if (lp)
            repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return (LRESULT)st->font;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
        repaint(hwnd);
        return r;
    }
    case WM_ENABLE:
        repaint(hwnd);
        return 0;
    case WM_SETFOCUS:
        st->focus = true;
        if (kind == BS_OWNERDRAW) {
            HDC hdc = GetDC(hwnd);
            owner_draw(hwnd, hdc, ODA_FOCUS);
            ReleaseDC(hwnd, hdc);
        } else {
            repaint(hwnd);
        }
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        // Losing the focus while space is held releases the button without a click, since the
        // later key-up finds it no longer pushed. During a mouse press the release is left to
        // WM_LBUTTONUP.
        if (st->pushed && !st->tracking)
            SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
        repaint(hwnd);
        return 0;
    case WM_LBUTTONDBLCLK:
        // These kinds report the double click and don't start tracking, so the button-up that
        // follows does nothing. The others treat the second press as an ordinary one, so two quick
        // clicks on a check box both count.
        if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON || kind == BS_OWNERDRAW ||
            kind == BS_USERBUTTON) {
            ctl_notify(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (kind == BS_GROUPBOX)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // The capture brings the moves and the release here even when the pointer is outside,
        // which lets the user cancel by dragging off the button.
        SetCapture(hwnd);
        st->tracking = true;
        SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_MOUSEMOVE:
        if (st->tracking) {
            RECT r;
            GetClientRect(hwnd, &r);
            bool in = PtInRect(&r, MAKEPOINT(lp));
            if (in != st->pushed)
                SendMessage(hwnd, BM_SETSTATE, in, 0);
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->tracking) {
            // Cleared before the capture is released and messages go out, so nothing that runs
            // during them still sees a press in progress.
            st->tracking = false;
            ReleaseCapture();
            RECT r;
            GetClientRect(hwnd, &r);
            bool in = PtInRect(&r, MAKEPOINT(lp));
            SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
            // Raising the button can send messages to the parent, which may destroy the window, so
            // it is checked again before the click.
            if (in && IsWindow(hwnd))
                button_click(hwnd);
        }
        return 0;
    case WM_KEYDOWN:
        // Auto-repeat sends further key-downs; the pushed test ignores them.
        if (wp == VK_SPACE && !st->pushed)
            SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_KEYUP:
        if (wp == VK_SPACE && st->pushed) {
            // Raised before the click, so the parent already sees the button up when BN_CLICKED
            // arrives.
            SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
            button_click(hwnd);
        }
        return 0;
    case WM_CHAR:
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paint_button(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

// ---- Static controls ----

namespace {

struct StaticState : CtlState {
    // Borrowed: replaced through STM_SETICON and not destroyed here.
    HICON icon = nullptr;
};

StaticState *stat(HWND hwnd) {
    return ctl_state_of<StaticState>(hwnd);
}

// The rectangle and frame kinds use system colours and return before any text handling. The parent
// is asked for its colours first in every case, and its brush backs just icons and text.
void paint_static(HWND hwnd, HDC hdc) {
    StaticState *st = stat(hwnd);
    DWORD style = ctl_style(hwnd);
    int kind = (int)(style & 0x0F);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH bg = ctl_color(hwnd, hdc, CTLCOLOR_STATIC);
    switch (kind) {
    case SS_BLACKRECT:
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYRECT:
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BACKGROUND));
        return;
    case SS_WHITERECT:
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
        return;
    case SS_BLACKFRAME:
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYFRAME:
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_BACKGROUND));
        return;
    case SS_WHITEFRAME:
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
        return;
    case SS_ICON:
        FillRect(hdc, &r, bg);
        if (st->icon)
            DrawIcon(hdc, 0, 0, st->icon);
        return;
    default:
        break;
    }
    FillRect(hdc, &r, bg);
    HGDIOBJ oldf = ctl_select_font(hwnd, hdc);
    SetBkMode(hdc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    UINT fmt = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    // These two kinds draw a single left-aligned line; the rest wrap at words and expand tabs.
    // SS_RIGHT, for example, ends as right-aligned, wrapped text.
    if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP)
        fmt = DT_LEFT | DT_SINGLELINE;
    else
        fmt |= DT_WORDBREAK | DT_EXPANDTABS;
    // With this style an ampersand is drawn as it is instead of underlining the next character.
    if (style & SS_NOPREFIX)
        fmt |= DT_NOPREFIX;
    std::string text = ctl_text(hwnd);
    DrawText(hdc, text.c_str(), -1, &r, fmt);
    SelectObject(hdc, oldf);
}

} // namespace

LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    StaticState *st = stat(hwnd);
    switch (msg) {
    case WM_CREATE: {
        if (Wnd *w = wnd_from(hwnd))
            w->hit_transparent = true;
        // An icon control's text names its icon. The lookup runs during creation, so changing the
        // text later does not change the icon.
        if ((ctl_style(hwnd) & 0x0F) == SS_ICON) {
            std::string name = ctl_text(hwnd);
            HINSTANCE inst = (HINSTANCE)GetWindowLongPtr(hwnd, GWW_HINSTANCE);
            if (!name.empty()) {
                // "#12" means resource number 12; other text is a resource name.
                LPCSTR n = name[0] == '#' ? MAKEINTRESOURCE(std::atoi(name.c_str() + 1)) : name.c_str();
                st->icon = LoadIcon(inst, n);
                // Falls back to the system's own icons when the module has none by that name.
                if (!st->icon)
                    st->icon = LoadIcon(nullptr, n);
            }
            if (st->icon) {
                int w = 32, h = 32;
                GetIconSize(st->icon, &w, &h);
                // Fits the control to the icon, leaving its position, stacking order and the
                // active window alone.
                SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    // Returns the icon shown before, so the sender can dispose of it if it owns it. The control is
    // not resized to the new one.
    case STM_SETICON: {
        HICON old = st->icon;
        st->icon = (HICON)wp;
        InvalidateRect(hwnd, nullptr, TRUE);
        return (LRESULT)old;
    }
    case STM_GETICON:
        return (LRESULT)st->icon;
    case WM_SETFONT:
        st->font = (HFONT)wp;
        if (lp)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)st->font;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_NCHITTEST:
        // Lets the mouse through to the window underneath, so a label doesn't catch clicks.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        paint_static(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

// ---- Scroll bar controls ----

namespace {

struct ScrollState : CtlState {
    bool focus = false;
};

ScrollState *sbar(HWND hwnd) {
    return ctl_state_of<ScrollState>(hwnd);
}

// The code goes in wParam, the position in the low word of lParam and the handle in the high word,
// whereas ctl_notify puts the handle in the low word. The thumb is not moved here; that is up to
// the parent.
void scroll_notify(HWND hwnd, int code, int pos) {
    HWND parent = GetParent(hwnd);
    bool vert = (ctl_style(hwnd) & SBS_VERT) != 0;
    if (parent)
        SendMessage(parent, vert ? WM_VSCROLL : WM_HSCROLL, (WPARAM)code,
                    MAKELPARAM((WORD)pos, (WORD)(uintptr_t)hwnd));
}

} // namespace

LRESULT scrollbar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ScrollState *st = sbar(hwnd);
    bool vert = (ctl_style(hwnd) & SBS_VERT) != 0;
    switch (msg) {
    case WM_CREATE:
        // Starts with an empty range until the owner sets one.
        SetScrollRange(hwnd, SB_CTL, 0, 0, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // Claims the arrow keys, which a dialog would otherwise use to move the focus.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
        st->focus = true;
        return 0;
    case WM_KILLFOCUS:
        st->focus = false;
        return 0;
    case WM_KEYDOWN: {
        // -1 marks a key that doesn't scroll; zero can't serve, because SB_LINEUP is 0.
        int code = -1;
        switch (wp) {
        case VK_LEFT:
        case VK_UP:
            code = SB_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            break;
        }
        if (code >= 0) {
            scroll_notify(hwnd, code, GetScrollPos(hwnd, SB_CTL));
            // The position is read again because the parent may have moved the thumb while
            // handling the first message.
            scroll_notify(hwnd, SB_ENDSCROLL, GetScrollPos(hwnd, SB_CTL));
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The client rectangle and the mouse point are both turned into screen coordinates before
        // tracking; the rectangle is mapped as its two corner points. Double clicks are handled as
        // presses, so rapid clicking keeps scrolling.
        RECT r;
        GetClientRect(hwnd, &r);
        MapWindowPoints(hwnd, nullptr, (LPPOINT)&r, 2);
        POINT p = MAKEPOINT(lp);
        ClientToScreen(hwnd, &p);
        scroll_track(hwnd, SB_CTL, GetParent(hwnd), hwnd, r, vert, p);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        ctl_color(hwnd, hdc, CTLCOLOR_SCROLLBAR);
        int mn = 0, mx = 0;
        GetScrollRange(hwnd, SB_CTL, &mn, &mx);
        draw_scrollbar(hdc, r, vert, GetScrollPos(hwnd, SB_CTL), mn, mx, IsWindowEnabled(hwnd) != FALSE);
        // Drawn after the bar so that the frame lies on top of its edges.
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

} // namespace win
