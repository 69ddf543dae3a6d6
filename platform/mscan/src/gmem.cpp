// Global memory blocks: a table of segments indexed by selector.
#include "mscan/gmem.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Growing the table moves the blocks, so a GmemBlock pointer holds only until the next allocation.
// The bytes sit in their own heap buffer, which moves along unchanged, so an address from
// gmem_lock outlives table growth.
struct GmemBlock {
    bool live = false;
    bool dos = false;   // DOS memory: freed by selector, never by handle
    uint16_t locks = 0; // movable blocks only
    std::vector<uint8_t> bytes;
};

// Slot i holds selector i + 1; freed slots are used again.
std::vector<GmemBlock> &gmem_table() {
    static std::vector<GmemBlock> table;
    return table;
}

// Takes the first dead slot, or appends one, and answers its selector; 0 stands for failure.
uint16_t gmem_new_block(uint32_t size, bool dos) {
    if (size == 0 || size > GMEM_MAX_BLOCK)
        return 0;
    std::vector<GmemBlock> &table = gmem_table();
    size_t slot = 0;
    while (slot < table.size() && table[slot].live)
        slot++;
    // Slot 65535 would need selector 65536, which wraps to 0 in 16 bits.
    if (slot >= 0xFFFF)
        return 0;
    try {
        if (slot == table.size())
            table.emplace_back();
        GmemBlock &b = table[slot];
        // The bytes are allocated before the slot goes live, so a failed allocation leaves a dead
        // slot that can be used again.
        b.bytes.assign(size, 0);
        b.live = true;
        b.dos = dos;
        b.locks = 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return (uint16_t)(slot + 1);
}

GmemBlock *gmem_block(uint16_t selector) {
    std::vector<GmemBlock> &table = gmem_table();
    if (selector == 0 || selector > table.size())
        return nullptr;
    GmemBlock &b = table[selector - 1];
    return b.live ? &b : nullptr;
}

// A handle too wide for a selector becomes 0, which gmem_block refuses, instead of being cut down
// to some other block's number.
uint16_t gmem_selector(HGLOBAL block) {
    uintptr_t v = (uintptr_t)block;
    return v > 0 && v <= 0xFFFF ? (uint16_t)v : 0;
}

GmemBlock *gmem_movable(HGLOBAL block) {
    GmemBlock *b = gmem_block(gmem_selector(block));
    return b && !b->dos ? b : nullptr;
}

void gmem_release(GmemBlock &b) {
    b.live = false;
    b.locks = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity in the
    // dead slot.
    std::vector<uint8_t>().swap(b.bytes);
}

} // namespace

extern "C" {

HGLOBAL gmem_alloc(uint32_t size) {
    return (HGLOBAL)(uintptr_t)gmem_new_block(size, false);
}

void *gmem_lock(HGLOBAL block) {
    GmemBlock *b = gmem_movable(block);
    if (!b || b->locks == 0xFFFF)
        return nullptr;
    b->locks++;
    return b->bytes.data();
}

BOOL gmem_unlock(HGLOBAL block) {
    GmemBlock *b = gmem_movable(block);
    if (!b || b->locks == 0)
        return FALSE;
    b->locks--;
    return TRUE;
}

HGLOBAL gmem_free(HGLOBAL block) {
    GmemBlock *b = gmem_movable(block);
    if (!b)
        return block;
    // Locks still held do not hinder this; addresses got from gmem_lock end here.
    gmem_release(*b);
    return nullptr;
}

uint32_t gmem_size(HGLOBAL block) {
    GmemBlock *b = gmem_movable(block);
    return b ? (uint32_t)b->bytes.size() : 0;
}

uint16_t gmem_lock_count(HGLOBAL block) {
    GmemBlock *b = gmem_movable(block);
    return b ? b->locks : 0;
}

uint32_t gmem_dos_alloc(uint32_t size) {
    uint16_t selector = gmem_new_block(size, true);
    if (selector == 0)
        return 0;
    // The real-mode segment is only a label here: no code reaches DOS memory
    // by segment.
    uint16_t segment = (uint16_t)(0x1000 + selector);
    // Selector 3, for example, gives 0x10030003.
    return ((uint32_t)segment << 16) | selector;
}

uint16_t gmem_dos_free(uint16_t selector) {
    GmemBlock *b = gmem_block(selector);
    if (!b || !b->dos)
        return selector;
    gmem_release(*b);
    return 0;
}

uint32_t gmem_far(HGLOBAL block, uint16_t offset) {
    uint16_t selector = gmem_selector(block);
    // Only the block is checked here, not the offset; gmem_resolve checks that when the pointer is
    // used.
    return gmem_block(selector) ? ((uint32_t)selector << 16) | offset : 0;
}

void *gmem_resolve(uint32_t far_pointer, uint32_t length) {
    GmemBlock *b = gmem_block((uint16_t)(far_pointer >> 16));
    uint32_t offset = far_pointer & 0xFFFF;
    // Comparing length with what remains after offset avoids an overflowing sum. In a 100-byte
    // block at offset 90, length 10 passes and 11 is refused.
    if (!b || offset > b->bytes.size() || length > b->bytes.size() - offset)
        return nullptr;
    return b->bytes.data() + offset;
}

} // extern "C"
