// An equation formatted in an indexed block: the paragraph holding it grows
// with its draw list, and the paragraphs after it move.
#include <vector>

#include "eqn/eqn.h"
#include "model/paraindex.h"
#include "model_fixture.h"

namespace {

// Formats one equation inside a block that has a paragraph index and checks that the index follows
// the text. The test takes both paragraphs' ranges, formats, and takes them again: the first must
// grow by the block's growth and the second must move by it with its length unchanged. A second
// formatting must leave the sizes alone. The width table is shared with the font callback, so it
// has to be filled before the first formatting.
uint16_t widths[192];

int select_font(void *, const TSFONTREQ *req, TSFONT *out) {
    *out = TSFONT{};
    out->widths = widths;
    out->ascent = (uint16_t)(req->size * 12);
    out->descent = (uint16_t)(req->size * 4);
    out->size = req->size;
    return 1;
}

Bytes equation(const std::string &src) {
    // Counts the kind byte, the header and the source, but not the opening byte, the length word
    // or the closing 27.
    uint16_t l = (uint16_t)(EQI_SOURCE + src.size());
    Bytes b{26, (uint8_t)l, (uint8_t)(l >> 8), 6};
    b.resize(3 + EQI_SOURCE, 0);
    b[3 + EQI_N] = (uint8_t)src.size();
    b[3 + EQI_FACE] = 1;
    b[3 + EQI_SIZE] = 10;
    b.insert(b.end(), src.begin(), src.end());
    b.push_back(27);
    return b;
}

class EqnPara : public ModelTest {};

TEST_F(EqnPara, FirstFormattingGrowsTheParagraph) {
    for (uint16_t &w : widths)
        w = 100;
    Bytes first{'a'};
    Bytes eq = equation("x sup 2");
    first.insert(first.end(), eq.begin(), eq.end());
    first.push_back('b');
    first.push_back(25);
    MEMHANDLE h = indexed({first, Bytes{'c', 25}}, {0, 0});
    uint16_t s0, l0, s1, l1;
    para_range(h, 0, &s0, &l0);
    para_range(h, 1, &s1, &l1);
    TSFONTHOST fonts{nullptr, select_font};
    std::vector<uint8_t> area(EQN_NODE_AREA);
    EQNITEMHOST host{&fonts, 9, area.data(), EQN_NODE_AREA};
    uint16_t before = mem_h_size(h);
    // Paragraph start plus 4: past the 'a', the opening byte and the length word.
    eqn_compile(h, (uint16_t)(s0 + 4), &host);
    uint16_t grown = (uint16_t)(mem_h_size(h) - before);
    ASSERT_GT(grown, 0);
    uint16_t s0b, l0b, s1b, l1b;
    para_range(h, 0, &s0b, &l0b);
    para_range(h, 1, &s1b, &l1b);
    EXPECT_EQ(l0b, l0 + grown);
    EXPECT_EQ(s1b, s1 + grown);
    EXPECT_EQ(l1b, l1);
    // Formatting again writes in place.
    eqn_compile(h, (uint16_t)(s0 + 4), &host);
    EXPECT_EQ(mem_h_size(h), before + grown);
    para_range(h, 0, &s0b, &l0b);
    EXPECT_EQ(l0b, l0 + grown);
    mem_h_free(h);
}

} // namespace
