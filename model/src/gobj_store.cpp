// The checked walk over the bytes of a graphics store.
#include "model/gobj.h"

#include <vector>

#include "shell/lmfar.h"

// Reads a graphics store as a doubly linked chain of records addressed by 16-bit offsets, where 0
// means none. The store opens with its first and last offsets, a record with its next and previous
// ones, then a kind and a length byte. Single steps and the full check both pass a record through
// gobj_record_bytes before following its links.
uint16_t gobj_kind_bytes(uint8_t kind) {
    if (kind == GOBJ_BOXTEXT)
        return sizeof(GOBJ);
    if (kind > GOBJ_BOXTEXT && kind <= GOBJ_ROUNDED)
        return GOBJ_SHAPE_BYTES;
    return GOBJ_REC_HEAD;
}

uint16_t gobj_record_bytes(const uint8_t *store, uint32_t size, uint32_t offset) {
    if (!store || size > GOBJ_STORE_MAX || offset < GOBJ_STORE_HEAD || (offset & 3) ||
        offset + GOBJ_REC_HEAD > size)
        return 0;
    // The length byte counts 4-byte units: 5 means 20 bytes, and the largest, 255, means 1020, so
    // the result fits 16 bits.
    uint32_t bytes = 4u * store[offset + 5];
    if (bytes < GOBJ_REC_HEAD || bytes < gobj_kind_bytes(store[offset + 4]) || offset + bytes > size)
        return 0;
    return (uint16_t)bytes;
}

int gobj_record_ok(const uint8_t *store, uint32_t size, uint32_t offset) {
    return gobj_record_bytes(store, size, offset) != 0;
}

uint16_t gobj_store_next(const uint8_t *store, uint32_t size, uint16_t offset) {
    if (!store || size < GOBJ_STORE_HEAD)
        return 0;
    if (offset == 0)
        return rd16(store);
    // A refused record also gives 0, so a caller cannot tell it from the end of the chain.
    return gobj_record_ok(store, size, offset) ? rd16(store + offset) : 0;
}

uint16_t gobj_store_prev(const uint8_t *store, uint32_t size, uint16_t offset) {
    if (!store || size < GOBJ_STORE_HEAD)
        return 0;
    if (offset == 0)
        return rd16(store + 2);
    return gobj_record_ok(store, size, offset) ? rd16(store + offset + 2) : 0;
}

int gobj_store_check(const uint8_t *store, uint32_t size) {
    if (!store || size < GOBJ_STORE_HEAD || size > GOBJ_STORE_MAX)
        return -1;
    // Each 4-byte unit of the store belongs to one record at most.
    std::vector<bool> used(size / 4u + 1u, false);
    uint16_t at = rd16(store), last = 0;
    int objects = 0;
    for (uint32_t steps = 0; at; steps++) {
        if (steps >= GOBJ_WALK_STEPS || rd16(store + 2) == 0)
            return -1;
        uint16_t bytes = gobj_record_bytes(store, size, at);
        if (!bytes || rd16(store + at + 2) != last)
            return -1;
        for (uint32_t u = at / 4u; u < (at + bytes) / 4u; u++) {
            // A chain that loops back meets its own marked units and fails here.
            if (used[u])
                return -1;
            used[u] = true;
        }
        objects++;
        last = at;
        at = rd16(store + at);
    }
    // An empty store gives 0 only if its last offset is 0 too.
    return rd16(store + 2) == last ? objects : -1;
}
