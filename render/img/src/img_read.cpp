// The IMG header and the scan-line decoder: every count is checked against
// the row it fills, and data that ends early ends the picture.
#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "render/img.h"

namespace {

// Builds the word by shifts, so the result does not depend on the byte order of the machine: 0x03
// 0xF8 gives 0x03F8, 1016.
uint16_t be16(const uint8_t *p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}

// A read past the end is cut to what is left, and an exhausted source answers 0, which the decoder
// takes as the end of the data. The memory source itself never answers -1 here.
int32_t mem_read(void *ctx, void *buffer, uint32_t n) {
    IMGMEMORY *m = static_cast<IMGMEMORY *>(ctx);
    size_t left = m->pos < m->size ? m->size - m->pos : 0;
    size_t k = std::min<size_t>(left, n);
    if (k)
        std::memcpy(buffer, m->data + m->pos, k);
    m->pos += k;
    return (int32_t)k;
}

int mem_seek(void *ctx, uint32_t position) {
    IMGMEMORY *m = static_cast<IMGMEMORY *>(ctx);
    // The position just past the last byte is accepted; the next read then answers 0.
    if (position > m->size)
        return -1;
    m->pos = position;
    return 0;
}

// ctx points at the caller's handle variable, which must outlive the source. A short read is
// passed on as it is, since both callers of read cope with one.
int32_t dos_src_read(void *ctx, void *buffer, uint32_t n) {
    uint32_t done = 0;
    if (dos_read(*static_cast<int *>(ctx), buffer, n, &done) != DOSERR_NONE)
        return -1;
    return (int32_t)done;
}

int dos_src_seek(void *ctx, uint32_t position) {
    uint32_t at = 0;
    // The seek call takes a signed offset, so a position above INT32_MAX would turn negative in
    // the cast below.
    if (position > INT32_MAX)
        return -1;
    return dos_seek(*static_cast<int *>(ctx), (int32_t)position, DOS_SEEK_SET, &at) == DOSERR_NONE &&
                   at == position
               ? 0
               : -1;
}

// The next byte of the data; -1 at the end of the source or on an error.
int next_byte(IMGDECODER *d) {
    // The buffer is refilled only once it is used up. When the read gives nothing, length and
    // position stay equal, so the decoder still counts as empty. Bytes come back as 0 to 255 and
    // cannot be mistaken for -1.
    if (d->buf_pos == d->buf_len) {
        int32_t got = d->src.read(d->src.ctx, d->buf, sizeof d->buf);
        if (got <= 0)
            return -1;
        d->buf_len = (uint32_t)got;
        d->buf_pos = 0;
    }
    return d->buf[d->buf_pos++];
}

// Makes up to n bytes readable at buf_pos (fewer only at the end of the data).
void look_ahead(IMGDECODER *d, uint32_t n) {
    // n must not exceed the size of buf; the callers ask for 18 and 4. With 2 bytes left at
    // position 4094 and n = 4, those 2 move to the front and up to 4094 more are read behind them.
    uint32_t have = d->buf_len - d->buf_pos;
    if (have >= n)
        return;
    // The unread bytes may overlap their new place, hence memmove.
    std::memmove(d->buf, d->buf + d->buf_pos, have);
    d->buf_pos = 0;
    d->buf_len = have;
    // A source may answer fewer bytes than asked for, so reading goes on until n are there or the
    // data ends.
    while (d->buf_len < n) {
        int32_t got = d->src.read(d->src.ctx, d->buf + d->buf_len, (uint32_t)sizeof d->buf - d->buf_len);
        if (got <= 0)
            break;
        d->buf_len += (uint32_t)got;
    }
}

// Decodes one plane row into row (plane_bytes bytes); false when a record
// breaks the row or the data ends.
bool decode_row(IMGDECODER *d, uint8_t *row) {
    const uint32_t n = d->plane_bytes;
    const uint32_t p = d->hdr.pattern_len;
    // at never passes n, because each record is measured against n - at before it writes. The
    // subtraction therefore cannot wrap, and the loop ends only with the row exactly full.
    uint32_t at = 0;
    uint8_t pattern[IMG_MAX_PATTERN];
    while (at < n) {
        int b = next_byte(d);
        if (b < 0)
            return false;
        if (b == 0x00) {
            int count = next_byte(d);
            if (count < 0)
                return false;
            if (count == 0) {
                // A vertical replication record inside a row is out of place.
                return false;
            }
            for (uint32_t i = 0; i < p; ++i) {
                int v = next_byte(d);
                if (v < 0)
                    return false;
                pattern[i] = (uint8_t)v;
            }
            // The count is in patterns, so it is scaled by the pattern length first: 3 patterns of
            // 1 byte do not fit a row of 2 bytes.
            if ((uint32_t)count * p > n - at)
                return false;
            for (int k = 0; k < count; ++k, at += p)
                std::memcpy(row + at, pattern, p);
        } else if (b == 0x80) {
            int count = next_byte(d);
            if (count < 0)
                return false;
            // For 24-bit rows the count is in pixels: 2 means 6 bytes. A count of 0 writes nothing
            // and the loop goes on to the next record.
            uint32_t bytes = (uint32_t)count * d->unit;
            if (bytes > n - at)
                return false;
            for (uint32_t i = 0; i < bytes; ++i) {
                int v = next_byte(d);
                if (v < 0)
                    return false;
                row[at++] = (uint8_t)v;
            }
        } else {
            // 0x00 and 0x80 were taken above, so the count is 1 to 127 and the row always
            // advances. The top bit picks the fill: 0x85 sets five units to 0xFF, 0x05 clears
            // five.
            uint32_t bytes = (uint32_t)(b & 0x7F) * d->unit;
            if (bytes > n - at)
                return false;
            std::memset(row + at, (b & 0x80) ? 0xFF : 0x00, bytes);
            at += bytes;
        }
    }
    return true;
}

} // namespace

int img_header_read(const uint8_t *bytes, size_t n, IMGHEADER *out) {
    if (!bytes || n < 16)
        return 0;
    // Filled in a local copy so that out changes only on success; colour stays 0 for a header of 8
    // words.
    IMGHEADER h{};
    h.version = be16(bytes);
    h.header_words = be16(bytes + 2);
    h.planes = be16(bytes + 4);
    h.pattern_len = be16(bytes + 6);
    h.pixel_w = be16(bytes + 8);
    h.pixel_h = be16(bytes + 10);
    h.line_width = be16(bytes + 12);
    h.lines = be16(bytes + 14);
    if (h.version != 1 || (h.header_words != 8 && h.header_words != 9))
        return 0;
    if (n < (size_t)h.header_words * 2)
        return 0;
    if (h.header_words == 9)
        h.colour = be16(bytes + 16);
    if (h.planes < 1 || h.planes > IMG_MAX_PLANES || h.pattern_len < 1 || h.pattern_len > IMG_MAX_PATTERN)
        return 0;
    // Widths and line counts above 32767 are refused as well as zero ones.
    if (h.line_width == 0 || h.lines == 0 || h.line_width > 0x7FFF || h.lines > 0x7FFF)
        return 0;
    // A ninth word of 3 must come with the full 24-bit layout, so img_is_rgb agrees with it later.
    // Other values of that word pass, and the picture is read as bit planes.
    if (h.header_words == 9 && h.colour == 3 && (h.planes != 1 || h.pattern_len != 3))
        return 0;
    *out = h;
    return 1;
}

// Writes the fields unchecked. out needs 18 bytes for a 9-word header; with any other length the
// colour word is left out.
int img_header_bytes(const IMGHEADER *h, uint8_t *out) {
    const uint16_t w[9] = {h->version, h->header_words, h->planes, h->pattern_len, h->pixel_w,
                           h->pixel_h, h->line_width,   h->lines,  h->colour};
    int words = h->header_words == 9 ? 9 : 8;
    for (int i = 0; i < words; ++i) {
        out[2 * i] = (uint8_t)(w[i] >> 8);
        out[2 * i + 1] = (uint8_t)w[i];
    }
    return 2 * words;
}

uint32_t img_plane_bytes(const IMGHEADER *h) {
    return img_is_rgb(h) ? (uint32_t)h->line_width * 3 : ((uint32_t)h->line_width + 7) / 8;
}

// The source keeps pointers to mem and to the data, so both must outlive it. Null data acts as an
// empty source.
IMGSOURCE img_source_memory(IMGMEMORY *mem, const void *data, size_t size) {
    mem->data = static_cast<const uint8_t *>(data);
    mem->size = data ? size : 0;
    mem->pos = 0;
    return IMGSOURCE{mem_read, mem_seek, mem};
}

IMGSOURCE img_source_dos(int *handle) {
    return IMGSOURCE{dos_src_read, dos_src_seek, handle};
}

// No seek is made, so the source must already stand at the file's start. A refused header leaves
// hdr, line and the sizes as they were.
int img_decoder_open(IMGDECODER *d, IMGSOURCE src) {
    d->src = src;
    d->buf_len = d->buf_pos = 0;
    d->failed = 0;
    d->repeat = 0;
    d->line_no = 0;
    look_ahead(d, IMG_HEADER_MAX_BYTES);
    if (!img_header_read(d->buf, d->buf_len, &d->hdr))
        return 0;
    d->data_start = (uint32_t)d->hdr.header_words * 2;
    // Up to 18 bytes were fetched. Behind an 8-word header the last two already belong to the
    // first record, and setting the position to 16 keeps them.
    d->buf_pos = d->data_start;
    d->plane_bytes = img_plane_bytes(&d->hdr);
    d->line_bytes = d->plane_bytes * (img_is_rgb(&d->hdr) ? 1u : d->hdr.planes);
    d->unit = img_is_rgb(&d->hdr) ? 3 : 1;
    // One line buffer serves the whole picture. The pointer handed out by img_decoder_next refers
    // to it, so its contents last only until the next line is decoded.
    d->line.assign(d->line_bytes, 0);
    return 1;
}

int img_decoder_rewind(IMGDECODER *d) {
    if (!d->src.seek || d->src.seek(d->src.ctx, d->data_start) != 0)
        return 0;
    // Buffered bytes belong to the old file position and must be dropped. Clearing repeat makes
    // the first line decode afresh instead of reusing the last one.
    d->buf_len = d->buf_pos = 0;
    d->failed = 0;
    d->repeat = 0;
    d->line_no = 0;
    return 1;
}

int img_decoder_next(IMGDECODER *d, const uint8_t **line) {
    // The line count has the last word: a replication that runs past the picture is cut off, and
    // data behind the last line is not decoded.
    if (d->failed || d->line_no >= d->hdr.lines)
        return 0;
    if (d->repeat > 0) {
        d->repeat--;
        d->line_no++;
        *line = d->line.data();
        return 1;
    }
    const uint32_t planes = img_is_rgb(&d->hdr) ? 1 : d->hdr.planes;
    uint16_t uses = 1;
    for (uint32_t plane = 0; plane < planes; ++plane) {
        uint8_t *row = d->line.data() + plane * d->plane_bytes;
        if (plane == 0) {
            // A vertical replication record may stand before the line's first row.
            look_ahead(d, 4);
            const uint8_t *b = d->buf + d->buf_pos;
            // The four bytes must be buffered together, which look_ahead sees to even across a
            // block's edge. No valid pattern run starts with two zero bytes, as its count would be
            // 0, so the test is unambiguous.
            if (d->buf_len - d->buf_pos >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFF) {
                // A count of 0 is taken as 1.
                uses = b[3] ? b[3] : 1;
                d->buf_pos += 4;
            }
        }
        if (!decode_row(d, row)) {
            // The failure sticks until a rewind or a new open. The line buffer may by now hold
            // part of the broken line.
            d->failed = 1;
            return 0;
        }
    }
    // The count includes the line just decoded: 10 leaves 9 further uses.
    d->repeat = (uint16_t)(uses - 1);
    d->line_no++;
    *line = d->line.data();
    return 1;
}
