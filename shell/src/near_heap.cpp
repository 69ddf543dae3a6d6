// The near heap (a 64 KB arena) with its free-block list, and lists of near
// records.
//
// A free block is at least 6 bytes: next (word 0), previous (word 2) and size
// (word 4). The list is kept in address order; a block taken is cut from the
// end of a larger one so the list stays in place.
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

#include <cstring>

namespace {

struct NEARHEAPSTATE {
    NEARPTR first;      // first free block
    uint16_t countdown; // requests left before the next low-memory warning
};

NEARHEAPSTATE NH;

inline uint16_t nw(NEARPTR p, int off) {
    uint8_t *h = near_host((NEARPTR)(p + off), 2);
    return h ? rd16(h) : 0;
}
inline void set_nw(NEARPTR p, int off, uint16_t v) {
    if (uint8_t *h = near_host((NEARPTR)(p + off), 2))
        wr16(h, v);
}

// A previous link of 0 marks the head of the list, so NH.first takes the new value there. The
// links inside the block itself stay as they were.
void unlink_free(NEARPTR b) {
    NEARPTR next = nw(b, 0), prev = nw(b, 2);
    if (prev)
        set_nw(prev, 0, next);
    else
        NH.first = next;
    if (next)
        set_nw(next, 2, prev);
}

// Bytes a request really takes: room for a free-block header when it comes back.
uint16_t block_bytes(uint16_t size) {
    return size < 6 ? 6 : size;
}

} // namespace

void near_heap_init(void) {
    uint8_t *a = near_arena();
    memset(a, 0, NEAR_HEAP_BYTES);
    // The null area holds 1 in every byte; the debug check looks for a change.
    memset(a, 1, NEAR_NULL_AREA);
    NEARPTR b = NEAR_HEAP_START;
    set_nw(b, 0, 0);
    set_nw(b, 2, 0);
    set_nw(b, 4, (uint16_t)(NEAR_HEAP_BYTES - NEAR_HEAP_START));
    NH.first = b;
    NH.countdown = 0;
}

NEARPTR near_free_first(void) {
    return NH.first;
}

uint32_t near_free_total(void) {
    uint32_t total = 0;
    int guard = 0;
    for (NEARPTR b = NH.first; b && guard < 20000; b = nw(b, 0), guard++)
        total += nw(b, 4);
    return total;
}

// An exact fit anywhere in the list wins over a split, which keeps large blocks whole. Otherwise
// the last candidate met is cut, and the list order makes that the one at the highest address.
NEARPTR near_block_take(uint16_t size) {
    uint16_t n = block_bytes(size);
    NEARPTR larger = 0;
    int guard = 0;
    for (NEARPTR b = NH.first; b && guard < 20000; b = nw(b, 0), guard++) {
        uint16_t bs = nw(b, 4);
        if (bs == n) {
            unlink_free(b);
            memset(near_host(b, n), 0, n);
            return b;
        }
        // What stays behind must still hold a 6-byte header: for n = 100 a block of 104 is passed
        // over and one of 106 is cut.
        if (bs >= (uint32_t)n + 6)
            larger = b;
    }
    if (!larger)
        return 0;
    // Only the size changes, so the links stay valid: a 1000-byte block at 2000 asked for 100
    // keeps 900 bytes and the answer is 2900.
    uint16_t rest = (uint16_t)(nw(larger, 4) - n);
    set_nw(larger, 4, rest);
    NEARPTR r = (NEARPTR)(larger + rest);
    memset(near_host(r, n), 0, n);
    return r;
}

NEARPTR near_block_get(uint16_t size) {
    if (!NH.first || nw(NH.first, 4) < 1000) {
        pool_release_all();
        uint32_t total = near_free_total();
        if (total < 1000) {
            if (NH.countdown == 0) {
                if (total >= 256)
                    alert_once_1199();
                else
                    alert_out_of_records(1);
                // 800 free bytes silence the next four low requests and 600 the next two; below
                // 500 each low request makes the alert call again.
                NH.countdown = total >= 750 ? 4 : total >= 500 ? 2 : 0;
            } else {
                NH.countdown--;
            }
        }
    }
    NEARPTR p = near_block_take(size);
    // A first block of 1000 bytes or more skips the release above, so a larger request can fail
    // while pool records still hold space.
    if (!p) {
        pool_release_all();
        p = near_block_take(size);
    }
    return p;
}

void near_block_merge(NEARPTR block) {
    NEARPTR next = nw(block, 0);
    if (next && (uint32_t)block + nw(block, 4) == next) {
        set_nw(block, 4, (uint16_t)(nw(block, 4) + nw(next, 4)));
        NEARPTR after = nw(next, 0);
        set_nw(block, 0, after);
        if (after)
            set_nw(after, 2, block);
    }
}

// A block in use carries no size, so the caller must pass the same size it asked for.
void near_block_put(NEARPTR block, uint16_t size) {
    uint16_t n = block_bytes(size);
    if (block < NEAR_HEAP_START || (uint32_t)block + n > NEAR_HEAP_BYTES)
        return;
    NEARPTR prev = 0, next = NH.first;
    int guard = 0;
    while (next && next < block && guard++ < 20000) {
        prev = next;
        next = nw(next, 0);
    }
    set_nw(block, 0, next);
    set_nw(block, 2, prev);
    set_nw(block, 4, n);
    if (next)
        set_nw(next, 2, block);
    if (prev)
        set_nw(prev, 0, block);
    else
        NH.first = block;
    // Forward first, so that prev then absorbs the block with all it has gained. In the other
    // order the second merge would work on a header already swallowed.
    near_block_merge(block);
    if (prev)
        near_block_merge(prev);
}

// ---- Lists ----

NEARPTR list_last(NEARPTR first) {
    NEARPTR p = first;
    int guard = 0;
    while (p && nw(p, 0) && guard++ < 40000)
        p = nw(p, 0);
    return p;
}

void list_push(NEARPTR head, NEARPTR rec) {
    if (!head || !rec)
        return;
    set_nw(rec, 0, nw(head, 0));
    set_nw(head, 0, rec);
}

void list_push_chain(NEARPTR head, NEARPTR chain) {
    if (!head || !chain)
        return;
    set_nw(list_last(chain), 0, nw(head, 0));
    set_nw(head, 0, chain);
}

int list_contains(NEARPTR head, NEARPTR rec) {
    int guard = 0;
    for (NEARPTR p = nw(head, 0); p && guard < 40000; p = nw(p, 0), guard++)
        if (p == rec)
            return 1;
    return 0;
}

NEARPTR list_pop(NEARPTR head) {
    NEARPTR r = nw(head, 0);
    if (r)
        set_nw(head, 0, nw(r, 0));
    return r;
}

// p may be the list head, whose word 0 links like a record's; q then names the head as its
// previous.
void dlist_insert_after(NEARPTR p, NEARPTR q) {
    if (!p || !q)
        return;
    NEARPTR n = nw(p, 0);
    set_nw(q, 0, n);
    set_nw(q, 2, p);
    if (n)
        set_nw(n, 2, q);
    set_nw(p, 0, q);
}

void dlist_unlink(NEARPTR head, NEARPTR rec) {
    // A record outside the list would have stale links, and following them would overwrite other
    // records.
    if (!list_contains(head, rec))
        return;
    NEARPTR n = nw(rec, 0), pv = nw(rec, 2);
    set_nw(pv, 0, n);
    if (n)
        set_nw(n, 2, pv);
    set_nw(rec, 0, 0);
    set_nw(rec, 2, 0);
}

NEARPTR pool_get(NEARPTR head, uint16_t size) {
    NEARPTR r = list_pop(head);
    if (!r)
        return near_block_get(size);
    // Only a recycled record needs clearing, as near_block_get hands out zeroed blocks.
    if (uint8_t *h = near_host(r, size))
        memset(h, 0, size);
    return r;
}
