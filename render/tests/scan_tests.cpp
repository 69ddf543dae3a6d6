// The text scanners: embedded items and word boundaries over attribute
// records, items and zero-width hyphens.
#include <gtest/gtest.h>

#include <string>

#include "render/scan.h"

namespace {

std::string attr() {
    return std::string("\x18\x01\x0A\x00\x00\x01\x00\x00\x18", 9);
}
// An item of type t with one data byte and an empty tail.
std::string item(uint8_t t) {
    return std::string("\x1A\x02\x00", 3) + (char)t + "d" + "\x1B";
}
const uint8_t *U(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.data());
}

TEST(Scanners, FindEmbeddedItems) {
    std::string t = "ab" + item(4) + "c" + item(6) + "d\x19" + item(6);
    uint16_t n = (uint16_t)t.size(), end = 0;
    struct Case {
        uint8_t type;
        uint16_t start, bytes, found, end;
    } cases[] = {
        {255, 0, n, 3, 8}, // any type: the first
        {6, 0, n, 10, 15}, // the second item
        {6, 9, 3, 0, 9},   // the scanned bytes end inside the item
        {7, 0, n, 0, 16},  // the paragraph end comes first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(rnd_find_embedded(c.type, c.bytes, &end, c.start, U(t), n), c.found);
        EXPECT_EQ(end, c.end);
    }
    std::string cut = "a\x1A\x09\x00";
    // An item cut by the block's end is not an item.
    EXPECT_EQ(rnd_find_embedded(255, 100, &end, 0, U(cut), (uint16_t)cut.size()), 0);
    EXPECT_EQ(end, 1);
}

TEST(Scanners, WordsPassOverRecordsItemsAndHyphens) {
    struct Case {
        const char *name;
        std::string text;
        uint16_t max;
        uint16_t last, count, passed;
    } cases[] = {
        {"plain word", "word next", 100, 3, 4, 0},
        {"attribute inside the word", "wo" + attr() + "rd next", 100, 12, 4, 0},
        {"discretionary hyphen counts no character", "wo\x17rd next", 100, 4, 4, 1},
        {"item inside the word", "wo" + item(0) + "rd x", 100, 9, 4, 0},
        {"stops after max characters", "abcdef", 3, 2, 3, 0},
        {"text end", "abc", 100, 2, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t count = 0, flags = 0;
        EXPECT_EQ(rnd_next_word(U(c.text), (uint16_t)c.text.size(), 0, c.max, &count, &flags), c.last);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(flags >> 8, c.passed);
    }
}

TEST(Scanners, PreviousWordStepsBackOverUnitsAndStopsAtTheStart) {
    std::string t = "one wo" + attr() + "rd";
    uint16_t n = (uint16_t)t.size();
    uint8_t cls = 0;
    EXPECT_EQ(rnd_prev_word(n, 100, 0, U(t), n, &cls), 4);
    EXPECT_EQ(cls, SC_WORD);
    EXPECT_EQ(rnd_prev_word(n, 100, 6, U(t), n, &cls), 6);
    EXPECT_EQ(rnd_prev_word(3, 100, 0, U(t), n, &cls), 0);
    EXPECT_EQ(rnd_prev_word(n, 1, 0, U(t), n, &cls), n - 1);
    EXPECT_EQ(rnd_prev_word(0, 100, 0, U(t), n, &cls), 0);
}

} // namespace
