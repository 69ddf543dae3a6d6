// GEM IMG raster files: the header, the one decoder of their scan-line
// records, the two encoders (the turned copy's and the pasted bitmap's) and
// the quarter turn of a whole file in bands. Every reader of IMG data in the
// system (the picture rotation, the window library's image drawing and the
// printer's bit-image call) decodes through this library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The header as read: 16-bit words stored high byte first.
struct IMGHEADER {
    uint16_t version;      // word 0: 1
    uint16_t header_words; // word 1: 8 or 9; the data begins at twice this
    uint16_t planes;       // word 2: 1, or up to 8 bit planes (4 for 16 colours)
    uint16_t pattern_len;  // word 3: bytes of a pattern run's pattern (1; 3 for 24-bit rows)
    uint16_t pixel_w;      // word 4: pixel width in microns
    uint16_t pixel_h;      // word 5: pixel height in microns
    uint16_t line_width;   // word 6: pixels a line
    uint16_t lines;        // word 7: number of lines
    uint16_t colour;       // word 8 of a 9-word header: 3 for 24-bit rows, else 0
};

#define IMG_HEADER_MAX_BYTES 18
#define IMG_MAX_PLANES 8
#define IMG_MAX_PATTERN 8

// Checks and reads a header from the first n bytes of a file: version 1,
// header length 8 or 9 words (and n holding it), 1 to 8 planes, a pattern
// length of 1 to 8, a line width and a line count above 0, and for 24-bit
// rows (ninth word 3) one plane with patterns of 3 bytes. Answers 1 when
// the header is usable, 0 otherwise (out is then untouched).
int img_header_read(const uint8_t *bytes, size_t n, IMGHEADER *out);
// The 16 or 18 bytes of a header (its own length); answers the byte count.
int img_header_bytes(const IMGHEADER *h, uint8_t *out);

// True when the picture's lines are one plane of 3 bytes a pixel.
inline bool img_is_rgb(const IMGHEADER *h) {
    return h->header_words == 9 && h->colour == 3 && h->pattern_len == 3 && h->planes == 1;
}
// Bytes of one plane row: (width + 7) / 8, or width x 3 for 24-bit rows.
uint32_t img_plane_bytes(const IMGHEADER *h);

// Where a decoder reads from: read answers the bytes read (0 at the end, -1
// on error), seek goes to an absolute position (0 done, -1 not).
struct IMGSOURCE {
    int32_t (*read)(void *ctx, void *buffer, uint32_t n);
    int (*seek)(void *ctx, uint32_t position);
    void *ctx;
};
// A source over n bytes in memory (the state lives in *mem).
struct IMGMEMORY {
    const uint8_t *data;
    size_t size;
    size_t pos;
};
IMGSOURCE img_source_memory(IMGMEMORY *mem, const void *data, size_t size);
// A source over an open file of the DOS layer (the handle in *handle).
IMGSOURCE img_source_dos(int *handle);

// Decodes the picture line by line, top first. A line is planes rows of
// img_plane_bytes bytes each (plane 0 first). Every record is checked
// against its row: a run that passes the row's end, a header that does not
// fit, or data that ends early ends the picture.
struct IMGDECODER {
    IMGHEADER hdr;
    IMGSOURCE src;
    uint32_t plane_bytes; // bytes of one plane row
    uint32_t line_bytes;  // planes x plane_bytes
    uint16_t unit;        // bytes a solid run or bit string counts: 1, or 3 for 24-bit rows
    uint16_t repeat;      // further uses of the current line
    uint32_t line_no;     // lines handed out
    int failed;           // the data ended early or broke its row
    std::vector<uint8_t> line;
    uint8_t buf[4096];
    uint32_t buf_len, buf_pos;
    uint32_t data_start; // file position of the first record
};

// Reads the header from the source's start; answers 1 when the picture can
// be decoded, 0 when the header is refused or cannot be read.
int img_decoder_open(IMGDECODER *d, IMGSOURCE src);
// Goes back to the first line (the source must seek); 1 done.
int img_decoder_rewind(IMGDECODER *d);
// The next line: 1 with *line pointing at line_bytes bytes, 0 when every
// line was handed out or the data ended (failed then says which).
int img_decoder_next(IMGDECODER *d, const uint8_t **line);

// ---- Encoders ----

// Compresses one plane row of n bytes taken as patterns of p bytes (1, or 3
// for 24-bit rows) with solid runs, pattern runs and bit strings, counts in
// patterns (at most 127). out must hold img_compress_bound(n, p) bytes.
// Answers the bytes written; 0 when p is above 31 or does not divide n.
uint32_t img_compress_row(const uint8_t *row, uint32_t n, uint32_t p, uint8_t *out);
// The most bytes img_compress_row writes for a row of n bytes.
inline uint32_t img_compress_bound(uint32_t n) {
    return n + 2 * (n / 127 + 2) + 8;
}

// Encodes one plane row of the turned copy: runs of at least 4 equal bytes
// (solid runs for 0x00 and 0xFF, else pattern runs of one byte), bit
// strings of at most 255 bytes up to the next such run. Appends to out.
void img_encode_turned_row(const uint8_t *row, uint32_t n, std::vector<uint8_t> &out);

// ---- The quarter turn ----

// The least work buffer of the turn: 577 paragraphs of 16 bytes.
#define IMG_ROTATE_MIN_BUFFER (577u * 16u)

// Turns the open source IMG file a quarter turn counter-clockwise into the
// open target file (source pixel x of line y becomes pixel y of line W - 1 -
// x), through the caller's work buffer: 4096 bytes of input block, 1024 of
// output block, the rest one band of turned lines. Bit-plane pictures turn
// into pictures of pattern length 1; pictures of 24-bit rows keep them.
// Answers 1 on success, 0 when the buffer is too small (below 577
// paragraphs, or a band could not hold one turned line), the source cannot
// be decoded, or a read or write fails.
int img_rotate_file(int source, int target, void *buffer, uint32_t size);
