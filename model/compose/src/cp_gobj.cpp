// Graphics objects of frames: the store operations, the page-level graphics
// frame, hit testing, reordering and new objects.
#include "compose/gobj.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/page.h"
#include "model/ptag.h"
#include "model/txtstream.h"
#include "render/draw.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Keeps the drawn objects of a frame as records in one store block, linked by 16-bit offsets, with
// the first and last offset in the block's head and 0 for none. gobj_add enlarges the block and
// links the record last, which is topmost; gobj_delete closes the gap; gobj_reorder only changes
// links. Whenever a record moves, the links, the graphics selection and the box-text frame naming
// it must follow. Store pointers have to be fetched again after calls that may replace the block.
// gobj_make joins these steps for a new object and gives a box text its text and frame.
#define FRAME_GUARD 4096u
#define SEL_GUARD 4096u

// Indexed by kind less GOBJ_BOXTEXT, so the rows must stay in the order of the kind values.
// gobj_make copies the six bytes to record bytes 14 to 19.
const uint8_t gobj_default_attr[5][6] = {
    {0, 1, 4, 0, 0, 0}, // box text
    {0, 1, 4, 0, 4, 1}, // line
    {0, 1, 4, 0, 4, 1}, // ellipse
    {0, 1, 4, 0, 4, 1}, // rectangle
    {0, 1, 4, 0, 4, 1}, // rounded rectangle
};

namespace {

// Gives the address of the frame's own drawings field as the block's owner. The allocator writes a
// new block's pointer there, which gobj_add has to allow for.
FARPTR store_owner(NEARPTR frame) {
    return near_far((NEARPTR)(frame + offsetof(FRAMEREC, drawings)));
}

bool drawable(uint8_t kind) {
    // Relies on the drawable kinds being consecutive numbers from box text to rounded rectangle.
    return kind >= GOBJ_BOXTEXT && kind <= GOBJ_ROUNDED;
}

// An offset above a removed stretch [object, object + len) moves down.
uint16_t lowered(uint16_t v, uint16_t object, uint16_t len) {
    // With a 24-byte record removed at 100, offset 160 becomes 136, while 60 and 100 itself stay
    // as they are. Zero links also pass unchanged.
    return v > object ? (uint16_t)(v - len) : v;
}

// Graphics selection entries of the frame that name objects above the
// removed record follow it down.
void lower_selection(NEARPTR frame, uint16_t object, uint16_t len) {
    // Compares the old offsets, so it must run exactly once for each removed record.
    NEARPTR e = g_model.sel_gobjs;
    for (unsigned guard = 0; e && guard < SEL_GUARD; guard++) {
        SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!s)
            break;
        if (s->frame == frame && s->object > object)
            s->object = (uint16_t)(s->object - len);
        e = s->next;
    }
}

// The frames of the page in list order (the page frame first).
std::vector<NEARPTR> page_frames(NEARPTR page) {
    std::vector<NEARPTR> out;
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && guard < FRAME_GUARD; guard++) {
        FRAMEREC *r = frame_host(f);
        if (!r)
            break;
        out.push_back(f);
        f = r->next;
    }
    return out;
}

// Squared distance of (px, py) from the segment (x1, y1)-(x2, y2).
int64_t segment_dist2(int64_t px, int64_t py, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t len2 = dx * dx + dy * dy;
    if (len2 == 0)
        return (px - x1) * (px - x1) + (py - y1) * (py - y1);
    // t is the projection on the segment, scaled by the squared length to avoid a division. For
    // the segment (0,0)-(10,0), the point (13,4) gives t 130 against a squared length of 100, so
    // the distance is taken to the far end: 9 + 16 = 25.
    int64_t t = (px - x1) * dx + (py - y1) * dy;
    if (t <= 0)
        return (px - x1) * (px - x1) + (py - y1) * (py - y1);
    if (t >= len2)
        return (px - x2) * (px - x2) + (py - y2) * (py - y2);
    // The perpendicular distance: cross product squared over the length.
    int64_t cross = (px - x1) * dy - (py - y1) * dx;
    // The square is formed in double because it can exceed 64 bits. For the segment (0,0)-(10,0)
    // and the point (4,3) the cross product is -30, and 900 / 100 gives 9.
    return (int64_t)((double)cross * (double)cross / (double)len2);
}

// Tries the objects of frame from the top (or below start) down to stop
// (exclusive, 0: to the first); the object hit or 0.
uint16_t hit_in_frame(NEARPTR frame, uint16_t from, uint16_t stop, int16_t x, int16_t y, int16_t handle) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    if (!store)
        return 0;
    // Starting from 0 asks for the last object of the list, which is drawn last and so lies on
    // top. The walk then follows the previous links downwards and ends at a record that does not
    // check out.
    uint16_t off = from ? gobj_store_prev(store, size, from) : gobj_store_prev(store, size, 0);
    for (unsigned steps = 0; off && off != stop && steps < GOBJ_WALK_STEPS; steps++) {
        if (!gobj_record_ok(store, size, off))
            break;
        if (gobj_point_hits(frame, off, x, y, handle))
            return off;
        off = rd16(store + off + 2);
    }
    return 0;
}

} // namespace

uint16_t gobj_template_size(uint8_t kind) {
    if (kind == GOBJ_BOXTEXT)
        return GOBJ_BOXTEXT_BYTES;
    return drawable(kind) ? GOBJ_SHAPE_BYTES : 0;
}

// Gives null when the frame has no store or its size is out of range. The size is written only on
// success, so callers set it to 0 beforehand.
uint8_t *gobj_store(NEARPTR frame, uint16_t *size) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !f->drawings)
        return nullptr;
    uint16_t n = mem_far_size(f->drawings);
    uint8_t *base = n >= GOBJ_STORE_HEAD && n <= GOBJ_STORE_MAX ? far_host(f->drawings, n) : nullptr;
    if (base && size)
        *size = n;
    return base;
}

int gobj_store_new(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    // An existing store is not replaced: the call fails instead, so its objects cannot be lost
    // here.
    if (!f || !frame_attr(frame) || f->drawings)
        return 0;
    FARPTR blk = mem_far_calloc(store_owner(frame), GOBJ_STORE_HEAD);
    // The frame is looked up again after the allocation. The zeroed block already is an empty
    // list, as both head words are 0.
    f = frame_host(frame);
    f->drawings = blk;
    if (!blk)
        return 0;
    frame_attr(frame)->object_count = 0;
    return 1;
}

void gobj_store_free(NEARPTR frame) {
    frame_free_objects(frame);
}

uint16_t gobj_add(NEARPTR frame, const void *templ, uint16_t size) {
    // The length byte counts 4-byte units: 1020 bytes at most.
    if (!frame_host(frame) || !frame_attr(frame) || !templ || size > GOBJ_REC_MAX)
        return 0;
    // Sizes round up to whole 4-byte units, so 22 becomes 24 and 24 stays. gobj_list depends on
    // this when it marks visited records by offset / 4.
    uint32_t bytes = ((uint32_t)size + 3u) & ~3u;
    if (bytes < GOBJ_REC_HEAD)
        bytes = GOBJ_REC_HEAD;
    int made = 0;
    if (!frame_host(frame)->drawings) {
        if (!gobj_store_new(frame))
            return 0;
        made = 1;
    }
    FARPTR old = frame_host(frame)->drawings;
    uint16_t old_size = mem_far_size(old);
    // The new record goes behind the old contents, so existing offsets stay valid. The size limit
    // is checked before allocating, and a store made just for this call is freed again on failure.
    uint32_t at = ((uint32_t)old_size + 3u) & ~3u;
    if (old_size < GOBJ_STORE_HEAD || old_size > GOBJ_STORE_MAX || at + bytes > GOBJ_STORE_MAX) {
        if (made)
            gobj_store_free(frame);
        return 0;
    }
    // The old store stays where it is while the new one is taken: the
    // allocation writes the new block into the frame's store pointer.
    mem_far_lock_count(old, 1);
    FARPTR blk = mem_far_alloc(store_owner(frame), at + bytes);
    mem_far_lock_count(old, -1);
    FRAMEREC *f = frame_host(frame);
    if (!blk) {
        // The failed allocation may have overwritten the frame's store pointer, so the old block
        // is put back and its objects remain.
        f->drawings = old;
        if (made)
            gobj_store_free(frame);
        return 0;
    }
    uint8_t *to = far_host(blk, at + bytes);
    const uint8_t *from = far_host(old, old_size);
    memset(to, 0, at + bytes);
    memcpy(to, from, old_size);
    mem_far_free(old);
    uint8_t *rec = to + at;
    memcpy(rec, templ, size < bytes ? size : bytes);
    // Links copied from the template are cleared, because gobj_link takes a record with links as
    // already linked. The length byte comes from the rounded size, not from the template.
    wr16(rec, 0);
    wr16(rec + 2, 0);
    rec[5] = (uint8_t)(bytes / 4);
    FRAMEATTR *a = frame_attr(frame);
    a->object_count = (uint16_t)(a->object_count + 1);
    gobj_link(frame, (uint16_t)at, 1);
    return (uint16_t)at;
}

void gobj_link(NEARPTR frame, uint16_t object, int at_end) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    if (!gobj_record_ok(store, size, object))
        return;
    uint16_t first = rd16(store), last = rd16(store + 2);
    if (first == object || last == object || rd16(store + object) || rd16(store + object + 2))
        return; // already linked
    uint16_t neighbour = at_end ? last : first;
    if (neighbour && !gobj_record_ok(store, size, neighbour))
        return;
    uint8_t *rec = store + object;
    // Word 0 of a record is the next offset and word 2 the previous one; the head words hold first
    // and last in the same places. Appending 52 after 28 sets previous of 52 to 28, next of 28 to
    // 52 and last to 52. In an empty list both head words become 52.
    if (at_end) {
        wr16(rec, 0);
        wr16(rec + 2, last);
        wr16(last ? store + last : store, object);
        wr16(store + 2, object);
    } else {
        wr16(rec, first);
        wr16(rec + 2, 0);
        wr16(first ? store + first + 2 : store + 2, object);
        wr16(store, object);
    }
}

void gobj_unlink(NEARPTR frame, uint16_t object) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    if (!gobj_record_ok(store, size, object))
        return;
    uint8_t *rec = store + object;
    uint16_t next = rd16(rec), prev = rd16(rec + 2);
    // An object without a neighbour on a side must be the list's end there.
    if ((!prev && rd16(store) != object) || (!next && rd16(store + 2) != object))
        return;
    // Both neighbours are checked before anything is written, so a damaged list is left exactly as
    // it was.
    if ((prev && !gobj_record_ok(store, size, prev)) || (next && !gobj_record_ok(store, size, next)))
        return;
    // Where a neighbour is missing, the head word takes its place. Taking 28 out of the list 28,
    // 52 makes 52 the first object and its previous link 0. The record's own links are then
    // zeroed, so that gobj_link will accept it again.
    wr16(prev ? store + prev : store, next);
    wr16(next ? store + next + 2 : store + 2, prev);
    wr16(rec, 0);
    wr16(rec + 2, 0);
}

// Gives 0 only when the frame has no usable store; an offset that names no record, or a record
// that cannot be unlinked, still gives 1. Removing the last object can free the frame itself, so
// callers must not go on using a drawing frame without checking.
int gobj_delete(NEARPTR frame, uint16_t object) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    if (!store)
        return 0;
    uint16_t len = gobj_record_bytes(store, size, object);
    if (!len)
        return 1;
    // A box text still showing its text takes it along.
    GOBJ *o = store[object + 4] == GOBJ_BOXTEXT ? gobj_at(frame, object) : nullptr;
    if (o) {
        if (o->frame && frame_is_boxtext(o->frame))
            boxtext_frame_drop(o->frame);
        // The record is looked up again once its frame is dropped. Its text and frame fields are
        // zeroed before the chain is freed, so it does not name text that is gone.
        o = gobj_at(frame, object);
        MEMHANDLE text = o ? o->text : 0;
        if (o)
            o->text = o->frame = 0;
        if (text)
            txt_free_chain(text);
    }
    gobj_unlink(frame, object);
    store = gobj_store(frame, &size);
    // Links that could not be undone leave the record where it is.
    if (!store || rd16(store) == object || rd16(store + 2) == object || rd16(store + object) ||
        rd16(store + object + 2))
        return 1;
    // With a size of 76 and a 24-byte record removed at 28, the 24 bytes from 52 on move down to
    // 28 and the new size is 52.
    memmove(store + object, store + object + len, size - object - len);
    uint16_t new_size = (uint16_t)(size - len);
    wr16(store, lowered(rd16(store), object, len));
    wr16(store + 2, lowered(rd16(store + 2), object, len));
    uint16_t off = rd16(store);
    // The head words are lowered first, so the walk runs on new offsets, while the links it reads
    // inside the records are still old ones and are lowered on the way.
    for (unsigned steps = 0; off && steps < GOBJ_WALK_STEPS; steps++) {
        if (!gobj_record_ok(store, new_size, off))
            break;
        uint8_t *rec = store + off;
        uint16_t next = lowered(rd16(rec), object, len);
        wr16(rec, next);
        wr16(rec + 2, lowered(rd16(rec + 2), object, len));
        // The box-text frame of a moved box text names its new place.
        if (rec[4] == GOBJ_BOXTEXT && off >= object) {
            // The box-text frame's attributes hold the owning frame in grid_v and the object's
            // offset in grid_h. Here off is the new place and off + len the old one, so only a
            // frame that really names this object is changed.
            FRAMEATTR *ta = frame_attr(rd16(rec + 22));
            if (ta && ta->grid_v == frame && ta->grid_h == off + len)
                ta->grid_h = off;
        }
        off = next;
    }
    lower_selection(frame, object, len);
    mem_far_realloc(frame_host(frame)->drawings, new_size);
    FRAMEATTR *a = frame_attr(frame);
    if (a->object_count)
        a->object_count = (uint16_t)(a->object_count - 1);
    // The store is kept while objects are counted and bytes remain beyond the head; otherwise it
    // is given back.
    if (a->object_count && new_size > GOBJ_STORE_HEAD)
        return 1;
    gobj_store_free(frame);
    FRAMEREC *f = frame_host(frame);
    // A drawing frame left without objects goes with its store, unless it is the page's own page
    // frame.
    if ((f->kind & FK_KIND_MASK) == FK_DRAWING) {
        NEARPTR page = gobj_page_of_frame(frame);
        if (page && page_host(page)->page_frame != frame) {
            page_remove_frame(page, frame);
            frame_free(frame);
        }
    }
    return 1;
}

// Places the records in the block in the order of objects; the drawing order in the links does not
// change. The array must name every record exactly once: the count, repeated offsets and the total
// size are all checked before anything is written, so a result of 0 means nothing has changed.
int gobj_store_arrange(NEARPTR frame, const uint16_t *objects, int n) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    if (!store || n <= 0 || gobj_store_check(store, size) != n)
        return 0;
    // Old and new offset of each record; the records fill the store.
    std::vector<std::pair<uint16_t, uint16_t>> moved;
    // Each record follows the one before it without a gap. Given a 32-byte record and then a
    // 24-byte one, the first lands at GOBJ_STORE_HEAD and the second 32 bytes further on.
    uint32_t at = GOBJ_STORE_HEAD;
    for (int i = 0; i < n; i++) {
        const uint16_t len = gobj_record_bytes(store, size, objects[i]);
        for (const auto &m : moved)
            if (m.first == objects[i])
                return 0;
        if (!len || at + len > size)
            return 0;
        moved.push_back({objects[i], (uint16_t)at});
        at += len;
    }
    if (at != size)
        return 0;
    // Offsets that are not in the table, such as the 0 that ends a list, come back unchanged.
    auto moved_to = [&](uint16_t v) {
        for (const auto &m : moved)
            if (m.first == v)
                return m.second;
        return v;
    };
    // The new layout is built in a separate buffer, since records moved in place could overwrite
    // ones not yet copied. The size stays the same, so the block is not reallocated.
    std::vector<uint8_t> laid(size, 0);
    wr16(laid.data(), moved_to(rd16(store)));
    wr16(laid.data() + 2, moved_to(rd16(store + 2)));
    for (const auto &m : moved) {
        const uint16_t len = gobj_record_bytes(store, size, m.first);
        uint8_t *rec = laid.data() + m.second;
        memcpy(rec, store + m.first, len);
        wr16(rec, moved_to(rd16(rec)));
        wr16(rec + 2, moved_to(rd16(rec + 2)));
        // The box-text frame of a moved box text names its new place.
        if (rec[4] == GOBJ_BOXTEXT) {
            FRAMEATTR *ta = frame_attr(rd16(rec + 22));
            if (ta && ta->grid_v == frame && ta->grid_h == m.first)
                ta->grid_h = m.second;
        }
    }
    memcpy(store, laid.data(), size);
    NEARPTR e = g_model.sel_gobjs;
    for (unsigned guard = 0; e && guard < SEL_GUARD; guard++) {
        SELENTRY *sel = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!sel)
            break;
        // Selection entries are translated through the same table, so the same objects stay
        // selected.
        if (sel->frame == frame)
            sel->object = moved_to(sel->object);
        e = sel->next;
    }
    return 1;
}

// Writes the offsets in drawing order, bottom to top, and returns how many there are, at most max.
int gobj_list(NEARPTR frame, uint16_t *out, int max) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    int n = 0;
    // A damaged list that comes back to an object ends there.
    std::vector<bool> seen(size / 4u + 1u, false);
    uint16_t off = gobj_store_next(store, size, 0);
    for (unsigned steps = 0; off && n < max && steps < GOBJ_WALK_STEPS; steps++) {
        if (!gobj_record_ok(store, size, off) || seen[off / 4u])
            break;
        seen[off / 4u] = true;
        out[n++] = off;
        off = rd16(store + off);
    }
    return n;
}

int gobj_delete_marked(NEARPTR frame) {
    std::vector<uint16_t> all(GOBJ_WALK_STEPS);
    int n = gobj_list(frame, all.data(), (int)all.size());
    std::vector<uint16_t> marked;
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    // Without a store the list is empty and n is 0, so the null store pointer is not read.
    for (int i = 0; i < n; i++)
        if (store[all[i] + 4] == GOBJ_DELETED)
            marked.push_back(all[i]);
    // From the highest offset down, so that the others stay where they are.
    std::sort(marked.begin(), marked.end());
    for (size_t i = marked.size(); i-- > 0;)
        gobj_delete(frame, marked[i]);
    return (int)marked.size();
}

NEARPTR gobj_page_frame_of(NEARPTR page, int create) {
    PAGEREC *p = page_host(page);
    if (!p)
        return 0;
    NEARPTR f = p->frames;
    for (unsigned guard = 0; f && guard < FRAME_GUARD; guard++) {
        FRAMEREC *r = frame_host(f);
        if (!r)
            break;
        // FK_TEMPORARY is part of the comparison, so a temporary drawing frame does not match, and
        // the page frame is passed over even if it is a drawing.
        if (f != p->page_frame && (r->kind & (FK_KIND_MASK | FK_TEMPORARY)) == FK_DRAWING)
            return f;
        f = r->next;
    }
    if (!create)
        return 0;
    NEARPTR frame = frame_new_on_page(page);
    FRAMEREC *r = frame_host(frame);
    if (!r)
        return 0;
    r->kind = FK_DRAWING;
    // At position 0,0 the objects' frame-relative coordinates equal page coordinates. The frame
    // itself covers no area.
    r->x = r->y = r->w = r->h = 0;
    r->saved_y = 0;
    return frame;
}

NEARPTR gobj_page_frame(void) {
    return gobj_page_frame_of(cur_page, 1);
}

NEARPTR gobj_page_of_frame(NEARPTR frame) {
    NEARPTR page = page_list;
    for (unsigned guard = 0; page && guard < FRAME_GUARD; guard++) {
        PAGEREC *p = page_host(page);
        if (!p)
            break;
        if (p->page_frame == frame)
            return page;
        NEARPTR f = p->frames;
        for (unsigned g = 0; f && g < FRAME_GUARD; g++) {
            if (f == frame)
                return page;
            FRAMEREC *r = frame_host(f);
            if (!r)
                break;
            f = r->next;
        }
        page = p->next;
    }
    return 0;
}

// Returns the nonzero kind from gobj_box_of, which lets gobj_point_hits tell lines from filled
// shapes. On 0 the rectangle is not written.
int gobj_box(NEARPTR frame, uint16_t object, int mode, MDLRECT *out) {
    FRAMEREC *f = frame_host(frame);
    uint16_t size = 0;
    uint8_t *store = gobj_store(frame, &size);
    if (!f || gobj_record_bytes(store, size, object) < GOBJ_SHAPE_BYTES || !drawable(store[object + 4]))
        return 0;
    int16_t b[4];
    int kind = gobj_box_of(mode, store, size, object, f->x, f->y, b);
    if (!kind)
        return 0;
    *out = MDLRECT{b[0], b[1], b[2], b[3]};
    return kind;
}

int gobj_point_hits(NEARPTR frame, uint16_t object, int16_t x, int16_t y, int16_t handle) {
    MDLRECT box;
    int kind = gobj_box(frame, object, 0, &box);
    if (!kind)
        return 0;
    // Half the handle size widens the box, with at least one unit. A handle of 9 gives 4, so a box
    // at x 100 with width 50 is hit from x 96 to 153.
    int32_t half = handle > 1 ? handle / 2 : 1;
    if (x < box.x - half || x >= (int32_t)box.x + box.w + half || y < box.y - half ||
        y >= (int32_t)box.y + box.h + half)
        return 0;
    // Every kind but a line is hit anywhere in its widened box, so the corners around an ellipse
    // count too.
    if (kind != GOBJ_LINE)
        return 1;
    uint16_t size = 0;
    const uint8_t *o = gobj_store(frame, &size) + object;
    FRAMEREC *f = frame_host(frame);
    int64_t x1 = f->x + (int16_t)rd16(o + 6), y1 = f->y + (int16_t)rd16(o + 8);
    int64_t x2 = f->x + (int16_t)rd16(o + 10), y2 = f->y + (int16_t)rd16(o + 12);
    // The signed word at 16 sets how far from the line a hit may be, but not less than half the
    // handle. With a word of 10 and a half of 4, reach is 10 and a squared distance up to 100 is a
    // hit.
    int64_t reach = (int16_t)rd16(o + 16);
    if (reach < half)
        reach = half;
    return segment_dist2(x, y, x1, y1, x2, y2) <= reach * reach;
}

uint16_t gobj_hit(uint16_t start, int16_t x, int16_t y, NEARPTR *frame, int16_t handle) {
    // Searches the current page from the top down. Given the object hit last and its frame, it
    // goes on below that object, so repeated calls step through objects lying on each other. On a
    // miss it returns 0 and leaves the caller's frame as it was.
    std::vector<NEARPTR> frames = page_frames(cur_page);
    if (frames.empty())
        return 0;
    NEARPTR given = frame ? *frame : 0;
    size_t at = frames.size() - 1;
    bool found = false;
    for (size_t i = 0; i < frames.size(); i++)
        if (frames[i] == given) {
            at = i;
            found = true;
        }
    // An offset means something only within its own frame, so it is dropped when that frame is not
    // on the page. The search then begins at the topmost frame.
    if (!found)
        start = 0;
    // One round: from the given frame to the first, then from the last
    // frame down to the one after it, then the given frame above start.
    size_t n = frames.size();
    for (size_t k = 0; k < n; k++) {
        // Adding n keeps the index from going below zero. With four frames and at 1 the order is
        // 1, 0, 3, 2.
        NEARPTR f = frames[(at + n - k) % n];
        uint16_t hit = hit_in_frame(f, k == 0 ? start : 0, 0, x, y, handle);
        if (hit) {
            *frame = f;
            return hit;
        }
    }
    // The objects above start come last, and the walk stops before start itself, so the object
    // given is not reported again.
    if (start) {
        uint16_t hit = hit_in_frame(frames[at], 0, start, x, y, handle);
        if (hit) {
            *frame = frames[at];
            return hit;
        }
    }
    return 0;
}

// Brings the selected objects to the front or back within their own frames and returns how many
// were moved. The selection is copied first, and relinking leaves offsets as they are, so the
// copied entries stay valid throughout.
int gobj_reorder(NEARPTR list, int front, MDLRECT *redraw) {
    // The frames of the selection, in the order first met.
    std::vector<std::pair<NEARPTR, uint16_t>> entries;
    NEARPTR e = list;
    for (unsigned guard = 0; e && guard < SEL_GUARD; guard++) {
        SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!s)
            break;
        entries.push_back({s->frame, s->object});
        e = s->next;
    }
    std::vector<NEARPTR> frames;
    for (auto &p : entries)
        if (std::find(frames.begin(), frames.end(), p.first) == frames.end())
            frames.push_back(p.first);
    int moved = 0;
    bool any = false;
    int32_t l = 0, t = 0, r = 0, b = 0;
    std::vector<uint16_t> all(GOBJ_WALK_STEPS);
    for (NEARPTR f : frames) {
        int n = gobj_list(f, all.data(), (int)all.size());
        // In drawing order for the front, reversed for the back, so that the
        // moved objects keep their order among themselves.
        std::vector<uint16_t> picked;
        for (int i = 0; i < n; i++) {
            // From A, B, C, D with A and C selected, the front order A, C gives B, D, A, C. For
            // the back, C is put first and then A, which gives A, C, B, D.
            uint16_t off = all[front ? i : n - 1 - i];
            for (auto &p : entries)
                if (p.first == f && p.second == off) {
                    picked.push_back(off);
                    break;
                }
        }
        for (uint16_t off : picked) {
            gobj_unlink(f, off);
            gobj_link(f, off, front);
            moved++;
            MDLRECT box;
            // The redraw area is the union of the boxes in mode 1, kept in 32 bits. Objects
            // without a box are moved but do not widen it; if none has one, the result is an empty
            // rectangle.
            if (gobj_box(f, off, 1, &box)) {
                int32_t x2 = box.x + box.w, y2 = box.y + box.h;
                if (!any) {
                    l = box.x, t = box.y, r = x2, b = y2;
                    any = true;
                } else {
                    l = std::min<int32_t>(l, box.x), t = std::min<int32_t>(t, box.y);
                    r = std::max(r, x2), b = std::max(b, y2);
                }
            }
        }
    }
    if (redraw)
        *redraw =
            any ? MDLRECT{(int16_t)l, (int16_t)t, (int16_t)(r - l), (int16_t)(b - t)} : MDLRECT{0, 0, 0, 0};
    return moved;
}

// Makes the starting text of a box text and returns its handle, which the caller owns, or 0 if
// memory runs out.
MEMHANDLE gobj_boxtext_text(void) {
    char name[TAG_NAME_BYTES + 8];
    int left = 0;
    util_pick_field(name, sizeof name, msg_text(1125), 0, &left);
    if (left || !name[0])
        strcpy(name, "Z_LABEL");
    name[TAG_NAME_BYTES - 1] = 0;
    TAGLIST *keep = tag_list;
    // The generated tag has to go into the body list, so the current list is switched for the time
    // of the tag calls and put back before the text is allocated.
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR tag = ptag_generated_tag(name);
    if (tag && tag_added) {
        // A tag made for box text answers to no function key.
        TAGREC *copy = ptag_copy(tag);
        if (copy) {
            copy->fkey = 0;
            ptag_store(tag, copy);
        }
    }
    tag_list = keep;
    const char *words = msg_text(1108);
    size_t n = words ? strlen(words) : 0;
    if (n > 255)
        n = 255;
    // The words are cut to 255 bytes, and one byte more holds the paragraph end. With no words the
    // text is just that mark.
    MEMHANDLE h = mem_h_alloc(tag, (uint32_t)n + 1);
    uint8_t *p = h ? mem_lock(h, 1) : nullptr;
    if (!p) {
        if (h)
            mem_h_free(h);
        return 0;
    }
    if (n)
        memcpy(p, words, n);
    p[n] = TXT_PARA_END;
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    return h;
}

uint16_t gobj_make(NEARPTR frame, uint8_t kind, uint16_t template_size, const MDLRECT *r) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !r || !drawable(kind))
        return 0;
    // A size too small for the kind is replaced by the kind's template size, and one larger than
    // the local buffer is cut, so the copy in gobj_add stays within the buffer.
    if (template_size < gobj_kind_bytes(kind))
        template_size = gobj_template_size(kind);
    uint8_t t[GOBJ_BOXTEXT_BYTES + 6] = {};
    if (template_size > sizeof t)
        template_size = sizeof t;
    t[4] = kind;
    memcpy(t + 14, gobj_default_attr[kind - GOBJ_BOXTEXT], 6);
    // The box is given in page coordinates. It is converted with the frame's position as origin,
    // and the four results go into the words at 6, 8, 10 and 12, to which gobj_point_hits adds the
    // frame position again.
    int16_t origin[4] = {f->x, f->y, 0, 0}, box[4] = {r->x, r->y, r->w, r->h}, geom[4];
    gobj_resize_delta(kind, origin, box, geom);
    for (int i = 0; i < 4; i++)
        wr16(t + 6 + 2 * i, (uint16_t)geom[i]);
    MEMHANDLE text = 0;
    // The text is made before the record, so a failure here leaves the frame untouched. If adding
    // the record fails, the text is freed because nothing else refers to it.
    if (kind == GOBJ_BOXTEXT && !(text = gobj_boxtext_text()))
        return 0;
    uint16_t off = gobj_add(frame, t, template_size);
    if (!off) {
        if (text)
            txt_free_chain(text);
        return 0;
    }
    if (kind != GOBJ_BOXTEXT)
        return off;
    // The text handle goes into the stored record, not the template, since the record only exists
    // after gobj_add. From here on gobj_delete frees the text with the object.
    gobj_at(frame, off)->text = text;
    NEARPTR page = gobj_page_of_frame(frame);
    NEARPTR shown = boxtext_frame_make(cur_page ? cur_page : page, frame, off);
    if (shown) {
        // The new frame is linked to the start of its text before it is refreshed. The current
        // page is preferred, and the page holding the drawing frame serves when there is none. The
        // object's offset is returned even if no frame could be made.
        flow_link_text(cur_page ? cur_page : page, shown, text, 0, 0, 0);
        boxtext_frame_refresh(shown);
    }
    return off;
}
