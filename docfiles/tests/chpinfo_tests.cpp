// The graphics and information files of a chapter.
#include "chpfix.h"
#include "docfiles/chpinfo.h"
#include "model/gobj.h"

namespace {

class ChpInfo : public ChapterTest {
  protected:
    // A store with one object of each kind given, 20 bytes each (box text 28).
    FARPTR store(NEARPTR frame, std::initializer_list<int> kinds) {
        std::vector<uint8_t> s(4);
        uint16_t prev = 0;
        for (int k : kinds) {
            uint16_t at = (uint16_t)s.size();
            size_t len = k == 129 ? 28 : 20;
            s.resize(s.size() + len, 0);
            s[at + 4] = (uint8_t)k;
            s[at + 5] = (uint8_t)(len / 4);
            wr16(&s[at + 2], prev);
            if (prev)
                wr16(&s[prev], at);
            else
                wr16(&s[0], at);
            wr16(&s[at + 6], (uint16_t)(100 + at));
            if (k == 129)
                wr16(&s[at + 20], 0x7777); // a text link, rebuilt on reading
            prev = at;
        }
        wr16(&s[2], prev);
        FARPTR owner = near_far((NEARPTR)(frame + offsetof(FRAMEREC, drawings)));
        FARPTR b = mem_far_calloc(owner, (uint32_t)s.size());
        memcpy(far_host(b, (uint32_t)s.size()), s.data(), s.size());
        frame_host(frame)->drawings = b;
        frame_attr(frame)->frame_flags |= 0x8000;
        return b;
    }
    std::string get(const char *name) {
        std::vector<uint8_t> b = dir.get(name);
        return std::string(b.begin(), b.end());
    }
};

// Two pages share a base frame with graphics objects: its store is written
// once and read once; a damaged store is dropped and marks the chapter.
TEST_F(ChpInfo, GraphicsFileHoldsEachStoreOnce) {
    NEARPTR base = frame(FK_TEXT, 0, 0, 10200, 13200);
    store(base, {130, 129});
    page(base);
    NEARPTR p2 = page(base);
    NEARPTR f = frame(FK_TEXT, 100, 100, 1000, 1000);
    store(f, {131});
    page_add_frame(p2, f);
    NEARPTR plain = frame(FK_TEXT, 100, 100, 1000, 1000);
    page_add_frame(p2, plain);
    ASSERT_EQ(lgr_codec("D:\\G.CHP", 0), 1);
    std::string bytes = get("G.LGR");
    ASSERT_EQ(bytes.size(), 4u + 2 + 52 + 2 + 24);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x66\x00LJ", 4));

    frame_free_objects(base);
    frame_free_objects(f);
    frame_attr(base)->frame_flags |= 0x8000;
    frame_attr(f)->frame_flags |= 0x8000;
    df_chapter_changed = 0;
    ASSERT_EQ(lgr_codec("D:\\G.CHP", 1), 1);
    EXPECT_EQ(rd(frame_attr(base)->object_count), 2);
    EXPECT_EQ(rd(frame_attr(f)->object_count), 1);
    EXPECT_EQ(frame_host(plain)->drawings, 0u);
    uint8_t *s = far_host(frame_host(base)->drawings, 52);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rd16(s + 24 + 20), 0) << "the box text's link is cleared";
    EXPECT_EQ(df_chapter_changed, 0);

    // Damaged stores, each dropped on its own.
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"first object of kind 128", 6 + 4 + 4, 128},
        {"first offset past the block", 6, 0xF0},
        {"first offset 0", 6, 0},
        {"an object running past the block", 6 + 24 + 5, 40},
        {"a chain back to itself", 6 + 24, 24},
        {"a first offset not a multiple of 4", 6, 6},
        {"a line shorter than its geometry and attributes", 6 + 4 + 5, 4},
        {"a last offset that is not the last object", 6 + 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = bytes;
        bad[c.at] = (char)c.value;
        if (c.at == 6 + 24) // the second object's next is its own offset
            bad[c.at + 1] = 0;
        dir.put("G.LGR", std::vector<uint8_t>(bad.begin(), bad.end()));
        frame_attr(base)->frame_flags |= 0x8000;
        frame_attr(f)->frame_flags |= 0x8000;
        df_chapter_changed = 0;
        lgr_codec("D:\\G.CHP", 1);
        EXPECT_EQ(frame_host(base)->drawings, 0u);
        EXPECT_EQ(frame_attr(base)->frame_flags & 0x8000, 0);
        EXPECT_EQ(df_chapter_changed, 1);
        EXPECT_EQ(rd(frame_attr(f)->object_count), 1) << "the next block is still read";
    }
    // A block count past the end of the file.
    std::string cut = bytes.substr(0, bytes.size() - 5);
    dir.put("G.LGR", std::vector<uint8_t>(cut.begin(), cut.end()));
    frame_attr(base)->frame_flags |= 0x8000;
    frame_attr(f)->frame_flags |= 0x8000;
    EXPECT_EQ(lgr_codec("D:\\G.CHP", 1), 0);
    EXPECT_EQ(frame_host(f)->drawings, 0u);
}

// Saving notes the block count of a box text only inside its own record:
// a box text too short for it leaves the next object's links alone.
TEST_F(ChpInfo, SavingAShortBoxTextKeepsTheNextObjectsLinks) {
    NEARPTR base = frame(FK_TEXT, 0, 0, 10200, 13200);
    page(base);
    std::vector<uint8_t> s(4 + 24 + 20, 0);
    wr16(&s[0], 4);
    wr16(&s[2], 28);
    wr16(&s[4], 28);
    s[4 + 4] = 129;
    s[4 + 5] = 6;
    MEMHANDLE text = mem_h_alloc(0, 1);
    ASSERT_NE(text, 0);
    wr16(&s[4 + 20], text);
    wr16(&s[28 + 2], 4);
    s[28 + 4] = 130;
    s[28 + 5] = 5;
    FARPTR owner = near_far((NEARPTR)(base + offsetof(FRAMEREC, drawings)));
    FARPTR b = mem_far_calloc(owner, (uint32_t)s.size());
    memcpy(far_host(b, (uint32_t)s.size()), s.data(), s.size());
    frame_attr(base)->frame_flags |= 0x8000;
    ASSERT_EQ(lgr_codec("D:\\S.CHP", 0), 1);
    uint8_t *now = far_host(frame_host(base)->drawings, (uint32_t)s.size());
    EXPECT_EQ(std::vector<uint8_t>(now, now + s.size()), s);
    EXPECT_EQ(gobj_store_check(now, (uint32_t)s.size()), 2);
    mem_h_free(text);
}

TEST_F(ChpInfo, StampsKeepTheCreatedDate) {
    ASSERT_EQ(cif_record("D:\\S.CHP", CIF_CREATED), 1);
    std::string first = get("S.CIF");
    ASSERT_EQ(first.size(), 128u);
    EXPECT_EQ(first.substr(4, 4), std::string("\x66\x00LJ", 4));
    EXPECT_NE(first.substr(8, 4), std::string(4, '\0'));
    EXPECT_EQ(first.substr(8, 4), first.substr(16, 4)) << "a new file is also stamped copied";
    EXPECT_EQ(first.substr(12, 4), std::string(4, '\0'));
    // Change the created stamp by hand: printing must leave it.
    std::vector<uint8_t> b = dir.get("S.CIF");
    b[8] = b[9] = 0x11;
    dir.put("S.CIF", b);
    ASSERT_EQ(cif_record("D:\\S.CHP", CIF_PRINTED), 1);
    std::string after = get("S.CIF");
    EXPECT_EQ((uint8_t)after[8], 0x11);
    EXPECT_NE(after.substr(12, 4), std::string(4, '\0'));
    // Not an information file: nothing is written.
    dir.put("N.CIF", std::vector<uint8_t>(128, 'x'));
    EXPECT_EQ(cif_record("D:\\N.CHP", CIF_PRINTED), 0);
    EXPECT_EQ(get("N.CIF"), std::string(128, 'x'));
}

// The separation list in a file of another record and of exchanged links.
TEST_F(ChpInfo, SeparationListAmongOtherRecords) {
    for (int swapped = 0; swapped < 2; swapped++) {
        SCOPED_TRACE(swapped);
        // Header, a foreign record at 128 (keys 1, 2, 4 bytes of data), an old
        // separation record at 140 (two words).
        std::vector<uint8_t> f(128, 0);
        auto link = [&](size_t at, uint32_t v) { wr32(&f[at], swapped ? dword_swap(v) : v); };
        wr16(&f[4], 102);
        f[6] = 'L';
        f[7] = 'J';
        f.resize(152, 0);
        link(0, 128);
        link(128, 140);
        wr16(&f[132], 1);
        wr16(&f[134], 2);
        memcpy(&f[136], "DATA", 4);
        link(140, 0);
        wr16(&f[144], CIF_SEP_KEY1);
        wr16(&f[146], CIF_SEP_KEY2);
        wr16(&f[148], 5);
        wr16(&f[150], (uint16_t)-2);
        dir.put("X.CIF", f);
        cif_read_all("D:\\X.CHP");
        ASSERT_EQ(cif_sep_count, 2);
        EXPECT_EQ(cif_seps[1], -2);
        cif_seps[2] = 7;
        cif_sep_count = 3;
        ASSERT_EQ(cif_write_all("D:\\X.CHP"), 1);
        std::vector<uint8_t> out = dir.get("X.CIF");
        ASSERT_EQ(out.size(), 128u + 12 + 14);
        EXPECT_EQ(memcmp(&out[136], "DATA", 4), 0) << "the foreign record stays";
        uint32_t next = rd32(&out[128]);
        EXPECT_EQ(swapped ? dword_swap(next) : next, 140u);
        cif_sep_count = 0;
        cif_read_all("D:\\X.CHP");
        ASSERT_EQ(cif_sep_count, 3);
        EXPECT_EQ(cif_seps[2], 7);
    }
    // Chains that do not end, or run outside the file, read as no list.
    std::vector<uint8_t> loop(136, 0);
    loop[6] = 'L';
    loop[7] = 'J';
    wr32(&loop[0], 128);
    wr32(&loop[128], 128);
    EXPECT_EQ(cif_parse(loop.data(), (uint32_t)loop.size()), 0);
    wr32(&loop[128], 0x7000);
    EXPECT_EQ(cif_parse(loop.data(), (uint32_t)loop.size()), 0);
    EXPECT_EQ(cif_sep_count, 0);
}

} // namespace
