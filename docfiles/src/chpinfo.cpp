// The graphics file and the chapter information file of a chapter.
#include "docfiles/chpinfo.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "docfiles/chpcodec.h"
#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"
#include "model/chpfile.h"
#include "model/frame.h"
#include "model/gobj.h"
#include "model/page.h"
#include "shell/lmmem.h"

// Only the first cif_sep_count entries hold values. cif_parse sets the count to 0 before any test,
// so a failed read leaves an empty list.
int16_t cif_seps[CIF_MAX_SEPS];
int cif_sep_count;

namespace {

const unsigned list_guard = 4096;
const uint32_t max_file = 1u << 20; // a companion file larger than this is damaged
const int gobj_box_text = 129, gobj_last_kind = 133;
const int gobj_text = 20, gobj_frame = 22, gobj_blocks = 24;

// The whole file at a DOS path, or false when missing or too large.
bool read_whole(const char *path, std::vector<uint8_t> &out) {
    // Takes 4096 bytes at a time until a read gives none. The size is tested after each piece is
    // added, so exactly 1048576 bytes pass. On false the vector may hold part of a file.
    out.clear();
    int h = -1;
    if (dos_open(path, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return false;
    uint8_t buf[4096];
    bool ok = true;
    for (;;) {
        uint32_t done = 0;
        if (dos_read(h, buf, sizeof buf, &done) != DOSERR_NONE) {
            ok = false;
            break;
        }
        if (done == 0)
            break;
        out.insert(out.end(), buf, buf + done);
        if (out.size() > max_file) {
            ok = false;
            break;
        }
    }
    dos_close(h);
    return ok;
}

// Writes bytes to path through the safe save.
int save_whole(const char *path, const std::vector<uint8_t> &bytes) {
    int h = file_open_checked(path, 0);
    if (h < 0)
        return 0;
    df_write(h, bytes.data(), (uint32_t)bytes.size());
    return file_close_checked(h);
}

void for_frame(NEARPTR f, void (*fn)(NEARPTR, void *), void *ctx) {
    if (frame_host(f))
        fn(f, ctx);
}

// ---- .LGR ----

struct LgrPass {
    // One of these serves a whole pass over the frames. Once set, failed stays set: after a short
    // read the place of the next block is unknown, so each later frame with bit 0x8000 loses its
    // objects too.
    bool reading;
    int handle;
    uint32_t remaining; // reading: bytes of the file not yet read
    bool failed;        // reading: the file ended early
};

uint16_t text_block_count(MEMHANDLE h) {
    uint16_t n = 0;
    for (unsigned guard = 0; h && guard < list_guard; guard++) {
        n++;
        h = mem_h_next(h);
    }
    return n;
}

// Writes a length word, then that many bytes of the store. No frame number goes with them, so
// lgr_frame_read can match blocks to frames only by meeting the frames in the same order.
void lgr_frame_write(NEARPTR frame, LgrPass &p) {
    FRAMEREC *f = frame_host(frame);
    uint16_t n = mem_far_size(f->drawings);
    uint8_t *store = far_host(f->drawings, n);
    if (!store || n < 4)
        return;
    // The box-text objects note how many blocks their text has, each in
    // its own record.
    uint16_t at = gobj_store_next(store, n, 0);
    for (unsigned steps = 0; at && steps < GOBJ_WALK_STEPS; steps++) {
        if (!gobj_record_ok(store, n, at))
            break;
        // The count goes into the store in memory first and reaches the file with it. A record
        // under 26 bytes has no room for this word.
        if (store[at + 4] == gobj_box_text && gobj_record_bytes(store, n, at) >= gobj_blocks + 2u)
            wr16(store + at + gobj_blocks, text_block_count(rd16(store + at + gobj_text)));
        at = rd16(store + at);
    }
    uint8_t count[2];
    wr16(count, n);
    df_write(p.handle, count, 2);
    df_write(p.handle, store, n);
}

// Only a frame with bit 0x8000 takes a block from the file. Its present objects are freed before
// anything is read, so after a failure it has none.
void lgr_frame_read(NEARPTR frame, LgrPass &p) {
    FRAMEATTR *a = frame_attr(frame);
    if (!a || !(a->frame_flags & 0x8000))
        return;
    frame_free_objects(frame);
    uint8_t count[2];
    uint32_t done = 0;
    uint16_t n = 0;
    if (!p.failed && p.remaining >= 2 && dos_read(p.handle, count, 2, &done) == DOSERR_NONE && done == 2) {
        p.remaining -= 2;
        n = rd16(count);
    } else {
        p.failed = true;
    }
    std::vector<uint8_t> bytes;
    // The length is tested against what the file still holds before any buffer is sized: a length
    // word of 60000 with 100 bytes remaining sets failed.
    if (!p.failed && n <= p.remaining) {
        bytes.resize(n);
        if (n && (dos_read(p.handle, bytes.data(), n, &done) != DOSERR_NONE || done != n))
            p.failed = true;
        else
            p.remaining -= n;
    } else {
        p.failed = true;
    }
    // A store that was read in full but fails the check costs only this frame its objects. failed
    // stays false, because the next length word is still in its place.
    int objects = p.failed ? -1 : lgr_check_store(bytes.data(), n);
    FRAMEREC *f = frame_host(frame);
    a = frame_attr(frame);
    if (objects < 0) {
        a->frame_flags &= 0x7FFF;
        a->object_count = 0;
        df_chapter_changed = 1;
        return;
    }
    FARPTR owner = near_far((NEARPTR)(frame + offsetof(FRAMEREC, drawings)));
    FARPTR block = mem_far_calloc(owner, n);
    uint8_t *store = far_host(block, n);
    if (!store) {
        a->frame_flags &= 0x7FFF;
        df_chapter_changed = 1;
        return;
    }
    memcpy(store, bytes.data(), n);
    f = frame_host(frame);
    f->drawings = block;
    // Box-text objects are tied to their texts again when the page is set.
    uint16_t at = gobj_store_next(store, n, 0);
    // No length test is needed before the two writes, since lgr_check_store has refused box-text
    // records under 26 bytes. The saved text word was a memory handle of the run that wrote it.
    for (unsigned steps = 0; at && steps < GOBJ_WALK_STEPS && gobj_record_ok(store, n, at); steps++) {
        if (store[at + 4] == gobj_box_text) {
            wr16(store + at + gobj_text, 0);
            wr16(store + at + gobj_frame, 0);
        }
        at = rd16(store + at);
    }
    frame_attr(frame)->object_count = (uint16_t)objects;
}

void lgr_frame(NEARPTR frame, void *ctx) {
    LgrPass &p = *static_cast<LgrPass *>(ctx);
    if (p.reading)
        lgr_frame_read(frame, p);
    else if (frame_host(frame)->drawings)
        lgr_frame_write(frame, p);
}

// ---- .CIF ----

struct CifFile {
    std::vector<uint8_t> bytes;
    bool swapped = false;
    // The chained records: offset and length.
    std::vector<std::pair<uint32_t, uint32_t>> records;
};

uint32_t link_at(const CifFile &c, uint32_t offset) {
    uint32_t v = rd32(c.bytes.data() + offset);
    return c.swapped ? dword_swap(v) : v;
}

bool cif_load(const uint8_t *bytes, uint32_t n, CifFile &c) {
    if (n < 8 || bytes[6] != 'L' || bytes[7] != 'J')
        return false;
    c.bytes.assign(bytes, bytes + n);
    // A nonzero word here marks a file whose links have their halves exchanged. A first link of 64
    // then reads as 0x00400000, and dword_swap turns it back into 0x00000040.
    c.swapped = rd16(bytes + 2) != 0;
    c.records.clear();
    uint32_t at = link_at(c, 0);
    // Each record must start at least 8 bytes after the one before, room for its link and two key
    // words, so the chain cannot loop. With records at 64 and 70 the second is refused, as floor
    // is 72 by then.
    uint32_t floor = 8;
    for (unsigned k = 0; at; k++) {
        if (k >= CIF_MAX_RECORDS || at < floor || at > n || n - at < 8)
            return false;
        uint32_t next = link_at(c, at);
        if (next && next <= at)
            return false;
        uint32_t end = next ? next : n;
        if (end > n)
            return false;
        c.records.push_back({at, end - at});
        floor = at + 8;
        at = next;
    }
    return true;
}

// The file again from its header and the records kept, with the separation
// list appended as the last record.
std::vector<uint8_t> cif_rebuild(const CifFile &c, bool with_seps) {
    // A header cut short is padded with zeros to CIF_HEADER. Old separation records are dropped
    // below, so an empty list removes the record from the file.
    std::vector<uint8_t> out(c.bytes.begin(), c.bytes.begin() + std::min<size_t>(c.bytes.size(), CIF_HEADER));
    out.resize(CIF_HEADER, 0);
    std::vector<std::vector<uint8_t>> kept;
    for (const auto &r : c.records) {
        const uint8_t *rec = c.bytes.data() + r.first;
        if (rd16(rec + 4) == CIF_SEP_KEY1 && rd16(rec + 6) == CIF_SEP_KEY2)
            continue;
        kept.emplace_back(rec, rec + r.second);
    }
    if (with_seps && cif_sep_count > 0) {
        std::vector<uint8_t> rec(8 + 2 * cif_sep_count, 0);
        wr16(rec.data() + 4, CIF_SEP_KEY1);
        wr16(rec.data() + 6, CIF_SEP_KEY2);
        for (int i = 0; i < cif_sep_count; i++)
            wr16(rec.data() + 8 + 2 * i, (uint16_t)cif_seps[i]);
        kept.push_back(rec);
    }
    // Position of the link that must name the next record, at first the header's own. If the first
    // record has 14 bytes, the second starts at CIF_HEADER + 14, and that offset is written into
    // the first record's link.
    uint32_t link_pos = 0;
    for (std::vector<uint8_t> &rec : kept) {
        uint32_t at = (uint32_t)out.size();
        wr32(out.data() + link_pos, c.swapped ? dword_swap(at) : at);
        link_pos = at;
        wr32(rec.data(), 0);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    // When no record was kept, this clears the header's old link, which would otherwise name a
    // record that is gone.
    wr32(out.data() + link_pos, 0);
    return out;
}

std::vector<uint8_t> cif_new_header() {
    std::vector<uint8_t> h(CIF_HEADER, 0);
    wr16(h.data() + 4, CIF_VERSION);
    h[6] = 'L';
    h[7] = 'J';
    return h;
}

} // namespace

// 0x12345678 becomes 0x56781234. The swap undoes itself, so it serves both reading and writing.
uint32_t dword_swap(uint32_t v) {
    return (v >> 16) | (v << 16);
}

// Cuts at the first dot after the last separator: C:\A.B\CHAP.CHP with .CIF gives C:\A.B\CHAP.CIF,
// and the directory's dot is left alone. If the result and its final zero do not fit, out is
// untouched and 0 is returned.
int chp_companion_name(const char *chapter, const char *ext, char *out, int size) {
    size_t n = strlen(chapter);
    const char *name = chapter;
    for (const char *p = chapter; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    const char *dot = strchr(name, '.');
    size_t base = dot ? (size_t)(dot - chapter) : n;
    if (base + strlen(ext) + 1 > (size_t)size)
        return 0;
    memcpy(out, chapter, base);
    strcpy(out + base, ext);
    return 1;
}

// This visiting order is also the order of the blocks in the graphics file. Changing it would hand
// the objects of existing files to the wrong frames.
void chp_for_each_frame(void (*fn)(NEARPTR frame, void *ctx), void *ctx) {
    for (NEARPTR f : special_frames)
        for_frame(f, fn, ctx);
    NEARPTR last_base = 0;
    NEARPTR page = page_list;
    for (unsigned guard = 0; page && guard < list_guard; guard++) {
        PAGEREC *p = page_host(page);
        if (!p)
            break;
        // Neighbouring pages can share a page frame, which is then visited once: page frames A, A,
        // B give A, B.
        if (p->page_frame && p->page_frame != last_base)
            for_frame(p->page_frame, fn, ctx);
        last_base = p->page_frame;
        NEARPTR f = p->frames;
        for (unsigned g2 = 0; f && g2 < list_guard; g2++) {
            FRAMEREC *fr = frame_host(f);
            if (!fr)
                break;
            NEARPTR next = fr->next;
            if (f != p->page_frame)
                fn(f, ctx);
            f = next;
        }
        page = page_host(page)->next;
    }
}

// Returns the number of objects, or -1. A store without objects is refused as well, and each kind
// must lie between 129 and 133.
int lgr_check_store(const uint8_t *store, uint32_t n) {
    // The links, offsets and lengths, with a bound on the steps.
    int objects = gobj_store_check(store, n);
    if (objects <= 0)
        return -1;
    uint16_t at = rd16(store);
    for (int k = 0; k < objects; k++) {
        int kind = store[at + 4];
        if (kind < gobj_box_text || kind > gobj_last_kind)
            return -1;
        if (kind == gobj_box_text && gobj_record_bytes(store, n, at) < gobj_blocks + 2u)
            return -1;
        at = rd16(store + at);
    }
    return objects;
}

// A read visits the frames even when the file is missing or its header is wrong, because
// lgr_frame_read then clears their graphics bit. A write with no drawings anywhere still makes a
// file of the 4 header bytes.
int lgr_codec(const char *chapter_path, int reading) {
    char name[DOS_MAXPATH];
    if (!chp_companion_name(chapter_path, ".LGR", name, sizeof name))
        return 0;
    LgrPass p = {reading != 0, -1, 0, false};
    uint8_t head[4];
    if (reading) {
        if (dos_open(name, DOS_OPEN_READ, &p.handle) != DOSERR_NONE) {
            p.failed = true;
        } else {
            uint32_t size = 0, done = 0;
            dos_seek(p.handle, 0, DOS_SEEK_END, &size);
            dos_seek(p.handle, 0, DOS_SEEK_SET, nullptr);
            if (dos_read(p.handle, head, 4, &done) != DOSERR_NONE || done != 4 || head[2] != 'L' ||
                head[3] != 'J')
                p.failed = true;
            p.remaining = size >= 4 ? size - 4 : 0;
        }
        // Without a graphics file no frame has graphics objects.
        chp_for_each_frame(lgr_frame, &p);
        if (p.handle > 0)
            dos_close(p.handle);
        return !p.failed;
    }
    p.handle = file_open_checked(name, 0);
    if (p.handle < 0)
        return 0;
    wr16(head, LGR_VERSION);
    head[2] = 'L';
    head[3] = 'J';
    df_write(p.handle, head, 4);
    chp_for_each_frame(lgr_frame, &p);
    return file_close_checked(p.handle);
}

int cif_parse(const uint8_t *bytes, uint32_t n) {
    CifFile c;
    cif_sep_count = 0;
    if (!cif_load(bytes, n, c))
        return 0;
    for (const auto &r : c.records) {
        const uint8_t *rec = c.bytes.data() + r.first;
        if (rd16(rec + 4) != CIF_SEP_KEY1 || rd16(rec + 6) != CIF_SEP_KEY2)
            continue;
        // A record of 15 bytes has 7 after its link and keys, which gives 3 values; the odd byte
        // is ignored.
        uint32_t words = (r.second - 8) / 2;
        if (words > CIF_MAX_SEPS)
            words = CIF_MAX_SEPS;
        for (uint32_t i = 0; i < words; i++) {
            int16_t v = (int16_t)rd16(rec + 8 + 2 * i);
            // Colour-table indexes and the four process plates only.
            if (v >= -4 && v <= 255)
                cif_seps[cif_sep_count++] = v;
        }
        break;
    }
    return 1;
}

void cif_read_all(const char *chapter_path) {
    cif_sep_count = 0;
    char name[DOS_MAXPATH];
    std::vector<uint8_t> bytes;
    if (!chp_companion_name(chapter_path, ".CIF", name, sizeof name) || !read_whole(name, bytes))
        return;
    cif_parse(bytes.data(), (uint32_t)bytes.size());
}

int cif_write_all(const char *chapter_path) {
    char name[DOS_MAXPATH];
    if (!chp_companion_name(chapter_path, ".CIF", name, sizeof name))
        return 0;
    std::vector<uint8_t> bytes;
    CifFile c;
    if (!read_whole(name, bytes) || !cif_load(bytes.data(), (uint32_t)bytes.size(), c)) {
        // A missing or damaged file is made anew.
        std::vector<uint8_t> h = cif_new_header();
        // cif_load replaces the bytes and clears the records, so nothing of a failed first load
        // stays in c.
        cif_load(h.data(), (uint32_t)h.size(), c);
    }
    return save_whole(name, cif_rebuild(c, true));
}

// slot is itself the byte offset in the header where the stamp goes, so a value other than the
// four known ones must be turned away before anything is written.
int cif_record(const char *chapter_path, int slot) {
    if (slot != CIF_CREATED && slot != CIF_PRINTED && slot != CIF_COPIED && slot != CIF_FOURTH)
        return 0;
    char name[DOS_MAXPATH];
    if (!chp_companion_name(chapter_path, ".CIF", name, sizeof name))
        return 0;
    std::vector<uint8_t> bytes;
    bool existed = read_whole(name, bytes);
    CifFile c;
    if (!existed) {
        std::vector<uint8_t> h = cif_new_header();
        cif_load(h.data(), (uint32_t)h.size(), c);
    } else if (!cif_load(bytes.data(), (uint32_t)bytes.size(), c) || bytes.size() < CIF_HEADER) {
        // The stamps are written at fixed header offsets, so the whole header must be present.
        // Unlike cif_write_all, a damaged file is left as it is.
        return 0;
    }
    uint16_t date, time_word;
    dos_time_from_unix(time(nullptr), &date, &time_word);
    auto stamp = [&](int at) {
        wr16(c.bytes.data() + at, time_word);
        wr16(c.bytes.data() + at + 2, date);
    };
    // A new file gets its created and copied stamps whatever slot was asked for. In an existing
    // file the created stamp is not changed.
    if (!existed) {
        stamp(CIF_CREATED);
        stamp(CIF_COPIED);
        stamp(slot);
    } else if (slot != CIF_CREATED) {
        stamp(slot);
    }
    return save_whole(name, c.bytes);
}
