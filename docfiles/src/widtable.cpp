// Width tables: reading both forms, converting the old one, writing the
// current one, merging, removing fonts and the on-demand width and kerning
// blocks.
#include "docfiles/widtable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"

// Keeps one width table in memory as an image of linked face, size and style entries, and reads
// the width and kerning blocks from the file at wid_path on demand. Links are 16-bit offsets into
// the image, and 0 ends a list. wid_parse turns a file into a checked image and install puts it
// into wid_table. copy_tree rebuilds an image without its unreachable entries, both for removing a
// font and for wid_write, which lays out a new file. Styles hold file positions, so the table and
// the file at wid_path must stay a pair.
WIDTAB wid_table = {nullptr, 0, 0, {0}};
// Goes up at each wid_free, also when the table itself is kept. cache_read_block can drop the
// cached blocks too; that leaves this number alone and shows only through wid_on_free.
uint32_t wid_generation;
char wid_path[DOS_MAXPATH] = "ENVIRON.WID";
// The path last recorded as handed to the library. wid_load_default compares it with wid_path so
// that the same table is not handed over twice in a row.
char wid_handed[DOS_MAXPATH] = "";
// Set only after a table has been parsed and installed, so a failed load leaves the stamp of the
// table that is still in memory.
uint16_t wid_date = 0, wid_time = 0;
int wid_unsaved = 0;
// Called after the cached blocks are freed and the slot numbers in the styles cleared, while the
// image is still in place. Without an image it is not called.
void (*wid_on_free)(void) = nullptr;

namespace {

// Entry sizes of the old form. A scalable size has 12 bytes behind its 16, and a style's width
// block follows its 16 bytes directly.
const uint32_t FACE_OLD = 22, SIZE_OLD = 16, SCAL = 12, STYLE_OLD = 16;
const uint32_t FACE_LEN = sizeof(WIDFACE), SIZE_LEN = sizeof(WIDSIZE), STYLE_LEN = sizeof(WIDSTYLE);
// Counts the NUL, so the longest printer name accepted has 127 characters.
const uint32_t NAME_MAX = 128;

uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t *p) {
    return get16(p) | (uint32_t)get16(p + 2) << 16;
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
    put16(p, (uint16_t)v);
    put16(p + 2, (uint16_t)(v >> 16));
}

int mem_read(void *ctx, uint32_t pos, void *buffer, uint32_t count) {
    const WIDMEM *m = static_cast<const WIDMEM *>(ctx);
    // Tested by subtraction, because pos + count could wrap in 32 bits and pass the limit.
    if (pos > m->size || count > m->size - pos)
        return 0;
    memcpy(buffer, m->data + pos, count);
    return 1;
}

// Delivers the whole stretch or fails: a short read counts as a failure. The seek takes a signed
// 32-bit position, hence the limit of 0x7FFFFFFF.
int dos_src_read(void *ctx, uint32_t pos, void *buffer, uint32_t count) {
    int handle = *static_cast<int *>(ctx);
    uint32_t at = 0, done = 0;
    if (pos > 0x7FFFFFFF || dos_seek(handle, (int32_t)pos, DOS_SEEK_SET, &at) != DOSERR_NONE || at != pos)
        return 0;
    return dos_read(handle, buffer, count, &done) == DOSERR_NONE && done == count;
}

// Growing output buffer of an image under construction.
struct Out {
    // Allocated at full capacity by the caller. out_take does not move it, so pointers into it
    // stay good while more is taken.
    uint8_t *p;
    uint32_t used, cap;
    int bad;
};
// Returns the offset of n zeroed bytes. 0 is also the offset of the first entry, so a failure
// shows only in bad, which stays set and must be tested before the offset is used. With the
// capacity of 65536 used here an offset is at most 65535 and fits a link. The zeroing is needed
// because copy_tree gives bytes back and takes them again.
uint32_t out_take(Out *o, uint32_t n) {
    if (o->bad || o->used + n > o->cap) {
        o->bad = 1;
        return 0;
    }
    uint32_t at = o->used;
    memset(o->p + at, 0, n);
    o->used += n;
    return at;
}

// Marks entry starts so that no entry is visited twice (no loops, no shared
// entries).
struct Seen {
    uint8_t bits[65536 / 8 + 1];
    // Offset 19 is bit 3 of byte 2. An offset above 65535 has no bit and is reported as already
    // seen, so the walk ends with an error in both cases.
    int test_set(uint32_t at) {
        if (at > 65535)
            return 1;
        uint8_t m = (uint8_t)(1 << (at & 7));
        if (bits[at >> 3] & m)
            return 1;
        bits[at >> 3] |= m;
        return 0;
    }
};

// Reads an old-form tree into the intermediate layout (faces 22 bytes,
// sizes 16 + 12, styles 30 + printer name), every link and position checked
// against the file.
int read_old_tree(const WIDSRC *src, Out *o, uint16_t *kern_max) {
    Seen *seen = static_cast<Seen *>(calloc(1, sizeof(Seen)));
    if (!seen)
        return 0;
    int ok = 1;
    uint32_t file = src->size;
    // Old links count from the end of the 16-byte description: link 22 means file position 38. A
    // zero first link leads back to 16, which is already marked as seen, so a face without sizes
    // or a size without styles is refused.
    uint32_t fpos = 16; // first face
    // UINT32_MAX stands for no previous face, since 0 is the offset of the first one.
    uint32_t prev_face = UINT32_MAX;
    *kern_max = 0;
    while (ok && !o->bad) {
        if (seen->test_set(fpos) || fpos + FACE_OLD > file) {
            ok = 0;
            break;
        }
        uint32_t face = out_take(o, FACE_OLD);
        if (o->bad || !src->read(src->ctx, fpos, o->p + face, FACE_OLD)) {
            ok = 0;
            break;
        }
        if (prev_face != UINT32_MAX)
            put16(o->p + prev_face, (uint16_t)face);
        prev_face = face;
        uint16_t face_next = get16(o->p + face);
        uint32_t spos = 16u + get16(o->p + face + 20);
        // The next link just copied is still a file link. It is cleared here and set again only
        // when a following face has been taken, so the list ends properly at the last one.
        put16(o->p + face, 0);
        // Starts at the face's first-size link and then moves to the next link of each size, so
        // one store serves both the head and the rest of the list. prev_style does the same for
        // styles.
        uint32_t prev_size = face + 20; // the link to patch
        for (;;) {
            if (seen->test_set(spos) || spos + SIZE_OLD > file) {
                ok = 0;
                break;
            }
            uint32_t size = out_take(o, SIZE_OLD);
            if (o->bad || !src->read(src->ctx, spos, o->p + size, SIZE_OLD)) {
                ok = 0;
                break;
            }
            // The extra bytes are taken before anything else, so they lie right behind the size
            // and copy_tree can read both parts as one entry.
            if (o->p[size + 2] == WID_SCALABLE) {
                uint32_t scal = out_take(o, SCAL);
                if (o->bad || spos + SIZE_OLD + SCAL > file ||
                    !src->read(src->ctx, spos + SIZE_OLD, o->p + scal, SCAL)) {
                    ok = 0;
                    break;
                }
            }
            put16(o->p + prev_size, (uint16_t)size);
            prev_size = size;
            uint16_t size_next = get16(o->p + size);
            uint32_t tpos = 16u + get16(o->p + size + 14);
            put16(o->p + size, 0);
            uint32_t prev_style = size + 14;
            for (;;) {
                if (seen->test_set(tpos) || tpos + STYLE_OLD + WID_WIDTH_BYTES > file) {
                    ok = 0;
                    break;
                }
                uint32_t style = out_take(o, STYLE_LEN);
                if (o->bad || !src->read(src->ctx, tpos, o->p + style, STYLE_OLD)) {
                    ok = 0;
                    break;
                }
                put16(o->p + prev_style, (uint16_t)style);
                prev_style = style;
                uint8_t *t = o->p + style;
                uint16_t style_next = get16(t);
                put16(t, 0);
                put16(t + 16, 0);
                put16(t + 18, 0);
                // For a style at file position 2000 the field at +20 becomes 2005 and the width
                // position at +24 becomes 2016, just behind the 16 stored bytes.
                put32(t + 20, tpos + 5);
                put32(t + 24, tpos + 16);
                put16(t + 28, 0);
                uint32_t kpos = get32(t + 12);
                // An old style points to a length word with the kerning behind it. A word at 5000
                // gives position 5002, and the length moves into the entry, where 0 means no
                // kerning.
                if (kpos) {
                    uint8_t lw[2];
                    if (kpos > file || file - kpos < 2 || !src->read(src->ctx, kpos, lw, 2)) {
                        ok = 0;
                        break;
                    }
                    uint16_t klen = get16(lw);
                    if (klen < WID_WIDTH_BYTES || kpos + 2 + klen > file) {
                        ok = 0;
                        break;
                    }
                    t = o->p + style;
                    put32(t + 12, kpos + 2);
                    put16(t + 28, klen);
                    if (klen > *kern_max)
                        *kern_max = klen;
                }
                uint16_t name = get16(o->p + style + 10);
                if (name) {
                    uint32_t npos = 16u + name;
                    uint8_t buf[NAME_MAX];
                    // Near the end of the file fewer bytes are read: a name at 9950 in a file of
                    // 10000 bytes gets 50. The NUL must be among them.
                    uint32_t n = npos < file ? file - npos : 0;
                    if (n > NAME_MAX)
                        n = NAME_MAX;
                    if (n == 0 || !src->read(src->ctx, npos, buf, n)) {
                        ok = 0;
                        break;
                    }
                    uint8_t *nul = static_cast<uint8_t *>(memchr(buf, 0, n));
                    if (!nul) {
                        ok = 0;
                        break;
                    }
                    uint32_t len = (uint32_t)(nul - buf) + 1;
                    uint32_t at = out_take(o, len);
                    if (o->bad) {
                        ok = 0;
                        break;
                    }
                    memcpy(o->p + at, buf, len);
                    put16(o->p + style + 10, (uint16_t)at);
                }
                if (!style_next)
                    break;
                tpos = 16u + style_next;
            }
            if (!ok || !size_next)
                break;
            spos = 16u + size_next;
        }
        if (!ok || !face_next)
            break;
        fpos = 16u + face_next;
    }
    free(seen);
    return ok && !o->bad;
}

// Name of a style entry at image offset s of img (size bytes): its length
// with the NUL, 0 when it has none, -1 when it is out of the image.
int name_len(const uint8_t *img, uint32_t size, uint32_t s) {
    // Offset 0 can mean no name because the first face lies there.
    uint16_t name = get16(img + s + 10);
    if (!name)
        return 0;
    if (name >= size)
        return -1;
    const void *nul = memchr(img + name, 0, size - name);
    if (!nul)
        return -1;
    uint32_t len = (uint32_t)(static_cast<const uint8_t *>(nul) - (img + name)) + 1;
    return len > NAME_MAX ? -1 : (int)len;
}

// Copies a tree into the current layout, compacting it and checking every
// link. old_layout: faces 22 bytes, sizes 16 (+12 when scalable); else the
// current layout. skip: a style entry to leave out (0 = none). sel[3]:
// offsets rewritten to their new places (null = none).
int copy_tree(const uint8_t *img, uint32_t size, int old_layout, uint32_t skip, Out *o, uint16_t *sel) {
    // Writes each face followed by its sizes, and each size by its styles with their names. File
    // positions are copied unchanged, so the new image belongs to the same file as the old one.
    // Slot numbers are cleared, so no cached block is carried over. On failure sel is untouched
    // and o holds a partial image to throw away.
    Seen *seen = static_cast<Seen *>(calloc(1, sizeof(Seen)));
    if (!seen)
        return 0;
    uint32_t face_len = old_layout ? FACE_OLD : FACE_LEN;
    int ok = 1;
    uint32_t f = 0, prev_face = UINT32_MAX;
    uint16_t new_sel[3] = {0, 0, 0};
    int have_sel[3] = {0, 0, 0};
    while (ok) {
        if (seen->test_set(f) || f + face_len > size) {
            ok = 0;
            break;
        }
        uint32_t nf = out_take(o, FACE_LEN);
        if (o->bad) {
            ok = 0;
            break;
        }
        // For the old layout this fills 22 bytes, and the rest of the face stays zero from
        // out_take.
        memcpy(o->p + nf, img + f, face_len);
        put16(o->p + nf, 0);
        uint32_t face_mark = o->used;
        uint32_t s = get16(img + f + 20), prev_size = nf + 20;
        put16(o->p + nf + 20, 0);
        int sizes = 0;
        while (ok) {
            if (s == 0 || seen->test_set(s) || s + SIZE_OLD > size) {
                ok = 0;
                break;
            }
            int scal = img[s + 2] == WID_SCALABLE;
            uint32_t slen = old_layout ? SIZE_OLD + (scal ? SCAL : 0) : SIZE_LEN;
            if (s + slen > size) {
                ok = 0;
                break;
            }
            // Marks where the size begins. Nothing links to it until one of its styles has been
            // kept, so resetting used is enough to take it back.
            uint32_t size_mark = o->used;
            uint32_t ns = out_take(o, SIZE_LEN);
            if (o->bad) {
                ok = 0;
                break;
            }
            memcpy(o->p + ns, img + s, slen);
            put16(o->p + ns, 0);
            put16(o->p + ns + 14, 0);
            uint32_t t = get16(img + s + 14), prev_style = ns + 14;
            int styles = 0;
            while (ok) {
                if (t == 0 || seen->test_set(t) || t + STYLE_LEN > size) {
                    ok = 0;
                    break;
                }
                int nl = name_len(img, size, t);
                if (nl < 0) {
                    ok = 0;
                    break;
                }
                if (t != skip) {
                    uint32_t nt = out_take(o, STYLE_LEN);
                    if (o->bad) {
                        ok = 0;
                        break;
                    }
                    memcpy(o->p + nt, img + t, STYLE_LEN);
                    uint8_t *q = o->p + nt;
                    put16(q, 0);
                    put16(q + 16, 0);
                    put16(q + 18, 0);
                    if (old_layout)
                        put16(q + 6, q[3]);
                    if (nl > 0) {
                        uint32_t at = out_take(o, (uint32_t)nl);
                        if (o->bad) {
                            ok = 0;
                            break;
                        }
                        memcpy(o->p + at, img + get16(img + t + 10), (size_t)nl);
                        put16(o->p + nt + 10, (uint16_t)at);
                    }
                    put16(o->p + prev_style, (uint16_t)nt);
                    prev_style = nt;
                    styles++;
                    if (sel && sel[2] == t) {
                        new_sel[2] = (uint16_t)nt;
                        have_sel[2] = 1;
                    }
                }
                // Read from the source, since the link in the copy was cleared. It also steps past
                // a skipped style, whose neighbours are then joined through prev_style.
                t = get16(img + t);
                if (!t)
                    break;
            }
            if (!ok)
                break;
            if (styles == 0) {
                o->used = size_mark; // a size whose only style went goes too
            } else {
                put16(o->p + prev_size, (uint16_t)ns);
                prev_size = ns;
                sizes++;
                if (sel && sel[1] == s) {
                    new_sel[1] = (uint16_t)ns;
                    have_sel[1] = 1;
                }
            }
            s = get16(img + s);
            if (!s)
                break;
        }
        if (!ok)
            break;
        if (sizes == 0) {
            // This equals nf. When the first face goes, the next one therefore lands at offset 0,
            // where the walks over a table begin.
            o->used = face_mark - FACE_LEN; // so does a face whose only size went
        } else {
            if (prev_face != UINT32_MAX)
                put16(o->p + prev_face, (uint16_t)nf);
            prev_face = nf;
            if (sel && sel[0] == f) {
                new_sel[0] = (uint16_t)nf;
                have_sel[0] = 1;
            }
        }
        f = get16(img + f);
        if (!f)
            break;
    }
    free(seen);
    // An image with no face left is refused, because offset 0 must hold a real face.
    if (!ok || o->bad || o->used == 0 || o->used > WID_MAX_IMAGE)
        return 0;
    if (sel)
        for (int i = 0; i < 3; i++)
            sel[i] = have_sel[i] ? new_sel[i] : 0;
    return 1;
}

// Checks the data positions of every style against the file.
int check_positions(const uint8_t *img, uint32_t size, uint32_t file, uint16_t *kern_max) {
    // Follows links without any checks or loop guard, so it may run only on an image that
    // copy_tree has built.
    uint16_t kmax = 0;
    for (uint32_t f = 0;; f = get16(img + f)) {
        for (uint32_t s = get16(img + f + 20); s; s = get16(img + s)) {
            for (uint32_t t = get16(img + s + 14); t; t = get16(img + t)) {
                const uint8_t *q = img + t;
                uint32_t wpos = get32(q + 24), kpos = get32(q + 12);
                uint16_t klen = get16(q + 28);
                // WID_SECOND_SOURCE is a flag kept inside a position. A file position that already
                // had it set would later be read from the wrong source, so it is refused.
                if (wpos & WID_SECOND_SOURCE || wpos > file || file - wpos < WID_WIDTH_BYTES)
                    return 0;
                if (klen) {
                    if (klen < WID_WIDTH_BYTES || kpos & WID_SECOND_SOURCE || kpos > file ||
                        file - kpos < klen)
                        return 0;
                    if (klen > kmax)
                        kmax = klen;
                }
            }
        }
        if (!get16(img + f))
            break;
    }
    (void)size;
    *kern_max = kmax;
    return 1;
}

// Compares the text without regard to case. "A.WID" and "C:\A.WID" count as different even when
// they name the same file.
int same_path(const char *a, const char *b) {
    return strcasecmp(a, b) == 0;
}

// "C:\TAB\ENVIRON.WID" gives "ENVIRON.WID", and a path that ends in a separator gives an empty
// name.
const char *name_part(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

int file_exists(const char *path) {
    uint8_t attributes;
    return path[0] && dos_get_attributes(path, &attributes) == DOSERR_NONE;
}

// The target needs room for DOS_MAXPATH bytes; a longer path is cut to fit with its NUL. Source
// and target may be the same buffer or overlap.
void copy_path(char *to, const char *from) {
    if (to == from)
        return;
    size_t n = strnlen(from, DOS_MAXPATH - 1);
    memmove(to, from, n);
    to[n] = 0;
}

// ---- Block cache: width and kerning blocks by slot number (1..1023) ----
struct Slot {
    // Owned by the slot; null marks the slot as free.
    uint8_t *data;
    uint32_t length;
};
// Slot 0 is not used, so a slot number of 0 in a style can mean not loaded.
Slot slots[1024];

// Must run while wid_table still has the image whose styles carry the slot numbers, since it walks
// that image to clear them. A number left behind would name an empty slot or, later, the block of
// another style.
void cache_drop_all(void) {
    for (Slot &s : slots) {
        free(s.data);
        s = Slot{nullptr, 0};
    }
    if (!wid_table.image)
        return;
    for (uint32_t f = 0;; f = wid_next((uint16_t)f)) {
        for (uint16_t s = wid_first_size((uint16_t)f); s; s = wid_next(s))
            for (uint16_t t = wid_first_style(s); t; t = wid_next(t)) {
                wid_style(t)->wslot = 0;
                wid_style(t)->kslot = 0;
            }
        // Offset 0 is the first face, so the face loop cannot use f as its end test the way the
        // inner loops do. It looks at the link instead, before following it.
        if (!wid_next((uint16_t)f))
            break;
    }
    if (wid_on_free)
        wid_on_free();
}

// Fills the first free slot and returns its number, or 0 on failure. When slots or memory run out,
// the whole cache is dropped, so pointers got earlier from wid_widths and wid_kerning are dead
// after any call that had to load a block. A failed read is not tried again.
uint16_t cache_read_block(uint32_t pos, uint32_t length) {
    for (int attempt = 0; attempt < 2; attempt++) {
        int slot = 0;
        for (int i = 1; i < 1024; i++)
            if (!slots[i].data) {
                slot = i;
                break;
            }
        uint8_t *data = slot ? static_cast<uint8_t *>(malloc(length)) : nullptr;
        if (!data) {
            cache_drop_all(); // memory is short: drop every cached block and try once more
            continue;
        }
        int handle;
        int ok = dos_open(wid_path, DOS_OPEN_READ, &handle) == DOSERR_NONE;
        if (ok) {
            ok = dos_src_read(&handle, pos, data, length);
            dos_close(handle);
        }
        if (!ok) {
            free(data);
            return 0;
        }
        slots[slot] = Slot{data, length};
        return (uint16_t)slot;
    }
    return 0;
}

// Takes over the image of tab, which must not be the one wid_table holds, as that is freed first.
// Clearing the pointer in tab keeps a later wid_tab_free on it from freeing the installed image.
void install(WIDTAB *tab) {
    wid_free(0);
    wid_table = *tab;
    tab->image = nullptr;
}

} // namespace

// The source keeps the pointer, so mem and its data must outlive it.
WIDSRC wid_src_memory(WIDMEM *mem) {
    return WIDSRC{mem, mem->size, mem_read};
}

// Measures the file by seeking to its end. The source keeps the address of the handle variable,
// not its value, so that variable must stay alive and the file open while the source is in use.
WIDSRC wid_src_dos(int *handle) {
    uint32_t end = 0, back = 0;
    dos_seek(*handle, 0, DOS_SEEK_END, &end);
    dos_seek(*handle, 0, DOS_SEEK_SET, &back);
    return WIDSRC{handle, end, dos_src_read};
}

void wid_tab_free(WIDTAB *tab) {
    free(tab->image);
    tab->image = nullptr;
    tab->size = 0;
}

// On success the caller owns the image; on failure out is left empty. An old-form file is first
// brought into an intermediate image by read_old_tree, while a current file has its image read as
// it stands. Both then go through copy_tree, so the result is link-checked, compact and in the
// current layout.
int wid_parse(const WIDSRC *src, WIDTAB *out) {
    *out = WIDTAB{nullptr, 0, 0, {0}};
    uint8_t head[64];
    if (src->size < 64 || !src->read(src->ctx, 0, head, 64))
        return 0;
    // In the old form these two bytes are the next link of the first face.
    int current = get16(head + 16) == 0xFFFF;
    if (get16(head) < 32)
        return 0;
    // The first face starts at 32 in the current form and at 16 in the old one. Its first-size
    // link is at +20, hence 52 and 36.
    uint16_t first_next = get16(head + (current ? 32 : 16));
    uint16_t first_size = get16(head + (current ? 52 : 36));
    if ((first_next != 0 && first_next < 18) || first_size < 18)
        return 0;

    uint8_t *raw = static_cast<uint8_t *>(malloc(65536));
    if (!raw)
        return 0;
    Out o = {raw, 0, 65536, 0};
    uint32_t raw_size = 0;
    int old_layout = 1;
    uint16_t kern_max = 0;
    if (current) {
        uint32_t image = get16(head + 18);
        // A file with the current header can still hold faces and sizes of the old lengths;
        // copy_tree then widens them.
        old_layout = get16(head + 22) < WID_LAYOUT;
        if (image < FACE_OLD || image > src->size - 32 || !src->read(src->ctx, 32, raw, image)) {
            free(raw);
            return 0;
        }
        raw_size = image;
    } else {
        if (!read_old_tree(src, &o, &kern_max)) {
            free(raw);
            return 0;
        }
        raw_size = o.used;
    }

    uint8_t *img = static_cast<uint8_t *>(malloc(65536));
    Out c = {img, 0, 65536, 0};
    int ok = img && copy_tree(raw, raw_size, old_layout, 0, &c, nullptr);
    free(raw);
    // Only now are the links proven, which check_positions needs. Positions of the old form were
    // already checked while they were read.
    if (ok && current)
        ok = check_positions(img, c.used, src->size, &kern_max);
    if (!ok) {
        free(img);
        return 0;
    }
    out->image = img;
    out->size = c.used;
    out->kern_max = kern_max;
    memcpy(out->desc, head, 16);
    out->desc[16] = 0;
    return 1;
}

// Adds up what copy_tree would write for this table. After a merge this can be less than size,
// because replaced entries still take room in the image but are no longer linked.
uint32_t wid_count(const WIDTAB *tab) {
    if (!tab->image)
        return 0;
    const uint8_t *img = tab->image;
    uint32_t n = 0;
    for (uint32_t f = 0;; f = get16(img + f)) {
        n += FACE_LEN;
        for (uint32_t s = get16(img + f + 20); s; s = get16(img + s)) {
            n += SIZE_LEN;
            for (uint32_t t = get16(img + s + 14); t; t = get16(img + t)) {
                n += STYLE_LEN;
                int nl = name_len(img, tab->size, t);
                if (nl > 0)
                    n += (uint32_t)nl;
            }
        }
        if (!get16(img + f))
            break;
    }
    return n;
}

// Works in two passes: it rebuilds the image with the positions the new file will have, then
// copies the blocks. The table itself is not changed and keeps its positions in the old file. A
// failure can leave a partly written output, which the caller has to deal with.
int wid_write(const WIDTAB *tab, const WIDSRC *first, const WIDSRC *second, const WIDSINK *out) {
    if (!tab->image)
        return 0;
    uint8_t *img = static_cast<uint8_t *>(malloc(65536));
    if (!img)
        return 0;
    Out o = {img, 0, 65536, 0};
    if (!copy_tree(tab->image, tab->size, 0, 0, &o, nullptr)) {
        free(img);
        return 0;
    }
    // Data positions of the written file, in tree order.
    uint32_t pos = 32 + o.used;
    uint16_t kern_max = 0;
    for (uint32_t f = 0;; f = get16(img + f)) {
        for (uint32_t s = get16(img + f + 20); s; s = get16(img + s))
            for (uint32_t t = get16(img + s + 14); t; t = get16(img + t)) {
                uint8_t *q = img + t;
                put32(q + 20, 32 + t + 5);
                uint16_t klen = get16(q + 28);
                if (klen) {
                    // With an image of 1000 bytes the data starts at 1032. If the first style has
                    // 600 bytes of kerning, its length word is at 1032, the kerning at 1034 and
                    // the widths at 1634.
                    put32(q + 12, pos + 2);
                    pos += 2u + klen;
                    if (klen > kern_max)
                        kern_max = klen;
                } else {
                    put32(q + 12, 0);
                }
                put32(q + 24, pos);
                pos += WID_WIDTH_BYTES;
            }
        if (!get16(img + f))
            break;
    }
    WIDHEADER h;
    memset(&h, 0, sizeof h);
    memcpy(h.desc, tab->desc, 16);
    h.mark = 0xFFFF;
    h.image_size = (uint16_t)o.used;
    h.kern_max = kern_max;
    h.layout = WID_LAYOUT;
    int ok = out->write(out->ctx, &h, sizeof h) && out->write(out->ctx, img, o.used);
    // The data area, copied from the source each stored position names.
    uint8_t *buf = static_cast<uint8_t *>(malloc(65536 + 2));
    ok = ok && buf;
    const uint8_t *src_img = tab->image;
    // Walks the source image, which still has the old positions. copy_tree keeps the order of
    // entries, so the blocks come out exactly in the order in which the first pass gave them their
    // places.
    for (uint32_t f = 0; ok;) {
        for (uint32_t s = get16(src_img + f + 20); ok && s; s = get16(src_img + s))
            for (uint32_t t = get16(src_img + s + 14); ok && t; t = get16(src_img + t)) {
                const uint8_t *q = src_img + t;
                uint16_t klen = get16(q + 28);
                if (klen) {
                    uint32_t kpos = get32(q + 12);
                    // A flagged position with no second source makes the write fail through the
                    // null test below.
                    const WIDSRC *from = kpos & WID_SECOND_SOURCE ? second : first;
                    put16(buf, klen);
                    ok = from && from->read(from->ctx, kpos & ~WID_SECOND_SOURCE, buf + 2, klen) &&
                         out->write(out->ctx, buf, 2u + klen);
                }
                uint32_t wpos = get32(q + 24);
                const WIDSRC *from = wpos & WID_SECOND_SOURCE ? second : first;
                ok = ok && from && from->read(from->ctx, wpos & ~WID_SECOND_SOURCE, buf, WID_WIDTH_BYTES) &&
                     out->write(out->ctx, buf, WID_WIDTH_BYTES);
            }
        f = get16(src_img + f);
        if (!f)
            break;
    }
    free(buf);
    free(img);
    return ok;
}

namespace {

// Orders by the low two bits first and by bit 2 after that, so the codes 0, 4, 1, 5 are in order.
// Other bits are ignored.
int style_before(uint8_t a, uint8_t b) {
    return (a & 3) < (b & 3) || ((a & 3) == (b & 3) && (a & 4) < (b & 4));
}

// Merges the style list of size s2 into that of size s1.
void merge_styles(uint8_t *img, uint32_t s1, uint32_t s2) {
    // Both lists must lie in the same image with their links already moved. Entries are relinked
    // in place and not copied, so the list of s2 is used up.
    uint32_t t2 = get16(img + s2 + 14);
    while (t2) {
        // Saved first, because inserting the entry overwrites its link.
        uint32_t next2 = get16(img + t2);
        uint8_t code = img[t2 + 2];
        uint32_t link = s1 + 14; // the link that leads to t
        uint32_t t = get16(img + link);
        for (;;) {
            if (!t) { // past the end: append
                put16(img + t2, 0);
                put16(img + link, (uint16_t)t2);
                break;
            }
            if (img[t + 2] == code) { // an equal code replaces the old entry
                // The new entry takes over the old one's successor and its place in the list; the
                // old entry stays in the image, unreachable.
                put16(img + t2, get16(img + t));
                put16(img + link, (uint16_t)t2);
                break;
            }
            if (style_before(code, img[t + 2])) {
                put16(img + t2, (uint16_t)t);
                put16(img + link, (uint16_t)t2);
                break;
            }
            link = t;
            t = get16(img + t);
        }
        t2 = next2;
    }
}

} // namespace

// Appends the second image to the first and relinks its entries into the first tree. The entries
// of the second win where style codes are equal. The first image must come from malloc, as it is
// resized here; when the merge is refused its content is unchanged and it still belongs to the
// caller.
int wid_merge(WIDTAB *first, const WIDTAB *second) {
    if (!first->image || !second->image)
        return 0;
    uint32_t base = first->size, total = first->size + second->size;
    // Links are 16 bits wide, so both images together must stay below 64K.
    if (total >= 0xFFF1)
        return 0;
    uint8_t *img = static_cast<uint8_t *>(realloc(first->image, 65536));
    if (!img)
        return 0;
    first->image = img;
    memcpy(img + base, second->image, second->size);
    // Move the second image's links and mark its data as the second source's.
    for (uint32_t f = base;; f = get16(img + f)) {
        // With a base of 1000 a link of 86 becomes 1086. Each link is moved before the loop
        // follows it, so the walk stays inside the appended copy. A 0 must stay 0, or the list
        // would lose its end.
        if (get16(img + f))
            put16(img + f, (uint16_t)(get16(img + f) + base));
        put16(img + f + 20, (uint16_t)(get16(img + f + 20) + base));
        for (uint32_t s = get16(img + f + 20); s; s = get16(img + s)) {
            if (get16(img + s))
                put16(img + s, (uint16_t)(get16(img + s) + base));
            put16(img + s + 14, (uint16_t)(get16(img + s + 14) + base));
            for (uint32_t t = get16(img + s + 14); t; t = get16(img + t)) {
                uint8_t *q = img + t;
                if (get16(q))
                    put16(q, (uint16_t)(get16(q) + base));
                if (get16(q + 10))
                    put16(q + 10, (uint16_t)(get16(q + 10) + base));
                // Without kerning the position has no meaning and keeps no flag.
                if (get16(q + 28))
                    put32(q + 12, get32(q + 12) | WID_SECOND_SOURCE);
                put32(q + 24, get32(q + 24) | WID_SECOND_SOURCE);
                put16(q + 16, 0);
                put16(q + 18, 0);
            }
        }
        if (!get16(img + f))
            break;
    }
    first->size = total;
    uint32_t f2 = base;
    while (f2) {
        uint32_t next_face2 = get16(img + f2);
        // A face with a zero byte at +4 is passed over, and its sizes with it.
        if (img[f2 + 4] != 0) {
            uint16_t id = get16(img + f2 + 2);
            uint32_t f1 = 0, end = 0;
            int found = 0;
            for (uint32_t f = 0;; f = get16(img + f)) {
                // Ends on the last face when the id is not found, which is where a new face is
                // hooked on. Faces added earlier in this merge are searched too.
                end = f;
                if (get16(img + f + 2) == id) {
                    f1 = f;
                    found = 1;
                    break;
                }
                if (!get16(img + f))
                    break;
            }
            if (!found) { // appended at the end of the face list
                put16(img + f2, 0);
                put16(img + end, (uint16_t)f2);
            } else {
                uint32_t s2 = get16(img + f2 + 20);
                while (s2) {
                    uint32_t next2 = get16(img + s2);
                    uint8_t pts = img[s2 + 2];
                    uint32_t first1 = get16(img + f1 + 20);
                    if (pts == WID_SCALABLE) {
                        if (img[first1 + 2] == WID_SCALABLE) {
                            merge_styles(img, first1, s2);
                        } else { // an added scalable size replaces the whole list
                            put16(img + s2, 0);
                            put16(img + f1 + 20, (uint16_t)s2);
                        }
                        s2 = next2;
                        continue;
                    }
                    // Sizes are kept in rising order. If the first face has 10 and 12 and the
                    // second 8, 12 and 14, then 8 goes in before 10, the styles of both 12s are
                    // merged and 14 is appended.
                    uint32_t link = f1 + 20, s = first1;
                    int dropped = 0;
                    for (;;) {
                        if (!s) {
                            put16(img + s2, 0);
                            put16(img + link, (uint16_t)s2);
                            break;
                        }
                        if (img[s + 2] == pts) {
                            merge_styles(img, s, s2);
                            break;
                        }
                        if (img[s + 2] == WID_SCALABLE) {
                            dropped = 1; // this and all later sizes are dropped
                            break;
                        }
                        if (img[s + 2] > pts) {
                            put16(img + s2, (uint16_t)s);
                            put16(img + link, (uint16_t)s2);
                            break;
                        }
                        link = s;
                        s = get16(img + s);
                    }
                    if (dropped)
                        break;
                    s2 = next2;
                }
            }
        }
        f2 = next_face2;
    }
    // The second image's first face was linked from nowhere when it was
    // merged into an existing face; entries that are not reachable are
    // left behind and dropped when the table is written.
    first->kern_max = first->kern_max > second->kern_max ? first->kern_max : second->kern_max;
    return 1;
}

// ---- Accessors ----
WIDFACE *wid_face(uint16_t face) {
    return reinterpret_cast<WIDFACE *>(wid_table.image + face);
}
WIDSIZE *wid_size(uint16_t size) {
    return reinterpret_cast<WIDSIZE *>(wid_table.image + size);
}
WIDSTYLE *wid_style(uint16_t style) {
    return reinterpret_cast<WIDSTYLE *>(wid_table.image + style);
}
// Works for faces, sizes and styles alike, since each starts with its next link.
uint16_t wid_next(uint16_t entry) {
    return get16(wid_table.image + entry);
}
uint16_t wid_face_id(uint16_t face) {
    return wid_face(face)->id;
}
uint16_t wid_first_size(uint16_t face) {
    return wid_face(face)->first_size;
}
uint16_t wid_first_style(uint16_t size) {
    return wid_size(size)->first_style;
}
// For a size this is the point size or WID_SCALABLE, for a style its code. For a face it is just
// the low byte of the id.
uint8_t wid_entry_key(uint16_t entry) {
    return wid_table.image[entry + 2];
}
void wid_size_metrics(uint16_t size, uint16_t *m1, uint16_t *m2) {
    *m1 = wid_size(size)->metric1;
    *m2 = wid_size(size)->metric2;
}
uint16_t wid_size_metric(uint16_t size) {
    return wid_size(size)->metric1;
}
const char *wid_printer_name(uint16_t style) {
    uint16_t name = wid_style(style)->prt_name;
    return name ? reinterpret_cast<const char *>(wid_table.image + name) : nullptr;
}

// Returns a slot number that stays in the style for the next call. 0 means the read failed, and
// the next call tries again.
uint16_t wid_load_widths(uint16_t style) {
    WIDSTYLE *t = wid_style(style);
    if (!t->wslot)
        t->wslot = cache_read_block(t->width_pos, WID_WIDTH_BYTES);
    return t->wslot;
}

// Returns 0 for a style without kerning as well as for a failed read; kern_len tells the two
// apart.
uint16_t wid_load_widths2(uint16_t style) {
    WIDSTYLE *t = wid_style(style);
    if (!t->kslot && t->kern_len)
        t->kslot = cache_read_block(t->kern_pos, t->kern_len);
    return t->kslot;
}

// The pointer belongs to the cache. It must not be freed, and any later load of a block may end
// its life.
const uint16_t *wid_widths(uint16_t style) {
    uint16_t slot = wid_load_widths(style);
    return slot ? reinterpret_cast<const uint16_t *>(slots[slot].data) : nullptr;
}

const uint8_t *wid_kerning(uint16_t style, uint16_t *length) {
    uint16_t slot = wid_load_widths2(style);
    *length = slot ? (uint16_t)slots[slot].length : 0;
    return slot ? slots[slot].data : nullptr;
}

// The block begins with one word for each first character, giving the offset of its pair list, or
// 0 for none. A list has records of three bytes, the second character and a signed adjustment, and
// ends with a zero byte.
int wid_kern_find(const uint8_t *block, uint32_t length, int first, int second, int16_t *adjust) {
    *adjust = 0;
    if (!block || first < WID_FIRST_CHAR || first >= WID_FIRST_CHAR + WID_CHARS || length < WID_WIDTH_BYTES)
        return 0;
    uint32_t at = get16(block + 2 * (first - WID_FIRST_CHAR));
    if (!at)
        return 0;
    while (at < length && block[at] != 0) {
        if (at + 3 > length)
            return 0;
        if (block[at] == second) {
            *adjust = (int16_t)get16(block + at + 1);
            return 1;
        }
        // The records rise by second character, so the search can stop early: looking for 70 in a
        // list of 65 and 86 ends at 86.
        if (block[at] > second)
            return 0;
        at += 3;
    }
    return 0;
}

// The cache goes first, because clearing the slot numbers needs the image. With keep set the table
// stays usable and its blocks are read again on demand.
void wid_free(int keep) {
    cache_drop_all();
    wid_generation++;
    if (!keep) {
        wid_tab_free(&wid_table);
        wid_table.kern_max = 0;
    }
}

// Parses into a separate table and installs it only when that worked, so a file that cannot be
// opened or read leaves the old table in place. The result is then the size of that old table, so
// a nonzero value does not prove that a new one was loaded.
uint32_t wid_load(void) {
    if (!df_host.width_table_dialog(wid_path))
        return wid_table.size;
    int handle;
    if (!wid_path[0] || dos_open(wid_path, DOS_OPEN_READ, &handle) != DOSERR_NONE)
        return wid_table.image ? wid_table.size : 0;
    WIDSRC src = wid_src_dos(&handle);
    uint16_t date = 0, time = 0;
    dos_get_file_time(handle, &date, &time);
    WIDTAB tab;
    int ok = wid_parse(&src, &tab);
    dos_close(handle);
    if (!ok) {
        df_host.alert_msg(MSG_WID_BAD, wid_path, 1);
        return wid_table.image ? wid_table.size : 0;
    }
    install(&tab);
    wid_date = date;
    wid_time = time;
    return wid_table.size;
}

// Callback form of wid_load, passed to lib_width_table by wid_load_default. The result only tells
// whether a table is present.
uint32_t READWID(void) {
    wid_load();
    return wid_table.image ? 0x10000u : 0; // segment 1, offset 0
}

// Returns at once when the fallback is already the loaded table. Otherwise the library is told
// first, then a missing file is replaced by the fallback, and only then is the table loaded. When
// no table results, wid_path still ends up as the fallback.
int wid_load_default(const char *fallback) {
    if (same_path(wid_path, fallback) && wid_table.image)
        return 1;
    if (strcasecmp(name_part(wid_path), "ENVIRON.WID") == 0) {
        df_host.lib_width_table(nullptr, nullptr, df_startup_flag);
    } else if (!same_path(wid_handed, wid_path)) {
        if (df_host.lib_width_table(wid_path, READWID, df_startup_flag))
            copy_path(wid_handed, wid_path);
    }
    if (!file_exists(wid_path)) {
        // A missing ENVIRON.WID is passed to the library before wid_load tries to open it.
        if (strcasecmp(name_part(fallback), "ENVIRON.WID") == 0 && !file_exists(fallback)) {
            if (df_host.lib_width_table(fallback, nullptr, df_startup_flag))
                copy_path(wid_handed, fallback);
        }
        copy_path(wid_path, fallback);
        df_style_changed = 1;
    }
    wid_load();
    if (!wid_table.image) {
        copy_path(wid_path, fallback);
        df_style_changed = 1;
        df_host.alert_msg(MSG_WID_NONE, nullptr, 1);
    } else if (df_host.width_table_changed) {
        df_host.width_table_changed(); // screen scale and the tags' derived metrics
    }
    return wid_table.image != nullptr;
}

// The kind decides how path is used: 0 and 4 write to it, 3 and 2 read it, and 1 does not touch
// it. desc is filled only for kind 0 and needs 17 bytes.
int wid_manage(int kind, char *desc, char *path) {
    switch (kind) {
    case 0:
        memcpy(desc, wid_table.desc, 16);
        desc[16] = 0;
        copy_path(path, wid_path);
        return 1;
    case 3:
        copy_path(wid_path, path);
        return 1;
    case 1: {
        char chosen[DOS_MAXPATH];
        if (!df_host.choose_file || !df_host.choose_file("*.WID", 0, chosen))
            return 0;
        int handle;
        if (dos_open(chosen, DOS_OPEN_READ, &handle) == DOSERR_NONE) {
            char buf[16];
            uint32_t done = 0;
            // A file shorter than 16 bytes leaves the old description as it is.
            if (dos_read(handle, buf, 16, &done) == DOSERR_NONE && done == 16) {
                memcpy(wid_table.desc, buf, 16);
                wid_table.desc[16] = 0;
            }
            dos_close(handle);
        }
        copy_path(wid_path, chosen);
        return 1;
    }
    case 2:
        return wid_load_default(path);
    case 4: {
        char env[DOS_MAXPATH];
        if (!df_host.environment_table_path || !df_host.environment_table_path(env, sizeof env))
            return 0;
        if (!df_host.lib_width_table(env, nullptr, df_startup_flag))
            return 0;
        int handle;
        if (dos_open(env, DOS_OPEN_READ, &handle) != DOSERR_NONE)
            return 0;
        // Recorded only once the file could be opened after the library call.
        copy_path(wid_handed, env);
        char buf[16];
        uint32_t done = 0;
        if (dos_read(handle, buf, 16, &done) == DOSERR_NONE && done == 16) {
            memcpy(wid_table.desc, buf, 16);
            wid_table.desc[16] = 0;
        }
        dos_close(handle);
        copy_path(wid_path, env);
        path[0] = 0;
        return 1;
    }
    }
    return 0;
}

namespace {

struct DosSink {
    int handle;
};
int dos_sink_write(void *ctx, const void *data, uint32_t count) {
    return df_write(static_cast<DosSink *>(ctx)->handle, data, count);
}

// On success the caller must free the table with wid_tab_free. The file is closed again, so its
// blocks need a new open.
int parse_path(const char *path, WIDTAB *tab) {
    int handle;
    if (dos_open(path, DOS_OPEN_READ, &handle) != DOSERR_NONE)
        return 0;
    WIDSRC src = wid_src_dos(&handle);
    int ok = wid_parse(&src, tab);
    dos_close(handle);
    return ok;
}

} // namespace

// Merges in a copy, so wid_table is untouched until the new file has been written and loaded. Each
// way out frees the copy and the second table once they exist.
int wid_add_fonts(void) {
    char chosen[DOS_MAXPATH];
    if (!wid_table.image || !df_host.choose_file || !df_host.choose_file("*.WID", 0, chosen))
        return 0;
    wid_free(1);
    if (same_path(chosen, wid_path)) {
        df_host.alert_msg(MSG_WID_SELF, nullptr, 1);
        return 0;
    }
    WIDTAB second;
    if (!parse_path(chosen, &second)) {
        df_host.alert_msg(MSG_WID_BAD, chosen, 1);
        return 0;
    }
    if (memcmp(second.desc, wid_table.desc, 16) != 0) {
        char both[40];
        // Two descriptions of 16 characters, the 3 between them and the NUL make 36 bytes. The
        // precision of 16 matters because a description may fill its field.
        snprintf(both, sizeof both, "%.16s & %.16s", wid_table.desc, second.desc);
        if (df_host.alert_msg(MSG_WID_DEVICES, both, 1) == 2) {
            wid_tab_free(&second);
            return 0;
        }
    }
    WIDTAB merged = wid_table;
    merged.image = static_cast<uint8_t *>(malloc(65536));
    int ok = merged.image != nullptr;
    if (ok) {
        memcpy(merged.image, wid_table.image, wid_table.size);
        ok = wid_merge(&merged, &second);
    }
    if (!ok) {
        free(merged.image);
        wid_tab_free(&second);
        df_host.alert_msg(MSG_WID_NO_ROOM, nullptr, 1);
        return 0;
    }
    // The current file moves to its backup name (last character "$") while
    // the merged table is written under its own name.
    char backup[DOS_MAXPATH];
    copy_path(backup, wid_path);
    size_t n = strlen(backup);
    if (n == 0) { // no current file to write the merged table over
        free(merged.image);
        wid_tab_free(&second);
        return 0;
    }
    // "ENVIRON.WID" becomes "ENVIRON.WI$". A leftover file of that name is deleted so that the
    // rename can succeed.
    backup[n - 1] = '$';
    dos_delete(backup);
    int moved = dos_rename(wid_path, backup) == DOSERR_NONE;
    ok = moved;
    // The handles start at -1 because the chain of opens stops at the first failure; the closing
    // code can then tell which ones were opened.
    int h1 = -1, h2 = -1, out = -1;
    if (ok)
        ok = dos_open(backup, DOS_OPEN_READ, &h1) == DOSERR_NONE &&
             dos_open(chosen, DOS_OPEN_READ, &h2) == DOSERR_NONE &&
             dos_create(wid_path, 0, &out) == DOSERR_NONE;
    if (ok) {
        // The first source is the backup, since the merged table's unflagged positions refer to
        // the file that was just renamed.
        WIDSRC s1 = wid_src_dos(&h1), s2 = wid_src_dos(&h2);
        DosSink sink = {out};
        WIDSINK w = {&sink, dos_sink_write};
        ok = wid_write(&merged, &s1, &s2, &w);
    }
    // A failed close counts as a failed write, so the old file is put back. The files are closed
    // before anything is deleted or renamed.
    if (out >= 0 && dos_close(out) != DOSERR_NONE)
        ok = 0;
    if (h1 >= 0)
        dos_close(h1);
    if (h2 >= 0)
        dos_close(h2);
    // Only a backup made here goes back: when the move failed, whatever
    // holds the backup name is older than the current file, which stays.
    if (ok) {
        dos_delete(backup);
    } else if (moved) {
        dos_delete(wid_path);
        dos_rename(backup, wid_path);
    }
    free(merged.image);
    wid_tab_free(&second);
    if (!ok)
        return 0;
    // The new file has its blocks at other positions, so the table is read back from it and not
    // taken from the merged copy.
    if (wid_load())
        df_chapter_recompose = 1;
    return 1;
}

// Removes one style, along with its size and face when nothing else is left in them. The arguments
// must be offsets in the current image, the style within the size and the size within the face.
// They are changed only on success, and then name the new selection.
int wid_remove_font(uint16_t *face, uint16_t *size, uint16_t *style) {
    if (!wid_table.image)
        return 0;
    const uint8_t *img = wid_table.image;
    // The selection after the removal, in the old image: the following
    // style, size or face when there is one, else the preceding one.
    uint16_t sel[3] = {*face, *size, *style};
    uint16_t prev_t = 0, prev_s = 0, prev_f = 0;
    for (uint16_t t = get16(img + *size + 14); t && t != *style; t = get16(img + t))
        prev_t = t;
    for (uint16_t s = get16(img + *face + 20); s && s != *size; s = get16(img + s))
        prev_s = s;
    for (uint16_t f = 0; f != *face; f = get16(img + f)) {
        prev_f = f;
        if (!get16(img + f))
            break;
    }
    // Each test builds on the one before: the size goes only with its only style, and the face
    // only with its only size. Face offset 0 with no next link means it is the only face.
    int only_style = get16(img + *style) == 0 && prev_t == 0;
    int only_size = only_style && get16(img + *size) == 0 && prev_s == 0;
    int only_face = only_size && get16(img + *face) == 0 && *face == 0;
    if (only_face) {
        df_host.alert_msg(MSG_WID_LAST_FONT, nullptr, 1);
        return 0;
    }
    if (!only_style) {
        sel[2] = get16(img + *style) ? get16(img + *style) : prev_t;
    } else if (!only_size) {
        // With sizes 10, 12 and 14, removing the last style of 12 selects 14, and removing that of
        // 14 selects 12. The first style of the chosen size is then selected.
        sel[1] = get16(img + *size) ? get16(img + *size) : prev_s;
        sel[2] = get16(img + sel[1] + 14);
    } else {
        sel[0] = get16(img + *face) ? get16(img + *face) : prev_f;
        sel[1] = get16(img + sel[0] + 20);
        sel[2] = get16(img + sel[1] + 14);
    }
    uint8_t *copy = static_cast<uint8_t *>(malloc(65536));
    if (!copy)
        return 0;
    Out o = {copy, 0, 65536, 0};
    // Leaves out the style and turns the three selected offsets into offsets of the new image.
    if (!copy_tree(img, wid_table.size, 0, *style, &o, sel)) {
        free(copy);
        return 0;
    }
    WIDTAB tab = wid_table;
    tab.image = copy;
    tab.size = o.used;
    install(&tab);
    *face = sel[0];
    *size = sel[1];
    *style = sel[2];
    // The file still has the removed font. Its blocks can go on being read from there, since the
    // remaining styles kept their positions.
    wid_unsaved = 1;
    return 1;
}

int wid_save_as(void) {
    char chosen[DOS_MAXPATH];
    if (!wid_table.image || !df_host.choose_file || !df_host.choose_file("*.WID", 1, chosen))
        return 0;
    // The safe save writes beside the old file, which stays whole under its
    // own name until the new one replaces it: the widths are read from it.
    int out = file_open_checked(chosen, 0);
    if (out < 0)
        return 0;
    char source[DOS_MAXPATH];
    copy_path(source, wid_path);
    int in = -1, ok = dos_open(source, DOS_OPEN_READ, &in) == DOSERR_NONE;
    if (ok) {
        WIDSRC src = wid_src_dos(&in);
        DosSink sink = {out};
        WIDSINK w = {&sink, dos_sink_write};
        // One file has all the blocks, so it serves as both sources.
        ok = wid_write(&wid_table, &src, &src, &w);
        dos_close(in);
    }
    // The error is recorded before the close, whose result decides whether wid_path moves to the
    // new name.
    if (!ok)
        file_error = 1;
    ok = file_close_checked(out);
    if (ok)
        copy_path(wid_path, chosen);
    // The table in memory still has positions in the old file. After a good save wid_path names
    // the new one, so the table must be read again before any block is loaded.
    wid_load();
    if (ok) {
        wid_unsaved = 0;
        df_style_changed = 1;
        df_chapter_changed = 1;
    }
    return ok;
}
