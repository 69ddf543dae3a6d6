// MultiMate documents made and read in memory for the tests: files held
// in memory, the document generator and a reader of a document's
// paragraphs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mmfilter/mmfilter.h"

namespace mmdoc {

typedef std::vector<uint8_t> Bytes;

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- Files in memory ----

struct MEMFILE {
    Bytes data;
    size_t write_limit = SIZE_MAX; // bytes a write may reach
};

inline uint16_t mem_read(void *ctx, uint32_t offset, uint16_t count, uint8_t *buffer) {
    auto *m = static_cast<MEMFILE *>(ctx);
    if (offset >= m->data.size())
        return 0;
    size_t n = std::min<size_t>(count, m->data.size() - offset);
    memcpy(buffer, m->data.data() + offset, n);
    return static_cast<uint16_t>(n);
}

inline uint16_t mem_write(void *ctx, uint32_t offset, uint16_t count, const uint8_t *bytes) {
    auto *m = static_cast<MEMFILE *>(ctx);
    size_t n =
        offset + count <= m->write_limit ? count : (offset < m->write_limit ? m->write_limit - offset : 0);
    if (m->data.size() < offset + n)
        m->data.resize(offset + n);
    memcpy(m->data.data() + offset, bytes, n);
    return static_cast<uint16_t>(n);
}

// ---- The document generator ----
//
// Builds a document from its pages' text bytes the way the format lays it
// out: block 0 the header, block 1 the tables, text blocks from 2, each
// holding two link bytes and 510 text bytes.
inline const Bytes FORMAT_LINE = [] {
    Bytes f = {0xFF, 0x03, 0xB3, 0x20}; // underline off, format-line start, a blank
    f.insert(f.end(), 65, '.');         // the ruler's 65 dots
    f.push_back(0xAE);                  // its end
    return f;
}();

inline Bytes make_doc(const std::vector<Bytes> &pages, bool format_lines = true) {
    Bytes file(2 * MM_BLOCK, 0);
    file[510] = 1; // header: the mark of a MultiMate document
    unsigned block = 2;
    for (size_t p = 0; p < pages.size(); p++) {
        Bytes text = format_lines ? cat({FORMAT_LINE, pages[p]}) : pages[p];
        file[MM_BLOCK + p] = static_cast<uint8_t>(block); // page table: the page's first block
        size_t chunks = std::max<size_t>(1, (text.size() + 509) / 510);
        for (size_t c = 0; c < chunks; c++, block++) {
            Bytes blk(MM_BLOCK, 0);
            blk[0] = c ? static_cast<uint8_t>(block - 1) : 0;              // previous block of the page
            blk[1] = c + 1 < chunks ? static_cast<uint8_t>(block + 1) : 1; // next, 1 at the page's end
            for (size_t i = 0; i < 510 && c * 510 + i < text.size(); i++)
                blk[2 + i] = text[c * 510 + i];
            file[MM_BLOCK + 256 + block] = blk[1]; // link table: the block after this one
            file.insert(file.end(), blk.begin(), blk.end());
        }
    }
    return file;
}

struct Para {
    std::string name;
    bool tagged = false, marker = false;
    Bytes text; // without the closing 19h
    uint16_t flags = 0, status = 0;
};

inline uint16_t slot_of(uint16_t id) {
    return id >= 10 && id < 200 ? static_cast<uint16_t>(id - 10) : 255;
}
inline uint16_t id_of(uint16_t slot) {
    return static_cast<uint16_t>(slot + 10);
}

inline std::vector<Para> read_doc(const Bytes &file, uint16_t options = 0, uint16_t work_size = 4104) {
    MEMFILE m{file};
    MMFILE f{&m, mem_read, mem_write};
    static MMBREADER b;
    static MMREADER r;
    static uint8_t work[65535];
    static uint8_t node[FLT_NODE_BYTES];
    mm_breader_init(&b, &f, work, work_size);
    mm_reader_init(&r, &b, options, slot_of, FLT_MARKER_TEXT);
    std::vector<Para> out;
    for (int guard = 0; guard < 100000; guard++) {
        MMPARA p;
        mm_read_para(&r, node, &p);
        EXPECT_GE(p.length, 1);
        EXPECT_LE(p.length, FLT_NODE_BYTES);
        EXPECT_EQ(node[p.length - 1], 0x19);
        Para q;
        q.name = p.name;
        q.tagged = p.tagged;
        q.marker = p.marker;
        q.text.assign(node, node + p.length - 1);
        q.flags = p.flags;
        q.status = p.status;
        bool end = p.flags & FLTPF_END;
        if (!(end && q.text.empty() && !p.tagged))
            out.push_back(q);
        if (end || p.status)
            break;
    }
    return out;
}

} // namespace mmdoc
