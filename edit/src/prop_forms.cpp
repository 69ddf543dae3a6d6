// Form-style property dialogs on the object-tree dialog engine: the form
// conventions, Chapter and Frame Typography (tree 5), Headers & Footers
// (tree 8) and Update Counters (tree 6).
#include "edit/propforms.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/edit.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "shell/lmfar.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern "C" {

// The forms below raise fields here after OK; counter_apply can also raise captions while its form
// is still open. Nothing in these dialogs lowers a field again.
PROPREQ prop_req;
// Both callbacks used here, sidebar_item and sidebar_force, are optional and are tested for null
// before each call.
PROPHOST prop_host;
// prop_list_fill prefers this filler. The font filler gets its turn only when this one is null and
// the list starts at object 12 or 26.
void (*prop_list_filler)(int16_t request, int16_t first_row) = nullptr;
void (*prop_font_list_filler)(int16_t first_row) = nullptr;

} // extern "C"

namespace {

// Buffers that form objects point at while a form is open: one region of
// their own, so that the objects can hold far references to them.
struct FORMBUFFERS {
    char title[96];
    char hf[CHP_HFDEFS][CHP_HFDEF_BYTES]; // the four header and footer texts
};
FORMBUFFERS g_buf;
// Zero until buf_far first needs it, then reused for the rest of the run.
uint16_t g_buf_sel;
// The ob_spec that prop_title_set replaced; zero means there is nothing to put back.
uint32_t g_title_before;

// The pointer must lie inside g_buf, because its offset is measured from the start of that block.
// The result is 0 when the block cannot be registered.
FARPTR buf_far(const void *p) {
    if (!g_buf_sel)
        g_buf_sel = seg_register(&g_buf, sizeof g_buf);
    if (!g_buf_sel)
        return 0;
    // The offset is cut to 16 bits, so FORMBUFFERS has to stay within 64 KB.
    return FAR_MAKE(g_buf_sel, static_cast<uint16_t>(static_cast<const char *>(p) -
                                                     reinterpret_cast<const char *>(&g_buf)));
}

// Clears the top bit of the engine's answer so that it compares directly with object numbers:
// 0x8019 becomes 25, which is TY_OK. The result is therefore never negative.
int16_t run_form(int16_t start) {
    return static_cast<int16_t>(dlg_do(start) & 0x7FFF);
}

// A four-digit whole-number field: shown with leading zeros (negative
// values as 0000), read back right-aligned.
void put4(int16_t object, int value) {
    char *text = dlg_obj_text(object);
    TEDINFO *t = dlg_obj_tedinfo(object);
    // The field needs room for four digits and the closing zero; a shorter one is left as it is.
    if (!text || !t || t->te_txtlen < 5)
        return;
    if (value < 0)
        value = 0;
    // Without this limit snprintf would keep the first four digits, and 12000 would show as 1200
    // instead of 9999.
    if (value > 9999)
        value = 9999;
    snprintf(text, 5, "%04d", value);
}

// `previous` is used only when the object has no text at all. A field with text goes through the
// parser, and its result is held to 0..9999.
int get4(int16_t object, int previous) {
    const char *text = dlg_obj_text(object);
    if (!text)
        return previous;
    int value = meas_parse4(text);
    return value > 9999 ? 9999 : (value < 0 ? 0 : value);
}

// Measurement fields at 9600 per inch.
void put_meas(int16_t tree, int16_t object, uint16_t value) {
    char *text = dlg_obj_text(object);
    if (text)
        meas_format(tree, static_cast<uint16_t>(static_cast<unsigned>(object) | MEAS_OBJ9600), value, text);
}

// Leaves *value as it was when the object has no text.
void get_meas(int16_t tree, int16_t object, uint16_t *value) {
    char *text = dlg_obj_text(object);
    if (text)
        meas_parse(tree, static_cast<uint16_t>(static_cast<unsigned>(object) | MEAS_OBJ9600), text, value);
}

void update_range(int16_t first, int16_t last) {
    for (int16_t o = first; o <= last; o++)
        dlg_obj_update(o);
}

// ---- Typography ----

enum {
    TY_TREE = 5,
    TY_WIDOWS = 4,
    TY_ORPHANS = 6,
    TY_BALANCE = 8,
    TY_LINE = 10,
    TY_KERN = 12,
    TY_WITHIN = 14,
    TY_AROUND = 16,
    TY_SPREAD = 18,
    TY_ABOVE = 21,
    TY_UNITS = 22,
    TY_BELOW = 24,
    TY_OK = 25,
    TY_CANCEL = 26
};

// Override bits of a frame's typography word (a set bit: the frame's own
// value) and the chapter-flag bits they stand beside.
enum : uint16_t {
    OV_WIDOW = 0x0002,
    OV_ORPHAN = 0x0004,
    OV_BALANCE = 0x0008,
    OV_LINE = 0x0010,
    OV_KERN = 0x0020,
    OV_WITHIN = 0x0040,
    OV_AROUND = 0x0080,
    // The seven override bits together, 0x0002 to 0x0080. Bit 0 is not one of them.
    OV_ALL = 0x00FE,
    CF_LINE = 0x0008,
    CF_NO_KERN = 0x0400,
    CF_WITHIN = 0x0800,
    CF_CARDING = 0x1000,
    CF_BALANCE = 0x2000,
    CF_AROUND = 0x4000,
    CF_AROUND2 = 0x8000,
    CF_TYPO = CF_LINE | CF_NO_KERN | CF_WITHIN | CF_CARDING | CF_BALANCE | CF_AROUND | CF_AROUND2,
    // The frame's own values of kerning and vertical justification, kept in
    // its typography word beside the override bits.
    TW_VALUES = 0x7C00
};

// Working copy for both the chapter and the frame form. Flags are held in the chapter's bit layout
// for either, so the fill and read helpers need to know only whether the extra popup item exists.
// Nothing reaches the document until OK.
struct TYPOWORK {
    uint8_t widow, orphan;
    uint16_t flags; // chapter flags as the form shows them
    uint16_t mask;  // override bits
    uint16_t vj[3]; // spread, space above, space below
};

// A three-state popup: item 0 when the bit is clear, 1 set, `def` the
// chapter's setting.
int16_t flag_item(const TYPOWORK &w, uint16_t ov, uint16_t bit, int16_t def, bool inverted) {
    if (!(w.mask & ov))
        return def;
    bool set = (w.flags & bit) != 0;
    return static_cast<int16_t>(set != inverted ? 1 : 0);
}

// CF_CARDING counts only together with CF_WITHIN: neither gives item 0, CF_WITHIN alone 1, both 2.
// Carding on its own still gives 0.
int16_t within_item(const TYPOWORK &w, int16_t def) {
    if (!(w.mask & OV_WITHIN))
        return def;
    if (!(w.flags & CF_WITHIN))
        return 0;
    return static_cast<int16_t>((w.flags & CF_CARDING) ? 2 : 1);
}

// Same scheme as within_item, with CF_AROUND2 as the second bit.
int16_t around_item(const TYPOWORK &w, int16_t def) {
    if (!(w.mask & OV_AROUND))
        return def;
    if (!(w.flags & CF_AROUND))
        return 0;
    return static_cast<int16_t>((w.flags & CF_AROUND2) ? 2 : 1);
}

// The spread group (17 to 19) is usable only when justification within is on, the space group (20
// to 24) only when justification around is on. Following the chapter gives item 3, which disables
// the group as well.
void typo_enable(const TYPOWORK &w) {
    int16_t within = within_item(w, 3), around = around_item(w, 3);
    dlg_enable(17, 3, !(within == 1 || within == 2), 0);
    dlg_enable(20, 5, !(around == 1 || around == 2), 0);
}

// A frame has one more item in each popup than a chapter. Line counts 1..5 are items 0..4, so a
// widow value of 2 selects item 1, and item 5 means the chapter's setting.
void typo_fill(const TYPOWORK &w, int frame) {
    int16_t lines = frame ? 6 : 5, two = frame ? 3 : 2, three = frame ? 4 : 3;
    dlg_set_choice(TY_WIDOWS, (w.mask & OV_WIDOW) ? static_cast<int16_t>(w.widow - 1) : 5, lines);
    dlg_set_choice(TY_ORPHANS, (w.mask & OV_ORPHAN) ? static_cast<int16_t>(w.orphan - 1) : 5, lines);
    dlg_set_choice(TY_BALANCE, flag_item(w, OV_BALANCE, CF_BALANCE, 2, false), two);
    dlg_set_choice(TY_LINE, flag_item(w, OV_LINE, CF_LINE, 2, false), two);
    // Item 0 of pair kerning is "off": the chapter bit set.
    dlg_set_choice(TY_KERN, flag_item(w, OV_KERN, CF_NO_KERN, 2, true), two);
    dlg_set_choice(TY_WITHIN, within_item(w, 3), three);
    dlg_set_choice(TY_AROUND, around_item(w, 3), three);
    put4(TY_SPREAD, w.vj[0]);
    put_meas(TY_TREE, TY_ABOVE, w.vj[1]);
    put_meas(TY_TREE, TY_BELOW, w.vj[2]);
    typo_enable(w);
}

// Reverse of flag_item. When the chapter's item is chosen only the override bit goes; the flag bit
// keeps its last value, so w.flags may be trusted only where w.mask has the bit.
void read_flag(TYPOWORK &w, int16_t object, int16_t count, uint16_t ov, uint16_t bit, bool inverted) {
    int16_t c = dlg_get_choice(object, count);
    if (c >= 2) {
        w.mask &= static_cast<uint16_t>(~ov);
        return;
    }
    w.mask |= ov;
    // For kerning, item 0 gives false != true, so CF_NO_KERN is set; item 1 clears it.
    bool set = (c == 1) != inverted;
    w.flags = static_cast<uint16_t>(set ? (w.flags | bit) : (w.flags & ~bit));
}

void read_mode(TYPOWORK &w, int16_t object, int16_t count, uint16_t ov, uint16_t on, uint16_t second) {
    int16_t c = dlg_get_choice(object, count);
    if (c >= 3) {
        w.mask &= static_cast<uint16_t>(~ov);
        return;
    }
    w.mask |= ov;
    // Both bits are cleared first, otherwise going from item 2 back to item 1 would leave the
    // second bit set and still read as item 2.
    w.flags &= static_cast<uint16_t>(~(on | second));
    if (c >= 1)
        w.flags |= on;
    if (c == 2)
        w.flags |= second;
}

// Collects the whole form into w, using the same item counts as typo_fill. The two must agree, or
// the chapter's item would be taken for a value.
void typo_read(TYPOWORK &w, int frame) {
    int16_t lines = frame ? 6 : 5, two = frame ? 3 : 2, three = frame ? 4 : 3;
    int16_t c = dlg_get_choice(TY_WIDOWS, lines);
    if (c >= 5)
        w.mask &= static_cast<uint16_t>(~OV_WIDOW);
    else {
        w.mask |= OV_WIDOW;
        w.widow = static_cast<uint8_t>(c + 1);
    }
    c = dlg_get_choice(TY_ORPHANS, lines);
    if (c >= 5)
        w.mask &= static_cast<uint16_t>(~OV_ORPHAN);
    else {
        w.mask |= OV_ORPHAN;
        w.orphan = static_cast<uint8_t>(c + 1);
    }
    read_flag(w, TY_BALANCE, two, OV_BALANCE, CF_BALANCE, false);
    read_flag(w, TY_LINE, two, OV_LINE, CF_LINE, false);
    read_flag(w, TY_KERN, two, OV_KERN, CF_NO_KERN, true);
    read_mode(w, TY_WITHIN, three, OV_WITHIN, CF_WITHIN, CF_CARDING);
    read_mode(w, TY_AROUND, three, OV_AROUND, CF_AROUND, CF_AROUND2);
    w.vj[0] = static_cast<uint16_t>(get4(TY_SPREAD, w.vj[0]));
    get_meas(TY_TREE, TY_ABOVE, &w.vj[1]);
    get_meas(TY_TREE, TY_BELOW, &w.vj[2]);
}

// The frame's typography word: override bits 10..12 hold the frame's own
// kerning and vertical justification within, 13 and 14 justification around.
uint16_t frame_value_bits(uint16_t chapter_like) {
    return static_cast<uint16_t>((chapter_like & (CF_NO_KERN | CF_WITHIN | CF_CARDING)) |
                                 ((chapter_like & (CF_AROUND | CF_AROUND2)) >> 1));
}

// Reverse of frame_value_bits: 0x6000 in the word becomes 0xC000. The caller must add balance and
// line from the frame record.
uint16_t chapter_like_bits(uint16_t word) {
    return static_cast<uint16_t>((word & (CF_NO_KERN | CF_WITHIN | CF_CARDING)) | ((word & 0x6000) << 1));
}

// True only for the page_frame of the page at the head of page_list.
bool is_first_base_frame(NEARPTR frame) {
    PAGEREC *p = page_host(page_list);
    return p && p->page_frame == frame;
}

// Clearing cur_page_no goes together with the layout request; update_counters does the same pair
// for chapter-wide counters.
void requests_after_ok(void) {
    prop_req.menus = 1;
    cur_page_no = 0;
    prop_req.layout = 1;
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
}

// Edits a working copy and stores it only on OK. Returns 1 then, and 0 for Cancel, for a missing
// frame or for a tree that does not load.
int16_t typography(int frame_kind) {
    NEARPTR frame = 0;
    FRAMEREC *f = nullptr;
    FRAMEATTR *a = nullptr;
    if (frame_kind) {
        frame = frame_current();
        f = frame_host(frame);
        a = frame_attr(frame);
        if (!f || !a)
            return 0;
    }
    TYPOWORK w{};
    if (!frame_kind) {
        w.widow = chapter_set.widow;
        w.orphan = chapter_set.orphan;
        w.flags = chapter_flags;
        // The chapter has nothing above it to follow, so all override bits are on and the popups
        // show real values.
        w.mask = OV_ALL;
        for (int i = 0; i < 3; i++)
            w.vj[i] = chapter_set.words[i];
    } else {
        w.widow = a->widow;
        w.orphan = a->orphan;
        // Takes the whole word, value bits included. That is harmless because the helpers test
        // single override bits and the store below masks with OV_ALL.
        w.mask = a->frame_flags;
        for (int i = 0; i < 3; i++)
            w.vj[i] = a->vj[i];
        // Only the typography bits of the chapter flags are shown, rebuilt
        // from the frame; the chapter's own flags stay untouched.
        w.flags = chapter_like_bits(a->frame_flags);
        if (f->flags & FF_BALANCE)
            w.flags |= CF_BALANCE;
        if (f->flags & 0x0080)
            w.flags |= CF_LINE;
    }
    // Popup items are value minus 1, so 0 would select item -1 and 6 would select item 5, the
    // chapter's setting. Values outside 1..5 become 1, even where the frame does not override
    // them.
    for (uint8_t *v : {&w.widow, &w.orphan})
        if (*v < 1 || *v > 5)
            *v = 1;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, TY_TREE, &tree) < 0 || !tree)
        return 0;
    // The dlg_ and prop_ helpers work on the current tree, so this has to come before the title,
    // popup and field calls.
    dlg_tree = tree;
    char name[40];
    if (frame_kind && a->tag_name[0])
        snprintf(name, sizeof name, "\"%.16s\" ", a->tag_name);
    else
        snprintf(name, sizeof name, "%s", msg_text(frame_kind ? 88 : 87));
    prop_title_set(name);
    // The last item of each popup stands for the chapter's setting: only a
    // frame has one.
    for (int16_t o : {TY_WIDOWS, TY_ORPHANS})
        prop_popup_limit(o, 5, frame_kind);
    for (int16_t o : {TY_BALANCE, TY_LINE, TY_KERN})
        prop_popup_limit(o, 2, frame_kind);
    for (int16_t o : {TY_WITHIN, TY_AROUND})
        prop_popup_limit(o, 3, frame_kind);
    for (int16_t o = 13; o <= 24; o++)
        tree[o].ob_flags &= static_cast<uint16_t>(~OBF_HIDETREE);
    // The unit is settled before typo_fill formats the two space fields. The third argument is 0
    // here and 1 when the user presses the unit button.
    meas_unit_next(TY_TREE, TY_UNITS, 0, 0);
    typo_fill(w, frame_kind);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    int16_t start = TY_SPREAD;
    for (;;) {
        exit = run_form(start);
        // Read on each exit, before anything else. On a unit change the texts must be parsed in
        // the unit they were typed in, before meas_unit_next moves on; then they are formatted
        // again from w.
        typo_read(w, frame_kind);
        if (exit == TY_OK || exit == TY_CANCEL || exit <= 0)
            break;
        if (exit == TY_UNITS) {
            meas_unit_next(TY_TREE, TY_UNITS, 1, 0);
            put_meas(TY_TREE, TY_ABOVE, w.vj[1]);
            put_meas(TY_TREE, TY_BELOW, w.vj[2]);
            update_range(TY_ABOVE, TY_BELOW);
            continue;
        }
        typo_fill(w, frame_kind);
        // These two popups decide which measure fields are usable, so the dependent objects have
        // to be redrawn.
        if (exit == TY_WITHIN || exit == TY_AROUND)
            update_range(17, 24);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
    // Only w has changed up to here, so leaving now keeps chapter and frame as they were.
    if (exit != TY_OK)
        return 0;
    if (!frame_kind) {
        chapter_set.widow = w.widow;
        chapter_set.orphan = w.orphan;
        chapter_flags = w.flags;
        for (int i = 0; i < 3; i++)
            chapter_set.words[i] = w.vj[i];
        prop_req.style_changed = 1;
    } else {
        // Must be taken before f->flags is rewritten, since the comparison below needs the old
        // state.
        bool balance_before = (f->flags & FF_BALANCE) != 0;
        a->widow = w.widow;
        a->orphan = w.orphan;
        for (int i = 0; i < 3; i++)
            a->vj[i] = w.vj[i];
        // Replaces override and value bits only; bits 0, 8, 9 and 15 of the word belong to other
        // uses and are carried over.
        a->frame_flags = static_cast<uint16_t>((a->frame_flags & ~(OV_ALL | TW_VALUES)) | (w.mask & OV_ALL) |
                                               frame_value_bits(w.flags));
        f->flags = static_cast<uint16_t>((f->flags & ~(FF_BALANCE | 0x0080)) |
                                         ((w.flags & CF_BALANCE) ? FF_BALANCE : 0) |
                                         ((w.flags & CF_LINE) ? 0x0080 : 0));
        // For a frame, style_changed is raised only when column balance really changed on the
        // first page's base frame. The chapter branch raises it on each OK.
        if (is_first_base_frame(frame) && balance_before != ((f->flags & FF_BALANCE) != 0))
            prop_req.style_changed = 1;
    }
    requests_after_ok();
    return 1;
}

// ---- Headers and footers ----

enum {
    HF_TREE = 8,
    HF_DEFS = 5,
    HF_ON = 11,
    HF_OFF = 12,
    HF_FIRST_TEXT = 14,
    HF_OK = 30,
    HF_CANCEL = 31,
    HF_COPY = 29,
    HF_LINE = 58 // characters of one line of a part
};

// Rows are the left, middle and right part, columns the two lines of each.
const int16_t kPartObjects[3][2] = {{14, 15}, {17, 18}, {20, 21}};

// The fields edit g_buf directly, so changing the shown definition needs only new pointers and no
// copying back. Parts lie 128 bytes apart.
void hf_point_fields(int def) {
    for (int part = 0; part < 3; part++)
        for (int line = 0; line < 2; line++) {
            char *text = g_buf.hf[def] + part * 128 + line * CHP_HF_PIECE;
            text[HF_LINE] = 0;
            // The length counts the closing zero: 58 characters plus one.
            dlg_set_tedinfo(kPartObjects[part][line], buf_far(text), 0, HF_LINE + 1);
        }
}

// Shows one definition. Bit `def` of enable says whether it is in use: with enable 0x0004 and def
// 2 it is on, and item 0 is "on". The fields are pointed at their text before the redraw.
void hf_fill(int def, uint16_t enable) {
    dlg_set_choice(HF_DEFS, static_cast<int16_t>(def), 4);
    bool on = (enable >> def) & 1;
    dlg_set_choice(HF_ON, on ? 0 : 1, 2);
    hf_point_fields(def);
    dlg_enable(13, 9, !on, 0);
    update_range(13, 21);
}

// The loop leaves the page's index in i, counted from 0. If the first page is a right page and the
// current one is the second, i is 1, false equals false, and the page is left. A single-sided
// chapter has no left pages.
bool current_page_is_left(void) {
    if (!(chapter_flags & CHF_DOUBLE_SIDED))
        return false;
    int i = 0;
    for (NEARPTR p = page_list; p && p != cur_page; i++) {
        PAGEREC *r = page_host(p);
        p = r ? r->next : 0;
        if (!r || i > 30000)
            break;
    }
    bool first_left = (chapter_flags & CHF_FIRST_LEFT) != 0;
    return (i % 2 == 0) == first_left;
}

void insert_field(int field) {
    char text[64];
    int left = 0;
    util_pick_field(text, sizeof text, msg_text(116), field, &left);
    dlg_edit_insert(text);
}

// Builds "[<item]" or "[>item]" from the sidebar's current item. With no callback the item stays
// empty and "[<]" is inserted.
void insert_match(const char *open) {
    char item[40] = "";
    if (prop_host.sidebar_item)
        prop_host.sidebar_item(item, sizeof item);
    char text[64];
    snprintf(text, sizeof text, "%s%s]", open, item);
    dlg_edit_insert(text);
}

int16_t headers_footers(void) {
    // Edits go to this copy and to the local enable word, so Cancel has no texts to undo.
    memcpy(g_buf.hf, chapter_set.hfdef, sizeof g_buf.hf);
    uint16_t enable = chapter_set.hf_present;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, HF_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    // The returned value is handed back when the form closes, to restore the sidebar's earlier
    // state.
    int16_t sidebar = prop_host.sidebar_force ? prop_host.sidebar_force(1, 0) : 0;
    // Opens on the header for the side the current page is on. Definitions 0 and 2 face each
    // other, as do 1 and 3.
    int def = current_page_is_left() ? 0 : 2;
    hf_fill(def, enable);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = run_form(HF_FIRST_TEXT);
        // The texts were edited in place; the choice and the on/off pair
        // are read back.
        uint16_t bit = static_cast<uint16_t>(1u << def);
        // The on/off pair still belongs to the definition that was on show, so it must be read
        // before def takes the new choice.
        if (dlg_get_choice(HF_ON, 2) == 0)
            enable |= bit;
        else
            enable &= static_cast<uint16_t>(~bit);
        if (exit == HF_OK || exit == HF_CANCEL || exit <= 0)
            break;
        int16_t chosen = dlg_get_choice(HF_DEFS, 4);
        if (chosen < 4)
            def = chosen;
        switch (exit) {
        case 24:
            insert_field(0);
            break;
        case 25:
            insert_field(1);
            break;
        case 28:
            insert_field(4);
            break;
        case 26:
            insert_match("[<");
            break;
        case 27:
            insert_match("[>");
            break;
        case HF_COPY: {
            // Left-page header <-> right-page header, footers alike: the
            // facing page mirrors the left and right parts.
            int facing = def ^ 2;
            uint16_t fbit = static_cast<uint16_t>(1u << facing);
            // The on/off state is copied too, so the facing definition is switched on or off like
            // its source.
            enable = static_cast<uint16_t>((enable & ~fbit) | (((enable >> def) & 1) ? fbit : 0));
            char *from = g_buf.hf[def], *to = g_buf.hf[facing];
            // With def 2, the right page's right part becomes the left page's left part. The two
            // definitions are different blocks, so nothing is overwritten before it is read.
            memcpy(to, from + 256, 128);
            memcpy(to + 128, from + 128, 128);
            memcpy(to + 256, from, 128);
            break;
        }
        default:
            break;
        }
        // Runs after insertions, copies and a new choice alike, so the fields are redrawn with the
        // text they now point at.
        hf_fill(def, enable);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    if (prop_host.sidebar_force)
        prop_host.sidebar_force(0, sidebar);
    if (exit != HF_OK)
        return 0;
    // Closes each of the six lines at 58 characters before the texts are stored, including
    // definitions that were never shown.
    for (auto &d : g_buf.hf)
        for (int piece = 0; piece < 6; piece++)
            d[piece * CHP_HF_PIECE + HF_LINE] = 0;
    memcpy(chapter_set.hfdef, g_buf.hf, sizeof chapter_set.hfdef);
    chapter_set.hf_present = enable;
    if (PAGEREC *p = page_host(cur_page))
        p->repeat |= 0x0003; // the header and the footer frame
    prop_req.menus = 1;
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    return 1;
}

// ---- Counters ----

enum {
    CT_TREE = 6,
    CT_CHOICE = 5,
    CT_CONTINUE = 14,
    CT_START = 16,
    CT_STYLE = 18,
    CT_OK = 19,
    CT_CANCEL = 20,
    CT_RESTART = 0x80,
    CT_CAP_TABLE = 0x20,
    CT_CAP_FIGURE = 0x40
};

struct COUNTER {
    uint8_t format;  // low 7 bits the style, 0x80 restart
    uint16_t number; // the restart value minus 1
};

// Null when the frame has no attributes or no caption; a caption found here may still lack a
// label_def, which callers test separately.
CAPDEF *caption_of(NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    return a && a->caption_def ? reinterpret_cast<CAPDEF *>(near_host(a->caption_def, sizeof(CAPDEF)))
                               : nullptr;
}

// The current frame when it can carry a caption counter: not a header or
// footer frame, not the page's base frame.
NEARPTR counter_frame(void) {
    NEARPTR f = frame_current();
    FRAMEREC *r = frame_host(f);
    PAGEREC *p = page_host(cur_page);
    if (!r || (r->kind & FK_KIND_MASK) == FK_HEADER_FOOTER || (p && p->page_frame == f))
        return 0;
    return f;
}

uint16_t caption_kind(int choice) {
    return choice == 2 ? CT_CAP_TABLE : CT_CAP_FIGURE;
}

// Choice 0 is the chapter number, 1 the current page, 2 and 3 the table and figure captions, and 4
// up the chapter_set counters from index 0. A page or caption that cannot be found gives zeros,
// shown as continue from 1.
COUNTER counter_load(int choice, NEARPTR frame) {
    COUNTER c{};
    switch (choice) {
    case 0:
        c.format = chapter_set.number_format;
        c.number = chapter_set.number_minus_1;
        break;
    case 1:
        if (PAGEDATA *d = page_data(cur_page)) {
            c.format = static_cast<uint8_t>(d->page_flags);
            c.number = d->restart_base;
        }
        break;
    case 2:
    case 3:
        if (CAPDEF *cap = caption_of(frame); cap && cap->label_def) {
            // The label holds the number in its first word and the format in the low byte of the
            // second.
            c.format = static_cast<uint8_t>(far_peekw(cap->label_def + 2));
            c.number = far_peekw(cap->label_def);
        }
        break;
    default:
        c.format = chapter_set.counters[choice - 4].format;
        c.number = chapter_set.counters[choice - 4].value;
        break;
    }
    return c;
}

// Later frames (on this page after the frame, then on the following pages)
// whose caption counts the same kind and still has the old style take the
// new one, up to the first with another style.
void carry_caption_style(NEARPTR frame, uint16_t kind, uint8_t old_style, uint8_t style) {
    NEARPTR page = cur_page;
    NEARPTR f = frame_host(frame) ? frame_host(frame)->next : 0;
    for (int guard = 0; page && guard < 100000; guard++) {
        for (; f; f = frame_host(f) ? frame_host(f)->next : 0) {
            CAPDEF *cap = caption_of(f);
            // Frames without a caption, or with one of the other kind, are passed over and do not
            // end the run.
            if (!cap || !cap->label_def || !(cap->flags & kind))
                continue;
            uint16_t w = far_peekw(cap->label_def + 2);
            // Ends the whole walk, not just this page: a different style marks where another
            // numbering run begins.
            if ((w & 0x7F) != old_style)
                return;
            // With style 2 replaced by 3, 0x0182 becomes 0x0183: the restart bit and the high byte
            // stay.
            far_pokew(cap->label_def + 2, static_cast<uint16_t>((w & ~0x7F) | style));
        }
        PAGEREC *p = page_host(page);
        page = p ? p->next : 0;
        PAGEREC *n = page_host(page);
        f = n ? n->frames : 0;
    }
}

// Writes the counter that `choice` names at once. `before` supplies the old style, which decides
// how far a new style is carried on.
void counter_apply(int choice, NEARPTR frame, COUNTER c, COUNTER before) {
    uint8_t style = c.format & 0x7F, old_style = before.format & 0x7F;
    switch (choice) {
    case 0:
        chapter_set.number_format = c.format;
        // Without a restart the chapter number is stored as 0; the other counters keep their
        // number in either case.
        chapter_set.number_minus_1 = (c.format & CT_RESTART) ? c.number : 0;
        break;
    case 1: {
        PAGEDATA *d = page_data(cur_page);
        if (!d)
            break;
        d->page_flags = static_cast<uint16_t>((d->page_flags & 0xFF00) | c.format);
        d->restart_base = c.number;
        if (style == old_style)
            break;
        PAGEREC *p = page_host(cur_page);
        // Following pages take the new style up to the first page that had another one. Their
        // restart bits and numbers are not touched.
        for (NEARPTR n = p ? p->next : 0; n; n = page_host(n) ? page_host(n)->next : 0) {
            PAGEDATA *nd = page_data(n);
            if (!nd || (nd->page_flags & 0x7F) != old_style)
                break;
            nd->page_flags = static_cast<uint16_t>((nd->page_flags & ~0x7F) | style);
        }
        break;
    }
    case 2:
    case 3: {
        CAPDEF *cap = caption_of(frame);
        if (!cap || !cap->label_def)
            break;
        uint16_t w = far_peekw(cap->label_def + 2);
        far_pokew(cap->label_def + 2, static_cast<uint16_t>((w & 0xFF00) | c.format));
        far_pokew(cap->label_def, c.number);
        prop_req.captions = 1;
        if (style != old_style)
            carry_caption_style(frame, caption_kind(choice), old_style, style);
        break;
    }
    default:
        chapter_set.counters[choice - 4].format = c.format;
        chapter_set.counters[choice - 4].value = c.number;
        // The counter at index 0 does not affect captions; the later ones do.
        if (choice > 4)
            prop_req.captions = 1;
        break;
    }
}

void counter_fill(int choice, COUNTER c) {
    dlg_set_choice(CT_CHOICE, static_cast<int16_t>(choice), 7);
    bool restart = (c.format & CT_RESTART) != 0;
    dlg_set_choice(CT_CONTINUE, restart ? 1 : 0, 2);
    // Stored values are one less than shown: 4 appears as 0005.
    put4(CT_START, c.number + 1);
    dlg_enable(CT_START, 1, !restart, 0);
    dlg_set_choice(CT_STYLE, static_cast<int16_t>(c.format & 7), 8);
    update_range(CT_CONTINUE, CT_STYLE);
}

// Reverse of counter_fill. A start of 0005 is stored as 4, and 0000 is treated like 0001 because
// the result may not go below zero.
void counter_read(COUNTER &c) {
    bool restart = dlg_get_choice(CT_CONTINUE, 2) == 1;
    // A result above 7 is no valid item; the style already in c is kept then.
    int16_t style = dlg_get_choice(CT_STYLE, 8);
    if (style > 7)
        style = static_cast<int16_t>(c.format & 7);
    int n = get4(CT_START, c.number + 1) - 1;
    c.number = static_cast<uint16_t>(n < 0 ? 0 : n);
    c.format = static_cast<uint8_t>((restart ? CT_RESTART : 0) | style);
}

int16_t update_counters(void) {
    NEARPTR frame = counter_frame();
    CAPDEF *cap = caption_of(frame);
    uint16_t kinds = cap && cap->label_def ? cap->flags & (CT_CAP_TABLE | CT_CAP_FIGURE) : 0;
    // Starts on the caption counter if the frame has one, tables before figures, on the page
    // counter for any other current frame, and on the chapter number when no frame is current.
    int choice = 0;
    if (frame_current())
        choice = (kinds & CT_CAP_TABLE) ? 2 : (kinds & CT_CAP_FIGURE) ? 3 : 1;
    // Chapter-wide values come back on Cancel; page and frame writes stay.
    const uint8_t number_format = chapter_set.number_format;
    const uint16_t number = chapter_set.number_minus_1;
    CHPCOUNTER counters[CHP_COUNTERS];
    memcpy(counters, chapter_set.counters, sizeof counters);
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, CT_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    dlg_enable(7, 1, !(kinds & CT_CAP_TABLE), 0);
    dlg_enable(8, 1, !(kinds & CT_CAP_FIGURE), 0);
    COUNTER before = counter_load(choice, frame), c = before;
    counter_fill(choice, c);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    bool chapter_wide = false;
    for (;;) {
        exit = run_form(CT_START);
        counter_read(c);
        if (exit == CT_OK || exit == CT_CANCEL || exit <= 0)
            break;
        int16_t chosen = dlg_get_choice(CT_CHOICE, 7);
        if (chosen < 7 && chosen != choice) {
            // Leaving a counter writes it straight away with its own `before`. Only then is the
            // next one loaded, so that it shows values this write may have changed.
            counter_apply(choice, frame, c, before);
            // Remembers that one of the chapter_set counters was visited, even if the form is
            // closed on another choice.
            chapter_wide = chapter_wide || choice >= 4;
            choice = chosen;
            before = counter_load(choice, frame);
            c = before;
        }
        counter_fill(choice, c);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    if (exit != CT_OK) {
        chapter_set.number_format = number_format;
        chapter_set.number_minus_1 = number;
        memcpy(chapter_set.counters, counters, sizeof counters);
        return 0;
    }
    // Only the counter still on show is left to write; those visited earlier were written on the
    // switch.
    counter_apply(choice, frame, c, before);
    chapter_wide = chapter_wide || choice >= 4;
    prop_req.menus = 1;
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    if (chapter_wide) {
        cur_page_no = 0;
        prop_req.layout = 1;
    }
    return 1;
}

} // namespace

extern "C" {

void prop_list_show_rows(OBJECT *tree, int16_t first, int16_t count, int16_t first_row, int16_t row,
                         int16_t disable, const char *text) {
    // Rows scrolled out of view are ignored, so a caller may offer any row.
    if (!tree || row < first || row >= first + count)
        return;
    // The dlg_ helpers act on the current tree, so it is swapped for this call and put back at the
    // end.
    OBJECT *saved = dlg_tree;
    dlg_tree = tree;
    // Here first_row is the object of the first visible row itself, while prop_list_fill starts
    // its rows one object later. With first 10 and first_row 12, row 13 goes to object 15.
    int16_t o = static_cast<int16_t>(first_row + row - first);
    dlg_obj_change_bits(1, o, OBS_DISABLED, disable);
    if (char *s = dlg_obj_text(o)) {
        // The present string length sets the column width. Padding with blanks keeps that length,
        // so the next call finds the same room; with 20 characters one blank leads and up to 19 of
        // text follow.
        size_t room = strlen(s);
        if (room) {
            memset(s, ' ', room);
            size_t n = text ? strnlen(text, room - 1) : 0;
            memcpy(s + 1, text, n);
        }
    }
    dlg_obj_update(o);
    dlg_tree = saved;
}

// Has the rows filled, marks the selected one, then sizes and places the slider. The thumb must be
// the object right after the track.
void prop_list_fill(int16_t total, int16_t count, int16_t first_row, int16_t track, int16_t first,
                    int16_t selected) {
    if (!dlg_tree || count <= 0)
        return;
    if (prop_list_filler)
        prop_list_filler(2, first_row);
    else if ((first_row == 12 || first_row == 26) && prop_font_list_filler)
        prop_font_list_filler(first_row);
    int16_t objects = dlg_tree_count();
    for (int16_t i = 0; i < count; i++) {
        int16_t o = static_cast<int16_t>(first_row + i + 1);
        if (o < objects)
            dlg_obj_change_bits(1, o, OBS_SELECTED, first + i == selected);
    }
    int16_t top_row = static_cast<int16_t>(first_row + 1), last_row = static_cast<int16_t>(first_row + count);
    // The rows are already marked at this point; only the slider is skipped when its objects are
    // not in the tree.
    if (track + 1 >= objects || last_row >= objects)
        return;
    OBJECT &tr = dlg_tree[track], &thumb = dlg_tree[track + 1];
    int16_t height = static_cast<int16_t>(dlg_tree[last_row].ob_y + dlg_tree[last_row].ob_height -
                                          dlg_tree[top_row].ob_y - 2);
    if (height < 1)
        height = 1;
    tr.ob_height = height;
    if (total > count) {
        // The thumb covers the visible share: height 48 with 5 of 20 rows gives 12, but not less
        // than half a character height.
        int16_t h = static_cast<int16_t>(static_cast<int32_t>(height) * count / total);
        int16_t least = static_cast<int16_t>(g_dlg_rsc.char_h / 2);
        thumb.ob_height = h > least ? h : least;
        // Spreads `first` over the free travel: with 36 left and first 15 of 15, the thumb sits at
        // 36 and ends at the bottom. total > count keeps the divisor above zero.
        thumb.ob_y =
            static_cast<int16_t>(static_cast<int32_t>(height - thumb.ob_height) * first / (total - count));
    } else {
        thumb.ob_height = height;
        thumb.ob_y = 0;
    }
    dlg_obj_update(track);
    dlg_obj_update(static_cast<int16_t>(track + 1));
}

// Hides the items from number `last` on by ending the popup text after item last - 1, or joins
// them on again. The text itself is changed and stays so, hence the call in both directions at
// each opening. Showing is valid only for a popup that really has an item `last`.
void prop_popup_limit(int16_t object, int16_t last, int show) {
    if (!dlg_is_popup(object) || last < 1)
        return;
    int16_t n = 0;
    const char *item = dlg_popup_item(object, static_cast<int16_t>(last - 1), &n, nullptr);
    if (!item)
        return;
    char *end = const_cast<char *>(item) + n;
    // The separator may carry a high bit, so it is compared without it when cutting.
    if (show && *end == 0)
        *end = DLG_POPUP_SEP;
    else if (!show && (static_cast<uint8_t>(*end) & 0x7F) == DLG_POPUP_SEP)
        *end = 0;
}

// Uses the text of object 1 as the format for the name. Each call needs a prop_title_restore on
// the same tree before the next, or the saved pointer would be that of g_buf.title.
void prop_title_set(const char *name) {
    if (!dlg_tree)
        return;
    const char *format = static_cast<const char *>(dlg_far(dlg_tree[1].ob_spec));
    g_title_before = dlg_tree[1].ob_spec;
    util_subst_s(format ? format : "%s", g_buf.title, sizeof g_buf.title, name ? name : "");
    // If no far address is available, the tree keeps its original title.
    if (FARPTR p = buf_far(g_buf.title))
        dlg_tree[1].ob_spec = p;
}

void prop_title_restore(void) {
    if (dlg_tree && g_title_before)
        dlg_tree[1].ob_spec = g_title_before;
    // Cleared so that a second call does nothing.
    g_title_before = 0;
}

// The text stays readable after the form has closed, until the next prop_title_set overwrites it.
const char *prop_title_text(void) {
    return g_buf.title;
}

// Kinds 1 and 2 are chapter and frame typography, 3 headers and footers, 4 counters. The answer is
// 1 only after OK; an unknown kind gives 0.
int16_t prop_typography_dialogs(int16_t kind) {
    int16_t answer = 0;
    switch (kind) {
    case 1:
    case 2:
        answer = typography(kind == 2);
        break;
    case 3:
        answer = headers_footers();
        break;
    case 4:
        answer = update_counters();
        break;
    default:
        break;
    }
    return answer;
}

} // extern "C"
