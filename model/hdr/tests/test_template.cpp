// The template expander: fields, codes, rooms, tagged paragraphs, the
// clock and cross-reference items.
#include <cstring>

#include "hdr_fixture.h"
#include "shell/lmutil.h"

namespace {

// One row of the expansion table. The wanted result is a Bytes and not a C string, since
// expansions hold control bytes such as 13 and 17 to 20.
struct Case {
    const char *tmpl;
    int brackets;
    Bytes want;
};

} // namespace

TEST_F(HdrTest, TemplateFieldsAndCodesExpandAsTheTableSays) {
    Bytes neutral(txt_neutral_attr, txt_neutral_attr + ATTRREC_BYTES);
    const Case cases[] = {
        {"plain text", 1, B("plain text")},
        {"[P#] as text", 0, B("[P#] as text")},
        {"a<B>b", 1, B("a") + attr(0x0702) + B("b")},
        {"<BI>", 1, attr(0x0706)},
        {"<L>", 1, attr(0x0000)},
        {"<M>", 1, attr(0x0401)},
        {"<E>", 1, attr(0x0003)},
        {"<W3>", 1, attr(0x0302)},
        {"<W7>", 1, attr(0x0701)},
        {"<U><D>x", 1, attr(0x0009) + neutral + B("x")},
        {"<IU>", 1, attr(0x000D)},
        {"<O>", 1, attr(0x2001)},
        {"<P12C3>", 1, attr(ATTR_STYLE_TAG, 255, 12, 3)},
        {"<P.>", 1, attr(ATTR_STYLE_TAG, 255, 255)},
        {"<F7>", 1, attr(ATTR_STYLE_TAG, 7)},
        {"<R>", 1, Bytes{13}},
        {"<|+~_>", 1, Bytes{20, 19, 18, 17}},
        {"<65>", 1, B("A")},
        {"<24><25><26><27><0>", 1, Bytes{}},
        {"<Q>", 1, B("<Q>")},
        {"<BQ>", 1, B("<BQ>")},
        {"a<B", 1, B("a<B")},
        {"a[P#", 1, B("a[P#")},
        {"x^a note^y", 1, B("xy")},
        {"x^open", 1, B("x^open")},
        {"[Z]", 1, B("[Z]")},
        {"[P]", 1, Bytes{}},
        {"[C]", 1, Bytes{}},
        {"[F#]", 1, Bytes{}},
        {"[D][H]", 1, Bytes{}},
        {"[<No Such Tag]", 1, B("[<No Such Tag]")},
        {"<$Oname>", 1, B("<$Oname>")},
        {"a\x18"
         "b\x1a"
         "c",
         1, B("abc")},
    };
    // Page and caption are both 0 here, which is why [P] and [F#] give nothing instead of staying
    // as text.
    for (const Case &c : cases)
        EXPECT_EQ(show(expand(c.tmpl, 0, 0, c.brackets)), show(c.want)) << c.tmpl;
}

TEST_F(HdrTest, CodesChangeOneRunningRecordThatDResets) {
    Bytes neutral(txt_neutral_attr, txt_neutral_attr + ATTRREC_BYTES);
    EXPECT_EQ(show(expand("<B>x<I>y<D>z")),
              show(attr(0x0702) + B("x") + attr(0x0706) + B("y") + neutral + B("z")));
}

TEST_F(HdrTest, ChapterAndCaptionNumbersFollowTheirStyles) {
    chapter_set.number_minus_1 = 2;
    // The 0x80 bit is a flag beside the style in the low nibble; the number must still come out as
    // a Roman III, from 2 + 1.
    chapter_set.number_format = 0x80 | NUM_UPPER_ROMAN;
    EXPECT_EQ(show(expand("Chapter [C#]")), "Chapter III");
    EXPECT_EQ(show(expand("[c#]")), "III") << "letters are compared upper-cased";
    NEARPTR cap = caption_record(7, NUM_LOWER_ROMAN);
    // Both fields read the one caption record passed in, so both show vii.
    EXPECT_EQ(show(expand("Figure [F#], table [T#]", 0, cap)), "Figure vii, table vii");
    hdr_xref_number = 12;
    hdr_xref_flags = NUM_UPPER_ALPHA;
    // HDR_CAPTION_XREF takes the place of a caption record and makes the number come from the two
    // hdr_xref globals: 12 in upper-case letters is L.
    EXPECT_EQ(show(expand("[F#]", 0, HDR_CAPTION_XREF)), "L");
}

TEST_F(HdrTest, DateAndTimeOnlyWhereHeadersAllowThem) {
    // Both fields vanish while dates are not allowed; only the space between them is left.
    EXPECT_EQ(show(expand("[D] [H]")), " ");
    hdr_dates_allowed = 1;
    EXPECT_EQ(show(expand("[D] [H]")), "March 5, 2026 2:07 pm");
    struct {
        int hour, minute;
        // The edges of the 12-hour clock: hour 0 shows as 12 am, hour 12 stays 12 but turns to pm,
        // and 23 becomes 11. Minutes keep two digits.
        const char *want;
    } times[] = {{0, 0, "12:00 am"}, {11, 59, "11:59 am"}, {12, 5, "12:05 pm"}, {23, 10, "11:10 pm"}};
    for (auto &t : times) {
        hour = t.hour, minute = t.minute;
        EXPECT_EQ(show(expand("[h]")), t.want);
    }
    month = 12, day = 31, year = 1999;
    EXPECT_EQ(show(expand("[D]")), "December 31, 1999");
}

TEST_F(HdrTest, EntityCodesBecomeItemsOnlyWhileEntitiesAreOn) {
    EXPECT_EQ(show(expand("<$Dx>")), "<$Dx>");
    entity_on = 1;
    Bytes d = expand("<$Dabc>");
    // The length word, low byte first, counts the kind byte and the data but not the opening 26,
    // itself or the closing 27: 1 + 3 = 4.
    EXPECT_EQ(show(d), show(Bytes{26, 4, 0, 12, 'a', 'b', 'c', 27}));
    Bytes o = expand("<$Oab>");
    // This kind has a fixed data area of 150 bytes, zero-filled behind the code, so two letters
    // still give 3 + 1 + 150 + 1 = 155 bytes.
    ASSERT_EQ(o.size(), 3u + 1 + 150 + 1);
    EXPECT_EQ(o[1] | o[2] << 8, 151);
    EXPECT_EQ(o[3], 11);
    EXPECT_EQ(o[4], 'a');
    EXPECT_EQ(o[6], 0);
    EXPECT_EQ(o.back(), 27);
    // A code longer than the item's data is cut, never padded backwards.
    std::string longcode = "<$O" + std::string(200, 'q') + ">";
    Bytes l = expand(longcode.c_str());
    ASSERT_EQ(l.size(), 155u);
    EXPECT_EQ(l[153], 'q');
    EXPECT_EQ(l[154], 27);
    std::string longd = "<$D" + std::string(200, 'q') + ">";
    // The $D item is only as long as its code, but has the same 150-byte limit.
    EXPECT_EQ(expand(longd.c_str()).size(), 155u);
}

TEST_F(HdrTest, EveryExpansionStaysInsideItsRoomAndCutsWholeUnits) {
    entity_on = 1;
    hdr_dates_allowed = 1;
    const char *tmpl = "ab<B>cd<$Dxy>[D]<R>e";
    Bytes full = expand(tmpl);
    // Room counts the closing NUL, so the whole text first fits at full.size() + 1; the loop runs
    // one step past that.
    for (uint16_t room = 0; room < full.size() + 3; room++) {
        uint8_t buf[600];
        memset(buf, 0xEE, sizeof buf);
        uint8_t *end = hdr_expand_template(0, 0, tmpl, buf, room, 1);
        size_t n = (size_t)(end - buf);
        if (room == 0) {
            // With no room not even the NUL may be written.
            EXPECT_EQ(buf[0], 0xEE);
            continue;
        }
        ASSERT_LT(n, room);
        EXPECT_EQ(buf[n], 0);
        // The byte just behind the room must keep its fill value, which shows any overrun.
        EXPECT_EQ(buf[room], 0xEE) << "room " << room;
        // What was written is the full expansion's start, ending at a unit's end.
        EXPECT_EQ(Bytes(buf, buf + n), Bytes(full.begin(), full.begin() + (long)n));
        // The record lies at 2..10, the item at 13..19.
        EXPECT_FALSE((n > 2 && n < 11) || (n > 13 && n < 20)) << "cut inside a unit at " << n;
    }
}

TEST_F(HdrTest, ParseNumberTakesSignsDigitsAndTheDot) {
    // A dot gives 255 and overrides digits before it, so "4." is 255 with both characters taken.
    // On failure the pointer stays put, even after a lone sign.
    struct {
        const char *text;
        int ok;
        int32_t value;
        size_t taken;
    } cases[] = {{"12x", 1, 12, 2}, {"-3", 1, -3, 2}, {"+7", 1, 7, 2}, {"4.", 1, 255, 2},
                 {".", 1, 255, 1},  {"x", 0, 0, 0},   {"-", 0, 0, 0}};
    for (auto &c : cases) {
        const char *p = c.text;
        int32_t v = 0;
        EXPECT_EQ(hdr_parse_number(&p, &v), c.ok) << c.text;
        EXPECT_EQ((size_t)(p - c.text), c.taken) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Pages of a composed chapter: heading paragraphs at known places.
class TaggedTextTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        heading = named_tag("Heading");
        body_tag = named_tag("Body");
        // Page frame 2400 high holds 16 lines of 150.
        std::vector<MEMHANDLE> blocks;
        auto add = [&](const std::string &text, NEARPTR tag) { blocks.push_back(para(text, tag)); };
        add("First", heading);
        for (int i = 0; i < 20; i++)
            add("body " + std::to_string(i), body_tag);
        add("Second", heading);
        add("Third", heading);
        // At one line a paragraph and 16 lines a page, page 0 holds First and body 0 to 14; page 1
        // holds body 15 to 19, Second, Third and more 0 to 8; page 2 starts at more 9. The 63
        // lines fill four pages.
        for (int i = 0; i < 40; i++)
            add("more " + std::to_string(i), body_tag);
        chapter(flow(blocks));
        ts_format_to_page(TS_PAGE_LAST);
    }
    NEARPTR heading = 0, body_tag = 0;
};

TEST_F(TaggedTextTest, RunningHeadsComeFromThisPageOrTheLastEarlierOne) {
    std::vector<NEARPTR> p = pages();
    ASSERT_GE(p.size(), 4u);
    // Page 1 has two headings, so < and > differ there: first and last. Pages 2 and 3 have none
    // and fall back to Third. Once Body is listed too, page 2 has a match of its own, more 9,
    // which wins over the earlier heading.
    struct {
        int page;
        const char *tmpl;
        const char *want;
    } cases[] = {
        {0, "[<Heading]", "First"},       {0, "[>Heading]", "First"}, {1, "[<Heading]", "Second"},
        {1, "[>Heading]", "Third"},       {2, "[<Heading]", "Third"}, {2, "[>Heading]", "Third"},
        {3, "[>Heading]", "Third"},       {0, "[<Body]", "body 0"},   {2, "[^Heading]", "Third"},
        {2, "[^Heading,Body]", "more 9"},
    };
    for (auto &c : cases)
        EXPECT_EQ(show(expand(c.tmpl, p[(size_t)c.page])), c.want) << c.page << " " << c.tmpl;
}

TEST_F(HdrTest, TaggedTextCopiesCodesAndStaysInItsRoom) {
    NEARPTR h = named_tag("Heading");
    Bytes text = B("Bold ") + attr(0x0702) + B("head");
    std::string s(text.begin(), text.end());
    MEMHANDLE b = para(s, h);
    chapter(b);
    ts_format_to_page(TS_PAGE_LAST);
    EXPECT_EQ(show(expand("[<Heading]", page_list)), show(text));
    uint8_t buf[32];
    memset(buf, 0xEE, sizeof buf);
    // "Bold " takes 5 bytes and the record 9, too many for a room of 10. The 4 bytes of "head"
    // would still fit, so this also shows that copying stops at the record and does not skip it.
    uint8_t *end = hdr_expand_template(page_list, 0, "[<Heading]", buf, 10, 1);
    EXPECT_EQ(show(Bytes(buf, end)), "Bold ") << "the record is left out whole";
    EXPECT_EQ(buf[10], 0xEE);
}

// A cross-reference item is shown through the item host during composition.
class XrefTest : public HdrTest {
  protected:
    MEMHANDLE xref_block(const std::string &before, const std::string &data, const std::string &after,
                         const std::string &tail = "") {
        Bytes b = B(before);
        // The length covers the kind byte and the data only; tail, the text shown so far, lies
        // behind the data and before the closing 27.
        uint16_t l = (uint16_t)(1 + data.size());
        b.push_back(26);
        b.push_back((uint8_t)l);
        b.push_back((uint8_t)(l >> 8));
        b.push_back(ITEM_XREF);
        b = b + B(data) + B(tail);
        b.push_back(27);
        b = b + B(after);
        return para(std::string(b.begin(), b.end()), body);
    }
};

TEST_F(XrefTest, ABareNumberFieldIsReducedAndShowsThePageNumber) {
    MEMHANDLE b = xref_block("see ", "page [P#] here", " end");
    NEARPTR e = chapter(b);
    NEARPTR other = text_entry(b);
    // The item starts at 4 and its 27 is at 22. The data shrinks from 14 bytes to 4 and one shown
    // digit is added, so the text behind moves by -9 and 23 becomes 14.
    chp_file_desc(other)->flow_offset = 23; // behind the item
    cur_page = page_list;
    g_drv.counter = 4;
    g_drv.number_offset = 0;
    // The position passed is that of the item's kind byte: 4 bytes of text, the 26 and the length
    // word come before it.
    xref_shown_text(b, 7);
    Bytes want = B("see ") + Bytes{26, 5, 0, 7} + B("[P#]") + B("5") + Bytes{27} + B(" end") + Bytes{25};
    EXPECT_EQ(show(block_bytes(b)), show(want));
    EXPECT_EQ(chp_file_desc(other)->flow_offset, 14);
    EXPECT_EQ(chp_file_desc(e)->flow_offset, 0) << "positions before the item stay";
}

TEST_F(XrefTest, ResolvedFieldsShowTheirTextAndOthersExpandAsTemplates) {
    // The doubled bracket does not end the field; the single one after x does. The 12 behind it is
    // the resolved text, which is shown while the data stays as it was.
    MEMHANDLE b = xref_block("", "[P#,target]]x]12", "");
    chapter(b);
    xref_shown_text(b, 3);
    EXPECT_EQ(show(block_bytes(b)),
              show(Bytes{26, 17, 0, 7} + B("[P#,target]]x]12") + B("12") + Bytes{27, 25}));
    // The earlier shown text must be replaced, not added to.
    MEMHANDLE c = xref_block("", "<B>x", "", "old shown");
    chapter(c);
    xref_shown_text(c, 3);
    EXPECT_EQ(show(block_bytes(c)),
              show(Bytes{26, 5, 0, 7} + B("<B>x") + attr(0x0702) + B("x") + Bytes{27, 25}));
}

TEST_F(XrefTest, CompositionShowsTheItemThroughTheItemHost) {
    hdr_install();
    MEMHANDLE b = xref_block("p", "[P#]", "");
    chapter(b);
    ts_format_to_page(TS_PAGE_LAST);
    Bytes want = B("p") + Bytes{26, 5, 0, 7} + B("[P#]1") + Bytes{27, 25};
    EXPECT_EQ(show(block_bytes(b)), show(want));
    EXPECT_EQ(lines_of(page_frame()).size(), 1u);
    // Takes the host out again so that it does not stay set for tests that run later in the same
    // process.
    ts_set_item_host(nullptr);
}
