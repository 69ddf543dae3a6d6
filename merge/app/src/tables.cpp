// DTP Table Settings of the current field: the column header texts and
// tags of three header levels, the background tints of the column chosen
// in the tint palette, and the links of header cells to the cell on the
// left or above. The settings are one format record in field item 21.
#include "tlxapp/tlxtables.h"

#include "tlxapp/tlxdoc.h"
#include "tlxapp/tlxtint.h"

#include "qrn1dbf/qrn1dbf.h"
#include "tlx/model.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The field's format record is decoded into the edit controls and the shared tint slots, changed
// there, and encoded back only when it is stored. The chosen swatch decides which slot the tint
// palette fills, and the header edit that last had the focus decides where a link button writes.
// The field index is remembered at load, so a later store goes to that field even if the current
// field has moved on. Messages TB_STORE and TB_LOAD save and reload the dialog while it stays
// open, so a store must come before the load that replaces its contents.
enum {
    MSG_TOO_LONG = 1840,
    ITEM_TABLE = 21,
    TEXT_LIMIT = 255,
    FIRST_HEADER = 141,
    FIRST_TAG = 145,
    LEVELS = 3,
};

// The swatches, their frames and their slots; and the format items of
// each slot's set flag and tint.
struct Swatch {
    // The frame is a separate control that is shown only around the current swatch.
    int id, frame;
    int16_t slot;
    int16_t flag_item, tint_item;
};
// Header level n uses slot n with items 6 + 2n and 7 + 2n, so level 2 has its flag in 10 and its
// tint in 11. Items 2 to 7 lie between the normal and header tints because they hold the header
// texts and tags.
const Swatch kSwatches[] = {
    {TB_MISSING, TB_MISSING - 1, 0, 14, 15}, {TB_HEADER1, TB_HEADER1 - 1, 1, 8, 9},
    {TB_HEADER2, TB_HEADER2 - 1, 2, 10, 11}, {TB_HEADER3, TB_HEADER3 - 1, 3, 12, 13},
    {TB_NORMAL, TB_NORMAL - 1, 4, 0, 1},
};

// What the dialog keeps while it is open.
struct Tables {
    int16_t field = -1;
    int current = 0; // the current swatch's id, 0 for none
    // Remembered because pressing a link button takes the focus away from the header edit.
    HWND link_target = nullptr;
    // Both flags are worked out in load for the field shown and must be renewed with it.
    bool outside = false;
    bool no_left = false;
    HWND palette = nullptr;
    HBITMAP left = nullptr, up = nullptr;
} tb;

// Null for 0 and for every id that is not a swatch, so the dialog procedure also uses it as a
// test.
const Swatch *swatch_of(int id) {
    for (const Swatch &s : kSwatches)
        if (s.id == id)
            return &s;
    return nullptr;
}

uint16_t flags_of(int16_t i) {
    return (uint16_t)RecipeGetFieldLong(-1, i, 10);
}

// The heading level of a heading entry (1 for the first heading block).
int16_t level_of(int16_t i) {
    return RecipeControlCount(-1, i);
}

bool level_outside(int16_t level) {
    VIEWREC *v = ModelView(RecipeCurrentView());
    // The level indexes blocks directly, starting at 1, so entry 0 is not consulted. A missing
    // view or a level out of range counts as not outside.
    return v && level >= 1 && level <= (int16_t)v->block_count && v->blocks[level].outside == 'O';
}

// True when the field's header has no cell on its left to link to. A heading lacks one if its
// level is outside, or if it is first in its level and the level before is outside or absent. The
// first heading of level 2 thus has a left cell unless level 1 is marked 'O'. Another field
// directly after a heading depends on that heading's level; otherwise only field 0 lacks one.
bool no_left_cell(int16_t field) {
    uint16_t f = flags_of(field);
    if (f & BF_HEAD) {
        int16_t level = level_of(field);
        if (level_outside(level))
            return true;
        return (f & BF_HEAD_FIRST) && (level == 1 || level_outside((int16_t)(level - 1)));
    }
    if (field > 0 && (flags_of((int16_t)(field - 1)) & BF_HEAD))
        return level_outside(level_of((int16_t)(field - 1)));
    return field == 0;
}

void enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on);
}

void enable_links(HWND dialog, bool left, bool up) {
    enable(dialog, TB_LINK_GROUP, left || up);
    // The control numbered one below each link button is switched together with it.
    enable(dialog, TB_LINK_LEFT - 1, left);
    enable(dialog, TB_LINK_LEFT, left);
    enable(dialog, TB_LINK_UP - 1, up);
    enable(dialog, TB_LINK_UP, up);
}

void read_slot(FORMATREC *rec, const Swatch &s) {
    const char *tint = GETFORMATITEMPTR(s.tint_item, rec);
    TINTSLOT &slot = tlx_tint_slots[s.slot];
    slot.colour = 1;
    slot.tint = 0;
    // The text has the form {CT:35}: character 4 is the colour, here 3, and character 5 the tint,
    // here 5. Shorter text keeps the defaults of colour 1 and tint 0, and digits out of range are
    // brought back to 0 to 7 and 0 to 8.
    if (strlen(tint) >= 6) {
        int colour = tint[4] - '0', level = tint[5] - '0';
        slot.colour = (uint8_t)(colour < 0 ? 0 : colour > 7 ? 7 : colour);
        slot.tint = (uint8_t)(level < 0 ? 0 : level > 8 ? 8 : level);
    }
    slot.set = GETFORMATITEMBYTE(s.flag_item, rec) ? 1 : 0;
}

void load(HWND dialog) {
    tb.field = RecipeCurrentField();
    tb.outside = (flags_of(tb.field) & BF_HEAD) && level_outside(level_of(tb.field));
    tb.no_left = no_left_cell(tb.field);
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return;
    DECODEFORMAT(RecipeGetFieldItem(-1, tb.field, ITEM_TABLE), rec);
    // A field in an outside heading gets these controls disabled; 139 is left as it is.
    for (int id = 132; id <= 159; id++)
        if (id != 139)
            enable(dialog, id, !tb.outside);
    // The links stay off until a header edit gets the focus.
    enable_links(dialog, false, false);
    for (int i = 0; i < LEVELS; i++) {
        SetDlgItemText(dialog, FIRST_HEADER + i, GETFORMATITEMPTR((int16_t)(2 + i), rec));
        SetDlgItemText(dialog, FIRST_TAG + i, GETFORMATITEMPTR((int16_t)(5 + i), rec));
    }
    // The slots are shared with the palette and the swatch drawing, so each swatch is repainted
    // once its slot has been read.
    for (const Swatch &s : kSwatches) {
        read_slot(rec, s);
        InvalidateRect(GetDlgItem(dialog, s.id), nullptr, TRUE);
    }
    DESTROYFORMATSTRUCT(rec);
    char caption[160], name[FLD_NAME_SIZE];
    snprintf(name, sizeof name, "%s", RecipeGetFieldItem(-1, tb.field, 1));
    snprintf(caption, sizeof caption, "DTP Table Settings: %s", name);
    SetWindowText(dialog, caption);
}

// Writes the settings into a new record first: when any item does not fit,
// the dialog says so and the field keeps its old settings.
bool store(HWND dialog) {
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return false;
    // Starting from the field's present settings keeps any items that this dialog does not write.
    DECODEFORMAT(RecipeGetFieldItem(-1, tb.field, ITEM_TABLE), rec);
    bool fits = true;
    auto put = [&](int16_t item, const char *text) {
        // One refusal makes fits false for good, and the remaining items are then skipped.
        fits = fits && PUTFORMATITEM(item, text, rec) != FORMAT_REFUSED;
    };
    for (int i = 0; i < LEVELS; i++) {
        char text[TEXT_LIMIT + 1] = {0};
        GetDlgItemText(dialog, FIRST_HEADER + i, text, sizeof text);
        put((int16_t)(2 + i), text);
        GetDlgItemText(dialog, FIRST_TAG + i, text, sizeof text);
        put((int16_t)(5 + i), text);
    }
    for (const Swatch &s : kSwatches) {
        const TINTSLOT &slot = tlx_tint_slots[s.slot];
        // Both values are capped so that each takes one digit. The result, such as {CT:35}, is 7
        // characters and fills the 8 bytes with its terminator.
        char tint[8];
        snprintf(tint, sizeof tint, "{CT:%c%c}", (char)('0' + (slot.colour > 7 ? 7 : slot.colour)),
                 (char)('0' + (slot.tint > 8 ? 8 : slot.tint)));
        put(s.tint_item, tint);
        put(s.flag_item, slot.set ? "S" : "");
    }
    if (!fits) {
        DESTROYFORMATSTRUCT(rec);
        PubErrorBox(dialog, MSG_TOO_LONG, nullptr, MB_ICONEXCLAMATION);
        return false;
    }
    // The encoded text is copied into a string before the record is destroyed.
    std::string encoded = ENCODEFORMAT(rec);
    DESTROYFORMATSTRUCT(rec);
    return RecipeSetFieldItem(-1, tb.field, ITEM_TABLE, encoded.c_str()) == RCP_OK;
}

void select_swatch(HWND dialog, int id) {
    const Swatch *s = swatch_of(id);
    if (!s || tb.current == id)
        return;
    tb.current = id;
    for (const Swatch &o : kSwatches)
        ShowWindow(GetDlgItem(dialog, o.frame), o.id == id ? SW_SHOW : SW_HIDE);
    TintSetCurrentSwatch(GetDlgItem(dialog, id));
    // The palette must know the new slot, so that it works on this swatch's tint and not the one
    // before.
    if (tb.palette)
        SendMessage(tb.palette, TINT_SLOT, (WPARAM)s->slot, 0);
    enable_links(dialog, false, false);
}

void header_focus(HWND dialog, int id) {
    if (tb.palette && IsWindowVisible(tb.palette))
        ShowWindow(tb.palette, SW_HIDE);
    tb.link_target = GetDlgItem(dialog, id);
    // The first header level has no cell above it, so only ids 142 and 143 offer the upward link.
    enable_links(dialog, !tb.no_left, id != FIRST_HEADER);
}

void link(HWND dialog, const char *text) {
    if (!tb.link_target)
        return;
    // The link code replaces the whole header text. Giving the focus back makes the edit send
    // EN_SETFOCUS, so header_focus enables the links again, and the selected text is replaced by
    // the next typing.
    SetWindowText(tb.link_target, text);
    SetFocus(tb.link_target);
    SendMessage(tb.link_target, EM_SETSEL, 0, MAKELPARAM(0, -1));
    (void)dialog;
}

void draw_link(const DRAWITEMSTRUCT *di) {
    RECT r = di->rcItem;
    FillRect(di->hDC, &r, ui_shell.background ? ui_shell.background : (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    SetBkColor(di->hDC, RGB(192, 192, 192));
    BtnDrawFace(di->hDC, di->itemState, &r);
    GdiDrawBitmap(di->hDC, &r, di->CtlID == TB_LINK_LEFT ? tb.left : tb.up, 3, SRCCOPY);
}

BOOL on_init(HWND dialog) {
    // Cleared first, so no swatch is current and no link target is left from an earlier opening;
    // the frames are hidden to match.
    tb = Tables{};
    tb.left = LoadBitmap(ui_shell.instance, "LINKL");
    tb.up = LoadBitmap(ui_shell.instance, "LINKU");
    tb.palette = TintShowPalette(dialog);
    UiPushContext(dialog, "LMTABLES", TB_HELP, 0);
    for (int i = 0; i < LEVELS; i++) {
        SendDlgItemMessage(dialog, FIRST_HEADER + i, EM_LIMITTEXT, TEXT_LIMIT, 0);
        SendDlgItemMessage(dialog, FIRST_TAG + i, EM_LIMITTEXT, TEXT_LIMIT, 0);
    }
    for (const Swatch &s : kSwatches)
        ShowWindow(GetDlgItem(dialog, s.frame), SW_HIDE);
    load(dialog);
    return TRUE;
}

// Closes what on_init opened. The bitmap handles are set to null so that no later drawing uses a
// deleted one.
void end(HWND dialog, int result) {
    tb.palette = TintClosePalette(tb.palette);
    UiPopContext();
    for (HBITMAP *b : {&tb.left, &tb.up}) {
        if (*b)
            DeleteObject(*b);
        *b = nullptr;
    }
    EndDialog(dialog, result);
}

} // namespace

extern "C" {

LRESULT FldTablesDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return on_init(dialog);
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lp;
        if (di->CtlID == TB_LINK_LEFT || di->CtlID == TB_LINK_UP) {
            draw_link(di);
            return TRUE;
        }
        const Swatch *s = swatch_of((int)di->CtlID);
        if (s)
            TintDrawSwatch(dialog, s->slot, di);
        return TRUE;
    }
    case TINT_CHOSEN:
        // Without a current swatch the chosen tint has no slot to go to and is ignored.
        if (const Swatch *s = swatch_of(tb.current))
            TintSetSlot(dialog, s->slot, LOWORD(lp), HIWORD(lp));
        return TRUE;
    case TB_LOAD:
        load(dialog);
        return TRUE;
    case TB_STORE:
        store(dialog);
        return TRUE;
    case WM_COMMAND: {
        UINT id = LOWORD(wp), code = HIWORD(lp);
        if (id >= FIRST_HEADER && id < FIRST_HEADER + LEVELS) {
            if (code == EN_SETFOCUS)
                header_focus(dialog, (int)id);
            return TRUE;
        }
        if (id >= FIRST_TAG && id < FIRST_TAG + LEVELS) {
            if (code == EN_SETFOCUS) {
                // A tag takes no link and no tint, so both the buttons and the palette are put
                // away.
                enable_links(dialog, false, false);
                if (tb.palette && IsWindowVisible(tb.palette))
                    ShowWindow(tb.palette, SW_HIDE);
            }
            return TRUE;
        }
        if (swatch_of((int)id)) {
            select_swatch(dialog, (int)id);
            return TRUE;
        }
        switch (id) {
        case TB_LINK_LEFT:
            link(dialog, "{CELLLINKLEFT}");
            return TRUE;
        case TB_LINK_UP:
            link(dialog, "{CELLLINKUP}");
            return TRUE;
        case IDOK:
            // The dialog stays open when the settings could not be stored.
            if (store(dialog))
                end(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            // Cancel drops what is in the controls, but a TB_STORE handled earlier has already
            // written its field.
            end(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

int16_t FldRunTables(HWND owner) {
    return (int16_t)UiRunModal("LMTABLES", owner, FldTablesDlgProc);
}

} // extern "C"
