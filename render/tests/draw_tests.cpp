// Ruling lines, bars and graphics objects on the recording workstation, on a
// one-to-one mapping so that page units are pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "lmwinlib/vdi_ws.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/map.h"

namespace {

// Runs the ruling-line, bar and graphics-object routines while the workstation records its VDI
// calls, then compares the recorded rectangles and call counts with expected ones. The state under
// test is global (mapping, colour table, object settings, recording), so the fixture sets it up
// anew before each test. Rule sets built by set() pass through rnd_rule_words to the rule
// routines, while Store builds the byte buffer that the object walk reads by offset and size. The
// recording accumulates within a test, so it must be cleared between draws that are checked
// separately.
typedef std::array<int16_t, 4> Rect;

class Draw : public ::testing::Test {
  protected:
    // Recording starts last, so that the resets above it cannot add entries to it.
    void SetUp() override {
        rnd_map_reset();
        clr_table_init();
        gobj_resend_all = 0;
        gobj_rounded_box = nullptr;
        lmw_vdi_record_start(0);
    }
    void TearDown() override { lmw_vdi_record_stop(); }

    // Collects the filled rectangles (VDI opcode 114) in the order they were sent, so comparisons
    // also fix the drawing order. Both corners are inclusive: 100 to 109 is ten pixels.
    std::vector<Rect> bars() {
        std::vector<Rect> v;
        for (int i = 0; i < lmw_vdi_record_count(); i++) {
            const LMW_VDIREC *e = lmw_vdi_record_entry(i);
            if (e->contrl[0] == 114)
                v.push_back({e->ptsin[0], e->ptsin[1], e->ptsin[2], e->ptsin[3]});
        }
        return v;
    }
    // Each comparison adds 0 or 1, so n ends as the number of recorded calls with this opcode.
    int calls(int16_t opcode) {
        int n = 0;
        for (int i = 0; i < lmw_vdi_record_count(); i++)
            n += lmw_vdi_record_entry(i)->contrl[0] == opcode;
        return n;
    }
    // The words alternate space and rule height, starting with the space above the first rule, in
    // eighths of a page unit. With dash 0 the dash fields keep their zeros and the rule is solid.
    static RULESET set(std::initializer_list<int16_t> words, int dash = 0, int gap = 0) {
        RULESET s{};
        int i = 0;
        for (int16_t w : words)
            s.words[i++] = w;
        if (dash) {
            // Dash and gap are stored in steps of 4, so only multiples of 4 survive the round
            // trip. The gap is split: its low four bits go to the top half of kind_gap, its high
            // four bits to the top half of pattern_gap. A gap of 20 is 5 steps, giving 0x50 in the
            // first and 0 in the second.
            s.kind_gap = (uint8_t)(RULE_DASHED | ((gap / 4) & 0x0F) << 4);
            s.pattern_gap = (uint8_t)((gap / 4) & 0xF0);
            s.dash = (uint8_t)(dash / 4);
        }
        return s;
    }
};

// In the first case the space of 80 moves the start from 200 to 210, and the height of 160 gives
// 20 rows, 210 to 229. In the second, the zero in the fourth word ends the list although the sixth
// word holds a height.
TEST_F(Draw, RulesStopAtTheFirstRuleOfNoHeight) {
    struct Case {
        const char *name;
        std::initializer_list<int16_t> words;
        std::vector<Rect> bars;
    } cases[] = {
        {"one rule", {80, 160, 0, 0, 0, 0, 0}, {{100, 210, 300, 229}}},
        {"second height 0 hides the third", {0, 80, 0, 0, 0, 80, 0}, {{100, 200, 300, 209}}},
        {"double rule", {0, 80, 160, 80, 0, 0, 0}, {{100, 200, 300, 209}, {100, 230, 300, 239}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lmw_vdi_record_clear();
        RULESET s = set(c.words);
        rnd_rules_across(1, 100, 300, 200, rnd_rule_words(&s).w, &s, 0);
        EXPECT_EQ(bars(), c.bars);
    }
    RULESET s = set({0, 80, 0, 0, 0, 0, 0});
    // The height comes back in page units and the total in the stored eighths: 80 / 8 = 10.
    EXPECT_EQ(rnd_rules_height(rnd_rule_words(&s).w), 10);
    EXPECT_EQ(rnd_rules_total(rnd_rule_words(&s).w), 80);
}

// A dash of 40 and a gap of 20 repeat every 60. From 100 to 239 the second dash would cover 160 to
// 199 and leave the end bare, so it is expected at 200 to 239 with a wider gap before it.
TEST_F(Draw, DashesEndExactlyAtTheBarsEnd) {
    struct Case {
        const char *name;
        int16_t left, right, dash, gap;
        std::vector<Rect> bars;
    } cases[] = {
        {"shorter than one dash", 100, 119, 40, 20, {{100, 0, 119, 9}}},
        {"the last dash moves to the end", 100, 239, 40, 20, {{100, 0, 139, 9}, {200, 0, 239, 9}}},
        {"three dashes", 100, 259, 40, 20, {{100, 0, 139, 9}, {160, 0, 199, 9}, {220, 0, 259, 9}}},
        {"exact fit", 0, 99, 40, 20, {{0, 0, 39, 9}, {60, 0, 99, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lmw_vdi_record_clear();
        RULESET s = set({0, 80, 0, 0, 0, 0, 0}, c.dash, c.gap);
        int16_t d, g;
        rnd_rule_dash(&s, &d, &g);
        EXPECT_EQ(d, c.dash);
        EXPECT_EQ(g, c.gap);
        rnd_rules_across(1, c.left, c.right, 0, rnd_rule_words(&s).w, &s, 0);
        EXPECT_EQ(bars(), c.bars);
    }
}

TEST_F(Draw, BoxOutlinesNestInsideTheRectangle) {
    RULESET s = set({0, 80, 80, 80, 0, 0, 0}); // two outlines of 10 with a gap of 10
    // The bottom is passed without the rules' total height of 30, so 69 puts the outer edge at 99.
    // The second outline starts 20 further in on every side: 10 of rule and 10 of gap.
    rnd_rules_box(1, 0, 0, 199, 99 - 30, rnd_rule_words(&s).w, &s, 0);
    std::vector<Rect> expect = {
        {0, 0, 199, 9},    {0, 90, 199, 99},  {0, 0, 9, 99},    {190, 0, 199, 99},
        {20, 20, 179, 29}, {20, 70, 179, 79}, {20, 20, 29, 79}, {170, 20, 179, 79},
    };
    EXPECT_EQ(bars(), expect);
}

TEST_F(Draw, RotatedRulesAndBarsTurnWithTheText) {
    RULESET s = set({0, 80, 0, 0, 0, 0, 0});
    // At 900 the rule turns about its start (100, 500): its length of 200 runs up the device to
    // 300 and its thickness extends right from 100 to 109.
    rnd_rules_across(1, 100, 300, 500, rnd_rule_words(&s).w, &s, 900);
    rnd_rules_down(1, 40, 0, 99, rnd_rule_words(&s).w, &s, 0);
    rnd_rect_bar(1, 10, 50, 30, 5, 2, 0);
    // Turned by 1800 about (10, 50), the width of 30 runs left from 10 to -19, and the offset of 5
    // goes up instead of down, giving rows 44 and 45.
    rnd_rect_bar(1, 10, 50, 30, 5, 2, 1800);
    std::vector<Rect> expect = {{100, 300, 109, 500}, {40, 0, 49, 99}, {10, 55, 39, 56}, {-19, 44, 10, 45}};
    EXPECT_EQ(bars(), expect);
}

// A drawing store: head words, then 24-byte records.
struct Store {
    // The parentheses matter: braces around 4 and 0 would make a vector of two bytes instead of
    // four zero bytes.
    std::vector<uint8_t> b = std::vector<uint8_t>(4, 0);
    // Appends a zeroed record and returns its offset. The meaning of g depends on the kind: two
    // corner points for a line or box, centre and radii for an ellipse.
    uint16_t add(uint8_t kind, Rect g, uint16_t width, uint8_t fill, uint8_t lcolour = 1,
                 uint8_t fcolour = 1) {
        uint16_t off = (uint16_t)b.size();
        b.resize(b.size() + 24, 0);
        uint8_t *o = &b[off];
        o[4] = kind;
        o[5] = 6;
        memcpy(o + 6, g.data(), 8);
        o[15] = lcolour;
        memcpy(o + 16, &width, 2);
        o[18] = fill;
        o[19] = fcolour;
        // The first record, at offset 4, is linked from the head word; a later one from the first
        // word of the record before it. The new record's own link stays 0, which ends the list.
        if (off > 4) {
            uint16_t prev = (uint16_t)(off - 24);
            memcpy(&b[prev], &off, 2);
        } else {
            memcpy(&b[0], &off, 2);
        }
        return off;
    }
    uint16_t size() const { return (uint16_t)b.size(); }
};

TEST_F(Draw, ObjectsWithoutOutlineOrFillDrawNothing) {
    struct Case {
        const char *name;
        uint8_t kind;
        uint16_t width;
        uint8_t fill;
        int drawing_calls;
    } cases[] = {
        {"box of width 0, no fill", GOK_BOX, 0, 0, 0},
        {"line of width 0 with a fill byte", GOK_LINE, 0, 0x08, 0},
        {"ellipse of width 0, no fill", GOK_ELLIPSE, 0, 0, 0},
        {"filled box", GOK_BOX, 0, 0x08, 1},
        {"outlined line", GOK_LINE, 12, 0, 1},
        {"outlined box: four edges", GOK_BOX, 12, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        s.add(c.kind, {0, 0, 100, 50}, c.width, c.fill);
        lmw_vdi_record_clear();
        EXPECT_EQ(gobj_draw_list(1, 4, s.b.data(), s.size(), 0, 0), 0);
        // Adds up the filled rectangles, polylines and generalized drawing primitives, so the
        // count holds whichever of these calls draws the shape.
        EXPECT_EQ(calls(114) + calls(6) + calls(11), c.drawing_calls);
    }
}

TEST_F(Draw, EqualAttributesAreSentOnceAndBoxTextEndsTheWalk) {
    Store s;
    s.add(GOK_BOX, {0, 0, 10, 10}, 12, 0, 1, 2);
    s.add(GOK_BOX, {20, 0, 30, 10}, 12, 0, 1, 2);
    gobj_draw_list(1, 4, s.b.data(), s.size(), 0, 0);
    EXPECT_EQ(calls(17), 1); // line colour
    EXPECT_EQ(calls(16), 2); // line width: the walk's start and the objects'
    EXPECT_EQ(calls(25), 1); // the outline's fill colour
    lmw_vdi_record_clear();
    // With this flag set, the line colour goes out for each of the two boxes although it has not
    // changed.
    gobj_resend_all = 1;
    gobj_draw_list(1, 4, s.b.data(), s.size(), 0, 0);
    EXPECT_EQ(calls(17), 2);
    gobj_resend_all = 0;

    Store t;
    uint16_t first = t.add(GOK_BOXTEXT, {0, 0, 10, 10}, 0, 0);
    t.add(GOK_BOX, {0, 0, 10, 10}, 0, 0x08);
    // The walk returns the offset of the box text it stopped at; a list walked to its end returns
    // 0.
    EXPECT_EQ(gobj_draw_list(1, first, t.b.data(), t.size(), 0, 0), first);
}

TEST_F(Draw, BadOffsetsAndLoopsEndTheWalk) {
    Store s;
    uint16_t a = s.add(GOK_BOX, {0, 0, 10, 10}, 0, 0x08);
    uint16_t b = s.add(GOK_BOX, {0, 0, 10, 10}, 0, 0x08);
    memcpy(&s.b[b], &a, 2); // b links back to a
    lmw_vdi_record_clear();
    EXPECT_EQ(gobj_draw_list(1, a, s.b.data(), s.size(), 0, 0), 0);
    // The loop is cut off after GOBJ_WALK_MAX objects, and each filled box sends one rectangle.
    EXPECT_EQ(calls(114), GOBJ_WALK_MAX);
    uint16_t out = 0xFFF0;
    memcpy(&s.b[b], &out, 2);
    EXPECT_EQ(gobj_draw_list(1, a, s.b.data(), s.size(), 0, 0), 0);
    // Offset 2 lies within the head words, and the next start leaves only 10 of the 24 bytes a
    // record needs; both are refused with 0.
    EXPECT_EQ(gobj_draw_list(1, 2, s.b.data(), s.size(), 0, 0), 0);
    EXPECT_EQ(gobj_draw_list(1, (uint16_t)(s.size() - 10), s.b.data(), s.size(), 0, 0), 0);
}

TEST_F(Draw, BoxesOfObjects) {
    Store s;
    uint16_t line = s.add(GOK_LINE, {50, 20, 10, 20}, 40, 0);
    uint16_t ell = s.add(GOK_ELLIPSE, {100, 100, 30, 20}, 0, 0x08);
    int16_t r[4];
    EXPECT_EQ(gobj_box_of(0, s.b.data(), s.size(), line, 1000, 2000, r), GOK_LINE);
    // The line's ends are stored right to left, so the box starts at the smaller x, 10, plus the
    // origin of 1000. Sizes count both end pixels: 50 - 10 + 1 = 41.
    EXPECT_EQ(Rect({r[0], r[1], r[2], r[3]}), Rect({1010, 2020, 41, 1}));
    EXPECT_EQ(gobj_box_of(1, s.b.data(), s.size(), line, 0, 0, r), GOK_LINE);
    // With the first argument 1 the box grows by 240 on each side, so each size gains 480.
    EXPECT_EQ(Rect({r[0], r[1], r[2], r[3]}), Rect({10 - 240, 20 - 240, 41 + 480, 1 + 480}));
    EXPECT_EQ(gobj_box_of(0, s.b.data(), s.size(), ell, 0, 0, r), GOK_ELLIPSE);
    EXPECT_EQ(Rect({r[0], r[1], r[2], r[3]}), Rect({70, 80, 61, 41}));
    EXPECT_EQ(gobj_box_of(0, s.b.data(), s.size(), 9999, 0, 0, r), 0);

    int16_t old_box[4] = {100, 100, 50, 50}, new_box[4] = {110, 120, 41, 21}, g[4];
    gobj_resize_delta(GOK_ELLIPSE, old_box, new_box, g);
    // Results are relative to the old box's corner. For the ellipse the new centre is 110 + 20 =
    // 130, less 100 gives 30, followed by the radii 20 and 10. The box below gets its two corners:
    // 110 - 100 = 10 and 10 + 41 - 1 = 50.
    EXPECT_EQ(Rect({g[0], g[1], g[2], g[3]}), Rect({30, 30, 20, 10}));
    gobj_resize_delta(GOK_BOX, old_box, new_box, g);
    EXPECT_EQ(Rect({g[0], g[1], g[2], g[3]}), Rect({10, 20, 50, 40}));
}

TEST_F(Draw, RoundedBoxesGoToTheWindowLibrary) {
    // Static because the hook is a plain function pointer: a lambda can convert to one only if it
    // captures nothing.
    static std::vector<Rect> got;
    static std::vector<int16_t> flags;
    got.clear();
    flags.clear();
    gobj_rounded_box = [](int16_t, int16_t f, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        flags.push_back(f);
        got.push_back({x1, y1, x2, y2});
    };
    Store s;
    s.add(GOK_ROUNDED, {10, 20, 110, 70}, 12, 0x08);
    s.add(GOK_ROUNDED, {0, 0, 5, 5}, 0, 0x08);
    gobj_draw_list(1, 4, s.b.data(), s.size(), 100, 100);
    // Bit 0 stands for the fill and bit 1 for the outline, so the box of width 0 passes 1 and the
    // outlined, filled one 3.
    EXPECT_EQ(flags, (std::vector<int16_t>{3, 1}));
    EXPECT_EQ(got[0], Rect({110, 120, 210, 170}));
}

} // namespace
