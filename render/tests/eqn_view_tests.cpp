// Equations composed into a chapter by the model and drawn by the frame
// renderer on the recording workstation.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drv_fixture.h"
#include "lmwinlib/vdi_ws.h"
#include "model/txtstream.h"
#include "render/colour.h"
#include "render/eqnview.h"
#include "render/frame.h"
#include "render/map.h"
#include "render/textrun.h"

namespace {

// The equations' fonts: every character 10 x size wide (12 x size in the
// symbol face), ascent 12 x size, descent 4 x size.
const uint8_t kSym = 9;
uint16_t eq_widths[2][64][192];

int eq_select(void *, const TSFONTREQ *req, TSFONT *out) {
    int sym = req->slot == kSym;
    int size = req->size < 64 ? req->size : 63;
    uint16_t *w = eq_widths[sym][size];
    for (int i = 0; i < 192; i++)
        w[i] = (uint16_t)(size * (sym ? 12 : 10));
    *out = TSFONT{};
    out->widths = w;
    out->ascent = (uint16_t)(size * 12);
    out->descent = (uint16_t)(size * 4);
    out->size = (uint8_t)size;
    return 1;
}
const TSFONTHOST eq_fonts{nullptr, eq_select};

// An equation item never formatted: its header takes the font in force
// when the line filler meets it.
std::string equation(const std::string &src) {
    uint16_t l = (uint16_t)(EQI_SOURCE + src.size());
    std::string b{(char)TXT_ITEM, (char)(l & 0xFF), (char)(l >> 8), 6};
    b.resize(3 + EQI_SOURCE, 0);
    b[3 + EQI_N] = (char)src.size();
    return b + src + (char)27;
}

struct EqRun {
    MEMHANDLE block = 0;
    RUNREC run{};
    int16_t x = 0, y = 0; // the run's page position (baseline)
    int16_t next_x = -1;  // where the run after it starts
};

class EqnView : public DrvTest {
  protected:
    void SetUp() override {
        DrvTest::SetUp();
        rnd_map_reset();
        rnd_frame_reset();
        clr_table_init();
        for (auto &w : widths)
            w = 100;
        widths[' ' - 32] = 50;
        rnd_text_dev = RNDTEXTDEV{};
        rnd_text_dev.widths = widths;
        rnd_text_dev.takes_runs = 1;
        rnd_eqn_install(&eq_fonts, kSym);
        lmw_vdi_record_start(0);
    }
    void TearDown() override {
        lmw_vdi_record_stop();
        ts_set_item_host(nullptr);
        DrvTest::TearDown();
    }
    // The equation runs of the frame's lines, in order.
    std::vector<EqRun> equation_runs(NEARPTR f) {
        std::vector<EqRun> v;
        int guard = 0;
        for (FARPTR n = frame_host(f)->lines; n && guard < 10000; guard++) {
            LINEHDR h = *ts_line_hdr(n);
            if ((h.kind & LN_KIND_MASK) == LN_LINE) {
                int16_t x = h.aligned_x, y = (int16_t)((h.depth < 0 ? -h.depth : h.depth) + h.shift);
                FARPTR r = h.first_run;
                for (int k = 0; k < h.runs && r; k++) {
                    RUNREC rr = ts_run_node(r)->r;
                    if (!v.empty() && v.back().next_x < 0)
                        v.back().next_x = x;
                    if ((rr.rflags & RUNF_ITEM_MASK) == RUNF_EQUATION)
                        v.push_back(EqRun{h.para, rr, x, y, -1});
                    x = (int16_t)(x + rr.width);
                    r = ts_run_node(r)->next;
                }
            }
            n = h.next;
        }
        return v;
    }
    // The item's stored width, ascent and descent.
    std::vector<int16_t> item_size(const EqRun &e) {
        const uint8_t *t = mem_h_addr(e.block) + e.run.text + 3;
        auto w = [&](int o) { return (int16_t)(t[o] | t[o + 1] << 8); };
        return {w(EQI_WIDTH), w(EQI_ASCENT), w(EQI_DESCENT)};
    }
    std::vector<const LMW_VDIREC *> calls(int16_t opcode) {
        std::vector<const LMW_VDIREC *> v;
        for (int i = 0; i < lmw_vdi_record_count(); i++)
            if (lmw_vdi_record_entry(i)->contrl[0] == opcode)
                v.push_back(lmw_vdi_record_entry(i));
        return v;
    }
    uint16_t widths[192];
};

struct Mapping {
    const char *name;
    int16_t dev_x, dev_y, dev_w, dev_h;
};
const Mapping kMappings[] = {
    {"one to one", 0, 0, 4200, 3600},
    {"uneven", 7, 9, 341, 150}, // about 12.3 page units a pixel across, 24 down
};

TEST_F(EqnView, EquationCharactersGoOutInsideTheRunsMappedBoxAndTheLineGoesOnAfterIt) {
    // Where the glyphs stand from the equation's origin in page units, as
    // the one-to-one mapping shows them.
    std::vector<std::pair<int, int>> offsets;
    for (const Mapping &m : kMappings) {
        SCOPED_TRACE(m.name);
        new_chapter();
        rnd_eqn_install(&eq_fonts, kSym);
        // The tag's scripts: 7 points, raised 50 units, lowered 30.
        TAGREC t = base_tag();
        t.sup_size = t.sub_size = 7;
        t.sup_shift = 50;
        t.sub_shift = 30;
        NEARPTR tag = make_tag(t);
        std::string text = "abcd " + equation("x sup 2") + " efgh";
        chapter(flow({para(text, tag)}));
        ts_format_to_page(TS_PAGE_LAST);
        NEARPTR pf = page_frame();
        std::vector<EqRun> eq = equation_runs(pf);
        ASSERT_EQ(eq.size(), 1u);
        const EqRun &e = eq[0];
        // The composer formatted the item in the tag's 10 points: x is 100
        // wide, the superscript 2 is smaller, so more than x alone.
        std::vector<int16_t> size = item_size(e);
        EXPECT_GT(size[0], 100);
        EXPECT_EQ(rd(e.run.width), size[0]) << "the run is as wide as the formatted equation";
        EXPECT_EQ(e.next_x, e.x + size[0]) << "the text after the equation starts at its end";
        EXPECT_EQ(rd(e.run.ascent), (uint16_t)size[1]);
        EXPECT_EQ(rd(e.run.descent), (uint16_t)size[2]);

        view_set_mapping(0, 0, (uint16_t)page_w, (uint16_t)page_h, m.dev_x, m.dev_y, m.dev_w, m.dev_h);
        lmw_vdi_record_clear();
        rnd_draw_frame(1, pf, 0, 0, 0);
        EXPECT_EQ(rnd_stop_reason, RND_STOP_NONE);
        std::vector<const LMW_VDIREC *> glyphs = calls(8);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0]->intin[0], 'x');
        EXPECT_EQ(glyphs[1]->intin[0], '2');
        int16_t x1 = rnd_world_x(e.x), x2 = rnd_world_x(e.x + size[0]);
        int16_t y1 = rnd_world_y(e.y - size[1]), y2 = rnd_world_y(e.y + size[2]);
        EXPECT_EQ(glyphs[0]->ptsin[0], x1) << "the equation starts at the run's mapped position";
        EXPECT_EQ(glyphs[0]->ptsin[1], rnd_world_y(e.y)) << "on the line's baseline";
        for (const LMW_VDIREC *g : glyphs) {
            EXPECT_GE(g->ptsin[0], x1);
            EXPECT_LT(g->ptsin[0], x2);
            EXPECT_GE(g->ptsin[1], y1);
            EXPECT_LE(g->ptsin[1], y2);
        }
        EXPECT_LT(glyphs[1]->ptsin[1], glyphs[0]->ptsin[1]) << "the superscript stands higher";
        if (offsets.empty()) {
            for (const LMW_VDIREC *g : glyphs)
                offsets.push_back({g->ptsin[0] - x1, g->ptsin[1] - rnd_world_y(e.y)});
        } else {
            // Each axis scales by its own ratio.
            for (size_t i = 0; i < glyphs.size(); i++) {
                EXPECT_NEAR(glyphs[i]->ptsin[0], rnd_world_x(e.x + offsets[i].first), 1);
                EXPECT_NEAR(glyphs[i]->ptsin[1], rnd_world_y(e.y + offsets[i].second), 1);
            }
        }
        // The text runs of the line: the one after the equation starts at
        // its mapped end.
        std::vector<const LMW_VDIREC *> runs = calls(11);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_EQ(runs.back()->ptsin[0], rnd_world_x(e.next_x));
    }
}

TEST_F(EqnView, AnItemWhoseListWasSpoiledIsFormattedAfreshWhenDrawn) {
    std::string text = "ab " + equation("a over b") + " cd";
    chapter(flow({para(text, body)}));
    ts_format_to_page(TS_PAGE_LAST);
    NEARPTR pf = page_frame();
    std::vector<EqRun> eq = equation_runs(pf);
    ASSERT_EQ(eq.size(), 1u);
    uint8_t *t = mem_h_addr(eq[0].block);
    uint16_t item = (uint16_t)(eq[0].run.text + 3);
    uint16_t n = (uint16_t)(t[item + EQI_N] | t[item + EQI_N + 1] << 8);
    uint8_t *list = t + item + EQI_SOURCE + n;
    ASSERT_EQ(list[0], EQD_START);
    list[0] = 0; // as pasted text may leave it
    lmw_vdi_record_clear();
    rnd_draw_frame(1, pf, 0, 0, 0);
    EXPECT_EQ(rnd_stop_reason, RND_STOP_NONE);
    std::vector<const LMW_VDIREC *> glyphs = calls(8);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->intin[0], 'a');
    EXPECT_EQ(glyphs[1]->intin[0], 'b');
    EXPECT_GT(glyphs[1]->ptsin[1], glyphs[0]->ptsin[1]) << "the denominator stands lower";
    EXPECT_EQ(calls(114).size(), 1u) << "one fraction bar";
    t = mem_h_addr(eq[0].block);
    EXPECT_EQ(t[item + EQI_SOURCE + n], EQD_START) << "the list was stored again";
    ASSERT_GE(calls(11).size(), 2u) << "the text after the equation is still drawn";
}

TEST_F(EqnView, ResettingTheRendererForgetsTheDrawerAndRotatedLinesDrawNoEquation) {
    chapter(flow({para("ab " + equation("x") + " cd", body)}));
    ts_format_to_page(TS_PAGE_LAST);
    std::vector<EqRun> eq = equation_runs(page_frame());
    ASSERT_EQ(eq.size(), 1u);
    lmw_vdi_record_clear();
    rnd_eqn_draw(1, &eq[0].run, eq[0].block, eq[0].x, eq[0].y, 900);
    EXPECT_TRUE(calls(8).empty());
    rnd_eqn_draw(1, &eq[0].run, eq[0].block, eq[0].x, eq[0].y, 0);
    EXPECT_EQ(calls(8).size(), 1u);
    rnd_frame_reset();
    EXPECT_EQ(rnd_hooks.equation, nullptr);
    rnd_eqn_install(&eq_fonts, kSym);
    EXPECT_EQ(rnd_hooks.equation, rnd_eqn_draw);
}

// Installing the equation routines keeps the item routines others put in
// place before (cross references, anchored frames).
void xref_stub(void *, MEMHANDLE, uint16_t) {}
int anchor_stub(void *, const char *, TSINLINE *) {
    return 0;
}

TEST(EquationInstall, KeepsOtherItemRoutines) {
    TSITEMHOST before{};
    before.text_variable = xref_stub;
    before.anchor_frame = anchor_stub;
    ts_set_item_host(&before);
    rnd_eqn_install(&eq_fonts, kSym);
    const TSITEMHOST *now = ts_item_host();
    EXPECT_EQ(now->text_variable, xref_stub);
    EXPECT_EQ(now->anchor_frame, anchor_stub);
    EXPECT_NE(now->equation, nullptr);
    EXPECT_EQ(now->ctx, rnd_eqn_host());
    ts_set_item_host(nullptr);
}

// On a turned page the equation turns with the text: its origin goes
// through the page's turn, its characters are set at 900 and a raised
// superscript lies to the left of the base on the device (page y runs
// across), further up (page x runs up).
TEST_F(EqnView, ATurnedPageTurnsTheEquation) {
    TAGREC t = base_tag();
    t.sup_size = t.sub_size = 7;
    t.sup_shift = 50;
    t.sub_shift = 30;
    NEARPTR tag = make_tag(t);
    chapter(flow({para("ab " + equation("x sup 2") + " cd", tag)}));
    ts_format_to_page(TS_PAGE_LAST);
    std::vector<EqRun> eq = equation_runs(page_frame());
    ASSERT_EQ(eq.size(), 1u);
    rnd_map.rotated = 1;
    view_set_mapping(0, 0, (uint16_t)page_h, (uint16_t)page_w, 0, 0, 3600, 4200);
    lmw_vdi_record_clear();
    rnd_eqn_draw(1, &eq[0].run, eq[0].block, eq[0].x, eq[0].y, 900);
    std::vector<const LMW_VDIREC *> glyphs = calls(8);
    ASSERT_EQ(glyphs.size(), 2u);
    int16_t origin[2] = {eq[0].x, eq[0].y};
    rnd_point_to_device(origin);
    EXPECT_EQ(glyphs[0]->intin[0], 'x');
    EXPECT_EQ(glyphs[0]->ptsin[0], origin[0]);
    EXPECT_EQ(glyphs[0]->ptsin[1], origin[1]);
    EXPECT_LT(glyphs[1]->ptsin[0], glyphs[0]->ptsin[0]) << "raised: towards the page's top";
    EXPECT_LT(glyphs[1]->ptsin[1], glyphs[0]->ptsin[1]) << "after x: up the device";
    std::vector<const LMW_VDIREC *> turns = calls(13);
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns[0]->intin[0], 900);
    rnd_map.rotated = 0;
}

// Equation colours go through the colour table: on a spot-colour plate
// black text is not printed (index 0).
TEST_F(EqnView, EquationColoursGoThroughTheColourTable) {
    TAGREC t = base_tag();
    t.colour = 1; // black
    NEARPTR tag = make_tag(t);
    chapter(flow({para("ab " + equation("x") + " cd", tag)}));
    ts_format_to_page(TS_PAGE_LAST);
    std::vector<EqRun> eq = equation_runs(page_frame());
    ASSERT_EQ(eq.size(), 1u);
    rnd_map.plate = 5;
    lmw_vdi_record_clear();
    rnd_eqn_draw(1, &eq[0].run, eq[0].block, eq[0].x, eq[0].y, 0);
    std::vector<const LMW_VDIREC *> colours = calls(22);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours[0]->intin[0], 0);
    rnd_map.plate = -1;
    lmw_vdi_record_clear();
    rnd_eqn_draw(1, &eq[0].run, eq[0].block, eq[0].x, eq[0].y, 0);
    colours = calls(22);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours[0]->intin[0], 1) << "black on the screen";
}

// Delimiter pieces are set by their tops; the text after the equation is
// set on its baseline again.
TEST_F(EqnView, TheTextAfterAnEquationIsSetOnItsBaselineAgain) {
    chapter(flow({para("ab " + equation("left ( a over b right )") + " cd", body)}));
    ts_format_to_page(TS_PAGE_LAST);
    std::vector<EqRun> eq = equation_runs(page_frame());
    ASSERT_EQ(eq.size(), 1u);
    lmw_vdi_record_clear();
    rnd_eqn_draw(1, &eq[0].run, eq[0].block, eq[0].x, eq[0].y, 0);
    std::vector<const LMW_VDIREC *> aligns = calls(39);
    ASSERT_GE(aligns.size(), 2u);
    bool top = false;
    for (const LMW_VDIREC *a : aligns)
        top = top || a->intin[1] == 5;
    EXPECT_TRUE(top) << "the pieces by their tops";
    EXPECT_EQ(aligns.back()->intin[0], 0);
    EXPECT_EQ(aligns.back()->intin[1], 0);
}

} // namespace
