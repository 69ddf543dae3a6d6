// Box layout and the draw list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "eqn_fixture.h"

namespace {

struct Laid {
    std::vector<uint8_t> list;
    int16_t width = 0, ascent = 0, descent = 0;
};

Laid lay(const std::string &src, uint16_t limit = 16000) {
    EqnRun r(src);
    Laid out;
    if (!r.ok)
        return out;
    g_eqn.fonts = &eqt_fonts;
    g_eqn.sym_face = EQT_SYM;
    g_eqn.base_size = 10;
    g_eqn.sub_size = 7;
    g_eqn.sup_size = 7;
    g_eqn.sub_shift = 30;
    g_eqn.sup_shift = -50;
    g_eqn.list_start = (uint16_t)src.size();
    EQNFONT f = eqt_font(10);
    eqn_layout(g_eqn.head, &f);
    out.list.resize(limit);
    uint16_t n = eqn_emit(g_eqn.head, &f, &out.width, &out.ascent, &out.descent, out.list.data(), limit);
    out.list.resize(n);
    return out;
}

std::string hex(const std::vector<uint8_t> &b) {
    std::string s;
    char t[4];
    for (uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02X", c);
        s += t;
    }
    return s;
}

// The records of a list, by their layouts: kind, point size, count and
// characters of text runs and repeats.
struct Rec {
    uint8_t kind;
    int size, count;
    std::string chars;
};
std::vector<Rec> records(const std::vector<uint8_t> &b) {
    std::vector<Rec> v;
    size_t i = EQD_HEADER;
    while (i < b.size() && b[i] != EQD_END) {
        uint8_t k = b[i];
        if (k >= 1 && k <= 0x7F) {
            v.push_back({k, b[i + 4], k, std::string(b.begin() + (long)i + 8, b.begin() + (long)i + 8 + k)});
            i += 8 + k;
        } else if (k == EQD_SRC_RUN) {
            v.push_back({k, b[i + 5], b[i + 1], ""});
            i += 11;
        } else if (k == EQD_REPEAT) {
            v.push_back({k, b[i + 5], b[i + 1], std::string(1, (char)b[i + 9])});
            i += 12;
        } else if (k == EQD_DELIM) {
            v.push_back({k, b[i + 8], b[i + 5], std::string(1, (char)b[i + 6])});
            i += 10;
        } else {
            v.push_back({k, 0, 0, ""});
            i += k == EQD_MOVE ? 5 : k == EQD_RULE ? 8 : 1;
        }
    }
    return v;
}

} // namespace

// Goldens written from the record layouts. Faces: 1 the equation's, 9 the
// symbol face; widths 10 a point (12 in the symbol face), ascent 12 and
// descent 4 a point, axis 45 at 10 points.
TEST(EqnDrawList, Goldens) {
    struct Case {
        const char *src, *golden;
        int16_t width, ascent, descent;
    } cases[] = {
        // Rule of max(width) + 2 a point, 4 clear of each operand.
        {"x over y",
         "8100000078000000"
         "870A00A3FF"
         "016400010A040000"
         "78"
         "870A005300"
         "016400010A040000"
         "79"
         "830000CFFF780000"
         "82",
         120, 213, 123},
        {"a sub i sup 2",
         "81000000AA000000"
         "016400010A040000"
         "61"
         "8764001E00"
         "014600010704000069"
         "876400CEFF"
         "014600010700000032"
         "82",
         170, 134, 58},
        // Four letters standing in the source: a run read from there.
        {"abcd",
         "8100000090010000"
         "8604900101"
         "0A04000004"
         "00"
         "82",
         400, 120, 40},
        // Three: copied.
        {"abc",
         "810000002C010000"
         "032C01010A040000616263"
         "82",
         300, 120, 40},
        // Letters, then the symbol face for + and upright digits.
        {"a+1",
         "8100000040010000"
         "016400010A040000"
         "61"
         "017800090A000000"
         "2B"
         "016400010A000000"
         "31"
         "82",
         320, 120, 40},
    };
    for (const Case &c : cases) {
        Laid l = lay(c.src);
        EXPECT_EQ(hex(l.list), c.golden) << c.src;
        EXPECT_EQ(l.width, c.width) << c.src;
        EXPECT_EQ(l.ascent, c.ascent) << c.src;
        EXPECT_EQ(l.descent, c.descent) << c.src;
    }
}

TEST(EqnLayout, OnlyTwoLevelsOfScriptsAreReduced) {
    std::vector<Rec> r = records(lay("a sub b sub c sub d").list);
    std::vector<int> sizes;
    for (const Rec &x : r)
        if (x.kind < 0x80)
            sizes.push_back(x.size);
    EXPECT_EQ(sizes, (std::vector<int>{10, 7, 5, 5}));
}

TEST(EqnLayout, SizeCommandsSetOrAddToTheSize) {
    struct Case {
        const char *src;
        int size;
    } cases[] = {
        {"size +2 x", 12}, {"size 12 x", 12}, {"size -3 x", 7}, {"size 0 x", 1}, {"size 999 x", 254}};
    for (const Case &c : cases) {
        std::vector<Rec> r = records(lay(c.src).list);
        ASSERT_FALSE(r.empty()) << c.src;
        EXPECT_EQ(r.back().size, c.size) << c.src;
    }
}

TEST(EqnLayout, TallRadicandEnlargesTheRadical) {
    struct Case {
        const char *src;
        int size;
    } cases[] = {{"sqrt x", 10}, {"sqrt {x over y}", 12}, {"sqrt {a over b over c}", 23}};
    for (const Case &c : cases) {
        std::vector<Rec> r = records(lay(c.src).list);
        ASSERT_GE(r.size(), 2u) << c.src;
        size_t i = r[0].kind == EQD_MOVE ? 1 : 0;
        EXPECT_EQ(r[i].chars, "\xb6") << c.src;
        EXPECT_EQ(r[i].size, c.size) << c.src;
        // The bar of character 96 follows, covering the radicand.
        size_t j = i + 1;
        while (j < r.size() && r[j].kind != EQD_REPEAT)
            j++;
        ASSERT_LT(j, r.size()) << c.src;
        EXPECT_EQ(r[j].chars, "`");
    }
}

TEST(EqnLayout, BracesAroundATallPileTakeAnOddNumberOfPieces) {
    std::vector<Rec> r = records(lay("left \"{\" pile { a above b above c above d } right \"}\"").list);
    std::vector<Rec> delims;
    for (const Rec &x : r)
        if (x.kind == EQD_DELIM)
            delims.push_back(x);
    ASSERT_EQ(delims.size(), 2u);
    EXPECT_EQ(delims[0].count % 2, 1);
    EXPECT_GE(delims[0].count, 3);
    EXPECT_EQ((uint8_t)delims[0].chars[0], 204);
    EXPECT_EQ((uint8_t)delims[1].chars[0], 220);
    EXPECT_EQ(delims[0].count, delims[1].count) << "right takes the height of its left";
    // A parenthesis around one letter is one plain character.
    r = records(lay("left ( x right )").list);
    for (const Rec &x : r)
        if (x.kind == EQD_DELIM) {
            EXPECT_EQ(x.count, 1);
            EXPECT_TRUE(x.chars == "(" || x.chars == ")");
        }
}

TEST(EqnLayout, PileRowsStackAndMatrixRowsAlign) {
    Laid p = lay("pile { a above b }");
    EXPECT_EQ(p.width, 100);
    EXPECT_EQ(p.ascent + p.descent, 320) << "two rows of 160, no space between";
    Laid m = lay("matrix { ccol { a above b } ccol { x over y above c } }");
    EXPECT_EQ(m.width, 220);
    // Every row takes the tallest height and depth (213 + 123): the second
    // row's baseline lies 336 below the first, whose top is the matrix's.
    EXPECT_EQ(m.ascent, 336 + 45); // half of two rows, plus the axis
    EXPECT_EQ(m.descent, 168 + 40);
}

TEST(EqnLayout, FullBufferCutsTheList) {
    for (uint16_t limit : {9, 12, 20, 40}) {
        Laid l = lay("a sub i sup 2 over x", limit);
        ASSERT_FALSE(l.list.empty());
        EXPECT_LE(l.list.size(), limit);
        EXPECT_EQ(l.list.front(), EQD_START);
        EXPECT_EQ(l.list.back(), EQD_END);
    }
}

TEST(EqnLayout, ZeroSizedPiecesDivideNothing) {
    // A symbol face of size 0 metrics: every piece is one.
    EqnRun r("sqrt {x over y} left ( a right )");
    ASSERT_TRUE(r.ok);
    g_eqn.fonts = &eqt_fonts;
    g_eqn.sym_face = EQT_SYM;
    g_eqn.base_size = 0; // scripts keep their size
    EQNFONT f = eqt_font(1);
    f.size = 1;
    eqn_layout(g_eqn.head, &f);
    static uint8_t buf[2000];
    int16_t w, a, d;
    EXPECT_GT(eqn_emit(g_eqn.head, &f, &w, &a, &d, buf, sizeof buf), 8);
}

TEST(EqnDrawList, LineupIsKeptInTheHeaderAndMarkIsARecord) {
    Laid l = lay("x lineup = y");
    ASSERT_GE(l.list.size(), 9u);
    EXPECT_EQ(l.list[1], 1);
    EXPECT_EQ(l.list[2] | l.list[3] << 8, 100) << "after x";
    Laid m = lay("x mark = y");
    EXPECT_EQ(m.list[1], 0);
    std::vector<Rec> r = records(m.list);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[1].kind, EQD_MARK);
}

namespace {

// Text runs of a list with their positions and sizes: "chars@x,y:size".
std::vector<std::string> placed(const std::vector<uint8_t> &b, const std::string &src) {
    std::vector<std::string> v;
    int x = 0, y = 0;
    size_t i = EQD_HEADER;
    auto s16 = [&](size_t at) { return (int)(int16_t)(b[at] | b[at + 1] << 8); };
    while (i < b.size() && b[i] != EQD_END) {
        uint8_t k = b[i];
        if (k == EQD_MOVE) {
            x = s16(i + 1);
            y = s16(i + 3);
            i += 5;
        } else if (k >= 1 && k <= 0x7F) {
            std::string c(b.begin() + (long)i + 8, b.begin() + (long)i + 8 + k);
            v.push_back(c + "@" + std::to_string(x) + "," + std::to_string(y) + ":" +
                        std::to_string(b[i + 4]));
            x += s16(i + 1);
            i += 8 + k;
        } else if (k == EQD_SRC_RUN) {
            size_t at = src.size() - (size_t)s16(i + 9);
            v.push_back(src.substr(at, b[i + 1]) + "@" + std::to_string(x) + "," + std::to_string(y) + ":" +
                        std::to_string(b[i + 5]));
            x += s16(i + 2);
            i += 11;
        } else {
            i += k == EQD_REPEAT ? 12 : k == EQD_RULE ? 8 : k == EQD_DELIM ? 10 : 1;
        }
    }
    return v;
}

} // namespace

TEST(EqnLayout, LimitsCentreOnTheOperatorAndTheOperandFollows) {
    // sum at 15 points in the symbol face: 180 wide, ascent 180, descent 60,
    // its axis (180 / 8 x 3 = 66) on the text axis (45): lowered by 21.
    // Limits at 7 points: i (70 wide) centred, 55 in; below by depth 81 +
    // height 84, above by height 159 + depth 28.
    std::string src = "sum from i to n x";
    Laid l = lay(src);
    EXPECT_EQ(placed(l.list, src),
              (std::vector<std::string>{"\xc5@0,21:15", "x@180,0:10", "i@55,165:7", "n@55,-187:7"}));
    EXPECT_EQ(l.width, 280);
}

TEST(EqnLayout, DiacriticsSitOverTheirNucleusAndKeepItsSize) {
    // x is 100 wide, ascent 120; accents of the symbol face are 120 wide at
    // 10 points and overhang the nucleus, centred on it; the bars are cut to
    // the nucleus width.
    struct Case {
        const char *src;
        uint8_t kind;
        std::string glyph;
        int y;     // the accent's baseline
        int width; // of the drawn equation
    } cases[] = {
        {"x dot", 1, ".", -90, 120},     {"x Dot", 1, ".", -120, 120},    {"x dotdot", 2, "..", -90, 240},
        {"x dyad", 1, "\x8b", -57, 120}, {"x vec", 1, "\x8e", -57, 120},  {"x hat", 1, "^", -45, 100},
        {"x tilde", 1, "~", -57, 100},   {"x bar", 0x84, "_", -130, 100}, {"x under", 0x84, "_", 0, 100},
    };
    for (const Case &c : cases) {
        Laid l = lay(c.src);
        EXPECT_EQ(l.width, c.width) << c.src;
        EXPECT_EQ(l.descent, 40) << c.src;
        std::vector<Rec> r = records(l.list);
        ASSERT_GE(r.size(), 3u) << c.src;
        EXPECT_EQ(r.back().kind & 0x80, c.kind & 0x80) << c.src;
        EXPECT_EQ(r.back().chars, c.glyph) << c.src;
        // The move before the accent gives its baseline.
        size_t i = 8 + 9; // header, then the nucleus run
        ASSERT_EQ(l.list[i], EQD_MOVE) << c.src;
        EXPECT_EQ((int16_t)(l.list[i + 3] | l.list[i + 4] << 8), c.y) << c.src;
    }
}

namespace {

// The face of the last text run of a list.
int last_run_face(const std::vector<uint8_t> &b) {
    int face = -1;
    size_t i = EQD_HEADER;
    while (i < b.size() && b[i] != EQD_END) {
        uint8_t k = b[i];
        if (k >= 1 && k <= 0x7F) {
            face = b[i + 3];
            i += 8 + k;
        } else if (k == EQD_SRC_RUN) {
            face = b[i + 4];
            i += 11;
        } else {
            i += k == EQD_REPEAT ? 12 : k == EQD_DELIM ? 10 : k == EQD_MOVE ? 5 : k == EQD_RULE ? 8 : 1;
        }
    }
    return face;
}

} // namespace

// The font command names a font id; its face is the id's slot in the
// chapter font table (relative to the id in force when signed).
TEST(EqnLayout, TheFontCommandGoesThroughTheChapterFontTable) {
    // Slot k holds id 10 k; another id takes slot 12.
    eqn_font_table.slot_of = [](uint16_t id) -> uint16_t { return id % 10 == 0 && id <= 90 ? id / 10 : 12; };
    eqn_font_table.id_of = [](uint16_t slot) -> uint16_t { return (uint16_t)(slot * 10); };
    struct Case {
        const char *src;
        int face;
    } cases[] = {{"font 30 x", 3}, {"font +10 x", 2}, {"font -5 x", 12}, {"font 7 x", 12}, {"x", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(last_run_face(lay(c.src).list), c.face) << c.src;
    eqn_font_table = EQNFONTTABLE{};
    EXPECT_EQ(last_run_face(lay("font 3 x").list), 3) << "without a table the value is the slot";
}
