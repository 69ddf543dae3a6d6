// The character-set tables against Python's codecs, and the conversions.
#include "win/charset.h"
#include "win/kernel.h"
#include "testenv/testkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {


TEST(Charset, TablesAgreeWithPythonCodecs) {
    struct {
        const char *codec;
        const uint16_t *table;
    } sets[] = {{"cp437", cs_oem_unicode}, {"cp1252", cs_ansi_unicode}};
    for (const auto &s : sets) {
        // Codes Python cannot decode stand for themselves.
        std::string out = testkit::python(std::string("for b in range(256):\n"
                                             "    try: print(ord(bytes([b]).decode('") +
                                 s.codec + "')))\n    except UnicodeDecodeError: print(b)\n");
        const char *p = out.c_str();
        for (int code = 0; code < 256; code++) {
            char *end;
            long u = strtol(p, &end, 10);
            ASSERT_NE(end, p) << s.codec << ": python3 gave no value for " << code;
            p = end;
            // Python decodes the control range of 437 as controls, like the table.
            EXPECT_EQ(s.table[code], u) << s.codec << " code " << code;
        }
    }
}

TEST(Charset, AnsiAndOemConvertBothWays) {
    struct {
        uint8_t ansi, oem;
    } same[] = {{'A', 'A'},   {0xE9, 0x82}, {0xC4, 0x8E}, {0xFC, 0x81},
                {0xA3, 0x9C}, {0xDF, 0xE1}, {0xB0, 0xF8}};
    for (const auto &c : same) {
        EXPECT_EQ(cs_ansi_to_oem(c.ansi), c.oem) << (int)c.ansi;
        EXPECT_EQ(cs_oem_to_ansi(c.oem), c.ansi) << (int)c.oem;
    }
    // What the other set lacks becomes the nearest plain character.
    EXPECT_EQ(cs_ansi_to_oem(0xC0), 'A'); // A grave
    EXPECT_EQ(cs_ansi_to_oem(0x93), '"'); // left double quote
    EXPECT_EQ(cs_oem_to_ansi(0xC4), '-'); // box horizontal
    EXPECT_EQ(cs_oem_to_ansi(0xB3), '|'); // box vertical
    EXPECT_EQ(cs_oem_to_ansi(0xC5), '+'); // box cross
    EXPECT_EQ(cs_oem_to_ansi(0xE3), 'p'); // pi

    char buf[16] = "Caf\xE9 \xC0!";
    AnsiToOem(buf, buf); // in place, as Windows allows
    EXPECT_STREQ(buf, "Caf\x82 A!");
    char back[16];
    OemToAnsi(buf, back);
    EXPECT_STREQ(back, "Caf\xE9 A!");
    char raw[3] = {'\xE9', 0, '\xFC'};
    char out[3];
    AnsiToOemBuff(raw, out, 3); // counted, NULs included
    EXPECT_EQ(out[0], '\x82');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], '\x81');
    OemToAnsiBuff(out, raw, 3);
    EXPECT_EQ(raw[2], '\xFC');
    EXPECT_EQ(GetKBCodePage(), 437);
}

TEST(Charset, Utf8Conversions) {
    char out[32];
    EXPECT_EQ(cs_oem_to_utf8("\x82t\x82", out, sizeof out), 5);
    EXPECT_STREQ(out, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(cs_oem_to_utf8("\xC9\xCD", out, sizeof out), 6); // box corner, double line
    EXPECT_STREQ(out, "\xE2\x95\x94\xE2\x95\x90");
    EXPECT_EQ(cs_ansi_to_utf8("\x80", out, sizeof out), 3);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    EXPECT_EQ(cs_oem_to_utf8("\x82\x82", out, 4), -1); // too small

    int lost = -1;
    EXPECT_EQ(cs_utf8_to_oem("\xC3\xA9t\xE2\x82\xAC\xFF!", out, sizeof out, '_', &lost), 5);
    EXPECT_STREQ(out, "\x82t__!"); // the euro sign and a bad byte are lost
    EXPECT_EQ(lost, 2);
    EXPECT_EQ(cs_utf8_to_ansi("\xE2\x82\xAC\xC3\xA9", out, sizeof out, '?', &lost), 2);
    EXPECT_STREQ(out, "\x80\xE9");
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(cs_utf8_to_oem("\xC0\xAF", out, sizeof out, '_', &lost), 2); // overlong form
    EXPECT_EQ(lost, 2);
    EXPECT_EQ(cs_utf8_to_oem("abc", out, 3, '_', nullptr), -1);

    EXPECT_EQ(cs_oem_upper('a'), 'A');
    EXPECT_EQ(cs_oem_upper(0x82), 0x90);
    EXPECT_EQ(cs_oem_upper('1'), '1');
}

} // namespace
