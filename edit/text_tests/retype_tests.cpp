// The re-typeset after an edit: after every one of many random edits on
// random chapters the frame's lines equal a fresh composition and the screen
// equals a full repaint; a letter typed mid-paragraph redraws only lines of
// that paragraph.
#include <random>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "render/frame.h"
#include "text_fixture.h"

namespace {

const Key LEFT = key(0x4B00), RIGHT = key(0x4D00), DOWN = key(0x5000);
const Key BS = key(0x0E08), ENTER = key(0x1C0D), DEL = key(0x5300), INS = key(0x5200);
const Key SHIFT_DEL = key(0x5300, 1);

} // namespace

class RetypeTest : public TextTest {
  protected:
    // The screen as a full repaint of the page frame leaves it.
    std::vector<int32_t> repainted(void) {
        int16_t all[4] = {0, 0, 399, 319};
        vswr_mode(ws, 1);
        vsf_interior(ws, 1);
        vsf_color(ws, 0);
        vr_recfl(ws, all);
        vsf_color(ws, 1);
        rnd_draw_frame(ws, pf, 0, 0, 0);
        return screen();
    }
};

TEST_F(RetypeTest, AfterEveryRandomEditTheLinesAndTheScreenAreThoseOfAFreshComposition) {
    for (unsigned seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        first = random_flow(6 + (int)(seed % 4), seed)[0];
        chapter(first);
        ASSERT_EQ(ts_format_to_page(0), 0);
        cur_page = page_list;
        pf = page_frame();
        repainted();
        std::vector<MEMHANDLE> b = blocks();
        g_model.text_sel = TEXTSEL{pf, b[rng() % 3], 0, 0, 0};
        g_model.text_sel.end_block = g_model.text_sel.block;
        const Key choices[] = {ch('x'), ch(' '), LEFT, RIGHT, DOWN, BS, ENTER, DEL, SHIFT_DEL, INS};
        int changed = 0;
        for (int edit = 0; edit < 40; edit++) {
            SCOPED_TRACE(edit);
            std::vector<Key> batch;
            int n = 1 + (int)(rng() % 4);
            for (int k = 0; k < n; k++)
                batch.push_back(choices[rng() % (sizeof choices / sizeof choices[0])]);
            alert_rec_clear();
            uint32_t composed = ed_retype_stats.composed;
            keys(batch);
            changed += ed_retype_stats.composed != composed;
            ed_hide_cursor();
            std::vector<DrvLine> spliced = frame_lines(pf);
            std::vector<int32_t> shown = screen();
            frame_file_entry(cur_page, pf);
            flow_connect_frame(cur_page, pf, 0);
            EXPECT_EQ(frame_lines(pf), spliced);
            std::vector<int32_t> full = repainted();
            int differ = 0;
            for (size_t i = 0; i < full.size(); i++)
                differ += full[i] != shown[i];
            ASSERT_EQ(differ, 0) << "pixels that differ from a full repaint";
            if (!g_model.text_sel.frame)
                break;
        }
        EXPECT_GT(changed, 10) << "edits that changed the text";
        ed_free_paste_buffer();
        clip_empty();
        g_model.text_sel = TEXTSEL{};
        new_chapter();
    }
}

TEST_F(RetypeTest, ALetterMidParagraphRedrawsOnlyThatParagraphsLines) {
    load(words(20, 1) + "¶^" + words(80, 2) + "¶" + words(20, 3) + "¶");
    std::vector<MEMHANDLE> b = blocks();
    // Into the middle of the long paragraph.
    g_model.text_sel = TEXTSEL{pf, b[1], 120, b[1], 120};
    int16_t x = 0;
    FARPTR line = ed_line_at_offset(pf, b[1], 120, &x);
    ASSERT_NE(line, 0u);
    MDLRECT at{};
    ed_line_rect(line, &at);
    FARPTR last = ed_line_at_offset(pf, b[1], (uint16_t)(mem_h_size(b[1]) - 1), &x);
    MDLRECT end{};
    ed_line_rect(last, &end);
    keys(typed("x"));
    MDLRECT band = ed_retype_stats.band;
    ASSERT_GT(band.h, 0);
    EXPECT_GE(band.y, at.y - 2) << "nothing above the line of the edit";
    EXPECT_LE(band.y + band.h, end.y + end.h + 2) << "nothing below the paragraph";
    // A letter taken again keeps the line count: still only this paragraph.
    keys({BS});
    band = ed_retype_stats.band;
    EXPECT_GE(band.y, at.y - 2);
    EXPECT_LE(band.y + band.h, end.y + end.h + 2);
}
