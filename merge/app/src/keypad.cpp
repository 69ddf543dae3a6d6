// The custom keypad palette (KEYPAD) with its keypad files, and the
// message-filter hook of the program's dialogs: F1 for help, Tab through
// the palettes, Ctrl+Tab around the open dialog and its palettes.
#include "tlxapp/tlxapp.h"

#include "bevel/bevel.h"
#include "qrn_qfs/qrn_qfs.h"
#include "tlx/filters.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads a keypad text file into a record in global memory and lets a modeless dialog type its keys
// into the edit field last aimed at. KeypadLoad sets the parser's record and source in the shared
// keypad state, then runs KeypadParse line by line until it gives 0; KeypadParseText runs the same
// line parser on memory without touching that state. The record lives from WM_INITDIALOG to
// WM_DESTROY of the dialog, and scrolling picks which page of it the buttons show. The hook
// procedure works apart from the record and shares the state only for its installed flag and next
// link.
enum { LINE_SIZE = 257, PAGES = 5, MSG_LOAD_KEYPAD = 37, MSG_BAD_KEYPAD = 38 };

// Where the parser reads its lines: a keypad file, or text in memory.
struct LineSource {
    QFSFILE *file = nullptr;
    const char *text = nullptr;
    size_t length = 0, at = 0;
    // Fills line, which must hold LINE_SIZE characters, and gives false once the source is used
    // up. In memory text the carriage returns are dropped, and an overlong line is cut but still
    // read to its newline, so that its tail does not come back as a line of its own.
    bool next(char *line) {
        if (file)
            return QfsReadLine(file, line, LINE_SIZE) != 0;
        if (!text || at >= length)
            return false;
        size_t n = 0;
        while (at < length && text[at] != '\n') {
            if (n < LINE_SIZE - 1 && text[at] != '\r')
                line[n++] = text[at];
            at++;
        }
        // Steps over the newline. After a last line without one this goes past length, which the
        // check at the top takes as the end.
        at++;
        line[n] = 0;
        return true;
    }
};

// The block owns the record and rec points into it, so the two are set and cleared together. The
// fields parsing and source are in use only while KeypadLoad reads a file.
struct KeypadState {
    KEYPADREC *rec = nullptr;
    HGLOBAL block = nullptr;
    LineSource source;
    KEYPADREC *parsing = nullptr;
    DLGPROC proc = nullptr;
    HOOKPROC hook_next = nullptr;
    bool hook_installed = false;
} keypad;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The keyword ends at the first tab or blank; the argument starts after it.
const char *split_word(char *line) {
    char *p = line;
    while (*p && !blank(*p))
        p++;
    // Without an argument the result points at the closing zero, so callers get an empty string
    // and not null.
    if (!*p)
        return p;
    *p = 0;
    return p + 1;
}

// Needs a size of at least 1; the closing zero always fits, as n is held to size - 1.
void copy_cut(char *to, size_t size, const char *from, size_t n) {
    if (n > size - 1)
        n = size - 1; // cut to the field
    memcpy(to, from, n);
    to[n] = 0;
}

// Reads "row,column label text rest" for the page being filled. Label and text are required and
// end at a blank; rest is the remainder of the line, blanks included, and may be empty. Nothing is
// written to the record until the whole line has passed.
int16_t parse_key(KEYPADREC *rec, const char *arg) {
    if (rec->page >= PAGES)
        return 0;
    if (!(arg[0] >= '0' && arg[0] <= '9') || arg[1] != ',' || !(arg[2] >= '0' && arg[2] <= '9'))
        return 0;
    int r = arg[0] - '0', c = arg[2] - '0';
    // Three rows of ten keys make a page: on page 1, "2,5" gives (1 * 3 + 2) * 10 + 5 = slot 55.
    int slot = (rec->page * 3 + r) * 10 + c;
    if (slot >= KEYPAD_SLOTS)
        return 0; // beyond the last page's keys
    const char *p = arg + 3;
    while (blank(*p))
        p++;
    if (!*p)
        return 0;
    const char *label = p;
    while (*p && !blank(*p))
        p++;
    size_t label_len = (size_t)(p - label);
    if (*p)
        p++;
    while (blank(*p))
        p++;
    if (!*p)
        return 0;
    const char *text = p;
    while (*p && !blank(*p))
        p++;
    size_t text_len = (size_t)(p - text);
    if (*p)
        p++;
    KEYPADKEY &k = rec->keys[slot];
    copy_cut(k.label, sizeof k.label, label, label_len);
    copy_cut(k.text, sizeof k.text, text, text_len);
    copy_cut(k.rest, sizeof k.rest, p, strlen(p));
    return 1;
}

// Handles one line and gives 1 to go on. A 0 means the source ran out or the line was not
// accepted, an empty line included, so callers must look at rec->ended to tell success from
// failure.
int16_t parse_line(KEYPADREC *rec, LineSource &source) {
    char line[LINE_SIZE];
    if (!source.next(line))
        return 0;
    const char *arg = split_word(line);
    if (strcmp(line, "KEYPAD") == 0) {
        if (rec->started)
            return 0;
        copy_cut(rec->title, sizeof rec->title, arg, strlen(arg));
        rec->started = 1;
        return 1;
    }
    if (!rec->started)
        return 0;
    if (strcmp(line, "PAGE") == 0) {
        if (!(arg[0] >= '0' && arg[0] <= '9') || arg[1])
            return 0;
        // During parsing, page is where the next KEY lines go. Any single digit passes here; a
        // page of 5 or more is refused by the first KEY that follows.
        rec->page = (uint16_t)(arg[0] - '0');
        return 1;
    }
    if (strcmp(line, "KEY") == 0)
        return parse_key(rec, arg);
    if (strcmp(line, "END") == 0) {
        rec->ended = 1;
        return 1;
    }
    return 0;
}

// May be called with nothing loaded. Pointers taken from KeypadRecord are dead after this.
void free_record() {
    if (keypad.block) {
        GlobalUnlock(keypad.block);
        GlobalFree(keypad.block);
    }
    keypad.block = nullptr;
    keypad.rec = nullptr;
}

// Needs a loaded record. The keys of a page lie in a row from first on, so a button's slot is
// first plus its offset, as on_key reckons it.
void show_page(HWND dialog, uint16_t page) {
    KEYPADREC *rec = keypad.rec;
    rec->page = page;
    rec->pressed = rec->first = (uint16_t)(page * KEYPAD_KEYS);
    for (int i = 0; i < KEYPAD_KEYS; i++)
        SetDlgItemText(dialog, KEYPAD_FIRST_BUTTON + i, rec->keys[rec->first + i].label);
}

// Line, page and thumb codes move only scroll_pos and the thumb; the labels change at
// SB_ENDSCROLL. Holding an arrow thus runs through the pages without rewriting the buttons at each
// step.
void on_scroll(HWND dialog, WPARAM code, LPARAM lp) {
    KEYPADREC *rec = keypad.rec;
    if (!rec)
        return;
    int pos = rec->scroll_pos;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
        pos = pos > 0 ? pos - 1 : 0;
        break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        pos = pos < PAGES - 1 ? pos + 1 : PAGES - 1;
        break;
    case SB_THUMBPOSITION:
        // The 16-bit message layout carries the thumb position in the low word of lp. A value
        // outside the pages keeps the old position.
        pos = (int)LOWORD(lp);
        if (pos < 0 || pos >= PAGES)
            pos = rec->scroll_pos;
        break;
    case SB_ENDSCROLL:
        if (rec->scroll_pos != rec->page)
            show_page(dialog, rec->scroll_pos);
        break;
    }
    rec->scroll_pos = (uint16_t)pos;
    SetScrollPos(GetDlgItem(dialog, KEYPAD_SCROLL), SB_CTL, pos, TRUE);
}

void on_key(HWND dialog, int id) {
    (void)dialog;
    KEYPADREC *rec = keypad.rec;
    if (!rec)
        return;
    rec->pressed = (uint16_t)(rec->first + (id - KEYPAD_FIRST_BUTTON));
    HWND target = ui_frame.keypad_target;
    // The target may have been closed since it was noted, or belong to another dialog, so it must
    // still be a direct child of the current one.
    if (target && IsWindow(target) && GetParent(target) == ui_dialogs.current && ui_dialogs.current) {
        // Replaces the target's selection, or inserts at the caret if nothing is selected. The
        // focus then goes back from the clicked button, so that typing can go on in the field.
        SendMessage(target, EM_REPLACESEL, 0, (LPARAM)rec->keys[rec->pressed].text);
        SetFocus(target);
    }
}

// The ring of Ctrl+Tab: the current dialog, the field palette, the tag
// palette (or the tint palette) and the keypad.
HWND ring_member(int i) {
    switch (i) {
    case 0:
        return ui_dialogs.current;
    case 1:
        return ui_dialogs.field_palette;
    case 2:
        return ui_dialogs.tag_palette ? ui_dialogs.tag_palette : ui_dialogs.tint_palette;
    default:
        return ui_dialogs.keypad;
    }
}

} // namespace

extern "C" {

const KEYPADREC *KeypadRecord(void) {
    return keypad.rec;
}

// Works only while KeypadLoad has set parsing; at other times it gives 0.
int16_t KeypadParse(void) {
    return keypad.parsing ? parse_line(keypad.parsing, keypad.source) : 0;
}

int16_t KeypadParseText(const char *text, size_t length, KEYPADREC *rec) {
    memset(rec, 0, sizeof *rec);
    LineSource source;
    source.text = text;
    source.length = length;
    while (parse_line(rec, source))
        ;
    return rec->ended ? 1 : 0;
}

int16_t KeypadLoad(HWND window) {
    // The old record goes first, so a load that fails leaves no record at all.
    free_record();
    if (tlx_current_filter < 0 || tlx_current_filter >= (int16_t)tlx_filter_count)
        return 0;
    // Joined without a separator, so the recipe item must bring its own closing backslash.
    std::string path = std::string(RecipeGetItem(225)) + tlx_filters[tlx_current_filter].short_name + ".KEY";
    QFSFILE *file = QfsOpen(window, path.c_str(), nullptr, 1);
    if (!file)
        return 0;
    SetCapture(window);
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    keypad.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(KEYPADREC));
    keypad.rec = keypad.block ? (KEYPADREC *)GlobalLock(keypad.block) : nullptr;
    if (!keypad.rec) {
        // Cursor, capture and file are given back before the error box, which needs the mouse.
        free_record();
        SetCursor(old);
        ReleaseCapture();
        QfsClose(file);
        PubErrorBox(ui_shell.main, UI_MSG_NO_MEMORY, nullptr, MB_ICONHAND);
        return 0;
    }
    keypad.source = LineSource{};
    keypad.source.file = file;
    keypad.parsing = keypad.rec;
    while (KeypadParse())
        ;
    keypad.parsing = nullptr;
    keypad.source = LineSource{};
    SetCursor(old);
    ReleaseCapture();
    QfsClose(file);
    // The END line decides. If a line is refused before it, ended stays 0 and the half-filled
    // record is thrown away.
    if (keypad.rec->ended) {
        // Parsing left page at the last PAGE line; the dialog starts on page 0.
        keypad.rec->page = keypad.rec->pressed = keypad.rec->first = 0;
        return 1;
    }
    free_record();
    QfsMessageBox(window, ui_shell.instance, MSG_LOAD_KEYPAD, MSG_BAD_KEYPAD, path.c_str());
    return 0;
}

LRESULT KeypadDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        BevelInit(dialog, ui_shell.three_d);
        // If no keypad loads, the dialog stays open without a record, which is why on_scroll and
        // on_key test for one.
        if (KeypadLoad(dialog)) {
            HWND bar = GetDlgItem(dialog, KEYPAD_SCROLL);
            SetScrollRange(bar, SB_CTL, 0, PAGES - 1, FALSE);
            SetScrollPos(bar, SB_CTL, keypad.rec->page, TRUE);
            keypad.rec->scroll_bar = (uint16_t)(uintptr_t)bar;
            keypad.rec->scroll_pos = keypad.rec->page;
            for (int i = 0; i < KEYPAD_KEYS; i++)
                keypad.rec->buttons[i] = (uint16_t)(uintptr_t)GetDlgItem(dialog, KEYPAD_FIRST_BUTTON + i);
            show_page(dialog, 0);
        }
        return FALSE;
    case WM_SHOWWINDOW:
        if (wp)
            UiPlaceNearOwner(dialog, 3);
        return FALSE;
    case WM_CTLCOLOR:
        return BevelCtlColor(dialog, wp, lp, ui_shell.three_d);
    case WM_COMMAND:
        // Here wp is the control's id and the high word of lp the notification code.
        if (wp >= KEYPAD_FIRST_BUTTON && wp < KEYPAD_FIRST_BUTTON + KEYPAD_KEYS && HIWORD(lp) == BN_CLICKED)
            on_key(dialog, (int)wp);
        return TRUE;
    case WM_VSCROLL:
        on_scroll(dialog, wp, lp);
        return TRUE;
    case WM_DESTROY:
        free_record();
        return FALSE;
    }
    return FALSE;
}

void KeypadShow(void) {
    if (ui_dialogs.keypad && IsWindow(ui_dialogs.keypad))
        return;
    keypad.proc = (DLGPROC)MakeProcInstance((FARPROC)KeypadDlgProc, ui_shell.instance);
    ui_dialogs.keypad = UiCreateModeless("KEYPAD", ui_shell.main, keypad.proc);
    UiReparentPalettes();
}

void KeypadClose(void) {
    // The window must go before its procedure instance is freed, since WM_DESTROY is still
    // delivered through that instance.
    if (ui_dialogs.keypad && IsWindow(ui_dialogs.keypad))
        DestroyWindow(ui_dialogs.keypad);
    ui_dialogs.keypad = nullptr;
    if (keypad.proc)
        FreeProcInstance((FARPROC)keypad.proc);
    keypad.proc = nullptr;
}

// Gives the next visible member after window, or the current dialog when the ring's end is reached
// or window is not in it. From the field palette with no tag or tint palette open, slot 2 is empty
// and a visible keypad in slot 3 is taken. The result is null if no dialog is open.
HWND PubNextPaletteWindow(HWND window) {
    int from = -1;
    for (int i = 0; i < 4; i++)
        if (window && ring_member(i) == window)
            from = i;
    if (from < 0)
        return ui_dialogs.current;
    for (int i = from + 1; i < 4; i++) {
        HWND w = ring_member(i);
        if (w && IsWindow(w) && IsWindowVisible(w))
            return w;
    }
    return ui_dialogs.current;
}

LRESULT PubF1HookProc(int code, WPARAM wp, LPARAM lp) {
    const MSG *m = (const MSG *)lp;
    if ((code == MSGF_DIALOGBOX || code == MSGF_MENU) && m && m->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        // The ring holds dialogs and palettes, not their controls, so the parent of the focused
        // control is looked up in it.
        HWND holder = focus ? GetParent(focus) : nullptr;
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (m->wParam == VK_TAB && ctrl) {
            HWND next = PubNextPaletteWindow(holder);
            if (next)
                SetFocus(next);
            // A nonzero result marks the message as handled, so the dialog does not move its own
            // focus for the same Tab.
            return 1;
        }
        if (m->wParam == VK_TAB && holder &&
            (holder == ui_dialogs.field_palette || holder == ui_dialogs.keypad)) {
            HWND to = GetNextDlgTabItem(holder, focus, GetKeyState(VK_SHIFT) < 0);
            if (to)
                SetFocus(to);
        } else if (m->wParam == VK_F1) {
            // A menu, or a dialog without a help context, gets the help index.
            if (code == MSGF_DIALOGBOX && ui_dialogs.help_context)
                PubShowHelp(ui_shell.main, HELP_CONTEXT, ui_dialogs.help_context, nullptr);
            else
                PubShowHelp(ui_shell.main, HELP_INDEX, 0, nullptr);
        }
    }
    // Codes below zero fail the test above and come straight here, as hook procedures must pass
    // them on.
    return DefHookProc(code, wp, lp, &keypad.hook_next);
}

void PubInstallHook(void) {
    // A second installation would overwrite the saved link to the next hook.
    if (keypad.hook_installed)
        return;
    keypad.hook_next = SetWindowsHook(WH_MSGFILTER, PubF1HookProc);
    keypad.hook_installed = true;
}

void PubRemoveHook(void) {
    if (!keypad.hook_installed)
        return;
    UnhookWindowsHook(WH_MSGFILTER, PubF1HookProc);
    keypad.hook_installed = false;
    keypad.hook_next = nullptr;
}

} // extern "C"
