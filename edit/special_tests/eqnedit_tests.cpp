// Equation editing: the source of the equation at the cursor in a frame of
// its own with the rebuilt item below it, typing in the source, and the
// item stored back; starting without the working blocks takes every step
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/eqnedit.h"
#include "edit/special.h"
#include "model/page.h"
#include "text_fixture.h"

namespace {

const Key DEL = key(0x5300);

// The length L counts the type byte, the two bytes of the text length, the 19 zeros and the
// source, which is source.size() + 22. It leaves out the leading 26, its own two bytes and the
// closing 27. For "x over y", 8 characters, L is 30 and the whole item is 34 bytes.
std::string eqn_item(const std::string &source) {
    std::string r = "\x1a";
    const size_t L = source.size() + 22;
    r += static_cast<char>(L & 0xFF);
    r += static_cast<char>(L >> 8);
    r += '\x06';
    r += static_cast<char>(source.size() & 0xFF);
    r += static_cast<char>(source.size() >> 8);
    r += std::string(19, '\0');
    r += source;
    r += '\x1b';
    return r;
}

// A null handle or address gives an empty string, so a missing block fails a comparison instead of
// crashing the test.
std::string bytes_of(MEMHANDLE b) {
    const uint8_t *p = b ? mem_h_addr(b) : nullptr;
    return p ? std::string(reinterpret_cast<const char *>(p), mem_h_size(b)) : std::string();
}

int frames_on_page(void) {
    int n = 0;
    // The bound of 100 ends the walk even if the chain of frames loops back on itself.
    for (NEARPTR f = page_first_frame(cur_page); f && n < 100; f = frame_host(f)->next)
        n++;
    return n;
}

// The hooks below are lambdas without captures, so the list they write to has to be a global;
// SetUp empties it for each test.
std::vector<std::string> g_calls;

class EqnEdit : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        g_calls.clear();
        eqn_edit = EQNEDIT{};
        eqn_host = EQNHOST{};
        eqn_host.timer = [](int on) { g_calls.push_back(on ? "timer on" : "timer off"); };
        eqn_host.menus = [](int editing) { g_calls.push_back(editing ? "menus off" : "menus on"); };
        eqn_host.view_enter = [] { g_calls.push_back("view saved"); };
        eqn_host.view_leave = [] { g_calls.push_back("view restored"); };
    }
    void TearDown() override {
        // A test may end, or stop at a failed ASSERT, while still editing. Leaving comes first,
        // while the hooks and the loaded text it works on are still there.
        if (eqn_edit.active)
            spec_eqn_edit_toggle();
        eqn_fault_countdown = -1;
        eqn_host = EQNHOST{};
        TextTest::TearDown();
    }
    // A paragraph with an equation of the source at the cursor.
    void load_equation(const std::string &source) {
        load("ab^cd¶");
        const std::string r = eqn_item(source);
        // The item goes straight into the block at offset 2, where the cursor stands, so the
        // cursor is left in front of it. A failed ASSERT here returns only from this helper, not
        // from the test that called it.
        ASSERT_EQ(mem_h_insert(first, 2, reinterpret_cast<const uint8_t *>(r.data()),
                               static_cast<uint16_t>(r.size())),
                  1);
    }
};

TEST_F(EqnEdit, TheSourceIsEditedAboveItsRebuiltItemAndStoredBack) {
    load_equation("x over y");
    const int frames = frames_on_page();
    spec_eqn_edit_toggle();
    ASSERT_TRUE(ed_equation_editing);
    EXPECT_EQ(frames_on_page(), frames + 1) << "the editing frame";
    EXPECT_EQ(bytes_of(eqn_edit.text_block), std::string("x over y\x19"));
    EXPECT_EQ(bytes_of(eqn_edit.item_block), eqn_item("x over y") + "\x19");
    EXPECT_EQ(mem_h_next(eqn_edit.text_block), eqn_edit.item_block);
    EXPECT_EQ(g_model.text_sel.frame, eqn_edit.frame);
    EXPECT_EQ(g_model.text_sel.block, eqn_edit.text_block);
    EXPECT_EQ(g_model.text_sel.start, 0);
    // The cursor starts at offset 0, so the typed characters land in front of the old source.
    keys(typed("1+"));
    EXPECT_EQ(bytes_of(eqn_edit.text_block), std::string("1+x over y\x19"));
    EXPECT_NE(eqn_changes, 0) << "the timer rebuilds the preview";
    // Storing by hand stands in for the timer: it rebuilds the item from the 10 characters now in
    // the source, so L becomes 32, and sets the count of changes back to zero.
    ASSERT_EQ(spec_eqn_store(), 1);
    EXPECT_EQ(bytes_of(eqn_edit.item_block), eqn_item("1+x over y") + "\x19");
    EXPECT_EQ(eqn_changes, 0);
    spec_eqn_edit_toggle();
    EXPECT_FALSE(ed_equation_editing);
    EXPECT_EQ(frames_on_page(), frames);
    EXPECT_EQ(bytes_of(first), "ab" + eqn_item("1+x over y") + "cd\x19");
    EXPECT_EQ(g_model.text_sel.block, first);
    EXPECT_EQ(g_model.text_sel.start, 2);
    // Three calls belong to entering and three to leaving; the store in between adds none.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"timer on", "menus off", "view saved", "timer off",
                                                 "menus on", "view restored"}));
}

TEST_F(EqnEdit, LeavingWithoutAChangeKeepsTheTextByteForByte) {
    load_equation("sqrt x");
    const std::string before = bytes_of(first);
    spec_eqn_edit_toggle();
    spec_eqn_edit_toggle();
    EXPECT_EQ(bytes_of(first), before);
}

TEST_F(EqnEdit, ClearingTheWholeSourceRemovesTheEquation) {
    load_equation("pi");
    spec_eqn_edit_toggle();
    // Each key deletes the character after the cursor, first p, then i. Only the closing 0x19 is
    // left, and leaving with such a source removes the item instead of storing an empty one.
    keys({DEL});
    keys({DEL});
    EXPECT_EQ(bytes_of(eqn_edit.text_block), std::string("\x19"));
    spec_eqn_edit_toggle();
    EXPECT_EQ(bytes_of(first), "abcd\x19");
}

TEST_F(EqnEdit, ANewEquationGoesInAtTheCursor) {
    load("ab^cd¶");
    // There is no item at offset 2, so editing opens on an empty source and the item is first
    // written to the paragraph on leaving.
    spec_eqn_edit_toggle();
    EXPECT_EQ(bytes_of(eqn_edit.text_block), std::string("\x19"));
    keys(typed("a sup 2"));
    spec_eqn_edit_toggle();
    EXPECT_EQ(bytes_of(first), "ab" + eqn_item("a sup 2") + "cd\x19");
}

TEST_F(EqnEdit, TheSamePlaceKeepsTheCursorInTheSourceAnotherStartsAtItsStart) {
    load_equation("alpha beta");
    spec_eqn_edit_toggle();
    // Offset 6 is the b of "beta". It has to survive leaving and entering again at the same item.
    g_model.text_sel.start = g_model.text_sel.end = 6;
    spec_eqn_edit_toggle();
    spec_eqn_edit_toggle();
    EXPECT_EQ(g_model.text_sel.start, 6) << "the same equation";
    spec_eqn_edit_toggle();
    // Offset 1 is in front of the plain letter b, so this start is at a different place and the
    // remembered 6 must not be used. The test ends while editing, and TearDown leaves the mode.
    g_model.text_sel.start = g_model.text_sel.end = 1;
    spec_eqn_edit_toggle();
    EXPECT_EQ(g_model.text_sel.start, 0) << "another place";
}

TEST_F(EqnEdit, WithoutItsBlocksEditingTakesEveryStepBack) {
    // Each countdown from 0 to 2 makes the start fail at some point, and the paragraph is loaded
    // afresh each time.
    for (int fail = 0; fail < 3; fail++) {
        load_equation("x");
        g_calls.clear();
        const std::string before = bytes_of(first);
        const int frames = frames_on_page();
        const TEXTSEL sel = g_model.text_sel;
        eqn_fault_countdown = fail;
        spec_eqn_edit_toggle();
        eqn_fault_countdown = -1;
        EXPECT_FALSE(ed_equation_editing) << fail;
        EXPECT_FALSE(eqn_edit.active) << fail;
        EXPECT_EQ(frames_on_page(), frames) << fail;
        EXPECT_EQ(bytes_of(first), before) << fail;
        EXPECT_EQ(g_model.text_sel.block, sel.block) << fail;
        EXPECT_EQ(g_model.text_sel.frame, sel.frame) << fail;
        ASSERT_FALSE(g_calls.empty());
        // The last call must switch the timer off again, and the view must not have been saved at
        // all, since a failed start has no view to restore.
        EXPECT_EQ(g_calls.back(), "timer off") << fail;
        for (const std::string &c : g_calls)
            EXPECT_NE(c, "view saved") << fail;
    }
}

TEST_F(EqnEdit, AnEquationWhoseLengthRunsPastItsItemIsLeftAlone) {
    load("ab^cd¶");
    std::string r = eqn_item("xy");
    // Byte 4 is the low byte of the text length, after the 26, the two bytes of L and the type. L
    // is 24 here, which leaves room for 2 characters, so a length of 9 would reach past the
    // closing 27.
    r[4] = 9; // a text length beyond L - 22
    ASSERT_EQ(
        mem_h_insert(first, 2, reinterpret_cast<const uint8_t *>(r.data()), static_cast<uint16_t>(r.size())),
        1);
    EXPECT_EQ(spec_eqn_text_at(first, 2, 0, nullptr, 0), 0);
}

} // namespace
