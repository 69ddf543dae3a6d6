// Chapter documents: the file list's loads and saves, the chapter's open
// and save sequences, the lock file and the held chapter file.
#include "docfiles/chpdoc.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "docfiles/chpcodec.h"
#include "docfiles/chpinfo.h"
#include "docfiles/fcmd.h"
#include "docfiles/chpparts.h"
#include "docfiles/dfhost.h"
#include "docfiles/fltshim.h"
#include "docfiles/paths.h"
#include "docfiles/plugabi.h"
#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"
#include "docfiles/stytags.h"
#include "lmwinlib/filecmd.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "model/ptag.h"
#include "model/textblock.h"
#include "model/txtstream.h"
#include "render/pic.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"

// The table through which the loads and saves reach the file filters. FiltersInit fills it before
// main runs, and a host may replace single entries afterwards.
CHPFILTERS chp_filters;
CHPDOCHOST chp_doc_host;
char chp_path[DOS_MAXPATH];
char chp_title[160];
// Handle of the chapter file while it is kept open, 0 when none is. chp_hold_open is where it is
// taken and given back.
int chp_held;
// 0 means the chapter may be written, 1 read-only. 2 is a request for a read-only open, set by
// chp_open_choose and picked up by chp_open; chp_load also keeps it at 2 until the chapter is in.
int chp_readonly;
int chp_net_mode;
// Three states: -1 asks chp_lock_file to take the lock, 0 means no lock is wanted or held, and a
// positive value is the handle of the lock file held.
int chp_lock_handle;
char chp_lock_name[DOS_MAXPATH];
char chp_documents_dir[DOS_MAXPATH] = "C:\\";
int chp_allow_duplicates;

namespace {

// Limit on steps when walking the linked lists, so that links damaged into a loop still let the
// walk end.
const unsigned list_guard = 4096;
const uint8_t para_end = 25;

// Set when loading a file showed its own message, so that the general one
// (message 16) is not shown as well.
bool g_load_told;

// The object stands after chp_filters in the same file, so its constructor writes to a table that
// already exists.
struct FiltersInit {
    FiltersInit() { chp_filters_default(); }
} g_filters_init;

// Each message shown through here sets g_load_told. That matters between the reset and the test in
// chp_load's file loop; elsewhere the flag is not read. The host's answer goes back unchanged.
int ask(int n, const char *arg, int def) {
    g_load_told = true;
    return df_host.alert_msg(n, arg, def);
}

bool file_exists(const char *path) {
    uint8_t attributes;
    return dos_get_attributes(path, &attributes) == DOSERR_NONE;
}

// One empty paragraph under the default tag.
MEMHANDLE empty_text(void) {
    uint16_t tag = tag_lists[TAGLIST_BODY].deflt;
    // One byte is enough, since the paragraph is nothing but its end mark. With no memory the
    // result is 0, and load_text then reports the empty file as not loaded.
    MEMHANDLE h = mem_h_alloc(tag, 1);
    if (!h)
        return 0;
    uint8_t *p = mem_lock(h, 1);
    if (p)
        p[0] = para_end;
    mem_lock(h, 0);
    mem_h_set_type(h, tag);
    return h;
}

// A native image's header (GEM IMG, big-endian words): its pixel size, and
// for a picture to re-check its size in pixels when it has none yet.
void read_image_header(CHPFILEDESC *d, bool recheck) {
    int h = 0;
    if (dos_open(d->path, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return;
    uint8_t head[16];
    uint32_t done = 0;
    // A file shorter than the 16 bytes leaves the descriptor's sizes as they were.
    if (dos_read(h, head, sizeof head, &done) == DOSERR_NONE && done == sizeof head) {
        // The high byte comes first: bytes 2 and 128 give 2 * 256 + 128 = 640 pixels.
        d->pixels[0] = (uint16_t)(head[8] << 8 | head[9]);
        d->pixels[1] = (uint16_t)(head[10] << 8 | head[11]);
        // The extent is filled only when both halves are zero, so a size the picture already has
        // is not overwritten.
        if (recheck && d->extent[0] == 0 && d->extent[1] == 0) {
            d->extent[0] = (uint16_t)(head[12] << 8 | head[13]);
            d->extent[1] = (uint16_t)(head[14] << 8 | head[15]);
        }
    }
    dos_close(h);
}

// Reads a text file into a chain of blocks through the filter for the entry's format. It returns 1
// when d.first_block holds a chain and 0 otherwise; chp_file_load stores d in either case.
int load_text(NEARPTR entry, CHPFILEDESC &d) {
    CHPFILE *e = chp_file_host(entry);
    int h = 0;
    if (dos_open(d.path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return 0;
    uint32_t size = 0;
    // The seek to the end yields the size, and the seek back puts the filter at the first byte.
    dos_seek(h, 0, DOS_SEEK_END, &size);
    dos_seek(h, 0, DOS_SEEK_SET, nullptr);
    // This stamp is what chp_check_changed later compares with the file before a save.
    dos_get_file_time(h, &d.dos_date, &d.dos_time);
    d.size = size;
    int ok = 0;
    // An empty file skips the filter and becomes one empty paragraph, so frames that show it still
    // have a block to start at.
    if (size == 0) {
        d.first_block = empty_text();
        ok = d.first_block != 0;
    } else if (chp_filters.import_begin()) {
        chp_conversion_begin(0);
        chp_filters.set_current(FLT_KIND_TEXT, e->format);
        // The size travels as two 16-bit halves, low one first: 70000 is passed as 4464 and 1,
        // since 1 * 65536 + 4464 = 70000. A result of zero or less means the filter does not take
        // the file.
        int16_t v = chp_filters.verify((int16_t)h, (uint16_t)size, (uint16_t)(size >> 16));
        if (v > 0) {
            d.first_block = chp_filters.read((int16_t)h, (uint16_t)size, (uint16_t)(size >> 16));
            ok = d.first_block != 0;
        }
        chp_conversion_end();
        chp_filters.import_end();
        if (!ok)
            ask(MSG_FILTER_FAILED, d.path, 1);
    } else {
        // No import block, or no filter to take one.
        ask(MSG_FILTER_FAILED, d.path, 1);
    }
    dos_close(h);
    // Flow starts at the first block; after a failed load both fields are 0.
    d.flow_block = d.first_block;
    return ok;
}

// A Windows metafile that ends with the program's trailer is shown from
// its own file.
bool metafile_has_trailer(const char *path) {
    int h = 0;
    if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) != DOSERR_NONE)
        return false;
    uint32_t size = 0, done = 0;
    MFTRAILER t{};
    // The size test comes first because the next seek subtracts the trailer's size from it, and
    // with a smaller file the unsigned result would wrap.
    bool ok = dos_seek(h, 0, DOS_SEEK_END, &size) == DOSERR_NONE && size >= 18 + sizeof t &&
              dos_seek(h, (int32_t)(size - sizeof t), DOS_SEEK_SET, nullptr) == DOSERR_NONE &&
              dos_read(h, &t, sizeof t, &done) == DOSERR_NONE && done == sizeof t;
    dos_close(h);
    // Both marks and the stored length must agree, so a chance match of one mark does not count as
    // a trailer.
    return ok && memcmp(t.magic1, "LMMF", 4) == 0 && memcmp(t.magic2, "LMMF", 4) == 0 && t.length == sizeof t;
}

// The table's metafile entry: returns 1 when the metafile was opened and 0 when it was not or its
// name does not fit. The name goes in as a local copy because pic_open_metafile may put another
// name there. A null entry just opens the file.
int open_metafile(const char *path, void *entry) {
    char name[DOS_MAXPATH];
    snprintf(name, sizeof name, "%s", path);
    PICRECT box{};
    if (!pic_open_metafile(name, &box, 0))
        return 0;
    auto *e = static_cast<CHPFILE *>(entry);
    if (CHPFILEDESC *d =
            e ? reinterpret_cast<CHPFILEDESC *>(far_host(e->desc, sizeof(CHPFILEDESC))) : nullptr) {
        d->box[0] = (uint16_t)box.x1;
        d->box[1] = (uint16_t)box.y1;
        d->box[2] = (uint16_t)box.x2;
        d->box[3] = (uint16_t)box.y2;
        // A placeable metafile was converted to a file of its own; a name
        // that does not fit the entry is refused, never cut.
        size_t n = strlen(name);
        // The terminator needs a byte too, so a name as long as the field is already too long.
        if (n >= sizeof d->path)
            return 0;
        memcpy(d->path, name, n + 1);
    }
    // The trailer is looked for in the file named after the opening, which need not be the one
    // passed in.
    if (e && metafile_has_trailer(name))
        e->flags |= CHPF_OWN_FILE;
    return 1;
}

// EPS line art gets a second copy from its preview: a TIFF preview becomes
// the image copy (converted as a TIFF image), a metafile preview is opened
// as a Windows metafile. When that fails the picture is shown from its
// line-art copy alone.
void second_conversion(NEARPTR entry, const char *source) {
    CHPFILE *e = chp_file_host(entry);
    // The line-art filter has just set these bits to say which previews the file carries; with
    // neither there is nothing more to convert.
    uint16_t preview = e->flags & (CHPF_IMAGE_DIR | CHPF_METAFILE_COPY);
    if (!preview)
        return;
    int r = 0;
    if (preview & CHPF_IMAGE_DIR) {
        char image[DOS_MAXPATH];
        // When a file has both previews the image is used, and the metafile bit goes so that only
        // one second copy is on record.
        e->flags = (uint16_t)((e->flags & ~CHPF_METAFILE_COPY) | CHPF_IMAGE_DIR);
        pic_converted_name(entry, image);
        chp_filters.set_current(CHPK_IMAGE, 3);
        r = chp_filters.image(source, chp_file_host(entry), image);
    } else {
        chp_filters.set_current(CHPK_LINE_ART, 9);
        r = chp_filters.lineart(source, chp_file_host(entry));
    }
    e = chp_file_host(entry);
    // The tries above selected another filter, so the entry's own one is made current again
    // whatever the outcome.
    chp_filters.set_current(e->kind, e->format);
    if (r != 1)
        e->flags &= (uint16_t) ~(CHPF_IMAGE_DIR | CHPF_METAFILE_COPY);
}

// Makes sure that a picture has a copy that can be shown, converting it when needed. The filters
// change the entry and its descriptor in place, so chp_file_load stores d before this call and
// reads it back after.
int load_picture(NEARPTR entry, CHPFILEDESC &d) {
    CHPFILE *e = chp_file_host(entry);
    bool native = e->format == 0 && (e->kind == CHPK_LINE_ART || e->kind == CHPK_IMAGE);
    if (native) {
        return 1;
    }
    // A current converted copy beside the source is used as it is.
    char copy[DOS_MAXPATH];
    // The name in copy serves twice: as the converted file looked for, and as the target of an
    // image conversion when none is usable.
    bool usable = chp_file_locate_picture(entry, copy) != 0;
    e = chp_file_host(entry);
    int r = 1;
    if (!usable) {
        char source[sizeof d.path + 1];
        memcpy(source, d.path, sizeof d.path);
        // The extra byte ends the string even when the path fills its whole field.
        source[sizeof d.path] = 0;
        chp_conversion_begin(1);
        chp_filters.set_current(e->kind, e->format);
        if (e->kind == CHPK_LINE_ART && e->format == 9) {
            r = chp_filters.metafile(source, chp_file_host(entry));
        } else if (e->kind == CHPK_LINE_ART) {
            // The converter says which previews an EPS file carries.
            if (e->format == 7)
                e->flags &= (uint16_t) ~(CHPF_IMAGE_DIR | CHPF_METAFILE_COPY);
            r = chp_filters.lineart(source, chp_file_host(entry));
            if (r == 1 && chp_file_host(entry)->format == 7)
                second_conversion(entry, source);
        } else {
            r = chp_filters.image(source, chp_file_host(entry), copy);
        }
        chp_conversion_end();
    }
    if (r != 1) {
        ask(MSG_PICTURE_FAILED, d.path, 1);
        return 0;
    }
    e = chp_file_host(entry);
    e->flags &= (uint16_t)~CHPF_CONVERTED;
    return 1;
}

// ---- lock file ----

bool lock_fd(int handle) {
    int fd = dos_handle_fd(handle);
    if (fd < 0)
        return false;
    struct flock fl = {};
    // Start and length stay zero, which covers the whole file. F_OFD_SETLK returns at once instead
    // of waiting and wants a zero l_pid, which the empty initializer gives. The lock belongs to
    // this opening of the file and lasts until that is closed, so the handle must be kept.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Used on load, where the drawings are not read yet, so it goes by a bit in the frame's
// attributes. any_drawings is its partner on save and looks at the drawings themselves.
bool has_graphics(void) {
    bool found = false;
    chp_for_each_frame(
        [](NEARPTR f, void *ctx) {
            FRAMEATTR *a = frame_attr(f);
            if (a && (a->frame_flags & 0x8000))
                *static_cast<bool *>(ctx) = true;
        },
        &found);
    return found;
}

bool any_drawings(void) {
    bool found = false;
    chp_for_each_frame(
        [](NEARPTR f, void *ctx) {
            FRAMEREC *r = frame_host(f);
            if (r && r->drawings)
                *static_cast<bool *>(ctx) = true;
        },
        &found);
    return found;
}

// Frames that show a text entry start at its first block.
void attach_texts(void) {
    chp_for_each_frame(
        [](NEARPTR f, void *) {
            FRAMEREC *r = frame_host(f);
            CHPFILEDESC *d = chp_file_desc(chp_text_entry(r->file_entry));
            // The frame shares the block with the file's entry and does not own it, which is why
            // chp_remove_frame leaves such a text alone. A frame that already has a text keeps it.
            if (d && !r->text)
                frame_host(f)->text = d->first_block;
        },
        nullptr);
}

// A last page that the file began but gave neither a page frame nor a
// frame is left over: it goes.
void remove_empty_last_page(void) {
    NEARPTR last = page_list;
    for (unsigned guard = 0; guard < list_guard; guard++) {
        PAGEREC *p = page_host(last);
        if (!p || !p->next)
            break;
        last = p->next;
    }
    PAGEREC *p = page_host(last);
    // The first page stays even when empty, since the chapter needs one page to show.
    if (p && last != page_list && !p->page_frame && !p->frames)
        chp_remove_page(last);
}

} // namespace

void chp_filters_default(void) {
    // The braces fill the fields by position, so the order here must match that of CHPFILTERS.
    chp_filters =
        CHPFILTERS{flt_set_current, flt_shim_verify,  flt_shim_read,  flt_shim_write, flt_shim_lineart,
                   flt_shim_image,  txt_import_begin, txt_import_end, open_metafile};
}

// Accepts a file that begins with "#D 0" or "#D 1". On failure the handle is closed here and must
// not be closed again; on success it stays open, positioned after these four bytes.
int chp_check_signature(int handle) {
    char head[4];
    uint32_t done = 0;
    int ok = dos_seek(handle, 0, DOS_SEEK_SET, nullptr) == DOSERR_NONE &&
             dos_read(handle, head, 4, &done) == DOSERR_NONE && done == 4 && head[0] == '#' &&
             head[1] == 'D' && head[2] == ' ' && (head[3] == '0' || head[3] == '1');
    if (!ok) {
        dos_close(handle);
        ask(53, nullptr, 1);
    }
    return ok;
}

// Loads or reloads one entry of the file list by its kind, and returns 1 when the entry can be
// used. A failure keeps the entry in the list: chp_file_add removes it, while chp_load lets it
// stay.
int chp_file_load(NEARPTR entry, int first_load) {
    (void)first_load;
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *dp = chp_file_desc(entry);
    if (!e || !dp)
        return 0;
    // The descriptor is worked on as a copy and always copied back.
    CHPFILEDESC d = *dp;
    // Only the bits in this mask outlive a reload; the others are set afresh by the branches
    // below.
    e->flags &= 0x0730;
    // The old block handles are dropped here, not freed, so a caller that reloads a text must have
    // released its chain before.
    d.first_block = d.flow_block = 0;
    d.size = 0;
    d.cached = 0;
    d.reload = 0;
    int ok = 0;
    if (!file_exists(d.path)) {
        ok = 0;
    } else if (e->kind == CHPK_TEXT) {
        flow_reset_all();
        ok = load_text(entry, d);
    } else if (e->kind == CHPK_LINE_ART || e->kind == CHPK_IMAGE) {
        *chp_file_desc(entry) = d;
        ok = load_picture(entry, d);
        // The picture code wrote to the stored descriptor, for example a metafile's box and path.
        // Without this read the final copy back would undo that.
        d = *chp_file_desc(entry);
        if (e->kind == CHPK_IMAGE && e->format == 0)
            read_image_header(&d, (e->flags & CHPF_RECHECK) != 0);
    } else if (e->kind == CHPK_DCS) {
        chp_file_host(entry)->flags |= 0x0800;
        ok = 1;
    } else if (e->kind == CHPK_OLE && chp_parts.ole_load_object) {
        d.ole = chp_parts.ole_load_object(d.path);
        ok = d.ole != 0;
        if (ok && chp_parts.ole_extent_to_device)
            chp_parts.ole_extent_to_device(d.ole, &d.extent[0], &d.extent[1]);
    } else {
        // Without the OLE client an object file stays an entry.
        ok = 1;
    }
    // A text its filter refused may leave the entry without its
    // descriptor; the entry is then only removed.
    if (CHPFILEDESC *out = chp_file_desc(entry))
        *out = d;
    else
        ok = 0;
    return ok;
}

// Kind, format and path must all match, the path without regard to case, so one file listed under
// two formats counts as two entries.
NEARPTR chp_file_find(uint8_t kind, uint8_t format, const char *path) {
    NEARPTR q = chp_file_list;
    for (unsigned guard = 0; q && guard < list_guard; guard++) {
        CHPFILE *e = chp_file_host(q);
        CHPFILEDESC *d = chp_file_desc(q);
        if (!e || !d)
            break;
        if (e->kind == kind && e->format == format && strncasecmp(d->path, path, sizeof d->path) == 0)
            return q;
        q = e->next;
    }
    return 0;
}

// Adds a file by name, or through the file dialog when the name is null or empty. The result is
// the new entry, the existing one when the same file is already listed, or 0 when the user cancels
// or something fails.
NEARPTR chp_file_add(uint8_t kind, uint8_t format, const char *mask, const char *name) {
    char full[DOS_MAXPATH];
    if (name && name[0]) {
        if (dos_full_path(name, full, sizeof full) != DOSERR_NONE)
            return 0;
    } else {
        char dir_mask[DOS_MAXPATH], chosen[DOS_MAXPATH];
        path_set_name(chp_path[0] ? chp_path : chp_documents_dir, mask, mask, dir_mask, sizeof dir_mask);
        int handle = 0;
        if (!file_select(1, &handle, dir_mask, sizeof dir_mask, chosen, sizeof chosen, mask, nullptr))
            return 0;
        // Only the chosen name is wanted; the load opens the file again for itself.
        dos_close(handle);
        if (!path_set_name(dir_mask, chosen, mask, full, sizeof full))
            return 0;
    }
    // A path that does not fit its field is refused, never cut.
    if (strlen(full) >= CHP_MAX_PATH) {
        ask(MSG_FILE_NOT_FOUND, full, 1);
        return 0;
    }
    bool created = false;
    // A missing text may be created after the user agrees, but a missing picture or object is an
    // error. The created flag lets the failures further down delete the new empty file again.
    if (!file_exists(full)) {
        if (kind != CHPK_TEXT) {
            ask(MSG_FILE_NOT_FOUND, full, 1);
            return 0;
        }
        int h = 0;
        if (ask(MSG_CREATE_TEXT, full, 1) != 1 || dos_create_new(full, 0, &h) != DOSERR_NONE)
            return 0;
        dos_close(h);
        created = true;
    }
    // The list keeps paths as chapter files bring them: lower case.
    for (char *p = full; *p; p++)
        if ((unsigned char)*p < 0x80 && *p >= 'A' && *p <= 'Z')
            *p = (char)(*p + 32);
    // This comes before the count is checked, so a file already listed is still found when the
    // list is full.
    if (!chp_allow_duplicates)
        if (NEARPTR old = chp_file_find(kind, format, full))
            return old;
    if (chp_file_count >= CHP_MAX_FILES) {
        ask(MSG_TOO_MANY_FILES, nullptr, 1);
        if (created)
            dos_delete(full);
        return 0;
    }
    NEARPTR entry = chp_file_new(kind, format);
    if (!entry)
        return 0;
    memcpy(chp_file_desc(entry)->path, full, strlen(full) + 1);
    if (!chp_file_load(entry, 1)) {
        chp_file_remove(entry);
        if (created)
            dos_delete(full);
        return 0;
    }
    df_chapter_changed = 1;
    return entry;
}

// Takes a file out of the chapter. The frames let go first, then the text chain is freed and last
// the entry: frames point into that chain and would otherwise be left with freed blocks.
void chp_file_remove(NEARPTR entry) {
    if (!chp_file_host(entry))
        return;
    chp_part_ole_release(entry);
    flow_reset_file(entry);
    chp_for_each_frame(
        [](NEARPTR f, void *ctx) {
            FRAMEREC *r = frame_host(f);
            if (r->file_entry != *static_cast<NEARPTR *>(ctx))
                return;
            frame_free_lines(f);
            r = frame_host(f);
            // Only the kind bits turn to empty; the other bits of the byte stay.
            r->kind = (uint8_t)((r->kind & ~FK_KIND_MASK) | FK_EMPTY);
            r->file_entry = 0;
            r->text = 0;
        },
        &entry);
    if (CHPFILEDESC *d = chp_file_desc(entry))
        txt_free_chain(d->first_block);
    chp_file_free(entry);
}

// Tells whether a file may be overwritten: 2 means go on, any other value that the save must stop.
// Outside net mode, for a file that cannot be opened, and for a stored stamp of all zeros, there
// is nothing to compare and the answer is 2.
int chp_check_changed(const char *path, uint16_t date, uint16_t time) {
    if (!chp_net_mode)
        return 2;
    int h = 0;
    if (dos_open(path, DOS_OPEN_READ | DOS_SHARE_DENY_WRITE, &h) != DOSERR_NONE)
        return 2;
    uint16_t d = 0, t = 0;
    dos_get_file_time(h, &d, &t);
    dos_close(h);
    if ((date || time) && (d != date || t != time))
        return ask(MSG_CHANGED_BY_OTHER, path, 1);
    return 2;
}

// Writes a changed text back through its filter. It returns 1 when the text was written or needs
// no writing, which lets chp_save_file call it for every entry, and 0 when the text could not be
// saved.
int chp_file_save_text(NEARPTR entry) {
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!e || !d || e->kind != CHPK_TEXT || !(e->flags & CHPF_TEXT_CHANGED))
        return 1;
    char path[DOS_MAXPATH];
    memcpy(path, d->path, sizeof d->path);
    path[sizeof d->path] = 0;
    if (chp_check_changed(path, d->dos_date, d->dos_time) != 2)
        return 0;
    if (!chp_filters.import_begin()) {
        if (chp_doc_host.message_box)
            chp_doc_host.message_box(STR_TEXT_NOT_SAVED, path, STR_LM_ALERT);
        return 0;
    }
    int h = file_open_checked(path, 0);
    int ok = 0;
    if (h > 0) {
        char temp_a[DOS_MAXPATH], temp_p[DOS_MAXPATH];
        chp_companion_name(path, ".$$A", temp_a, sizeof temp_a);
        chp_companion_name(path, ".$$P", temp_p, sizeof temp_p);
        chp_filters.set_current(FLT_KIND_TEXT, e->format);
        d = chp_file_desc(entry);
        if (chp_filters.write((int16_t)h, d->first_block, temp_a, temp_p) != 0) {
            // The new stamp replaces the one from the load; with the old one kept, the next save
            // would take this program's own writing for someone else's.
            dos_get_file_time(h, &d->dos_date, &d->dos_time);
            ok = file_close_checked(h);
        } else {
            // Without a filter nothing is written: the old text stays.
            file_abandon_save(h);
            ask(MSG_NOT_SAVED, path, 1);
        }
    }
    chp_filters.import_end();
    // Cleared only once the file has closed well, so that a failed text is tried again at the next
    // save.
    if (ok)
        chp_file_host(entry)->flags &= (uint16_t)~CHPF_TEXT_CHANGED;
    return ok;
}

// Takes the chapter's ".SEM" file as a lock, provided the caller has set chp_lock_handle to -1 and
// net mode is on. Otherwise it succeeds without locking. The result is 0 when the user gives up or
// the lock's name cannot be formed.
int chp_lock_file(const char *chapter) {
    if (!chp_net_mode || chp_lock_handle != -1) {
        if (chp_lock_handle == -1)
            chp_lock_handle = 0;
        return 1;
    }
    char name[DOS_MAXPATH];
    if (!chp_companion_name(chapter, ".SEM", name, sizeof name))
        return 0;
    for (;;) {
        int h = 0;
        // Creating fails if the file exists, so of two programs that try together only one makes
        // it. The lock on the handle then tells a live owner from a leftover file.
        int err = dos_create_new(name, 0, &h);
        if (err == DOSERR_NONE && lock_fd(h)) {
            chp_lock_handle = h;
            strcpy(chp_lock_name, name);
            return 1;
        }
        if (err == DOSERR_NONE)
            dos_close(h);
        if (err == DOSERR_FILE_EXISTS && dos_open(name, DOS_OPEN_READWRITE, &h) == DOSERR_NONE) {
            // A lock file that nobody holds is left from a program that
            // ended without its cleanup: it is taken over.
            if (lock_fd(h)) {
                chp_lock_handle = h;
                strcpy(chp_lock_name, name);
                return 1;
            }
            dos_close(h);
        }
        // Answer 1 goes round again; any other gives up.
        if (ask(MSG_CHAPTER_IN_USE, chapter, 2) != 1) {
            chp_lock_handle = 0;
            return 0;
        }
    }
}

void chp_release_lock(void) {
    if (chp_net_mode && chp_lock_handle > 0) {
        // Deleted while the lock is still held. Were it closed first, another program could take
        // over the file and then lose it to this delete.
        dos_delete(chp_lock_name);
        dos_close(chp_lock_handle);
    }
    chp_lock_handle = 0;
    chp_lock_name[0] = 0;
}

// Closes the chapter file if it is held and, when open is not 0, opens it again under chp_path.
// The open file keeps other programs from writing the chapter while it is edited. chp_save calls
// this with 0 before writing and with 1 after.
int chp_hold_open(int open) {
    // The hook is told before the handle closes, while it is still valid.
    if (chp_held > 0 && chp_net_mode && !open && chp_parts.net_file_hook)
        chp_parts.net_file_hook(7, chp_path, &chp_held);
    if (chp_held > 0) {
        dos_close(chp_held);
        chp_held = 0;
    }
    if (!open)
        return 1;
    if (!chp_path[0])
        return 0;
    int h = 0;
    // Mode 1 goes straight to the read-only open, even for a file that could be written.
    if (chp_readonly != 1 &&
        dos_open(chp_path, DOS_OPEN_READWRITE | DOS_SHARE_DENY_WRITE, &h) == DOSERR_NONE) {
        chp_held = h;
        chp_readonly = 0;
        if (chp_net_mode && chp_parts.net_file_hook)
            chp_parts.net_file_hook(6, chp_path, &chp_held);
        return 1;
    }
    // Another program holds it (or the file is read-only): read-only.
    if (dos_open(chp_path, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) == DOSERR_NONE) {
        chp_held = h;
        chp_readonly = 1;
        return 1;
    }
    // A chapter file that cannot be opened at all leaves the chapter without a name, so a later
    // save asks for one.
    chp_path[0] = 0;
    chp_readonly = 0;
    return 0;
}

void chp_set_title(void) {
    std::string path = chp_path[0] ? std::string(chp_path) : std::string(chp_documents_dir) + "UNTITLED.CHP";
    const char *sheet = sty_path;
    // Ends at the part after the last backslash or colon: "C:\STYLES\BOOK.STY" gives "BOOK.STY".
    for (const char *p = sty_path; *p; p++)
        if (*p == '\\' || *p == ':')
            sheet = p + 1;
    std::string title = " " + path + (chp_readonly ? " (read-only)" : "") + "  " + sheet +
                        (sty_readonly ? " (read-only)" : "");
    // The title is cut to 159 characters to leave room for the terminator.
    size_t n = title.size() < sizeof chp_title - 1 ? title.size() : sizeof chp_title - 1;
    memcpy(chp_title, title.data(), n);
    chp_title[n] = 0;
    if (chp_doc_host.set_title)
        chp_doc_host.set_title(chp_title);
}

// Empties the chapter down to one fresh page. The held file is closed first, while chp_path still
// names it, and chp_path itself is left for the caller to set.
void chp_teardown(void) {
    chp_hold_open(0);
    if (chp_doc_host.teardown)
        chp_doc_host.teardown();
    // Objects of the chapter's OLE files are given back with their entries.
    NEARPTR q = chp_file_list;
    for (unsigned guard = 0; q && guard < list_guard; guard++) {
        CHPFILE *e = chp_file_host(q);
        if (!e)
            break;
        // The link is read before the release, so the walk does not depend on the entry
        // afterwards.
        NEARPTR next = e->next;
        if (e->kind == CHPK_OLE)
            chp_part_ole_release(q);
        q = next;
    }
    chp_model_clear();
    chp_first_page(1);
    cif_sep_count = 0;
    df_chapter_changed = 0;
    df_chapter_recompose = 1;
}

// Gives an empty chapter its first page and page frame, and does nothing when a page exists. With
// from_style set, the loaded style sheet supplies size, margins and columns; otherwise the
// built-in size stays.
void chp_first_page(int from_style) {
    if (page_list)
        return;
    NEARPTR page = ed_insert_page_rec(0, 0);
    NEARPTR base = pool_take_box();
    FRAMEREC *f = frame_host(base);
    if (!page_host(page) || !f)
        return;
    f->w = 10200;
    f->h = 13200;
    const uint16_t *r = sty_sheet.set.frame_rect;
    if (from_style && sty_loaded && r[2] && r[3]) {
        f->x = (int16_t)r[0];
        f->y = f->saved_y = (int16_t)r[1];
        f->w = (int16_t)r[2];
        f->h = (int16_t)r[3];
    }
    frame_init_empty(base);
    page_host(page)->page_frame = base;
    cur_page = page;
    if (from_style && sty_loaded) {
        // The page size and sides of the style sheet, and its page frame's
        // margins and columns when it holds them.
        const STYSETTINGS &set = sty_sheet.set;
        // The footnote bit is the chapter's own and is kept; the other flags come from the sheet.
        // If that combination is refused, it is tried again with the chapter's present page size.
        uint16_t flags = (uint16_t)((set.chapter_flags & ~CHF_FOOTNOTES) | (chapter_flags & CHF_FOOTNOTES));
        if (!chapter_flags_load(flags))
            chapter_flags_load((uint16_t)((flags & ~CHF_SIZE_MASK) | (chapter_flags & CHF_SIZE_MASK)));
        if (set.frame_attr[offsetof(FRAMEATTR, columns)]) {
            f = frame_host(base);
            f->flags = (uint16_t)((f->flags & ~0x1F) | (set.frame_flags & 0x1F));
            if (FRAMEATTR *a = frame_attr(base))
                memcpy(a, set.frame_attr, 150);
        }
    }
    // Last, because the columns follow from the rectangle and attributes set above.
    frame_recalc_columns(base);
}

// Removes a frame together with its caption and returns the frame to go on with, which lets a
// caller delete while walking. Frames that must stay are passed over and their successor is
// returned.
NEARPTR chp_remove_frame(NEARPTR page, NEARPTR frame) {
    FRAMEREC *f = frame_host(frame);
    if (!f)
        return 0;
    NEARPTR next = f->next;
    // Repeating frames belong to every page; temporary ones to composition.
    if ((f->kind & FK_TEMPORARY) || (f->flags & (FF_REPEAT_LEFT | FF_REPEAT_RIGHT)))
        return next;
    if (!page)
        page = cur_page;
    NEARPTR caption = frame_caption_of(frame);
    if (FRAMEREC *c = frame_host(caption); c && caption != frame) {
        // The caption is about to be freed, so the walk must not go on to it: with frame, caption
        // and B in a row, the result is B.
        if (next == caption)
            next = c->next;
        txt_free_chain(c->text);
        page_remove_frame(page, caption);
        frame_free(caption);
    }
    f = frame_host(frame);
    // A frame that shows a file points into the file's text, which the
    // file's entry frees.
    if (!chp_text_entry(f->file_entry))
        txt_free_chain(f->text);
    page_remove_frame(page, frame);
    frame_free(frame);
    return next;
}

void chp_remove_page(NEARPTR page) {
    PAGEREC *p = page_host(page);
    if (!p)
        return;
    NEARPTR base = p->page_frame;
    NEARPTR f = p->frames;
    for (unsigned guard = 0; f && guard < list_guard; guard++) {
        // The page frame is stepped over here and not handed to chp_remove_frame.
        if (f == base) {
            FRAMEREC *b = frame_host(f);
            f = b ? b->next : 0;
            continue;
        }
        // A frame that stays keeps its place; the walk goes on after it.
        f = chp_remove_frame(page, f);
    }
    ed_delete_page_rec(page);
}

namespace {
char g_kept_path[DOS_MAXPATH];
}

// Direction 0 keeps the current chapter path, any other value puts it back. There is one slot, so
// a second keep replaces the first. With flag set it also fills in the file dialog's folder mask
// and name. The result tells whether the path is not empty.
int chp_swap_path(int direction, int flag, char *dir_mask, char *name) {
    if (direction == 0) {
        snprintf(g_kept_path, sizeof g_kept_path, "%s", chp_path);
        if (flag && dir_mask && name) {
            if (g_kept_path[0])
                path_split(g_kept_path, dir_mask, DOS_MAXPATH, name, DOS_MAXPATH, "*.CHP");
            else {
                path_set_name(chp_documents_dir, "*.CHP", "*.CHP", dir_mask, DOS_MAXPATH);
                name[0] = 0;
            }
        }
        return g_kept_path[0] != 0;
    }
    snprintf(chp_path, sizeof chp_path, "%s", g_kept_path);
    return chp_path[0] != 0;
}

void chp_reset(const char *path) {
    chp_teardown();
    if (path)
        snprintf(chp_path, sizeof chp_path, "%s", path);
    else
        chp_path[0] = 0;
    chp_set_title();
}

// Lays the style sheet's page settings over the loaded chapter. Columns and margins go to the
// first page's frame, the rectangle to the page frame of each page.
void chp_apply_settings(int, NEARPTR) {
    const STYSETTINGS &set = sty_sheet.set;
    uint16_t flags = (uint16_t)((set.chapter_flags & ~CHF_FOOTNOTES) | (chapter_flags & CHF_FOOTNOTES));
    if (!chapter_flags_load(flags))
        chapter_flags_load((uint16_t)((flags & ~CHF_SIZE_MASK) | (chapter_flags & CHF_SIZE_MASK)));
    // A sheet whose page frame holds no columns (a new sheet never given a
    // page layout) leaves the chapter's own margins and columns.
    NEARPTR first = page_list && page_host(page_list) ? page_host(page_list)->page_frame : 0;
    FRAMEREC *f = first ? frame_host(first) : nullptr;
    if (f && set.frame_attr[offsetof(FRAMEATTR, columns)]) {
        f->flags = (uint16_t)((f->flags & ~0x1F) | (set.frame_flags & 0x1F));
        if (FRAMEATTR *a = frame_attr(first))
            memcpy(a, set.frame_attr, 150);
    }
    unsigned guard = 0;
    // A sheet with no width or height leaves the page rectangles alone.
    for (NEARPTR p = page_list; p && guard < list_guard && set.frame_rect[2] && set.frame_rect[3]; guard++) {
        PAGEREC *pg = page_host(p);
        if (!pg)
            break;
        if (FRAMEREC *f = frame_host(pg->page_frame)) {
            // Compared with saved_y rather than y. Pages that already match are skipped, which
            // spares them the column calculation.
            if (f->x != (int16_t)set.frame_rect[0] || f->saved_y != (int16_t)set.frame_rect[1] ||
                f->w != (int16_t)set.frame_rect[2] || f->h != (int16_t)set.frame_rect[3]) {
                f->x = (int16_t)set.frame_rect[0];
                f->y = f->saved_y = (int16_t)set.frame_rect[1];
                f->w = (int16_t)set.frame_rect[2];
                f->h = (int16_t)set.frame_rect[3];
                frame_recalc_columns(pg->page_frame);
            }
        }
        p = pg->next;
    }
    df_chapter_recompose = 1;
}

// Reads a chapter from an open handle and closes that handle on success and failure alike. The
// steps depend on each other: the model first, then its companion files, style sheet and listed
// files, and last whatever needs all of these.
int chp_load(int handle, int readonly) {
    if (!chp_check_signature(handle))
        return 0;
    chp_model_clear();
    chp_readonly = readonly ? 2 : 0;
    if (!chp_codec(handle, 1)) {
        dos_close(handle);
        if (chp_codec_no_memory)
            ask(MSG_NO_MEMORY, nullptr, 1);
        else
            ask(MSG_CHP_DAMAGED, chp_path, 1);
        chp_readonly = 0;
        return 0;
    }
    dos_close(handle);
    df_chapter_changed = chp_codec_changed;
    // A chapter has at least one page to show; the style sheet's page
    // frame comes with its settings below, when the sheet is read.
    chp_first_page(0);
    chp_part_ole_new_doc(chp_path);
    cif_read_all(chp_path);
    chp_part_ftag_read();
    remove_empty_last_page();
    if (has_graphics())
        lgr_codec(chp_path, 1);
    // The chapter's style sheet, unless it is the one loaded.
    const char *named = chapter_set.style_path;
    // A chapter whose style sheet cannot be read keeps its own page
    // layout rather than taking that of whatever style sheet is loaded.
    bool style_ok = true;
    // A sheet of the same name is read again when the loaded one has unsaved changes, so the
    // chapter gets the tags as they stand in the file.
    if (named[0] && (strcasecmp(named, sty_path) != 0 || !sty_loaded || df_style_changed)) {
        if (sty_load_from(named)) {
            sty_tags_install();
        } else {
            // Both are marked as changed, since what is now in use no longer matches the style
            // sheet that the chapter names.
            df_style_changed = 1;
            df_chapter_changed = 1;
            style_ok = false;
        }
    } else if (!tag_lists[TAGLIST_BODY].first && sty_loaded) {
        sty_tags_install();
    }
    // Every file of the list; one that fails keeps its entry, so that the
    // chapter still names it when it is saved.
    NEARPTR q = chp_file_list;
    for (unsigned guard = 0; q && guard < list_guard; guard++) {
        // Reset for each file, so that a message about one does not silence the general message
        // for the next.
        g_load_told = false;
        if (!chp_file_load(q, 1) && !g_load_told) {
            // A load that gave up may have left the entry without its
            // descriptor: the message then names no file.
            const CHPFILEDESC *d = chp_file_desc(q);
            ask(MSG_FILE_NOT_LOADED, d ? d->path : "", 1);
        }
        CHPFILE *e = chp_file_host(q);
        q = e ? e->next : 0;
    }
    // Has to follow the loop above: the first blocks do not exist until the texts are loaded.
    attach_texts();
    chp_for_each_frame(pic_frame_fix_offsets, nullptr);
    chp_part_captions(1);
    if ((chapter_flags & CHF_AUTONUMBER) && chp_doc_host.renumber)
        chp_doc_host.renumber();
    chp_hf_tags();
    if (style_ok && sty_loaded)
        chp_apply_settings(1, 0);
    // Set before the file is held, because chp_hold_open looks at it to choose between writing and
    // reading.
    chp_readonly = readonly ? 1 : 0;
    chp_hold_open(1);
    df_chapter_recompose = 1;
    if (chp_doc_host.loaded)
        chp_doc_host.loaded();
    chp_set_title();
    return 1;
}

// Replaces the current chapter with the one at path. It does not ask about unsaved changes, so
// callers do that first. A failed open leaves an empty, unnamed chapter.
int chp_open(const char *path) {
    char full[DOS_MAXPATH];
    if (!path || !path[0] || dos_full_path(path, full, sizeof full) != DOSERR_NONE ||
        strlen(full) >= CHP_MAX_PATH) {
        chp_reset(nullptr);
        return 0;
    }
    // A read-only open asked for before (mode 2) stays read-only.
    int read_only = chp_readonly == 2;
    chp_readonly = 0;
    // Arms chp_lock_file. The lock covers the load alone and is released right after it; from then
    // on the held file guards the chapter.
    chp_lock_handle = chp_net_mode ? -1 : 0;
    // Must run before chp_path changes, since closing the held file passes the old path to the
    // hook.
    chp_teardown();
    snprintf(chp_path, sizeof chp_path, "%s", full);
    int loaded = 0;
    if (chp_lock_file(full)) {
        int h = 0;
        if (dos_open(full, DOS_OPEN_READ | DOS_SHARE_DENY_NONE, &h) == DOSERR_NONE)
            loaded = chp_load(h, read_only);
        else
            ask(MSG_FILE_NOT_LOADED, full, 1);
    }
    chp_release_lock();
    if (!loaded)
        chp_reset(nullptr);
    return loaded;
}

// Lets the user choose a chapter and opens it. Cancelling the dialog leaves the present chapter as
// it is.
int chp_open_choose(void) {
    if (!chp_ask_save(0))
        return 0;
    char dir_mask[DOS_MAXPATH], name[DOS_MAXPATH];
    int named = chp_swap_path(0, 1, dir_mask, name);
    int handle = 0;
    // The file dialog offers to open the chapter read-only.
    lmw_read_only_choice(chp_readonly ? 1 : 0);
    int chosen_ok = file_select(1, &handle, dir_mask, sizeof dir_mask, name, sizeof name, "*.CHP", nullptr);
    int read_only = lmw_read_only_choice(-1);
    if (!chosen_ok)
        return 0;
    dos_close(handle);
    char chosen[DOS_MAXPATH];
    if (!path_set_name(dir_mask, name, "*.CHP", chosen, sizeof chosen))
        return 0;
    chp_part_entities(chosen);
    chp_readonly = read_only ? 2 : 0;
    if (chp_open(chosen))
        return 1;
    if (named) {
        // The failed open has cleared chp_path, so the kept name is put back and the former
        // chapter is loaded from its file again.
        chp_swap_path(1, 0, nullptr, nullptr);
        char kept[DOS_MAXPATH];
        snprintf(kept, sizeof kept, "%s", chp_path);
        chp_open(kept);
    }
    return 0;
}

// Writes the chapter and everything that goes with it. The handle is used up in both outcomes:
// abandoned when the chapter itself fails, closed otherwise.
int chp_save_file(int handle) {
    if (!chp_codec(handle, 0) || file_error) {
        file_abandon_save(handle);
        ask(MSG_NOT_SAVED, chp_path, 1);
        return 0;
    }
    int ok = 1;
    // Results are gathered with &=, so one failing part does not keep the others from being
    // written but still makes the whole save fail.
    ok &= cif_write_all(chp_path);
    ok &= chp_part_ftag_write();
    if (any_drawings())
        ok &= lgr_codec(chp_path, 0);
    NEARPTR q = chp_file_list;
    for (unsigned guard = 0; q && guard < list_guard; guard++) {
        ok &= chp_file_save_text(q);
        CHPFILE *e = chp_file_host(q);
        q = e ? e->next : 0;
    }
    ok &= chp_part_captions(0);
    ok &= file_close_checked(handle);
    return ok;
}

// Saves under the current name when path is null, or under a new one. A read-only chapter is
// refused even under a new name.
int chp_save(const char *path) {
    if (chp_readonly) {
        ask(MSG_READ_ONLY, nullptr, 1);
        return 0;
    }
    char target[DOS_MAXPATH];
    if (dos_full_path(path ? path : chp_path, target, sizeof target) != DOSERR_NONE || !target[0])
        return 0;
    if (strlen(target) >= CHP_MAX_PATH)
        return 0;
    chp_lock_handle = chp_net_mode ? -1 : 0;
    // The program's own hold on the chapter file is given up before that file is written again.
    chp_hold_open(0);
    chp_swap_path(0, 0, nullptr, nullptr);
    // Compared before chp_path is overwritten. Names that differ only in case count as the same.
    bool renamed = strcasecmp(target, chp_path) != 0;
    snprintf(chp_path, sizeof chp_path, "%s", target);
    int ok = 0;
    if (path && renamed) {
        chp_part_entities_copy(target);
        chp_part_entities(target);
    }
    if (chp_lock_file(target) && chp_part_ole_save_changed()) {
        // Asked before the file is opened for writing, as afterwards the answer could be
        // different.
        bool is_new = !file_exists(target);
        int h = file_open_checked(target, 0);
        if (h > 0)
            ok = chp_save_file(h);
        if (ok && is_new)
            cif_record(target, CIF_CREATED);
    }
    if (ok)
        df_chapter_changed = 0;
    else if (!file_exists(target))
        chp_swap_path(1, 0, nullptr, nullptr);
    chp_hold_open(1);
    chp_release_lock();
    chp_set_title();
    return ok;
}

int chp_new(void) {
    if (!chp_ask_save(0))
        return 0;
    chp_reset(nullptr);
    return 1;
}

// An unnamed chapter has no file to go back to, so reverting it is the same as starting a new one.
int chp_revert(void) {
    if (!chp_path[0])
        return chp_new();
    if (ask(MSG_REVERT, chp_path, 2) != 1)
        return 0;
    char path[DOS_MAXPATH];
    snprintf(path, sizeof path, "%s", chp_path);
    return chp_open(path);
}

// Offers to save the chapter and then the style sheet. A result of 0 tells the caller to stop: the
// user answered 3, or a save failed while exiting. Without exiting, a failed chapter save does not
// stop the caller.
int chp_ask_save(int exiting) {
    if (!chp_readonly && (df_chapter_changed || chp_part_ole_any_changed())) {
        int a = ask(exiting ? MSG_EXIT_SAVE : MSG_CHAPTER_CHANGED, nullptr, 1);
        if (a == 3)
            return 0;
        // An unnamed chapter is saved through the file selector.
        if (a == 1 && !(chp_path[0] ? chp_save(nullptr) : fcmd_save_chapter(0)) && exiting)
            return 0;
    }
    // Then the style sheet, when it differs from its file.
    if (df_style_changed && !sty_readonly && sty_path[0]) {
        int a = ask(MSG_SAVE_STYLE, sty_path, 1);
        if (a == 3)
            return 0;
        if (a == 1) {
            if (!sty_save_to(sty_path) && exiting)
                return 0;
            df_style_changed = 0;
        }
    }
    // Reached only when the caller may go on, so cancelling keeps the widths.
    chp_part_widths_free();
    return 1;
}
