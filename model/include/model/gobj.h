// Graphics stores of frames: the GOBJ record and the checked walk over a
// store's bytes. A store is one far block: the offsets of the first and the
// last object, then the object records, a doubly linked list whose order is
// the drawing order. Every reader of a store (drawing, hit testing, editing,
// the graphics file) steps through it with these checks, so that a damaged
// store, from memory or from a file, is never read outside its block and
// every walk ends.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct GOBJ {
    uint16_t next, prev; // 0: offsets in the store (0: none)
    uint8_t kind;        // 4: GOBJ_BOXTEXT .. GOBJ_ROUNDED, GOBJ_DELETED
    uint8_t length;      // 5: in 4-byte units
    int16_t geom[4];     // 6: relative to the frame's top-left corner
    uint8_t attr[6];     // 14: line ends, line colour, line width (16 bits), fill, fill colour
    uint16_t text;       // 20: box text: the text block of its paragraph
    uint16_t frame;      // 22: box text: the frame showing it while its page is composed
};
#pragma pack(pop)
static_assert(sizeof(GOBJ) == 24, "GOBJ box-text record is 24 bytes");
static_assert(offsetof(GOBJ, kind) == 4 && offsetof(GOBJ, geom) == 6, "GOBJ layout");
static_assert(offsetof(GOBJ, attr) == 14 && offsetof(GOBJ, text) == 20, "GOBJ layout");

// Object kinds; 0 marks an object about to be deleted.
enum {
    GOBJ_DELETED = 0,
    GOBJ_BOXTEXT = 129,
    GOBJ_LINE = 130,
    GOBJ_ELLIPSE = 131,
    GOBJ_RECT = 132,
    GOBJ_ROUNDED = 133
};

#define GOBJ_STORE_HEAD 4     // first and last offsets
#define GOBJ_STORE_MAX 65532u // largest store: offsets and sizes stay 16-bit
#define GOBJ_REC_HEAD 8       // the least record: links, kind, length, rounded
#define GOBJ_REC_MAX 1020     // the largest record: 255 units of 4 bytes
#define GOBJ_SHAPE_BYTES 20   // links, kind, length, geometry, attributes
#define GOBJ_BOXTEXT_BYTES 26 // a box text with the block count of its text
#define GOBJ_BLOCK_COUNT 24   // box text: blocks of its text, set when saved
// Walks take at most one step for every least record a store can hold.
#define GOBJ_WALK_STEPS (GOBJ_STORE_MAX / GOBJ_REC_HEAD)

// The bytes a record of the kind must have: 24 for box text (its text and
// frame links), 20 for the drawn shapes, the 8-byte head for other kinds.
uint16_t gobj_kind_bytes(uint8_t kind);

// The record at offset in a store of size bytes: 1 when it starts past the
// head at a multiple of 4, its length lies inside the store and is at least
// its kind's size.
int gobj_record_ok(const uint8_t *store, uint32_t size, uint32_t offset);
// The record's length in bytes (0 when it is not a sound record).
uint16_t gobj_record_bytes(const uint8_t *store, uint32_t size, uint32_t offset);

// Walks the store along the next links: the number of objects, or -1 when
// the store is too small or too large, an offset fails gobj_record_ok, two
// records share bytes, a previous link does not name the object before, the last offset is not
// the last object reached, or the walk does not end within GOBJ_WALK_STEPS.
int gobj_store_check(const uint8_t *store, uint32_t size);

// One step of a walk: the next object after offset (the first with offset
// 0), or 0 at the end and at a record that is not sound.
uint16_t gobj_store_next(const uint8_t *store, uint32_t size, uint16_t offset);
// The same towards the first object (the last with offset 0).
uint16_t gobj_store_prev(const uint8_t *store, uint32_t size, uint16_t offset);
