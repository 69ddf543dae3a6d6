// The global and local heaps: blocks by handle, locked only while in use.
#include "internal.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>

namespace {

// Serves the global and local memory calls from the C allocator. A handle is the address of a
// Block record, and the set of live records is consulted before a handle is dereferenced, so an
// unknown one is refused. A second map, ordered by data address, leads from a pointer back to its
// block and has to follow each change of the data pointer. Both heaps share the same block
// functions and the same tables; they differ in the size limit that the local flag selects.
struct Block {
    uint8_t *data = nullptr; // NULL when discarded
    DWORD size = 0;
    UINT flags = 0;
    int locks = 0;
    bool local = false;
};

// The heap lives until the process ends, as the system's would.
std::unordered_set<Block *> &g_blocks = *new std::unordered_set<Block *>;
// Ordered, because block_handle looks for the nearest start at or below an address. A block
// without data has no entry.
std::map<uintptr_t, Block *> &g_by_address = *new std::map<uintptr_t, Block *>; // data address -> block

// Compares the handle as a plain value and reads nothing through it; null is never in the set.
Block *block_from(HANDLE h) {
    Block *b = (Block *)h;
    return g_blocks.count(b) ? b : nullptr;
}

// Call it while b->data still holds the address that was mapped, since that address is the key.
void unmap(Block *b) {
    if (b->data)
        g_by_address.erase((uintptr_t)b->data);
}

void map(Block *b) {
    if (b->data)
        g_by_address[(uintptr_t)b->data] = b;
}

HANDLE block_alloc(UINT flags, DWORD size, bool local) {
    DWORD limit = local ? 0xFFF0u : GMEM_MAX_BLOCK;
    if (size == 0 && !(flags & GMEM_MOVEABLE))
        return nullptr;
    // The local limit 0xFFF0 is 65520 bytes, so a request for 65521 fails there.
    if (size > limit)
        return nullptr;
    Block *b = new Block;
    b->flags = flags;
    b->size = size;
    b->local = local;
    if (size > 0) {
        b->data = (uint8_t *)std::calloc(1, size);
        if (!b->data) {
            delete b;
            return nullptr;
        }
    }
    // Fresh memory that is not asked to be zeroed still starts as zeros: the
    // stand-in never hands out stale bytes.
    g_blocks.insert(b);
    map(b);
    return (HANDLE)b;
}

// Does one of three things: with GMEM_MODIFY it changes flags and ignores size, with size 0 it
// discards, otherwise it resizes. A failure leaves the block as it was.
HANDLE block_realloc(HANDLE h, DWORD size, UINT flags, bool local) {
    Block *b = block_from(h);
    if (!b)
        return nullptr;
    if (flags & GMEM_MODIFY) {
        b->flags =
            (b->flags & ~(GMEM_DISCARDABLE | GMEM_MOVEABLE)) | (flags & (GMEM_DISCARDABLE | GMEM_MOVEABLE));
        return h;
    }
    if (size == 0) {
        // Discards a movable, unlocked block; its handle stays.
        if (!(b->flags & GMEM_MOVEABLE) || b->locks > 0)
            return nullptr;
        unmap(b);
        std::free(b->data);
        b->data = nullptr;
        b->size = 0;
        return h;
    }
    DWORD limit = local ? 0xFFF0u : GMEM_MAX_BLOCK;
    if (size > limit)
        return nullptr;
    // A locked block may move only when the caller allows it.
    if (b->locks > 0 && size > b->size && !(flags & GMEM_MOVEABLE) && !(b->flags & GMEM_MOVEABLE))
        return nullptr;
    // A discarded block has null data, which realloc treats as a new allocation, so the old handle
    // comes back to life.
    uint8_t *data = (uint8_t *)std::realloc(b->data, size);
    if (!data)
        return nullptr;
    // b->size is still the old size here. Growing from 10 to 16 clears bytes 10 to 15.
    if (size > b->size)
        std::memset(data + b->size, 0, size - b->size);
    unmap(b);
    b->data = data;
    b->size = size;
    map(b);
    return h;
}

// Null means success; an unknown handle is handed back. Locks do not prevent freeing.
HANDLE block_free(HANDLE h) {
    Block *b = block_from(h);
    if (!b)
        return h;
    unmap(b);
    std::free(b->data);
    g_blocks.erase(b);
    delete b;
    return nullptr;
}

LPVOID block_lock(HANDLE h) {
    Block *b = block_from(h);
    if (!b || !b->data)
        return nullptr;
    // Stops at 255 so that the count fits the low byte of block_flags.
    if (b->locks < 255)
        b->locks++;
    return b->data;
}

BOOL block_unlock(HANDLE h) {
    Block *b = block_from(h);
    if (!b)
        return FALSE;
    if (b->locks > 0)
        b->locks--;
    // TRUE means the block is still locked by someone else's lock.
    return b->locks > 0;
}

UINT block_flags(HANDLE h) {
    Block *b = block_from(h);
    if (!b)
        return 0;
    UINT f = (UINT)(b->locks & 0xFF);
    if (!b->data)
        f |= GMEM_DISCARDED;
    if (b->flags & GMEM_DISCARDABLE)
        f |= GMEM_DISCARDABLE;
    return f;
}

HANDLE block_handle(LPCVOID address) {
    uintptr_t a = (uintptr_t)address;
    // Finds the first start above the address; one step back is the only candidate. With 16 bytes
    // at 1000, address 1015 belongs to the block and 1016 does not.
    auto it = g_by_address.upper_bound(a);
    if (it == g_by_address.begin())
        return nullptr;
    --it;
    Block *b = it->second;
    if (a >= it->first + (b->size ? b->size : 1))
        return nullptr;
    return (HANDLE)b;
}

} // namespace

namespace win {
bool global_valid(HGLOBAL h) {
    return block_from(h) != nullptr;
}
} // namespace win

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, DWORD size) {
    return block_alloc(flags, size, false);
}
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD size, UINT flags) {
    return block_realloc(mem, size, flags, false);
}
HGLOBAL GlobalFree(HGLOBAL mem) {
    return block_free(mem);
}
LPVOID GlobalLock(HGLOBAL mem) {
    return block_lock(mem);
}
BOOL GlobalUnlock(HGLOBAL mem) {
    return block_unlock(mem);
}
DWORD GlobalSize(HGLOBAL mem) {
    Block *b = block_from(mem);
    return b && b->data ? b->size : 0;
}
UINT GlobalFlags(HGLOBAL mem) {
    return block_flags(mem);
}
HGLOBAL GlobalHandle(LPCVOID address) {
    return block_handle(address);
}
HGLOBAL GlobalDiscard(HGLOBAL mem) {
    // Takes the size 0 path of block_realloc, so a fixed or locked block is refused.
    return block_realloc(mem, 0, GMEM_MOVEABLE, false);
}
DWORD GlobalCompact(DWORD) {
    return GMEM_MAX_BLOCK;
}
DWORD GlobalDosAlloc(DWORD size) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    return h ? (DWORD)(uintptr_t)h : 0;
}
UINT GlobalDosFree(UINT) {
    return 0;
}
void GlobalFix(HGLOBAL mem) {
    GlobalLock(mem);
}
void GlobalUnfix(HGLOBAL mem) {
    GlobalUnlock(mem);
}
LONG GetFreeSpace(UINT) {
    return 0x00F00000;
}

HLOCAL LocalAlloc(UINT flags, UINT size) {
    return block_alloc(flags, size, true);
}
HLOCAL LocalReAlloc(HLOCAL mem, UINT size, UINT flags) {
    return block_realloc(mem, size, flags, true);
}
HLOCAL LocalFree(HLOCAL mem) {
    return block_free(mem);
}
LPVOID LocalLock(HLOCAL mem) {
    return block_lock(mem);
}
BOOL LocalUnlock(HLOCAL mem) {
    return block_unlock(mem);
}
UINT LocalSize(HLOCAL mem) {
    Block *b = block_from(mem);
    return b && b->data ? b->size : 0;
}
UINT LocalFlags(HLOCAL mem) {
    return block_flags(mem);
}
HLOCAL LocalHandle(LPCVOID address) {
    return block_handle(address);
}
UINT LocalCompact(UINT) {
    return 0xFFF0;
}

} // extern "C"
