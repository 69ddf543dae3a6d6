// The quarter turn of an IMG file for printing a wide page on a portrait
// device, in bands of turned lines that fit the caller's work buffer.
#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "render/img.h"

namespace {

const uint32_t kInputBlock = 4096;
// The output block starts at offset 4096 of the work buffer and the band at 5120. The least buffer
// of 9232 bytes thus leaves 4112 for the band.
const uint32_t kOutputBlock = 1024;
// Longer groups of equal lines are split: 300 go out as 127, 127 and 46.
const uint32_t kMaxRepeat = 127;

// Output through the 1024-byte block of the work buffer.
struct Out {
    int handle;
    uint8_t *block;
    uint32_t used;
    // Once set, later puts and flushes do nothing, so callers may check it once at the end.
    bool failed;
};

void out_flush(Out &o) {
    if (o.failed || o.used == 0)
        return;
    uint32_t done = 0;
    // A short write counts as a failure too, as on a full disk.
    if (dos_write(o.handle, o.block, o.used, &done) != DOSERR_NONE || done != o.used)
        o.failed = true;
    o.used = 0;
}

void out_put(Out &o, const uint8_t *bytes, size_t n) {
    while (n > 0 && !o.failed) {
        // The block is flushed as soon as it fills, so there is always room here and k is at least
        // 1. With 1000 bytes used and 100 to put, 24 go in, the block is written, and 76 follow.
        uint32_t k = (uint32_t)std::min<size_t>(n, kOutputBlock - o.used);
        std::memcpy(o.block + o.used, bytes, k);
        o.used += k;
        bytes += k;
        n -= k;
        if (o.used == kOutputBlock)
            out_flush(o);
    }
}

// Writes `count` turned lines of the band (each planes rows of row_bytes).
void write_band(Out &o, const uint8_t *band, uint32_t count, uint32_t planes, uint32_t row_bytes,
                std::vector<uint8_t> &scratch) {
    const uint32_t line_bytes = planes * row_bytes;
    uint32_t k = 0;
    while (k < count && !o.failed) {
        const uint8_t *line = band + (size_t)k * line_bytes;
        uint32_t same = 1;
        // Whole lines are compared, all planes at once, because a replication record covers every
        // plane. The search stops at the band's end, so equal lines in two bands get separate
        // records.
        while (k + same < count && same < kMaxRepeat &&
               std::memcmp(line, band + (size_t)(k + same) * line_bytes, line_bytes) == 0)
            ++same;
        scratch.clear();
        if (same > 1) {
            const uint8_t rep[4] = {0x00, 0x00, 0xFF, (uint8_t)same};
            scratch.insert(scratch.end(), rep, rep + 4);
        }
        // The record stands once, before plane 0, where the decoder looks for it; the plane rows
        // follow in order.
        for (uint32_t p = 0; p < planes; ++p)
            img_encode_turned_row(line + p * row_bytes, row_bytes, scratch);
        out_put(o, scratch.data(), scratch.size());
        k += same;
    }
}

// A picture of 24-bit rows turns pixel by pixel; its turned copy keeps
// 24-bit rows, written as the pasted bitmaps' rows are (counts in pixels).
int rotate_rgb(IMGDECODER &dec, const IMGHEADER &th, uint8_t *work, uint32_t size, int target) {
    const uint32_t src_w = dec.hdr.line_width, src_h = dec.hdr.lines;
    const uint32_t tgt_row = src_h * 3;
    uint8_t *band = work + kInputBlock + kOutputBlock;
    // The caller has checked size, so the subtraction cannot wrap. In the least buffer 100 source
    // lines make rows of 300 bytes and bands of 13 lines; 2000 source lines make rows of 6000
    // bytes and no line fits.
    const uint32_t band_lines = std::min<uint32_t>(src_w, (size - kInputBlock - kOutputBlock) / tgt_row);
    if (band_lines == 0)
        return 0;
    uint8_t head[IMG_HEADER_MAX_BYTES];
    int head_len = img_header_bytes(&th, head);
    Out out{target, work + kInputBlock, 0, false};
    out_put(out, head, (size_t)head_len);
    std::vector<uint8_t> packed(img_compress_bound(tgt_row));
    for (uint32_t first = 0; first < src_w && !out.failed; first += band_lines) {
        const uint32_t count = std::min(band_lines, src_w - first);
        // The first band uses the decoder as opened. Each later band decodes the whole source
        // again, which is why the source must be able to seek.
        if (first > 0 && !img_decoder_rewind(&dec))
            return 0;
        const uint8_t *line = nullptr;
        for (uint32_t y = 0; y < src_h; ++y) {
            if (!img_decoder_next(&dec, &line))
                return 0;
            for (uint32_t k = 0; k < count; ++k)
                std::memcpy(band + (size_t)k * tgt_row + 3 * y, line + 3 * (src_w - 1 - (first + k)), 3);
        }
        for (uint32_t k = 0; k < count && !out.failed; ++k) {
            uint32_t n = img_compress_row(band + (size_t)k * tgt_row, tgt_row, 3, packed.data());
            out_put(out, packed.data(), n);
        }
    }
    out_flush(out);
    return out.failed ? 0 : 1;
}

} // namespace

int img_rotate_file(int source, int target, void *buffer, uint32_t size) {
    if (!buffer || size < IMG_ROTATE_MIN_BUFFER)
        return 0;
    uint8_t *work = static_cast<uint8_t *>(buffer);
    // The source keeps a pointer to this variable, which lives as long as the decoder does.
    int src_handle = source;
    IMGDECODER dec;
    if (!img_decoder_open(&dec, img_source_dos(&src_handle)))
        return 0;
    const IMGHEADER &sh = dec.hdr;
    // A copy, because sh refers to the decoder's own header, which must keep the source's sizes.
    IMGHEADER th = sh;
    // The axes change places, so the pixel's width and height do too.
    std::swap(th.pixel_w, th.pixel_h);
    th.line_width = sh.lines;
    th.lines = sh.line_width;
    // Must come before the pattern length is set to 1: the 24-bit layout is only recognised with
    // patterns of 3 bytes.
    if (img_is_rgb(&sh))
        return rotate_rgb(dec, th, work, size, target);
    th.pattern_len = 1;
    uint8_t head[IMG_HEADER_MAX_BYTES];
    int head_len = img_header_bytes(&th, head);

    const uint32_t planes = sh.planes;
    const uint32_t src_w = sh.line_width;
    const uint32_t src_row = dec.plane_bytes;
    const uint32_t tgt_row = ((uint32_t)sh.lines + 7) / 8;
    const uint32_t tgt_lines = src_w;
    uint8_t *band = work + kInputBlock + kOutputBlock;
    const uint32_t band_bytes = size - kInputBlock - kOutputBlock;
    const uint32_t band_lines = std::min<uint32_t>(tgt_lines, band_bytes / (planes * tgt_row));
    // Checked before the header goes out, so a refusal here leaves the target unwritten.
    if (band_lines == 0)
        return 0;

    Out out{target, work + kInputBlock, 0, false};
    out_put(out, head, (size_t)head_len);
    std::vector<uint8_t> scratch;
    for (uint32_t first = 0; first < tgt_lines && !out.failed; first += band_lines) {
        const uint32_t count = std::min(band_lines, tgt_lines - first);
        // The loop below only sets bits, so whatever the buffer or the previous band left must be
        // cleared first.
        std::memset(band, 0, (size_t)count * planes * tgt_row);
        if (first > 0 && !img_decoder_rewind(&dec))
            return 0;
        const uint8_t *line = nullptr;
        for (uint32_t y = 0; y < sh.lines; ++y) {
            if (!img_decoder_next(&dec, &line))
                return 0;
            // Source line y is one bit column of the whole band: y = 10 is bit 0x20 of byte 1.
            const uint8_t ybit = (uint8_t)(0x80 >> (y & 7));
            const uint32_t ybyte = y >> 3;
            for (uint32_t p = 0; p < planes; ++p) {
                const uint8_t *row = line + p * src_row;
                for (uint32_t k = 0; k < count; ++k) {
                    // x stays below the width, so the padding bits at the end of a source row are
                    // never looked at.
                    uint32_t x = src_w - 1 - (first + k);
                    if (row[x >> 3] & (0x80 >> (x & 7)))
                        band[((size_t)k * planes + p) * tgt_row + ybyte] |= ybit;
                }
            }
        }
        // Each source line adds one pixel to every turned line, so the band is complete only after
        // the last of them.
        write_band(out, band, count, planes, tgt_row, scratch);
    }
    // The last block is usually part full and would be lost without this; its failure shows in the
    // result.
    out_flush(out);
    return out.failed ? 0 : 1;
}
