// A generator of width-table files for tests, written from the file layout
// on its own (no code of the reader): the current form and the old form.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace widgen {

// Builds width-table files in memory from plain descriptions of faces, sizes and styles, so that
// tests can feed a reader input whose content they know. A Face owns its Sizes and a Size its
// Styles; current() and old() walk that tree in order, append entries and patch the previous
// 16-bit link as soon as the next position is known. Both take their width and kerning tables from
// the same helpers, so one tree carries the same numbers in either form. Face names must fit their
// 16-byte field, and kerning pairs must come sorted.
struct Style {
    uint8_t code = 1;
    uint16_t base = 100; // width of character c is base + (c - 32)
    std::string printer;
    std::vector<std::tuple<int, int, int16_t>> kerns; // first, second, amount (sorted by first, second)
    uint8_t flags = 0;
    uint16_t value = 0;
};
struct Size {
    // 255 marks a scalable size; old() writes the four factors below for that value alone,
    // current() for any size.
    uint8_t points = 10;
    std::vector<Style> styles;
    uint16_t m1 = 800, m2 = 200;
    uint16_t mm = 1, md = 60, wm = 1, wd = 60; // scalable-size data
};
struct Face {
    uint16_t id = 1;
    std::string name = "Face";
    std::vector<Size> sizes;
};

// Stores the low 16 bits, low byte first, into bytes that must already exist: 0x1234 becomes 34
// 12.
inline void put16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}
inline void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

// 192 characters of two bytes make the 384. With base 100, 'A' (65) gets 100 + 33 = 133 at byte
// 66.
inline std::vector<uint8_t> widths(const Style &s) {
    std::vector<uint8_t> w(384);
    for (int c = 32; c < 224; c++)
        put16(w, 2 * (c - 32), (uint32_t)(s.base + (c - 32)));
    return w;
}

// The table opens with 384 bytes of 16-bit list offsets by first character, 0 meaning no list. The
// lists follow, three bytes a pair, closed by a zero byte. A-V, A-W and T-o give lists at 384 and
// 391 and a length of 395. A first character that came back in a later group would have its offset
// overwritten.
inline std::vector<uint8_t> kerning(const Style &s) {
    if (s.kerns.empty())
        return {};
    std::vector<uint8_t> k(384, 0);
    int current = -1;
    for (auto &[a, b, amount] : s.kerns) {
        if (a != current) {
            if (current >= 0)
                k.push_back(0);
            put16(k, 2 * (a - 32), (uint32_t)k.size());
            current = a;
        }
        k.push_back((uint8_t)b);
        k.push_back((uint8_t)(uint16_t)amount);
        k.push_back((uint8_t)((uint16_t)amount >> 8));
    }
    k.push_back(0);
    return k;
}

// A description of 16 characters or more fills the field and leaves no terminating zero.
inline void pad_desc(std::vector<uint8_t> &f, const std::string &desc) {
    f.assign(16, 0);
    memcpy(f.data(), desc.data(), desc.size() < 16 ? desc.size() : 16);
}

// The current form: header, image (links relative to byte 32), data area.
inline std::vector<uint8_t> current(const std::string &desc, const std::vector<Face> &faces) {
    std::vector<uint8_t> img;
    struct Fix {
        size_t style;
        const Style *s;
    };
    // Offsets are kept rather than pointers into img, because growing img may move its bytes.
    std::vector<Fix> fixes;
    // SIZE_MAX means no face has been written yet. Nothing links to the first face, which stands
    // at offset 0, so a link of 0 can mean the end of a list.
    size_t prev_face = SIZE_MAX;
    for (const Face &face : faces) {
        size_t f = img.size();
        img.resize(f + 38, 0);
        if (prev_face != SIZE_MAX)
            put16(img, prev_face, (uint32_t)f);
        prev_face = f;
        put16(img, f + 2, face.id);
        memcpy(&img[f + 4], face.name.data(), face.name.size());
        // The place of the link to patch next: first the face's link to its sizes at byte 20, then
        // the next link at the start of the latest size. prev_style works the same way.
        size_t prev_size = f + 20;
        for (const Size &sz : face.sizes) {
            size_t s = img.size();
            img.resize(s + 28, 0);
            put16(img, prev_size, (uint32_t)s);
            prev_size = s;
            img[s + 2] = sz.points;
            put16(img, s + 3, sz.m1);
            put16(img, s + 5, sz.m2);
            put16(img, s + 16, sz.mm);
            put16(img, s + 18, sz.md);
            put16(img, s + 20, sz.wm);
            put16(img, s + 22, sz.wd);
            size_t prev_style = s + 14;
            for (const Style &st : sz.styles) {
                size_t t = img.size();
                img.resize(t + 30, 0);
                put16(img, prev_style, (uint32_t)t);
                prev_style = t;
                img[t + 2] = st.code;
                img[t + 5] = st.flags;
                put16(img, t + 6, st.value);
                if (!st.printer.empty()) {
                    put16(img, t + 10, (uint32_t)img.size());
                    img.insert(img.end(), st.printer.begin(), st.printer.end());
                    img.push_back(0);
                }
                fixes.push_back({t, &st});
            }
        }
    }
    std::vector<uint8_t> file;
    pad_desc(file, desc);
    file.resize(32, 0);
    put16(file, 16, 0xFFFF);
    put16(file, 18, (uint32_t)img.size());
    put16(file, 22, 100);
    // File positions are known only now that the image has its final length, hence the second pass
    // over fixes.
    size_t data = 32 + img.size();
    std::vector<uint8_t> area;
    uint16_t kmax = 0;
    for (Fix &x : fixes) {
        std::vector<uint8_t> k = kerning(*x.s), w = widths(*x.s);
        put32(img, x.style + 20, (uint32_t)(32 + x.style + 5));
        if (!k.empty()) {
            size_t at = data + area.size();
            area.resize(area.size() + 2, 0);
            put16(area, at - data, (uint32_t)k.size());
            area.insert(area.end(), k.begin(), k.end());
            // The position skips the length word; in the old form it points at that word.
            put32(img, x.style + 12, (uint32_t)(at + 2));
            put16(img, x.style + 28, (uint32_t)k.size());
            if (k.size() > kmax)
                kmax = (uint16_t)k.size();
        }
        put32(img, x.style + 24, (uint32_t)(data + area.size()));
        area.insert(area.end(), w.begin(), w.end());
    }
    put16(file, 20, kmax);
    file.insert(file.end(), img.begin(), img.end());
    file.insert(file.end(), area.begin(), area.end());
    return file;
}

// The old form: entries linked relative to byte 16, faces of 22 bytes,
// sizes of 16 (+12 when scalable), styles of 16 followed by their widths;
// kerning and printer names after the tree.
inline std::vector<uint8_t> old(const std::string &desc, const std::vector<Face> &faces,
                                uint8_t carried3 = 7) {
    std::vector<uint8_t> f;
    pad_desc(f, desc);
    struct Later {
        size_t style;
        const Style *s;
    };
    std::vector<Later> later;
    size_t prev_face = SIZE_MAX;
    for (const Face &face : faces) {
        size_t e = f.size();
        f.resize(e + 22, 0);
        if (prev_face != SIZE_MAX)
            put16(f, prev_face, (uint32_t)(e - 16));
        prev_face = e;
        put16(f, e + 2, face.id);
        memcpy(&f[e + 4], face.name.data(), face.name.size());
        size_t prev_size = e + 20;
        for (const Size &sz : face.sizes) {
            size_t s = f.size();
            f.resize(s + 16 + (sz.points == 255 ? 12 : 0), 0);
            put16(f, prev_size, (uint32_t)(s - 16));
            prev_size = s;
            f[s + 2] = sz.points;
            put16(f, s + 3, sz.m1);
            put16(f, s + 5, sz.m2);
            if (sz.points == 255) {
                put16(f, s + 16, sz.mm);
                put16(f, s + 18, sz.md);
                put16(f, s + 20, sz.wm);
                put16(f, s + 22, sz.wd);
            }
            size_t prev_style = s + 14;
            for (const Style &st : sz.styles) {
                size_t t = f.size();
                f.resize(t + 16, 0);
                put16(f, prev_style, (uint32_t)(t - 16));
                prev_style = t;
                f[t + 2] = st.code;
                f[t + 3] = carried3;
                f[t + 5] = st.flags;
                std::vector<uint8_t> w = widths(st);
                // The widths follow their 16-byte entry directly, so the next style of the same
                // size starts 400 bytes after this one.
                f.insert(f.end(), w.begin(), w.end());
                later.push_back({t, &st});
            }
        }
    }
    for (Later &l : later) {
        std::vector<uint8_t> k = kerning(*l.s);
        if (!k.empty()) {
            size_t at = f.size();
            f.resize(at + 2, 0);
            put16(f, at, (uint32_t)k.size());
            f.insert(f.end(), k.begin(), k.end());
            put32(f, l.style + 12, (uint32_t)at);
        }
        if (!l.s->printer.empty()) {
            put16(f, l.style + 10, (uint32_t)(f.size() - 16));
            f.insert(f.end(), l.s->printer.begin(), l.s->printer.end());
            f.push_back(0);
        }
    }
    // Without styles the tree can end before byte 64, the shortest length that the reader's tests
    // do not call too short.
    while (f.size() < 64)
        f.push_back(0);
    return f;
}

} // namespace widgen
