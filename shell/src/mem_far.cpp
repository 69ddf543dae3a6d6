// Far heap: blocks with a 16-byte header in 64 KB segments (or inside one
// handle page), first fit from a rover, compaction that rewrites owners.
#include "mem_internal.h"
#include "shell/lmmsg.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Hands out, shrinks, frees and moves blocks inside whichever heap g_heapctx describes: the 64 KB
// segments normally, or the free part of one locked page between mem_heap_enter_page and
// mem_heap_leave_page. Blocks form a chain of headers in which the size leads to the next header
// and FARBLK_MORE says whether one follows. Freeing just clears flags; neighbouring free blocks
// are joined later, when a search or a compaction walks over them. Compaction moves blocks, so an
// owner variable is rewritten at once, while handle entries are put right when the page is left.
HEAPCTX g_heapctx;
uint16_t g_far_low_memory;
uint16_t g_far_serial = 1;
// Two more far pointers that may hold a block address; fix_owner updates them together with the
// owner when that block moves in a segment.
FARPTR g_far_width_ptrs[2];

namespace {

// A block moved inside a handle page. Both paragraphs are those of the data, counted from the
// start of the page, as a handle entry stores them.
struct PENDINGFIX {
    MEMHANDLE h;
    uint16_t old_para;
    uint16_t new_para;
};

// The segments' context while a page is entered. New segments must go into this copy then, because
// leaving the page writes it back over g_heapctx.
HEAPCTX saved_ctx;
int entered_depth = 0;
uint16_t entered_page = 0;
std::vector<PENDINGFIX> pending;

uint8_t *far_segs_mem[FAR_MAX_SEGMENTS];
int far_seg_count = 0;

inline uint8_t *seg_heap(const HEAPSEGREF &s) {
    uint8_t *b = seg_base(s.sel);
    return b ? b + s.base_off : nullptr;
}
inline uint8_t *hdr_at(uint8_t *base, uint32_t para) {
    return base + para * 16u;
}
inline uint16_t h_flags(const uint8_t *h) {
    return rd16(h);
}
inline uint16_t h_paras(const uint8_t *h) {
    return rd16(h + 2);
}

// The counter stops at FAR_SERIAL_LAST instead of wrapping, so blocks made after that point share
// the last number.
uint16_t next_serial() {
    uint16_t s = g_far_serial;
    if (g_far_serial < FAR_SERIAL_LAST)
        g_far_serial++;
    return s;
}

// Merges the run of free blocks that starts at para (which is free) and
// answers its size; *more receives whether a block follows the run.
uint32_t merge_run(const HEAPSEGREF &s, uint8_t *base, uint32_t para, bool *more, uint16_t *rover,
                   bool rover_here) {
    // A free run of 3 paragraphs at 10 followed by a free block of 5 at 13 becomes one block of 8
    // at 10, and the last header joined decides whether the chain goes on. A used block, a zero
    // size or a size that passes the segment's end stops the joining.
    uint8_t *h = hdr_at(base, para);
    uint32_t run = h_paras(h);
    uint16_t flags = h_flags(h);
    while ((flags & FARBLK_MORE) && para + run < s.paras) {
        uint8_t *n = hdr_at(base, para + run);
        uint16_t nf = h_flags(n);
        uint32_t np = h_paras(n);
        if ((nf & FARBLK_USED) || np == 0 || para + run + np > s.paras)
            break;
        // The header under the rover is about to vanish into the run; a search that started there
        // would read leftover bytes as a header.
        if (rover_here && *rover == para + run)
            *rover = (uint16_t)para;
        run += np;
        flags = (uint16_t)((flags & ~FARBLK_MORE) | (nf & FARBLK_MORE));
    }
    if (para + run >= s.paras)
        flags &= (uint16_t)~FARBLK_MORE;
    wr16(h, flags);
    wr16(h + 2, (uint16_t)run);
    *more = (flags & FARBLK_MORE) != 0;
    return run;
}

// Turns the free run at para (run paragraphs) into a block of n paragraphs.
void split_block(uint8_t *base, uint32_t para, uint32_t run, bool more, uint32_t n, uint32_t bytes,
                 uint32_t owner) {
    uint8_t *h = hdr_at(base, para);
    uint32_t rest = run - n;
    uint16_t flags = FARBLK_USED;
    uint32_t size = run;
    // A rest of one paragraph could hold a header but no data, so it stays in the block: a run of
    // 10 cut for 9 keeps size 10. The size in the header can therefore be n + 1.
    if (rest >= 2) {
        size = n;
        flags |= FARBLK_MORE;
        uint8_t *r = hdr_at(base, para + n);
        memset(r, 0, 16);
        wr16(r, more ? FARBLK_MORE : 0);
        wr16(r + 2, (uint16_t)rest);
    } else if (more) {
        flags |= FARBLK_MORE;
    }
    wr16(h, flags);
    wr16(h + 2, (uint16_t)size);
    wr16(h + 4, (uint16_t)bytes);
    wr16(h + 6, 0);
    wr16(h + 8, 0);
    wr16(h + 10, next_serial());
    wr32(h + 12, owner);
}

// First fit from `from` to the segment's end; answers the header paragraph
// or -1.
int32_t first_fit(int si, uint32_t from, uint32_t n, uint32_t bytes, uint32_t owner) {
    HEAPSEGREF &s = g_heapctx.seg[si];
    uint8_t *base = seg_heap(s);
    if (!base)
        return -1;
    bool rover_here = si == g_heapctx.last;
    uint32_t p = from;
    while (p < s.paras) {
        uint8_t *h = hdr_at(base, p);
        uint32_t size = h_paras(h);
        if (size == 0 || p + size > s.paras)
            return -1; // damaged chain: stop rather than run off the segment
        if (h_flags(h) & FARBLK_USED) {
            if (!(h_flags(h) & FARBLK_MORE))
                return -1;
            p += size;
            continue;
        }
        bool more;
        uint32_t run = merge_run(s, base, p, &more, &g_heapctx.rover, rover_here);
        if (run >= n) {
            split_block(base, p, run, more, n, bytes, owner);
            return (int32_t)p;
        }
        if (!more)
            return -1;
        p += run;
    }
    return -1;
}

// Runs after the block's bytes have moved. In a page the owner is a handle whose table may need a
// frame, so the change is queued: with base_off 256 and header paragraph 5, the data paragraph is
// 16 + 5 + 1 = 22. In a segment the owner is the far address of a variable, which must still hold
// the old address; otherwise error 18 is reported and the variable is left alone.
void fix_owner(int si, uint32_t old_para, uint32_t new_para, uint32_t owner) {
    const HEAPSEGREF &s = g_heapctx.seg[si];
    if (g_heapctx.in_page) {
        uint16_t reserved = (uint16_t)(s.base_off / 16);
        pending.push_back({(MEMHANDLE)(owner & 0xFFFF), (uint16_t)(reserved + old_para + 1),
                           (uint16_t)(reserved + new_para + 1)});
        return;
    }
    FARPTR old_addr = FAR_MAKE(s.sel, s.base_off + old_para * 16 + 16);
    FARPTR new_addr = FAR_MAKE(s.sel, s.base_off + new_para * 16 + 16);
    uint8_t *var = far_host(owner, 4);
    if (!var || rd32(var) != old_addr)
        app_internal_error(18, nullptr);
    else
        wr32(var, new_addr);
    for (FARPTR &w : g_far_width_ptrs)
        if (w == old_addr)
            w = new_addr;
}

// Finds the context segment and header of a block address.
uint8_t *block_header(FARPTR block, int *seg_index) {
    if (!block)
        return nullptr;
    // A block address lies 16 bytes past its header, so offset 48 with base_off 0 gives header
    // paragraph 2. The chain is not walked: the address must be one that mem_far_alloc gave, since
    // bytes at another paragraph boundary would be read as a header.
    uint16_t sel = FAR_SEL(block);
    uint32_t off = FAR_OFF(block);
    for (int i = 0; i < g_heapctx.count; i++) {
        const HEAPSEGREF &s = g_heapctx.seg[i];
        if (s.sel != sel || off < (uint32_t)s.base_off + 16 || (off - s.base_off) % 16 != 0)
            continue;
        uint32_t para = (off - s.base_off) / 16 - 1;
        if (para >= s.paras)
            continue;
        uint8_t *base = seg_heap(s);
        if (!base)
            return nullptr;
        if (seg_index)
            *seg_index = i;
        uint8_t *h = hdr_at(base, para);
        uint32_t size = h_paras(h);
        if (size < 2 || para + size > s.paras)
            return nullptr;
        return h;
    }
    return nullptr;
}

} // namespace

int mem_far_add_segments(int count) {
    int made = 0;
    while (made < count && far_seg_count < FAR_MAX_SEGMENTS) {
        uint8_t *m = (uint8_t *)calloc(1, 65536);
        if (!m)
            break;
        uint16_t sel = seg_register(m, 65536);
        if (!sel) {
            free(m);
            break;
        }
        // One free block spans the new segment; flags of 0 mean free, unlocked and with nothing
        // behind it.
        wr16(m, 0);
        wr16(m + 2, (uint16_t)FAR_SEG_PARAS);
        far_segs_mem[far_seg_count] = m;
        HEAPCTX &c = entered_depth ? saved_ctx : g_heapctx;
        c.seg[c.count] = {sel, 0, (uint16_t)FAR_SEG_PARAS};
        c.count++;
        far_seg_count++;
        made++;
    }
    return made;
}

int mem_far_segment_count(void) {
    return entered_depth ? saved_ctx.count : g_heapctx.count;
}

// Selectors are unregistered before the memory behind them is freed. The index into far_segs_mem
// matches the one into seg, because mem_far_add_segments fills both in step.
void mem_far_reset(void) {
    for (int i = 0; i < far_seg_count; i++) {
        seg_unregister(g_heapctx.in_page ? saved_ctx.seg[i].sel : g_heapctx.seg[i].sel);
        free(far_segs_mem[i]);
        far_segs_mem[i] = nullptr;
    }
    far_seg_count = 0;
    g_heapctx = HEAPCTX{};
    saved_ctx = HEAPCTX{};
    entered_depth = 0;
    pending.clear();
    g_far_serial = 1;
    g_far_low_memory = 0;
    g_far_width_ptrs[0] = g_far_width_ptrs[1] = 0;
}

// Sizes are in paragraphs with the header counted: 20 bytes need 2 + 1 = 3. The segment used last
// is searched first, then the others from 0 up. The owner variable receives the address, or 0 on
// failure; in a page the owner is a handle and nothing is written through it.
FARPTR mem_far_alloc(FARPTR owner, uint32_t bytes) {
    if (bytes == 0 && !g_heapctx.in_page) {
        app_internal_error(21, nullptr);
        bytes = 1;
    }
    // A block of a handle may be empty; it still takes a paragraph of data.
    uint32_t n = (bytes ? bytes + 15 : 16) / 16 + 1;
    uint8_t *ovar = g_heapctx.in_page ? nullptr : far_host(owner, 4);
    if (n <= FAR_SEG_PARAS && g_heapctx.count > 0) {
        int first = g_heapctx.last < g_heapctx.count ? g_heapctx.last : 0;
        for (int k = 0; k <= g_heapctx.count; k++) {
            int si = k == 0 ? first : k - 1;
            if (k > 0 && si == first)
                continue;
            if (si >= g_heapctx.count)
                break;
            uint32_t start = si == g_heapctx.last ? g_heapctx.rover : 0;
            int32_t p = first_fit(si, start, n, bytes, owner);
            if (p < 0 && start != 0)
                p = first_fit(si, 0, n, bytes, owner);
            // The last try for a segment, after the searches from the rover and from the start. It
            // can move other blocks, so block addresses a caller copied out of their owner
            // variables may be stale after an allocation.
            if (p < 0) {
                mem_heap_compact(si);
                p = first_fit(si, 0, n, bytes, owner);
            }
            if (p >= 0) {
                g_heapctx.last = si;
                g_heapctx.rover = (uint16_t)p;
                const HEAPSEGREF &s = g_heapctx.seg[si];
                FARPTR addr = FAR_MAKE(s.sel, s.base_off + (uint32_t)p * 16 + 16);
                ovar = g_heapctx.in_page ? nullptr : far_host(owner, 4);
                if (ovar)
                    wr32(ovar, addr);
                return addr;
            }
        }
    }
    if (ovar)
        wr32(ovar, 0);
    return 0;
}

FARPTR mem_far_calloc(FARPTR owner, uint32_t bytes) {
    FARPTR b = mem_far_alloc(owner, bytes);
    if (b) {
        uint8_t *p = far_host(b, bytes ? bytes : 1);
        if (p)
            memset(p, 0, bytes ? bytes : 1);
    }
    return b;
}

// Works in place and does not move the block. A size that needs more paragraphs than the block has
// brings an alert, sets g_far_low_memory to 2 and returns the old byte size, with the block
// unchanged.
uint16_t mem_far_realloc(FARPTR block, uint32_t bytes) {
    int si = 0;
    uint8_t *h = block_header(block, &si);
    if (!h)
        return 0;
    uint32_t size = h_paras(h);
    uint32_t n = (bytes ? bytes + 15 : 16) / 16 + 1;
    if (n > size) {
        alert_msg(1, 3);
        g_far_low_memory = 2;
        return rd16(h + 4);
    }
    uint32_t rest = size - n;
    uint16_t flags = h_flags(h);
    if (rest >= 2) {
        // The tail becomes a free block and takes over FARBLK_MORE. If a free block lies behind
        // it, the two are joined at the next walk through merge_run.
        uint8_t *r = h + n * 16;
        memset(r, 0, 16);
        wr16(r, (uint16_t)(flags & FARBLK_MORE));
        wr16(r + 2, (uint16_t)rest);
        wr16(h, (uint16_t)(flags | FARBLK_MORE));
        wr16(h + 2, (uint16_t)n);
    }
    wr16(h + 4, (uint16_t)bytes);
    return (uint16_t)bytes;
}

// Drops the used bit and the lock count but keeps the size and FARBLK_MORE, so the chain stays
// whole. An address that block_header does not find is ignored.
void mem_far_free(FARPTR block) {
    uint8_t *h = block_header(block, nullptr);
    if (h)
        wr16(h, (uint16_t)(h_flags(h) & FARBLK_MORE));
}

uint16_t mem_far_size(FARPTR block) {
    uint8_t *h = block_header(block, nullptr);
    return h ? rd16(h + 4) : 0;
}

FARBLKHDR mem_far_header(FARPTR block) {
    FARBLKHDR r{};
    uint8_t *h = block_header(block, nullptr);
    if (h)
        memcpy(&r, h, sizeof r);
    return r;
}

// Takes the address of the variable, not of the block, and finds the block through it. Needed once
// a block's address has been copied to another variable, or compaction would check and rewrite the
// old one.
void mem_far_set_owner(FARPTR owner) {
    uint8_t *var = far_host(owner, 4);
    FARPTR block = var ? rd32(var) : 0;
    if (!block) {
        app_internal_error(2, nullptr);
        return;
    }
    uint8_t *h = block_header(block, nullptr);
    if (h)
        wr32(h + 12, owner);
}

void mem_far_lock_count(FARPTR block, int delta) {
    uint8_t *h = block_header(block, nullptr);
    if (!h)
        return;
    // The count is the high byte of the flags word. Compaction leaves a block in place while it is
    // not 0.
    int locks = h[1] + delta;
    if (locks < 0)
        locks = 0;
    if (locks > 255)
        locks = 255;
    h[1] = (uint8_t)locks;
}

// Slides unlocked blocks down over the free run before them. A free run of 4 at 0 before a used
// block of 6 at 4 becomes the block at 0 and the run at 6. The hole before a locked block remains.
void mem_heap_compact(int si) {
    if (si < 0 || si >= g_heapctx.count)
        return;
    HEAPSEGREF &s = g_heapctx.seg[si];
    uint8_t *base = seg_heap(s);
    if (!base)
        return;
    uint32_t p = 0;
    int32_t last_free = -1;
    uint16_t dummy_rover = 0;
    while (p < s.paras) {
        uint8_t *h = hdr_at(base, p);
        uint32_t size = h_paras(h);
        if (size == 0 || p + size > s.paras)
            break;
        if (h_flags(h) & FARBLK_USED) {
            if (!(h_flags(h) & FARBLK_MORE))
                break;
            p += size;
            continue;
        }
        bool more;
        uint32_t run = merge_run(s, base, p, &more, &dummy_rover, false);
        last_free = (int32_t)p;
        if (!more)
            break;
        uint32_t q = p + run;
        uint8_t *b = hdr_at(base, q);
        uint32_t bsize = h_paras(b);
        if (bsize == 0 || q + bsize > s.paras)
            break;
        if (b[1] != 0) {
            // locked: stays; the scan goes on behind it
            if (!(h_flags(b) & FARBLK_MORE))
                break;
            p = q + bsize;
            continue;
        }
        // Flags and owner are read before the move, which overwrites the old header when the block
        // is larger than the run.
        uint16_t bflags = h_flags(b);
        uint32_t owner = rd32(b + 12);
        memmove(h, b, bsize * 16);
        wr16(h, (uint16_t)(FARBLK_USED | FARBLK_MORE));
        // The free run now follows the moved block; it ends the segment when
        // the moved block did.
        uint8_t *r = hdr_at(base, p + bsize);
        memset(r, 0, 16);
        wr16(r, (uint16_t)(bflags & FARBLK_MORE));
        wr16(r + 2, (uint16_t)run);
        fix_owner(si, q, p, owner);
        base = seg_heap(s);
        if (!base)
            return;
        // Lands on the free run again, so the next pass joins it with free blocks behind it and
        // moves the following used block over the whole.
        p += bsize;
    }
    // The old rover may now point into the middle of a block, so it goes to the last free run
    // seen, or to 0 when there was none.
    if (last_free >= 0 && si == g_heapctx.last)
        g_heapctx.rover = (uint16_t)last_free;
    else if (si == g_heapctx.last)
        g_heapctx.rover = 0;
}

// Holds a test block of 4096 bytes, if one can be had, so the answer leaves that room out. The
// segments looked at are compacted, so unlocked blocks move during the call. The result excludes
// the header: 10 free paragraphs give 10 * 16 - 16 = 144 bytes.
uint16_t mem_far_largest_free(void) {
    FARPTR test = 0;
    uint8_t *tv = near_host(NEAR_FAR_SCRATCH, 4);
    FARPTR tvar = far_from_host(tv);
    test = mem_far_alloc(tvar, 8192);
    if (test)
        mem_far_realloc(test, 4096);
    uint32_t largest = 0;
    for (int si = 0; si < g_heapctx.count && largest < 4095; si++) {
        mem_heap_compact(si);
        HEAPSEGREF &s = g_heapctx.seg[si];
        uint8_t *base = seg_heap(s);
        if (!base)
            continue;
        uint32_t p = 0;
        while (p < s.paras) {
            uint8_t *h = hdr_at(base, p);
            uint32_t size = h_paras(h);
            if (size == 0 || p + size > s.paras)
                break;
            if (!(h_flags(h) & FARBLK_USED) && size > largest)
                largest = size;
            if (largest >= 4095 || !(h_flags(h) & FARBLK_MORE))
                break;
            p += size;
        }
    }
    if (test)
        mem_far_free(test);
    if (tv)
        wr32(tv, 0);
    if (largest >= FAR_SEG_PARAS)
        return 65520;
    return largest ? (uint16_t)(largest * 16 - 16) : 0;
}

uint32_t mem_far_free_paras(void) {
    // The segments' own heap, also while a handle page is entered.
    const HEAPCTX &c = entered_depth ? saved_ctx : g_heapctx;
    // Header paragraphs of free blocks are counted too and nothing is compacted, so the sum may be
    // spread over many small holes.
    uint32_t total = 0;
    for (int si = 0; si < c.count; si++) {
        const HEAPSEGREF &s = c.seg[si];
        uint8_t *base = seg_heap(s);
        if (!base)
            continue;
        uint32_t p = 0;
        while (p < s.paras) {
            const uint8_t *h = hdr_at(base, p);
            uint32_t size = h_paras(h);
            if (size == 0 || p + size > s.paras)
                break;
            if (!(h_flags(h) & FARBLK_USED))
                total += size;
            if (!(h_flags(h) & FARBLK_MORE))
                break;
            p += size;
        }
    }
    return total;
}

// Makes the free part of a page the current heap. The page is locked first so that its frame
// cannot pass to another page meanwhile; that lock is dropped here on failure and otherwise by
// mem_heap_leave_page.
int mem_heap_enter_page(uint16_t page) {
    if (entered_depth) {
        // One page at a time: entering another leaves the first.
        mem_heap_leave_page();
    }
    uint8_t *base = mem_map_lock(page, 1);
    if (!base)
        return 0;
    int f = mem_frame_of(page);
    // The page's kind value is also the number of paragraphs at its head that blocks must not use,
    // such as those of a handle table.
    uint16_t reserved = mem_page_used(page);
    if (f < 0 || reserved >= MEM_PAGE_PARAS) {
        mem_map_lock(page, -1);
        return 0;
    }
    saved_ctx = g_heapctx;
    entered_depth = 1;
    entered_page = page;
    g_heapctx = HEAPCTX{};
    g_heapctx.seg[0] = {(uint16_t)(SEL_FRAME0 + f), (uint16_t)(reserved * 16),
                        (uint16_t)(MEM_PAGE_PARAS - reserved)};
    g_heapctx.count = 1;
    g_heapctx.in_page = 1;
    g_heapctx.page = page;
    return 1;
}

// Handle changes are applied after the context is back and the page unlocked, because reaching an
// entry may map a table page. They run in order: a block moved from 22 to 18 and then to 15 needs
// 18 stored before the second check.
void mem_heap_leave_page(void) {
    if (!entered_depth)
        return;
    g_heapctx = saved_ctx;
    entered_depth = 0;
    mem_map_lock(entered_page, -1);
    std::vector<PENDINGFIX> fixes;
    fixes.swap(pending);
    for (const PENDINGFIX &f : fixes)
        mem_fix_handle_para(f.h, f.old_para, f.new_para);
}
