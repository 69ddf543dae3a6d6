// The stepping rule and the scanners of the text stream, on byte strings
// held in buffers of exactly their length (so a read past the block shows).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/txtstream.h"

namespace {

// Checks the text stream's stepping function and its scanners, mostly through tables of byte
// strings with their expected results. attr() and cat() build the strings, and steps() walks one
// from position 0, collecting codes until the step result turns negative. The strings share one
// grammar: 24 encloses a 9-byte attribute record, 25 ends a paragraph, and 26 opens an item made
// of a two-byte length (low byte first), a type byte, data and a tail closed by 27.
typedef std::vector<uint8_t> Bytes;

// Steps through a block from 0; gives the codes read and the final status.
std::vector<int> steps(const Bytes &b, int *status) {
    std::vector<int> codes;
    uint16_t pos = 0;
    // The limit stops the walk if no end is ever reported; status then keeps the value the caller
    // gave it.
    for (int guard = 0; guard < 1000; guard++) {
        uint16_t next;
        int c = txt_step(b.data(), (uint16_t)b.size(), pos, &next);
        if (c < 0) {
            *status = c;
            return codes;
        }
        // A step must move forward and stay inside the block. EXPECT is used because the ASSERT
        // macros need a function that returns void.
        EXPECT_GT(next, pos);
        EXPECT_LE(next, b.size());
        codes.push_back(c);
        pos = next;
    }
    ADD_FAILURE() << "no end";
    return codes;
}

// The style goes in low byte first: attr(3, 12, 0x0401, 2) gives 24, 3, 12, 1, 4, 2, 0, 0, 24.
Bytes attr(uint8_t font, uint8_t size, uint16_t style, uint8_t colour) {
    return Bytes{24, font, size, (uint8_t)style, (uint8_t)(style >> 8), colour, 0, 0, 24};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct StepCase {
    const char *what;
    Bytes bytes;
    std::vector<int> codes;
    int status;
};

TEST(TextStream, SteppingRule) {
    // The item length counts the type byte and the data, so the step after a 26 lands 3 + length
    // bytes on: position 4, the closing 27, for the item of length 1. Length 50 from position 1
    // would reach 54 in a block of 6 bytes, which gives TXT_STEP_CUT and no 26 among the codes.
    // Length 2 in a block of 5 bytes just fits.
    const StepCase cases[] = {
        {"plain text and a paragraph end", {'a', 'b', 25, 'c'}, {'a', 'b', 25, 'c'}, TXT_STEP_END},
        {"attribute record holding 25 and 26 is one unit",
         {24, 25, 26, 25, 26, 255, 0, 0, 24, 'x', 25},
         {24, 'x', 25},
         TXT_STEP_END},
        {"item of length 1: a type byte and no data", {26, 1, 0, 5, 27, 25}, {26, 27, 25}, TXT_STEP_END},
        {"item tail stepped code by code",
         cat({{26, 2, 0, 7, 'r', 'a'}, attr(1, 2, 3, 4), {27, 25}}),
         {26, 'a', 24, 27, 25},
         TXT_STEP_END},
        {"item data holding 24 and 25 is skipped",
         {26, 3, 0, 6, 24, 25, 27, 'z'},
         {26, 27, 'z'},
         TXT_STEP_END},
        {"control bytes step one at a time",
         {0, 1, 8, 10, 28, 31, 9, 13, 17},
         {0, 1, 8, 10, 28, 31, 9, 13, 17},
         TXT_STEP_END},
        {"item length running past the block", {'a', 26, 50, 0, 2, 'x'}, {'a'}, TXT_STEP_CUT},
        {"item head cut at the block end", {'a', 26, 5}, {'a'}, TXT_STEP_CUT},
        {"attribute record cut at the block end", {'a', 24, 1, 2, 3}, {'a'}, TXT_STEP_CUT},
        {"item ending exactly at the block end", {26, 2, 0, 2, 'q'}, {26}, TXT_STEP_END},
        {"empty block", {}, {}, TXT_STEP_END},
    };
    for (const StepCase &c : cases) {
        int status = 0;
        std::vector<int> got = steps(c.bytes, &status);
        EXPECT_EQ(got, c.codes) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST(TextStream, ItemEndSkipsAttributeRecordsInTheTail) {
    // The 27 inside the attribute record does not close the item.
    Bytes b = cat({{'x', 26, 2, 0, 7, 'r', 'v'}, attr(27, 27, 0x1B1B, 27), {'w', 27, 'y'}});
    EXPECT_EQ(txt_item_length(b.data(), (uint16_t)b.size(), 1), 2);
    // The end is the position after the closing 27: the tail record fills 7 to 15 and the 27
    // stands at 17, which gives 18 in a block of 19 bytes.
    EXPECT_EQ(txt_item_end(b.data(), (uint16_t)b.size(), 1), (int32_t)b.size() - 1);
    // No closing 27, and a tail attribute record cut by the block end.
    Bytes open{26, 1, 0, 5, 'a', 'b'};
    EXPECT_EQ(txt_item_end(open.data(), (uint16_t)open.size(), 0), TXT_STEP_CUT);
    Bytes cut{26, 1, 0, 5, 24, 27, 27};
    // Both 27s belong to the cut record, so neither may close the item.
    EXPECT_EQ(txt_item_end(cut.data(), (uint16_t)cut.size(), 0), TXT_STEP_CUT);
    // Not an item.
    EXPECT_EQ(txt_item_end(b.data(), (uint16_t)b.size(), 0), TXT_STEP_CUT);
    EXPECT_EQ(txt_item_length(b.data(), (uint16_t)b.size(), 0), -1);
}

TEST(TextStream, ScanAttrs) {
    // a2 differs from the neutral record only in its font. The case that ends in a2 thus shows
    // that a later record replaces the earlier one whole: size 12 of a1 does not carry over.
    Bytes a1 = attr(3, 12, 0x0401, 2), a2 = attr(7, 255, 0x7FFF, 255);
    Bytes neutral(txt_neutral_attr, txt_neutral_attr + 9);
    EXPECT_EQ(neutral, (Bytes{24, 255, 255, 0xFF, 0x7F, 255, 0, 0, 24}));
    // end is the last position where a unit may start, so a record starting at 1 is read with end
    // 1 although it runs to 9. result is the last code read, or 0 when nothing was read.
    struct Case {
        const char *what;
        Bytes bytes;
        uint16_t start;
        int16_t end;
        Bytes state;
        int result;
    } cases[] = {
        {"no attribute change gives the neutral record", {'a', 'b', 'c', 25}, 0, 2, neutral, 'c'},
        {"the last record before the end counts", cat({{'a'}, a1, {'b'}, a2, {'c', 25}}), 0, 20, a2, 'c'},
        {"end is inclusive", cat({{'a'}, a1, {'b', 25}}), 0, 1, a1, 24},
        {"a record at the end is outside", cat({{'a'}, a1, {'b', 25}}), 0, 0, neutral, 'a'},
        {"paragraph end stops the scan", cat({{'a', 25}, a1, {'b'}}), 0, 20, neutral, 25},
        {"record data holding 25 does not stop", cat({attr(25, 26, 0x1919, 25), {'q', 25}}), 0, 9,
         attr(25, 26, 0x1919, 25), 'q'},
        {"items are skipped whole", cat({{26, 10, 0, 0}, a1, {27, 'k'}}), 0, 14, neutral, 'k'},
        {"a cut record at the block end is not read", {'a', 24, 1, 2}, 0, 30, neutral, 'a'},
        {"start past the end reads nothing", {'a', 'b'}, 1, 0, neutral, 0},
    };
    for (const Case &c : cases) {
        uint8_t state[9];
        // The filler shows whether the scan writes all nine bytes itself, even when it reads
        // nothing.
        memset(state, 0xEE, sizeof state);
        int r = txt_scan_attrs(c.start, state, c.end, c.bytes.data(), (uint16_t)c.bytes.size());
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(Bytes(state, state + 9), c.state) << c.what;
        int r2 = txt_scan_attrs2(c.start, state, c.end, c.bytes.data(), (uint16_t)c.bytes.size());
        EXPECT_EQ(r2, c.result) << c.what;
    }
}

TEST(TextStream, FindFootref) {
    Bytes a1 = attr(1, 10, 0x0401, 3);
    // Length 4 is the type byte and three characters, so the text starts 4 bytes after the 26. In
    // the first case the item opens at 11, which gives offset 15 and length 3.
    Bytes footref = cat({{26, 4, 0, 2, '1', '2', '3'}, Bytes(22, 0), {27}});
    Bytes anchor{26, 3, 0, 4, 'A', 'n', 'x', 27};
    struct Case {
        const char *what;
        Bytes bytes;
        int result;
        uint16_t offset, length;
        bool state_is_a1;
    } cases[] = {
        {"reference in the paragraph", cat({{'a'}, a1, {'b'}, footref, {25}}), 1, 15, 3, true},
        {"other items are skipped", cat({anchor, footref, {25}}), 1, 12, 3, false},
        {"a reference in the next paragraph is not found", cat({{'a', 25}, footref, {25}}), 0, 0, 0, false},
        {"block ends without a paragraph end", {'a', 'b'}, 0, 0, 0, false},
        {"reference whose length runs past the block", {'a', 26, 40, 0, 2, 'x'}, 0, 0, 0, false},
        {"reference of length 1 has empty text", cat({{26, 1, 0, 2}, Bytes(22, 0), {27, 25}}), 1, 4, 0,
         false},
    };
    for (const Case &c : cases) {
        uint8_t state[9];
        // The search starts from the record the caller supplies; cases that pass no attribute
        // record expect it back unchanged.
        memcpy(state, txt_neutral_attr, 9);
        uint16_t off = 0, len = 0;
        int r = txt_find_footref(state, &off, &len, 0, c.bytes.data(), (uint16_t)c.bytes.size());
        EXPECT_EQ(r, c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(off, c.offset) << c.what;
            EXPECT_EQ(len, c.length) << c.what;
        }
        EXPECT_EQ(Bytes(state, state + 9), c.state_is_a1 ? a1 : Bytes(txt_neutral_attr, txt_neutral_attr + 9))
            << c.what;
        // The first search may have left a1 here, so the second starts from the neutral record
        // again.
        memcpy(state, txt_neutral_attr, 9);
        EXPECT_EQ(txt_find_footref2(state, &off, &len, 0, c.bytes.data(), (uint16_t)c.bytes.size()),
                  c.result);
    }
}

uint8_t slot_plus_100(void *, uint16_t font_id) {
    return (uint8_t)(font_id + 100);
}

TEST(TextStream, RefreshFontCodesInFirstParagraph) {
    uint16_t old_fonts[256];
    // Slot i held font id 2 * i, so a slot cannot be mistaken for its id: code 7 has to go through
    // id 14 to become 114.
    for (int i = 0; i < 256; i++)
        old_fonts[i] = (uint16_t)(i * 2);
    Bytes b = cat({attr(5, 10, 0, 1),
                   attr(255, 10, 0, 1),
                   {26, 1, 0, 6},
                   attr(7, 1, 0, 1),
                   {27, 25},
                   attr(9, 1, 0, 1)});
    ASSERT_EQ(txt_refresh_font_codes(b.data(), (uint16_t)b.size(), old_fonts, slot_plus_100, nullptr), 0);
    EXPECT_EQ(b[1], 110);  // slot 5 held font id 10
    EXPECT_EQ(b[10], 255); // the tag's font stays
    EXPECT_EQ(b[23], 114); // a record in an item's tail is a unit too
    EXPECT_EQ(b[34], 9);   // the next paragraph is left alone
    // A null block of length 0 is accepted and gives 0.
    EXPECT_EQ(txt_refresh_font_codes(nullptr, 0, old_fonts, slot_plus_100, nullptr), 0);
}

} // namespace
