/*
 * Checks the character classes against a table of sample bytes and then converts text in place,
 * first as a terminated string and then as a counted buffer. The samples cover plain letters,
 * accented pairs, signs between the letters and the zero byte.
 */
#include "win/charclass.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CharClass, ClassesOfTheAnsiSet) {
    struct Case {
        unsigned char c;
        bool alpha, upper, lower, alnum;
    } cases[] = {
        {'A', true, true, false, true},     {'z', true, false, true, true},
        {'5', false, false, false, true},   {' ', false, false, false, false},
        {'.', false, false, false, false},  {0xC4, true, true, false, true},
        {0xE9, true, false, true, true},    {0xD7, false, false, false, false},
        {0xF7, false, false, false, false}, {0xDF, true, false, true, true},
        {0x8A, true, true, false, true},    {0xFF, true, false, true, true},
        {0xB2, false, false, false, false}, {0x00, false, false, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(IsCharAlpha((char)k.c) != 0, k.alpha);
        EXPECT_EQ(IsCharUpper((char)k.c) != 0, k.upper);
        EXPECT_EQ(IsCharLower((char)k.c) != 0, k.lower);
        EXPECT_EQ(IsCharAlphaNumeric((char)k.c) != 0, k.alnum);
    }
}

TEST(CharClass, CaseConversionKeepsNonLettersAndPairsAccents) {
    // The literal is split because a hex escape would otherwise take the following "e" as another
    // digit.
    char text[] = "Gr\xFC\xDF"
                  "e 12 \x9A\xFF\xD7";
    AnsiUpper(text);
    EXPECT_STREQ(text, "GR\xDC\xDF"
                       "E 12 \x8A\x9F\xD7");
    AnsiLower(text);
    EXPECT_STREQ(text, "gr\xFC\xDF"
                       "e 12 \x9A\xFF\xD7");

    // The zero in the middle shows that the counted calls don't stop there.
    char buf[4] = {'a', 0, 'b', 'C'};
    EXPECT_EQ(AnsiUpperBuff(buf, 4), 4u);
    EXPECT_EQ(0, memcmp(buf, "A\0BC", 4));
    // A count of 3 must leave the final C in upper case.
    EXPECT_EQ(AnsiLowerBuff(buf, 3), 3u);
    EXPECT_EQ(0, memcmp(buf, "a\0bC", 4));
}
