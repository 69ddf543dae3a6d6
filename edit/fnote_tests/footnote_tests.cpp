// Footnote Settings run headless: the settings it stores, the separator
// capped at the first page, the marks, and the references' trailers when
// footnotes are turned off.
#include <cstring>
#include <string>

#include "compose/driver.h"
#include "edit/edit.h"
#include "edit/propforms.h"
#include "edit/propnotes.h"
#include "foot/foot.h"
#include "form_fixture.h"
#include "model/chpfile.h"
#include "model/page.h"

namespace {

class FootnoteForm : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        prop_req = PROPREQ{};
        memset(chapter_set.foot_words, 0, sizeof chapter_set.foot_words);
        memset(chapter_set.foot_texts, 0, sizeof chapter_set.foot_texts);
        strcpy(chapter_set.foot_texts[0], "#.");
        chapter_set.foot_words[2] = 2400; // two inches of rule
        chapter_set.foot_words[3] = 120;
        chapter_set.foot_words[4] = 12;
        chapter_flags |= CHF_FOOTNOTES; // numbered through the chapter
        cur_page_no = 3;
    }
    void TearDown() override {
        footnote_frame = 0;
        TreeForm::TearDown();
    }
    int16_t run(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_footnote_settings();
    }
    void set_marks(const char *const marks[FOOT_MARKS]) {
        for (int i = 0; i < FOOT_MARKS; i++)
            strcpy(chapter_set.foot_texts[1 + i], marks[i]);
    }
    std::string mark(int i) { return chapter_set.foot_texts[1 + i]; }
    // A text file whose one block holds a reference with a filled trailer.
    MEMHANDLE file_with_reference(void) {
        Bytes b = {'A', 'b'};
        const char *text = "Note";
        uint16_t L = static_cast<uint16_t>(strlen(text) + 1);
        b.push_back(TXT_ITEM);
        b.push_back(static_cast<uint8_t>(L & 0xFF));
        b.push_back(static_cast<uint8_t>(L >> 8));
        b.push_back(ITEM_FOOTREF);
        b.insert(b.end(), text, text + strlen(text));
        for (int i = 0; i < FOOT_TRAILER_BYTES; i++)
            b.push_back(static_cast<uint8_t>(i + 1));
        b.push_back(TXT_ITEM_CLOSE);
        b.push_back('c');
        MEMHANDLE h = block(b);
        NEARPTR e = chp_file_append(CHPK_TEXT, 0);
        EXPECT_NE(e, 0);
        chp_file_desc(e)->first_block = h;
        return h;
    }
    // The trailer's bytes of the block made by file_with_reference.
    static Bytes trailer(const Bytes &block) {
        return Bytes(block.begin() + 2 + 4 + 4, block.begin() + 2 + 4 + 4 + FOOT_TRAILER_BYTES);
    }
};

const char *const kMine[FOOT_MARKS] = {"a", "b", "c", "d", "e", "f", "g", "h"};

// Popup 5 stepped from the last item to Off and back, one step at a time.
const std::string kOff = "key F alt\nkey UP\nkey F alt\nkey UP\nkey F alt\nkey UP\n";
const std::string kOn = "key F alt\nkey DOWN\nkey F alt\nkey DOWN\nkey F alt\nkey DOWN\n";

std::string retype(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 6; i++)
        s += "key BACK\n";
    return *text ? s + "char \"" + text + "\"\n" : s;
}

TEST_F(FootnoteForm, OkStoresTheSettingsAndCapsTheRuleAtThePageWidth) {
    std::string s = "shot " + dir_ + "/fnote.png\nkey S alt\n" + retype("5") +
                    "key P alt\nkey DOWN\n" // superscript
                    "key L alt\n" +
                    retype("9") + // nine inches: wider than the page
                    "key T alt\n" + retype("(#)") + "key RETURN\n";
    ASSERT_EQ(run(s), 1);
    expect_golden("fnote");
    const uint16_t *w = chapter_set.foot_words;
    EXPECT_EQ(w[1], 4) << "the first number less one";
    EXPECT_EQ(w[0] & (FOOTS_SUPER | FOOTS_SUB), FOOTS_SUPER);
    EXPECT_EQ(w[0] & (FOOTS_RESTART | FOOTS_MARKS), 0);
    EXPECT_EQ(w[2], 10200) << "the first page's base frame is 8.5 inches wide";
    EXPECT_EQ(w[3], 120);
    EXPECT_EQ(w[4], 12);
    EXPECT_STREQ(chapter_set.foot_texts[0], "(#)");
    EXPECT_TRUE(chapter_flags & CHF_FOOTNOTES);
    EXPECT_TRUE(prop_req.chapter_changed);
    EXPECT_TRUE(prop_req.menus);
    EXPECT_TRUE(prop_req.reformat);
    EXPECT_EQ(cur_page_no, 0);
}

TEST_F(FootnoteForm, CancelPutsEverythingBack) {
    chapter_set.foot_words[0] = FOOTS_SUB;
    CHAPTERSET before;
    memcpy(&before, &chapter_set, sizeof before);
    uint16_t flags = chapter_flags;
    // Off, then numbers by page with a new start and template: all dropped.
    std::string s = kOff +
                    ""
                    "key F alt\nkey DOWN\nkey S alt\n" +
                    retype("7") + "key T alt\n" + retype("") + "key ESCAPE\n";
    EXPECT_EQ(run(s), 0);
    EXPECT_EQ(memcmp(&before, &chapter_set, sizeof before), 0);
    EXPECT_EQ(chapter_flags, flags);
    EXPECT_FALSE(prop_req.chapter_changed);
    EXPECT_EQ(cur_page_no, 3);
}

TEST_F(FootnoteForm, AnEmptyTemplateIsTheNumberAlone) {
    ASSERT_EQ(run("key T alt\n" + retype("") + "key RETURN\n"), 1);
    EXPECT_STREQ(chapter_set.foot_texts[0], "#");
}

TEST_F(FootnoteForm, MarksEmptyOnceAnotherModeShowsAndResetGivesTheDefaults) {
    chapter_set.foot_words[0] = FOOTS_RESTART | FOOTS_MARKS;
    set_marks(kMine);
    // Away from the marks and back: the eight marks show empty.
    std::string s = "key F alt\nkey DOWN\nkey F alt\nkey UP\nshot " + dir_ + "/fnote_marks.png\nkey ESCAPE\n";
    EXPECT_EQ(run(s), 0);
    expect_golden("fnote_marks");
    for (int i = 0; i < FOOT_MARKS; i++)
        EXPECT_EQ(mark(i), kMine[i]) << "Cancel brings the old marks back";
    // OK after the same round trip keeps them empty.
    ASSERT_EQ(run("key F alt\nkey DOWN\nkey F alt\nkey UP\nkey RETURN\n"), 1);
    for (int i = 0; i < FOOT_MARKS; i++)
        EXPECT_EQ(mark(i), "");
    EXPECT_EQ(chapter_set.foot_words[0] & (FOOTS_RESTART | FOOTS_MARKS), FOOTS_RESTART | FOOTS_MARKS);
    // Reset Marks: the defaults and the number alone as template; the first
    // mark edited after it is kept.
    ASSERT_EQ(run("key R alt\nkey M alt\n" + retype("x") + "key RETURN\n"), 1);
    const char *const defaults[FOOT_MARKS] = {"x", "**", "***", "****", "+", "++", "+++", "++++"};
    for (int i = 0; i < FOOT_MARKS; i++)
        EXPECT_EQ(mark(i), defaults[i]);
    EXPECT_STREQ(chapter_set.foot_texts[0], "#");
}

TEST_F(FootnoteForm, OnlyOkWithFootnotesOffClearsTheTrailers) {
    MEMHANDLE h = file_with_reference();
    Bytes filled = trailer(data(h));
    footnote_frame = frame(1200, 12000, 7200, 600, FK_TEXT);
    frame_host(footnote_frame)->flags = FF_BALANCE | FF_REPEAT_LEFT | FF_REPEAT_RIGHT;
    ed_mode = EDITMODE_TEXT;
    ed_text_selected = 1;
    // Off and on again in one form: the trailers stay.
    ASSERT_EQ(run(kOff + kOn + "key RETURN\n"), 1);
    EXPECT_EQ(trailer(data(h)), filled);
    EXPECT_TRUE(chapter_flags & CHF_FOOTNOTES);
    EXPECT_EQ(ed_text_selected, 1);
    // Off through Cancel: still there.
    EXPECT_EQ(run(kOff + "key ESCAPE\n"), 0);
    EXPECT_EQ(trailer(data(h)), filled);
    // Off through OK: zeroed, the rest of the text kept, the footnote
    // frame's repeat bits cleared and the text selection gone.
    ASSERT_EQ(run(kOff + "key RETURN\n"), 1);
    Bytes after = data(h);
    EXPECT_EQ(trailer(after), Bytes(FOOT_TRAILER_BYTES, 0));
    EXPECT_EQ(after.size(), 2 + 4 + 4 + FOOT_TRAILER_BYTES + 2u);
    EXPECT_EQ(after.back(), 'c');
    EXPECT_FALSE(chapter_flags & CHF_FOOTNOTES);
    EXPECT_EQ(frame_host(footnote_frame)->flags, FF_BALANCE);
    EXPECT_EQ(ed_text_selected, 0);
}

} // namespace
