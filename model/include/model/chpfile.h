// The chapter's file list as the model sees it: the 12-byte CHPFILE entries
// (near heap, pool A) with their 108-byte CHPFILEDESC (far heap). Frames
// name an entry; a text entry's descriptor also holds where that file's
// text flow goes on in the next frame that shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/lmfar.h"
#include "shell/lmmem.h"

#pragma pack(push, 1)
struct CHPFILE {
    uint16_t next;  // 0: near
    uint16_t prev;  // 2: near
    uint8_t kind;   // 4: CHPK_*
    uint8_t format; // 5: filter format number within the kind
    uint16_t flags; // 6
    uint32_t desc;  // 8: far CHPFILEDESC
};

struct CHPFILEDESC {
    uint16_t first_block; // 0: first text block of the imported text (0: none)
    uint16_t flow_block;  // 2: text: block where the flow goes on
    uint16_t flow_offset; // 4: text: offset in that block
    uint32_t size;        // 6: text: file size at load; pictures: display file size
    uint32_t cached;      // 10: far address of a picture's cached copy
    char path[64];        // 14: drive, directory and name, NUL-terminated
    uint16_t box[4];      // 78: picture box of the converters
    uint16_t reload;      // 86
    uint8_t r88[4];       // 88
    uint16_t pixels[2];   // 92: pixel width and height of a native image
    uint16_t extent[2];   // 96: picture width and height (OLE: extent)
    uint16_t dos_date;    // 100
    uint16_t dos_time;    // 102
    uint8_t flow_para;    // 104: text: lines of the flow's paragraph already set
    uint8_t r105;         // 105
    uint16_t ole;         // 106: OLE object handle (kind 8)
};
#pragma pack(pop)
static_assert(sizeof(CHPFILE) == 12, "CHPFILE is 12 bytes");
static_assert(offsetof(CHPFILE, kind) == 4 && offsetof(CHPFILE, flags) == 6 && offsetof(CHPFILE, desc) == 8,
              "CHPFILE layout");
static_assert(sizeof(CHPFILEDESC) == 108, "CHPFILEDESC is 108 bytes");
static_assert(offsetof(CHPFILEDESC, flow_block) == 2 && offsetof(CHPFILEDESC, flow_offset) == 4,
              "CHPFILEDESC layout");
static_assert(offsetof(CHPFILEDESC, size) == 6 && offsetof(CHPFILEDESC, path) == 14, "CHPFILEDESC layout");
static_assert(offsetof(CHPFILEDESC, pixels) == 92 && offsetof(CHPFILEDESC, dos_date) == 100,
              "CHPFILEDESC layout");
static_assert(offsetof(CHPFILEDESC, flow_para) == 104 && offsetof(CHPFILEDESC, ole) == 106,
              "CHPFILEDESC layout");

// Entry kinds.
enum { CHPK_TEXT = 0, CHPK_LINE_ART = 1, CHPK_IMAGE = 2, CHPK_OLE = 8, CHPK_DCS = 9 };
#define CHP_MAX_FILES 128

extern NEARPTR chp_file_list; // head of the chapter's file list
extern uint16_t chp_file_count;

CHPFILE *chp_file_host(NEARPTR entry);
CHPFILEDESC *chp_file_desc(NEARPTR entry);
// A new entry of the kind and format at the head of the list (its
// descriptor zeroed); 0 when the pool is exhausted or the list is full.
NEARPTR chp_file_new(uint8_t kind, uint8_t format);
// Unlinks the entry and gives it back to its pool (its text stays).
void chp_file_free(NEARPTR entry);
// The text entry a frame shows, 0 when it shows none or a picture.
NEARPTR chp_text_entry(NEARPTR file_entry);

// Entry flags.
#define CHPF_CACHED 0x02    // a picture's display copy is loaded
#define CHPF_IMAGE_DIR 0x40 // line art shown through its image copy

// Forgets what an entry keeps of its last showing: the cached copy's
// address; for entries that are not text also the two words at offsets 0
// and 2; for images, OLE objects, kind-9 entries and line art shown through
// an image copy also the display-file size and the cached flag.
void flow_reset_file(NEARPTR entry);
// flow_reset_file for every entry of the chapter's file list.
void flow_reset_all(void);
// The text flow of the frame's file goes on where the frame starts: the
// frame's first block, start offset and paragraph byte become the entry's
// flow position. Nothing for a frame that shows no text file.
void frame_note_in_file(NEARPTR frame);
