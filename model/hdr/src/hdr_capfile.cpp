// The caption file beside the chapter (extension .CAP): the free text of
// every caption frame and box-text drawing object, gathered into one text
// and written through the chapter's text export as a tagged text, and read
// back through the text loader and split into the frames by their counts.
#include "hdr/hdr.h"

#include <cstdio>
#include <cstring>

#include "compose/driver.h"
#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "model/chpfile.h"

int caption_file_unread;

namespace {

// Whether the chapter has caption text to keep: a caption frame that is not
// temporary, or a box-text drawing object.
bool chapter_has_caption_text(void) {
    bool found = false;
    auto look = [&](NEARPTR f) {
        FRAMEREC *r = frame_host(f);
        if (!r || found)
            return;
        if ((r->kind & FK_KIND_MASK) == FK_CAPTION && !(r->kind & FK_TEMPORARY))
            found = true;
        else if (gobj_for_each_boxtext(f, nullptr, nullptr) > 0)
            found = true;
    };
    for (NEARPTR f : page_repeat_table)
        if (f)
            look(f);
    NEARPTR p = page_list;
    for (unsigned g = 0; p && g < 4096 && !found; g++) {
        NEARPTR f = page_first_frame(p);
        for (unsigned h = 0; f && h < 4096; h++) {
            look(f);
            f = frame_host(f)->next;
        }
        p = page_host(p)->next;
    }
    return found;
}

} // namespace

int caption_file_name(const char *chapter, char *out, size_t size) {
    char base[DOS_MAXPATH + 16];
    if (chapter && chapter[0])
        snprintf(base, sizeof base, "%.*s", DOS_MAXPATH - 1, chapter);
    else
        snprintf(base, sizeof base, "%.*sUNTITLED.CHP", DOS_MAXPATH - 1, chp_documents_dir);
    const char *dot = strrchr(base, '.');
    const char *slash = strrchr(base, '\\');
    size_t stem = dot && (!slash || dot > slash) ? (size_t)(dot - base) : strlen(base);
    if (stem + 5 > size)
        return 0;
    memcpy(out, base, stem);
    memcpy(out + stem, ".CAP", 5);
    return 1;
}

int caption_file_io(int save, const char *chapter) {
    if (!chapter_has_caption_text()) {
        caption_file_unread = 0;
        return 1;
    }
    char path[DOS_MAXPATH];
    if (!caption_file_name(chapter, path, sizeof path) || strlen(path) >= sizeof(CHPFILEDESC::path))
        return 0;
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d) {
        if (entry)
            chp_file_free(entry);
        return 0;
    }
    snprintf(d->path, sizeof d->path, "%s", path);
    int ok = 1;
    if (save) {
        // A caption file that could not be read still holds the only copy
        // of the captions' text: it is kept under its backup name.
        if (caption_file_unread) {
            char backup[DOS_MAXPATH];
            if (path_backup_name(path, backup, sizeof backup)) {
                dos_delete(backup);
                dos_rename(path, backup);
            }
        }
        CAPCHAIN chain = {0, 0};
        caption_gather(1, &chain);
        if (!chain.first) {
            // No caption has text yet: the file holds one empty paragraph,
            // left over (and freed) when it is split again.
            MEMHANDLE empty = mem_h_alloc(0, 1);
            uint8_t *p = empty ? mem_lock(empty, 1) : nullptr;
            if (p) {
                *p = TXT_PARA_END;
                mem_lock(empty, 0);
                chain.first = chain.last = empty;
            }
        }
        d = chp_file_desc(entry);
        d->first_block = d->flow_block = chain.first;
        chp_file_host(entry)->flags |= CHPF_TEXT_CHANGED;
        ok = chp_file_save_text(entry);
        caption_gather(0, &chain);
        if (ok)
            caption_file_unread = 0;
    } else {
        caption_file_unread = 0;
        if (chp_file_load(entry, 1)) {
            d = chp_file_desc(entry);
            CAPCHAIN chain = {d->first_block, 0};
            MEMHANDLE b = chain.first;
            for (unsigned g = 0; b && g < 0x100000u; g++, b = mem_h_next(b))
                chain.last = b;
            caption_gather(0, &chain);
        } else {
            ok = 0;
            int h = 0;
            if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) == DOSERR_NONE) {
                dos_close(h);
                caption_file_unread = 1;
            }
        }
        caption_number();
    }
    chp_file_free(entry);
    return ok;
}
