// Drawing an equation item's list: runs, repeats, rules, built-up
// delimiters and the mark and lineup positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqn/eqn.h"

namespace {

struct Drawn {
    std::vector<std::string> ops;
};

// Writes a run as t or T (set by its top), position, size, characters and advance, as in
// t1000,500:10:xy/200. Characters outside 32 to 126 appear as numbers in angle brackets, so
// delimiter pieces stay readable in a failure.
void text(void *ctx, int32_t x, int32_t y, int top, const EQNGLYPHS *f, const uint8_t *chars, int n,
          int32_t adv) {
    std::string s = std::string(top ? "T" : "t") + std::to_string(x) + "," + std::to_string(y) + ":" +
                    std::to_string(f->size) + ":";
    for (int i = 0; i < n; i++)
        s += chars[i] >= 32 && chars[i] < 127 ? std::string(1, (char)chars[i])
                                              : "<" + std::to_string(chars[i]) + ">";
    s += "/" + std::to_string(adv);
    static_cast<Drawn *>(ctx)->ops.push_back(s);
}
void rect(void *ctx, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    static_cast<Drawn *>(ctx)->ops.push_back("r" + std::to_string(x) + "," + std::to_string(y) + ":" +
                                             std::to_string(w) + "x" + std::to_string(h) + ":" +
                                             std::to_string(colour));
}

// An item around a source and a hand-written list.
std::vector<uint8_t> item(const std::string &src, const std::vector<uint8_t> &list) {
    // The item proper starts at offset 4, which is the offset draw passes on. Bytes 2 and 3 hold
    // its length, low byte first, counted from there: the fixed part, the source and the list. The
    // closing 27 is added afterwards and is not counted.
    std::vector<uint8_t> b{'a', 26, 0, 0, 6};
    b.resize(4 + EQI_SOURCE, 0);
    b[4 + EQI_N] = (uint8_t)src.size();
    b.insert(b.end(), src.begin(), src.end());
    b.insert(b.end(), list.begin(), list.end());
    uint16_t l = (uint16_t)(EQI_SOURCE + src.size() + list.size());
    b[2] = (uint8_t)l;
    b[3] = (uint8_t)(l >> 8);
    b.push_back(27);
    return b;
}

// A refusal is appended to whatever was drawn before it, so a result of just "refused" also shows
// that no output call was made.
std::vector<std::string> draw(const std::vector<uint8_t> &b, int32_t ox = 1000, int32_t oy = 500) {
    Drawn d;
    EQNOUT out{&d, text, rect};
    if (!eqn_draw(b.data(), (uint16_t)b.size(), 4, ox, oy, &out))
        d.ops.push_back("refused");
    return d.ops;
}

const std::vector<uint8_t> header{0x81, 0, 0, 0, 0, 0, 0, 0};
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Two-byte numbers are low byte first and may be negative: 144, 1 is 400 and 200, 255 is -56,
// which puts the rule at 500 - 56 = 444. The last repeat piece stands at 1000 + 286 and overlaps
// the third, which ends at 1310, by 24. Delimiter pieces are spaced by height / count: 100 / 5 =
// 20 for the brace, 90 / 3 = 30 for the parenthesis and 90 / 2 = 45 for the bar.
TEST(EqnDraw, RecordsAsTheyAreLaidOut) {
    struct Case {
        const char *what;
        std::vector<uint8_t> list;
        // Compared in call order, so a brace must give its top, bottom and middle before the two
        // filling pieces.
        std::vector<std::string> ops;
    } cases[] = {
        {"run, then a run read from the source after it",
         header + std::vector<uint8_t>{2, 200, 0, 1, 10, 4, 0, 0, 'x', 'y', 0x86,
                                       4, 144, 1, 1, 10, 0, 0, 0, 4,   0,   0x82},
         {"t1000,500:10:xy/200", "t1200,500:10:abcd/400"}},
        {"repeat with a partial last piece, and a rule",
         header + std::vector<uint8_t>{0x87, 10, 0,  246, 255,  0x84, 3, 100, 0x80, 9,   12, 0, 0,
                                       0,    96, 30, 1,   0x83, 0,    0, 200, 255,  120, 0,  3, 0x82},
         {"t1010,490:12:`/100", "t1110,490:12:`/100", "t1210,490:12:`/100", "t1286,490:12:`/100",
          "r1000,444:120x8:3"}},
        {"five pieces of a brace",
         header + std::vector<uint8_t>{0x87, 0, 0, 0, 0, 0x89, 50, 0, 100, 0, 5, 204, 9, 10, 0, 0x82},
         {"T1000,500:10:<204>/50", "T1000,580:10:<206>/50", "T1000,540:10:<205>/50", "T1000,520:10:<207>/50",
          "T1000,560:10:<207>/50"}},
        {"three pieces of a parenthesis, one bar",
         header + std::vector<uint8_t>{0x89, 50, 0,  90, 0, 3,   198, 9,  10, 0,   0x89,
                                       50,   0,  90, 0,  2, 207, 9,   10, 0,  0x82},
         {"T1000,500:10:<198>/50", "T1000,560:10:<200>/50", "T1000,530:10:<199>/50", "T1000,500:10:<207>/50",
          "T1000,545:10:<207>/50"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(draw(item("abcd", c.list)), c.ops) << c.what;
}

TEST(EqnDraw, LineupFallsOnTheLastMark) {
    // The mark is global and outlasts a draw, so one left by an earlier equation is cleared first.
    g_eqn_mark_set = 0;
    // The first equation marks after its first run; the second lines up
    // its lineup position (x 300) under that mark.
    auto marked = header + std::vector<uint8_t>{1, 100, 0, 1, 10, 0, 0, 0, '=', 0x88, 0x82};
    // The bytes 44, 1 in the header are the lineup position, 44 + 256 = 300.
    auto lined = std::vector<uint8_t>{0x81, 1, 44, 1, 0, 0, 0, 0, 1, 100, 0, 1, 10, 0, 0, 0, 'y', 0x82};
    // The mark follows a run of advance 100 from x 2000, hence 2100.
    draw(item("x", marked), 2000, 0);
    EXPECT_EQ(g_eqn_mark_x, 2100);
    // The run starts at 2100 - 300 = 1800: the mark decides x in place of the 5000 passed in,
    // while y 700 is kept.
    EXPECT_EQ(draw(item("y", lined), 5000, 700), std::vector<std::string>{"t1800,700:10:y/100"});
}

// In turn: no list at all, a header without the end mark 0x82, an unknown record 0x90, a source
// run reaching past the four source bytes, and a list that starts with 0x80 instead of 0x81.
TEST(EqnDraw, UnsoundListsDrawNothing) {
    for (auto list : {std::vector<uint8_t>{}, header, header + std::vector<uint8_t>{0x90, 0x82},
                      header + std::vector<uint8_t>{0x86, 4, 0, 0, 1, 10, 0, 0, 0, 9, 0, 0x82},
                      std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 0, 0x82}})
        EXPECT_EQ(draw(item("abcd", list)), std::vector<std::string>{"refused"});
}

#include "bindings/vdi.h"
#include "lmwinlib/vdi_ws.h"

TEST(EqnDraw, OnAWorkstationAttributesGoOnlyWhenTheyChange) {
    lmw_vdi_record_start(0);
    // Handle 7, scale 1 / 2 and origin (10, 20). With no font host, the advance of 200 is split
    // evenly, so y stands 100 list units, or 50 device units, after x.
    EQNVDI dev{7, 1, 2, 10, 20, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr};
    // Needed although the fields were just set: their zeros would match colour 0 and baseline
    // alignment, and the calls 22 and 39 would never be sent.
    eqn_vdi_begin(&dev);
    EQNOUT out = eqn_vdi_output(&dev);
    auto list = header + std::vector<uint8_t>{2,   200, 0, 1, 10, 4,   0, 0, 'x', 'y', 0x83, 0, 0,   200,
                                              255, 120, 0, 3, 1,  100, 0, 1, 10,  4,   0,    0, 'z', 0x82};
    auto b = item("q", list);
    ASSERT_EQ(eqn_draw(b.data(), (uint16_t)b.size(), 4, 1000, 500, &out), 1);
    std::vector<std::string> ops;
    for (int i = 0; i < lmw_vdi_record_count(); i++) {
        const LMW_VDIREC *e = lmw_vdi_record_entry(i);
        std::string s = std::to_string(e->contrl[0]);
        // Text (8) and filled rectangles (114) are told apart by their first point. Other calls
        // show their first integer, if contrl[3] says there is one.
        if (e->contrl[0] == 8 || e->contrl[0] == 114)
            s += "@" + std::to_string(e->ptsin[0]) + "," + std::to_string(e->ptsin[1]);
        else if (e->contrl[3] > 0)
            s += "=" + std::to_string(e->intin[0]);
        ops.push_back(s);
    }
    lmw_vdi_record_stop();
    // Font 1, 10 points, skewed, colour 0; x and y then x at half scale
    // from (10, 20); the rule as a solid fill; z needs no attributes again.
    std::vector<std::string> want{"21=1",      "107=10", "106=4", "22=0", "39=0",        "8@510,270",
                                  "8@560,270", "23=2",   "24=8",  "25=3", "114@510,242", "8@610,270"};
    // The rule's top is 444 / 2 + 20 = 242, and z follows the first run at 1200 / 2 + 10 = 610.
    EXPECT_EQ(ops, want);
}

namespace {

std::vector<std::string> recorded_ops() {
    std::vector<std::string> ops;
    for (int i = 0; i < lmw_vdi_record_count(); i++) {
        const LMW_VDIREC *e = lmw_vdi_record_entry(i);
        std::string s = std::to_string(e->contrl[0]);
        if (e->contrl[0] == 8 || e->contrl[0] == 114)
            s += "@" + std::to_string(e->ptsin[0]) + "," + std::to_string(e->ptsin[1]);
        else if (e->contrl[3] > 0)
            s += "=" + std::to_string(e->intin[0]);
        ops.push_back(s);
    }
    return ops;
}

} // namespace

// On a turned page the list's x runs up the device and its y across, text
// is set at 900; colours go through the device's colour table.
TEST(EqnDraw, ATurnedPageTurnsTheEquationAndColoursGoThroughTheTable) {
    lmw_vdi_record_start(0);
    // The origin y is 2000 because a turned x is subtracted from it.
    EQNVDI dev{7, 1, 2, 10, 2000, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr, nullptr};
    dev.text_colour = [](int16_t h, int16_t colour) { vst_color(h, (int16_t)(colour + 100)); };
    // This hook replaces all three fill calls, so 23 and 24 are missing from the expected list and
    // only the shifted colour, 3 + 100, appears.
    dev.fill = [](int16_t h, int16_t colour, int16_t style) {
        EXPECT_EQ(style, 8);
        vsf_color(h, (int16_t)(colour + 100));
    };
    eqn_vdi_begin(&dev);
    EQNOUT out = eqn_vdi_output(&dev);
    auto list = header + std::vector<uint8_t>{2,   200, 0, 1, 10, 4,   0, 0, 'x', 'y', 0x83, 0, 0,   200,
                                              255, 120, 0, 3, 1,  100, 0, 1, 10,  4,   0,    0, 'z', 0x82};
    auto b = item("q", list);
    ASSERT_EQ(eqn_draw(b.data(), (uint16_t)b.size(), 4, 1000, 500, &out), 1);
    std::vector<std::string> ops = recorded_ops();
    lmw_vdi_record_stop();
    // x (1000, 500) lands at (10 + 500 / 2, 2000 - 1000 / 2); y 100 further
    // up; the rule (1000, 444) to (1119, 451) as a sorted rectangle.
    std::vector<std::string> want{"13=900",     "21=1",      "107=10", "106=4",       "22=100",
                                  "39=0",       "8@260,1500", "8@260,1450", "25=103", "114@232,1441",
                                  "8@260,1400"};
    // Before sorting, the rule's corners are (232, 1500) and (235, 1441). The division drops the
    // half of -1119 / 2, giving 2000 - 559 = 1441, and the swap on the second axis makes 1441 the
    // recorded value.
    EXPECT_EQ(ops, want);
}
