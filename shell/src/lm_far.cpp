// Selector table behind far references, and the near-heap arena.
#include "shell/lmfar.h"

#include <cstring>

namespace {

// One row of the table that maps a 16-bit selector to host memory. Each public function that reads
// or fills the table first runs seg_setup, which reserves the near heap and four frame selectors.
// Lookups check selector and offset against the row and yield null when they do not fit.
struct SEGENTRY {
    uint8_t *base;
    uint32_t limit;
    bool used;
};

SEGENTRY seg_table[SEL_MAX];
alignas(16) uint8_t near_heap_bytes[NEAR_HEAP_BYTES];
bool seg_ready = false;

void seg_setup() {
    if (seg_ready)
        return;
    seg_ready = true;
    seg_table[SEL_NEAR] = {near_heap_bytes, NEAR_HEAP_BYTES, true};
    for (int i = 0; i < 4; i++)
        seg_table[SEL_FRAME0 + i] = {nullptr, 0, true};
}

} // namespace

uint16_t seg_register(void *base, uint32_t limit) {
    seg_setup();
    // An offset has 16 bits, so 65536 bytes is the most one selector can cover. The 0 returned on
    // failure cannot be mistaken for a selector, because far_host refuses selector 0.
    if (limit > 65536u)
        return 0;
    for (int s = SEL_FIRST_FREE; s < SEL_MAX; s++) {
        if (!seg_table[s].used) {
            seg_table[s] = {(uint8_t *)base, limit, true};
            return (uint16_t)s;
        }
    }
    return 0;
}

void seg_rebase(uint16_t sel, void *base, uint32_t limit) {
    seg_setup();
    if (sel == 0 || sel >= SEL_MAX || limit > 65536u)
        return;
    seg_table[sel].base = (uint8_t *)base;
    // A null base keeps the selector taken but gives it no bytes, so far_host returns null until
    // the next rebase.
    seg_table[sel].limit = base ? limit : 0;
    seg_table[sel].used = true;
}

void seg_unregister(uint16_t sel) {
    if (sel < SEL_FIRST_FREE || sel >= SEL_MAX)
        return;
    seg_table[sel] = {nullptr, 0, false};
}

uint8_t *seg_base(uint16_t sel) {
    seg_setup();
    return sel < SEL_MAX ? seg_table[sel].base : nullptr;
}

uint32_t seg_limit(uint16_t sel) {
    seg_setup();
    return sel < SEL_MAX ? seg_table[sel].limit : 0;
}

uint8_t *far_host(FARPTR p, uint32_t n) {
    seg_setup();
    uint16_t sel = FAR_SEL(p);
    uint32_t off = FAR_OFF(p);
    if (sel == 0 || sel >= SEL_MAX)
        return nullptr;
    const SEGENTRY &s = seg_table[sel];
    // The range may end exactly at the limit: with limit 100, offset 96 and n 4 pass, while n 5
    // fails.
    if (!s.base || off + n > s.limit)
        return nullptr;
    // Offset 0 of the near segment is the near null pointer, so it must not resolve.
    if (sel == SEL_NEAR && off == 0)
        return nullptr;
    return s.base + off;
}

FARPTR far_from_host(const void *host) {
    seg_setup();
    const uint8_t *h = (const uint8_t *)host;
    // The search runs upwards, so the lowest selector wins where regions overlap.
    for (int s = 1; s < SEL_MAX; s++) {
        const SEGENTRY &e = seg_table[s];
        if (e.used && e.base && h >= e.base && h < e.base + e.limit)
            return FAR_MAKE(s, h - e.base);
    }
    return 0;
}

uint8_t *near_arena(void) {
    seg_setup();
    return near_heap_bytes;
}

uint8_t *near_host(NEARPTR p, uint32_t n) {
    if (p == 0 || (uint32_t)p + n > NEAR_HEAP_BYTES)
        return nullptr;
    return near_heap_bytes + p;
}
