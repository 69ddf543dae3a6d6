// KERNEL memory services of the Windows stand-in: the global heap (blocks
// by handle, locked only while in use) and the local heap of the program.
#pragma once

#include "win/types.h"

extern "C" {

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// GlobalFlags answers
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

// The largest block the global heap hands out (16 MB, as the 386 enhanced mode allows).
#define GMEM_MAX_BLOCK 0x00FFFFF0UL

HGLOBAL GlobalAlloc(UINT flags, DWORD size); // NULL when the size is 0 or too large
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD size, UINT flags);
HGLOBAL GlobalFree(HGLOBAL mem); // NULL on success, else mem (a bad or locked fixed handle)
LPVOID GlobalLock(HGLOBAL mem);  // NULL for a bad or discarded handle
BOOL GlobalUnlock(HGLOBAL mem);  // TRUE while the block stays locked
DWORD GlobalSize(HGLOBAL mem);   // 0 for a bad or discarded handle
UINT GlobalFlags(HGLOBAL mem);
// The handle of a block from an address inside it (low word of the answer
// in Windows 3.x; here the whole handle), NULL when none holds it.
HGLOBAL GlobalHandle(LPCVOID address);
HGLOBAL GlobalDiscard(HGLOBAL mem);
DWORD GlobalCompact(DWORD wanted); // the largest free block, in bytes
DWORD GlobalDosAlloc(DWORD size);  // a block below 1 MB: here any block; handle in the low word
UINT GlobalDosFree(UINT selector);
void GlobalFix(HGLOBAL mem);
void GlobalUnfix(HGLOBAL mem);
LONG GetFreeSpace(UINT flags);

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

// The local heap: the same blocks, limited to 64 KB each as a local heap is.
HLOCAL LocalAlloc(UINT flags, UINT size);
HLOCAL LocalReAlloc(HLOCAL mem, UINT size, UINT flags);
HLOCAL LocalFree(HLOCAL mem);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
UINT LocalSize(HLOCAL mem);
UINT LocalFlags(HLOCAL mem);
HLOCAL LocalHandle(LPCVOID address);
UINT LocalCompact(UINT wanted);

} // extern "C"
