// Helpers of the picture tests: a temporary folder mapped to drive D:,
// netpbm pictures read and written, and the netpbm programs run as peers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "testenv/xshot.h"

namespace imgkit {

// A picture as RGB values 0xRRGGBB, top line first.
struct Pic {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[(size_t)y * (size_t)w + (size_t)x]; }
    bool operator==(const Pic &o) const { return w == o.w && h == o.h && px == o.px; }
};

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string spit(const std::string &path, const std::vector<uint8_t> &bytes) {
    spit(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Reads a binary PBM, PGM or PPM (maxval 255 or 65535); false when it is none.
inline bool read_pnm(const std::string &path, Pic *out) {
    std::string d = slurp(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < d.size() && (isspace((unsigned char)d[at]) || d[at] == '#')) {
            if (d[at] == '#')
                while (at < d.size() && d[at] != '\n')
                    ++at;
            else
                ++at;
        }
        size_t s = at;
        while (at < d.size() && !isspace((unsigned char)d[at]))
            ++at;
        return d.substr(s, at - s);
    };
    std::string magic = token();
    int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
    int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
    ++at;
    if (w <= 0 || h <= 0 || maxval <= 0)
        return false;
    out->w = w;
    out->h = h;
    out->px.assign((size_t)w * (size_t)h, 0);
    int bytes = maxval > 255 ? 2 : 1;
    auto sample = [&](size_t i) {
        return (uint32_t)(uint8_t)d[at + i * (size_t)bytes] * 255 / (maxval > 255 ? 255 : (uint32_t)maxval);
    };
    if (magic == "P4") {
        size_t row = ((size_t)w + 7) / 8;
        if (d.size() < at + row * (size_t)h)
            return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out->px[(size_t)y * w + x] =
                    ((uint8_t)d[at + y * row + x / 8] & (0x80 >> (x & 7))) ? 0x000000 : 0xFFFFFF;
    } else if (magic == "P5") {
        if (d.size() < at + (size_t)w * h * bytes)
            return false;
        for (size_t i = 0; i < (size_t)w * h; ++i) {
            uint32_t g = sample(i);
            out->px[i] = g << 16 | g << 8 | g;
        }
    } else if (magic == "P6") {
        if (d.size() < at + (size_t)w * h * 3 * bytes)
            return false;
        for (size_t i = 0; i < (size_t)w * h; ++i)
            out->px[i] = sample(3 * i) << 16 | sample(3 * i + 1) << 8 | sample(3 * i + 2);
    } else {
        return false;
    }
    return true;
}

// Writes a picture as PPM, or as PBM when every pixel is black or white.
inline void write_pnm(const std::string &path, const Pic &p, bool bitmap) {
    std::string s;
    if (bitmap) {
        s = "P4\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
        size_t row = ((size_t)p.w + 7) / 8;
        std::string bits(row * (size_t)p.h, '\0');
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (p.at(x, y) == 0)
                    bits[y * row + x / 8] = (char)((uint8_t)bits[y * row + x / 8] | (0x80 >> (x & 7)));
        s += bits;
    } else {
        s = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
        for (uint32_t v : p.px) {
            s += (char)(v >> 16);
            s += (char)(v >> 8);
            s += (char)v;
        }
    }
    spit(path, s);
}

// A bitmap picture from a pattern function (true = black).
template <class F> Pic make_bitmap(int w, int h, F black) {
    Pic p;
    p.w = w;
    p.h = h;
    p.px.resize((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.px[(size_t)y * w + x] = black(x, y) ? 0x000000 : 0xFFFFFF;
    return p;
}

// Runs a netpbm program on a file and writes its output to `out`; true on success.
inline bool netpbm(const std::vector<std::string> &argv, const std::string &out) {
    return xshot::run(argv, {}, out) == 0;
}

// A fresh folder mapped to drive D: of the DOS layer.
class TempDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pictures_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/win");
        setenv("MIRVO_WINDIR", (dir_ + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(3, dir_.c_str());
    }
    void TearDown() override {
        dos_reset();
        // PICTURES_KEEP keeps the folder for a look at what a failed test made.
        if (!std::getenv("PICTURES_KEEP"))
            std::filesystem::remove_all(dir_);
    }
    // The Linux path of a file of the folder.
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Its DOS path on drive D:.
    static std::string dos(const std::string &name) { return "D:\\" + name; }
    int open_read(const std::string &name) {
        int h = -1;
        EXPECT_EQ(dos_open(dos(name).c_str(), DOS_OPEN_READ, &h), DOSERR_NONE) << name;
        return h;
    }
    int create(const std::string &name) {
        int h = -1;
        EXPECT_EQ(dos_create(dos(name).c_str(), 0, &h), DOSERR_NONE) << name;
        return h;
    }
    std::string dir_;
};

} // namespace imgkit
