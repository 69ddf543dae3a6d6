// Captions: caption records and frames, the label tags, the numbering of
// figure and table captions through the chapter, and the generated label
// line of each caption frame.
#include "hdr/hdr.h"

#include <cstring>
#include <utility>

#include "compose/driver.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Creates and numbers captions, builds their generated label lines, and moves their free text
// between the frames and one long chain. caption_number walks the captioned frames in chapter
// order and writes a number into each label record; caption_compose_label has caption_build_label
// renew the label text and puts the label block at the head of the caption frame's chain.
// caption_gather strings the text of all frames together while caption_text_io notes how many
// blocks came from each, and a later split hands the blocks back by those counts, so both
// directions must visit frames in the same order.
int caption_run_on;
// The last number reached by each counter, stored at the end of caption_number; the next numbering
// starts from it when caption_run_on is set.
uint16_t caption_running[CAPTION_COUNTERS];

namespace {

const unsigned GUARD = 4096;

// HDR_CAPTION_XREF is a marker value in the record's place, not a record, so it yields null like
// 0.
CAPDEF *cap_host(NEARPTR rec) {
    return rec && rec != HDR_CAPTION_XREF ? (CAPDEF *)near_host(rec, sizeof(CAPDEF)) : nullptr;
}

// Every captioned frame of the chapter, pages in order and frames in list
// order (a page frame shared by pages once).
template <typename F> void for_each_captioned(F fn) {
    NEARPTR seen[GUARD];
    unsigned nseen = 0;
    NEARPTR p = page_list;
    for (unsigned g = 0; p && g < GUARD; g++) {
        NEARPTR f = page_first_frame(p);
        for (unsigned h = 0; f && h < GUARD; h++) {
            FRAMEREC *r = frame_host(f);
            FRAMEATTR *a = frame_attr(f);
            bool dup = false;
            for (unsigned i = 0; i < nseen && !dup; i++)
                dup = seen[i] == f;
            if (!dup && r && a && (r->flags & FF_HAS_CAPTION) && cap_host(a->caption_def)) {
                // Once the table is full further frames are still visited, but repeats among them
                // are no longer noticed.
                if (nseen < GUARD)
                    seen[nseen++] = f;
                fn(f, a->caption_def);
            }
            f = frame_host(f)->next;
        }
        p = page_host(p)->next;
    }
}

} // namespace

NEARPTR caption_label_tag(NEARPTR rec) {
    CAPDEF *c = cap_host(rec);
    if (!c || !c->label_block)
        return 0;
    MEMHANDLE block = c->label_block;
    // A label block that has its tag keeps it, so the search below runs until a tag has been set
    // once.
    if (mem_h_type(block))
        return mem_h_type(block);
    uint16_t cflags = c->flags;
    // The tag name is read within its 16-byte field.
    char name[TAG_NAME_BYTES + 1] = {};
    for (int i = 0; i < TAG_NAME_BYTES; i++) {
        name[i] = (char)far_peekb(c->label_def + CAPTION_TAG_OFFSET + (uint32_t)i);
        if (!name[i])
            break;
    }
    // At most 15 characters remain, even when the field holds no terminating zero.
    name[TAG_NAME_BYTES - 1] = 0;
    NEARPTR tag = 0;
    // The body list is made current while the tag is sought or added. There must be no return
    // before the old list is put back.
    TAGLIST *keep = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    if (name[0]) {
        tag = ptag_find_or_add(tag_list->deflt, name);
    } else {
        // A table counts before a figure when both flags are set; captions of neither kind take
        // the third field.
        int part = (cflags & CAPF_TABLE) ? 1 : (cflags & CAPF_FIGURE) ? 2 : 3;
        char gen[TAG_NAME_BYTES + 8];
        int left = 0;
        util_pick_field(gen, sizeof gen, msg_text(1125), part, &left);
        // A missing or empty field in the message falls back to a fixed name.
        if (left || !gen[0])
            strcpy(gen, part == 1 ? "Z_TBL_CAPTION" : part == 2 ? "Z_FIG_CAPTION" : "Z_CAPTION");
        gen[TAG_NAME_BYTES - 1] = 0;
        tag = ptag_find(gen);
        // Only a newly added tag gets the settings below; one already there under this name keeps
        // its own.
        if (!tag && (tag = ptag_add_copy(tag_list->deflt, gen)) != 0) {
            TAGREC *t = ptag_copy(tag);
            if (t) {
                t->fkey = TAG_FKEY_GENERATED;
                // Keeps the high byte and the bits of 0xE4 and sets bit 0: 0x12FF becomes 0x12E5.
                t->flags = (uint16_t)((t->flags & 0xFF00) | (t->flags & 0x00E4) | 1);
                t->r33 = 1;
                t->indent = 0;
                t->flags2 = 0;
                t->left_indent_a = t->right_indent_a = 0;
                t->left_indent_b = t->right_indent_b = 0;
                ptag_store(tag, t);
            }
        }
    }
    tag_list = keep;
    if (tag)
        mem_h_set_type(block, tag);
    return tag;
}

NEARPTR caption_create(NEARPTR page, NEARPTR owner) {
    FRAMEATTR *oa = frame_attr(owner);
    if (!oa)
        return 0;
    NEARPTR rec = pool_take_b();
    CAPDEF *c = cap_host(rec);
    if (!c)
        return 0;
    c->label_block = rd16((const uint8_t *)c + POOL_B_HANDLE_OFFSET);
    // The new label takes the numbering of the nearest captioned frame
    // before the owner (or the first one after it).
    uint16_t flags = 0;
    bool before = true, found_before = false, found_after = false;
    for_each_captioned([&](NEARPTR f, NEARPTR r) {
        if (f == owner) {
            before = false;
            return;
        }
        CAPDEF *o = cap_host(r);
        if (!o)
            return;
        if (before) {
            flags = far_peekw(o->label_def + 2);
            found_before = true;
        } else if (!found_before && !found_after) {
            flags = far_peekw(o->label_def + 2);
            found_after = true;
        }
    });
    // Fetched again, as the walk went through other records in the meantime.
    c = cap_host(rec);
    far_pokew(c->label_def + 2, flags);
    frame_attr(owner)->caption_def = rec;
    if (FRAMEREC *of = frame_host(owner))
        of->flags |= FF_HAS_CAPTION;
    // Without a page the record alone is made and attached to the owner.
    if (page) {
        NEARPTR cf = pool_take_box();
        if (FRAMEREC *f = frame_host(cf)) {
            frame_init_empty(cf);
            f = frame_host(cf);
            FRAMEREC *of = frame_host(owner);
            f->kind = FK_CAPTION;
            f->x = of->x;
            // Directly below the owner: y 1000 and height 500 put the caption at 1500.
            f->y = (int16_t)(of->y + of->h);
            f->w = of->w;
            f->h = CAP_DEFAULT_HEIGHT;
            f->saved_y = f->y;
            frame_recalc_columns(cf);
            page_link_frame(page, cf, owner, 1);
            // Set after linking: prev names the owner, and caption_compose_label reaches the
            // caption record through it.
            frame_host(cf)->prev = owner;
            cap_host(rec)->flags = CAP_BELOW;
        }
    }
    return rec;
}

void caption_copy_record(NEARPTR dst, NEARPTR src) {
    CAPDEF *d = cap_host(dst), *s = cap_host(src);
    if (!d || !s)
        return;
    d->flags = s->flags;
    // The copy keeps its own label block and takes over just the flags and tag, not the text.
    if (d->label_block && s->label_block) {
        mem_h_set_flags(d->label_block, mem_h_flags(s->label_block));
        mem_h_set_type(d->label_block, mem_h_type(s->label_block));
    }
    far_memcpy(d->label_def, s->label_def, CAPTION_LABEL_BYTES);
    // One more table or figure shifts the numbers of those after it, so the whole chapter is
    // numbered again.
    if (d->flags & (CAPF_TABLE | CAPF_FIGURE))
        caption_number();
}

void caption_number(void) {
    uint16_t counter[CAPTION_COUNTERS] = {}, offset[CAPTION_COUNTERS] = {};
    for (int k = CAPTION_TABLES; k < CAPTION_COUNTERS; k++) {
        CHPCOUNTER &c = chapter_set.counters[k];
        if (caption_run_on && !(c.format & CAPTION_CHAPTER_RESTART)) {
            // The chapter is reported as changed only when its starting value really differs.
            if (c.value != caption_running[k]) {
                c.value = caption_running[k];
                ts_chapter_changed();
            }
        }
        counter[k] = c.value;
    }
    for_each_captioned([&](NEARPTR, NEARPTR rec) {
        caption_label_tag(rec);
        CAPDEF *c = cap_host(rec);
        if (!c)
            return;
        // Captions that are neither table nor figure use no counter and get number 0.
        int k = (c->flags & CAPF_TABLE) ? CAPTION_TABLES : (c->flags & CAPF_FIGURE) ? CAPTION_FIGURES : -1;
        uint16_t number = 0;
        if (k >= 0) {
            uint16_t lflags = far_peekw(c->label_def + 2);
            // The offset makes the count go on from the label's own start value: with the counter
            // at 7 and a start of 4, offset is 3 and the counter becomes 8, giving 5, then 6 for
            // the next. A start above the counter works too, since the 16-bit subtraction wraps
            // both ways.
            if (lflags & CAPTION_RESTART)
                offset[k] = (uint16_t)(counter[k] - far_peekw(c->label_def + 0));
            counter[k]++;
            number = (uint16_t)(counter[k] - offset[k]);
        }
        far_pokew(c->label_def + 4, number);
    });
    for (int k = CAPTION_TABLES; k < CAPTION_COUNTERS; k++)
        caption_running[k] = (uint16_t)(counter[k] - offset[k]);
}

int caption_build_label(NEARPTR rec) {
    CAPDEF *c = cap_host(rec);
    if (!c || !c->label_block)
        return 0;
    MEMHANDLE block = c->label_block;
    caption_label_tag(rec);
    mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) | TB_CAPTION_LABEL_MARK));
    char tmpl[CAPTION_TEMPLATE_BYTES + 1];
    for (int i = 0; i < CAPTION_TEMPLATE_BYTES; i++)
        tmpl[i] = (char)far_peekb(c->label_def + CAPTION_TEMPLATE_OFFSET + (uint32_t)i);
    tmpl[CAPTION_TEMPLATE_BYTES] = 0;
    uint8_t text[600];
    int keep = hdr_dates_allowed;
    // Dates are held off while the label is expanded, and the former setting is put back right
    // after.
    hdr_dates_allowed = 0;
    // One byte of the buffer is kept back for the paragraph end added below.
    uint8_t *end = hdr_expand_template(0, rec, tmpl, text, sizeof text - 1, 1);
    hdr_dates_allowed = keep;
    uint16_t n = (uint16_t)(end - text);
    text[n++] = TXT_PARA_END;
    // Nothing but the paragraph end means the template gave no text, so there is no label to show.
    if (n == 1) {
        mem_h_resize(block, -1);
        return 0;
    }
    // The new text is complete before it is exchanged, so a failed allocation leaves the old label
    // as it was.
    MEMHANDLE fresh = mem_h_alloc(mem_h_type(block), n);
    uint8_t *p = fresh ? mem_lock(fresh, 1) : nullptr;
    if (!p) {
        if (fresh)
            mem_h_free(fresh);
        return 0;
    }
    memcpy(p, text, n);
    mem_lock(fresh, 0);
    // Exchanging the blocks lets the record and the frame's chain keep their handle; fresh then
    // holds the old text and is freed.
    mem_swap_blocks(block, fresh);
    mem_h_free(fresh);
    return 1;
}

void caption_compose_label(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    // A caption frame's prev is its owner, whose attributes hold the caption record.
    FRAMEATTR *oa = f ? frame_attr(f->prev) : nullptr;
    CAPDEF *c = oa ? cap_host(oa->caption_def) : nullptr;
    if (!c || !c->label_block)
        return;
    MEMHANDLE label = c->label_block;
    NEARPTR rec = oa->caption_def;
    // The label leads the caption frame's chain.
    if (f->text != label) {
        MEMHANDLE first = f->text;
        // After an empty label the frame's text starts at the block behind it while the links
        // stay, so here the text pointer alone needs to go back.
        if (first && mem_h_prev(first) != label) {
            mem_h_set_next(label, first);
            mem_h_set_prev(first, label);
        }
        mem_h_set_prev(label, 0);
        if (!first)
            mem_h_set_next(label, 0);
        frame_host(frame)->text = label;
    }
    caption_build_label(rec);
    f = frame_host(frame);
    // An empty label is stepped over, so the frame begins with its free text.
    if (!mem_h_size(label))
        f->text = mem_h_next(label);
}

// ---- Caption text beside the chapter ----

namespace {

void chain_append(CAPCHAIN *chain, MEMHANDLE b) {
    // The block's old link is lost here; callers read the next block before appending.
    mem_h_set_next(b, 0);
    mem_h_set_prev(b, chain->last);
    if (chain->last)
        mem_h_set_next(chain->last, b);
    else
        chain->first = b;
    chain->last = b;
}

// Gives the head of the chain with both links cleared, or 0 when the chain is empty.
MEMHANDLE chain_take(CAPCHAIN *chain) {
    MEMHANDLE b = chain->first;
    if (!b)
        return 0;
    chain->first = mem_h_next(b);
    if (chain->first)
        mem_h_set_prev(chain->first, 0);
    else
        chain->last = 0;
    mem_h_set_next(b, 0);
    mem_h_set_prev(b, 0);
    return b;
}

// The box-text object's count of text blocks lies behind its record (at
// 24), in objects long enough to hold it.
const uint16_t GOBJ_BLOCKS = 24;

void boxtext_io(void *ctx, NEARPTR frame, uint16_t object) {
    auto *io = static_cast<std::pair<int, CAPCHAIN *> *>(ctx);
    GOBJ *o = gobj_at(frame, object);
    // The length counts units of 4 bytes, and the count needs 26 bytes: length 6 gives 24 and is
    // refused, 7 gives 28.
    if (!o || (uint32_t)o->length * 4 < GOBJ_BLOCKS + 2u)
        return;
    // While its page is composed the object's text is shown by a frame.
    NEARPTR shown = o->frame && frame_is_boxtext(o->frame) ? o->frame : 0;
    CAPCHAIN *chain = io->second;
    if (io->first) {
        // While a frame shows the object, the frame's chain is the one to gather.
        MEMHANDLE b = shown ? frame_host(shown)->text : o->text;
        uint16_t n = 0;
        for (unsigned g = 0; b && g < GUARD * 16; g++) {
            MEMHANDLE next = mem_h_next(b);
            chain_append(chain, b);
            n++;
            b = next;
        }
        o = gobj_at(frame, object);
        // The blocks now belong to the gathered chain, so neither the object nor its frame may
        // still point to them.
        o->text = 0;
        if (shown)
            frame_host(shown)->text = 0;
        wr16(reinterpret_cast<uint8_t *>(o) + GOBJ_BLOCKS, n);
        return;
    }
    uint16_t n = rd16(reinterpret_cast<uint8_t *>(o) + GOBJ_BLOCKS);
    MEMHANDLE first = 0, last = 0;
    for (uint16_t i = 0; i < n; i++) {
        MEMHANDLE b = chain_take(chain);
        // A chain shorter than the count gives the object what is left.
        if (!b)
            break;
        if (last) {
            mem_h_set_next(last, b);
            mem_h_set_prev(b, last);
        } else {
            first = b;
        }
        last = b;
    }
    o = gobj_at(frame, object);
    if (o)
        o->text = first;
    if (shown)
        frame_host(shown)->text = first;
}

} // namespace

void caption_text_io(NEARPTR frame, int gather, CAPCHAIN *chain) {
    FRAMEREC *f = frame_host(frame);
    if (!f || (f->kind & FK_TEMPORARY))
        return;
    // The frame's box-text objects first, in store order.
    std::pair<int, CAPCHAIN *> io(gather, chain);
    // Box texts come before the frame's own text both when gathering and when splitting; otherwise
    // blocks would land in the wrong place.
    gobj_for_each_boxtext(frame, boxtext_io, &io);
    f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || (f->kind & FK_KIND_MASK) != FK_CAPTION)
        return;
    // The generated label is left out of the gathered text and stays with its frame.
    MEMHANDLE label = f->text && (mem_h_flags(f->text) & TB_GENERATED) ? f->text : 0;
    if (gather) {
        uint16_t count = 0;
        MEMHANDLE b = label ? mem_h_next(label) : f->text;
        for (unsigned g = 0; b && g < GUARD * 16; g++) {
            MEMHANDLE next = mem_h_next(b);
            chain_append(chain, b);
            count++;
            b = next;
        }
        if (label)
            mem_h_set_next(label, 0);
        frame_host(frame)->text = label;
        // In a caption frame pic_x holds the block count that the split reads back. With counts 2
        // and 1, a chain A, B, C gives A and B to the first frame and C to the second.
        frame_attr(frame)->pic_x = count;
        return;
    }
    uint16_t count = a->pic_x;
    // Starting from the label links the first block taken behind it.
    MEMHANDLE first = 0, last = label;
    for (uint16_t i = 0; i < count; i++) {
        MEMHANDLE b = chain_take(chain);
        if (!b)
            break; // fewer blocks than the count: the frame keeps what there is
        if (last) {
            mem_h_set_next(last, b);
            mem_h_set_prev(b, last);
        }
        if (!first)
            first = b;
        last = b;
    }
    f = frame_host(frame);
    f->text = label ? label : first;
}

void caption_gather(int gather, CAPCHAIN *chain) {
    NEARPTR seen[GUARD];
    unsigned nseen = 0;
    // A frame shown by several pages must be handled once, or a split would take its count from
    // the chain again.
    auto visit = [&](NEARPTR f) {
        for (unsigned i = 0; i < nseen; i++)
            if (seen[i] == f)
                return;
        if (nseen < GUARD)
            seen[nseen++] = f;
        caption_text_io(f, gather, chain);
    };
    // Repeated frames come first, then the pages in order, for both directions alike.
    for (NEARPTR f : page_repeat_table)
        if (f)
            visit(f);
    NEARPTR p = page_list;
    for (unsigned g = 0; p && g < GUARD; g++) {
        NEARPTR f = page_first_frame(p);
        for (unsigned h = 0; f && h < GUARD; h++) {
            visit(f);
            f = frame_host(f)->next;
        }
        p = page_host(p)->next;
    }
    if (!gather && chain->first) {
        // Blocks left over once every frame has its count are freed.
        txt_free_chain(chain->first);
        // Cleared so that the caller does not keep handles of freed blocks.
        chain->first = chain->last = 0;
    }
}
