// Pages: chapter flags, the page-size table, the page list and the frame
// list of each page.
#include "model/page.h"

#include <cstring>

#include "model/mdlhost.h"
#include "shell/lmmsg.h"

// Keeps the chapter's page format and the doubly linked list of pages, each with its own list of
// frames. Records are named by near handles and turned into pointers at each use. A page may also
// have a page frame, which several pages can share; it stays out of the own lists and is linked in
// front of one when page_first_frame starts a walk. Linking and unlinking of own frames goes
// through page_link_frame, which keeps the page's frame count in step.
uint16_t chapter_flags;
int page_landscape;
NEARPTR page_list;
NEARPTR cur_page;
int16_t cur_page_no;

// Bounds the list walks, so that a chain that loops ends after as many steps as there are near
// addresses.
#define LIST_GUARD 65536u

// Sizes are in 1/1200 inch, width before height: 8.5 in is 10200. Entry 0 has no size and is the
// fallback for an index outside the table.
const PAGESIZE page_size_table[PAGE_SIZE_COUNT] = {
    {0, 0, 0, 0},         // none
    {0, 0, 6600, 10200},  // 5.5 x 8.5 in
    {0, 0, 10200, 13200}, // letter
    {0, 0, 10200, 16800}, // legal
    {0, 0, 13200, 20400}, // 11 x 17 in
    {0, 0, 8316, 11808},  // B5
    {0, 0, 9924, 14028},  // A4
    {0, 0, 21600, 28800}, // 18 x 24 in
    {0, 0, 14028, 19848}, // A3
    {0, 0, 6996, 9924},   // A5
};

// The order in which page sizes are offered.
const uint8_t page_size_order[PAGE_SIZE_COUNT - 1] = {1, 2, 3, 4, 7, 8, 6, 9, 5};

int chapter_flags_load(uint16_t flags) {
    // The size field can hold up to 15 but the table ends at 9, so a larger value is refused
    // before either global changes.
    if (((flags & CHF_SIZE_MASK) >> 4) >= PAGE_SIZE_COUNT)
        return 0;
    chapter_flags = flags;
    // Holds the masked flag bit, not necessarily 1, so test it for nonzero only.
    page_landscape = flags & CHF_LANDSCAPE;
    return 1;
}

int page_size_index(void) {
    int i = (chapter_flags >> 4) & 15;
    return i < PAGE_SIZE_COUNT ? i : 0;
}

const PAGESIZE *page_size_record(void) {
    return &page_size_table[page_size_index()];
}

PAGEREC *page_host(NEARPTR page) {
    return reinterpret_cast<PAGEREC *>(near_host(page, sizeof(PAGEREC)));
}

PAGEDATA *page_data(NEARPTR page) {
    PAGEREC *p = page_host(page);
    return p ? reinterpret_cast<PAGEDATA *>(far_host(p->data, sizeof(PAGEDATA))) : nullptr;
}

void page_mirror_frame(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    const PAGESIZE *s = page_size_record();
    int32_t page_w = page_landscape ? s->h : s->w;
    // Swaps the left and right margins. On a portrait letter page, 10200 wide, a frame 3000 wide
    // at x 1200 moves to 6000; a second call brings it back to 1200.
    f->x = (int16_t)(page_w - f->w - f->x);
}

NEARPTR ed_insert_page_rec(NEARPTR after, NEARPTR like) {
    NEARPTR page = pool_take_c();
    PAGEREC *p = page_host(page);
    PAGEDATA *d = page_data(page);
    if (!p || !d)
        return 0;
    PAGEREC *l = page_host(like);
    PAGEDATA *ld = page_data(like);
    // Only the handle is copied, so both pages now share one page frame. This is why deletion
    // looks for other users before freeing it.
    if (l)
        p->page_frame = l->page_frame;
    if (ld) {
        // A numbering restart carries over with its base.
        d->page_flags = ld->page_flags;
        d->restart_base = ld->restart_base;
    }
    p->repeat = PAGE_REPEAT_ALL;
    PAGEREC *a = page_host(after);
    // Without a valid page to follow, the new page becomes the head of page_list.
    if (a) {
        p->prev = after;
        p->next = a->next;
        PAGEREC *n = page_host(a->next);
        if (n)
            n->prev = page;
        a->next = page;
    } else {
        p->prev = 0;
        p->next = page_list;
        PAGEREC *n = page_host(page_list);
        if (n)
            n->prev = page;
        page_list = page;
    }
    return page;
}

void page_free_record(NEARPTR page) {
    if (page_host(page))
        pool_give(POOL_C, page);
}

// Returns the page that followed, or 0 at the end, so a caller can carry on from there. The page
// frame is freed only when no other page in page_list names it; frames in the page's own list are
// not freed by this function.
NEARPTR ed_delete_page_rec(NEARPTR page) {
    PAGEREC *p = page_host(page);
    if (!p)
        return 0;
    NEARPTR frame = p->page_frame;
    p->page_frame = 0;
    if (frame) {
        int shared = 0;
        NEARPTR q = page_list;
        for (unsigned guard = 0; q && guard < LIST_GUARD; guard++) {
            PAGEREC *qp = page_host(q);
            if (!qp)
                break;
            if (q != page && qp->page_frame == frame) {
                shared = 1;
                break;
            }
            q = qp->next;
        }
        if (!shared) {
            // The frame may still head this page's frame list.
            p = page_host(page);
            if (p->frames == frame)
                p->frames = frame_host(frame)->next;
            // Nothing may go on naming the frame once it is freed.
            const MDLHOST *h = mdl_host();
            // The host hears of the frame while its record still exists, so the call has to come
            // before frame_free.
            if (h->frame_leaving)
                h->frame_leaving(h->ctx, frame);
            p = page_host(page);
            frame_free_lines(frame);
            frame_free(frame);
        }
    }
    p = page_host(page);
    // Read before the record goes back to the pool, since it is the return value.
    NEARPTR next = p->next;
    PAGEREC *pv = page_host(p->prev);
    PAGEREC *nx = page_host(p->next);
    if (pv)
        pv->next = p->next;
    else if (page_list == page)
        page_list = p->next;
    if (nx)
        nx->prev = p->prev;
    if (cur_page == page)
        cur_page = 0;
    page_free_record(page);
    return next;
}

NEARPTR page_first_frame(NEARPTR page) {
    PAGEREC *p = page_host(page);
    if (!p)
        return 0;
    NEARPTR pf = p->page_frame;
    FRAMEREC *f = frame_host(pf);
    if (!f)
        return p->frames;
    // Pages may share their page frame, so it is never kept as the head of
    // a page's own list: it is linked in front of that list on every walk.
    NEARPTR own = p->frames;
    if (own == pf) {
        own = f->next;
        p->frames = own;
    }
    // This rewrites links in a frame that other pages may share. If pages A and B share one,
    // starting a walk on B points its next at B's frames, so a walk on A must begin again from
    // here.
    f->next = own;
    f->prev = 0;
    if (FRAMEREC *h = frame_host(own))
        h->prev = pf;
    return pf;
}

// Whether frame is in the page's frame list.
static int page_holds(const PAGEREC *p, NEARPTR frame) {
    NEARPTR f = p->frames;
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        if (f == frame)
            return 1;
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        f = fr->next;
    }
    return 0;
}

// A nonzero attach links the frame behind after, and zero unlinks it, ignoring after. Linking a
// frame already present, or unlinking an absent one, does nothing, so frame_count is not changed
// twice.
void page_link_frame(NEARPTR page, NEARPTR frame, NEARPTR after, int attach) {
    PAGEREC *p = page_host(page);
    PAGEDATA *d = page_data(page);
    FRAMEREC *f = frame_host(frame);
    if (!p || !d || !f)
        return;
    if (attach) {
        if (frame == p->page_frame || page_holds(p, frame))
            return;
        // After the page frame means first of the page's own frames.
        FRAMEREC *a = after == p->page_frame ? nullptr : frame_host(after);
        // The old successor is reached through a->next, so its back link is set before that field
        // is overwritten.
        if (a) {
            f->prev = after;
            f->next = a->next;
            FRAMEREC *n = frame_host(a->next);
            if (n)
                n->prev = frame;
            a->next = frame;
        } else {
            f->prev = 0;
            f->next = p->frames;
            FRAMEREC *n = frame_host(p->frames);
            if (n)
                n->prev = frame;
            p->frames = frame;
            // Gives the new head the same links to the page frame that page_first_frame would
            // make.
            if (FRAMEREC *pf = frame_host(p->page_frame)) {
                f->prev = p->page_frame;
                pf->next = frame;
            }
        }
        d->frame_count++;
        return;
    }
    if (!page_holds(p, frame))
        return;
    FRAMEREC *pv = frame_host(f->prev);
    FRAMEREC *nx = frame_host(f->next);
    if (p->frames == frame)
        p->frames = f->next;
    // The previous frame may be a shared page frame that now leads into another page's list. Its
    // next is changed only if it still points at this frame, or that other list would be cut off.
    if (pv && pv->next == frame)
        pv->next = f->next;
    if (nx)
        nx->prev = f->prev;
    f->next = 0;
    f->prev = 0;
    if (d->frame_count)
        d->frame_count--;
}

// Appends by finding the tail of the own list; an empty list passes 0 as the frame to follow.
void page_add_frame(NEARPTR page, NEARPTR frame) {
    PAGEREC *p = page_host(page);
    if (!p)
        return;
    NEARPTR last = p->frames;
    for (unsigned guard = 0; last && guard < LIST_GUARD; guard++) {
        NEARPTR next = frame_host(last)->next;
        if (!next)
            break;
        last = next;
    }
    page_link_frame(page, frame, last, 1);
}

NEARPTR frame_new_on_page(NEARPTR page) {
    NEARPTR frame = pool_take_box();
    if (!frame)
        return 0;
    // A zero return above means that no record was available and the page is unchanged.
    frame_init_empty(frame);
    page_add_frame(page, frame);
    return frame;
}

NEARPTR page_find_frame_of_file(NEARPTR file_entry, NEARPTR page, NEARPTR from) {
    PAGEREC *p = page_host(page);
    // A search from a given frame tests that frame first, so finding a further match means passing
    // the one after the last hit. Starting from the page includes its page frame and relinks it.
    NEARPTR f = from ? from : (p ? page_first_frame(page) : 0);
    for (unsigned guard = 0; f && guard < LIST_GUARD; guard++) {
        FRAMEREC *fr = frame_host(f);
        if (!fr)
            break;
        if (fr->file_entry == file_entry)
            return f;
        f = fr->next;
    }
    return 0;
}

NEARPTR page_find_file(NEARPTR pages, NEARPTR file_entry) {
    NEARPTR page = pages;
    for (unsigned guard = 0; page && guard < LIST_GUARD; guard++) {
        // A file held by a shared page frame is reported for the first page in the list that uses
        // it.
        if (page_find_frame_of_file(file_entry, page, 0))
            return page;
        page = page_host(page)->next;
    }
    return 0;
}

// Frees the frame's lines and detaches it but keeps the record, which the caller may then free or
// link elsewhere.
void page_remove_frame(NEARPTR page, NEARPTR frame) {
    if (!frame_host(frame))
        return;
    frame_free_lines(frame);
    page_link_frame(page, frame, 0, 0);
    const MDLHOST *h = mdl_host();
    if (h->frame_leaving)
        h->frame_leaving(h->ctx, frame);
    FRAMEREC *f = frame_host(frame);
    // Cleared here as well because the unlink above returns early when the frame is not in the
    // page's own list.
    f->next = 0;
    f->prev = 0;
}

void frame_unlink_free(NEARPTR frame) {
    // The frame must belong to the current page, as that is the only list it is taken out of
    // before being freed.
    page_remove_frame(cur_page, frame);
    frame_free(frame);
}
