// The resource file that the resource compiler writes and that each
// deliverable carries: a header, then one entry for each resource, each entry
// followed by its type name, its name and its bytes, padded to 4 bytes.
// Every value is little-endian. The bytes of each resource have the Windows
// 3.x resource layouts (dialog templates, menu templates, string blocks of
// 16 counted strings, accelerator tables of 5-byte entries, DIBs).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
typedef struct tagRESFILEHEADER {
    char magic[4];     // "MRES"
    uint16_t version;  // 1
    uint16_t reserved; // 0
    uint32_t count;    // entries that follow
} RESFILEHEADER;

typedef struct tagRESFILEENTRY {
    uint16_t type_id;       // a resource type number, or 0 when the type has a name
    uint16_t name_id;       // a resource number, or 0 when the resource has a name
    uint16_t type_name_len; // bytes of the type name that follow (no terminator)
    uint16_t name_len;      // bytes of the name that follow (no terminator)
    uint16_t flags;         // memory flags (moveable 0x10, pure 0x20, preload 0x40, discardable 0x1000)
    uint16_t reserved;
    uint32_t size; // bytes of the resource
} RESFILEENTRY;
#pragma pack(pop)
static_assert(sizeof(RESFILEHEADER) == 12, "resource file header");
static_assert(sizeof(RESFILEENTRY) == 16, "resource file entry");

#define RESFILE_VERSION 1
#define RESFILE_MAX_SIZE (64u * 1024u * 1024u)

extern "C" {
// Called by the code that the resource compiler generates for a deliverable:
// anchor is an address inside that deliverable, which tells which module the
// resource file belongs to.
void win_resource_register(const void *anchor, const uint8_t *data, size_t size);
}
