// The re-typeset after an edit: after every one of many random edits on
// random chapters the frame's lines equal a fresh composition and the screen
// equals a full repaint; a letter typed mid-paragraph redraws only lines of
// that paragraph.
#include <random>

#include "bindings/vdi.h"
#include "compose/driver.h"
#include "render/frame.h"
#include "text_fixture.h"
#include "typeset/linenode.h"

namespace {

const Key LEFT = key(0x4B00), RIGHT = key(0x4D00), DOWN = key(0x5000);
const Key BS = key(0x0E08), ENTER = key(0x1C0D), DEL = key(0x5300), INS = key(0x5200);
const Key SHIFT_DEL = key(0x5300, 1);

} // namespace

namespace {

// A frame's composed nodes as bytes, their links and run addresses left
// out: a text line with each of its run records, any other node whole.
std::vector<std::string> node_bytes(NEARPTR frame) {
    std::vector<std::string> out;
    FRAMEREC *f = frame_host(frame);
    FARPTR node = f ? f->lines : 0;
    for (unsigned guard = 0; node && guard < 4096; guard++) {
        const uint8_t *p = ts_node(node);
        if (!p)
            break;
        LINEHDR h = *reinterpret_cast<const LINEHDR *>(p);
        std::string s(reinterpret_cast<const char *>(p) + 8, 24);
        if ((h.kind & LN_KIND_MASK) == LN_LINE) {
            s = std::string(reinterpret_cast<const char *>(p) + 8, 18) +
                std::string(reinterpret_cast<const char *>(p) + 30, 2);
            FARPTR run = h.first_run;
            for (int k = 0; k < h.runs && run; k++) {
                RUNNODE *rn = ts_run_node(run);
                if (!rn)
                    break;
                s += std::string(reinterpret_cast<const char *>(&rn->r), sizeof rn->r);
                run = rn->next;
            }
        }
        out.push_back(s);
        node = h.next;
    }
    return out;
}

// The frame's chain nodes in order.
std::vector<FARPTR> nodes(NEARPTR frame) {
    std::vector<FARPTR> out;
    FRAMEREC *f = frame_host(frame);
    FARPTR node = f ? f->lines : 0;
    for (unsigned guard = 0; node && guard < 4096; guard++) {
        LINEHDR *h = ts_line_hdr(node);
        if (!h)
            break;
        out.push_back(node);
        node = h->next;
    }
    return out;
}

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
    for (unsigned seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        first = random_flow(6 + (int)(seed % 4), seed)[0];
        chapter(first, 1 + (int)(seed % 2)); // two columns for the odd seeds
        ASSERT_EQ(ts_format_to_page(0), 0);
        cur_page = page_list;
        pf = page_frame();
        repainted();
        std::vector<MEMHANDLE> b = blocks();
        g_model.text_sel = TEXTSEL{pf, b[rng() % 3], 0, 0, 0};
        g_model.text_sel.end_block = g_model.text_sel.block;
        const Key choices[] = {ch('x'), ch(' '), LEFT, RIGHT, DOWN, BS, ENTER, DEL, SHIFT_DEL, INS};
        int changed = 0;
        uint32_t partial = ed_retype_stats.partial;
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
            std::vector<std::string> spliced_nodes = node_bytes(pf);
            std::vector<int32_t> shown = screen();
            frame_file_entry(cur_page, pf);
            flow_connect_frame(cur_page, pf, 0);
            EXPECT_EQ(frame_lines(pf), spliced);
            EXPECT_EQ(node_bytes(pf), spliced_nodes) << "every node as a fresh composition makes it";
            std::vector<int32_t> full = repainted();
            int differ = 0;
            for (size_t i = 0; i < full.size(); i++)
                differ += full[i] != shown[i];
            ASSERT_EQ(differ, 0) << "pixels that differ from a full repaint";
            if (!g_model.text_sel.frame)
                break;
        }
        EXPECT_GT(changed, 10) << "edits that changed the text";
        EXPECT_GT(ed_retype_stats.partial, partial) << "edits done by a partial pass";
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


// Each edit in the middle of a long frame composes it again only from the
// paragraph before the change on: the lines before that paragraph are the
// same nodes with the same contents, and the whole frame equals a fresh
// composition.
TEST_F(RetypeTest, AnEditComposesTheFrameOnlyFromTheParagraphBeforeIt) {
    struct Case {
        const char *name;
        std::vector<Key> k;
        int at;          // offset in paragraph 6 (-1: its end code)
        int kept_before; // lines of paragraphs before this one must stay
    };
    const Case cases[] = {
        {"insert", typed("xy"), 20, 6},    {"delete", {DEL, DEL}, 20, 6}, {"split", {ENTER}, 20, 6},
        {"join by Backspace", {BS}, 0, 5}, {"join by Del", {DEL}, -1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string t;
        for (int i = 0; i < 10; i++)
            t += words(7, 10 + i) + "¶";
        load(t);
        std::vector<MEMHANDLE> b = blocks();
        ASSERT_GE(b.size(), 10u);
        uint16_t at = c.at < 0 ? (uint16_t)(mem_h_size(b[6]) - 1) : (uint16_t)c.at;
        g_model.text_sel = TEXTSEL{pf, b[6], at, b[6], at};
        // The lines standing before the paragraph that must stay.
        std::vector<FARPTR> before_nodes;
        std::vector<std::string> before_bytes;
        {
            std::vector<FARPTR> n = nodes(pf);
            std::vector<std::string> by = node_bytes(pf);
            for (size_t i = 0; i < n.size(); i++) {
                LINEHDR *h = ts_line_hdr(n[i]);
                if (h->para == b[(size_t)c.kept_before])
                    break;
                before_nodes.push_back(n[i]);
                before_bytes.push_back(by[i]);
            }
        }
        ASSERT_GT(before_nodes.size(), 4u);
        ASSERT_LT(before_nodes.size(), nodes(pf).size()) << "the page shows the edited paragraph";
        uint32_t partial = ed_retype_stats.partial;
        keys(c.k);
        EXPECT_EQ(ed_retype_stats.partial, partial + 1) << "a partial pass did the work";
        EXPECT_GT(ed_retype_stats.kept, 0u);
        ed_hide_cursor();
        std::vector<FARPTR> after_nodes = nodes(pf);
        std::vector<std::string> spliced = node_bytes(pf);
        ASSERT_GE(after_nodes.size(), before_nodes.size());
        for (size_t i = 0; i < before_nodes.size(); i++) {
            EXPECT_EQ(after_nodes[i], before_nodes[i]) << "line " << i << " is the same node";
            EXPECT_EQ(spliced[i], before_bytes[i]) << "line " << i << " is unchanged";
        }
        frame_file_entry(cur_page, pf);
        flow_connect_frame(cur_page, pf, 0);
        EXPECT_EQ(node_bytes(pf), spliced) << "the spliced lines are those of a whole composition";
        g_model.text_sel = TEXTSEL{};
        new_chapter();
    }
}
