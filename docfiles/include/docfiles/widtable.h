// Width tables (.WID): the font metrics of one output device. The loaded
// table is one image of at most 64 KB, a tree of linked entries: faces,
// under each face its sizes, under each size its styles. Links are 16-bit
// offsets from the start of the image; 0 ends a list (the first face sits
// at offset 0). Widths (384 bytes per style) and kerning blocks stay in the
// file and are read on demand into the block cache.
//
// File, current form: a 16-byte description, a second 16-byte header
// (0xFFFF, image size, largest kerning length, layout version 100, zeros),
// the image with links relative to byte 32, then for each style in tree
// order its kerning length word and data (when it kerns) and its widths.
// The old form (read only) links its entries relative to byte 16, with
// shorter entries and each style's widths right behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

extern "C" {

#pragma pack(push, 1)
struct WIDFACE {
    uint16_t next;
    uint16_t id;   // the number by which tags and font codes name the face
    char name[16]; // "" = neither offered nor merged
    uint16_t first_size;
    char suffix[16]; // shown after the name in face lists
};
struct WIDSIZE {
    uint16_t next;
    uint8_t points;   // 255 = scalable
    uint16_t metric1; // ascent at this size (composition multiplies it by 8)
    uint16_t metric2; // descent, handed along with the ascent
    uint8_t carried[7];
    uint16_t first_style;
    // Scalable-size data: unit words with which the widths and metrics of
    // a scalable size are scaled to half points s:
    //   metric at s = s x metric x metric_mul / (2 x metric_div)
    //   width at s  = s x width  x width_mul  / (2 x width_div)
    uint16_t metric_mul;
    uint16_t metric_div;
    uint16_t width_mul;
    uint16_t width_div;
    uint8_t scal_spare[4];
};
struct WIDSTYLE {
    uint16_t next;
    uint8_t code; // bits 0-1 weight, bit 2 italic; above 15: class 1..9 in bits 4-7
    uint8_t carried3;
    uint8_t cur_size;   // scalable size: the point size in use
    uint8_t flags;      // bit 7 and the low nibble go to the printer
    uint16_t prt_value; // printer value sent with the printer font list
    uint16_t carried8;
    uint16_t prt_name;  // image offset of the printer font name, 0 = none
    uint32_t kern_pos;  // file position of the kerning data, 0 = none
    uint16_t wslot;     // cache slot of the loaded widths, 0 = not loaded
    uint16_t kslot;     // cache slot of the loaded kerning, 0 = not loaded
    uint32_t self_pos;  // file position of byte 5 of this entry
    uint32_t width_pos; // file position of the 384-byte width block
    uint16_t kern_len;  // bytes of kerning data, 0 = no kerning
};
struct WIDHEADER {
    char desc[16];
    uint16_t mark; // 0xFFFF in the current form
    uint16_t image_size;
    uint16_t kern_max;
    uint16_t layout; // 100
    uint8_t zero[8];
};
#pragma pack(pop)
static_assert(sizeof(WIDFACE) == 38 && offsetof(WIDFACE, first_size) == 20, "face entry");
static_assert(sizeof(WIDSIZE) == 28 && offsetof(WIDSIZE, first_style) == 14 &&
                  offsetof(WIDSIZE, metric_mul) == 16,
              "size entry");
static_assert(sizeof(WIDSTYLE) == 30 && offsetof(WIDSTYLE, prt_name) == 10 &&
                  offsetof(WIDSTYLE, kern_pos) == 12 && offsetof(WIDSTYLE, self_pos) == 20 &&
                  offsetof(WIDSTYLE, width_pos) == 24 && offsetof(WIDSTYLE, kern_len) == 28,
              "style entry");
static_assert(sizeof(WIDHEADER) == 32, "width-table header");

#define WID_SCALABLE 255
#define WID_FIRST_CHAR 32
#define WID_CHARS 192 // characters 32..223
#define WID_WIDTH_BYTES 384
#define WID_LAYOUT 100
#define WID_MAX_IMAGE 0xFFFF
#define WID_SECOND_SOURCE 0x80000000u // during a merge: the position lies in the second file

#define MSG_WID_BAD 55
#define MSG_WID_NONE 63
#define MSG_WID_LAST_FONT 125
#define MSG_WID_DEVICES 126
#define MSG_WID_SELF 127
#define MSG_WID_NO_ROOM 128

// A table image in host memory.
struct WIDTAB {
    uint8_t *image; // null = no table
    uint32_t size;  // image bytes
    uint16_t kern_max;
    char desc[17];
};

// Where a table's bytes come from: read(pos, n) gives all n bytes or fails.
struct WIDSRC {
    void *ctx;
    uint32_t size;
    int (*read)(void *ctx, uint32_t pos, void *buffer, uint32_t count);
};
// Where a written table goes: write gives all n bytes or fails.
struct WIDSINK {
    void *ctx;
    int (*write)(void *ctx, const void *data, uint32_t count);
};

struct WIDMEM {
    const uint8_t *data;
    uint32_t size;
};
WIDSRC wid_src_memory(WIDMEM *mem);
WIDSRC wid_src_dos(int *handle); // *handle an open DOS file

// ---- The loaded table ----
extern WIDTAB wid_table;
// Counts the changes of the loaded table: loads, merges, removals and
// releases.
extern uint32_t wid_generation;
extern char wid_path[DOS_MAXPATH];   // the width file (default ENVIRON.WID in the program directory)
extern char wid_handed[DOS_MAXPATH]; // the path last handed to the window library
extern uint16_t wid_date, wid_time;  // DOS date and time of the loaded file
extern int wid_unsaved;              // a font was removed and the table not saved
extern void (*wid_on_free)(void);    // empties the blocks derived from the cached ones

// Reads a file into a table of its own (checked throughout); 0 when the
// file is not a width table.
int wid_parse(const WIDSRC *src, WIDTAB *out);
void wid_tab_free(WIDTAB *tab);

// Reads the file named by wid_path. Answers the image size, 0 when no table
// is loaded; a missing or refused file (message 55) keeps the loaded table.
uint32_t wid_load(void);
// Makes the table at wid_path current, else the fallback (message 63 when
// nothing could be loaded). 1 when a table is loaded.
int wid_load_default(const char *fallback);
uint32_t READWID(void); // call-back of the window library: non-zero once a table is loaded
// kind 0 remember, 1 choose, 2 load, 3 restore, 4 environment table.
int wid_manage(int kind, char *desc, char *path);
// Releases the cached blocks; unless keep is set the table too.
void wid_free(int keep);

// Writes tab in the current form to out, copying kerning and widths from
// first or second (by bit 31 of each position). 1 on success.
int wid_write(const WIDTAB *tab, const WIDSRC *first, const WIDSRC *second, const WIDSINK *out);
// Merges second into first (which grows). 0 when the result would not fit.
int wid_merge(WIDTAB *first, const WIDTAB *second);
// The image bytes reachable from the first face.
uint32_t wid_count(const WIDTAB *tab);

// The width-table commands. add_fonts and save_as choose their file through
// df_host; remove_font removes one style entry of the loaded table and moves
// the selection (face, size and style offsets) as the font dialog shows it.
int wid_add_fonts(void);
int wid_remove_font(uint16_t *face, uint16_t *size, uint16_t *style);
int wid_save_as(void);

// ---- Accessors on the loaded table (offsets into its image) ----
uint16_t wid_next(uint16_t entry);
uint16_t wid_face_id(uint16_t face);
uint16_t wid_first_size(uint16_t face);
uint16_t wid_first_style(uint16_t size);
uint8_t wid_entry_key(uint16_t entry); // point size of a size, style code of a style
void wid_size_metrics(uint16_t size, uint16_t *m1, uint16_t *m2);
uint16_t wid_size_metric(uint16_t size);
WIDFACE *wid_face(uint16_t face);
WIDSIZE *wid_size(uint16_t size);
WIDSTYLE *wid_style(uint16_t style);
const char *wid_printer_name(uint16_t style); // null when none

// On-demand loaders: the cache slot, 0 when nothing could be read.
uint16_t wid_load_widths(uint16_t style);
uint16_t wid_load_widths2(uint16_t style);
const uint16_t *wid_widths(uint16_t style);                   // 192 words, or null
const uint8_t *wid_kerning(uint16_t style, uint16_t *length); // null when none

// A pair adjustment from a kerning block (bounded by its length); 0 when
// the pair is not listed.
int wid_kern_find(const uint8_t *block, uint32_t length, int first, int second, int16_t *adjust);

} // extern "C"
