// Dragging and sizing frames and drawing objects: handles, the proportional
// resize of the selection, snapping to column edges and grids, the
// constraints of drawing shapes, panning a picture inside its frame, and the
// display options of the View menu.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "bindings/aes.h"
#include "compose/driver.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "lmwinlib/input.h"
#include "lmwinlib/scroll.h"
#include "model/page.h"
#include "render/draw.h"
#include "render/map.h"
#include "render/view.h"

// Turns a mouse press on the selection into moved, sized or panned frames and drawing objects.
// frame_drag picks a mode with frame_hit_handle, lets ed_move_frames run the drag, then reduces
// the result to a shift plus scale ratios, which frame_apply_drag applies to the selected items
// through frame_for_each_selected. frame_drag_step uses the same arithmetic to draw an outline
// without storing it. Mode, flags and object kind travel in g_drag, the ratios in g_scale and the
// grid in g_snap, so these must be set before the helpers that read them. The last functions
// switch display options and picture visibility.
DRAGSTATE g_drag;
// Rebuilt by frame_snap_rect on each call, so values set from outside do not survive into the next
// snap there.
SNAPSTATE g_snap;
// Index 0 holds widths and index 1 heights. frame_scale_rects fills it and rect_apply_delta reads
// it.
SCALESTATE g_scale;
// Optional hooks: both track_release and invalidate are tested for null before they are called.
DRAGHOST g_drag_host;

namespace {

// A column edge snaps only within a quarter inch.
const int32_t kColumnSnapReach = 300;
const int16_t kMaxFrameHandle = 75;
const uint16_t kRubberPattern = 0xF0F0;
// Bounds each walk of a selection list, so a list that loops back on itself still ends.
const int kSelectionWalkMax = 1024;

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// coordinate.
int16_t clamp16(int32_t v) {
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Zero counts as positive, so a product of two signs is 1 or -1 and cannot wipe out an extent.
int sign_of(int32_t v) {
    return v < 0 ? -1 : 1;
}

SELENTRY *entry(NEARPTR e) {
    return e ? reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY))) : nullptr;
}

NEARPTR page_frame(void) {
    const PAGEREC *p = page_host(cur_page);
    return p ? p->page_frame : 0;
}

MDLRECT frame_rect_of(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    return f ? MDLRECT{f->x, f->y, f->w, f->h} : MDLRECT{0, 0, 0, 0};
}

// The box of a drawing object in page units; 0 when there is none.
int object_rect(NEARPTR frame, NEARPTR object, MDLRECT *out) {
    const FRAMEREC *f = frame_host(frame);
    if (!f || !f->drawings)
        return 0;
    uint16_t size = mem_far_size(f->drawings);
    // The store is read only when it is at least as long as its header; a shorter one is treated
    // as having no objects.
    const uint8_t *store = size >= GOBJ_STORE_HEAD ? far_host(f->drawings, size) : nullptr;
    int16_t box[4];
    int kind = store ? gobj_box_of(0, store, size, object, f->x, f->y, box) : 0;
    if (!kind)
        return 0;
    *out = MDLRECT{box[0], box[1], box[2], box[3]};
    return kind;
}

bool picture_kind(const FRAMEREC *f) {
    int k = f->kind & FK_KIND_MASK;
    return k == FK_LINE_ART || k == FK_IMAGE || k == FK_OLE || k == FK_DCS;
}

// Returns the button state, 0 once released. A hook replaces the real mouse completely, and the
// follow argument matters to the hook alone.
int16_t track(int16_t follow) {
    if (g_drag_host.track_release)
        return g_drag_host.track_release(follow);
    int16_t buttons = 0;
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    return buttons;
}

// Snaps the left or right edge of a frame to the nearest column edge.
void column_snap(MDLRECT *r, const MDLRECT *cols, int n) {
    const int mode = g_drag.mode;
    const bool left_moves = mode == DRAG_TOP_LEFT || mode == DRAG_BOTTOM_LEFT || mode == DRAG_MOVE;
    const bool right_moves = mode == DRAG_TOP_RIGHT || mode == DRAG_BOTTOM_RIGHT || mode == DRAG_MOVE;
    if (g_drag.height_only || n <= 0)
        return;
    bool snapped = false;
    if (left_moves) {
        int k = 0;
        // Finds the last column starting at or left of the frame, then compares it with the next
        // one. With columns at 1000 and 4000 and the frame at 1200, the first is nearer and the
        // shift is -200.
        while (k + 1 < n && cols[k + 1].x <= r->x)
            k++;
        int32_t to = cols[k].x;
        if (k + 1 < n && std::abs(cols[k + 1].x - r->x) < std::abs(to - r->x))
            to = cols[k + 1].x;
        int32_t d = to - r->x;
        if (d != 0 && std::abs(d) < kColumnSnapReach) {
            // Sizing from the left moves x by d and takes d off the width, so the right edge
            // holds: a shift of -200 widens the frame by 200.
            if (mode != DRAG_MOVE)
                r->w = clamp16(r->w - d);
            r->x = clamp16(to);
            snapped = true;
        }
    }
    // In a move both edges are candidates. Once the left edge has snapped, the right one is left
    // alone, or it would pull the frame off the column it just reached.
    if (right_moves && !snapped) {
        int32_t right = (int32_t)r->x + r->w;
        int k = n - 1;
        // Stops at the leftmost column whose right edge reaches the frame's right edge, or at the
        // last column. The column before it is then the only other candidate for nearest.
        while (k > 0 && (int32_t)cols[k - 1].x + cols[k - 1].w >= right)
            k--;
        int32_t to = (int32_t)cols[k].x + cols[k].w;
        if (k > 0) {
            int32_t prev = (int32_t)cols[k - 1].x + cols[k - 1].w;
            if (std::abs(prev - right) < std::abs(to - right))
                to = prev;
        }
        int32_t d = to - right;
        if (d != 0 && std::abs(d) < kColumnSnapReach) {
            if (mode == DRAG_MOVE)
                r->x = clamp16(r->x + d);
            else
                r->w = clamp16(r->w + d);
        }
    }
    if (r->w < 1)
        r->w = 1;
}

// The rectangle of a selection entry: the object's box, or the frame's.
bool entry_rect(NEARPTR frame, NEARPTR object, MDLRECT *out) {
    if (object && object != frame)
        return object_rect(frame, object, out) != 0;
    if (!frame_host(frame))
        return false;
    *out = frame_rect_of(frame);
    return true;
}

} // namespace

// Both conditions are needed: graphic mode with no object selected still counts as working on
// frames. The answer decides which selection list, handle size and snapping rules the rest of the
// code uses.
int ed_editing_object(void) {
    return ed_mode == EDITMODE_GRAPHIC && g_model.sel_gobjs != 0;
}

int frame_true(void) {
    return 1;
}

void frame_noop(void) {}

int abs_less(int32_t a, int32_t b) {
    return std::abs(a) < std::abs(b);
}

// Calls fn for the frame in g_drag.only if that is set, else for each entry of the active list.
// The entries' frames carry FK_MARKED during the calls, and the drag callbacks skip a frame
// without it. The first argument of fn tells whether the frame is the page frame; for frames the
// object argument repeats the frame.
void frame_for_each_selected(int hide_mouse, void (*fn)(int, NEARPTR, NEARPTR, void *), void *data) {
    const bool objects = ed_editing_object();
    const NEARPTR pf = page_frame();
    // 256 hides the mouse pointer and 257 shows it again. The two calls must stay paired, so no
    // path may return between them.
    if (hide_mouse)
        graf_mouse(256, nullptr);
    if (g_drag.only) {
        FRAMEREC *f = frame_host(g_drag.only);
        if (f) {
            f->kind = (uint8_t)(f->kind | FK_MARKED);
            fn(g_drag.only == pf, g_drag.only, g_drag.only, data);
            // The record is looked up again after fn, and the mark is cleared only if the frame
            // still exists.
            if ((f = frame_host(g_drag.only)))
                f->kind = (uint8_t)(f->kind & ~FK_MARKED);
        }
    } else {
        const NEARPTR list = objects ? g_model.sel_gobjs : g_model.sel_frames;
        int n = 0;
        // Marking is a pass of its own, so when fn handles the first entry it already sees the
        // marks on all the others that the walk reaches.
        for (NEARPTR e = list; e && n < kSelectionWalkMax; e = entry(e)->next, n++)
            if (FRAMEREC *f = frame_host(entry(e)->frame))
                f->kind = (uint8_t)(f->kind | FK_MARKED);
        n = 0;
        // The link to the next entry is read after fn returns, so fn must not remove the current
        // entry from the list.
        for (NEARPTR e = list; e && n < kSelectionWalkMax; e = entry(e)->next, n++) {
            const SELENTRY s = *entry(e);
            const bool is_page = s.frame == pf;
            // While a drag runs the page frame itself stays where it is;
            // the objects it carries move.
            if (is_page && g_drag.running && !objects)
                continue;
            fn(is_page, s.frame, objects ? s.object : s.frame, data);
        }
        n = 0;
        for (NEARPTR e = list; e && n < kSelectionWalkMax; e = entry(e)->next, n++)
            if (FRAMEREC *f = frame_host(entry(e)->frame))
                f->kind = (uint8_t)(f->kind & ~FK_MARKED);
    }
    if (hide_mouse)
        graf_mouse(257, nullptr);
}

// Builds the bounding box of the selection. It returns 0 and leaves the output alone when nothing
// contributes, which frame_drag relies on to keep its preset rectangle.
int ed_selection_rect(MDLRECT *out) {
    struct Union {
        // The limits start inside out, so the first rectangle replaces all four. The callback is a
        // plain function pointer, hence the struct passed through the data argument.
        int32_t x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
        bool any = false;
    } u;
    const bool saved = g_drag.running;
    // Set for the walk so that a selected page frame is left out of the box, then put back,
    // because a real drag may be under way.
    g_drag.running = 1;
    frame_for_each_selected(
        0,
        [](int, NEARPTR frame, NEARPTR object, void *data) {
            Union *u = static_cast<Union *>(data);
            MDLRECT r;
            if (!entry_rect(frame, object, &r))
                return;
            // A line object can have a negative extent, so the edges are ordered before they are
            // compared.
            int32_t x1 = std::min<int32_t>(r.x, r.x + r.w), x2 = std::max<int32_t>(r.x, r.x + r.w);
            int32_t y1 = std::min<int32_t>(r.y, r.y + r.h), y2 = std::max<int32_t>(r.y, r.y + r.h);
            u->x1 = std::min(u->x1, x1);
            u->y1 = std::min(u->y1, y1);
            u->x2 = std::max(u->x2, x2);
            u->y2 = std::max(u->y2, y2);
            u->any = true;
        },
        &u);
    g_drag.running = saved;
    if (!u.any)
        return 0;
    *out = MDLRECT{clamp16(u.x1), clamp16(u.y1), clamp16(u.x2 - u.x1), clamp16(u.y2 - u.y1)};
    return 1;
}

// ---- Handles ----

int16_t frame_handle_size(void) {
    if (ed_editing_object()) {
        if (g_drag.object_kind == GOBJ_BOXTEXT && g_model.min_line_spacing != 0xFFFF)
            return (int16_t)std::max(1, g_model.min_line_spacing / 8);
        if (g_drag.object_kind == GOBJ_KIND_LINE)
            return std::max<int16_t>(1, g_view.handle_size);
        return 1;
    }
    return (int16_t)std::clamp<int32_t>(g_model.line_snap, 1, kMaxFrameHandle);
}

// Returns the handle's index, or -1 for none. Indices 0 to 3 are the corners clockwise from the
// top left, 4 to 7 the side middles clockwise from the top. Corners are tested first and win where
// squares overlap.
int frame_handle_at(const MDLRECT *r, int16_t x, int16_t y, int16_t size, int object, int line) {
    if (size < 1)
        size = 1;
    int32_t rx = r->x, ry = r->y, rw = r->w, rh = r->h;
    // A line keeps its signs, so index 0 stays at its starting point and index 2 at its end
    // whichever way it runs. Other shapes are turned to positive extents first.
    if (!line) {
        if (rw < 0)
            rx += rw, rw = -rw;
        if (rh < 0)
            ry += rh, rh = -rh;
    }
    // The top-left corner of each square.
    int32_t sx[8], sy[8];
    // Object squares are centred on the outline, frame squares lie inside it. With size 10, x 100
    // and width 200, the left and right squares start at 95 and 295 for an object, at 100 and 290
    // for a frame.
    if (object) {
        const int32_t half = size / 2;
        const int32_t l = rx - half, t = ry - half, rgt = rx + rw - half, b = ry + rh - half;
        const int32_t mx = rx + rw / 2 - half, my = ry + rh / 2 - half;
        const int32_t xs[8] = {l, rgt, rgt, l, mx, rgt, mx, l};
        const int32_t ys[8] = {t, t, b, b, t, my, b, my};
        std::copy(xs, xs + 8, sx);
        std::copy(ys, ys + 8, sy);
    } else {
        const int32_t l = rx, t = ry, rgt = rx + rw - size, b = ry + rh - size;
        const int32_t mx = rx + rw / 2 - size / 2, my = ry + rh / 2 - size / 2;
        const int32_t xs[8] = {l, rgt, rgt, l, mx, rgt, mx, l};
        const int32_t ys[8] = {t, t, b, b, t, my, b, my};
        std::copy(xs, xs + 8, sx);
        std::copy(ys, ys + 8, sy);
    }
    // Side handles exist only where the extent exceeds four handle sizes. At size 75 a frame 300
    // wide has no top or bottom middle handle, which leaves room to grab it for a move.
    const bool wide = std::abs(rw) > 4 * size, high = std::abs(rh) > 4 * size;
    for (int h = 0; h < 8; h++) {
        if (line && h != DRAG_TOP_LEFT && h != DRAG_BOTTOM_RIGHT)
            continue;
        if ((h == HANDLE_TOP_MIDDLE || h == HANDLE_BOTTOM_MIDDLE) && !wide)
            continue;
        if ((h == HANDLE_LEFT_MIDDLE || h == HANDLE_RIGHT_MIDDLE) && !high)
            continue;
        if (x >= sx[h] && x < sx[h] + size && y >= sy[h] && y < sy[h] + size)
            return h;
    }
    return -1;
}

// Stores the result in g_drag.mode as well as returning it, and sets the one-direction flags that
// snapping reads. The flags are cleared first, so a side handle from an earlier press cannot limit
// this one.
int16_t frame_hit_handle(int creating, int16_t x, int16_t y, const MDLRECT *r) {
    g_drag.width_only = g_drag.height_only = 0;
    if (creating) {
        g_drag.mode = DRAG_BOTTOM_RIGHT;
        return g_drag.mode;
    }
    const int16_t size = frame_handle_size();
    const bool object = ed_editing_object() != 0;
    int32_t x1 = std::min<int32_t>(r->x, r->x + r->w), x2 = std::max<int32_t>(r->x, r->x + r->w);
    int32_t y1 = std::min<int32_t>(r->y, r->y + r->h), y2 = std::max<int32_t>(r->y, r->y + r->h);
    // The margin of one handle size around the box lets the outer half of an object's centred
    // squares count as a hit.
    if (x < x1 - size || x >= x2 + size || y < y1 - size || y >= y2 + size) {
        g_drag.mode = DRAG_NONE;
        return g_drag.mode;
    }
    // Tested before the handles, so Alt on a frame's handle pans rather than sizes. For objects
    // Alt has another meaning: frame_drag turns it into the constrain flag.
    if (!object && (lmw_shift_state() & KEY_ALT)) {
        g_drag.mode = DRAG_PAN;
        return g_drag.mode;
    }
    int h = frame_handle_at(r, x, y, size, object, object && g_drag.object_kind == GOBJ_KIND_LINE);
    if (h < 0) {
        g_drag.mode = DRAG_MOVE;
    } else if (h >= HANDLE_TOP_MIDDLE) {
        // A side handle is expressed as a corner drag limited to one direction. Subtracting turns
        // top, right, bottom and left into the top-left, top-right, bottom-right and bottom-left
        // corners, each of which moves the wanted edge.
        if (h == HANDLE_TOP_MIDDLE || h == HANDLE_BOTTOM_MIDDLE)
            g_drag.height_only = 1;
        else
            g_drag.width_only = 1;
        g_drag.mode = (int16_t)(h - HANDLE_TOP_MIDDLE);
    } else {
        g_drag.mode = (int16_t)h;
    }
    return g_drag.mode;
}

// ---- Proportional resize ----

int16_t scale_extent(int16_t extent, int sign, int32_t new_size, int32_t old_size) {
    if (old_size == 0)
        return extent; // nothing to scale from
    // 64 bits are used because the product of the extent and a 32-bit size could overflow 32 bits.
    int64_t mag = std::abs((int32_t)extent);
    int64_t n = std::abs(new_size), o = std::abs(old_size);
    int64_t v = (mag * n + o / 2) / o;
    if (v < 1)
        v = 1;
    if (v > 32767)
        v = 32767;
    int32_t s = (extent < 0 ? -1 : 1) * (sign < 0 ? -1 : 1);
    return (int16_t)(s * v);
}

// The delta is not a plain difference: x and y are a shift, but w and h hold just 1 or -1, the
// latter when the extent changed sign. The sizes themselves go to g_scale. Widening from 200 to
// 400 yields w = 1 with the ratio 400 to 200.
void frame_scale_rects(const MDLRECT *old_rect, const MDLRECT *new_rect, MDLRECT *delta) {
    delta->x = clamp16((int32_t)new_rect->x - old_rect->x);
    delta->y = clamp16((int32_t)new_rect->y - old_rect->y);
    delta->w = (int16_t)(sign_of(new_rect->w) * sign_of(old_rect->w));
    delta->h = (int16_t)(sign_of(new_rect->h) * sign_of(old_rect->h));
    g_scale.new_size[0] = std::abs((int32_t)new_rect->w);
    g_scale.old_size[0] = std::abs((int32_t)old_rect->w);
    g_scale.new_size[1] = std::abs((int32_t)new_rect->h);
    g_scale.old_size[1] = std::abs((int32_t)old_rect->h);
}

// Needs frame_scale_rects to have run for the same delta, since the ratios come from g_scale. Each
// rectangle shifts by the same offset and scales its own size. The result tells whether the size
// changed; a pure move returns 0.
int rect_apply_delta(const MDLRECT *r, const MDLRECT *delta, MDLRECT *out) {
    MDLRECT o;
    o.x = clamp16((int32_t)r->x + delta->x);
    o.y = clamp16((int32_t)r->y + delta->y);
    o.w = scale_extent(r->w, delta->w, g_scale.new_size[0], g_scale.old_size[0]);
    o.h = scale_extent(r->h, delta->h, g_scale.new_size[1], g_scale.old_size[1]);
    // The far edges stay within 16 bits too.
    if (o.w > 0 && (int32_t)o.x + o.w > 32767)
        o.w = (int16_t)std::max(1, 32767 - o.x);
    if (o.h > 0 && (int32_t)o.y + o.h > 32767)
        o.h = (int16_t)std::max(1, 32767 - o.y);
    const int changed = o.w != r->w || o.h != r->h;
    *out = o;
    return changed;
}

// ---- Snapping ----

int16_t snap_value(int axis, int16_t value) {
    const int32_t grid = g_snap.grid[axis & 1];
    if (grid == 0)
        return value;
    const int32_t origin = g_snap.origin[axis & 1];
    return clamp16(origin + grid * ((value + grid / 2 - origin) / grid));
}

// Snaps the edge that the current mode moves, on axis 0 for x or 1 for y. A bottom-left drag, for
// example, moves the start on x but the end on y.
void snap_range(int axis, int16_t *start, int16_t *length) {
    axis &= 1;
    const int mode = g_drag.mode;
    if ((axis == 0 && g_drag.height_only) || (axis == 1 && g_drag.width_only))
        return; // that extent does not change
    const bool start_edge =
        mode == DRAG_MOVE || (axis == 0 ? (mode == DRAG_TOP_LEFT || mode == DRAG_BOTTOM_LEFT)
                                        : (mode == DRAG_TOP_LEFT || mode == DRAG_TOP_RIGHT));
    if (start_edge) {
        int16_t s = snap_value(axis, *start);
        // The length absorbs the shift so the far edge stays: start 130 and length 200 snapped to
        // 100 give length 230. A move keeps its length.
        if (mode != DRAG_MOVE)
            *length = clamp16((int32_t)*length + *start - s);
        *start = s;
    } else {
        // The last unit inside the range is snapped and 1 is added back, so with no grid the
        // length comes out unchanged. The page limit is applied after the snap, which could
        // otherwise push the edge off the page.
        int32_t end = snap_value(axis, clamp16((int32_t)*start + *length - 1)) + 1;
        if (g_snap.limit[axis] > 0)
            end = std::min<int32_t>(end, g_snap.limit[axis]);
        *length = clamp16(end - *start);
    }
    if (*length < 1)
        *length = 1;
}

// Acts on two opposite corner drags of objects, with g_drag.constrain set. Lines flatten to
// horizontal or vertical when one extent is under half the other, as 40 by 100 becomes width 1;
// steeper or flatter cases in between stay free. Other shapes become as wide as they are high,
// using the smaller extent.
void gobj_constrain(MDLRECT *r) {
    if (!ed_editing_object() || !g_drag.constrain)
        return;
    const int mode = g_drag.mode;
    if (mode != DRAG_BOTTOM_RIGHT && mode != DRAG_TOP_LEFT)
        return;
    const int32_t right = (int32_t)r->x + r->w, bottom = (int32_t)r->y + r->h;
    const int32_t aw = std::abs((int32_t)r->w), ah = std::abs((int32_t)r->h);
    if (g_drag.object_kind == GOBJ_KIND_LINE) {
        if (aw < ah / 2)
            r->w = 1;
        else if (ah < aw / 2)
            r->h = 1;
    } else {
        const int32_t m = std::min(aw, ah);
        r->w = (int16_t)(sign_of(r->w) * m);
        r->h = (int16_t)(sign_of(r->h) * m);
    }
    // From the top left the opposite corner is the anchor, so the origin is recomputed. A box at
    // 100,100 sized 80 by 50 becomes 50 by 50 at 130,100, with its far corner still at 180,150.
    if (mode == DRAG_TOP_LEFT) {
        r->x = clamp16(right - r->w);
        r->y = clamp16(bottom - r->h);
    }
}

// Objects snap to the grid of the frame holding the first selected object, on both axes. Frames
// snap vertically to text lines and horizontally to columns, each if its display option is on. The
// page frame is left as it is.
void frame_snap_rect(MDLRECT *r) {
    if (g_drag.page_frame)
        return;
    MDLRECT cols[FRAME_MAX_COLUMNS];
    const NEARPTR pf = page_frame();
    const int n = frame_host(pf) ? frame_column_rects(pf, cols) : 0;
    g_snap = SNAPSTATE{};
    g_snap.limit[0] = clamp16(rnd_map.page_w);
    g_snap.limit[1] = clamp16(rnd_map.page_h);
    const bool objects = ed_editing_object() != 0;
    bool by_columns = false;
    if (objects) {
        const SELENTRY *s = entry(g_model.sel_gobjs);
        const FRAMEREC *f = s ? frame_host(s->frame) : nullptr;
        const FRAMEATTR *a = s ? frame_attr(s->frame) : nullptr;
        if (f && a && (a->frame_flags & 0x0001)) {
            g_snap.origin[0] = f->x;
            g_snap.origin[1] = f->y;
            g_snap.grid[0] = a->grid_h;
            g_snap.grid[1] = a->grid_v;
        }
    } else {
        by_columns = (g_model.display_options & DOPT_COLUMN_SNAP) != 0;
        if (g_model.display_options & DOPT_LINE_SNAP) {
            // Lines are counted from the top of the first column, so frame edges line up with the
            // text rather than with the paper edge.
            g_snap.origin[1] = n > 0 ? cols[0].y : 0;
            g_snap.grid[1] = g_model.line_snap;
        }
    }
    // The constraint runs before the snap, so the grid has the final say on the extents.
    gobj_constrain(r);
    snap_range(1, &r->y, &r->h);
    if (objects)
        snap_range(0, &r->x, &r->w);
    if (by_columns)
        column_snap(r, cols, n);
}

// ---- The drag ----

namespace {

// The other frame of an owner and its caption, 0 when the frame has none.
NEARPTR caption_partner(NEARPTR frame) {
    const NEARPTR owner = frame_text_owner(frame);
    const NEARPTR caption = frame_caption_of(owner);
    if (!caption)
        return 0;
    return frame == caption ? owner : frame == owner ? caption : 0;
}

// Where the partner would go with the frame at r: the placement rules run
// on the two frames and every change is put back.
bool partner_rect(NEARPTR frame, NEARPTR partner, const MDLRECT *r, MDLRECT *out) {
    FRAMEREC *f = frame_host(frame), *p = frame_host(partner);
    FRAMEATTR *fa = frame_attr(frame), *pa = frame_attr(partner);
    if (!f || !p || !fa || !pa)
        return false;
    // The live records are changed for the trial, so both frames, their attributes and the two
    // globals are copied first. State that the placement rules alter beyond these is not put back
    // here.
    const FRAMEREC saved_f = *f, saved_p = *p;
    uint8_t saved_fa[FRAMEATTR_BYTES], saved_pa[FRAMEATTR_BYTES];
    std::memcpy(saved_fa, fa, FRAMEATTR_BYTES);
    std::memcpy(saved_pa, pa, FRAMEATTR_BYTES);
    const int16_t saved_page_no = cur_page_no;
    const int saved_changed = g_model.page_frame_changed;
    f->x = r->x;
    f->y = r->y;
    f->w = r->w;
    f->h = r->h;
    frame_geometry_changed(frame, r, r);
    // Read before the restore, which would overwrite the placement being asked for.
    p = frame_host(partner);
    *out = MDLRECT{p->x, p->y, p->w, p->h};
    *frame_host(frame) = saved_f;
    *p = saved_p;
    std::memcpy(frame_attr(frame), saved_fa, FRAMEATTR_BYTES);
    std::memcpy(frame_attr(partner), saved_pa, FRAMEATTR_BYTES);
    cur_page_no = saved_page_no;
    g_model.page_frame_changed = saved_changed;
    return true;
}

} // namespace

// Snaps a copy, so the outline shows where the item would land while the caller's rectangle keeps
// the raw mouse position.
void frame_rubber_update(NEARPTR frame, const MDLRECT *r) {
    MDLRECT s = *r;
    frame_snap_rect(&s);
    const bool objects = ed_editing_object() != 0;
    view_rubber_box(objects ? g_drag.object_kind : 0, &s, kRubberPattern);
    // A frame and its caption move together.
    MDLRECT other;
    const NEARPTR partner = objects ? 0 : caption_partner(frame);
    if (partner && partner_rect(frame, partner, &s, &other))
        view_rubber_box(0, &other, kRubberPattern);
}

// Callback for one step of the drag; data is the delta from frame_scale_rects. The outline is
// worked out from the stored rectangle each time, so rounding and snapping do not build up from
// step to step.
void frame_drag_step(int, NEARPTR frame, NEARPTR object, void *data) {
    const FRAMEREC *f = frame_host(frame);
    if (!f || !(f->kind & FK_MARKED))
        return;
    MDLRECT r, out;
    if (!entry_rect(frame, object, &r))
        return;
    rect_apply_delta(&r, static_cast<const MDLRECT *>(data), &out);
    frame_rubber_update(frame, &out);
}

// Callback that makes the drag permanent, using the same scaling and snapping as frame_drag_step
// so that the item lands on its outline.
void frame_apply_drag(int, NEARPTR frame, NEARPTR object, void *data) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !(f->kind & FK_MARKED))
        return;
    const MDLRECT *delta = static_cast<const MDLRECT *>(data);
    if (object && object != frame) {
        // A drawing object: its stored geometry takes the new box.
        MDLRECT r, out;
        int kind = object_rect(frame, object, &r);
        if (!kind)
            return;
        rect_apply_delta(&r, delta, &out);
        // Snapping comes before the geometry is converted, because the grid and page limits apply
        // to page positions.
        frame_snap_rect(&out);
        GOBJ *g = gobj_at(frame, object);
        if (!g)
            return;
        // Stored points are relative to the frame's top-left corner.
        const int16_t origin[4] = {f->x, f->y, 0, 0}, new_box[4] = {out.x, out.y, out.w, out.h};
        int16_t geom[4];
        std::memcpy(geom, reinterpret_cast<uint8_t *>(g) + offsetof(GOBJ, geom), sizeof geom);
        gobj_resize_delta(kind, origin, new_box, geom);
        std::memcpy(reinterpret_cast<uint8_t *>(g) + offsetof(GOBJ, geom), geom, sizeof geom);
        return;
    }
    const MDLRECT old = frame_rect_of(frame);
    MDLRECT out;
    const int resized = rect_apply_delta(&old, delta, &out);
    frame_snap_rect(&out);
    f = frame_host(frame);
    f->x = out.x;
    f->y = out.y;
    f->w = out.w;
    f->h = out.h;
    f->saved_y = out.y;
    // Snapping can change a size even when the scaling did not, so the final rectangle is compared
    // as well. Columns are rebuilt before the geometry change is announced with the old and new
    // boxes.
    if (resized || out.w != old.w || out.h != old.h)
        frame_recalc_columns(frame);
    frame_mark_recompose(frame);
    frame_geometry_changed(frame, &old, &out);
}

// Takes the press in view coordinates. Header and footer frames are refused, and g_drag is filled
// in before the hit test because handle size and line handling depend on the object kind.
void frame_drag(int16_t x, int16_t y, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f || (f->kind & FK_KIND_MASK) == FK_HEADER_FOOTER)
        return;
    const bool objects = ed_editing_object() != 0;
    g_drag.page_frame = frame == page_frame() ? 1 : 0;
    // A frame pressed on with nothing selected is dragged alone.
    g_drag.only = !objects && !g_model.sel_frames ? frame : 0;
    int16_t px = x, py = y;
    view_point_to_page(&px, &py);
    MDLRECT r = frame_rect_of(frame);
    g_drag.object_kind = 0;
    if (objects) {
        const SELENTRY *s = entry(g_model.sel_gobjs);
        int kind = s ? object_rect(s->frame, s->object, &r) : 0;
        g_drag.object_kind = (int16_t)kind;
    }
    g_drag.constrain = objects && (lmw_shift_state() & KEY_ALT) ? 1 : 0;
    const int16_t mode = frame_hit_handle(0, px, py, &r);
    if (mode == DRAG_NONE)
        return;
    const int marker_kind = objects ? EDITMODE_GRAPHIC : EDITMODE_FRAME;
    const NEARPTR list = objects ? g_model.sel_gobjs : g_model.sel_frames;
    // From here on the function must reach the matching call below, which draws the markers again
    // at the new place; an early return would leave them erased.
    ed_selection_markers(marker_kind, list); // erased: they are drawn in XOR
    if (mode == DRAG_PAN) {
        if (picture_kind(frame_host(frame)))
            frame_pan_picture(frame);
        else
            while (track(1)) {
            }
    } else {
        // Taken before the drag runs, while the records still hold their old geometry.
        drag_undo_save(mode == DRAG_MOVE ? (objects ? UNDO_OBJECT_MOVED : UNDO_FRAMES_MOVED)
                                         : (objects ? UNDO_OBJECT_SIZED : UNDO_FRAMES_SIZED));
        // For frames the starting box is that of the whole selection. If that has no box, as when
        // the page frame alone is selected, the pressed rectangle stays in use.
        MDLRECT start = r, out;
        if (!objects)
            ed_selection_rect(&start);
        const int16_t min = frame_handle_size();
        if (ed_move_frames(mode == DRAG_MOVE, min, min, &r, &out)) {
            MDLRECT delta;
            frame_scale_rects(&start, &out, &delta);
            frame_for_each_selected(1, frame_apply_drag, &delta);
            chp_mark_changed(frame);
            if (g_drag_host.invalidate)
                g_drag_host.invalidate();
        }
    }
    ed_selection_markers(marker_kind, list);
    g_drag = DRAGSTATE{};
}

// Makes a small square at the mouse, one text line on a side. It leaves the mode at bottom right,
// ready for sizing.
void frame_new_drag_init(MDLRECT *r) {
    int16_t y;
    int16_t x = view_mouse_page_pos(&y);
    const int16_t side = (int16_t)std::max<int32_t>(1, std::min<int32_t>(g_model.line_snap, 32767));
    *r = MDLRECT{x, y, side, side};
    const bool saved_page = g_drag.page_frame;
    g_drag.page_frame = 0;
    g_drag.width_only = g_drag.height_only = 0;
    // Snapping handles one corner per call, so the top left is settled first and the bottom right
    // second. The page frame flag is cleared meanwhile, since frame_snap_rect returns at once when
    // it is set.
    g_drag.mode = DRAG_TOP_LEFT;
    frame_snap_rect(r);
    g_drag.mode = DRAG_BOTTOM_RIGHT;
    frame_snap_rect(r);
    g_drag.page_frame = saved_page;
}

// Sizes a single frame from its bottom-right corner without a hit test. Setting only keeps the
// rest of the selection out of it, and g_drag is cleared afterwards so that this does not leak
// into the next drag.
void frame_start_resize(NEARPTR frame) {
    if (!frame_host(frame))
        return;
    g_drag = DRAGSTATE{};
    g_drag.mode = DRAG_BOTTOM_RIGHT;
    g_drag.only = frame;
    const MDLRECT start = frame_rect_of(frame);
    MDLRECT out;
    const int16_t min = frame_handle_size();
    if (ed_move_frames(0, min, min, &start, &out)) {
        MDLRECT delta;
        frame_scale_rects(&start, &out, &delta);
        frame_for_each_selected(1, frame_apply_drag, &delta);
        chp_mark_changed(frame);
        if (g_drag_host.invalidate)
            g_drag_host.invalidate();
    }
    g_drag = DRAGSTATE{};
}

// Returns 0 when there is no current page or no frame could be made. If the sizing is given up,
// the frame stays at its initial size and is still returned.
NEARPTR frame_new_at_mouse(void) {
    if (!cur_page || !page_host(cur_page))
        return 0;
    MDLRECT r;
    frame_new_drag_init(&r);
    NEARPTR frame = frame_new_on_page(cur_page);
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    f->x = r.x;
    f->y = r.y;
    f->w = r.w;
    f->h = r.h;
    f->saved_y = r.y;
    frame_init_empty(frame);
    f = frame_host(frame);
    // Just the kind bits are replaced; the other bits in the same byte are kept.
    f->kind = (uint8_t)((f->kind & ~FK_KIND_MASK) | FK_EMPTY);
    sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, frame, frame);
    frame_start_resize(frame);
    return frame;
}

// Changes the picture's offset while the frame stays still, and repaints the frame once at the
// end.
void frame_pan_picture(NEARPTR frame) {
    if (!frame_attr(frame))
        return;
    lmw_mouse_hold(1);
    const FRAMEATTR *a = frame_attr(frame);
    const int16_t start_x = (int16_t)a->pic_x, start_y = (int16_t)a->pic_y;
    int16_t my0;
    const int16_t mx0 = view_mouse_page_pos(&my0);
    const int saved = view_picture_drag_start(frame);
    // The position is handled before the buttons are tested, so the point of release still counts.
    // Attributes are fetched on each pass, and the loop ends if they are gone; the release and
    // mouse calls below run either way.
    for (;;) {
        const int16_t buttons = track(1);
        int16_t my;
        const int16_t mx = view_mouse_page_pos(&my);
        FRAMEATTR *w = frame_attr(frame);
        if (!w)
            break;
        // The offset runs against the mouse: from 100, a move from 500 to 450 gives 150. Measuring
        // from the press avoids accumulated error, and a negative offset is stored as its 16-bit
        // pattern.
        const uint16_t nx = (uint16_t)clamp16((int32_t)start_x + mx0 - mx);
        const uint16_t ny = (uint16_t)clamp16((int32_t)start_y + my0 - my);
        if (nx != w->pic_x || ny != w->pic_y) {
            w->pic_x = nx;
            w->pic_y = ny;
            if (saved)
                view_picture_drag_end(frame);
        }
        if (!buttons)
            break;
    }
    view_picture_drag_release();
    MDLRECT dev;
    const MDLRECT page = frame_rect_of(frame);
    view_rect_to_screen(&page, &dev);
    int16_t rect[4] = {dev.x, dev.y, dev.w, dev.h};
    view_paint_rect(rect);
    view_clip_all();
    chp_mark_changed(frame);
    lmw_mouse_hold(0);
}

// ---- Display options ----

uint16_t frame_kind_flag(int option, int *effect) {
    struct Option {
        uint16_t bit;
        int effect;
    };
    static const Option kOptions[8] = {
        {DOPT_LINE_SNAP, DOPT_EFFECT_NONE},       {DOPT_COLUMN_SNAP, DOPT_EFFECT_NONE},
        {DOPT_SHOW_MARKS, DOPT_EFFECT_REDRAW},    {0, DOPT_EFFECT_NONE}, // pictures: frame_toggle_picture
        {DOPT_COLUMN_GUIDES, DOPT_EFFECT_GUIDES}, {DOPT_REDRAW_ALL, DOPT_EFFECT_INVALIDATE},
        {DOPT_LOOSE_LINES, DOPT_EFFECT_REDRAW},   {DOPT_VIEW_MODE, DOPT_EFFECT_NONE},
    };
    if (effect)
        *effect = DOPT_EFFECT_NONE;
    if (option < 0 || option > 7)
        return 0;
    const Option &o = kOptions[option];
    g_model.display_options = (uint16_t)(g_model.display_options ^ o.bit);
    // The view keeps its own copy of this setting, which must follow each flip.
    if (o.bit == DOPT_COLUMN_GUIDES)
        g_view.column_guides = (g_model.display_options & DOPT_COLUMN_GUIDES) ? 1 : 0;
    if (effect)
        *effect = o.effect;
    return o.bit;
}

int frame_repeats(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    return f && (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) ? 1 : 0;
}

// The result and shows are both 1 when the current frame is a picture, and hidden then describes
// that frame. Otherwise the page frame's flag stands for the pictures as a whole.
int frame_picture_state(int *shows, int *hidden) {
    const FRAMEREC *f = frame_host(frame_current());
    if (f && picture_kind(f)) {
        *shows = 1;
        *hidden = (f->flags & FF_PICTURE_HIDDEN) ? 1 : 0;
        return 1;
    }
    const FRAMEREC *pf = frame_host(page_frame());
    *shows = 0;
    *hidden = pf && (pf->flags & FF_PICTURE_HIDDEN) ? 1 : 0;
    return 0;
}

namespace {

struct PictureToggle {
    bool hide;
    int changed;
};

// Reports true only for a real change, so a frame that is reached twice is counted once.
bool set_hidden(NEARPTR frame, bool hide) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return false;
    uint16_t flags =
        hide ? (uint16_t)(f->flags | FF_PICTURE_HIDDEN) : (uint16_t)(f->flags & ~FF_PICTURE_HIDDEN);
    if (flags == f->flags)
        return false;
    f->flags = flags;
    return true;
}

// Repaints a changed picture frame of the current page.
void repaint_frame(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    if (!f || !picture_kind(f) || g_view.ws == 0)
        return;
    MDLRECT dev;
    const MDLRECT page = frame_rect_of(frame);
    view_rect_to_screen(&page, &dev);
    int16_t rect[4] = {dev.x, dev.y, dev.w, dev.h};
    view_paint_rect(rect);
}

} // namespace

// Hides or shows pictures and returns how many frames changed. With a picture as current frame it
// covers the selected frames, otherwise all pages and the repeating frames. One target state is
// set everywhere rather than each flag flipped, so a mixed selection becomes uniform.
int frame_toggle_picture(void) {
    int shows, hidden;
    frame_picture_state(&shows, &hidden);
    const bool hide = !hidden;
    int changed = 0;
    const int kWalkMax = 4096;
    NEARPTR changed_here[64];
    int here = 0;
    auto note = [&](NEARPTR frame) {
        if (!set_hidden(frame, hide))
            return;
        changed++;
        if (here < 64)
            changed_here[here++] = frame;
    };
    if (shows) {
        int n = 0;
        for (NEARPTR e = g_model.sel_frames; e && n < kSelectionWalkMax; e = entry(e)->next, n++)
            note(entry(e)->frame);
    } else {
        int pages = 0;
        for (NEARPTR p = page_list; p && pages < kWalkMax; p = page_host(p)->next, pages++) {
            // Only the current page's frames are repainted.
            const bool current = p == cur_page;
            const int before = here;
            // The page frame's flag is set too, because frame_picture_state reads it to learn the
            // state for the next toggle. It is counted but not queued for repainting.
            if (set_hidden(page_host(p)->page_frame, hide))
                changed++;
            int n = 0;
            for (NEARPTR f = page_host(p)->frames; f && n < kWalkMax; f = frame_host(f)->next, n++)
                note(f);
            if (!current)
                here = before; // other pages are not on the screen
        }
        // Repeating frames come last and are noted whichever page they came from, so they are
        // repainted with the current page's frames.
        for (NEARPTR f : page_repeat_table)
            if (f)
                note(f);
    }
    // With two pages in view the frames are not repainted one by one; the whole view is
    // invalidated instead, if the hook is set.
    if (g_view.two_pages) {
        if (g_drag_host.invalidate)
            g_drag_host.invalidate();
    } else {
        for (int i = 0; i < here; i++)
            repaint_frame(changed_here[i]);
        if (here)
            view_clip_all();
    }
    return changed;
}
