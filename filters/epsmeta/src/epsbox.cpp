// The bounding-box finder of the line-art filter. Every search and every
// number stays inside the bytes actually read.
#include "epsmeta/epsbox.h"

#include <cstring>

extern "C" {

namespace {

const uint8_t DOS_MAGIC[4] = {0xC5, 0xD0, 0xD3, 0xC6};

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Whether the key stands at pos, wholly inside the n bytes.
bool key_at(const uint8_t *text, uint32_t n, uint32_t pos, const char *key) {
    size_t k = strlen(key);
    return pos <= n && n - pos >= k && memcmp(text + pos, key, k) == 0;
}

// "(atend)" beginning within the reach behind a match (at pos, just behind
// the key).
bool atend_behind(const uint8_t *text, uint32_t n, uint32_t pos) {
    for (uint32_t i = pos; i < n && i - pos < EPS_ATEND_REACH; i++)
        if (key_at(text, n, i, EPS_KEY_ATEND))
            return true;
    return false;
}

// The position just behind the first key at or after from; 0 none (a
// match is never at 0, the key being longer).
uint32_t first_match(const uint8_t *text, uint32_t n, uint32_t from) {
    size_t k = strlen(EPS_KEY_BOX);
    for (uint32_t i = from; i < n; i++)
        if (text[i] == '%' && key_at(text, n, i, EPS_KEY_BOX))
            return i + static_cast<uint32_t>(k);
    return 0;
}

// The position behind the last key that is not followed by "(atend)"; 0 none.
uint32_t last_real_match(const uint8_t *text, uint32_t n) {
    uint32_t best = 0;
    for (uint32_t at = first_match(text, n, 0); at; at = first_match(text, n, at))
        if (!atend_behind(text, n, at))
            best = at;
    return best;
}

// Reads up to EPS_READ_BYTES at offset, but not past limit; answers the
// bytes read.
uint32_t read_at(const EPSIO *io, uint32_t offset, uint32_t limit, uint8_t *buf) {
    if (offset >= limit || offset > 0x7FFFFFFFu || io->seek(io->ctx, static_cast<int32_t>(offset), 0) < 0)
        return 0;
    uint32_t want = limit - offset;
    if (want > EPS_READ_BYTES)
        want = EPS_READ_BYTES;
    uint32_t got = io->read(io->ctx, static_cast<uint16_t>(want), buf);
    return got > want ? want : got;
}

} // namespace

int eps_read_number(const uint8_t *text, uint32_t n, uint32_t *pos, int16_t *value) {
    uint32_t i = *pos;
    while (i < n && text[i] <= 0x20)
        i++;
    if (i >= n)
        return 0;
    bool negative = false;
    if (text[i] == '-') {
        negative = true;
        i++;
    }
    int32_t whole = 0;
    bool in_fraction = false, first_fraction = true;
    while (i < n && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
        uint8_t c = text[i++];
        if (c == '.') {
            in_fraction = true;
            continue;
        }
        if (!in_fraction) {
            whole = whole * 10 + (c - '0');
            if (whole > 32768)
                return 0;
        } else if (first_fraction) {
            first_fraction = false;
            if (c >= '5')
                whole++;
        }
    }
    int32_t v = negative ? -whole : whole;
    if (v < -32768 || v > 32767)
        return 0;
    *pos = i;
    *value = static_cast<int16_t>(v);
    return 1;
}

int eps_find_box(const EPSIO *io, EPSBOX *box) {
    static uint8_t buf[EPS_READ_BYTES];
    memset(box, 0, sizeof *box);
    int32_t file_end = io->seek(io->ctx, 0, 1);
    if (file_end <= 0)
        return 0;
    box->file_length = file_end;
    uint32_t n = read_at(io, 0, static_cast<uint32_t>(file_end), buf);
    if (n == 0)
        return 0;
    uint32_t start = 0, end = static_cast<uint32_t>(file_end);
    if (n >= EPS_DOS_HEADER_BYTES && memcmp(buf, DOS_MAGIC, 4) == 0) {
        box->dos = 1;
        box->wmf_length = le32(buf + 16);
        box->tiff_length = le32(buf + 24);
        uint32_t offset = le32(buf + 4), length = le32(buf + 8);
        if (offset > 0xFFFFFFFFu - length)
            return 0;
        start = offset;
        end = offset + length;
        if (end > static_cast<uint32_t>(file_end))
            end = static_cast<uint32_t>(file_end);
        n = read_at(io, start, end, buf);
    }
    uint32_t at = first_match(buf, n, 0);
    if (!at)
        return 0;
    if (atend_behind(buf, n, at)) {
        // The box stands in the trailer: the last 4096 bytes of the
        // PostScript, or what follows the first match when that is less.
        uint32_t from = end - start >= EPS_READ_BYTES ? end - EPS_READ_BYTES : start + at;
        n = read_at(io, from, end, buf);
        at = last_real_match(buf, n);
        if (!at)
            return 0;
    }
    int16_t v[4];
    uint32_t pos = at;
    for (int16_t &x : v)
        if (!eps_read_number(buf, n, &pos, &x))
            return 0;
    if (v[0] == v[2] || v[1] == v[3])
        return 0;
    box->llx = v[0];
    box->lly = v[1];
    box->urx = v[2];
    box->ury = v[3];
    return 1;
}

} // extern "C"
