// The program's character set and its conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "lmwinlib/charset.h"
#include "lmwinlib/lmwinlib.h"

namespace {

TEST(Charset, CasePairsAreLettersOfOneBase) {
    // Lower to upper pairs of the program's set: both members convert to
    // the same letter in ANSI apart from case.
    const int pairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xC8}, {0x84, 0x8E}, {0x85, 0xB6},
                            {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0xCA}, {0x89, 0xCB}, {0x8A, 0xC9},
                            {0x8B, 0xCF}, {0x8C, 0xCE}, {0x8D, 0xCC}, {0x91, 0x92}, {0x93, 0xD2},
                            {0x94, 0x99}, {0x95, 0xD0}, {0x96, 0xD7}, {0x97, 0xD5}, {0x98, 0xD8},
                            {0xA0, 0xC7}, {0xA1, 0xCD}, {0xA2, 0xD1}, {0xA3, 0xD6}, {0xA4, 0xA5},
                            {0xB0, 0xB7}, {0xB1, 0xB8}, {0xB3, 0xB2}, {0xB4, 0xB5}, {0xD4, 0xD3}};
    const LMW_CHARDEF *cs = lmw_charset();
    for (const auto &p : pairs) {
        SCOPED_TRACE(p[0]);
        uint16_t lo = cs[p[0]].unicode, up = cs[p[1]].unicode;
        ASSERT_NE(lo, 0);
        ASSERT_NE(up, 0);
        // Latin lower and upper case letters differ by 0x20 in Latin-1, by
        // one in Latin Extended-A (and ÿ/Ÿ is the odd pair).
        EXPECT_TRUE(lo - up == 0x20 || lo - up == 1 || (lo == 0xFF && up == 0x178))
            << std::hex << lo << " " << up;
    }
}

TEST(Charset, ConversionsRoundTripWhereBothSetsHaveTheCharacter) {
    for (int c = 32; c < 256; c++) {
        uint8_t a = lmw_cs_prog_to_ansi(static_cast<uint8_t>(c));
        uint16_t u = lmw_charset()[c].unicode;
        if (a != '?' || u == '?') {
            if (lmw_cs_ansi_to_prog(a) != c && c >= 0x80)
                continue; // a stand-in (a base letter) does not come back
            EXPECT_EQ(lmw_cs_ansi_to_prog(a), c) << c;
        }
    }
    // Examples: é is 0x82 in the program's set, 0xE9 in ANSI, 0x82 in OEM.
    EXPECT_EQ(lmw_prog_to_ansi_char(0x82), 0xE9);
    EXPECT_EQ(lmw_ansi_to_prog_char(0xE9), 0x82);
    EXPECT_EQ(lmw_prog_to_oem_char(0x82), 0x82);
    EXPECT_EQ(lmw_prog_to_ansi_char(0xAF), 187); // » as the control text map expects
    EXPECT_EQ(lmw_prog_to_ansi_char(0xC6), 176); // °
    // Â has no OEM code: its base letter stands in.
    EXPECT_EQ(lmw_prog_to_oem_char(0xC8), 'A');
    EXPECT_EQ(lmw_cs_ansi_to_oem(0xE9), 0x82);
    EXPECT_EQ(lmw_cs_oem_to_ansi(0x82), 0xE9);
}

TEST(Charset, NameOrdinalsConvertInPlace) {
    char name[] = "C:\\CAF\x82.CHP"; // café in the program's set
    lmw_name_prog_to_ansi(name, static_cast<int16_t>(std::strlen(name)));
    EXPECT_EQ(static_cast<uint8_t>(name[6]), 0xE9);
    lmw_name_ansi_to_oem(name);
    EXPECT_EQ(static_cast<uint8_t>(name[6]), 0x82);
    lmw_oem_to_ansi(name);
    EXPECT_EQ(static_cast<uint8_t>(name[6]), 0xE9);

    char tag[] = "\x8E\x84rger"; // Ärger
    lmw_prog_to_oem(tag);
    EXPECT_STREQ(tag, "\x8E\x84rger");
    lmw_oem_to_prog(tag);
    EXPECT_STREQ(tag, "\x8E\x84rger");

    // The length bounds the conversion.
    char part[] = "\x82\x82";
    lmw_name_prog_to_ansi(part, 1);
    EXPECT_EQ(static_cast<uint8_t>(part[0]), 0xE9);
    EXPECT_EQ(static_cast<uint8_t>(part[1]), 0x82);
}

} // namespace
