// Undo of text edits: typing, deleting and attribute changes are undone
// back to the text before them and redone to the text after, as often as
// Undo is chosen; a change that could not be kept offers no undo.
#include <gtest/gtest.h>

#include "edit/attr.h"
#include "edit/side.h"
#include "edit/undo.h"
#include "model/frame.h"
#include "model/mdlhost.h"
#include "model/paraindex.h"
#include "model/ptag.h"
#include "text_fixture.h"

namespace {

// As the cases below show, BS takes out the character before the cursor (abc^d becomes ab^d) and
// DEL the one after it (ab^cd becomes ab^d).
const Key BS = key(0x0E08), DEL = key(0x5300);

// What Undo keeps is global, the code in undo_code and the saved text that undo_free drops, so
// without this fixture it would pass from one test to the next.
class UndoText : public TextTest {
  protected:
    void TearDown() override {
        undo_free();
        undo_code = 0;
        TextTest::TearDown();
    }
};

TEST_F(UndoText, UndoAndRedoOfTypingAndDeletingExchangeTheText) {
    struct Case {
        const char *name;
        const char *before;
        std::vector<Key> keys;
        const char *after;
    };
    // In these strings ^ is the cursor, [ ] a selection and ¶ the end of a paragraph; text()
    // answers in the same notation, so the cursor is compared along with the letters.
    const Case cases[] = {
        {"letters typed", "ab^cd¶", typed("xyz"), "abxyz^cd¶"},
        {"a letter deleted", "ab^cd¶", {DEL}, "ab^d¶"},
        {"letters taken back", "abc^d¶", {BS, BS}, "a^d¶"},
        {"a selection typed over", "a[bc]d¶", typed("x"), "ax^d¶"},
    };
    for (const Case &c : cases) {
        // Without this reset the code left by the case before could satisfy the check of undo_code
        // even if this case recorded nothing.
        undo_free();
        undo_code = 0;
        load(c.before);
        const std::string before = text();
        keys(c.keys);
        ASSERT_EQ(text(), c.after) << c.name;
        ASSERT_EQ(undo_code, UNDO_TEXT_TYPING_CODE) << c.name;
        undo_command();
        EXPECT_EQ(text(), before) << c.name << ": undone";
        // The kind of edit stays in the code and UNDO_REDONE is added to it: the next undo_command
        // then puts the later text back.
        EXPECT_EQ(undo_code, static_cast<int16_t>(UNDO_TEXT_TYPING_CODE | UNDO_REDONE)) << c.name;
        undo_command();
        EXPECT_EQ(text(), c.after) << c.name << ": redone";
        undo_command();
        EXPECT_EQ(text(), before) << c.name << ": undone again";
    }
}

TEST_F(UndoText, ARunOfTypingIsOneUndo) {
    load("ab^cd¶");
    keys(typed("x"));
    keys(typed("y"));
    keys(typed("z"));
    undo_command();
    EXPECT_EQ(text(), "ab^cd¶");
}

TEST_F(UndoText, TypingWhoseTextCannotBeKeptOffersNoUndo) {
    load("ab^cd¶");
    // Text saved by the first keystroke needs a block of the text's size:
    // a locked block refuses the edit and records nothing.
    mem_h_set_flags(first, static_cast<uint16_t>(mem_h_flags(first) | TB_LOCKED));
    keys(typed("x"));
    EXPECT_EQ(undo_code, 0);
}

TEST_F(UndoText, TextKeptForUndoOutlivesItsChapterHarmlessly) {
    // The next chapter's blocks may take the numbers of the first one's:
    // the text kept from the first must not touch them.
    load("ab^cd¶ef¶");
    keys(typed("x"));
    // There is no undo_free between the two loads: the text kept from the first chapter must still
    // be held when the second one takes over.
    load("gh^ij¶kl¶");
    undo_code = 0; // opening a chapter is a command: nothing to undo then
    keys(typed("y"));
    EXPECT_EQ(text(), "ghy^ij¶kl¶");
    undo_command();
    EXPECT_EQ(text(), "gh^ij¶kl¶");
}

TEST_F(UndoText, AfterTheCursorLeftTheBlockUndoChangesNothing) {
    load("ab^cd¶ef¶");
    keys(typed("x"));
    const std::string after = text();
    // Only the selection moves to the second paragraph here; the typed x stays in the first, and
    // the undo must not take it out.
    g_model.text_sel.block = g_model.text_sel.end_block = blocks()[1];
    g_model.text_sel.start = g_model.text_sel.end = 0;
    const std::string moved = text();
    undo_command();
    EXPECT_EQ(text(), moved);
    EXPECT_FALSE(undo_held()) << "the saved text is consumed";
}

TEST_F(UndoText, AnAttributeChangeIsUndoneUnlessItSpansBlocks) {
    load("a[bc]d¶");
    const std::string before = text();
    ASSERT_NE(ed_apply_char_attr(ATTRC_BOLD, nullptr), 0);
    const std::string after = text();
    ASSERT_NE(after, before);
    ASSERT_EQ(undo_code, UNDO_ATTRIBUTES);
    undo_command();
    EXPECT_EQ(text(), before);
    undo_command();
    EXPECT_EQ(text(), after);

    // The change itself succeeds across both paragraphs; only the undo is not offered.
    load("a[b¶c]d¶");
    ASSERT_NE(ed_apply_char_attr(ATTRC_BOLD, nullptr), 0);
    EXPECT_EQ(undo_code, 0) << "two blocks: nothing to undo";
}

TEST_F(UndoText, ATagAssignmentIsUndoneAndRedone) {
    load("a^b¶c¶");
    MDLHOST h = *mdl_host();
    const MDLHOST saved = h;
    // Only the snapshot hook differs from the host in place; through it the tag assignment reaches
    // the undo code.
    h.undo_snapshot = undo_para_tags_snapshot;
    mdl_set_host(&h);
    const std::vector<MEMHANDLE> b = blocks();
    const uint16_t before = para_get_tag(b[0], -1);
    const NEARPTR tag = ptag_find_or_add(tag_list->deflt, "HEADING");
    ASSERT_NE(tag, 0);
    ASSERT_NE(tag, before);
    int result = 0, changed = 0;
    ptag_apply_to_selection(tag, &result, &changed);
    // The old host returns before the results are checked, because a failed ASSERT leaves the test
    // at once.
    mdl_set_host(&saved);
    ASSERT_EQ(para_get_tag(b[0], -1), tag);
    ASSERT_EQ(undo_code, UNDO_TAG_ASSIGNMENT);
    undo_command();
    EXPECT_EQ(para_get_tag(b[0], -1), before);
    EXPECT_EQ(para_get_tag(b[1], -1), before) << "the paragraph outside the selection keeps its tag";
    undo_command();
    EXPECT_EQ(para_get_tag(b[0], -1), tag);
}

TEST_F(UndoText, ACutIsUndoneByAPasteAndAPasteByACut) {
    const SIDEHOST saved = side_host;
    // An undone cut is a paste and the reverse, so undo_command needs this hook: 2 pastes, 1 cuts,
    // any other number copies.
    side_host.text_clip = [](int op) {
        return op == 2 ? ed_paste_text() : ed_cut_copy_text(op == 1 ? 1 : 0);
    };
    load("a[bc]d¶");
    ASSERT_EQ(ed_cut_copy_text(1), 1);
    ASSERT_EQ(undo_code, UNDO_TEXT_CUT);
    const std::string cut = text();
    undo_command();
    EXPECT_EQ(text(), "a[bc]d¶") << "pasted back, selected";
    undo_command();
    EXPECT_EQ(text(), cut);

    // Nothing is cut or copied in this half: the paste takes what the cuts above left.
    load("a^d¶");
    ASSERT_EQ(ed_paste_text(), 1);
    ASSERT_EQ(undo_code, UNDO_TEXT_PASTE);
    const std::string pasted = text();
    undo_command();
    EXPECT_EQ(text(), "a^d¶");
    undo_command();
    EXPECT_EQ(text(), pasted);
    side_host = saved;
}

TEST_F(UndoText, AFramesBackgroundIsUndoneAndRedone) {
    load("ab^cd¶");
    FRAMEATTR *a = frame_attr(pf);
    ASSERT_NE(a, nullptr);
    const uint8_t colour = a->bg_colour, pattern = a->bg_pattern;
    ASSERT_EQ(undo_save_frame(pf), 1);
    a->bg_colour = static_cast<uint8_t>(colour + 3);
    a->bg_pattern = static_cast<uint8_t>(pattern ^ 0x05);
    // The attributes are written directly and no command runs, so the test sets a code itself; at
    // 0 there would be nothing to undo.
    undo_code = 27;
    undo_command();
    // The attributes are looked up again after each undo, so the test does not rely on the old
    // address staying good.
    a = frame_attr(pf);
    EXPECT_EQ(a->bg_colour, colour);
    EXPECT_EQ(a->bg_pattern, pattern);
    undo_command();
    a = frame_attr(pf);
    EXPECT_EQ(a->bg_colour, colour + 3);
    EXPECT_EQ(a->bg_pattern, pattern ^ 0x05);
}

} // namespace
