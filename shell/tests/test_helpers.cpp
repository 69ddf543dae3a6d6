// Low-level helpers: decimal fields, scaled multiplication, characters,
// rectangles, file names, the near heap, lists and the bit array.
#include "mem_fixture.h"

#include <cstring>
#include <string>

namespace {

TEST(Helpers, FourDigitFields) {
    struct {
        int16_t v;
        const char *text;
    } to_text[] = {{7, "0007"}, {-5, "0000"}, {150, "0150"}, {0, "0000"}, {9999, "9999"}, {1234, "1234"}};
    for (const auto &c : to_text) {
        char out[5];
        int_to_dec4(c.v, out);
        EXPECT_STREQ(out, c.text) << c.v;
    }
    // Places count from the left, so a short text is scaled up: "15" gives 1500. Blanks and
    // letters stand for a 0 in their place, as in "1a2b" giving 1020.
    struct {
        const char *text;
        int16_t v;
    } to_int[] = {{"0150", 150}, {"15", 1500}, {"  15", 15}, {"9999", 9999}, {"1a2b", 1020}, {"", 0}};
    for (const auto &c : to_int)
        EXPECT_EQ(dec4_to_int(c.text), c.v) << c.text;
}

// util_muldiv16 and util_muldiv32 cut towards zero, so -21 / 2 gives -10. util_muldiv_fround goes
// to the nearest whole number with halves away from zero, so the same input gives -11. A divisor
// of 0 answers 0 in the 16-bit form.
TEST(Helpers, ScaledMultiplication) {
    struct {
        int16_t a;
        uint16_t b, c;
        int16_t r;
    } m16[] = {{-7, 3, 2, -10},       {7, 3, 2, 10},           {-1, 1, 2, 0},
               {1200, 300, 72, 5000}, {-1200, 300, 72, -5000}, {5, 7, 0, 0}};
    for (const auto &c : m16)
        EXPECT_EQ(util_muldiv16(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
    // 100000 * 30000 is 3000000000, above the 32-bit signed range, so a product kept in 32 bits
    // would give a wrong quotient.
    struct {
        int32_t a, b, c, r;
    } m32[] = {{-7, 3, 2, -10}, {100000, 30000, 7, 428571428}, {-100000, 30000, 7, -428571428}};
    for (const auto &c : m32)
        EXPECT_EQ(util_muldiv32(c.a, c.b, c.c), c.r);
    struct {
        int32_t a, b, c, r;
    } mf[] = {{-7, 3, 2, -11}, {7, 3, 2, 11}, {1, 1, 3, 0}, {2, 1, 3, 1}, {-2, 1, 3, -1}};
    for (const auto &c : mf)
        EXPECT_EQ(util_muldiv_fround(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(util_sign(-3), -1);
    EXPECT_EQ(util_abs(-3), 3);
    EXPECT_EQ(util_min(-3, 2), -3);
    EXPECT_EQ(util_max(-3, 2), 2);
}

TEST(Helpers, CasePairsOfTheCharacterSet) {
    for (int i = 0; i < CASE_PAIRS; i++) {
        uint8_t lo = g_case_pairs[i][0], up = g_case_pairs[i][1];
        EXPECT_EQ(util_toupper(lo), up) << std::hex << (int)lo;
        EXPECT_EQ(util_tolower(up), lo) << std::hex << (int)up;
        EXPECT_TRUE(util_is_upper(up));
    }
    // 0xA6 is classed as lower case but has no partner, so both conversions leave it alone; 0x84
    // and 0x8E are partners.
    struct {
        uint8_t c, upper, lower;
    } cases[] = {{0x84, 0x8E, 0x84}, {0xA6, 0xA6, 0xA6}, {0xA7, 0xA7, 0xA7}, {'a', 'A', 'a'},
                 {'Z', 'Z', 'z'},    {'5', '5', '5'},    {0xFF, 0xFF, 0xFF}, {0x8E, 0x8E, 0x84}};
    for (const auto &c : cases) {
        EXPECT_EQ(util_toupper(c.c), c.upper) << std::hex << (int)c.c;
        EXPECT_EQ(util_tolower(c.c), c.lower) << std::hex << (int)c.c;
    }
    EXPECT_TRUE(g_char_class[0xA6] & CC_LOWER);
    // The literals are split because b and c are hex digits and would otherwise be read as part of
    // the \x escape.
    EXPECT_EQ(util_stricmp("\x84"
                           "bc",
                           "\x8E"
                           "BC"),
              0);
    EXPECT_LT(util_strcmp("abc", "abd"), 0);
}

TEST(Helpers, Rectangles) {
    struct {
        RECT16 a, b, want;
    } unions[] = {
        {{0, 0, 0, 0}, {10, 10, 5, 5}, {10, 10, 5, 5}}, // empty a leaves b
        {{10, 10, 5, 5}, {0, 0, 0, 0}, {10, 10, 5, 5}}, // empty b becomes a
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{-5, 20, 5, 1}, {0, 0, 1, 1}, {-5, 0, 6, 21}},
    };
    for (const auto &c : unions) {
        // rect_union writes its result over the second rectangle, so a copy is passed. In the last
        // case x runs from -5 to 1 and y from 0 to 21, hence 6 by 21.
        RECT16 b = c.b;
        rect_union(&c.a, &b);
        EXPECT_EQ(memcmp(&b, &c.want, sizeof b), 0) << b.x << "," << b.y << "," << b.w << "," << b.h;
    }
    RECT16 a{0, 0, 10, 10}, b{5, 5, 10, 10};
    EXPECT_TRUE(rect_overlap(&a, &b));
    EXPECT_TRUE(rect_intersect(&a, &b));
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.w, 5);
    RECT16 c{20, 0, 5, 5};
    RECT16 d = a;
    EXPECT_FALSE(rect_intersect(&c, &d));
    EXPECT_LE(d.w, 0);
    // A negative size reaches back from the corner, and the corner counts as inside: x from 6 to
    // 10 is in here, 5 and 11 are out.
    RECT16 neg{10, 10, -3, -3};
    struct {
        int16_t x, y;
        int in;
    } pts[] = {{10, 10, 1}, {6, 6, 1}, {5, 6, 0}, {11, 10, 0}};
    for (const auto &p : pts)
        EXPECT_EQ(rect_contains(p.x, p.y, &neg), p.in) << p.x << "," << p.y;
    RECT16 e{0, 0, 10, 10};
    EXPECT_TRUE(rect_contains(0, 9, &e));
    EXPECT_FALSE(rect_contains(0, 10, &e));
    int16_t corners[4];
    rect_to_corners(&e, corners);
    EXPECT_EQ(corners[2], 9);
}

TEST(Helpers, FileNames) {
    // The part begins after the last backslash or colon. A path with neither answers an empty
    // string, not the whole name.
    struct {
        const char *path;
        const char *part;
    } parts[] = {{"C:\\DOCS\\CHAP1.CHP", "CHAP1.CHP"},
                 {"C:CHAP1.CHP", "CHAP1.CHP"},
                 {"CHAP1.CHP", ""},
                 {"C:\\DOCS\\", ""}};
    for (const auto &c : parts) {
        const char *p = path_name_part(c.path);
        EXPECT_STREQ(p, c.part) << c.path;
    }
    const char *bare = "NAME";
    EXPECT_EQ(path_name_part(bare), bare + 4) << "a bare name answers its terminating zero";
    // With merge set, a digit in the old extension stays and the other places come from the new
    // one, so "1" and "GEM" give "1EM". Without it the extension is replaced whole. A point in a
    // folder name does not count, and a source with no extension removes the old one.
    struct {
        const char *name, *other;
        int merge;
        const char *want;
    } exts[] = {
        {"C:\\P\\PIC.G01", "X.GEM", 1, "C:\\P\\PIC.G01"},
        {"PIC.TXT", "X.GEM", 1, "PIC.GEM"},
        {"PIC", "X.GEM", 1, "PIC.GEM"},
        {"PIC.G01", "X.GEM", 0, "PIC.GEM"},
        {"PIC.1", "X.GEM", 1, "PIC.1EM"},
        {"PIC.TXT", "X.IMG", 1, "PIC.IMG"},
        {"DIR.X\\PIC", "Y.CHP", 0, "DIR.X\\PIC.CHP"},
        {"PIC.TXT", "NOEXT", 0, "PIC"},
    };
    for (const auto &c : exts) {
        char buf[64];
        strcpy(buf, c.name);
        path_take_ext(buf, sizeof buf, c.other, c.merge);
        EXPECT_STREQ(buf, c.want) << c.name << " + " << c.other;
    }
    char out[64];
    path_copy_force_ext(out, sizeof out, "C:\\A\\B.TXT", "Z.CHP");
    EXPECT_STREQ(out, "C:\\A\\B.CHP");
    // Only a name without a point takes the extension of the default; a point at the end asks for
    // no extension and is itself dropped.
    struct {
        const char *path, *name, *def, *want;
    } names[] = {
        {"C:\\A\\OLD.CHP", "NEW", "*.CHP", "C:\\A\\NEW.CHP"},
        {"C:\\A\\OLD.CHP", "NEW.", "*.CHP", "C:\\A\\NEW"},
        {"C:\\A\\OLD.CHP", "NEW.STY", "*.CHP", "C:\\A\\NEW.STY"},
    };
    for (const auto &c : names) {
        char buf[64];
        strcpy(buf, c.path);
        path_set_name(buf, sizeof buf, c.name, c.def);
        EXPECT_STREQ(buf, c.want) << c.name;
    }
}

TEST(Helpers, FieldsAndSubstitution) {
    char out[32];
    int left = -1;
    EXPECT_EQ(util_pick_field(out, sizeof out, "Body Text|Normal|Bold", 1, &left), 6);
    EXPECT_STREQ(out, "Normal");
    EXPECT_EQ(left, 0);
    // Field 4 lies past the end of "a|b": its one separator uses up one of the four steps, which
    // leaves 3.
    EXPECT_EQ(util_pick_field(out, sizeof out, "a|b", 4, &left), 0);
    EXPECT_EQ(left, 3) << "fields still to skip";
    EXPECT_STREQ(out, "");
    util_subst_s("Error %s at %d%%", out, sizeof out, "17");
    EXPECT_STREQ(out, "Error 17 at %d%%");
    util_subst_s("%s and %s", out, 8, "abcdefgh");
    EXPECT_STREQ(out, "abcdefg") << "bounded by the output size";
    // The step up comes 4 above a multiple of 16, so 3 gives 0 and 4 gives 16. Negative values
    // follow the same grid: -13 is 3 above -16 and falls back to it.
    struct {
        int16_t v, r;
    } r16[] = {{0, 0}, {3, 0}, {4, 16}, {19, 16}, {20, 32}, {-1, 0}, {-13, -16}};
    for (const auto &c : r16)
        EXPECT_EQ(util_round16(c.v), c.r) << c.v;
    char s[16];
    char *end = util_strcpy_end(s, "ab");
    EXPECT_EQ(end, s + 3);
    end = util_strcat_end(s, "cd");
    EXPECT_EQ(end, s + 5);
    EXPECT_STREQ(s, "abcd");
}

TEST(Helpers, FarMemoryAccessIsChecked) {
    near_heap_init();
    NEARPTR n = near_block_get(64);
    FARPTR f = near_far(n);
    far_pokew(f, 0x1234);
    far_pokel(f + 2, 0xA1B2C3D4u);
    EXPECT_EQ(far_peekw(f), 0x1234);
    EXPECT_EQ(far_peekb(f + 2), 0xD4);
    EXPECT_EQ(far_peekl(f + 2), 0xA1B2C3D4u);
    far_strncpy(f, near_far(n), 0);
    // The arena holds 1 at offset 0 after near_heap_init, so the 0 comes from the access check. A
    // 4-byte access at 65534 would need offsets up to 65537.
    EXPECT_EQ(far_peekb(FAR_MAKE(SEL_NEAR, 0)), 0) << "the null reference reads 0";
    EXPECT_EQ(far_peekl(FAR_MAKE(SEL_NEAR, 65534)), 0u) << "a read past the region reads 0";
    far_pokel(FAR_MAKE(SEL_NEAR, 65534), 1); // ignored
    EXPECT_EQ(far_peekb(FAR_MAKE(300, 0)), 0) << "an unknown selector";
    memcpy(near_host(n, 8), "abc\0xyz", 8);
    EXPECT_EQ(far_strlen(f), 3);
    char out[8];
    EXPECT_EQ(far_str_upper_copy(out, f), 3);
    EXPECT_STREQ(out, "ABC");
    // The source still has xyz behind its zero, and none of it may reach the copy.
    far_strncpy(f + 16, f, 6);
    EXPECT_EQ(memcmp(near_host((NEARPTR)(n + 16), 6), "abc\0\0\0", 6), 0) << "padded with zeros";
    uint16_t words[8];
    EXPECT_EQ(far_str_to_words(words, f), 3);
    EXPECT_EQ(words[2], 'c');
    uint16_t mask;
    // Bits count from the top of each 16-bit word: 17 is bit 1 of word 1, and 0x8000 shifted right
    // by 1 is 0x4000.
    uint16_t *w = bits_locate(17, &mask);
    EXPECT_EQ(mask, 0x4000);
    EXPECT_EQ(w, &g_bits[1]);
    *w |= mask;
    EXPECT_TRUE(bits_test(17));
    EXPECT_FALSE(bits_test(16));
}

class NearHeap : public ShellMem {
  protected:
    void SetUp() override { up(MEMSETUP{}); }
};

TEST_F(NearHeap, BlocksAreCutFromTheEndAndMergeBack) {
    NEARPTR first = near_free_first();
    uint32_t total = near_free_total();
    NEARPTR a = near_block_get(100);
    NEARPTR b = near_block_get(100);
    EXPECT_EQ(a, NEAR_HEAP_BYTES - 100);
    EXPECT_EQ(b, a - 100);
    EXPECT_EQ(near_free_total(), total - 200);
    // Once returned, a is a free block of exactly 100 bytes, kept apart from the large one by b.
    // The search finds it although the large block comes first in the list.
    near_block_put(a, 100);
    EXPECT_EQ(near_block_get(100), a) << "an exact fit is taken whole";
    near_block_put(a, 100);
    near_block_put(b, 100);
    EXPECT_EQ(near_free_total(), total);
    EXPECT_EQ(near_free_first(), first);
    EXPECT_EQ(near_host(first, 6) ? rd16(near_host(first, 6) + 4) : 0, total) << "merged into one block";
}

TEST_F(NearHeap, LowMemoryWarningsAndRecordPools) {
    // Take most of the heap, leaving about 800 bytes.
    NEARPTR big = near_block_get((uint16_t)(near_free_total() - 800));
    ASSERT_NE(big, 0);
    NEARPTR r = near_block_get(10);
    EXPECT_NE(r, 0);
    EXPECT_EQ(alert_rec_count_number(1199), 1) << "low-memory warning";
    // The countdown is at most 4, so six requests run through it and the warning is tried again.
    // Only the once-shown mask keeps the count at 1.
    for (int i = 0; i < 6; i++)
        near_block_get(10);
    EXPECT_EQ(alert_rec_count_number(1199), 1) << "shown once";
    while (near_block_get(40)) {
    }
    EXPECT_EQ(alert_rec_count_number(1200), 0) << "the once-shown mask holds both";
    EXPECT_EQ(pool_take_c(), 0);
    // The check also clears the once-shown mask, without which the out-of-records alert would stay
    // hidden.
    app_zero_stomp_check();
    EXPECT_EQ(pool_take_c(), 0);
    EXPECT_EQ(alert_rec_count_number(1200), 1) << "out of records once the mask was cleared";
}

TEST_F(NearHeap, ListsOfNearRecords) {
    NEARPTR head = near_block_get(2);
    NEARPTR r[4];
    for (NEARPTR &x : r)
        x = near_block_get(8);
    list_push(head, r[0]);
    list_push(head, r[1]);
    EXPECT_EQ(rd16(near_host(head, 2)), r[1]);
    EXPECT_EQ(list_last(r[1]), r[0]);
    // r[2] and r[3] are linked by hand. Pushing the pair leaves the order r[2], r[3], r[1], r[0].
    wr16(near_host(r[2], 2), r[3]);
    list_push_chain(head, r[2]);
    EXPECT_EQ(rd16(near_host(head, 2)), r[2]);
    EXPECT_EQ(rd16(near_host(r[3], 2)), r[1]);
    EXPECT_TRUE(list_contains(head, r[0]));
    EXPECT_EQ(list_pop(head), r[2]);
    EXPECT_FALSE(list_contains(head, r[2]));
    // A doubly linked list: the first record's previous is the head word.
    NEARPTR dh = near_block_get(4);
    NEARPTR p = near_block_get(8), q = near_block_get(8);
    dlist_insert_after(dh, p);
    dlist_insert_after(p, q);
    EXPECT_EQ(rd16(near_host(p, 4) + 2), dh);
    EXPECT_EQ(rd16(near_host(q, 4) + 2), p);
    dlist_unlink(dh, p);
    EXPECT_EQ(rd16(near_host(dh, 2)), q);
    EXPECT_EQ(rd16(near_host(q, 4) + 2), dh);
    dlist_unlink(dh, p); // not in the list: nothing happens
    EXPECT_EQ(rd16(near_host(dh, 2)), q);
    NEARPTR pool = near_block_get(2);
    wr16(near_host(p, 8), 0xFFFF);
    list_push(pool, p);
    EXPECT_EQ(pool_get(pool, 8), p);
    EXPECT_EQ(rd16(near_host(p, 8)), 0) << "a record is zeroed";
}

TEST_F(NearHeap, NullAreaCheck) {
    g_shell_flags.program_flags |= PFLAG_NULL_AREA_CHECK;
    app_zero_stomp_check();
    EXPECT_EQ(alerts_shown(), 0) << "no false report after start-up";
    // One changed byte in the null area is enough for a report. The check then writes the 1 back,
    // so the next call stays silent.
    near_arena()[3] = 0;
    app_zero_stomp_check();
    ASSERT_EQ(alert_rec_count_number(62), 1);
    EXPECT_NE(std::string(alert_rec_get(0)->text).find("Zero Stomp"), std::string::npos);
    EXPECT_EQ(near_arena()[3], 1);
    app_zero_stomp_check();
    EXPECT_EQ(alert_rec_count_number(62), 1);
}

TEST_F(NearHeap, TagAttributeCache) {
    ASSERT_TRUE(mru_init());
    NEARPTR tags[12];
    FARPTR recs[12];
    for (int i = 0; i < 12; i++) {
        tags[i] = near_block_get(16);
        // The field inside the tag node owns the far block, so the heap can correct it when the
        // block moves.
        FARPTR owner = near_far((NEARPTR)(tags[i] + TAGNODE_RECORD_OFFSET));
        recs[i] = mem_far_calloc(owner, 234);
        far_pokeb(recs[i], (uint8_t)('A' + i));
    }
    uint8_t *c0 = mru_find(tags[0]);
    ASSERT_NE(c0, nullptr);
    EXPECT_EQ(c0[0], 'A');
    // This change goes only into the cached copy and not to the tag, so it is lost when the copy
    // is replaced.
    c0[1] = 'x';
    EXPECT_EQ(mru_find(tags[0]), c0) << "a hit answers the same copy";
    EXPECT_EQ(mru_find(tags[0])[1], 'x');
    for (int i = 1; i < 11; i++)
        mru_find(tags[i]);
    // Eleven tags in ten records: the least recently used (tag 0) went.
    uint8_t *again = mru_find(tags[0]);
    EXPECT_EQ(again[0], 'A');
    EXPECT_EQ(again[1], 0) << "refilled from the tag";
    mru_set_fkey(tags[2], 5);
    EXPECT_EQ(far_peekb(recs[2] + MRU_FKEY_OFFSET), 5) << "written back to the tag";
    far_pokeb(recs[3] + MRU_FKEY_OFFSET, 255);
    mru_find(tags[5]);
    // Tags 4 to 10 are hits and become newer than tag 3, so tag 11 takes its record.
    for (int i = 4; i < 12; i++)
        mru_find(tags[i]); // push tag 3 out so its copy is read again
    mru_set_fkey(tags[3], 5);
    EXPECT_EQ(far_peekb(recs[3] + MRU_FKEY_OFFSET), 0xF5) << "a generated tag keeps its high bits";
    // A key of 0 brings back the full 255, not 0xF0.
    mru_set_fkey(tags[3], 0);
    EXPECT_EQ(far_peekb(recs[3] + MRU_FKEY_OFFSET), 255);
}

} // namespace
