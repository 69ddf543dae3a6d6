// The side bar's list: rows, separators and their enabled bits through the
// sort, the 128-row limit (also in table mode), generated tags, the slider
// and scrolling; the mode switch and the command lists it enables.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/frames.h"
#include "edit/side.h"
#include "edit/undo.h"
#include "model/ptag.h"
#include "model_fixture.h"

namespace {

// Gives each test an empty visible list, no host callbacks and a record of the menu commands
// switched on or off. The list, the host and the hook are globals, so SetUp replaces them after
// the base has set up the model, and TearDown removes the callbacks before the base clears up.
class Side : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        tag_list = &tag_lists[TAGLIST_BODY];
        side_host = SIDEHOST{};
        side_list = SIDELIST{};
        side_list.visible = SIDE_VISIBLE;
        enabled.clear();
        // The lambda captures nothing, so it cannot reach a fixture object; the map it writes to
        // has to be static and is emptied before each test.
        ed_menu_enable_hook = [](int16_t command, int16_t on) { enabled[command] = on; };
    }
    void TearDown() override {
        ed_menu_enable_hook = nullptr;
        side_host = SIDEHOST{};
        ModelTest::TearDown();
    }
    // Adds a tag to the body list, then changes flags and function key on a copy and stores that
    // back. The tags keep the order of these calls, which the rule names in table mode depend on.
    NEARPTR tag(const char *name, uint16_t flags = 0, uint8_t fkey = 0) {
        NEARPTR t = ptag_add_copy(tag_list->first, name);
        EXPECT_NE(t, 0);
        TAGREC *r = ptag_copy(t);
        r->flags = flags;
        r->fkey = fkey;
        ptag_store(t, r);
        return t;
    }
    // Reads only the rows in use, in the order they stand in the list.
    std::vector<std::string> names(void) {
        std::vector<std::string> v;
        for (int16_t i = 0; i < side_list.count; i++)
            v.emplace_back(side_list.names[i]);
        return v;
    }

  public:
    static std::map<int, int> enabled;
};
std::map<int, int> Side::enabled;

TEST_F(Side, SortingKeepsEachRowsEnabledBitWithTheRow) {
    side_clear_list();
    side_add_row("pear", 1);
    side_add_row("-----", 0);
    side_add_row("Apple", 2);
    side_add_row("fig", 3);
    // Before the sort the enabled bits are 1, 0, 1, 0, the dashed row being off from the start.
    // Afterwards they must be 0, 1, 0, 1. Every position changes, so a sort that moved the names
    // and left the bits behind would fail on each row.
    side_row_enable(3, 0); // fig cannot be chosen
    side_sort_rows(SIDE_TAGS);
    EXPECT_EQ(names(), (std::vector<std::string>{"-----", "Apple", "fig", "pear"}));
    const int on[4] = {0, 1, 0, 1};
    const uint16_t items[4] = {0, 2, 3, 1};
    for (int16_t i = 0; i < 4; i++) {
        EXPECT_EQ(side_row_enabled(i), on[i]) << names()[i];
        EXPECT_EQ(side_list.items[i], items[i]) << names()[i];
    }
}

TEST_F(Side, AListNeverTakesMoreThanItsRows) {
    side_clear_list();
    // Tries 148 rows on a list that holds 128. Counting from 1000 keeps the names equally long,
    // and the last row accepted is number 127, "row1127"; the later ones are dropped without
    // disturbing it.
    for (int i = 0; i < SIDE_ROWS + 20; i++)
        side_add_row(("row" + std::to_string(1000 + i)).c_str(), static_cast<uint16_t>(i + 1));
    EXPECT_EQ(side_list.count, SIDE_ROWS);
    EXPECT_STREQ(side_list.names[SIDE_ROWS - 1], "row1127");
    EXPECT_TRUE(side_row_enabled(SIDE_ROWS - 1));
    side_row_enable(SIDE_ROWS, 1); // past the bits: nothing happens
    EXPECT_EQ(side_list.count, SIDE_ROWS);
}

TEST_F(Side, TableModeKeepsItsElevenRowsInPlaceAndStopsAt128) {
    tag("Body Text");
    // The default tag has no rule flag, so it must appear neither among the sorted rows nor in the
    // rule numbering.
    tag_list->deflt = tag_list->first;
    // Rule tags in reverse order, more than fit behind the eleven rows.
    for (int i = 125; i >= 0; i--)
        tag(("RULE" + std::to_string(100 + i)).c_str(), 0x8000);
    // Eleven fixed rows leave room for 117 of the 126 rule tags. They are taken in style sheet
    // order, RULE225 down to RULE109, and sorted only afterwards, so RULE109 comes first and
    // RULE100 to RULE108 are left out of the list.
    side_build_list(SIDE_TABLE);
    ASSERT_EQ(side_list.count, SIDE_ROWS);
    // Without the message file the fixed rows are empty texts; they keep
    // their places all the same.
    for (int i = 0; i < SIDE_TABLE_FIXED; i++)
        EXPECT_EQ(side_list.items[i], 0) << i;
    // Starts at the second rule row, so the fixed rows are not compared. Strictly rising names
    // also rule out duplicates.
    for (int i = SIDE_TABLE_FIXED + 1; i < SIDE_ROWS; i++)
        EXPECT_LT(util_stricmp(side_list.names[i - 1], side_list.names[i]), 0) << i;
    EXPECT_STREQ(side_list.names[SIDE_TABLE_FIXED], "RULE109") << "the 117 rules taken were sorted";
    // The Custom Rules menu names the rule tags in the style sheet's order.
    EXPECT_STREQ(tbl_rule_tag_name(0), "RULE225");
    // The menu's numbering does not share the list's limit: all 126 rule tags can be reached as 0
    // to 125, and the next index gives null.
    EXPECT_STREQ(tbl_rule_tag_name(125), "RULE100");
    EXPECT_EQ(tbl_rule_tag_name(126), nullptr);
}

TEST_F(Side, GeneratedTagsAreListedOnlyWhenAsked) {
    tag("Body Text");
    tag("Z_HIDDEN");
    NEARPTR keyed = tag("Z_KEYED", 0, 3);
    for (NEARPTR t = tag_list->first; t; t = tagnode_host(t)->next)
        side_mark_generated_tag(t);
    // Marking sets the high half of the function key byte and keeps the key in the low half: 3
    // becomes 0xF3.
    EXPECT_EQ(tagrec_host(keyed)->fkey, 0xF3);
    side_build_list(SIDE_TAGS);
    EXPECT_EQ(names(), (std::vector<std::string>{"Body Text"}));
    // With no callback the list is built without generated tags. Both view flags are needed here,
    // one for each kind of tag being shown.
    side_host.view_flags = [] { return static_cast<uint16_t>(SIDE_VIEW_HIDDEN | SIDE_VIEW_GENERATED); };
    side_build_list(SIDE_TAGS);
    EXPECT_EQ(names(), (std::vector<std::string>{"Body Text", "Z_HIDDEN", "Z_KEYED"}));
}

TEST_F(Side, TheListHandsFilesAndTagsToTheListWindows) {
    tag("Body Text");
    // Static because the captureless callback writes to it, and therefore cleared by hand in case
    // the test runs more than once.
    static std::vector<int> kinds;
    kinds.clear();
    side_host.hand_list = [](int16_t kind, int16_t, const uint16_t *, const uint16_t *,
                             const char(*)[SIDE_NAME_BYTES]) { kinds.push_back(kind); };
    side_setup_list(SIDE_ATTRIBUTES);
    // Files and tags each pass through the one shared list on their way to the list windows, so
    // the requested rows have to be built last to be the ones that remain.
    EXPECT_EQ(kinds, (std::vector<int>{SIDE_FILES, SIDE_TAGS}));
    EXPECT_EQ(side_list.count, SIDE_ATTR_FIELDS) << "the text-attribute rows stay in the list";
}

TEST_F(Side, TheSliderFillsAShortListAndShrinksForALongOne) {
    struct S {
        int16_t count, top, height, offset;
    };
    // A box of 120 pixels, rows 10 high.
    const S cases[] = {{5, 0, 120, 0},   {12, 0, 120, 0}, {24, 0, 60, 0},
                       {24, 12, 60, 60}, {240, 0, 6, 0},  {240, 228, 6, 114}};
    for (const S &c : cases) {
        side_list.count = c.count;
        side_list.top = c.top;
        int16_t h = 0, off = 0;
        side_slider(120, 10, &h, &off);
        EXPECT_EQ(h, c.height) << c.count << " rows from " << c.top;
        EXPECT_EQ(off, c.offset) << c.count << " rows from " << c.top;
    }
}

TEST_F(Side, ScrollingStopsAtTheListsEnds) {
    side_clear_list();
    for (int i = 0; i < 15; i++)
        side_add_row("r", 0);
    // With 15 rows the top stops at 3, which keeps the last twelve in view. A repeated request
    // stays there, a negative one stops at 0, and a list shorter than the view cannot scroll at
    // all.
    EXPECT_EQ(side_scroll_to(6), 3) << "three rows remain below";
    EXPECT_EQ(side_scroll_to(6), 3);
    EXPECT_EQ(side_scroll_to(-10), 0);
    side_clear_list();
    side_add_row("only", 0);
    side_list.top = 0;
    EXPECT_EQ(side_scroll_to(6), 0);
}

TEST_F(Side, SwitchingToTheCurrentModeDoesNothingAndKeepsTheUndo) {
    ed_mode = EDITMODE_FRAME;
    undo_code = UNDO_FRAME_MOVE;
    EXPECT_EQ(side_set_mode(EDITMODE_FRAME, 1), 0);
    EXPECT_EQ(undo_code, UNDO_FRAME_MOVE);
    // This check must come before the lookups below, because reading a missing command with []
    // adds it to the map with the value 0.
    EXPECT_TRUE(enabled.empty());
    // A real change returns 1, drops the pending undo and updates both mode variables, which have
    // to agree.
    EXPECT_EQ(side_set_mode(EDITMODE_TABLE, 0), 1);
    EXPECT_EQ(undo_code, 0);
    EXPECT_EQ(ed_mode, EDITMODE_TABLE);
    EXPECT_EQ(g_model.edit_mode, EDITMODE_TABLE) << "one mode word";
    EXPECT_EQ(table_mode_flag, 1);
    EXPECT_EQ(enabled[171], 1);
    EXPECT_EQ(enabled[107], 0);
    EXPECT_EQ(enabled[135], 0);
    EXPECT_EQ(side_set_mode(EDITMODE_TEXT, 0), 1);
    EXPECT_EQ(table_mode_flag, 0);
    EXPECT_EQ(enabled[171], 0);
    // Without a text cursor the cursor's state greys the attribute commands
    // and Insert Special Item as well.
    EXPECT_EQ(enabled[135], 0);
    EXPECT_EQ(enabled[350], 0);
    EXPECT_EQ(enabled[113], 0) << "no text cursor yet";
    // The mode is global and Side's own SetUp does not reset it, so the test puts it back.
    ed_mode = EDITMODE_FRAME;
}

TEST_F(Side, ToolCodesAskForTheirModes) {
    static std::vector<int> asked;
    asked.clear();
    side_host.mode_request = [](int16_t mode) { asked.push_back(mode); };
    // Six codes lead to five requests, so not every tool asks for a mode. The callback only
    // records the request; changing the mode is left to whoever receives it.
    for (int16_t tool : {0, 2, 3, 4, 9, 10})
        ed_toolbar_tool(500, tool, 0, 0);
    EXPECT_EQ(asked, (std::vector<int>{3, 1, 2, 4, 3}));
    EXPECT_EQ(gobj_tool, 5) << "tool 9 takes the line";
}

} // namespace

namespace {

class SideStatus : public Side {};

TEST_F(SideStatus, OneParagraphShowsItsTagAndSeveralTheirCount) {
    NEARPTR body = tag("Body Text");
    MEMHANDLE a = block(Bytes{'a', 25}, body);
    MEMHANDLE b = block(Bytes{'b', 25}, body);
    ed_mode = EDITMODE_PARAGRAPH;
    static std::string shown;
    shown.clear();
    side_host.status_box = [](const char *text) { shown = text; };
    char text[SIDE_NAME_BYTES];
    int16_t code = 0;
    // The return value tells which output counts: 1 means the text holds the tag name, 0 means the
    // code says what to show. The code is -1 with nothing selected and 13 once two paragraphs are.
    EXPECT_EQ(side_status_text(text, sizeof text, &code), 0) << "nothing selected";
    EXPECT_EQ(code, -1);
    sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, a, 1);
    EXPECT_EQ(side_status_text(text, sizeof text, &code), 1);
    EXPECT_STREQ(text, "Body Text");
    // The same text has to arrive through the status box callback, which is how the host gets it.
    ed_status_update();
    EXPECT_EQ(shown, "Body Text");
    sel_add(0, EDITMODE_PARAGRAPH, 1, &g_model.sel_paras, b, 1);
    EXPECT_EQ(side_status_text(text, sizeof text, &code), 0);
    EXPECT_EQ(code, 13);
    // Selection and mode live in globals, so what the test set is undone here.
    sel_remove(0, 0, EDITMODE_PARAGRAPH, &g_model.sel_paras);
    ed_mode = EDITMODE_FRAME;
}

} // namespace

namespace {

// One log for all callbacks, so that a test can check the order of calls as well as their
// arguments.
std::vector<std::string> g_calls;

class SideClip : public Side {
  protected:
    void SetUp() override {
        // Has to run first: it replaces the whole host record and would wipe out callbacks
        // installed before it.
        Side::SetUp();
        g_calls.clear();
        side_host.frames_clip = [](int op, int link, int kind) {
            g_calls.push_back("frames " + std::to_string(op) + " " + std::to_string(link) + " " +
                              std::to_string(kind));
            return 1;
        };
        side_host.tags_clip = [](int op) {
            g_calls.push_back("tags " + std::to_string(op));
            return 1;
        };
        side_host.text_clip = [](int op) {
            g_calls.push_back("text " + std::to_string(op));
            return 1;
        };
        side_host.table_clip = [](int op) {
            g_calls.push_back("table " + std::to_string(op));
            return 1;
        };
        side_host.drop_copies = [] { g_calls.push_back("drop"); };
        side_host.table_command = [](int16_t index) {
            g_calls.push_back("command " + std::to_string(index));
            return 1;
        };
        side_host.table_rule = [](const char *name) {
            g_calls.push_back(std::string("rule ") + name);
            return 1;
        };
        side_host.attach_file = [](NEARPTR entry) {
            g_calls.push_back("attach " + std::to_string(entry));
            return 1;
        };
    }
    void TearDown() override {
        ed_mode = EDITMODE_FRAME;
        Side::TearDown();
    }
};

TEST_F(SideClip, CutCopyAndPasteGoToTheModesOperation) {
    struct C {
        int16_t mode, op;
        uint16_t paste_kind;
        const char *calls;
    };
    // Nothing is on the clipboard; graphic mode without selected objects
    // works on frames.
    const C cases[] = {
        {EDITMODE_FRAME, 1, 0, "drop|frames 1 0 0|"},
        {EDITMODE_GRAPHIC, 0, 0, "drop|frames 0 0 0|"},
        {EDITMODE_PARAGRAPH, 1, 0, "drop|tags 1|"},
        {EDITMODE_TEXT, 0, 0, "drop|text 0|"},
        {EDITMODE_TABLE, 1, 0, "drop|table 1|"},
        {EDITMODE_GRAPHIC, 2, 0, "frames 2 0 0|"},
        {EDITMODE_FRAME, 2, 3, "text 2|"},
        {EDITMODE_FRAME, 2, 11, "tags 2|"},
        {EDITMODE_TEXT, 2, 12, "table 2|"},
        {EDITMODE_TEXT, 2, 7, "frames 2 0 7|"},
    };
    for (const C &c : cases) {
        g_calls.clear();
        ed_mode = c.mode;
        clip_edit_by_mode(c.op, 0, c.paste_kind);
        std::string got;
        for (const std::string &s : g_calls)
            got += s + "|";
        EXPECT_EQ(got, c.calls) << "mode " << c.mode << " op " << c.op << " kind " << c.paste_kind;
        EXPECT_EQ(side_clip_result, 1);
    }
}

TEST_F(SideClip, RowsApplyByModeAndTableRowsSplitIntoCommandsAndRules) {
    side_clear_list();
    // The seven command rows take indexes 0 to 6, so the rules begin at 7 and index 9 is Z_BOX. A
    // command is passed on by its index, a rule by its name.
    for (int i = 0; i < 7; i++)
        side_add_row(("cmd" + std::to_string(i)).c_str(), 0);
    for (const char *r : {"Z_NONE", "Z_GRID", "Z_BOX", "Z_THICK"})
        side_add_row(r, 0);
    int16_t a = 0, b = 0;
    EXPECT_EQ(side_apply_item(EDITMODE_TABLE, 2, 2, 0, &a, &b), 1);
    EXPECT_EQ(side_apply_item(EDITMODE_TABLE, 9, 9, 0, &a, &b), 1);
    EXPECT_EQ(side_apply_item(EDITMODE_TABLE, 40, 0, 0, &a, &b), 1) << "past the list: nothing";
    // The entry 0x1234 is logged in decimal as 4660. Graphic mode attaches the file too, which
    // gives the second such line in the log, yet its call returns 0 where frame mode returns 1.
    EXPECT_EQ(side_apply_item(EDITMODE_FRAME, 0, 0, 0x1234, &a, &b), 1);
    EXPECT_EQ(side_apply_item(EDITMODE_GRAPHIC, 0, 0, 0x1234, &a, &b), 0);
    EXPECT_EQ(side_apply_item(EDITMODE_TEXT, 10, 10, 0, &a, &b), 1) << "the separator row";
    std::string got;
    for (const std::string &s : g_calls)
        got += s + "|";
    // Four entries for six calls: the row past the list and row 10 in text mode report 1 without
    // reaching a callback.
    EXPECT_EQ(got, "command 2|rule Z_BOX|attach 4660|attach 4660|");
}

} // namespace
