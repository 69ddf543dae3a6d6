// The format-string library: record layout, puts and gets, and the encoded
// text with its 0x80 item ends.
#include "qrn1dbf/qrn1dbf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Kept as a string of its own because a hex escape runs on over following hex digits: "\x80b"
// would be read as one escape, not as the item end and a "b".
const std::string E = "\x80";

// Owns one record for the length of a test, so it is also freed when an ASSERT returns early. A
// copy would free the same record twice.
struct Rec {
    FORMATREC *r = CREATEFORMATSTRUCT();
    ~Rec() { DESTROYFORMATSTRUCT(r); }
};

// Encodes in place, so afterwards the record refuses puts until it is decoded again; layout checks
// have to come before this call. The zero bytes kept after the last item end the returned text.
std::string encoded(FORMATREC *r) {
    return ENCODEFORMAT(r);
}

// Checks the layout invariants of a decoded record.
void expect_layout(FORMATREC *r) {
    // off is rebuilt from the texts alone, so the stored offsets and used length are checked
    // against an independent sum. An ASSERT here leaves only this helper; the calling test goes
    // on.
    size_t off = 0;
    for (int i = 0; i < FORMAT_ITEMS; ++i) {
        ASSERT_EQ(r->offset[i], off) << "item " << i;
        off += strlen(r->text + off) + 1;
    }
    EXPECT_EQ(r->used, FORMAT_HEADSIZE + off);
    // A full record gives off = 944, so these two reads touch bytes 944 and 945, the last of the
    // 946-byte text area.
    EXPECT_EQ(r->text[off], 0);
    EXPECT_EQ(r->text[off + 1], 0);
}

TEST(FormatRecord, EmptyTextDecodesToThirtyEmptyItemsAndEncodesBack) {
    Rec f;
    DECODEFORMAT("", f.r);
    // 62 bytes of head plus one NUL for each of the thirty items; with one byte per item,
    // offset[i] equals i.
    EXPECT_EQ(f.r->used, 92);
    for (int i = 0; i < FORMAT_ITEMS; ++i) {
        EXPECT_EQ(f.r->offset[i], i);
        EXPECT_STREQ(GETFORMATITEMPTR(int16_t(i), f.r), "");
    }
    // Thirty empty items are a special case: they encode as the empty text, not as thirty item
    // ends.
    EXPECT_EQ(encoded(f.r), "");
}

TEST(FormatRecord, CreatedRecordIsLaidOutAsEmptyItems) {
    Rec f;
    ASSERT_NE(f.r, nullptr);
    expect_layout(f.r);
    EXPECT_EQ(PUTFORMATITEM(3, "x", f.r), 1);
    // Three ends before "x", its own end and 26 more make thirty.
    EXPECT_EQ(encoded(f.r), E + E + E + "x" + E + std::string(26, '\x80'));
}

TEST(FormatRecord, TwoItemsDecodeAndEncodeWithAllThirtyEnds) {
    Rec f;
    DECODEFORMAT(("A" + E + "B" + E).c_str(), f.r);
    EXPECT_STREQ(GETFORMATITEMPTR(0, f.r), "A");
    EXPECT_STREQ(GETFORMATITEMPTR(1, f.r), "B");
    for (int i = 2; i < FORMAT_ITEMS; ++i)
        EXPECT_STREQ(GETFORMATITEMPTR(int16_t(i), f.r), "");
    expect_layout(f.r);
    EXPECT_EQ(encoded(f.r), "A" + E + "B" + E + std::string(28, '\x80'));
}

// A text comes back unchanged only if it is empty or carries exactly thirty item ends, so every
// case here is built that way.
TEST(FormatRecord, RoundTripOfEncodedTexts) {
    std::string full;
    for (int i = 0; i < FORMAT_ITEMS; ++i)
        full += std::string(size_t(i % 7), char('a' + i % 26)) + E;
    // 914 letters and thirty ends make 944 bytes, exactly FORMAT_CAPACITY; one more letter and the
    // decode would be dropped.
    std::string longest;
    for (int i = 0; i < FORMAT_ITEMS; ++i)
        longest += std::string(i == 0 ? FORMAT_CAPACITY - FORMAT_ITEMS : 0, 'q') + E;
    const std::string cases[] = {"", "A" + E + std::string(29, '\x80'), full, longest,
                                 E + "x y" + E + std::string(27, '\x80') + "last" + E};
    for (const std::string &text : cases) {
        Rec f;
        DECODEFORMAT(text.c_str(), f.r);
        expect_layout(f.r);
        EXPECT_EQ(encoded(f.r), text);
    }
}

TEST(FormatRecord, PutSameTextAnswersZeroAndSameLengthChangesOnlyThatItem) {
    Rec f;
    DECODEFORMAT(("one" + E + "two" + E + "six" + E).c_str(), f.r);
    FORMATREC before = *f.r;
    EXPECT_EQ(PUTFORMATITEM(1, "two", f.r), 0);
    EXPECT_EQ(memcmp(&before, f.r, sizeof before), 0);
    // For equal lengths the answer is the sign of comparing old with new text ("two" against "ten"
    // gives 1), so only non-zero is asked for.
    EXPECT_NE(PUTFORMATITEM(1, "ten", f.r), 0);
    EXPECT_STREQ(GETFORMATITEMPTR(0, f.r), "one");
    EXPECT_STREQ(GETFORMATITEMPTR(1, f.r), "ten");
    EXPECT_STREQ(GETFORMATITEMPTR(2, f.r), "six");
    // An equal-length put overwrites the bytes in place, so no offset may move.
    EXPECT_EQ(memcmp(before.offset, f.r->offset, sizeof before.offset), 0);
}

TEST(FormatRecord, GrowingAndShrinkingShiftTheLaterItems) {
    Rec f;
    DECODEFORMAT(("a" + E + "bb" + E + "ccc" + E).c_str(), f.r);
    // The item grows from 1 to 24 characters, so each later offset rises by 23: item 1 moves from
    // 2 to 25, item 2 from 5 to 28.
    EXPECT_EQ(PUTFORMATITEM(0, "a much longer first item", f.r), 1);
    expect_layout(f.r);
    EXPECT_STREQ(GETFORMATITEMPTR(1, f.r), "bb");
    EXPECT_STREQ(GETFORMATITEMPTR(2, f.r), "ccc");
    EXPECT_EQ(PUTFORMATITEM(1, "", f.r), 1);
    EXPECT_EQ(PUTFORMATITEM(0, "z", f.r), 1);
    expect_layout(f.r);
    EXPECT_EQ(encoded(f.r), "z" + E + E + "ccc" + E + std::string(27, '\x80'));
}

// With no later item to move down, only the zero fill after the used part removes the old bytes.
// Without it "il item" would follow the thirtieth end in the encoded text.
TEST(FormatRecord, ShorterLastItemEndsTheTextAfterTheThirtiethEnd) {
    Rec f;
    DECODEFORMAT((std::string(29, '\x80') + "tail item" + E).c_str(), f.r);
    EXPECT_EQ(PUTFORMATITEM(29, "t", f.r), 1);
    expect_layout(f.r);
    EXPECT_EQ(encoded(f.r), std::string(29, '\x80') + "t" + E);
}

TEST(FormatRecord, PutTextTakenFromTheSameRecord) {
    Rec f;
    DECODEFORMAT(("x" + E + "y" + E + "the source" + E).c_str(), f.r);
    // The source lies behind item 0 in the same text area and is shifted by 9 bytes as item 0
    // grows from 1 to 10, so the put must work from a copy taken beforehand.
    EXPECT_EQ(PUTFORMATITEM(0, GETFORMATITEMPTR(2, f.r), f.r), 1);
    EXPECT_STREQ(GETFORMATITEMPTR(0, f.r), "the source");
    EXPECT_STREQ(GETFORMATITEMPTR(2, f.r), "the source");
    expect_layout(f.r);
}

TEST(FormatRecord, NumbersAndBytes) {
    Rec f;
    DECODEFORMAT("", f.r);
    // The hex cases are non-negative on purpose: -1 would be written as 0xFFFFFFFF and read back
    // as 2147483647, because reading saturates.
    struct {
        int32_t value;
        bool hex;
        const char *text;
    } cases[] = {{255, true, "0xFF"},
                 {0, true, "0x0"},
                 {65536, true, "0x10000"},
                 {-5, false, "-5"},
                 {0, false, "0"},
                 {2147483647, false, "2147483647"},
                 {-2147483647 - 1, false, "-2147483648"}};
    for (const auto &c : cases) {
        if (c.hex)
            PUTFORMATITEMHEX(4, c.value, f.r);
        else
            PUTFORMATITEMLONG(4, c.value, f.r);
        EXPECT_STREQ(GETFORMATITEMPTR(4, f.r), c.text);
        EXPECT_EQ(GETFORMATITEMLONG(4, f.r), c.value) << c.text;
    }
    EXPECT_EQ(PUTFORMATITEMBYTE(5, 'Q', f.r), 1);
    EXPECT_EQ(GETFORMATITEMBYTE(5, f.r), 'Q');
    // A zero byte makes an empty text, so this put shortens the item from one character to none
    // and answers 1.
    EXPECT_EQ(PUTFORMATITEMBYTE(5, 0, f.r), 1);
    EXPECT_STREQ(GETFORMATITEMPTR(5, f.r), "");
    EXPECT_EQ(GETFORMATITEMBYTE(5, f.r), 0);
    expect_layout(f.r);
}

TEST(FormatRecord, ReadingTextsAsNumbers) {
    Rec f;
    DECODEFORMAT("", f.r);
    // Reading stops at the first character that is no digit of the base. "089" is octal and stops
    // at the 8; "0x" without a hex digit is octal too and stops at the x. Values out of range are
    // clamped, so "0xFFFFFFFF" gives the maximum, not -1.
    struct {
        const char *text;
        int32_t value;
    } cases[] = {{"017", 15},
                 {"abc", 0},
                 {"", 0},
                 {"  \t-42xyz", -42},
                 {"0X1f", 31},
                 {"+7", 7},
                 {"0x", 0},
                 {"089", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1},
                 {"0xFFFFFFFF", 2147483647}};
    for (const auto &c : cases) {
        PUTFORMATITEM(7, c.text, f.r);
        EXPECT_EQ(GETFORMATITEMLONG(7, f.r), c.value) << c.text;
    }
}

TEST(FormatRecord, RefusedPutsWriteNothing) {
    Rec f;
    DECODEFORMAT(("keep" + E).c_str(), f.r);
    FORMATREC before = *f.r;
    // "keep" and the other 29 empty items take 34 bytes; 911 more would make 945, one above the
    // capacity.
    std::string big(FORMAT_CAPACITY - FORMAT_ITEMS - 4 + 1, 'x'); // one byte too many
    EXPECT_EQ(PUTFORMATITEM(1, big.c_str(), f.r), FORMAT_REFUSED);
    EXPECT_EQ(PUTFORMATITEM(2, ("a" + E + "b").c_str(), f.r), FORMAT_REFUSED);
    EXPECT_EQ(PUTFORMATITEMBYTE(2, '\x80', f.r), FORMAT_REFUSED);
    EXPECT_EQ(PUTFORMATITEM(30, "x", f.r), FORMAT_REFUSED);
    EXPECT_EQ(PUTFORMATITEM(-1, "x", f.r), FORMAT_REFUSED);
    // One comparison covers all five refusals above; the record is packed, so no padding bytes can
    // disturb it.
    EXPECT_EQ(memcmp(&before, f.r, sizeof before), 0);
    big.pop_back(); // exactly fills the record
    EXPECT_EQ(PUTFORMATITEM(1, big.c_str(), f.r), 1);
    expect_layout(f.r);
    EXPECT_EQ(f.r->used, FORMAT_HEADSIZE + FORMAT_CAPACITY);
    EXPECT_EQ(PUTFORMATITEM(2, "y", f.r), FORMAT_REFUSED);
    // Dropping one letter frees the single byte that "y" needs, bringing the record back to
    // exactly 944.
    EXPECT_EQ(PUTFORMATITEM(0, "kee", f.r), 1); // shrinking still works
    EXPECT_EQ(PUTFORMATITEM(2, "y", f.r), 1);
    expect_layout(f.r);
}

TEST(FormatRecord, EncodedRecordRefusesPutsUntilDecodedAgain) {
    Rec f;
    DECODEFORMAT(("a" + E + "b" + E).c_str(), f.r);
    std::string text = ENCODEFORMAT(f.r);
    // Once the NULs have become 0x80, the layout check finds an item end inside item 0 and refuses
    // the put; the same check makes a second encode return the text untouched.
    EXPECT_EQ(PUTFORMATITEM(0, "zz", f.r), FORMAT_REFUSED);
    EXPECT_EQ(std::string(ENCODEFORMAT(f.r)), text); // encoding twice changes nothing
    DECODEFORMAT(ENCODEFORMAT(f.r), f.r);            // the text lies inside the record
    EXPECT_STREQ(GETFORMATITEMPTR(1, f.r), "b");
    EXPECT_EQ(PUTFORMATITEM(0, "zz", f.r), 1);
}

TEST(FormatRecord, DecodeOfOddTexts) {
    Rec f;
    // An unended last item ends at the NUL; the items after it are empty.
    DECODEFORMAT(("a" + E + "unended").c_str(), f.r);
    // Decoding does not step over the closing NUL, so each later item meets it again and comes out
    // empty.
    EXPECT_STREQ(GETFORMATITEMPTR(1, f.r), "unended");
    EXPECT_STREQ(GETFORMATITEMPTR(2, f.r), "");
    expect_layout(f.r);
    // Items beyond the thirtieth are left out.
    DECODEFORMAT((std::string(30, '\x80') + "extra" + E).c_str(), f.r);
    expect_layout(f.r);
    EXPECT_EQ(f.r->used, 92);
    // A text too long for the record leaves it as it was.
    DECODEFORMAT(("kept" + E).c_str(), f.r);
    FORMATREC before = *f.r;
    // 944 letters, their NUL and 29 further NULs would need 974 bytes.
    DECODEFORMAT(std::string(FORMAT_CAPACITY, 'x').c_str(), f.r);
    EXPECT_EQ(memcmp(&before, f.r, sizeof before), 0);
}

} // namespace
