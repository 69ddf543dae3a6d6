// Far-block cache of width-table data and the memory behind the node slots.
#include "mem_internal.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"

#include <cstring>

// Two tables live here, each registered under a selector so far pointers can address its fields.
// Width data is read from a file into a far block whose pointer sits in a cache entry, and callers
// hold the entry number, with 0 meaning failure. Node slots are pages mapped through frame 0, each
// carrying a linked free list. mem_tables_init must run first, since the slot functions give up
// while g_nodes is null.
NODESTORE *g_nodes;

namespace {

// Entries 1..1023 are far pointers; each is the owner variable of its block.
alignas(16) uint8_t fcache_table[FCACHE_ENTRIES * 4];
uint16_t fcache_sel;
uint16_t fcache_rover = 1;

NODESTORE node_store;
uint16_t node_sel;

inline FARPTR node_far(uint32_t off) {
    return FAR_MAKE(SEL_FRAME0, off);
}

} // namespace

int mem_tables_init(void) {
    memset(fcache_table, 0, sizeof fcache_table);
    fcache_rover = 1;
    // The selectors survive repeated calls: the tables are static, so their addresses never change
    // and one registration is enough.
    if (!fcache_sel)
        fcache_sel = seg_register(fcache_table, sizeof fcache_table);
    node_store = NODESTORE{};
    if (!node_sel)
        node_sel = seg_register(&node_store, sizeof node_store);
    g_nodes = &node_store;
    return fcache_sel && node_sel;
}

void mem_tables_reset(void) {
    memset(fcache_table, 0, sizeof fcache_table);
    fcache_rover = 1;
    node_store = NODESTORE{};
}

// Finds an empty entry without reserving it; it stays zero until a block pointer is stored there.
// The rover wraps from 1022 to 1, so entry 1023 is reached only by the full scan. Returns 0 when
// the table is full.
uint16_t mem_fcache_slot(void) {
    if (rd32(fcache_table + fcache_rover * 4) == 0) {
        uint16_t e = fcache_rover;
        fcache_rover = fcache_rover >= 1022 ? 1 : (uint16_t)(fcache_rover + 1);
        return e;
    }
    for (uint16_t e = 1; e < FCACHE_ENTRIES; e++)
        if (rd32(fcache_table + e * 4) == 0)
            return e;
    return 0;
}

FARPTR mem_fcache_entry(uint16_t entry) {
    if (entry == 0 || entry >= FCACHE_ENTRIES)
        return 0;
    return rd32(fcache_table + entry * 4);
}

// Gives the far address of the entry itself, where mem_fcache_entry gives the block pointer stored
// in it.
FARPTR mem_fcache_owner(uint16_t entry) {
    if (entry == 0 || entry >= FCACHE_ENTRIES || !fcache_sel)
        return 0;
    return FAR_MAKE(fcache_sel, entry * 4u);
}

void wid_cache_free(uint16_t entry) {
    FARPTR b = mem_fcache_entry(entry);
    if (!b)
        return;
    mem_far_free(b);
    wr32(fcache_table + entry * 4, 0);
}

void wid_cache_drop_all(uint16_t keep) {
    for (uint16_t e = 1; e < FCACHE_ENTRIES; e++)
        if (e != keep)
            wid_cache_free(e);
}

uint16_t wid_cache_read_block(const char *width_file, int32_t position, uint16_t bytes, uint16_t keep) {
    if (position < 0)
        return 0;
    int fd = lmf_open(width_file, LMF_READ);
    if (fd < 0)
        return 0;
    if (lmf_seek(fd, position, 0) != position) {
        lmf_close(fd);
        return 0;
    }
    uint16_t e = mem_fcache_slot();
    FARPTR b = e ? mem_far_alloc(mem_fcache_owner(e), bytes) : 0;
    // With an entry in hand but no memory, drop the cached blocks except keep, compact and try
    // once more. Entry e is still empty, so the purge leaves it usable.
    if (e && !b) {
        wid_cache_drop_all(keep);
        mem_heap_compact(0);
        mem_heap_compact(1);
        b = mem_far_alloc(mem_fcache_owner(e), bytes);
    }
    uint8_t *mem = b ? far_host(b, bytes) : nullptr;
    // A short read counts as failure, and the block is freed so that no partly filled entry stays
    // cached.
    if (!mem || lmf_read(fd, mem, bytes) != (int32_t)bytes) {
        if (b)
            wid_cache_free(e);
        lmf_close(fd);
        return 0;
    }
    lmf_close(fd);
    return e;
}

// ---- Node slots ----

uint8_t *mem_node_slot_map(uint16_t slot) {
    if (slot == 0 || slot >= NODE_SLOTS || !g_nodes)
        return nullptr;
    // Slot 1 may be mapped with a zero handle; in other slots zero means no page.
    if (slot != 1 && g_nodes->slot[slot].handle == 0)
        return nullptr;
    g_nodes->mapped_slot = slot;
    return mem_frame0_map(g_nodes->slot[slot].handle);
}

void mem_node_slot_init(uint16_t slot, uint16_t physical, uint16_t bytes) {
    if (slot == 0 || slot >= NODE_SLOTS || !g_nodes)
        return;
    SLOTENTRY &s = g_nodes->slot[slot];
    s.handle = physical;
    uint8_t *mem = mem_frame0_map(physical);
    if (!mem)
        return;
    g_nodes->mapped_slot = slot;
    mem[0] = (uint8_t)slot;
    // Nodes start at offset slot, not 0, because byte 0 holds the slot number. In slot 3 the first
    // node is at offset 3, so 3 bytes are lost before dividing.
    uint16_t count = (uint16_t)((bytes - slot) / NODE_BYTES);
    s.free = count;
    FARPTR head_field = FAR_MAKE(node_sel, offsetof(NODESTORE, slot) + slot * sizeof(SLOTENTRY) + 4);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t off = slot + NODE_BYTES * i;
        wr32(mem + off, i + 1 < count ? node_far(off + NODE_BYTES) : 0);
        // The first node's back link points at the list head in the slot entry, so every back link
        // addresses the field that points to its node.
        wr32(mem + off + 4, i == 0 ? head_field : node_far(off - NODE_BYTES));
    }
    s.free_list = count ? node_far(slot) : 0;
}

int mem_node_slot_find(uint16_t nodes) {
    if (!mem_ems_active() || !g_nodes)
        return 0;
    for (uint16_t k = 1; k < NODE_SLOTS; k++) {
        SLOTENTRY &s = g_nodes->slot[k];
        // The test is strict: a request for 10 nodes needs a slot with at least 11 free.
        if ((k == 1 || s.handle) && s.free > nodes) {
            g_nodes->current_free = s.free_list;
            mem_node_slot_map(k);
            return 1;
        }
    }
    for (uint16_t k = 2; k < NODE_SLOTS; k++) {
        if (g_nodes->slot[k].handle == 0) {
            if (!mem_page_new(2, k))
                return 0;
            g_nodes->current_free = g_nodes->slot[k].free_list;
            return 1;
        }
    }
    return 0;
}
