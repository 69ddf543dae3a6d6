// The block layouts of the private clipboard formats: the record that
// describes one text block of a serialised chain, the chain writer and
// reader that every format shares, the text format with its plain-text
// twin, the keeping of other programs' formats, and the metafile trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "edit/textedit.h"
#include "render/pic.h" // MFTRAILER
#include "shell/lmmem.h"
#include "win/windows.h"

#pragma pack(push, 1)
// One text block of a serialised chain (28 bytes).
struct CLIPBLOCKREC {
    char tag[16];    // the paragraph tag's name, or 0 and a kind (CLIPBK_)
    uint16_t flags;  // the block's handle flags
    uint16_t data;   // far pointer to the data area: offset in the block...
    uint16_t sel;    // ...and a selector that readers ignore
    uint16_t length; // data bytes
    uint16_t names;  // bytes of the tag-name list behind the data
    uint16_t count;  // first record of a chain in frames and graphics: its records
};
#pragma pack(pop)
static_assert(sizeof(CLIPBLOCKREC) == 28, "CLIPBLOCKREC is 28 bytes");
static_assert(offsetof(CLIPBLOCKREC, flags) == 16 && offsetof(CLIPBLOCKREC, data) == 18,
              "CLIPBLOCKREC layout");
static_assert(offsetof(CLIPBLOCKREC, length) == 22 && offsetof(CLIPBLOCKREC, count) == 26,
              "CLIPBLOCKREC layout");

#define CLIPBLOCKREC_BYTES 28
#define CLIP_NAME_BYTES 16
// The largest block a writer hands over (every block is allocated one byte
// longer than its contents).
#define CLIP_BLOCK_LIMIT 65534u
#define CLIP_TEXT_HEAD 6

// The kinds of blocks that are not paragraphs of a tag (tag byte 1).
enum { CLIPBK_TABLE_REC = 0, CLIPBK_HEAD_LIST = 1, CLIPBK_BODY_LIST = 2, CLIPBK_TABLE_END = 3 };

// Results of the chain reader besides 0.
enum { CLIPR_LOCK = 1, CLIPR_MEMORY = 2, CLIPR_BAD = 3 };

// A chain being rebuilt: the block it reads (bounds of every record and
// data area), the blocks built so far, and the table being rebuilt.
struct CLIPREAD {
    const uint8_t *blk;
    uint32_t size;
    MEMHANDLE first;
    MEMHANDLE last;
    MEMHANDLE table_rec;    // the table record block last rebuilt
    MEMHANDLE before_table; // the block before it
    int result;             // 0, or CLIPR_
};

// The bytes a block takes in a chain: its data and its tag-name list.
uint32_t clip_chain_area(MEMHANDLE block);
// Fills the record at rec from block and copies its data area to data_pos
// of out; gives the next free position (out must hold it).
uint32_t clip_chain_write(std::vector<uint8_t> &out, size_t rec, uint32_t data_pos, MEMHANDLE block);
// Rebuilds one block from the record at rec of r's block and links it
// behind the blocks built so far; 0, or the failure (r->result too).
int clip_chain_read(CLIPREAD *r, uint32_t rec);
// Frees what a reader built.
void clip_chain_free(CLIPREAD *r);

// A chain as CLIPCHAIN (count, total, records, data areas) at the end of
// out; gives the records written.
uint16_t clip_chain_put(std::vector<uint8_t> &out, MEMHANDLE first);
// Reads a CLIPCHAIN at *pos; moves *pos past it. 0, or the failure.
int clip_chain_get(const uint8_t *blk, uint32_t size, uint32_t *pos, MEMHANDLE *first);

// The images of the text writer: the private block and the plain text (with
// its NUL). 0 when the range cannot be read or an image would reach the limit.
int clip_text_image(const TEXTRANGE *range, std::vector<uint8_t> &out);
int clip_cftext_image(const TEXTRANGE *range, std::vector<uint8_t> &out);
// Rebuilds a text block (from the clipboard or undo) into out; 1 when done.
int clip_text_from_block(const uint8_t *blk, uint32_t size, TEXTRANGE *out);
// Plain text in the Windows ANSI set into a chain of default-tag paragraphs.
int clip_text_from_ansi(const uint8_t *text, uint32_t size, TEXTRANGE *out);

// The image of the table writer: the piece of a table whose chain starts
// at first (its first row, the table record, the other rows, the end
// block), its kind (0 rows, 1 columns, 2 the whole table) and its size.
// 0 when the chain is empty or the image would reach the limit.
int clip_table_image(MEMHANDLE first, int kind, uint16_t rows, uint16_t columns, std::vector<uint8_t> &out);
// Rebuilds a table block into a new chain with its kind and size; 1 when
// the block held a sound table piece (else nothing is built).
int clip_table_from_block(const uint8_t *blk, uint32_t size, MEMHANDLE *first, int *kind, uint16_t *rows,
                          uint16_t *columns);

// The id of a private format (registered again when the table of names
// forgot it).
UINT clip_format_id(int index);
// Puts blocks on the clipboard after keeping the other formats; the blocks
// belong to the clipboard after. 1 when placed; on failure they are freed.
int clip_put(const UINT *formats, const HGLOBAL *blocks, int n);
// The block of a private format from the clipboard; empty when absent.
std::vector<uint8_t> clip_read_format(int index);
// A new movable block holding bytes (one byte longer); 0 when none.
HGLOBAL clip_global(const std::vector<uint8_t> &bytes);

extern "C" {
// The other programs' formats kept while the program's own are placed, so
// that an undone cut or copy puts them back.
extern HGLOBAL clip_foreign_saved;
int clip_foreign_save(void);
void clip_foreign_restore(void);
void clip_foreign_free(void);
// Appends the trailer to a metafile made from the clipboard.
int clip_append_trailer(const char *file, const METAFILEPICT *picture);
}
