// Tagged text: paragraphs of plain text, each that carries a tag beginning
// with a tag line "@NAME = ", with angle-bracket codes for attributes,
// special characters and embedded items ("<B>", "<R>", "<$F...>"), read
// into the program's text stream one paragraph per node and written back.
//
// A paragraph ends at two line ends in a row (CR LF, LF or CR each), at
// 0x1A or at the file's end; a single line end reads as a blank. A file
// that is wholly UTF-8 with multi-byte characters (or that begins with a
// byte-order mark) is read as UTF-8 through the program's character table
// ("?" for a character the program's set lacks); any other file byte for
// byte. Files are written in UTF-8 ("<ddd>" for a code without Unicode).
#pragma once

#include <cstddef>
#include <cstdint>

#include "docfiles/plugabi.h"

extern "C" {

// Where the reader reads: fills up to count bytes, answers how many (0 at
// the end).
struct TTSOURCE {
    void *ctx;
    uint16_t (*read)(void *ctx, uint16_t count, uint8_t *buffer);
};

#define TT_BUFFER_BYTES 4096
#define TT_NAME_CHARS 15 // a tag name is cut to this many characters
#define TT_ITEM_DEPTH 10 // open items inside one another

// The attribute state of the reader and the writer.
struct TTATTR {
    int16_t font;   // font slot, -1 the tag's
    int16_t size;   // half points, -1 the tag's
    int16_t word;   // weight and style bits, -1 the tag's
    int16_t colour; // -1 the tag's
    int16_t jump;   // baseline shift (low byte)
    int16_t kern;   // kern amount (low byte)
    uint8_t kern_k; // the kern came from "K" (spent on the next character)
};

struct TTSAVED {
    TTATTR attr;
    uint8_t typographic;
    int16_t item_type;
    uint16_t item_start; // position of the item's 26
    uint16_t zeros;      // zero bytes reserved when it closes
};

struct TTREADER {
    TTSOURCE src;
    uint8_t buf[TT_BUFFER_BYTES];
    uint16_t pos, len;
    uint8_t at_end;    // the source is exhausted
    int16_t pushed[2]; // bytes given back, the last one first
    uint8_t npushed;
    uint8_t utf8;     // decode UTF-8
    uint8_t started;  // a character was read (a byte-order mark only comes first)
    uint16_t options; // FLTOPT_QUOTES
    FLTCB_FMB font_slot;
    char marker[FLT_NAME_BYTES];
    // Per paragraph.
    uint8_t *node;
    uint16_t n;
    uint16_t record_end; // n just after the last attribute record, 0 none
    uint8_t cut;         // a store did not fit: the paragraph is cut
    TTATTR attr;
    uint8_t typographic, quote_open, after_r;
    uint16_t flags;
    TTSAVED stack[TT_ITEM_DEPTH];
    uint8_t depth;
    uint16_t overflow; // "<$" past the stack: their ">" are dropped
    int16_t item_type; // -1 none
    uint16_t item_start, zeros;
};

// One paragraph as read.
struct TTPARA {
    uint16_t length;           // bytes stored, the closing 25 included
    uint16_t flags;            // FLTPF_*
    uint16_t status;           // FLTST_OK, or FLTST_TOO_LONG when cut
    uint8_t tagged;            // a tag line was read
    uint8_t marker;            // the tag line named the marker text
    char name[FLT_NAME_BYTES]; // its name in the file (OEM) set
};

// Whether the whole source is UTF-8 with a multi-byte character or a
// byte-order mark (it is read to its end).
int tt_source_is_utf8(const TTSOURCE *src);

void tt_reader_init(TTREADER *r, const TTSOURCE *src, int utf8, uint16_t options, FLTCB_FMB font_slot,
                    const char *marker);
// Reads one paragraph into node (FLT_NODE_BYTES); fills para. The last
// paragraph has FLTPF_END.
void tt_read_para(TTREADER *r, uint8_t *node, TTPARA *para);

// Where the writer writes: answers the bytes written.
struct TTSINK {
    void *ctx;
    uint16_t (*write)(void *ctx, uint16_t count, const uint8_t *bytes);
};

struct TTWRITER {
    TTSINK sink;
    uint8_t buf[TT_BUFFER_BYTES];
    uint16_t n;
    uint8_t failed; // a write came short
    FLTCB_FMW font_id;
};

void tt_writer_init(TTWRITER *w, const TTSINK *sink, FLTCB_FMW font_id);
// A tag line in the file (OEM) set, up to its NUL (at most len bytes).
void tt_write_tagline(TTWRITER *w, const char *line, size_t len);
// One paragraph of the text stream up to its closing 25 (at most limit
// bytes), then the paragraph end.
void tt_write_para(TTWRITER *w, const uint8_t *text, size_t limit);
// The marker paragraph: "@", the marker, " =", the paragraph end.
void tt_write_marker(TTWRITER *w, const char *marker);
// Writes out what is buffered; 1 when every write was whole.
int tt_writer_flush(TTWRITER *w);

// The program's code of a Unicode character, -1 when the set lacks it.
int tt_prog_of_unicode(uint32_t u);

} // extern "C"
