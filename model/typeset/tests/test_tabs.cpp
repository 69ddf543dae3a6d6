// Tab stops, tab fields, leaders and decimal-aligned paragraphs.
#include "ts_fixture.h"

namespace {

enum { LEFT = 0, RIGHT = 2, CENTRE = 4, DECIMAL = 6 };

class Tabs : public TsTest {
  protected:
    // Stop i at position pos of kind (LEFT..DECIMAL; -1 for none).
    void stop(int i, uint16_t pos, int kind, bool leader = false) {
        wr16(tag.tabs + 8 + 2 * i, pos);
        uint16_t bit = (uint16_t)(0x8000u >> i);
        if (kind >= 0)
            wr16(tag.tabs + kind, (uint16_t)(rd16(tag.tabs + kind) | bit));
        uint16_t nl = rd16(tag.tabs + 40);
        wr16(tag.tabs + 40, leader ? (uint16_t)(nl & ~bit) : (uint16_t)(nl | bit));
    }
    void SetUp() override {
        TsTest::SetUp();
        memset(tag.tabs, 0, sizeof tag.tabs);
        wr16(tag.tabs + 40, 0xFFFF); // no leaders unless asked
    }
};

TEST_F(Tabs, LeftStopWithLeader) {
    stop(0, 1000, LEFT, true);
    LineView l = line(txt("ab\tcd"), 5000);
    ASSERT_EQ(l.runs.size(), 3u);
    const RunView &t = l.runs[1];
    EXPECT_EQ(t.text, "\t");
    EXPECT_EQ(t.leader, '.');
    // Gap 1000 - 200 + 1 = 801; pitch 30 from x = 200: offset 30 - 20 + 1 = 11.
    EXPECT_EQ(t.lead_off, 11);
    EXPECT_EQ(t.count, 26);
    EXPECT_EQ(t.width, 780);
    EXPECT_EQ(t.lead_rem, 10);
    EXPECT_EQ(t.breaks, RUN_LEADER_BREAKS);
    EXPECT_EQ(l.width, 200 + 801 + 200);
    EXPECT_EQ(l.run_sum(), l.width);
}

TEST_F(Tabs, FieldAlignment) {
    struct {
        const char *name;
        int kind;
        uint16_t stop;
        Bytes text;
        int16_t tab_width, line_width;
    } cases[] = {
        // x = 1200, stop at 4800, field 1200: gap 3601 less 1200.
        {"right", RIGHT, 4800, txt(std::string(12, 'a') + "\t" + std::string(12, 'a')), 2401, 4801},
        {"centre", CENTRE, 2000, txt("a\taaa"), 1901 - 150, 100 + 1901 + 150},
        {"decimal", DECIMAL, 2000, txt("\t12.34"), 2001 - 200, 2001 + 230},
        {"decimal at a non-digit after digits", DECIMAL, 2000, txt("\t12kg"), 2001 - 200, 2001 + 210},
        {"decimal at a space before a letter", DECIMAL, 2000, txt("\t12 kg"), 2001 - 200, 2001 + 260},
        {"a space before a digit is no decimal point", DECIMAL, 2000, txt("\t1 2"), 2001 - 250, 2001},
        {"a field wider than its gap starts at the tab", RIGHT, 300, txt("\taaaaa"), 0, 500},
    };
    for (const auto &c : cases) {
        memset(tag.tabs, 0, sizeof tag.tabs);
        wr16(tag.tabs + 40, 0xFFFF);
        stop(0, c.stop, c.kind);
        LineView l = line(c.text, 8000);
        const RunView *tab = nullptr;
        for (const RunView &r : l.runs)
            if (r.text == "\t")
                tab = &r;
        ASSERT_NE(tab, nullptr) << c.name;
        EXPECT_EQ(tab->width, c.tab_width) << c.name;
        EXPECT_EQ(l.width, c.line_width) << c.name;
        EXPECT_EQ(l.run_sum(), l.width) << c.name;
    }
}

TEST_F(Tabs, StopsAreSearchedRightOfTheCurrentX) {
    // The first stop lies left of x: the second is used.
    stop(0, 100, LEFT);
    stop(1, 700, LEFT);
    EXPECT_EQ(line(txt("aaa\tb"), 5000).width, 300 + 401 + 100);
    // A stop whose bit is in no kind mask is not a stop.
    memset(tag.tabs, 0, sizeof tag.tabs);
    stop(0, 600, -1);
    stop(1, 900, LEFT);
    EXPECT_EQ(line(txt("aaa\tb"), 5000).width, 300 + 601 + 100);
    // No stop right of x: the tab takes no width.
    memset(tag.tabs, 0, sizeof tag.tabs);
    stop(0, 200, LEFT);
    LineView l = line(txt("aaa\tb"), 5000);
    EXPECT_EQ(l.width, 400);
    EXPECT_EQ(show(l), "2: aaa:300|\\9b:100") << "the tab closes the run before it";
}

TEST_F(Tabs, StopsCountFromTheColumnEdge) {
    col_left = 500;
    para_left = 500;
    stop(0, 1000, LEFT);
    // x = 500 + 300; stop at 1500.
    EXPECT_EQ(line(txt("aaa\tb"), 5000).width, 300 + 701 + 100);
}

TEST_F(Tabs, LeaderPitchLinesUpAcrossLines) {
    // Leader character 100 wide, pitch 100; the tab run starts at x = 1250.
    tag.leader_char = 'x';
    para_left = 1250;
    stop(0, 2000, LEFT, true);
    LineView l = line(txt("\tb"), 5000);
    const RunView &t = l.runs[0];
    EXPECT_EQ(t.lead_off, 51);
    EXPECT_EQ(t.count, 7);
    EXPECT_EQ(t.width, 700);
    EXPECT_EQ(t.lead_rem, 0);
    // Leader spacing adds spaces between the characters.
    tag.leader_spacing = 2; // pitch 100 + 2 x 50 = 200
    l = line(txt("\tb"), 5000);
    EXPECT_EQ(l.runs[0].lead_off, 151);
    EXPECT_EQ(l.runs[0].count, 3);
    EXPECT_EQ(l.runs[0].breaks, RUN_LEADER_BREAKS + 2);
}

TEST_F(Tabs, LeaderOfNoWidthShowsNothing) {
    tag.leader_char = 0xE5; // becomes a space
    wt.set(' ', 0);
    tag.d_norm_space = 0;
    stop(0, 1000, LEFT, true);
    LineView l = line(txt("a\tb"), 5000);
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_EQ(l.runs[1].width, 901);
    EXPECT_EQ(l.runs[1].lead_off, 0);
    EXPECT_EQ(l.runs[1].count, 1);
}

TEST_F(Tabs, DecimalParagraph) {
    tag.flags = TAGF_DECIMAL;
    tag.decimal_dist = 500;
    LineView l = line(txt("123.45"), 3000);
    // The field's gap is 3000 - 500; the point stands 500 from the right edge.
    ASSERT_GE(l.runs.size(), 2u);
    EXPECT_EQ(l.runs[0].text, "\t");
    EXPECT_EQ(l.runs[0].tflags & RUNT_OWN_DATA, RUNT_OWN_DATA);
    EXPECT_EQ(l.runs[0].width, 2500 - 300);
    EXPECT_EQ(l.width, 2500 + 230);
    // A decimal tag's lines are left as they fall (no auto-leader at the end).
    tag.flags2 = TAGF2_AUTO_LEADER;
    l = line(txt("7.5"), 3000);
    EXPECT_EQ(l.runs[0].leader, '.');
    EXPECT_GT(l.runs[0].count, 1) << "the gap is a leader run";
}

TEST_F(Tabs, FieldCutShortByTheReserveIsStillAligned) {
    stop(0, 20000, RIGHT);
    Bytes t = txt("\t");
    for (int i = 0; i < 150; i++)
        t = t + "a" + attr(i % 2 ? 3 : 255);
    std::vector<LineView> v = compose(t, 30000);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].result & TSR_NODES_OUT);
    EXPECT_EQ(v[0].run_sum(), v[0].width);
    EXPECT_EQ(v[0].width, 20001) << "the field's text ends at the stop";
}

TEST_F(Tabs, RaggedAutoLeader) {
    tag.flags2 = TAGF2_AUTO_LEADER;
    LineView l = line(txt("aaa"), 1000);
    ASSERT_EQ(l.runs.size(), 2u);
    EXPECT_EQ(l.runs[1].leader, '.');
    EXPECT_EQ(l.width, 1000);
    EXPECT_EQ(l.run_sum(), 1000);
}

} // namespace
