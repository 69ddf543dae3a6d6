// The justified filler: its four break candidates, the stretch and shrink
// tests, spreading and forced lines. Word spaces: normal 50, minimum 20,
// maximum 100 unless a case says otherwise.
#include "ts_fixture.h"

namespace {

class Justify : public TsTest {
  protected:
    void SetUp() override {
        TsTest::SetUp();
        tag.flags = TAGF_JUSTIFIED | TAGF_HYPHENATE;
    }
};

struct JustCase {
    const char *name;
    Bytes text;
    int16_t measure;
    int16_t max_space;
    const char *want;
};

TEST_F(Justify, GoldenLines) {
    const JustCase cases[] = {
        {"a word that fits exactly stays though its space does not", txt("aaa bbb ccc"), 650, 100,
         "1: aaa bbb:650 / 2: ccc:300"},
        {"one run stretched to the measure", txt("aaa bbb ccccc"), 750, 200, "1: aaa bbb:750 / 2: ccccc:500"},
        {"a loose line when no candidate passes", txt("aaa bbb ccccc"), 750, 100,
         "1: aaa bbb:750#20 / 2: ccccc:500"},
        {"equal stretch and shrink: the shrink is tried first", txt("a a a a c"), 625, 200,
         "3: a a a a c:625"},
        {"stretch at the last hyphen", txt("aa bb") + Bytes{22} + "cccc", 560, 100,
         "1: aa bb:500|-:60 / 2: cccc:400"},
        {"shrink at the hyphen inside the overflowing word", txt("aa bb cc") + Bytes{22} + "dd", 720, 100,
         "1: aa bb cc:660|-:60 / 2: dd:200"},
        {"forced: all that fit but the last", txt("aaaaaaaaaa"), 450, 100,
         "101: aaa:450 / 101: aaa:450 / 2: aaaa:400"},
        {"forced: a single character is always kept", txt("ab"), 50, 100, "101: a:100 / 101: b:100 / 2: :0"},
        {"the last line keeps natural spacing", txt("aaa bbb"), 1000, 100, "2: aaa bbb:650"},
        {"a line break keeps natural spacing", txt("aa\rbb"), 1000, 100, "1: aa:200 / 2: bb:200"},
        {"tabs take no width", txt("a\tb"), 1000, 100, "2: a\\9b:200"},
    };
    for (const JustCase &c : cases) {
        tag.d_max_space = c.max_space;
        EXPECT_EQ(show(compose(c.text, c.measure)), c.want) << c.name;
    }
}

TEST_F(Justify, SlackSpreadOverTheRunsBySpaces) {
    // Runs with 2 and 1 word spaces and 7 units of slack: q = 2, r = 1.
    std::vector<LineView> v = compose(txt("a a a") + attr(255, 255, 0x7FFF, 3) + " a bbbbbb", 557);
    ASSERT_GE(v.size(), 1u);
    EXPECT_EQ(show(v[0]), "1: a a a:405| a:152");
    EXPECT_EQ(v[0].runs[0].breaks, 2);
    EXPECT_EQ(v[0].runs[1].breaks, 1) << "the space at the line end is given up";
    EXPECT_EQ(v[0].run_sum(), 557);
    EXPECT_EQ(v[0].width, 557);
}

TEST_F(Justify, LooseFlagOnEveryRunWhenSpacesReachTheMaximum) {
    tag.d_max_space = 52;
    std::vector<LineView> v = compose(txt("a a a") + attr(255, 255, 0x7FFF, 3) + " a bbbbbb", 557);
    ASSERT_GE(v.size(), 1u);
    EXPECT_EQ(show(v[0]), "1: a a a:405#20| a:152#20");
}

TEST_F(Justify, BreakInAnEarlierRunRestoresItsFont) {
    // The overflowing word is in a wider font; the line breaks before it.
    std::vector<LineView> v = compose(txt("aa bb ") + attr(2) + "cccc", 900);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].runs.size(), 1u);
    EXPECT_EQ(v[0].runs[0].width, 900);
    EXPECT_EQ(show(v[1]), "2: cccc:800");
}

TEST_F(Justify, AutoLeaderFillsTheLastLine) {
    tag.flags2 = TAGF2_AUTO_LEADER;
    LineView l = line(txt("aaa"), 1000);
    ASSERT_EQ(l.runs.size(), 2u);
    const RunView &lead = l.runs[1];
    EXPECT_EQ(lead.text, "\t");
    EXPECT_EQ(lead.leader, '.');
    // Pitch 30 from x = 300: offset 0, 23 characters, remainder 10.
    EXPECT_EQ(lead.lead_off, 0);
    EXPECT_EQ(lead.count, 23);
    EXPECT_EQ(lead.width, 690);
    EXPECT_EQ(lead.lead_rem, 10);
    EXPECT_EQ(lead.breaks, RUN_LEADER_BREAKS);
    EXPECT_EQ(l.aligned_x, l.x) << "justified lines are not aligned";
}

TEST_F(Justify, ZeroStretchableSpacesNeverDivide) {
    // The only break is a thin space: nothing to stretch, the slack goes to the last run.
    tag.d_max_space = 100;
    std::vector<LineView> v = compose(txt("aa") + Bytes{20} + attr(255, 255, 0x7FFF, 3) + "bbbbbbbb", 500);
    ASSERT_GE(v.size(), 1u);
    EXPECT_EQ(v[0].run_sum(), 500);
    EXPECT_TRUE(v[0].runs[0].flags & RUNF_LOOSE || v[0].runs.size() > 1);
}

} // namespace
