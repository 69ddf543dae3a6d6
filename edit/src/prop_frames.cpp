// Form-style frame dialogs: Repeating Frame (where a frame repeats and
// whether it shows on the current page) and Sizing & Scaling (position,
// size, run-around padding, a picture's scaling and cropping).
#include "edit/propframes.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "dialogs/meas.h"
#include "edit/propforms.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "shell/lmmsg.h"

namespace {

// Clears the top bit of what dlg_do returns, so callers can compare the result with plain object
// numbers. It is never negative, so their exit <= 0 tests catch just 0.
int16_t run_form(int16_t start) {
    return static_cast<int16_t>(dlg_do(start) & 0x7FFF);
}

void update_list(std::initializer_list<int16_t> objects) {
    for (int16_t o : objects)
        dlg_obj_update(o);
}

// Titles of the frame forms: the frame's tag name in quotes and a blank,
// or nothing for an untagged frame.
void title_of(NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    // The text needs at most 20 bytes: 16 characters of the tag, two quotes, a blank and the
    // ending zero. A longer tag is cut by the precision.
    char name[40] = "";
    if (a && a->tag_name[0])
        snprintf(name, sizeof name, "\"%.16s\" ", a->tag_name);
    prop_title_set(name);
}

// Compares with the page_frame of the current page alone; the base frames of other pages give
// false.
bool is_base_frame(NEARPTR frame) {
    PAGEREC *p = page_host(cur_page);
    return p && p->page_frame == frame;
}

// ---- Repeating Frame ----

enum {
    RP_TREE = 33,
    RP_MODE = 5,
    RP_PAGE_BOX = 10,
    RP_SHOWN = 11,
    RP_SHOW_ALL = 14,
    RP_OK = 15,
    RP_CANCEL = 16
};
// repeat_fill and repeat_read turn these bits into a choice from 0 to 3 and back by shifting one
// place, which relies on the mask being bits 1 and 2.
const uint16_t kRepeatBits = FF_REPEAT_LEFT | FF_REPEAT_RIGHT;

// Gives -1 for a frame without a slot. The slot number is also the number of the frame's bit in a
// page's repeat word.
int16_t slot_of(NEARPTR frame) {
    for (int16_t s = PROP_REPEAT_FIRST_SLOT; s <= PROP_REPEAT_LAST_SLOT; s++)
        if (special_frames[s] == frame)
            return s;
    return -1;
}

// An entry of 0 marks a free slot; -1 means the whole range is taken.
int16_t free_slot(void) {
    for (int16_t s = PROP_REPEAT_FIRST_SLOT; s <= PROP_REPEAT_LAST_SLOT; s++)
        if (!special_frames[s])
            return s;
    return -1;
}

struct RepeatWork {
    uint16_t flags;     // the repeat bits as the form shows them
    uint16_t page_word; // the current page's repeating-frame word
    uint16_t bit;       // the frame's bit in it (0 for the base frame)
    // Not cleared again while the form is open. On OK it sets the bits of the whole slot range for
    // the current page, not just this frame's.
    bool show_all;
};

void repeat_fill(const RepeatWork &w, bool base) {
    // A bit value of 4 gives choice 2; no repeat bit gives choice 0.
    dlg_set_choice(RP_MODE, static_cast<int16_t>((w.flags & kRepeatBits) >> 1), 4);
    dlg_set_choice(RP_SHOWN, (w.page_word & w.bit) ? 0 : 1, 2);
    bool repeating = (w.flags & kRepeatBits) != 0;
    // A true third argument marks a group that does not apply: the page choice needs a repeating
    // frame with a bit of its own, which the base frame lacks.
    dlg_enable(RP_PAGE_BOX - 1, 4, base || !repeating, 0);
    if (base)
        dlg_enable(4, 5, 1, 0);
}

void repeat_read(RepeatWork &w) {
    int16_t mode = dlg_get_choice(RP_MODE, 4);
    // Kept from before the new mode is stored, so the last test can tell a frame that has just
    // become repeating from one that already was.
    uint16_t before = w.flags;
    if (mode >= 0 && mode < 4)
        w.flags = static_cast<uint16_t>((w.flags & ~kRepeatBits) | (mode << 1));
    // Choice 0 means shown; any other result clears the bit. For the base frame the bit is 0, so
    // neither branch changes the word.
    if (dlg_get_choice(RP_SHOWN, 2) == 0)
        w.page_word |= w.bit;
    else
        w.page_word &= static_cast<uint16_t>(~w.bit);
    // A frame made repeating shows on this page from the start.
    if (!(before & kRepeatBits) && (w.flags & kRepeatBits))
        w.page_word |= w.bit;
}

// ---- Sizing & Scaling ----

enum {
    SZ_TREE = 21,
    SZ_FLOW = 4,
    SZ_X = 7,
    // Each _SIGN object is the first of two buttons, and choice 1, the second button, means
    // negative.
    SZ_X_SIGN = 9,
    SZ_Y = 12,
    SZ_Y_SIGN = 14,
    SZ_W = 17,
    SZ_H = 19,
    SZ_GAP_H = 21,
    SZ_GAP_V = 23,
    SZ_UNITS = 24,
    SZ_FIT = 27,
    SZ_BY_SIZE = 28,
    SZ_KEPT = 31,
    SZ_FREE = 32,
    SZ_OFF_X = 35,
    SZ_OFF_X_SIGN = 37,
    SZ_OFF_Y = 40,
    SZ_OFF_Y_SIGN = 42,
    SZ_PIC_W = 45,
    SZ_PIC_H = 47,
    SZ_OK = 48,
    SZ_CANCEL = 49
};
// The ten values in the order of their fields.
const int16_t kSizeFields[10] = {SZ_X,     SZ_Y,     SZ_W,     SZ_H,     SZ_OFF_X,
                                 SZ_OFF_Y, SZ_PIC_W, SZ_PIC_H, SZ_GAP_H, SZ_GAP_V};
// Indexes into SizeWork::v. The order must match kSizeFields and the values array in
// prop_sizing_scaling, since the same index serves them all.
enum { V_X, V_Y, V_W, V_H, V_OFF_X, V_OFF_Y, V_PIC_W, V_PIC_H, V_GAP_H, V_GAP_V };
// The values shown as a magnitude with a sign pair, and the pair.
struct Signed {
    int value, sign;
};
// The position here is also the index into SizeWork::negative. Entries 2 and 3 must stay the
// picture offsets, because size_derive resets them by number.
const Signed kSigned[4] = {
    {V_X, SZ_X_SIGN}, {V_Y, SZ_Y_SIGN}, {V_OFF_X, SZ_OFF_X_SIGN}, {V_OFF_Y, SZ_OFF_Y_SIGN}};
const uint16_t FF_FLOW_OFF = FF_NO_RUNAROUND;

bool picture_kind(const FRAMEREC *f) {
    int kind = f->kind & FK_KIND_MASK;
    return kind == FK_LINE_ART || kind == FK_IMAGE || kind == FK_OLE || kind == FK_DCS;
}

struct SizeWork {
    NEARPTR frame;
    bool picture;
    bool line_art_native; // line art whose entry is shown through an image copy
    uint16_t flags;
    // As loaded, the four signed values carry their own sign. After size_read they are magnitudes
    // with the sign in negative[], until size_apply joins the two again.
    int16_t v[10];
    bool negative[4];
    int16_t natural_w, natural_h;
    // While this is false, natural_w and natural_h stay 0 and must not be used.
    bool has_natural;
};

// Widened before negating, so -32768 gives 32768 instead of overflowing.
uint16_t magnitude(int16_t v) {
    return static_cast<uint16_t>(v < 0 ? -static_cast<int32_t>(v) : v);
}

void size_show_values(const SizeWork &w) {
    bool by_size = (w.flags & FF_SIZE_BY_SIZE) != 0;
    for (int i = 0; i < 10; i++) {
        bool is_signed = false;
        for (const Signed &s : kSigned)
            is_signed = is_signed || s.value == i;
        char *text = dlg_obj_text(kSizeFields[i]);
        if (text)
            meas_format(SZ_TREE, static_cast<uint16_t>(kSizeFields[i]),
                        is_signed ? magnitude(w.v[i]) : static_cast<uint16_t>(w.v[i]), text);
    }
    for (int k = 0; k < 4; k++) {
        // Without cropping an offset has no sign to show, so both buttons of its pair are cleared
        // instead of one being chosen.
        bool offset = kSigned[k].value == V_OFF_X || kSigned[k].value == V_OFF_Y;
        if (offset && (!w.picture || !by_size)) {
            dlg_select(kSigned[k].sign, 0);
            dlg_select(static_cast<int16_t>(kSigned[k].sign + 1), 0);
        } else {
            dlg_set_choice(kSigned[k].sign, w.negative[k] ? 1 : 0, 2);
        }
    }
}

// The picture values as the scaling mode shows them.
void size_derive(SizeWork &w) {
    // Fitting overwrites the picture values with the frame's inner size and zero offsets. Scaling
    // by size leaves them as typed when the aspect is free, and otherwise works out the height
    // from the width.
    if (!w.picture)
        return;
    bool by_size = (w.flags & FF_SIZE_BY_SIZE) != 0;
    bool free_aspect = (w.flags & FF_SIZE_FREE_ASPECT) != 0;
    if (!by_size) {
        MDLRECT inner{};
        frame_inner_rect(w.frame, &inner);
        w.v[V_PIC_W] = inner.w;
        w.v[V_PIC_H] = inner.h;
        w.v[V_OFF_X] = w.v[V_OFF_Y] = 0;
        w.negative[2] = w.negative[3] = false;
        return;
    }
    if (free_aspect)
        return;
    FRAMEREC *f = frame_host(w.frame);
    // Line art without an image copy has no natural size, so it is kept square: a width of 600
    // gives a height of 600. Another picture of unknown natural size keeps its typed height.
    if ((f->kind & FK_KIND_MASK) == FK_LINE_ART && !w.line_art_native)
        w.v[V_PIC_H] = w.v[V_PIC_W];
    else if (w.has_natural)
        prop_keep_proportion(w.natural_w, w.natural_h, &w.v[V_PIC_W], &w.v[V_PIC_H]);
}

void size_fill(SizeWork &w) {
    // Comes first because the fields below show what it leaves in w.v, such as a height that
    // follows a new width.
    size_derive(w);
    dlg_set_choice(SZ_FLOW, (w.flags & FF_FLOW_OFF) ? 1 : 0, 2);
    bool by_size = (w.flags & FF_SIZE_BY_SIZE) != 0;
    bool free_aspect = (w.flags & FF_SIZE_FREE_ASPECT) != 0;
    if (w.picture) {
        dlg_set_choice(SZ_FIT, by_size ? 1 : 0, 2);
        dlg_set_choice(SZ_KEPT, free_aspect ? 1 : 0, 2);
    } else {
        for (int16_t o : {SZ_FIT, SZ_BY_SIZE, SZ_KEPT, SZ_FREE})
            dlg_select(o, 0);
    }
    // Covers objects 25 to 32, the four scaling buttons among them, which mean nothing for a frame
    // without a picture.
    dlg_enable(25, 8, !w.picture, 0);
    bool crop = w.picture && by_size;
    dlg_enable(SZ_OFF_X, 4, !crop, 0);
    dlg_enable(SZ_OFF_Y, 4, !crop, 0);
    dlg_enable(SZ_PIC_W, 1, !crop, 0);
    // The height takes input only with free aspect; with kept aspect it is left to size_derive.
    dlg_enable(SZ_PIC_H, 1, !(crop && free_aspect), 0);
    size_show_values(w);
}

void size_read(SizeWork &w) {
    w.flags = static_cast<uint16_t>(dlg_get_choice(SZ_FLOW, 2) == 1 ? w.flags | FF_FLOW_OFF
                                                                    : w.flags & ~FF_FLOW_OFF);
    for (int i = 0; i < 10; i++) {
        char *text = dlg_obj_text(kSizeFields[i]);
        // Starts from the present value, so a field without text changes nothing. Signed fields
        // show a magnitude, so their starting value drops its sign below.
        uint16_t value = static_cast<uint16_t>(w.v[i]);
        bool is_signed = false;
        for (const Signed &s : kSigned)
            is_signed = is_signed || s.value == i;
        if (is_signed)
            value = magnitude(w.v[i]);
        if (text)
            meas_parse(SZ_TREE, static_cast<uint16_t>(kSizeFields[i]), text, &value);
        w.v[i] = static_cast<int16_t>(value);
    }
    for (int k = 0; k < 4; k++) {
        int16_t c = dlg_get_choice(kSigned[k].sign, 2);
        // Any other result keeps the stored sign; size_show_values can leave an offset pair with
        // neither button selected.
        if (c == 0 || c == 1)
            w.negative[k] = c == 1;
    }
    if (!w.picture)
        return;
    // Taken before the new choice reaches the flags, so that the switch from fitting to scaling by
    // size can be seen below.
    bool was_by_size = (w.flags & FF_SIZE_BY_SIZE) != 0;
    int16_t scale = dlg_get_choice(SZ_FIT, 2), aspect = dlg_get_choice(SZ_KEPT, 2);
    if (scale == 0)
        w.flags &= static_cast<uint16_t>(~FF_SIZE_BY_SIZE);
    else if (scale == 1)
        w.flags |= FF_SIZE_BY_SIZE;
    if (aspect == 0)
        w.flags &= static_cast<uint16_t>(~FF_SIZE_FREE_ASPECT);
    else if (aspect == 1)
        w.flags |= FF_SIZE_FREE_ASPECT;
    // Scaling by size starts from the picture's natural size.
    if (!was_by_size && (w.flags & FF_SIZE_BY_SIZE) && w.has_natural) {
        // Replaces the sizes just parsed, which while fitting were those of the frame's inside. It
        // runs once per switch, so a size typed afterwards stays.
        w.v[V_PIC_W] = w.natural_w;
        w.v[V_PIC_H] = w.natural_h;
    }
}

void size_apply(SizeWork &w) {
    FRAMEREC *f = frame_host(w.frame);
    FRAMEATTR *a = frame_attr(w.frame);
    if (!f || !a)
        return;
    for (int k = 0; k < 4; k++) {
        // Joins magnitude and sign: 300 with the minus button becomes -300. Taking the magnitude
        // first keeps the result right for a value that still has its sign.
        int16_t &v = w.v[kSigned[k].value];
        v = static_cast<int16_t>(w.negative[k] ? -static_cast<int32_t>(magnitude(v)) : magnitude(v));
    }
    MDLRECT before{f->x, f->y, f->w, f->h};
    MDLRECT after{w.v[V_X], w.v[V_Y], w.v[V_W], w.v[V_H]};
    // An unchanged rectangle skips the geometry calls, so new padding or scaling alone does not
    // recalculate columns.
    if (!(before.x == after.x && before.y == after.y && before.w == after.w && before.h == after.h)) {
        // A length above 32767 turns negative when stored in 16 bits: 40000 becomes -25536. Such a
        // width or height is capped at 32767.
        if (after.w < 0)
            after.w = 32767;
        if (after.h < 0)
            after.h = 32767;
        f->x = after.x;
        f->y = after.y;
        f->w = after.w;
        f->h = after.h;
        f->saved_y = after.y;
        // The record already holds the new width here; a move or a new height alone skips this.
        if (before.w != after.w)
            frame_recalc_columns(w.frame);
        frame_geometry_changed(w.frame, &before, &after);
        // Both pointers are fetched again after the geometry calls, before the writes below go
        // through them.
        f = frame_host(w.frame);
        a = frame_attr(w.frame);
    }
    a->gap_h = static_cast<uint16_t>(w.v[V_GAP_H]);
    a->gap_v = static_cast<uint16_t>(w.v[V_GAP_V]);
    if (w.picture) {
        a->pic_x = static_cast<uint16_t>(w.v[V_OFF_X]);
        a->pic_y = static_cast<uint16_t>(w.v[V_OFF_Y]);
        a->init_w = static_cast<uint16_t>(w.v[V_PIC_W]);
        a->init_h = static_cast<uint16_t>(w.v[V_PIC_H]);
    }
    // The whole word comes from the copy taken when the form opened, not just the bits this form
    // edits.
    f->flags = w.flags;
}

// ---- Margins & Columns ----

enum {
    MC_TREE = 7,
    MC_COLUMNS = 5,
    MC_LEFT_PAGE = 15,
    // First of FRAME_MAX_COLUMNS width fields in a row; seven gutter fields follow one another
    // from MC_GUTTERS in the same way.
    MC_WIDTHS = 22,
    MC_GUTTERS = 30,
    MC_TOP = 38,
    MC_UNITS = 39,
    MC_BOTTOM = 42,
    MC_LEFT = 45,
    MC_RIGHT = 48,
    MC_TOTAL = 53,
    MC_FRAME_WIDTH = 56,
    MC_EQUAL = 59,
    MC_COPY = 60,
    MC_OK = 61,
    MC_CANCEL = 62
};
// How far margins, columns and gutters together may miss the frame width, either way, before
// margins_after_exit evens out equal columns. A difference of exactly 48 is still accepted.
const int32_t kSumSlack = 48;

// Sides alternate from the first page. With CHF_FIRST_LEFT clear, page index 0 is a right page and
// index 1 a left one. A single-sided chapter has right pages only, so its margins open on block 1.
bool page_is_left(NEARPTR page) {
    if (!(chapter_flags & CHF_DOUBLE_SIDED))
        return false;
    int i = 0;
    for (NEARPTR p = page_list; p && p != page && i < 30000; i++)
        p = page_host(p)->next;
    return (i % 2 == 0) == ((chapter_flags & CHF_FIRST_LEFT) != 0);
}

struct MarginWork {
    NEARPTR frame;
    FRAMEATTR attr; // the working copy
    int side;       // the block shown: 0 left pages, 1 right pages
    int columns;
    // Set once the user moves to the other side's block; from then on OK no longer mirrors one
    // block onto the other.
    bool switched;
    int32_t sum;
};

// Returns a reference into the working copy. One taken before w.side changes still refers to the
// old block.
MARGCOLS &shown(MarginWork &w) {
    return w.attr.margcols[w.side];
}

void mirror_to_other(MarginWork &w, int from) {
    // Copies the whole block and swaps left and right, so inner and outer margins match on facing
    // pages. Widths and gutters keep their order; from ^ 1 turns 0 into 1 and 1 into 0.
    MARGCOLS m = w.attr.margcols[from];
    uint16_t left = m.left;
    m.left = m.right;
    m.right = left;
    w.attr.margcols[from ^ 1] = m;
}

void put_length(int16_t object, uint16_t value) {
    if (char *text = dlg_obj_text(object))
        meas_format(MC_TREE, static_cast<uint16_t>(object), value, text);
}

// Leaves the value as it was when the object has no text.
void get_length(int16_t object, uint16_t *value) {
    if (char *text = dlg_obj_text(object))
        meas_parse(MC_TREE, static_cast<uint16_t>(object), text, value);
}

// Counts n widths but n - 1 gutters. Margins of 600 each, two columns of 2100 and a gutter of 300
// give 5700.
int32_t margins_sum(const MARGCOLS &m, int n) {
    int32_t sum = m.left + m.right;
    for (int k = 0; k < n; k++)
        sum += m.width[k] + (k + 1 < n ? m.gutter[k] : 0);
    return sum;
}

void margins_show(MarginWork &w, int16_t width) {
    MARGCOLS &m = shown(w);
    put_length(MC_TOP, m.top);
    put_length(MC_BOTTOM, m.bottom);
    put_length(MC_LEFT, m.left);
    put_length(MC_RIGHT, m.right);
    for (int k = 0; k < FRAME_MAX_COLUMNS; k++)
        put_length(static_cast<int16_t>(MC_WIDTHS + k), m.width[k]);
    for (int k = 0; k < 7; k++)
        put_length(static_cast<int16_t>(MC_GUTTERS + k), m.gutter[k]);
    w.sum = margins_sum(m, w.columns);
    // The field takes 16 bits, so a larger total is shown as 65535 while w.sum keeps the real one.
    put_length(MC_TOTAL, static_cast<uint16_t>(w.sum > 0xFFFF ? 0xFFFF : w.sum));
    put_length(MC_FRAME_WIDTH, static_cast<uint16_t>(width));
    dlg_set_choice(MC_COLUMNS, static_cast<int16_t>(w.columns - 1), FRAME_MAX_COLUMNS);
    dlg_set_choice(MC_LEFT_PAGE, static_cast<int16_t>(w.side), 2);
    for (int k = 0; k < FRAME_MAX_COLUMNS; k++)
        dlg_enable(static_cast<int16_t>(MC_WIDTHS + k), 1, k >= w.columns, 0);
    // Gutter k lies between columns k and k + 1, so three columns leave gutters 0 and 1 open.
    for (int k = 0; k < 7; k++)
        dlg_enable(static_cast<int16_t>(MC_GUTTERS + k), 1, k + 1 >= w.columns, 0);
}

// Reads the disabled fields too; prop_margins_correct later clears what lies beyond the column
// count.
void margins_read(MarginWork &w) {
    MARGCOLS &m = shown(w);
    get_length(MC_TOP, &m.top);
    get_length(MC_BOTTOM, &m.bottom);
    get_length(MC_LEFT, &m.left);
    get_length(MC_RIGHT, &m.right);
    for (int k = 0; k < FRAME_MAX_COLUMNS; k++)
        get_length(static_cast<int16_t>(MC_WIDTHS + k), &m.width[k]);
    for (int k = 0; k < 7; k++)
        get_length(static_cast<int16_t>(MC_GUTTERS + k), &m.gutter[k]);
}

// Gutter 1 of the current page's base frame on the shown side.
uint16_t base_gutter(const MarginWork &w) {
    PAGEREC *p = page_host(cur_page);
    FRAMEATTR *a = p ? frame_attr(p->page_frame) : nullptr;
    return a ? a->margcols[w.side].gutter[0] : 0;
}

void margins_equalise(MarginWork &w, bool borrow) {
    MARGCOLS &m = shown(w);
    // A zero first gutter would let the columns touch, so the base frame's gutter is used, which
    // may be 0 as well.
    if (borrow && w.columns > 1 && m.gutter[0] == 0)
        m.gutter[0] = base_gutter(w);
    FRAMEREC *f = frame_host(w.frame);
    MDLRECT r{f->x, f->y, f->w, f->h};
    frame_equal_columns(&r, w.columns, &m);
}

// Also true for one value or none, so a single column, with no gutters to compare, passes.
bool all_equal(const uint16_t *v, int n) {
    for (int k = 1; k < n; k++)
        if (v[k] != v[0])
            return false;
    return true;
}

// Equalises on request, then corrects impossible values. If anything had to be corrected, the user
// is told, the columns are evened out, and a second, silent correction checks that result.
void margins_after_exit(MarginWork &w, bool equalise) {
    FRAMEREC *f = frame_host(w.frame);
    MARGCOLS &m = shown(w);
    if (equalise)
        margins_equalise(w, true);
    if (prop_margins_correct(&m, f->w, f->h, w.columns)) {
        alert_msg(1, MSG_MARGINS_CORRECTED);
        margins_equalise(w, true);
        prop_margins_correct(&m, f->w, f->h, w.columns);
    } else {
        int32_t sum = margins_sum(m, w.columns);
        int32_t off = sum - f->w;
        // Equal columns that miss the frame width are spread again: in a frame 5100 wide, a total
        // of 5700 is off by 600. Uneven columns count as deliberate and stay as typed.
        if ((off > kSumSlack || off < -kSumSlack) && all_equal(m.width, w.columns) &&
            all_equal(m.gutter, w.columns - 1)) {
            margins_equalise(w, true);
            prop_margins_correct(&m, f->w, f->h, w.columns);
        }
    }
}

} // namespace

extern "C" {

// The result is rounded to the nearest unit: 1000 pixels of size 85 give (1020000 + 127) / 254 =
// 4016. The products can pass 32 bits, hence the 64-bit arithmetic. The outputs are written only
// on success.
int16_t prop_natural_size(uint16_t across, uint16_t lines, uint16_t pixel_w, uint16_t pixel_h, int16_t *w,
                          int16_t *h) {
    if (!across || !lines || !pixel_w || !pixel_h || !w || !h)
        return 0;
    int64_t nw = (static_cast<int64_t>(across) * pixel_w * 12 + 127) / 254;
    int64_t nh = (static_cast<int64_t>(lines) * pixel_h * 12 + 127) / 254;
    // Both sides are halved together to keep the proportion: 40000 by 20000 becomes 20000 by
    // 10000.
    while (nw > 32767 || nh > 32767) {
        nw >>= 1;
        nh >>= 1;
    }
    // A very narrow picture can reach 0 through rounding or halving and then counts as having no
    // size.
    if (!nw || !nh)
        return 0;
    *w = static_cast<int16_t>(nw);
    *h = static_cast<int16_t>(nh);
    return 1;
}

int16_t prop_frame_natural_size(NEARPTR frame, int16_t *w, int16_t *h) {
    FRAMEREC *f = frame_host(frame);
    CHPFILE *e = f ? chp_file_host(f->file_entry) : nullptr;
    CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
    if (!e || !d)
        return 0;
    int kind = f->kind & FK_KIND_MASK;
    // Line art qualifies only when its entry has an image copy; other frame kinds return 0 and
    // leave the outputs alone.
    bool native = kind == FK_IMAGE || kind == FK_OLE || kind == FK_DCS ||
                  (kind == FK_LINE_ART && (e->flags & CHPF_IMAGE_DIR));
    if (!native)
        return 0;
    return prop_natural_size(d->extent[0], d->extent[1], d->pixels[0], d->pixels[1], w, h);
}

// Trusts the width and sets the height: natural 400 by 300 with a width of 1000 gives 750. An
// unusable natural size changes nothing.
void prop_keep_proportion(int16_t natural_w, int16_t natural_h, int16_t *w, int16_t *h) {
    if (natural_w <= 0 || natural_h <= 0 || !w || !h)
        return;
    int64_t height = static_cast<int64_t>(*w) * natural_h / natural_w;
    // Too tall for 16 bits, so the height is pinned and the width shrinks instead: natural 100 by
    // 1000 at width 5000 gives 3276 by 32767.
    if (height > 32767) {
        *h = 32767;
        *w = static_cast<int16_t>(static_cast<int64_t>(32767) * natural_w / natural_h);
    } else {
        *h = static_cast<int16_t>(height);
    }
}

int16_t prop_margins_correct(MARGCOLS *m, int16_t width, int16_t height, int columns) {
    if (!m)
        return 0;
    bool changed = false;
    const int32_t W = width, H = height;
    auto fix_pair = [&changed](uint16_t &a, uint16_t &b, int32_t size) {
        // The fallback margin is a quarter of the size, from 0 to 1200. In a width of 3000,
        // margins of 2000 and 1500 leave no room, so both become 750. With a size of 0, margins
        // already at 0 are not reported as a change.
        uint16_t least = static_cast<uint16_t>(size / 4 < 1200 ? (size / 4 < 0 ? 0 : size / 4) : 1200);
        if (static_cast<int32_t>(a) + b < size) {
            if (a >= size) {
                a = least;
                changed = true;
            }
            if (b >= size) {
                b = least;
                changed = true;
            }
        } else if (a != least || b != least) {
            a = b = least;
            changed = true;
        }
    };
    fix_pair(m->left, m->right, W);
    fix_pair(m->top, m->bottom, H);
    int n = frame_clamp_columns(columns);
    // Needs the margins already corrected, since the gutter and column limits below come from this
    // inner width.
    int32_t inner = W - m->left - m->right;
    uint16_t g = m->gutter[0];
    // Tests the first gutter against half its share of the inner width. With 6000 and three
    // columns the limit is 1500; a gutter that reaches it sets both gutters to 300, the lesser of
    // 300 and 3000 / 3.
    if (n > 1 && m->gutter[0] >= (inner / (n - 1)) / 2) {
        int32_t half = (inner / 2) / n;
        g = static_cast<uint16_t>(half < 300 ? (half < 0 ? 0 : half) : 300);
        for (int k = 0; k + 1 < n; k++)
            if (m->gutter[k] != g) {
                m->gutter[k] = g;
                changed = true;
            }
    }
    // Fallback column width, worked out after the gutters are settled and assuming g in each gap.
    uint16_t c = frame_column_width(inner - static_cast<int32_t>(g) * (n - 1), n);
    for (int k = 0; k < 7; k++) {
        // Clearing an unused gutter counts as a change too, so it also leads to the alert in
        // margins_after_exit.
        if (k + 1 < n && m->gutter[k] >= W) {
            m->gutter[k] = g;
            changed = true;
        } else if (k + 1 >= n && m->gutter[k]) {
            m->gutter[k] = 0;
            changed = true;
        }
    }
    for (int k = 0; k < FRAME_MAX_COLUMNS; k++) {
        // A column may exceed the frame width by less than 1200: with W at 5000, 6199 stays and
        // 6200 is replaced.
        if (k < n && static_cast<int32_t>(m->width[k]) - 1200 >= W) {
            m->width[k] = c;
            changed = true;
        } else if (k >= n && m->width[k]) {
            m->width[k] = 0;
            changed = true;
        }
    }
    return changed ? 1 : 0;
}

int16_t prop_margins_columns(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return 0;
    MarginWork w{};
    w.frame = frame;
    memcpy(&w.attr, a, sizeof w.attr);
    w.side = page_is_left(cur_page) ? 0 : 1;
    w.columns = frame_clamp_columns(a->columns);
    const int first_side = w.side;
    const uint16_t flags_before = f->flags;
    OBJECT *tree = nullptr;
    // The gutter fields are shifted below only on a result of 1; repeating that on a tree kept in
    // memory would push them further down at each opening.
    int fresh = dlg_tree_load(0, MC_TREE, &tree);
    if (fresh < 0 || !tree)
        return 0;
    dlg_tree = tree;
    // The gutter fields stand between the width fields.
    if (fresh == 1)
        for (int k = 0; k < 7; k++)
            tree[MC_GUTTERS + k].ob_y =
                static_cast<int16_t>(tree[MC_GUTTERS + k].ob_y + g_dlg_rsc.char_h / 2);
    title_of(frame);
    meas_unit_next(MC_TREE, MC_UNITS, 0, 0);
    margins_show(w, f->w);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = run_form(MC_TOP);
        margins_read(w);
        bool equalise = false;
        if (exit >= MC_COLUMNS && exit < MC_COLUMNS + FRAME_MAX_COLUMNS) {
            int16_t n = dlg_get_choice(MC_COLUMNS, FRAME_MAX_COLUMNS);
            if (n >= 0 && n < FRAME_MAX_COLUMNS)
                w.columns = n + 1;
            equalise = true;
        } else if (exit == MC_EQUAL) {
            equalise = true;
        } else if (exit == MC_LEFT_PAGE || exit == MC_LEFT_PAGE + 1) {
            int16_t side = dlg_get_choice(MC_LEFT_PAGE, 2);
            if (side == 0 || side == 1) {
                if (side != w.side)
                    w.switched = true;
                // Corrects the block being left before w.side changes; the call after this chain
                // then handles the newly shown one.
                margins_after_exit(w, false);
                w.side = side;
            }
        } else if (exit == MC_COPY) {
            // Corrected first, so the other side receives the corrected values.
            margins_after_exit(w, false);
            mirror_to_other(w, w.side);
        } else if (exit == MC_UNITS) {
            // The fields were parsed before this, in the unit they were typed in; margins_show
            // then writes them in the new one.
            meas_unit_next(MC_TREE, MC_UNITS, 1, 0);
        }
        // Cancel skips the correction, so it raises no alert.
        if (exit != MC_CANCEL && exit > 0)
            margins_after_exit(w, equalise);
        if (exit == MC_OK || exit == MC_CANCEL || exit <= 0)
            break;
        margins_show(w, frame_host(frame)->w);
        for (int16_t o = MC_COLUMNS; o <= MC_FRAME_WIDTH; o++)
            dlg_obj_update(o);
    }
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
    f = frame_host(frame);
    a = frame_attr(frame);
    // The edits went into the working copy, so dropping it and restoring the flags is enough.
    if (exit != MC_OK) {
        f->flags = flags_before;
        return 0;
    }
    // If the user stayed on one side and changed it, the other side becomes its mirror image.
    // After a switch both blocks stand as edited.
    if (!w.switched && memcmp(&w.attr.margcols[first_side], &a->margcols[first_side], sizeof(MARGCOLS)) != 0)
        mirror_to_other(w, first_side);
    w.attr.columns = static_cast<uint8_t>(w.columns);
    memcpy(a, &w.attr, sizeof w.attr);
    if (is_base_frame(frame)) {
        prop_req.style_changed = 1;
        int16_t index = 0;
        for (NEARPTR p = page_list; p && p != cur_page && index < 30000; p = page_host(p)->next)
            index++;
        cur_page_no = index;
    } else if ((f->kind & FK_KIND_MASK) == FK_HEADER_FOOTER) {
        cur_page_no = 0;
    }
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    prop_req.menus = 1;
    return 1;
}

int16_t prop_repeating_frame(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    PAGEREC *page = page_host(cur_page);
    if (!f || !page)
        return 0;
    bool base = is_base_frame(frame);
    int16_t slot = -1;
    if (!base) {
        slot = slot_of(frame);
        if (slot < 0) {
            slot = free_slot();
            if (slot < 0) {
                alert_msg(1, MSG_REPEAT_SLOTS_FULL);
                return 0;
            }
            // Taken before the form opens, because the frame's bit depends on it; the end of the
            // function frees it again if the frame does not repeat.
            special_frames[slot] = frame;
        }
    }
    RepeatWork w{};
    w.flags = static_cast<uint16_t>(f->flags & kRepeatBits);
    w.page_word = page->repeat;
    // Slot 3 gives bit value 8; the base frame has no slot and gets 0.
    w.bit = slot >= 0 ? static_cast<uint16_t>(1u << slot) : 0;
    const uint16_t flags_before = w.flags;
    OBJECT *tree = nullptr;
    // Stays 0 if the tree cannot be loaded, so control still reaches the release of the slot
    // below.
    int16_t exit = 0;
    if (dlg_tree_load(0, RP_TREE, &tree) >= 0 && tree) {
        dlg_tree = tree;
        repeat_fill(w, base);
        dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
        for (;;) {
            exit = run_form(0);
            uint16_t mode_before = w.flags;
            repeat_read(w);
            if (exit == RP_OK || exit == RP_CANCEL || exit <= 0)
                break;
            if (exit == RP_SHOW_ALL) {
                w.page_word |= w.bit;
                w.show_all = true;
            }
            repeat_fill(w, base);
            if (mode_before != w.flags)
                update_list({RP_PAGE_BOX, RP_SHOWN, RP_SHOWN + 1});
            update_list({RP_SHOWN, RP_SHOWN + 1});
        }
        dlg_setup(DLG_SETUP_CLOSE);
    }
    f = frame_host(frame);
    page = page_host(cur_page);
    if (exit == RP_OK) {
        if (w.show_all)
            for (int16_t s = PROP_REPEAT_FIRST_SLOT; s <= PROP_REPEAT_LAST_SLOT; s++)
                w.page_word |= static_cast<uint16_t>(1u << s);
        // A new mode that repeats turns the frame on for each page in the list.
        if (w.flags != flags_before) {
            f->flags = static_cast<uint16_t>((f->flags & ~kRepeatBits) | w.flags);
            if ((w.flags & kRepeatBits) && w.bit)
                for (NEARPTR p = page_list; p; p = page_host(p)->next)
                    page_host(p)->repeat |= w.bit;
            cur_page_no = 0;
        }
        // Written after that loop, so the choice made in the form wins on the current page.
        page->repeat = w.page_word;
        prop_req.reformat = 1;
        prop_req.chapter_changed = 1;
        prop_req.menus = 1;
    }
    // A slot stays taken only by a repeating frame.
    if (slot >= 0 && special_frames[slot] == frame && !(f->flags & kRepeatBits))
        special_frames[slot] = 0;
    return exit == RP_OK ? 1 : 0;
}

int16_t prop_sizing_scaling(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return 0;
    SizeWork w{};
    w.frame = frame;
    w.picture = picture_kind(f);
    w.flags = f->flags;
    CHPFILE *entry = chp_file_host(f->file_entry);
    w.line_art_native = entry && (entry->flags & CHPF_IMAGE_DIR);
    w.has_natural = prop_frame_natural_size(frame, &w.natural_w, &w.natural_h) != 0;
    // Writes to the frame itself before the form opens, so it holds after Cancel as well.
    if (!w.picture)
        a->pic_x = a->pic_y = a->init_w = a->init_h = 0;
    int16_t values[10] = {f->x,
                          f->y,
                          f->w,
                          f->h,
                          static_cast<int16_t>(a->pic_x),
                          static_cast<int16_t>(a->pic_y),
                          static_cast<int16_t>(a->init_w),
                          static_cast<int16_t>(a->init_h),
                          static_cast<int16_t>(a->gap_h),
                          static_cast<int16_t>(a->gap_v)};
    memcpy(w.v, values, sizeof w.v);
    // Taken while the values still have their signs, before the first size_read reduces them to
    // magnitudes.
    for (int k = 0; k < 4; k++)
        w.negative[k] = w.v[kSigned[k].value] < 0;
    const uint16_t flags_before = f->flags;
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, SZ_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    title_of(frame);
    meas_unit_next(SZ_TREE, SZ_UNITS, 0, 0);
    size_fill(w);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0;
    for (;;) {
        exit = run_form(SZ_X);
        size_read(w);
        if (exit == SZ_OK || exit == SZ_CANCEL || exit <= 0)
            break;
        if (exit == SZ_UNITS)
            meas_unit_next(SZ_TREE, SZ_UNITS, 1, 0);
        size_fill(w);
        // A new unit rewrites the text of each length field, while a new scaling mode touches just
        // the picture fields and offset signs.
        if (exit == SZ_UNITS) {
            for (int16_t o : kSizeFields)
                dlg_obj_update(o);
        } else if (exit == SZ_FIT || exit == SZ_BY_SIZE || exit == SZ_KEPT || exit == SZ_FREE) {
            update_list({35, 36, 40, 41, 45, 47});
        }
    }
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
    if (exit != SZ_OK) {
        if (FRAMEREC *r = frame_host(frame))
            r->flags = flags_before;
        return 0;
    }
    // The loop ends before size_fill sees the last input, so a width typed just before OK gets its
    // matching height here.
    size_derive(w);
    size_apply(w);
    prop_req.reformat = 1;
    prop_req.chapter_changed = 1;
    return 1;
}

} // extern "C"
