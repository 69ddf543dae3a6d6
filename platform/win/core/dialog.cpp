// The dialog manager: dialog templates (compiled resources and templates
// built in memory), modal and modeless dialogs, the default dialog
// procedure, the keyboard interface (Tab, arrows in groups, Enter, Escape,
// mnemonics) and the dialog item helpers.
#include "controls.h"

#include "dos/dos.h"
#include "win/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace win {

namespace {

// ---- Templates ----

struct TemplateItem {
    // In dialog units: a quarter of the base width across and an eighth of the base height down.
    // create_dialog turns them into pixels.
    int x, y, cx, cy;
    int id;
    DWORD style;
    std::string cls;
    std::string text;
    // Extra bytes from the template, handed to the control as its creation parameter.
    std::vector<uint8_t> data;
};

// The parsed form of a template. points and face keep their defaults unless the style has
// DS_SETFONT.
struct Template {
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string menu; // "" none, "#n" or a name
    std::string cls;
    std::string caption;
    int points = 0;
    std::string face;
    std::vector<TemplateItem> items;
};

// A little-endian cursor over bytes it does not own. Reading past the end gives 0 and clears ok
// for good, so the parser can read a run of fields and test once.
struct Reader {
    const uint8_t *p;
    size_t size, pos = 0;
    bool ok = true;
    uint8_t byte() {
        if (pos + 1 > size) {
            ok = false;
            return 0;
        }
        return p[pos++];
    }
    int word() {
        // Two declarators fix the order, low byte first; inside one expression the order of the
        // two calls would be open. The result is signed, 0xFFFE giving -2, so ids are cast back to
        // uint16_t by the callers.
        uint8_t lo = byte(), hi = byte();
        return (int16_t)(lo | (hi << 8));
    }
    DWORD dword() {
        DWORD v = 0;
        for (int i = 0; i < 4; ++i)
            v |= (DWORD)byte() << (8 * i);
        return v;
    }
    // Ends at the zero byte or when the data runs out. The length limit keeps text without an end
    // from growing on.
    std::string sz() {
        std::string s;
        for (;;) {
            uint8_t c = byte();
            if (!ok || !c)
                return s;
            s.push_back((char)c);
            if (s.size() > 4096) {
                ok = false;
                return s;
            }
        }
    }
    // A name or an ordinal (0xFF and a word).
    std::string name_or_id() {
        // The bytes FF 05 00 give "#5".
        if (pos < size && p[pos] == 0xFF) {
            ++pos;
            return "#" + std::to_string((unsigned)(uint16_t)word());
        }
        return sz();
    }
};

bool parse_template(const uint8_t *p, size_t size, Template *t) {
    // 13 bytes is the fixed start: four of style, one item count and four words of position and
    // size.
    if (!p || size < 13)
        return false;
    Reader r{p, size};
    t->style = r.dword();
    int count = r.byte();
    t->x = r.word();
    t->y = r.word();
    t->cx = r.word();
    t->cy = r.word();
    t->menu = r.name_or_id();
    t->cls = r.sz();
    t->caption = r.sz();
    if (t->style & DS_SETFONT) {
        t->points = r.word();
        t->face = r.sz();
    }
    static const char *k_predefined[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    for (int i = 0; i < count && r.ok; ++i) {
        TemplateItem it;
        it.x = r.word();
        it.y = r.word();
        it.cx = r.word();
        it.cy = r.word();
        it.id = (uint16_t)r.word();
        it.style = r.dword();
        // A byte with the high bit set stands for a predefined class: 0x82 picks index 2,
        // "STATIC". Codes above 0x85 reject the template. Otherwise a class name follows.
        if (r.pos < size && (p[r.pos] & 0x80)) {
            int code = r.byte();
            if (code < 0x80 || code > 0x85)
                return false;
            it.cls = k_predefined[code - 0x80];
        } else {
            it.cls = r.sz();
        }
        it.text = r.name_or_id();
        int extra = r.byte();
        // Tested before the range is formed, because assign reads straight from the bytes and
        // bypasses the reader's own check.
        if (r.pos + (size_t)extra > size)
            return false;
        it.data.assign(p + r.pos, p + r.pos + extra);
        r.pos += (size_t)extra;
        t->items.push_back(std::move(it));
    }
    // A read past the end in any field shows up here, so a template that is cut short is rejected
    // as a whole.
    return r.ok;
}

// ---- Dialog state ----

struct DialogState : CtlState {
    // Null is allowed; DefDlgProc then handles the messages alone.
    DLGPROC proc = nullptr;
    // Set for a font that create_dialog made, which the destructor deletes. Cleared when
    // WM_SETFONT brings in another font.
    bool owns_font = false;
    // Pixel size of the base unit, kept so that MapDialogRect converts as the template was
    // converted.
    int base_x = 0, base_y = 0;
    bool modal = false;
    // EndDialog only raises this flag; run_modal sees it, leaves its loop and destroys the window.
    bool ended = false;
    int result = 0;
    HWND owner_disabled = nullptr; // the owner that a modal dialog disabled
    // The control that gets the focus back when the dialog is activated again.
    HWND focus_save = nullptr;
    // 0 means no default button is known, and default_id then answers IDOK.
    int def_id = 0;
    void (*idle)(HWND) = nullptr;
    ~DialogState() override {
        if (owns_font && font)
            DeleteObject(font);
    }
};

DialogState *dialog(HWND hwnd) {
    // Gives null when the window has no state or has a control's state, so callers can pass any
    // window and test the result.
    return dynamic_cast<DialogState *>(ctl_state(hwnd));
}

// Rounds to nearest with halves away from zero: 10 * 7 / 4 is (70 + 2) / 4 = 18, and -10 gives
// -18. The product is 64-bit so that it cannot overflow.
int mul_div(int v, int num, int den) {
    int64_t p = (int64_t)v * num;
    return (int)(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// The direct child of hDlg that holds hwnd (hwnd itself, or a control's own child).
HWND dialog_child(HWND hDlg, HWND hwnd) {
    // GetParent of a popup answers its owner, so the walk stops at a window without WS_CHILD
    // instead of climbing on through owners.
    while (hwnd && GetParent(hwnd) != hDlg) {
        if (!(ctl_style(hwnd) & WS_CHILD))
            return nullptr;
        hwnd = GetParent(hwnd);
    }
    return hwnd;
}

// A copy of the child list in sibling order, so that callers can send messages while looping even
// if a handler changes the siblings.
std::vector<HWND> children_of(HWND hDlg) {
    std::vector<HWND> out;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        out.push_back(h);
    return out;
}

// A control the keyboard can reach (its own style: the dialog may not be shown yet).
bool usable(HWND h) {
    DWORD s = ctl_style(h);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// Passing the message lets a control decide by the key at hand. No window answers 0, which claims
// no keys.
UINT dlg_code(HWND h, LPMSG msg) {
    return h ? (UINT)SendMessage(h, WM_GETDLGCODE, 0, (LPARAM)msg) : 0;
}

// Focus moved by the keyboard: an edit field gets its whole text selected.
void dlg_set_focus(HWND hDlg, HWND ctl) {
    if (!ctl)
        return;
    // Focus handlers may pass the focus on, so the window that really holds it afterwards is the
    // one selected and remembered.
    SetFocus(ctl);
    HWND f = GetFocus();
    // The low word is the start of the selection and the high word its end; 0 to 0xFFFF covers the
    // whole text.
    if (f && (dlg_code(f, nullptr) & DLGC_HASSETSEL))
        SendMessage(f, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    if (DialogState *d = dialog(hDlg))
        d->focus_save = f;
}

HWND first_tab(HWND hDlg) {
    // With no tab stop the search answers null, and the first visible, enabled child is taken
    // instead.
    HWND h = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    if (!h)
        for (HWND c : children_of(hDlg))
            if (usable(c)) {
                h = c;
                break;
            }
    return h;
}

void restore_focus(HWND hDlg) {
    DialogState *d = dialog(hDlg);
    HWND f = GetFocus();
    // A control inside that already has the focus keeps it. Focus on the dialog window itself does
    // not count and is passed on to a control.
    if (f && (f == hDlg || IsChild(hDlg, f)) && f != hDlg)
        return;
    // The remembered control may have been destroyed or moved elsewhere since, so it is tested
    // again before use.
    HWND to = d && d->focus_save && IsWindow(d->focus_save) && IsChild(hDlg, d->focus_save) ? d->focus_save
                                                                                            : first_tab(hDlg);
    if (to)
        dlg_set_focus(hDlg, to);
}

// The control whose text names ch as its mnemonic ('&' before it), searched from after start.
HWND find_mnemonic(HWND hDlg, HWND start, char ch) {
    std::vector<HWND> kids = children_of(hDlg);
    if (kids.empty())
        return nullptr;
    size_t from = 0;
    HWND s = dialog_child(hDlg, start);
    // The search starts behind the current control and wraps round, so repeating a key steps
    // through controls that share a mnemonic. With no current control it starts at the first
    // child.
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i] == s)
            from = i + 1;
    char want = ctl_upper(ch);
    for (size_t k = 0; k < kids.size(); ++k) {
        HWND h = kids[(from + k) % kids.size()];
        // A visible label counts even when disabled, since it only leads to the control after it.
        if (!usable(h) && !((ctl_style(h) & WS_VISIBLE) && ctl_class_is(h, "STATIC")))
            continue;
        if (ctl_class_is(h, "STATIC") && (ctl_style(h) & SS_NOPREFIX))
            continue;
        // The text of these controls is content and not a caption, so an '&' in it names nothing.
        if (ctl_class_is(h, "EDIT") || ctl_class_is(h, "LISTBOX") || ctl_class_is(h, "COMBOBOX") ||
            ctl_class_is(h, "SCROLLBAR"))
            continue;
        std::string t = ctl_text(h);
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i] != '&')
                continue;
            // "&&" shows a plain ampersand: in "A&&B &C" the pair is skipped and C is the
            // mnemonic.
            if (t[i + 1] == '&') {
                ++i;
                continue;
            }
            if (ctl_upper(t[i + 1]) == want)
                return h;
            // Only the first mnemonic in a text counts.
            break;
        }
    }
    return nullptr;
}

void mnemonic_act(HWND hDlg, HWND h) {
    bool is_button = ctl_class_is(h, "BUTTON");
    // The low four bits of a button's style hold its kind.
    int kind = is_button ? (int)(ctl_style(h) & 0x0F) : -1;
    if (!is_button || kind == BS_GROUPBOX) {
        // A label: the next control that is not a label takes the focus.
        std::vector<HWND> kids = children_of(hDlg);
        // h was found among these children by find_mnemonic, so stepping past it is valid.
        auto it = std::find(kids.begin(), kids.end(), h);
        for (++it; it != kids.end(); ++it) {
            if (ctl_class_is(*it, "STATIC") || !usable(*it))
                continue;
            if (ctl_class_is(*it, "BUTTON") && (ctl_style(*it) & 0x0F) == BS_GROUPBOX)
                continue;
            dlg_set_focus(hDlg, *it);
            break;
        }
        return;
    }
    // A push button is clicked without taking the focus; check boxes and radio buttons below take
    // the focus first.
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_USERBUTTON || kind == BS_OWNERDRAW) {
        button_click(h);
        return;
    }
    dlg_set_focus(hDlg, h);
    // Moving the focus runs handlers that may destroy the button.
    if (IsWindow(h))
        button_click(h);
}

// A disabled control only gives a beep. When no control has the id the command is still sent with
// a zero handle, so Escape works in a dialog without a Cancel button.
void send_command(HWND hDlg, int id) {
    HWND ctl = GetDlgItem(hDlg, id);
    if (ctl && !IsWindowEnabled(ctl)) {
        MessageBeep(0);
        return;
    }
    SendMessage(hDlg, WM_COMMAND, (WPARAM)(WORD)id, MAKELPARAM((WORD)(uintptr_t)ctl, BN_CLICKED));
}

int default_id(HWND hDlg) {
    // Asked by message, so that a dialog procedure can answer with its own default. Without
    // DC_HASDEFID in the high word the answer is IDOK.
    LRESULT r = SendMessage(hDlg, DM_GETDEFID, 0, 0);
    return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK;
}

// Builds the window hidden, attaches its state, sizes it, adds the controls and then sends
// WM_INITDIALOG. Null means failure, or that a handler destroyed the dialog on the way.
// disabled_owner is stored early so that EndDialog can enable it even from WM_INITDIALOG.
HWND create_dialog(HINSTANCE inst, const uint8_t *bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param,
                   bool modal, HWND disabled_owner = nullptr) {
    Template t;
    if (!parse_template(bytes, size, &t))
        return nullptr;
    DWORD style = t.style;
    bool child = (style & WS_CHILD) != 0;
    // A popup is owned by a top-level window, so a control passed as owner is replaced by the
    // window it sits in.
    if (!child && owner) {
        Wnd *o = wnd_top_level(wnd_from(owner));
        owner = hwnd_of(o);
    }
    if (child && !owner)
        return nullptr;
    // The dialog font and the dialog units that follow from it.
    HFONT font = nullptr;
    int bx, by;
    {
        HDC hdc = GetDC(nullptr);
        if (t.style & DS_SETFONT) {
            // 8 points at 96 dots per inch give (768 + 36) / 72 = 11 pixels. The negative sign
            // asks for the character height without internal leading.
            int h = -mul_div(t.points, GetDeviceCaps(hdc, LOGPIXELSY), 72);
            font =
                CreateFont(h, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, t.face.c_str());
        }
        if (font) {
            HGDIOBJ old = SelectObject(hdc, font);
            TEXTMETRIC tm{};
            GetTextMetrics(hdc, &tm);
            SIZE sz{};
            const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
            GetTextExtentPoint(hdc, abc, 52, &sz);
            // The average letter width, rounded: an extent of 338 for 52 letters gives 338 / 26 =
            // 13, then 14 / 2 = 7.
            bx = (sz.cx / 26 + 1) / 2;
            by = tm.tmHeight;
            // A font must not stay selected in a device context that is being released.
            SelectObject(hdc, old);
        } else {
            LONG u = GetDialogBaseUnits();
            bx = LOWORD(u);
            by = HIWORD(u);
        }
        ReleaseDC(nullptr, hdc);
    }
    // Keeps the units above zero, so sizes in the template do not all collapse.
    bx = std::max(bx, 1);
    by = std::max(by, 1);
    // With a base width of 7, 50 units across become (350 + 2) / 4 = 88 pixels.
    RECT cr{mul_div(t.x, bx, 4), mul_div(t.y, by, 8), 0, 0};
    cr.right = cr.left + mul_div(t.cx, bx, 4);
    cr.bottom = cr.top + mul_div(t.cy, by, 8);
    DWORD ex = (style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    const char *cls = t.cls.empty() ? "#32770" : t.cls.c_str();
    // Created empty and without WS_VISIBLE, so nothing shows before the size, menu and controls
    // are in place.
    HWND dlg = CreateWindowEx(ex, cls, t.caption.c_str(), style & ~WS_VISIBLE, 0, 0, 0, 0,
                              child ? owner : owner, nullptr, inst, nullptr);
    if (!dlg) {
        if (font)
            DeleteObject(font);
        return nullptr;
    }
    auto st = std::make_unique<DialogState>();
    st->proc = proc;
    st->font = font;
    st->owns_font = font != nullptr;
    st->base_x = bx;
    st->base_y = by;
    st->modal = modal;
    st->owner_disabled = disabled_owner;
    // This pointer stays good only while the window lives, since ctl_set_state takes the state
    // over. Messages sent during CreateWindowEx came before it, so DefDlgProc passed none of them
    // to proc.
    DialogState *d = st.get();
    ctl_set_state(dlg, std::move(st));
    // A child window has no menu of its own; that parameter holds its id. "#5" loads the menu with
    // ordinal 5.
    if (!t.menu.empty() && !child) {
        LPCSTR mn = t.menu[0] == '#' ? MAKEINTRESOURCE(std::atoi(t.menu.c_str() + 1)) : t.menu.c_str();
        if (HMENU m = LoadMenu(inst, mn))
            SetMenu(dlg, m);
    }
    // The window around the client area; a popup's position counts from its owner's client area.
    Wnd *w = wnd_from(dlg);
    RECT in = wnd_nc_insets(w);
    POINT org{0, 0};
    if (!child && owner && !(style & DS_ABSALIGN))
        ClientToScreen(owner, &org);
    // The template places the client area, so a popup's frame is moved up and left by its insets.
    int wx = cr.left + org.x - (child ? 0 : in.left), wy = cr.top + org.y - (child ? 0 : in.top);
    if (!child) {
        // A dialog stays on the screen.
        int ww = cr.right - cr.left + in.left + in.right, wh = cr.bottom - cr.top + in.top + in.bottom;
        // On a 640-pixel screen a dialog 300 wide at 400 moves to 340. max comes last, so a dialog
        // wider than the screen starts at 0.
        wx = std::max(0, std::min(wx, g_screen_w - ww));
        wy = std::max(0, std::min(wy, g_screen_h - wh));
    }
    MoveWindow(dlg, wx, wy, cr.right - cr.left + in.left + in.right, cr.bottom - cr.top + in.top + in.bottom,
               FALSE);
    // The state already holds this handle, so the WM_SETFONT handler sees no change and the dialog
    // goes on owning the font.
    if (font)
        SendMessage(dlg, WM_SETFONT, (WPARAM)font, 0);
    for (const TemplateItem &it : t.items) {
        // Creating a control runs handlers that may destroy the dialog, after which d and w would
        // point at nothing.
        if (!IsWindow(dlg))
            return nullptr;
        RECT r{mul_div(it.x, bx, 4), mul_div(it.y, by, 8), 0, 0};
        r.right = r.left + mul_div(it.cx, bx, 4);
        r.bottom = r.top + mul_div(it.cy, by, 8);
        // The id travels in the menu parameter. The data pointer leads into the parsed template,
        // which ends with this function, so a control that needs the bytes later must copy them.
        HWND c =
            CreateWindowEx(WS_EX_NOPARENTNOTIFY, it.cls.c_str(), it.text.c_str(), it.style | WS_CHILD, r.left,
                           r.top, r.right - r.left, r.bottom - r.top, dlg, (HMENU)(uintptr_t)(WORD)it.id,
                           inst, it.data.empty() ? nullptr : (LPVOID)it.data.data());
        if (!c) {
            // One control that cannot be made fails the whole dialog; the font goes with its
            // state.
            DestroyWindow(dlg);
            return nullptr;
        }
        // Controls keep the template's order: the first is the first child.
        if (Wnd *cw = wnd_from(c)) {
            auto &sib = w->children;
            sib.erase(std::remove(sib.begin(), sib.end(), cw), sib.end());
            sib.push_back(cw);
        }
        if (font)
            SendMessage(c, WM_SETFONT, (WPARAM)font, 0);
        // The first default push button in the template gives the default id.
        if (!d->def_id && ctl_class_is(c, "BUTTON") && (it.style & 0x0F) == BS_DEFPUSHBUTTON)
            d->def_id = it.id;
    }
    HWND first = first_tab(dlg);
    // Set before WM_INITDIALOG, so an activation during that message already has a control to
    // focus.
    d->focus_save = first;
    LRESULT r = SendMessage(dlg, WM_INITDIALOG, (WPARAM)first, param);
    if (!IsWindow(dlg))
        return nullptr;
    // A non-zero answer lets the first control take the focus. With zero, a focus the procedure
    // has set itself is left alone and only remembered.
    if (r && first && IsWindow(first))
        dlg_set_focus(dlg, first);
    else if (GetFocus() && IsChild(dlg, GetFocus()))
        d->focus_save = GetFocus();
    // A modal dialog is shown later by run_modal.
    if ((style & WS_VISIBLE) && !modal) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    return dlg;
}

// Runs the message loop until EndDialog, a quit or the end of the window, then destroys the dialog
// and answers its result. -1 means that no result was available.
int run_modal(HWND dlg, HWND owner) {
    DialogState *d = dialog(dlg);
    if (!d)
        return -1;
    ShowWindow(dlg, SW_SHOWNORMAL);
    restore_focus(dlg);
    UpdateWindow(dlg);
    bool idle_msgs = !(ctl_style(dlg) & DS_NOIDLEMSG);
    // The state is looked up again on each turn, since any dispatched message may have destroyed
    // the window and its state with it.
    while (IsWindow(dlg) && !(d = dialog(dlg))->ended) {
        MSG m;
        bool have = modal_peek(&m);
        if (have && m.message == WM_QUIT) {
            // The quit is posted again so that the loop outside this dialog receives it too.
            PostQuitMessage((int)m.wParam);
            d->ended = true;
            d->result = IDCANCEL;
            break;
        }
        if (!have) {
            if (d->idle) {
                d->idle(dlg);
                if (!IsWindow(dlg) || dialog(dlg)->ended)
                    break;
                // The idle function may have queued messages, so the queue is checked again before
                // the loop waits.
                if (modal_peek(&m)) {
                    if (m.message == WM_QUIT) {
                        PostQuitMessage((int)m.wParam);
                        dialog(dlg)->ended = true;
                        dialog(dlg)->result = IDCANCEL;
                        break;
                    }
                    have = true;
                }
            }
        }
        if (!have) {
            d = dialog(dlg);
            // The owner hears that the dialog is about to wait, unless DS_NOIDLEMSG is set. Its
            // handler may end the dialog, hence the test that follows.
            if (owner && idle_msgs)
                SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, (LPARAM)(uintptr_t)dlg);
            if (!IsWindow(dlg) || dialog(dlg)->ended)
                break;
            if (!modal_get(&m)) {
                int code = 0;
                if (!win_headless_quit_posted(&code)) {
                    // No input will ever come: the dialog is left as Escape leaves it.
                    send_command(dlg, IDCANCEL);
                }
                // When the cancel command did not end the dialog it is ended here, so the loop
                // cannot wait for input that will not come.
                if (IsWindow(dlg) && !dialog(dlg)->ended) {
                    dialog(dlg)->ended = true;
                    dialog(dlg)->result = IDCANCEL;
                }
                break;
            }
        }
        if (CallMsgFilter(&m, MSGF_DIALOGBOX))
            continue;
        // TRUE means the message has already been dealt with, dispatching included, so it must not
        // be dispatched a second time.
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    int result = -1;
    if (IsWindow(dlg)) {
        d = dialog(dlg);
        result = d ? d->result : -1;
        // The owner is enabled before the dialog goes; a disabled window cannot be activated, and
        // the activation could pass to some other window.
        if (d && d->owner_disabled && IsWindow(d->owner_disabled)) {
            EnableWindow(d->owner_disabled, TRUE);
            d->owner_disabled = nullptr;
        }
        // Frees the state as well, which is why the result was copied out first.
        DestroyWindow(dlg);
    } else if (owner && IsWindow(owner)) {
        // The dialog was destroyed directly and owner_disabled went with its state, so the owner
        // is taken from the parameter.
        EnableWindow(owner, TRUE);
    }
    if (owner && IsWindow(owner))
        SetActiveWindow(owner);
    return result;
}

int dialog_box(HINSTANCE inst, const uint8_t *bytes, size_t size, HWND owner, DLGPROC proc, LPARAM param) {
    Template t;
    // Parsed here for its style, and so that a bad template fails before the owner is touched.
    if (!parse_template(bytes, size, &t))
        return -1;
    HWND top_owner = owner ? hwnd_of(wnd_top_level(wnd_from(owner))) : nullptr;
    if (t.style & WS_CHILD)
        top_owner = nullptr;
    // The owner is disabled before the dialog starts, so WM_INITDIALOG already sees it so.
    HWND disabled = nullptr;
    // An owner that is already disabled is not recorded, so EndDialog leaves it as it was.
    if (top_owner && IsWindowEnabled(top_owner)) {
        EnableWindow(top_owner, FALSE);
        disabled = top_owner;
    }
    HWND dlg = create_dialog(inst, bytes, size, owner, proc, param, true, disabled);
    if (!dlg) {
        // No dialog came up, so the owner must not stay disabled.
        if (disabled && IsWindow(disabled))
            EnableWindow(disabled, TRUE);
        return -1;
    }
    return run_modal(dlg, top_owner);
}

// The DOS calls take OEM text. The conversion maps byte for byte, so the length stays the same.
std::string ansi_spec_to_oem(const char *s) {
    std::string a = s ? s : "";
    std::string o(a.size(), '\0');
    AnsiToOemBuff(a.c_str(), o.data(), (UINT)a.size());
    return o;
}

bool has_wild(const std::string &s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Splits a directory-list spec, makes its folder current and leaves the pattern in spec.
bool dir_spec_apply(LPSTR spec, std::string *pattern) {
    std::string s = ansi_spec_to_oem(spec);
    if (s.empty())
        s = "*.*";
    std::string folder, pat;
    uint8_t attr = 0;
    // A spec without wild cards that names an existing folder lists everything in it. Otherwise
    // the text after the last separator is the pattern: "C:\DATA\*.TXT" splits into "C:\DATA\" and
    // "*.TXT".
    if (!has_wild(s) && dos_get_attributes(s.c_str(), &attr) == DOSERR_NONE && (attr & DOS_ATTR_DIRECTORY)) {
        folder = s;
        pat = "*.*";
    } else {
        size_t cut = s.find_last_of("\\/:");
        if (cut == std::string::npos) {
            pat = s;
        } else {
            folder = s.substr(0, cut + 1);
            pat = s.substr(cut + 1);
            if (pat.empty())
                pat = "*.*";
        }
    }
    if (folder.size() >= 2 && folder[1] == ':') {
        int drive = ctl_upper(folder[0]) - 'A';
        if (drive < 0 || drive >= 26 || !dos_drive_folder(drive))
            return false;
        // The drive is switched first, because the folder is then set without its drive letter.
        // "C:" alone leaves no folder and changes only the drive.
        if (dos_set_drive(drive) != DOSERR_NONE)
            return false;
        folder = folder.substr(2);
    }
    if (!folder.empty()) {
        // "\DATA\" becomes "\DATA", while the root "\" keeps its only character.
        if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
            folder.pop_back();
        if (dos_chdir(folder.c_str()) != DOSERR_NONE)
            return false;
    }
    *pattern = pat;
    std::string a(pat.size(), '\0');
    OemToAnsiBuff(pat.c_str(), a.data(), (UINT)pat.size());
    // Writes over the caller's spec, which must be writable and hold the pattern; an empty spec
    // becomes "*.*" and needs four bytes.
    std::strcpy(spec, a.c_str());
    return true;
}

std::string current_path(void) {
    char dir[DOS_MAXDIR] = "";
    dos_get_cwd(0, dir, sizeof dir);
    std::string p = std::string(1, (char)('A' + dos_get_drive())) + ":\\" + dir;
    std::string a(p.size(), '\0');
    // Converted before lowering the case, as ctl_lower works on the ANSI set.
    OemToAnsiBuff(p.c_str(), a.data(), (UINT)p.size());
    for (char &c : a)
        c = ctl_lower(c);
    return a;
}

// A directory-list entry as a path part: "[-c-]" is "c:", "[NAME]" is "NAME\", a file its name.
BOOL dir_select_text(const std::string &sel, LPSTR out) {
    std::string r;
    BOOL dir = FALSE;
    // Tested before the folder form, which "[-c-]" would also fit.
    if (sel.size() == 5 && sel[0] == '[' && sel[1] == '-' && sel[3] == '-' && sel[4] == ']') {
        r = std::string(1, sel[2]) + ":";
        dir = TRUE;
    } else if (sel.size() >= 2 && sel.front() == '[' && sel.back() == ']') {
        r = sel.substr(1, sel.size() - 2) + "\\";
        dir = TRUE;
    } else {
        r = sel;
        // A file name without an extension gets a final dot: "README" becomes "README.".
        if (r.find('.') == std::string::npos)
            r += ".";
    }
    if (out)
        std::strcpy(out, r.c_str());
    return dir;
}

} // namespace

void dialog_set_idle(HWND dlg, void (*idle)(HWND dlg)) {
    if (DialogState *d = dialog(dlg))
        d->idle = idle;
}

int dialog_run_bytes(HINSTANCE inst, const uint8_t *bytes, size_t size, HWND owner, DLGPROC proc,
                     LPARAM param) {
    return dialog_box(inst, bytes, size, owner, proc, param);
}

LRESULT dialog_class_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefDlgProc(hwnd, msg, wp, lp);
}

} // namespace win

using namespace win;

extern "C" {

// Offers each message to the dialog procedure first and does the standard work only for what that
// leaves unhandled. dialog_class_proc leads here too, so both ways in behave alike.
LRESULT DefDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogState *d = dialog(hDlg);
    if (d && d->proc) {
        // Cleared before each call, so that a result set for an earlier message is not returned
        // for this one.
        SetWindowLong(hDlg, DWL_MSGRESULT, 0);
        LRESULT r = d->proc(hDlg, msg, wParam, lParam);
        // The procedure may have destroyed the dialog, and then neither its window words nor its
        // state can be read.
        if (!IsWindow(hDlg))
            return r;
        switch (msg) {
        // For these messages the procedure's return value is itself the answer, such as a brush.
        // For the others a non-zero return means handled, and the answer is read from
        // DWL_MSGRESULT.
        case WM_CTLCOLOR:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            if (r || msg == WM_INITDIALOG)
                return r;
            break;
        default:
            if (r)
                return GetWindowLong(hDlg, DWL_MSGRESULT);
            break;
        }
        d = dialog(hDlg);
    } else if (msg == WM_INITDIALOG) {
        // Without a procedure, TRUE makes create_dialog focus the first control.
        return TRUE;
    }
    switch (msg) {
    case WM_CLOSE:
        // Closing works as pressing Cancel, so a disabled Cancel button keeps the dialog open with
        // a beep.
        send_command(hDlg, IDCANCEL);
        return 0;
    case WM_ERASEBKGND: {
        // The dialog asks itself for the brush, which lets its procedure choose the background.
        HBRUSH b =
            (HBRUSH)SendMessage(hDlg, WM_CTLCOLOR, wParam, MAKELPARAM((WORD)(uintptr_t)hDlg, CTLCOLOR_DLG));
        RECT r;
        GetClientRect(hDlg, &r);
        FillRect((HDC)wParam, &r, b ? b : GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    case WM_SETFOCUS:
        restore_focus(hDlg);
        return 0;
    case WM_ACTIVATE:
        // Losing activation stores the focused control, and gaining it gives the focus back
        // through restore_focus.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (d && f && IsChild(hDlg, f))
                d->focus_save = f;
        } else {
            restore_focus(hDlg);
        }
        return 0;
    case WM_NEXTDLGCTL: {
        HWND to;
        // With a non-zero low word wParam is the control itself; otherwise a non-zero wParam means
        // the previous tab stop and zero the next.
        if (LOWORD(lParam))
            to = (HWND)wParam;
        else if (wParam)
            to = GetNextDlgTabItem(hDlg, GetFocus(), TRUE);
        else
            to = GetNextDlgTabItem(hDlg, GetFocus(), FALSE);
        if (to)
            dlg_set_focus(hDlg, to);
        return 0;
    }
    case DM_GETDEFID:
        return d && d->def_id ? MAKELONG(d->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (d) {
            // The old default loses its heavy border before the new one gains it. Only plain and
            // default push buttons are restyled, since BM_SETSTYLE would turn other kinds into
            // push buttons.
            HWND old = d->def_id ? GetDlgItem(hDlg, d->def_id) : nullptr;
            if (old && ctl_class_is(old, "BUTTON") && (ctl_style(old) & 0x0F) == BS_DEFPUSHBUTTON)
                SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            d->def_id = (int)(WORD)wParam;
            HWND nw = GetDlgItem(hDlg, d->def_id);
            if (nw && ctl_class_is(nw, "BUTTON") && (ctl_style(nw) & 0x0F) == BS_PUSHBUTTON)
                SendMessage(nw, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
        return TRUE;
    case WM_GETFONT:
        return d ? (LRESULT)d->font : 0;
    case WM_SETFONT:
        // The same handle changes nothing and keeps ownership. A different font stays the
        // sender's, so only a font the dialog made is deleted here.
        if (d && (HFONT)wParam != d->font) {
            if (d->owns_font && d->font)
                DeleteObject(d->font);
            d->font = (HFONT)wParam;
            d->owns_font = false;
        }
        return 0;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // -1 tells the list box to carry out its own action for the key.
        return -1;
    case WM_COMPAREITEM:
        return 0;
    default:
        return DefWindowProc(hDlg, msg, wParam, lParam);
    }
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const void *dialogTemplate, HWND owner, DLGPROC proc,
                               LPARAM param) {
    // A template in the caller's memory: its end is where its items end.
    return create_dialog(instance, (const uint8_t *)dialogTemplate, 65536, owner, proc, param, false);
}

HWND CreateDialogIndirect(HINSTANCE instance, const void *dialogTemplate, HWND owner, DLGPROC proc) {
    return CreateDialogIndirectParam(instance, dialogTemplate, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    std::vector<uint8_t> bytes;
    if (!resource_bytes(instance, templateName, RT_DIALOG, &bytes))
        return nullptr;
    return create_dialog(instance, bytes.data(), bytes.size(), owner, proc, param, false);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}

int DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc,
                           LPARAM param) {
    DWORD size = GlobalSize(dialogTemplate);
    const uint8_t *p = (const uint8_t *)GlobalLock(dialogTemplate);
    if (!p || !size)
        return -1;
    // The template is copied and unlocked at once, so the memory block is not held locked while
    // the dialog runs.
    std::vector<uint8_t> bytes(p, p + size);
    GlobalUnlock(dialogTemplate);
    return dialog_box(instance, bytes.data(), bytes.size(), owner, proc, param);
}

int DialogBoxIndirect(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc) {
    return DialogBoxIndirectParam(instance, dialogTemplate, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    std::vector<uint8_t> bytes;
    if (!resource_bytes(instance, templateName, RT_DIALOG, &bytes))
        return -1;
    return dialog_box(instance, bytes.data(), bytes.size(), owner, proc, param);
}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}

void EndDialog(HWND hDlg, int result) {
    DialogState *d = dialog(hDlg);
    if (!d)
        return;
    // The window must outlive this call, which usually comes from the dialog's own procedure;
    // run_modal destroys it afterwards. A modeless dialog is only hidden.
    d->ended = true;
    d->result = result;
    // Enabled before the dialog is hidden, so the owner can take the activation. Clearing the
    // field keeps run_modal from doing it again.
    if (d->owner_disabled && IsWindow(d->owner_disabled)) {
        EnableWindow(d->owner_disabled, TRUE);
        d->owner_disabled = nullptr;
    }
    ShowWindow(hDlg, SW_HIDE);
}

// TRUE means the message is finished, either used as a dialog key or dispatched below. FALSE
// leaves it to the caller's loop.
BOOL IsDialogMessage(HWND hDlg, LPMSG msg) {
    if (!msg || !hDlg || !IsWindow(hDlg))
        return FALSE;
    if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd))
        return FALSE;
    HWND focus = GetFocus();
    // When the focus lies outside the dialog, the window the message was sent to serves as the
    // starting point.
    if (!focus || (focus != hDlg && !IsChild(hDlg, focus)))
        focus = msg->hwnd;
    switch (msg->message) {
    case WM_KEYDOWN: {
        UINT code = dlg_code(msg->hwnd, msg);
        // A control that wants the whole message gets it ahead of the dialog keys; break leads to
        // the normal dispatch at the end.
        if (code & DLGC_WANTMESSAGE)
            break;
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            {
                // A negative key state means Shift is held, which reverses the direction.
                HWND to = GetNextDlgTabItem(hDlg, focus, GetKeyState(VK_SHIFT) < 0);
                if (to)
                    dlg_set_focus(hDlg, to);
            }
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            HWND to = GetNextDlgGroupItem(hDlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (to && to != focus) {
                dlg_set_focus(hDlg, to);
                // Arrows that reach an automatic radio button also select it, so focus and mark
                // move together.
                if (ctl_class_is(to, "BUTTON") && (ctl_style(to) & 0x0F) == BS_AUTORADIOBUTTON)
                    button_click(to);
            }
            return TRUE;
        }
        case VK_RETURN: {
            // The focus may sit in a control's own child, so the dialog's direct child is found
            // first.
            HWND f = dialog_child(hDlg, focus);
            UINT fc = dlg_code(f, nullptr);
            // Enter presses the focused push button, and the default button when the focus is
            // anywhere else.
            int id =
                (fc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && f ? GetDlgCtrlID(f) : default_id(hDlg);
            send_command(hDlg, id);
            return TRUE;
        }
        case VK_ESCAPE:
            send_command(hDlg, IDCANCEL);
            return TRUE;
        case VK_EXECUTE:
            send_command(hDlg, default_id(hDlg));
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        UINT code = dlg_code(msg->hwnd, msg);
        // A control that takes text, such as an edit field, must receive its characters and not
        // lose them to mnemonics.
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE | DLGC_WANTALLKEYS))
            break;
        // Tab, Enter and Escape did their work as WM_KEYDOWN; their characters are swallowed so
        // that they do not beep as unknown mnemonics.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27)
            return TRUE;
        HWND h = find_mnemonic(hDlg, focus, (char)msg->wParam);
        if (h)
            mnemonic_act(hDlg, h);
        else if (msg->wParam != ' ')
            MessageBeep(0);
        // Space goes on to the control, where it works a button, and so it does not beep either.
        if (msg->wParam == ' ')
            break;
        return TRUE;
    }
    case WM_SYSCHAR: {
        // With Alt held a mnemonic works even from a control that wants characters. Without a
        // match the message is dispatched, so that it can still reach the menu.
        HWND h = find_mnemonic(hDlg, focus, (char)msg->wParam);
        if (h) {
            mnemonic_act(hDlg, h);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

void MapDialogRect(HWND hDlg, LPRECT rect) {
    if (!rect)
        return;
    // Any window without dialog state falls back to the system's base units.
    DialogState *d = dialog(hDlg);
    int bx, by;
    if (d) {
        bx = d->base_x;
        by = d->base_y;
    } else {
        LONG u = GetDialogBaseUnits();
        bx = LOWORD(u);
        by = HIWORD(u);
    }
    // With a base of 8 by 16, left 10 becomes 80 / 4 = 20 and top 10 becomes 160 / 8 = 20.
    rect->left = mul_div(rect->left, bx, 4);
    rect->right = mul_div(rect->right, bx, 4);
    rect->top = mul_div(rect->top, by, 8);
    rect->bottom = mul_div(rect->bottom, by, 8);
}

void SetDlgItemText(HWND hDlg, int id, LPCSTR text) {
    if (HWND h = GetDlgItem(hDlg, id))
        SetWindowText(h, text ? text : "");
}

int GetDlgItemText(HWND hDlg, int id, LPSTR out, int size) {
    HWND h = GetDlgItem(hDlg, id);
    if (!h) {
        if (out && size > 0)
            out[0] = 0;
        return 0;
    }
    return GetWindowText(h, out, size);
}

void SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) {
    // The longest value, -2147483648, takes 11 characters and its zero.
    char buf[16];
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", (int)value);
    else
        std::snprintf(buf, sizeof buf, "%u", value);
    SetDlgItemText(hDlg, id, buf);
}

// Accepts spaces, a minus sign when signed, digits and spaces again. translated is what tells a
// real 0 from a failure, as both return 0.
UINT GetDlgItemInt(HWND hDlg, int id, BOOL *translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    char buf[64];
    // Empty text also has length 0, so the control is looked up to tell the cases apart; empty
    // text then fails at the digit test.
    if (!GetDlgItemText(hDlg, id, buf, sizeof buf) && !GetDlgItem(hDlg, id))
        return 0;
    const char *p = buf;
    while (*p == ' ')
        ++p;
    bool neg = false;
    if (isSigned && *p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v never passes 655359 and cannot overflow however long the
        // text is.
        if (v > 65535)
            return 0;
        ++p;
    }
    while (*p == ' ')
        ++p;
    // Anything left over, as in "12a", fails the whole conversion.
    if (*p)
        return 0;
    // The 16-bit ranges of the values.
    if (isSigned && (neg ? v > 32768 : v > 32767))
        return 0;
    if (translated)
        *translated = TRUE;
    // "-5" is returned as the bit pattern of -5; the caller casts it back to int.
    return neg ? (UINT)(int)-v : (UINT)v;
}

void CheckDlgButton(HWND hDlg, int id, UINT check) {
    SendDlgItemMessage(hDlg, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND hDlg, int id) {
    HWND h = GetDlgItem(hDlg, id);
    return h ? (UINT)SendMessage(h, BM_GETCHECK, 0, 0) : 0;
}

void CheckRadioButton(HWND hDlg, int first, int last, int check) {
    for (HWND h : children_of(hDlg)) {
        int id = GetDlgCtrlID(h);
        // Every control in the id range gets a message, so the old choice is cleared along with
        // setting the new one. A check outside the range clears them all.
        if (id >= first && id <= last)
            SendMessage(h, BM_SETCHECK, id == check ? 1 : 0, 0);
    }
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND h = GetDlgItem(hDlg, id);
    return h ? SendMessage(h, msg, wParam, lParam) : 0;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND ctl, BOOL previous) {
    std::vector<HWND> kids = children_of(hDlg);
    if (kids.empty())
        return nullptr;
    // A control's inner window counts as that control. A null ctl means the search has no starting
    // point.
    HWND c = ctl ? dialog_child(hDlg, ctl) : nullptr;
    int n = (int)kids.size();
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (kids[(size_t)i] == c)
            at = i;
    for (int k = 1; k <= n; ++k) {
        int i;
        // Without a start the search begins at the first child, or at the last when going
        // backwards.
        if (at < 0)
            i = previous ? n - k : k - 1;
        else
            i = ((at + (previous ? -k : k)) % n + n) % n;
        HWND h = kids[(size_t)i];
        if ((ctl_style(h) & WS_TABSTOP) && usable(h))
            return h;
    }
    // No tab stop was found, so the start is returned; that is null when there was none, and
    // first_tab relies on it.
    return c;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND ctl, BOOL previous) {
    std::vector<HWND> kids = children_of(hDlg);
    HWND c = dialog_child(hDlg, ctl);
    auto it = std::find(kids.begin(), kids.end(), c);
    // A control that is not in this dialog gives the first child.
    if (it == kids.end())
        return kids.empty() ? nullptr : kids.front();
    int at = (int)(it - kids.begin());
    // The group: from the last WS_GROUP at or before the control to before the next one.
    int first = at;
    // Without a WS_GROUP style before it, the group begins at the first child.
    while (first > 0 && !(ctl_style(kids[(size_t)first]) & WS_GROUP))
        --first;
    int last = at + 1;
    while (last < (int)kids.size() && !(ctl_style(kids[(size_t)last]) & WS_GROUP))
        ++last;
    int n = last - first;
    for (int k = 1; k <= n; ++k) {
        // Wraps inside the group: for children 3 to 5, the next after 5 is 3 + (2 + 1) % 3 = 3.
        // The last step comes back to the start itself.
        int i = first + (((at - first) + (previous ? -k : k)) % n + n) % n;
        if (usable(kids[(size_t)i]))
            return kids[(size_t)i];
    }
    return c;
}

int DlgDirList(HWND hDlg, LPSTR spec, int listId, int pathId, UINT attributes) {
    if (!spec)
        return FALSE;
    std::string pattern;
    // Changes the current drive and folder, so the list below needs only the pattern.
    if (!dir_spec_apply(spec, &pattern))
        return FALSE;
    if (listId) {
        HWND list = GetDlgItem(hDlg, listId);
        if (!list)
            return FALSE;
        // Emptied first, so the new names do not join the old ones. A list id of 0 skips the list.
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        // DDL_POSTMSGS is masked out; pattern lives only as long as this call, so the list must be
        // filled before it returns.
        SendMessage(list, LB_DIR, attributes & ~(UINT)DDL_POSTMSGS, (LPARAM)pattern.c_str());
    }
    if (pathId)
        SetDlgItemText(hDlg, pathId, current_path().c_str());
    return TRUE;
}

BOOL DlgDirSelect(HWND hDlg, LPSTR out, int listId) {
    HWND list = GetDlgItem(hDlg, listId);
    // A missing list counts as no selection: out becomes empty and the answer is FALSE.
    int i = list ? (int)SendMessage(list, LB_GETCURSEL, 0, 0) : -1;
    if (i < 0) {
        if (out)
            out[0] = 0;
        return FALSE;
    }
    char buf[260] = "";
    // The buffer holds 259 characters and the zero; longer text is refused before it is copied.
    if (SendMessage(list, LB_GETTEXTLEN, (WPARAM)i, 0) >= (LRESULT)sizeof buf)
        return FALSE;
    SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
    // The answer is TRUE for a drive or folder, which the caller can put in front of a pattern,
    // and FALSE for a file.
    return dir_select_text(buf, out);
}

int DlgDirListComboBox(HWND hDlg, LPSTR spec, int comboId, int pathId, UINT attributes) {
    if (!spec)
        return FALSE;
    std::string pattern;
    if (!dir_spec_apply(spec, &pattern))
        return FALSE;
    if (comboId) {
        HWND cb = GetDlgItem(hDlg, comboId);
        if (!cb)
            return FALSE;
        SendMessage(cb, CB_RESETCONTENT, 0, 0);
        // Like DlgDirList, with the names sent to the combo box's list while pattern is still
        // alive.
        SendMessage(cb, CB_DIR, attributes & ~(UINT)DDL_POSTMSGS, (LPARAM)pattern.c_str());
    }
    if (pathId)
        SetDlgItemText(hDlg, pathId, current_path().c_str());
    return TRUE;
}

BOOL DlgDirSelectComboBox(HWND hDlg, LPSTR out, int comboId) {
    HWND cb = GetDlgItem(hDlg, comboId);
    int i = cb ? (int)SendMessage(cb, CB_GETCURSEL, 0, 0) : -1;
    if (i < 0) {
        if (out)
            out[0] = 0;
        return FALSE;
    }
    char buf[260] = "";
    // The same limit of 259 characters as in DlgDirSelect; out is left as it was when the text is
    // too long.
    if (SendMessage(cb, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= (LRESULT)sizeof buf)
        return FALSE;
    SendMessage(cb, CB_GETLBTEXT, (WPARAM)i, (LPARAM)buf);
    return dir_select_text(buf, out);
}

} // extern "C"
