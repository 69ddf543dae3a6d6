// Paged memory: handles and their tables, logical and physical pages, the
// four page frames, expanded memory, the overflow file and the self-test.
#include "dos/dos.h"
#include "mem_internal.h"
#include "shell/lmalert.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LMWIN_MEM_STRICT
// Gives out handles for blocks that live in logical pages, and maps those pages into physical
// memory when they are touched, moving others to the swap file when memory is full. A handle leads
// to an entry in a table page, the entry to a page and paragraph, and mem_map_page brings that
// page into one of frames 1 to 3; frame 0 serves node pages. The far heap manages the blocks
// inside a page. mem_ems_init must run before mem_pages_init, and mem_overflow_open before a page
// can be swapped. A pointer into an unlocked page lasts until its frame is reused.
#define LMWIN_MEM_STRICT 0
#endif

MEMTEXTHOOKS g_mem_text_hooks;
MEMHANDLE g_mem_footnote_text;
int g_mem_text_changed;

namespace {

const int FRAME_NONE = -1;

// A window onto one page. While locks is not 0, mem_map_page does not give the frame to another
// page.
struct MEMFRAME {
    int next;      // next frame of the most-recently-used list (frames 1..3), -1 ends
    int32_t page;  // logical page held, -1 none
    uint8_t locks; // lock count
    int32_t phys;  // physical page mapped, -1 none (frame 0: -2 the work block)
};

// An earlier version of a block: kept is the handle that now owns the old content, key the handle
// whose content was replaced. A slot with kept 0 is empty.
struct KEPT {
    uint16_t age;
    MEMHANDLE kept;
    MEMHANDLE key;
};

struct MEMSTATE {
    bool ems_ready;
    bool pages_ready;
    bool strict;
    int ems; // expanded memory in use
    int ems_handle;
    uint16_t alloc_pages; // physical pages
    uint16_t page_count;  // logical pages
    uint16_t region_pages;
    uint8_t *phys;
    size_t phys_bytes;
    uint8_t *work_block;
    // Two maps in one array. The low 14 bits of entry i tell where logical page i is: a physical
    // page, swapped, or none. Bit 15 of entry i tells that physical page i is occupied, by
    // whichever logical page. A change to one part must keep the other: logical page 300 on
    // physical page 7 sets bit 15 of entry 7, not of entry 300.
    uint16_t *loc;
    uint16_t *freep;
    // For each run of 64 logical pages, at least the largest free count
    // among them: allocation passes over runs that cannot hold a block.
    uint16_t *free_bound;
    // Kind of each logical page, 0 when unused. The value doubles as the number of paragraphs
    // reserved at the page's head, so page_new places the first free block right after them.
    uint16_t *used;
    // For each handle table: its logical page (0 when there is none), its count of free entries
    // and the first handle of its free list. Table 0 is not used, so handle 0 can mean none.
    uint16_t tab_page[MEM_TABLES];
    uint16_t tab_free[MEM_TABLES];
    uint16_t tab_first[MEM_TABLES];
    MEMFRAME frame[4];
    int mru;
    // The handle looked up last and the address of its table. frame_assign clears it, since a
    // changed frame may be the one that held the table.
    MEMHANDLE cache_h;
    uint8_t *cache_table;
    uint16_t last_table;
    // The data page made last; searches for room or for an unused page start here and wrap round.
    uint16_t page_pos;
    uint16_t node_pages;
    KEPT kept[4];
    bool scratch;
    uint8_t *scratch_addr;
    // Locks held: where each locked block sits, so that unlocking needs no
    // mapping of the handle's table.
    struct HELD {
        MEMHANDLE h;
        uint16_t page, para, count;
    } held[64];
    int swap_fd;
    int swap_lock; // a Linux descriptor of the swap file, locked while the program runs
    char mem_path[300];
    char swap_path[300];
    uint8_t drive;
    uint8_t *ovbuf;
    bool space_checked;
    uint8_t iobuf[2048];
    uint32_t swap_writes;
    uint32_t swap_reads;
};

MEMSTATE M = [] {
    MEMSTATE m{};
    m.swap_fd = -1;
    m.swap_lock = -1;
    m.strict = LMWIN_MEM_STRICT != 0;
    return m;
}();

inline uint8_t *phys_ptr(uint32_t p) {
    return M.phys + (size_t)p * MEM_PAGE_BYTES;
}

// In strict mode physical pages outside the frames have no access rights, so using a pointer after
// its page has left its frame stops the program at that spot. A page that another frame still
// shows keeps its rights.
void protect(int32_t p, bool on) {
    if (!M.strict || p < 0 || p >= M.region_pages)
        return;
    for (int f = 0; f < 4; f++)
        if (M.frame[f].phys == p && !on)
            return; // still mapped elsewhere
    mprotect(phys_ptr((uint32_t)p), MEM_PAGE_BYTES, on ? PROT_READ | PROT_WRITE : PROT_NONE);
}

// Window-library mapping: physical page p into frame f; answers the frame's memory.
uint8_t *frame_assign(int f, int32_t p) {
    int32_t old = M.frame[f].phys;
    // Recorded before the old page is closed, because protect looks through the frames and would
    // otherwise find the old page still mapped by this one.
    M.frame[f].phys = p;
    if (old != p)
        protect(old, false);
    uint8_t *base = nullptr;
    uint32_t limit = MEM_PAGE_BYTES;
    if (p == -2) {
        base = M.work_block;
        limit = MEM_NODE_WORK_BYTES;
    } else if (p >= 0) {
        protect(p, true);
        base = phys_ptr((uint32_t)p);
    }
    seg_rebase((uint16_t)(SEL_FRAME0 + f), base, base ? limit : 0);
    M.cache_h = 0;
    return base;
}

uint8_t *frame_base(int f) {
    return seg_base((uint16_t)(SEL_FRAME0 + f));
}

// Adds up lock counts, not locked frames: two locks on one frame count as 2. Frame 0 is left out.
int data_locks() {
    return M.frame[1].locks + M.frame[2].locks + M.frame[3].locks;
}

bool page_in_frame(uint16_t lp) {
    for (int f = 0; f < 4; f++)
        if (M.frame[f].page == lp)
            return true;
    return false;
}

// Unlinks the frame from its place and puts it at the head, so the tail of the list is the frame
// unused for longest. Works for frames 1 to 3, which are linked by mem_ems_init.
void mru_to_front(int f) {
    if (M.mru == f)
        return;
    int prev = M.mru;
    while (prev >= 0 && M.frame[prev].next != f)
        prev = M.frame[prev].next;
    if (prev >= 0)
        M.frame[prev].next = M.frame[f].next;
    M.frame[f].next = M.mru;
    M.mru = f;
}

bool swap_io(uint16_t lp, uint8_t *mem, bool write);

// Gives logical page lp storage and maps it into frame f; false on failure
// (the frame then holds nothing).
bool bring_in(int f, uint16_t lp) {
    // A page already in physical memory just gets mapped. Otherwise a physical page is looked for
    // in three steps: the one with the page's own number, one that is unoccupied, and at last one
    // taken from another logical page.
    uint16_t where = M.loc[lp] & 0x3FFF;
    if (where < MEM_LOC_SWAPPED) {
        frame_assign(f, where);
        return true;
    }
    // Choose a physical page.
    uint16_t alloc = M.alloc_pages;
    int32_t p = -1;
    int32_t victim = -1;
    if (lp < alloc && !(M.loc[lp] & 0x8000) && (M.ems || lp >= 1))
        p = lp;
    for (uint16_t i = 2; p < 0 && i < alloc; i++)
        if (!(M.loc[i] & 0x8000) && M.used[i] != MEM_USED_NODE)
            p = i;
    if (p < 0) {
        // Takes the first page in number order that is in physical memory, is not a node page and
        // is in no frame; how recently it was used plays no part.
        for (uint16_t v = 0; v < M.page_count; v++) {
            uint16_t vp = M.loc[v] & 0x3FFF;
            if (vp >= 2 && vp < alloc && M.used[v] != MEM_USED_NODE && !page_in_frame(v) && M.used[v] != 0) {
                victim = v;
                p = vp;
                break;
            }
        }
    }
    if (p < 0) {
        frame_assign(f, -1);
        return false;
    }
    // Mapping the physical page first gives the address from which the old content is written out.
    // The victim's entry changes after the write has succeeded, so on failure its content is still
    // found in memory.
    uint8_t *mem = frame_assign(f, p);
    if (victim >= 0) {
        if (!swap_io((uint16_t)victim, mem, true)) {
            // The page given up stays where it was.
            frame_assign(f, -1);
            return false;
        }
        M.loc[victim] = (uint16_t)((M.loc[victim] & 0x8000) | MEM_LOC_SWAPPED);
    }
    // A page that was swapped is read back; a page without storage so far keeps whatever bytes are
    // there, and page_new clears them. If reading fails, the physical page is marked unoccupied
    // again and the page still counts as swapped.
    if (where == MEM_LOC_SWAPPED && !swap_io(lp, mem, false)) {
        M.loc[p] &= 0x7FFF;
        frame_assign(f, -1);
        return false;
    }
    M.loc[p] |= 0x8000;
    // Bit 15 is kept because it speaks of the physical page with the number lp, not of this
    // logical page.
    M.loc[lp] = (uint16_t)((M.loc[lp] & 0x8000) | (uint16_t)p);
    return true;
}

bool swap_io(uint16_t lp, uint8_t *mem, bool write) {
    if (M.swap_fd < 0) {
        app_internal_error(900, nullptr);
        return false;
    }
    if (write && !M.space_checked) {
        // Done once per opened file, at the first write. With 64 pages to the megabyte, 257 pages
        // ask for (257 + 63) / 64 = 5. Too little space brings an alert, but the write is still
        // tried.
        M.space_checked = true;
        M.drive &= 0x7F;
        uint32_t mb = (uint32_t)(M.page_count + 63) / 64;
        int64_t free_bytes = lmf_free_space(M.swap_path);
        if (free_bytes >= 0 && free_bytes < (int64_t)mb * 1024 * 1024) {
            char num[16];
            snprintf(num, sizeof num, "%u", mb);
            alert_msg_s(1, 1195, num);
        }
    }
    // A page has a fixed place in the file, its number times the page size, so no directory of the
    // file is needed. The data goes through iobuf in pieces of 2048 bytes.
    bool ok = lmf_seek(M.swap_fd, (int32_t)lp * (int32_t)MEM_PAGE_BYTES, 0) >= 0;
    for (uint32_t piece = 0; ok && piece < MEM_PAGE_BYTES; piece += sizeof M.iobuf) {
        if (write) {
            memcpy(M.iobuf, mem + piece, sizeof M.iobuf);
            ok = lmf_write(M.swap_fd, M.iobuf, sizeof M.iobuf) == (int32_t)sizeof M.iobuf;
        } else {
            ok = lmf_read(M.swap_fd, M.iobuf, sizeof M.iobuf) == (int32_t)sizeof M.iobuf;
            if (ok)
                memcpy(mem + piece, M.iobuf, sizeof M.iobuf);
        }
    }
    if (!ok) {
        app_internal_error(900, nullptr);
        return false;
    }
    if (write)
        M.swap_writes++;
    else
        M.swap_reads++;
    return true;
}

// Answers the address of a handle's entry inside its mapped table page. The address is good until
// the next call that may map a page, so fetch it again after such a call. The cached table serves
// repeated look-ups of the same handle.
uint8_t *entry_of(MEMHANDLE h) {
    if (M.cache_h == h && h && M.cache_table)
        return M.cache_table + MEM_H_SLOT(h) * sizeof(MEMENTRY);
    uint8_t *t = mem_map_table(h);
    return t ? t + MEM_H_SLOT(h) * sizeof(MEMENTRY) : nullptr;
}

// The byte offsets in an entry are 0 next, 2 previous, 4 type, 6 flags, 8 data paragraph and 10
// page. Handle 0 reads as 0 without an error.
uint16_t entry_word(MEMHANDLE h, int off) {
    if (!h)
        return 0;
    uint8_t *e = entry_of(h);
    if (!e) {
        app_internal_error(12, nullptr);
        return 0;
    }
    return rd16(e + off);
}

void set_entry_word(MEMHANDLE h, int off, uint16_t v) {
    if (!h)
        return;
    uint8_t *e = entry_of(h);
    if (!e) {
        app_internal_error(12, nullptr);
        return;
    }
    wr16(e + off, v);
}

// After a page's free count grew.
void free_grew(uint16_t lp) {
    // free_bound may be too high but must not be too low, or mem_h_alloc would pass over a run
    // that has room. So growth raises it at once, while shrinking leaves it.
    uint16_t &bound = M.free_bound[lp >> 6];
    if (M.freep[lp] > bound)
        bound = M.freep[lp];
}

bool page_valid(uint16_t lp) {
    return M.pages_ready && lp < M.page_count;
}

// Frees a block inside its page and keeps the page's free count.
void block_free(uint16_t page, uint16_t para) {
    if (!page_valid(page) || !mem_heap_enter_page(page))
        return;
    int f = mem_frame_of(page);
    FARPTR blk = FAR_MAKE(SEL_FRAME0 + f, para * 16u);
    uint16_t paras = mem_far_header(blk).paras;
    mem_far_free(blk);
    mem_heap_leave_page();
    // At least one paragraph of a page is reserved, so a count that reaches the full page shows
    // that the sums do not agree; the count is then left as it was.
    if ((uint32_t)M.freep[page] + paras >= MEM_PAGE_PARAS) {
        app_internal_error(5, nullptr);
        return;
    }
    M.freep[page] = (uint16_t)(M.freep[page] + paras);
    free_grew(page);
    // A data page has one reserved paragraph, so one paragraph less than the full page means no
    // block is left and the page can be given up.
    if (M.used[page] == MEM_USED_DATA && M.freep[page] == MEM_PAGE_PARAS - 1)
        mem_page_free(page);
}

// Makes a block of bytes in page lp for handle h; answers its data paragraph
// (0 when it cannot be made) and its size in paragraphs.
uint16_t block_make(uint16_t lp, uint32_t bytes, MEMHANDLE h, uint16_t *paras) {
    // Uses the far heap with the handle as owner, so compaction can find the entry to change.
    // Making room may move other blocks of the page; their entries are corrected in
    // mem_heap_leave_page. The new block's own position is still to be stored by the caller.
    if (!mem_heap_enter_page(lp))
        return 0;
    FARPTR blk = mem_far_alloc(FAR_MAKE(0, h), bytes);
    uint16_t para = 0;
    if (blk) {
        para = (uint16_t)(FAR_OFF(blk) / 16);
        *paras = mem_far_header(blk).paras;
        uint8_t *mem = far_host(blk, bytes);
        if (mem)
            memset(mem, 0, bytes);
    }
    mem_heap_leave_page();
    return para;
}

// Makes a data page (kind 0), the page of handle table slot (kind 1) or a node page for slot (kind
// 2). Node pages are not swapped out, so they are refused when too few physical pages would
// remain: with 128 physical pages, 122 node pages allow one more and 123 do not.
int32_t page_new(int kind, uint16_t slot) {
    if (kind == 2 && M.node_pages + 5 >= M.alloc_pages)
        return -1;
    int32_t lp = -1;
    for (uint32_t i = M.page_pos ? M.page_pos : 1; i < M.page_count; i++)
        if (M.used[i] == 0) {
            lp = (int32_t)i;
            break;
        }
    for (uint32_t i = 1; lp < 0 && i < M.page_count; i++)
        if (M.used[i] == 0)
            lp = (int32_t)i;
    if (lp < 0) {
        app_internal_error(9, nullptr);
        return -1;
    }
    uint8_t *mem;
    if (kind == 2) {
        M.frame[0].page = lp;
        if (!bring_in(0, (uint16_t)lp)) {
            M.frame[0].page = -1;
            return -1;
        }
        mem = frame_base(0);
    } else {
        // Marks the page in use first, so a data page does not get taken as a victim.
        M.used[lp] = kind == 1 ? MEM_USED_TABLE : MEM_USED_DATA;
        mem = mem_map_page((uint16_t)lp);
        if (!mem) {
            M.used[lp] = 0;
            return -1;
        }
    }
    memset(mem, 0, MEM_PAGE_BYTES);
    uint16_t used = kind == 1 ? MEM_USED_TABLE : kind == 2 ? MEM_USED_NODE : MEM_USED_DATA;
    if (kind == 1) {
        // Chains the entries into a free list in both directions: entry 0 leads to 1, entry 1 back
        // to 0 and on to 2, and the last one leads to 0, the end.
        for (uint32_t i = 0; i < MEM_TABLE_SLOTS; i++) {
            uint8_t *e = mem + i * sizeof(MEMENTRY);
            wr16(e, i + 1 < MEM_TABLE_SLOTS ? MEM_H_MAKE(slot, i + 1) : 0);
            wr16(e + 2, i > 0 ? MEM_H_MAKE(slot, i - 1) : 0);
        }
        M.tab_page[slot] = (uint16_t)lp;
        M.tab_free[slot] = MEM_TABLE_SLOTS;
        M.tab_first[slot] = MEM_H_MAKE(slot, 0);
    }
    M.used[lp] = used;
    M.freep[lp] = (uint16_t)(MEM_PAGE_PARAS - used);
    free_grew((uint16_t)lp);
    if (M.freep[lp]) {
        // The rest of the page starts as one free block, which is what mem_heap_enter_page expects
        // to find behind the reserved paragraphs.
        uint8_t *h = mem + used * 16u;
        wr16(h, 0);
        wr16(h + 2, M.freep[lp]);
    }
    if (kind == 2) {
        M.node_pages++;
        mem_node_slot_init(slot, M.loc[lp] & 0x3FFF, MEM_PAGE_BYTES);
    }
    if (kind == 0)
        M.page_pos = (uint16_t)lp;
    return lp;
}

// Runs when the last entry of a table has become free. Blocks of other tables' handles may share
// the page, so it can be given up only if its free paragraphs and the table make up the whole
// page.
void table_page_done(uint16_t t) {
    uint16_t lp = M.tab_page[t];
    M.tab_page[t] = 0;
    M.tab_free[t] = 0;
    M.tab_first[t] = 0;
    M.cache_h = 0;
    if (M.freep[lp] + MEM_TABLE_PARAS < MEM_PAGE_PARAS) {
        // Blocks still live in the page: it becomes a data page.
        uint8_t *mem = mem_map_page(lp);
        if (!mem)
            return;
        // The table's space turns into a free block at paragraph 1, with paragraph 0 staying
        // reserved as in other data pages. Its size of MEM_TABLE_PARAS - 1 leads exactly to the
        // header that used to be first, so FARBLK_MORE must be set.
        uint8_t *h = mem + 16;
        memset(h, 0, 16);
        wr16(h, FARBLK_MORE);
        wr16(h + 2, MEM_TABLE_PARAS - 1);
        M.used[lp] = MEM_USED_DATA;
        M.freep[lp] = (uint16_t)(M.freep[lp] + MEM_TABLE_PARAS - 1);
        free_grew(lp);
    } else {
        mem_page_free(lp);
    }
}

// A freed handle may be given out again, so a slot that still named it would later free someone
// else's block.
void kept_drop(MEMHANDLE h) {
    for (KEPT &k : M.kept)
        if (k.kept == h)
            k = KEPT{};
}

} // namespace

// ---- Set-up ----

void mem_set_strict(int on) {
    M.strict = on != 0;
}

int mem_ems_init(int ems_request, uint16_t stored_setting) {
    (void)stored_setting; // the presence check of the window library takes it
    if (M.ems_ready)
        mem_shutdown();
    int want = ems_request == 0 ? MEM_MAX_EMS_PAGES : ems_request;
    M.ems = 0;
    M.ems_handle = -1;
    uint16_t region = 128;
    // More than 8 pages count as expanded memory. A request of 0 asks for MEM_MAX_EMS_PAGES; a
    // negative one, or one from 1 to 8, gives 128 pages without it.
    if (ems_request >= 0 && want > 8) {
        if (want > MEM_MAX_EMS_PAGES)
            want = MEM_MAX_EMS_PAGES;
        M.ems = 1;
        M.ems_handle = 1;
        region = (uint16_t)want;
    }
    M.region_pages = region;
    M.phys_bytes = (size_t)region * MEM_PAGE_BYTES;
    void *m = mmap(nullptr, M.phys_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (m == MAP_FAILED) {
        M.phys = nullptr;
        return 1;
    }
    M.phys = (uint8_t *)m;
    M.alloc_pages = region;
    if (M.ems) {
        // At least 256 logical pages, more when the region or the request is larger. A request of
        // 1000 that exceeds the region becomes 1024, the next multiple of 64.
        uint32_t count = M.alloc_pages > 256 ? M.alloc_pages : 256;
        if (ems_request > 0 && (uint32_t)ems_request > count)
            count = ((uint32_t)ems_request + 63) / 64 * 64;
        count = (count + 15) / 16 * 16;
        M.page_count = (uint16_t)count;
    } else {
        M.page_count = 128;
    }
    // Links frames 1, 2 and 3 in that order and leaves frame 0 out of the list, so that
    // mem_map_page does not choose it.
    for (int f = 0; f < 4; f++)
        M.frame[f] = MEMFRAME{f >= 1 && f < 3 ? f + 1 : -1, -1, 0, -1};
    M.mru = 1;
    M.ems_ready = true;
    return 0;
}

int mem_pages_init(void) {
    if (!M.ems_ready)
        return 1;
    uint32_t n = M.page_count;
    M.loc = (uint16_t *)calloc(n, sizeof(uint16_t));
    M.freep = (uint16_t *)calloc(n, sizeof(uint16_t));
    M.free_bound = (uint16_t *)calloc(n / 64 + 1, sizeof(uint16_t));
    M.used = (uint16_t *)calloc(n, sizeof(uint16_t));
    M.work_block = M.ems ? nullptr : (uint8_t *)calloc(1, MEM_NODE_WORK_BYTES);
    // Whatever was allocated before a failure stays in M, where mem_shutdown frees it.
    if (!M.loc || !M.freep || !M.free_bound || !M.used || (!M.ems && !M.work_block) || !mem_tables_init())
        return 1;
    for (uint32_t i = 0; i < n; i++)
        M.loc[i] = MEM_LOC_NONE;
    // No page is in a frame yet, so the whole region is closed; frame_assign opens a page when it
    // maps it.
    if (M.strict)
        mprotect(M.phys, M.phys_bytes, PROT_NONE);
    M.page_pos = 1;
    M.last_table = 1;
    M.pages_ready = true;
    if (M.ems) {
        // Node slots 1 and 2: logical pages 0 and 1 on physical pages 0 and 1.
        for (uint16_t i = 0; i < 2; i++) {
            // Marks physical page i as occupied and logical page i as sitting on it, both in one
            // entry: entry 1 becomes 0x8001.
            M.loc[i] = (uint16_t)(0x8000 | i);
            M.used[i] = MEM_USED_NODE;
            M.freep[i] = 0;
            M.node_pages++;
        }
        mem_node_slot_init(2, 1, MEM_PAGE_BYTES);
        mem_node_slot_init(1, 0, MEM_PAGE_BYTES);
    } else {
        mem_node_slot_init(1, 0, MEM_NODE_WORK_BYTES);
    }
    return 0;
}

// ---- The overflow files ----
//
// The swap file is locked (flock) for as long as the program holds it, so a
// start tells the swap files of running programs from those that a program
// which ended without closing them left behind: those are removed. On
// SIGTERM, SIGINT and SIGHUP both files are removed before the program ends.

namespace {

// The Linux paths of the two files, for the signal handler.
char g_overflow_linux[2][PATH_MAX];
struct sigaction g_overflow_saved[3];
bool g_overflow_handlers = false;
const int k_overflow_signals[3] = {SIGTERM, SIGINT, SIGHUP};

// Does no more than unlink and raise, both allowed in a signal handler; that is why the Linux
// paths are worked out beforehand. The raised signal is blocked until the handler returns and then
// takes its default action.
void overflow_on_signal(int sig) {
    for (char *path : g_overflow_linux)
        if (path[0])
            unlink(path);
    // SA_RESETHAND has given back the default action: the program ends by
    // the signal as it would have.
    raise(sig);
}

// The guard keeps a second call with the same value from saving this program's own handler as the
// earlier one, which would then be restored in place of the real one.
void overflow_handlers(bool on) {
    if (on == g_overflow_handlers)
        return;
    for (int i = 0; i < 3; i++) {
        if (on) {
            struct sigaction sa = {};
            sa.sa_handler = overflow_on_signal;
            sa.sa_flags = SA_RESETHAND;
            sigemptyset(&sa.sa_mask);
            // Reads the present action without changing it, so that a signal the program was
            // started to ignore stays ignored.
            sigaction(k_overflow_signals[i], nullptr, &g_overflow_saved[i]);
            if (g_overflow_saved[i].sa_handler != SIG_IGN) // as under nohup
                sigaction(k_overflow_signals[i], &sa, nullptr);
        } else {
            sigaction(k_overflow_signals[i], &g_overflow_saved[i], nullptr);
        }
    }
    g_overflow_handlers = on;
}

void linux_path_of(const char *dos, char *out) {
    if (dos_to_linux(dos, 0, out, PATH_MAX) != DOSERR_NONE)
        out[0] = 0;
}

// The swap file's names in the order they are tried: the extension ".EMS",
// then its last character replaced by 0..9 and A..Z, then the one before
// it, for at most three positions. dot points at the "." of name.
bool swap_name(char *dot, int n) {
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (n < 0 || n > 3 * 36)
        return false;
    strcpy(dot, ".EMS");
    if (n == 0)
        return true;
    // The first 36 steps change the third letter, the next 36 the second, the last 36 the first: n
    // = 1 gives ".EM0", 36 gives ".EMZ", 37 gives ".E0Z" and 108 gives ".ZZZ".
    n--;
    int pos = 3 - n / 36;
    for (int later = pos + 1; later <= 3; later++)
        dot[later] = 'Z'; // where the positions after it ended
    dot[pos] = alphabet[n % 36];
    return true;
}

// Locks the swap file at a Linux path: -1 when another program holds it.
int swap_lock_take(const char *linux_path, bool make) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and without O_TRUNC an
    // existing file keeps its content until the lock is held. Closing the returned descriptor
    // gives the lock up.
    int fd = open(linux_path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | (make ? O_CREAT : 0), 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes the swap files that no running program holds.
void swap_remove_stale(char *swap_path, char *dot) {
    // Goes through all 109 names and leaves the last one in swap_path, so the caller has to build
    // its name anew.
    for (int n = 0; swap_name(dot, n); n++) {
        char linux_path[PATH_MAX];
        linux_path_of(swap_path, linux_path);
        struct stat st;
        if (!linux_path[0] || lstat(linux_path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        int fd = swap_lock_take(linux_path, false);
        if (fd >= 0) {
            // The name is removed while the lock is still held; closing first would let another
            // program lock the file just before it disappears.
            unlink(linux_path);
            close(fd);
        }
    }
}

} // namespace

int mem_overflow_open(const char *path) {
    // Answers 0 on success and 3 on failure. The length test counts the closing zero, so the path
    // fits mem_path whole.
    if (!path || !*path || strlen(path) + 1 > sizeof M.mem_path) {
        alert_msg(1, 148);
        return 3;
    }
    snprintf(M.mem_path, sizeof M.mem_path, "%s", path);
    int fd = lmf_create(M.mem_path);
    if (fd < 0) {
        alert_msg(1, 148);
        return 3;
    }
    lmf_close(fd);
    M.ovbuf = (uint8_t *)malloc(8192);
    if (!M.ovbuf) {
        lmf_delete(M.mem_path);
        alert_msg(1, 18);
        return 3;
    }
    memset(M.ovbuf, 255, 8192);
    snprintf(M.swap_path, sizeof M.swap_path, "%s", M.mem_path);
    char *dot = strrchr(M.swap_path, '.');
    char *name = strrchr(M.swap_path, '\\');
    if (!name)
        name = strchr(M.swap_path, ':');
    // A dot before the last separator belongs to a directory: "C:\A.B\FILE" has no extension, so
    // the new one is put at the end.
    if (!dot || (name && dot < name))
        dot = M.swap_path + strlen(M.swap_path);
    // Five bytes are needed from dot on: ".EMS" and the closing zero.
    if ((size_t)(dot - M.swap_path) + 5 > sizeof M.swap_path) {
        lmf_delete(M.mem_path);
        alert_msg(1, 148);
        return 3;
    }
    swap_remove_stale(M.swap_path, dot);
    fd = -1;
    int lock = -1;
    for (int n = 0; fd < 0 && swap_name(dot, n); n++) {
        char linux_path[PATH_MAX];
        linux_path_of(M.swap_path, linux_path);
        // The lock comes before lmf_create, so a file held by another running program is passed
        // over without being opened for writing through the DOS layer.
        lock = linux_path[0] ? swap_lock_take(linux_path, true) : -1;
        if (lock < 0)
            continue; // not to be made, or another program's
        fd = lmf_create(M.swap_path);
        if (fd < 0) {
            close(lock);
            lock = -1;
        }
    }
    if (fd < 0) {
        free(M.ovbuf);
        M.ovbuf = nullptr;
        lmf_delete(M.mem_path);
        alert_msg(1, 148);
        return 3;
    }
    M.swap_fd = fd;
    M.swap_lock = lock;
    // The paths are stored before the handlers go in, so a signal that arrives right after finds
    // both names ready.
    linux_path_of(M.mem_path, g_overflow_linux[0]);
    linux_path_of(M.swap_path, g_overflow_linux[1]);
    overflow_handlers(true);
    uint8_t letter = (uint8_t)((path[0] && path[1] == ':') ? path[0] : 'A' + dos_get_drive());
    if (letter >= 'a' && letter <= 'z')
        letter = (uint8_t)(letter - 32);
    // Drive number with A as 1, so C gives 3; the top bit makes it 0x83 until swap_io clears it at
    // its first write.
    M.drive = (uint8_t)((letter - 64) | 0x80);
    M.space_checked = false;
    return 0;
}

void mem_overflow_close(void) {
    // The handlers go first, so that a signal cannot act on the names while they are cleared. The
    // swap file is deleted before its lock is given up. Calling this with nothing open does no
    // harm to either file.
    overflow_handlers(false);
    g_overflow_linux[0][0] = g_overflow_linux[1][0] = 0;
    if (M.swap_fd >= 0) {
        lmf_close(M.swap_fd);
        M.swap_fd = -1;
        lmf_delete(M.swap_path);
    }
    if (M.swap_lock >= 0) {
        close(M.swap_lock);
        M.swap_lock = -1;
    }
    if (M.mem_path[0])
        lmf_delete(M.mem_path);
    M.mem_path[0] = 0;
    M.swap_path[0] = 0;
    free(M.ovbuf);
    M.ovbuf = nullptr;
}

// Closes the files and resets the far heap while M still holds what they need, then clears M. The
// strict setting is carried over to the next start. Pointers into pages and far segments are dead
// afterwards.
void mem_shutdown(void) {
    mem_overflow_close();
    mem_far_reset();
    mem_tables_reset();
    for (int f = 0; f < 4; f++)
        seg_rebase((uint16_t)(SEL_FRAME0 + f), nullptr, 0);
    if (M.phys)
        munmap(M.phys, M.phys_bytes);
    free(M.loc);
    free(M.freep);
    free(M.free_bound);
    free(M.used);
    free(M.work_block);
    bool strict = M.strict;
    M = MEMSTATE{};
    M.swap_fd = -1;
    M.strict = strict;
    g_mem_footnote_text = 0;
    g_mem_text_changed = 0;
}

// ---- Frames and pages ----

int mem_frame_of(uint16_t page) {
    for (int f = 0; f < 4; f++)
        if (M.frame[f].page == page)
            return f;
    return -1;
}

int mem_ems_active(void) {
    return M.ems;
}

// Without expanded memory the argument is not used and the work block is mapped. With it, frame 0
// also records the logical page behind the physical one, so that mem_frame_of can find it.
uint8_t *mem_frame0_map(uint16_t physical) {
    // A node page stays where it is, so the logical page frame 0 already
    // holds answers without a search when it is the same physical page.
    int32_t held = M.frame[0].page;
    if (M.ems && held >= 0 && held < M.page_count && M.used[held] == MEM_USED_NODE &&
        (M.loc[held] & 0x3FFF) == physical)
        return frame_assign(0, (int32_t)physical);
    M.frame[0].page = -1;
    for (uint16_t lp = 0; M.ems && lp < M.page_count; lp++)
        if (M.used[lp] == MEM_USED_NODE && (M.loc[lp] & 0x3FFF) == physical) {
            M.frame[0].page = lp;
            break;
        }
    return frame_assign(0, M.ems ? (int32_t)physical : -2);
}

// Brings a page into one of frames 1 to 3 and moves that frame to the front of the list. The
// address can be lost at the next mapping of another page unless the page is locked, so use
// mem_map_lock when two pages are needed together.
uint8_t *mem_map_page(uint16_t page) {
    if (!M.pages_ready)
        return nullptr;
    if (page >= M.page_count) {
        app_internal_error(6, nullptr);
        return nullptr;
    }
    int f = -1;
    for (int i = M.mru; i >= 0; i = M.frame[i].next)
        if (M.frame[i].page == page) {
            f = i;
            break;
        }
    if (f < 0) {
        // Three locks are reported, but the search goes on: they may all sit on one frame, which
        // leaves the others free for use.
        if (data_locks() >= 3)
            app_internal_error(82, nullptr);
        for (int i = M.mru; i >= 0; i = M.frame[i].next)
            if (M.frame[i].locks == 0)
                f = i; // the last unlocked one is the least recently used
        if (f < 0) {
            app_internal_error(6, nullptr);
            return nullptr;
        }
        // Naming the new page first takes the old one out of page_in_frame, so bring_in may choose
        // the old page as the one to write out.
        M.frame[f].page = page;
        if (!bring_in(f, page)) {
            M.frame[f].page = -1;
            return nullptr;
        }
    }
    mru_to_front(f);
    return frame_base(f);
}

// Maps the page for an unlock as well; a locked page is still in its frame, so that costs no
// swapping. The count is held within 0 to 255.
uint8_t *mem_map_lock(uint16_t page, int delta) {
    uint8_t *base = mem_map_page(page);
    if (!base)
        return nullptr;
    int f = mem_frame_of(page);
    int locks = M.frame[f].locks + delta;
    M.frame[f].locks = (uint8_t)(locks < 0 ? 0 : locks > 255 ? 255 : locks);
    return base;
}

uint8_t *mem_map_table(MEMHANDLE h) {
    uint16_t t = MEM_H_TABLE(h);
    if (!h || t == 0 || t >= MEM_TABLES || !M.tab_page[t])
        return nullptr;
    uint8_t *base = mem_map_page(M.tab_page[t]);
    if (!base)
        return nullptr;
    // Set after the mapping, because frame_assign clears the cache when the table had to be
    // brought in.
    M.cache_h = h;
    M.cache_table = base;
    return base;
}

uint8_t *mem_page_new(int kind, uint16_t slot) {
    int32_t lp = page_new(kind, slot);
    if (lp < 0)
        return nullptr;
    return kind == 2 ? frame_base(0) : mem_map_page((uint16_t)lp);
}

// A data page must be empty, or error 11 is reported and nothing happens; table and node pages are
// given up whatever they hold. A page that is already unused is ignored.
void mem_page_free(uint16_t page) {
    if (!page_valid(page) || M.used[page] == 0)
        return;
    uint16_t used = M.used[page];
    bool empty = used == MEM_USED_DATA && M.freep[page] == MEM_PAGE_PARAS - 1;
    if (!empty && used != MEM_USED_TABLE && used != MEM_USED_NODE) {
        app_internal_error(11, nullptr);
        return;
    }
    for (int f = 0; f < 4; f++)
        if (M.frame[f].page == page) {
            M.frame[f].page = -1;
            M.frame[f].locks = 0;
            frame_assign(f, -1);
        }
    // Two entries change: the one of the physical page loses bit 15, and the one of this page
    // becomes none but keeps its own bit 15. With page 9 on physical page 4, entry 4 loses the bit
    // and entry 9 loses the 4.
    uint16_t where = M.loc[page] & 0x3FFF;
    if (where < MEM_LOC_SWAPPED)
        M.loc[where] &= 0x7FFF;
    M.loc[page] = (uint16_t)((M.loc[page] & 0x8000) | MEM_LOC_NONE);
    if (used == MEM_USED_NODE && M.node_pages)
        M.node_pages--;
    M.used[page] = 0;
    M.freep[page] = 0;
    M.cache_h = 0;
}

// Finds the logical page that sits on the given physical page and frees it; when there is none,
// nothing happens.
void mem_page_release(uint16_t physical) {
    for (uint16_t lp = 0; M.pages_ready && lp < M.page_count; lp++)
        if (M.used[lp] && (M.loc[lp] & 0x3FFF) == physical) {
            mem_page_free(lp);
            return;
        }
}

void mem_info(MEMINFO *out) {
    MEMINFO r{};
    r.ems = M.ems;
    r.alloc_pages = M.alloc_pages;
    r.page_count = M.page_count;
    for (uint16_t lp = 0; M.pages_ready && lp < M.page_count; lp++) {
        if (M.used[lp])
            r.pages_in_use++;
        if ((M.loc[lp] & 0x3FFF) == MEM_LOC_SWAPPED)
            r.pages_swapped++;
    }
    for (int f = 0; f < 4; f++) {
        // An empty frame's -1 comes out as 0xFFFF.
        r.frame_page[f] = (uint16_t)M.frame[f].page;
        r.frame_locks[f] = M.frame[f].locks;
    }
    r.swap_writes = M.swap_writes;
    r.swap_reads = M.swap_reads;
    *out = r;
}

uint16_t mem_page_location(uint16_t page) {
    return page_valid(page) ? M.loc[page] : 0;
}
uint16_t mem_page_free_paras(uint16_t page) {
    return page_valid(page) ? M.freep[page] : 0;
}
uint16_t mem_page_used(uint16_t page) {
    return page_valid(page) ? M.used[page] : 0;
}
uint16_t mem_table_free(uint16_t table) {
    return table < MEM_TABLES ? M.tab_free[table] : 0;
}

// ---- Handles ----

MEMHANDLE mem_h_new(void) {
    if (!M.pages_ready)
        return 0;
    // Starts with the table that served last and goes round the others, skipping 0: with 8 as
    // MEM_TABLES and a start of 3 the order is 3, 4, 5, 6, 7, 1, 2. The first number without a
    // page is remembered and gets a new table if no existing one has room.
    uint16_t start = M.last_table >= 1 && M.last_table < MEM_TABLES ? M.last_table : 1;
    uint16_t found = 0, missing = 0;
    for (uint16_t i = 0; i < MEM_TABLES - 1; i++) {
        uint16_t t = (uint16_t)(1 + (start - 1 + i) % (MEM_TABLES - 1));
        if (M.tab_page[t] && M.tab_free[t]) {
            found = t;
            break;
        }
        if (!M.tab_page[t] && !missing)
            missing = t;
    }
    if (!found) {
        if (!missing || page_new(1, missing) < 0)
            return 0;
        found = missing;
    }
    MEMHANDLE h = M.tab_first[found];
    uint8_t *e = entry_of(h);
    if (!e) {
        app_internal_error(12, nullptr);
        return 0;
    }
    // The link to the next free entry is saved before the entry is cleared for its new use.
    MEMHANDLE next = rd16(e);
    memset(e, 0, sizeof(MEMENTRY));
    if (next)
        set_entry_word(next, 2, 0);
    M.tab_first[found] = next;
    if (M.tab_free[found] == 0)
        app_internal_error(13, nullptr);
    else
        M.tab_free[found]--;
    M.last_table = found;
    return h;
}

MEMHANDLE mem_h_alloc(uint16_t type, uint32_t bytes) {
    // In scratch mode a handle gets a type but no block; mem_lock and mem_h_addr answer the
    // scratch address for it.
    if (M.scratch) {
        MEMHANDLE h = mem_h_new();
        mem_h_set_type(h, type);
        return h;
    }
    uint32_t n = (bytes ? bytes + 15 : 16) / 16 + 1;
    // A block must fit into one page beside the reserved paragraph, and the byte size must fit the
    // 16 bits its header has for it.
    if (n >= MEM_PAGE_PARAS - 1 || bytes > 0xFFFF)
        return 0;
    // The handle comes before the block because the block's header names it as owner. If no block
    // can be made, the handle is given back below.
    MEMHANDLE h = mem_h_new();
    if (!h)
        return 0;
    mem_h_set_type(h, type);
    uint16_t para = 0, paras = 0;
    int32_t lp = -1;
    // Every page once, from the page last made, wrapping round; a run of
    // 64 pages whose bound shows no room is passed over whole, and a run
    // looked through whole without success gets its true bound.
    auto scan = [&](uint32_t from, uint32_t to) {
        for (uint32_t p = from; p < to && !para;) {
            uint32_t run = p >> 6, end = (run + 1) << 6 < to ? (run + 1) << 6 : to;
            bool whole = (p & 63) == 0 && end - p == 64;
            if (whole && M.free_bound[run] <= n) {
                p = end;
                continue;
            }
            uint16_t most = 0;
            for (; p < end && !para; p++) {
                if (M.freep[p] > most)
                    most = M.freep[p];
                // Asks for more than n, which covers the paragraph of slack that split_block may
                // add. A page can pass this test and still fail, when locked blocks keep its holes
                // apart; the scan then goes on. Testing the count first saves mapping pages
                // without room.
                if (M.freep[p] > n && (M.used[p] == MEM_USED_DATA || M.used[p] == MEM_USED_TABLE)) {
                    para = block_make((uint16_t)p, bytes, h, &paras);
                    lp = (int32_t)p;
                }
            }
            if (whole && !para)
                M.free_bound[run] = most;
        }
    };
    const uint32_t count = M.page_count;
    const uint32_t start = count ? M.page_pos % count : 0;
    scan(start, count);
    scan(0, start);
    if (!para) {
        lp = page_new(0, 0);
        if (lp >= 0)
            para = block_make((uint16_t)lp, bytes, h, &paras);
    }
    if (!para) {
        mem_h_free(h);
        return 0;
    }
    // Subtracts the size the block really got, which may be n + 1; block_free adds the same figure
    // back from the header.
    if (paras > M.freep[lp]) {
        app_internal_error(3, nullptr);
        M.freep[lp] = 0;
    } else {
        M.freep[lp] = (uint16_t)(M.freep[lp] - paras);
    }
    mem_h_set_pos(h, para, (uint16_t)lp);
    return h;
}

// Gives back the block, then puts the entry at the head of its table's free list, so it is the
// next one given out from that table. Slots and lock records that name the handle are cleared
// first. Handle 0 and handles without a table are ignored.
void mem_h_free(MEMHANDLE h) {
    uint16_t t = MEM_H_TABLE(h);
    if (!h || t == 0 || t >= MEM_TABLES || !M.tab_page[t])
        return;
    kept_drop(h);
    for (MEMSTATE::HELD &x : M.held)
        if (x.h == h)
            x = MEMSTATE::HELD{};
    uint16_t para = entry_word(h, 8), page = entry_word(h, 10);
    if (para && !M.scratch)
        block_free(page, para);
    if (!M.tab_page[t])
        return;
    // Looked up after block_free, which may have mapped other pages and made an earlier entry
    // address stale.
    uint8_t *e = entry_of(h);
    if (!e) {
        app_internal_error(12, nullptr);
        return;
    }
    MEMHANDLE head = M.tab_first[t];
    memset(e, 0, sizeof(MEMENTRY));
    wr16(e, head);
    if (head)
        set_entry_word(head, 2, h);
    M.tab_first[t] = h;
    if (M.tab_free[t] >= MEM_TABLE_SLOTS) {
        app_internal_error(14, nullptr);
        return;
    }
    M.tab_free[t]++;
    if (M.tab_free[t] == MEM_TABLE_SLOTS)
        table_page_done(t);
}

// Counts a lock twice: on the frame, so the page stays mapped, and in the block's header, so
// compaction does not move the block. Lock and unlock calls must therefore pair up. Answers the
// data address, or null for handle 0 or a handle without a block.
uint8_t *mem_lock(MEMHANDLE h, int lock) {
    if (M.scratch)
        return M.scratch_addr;
    if (!h)
        return nullptr;
    MEMSTATE::HELD *held = nullptr;
    for (MEMSTATE::HELD &x : M.held)
        if (x.h == h && x.count)
            held = &x;
    uint16_t para, page;
    // The recorded position is still right, since a locked block does not move. Reading the entry
    // instead could need a frame for the table page while the others are locked.
    if (!lock && held) {
        para = held->para;
        page = held->page;
        if (--held->count == 0)
            held->h = 0;
    } else {
        uint8_t *e = entry_of(h);
        if (!e) {
            app_internal_error(12, nullptr);
            return nullptr;
        }
        para = rd16(e + 8);
        page = rd16(e + 10);
    }
    if (!para) {
        app_internal_error(150, nullptr);
        app_internal_error(15, nullptr);
        return nullptr;
    }
    uint8_t *base = mem_map_lock(page, lock ? 1 : -1);
    if (!base) {
        app_internal_error(7, nullptr);
        return nullptr;
    }
    int f = mem_frame_of(page);
    if (lock) {
        // Reported when the locks on frames 1 to 3 add up to exactly 3; the lock is still made.
        if (f >= 1 && data_locks() == 3)
            app_internal_error(83, nullptr);
        if (M.frame[f].locks > 16)
            app_internal_error(8, nullptr);
    }
    if (lock) {
        if (held) {
            held->count++;
        } else {
            // When the 64 records are full the lock is made without one, and its unlock reads the
            // position from the entry.
            for (MEMSTATE::HELD &x : M.held)
                if (!x.count) {
                    x = MEMSTATE::HELD{h, page, para, 1};
                    break;
                }
        }
    }
    uint8_t *hdr = base + (uint32_t)para * 16 - 16;
    int locks = hdr[1] + (lock ? 1 : -1);
    hdr[1] = (uint8_t)(locks < 0 ? 0 : locks > 255 ? 255 : locks);
    return base + (uint32_t)para * 16;
}

// Gives the address without a lock: it holds until the frame is reused or the block is moved by a
// compaction in its page.
uint8_t *mem_h_addr(MEMHANDLE h) {
    if (M.scratch)
        return M.scratch_addr;
    uint16_t para = entry_word(h, 8), page = entry_word(h, 10);
    if (!para)
        return nullptr;
    uint8_t *base = mem_map_page(page);
    if (!base) {
        app_internal_error(151, nullptr);
        return nullptr;
    }
    return base + (uint32_t)para * 16;
}

uint16_t mem_h_size(MEMHANDLE h) {
    if (M.scratch)
        return 0;
    uint8_t *p = mem_h_addr(h);
    return p ? rd16(p - 16 + 4) : 0;
}

// A negative size frees the block but keeps the handle, with position 0. Otherwise the block can
// shrink, or grow within the paragraphs it has; more than that is refused by mem_far_realloc.
// Going from 100 to 20 bytes takes it from 8 paragraphs to 3, and the page gains 5.
void mem_h_resize(MEMHANDLE h, int32_t bytes) {
    uint16_t para = entry_word(h, 8), page = entry_word(h, 10);
    if (!para || M.scratch)
        return;
    if (bytes < 0) {
        block_free(page, para);
        mem_h_set_pos(h, 0, 0);
        return;
    }
    if (!mem_heap_enter_page(page)) {
        app_internal_error(4, nullptr);
        return;
    }
    int f = mem_frame_of(page);
    FARPTR blk = FAR_MAKE(SEL_FRAME0 + f, para * 16u);
    uint16_t before = mem_far_header(blk).paras;
    mem_far_realloc(blk, (uint32_t)bytes);
    uint16_t after = mem_far_header(blk).paras;
    mem_heap_leave_page();
    if (after < before) {
        M.freep[page] = (uint16_t)(M.freep[page] + (before - after));
        free_grew(page);
    }
}

namespace {

// Builds the changed text in a new block and then swaps the two blocks under their handles, so h
// stays valid and a failure before the swap leaves its text as it was. bytes is read after pages
// have been mapped, so it must not point into an unlocked page.
int replace_stretch(MEMHANDLE h, uint16_t offset, uint16_t cut, const uint8_t *bytes, uint16_t count) {
    uint16_t size = mem_h_size(h);
    if (!mem_h_addr(h) || offset > size || cut > size - offset)
        return 0;
    uint32_t new_size = (uint32_t)size - cut + count;
    if (new_size > 0xFFFF)
        return 0;
    MEMHANDLE b = mem_h_alloc(mem_h_type(h), new_size);
    if (!b)
        return 0;
    mem_h_set_flags(b, mem_h_flags(h));
    // One block mapped at a time: a caller (the composer formatting an item
    // of the block) may hold data pages of its own.
    std::vector<uint8_t> copy(new_size ? new_size : 1);
    uint8_t *src = mem_lock(h, 1);
    if (src) {
        memcpy(copy.data(), src, offset);
        if (count)
            memcpy(copy.data() + offset, bytes, count);
        // With size 10, offset 4, cut 2 and count 5 the copy takes 4 old bytes, 5 new ones and the
        // 4 that start at old offset 6, which makes 13.
        memcpy(copy.data() + offset + count, src + offset + cut, (size_t)(size - offset - cut));
        mem_lock(h, 0);
    }
    uint8_t *dst = src ? mem_lock(b, 1) : nullptr;
    if (dst) {
        memcpy(dst, copy.data(), new_size);
        mem_lock(b, 0);
    }
    if (!src || !dst) {
        mem_h_free(b);
        return 0;
    }
    // From here h has the new text and b the old, so the hooks that follow see the changed block.
    // b now belongs to the kept copies and must not be used further here.
    mem_swap_keep_text(h, b);
    int32_t delta = (int32_t)count - (int32_t)cut;
    if (g_mem_text_hooks.para_adjust_length)
        g_mem_text_hooks.para_adjust_length(h, offset, delta);
    if (count && g_mem_text_hooks.ent_lookup)
        g_mem_text_hooks.ent_lookup(h, offset, count);
    if (!g_mem_text_hooks.equation_editing && g_mem_text_hooks.hyph_block)
        g_mem_text_hooks.hyph_block(h, offset, count);
    return 1;
}

} // namespace

int mem_h_insert(MEMHANDLE h, uint16_t offset, const uint8_t *bytes, uint16_t count) {
    if (count && !bytes)
        return 0;
    return replace_stretch(h, offset, 0, bytes, count);
}

int mem_h_delete(MEMHANDLE h, uint16_t offset, uint16_t count) {
    return replace_stretch(h, offset, count, nullptr, 0);
}

// A wrong old paragraph is reported as error 17, but the new one is stored all the same.
void mem_fix_handle_para(MEMHANDLE h, uint16_t old_para, uint16_t new_para) {
    uint8_t *e = entry_of(h);
    if (!e || rd16(e + 8) != old_para)
        app_internal_error(17, nullptr);
    if (e)
        wr16(e + 8, new_para);
}

// Exchanges just the positions; type, flags and links stay with their handles. The owner at the
// end of each block's header must follow, because compaction uses it to find the entry to change.
// A handle without a block takes part with position 0.
void mem_swap_blocks(MEMHANDLE a, MEMHANDLE b) {
    if (!a || !b || a == b)
        return;
    uint16_t ap = entry_word(a, 8), ag = entry_word(a, 10);
    uint16_t bp = entry_word(b, 8), bg = entry_word(b, 10);
    mem_h_set_pos(a, bp, bg);
    mem_h_set_pos(b, ap, ag);
    if (bp) {
        uint8_t *base = mem_map_page(bg);
        if (base)
            wr32(base + (uint32_t)bp * 16 - 4, a);
    }
    if (ap) {
        uint8_t *base = mem_map_page(ag);
        if (base)
            wr32(base + (uint32_t)ap * 16 - 4, b);
    }
}

// Gives a the new block of b and keeps the old content under b in one of four slots. With
// PFLAG_NO_KEPT_COPIES set, b is freed at once. Either way b has passed out of the caller's hands.
void mem_swap_keep(MEMHANDLE a, MEMHANDLE b) {
    mem_swap_blocks(a, b);
    if (g_shell_flags.program_flags & PFLAG_NO_KEPT_COPIES) {
        mem_h_free(b);
        return;
    }
    for (const KEPT &k : M.kept)
        if (k.kept == b && b) {
            app_internal_error(16, nullptr);
            return;
        }
    // An older copy for the same key is replaced first, then an empty slot is taken, and at last
    // the slot with the lowest age, the first one on a tie.
    int chosen = -1;
    for (int i = 0; i < 4 && chosen < 0; i++)
        if (M.kept[i].kept && M.kept[i].key == a)
            chosen = i;
    for (int i = 0; i < 4 && chosen < 0; i++)
        if (!M.kept[i].kept)
            chosen = i;
    if (chosen < 0) {
        chosen = 0;
        for (int i = 1; i < 4; i++)
            if (M.kept[i].age < M.kept[chosen].age)
                chosen = i;
    }
    uint16_t highest = 0;
    for (int i = 0; i < 4; i++) {
        if (M.kept[i].age > highest)
            highest = M.kept[i].age;
        if (i != chosen)
            M.kept[i].age++;
    }
    if (highest >= 0xFFF0) {
        // Keep the ages small; their order is what counts.
        uint16_t low = 0xFFFF;
        for (const KEPT &k : M.kept)
            if (k.age < low)
                low = k.age;
        for (KEPT &k : M.kept)
            k.age = (uint16_t)(k.age - low);
        highest = (uint16_t)(highest - low);
    }
    MEMHANDLE old = M.kept[chosen].kept;
    // The slot already names b when the old copy is freed, so kept_drop inside mem_h_free does not
    // clear it.
    M.kept[chosen] = KEPT{(uint16_t)(highest + 1), b, a};
    if (old && old != b)
        mem_h_free(old);
}

void mem_swap_keep_text(MEMHANDLE a, MEMHANDLE b) {
    if (mem_h_flags(a) & 0x10)
        g_mem_footnote_text = a;
    g_mem_text_changed = 1;
    mem_swap_keep(a, b);
}

// The slot is emptied before its handle is freed, so it does not name a freed handle at any time.
void mem_kept_clear(void) {
    for (int i = 0; i < 4; i++) {
        MEMHANDLE h = M.kept[i].kept;
        M.kept[i] = KEPT{};
        if (h)
            mem_h_free(h);
    }
}

MEMHANDLE mem_kept_handle(int i, MEMHANDLE *key) {
    if (i < 0 || i >= 4)
        return 0;
    if (key)
        *key = M.kept[i].key;
    return M.kept[i].kept;
}

uint16_t mem_h_next(MEMHANDLE h) {
    return entry_word(h, 0);
}
uint16_t mem_h_prev(MEMHANDLE h) {
    return entry_word(h, 2);
}
uint16_t mem_h_type(MEMHANDLE h) {
    return entry_word(h, 4);
}
uint16_t mem_h_flags(MEMHANDLE h) {
    return entry_word(h, 6);
}
void mem_h_set_next(MEMHANDLE h, uint16_t v) {
    set_entry_word(h, 0, v);
}
void mem_h_set_prev(MEMHANDLE h, uint16_t v) {
    set_entry_word(h, 2, v);
}
void mem_h_set_type(MEMHANDLE h, uint16_t v) {
    set_entry_word(h, 4, v);
}
void mem_h_set_flags(MEMHANDLE h, uint16_t v) {
    set_entry_word(h, 6, v);
}
// Stores paragraph and page in two steps, each looking the entry up. Paragraph 0 means the handle
// has no block.
void mem_h_set_pos(MEMHANDLE h, uint16_t para, uint16_t page) {
    set_entry_word(h, 8, para);
    set_entry_word(h, 10, page);
}

// Puts b between a and what followed it. The links b had before are overwritten, so b must not be
// in another list.
void mem_h_link_after(MEMHANDLE a, MEMHANDLE b) {
    if (!a || !b)
        return;
    MEMHANDLE n = mem_h_next(a);
    mem_h_set_prev(b, a);
    mem_h_set_next(b, n);
    if (n)
        mem_h_set_prev(n, b);
    mem_h_set_next(a, b);
}

// Reads the next handle before freeing, since mem_h_free reuses that word for the free list. The
// new head gets 0 as its previous link; 0 comes back when the list is now empty.
MEMHANDLE mem_h_free_head(MEMHANDLE a) {
    MEMHANDLE n = mem_h_next(a);
    mem_h_free(a);
    if (n)
        mem_h_set_prev(n, 0);
    return n;
}

// While this is on, mem_lock answers the same buffer for whatever handle is passed, so its users
// must take turns. mem_h_free skips the block then, so handles that own real blocks should not be
// freed before mem_scratch_end.
void mem_scratch_begin(uint8_t *scratch) {
    M.scratch = true;
    M.scratch_addr = scratch;
}

void mem_scratch_end(void) {
    M.scratch = false;
    M.scratch_addr = nullptr;
}

// Checks that handles, mapping and locks work together: two locked blocks must keep their own
// values. Answers 0, or 3 after an alert. Handles that could not be made are 0, which mem_h_free
// ignores.
int mem_self_test(void) {
    MEMHANDLE a = mem_h_alloc(MEM_SELF_TEST_TYPE, 3000);
    MEMHANDLE b = mem_h_alloc(0, 9000);
    MEMHANDLE c = mem_h_alloc(0, 9000);
    bool ok = a && b && c;
    uint8_t *pa = ok ? mem_lock(a, 1) : nullptr;
    uint8_t *pb = ok ? mem_lock(b, 1) : nullptr;
    if (pa && pb) {
        wr16(pa, 0x4949);
        wr16(pb, 0x5A5A);
        // The address is asked for a second time and written through; reading the value back
        // through the locked pointer proves that both lead to the same memory.
        uint8_t *pc = mem_h_addr(a);
        if (pc)
            wr16(pc + 2, 0x3434);
        ok = pc && rd16(pa) == 0x4949 && rd16(pb) == 0x5A5A && rd16(pa + 2) == 0x3434 &&
             mem_h_type(a) == MEM_SELF_TEST_TYPE;
    } else {
        ok = false;
    }
    if (pb)
        mem_lock(b, 0);
    if (pa)
        mem_lock(a, 0);
    mem_h_free(c);
    mem_h_free(b);
    mem_h_free(a);
    if (!ok) {
        alert_msg(1, 18);
        return 3;
    }
    return 0;
}
