// Re-tagging the chapter when a tag is renamed or deleted, and marking the
// text of a changed tag for new composition: one walk over every place
// where the chapter keeps text or names a tag.
#include <cstring>
#include <vector>

#include "edit/gobj.h"
#include "edit/tagdlg.h"
#include "edit/undo.h"
#include "hdr/hdr.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/gobj.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/table.h"
#include "model/textblock.h"
#include "shell/lmutil.h"

extern "C" {
PTAGHOST ptag_host;
}

namespace {

// Chains and lists of the chapter are bounded by the handle space and the
// near heap; the guards stop a looped one.
const unsigned kChainGuard = 65536;
const unsigned kListGuard = 4096;
const int kClipFrames = 256;

enum WalkMode { COUNT, REPLACE, MARK, MAP };

struct Walk {
    WalkMode mode;
    NEARPTR from, to;
    // MAP: each reference to from_list[i] becomes to_list[i].
    const NEARPTR *from_list, *to_list;
    int map_count;
    // MAP: the blocks changed already (a reference is mapped once however
    // many walks reach its block).
    std::vector<uint8_t> *seen;
    int hits;
    MEMHANDLE tables[64]; // table records visited (each once)
    int ntables;
    char from_name[TAG_NAME_BYTES];
    char to_name[TAG_NAME_BYTES];
};

bool same_name(const char *a, const char *b) {
    for (int i = 0; i < TAG_NAME_BYTES - 1; i++) {
        if (util_toupper(static_cast<uint8_t>(a[i])) != util_toupper(static_cast<uint8_t>(b[i])))
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

// The mapped tag of a reference, or 0 when it is not mapped.
NEARPTR mapped(const Walk &w, NEARPTR node) {
    for (int i = 0; node && i < w.map_count; i++)
        if (w.from_list[i] == node)
            return w.to_list[i];
    return 0;
}

// A tag field of a record: the node, and the name beside it when there is
// one (room bytes, its terminator included).
void visit_tag_field(Walk &w, uint16_t *node, char *name, size_t room) {
    if (w.mode == MAP) {
        if (NEARPTR to = mapped(w, *node)) {
            *node = to;
            w.hits++;
        }
        return;
    }
    bool hit = *node == w.from || (name && name[0] && same_name(name, w.from_name));
    if (!hit)
        return;
    w.hits++;
    if (w.mode != REPLACE)
        return;
    if (*node == w.from)
        *node = w.to;
    if (name) {
        memset(name, 0, room);
        size_t n = strnlen(w.to_name, room - 1);
        memcpy(name, w.to_name, n);
    }
}

// In a MAP walk: 1 the first time a block is met.
bool first_visit(Walk &w, MEMHANDLE block) {
    if (!w.seen)
        return true;
    uint8_t bit = static_cast<uint8_t>(1u << (block & 7));
    uint8_t &byte = (*w.seen)[block >> 3];
    if (byte & bit)
        return false;
    byte |= bit;
    return true;
}

// The table record a row block names: its box and grid tags, the tags of
// its columns and of its ruling overrides.
void visit_table_record(Walk &w, MEMHANDLE record) {
    if (!record || w.mode == MARK || !first_visit(w, record))
        return;
    for (int i = 0; i < w.ntables; i++)
        if (w.tables[i] == record)
            return;
    if (w.ntables < 64)
        w.tables[w.ntables++] = record;
    uint16_t size = mem_h_size(record);
    uint8_t *p = mem_lock(record, 1);
    if (!p || size < TBLREC_HEAD_BYTES) {
        mem_lock(record, 0);
        return;
    }
    TBLREC head;
    memcpy(&head, p, sizeof head);
    visit_tag_field(w, &head.box_tag, head.box_name, sizeof head.box_name);
    visit_tag_field(w, &head.hgrid_tag, head.hgrid_name, sizeof head.hgrid_name);
    visit_tag_field(w, &head.vgrid_tag, head.vgrid_name, sizeof head.vgrid_name);
    memcpy(p, &head, sizeof head);
    uint32_t cols = head.col_offset, rules = head.rule_offset;
    for (uint32_t i = 0; i < head.columns && cols >= TBLREC_HEAD_BYTES; i++) {
        uint32_t at = cols + i * TBLCOL_BYTES;
        if (at + TBLCOL_BYTES > size)
            break;
        TBLCOL c;
        memcpy(&c, p + at, sizeof c);
        visit_tag_field(w, &c.tag, nullptr, 0);
        memcpy(p + at, &c, sizeof c);
    }
    for (uint32_t i = 0; i < head.rule_count && rules >= TBLREC_HEAD_BYTES; i++) {
        uint32_t at = rules + i * TBLRULE_BYTES;
        if (at + TBLRULE_BYTES > size)
            break;
        TBLRULE r;
        memcpy(&r, p + at, sizeof r);
        visit_tag_field(w, &r.tag, nullptr, 0);
        memcpy(p + at, &r, sizeof r);
    }
    mem_lock(record, 0);
}

// One text block: its paragraphs' tags and its own type word; a table row
// also brings its table record. Answers the references met.
int visit_block(Walk &w, MEMHANDLE block) {
    if (!block || !first_visit(w, block))
        return 0;
    const int before = w.hits;
    if (w.mode == MARK) {
        // A block is composed from its first paragraph's tag.
        int16_t first = para_is_indexed(block) ? 0 : -1;
        if (para_get_tag(block, first) == w.from) {
            mem_h_set_flags(block, static_cast<uint16_t>(mem_h_flags(block) | TB_CHANGED));
            w.hits++;
        }
        return w.hits - before;
    }
    if (para_is_indexed(block)) {
        MEMHANDLE table = 0;
        if (const uint8_t *d = mem_h_addr(block); d && mem_h_size(block) >= PARAINDEX_BYTES) {
            PARAINDEX head;
            memcpy(&head, d, sizeof head);
            if ((mem_h_flags(block) & TBL_ROW_FLAGS) == TBL_ROW_FLAGS)
                table = head.table_rec;
        }
        for (uint16_t n = 0;; n++) {
            PARAENTRY *e = para_entry(block, n);
            if (!e)
                break;
            if (w.mode == MAP) {
                if (NEARPTR to = mapped(w, e->tag)) {
                    e->tag = to;
                    w.hits++;
                }
                continue;
            }
            if (e->tag != w.from)
                continue;
            w.hits++;
            if (w.mode == REPLACE)
                para_set_tag(block, static_cast<int16_t>(n), w.to);
        }
        visit_table_record(w, table);
    }
    if (w.mode == MAP) {
        if (NEARPTR to = mapped(w, mem_h_type(block))) {
            mem_h_set_type(block, to);
            w.hits++;
        }
        return w.hits - before;
    }
    if (mem_h_type(block) == w.from) {
        w.hits++;
        if (w.mode == REPLACE)
            mem_h_set_type(block, w.to);
    }
    return w.hits - before;
}

// A chain from its first block to its end, or to `last` when given.
int visit_chain(Walk &w, MEMHANDLE first, MEMHANDLE last = 0) {
    int hits = 0;
    MEMHANDLE b = first;
    for (unsigned guard = 0; b && guard < kChainGuard; guard++) {
        hits += visit_block(w, b);
        if (b == last)
            break;
        b = mem_h_next(b);
    }
    return hits;
}

// A caption's label: the block's tag and the tag name its definition
// keeps for the label made anew.
void visit_caption(Walk &w, NEARPTR rec) {
    CAPDEF *c = rec ? reinterpret_cast<CAPDEF *>(near_host(rec, sizeof(CAPDEF))) : nullptr;
    if (!c)
        return;
    visit_block(w, c->label_block);
    if (w.mode == MARK || w.mode == MAP || !c->label_def)
        return;
    char name[TAG_NAME_BYTES] = {};
    for (uint32_t i = 0; i + 1 < sizeof name; i++)
        name[i] = static_cast<char>(far_peekb(c->label_def + CAPTION_TAG_OFFSET + i));
    if (!name[0] || !same_name(name, w.from_name))
        return;
    w.hits++;
    if (w.mode != REPLACE)
        return;
    for (uint32_t i = 0; i < TAG_NAME_BYTES; i++)
        far_pokeb(c->label_def + CAPTION_TAG_OFFSET + i,
                  static_cast<uint8_t>(i + 1 < TAG_NAME_BYTES ? w.to_name[i] : 0));
}

// The box texts of a frame's graphics store.
void visit_box_texts(Walk &w, const FRAMEREC *f) {
    if (!f->drawings)
        return;
    uint16_t size = mem_far_size(f->drawings);
    const uint8_t *store = size ? far_host(f->drawings, size) : nullptr;
    if (!store)
        return;
    MEMHANDLE texts[256];
    int n = 0;
    uint16_t at = gobj_store_next(store, size, 0);
    for (unsigned guard = 0; at && guard < GOBJ_WALK_STEPS && n < 256; guard++) {
        GOBJ o;
        memset(&o, 0, sizeof o);
        memcpy(&o, store + at,
               sizeof o < static_cast<size_t>(size - at) ? sizeof o : static_cast<size_t>(size - at));
        if (o.kind == GOBJ_BOXTEXT && gobj_record_bytes(store, size, at) >= sizeof o)
            texts[n++] = o.text;
        at = gobj_store_next(store, size, at);
    }
    // The store may move while blocks are mapped: the texts are visited
    // after the walk.
    for (int i = 0; i < n; i++)
        visit_block(w, texts[i]);
}

void visit_frame(Walk &w, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    FRAMEATTR *a = frame_attr(frame);
    MEMHANDLE text = f->text, end = a ? a->end_block : 0;
    visit_chain(w, text, end);
    if ((f = frame_host(frame)) != nullptr)
        visit_box_texts(w, f);
    if ((f = frame_host(frame)) != nullptr && (f->flags & FF_HAS_CAPTION) &&
        (a = frame_attr(frame)) != nullptr)
        visit_caption(w, a->caption_def);
}

void visit_all_frames(Walk &w) {
    for (NEARPTR f : special_frames)
        visit_frame(w, f);
    NEARPTR page = page_list;
    for (unsigned g = 0; page && g < kListGuard; g++) {
        NEARPTR f = page_first_frame(page);
        for (unsigned h = 0; f && h < kListGuard; h++) {
            visit_frame(w, f);
            FRAMEREC *r = frame_host(f);
            f = r ? r->next : 0;
        }
        PAGEREC *p = page_host(page);
        page = p ? p->next : 0;
    }
}

void walk(Walk &w) {
    // The text files: an entry whose text changed is marked so.
    NEARPTR e = chp_file_list;
    for (unsigned g = 0; e && g < kListGuard; g++) {
        CHPFILE *entry = chp_file_host(e);
        if (!entry)
            break;
        NEARPTR next = entry->next;
        if (entry->kind == CHPK_TEXT) {
            CHPFILEDESC *d = chp_file_desc(e);
            MEMHANDLE first = d ? d->first_block : 0;
            if (visit_chain(w, first) && w.mode == REPLACE)
                if (CHPFILE *again = chp_file_host(e))
                    again->flags |= CHPF_TEXT_CHANGED;
        }
        e = next;
    }
    for (const HFDEF &h : hf_defs)
        visit_chain(w, h.block);
    visit_all_frames(w);
    if (gobj_holder)
        visit_frame(w, gobj_holder);
    if (ptag_host.text_clipboard)
        visit_chain(w, ptag_host.text_clipboard());
    if (ptag_host.frame_clipboard) {
        NEARPTR frames[kClipFrames];
        int n = ptag_host.frame_clipboard(frames, kClipFrames);
        for (int i = 0; i < n && i < kClipFrames; i++)
            visit_frame(w, frames[i]);
    }
}

Walk make_walk(WalkMode mode, NEARPTR from, NEARPTR to) {
    Walk w{};
    w.mode = mode;
    w.from = from;
    w.to = to;
    if (const TAGREC *r = tagrec_host(from))
        memcpy(w.from_name, r->name, TAG_NAME_BYTES - 1);
    if (const TAGREC *r = tagrec_host(to))
        memcpy(w.to_name, r->name, TAG_NAME_BYTES - 1);
    return w;
}

} // namespace

extern "C" {

int ptag_retag_all(NEARPTR from, NEARPTR to) {
    if (!from || !to || from == to || !tagrec_host(from) || !tagrec_host(to))
        return 0;
    Walk w = make_walk(REPLACE, from, to);
    walk(w);
    return w.hits;
}

void ptag_replace(NEARPTR from, NEARPTR to) {
    if (!from || !to || from == to || !tagrec_host(from) || !tagrec_host(to))
        return;
    ptag_retag_all(from, to);
    undo_forget_tag(from);
    if (ptag_last_chosen == from)
        ptag_last_chosen = to;
    ptag_remove(from);
}

int ptag_retag_map(const NEARPTR *from, const NEARPTR *to, int count) {
    if (!from || !to || count <= 0)
        return 0;
    Walk w{};
    w.mode = MAP;
    w.from_list = from;
    w.to_list = to;
    w.map_count = count;
    std::vector<uint8_t> seen(65536 / 8, 0);
    w.seen = &seen;
    walk(w);
    return w.hits;
}

int ptag_mark_paragraphs(NEARPTR tag) {
    if (!tag)
        return 0;
    Walk w = make_walk(MARK, tag, 0);
    walk(w);
    return w.hits;
}

int ptag_references(NEARPTR tag) {
    if (!tag || !tagrec_host(tag))
        return 0;
    Walk w = make_walk(COUNT, tag, 0);
    walk(w);
    return w.hits;
}

} // extern "C"
