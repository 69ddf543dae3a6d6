// Footnotes over page formatting: numbering, the generated paragraphs, the
// fitting loop, continuation on the next page and footnote editing.
#include <cstring>
#include <map>
#include <random>

#include "foot/foot.h"
#include "hdr_fixture.h"
#include "shell/lmalert.h"
#include "typeset/linenode.h"

namespace {

// What the footnote frame of a page set: per reference (block, offset) the
// byte ranges of its text.
struct SetRange {
    MEMHANDLE ref_block;
    uint16_t ref_offset;
    // Offsets into the whole note, not into the paragraph holding this part of it; to is one past
    // the last byte.
    uint16_t from, to;
};
std::map<NEARPTR, std::vector<SetRange>> g_set;      // by page, last composition
std::map<NEARPTR, std::vector<std::string>> g_chain; // the footnote frame's paragraphs, by page
// Points at the running fixture's list, because record is a plain function and has no fixture
// object to reach it through.
std::vector<DrvComposition> *g_composed;
int g_steps;
// The step that counting_step passes each call on to.
int (*g_inner_step)(void *, NEARPTR, NEARPTR, int);

// Hook run when a frame has been composed. It logs the lines of every frame, and for the footnote
// frame also replaces what is remembered for that page, so after several fitting rounds only the
// last composition counts.
void record(void *, NEARPTR page, NEARPTR frame) {
    DrvComposition c{page, frame, {}};
    for (uint16_t i = 0; i < g_cp.line_count; i++)
        if (!g_cp.lines[i].marker)
            c.lines.push_back(
                {g_cp.lines[i].block, g_cp.lines[i].start, g_cp.lines[i].end, g_cp.lines[i].depth});
    g_composed->push_back(c);
    if (frame != footnote_frame)
        return;
    std::vector<SetRange> &v = g_set[page];
    v.clear();
    std::vector<std::string> &texts = g_chain[page];
    texts.clear();
    MEMHANDLE b = frame_host(frame)->text;
    // The guard ends the walk if a broken chain loops back on itself. Each text is taken without
    // its closing byte.
    for (int guard = 0; b && guard < 1000; guard++) {
        uint8_t *p = mem_lock(b, 1);
        texts.push_back(std::string(p, p + mem_h_size(b) - 1));
        mem_lock(b, 0);
        b = mem_h_next(b);
    }
    for (const DrvLine &l : c.lines)
        if (FOOTLINK *k = foot_link_of(l.block)) {
            uint16_t end = l.end;
            uint16_t size = mem_h_size(l.block);
            if (end >= size)
                end = (uint16_t)(size - 1); // the closing 25
            v.push_back(
                {k->ref_block, k->ref_offset, (uint16_t)(k->done + l.start), (uint16_t)(k->done + end)});
        }
}

// Stands in front of the real step: counts the call, passes it on and returns its answer
// unchanged, so the fitting loop runs as it would without the counter. The page is looked at after
// the inner call, because that call may take the footnote frame away.
int counting_step(void *ctx, NEARPTR page, NEARPTR frame, int state) {
    g_steps++;
    int next = g_inner_step(ctx, page, frame, state);
    if (!page_has_frame(page, footnote_frame)) {
        g_set[page].clear(); // what it set last is not on the page
        g_chain[page].clear();
    }
    return next;
}

} // namespace

// Fixture that adds footnotes to the page formatting set up by HdrTest. It listens in on frame
// composition and on the footnote step, builds paragraphs with references byte by byte, and reads
// the numbers and trailers back out of the blocks.
class FootTest : public HdrTest {
  protected:
    void SetUp() override {
        HdrTest::SetUp();
        body = named_tag("Body Text");
        ts_driver_hooks.frame_composed = record;
        g_composed = &composed;
        g_set.clear();
        g_chain.clear();
        foot_install();
        // Read after foot_install and before the replacement. Saved after the replacement, it
        // would hold counting_step itself, which would then call itself without end.
        g_inner_step = ts_driver_hooks.footnote_step;
        ts_driver_hooks.footnote_step = counting_step;
        g_steps = 0;
        chapter_flags |= CHF_FOOTNOTES;
        // Zeroed settings give plain numbers from 1, and the # in the first text is where the
        // number goes, so the first note gets "1.". Tests change these words before they format.
        memset(chapter_set.foot_words, 0, sizeof chapter_set.foot_words);
        memset(chapter_set.foot_texts, 0, sizeof chapter_set.foot_texts);
        strcpy(chapter_set.foot_texts[0], "#.");
        alert_rec_install();
    }
    // Footnote state and the alert sink go first, while what HdrTest set up still stands.
    void TearDown() override {
        foot_clear_frame();
        alert_set_sink(nullptr);
        HdrTest::TearDown();
    }

    // A reference item holding the text, its trailer zero.
    static std::string ref(const std::string &text) {
        std::string s;
        // The length covers the kind byte and the text, but neither the trailer nor the closing
        // byte. For "First note.", 11 characters, it is 12, stored low byte first.
        uint16_t L = (uint16_t)(text.size() + 1);
        s += (char)TXT_ITEM;
        s += (char)(L & 0xFF);
        s += (char)(L >> 8);
        s += (char)ITEM_FOOTREF;
        s += text;
        s += std::string(FOOT_TRAILER_BYTES, '\0');
        s += (char)TXT_ITEM_CLOSE;
        return s;
    }
    // Adds the flag that marks a block as holding references and keeps its other flags.
    // foot_insert_ref sets the same flag when it puts a reference into a plain paragraph.
    MEMHANDLE note_para(const std::string &text) {
        MEMHANDLE b = para(text, body);
        mem_h_set_flags(b, (uint16_t)(mem_h_flags(b) | TB_FOOTREFS));
        return b;
    }
    // The texts of the footnote frame's chain.
    std::vector<std::string> chain(void) {
        std::vector<std::string> v;
        FRAMEREC *f = frame_host(footnote_frame);
        // Without a footnote frame on record the result is an empty list, not a failure.
        MEMHANDLE b = f ? f->text : 0;
        for (int guard = 0; b && guard < 1000; guard++) {
            Bytes t = block_bytes(b);
            v.push_back(std::string(t.begin(), t.end() - 1));
            b = mem_h_next(b);
        }
        return v;
    }
    // The number text in a reference's trailer.
    std::string trailer_number(MEMHANDLE block, uint16_t pos) {
        Bytes t = block_bytes(block);
        uint16_t L = (uint16_t)(t[pos + 1] | t[pos + 2] << 8);
        std::string s;
        // The number takes up to four bytes, from the tenth byte of the trailer on, and zero bytes
        // among them are skipped. For "First note." at 10 the length is 12, so the trailer starts
        // at 25 and the number at 34.
        for (int i = 0; i < 4; i++)
            if (t[pos + 3 + L + 9 + i])
                s += (char)t[pos + 3 + L + 9 + i];
        return s;
    }
    // Copies the whole trailer, found from the item's stored length, so pos must be the offset of
    // the item's opening byte.
    Bytes trailer(MEMHANDLE block, uint16_t pos) {
        Bytes t = block_bytes(block);
        uint16_t L = (uint16_t)(t[pos + 1] | t[pos + 2] << 8);
        return Bytes(t.begin() + pos + 3 + L, t.begin() + pos + 3 + L + FOOT_TRAILER_BYTES);
    }
};

TEST_F(FootTest, FootnotesThatFitAreNumberedAndTakeOneStepWhenThePageIsComposedAgain) {
    std::string text = "Some words" + ref("First note.") + " more words" + ref("Second note.") + " end.";
    MEMHANDLE b = note_para(text);
    chapter(flow({b, para(words(10), body)}));
    ASSERT_EQ(ts_format_to_page(0), 0);
    EXPECT_EQ(chain(), (std::vector<std::string>{"1.", "First note.", "2.", "Second note."}));
    EXPECT_TRUE(page_has_frame(page_list, footnote_frame));
    // "Some words" is 10 bytes long, so the first reference opens at 10. Its trailer holds the
    // bare "1", while the generated paragraph shows "1." with the text around the number.
    EXPECT_EQ(trailer_number(b, 10), "1");
    Bytes tr = trailer(b, 10);
    EXPECT_EQ(tr[0], TXT_ATTR);
    EXPECT_EQ(tr[3] | tr[4] << 8, FOOT_ON_LINE);
    EXPECT_EQ(g_drv.footnote_state, 0);
    // The footnote frame sits at the bottom of the page frame, below its text.
    FRAMEREC *fn = frame_host(footnote_frame);
    FRAMEREC *pf = frame_host(page_frame());
    // The frame's lower edge must meet the page frame's bottom margin, wherever the fitted height
    // puts its top.
    EXPECT_EQ(fn->y + fn->h, pf->y + pf->h - frame_attr(page_frame())->margcols[1].bottom);
    EXPECT_GT(rd(page_data(page_list)->foot_height), 0);
    for (const DrvLine &l : lines_of(page_frame()))
        EXPECT_LT(l.depth / 8, fn->y) << "page text stays above the footnotes";

    // Counted anew, so only the steps of the redraw are measured and not those of the first
    // fitting.
    g_steps = 0;
    view_redraw(0, 0, 3);
    EXPECT_EQ(g_steps, 1) << "the remembered height fits at once";
    EXPECT_EQ(chain().size(), 4u);
}

TEST_F(FootTest, ALongFootnoteContinuesOverleafWithAnEmptyNumberParagraph) {
    std::string note = words(200, 3);
    MEMHANDLE b = note_para(words(20) + ref(note) + " " + words(20, 1));
    chapter(flow({b, para(words(60, 2), body)}));
    int last = ts_format_to_page(TS_PAGE_LAST);
    ASSERT_GE(last, 1);
    // Every byte of the note is set once, in order, over the pages.
    std::vector<SetRange> all;
    for (NEARPTR p : pages())
        for (const SetRange &r : g_set[p])
            all.push_back(r);
    ASSERT_FALSE(all.empty());
    uint16_t at = 0;
    // Each range must begin where the one before ended. A gap, a repeated line or parts in the
    // wrong order all break this, and the last end must be the note's full length.
    for (const SetRange &r : all) {
        EXPECT_EQ(r.ref_block, b);
        EXPECT_EQ(r.from, at);
        at = r.to;
    }
    EXPECT_EQ(at, note.size());
    EXPECT_GE(g_set.size(), 2u) << "the note runs onto a second page";
    // The second page's footnote frame starts with an empty number paragraph.
    std::vector<std::string> c = g_chain[page_at(1)];
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[0], "");
    // The text overleaf must pick up at the very byte where the first page's last range stopped.
    EXPECT_EQ(c[1].substr(0, 10), note.substr(g_set[page_at(0)].back().to, 10));
}

TEST_F(FootTest, UserMarksRestartOnEveryPageAndTheNinthIsTheFirst) {
    chapter_set.foot_words[0] = FOOTS_RESTART | FOOTS_MARKS | FOOTS_SUPER;
    const char *marks[] = {"*", "+", "a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 8; i++)
        strcpy(chapter_set.foot_texts[1 + i], marks[i]);
    std::string text;
    std::vector<uint16_t> at;
    // Offsets are noted as the text grows, since each item adds its own bytes: the first reference
    // opens at 2.
    for (int i = 0; i < 9; i++) {
        text += "w ";
        at.push_back((uint16_t)text.size());
        text += ref("n" + std::to_string(i));
    }
    MEMHANDLE first = note_para(text);
    MEMHANDLE filler = para(words(400), body);
    page_h = 9600; // room for nine notes
    MEMHANDLE second = note_para("x " + ref("next page"));
    chapter(flow({first, filler, second}));
    ts_format_to_page(TS_PAGE_LAST);
    EXPECT_EQ(trailer_number(first, at[0]), "*");
    EXPECT_EQ(trailer_number(first, at[7]), "f");
    // Eight marks are set, so the note with index 8 wraps round to index 0.
    EXPECT_EQ(trailer_number(first, at[8]), "*") << "the ninth mark is the first again";
    Bytes tr = trailer(first, at[0]);
    EXPECT_EQ(tr[3] | tr[4] << 8, FOOT_SUPERSCRIPT);
    // Had numbering run on, this tenth note would have got the second mark, "+".
    EXPECT_EQ(trailer_number(second, 2), "*") << "numbering starts anew on the next page";
}

TEST_F(FootTest, NumbersRunOnOverPagesAndStartFromTheChapterStart) {
    // The word is added to the usual first number 1. Restarting is not switched on, so the second
    // note gets 6 wherever the filler pushes it.
    chapter_set.foot_words[1] = 4; // the first number is 5
    MEMHANDLE a = note_para("x " + ref("one"));
    MEMHANDLE filler = para(words(120), body);
    MEMHANDLE c = note_para("y " + ref("two"));
    chapter(flow({a, filler, c}));
    ts_format_to_page(TS_PAGE_LAST);
    EXPECT_EQ(trailer_number(a, 2), "5");
    EXPECT_EQ(trailer_number(c, 2), "6");
}

TEST_F(FootTest, TurningFootnotesOffWritesZeroTrailersAndRemovesTheFrame) {
    MEMHANDLE b = note_para("a " + ref("note one") + " b " + ref("note two"));
    chapter(b);
    ts_format_to_page(0);
    ASSERT_TRUE(page_has_frame(page_list, footnote_frame));
    // ref wrote zero trailers to begin with. Seeing a number here first makes sure that the zeros
    // checked below were written by the step.
    EXPECT_EQ(trailer_number(b, 2), "1");
    chapter_flags &= (uint16_t)~CHF_FOOTNOTES;
    EXPECT_EQ(foot_place_step(FOOT_FIRST, page_list, page_frame(), 0, 0), FOOT_DONE);
    EXPECT_EQ(trailer(b, 2), Bytes(FOOT_TRAILER_BYTES, 0));
    Bytes t = block_bytes(b);
    // The second item opens at 40: 2 bytes of "a ", 35 for the first item with its 8 characters of
    // text, and 3 of " b ".
    uint16_t second = (uint16_t)(2 + 26 + 9 + 3);
    EXPECT_EQ(t[second], TXT_ITEM);
    EXPECT_EQ(trailer(b, second), Bytes(FOOT_TRAILER_BYTES, 0));
    EXPECT_FALSE(page_has_frame(page_list, footnote_frame));
}

TEST_F(FootTest, OverRandomChaptersEveryByteOfTextAndNotesIsSetOnce) {
    // Small pages, and tall ones whose long notes must give up many lines.
    for (unsigned seed = 1; seed <= 60; seed++) {
        new_chapter();
        g_set.clear();
        std::mt19937 rng(seed);
        // Seeds 1 to 40 use the small page, 41 to 60 the tall one with texts and long notes up to
        // four times as long.
        page_h = seed > 40 ? 13200 : 3600;
        int scale = seed > 40 ? 4 : 1;
        std::vector<MEMHANDLE> blocks;
        std::map<std::pair<MEMHANDLE, uint16_t>, uint16_t> notes; // reference -> note length
        int paras = 6 + (int)(rng() % 6);
        for (int i = 0; i < paras; i++) {
            std::string text = words(5 + (int)(rng() % (30 * scale)), (int)rng() % 50);
            int refs = (int)(rng() % 3);
            std::vector<std::pair<uint16_t, uint16_t>> here;
            for (int k = 0; k < refs; k++) {
                // Only the first note of every fourth paragraph, from the second on, may be long:
                // up to 91 words, or 361 at scale 4. The others have 2 to 13.
                std::string note =
                    words(2 + (int)(rng() % (k == 0 && i % 4 == 1 ? 90 * scale : 12)), (int)rng() % 50);
                here.push_back({(uint16_t)text.size(), (uint16_t)note.size()});
                text += ref(note) + " " + words(1 + (int)(rng() % 6));
            }
            MEMHANDLE b = refs ? note_para(text) : para(text, body);
            // Notes are keyed by block, which exists only once the whole text is built, so offsets
            // and lengths wait in here until then.
            for (auto &h : here)
                notes[{b, h.first}] = h.second;
            blocks.push_back(b);
        }
        chapter(flow(blocks));
        // Emptied just before formatting, so the compositions examined below all come from this
        // chapter.
        composed.clear();
        ts_format_to_page(TS_PAGE_LAST);
        // The page text: every byte of every block once.
        std::map<MEMHANDLE, std::vector<std::pair<uint16_t, uint16_t>>> text_set;
        for (const DrvComposition &c : last_compositions())
            if (c.frame != footnote_frame)
                for (const DrvLine &l : c.lines)
                    text_set[l.block].push_back({l.start, l.end});
        for (MEMHANDLE b : blocks) {
            auto &v = text_set[b];
            // Sorted by start, so the order in which frames were composed does not matter. A line
            // set twice or left out still shows, as a start that differs from the end before it.
            std::sort(v.begin(), v.end());
            uint16_t at = 0;
            for (auto &r : v) {
                EXPECT_EQ(r.first, at) << "seed " << seed;
                at = r.second;
            }
            // The last line may or may not take in the closing byte: a block of 101 bytes passes
            // with an end of 100 or 101.
            EXPECT_GE(at + 1, mem_h_size(b)) << "seed " << seed;
        }
        // The notes: every byte once, in order.
        std::map<std::pair<MEMHANDLE, uint16_t>, std::vector<std::pair<uint16_t, uint16_t>>> note_set;
        for (NEARPTR p : pages())
            for (const SetRange &r : g_set[p])
                note_set[{r.ref_block, r.ref_offset}].push_back({r.from, r.to});
        for (auto &n : notes) {
            auto &v = note_set[n.first];
            uint16_t at = 0;
            // Not sorted, unlike the page text: the parts must already follow each other in page
            // order. A note that was never set has no ranges, leaves at on 0 and fails against its
            // length.
            for (auto &r : v) {
                EXPECT_EQ(r.first, at) << "seed " << seed;
                at = r.second;
            }
            EXPECT_EQ(at, n.second) << "seed " << seed << " note at " << n.first.second;
        }
    }
}

TEST_F(FootTest, AnEditedFootnoteGoesBackIntoItsReference) {
    MEMHANDLE b = note_para("a " + ref("old note") + " b");
    chapter(b);
    ts_format_to_page(0);
    std::vector<std::string> c = chain();
    ASSERT_EQ(c.size(), 2u);
    MEMHANDLE text_para = mem_h_next(frame_host(footnote_frame)->text);
    // The editor changes the paragraph through the memory manager.
    const uint8_t add[] = {'v', 'e', 'r', 'y', ' '};
    // Turns "old note" into "old very note" in the generated paragraph only; the reference keeps
    // the old text until the commit.
    ASSERT_TRUE(mem_h_insert(text_para, 4, add, sizeof add));
    EXPECT_EQ(foot_commit_edit(0), 1);
    Bytes t = block_bytes(b);
    EXPECT_EQ(std::string(t.begin() + 6, t.begin() + 6 + 13), "old very note");
    // The stored length must follow the edit: 13 characters and the kind byte make 14. The trailer
    // and the closing byte move along, which puts the close at 41.
    EXPECT_EQ(t[3] | t[4] << 8, 14);
    EXPECT_EQ(t[2 + 4 + 13 + 22], TXT_ITEM_CLOSE);

    // A stale back-link: the text in front of the reference grew. The
    // reference is found by its previous text.
    const uint8_t front[] = {'x', 'y', 'z'};
    // The item moves from 2 to 5, so its text now starts at 9.
    ASSERT_TRUE(mem_h_insert(b, 0, front, sizeof front));
    const uint8_t more[] = {'!'};
    ASSERT_TRUE(mem_h_insert(text_para, 0, more, sizeof more));
    EXPECT_EQ(foot_commit_edit(0), 1);
    t = block_bytes(b);
    EXPECT_EQ(std::string(t.begin() + 9, t.begin() + 9 + 14), "!old very note");
    EXPECT_EQ(alert_rec_count_number(MSG_FOOT_EDIT_LOST), 0);

    // The reference changed behind the editor's back: the edit is refused
    // with an alert and the paragraph keeps its previous text.
    uint8_t *p = mem_lock(b, 1);
    // Overwrites the "!" in the reference, so its text no longer matches what the paragraph held
    // before the edit and the search by previous text must fail.
    p[9] = 'Q';
    mem_lock(b, 0);
    ASSERT_TRUE(mem_h_insert(text_para, 0, more, sizeof more));
    EXPECT_EQ(foot_commit_edit(0), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_FOOT_EDIT_LOST), 1);
    Bytes kept = block_bytes(text_para);
    EXPECT_EQ(std::string(kept.begin(), kept.end() - 1), "!old very note");
}

TEST_F(FootTest, InsertingAReferenceNeedsACaretInThePageText) {
    MEMHANDLE b = para("plain text", body);
    chapter(b);
    ts_format_to_page(0);
    // Start and end are equal, which makes this a caret, placed between "plain" and the space.
    g_model.text_sel = TEXTSEL{page_frame(), b, 5, b, 5};
    ASSERT_EQ(foot_insert_ref(), 1);
    EXPECT_TRUE(mem_h_flags(b) & TB_FOOTREFS);
    Bytes t = block_bytes(b);
    EXPECT_EQ(t[5], TXT_ITEM);
    EXPECT_EQ(t[8], ITEM_FOOTREF);
    EXPECT_EQ(std::string(t.begin() + 9, t.begin() + 9 + 8), "Footnote");
    // The new item takes 35 bytes with the 8 letters of its text, so it closes at 39 and the caret
    // lands behind it at 40. Typing then goes on after the reference, not inside it.
    EXPECT_EQ(g_model.text_sel.start, 5 + 26 + 8 + 1);
    EXPECT_EQ(t[5 + 26 + 8], TXT_ITEM_CLOSE);
    // A range inserts nothing; another frame is refused with an alert.
    g_model.text_sel = TEXTSEL{page_frame(), b, 1, b, 3};
    EXPECT_EQ(foot_insert_ref(), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_FOOT_NOT_HERE), 0);
    g_model.text_sel = TEXTSEL{0, b, 1, b, 1};
    EXPECT_EQ(foot_insert_ref(), 0);
    EXPECT_EQ(alert_rec_count_number(MSG_FOOT_NOT_HERE), 1);
    // The selection lives in the global model, so it is emptied rather than left pointing into
    // this test's block.
    g_model.text_sel = TEXTSEL{};
}

TEST_F(FootTest, TheFittingLoopIsBoundedAndItsStepIsNeverZero) {
    // A text tag whose spacing is below one unit still shrinks by one.
    NEARPTR t = foot_generated_tag(FOOT_TAG_TEXT);
    TAGREC *copy = ptag_copy(t);
    // Changed on a copy and stored back before the chapter is formatted, so the very first fitting
    // round works with the tiny spacing.
    copy->line_spacing = 3;
    ptag_store(t, copy);
    MEMHANDLE b = note_para(words(30) + ref(words(150, 4)) + " " + words(30, 5));
    chapter(flow({b, para(words(80, 6), body)}));
    g_steps = 0;
    ts_format_to_page(0);
    // The long note does not fit at once and forces repeated rounds. With a step of 0 the height
    // would stay the same from round to round, and only the limit on rounds would end the loop.
    EXPECT_LE(g_steps, FOOT_MAX_ROUNDS + 2);
    EXPECT_GE(g_foot.step, 1);
}
