// widbuild AFM-DIRECTORY OUTPUT: writes the width table of the faces in
// faces.cpp. Every face has one scalable size whose widths and kerning are
// the AFM values: at 60 points one unit of the font's 1000-unit em is
// 1/1200 inch, so the scaling words are 1/60 for half points.
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "docfiles/widtable.h"
#include "lmwinlib/charset.h"
#include "widbuild.h"

namespace {

// Stores x low byte first, so 0x1234 becomes 34 12. It overwrites and never grows v, so both bytes
// must already exist.
void put16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}

// The code of each glyph of a font, for codes 32..255.
std::vector<int> glyph_of_code(const WBFACE &face, const AFMFONT &font) {
    // -1 marks a code without a glyph; the kerning and width loops test for it before indexing.
    std::vector<int> g(256, -1);
    if (face.id == LMW_SYMBOL_FACE) {
        // The equations' symbol set: each code names a code of the font's
        // own encoding.
        std::map<int, int> by_code;
        for (size_t i = 0; i < font.codes.size(); i++)
            by_code.emplace(font.codes[i], (int)i);
        for (int c = 32; c < 256; c++) {
            auto it = by_code.find(lmw_symbol_code((uint8_t)c));
            if (lmw_symbol_code((uint8_t)c) && it != by_code.end())
                g[c] = it->second;
        }
        return g;
    }
    if (face.symbolic) {
        // The range test keeps unencoded glyphs (-1) from indexing g, and the test for a free slot
        // lets the first glyph with a code win.
        for (size_t i = 0; i < font.codes.size(); i++)
            if (font.codes[i] >= 32 && font.codes[i] <= 255 && g[font.codes[i]] < 0)
                g[font.codes[i]] = (int)i;
        return g;
    }
    std::map<std::string, int> by_name;
    for (size_t i = 0; i < font.names.size(); i++)
        by_name.emplace(font.names[i], (int)i);
    for (int c = 32; c < 256; c++) {            // widths to 223, kerning partners to 255
        const char *n = lmw_charset()[c].glyph; // the program's one character-set table
        if (!n)
            continue;
        auto it = by_name.find(n);
        if (it != by_name.end())
            g[c] = it->second;
    }
    return g;
}

// The kerning block: 192 list offsets, then the pair lists, each ascending
// by the second character and ended by a zero byte.
std::vector<uint8_t> kerning_block(const AFMFONT &font, const std::vector<int> &g) {
    std::map<int, std::vector<int>> codes_of; // glyph -> codes
    // One glyph may answer to several codes, so the map is inverted into lists. A pair whose
    // glyphs have 2 and 3 codes can then yield 6 entries.
    for (int c = 32; c < 256; c++)
        if (g[c] >= 0)
            codes_of[g[c]].push_back(c);
    std::map<int, std::map<int, int>> lists; // first code -> second code -> amount
    for (auto &k : font.kerns) {
        auto a = codes_of.find(k.first.first), b = codes_of.find(k.first.second);
        if (a == codes_of.end() || b == codes_of.end() || k.second == 0)
            continue;
        for (int c1 : a->second)
            for (int c2 : b->second)
                if (c1 < 32 + WID_CHARS)
                    lists[c1][c2] = k.second;
    }
    if (lists.empty())
        return {};
    // The offset table comes first, filled with zeros. A real list starts after it, so offset 0
    // can only mean that the code has no list.
    std::vector<uint8_t> block(WID_WIDTH_BYTES, 0);
    for (auto &l : lists) {
        // The list begins at the current end of the block. Code 65 has its offset at byte 2 * (65
        // - 32) = 66.
        put16(block, 2 * (size_t)(l.first - 32), (uint16_t)block.size());
        // The map iterates in ascending order of the second code, which is at least 32 and so
        // cannot be mistaken for the closing zero. An amount of -80 is stored as B0 FF.
        for (auto &p : l.second) {
            block.push_back((uint8_t)p.first);
            block.push_back((uint8_t)(uint16_t)p.second);
            block.push_back((uint8_t)((uint16_t)p.second >> 8));
        }
        block.push_back(0);
    }
    return block;
}

// With an item size of 1, fwrite returns the bytes written, so a short write gives 0.
int file_write(void *ctx, const void *data, uint32_t count) {
    return fwrite(data, 1, count, static_cast<FILE *>(ctx)) == count;
}

} // namespace

// Builds two buffers, image for the linked face, size and style records and data for the kerning
// and width blocks, then hands both to wid_write. Returns 2 for wrong usage, 1 for a failure and 0
// on success.
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: widbuild AFM-DIRECTORY OUTPUT\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<uint8_t> image, data;
    size_t prev_face = SIZE_MAX;
    for (int fi = 0; fi < wb_face_count; fi++) {
        const WBFACE &face = wb_faces[fi];
        // Records are remembered by offset rather than by pointer, because a later resize may move
        // the buffer. The same offsets serve as links in the table.
        size_t f = image.size();
        image.resize(f + sizeof(WIDFACE), 0);
        // The first word of a face record links to the next face; in the last one it stays 0.
        if (prev_face != SIZE_MAX)
            put16(image, prev_face, (uint16_t)f);
        prev_face = f;
        put16(image, f + 2, face.id);
        // At most 15 characters are copied into the zeroed 16 bytes before offset 20, so a longer
        // name is cut but still terminated.
        strncpy(reinterpret_cast<char *>(&image[f + 4]), face.name, 15);
        size_t s = image.size();
        image.resize(s + sizeof(WIDSIZE), 0);
        put16(image, f + 20, (uint16_t)s);
        image[s + 2] = WID_SCALABLE;
        put16(image, s + 16, 1);  // metric_mul
        put16(image, s + 18, 60); // metric_div
        put16(image, s + 20, 1);  // width_mul
        put16(image, s + 22, 60); // width_div
        // The style chain starts in the size record at s + 14 and goes on through the first word
        // of each style record, so one put16 call links the first style and the later ones.
        size_t prev_style = s + 14;
        int ascent = 0, descent = 0;
        for (const WBSTYLE &st : face.styles) {
            if (!st.afm)
                break;
            AFMFONT font;
            std::string error;
            if (!afm_read(dir + "/" + st.afm + ".afm", &font, &error)) {
                fprintf(stderr, "widbuild: %s\n", error.c_str());
                return 1;
            }
            // The size record holds one ascent and one descent for its styles, so the largest are
            // kept. Descent is counted as positive: a descender of -217 gives 217.
            if (font.ascender > ascent)
                ascent = font.ascender;
            if (-font.descender > descent)
                descent = -font.descender;
            std::vector<int> g = glyph_of_code(face, font);
            size_t t = image.size();
            image.resize(t + sizeof(WIDSTYLE), 0);
            put16(image, prev_style, (uint16_t)t);
            prev_style = t;
            image[t + 2] = st.code;
            size_t name = image.size();
            image.insert(image.end(), st.printer, st.printer + strlen(st.printer) + 1);
            put16(image, t + 10, (uint16_t)name);
            std::vector<uint8_t> kern = kerning_block(font, g);
            // List offsets and the block's length are 16-bit words.
            if (kern.size() > 0xFFFF) {
                fprintf(stderr, "widbuild: the kerning of %s does not fit 64 KB\n", st.afm);
                return 1;
            }
            // Without kerning, the position and length in the style record keep their zeros.
            if (!kern.empty()) {
                uint32_t kpos = (uint32_t)data.size();
                data.insert(data.end(), kern.begin(), kern.end());
                for (int i = 0; i < 4; i++)
                    image[t + 12 + i] = (uint8_t)(kpos >> (8 * i));
                put16(image, t + 28, (uint16_t)kern.size());
            }
            uint32_t wpos = (uint32_t)data.size();
            for (int c = 32; c < 32 + WID_CHARS; c++) {
                // A code without a glyph still gets a width of 0, so the width of code c is found
                // at 2 * (c - 32) in the block.
                uint16_t w = g[c] >= 0 ? (uint16_t)font.widths[g[c]] : 0;
                data.push_back((uint8_t)w);
                data.push_back((uint8_t)(w >> 8));
            }
            for (int i = 0; i < 4; i++)
                image[t + 24 + i] = (uint8_t)(wpos >> (8 * i));
        }
        put16(image, s + 3, (uint16_t)ascent);
        put16(image, s + 5, (uint16_t)descent);
    }
    // Offsets were cut to 16 bits while the image grew, so its size is checked before the output
    // is created.
    if (image.size() > WID_MAX_IMAGE) {
        fprintf(stderr, "widbuild: the table does not fit 64 KB\n");
        return 1;
    }
    // tab and mem point into the vectors, which must not grow or go away before wid_write returns.
    WIDTAB tab = {image.data(), (uint32_t)image.size(), 0, {0}};
    strncpy(tab.desc, "PostScript", sizeof tab.desc - 1);
    WIDMEM mem = {data.data(), (uint32_t)data.size()};
    WIDSRC src = wid_src_memory(&mem);
    // The table goes to a temporary name and is renamed once complete, so a failed write leaves an
    // earlier output as it was.
    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *out = fopen(tmp.c_str(), "wb");
    if (!out) {
        fprintf(stderr, "widbuild: cannot create %s\n", tmp.c_str());
        return 1;
    }
    WIDSINK sink = {out, file_write};
    int ok = wid_write(&tab, &src, &src, &sink);
    // fclose stands first so that it runs even after a failed write; it also reports errors from
    // flushing the last buffered bytes.
    ok = fclose(out) == 0 && ok;
    if (!ok || rename(tmp.c_str(), argv[2]) != 0) {
        remove(tmp.c_str());
        fprintf(stderr, "widbuild: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
