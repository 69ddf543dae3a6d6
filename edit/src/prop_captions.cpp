// Anchors & Captions: the anchor name of a frame, its caption's placement
// and label, and the caption definition and frame they need.
#include "edit/propcaptions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgtree.h"
#include "docfiles/chpdoc.h"
#include "edit/propforms.h"
#include "hdr/hdr.h"
#include "model/page.h"
#include "model/textblock.h"
#include "shell/lmfar.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

extern "C" {
// Lets the user edit a frame's anchor name and caption on copies, which reach the frame only when
// the form ends with OK. The form's text objects point into g_anchor_buf, while CaptionWork
// carries the flags and label block; caption_read and caption_fill pass the choices between it and
// the form. After OK the copies are written back, and caption_add or caption_remove makes or drops
// the caption definition and the caption frame that stands next to its owner in the page's chain.
char prop_last_anchor[17];
}

namespace {

// Bounds the walk over one page's frames, so that a looped chain still ends.
const unsigned kGuard = 30000;
const uint16_t kPlacementBits = CAP_ABOVE | CAP_BELOW | CAP_LEFT | CAP_RIGHT;
const uint16_t kCounterBits = CAPF_TABLE | CAPF_FIGURE;
// Flag-word bits that follow the anchor name (placed by an anchor).
const uint16_t kAnchorPlaced = 0x0108;

enum {
    AC_TREE = 25,
    AC_ANCHOR = 4,
    AC_PLACEMENT_LABEL = 5,
    AC_PLACEMENT = 6,
    AC_LABEL = 8,
    AC_TABLE = 11,
    AC_FIGURE = 12,
    AC_REFERENCE = 13,
    AC_DEFAULT = 14,
    AC_OK = 15,
    AC_CANCEL = 16
};

int16_t run_form(int16_t start) {
    return static_cast<int16_t>(dlg_do(start) & 0x7FFF);
}

CAPDEF *capdef_host(NEARPTR def) {
    return def ? reinterpret_cast<CAPDEF *>(near_host(def, sizeof(CAPDEF))) : nullptr;
}

// Buffers the form's text objects point at.
struct ANCHORBUF {
    char anchor[17];
    char label[PROP_LABEL_CHARS + 1];
};
ANCHORBUF g_anchor_buf;
uint16_t g_anchor_sel;

// p must point into g_anchor_buf, as only its offset from the start is used: the label, behind 17
// anchor bytes, gets offset 17. The buffer is registered once and its selector kept; after a
// failure the result is 0 and the next call tries again.
FARPTR buf_far(const char *p) {
    if (!g_anchor_sel)
        g_anchor_sel = seg_register(&g_anchor_buf, sizeof g_anchor_buf);
    if (!g_anchor_sel)
        return 0;
    return FAR_MAKE(g_anchor_sel, static_cast<uint16_t>(p - reinterpret_cast<const char *>(&g_anchor_buf)));
}

// Compares without regard to case and stops after 16 characters, so a name that fills its field
// needs no terminator; "Fig1" and "FIG1" are the same.
bool same_name(const char *a, const char *b) {
    for (int i = 0; i < 16; i++) {
        if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i])))
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

// Whether a frame of the chapter other than `self` that is neither
// repeating nor temporary carries the anchor name.
bool anchor_taken(const char *name, NEARPTR self) {
    for (NEARPTR p = page_list; p; p = page_host(p)->next) {
        unsigned guard = 0;
        for (NEARPTR f = page_first_frame(p); f && guard < kGuard; f = frame_host(f)->next, guard++) {
            FRAMEREC *r = frame_host(f);
            FRAMEATTR *a = frame_attr(f);
            if (!r || !a || f == self)
                continue;
            if ((r->kind & FK_TEMPORARY) || (r->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)))
                continue;
            if (a->anchor[0] && same_name(a->anchor, name))
                return true;
        }
    }
    return false;
}

// The caption settings being edited. block is a whole label block as stored: its bytes 2 and 3
// hold the counter format and the label text starts at CAPTION_TEMPLATE_OFFSET.
struct CaptionWork {
    uint16_t flags; // the caption definition's flags
    uint8_t block[CAPTION_LABEL_BYTES];
    bool captions; // the frame has captions
};

// Choice 0 means no caption; choices 1 to 4 stand for bits 0 to 3, the lowest set bit winning, so
// flags of 4 give choice 3.
int16_t placement_item(const CaptionWork &w) {
    if (!w.captions)
        return 0;
    for (int16_t i = 0; i < 4; i++)
        if (w.flags & (1u << i))
            return static_cast<int16_t>(i + 1);
    return 2; // below
}

void caption_fill(const CaptionWork &w) {
    dlg_set_choice(AC_PLACEMENT, placement_item(w), 5);
    // Turning captions off empties the label, so turning them on again in the same run starts with
    // a blank one.
    if (!w.captions)
        g_anchor_buf.label[0] = 0;
    dlg_enable(AC_LABEL, 1, !w.captions, 0);
    for (int16_t o = AC_TABLE; o <= AC_DEFAULT; o++)
        dlg_select(o, 0);
}

void caption_read(CaptionWork &w) {
    int16_t item = dlg_get_choice(AC_PLACEMENT, 5);
    // Both groups of bits are rebuilt: choice 3 sets bit 2, and the counter bits follow from the
    // codes in the label. Choice 0 leaves them clear.
    w.flags &= static_cast<uint16_t>(~(kPlacementBits | kCounterBits));
    if (item >= 1 && item <= 4) {
        w.captions = true;
        w.flags |= static_cast<uint16_t>(1u << (item - 1));
        w.flags |= prop_label_counters(g_anchor_buf.label);
    } else if (item == 0) {
        w.captions = false;
    }
}

// The counter format of a new caption: the captioned frames met walking the
// chapter before the frame (and its page) is passed.
uint16_t counter_format_for(NEARPTR page, NEARPTR frame) {
    uint16_t format = 0;
    bool met = false, frame_passed = false, page_passed = false;
    for (NEARPTR p = page_list; p; p = page_host(p)->next) {
        unsigned guard = 0;
        for (NEARPTR f = page_first_frame(p); f && guard < kGuard; f = frame_host(f)->next, guard++) {
            if (f == frame) {
                // A captioned frame came before this one, so the latest format met is used.
                if (met)
                    return format;
                frame_passed = true;
                continue;
            }
            FRAMEREC *r = frame_host(f);
            FRAMEATTR *a = frame_attr(f);
            CAPDEF *c = a ? capdef_host(a->caption_def) : nullptr;
            if (!r || !(r->flags & FF_HAS_CAPTION) || !c || !c->label_def)
                continue;
            // This holds only when nothing captioned came before the frame: the last captioned
            // frame after it on its own page gives the format, or 0 if that page has none.
            if (frame_passed && page_passed)
                return format;
            format = far_peekw(c->label_def + 2);
            met = true;
        }
        if (p == page)
            page_passed = true;
    }
    return format;
}

void insert_text(int16_t button, const char *anchor) {
    char text[40] = "";
    switch (button) {
    case AC_TABLE:
        snprintf(text, sizeof text, "%s", msg_text(MSG_TABLE_CODE));
        break;
    case AC_FIGURE:
        snprintf(text, sizeof text, "%s", msg_text(MSG_FIGURE_CODE));
        break;
    case AC_REFERENCE:
        snprintf(text, sizeof text, "%.16s%.16s", msg_text(MSG_REFERENCE_CODE), anchor);
        break;
    default:
        snprintf(text, sizeof text, "<D>");
        break;
    }
    dlg_edit_insert(text);
    for (int16_t o = AC_LABEL; o <= AC_LABEL + 2; o++)
        dlg_obj_update(o);
}

} // namespace

extern "C" {

uint16_t prop_label_counters(const char *label) {
    uint16_t bits = 0;
    const char *letters = hdr_letters();
    char table = static_cast<char>(toupper(static_cast<unsigned char>(letters[HV_TABLE])));
    char figure = static_cast<char>(toupper(static_cast<unsigned char>(letters[HV_FIGURE])));
    for (const char *p = label; p && *p; p++) {
        // A counter code is '[' and its letter, in either case, so a '[' that ends the label
        // counts for nothing.
        if (*p != '[' || !p[1])
            continue;
        char c = static_cast<char>(toupper(static_cast<unsigned char>(p[1])));
        if (c == table)
            bits |= CAPF_TABLE;
        else if (c == figure)
            bits |= CAPF_FIGURE;
    }
    return bits;
}

// Gives the definition, or 0 when the frame has no attributes or the pool yields no usable one.
// With a page of 0, or when no frame can be taken, the definition comes back without a caption
// frame, so a caller must check for that frame itself.
NEARPTR caption_add(NEARPTR page, NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a)
        return 0;
    NEARPTR def = pool_take_b();
    CAPDEF *c = capdef_host(def);
    if (!c || !c->label_def)
        return 0;
    // The handle is put together from two bytes, low byte first: 0x34 then 0x12 gives 0x1234.
    c->label_block =
        static_cast<MEMHANDLE>(reinterpret_cast<const uint8_t *>(c)[POOL_B_HANDLE_OFFSET] |
                               (reinterpret_cast<const uint8_t *>(c)[POOL_B_HANDLE_OFFSET + 1] << 8));
    prop_req.captions = 1;
    frame_attr(frame)->caption_def = def;
    if (!page)
        return def;
    NEARPTR cf = pool_take_box();
    FRAMEREC *r = frame_host(cf);
    if (!r || !frame_attr(cf))
        return def;
    frame_init_empty(cf);
    r = frame_host(cf);
    r->kind = FK_CAPTION;
    r->x = r->y = r->w = r->h = 0;
    uint16_t format = counter_format_for(page, frame);
    far_pokew(capdef_host(def)->label_def + 2, format);
    // caption_remove looks for the caption frame only in the frame's next link, so the two must
    // stay neighbours.
    page_link_frame(page, cf, frame, 1);
    frame_host(cf)->prev = frame;
    return def;
}

void caption_remove(NEARPTR page, NEARPTR frame) {
    FRAMEATTR *a = frame_attr(frame);
    FRAMEREC *r = frame_host(frame);
    if (!a || !r || !a->caption_def)
        return;
    NEARPTR def = a->caption_def;
    prop_req.captions = 1;
    NEARPTR next = r->next;
    FRAMEREC *cf = frame_host(next);
    if (cf && (cf->kind & FK_KIND_MASK) == FK_CAPTION) {
        // The label block is kept in the chain (the definition owns it).
        if (cf->text)
            txt_free_chain(cf->text);
        // The freed chain is forgotten before the caption frame is unlinked and freed, so neither
        // call finds it there.
        frame_host(next)->text = 0;
        page_remove_frame(page, next);
        frame_free(next);
    }
    pool_give(POOL_B, def);
    if (FRAMEATTR *fa = frame_attr(frame))
        fa->caption_def = 0;
}

int16_t prop_anchors_captions(NEARPTR frame) {
    frame = frame_text_owner(frame);
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    PAGEREC *page = page_host(cur_page);
    // The current page's own frame gets no anchor or caption here.
    if (!f || !a || (page && page->page_frame == frame))
        return 0;
    FRAMEATTR attr;
    memcpy(&attr, a, sizeof attr);
    CaptionWork w{};
    if (CAPDEF *c = capdef_host(a->caption_def)) {
        w.flags = c->flags;
        if (const uint8_t *b = c->label_def ? far_host(c->label_def, CAPTION_LABEL_BYTES) : nullptr)
            memcpy(w.block, b, sizeof w.block);
    }
    w.captions = (f->flags & FF_HAS_CAPTION) != 0;
    const uint16_t flags_before = f->flags;
    const uint8_t kind_before = f->kind;
    char old_anchor[17];
    // The stored name may fill all 16 bytes with no terminator, hence the precision.
    snprintf(old_anchor, sizeof old_anchor, "%.16s", a->anchor);
    snprintf(g_anchor_buf.anchor, sizeof g_anchor_buf.anchor, "%s", old_anchor);
    snprintf(g_anchor_buf.label, sizeof g_anchor_buf.label, "%.*s", PROP_LABEL_CHARS,
             reinterpret_cast<const char *>(w.block + CAPTION_TEMPLATE_OFFSET));
    OBJECT *tree = nullptr;
    if (dlg_tree_load(0, AC_TREE, &tree) < 0 || !tree)
        return 0;
    dlg_tree = tree;
    dlg_set_tedinfo(AC_ANCHOR, buf_far(g_anchor_buf.anchor), 0, 17);
    dlg_set_tedinfo(AC_LABEL, buf_far(g_anchor_buf.label), 0, PROP_LABEL_CHARS + 1);
    {
        char name[40] = "";
        if (a->tag_name[0])
            snprintf(name, sizeof name, "\"%.16s\" ", a->tag_name);
        prop_title_set(name);
    }
    caption_fill(w);
    dlg_setup(DLG_SETUP_CENTRE | DLG_SETUP_OPEN);
    int16_t exit = 0, start = AC_ANCHOR;
    for (;;) {
        exit = run_form(start);
        // Kept from before the read, so that the placement title is redrawn and the label entered
        // only when captions went on or off.
        bool had = w.captions;
        caption_read(w);
        start = 0;
        if (exit == AC_OK) {
            const char *name = g_anchor_buf.anchor;
            // A change of case alone is not checked, since same_name treats it as the old name. A
            // taken name is emptied and the form runs again at the anchor field.
            if (name[0] && !same_name(name, old_anchor) && anchor_taken(name, frame)) {
                alert_msg(1, MSG_ANCHOR_TAKEN);
                g_anchor_buf.anchor[0] = 0;
                dlg_obj_update(AC_ANCHOR);
                start = AC_ANCHOR;
                continue;
            }
            break;
        }
        if (exit == AC_CANCEL || exit <= 0)
            break;
        if (exit >= AC_TABLE && exit <= AC_DEFAULT)
            insert_text(exit, g_anchor_buf.anchor);
        caption_fill(w);
        dlg_obj_update(AC_LABEL);
        if (had != w.captions) {
            dlg_obj_update(AC_PLACEMENT_LABEL);
            start = AC_LABEL;
        }
    }
    dlg_setup(DLG_SETUP_CLOSE);
    prop_title_restore();
    f = frame_host(frame);
    a = frame_attr(frame);
    if (exit == AC_OK) {
        if (g_anchor_buf.anchor[0])
            snprintf(prop_last_anchor, sizeof prop_last_anchor, "%s", g_anchor_buf.anchor);
        memset(attr.anchor, 0, sizeof attr.anchor);
        snprintf(attr.anchor, sizeof attr.anchor, "%.16s", g_anchor_buf.anchor);
        // attr was copied before the form ran; taking over the definition the frame has now keeps
        // the copy from undoing a later change.
        attr.caption_def = a->caption_def;
        memcpy(a, &attr, sizeof attr);
        if (w.captions) {
            f->flags |= FF_HAS_CAPTION;
            if (!a->caption_def) {
                NEARPTR def = caption_add(cur_page, frame);
                if (CAPDEF *c = capdef_host(def)) {
                    uint16_t format = far_peekw(c->label_def + 2);
                    // caption_add has set the counter format in the definition's label block,
                    // which w.block overwrites as a whole below, so the format is copied here
                    // first.
                    memcpy(w.block + 2, &format, 2);
                    if (FRAMEREC *r = frame_host(frame_caption_of(frame)))
                        r->text = chp_frame_new_label_text();
                }
            }
            if (CAPDEF *c = capdef_host(frame_attr(frame)->caption_def)) {
                memset(w.block + CAPTION_TEMPLATE_OFFSET, 0, CAPTION_TEMPLATE_BYTES);
                memcpy(w.block + CAPTION_TEMPLATE_OFFSET, g_anchor_buf.label, strlen(g_anchor_buf.label));
                c->flags = w.flags;
                if (uint8_t *b = far_host(c->label_def, CAPTION_LABEL_BYTES))
                    memcpy(b, w.block, CAPTION_LABEL_BYTES);
                NEARPTR cf = frame_caption_of(frame);
                if (frame_host(cf)) {
                    caption_compose_label(cf);
                    FRAMEREC *own = frame_host(frame);
                    MDLRECT rect{own->x, own->y, own->w, own->h};
                    frame_geometry_changed(frame, &rect, &rect);
                }
            } else {
                // No definition could be had, so the flag set above is taken back.
                frame_host(frame)->flags &= static_cast<uint16_t>(~FF_HAS_CAPTION);
            }
        } else {
            f->flags &= static_cast<uint16_t>(~FF_HAS_CAPTION);
            if (a->caption_def)
                caption_remove(cur_page, frame);
        }
        prop_req.captions = 1;
        prop_req.menus = 1;
        prop_req.chapter_changed = 1;
        prop_req.reformat = 1;
    } else {
        f->flags = flags_before;
        f->kind = kind_before;
    }
    f = frame_host(frame);
    // Case counts here, unlike in same_name: going from "Fig1" to "FIG1" clears the placed bits.
    // After a cancel the names agree and the bits stay.
    if (strncmp(frame_attr(frame)->anchor, old_anchor, 16) != 0)
        f->flags &= static_cast<uint16_t>(~kAnchorPlaced);
    return exit == AC_OK ? 1 : 0;
}

} // extern "C"
