// Frames: records, column geometry, column areas with run-around, caption
// geometry, hit tests, freeing and duplication.
#include "model/frame.h"

#include <cstring>

#include "mdl_near.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/txtstream.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Selects which of a frame's two margin and column blocks is in force: nonzero takes margcols[1],
// zero margcols[0]. The inner rectangle, the column rectangles and the built areas all go through
// it, so it has to match the page side before they are computed.
int frame_right_side;
// One work copy shared by all frames. Loading a frame's block overwrites it, so a load, change and
// store must finish before another frame is loaded.
MARGCOLS margcols_work;

// Frame and area lists live in the near heap; the guard stops a looped list.
#define LIST_GUARD 4096u

// Host pointers are short-lived here: after calls that take pool records or far memory, the
// functions below fetch them again from the handle. Keep to that when adding steps.
FRAMEREC *frame_host(NEARPTR frame) {
    return reinterpret_cast<FRAMEREC *>(near_host(frame, sizeof(FRAMEREC)));
}

FRAMEATTR *frame_attr(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    return f ? reinterpret_cast<FRAMEATTR *>(far_host(f->attr, FRAMEATTR_BYTES)) : nullptr;
}

RECTREC *rect_host(NEARPTR rec) {
    return reinterpret_cast<RECTREC *>(near_host(rec, sizeof(RECTREC)));
}

// Keeps a column count between 1 and FRAME_MAX_COLUMNS, the size of the width array and of the
// rectangle arrays that the count indexes.
uint8_t frame_clamp_columns(int count) {
    if (count < 1)
        return 1;
    if (count > FRAME_MAX_COLUMNS)
        return FRAME_MAX_COLUMNS;
    return (uint8_t)count;
}

static MDLRECT frame_rect(const FRAMEREC *f) {
    return MDLRECT{f->x, f->y, f->w, f->h};
}

// The kind field also carries the FK_RECOMPOSE and FK_TEMPORARY bits, so a comparison with a frame
// kind has to go through this mask.
static int kind_of(const FRAMEREC *f) {
    return f->kind & FK_KIND_MASK;
}

// A caption stands directly after its owner in the frame list, so its owner is found through prev.
// A caption whose predecessor lacks FF_HAS_CAPTION, like a frame of another kind, answers itself.
NEARPTR frame_text_owner(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f || kind_of(f) != FK_CAPTION)
        return frame;
    FRAMEREC *o = frame_host(f->prev);
    return (o && (o->flags & FF_HAS_CAPTION)) ? f->prev : frame;
}

// Answers a caption only when the owner's flag, the next frame's kind and its back link all agree;
// a mere neighbour in the list gives 0.
NEARPTR frame_caption_of(NEARPTR owner) {
    FRAMEREC *o = frame_host(owner);
    if (!o || !(o->flags & FF_HAS_CAPTION))
        return 0;
    FRAMEREC *c = frame_host(o->next);
    return (c && kind_of(c) == FK_CAPTION && c->prev == owner) ? o->next : 0;
}

void frame_margcols_io(NEARPTR frame, int which, int to_work) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a)
        return;
    MARGCOLS *m = &a->margcols[which == MARGCOLS_RIGHT ? 1 : 0];
    if (to_work)
        memcpy(&margcols_work, m, sizeof(MARGCOLS));
    else
        memcpy(m, &margcols_work, sizeof(MARGCOLS));
}

void frame_margcols(NEARPTR frame, int to_work) {
    frame_margcols_io(frame, frame_right_side ? MARGCOLS_RIGHT : MARGCOLS_LEFT, to_work);
}

static const MARGCOLS *side_block(const FRAMEATTR *a) {
    return &a->margcols[frame_right_side ? 1 : 0];
}

// Margins larger than the frame give a zero or negative size, which clip_rect later rejects.
// Example: x 1000, w 6000, left 600 and right 400 give x 1600, w 5000. The result is built in a
// local first, so out may be the same rectangle as r.
void rect_inner(const MDLRECT *r, const MARGCOLS *m, MDLRECT *out) {
    MDLRECT o;
    o.x = (int16_t)(r->x + m->left);
    o.y = (int16_t)(r->y + m->top);
    o.w = (int16_t)(r->w - m->left - m->right);
    o.h = (int16_t)(r->h - m->top - m->bottom);
    *out = o;
}

void frame_inner_rect(NEARPTR frame, MDLRECT *out) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a) {
        *out = MDLRECT{};
        return;
    }
    MDLRECT r = frame_rect(f);
    rect_inner(&r, side_block(a), out);
}

// Lays the columns out from the inner left edge with the stored widths, without fitting them to
// the frame. Inner x 600, widths of 2400 and a gutter of 300 put columns at 600 and 3300. The
// answer is the clamped count, so out needs room for that many rectangles.
int col_rects(int count, const MDLRECT *frame, const MARGCOLS *m, MDLRECT *out) {
    count = frame_clamp_columns(count);
    MDLRECT in;
    rect_inner(frame, m, &in);
    int16_t x = in.x;
    for (int k = 0; k < count; k++) {
        out[k] = MDLRECT{x, in.y, (int16_t)m->width[k], in.h};
        x = (int16_t)(x + m->width[k]);
        if (k + 1 < count)
            x = (int16_t)(x + m->gutter[k]);
    }
    return count;
}

int frame_column_rects(NEARPTR frame, MDLRECT out[FRAME_MAX_COLUMNS]) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return 0;
    MDLRECT r = frame_rect(f);
    return col_rects(a->columns, &r, side_block(a), out);
}

// Shares the free width evenly and rounds each share to the nearest hundredth of an inch, 12 units
// of 1/1200 inch. Free width 5000 over 2 columns: 2500 becomes 208 hundredths, thus 2496. Since
// rounding may go either way, the columns need not add up exactly to the free width. A negative
// width gives 0.
uint16_t frame_column_width(int32_t free_width, int count) {
    if (count < 1)
        count = 1;
    int32_t w = free_width / count;
    if (w < 0)
        return 0;
    int32_t hundredths = (w * 100 + 600) / 1200;
    if (hundredths > 9999)
        hundredths = 9999;
    int32_t r = hundredths * 12;
    // The upper limit keeps the width positive when col_rects casts it to int16_t.
    return (uint16_t)(r > 0x7FFF ? 0x7FFF : r);
}

// The first gutter serves for all of them. Width 6000, margins of 600, 2 columns and a gutter of
// 240 leave 4560, so each column is 2280. Entries past the count are set to 0; with one column
// that includes the first gutter, so its old value is lost.
void margcols_equal_columns(const MDLRECT *frame, int count, MARGCOLS *m) {
    count = frame_clamp_columns(count);
    int32_t g = m->gutter[0];
    int32_t free_width = (int32_t)frame->w - m->left - m->right - g * (count - 1);
    uint16_t w = frame_column_width(free_width, count);
    for (int k = 0; k < 7; k++)
        m->gutter[k] = (uint16_t)(k + 1 < count ? g : 0);
    for (int k = 0; k < FRAME_MAX_COLUMNS; k++)
        m->width[k] = k < count ? w : 0;
}

void frame_equal_columns(const MDLRECT *frame, int count, MARGCOLS *m) {
    margcols_equal_columns(frame, count, m);
}

// Both sides are recomputed, whatever frame_right_side says, so that left and right pages fit the
// new size alike.
void frame_recalc_columns(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    a->columns = frame_clamp_columns(a->columns);
    MDLRECT r = frame_rect(f);
    margcols_equal_columns(&r, a->columns, &a->margcols[0]);
    margcols_equal_columns(&r, a->columns, &a->margcols[1]);
}

// Clears margins, gutters and side strips as well, then leaves one column as wide as the frame.
void margcols_reset(NEARPTR frame, int which) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    MARGCOLS *m = &a->margcols[which == MARGCOLS_RIGHT ? 1 : 0];
    memset(m, 0, sizeof *m);
    m->width[0] = (uint16_t)f->w;
}

void frameattr_init_grid(FRAMEATTR *a, uint16_t grid_h, uint16_t grid_v, uint8_t pattern, uint8_t colour) {
    a->grid_h = grid_h;
    a->grid_v = grid_v;
    a->bg_pattern = pattern & 0x7F;
    a->bg_colour = colour;
}

// The initial size and the single column are taken from the width and height already in the
// record. frame_duplicate calls this before the size is known and relies on frame_copy_record to
// overwrite both afterwards.
void frame_init_empty(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    f->kind = FK_EMPTY;
    f->flags = 0;
    frameattr_init_grid(a, 300, 300, 0, 1);
    a->columns = 1;
    a->init_w = (uint16_t)f->w;
    a->init_h = (uint16_t)f->h;
    margcols_reset(frame, MARGCOLS_LEFT);
    margcols_reset(frame, MARGCOLS_RIGHT);
    a->rules[18 - 16] = 1;
    a->rules[19 - 16] = 8;
    a->rules[36 - 16] = 1;
    a->rules[37 - 16] = 8;
}

// ---- Captions ----

static CAPDEF *capdef_host(NEARPTR def) {
    return reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)));
}

// For a caption the rectangle is its owner's, while the saved y is the caption's own. An owner
// without a caption gives its own saved y.
void frame_caption_rects(NEARPTR frame, MDLRECT *own, int16_t *caption_saved_y) {
    NEARPTR owner = frame_text_owner(frame);
    FRAMEREC *o = frame_host(owner);
    if (!o) {
        *own = MDLRECT{};
        *caption_saved_y = 0;
        return;
    }
    *own = frame_rect(o);
    FRAMEREC *c = frame_host(frame_caption_of(owner));
    *caption_saved_y = c ? c->saved_y : o->saved_y;
}

// Keeps a frame and its caption joined after one of them moved or changed size: the frame passed
// in leads, and the other takes over the shared edge and extent. Only the partner's position and
// size are written, apart from the column recalculation of both at the end.
void frame_geometry_changed(NEARPTR frame, const MDLRECT *, const MDLRECT *) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    PAGEREC *p = page_host(cur_page);
    if (p && p->page_frame == frame) {
        g_model.page_frame_changed = 1;
        cur_page_no = 0;
    }
    if (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT))
        cur_page_no = 0;

    NEARPTR owner = frame_text_owner(frame);
    NEARPTR cap = frame_caption_of(owner);
    FRAMEREC *o = frame_host(owner);
    FRAMEATTR *oa = frame_attr(owner);
    CAPDEF *def = oa ? capdef_host(oa->caption_def) : nullptr;
    FRAMEREC *c = frame_host(cap);
    // A frame without a caption or a caption definition leaves here, so this call does not
    // recalculate its columns.
    if (!o || !c || !def)
        return;
    uint16_t place = def->flags & (CAP_ABOVE | CAP_BELOW | CAP_LEFT | CAP_RIGHT);
    if (frame == cap) {
        // The owner follows its caption.
        if (place & (CAP_ABOVE | CAP_BELOW)) {
            o->x = c->x;
            o->w = c->w;
            // Above: a caption at y 1000 with height 400 puts the owner at 1400. Below: the owner
            // ends where the caption begins, so its own height is subtracted.
            o->y = (place & CAP_ABOVE) ? (int16_t)(c->y + c->h) : (int16_t)(c->y - o->h);
        } else if (place & (CAP_LEFT | CAP_RIGHT)) {
            o->y = c->y;
            o->h = c->h;
            o->x = (place & CAP_LEFT) ? (int16_t)(c->x + c->w) : (int16_t)(c->x - o->w);
        }
    } else {
        // The caption follows its owner.
        if (place & (CAP_ABOVE | CAP_BELOW)) {
            c->x = o->x;
            c->w = o->w;
            // A caption without a height needs one before y is computed, because placing it above
            // the owner subtracts that height.
            if (!c->h)
                c->h = CAP_DEFAULT_HEIGHT;
            c->y = (place & CAP_ABOVE) ? (int16_t)(o->y - c->h) : (int16_t)(o->y + o->h);
        } else if (place & (CAP_LEFT | CAP_RIGHT)) {
            c->y = o->y;
            c->h = o->h;
            if (!c->w)
                c->w = CAP_DEFAULT_WIDTH;
            c->x = (place & CAP_LEFT) ? (int16_t)(o->x - c->w) : (int16_t)(o->x + o->w);
        }
    }
    frame_recalc_columns(owner);
    frame_recalc_columns(cap);
}

// The edges are added in 32 bits, since x 30000 plus w 5000 is already past the int16_t range.
// Rectangles spanning 0 to 100 and 50 to 200 give x 0, w 200; a gap between the two would be
// covered as well.
static MDLRECT rect_union(const MDLRECT &a, const MDLRECT &b) {
    int32_t x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
    int32_t x1 = (int32_t)a.x + a.w > (int32_t)b.x + b.w ? (int32_t)a.x + a.w : (int32_t)b.x + b.w;
    int32_t y1 = (int32_t)a.y + a.h > (int32_t)b.y + b.h ? (int32_t)a.y + a.h : (int32_t)b.y + b.h;
    return MDLRECT{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0), (int16_t)(y1 - y0)};
}

void frame_with_caption_rect(NEARPTR frame, MDLRECT *rect, MDLRECT *caption, MDLRECT *uni) {
    FRAMEREC *f = frame_host(frame);
    if (!f) {
        *rect = *caption = *uni = MDLRECT{};
        return;
    }
    *rect = frame_rect(f);
    // Without a caption the frame's own rectangle stands in for it, so the union is simply the
    // frame and callers need no special case.
    FRAMEREC *c = frame_host(frame_caption_of(frame));
    *caption = c ? frame_rect(c) : *rect;
    *uni = rect_union(*rect, *caption);
}

void frame_offset_by(NEARPTR frame, int16_t dx, int16_t dy, int recompose) {
    NEARPTR both[2] = {frame, frame_caption_of(frame)};
    for (NEARPTR n : both) {
        FRAMEREC *f = frame_host(n);
        if (!f)
            continue;
        f->x = (int16_t)(f->x + dx);
        f->y = (int16_t)(f->y + dy);
        // saved_y moves along with y. frame_build_columns takes their difference as the distance
        // the frame was moved, so leaving it behind would make that build shift the frames lying
        // on this one.
        f->saved_y = (int16_t)(f->saved_y + dy);
        if (recompose && (dx || dy))
            frame_mark_recompose(n);
    }
}

// Here x is the left edge and y the bottom edge wanted for frame and caption together. A union at
// y 1000 with height 500, moved to y 2000, shifts by 500 and ends at 2000.
void frame_move_to(NEARPTR frame, int16_t x, int16_t y) {
    MDLRECT r, c, u;
    frame_with_caption_rect(frame, &r, &c, &u);
    frame_offset_by(frame, (int16_t)(x - u.x), (int16_t)(y - (u.y + u.h)), 1);
}

// ---- Column areas ----

NEARPTR rect_list_new(void) {
    // The record taken here is the list's blank head, not an area; areas begin at its next link.
    // The list's handle thus stays the same when all its areas are replaced.
    NEARPTR h = mdl_take_rect();
    RECTREC *r = rect_host(h);
    if (r)
        memset(r, 0, sizeof *r);
    return h;
}

// Inserts directly behind the given record, so repeated calls with the same record leave the
// pieces in reverse order of the calls. rect_list_cut counts on this. Answers 0 when no record can
// be had, with the list unchanged.
NEARPTR rect_list_add(NEARPTR after, uint8_t column, const MDLRECT *rr) {
    RECTREC *a = rect_host(after);
    if (!a)
        return 0;
    NEARPTR n = mdl_take_rect();
    RECTREC *r = rect_host(n);
    if (!r)
        return 0;
    // Fetched again because mdl_take_rect ran since the first lookup.
    a = rect_host(after);
    r->x = rr->x;
    r->y = rr->y;
    r->w = rr->w;
    r->h = rr->h;
    r->column = column;
    r->kept = 0;
    r->prev = after;
    r->next = a->next;
    RECTREC *nx = rect_host(a->next);
    if (nx)
        nx->prev = n;
    a->next = n;
    return n;
}

// The head is refused, since the frame or the caller holds the list by it.
void rect_list_remove(NEARPTR list, NEARPTR rec) {
    RECTREC *r = rect_host(rec);
    if (!r || rec == list)
        return;
    RECTREC *p = rect_host(r->prev);
    RECTREC *n = rect_host(r->next);
    if (p)
        p->next = r->next;
    if (n)
        n->prev = r->prev;
    mdl_give_rect(rec);
}

// Frees from the given record to the end of the list. When that is not the head, the caller must
// clear the link leading to it, as frame_build_columns does with the head's next.
void rect_list_free(NEARPTR list) {
    NEARPTR r = list;
    for (unsigned guard = 0; r && guard < LIST_GUARD; guard++) {
        NEARPTR next = rect_host(r)->next;
        mdl_give_rect(r);
        r = next;
    }
}

// Takes a rectangle out of each area it overlaps, leaving up to four pieces. An area of 100 by 100
// at 0,0 with 20 by 20 cut out at 40,40 becomes 100 by 40 above, 40 by 20 left, 40 by 20 right and
// 100 by 40 below, in that list order. An empty cut changes nothing.
void rect_list_cut(NEARPTR list, const MDLRECT *cut) {
    RECTREC *head = rect_host(list);
    if (!head || cut->w <= 0 || cut->h <= 0)
        return;
    int32_t cx0 = cut->x, cy0 = cut->y, cx1 = cx0 + cut->w, cy1 = cy0 + cut->h;
    NEARPTR cur = head->next;
    for (unsigned guard = 0; cur && guard < LIST_GUARD; guard++) {
        RECTREC *r = rect_host(cur);
        // Read before pieces are inserted, so the walk goes on with the old next area and skips
        // the new pieces, which no longer overlap the cut.
        NEARPTR next = r->next;
        int32_t x0 = r->x, y0 = r->y, x1 = x0 + r->w, y1 = y0 + r->h;
        int32_t ix0 = x0 > cx0 ? x0 : cx0, ix1 = x1 < cx1 ? x1 : cx1;
        int32_t iy0 = y0 > cy0 ? y0 : cy0, iy1 = y1 < cy1 ? y1 : cy1;
        if (ix0 < ix1 && iy0 < iy1) {
            uint8_t col = r->column;
            // New pieces go in behind the record: below, then right, then left.
            if (iy1 < y1) {
                MDLRECT b{(int16_t)x0, (int16_t)iy1, (int16_t)(x1 - x0), (int16_t)(y1 - iy1)};
                rect_list_add(cur, col, &b);
            }
            if (ix1 < x1) {
                MDLRECT rt{(int16_t)ix1, (int16_t)iy0, (int16_t)(x1 - ix1), (int16_t)(iy1 - iy0)};
                rect_list_add(cur, col, &rt);
            }
            if (x0 < ix0) {
                MDLRECT lf{(int16_t)x0, (int16_t)iy0, (int16_t)(ix0 - x0), (int16_t)(iy1 - iy0)};
                rect_list_add(cur, col, &lf);
            }
            r = rect_host(cur);
            // The record itself becomes the strip above the cut. This comes last, because the
            // other pieces are inserted behind the record and it may be removed here when nothing
            // lies above.
            if (y0 < iy0)
                r->h = (int16_t)(iy0 - y0);
            else
                rect_list_remove(list, cur);
        }
        cur = next;
    }
}

// The gaps widen the frame on both sides: x 1000, w 2000 with a gap of 100 give x 900, w 2200.
void frame_runaround_rect(NEARPTR frame, MDLRECT *out) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a) {
        *out = MDLRECT{};
        return;
    }
    out->x = (int16_t)(f->x - a->gap_h);
    out->y = (int16_t)(f->y - a->gap_v);
    out->w = (int16_t)(f->w + 2 * a->gap_h);
    out->h = (int16_t)(f->h + 2 * a->gap_v);
}

// Edges that merely touch count as no overlap; the answer is then 0 and out is not written.
static int clip_rect(const MDLRECT &r, const MDLRECT &to, MDLRECT *out) {
    int32_t x0 = r.x > to.x ? r.x : to.x, y0 = r.y > to.y ? r.y : to.y;
    int32_t x1 = (int32_t)r.x + r.w, y1 = (int32_t)r.y + r.h;
    int32_t tx1 = (int32_t)to.x + to.w, ty1 = (int32_t)to.y + to.h;
    if (x1 > tx1)
        x1 = tx1;
    if (y1 > ty1)
        y1 = ty1;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    *out = MDLRECT{(int16_t)x0, (int16_t)y0, (int16_t)(x1 - x0), (int16_t)(y1 - y0)};
    return 1;
}

// Shared edges still count as inside, so a frame as large as the outer one qualifies.
static int rect_inside(const MDLRECT &r, const MDLRECT &outer) {
    return r.x >= outer.x && r.y >= outer.y && (int32_t)r.x + r.w <= (int32_t)outer.x + outer.w &&
           (int32_t)r.y + r.h <= (int32_t)outer.y + outer.h;
}

static int rects_meet(const MDLRECT &a, const MDLRECT &b) {
    return a.x < (int32_t)b.x + b.w && b.x < (int32_t)a.x + a.w && a.y < (int32_t)b.y + b.h &&
           b.y < (int32_t)a.y + a.h;
}

// Gives the list's last record.
static NEARPTR list_tail(NEARPTR list) {
    NEARPTR r = list;
    for (unsigned guard = 0; r && guard < LIST_GUARD; guard++) {
        NEARPTR next = rect_host(r)->next;
        if (!next)
            break;
        r = next;
    }
    return r;
}

// Appends behind the last record, so the areas follow the order of the calls. Whatever lies
// outside the given rectangle is cut off, and an area with nothing left is not added.
static void add_area(NEARPTR list, uint8_t column, const MDLRECT &r, const MDLRECT &frame) {
    MDLRECT c;
    if (clip_rect(r, frame, &c))
        rect_list_add(list_tail(list), column, &c);
}

// Builds the areas text may flow into and answers the first that belongs to a column, or 0. A list
// of 0 means the frame's own, made on first use. A negative depth rebuilds everything; otherwise
// areas above the depth stay and new ones are made only below it. With whole set, text frames get
// one area spanning all columns.
NEARPTR frame_build_columns(NEARPTR frame, NEARPTR list, int16_t depth, int whole) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return 0;
    if (!list) {
        if (!f->columns) {
            NEARPTR h = rect_list_new();
            f = frame_host(frame);
            f->columns = h;
        }
        list = f->columns;
    }
    RECTREC *head = rect_host(list);
    if (!head)
        return 0;
    MDLRECT cols[FRAME_MAX_COLUMNS];
    int count = frame_column_rects(frame, cols);
    // cols[0] is valid here: the frame and its attributes were found above, and col_rects clamps
    // the count to at least 1.
    MDLRECT uni = cols[0];
    for (int k = 1; k < count; k++)
        uni = rect_union(uni, cols[k]);

    if (depth < 0) {
        // The old areas go back to the pool.
        rect_list_free(head->next);
        head = rect_host(list);
        // Only the head survives, so the list handle kept in the frame stays valid.
        head->next = 0;
    } else {
        // Areas already used above the depth stay; those that meet the
        // columns are cut to end at the depth.
        NEARPTR r = head->next;
        for (unsigned guard = 0; r && guard < LIST_GUARD; guard++) {
            RECTREC *rr = rect_host(r);
            NEARPTR next = rr->next;
            MDLRECT ar{rr->x, rr->y, rr->w, rr->h};
            // With depth 3000, an area at y 1000 with height 4000 shrinks to 2000, one starting at
            // 3500 is removed, and one ending at 2800 stays as it is.
            if (rects_meet(ar, uni) && (int32_t)rr->y + rr->h > depth) {
                if (rr->y >= depth)
                    rect_list_remove(list, r);
                else
                    rr->h = (int16_t)(depth - rr->y);
            }
            r = next;
        }
    }
    MDLRECT fr = frame_rect(f);
    const MARGCOLS *m = side_block(a);
    // New areas lie below the depth.
    MDLRECT below = fr;
    // A frame at y 1000 with height 5000 and depth 4000 leaves y 4000, height 2000. A depth past
    // the bottom leaves height 0, so add_area adds nothing.
    if (depth > fr.y) {
        below.y = depth;
        below.h = (int16_t)(fr.y + fr.h > depth ? fr.y + fr.h - depth : 0);
    }

    switch (kind_of(f)) {
    case FK_TEXT:
    case FK_CAPTION:
    case FK_EMPTY:
    case FK_HEADER_FOOTER: {
        if (whole) {
            add_area(list, 0, uni, below);
        } else {
            for (int k = 0; k < count; k++) {
                add_area(list, (uint8_t)k, cols[k], below);
                // A gutter gets an area too, marked as not being a column. It is cut by frames
                // lying over it and is counted, but is not answered as the first area for text.
                if (k + 1 < count && m->gutter[k]) {
                    MDLRECT g{(int16_t)(cols[k].x + cols[k].w), cols[k].y, (int16_t)m->gutter[k], cols[k].h};
                    add_area(list, AREA_NOT_COLUMN, g, below);
                }
            }
            MDLRECT in;
            rect_inner(&fr, m, &in);
            // The two side strips are placed from the frame's left edge, not from the inner one,
            // but take the inner top and height.
            for (int i = 0; i < 2; i++) {
                if (m->side_w[i]) {
                    MDLRECT s{(int16_t)(fr.x + m->side_x[i]), in.y, (int16_t)m->side_w[i], in.h};
                    add_area(list, AREA_NOT_COLUMN, s, below);
                }
            }
        }
        // Frames lying on this one cut their padded rectangles out of it.
        int16_t dy = (int16_t)(f->y - f->saved_y);
        // Frames later in the list lie on top of this one, so the walk goes forward only. dy is
        // how far this frame has moved vertically since its areas were last built.
        NEARPTR on = f->next;
        for (unsigned guard = 0; on && guard < LIST_GUARD; guard++) {
            FRAMEREC *o = frame_host(on);
            if (!o)
                break;
            if (!(o->flags & FF_NO_RUNAROUND)) {
                MDLRECT orr = frame_rect(o);
                // A frame wholly inside this one moves along: saved y 1000 and y 1300 shift it by
                // 300. A text frame or caption also loses its composed lines and areas and is
                // marked for recomposing.
                if (dy && rect_inside(orr, fr)) {
                    o->y = (int16_t)(o->y + dy);
                    int ok = kind_of(o);
                    if (ok == FK_TEXT || ok == FK_CAPTION) {
                        frame_free_lines(on);
                        o = frame_host(on);
                        o->kind |= FK_RECOMPOSE;
                    }
                }
                MDLRECT cut;
                // Measured after the shift above, so the hole is cut where the frame now lies.
                frame_runaround_rect(on, &cut);
                rect_list_cut(list, &cut);
                o = frame_host(on);
            }
            on = o->next;
        }
        f = frame_host(frame);
        // Makes the distance 0 for the next build; otherwise the frames on top would be shifted
        // again each time.
        f->saved_y = f->y;
        break;
    }
    case FK_LINE_ART:
    case FK_IMAGE:
    case FK_OLE:
    case FK_DCS:
        // A picture fills the whole frame rectangle as column 0; margins, columns and overlying
        // frames do not shape it.
        add_area(list, 0, fr, below);
        break;
    default:
        break;
    }

    unsigned areas = 0;
    NEARPTR first = 0;
    NEARPTR r = rect_host(list)->next;
    for (unsigned guard = 0; r && guard < LIST_GUARD; guard++) {
        RECTREC *rr = rect_host(r);
        if (!first && rr->column != AREA_NOT_COLUMN)
            first = r;
        areas++;
        r = rr->next;
    }
    a = frame_attr(frame);
    // The total includes gutters, side strips and pieces left by cuts, and is held at 255 to fit
    // its byte.
    a->area_count = (uint8_t)(areas > 255 ? 255 : areas);
    return first;
}

// Frees the frame's column areas and composed lines; gives 1 when there
// was anything to free.
static int free_lines_and_columns(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    int freed = 0;
    if (f->columns) {
        NEARPTR c = f->columns;
        // The field is cleared before the records go back to the pool, so the frame does not refer
        // to freed areas. The composed lines below are handled the same way ahead of the host's
        // callback.
        f->columns = 0;
        rect_list_free(c);
        freed = 1;
    }
    f = frame_host(frame);
    if (f->lines) {
        FARPTR l = f->lines;
        f->lines = 0;
        const MDLHOST *h = mdl_host();
        if (h->free_lines)
            h->free_lines(h->ctx, l);
        freed = 1;
    }
    return freed;
}

void frame_free_lines(NEARPTR frame) {
    free_lines_and_columns(frame);
}

// Rebuilds the areas without asking for recomposition, even though composed lines are dropped;
// frame_mark_recompose is the variant that sets the flag.
void frame_reset_columns(NEARPTR frame) {
    free_lines_and_columns(frame);
    frame_build_columns(frame, 0, -1, 0);
}

void frame_mark_recompose(NEARPTR frame) {
    // Noted before the rebuild, which creates areas again. A frame that had neither areas nor
    // lines is not flagged.
    int freed = free_lines_and_columns(frame);
    frame_build_columns(frame, 0, -1, 0);
    FRAMEREC *f = frame_host(frame);
    if (f && freed)
        f->kind |= FK_RECOMPOSE;
}

// Letters of the program's character set compared without regard to case.
static int fold(int c) {
    return util_toupper((uint8_t)c);
}

// Repeating and temporary frames do not match whatever their anchor. The stored name may fill its
// field without a closing 0, hence the bounded loop.
int frame_anchor_matches(const char *name, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || !name)
        return 0;
    if ((f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) || (f->kind & FK_TEMPORARY))
        return 0;
    for (size_t i = 0; i < sizeof a->anchor; i++) {
        int ca = (unsigned char)a->anchor[i], cb = (unsigned char)name[i];
        if (fold(ca) != fold(cb))
            return 0;
        if (!ca)
            return 1;
    }
    // Reached only when the whole field matched without a 0, so name has at least that many
    // characters and must end right here; a longer name is no match.
    return name[sizeof a->anchor] == 0;
}

void frame_show_marks_if_empty(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || !g_model.on_screen || (g_model.display_options & DISP_SHOW_MARKS))
        return;
    MEMHANDLE b = f->text;
    // At most one hidden block and then one locked block are passed over before the text is
    // judged.
    if (b && (mem_h_flags(b) & TB_HIDDEN))
        b = txt_next_block(b);
    if (b && (mem_h_flags(b) & TB_LOCKED))
        b = txt_next_block(b);
    // Empty means that a single block is left, holding just the paragraph end, and that the frame
    // shows the text from its beginning. The option is only switched on here, not off.
    if (!b || txt_next_block(b) || a->text_start != 0 || mem_h_size(b) != 1)
        return;
    const uint8_t *d = mem_h_addr(b);
    if (d && d[0] == TXT_PARA_END)
        g_model.display_options |= DISP_SHOW_MARKS;
}

void frame_free_objects(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (a)
        a->object_count = 0;
    if (f && f->drawings) {
        const MDLHOST *h = mdl_host();
        // The host is called while the drawings are still allocated and linked, so this has to
        // stay ahead of the free.
        if (h->drop_boxtext)
            h->drop_boxtext(h->ctx, frame);
        mem_far_free(f->drawings);
        f->drawings = 0;
    }
}

// The contents go before the record that refers to them. The list links and the text handle are
// left alone, so unlinking the frame and freeing its text are up to the caller.
void frame_free(NEARPTR frame) {
    if (!frame_host(frame))
        return;
    frame_free_objects(frame);
    free_lines_and_columns(frame);
    pool_give(POOL_BOX, frame);
}

// Looks at the first selection entry only, and only in the frame and graphic modes. A selected
// drawing answers the current page's page frame instead of itself.
NEARPTR frame_current(void) {
    if (g_model.edit_mode != EDIT_FRAME && g_model.edit_mode != EDIT_GRAPHIC)
        return 0;
    SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(g_model.sel_frames, sizeof(SELENTRY)));
    FRAMEREC *f = s ? frame_host(s->object) : nullptr;
    if (!f)
        return 0;
    if (kind_of(f) == FK_DRAWING) {
        PAGEREC *p = page_host(cur_page);
        return p ? p->page_frame : 0;
    }
    return s->object;
}

int frame_hit(int16_t x, int16_t y, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    MDLRECT page = frame_rect(f), s = page;
    const MDLHOST *h = mdl_host();
    if (h->rect_to_screen)
        h->rect_to_screen(h->ctx, &page, &s);
    // The left and top edges belong to the frame, the right and bottom edges do not: x 100 with w
    // 50 is hit from 100 to 149. The point is in screen units when the host converts the
    // rectangle, else in page units.
    return x >= s.x && x < (int32_t)s.x + s.w && y >= s.y && y < (int32_t)s.y + s.h;
}

// Whether the frame may be hit in the current editing mode.
static int frame_hittable(const FRAMEREC *f) {
    // An inline-anchored frame has no usable position until it has been placed.
    if ((f->flags & FF_INLINE_ANCHOR) && !(f->flags & FF_ANCHOR_PLACED))
        return 0;
    int mode = g_model.edit_mode;
    if (mode == EDIT_FRAME || mode == EDIT_GRAPHIC)
        return !(f->kind & FK_TEMPORARY);
    // Outside the frame and graphic modes, a frame without run-around can only be hit when it
    // holds text; a picture lets the point through to what lies beneath.
    if (f->flags & FF_NO_RUNAROUND) {
        int k = kind_of(f);
        return k == FK_TEXT || k == FK_CAPTION || k == FK_HEADER_FOOTER;
    }
    return 1;
}

static NEARPTR hit_found(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    const MDLHOST *h = mdl_host();
    // A frame waiting for recomposition is drawn before it is handed back, so the caller does not
    // work with stale contents.
    if (f && (f->kind & FK_RECOMPOSE) && h->frame_draw)
        h->frame_draw(h->ctx, frame);
    return frame;
}

// Walks backwards from the topmost frame, as later frames lie over earlier ones. When the point is
// in start, the walk begins there and ignores frames above it. The page frame is not accepted as
// start, since it lies under the rest.
NEARPTR frame_at_point(NEARPTR start, int16_t x, int16_t y, NEARPTR page) {
    PAGEREC *p = page_host(page);
    if (!p)
        return 0;
    NEARPTR f = 0;
    if (start && start != p->page_frame && frame_hit(x, y, start)) {
        f = start;
    } else {
        f = p->frames;
        for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
            NEARPTR next = frame_host(f)->next;
            if (!next)
                break;
            f = next;
        }
    }
    int saw_page_frame = 0;
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        if (f == p->page_frame)
            saw_page_frame = 1;
        if (frame_hittable(fr) && frame_hit(x, y, f))
            return hit_found(f);
        f = fr->prev;
    }
    // The page frame lies under every other frame.
    FRAMEREC *pf = frame_host(p->page_frame);
    // Tests the page frame only when the walk has not already passed it.
    if (!saw_page_frame && pf && frame_hittable(pf) && frame_hit(x, y, p->page_frame))
        return hit_found(p->page_frame);
    return 0;
}

// A frame without a file answers 1 too, not only line art and images; an unknown handle answers 0.
int frame_picture_size(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    int k = kind_of(f);
    return !f->file_entry || k == FK_LINE_ART || k == FK_IMAGE;
}

// ---- Copies ----

MEMHANDLE txt_copy_block(MEMHANDLE after, MEMHANDLE block, uint16_t length, MEMHANDLE *out, int *error) {
    *out = 0;
    *error = 0;
    uint16_t flags = mem_h_flags(block);
    // All three bits of 0x23 must be set for a block to be left out, which is not an error: out
    // stays 0. Header and footer text (0x63) has them and is skipped as well; numbering (0x4B)
    // lacks 0x20 and is copied.
    if ((flags & TB_CAPTION_LABEL_MARK) == TB_CAPTION_LABEL_MARK)
        return after;
    MEMHANDLE nb = mem_h_alloc(mem_h_type(block), length);
    if (!nb) {
        *error = 2;
        return after;
    }
    uint8_t *src = mem_lock(block, 1);
    if (!src) {
        mem_h_free(nb);
        *error = 1;
        return after;
    }
    uint8_t *dst = mem_lock(nb, 1);
    if (!dst) {
        mem_lock(block, 0);
        mem_h_free(nb);
        *error = 1;
        return after;
    }
    uint16_t n = mem_h_size(block);
    // Copies the smaller of the two sizes, so a short length truncates the text and a long one
    // does not read past the source.
    memcpy(dst, src, n < length ? n : length);
    mem_lock(nb, 0);
    mem_lock(block, 0);
    mem_h_set_flags(nb, flags);
    // With after 0 the copy stays unlinked and can begin a new chain.
    if (after)
        mem_h_link_after(after, nb);
    *out = nb;
    return nb;
}

MEMHANDLE txt_copy_chain(MEMHANDLE block, int *error) {
    *error = 0;
    MEMHANDLE head = 0, last = 0;
    MEMHANDLE src_rec = 0, new_rec = 0, src_end = 0, new_end = 0;
    for (unsigned guard = 0; block && guard < 65536u; guard++) {
        MEMHANDLE copy;
        // For a skipped block last comes back unchanged, so the next copy is linked behind the
        // last real one. On an error the loop ends and the part copied so far is still answered,
        // leaving it to the caller.
        last = txt_copy_block(last, block, mem_h_size(block), &copy, error);
        if (*error)
            break;
        if (copy) {
            if (!head)
                head = copy;
            uint16_t f = mem_h_flags(block);
            if (f & (TB_TABLE_A | TB_TABLE_B)) {
                if (mem_h_type(block) == 0 && !(f & TB_INDEXED)) {
                    src_rec = block;
                    new_rec = copy;
                } else if (mem_h_type(block) == 3) {
                    src_end = block;
                    new_end = copy;
                }
            }
        }
        block = mem_h_next(block);
    }
    // Copied table rows point at the copied record and end blocks.
    if (new_rec || new_end) {
        // This needs a pass of its own: the end block follows every row of its table, so its copy
        // does not exist yet while the rows are copied.
        MEMHANDLE b = head;
        for (unsigned guard = 0; b && guard < 65536u; guard++) {
            if (para_is_indexed(b)) {
                uint16_t size = mem_h_size(b);
                uint8_t *d = mem_lock(b, 1);
                if (d && size >= PARAINDEX_BYTES) {
                    PARAINDEX *h = reinterpret_cast<PARAINDEX *>(d);
                    if (new_rec && h->table_rec == src_rec)
                        h->table_rec = new_rec;
                    if (new_end && h->table_end == src_end)
                        h->table_end = new_end;
                }
                if (d)
                    mem_lock(b, 0);
            }
            b = mem_h_next(b);
        }
    }
    return head;
}

// Copies geometry, attributes and, on request, the drawings, but not kind, flags, text or file.
// The attributes go over byte for byte, including handles such as the caption definition, which
// the caller has to replace if the copy is to have its own.
void frame_copy_record(NEARPTR dst, NEARPTR src, int with_drawings) {
    FRAMEREC *d = frame_host(dst), *s = frame_host(src);
    FRAMEATTR *da = frame_attr(dst), *sa = frame_attr(src);
    if (!d || !s || !da || !sa)
        return;
    d->x = s->x;
    d->y = s->y;
    d->w = s->w;
    d->h = s->h;
    d->saved_y = s->saved_y;
    memcpy(da, sa, FRAMEATTR_BYTES);
    if (!with_drawings || !s->drawings)
        return;
    uint16_t n = mem_far_size(s->drawings);
    FARPTR owner = near_far((NEARPTR)(dst + offsetof(FRAMEREC, drawings)));
    FARPTR blk = n ? mem_far_alloc(owner, n) : 0;
    // Both pointers are looked up again because far memory was allocated in between.
    d = frame_host(dst);
    s = frame_host(src);
    uint8_t *to = blk ? far_host(blk, n) : nullptr;
    uint8_t *from = far_host(s->drawings, n);
    if (to && from) {
        memcpy(to, from, n);
        d->drawings = blk;
    } else {
        if (blk)
            mem_far_free(blk);
        // When the drawings cannot be copied, the object count is cleared as well, so the new
        // frame does not claim objects it has no memory for.
        d->drawings = 0;
        frame_attr(dst)->object_count = 0;
    }
}

// Makes an independent copy: the file entry is shared, while drawings, caption text and caption
// definition are duplicated. Repeating and temporary frames are refused with an alert. The copy is
// either a new frame of the current page or a loose record from the pool.
NEARPTR frame_duplicate(int on_page, NEARPTR *sel_list, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    if ((f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) || (f->kind & FK_TEMPORARY)) {
        alert_msg(1, MSG_CANNOT_DUPLICATE);
        return 0;
    }
    NEARPTR nf;
    if (on_page) {
        nf = frame_new_on_page(cur_page);
    } else {
        nf = pool_take_box();
        frame_init_empty(nf);
    }
    if (!nf)
        return 0;
    frame_copy_record(nf, frame, 1);
    f = frame_host(frame);
    FRAMEREC *n = frame_host(nf);
    n->kind = f->kind;
    n->picture = f->picture;
    n->flags = f->flags;
    // The copy of an inline-anchored frame becomes an ordinary one that text runs around. Other
    // frames keep their run-around setting.
    if (f->flags & FF_INLINE_ANCHOR)
        n->flags &= (uint16_t) ~(FF_NO_RUNAROUND | FF_INLINE_ANCHOR);
    n->file_entry = f->file_entry;
    // Lines and areas belong to the source; sharing the handles would free them twice. The copy
    // gets its own when it is next built and composed.
    n->lines = 0;
    n->columns = 0;
    n->text = 0;
    FRAMEATTR *na = frame_attr(nf);
    na->start_para = 0;
    na->end_para = 0;
    // The attribute copy brought over the source's handle. It is cleared first, so the copy has no
    // definition unless its own is made below.
    na->caption_def = 0;

    // Only captions take their text along; a copy of another kind of frame starts without text.
    if ((f->kind & FK_KIND_MASK) == FK_CAPTION && f->text) {
        int err;
        MEMHANDLE t = txt_copy_chain(f->text, &err);
        frame_host(nf)->text = t;
    }
    FRAMEATTR *sa = frame_attr(frame);
    CAPDEF *sdef = sa ? capdef_host(sa->caption_def) : nullptr;
    if (sdef) {
        NEARPTR def = pool_take_b();
        CAPDEF *ndef = capdef_host(def);
        sdef = capdef_host(frame_attr(frame)->caption_def);
        // The new definition has a label block of its own, so the label's bytes are copied rather
        // than its pointer. Without a new record the copy simply stays without a definition.
        if (ndef && sdef) {
            ndef->flags = sdef->flags;
            uint8_t *from = far_host(sdef->label_def, 84);
            uint8_t *to = far_host(ndef->label_def, 84);
            if (from && to)
                memcpy(to, from, 84);
            frame_attr(nf)->caption_def = def;
        }
    }
    NEARPTR owner = frame_text_owner(nf);
    const MDLHOST *h = mdl_host();
    // A copied caption that already has an owner is left out of the selection, because the owner
    // stands for the pair.
    if (owner == nf && h->sel_add)
        h->sel_add(h->ctx, sel_list, nf);
    return nf;
}
