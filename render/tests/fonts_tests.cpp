// Output fonts: font slots, the choice of size and style, scaled widths and
// kerning of scalable sizes, screen faces and the printer font list.
#include <gtest/gtest.h>

#include <cstring>

#include "../../docfiles/tests/dosfix.h"
#include "../../docfiles/tests/widgen.h"
#include "docfiles/dfhost.h"
#include "docfiles/widtable.h"
#include "render/fonts.h"

using widgen::Face;
using widgen::Size;
using widgen::Style;

namespace {

Style style(uint8_t code, uint16_t base = 100, const std::string &printer = "") {
    Style s;
    s.code = code;
    s.base = base;
    s.printer = printer;
    return s;
}

Size size(uint8_t points, std::vector<Style> styles) {
    Size s;
    s.points = points;
    s.styles = std::move(styles);
    return s;
}

class Fonts : public ::testing::Test {
  protected:
    DosFolder dir;
    void SetUp() override {
        memset(rnd_font_table, 0, sizeof rnd_font_table);
        rnd_para = RNDPARA{14, 10, 0, 1, 1000};
        rnd_font_reset();
        prt_font_log_clear();
        df_host_defaults();
    }
    void TearDown() override { wid_free(0); }
    void use(const std::vector<Face> &faces) {
        wid_free(0);
        dir.put("T.WID", widgen::current("Test", faces));
        strcpy(wid_path, "D:\\T.WID");
        ASSERT_NE(wid_load(), 0u);
        rnd_font_reset();
    }
};

} // namespace

TEST(FontSlots, SlotsForIds) {
    memset(rnd_font_table, 0, sizeof rnd_font_table);
    EXPECT_EQ(rnd_font_slot(7), 7); // free: claimed under its own number
    EXPECT_EQ(rnd_font_table[7], 7);
    EXPECT_EQ(rnd_font_slot(7), 7);
    EXPECT_EQ(rnd_font_slot(255), 255);
    rnd_font_table[9] = 300;
    EXPECT_EQ(rnd_font_slot(9), 1); // slot 9 holds another id: the first free one from 1
    EXPECT_EQ(rnd_font_slot(9), 1);
    EXPECT_EQ(rnd_font_slot(300), 9);
    EXPECT_EQ(rnd_font_slot(1000), 2);
    for (int i = 1; i < 255; i++)
        rnd_font_table[i] = (uint16_t)(2000 + i);
    EXPECT_EQ(rnd_font_slot(8), 254); // every slot taken: 254 is overwritten
    EXPECT_EQ(rnd_slot_font_id(254), 8);
}

// The size list is walked for the first size that equals the request or is
// scalable; a larger one gives the one before it.
TEST_F(Fonts, SizeChoice) {
    Face f;
    f.id = 14;
    f.sizes = {size(10, {style(1, 100)}), size(12, {style(1, 200)})};
    use({f});
    const int cases[][2] = {{11, 10}, {9, 10}, {14, 12}, {10, 10}, {12, 12}, {1, 10}, {254, 12}};
    for (auto &c : cases) {
        rnd_set_font(14, c[0], 1, 1, 0, 0);
        EXPECT_EQ(wid_entry_key(rnd_cur.size_entry), c[1]) << c[0];
        ASSERT_NE(rnd_cur.widths, nullptr);
        EXPECT_EQ(rnd_cur.widths[0], c[1] == 10 ? 100 : 200);
    }
    // An unknown face takes the first one; the line height follows the
    // tag's line spacing.
    rnd_para.line_spacing = 1250;
    EXPECT_EQ(rnd_set_font(99, 12, 1, 1, 0, 0), 250);
    EXPECT_EQ(rnd_cur.face, 0);
}

// Styles: the first entry when it matches, else the same slant by weight
// class (or weight bits); a class above 5 is bold.
TEST_F(Fonts, StyleChoice) {
    struct Case {
        std::vector<uint8_t> codes;
        uint16_t request;
        uint8_t chosen;
        uint16_t style;
    } cases[] = {
        {{1, 5, 2, 6}, 2, 2, 0x0702},               // bold
        {{1, 5, 2}, 6, 5, 0x0005},                  // bold italic missing: the italic below it
        {{1, 5, 2}, 0, 1, 0x0401},                  // lighter than any: the first entry
        {{0x31, 0x41, 0x71}, 0x0601, 0x41, 0x0401}, // semibold: the highest class below
        {{0x31, 0x41, 0x71}, 0x0702, 0x71, 0x0702},
        {{0x35, 0x45}, 0x0405, 0x45, 0x0405}, // italic by class
    };
    for (const Case &c : cases) {
        Face f;
        f.id = 14;
        std::vector<Style> styles;
        for (uint8_t code : c.codes)
            styles.push_back(style(code));
        f.sizes = {size(10, styles)};
        use({f});
        rnd_set_font(14, 10, c.request, 1, 0, 0);
        EXPECT_EQ(wid_entry_key(rnd_cur.style_entry), c.chosen) << std::hex << c.request;
        EXPECT_EQ(rnd_cur.style, c.style) << std::hex << c.request;
    }
}

// A scalable size scales its widths, metrics and kerning to half points,
// with 32-bit intermediates; kerning is held at 32767.
TEST_F(Fonts, ScalableSizes) {
    Face f;
    f.id = 14;
    Size s = size(255, {style(1, 600)});
    s.styles[0].kerns = {{'A', 'V', -120}, {'A', 'W', 30000}};
    s.m1 = 800;
    s.m2 = 240;
    f.sizes = {s};
    Face g;
    g.id = 2;
    Size big = size(255, {style(1, 30000)});
    big.wm = 1;
    big.wd = 1;
    big.styles[0].kerns = {{'T', 'o', 30000}, {'T', 'y', -30000}};
    g.sizes = {big};
    use({f, g});

    rnd_set_font(14, 10, 1 | RND_HALF, 1, 0, 0); // 10.5 points: 21 half points
    ASSERT_NE(rnd_cur.widths, nullptr);
    EXPECT_EQ(rnd_cur.widths[0], 600 * 21 / 120);
    EXPECT_EQ(rnd_cur.widths['A' - 32], (600 + 33) * 21 / 120);
    EXPECT_EQ(rnd_cur.metrics[0], 800 * 21 / 120);
    EXPECT_EQ(rnd_cur.metrics[1], 240 * 21 / 120);
    int16_t adjust;
    ASSERT_TRUE(wid_kern_find(rnd_cur.kerning, rnd_cur.kern_length, 'A', 'V', &adjust));
    EXPECT_EQ(adjust, -120 * 21 / 120);

    rnd_set_font(14, 254, 1, 1, 0, 0); // 1000 x 508 does not fit 16 bits
    EXPECT_EQ(rnd_cur.widths[0], 600 * 508 / 120);
    EXPECT_EQ(rnd_cur.widths[191], (600 + 191) * 508 / 120);
    ASSERT_TRUE(wid_kern_find(rnd_cur.kerning, rnd_cur.kern_length, 'A', 'V', &adjust));
    EXPECT_EQ(adjust, -120 * 508 / 120);
    ASSERT_TRUE(wid_kern_find(rnd_cur.kerning, rnd_cur.kern_length, 'A', 'W', &adjust));
    EXPECT_EQ(adjust, 32767); // 30000 x 508 / 120 is held at 32767

    rnd_set_font(2, 72, 1, 1, 0, 0);
    ASSERT_TRUE(wid_kern_find(rnd_cur.kerning, rnd_cur.kern_length, 'T', 'o', &adjust));
    EXPECT_EQ(adjust, 32767);
    ASSERT_TRUE(wid_kern_find(rnd_cur.kerning, rnd_cur.kern_length, 'T', 'y', &adjust));
    EXPECT_EQ(adjust, -32767);
    EXPECT_EQ(rnd_cur.widths[0], 65535); // widths are held at the largest word

    // The cache gives the same arrays again for the same key.
    rnd_set_font(14, 10, 1 | RND_HALF, 1, 0, 0);
    const uint16_t *first = rnd_cur.widths;
    rnd_set_font(2, 72, 1, 1, 0, 0);
    rnd_set_font(14, 10, 1 | RND_HALF, 1, 0, 0);
    EXPECT_EQ(rnd_cur.widths, first);
}

// Superscript, subscript and small caps take their sizes from the settings;
// -1 keeps the tag's values.
TEST_F(Fonts, TagValuesAndScripts) {
    Face f;
    f.id = 14;
    f.sizes = {size(6, {style(1, 60)}), size(10, {style(1, 100)}), size(12, {style(1, 120)})};
    use({f});
    rnd_typo = RNDTYPO{6, 6, 8, 20, -12};
    rnd_para = RNDPARA{14, 12, 1, 3, 1000};
    rnd_set_font(-1, -1, -1, -1, 0, 0);
    EXPECT_EQ(rnd_cur.size, 12);
    EXPECT_EQ(rnd_cur.colour, 3);
    rnd_set_font(-1, -1, 1 | RND_SUPER, -1, 0, 0);
    EXPECT_EQ(wid_entry_key(rnd_cur.size_entry), 6);
    EXPECT_EQ(rnd_cur.shift, 5);
    rnd_set_font(-1, -1, 1 | RND_SMALLCAPS, -1, 0, 0);
    EXPECT_EQ(wid_entry_key(rnd_cur.size_entry), 6); // 8 points: the 6 below it
    EXPECT_EQ(rnd_run_shift(12, 10), 20);
    EXPECT_EQ(rnd_run_shift(-12, 10), -20);
    EXPECT_EQ(rnd_quarter(-3), -12);
    uint16_t rem;
    EXPECT_EQ(rnd_muldiv_rem(1000, 300, 7, &rem), (uint16_t)(300000 / 7));
    EXPECT_EQ(rem, 300000 % 7);
    EXPECT_EQ(rnd_udiv(7, 2), 3);
}

TEST(ScreenFonts, BuiltInFaceForEachId) {
    static std::vector<int> sent;
    rnd_vst_font = [](void *, int face) { sent.push_back(face); };
    const int cases[][2] = {{1, 0},   {2, 0},   {14, 0},  {3, 14},  {49, 14},  {50, 2},  {100, 2},
                            {101, 1}, {127, 1}, {128, 2}, {150, 2}, {151, 14}, {200, 14}};
    for (auto &c : cases) {
        memset(rnd_font_table, 0, sizeof rnd_font_table);
        uint16_t slot = rnd_font_slot((uint16_t)c[0]);
        sent.clear();
        EXPECT_EQ(rnd_screen_font(nullptr, slot), c[1]) << c[0];
        EXPECT_EQ(sent.size(), c[1] ? 1u : 0u);
    }
}

// The printer font list: every style with a printer name or flag bit 7,
// its digit from a "[d" suffix, between the start and end escapes.
TEST_F(Fonts, PrinterFontList) {
    Face f;
    f.id = 14;
    Style a = style(1, 100, "Times-Roman[3");
    a.flags = 0x85;
    a.value = 0x1234;
    Style b = style(2, 100, "Times-Bold");
    Style c = style(5);
    c.flags = 0x80;
    Style d = style(6); // neither: not sent
    f.sizes = {size(10, {a, b, c, d})};
    use({f});
    prt_register_fonts(nullptr);
    ASSERT_EQ(prt_font_log_count(), 5);
    EXPECT_EQ(prt_font_log_at(0)->mode, 1);
    EXPECT_EQ(prt_font_log_at(4)->mode, 2);
    const PRTFONTREG *r = prt_font_log_at(1);
    EXPECT_STREQ(r->name, "Times-Roman");
    EXPECT_EQ(r->digit, 3);
    EXPECT_EQ(r->flag7, 0x80);
    EXPECT_EQ(r->nibble, 5);
    EXPECT_EQ(r->value, 0x1234);
    EXPECT_EQ(r->size, 10);
    EXPECT_STREQ(prt_font_log_at(2)->name, "Times-Bold");
    EXPECT_EQ(prt_font_log_at(2)->digit, 0);
    EXPECT_STREQ(prt_font_log_at(3)->name, "");
    EXPECT_EQ(prt_font_log_at(3)->flag7, 0x80);
}
