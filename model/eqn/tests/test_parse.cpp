// The equation language: keyword tables, tokens, the text area and the
// reduction into boxes.
#include <gtest/gtest.h>

#include <cstring>

#include "eqn_fixture.h"

// Checks the equation language from the bottom up: the packed keyword tables and their lookup, the
// cutting of tokens, the font markers in the text area and the reduction into boxes. The lower
// tests call eqn_keyword and eqn_token directly. The others run a whole source through EqnRun and
// look at its ok flag, at its tree written as a string, or at the nodes and text left in g_eqn.
TEST(EqnKeywords, TablesHoldTheVocabularyInByteOrder) {
    const int expected[7] = {5, 21, 38, 26, 27, 9, 8};
    int total = 0;
    for (int len = 1; len <= 7; len++) {
        int count = 0;
        const uint8_t *prev = nullptr;
        // An entry is a word of len letters and 4 more bytes, so three-letter words stand 7 bytes
        // apart, and a zero in place of a first letter ends the table. The strict comparison below
        // also rules out a word listed twice.
        for (const uint8_t *p = EQNKEYTAB[len - 1]; *p; p += len + 4, count++) {
            if (prev) {
                EXPECT_LT(std::memcmp(prev, p, (size_t)len), 0) << "length " << len;
            }
            prev = p;
        }
        EXPECT_EQ(count, expected[len - 1]) << "length " << len;
        total += count;
    }
    EXPECT_EQ(total, 134);
}

TEST(EqnKeywords, LookupGivesCodeAndKind) {
    struct Case {
        const char *word;
        uint8_t code;
        uint16_t kind;
    } cases[] = {
        {"{", 0x01, 0},       {"bar", 0x03, 0x400},    {"Vec", 0x11, 0x400},  {"size", 0x18, 0},
        {"fat", 0x19, 0},     {"bold", 0x19, 0},       {"sqrt", 0x1F, 0x200}, {"/", 0x20, 0x400},
        {"sum", 0x27, 0x200}, {"matrix", 0x35, 0x200}, {"approx", 0x36, 3},   {"times", 0x4C, 3},
        {"and", 0x4D, 3},     {"tanh", 0x61, 3},       {"alpha", 0x62, 3},    {"XI", 0x85, 3},
        {"Sin", 0, 3},        {"sinus", 0, 3},         {"partiall", 0, 3},    {"upsilonx", 0, 3},
    };
    for (const Case &c : cases) {
        // Both start at 99, a value no case expects, so a lookup that left them unwritten would
        // fail. A word outside the tables must still write code 0 and kind 3, as Sin does for its
        // capital and partiall for its eighth letter.
        uint8_t code = 99;
        uint16_t kind = 99;
        eqn_keyword((int)std::strlen(c.word), (const uint8_t *)c.word, &code, &kind);
        EXPECT_EQ(code, c.code) << c.word;
        EXPECT_EQ(kind, c.kind) << c.word;
    }
}

TEST(EqnTokens, CutsWordsQuotesAndSingles) {
    // An attribute record inside a word is stepped over and clears the plain flag.
    const std::string attr("\x18\x01\x0a\x00\x00\x00\x00\x00\x18", 9);
    std::string src = "ab{c\"x\\\"y\" d~e " + attr + "f" + attr + "g";
    const uint8_t *p = (const uint8_t *)src.data();
    int rem = (int)src.size();
    uint8_t tok[EQN_TEXT_AREA + 1];
    const uint8_t *start;
    int plain, quote;
    struct Want {
        const char *text;
        int len, plain, quote;
    } want[] = {{"ab", 2, 1, 0}, {"{", 1, 1, 0}, {"c", 1, 1, 0}, {"x\"y", 4, 0, 7},
                {"d", 1, 1, 0},  {"~", 1, 1, 0}, {"e", 1, 1, 0}, {"fg", 2, 0, 0}};
    for (const Want &w : want) {
        int len = eqn_token(&p, &rem, tok, &start, &plain, &quote);
        EXPECT_EQ(len, w.len) << w.text;
        EXPECT_STREQ((const char *)tok, w.text);
        EXPECT_EQ(plain, w.plain) << w.text;
        EXPECT_EQ(quote, w.quote) << w.text;
    }
    EXPECT_EQ(eqn_token(&p, &rem, tok, &start, &plain, &quote), 0);
}

TEST(EqnTokens, WordsGetFontMarkersByCharacterKind) {
    EqnRun r("a+1 \"b+1\" x");
    ASSERT_TRUE(r.ok);
    const EQNNODE *w = eqn_node(eqn_node(g_eqn.head)->next);
    // a italic, + symbol, 1 upright; in quotes the digit stays italic.
    const uint8_t word[] = {255, 0, 0, 'a', 253, 0, 0, '+', 254, 0, 0, '1'};
    // Three characters, each behind a three-byte marker, make 12 bytes. Of the later two markers
    // just the font byte is compared, at offsets 4 and 8.
    ASSERT_EQ(w->length, sizeof word);
    EXPECT_EQ(std::memcmp(g_eqn.text + w->text, word, 3), 0);
    EXPECT_EQ(g_eqn.text[w->text + 4], 253);
    EXPECT_EQ(g_eqn.text[w->text + 8], 254);
    const EQNNODE *q = eqn_node(w->next);
    EXPECT_EQ(q->flags & 7, 7);
    EXPECT_EQ(q->length, 12);
    EXPECT_EQ(g_eqn.text[q->text + 8], 255);
    EXPECT_EQ(q->spos, 5) << "the quoted text's first character";
}

TEST(EqnTokens, TextAreaRoomCountsAMarkerBeforeEveryCharacter) {
    // "a1a1..." changes kind at every character: 4 bytes each.
    std::string word = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1 ";
    std::string src;
    for (int i = 0; i < 20; i++)
        src += word;
    EqnRun r(src);
    EXPECT_FALSE(r.ok) << "a full text area ends formatting";
    EXPECT_LE(g_eqn.text_next, EQN_TEXT_AREA);
    EqnRun small(word + word);
    EXPECT_TRUE(small.ok);
}

TEST(EqnTokens, FullNodeAreaEndsFormatting) {
    // The same limit of 157 holds four words and refuses seven, so the failure comes from the
    // number of nodes and not from the syntax.
    EqnRun r("a b c d e f g", 2 + 31 * 5);
    EXPECT_FALSE(r.ok);
    EqnRun fits("a b c d", 2 + 31 * 5);
    EXPECT_TRUE(fits.ok);
}

TEST(EqnParse, ReductionCases) {
    // In the trees, quotes mark plain text and brackets hold what hangs on a box. A keyword that
    // cannot be applied comes back as quoted text, as in size x or a matrix with columns of
    // unequal length.
    struct Case {
        const char *src, *tree;
    } cases[] = {
        {"a sub i sup 2", "\"a\"[sub[\"i\"] sup[\"2\"]]"},
        {"x over y over z", "over[over[\"x\" \"y\"] \"z\"]"},
        {"a sup b sup c", "\"a\"[sup[\"b\"[sup[\"c\"]]]]"},
        {"a {} b", "\"a\" \"b\""},
        {"a } b", "\"a\" \"}\" \"b\""},
        {"{ a { b }", "\"{\" \"a\" {[\"b\"]"},
        {"{ a } } b", "{[\"a\"] \"}\" \"b\""},
        {"size +2 x", "size=2 \"x\""},
        {"size 12 x", "size=12 \"x\""},
        {"size x", "\"size\" \"x\""},
        {"size -3 x", "size=-3 \"x\""},
        {"sum from i=0 to n x", "sum[\"x\" from[\"i=0\"] to[\"n\"]]"},
        {"Sin x", "\"Sin\" \"x\""},
        {"sin x", "sin \"x\""},
        {"sqrt a sup 2", "sqrt[\"a\"[sup[\"2\"]]]"},
        {"sqrt", "\"sqrt\""},
        {"x bar", "\"x\"[bar]"},
        {"bar x", "\"bar\" \"x\""},
        {"roman x", "roman! \"x\""},
        {"left ( a right )", "left[\"(\"] \"a\" right[\")\"]"},
        {"left (( a", "\"left\" \"((\" \"a\""},
        {"a right )", "\"a\" \"right\" \")\""},
        {"pile { a above b above c }", "pile[{[\"a\" above \"b\" above \"c\"]]"},
        {"pile { a above }", "\"pile\" {[\"a\" \"above\"]"},
        {"matrix { ccol { a above b } ccol { c above d } }",
         "matrix[{[ccol[{[\"a\" above \"b\"]] ccol[{[\"c\" above \"d\"]]]]"},
        {"matrix { ccol { a above b } ccol { c } }",
         "\"matrix\" {[ccol[{[\"a\" above \"b\"]] ccol[{[\"c\"]]]"},
        {"a over", "\"a\" \"over\""},
        {"a / b", "/[\"a\" \"b\"]"},
        {"alpha sub 1", "alpha[sub[\"1\"]]"},
        {"\"size\" x", "\"size\" \"x\""},
        {"a sub b sub c sub d", "\"a\"[sub[\"b\"[sub[\"c\"[sub[\"d\"]]]]]]"},
    };
    for (const Case &c : cases) {
        EqnRun r(c.src);
        EXPECT_EQ(r.tree(), c.tree) << c.src;
    }
}

TEST(EqnParse, EmptyAndBlankSourcesGiveNothing) {
    // The three high bytes are the marker values 253 to 255 of the text area; as a source they
    // count for nothing.
    for (const char *src : {"", "   ", "\xfd\xfe\xff", "{}"}) {
        EqnRun r(src);
        EXPECT_FALSE(r.ok) << src;
    }
}

TEST(EqnParse, DeepBracesBecomeText) {
    // Nesting this deep must not fail the run: some of the 300 braces have to turn up in the tree
    // as text.
    std::string src(300, '{');
    src += "x";
    src += std::string(300, '}');
    EqnRun r(src);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.tree().find("\"{\""), std::string::npos);
}
