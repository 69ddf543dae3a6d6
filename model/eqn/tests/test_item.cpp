// Equation items: formatting into the block, in place and grown, and the
// line filler's hook.
#include <gtest/gtest.h>

#include <vector>

#include "eqn/eqn.h"
#include "model/chpfile.h"
#include "model/page.h"
#include "shell/lmmsg.h"
#include "ts_fixture.h"

namespace {

// An equation item with its header in the font given (script settings 0).
Bytes eqn_item(const std::string &src, uint8_t face = 1, uint8_t size = 10, const Bytes &list = {}) {
    // The EQI_ offsets count from the item's kind byte. That byte is not in d, as item() gets it
    // as the 6, so every index here is one less.
    Bytes d(EQI_SOURCE - 1, 0);
    d[EQI_N - 1] = (uint8_t)src.size();
    d[EQI_N] = (uint8_t)(src.size() >> 8);
    d[EQI_FACE - 1] = face;
    d[EQI_SIZE - 1] = size;
    d[EQI_SUB_SIZE - 1] = 7;
    d[EQI_SUP_SIZE - 1] = 7;
    d.insert(d.end(), src.begin(), src.end());
    d.insert(d.end(), list.begin(), list.end());
    return item(6, d);
}

class EqnItem : public TsTest {
  protected:
    void SetUp() override {
        TsTest::SetUp();
        host = EQNITEMHOST{&fonts, 3, area.data(), EQN_NODE_AREA};
    }
    // Font callback: slots 1 to 3 have their own width tables and any other slot takes that of
    // slot 1. Ascent and descent grow with the size, 120 and 40 at 10 points, but the widths do
    // not, so a wider equation in these tests comes from another slot or from the rule's overhang.
    static int select(void *ctx, const TSFONTREQ *req, TSFONT *out) {
        TSFONT f{};
        f.widths = static_cast<WidthTable *>(ctx)->widths[req->slot >= 1 && req->slot <= 3 ? req->slot : 1];
        f.ascent = (uint16_t)(req->size * 12);
        f.descent = (uint16_t)(req->size * 4);
        f.size = req->size;
        f.kern = static_cast<WidthTable *>(ctx)->kern.data();
        f.kern_bytes = (uint16_t) static_cast<WidthTable *>(ctx)->kern.size();
        *out = f;
        return 1;
    }
    TSFONTHOST fonts{&wt, select};
    std::vector<uint8_t> area = std::vector<uint8_t>(EQN_NODE_AREA);
    EQNITEMHOST host{};

    // Asks for the address and size anew on each call, since formatting may resize the block, and
    // returns a copy that outlives the handle.
    Bytes bytes_of(MEMHANDLE h) {
        uint8_t *p = mem_h_addr(h);
        return Bytes(p, p + mem_h_size(h));
    }
};

TEST_F(EqnItem, EmptyEquationIsNotFormatted) {
    Bytes t = txt("a") + eqn_item("") + "b";
    MEMHANDLE h = block(t);
    // The 4 is the offset of the item's kind byte: the 'a', the item's opening byte and two length
    // bytes stand in front of it.
    eqn_compile(h, 4, &host);
    EXPECT_EQ(bytes_of(h), t);
    mem_h_free(h);
}

TEST_F(EqnItem, FirstFormattingGrowsTheBlockTheNextWritesInPlace) {
    Bytes t = txt("a") + eqn_item("x over y") + "b";
    MEMHANDLE h = block(t);
    eqn_compile(h, 4, &host);
    Bytes once = bytes_of(h);
    ASSERT_GT(once.size(), t.size());
    // Nothing else in the block changes length, so the growth is the length of the list.
    uint16_t list = (uint16_t)(once.size() - t.size());
    EXPECT_EQ(rd16(&once[2]), 1 + EQI_SOURCE - 1 + 8 + list) << "L covers header, source and list";
    // The list follows the source directly; 8 is the length of "x over y".
    size_t at = 4 + EQI_SOURCE + 8;
    EXPECT_EQ(once[at], EQD_START);
    EXPECT_EQ(rd16(&once[at + 6]), 8 + 16);
    EXPECT_EQ(once[at + list - 1], EQD_END);
    // The item's closing byte, pushed back whole by the inserted list.
    EXPECT_EQ(once[at + list], 27);
    EXPECT_EQ(once.back(), 'b');
    // The rule is the wider operand, 100, plus 2 a point. The x stands 93 above the baseline and
    // rises 120, which makes 213; the y stands 83 below and falls 40, which makes 123.
    EXPECT_EQ(rd16(&once[4 + EQI_WIDTH]), 120);
    EXPECT_EQ(rd16(&once[4 + EQI_ASCENT]), 213);
    EXPECT_EQ(rd16(&once[4 + EQI_DESCENT]), 123);
    EXPECT_EQ(eqn_check_list(once.data(), (uint16_t)once.size(), 4), 1);
    eqn_compile(h, 4, &host);
    EXPECT_EQ(bytes_of(h), once) << "formatted again in place";
    mem_h_free(h);
}

TEST_F(EqnItem, ListOfAnotherLengthResizesTheItem) {
    // A stale list that is too short, and one too long: the new list takes
    // its own length and the text behind the item stays whole.
    Bytes fresh;
    {
        MEMHANDLE h = block(txt("a") + eqn_item("a sub i") + "bc");
        eqn_compile(h, 4, &host);
        fresh = bytes_of(h);
        mem_h_free(h);
    }
    Bytes stale_short{EQD_START, 0, 0, 0, 0, 0, 0, 0, EQD_END};
    Bytes stale_long = stale_short;
    // Marks are records of one byte, so 60 of them in front of the end record give a list of 69
    // bytes that can still be walked.
    stale_long.insert(stale_long.end() - 1, 60, EQD_MARK);
    for (const Bytes &stale : {stale_short, stale_long}) {
        MEMHANDLE h = block(txt("a") + eqn_item("a sub i", 1, 10, stale) + "bc");
        eqn_compile(h, 4, &host);
        EXPECT_EQ(bytes_of(h), fresh) << stale.size();
        mem_h_free(h);
    }
}

// The positions a chapter keeps in a text (where a file's flow goes on,
// where frames and pages start and end) follow the text when formatting
// grows or shrinks the item's block; a base frame shared by two pages moves
// once.
TEST_F(EqnItem, FlowPositionsBehindTheItemMoveWithTheText) {
    Bytes t = txt("a") + eqn_item("x over y") + "bcdef";
    MEMHANDLE h = block(t);
    MEMHANDLE other = block(txt("xyz"));
    // One position where the item opens, which must stay, and one at the 'd' of "bcdef", which
    // must move.
    const uint16_t before = 1, behind = (uint16_t)(t.size() - 3);
    NEARPTR entry = chp_file_new(CHPK_TEXT, 0);
    ASSERT_NE(entry, 0);
    chp_file_desc(entry)->flow_block = h;
    chp_file_desc(entry)->flow_offset = behind;
    NEARPTR base = pool_take_box(), side = pool_take_box();
    ASSERT_TRUE(base && side);
    frame_init_empty(base);
    frame_init_empty(side);
    frame_host(base)->text = h;
    frame_attr(base)->text_start = before;
    frame_attr(base)->end_block = h;
    frame_attr(base)->text_end = behind;
    frame_host(side)->text = other;
    // The same number as the moving positions but in another block, so a shift that compared
    // offsets without the block would show here.
    frame_attr(side)->text_start = behind;
    NEARPTR p1 = ed_insert_page_rec(0, 0), p2 = ed_insert_page_rec(p1, 0);
    ASSERT_TRUE(p1 && p2);
    // Both pages lead to the same frame; a walk that shifted it once for each page would move
    // text_end by twice the growth.
    page_host(p1)->page_frame = base;
    page_host(p2)->page_frame = base;
    page_add_frame(p2, side);
    *page_data(p1) = PAGEDATA{};
    *page_data(p2) = PAGEDATA{};
    page_data(p1)->start_block = h;
    page_data(p1)->start_offset = before;
    page_data(p1)->end_block = h;
    page_data(p1)->end_offset = behind;
    page_data(p2)->carry_block = h;
    page_data(p2)->carry_offset = behind;
    eqn_compile(h, 4, &host);
    // Signed, so that a block that shrank would fail the assertion below and not wrap to a large
    // growth.
    int32_t grown = (int32_t)mem_h_size(h) - (int32_t)t.size();
    ASSERT_GT(grown, 0);
    uint16_t moved = (uint16_t)(behind + grown);
    EXPECT_EQ(chp_file_desc(entry)->flow_offset, moved);
    EXPECT_EQ(frame_attr(base)->text_start, before) << "in front of the item";
    EXPECT_EQ(frame_attr(base)->text_end, moved) << "once, though two pages share the frame";
    EXPECT_EQ(frame_attr(side)->text_start, behind) << "another block";
    EXPECT_EQ(page_data(p1)->start_offset, before);
    EXPECT_EQ(page_data(p1)->end_offset, moved);
    EXPECT_EQ(page_data(p2)->carry_offset, moved);
    // Every kept position still points at the same character.
    EXPECT_EQ(mem_h_addr(h)[moved], 'd');
    // A stale list longer than the new one: the positions come back.
    Bytes stale{EQD_START, 0, 0, 0, 0, 0, 0, 0, EQD_END};
    // Makes a list of 209 bytes, so this time the block has to shrink.
    stale.insert(stale.end() - 1, 200, EQD_MARK);
    Bytes t2 = txt("a") + eqn_item("x over y", 1, 10, stale) + "bcdef";
    MEMHANDLE h2 = block(t2);
    uint16_t behind2 = (uint16_t)(t2.size() - 3);
    // The same chapter entry now follows the second block, so its offset must be set for that
    // text.
    chp_file_desc(entry)->flow_block = h2;
    chp_file_desc(entry)->flow_offset = behind2;
    eqn_compile(h2, 4, &host);
    int32_t shrunk = (int32_t)t2.size() - (int32_t)mem_h_size(h2);
    ASSERT_GT(shrunk, 0);
    EXPECT_EQ(chp_file_desc(entry)->flow_offset, behind2 - shrunk);
    EXPECT_EQ(mem_h_addr(h2)[behind2 - shrunk], 'd');
    // A position inside a removed stretch goes to its start.
    chp_file_desc(entry)->flow_offset = 10;
    // The 12 is the first offset behind the change and -4 takes out 8 to 11. Position 10 lies in
    // that stretch and lands on 12 - 4 = 8; adding the shift would give 6, in front of the
    // stretch.
    flow_shift_positions(h2, 12, -4);
    EXPECT_EQ(chp_file_desc(entry)->flow_offset, 8);
    mem_h_free(h);
    mem_h_free(h2);
    mem_h_free(other);
}

TEST_F(EqnItem, UnparsableOrOversizedLeavesTheItemAlone) {
    struct Case {
        Bytes text;
    } cases[] = {{txt("a") + eqn_item("  {} ") + "b"}, {txt("a") + eqn_item("x") + Bytes(16000, 'b')}};
    // The first source has nothing to lay out. The second would format by itself, but 16000 bytes
    // follow it in the block. Either way the block must stay the same byte for byte.
    for (const Case &c : cases) {
        MEMHANDLE h = block(c.text);
        ASSERT_NE(h, 0);
        eqn_compile(h, 4, &host);
        EXPECT_EQ(bytes_of(h), c.text);
        mem_h_free(h);
    }
}

TEST_F(EqnItem, DrawListCheckRejectsBadRecords) {
    MEMHANDLE h = block(txt("a") + eqn_item("abcd over y") + "b");
    eqn_compile(h, 4, &host);
    Bytes good = bytes_of(h);
    mem_h_free(h);
    ASSERT_EQ(eqn_check_list(good.data(), (uint16_t)good.size(), 4), 1);
    size_t list = 4 + EQI_SOURCE + 11;
    // The list's header takes 8 bytes and the move 5. "abcd" has four letters, enough to be read
    // from the source, while a shorter word would be copied into the list.
    ASSERT_EQ(good[list + 8 + 5], EQD_SRC_RUN) << "a move, then the run read from the source";
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"no start", list, 0x00},
        {"unknown record", list + 8, 0x85},
        {"run back past the source", list + 8 + 5 + 9, 200},
        {"run count past its back distance", list + 8 + 5 + 1, 100},
        {"end missing", good.size() - 3, 0x7F},
    };
    // Each case spoils one byte of a fresh copy. The run starts the 11-byte source, so its
    // distance back is 11: a distance of 200 leaves the source and a count of 100 runs past its
    // end. The end record is third from last, before the closing byte and the 'b'; 0x7F there
    // announces 127 characters that the block does not have.
    for (const Case &c : cases) {
        Bytes b = good;
        b[c.at] = c.value;
        EXPECT_EQ(eqn_check_list(b.data(), (uint16_t)b.size(), 4), 0) << c.what;
    }
}

int formats = 0;
// Passes the call on after counting, so the item really is formatted and its new width can be
// checked.
void counting_hook(void *ctx, MEMHANDLE block, uint16_t item) {
    formats++;
    eqn_item_hook(ctx, block, item);
}

TEST_F(EqnItem, LineFillerFormatsOnlyWhenTheFontChanged) {
    TSITEMHOST items{&host, nullptr, counting_hook, nullptr, nullptr};
    ts_set_item_host(&items);
    // Equal to the script sizes eqn_item writes, which leaves the point size as the difference
    // between the two cases.
    tag.sub_size = 7;
    tag.sup_size = 7;
    // The item's header against the tag's font (slot 1, 10 points): a stored
    // state that matches is used as it stands, another size formats anew.
    struct Case {
        uint8_t size;
        int formats;
        // A width of 0 is what eqn_item left in the header, so it proves the stored state was
        // used. Formatting at the tag's 10 points gives 100 + 20 = 120; at the item's own 12 it
        // would be 124.
        int16_t width;
    } cases[] = {{10, 0, 0}, {12, 1, 120}};
    for (const Case &c : cases) {
        formats = 0;
        LineView l = line(txt("a") + eqn_item("x over y", 1, c.size) + "b", 3000);
        EXPECT_EQ(formats, c.formats) << (int)c.size;
        ASSERT_EQ(l.runs.size(), 3u) << show(l);
        EXPECT_EQ(l.runs[1].width, c.width) << (int)c.size;
        EXPECT_EQ(l.runs[2].text, "b");
    }
}

} // namespace

namespace {

TEST_F(EqnItem, ParagraphFormatsEachEquationInTheFontInForce) {
    // The second equation stands after an attribute record of 20 points.
    Bytes t = eqn_item("x") + txt("a") + attr(2, 20) + eqn_item("x") + txt("b") + Bytes{25} + eqn_item("y");
    MEMHANDLE h = block(t);
    EQNPARAFONT tf{{1, 10, 0, 0, 0, 0}, 7, 7, -50, 30};
    // Offset 0 is the start of the paragraph. The font record given is the one in force there, and
    // the attribute record on the way changes it for the second equation.
    EXPECT_EQ(eqn_format_para(h, 0, &tf, &host), 2) << "the equation after the paragraph's end is left";
    Bytes b = bytes_of(h);
    // Each first equation's list: the header, one run of one character, the end.
    ASSERT_EQ(b.size(), t.size() + 2 * (8 + 9 + 1));
    EXPECT_EQ(b[3 + EQI_SIZE], 10);
    EXPECT_EQ(rd16(&b[3 + EQI_WIDTH]), 100);
    // The length word plus 4 spans the first item: opening byte, two length bytes, contents and
    // closing byte. Then come 1 for the 'a', 9 for the attribute record and 3 to reach the next
    // kind byte.
    size_t second = rd16(&b[1]) + 4 + 1 + 9 + 3; // past the first item, "a" and the record
    ASSERT_EQ(b[second], 6);
    EXPECT_EQ(b[second + EQI_FACE], 2);
    EXPECT_EQ(b[second + EQI_SIZE], 20);
    EXPECT_EQ(rd16(&b[second + EQI_WIDTH]), 200) << "slot 2 is twice as wide";
    // The script settings come from tf unchanged, although the attribute record doubled the size.
    EXPECT_EQ(b[second + EQI_SUP_SIZE], 7);
    EXPECT_EQ((int16_t)rd16(&b[second + EQI_SUP_SHIFT]), -50);
    EXPECT_EQ(b.back(), 27);
    mem_h_free(h);
}

} // namespace

namespace {

TEST_F(EqnItem, LettersOfAWordAreKernedUnlessTheFontChangesBetween) {
    wt.pair('A', 'V', -30);
    // The font callback hands out the kerning table as it stands, so the pair must be entered and
    // sealed before anything is formatted.
    wt.seal();
    struct Case {
        const char *src;
        // Letters are 100 wide. AV loses 30; AVAV loses 60, as the pair V, A has no entry. A space
        // or a plus sign between the letters keeps the pair from applying.
        int16_t width;
    } cases[] = {{"AV", 170}, {"A V", 200}, {"AVAV", 100 * 4 - 60}, {"A+V", 300}};
    for (const Case &c : cases) {
        MEMHANDLE h = block(txt("a") + eqn_item(c.src) + "b");
        eqn_compile(h, 4, &host);
        EXPECT_EQ((int16_t)rd16(mem_h_addr(h) + 4 + EQI_WIDTH), c.width) << c.src;
        mem_h_free(h);
    }
}

} // namespace

namespace {

int runs_drawn = 0;
void count_text(void *, int32_t, int32_t, int, const EQNGLYPHS *, const uint8_t *, int, int32_t) {
    runs_drawn++;
}
// Takes the fraction's rule without counting it, so the 2 runs expected below are the x and the y.
void no_rect(void *, int32_t, int32_t, int32_t, int32_t, uint8_t) {}

TEST_F(EqnItem, UnsoundListArrivingWithTextIsFormattedAfresh) {
    Bytes junk{EQD_START, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x82};
    struct Case {
        Bytes list;
        // An unsound list is rebuilt before drawing, but an item with no list at all is not
        // formatted here: nothing is drawn and the result is 0.
        int drawn, runs;
    } cases[] = {{junk, 1, 2}, {{}, 0, 0}};
    for (const Case &c : cases) {
        MEMHANDLE h = block(txt("a") + eqn_item("x over y", 1, 10, c.list) + "b");
        EQNOUT out{nullptr, count_text, no_rect};
        runs_drawn = 0;
        EXPECT_EQ(eqn_draw_item(h, 4, &host, 0, 0, &out), c.drawn) << c.list.size();
        EXPECT_EQ(runs_drawn, c.runs);
        if (c.drawn) {
            // The junk must have been replaced in the block itself, not just passed over while
            // drawing.
            EXPECT_EQ(eqn_check_list(mem_h_addr(h), mem_h_size(h), 4), 1);
        }
        mem_h_free(h);
    }
}

} // namespace
