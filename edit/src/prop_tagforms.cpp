// The form-style tag attribute forms on the object-tree dialog engine:
// Alignment (tree 10), Spacing (11), Breaks (12), Paragraph Typography (44)
// and Attribute Overrides (48). Each form edits a working copy of the tag's
// record; the caller stores it on OK.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/propforms.h"
#include "edit/props.h"
#include "edit/tagdlg.h"
#include "model/page.h"
#include "prop_tagforms.h"

extern "C" {
// Shows a tag record in a dialog tree and reads it back, one form function per kind, with
// prop_tag_form choosing among them. Each form opens its tree, fills the fields and then loops:
// run until an object ends the pass, read all fields into the record, leave on OK or Cancel,
// otherwise refill and redraw. Reading must come before a change of unit or page side, because the
// texts still belong to the old one. Most forms write to the caller's record even when cancelled,
// so the caller must drop it unless the result is 1. The dialog tree, the title and the measuring
// remainder g_meas_fine are shared globals.
void (*prop_hyph_module_name)(int module, char *out, int size) = nullptr;
// Optional; without it the settings count as 0 and spacing() packs changed spaces.
uint16_t (*prop_edit_settings)(void) = nullptr;
}

namespace {

// Drops the top bit, so the result compares directly with object numbers and is never negative.
int16_t run_form(int16_t start) {
    return static_cast<int16_t>(dlg_do(start) & 0x7FFF);
}

void update_range(std::initializer_list<int16_t> objects) {
    for (int16_t o : objects)
        dlg_obj_update(o);
}

// Measurement fields: 1200 per inch, or 9600 with the bit.
void put_meas(int16_t tree, uint16_t object, uint16_t value) {
    // The text is found by the object number without its top bit, while meas_format gets the whole
    // word, because the bit tells it which scale the value has. An object without text is passed
    // over.
    if (char *text = dlg_obj_text(static_cast<int16_t>(object & 0x7FFF)))
        meas_format(tree, object, value, text);
}

// The value passed in stays as it is when the object has no text.
void get_meas(int16_t tree, uint16_t object, uint16_t *value) {
    if (char *text = dlg_obj_text(static_cast<int16_t>(object & 0x7FFF)))
        meas_parse(tree, object, text, value);
}

// A plain number field of `digits` digits with leading zeros.
void put_number(int16_t object, int value, int digits) {
    char *text = dlg_obj_text(object);
    TEDINFO *t = dlg_obj_tedinfo(object);
    // The field's buffer must hold all digits and the closing zero, or nothing is written.
    if (!text || !t || t->te_txtlen < digits + 1)
        return;
    // Values are held within the field: with three digits, 7 shows as 007, 1200 as 999 and -5 as
    // 000.
    int top = digits == 3 ? 999 : 9999;
    snprintf(text, static_cast<size_t>(digits + 1), "%0*d", digits,
             value < 0     ? 0
             : value > top ? top
                           : value);
}

// Gathers the digits and skips everything else, so "1 2" reads as 12. A blank field gives 0; the
// previous value is used only when the object has no text at all.
int get_number(int16_t object, int previous) {
    const char *text = dlg_obj_text(object);
    if (!text)
        return previous;
    int v = 0, n = 0;
    for (const char *p = text; *p; p++)
        if (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p - '0');
            n++;
        }
    return n ? v : 0;
}

bool bit(uint16_t word, uint16_t mask) {
    return (word & mask) != 0;
}

// Returns the word with the mask's bits set or cleared and leaves the others alone.
uint16_t with(uint16_t word, uint16_t mask, bool on) {
    return static_cast<uint16_t>(on ? word | mask : word & ~mask);
}

// Opens the kind's tree with the tag's name in the title.
OBJECT *open_tree(int16_t tree_no, const TAGREC &copy) {
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, tree_no, &tree) < 0 || !tree)
        return nullptr;
    // Set before any field is touched, since the later dlg_ calls name only an object and not its
    // tree.
    dlg_tree = tree;
    char name[40];
    snprintf(name, sizeof name, "\"%.15s\" ", copy.name[0] ? copy.name : "Body Text");
    prop_title_set(name);
    return tree;
}

void close_tree(void) {
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
}

// ---- Alignment ----

enum : int16_t {
    // The first value is a tree number and the rest are object numbers in that tree, which is why
    // AL_TREE and AL_HYPH can both be 10.
    AL_TREE = 10,
    AL_HORZ = 4,
    AL_VERT = 6,
    AL_ROTATE = 8,
    AL_HYPH = 10,
    AL_SUCC = 12,
    AL_WIDTH = 14,
    AL_SIGN = 16,
    AL_RELATIVE = 18,
    AL_INDENT = 20,
    AL_UNITS = 21,
    AL_LINES = 23,
    AL_DECIMAL = 26,
    AL_ROTHEIGHT = 28,
    AL_OK = 29,
    AL_CANCEL = 30
};

// Decimal is tested before justified and both before the plain alignment, so a record with several
// of them shows one item. Plain values above 2 show as item 2.
int16_t horz_item(const TAGREC &t) {
    if (t.flags & TAGF_DECIMAL)
        return 4;
    if (t.flags & TAGF_JUSTIFIED)
        return 3;
    int16_t a = static_cast<int16_t>(t.flags & TAGF_ALIGN);
    return a > 2 ? 2 : a;
}

// Objects 25 and 26 belong to decimal alignment, 27 and 28 to rotated text. The condition passed
// is true when the pair does not apply.
void al_enable(const TAGREC &t) {
    bool decimal = t.flags & TAGF_DECIMAL;
    dlg_enable(25, 2, !decimal, 0);
    dlg_enable(27, 2, t.rotation == 0, 0);
}

void al_fill(const TAGREC &t) {
    dlg_set_choice(AL_HORZ, horz_item(t), 5);
    dlg_set_choice(AL_VERT, bit(t.flags2, 0x10) ? 1 : bit(t.flags2, 0x20) ? 2 : 0, 3);
    // Rotation is stored in steps of 900: 2700 is item 3. A quotient above 3 shows as item 0.
    int16_t rot = static_cast<int16_t>(t.rotation / 900);
    dlg_set_choice(AL_ROTATE, rot > 3 ? 0 : rot, 4);
    dlg_set_choice(AL_HYPH, !(t.flags & TAGF_HYPHENATE) ? 0 : (t.flags & TAGF_HYPH_SECOND) ? 2 : 1, 3);
    // Limits of 1 to 5 lines are items 0 to 4; any other stored value shows as item 5, which
    // al_read stores as 255.
    dlg_set_choice(AL_SUCC, t.hyph_max_lines >= 1 && t.hyph_max_lines <= 5 ? t.hyph_max_lines - 1 : 5, 6);
    dlg_set_choice(AL_WIDTH, bit(t.flags, TAGF_SPAN_COLUMNS) ? 1 : 0, 2);
    dlg_set_choice(AL_SIGN, t.indent < 0 ? 1 : 0, 2);
    dlg_set_choice(AL_RELATIVE, bit(t.flags2, 0x01) ? 1 : 0, 2);
    // The sign has its own choice, so the field shows the magnitude. It is worked out in 32 bits
    // because -32768 has no positive 16-bit counterpart.
    int32_t magnitude = t.indent < 0 ? -static_cast<int32_t>(t.indent) : t.indent;
    put_meas(AL_TREE, AL_INDENT, static_cast<uint16_t>(magnitude));
    put_number(AL_LINES, t.indent_lines + 1, 3);
    put_meas(AL_TREE, AL_DECIMAL, t.decimal_dist);
    put_meas(AL_TREE, AL_ROTHEIGHT, t.rot_height);
    al_enable(t);
}

void al_read(TAGREC &t) {
    // The fields first: a rotation chosen now may set the rotated height.
    int32_t magnitude = t.indent < 0 ? -static_cast<int32_t>(t.indent) : t.indent;
    // The present magnitude goes in as the starting value for the parse. A stored -600 starts as
    // 600 and becomes negative again through the sign choice.
    uint16_t m = static_cast<uint16_t>(magnitude);
    get_meas(AL_TREE, AL_INDENT, &m);
    // Capped so that either sign fits the signed 16-bit field.
    int32_t indent = m > 32767 ? 32767 : m;
    t.indent = static_cast<int16_t>(dlg_get_choice(AL_SIGN, 2) == 1 ? -indent : indent);
    t.indent_lines = prop_lines_store(get_number(AL_LINES, t.indent_lines + 1));
    get_meas(AL_TREE, AL_DECIMAL, &t.decimal_dist);
    get_meas(AL_TREE, AL_ROTHEIGHT, &t.rot_height);
    int16_t h = dlg_get_choice(AL_HORZ, 5);
    // An invalid choice leaves the flags alone. Otherwise the low five bits are cleared first, so
    // the new value is not mixed with the old one.
    if (h >= 0 && h < 5) {
        t.flags &= static_cast<uint16_t>(~0x001F);
        if (h <= 2)
            t.flags |= static_cast<uint16_t>(h);
        else
            t.flags |= h == 3 ? TAGF_JUSTIFIED : TAGF_DECIMAL;
    }
    int16_t v = dlg_get_choice(AL_VERT, 3);
    t.flags2 = static_cast<uint16_t>((t.flags2 & ~0x30) | (v == 1 ? 0x10 : v == 2 ? 0x20 : 0));
    int16_t r = dlg_get_choice(AL_ROTATE, 4);
    if (r >= 0 && r < 4) {
        uint16_t rotation = static_cast<uint16_t>(r * 900);
        // Turning unrotated text replaces a height below 300 by 3600. A height of 300 or more
        // stays, and so does any height when the text was already rotated.
        if (t.rotation == 0 && rotation != 0 && t.rot_height < 300)
            t.rot_height = 3600;
        t.rotation = rotation;
    }
    int16_t hy = dlg_get_choice(AL_HYPH, 3);
    // Item 2 sets both flags and item 1 only the first; item 0 clears both, so no module choice
    // stays behind when hyphenation is off.
    t.flags = with(t.flags, TAGF_HYPHENATE, hy == 1 || hy == 2);
    t.flags = with(t.flags, TAGF_HYPH_SECOND, hy == 2);
    int16_t s = dlg_get_choice(AL_SUCC, 6);
    t.hyph_max_lines = static_cast<uint8_t>(s >= 0 && s < 5 ? s + 1 : 255);
    t.flags = with(t.flags, TAGF_SPAN_COLUMNS, dlg_get_choice(AL_WIDTH, 2) == 1);
    t.flags2 = with(t.flags2, 0x01, dlg_get_choice(AL_RELATIVE, 2) == 1);
}

// Writes the module names over the texts of popup items 1 and 2 inside the loaded tree. Each name
// is cut to the item's length and padded with blanks, so the item keeps its length; without the
// hook the tree's own texts stay.
void hyph_names(void) {
    if (!prop_hyph_module_name)
        return;
    for (int16_t item = 1; item <= 2; item++) {
        int16_t n = 0;
        const char *text = dlg_popup_item(AL_HYPH, item, &n, nullptr);
        if (!text || n <= 0)
            continue;
        char name[40] = "";
        prop_hyph_module_name(item, name, sizeof name);
        char *out = const_cast<char *>(text);
        size_t len = strnlen(name, static_cast<size_t>(n));
        memset(out, ' ', static_cast<size_t>(n));
        memcpy(out, name, len);
    }
}

int alignment(TAGREC &t) {
    if (!open_tree(AL_TREE, t))
        return 0;
    hyph_names();
    meas_unit_next(AL_TREE, AL_UNITS, 0, 0);
    al_fill(t);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        // The fields go into the record after every pass, before the exit is looked at, so a unit
        // change or a refill works on what was just typed.
        exit = run_form(AL_INDENT);
        al_read(t);
        if (exit == AL_OK || exit == AL_CANCEL || exit <= 0)
            break;
        // al_read has already taken the texts in the old unit; only then does the unit advance and
        // the same values are written in the new one.
        if (exit == AL_UNITS) {
            meas_unit_next(AL_TREE, AL_UNITS, 1, 0);
            al_fill(t);
            update_range({AL_INDENT, AL_DECIMAL, AL_ROTHEIGHT});
            continue;
        }
        al_fill(t);
        // A new alignment or rotation changes which fields apply, so the pair that depends on it
        // is drawn again.
        if (exit == AL_HORZ)
            update_range({25, 26});
        if (exit == AL_ROTATE)
            update_range({27, 28});
    }
    close_tree();
    return exit == AL_OK;
}

// ---- Spacing ----

enum : int16_t {
    SP_TREE = 11,
    SP_ABOVE = 4,
    SP_UNITS1 = 5,
    SP_BELOW = 7,
    SP_LINE = 9,
    SP_UNITS2 = 10,
    SP_BETWEEN = 12,
    SP_TOP = 15,
    SP_LEFT_PAGE = 19,
    SP_RIGHT_PAGE = 20,
    SP_INLEFT = 22,
    SP_UNITS3 = 23,
    SP_INRIGHT = 25,
    SP_COPY = 28,
    SP_OK = 29,
    SP_CANCEL = 30
};
// Added to an object number to have its value handled at 9600 per inch instead of 1200.
const uint16_t kFine = MEAS_OBJ9600;

// State of one run of the Spacing form. The switched mark tells spacing() whether the user has
// turned to the other page side, and so whether the sides may be meant to differ.
struct SpacingWork {
    int right; // the right page's indents are shown
    bool switched;
};

// Returns a reference, so filling and reading use the same field for the side shown.
uint16_t &shown_left(TAGREC &t, const SpacingWork &w) {
    return w.right ? t.left_indent_b : t.left_indent_a;
}
uint16_t &shown_right(TAGREC &t, const SpacingWork &w) {
    return w.right ? t.right_indent_b : t.right_indent_a;
}

void sp_fill(TAGREC &t, const SpacingWork &w) {
    // The eighths travel to the measuring code through this global, so it must be set just before
    // its own field is written. The low 13 bits of the space hold the whole units: 1200 with 4
    // eighths means 9604 at 9600 per inch.
    g_meas_fine = t.above_frac & 7;
    put_meas(SP_TREE, SP_ABOVE | kFine, t.space_above & 0x1FFF);
    g_meas_fine = t.below_frac & 7;
    put_meas(SP_TREE, SP_BELOW | kFine, t.space_below & 0x1FFF);
    put_meas(SP_TREE, SP_LINE | kFine, t.line_spacing);
    put_meas(SP_TREE, SP_BETWEEN | kFine, t.both_spacing);
    put_meas(SP_TREE, SP_INLEFT, shown_left(t, w));
    put_meas(SP_TREE, SP_INRIGHT, shown_right(t, w));
    dlg_set_choice(SP_TOP, bit(t.flags, TAGF_NO_TOP_SPACE) ? 1 : 0, 2);
    dlg_set_choice(SP_LEFT_PAGE, static_cast<int16_t>(w.right), 2);
}

// A space above or below with its eighths, read from a fine field.
void read_fine(uint16_t object, uint16_t *space, uint8_t *frac) {
    // The present whole units and eighths are both set up first, as get_meas takes one as its
    // argument and the other from g_meas_fine. The result is joined into one count of eighths, and
    // prop_space_store splits it again.
    uint16_t v = static_cast<uint16_t>(*space & 0x1FFF);
    g_meas_fine = *frac & 7;
    get_meas(SP_TREE, object | kFine, &v);
    prop_space_store(static_cast<uint32_t>(v) * 8 + (g_meas_fine & 7), space, frac);
}

// Stores the indents on the side w names, so it must run before w.right changes; otherwise one
// page's indents would land on the other.
void sp_read(TAGREC &t, const SpacingWork &w) {
    read_fine(SP_ABOVE, &t.space_above, &t.above_frac);
    read_fine(SP_BELOW, &t.space_below, &t.below_frac);
    get_meas(SP_TREE, SP_LINE | kFine, &t.line_spacing);
    get_meas(SP_TREE, SP_BETWEEN | kFine, &t.both_spacing);
    get_meas(SP_TREE, SP_INLEFT, &shown_left(t, w));
    get_meas(SP_TREE, SP_INRIGHT, &shown_right(t, w));
    t.flags = with(t.flags, TAGF_NO_TOP_SPACE, dlg_get_choice(SP_TOP, 2) == 1);
}

// Copies the side being shown over the hidden one, both indents at once.
void sp_copy_side(TAGREC &t, const SpacingWork &w) {
    if (w.right) {
        t.left_indent_a = t.left_indent_b;
        t.right_indent_a = t.right_indent_b;
    } else {
        t.left_indent_b = t.left_indent_a;
        t.right_indent_b = t.right_indent_a;
    }
}

int spacing(TAGREC &t) {
    if (!open_tree(SP_TREE, t))
        return 0;
    // Taken before the first read, so the tests after OK can tell what the user changed.
    const TAGREC stored = t;
    // Opens on the page side of the current frame.
    SpacingWork w{frame_right_side ? 1 : 0, false};
    for (int16_t b : {SP_UNITS1, SP_UNITS2, SP_UNITS3})
        meas_unit_next(SP_TREE, b, 0, 0);
    sp_fill(t, w);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = run_form(SP_ABOVE);
        sp_read(t, w);
        if (exit == SP_OK || exit == SP_CANCEL || exit <= 0)
            break;
        switch (exit) {
        case SP_UNITS1:
        case SP_UNITS2:
        case SP_UNITS3:
            meas_unit_next(SP_TREE, exit, 1, 0);
            break;
        case SP_LEFT_PAGE:
        case SP_RIGHT_PAGE:
            // Pressing the side already shown does not count as a switch.
            if (w.right != (exit == SP_RIGHT_PAGE)) {
                w.right = exit == SP_RIGHT_PAGE;
                w.switched = true;
            }
            break;
        case SP_COPY:
            sp_copy_side(t, w);
            break;
        default:
            break;
        }
        // Everything is written again, as a new unit changes all the measures and a new side
        // changes the indents.
        sp_fill(t, w);
        update_range({SP_ABOVE, SP_BELOW, SP_LINE, SP_BETWEEN, SP_INLEFT, SP_INRIGHT, 18});
    }
    close_tree();
    if (exit != SP_OK)
        return 0;
    bool indents = t.left_indent_a != stored.left_indent_a || t.right_indent_a != stored.right_indent_a ||
                   t.left_indent_b != stored.left_indent_b || t.right_indent_b != stored.right_indent_b;
    // Without a look at the other side, changed indents hold for both pages: if the left page's
    // left indent goes from 600 to 1200, the right page gets 1200 and the shown right indent as
    // well. After a switch each side keeps its own values.
    if (indents && !w.switched)
        sp_copy_side(t, w);
    // Line spacing is not among these, so changing it alone does not repack.
    bool spaces = t.space_above != stored.space_above || t.space_below != stored.space_below ||
                  t.above_frac != stored.above_frac || t.below_frac != stored.below_frac ||
                  t.both_spacing != stored.both_spacing;
    uint16_t settings = prop_edit_settings ? prop_edit_settings() : 0;
    // Bit 0x0080 of the settings turns the packing off; unchanged spaces keep their packed values
    // in either case.
    if (spaces && !(settings & 0x0080))
        ptag_pack_spacing(&t);
    return 1;
}

// ---- Breaks ----

enum : int16_t {
    BR_TREE = 12,
    BR_PAGE = 5,
    BR_COLUMN = 13,
    BR_LINE = 19,
    BR_NEXTY = 25,
    BR_ALLOW = 29,
    BR_KEEP = 33,
    BR_OK = 35,
    BR_CANCEL = 36
};

void br_fill(const TAGREC &t) {
    // Items 4 and 5 have bits of their own in flags2 and win over the two bits in r33. That byte
    // holds the line choice in bits 0 and 1, column in 2 and 3, page in 4 and 5, and allow in bit
    // 7: 0x95 gives item 1 for all four.
    int16_t page = bit(t.flags2, 0x04) ? 4 : bit(t.flags2, 0x08) ? 5 : static_cast<int16_t>((t.r33 >> 4) & 3);
    dlg_set_choice(BR_PAGE, page, 6);
    dlg_set_choice(BR_COLUMN, static_cast<int16_t>((t.r33 >> 2) & 3), 4);
    dlg_set_choice(BR_LINE, static_cast<int16_t>(t.r33 & 3), 4);
    dlg_set_choice(BR_NEXTY, bit(t.flags2, 0x02) ? 1 : 0, 2);
    dlg_set_choice(BR_ALLOW, (t.r33 & 0x80) ? 1 : 0, 2);
    // The items run the other way round here: item 0 is the set flag.
    dlg_set_choice(BR_KEEP, bit(t.flags, TAGF_KEEP_NEXT) ? 0 : 1, 2);
}

void br_read(TAGREC &t) {
    // Everything the form owns is cleared first and set again from the choices, so no earlier
    // break survives beside the new one.
    t.flags2 &= static_cast<uint16_t>(~0x000E);
    t.flags &= static_cast<uint16_t>(~TAGF_KEEP_NEXT);
    // Bit 6 is the one part of the byte this form does not show, so it is carried over.
    uint8_t b33 = static_cast<uint8_t>(t.r33 & 0x40);
    int16_t page = dlg_get_choice(BR_PAGE, 6);
    // Only items 0 to 3 fit the two page bits. Items 4 and 5 leave them zero and use flags2.
    if (page >= 0 && page <= 3)
        b33 = static_cast<uint8_t>(b33 | (page << 4));
    else if (page == 4)
        t.flags2 |= 0x04;
    else if (page == 5)
        t.flags2 |= 0x08;
    int16_t column = dlg_get_choice(BR_COLUMN, 4), line = dlg_get_choice(BR_LINE, 4);
    b33 = static_cast<uint8_t>(b33 | ((column & 3) << 2) | (line & 3));
    if (dlg_get_choice(BR_ALLOW, 2) == 1)
        b33 |= 0x80;
    t.r33 = b33;
    if (dlg_get_choice(BR_NEXTY, 2) == 1)
        t.flags2 |= 0x02;
    if (dlg_get_choice(BR_KEEP, 2) == 0)
        t.flags |= TAGF_KEEP_NEXT;
}

int breaks(TAGREC &t) {
    if (!open_tree(BR_TREE, t))
        return 0;
    br_fill(t);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    // This form edits its own copy, so the caller's record stays untouched unless OK is pressed.
    TAGREC work = t;
    for (;;) {
        exit = run_form(0);
        br_read(work);
        if (exit == BR_OK || exit == BR_CANCEL || exit <= 0)
            break;
        br_fill(work);
    }
    close_tree();
    if (exit != BR_OK)
        return 0;
    t = work;
    return 1;
}

// ---- Paragraph Typography ----

enum : int16_t {
    TY_TREE = 44,
    TY_KERN = 4,
    TY_LETTER = 6,
    TY_LETTER_MAX = 8,
    TY_TRACK_SIGN = 11,
    TY_TRACK = 12,
    TY_GRID = 15,
    TY_MINSP = 16,
    TY_MINSP_EM = 17,
    TY_NORMSP = 18,
    TY_NORMSP_EM = 19,
    TY_MAXSP = 20,
    TY_MAXSP_EM = 21,
    TY_VJ_ABOVE = 23,
    TY_UNITS = 24,
    TY_VJ_BELOW = 26,
    TY_VJ_BETWEEN = 28,
    TY_OK = 29,
    TY_CANCEL = 30
};
const uint16_t TAGF_LETTER_SPACING = 0x2000;

// The texts of the three em values: the tree's own texts with each '%'
// replaced, kept in buffers of their own while the form runs.
struct EMTEXTS {
    char text[3][24];
};
// Static because the tree's objects point into it while the form runs.
EMTEXTS g_em;
// Selector for g_em, registered on first use and kept for later openings; 0 means there is none
// yet.
uint16_t g_em_sel;
// The patterns need their own store, since the objects that held them are turned to the finished
// texts.
char g_em_format[3][24];
const int16_t kEmObjects[3] = {17, 19, 21};

// Reads each pattern before its object is redirected, and then points the object at its 24-byte
// row, so the third starts at offset 48. para_typography must put the objects back, or the next
// opening would take finished numbers for patterns.
void em_begin(OBJECT *tree) {
    if (!g_em_sel)
        g_em_sel = seg_register(&g_em, sizeof g_em);
    for (int i = 0; i < 3; i++) {
        const char *format = static_cast<const char *>(dlg_far(tree[kEmObjects[i]].ob_spec));
        snprintf(g_em_format[i], sizeof g_em_format[i], "%s", format ? format : "%.%%%");
        if (g_em_sel)
            tree[kEmObjects[i]].ob_spec = FAR_MAKE(g_em_sel, static_cast<uint16_t>(i * 24));
    }
}

void show_em(int index, int16_t value, uint8_t size) {
    prop_em_text(g_em_format[index], value, size, g_em.text[index], sizeof g_em.text[index]);
}

void ty_fill(const TAGREC &t) {
    dlg_set_choice(TY_KERN, bit(t.flags, TAGF_KERNING) ? 1 : 0, 2);
    dlg_set_choice(TY_GRID, bit(t.flags2, 0x80) ? 1 : 0, 2);
    bool letter = bit(t.flags, TAGF_LETTER_SPACING);
    dlg_set_choice(TY_LETTER, letter ? 1 : 0, 2);
    // The maximum and the object after it apply only with letter spacing on.
    dlg_enable(TY_LETTER_MAX, 2, !letter, 0);
    // Tracking is split into a sign choice and a magnitude, and ty_read joins the two again.
    dlg_set_choice(TY_TRACK_SIGN, t.tracking < 0 ? 1 : 0, 2);
    put_number(TY_TRACK, t.tracking < 0 ? -t.tracking : t.tracking, 4);
    put_number(TY_LETTER_MAX, t.v194, 4);
    put_number(TY_MINSP, t.min_space, 4);
    put_number(TY_NORMSP, t.norm_space, 4);
    put_number(TY_MAXSP, t.max_space, 4);
    put_meas(TY_TREE, TY_VJ_ABOVE | kFine, t.packed_above);
    put_meas(TY_TREE, TY_VJ_BELOW | kFine, t.packed_below);
    put_meas(TY_TREE, TY_VJ_BETWEEN | kFine, t.vj_between);
    show_em(0, t.d_min_space, t.point_size);
    show_em(1, t.d_norm_space, t.point_size);
    show_em(2, t.d_max_space, t.point_size);
}

void ty_read(TAGREC &t) {
    t.flags = with(t.flags, TAGF_KERNING, dlg_get_choice(TY_KERN, 2) == 1);
    t.flags2 = with(t.flags2, 0x80, dlg_get_choice(TY_GRID, 2) == 1);
    t.flags = with(t.flags, TAGF_LETTER_SPACING, dlg_get_choice(TY_LETTER, 2) == 1);
    int track = get_number(TY_TRACK, t.tracking < 0 ? -t.tracking : t.tracking);
    t.tracking = static_cast<int16_t>(dlg_get_choice(TY_TRACK_SIGN, 2) == 1 ? -track : track);
    t.v194 = static_cast<int16_t>(get_number(TY_LETTER_MAX, t.v194));
    uint16_t min = static_cast<uint16_t>(get_number(TY_MINSP, t.min_space));
    uint16_t norm = static_cast<uint16_t>(get_number(TY_NORMSP, t.norm_space));
    uint16_t max = static_cast<uint16_t>(get_number(TY_MAXSP, t.max_space));
    // Compared before the new widths are stored, as the old ones are lost afterwards. Only a
    // change calls for new metrics, and ty_fill then shows the em texts from the updated record.
    bool metrics = min != t.min_space || norm != t.norm_space || max != t.max_space;
    t.min_space = min;
    t.norm_space = norm;
    t.max_space = max;
    get_meas(TY_TREE, TY_VJ_ABOVE | kFine, &t.packed_above);
    get_meas(TY_TREE, TY_VJ_BELOW | kFine, &t.packed_below);
    get_meas(TY_TREE, TY_VJ_BETWEEN | kFine, &t.vj_between);
    if (metrics)
        ptag_metrics(&t);
}

int para_typography(TAGREC &t) {
    OBJECT *tree = open_tree(TY_TREE, t);
    if (!tree)
        return 0;
    // Whole objects are saved because em_begin changes where their texts are.
    OBJECT saved[3] = {tree[TY_MINSP_EM], tree[TY_NORMSP_EM], tree[TY_MAXSP_EM]};
    // Objects 22 to 28, the vertical justification group with its unit button, are made visible
    // before the form is drawn.
    for (int16_t o = 22; o <= 28; o++)
        tree[o].ob_flags &= static_cast<uint16_t>(~OBF_HIDETREE);
    em_begin(tree);
    meas_unit_next(TY_TREE, TY_UNITS, 0, 0);
    ty_fill(t);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = run_form(TY_MINSP);
        ty_read(t);
        if (exit == TY_OK || exit == TY_CANCEL || exit <= 0)
            break;
        if (exit == TY_UNITS)
            meas_unit_next(TY_TREE, TY_UNITS, 1, 0);
        ty_fill(t);
        update_range({TY_LETTER_MAX, 9, TY_MINSP_EM, TY_NORMSP_EM, TY_MAXSP_EM, TY_VJ_ABOVE, TY_VJ_BELOW,
                      TY_VJ_BETWEEN});
    }
    // Put back on OK and Cancel alike, so the tree holds its own patterns again.
    tree[TY_MINSP_EM] = saved[0];
    tree[TY_NORMSP_EM] = saved[1];
    tree[TY_MAXSP_EM] = saved[2];
    close_tree();
    return exit == TY_OK;
}

// ---- Attribute Overrides ----

enum : int16_t { OV_TREE = 48, OV_LINE = 4, OV_UNITS = 9, OV_OK = 31, OV_CANCEL = 32 };

// The thirteen fields in their order: object, record offset, plain byte.
struct OVFIELD {
    // The offset counts bytes from the start of TAGREC and is itself one byte, so a field beyond
    // 255 cannot be listed. Plain fields are one-byte numbers; the others are 16-bit measures.
    int16_t object;
    uint8_t offset;
    bool plain;
};
// The offsets repeat the layout of TAGREC by hand, so moving a member there means changing its row
// here. Filling, reading and redrawing all walk this table.
const OVFIELD kOverrides[] = {{6, 27, false},   {8, 25, false},   {11, 60, false},  {12, 29, false},
                              {21, 200, true},  {23, 196, false}, {14, 188, false}, {16, 176, false},
                              {18, 192, false}, {19, 190, false}, {25, 201, true},  {27, 198, false},
                              {29, 202, true}};

// Copies bytes instead of casting a pointer, because some offsets, such as 25 and 27, are odd and
// not aligned for a word.
uint16_t word_at(const TAGREC &t, int at) {
    uint16_t w;
    memcpy(&w, reinterpret_cast<const uint8_t *>(&t) + at, 2);
    return w;
}
void set_word(TAGREC &t, int at, uint16_t w) {
    memcpy(reinterpret_cast<uint8_t *>(&t) + at, &w, 2);
}

void ov_fill(const TAGREC &t) {
    dlg_set_choice(OV_LINE, bit(t.flags2, 0x0200) ? 1 : 0, 2);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&t);
    for (const OVFIELD &f : kOverrides) {
        if (f.plain)
            put_number(f.object, bytes[f.offset], 3);
        else
            put_meas(OV_TREE, static_cast<uint16_t>(f.object), word_at(t, f.offset));
    }
}

void ov_read(TAGREC &t) {
    t.flags2 = with(t.flags2, 0x0200, dlg_get_choice(OV_LINE, 2) == 1);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&t);
    for (const OVFIELD &f : kOverrides) {
        if (f.plain) {
            int v = get_number(f.object, bytes[f.offset]);
            // The field takes three digits but the record has one byte, so 300 is stored as 255.
            bytes[f.offset] = static_cast<uint8_t>(v > 255 ? 255 : v);
        } else {
            // Starts from the stored word, so a field without text writes back what was there.
            uint16_t w = word_at(t, f.offset);
            get_meas(OV_TREE, static_cast<uint16_t>(f.object), &w);
            set_word(t, f.offset, w);
        }
    }
}

int overrides(TAGREC &t) {
    if (!open_tree(OV_TREE, t))
        return 0;
    meas_unit_next(OV_TREE, OV_UNITS, 0, 0);
    ov_fill(t);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = run_form(6);
        ov_read(t);
        if (exit == OV_OK || exit == OV_CANCEL || exit <= 0)
            break;
        if (exit == OV_UNITS)
            meas_unit_next(OV_TREE, OV_UNITS, 1, 0);
        ov_fill(t);
        for (const OVFIELD &f : kOverrides)
            dlg_obj_update(f.object);
    }
    close_tree();
    return exit == OV_OK;
}

} // namespace

extern "C" {

// Stores one less than the number shown, and al_fill adds it again: 1 becomes 0 and 10 becomes 9.
// Zero and below give 0, and anything above 255 gives 254, the most the form can show again as
// 255.
uint8_t prop_lines_store(int shown) {
    if (shown <= 0)
        return 0;
    if (shown > 255)
        return 254;
    return static_cast<uint8_t>(shown - 1);
}

// Splits a count at 9600 per inch into whole units and eighths: 9604 gives 1200 and 4. Whole units
// stop at 0x1FFF, and the top three bits already in the space word are kept.
void prop_space_store(uint32_t fine, uint16_t *space, uint8_t *frac) {
    uint32_t whole = fine / 8;
    if (whole > 0x1FFF)
        whole = 0x1FFF;
    *space = static_cast<uint16_t>((*space & 0xE000) | whole);
    *frac = static_cast<uint8_t>(fine & 7);
}

void prop_em_text(const char *format, int16_t value, uint8_t size, char *out, size_t room) {
    // Thousandths of an em of the point size: value x 1000 / (size x 1200 /
    // 72). A tag without a size has no em: 0.000.
    int32_t em_units = static_cast<int32_t>(size) * 1200 / 72, em = 0;
    // Size 12 gives 200 units to the em, so a value of 50 becomes 250 thousandths. The product is
    // formed in 64 bits before the division.
    if (em_units)
        em = static_cast<int32_t>(static_cast<int64_t>(value) * 1000 / em_units);
    // Held between 0 and 9999 so that it always makes four digits.
    if (em < 0)
        em = 0;
    if (em > 9999)
        em = 9999;
    char digits[5];
    snprintf(digits, sizeof digits, "%04d", static_cast<int>(em));
    size_t o = 0, d = 0;
    // Each of the first four percent signs takes the next digit and other characters are copied:
    // 250 in "%.%%%" reads 0.250. One byte is kept for the closing zero, and with no room nothing
    // is written.
    for (const char *p = format ? format : ""; *p && o + 1 < room; p++)
        out[o++] = *p == '%' && d < 4 ? digits[d++] : *p;
    if (room)
        out[o < room ? o : room - 1] = 0;
}

// Returns 1 only when the form ended with OK. A missing record, an unknown kind and a tree that
// does not load give 0, just like Cancel.
int prop_tag_form(int16_t kind, TAGREC *copy) {
    if (!copy)
        return 0;
    switch (kind) {
    case PTA_ALIGNMENT:
        return alignment(*copy);
    case PTA_SPACING:
        return spacing(*copy);
    case PTA_BREAKS:
        return breaks(*copy);
    case PTA_TYPOGRAPHY:
        return para_typography(*copy);
    case PTA_OVERRIDES:
        return overrides(*copy);
    default:
        return 0;
    }
}

} // extern "C"
