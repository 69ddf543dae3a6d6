// Record pools (near records with a far block) and the most-recently-used
// cache of tag attribute copies.
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include <cstring>

// Hands out near records that each own a far block, and keeps returned records on one free list
// per pool. The far pointer sits in the last four bytes of a record, so taking and giving back
// need only the record size to find it. The attribute cache uses the same kind of list, but there
// the order matters: a lookup moves its record to the front, and the record at the end is the
// first to be reused once no blank one is left.
const POOLDEF g_pool_defs[POOL_COUNT] = {
    {12, 108}, // A: chapter file-list entries with their descriptor
    {12, 84},  // B: records that also own a memory handle
    {14, 28},  // C: small records with a 28-byte block
    {36, 256}, // box: frame records with their attributes
};

namespace {

// Writes a changed copy back to the far record named in the tag's node. Nothing happens if the
// node or the record does not resolve.
void store_copy_default(NEARPTR tag, const uint8_t *copy) {
    uint8_t *node = near_host(tag, 16);
    if (!node)
        return;
    uint8_t *rec = far_host(rd32(node + TAGNODE_RECORD_OFFSET), MRU_COPY_BYTES);
    if (rec)
        memcpy(rec, copy, MRU_COPY_BYTES);
}

inline NEARPTR mru_head() {
    return (NEARPTR)NEAR_HEAD_MRU;
}

} // namespace

// May be replaced to store copies elsewhere; null turns storing off, since mru_set_fkey tests for
// it.
void (*g_mru_store)(NEARPTR tag, const uint8_t *copy) = store_copy_default;

NEARPTR pool_head(int pool) {
    if (pool < 0 || pool >= POOL_COUNT)
        return 0;
    return (NEARPTR)(NEAR_HEAD_POOLS + 2 * pool);
}

NEARPTR pool_take_block(int pool, uint16_t record_bytes, uint16_t far_bytes) {
    NEARPTR head = pool_head(pool);
    // A record needs at least two bytes for the list link at its start and four for the far
    // pointer at its end.
    if (!head || record_bytes < 6)
        return 0;
    NEARPTR rec = pool_get(head, record_bytes);
    if (!rec) {
        alert_out_of_records(1);
        return 0;
    }
    // For a 12-byte record this is the field at offset 8, where pool_give later reads the pointer
    // to free.
    FARPTR owner = near_far((NEARPTR)(rec + record_bytes - 4));
    if (!mem_far_calloc(owner, far_bytes)) {
        // Puts the record back on the free list so that it is not lost when its far block cannot
        // be had.
        list_push(head, rec);
        alert_once(1, ONCE_FAR_MEM, 1198);
        return 0;
    }
    return rec;
}

NEARPTR pool_take_a(void) {
    return pool_take_block(POOL_A, g_pool_defs[POOL_A].record_bytes, g_pool_defs[POOL_A].far_bytes);
}

NEARPTR pool_take_b(void) {
    NEARPTR rec = pool_take_block(POOL_B, g_pool_defs[POOL_B].record_bytes, g_pool_defs[POOL_B].far_bytes);
    if (!rec)
        return 0;
    MEMHANDLE h = mem_h_new();
    if (!h) {
        pool_give(POOL_B, rec);
        return 0;
    }
    wr16(near_host(rec, g_pool_defs[POOL_B].record_bytes) + POOL_B_HANDLE_OFFSET, h);
    return rec;
}

NEARPTR pool_take_c(void) {
    return pool_take_block(POOL_C, g_pool_defs[POOL_C].record_bytes, g_pool_defs[POOL_C].far_bytes);
}

NEARPTR pool_take_box(void) {
    return pool_take_block(POOL_BOX, g_pool_defs[POOL_BOX].record_bytes, g_pool_defs[POOL_BOX].far_bytes);
}

void pool_give(int pool, NEARPTR record) {
    NEARPTR head = pool_head(pool);
    uint8_t *rec = head ? near_host(record, g_pool_defs[pool].record_bytes) : nullptr;
    if (!rec)
        return;
    uint16_t size = g_pool_defs[pool].record_bytes;
    mem_far_free(rd32(rec + size - 4));
    // Clearing the field after the free keeps a record on the free list from naming a block it no
    // longer owns.
    wr32(rec + size - 4, 0);
    if (pool == POOL_B) {
        mem_h_free(rd16(rec + POOL_B_HANDLE_OFFSET));
        wr16(rec + POOL_B_HANDLE_OFFSET, 0);
    }
    list_push(head, record);
}

uint32_t pool_release_all(void) {
    uint32_t bytes = 0;
    for (int p = 0; p < POOL_COUNT; p++) {
        NEARPTR head = pool_head(p);
        // Only records on the free lists are released; those still in use are not on a list and
        // stay as they are.
        for (NEARPTR r = list_pop(head); r; r = list_pop(head)) {
            near_block_put(r, g_pool_defs[p].record_bytes);
            bytes += g_pool_defs[p].record_bytes;
        }
    }
    return bytes;
}

// ---- Tag attribute cache: records of (next, key, 234-byte copy) ----

int mru_init(void) {
    wr16(near_host(mru_head(), 2), 0);
    for (int i = 0; i < MRU_ENTRIES; i++) {
        NEARPTR r = near_block_get(MRU_RECORD_BYTES);
        if (!r)
            return 0;
        list_push(mru_head(), r);
    }
    return 1;
}

NEARPTR mru_record(NEARPTR tag) {
    uint8_t *node = near_host(tag, 16);
    if (!node)
        return 0;
    NEARPTR head = mru_head();
    NEARPTR prev = head, hit = 0, hit_prev = 0, blank = 0, blank_prev = 0, last = 0, last_prev = 0;
    // Limits the walk to 64 records, so a damaged list that loops cannot hang it.
    int guard = 0;
    for (NEARPTR r = rd16(near_host(head, 2)); r && guard < 64; r = rd16(near_host(r, 2)), guard++) {
        uint16_t key = rd16(near_host(r, 4) + 2);
        if (key == tag && !hit) {
            hit = r;
            hit_prev = prev;
        }
        if (key == 0 && !blank) {
            blank = r;
            blank_prev = prev;
        }
        last = r;
        last_prev = prev;
        prev = r;
    }
    // Prefers the tag's own record, then an unused one with key 0, then the last in the list,
    // which was used longest ago.
    NEARPTR r = hit ? hit : blank ? blank : last;
    NEARPTR rp = hit ? hit_prev : blank ? blank_prev : last_prev;
    if (!r)
        return 0;
    if (!hit) {
        // The source is resolved before anything is changed, so a failure leaves the cache as it
        // was. The copy being replaced is not written back here; mru_set_fkey passes its changes
        // to g_mru_store at once.
        uint8_t *src = far_host(rd32(node + TAGNODE_RECORD_OFFSET), MRU_COPY_BYTES);
        if (!src)
            return 0;
        uint8_t *rec = near_host(r, MRU_RECORD_BYTES);
        wr16(rec + 2, tag);
        memcpy(rec + 4, src, MRU_COPY_BYTES);
    }
    // A record right behind the head is already first. Otherwise it is unlinked and put in front:
    // X, Y, Z with Z wanted becomes Z, X, Y.
    if (rp != head) {
        // move to the front
        wr16(near_host(rp, 2), rd16(near_host(r, 2)));
        wr16(near_host(r, 2), rd16(near_host(head, 2)));
        wr16(near_host(head, 2), r);
    }
    return r;
}

uint8_t *mru_find(NEARPTR tag) {
    NEARPTR r = mru_record(tag);
    // Skips the link and the key. The copy stays in place only until the record is reused for
    // another tag.
    return r ? near_host(r, MRU_RECORD_BYTES) + 4 : nullptr;
}

void mru_set_fkey(NEARPTR tag, uint8_t n) {
    uint8_t *copy = mru_find(tag);
    if (!copy)
        return;
    uint8_t old = copy[MRU_FKEY_OFFSET];
    // An old value above 15 keeps its high bits set in the new one: 3 is stored as 0xF3, and 0 as
    // 255.
    if (old > 15)
        n = n == 0 ? 255 : (uint8_t)(n | 0xF0);
    copy[MRU_FKEY_OFFSET] = n;
    if (g_mru_store)
        g_mru_store(tag, copy);
}
