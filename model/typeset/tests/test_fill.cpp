// The ordinary line filler: breaks at spaces, fixed spaces and hyphens,
// forced cuts, runs, line breaks, kerning and embedded items, on a width
// table where letters are 100 wide, the space 50, "-" 60, "K" 130, "k" 110,
// "C" 120, "W" 180, "@" 200, "0" 90, "." 30.
#include "ts_fixture.h"

namespace {

class Fill : public TsTest {};

// One paragraph with the lines it must break into at the given measure.
struct FillCase {
    const char *name;
    Bytes text;
    uint16_t flags;
    int16_t measure;
    // Lines are separated by a slash and runs by a bar. Each run gives its text and width, with
    // control codes as a backslash and decimal number, and flags after "#". The number in front
    // comes from the line's result: 2 where the paragraph ends, 1 at an ordinary break, 101 at a
    // forced cut.
    const char *want;
};

TEST_F(Fill, GoldenBreaks) {
    // In the first case "aaa bbb" is 300 + 50 + 300 = 650 and its space ends at 700, within 750,
    // so the line breaks there and the space is not counted. At 650 that space no longer fits, and
    // the line falls back to the first one. For the discretionary hyphen, 550 + 60 = 610 fits in
    // 620 but not in 600.
    const FillCase cases[] = {
        {"break at the last space", txt("aaa bbb ccc"), 0, 750, "1: aaa bbb:650 / 2: ccc:300"},
        {"a word that fits exactly moves on when its space does not", txt("aaa bbb ccc"), 0, 650,
         "1: aaa:300 / 2: bbb ccc:650"},
        {"no break: the character that did not fit stays", txt("aaaaaaaaaa"), 0, 450,
         "101: aaaaa:500 / 101: aaaaa:500 / 2: :0"},
        {"discretionary hyphen taken when it fits", txt("aa hyp") + Bytes{22} + "hen", TAGF_HYPHENATE, 620,
         "1: aa hyp:550|-:60 / 2: hen:300"},
        {"discretionary hyphen that does not fit is a zero-width character",
         txt("aa hyp") + Bytes{22} + "hen", TAGF_HYPHENATE, 600, "1: aa:200 / 2: hyp\\22hen:600"},
        {"hyphens are no candidates without hyphenation", txt("aa hyp") + Bytes{22} + "hen", 0, 620,
         "1: aa:200 / 2: hyp\\22hen:600"},
        {"letter change kind 3 after C", txt("aa bC") + Bytes{6} + "ddd", TAGF_HYPHENATE, 600,
         "1: aa bC:480#3|-:60 / 2: ddd:300"},
        {"letter change kind 3 after c", txt("aa bc") + Bytes{7} + "ddd", TAGF_HYPHENATE, 600,
         "1: aa bc:460#3|-:60 / 2: ddd:300"},
        {"letter change kind 1 doubles the letter before", txt("aa bt") + Bytes{2} + "ddd", TAGF_HYPHENATE,
         650, "1: aa bt:550#1|-:60 / 2: ddd:300"},
        {"hyphen code at a word start keeps the word whole", txt("aa ") + Bytes{22} + "bb-bbbbb",
         TAGF_HYPHENATE, 800, "1: aa:200 / 2: \\22bb-bbbbb:760"},
        {"hard hyphen stays on the line", txt("aa bb-cccc"), TAGF_HYPHENATE, 700,
         "1: aa bb-:510 / 2: cccc:400"},
        {"em space breaks before it and is dropped", txt("aa") + Bytes{17} + "bb", 0, 450,
         "1: aa:200#10 / 2: bb:200"},
        {"non-breaking space gives no break", txt("aa") + Bytes{21} + "bb cc", 0, 550,
         "1: aa\\21bb:450#10 / 2: cc:200"},
        {"figure and thin spaces", txt("a") + Bytes{19} + "a" + Bytes{20} + "a", 0, 1000,
         "2: a\\19a\\20a:420#10"},
        {"line break ends the line", txt("ab\rcd"), 0, 1000, "1: ab:200 / 2: cd:200"},
        {"spaces at a line start are skipped", txt("aaa    bbb"), 0, 350, "1: aaa:300 / 2: bbb:300"},
        {"characters from 224 take no width",
         txt("a\xe0\xff"
             "a"),
         0, 1000,
         "2: a\xe0\xff"
         "a:200"},
        {"back up over a run without a break", txt("aa bb") + attr(3) + "cc" + attr(255) + "dddd", 0, 800,
         "5: aa:200 / 2: bb:200|cc:200|dddd:400"},
    };
    for (const FillCase &c : cases) {
        // Flags are set afresh for each case, so hyphenation from one case cannot leak into the
        // next.
        tag.flags = c.flags;
        EXPECT_EQ(show(compose(c.text, c.measure)), c.want) << c.name;
    }
}

TEST_F(Fill, HundredCharactersMakeOneRun) {
    // One character more than a run holds, in a measure wide enough that no line break can split
    // the text instead.
    std::string a(101, 'a');
    LineView l = line(txt(a), 20000);
    ASSERT_EQ(l.runs.size(), 2u);
    EXPECT_EQ(l.runs[0].count, 100);
    EXPECT_EQ(l.runs[0].width, 10000);
    EXPECT_EQ(l.runs[1].count, 1);
    // The second run starts where the first one's 100 characters end.
    EXPECT_EQ(l.runs[1].offset, 100);
    EXPECT_EQ(l.run_count, 2);
    EXPECT_EQ(l.width, 10100);
}

TEST_F(Fill, ShownSymbolsTakeTheWidthOfW) {
    g_model.display_options = DISP_SHOW_MARKS;
    // Each shown mark adds 180 to the 200 of its two letters. In the narrower line below, just 50
    // is left after them, so the mark gets 50.
    EXPECT_EQ(show(compose(txt("ab\rcd"), 1000)), "1: ab\\13:380 / 2: cd\\25:380");
    // At most the measure left.
    EXPECT_EQ(show(line(txt("ab\r"), 250)), "1: ab\\13:250");
}

TEST_F(Fill, FontChangeClosesTheRunAndMeasuresInTheNewFont) {
    // Font 2 sets letters 200 wide with twice the ascent, and face 255 returns to the tag's font,
    // so the third run measures 100 again.
    LineView l = line(txt("ab") + attr(2) + "cd" + attr(255) + "e", 2000);
    EXPECT_EQ(show(l), "2: ab:200|cd:400|e:100");
    EXPECT_EQ(l.runs[1].ascent, 240);
    // Two letters and a record of 9 bytes come before it.
    EXPECT_EQ(l.runs[1].offset, 11) << "the run's text starts after the attribute record";
    EXPECT_EQ(l.runs[2].ascent, 120);
}

TEST_F(Fill, TrackingFromTheParagraphAndTheAttribute) {
    tag.d_tracking = 5;
    // The first run is 2 x (100 + 5) = 210 and the second 2 x (100 + 5 + 6) = 222: the attribute's
    // tracking adds to the paragraph's.
    LineView l = line(txt("ab") + attr(255, 12, 0x7FFF, 255, 0, 3) + "cd", 2000);
    // 3 x 12 / 6 = 6 more per character in the second run.
    EXPECT_EQ(show(l), "2: ab:210|cd:222");
}

TEST_F(Fill, OldFormAttributeRecordIsConvertedInTheText) {
    Bytes rec = attr(255, 12, 0x7FFF, 255, 0, 50);
    // The last byte of the record marks its form; after composing it must read 24.
    rec[8] = 1; // old form with the tracking in the former unit
    tag.d_tracking = 0;
    MEMHANDLE h = block(rec + "ab" + Bytes{25});
    last_text = rec + "ab" + Bytes{25};
    ASSERT_TRUE(ts_para_begin(h, 0, 0, &tag));
    g_ts.para_width = 1000;
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    ts_compose_line();
    EXPECT_EQ(g_ts.text[8], 24);
    // 50 x 24 / 12 is 100, which is capped at 99 and stored negated, so the text block itself is
    // changed.
    EXPECT_EQ((int8_t)g_ts.text[7], -99) << "-min(99, 50 x 24 / 12)";
    // From here the ordinary formula applies to the converted value and gives -198 per character.
    EXPECT_EQ(g_ts.tracking, -99 * 12 / 6);
    ts_drop_line(g_ts.header);
    ts_para_end();
}

// Kerning changes the line width by the pair's value, so each case compares the plain sum of
// widths with the pair added, as in 200 - 20 = 180 for "AV".
TEST_F(Fill, KerningPairs) {
    wt.pair('A', 'V', -20);
    wt.pair('T', 'o', -30);
    wt.pair('V', 'A', -25);
    wt.pair('V', 'a', -15);
    wt.pair('W', 235, -7);
    wt.seal();
    tag.flags = TAGF_KERNING;
    // Code 0x8e (142) has the base letter A, so behind V it takes the V-A value of -25, while as a
    // first character it does not borrow the list for A. In "V!" the "!" sorts before the first
    // entry, which ends the search. The W case is 180 + 0 - 7 = 173.
    struct {
        const char *name;
        Bytes text;
        int16_t width;
    } cases[] = {
        {"a pair", txt("AV"), 180},
        {"a second character folds to its base letter", txt("V\x8e"), 175},
        {"an accented first character uses its own list", txt("\x8eV"), 200},
        {"through a discretionary hyphen", txt("T") + Bytes{22} + "o", 170},
        {"not through an attribute record", txt("T") + attr(3) + "o", 200},
        {"no pair in the list", txt("Tx"), 200},
        {"a list whose first entry is greater ends at once", txt("V!"), 200},
        {"second characters past the base-letter table are looked up as they are (235 itself is 0 wide)",
         txt("W\xeb"), 173},
        {"characters from 224 are never first characters", txt("\xe4V"), 100},
    };
    for (const auto &c : cases) {
        LineView l = line(c.text, 5000);
        EXPECT_EQ(l.width, c.width) << c.name;
        // The flag follows the tag's setting and is expected even where no pair was found.
        EXPECT_TRUE(l.runs[0].flags & RUNF_KERNING) << c.name;
    }
    // The tag still asks for kerning here; the chapter flag overrides it.
    chapter_flags = CHPF_NO_KERNING;
    EXPECT_EQ(line(txt("AV"), 5000).width, 200) << "the chapter switches kerning off";
}

// Codes without a base letter come back unchanged, both inside the accented range, like 145, and
// past it, from 217 on.
TEST_F(Fill, BaseLetterTable) {
    struct {
        uint8_t c, base;
    } cases[] = {{128, 'C'}, {142, 'A'}, {145, 145}, {164, 'n'}, {199, 'A'}, {211, 'S'},
                 {216, 'Y'}, {217, 217}, {229, 229}, {230, 230}, {255, 255}, {'x', 'x'}};
    for (const auto &c : cases)
        EXPECT_EQ(ts_base_letter(c.c), c.base) << (int)c.c;
}

// Items laid out elsewhere: an anchored frame, equations, text variables.
struct ItemDouble {
    int frames = 0, equations = 0, variables = 0, entities = 0;
    int16_t eq_width = 250;
};

// Knows a single frame and returns 0 for any other name. The two values have no meaning here; they
// are recognisable numbers to be found again in the run.
int anchor_frame(void *ctx, const char *name, TSINLINE *out) {
    static_cast<ItemDouble *>(ctx)->frames++;
    if (std::string(name) != "Fig1")
        return 0;
    out->width = 300;
    out->ascent = 400;
    out->value1 = 7;
    out->value2 = 9;
    return 1;
}

// The offset points at the item's type byte. Width, ascent and descent are written into the item
// itself, at 8, 10 and 12 from there, and the composer reads them back from the text.
void equation(void *ctx, MEMHANDLE block, uint16_t offset) {
    ItemDouble *d = static_cast<ItemDouble *>(ctx);
    d->equations++;
    uint8_t *p = mem_h_addr(block) + offset;
    wr16(p + 8, (uint16_t)d->eq_width);
    wr16(p + 10, 150);
    wr16(p + 12, 40);
}

void text_variable(void *ctx, MEMHANDLE block, uint16_t offset) {
    static_cast<ItemDouble *>(ctx)->variables++;
    uint8_t *p = mem_h_addr(block) + offset;
    // The length word stands just before the type byte. Counted from the type byte, it leads to
    // the shown text, where the two digits replace what was there.
    uint16_t l = rd16(p - 2);
    p[l] = '4';
    p[l + 1] = '2';
}

void entity(void *ctx, MEMHANDLE, uint16_t) {
    static_cast<ItemDouble *>(ctx)->entities++;
}

class Items : public TsTest {
  protected:
    void SetUp() override {
        TsTest::SetUp();
        // The fixture object is the context, and a new one is built for each test, so the counts
        // start at 0.
        TSITEMHOST h{&items, anchor_frame, equation, text_variable, entity};
        ts_set_item_host(&h);
    }
    ItemDouble items;
    // An equation item with a stored layout and font state.
    Bytes eqn(uint8_t slot, int16_t width) {
        Bytes d(21, 0);
        d[2] = slot; // face in force (offset 3 from the type byte)
        d[3] = 10;   // size
        d[6] = 0;    // colour
        wr16(&d[7], (uint16_t)width);
        wr16(&d[9], 150);
        wr16(&d[11], 40);
        return item(6, d);
    }
};

TEST_F(Items, InlineFrameIsARunOfItsOwn) {
    LineView l = line(txt("ab") + item(4, txt("Fig1[-]")) + "cd", 2000);
    // The frame's width comes from the callback, and the text after it opens a third run.
    EXPECT_EQ(show(l), "2: ab:200|\\26:300#c|cd:200");
    EXPECT_EQ(l.runs[1].ascent, 400);
    EXPECT_EQ(l.runs[1].descent, 0);
    // The callback's value1 and value2 travel in the leader fields of the run.
    EXPECT_EQ(l.runs[1].lead_off, 7);
    EXPECT_EQ(l.runs[1].lead_rem, 9);
    EXPECT_EQ(l.runs[1].count, 1);
    EXPECT_EQ(g_ts.inline_frames, 1);
    // An anchor with another placement takes no width and asks for no frame.
    items.frames = 0;
    // The width of 400 is that of the four letters alone.
    EXPECT_EQ(line(txt("ab") + item(4, txt("Fig1[T]")) + "cd", 2000).width, 400);
    EXPECT_EQ(items.frames, 0);
}

TEST_F(Items, EquationIsFormattedOnlyWhenItsStateChanged) {
    LineView l = line(txt("a") + eqn(1, 250) + "b", 2000);
    // The width of 250 checked next is therefore the one stored in the item.
    EXPECT_EQ(items.equations, 0) << "stored state matches the font in force";
    EXPECT_EQ(l.runs[1].width, 250);
    EXPECT_EQ(l.runs[1].flags & RUNF_ITEM_MASK, RUNF_EQUATION);
    EXPECT_EQ(l.runs[1].ascent, 150);
    EXPECT_EQ(l.runs[1].descent, 40);
    // Differs from the stored 250, so the test shows that the new layout is used: 100 + 333 + 100
    // = 533.
    items.eq_width = 333;
    l = line(txt("a") + eqn(2, 250) + "b", 2000);
    EXPECT_EQ(items.equations, 1);
    EXPECT_EQ(l.runs[1].width, 333);
    EXPECT_EQ(l.width, 533);
}

TEST_F(Items, EquationThatDoesNotFit) {
    // No break before it: the line ends before the equation.
    EXPECT_EQ(show(compose(txt("aa") + eqn(1, 250) + "b", 400)), "1: aa:200|:0 / 2: \\26:250#4|b:100");
    // A break earlier on the line: back up.
    EXPECT_EQ(show(compose(txt("a aa") + eqn(1, 250) + "b", 400)),
              "5: a:100 / 1: aa:200|:0 / 2: \\26:250#4|b:100");
    // Alone on the line it is set anyway.
    EXPECT_EQ(show(compose(eqn(1, 250), 100)), "101: \\26:250#4 / 2: :0");
}

TEST_F(Items, BoxTextVariableEntityAndOtherItems) {
    // The data character selects the kind of box, and the run carries it in its leader field as 14
    // or 15.
    LineView l = line(txt("a") + item(8, txt("0")) + item(8, txt("1")) + "b", 2000);
    ASSERT_EQ(l.runs.size(), 4u);
    EXPECT_EQ(l.runs[1].width, 50);
    EXPECT_EQ(l.runs[1].ascent, 50);
    EXPECT_EQ(l.runs[1].flags & RUNF_ITEM_MASK, RUNF_BOX);
    EXPECT_EQ(l.runs[1].leader, 14) << "hollow box";
    EXPECT_EQ(l.runs[2].leader, 15) << "filled box";
    // The cross reference's shown text is cleared, evaluated and set as text.
    l = line(txt("p") + item(7, txt("[P#]"), txt("xx")) + "q", 2000);
    EXPECT_EQ(items.variables, 1);
    EXPECT_EQ(show(l), "2: p:100|42\\27q:300");
    l = line(txt("p") + item(11, txt("ent")) + item(2, txt("1"), Bytes(3, 0)) + item(5, txt("hidden")) + "q",
             2000);
    EXPECT_EQ(items.entities, 1);
    EXPECT_EQ(l.width, 200) << "entity, footnote reference and hidden text take no width";
}

TEST_F(Items, ItemRunningPastTheBlockEndsTheParagraph) {
    // The item claims a length of 200 while three bytes follow the length word, and the block has
    // no end code.
    Bytes t = txt("ab") + Bytes{26, 200, 0, 6, 1, 2};
    MEMHANDLE h = block(t);
    last_text = t;
    ASSERT_TRUE(ts_para_begin(h, 0, 0, &tag));
    g_ts.para_width = 1000;
    ASSERT_TRUE(ts_reserve_nodes(TS_LINE_RESERVE));
    uint16_t r = ts_compose_line();
    EXPECT_TRUE(r & TSR_PARA_END);
    // The position must stay within the 8 bytes of the block instead of moving on by the claimed
    // length.
    EXPECT_LE(g_ts.pos, t.size());
    ts_drop_line(g_ts.header);
    ts_para_end();
}

} // namespace
