// Field Attributes: the tag of the current field entry, the texts before
// and after it, its format through its formatter library, and what to
// write when it is missing or repeats. The field palette floats beside the
// dialog; choosing another field there stores the open dialog's controls
// into the old field and shows the new one (FldSwitchField).
#include "tlxapp/tlxfldatt.h"

#include "tlxapp/tlxapp.h"
#include "tlxapp/tlxdoc.h"
#include "tlxapp/tlxtables.h"

#include "qrn1dbf/qrn1dbf.h"
#include "qrn1dbx/qrn1dbx.h"
#include "tlx/filters.h"
#include "tlx/model.h"
#include "tlx/outemit.h"
#include "tlx/recipe.h"
#include "tlxui/tlxui.h"
#include "win/windows.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The six dictionary items run from ITEM_FIRST_DICT, 14, to 19, directly before ITEM_OPTIONS, so
// loops over them add an index from 0 to 5.
enum {
    ITEM_NAME = 1,
    ITEM_BEFORE = 3,
    ITEM_AFTER = 4,
    ITEM_MISSING_TEXT = 5,
    ITEM_REPEAT_TEXT = 6,
    ITEM_TAG = 7,
    ITEM_MISSING_TAG = 8,
    ITEM_REPEAT_TAG = 9,
    ITEM_FLAGS = 10,
    ITEM_FIRST_DICT = 14,
    ITEM_OPTIONS = 20,
    ITEM_TABLE = 21,
    ITEM_FORMAT = 22,
    TEXT_LIMIT = 255,
    MARKS = 6,
    STR_DEFAULT = 29,
    STR_RESET = 848,
    STR_FORMAT = 849,
    STR_FIRST_TYPE = 1552,
    FILTER_TAG_WORD = 5,
    FILTER_TAGS_WORD = 6,
    ITEM_TAG_SOURCE = 219,
    STATUS_TYPE = 104,
    TYPE_SUBVIEW = 0,
    TYPE_TEXT = 1,
    TYPE_NUMERIC = 2,
    TYPE_CURRENCY = 6,
    TYPE_MEMO = 7,
    MARK_UNKNOWN = 2,
};

// What Field Attributes keeps while open.
struct FieldAttr {
    int16_t marks[MARKS] = {MARK_UNKNOWN, MARK_UNKNOWN, MARK_UNKNOWN,
                            MARK_UNKNOWN, MARK_UNKNOWN, MARK_UNKNOWN};
} fa;

// Reads a little-endian word and keeps its low four bits: bytes 0x26 and 0x01 make 0x0126, whose
// type is 6, currency. A field without an entry counts as a sub-view.
int16_t base_type(int16_t field) {
    PACKEDSTR e = RecipeFieldEntry(-1, field);
    if (!e)
        return TYPE_SUBVIEW;
    return (int16_t)((e[FE_TYPE_WORD] | (e[FE_TYPE_WORD + 1] << 8)) & 0x0F);
}

// The base type a formatter sees: currency as numeric, memo as text.
int16_t format_type(int16_t type) {
    if (type == TYPE_CURRENCY)
        return TYPE_NUMERIC;
    return type == TYPE_MEMO ? (int16_t)TYPE_TEXT : type;
}

// The formatter that item 0 of the field's format names, -1 when none.
int16_t formatter_of(int16_t field) {
    // Decodes into a record of its own, so the shared one that a formatter dialog may be editing
    // stays as it is.
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return -1;
    DECODEFORMAT(RecipeGetFieldItem(-1, field, ITEM_FORMAT), rec);
    // Must come before the record is destroyed, since the name points into it.
    int16_t f = FmtFind(GETFORMATITEMPTR(0, rec));
    DESTROYFORMATSTRUCT(rec);
    return f;
}

bool item_set(int16_t field, int16_t item) {
    return RecipeGetFieldItem(-1, field, item)[0] != 0;
}

// The label of a tag edit: the output filter's own word for a tag.
void tag_label(HWND dialog, int id) {
    // The ampersand makes the first letter the keyboard shortcut. Without a filter module or its
    // string the word is "Tag".
    char word[64] = {0}, text[72];
    HINSTANCE m = FltCurrentModule();
    if (!m || LoadString(m, FILTER_TAG_WORD, word, sizeof word) <= 0)
        snprintf(word, sizeof word, "%s", "Tag");
    snprintf(text, sizeof text, "&%s:", word);
    SetDlgItemText(dialog, id, text);
}

// Uses the part of the current field's name after the first dot or colon: "t0.city" gives "city".
// All of it is selected, so typing replaces it.
void as_field_name(HWND dialog, int id) {
    const char *name = RecipeGetFieldItem(-1, -1, ITEM_NAME);
    const char *cut = strpbrk(name, ".:");
    HWND edit = GetDlgItem(dialog, id);
    SetWindowText(edit, cut ? cut + 1 : name);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// Shows a chosen tag, cut to 31 characters, and selects it.
void put_tag(HWND dialog, int id, const char *tag) {
    HWND edit = GetDlgItem(dialog, id);
    char text[32];
    snprintf(text, sizeof text, "%s", tag ? tag : "");
    SetWindowText(edit, text);
    // While a scrolling key is held down the focus stays in the tag list, so the user can go on
    // moving through it.
    bool scrolling = false;
    for (int key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_PRIOR, VK_NEXT})
        scrolling = scrolling || (GetKeyState(key) & 0x8000);
    if (!scrolling)
        SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// Writes to the field that is current at the time of the call, so it has to run before another
// field is selected.
void store_edit(HWND dialog, int id, int16_t item) {
    char text[TEXT_LIMIT + 1] = {0};
    GetDlgItemText(dialog, id, text, sizeof text);
    RecipeSetFieldItem(-1, -1, item, text);
}

void edit_focus(WPARAM wp, LPARAM lp) {
    if (ui_frame.window)
        SendMessage(ui_frame.window, UI_FRAME_EDITFOCUS, wp, lp);
}

// ---- Field Attributes ----

void show_marks(HWND dialog) {
    // Bit i belongs to control FA_FIRST_MARK + i; marks that have not changed are skipped.
    uint16_t bits = FldAttrIndicatorBits(RecipeCurrentField());
    for (int i = 0; i < MARKS; i++) {
        int16_t on = (bits >> i) & 1;
        if (fa.marks[i] == on)
            continue;
        fa.marks[i] = on;
        ShowWindow(GetDlgItem(dialog, FA_FIRST_MARK + i), on ? SW_SHOW : SW_HIDE);
    }
}

// Labels the button with the formatter's description followed by the STR_FORMAT text. A sub-view
// has no format, so its button is disabled. The marks are refreshed as well.
void format_button(HWND dialog) {
    int16_t field = RecipeCurrentField();
    char more[32], text[96];
    UiString(STR_FORMAT, more, sizeof more);
    bool sub_view = base_type(field) == TYPE_SUBVIEW;
    int16_t f = sub_view ? -1 : formatter_of(field);
    snprintf(text, sizeof text, "%s%s", f >= 0 ? tlx_formatters[f].description : "", more);
    SetDlgItemText(dialog, FA_FORMAT, text);
    EnableWindow(GetDlgItem(dialog, FA_FORMAT), !sub_view);
    show_marks(dialog);
}

// Tables need a view that uses the table method and a field outside the merged block. A heading
// field is also refused when the block of its level is marked outside.
bool tables_allowed(int16_t field) {
    VIEWREC *v = ModelView(RecipeCurrentView());
    uint16_t flags = (uint16_t)RecipeGetFieldLong(-1, field, ITEM_FLAGS);
    if (!v || v->method != METHOD_TABLE || (flags & BF_MERGED))
        return false;
    if (flags & BF_HEAD) {
        // The level is used as an index just when it lies between 1 and the view's block count.
        int16_t level = RecipeControlCount(-1, field);
        if (level >= 1 && level <= (int16_t)v->block_count && v->blocks[level].outside)
            return false;
    }
    return true;
}

void attr_load(HWND dialog) {
    int16_t field = RecipeCurrentField();
    SetDlgItemText(dialog, FA_BEFORE, RecipeGetFieldItem(-1, field, ITEM_BEFORE));
    SetDlgItemText(dialog, FA_AFTER, RecipeGetFieldItem(-1, field, ITEM_AFTER));
    SetDlgItemText(dialog, FA_TAG, RecipeGetFieldItem(-1, field, ITEM_TAG));
    for (int id : {FA_MISSING, FA_REPEAT, FA_TAG_LABEL, FA_TAG, FA_AS_NAME, FA_BEFORE, FA_AFTER})
        EnableWindow(GetDlgItem(dialog, id), TRUE);
    EnableWindow(GetDlgItem(dialog, FA_TABLES), tables_allowed(field));
    format_button(dialog);
}

// Takes over just the three edits; the format and the other items are written by their own
// dialogs.
void attr_store(HWND dialog) {
    store_edit(dialog, FA_TAG, ITEM_TAG);
    store_edit(dialog, FA_BEFORE, ITEM_BEFORE);
    store_edit(dialog, FA_AFTER, ITEM_AFTER);
}

// The palettes come first, so that UiPushContext can hand them to this dialog and its hook can
// read the field name from the field palette.
BOOL attr_init(HWND dialog) {
    fa = FieldAttr{};
    ui_dialogs.field_list = 1;
    FldShowPalette(dialog);
    FldPaletteSelectField(RecipeCurrentField());
    // Follows the field palette because mode 2 of UiPlaceNearOwner measures from it.
    FldShowTagPalette(dialog);
    KeypadShow();
    for (int id : {FA_TAG, FA_BEFORE, FA_AFTER})
        SendDlgItemMessage(dialog, id, EM_LIMITTEXT, TEXT_LIMIT, 0);
    UiPushContext(dialog, "FLDATT", FA_HELP, 1);
    attr_load(dialog);
    tag_label(dialog, FA_TAG_LABEL);
    // Enabled once FA_COPY has put a field on the clipboard.
    EnableWindow(GetDlgItem(dialog, FA_APPLY), FALSE);
    SetFocus(GetDlgItem(dialog, IDOK));
    // FALSE tells Windows to keep the focus set above.
    return FALSE;
}

// Runs the field's formatter's own dialog over the shared format record;
// the field current when the button was pressed takes what it edited.
void run_formatter(HWND dialog) {
    // Remembered because another field may be chosen in the palette while the formatter's dialog
    // is open.
    int16_t field = RecipeCurrentField();
    int16_t f = formatter_of(field);
    if (!tlx_model.format)
        tlx_model.format = CREATEFORMATSTRUCT(); // the shared record, made on first use
    if (f < 0 || !tlx_model.format)
        return;
    DECODEFORMAT(RecipeGetFieldItem(-1, field, ITEM_FORMAT), tlx_model.format);
    if (FldRunFormatter(dialog, f)) {
        std::string encoded = ENCODEFORMAT(tlx_model.format);
        RecipeSetFieldItem(-1, field, ITEM_FORMAT, encoded.c_str());
        // Decoded again so that the shared record matches what the recipe now holds.
        DECODEFORMAT(RecipeGetFieldItem(-1, field, ITEM_FORMAT), tlx_model.format);
    }
}

// Common end of OK and Cancel. The palettes close before the level is popped, so UiPopContext
// finds no palette to update. Clearing the clipboard matches the Apply button, which starts
// disabled each time.
void attr_end(HWND dialog, int result) {
    RecipeClearClipboard();
    FldClosePalette();
    FldCloseTagPalette();
    KeypadClose();
    UiPopContext();
    ui_dialogs.field_list = 0;
    EndDialog(dialog, result);
}

// Sub-dialogs run modally on top of this one and write straight to the recipe, so on return the
// marks are worked out again.
BOOL attr_command(HWND dialog, UINT id, UINT code, WPARAM wp, LPARAM lp) {
    if ((id == FA_BEFORE || id == FA_AFTER) && code == EN_SETFOCUS) {
        edit_focus(wp, lp);
        return TRUE;
    }
    switch (id) {
    case FA_FORMAT:
        run_formatter(dialog);
        show_marks(dialog);
        return TRUE;
    case FA_MISSING:
        UiRunModal("MISSING", dialog, FldMissingDlgProc);
        show_marks(dialog);
        return TRUE;
    case FA_REPEAT:
        UiRunModal("REPEAT", dialog, FldRepeatDlgProc);
        show_marks(dialog);
        return TRUE;
    case FA_DICTS:
        UiRunModal("DICTS", dialog, FldDictsDlgProc);
        show_marks(dialog);
        return TRUE;
    case FA_OPTIONS:
        UiRunModal("FLDOPTS", dialog, FldOptsDlgProc);
        // The options dialog can change the formatter, so the button's label is renewed along with
        // the marks.
        format_button(dialog);
        return TRUE;
    case FA_TABLES:
        FldRunTables(dialog);
        show_marks(dialog);
        return TRUE;
    case FA_AS_NAME:
        as_field_name(dialog, FA_TAG);
        return TRUE;
    case FA_COPY:
        // Stored first so that the copy includes text typed but not yet saved.
        attr_store(dialog);
        if (RecipeCopyField(RecipeCurrentField()) == RCP_OK)
            EnableWindow(GetDlgItem(dialog, FA_APPLY), TRUE);
        return TRUE;
    case FA_APPLY:
        if (RecipeClipboardFull())
            RecipePasteAttributes();
        // Brings the pasted items into the controls; otherwise the next store would write the old
        // texts over them.
        attr_load(dialog);
        return TRUE;
    case FA_RESET:
        if (PubErrorBox(dialog, STR_RESET, nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            RecipeDefaultFieldItems(-1, RecipeCurrentField());
            // Runs after the items are reset, and attr_load then shows the result of both.
            OutDefaultFormats(-1, RecipeCurrentField());
            attr_load(dialog);
        }
        return TRUE;
    case IDOK:
        attr_store(dialog);
        if (VIEWREC *v = ModelView(RecipeCurrentView()))
            v->field_stage = 1;
        tlx_recipe_changed = 1;
        PubRefreshState();
        attr_end(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        attr_end(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// ---- If Missing and If Repeating ----

struct Replacement {
    const char *name;
    uint32_t help;
    int16_t tag_item, text_item;
};
const Replacement kMissing{"MISSING", MR_MISSING_HELP, ITEM_MISSING_TAG, ITEM_MISSING_TEXT};
const Replacement kRepeat{"REPEAT", MR_REPEAT_HELP, ITEM_REPEAT_TAG, ITEM_REPEAT_TEXT};

void repl_load(HWND dialog, const Replacement &r) {
    SetDlgItemText(dialog, MR_TAG, RecipeGetFieldItem(-1, -1, r.tag_item));
    SetDlgItemText(dialog, MR_TEXT, RecipeGetFieldItem(-1, -1, r.text_item));
}

// Like attr_store it writes to the current field, so FldSwitchField sends FA_STORE before it
// changes fields.
void repl_store(HWND dialog, const Replacement &r) {
    store_edit(dialog, MR_TAG, r.tag_item);
    store_edit(dialog, MR_TEXT, r.text_item);
}

// Serves both dialogs. FA_STORE and FA_LOAD let FldSwitchField change the field underneath while
// the dialog stays open.
LRESULT replacement_proc(const Replacement &r, HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        SendDlgItemMessage(dialog, MR_TAG, EM_LIMITTEXT, TEXT_LIMIT, 0);
        SendDlgItemMessage(dialog, MR_TEXT, EM_LIMITTEXT, TEXT_LIMIT, 0);
        UiPushContext(dialog, r.name, r.help, 1);
        repl_load(dialog, r);
        tag_label(dialog, MR_TAG_LABEL);
        return TRUE;
    case FA_TAG_CHOSEN:
        put_tag(dialog, MR_TAG, (const char *)lp);
        return TRUE;
    case FA_STORE:
        repl_store(dialog, r);
        // Zero tells FldSwitchField that the dialog stored its own items, so the shared format
        // record is not written to the field.
        if (lp)
            *(int16_t *)lp = 0;
        return 0;
    case FA_LOAD:
        repl_load(dialog, r);
        return TRUE;
    case WM_COMMAND: {
        UINT id = LOWORD(wp);
        if (id == MR_TEXT && HIWORD(lp) == EN_SETFOCUS) {
            edit_focus(wp, lp);
            return TRUE;
        }
        switch (id) {
        case MR_AS_NAME:
            as_field_name(dialog, MR_TAG);
            return TRUE;
        case IDOK:
            // OK stores and then closes like Cancel, which skips just this step.
            repl_store(dialog, r);
            [[fallthrough]];
        case IDCANCEL:
            UiPopContext();
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// ---- Apply Dictionaries ----

const int DICTS = 6;

// Combo i shows item 14 + i; an empty item selects the entry for no dictionary. The combos must
// have been filled before.
void dicts_load(HWND dialog) {
    for (int i = 0; i < DICTS; i++)
        UiSelectDictionary(GetDlgItem(dialog, DC_FIRST_COMBO + i),
                           RecipeGetFieldItem(-1, -1, (int16_t)(ITEM_FIRST_DICT + i)));
}

// An unselected combo or entry 0 comes back as empty text, which clears that dictionary item.
void dicts_store(HWND dialog) {
    for (int i = 0; i < DICTS; i++) {
        char name[260];
        UiGetComboText(dialog, DC_FIRST_COMBO + i, name);
        RecipeSetFieldItem(-1, -1, (int16_t)(ITEM_FIRST_DICT + i), name);
    }
}

// ---- Field Attribute Options ----

enum { FLT_INDEX = 0x80, FLT_FOOTNOTE = 0x100, MSG_OPTIONS_TOO_LONG = 1841 };

// Compared with the choice in opts_store, so that a field keeps its own format unless another
// formatter is picked.
int16_t opts_formatter = -1; // the formatter shown at load

// Without an output filter there are no flags, so the options that depend on them stay disabled.
uint32_t filter_flags() {
    return tlx_current_filter >= 0 ? tlx_filters[tlx_current_filter].flags : 0;
}

// Each of the four check boxes is on when the option item of the same number is not empty.
// Sub-views and merged fields lose most options, and index and footnote also need a filter that
// supports them.
void opts_load(HWND dialog) {
    int16_t field = RecipeCurrentField();
    int16_t type = base_type(field);
    uint16_t flags = (uint16_t)RecipeGetFieldLong(-1, field, ITEM_FLAGS);
    bool sub_view = type == TYPE_SUBVIEW, merged = (flags & BF_MERGED) != 0;
    opts_formatter = sub_view ? -1 : formatter_of(field);
    // The list position is the formatter number, so the combo must keep the order of
    // tlx_formatters; -1 clears the selection.
    SendDlgItemMessage(dialog, FO_TYPE, CB_SETCURSEL, (WPARAM)(opts_formatter >= 0 ? opts_formatter : -1), 0);
    EnableWindow(GetDlgItem(dialog, FO_TYPE_LABEL), !sub_view);
    EnableWindow(GetDlgItem(dialog, FO_TYPE), !sub_view);
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (rec)
        DECODEFORMAT(RecipeGetFieldItem(-1, field, ITEM_OPTIONS), rec);
    for (int i = 0; i < 4; i++)
        CheckDlgButton(dialog, FO_INDEX + i, rec && GETFORMATITEMPTR((int16_t)i, rec)[0] ? 1 : 0);
    if (rec)
        DESTROYFORMATSTRUCT(rec);
    bool plain = !sub_view && !merged;
    EnableWindow(GetDlgItem(dialog, FO_GROUP), plain);
    EnableWindow(GetDlgItem(dialog, FO_CAPTURE), plain);
    EnableWindow(GetDlgItem(dialog, FO_INDEX), plain && (filter_flags() & FLT_INDEX));
    EnableWindow(GetDlgItem(dialog, FO_SUPPRESS), !merged);
    EnableWindow(GetDlgItem(dialog, FO_FOOTNOTE), plain && (filter_flags() & FLT_FOOTNOTE));
}

// The options go into a new record first: when they do not fit, the dialog
// says so and the field keeps its items as they were.
bool opts_store(HWND dialog) {
    // Returns false when there is no record or the options are refused; both exits come before the
    // field is written.
    int16_t field = RecipeCurrentField();
    LRESULT chosen = SendDlgItemMessage(dialog, FO_TYPE, CB_GETCURSEL, 0, 0);
    FORMATREC *rec = CREATEFORMATSTRUCT();
    if (!rec)
        return false;
    DECODEFORMAT(RecipeGetFieldItem(-1, field, ITEM_OPTIONS), rec);
    static const char kLetters[] = "ISCF";
    bool fits = true, any = false;
    for (int i = 0; i < 4; i++) {
        bool on = IsDlgButtonChecked(dialog, FO_INDEX + i) != 0;
        any = any || on;
        // An unchecked box stores an empty item; a checked one stores its letter, so box 2 gives
        // "C".
        char letter[2] = {on ? kLetters[i] : '\0', '\0'};
        // After a refusal the short circuit skips the remaining items, since the record is thrown
        // away anyway.
        fits = fits && PUTFORMATITEM((int16_t)i, letter, rec) != FORMAT_REFUSED;
    }
    if (!fits) {
        DESTROYFORMATSTRUCT(rec);
        PubErrorBox(dialog, MSG_OPTIONS_TOO_LONG, nullptr, MB_ICONEXCLAMATION);
        return false;
    }
    // With no option on and no formatter chosen the item becomes empty.
    std::string options = any || chosen != CB_ERR ? ENCODEFORMAT(rec) : "";
    DESTROYFORMATSTRUCT(rec);
    // Another formatter cannot use the old format text, so its own default replaces it, or empty
    // text if it offers none.
    if (chosen != CB_ERR && chosen != opts_formatter) {
        const FORMATTERENTRY &e = tlx_formatters[chosen];
        auto proc = e.default_format ? (FMTDEFAULTPROC)FmtEntry(e.default_format) : nullptr;
        const char *text = proc ? proc(TYPE_TEXT, 0) : nullptr;
        RecipeSetFieldItem(-1, field, ITEM_FORMAT, text ? text : "");
    }
    RecipeSetFieldItem(-1, field, ITEM_OPTIONS, options.c_str());
    // The shared format record follows the field's format.
    if (tlx_model.format)
        DECODEFORMAT(RecipeGetFieldItem(-1, field, ITEM_FORMAT), tlx_model.format);
    return true;
}

} // namespace

extern "C" {

// Bit 0 stands for a format other than the default, 1 for a missing text or tag, 2 for a repeat
// text or tag, 3 for a dictionary, 4 for a table and 5 for options. A missing tag and a table
// together give 2 + 16, which is 18.
uint16_t FldAttrIndicatorBits(int16_t field) {
    uint16_t bits = 0;
    int16_t type = base_type(field);
    int16_t f = formatter_of(field);
    if (type != TYPE_SUBVIEW && f >= 0) {
        char def[FORMAT_RECSIZE] = {0};
        const FORMATTERENTRY &e = tlx_formatters[f];
        auto proc = e.default_format ? (FMTDEFAULTPROC)FmtEntry(e.default_format) : nullptr;
        // Currency goes to the formatter as numeric, with 1 as second argument to tell it apart.
        const char *text = proc ? proc(format_type(type), type == TYPE_CURRENCY ? 1 : 0) : nullptr;
        snprintf(def, sizeof def, "%s", text ? text : "");
        // A formatter without a default counts as having an empty one.
        if (strcmp(def, RecipeGetFieldItem(-1, field, ITEM_FORMAT)) != 0)
            bits |= 1u << 0;
    }
    if (item_set(field, ITEM_MISSING_TAG) || item_set(field, ITEM_MISSING_TEXT))
        bits |= 1u << 1;
    if (item_set(field, ITEM_REPEAT_TAG) || item_set(field, ITEM_REPEAT_TEXT))
        bits |= 1u << 2;
    for (int16_t i = 0; i < 6; i++)
        if (item_set(field, (int16_t)(ITEM_FIRST_DICT + i)))
            bits |= 1u << 3;
    if (item_set(field, ITEM_TABLE))
        bits |= 1u << 4;
    // Also set when the formatter's type does not fit the field, such as a text formatter on a
    // numeric field.
    if (item_set(field, ITEM_OPTIONS) ||
        (type != TYPE_SUBVIEW && f >= 0 && format_type(type) != (int16_t)tlx_formatters[f].type))
        bits |= 1u << 5;
    return bits;
}

// Moves the open dialog to another field: store the old one, select the new one, decode its format
// and tell the dialog to load. With flag 0 the store and selection are skipped and just the
// display is renewed. Returns the dialog's answer, or 0 when none is open.
LRESULT FldSwitchField(int16_t field, int16_t flag) {
    UIDIALOGS &d = ui_dialogs;
    bool palette = d.field_palette && IsWindow(d.field_palette);
    UINT msg = FA_PALETTE_FIELD;
    LPARAM lp = 0;
    char name[FLD_NAME_SIZE] = {0};
    if (d.field_list) {
        const DLGCONTEXT &top = d.stack[d.depth];
        if (top.saved_caption && top.dialog) {
            char caption[(int)UI_CAPTION_BLOCK + (int)FLD_NAME_SIZE];
            if (palette)
                FldPaletteCurrentName(name);
            else
                UiString(STR_DEFAULT, name, sizeof name);
            // Built from the saved caption rather than the present title, so field names do not
            // pile up as the user moves along.
            snprintf(caption, sizeof caption, "%s%s", top.saved_caption, name);
            SetWindowText(top.dialog, caption);
        }
        msg = FA_LOAD;
        if (palette) {
            if (flag) {
                // Stays 1 unless the dialog clears it in FA_STORE. A dialog that leaves it set has
                // been editing the shared record, which is then encoded into the field.
                int16_t word = 1;
                if (d.current)
                    SendMessage(d.current, FA_STORE, 0, (LPARAM)&word);
                if (word && tlx_model.format) {
                    std::string encoded = ENCODEFORMAT(tlx_model.format);
                    RecipeSetFieldItem(-1, -1, ITEM_FORMAT, encoded.c_str());
                }
                // Must follow both stores above, which write to whatever field is current.
                RecipeSelectField(field);
            }
            if (tlx_model.format)
                DECODEFORMAT(RecipeGetFieldItem(-1, -1, ITEM_FORMAT), tlx_model.format);
            snprintf(name, sizeof name, "%s", RecipeGetFieldItem(-1, -1, ITEM_NAME));
            // Points to a local buffer, which is enough because SendMessage returns before it goes
            // out of scope. The receiver must copy the name to keep it.
            lp = (LPARAM)name;
        }
    }
    WPARAM wp = 0;
    if (palette) {
        // Read after the selection, so the status bar shows the type of the new field.
        int16_t type = base_type(RecipeCurrentField());
        char text[32];
        if (ui_shell.status_bar)
            SetDlgItemText(ui_shell.status_bar, STATUS_TYPE,
                           UiString((UINT)(STR_FIRST_TYPE + type), text, sizeof text));
        wp = (WPARAM)type;
    }
    return d.current ? SendMessage(d.current, msg, wp, lp) : 0;
}

// Returns 1 when the formatter reports a change and 0 otherwise, also for a bad number, a
// formatter without a dialog or a missing shared record. The caller decodes the field's format
// into that record first and encodes it afterwards.
int16_t FldRunFormatter(HWND owner, int16_t formatter) {
    if (formatter < 0 || formatter >= (int16_t)tlx_formatter_count || !tlx_formatters[formatter].field_attr ||
        !tlx_model.format)
        return 0;
    FMTCALL call{};
    // The formatter interface takes window handles as 16-bit words, hence the narrowing here and
    // for the owner.
    call.frame = (uint16_t)(uintptr_t)ui_frame.window;
    call.palette = (uint16_t)(uintptr_t)ui_dialogs.field_palette;
    call.three_d = (uint16_t)ui_shell.three_d;
    call.module = tlx_formatters[formatter].module;
    call.format = tlx_model.format;
    call.filter = tlx_current_filter >= 0 ? &tlx_filters[tlx_current_filter] : nullptr;
    auto proc = (FMTFIELDATTRPROC)FmtEntry(tlx_formatters[formatter].field_attr);
    return proc && proc((int16_t)(uintptr_t)owner, &call) ? 1 : 0;
}

// Messages other than WM_COMMAND come from the palettes and FldSwitchField, or ask for the marks
// to be drawn.
LRESULT FldAttrDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        return attr_init(dialog);
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lp;
        int i = (int)di->CtlID - FA_FIRST_MARK;
        // A mark still unknown is drawn as off, as is an owner-drawn control outside the mark
        // range.
        BtnDrawCheckBox(di, i >= 0 && i < MARKS && fa.marks[i] == 1 ? 1 : 0);
        return TRUE;
    }
    case FA_TAG_CHOSEN:
        put_tag(dialog, FA_TAG, (const char *)lp);
        return TRUE;
    case FA_STORE:
        attr_store(dialog);
        if (lp)
            *(int16_t *)lp = 0;
        return 0;
    case FA_LOAD:
        attr_load(dialog);
        return TRUE;
    case WM_COMMAND:
        return attr_command(dialog, LOWORD(wp), HIWORD(lp), wp, lp);
    }
    return FALSE;
}

LRESULT FldMissingDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    return replacement_proc(kMissing, dialog, msg, wp, lp);
}

LRESULT FldRepeatDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    return replacement_proc(kRepeat, dialog, msg, wp, lp);
}

LRESULT FldDictsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        // The combos are filled before the level opens, because the push may already send FA_LOAD
        // through the hook and selecting needs the entries.
        for (int i = 0; i < DICTS; i++)
            UiFillDictionaries(GetDlgItem(dialog, DC_FIRST_COMBO + i));
        UiPushContext(dialog, "DICTS", DC_HELP, 1);
        dicts_load(dialog);
        return TRUE;
    case FA_STORE:
        dicts_store(dialog);
        if (lp)
            *(int16_t *)lp = 0;
        return 0;
    case FA_LOAD:
        dicts_load(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            dicts_store(dialog);
            [[fallthrough]];
        case IDCANCEL:
            UiPopContext();
            EndDialog(dialog, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Handles the same store and load messages as the other sub-dialogs, so the field palette works
// while it is open.
LRESULT FldOptsDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        UiPushContext(dialog, "FLDOPTS", FO_HELP, 1);
        for (uint16_t i = 0; i < tlx_formatter_count; i++)
            SendDlgItemMessage(dialog, FO_TYPE, CB_ADDSTRING, 0, (LPARAM)tlx_formatters[i].description);
        // Comes after the formatter list is filled, since selecting an entry needs it to exist.
        opts_load(dialog);
        return TRUE;
    case FA_STORE:
        opts_store(dialog);
        if (lp)
            *(int16_t *)lp = 0;
        return 0;
    case FA_LOAD:
        opts_load(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            // A failed store keeps the dialog open, so the user can change the options or cancel.
            if (!opts_store(dialog))
                return TRUE;
            [[fallthrough]];
        case IDCANCEL:
            UiPopContext();
            EndDialog(dialog, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Without a tag source in the recipe no palette is made and null is returned, which is no error.
HWND FldShowTagPalette(HWND owner) {
    if (!RecipeGetItem(ITEM_TAG_SOURCE)[0])
        return nullptr;
    HWND w = UiCreateModeless("TAGPAL", owner, FldTagPalDlgProc);
    ui_dialogs.tag_palette = w;
    return w;
}

// The handle is cleared even when the window has already gone, so no later call uses a stale one.
void FldCloseTagPalette(void) {
    if (ui_dialogs.tag_palette && IsWindow(ui_dialogs.tag_palette))
        DestroyWindow(ui_dialogs.tag_palette);
    ui_dialogs.tag_palette = nullptr;
}

LRESULT FldTagPalDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        // The palette's title is the filter's own word for tags, and stays empty without a filter
        // module.
        HINSTANCE m = FltCurrentModule();
        DbxFillTagList(m, GetDlgItem(dialog, TP_TAGS), RecipeGetItem(ITEM_TAG_SOURCE));
        char caption[32] = {0};
        if (m)
            LoadString(m, FILTER_TAGS_WORD, caption, sizeof caption);
        SetWindowText(dialog, caption);
        UiPlaceNearOwner(dialog, 2);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == TP_TAGS && HIWORD(lp) == LBN_SELCHANGE) {
            LRESULT at = SendDlgItemMessage(dialog, TP_TAGS, LB_GETCURSEL, 0, 0);
            char name[260] = {0};
            // LB_GETTEXT takes no buffer size, so an entry that would not fit is ignored.
            if (at == LB_ERR ||
                SendDlgItemMessage(dialog, TP_TAGS, LB_GETTEXTLEN, (WPARAM)at, 0) >= (LRESULT)sizeof name)
                return TRUE;
            SendDlgItemMessage(dialog, TP_TAGS, LB_GETTEXT, (WPARAM)at, (LPARAM)name);
            // Cut to 31 characters, the same limit that put_tag applies.
            name[31] = 0;
            // Goes to the topmost dialog, so while If Missing or If Repeating is open the tag
            // lands there and not in Field Attributes.
            if (ui_dialogs.current)
                SendMessage(ui_dialogs.current, FA_TAG_CHOSEN, 0, (LPARAM)name);
            return TRUE;
        }
        return FALSE;
    }
    (void)lp;
    return FALSE;
}

// Returns IDOK or IDCANCEL, or -1 when the dialog could not be created.
int16_t FldRunAttributes(HWND main) {
    return (int16_t)UiRunModal("FLDATT", main, FldAttrDlgProc);
}

} // extern "C"
