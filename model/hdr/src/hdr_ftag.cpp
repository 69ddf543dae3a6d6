// Frame tags and the frame-tag file.
#include "hdr/ftag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compose/driver.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "hdr/hdr.h"
#include "model/textblock.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

// Keeps the list of named frame tags, loads and saves it beside the chapter, and carries tag
// attributes to and from the frames that bear a tag's name. The entries form one array that
// realloc may move, so a pointer from ftag_find holds only until the list grows, shrinks or is
// freed. Frames refer to a tag by name alone: ftag_apply copies an entry into a frame, and
// ftag_frame_changed copies a frame into its entry and on to the other frames of that tag. Renames
// wait in a separate queue until ftag_apply_renames runs them in order.
FTAGLIST g_ftags;

namespace {

// Bounds both the links followed on a page and the number of frames remembered as visited, so a
// looped chain can't hang the walk.
const unsigned GUARD = 4096;

// The error flag is set even when no alert callback is installed, so callers can still learn of
// the failure.
void alert(int id) {
    g_ftags.error = 1;
    if (g_ftags.alert)
        g_ftags.alert(id);
}

// dst needs FTAG_NAME_MAX + 1 bytes. Longer names are cut, and bytes after the terminator keep
// their old content, which is why callers clear stored fields first.
void set_name(char *dst, const char *name) {
    size_t n = strnlen(name, FTAG_NAME_MAX);
    memcpy(dst, name, n);
    dst[n] = 0;
}

// The entry's attributes come from a file or a frame: the tag-name field
// holds the name, the column counts are loadable.
void sound_entry(FTAGENTRY *e) {
    // The terminator goes in before the name is read, since an entry from a file may lack one.
    e->name[FTAG_NAME_MAX] = 0;
    FRAMEATTR *a = reinterpret_cast<FRAMEATTR *>(e->attr);
    memset(a->tag_name, 0, sizeof a->tag_name);
    set_name(a->tag_name, e->name);
    a->columns = frame_clamp_columns(a->columns);
    FRAMEATTR *c = reinterpret_cast<FRAMEATTR *>(e->caption_attr);
    c->columns = frame_clamp_columns(c->columns);
    c->tag_name[sizeof c->tag_name - 1] = 0;
    a->anchor[sizeof a->anchor - 1] = 0;
    // These bits belong to the single frame and not to the tag; ftag_apply keeps the frame's own.
    e->flags &= (uint16_t)~FTAG_STORED_CLEAR;
}

// Makes room for one zeroed entry past the end without raising the count. The caller fills the
// entry and counts it. On failure the old array stays valid, but on success earlier entry pointers
// may be stale.
bool grow(void) {
    void *p = realloc(g_ftags.entries, (size_t)(g_ftags.count + 1) * FTAG_ENTRY_BYTES);
    if (!p) {
        alert(MSG_FTAG_MEMORY);
        return false;
    }
    g_ftags.entries = static_cast<FTAGENTRY *>(p);
    memset(&g_ftags.entries[g_ftags.count], 0, FTAG_ENTRY_BYTES);
    return true;
}

void defaults(FTAGENTRY *e, bool first) {
    FRAMEATTR *a = reinterpret_cast<FRAMEATTR *>(e->attr);
    a->columns = 1;
    e->attr[18] = e->attr[36] = 1;
    e->attr[19] = e->attr[37] = 8;
    // Only the first entry in the list gets a size of 1200 by 1200 and a column of that width;
    // later ones keep the zeros that grow left.
    if (first) {
        a->area_count = 1;
        a->margcols[0].width[0] = a->margcols[1].width[0] = 1200;
        e->width = e->height = 1200;
        e->flags = 0;
    }
}

// Visits a frame that stands on several pages once, with the first page it was met on. The next
// link is read after fn returns, so fn must not free the frame it is given. Past GUARD frames no
// more are remembered, and a repeat would be visited again.
template <typename F> void for_each_frame(F fn) {
    NEARPTR seen[GUARD];
    unsigned nseen = 0;
    for (NEARPTR p = page_list; p; p = page_host(p)->next) {
        NEARPTR f = page_first_frame(p);
        for (unsigned g = 0; f && g < GUARD; g++) {
            bool dup = false;
            for (unsigned i = 0; i < nseen && !dup; i++)
                dup = seen[i] == f;
            if (!dup) {
                if (nseen < GUARD)
                    seen[nseen++] = f;
                fn(p, f);
            }
            f = frame_host(f)->next;
        }
    }
}

// A short read counts as failure, which is also how the entry loops notice the end of the file.
bool read_all(int handle, void *buf, uint32_t n) {
    uint32_t done = 0;
    return dos_read(handle, buf, n, &done) == DOSERR_NONE && done == n;
}

// Returns -1 when the file can't be opened or measured, and for sizes of 0x7FFFFFFF and up, which
// a signed result can't tell apart from an error.
int32_t file_size(const char *path) {
    int h = 0;
    if (dos_open(path, 0, &h) != DOSERR_NONE)
        return -1;
    uint32_t pos = 0;
    int ok = dos_seek(h, 0, 2, &pos) == DOSERR_NONE;
    dos_close(h);
    return ok && pos < 0x7FFFFFFF ? (int32_t)pos : -1;
}

} // namespace

void ftag_free_list(void) {
    free(g_ftags.entries);
    g_ftags.entries = nullptr;
    g_ftags.count = 0;
}

// The wanted name is cut to FTAG_NAME_MAX like the stored ones, so an overlong name still finds
// its entry.
FTAGENTRY *ftag_find(const char *name) {
    char n[FTAG_NAME_MAX + 1];
    set_name(n, name);
    for (uint16_t i = 0; i < g_ftags.count; i++)
        if (util_stricmp(g_ftags.entries[i].name, n) == 0)
            return &g_ftags.entries[i];
    return nullptr;
}

// Adds a tag, or returns 0 when the name is empty or taken or memory runs out. The source decides
// where size, flags and caption come from, as attrs doesn't hold them. attrs must not point into
// the list, because grow may move the array before the attributes are copied.
int ftag_add(const char *name, const FRAMEATTR *attrs, int source) {
    if (!name || !name[0] || ftag_find(name))
        return 0;
    bool first = g_ftags.count == 0;
    if (!grow())
        return 0;
    FTAGENTRY *e = &g_ftags.entries[g_ftags.count];
    if (attrs) {
        memcpy(e->attr, attrs, sizeof e->attr);
        FRAMEREC *f = frame_host(g_ftags.tagging);
        const FTAGENTRY *own = nullptr;
        // Here attrs still bears the name of the tag it was taken from, and that tag lends its
        // size, flags and caption.
        if (source == FTAG_FROM_TAG) {
            char tn[sizeof attrs->tag_name];
            memcpy(tn, attrs->tag_name, sizeof tn);
            tn[sizeof tn - 1] = 0;
            own = ftag_find(tn);
            e = &g_ftags.entries[g_ftags.count];
        }
        // This source needs g_ftags.tagging set to the frame whose attributes are passed; without
        // it, size and flags stay 0.
        if (source == FTAG_FROM_FRAME && f) {
            e->width = (uint16_t)f->w;
            e->height = (uint16_t)f->h;
            e->flags = f->flags;
            NEARPTR cf = frame_caption_of(g_ftags.tagging);
            FRAMEATTR *ca = frame_attr(cf);
            CAPDEF *cd = (CAPDEF *)near_host(attrs->caption_def, sizeof(CAPDEF));
            if (ca && cd) {
                memcpy(e->caption_attr, ca, sizeof e->caption_attr);
                e->caption_w = (uint16_t)frame_host(cf)->w;
                e->caption_h = (uint16_t)frame_host(cf)->h;
                e->placement = cd->flags & 0x0F;
                if (const uint8_t *l = far_host(cd->label_def, sizeof e->label))
                    memcpy(e->label, l, sizeof e->label);
            }
        } else if (source == FTAG_FROM_MERGE || source == FTAG_FROM_MERGE_FILE) {
            // The caller must have put size and flags in the merge fields beforehand.
            e->width = g_ftags.merge_w;
            e->height = g_ftags.merge_h;
            e->flags = g_ftags.merge_flags;
        } else if (own) {
            e->width = own->width;
            e->height = own->height;
            e->flags = own->flags;
            e->placement = own->placement;
            memcpy(e->label, own->label, sizeof e->label);
            memcpy(e->caption_attr, own->caption_attr, sizeof e->caption_attr);
            e->caption_w = own->caption_w;
            e->caption_h = own->caption_h;
        }
    } else {
        defaults(e, first);
    }
    memset(e->name, 0, sizeof e->name);
    set_name(e->name, name);
    // The copied attributes can still name another tag; this overwrites that with the new name.
    sound_entry(e);
    // Counting the entry last keeps the half-filled one out of reach of ftag_find.
    g_ftags.count++;
    return 1;
}

// Closes the gap so the order of the rest is kept. Frames that still name the tag are not touched;
// ftag_drop_missing can clear them.
int ftag_delete(const char *name) {
    FTAGENTRY *e = ftag_find(name);
    if (!e)
        return 0;
    size_t i = (size_t)(e - g_ftags.entries);
    memmove(e, e + 1, (g_ftags.count - i - 1) * FTAG_ENTRY_BYTES);
    g_ftags.count--;
    // The array is left allocated when the last entry goes, because realloc to size zero may free
    // the block.
    if (g_ftags.count) {
        void *p = realloc(g_ftags.entries, (size_t)g_ftags.count * FTAG_ENTRY_BYTES);
        if (p)
            g_ftags.entries = static_cast<FTAGENTRY *>(p);
        else
            alert(MSG_FTAG_MEMORY);
    }
    return 1;
}

// Refuses a new name that is already in the list. Frames with the old name are changed separately,
// by ftag_rename_frames.
int ftag_rename(const char *old_name, const char *new_name) {
    if (ftag_find(new_name))
        return 0;
    FTAGENTRY *e = ftag_find(old_name);
    if (!e)
        return 0;
    memset(e->name, 0, sizeof e->name);
    set_name(e->name, new_name);
    return 1;
}

FRAMEATTR *ftag_attr(const char *name) {
    FTAGENTRY *e = ftag_find(name);
    return e ? reinterpret_cast<FRAMEATTR *>(e->attr) : nullptr;
}

// Makes the list anew from the frames, after the two built-in tags. Where several frames share a
// name, the first one met defines the tag, since ftag_add turns down the rest. Queued renames are
// dropped too, as they were meant for the old list.
void ftag_rebuild(void) {
    ftag_free_list();
    ftag_drop_renames();
    ftag_add(FTAG_DEFAULT, nullptr, FTAG_FROM_FRAME);
    ftag_add(FTAG_NO_TAG, nullptr, FTAG_FROM_FRAME);
    for_each_frame([](NEARPTR, NEARPTR f) {
        FRAMEATTR *a = frame_attr(f);
        if (!a || !a->tag_name[0])
            return;
        char name[sizeof a->tag_name];
        memcpy(name, a->tag_name, sizeof name);
        name[sizeof name - 1] = 0;
        FRAMEATTR copy = *a;
        NEARPTR keep = g_ftags.tagging;
        // ftag_add reads size, flags and caption from this frame; the former value is restored
        // after the call.
        g_ftags.tagging = f;
        ftag_add(name, &copy, FTAG_FROM_FRAME);
        g_ftags.tagging = keep;
    });
}

int ftag_file_name(const char *chapter, char *out, size_t size) {
    const char *dot = strrchr(chapter, '.');
    const char *slash = strrchr(chapter, '\\');
    // A dot counts as the start of an extension only after the last backslash: "ONE.TXT" gives
    // "ONE.FRM", while "A.B\ONE" gives "A.B\ONE.FRM". The 5 bytes added are the extension with its
    // terminator.
    size_t stem = dot && (!slash || dot > slash) ? (size_t)(dot - chapter) : strlen(chapter);
    if (stem + 5 > size)
        return 0;
    memcpy(out, chapter, stem);
    memcpy(out + stem, ".FRM", 5);
    return 1;
}

// Appends entries up to the first short read and returns how many were taken. Nameless entries and
// names already in the list are skipped, so the entry that is there first wins. The handle stays
// open for the caller.
int ftag_read_entries(int handle) {
    int taken = 0;
    FTAGENTRY e;
    for (unsigned g = 0; g < 65535u && read_all(handle, &e, FTAG_ENTRY_BYTES); g++) {
        e.name[FTAG_NAME_MAX] = 0;
        if (!e.name[0] || ftag_find(e.name))
            continue;
        if (!grow()) {
            if (g_ftags.alert)
                g_ftags.alert(MSG_FTAG_LOAD_MEMORY);
            break; // the entries read so far stay
        }
        sound_entry(&e);
        g_ftags.entries[g_ftags.count++] = e;
        taken++;
    }
    return taken;
}

void ftag_read_file(const char *chapter) {
    char path[DOS_MAXPATH];
    int32_t size = ftag_file_name(chapter, path, sizeof path) ? file_size(path) : -1;
    // A file that is missing, empty or not a whole number of entries is not read; the tags are
    // then gathered from the frames.
    if (size <= 0 || size % FTAG_ENTRY_BYTES != 0) {
        ftag_rebuild();
        return;
    }
    int h = 0;
    if (dos_open(path, 0, &h) != DOSERR_NONE) {
        ftag_rebuild();
        return;
    }
    ftag_free_list();
    ftag_read_entries(h);
    dos_close(h);
    // Other code here relies on the two built-in tags, so a file without either of them is
    // discarded in favour of a rebuild.
    if (!ftag_find(FTAG_DEFAULT) || !ftag_find(FTAG_NO_TAG))
        ftag_rebuild();
}

// Returns 1 when the file is written or not needed, and 0 on failure.
int ftag_write_file(const char *chapter) {
    if (!g_ftags.entries)
        return 1;
    char path[DOS_MAXPATH];
    if (!ftag_file_name(chapter, path, sizeof path))
        return 0;
    bool other_frames = false;
    for_each_frame([&](NEARPTR p, NEARPTR f) {
        if (f != page_host(p)->page_frame)
            other_frames = true;
    });
    // With just the page frames and the two built-in tags there is nothing worth a file. The old
    // one is deleted, and ftag_read_file then rebuilds the list.
    if (!other_frames && g_ftags.count == 2) {
        dos_delete(path);
        return 1;
    }
    char backup[DOS_MAXPATH];
    // With backups switched off, a backup left from an earlier save is removed before the new save
    // begins.
    if (!df_keep_backups_on() && path_backup_name(path, backup, sizeof backup))
        dos_delete(backup);
    int h = file_open_checked(path, 0);
    if (h < 0)
        return 0;
    for (uint16_t i = 0; i < g_ftags.count; i++)
        if (!df_write(h, &g_ftags.entries[i], FTAG_ENTRY_BYTES)) {
            // A failed write gives up the whole save, so a file with only part of the entries is
            // not closed as complete.
            file_abandon_save(h);
            return 0;
        }
    return file_close_checked(h);
}

int ftag_merge_file(const char *path) {
    int32_t size = file_size(path);
    // Unlike ftag_read_file, this accepts an empty file, which merges nothing and returns 1.
    if (size < 0 || size % FTAG_ENTRY_BYTES != 0) {
        alert(MSG_FTAG_BAD_FILE);
        return 0;
    }
    int h = 0;
    if (dos_open(path, 0, &h) != DOSERR_NONE)
        return 0;
    FTAGENTRY e;
    for (unsigned g = 0; g < 65535u && read_all(h, &e, FTAG_ENTRY_BYTES); g++) {
        e.name[FTAG_NAME_MAX] = 0;
        if (!e.name[0])
            continue;
        // ftag_add takes size and flags from these fields for a merge source, so they must be set
        // before each call.
        g_ftags.merge_w = e.width;
        g_ftags.merge_h = e.height;
        g_ftags.merge_flags = e.flags;
        FRAMEATTR *a = reinterpret_cast<FRAMEATTR *>(e.attr);
        a->columns = frame_clamp_columns(a->columns);
        ftag_add(e.name, a, FTAG_FROM_MERGE_FILE);
        FRAMEATTR *in = reinterpret_cast<FRAMEATTR *>(e.attr);
        FTAGENTRY *t = ftag_find(e.name);
        // ftag_add copies no caption data for a merge source, so it is done here. t may also be a
        // tag that was in the list before; it then takes the caption data but keeps its own
        // attributes.
        if (t && in->caption_def) {
            memcpy(t->label, e.label, sizeof t->label);
            memcpy(t->caption_attr, e.caption_attr, sizeof t->caption_attr);
            t->caption_w = e.caption_w;
            t->caption_h = e.caption_h;
            t->placement = e.placement;
            FRAMEATTR *c = reinterpret_cast<FRAMEATTR *>(t->caption_attr);
            c->columns = frame_clamp_columns(c->columns);
        }
    }
    dos_close(h);
    return 1;
}

// Gives the frame the tag's attributes, tag name included, but keeps what is the frame's own: its
// place in the text, its caption record, anchor and typography.
void ftag_copy_attrs(const FRAMEATTR *tag, FRAMEATTR *frame) {
    FRAMEATTR keep = *frame;
    memcpy(frame, tag, sizeof *frame);
    frame->end_block = keep.end_block;
    frame->text_start = keep.text_start;
    frame->r177 = keep.r177;
    frame->start_para = keep.start_para;
    frame->end_para = keep.end_para;
    frame->caption_def = keep.caption_def;
    memcpy(frame->anchor, keep.anchor, sizeof frame->anchor);
    memcpy(frame->typography, keep.typography, sizeof frame->typography);
}

namespace {

bool is_page_frame(NEARPTR frame) {
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        if (page_host(p)->page_frame == frame)
            return true;
    return false;
}

} // namespace

// Returns 1 when the tag was applied or removed, and 0 when the frame is refused or the tag is
// unknown. Page frames, repeating frames and captions whose owner has a caption can't take a tag.
int ftag_apply(NEARPTR frame, const char *name) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return 0;
    // A caption frame's prev link leads to the frame it belongs to.
    FRAMEREC *owner = (f->kind & FK_KIND_MASK) == FK_CAPTION ? frame_host(f->prev) : nullptr;
    int refusal = is_page_frame(frame)                              ? MSG_FTAG_PAGE_FRAME
                  : (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)) ? MSG_FTAG_REPEATING
                  : owner && (owner->flags & FF_HAS_CAPTION)        ? MSG_FTAG_CAPTION
                                                                    : 0;
    if (refusal) {
        if (g_ftags.alert)
            g_ftags.alert(refusal);
        return 0;
    }
    if (util_stricmp(name, FTAG_NO_TAG) == 0) {
        // Taking the tag off clears only the name; the attributes and size the frame got from it
        // stay.
        memset(a->tag_name, 0, sizeof a->tag_name);
        return 1;
    }
    FTAGENTRY *e = ftag_find(name);
    if (!e)
        return 0;
    ftag_copy_attrs(reinterpret_cast<const FRAMEATTR *>(e->attr), a);
    f = frame_host(frame);
    f->w = (int16_t)e->width;
    f->h = (int16_t)e->height;
    // The frame keeps its own stored-clear and caption bits and takes the rest from the tag. The
    // caption bit must follow the frame's real caption, which is settled below.
    f->flags = (uint16_t)((f->flags & (FTAG_STORED_CLEAR | FF_HAS_CAPTION)) |
                          (e->flags & ~FTAG_STORED_CLEAR & ~FF_HAS_CAPTION));
    frame_mark_recompose(frame);
    // In an entry caption_def only tells whether the tag has a caption; the frame's own record was
    // kept by ftag_copy_attrs.
    if (reinterpret_cast<const FRAMEATTR *>(e->attr)->caption_def) {
        ftag_make_captions(frame, name);
        caption_number();
    } else if (f->flags & FF_HAS_CAPTION) {
        ftag_remove_caption(frame);
    }
    return 1;
}

// Frees the caption's text and frame, then its record, and last clears the owner's link and flag.
// The record goes after the frame because its label block is needed to split the text chain.
void ftag_remove_caption(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a)
        return;
    NEARPTR cf = frame_caption_of(frame);
    NEARPTR rec = a->caption_def;
    CAPDEF *c = (CAPDEF *)near_host(rec, sizeof(CAPDEF));
    if (FRAMEREC *cr = frame_host(cf)) {
        // The caption's own text goes with it; the label block is the
        // record's and goes with the record.
        MEMHANDLE text = cr->text;
        // When the chain starts with the label block, it is cut behind it, so that freeing the
        // chain takes only the text that follows.
        if (c && text == c->label_block) {
            text = mem_h_next(text);
            mem_h_set_next(c->label_block, 0);
        }
        if (text) {
            mem_h_set_prev(text, 0);
            txt_free_chain(text);
        }
        frame_host(cf)->text = 0;
        // The caption may be listed on more than one page, and must be off them all before the
        // frame is freed.
        for (NEARPTR p = page_list; p; p = page_host(p)->next)
            if (page_has_frame(p, cf))
                page_remove_frame(p, cf);
        frame_free(cf);
    }
    if (c)
        pool_give(POOL_B, rec);
    a = frame_attr(frame);
    a->caption_def = 0;
    frame_host(frame)->flags &= (uint16_t)~FF_HAS_CAPTION;
}

// Changes just the name in the frames; ftag_convert_frames goes through ftag_apply and so also
// replaces attributes, size and caption.
void ftag_rename_frames(const char *old_name, const char *new_name) {
    for_each_frame([&](NEARPTR, NEARPTR f) {
        FRAMEATTR *a = frame_attr(f);
        if (a && a->tag_name[0] && util_stricmp(a->tag_name, old_name) == 0) {
            memset(a->tag_name, 0, sizeof a->tag_name);
            set_name(a->tag_name, new_name);
        }
    });
}

void ftag_convert_frames(const char *old_name, const char *new_name) {
    for_each_frame([&](NEARPTR, NEARPTR f) {
        FRAMEATTR *a = frame_attr(f);
        if (a && a->tag_name[0] && util_stricmp(a->tag_name, old_name) == 0)
            ftag_apply(f, new_name);
    });
}

// ---- Captions of tagged frames ----

namespace {

// Gives null unless the flag is set and the record exists, so callers use it as the test for
// having a caption.
CAPDEF *capdef_of(NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || !(f->flags & FF_HAS_CAPTION))
        return nullptr;
    return (CAPDEF *)near_host(a->caption_def, sizeof(CAPDEF));
}

NEARPTR page_holding(NEARPTR frame) {
    for (NEARPTR p = page_list; p; p = page_host(p)->next)
        if (page_has_frame(p, frame))
            return p;
    return 0;
}

// Puts the caption frame beside its owner by the placement.
void place_caption(NEARPTR frame, uint16_t placement) {
    FRAMEREC *f = frame_host(frame);
    NEARPTR cf = frame_caption_of(frame);
    FRAMEREC *c = frame_host(cf);
    if (!f || !c)
        return;
    // Only one coordinate moves. For a frame at y 1000 that is 3000 high, a caption 200 high goes
    // to 800 above it or 4000 below it. An unknown placement leaves the caption untouched.
    switch (placement) {
    case CAP_ABOVE:
        c->y = (int16_t)(f->y - c->h);
        break;
    case CAP_BELOW:
        c->y = (int16_t)(f->y + f->h);
        break;
    case CAP_LEFT:
        c->x = (int16_t)(f->x - c->w);
        break;
    case CAP_RIGHT:
        c->x = (int16_t)(f->x + f->w);
        break;
    default:
        return;
    }
    c->saved_y = c->y;
    frame_recalc_columns(cf);
    frame_mark_recompose(cf);
}

// An untagged frame matches no name, not even an empty one. The name is copied so that it surely
// ends in a zero before the comparison.
bool tagged(NEARPTR frame, const char *name) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a || !a->tag_name[0])
        return false;
    char own[sizeof a->tag_name];
    memcpy(own, a->tag_name, sizeof own);
    own[sizeof own - 1] = 0;
    return util_stricmp(own, name) == 0;
}

} // namespace

// Copies caption attributes and size from the frame's caption to the tag when to_tag is set,
// otherwise from tag to caption. It does not move the caption; place_caption has to follow when
// the size changed.
void ftag_sync_caption(NEARPTR frame, const char *name, int to_tag) {
    FTAGENTRY *e = ftag_find(name);
    NEARPTR cf = frame_caption_of(frame);
    FRAMEREC *c = frame_host(cf);
    FRAMEATTR *ca = frame_attr(cf);
    if (!e || !c || !ca)
        return;
    if (to_tag) {
        memcpy(e->caption_attr, ca, sizeof e->caption_attr);
        e->caption_w = (uint16_t)c->w;
        e->caption_h = (uint16_t)c->h;
        return;
    }
    FRAMEATTR from;
    memcpy(&from, e->caption_attr, sizeof from);
    from.columns = frame_clamp_columns(from.columns);
    ftag_copy_attrs(&from, ca);
    c = frame_host(cf);
    // A caption above or below takes only the tag's height, and one at the side only its width. A
    // stored 0 means no size is known, and the caption keeps its own.
    if (e->placement == CAP_ABOVE || e->placement == CAP_BELOW) {
        if (e->caption_h)
            c->h = (int16_t)e->caption_h;
    } else if (e->placement == CAP_LEFT || e->placement == CAP_RIGHT) {
        if (e->caption_w)
            c->w = (int16_t)e->caption_w;
    }
    frame_recalc_columns(cf);
}

// Brings the frame's caption in line with the tag, creating it if there is none. An existing
// caption takes over the placement and the template bytes and keeps the rest of its label; a new
// one gets the whole label.
void ftag_make_captions(NEARPTR frame, const char *name) {
    FTAGENTRY *e = ftag_find(name);
    if (!e || !frame_host(frame))
        return;
    uint16_t placement = e->placement;
    CAPDEF *c = capdef_of(frame);
    uint16_t was = 0;
    if (c && frame_caption_of(frame)) {
        was = c->flags & 0x0F;
        c->flags = (uint16_t)((c->flags & ~0x0F) | placement);
        if (uint8_t *l = far_host(c->label_def, CAPTION_LABEL_BYTES))
            memcpy(l + CAPTION_TEMPLATE_OFFSET, e->label + CAPTION_TEMPLATE_OFFSET, CAPTION_TEMPLATE_BYTES);
    } else {
        NEARPTR page = page_holding(frame);
        NEARPTR rec = page ? caption_create(page, frame) : 0;
        c = (CAPDEF *)near_host(rec, sizeof(CAPDEF));
        if (!c)
            return;
        // The entry is looked up again because caption_create ran after the first lookup.
        e = ftag_find(name);
        if (uint8_t *l = far_host(c->label_def, CAPTION_LABEL_BYTES))
            memcpy(l, e->label, CAPTION_LABEL_BYTES);
        c->flags = (uint16_t)((c->flags & ~0x0F) | placement);
        // With the two equal, the step for other frames at the end is skipped for a caption just
        // made.
        was = placement;
    }
    // The size has to be set first, since placing a caption above or to the left subtracts its
    // height or width.
    ftag_sync_caption(frame, name, 0);
    place_caption(frame, placement);
    // Captions of frames placed by an in-line anchor follow the tag below.
    if (was == CAP_ABOVE && placement == CAP_BELOW) {
        for_each_frame([&](NEARPTR, NEARPTR f) {
            FRAMEREC *r = frame_host(f);
            if (f != frame && r && (r->flags & FF_INLINE_ANCHOR) && tagged(f, name) && capdef_of(f))
                place_caption(f, CAP_BELOW);
        });
    }
}

// ---- Renames and deletions waiting for the dialog's OK ----

FTAGRENAME *g_ftag_renames;
// Counts the records in g_ftag_renames, which stay in the order they were queued.
uint16_t g_ftag_rename_count;

// For a rename new_name is the tag's new name; for other operations it is the tag that the frames
// are converted to.
int ftag_queue_rename(const char *old_name, const char *new_name, int operation) {
    void *p = realloc(g_ftag_renames, (size_t)(g_ftag_rename_count + 1) * sizeof(FTAGRENAME));
    if (!p) {
        alert(MSG_FTAG_MEMORY);
        return 0;
    }
    g_ftag_renames = static_cast<FTAGRENAME *>(p);
    FTAGRENAME &r = g_ftag_renames[g_ftag_rename_count++];
    memset(&r, 0, sizeof r);
    set_name(r.old_name, old_name);
    set_name(r.new_name, new_name);
    r.operation = (uint16_t)operation;
    return 1;
}

void ftag_drop_renames(void) {
    free(g_ftag_renames);
    g_ftag_renames = nullptr;
    g_ftag_rename_count = 0;
}

// Order matters: with "A" to "B" queued before "B" to "C", frames tagged "A" end up as "C". The
// queue is emptied at the end, so nothing is applied twice.
void ftag_apply_renames(void) {
    for (uint16_t i = 0; i < g_ftag_rename_count; i++) {
        const FTAGRENAME &r = g_ftag_renames[i];
        if (r.operation == FTAG_OP_RENAME)
            ftag_rename_frames(r.old_name, r.new_name);
        else
            ftag_convert_frames(r.old_name, r.new_name);
    }
    ftag_drop_renames();
}

// Follows the renames in one forward pass, so "A" to "B" and then "B" to "C" yields "C" for "A".
// Conversions are passed over, and null means no rename applies. The result points into the queue
// and holds only until that changes.
const char *ftag_queued_target(const char *old_name) {
    // A tag renamed twice is found by the last of its names.
    const char *target = nullptr;
    char name[FTAG_NAME_MAX + 1];
    set_name(name, old_name);
    for (uint16_t i = 0; i < g_ftag_rename_count; i++)
        if (g_ftag_renames[i].operation == FTAG_OP_RENAME &&
            util_stricmp(g_ftag_renames[i].old_name, name) == 0) {
            target = g_ftag_renames[i].new_name;
            set_name(name, target);
        }
    return target;
}

// Frames whose tag has left the list become untagged but keep the attributes they have.
void ftag_drop_missing(NEARPTR *frames, unsigned count) {
    for (unsigned i = 0; i < count; i++) {
        FRAMEATTR *a = frame_attr(frames[i]);
        if (!a || !a->tag_name[0])
            continue;
        char own[sizeof a->tag_name];
        memcpy(own, a->tag_name, sizeof own);
        own[sizeof own - 1] = 0;
        if (!ftag_find(own))
            memset(a->tag_name, 0, sizeof a->tag_name);
    }
}

// ---- A tagged frame changed ----

namespace {

// The frame's tag name, "" when untagged.
void tag_of(NEARPTR frame, char *out) {
    FRAMEATTR *a = frame_attr(frame);
    out[0] = 0;
    if (!a)
        return;
    // out needs as many bytes as the tag_name field; the last one is forced to zero.
    memcpy(out, a->tag_name, sizeof a->tag_name);
    out[sizeof a->tag_name - 1] = 0;
}

// The tag entry takes the frame's attributes, size and flags.
void entry_from_frame(FTAGENTRY *e, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!e || !f || !a)
        return;
    memcpy(e->attr, a, sizeof e->attr);
    e->width = (uint16_t)f->w;
    e->height = (uint16_t)f->h;
    e->flags = f->flags;
    // A tag must not claim a caption that the frame lacks, or ftag_apply would make one for every
    // frame given the tag.
    if (!(f->flags & FF_HAS_CAPTION))
        reinterpret_cast<FRAMEATTR *>(e->attr)->caption_def = 0;
    // Restores the entry's own name in the attributes and strips the bits that belong to the
    // single frame.
    sound_entry(e);
}

} // namespace

// Compares only the caption side: whether there is one, its placement and its template. Attributes
// and size are not looked at. An untagged frame or an unknown tag gives 0.
int ftag_matches_entry(NEARPTR frame) {
    char name[sizeof(FRAMEATTR::tag_name)];
    tag_of(frame, name);
    FTAGENTRY *e = name[0] ? ftag_find(name) : nullptr;
    if (!e)
        return 0;
    bool tag_has = reinterpret_cast<const FRAMEATTR *>(e->attr)->caption_def != 0;
    CAPDEF *c = capdef_of(frame);
    // If either side has no caption, they match only when both have none.
    if (!tag_has || !c)
        return !tag_has && !c;
    const uint8_t *l = far_host(c->label_def, CAPTION_LABEL_BYTES);
    // strncmp stops at the first zero, so leftover bytes behind the template's text make no
    // difference.
    return (c->flags & 0x0F) == e->placement && l &&
           strncmp((const char *)l + CAPTION_TEMPLATE_OFFSET,
                   (const char *)e->label + CAPTION_TEMPLATE_OFFSET, CAPTION_TEMPLATE_BYTES) == 0;
}

// Spreads a change in one frame to its tag and the tag's other frames. Mode 0 does so at once, 255
// hands a tagged frame to the ask callback, and other modes do nothing. An untagged caption of a
// captioned frame is dealt with first, whatever the mode.
void ftag_frame_changed(NEARPTR frame, int mode) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return;
    char name[sizeof(FRAMEATTR::tag_name)];
    tag_of(frame, name);
    // An untagged caption of a tagged frame: the tag's caption follows it,
    // and so do the captions of every frame of the tag.
    if (!name[0] && (f->kind & FK_KIND_MASK) == FK_CAPTION && capdef_of(f->prev)) {
        NEARPTR owner = f->prev;
        char own[sizeof(FRAMEATTR::tag_name)];
        tag_of(owner, own);
        if (!own[0] || !ftag_find(own))
            return;
        // The tag must take the changed caption first, as the other captions are then filled from
        // the tag.
        ftag_sync_caption(owner, own, 1);
        for_each_frame([&](NEARPTR, NEARPTR g) {
            if (g != owner && tagged(g, own) && capdef_of(g)) {
                ftag_sync_caption(g, own, 0);
                CAPDEF *c = capdef_of(g);
                place_caption(g, (uint16_t)(c->flags & 0x0F));
            }
        });
        return;
    }
    if (mode == 255 && name[0]) {
        if (g_ftags.ask)
            g_ftags.ask(frame, 0x87);
        return;
    }
    if (mode != 0 || !name[0])
        return;
    FTAGENTRY *e = ftag_find(name);
    if (!e)
        return;
    // The entry is updated before the walk, because the other frames copy from it.
    entry_from_frame(e, frame);
    uint16_t cw = 0, ch = 0;
    if (FRAMEREC *cf = frame_host(frame_caption_of(frame))) {
        cw = (uint16_t)cf->w;
        ch = (uint16_t)cf->h;
    }
    for_each_frame([&](NEARPTR, NEARPTR g) {
        // The changed frame is left out, since it is the source of the values.
        if (g == frame || !tagged(g, name))
            return;
        FTAGENTRY *t = ftag_find(name);
        FRAMEATTR *ga = frame_attr(g);
        if (!t || !ga)
            return;
        ftag_copy_attrs(reinterpret_cast<const FRAMEATTR *>(t->attr), ga);
        FRAMEREC *r = frame_host(g);
        r->w = (int16_t)t->width;
        r->h = (int16_t)t->height;
        r->flags = (uint16_t)((r->flags & (FTAG_STORED_CLEAR | FF_HAS_CAPTION)) |
                              (t->flags & ~FTAG_STORED_CLEAR & ~FF_HAS_CAPTION));
        frame_recalc_columns(g);
        frame_mark_recompose(g);
        // Captions that exist are resized and moved, but none is created or removed here. The
        // owner's new size is already set, which the placement below or to the right depends on.
        if (CAPDEF *c = capdef_of(g)) {
            if (FRAMEREC *cf = frame_host(frame_caption_of(g))) {
                // The changed frame's caption size is passed on only if both its sides are known
                // to be nonzero; otherwise the other captions keep theirs.
                if (cw && ch) {
                    cf->w = (int16_t)cw;
                    cf->h = (int16_t)ch;
                }
                place_caption(g, (uint16_t)(c->flags & 0x0F));
            }
        }
    });
}

void ftag_tag_new_frame(NEARPTR frame, const char *anchor, const char *name) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a || !name || !name[0])
        return;
    if (!ftag_find(name)) {
        // A tag named for the first time starts as a copy of "Default".
        FTAGENTRY *d = ftag_find(FTAG_DEFAULT);
        if (d) {
            // A local copy is needed because ftag_add may move the array while it still reads the
            // attributes. Size and flags travel in the merge fields.
            FTAGENTRY model = *d;
            g_ftags.merge_w = model.width;
            g_ftags.merge_h = model.height;
            g_ftags.merge_flags = model.flags;
            ftag_add(name, reinterpret_cast<const FRAMEATTR *>(model.attr), FTAG_FROM_MERGE);
        } else {
            ftag_add(name, nullptr, FTAG_FROM_FRAME);
        }
    }
    ftag_apply(frame, name);
    a = frame_attr(frame);
    if (a && anchor) {
        // The field is cleared and at most one byte less than its size copied, so the anchor stays
        // terminated.
        memset(a->anchor, 0, sizeof a->anchor);
        memcpy(a->anchor, anchor, strnlen(anchor, sizeof a->anchor - 1));
    }
}

// saved must hold a FRAMEREC directly followed by a FRAMEATTR. Nothing happens if it is null or
// the frame is gone.
void ftag_restore_frame(NEARPTR frame, const uint8_t *saved) {
    FRAMEREC *f = frame_host(frame);
    FRAMEATTR *a = frame_attr(frame);
    if (!f || !a || !saved)
        return;
    // The frame keeps its place in the lists, its attribute block and its
    // drawings; its composed lines are dropped and its columns made anew.
    ts_free_frame_lines(frame);
    f = frame_host(frame);
    FRAMEREC old;
    // The bytes are copied into a real record because saved may not be aligned for one.
    memcpy(&old, saved, sizeof old);
    FRAMEREC keep = *f;
    *f = old;
    f->next = keep.next;
    f->prev = keep.prev;
    f->columns = keep.columns;
    // The saved list head belongs to lines composed back then, so it must not come back.
    f->lines = 0;
    f->drawings = keep.drawings;
    f->attr = keep.attr;
    a = frame_attr(frame);
    memcpy(a, saved + sizeof(FRAMEREC), sizeof *a);
    // The saved column count is brought into range before the columns are worked out from it.
    a->columns = frame_clamp_columns(a->columns);
    frame_recalc_columns(frame);
    frame_mark_recompose(frame);
    char name[sizeof(FRAMEATTR::tag_name)];
    tag_of(frame, name);
    FTAGENTRY *e = name[0] ? ftag_find(name) : nullptr;
    // The name comes from the restored attributes. If that tag has a caption and the frame does
    // too, the caption is set again to the tag's placement, template and size.
    if (e && reinterpret_cast<const FRAMEATTR *>(e->attr)->caption_def && capdef_of(frame))
        ftag_make_captions(frame, name);
}
