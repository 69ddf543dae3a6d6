// Box-text frames: while a page is composed, every box-text drawing object
// of its frames is shown by a temporary frame that takes the object's text
// block and box; when the page is left the object gets its text back.
#include <cstring>

#include "compose/driver.h"

#define LIST_GUARD 4096u

namespace {

// The frame's drawing store: its bytes and size, null when it has none.
uint8_t *store_of(NEARPTR frame, uint16_t *size) {
    FRAMEREC *f = frame_host(frame);
    if (!f || !f->drawings)
        return nullptr;
    uint16_t n = mem_far_size(f->drawings);
    uint8_t *base = n >= GOBJ_STORE_HEAD ? far_host(f->drawings, n) : nullptr;
    if (base)
        *size = n;
    return base;
}

} // namespace

GOBJ *gobj_at(NEARPTR frame, uint16_t offset) {
    uint16_t size = 0;
    uint8_t *base = store_of(frame, &size);
    // Every record handed out holds at least its geometry and attributes.
    if (gobj_record_bytes(base, size, offset) < GOBJ_SHAPE_BYTES)
        return nullptr;
    return reinterpret_cast<GOBJ *>(base + offset);
}

int gobj_for_each_boxtext(NEARPTR frame, void (*fn)(void *ctx, NEARPTR frame, uint16_t object), void *ctx) {
    uint16_t size = 0;
    uint8_t *base = store_of(frame, &size);
    if (!base)
        return 0;
    int count = 0;
    uint16_t off = gobj_store_next(base, size, 0);
    for (unsigned steps = 0; off && steps < GOBJ_WALK_STEPS; steps++) {
        // The store is looked up again each time: fn may take far memory,
        // and the heap may move the store.
        base = store_of(frame, &size);
        if (!gobj_record_ok(base, size, off))
            break;
        uint16_t next = rd16(base + off);
        if (base[off + 4] == GOBJ_BOXTEXT && gobj_at(frame, off)) {
            count++;
            if (fn)
                fn(ctx, frame, off);
        }
        off = next;
    }
    return count;
}

void page_for_each_boxtext(NEARPTR page, void (*fn)(void *ctx, NEARPTR frame, uint16_t object), void *ctx) {
    // The frames of the page as they are now: the routine may add frames.
    NEARPTR frames[LIST_GUARD];
    unsigned n = 0;
    NEARPTR f = page_first_frame(page);
    for (unsigned guard = 0; f && n < LIST_GUARD && guard < LIST_GUARD; guard++) {
        frames[n++] = f;
        f = frame_host(f)->next;
    }
    for (unsigned i = 0; i < n; i++)
        gobj_for_each_boxtext(frames[i], fn, ctx);
}

int gobj_bbox(NEARPTR frame, uint16_t object, MDLRECT *out) {
    FRAMEREC *f = frame_host(frame);
    GOBJ *o = gobj_at(frame, object);
    if (!f || !o)
        return 0;
    int32_t x1 = o->geom[0], y1 = o->geom[1], x2 = o->geom[2], y2 = o->geom[3];
    if (x2 < x1) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y2 < y1) {
        int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    *out = MDLRECT{(int16_t)(f->x + x1), (int16_t)(f->y + y1), (int16_t)(x2 - x1), (int16_t)(y2 - y1)};
    return 1;
}

void boxtext_frame_rect(NEARPTR frame, const MDLRECT *r) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    f->x = r->x;
    f->y = r->y;
    f->w = r->w;
    f->h = r->h;
    f->saved_y = r->y;
    a->init_w = (uint16_t)r->w;
    a->init_h = (uint16_t)r->h;
    a->columns = 1;
    margcols_reset(frame, MARGCOLS_LEFT);
    margcols_reset(frame, MARGCOLS_RIGHT);
}

// Attribute offset 152 holds the object's place in its store, 154 the frame
// that owns the store.
NEARPTR boxtext_frame_make(NEARPTR page, NEARPTR owner, uint16_t object) {
    MDLRECT box;
    GOBJ *obj = gobj_at(owner, object);
    if (!obj || obj->kind != GOBJ_BOXTEXT || !gobj_bbox(owner, object, &box))
        return 0;
    NEARPTR frame = frame_new_on_page(page);
    FRAMEATTR *a = frame_attr(frame);
    GOBJ *o = gobj_at(owner, object);
    if (!a || !o) {
        if (frame) {
            page_remove_frame(page, frame);
            frame_free(frame);
        }
        return 0;
    }
    frameattr_init_grid(a, object, owner, (uint8_t)(o->attr[4] & 0x7F), o->attr[5]);
    boxtext_frame_rect(frame, &box);
    FRAMEREC *f = frame_host(frame);
    f->text = o->text;
    a = frame_attr(frame);
    a->text_start = 0;
    a->start_para = 0;
    f->flags |= FF_NO_RUNAROUND;
    f->kind = FK_BOXTEXT;
    o->frame = frame;
    return frame;
}

namespace {

// The object a box-text frame shows, null when the link is gone.
GOBJ *boxtext_object(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || (f->kind & ~(FK_RECOMPOSE | FK_MARKED)) != FK_BOXTEXT)
        return nullptr;
    GOBJ *o = gobj_at(a->grid_v, a->grid_h);
    return o && o->kind == GOBJ_BOXTEXT && o->frame == frame ? o : nullptr;
}

} // namespace

int frame_is_boxtext(NEARPTR frame) {
    return boxtext_object(frame) != nullptr;
}

void boxtext_frame_refresh(NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    if (!boxtext_object(frame))
        return;
    MDLRECT box;
    if (!gobj_bbox(a->grid_v, a->grid_h, &box))
        return;
    FRAMEREC *f = frame_host(frame);
    if (box.x != f->x || box.y != f->y || box.w != f->w || box.h != f->h)
        boxtext_frame_rect(frame, &box);
    ts_free_frame_lines(frame);
    frame_mark_recompose(frame);
    frame_host(frame)->kind |= FK_RECOMPOSE;
}

void boxtext_frame_detach(NEARPTR frame) {
    GOBJ *o = boxtext_object(frame);
    if (!o)
        return;
    FRAMEREC *f = frame_host(frame);
    o->text = f->text;
    o->frame = 0;
    f->text = 0;
}

void boxtext_frame_drop(NEARPTR frame) {
    GOBJ *o = boxtext_object(frame);
    if (!o)
        return;
    FRAMEATTR *a = frame_attr(frame);
    NEARPTR owner = a->grid_v;
    uint16_t object = a->grid_h;
    boxtext_frame_detach(frame);
    o = gobj_at(owner, object);
    MEMHANDLE text = o ? o->text : 0;
    if (o)
        o->text = 0;
    if (text)
        txt_free_chain(text);
}

void boxtext_drop_all(NEARPTR frame) {
    gobj_for_each_boxtext(
        frame,
        [](void *, NEARPTR owner, uint16_t object) {
            GOBJ *o = gobj_at(owner, object);
            if (!o)
                return;
            if (o->frame && boxtext_object(o->frame) == o) {
                boxtext_frame_drop(o->frame);
                return;
            }
            MEMHANDLE text = o->text;
            o->text = 0;
            o->frame = 0;
            if (text)
                txt_free_chain(text);
        },
        nullptr);
}
