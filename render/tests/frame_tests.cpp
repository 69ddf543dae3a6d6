// The frame renderer on the recording workstation, over chapters composed
// by the model and over hand-made line chains.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "drv_fixture.h"
#include "lmwinlib/vdi_ws.h"
#include "render/colour.h"
#include "render/draw.h"
#include "render/fonts.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/textrun.h"

namespace {

// Frames are drawn from hand-built or composed line chains, and the tests read back the VDI calls
// the recording workstation kept, picked by opcode: 11 with sub-function 11 for text, 114 for
// bars. The fixture resets the renderer's global state and gives each character a fixed width, so
// expected positions can be worked out by hand. After the reset, page units come out unchanged as
// device units unless a test sets a mapping of its own. Recorded calls pile up, so a test that
// draws more than once clears the record before each draw.
typedef std::array<int16_t, 4> Rect;

class FrameDraw : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        rnd_map_reset();
        rnd_frame_reset();
        clr_table_init();
        // The table starts at character 32, so its 192 entries reach character 223. Space and
        // hyphen differ from the rest, which lets a test tell which character took an advance.
        for (auto &w : widths)
            w = 100;
        widths[' ' - 32] = 50;
        widths['-' - 32] = 60;
        // The global text device keeps a pointer into this fixture object, and each test gets a
        // new object, so the pointer has to be set again for every test.
        rnd_text_dev = RNDTEXTDEV{};
        rnd_text_dev.widths = widths;
        rnd_text_dev.takes_runs = 1;
        // Recording starts last, so calls made by the resets above cannot be counted as drawing.
        lmw_vdi_record_start(0);
    }
    void TearDown() override {
        lmw_vdi_record_stop();
        DrvTest::TearDown();
    }

    // The run covers count bytes from offset in the block of its line. Everything not set stays 0,
    // so it is plain text with no leader or effects, and tests turn it into other kinds by
    // changing the returned copy.
    static RUNREC text_run(uint16_t offset, uint8_t count, int16_t width) {
        RUNREC r{};
        r.width = width;
        r.ascent = 120;
        r.descent = 30;
        r.font_slot = 2;
        r.font_size = 10;
        r.text = offset;
        r.colour = 1;
        r.count = count;
        return r;
    }
    // A line of runs at (x, depth) in the block, not yet on a frame.
    FARPTR line(MEMHANDLE block, int16_t x, int16_t depth, const std::vector<RUNREC> &runs) {
        // One node for the header, one a run and one to spare: two runs reserve four. EXPECT is
        // used because ASSERT can only leave a void function.
        EXPECT_TRUE(ts_reserve_nodes((uint16_t)(runs.size() + 2)));
        FARPTR h = ts_take_node();
        LINEHDR *hd = ts_line_hdr(h);
        *hd = LINEHDR{};
        hd->kind = LN_LINE;
        hd->runs = (uint8_t)runs.size();
        hd->tag = body;
        hd->para = block;
        // Both positions are the same, as if alignment had moved nothing. Runs are placed from
        // aligned_x.
        hd->x = hd->aligned_x = x;
        hd->depth = depth;
        hd->ascent = 120;
        hd->descent = 30;
        hd->measure = 3000;
        FARPTR prev = 0;
        for (const RUNREC &r : runs) {
            FARPTR n = ts_take_node();
            RUNNODE *rn = ts_run_node(n);
            // Runs are linked forward only, and the last one keeps next at 0, which ends the
            // chain.
            rn->next = rn->prev = 0;
            rn->r = r;
            if (prev)
                ts_run_node(prev)->next = n;
            else
                ts_line_hdr(h)->first_run = n;
            prev = n;
        }
        return h;
    }
    // The lines' x and depth are used as page positions, not as offsets into the frame: a line at
    // 700 is expected at 700 although the frame starts at 600.
    NEARPTR text_frame_with(FARPTR first) {
        NEARPTR f = frame(600, 600, 3000, 2000);
        frame_host(f)->kind = FK_TEXT;
        frame_host(f)->lines = first;
        return f;
    }
    // The result points into the recorder's own entries, so it must be used before the record is
    // cleared or stopped. A sub of -1 accepts any sub-function.
    std::vector<const LMW_VDIREC *> calls(int16_t opcode, int16_t sub = -1) {
        std::vector<const LMW_VDIREC *> v;
        for (int i = 0; i < lmw_vdi_record_count(); i++) {
            const LMW_VDIREC *e = lmw_vdi_record_entry(i);
            if (e->contrl[0] == opcode && (sub < 0 || e->contrl[5] == sub))
                v.push_back(e);
        }
        return v;
    }
    uint16_t widths[192];
};

// Whether the run draws anything: some character that is not dropped.
bool draws_text(const uint8_t *t, int n) {
    // Codes 17 to 21 count as drawn although they are below 32. An empty run, or one holding just
    // byte 15, gives false.
    for (int i = 0; i < n; i++)
        if (t[i] >= 32 || (t[i] >= 17 && t[i] <= 21))
            return true;
    return false;
}

// The expected calls come from walking the page's line chain after the drawing, so order matters:
// call i must belong to the i-th drawable run of the chain.
TEST_F(FrameDraw, EveryRunStartsAtTheMappedComposerPositionAndSpansTheMappedWidth) {
    for (unsigned seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        new_chapter();
        // Lines of about 30 characters: one text call a run.
        page_h = 13200;
        chapter(random_flow(60, seed)[0]);
        ts_format_to_page(TS_PAGE_LAST);
        NEARPTR pf = page_frame();
        ASSERT_NE(rd(frame_host(pf)->lines), 0u);
        // An uneven ratio: about 12.3 page units a pixel.
        view_set_mapping(0, 0, (uint16_t)page_w, (uint16_t)page_h, 7, 9, 341, 293);
        // Drops whatever composing the chapter may have recorded.
        lmw_vdi_record_clear();
        rnd_draw_frame(1, pf, 0, 0, 0);
        EXPECT_EQ(rnd_stop_reason, RND_STOP_NONE);

        struct Want {
            int16_t x, y, width;
        };
        std::vector<Want> want;
        // The guard ends the walk if the chain loops, so the test fails instead of hanging.
        int guard = 0;
        for (FARPTR n = frame_host(pf)->lines; n && guard < 10000; guard++) {
            LINEHDR h = *ts_line_hdr(n);
            if ((h.kind & LN_KIND_MASK) == LN_LINE) {
                // A negative depth counts by its size, and the shift is added afterwards: depth
                // -800 with shift 5 gives 805.
                int16_t x = h.aligned_x, y = (int16_t)((h.depth < 0 ? -h.depth : h.depth) + h.shift);
                uint8_t *text = mem_lock(h.para, 1);
                FARPTR r = h.first_run;
                for (int k = 0; k < h.runs && r; k++) {
                    RUNREC rr = ts_run_node(r)->r;
                    // A run's offset leads either into near data or into the paragraph's block,
                    // depending on its flag.
                    const uint8_t *t = (rr.tflags & RUNT_OWN_DATA) ? near_host(rr.text) : text + rr.text;
                    bool leader = (rr.breaks & RUN_LEADER_BREAKS) && rr.leader;
                    // The width is the difference of two mapped ends, not the mapped width, so
                    // neighbouring runs meet without gaps. At 12.3 units a pixel, a run of 100
                    // units is 8 or 9 pixels wide depending on where it starts.
                    if ((rr.rflags & RUNF_ITEM_MASK) == 0 && !leader && draws_text(t, rr.count))
                        want.push_back({rnd_world_x(x), rnd_world_y(y),
                                        (int16_t)(rnd_world_x(x + rr.width) - rnd_world_x(x))});
                    // Skipped runs still take up their width, so x moves on for them too.
                    x = (int16_t)(x + rr.width);
                    r = ts_run_node(r)->next;
                }
                mem_lock(h.para, 0);
            }
            n = h.next;
        }
        std::vector<const LMW_VDIREC *> got = calls(11, 11);
        ASSERT_EQ(got.size(), want.size());
        // Keeps the comparison from passing on a nearly empty page.
        ASSERT_GT(want.size(), 20u);
        for (size_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i]->ptsin[0], want[i].x);
            EXPECT_EQ(got[i]->ptsin[1], want[i].y);
            int sum = 0;
            // The first point is the start of the text, and each later point holds one character's
            // advance in its x. Three characters use ptsin[2], [4] and [6].
            for (int k = 0; k < got[i]->contrl[3]; k++)
                sum += got[i]->ptsin[2 * k + 2];
            EXPECT_EQ(sum, want[i].width);
        }
    }
}

// Text in the colour of a solid background would vanish, so it is sent as colour 0. Each later row
// breaks one condition of the first, and the text then keeps colour 3.
TEST_F(FrameDraw, TextTakesWhiteOnlyOnASolidBackgroundOfItsColour) {
    struct Case {
        const char *name;
        uint8_t pattern, bg, text;
        int16_t sent;
    } cases[] = {
        {"solid background of the text colour", 8, 3, 3, 0},
        {"patterned background", 4, 3, 3, 3},
        {"solid background of another colour", 8, 4, 3, 3},
        {"no background", 0, 3, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MEMHANDLE b = para("abc", body);
        RUNREC r = text_run(0, 3, 300);
        r.colour = c.text;
        NEARPTR f = text_frame_with(line(b, 700, 800, {r}));
        frame_attr(f)->bg_colour = c.bg;
        frame_attr(f)->bg_pattern = c.pattern;
        lmw_vdi_record_clear();
        rnd_draw_frame(1, f, 0, 0, 0);
        std::vector<const LMW_VDIREC *> colours = calls(22); // vst_color
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_EQ(colours[0]->intin[0], c.sent);
        // Pattern 0 paints no background, so no bar is expected even though the colours match.
        EXPECT_EQ(calls(114).size(), c.pattern ? 1u : 0u);
    }
}

// Rule heights are given in eighths of a page unit: 80 / 8 = 10 for the box and 160 / 8 = 20 for
// the rule below.
TEST_F(FrameDraw, ABoxRuleShrinksTheFrameAndTheRuleBelowGoesInside) {
    NEARPTR f = frame(600, 600, 1000, 500);
    frame_host(f)->kind = FK_TEXT;
    RULEBLOCK rb{};
    rb.on = RB_BOX | RB_BELOW;
    rb.set[0].words[1] = 80;  // a box of 10
    rb.set[1].words[1] = 160; // a rule below of 20
    rb.set[0].pattern_gap = rb.set[1].pattern_gap = 8;
    memcpy(frame_attr(f)->rules, &rb, sizeof rb);
    rnd_draw_frame(1, f, 0, 0, 0);
    std::vector<Rect> bars;
    for (const LMW_VDIREC *e : calls(114))
        bars.push_back({e->ptsin[0], e->ptsin[1], e->ptsin[2], e->ptsin[3]});
    // The frame runs from (600, 600) to (1599, 1101).
    std::vector<Rect> expect = {
        {600, 600, 1599, 609},   {600, 1092, 1599, 1101}, {600, 600, 609, 1101},
        {1590, 600, 1599, 1101}, {610, 1071, 1589, 1090},
    };
    // The order counts as well: top, bottom, left and right of the box, then the rule below. That
    // rule is inset by the box's 10 on each side, from 610 to 1589, and is 20 high, from 1071 to
    // 1090.
    EXPECT_EQ(bars, expect);
}

// The runs have no characters but are 10 wide, so anchor i lands at 700 + 10 * i. The full queue
// overwrites its last entry: index 126 ends with 700 + 1270 = 1970 instead of 1960, while index
// 125 keeps 1950.
TEST_F(FrameDraw, The128thAnchorReplacesThe127th) {
    MEMHANDLE b = para("x", body);
    std::vector<RUNREC> runs;
    for (int i = 0; i < 128; i++) {
        RUNREC r = text_run(0, 0, 10);
        r.rflags = RUNF_INLINE;
        runs.push_back(r);
    }
    NEARPTR f = text_frame_with(line(b, 700, 800, runs));
    rnd_draw_frame(1, f, 0, 0, 0);
    EXPECT_EQ(rnd_anchor_count, RND_ANCHORS_MAX);
    EXPECT_EQ(rnd_anchor_queue[125].x, 700 + 125 * 10);
    EXPECT_EQ(rnd_anchor_queue[126].x, 700 + 127 * 10);
    EXPECT_EQ(rnd_anchor_queue[126].y, 800);
}

TEST_F(FrameDraw, FontSlotOneIsDrawnWithSlot102) {
    // The two entries differ, so the value sent shows which one was looked up.
    rnd_font_table[1] = 5;
    rnd_font_table[102] = 777;
    MEMHANDLE b = para("ab", body);
    RUNREC r = text_run(0, 2, 200);
    r.font_slot = 1;
    NEARPTR f = text_frame_with(line(b, 700, 800, {r}));
    rnd_draw_frame(1, f, 0, 0, 0);
    std::vector<const LMW_VDIREC *> fonts = calls(21);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0]->intin[0], 777);
    // The table is global, so the entries are put back for the tests that follow.
    rnd_font_table[1] = rnd_font_table[102] = 0;
}

TEST_F(FrameDraw, SmallTextIsGreekedBelow75Percent) {
    view_set_mapping(0, 0, 10200, 13200, 0, 0, 851, 1101); // 120 page units are 10 pixels
    // Ten pixels is below this limit in every row, so the percentage alone decides: 74 gives a bar
    // in place of the text, 75 gives the text itself.
    rnd_view.greek_below = 12;
    struct Case {
        int16_t percent;
        size_t text_calls, bars;
    } cases[] = {{74, 0, 1}, {75, 1, 0}, {150, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        rnd_view.percent = c.percent;
        MEMHANDLE b = para("abc", body);
        NEARPTR f = text_frame_with(line(b, 700, 800, {text_run(0, 3, 300)}));
        lmw_vdi_record_clear();
        rnd_draw_frame(1, f, 0, 0, 0);
        EXPECT_EQ(calls(11, 11).size(), c.text_calls);
        EXPECT_EQ(calls(114).size(), c.bars);
    }
}

TEST_F(FrameDraw, UnderlinesAndBoxCharactersAreBars) {
    TAGREC t = base_tag();
    t.size_v176 = 20; // underline 20 below the baseline
    t.mark_v176 = 11; // 10 thick
    NEARPTR tag = make_tag(t);
    MEMHANDLE b = para("ab\x0F", tag);
    RUNREC u = text_run(0, 2, 200);
    u.tflags = 0x08;
    RUNREC box = text_run(2, 1, 120);
    box.rflags = RUNF_BOX;
    box.ascent = 100;
    FARPTR l = line(b, 700, 800, {u, box});
    // The helper gives every line the body tag, and the underline's place and thickness come from
    // the line's tag.
    ts_line_hdr(l)->tag = tag;
    NEARPTR f = text_frame_with(l);
    rnd_draw_frame(1, f, 0, 0, 0);
    std::vector<Rect> bars;
    for (const LMW_VDIREC *e : calls(114))
        bars.push_back({e->ptsin[0], e->ptsin[1], e->ptsin[2], e->ptsin[3]});
    // The underline starts at 800 + 20 = 820, is 10 thick and spans the run's 200 units, from 700
    // to 899. The box is a square of the run's ascent, 100, not of its width, 120, and stands on
    // the baseline: 900 to 999 and 701 to 800.
    std::vector<Rect> expect = {{700, 820, 899, 829}, {900, 701, 999, 800}};
    EXPECT_EQ(bars, expect);
    std::vector<const LMW_VDIREC *> fx = calls(106); // effects: the underline bit is not sent
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0]->intin[0] & 0x08, 0);
}

TEST_F(FrameDraw, PartialCallsDrawFromTheirLineOnly) {
    MEMHANDLE b = para("abcdef", body);
    FARPTR l1 = line(b, 700, 800, {text_run(0, 2, 200)});
    FARPTR l2 = line(b, 700, 1000, {text_run(2, 2, 200)});
    FARPTR l3 = line(b, 700, 1200, {text_run(4, 2, 200)});
    ts_line_hdr(l1)->next = l2;
    ts_line_hdr(l2)->next = l3;
    NEARPTR f = text_frame_with(l1);
    // A complete line that could be drawn, so only its absence from the frame's chain can keep it
    // from appearing.
    FARPTR stray = line(b, 700, 1400, {text_run(0, 1, 100)});
    // Drawing begins at from and ends before stop, so l2 to l3 draws just the line at 1000. With
    // partial 0, both are 0 and the whole chain is drawn.
    struct Case {
        const char *name;
        FARPTR from, stop;
        int partial;
        std::vector<int16_t> ys;
    } cases[] = {
        {"whole frame", 0, 0, 0, {800, 1000, 1200}},
        {"from the second line", l2, 0, 1, {1000, 1200}},
        {"second line only", l2, l3, 1, {1000}},
        {"a line not in the frame", stray, 0, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lmw_vdi_record_clear();
        // The call returns 1 even when the starting line is not found and nothing is drawn.
        EXPECT_EQ(rnd_draw_frame(1, f, c.from, c.stop, c.partial), 1);
        std::vector<int16_t> ys;
        for (const LMW_VDIREC *e : calls(11, 11))
            ys.push_back(e->ptsin[1]);
        EXPECT_EQ(ys, c.ys);
    }
}

// A bad second line ends the whole frame, not just that line: the third is well formed, yet one
// text call is all that is expected.
TEST_F(FrameDraw, DrawingStopsAtBadBlocksRunsAndLoops) {
    MEMHANDLE b = para("abcd", body);
    struct Case {
        const char *name;
        int reason;
        size_t drawn;
    } cases[] = {
        {"a run past its block's end", RND_STOP_RUN, 1},
        {"a block that cannot be locked", RND_STOP_LOCK, 1},
        {"a chain that loops", RND_STOP_LOOP, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row damages its chain, so each builds a new one.
        FARPTR l1 = line(b, 700, 800, {text_run(0, 2, 200)});
        FARPTR l2 = line(b, 700, 1000, {text_run(2, 2, 200)});
        FARPTR l3 = line(b, 700, 1200, {text_run(0, 2, 200)});
        ts_line_hdr(l1)->next = l2;
        ts_line_hdr(l2)->next = l3;
        if (c.reason == RND_STOP_RUN)
            ts_run_node(ts_line_hdr(l2)->first_run)->r.text = 4; // 4 + 2 > 5 bytes
        if (c.reason == RND_STOP_LOCK)
            ts_line_hdr(l2)->para = 0x7FF0;
        if (c.reason == RND_STOP_LOOP) {
            ts_line_hdr(l3)->next = l1;
            rnd_view.percent = 10; // greeked: no text calls, only bars
        }
        NEARPTR f = text_frame_with(l1);
        lmw_vdi_record_clear();
        rnd_draw_frame(1, f, 0, 0, 0);
        EXPECT_EQ(rnd_stop_reason, c.reason);
        if (c.reason != RND_STOP_LOOP) {
            EXPECT_EQ(calls(11, 11).size(), c.drawn);
        }
        // The view is global, and the next row needs full-size text again.
        rnd_view.percent = 100;
    }
}

TEST_F(FrameDraw, PicturesDrawThroughTheirHook) {
    // Static, so the lambda can reach it without a capture. It therefore outlives the test body
    // and is cleared first.
    static std::vector<Rect> got;
    got.clear();
    rnd_hooks.picture = [](int16_t, NEARPTR, const int16_t r[4]) { got.push_back({r[0], r[1], r[2], r[3]}); };
    NEARPTR f = frame(600, 600, 1000, 500);
    frame_host(f)->kind = FK_IMAGE;
    // The margins come off the frame before the hook gets the rectangle: left 600 + 10 = 610, top
    // 600 + 20 = 620, right 1599 - 30 = 1569.
    frame_attr(f)->margcols[1].left = 10;
    frame_attr(f)->margcols[1].top = 20;
    frame_attr(f)->margcols[1].right = 30;
    frame_attr(f)->margcols[1].bottom = 40;
    rnd_draw_frame(1, f, 0, 0, 0);
    EXPECT_EQ(got, (std::vector<Rect>{{610, 620, 1569, 1059}}));
    // The placeholder: an outline and its two diagonals.
    rnd_hooks.picture = rnd_picture_placeholder;
    lmw_vdi_record_clear();
    rnd_draw_frame(1, f, 0, 0, 0);
    EXPECT_EQ(calls(6).size(), 3u);
}

TEST_F(FrameDraw, LeadersOfAnySpacingEndAndStayInsideTheArrays) {
    // A leader run's count is a number of marks, not of bytes in the block, which holds just "x".
    // Each mark is sent with its spacing, so 12 marks at spacing 3 make 12 * 4 = 48 characters.
    struct Case {
        uint8_t spacing, count;
        int chars;
    } cases[] = {{3, 12, 12 * 4}, {119, 3, 3 * 120}, {120, 3, 3 * 121}, {127, 5, 5 * 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spacing);
        MEMHANDLE b = para("x", body);
        RUNREC r = text_run(0, c.count, 2400);
        r.leader = '.';
        // The spacing shares its byte with the flag.
        r.breaks = (uint8_t)(RUN_LEADER_BREAKS | c.spacing);
        NEARPTR f = text_frame_with(line(b, 700, 800, {r}));
        lmw_vdi_record_clear();
        rnd_draw_frame(1, f, 0, 0, 0);
        int chars = 0, x = 700;
        for (const LMW_VDIREC *e : calls(11, 11)) {
            EXPECT_FALSE(e->overflow);
            EXPECT_LE(e->contrl[3], TR_RUN_CALL_MAX);
            // A long leader is split over several calls, and each must start where the advances of
            // the one before ended.
            EXPECT_EQ(e->ptsin[0], x);
            for (int k = 0; k < e->contrl[3]; k++)
                x += e->ptsin[2 * k + 2];
            chars += e->contrl[3];
        }
        EXPECT_EQ(chars, c.chars);
        // 2400 does not divide evenly by 363 or 640 characters, so the remainder has to be spread
        // for the leader to end exactly here.
        EXPECT_EQ(x, 700 + 2400);
    }
}

TEST_F(FrameDraw, MeasuringALineCollectsEveryAdvance) {
    MEMHANDLE b = para("ab cd", body);
    FARPTR l = line(b, 700, 800, {text_run(0, 2, 200), text_run(2, 3, 270)});
    // With -1 the whole line is measured from x = 50, and the result is its right end: 50 + 200 +
    // 270 = 520.
    EXPECT_EQ(rnd_draw_line(1, l, 50, -1), 50 + 470);
    EXPECT_EQ(rnd_pending_line, l);
    EXPECT_EQ(rnd_advance_count, 5);
    // The second run's characters come to 50 + 100 + 100 = 250. The 20 missing from its width of
    // 270 go to the space, making it 70.
    EXPECT_EQ(rnd_advance_buf[2], 70);
    // Four characters take in the space and "c": 50 + 200 + 70 + 100 = 420. Stopping short like
    // this leaves no line pending.
    EXPECT_EQ(rnd_draw_line(1, l, 50, 4), 50 + 200 + 170);
    EXPECT_EQ(rnd_pending_line, 0u);
    EXPECT_EQ(calls(11, 11).size(), 0u);
}

} // namespace
