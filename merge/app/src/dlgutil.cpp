// Dialog and drawing services of the merge program: combo fillers, the
// dialog levels with their palettes and placement, dialog creation, the
// message box by string id, shared pens, bevelled edges, bitmaps and the
// help bar.
#include "tlxui/tlxui.h"

#include "bevel/bevel.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "win/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Dialog procedures open a level with UiPushContext when they initialise and close it with
// UiPopContext before they end. Between the two, ui_dialogs holds the stack, the topmost dialog
// and the palettes that follow it. Strings and templates load from ui_shell.instance, so that must
// be set before the helpers that use them. The combo fillers agree on entry positions with the
// readers that turn a selection back into a name. The drawing helpers work on a caller's device
// context, and the help bar paints itself with them.
UIDIALOGS ui_dialogs;
UISHELL ui_shell;
char ui_ini_path[256];

namespace {

// A copy of the caller's table; while no hooks are set its members are null, so callers test a
// hook before calling it.
UIHOOKS hooks{};

// One set of four pens for all users, created by the first GdiAcquirePens and deleted by the
// GdiReleasePens that brings uses back to zero.
struct SharedPens {
    HPEN pens[4] = {};
    int16_t uses = 0;
} shared_pens;

const char kHelpBarClass[] = "QRNHELPBAR";
const char kHelpBarFont[] = "HelpBarFont";
bool help_bar_registered = false;

// The file name of a path without its directory and extension.
std::string bare_name(const char *path) {
    // A null path counts as an empty name.
    std::string p = path ? path : "";
    // The colon is a separator too, so "C:CUST.DBF" loses its drive although it has no backslash.
    size_t cut = p.find_last_of("\\/:");
    if (cut != std::string::npos)
        p.erase(0, cut + 1);
    // The search is for the first dot: "C:\DATA\CUST.OLD.DBF" gives "CUST", not "CUST.OLD".
    size_t dot = p.find('.');
    return dot == std::string::npos ? p : p.substr(0, dot);
}

// Cuts at the same separators as bare_name but keeps the extension: "C:\DATA\CUST.DBF" gives
// "CUST.DBF".
std::string file_name(const char *path) {
    std::string p = path ? path : "";
    size_t cut = p.find_last_of("\\/:");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Builds a label such as "v0:CUST" from the view number and its table's bare file name. When the
// view or its table cannot be found, the part after the colon stays empty.
std::string view_display_name(int16_t view) {
    VIEWREC *v = ModelView(view);
    std::string table;
    if (v && v->table < tlx_model.table_count && tlx_model.tables[v->table])
        table = bare_name(tlx_model.tables[v->table]->file);
    char text[96];
    snprintf(text, sizeof text, "v%d:%s", view, table.c_str());
    return text;
}

// The owner comes first and the parent is the fallback, so the result fits both owned popups and
// child windows; it may be null.
HWND owner_of(HWND window) {
    HWND owner = GetWindow(window, GW_OWNER);
    return owner ? owner : GetParent(window);
}

} // namespace

extern "C" {

// Takes the table by value, so the caller's copy need not outlive the call; null clears every
// hook.
void UiSetHooks(const UIHOOKS *h) {
    hooks = h ? *h : UIHOOKS{};
}

// The pointer itself is never null; the hooks behind it can be.
const UIHOOKS *UiHooks(void) {
    return &hooks;
}

// Returns the caller's buffer, so a call can stand directly as an argument. A string that does not
// load gives empty text, and a size of zero or less leaves the buffer untouched.
const char *UiString(UINT id, char *buffer, int size) {
    if (size <= 0)
        return buffer;
    buffer[0] = 0;
    if (LoadString(ui_shell.instance, id, buffer, size) <= 0)
        buffer[0] = 0;
    return buffer;
}

// ---- Combo boxes ----

void UiFillComboStrings(HWND dialog, int id, UINT first, int count) {
    // The string ids must run without gaps from first: with first 500 and count 3 the entries are
    // strings 500, 501 and 502. Text beyond 63 characters is cut.
    SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; i++) {
        char text[64];
        UiString(first + (UINT)i, text, sizeof text);
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
    }
}

// Adds the dictionary files to what the combo already holds, so it expects an empty one. The
// pattern is joined to recipe item 214 without a separator, so a directory there must end with its
// own.
void UiFillDictionaries(HWND combo) {
    std::string spec = std::string(RecipeGetItem(214)) + "*.dix";
    std::vector<char> buffer(spec.begin(), spec.end());
    buffer.push_back(0);
    SendMessage(combo, CB_DIR, 0, (LPARAM)buffer.data());
    char none[64];
    UiString(208, none, sizeof none);
    // Inserted after the listing, at position 0, which CB_INSERTSTRING honours even in a sorted
    // combo. UiSelectDictionary and UiGetComboText both take entry 0 to mean no dictionary.
    SendMessage(combo, CB_INSERTSTRING, 0, (LPARAM)none);
}

// Takes the name without extension, as UiGetComboText returns it, and adds ".dix" before
// searching. A name without an entry leaves the combo with no selection.
void UiSelectDictionary(HWND combo, const char *name) {
    if (!name || !*name) {
        SendMessage(combo, CB_SETCURSEL, 0, 0);
        return;
    }
    std::string wanted = std::string(name) + ".dix";
    LRESULT at = SendMessage(combo, CB_FINDSTRING, (WPARAM)-1, (LPARAM)wanted.c_str());
    SendMessage(combo, CB_SETCURSEL, at == CB_ERR ? (WPARAM)-1 : (WPARAM)at, 0);
}

// Lists view 0 and the views made by joins, and selects the recipe's current one. The view number
// travels as item data, because positions need not match it.
void UiFillViewCombo(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    EnableWindow(combo, TRUE);
    ShowWindow(combo, SW_SHOW);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    int16_t current = RecipeCurrentView();
    auto add = [&](int16_t view) {
        LRESULT at = SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)view_display_name(view).c_str());
        // The index the combo returns is used, since a sorted combo may not add at the end.
        SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, view);
        if (view == current)
            SendMessage(combo, CB_SETCURSEL, (WPARAM)at, 0);
    };
    // View 0 has no join that made it, so it is added by hand; a join whose made_view is 0 is
    // passed over.
    add(0);
    for (uint16_t j = 0; j < tlx_model.join_count; j++)
        if (tlx_model.joins[j].made_view)
            add((int16_t)tlx_model.joins[j].made_view);
}

// An unloaded table still gets an entry such as "t2.", so that in an unsorted combo the position
// equals the table number. The select argument relies on this; -1 selects nothing.
void UiFillTableCombo(HWND dialog, int id, int select) {
    SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0);
    for (uint16_t t = 0; t < tlx_model.table_count; t++) {
        char text[300];
        snprintf(text, sizeof text, "t%u.%s", t,
                 tlx_model.tables[t] ? file_name(tlx_model.tables[t]->file).c_str() : "");
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, (WPARAM)select, 0);
}

// Gives the selected file name without its last four characters and returns its index. Entry 0 and
// no selection both give empty text and 0. The caller's buffer needs 256 bytes: the longest
// accepted entry has 259 characters, less 4, plus the terminator.
int UiGetComboText(HWND dialog, int id, char *text) {
    text[0] = 0;
    LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR || at == 0)
        return 0;
    char entry[260] = {0};
    LRESULT n = SendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, (WPARAM)at, 0);
    // CB_GETLBTEXT takes no buffer size, so the length has to be checked first.
    if (n < 0 || n >= (LRESULT)sizeof entry)
        return 0;
    SendDlgItemMessage(dialog, id, CB_GETLBTEXT, (WPARAM)at, (LPARAM)entry);
    size_t len = strlen(entry);
    // "legal.dix" has 9 characters, so 5 are kept: "legal". An entry of four characters or fewer
    // gives empty text.
    len = len > 4 ? len - 4 : 0;
    memcpy(text, entry, len);
    text[len] = 0;
    return (int)at;
}

// Lists with DlgDirListComboBox, which may change spec, so that must be a writable buffer. The
// path it shows in path_id then decides whether a parent entry is needed.
void UiFillDirCombo(HWND dialog, char *spec, int combo_id, int path_id) {
    DlgDirListComboBox(dialog, spec, combo_id, path_id, 0xC010);
    char path[260] = {0};
    GetDlgItemText(dialog, path_id, path, sizeof path);
    // A path of three characters such as "C:\" is a root and has no parent. Elsewhere "[..]" is
    // put first unless the listing already brought it.
    if (strlen(path) != 3 &&
        SendDlgItemMessage(dialog, combo_id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "[..]") == CB_ERR)
        SendDlgItemMessage(dialog, combo_id, CB_INSERTSTRING, 0, (LPARAM) "[..]");
    SendDlgItemMessage(dialog, combo_id, CB_SETCURSEL, 0, 0);
}

// Turns a directory or drive entry back into a path part: "[-c-]" becomes "c:", "[DOS]" becomes
// "DOS". The text is empty when nothing is selected, or when the entry is too long or shorter than
// two characters.
void UiDirFromCombo(HWND combo, char *text) {
    char entry[260] = {0};
    text[0] = 0;
    LRESULT at = SendMessage(combo, CB_GETCURSEL, 0, 0);
    LRESULT n = at == CB_ERR ? CB_ERR : SendMessage(combo, CB_GETLBTEXTLEN, (WPARAM)at, 0);
    if (n < 0 || n >= (LRESULT)sizeof entry)
        return;
    SendMessage(combo, CB_GETLBTEXT, (WPARAM)at, (LPARAM)entry);
    size_t len = strlen(entry);
    // Tested before the general case, which would otherwise strip just the outer brackets and give
    // "-c-".
    if (len == 5 && entry[0] == '[' && entry[1] == '-' && entry[3] == '-' && entry[4] == ']') {
        text[0] = entry[2];
        text[1] = ':';
        text[2] = 0;
    } else if (len >= 2) {
        memcpy(text, entry + 1, len - 2);
        text[len - 2] = 0;
    }
}

// ---- Dialog levels ----

int16_t UiPushContext(HWND dialog, const char *name, uint32_t help_context, int16_t save_caption) {
    // Opens a level for the dialog, places it and hands it the palettes. Returns 0 when the stack
    // is full and nothing was opened, otherwise 1, even if there was no memory for the caption.
    // Levels must be popped in reverse order, since UiPopContext takes whichever is on top.
    UIDIALOGS &d = ui_dialogs;
    // Dialogs start at index 1. Entry 0 stands for the main window, with no dialog.
    if (d.depth + 1 >= UI_STACK_SIZE) {
        // Seven levels are open: an eighth would pass the end of the stack.
        PubErrorBox(ui_shell.main, UI_MSG_NO_DIALOG, nullptr, MB_ICONHAND);
        return 0;
    }
    d.current = dialog;
    d.depth++;
    DLGCONTEXT &e = d.stack[d.depth];
    // Clears what an earlier dialog left at this depth, above all saved_caption, which
    // UiPopContext would free.
    e = DLGCONTEXT{};
    e.dialog = dialog;
    // UiPopContext selects this field again, so a dialog may move to other fields while it is
    // open.
    e.saved_field = RecipeCurrentField();
    e.help_context = help_context;
    snprintf(e.name, sizeof e.name, "%s", name ? name : "");
    memcpy(d.name, e.name, sizeof d.name);
    d.help_context = help_context;
    UiPlaceNearOwner(dialog, 0);
    // Must follow the change of d.current, from which the new owner is read.
    UiReparentPalettes();
    if (save_caption) {
        // The block stays locked as long as the level is open, so that saved_caption can be used
        // as a plain pointer.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, UI_CAPTION_BLOCK);
        char *p = block ? (char *)GlobalLock(block) : nullptr;
        if (!p) {
            if (block)
                GlobalFree(block);
            PubErrorBox(ui_shell.main, UI_MSG_NO_MEMORY, nullptr, MB_ICONHAND);
        } else {
            GetWindowText(dialog, p, 96);
            // Set before the hook runs, because FldSwitchField, when it is the hook, builds the
            // title from this text and skips a level without it.
            e.saved_caption = p;
            // With 0 as second argument FldSwitchField refreshes the title and controls without
            // storing anything or changing the field.
            if (hooks.switch_field)
                hooks.switch_field(RecipeCurrentField(), 0);
        }
    }
    return 1;
}

// Undoes the top level: frees its caption, restores its field and makes the level below current.
// With no level open it does nothing.
void UiPopContext(void) {
    UIDIALOGS &d = ui_dialogs;
    if (d.depth <= 0)
        return;
    DLGCONTEXT &e = d.stack[d.depth];
    if (e.saved_caption) {
        // Just the locked pointer was kept, so the handle is recovered from it.
        HGLOBAL block = GlobalHandle(e.saved_caption);
        GlobalUnlock(block);
        GlobalFree(block);
        e.saved_caption = nullptr;
    }
    // Comes before the palette update below, which reads the current field from the recipe.
    RecipeSelectField(e.saved_field);
    d.depth--;
    d.current = d.stack[d.depth].dialog;
    // The palettes return to the outer dialog, or the main window is redrawn when no dialog is
    // left.
    if (d.current)
        UiReparentPalettes();
    else if (ui_shell.main)
        InvalidateRect(ui_shell.main, nullptr, TRUE);
    d.help_context = d.stack[d.depth].help_context;
    memcpy(d.name, d.stack[d.depth].name, sizeof d.name);
    // A palette opened with field_list set maps the field to a block itself. Otherwise control 101
    // is a plain list whose index is the field number.
    if (d.field_palette && IsWindow(d.field_palette)) {
        if (!d.field_list)
            SendDlgItemMessage(d.field_palette, 101, LB_SETCURSEL, (WPARAM)RecipeCurrentField(), 0);
        else
            SendMessage(d.field_palette, UI_PALETTE_FIELD, (WPARAM)RecipeCurrentField(), 0);
    }
}

// Owned windows stay above their owner and are destroyed with it, so the palettes have to follow
// the topmost dialog. IsWindow drops handles of palettes already closed.
void UiReparentPalettes(void) {
    HWND owner = ui_dialogs.current ? ui_dialogs.current : ui_shell.main;
    for (HWND p :
         {ui_dialogs.field_palette, ui_dialogs.tag_palette, ui_dialogs.tint_palette, ui_dialogs.keypad})
        if (p && IsWindow(p))
            SetWindowLongPtr(p, GWW_HWNDPARENT, (LPARAM)owner);
}

// Moves the window without changing its size. Modes 1 and 2 measure against the main window, the
// others against the window's own owner.
void UiPlaceNearOwner(HWND window, int16_t mode) {
    HWND main = ui_shell.main;
    HWND owner = (mode == 1 || mode == 2) ? main : owner_of(window);
    if (!window || !owner)
        return;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The palette's rectangle stays zero when there is none, so mode 2 then starts from x 0.
    RECT oc, ow, w, fp{};
    GetClientRect(owner, &oc);
    GetWindowRect(owner, &ow);
    GetWindowRect(window, &w);
    // The client rectangle starts at 0, so this is the width of both side borders: a window 640
    // wide with a client width of 632 gives 8.
    int frame = (ow.right - ow.left) - oc.right;
    int width = w.right - w.left, height = w.bottom - w.top;
    HWND pal = ui_dialogs.field_palette;
    if (pal && IsWindow(pal))
        GetWindowRect(pal, &fp);
    int x, y;
    // Over another dialog the window goes to the owner's lower right corner, but not left of or
    // above the owner's own corner. With the owner at 100, a client width of 400 and a width of
    // 300, x is 200; a width of 500 gives 100.
    if (owner != main && mode != 3) {
        x = std::max(ow.left + oc.right - width, (int)ow.left);
        y = std::max(ow.bottom - frame - height, (int)ow.top);
    } else {
        switch (mode) {
        case 0:
            // The upper left of the client area, found by taking the client size from the far
            // edges.
            x = ow.right - oc.right;
            y = ow.bottom - oc.bottom;
            break;
        case 1:
            x = ow.left + oc.right - width;
            y = ow.bottom - oc.bottom;
            break;
        case 2:
            // Under the field palette, aligned with its left edge, so that palette must be placed
            // first.
            x = fp.left;
            y = ow.bottom - oc.bottom + frame + (fp.bottom - fp.top);
            break;
        default:
            // Centred under the owner's lower edge; the limit below may lift it back onto the
            // screen.
            y = ow.bottom;
            x = ow.left + ((ow.right - ow.left) - width) / 2;
            break;
        }
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    if (x + width > sw)
        x = sw - width;
    if (y + height > sh)
        y = sh - height;
    // Applies when the window was measured against the main window; one placed over another dialog
    // is not shifted.
    if (ui_shell.status_bar && owner == main) {
        RECT sb;
        GetWindowRect(ui_shell.status_bar, &sb);
        y += sb.bottom - sb.top;
    }
    MoveWindow(window, x, y, width, height, FALSE);
}

// ---- Dialogs ----

int UiRunModal(LPCSTR name, HWND owner, DLGPROC proc) {
    return UiRunModalParam(name, owner, proc, 0);
}

// The call returns when the dialog has ended, so the procedure instance can be freed right after
// it. The name must be a string, not an integer resource, because on failure it becomes the
// message caption.
int UiRunModalParam(LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    DLGPROC instance = (DLGPROC)MakeProcInstance((FARPROC)proc, ui_shell.instance);
    int r = DialogBoxParam(ui_shell.instance, name, owner, instance, param);
    FreeProcInstance((FARPROC)instance);
    if (r == -1)
        PubErrorBox(owner, UI_MSG_NO_DIALOG, name, MB_ICONHAND);
    return r;
}

HWND UiCreateModeless(LPCSTR name, HWND owner, DLGPROC proc) {
    return UiCreateDialogParam(name, owner, proc, 0);
}

// Returns null after telling the user, so callers need just test the result.
HWND UiCreateDialogParam(LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    HWND w = CreateDialogParam(ui_shell.instance, name, owner, proc, param);
    if (!w)
        PubErrorBox(owner, UI_MSG_NO_DIALOG, name, MB_ICONHAND);
    return w;
}

// The title is the caption, else the window's own title, else empty. The result is the button
// pressed, which callers compare with IDYES and the like.
int PubErrorBox(HWND window, UINT id, const char *caption, UINT flags) {
    char text[256], title[129] = {0};
    UiString(id, text, sizeof text);
    if (caption && *caption)
        snprintf(title, sizeof title, "%s", caption);
    else if (window)
        GetWindowText(window, title, sizeof title);
    return BevelMessageBox(window, text, title, flags);
}

// ---- GDI ----

HFONT GdiCreateFont(HDC dc, const char *face, int points, int weight, int italic, int underline, int strike) {
    // The caller owns the font and must delete it. A null face leaves the name empty and the
    // choice to GDI.
    LOGFONT lf{};
    // MulDiv: the product divided, rounded to the nearest.
    long long product = (long long)points * GetDeviceCaps(dc, LOGPIXELSY);
    // A negative height asks for character height rather than cell height. 8 points at 96 dots per
    // inch: 768 plus 36 is 804, divided by 72 is 11, so the height is -11.
    lf.lfHeight = -(int)((product + (product >= 0 ? 36 : -36)) / 72);
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfStrikeOut = strike ? 1 : 0;
    snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face ? face : "");
    return CreateFontIndirect(&lf);
}

// Calls must be paired with GdiReleasePens; just the first one creates pens.
void GdiAcquirePens(void) {
    if (shared_pens.uses++ == 0) {
        static const COLORREF colours[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(192, 192, 192),
                                            RGB(128, 128, 128)};
        for (int i = 0; i < 4; i++)
            shared_pens.pens[i] = CreatePen(PS_SOLID, 1, colours[i]);
    }
}

void GdiReleasePens(void) {
    // A release without an acquire is ignored, so the count cannot fall below zero.
    if (shared_pens.uses <= 0)
        return;
    if (--shared_pens.uses == 0)
        for (HPEN &p : shared_pens.pens) {
            DeleteObject(p);
            // Cleared so that GdiPen returns null instead of a deleted pen.
            p = nullptr;
        }
}

// 0 is black, 1 white, 2 light grey and 3 dark grey. Other numbers, and calls while nobody holds
// the pens, give null. The set keeps ownership, so callers must not delete the pen.
HPEN GdiPen(int which) {
    return which >= 0 && which < 4 ? shared_pens.pens[which] : nullptr;
}

// Pen a draws the right and bottom edges, pen b the left and top. White as b with grey as a looks
// raised; swapping them looks sunken.
void GdiDraw3DEdge(HDC dc, const RECT *r, HPEN a, HPEN b) {
    HGDIOBJ old = SelectObject(dc, a);
    MoveTo(dc, r->right - 1, r->top);
    LineTo(dc, r->right - 1, r->bottom - 1);
    LineTo(dc, r->left, r->bottom - 1);
    SelectObject(dc, b);
    // Continues from the lower left corner, where the last line ended; selecting a pen does not
    // move the position.
    LineTo(dc, r->left, r->top);
    LineTo(dc, r->right - 1, r->top);
    SelectObject(dc, old);
}

// Mode 0 draws at full size from the upper left and 1 stretches to the rectangle. Modes 2 and 3
// centre a bitmap that fits; a larger one is stretched by 2 and cut off by 3. Another mode or a
// null bitmap draws nothing.
void GdiDrawBitmap(HDC dc, const RECT *r, HBITMAP bitmap, int mode, DWORD rop) {
    if (mode < 0 || mode > 3 || !bitmap)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // Both contexts need the same mapping mode, so that one set of logical sizes serves source and
    // target.
    SetMapMode(mem, GetMapMode(dc));
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    // Two points are converted and subtracted, so an origin offset of the context drops out of the
    // size.
    POINT size[2] = {{0, 0}, {bm.bmWidth, bm.bmHeight}};
    DPtoLP(dc, size, 2);
    int bw = size[1].x - size[0].x, bh = size[1].y - size[0].y;
    int rw = r->right - r->left, rh = r->bottom - r->top;
    bool fits = bw <= rw && bh <= rh;
    if (mode == 0)
        BitBlt(dc, r->left, r->top, bw, bh, mem, 0, 0, rop);
    else if (mode == 1 || (mode == 2 && !fits))
        StretchBlt(dc, r->left, r->top, rw, rh, mem, 0, 0, bw, bh, rop);
    else if (fits)
        BitBlt(dc, r->left + (rw - bw) / 2, r->top + (rh - bh) / 2, bw, bh, mem, 0, 0, rop);
    else
        BitBlt(dc, r->left, r->top, rw, rh, mem, 0, 0, rop);
    // The bitmap belongs to the caller and must be out of the context before that is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void GdiBlitBitmap(HDC dc, const RECT *r, HBITMAP bitmap, int stretch) {
    GdiDrawBitmap(dc, r, bitmap, stretch ? 1 : 0, SRCCOPY);
}

} // extern "C"

// ---- The help bar ----

namespace {

// Byte offsets of 16-bit words in the window's extra bytes. The last word, at 4, ends at byte 6,
// which is the cbWndExtra that HelpBarRegisterClass asks for.
enum { HB_HEIGHT = 0, HB_FONT = 2, HB_TEXT = 4 };

void help_bar_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT cr;
    GetClientRect(hwnd, &cr);
    // Two colours mean a monochrome device, where greys are replaced by black pens and a white
    // brush.
    bool colour = GetDeviceCaps(dc, NUMCOLORS) != 2;
    HPEN white = CreatePen(PS_SOLID, 1, colour ? RGB(255, 255, 255) : RGB(0, 0, 0));
    HPEN grey = CreatePen(PS_SOLID, 1, colour ? RGB(128, 128, 128) : RGB(0, 0, 0));
    HBRUSH brush = (HBRUSH)GetStockObject(colour ? LTGRAY_BRUSH : WHITE_BRUSH);
    // The class has no background brush, so default erasing does nothing and fErase stays set for
    // this code to act on.
    if (ps.fErase)
        FillRect(dc, &cr, brush);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, 0, 0);
    LineTo(dc, cr.right, 0);
    // Row 0 holds the black line, so the raised outer edge starts at row 1; the sunken inner edge
    // lies inside it.
    RECT r{0, 1, cr.right, cr.bottom};
    GdiDraw3DEdge(dc, &r, grey, white);
    r.top += 2;
    r.bottom -= 2;
    r.left += 4;
    r.right -= 4;
    GdiDraw3DEdge(dc, &r, white, grey);
    // Without a pen the rectangle just fills. This wipes the old text, which is why a text change
    // can invalidate the bar without erasing.
    SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    // String id 0 means that the bar shows no text.
    UINT id = GetWindowWord(hwnd, HB_TEXT);
    if (id) {
        char text[101];
        text[0] = 0;
        LoadString((HINSTANCE)GetWindowLongPtr(hwnd, GWLP_HINSTANCE), id, text, sizeof text);
        SetTextColor(dc, RGB(0, 0, 0));
        HGDIOBJ old_font = SelectObject(dc, (HFONT)GetProp(hwnd, kHelpBarFont));
        RECT tr = r;
        tr.left += 2;
        DrawText(dc, text, -1, &tr, DT_SINGLELINE | DT_VCENTER);
        SelectObject(dc, old_font);
    }
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    // The pens can be deleted now that the old pen is selected again.
    DeleteObject(white);
    DeleteObject(grey);
    EndPaint(hwnd, &ps);
}

// Besides the usual messages, WM_USER + 1 returns the bar's height and WM_USER + 2 sets the string
// id to show.
LRESULT help_bar_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE: {
        HDC dc = GetDC(hwnd);
        HFONT font = GdiCreateFont(dc, "Helv", 8, 400, 0, 0, 0);
        // Two ninths of the vertical resolution, multiplied first to keep precision: 96 gives
        // 307200 / 14400, which is 21.
        uint32_t height = (uint32_t)GetDeviceCaps(dc, LOGPIXELSY) * 3200u / 14400u;
        ReleaseDC(hwnd, dc);
        // The window owns the font through this property until WM_DESTROY removes and deletes it.
        SetProp(hwnd, kHelpBarFont, (HANDLE)font);
        SetWindowWord(hwnd, HB_HEIGHT, (WORD)height);
        SetWindowWord(hwnd, HB_TEXT, 0);
        return 0;
    }
    case WM_DESTROY:
        if (HFONT font = (HFONT)RemoveProp(hwnd, kHelpBarFont))
            DeleteObject(font);
        return 0;
    case WM_USER + 1:
        return GetWindowWord(hwnd, HB_HEIGHT);
    case WM_USER + 2:
        // An unchanged id causes no repaint, so the same text can be sent repeatedly without
        // flicker.
        if (GetWindowWord(hwnd, HB_TEXT) != (WORD)wp) {
            SetWindowWord(hwnd, HB_TEXT, (WORD)wp);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SIZE: {
        RECT pc;
        GetClientRect(GetParent(hwnd), &pc);
        int h = GetWindowWord(hwnd, HB_HEIGHT);
        // Whatever size was given, the bar snaps to the bottom of the parent's client area. The
        // move may send WM_SIZE again, but the second pass asks for the same place and so ends
        // there.
        MoveWindow(hwnd, 0, pc.bottom - h, pc.right + 1, h, FALSE);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_PAINT:
        help_bar_paint(hwnd);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

// Registers the class when needed and creates the bar as a child with the given id. The 10 by 10
// size is provisional, since WM_SIZE gives the bar its real place. Returns null when registration
// fails.
extern "C" HWND HelpBarRegisterClass(HWND parent, int id) {
    HINSTANCE inst = ui_shell.instance;
    WNDCLASS wc{};
    // The flag alone is not enough: GetClassInfo confirms that the class still exists for this
    // instance.
    if (!help_bar_registered || !GetClassInfo(inst, kHelpBarClass, &wc)) {
        wc = WNDCLASS{};
        wc.lpfnWndProc = help_bar_proc;
        wc.cbWndExtra = 6;
        wc.hInstance = inst;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kHelpBarClass;
        if (!RegisterClass(&wc))
            return nullptr;
        help_bar_registered = true;
    }
    return CreateWindow(kHelpBarClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 10, 10, parent,
                        (HMENU)(uintptr_t)id, inst, nullptr);
}
