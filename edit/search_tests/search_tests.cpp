// The matcher and the replacer on paragraphs written with the control codes
// spelled out: \t tab, \x15 fixed space, \x16 discretionary hyphen; letters
// beyond ASCII in the program's own set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/search.h"
#include "model/txtstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

void look_for(const char *find, const char *repl, uint8_t options = 0) {
    srch_spec = SRCHSPEC{};
    srch_spec.kind = SRCH_KIND_TEXT;
    srch_spec.item_type = 8;
    srch_spec.options = options;
    strcpy(srch_spec.search_text, find);
    strcpy(srch_spec.replace_text, repl);
}

std::vector<long> all_matches(const Bytes &t) {
    std::vector<long> at;
    SRCHSTATE s;
    srch_state_from_tag(&s, 0, 0);
    for (size_t p = 0;;) {
        long m = srch_find_text(&s, t.data(), t.size(), p, t.size());
        if (m < 0)
            return at;
        at.push_back(m);
        p = static_cast<size_t>(m) + srch_spec.search_len + srch_spec.skipped;
    }
}

TEST(SearchMatch, Cases) {
    struct Case {
        const char *text, *find;
        uint8_t options;
        std::vector<long> at;
        uint16_t skipped; // of the last match
    } cases[] = {
        {"the The THE", "the", 0, {0, 4, 8}, 0},
        {"the The THE", "the", SRCH_MATCH_CASE, {0}, 0},
        {"a\x15"
         "b",
         "a b",
         0,
         {0},
         0},
        {"hy\x16phen", "hyphen", 0, {0}, 1},
        {"\tab", "ab", 0, {1}, 0},
        {"a\tb", "ab", 0, {0}, 1},
        {"\x8epfel \x84pfel", "\x84pfel", 0, {0, 6}, 0}, // the program's case pairs
        {"\x98 \xe1", "\xe1", 0, {2}, 0},                // no pair: y diaeresis is no sharp s
        {"ab\x19"
         "ab",
         "bab",
         0,
         {},
         0}, // a paragraph end breaks a match
    };
    for (const Case &c : cases) {
        look_for(c.find, "", c.options);
        Bytes t = B(c.text);
        std::vector<long> got = all_matches(t);
        EXPECT_EQ(got, c.at) << c.text << " / " << c.find;
        if (!got.empty()) {
            SRCHSTATE s;
            srch_state_from_tag(&s, 0, 0);
            srch_find_text(&s, t.data(), t.size(), static_cast<size_t>(got.back()), t.size());
            uint16_t skipped = srch_spec.skipped;
            EXPECT_EQ(skipped, c.skipped) << c.text;
        }
    }
}

TEST(SearchMatch, AttributeStateFiltersMatches) {
    // "x" plain, then italic (0x0405) "x", then bold italic.
    const uint8_t it[9] = {TXT_ATTR, 255, 255, 0x05, 0x04, 255, 0, 0, TXT_ATTR};
    const uint8_t bi[9] = {TXT_ATTR, 255, 255, 0x06, 0x07, 255, 0, 0, TXT_ATTR};
    Bytes t = B("x ");
    t.insert(t.end(), it, it + 9);
    t.push_back('x');
    t.insert(t.end(), bi, bi + 9);
    t.push_back('x');
    look_for("x", "");
    srch_spec.search_attrs = 0x0005;
    EXPECT_EQ(all_matches(t), std::vector<long>({11}));
}

Bytes replace_all(Bytes t, const char *find, const char *repl, size_t room = 0xFFFF, int *result = nullptr) {
    look_for(find, repl);
    Bytes r = B(repl);
    SRCHSTATE s;
    srch_state_from_tag(&s, 0, 0);
    for (size_t p = 0;;) {
        long m = srch_find_text(&s, t.data(), t.size(), p, t.size());
        if (m < 0)
            break;
        size_t after = 0;
        int rc = srch_replace_bytes(t, static_cast<size_t>(m), s, r, room, &after);
        if (result)
            *result = rc;
        if (rc != SRCH_REPL_OK)
            break;
        p = after;
    }
    return t;
}

TEST(SearchReplace, Cases) {
    struct Case {
        const char *text, *find, *repl, *want;
    } cases[] = {
        {"one two one", "one", "1", "1 two 1"},
        {"a\tb c", "ab", "X", "X\t c"},           // the tab passed over stays
        {"a\rb", "ab", "X", "X\r"},               // so does a line break
        {"hy\x16phen", "hyphen", "word", "word"}, // the hyphen goes
        {"a\x15"
         "b",
         "a b", "ab", "ab"},       // a fixed space matched as a space is replaced
        {"xx", "x", "xx", "xxxx"}, // no rescanning of the replacement
    };
    for (const Case &c : cases)
        EXPECT_EQ(replace_all(B(c.text), c.find, c.repl), B(c.want)) << c.text;
}

TEST(SearchReplace, AttributesAroundReplacement) {
    look_for("x", "yy");
    srch_spec.replace_attrs = 0x0702;
    Bytes t = B("axb");
    SRCHSTATE s;
    srch_state_from_tag(&s, 0, 0);
    long m = srch_find_text(&s, t.data(), t.size(), 0, t.size());
    ASSERT_EQ(m, 1);
    size_t after = 0;
    ASSERT_EQ(srch_replace_bytes(t, 1, s, B("yy"), 0xFFFF, &after), SRCH_REPL_OK);
    ASSERT_EQ(t.size(), 3u + 1 + 18);
    EXPECT_EQ(t[1], TXT_ATTR);
    EXPECT_EQ(t[4] | (t[5] << 8), 0x0702);
    EXPECT_EQ(t[10], 'y');
    EXPECT_EQ(t[12], TXT_ATTR);
    EXPECT_EQ(after, 21u);
}

TEST(SearchReplace, TooLongLeavesTextUnchanged) {
    int rc = -1;
    Bytes t = replace_all(B("aaaa"), "a", "bbbb", 6, &rc);
    EXPECT_EQ(rc, SRCH_REPL_TOO_LONG);
    EXPECT_EQ(t, B("aaaa"));
}

} // namespace
