// Paragraph index: offsets to paragraphs, tags, lengths after edits and
// stepping across the visible blocks of a chain.
#include "model_fixture.h"

namespace {

// An indexed block holds a head, one entry per paragraph and then the text, and offsets count from
// the start of the block, not of the text. An entry's length includes the closing byte 25, so the
// lengths must add up to the text size. The tests look up, step through and edit such blocks, and
// compare them with unindexed blocks, which have no entries and use the type word of the block as
// their tag.
class ParaIndex : public ModelTest {};

// Lengths 3, 5 and 1, so in a block of all three the paragraphs start 0, 3 and 8 bytes into the
// text. P2 is an empty paragraph: just its closing byte.
const Bytes P0{'a', 'b', 25}, P1{'c', 'd', 'e', 'f', 25}, P2{25};

TEST_F(ParaIndex, OffsetToParagraph) {
    MEMHANDLE b = indexed({P0, P1, P2}, {11, 12, 13});
    ASSERT_TRUE(IndexSound(b));
    const uint16_t base = PARAINDEX_BYTES + 3 * PARAENTRY_BYTES; // 50
    struct {
        uint16_t offset;
        int16_t para;
    } cases[] = {
        {0, 0},                                        // inside the head: the first paragraph
        {base, 0},       {base + 2, 0},                // its 25
        {base + 3, 1},   {base + 7, 1}, {base + 8, 2}, // the last paragraph
        {base + 9, 2},                                 // just past the last byte
        {base + 500, 2},                               // far past the end
    };
    // Offsets outside the text are clamped and not refused: those in the head give paragraph 0,
    // those past the end give the last one.
    for (auto &c : cases)
        EXPECT_EQ(para_index_at(b, c.offset), c.para) << c.offset;
    uint16_t s, l;
    // Offset 54 lies in the second paragraph, which covers 53 to 57, so the range is start 53 and
    // length 5.
    EXPECT_NE(para_range_at(b, base + 4, &s, &l), 0);
    EXPECT_EQ(s, base + 3);
    EXPECT_EQ(l, 5);
    para_range(b, 2, &s, &l);
    EXPECT_EQ(s, base + 8);
    EXPECT_EQ(l, 1);

    MEMHANDLE plain = block({'x', 'y', 25}, 77);
    EXPECT_EQ(para_index_at(plain, 1), -1);
    EXPECT_EQ(para_index_at(0, 1), -1);
    // For an unindexed block the result is 0, yet start and length are still filled in with the
    // whole block. Callers can use the range without looking at the result.
    EXPECT_EQ(para_range_at(plain, 1, &s, &l), 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 3);
    // A hidden block is not read as indexed.
    MEMHANDLE hidden = indexed({P0}, {1}, TB_HIDDEN);
    EXPECT_EQ(para_index_at(hidden, 0), -1);
}

// An index outside the entries falls back to the type word of the block, for reading and for
// writing. The same calls therefore work on unindexed blocks, where a paragraph number has no
// meaning.
TEST_F(ParaIndex, TagsOfParagraphs) {
    MEMHANDLE b = indexed({P0, P1}, {11, 12});
    mem_h_set_type(b, 99);
    EXPECT_EQ(para_get_tag(b, 0), 11);
    EXPECT_EQ(para_get_tag(b, 1), 12);
    EXPECT_EQ(para_get_tag(b, 2), 99); // beyond the count: the type word
    EXPECT_EQ(para_get_tag(b, -1), 99);
    para_set_tag_raw(b, 1, 21);
    // The block has two paragraphs, so index 5 writes the type word and turns 99 into 55. The
    // entries stay as they are.
    para_set_tag_raw(b, 5, 55);
    EXPECT_EQ(para_get_tag(b, 1), 21);
    EXPECT_EQ(mem_h_type(b), 55);
    EXPECT_EQ(para_entry(b, 2), nullptr);
    ASSERT_NE(para_entry(b, 0), nullptr);
    EXPECT_EQ(rd(para_entry(b, 0)->flags), 0x0040);

    MEMHANDLE plain = block({'x', 25}, 7);
    EXPECT_EQ(para_get_tag(plain, 0), 7);
    para_set_tag_raw(plain, -1, 8);
    EXPECT_EQ(mem_h_type(plain), 8);
}

// A new tag sets TB_CHANGED only when both the old and the new tag exist, their TAGF_HYPH_SECOND
// flags differ and the two loaded modules differ too. Each case but the first breaks one of these
// conditions.
TEST_F(ParaIndex, SetTagMarksBlockForRehyphenation) {
    tag_list = &tag_lists[TAGLIST_BODY];
    NEARPTR first = ptag_add_copy(0, "First");
    NEARPTR first2 = ptag_add_copy(0, "Other first");
    NEARPTR second = ptag_add_copy(0, "Second");
    TAGREC *r = ptag_copy(second);
    ASSERT_NE(r, nullptr);
    r->flags |= TAGF_HYPH_SECOND;
    ptag_store(second, r);
    struct {
        const char *what;
        NEARPTR from, to;
        int modules_differ;
        bool changed;
    } cases[] = {
        {"other module, two modules loaded", first, second, 1, true},
        {"same module", first, first2, 1, false},
        {"both modules the same", first, second, 0, false},
        {"no tag before", 0, second, 1, false},
        {"no new tag", first, 0, 1, false},
    };
    for (auto &c : cases) {
        // A new block for every case, so that TB_CHANGED set by one case cannot leak into the
        // next.
        MEMHANDLE b = indexed({P0, P1}, {c.from, c.from});
        g_model.hyph_modules_differ = c.modules_differ;
        // The tag is stored in every case, even when it is 0. The conditions decide about the flag
        // alone.
        EXPECT_EQ(para_set_tag(b, 1, c.to), c.to) << c.what;
        EXPECT_EQ(para_get_tag(b, 1), c.to) << c.what;
        EXPECT_EQ((mem_h_flags(b) & TB_CHANGED) != 0, c.changed) << c.what;
    }
}

// The chain mixes indexed, unindexed and hidden blocks, with a hidden one in the middle and one at
// the end.
TEST_F(ParaIndex, SteppingSkipsHiddenBlocks) {
    MEMHANDLE a = indexed({P0, P1, P2}, {1, 2, 3});
    MEMHANDLE h = block({'h', 25}, 4, TB_HIDDEN);
    MEMHANDLE u = block({'u', 25}, 5);
    MEMHANDLE c = indexed({P0, P1}, {6, 7});
    MEMHANDLE h2 = block({'z', 25}, 8, TB_HIDDEN);
    chain({a, h, u, c, h2});
    EXPECT_EQ(txt_next_block(a), u);
    EXPECT_EQ(txt_prev_block(u), a);
    // Only a hidden block follows c, so for the stepping the chain ends here.
    EXPECT_EQ(txt_next_block(c), 0);
    EXPECT_EQ(txt_prev_block(a), 0);

    typedef std::pair<MEMHANDLE, int16_t> Pos;
    std::vector<Pos> forward, backward;
    int16_t n = 0;
    // para_next updates n together with the block. An unindexed block is a single stop with n =
    // -1, and entering an indexed block resets n to 0.
    for (MEMHANDLE b = a; b; b = para_next(b, &n))
        forward.push_back({b, n});
    EXPECT_EQ(forward, (std::vector<Pos>{{a, 0}, {a, 1}, {a, 2}, {u, -1}, {c, 0}, {c, 1}}));
    // Going back has to start at the last paragraph of c. On entering a block from behind,
    // para_prev sets n to its last paragraph, which is 2 for a.
    n = 1;
    for (MEMHANDLE b = c; b; b = para_prev(b, &n))
        backward.push_back({b, n});
    EXPECT_EQ(backward, (std::vector<Pos>{{c, 1}, {c, 0}, {u, -1}, {a, 2}, {a, 1}, {a, 0}}));
}

TEST_F(ParaIndex, CheckOfOutsideIndexes) {
    auto make = [](uint16_t count, uint16_t start, std::vector<uint16_t> lens, Bytes text) {
        // The number of entries comes from lens, not from count, so a case can build a head that
        // disagrees with what follows it. With two entries the text starts at 20 + 2 * 10 = 40.
        Bytes d(PARAINDEX_BYTES + PARAENTRY_BYTES * lens.size(), 0);
        PARAINDEX head{};
        head.count = count;
        head.text_start = start;
        memcpy(d.data(), &head, sizeof head);
        for (size_t i = 0; i < lens.size(); i++) {
            PARAENTRY e{};
            e.length = lens[i];
            memcpy(d.data() + PARAINDEX_BYTES + PARAENTRY_BYTES * i, &e, sizeof e);
        }
        d.insert(d.end(), text.begin(), text.end());
        return d;
    };
    // Two paragraphs of 2 and 3 bytes, which makes the sound block 45 bytes long.
    const Bytes text{'a', 25, 'b', 'c', 25};
    // Each case breaks one rule. A count of 9 would need 20 + 90 = 110 bytes of head and entries.
    // Lengths {3, 2} add up to 5 but put the first end on 'b'. Lengths {0, 5} also add up, yet a
    // paragraph needs at least its closing byte, so this is reported as PIDX_LENGTH_SUM as well.
    struct {
        const char *what;
        Bytes d;
        int result;
    } cases[] = {
        {"sound", make(2, 40, {2, 3}, text), PIDX_OK},
        {"lengths short of the block", make(2, 40, {2, 2}, text), PIDX_LENGTH_SUM},
        {"lengths past the block", make(2, 40, {2, 4}, text), PIDX_LENGTH_SUM},
        {"count larger than the entries", make(9, 40, {2, 3}, text), PIDX_SHORT_HEAD},
        {"text start inside the entries", make(2, 30, {2, 3}, text), PIDX_BAD_START},
        {"text start past the block", make(2, 400, {2, 3}, text), PIDX_BAD_START},
        {"a paragraph not ending in 25", make(2, 40, {3, 2}, text), PIDX_NO_PARA_END},
        {"a paragraph of length 0", make(2, 40, {0, 5}, text), PIDX_LENGTH_SUM},
        {"shorter than the head", Bytes(12, 0), PIDX_SHORT_HEAD},
        {"no paragraphs, nothing behind", make(0, 20, {}, {}), PIDX_OK},
    };
    for (auto &c : cases)
        EXPECT_EQ(pidx_check(c.d.data(), (uint16_t)c.d.size()), c.result) << c.what;
    // A broken count never leads the readers past the block.
    Bytes bad = make(60000, 40, {2, 3}, text);
    // Two entries fit before the text, so the readers must go by that and not by the count of
    // 60000. Offset 60 is past the 45 bytes and gives the last real paragraph, 1.
    EXPECT_EQ(pidx_index_at(bad.data(), (uint16_t)bad.size(), 60), 1);
    EXPECT_EQ(pidx_entry(bad.data(), (uint16_t)bad.size(), 2), nullptr);
}

// The correction is the size difference between the old and the new block, added to the paragraph
// that holds the edit offset.
TEST_F(ParaIndex, LengthAdjustedAfterAnEditCopy) {
    MEMHANDLE old_b = indexed({P0, P1, P2}, {1, 2, 3});
    // The edit inserted "xyz" into the second paragraph of the copy.
    Bytes d = data(old_b);
    // Offset 54, one byte into the second paragraph.
    const uint16_t at = PARAINDEX_BYTES + 3 * PARAENTRY_BYTES + 4;
    d.insert(d.begin() + at, {'x', 'y', 'z'});
    MEMHANDLE new_b = block(d, 0, TB_INDEXED);
    // The copy still has the old entries: lengths adding up to 9 over 12 bytes of text.
    EXPECT_FALSE(IndexSound(new_b));
    para_adjust_length(old_b, new_b, at);
    EXPECT_TRUE(IndexSound(new_b));
    EXPECT_EQ(rd(para_entry(new_b, 1)->length), 8);
    EXPECT_EQ(rd(para_entry(new_b, 0)->length), 3);

    // And back: deleting the three bytes shortens the same paragraph again.
    Bytes e = data(new_b);
    e.erase(e.begin() + at, e.begin() + at + 3);
    MEMHANDLE del_b = block(e, 0, TB_INDEXED);
    // Here the difference is -3, so 8 goes back to 5. The comparison with the first block shows
    // that nothing else in the head or entries was touched.
    para_adjust_length(new_b, del_b, at);
    EXPECT_TRUE(IndexSound(del_b));
    EXPECT_EQ(rd(para_entry(del_b, 1)->length), 5);
    EXPECT_EQ(data(del_b), data(old_b));

    // Unindexed blocks are left alone.
    MEMHANDLE u1 = block({'a', 25}), u2 = block({'a', 'b', 25});
    para_adjust_length(u1, u2, 0);
    EXPECT_EQ(data(u2), (Bytes{'a', 'b', 25}));
}

TEST_F(ParaIndex, EditsThroughTheMemoryManagerKeepTheIndex) {
    MEMHANDLE b = indexed({P0, P1, P2}, {1, 2, 3});
    const uint16_t base = PARAINDEX_BYTES + 3 * PARAENTRY_BYTES;
    const uint8_t word[] = {'w', 'o', 'r', 'd'};
    // The steps work on the same block one after another, so offsets and expected lengths include
    // the earlier edits. In the third step the paragraphs start at 0, 7 and 16. An insert at 16
    // belongs to the paragraph starting there and not to the one ending just before it.
    struct {
        const char *what;
        bool insert;
        uint16_t offset, count;
        std::vector<uint16_t> lengths;
    } steps[] = {
        {"insert into the second paragraph", true, base + 4, 4, {3, 9, 1}},
        {"insert at the start of the first", true, base, 4, {7, 9, 1}},
        {"insert before the last paragraph's 25", true, base + 16, 4, {7, 9, 5}},
        {"delete inside the second paragraph", false, base + 8, 6, {7, 3, 5}},
        {"delete the first paragraph's text", false, base, 6, {1, 3, 5}},
    };
    for (auto &st : steps) {
        ASSERT_EQ(
            st.insert ? mem_h_insert(b, st.offset, word, st.count) : mem_h_delete(b, st.offset, st.count), 1)
            << st.what;
        EXPECT_TRUE(IndexSound(b)) << st.what;
        for (uint16_t i = 0; i < 3; i++)
            EXPECT_EQ(rd(para_entry(b, i)->length), st.lengths[i]) << st.what << ", paragraph " << i;
    }
    // Edits change lengths only; the tag stays with its paragraph.
    EXPECT_EQ(rd(para_entry(b, 2)->tag), 3);
}

// A range is cut down to the paragraph in which it starts, and that paragraph's tag is returned.
TEST_F(ParaIndex, ClipRange) {
    MEMHANDLE b = indexed({P0, P1, P2}, {1, 2, 3}, TB_CHANGED);
    const uint16_t base = PARAINDEX_BYTES + 3 * PARAENTRY_BYTES;
    uint16_t start = base + 4, end = base + 8, flags = 0;
    // The second paragraph covers base + 3 to base + 7. The end is lowered to base + 7, the
    // position of its 25, so the closing byte stays outside the range.
    EXPECT_EQ(para_clip_range(b, &start, &end, &flags), 2);
    EXPECT_EQ(start, base + 4);
    EXPECT_EQ(end, base + 7);
    // TB_CHANGED moves from the block to the caller's flags. The caller now holds the only record
    // of the change and must not drop it.
    EXPECT_TRUE(flags & TB_CHANGED);
    EXPECT_FALSE(mem_h_flags(b) & TB_CHANGED);
    start = 3; // in the head: raised to the paragraph start
    end = base + 1;
    EXPECT_EQ(para_clip_range(b, &start, &end, &flags), 1);
    EXPECT_EQ(start, base);
    EXPECT_EQ(end, base + 1);

    MEMHANDLE u = block({'a', 'b', 25}, 9, TB_CHANGED);
    start = 0;
    end = 40;
    // Without an index there is nothing to clip to: the end stays 40 although the block has 3
    // bytes, and the type word is returned. The flag is still taken off the block.
    EXPECT_EQ(para_clip_range(u, &start, &end, &flags), 9);
    EXPECT_EQ(end, 40);
    EXPECT_FALSE(mem_h_flags(u) & TB_CHANGED);
}

TEST_F(ParaIndex, LockedBlocksAndFreeingChains) {
    MEMHANDLE locked = block({'a', 25}, 0, TB_HEADER_FOOTER_MARK);
    MEMHANDLE open = block({'b', 25});
    // Emptied first, so that the counts below come from these calls alone.
    alert_rec_clear();
    EXPECT_EQ(txt_check_locked(locked), 1);
    EXPECT_EQ(alert_rec_count_number(MSG_TEXT_LOCKED), 1);
    // An unlocked block must add no alert, hence the total stays at 1.
    EXPECT_EQ(txt_check_locked(open), 0);
    EXPECT_EQ(alert_rec_count(), 1);

    MEMHANDLE a = block({'1', 25}), kept = block({'2', 25}, 0, TB_KEPT), c = block({'3', 25});
    chain({a, kept, c});
    // A TB_KEPT block survives without ending the run: c behind it is freed too. A null address is
    // how the test recognises a freed handle.
    txt_free_chain(a);
    EXPECT_EQ(mem_h_addr(a), nullptr);
    EXPECT_EQ(mem_h_addr(c), nullptr);
    EXPECT_EQ(data(kept), (Bytes{'2', 25}));
}

} // namespace
