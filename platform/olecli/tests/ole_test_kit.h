// Test kit of the object-linking library: pictures made as standard
// metafiles, the test server's clipboard bundle put on the clipboard, and
// the registration of the test server's class.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "olecli/olecli.h"

namespace ole_test {

inline void put16(std::vector<uint8_t> &v, uint16_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
inline void put32(std::vector<uint8_t> &v, uint32_t x) {
    put16(v, (uint16_t)x);
    put16(v, (uint16_t)(x >> 16));
}

// A standard metafile: a window of w by h, and a rectangle over all of it
// filled in colour (0x00BBGGRR) with a black outline.
inline std::vector<uint8_t> make_wmf(uint32_t colour, int16_t w, int16_t h) {
    std::vector<uint8_t> r; // the records
    auto rec = [&r](uint16_t fn, std::initializer_list<uint16_t> words) {
        put32(r, (uint32_t)(3 + words.size()));
        put16(r, fn);
        for (uint16_t x : words)
            put16(r, x);
    };
    rec(0x020B, {0, 0});                                             // SetWindowOrg (y, x)
    rec(0x020C, {(uint16_t)h, (uint16_t)w});                         // SetWindowExt (y, x)
    rec(0x02FC, {0, (uint16_t)colour, (uint16_t)(colour >> 16), 0}); // CreateBrushIndirect
    rec(0x012D, {0});                                                // SelectObject
    rec(0x041B, {(uint16_t)h, (uint16_t)w, 0, 0});                   // Rectangle (bottom, right, top, left)
    rec(0x0000, {});
    std::vector<uint8_t> m;
    put16(m, 1);
    put16(m, 9);
    put16(m, 0x0300);
    put32(m, (uint32_t)(9 + r.size() / 2));
    put16(m, 1);
    put32(m, 7); // the largest record in words
    put16(m, 0);
    m.insert(m.end(), r.begin(), r.end());
    return m;
}

// The bundle the test server copies: "OLEC", the link block's size and the
// block ("CLASS\0DOC\0ITEM\0\0"), then an exchange file's bytes.
inline bool read_bundle(const std::string &path, std::vector<uint8_t> *link, OLEXCHANGE *x) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 8 || std::memcmp(b.data(), "OLEC", 4) != 0)
        return false;
    uint32_t n = (uint32_t)b[4] | (uint32_t)b[5] << 8 | (uint32_t)b[6] << 16 | (uint32_t)b[7] << 24;
    if (n > b.size() - 8)
        return false;
    link->assign(b.begin() + 8, b.begin() + 8 + n);
    std::string rest = path + ".olex";
    {
        std::ofstream out(rest, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data() + 8 + n), (std::streamsize)(b.size() - 8 - n));
    }
    bool ok = olex_read(rest.c_str(), x) != 0;
    std::remove(rest.c_str());
    return ok;
}

} // namespace ole_test
