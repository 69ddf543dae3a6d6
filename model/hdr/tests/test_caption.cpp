// Captions: numbering with restarts and across a publication, label tags
// and the label line of a composed caption frame.
#include <cstring>

#include "hdr_fixture.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

class CaptionTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        hdr_install_driver();
        named_tag("Body");
        caption_run_on = 0;
        // The running numbers are global and would otherwise carry over from the test before.
        memset(caption_running, 0, sizeof caption_running);
        chapter(para("text", body));
    }
    void TearDown() override {
        caption_run_on = 0;
        HdrTest::TearDown();
    }
    // A picture frame on the page with a caption of the kind (CAPF_FIGURE,
    // CAPF_TABLE or 0), optionally restarting at base.
    NEARPTR captioned(NEARPTR page, uint16_t kind, int restart_base = -1, const char *label = "") {
        // A restart_base of -1 means no restart; 0 is a real base, which makes the caption number
        // 1.
        NEARPTR f = frame(600, 600, 1200, 1200);
        frame_host(f)->kind = FK_IMAGE;
        page_add_frame(page, f);
        NEARPTR rec = caption_create(page, f);
        EXPECT_NE(rec, 0);
        CAPDEF *c = (CAPDEF *)near_host(rec, sizeof(CAPDEF));
        c->flags = (uint16_t)(c->flags | kind);
        // The low seven bits of the flag word are kept, and CAPTION_RESTART is added just for a
        // caption that has a base.
        uint16_t lf = far_peekw(c->label_def + 2) & 0x7F;
        if (restart_base >= 0) {
            // The base is the number before the first one: a base of 5 numbers this caption 6.
            far_pokew(c->label_def + 0, (uint16_t)restart_base);
            lf |= CAPTION_RESTART;
        }
        far_pokew(c->label_def + 2, lf);
        for (size_t i = 0; label[i]; i++)
            far_pokeb(c->label_def + CAPTION_TEMPLATE_OFFSET + (uint32_t)i, (uint8_t)label[i]);
        return rec;
    }
    uint16_t number_of(NEARPTR rec) {
        // The number is the word at offset 4 of the label definition, after the base at 0 and the
        // flags at 2.
        return far_peekw(((CAPDEF *)near_host(rec, sizeof(CAPDEF)))->label_def + 4);
    }
};

TEST_F(CaptionTest, FiguresAndTablesAreNumberedInPageOrderWithRestarts) {
    pages_up_to(2);
    NEARPTR p0 = page_at(0), p1 = page_at(1);
    NEARPTR a = captioned(p0, CAPF_FIGURE);
    NEARPTR b = captioned(p0, CAPF_TABLE);
    NEARPTR c = captioned(p0, CAPF_FIGURE | CAPF_TABLE);
    NEARPTR d = captioned(p1, CAPF_FIGURE, 0);
    NEARPTR e = captioned(p1, 0);
    NEARPTR f = captioned(p1, CAPF_FIGURE);
    NEARPTR g = captioned(p1, CAPF_TABLE, 5);
    chapter_set.counters[CAPTION_FIGURES].value = 0;
    chapter_set.counters[CAPTION_TABLES].value = 0;
    caption_number();
    // On the first page a is figure 1, b is table 1 and c, with both flags, gets 2. On the second
    // page d restarts from 0 and gets 1, f follows with 2, and g restarts from 5 and gets 6. The
    // caption e has no kind and keeps 0.
    struct {
        NEARPTR rec;
        uint16_t want;
    } cases[] = {{a, 1}, {b, 1}, {c, 2}, {d, 1}, {e, 0}, {f, 2}, {g, 6}};
    for (auto &k : cases)
        EXPECT_EQ(number_of(k.rec), k.want);
    // The running numbers end at the last number given and not at the next free one, so the next
    // chapter of a publication adds 1 to them.
    EXPECT_EQ(caption_running[CAPTION_FIGURES], 2);
    EXPECT_EQ(caption_running[CAPTION_TABLES], 6);
}

TEST_F(CaptionTest, APublicationRunsTheNumbersOnUnlessTheChapterRestarts) {
    NEARPTR p = page_at(0);
    NEARPTR a = captioned(p, CAPF_FIGURE);
    NEARPTR b = captioned(p, CAPF_TABLE);
    caption_run_on = 1;
    caption_running[CAPTION_FIGURES] = 10;
    caption_running[CAPTION_TABLES] = 3;
    // A format of 0 lets the figures run on from 10, while the restart flag makes the tables begin
    // again from their own value of 0.
    chapter_set.counters[CAPTION_FIGURES] = CHPCOUNTER{0, 0};
    chapter_set.counters[CAPTION_TABLES] = CHPCOUNTER{CAPTION_CHAPTER_RESTART, 0};
    // Cleared first, so that the 1 checked below can come just from the numbering taking over a
    // new start value.
    ts_chapter.changed = 0;
    caption_number();
    EXPECT_EQ(number_of(a), 11);
    EXPECT_EQ(number_of(b), 1) << "the chapter restarts its tables";
    EXPECT_EQ(chapter_set.counters[CAPTION_FIGURES].value, 10) << "the start value follows the publication";
    EXPECT_EQ(ts_chapter.changed, 1);
    EXPECT_EQ(caption_running[CAPTION_FIGURES], 11);
    EXPECT_EQ(caption_running[CAPTION_TABLES], 1);
}

TEST_F(CaptionTest, TablesAndFiguresCountFromTheChaptersTableAndFigureCounters) {
    NEARPTR p = page_at(0);
    NEARPTR figure = captioned(p, CAPF_FIGURE);
    NEARPTR table = captioned(p, CAPF_TABLE);
    // The chapter-wide counters as Update Counters and the chapter file
    // keep them: 0 the page counter, 1 tables, 2 figures.
    chapter_set.counters[0] = CHPCOUNTER{CHP_COUNTER_RESTART, 40};
    // Tables and figures get different start values, so mixed-up counter indexes would show: 4
    // gives table 5 and 9 gives figure 10.
    chapter_set.counters[1] = CHPCOUNTER{CHP_COUNTER_RESTART, 4};
    chapter_set.counters[2] = CHPCOUNTER{CHP_COUNTER_RESTART, 9};
    caption_number();
    EXPECT_EQ(number_of(table), 5);
    EXPECT_EQ(number_of(figure), 10);
    // Running on through a publication, the start values the chapter takes
    // over are its table and figure counters'; the page counter is not
    // touched.
    caption_run_on = 1;
    caption_running[CAPTION_TABLES] = 20;
    caption_running[CAPTION_FIGURES] = 30;
    // Clearing the formats lifts the restarts set above; with them still in place the numbers
    // would start from the chapter's own values again.
    for (CHPCOUNTER &c : chapter_set.counters)
        c.format = 0;
    caption_number();
    EXPECT_EQ(number_of(table), 21);
    EXPECT_EQ(number_of(figure), 31);
    EXPECT_EQ(chapter_set.counters[0].value, 40);
    // The stored start value is the running number before this chapter's first table, 20, while
    // the table itself gets 21.
    EXPECT_EQ(chapter_set.counters[1].value, 20);
    EXPECT_EQ(chapter_set.counters[2].value, 30);
    EXPECT_EQ(chapter_set.counters[3].value, 0);
}

TEST_F(CaptionTest, TheLabelLineIsComposedFromItsTemplate) {
    NEARPTR p = page_at(0);
    captioned(p, CAPF_FIGURE, -1, "Fig. [F#]");
    NEARPTR r2 = captioned(p, CAPF_TABLE, -1, "Table [T#]");
    // The numbers must be given before the page is composed, because the label line takes its
    // number from the caption's definition.
    caption_number();
    ts_format_to_page(0);
    NEARPTR owner = 0;
    // The helper returns the caption record, so the frame it belongs to is found by comparing
    // caption_def.
    for (NEARPTR f : frames_of(p))
        if (frame_attr(f)->caption_def == r2)
            owner = f;
    NEARPTR cf = frame_caption_of(owner);
    ASSERT_NE(cf, 0);
    std::vector<DrvLine> lines = lines_of(cf);
    ASSERT_EQ(lines.size(), 1u);
    Bytes b = block_bytes(lines[0].block);
    // It is the second caption on the page but the first table, hence 1. The line's range takes in
    // the closing 25.
    EXPECT_EQ(show(Bytes(b.begin() + lines[0].start, b.begin() + lines[0].end)), "Table 1<25>");
    CAPDEF *c = (CAPDEF *)near_host(r2, sizeof(CAPDEF));
    // The label block carries its mark and a generated tag of its own, which is how it is told
    // from the user's caption text.
    EXPECT_EQ(mem_h_flags(c->label_block) & TB_CAPTION_LABEL_MARK, TB_CAPTION_LABEL_MARK);
    TAGREC *t = tagrec_host(mem_h_type(c->label_block));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fkey, TAG_FKEY_GENERATED);
    EXPECT_EQ(t->flags & TAGF_ALIGN, 1) << "centred";
}

TEST_F(CaptionTest, LabelTagNamesAreReadWithinTheirField) {
    NEARPTR rec = captioned(page_at(0), CAPF_FIGURE);
    CAPDEF *c = (CAPDEF *)near_host(rec, sizeof(CAPDEF));
    // The sixteen bytes A to P fill the field and leave no terminator. The name is read as fifteen
    // characters, up to O, so that its zero fits.
    for (int i = 0; i < 16; i++)
        far_pokeb(c->label_def + CAPTION_TAG_OFFSET + (uint32_t)i, (uint8_t)('A' + i));
    NEARPTR tag = caption_label_tag(rec);
    ASSERT_NE(tag, 0);
    EXPECT_STREQ(tagrec_host(tag)->name, "ABCDEFGHIJKLMNO");
}

TEST_F(CaptionTest, TheLabelBlockIsTheRecordsOwnHandle) {
    NEARPTR rec = caption_create(0, frame(0, 0, 100, 100));
    ASSERT_NE(rec, 0);
    uint8_t *raw = near_host(rec, 12);
    EXPECT_NE(rd16(raw + 6), 0) << "the label block word at offset 6 holds the handle";
    // The handle is read once through the structure and once at the pool's fixed handle offset;
    // the two must agree, so moving label_block inside CAPDEF breaks this test.
    EXPECT_EQ(((CAPDEF *)raw)->label_block, rd16(raw + POOL_B_HANDLE_OFFSET));
}

class CaptionTextTest : public CaptionTest {
  protected:
    // The caption frame of a captioned frame on the page, holding paragraphs.
    NEARPTR caption_with(NEARPTR page, const std::vector<std::string> &texts) {
        NEARPTR rec = captioned(page, CAPF_FIGURE, -1, "Fig. [F#]");
        NEARPTR owner = 0;
        for (NEARPTR f : frames_of(page))
            if (frame_attr(f)->caption_def == rec)
                owner = f;
        NEARPTR cf = frame_caption_of(owner);
        // The label has to be composed before its block is read from the record, as the paragraphs
        // are chained behind that block.
        caption_compose_label(cf);
        std::vector<MEMHANDLE> blocks;
        for (const std::string &t : texts)
            blocks.push_back(para(t, body));
        MEMHANDLE label = ((CAPDEF *)near_host(rec, sizeof(CAPDEF)))->label_block;
        if (!blocks.empty()) {
            flow(blocks);
            // The link is made in both directions; with an empty list the label block stays alone.
            mem_h_set_next(label, blocks[0]);
            mem_h_set_prev(blocks[0], label);
        }
        return cf;
    }
    std::vector<std::string> texts_of(NEARPTR cf) {
        std::vector<std::string> v;
        // Label blocks are left out, and the limit of 100 ends the walk on a chain that loops.
        for (MEMHANDLE b = frame_host(cf)->text; b && v.size() < 100; b = mem_h_next(b))
            if (!(mem_h_flags(b) & TB_GENERATED))
                v.push_back(show(block_bytes(b)));
        return v;
    }
};

TEST_F(CaptionTextTest, CaptionTextIsGatheredInFrameOrderAndScatteredBack) {
    pages_up_to(2);
    NEARPTR a = caption_with(page_at(0), {"one", "one more"});
    NEARPTR b = caption_with(page_at(1), {"two"});
    CAPCHAIN chain{};
    // Gathering joins the texts of the frames in page order into one chain and notes in pic_x how
    // many blocks came from each: 2 and 1.
    caption_gather(1, &chain);
    std::vector<std::string> all;
    for (MEMHANDLE h = chain.first; h; h = mem_h_next(h))
        all.push_back(show(block_bytes(h)));
    EXPECT_EQ(all, (std::vector<std::string>{"one<25>", "one more<25>", "two<25>"}));
    EXPECT_EQ(frame_attr(a)->pic_x, 2);
    EXPECT_EQ(frame_attr(b)->pic_x, 1);
    EXPECT_TRUE(texts_of(a).empty()) << "only the label stays";
    // Scattering uses those counts to cut the chain again, so the first frame takes two blocks and
    // the second takes one. The chain is empty afterwards.
    caption_gather(0, &chain);
    EXPECT_EQ(texts_of(a), (std::vector<std::string>{"one<25>", "one more<25>"}));
    EXPECT_EQ(texts_of(b), (std::vector<std::string>{"two<25>"}));
    EXPECT_EQ(chain.first, 0);
}

TEST_F(CaptionTextTest, AShortChainLeavesLaterFramesEmptyAndExtraBlocksAreFreed) {
    pages_up_to(2);
    NEARPTR a = caption_with(page_at(0), {});
    NEARPTR b = caption_with(page_at(1), {});
    // The counts are set by hand, as if they came from a chapter just read, while the captions
    // hold no text yet.
    frame_attr(a)->pic_x = 2;
    frame_attr(b)->pic_x = 1;
    CAPCHAIN chain{};
    caption_text_io(a, 1, &chain); // nothing to gather: the count becomes 0
    EXPECT_EQ(frame_attr(a)->pic_x, 0);
    // The gathering above reset the count, so it is set again for the scatter that follows.
    frame_attr(a)->pic_x = 2;
    CAPCHAIN shortc{};
    MEMHANDLE x = para("x", body), y = para("y", body);
    flow({x, y});
    shortc.first = x;
    shortc.last = y;
    // The chain has two blocks for an expected three: the first frame uses both, and nothing is
    // left for the second.
    caption_gather(0, &shortc);
    EXPECT_EQ(texts_of(a), (std::vector<std::string>{"x<25>", "y<25>"}));
    EXPECT_TRUE(texts_of(b).empty());
    CAPCHAIN extra{};
    MEMHANDLE e1 = para("e1", body), e2 = para("e2", body), e3 = para("e3", body), e4 = para("e4", body);
    flow({e1, e2, e3, e4});
    extra.first = e1;
    extra.last = e4;
    // The count is set again because the frame got no block in the scatter before.
    frame_attr(b)->pic_x = 1;
    caption_gather(0, &extra);
    // The first frame's count of 2 uses up e1 and e2, so the second frame gets e3, and e4 has no
    // frame to go to.
    EXPECT_EQ(texts_of(b), (std::vector<std::string>{"e3<25>"}));
    EXPECT_EQ(extra.first, 0) << "the fourth block was freed";
}
