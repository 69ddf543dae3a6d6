// Character attributes and case changes on fixture texts. The texts are
// written in a readable notation: {N} the neutral record, {B} bold, {I}
// italic, {BI} both, {SUP} and {SUB}, {K-2} a kerning of -2, {S13} a size of
// 13 points; <x> an embedded item showing x; ¶ the paragraph end (code 25);
// [ and ] the two ends of the selection (input only).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/attr.h"
#include "edit/edit.h"
#include "model/txtstream.h"
#include "model_fixture.h"

namespace {

// The tag supplies the values a record leaves open. A size byte of 255 counts as this tag's 12
// points, so one step up from it gives 13 and one step down gives 11.
const ATTRTAG kTag{12, 0x0701};

// Starts from the neutral record, so bytes not set here keep their neutral values and two records
// compare equal as whole byte strings. The style is stored low byte first: 0x0702 becomes 0x02,
// 0x07. A size of 255 leaves the size open.
Bytes record(uint16_t style, uint8_t size = 255, int8_t kern = 0) {
    Bytes r(txt_neutral_attr, txt_neutral_attr + ATTRREC_BYTES);
    r[ATTRB_SIZE] = size;
    r[ATTRB_STYLE] = static_cast<uint8_t>(style);
    r[ATTRB_STYLE + 1] = static_cast<uint8_t>(style >> 8);
    r[ATTRB_KERN] = static_cast<uint8_t>(kern);
    return r;
}

struct NAMED {
    const char *name;
    uint16_t style;
};
// Both directions use this table: parse() looks a style up by name, show() a name by style. The
// styles must stay distinct, because show() does not stop at the first match.
const NAMED kNames[] = {{"N", 0x7FFF},  {"B", 0x0702},   {"I", 0x0705},
                        {"BI", 0x0706}, {"SUP", 0x0721}, {"SUB", 0x0711}};

// Notation to bytes; the selection marks give from and to.
Bytes parse(const std::string &s, uint16_t *from = nullptr, uint16_t *to = nullptr) {
    Bytes out;
    for (size_t i = 0; i < s.size(); i++) {
        char c = s[i];
        // A selection mark adds no byte; it only notes how many bytes came before it. "a[bc]d¶"
        // gives from 1 and to 3. Without the two pointers, the brackets are ordinary text.
        if (c == '[' && from) {
            *from = static_cast<uint16_t>(out.size());
        } else if (c == ']' && to) {
            *to = static_cast<uint16_t>(out.size());
        } else if (c == '{') {
            size_t e = s.find('}', i);
            std::string n = s.substr(i + 1, e - i - 1);
            Bytes r;
            for (const NAMED &k : kNames)
                if (n == k.name)
                    r = record(k.style);
            // The number after K is read with its sign, so {K-2} stores -2, the byte 254. The
            // style stays neutral, which keeps a kerning record free of any other change.
            if (n[0] == 'K')
                r = record(0x7FFF, 255, static_cast<int8_t>(std::stoi(n.substr(1))));
            // The digit test separates a size such as {S13} from {SUP} and {SUB}, which also begin
            // with S and were already found in the table.
            if (n[0] == 'S' && isdigit(static_cast<unsigned char>(n[1])))
                r = record(0x7FFF, static_cast<uint8_t>(std::stoi(n.substr(1))));
            // A name that matched nothing leaves the record empty. Failing here points at the
            // mistyped notation instead of at the code under test.
            EXPECT_FALSE(r.empty()) << n;
            out.insert(out.end(), r.begin(), r.end());
            i = e;
        } else if (c == '<') {
            size_t e = s.find('>', i);
            // An index item (type 0) with one data byte, then its shown text.
            Bytes item{TXT_ITEM, 2, 0, 0, 'k'};
            for (size_t k = i + 1; k < e; k++)
                item.push_back(static_cast<uint8_t>(s[k]));
            item.push_back(TXT_ITEM_CLOSE);
            out.insert(out.end(), item.begin(), item.end());
            // The paragraph sign is two bytes in UTF-8 but becomes the single byte TXT_PARA_END,
            // so the second source byte is skipped. Offsets therefore count text bytes, not bytes
            // of the notation.
            i = e;
        } else if (s.compare(i, 2, "\xC2\xB6") == 0) {
            out.push_back(TXT_PARA_END);
            i++;
        } else {
            out.push_back(static_cast<uint8_t>(c));
        }
    }
    return out;
}

// The reverse of parse() without the selection marks. A record prints one property only, kerning
// before size before style. A style outside the table, or one whose other bytes are not neutral,
// prints as {?} and so fails the comparison with a readable text.
std::string show(const Bytes &b) {
    std::string s;
    for (size_t i = 0; i < b.size(); i++) {
        uint8_t c = b[i];
        if (c == TXT_ATTR && i + ATTRREC_BYTES <= b.size()) {
            Bytes r(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + ATTRREC_BYTES));
            uint16_t style = static_cast<uint16_t>(r[3] | (r[4] << 8));
            std::string n = "?";
            if (r[ATTRB_KERN])
                n = "K" + std::to_string(static_cast<int8_t>(r[ATTRB_KERN]));
            else if (r[ATTRB_SIZE] != 255)
                n = "S" + std::to_string(r[ATTRB_SIZE]);
            else
                for (const NAMED &k : kNames)
                    if (k.style == style && r == record(style))
                        n = k.name;
            s += "{" + n + "}";
            // The loop's own step moves past the last byte of the record, hence one less here. The
            // item branch likewise stops on its closing byte.
            i += ATTRREC_BYTES - 1;
        } else if (c == TXT_ITEM && i + 4 < b.size()) {
            s += "<";
            // Shown text begins after the five bytes parse() writes in front of it: the item code,
            // three more bytes and the data byte.
            size_t k = i + 5;
            for (; k < b.size() && b[k] != TXT_ITEM_CLOSE; k++)
                s += static_cast<char>(b[k]);
            s += ">";
            i = k;
        } else if (c == TXT_PARA_END) {
            s += "\xC2\xB6";
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// One paragraph rewritten for a code.
std::string rewrite(int code, const std::string &text) {
    // Stay 0 when the text has no marks. The rewrite gets their addresses, so it may move them;
    // this helper looks only at the resulting text.
    uint16_t from = 0, to = 0;
    Bytes in = parse(text, &from, &to);
    // Leaves room for two records more than the input, one to start the change and one to restore
    // the old attributes behind it. The returned length then cuts the buffer to what was written.
    Bytes out(in.size() + 2 * ATTRREC_BYTES);
    // Offset of the last byte, the paragraph end. For "a[bc]d¶" the input is 5 bytes long and this
    // is 4.
    uint16_t end = static_cast<uint16_t>(in.size() - 1);
    uint32_t n = ed_attr_rewrite(code, nullptr, kTag, in.data(), static_cast<uint16_t>(in.size()), 0, end,
                                 &from, &to, 1, 1, out.data());
    out.resize(n);
    return show(out);
}

struct CASE {
    int code;
    const char *in;
    const char *out;
};

TEST(Attributes, EachCodeChangesTheRangeAndTheTextAroundItKeepsItsAttributes) {
    // Records that change nothing must vanish from the result. Kerning right on {K-2} gives -2 + 2
    // = 0, which is the neutral state already in force, so the expected text has neither a record
    // in front nor one behind.
    const CASE cases[] = {
        {ATTRC_BOLD, "a[bc]d¶", "a{B}bc{N}d¶"},
        // The same attribute again adds no second pair: the range takes in
        // the records at its ends.
        {ATTRC_BOLD, "a{B}[bc]{N}d¶", "a{B}bc{N}d¶"},
        // Italic inside the range stays and takes bold; the text after the
        // range goes on italic.
        {ATTRC_BOLD, "a[b{I}c]d¶", "a{B}b{BI}c{I}d¶"},
        {ATTRC_SUPERSCRIPT, "a[{SUB}bc]{N}d¶", "a{SUP}bc{N}d¶"},
        {ATTRC_NORMAL, "[{B}ab{N}]c¶", "abc¶"},
        {ATTRC_ITALIC, "[ab]¶", "{I}ab{N}¶"},
        // An item is copied whole, records and case alike.
        {ATTRC_UPPER, "[a<xy>{B}b]c¶", "A<xy>{B}Bc¶"},
        {ATTRC_LOWER, "[AB{I}C]D¶", "ab{I}cD¶"},
        {ATTRC_CAPITALIZE, "[hELLO wORLD\tfOO]¶", "Hello World\tFoo¶"},
        // Kerning steps by two from what is in force.
        {ATTRC_KERN_LEFT, "[ab]¶", "{K-2}ab{N}¶"},
        {ATTRC_KERN_RIGHT, "[{K-2}ab]{N}¶", "ab¶"},
        {ATTRC_SIZE_UP, "[ab]¶", "{S13}ab{N}¶"},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(rewrite(c.code, c.in), c.out) << "code " << c.code << " on " << c.in;
}

TEST(Attributes, KerningIsASignedByteSteppedByTwoUpToItsLimits) {
    struct K {
        int before, code, after;
    };
    // The step is clamped, not wrapped: -126 - 2 would be -128 but stops at -127, and 126 + 2
    // stops at 127. From -1 the step crosses zero to 1.
    const K cases[] = {{0, ATTRC_KERN_LEFT, -2},      {-1, ATTRC_KERN_RIGHT, 1},
                       {-126, ATTRC_KERN_LEFT, -127}, {-127, ATTRC_KERN_LEFT, -127},
                       {126, ATTRC_KERN_RIGHT, 127},  {127, ATTRC_KERN_RIGHT, 127}};
    for (const K &k : cases) {
        Bytes state = record(0x7FFF, 255, static_cast<int8_t>(k.before));
        uint8_t out[ATTRREC_BYTES];
        ed_attr_compute(k.code, state.data(), kTag, nullptr, out);
        EXPECT_EQ(ed_attr_kern(out), k.after) << k.before;
        EXPECT_EQ(out[ATTRB_KERN], static_cast<uint8_t>(k.after)) << "stored as two's complement";
    }
    uint8_t out[ATTRREC_BYTES];
    ed_attr_compute(ATTRC_KERN_LEFT, txt_neutral_attr, kTag, nullptr, out);
    // 254 is -2 as an unsigned byte, reached from the neutral record's kerning of 0.
    EXPECT_EQ(out[ATTRB_KERN], 254);
}

TEST(Attributes, SizeStepsStopAtTheirLimitsAndStartFromTheTagsSize) {
    struct S {
        uint8_t before;
        int code;
        uint8_t after;
    };
    // Sizes run from 1 to 254, since 255 is taken for an open size. A step up from 254 therefore
    // has to stay there, or the text would fall back to the tag's 12 points.
    const S cases[] = {{255, ATTRC_SIZE_UP, 13},  {255, ATTRC_SIZE_DOWN, 11}, {253, ATTRC_SIZE_UP, 254},
                       {254, ATTRC_SIZE_UP, 254}, {2, ATTRC_SIZE_DOWN, 1},    {1, ATTRC_SIZE_DOWN, 1}};
    for (const S &s : cases) {
        Bytes state = record(0x7FFF, s.before);
        uint8_t out[ATTRREC_BYTES];
        ed_attr_compute(s.code, state.data(), kTag, nullptr, out);
        EXPECT_EQ(out[ATTRB_SIZE], s.after) << int(s.before);
    }
}

TEST(Attributes, SetFontTakesTheGivenRecordWithItsWeightClass) {
    // The neutral state is what is in force, so font 3 and size 18 can only come from the given
    // record. The style gains the low bits 2: 0x0800 comes out as 0x0802.
    Bytes given = record(0x0800, 18); // weight 8, no class given
    given[ATTRB_FONT] = 3;
    uint8_t out[ATTRREC_BYTES];
    ed_attr_compute(ATTRC_SET_FONT, txt_neutral_attr, kTag, given.data(), out);
    EXPECT_EQ(out[ATTRB_FONT], 3);
    EXPECT_EQ(out[ATTRB_SIZE], 18);
    EXPECT_EQ(out[ATTRB_STYLE] | (out[ATTRB_STYLE + 1] << 8), 0x0802);
}

class AttrBlocks : public ModelTest {};

TEST_F(AttrBlocks, ASelectionOverTwoParagraphsChangesBothAndTheEndsFollow) {
    MEMHANDLE a = block(parse("ab¶"));
    MEMHANDLE b = block(parse("cd¶"));
    chain({a, b});
    // The range runs from offset 1 in the first block to offset 1 in the second, so it covers "b"
    // and "c". Each paragraph gets its own pair of records, and the result counts the changed
    // paragraphs.
    TEXTSEL sel{1, a, 1, b, 1};
    EXPECT_EQ(ed_attr_apply_to(ATTRC_BOLD, nullptr, &sel), 2);
    EXPECT_EQ(show(data(a)), "a{B}b{N}¶");
    EXPECT_EQ(show(data(b)), "{B}c{N}d¶");
    EXPECT_EQ(sel.start, 1);
    EXPECT_EQ(sel.end, 1 + 2 * ATTRREC_BYTES) << "the other end stays behind the changed text";
    mem_kept_clear();
}

TEST_F(AttrBlocks, ASelectionThatBeginsRightAfterARecordStartsInFrontOfIt) {
    MEMHANDLE a = block(parse("x{I}ab¶"));
    // The start lies one record behind the "x", directly before "ab". It must move back to 1 so
    // that the italic record falls inside the range and is replaced, not followed by a second
    // record.
    TEXTSEL sel{1, a, static_cast<uint16_t>(1 + ATTRREC_BYTES), a, static_cast<uint16_t>(3 + ATTRREC_BYTES)};
    EXPECT_EQ(ed_attr_apply_to(ATTRC_UNDERLINE, nullptr, &sel), 1);
    EXPECT_EQ(sel.start, 1);
    Bytes d = data(a);
    ASSERT_EQ(d[1], TXT_ATTR);
    // The record begins at offset 1 of the paragraph, so its style bytes lie one further on than
    // their offsets within a record.
    EXPECT_EQ(d[ATTRB_STYLE + 1] | (d[ATTRB_STYLE + 2] << 8), 0x0705 | ATTRS_UNDERLINE)
        << "the italic record was replaced in front of the range";
    mem_kept_clear();
}

TEST_F(AttrBlocks, LockedTextAndUnchangedTextAreLeftAlone) {
    MEMHANDLE locked = block(parse("ab¶"), 0, 0x0001);
    TEXTSEL sel{1, locked, 0, locked, 2};
    EXPECT_EQ(ed_attr_apply_to(ATTRC_BOLD, nullptr, &sel), 0);
    EXPECT_EQ(show(data(locked)), "ab¶");
    MEMHANDLE plain = block(parse("AB¶"));
    TEXTSEL upper{1, plain, 0, plain, 2};
    EXPECT_EQ(ed_attr_apply_to(ATTRC_UPPER, nullptr, &upper), 0) << "already upper case";
}

TEST_F(AttrBlocks, NoCursorOrAnEmptySelectionChangesNothing) {
    // The two refusals differ: first there is no text cursor at all, then there is one whose two
    // ends are both at offset 1. This entry point takes its range from g_model.text_sel.
    g_model.text_sel = TEXTSEL{};
    EXPECT_EQ(ed_apply_char_attr(ATTRC_BOLD, nullptr), 0);
    MEMHANDLE a = block(parse("ab¶"));
    g_model.text_sel = TEXTSEL{1, a, 1, a, 1};
    EXPECT_EQ(ed_apply_char_attr(ATTRC_BOLD, nullptr), 0);
    EXPECT_EQ(show(data(a)), "ab¶");
    // The selection is global and still names this test's block, so it is emptied before the next
    // test runs.
    g_model.text_sel = TEXTSEL{};
}

} // namespace

namespace {

class AttrOrder : public ModelTest {};

// A selection whose other end does not follow its cursor end along the
// text changes nothing (rather than everything behind the cursor).
TEST_F(AttrOrder, AnEndThatDoesNotFollowTheCursorChangesNothing) {
    // Cleared first, so that the 0 checked at the end shows that neither refused call recorded an
    // undo step.
    undo_code = 0;
    MEMHANDLE a = block(parse("ab¶"));
    MEMHANDLE b = block(parse("cd¶"));
    chain({a, b});
    TEXTSEL backwards{1, b, 1, a, 1};
    EXPECT_EQ(ed_attr_apply_to(ATTRC_BOLD, nullptr, &backwards), 0);
    EXPECT_EQ(show(data(a)), "ab¶");
    EXPECT_EQ(show(data(b)), "cd¶");
    MEMHANDLE alone = block(parse("ef¶"));
    // Following the chain from the first block leads to the second and then ends without meeting
    // this one. The unchanged second block shows that the search for the end changed nothing on
    // its way.
    TEXTSEL elsewhere{1, a, 0, alone, 1};
    EXPECT_EQ(ed_attr_apply_to(ATTRC_BOLD, nullptr, &elsewhere), 0) << "the end lies in another chain";
    EXPECT_EQ(show(data(b)), "cd¶");
    EXPECT_EQ(undo_code, 0) << "nothing to undo";
}

} // namespace
