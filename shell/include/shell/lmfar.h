// Far and near references of LMWIN.
//
// A far reference (FARPTR) is 32 bits: selector in the high word, offset in
// the low word. Selectors name host memory regions registered here: the near
// heap (the program's data segment), the four page frames of the paged
// memory manager, the far-heap segments and any other block a module
// registers. A near reference (NEARPTR) is a 16-bit offset into the near
// heap. Records store only these values, never host pointers; code resolves
// them through the helpers below, which check the range.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t FARPTR;
typedef uint16_t NEARPTR;

#define FAR_SEL(p) ((uint16_t)((p) >> 16))
#define FAR_OFF(p) ((uint16_t)((p)&0xFFFFu))
#define FAR_MAKE(sel, off) ((FARPTR)(((uint32_t)(sel) << 16) | (uint16_t)(off)))

// Fixed selectors.
enum {
    SEL_NONE = 0,
    SEL_NEAR = 1,   // the near heap / data segment (64 KB)
    SEL_FRAME0 = 2, // page frames 0..3 of the paged memory: SEL_FRAME0 + frame
    SEL_FIRST_FREE = 6,
    SEL_MAX = 512
};

// Registers a host region of at most 65536 bytes; answers its selector, 0
// when the table is full.
uint16_t seg_register(void *base, uint32_t limit);
// Points an existing selector at another region (page frames do this on
// every mapping); a null base makes every reference through it invalid.
void seg_rebase(uint16_t sel, void *base, uint32_t limit);
void seg_unregister(uint16_t sel);
uint8_t *seg_base(uint16_t sel);
uint32_t seg_limit(uint16_t sel);

// The host address of n bytes at p, or null when p does not name n bytes
// inside a registered region.
uint8_t *far_host(FARPTR p, uint32_t n = 1);
// The far reference of a host address inside a registered region, 0 when the
// address lies in none. The near heap and the page frames are searched first.
FARPTR far_from_host(const void *host);

// ---- The near heap: a 64 KB arena; offset 0 is the null reference ----

#define NEAR_HEAP_BYTES 65536u
// Bytes 0..15 are the null area (kept at 1, checked by the debug check);
// 16..63 hold list heads owned by the shell (record pools and the like);
// the free heap starts at NEAR_HEAP_START.
#define NEAR_NULL_AREA 16u
#define NEAR_HEADS_START 16u
#define NEAR_HEAD_POOLS 16u  // four pool head words
#define NEAR_HEAD_MRU 24u    // head of the tag attribute cache
#define NEAR_FAR_SCRATCH 28u // owner word of the largest-free test block
#define NEAR_HEAP_START 64u

uint8_t *near_arena(void);
// The host address of n bytes at near reference p; null for 0 or out of range.
uint8_t *near_host(NEARPTR p, uint32_t n = 1);
inline FARPTR near_far(NEARPTR p) {
    return p ? FAR_MAKE(SEL_NEAR, p) : 0;
}

// ---- Little-endian access to bytes of records ----

inline uint16_t rd16(const uint8_t *p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
inline uint32_t rd32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline void wr16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void wr32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
