// Header and footer frames on composed pages: left and right definitions,
// page and chapter numbers, the date and running heads, read back from the
// composed lines.
#include <cstring>

#include "hdr_fixture.h"
#include "shell/lmutil.h"

namespace {

void set_field(int def, int part, int line, const char *text) {
    char *f = reinterpret_cast<char *>(chapter_set.hfdef[def] + part * 128 + line * CHP_HF_PIECE);
    // Longer text is cut. The last byte of the piece is not written, so a text that fills the
    // piece ends only if that byte is already zero.
    strncpy(f, text, CHP_HF_PIECE - 1);
}

} // namespace

// Tests set the texts and ts_chapter.hf_enable first, then call make_chapter and only then
// compose, because the frames are built from those settings during formatting.
class HeaderTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        hdr_install_driver();
        // hf_defs is global and holds block handles from one format to the next, so each test has
        // to start from zeroed definitions.
        for (HFDEF &d : hf_defs)
            d = HFDEF{};
        heading = named_tag("Heading");
        text = named_tag("Body");
        // Double-sided pages alternate: page index 0 takes the right definitions, 1 the left ones
        // and 2 the right ones again.
        chapter_flags |= CHF_DOUBLE_SIDED;
    }
    void TearDown() override {
        // This runs before the base class takes down the state that the header code works on.
        hdr_clear_all();
        HdrTest::TearDown();
    }
    // A chapter whose page frame covers the page with half-inch margins.
    void make_chapter(const std::vector<std::pair<std::string, NEARPTR>> &paras) {
        std::vector<MEMHANDLE> blocks;
        for (auto &p : paras)
            blocks.push_back(para(p.first, p.second));
        NEARPTR e = text_entry(flow(blocks));
        NEARPTR pf = frame(0, 0, page_w, page_h);
        FRAMEATTR *a = frame_attr(pf);
        for (MARGCOLS &m : a->margcols)
            m.top = m.bottom = m.left = m.right = 600;
        // The margins were written straight into the attributes, so the columns that depend on
        // them have to be worked out again before any text is composed.
        frame_recalc_columns(pf);
        frame_host(pf)->kind = FK_TEXT;
        frame_host(pf)->file_entry = e;
        NEARPTR p = ed_insert_page_rec(0, 0);
        page_host(p)->page_frame = pf;
        page_host(p)->repeat = 3;
        ts_driver_reset();
    }
    // The composed lines of the frame on page k (0-based), as text: tabs
    // shown as "|", other codes left out.
    std::vector<std::string> lines_on(int k, NEARPTR &frame) {
        // Formatting to page k also makes it cur_page, which the frame check below relies on.
        ts_format_to_page(k);
        std::vector<std::string> v;
        // The frame is passed by reference and read only here, after formatting. A copy taken at
        // the call would hold the value from before the page was composed.
        NEARPTR f = frame;
        // A missing frame and a frame without lines both give an empty result, so a test that
        // cares about the difference has to check the frame itself.
        if (!f || !page_has_frame(cur_page, f))
            return v;
        for (const DrvLine &l : lines_of(f)) {
            Bytes b = block_bytes(l.block);
            std::string s;
            for (uint16_t i = l.start; i < l.end && i < b.size();) {
                uint16_t next;
                int code = txt_step(b.data(), (uint16_t)b.size(), i, &next);
                // Codes below 32 other than the tab are dropped, among them the closing 25. A
                // block of "Page 1<9><9><25>" therefore reads "Page 1||".
                if (code == TXT_TAB)
                    s += '|';
                else if (code >= 32)
                    s += (char)code;
                // The index moves on by at least one byte even if the step does not advance, so
                // the loop ends on odd data too.
                i = next > i ? next : (uint16_t)(i + 1);
            }
            v.push_back(s);
        }
        return v;
    }
    NEARPTR heading = 0, text = 0;
};

// Page 1 and page 3 use the right definitions and page 2 the left ones. The 57 paragraphs are
// there to fill three pages, with "Second" placed so that it is the running head by page 3.
TEST_F(HeaderTest, LeftAndRightPagesShowTheirOwnHeadersAndFooters) {
    set_field(HF_RIGHT_HEADER, 0, 0, "Chapter [C#]");
    set_field(HF_RIGHT_HEADER, 1, 0, "[<Heading]");
    set_field(HF_RIGHT_HEADER, 2, 0, "Page [P#]");
    set_field(HF_LEFT_HEADER, 0, 0, "[P#]");
    set_field(HF_LEFT_HEADER, 2, 0, "[D]");
    set_field(HF_RIGHT_FOOTER, 1, 0, "- [P#] -");
    set_field(HF_RIGHT_FOOTER, 1, 1, "[>Heading]");
    set_field(HF_LEFT_FOOTER, 1, 1, "left [P#]");
    // Each definition has one bit, 1 << its number, so 0x0F turns on the lowest four at once.
    ts_chapter.hf_enable = 0x0F;
    // The field holds the chapter number less one, so 2 is printed as chapter 3.
    chapter_set.number_minus_1 = 2;
    std::vector<std::pair<std::string, NEARPTR>> paras = {{"First", heading}};
    for (int i = 0; i < 25; i++)
        paras.push_back({"body " + std::to_string(i), text});
    paras.push_back({"Second", heading});
    for (int i = 0; i < 30; i++)
        paras.push_back({"more " + std::to_string(i), text});
    make_chapter(paras);
    ts_format_to_page(TS_PAGE_LAST);
    // The checks below go up to page index 2, so the test stops here if the text made fewer pages.
    ASSERT_GE(pages().size(), 3u);

    EXPECT_EQ(lines_on(0, header_frame), (std::vector<std::string>{"Chapter 3|First|Page 1"}));
    // Only the middle part is filled, but both tabs stay, which keeps the text in its centre
    // position.
    EXPECT_EQ(lines_on(0, footer_frame), (std::vector<std::string>{"|- 1 -|", "|First|"}));
    // The empty middle part leaves two tabs side by side. The date is a literal, so [D] has to
    // come from a fixed test date and not from today's clock.
    EXPECT_EQ(lines_on(1, header_frame), (std::vector<std::string>{"2||March 5, 2026"}));
    EXPECT_EQ(lines_on(1, footer_frame), (std::vector<std::string>{"|left 2|"}))
        << "an empty first line is left out";
    EXPECT_EQ(lines_on(2, header_frame), (std::vector<std::string>{"Chapter 3|Second|Page 3"}));
}

TEST_F(HeaderTest, FootersSitAtThePageFramesBottomAndHeadersAtItsTop) {
    set_field(HF_RIGHT_HEADER, 0, 0, "top");
    set_field(HF_RIGHT_FOOTER, 0, 0, "one");
    set_field(HF_RIGHT_FOOTER, 0, 1, "two");
    ts_chapter.hf_enable = (1 << HF_RIGHT_HEADER) | (1 << HF_RIGHT_FOOTER);
    make_chapter({{"x", text}});
    ts_format_to_page(0);
    FRAMEREC *pf = frame_host(page_host(page_list)->page_frame);
    FRAMEREC *h = frame_host(header_frame);
    FRAMEREC *f = frame_host(footer_frame);
    ASSERT_TRUE(h && f);
    EXPECT_EQ(h->y, pf->y);
    EXPECT_EQ(h->h, 600) << "a header lower than the top margin is as high as the margin";
    // Page index 0 is a right page and its own side is margcols[1]. margcols[0] is the facing
    // side, with left and right exchanged.
    const MARGCOLS &own = frame_attr(header_frame)->margcols[1],
                   &other = frame_attr(header_frame)->margcols[0];
    EXPECT_GT(own.top, 0) << "the text is centred in the margin";
    EXPECT_EQ(other.top, own.top) << "the other side's block takes the margins as they came out";
    EXPECT_EQ(other.left, own.right);
    EXPECT_EQ(other.right, own.left);
    // The footer is held by its bottom edge: y + h has to equal the page frame's, whatever height
    // the footer has.
    EXPECT_EQ(f->y + f->h, pf->y + pf->h);
    EXPECT_EQ(f->kind & FK_KIND_MASK, FK_HEADER_FOOTER);
    EXPECT_EQ(mem_h_flags(hf_defs[HF_RIGHT_FOOTER].block) & TB_HEADER_FOOTER_MARK, TB_HEADER_FOOTER_MARK);
    EXPECT_EQ(tagrec_host(mem_h_type(hf_defs[HF_RIGHT_FOOTER].block))->fkey, TAG_FKEY_GENERATED);
}

TEST_F(HeaderTest, AnEmptyDefinitionGivesAnEmptyFrame) {
    ts_chapter.hf_enable = 1 << HF_RIGHT_HEADER;
    make_chapter({{"x", text}});
    EXPECT_EQ(lines_on(0, header_frame), std::vector<std::string>{});
    ASSERT_TRUE(frame_host(header_frame));
    // An empty header does not even hold the closing 25 that a filled one ends with.
    EXPECT_EQ(mem_h_size(hf_defs[HF_RIGHT_HEADER].block), 0) << "no text for an empty header";
}

TEST_F(HeaderTest, HeaderTextStaysInItsHandleAcrossRebuilds) {
    set_field(HF_RIGHT_HEADER, 0, 0, "Page [P#]");
    ts_chapter.hf_enable = 1 << HF_RIGHT_HEADER;
    make_chapter({{"x", text}});
    ts_format_to_page(0);
    // The second format has to write the new text into this same handle, so that the definition
    // never points at a block that was replaced.
    MEMHANDLE b = hf_defs[HF_RIGHT_HEADER].block;
    ts_format_to_page(0);
    EXPECT_EQ(hf_defs[HF_RIGHT_HEADER].block, b);
    // Both tabs are written although the middle and right parts are empty, and 25 closes the
    // paragraph.
    EXPECT_EQ(show(block_bytes(b)), "Page 1<9><9><25>");
}

TEST_F(HeaderTest, AFrameTallerThanTheMarginTakesItsTextsHeight) {
    // The generated tags are copies of the default tag: 400 units a line.
    TAGREC *t = ptag_copy(heading);
    // Only Heading gets this spacing. If the footer took it up, two lines would need 6400 units
    // and break the upper limit checked below.
    t->line_spacing = 3200;
    ptag_store(heading, t);
    set_field(HF_RIGHT_FOOTER, 0, 0, "one");
    set_field(HF_RIGHT_FOOTER, 0, 1, "two");
    ts_chapter.hf_enable = 1 << HF_RIGHT_FOOTER;
    make_chapter({{"x", text}});
    EXPECT_EQ(lines_on(0, footer_frame), (std::vector<std::string>{"one||", "two||"}));
    FRAMEREC *pf = frame_host(page_host(page_list)->page_frame);
    FRAMEREC *f = frame_host(footer_frame);
    // Two lines of 400 and the top margin of 300 make 1100, which is more than the 600 margin. The
    // height has to lie between 1100 and 1300, and the frame then grows upwards because its bottom
    // edge stays put.
    EXPECT_GT(f->h, 800 + 300) << "two lines of 400 below the footer's top margin of 300";
    EXPECT_LT(f->h, 800 + 300 + 200);
    EXPECT_EQ(f->y + f->h, pf->y + pf->h);
}
