// The chapter's file list: entries and their descriptors.
#include "model/chpfile.h"

#include <cstring>

#include "model/frame.h"

#include "shell/lmmsg.h"

// Head of a doubly linked list of entries named by near handle; 0 means an empty list. The order
// matters, because chp_file_at and chp_file_position number the entries from the head:
// chp_file_new puts an entry in front and shifts the others by one, while chp_file_append leaves
// their positions alone.
NEARPTR chp_file_list;
uint16_t chp_file_count;

// Limits the steps of a list walk, so that links which form a loop end the walk instead of hanging
// it.
#define LIST_GUARD 4096u

CHPFILE *chp_file_host(NEARPTR entry) {
    return reinterpret_cast<CHPFILE *>(near_host(entry, sizeof(CHPFILE)));
}

// Takes two hops, from the near entry to its far descriptor; a null result covers a failure of
// either, so callers need one test.
CHPFILEDESC *chp_file_desc(NEARPTR entry) {
    CHPFILE *e = chp_file_host(entry);
    return e ? reinterpret_cast<CHPFILEDESC *>(far_host(e->desc, sizeof(CHPFILEDESC))) : nullptr;
}

NEARPTR chp_file_new(uint8_t kind, uint8_t format) {
    if (chp_file_count >= CHP_MAX_FILES)
        return 0;
    NEARPTR entry = pool_take_a();
    CHPFILE *e = chp_file_host(entry);
    if (!e || !chp_file_desc(entry))
        return 0;
    e->kind = kind;
    e->format = format;
    e->flags = 0;
    e->prev = 0;
    e->next = chp_file_list;
    if (CHPFILE *n = chp_file_host(chp_file_list))
        n->prev = entry;
    chp_file_list = entry;
    chp_file_count++;
    return entry;
}

void chp_file_free(NEARPTR entry) {
    CHPFILE *e = chp_file_host(entry);
    if (!e)
        return;
    // Only an entry of the list is unlinked.
    NEARPTR q = chp_file_list;
    // The walk can also stop at the list's end or at the guard, so only q == entry proves
    // membership. An unlisted entry leaves the links and the count alone and just goes back to the
    // pool.
    for (unsigned guard = 0; q && q != entry && guard < LIST_GUARD; guard++)
        q = chp_file_host(q) ? chp_file_host(q)->next : 0;
    if (q == entry) {
        if (CHPFILE *p = chp_file_host(e->prev))
            p->next = e->next;
        else
            chp_file_list = e->next;
        if (CHPFILE *n = chp_file_host(e->next))
            n->prev = e->prev;
        if (chp_file_count)
            chp_file_count--;
    }
    pool_give(POOL_A, entry);
}

// Works as a filter: the handle comes back unchanged for a text file whose descriptor can be
// reached, otherwise 0.
NEARPTR chp_text_entry(NEARPTR file_entry) {
    CHPFILE *e = chp_file_host(file_entry);
    return e && e->kind == CHPK_TEXT && chp_file_desc(file_entry) ? file_entry : 0;
}

void flow_reset_file(NEARPTR entry) {
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!e || !d)
        return;
    d->cached = 0;
    // Text files keep their block handles through a reset; the other kinds lose them.
    if (e->kind != CHPK_TEXT) {
        d->first_block = 0;
        d->flow_block = 0;
    }
    if (e->kind == CHPK_IMAGE || e->kind == CHPK_OLE || e->kind == CHPK_DCS || (e->flags & CHPF_IMAGE_DIR)) {
        d->size = 0;
        e->flags &= (uint16_t)~CHPF_CACHED;
    }
}

void flow_reset_all(void) {
    NEARPTR q = chp_file_list;
    for (unsigned guard = 0; q && guard < LIST_GUARD; guard++) {
        CHPFILE *e = chp_file_host(q);
        if (!e)
            break;
        flow_reset_file(q);
        q = e->next;
    }
}

// Records in the text file's descriptor where this frame's text starts: block, offset and
// paragraph. A frame without a text file changes nothing.
void frame_note_in_file(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    NEARPTR entry = chp_text_entry(f->file_entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d)
        return;
    d->flow_block = f->text;
    d->flow_offset = a->text_start;
    d->flow_para = a->start_para;
}

CHAPTERSET chapter_set;
NEARPTR special_frames[CHP_SPECIAL_FRAMES];
uint16_t chapter_typo_defaults[CHP_TYPO_DEFAULT_WORDS];

void chapter_set_defaults(void) {
    chapter_set = CHAPTERSET{};
    chapter_set.widow = 1;
    chapter_set.orphan = 1;
    chapter_set.number_format = 0x80;
    for (CHPCOUNTER &c : chapter_set.counters)
        c = CHPCOUNTER{128, 0};
    chapter_set.words[0] = 1000;
    // Auto-numbering counts body paragraphs on its first level.
    memcpy(chapter_set.numstrings[0], "[*Body Text,1]", sizeof "[*Body Text,1]");
}

NEARPTR chp_file_append(uint8_t kind, uint8_t format) {
    if (chp_file_count >= CHP_MAX_FILES)
        return 0;
    NEARPTR entry = pool_take_a();
    CHPFILE *e = chp_file_host(entry);
    if (!e || !chp_file_desc(entry))
        return 0;
    e->kind = kind;
    e->format = format;
    e->flags = 0;
    e->next = 0;
    NEARPTR last = chp_file_list;
    // Stops on the last entry. For an empty list last stays 0, and the new entry becomes the head
    // below.
    for (unsigned guard = 0; last && chp_file_host(last)->next && guard < LIST_GUARD; guard++)
        last = chp_file_host(last)->next;
    e = chp_file_host(entry);
    e->prev = last;
    if (CHPFILE *l = chp_file_host(last))
        l->next = entry;
    else
        chp_file_list = entry;
    chp_file_count++;
    return entry;
}

// Positions count from 0. With two entries, position 1 gives the second and position 2 gives 0.
NEARPTR chp_file_at(int position) {
    if (position < 0)
        return 0;
    NEARPTR q = chp_file_list;
    for (int i = 0; q && i < position && i < (int)LIST_GUARD; i++)
        q = chp_file_host(q) ? chp_file_host(q)->next : 0;
    return q;
}

// Inverse of chp_file_at; -1 stands for a zero handle or an entry not in the list.
int chp_file_position(NEARPTR entry) {
    if (!entry)
        return -1;
    NEARPTR q = chp_file_list;
    for (int i = 0; q && i < (int)LIST_GUARD; i++) {
        if (q == entry)
            return i;
        CHPFILE *e = chp_file_host(q);
        q = e ? e->next : 0;
    }
    return -1;
}
