// The two IMG row encoders: the pasted bitmap's (counts in patterns, runs
// from a threshold of 4 patterns, or 2 of 3 bytes) and the turned copy's
// (runs of 4 equal bytes, bit strings of up to 255 bytes).
#include <cstring>

#include "render/img.h"

namespace {

const uint32_t kMaxCount = 127;

bool same_pattern(const uint8_t *row, uint32_t a, uint32_t b, uint32_t p) {
    return std::memcmp(row + a * p, row + b * p, p) == 0;
}

// Writes a bit string of count patterns from pattern `first`.
uint8_t *put_literal(uint8_t *out, const uint8_t *row, uint32_t first, uint32_t count, uint32_t p) {
    *out++ = 0x80;
    *out++ = (uint8_t)count;
    std::memcpy(out, row + first * p, count * p);
    return out + count * p;
}

// Writes a run of count copies of the pattern at `first`.
uint8_t *put_run(uint8_t *out, const uint8_t *row, uint32_t first, uint32_t count, uint32_t p) {
    const uint8_t *pat = row + first * p;
    bool zeros = true, ones = true;
    for (uint32_t i = 0; i < p; ++i) {
        zeros = zeros && pat[i] == 0x00;
        ones = ones && pat[i] == 0xFF;
    }
    if (zeros || ones) {
        *out++ = (uint8_t)(count | (ones ? 0x80 : 0x00));
        return out;
    }
    *out++ = 0x00;
    *out++ = (uint8_t)count;
    std::memcpy(out, pat, p);
    return out + p;
}

// Equal patterns from `from` on, that one included, at most `limit`.
uint32_t count_equal(const uint8_t *row, uint32_t from, uint32_t total, uint32_t p, uint32_t limit) {
    uint32_t c = 1;
    while (from + c < total && c < limit && same_pattern(row, from, from + c, p))
        ++c;
    return c;
}

} // namespace

uint32_t img_compress_row(const uint8_t *row, uint32_t n, uint32_t p, uint8_t *out) {
    if (p == 0 || p > 31 || n % p != 0)
        return 0;
    const uint32_t t = p == 1 ? 4 : 2;
    const uint32_t total = n / p;
    uint8_t *o = out;
    uint32_t pos = 0;
    while (pos < total) {
        if (total - pos < t) {
            o = put_literal(o, row, pos, total - pos, p);
            break;
        }
        uint32_t c = count_equal(row, pos, total, p, kMaxCount);
        if (c >= t) {
            o = put_run(o, row, pos, c, p);
            pos += c;
            continue;
        }
        // A literal: patterns taken one by one until t equal ones follow each
        // other, it holds 127 patterns, or the row ends.
        uint32_t start = pos, taken = 0, equal_run = 0;
        bool ended_by_run = false;
        while (pos < total) {
            equal_run = (taken > 0 && same_pattern(row, pos - 1, pos, p)) ? equal_run + 1 : 1;
            ++pos;
            ++taken;
            if (equal_run >= t) {
                ended_by_run = true;
                break;
            }
            if (taken == kMaxCount)
                break;
        }
        if (ended_by_run) {
            if (taken > t)
                o = put_literal(o, row, start, taken - t, p);
            uint32_t run_start = pos - t;
            c = count_equal(row, run_start, total, p, kMaxCount);
            o = put_run(o, row, run_start, c, p);
            pos = run_start + c;
        } else {
            o = put_literal(o, row, start, taken, p);
        }
    }
    return (uint32_t)(o - out);
}

void img_encode_turned_row(const uint8_t *row, uint32_t n, std::vector<uint8_t> &out) {
    auto run_at = [&](uint32_t i) {
        return n - i >= 4 && row[i] == row[i + 1] && row[i] == row[i + 2] && row[i] == row[i + 3];
    };
    uint32_t i = 0;
    while (i < n) {
        if (run_at(i)) {
            uint32_t c = 1;
            while (i + c < n && c < kMaxCount && row[i + c] == row[i])
                ++c;
            if (row[i] == 0x00 || row[i] == 0xFF) {
                out.push_back((uint8_t)(c | (row[i] ? 0x80 : 0x00)));
            } else {
                out.push_back(0x00);
                out.push_back((uint8_t)c);
                out.push_back(row[i]);
            }
            i += c;
            continue;
        }
        uint32_t c = 1;
        while (i + c < n && c < 255 && !run_at(i + c))
            ++c;
        out.push_back(0x80);
        out.push_back((uint8_t)c);
        out.insert(out.end(), row + i, row + i + c);
        i += c;
    }
}
