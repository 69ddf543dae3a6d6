// A writer of Windows metafiles from the published record layout, for the
// picture tests: records, the standard header, the placeable header, the
// program's trailer and the DOS EPS wrapping.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wmfkit {

// Builds Windows metafiles byte by byte in memory, low byte first. Drawing calls on a Metafile
// append records to one shared buffer and return the object, so they can be chained; they also
// keep the object count and largest record size that the header needs. standard() then puts the
// header before a copy of the records and an end record after it, and with_trailer() and
// placeable() wrap that result. dos_eps() takes finished metafile bytes and sets them behind a
// short PostScript text.
inline void put16(std::vector<uint8_t> &b, int v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void put32(std::vector<uint8_t> &b, uint32_t v) {
    put16(b, (int)(v & 0xFFFF));
    put16(b, (int)(v >> 16));
}

struct Metafile {
    std::vector<uint8_t> records;
    // Serves both as the slot given to the next created object and as the object count in the
    // header.
    int objects = 0;
    // In words. It starts at 3 because the end record, which standard() adds without going through
    // rec_words, is that long.
    uint32_t max_record = 3;

    // A record of parameter words.
    Metafile &rec(uint16_t fn, std::initializer_list<int> words) {
        std::vector<int> w(words);
        return rec_words(fn, w);
    }
    Metafile &rec_words(uint16_t fn, const std::vector<int> &w) {
        // A record's size counts words, including its own two and the function number: two
        // parameters give 5.
        put32(records, (uint32_t)(3 + w.size()));
        put16(records, fn);
        for (int v : w)
            put16(records, v);
        if (3 + w.size() > max_record)
            max_record = (uint32_t)(3 + w.size());
        return *this;
    }
    static int lo(uint32_t c) { return (int)(c & 0xFFFF); }
    // With lo, splits a colour into two parameter words, low word first.
    static int hi(uint32_t c) { return (int)(c >> 16); }
    // A colour 0xRRGGBB as the metafile stores it (red in the low byte).
    static uint32_t cref(uint32_t rgb) { return (rgb >> 16 & 255) | (rgb & 0xFF00) | (rgb & 255) << 16; }

    // Parameters go in reverse order of the drawing call's arguments, hence y before x and height
    // before width; the shapes below do the same.
    Metafile &window(int x, int y, int w, int h) {
        rec(0x020B, {y, x});
        return rec(0x020C, {h, w});
    }
    Metafile &brush(uint32_t rgb, int style = 0) {
        uint32_t c = cref(rgb);
        rec(0x02FC, {style, lo(c), hi(c), 0});
        // Creating an object does not make it current, so a select record follows at once.
        return select(objects++);
    }
    Metafile &pen(uint32_t rgb, int width, int style = 0) {
        uint32_t c = cref(rgb);
        rec(0x02FA, {style, width, 0, lo(c), hi(c)});
        return select(objects++);
    }
    Metafile &font(int height, const char *face, int weight = 400) {
        std::vector<int> w = {height, 0, 0, 0, weight, 0, 0, 0, 0};
        std::string f = face;
        // The face field has a fixed 32 bytes: shorter names are padded with zeros, longer ones
        // cut. The record is thus 3 + 9 + 16 = 28 words.
        f.resize(32, '\0');
        for (size_t i = 0; i < 32; i += 2)
            w.push_back((uint8_t)f[i] | (uint8_t)f[i + 1] << 8);
        rec_words(0x02FB, w);
        return select(objects++);
    }
    Metafile &select(int slot) { return rec(0x012D, {slot}); }
    Metafile &remove(int slot) { return rec(0x01F0, {slot}); }
    Metafile &rectangle(int l, int t, int r, int b) { return rec(0x041B, {b, r, t, l}); }
    Metafile &ellipse(int l, int t, int r, int b) { return rec(0x0418, {b, r, t, l}); }
    Metafile &poly(uint16_t fn, const std::vector<int> &xy) {
        // The count is of points, not coordinates: six values give 3, and a record of 10 words.
        std::vector<int> w = {(int)xy.size() / 2};
        w.insert(w.end(), xy.begin(), xy.end());
        return rec_words(fn, w);
    }
    Metafile &polygon(const std::vector<int> &xy) { return poly(0x0324, xy); }
    Metafile &polyline(const std::vector<int> &xy) { return poly(0x0325, xy); }
    Metafile &pie(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
        return rec(0x081A, {ye, xe, ys, xs, b, r, t, l});
    }
    Metafile &text(int x, int y, const std::string &s, uint32_t rgb) {
        uint32_t c = cref(rgb);
        rec(0x0209, {lo(c), hi(c)});
        rec(0x0102, {1}); // transparent
        // The true length is stored before padding. "abc" has count 3 but fills two words, the
        // last byte being zero.
        std::vector<int> w = {(int)s.size()};
        std::string t = s;
        if (t.size() % 2)
            t.push_back('\0');
        for (size_t i = 0; i < t.size(); i += 2)
            w.push_back((uint8_t)t[i] | (uint8_t)t[i + 1] << 8);
        w.push_back(y);
        w.push_back(x);
        return rec_words(0x0521, w);
    }

    // The standard metafile: header, records, the end record.
    std::vector<uint8_t> standard() const {
        // Works on a copy, so the builder can take more records afterwards and be written out
        // again.
        std::vector<uint8_t> body = records;
        put32(body, 3);
        put16(body, 0);
        std::vector<uint8_t> out;
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        // The total is in words, with 9 for the header: without any records it is 9 + 3 = 12.
        put32(out, (uint32_t)(9 + body.size() / 2));
        put16(out, objects);
        put32(out, max_record);
        put16(out, 0);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // With the program's 14-byte trailer behind it.
    std::vector<uint8_t> with_trailer(int w, int h, int length = 14, const char *magic2 = "LMMF") const {
        // The trailer is not counted in the header's size. The length and closing mark are
        // parameters, so a test can write a trailer that does not match; magic2 must point to at
        // least four bytes.
        std::vector<uint8_t> out = standard();
        out.insert(out.end(), {'L', 'M', 'M', 'F'});
        put16(out, w);
        put16(out, h);
        put16(out, length);
        out.insert(out.end(), magic2, magic2 + 4);
        return out;
    }
    // Behind a placeable header of the bounding box.
    std::vector<uint8_t> placeable(int l, int t, int r, int b, int inch = 1440) const {
        std::vector<uint8_t> out;
        put32(out, 0x9AC6CDD7u);
        put16(out, 0);
        put16(out, l);
        put16(out, t);
        put16(out, r);
        put16(out, b);
        put16(out, inch);
        put32(out, 0);
        // The checksum is the XOR of the ten words before it, so it must come after the other
        // fields; it brings the header to 22 bytes.
        uint16_t sum = 0;
        for (size_t i = 0; i < out.size(); i += 2)
            sum ^= (uint16_t)(out[i] | out[i + 1] << 8);
        put16(out, sum);
        std::vector<uint8_t> s = standard();
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

// A DOS EPS file holding a little PostScript and the metafile as preview
// (the header is 30 bytes: magic, three places and lengths, a checksum).
inline std::vector<uint8_t> dos_eps(const std::vector<uint8_t> &wmf, const std::string &bbox = "0 0 72 54") {
    std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + bbox + "\nnewpath 0 0 moveto\n%%EOF\n";
    std::vector<uint8_t> out = {0xC5, 0xD0, 0xD3, 0xC6};
    put32(out, 30);
    put32(out, (uint32_t)ps.size());
    // The preview starts right after the PostScript, so this place moves with the length of bbox.
    put32(out, (uint32_t)(30 + ps.size()));
    put32(out, (uint32_t)wmf.size());
    // The two zeros are the place and length of a TIFF preview, which is absent here.
    put32(out, 0);
    put32(out, 0);
    // 0xFFFF tells readers to ignore the checksum.
    put16(out, 0xFFFF);
    out.insert(out.end(), ps.begin(), ps.end());
    out.insert(out.end(), wmf.begin(), wmf.end());
    return out;
}

} // namespace wmfkit
