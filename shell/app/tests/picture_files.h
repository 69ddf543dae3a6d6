// Picture files of every kind the picture frames show, written from the
// published layouts: IMG files of one plane, of four planes and of 24-bit
// rows, a GEM metafile, a Windows metafile with its trailer, a placeable
// one and the metafile preview of a DOS EPS file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "wmfkit.h"

namespace picture_files {

inline void put_be(std::vector<uint8_t> &b, int v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

// An IMG file of w x h pixels of 85 microns: every line holds its plane
// rows (24-bit rows: one row of blue, green, red bytes), each row written
// as bit strings of at most 255 units. pixel(x, y) gives the colour index
// (planes bits) or the RGB value.
inline std::vector<uint8_t> img_file(int w, int h, int planes, bool rgb,
                                     const std::function<uint32_t(int, int)> &pixel) {
    std::vector<uint8_t> b;
    put_be(b, 1);
    put_be(b, rgb ? 9 : 8);
    put_be(b, rgb ? 1 : planes);
    put_be(b, rgb ? 3 : 1);
    put_be(b, 85);
    put_be(b, 85);
    put_be(b, w);
    put_be(b, h);
    if (rgb)
        put_be(b, 3);
    const int unit = rgb ? 3 : 1;
    for (int y = 0; y < h; y++) {
        for (int p = 0; p < (rgb ? 1 : planes); p++) {
            std::vector<uint8_t> row;
            if (rgb) {
                for (int x = 0; x < w; x++) {
                    uint32_t c = pixel(x, y);
                    row.push_back((uint8_t)c);
                    row.push_back((uint8_t)(c >> 8));
                    row.push_back((uint8_t)(c >> 16));
                }
            } else {
                row.assign((size_t)(w + 7) / 8, 0);
                for (int x = 0; x < w; x++)
                    if (pixel(x, y) >> p & 1)
                        row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
            int units = (int)row.size() / unit;
            for (int at = 0; at < units; at += 255) {
                int n = std::min(255, units - at);
                b.push_back(0x80);
                b.push_back((uint8_t)n);
                b.insert(b.end(), row.begin() + at * unit, row.begin() + (at + n) * unit);
            }
        }
    }
    return b;
}

// A GEM metafile in raster coordinates (y downwards) over 0..999 x 0..749.
struct Gem {
    std::vector<int16_t> words{-1, 15, 101, 2, 0, 0, 999, 749, 0, 0, 0, 0, 0, 0, 0};
    Gem &rec(int16_t op, std::vector<int16_t> pts, std::vector<int16_t> ints, int16_t sub = 0) {
        words.push_back(op);
        words.push_back((int16_t)(pts.size() / 2));
        words.push_back((int16_t)ints.size());
        words.push_back(sub);
        words.insert(words.end(), pts.begin(), pts.end());
        words.insert(words.end(), ints.begin(), ints.end());
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b;
        for (int16_t v : words) {
            b.push_back((uint8_t)v);
            b.push_back((uint8_t)((uint16_t)v >> 8));
        }
        b.push_back(0xFF);
        b.push_back(0xFF);
        return b;
    }
};

inline std::vector<uint8_t> gem_picture() {
    Gem g;
    g.rec(23, {}, {1})                            // solid fills
        .rec(25, {}, {4})                         // blue
        .rec(11, {100, 100, 600, 400}, {}, 1)     // a bar
        .rec(25, {}, {2})                         // red
        .rec(11, {700, 250, 0, 0, 200, 0}, {}, 4) // a circle
        .rec(17, {}, {1})                         // black lines
        .rec(16, {12, 0}, {})                     // 12 wide
        .rec(6, {0, 0, 999, 0, 999, 749, 0, 749, 0, 0}, {})
        .rec(6, {0, 749, 999, 0}, {})
        .rec(17, {}, {3})                                       // green
        .rec(11, {300, 550, 0, 0, 0, 0, 200, 0}, {0, 2700}, 2); // three quarters of a circle
    return g.bytes();
}

inline wmfkit::Metafile wmf_picture() {
    wmfkit::Metafile m;
    m.window(0, 0, 1000, 750)
        .pen(0x000000, 12)
        .brush(0xE0A000)
        .rectangle(50, 50, 950, 700)
        .brush(0x2060C0)
        .ellipse(150, 150, 550, 600)
        .pen(0xC00000, 30)
        .polyline({600, 650, 750, 150, 900, 650})
        .text(560, 80, "WMF", 0x000000);
    return m;
}

inline void write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// The pictures, in C:\PICS of the program directory.
inline void write_pictures(const std::string &dir) {
    std::filesystem::create_directories(dir);
    // One plane: a checker of 8-pixel squares with a frame and a diagonal.
    write(dir + "/MONO.IMG", img_file(240, 160, 1, false, [](int x, int y) {
              return (uint32_t)(x < 3 || y < 3 || x > 236 || y > 156 || x * 2 / 3 == y ||
                                (((x / 16) + (y / 16)) & 1 && y > 40 && y < 120));
          }));
    // Four planes: the sixteen colour indexes as bands, one a tenth of the width.
    write(dir + "/COLOUR.IMG", img_file(240, 160, 4, false, [](int x, int y) {
              return (uint32_t)((x / 15 + (y / 80) * 8) & 15);
          }));
    // 24-bit rows: red across, green down, a blue square in the middle.
    write(dir + "/RGB.IMG", img_file(240, 160, 0, true, [](int x, int y) {
              uint32_t r = (uint32_t)(x * 255 / 239), g = (uint32_t)(y * 255 / 159);
              uint32_t b = x > 90 && x < 150 && y > 50 && y < 110 ? 255 : 0;
              return r << 16 | g << 8 | b;
          }));
    write(dir + "/LINES.GEM", gem_picture());
    wmfkit::Metafile m = wmf_picture();
    write(dir + "/PLAIN.WMF", m.with_trailer(1000, 750));
    write(dir + "/PLACE.WMF", m.placeable(0, 0, 1000, 750, 1440));
    write(dir + "/PREVIEW.EPS", wmfkit::dos_eps(m.standard(), "0 0 72 54"));
}

} // namespace picture_files
