// The bounding box of an Encapsulated PostScript file, plain or with the
// DOS binary header, as the line-art filter reports it: the
// "%%BoundingBox:" comment of the PostScript (in its trailer when the
// header says "(atend)"), and which preview a DOS file carries.
#pragma once

#include <cstdint>

extern "C" {

// Where the finder reads: `read` fills up to count bytes at the position
// and answers how many; `seek` moves to an offset from the start (from the
// end when from_end) and answers the new position, -1 when it cannot.
struct EPSIO {
    void *ctx;
    uint16_t (*read)(void *ctx, uint16_t count, uint8_t *buffer);
    int32_t (*seek)(void *ctx, int32_t offset, int from_end);
};

#define EPS_READ_BYTES 4096
#define EPS_DOS_HEADER_BYTES 30
#define EPS_KEY_BOX "%%BoundingBox:"
#define EPS_KEY_ATEND "(atend)"
#define EPS_ATEND_REACH 20 // "(atend)" must begin this close behind the key

struct EPSBOX {
    int16_t llx, lly, urx, ury; // PostScript points
    uint8_t dos;                // the file has the DOS binary header
    uint32_t wmf_length;        // its metafile preview's length
    uint32_t tiff_length;       // its TIFF preview's length
    int32_t file_length;        // the file's length
};

// Finds the box; 1 found (every field set), 0 none: no key in the bytes
// searched, a number outside 16 bits, a box of no width or height, a DOS
// header whose PostScript section does not lie within 32 bits.
int eps_find_box(const EPSIO *io, EPSBOX *box);

// One box number from text (n bytes) at *pos: blanks and control bytes
// passed over, an optional "-", the digits, and of the fraction only the
// first digit (5 or more rounds away from 0). 1 with the value, 0 when the
// text ends first or the number does not fit 16 bits.
int eps_read_number(const uint8_t *text, uint32_t n, uint32_t *pos, int16_t *value);

} // extern "C"
