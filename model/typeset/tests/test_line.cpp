// Line composition: measure and indents, bullets, alignment, drop capitals,
// the restart rule, the node reserve and re-entry of the composition state.
#include "ts_fixture.h"

namespace {

class Line : public TsTest {};

TEST_F(Line, Alignment) {
    // The slack is 1000 - 300 = 700, so centring shifts by 350. In the last case four letters fit
    // and the fifth stays on the line: the slack is 451 - 500 = -49, which halves to -25. The
    // unaligned x stays 0 throughout.
    struct {
        const char *name;
        uint16_t align;
        Bytes text;
        int16_t measure;
        int16_t x, aligned_x;
    } cases[] = {
        {"left", 0, txt("aaa"), 1000, 0, 0},
        {"centre", 1, txt("aaa"), 1000, 0, 350},
        {"right", 2, txt("aaa"), 1000, 0, 700},
        {"3 is left", 3, txt("aaa"), 1000, 0, 0},
        // A forced line 500 wide in 451: the odd negative slack halves toward minus infinity.
        {"centre of a line wider than the measure", 1, txt("aaaaaaaaa"), 451, 0, -25},
    };
    for (const auto &c : cases) {
        // The alignment occupies the low two bits of the flags, so it can be assigned directly.
        tag.flags = c.align;
        LineView l = line(c.text, c.measure);
        EXPECT_EQ(l.x, c.x) << c.name;
        EXPECT_EQ(l.aligned_x, c.aligned_x) << c.name;
    }
}

TEST_F(Line, RightAlignedFirstLineWithIndentEndsBeyondTheEdge) {
    tag.flags = 2;
    para_left = 100;
    // The indent is part of the composition state, not of the tag, so it is set through this hook.
    before_first = [] {
        g_ts.indent_lines = 1;
        g_ts.indent_width = 200;
    };
    std::vector<LineView> v = compose(txt("aaa bbb ccc ddd"), 1000);
    ASSERT_GE(v.size(), 2u);
    // The indent moves the left edge to 100 + 200 and takes 200 from the measure of 1000.
    EXPECT_EQ(v[0].x, 300);
    EXPECT_EQ(v[0].measure, 800);
    // Slack against the available width: the line ends 200 beyond 100 + 1000.
    EXPECT_EQ(v[0].aligned_x + v[0].width, 100 + 1000 + 200);
    EXPECT_EQ(v[1].x, 100) << "one indented line";
    EXPECT_EQ(v[1].aligned_x + v[1].width, 1100);
}

TEST_F(Line, NegativeIndentOutdents) {
    para_left = 500;
    before_first = [] {
        g_ts.indent_lines = 1;
        g_ts.indent_width = -200;
    };
    std::vector<LineView> v = compose(txt("aaa bbb"), 1000);
    // An outdent works the other way: the edge moves left to 500 - 200 and the measure grows to
    // 1000 + 200.
    EXPECT_EQ(v[0].x, 300);
    EXPECT_EQ(v[0].measure, 1200);
}

TEST_F(Line, Bullet) {
    tag.bullet_char = 15;
    tag.bullet_width = 300;
    before_first = [] { g_ts.bullet = 1; };
    std::vector<LineView> v = compose(txt("aaa bbb ccc"), 1000);
    ASSERT_GE(v.size(), 2u);
    // The bullet is a run of its own, 300 wide, and the text gets the remaining 700.
    EXPECT_EQ(show(v[0]), "1: \\15:300|aaa bbb:650");
    EXPECT_EQ(v[0].measure, 700);
    // The bullet character is not in the paragraph text, so its run must be marked as carrying its
    // own data.
    EXPECT_EQ(v[0].runs[0].tflags & RUNT_OWN_DATA, RUNT_OWN_DATA);
    // Later lines hang: the left edge moves by the bullet width less 1.
    EXPECT_EQ(v[1].x, 299);
    EXPECT_EQ(v[1].measure, 700);
    // A bullet wider than the available width leaves a measure of 1.
    tag.bullet_width = 1200;
    LineView l = line(txt("aaa"), 1000);
    EXPECT_EQ(l.measure, 1);
}

TEST_F(Line, DropCapital) {
    tag.flags = 0;
    before_first = [] {
        g_ts.drop_lines = 3;
        // Depth is given in eighths: 8005 is stored as 1000 whole units with the remainder of 5 in
        // the low bits of kind.
        g_ts.depth = 8 * 1000 + 5;
    };
    std::vector<LineView> v = compose(txt("Wxx yyy zzz www vvv uuu"), 800);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0].runs[0].text, "W");
    EXPECT_EQ(v[0].runs[0].width, 180);
    // The sign is also what tells ts_line_extent to leave the capital's run out of the line's
    // height.
    EXPECT_EQ(v[0].depth, -1000) << "stored negated under a drop capital";
    EXPECT_EQ(v[0].kind & LN_DEPTH_FRACTION, 5);
    EXPECT_EQ(v[1].x, 180) << "the next lines are indented by the capital";
    EXPECT_EQ(v[2].x, 180);
    // Three drop lines include the capital's own, so the fourth line is back at the left edge.
    EXPECT_EQ(v[3].x, 0);
    // Only the line that holds the capital has its depth negated.
    EXPECT_GT(v[1].depth, 0);
}

TEST_F(Line, JustifiedDropCapitalStaysAsSetAndTheRestIsSpread) {
    tag.flags = TAGF_JUSTIFIED;
    tag.d_max_space = 300;
    before_first = [] { g_ts.drop_lines = 2; };
    std::vector<LineView> v = compose(txt("Waa bbb ccc ddd eee"), 700);
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0].runs[0].text, "W");
    // The capital keeps its natural width while the runs after it are stretched to fill the other
    // 520 of the measure.
    EXPECT_EQ(v[0].runs[0].width, 180);
    EXPECT_EQ(v[0].run_sum(), 700);
    EXPECT_EQ(v[1].x, 180);
    // The next line is narrowed by the capital as well: 700 - 180.
    EXPECT_EQ(v[1].measure, 520);
}

TEST_F(Line, HyphenatedLinesAreThoseBrokenAtAHyphen) {
    tag.flags = TAGF_HYPHENATE;
    // At 620 the discretionary hyphen fits, 550 + 60 = 610, and at 700 the hard hyphen ends the
    // line. At 2000 the whole text fits, and in the last case the break is at a space, so neither
    // counts as hyphenated.
    struct {
        Bytes text;
        int16_t measure;
        int hyphenated;
    } cases[] = {
        {txt("aa hyp") + Bytes{22} + "hen", 620, 1},
        {txt("aa bb-cccc"), 700, 1},
        {txt("aa hyp") + Bytes{22} + "hen", 2000, 0}, // ends with the paragraph
        {txt("aa bbb cccc"), 700, 0},
    };
    for (const auto &c : cases) {
        g_ts.line_hyphenated = 0;
        before_first = [] { g_ts.line_hyphenated = 0; };
        // One line is composed, so the flag is read before a later line could change it.
        compose(c.text, c.measure, 1);
        EXPECT_EQ(g_ts.line_hyphenated, c.hyphenated) << show(line(c.text, c.measure));
    }
}

TEST_F(Line, RestartOfAContinuedFirstLine) {
    tag.flags2 = TAGF2_CONTINUE;
    std::vector<LineView> v = compose(txt("aaaaaaaa"), 450, 2);
    // Eight letters have no break and do not fit in 450. The first attempt asks for a restart
    // instead of being accepted, and the second composes the same text with a forced cut.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].result & TSR_RESTART, TSR_RESTART);
    // The position going back to 0 is why a caller must not take an unmoved position after a
    // restart for a hang.
    EXPECT_EQ(v[0].end, 0) << "composed again from the paragraph start";
    EXPECT_EQ(v[1].result & TSR_RESTART, 0) << "only once";
    EXPECT_EQ(v[1].result & TSR_FORCED, TSR_FORCED);
}

TEST_F(Line, ZeroWidthItemsCannotRunPastTheReserve) {
    // Every attribute record between characters opens a run.
    Bytes t;
    // Alternating the face makes each record a real change, and 150 runs need more nodes than the
    // reserve holds. The letters are 15000 wide in all, so the measure of 30000 is not what ends
    // the line.
    for (int i = 0; i < 150; i++)
        t = t + "a" + attr(i % 2 ? 3 : 255);
    std::vector<LineView> v = compose(t, 30000);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].result & TSR_NODES_OUT);
    // The added 1 is the header, which comes out of the same reserve as the runs.
    EXPECT_LE(v[0].runs.size() + 1, (size_t)TS_LINE_RESERVE);
    // Running out must leave a consistent line: its count and width describe the runs that were
    // really linked.
    EXPECT_EQ(v[0].run_count, v[0].runs.size());
    EXPECT_EQ(v[0].run_sum(), v[0].width);
    EXPECT_EQ(slot_free(1), initial_free) << "every node came back";
    // Shown symbols make every hidden item a run of its own.
    g_model.display_options = DISP_SHOW_MARKS;
    Bytes h;
    for (int i = 0; i < 150; i++)
        h = h + item(5, txt("n"));
    v = compose(h, 30000);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].result & TSR_NODES_OUT);
    EXPECT_EQ(slot_free(1), initial_free);
    // The free count alone could be right while a link is broken, so the list is walked too.
    EXPECT_EQ(free_list_length(1), initial_free);
}

TEST_F(Line, ReserveTooSmallForALine) {
    MEMHANDLE h = block(txt("aaa") + Bytes{25});
    ASSERT_TRUE(ts_para_begin(h, 0, 0, &tag));
    g_ts.para_width = 1000;
    // Two nodes are too few even for a short line.
    ASSERT_TRUE(ts_reserve_nodes(2));
    uint16_t r = ts_compose_line();
    // There is no header to drop in this case, and the checks below show that the nodes are back
    // without a ts_drop_line call.
    EXPECT_EQ(r, TSR_NOTHING | TSR_NODES_OUT);
    ts_para_end();
    EXPECT_EQ(slot_free(1), initial_free);
    EXPECT_EQ(free_list_length(1), initial_free);
}

TEST_F(Line, StateSavedAroundANestedComposition) {
    Bytes a = txt("aaa bbb ccc ddd eee fff") + Bytes{25};
    // The undisturbed composition is the reference for the interrupted one.
    std::vector<LineView> alone = compose(a, 750);
    last_text = a;
    MEMHANDLE ha = block(a);
    ASSERT_TRUE(ts_para_begin(ha, 0, 0, &tag));
    g_ts.para_width = 750;
    std::vector<LineView> mixed;
    FARPTR first = 0, last = 0;
    for (int i = 0; i < 10; i++) {
        ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
        uint16_t r = ts_compose_line();
        mixed.push_back(read_line(g_ts.header, r));
        // Charges the line to its slot before the trial below. The trial's takes and drop then
        // work behind this line's nodes and leave them alone.
        ts_line_extent(g_ts.header, 0, nullptr, nullptr);
        // ts_free_lines follows next from header to header, so the newest line has to end the
        // chain.
        ts_line_hdr(g_ts.header)->next = 0;
        if (last)
            ts_line_hdr(last)->next = g_ts.header;
        else
            first = g_ts.header;
        last = g_ts.header;
        if (r & TSR_PARA_END)
            break;
        // A trial composition of another paragraph in another tag.
        TSCOMP saved;
        // The state is saved after the line is finished and charged; the trial overwrites the tag,
        // measure and position.
        ts_state_save(&saved);
        TAGREC other = tag;
        // Alignment, justification, font and measure all differ from the outer paragraph, so a
        // value left over from the trial would change the lines that follow.
        other.flags = TAGF_JUSTIFIED | 1;
        MEMHANDLE hb = block(attr(2) + "xx yy zz" + Bytes{25});
        ASSERT_TRUE(ts_para_begin(hb, 0, 0, &other));
        g_ts.para_width = 300;
        ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
        ts_compose_line();
        // The trial line was not charged, so it is dropped rather than freed.
        ts_drop_line(g_ts.header);
        ts_para_end();
        mem_h_free(hb);
        // Restored after the trial paragraph is ended and its block freed, so the outer paragraph
        // goes on from its own block and position.
        ts_state_restore(&saved);
    }
    ts_para_end();
    // The committed lines go back as one chain, runs included, and the count and list must then
    // match the start.
    ts_free_lines(first);
    mem_h_free(ha);
    EXPECT_EQ(show(mixed), show(alone));
    EXPECT_EQ(slot_free(1), initial_free);
    EXPECT_EQ(free_list_length(1), initial_free);
}

} // namespace
