// Inputs of the fuzz targets for the table and memo readers. The first byte
// chooses the form: 0 takes the rest as a table file and a memo file split
// at the place the next two bytes give; any other value starts from a sound
// table with three records and memos of one table version, and the rest of
// the input edits it in groups of three bytes (selector, offset, value): bit
// 0 of the selector picks the memo file, the other bits and the offset byte
// give the place; a selector of 0xFE or 0xFF cuts the file there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dbfuzz {

inline void put_be(std::vector<uint8_t> &b, size_t at, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        b[at + size_t(i)] = uint8_t(v);
}

inline void sound_table(uint8_t version, std::vector<uint8_t> &table, std::vector<uint8_t> &memo) {
    const uint8_t v = version & 0x7F;
    const uint16_t bs = v == 3 ? 512 : v == 11 ? 256 : 64;
    table.assign(32 + 3 * 32 + 1, 0);
    table[0] = version;
    table[4] = 3;
    table[8] = uint8_t(table.size());
    table[10] = 1 + 8 + 5 + 10;
    const char *names[] = {"NAME", "NUM", "NOTE"};
    const char types[] = {'C', 'N', 'M'};
    const uint8_t lens[] = {8, 5, 10};
    for (int i = 0; i < 3; ++i) {
        uint8_t *d = &table[32 + 32 * size_t(i)];
        snprintf(reinterpret_cast<char *>(d), 11, "%s", names[i]);
        d[11] = uint8_t(types[i]);
        d[16] = lens[i];
        d[17] = i == 1 ? 2 : 0;
    }
    table.back() = 0x0D;
    memo.assign(bs, 0);
    memo[0] = 1;
    put_be(memo, 6, bs, 2);
    if (v == 11)
        memo[21] = 1;
    unsigned blocks[3];
    for (int r = 0; r < 3; ++r) {
        std::string text = "memo " + std::to_string(r) + std::string(size_t(r) * 70, 'x');
        blocks[r] = unsigned(memo.size() / bs);
        std::vector<uint8_t> m;
        if (v == 117) {
            m = {0, 0, 0, 1, 0, 0, 0, 0};
            put_be(m, 4, uint32_t(text.size()), 4);
        } else if (v == 11) {
            m = {0xFF, 0xFF, 0x08, 0x00, uint8_t(text.size() + 8), uint8_t((text.size() + 8) >> 8), 0, 0};
        }
        for (char c : text)
            m.push_back(uint8_t(c));
        if (v != 117 && v != 11)
            m.push_back(0x1A);
        m.resize((m.size() + bs - 1) / bs * bs, 0);
        memo.insert(memo.end(), m.begin(), m.end());
    }
    for (int r = 0; r < 3; ++r) {
        char rec[32];
        snprintf(rec, sizeof rec, " rec %d   %d.50%10u", r, r, blocks[r]);
        table.insert(table.end(), rec, rec + 24);
    }
}

inline void make_files(const uint8_t *data, size_t size, std::vector<uint8_t> &table,
                       std::vector<uint8_t> &memo) {
    table.clear();
    memo.clear();
    if (size < 1)
        return;
    if (data[0] == 0) {
        if (size < 3)
            return;
        size_t split = 3 + (size_t(data[1]) | size_t(data[2]) << 8) % (size - 2);
        table.assign(data + 3, data + split);
        memo.assign(data + split, data + size);
        return;
    }
    static const uint8_t versions[] = {0x03, 0x83, 0xF5, 0x8B, 0x81, 0x04, 0x8B};
    sound_table(versions[data[0] % 7], table, memo);
    for (size_t i = 1; i + 3 <= size; i += 3) {
        std::vector<uint8_t> &f = data[i] & 1 ? memo : table;
        if (f.empty())
            continue;
        size_t at = ((size_t(data[i]) >> 1) << 8 | data[i + 1]) % f.size();
        if (data[i] >= 0xFE)
            f.resize(at);
        else
            f[at] = data[i + 2];
    }
}

// A folder of its own for the fuzz files, with its own Windows directory,
// removed at the end of the run; it is drive D:, so that opening a file
// looks through no folder but this one.
struct Folder {
    std::string path;
    Folder() {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/dfXXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
        setenv("MIRVO_WINDIR", path.c_str(), 1);
        dos_init();
        dos_map_drive(3, path.c_str());
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    void put(const std::string &name, const std::vector<uint8_t> &bytes) const {
        FILE *f = fopen((path + "/" + name).c_str(), "wb");
        if (f == nullptr)
            return;
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The DOS form of a file's path.
    std::string dos(const std::string &name) const { return "D:\\" + name; }
};

} // namespace dbfuzz
