// The picture cache: each displayed picture's display file is read whole
// into one area (the screen's memory reserve), entries naming the same file
// share one copy, and a full cache keeps the current page's pictures and
// moves them down. Also the display file name, the refresh of a picture's
// size and placement, and the display of a picture frame.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/page.h"
#include "render/pic.h"
#include "shell/lmfar.h"

// Finds, loads and draws the pictures of the chapter's file list, keeping their bytes in one area
// that is filled from the bottom up. view_draw_picture leads the way: it puts the display name
// into the file description, refreshes the sizes, asks pic_cache_alloc for a copy, calls the
// drawing callback and restores the name. The address of a copy lives in the cached field of each
// description that uses it, so code that moves or drops bytes must update all of those.
// pic_cache_open has to succeed before anything can be cached.
PICCACHE pic_cache;
PICVIEW pic_view = {0, 0, 0, 0, 0, 0, 96, 96, nullptr, nullptr, nullptr, {}};

namespace {

// Charged on top of each picture's size, both when space is reserved and when a copy is moved, so
// the two sums must stay the same.
const uint32_t kOverhead = 16;
// Ends the walk over a list that loops back on itself.
const unsigned kListGuard = 4096;

// The selector is registered for this vector's data pointer, so the vector must not be resized
// while cache_sel is set.
std::vector<uint8_t> cache_area;
uint16_t cache_sel = 0;

// Every entry of the chapter's file list.
template <class F> void for_each_entry(F f) {
    NEARPTR q = chp_file_list;
    for (unsigned guard = 0; q && guard < kListGuard; ++guard) {
        CHPFILE *e = chp_file_host(q);
        if (!e)
            break;
        // The link is read before the callback runs, so the callback may change the entry. The
        // description can be null, and the callbacks have to test it.
        NEARPTR next = e->next;
        f(q, e, chp_file_desc(q));
        q = next;
    }
}

// Clears only the entries' addresses and flags. Resetting next_free is up to the caller.
void forget_all_copies() {
    for_each_entry([](NEARPTR, CHPFILE *e, CHPFILEDESC *d) {
        if (d)
            d->cached = 0;
        e->flags &= (uint16_t)~CHPF_CACHED;
    });
}

// The length is bounded by the field, so a path that fills it without a terminator is read
// correctly.
std::string path_of(const CHPFILEDESC *d) {
    return std::string(d->path, strnlen(d->path, sizeof d->path));
}

// Without a current page this is false for every entry, and a rebuild then keeps nothing.
bool on_current_page(NEARPTR entry) {
    return cur_page && page_find_frame_of_file(entry, cur_page, 0) != 0;
}

// Rebuilds a full cache for a picture of `size` bytes: the current page's
// pictures stay (moved down in the order of their addresses), the others
// lose their copies; when the kept ones leave too little room, they go too.
void rebuild(uint32_t size) {
    // Keying by offset counts a shared copy once, and the map's ascending order lets each copy
    // slide down without overwriting one that has yet to move.
    std::map<uint32_t, uint32_t> kept; // old offset -> bytes taken
    uint32_t kept_bytes = 0;           // a local: the capacity itself stays
    for_each_entry([&](NEARPTR q, CHPFILE *e, CHPFILEDESC *d) {
        if (!d || !d->cached)
            return;
        if (on_current_page(q) && FAR_SEL(d->cached) == cache_sel) {
            uint32_t off = FAR_OFF(d->cached);
            if (!kept.count(off)) {
                kept[off] = d->size + kOverhead;
                kept_bytes += d->size + kOverhead;
            }
        } else {
            d->cached = 0;
            e->flags &= (uint16_t)~CHPF_CACHED;
        }
    });
    pic_cache.next_free = 0;
    // The first test protects the unsigned subtraction from wrapping. With a capacity of 60000 and
    // 50000 bytes kept, a picture of 9990 needs 10006, more than the 10000 left, so all copies are
    // dropped.
    if (kept_bytes > pic_cache.capacity || pic_cache.capacity - kept_bytes < size + kOverhead) {
        forget_all_copies();
        return;
    }
    for (const auto &k : kept) {
        uint32_t from = k.first, to = pic_cache.next_free;
        // The overhead is taken off because pic_cache_advance adds it again. If a copy of 1000
        // bytes at offset 0 was dropped, one of 500 bytes at 1016 moves to 0 and next_free becomes
        // 516.
        pic_cache_advance(k.second - kOverhead);
        if (from == to)
            continue;
        std::memmove(cache_area.data() + to, cache_area.data() + from, k.second);
        FARPTR old_addr = FAR_MAKE(cache_sel, from), new_addr = FAR_MAKE(cache_sel, to);
        // All entries sharing the copy are redirected. A new address lies below the old addresses
        // still to come, so an entry already redirected is not matched again.
        for_each_entry([&](NEARPTR, CHPFILE *, CHPFILEDESC *d) {
            if (d && d->cached == old_addr)
                d->cached = new_addr;
        });
    }
}

// Reads the display file into n bytes at dst; false when it cannot be
// opened or holds fewer bytes than reserved.
bool read_display_file(const char *path, uint8_t *dst, uint32_t n) {
    int h = -1;
    if (dos_open(path, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return false;
    uint32_t done = 0;
    // A short read counts as failure, while a longer file passes with its first n bytes. The
    // handle is closed in both cases.
    bool ok = dos_read(h, dst, n, &done) == DOSERR_NONE && done == n;
    dos_close(h);
    return ok;
}

std::string name_part(const std::string &p) {
    size_t cut = p.find_last_of("\\:");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Brings names to one form for comparison: trailing spaces go, and a name without an extension
// gets a dot, so "LOGO" and "LOGO." match. A dot in a directory name does not count as an
// extension.
std::string normalised(const char *name, bool full) {
    std::string s = name ? name : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    if (!full)
        s = name_part(s);
    if (name_part(s).find('.') == std::string::npos)
        s += '.';
    return s;
}

} // namespace

// Any earlier cache is closed first, even if the new capacity is then refused for being zero or
// above 65520 bytes.
int pic_cache_open(uint32_t capacity) {
    pic_cache_close();
    if (capacity == 0 || capacity > 0xFFF0)
        return 0;
    cache_area.assign(capacity, 0);
    cache_sel = seg_register(cache_area.data(), capacity);
    if (!cache_sel) {
        cache_area.clear();
        return 0;
    }
    pic_cache = PICCACHE{FAR_MAKE(cache_sel, 0), capacity, 0, 0};
    forget_all_copies();
    return 1;
}

// Also works when no cache is open. The selector is released before the memory it refers to, and
// no entry is left holding an address.
void pic_cache_close(void) {
    if (cache_sel)
        seg_unregister(cache_sel);
    cache_sel = 0;
    cache_area.clear();
    cache_area.shrink_to_fit();
    pic_cache = PICCACHE{};
    forget_all_copies();
}

// Reserves space without checking for room, which the callers have done, and leaves last pointing
// at the start of the new piece.
void pic_cache_advance(uint32_t size) {
    pic_cache.last = pic_cache.base + pic_cache.next_free;
    pic_cache.next_free += size + kOverhead;
}

// Returns the address of a copy, or 0 if the picture cannot be cached. Only line art is read from
// its file here; for other kinds the space is merely reserved.
PICFAR pic_cache_alloc(uint8_t kind, uint8_t format, const char *path, uint32_t size, PICENTRY entry) {
    if (!cache_sel || size + kOverhead > pic_cache.capacity || size == 0)
        return 0;
    if (kind == CHPK_LINE_ART) {
        if (format == 7 && pic_view.printing && pic_view.postscript)
            return 0;
        // Entries of the same file share one copy.
        CHPFILEDESC *mine = chp_file_desc(entry);
        std::string own = mine ? path_of(mine) : "";
        PICFAR shared = 0;
        // The first other entry with a cached copy and the same path, ignoring case, lends its
        // address and no new space is used. An empty path matches nothing.
        for_each_entry([&](NEARPTR q, CHPFILE *, CHPFILEDESC *d) {
            if (!shared && q != entry && d && d->cached && !own.empty() &&
                strcasecmp(path_of(d).c_str(), own.c_str()) == 0)
                shared = d->cached;
        });
        if (shared)
            return shared;
    }
    // Single copies are not freed one by one, so a full area regains room only through a rebuild.
    if (pic_cache.next_free + size + kOverhead > pic_cache.capacity) {
        rebuild(size);
        if (pic_cache.next_free + size + kOverhead > pic_cache.capacity)
            return 0;
    }
    // The offset must be taken before pic_cache_advance moves next_free past it.
    uint32_t at = pic_cache.next_free;
    pic_cache_advance(size);
    if (kind == CHPK_LINE_ART && path && *path) {
        // Read only up to the space reserved; a short file stays uncached.
        if (!read_display_file(path, cache_area.data() + at, size)) {
            pic_cache.next_free = at;
            return 0;
        }
    }
    return FAR_MAKE(cache_sel, at);
}

// The buffer must hold DOS_MAXPATH bytes; it receives an empty string if the entry or its
// description is missing. Names under the keep condition are copied unchanged, the others get the
// extension of their display file.
void pic_converted_name(PICENTRY entry, char *out) {
    CHPFILE *e = chp_file_host(entry);
    CHPFILEDESC *d = chp_file_desc(entry);
    out[0] = 0;
    if (!e || !d)
        return;
    std::string p = path_of(d);
    bool keep = e->kind == CHPK_OLE || e->kind == CHPK_DCS || (e->flags & 0x800) ||
                (e->kind == CHPK_LINE_ART && e->format == 7 && pic_view.printing && pic_view.postscript &&
                 !(e->flags & CHPF_IMAGE_DIR));
    if (!keep) {
        const char *ext = ".GEM";
        if (e->kind == CHPK_IMAGE || (e->kind == CHPK_LINE_ART && (e->flags & CHPF_IMAGE_DIR)))
            ext = pic_view.rotated ? ".IML" : ".IMG";
        size_t cut = p.find_last_of("\\:"), dot = p.find_last_of('.');
        // A dot before the last separator belongs to a directory, so "C:\V1.0\LOGO" gets the
        // extension appended and not cut at "C:\V1".
        if (dot == std::string::npos || (cut != std::string::npos && dot < cut))
            dot = p.size();
        p = p.substr(0, dot) + ext;
    }
    std::snprintf(out, DOS_MAXPATH, "%s", p.c_str());
    if (!keep)
        chp_file_use_image_dir(entry, out);
}

// Rewrites the path in place, so the buffer must hold DOS_MAXPATH bytes. Only image copies with a
// nonzero format are redirected.
void chp_file_use_image_dir(PICENTRY entry, char *path) {
    CHPFILE *e = chp_file_host(entry);
    if (!e || !pic_view.image_dir[0] || !path)
        return;
    bool image_copy = (e->kind == CHPK_IMAGE || (e->flags & CHPF_IMAGE_DIR)) && e->format != 0;
    if (!image_copy)
        return;
    const char *name = path;
    for (const char *c = path; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':')
            name = c + 1;
    // The directory and the name are joined without adding a separator, so image_dir must end with
    // one. A separate buffer is needed because name points into path.
    char joined[DOS_MAXPATH];
    int n = std::snprintf(joined, sizeof joined, "%s%s", pic_view.image_dir, name);
    // A name that would not fit stays beside its source.
    if (n > 0 && (size_t)n < sizeof joined)
        std::memcpy(path, joined, (size_t)n + 1);
}

// Compares whole paths if full is set, otherwise only the part after the last backslash or colon.
// The first match in list order is returned, or 0.
PICENTRY pic_find_file(int full, const char *name) {
    std::string want = normalised(name, full != 0);
    PICENTRY found = 0;
    for_each_entry([&](NEARPTR q, CHPFILE *, CHPFILEDESC *d) {
        if (!found && d && strcasecmp(normalised(path_of(d).c_str(), full != 0).c_str(), want.c_str()) == 0)
            found = q;
    });
    return found;
}

void pic_set_file_name(PICENTRY entry, const char *name) {
    CHPFILEDESC *d = chp_file_desc(entry);
    if (!d || !name)
        return;
    // A name longer than the field is cut to fit and still terminated.
    std::snprintf(d->path, sizeof d->path, "%s", name);
}

// Brings the raster size, the extent and the frame's initial size up to date. Returns 0 if a
// record is missing or the picture is not of a kind that has them, which includes line art without
// an image copy.
int pic_refresh(PICFRAME frame) {
    FRAMEREC *f = frame_host(frame);
    CHPFILE *e = f ? chp_file_host(f->file_entry) : nullptr;
    CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
    FRAMEATTR *a = frame_attr(frame);
    if (!e || !d || !a)
        return 0;
    bool image_copy = e->kind == CHPK_LINE_ART && (e->flags & CHPF_IMAGE_DIR) &&
                      !(pic_view.printing && pic_view.postscript);
    if (e->kind != CHPK_IMAGE && e->kind != CHPK_OLE && e->kind != CHPK_DCS && !image_copy)
        return 0;
    if (!(pic_view.options & 0x80)) {
        if (d->reload == 0 && e->kind != CHPK_OLE && e->kind != CHPK_DCS) {
            // The display file's header gives the raster size.
            char own[sizeof d->path];
            std::memcpy(own, d->path, sizeof own);
            char shown[DOS_MAXPATH];
            pic_converted_name(f->file_entry, shown);
            if (img_read_header_file(shown)) {
                d->pixels[0] = pic_raster.pixel_w;
                d->pixels[1] = pic_raster.pixel_h;
                // An extent that is already set is kept; the header fills it only while both
                // values are zero.
                if (!d->extent[0] && !d->extent[1]) {
                    d->extent[0] = pic_raster.line_width;
                    d->extent[1] = pic_raster.lines;
                }
            }
            std::memcpy(d->path, own, sizeof own);
        }
        if (!(f->kind & FK_TEMPORARY)) {
            int32_t w = 0, h = 0;
            if (!(a->frame_flags & 0x20) &&
                pic_fit_size(d->extent[0], d->extent[1], d->pixels[0], d->pixels[1], f->w, f->h, &w, &h)) {
                a->init_w = (uint16_t)w;
                a->init_h = (uint16_t)h;
            }
        }
    }
    // Only a changed size resets the flow. The values are taken before the call and recorded after
    // it, so the next refresh with the same size does nothing here.
    if (a->init_w != d->first_block || a->init_h != d->flow_block) {
        uint16_t w = a->init_w, h = a->init_h;
        flow_reset_file(f->file_entry);
        d->first_block = w;
        d->flow_block = h;
    }
    return 1;
}

int view_draw_picture(PICFRAME frame) {
    FRAMEREC *f = frame_host(frame);
    CHPFILE *e = f ? chp_file_host(f->file_entry) : nullptr;
    CHPFILEDESC *d = f ? chp_file_desc(f->file_entry) : nullptr;
    if (!e || !d)
        return 0;
    // Bit 0x40 hides a single picture unless print_hidden is set, and no_pictures hides them all.
    // A hidden picture still gets its placeholder below.
    bool shown = !((f->picture & 0x40) && !pic_view.print_hidden) && !pic_view.no_pictures;
    if (shown && !pic_view.printing && pic_view.reload)
        pic_view.reload(f->file_entry, frame);
    // From here until the path is copied back at the end, the description carries the display
    // name, which the callbacks see as well. An early return in between would leave that name in
    // the chapter's record.
    char own[sizeof d->path];
    std::memcpy(own, d->path, sizeof own);
    char shown_name[DOS_MAXPATH];
    pic_converted_name(f->file_entry, shown_name);
    pic_set_file_name(f->file_entry, shown_name);
    if (shown)
        pic_refresh(frame);
    // A local kind makes line art with an image copy count as an image, while the entry keeps its
    // own. PostScript printing stays with line art.
    uint8_t kind = e->kind;
    if (kind == CHPK_LINE_ART && (e->flags & CHPF_IMAGE_DIR) && !(pic_view.printing && pic_view.postscript))
        kind = CHPK_IMAGE;
    if (!d->cached && shown) {
        e->flags &= (uint16_t)~CHPF_CACHED;
        // An unknown size is taken from the length of the display file. If that fails the size
        // remains 0, and pic_cache_alloc then refuses the picture.
        if ((kind == CHPK_IMAGE || kind == CHPK_OLE || kind == CHPK_DCS) && !d->size) {
            pic_refresh(frame);
            int32_t n = -1;
            uint8_t attr;
            if (dos_get_attributes(shown_name, &attr) == DOSERR_NONE) {
                int h = -1;
                uint32_t end = 0;
                if (dos_open(shown_name, DOS_OPEN_READ, &h) == DOSERR_NONE) {
                    if (dos_seek(h, 0, DOS_SEEK_END, &end) == DOSERR_NONE)
                        n = (int32_t)end;
                    dos_close(h);
                }
            }
            if (n > 0)
                d->size = (uint32_t)n;
        }
        // While printing, only line art is cached.
        if ((!pic_view.printing || kind == CHPK_LINE_ART) && !(e->flags & 0x800))
            d->cached = pic_cache_alloc(kind, e->format, shown_name, d->size, f->file_entry);
    }
    // With option 0x80 set, entries flagged 0x08 are shown as placeholders even though they are
    // not hidden.
    bool draw = shown && !((pic_view.options & 0x80) && (e->flags & 0x08));
    if (draw && pic_view.draw_frame)
        pic_view.draw_frame(frame);
    else if (!draw && pic_view.draw_placeholder)
        pic_view.draw_placeholder(frame);
    std::memcpy(d->path, own, sizeof own);
    return 1;
}
