// The exchange file between the client library and a server, and the link
// data block: both come from other programs, so every size is checked.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "olecli/olecli.h"

namespace {

constexpr uint32_t kMaxPart = 16u << 20;

// Assembles the value byte by byte, lowest first, so the result does not depend on the machine's
// byte order: 10 27 00 00 gives 0x2710.
uint32_t get32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// The next sized part at *pos, or false when it does not fit.
bool take_part(const std::vector<uint8_t> &b, size_t *pos, std::vector<uint8_t> *out) {
    // *pos never passes b.size(), so this subtraction cannot wrap below zero.
    if (b.size() - *pos < 4)
        return false;
    uint32_t n = get32(b.data() + *pos);
    *pos += 4;
    // Compares n with the bytes left instead of adding it to *pos, so no sum can overflow: a size
    // of 5 with 3 bytes left is refused.
    if (n > kMaxPart || n > b.size() - *pos)
        return false;
    out->assign(b.begin() + (long)*pos, b.begin() + (long)(*pos + n));
    *pos += n;
    return true;
}

} // namespace

int olex_read(const char *path, OLEXCHANGE *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 4 || std::memcmp(b.data(), "OLEX", 4) != 0)
        return 0;
    size_t pos = 4;
    // Filled locally and moved out at the end, so a damaged file leaves *out as it was. Bytes
    // after the height are ignored.
    OLEXCHANGE x;
    if (!take_part(b, &pos, &x.native) || !take_part(b, &pos, &x.metafile) || b.size() - pos < 8)
        return 0;
    x.width = (int32_t)get32(b.data() + pos);
    x.height = (int32_t)get32(b.data() + pos + 4);
    *out = std::move(x);
    return 1;
}

int olex_write(const char *path, const OLEXCHANGE &in) {
    std::vector<uint8_t> b = {'O', 'L', 'E', 'X'};
    put32(b, (uint32_t)in.native.size());
    b.insert(b.end(), in.native.begin(), in.native.end());
    put32(b, (uint32_t)in.metafile.size());
    b.insert(b.end(), in.metafile.begin(), in.metafile.end());
    put32(b, (uint32_t)in.width);
    put32(b, (uint32_t)in.height);
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return 0;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose stands before ok so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0) {
        std::remove(tmp.c_str());
        return 0;
    }
    return 1;
}

int ole_split_link(const uint8_t *data, size_t size, std::string *cls, std::string *doc, std::string *item) {
    std::string *parts[3] = {cls, doc, item};
    size_t pos = 0;
    // Each pass takes the bytes up to the next zero. For "A\0BC\0D\0\0" pos goes 0, 2, 5, 7, and
    // the closing zero is not looked at. If a zero is missing the result is 0, but the strings
    // already found stay assigned.
    for (std::string *p : parts) {
        const void *end = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
        if (!end)
            return 0;
        size_t n = (size_t)(static_cast<const uint8_t *>(end) - (data + pos));
        p->assign(reinterpret_cast<const char *>(data + pos), n);
        pos += n + 1;
    }
    return 1;
}
