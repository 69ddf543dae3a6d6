// Select Sort Fields: the sort keys of the current view in order, each a
// field with its direction, and the view's sort table; keys come from the
// field list palette, move with cut, copy and paste, and get their length,
// sort-as choice and dictionaries in Sort Options.
#include "tlxapp/tlxsort.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxsel.h"

#include "rax/rax.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Edits go straight into the current view's key array, while a copy of the keys and the table name
// taken at opening lets Cancel put them back. Handlers find their key by the selected index,
// change the view and then refresh the list and buttons from it; the list rows hold key indexes,
// not text. All key lengths share one total, so adding, pasting and Sort Options fit a length to
// what the other keys leave. Sort Options edits one key by its index and writes it only on OK.
// Both dialogs push a context at the start and pop it when they end.
enum {
    MSG_OVERFLOW = 882,
    MSG_NO_ROOM = 883,
    ITEM_PROGRAM_DIR = 225,
    BASE_NUMERIC = 2,
    BASE_CURRENCY = 6,
    BASE_MEMO = 7,
};

// What Select Sort Fields keeps while it is open.
struct SortDialog {
    // Index of the key that the buttons act on. It stays 0 when the list is empty, and key() then
    // gives null.
    int16_t selected = 0;
    SORTKEY clip{};             // holds a key when its direction is not 0
    std::vector<SORTKEY> saved; // the keys at opening
    char saved_name[13] = {0};  // the sort table at opening
    HBITMAP up = nullptr, down = nullptr;
} sd;

VIEWREC *view() {
    return ModelView(RecipeCurrentView());
}

int16_t key_count() {
    VIEWREC *v = view();
    return v ? (int16_t)v->key_count : 0;
}

// Null for a missing view or an index out of range, which callers use as their check. The pointer
// leads into the view's own array, so fetch it again after a key is added or deleted.
SORTKEY *key(int16_t i) {
    VIEWREC *v = view();
    return v && i >= 0 && i < (int16_t)v->key_count ? &v->keys[i] : nullptr;
}

// The default of -1 matches no index and so sums every key. Passing a key's own index leaves it
// out, which gives the room that key may fill.
int length_sum(int16_t except = -1) {
    int sum = 0;
    for (int16_t i = 0; i < key_count(); i++)
        if (i != except)
            sum += key(i)->length;
    return sum;
}

// The form is the high four bits of the type byte and the base type the low four: 0x52 gives form
// 5 here and base 2 in SortDefaultKeyLength.
int16_t storage_form(int16_t field) {
    return (int16_t)((DbFieldType(RecipeCurrentView(), field) >> 4) & 0x0F);
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

void show_remaining(HWND dialog) {
    char text[16];
    snprintf(text, sizeof text, "%d", SORT_KEY_TOTAL - length_sum());
    SetDlgItemText(dialog, SORT_REMAINING, text);
}

void update_buttons(HWND dialog) {
    int16_t n = key_count();
    int sum = length_sum();
    // A further key needs both a free place and at least one unit of length left in the total.
    bool room = n < SORT_MAX_KEYS && sum < SORT_KEY_TOTAL;
    enable(dialog, SORT_ARRANGE, true);
    enable(dialog, SORT_PASTE_ABOVE, room && sd.clip.direction != 0);
    enable(dialog, SORT_PASTE_BELOW, room && sd.clip.direction != 0);
    enable(dialog, SORT_CUT, n > 0);
    enable(dialog, SORT_COPY, n > 0);
    enable(dialog, SORT_OPTIONS, n > 0);
    enable(dialog, SORT_ADD, room);
    // The highlight is held inside the list: with selected at 3 and two keys left, row 1 is
    // marked. sd.selected itself is not changed here.
    if (n > 0)
        SendDlgItemMessage(dialog, SORT_KEYS, LB_SETCURSEL, (WPARAM)std::min<int16_t>(sd.selected, n - 1), 0);
}

void fill(HWND dialog) {
    VIEWREC *v = view();
    SendDlgItemMessage(dialog, SORT_KEYS, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, SORT_TABLE, CB_RESETCONTENT, 0, 0);
    if (!v)
        return;
    // The default name is written into the view itself, so on_init must save the old name before
    // it calls fill.
    if (!v->sort_name[0])
        snprintf(v->sort_name, sizeof v->sort_name, "ansi.srt");
    std::string mask = std::string(RecipeGetItem(ITEM_PROGRAM_DIR)) + "*.srt";
    // CB_DIR is given a writable, null-terminated copy of the mask.
    std::vector<char> buffer(mask.begin(), mask.end());
    buffer.push_back(0);
    SendDlgItemMessage(dialog, SORT_TABLE, CB_DIR, 0, (LPARAM)buffer.data());
    // A table that is named in the view but has no file in the directory is added to the list, so
    // that the view's name can still be shown as the selection.
    LRESULT at = SendDlgItemMessage(dialog, SORT_TABLE, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)v->sort_name);
    if (at == CB_ERR)
        at = SendDlgItemMessage(dialog, SORT_TABLE, CB_ADDSTRING, 0, (LPARAM)v->sort_name);
    SendDlgItemMessage(dialog, SORT_TABLE, CB_SETCURSEL, (WPARAM)at, 0);
    // Each row carries the key's index as its item data, and draw_key looks the key up by it. The
    // rows must therefore be rebuilt whenever keys are added, removed or moved.
    for (int16_t i = 0; i < (int16_t)v->key_count; i++)
        SendDlgItemMessage(dialog, SORT_KEYS, LB_ADDSTRING, 0, (LPARAM)i);
    show_remaining(dialog);
}

void take_table(HWND dialog) {
    VIEWREC *v = view();
    char name[64] = {0};
    LRESULT at = SendDlgItemMessage(dialog, SORT_TABLE, CB_GETCURSEL, 0, 0);
    if (!v || at == CB_ERR)
        return;
    SendDlgItemMessage(dialog, SORT_TABLE, CB_GETLBTEXT, (WPARAM)at, (LPARAM)name);
    // Names that differ only in case count as the same table, and the loaded table is kept.
    if (strcasecmp(name, v->sort_name) == 0)
        return;
    // The loaded table belongs to the old name, so it is freed and cleared before the name
    // changes.
    free(v->sort_table);
    v->sort_table = nullptr;
    snprintf(v->sort_name, sizeof v->sort_name, "%s", name);
}

// A key's length lowered to what the other keys leave, with message 883.
uint16_t fitted_length(HWND dialog, int want, int16_t except) {
    // The key at except does not count against itself. If the other keys leave 12, a wish for 30
    // gives 12 and the message, while a wish for 10 passes unchanged. A negative remainder becomes
    // 0.
    int left = SORT_KEY_TOTAL - length_sum(except);
    if (want <= left)
        return (uint16_t)want;
    PubErrorBox(dialog, MSG_NO_ROOM, nullptr, MB_ICONINFORMATION);
    return (uint16_t)std::max(left, 0);
}

void select_key(HWND dialog, int16_t i) {
    sd.selected = i;
    SendDlgItemMessage(dialog, SORT_KEYS, LB_SETCURSEL, (WPARAM)i, 0);
}

// The order matters: fill empties the list and drops its selection, select_key then sets the new
// one, and update_buttons reads sd.selected.
void refill(HWND dialog, int16_t select) {
    fill(dialog);
    select_key(dialog, select);
    update_buttons(dialog);
}

void add_new(HWND dialog) {
    int16_t field = FldPaletteText(nullptr);
    if (field < 0)
        return;
    // The palette can send FLD_CHOSEN while the Add button is disabled, so the limits are tested
    // again here.
    if (key_count() >= SORT_MAX_KEYS || length_sum() >= SORT_KEY_TOTAL) {
        MessageBeep(0);
        return;
    }
    int16_t at = key_count();
    if (RecipeAddSortKey(at) != RCP_OK)
        return;
    // The key is fetched only now, because it does not exist before the add. Just field, length
    // and sort_as are set; the direction stays as RecipeAddSortKey left it.
    SORTKEY *k = key(at);
    k->field = (uint16_t)field;
    // The new key is already in the array, so its own index is left out of the sum.
    k->length = fitted_length(dialog, SortDefaultKeyLength(field), at);
    int16_t form = storage_form(field);
    // Storage forms 4 to 7 start as 'N' and all others as 'A'.
    k->sort_as = form >= 4 && form <= 7 ? 'N' : 'A';
    refill(dialog, at);
    SetFocus(GetDlgItem(dialog, SORT_KEYS));
}

void delete_key(int16_t i) {
    VIEWREC *v = view();
    if (!v || i < 0 || i >= (int16_t)v->key_count)
        return;
    // Closes the gap: deleting index 1 of 5 keys moves 5 - 1 - 1 = 3 keys down. For the last key
    // the count is 0 and nothing moves.
    memmove(&v->keys[i], &v->keys[i + 1], sizeof(SORTKEY) * (size_t)(v->key_count - 1 - i));
    v->key_count--;
    // An empty list is held as a null pointer with a count of 0.
    if (v->key_count == 0) {
        free(v->keys);
        v->keys = nullptr;
    }
}

void copy_cut(HWND dialog, bool cut) {
    SORTKEY *k = key(sd.selected);
    if (!k)
        return;
    sd.clip = *k;
    // The clip does not keep the source key's table pointer, so a pasted key does not share that
    // table.
    sd.clip.table = nullptr;
    if (cut) {
        delete_key(sd.selected);
        // After a cut the selection rests on the key that moved up into the place. If the last of
        // three was cut, index 2 is past the end and becomes 1.
        if (sd.selected >= key_count() && sd.selected > 0)
            sd.selected--;
        refill(dialog, sd.selected);
        return;
    }
    update_buttons(dialog);
}

void paste(HWND dialog, bool below) {
    if (!sd.clip.direction)
        return;
    int16_t at = sd.selected;
    // Below means one place after the selected key, but in an empty list both buttons insert at 0.
    // The limit that follows keeps the index at or before the end.
    if (below && key_count() > 0)
        at++;
    at = std::min(at, key_count());
    if (RecipeAddSortKey(at) != RCP_OK)
        return;
    SORTKEY *k = key(at);
    *k = sd.clip;
    // The whole clip was copied over the new key, so the length is fitted again to the room left
    // now. The clip itself keeps its full length for the next paste.
    k->length = fitted_length(dialog, sd.clip.length, at);
    refill(dialog, at);
}

void set_direction(HWND dialog, char direction) {
    SORTKEY *k = key(sd.selected);
    if (!k)
        return;
    k->direction = direction;
    // A repaint is enough, since a direction changes neither the row count nor the lengths.
    InvalidateRect(GetDlgItem(dialog, SORT_KEYS), nullptr, TRUE);
}

void options(HWND dialog) {
    if (!key(sd.selected))
        return;
    HWND palette = ui_dialogs.field_palette;
    if (palette)
        ShowWindow(palette, SW_HIDE);
    // refill rebuilds the table list from the view's name, so the choice in the combo box must
    // reach the view first.
    take_table(dialog);
    UiRunModalParam("SORTOPTS", dialog, SortOptsDlgProc, (LPARAM)sd.selected);
    // The palette may have been destroyed while Sort Options was open, so its handle is tested
    // before use. SW_SHOWNA shows it without taking the activation from this dialog.
    if (palette && IsWindow(palette))
        ShowWindow(palette, SW_SHOWNA);
    refill(dialog, sd.selected);
}

// Shared way out for OK and Cancel: it undoes the field list and context set up in on_init. The
// arrow bitmaps are left for WM_NCDESTROY, as rows may still be drawn until then.
void end(HWND dialog, int result) {
    sd.clip = SORTKEY{};
    sd.saved.clear();
    FldCloseFieldList();
    UiPopContext();
    EndDialog(dialog, result);
}

void on_ok(HWND dialog) {
    VIEWREC *v = view();
    if (v) {
        // The counts are compared first, so memcmp reads the same number of keys on both sides. It
        // compares raw bytes, so a new order counts as a change too.
        bool changed =
            v->key_count != sd.saved.size() ||
            (v->key_count && memcmp(v->keys, sd.saved.data(), sizeof(SORTKEY) * v->key_count) != 0);
        // The combo box choice must be in the view before the names are compared.
        take_table(dialog);
        changed = changed || strcmp(v->sort_name, sd.saved_name) != 0;
        if (changed)
            tlx_recipe_changed = 1;
        // Set on every OK, even when nothing changed.
        v->record_stage = 1;
    }
    PubRefreshState();
    end(dialog, IDOK);
}

void on_cancel(HWND dialog) {
    VIEWREC *v = view();
    if (v) {
        free(v->keys);
        v->keys = nullptr;
        // The count is zeroed before the copy is allocated, so a failed malloc leaves a valid
        // empty list. The array comes from malloc because delete_key and this function release it
        // with free.
        v->key_count = 0;
        if (!sd.saved.empty()) {
            v->keys = (SORTKEY *)malloc(sizeof(SORTKEY) * sd.saved.size());
            if (v->keys) {
                memcpy(v->keys, sd.saved.data(), sizeof(SORTKEY) * sd.saved.size());
                v->key_count = (uint16_t)sd.saved.size();
            }
        }
        // A changed name means that the loaded table may belong to another file, so it is dropped
        // as in take_table. The copies here and in on_init each use their own array's size, so the
        // two name arrays must stay equally long.
        if (strcmp(v->sort_name, sd.saved_name) != 0) {
            free(v->sort_table);
            v->sort_table = nullptr;
            memcpy(v->sort_name, sd.saved_name, sizeof v->sort_name);
        }
    }
    end(dialog, IDCANCEL);
}

BOOL on_init(HWND dialog) {
    sd = SortDialog{};
    FldShowFieldList(dialog);
    sd.up = LoadBitmap(ui_shell.instance, "UPARROW");
    sd.down = LoadBitmap(ui_shell.instance, "DNARROW");
    VIEWREC *v = view();
    // The copies are taken before fill, which may write a default table name into the view.
    if (v) {
        memcpy(sd.saved_name, v->sort_name, sizeof sd.saved_name);
        if (v->key_count)
            sd.saved.assign(v->keys, v->keys + v->key_count);
    }
    UiPushContext(dialog, "SORT", SORT_HELP, 0);
    fill(dialog);
    update_buttons(dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
    // FALSE tells Windows to keep the focus set just above.
    return FALSE;
}

int item_height() {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    HFONT bold = GdiCreateFont(ic, "Helv", 8, 700, 0, 0, 0);
    HGDIOBJ old = SelectObject(ic, bold);
    TEXTMETRIC tm{};
    GetTextMetrics(ic, &tm);
    SelectObject(ic, old);
    DeleteObject(bold);
    DeleteDC(ic);
    // The arrows are 13 pixels high, so a font of 11 still gets a row of 13.
    return std::max<int>(tm.tmHeight, 13);
}

void draw_key(const DRAWITEMSTRUCT *di) {
    RECT r = di->rcItem;
    bool selected = di->itemState & ODS_SELECTED;
    FillRect(di->hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An index without a key leaves a row with only its background.
    SORTKEY *k = key((int16_t)di->itemData);
    if (!k)
        return;
    HBITMAP arrow = k->direction == 'A' ? sd.up : sd.down;
    if (arrow) {
        HDC mem = CreateCompatibleDC(di->hDC);
        HGDIOBJ old = SelectObject(mem, arrow);
        // The arrow is centred in the row: a height of 17 puts it 2 pixels down. It covers columns
        // 1 to 13, and the text starts at 17.
        BitBlt(di->hDC, r.left + 1, r.top + (r.bottom - r.top - 13) / 2, 13, 13, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    const char *name = DbFieldDisplayName(RecipeCurrentView(), (int16_t)k->field);
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    TextOut(di->hDC, r.left + 17, r.top, name, (int)strlen(name));
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(di->hDC, &r);
}

void draw_direction(const DRAWITEMSTRUCT *di) {
    RECT r = di->rcItem;
    FillRect(di->hDC, &r, ui_shell.background ? ui_shell.background : (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    BtnDrawFace(di->hDC, di->itemState, &r);
    GdiDrawBitmap(di->hDC, &r, di->CtlID == SORT_UP ? sd.up : sd.down, 3, SRCCOPY);
}

// ---- Sort Options ----

int16_t opts_key = 0;

// Valid only when the whole text is a number above 0: "20" passes, while "", "0", "-5" and "12a"
// do not. The number is returned in both cases, so callers must look at valid.
int number_of(HWND dialog, int id, bool *valid) {
    char text[16] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    *valid = text[0] && end && !*end && n > 0;
    return (int)n;
}

void opts_length_changed(HWND dialog) {
    bool valid = false;
    int n = number_of(dialog, OPT_LENGTH, &valid);
    // With 40 left by the other keys and 25 typed, 15 is shown. Too large a number shows a
    // negative rest and still allows OK; opts_store then lowers it. Text that is not valid shows
    // the full 40, greyed, and disables OK.
    int available = SORT_KEY_TOTAL - length_sum(opts_key);
    char text[16];
    snprintf(text, sizeof text, "%d", valid ? available - n : available);
    SetDlgItemText(dialog, OPT_REMAINING, text);
    enable(dialog, OPT_REMAINING, valid);
    enable(dialog, IDOK, valid);
}

// False keeps the dialog open with the key untouched. A length that is too large is lowered with a
// message, and the rest is still stored.
bool opts_store(HWND dialog) {
    SORTKEY *k = key(opts_key);
    if (!k)
        return true;
    bool valid = false;
    int n = number_of(dialog, OPT_LENGTH, &valid);
    if (!valid) {
        SetFocus(GetDlgItem(dialog, OPT_LENGTH));
        SendDlgItemMessage(dialog, OPT_LENGTH, EM_SETSEL, 0, MAKELPARAM(0, -1));
        return false;
    }
    int left = SORT_KEY_TOTAL - length_sum(opts_key);
    if (n > left) {
        PubErrorBox(dialog, MSG_OVERFLOW, nullptr, MB_ICONEXCLAMATION);
        n = std::max(left, 0);
    }
    k->length = (uint16_t)n;
    k->sort_as = IsDlgButtonChecked(dialog, OPT_NUMERIC) ? 'N' : 'A';
    char name[64] = {0};
    UiGetComboText(dialog, OPT_FIELD_DICT, name);
    snprintf(k->dictionary, sizeof k->dictionary, "%s", name);
    // Cleared so that the first dictionary's name cannot carry over into the second.
    name[0] = 0;
    UiGetComboText(dialog, OPT_STRING_DICT, name);
    snprintf(k->substitution, sizeof k->substitution, "%s", name);
    return true;
}

BOOL opts_init(HWND dialog, int16_t index) {
    opts_key = index;
    UiPushContext(dialog, "SORTOPTS", OPT_HELP, 0);
    SORTKEY *k = key(index);
    SendDlgItemMessage(dialog, OPT_LENGTH, EM_LIMITTEXT, 3, 0);
    UiFillDictionaries(GetDlgItem(dialog, OPT_FIELD_DICT));
    UiFillDictionaries(GetDlgItem(dialog, OPT_STRING_DICT));
    if (!k)
        return TRUE;
    CheckRadioButton(dialog, OPT_CHARACTERS, OPT_NUMERIC, k->sort_as == 'N' ? OPT_NUMERIC : OPT_CHARACTERS);
    // Forms 0 to 3 may choose how they sort and take a string dictionary. For other forms the
    // disabled radio buttons still show the key's sort_as, so opts_store writes the same choice
    // back.
    bool text_form = storage_form((int16_t)k->field) <= 3;
    for (int id : {OPT_SORT_AS, OPT_CHARACTERS, OPT_NUMERIC, OPT_STRING_DICT, OPT_STRING_LABEL})
        enable(dialog, id, text_form);
    UiSelectDictionary(GetDlgItem(dialog, OPT_FIELD_DICT), k->dictionary);
    UiSelectDictionary(GetDlgItem(dialog, OPT_STRING_DICT), k->substitution);
    char text[16];
    snprintf(text, sizeof text, "%u", (unsigned)k->length);
    SetDlgItemText(dialog, OPT_LENGTH, text);
    opts_length_changed(dialog);
    return TRUE;
}

} // namespace

extern "C" {

int16_t SortDefaultKeyLength(int16_t field) {
    int16_t view_id = RecipeCurrentView();
    int16_t base = (int16_t)(DbFieldType(view_id, field) & 0x0F);
    if (base == BASE_NUMERIC || base == BASE_CURRENCY)
        return 20;
    if (base == BASE_MEMO)
        return 252;
    // DbMapViewField changes number from the view's field to the field within its source table. A
    // source out of range, or a length that stays 0, falls back to 20.
    int16_t number = field;
    int16_t source = DbMapViewField(view_id, &number);
    uint16_t length = 0;
    if (source >= 0 && source < (int16_t)tlx_model.table_count)
        RAX_FLDGETLENGTH(tlx_model.tables[source]->table, (uint16_t)number, &length);
    return length ? (int16_t)length : 20;
}

LRESULT SortDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_MEASUREITEM:
        ((MEASUREITEMSTRUCT *)lp)->itemHeight = (UINT)item_height();
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lp;
        if (di->CtlID == SORT_KEYS)
            draw_key(di);
        else
            draw_direction(di);
        return TRUE;
    }
    case FLD_SWITCHED:
        update_buttons(dialog);
        return TRUE;
    case FLD_CHOSEN:
        add_new(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case SORT_KEYS:
            // Notification codes are read from the high word of lp, the 16-bit layout of
            // WM_COMMAND.
            if (HIWORD(lp) == LBN_SELCHANGE) {
                LRESULT at = SendDlgItemMessage(dialog, SORT_KEYS, LB_GETCURSEL, 0, 0);
                if (at != LB_ERR)
                    sd.selected = (int16_t)at;
            }
            return TRUE;
        case SORT_TABLE:
            if (HIWORD(lp) == CBN_SELCHANGE)
                take_table(dialog);
            return TRUE;
        case SORT_ADD:
            add_new(dialog);
            return TRUE;
        case SORT_CUT:
        case SORT_COPY:
            copy_cut(dialog, LOWORD(wp) == SORT_CUT);
            return TRUE;
        case SORT_PASTE_ABOVE:
        case SORT_PASTE_BELOW:
            paste(dialog, LOWORD(wp) == SORT_PASTE_BELOW);
            return TRUE;
        case SORT_UP:
        case SORT_DOWN:
            set_direction(dialog, LOWORD(wp) == SORT_UP ? 'A' : 'D');
            return TRUE;
        case SORT_OPTIONS:
            options(dialog);
            return TRUE;
        case SORT_DISPLAY:
            SelRecSelDisplay(dialog, RecipeCurrentView());
            return TRUE;
        case IDOK:
            on_ok(dialog);
            return TRUE;
        case IDCANCEL:
            on_cancel(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_NCDESTROY:
        // The window can draw no more rows at this point, so the arrows can be deleted.
        if (sd.up)
            DeleteObject(sd.up);
        if (sd.down)
            DeleteObject(sd.down);
        sd.up = sd.down = nullptr;
        return FALSE;
    }
    return FALSE;
}

LRESULT SortOptsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return opts_init(dialog, (int16_t)lp);
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case OPT_CHARACTERS:
        case OPT_NUMERIC: {
            // Numeric proposes 20, the default length of numeric fields, and Characters brings
            // back the stored length. Neither touches the key until OK.
            SORTKEY *k = key(opts_key);
            char text[16];
            snprintf(text, sizeof text, "%u",
                     LOWORD(wp) == OPT_NUMERIC ? 20u : (unsigned)(k ? k->length : 0));
            SetDlgItemText(dialog, OPT_LENGTH, text);
            opts_length_changed(dialog);
            return TRUE;
        }
        case OPT_LENGTH:
            if (HIWORD(lp) == EN_CHANGE)
                opts_length_changed(dialog);
            return TRUE;
        case IDOK:
            // On failure the context stays pushed, because the dialog is still open.
            if (!opts_store(dialog))
                return TRUE;
            UiPopContext();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            UiPopContext();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int16_t SortRunSortFields(HWND main) {
    return (int16_t)UiRunModal("SORT", main, SortDlgProc);
}

} // extern "C"
