// Headers and footers: the four definitions, their generated text and tags,
// and the header and footer frames that page formatting places on each page.
#include "hdr/hdr.h"

#include <cstring>
#include <utility>

#include "compose/driver.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Expands the chapter's header and footer templates into one text block for each definition and
// lays that text out in a pair of shared frames. hdr_build_frame makes or reuses header_frame or
// footer_frame, fits it to the page frame, prepares the tag's tab stops, composes the text and
// sets the height from the result. hdr_compose_generated renews the text and recomposes the frame
// for a given page; both go through hdr_text_block and hdr_build_text. The blocks live in hf_defs
// and are tied to the open chapter, so hdr_clear_all or hdr_chapter_opened has to reset them.
HFDEF hf_defs[CHP_HFDEFS];
int hdr_building;
int hdr_composing;

namespace {

bool is_header(int def) {
    return def == HF_LEFT_HEADER || def == HF_RIGHT_HEADER;
}

NEARPTR &frame_slot(int def) {
    return is_header(def) ? header_frame : footer_frame;
}

// The result sits in a static buffer that the next call overwrites, so it must be used up first,
// as hdr_expand_line does. A template holds three parts of 128 bytes, each split into lines of
// CHP_HF_PIECE bytes.
const char *template_field(int def, int part, int line) {
    static char field[CHP_HF_PIECE];
    const uint8_t *src = hdr_template(def) + part * 128 + line * CHP_HF_PIECE;
    memcpy(field, src, CHP_HF_PIECE - 1);
    field[CHP_HF_PIECE - 1] = 0;
    return field;
}

// Puts the text (its 25 included) into the block, keeping the handle.
void set_block_text(MEMHANDLE block, const uint8_t *text, uint16_t n) {
    // The new text is written to a second block first. If that block can't be had, the old text
    // stays as it was.
    MEMHANDLE fresh = mem_h_alloc(mem_h_type(block), n);
    uint8_t *p = fresh ? mem_lock(fresh, 1) : nullptr;
    if (!p) {
        if (fresh)
            mem_h_free(fresh);
        return;
    }
    memcpy(p, text, n);
    mem_lock(fresh, 0);
    // After the swap the caller's handle owns the new text and fresh owns the old, so freeing
    // fresh drops the old text.
    mem_swap_blocks(block, fresh);
    mem_h_free(fresh);
}

// The depth of the frame's lowest composed line bottom (page units); 0
// without lines.
int32_t composed_depth(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    int32_t d = 0;
    FARPTR n = f ? f->lines : 0;
    for (unsigned guard = 0; n && guard < 4096; guard++) {
        LINEHDR *h = ts_line_hdr(n);
        if (!h)
            break;
        if ((h->kind & LN_KIND_MASK) == LN_LINE) {
            // The depth can be negative, so its size counts: a depth of -200 with a descent of 40
            // gives a bottom of 240.
            int32_t b = (h->depth < 0 ? -h->depth : h->depth) + h->descent;
            if (b > d)
                d = b;
        }
        n = h->next;
    }
    return d;
}

} // namespace

const uint8_t *hdr_template(int def) {
    return chapter_set.hfdef[def & 3];
}

NEARPTR hdr_generated_tag(int use_first, int part1, int part2) {
    char name1[TAG_NAME_BYTES + 8], name2[TAG_NAME_BYTES + 8];
    int left = 0;
    util_pick_field(name1, sizeof name1, msg_text(1125), part1, &left);
    // A nonzero left or an empty name means the message gave no usable field; the built-in name
    // then stands in, and name2 falls back to name1.
    if (left || !name1[0])
        strcpy(name1, part1 == 5 ? "Z_HEADER" : part1 == 6 ? "Z_FOOTER" : "Z_LABEL");
    util_pick_field(name2, sizeof name2, msg_text(1125), part2, &left);
    if (left || !name2[0])
        strcpy(name2, name1);
    name1[TAG_NAME_BYTES - 1] = name2[TAG_NAME_BYTES - 1] = 0;
    // The lookup works on the current tag list, so the body list is put in its place for the call
    // and the former one restored below.
    TAGLIST *keep = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR tag = ptag_generated_tag(use_first ? name1 : name2);
    if (tag) {
        TAGREC *copy = ptag_copy(tag);
        if (copy && copy->fkey != TAG_FKEY_GENERATED) {
            copy->fkey = TAG_FKEY_GENERATED;
            ptag_store(tag, copy);
        }
    }
    tag_list = keep;
    return tag;
}

// A block that already has a tag is returned as it is, with created left at 0. Otherwise the tag
// is made or found, and a missing block starts as a lone paragraph end; created becomes 1 in both
// of these cases.
MEMHANDLE hdr_text_block(int def, int *is_header_out, int *created) {
    HFDEF &d = hf_defs[def & 3];
    if (is_header_out)
        *is_header_out = is_header(def);
    if (created)
        *created = 0;
    if (d.block && mem_h_type(d.block))
        return d.block;
    NEARPTR tag = hdr_generated_tag(1, is_header(def) ? 5 : 6, is_header(def) ? 5 : 6);
    if (!d.block) {
        const uint8_t end = TXT_PARA_END;
        d.block = mem_h_alloc(tag, 1);
        if (!d.block)
            return 0;
        if (uint8_t *p = mem_lock(d.block, 1)) {
            *p = end;
            mem_lock(d.block, 0);
        }
    }
    mem_h_set_type(d.block, tag);
    if (created)
        *created = 1;
    return d.block;
}

// Writes left, tab, centre, tab, right and line break. With only "Title" in the centre that is
// tab, "Title", tab, break. If just the three codes came out, the output is wound back and 0
// returned; a full buffer is not taken for an empty line.
int hdr_expand_line(NEARPTR page, HDROUT *out, int def, int line) {
    uint8_t *start = out->p;
    int keep = hdr_dates_allowed;
    hdr_dates_allowed = 1;
    for (int part = 0; part < 3; part++) {
        hdr_expand_into(page, 0, template_field(def, part, line), out, 1);
        hdr_put_char(out, part < 2 ? TXT_TAB : TXT_LINE_BREAK);
    }
    hdr_dates_allowed = keep;
    if (out->p - start == 3 && !out->full) {
        out->p = start; // nothing but the three codes
        return 0;
    }
    return 1;
}

// Returns 1 with the new text in the block, or 0 when there is no block or both lines came out
// empty.
int hdr_build_text(NEARPTR page, int def) {
    MEMHANDLE block = hdr_text_block(def, nullptr, nullptr);
    if (!block)
        return 0;
    mem_h_set_flags(block, (uint16_t)(mem_h_flags(block) | TB_HEADER_FOOTER_MARK));
    uint8_t text[2 * (3 * 512) + 8];
    HDROUT out = hdr_out(text, sizeof text - 1); // room for the 25
    hdr_expand_line(page, &out, def, 0);
    hdr_expand_line(page, &out, def, 1);
    // The last line break is dropped because the paragraph end closes the text; a break between
    // the two lines stays.
    if (out.p > text && out.p[-1] == TXT_LINE_BREAK)
        out.p--;
    uint16_t n = (uint16_t)(out.p - text);
    text[n++] = TXT_PARA_END;
    if (n == 1) {
        mem_h_resize(block, -1); // an empty header has no text
        return 0;
    }
    set_block_text(block, text, n);
    return 1;
}

void hdr_clear_all(void) {
    for (HFDEF &d : hf_defs) {
        if (d.block)
            mem_h_free(d.block);
        d = HFDEF{};
    }
    memset(chapter_set.hfdef, 0, sizeof chapter_set.hfdef);
    chapter_set.hf_present = 0;
    ts_chapter.hf_enable = 0;
    // These frames may still hold the handle of a block freed above, so their text is cleared with
    // it.
    for (NEARPTR f : {header_frame, footer_frame, footnote_frame})
        if (FRAMEREC *r = frame_host(f))
            r->text = 0;
}

void hdr_chapter_opened(void) {
    for (HFDEF &d : hf_defs)
        d = HFDEF{}; // the blocks went with the chapter before
    // The low four bits of hf_present are taken over as the enable bits, one for each definition.
    ts_chapter.hf_enable = (uint8_t)(chapter_set.hf_present & 0x0F);
    caption_number();
}

int hdr_true(void) {
    return 1;
}

// Reads back what hdr_build_frame stored: caption_def holds the definition plus 1, so 0 means
// none. A stored 3 gives 2, and a value out of range gives -1.
int hdr_frame_def(NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    int d = a ? (int)a->caption_def - 1 : -1;
    return d >= 0 && d < CHP_HFDEFS ? d : -1;
}

void hdr_compose_generated(NEARPTR page, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    hdr_composing = 1;
    if ((f->kind & FK_KIND_MASK) == FK_CAPTION)
        caption_compose_label(frame);
    if ((f->kind & FK_KIND_MASK) == FK_HEADER_FOOTER) {
        int def = hdr_frame_def(frame);
        if (def >= 0) {
            MEMHANDLE block = hdr_text_block(def, nullptr, nullptr);
            hdr_build_text(page, def);
            // The record is looked up again because building the text allocates blocks after f was
            // first fetched.
            f = frame_host(frame);
            // An emptied block has no text to compose, so the frame starts at the block after it.
            f->text = block && mem_h_size(block) ? block : (block ? mem_h_next(block) : 0);
        }
    }
    frame_compose_from_start(frame);
    hdr_composing = 0;
}

void hdr_build_frame(NEARPTR page, int def) {
    PAGEREC *pr = page_host(page);
    FRAMEREC *pf = pr ? frame_host(pr->page_frame) : nullptr;
    if (!pf || def < 0 || def >= CHP_HFDEFS)
        return;
    hdr_building = 1;
    int header = 0, created = 0;
    MEMHANDLE block = hdr_text_block(def, &header, &created);
    NEARPTR &slot = frame_slot(def);
    bool fresh = false;
    if (!frame_host(slot)) {
        slot = pool_take_box();
        if (!frame_host(slot)) {
            // Without a frame the slot must read as empty and the building flag must be off again,
            // so that a later call starts afresh.
            slot = 0;
            hdr_building = 0;
            return;
        }
        frame_init_empty(slot);
        fresh = true;
    }
    NEARPTR fr = slot;
    NEARPTR pfr = pr->page_frame;
    // Taking a frame from the pool came after the first lookup, so the page frame's record is
    // fetched again.
    pf = frame_host(pfr);
    FRAMEREC *f = frame_host(fr);
    f->kind = FK_HEADER_FOOTER;
    f->x = pf->x;
    f->y = pf->y;
    f->w = pf->w;
    f->h = pf->h;
    f->saved_y = pf->y;
    f->text = block;
    f->file_entry = 0;
    bool left_on = (ts_chapter.hf_enable & ((1u << HF_LEFT_HEADER) | (1u << HF_LEFT_FOOTER))) != 0;
    f->flags = (uint16_t)((f->flags & ~(FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) |
                          (left_on ? FF_REPEAT_LEFT : FF_REPEAT_RIGHT));
    FRAMEATTR *a = frame_attr(fr);
    FRAMEATTR *pa = frame_attr(pfr);
    a->caption_def = (uint16_t)(def + 1);
    a->text_start = 0;
    a->start_para = 0;
    a->columns = 1;
    int side = frame_right_side ? 1 : 0;
    MARGCOLS &m = a->margcols[side];
    const MARGCOLS &pm = pa->margcols[side];
    m.left = pm.left;
    m.right = pm.right;
    // Only a new frame gets starting margins. A reused one keeps its top and bottom margins from
    // before.
    if (fresh) {
        m.top = header ? 0 : 300;
        m.bottom = 0;
    }
    frame_recalc_columns(fr);
    if (!page_has_frame(page, fr))
        page_add_frame(page, fr);

    // A working copy of the tag sets the three parts left, centred and right.
    NEARPTR tag = mem_h_type(block);
    TAGREC *copy = ptag_copy(tag);
    uint16_t saved_flags2 = 0;
    uint16_t spacing = 0;
    if (copy) {
        copy->flags &= (uint16_t)~0x000F;
        // flags2 is put back after composing, while the tab stops and the cleared flags stay in
        // the stored tag.
        saved_flags2 = copy->flags2;
        copy->flags2 &= (uint16_t)~0x0030;
        for (int k = 1; k <= 7; k += 2)
            copy->tabs[k] &= 0x1F;
        // The stop at the middle is centred, the two at the right edge
        // right-aligned.
        copy->tabs[5] |= 0x80; // centre stops
        copy->tabs[3] |= 0x60; // right stops
        MDLRECT inner;
        frame_inner_rect(fr, &inner);
        int32_t li = side ? copy->left_indent_b : copy->left_indent_a;
        int32_t ri = side ? copy->right_indent_b : copy->right_indent_a;
        int32_t width = inner.w, left = 0;
        // Indents that leave no more than 12 units are ignored. With an inner width of 6000 and
        // indents of 300 each, width is 5400 and left 300, so the stops fall at 3000, 5700 and
        // 5712.
        if (li + ri + 12 < inner.w) {
            width = inner.w - li - ri;
            left = li;
        }
        wr16(copy->tabs + 8, (uint16_t)(left + width / 2));
        wr16(copy->tabs + 10, (uint16_t)(left + width));
        wr16(copy->tabs + 12, (uint16_t)(left + width + 12));
        spacing = copy->line_spacing;
        ptag_store(tag, copy);
    }
    // The tag must be stored before this point, since the text is composed with its new stops.
    hdr_build_text(page, def);
    f = frame_host(fr);
    f->text = mem_h_size(block) ? block : mem_h_next(block);
    frame_reset_columns(fr);
    frame_compose_from_start(fr);
    int32_t depth = composed_depth(fr);
    if ((copy = ptag_copy(tag)) != nullptr) {
        copy->flags2 = saved_flags2;
        ptag_store(tag, copy);
    }

    // The frame is as high as its text, at least the page frame's margin.
    f = frame_host(fr);
    a = frame_attr(fr);
    pa = frame_attr(pfr);
    MARGCOLS &mm = a->margcols[side];
    int32_t diff = (int32_t)spacing - (int32_t)g_ts.tag.line_spacing;
    if (diff < 0)
        diff = -diff;
    // With a bottom margin of 0, a spacing difference of 80, a depth of 700 and y at 300, the
    // height is 0 + 10 + 700 - 300 = 410. Without composed lines it is 0 and the margin decides.
    int32_t height = depth ? mm.bottom + diff / 8 + depth - f->y : 0;
    int32_t margin = header ? pa->margcols[side].top : pa->margcols[side].bottom;
    if (height < margin) {
        // A new frame centres its text in the margin: a height of 410 in a margin of 600 gives a
        // top of 95.
        if (fresh && height > 0)
            mm.top = (uint16_t)((margin - height) / 2);
        height = margin;
    }
    f->h = (int16_t)height;
    if (!header) {
        // A footer ends at the page frame's bottom edge: with y 0, a page frame 13200 high and a
        // footer 600 high, it starts at 12600.
        f->y = (int16_t)(f->y + pf->h - f->h);
        f->saved_y = f->y;
    }
    // A new frame's margins, as they came out, serve the other side too,
    // its left and right exchanged.
    if (fresh) {
        a->margcols[1 - side] = mm;
        std::swap(a->margcols[1 - side].left, a->margcols[1 - side].right);
    }
    // Height and margins changed after composing, so the columns are worked out once more.
    frame_recalc_columns(fr);
    frame_reset_columns(fr);
    hdr_building = 0;
}

namespace {

void hook_build(void *, NEARPTR page, int def) {
    hdr_build_frame(page, def);
}

void hook_compose(void *, NEARPTR page, NEARPTR frame) {
    hdr_compose_generated(page, frame);
}

} // namespace

// Page formatting gets to the two builders through these hooks; the wrappers drop the context
// argument, as all state here is global.
void hdr_install_driver(void) {
    ts_driver_hooks.hdr_build_frame = hook_build;
    ts_driver_hooks.hdr_compose_generated = hook_compose;
}
