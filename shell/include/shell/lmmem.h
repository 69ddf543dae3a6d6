// Paged memory, far heap, block cache and node slots of LMWIN.
//
// Bulk data lives in numbered handles (MEMHANDLE) whose blocks sit in 16 KB
// logical pages. Logical pages live on physical pages of expanded memory (a
// host region of the size asked for) and are swapped to the overflow file
// when no physical page is free. At most three data pages are mapped at one
// time, in page frames 1..3 (frame 0 serves the node slots); mem_lock maps a
// handle's page and answers a host pointer that stays valid while the lock
// is held. Pointers from mem_h_addr are valid until the next mapping only;
// with strict mapping every physical page outside a frame is inaccessible.
//
// The far heap hands out blocks with a 16-byte FARBLKHDR from 64 KB
// segments; every block knows its owner variable, so compaction can move it
// and rewrite the owner.
#pragma once

#include "shell/lmfar.h"

#include <cstdint>

typedef uint16_t MEMHANDLE;

#define MEM_H_TABLE(h) ((uint16_t)((h) >> 10))
#define MEM_H_SLOT(h) ((uint16_t)((h)&1023u))
#define MEM_H_MAKE(table, slot) ((MEMHANDLE)(((table) << 10) | (slot)))

#define MEM_PAGE_BYTES 16384u
#define MEM_PAGE_PARAS 1024u
#define MEM_TABLES 64u // table numbers 1..63
#define MEM_TABLE_SLOTS 1024u
#define MEM_TABLE_PARAS 768u       // 1024 entries of 12 bytes
#define MEM_LOC_SWAPPED 0x3FFEu    // logical page is in the overflow file
#define MEM_LOC_NONE 0x3FFFu       // logical page has no storage yet
#define MEM_USED_DATA 1u           // paragraphs-used word of a data page
#define MEM_USED_TABLE 768u        // ... of a handle-table page
#define MEM_USED_NODE 1024u        // ... of a node page
#define MEM_NODE_WORK_BYTES 23232u // node slot 1 without expanded memory
#define MEM_MAX_EMS_PAGES 2048
#define MEM_SELF_TEST_TYPE 4626

// One entry of a handle-table page (12 bytes).
#pragma pack(push, 1)
struct MEMENTRY {
    uint16_t next;
    uint16_t prev;
    uint16_t type;
    uint16_t flags;
    uint16_t para; // paragraph of the block's data within its page; 0 = no block
    uint16_t page; // logical page of the block
};
#pragma pack(pop)
static_assert(sizeof(MEMENTRY) == 12, "handle entry is 12 bytes");
static_assert(offsetof(MEMENTRY, para) == 8, "block position at 8");

// The 16 bytes in front of every far-heap block and free stretch.
#pragma pack(push, 1)
struct FARBLKHDR {
    uint16_t flags; // bit 0 in use, bit 1 another block follows, bits 8..15 lock count
    uint16_t paras; // size in paragraphs, header included
    uint16_t bytes; // size as requested
    uint16_t zero1;
    uint16_t zero2;
    uint16_t serial; // 1..65533, sticking at 65533
    uint32_t owner;  // far address of the owner variable; in a handle page: the handle
};
#pragma pack(pop)
static_assert(sizeof(FARBLKHDR) == 16, "far block header is 16 bytes");
static_assert(offsetof(FARBLKHDR, serial) == 10 && offsetof(FARBLKHDR, owner) == 12, "header layout");

#define FARBLK_USED 0x0001u
#define FARBLK_MORE 0x0002u
#define FAR_SERIAL_LAST 65533u
#define FAR_SEG_PARAS 4096u
#define FAR_MAX_SEGMENTS 16

// ---- Set-up and shutdown ----

// ems_request: pages asked for by the /E switch (-1 off, 0 not given: the
// default region of 2048 pages, else 9..2048). stored_setting: the page
// setting of the settings file. Answers 0, or 1 when no memory could be had.
int mem_ems_init(int ems_request, uint16_t stored_setting);
// Makes every unmapped physical page inaccessible (call before mem_pages_init).
void mem_set_strict(int on);
// Page tables, frames, node slots and work tables. 0, or 1 on failure.
int mem_pages_init(void);
// Overflow file: full path of "OVERFLOW.MEM". 0, or 3 when it cannot be made.
int mem_overflow_open(const char *path);
void mem_overflow_close(void);
// Far-heap segments of 64 KB; answers the count made (stops at the first refusal).
int mem_far_add_segments(int count);
// Releases everything the memory manager holds (all handles become invalid).
void mem_shutdown(void);
int mem_self_test(void); // 0, or 3 after alert message 18

// ---- Handles ----

MEMHANDLE mem_h_new(void);                            // a handle without a block
MEMHANDLE mem_h_alloc(uint16_t type, uint32_t bytes); // 0 when out of memory
void mem_h_free(MEMHANDLE h);
uint8_t *mem_lock(MEMHANDLE h, int lock); // lock = 1 locks, 0 unlocks
uint8_t *mem_h_addr(MEMHANDLE h);         // no lock; valid until the next mapping
uint16_t mem_h_size(MEMHANDLE h);
void mem_h_resize(MEMHANDLE h, int32_t bytes); // shrink only; -1 frees the block
// Replaces a stretch of a text block: inserts count bytes at offset, or
// deletes count bytes at offset. 1 done, 0 out of memory or bad range.
int mem_h_insert(MEMHANDLE h, uint16_t offset, const uint8_t *bytes, uint16_t count);
int mem_h_delete(MEMHANDLE h, uint16_t offset, uint16_t count);
void mem_swap_blocks(MEMHANDLE a, MEMHANDLE b);
void mem_swap_keep(MEMHANDLE a, MEMHANDLE b);
void mem_swap_keep_text(MEMHANDLE a, MEMHANDLE b);
void mem_kept_clear(void);
MEMHANDLE mem_kept_handle(int i, MEMHANDLE *key); // entry i of 0..3

uint16_t mem_h_next(MEMHANDLE h);
uint16_t mem_h_prev(MEMHANDLE h);
uint16_t mem_h_type(MEMHANDLE h);
uint16_t mem_h_flags(MEMHANDLE h);
void mem_h_set_next(MEMHANDLE h, uint16_t v);
void mem_h_set_prev(MEMHANDLE h, uint16_t v);
void mem_h_set_type(MEMHANDLE h, uint16_t v);
void mem_h_set_flags(MEMHANDLE h, uint16_t v);
void mem_h_set_pos(MEMHANDLE h, uint16_t para, uint16_t page);
void mem_h_link_after(MEMHANDLE a, MEMHANDLE b);
MEMHANDLE mem_h_free_head(MEMHANDLE a);

// Scratch mode: handles without blocks, every address answers the scratch block.
void mem_scratch_begin(uint8_t *scratch);
void mem_scratch_end(void);

// Hooks of the text model run by mem_h_insert and mem_h_delete.
struct MEMTEXTHOOKS {
    void (*para_adjust_length)(MEMHANDLE h, uint16_t offset, int32_t delta);
    void (*ent_lookup)(MEMHANDLE h, uint16_t offset, uint16_t count);
    void (*hyph_block)(MEMHANDLE h, uint16_t offset, uint16_t count);
    int equation_editing;
};
extern MEMTEXTHOOKS g_mem_text_hooks;
extern MEMHANDLE g_mem_footnote_text; // set by mem_swap_keep_text for footnote text
extern int g_mem_text_changed;

// ---- Pages and frames ----

uint8_t *mem_map_page(uint16_t page);
uint8_t *mem_map_lock(uint16_t page, int delta);
uint8_t *mem_map_table(MEMHANDLE h);
uint8_t *mem_page_new(int kind, uint16_t slot); // 0 data, 1 handle table, 2 node page
void mem_page_free(uint16_t page);
void mem_page_release(uint16_t physical);

// Read-only view of the manager's state, for the status box and tests.
struct MEMINFO {
    int ems;                // expanded memory in use
    uint16_t alloc_pages;   // physical pages
    uint16_t page_count;    // logical pages
    uint16_t pages_in_use;  // logical pages with a paragraphs-used word
    uint16_t pages_swapped; // logical pages in the overflow file
    uint16_t frame_page[4];
    uint8_t frame_locks[4];
    uint32_t swap_writes, swap_reads;
};
void mem_info(MEMINFO *out);
uint16_t mem_page_location(uint16_t page);
uint16_t mem_page_free_paras(uint16_t page);
uint16_t mem_page_used(uint16_t page);
uint16_t mem_table_free(uint16_t table);

// ---- Far heap ----

FARPTR mem_far_alloc(FARPTR owner, uint32_t bytes);
FARPTR mem_far_calloc(FARPTR owner, uint32_t bytes);
uint16_t mem_far_realloc(FARPTR block, uint32_t bytes);
void mem_far_free(FARPTR block);
uint16_t mem_far_size(FARPTR block);
void mem_far_set_owner(FARPTR owner);
void mem_far_lock_count(FARPTR block, int delta);
uint16_t mem_far_largest_free(void);
// The free paragraphs of all far-heap segments together (headers of free
// blocks included), without compacting anything.
uint32_t mem_far_free_paras(void);
void mem_heap_compact(int segment);
int mem_heap_enter_page(uint16_t page); // 1 entered, 0 page could not be mapped
void mem_heap_leave_page(void);
int mem_far_segment_count(void);
FARBLKHDR mem_far_header(FARPTR block); // a copy; zero for a bad block
extern uint16_t g_far_low_memory;       // 1 no scratch block, 2 a block could not grow
extern uint16_t g_far_serial;           // next serial number
extern FARPTR g_far_width_ptrs[2];      // cached width pointers kept current by compaction

// ---- Far-block cache of width-table data ----

#define FCACHE_ENTRIES 1024u
uint16_t mem_fcache_slot(void);
FARPTR mem_fcache_entry(uint16_t entry); // the block of an entry, 0 when free
FARPTR mem_fcache_owner(uint16_t entry); // far address of the entry's pointer
uint16_t wid_cache_read_block(const char *width_file, int32_t position, uint16_t bytes, uint16_t keep);
void wid_cache_free(uint16_t entry);
void wid_cache_drop_all(uint16_t keep);

// ---- Node slots ----

#pragma pack(push, 1)
struct SLOTENTRY {
    uint16_t handle;    // physical page of the slot; 0 = not open (slots 3..31)
    uint16_t free;      // free nodes
    uint32_t free_list; // far pointer to the first free node
};
#pragma pack(pop)
static_assert(sizeof(SLOTENTRY) == 8, "slot entry is 8 bytes");

#define NODE_SLOTS 32
#define NODE_BYTES 32
struct NODESTORE {
    SLOTENTRY slot[NODE_SLOTS];
    uint32_t current_free; // far pointer to the next node to take
    uint16_t mapped_slot;
    uint16_t charged_slot;
};
extern NODESTORE *g_nodes; // registered as a segment so free lists can point into it

int mem_node_slot_find(uint16_t nodes);
void mem_node_slot_init(uint16_t slot, uint16_t physical, uint16_t bytes);
uint8_t *mem_node_slot_map(uint16_t slot); // maps a slot into frame 0; its memory
