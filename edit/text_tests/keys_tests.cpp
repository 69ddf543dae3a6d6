// Keys at the text cursor: typing, deleting, moving, splitting and joining
// paragraphs, the hyphen cycle, cut, copy and paste, each as a text before,
// the keys and the text after (with the selection markers).
#include "edit/undo.h"
#include "text_fixture.h"

namespace {

// The second value of a Key is the modifier state: 1 is Shift, and 4 is Ctrl, as in HYPH below.
const int16_t SHIFT = 1;
const Key LEFT = key(0x4B00), RIGHT = key(0x4D00), UP = key(0x4800), DOWN = key(0x5000);
const Key BS = key(0x0E08), ENTER = key(0x1C0D), HYPH = key(0x0C1F, 4), INS = key(0x5200), DEL = key(0x5300);
const Key SHIFT_DEL = key(0x5300, SHIFT);

// Lets a table row append special keys to typed letters, as in typed("x") + std::vector<Key>{BS}.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In before and after, ^ is the cursor, [ and ] enclose a selection, ¶ ends a paragraph and braces
// hold a code, record or item. The alerts are compared as a whole list, so an empty one demands
// that none was shown.
struct Case {
    const char *name;
    const char *before;
    std::vector<Key> keys;
    const char *after;
    std::vector<int16_t> alerts;
};

} // namespace

TEST_F(TextTest, KeysChangeTheTextAndTheSelectionAsTheTableSays) {
    // Shift+Del copies and leaves the text, and Ins needs an empty selection. So in "a[bc]d¶"
    // Right first collapses the selection to "abc^d¶", and Ins then gives "abc[bc]d¶"; without
    // Right the paste is refused with alert 24. Hyphenation points do not count as a press: from
    // "a{B}b{X}c{23}^d¶" three Backspaces remove {23} together with c, then {X}, then b.
    const Case cases[] = {
        {"a letter goes in at the cursor", "ab^cd¶", typed("x"), "abx^cd¶", {}},
        {"a batch of letters at once", "ab^cd¶", typed("xyz"), "abxyz^cd¶", {}},
        {"Backspace right after typing takes the typed letter",
         "ab^cd¶",
         typed("x") + std::vector<Key>{BS},
         "ab^cd¶",
         {}},
        {"Backspace takes the letter before", "ab^cd¶", {BS}, "a^cd¶", {}},
        {"Backspace at the frame's start does nothing", "^ab¶cd¶", {BS}, "^ab¶cd¶", {}},
        {"Backspace at a paragraph start joins it to the one before", "ab¶^cd¶", {BS}, "ab^cd¶", {}},
        {"Backspace passes a whole attribute record", "a{B}^b¶", {BS}, "a^b¶", {}},
        {"Backspaces one after another take a letter each", "abcd^e¶", {BS, BS, BS}, "a^e¶", {}},
        {"Backspaces take items, records and hyphenation points whole",
         "a{B}b{X}c{23}^d¶",
         {BS, BS, BS},
         "a{B}^d¶",
         {}},
        {"Backspaces run on into the paragraph before", "ab¶c^d¶", {BS, BS, BS}, "a^d¶", {}},
        {"Backspaces stop at the frame's start", "ab^c¶", {BS, BS, BS, BS}, "^c¶", {}},
        {"Del takes the letter after", "ab^cd¶", {DEL}, "ab^d¶", {}},
        {"Del before an item takes the whole item", "a^{X}b¶", {DEL}, "a^b¶", {}},
        {"Del at a paragraph's end joins the next", "ab^¶cd¶", {DEL}, "ab^cd¶", {}},
        {"Del at the chain's end does nothing", "ab^¶", {DEL}, "ab^¶", {}},
        {"Right passes an attribute record and the letter after counts next",
         "a^{B}bc¶",
         {RIGHT, RIGHT},
         "a{B}b^c¶",
         {}},
        {"Right passes a hyphenation point without counting it",
         "a^b{23}c¶",
         {RIGHT, RIGHT},
         "ab{23}c^¶",
         {}},
        {"Left from the frame's first position stays", "^ab¶", {LEFT}, "^ab¶", {}},
        {"Right at a paragraph's end goes to the next", "ab^¶cd¶", {RIGHT}, "ab¶^cd¶", {}},
        {"Left at a paragraph start goes to the end of the one before", "ab¶^cd¶", {LEFT}, "ab^¶cd¶", {}},
        {"Right at the last position stays", "ab^¶", {RIGHT}, "ab^¶", {}},
        {"a selection collapses to its end on Right", "a[bc]d¶", {RIGHT}, "abc^d¶", {}},
        {"and to its start on Left", "a[bc]d¶", {LEFT}, "a^bcd¶", {}},
        {"Enter splits the paragraph", "ab^cd¶", {ENTER}, "ab¶^cd¶", {}},
        {"Enter at a paragraph start leaves an empty paragraph before", "^ab¶", {ENTER}, "¶^ab¶", {}},
        {"Enter at the end makes an empty paragraph after", "ab^¶", {ENTER}, "ab¶^¶", {}},
        {"Ctrl+hyphen types a discretionary hyphen", "a^b¶", {HYPH}, "a{22}^b¶", {}},
        {"Ctrl+hyphen before a hyphen code turns it to the next", "a^{22}b¶", {HYPH}, "a^{2}b¶", {}},
        {"four presses cycle back to 22", "a^{22}b¶", {HYPH, HYPH, HYPH, HYPH}, "a^{22}b¶", {}},
        {"typing replaces the selection", "a[bc]d¶", typed("x"), "ax^d¶", {}},
        {"Del takes a selection over two paragraphs", "a[b¶c]d¶", {DEL}, "a^d¶", {}},
        {"Del takes a selection over three paragraphs", "a[b¶cc¶d]e¶", {DEL}, "a^e¶", {}},
        {"Backspace takes a selection", "a[bc]d¶", {BS}, "a^d¶", {}},
        {"copied text is pasted selected", "a[bc]d¶", {SHIFT_DEL, RIGHT, INS}, "abc[bc]d¶", {}},
        {"several paragraphs pasted into a paragraph split it",
         "a[b¶c]d¶",
         {SHIFT_DEL, RIGHT, INS},
         "ab¶c[b¶c]d¶",
         {}},
        {"Del cuts a selection: Ins puts it back", "a[b¶c]d¶", {DEL, INS}, "a[b¶c]d¶", {}},
        {"copy of a letter with an empty selection copies nothing", "a^bc¶", {SHIFT_DEL, INS}, "a^bc¶", {26}},
        {"copy with an empty selection before an item copies the item",
         "a^{X}b¶",
         {SHIFT_DEL, INS},
         "a[{X}]{X}b¶",
         {}},
        {"paste with a selection is refused", "a[bc]d¶", {SHIFT_DEL, INS}, "a[bc]d¶", {24}},
        {"Ctrl+Enter types a line break", "a^b¶", {key(0x1C0A, 4)}, "a{13}^b¶", {}},
        {"Ctrl+Space types a fixed space", "a^b¶", {key(0x3920, 4)}, "a{21}^b¶", {}},
        {"codes outside the typed set are ignored", "a^b¶", {key(0x0001), key(0x00F5)}, "a^b¶", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        // Checks that the notation survives loading and reading back, so that a fault there is not
        // taken for a fault of the keys.
        ASSERT_EQ(text(), c.before);
        // Drops whatever was recorded before the keys, since the comparison below is with the
        // complete list.
        alert_rec_clear();
        keys(c.keys);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(alerts(), c.alerts);
        // The paste buffer and the clipboard outlive a row. Left filled, they would let the Ins of
        // a later row, one that expects to find nothing to paste, insert an earlier row's text.
        ed_free_paste_buffer();
        clip_empty();
        new_chapter();
    }
}

TEST_F(TextTest, TheCutPutsItsTextOnTheClipboardAndRecordsItsUndoCode) {
    load("a[bc]d¶");
    g_model.text_sel.frame = pf;
    // With the argument 1 the text is removed as well as put on the clipboard; the result 1 says
    // that it was done.
    EXPECT_EQ(ed_cut_copy_text(1), 1);
    EXPECT_EQ(text(), "a^d¶");
    EXPECT_EQ(undo_code, 10);
    ASSERT_TRUE(text_clip.held);
    // The held text is read as one run of the first block from start to end, which fits here
    // because the cut lies within a single paragraph.
    EXPECT_EQ(notation_of(mem_h_addr(text_clip.first) + text_clip.start, text_clip.end - text_clip.start),
              "bc");
    EXPECT_EQ(ed_paste_text(), 1);
    EXPECT_EQ(text(), "a[bc]d¶");
    EXPECT_EQ(undo_code, 12);
    // Right also collapses the pasted selection, so the x typed next is inserted after "bc"
    // instead of replacing it.
    keys({RIGHT});
    EXPECT_EQ(undo_code, 0) << "a cursor move ends the run of typing";
    keys(typed("x"));
    EXPECT_EQ(undo_code, 13);
}

TEST_F(TextTest, ACutWhoseCopyCannotBeMadeRemovesNothing) {
    // The countdown is the number of allocations let through before one fails: 0 fails the first,
    // 2 the third. The selection touches three blocks, so each value stops the copy at a different
    // one.
    for (int fail_at : {0, 1, 2}) {
        SCOPED_TRACE(fail_at);
        load("a[b¶cc¶d]e¶");
        alert_rec_clear();
        size_t before = blocks().size();
        ed_fault_countdown = fail_at; // a copy of the three blocks fails somewhere
        keys({DEL});
        // A countdown of -1 turns the fault off. It is reset before the checks so that nothing
        // they do can fail.
        ed_fault_countdown = -1;
        EXPECT_EQ(text(), "a[b¶cc¶d]e¶");
        // Counting the blocks as well shows that the abandoned cut neither lost a block of the
        // flow nor left an extra one in it.
        EXPECT_EQ(blocks().size(), before);
        EXPECT_EQ(alerts(), std::vector<int16_t>{MSG_CLIP_TEXT_FAILED});
        new_chapter();
    }
}

TEST_F(TextTest, AnEditItsBlockCannotTakeChangesNothingAndSaysSo) {
    // Each edit has its first allocation refused. For "xy" the text must stay as it was with a
    // single alert, so the two letters fail together as one insertion and not one by one.
    struct Fault {
        const char *before;
        std::vector<Key> keys;
    } faults[] = {
        {"ab^cd¶", typed("xy")}, // the insertion
        {"ab^cd¶", {ENTER}},     // the split's new block
        {"ab¶^cd¶", {BS}},       // the join
        {"ab^¶cd¶", {DEL}},      // the join from the other side
    };
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.before);
        load(f.before);
        alert_rec_clear();
        size_t before = blocks().size();
        ed_fault_countdown = 0;
        keys(f.keys);
        ed_fault_countdown = -1;
        EXPECT_EQ(text(), f.before);
        EXPECT_EQ(blocks().size(), before) << "a failed join frees no block";
        EXPECT_EQ(alerts(), std::vector<int16_t>{MSG_NO_MEMORY});
        new_chapter();
    }
}

TEST_F(TextTest, APasteThatCannotBuildEveryBlockLeavesTheTextAsItWas) {
    load("a[b¶cc¶d]e¶");
    // The copy leaves the three paragraphs in place and Right puts the cursor behind them, as a
    // paste is refused while text is selected.
    keys({SHIFT_DEL, RIGHT});
    ASSERT_EQ(text(), "ab¶cc¶d^e¶");
    // Each round lets one more allocation through, so the failure moves step by step through the
    // building of the pasted blocks until a paste gets through.
    for (int fail_at = 0; fail_at < 6; fail_at++) {
        SCOPED_TRACE(fail_at);
        alert_rec_clear();
        // The paste's own copy of the clipboard takes three allocations.
        ed_fault_countdown = 3 + fail_at;
        keys({INS});
        // A countdown below zero means that the fault struck during the paste. If it is still zero
        // or more, the paste needed fewer allocations than were let through and must have
        // succeeded.
        bool failed = ed_fault_countdown < 0;
        ed_fault_countdown = -1;
        if (!failed) {
            EXPECT_EQ(text(), "ab¶cc¶d[b¶cc¶d]e¶");
            // The text has now changed, and a further round would start from the wrong one.
            break;
        }
        // This is also the precondition of the next round, which pastes into the same text without
        // loading it again.
        EXPECT_EQ(text(), "ab¶cc¶d^e¶");
        EXPECT_EQ(alerts(), std::vector<int16_t>{MSG_NO_MEMORY});
    }
}

TEST_F(TextTest, UpAndDownKeepTheCursorsColumn) {
    std::string long_para = words(40, 3);
    load("^" + long_para + "¶");
    int16_t x0 = 0, y0 = 0;
    ASSERT_TRUE(point_of(first, 0, &x0, &y0));
    // Three Rights put the cursor at offset 3 before Down, so that the column to be kept is not
    // simply the line's start.
    keys({RIGHT, RIGHT, RIGHT, DOWN});
    int16_t x1 = 0, y1 = 0;
    ASSERT_TRUE(point_of(g_model.text_sel.block, g_model.text_sel.start, &x1, &y1));
    EXPECT_GT(y1, y0) << "one line down";
    // The line below belongs to the same paragraph, so moving down shows as a larger offset in the
    // same block.
    EXPECT_GT(g_model.text_sel.start, 3);
    keys({UP});
    // Getting exactly 3 back shows that Up aims at the column the cursor had before Down, not at
    // the place where Down happened to land.
    EXPECT_EQ(g_model.text_sel.start, 3) << "and back to the same spot";
    keys({UP});
    EXPECT_EQ(g_model.text_sel.start, 3) << "no line above the first";
}

TEST_F(TextTest, AnEmptyFrameClickedInTextModeGetsTextOfItsOwn) {
    load("ab¶");
    NEARPTR f = frame(600, 600, 1200, 600);
    frame_host(f)->kind = FK_EMPTY;
    page_add_frame(cur_page, f);
    ed_make_text_frame(f);
    // The record is looked up again after the call instead of keeping a pointer from before it.
    FRAMEREC *r = frame_host(f);
    // The field holds more than the kind, so it is masked before the comparison.
    EXPECT_EQ(r->kind & FK_KIND_MASK, FK_CAPTION);
    ASSERT_NE(r->text, 0);
    // One byte, the end code alone, is the smallest text a block can hold: an empty paragraph in
    // which the cursor can stand.
    EXPECT_EQ(mem_h_size(r->text), 1);
    EXPECT_EQ(mem_h_addr(r->text)[0], TXT_PARA_END);
}
