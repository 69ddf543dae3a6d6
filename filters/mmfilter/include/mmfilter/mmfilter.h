// MultiMate documents: 512-byte blocks chained into pages by a tables
// block, and text bytes with MultiMate's own control codes besides the
// host's angle-bracket codes typed into the text. The block reader and
// writer move whole blocks between the file and the host's work buffer;
// the paragraph reader turns the text into the program's text stream one
// paragraph per node, and the paragraph writer turns it back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docfiles/plugabi.h"

extern "C" {

#define MM_BLOCK 512
#define MM_MAX_TEXT_BLOCKS 254 // block numbers are bytes: text blocks 2 to 255
#define MM_PAGE_BLOCKS 6
#define MM_FORMAT_LINE 70
#define MM_NAME_CHARS 15 // a tag name is read up to this many characters
#define MM_ITEM_DEPTH 10

// Where blocks come from and go to: whole blocks at a file offset. Both
// answer the bytes moved.
struct MMFILE {
    void *ctx;
    uint16_t (*read)(void *ctx, uint32_t offset, uint16_t count, uint8_t *buffer);
    uint16_t (*write)(void *ctx, uint32_t offset, uint16_t count, const uint8_t *bytes);
};

// The usable part of a work buffer: (size - 8) cut down to whole blocks.
uint16_t mm_usable(uint16_t work_size);

// ---- Block reader ----

struct MMBREADER {
    MMFILE file;
    uint8_t table[MM_BLOCK]; // page table, then link table
    uint8_t *work;
    uint16_t usable;
    uint16_t pos, len; // read position, bytes filled
    uint8_t ended;     // the end mark was placed
    uint8_t page;      // page index
    uint8_t cur;       // the next block to read
    uint16_t blocks;   // text blocks read
    uint8_t seen[256]; // blocks read once already
    int16_t pushed;    // a byte given back, -1 none
};

void mm_breader_init(MMBREADER *b, const MMFILE *file, uint8_t *work, uint16_t work_size);
// The next text byte: 00 and D9 dropped, E1 given as D9; 1Bh for ever at
// the end.
uint8_t mm_next_byte(MMBREADER *b);
void mm_unget_byte(MMBREADER *b, uint8_t c);

// ---- Paragraph reader ----

// The class table: bytes that are no plain characters of the text.
int mm_is_special(uint8_t c);

struct MMATTR {
    int16_t font;   // font slot, -1 the tag's
    int16_t size;   // half points, -1 the tag's
    int16_t word;   // weight and style bits, -1 the tag's
    int16_t colour; // -1 the tag's
    int16_t jump;
    int16_t kern;
    uint8_t kern_k; // the kern came from "K"
};

struct MMSAVED {
    MMATTR attr;
    uint8_t typographic;
    int16_t item_type;
    uint16_t item_start, zeros;
};

struct MMPARA {
    uint16_t length; // bytes stored, the closing 19h included
    uint16_t flags;  // FLTPF_*
    uint16_t status; // FLTST_OK, or FLTST_TOO_LONG when cut
    uint8_t tagged;  // a tag line was read
    uint8_t marker;  // its name was the marker text
    char name[FLT_NAME_BYTES];
};

struct MMREADER {
    MMBREADER *in;
    uint16_t options; // FLTOPT_QUOTES
    FLTCB_FMB font_slot;
    char marker[128];
    // Per paragraph.
    uint8_t *node;
    uint16_t n, record_end;
    uint8_t cut;
    MMATTR attr;
    uint8_t typographic, quote_open;
    uint16_t flags;
    MMSAVED stack[MM_ITEM_DEPTH];
    uint8_t depth;
    int16_t item_type; // -1 none
    uint16_t item_start, zeros;
};

void mm_reader_init(MMREADER *r, MMBREADER *in, uint16_t options, FLTCB_FMB font_slot, const char *marker);
// One paragraph into node (FLT_NODE_BYTES); the last one has FLTPF_END.
void mm_read_para(MMREADER *r, uint8_t *node, MMPARA *para);

// ---- Block writer and paragraph writer ----

struct MMWRITER {
    MMFILE file;
    uint8_t table[MM_BLOCK];
    uint8_t *work;
    uint16_t usable;
    uint16_t base;      // start of the current block in the work buffer
    uint16_t off;       // bytes of the current block used
    uint8_t work_first; // block number of the work buffer's first block
    uint8_t block;      // the current block
    uint8_t in_page;    // blocks of the current page so far, the current one included
    uint8_t page;       // index of the current page
    uint8_t pages;      // pages begun
    uint8_t full;       // block 255 filled: nothing more is taken
    uint8_t failed;     // a write came short or the document was too long
    uint8_t closed;     // an item's closing ">" was written last
    FLTCB_FMW font_id;
};

void mm_writer_init(MMWRITER *w, const MMFILE *file, uint8_t *work, uint16_t work_size, FLTCB_FMW font_id);
// One byte of text (D9 is written as E1).
void mm_put_byte(MMWRITER *w, uint8_t c);
// A tag line up to its NUL (at most len bytes).
void mm_write_tagline(MMWRITER *w, const char *line, size_t len);
// One paragraph of the text stream up to its closing 19h (at most limit
// bytes), ended with AEh.
void mm_write_para(MMWRITER *w, const uint8_t *text, size_t limit);
// The marker paragraph: "@", the marker, " =", the paragraph end.
void mm_write_marker(MMWRITER *w, const char *marker);
// Closes the last block, writes the tables and the header; answers 1
// when every write was whole and the document fitted.
int mm_writer_finish(MMWRITER *w);

} // extern "C"
