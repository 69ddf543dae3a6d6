// Special Effects of a paragraph tag: none, a big first character with its
// space, or a bullet with its character, indent and font.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bevel/bevel.h"
#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "edit/edit.h"
#include "edit/props.h"
#include "edit/tag_undo.h"
#include "lmwinlib/callbacks.h"
#include "lmwinlib/dlgsetup.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "prop_meas.h"
#include "shell/lmmsg.h"

// Entry i belongs to the radio button PROP_BULLET_FIRST + i, so the order here has to follow the
// button ids. fill searches the table for a tag's character, and store and the button clicks index
// it the other way.
const uint8_t prop_bullet_chars[PROP_BULLETS] = {0xC3, 0xC6, 0x9E, 0x2A, 0x2D, 0xC4, 0xC5, 0x5F,
                                                 0x2B, 0x3D, 0xAC, 0xAF, 0x3E, 0x0E, 0x0F};
// The unit in which the indent field is shown and read. It lives outside the dialog state, so a
// unit picked with B_UNIT stays for the next run, even after Cancel.
int16_t prop_effects_unit;
// Optional: called with 1 just before the dialog runs and with 0 as soon as it returns, whatever
// the answer.
void (*prop_help_hold)(int16_t hold);
// Optional: edits the main font fields of the record it is given. Only an answer of 1 makes
// set_font take the result; without the hook the font button just stores the fields.
int (*prop_effects_font_dialog)(TAGREC *copy, int16_t title);

namespace {

// The E_ and S_ control ids double as the values of effect and space, so they go straight to
// CheckRadioButton. Each group must stay consecutive, because CheckRadioButton works on a range of
// ids.
enum { E_NONE = 150, E_BIG = 151, E_BULLET = 152, S_NORMAL = 160, S_CUSTOM = 161 };
enum { F_SPACE = 170, F_CODE = 250, F_INDENT = 260, B_UNIT = 270, B_FONT = 108 };
enum { MSG_FONT_BIG = 92, MSG_FONT_BULLET = 93 };

// The working state of the dialog.
struct EffectsDlg {
    // The tag the dialog was opened on. OK saves it for undo while it still holds the old
    // settings.
    NEARPTR tag = 0;
    // Every edit lands here; the tag itself is written only by ptag_store after OK, which is why
    // Cancel has nothing to put back.
    TAGREC copy{};
    int effect = E_NONE, space = S_NORMAL, bullet = PROP_BULLET_FIRST;
    // True while fill sets the controls. Setting the text of an edit field sends WM_COMMAND back
    // at once, and without this mark those messages would be handled as input.
    bool filling = false;
};
// The state of the running dialog. DialogBox passes no pointer to its procedure, so
// prop_special_effects sets this before the call and puts the former value back after it.
EffectsDlg *g_fx;

void enable(HWND dlg, int id, bool on) {
    EnableWindow(GetDlgItem(dlg, id), on ? TRUE : FALSE);
}

// Greys the controls by effect, and within an effect by the bullet or space choice, so it has to
// run after any of the three changes.
void update_enabling(HWND dlg) {
    const EffectsDlg &d = *g_fx;
    bool bullet = d.effect == E_BULLET, big = d.effect == E_BIG;
    enable(dlg, 105, bullet);
    for (int id = PROP_BULLET_FIRST; id <= PROP_BULLET_OTHER; id++)
        enable(dlg, id, bullet);
    for (int id : std::initializer_list<int>{106, 107, F_INDENT, 109, B_UNIT})
        enable(dlg, id, bullet);
    // The code can be typed only for the Other button; for the rest the field merely shows the
    // table's character.
    enable(dlg, F_CODE, bullet && d.bullet == PROP_BULLET_OTHER);
    enable(dlg, 103, big || bullet);
    enable(dlg, B_FONT, big || bullet);
    for (int id : std::initializer_list<int>{104, S_NORMAL, S_CUSTOM})
        enable(dlg, id, big);
    enable(dlg, F_SPACE, big && d.space == S_CUSTOM);
    enable(dlg, 110, big && d.space == S_CUSTOM);
}

void show_code(HWND dlg, int code) {
    SetDlgItemInt(dlg, F_CODE, static_cast<UINT>(code), FALSE);
}

// Fills the dialog from the working copy.
void fill(HWND dlg) {
    EffectsDlg &d = *g_fx;
    TAGREC &t = d.copy;
    d.filling = true;
    // The bullet flag is tested later and wins if both flags are set. store then writes back one
    // effect at most.
    d.effect = (t.flags & TAGF_BIG_FIRST) ? E_BIG : E_NONE;
    d.space = d.effect == E_BIG && (t.flags & TAGF_BIG_COUNT) ? S_CUSTOM : S_NORMAL;
    SetDlgItemInt(dlg, F_SPACE, t.big_lines, FALSE);
    if (t.flags & TAGF_BULLET) {
        d.effect = E_BULLET;
        // Other is the answer unless the table holds the character: 0x9E is entry 2 and selects
        // PROP_BULLET_FIRST + 2, while a code missing from the table leaves Other checked and
        // appears in the code field.
        d.bullet = PROP_BULLET_OTHER;
        for (int i = 0; i < PROP_BULLETS; i++)
            if (prop_bullet_chars[i] == t.bullet_char) {
                d.bullet = PROP_BULLET_FIRST + i;
                break;
            }
        // This is how a newly chosen bullet gets its character. For a tag without one the code
        // field shows 0, store reads that 0 back, and here it becomes 0xC3 with the first button
        // checked.
        if (d.bullet == PROP_BULLET_OTHER && t.bullet_char == 0) {
            t.bullet_char = prop_bullet_chars[0];
            d.bullet = PROP_BULLET_FIRST;
        }
    } else {
        t.bullet_char = 0;
        d.bullet = PROP_BULLET_OTHER;
    }
    CheckRadioButton(dlg, E_NONE, E_BULLET, d.effect);
    CheckRadioButton(dlg, S_NORMAL, S_CUSTOM, d.space);
    CheckRadioButton(dlg, PROP_BULLET_FIRST, PROP_BULLET_OTHER, d.bullet);
    show_code(dlg, t.bullet_char);
    // A width of 0 means none was set and appears as 300; store and the unit button use the same
    // fallback.
    prop::meas_show(dlg, F_INDENT, prop_effects_unit, t.bullet_width ? t.bullet_width : 300);
    prop::unit_label(dlg, B_UNIT, prop_effects_unit);
    d.filling = false;
    update_enabling(dlg);
}

// Stores the dialog into the working copy.
void store(HWND dlg) {
    EffectsDlg &d = *g_fx;
    TAGREC &t = d.copy;
    // A zero here means that the effect has no font of its own. After OK prop_special_effects then
    // gives it the tag's main font.
    if (d.effect == E_NONE)
        t.big_attr103 = 0;
    // All three flags go first, so changing from one effect to another cannot leave the old one
    // set beside the new.
    t.flags = static_cast<uint16_t>(t.flags & ~(TAGF_BIG_FIRST | TAGF_BULLET | TAGF_BIG_COUNT));
    int32_t v = 0;
    if (d.effect == E_BIG) {
        t.flags |= TAGF_BIG_FIRST;
        if (d.space == S_CUSTOM) {
            t.flags |= TAGF_BIG_COUNT;
            // A space that is not a number keeps the lines it had.
            if (prop::read_number(dlg, F_SPACE, &v) && v >= 0 && v <= 0xFFFF)
                t.big_lines = static_cast<uint16_t>(v);
        }
    }
    if (d.effect == E_BULLET) {
        t.flags |= TAGF_BULLET;
        if (d.bullet == PROP_BULLET_OTHER) {
            // Text that is no number, or a code outside 0 to 255, keeps the character the copy
            // already had.
            if (prop::read_number(dlg, F_CODE, &v) && v >= 0 && v <= 255)
                t.bullet_char = static_cast<uint8_t>(v);
        } else {
            t.bullet_char = prop_bullet_chars[d.bullet - PROP_BULLET_FIRST];
        }
    } else {
        t.bullet_char = 0;
    }
    // The indent is read whatever the effect is. A failed read or a value beyond 16 bits leaves
    // the stored width alone.
    int32_t indent = t.bullet_width ? t.bullet_width : 300;
    if (prop::meas_read(dlg, F_INDENT, prop_effects_unit, &indent) && indent >= 0 && indent <= 0xFFFF)
        t.bullet_width = static_cast<uint16_t>(indent);
}

// "Set Font Properties": the tag font dialog on the effect's font, which it
// edits in the main font fields of the working copy.
void set_font(HWND dlg) {
    EffectsDlg &d = *g_fx;
    // Brings the copy up to date first, since the flags tested below come from it and fill does
    // not run again after the font dialog.
    store(dlg);
    if (!prop_effects_font_dialog)
        return;
    EnableWindow(dlg, FALSE);
    // Two copies are in play: saved keeps the main font and receives the new effect font, while
    // d.copy carries the effect's font in its main fields for the dialog to edit.
    TAGREC saved = d.copy;
    // Without a font of its own the effect starts from the tag's main font, which d.copy still
    // holds.
    if (d.copy.big_attr103)
        prop_effect_font_to_main(&d.copy, &saved);
    if (d.copy.flags & (TAGF_BIG_FIRST | TAGF_BULLET))
        d.copy.style = static_cast<uint16_t>(d.copy.style & 7);
    int16_t title = d.effect == E_BIG ? MSG_FONT_BIG : MSG_FONT_BULLET;
    if (prop_effects_font_dialog(&d.copy, title) == 1)
        prop_main_font_to_effect(&saved, &d.copy);
    // The main font of the copy is put back; only the effect's changed.
    d.copy = saved;
    ptag_metrics(&d.copy);
    // The window has to be enabled again before the focus moves, because a disabled window takes
    // no input.
    EnableWindow(dlg, TRUE);
    SetFocus(GetDlgItem(dlg, B_FONT));
}

} // namespace

// The exact reverse of prop_main_font_to_effect. A field added to one of them must be added to the
// other, or set_font loses it on the way.
void prop_effect_font_to_main(TAGREC *copy, const TAGREC *from) {
    copy->font_slot = from->big_slot;
    copy->point_size = from->big_attr103;
    copy->colour = from->big_attr105;
    copy->font_attr = static_cast<int8_t>(from->big_attr167);
    copy->font_attr2 = from->r184;
    copy->font_id = from->big_font_id;
    copy->style = from->big_style;
}

// Reads only main font fields and writes only effect fields, so copy and from may be the same
// record, as in prop_special_effects.
void prop_main_font_to_effect(TAGREC *copy, const TAGREC *from) {
    copy->big_slot = from->font_slot;
    copy->big_attr103 = from->point_size;
    copy->big_attr105 = from->colour;
    copy->big_attr167 = static_cast<uint8_t>(from->font_attr);
    copy->r184 = from->font_attr2;
    copy->big_font_id = from->font_id;
    copy->big_style = from->style;
}

// The dialog procedure. It relies on g_fx being set before the first message that uses it, and it
// changes only the working copy, the unit and the undo state; the tag is written after the dialog
// has closed.
LRESULT CBEFFECTS(HWND dlg, UINT message, WPARAM word, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        lmw_dialog_setup(dlg);
        BevelInit(dlg, 1);
        char caption[80] = "", title[120];
        GetWindowText(dlg, caption, sizeof caption);
        // Puts the tag's name in quotes before the caption the dialog came with; snprintf cuts a
        // result that is too long for title.
        snprintf(title, sizeof title, "\"%s\" %s", g_fx->copy.name, caption);
        SetWindowText(dlg, title);
        char mark[2] = {static_cast<char>(127), 0};
        SetDlgItemText(dlg, 210, mark);
        fill(dlg);
        return 1;
    }
    case WM_CTLCOLOR:
        return BevelCtlColor(dlg, word, lparam, 1);
    case WM_COMMAND: {
        EffectsDlg &d = *g_fx;
        int id = LOWORD(word);
        if (d.filling)
            return 1;
        // A new effect goes through store and fill rather than only greying controls, so that the
        // flags are rewritten and fill can supply defaults such as the first bullet character.
        if (id >= E_NONE && id <= E_BULLET) {
            d.effect = id;
            store(dlg);
            fill(dlg);
        } else if (id == S_NORMAL || id == S_CUSTOM) {
            // Only the choice is noted here; the flag and the line count reach the copy at the
            // next store.
            d.space = id;
            CheckRadioButton(dlg, S_NORMAL, S_CUSTOM, id);
            update_enabling(dlg);
        } else if (id >= PROP_BULLET_FIRST && id <= PROP_BULLET_OTHER) {
            d.bullet = id;
            CheckRadioButton(dlg, PROP_BULLET_FIRST, PROP_BULLET_OTHER, id);
            // Other leaves the code field as it is, so the last character shown is the starting
            // point for typing.
            if (id != PROP_BULLET_OTHER)
                show_code(dlg, prop_bullet_chars[id - PROP_BULLET_FIRST]);
            update_enabling(dlg);
        } else if (id == B_UNIT) {
            // The order matters: the text is read in the old unit, then the unit moves on, then
            // the same indent is shown in the new one. Stepping first would read the old digits in
            // the wrong unit.
            int32_t indent = d.copy.bullet_width ? d.copy.bullet_width : 300;
            prop::meas_read(dlg, F_INDENT, prop_effects_unit, &indent);
            if (indent >= 0 && indent <= 0xFFFF)
                d.copy.bullet_width = static_cast<uint16_t>(indent);
            prop_effects_unit = prop::unit_next(prop_effects_unit);
            prop::unit_label(dlg, B_UNIT, prop_effects_unit);
            prop::meas_show(dlg, F_INDENT, prop_effects_unit, indent);
        } else if (id == B_FONT) {
            set_font(dlg);
        } else if (id == IDOK) {
            undo_save_tag(d.tag);
            undo_code = UNDO_TAG_SETTINGS;
            store(dlg);
            EndDialog(dlg, 1);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, 0);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Finds the tag of the first selected paragraph in paragraph mode, or of the paragraph at the
// start of the selection in text mode. Returns 0 in other modes, without a selection, or when the
// tag has no record.
NEARPTR prop_current_tag(void) {
    MEMHANDLE block = 0;
    int16_t n = -1;
    if (ed_mode == EDITMODE_PARAGRAPH && g_model.sel_paras) {
        const SELENTRY *s =
            reinterpret_cast<const SELENTRY *>(near_host(g_model.sel_paras, sizeof(SELENTRY)));
        if (!s || !s->object)
            return 0;
        block = s->object;
        // The paragraph number counts only in an indexed block; otherwise -1 is passed on to
        // para_get_tag.
        n = para_is_indexed(block) ? s->paragraph : -1;
    } else if (ed_mode == EDITMODE_TEXT && g_model.text_sel.frame && g_model.text_sel.block) {
        block = g_model.text_sel.block;
        n = para_index_at(block, g_model.text_sel.start);
    } else {
        return 0;
    }
    NEARPTR tag = para_get_tag(block, n);
    return tagrec_host(tag) ? tag : 0;
}

// Runs the dialog on a copy of the tag's record and returns 1 only after OK, when the copy has
// been stored. An unknown tag returns 0 before any state is touched.
int16_t prop_special_effects(NEARPTR tag) {
    const TAGREC *record = tag ? tagrec_host(tag) : nullptr;
    if (!record)
        return 0;
    EffectsDlg d;
    d.tag = tag;
    memcpy(&d.copy, record, sizeof d.copy);
    ptag_metrics(&d.copy);
    EffectsDlg *outer = g_fx;
    g_fx = &d;
    // The help context set here hands back the former one, which is restored once the dialog has
    // closed.
    int16_t before = lmw_help(nullptr, 0, PROP_EFFECTS_HELP);
    HWND owner = GetActiveWindow();
    if (prop_help_hold)
        prop_help_hold(1);
    int answer = static_cast<int>(DialogBox(GetModuleHandle(nullptr), "SPCLEFF", owner, CBEFFECTS));
    if (prop_help_hold)
        prop_help_hold(0);
    lmw_help(nullptr, 0, before);
    g_fx = outer;
    // Covers Cancel and also a dialog that could not be created, for which DialogBox returns no 1.
    if (answer != 1)
        return 0;
    // An effect without a font of its own takes the tag's main font.
    if (d.copy.big_attr103 == 0)
        prop_main_font_to_effect(&d.copy, &d.copy);
    ptag_metrics(&d.copy);
    ptag_store(tag, &d.copy);
    view_redraw(cur_page_no, 0, 3);
    df_style_changed = 1;
    return 1;
}
