// A chapter in the model for the chapter-file tests: the model fixture with
// drives C: and D:, a message double, and helpers that build pages and
// frames and that run the codec over bytes in memory.
#pragma once

#include <string>
#include <vector>

#include "docfiles/chpcodec.h"
#include "dosfix.h"
#include "hostdouble.h"
#include "model_fixture.h"

struct MemFile {
    std::string bytes;
    static long read_at(void *ctx, uint32_t pos, uint8_t *buf, uint32_t n) {
        MemFile *m = static_cast<MemFile *>(ctx);
        if (pos >= m->bytes.size())
            return 0;
        size_t k = std::min<size_t>(n, m->bytes.size() - pos);
        memcpy(buf, m->bytes.data() + pos, k);
        return (long)k;
    }
    static int write_at(void *ctx, uint32_t pos, const uint8_t *buf, uint32_t n) {
        MemFile *m = static_cast<MemFile *>(ctx);
        if (m->bytes.size() < pos + n)
            m->bytes.resize(pos + n);
        memcpy(&m->bytes[pos], buf, n);
        return 1;
    }
};

class ChapterTest : public ModelTest {
  protected:
    DosFolder dir;
    HostDouble host;

    void SetUp() override {
        ModelTest::SetUp();
        // Room in the far heap for the attributes of a thousand frames.
        mem_far_add_segments(8);
        chp_model_clear();
        chapter_flags = 0x0020;
    }
    void TearDown() override {
        chp_model_clear();
        ModelTest::TearDown();
    }
    // The chapter written to bytes.
    std::string write() {
        MemFile m;
        CHPIO io = {&m, MemFile::read_at, MemFile::write_at};
        EXPECT_EQ(chp_codec_io(&io, 0), 1);
        return m.bytes;
    }
    // Bytes read into the chapter; the codec's answer.
    int read(const std::string &bytes) {
        MemFile m{bytes};
        CHPIO io = {&m, MemFile::read_at, MemFile::write_at};
        return chp_codec_io(&io, 1);
    }
    NEARPTR add_file(uint8_t kind, uint8_t format, const char *path) {
        NEARPTR e = chp_file_append(kind, format);
        strcpy(chp_file_desc(e)->path, path);
        return e;
    }
    // A frame of the kind at x, y, w, h with one column.
    NEARPTR frame(uint8_t kind, int16_t x, int16_t y, int16_t w, int16_t h, NEARPTR file = 0) {
        NEARPTR f = pool_take_box();
        FRAMEREC *r = frame_host(f);
        r->x = x;
        r->y = r->saved_y = y;
        r->w = w;
        r->h = h;
        frame_init_empty(f);
        r = frame_host(f);
        r->kind = kind;
        r->file_entry = file;
        return f;
    }
    NEARPTR page(NEARPTR base) {
        NEARPTR last = page_list;
        while (last && page_host(last)->next)
            last = page_host(last)->next;
        NEARPTR p = ed_insert_page_rec(last, 0);
        page_host(p)->page_frame = base;
        return p;
    }
    std::vector<NEARPTR> pages() {
        std::vector<NEARPTR> out;
        for (NEARPTR p = page_list; p; p = page_host(p)->next)
            out.push_back(p);
        return out;
    }
    // A long chapter: pages with their own base frames (every other one
    // shared) and frames of eight columns whose lines are the longest.
    void build_long(int pages_wanted, int frames_per_page) {
        NEARPTR text = add_file(CHPK_TEXT, 0, "d:\\long.txt");
        NEARPTR base = 0;
        for (int i = 0; i < pages_wanted; i++) {
            if (i % 2 == 0)
                base = frame(FK_TEXT, 600, 600, 9000, 12000, text);
            NEARPTR p = page(base);
            for (int k = 0; k < frames_per_page; k++) {
                NEARPTR f = frame(FK_TEXT, (int16_t)(600 + k), (int16_t)(600 + i), 3000, 3000, text);
                FRAMEATTR *a = frame_attr(f);
                a->columns = 8;
                for (int c = 0; c < 8; c++)
                    a->margcols[0].width[c] = a->margcols[1].width[c] = (uint16_t)(0xA000 + c + i);
                for (int c = 0; c < 7; c++)
                    a->margcols[0].gutter[c] = a->margcols[1].gutter[c] = (uint16_t)(0xB000 + c);
                a->margcols[0].top = a->margcols[1].top = 0xC001;
                a->margcols[0].bottom = a->margcols[1].bottom = 0xC002;
                a->margcols[0].left = a->margcols[1].left = 0xC003;
                a->margcols[0].right = a->margcols[1].right = 0xC004;
                a->margcols[0].side_x[1] = a->margcols[1].side_x[1] = 0xC005;
                a->margcols[0].side_w[0] = a->margcols[1].side_w[0] = 0xC006;
                a->margcols[0].side_w[1] = a->margcols[1].side_w[1] = 0xC007;
                a->gap_h = a->gap_v = 0xC008;
                page_add_frame(p, f);
            }
        }
    }
    // The frames of a page after its base frame, in chain order.
    std::vector<NEARPTR> frames_of(NEARPTR p) {
        std::vector<NEARPTR> out;
        NEARPTR f = page_first_frame(p);
        f = f ? frame_host(f)->next : 0;
        for (; f; f = frame_host(f)->next)
            out.push_back(f);
        return out;
    }
};
