// The frame and tag clipboards: frames with their captions, files and
// graphics through the frame format, paragraph tags through the tag format.
#include <cstring>
#include <vector>

#include "edit/clipblk.h" // before the document files, whose message names it shares

#include "compose/gobj.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "edit/clipfmt.h"
#include "edit/clipops.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/gobj.h"
#include "edit/oleclip.h"
#include "edit/side.h"
#include "lmwinlib/lmwinlib.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/gobj.h"
#include "model/page.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "render/fonts.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

// Bounds the walks over linked lists here, so a list whose links run in a circle ends after 4096
// steps instead of hanging.
constexpr unsigned kGuard = 4096;
// Limit in bytes for a whole tag block, its leading count word included.
constexpr uint32_t kTagsLimit = 32000;
// A caption group is 30 bytes of head (the CAPDEF, the label's flags at 12, its tag name at 14)
// and the 84-byte label definition from 30: 30 + 84 = 114.
constexpr uint32_t kCaptionBytes = 114;

// Starts with a count word, then that many records of CLIP_TAGREC_BYTES. Both a tag copy and a
// successful read from the system clipboard replace it.
std::vector<uint8_t> g_ptag_clip; // the tag clipboard in the tag format

uint16_t get16(const uint8_t *p) {
    // Low byte first, read a byte at a time so that p may be at an odd offset: 34 12 in hex gives
    // 0x1234.
    return (uint16_t)(p[0] | p[1] << 8);
}
void set16(uint8_t *p, uint16_t v) {
    // Overwrites two bytes that must already exist. The writers below use it to fill in counts and
    // offsets they reserved before the values were known.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
void put_bytes(std::vector<uint8_t> &out, const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    // The insertion may move out's storage, so p must not point into out itself.
    out.insert(out.end(), b, b + n);
}

NEARPTR default_tag(void) {
    // Without a default tag the first tag of the body list stands in; the result is 0 when the
    // list has neither.
    const TAGLIST &l = tag_lists[TAGLIST_BODY];
    return l.deflt ? l.deflt : l.first;
}

// The entries of a selection list in order.
std::vector<SELENTRY> entries(NEARPTR list) {
    // The entries are copied out, so callers may add to or remove from the list while they loop
    // over the result. An entry that cannot be reached ends the walk, and what was gathered before
    // it is kept.
    std::vector<SELENTRY> v;
    for (NEARPTR e = list; e && v.size() < kGuard;) {
        const SELENTRY *s = reinterpret_cast<const SELENTRY *>(near_host(e, sizeof(SELENTRY)));
        if (!s)
            break;
        v.push_back(*s);
        e = s->next;
    }
    return v;
}

// A copy of a frame, appended to list (the model's duplication adds it to
// the list it is given only where the selection lists are installed).
NEARPTR duplicate_into(int on_page, NEARPTR *list, NEARPTR frame) {
    // A local list takes whatever the duplication adds, so the caller's list gets exactly one
    // entry, from the sel_add below.
    NEARPTR none = 0;
    NEARPTR copy = frame_duplicate(on_page, &none, frame);
    sel_remove(0, 0, EDITMODE_FRAME, &none);
    // Captions are duplicated with a null list: they are reached through their owner and get no
    // entry of their own.
    if (copy && list)
        sel_add(0, EDITMODE_FRAME, 1, list, copy, copy);
    return copy;
}

// The block of a private format from the clipboard; empty when absent.
std::vector<uint8_t> clip_read(int index) {
    return clip_read_format(index);
}

// The box-text chains of a graphics store appended to out, one group a box
// text in store order, each group's first record holding its count: the
// records, then their data areas. Gives the records; *total the data bytes.
uint16_t put_box_records(std::vector<uint8_t> &out, const uint8_t *store, uint16_t size, uint32_t *total) {
    // The chains are gathered first because the data areas start after the last record, a place
    // known only once all blocks are counted. Two texts of 2 and 1 blocks give three records in a
    // row, counts 2 and 1 in the first and third, and then the data.
    std::vector<std::vector<MEMHANDLE>> groups;
    uint32_t records = 0;
    *total = 0;
    uint16_t at = 0;
    for (unsigned guard = 0; guard < GOBJ_WALK_STEPS && (at = gobj_store_next(store, size, at)); guard++) {
        const GOBJ *o = reinterpret_cast<const GOBJ *>(store + at);
        if (o->kind != GOBJ_BOXTEXT || !o->text)
            continue;
        std::vector<MEMHANDLE> g;
        // A chain is followed for at most 64 blocks, which also ends one that loops.
        for (MEMHANDLE b = o->text; b && g.size() < 64; b = mem_h_next(b)) {
            g.push_back(b);
            *total += clip_chain_area(b);
        }
        records += (uint32_t)g.size();
        groups.push_back(g);
    }
    size_t recs = out.size();
    // One resize makes room for records and data together; the offsets r and data then move
    // through the two parts separately.
    out.resize(recs + records * CLIPBLOCKREC_BYTES + *total);
    uint32_t data = (uint32_t)(recs + records * CLIPBLOCKREC_BYTES);
    size_t r = recs;
    for (const auto &g : groups)
        for (size_t i = 0; i < g.size(); i++, r += CLIPBLOCKREC_BYTES) {
            // The returned position is passed on to the next block, so the data areas follow one
            // another in the same order as the records.
            data = clip_chain_write(out, r, data, g[i]);
            // The word at byte 26 of a group's first record tells read_box_records how many
            // records belong to one box text.
            if (i == 0)
                set16(out.data() + r + 26, (uint16_t)g.size());
        }
    return (uint16_t)records;
}

// The same as a CLIPCHAIN: count, total, records, data.
void put_box_texts(std::vector<uint8_t> &out, const uint8_t *store, uint16_t size) {
    // The head is remembered as an offset, not a pointer, because appending the records can move
    // the storage.
    size_t head = out.size();
    out.resize(head + 6);
    uint32_t total = 0;
    uint16_t n = put_box_records(out, store, size, &total);
    set16(out.data() + head, n);
    // The total is split into two words, low one first: 70000 is stored as 4464 and then 1.
    set16(out.data() + head + 2, (uint16_t)total);
    set16(out.data() + head + 4, (uint16_t)(total >> 16));
}

// Frees the box texts a store copy names and clears their words.
void drop_box_texts(uint8_t *store, uint16_t size) {
    uint16_t at = 0;
    for (unsigned guard = 0; guard < GOBJ_WALK_STEPS && (at = gobj_store_next(store, size, at)); guard++) {
        GOBJ *o = reinterpret_cast<GOBJ *>(store + at);
        if (o->kind == GOBJ_BOXTEXT) {
            txt_free_chain(o->text);
            // Clearing the word keeps the store from naming a chain that has been freed, whether
            // the store is thrown away or walked again.
            o->text = 0;
        }
    }
}

// Rebuilds the box-text chains of a store copy from n records at recs: each
// box-text object of the store takes the next group. 0, or the failure.
int read_box_records(const uint8_t *blk, uint32_t size, uint32_t recs, uint16_t n, uint8_t *store,
                     uint16_t store_size) {
    // Dividing the room left avoids a product that could overflow. The test covers the records;
    // clip_chain_read is given the block and its size for the data areas.
    if (recs > size || (size - recs) / CLIPBLOCKREC_BYTES < n)
        return CLIPR_BAD;
    uint16_t used = 0, at = 0;
    int result = 0;
    for (unsigned guard = 0; guard < GOBJ_WALK_STEPS && (at = gobj_store_next(store, store_size, at));
         guard++) {
        GOBJ *o = reinterpret_cast<GOBJ *>(store + at);
        if (o->kind != GOBJ_BOXTEXT)
            continue;
        // The handles in the copied bytes belong to the place the block was made in. All are
        // cleared before the first chain is built, so that drop_box_texts after a failure frees
        // chains made here and not stale values.
        o->text = 0;
        o->frame = 0;
    }
    at = 0;
    for (unsigned guard = 0; guard < GOBJ_WALK_STEPS && (at = gobj_store_next(store, store_size, at));
         guard++) {
        GOBJ *o = reinterpret_cast<GOBJ *>(store + at);
        if (o->kind != GOBJ_BOXTEXT || used >= n)
            continue; // a box text without its text stays empty
        uint16_t count = get16(blk + recs + used * CLIPBLOCKREC_BYTES + 26);
        // A group must fit in the records left: with n = 5 and used = 3, a count of 3 is refused
        // because two remain. A count of 0 is refused too, since it would not move on.
        if (count == 0 || count > n - used) {
            result = CLIPR_BAD;
            break;
        }
        // One reader serves the whole group: each call adds a block, and r.first is the head of
        // the finished chain.
        CLIPREAD r{blk, size, 0, 0, 0, 0, 0};
        for (uint16_t i = 0; i < count && !result; i++)
            result = clip_chain_read(&r, recs + (uint32_t)(used + i) * CLIPBLOCKREC_BYTES);
        if (result) {
            // This partial chain is not yet named by an object, so it is freed here; the chains of
            // earlier objects are freed after the loop.
            clip_chain_free(&r);
            break;
        }
        used = (uint16_t)(used + count);
        o->text = r.first;
    }
    if (result)
        drop_box_texts(store, store_size);
    return result;
}

// A CLIPCHAIN of box texts at *pos; moves *pos past it.
int get_box_texts(const uint8_t *blk, uint32_t size, uint32_t *pos, uint8_t *store, uint16_t store_size) {
    // The position is compared with the size before the subtraction, which could otherwise wrap to
    // a large unsigned value.
    if (*pos > size || size - *pos < 6)
        return CLIPR_BAD;
    uint16_t n = get16(blk + *pos);
    uint32_t total = get16(blk + *pos + 2) | (uint32_t)get16(blk + *pos + 4) << 16;
    uint32_t recs = *pos + 6;
    if (int r = read_box_records(blk, size, recs, n, store, store_size))
        return r;
    // The sum is made in 64 bits because total comes from the block and could carry a 32-bit sum
    // past its end to a small, acceptable-looking number.
    uint64_t end = (uint64_t)recs + (uint64_t)n * CLIPBLOCKREC_BYTES + total;
    if (end > size) {
        // The texts are already built and hung on the store at this point, so refusing the block
        // means freeing them first.
        drop_box_texts(store, store_size);
        return CLIPR_BAD;
    }
    *pos = (uint32_t)end;
    return 0;
}

// A store copy as a frame's graphics store (the frame has none).
int attach_store(NEARPTR frame, const std::vector<uint8_t> &store) {
    // The allocation is given the address of the frame's own drawings field as its owner, so the
    // frame must already exist.
    FARPTR owner = near_far((NEARPTR)(frame + offsetof(FRAMEREC, drawings)));
    FARPTR blk = mem_far_alloc(owner, (uint32_t)store.size());
    uint8_t *to = blk ? far_host(blk, (uint32_t)store.size()) : nullptr;
    if (!to) {
        if (blk)
            mem_far_free(blk);
        // On failure the box texts named in the store still belong to the caller, who has to free
        // them.
        return 0;
    }
    std::memcpy(to, store.data(), store.size());
    frame_host(frame)->drawings = blk;
    // The check's result doubles as the object count. A bad store gives a negative value, so
    // callers check the store before they come here.
    frame_attr(frame)->object_count = (uint16_t)gobj_store_check(store.data(), (uint32_t)store.size());
    return 1;
}

// One frame's group of the frame format.
void put_frame(std::vector<uint8_t> &out, NEARPTR frame) {
    // The order is frame record, attributes, file entry with its description, caption text,
    // caption definition, drawings. Which of the later parts are present follows from fields of
    // the first two, and get_frame makes the same tests in the same order; a change here needs its
    // match there.
    const FRAMEREC *f = frame_host(frame);
    const FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    // Pointers and handles inside the record go out as they stand. On reading they serve as signs
    // that a part follows, not as addresses.
    FRAMEREC rec = *f;
    FRAMEATTR attr = *a;
    put_bytes(out, &rec, sizeof rec);
    put_bytes(out, &attr, sizeof attr);
    if (rec.file_entry) {
        // Both structures start as zeros and are written even when the entry cannot be reached,
        // which keeps the length the reader expects after a nonzero file_entry.
        CHPFILE e{};
        CHPFILEDESC d{};
        if (const CHPFILE *h = chp_file_host(rec.file_entry)) {
            e = *h;
            if (const uint8_t *p = far_host(h->desc, sizeof d))
                std::memcpy(&d, p, sizeof d);
        }
        put_bytes(out, &e, sizeof e);
        put_bytes(out, &d, sizeof d);
    }
    // The text chain of a caption frame is the one written here. Any other frame comes back with
    // text 0 and, where it had one, its file.
    if ((rec.kind & FK_KIND_MASK) == FK_CAPTION)
        clip_chain_put(out, rec.text);
    if ((rec.flags & FF_HAS_CAPTION) && attr.caption_def) {
        uint8_t cap[kCaptionBytes] = {};
        const CAPDEF *c = reinterpret_cast<const CAPDEF *>(near_host(attr.caption_def, sizeof(CAPDEF)));
        if (c) {
            std::memcpy(cap, c, sizeof(CAPDEF));
            // The label block itself is not written; its flags at 12 and its tag's name at 14 are
            // enough for get_frame to set up the label block of a new definition.
            set16(cap + 12, c->label_block ? mem_h_flags(c->label_block) : 0);
            std::vector<uint8_t> one(CLIPBLOCKREC_BYTES);
            if (c->label_block) {
                clip_chain_write(one, 0, CLIPBLOCKREC_BYTES, c->label_block);
                std::memcpy(cap + 14, one.data(), CLIP_NAME_BYTES);
            }
            if (const uint8_t *def = far_host(c->label_def, 84))
                std::memcpy(cap + 30, def, 84);
        }
        put_bytes(out, cap, sizeof cap);
    }
    uint16_t size = rec.drawings ? mem_far_size(rec.drawings) : 0;
    const uint8_t *store = size ? far_host(rec.drawings, size) : nullptr;
    if (store) {
        std::vector<uint8_t> copy(store, store + size);
        put16(out, size);
        put_bytes(out, copy.data(), size);
        put_box_texts(out, copy.data(), size);
    }
}

// Frees a frame that is on no page, with its caption frame and texts.
void free_clip_frame(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    // For a frame off the page, next is the link to its caption and not to a following frame.
    // Without the caption flag it is left alone.
    NEARPTR caption = (f->flags & FF_HAS_CAPTION) ? f->next : 0;
    if (FRAMEREC *c = frame_host(caption)) {
        txt_free_chain(c->text);
        c->text = 0;
        frame_free(caption);
    }
    f = frame_host(frame);
    // A frame with a file entry that is no caption keeps its text: that text is not the frame's to
    // free.
    if ((f->kind & FK_KIND_MASK) == FK_CAPTION || !f->file_entry)
        txt_free_chain(f->text);
    frame_free(frame);
}

// Whether a path read from a block names an existing file.
bool file_exists(const char *path, size_t room) {
    // A path that fills its room without a terminator is refused before it is used as a string. A
    // file of length 0 counts as existing.
    return strnlen(path, room) < room && path[0] && lmf_size(path) >= 0;
}

// Reads one group at *pos into a new frame off the page; 0 when the block
// cannot give one.
NEARPTR get_frame(const uint8_t *blk, uint32_t size, uint32_t *pos) {
    // Needs *pos to be no greater than size. Each later part is tested against the bytes left
    // before the position moves past it, which keeps this true from group to group.
    if (size - *pos < sizeof(FRAMEREC) + sizeof(FRAMEATTR))
        return 0;
    FRAMEREC rec;
    std::memcpy(&rec, blk + *pos, sizeof rec);
    // Kept as a pointer because *pos moves on before the attributes are copied out.
    const uint8_t *attr_bytes = blk + *pos + sizeof rec;
    *pos += sizeof(FRAMEREC) + sizeof(FRAMEATTR);
    uint8_t kind = rec.kind & FK_KIND_MASK;
    CHPFILE entry{};
    CHPFILEDESC desc{};
    if (rec.file_entry) {
        if (size - *pos < sizeof entry + sizeof desc)
            return 0;
        std::memcpy(&entry, blk + *pos, sizeof entry);
        std::memcpy(&desc, blk + *pos + sizeof entry, sizeof desc);
        *pos += sizeof entry + sizeof desc;
    }
    MEMHANDLE caption_text = 0;
    // Nothing has been allocated for this group before this call; once it succeeds, each later
    // failure has to free caption_text.
    if (kind == FK_CAPTION && clip_chain_get(blk, size, pos, &caption_text))
        return 0;
    FRAMEATTR attr;
    std::memcpy(&attr, attr_bytes, sizeof attr);
    const uint8_t *cap = nullptr;
    if ((rec.flags & FF_HAS_CAPTION) && attr.caption_def) {
        if (size - *pos < kCaptionBytes) {
            txt_free_chain(caption_text);
            return 0;
        }
        // Points into the block and is used further down, once there is a frame to receive the
        // definition; blk must stay in place until then.
        cap = blk + *pos;
        *pos += kCaptionBytes;
    }
    std::vector<uint8_t> store;
    if (rec.drawings) {
        if (size - *pos < 2) {
            txt_free_chain(caption_text);
            return 0;
        }
        uint16_t s = get16(blk + *pos);
        *pos += 2;
        // A size of 0 is accepted and means no store and no box texts. Any other store is checked
        // before its objects are walked for their texts.
        if (size - *pos < s || (s && gobj_store_check(blk + *pos, s) < 0)) {
            txt_free_chain(caption_text);
            return 0;
        }
        store.assign(blk + *pos, blk + *pos + s);
        *pos += s;
        // On failure get_box_texts has already freed the texts it built, so the caption's text is
        // the one thing left to free.
        if (s && get_box_texts(blk, size, pos, store.data(), s)) {
            txt_free_chain(caption_text);
            return 0;
        }
    }
    // From here until the store is attached, its box texts are owned by this local copy and would
    // be lost if it were simply dropped.
    auto drop_store_texts = [&store]() { drop_box_texts(store.data(), (uint16_t)store.size()); };

    NEARPTR nf = pool_take_box();
    if (!frame_host(nf)) {
        txt_free_chain(caption_text);
        drop_store_texts();
        return 0;
    }
    frame_init_empty(nf);
    FRAMEREC *f = frame_host(nf);
    // frame_init_empty gave the new frame its own attribute record. Copying the frame record would
    // replace that link with the one from the block, so it is saved and put back.
    uint32_t own_attr = f->attr;
    std::memcpy(f, &rec, 32);
    f->attr = own_attr;
    // These fields hold links that mean nothing outside the place they were copied from. The zero
    // next also matters later: clip_paste_frames_from hangs a caption on an owner whose next is
    // still empty.
    f->next = f->prev = 0;
    f->columns = 0;
    f->lines = 0;
    f->text = 0;
    f->file_entry = 0;
    f->drawings = 0;
    f->kind &= (uint8_t) ~(FK_MARKED | FK_TEMPORARY);
    FRAMEATTR *a = frame_attr(nf);
    std::memcpy(a, &attr, sizeof attr);
    // The same goes for links among the attributes; the caption definition and object count are
    // set again below if the block supplies them.
    a->caption_def = 0;
    a->end_block = 0;
    a->start_para = a->end_para = 0;
    a->object_count = 0;

    // The file: an entry of the chapter with the same file, or a new one for
    // a file that exists; otherwise the frame is empty.
    if (rec.file_entry) {
        NEARPTR e = 0;
        // An entry with the same kind, format and path is shared, so pasting a frame back into its
        // chapter adds no second entry for the file.
        if (strnlen(desc.path, sizeof desc.path) < sizeof desc.path && desc.path[0])
            e = chp_file_find(entry.kind, entry.format, desc.path);
        if (!e && file_exists(desc.path, sizeof desc.path)) {
            e = chp_file_add(entry.kind, entry.format, nullptr, desc.path);
            // Of the flags in the block, just the bits in 0x710 are added to the new entry.
            if (CHPFILE *h = chp_file_host(e))
                h->flags |= (uint16_t)(entry.flags & 0x710);
        }
        // The frame is looked up again after the file calls instead of relying on the earlier
        // pointer.
        f = frame_host(nf);
        if (e) {
            f->file_entry = e;
        } else {
            // Changes the kind bits alone and leaves the other bits of the byte as they were.
            f->kind = (uint8_t)((f->kind & ~FK_KIND_MASK) | FK_EMPTY);
        }
    }
    f = frame_host(nf);
    // The frame owns the text from here on, so free_clip_frame releases it if a later step fails.
    if (kind == FK_CAPTION)
        f->text = caption_text;
    if (cap) {
        NEARPTR def = pool_take_b();
        CAPDEF *c = reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF)));
        if (c) {
            std::memcpy(&c->flags, cap + 4, 2);
            if (c->label_block) {
                mem_h_set_flags(c->label_block, get16(cap + 12));
                char name[CLIP_NAME_BYTES];
                // The search stops one byte short of the buffer, leaving room for the terminator
                // even when the block's name has none.
                size_t n = strnlen(reinterpret_cast<const char *>(cap + 14), CLIP_NAME_BYTES - 1);
                std::memcpy(name, cap + 14, n);
                name[n] = 0;
                // The tag travels by name because its address is good only where it was made. A
                // name unknown here is added; an empty one gives the default tag.
                NEARPTR tag = name[0] ? ptag_find_or_add(default_tag(), name) : default_tag();
                if (tag)
                    para_set_tag(c->label_block, -1, tag);
            }
            if (uint8_t *d = far_host(c->label_def, 84))
                std::memcpy(d, cap + 30, 84);
            frame_attr(nf)->caption_def = def;
        }
    }
    // If attaching fails, the texts are still held by the local copy and not by the frame, so they
    // are freed separately from it.
    if (!store.empty() && !attach_store(nf, store)) {
        drop_store_texts();
        free_clip_frame(nf);
        return 0;
    }
    return nf;
}

} // namespace

const std::vector<uint8_t> &ptag_clip_bytes(void) {
    // A reference to the live clipboard: its contents change with the next tag copy, paste or
    // free.
    return g_ptag_clip;
}

extern "C" {

// Head of a selection list of frames that are on no page. The list owns them and their captions;
// pasting puts duplicates on the page.
NEARPTR frame_clip = 0;

void frame_clip_free(void) {
    // The frames go before the list, since the list entries are what names them.
    for (const SELENTRY &s : entries(frame_clip))
        free_clip_frame(s.frame);
    sel_remove(0, 0, EDITMODE_FRAME, &frame_clip);
    frame_clip = 0;
}

int clip_copy_frames(NEARPTR list) {
    // Two zero bytes hold the place of the group count, filled in after the loop.
    std::vector<uint8_t> out(2, 0);
    uint16_t groups = 0;
    for (const SELENTRY &s : entries(list)) {
        const FRAMEREC *f = frame_host(s.frame);
        if (!f)
            continue;
        NEARPTR caption = (f->flags & FF_HAS_CAPTION) ? f->next : 0;
        put_frame(out, s.frame);
        groups++;
        // A caption is written directly behind its owner as a group of its own. Two frames, one
        // with a caption, make three groups.
        if (frame_host(caption)) {
            put_frame(out, caption);
            groups++;
        }
        // Ends the work once the block is too large. The size test below then refuses the whole
        // block, so a partial set of frames is not put on the clipboard.
        if (out.size() >= CLIP_BLOCK_LIMIT)
            break;
    }
    set16(out.data(), groups);
    HGLOBAL h = groups && out.size() < CLIP_BLOCK_LIMIT ? clip_global(out) : nullptr;
    if (!h) {
        // An empty selection fails quietly; the message is for frames that could not be put on the
        // clipboard.
        if (groups)
            alert_msg(1, 157);
        undo_code = 0;
        return 0;
    }
    UINT id = clip_format_id(CLIPF_FRAM);
    if (!clip_put(&id, &h, 1)) {
        alert_msg(1, 157);
        undo_code = 0;
        return 0;
    }
    return 1;
}

int clip_paste_frames_from(const uint8_t *blk, uint32_t size, NEARPTR *list) {
    if (!blk || size < 2)
        return 0;
    uint16_t n = get16(blk);
    uint32_t pos = 2;
    NEARPTR owner = 0;
    int made = 0;
    for (uint16_t i = 0; i < n; i++) {
        NEARPTR nf = get_frame(blk, size, &pos);
        // A group that cannot be read ends the paste, because the start of the next one is
        // unknown. The frames made before it stay on the list.
        if (!nf)
            break;
        FRAMEREC *f = frame_host(nf);
        FRAMEREC *o = frame_host(owner);
        // A caption joins the frame of the group just before it. Groups A (flagged), its caption
        // and B list A and B, give 2, and leave the caption on A's next. A caption without such an
        // owner is listed as a frame.
        if ((f->kind & FK_KIND_MASK) == FK_CAPTION && o && (o->flags & FF_HAS_CAPTION) && !o->next) {
            o->next = nf;
            f->prev = owner;
            owner = 0;
            continue;
        }
        sel_add(0, EDITMODE_FRAME, 1, list, nf, nf);
        owner = (f->flags & FF_HAS_CAPTION) ? nf : 0;
        made++;
    }
    // A frame that lost its caption on the way keeps none.
    for (const SELENTRY &s : entries(*list))
        if (FRAMEREC *f = frame_host(s.frame); f && (f->flags & FF_HAS_CAPTION) && !f->next)
            f->flags &= (uint16_t)~FF_HAS_CAPTION;
    return made;
}

int clip_paste_frames(NEARPTR *list) {
    std::vector<uint8_t> blk = clip_read(CLIPF_FRAM);
    return clip_paste_frames_from(blk.data(), (uint32_t)blk.size(), list);
}

int clip_paste_frame_mode(int link, int paste_kind) {
    // An object of another program comes first; a link pastes nothing else.
    switch (paste_kind) {
    case 0:
        // With link set, the case ends here whether or not anything was pasted.
        if (clip_paste_ole_file(link) || link)
            return 0;
        if (clip_paste_lineart() || clip_paste_image())
            return 0;
        // The list is rebuilt from the system clipboard, so what was clipped last is pasted even
        // if it came from elsewhere.
        frame_clip_free();
        clip_paste_frames(&frame_clip);
        break;
    case 1:
    case 2:
        clip_paste_ole_file(link);
        return 0;
    case 7:
    case 8:
        // When this finds nothing, the frames already on frame_clip are pasted, without reading
        // the clipboard anew.
        if (clip_paste_lineart())
            return 0;
        break;
    case 9:
    case 10:
        if (clip_paste_image())
            return 0;
        break;
    default:
        frame_clip_free();
        clip_paste_frames(&frame_clip);
        break;
    }
    std::vector<SELENTRY> list = entries(frame_clip);
    if (list.empty())
        return 0;
    // The old selection goes first, so that the pasted frames alone end up selected.
    if (g_model.sel_frames)
        sel_clear(1, 0);
    int handled = 0;
    for (const SELENTRY &s : list) {
        FRAMEREC *f = frame_host(s.frame);
        if (!f)
            continue;
        NEARPTR caption = (f->flags & FF_HAS_CAPTION) ? f->next : 0;
        NEARPTR copy = duplicate_into(1, &g_model.sel_frames, s.frame);
        if (!copy)
            continue;
        handled++;
        // Done after the duplication: the first copy keeps the anchor name, and further copies
        // made from this same clip have none.
        frame_attr(s.frame)->anchor[0] = 0;
        if (frame_host(caption))
            duplicate_into(1, nullptr, caption);
    }
    if (handled) {
        df_chapter_changed = 1;
        undo_code = 3;
    }
    return handled ? 1 : 0;
}

int frame_cut_copy_paste(int op, int drop_clip, int link, int paste_kind) {
    // Operation 2 is paste, 1 is cut, and any other value copies.
    if (op == 2)
        return clip_paste_frame_mode(link, paste_kind);
    if (drop_clip)
        frame_clip_free();
    std::vector<SELENTRY> sel = entries(g_model.sel_frames);
    if (sel.empty())
        return 0;
    PAGEREC *p = page_host(cur_page);
    if (!p)
        return 0;
    // Marking the frames lets the walk over the page's list below find them in page order,
    // whatever the order they were selected in.
    for (const SELENTRY &s : sel)
        if (FRAMEREC *f = frame_host(s.frame))
            f->kind |= FK_MARKED;
    // The marked frames' owners in page order, each once.
    std::vector<NEARPTR> owners;
    for (NEARPTR fr = page_host(cur_page)->frames; fr && owners.size() < kGuard;) {
        FRAMEREC *f = frame_host(fr);
        if (!f)
            break;
        if (f->kind & FK_MARKED) {
            // A selected caption stands for its owner, so selecting a frame together with its
            // caption still gives one owner.
            NEARPTR o = frame_text_owner(fr);
            bool seen = false;
            for (NEARPTR k : owners)
                seen = seen || k == o;
            if (!seen)
                owners.push_back(o);
        }
        fr = f->next;
    }
    // The marks come off before the duplication, so the clipped copies do not carry them.
    for (const SELENTRY &s : sel)
        if (FRAMEREC *f = frame_host(s.frame))
            f->kind &= (uint8_t)~FK_MARKED;
    NEARPTR list = 0;
    for (NEARPTR o : owners) {
        FRAMEREC *src = frame_host(o);
        NEARPTR caption = src && (src->flags & FF_HAS_CAPTION) ? src->next : 0;
        NEARPTR copy = duplicate_into(0, &list, o);
        if (!copy)
            continue;
        // A copy leaves the original in place with its anchor name, so the duplicate gives its
        // name up. A cut keeps it, as the original goes away.
        if (op == 0)
            frame_attr(copy)->anchor[0] = 0;
        if (frame_host(copy)->flags & FF_HAS_CAPTION) {
            NEARPTR ccopy = frame_host(caption) ? duplicate_into(0, nullptr, caption) : 0;
            if (ccopy) {
                // Off the page, next and prev tie owner and caption together; clip_copy_frames and
                // free_clip_frame rely on this link.
                frame_host(copy)->next = ccopy;
                frame_host(ccopy)->prev = copy;
            } else {
                frame_host(copy)->flags &= (uint16_t)~FF_HAS_CAPTION;
            }
        }
    }
    frame_clip = list;
    if (!entries(frame_clip).size())
        return 0;
    // The clipboard takes the frames before anything leaves the page: a
    // cut whose copy is refused removes nothing.
    undo_code = (int16_t)(op == 1 ? 1 : 2);
    // A refused copy sets undo_code back to 0, which is why the code is set before the call and
    // not after it.
    if (!clip_copy_frames(frame_clip))
        return 0;
    if (op == 1) {
        // The selection is cleared while its frames still exist, before chp_remove_frame takes
        // them off.
        sel_clear(1, 0);
        for (NEARPTR o : owners)
            chp_remove_frame(0, o);
        df_chapter_changed = 1;
    }
    return 1;
}

// ---- Paragraph tags ----

int clip_copy_tags(const uint8_t *blk, uint32_t size) {
    if (size > kTagsLimit)
        return 0;
    std::vector<uint8_t> bytes(blk, blk + size);
    HGLOBAL h = clip_global(bytes);
    if (!h)
        return 0;
    UINT id = clip_format_id(CLIPF_TAGS);
    return clip_put(&id, &h, 1);
}

int clip_paste_tags(void) {
    std::vector<uint8_t> blk = clip_read(CLIPF_TAGS);
    if (blk.size() < 2 || blk.size() >= kTagsLimit)
        return 0;
    uint16_t n = get16(blk.data());
    // The declared count must fit the bytes received. Until this has passed, the tag clipboard
    // keeps its former contents.
    if (2u + (uint32_t)n * CLIP_TAGREC_BYTES > blk.size())
        return 0;
    // Bytes beyond the last record are cut off, so the stored clip has exactly the length its
    // count calls for.
    blk.resize(2u + (uint32_t)n * CLIP_TAGREC_BYTES);
    g_ptag_clip = blk;
    return 1;
}

void ptag_clip_free(void) {
    g_ptag_clip.clear();
}

int ptag_paste(void) {
    if (!clip_paste_tags())
        return 0;
    uint16_t n = get16(g_ptag_clip.data());
    for (uint16_t i = 0; i < n; i++) {
        const uint8_t *r = g_ptag_clip.data() + 2 + (size_t)i * CLIP_TAGREC_BYTES;
        char name[TAG_NAME_BYTES];
        size_t len = strnlen(reinterpret_cast<const char *>(r + offsetof(TAGREC, name)), TAG_NAME_BYTES - 1);
        std::memcpy(name, r + offsetof(TAGREC, name), len);
        name[len] = 0;
        if (!name[0])
            continue;
        // A tag that already has this name is reused, and ptag_store below replaces its settings
        // with the pasted ones.
        NEARPTR tag = ptag_find_or_add(default_tag(), name);
        if (!tag)
            continue;
        TAGREC copy;
        // Copied out before use because the record can lie at an unaligned address within the
        // block.
        std::memcpy(&copy, r, sizeof copy);
        std::memcpy(copy.name, name, len + 1);
        // Slots are looked up anew from the font ids, as the slot numbers in the block come from
        // where the tag was copied.
        copy.font_slot = (uint8_t)rnd_font_slot(copy.font_id);
        copy.big_slot = (uint8_t)rnd_font_slot(copy.big_font_id);
        ptag_store(tag, &copy);
        // The 8 bytes behind each record are part of the tag's node. They go back from byte 4 on,
        // leaving the node's first 4 bytes alone.
        if (TAGNODE *node = tagnode_host(tag))
            std::memcpy(reinterpret_cast<uint8_t *>(node) + 4, r + TAGREC_BYTES, 8);
    }
    if (!n)
        return 0;
    if (side_host.tools_refresh)
        side_host.tools_refresh();
    df_style_changed = 1;
    return 1;
}

int ptag_cut_copy_paste(int op) {
    if (op == 2)
        return ptag_paste();
    // Cut and copy do the same here: the tags of the selected paragraphs are copied and nothing is
    // taken away.
    std::vector<SELENTRY> sel = entries(g_model.sel_paras);
    if (sel.empty())
        return 0;
    ptag_clip_free();
    uint32_t size = 2 + (uint32_t)sel.size() * CLIP_TAGREC_BYTES;
    if (size > kTagsLimit)
        return 0;
    // Filled with zeros, so a paragraph whose tag cannot be reached leaves an empty name, and
    // ptag_paste skips that record.
    std::vector<uint8_t> blk(size, 0);
    set16(blk.data(), (uint16_t)sel.size());
    for (size_t i = 0; i < sel.size(); i++) {
        uint8_t *r = blk.data() + 2 + i * CLIP_TAGREC_BYTES;
        NEARPTR tag = para_get_tag(sel[i].object, sel[i].paragraph);
        if (const TAGREC *t = tagrec_host(ptag_resolve(tag)))
            std::memcpy(r, t, TAGREC_BYTES);
        if (const TAGNODE *node = tagnode_host(ptag_resolve(tag)))
            std::memcpy(r + TAGREC_BYTES, reinterpret_cast<const uint8_t *>(node) + 4, 8);
    }
    // Stored before the system clipboard is tried, so the copy stays available here even if that
    // fails.
    g_ptag_clip = blk;
    return clip_copy_tags(blk.data(), size);
}

} // extern "C"

// ---- Graphics objects ----

int16_t clip_graf_refused = 0;

int clip_copy_graphics(NEARPTR list) {
    clip_graf_refused = 0;
    std::vector<SELENTRY> sel = entries(list);
    if (sel.empty())
        return 0;
    uint16_t s = 0;
    // The store comes from the first entry's frame and is copied whole, so the object offsets in
    // the entries stay valid in it.
    const uint8_t *st = gobj_store(sel.front().frame, &s);
    std::vector<uint8_t> store(st, st ? st + s : st);
    s = (uint16_t)store.size();
    uint16_t m = (uint16_t)sel.size();
    std::vector<uint8_t> out(18, 0);
    set16(out.data(), m);
    set16(out.data() + 2, 18);
    set16(out.data() + 6, s);
    // The parts follow the 18-byte head in order. With 2 entries and a store of 100 bytes, the
    // entries start at 18, the store at 18 + 24 = 42 and the box-text records at 142.
    set16(out.data() + 8, (uint16_t)(18 + 12 * m));
    for (const SELENTRY &e : sel)
        put_bytes(out, &e, sizeof e);
    put_bytes(out, store.data(), s);
    set16(out.data() + 14, (uint16_t)out.size());
    uint32_t total = 0;
    uint16_t t = s ? put_box_records(out, store.data(), s, &total) : 0;
    set16(out.data() + 12, t);
    HGLOBAL h = out.size() < CLIP_BLOCK_LIMIT ? clip_global(out) : nullptr;
    UINT id = clip_format_id(CLIPF_GRAF);
    if (!h || !clip_put(&id, &h, 1)) {
        // Set beside the result because an empty selection also gives 0; this tells the two apart.
        clip_graf_refused = 1;
        alert_msg(1, 157);
        return 0;
    }
    return 1;
}

int clip_paste_graphics_from(const uint8_t *blk, uint32_t size, NEARPTR *list) {
    if (!blk || size < 18)
        return 0;
    uint16_t m = get16(blk), eoff = get16(blk + 2), s = get16(blk + 6), soff = get16(blk + 8);
    uint16_t t = get16(blk + 12), roff = get16(blk + 14);
    // The sums are made in 32 bits from 16-bit words and cannot wrap, so each part is known to lie
    // within the block.
    if ((uint32_t)eoff + 12u * m > size || (uint32_t)soff + s > size || (uint32_t)roff + 28u * t > size)
        return 0;
    std::vector<uint8_t> store(blk + soff, blk + soff + s);
    if (s && gobj_store_check(store.data(), s) < 0)
        return 0;
    std::vector<uint16_t> objects;
    for (uint16_t i = 0; i < m; i++) {
        SELENTRY e;
        std::memcpy(&e, blk + eoff + 12u * i, sizeof e);
        // Every entry must name a proper record of the store. This is settled before texts are
        // built or the old clip is touched, so a refusal here leaves the holder and list as they
        // were.
        if (!s || !gobj_record_ok(store.data(), s, e.object))
            return 0;
        objects.push_back(e.object);
    }
    if (s && read_box_records(blk, size, roff, t, store.data(), s))
        return 0;
    // The holder keeps its place; its objects and list are replaced.
    NEARPTR old = *list;
    for (unsigned guard = 0; old && guard < kGuard; guard++) {
        const SELENTRY *e = reinterpret_cast<const SELENTRY *>(near_host(old, sizeof(SELENTRY)));
        // The link is read before the entry is given back, after which it may no longer be used.
        NEARPTR next = e ? e->next : 0;
        near_block_put(old, sizeof(SELENTRY));
        old = next;
    }
    *list = 0;
    if (!frame_host(gobj_holder)) {
        // The holder is a frame on no page that owns the clipped store. It is made on first use
        // and kept for later pastes.
        gobj_holder = pool_take_box();
        if (!frame_host(gobj_holder)) {
            drop_box_texts(store.data(), s);
            return 0;
        }
        frame_init_empty(gobj_holder);
        frame_host(gobj_holder)->kind = FK_DRAWING;
    }
    // attach_store expects a frame without a store, so the former one is freed first.
    gobj_store_free(gobj_holder);
    if (s && !attach_store(gobj_holder, store)) {
        drop_box_texts(store.data(), s);
        return 0;
    }
    NEARPTR last = 0;
    for (uint16_t obj : objects) {
        NEARPTR n = near_block_get(sizeof(SELENTRY));
        SELENTRY *e = reinterpret_cast<SELENTRY *>(near_host(n, sizeof(SELENTRY)));
        if (!e)
            break;
        *e = SELENTRY{0, last, obj, gobj_holder, 0, -1};
        // Each new entry already points back to last; this sets the forward link, or the list head
        // for the first, and keeps the objects in block order.
        if (last)
            reinterpret_cast<SELENTRY *>(near_host(last, sizeof(SELENTRY)))->next = n;
        else
            *list = n;
        last = n;
    }
    return (int)objects.size();
}

int clip_paste_graphics(NEARPTR *list) {
    std::vector<uint8_t> blk = clip_read(CLIPF_GRAF);
    if (blk.empty())
        return 0;
    return clip_paste_graphics_from(blk.data(), (uint32_t)blk.size(), list);
}
