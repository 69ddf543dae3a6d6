// Text runs on the recording workstation: the characters and advances
// sent, justification, symbols of control codes, the spelling change of a
// hyphenated line end, leaders and runs longer than one call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lmwinlib/vdi_ws.h"
#include "render/map.h"
#include "render/textrun.h"

namespace {

std::vector<uint8_t> B(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

class TextRun : public ::testing::Test {
  protected:
    void SetUp() override {
        rnd_map_reset();
        // Entries are indexed by character code minus 32, so 192 of them cover codes 32 to 223.
        // The exceptions below differ from 100 so that an expected advance shows which character's
        // width was borrowed: 130 can only be '@', 90 'n', 60 the hyphen and 150 'W'.
        for (auto &w : widths)
            w = 100;
        widths[' ' - 32] = 50;
        widths['@' - 32] = 130;
        widths['n' - 32] = 90;
        widths['-' - 32] = 60;
        widths['W' - 32] = 150;
        // The device record is global and outlives the fixture, so it is cleared first. Otherwise
        // kerning, text_end or show_codes set by one test would carry over into the next.
        rnd_text_dev = RNDTEXTDEV{};
        rnd_text_dev.widths = widths;
        rnd_text_dev.takes_runs = 1;
        lmw_vdi_record_start(0);
    }
    void TearDown() override { lmw_vdi_record_stop(); }

    // Passes an advance array and returns just the entries the call reports. There can be fewer
    // than the bytes of text, since dropped codes get no entry.
    std::vector<int16_t> measure(const std::string &text, int16_t width, uint16_t flags = 0,
                                 int16_t max_gap = 0) {
        std::vector<uint8_t> t = B(text);
        // The filler -999 makes an entry that was counted but not written show up in a comparison.
        std::vector<int16_t> adv(t.size() + 2, -999);
        int16_t n = vdi_text_advances(1, 0, 0, t.data(), (int16_t)t.size(), width, flags, 0, 50, adv.data(),
                                      max_gap, 0);
        adv.resize((size_t)n);
        return adv;
    }
    // The characters of every recorded text call, in order.
    std::string sent() {
        std::string s;
        for (int i = 0; i < lmw_vdi_record_count(); i++) {
            const LMW_VDIREC *e = lmw_vdi_record_entry(i);
            // Function 10 of opcode 11 is justified text, whose first two intin words are spacing
            // flags. The characters begin after them.
            int from = e->contrl[5] == 10 ? 2 : 0;
            for (int k = from; k < e->contrl[3]; k++)
                s += (char)e->intin[k];
        }
        return s;
    }
    uint16_t widths[192];
};

TEST_F(TextRun, JustificationSpreadsTheRemainderWithItsSign) {
    // Without letter spacing the spaces share whatever the letters leave, and their own width of
    // 50 does not count: 307 - 300 = 7 becomes 4 and 3, larger share first. With letter spacing
    // the excess over the natural width goes to the letters except the last. At 480 - 450 = 30,
    // three gaps would need 10 each but are held to 5, so the space takes the other 15. Without a
    // space the limit gives way: 10 over three gaps is 4, 3, 3 although max_gap is 1.
    struct Case {
        const char *name;
        std::string text;
        int16_t width;
        uint16_t flags;
        int16_t max_gap;
        std::vector<int16_t> adv;
    } cases[] = {
        {"two spaces, 7 over", "a b c", 300 + 7, 0, 0, {100, 4, 100, 3, 100}},
        {"two spaces, 7 under", "a b c", 300 - 7, 0, 0, {100, -4, 100, -3, 100}},
        {"letters within the largest gap",
         "ab cd",
         400 + 50 + 9,
         TRF_LETTER_SPACING,
         5,
         {103, 103, 50, 103, 100}},
        {"letters past the largest gap, spaces take the rest",
         "ab cd",
         400 + 50 + 30,
         TRF_LETTER_SPACING,
         5,
         {105, 105, 50 + 5 * 3, 105, 100}},
        {"no spaces: every gap takes it, the last letter none",
         "abcd",
         400 + 10,
         TRF_LETTER_SPACING,
         1,
         {104, 103, 103, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(measure(c.text, c.width, c.flags, c.max_gap), c.adv);
    }
}

TEST_F(TextRun, ControlCodesBecomeSpacesOrSymbols) {
    // Symbols take the width of another character: a tab or shown hyphen that of '-', a paragraph
    // end that of 'W', and the fixed spaces 0x11 and 0x12 those of '@' and 'n'. A code that is
    // dropped leaves no advance, so "a\tb\r" measures as two entries.
    struct Case {
        const char *name;
        uint8_t show;
        std::string text;
        int16_t width;
        std::string drawn;
        std::vector<int16_t> adv;
    } cases[] = {
        {"a tab alone takes the run width", 1, "\t", 500, "\xE1", {500}},
        {"a tab in a run is as wide as a hyphen", 1, "a\t", 500, "a\xE1", {100, 60}},
        {"tabs and breaks dropped without codes", 0, "a\tb\r", 200, "ab", {100, 100}},
        {"fixed spaces", 0, "\x11\x12", 220, "  ", {130, 90}},
        {"fixed spaces shown", 1, "\x11", 130, "\xE2", {130}},
        {"paragraph end shown", 1, "a\x19", 250, "a\xBC", {100, 150}},
        {"zero-width hyphens", 1, "a\x17\x03", 100, "a", {100}},
        {"shown hyphen", 1, "a\x16", 160, "a\xE3", {100, 60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rnd_text_dev.show_codes = c.show;
        EXPECT_EQ(measure(c.text, c.width), c.adv);
        lmw_vdi_record_clear();
        std::vector<uint8_t> t = B(c.text);
        // The same run with a null advance array is drawn instead of measured, which gives sent()
        // something to read.
        vdi_text_advances(1, 0, 0, t.data(), (int16_t)t.size(), c.width, 0, 0, 50, nullptr, 0, 0);
        EXPECT_EQ(sent(), c.drawn);
    }
}

TEST_F(TextRun, AllDroppedMeasuresTheRunWidthAndDrawsNothing) {
    std::vector<uint8_t> t = B("\x03\x05");
    int16_t adv[4] = {-1, -1, -1, -1};
    // Measuring still yields one entry holding the whole run width, so the caller's position moves
    // on by 321. Drawing the same bytes returns 0.
    EXPECT_EQ(vdi_text_advances(1, 0, 0, t.data(), 2, 321, 0, 0, 50, adv, 0, 0), 1);
    EXPECT_EQ(adv[0], 321);
    EXPECT_EQ(adv[1], -1);
    EXPECT_EQ(vdi_text_advances(1, 0, 0, t.data(), 2, 321, 0, 0, 50, nullptr, 0, 0), 0);
    EXPECT_EQ(lmw_vdi_record_count(), 0);
}

TEST_F(TextRun, SpellingChangeOfAHyphenatedLineEnd) {
    // Mode 3 turns a final c into k and keeps its case, and mode 1 doubles the last letter. Mode 2
    // appends a letter from beyond the run: with "xy" following it is the y, not the x, and
    // nothing is added when the paragraph ends before that letter.
    struct Case {
        std::string text;
        int mode;
        std::string after; // text following the run in its block
        std::string drawn;
    } cases[] = {
        {"abc", 3, "", "abk"},
        {"ABC", 3, "", "ABK"},
        {"ab", 1, "", "abb"},
        {"Schif", 2,
         "\x04"
         "f"
         "fahrt",
         "Schiff"},
        {"ab", 2,
         "\x18\x01\x02\x03\x04\x05\x06\x07\x18"
         "xy",
         "aby"},                   // an attribute record passed over
        {"ab", 2, "x\x19y", "ab"}, // the paragraph ends first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " mode " + std::to_string(c.mode));
        std::vector<uint8_t> t = B(c.text + c.after);
        // Mode 2 reads past the run's own count, so the end of the block must be set for each
        // case. The pointer refers to this iteration's buffer.
        rnd_text_dev.text_end = t.data() + t.size();
        lmw_vdi_record_clear();
        vdi_text_advances(1, 0, 0, t.data(), (int16_t)c.text.size(), 1000, (uint16_t)c.mode, 0, 50, nullptr,
                          0, 0);
        EXPECT_EQ(sent(), c.drawn);
        lmw_vdi_record_clear();
        // Here the mode is an argument of its own, while vdi_text_advances takes it in the low
        // bits of its flags. Both must draw the same text.
        v_justified(1, 0, 0, t.data(), (int16_t)c.text.size(), 100, 0, 0, nullptr, 0, (int16_t)c.mode);
        EXPECT_EQ(sent(), c.drawn);
    }
}

TEST_F(TextRun, KerningLooksThroughHyphensAndUsesBaseLetters) {
    // The table starts with 192 two-byte offsets, low byte first, one for each code from 32. That
    // fills 384 bytes, so the first pair list begins at 384.
    std::vector<uint8_t> kern(384 + 8, 0);
    uint16_t list = 384;
    kern[2 * ('A' - 32)] = (uint8_t)list;
    kern[2 * ('A' - 32) + 1] = (uint8_t)(list >> 8);
    kern[list] = 'V';
    int16_t adj = -30;
    // An entry is the second letter followed by a signed 16-bit adjustment. This one lies at the
    // odd offset 385, hence the copy by bytes.
    memcpy(&kern[list + 1], &adj, 2);
    rnd_text_dev.kern = kern.data();
    rnd_text_dev.kern_bytes = (uint16_t)kern.size();
    // The A shrinks to 100 - 30 = 70. The 30 units left of the width of 200 go nowhere, as there
    // is no space and no letter spacing.
    EXPECT_EQ(measure("AV", 200, TRF_KERNING), (std::vector<int16_t>{70, 100}));
    EXPECT_EQ(measure("A\x17V", 200, TRF_KERNING), (std::vector<int16_t>{70, 100}));
    EXPECT_EQ(measure("AV", 200, 0), (std::vector<int16_t>{100, 100}));
}

TEST_F(TextRun, LongRunsGoOutAsSeveralCallsAtTheirExactPlaces) {
    std::string text(150, 'x');
    std::vector<uint8_t> t = B(text);
    // 10 page units a pixel: the advances round, the positions do not drift.
    view_set_mapping(0, 0, 10001, 10001, 0, 0, 1001, 1001);
    int16_t n = vdi_text_advances(1, 1000, 2000, t.data(), 150, 15000, 0, 0, 50, nullptr, 0, 0);
    EXPECT_EQ(n, 150);
    ASSERT_EQ(lmw_vdi_record_count(), 3);
    int chars = 0;
    // Page x 1000 at 10 units a pixel. From here x adds up the advances sent, and each call must
    // begin exactly where the previous one ended.
    int16_t x = 100;
    for (int i = 0; i < 3; i++) {
        const LMW_VDIREC *e = lmw_vdi_record_entry(i);
        EXPECT_EQ(e->contrl[0], 11);
        EXPECT_EQ(e->contrl[5], 11);
        EXPECT_FALSE(e->overflow);
        EXPECT_LE(e->contrl[3], TR_RUN_CALL_MAX);
        // One point for the start of the run and one for each character's advance.
        EXPECT_EQ(e->contrl[1], e->contrl[3] + 1);
        EXPECT_EQ(e->ptsin[0], x);
        EXPECT_EQ(e->ptsin[1], 200);
        for (int k = 0; k < e->contrl[3]; k++)
            x = (int16_t)(x + e->ptsin[2 * k + 2]);
        chars += e->contrl[3];
    }
    EXPECT_EQ(chars, 150);
    EXPECT_EQ(x, rnd_world_x(1000 + 15000));

    // Without run calls: one text call per character.
    lmw_vdi_record_clear();
    rnd_text_dev.takes_runs = 0;
    vdi_text_advances(1, 0, 0, t.data(), 3, 300, 0, 0, 50, nullptr, 0, 0);
    ASSERT_EQ(lmw_vdi_record_count(), 3);
    EXPECT_EQ(lmw_vdi_record_entry(2)->contrl[0], 8);
    // The third character starts after two advances of 100 page units, which is 20 pixels.
    EXPECT_EQ(lmw_vdi_record_entry(2)->ptsin[0], 20);
}

TEST_F(TextRun, LeadersPlaceTheLargerHalfOfTheBlanksBeforeTheDot) {
    uint8_t dot = '.';
    // The high bit of the count marks a leader, and the low bits say how often the dot repeats.
    // Each repeat is the dot with 3 blanks, two before and one after, so 3 * 4 = 12 characters.
    EXPECT_EQ(v_justified(1, 0, 0, &dot, (int16_t)0x8003, 300, 0, 0, nullptr, 3, 0), 12);
    EXPECT_EQ(sent(), "  .   .   . ");
    ASSERT_EQ(lmw_vdi_record_count(), 1);
    EXPECT_EQ(lmw_vdi_record_entry(0)->contrl[5], 10);
    // The 12 characters and the two spacing words.
    EXPECT_EQ(lmw_vdi_record_entry(0)->contrl[3], 14);
}

TEST_F(TextRun, JustifiedRunsPastOneCallAreSplitWithoutLosingLength) {
    // For the leader the count is a number of repeats, not the length of the text, which is a
    // single dot. Five repeats of 1 + 127 characters make 640.
    struct Case {
        const char *name;
        std::vector<uint8_t> text;
        int16_t count;
        int16_t spacing;
        int chars;
    } cases[] = {
        {"300 characters", std::vector<uint8_t>(300, 'y'), 300, 0, 300},
        {"a leader of wide spacing", {'.'}, (int16_t)(0x8000 | 5), 127, 5 * 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lmw_vdi_record_clear();
        EXPECT_EQ(v_justified(1, 10, 20, c.text.data(), c.count, 3000, 1, 0, nullptr, c.spacing, 0), c.chars);
        int chars = 0, length = 0;
        int16_t next_x = 10;
        for (int i = 0; i < lmw_vdi_record_count(); i++) {
            const LMW_VDIREC *e = lmw_vdi_record_entry(i);
            EXPECT_FALSE(e->overflow);
            EXPECT_LE(e->contrl[3], VDI_INTIN_WORDS);
            EXPECT_EQ(e->ptsin[0], next_x);
            // A piece's start plus its length must be the start of the next, so the pieces leave
            // no gap and the lengths add up to the full 3000.
            next_x = (int16_t)(e->ptsin[0] + e->ptsin[2]);
            chars += e->contrl[3] - 2;
            length += e->ptsin[2];
        }
        EXPECT_EQ(chars, c.chars);
        EXPECT_EQ(length, 3000);
    }
}

} // namespace
