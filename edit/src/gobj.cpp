// Graphics mode: tools, clicks, creation, selection, reordering, cut, copy
// and paste through the holder frame, and the Graphic menu.
#include "edit/gobj.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "edit/undo.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "render/draw.h"
#include "render/view.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Turns clicks, menu commands and clipboard operations into changes to the graphics objects that
// frames store. An object is named by its frame plus a record offset, and selection and clipboard
// are both linked lists of such pairs. Drawing goes from the tool through a target frame to a new
// record; copying puts records into a holder frame, from which a paste adds them to the target
// with shifted coordinates. The current graphics frame is shared state that creation, selection
// and paste set and the menu update corrects. Undo state is saved before a change, and the
// affected page area is repainted after it.
#define SEL_GUARD 4096u

extern "C" {
int16_t gobj_tool = 0;
// Recounted from the selection list by gobj_update_menu, so it is only as fresh as the last call
// of that method.
int16_t gobj_selected_count = 0;
int16_t gobj_frame_present = 0;
// 1 while the current graphics frame is the page frame itself, whose objects are shown on every
// page.
int16_t gobj_on_all_pages = 0;
}

// Head of the list of copied objects. Its entries hold offsets into the store of gobj_holder, so
// the two belong together and are swapped out and freed as a pair.
NEARPTR gobj_clip = 0;
NEARPTR gobj_holder = 0;
char gobj_status_title[64];
// The three hooks are optional: each is tested for null before it is called.
void (*gobj_tool_hook)(int16_t tool) = nullptr;
void (*gobj_sidebar_hook)(const char *file_name) = nullptr;
int (*gobj_doc_changed_hook)(void) = nullptr;

namespace {

// The frame of the last object selected or made: the current graphics frame.
NEARPTR g_current_frame = 0;

// The current graphics frame, and what the menus show of it.
void set_current_frame(NEARPTR frame) {
    // The two flags are derived from the frame here, so g_current_frame should be changed through
    // this method only. A handle that no longer resolves clears gobj_frame_present, and 0 clears
    // both flags.
    g_current_frame = frame;
    gobj_frame_present = frame_host(frame) ? 1 : 0;
    PAGEREC *p = page_host(cur_page);
    gobj_on_all_pages = p && frame && p->page_frame == frame ? 1 : 0;
}

// A copy of what one list entry held, together with the handle of the entry itself so that it can
// still be removed or freed.
struct SelItem {
    NEARPTR entry;
    uint16_t object;
    NEARPTR frame;
};

// Takes a snapshot, so callers can add or remove list entries while they loop over the result. The
// walk ends at SEL_GUARD entries, which keeps a list linked into a ring from hanging the editor.
std::vector<SelItem> list_items(NEARPTR list) {
    std::vector<SelItem> out;
    NEARPTR e = list;
    for (unsigned guard = 0; e && guard < SEL_GUARD; guard++) {
        SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!s)
            break;
        out.push_back({e, s->object, s->frame});
        e = s->next;
    }
    return out;
}

// Appends an entry to a list of this module's own (the graphics clipboard).
void clip_append(NEARPTR *list, uint16_t object, NEARPTR frame) {
    NEARPTR e = near_block_get(sizeof(SELENTRY));
    SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
    if (!s)
        return;
    *s = SELENTRY{0, 0, object, frame, 0, -1};
    // Walks to the tail, since entries must stay in the order they were added: a paste follows
    // that order. With an empty list last stays 0 and the new entry becomes the head.
    NEARPTR last = *list;
    for (unsigned guard = 0; last && guard < SEL_GUARD; guard++) {
        SELENTRY *l = reinterpret_cast<SELENTRY *>(near_host(last, sizeof(SELENTRY)));
        if (!l || !l->next)
            break;
        last = l->next;
    }
    SELENTRY *l = reinterpret_cast<SELENTRY *>(near_host(last, sizeof(SELENTRY)));
    if (l) {
        l->next = e;
        s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        s->prev = last;
    } else {
        *list = e;
    }
}

void clip_list_free(NEARPTR *list) {
    for (const SelItem &i : list_items(*list))
        near_block_put(i.entry, sizeof(SELENTRY));
    *list = 0;
}

// Takes page coordinates. The size is tested before and after conversion, because a small page
// rectangle can come out empty in screen units.
void redraw_page_rect(const MDLRECT &page) {
    if (!g_model.on_screen || page.w <= 0 || page.h <= 0)
        return;
    MDLRECT s{0, 0, 0, 0};
    view_rect_to_screen(&page, &s);
    if (s.w <= 0 || s.h <= 0)
        return;
    int16_t r[4] = {s.x, s.y, s.w, s.h};
    view_paint_rect(r);
}

void redraw_object(NEARPTR frame, uint16_t object) {
    MDLRECT box;
    if (gobj_box(frame, object, 1, &box))
        redraw_page_rect(box);
}

MDLRECT rect_union(const MDLRECT &a, const MDLRECT &b) {
    // An empty rectangle counts as nothing, so a union can be gathered from {0,0,0,0} without
    // drawing in the page origin.
    if (a.w <= 0 || a.h <= 0)
        return b;
    if (b.w <= 0 || b.h <= 0)
        return a;
    // Edges are compared in 32 bits so that x + w cannot overflow 16. For {0,0,10,10} and
    // {5,-5,10,10} the edges are 0, -5, 15 and 10, which gives {0,-5,15,15}.
    int32_t l = a.x < b.x ? a.x : b.x, t = a.y < b.y ? a.y : b.y;
    int32_t r = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    int32_t d = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return MDLRECT{(int16_t)l, (int16_t)t, (int16_t)(r - l), (int16_t)(d - t)};
}

// The text a box text shows now: its box-text frame holds it while the
// page is composed.
MEMHANDLE boxtext_text_now(NEARPTR frame, uint16_t object) {
    GOBJ *o = gobj_at(frame, object);
    if (!o || o->kind != GOBJ_BOXTEXT)
        return 0;
    if (o->frame && frame_is_boxtext(o->frame))
        return frame_host(o->frame)->text;
    return o->text;
}

// The frame the current selection's objects belong to, 0 when none.
NEARPTR selection_frame(void) {
    // Judged by the first entry alone; entries of other frames further on in the selection do not
    // count.
    std::vector<SelItem> items = list_items(g_model.sel_gobjs);
    return items.empty() ? 0 : items.front().frame;
}

NEARPTR holder_frame(void) {
    // The holder is made on first use and kept for later copies. A handle that no longer resolves
    // is replaced by a fresh box, and 0 means none could be had.
    if (!frame_host(gobj_holder)) {
        gobj_holder = pool_take_box();
        if (!gobj_holder)
            return 0;
        frame_init_empty(gobj_holder);
        frame_host(gobj_holder)->kind = FK_DRAWING;
    }
    return gobj_holder;
}

// Copies the record at object of src into dst with its geometry moved by
// (dx, dy) and a text of its own for a box text; the new offset or 0.
uint16_t copy_object(NEARPTR src, uint16_t object, NEARPTR dst, int16_t dx, int16_t dy) {
    uint16_t size = 0;
    uint8_t *store = gobj_store(src, &size);
    uint16_t len = gobj_record_bytes(store, size, object);
    if (!len || len < GOBJ_SHAPE_BYTES)
        return 0;
    // The record is worked on in a private copy, so the original keeps its geometry and adding to
    // dst cannot disturb the bytes being read.
    std::vector<uint8_t> rec(store + object, store + object + len);
    uint8_t kind = rec[4];
    int coords = kind == GOBJ_ELLIPSE ? 1 : 2; // an ellipse moves its centre only
    for (int k = 0; k < coords; k++) {
        // The sum is cut to 16 bits, which makes negative moves work: 10 moved by -30 is stored as
        // 65516, which reads as -20 when signed.
        wr16(&rec[6 + 4 * k], (uint16_t)(rd16(&rec[6 + 4 * k]) + dx));
        wr16(&rec[8 + 4 * k], (uint16_t)(rd16(&rec[8 + 4 * k]) + dy));
    }
    MEMHANDLE text = 0;
    if (kind == GOBJ_BOXTEXT) {
        MEMHANDLE from = boxtext_text_now(src, object);
        int error = 0;
        // A box text without text is copied with handle 0, which is no error. A chain that failed
        // partway is freed and the whole copy given up.
        text = from ? txt_copy_chain(from, &error) : 0;
        if (error) {
            if (text)
                txt_free_chain(text);
            return 0;
        }
        wr16(&rec[20], 0);
        wr16(&rec[22], 0);
    }
    uint16_t off = gobj_add(dst, rec.data(), len);
    if (!off) {
        // No record took over the copied chain, so it has to be freed here or it would leak.
        if (text)
            txt_free_chain(text);
        return 0;
    }
    if (kind == GOBJ_BOXTEXT) {
        gobj_at(dst, off)->text = text;
        // Copies in the holder are never displayed and get no box-text frame. A copy on a page
        // gets one at once, so its text shows without waiting for the page to be composed again.
        if (dst != gobj_holder && cur_page) {
            NEARPTR shown = boxtext_frame_make(cur_page, dst, off);
            if (shown)
                boxtext_frame_refresh(shown);
        }
    }
    return off;
}

// Cuts the listed objects of frame: out of the selection, box texts lose
// their texts, and every one is marked and deleted.
void cut_objects(NEARPTR frame, const std::vector<SelItem> &items) {
    // The selection entries go first, while the objects still exist, so that no entry is left
    // naming a deleted record.
    for (const SelItem &i : items)
        sel_remove_entry(1, EDIT_GRAPHIC, &g_model.sel_gobjs, i.entry);
    MDLRECT dirty{0, 0, 0, 0};
    for (const SelItem &i : items) {
        MDLRECT box;
        // The box must be measured before the object is marked deleted; the joined area is
        // repainted once at the end.
        if (gobj_box(frame, i.object, 1, &box))
            dirty = rect_union(dirty, box);
        GOBJ *o = gobj_at(frame, i.object);
        if (!o)
            continue;
        if (o->kind == GOBJ_BOXTEXT) {
            if (o->frame && frame_is_boxtext(o->frame))
                boxtext_frame_drop(o->frame);
            // The record is looked up again and its text read only after the drop, since until
            // then the box-text frame holds the current text.
            o = gobj_at(frame, i.object);
            MEMHANDLE text = o->text;
            o->text = o->frame = 0;
            if (text)
                txt_free_chain(text);
        }
        // Objects are only marked in the loop. Removing them in one go afterwards keeps the
        // offsets in items usable until the last one has been handled.
        o->kind = GOBJ_DELETED;
    }
    // Read before the deletion, because a page-level graphics frame can disappear together with
    // its last object.
    int page_level = (frame_host(frame)->kind & FK_KIND_MASK) == FK_DRAWING;
    gobj_delete_marked(frame);
    if (frame == g_current_frame && !page_has_frame(cur_page, frame))
        set_current_frame(0); // the page's own graphics frame went with its objects
    redraw_page_rect(dirty);
    if (!sel_nonempty()) {
        // With nothing left selected, the selection falls back to the frame the objects were in,
        // or to the page frame if that was page-level or is gone.
        NEARPTR keep = frame;
        if (page_level || !frame_host(frame)) {
            PAGEREC *p = page_host(cur_page);
            keep = p ? p->page_frame : 0;
        }
        if (keep)
            sel_add(1, EDIT_FRAME, 0, &g_model.sel_frames, keep, keep);
    }
}

// The selected objects of frame, in the selection's order.
std::vector<SelItem> selected_in(NEARPTR frame) {
    std::vector<SelItem> out;
    // Entries whose object no longer resolves are left out, as are those of other frames.
    for (const SelItem &i : list_items(g_model.sel_gobjs))
        if (i.frame == frame && gobj_at(frame, i.object))
            out.push_back(i);
    return out;
}

} // namespace

// ---- Tools ----

uint8_t gobj_tool_kind(int16_t tool) {
    // 0 stands for a tool that draws no object, which is how gobj_click tells drawing tools from
    // the rest.
    switch (tool) {
    case GTOOL_BOXTEXT:
        return GOBJ_BOXTEXT;
    case GTOOL_LINE:
        return GOBJ_LINE;
    case GTOOL_ELLIPSE:
        return GOBJ_ELLIPSE;
    case GTOOL_RECT:
        return GOBJ_RECT;
    case GTOOL_ROUNDED:
        return GOBJ_ROUNDED;
    default:
        return 0;
    }
}

extern "C" void gobj_set_tool(int16_t tool) {
    // Stored before the hook runs, so a hook that reads gobj_tool sees the new tool.
    gobj_tool = tool;
    if (gobj_tool_hook)
        gobj_tool_hook(tool);
}

extern "C" int16_t gobj_select_frame(void) {
    if (!gobj_frame_present)
        return 0;
    // A current frame that no longer resolves is replaced by the page's own graphics frame.
    NEARPTR f = frame_host(g_current_frame) ? g_current_frame : gobj_page_frame_of(cur_page, 0);
    if (f)
        sel_add(1, EDIT_FRAME, 0, &g_model.sel_frames, f, f);
    return 1;
}

// ---- Creation ----

NEARPTR gobj_target_frame(NEARPTR frame) {
    PAGEREC *p = page_host(cur_page);
    // No frame, a dead one and the page frame all lead to the page's own graphics frame. Otherwise
    // an object drawn on the page frame would appear on every page.
    if (!frame_host(frame) || (p && frame == p->page_frame))
        return gobj_page_frame();
    return frame;
}

uint16_t gobj_create_in(NEARPTR frame, uint8_t kind, uint16_t template_size, const MDLRECT *r) {
    NEARPTR target = gobj_target_frame(frame);
    if (!target || !r)
        return 0;
    uint16_t off = gobj_make(target, kind, template_size, r);
    if (!off) {
        // A page-level graphics frame made for nothing goes again.
        if ((frame_host(target)->kind & FK_KIND_MASK) == FK_DRAWING && !frame_host(target)->drawings &&
            target != frame) {
            // The frame is taken off the page before it is freed, so the page never refers to a
            // freed frame. The test against the caller's frame above keeps a frame that was passed
            // in from being removed.
            page_remove_frame(cur_page, target);
            frame_free(target);
        }
        return 0;
    }
    // gobj_click reads the current frame right after creation to record the undo, so it must be
    // the real target, which may differ from the frame passed in.
    set_current_frame(target);
    chp_mark_changed(target);
    redraw_object(target, off);
    return off;
}

uint16_t gobj_create(NEARPTR frame, uint8_t kind, uint16_t template_size) {
    // A temporary frame supplies the rectangle at the mouse. Its position and size are copied out
    // before it is removed and freed, and the object is built from the copy.
    NEARPTR temp = frame_new_at_mouse();
    FRAMEREC *t = frame_host(temp);
    if (!t)
        return 0;
    MDLRECT r{t->x, t->y, t->w, t->h};
    page_remove_frame(cur_page, temp);
    frame_free(temp);
    return gobj_create_in(frame, kind, template_size, &r);
}

// ---- Selection ----

int gobj_select_point(int mouse_flags, NEARPTR frame, int16_t x, int16_t y, NEARPTR *hit_frame) {
    NEARPTR f = frame;
    uint16_t start = 0;
    // The search resumes from the last selected object, in that object's frame, so repeated clicks
    // can reach objects lying beneath others. With nothing selected it starts afresh at 0.
    if (mouse_flags & GOBJ_SELECT_NEXT) {
        std::vector<SelItem> items = list_items(g_model.sel_gobjs);
        if (!items.empty()) {
            start = items.back().object;
            f = items.back().frame;
        }
    }
    int16_t handle = g_view.handle_size > 1 ? g_view.handle_size : 1;
    uint16_t object = gobj_hit(start, x, y, &f, handle);
    if (hit_frame)
        *hit_frame = object ? f : frame;
    if (!object)
        return 0;
    sel_add(1, EDIT_GRAPHIC, (mouse_flags & GOBJ_EXTEND) ? 1 : 0, &g_model.sel_gobjs, object, f);
    set_current_frame(f);
    return 1;
}

namespace {

// Selects the object under the pointer by the modifiers and lets a press
// that goes on move or resize the selection; *hit receives the object's
// frame (frame when nothing was hit).
int select_under_pointer(int mouse_flags, NEARPTR frame, NEARPTR *hit) {
    int16_t y = 0;
    int16_t x = view_mouse_page_pos(&y);
    if (!gobj_select_point(mouse_flags, frame, x, y, hit))
        return 0;
    // The drag works in screen units, so the page point is converted as a rectangle of size 1 by
    // 1.
    MDLRECT page{x, y, 1, 1}, s{0, 0, 0, 0};
    view_rect_to_screen(&page, &s);
    frame_drag(s.x, s.y, *hit);
    return 1;
}

} // namespace

int gobj_select_at(int extend, NEARPTR frame) {
    NEARPTR hit = frame;
    return select_under_pointer(extend ? GOBJ_EXTEND : 0, frame, &hit);
}

void gobj_select_all(void) {
    NEARPTR f = frame_current();
    if (!f)
        return;
    PAGEREC *p = page_host(cur_page);
    if (p && f == p->page_frame) {
        NEARPTR own = gobj_page_frame_of(cur_page, 0);
        // Objects on the page frame itself are shown on every page.
        if (own && !frame_host(f)->drawings)
            f = own;
    }
    std::vector<uint16_t> objects(GOBJ_WALK_STEPS);
    // The offsets are collected before the selection is touched. A frame without objects still
    // ends with the old selection cleared.
    int n = gobj_list(f, objects.data(), (int)objects.size());
    sel_clear(1, f);
    for (int i = 0; i < n; i++)
        if (gobj_at(f, objects[i]))
            sel_add(1, EDIT_GRAPHIC, 1, &g_model.sel_gobjs, objects[i], f);
    if (n)
        set_current_frame(f);
    gobj_update_menu(1);
}

void gobj_apply_box(NEARPTR frame, uint16_t object, const MDLRECT *box) {
    FRAMEREC *f = frame_host(frame);
    MDLRECT old;
    // The old box is needed later for the repaint, and all checks come before the first write, so
    // a failed call leaves the object as it was.
    int kind = gobj_box(frame, object, 1, &old);
    GOBJ *o = gobj_at(frame, object);
    if (!f || !kind || !o || !box)
        return;
    int16_t origin[4] = {f->x, f->y, 0, 0}, nb[4] = {box->x, box->y, box->w, box->h}, g[4];
    gobj_resize_delta(kind, origin, nb, g);
    if (kind == GOBJ_LINE) {
        // A line keeps the direction it was drawn in.
        if (o->geom[0] > o->geom[2])
            std::swap(g[0], g[2]);
        if (o->geom[1] > o->geom[3])
            std::swap(g[1], g[3]);
    }
    memcpy(o->geom, g, sizeof g);
    MDLRECT now;
    // Old and new area are repainted together, so the object leaves no trace where it stood.
    if (gobj_box(frame, object, 1, &now))
        old = rect_union(old, now);
    redraw_page_rect(old);
    chp_mark_changed(frame);
    o = gobj_at(frame, object);
    // The box-text frame has a geometry of its own and must be refreshed to follow the new box.
    if (o && o->kind == GOBJ_BOXTEXT && o->frame && frame_is_boxtext(o->frame))
        boxtext_frame_refresh(o->frame);
}

int gobj_reorder_selection(int front) {
    // Saved before the order changes, so that undo can bring the old order back.
    gobj_undo_save(0);
    MDLRECT dirty;
    int moved = gobj_reorder(g_model.sel_gobjs, front, &dirty);
    if (moved) {
        redraw_page_rect(dirty);
        chp_mark_changed(selection_frame());
    }
    return moved;
}

// ---- Cut, copy and paste ----

int gobj_copy_from(NEARPTR frame) {
    std::vector<SelItem> items = selected_in(frame);
    // Tested before anything is freed: a copy with nothing selected leaves the clipboard as it
    // was.
    if (items.empty())
        return 0;
    NEARPTR holder = holder_frame();
    if (!holder)
        return 0;
    clip_list_free(&gobj_clip);
    // The holder's old store is released while its record still refers to it, because the next
    // step overwrites that record.
    gobj_store_free(holder);
    frame_copy_record(holder, frame, 0);
    // The copied record brings the source's object count along, but the holder starts empty and is
    // filled by copy_object below.
    frame_attr(holder)->object_count = 0;
    // In drawing order, so that a paste stacks them as they were.
    std::vector<uint16_t> order(GOBJ_WALK_STEPS);
    int n = gobj_list(frame, order.data(), (int)order.size());
    int copied = 0;
    for (int k = 0; k < n; k++)
        for (const SelItem &i : items)
            if (i.object == order[k]) {
                uint16_t off = copy_object(frame, i.object, holder, 0, 0);
                if (off) {
                    clip_append(&gobj_clip, off, holder);
                    copied++;
                }
                break;
            }
    clip_copy_graphics(gobj_clip);
    return copied;
}

int gobj_paste_into(NEARPTR target) {
    FRAMEREC *h = frame_host(gobj_holder), *t = frame_host(target);
    if (!h || !t || !gobj_clip)
        return 0;
    // Object coordinates are relative to their frame, and the holder kept the source frame's
    // position. With the holder at x 100 and the target at 40, dx is 60: an object at 10 is stored
    // at 70 and stays at 110 on the page.
    int16_t dx = (int16_t)(h->x - t->x), dy = (int16_t)(h->y - t->y);
    sel_clear(1, 0);
    int pasted = 0;
    MDLRECT dirty{0, 0, 0, 0};
    // Each pasted object is added to the cleared selection, so afterwards exactly the pasted ones
    // are selected. One that cannot be copied is skipped and the rest go on.
    for (const SelItem &i : list_items(gobj_clip)) {
        uint16_t off = copy_object(gobj_holder, i.object, target, dx, dy);
        if (!off)
            continue;
        pasted++;
        sel_add(1, EDIT_GRAPHIC, 1, &g_model.sel_gobjs, off, target);
        MDLRECT box;
        if (gobj_box(target, off, 1, &box))
            dirty = rect_union(dirty, box);
    }
    if (pasted) {
        set_current_frame(target);
        chp_mark_changed(target);
        redraw_page_rect(dirty);
    }
    return pasted;
}

int gobj_cut_copy_paste(int operation) {
    if (operation == GOBJ_PASTE) {
        // Runs first because it may replace the list that gobj_paste_into is about to read.
        clip_paste_graphics(&gobj_clip);
        NEARPTR target = gobj_target_frame(frame_current());
        gobj_undo_save(GOBJ_UNDO_PASTE);
        int n = gobj_paste_into(target);
        // An undo was prepared in advance, but nothing was pasted, so it is withdrawn.
        if (!n)
            undo_code = 0;
        // Finding the target may have made a page-level graphics frame; left empty, it is taken
        // away again.
        if (!n && target && !frame_host(target)->drawings &&
            (frame_host(target)->kind & FK_KIND_MASK) == FK_DRAWING) {
            page_remove_frame(cur_page, target);
            frame_free(target);
        }
        gobj_update_menu(1);
        return n;
    }
    NEARPTR frame = selection_frame();
    if (!frame_host(frame))
        return 0;
    gobj_undo_save(operation == GOBJ_CUT ? GOBJ_UNDO_CUT : GOBJ_UNDO_COPY);
    int n = gobj_copy_from(frame);
    if (!n || clip_graf_refused)
        undo_code = 0; // nothing went to the clipboard: nothing to undo
    // Objects are deleted only after the clipboard has taken them. The frame is marked changed
    // beforehand, since it may vanish with its last object.
    if (operation == GOBJ_CUT && n && !clip_graf_refused) {
        chp_mark_changed(frame);
        cut_objects(frame, selected_in(frame));
    }
    gobj_update_menu(1);
    return n;
}

int gobj_move_between_frames(void) {
    NEARPTR from = selection_frame();
    PAGEREC *p = page_host(cur_page);
    if (!frame_host(from) || !p)
        return 0;
    // Objects on the page frame go to the page's own graphics frame; those of any other frame go
    // to the page frame and so onto every page.
    NEARPTR to = from == p->page_frame ? gobj_page_frame() : p->page_frame;
    if (!frame_host(to) || to == from)
        return 0;
    // The graphics clipboard keeps what it held.
    NEARPTR kept_clip = gobj_clip, kept_holder = gobj_holder;
    // With both handles at 0, the copy builds a temporary list and holder, which gobj_clip_free
    // releases before the kept pair is put back.
    gobj_clip = 0;
    gobj_holder = 0;
    int n = gobj_copy_from(from);
    if (n) {
        cut_objects(from, selected_in(from));
        if (!frame_host(to)) // the cut took the page's own graphics frame
            to = from == p->page_frame ? gobj_page_frame() : page_host(cur_page)->page_frame;
        n = gobj_paste_into(to);
    }
    gobj_clip_free();
    gobj_clip = kept_clip;
    gobj_holder = kept_holder;
    gobj_update_menu(1);
    return n;
}

void gobj_clip_free(void) {
    clip_list_free(&gobj_clip);
    // Freeing the holder makes the offsets in the clipboard list meaningless, which is why the
    // list goes first.
    if (frame_host(gobj_holder))
        frame_free(gobj_holder);
    gobj_holder = 0;
}

int gobj_command(int16_t command) {
    // The result says whether the command was recognised, not whether it changed something: 152
    // with nothing selected still returns 1.
    switch (command) {
    case 151:
        gobj_move_between_frames();
        return 1;
    case 152:
        gobj_reorder_selection(0);
        return 1;
    case 153:
        gobj_reorder_selection(1);
        return 1;
    case 158:
        gobj_select_all();
        return 1;
    default:
        return 0;
    }
}

// ---- The Graphic menu ----

extern "C" void gobj_update_menu(int16_t changed) {
    std::vector<SelItem> items = list_items(g_model.sel_gobjs);
    gobj_selected_count = (int16_t)items.size();
    gobj_status_title[0] = 0;
    int line = 0;
    if (items.size() == 1) {
        GOBJ *o = gobj_at(items[0].frame, items[0].object);
        if (o) {
            // The object kind is added to message number 938, so the kind values and the order of
            // those messages must stay in step. Longer texts are cut to 63 characters.
            snprintf(gobj_status_title, sizeof gobj_status_title, "%s", msg_text(938 + o->kind));
            line = o->kind == GOBJ_LINE;
        }
    } else if (items.size() > 1) {
        snprintf(gobj_status_title, sizeof gobj_status_title, "%s", msg_text(1072));
    }
    // Without a selection the current graphics frame is the last one used
    // while it is on the page, else the page's own graphics frame.
    if (!items.empty())
        set_current_frame(items[0].frame);
    else if (!page_has_frame(cur_page, g_current_frame))
        set_current_frame(gobj_page_frame_of(cur_page, 0));
    // With changed at 0 the count, title and current frame are refreshed, but no hook is called.
    if (!changed)
        return;
    if (gobj_sidebar_hook) {
        char name[16] = "";
        FRAMEREC *f = frame_host(items.empty() ? g_current_frame : items[0].frame);
        CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
        if (d) {
            // The path field may fill its array without a terminator, so it is copied into a
            // buffer one byte longer before string functions touch it.
            char path[sizeof d->path + 1];
            memcpy(path, d->path, sizeof d->path);
            path[sizeof d->path] = 0;
            // Only the part after the last backslash is passed on, cut to 15 characters:
            // C:\DOC\LETTER.TXT becomes LETTER.TXT. Without a file the hook receives an empty
            // name.
            const char *base = strrchr(path, '\\');
            const char *from = base ? base + 1 : path;
            size_t n = strnlen(from, sizeof name - 1);
            memcpy(name, from, n);
            name[n] = 0;
        }
        gobj_sidebar_hook(name);
    }
    if (!ed_menu_enable_hook)
        return;
    static const int16_t graphic[] = {151, 152, 153, 155, 156, 158, 159};
    int any = !items.empty();
    // Command 156 is also off when a single line is selected. With several objects line stays 0,
    // so it is on even if all of them are lines.
    for (int16_t c : graphic)
        ed_menu_enable_hook(c, (int16_t)(any && !(c == 156 && line)));
    // This follows the loop because it switches 158 and 159 back on: selecting all makes sense
    // with nothing selected, as long as there is a frame.
    if (!any && (frame_current() || gobj_frame_present)) {
        ed_menu_enable_hook(158, 1);
        ed_menu_enable_hook(159, 1);
    }
    if (gobj_doc_changed_hook) {
        int16_t on = (int16_t)(gobj_doc_changed_hook() != 0);
        ed_menu_enable_hook(24, on);
        ed_menu_enable_hook(29, on);
    }
}

// ---- Clicks and handles ----

int gobj_click(int mouse_flags, NEARPTR frame, NEARPTR *out) {
    if (out)
        *out = frame;
    uint8_t kind = gobj_tool_kind(gobj_tool);
    int done = 0;
    if (kind) {
        const uint16_t object = gobj_create(frame, kind, gobj_template_size(kind));
        done = object != 0;
        // g_current_frame is used instead of frame, since the object may have gone to the page's
        // own graphics frame.
        if (object)
            undo_object_added(g_current_frame, object, kind, gobj_template_size(kind));
        // The tool drops back to selecting after one try, even a failed one; holding the extend
        // modifier keeps it for drawing more.
        if (!(mouse_flags & GOBJ_EXTEND))
            gobj_set_tool(GTOOL_SELECT);
    } else if (gobj_tool == GTOOL_NEW_FRAME) {
        NEARPTR f = frame_new_at_mouse();
        done = f != 0;
        if (f)
            undo_frame_added(f);
        if (f && out)
            *out = f;
    } else {
        NEARPTR hit = frame;
        done = select_under_pointer(mouse_flags, frame, &hit);
        if (out)
            *out = hit;
    }
    gobj_update_menu(1);
    return done;
}

// The last argument is ignored, because showing and hiding are the same call. Calls must therefore
// come in pairs with an unchanged box, or squares stay on screen.
void gobj_draw_handles(NEARPTR frame, uint16_t object, int) {
    // XOR squares: drawing them again erases them.
    MDLRECT b;
    int kind = gobj_box(frame, object, 0, &b);
    if (!kind || !g_model.on_screen)
        return;
    int16_t r[4] = {b.x, b.y, b.w, b.h};
    view_draw_handles(kind, r, 1);
}
