// The undo block, the save routines the operations call before they change
// anything, and the Undo command that exchanges the saved state with the
// live one.
#include "edit/undo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compose/driver.h"
#include "compose/gobj.h"
#include "docfiles/dfhost.h"
#include "edit/clipblk.h"
#include "edit/drag.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/ftag_dialogs.h"
#include "edit/gobj.h"
#include "edit/tag_undo.h"
#include "hdr/ftag.h"
#include "hdr/hdr.h"
#include "model/frame.h"
#include "model/mdlstate.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "win/memory.h"

// After the editing headers, whose message names it shares.
#include "docfiles/chpdoc.h"

extern "C" {
int16_t undo_code = 0;
int16_t undo_busy = 0;
}

namespace {

// Codes whose names the fill and line dialogs keep.
enum { kGraphicChanges = 24, kFrameBackground = 27 };

// The most frames one block keeps (a selection walk stops there too).
const int kMaxFrames = 1024;

HGLOBAL g_block = nullptr;
// What the block holds: an exchange reads only the layout it was made with.
enum { KEPT_NOTHING, KEPT_FRAMES, KEPT_TAG, KEPT_TEXT, KEPT_PARA_TAGS, KEPT_OBJECT } g_kept = KEPT_NOTHING;

// One paragraph of a tag assignment: its block, its number in the block
// and the tag it had.
struct PARATAG {
    uint16_t block;
    int16_t paragraph;
    uint16_t tag;
};
static_assert(sizeof(PARATAG) == 6, "PARATAG is 6 bytes");
// The frames whose groups the block holds, in order: an exchange puts each
// group back into the frame it was taken from.
NEARPTR g_frames[kMaxFrames];
int g_frame_count = 0;

// The text saved before typing or an attribute change: the edited block's
// bytes, the block they were taken from and the selection's two offsets
// then. The bytes are kept in the program's own memory, so no handle of the
// memory manager outlives its chapter here.
struct TEXTSAVE {
    std::vector<uint8_t> bytes;
    MEMHANDLE owner = 0;
    uint16_t start = 0, end = 0;
};
TEXTSAVE g_text;

// A graphics object just drawn: where it is, what made it and, once it is
// undone, its geometry, so that a redo draws it again where it was.
struct ADDEDOBJECT {
    NEARPTR frame = 0;
    uint16_t object = 0;
    uint8_t kind = 0;
    uint16_t template_size = 0;
    bool page_level = false; // held by the page's own graphics frame
    MDLRECT box{0, 0, 0, 0};
    int16_t geom[4] = {0, 0, 0, 0};
};
ADDEDOBJECT g_added;

void text_free(void) {
    g_text = TEXTSAVE{};
}

const SELENTRY *entry(NEARPTR e) {
    return e ? reinterpret_cast<const SELENTRY *>(near_host(e, sizeof(SELENTRY))) : nullptr;
}

// The frame's graphics store and its length (0 when it has none).
uint8_t *store_of(const FRAMEREC *f, uint16_t *n) {
    *n = 0;
    if (!f || !f->drawings)
        return nullptr;
    uint16_t size = mem_far_size(f->drawings);
    uint8_t *p = size ? far_host(f->drawings, size) : nullptr;
    if (p)
        *n = size;
    return p;
}

// Writes one frame's group at p; gives its length.
uint32_t write_group(uint8_t *p, NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    uint16_t n;
    const uint8_t *store = store_of(f, &n);
    std::memcpy(p, f, sizeof(FRAMEREC));
    if (a)
        std::memcpy(p + sizeof(FRAMEREC), a, sizeof(FRAMEATTR));
    wr16(p + sizeof(FRAMEREC) + sizeof(FRAMEATTR), n);
    if (n)
        std::memcpy(p + UNDO_FRAME_HEAD, store, n);
    return UNDO_FRAME_HEAD + n;
}

MDLRECT rect_of(const FRAMEREC *f) {
    return MDLRECT{f->x, f->y, f->w, f->h};
}

void swap_bytes(uint8_t *a, uint8_t *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void repaint(NEARPTR frame) {
    chp_mark_changed(frame);
    if (g_drag_host.invalidate)
        g_drag_host.invalidate();
}

// Text typed, deleted or given other attributes: the saved bytes and the
// block change places, and so do the selection's offsets, so the next
// choice exchanges back. After the cursor left the block nothing changes.
void swap_text(void) {
    TEXTSEL &s = g_model.text_sel;
    const size_t n = g_text.bytes.size();
    if (!n || !s.frame || s.block != s.end_block || s.block != g_text.owner) {
        undo_free();
        return;
    }
    // The saved bytes go into a block of their own, which then changes
    // places with the edited one and gives back what it held.
    MEMHANDLE kept = mem_h_alloc(mem_h_type(g_text.owner), static_cast<uint32_t>(n));
    uint8_t *p = kept ? mem_lock(kept, 1) : nullptr;
    if (!p) {
        if (kept)
            mem_h_free(kept);
        return; // nothing changes; the saved text stays
    }
    std::memcpy(p, g_text.bytes.data(), n);
    mem_lock(kept, 0);
    mem_swap_blocks(g_text.owner, kept);
    const uint8_t *now = mem_h_addr(kept);
    const uint16_t size = mem_h_size(kept);
    g_text.bytes.assign(now, now + (now ? size : 0));
    mem_h_free(kept);
    mem_h_set_flags(g_text.owner, static_cast<uint16_t>(mem_h_flags(g_text.owner) | TB_CHANGED));
    const uint16_t start = s.start, end = s.end;
    s.start = g_text.start;
    s.end = g_text.end;
    g_text.start = start;
    g_text.end = end;
    frame_mark_recompose(s.frame);
    repaint(s.frame);
}

// The paragraphs a tag assignment reaches, as ptag_apply_to_selection
// walks them: the paragraph selection, or the text selection's paragraphs
// from the cursor to the other end. Gives the count, writing at most max.
int walk_para_tags(PARATAG *out, int max) {
    int n = 0;
    if (g_model.edit_mode == EDIT_PARAGRAPH) {
        NEARPTR e = g_model.sel_paras;
        for (unsigned guard = 0; e && guard < 65536u; guard++) {
            const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(e, sizeof(SELENTRY)));
            if (!s)
                break;
            if (s->object && n < max && out)
                out[n] = PARATAG{s->object, s->paragraph, para_get_tag(s->object, s->paragraph)};
            n += s->object ? 1 : 0;
            e = s->next;
        }
    } else if (g_model.edit_mode == EDIT_TEXT) {
        const TEXTSEL &t = g_model.text_sel;
        MEMHANDLE b = t.frame ? t.block : 0;
        int16_t k = para_index_at(b, t.start);
        const int16_t last = para_index_at(t.end_block, t.end);
        for (unsigned guard = 0; b && guard < 65536u; guard++) {
            if (out && n < max)
                out[n] = PARATAG{b, k, para_get_tag(b, k)};
            n++;
            if (b == t.end_block && k >= last)
                break;
            b = para_next(b, &k);
        }
    }
    return n;
}

// A tag assignment: every saved paragraph and its tag change places.
void swap_para_tags(uint8_t *block, uint32_t size) {
    NEARPTR frame = g_model.text_sel.frame;
    for (uint32_t at = 0; at + sizeof(PARATAG) <= size; at += sizeof(PARATAG)) {
        PARATAG p;
        std::memcpy(&p, block + at, sizeof p);
        const uint16_t now = para_get_tag(p.block, p.paragraph);
        if (now != p.tag)
            para_set_tag(p.block, p.paragraph, p.tag);
        p.tag = now;
        std::memcpy(block + at, &p, sizeof p);
    }
    if (frame)
        frame_mark_recompose(frame);
    view_redraw(cur_page_no, 0, 3);
}

// Frames moved or sized: each saved group exchanges its rectangle, saved y
// and margins-and-columns blocks with its frame, which then takes its
// column areas and its caption's place again.
void swap_frames(uint8_t *block, uint32_t size) {
    uint32_t at = 0;
    NEARPTR last = 0;
    for (int k = 0; k < g_frame_count && at + UNDO_FRAME_HEAD <= size; k++) {
        uint8_t *group = block + at;
        const uint32_t n = rd16(group + sizeof(FRAMEREC) + sizeof(FRAMEATTR));
        if (at + UNDO_FRAME_HEAD + n > size)
            break;
        at += UNDO_FRAME_HEAD + n;
        FRAMEREC *f = frame_host(g_frames[k]);
        FRAMEATTR *a = frame_attr(g_frames[k]);
        if (!f || !a)
            continue;
        const MDLRECT old = rect_of(f);
        uint8_t *live = reinterpret_cast<uint8_t *>(f);
        swap_bytes(group + offsetof(FRAMEREC, x), live + offsetof(FRAMEREC, x), 4 * sizeof(int16_t));
        swap_bytes(group + offsetof(FRAMEREC, saved_y), live + offsetof(FRAMEREC, saved_y), sizeof(int16_t));
        swap_bytes(group + sizeof(FRAMEREC) + offsetof(FRAMEATTR, margcols),
                   reinterpret_cast<uint8_t *>(a) + offsetof(FRAMEATTR, margcols), sizeof a->margcols);
        const MDLRECT now = rect_of(f);
        frame_mark_recompose(g_frames[k]);
        frame_geometry_changed(g_frames[k], &old, &now);
        last = g_frames[k];
    }
    if (last)
        repaint(last);
}

// One frame's file entry, rules or background: the bytes at offset of its
// saved group (record, then attribute block) change places with the
// frame's own.
void swap_record_bytes(uint8_t *block, uint32_t size, size_t offset, size_t n) {
    if (g_frame_count < 1 || size < UNDO_FRAME_HEAD || offset + n > UNDO_FRAME_HEAD - 2)
        return;
    FRAMEREC *f = frame_host(g_frames[0]);
    FRAMEATTR *a = frame_attr(g_frames[0]);
    if (!f || !a)
        return;
    uint8_t *live = offset < sizeof(FRAMEREC) ? reinterpret_cast<uint8_t *>(f) + offset
                                              : reinterpret_cast<uint8_t *>(a) + (offset - sizeof(FRAMEREC));
    swap_bytes(block + offset, live, n);
    frame_mark_recompose(g_frames[0]);
    repaint(g_frames[0]);
}

// Graphics moved or sized: the frame's store and the saved one change
// places when they are of one length.
void swap_objects(uint8_t *block, uint32_t size) {
    if (g_frame_count < 1 || size < UNDO_FRAME_HEAD)
        return;
    const uint32_t n = rd16(block + sizeof(FRAMEREC) + sizeof(FRAMEATTR));
    if (UNDO_FRAME_HEAD + n > size)
        return;
    uint16_t live_n;
    uint8_t *store = store_of(frame_host(g_frames[0]), &live_n);
    if (!store || live_n != n)
        return;
    swap_bytes(block + UNDO_FRAME_HEAD, store, n);
    repaint(g_frames[0]);
}

// A tag's settings: the saved record and the tag's own change places. The
// saved bytes go back as they were, derived values included, so undo and
// redo give each state byte for byte; the cached copy follows the record.
void swap_tag(uint8_t *block, uint32_t size) {
    if (size < UNDO_TAG_BYTES)
        return;
    const NEARPTR tag = rd16(block);
    const TAGREC *live = tagrec_host(tag);
    const NEARPTR rec = live ? mru_record(tag) : 0;
    const uint8_t *head = rec ? near_host(rec, MRU_RECORD_BYTES) : nullptr;
    if (!head)
        return;
    TAGREC saved;
    std::memcpy(&saved, block + 2 + 4, sizeof saved);
    std::memcpy(block + 2, head, 4);
    std::memcpy(block + 2 + 4, tagrec_host(tag), sizeof saved);
    ptag_store(tag, &saved);
    view_redraw(cur_page_no, 0, 3);
    df_style_changed = 1;
}

// A frame just drawn. Undo keeps its final place in its saved group and
// takes it off the page; redo makes an empty frame there again, selected.
void swap_added_frame(uint8_t *block, uint32_t size, bool redo) {
    if (size < UNDO_FRAME_HEAD || g_frame_count < 1)
        return;
    FRAMEREC *saved = reinterpret_cast<FRAMEREC *>(block);
    if (!redo) {
        NEARPTR frame = g_frames[0];
        FRAMEREC *f = frame_host(frame);
        if (!f || !page_has_frame(cur_page, frame))
            return;
        saved->x = f->x;
        saved->y = f->y;
        saved->w = f->w;
        saved->h = f->h;
        saved->saved_y = f->saved_y;
        sel_clear(1, 0);
        chp_remove_frame(0, frame);
        g_frames[0] = 0;
        if (g_drag_host.invalidate)
            g_drag_host.invalidate();
        return;
    }
    if (!page_host(cur_page))
        return;
    NEARPTR frame = frame_new_on_page(cur_page);
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    f->x = saved->x;
    f->y = saved->y;
    f->w = saved->w;
    f->h = saved->h;
    f->saved_y = saved->saved_y;
    frame_init_empty(frame);
    f = frame_host(frame);
    f->kind = static_cast<uint8_t>((f->kind & ~FK_KIND_MASK) | FK_EMPTY);
    sel_clear(1, 0);
    sel_add(1, EDITMODE_FRAME, 0, &g_model.sel_frames, frame, frame);
    g_frames[0] = frame;
    repaint(frame);
}

// A graphics object just drawn. Undo deletes it (its frame is selected
// when no object stays selected); redo draws it again with the same tool
// and gives it the geometry and attributes it had.
void swap_added_object(bool redo) {
    ADDEDOBJECT &a = g_added;
    PAGEREC *page = page_host(cur_page);
    if (!page)
        return;
    if (!redo) {
        GOBJ *o = gobj_at(a.frame, a.object);
        if (!o || o->kind != a.kind)
            return;
        std::memcpy(a.geom, o->geom, sizeof a.geom);
        gobj_box(a.frame, a.object, 1, &a.box);
        a.page_level = (frame_host(a.frame)->kind & FK_KIND_MASK) == FK_DRAWING;
        for (NEARPTR e = g_model.sel_gobjs; e;) {
            const SELENTRY *s = entry(e);
            const NEARPTR next = s->next;
            if (s->frame == a.frame && s->object == a.object)
                sel_remove_entry(1, EDIT_GRAPHIC, &g_model.sel_gobjs, e);
            e = next;
        }
        const NEARPTR holder = a.frame;
        gobj_delete(holder, a.object);
        a.object = 0;
        if (!g_model.sel_gobjs) {
            const NEARPTR keep =
                a.page_level || !page_has_frame(cur_page, holder) ? page->page_frame : holder;
            if (keep)
                sel_add(1, EDIT_FRAME, 0, &g_model.sel_frames, keep, keep);
        }
        if (g_drag_host.invalidate)
            g_drag_host.invalidate();
        return;
    }
    const NEARPTR into = a.page_level || !page_has_frame(cur_page, a.frame) ? page->page_frame : a.frame;
    const uint16_t object = gobj_create_in(into, a.kind, a.template_size, &a.box);
    if (!object)
        return;
    a.frame = gobj_target_frame(into);
    a.object = object;
    if (GOBJ *o = gobj_at(a.frame, object))
        std::memcpy(o->geom, a.geom, sizeof a.geom);
    repaint(a.frame);
}

// Where the objects of a graphics cut stood in their frame's drawing order
// (0 the bottom), lowest first. Kept past undo_free, which every clipboard
// write calls: only a cut sets them, and an undone cut redone (which
// records them again) leaves them where they were.
std::vector<int> g_cut_places;
// And where their records lay in the graphics store (0 the first record),
// in the same order: the store is what the chapter's graphics file keeps.
std::vector<int> g_cut_records;

// The objects of the graphics selection in the frame of its first entry,
// and that frame's drawing order.
NEARPTR selected_objects(std::vector<uint16_t> *selected, std::vector<uint16_t> *order) {
    selected->clear();
    order->clear();
    const SELENTRY *first = entry(g_model.sel_gobjs);
    const NEARPTR frame = first ? first->frame : 0;
    if (!frame_host(frame))
        return 0;
    unsigned guard = 0;
    for (NEARPTR e = g_model.sel_gobjs; e && guard < 65536u; guard++) {
        const SELENTRY *s = entry(e);
        if (!s)
            break;
        if (s->frame == frame)
            selected->push_back(s->object);
        e = s->next;
    }
    order->resize(GOBJ_WALK_STEPS);
    order->resize(static_cast<size_t>(gobj_list(frame, order->data(), static_cast<int>(order->size()))));
    return frame;
}

bool holds(const std::vector<uint16_t> &list, uint16_t object) {
    for (uint16_t o : list)
        if (o == object)
            return true;
    return false;
}

// The selected objects' places in the drawing order, before a cut.
void note_cut_places(void) {
    g_cut_places.clear();
    g_cut_records.clear();
    std::vector<uint16_t> selected, order;
    if (!selected_objects(&selected, &order))
        return;
    std::vector<uint16_t> laid = order;
    std::sort(laid.begin(), laid.end());
    for (size_t k = 0; k < order.size(); k++)
        if (holds(selected, order[k])) {
            g_cut_places.push_back(static_cast<int>(k));
            g_cut_records.push_back(
                static_cast<int>(std::find(laid.begin(), laid.end(), order[k]) - laid.begin()));
        }
}

// The pasted objects' records go back to where the cut ones lay in the
// store, the others keeping their order around them, so that the store
// (and the graphics file saved from it) is as it was before the cut.
void restore_cut_records(void) {
    std::vector<uint16_t> selected, order;
    const NEARPTR frame = selected_objects(&selected, &order);
    std::vector<uint16_t> pasted, others;
    for (uint16_t o : order)
        if (holds(selected, o))
            pasted.push_back(o);
        else
            others.push_back(o);
    if (!frame || pasted.size() != g_cut_records.size())
        return;
    std::sort(others.begin(), others.end());
    std::vector<uint16_t> want;
    size_t q = 0;
    for (size_t r = 0; r < order.size(); r++) {
        const auto k = std::find(g_cut_records.begin(), g_cut_records.end(), static_cast<int>(r));
        if (k != g_cut_records.end())
            want.push_back(pasted[static_cast<size_t>(k - g_cut_records.begin())]);
        else if (q < others.size())
            want.push_back(others[q++]);
    }
    if (want.size() == order.size())
        gobj_store_arrange(frame, want.data(), static_cast<int>(want.size()));
}

// After a cut is undone by a paste, the pasted objects (the selection,
// drawn on top in their order) go back to the places they were cut from;
// the others keep their order around them.
void restore_cut_places(void) {
    std::vector<uint16_t> selected, order;
    const NEARPTR frame = selected_objects(&selected, &order);
    if (!frame || g_cut_places.empty())
        return;
    std::vector<uint16_t> pasted, others;
    for (uint16_t o : order)
        (holds(selected, o) ? pasted : others).push_back(o);
    std::vector<uint16_t> want;
    size_t p = 0, q = 0, place = 0;
    for (size_t k = 0; k < order.size(); k++) {
        if (p < pasted.size() && place < g_cut_places.size() && g_cut_places[place] == static_cast<int>(k)) {
            want.push_back(pasted[p++]);
            place++;
        } else if (q < others.size()) {
            want.push_back(others[q++]);
        } else {
            want.push_back(pasted[p++]); // places past the end: on top, in order
        }
    }
    if (want == order)
        return;
    for (uint16_t o : want)
        gobj_unlink(frame, o);
    for (uint16_t o : want)
        gobj_link(frame, o, 1);
    repaint(frame);
}

// The caption of each untagged frame of a frame-tag assignment that had
// one: its 12-byte definition and 84-byte label definition, one after the
// other in the order of the frames.
const size_t kExtraBytes = sizeof(CAPDEF) + CAPTION_LABEL_BYTES;
static_assert(sizeof(CAPDEF) == 12, "a caption definition is 12 bytes");
HGLOBAL g_extras = nullptr;

void extras_free(void) {
    if (!g_extras)
        return;
    while (GlobalFlags(g_extras) & GMEM_LOCKCOUNT)
        GlobalUnlock(g_extras);
    GlobalFree(g_extras);
    g_extras = nullptr;
}

// Whether a frame (record and attribute block) keeps its caption in the
// extras: it has no frame tag and has a caption.
bool keeps_extras(const FRAMEREC *f, const FRAMEATTR *a) {
    return f && a && !a->tag_name[0] && (f->flags & FF_HAS_CAPTION) && a->caption_def;
}

CAPDEF *caption_def_of(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || !(f->flags & FF_HAS_CAPTION) || !a->caption_def)
        return nullptr;
    return reinterpret_cast<CAPDEF *>(near_host(a->caption_def, sizeof(CAPDEF)));
}

void save_frame_extras(const NEARPTR *frames, int count) {
    extras_free();
    std::vector<NEARPTR> keep;
    for (int k = 0; k < count; k++)
        if (keeps_extras(frame_host(frames[k]), frame_attr(frames[k])) && caption_def_of(frames[k]))
            keep.push_back(frames[k]);
    if (keep.empty())
        return;
    g_extras = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, keep.size() * kExtraBytes);
    uint8_t *p = g_extras ? static_cast<uint8_t *>(GlobalLock(g_extras)) : nullptr;
    if (!p) {
        extras_free();
        return;
    }
    for (size_t k = 0; k < keep.size(); k++) {
        const CAPDEF *c = caption_def_of(keep[k]);
        std::memcpy(p + k * kExtraBytes, c, sizeof *c);
        if (const uint8_t *label = c->label_def ? far_host(c->label_def, CAPTION_LABEL_BYTES) : nullptr)
            std::memcpy(p + k * kExtraBytes + sizeof *c, label, CAPTION_LABEL_BYTES);
    }
    GlobalUnlock(g_extras);
}

NEARPTR page_of(NEARPTR frame) {
    unsigned guard = 0;
    for (NEARPTR p = page_list; p && guard < 65536u; p = page_host(p)->next, guard++)
        if (page_has_frame(p, frame))
            return p;
    return 0;
}

// An untagged frame gets its caption back from its extras: a caption
// definition (made anew when the tag took it away) with the saved
// placement, numbering and label, and its caption frame placed by it.
void restore_caption(NEARPTR frame, const uint8_t *extra) {
    CAPDEF *c = caption_def_of(frame);
    if (!c) {
        const NEARPTR page = page_of(frame);
        if (!page || !caption_create(page, frame))
            return;
        c = caption_def_of(frame);
        if (!c)
            return;
    }
    CAPDEF saved;
    std::memcpy(&saved, extra, sizeof saved);
    c->flags = saved.flags;
    if (uint8_t *label = c->label_def ? far_host(c->label_def, CAPTION_LABEL_BYTES) : nullptr)
        std::memcpy(label, extra + sizeof saved, CAPTION_LABEL_BYTES);
    const NEARPTR cf = frame_caption_of(frame);
    if (frame_host(cf))
        caption_compose_label(cf);
    const FRAMEREC *f = frame_host(frame);
    const MDLRECT r{f->x, f->y, f->w, f->h};
    frame_geometry_changed(frame, &r, &r);
    caption_number();
}

// Puts a frame back as its group saved it. The caption the frame has now
// decides what its caption word may name: a caption the tag made goes,
// and a caption the tag took away comes back (from the tag for a tagged
// frame, from the extras for an untagged one), so no definition that is
// gone is ever named again.
void restore_tagged_frame(NEARPTR frame, const uint8_t *group, const uint8_t **extra) {
    std::vector<uint8_t> g(group, group + sizeof(FRAMEREC) + sizeof(FRAMEATTR));
    FRAMEREC *saved = reinterpret_cast<FRAMEREC *>(g.data());
    FRAMEATTR *saved_attr = reinterpret_cast<FRAMEATTR *>(g.data() + sizeof(FRAMEREC));
    const bool had_caption = (saved->flags & FF_HAS_CAPTION) && saved_attr->caption_def;
    const bool untagged_caption = keeps_extras(saved, saved_attr);
    if (!had_caption && frame_attr(frame)->caption_def)
        ftag_remove_caption(frame);
    const NEARPTR now = caption_def_of(frame) ? frame_attr(frame)->caption_def : 0;
    saved_attr->caption_def = now;
    if (!now)
        saved->flags = static_cast<uint16_t>(saved->flags & ~FF_HAS_CAPTION);
    ftag_restore_frame(frame, g.data());
    if (untagged_caption && *extra) {
        restore_caption(frame, *extra);
        *extra += kExtraBytes;
    } else if (had_caption && !now && saved_attr->tag_name[0]) {
        char name[sizeof saved_attr->tag_name];
        std::memcpy(name, saved_attr->tag_name, sizeof name);
        name[sizeof name - 1] = 0;
        const FTAGENTRY *e = ftag_find(name);
        if (e && reinterpret_cast<const FRAMEATTR *>(e->attr)->caption_def) {
            ftag_make_captions(frame, name);
            caption_number();
        }
    }
}

// A frame's size, rules or background: the saved and the live state
// change places.
void exchange_frame_state(int16_t code, uint8_t *block, uint32_t size) {
    if (code == UNDO_FRAME_SIZE)
        swap_frames(block, size);
    else if (code == UNDO_FRAME_RULE)
        swap_record_bytes(block, size, sizeof(FRAMEREC) + offsetof(FRAMEATTR, rules),
                          sizeof(FRAMEATTR::rules));
    else
        swap_record_bytes(block, size, sizeof(FRAMEREC) + offsetof(FRAMEATTR, bg_colour), 2);
}

// Whether a change of the frame concerns a frame tag: the frame has one,
// or it is the caption of a frame that has one.
bool concerns_tag(NEARPTR frame) {
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return false;
    if (a->tag_name[0])
        return true;
    const FRAMEATTR *owner = (f->kind & FK_KIND_MASK) == FK_CAPTION ? frame_attr(f->prev) : nullptr;
    return owner && owner->tag_name[0];
}

// The exchange of a size, rules or background, then for a tagged frame
// the frame-tag question: its answer is applied to the frame as the undo
// left it, and Cancel Undo exchanges back, so nothing has changed. 0 when
// it was cancelled.
bool exchange_asking(int16_t code, uint8_t *block, uint32_t size) {
    const NEARPTR frame = g_frame_count > 0 ? g_frames[g_frame_count - 1] : 0;
    exchange_frame_state(code, block, size);
    if (!concerns_tag(frame) || !g_ftags.ask)
        return true;
    int mode = FTAG_ASK_UNDO | FTAG_ASK_GLOBAL | FTAG_ASK_UNTAG | FTAG_ASK_NEW_TAG;
    if ((frame_host(frame)->kind & FK_KIND_MASK) == FK_CAPTION)
        mode |= FTAG_ASK_CAPTIONS; // the owner is asked about
    if (g_ftags.ask(frame, mode) != FTAG_ANSWER_UNDO)
        return true;
    exchange_frame_state(code, block, size);
    return false;
}

// A frame tag applied: undo puts each saved frame back as it was (and
// notes the tag it had been given); redo applies that tag again.
std::vector<std::string> g_applied_tags;

void swap_frame_tags(uint8_t *block, uint32_t size, bool redo) {
    uint32_t at = 0;
    NEARPTR last = 0;
    if (!redo)
        g_applied_tags.assign(static_cast<size_t>(g_frame_count), std::string());
    const uint8_t *extras = !redo && g_extras ? static_cast<const uint8_t *>(GlobalLock(g_extras)) : nullptr;
    const uint8_t *extra = extras, *extras_end = extras ? extras + GlobalSize(g_extras) : nullptr;
    for (int k = 0; k < g_frame_count && at + UNDO_FRAME_HEAD <= size; k++) {
        uint8_t *group = block + at;
        const uint32_t n = rd16(group + sizeof(FRAMEREC) + sizeof(FRAMEATTR));
        if (at + UNDO_FRAME_HEAD + n > size)
            break;
        at += UNDO_FRAME_HEAD + n;
        const FRAMEATTR *a = frame_attr(g_frames[k]);
        if (!a)
            continue;
        if (!redo) {
            g_applied_tags[k].assign(a->tag_name, strnlen(a->tag_name, sizeof a->tag_name - 1));
            const uint8_t *next = extra && extra + kExtraBytes <= extras_end ? extra : nullptr;
            restore_tagged_frame(g_frames[k], group, &next);
            if (next)
                extra = next;
        } else if (static_cast<size_t>(k) < g_applied_tags.size()) {
            const std::string &name = g_applied_tags[k];
            ftag_apply(g_frames[k], name.empty() ? FTAG_NO_TAG : name.c_str());
        }
        last = g_frames[k];
    }
    if (extras)
        GlobalUnlock(g_extras);
    if (last)
        repaint(last);
}

} // namespace

int undo_alloc(uint32_t size) {
    undo_free();
    g_block = size ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size) : nullptr;
    return g_block != nullptr;
}

void undo_free(void) {
    text_free();
    if (g_block) {
        while (GlobalFlags(g_block) & GMEM_LOCKCOUNT)
            GlobalUnlock(g_block);
        GlobalFree(g_block);
    }
    g_block = nullptr;
    g_kept = KEPT_NOTHING;
    g_frame_count = 0;
    g_added = ADDEDOBJECT{};
    g_applied_tags.clear();
    extras_free();
    clip_foreign_free();
}

uint8_t *undo_lock(void) {
    return g_block ? static_cast<uint8_t *>(GlobalLock(g_block)) : nullptr;
}

void undo_unlock(void) {
    if (g_block)
        GlobalUnlock(g_block);
}

uint32_t undo_block_size(void) {
    return g_block ? GlobalSize(g_block) : 0;
}

int undo_held(void) {
    return g_block != nullptr || !g_text.bytes.empty();
}

int undo_save_para_tags(void) {
    undo_free();
    const int n = walk_para_tags(nullptr, 0);
    if (n <= 0 || !undo_alloc(static_cast<uint32_t>(n) * sizeof(PARATAG)))
        return 0;
    uint8_t *p = undo_lock();
    if (!p) {
        undo_free();
        return 0;
    }
    std::vector<PARATAG> list(static_cast<size_t>(n));
    const int got = walk_para_tags(list.data(), n);
    std::memcpy(p, list.data(), static_cast<size_t>(got < n ? got : n) * sizeof(PARATAG));
    g_kept = KEPT_PARA_TAGS;
    undo_unlock();
    return 1;
}

void undo_para_tags_snapshot(void *) {
    undo_code = undo_save_para_tags() ? UNDO_TAG_ASSIGNMENT : 0;
}

int undo_save_text(const TEXTSEL *range) {
    undo_free();
    if (!range || !range->frame || !range->block || range->block != range->end_block)
        return 0;
    // Footnote text is edited in a copy of its own: its undo is not kept.
    if (mem_h_flags(range->block) & TB_FOOTNOTE)
        return 0;
    const uint8_t *p = mem_h_addr(range->block);
    if (!p)
        return 0;
    g_text.bytes.assign(p, p + mem_h_size(range->block));
    g_text.owner = range->block;
    g_text.start = range->start;
    g_text.end = range->end;
    g_kept = KEPT_TEXT;
    return 1;
}

int undo_save_frames(const NEARPTR *frames, int count) {
    undo_free();
    uint32_t total = 0;
    int kept = 0;
    for (int k = 0; k < count && kept < kMaxFrames; k++) {
        uint16_t n;
        const FRAMEREC *f = frame_host(frames[k]);
        if (!f)
            continue;
        store_of(f, &n);
        total += UNDO_FRAME_HEAD + n;
        kept++;
    }
    if (!kept || !undo_alloc(total))
        return 0;
    uint8_t *p = undo_lock();
    if (!p) {
        undo_free();
        return 0;
    }
    uint32_t at = 0;
    for (int k = 0; k < count && g_frame_count < kept; k++) {
        if (!frame_host(frames[k]))
            continue;
        at += write_group(p + at, frames[k]);
        g_frames[g_frame_count++] = frames[k];
    }
    g_kept = KEPT_FRAMES;
    undo_unlock();
    return 1;
}

int undo_save_frame(NEARPTR frame) {
    return frame_host(frame) ? undo_save_frames(&frame, 1) : (undo_free(), 0);
}

int undo_save_frame_selection(void) {
    static NEARPTR list[kMaxFrames];
    int n = 0;
    for (NEARPTR e = g_model.sel_frames; e && n < kMaxFrames; e = entry(e)->next)
        list[n++] = entry(e)->frame;
    return undo_save_frames(list, n);
}

int undo_save_object_frame(void) {
    const SELENTRY *s = entry(g_model.sel_gobjs);
    if (!s)
        s = entry(g_model.sel_frames);
    return undo_save_frame(s ? s->frame : 0);
}

int undo_save_tag_record(NEARPTR tag) {
    undo_free();
    if (!tagrec_host(tag))
        return 0;
    // The cache record's head (link and key), then the tag's own record:
    // the record is what the tag holds even when the cached copy is being
    // edited.
    NEARPTR rec = mru_record(tag);
    const uint8_t *head = rec ? near_host(rec, MRU_RECORD_BYTES) : nullptr;
    if (!head)
        return 0;
    uint8_t saved_head[4];
    std::memcpy(saved_head, head, sizeof saved_head);
    if (!undo_alloc(UNDO_TAG_BYTES))
        return 0;
    uint8_t *p = undo_lock();
    const TAGREC *r = tagrec_host(tag);
    if (!p || !r) {
        undo_free();
        return 0;
    }
    wr16(p, tag);
    std::memcpy(p + 2, saved_head, sizeof saved_head);
    std::memcpy(p + 2 + 4, r, TAGREC_BYTES);
    g_kept = KEPT_TAG;
    undo_unlock();
    return 1;
}

int undo_saved_frames(NEARPTR *out, int max) {
    int n = 0;
    for (; n < g_frame_count && n < max; n++)
        out[n] = g_frames[n];
    return n;
}

void undo_save_tag(NEARPTR tag) {
    undo_save_tag_record(tag);
}

void undo_forget_tag(NEARPTR tag) {
    if (g_kept != KEPT_TAG || !tag)
        return;
    const uint8_t *p = undo_lock();
    const bool names = p && undo_block_size() >= 2 && rd16(p) == tag;
    undo_unlock();
    if (!names)
        return;
    undo_free();
    undo_code = 0;
}

// A drag keeps the frames it moves or the frame of the objects it moves;
// a drag whose state could not be kept offers no undo.
void drag_undo_save(int16_t code) {
    int saved;
    if (code == UNDO_GRAPHIC_MOVE || code == UNDO_GRAPHIC_SIZE)
        saved = undo_save_object_frame();
    else if (g_drag.only)
        saved = undo_save_frame(g_drag.only);
    else
        saved = undo_save_frame_selection();
    undo_code = saved ? code : 0;
}

// Cut, copy and paste of graphics objects go back through the clipboard:
// they keep nothing here but their code. Anything else (a reordering)
// ends the chance to undo what came before.
void gobj_undo_save(int16_t operation) {
    if (operation == GOBJ_UNDO_CUT)
        note_cut_places();
    // An operation that Undo runs again leaves the undo state to it.
    if (undo_busy)
        return;
    undo_free();
    const bool clipboard =
        operation == GOBJ_UNDO_CUT || operation == GOBJ_UNDO_COPY || operation == GOBJ_UNDO_PASTE;
    undo_code = clipboard ? operation : 0;
}

void undo_frame_added(NEARPTR frame) {
    undo_code = undo_save_frame(frame) ? UNDO_FRAME_ADD : 0;
}

void undo_object_added(NEARPTR frame, uint16_t object, uint8_t kind, uint16_t template_size) {
    undo_free();
    undo_code = 0;
    if (!gobj_at(frame, object))
        return;
    g_added.frame = frame;
    g_added.object = object;
    g_added.kind = kind;
    g_added.template_size = template_size;
    g_kept = KEPT_OBJECT;
    undo_code = UNDO_GRAPHIC_ADD;
}

void undo_frame_tags_save(const NEARPTR *frames, int count) {
    undo_code = undo_save_frames(frames, count) ? UNDO_FRAME_TAG : 0;
    if (undo_code)
        save_frame_extras(frames, count);
}

void undo_rule_save(int16_t code, int is_tag, NEARPTR node) {
    const int saved = is_tag ? undo_save_tag_record(node) : undo_save_frame(node);
    undo_code = saved ? code : 0;
}

namespace {

// The clipboard operations of clip_edit_by_mode.
enum { CLIP_COPY = 0, CLIP_CUT = 1, CLIP_PASTE = 2 };

// What a paste of each kind takes (the Paste Special choices): frames
// read from their own block (never a picture or an object), text, graphics
// objects, table cells.
enum { PASTE_FRAMES = 5, PASTE_TEXT = 3, PASTE_OBJECTS = 6, PASTE_CELLS = 12 };
// A copy's undo puts the clipboard back as it was before it.
const int16_t kRestoreClipboard = -1;

struct CLIPUNDO {
    int16_t code;
    int16_t undo_op, redo_op;
    uint16_t paste_kind;
};
// A cut is undone by a paste (then the clipboard gets back what other
// programs had put there) and redone by a cut; a copy is undone by giving
// the clipboard back; a paste is undone by a cut of what it pasted, which
// is the selection after it.
const CLIPUNDO kClipUndo[] = {
    {1, CLIP_PASTE, CLIP_CUT, PASTE_FRAMES},         {2, kRestoreClipboard, CLIP_COPY, PASTE_FRAMES},
    {3, CLIP_CUT, CLIP_PASTE, PASTE_FRAMES},         {10, CLIP_PASTE, CLIP_CUT, PASTE_TEXT},
    {11, kRestoreClipboard, CLIP_COPY, PASTE_TEXT},  {12, CLIP_CUT, CLIP_PASTE, PASTE_TEXT},
    {15, CLIP_PASTE, CLIP_CUT, PASTE_OBJECTS},       {16, kRestoreClipboard, CLIP_COPY, PASTE_OBJECTS},
    {17, CLIP_CUT, CLIP_PASTE, PASTE_OBJECTS},       {21, CLIP_PASTE, CLIP_CUT, PASTE_CELLS},
    {22, kRestoreClipboard, CLIP_COPY, PASTE_CELLS}, {23, CLIP_CUT, CLIP_PASTE, PASTE_CELLS},
};

// 1 when the code is one of the clipboard operations (done here).
bool clip_undo(int16_t code, bool redo) {
    for (const CLIPUNDO &c : kClipUndo) {
        if (c.code != code)
            continue;
        const int16_t op = redo ? c.redo_op : c.undo_op;
        const bool cut = c.undo_op == CLIP_PASTE;
        if (op == kRestoreClipboard) {
            clip_foreign_restore();
        } else {
            clip_edit_by_mode(op, 0, op == CLIP_PASTE ? c.paste_kind : 0);
            if (cut && !redo)
                clip_foreign_restore();
            if (code == GOBJ_UNDO_CUT && !redo) {
                restore_cut_places();
                restore_cut_records();
            }
        }
        return true;
    }
    return false;
}

} // namespace

extern "C" void undo_command(void) {
    undo_busy = 1;
    const bool redo = (static_cast<uint16_t>(undo_code) & UNDO_REDONE) != 0;
    const int16_t code = static_cast<int16_t>(undo_code & UNDO_CODE_MASK);
    if (code >= 1 && code <= UNDO_LAST_CODE && clip_undo(code, redo)) {
        undo_code = static_cast<int16_t>(static_cast<uint16_t>(code) | (redo ? 0 : UNDO_REDONE));
    } else if (code >= 1 && code <= UNDO_LAST_CODE) {
        uint8_t *block = undo_lock();
        const uint32_t size = undo_block_size();
        bool cancelled = false;
        if (block) {
            switch (code) {
            case UNDO_FRAME_MOVE:
                if (g_kept == KEPT_FRAMES)
                    swap_frames(block, size);
                break;
            case UNDO_FRAME_SIZE:
            case UNDO_FRAME_RULE:
            case kFrameBackground:
                if (g_kept == KEPT_FRAMES)
                    cancelled = !exchange_asking(code, block, size);
                break;
            case UNDO_GRAPHIC_MOVE:
            case UNDO_GRAPHIC_SIZE:
            case kGraphicChanges:
                if (g_kept == KEPT_FRAMES)
                    swap_objects(block, size);
                break;
            case UNDO_ARTICLE:
                if (g_kept == KEPT_FRAMES) {
                    swap_record_bytes(block, size, offsetof(FRAMEREC, file_entry), sizeof(uint16_t));
                    swap_record_bytes(block, size, offsetof(FRAMEREC, kind), 1);
                }
                break;
            case UNDO_TAG_CHANGE:
            case UNDO_PARAGRAPH_RULE:
                if (g_kept == KEPT_TAG)
                    swap_tag(block, size);
                break;
            case UNDO_FRAME_ADD:
                if (g_kept == KEPT_FRAMES)
                    swap_added_frame(block, size, redo);
                break;
            case UNDO_FRAME_TAG:
                if (g_kept == KEPT_FRAMES)
                    swap_frame_tags(block, size, redo);
                break;
            case UNDO_TAG_ASSIGNMENT:
                if (g_kept == KEPT_PARA_TAGS)
                    swap_para_tags(block, size);
                break;
            default:
                break;
            }
            undo_unlock();
            if (code == UNDO_TAG_CHANGE || code == UNDO_PARAGRAPH_RULE || code == UNDO_TAG_ASSIGNMENT)
                ruler_load(0);
        } else if (code == UNDO_GRAPHIC_ADD && g_kept == KEPT_OBJECT) {
            swap_added_object(redo);
        } else if ((code == UNDO_TEXT_TYPING_CODE || code == UNDO_ATTRIBUTES) && g_kept == KEPT_TEXT) {
            swap_text();
        }
        // Cancel Undo at the frame-tag question leaves the undo as it was.
        if (!cancelled)
            undo_code = static_cast<int16_t>(static_cast<uint16_t>(code) | (redo ? 0 : UNDO_REDONE));
    }
    undo_busy = 0;
}
