// Paragraph tags: tag lists, finding and creating tags, applying them and
// their derived metrics.
#include "model/ptag.h"

#include <cstring>

#include "mdl_near.h"
#include "model/mdlhost.h"
#include "model/mdlstate.h"
#include "model/paraindex.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Keeps paragraph tags as linked lists of near nodes, each pointing to a full far record and
// mirroring a few of its fields. Tags are found by name, created from a model, applied to the
// selection and given derived metrics. An edit goes through ptag_copy, which hands out a working
// copy, and ptag_store, which writes it back to record and node; without the second call the
// record stays as it was. Finding, adding and removing work on the list that tag_list points to,
// so it must be set first.
TAGLIST tag_lists[TAGLIST_COUNT];
// The current list. Code that switches it for a while, such as ptag_metrics_all, saves the pointer
// and puts it back.
TAGLIST *tag_list = &tag_lists[TAGLIST_BODY];
// Tells whether the latest ptag_find_or_add or ptag_generated_tag created its tag. Each of these
// calls resets it, so it has to be read before the next one.
int tag_added;
// Set when ptag_find_or_add_changed creates a tag; nothing here clears it.
int stylesheet_changed;

// Tag lists are bounded by the near heap; the guard stops a looped list.
#define TAG_WALK_GUARD 4096u

TAGNODE *tagnode_host(NEARPTR node) {
    return reinterpret_cast<TAGNODE *>(near_host(node, sizeof(TAGNODE)));
}

// Takes two steps, near node to far record, and gives null when either has no host address.
TAGREC *tagrec_host(NEARPTR node) {
    TAGNODE *n = tagnode_host(node);
    if (!n)
        return nullptr;
    return reinterpret_cast<TAGREC *>(far_host(n->record, TAGREC_BYTES));
}

// Letters of the program's character set compared without regard to case.
static int fold(int c) {
    return util_toupper((uint8_t)c);
}

// Tag names compared without regard to case, as far as their field holds
// them: a longer name matches the tag it was cut to.
static int tag_name_equal(const char *a, const char *b) {
    for (int i = 0; i < TAG_NAME_BYTES - 1; i++) {
        int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (fold(ca) != fold(cb))
            return 0;
        if (!ca)
            return 1;
    }
    return 1;
}

// Stores a name cut to fit its field with its terminator.
static void tag_name_set(TAGREC *r, const char *name) {
    // Clearing the whole field first leaves the last byte 0, which strncpy alone would not do for
    // a name that fills the field. A null name gives an empty one.
    memset(r->name, 0, sizeof r->name);
    if (name)
        strncpy(r->name, name, TAG_NAME_BYTES - 1);
}

// Brings three places into line: the far record, the cached working copy and the fields mirrored
// in the node. The copy may be the record itself, in which case just the node is refreshed. The
// result is the record's far pointer, or 0 when something is missing.
FARPTR ptag_store(NEARPTR node, const TAGREC *copy) {
    TAGNODE *n = tagnode_host(node);
    TAGREC *r = tagrec_host(node);
    if (!n || !r || !copy)
        return 0;
    if (r != copy) {
        memmove(r, copy, TAGREC_BYTES);
        // The cached working copy follows the record.
        uint8_t *cached = mru_find(node);
        // Both pointers are fetched again after mru_find, so nothing below relies on addresses
        // taken before that lookup.
        r = tagrec_host(node);
        n = tagnode_host(node);
        // When the caller passed the cached copy itself it is already current, and copying it
        // would be wasted.
        if (cached && cached != reinterpret_cast<const uint8_t *>(copy))
            memcpy(cached, r, TAGREC_BYTES);
    }
    n->flags = r->flags;
    n->leader_char = r->leader_char;
    n->bullet_char = r->bullet_char;
    n->tracking = r->d_tracking;
    n->max_space = r->d_max_space;
    return n->record;
}

TAGREC *ptag_copy(NEARPTR node) {
    if (!tagrec_host(node))
        return nullptr;
    return reinterpret_cast<TAGREC *>(mru_find(node));
}

// Counts the node but does not link it or fill its record; ptag_add_copy does both.
NEARPTR ptag_alloc(void) {
    NEARPTR node = mdl_take_tagnode();
    if (node)
        tag_list->count++;
    return node;
}

int tag_count_check(void) {
    if (tag_list->count >= TAG_LIST_MAX) {
        alert_msg(1, MSG_TAG_LIST_FULL);
        return 0;
    }
    return 1;
}

// The first match in list order wins. A null name gives 0.
NEARPTR ptag_find_node(const char *name) {
    if (!name)
        return 0;
    NEARPTR node = tag_list->first;
    for (unsigned guard = 0; node && guard < TAG_WALK_GUARD; guard++) {
        TAGREC *r = tagrec_host(node);
        if (r && tag_name_equal(r->name, name))
            return node;
        node = tagnode_host(node)->next;
    }
    return 0;
}

NEARPTR ptag_find(const char *name) {
    return ptag_find_node(name);
}

// The new tag goes to the end of the list, so the first tag and the order of the others stay. The
// result is 0 when the list is full, after an alert, or when no node is left. A model without a
// record gives a tag filled with zeros.
NEARPTR ptag_add_copy(NEARPTR model, const char *name) {
    if (!tag_count_check())
        return 0;
    NEARPTR node = ptag_alloc();
    if (!node)
        return 0;
    // Built in a local copy, so the model's record is not touched.
    TAGREC copy;
    TAGREC *m = tagrec_host(model);
    if (m)
        memcpy(&copy, m, TAGREC_BYTES);
    else
        memset(&copy, 0, TAGREC_BYTES);
    tag_name_set(&copy, name);
    // Decided by the name, so the model's function key is not inherited: a name starting with Z_
    // is marked as generated, any other gets 0.
    copy.fkey = (name && name[0] == 'Z' && name[1] == '_') ? TAG_FKEY_GENERATED : 0;
    ptag_store(node, &copy);

    TAGNODE *n = tagnode_host(node);
    n->next = 0;
    n->prev = 0;
    NEARPTR last = tag_list->first;
    for (unsigned guard = 0; last && guard < TAG_WALK_GUARD; guard++) {
        NEARPTR next = tagnode_host(last)->next;
        if (!next)
            break;
        last = next;
    }
    if (last) {
        tagnode_host(last)->next = node;
        n->prev = last;
    } else {
        tag_list->first = node;
    }
    return node;
}

NEARPTR ptag_find_or_add(NEARPTR model, const char *name) {
    tag_added = 0;
    NEARPTR node = ptag_find(name);
    if (node)
        return node;
    node = ptag_add_copy(model, name);
    // On failure the caller still gets a tag to use, the model, and tag_added stays 0.
    if (!node)
        return model;
    tag_added = 1;
    return node;
}

NEARPTR ptag_find_or_add_changed(int use_first, const char *name1, const char *name2) {
    NEARPTR node = ptag_find_or_add(tag_list->deflt, use_first ? name1 : name2);
    if (tag_added) {
        stylesheet_changed = 1;
        const MDLHOST *h = mdl_host();
        if (g_model.edit_mode == EDIT_PARAGRAPH && h->tag_list_refresh)
            h->tag_list_refresh(h->ctx);
    }
    return node;
}

// The name sits in one static buffer that is filled again on each call, so a caller that needs it
// longer must copy it.
const char *ptag_generated_default_name(void) {
    static char name[TAG_NAME_BYTES];
    int left = 0;
    util_pick_field(name, sizeof name, msg_text(1171), 7, &left);
    if (left || !name[0])
        strcpy(name, "Z_GENERATED");
    return name;
}

void ptag_clear_generated_indents(TAGREC *copy) {
    copy->left_indent_a = 0;
    copy->right_indent_a = 0;
    copy->left_indent_b = 0;
    copy->right_indent_b = 0;
    copy->indent = 0;
    copy->both_spacing = 0;
}

// Only a newly created tag has its indents cleared; an existing one is returned as it stands.
// Unlike ptag_find_or_add, a failure gives 0 and not the model.
NEARPTR ptag_generated_tag(const char *name) {
    tag_added = 0;
    if (!name || !name[0])
        name = ptag_generated_default_name();
    NEARPTR node = ptag_find(name);
    if (node)
        return node;
    node = ptag_add_copy(tag_list->deflt, name);
    if (!node)
        return 0;
    tag_added = 1;
    TAGREC *copy = ptag_copy(node);
    if (copy) {
        ptag_clear_generated_indents(copy);
        ptag_store(node, copy);
    }
    return node;
}

NEARPTR ptag_for_function_key(int n) {
    NEARPTR node = tag_lists[TAGLIST_BODY].first;
    for (unsigned guard = 0; node && guard < TAG_WALK_GUARD; guard++) {
        TAGREC *r = tagrec_host(node);
        // Key numbers start at 0 in the argument and at 1 in the low four bits: n = 2 matches an
        // fkey of 0x13. The upper bits do not matter.
        if (r && (r->fkey & 0x0F) == n + 1)
            return node;
        node = tagnode_host(node)->next;
    }
    return 0;
}

void ptag_remove(NEARPTR node) {
    TAGNODE *n = tagnode_host(node);
    if (!n || ptag_node_freed(node))
        return;
    // Only a tag of the current list leaves it; its neighbours close up.
    NEARPTR walk = tag_list->first;
    bool listed = false;
    for (unsigned guard = 0; walk && guard < TAG_WALK_GUARD && !listed; guard++) {
        listed = walk == node;
        // This walk proves that the node is in the current list; a node of another list is left
        // alone, as its removal would upset this list's first and count.
        walk = tagnode_host(walk)->next;
    }
    if (!listed)
        return;
    if (TAGNODE *p = n->prev ? tagnode_host(n->prev) : nullptr)
        p->next = n->next;
    else
        tag_list->first = n->next;
    if (TAGNODE *x = n->next ? tagnode_host(n->next) : nullptr)
        x->prev = n->prev;
    if (tag_list->count)
        tag_list->count--;
    // Comes after the unlinking, so first already names a remaining tag, or 0 when the list is now
    // empty.
    if (tag_list->deflt == node)
        tag_list->deflt = tag_list->first;
    mdl_give_tagnode(node);
}

void ptag_free_list(TAGLIST *list) {
    NEARPTR node = list->first;
    for (unsigned guard = 0; node && guard < TAG_WALK_GUARD; guard++) {
        // The link is read before the node is given back, because its contents may not be used
        // after that.
        NEARPTR next = tagnode_host(node)->next;
        mdl_give_tagnode(node);
        node = next;
    }
    *list = TAGLIST{};
}

// ---- Applying a tag ----

static void apply_one(NEARPTR frame, MEMHANDLE block, int16_t n, NEARPTR tag, int *changed) {
    // A paragraph that already has the tag is skipped, so neither the lock alert nor the change
    // mark is raised for it.
    if (!block || para_get_tag(block, n) == tag)
        return;
    if (mem_h_flags(block) & TB_FIXED_TAG) {
        alert_msg(1, MSG_TEXT_LOCKED);
        return;
    }
    para_set_tag(block, n, tag);
    const MDLHOST *h = mdl_host();
    if (h->chp_mark_changed)
        h->chp_mark_changed(h->ctx, frame);
    *changed = 2;
}

void ptag_apply_to_selection(NEARPTR tag, int *result, int *changed) {
    *result = 0;
    *changed = 0;
    const MDLHOST *h = mdl_host();
    // The snapshot has to precede the first tag change to hold the old state.
    if (h->undo_snapshot)
        h->undo_snapshot(h->ctx);
    if (g_model.edit_mode == EDIT_PARAGRAPH) {
        NEARPTR e = g_model.sel_paras;
        for (unsigned guard = 0; e && guard < 65536u; guard++) {
            SELENTRY *s = reinterpret_cast<SELENTRY *>(near_host(e, sizeof(SELENTRY)));
            if (!s)
                break;
            apply_one(s->frame, s->object, s->paragraph, tag, changed);
            e = s->next;
        }
    } else if (g_model.edit_mode == EDIT_TEXT) {
        const TEXTSEL &t = g_model.text_sel;
        MEMHANDLE b = t.block;
        int16_t n = para_index_at(b, t.start);
        int16_t last = para_index_at(t.end_block, t.end);
        for (unsigned guard = 0; b && guard < 65536u; guard++) {
            apply_one(t.frame, b, n, tag, changed);
            // The test for the last paragraph is >= because a block without an index has number -1
            // at both ends: -1 >= -1 stops the walk there. In earlier blocks n may be larger than
            // last, hence the test on the block.
            if (b == t.end_block && n >= last)
                break;
            b = para_next(b, &n);
        }
    }
}

// ---- Spacing and derived metrics ----

void ptag_pack_spacing(TAGREC *c) {
    uint16_t above = c->space_above & 0x1FFF, below = c->space_below & 0x1FFF;
    uint8_t fa = c->above_frac & 7, fb = c->below_frac & 7;
    // With all four values 0, both_spacing serves for both sides, unchanged.
    if (!above && !below && !fa && !fb) {
        c->packed_above = c->both_spacing;
        c->packed_below = c->both_spacing;
        return;
    }
    // Whole units go above three bits of eighths: 10 and 5 eighths give 85. The masks keep the
    // result within 16 bits.
    c->packed_above = (uint16_t)((above << 3) | fa);
    c->packed_below = (uint16_t)((below << 3) | fb);
}

// a x b / c rounded half away from zero; c = 0 gives a.
static int64_t muldiv_round(int64_t a, int64_t b, int64_t c) {
    if (c == 0)
        return a;
    int64_t p = a * b;
    if (c < 0) {
        p = -p;
        c = -c;
    }
    // Works on the positive value, so both signs round alike: 7 x 3 / 2 gives 11 and -7 x 3 / 2
    // gives -11.
    return p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
}

// Limits growth without shrinking what is already larger. With a limit of 57600, 40000 doubled
// gives 57600, while 60000 doubled stays 60000. A den of 0 leaves the value unscaled.
int32_t util_scale_clamp(int32_t value, int32_t num, int32_t den, int32_t limit) {
    int64_t scaled = muldiv_round(value, num, den);
    if (scaled <= limit)
        return (int32_t)scaled;
    if (value <= limit)
        return limit;
    return value;
}

static uint16_t select_font(const MDLFONTREQ *req, uint16_t out[3]) {
    const MDLHOST *h = mdl_host();
    // Cleared first, so a host without font_select yields zeros in the outputs too.
    out[0] = out[1] = out[2] = 0;
    return h->font_select ? h->font_select(h->ctx, req, out) : 0;
}

static uint8_t slot_of(uint16_t font_id) {
    const MDLHOST *h = mdl_host();
    return h->font_slot ? h->font_slot(h->ctx, font_id) : (uint8_t)font_id;
}

static uint16_t width_word(uint16_t offset) {
    const MDLHOST *h = mdl_host();
    return h->width_word ? h->width_word(h->ctx, offset) : 0;
}

// Scales a spacing held as 16.3 fixed point (low 13 bits and eighths).
static void scale_spacing(uint16_t *space, uint8_t *frac, int32_t num, int32_t den) {
    // Whole units and eighths are scaled as one number so that no fraction is lost: 10 and 4
    // eighths are 84, scaled by 12/10 they round to 101, which is 12 and 5 eighths. The top three
    // bits of the space word are kept.
    int32_t v = (int32_t)(*space & 0x1FFF) * 8 + (*frac & 7);
    int32_t s = util_scale_clamp(v, num, den, 0xC200);
    *space = (uint16_t)((*space & 0xE000) | ((s >> 3) & 0x1FFF));
    *frac = (uint8_t)(s & 7);
}

static int is_default_tag(const TAGREC *c) {
    // Compares names, not addresses, since c is normally a working copy at another address than
    // the default's record.
    TAGREC *d = tagrec_host(tag_list->deflt);
    return d && tag_name_equal(d->name, c->name);
}

// Changes the copy it is given, and g_model for the line grid; the caller stores the copy.
// tag_list must be the list that the tag belongs to, because the default tag is looked up there.
void ptag_metrics(TAGREC *c) {
    // 1. Font selection for the tag's font.
    c->font_slot = slot_of(c->font_id);
    MDLFONTREQ req{c->font_slot, c->point_size, c->style, c->colour, c->font_attr, c->font_attr2};
    uint16_t out[3];
    int32_t h = select_font(&req, out);
    c->fsel_a = out[0];
    c->fsel_b = out[1];
    c->fsel_c = out[2];

    // 2. Spacing in width-table units.
    int32_t w0 = width_word(0), w64 = width_word(64);
    // Held in thousandths: a tracking of 50 with a width of 400 gives 20.
    c->d_tracking = (int16_t)muldiv_round(c->tracking, w64, 1000);
    c->d_v194 = (int16_t)muldiv_round(c->v194, w64, 1000);
    c->d_min_space = (int16_t)muldiv_round(c->min_space, w0, 1000);
    c->d_norm_space = (int16_t)muldiv_round(c->norm_space, w0, 1000);
    c->d_max_space = (int16_t)muldiv_round(c->max_space, w0, 1000);

    // 3. The font attribute in whole and quarter units.
    int32_t q = c->font_attr_q / 4;
    if (q < -128)
        q = -128;
    if (q > 127)
        q = 127;
    c->font_attr = (int8_t)q;
    // Writing the value back keeps both fields in step: 10 quarters give 2 and become 8, and 600
    // are capped at 127 and become 508.
    c->font_attr_q = (int16_t)(q * 4);

    // 4. Rescaling after a point-size change.
    int32_t s = c->point_size, old = c->scaled_size;
    // scaled_size is updated below, so a second run with the same point size does not scale again.
    // An old size of 0 means there is no base to scale from.
    if (!(g_model.display_options & DISP_NO_TAG_RESCALE) && s != old && old != 0) {
        c->line_spacing = (uint16_t)util_scale_clamp(c->line_spacing, s, old, 57600);
        c->both_spacing = (uint16_t)util_scale_clamp(c->both_spacing, s, old, 57600);
        scale_spacing(&c->space_above, &c->above_frac, s, old);
        scale_spacing(&c->space_below, &c->below_frac, s, old);
        // Clearing the markers and sizes makes step 5 work out its defaults again for the new
        // size.
        c->mark_v25 = c->mark_v29 = c->mark_v176 = c->mark_v190 = 0;
        c->sup_size = c->sub_size = c->third_size = 0;
        ptag_pack_spacing(c);
    }
    c->scaled_size = (uint8_t)s;

    // 5. Size-dependent defaults where their markers are clear.
    int32_t h16 = h / 16;
    uint8_t sr = (uint8_t)(s > 2 ? s - 2 : s);
    // A nonzero marker protects the value that is there. With h = 160, h16 is 10 and the four
    // defaults are 170, 53, 10 and 30.
    if (!c->mark_v25) {
        c->size_v25 = (uint16_t)(h + h16);
        c->mark_v25 = (uint16_t)h16;
    }
    if (!c->mark_v29) {
        c->size_v29 = (uint16_t)(h / 3);
        c->mark_v29 = (uint16_t)h16;
    }
    if (!c->mark_v176) {
        c->size_v176 = (uint16_t)h16;
        c->mark_v176 = (uint16_t)h16;
    }
    if (!c->mark_v190) {
        c->size_v190 = (uint16_t)(h16 + h / 8);
        c->mark_v190 = (uint16_t)h16;
    }
    if (!c->sup_size) {
        c->sup_shift = (uint16_t)((47 * s + 3) / 6);
        c->sup_size = sr;
    }
    if (!c->sub_size) {
        c->sub_shift = (uint16_t)(11 * s / 6);
        c->sub_size = sr;
    }
    if (!c->third_size)
        c->third_size = sr;

    // 6. Line-snap grid and the smallest line spacing.
    uint16_t step = (uint16_t)(c->line_spacing / 8);
    if (is_default_tag(c)) {
        g_model.line_snap = step;
        g_model.line_snap_eighths = c->line_spacing;
    }
    // The minimum can only fall here, so a full pass must start from 0xFFFF.
    if (c->line_spacing < g_model.min_line_spacing)
        g_model.min_line_spacing = c->line_spacing;

    // 7. The big first character's drop.
    if (c->flags & TAGF_BIG_FIRST) {
        if (c->flags & TAGF_BIG_COUNT) {
            if (c->big_lines < 1)
                c->big_lines = 1;
            // The first line needs no drop: 3 lines with a step of 12 give a depth of 24.
            c->big_depth = (uint16_t)((c->big_lines - 1) * step);
        } else {
            c->big_slot = slot_of(c->big_font_id);
            MDLFONTREQ big{c->big_slot,    c->big_attr103,         c->big_style,
                           c->big_attr105, (int8_t)c->big_attr167, 0};
            uint16_t bout[3];
            int32_t bh = select_font(&big, bout);
            int32_t depth = bh - h - bh / 8;
            if (depth < 0)
                depth = 0;
            c->big_depth = (uint16_t)depth;
            // The depth is rounded up to whole steps: 190 with a step of 100 takes 2 steps, so 3
            // lines. A step of 0 gives 1 line and avoids dividing by it.
            c->big_lines = (uint16_t)(1 + (step ? (depth + step - 1) / step : 0));
        }
    }
}

void ptag_metrics_list(NEARPTR first) {
    NEARPTR node = first;
    for (unsigned guard = 0; node && guard < TAG_WALK_GUARD; guard++) {
        TAGREC *c = ptag_copy(node);
        if (c) {
            ptag_metrics(c);
            ptag_store(node, c);
        }
        node = tagnode_host(node)->next;
    }
}

// Refreshes the grid and the smallest spacing from stored records, without working out any tag's
// metrics. Without a default body tag the grid stays as it was; without any tags the minimum stays
// 0xFFFF.
void ptag_line_snap_update(void) {
    TAGLIST *keep = tag_list;
    tag_list = &tag_lists[TAGLIST_BODY];
    if (const TAGREC *d = tagrec_host(tag_list->deflt)) {
        g_model.line_snap = (uint16_t)(d->line_spacing / 8);
        g_model.line_snap_eighths = d->line_spacing;
    }
    g_model.min_line_spacing = 0xFFFF;
    for (int i = 0; i < TAGLIST_COUNT; i++) {
        NEARPTR n = tag_lists[i].first;
        for (unsigned guard = 0; n && guard < TAG_WALK_GUARD; guard++) {
            const TAGREC *r = tagrec_host(n);
            if (r && r->line_spacing < g_model.min_line_spacing)
                g_model.min_line_spacing = r->line_spacing;
            n = tagnode_host(n) ? tagnode_host(n)->next : 0;
        }
    }
    tag_list = keep;
}

void ptag_metrics_all(void) {
    TAGLIST *keep = tag_list;
    // Reset once ahead of the loop, because the minimum spans the tags of all lists.
    g_model.min_line_spacing = 0xFFFF;
    for (int i = 0; i < TAGLIST_COUNT; i++) {
        tag_list = &tag_lists[i];
        ptag_metrics_list(tag_list->first);
    }
    tag_list = keep;
}
