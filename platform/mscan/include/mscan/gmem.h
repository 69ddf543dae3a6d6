// Global memory shared by the scanner driver and the scanner library: movable
// blocks handed between them by handle and locked for each access, DOS memory
// blocks, and 32-bit far pointers (selector:offset) into either kind.
//
// Every block is one segment: at most GMEM_MAX_BLOCK bytes. A handle and the
// selector of its block carry the same number, so a far pointer of a block is
// (selector << 16) | offset. A handle or far pointer that names no live block
// is refused, never dereferenced.
#pragma once

#include "win/types.h"

#include <cstdint>

#define GMEM_MAX_BLOCK 65536u

extern "C" {

// A zero-filled movable block of size bytes (1 to GMEM_MAX_BLOCK); null on failure.
HGLOBAL gmem_alloc(uint32_t size);
// The block's bytes, counting one more lock; null for a bad handle.
void *gmem_lock(HGLOBAL block);
// Counts one lock less; FALSE when the block was not locked or the handle is bad.
BOOL gmem_unlock(HGLOBAL block);
// Frees the block; null on success, the handle itself when it was bad.
HGLOBAL gmem_free(HGLOBAL block);
// Size in bytes, 0 for a bad handle.
uint32_t gmem_size(HGLOBAL block);
// Number of locks held on the block.
uint16_t gmem_lock_count(HGLOBAL block);

// A zero-filled block of DOS memory: the answer holds its segment in the high
// word and its selector in the low word (0 on failure); the block starts at far
// pointer selector:0.
uint32_t gmem_dos_alloc(uint32_t size);
// Frees a DOS block by its selector; 0 on success, the selector when it was bad.
uint16_t gmem_dos_free(uint16_t selector);

// The far pointer of a byte of a block.
uint32_t gmem_far(HGLOBAL block, uint16_t offset);
// The host address of length bytes at a far pointer, or null when they do not
// lie wholly inside a live block.
void *gmem_resolve(uint32_t far_pointer, uint32_t length);

} // extern "C"
