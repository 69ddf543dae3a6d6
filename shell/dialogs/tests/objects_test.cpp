// Routines on the current tree: popup lists, choices, selection, enabling,
// the edit field; and the program's own trees as the build makes them.
#include "dlg_fixture.h"

#include <cstring>
#include <string>

#include "dialogs/meas.h"
#include "lmwin_trees.h"

namespace {

// In the text of object 7 the part before the first '|' is what the popup shows, and the items
// follow it. A '|' starts an item that can be chosen, while the byte 0xFC in its place starts a
// disabled one, here "Line art". The tests use the object numbers directly, so a new object must
// not shift them.
const char *const kTree =
    "file MSG\n"
    "tree 0 D\n"
    "0 - box 0 0 30 12\n"
    "  1 - string 1 0 10 1 text=\"Choices\"\n"
    "  2 BOX box 1 1 20 2\n"
    "    3 A button 0 0 4 1 flags=selectable|radio text=\"A\"\n"
    "    4 B button 5 0 4 1 flags=selectable|radio text=\"B\"\n"
    "    5 C button 10 0 4 1 flags=selectable|radio text=\"C\"\n"
    "  6 LABEL string 1 4 6 1 text=\"Kind:\"\n"
    "  7 POP string 8 4 10 1 text=\" \\x17 -|Text|-|Picture\\xFCLine art\"\n"
    "  8 FIELD ftext 1 6 10 1 flags=editable tmplt=\"____\" valid=\"9999\" text=\"12\"\n"
    "  9 OK button 1 8 6 1 flags=selectable|default|exit text=\"OK\"\n"
    "tree 1 E\n"
    "0 - box 0 0 1 1\n";

// Answers a copy, so comparisons go by content and a later change of the object's text does not
// alter it.
std::string shown(int16_t obj) {
    return std::string(dlg_obj_text(obj));
}

int updates[32];
// Counts by object number; numbers outside the array are ignored.
void count_update(int16_t o) {
    if (o >= 0 && o < 32)
        updates[o]++;
}

} // namespace

class DlgObjects : public DlgTest {
  protected:
    void SetUp() override {
        DlgTest::SetUp();
        compile(std::string(kMenus) + kTree);
        ASSERT_EQ(dlg_resources_open("D:\\T.MSG"), 1);
        ASSERT_EQ(dlg_tree_load(0, 0, &dlg_tree), 1);
        memset(updates, 0, sizeof updates);
        // Installed after the tree is loaded and the counts are cleared, so a test sees only the
        // updates its own calls cause.
        dlg_obj_update_hook = count_update;
    }
    void TearDown() override {
        // The hook is a global that outlives the test, so it is taken out before the base class
        // closes the resources.
        dlg_obj_update_hook = nullptr;
        DlgTest::TearDown();
    }
};

TEST_F(DlgObjects, PopupTextAndItems) {
    // The shown text: the three characters 0x17, blank, '-'.
    EXPECT_EQ(shown(7), "\x17 -");
    // The description asks for 10 cells, but a popup is made as wide as its shown text: 3
    // characters of 8 pixels.
    EXPECT_EQ(dlg_tree[7].ob_width, 3 * 8);
    struct {
        int16_t item;
        const char *text;
        int disabled;
    } items[] = {{0, "Text", 0}, {1, "-", 0}, {2, "Picture", 0}, {3, "Line art", 1}};
    for (const auto &it : items) {
        int16_t len = 0;
        int off = -1;
        const char *p = dlg_popup_item(7, it.item, &len, &off);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p, static_cast<size_t>(len)), it.text);
        EXPECT_EQ(off, it.disabled) << it.item;
    }
    // Items count from 0, so 4 is the first one past the end. Both result pointers may be null.
    EXPECT_EQ(dlg_popup_item(7, 4, nullptr, nullptr), nullptr);
    dlg_popup_show_item(7, 2, 4);
    // The shown text keeps its three characters: after the blank and before the arrow there is
    // room only for the first letter of "Picture".
    EXPECT_EQ(shown(7), " P\x17") << "blanks, the item after one blank, the arrow last";
    EXPECT_EQ(dlg_get_choice(7, 4), 2);
    EXPECT_EQ(dlg_get_choice(7, 1), 1) << "never more than the count";
    dlg_popup_show_item(7, 4, 4);
    EXPECT_EQ(shown(7), "  \x17") << "an item past the count shows blanks";
    // Without the arrow its place is filled by a blank, and "12" is cut to its first character.
    // The switch is global and has to be set back for the checks that follow.
    dlg_popup_no_arrow = 1;
    dlg_popup_show_value(7, 1, 4, "12");
    EXPECT_EQ(shown(7), " 1 ");
    dlg_popup_no_arrow = 0;
    // The list for the combo box: separator lines and disabled items.
    dlg_set_choice(7, 2, 4);
    // The checked mark follows the current choice, item 2. The '-' item is reported as not
    // disabled by dlg_popup_item, but here it becomes a separator that cannot be chosen.
    DLGPOPUPITEM list[DLG_POPUP_MAX];
    ASSERT_EQ(dlg_popup_build(7, list), 4);
    EXPECT_STREQ(list[2].text, "Picture");
    EXPECT_TRUE(list[2].checked && !list[0].checked);
    EXPECT_TRUE(list[1].separator && list[1].disabled);
    EXPECT_TRUE(list[3].disabled && !list[0].disabled);
}

TEST_F(DlgObjects, DisablingAndMarkingKeepTheShownText) {
    dlg_enable(7, 1, 1, 0);
    EXPECT_EQ(shown(7), "\x17 -") << "item 0's separator is the shown text's terminator";
    int off = 0;
    // Starts at item 1, because item 0 cannot be marked without overwriting the end of the shown
    // text.
    for (int16_t i = 1; i < 4; i++) {
        ASSERT_NE(dlg_popup_item(7, i, nullptr, &off), nullptr);
        EXPECT_EQ(off, 1) << i;
    }
    dlg_enable(7, 1, 0, 0);
    EXPECT_EQ(shown(7), "\x17 -");
    // Item 3 was disabled by the description itself; enabling the popup clears that mark too, and
    // it does not come back.
    dlg_popup_item(7, 3, nullptr, &off);
    EXPECT_EQ(off, 0) << "marked items can be chosen again";
    EXPECT_EQ(dlg_tree[7].ob_state & OBS_DISABLED, 0);
}

TEST_F(DlgObjects, RadioGroupsSelectionAndEnabling) {
    // Choices count from 0 within the group, so choice 1 of the group starting at object 3 is
    // object 4.
    dlg_set_choice(3, 1, 3);
    EXPECT_EQ(dlg_get_choice(3, 3), 1);
    EXPECT_EQ(dlg_tree[3].ob_state & OBS_SELECTED, 0);
    EXPECT_EQ(updates[3] + updates[4] + updates[5], 3) << "every control of the group is updated";
    dlg_select(4, 0);
    EXPECT_EQ(dlg_get_choice(3, 3), 3) << "none selected answers the count";
    // A two-object group as a flag word.
    struct {
        // With invert 0 the bit is set when the first object is not selected and cleared when it
        // is; invert 1 swaps the two. For example, 0x10 with the first object unselected gives
        // 0x11. The bit 0x10 lies outside the mask and must pass through unchanged.
        int selected, invert;
        uint16_t in, out;
    } flags[] = {{0, 0, 0x10, 0x11}, {1, 0, 0x11, 0x10}, {0, 1, 0x11, 0x10}, {1, 1, 0x10, 0x11}};
    for (const auto &f : flags) {
        dlg_select(3, f.selected);
        EXPECT_EQ(dlg_flag_from_selected(3, f.in, 0x01, f.invert), f.out);
    }
    // A third argument of 1 disables and 0 enables. Object 5 is looked at because it is the last
    // of the three, which shows that the count is carried to its end.
    dlg_enable(3, 3, 1, 0);
    EXPECT_TRUE(dlg_tree[5].ob_state & OBS_DISABLED);
    dlg_enable(3, 3, 0, 1);
    EXPECT_FALSE(dlg_tree[5].ob_state & OBS_DISABLED);
    EXPECT_TRUE(dlg_tree[5].ob_flags & OBF_EXIT) << "radio buttons enabled with the keep-exit flag exit";
    // The answer tells whether anything changed: the same call made again finds the bit already
    // set and answers 0.
    EXPECT_EQ(dlg_obj_change_bits(1, 9, OBS_CHECKED, 1), 1);
    EXPECT_EQ(dlg_obj_change_bits(1, 9, OBS_CHECKED, 1), 0);
}

TEST_F(DlgObjects, EditField) {
    dlg_edit_object = 9;
    EXPECT_EQ(dlg_edit_field(nullptr), nullptr) << "a button is no edit field";
    dlg_edit_object = 8;
    dlg_edit_index = 1;
    // The field has four placeholders, so te_txtlen leaves room for four characters. Inserting
    // "345" after the "1" of "12" takes 3 and 4 and drops the 5; the old "2" behind the cursor is
    // kept.
    dlg_edit_insert("345");
    int16_t len = 0;
    EXPECT_STREQ(dlg_edit_field(&len), "1342") << "inserted at the cursor, up to te_txtlen";
    EXPECT_EQ(len, 4);
    // A disabled field counts as no edit field, even though dlg_edit_object still names it.
    dlg_tree[8].ob_state |= OBS_DISABLED;
    EXPECT_EQ(dlg_edit_field(&len), nullptr);
    dlg_edit_object = -1;
}

// Built on the plain fixture, since it opens the program's own files instead of a compiled
// description.
TEST_F(DlgTest, ProgramTreesAsBuilt) {
    ASSERT_EQ(dlg_resources_open("P:\\LMWIN.MSG"), 1);
    EXPECT_EQ(alert_rec_count(), 0);
    // The menu tree: object 151 shows message 1189.
    dlg_tree = reinterpret_cast<OBJECT *>(g_dlg_rsc.cache + g_dlg_rsc.slot[0].obj_lo);
    EXPECT_STREQ(dlg_obj_text(MENUBAR_EQUATIONS), msg_text(1189));
    // The side-bar panel: page field of five characters, tools as high as
    // their icons, the list's rows inside the list box.
    OBJECT *side = reinterpret_cast<OBJECT *>(g_dlg_rsc.cache + g_dlg_rsc.slot[1].obj_lo);
    // The dlg_obj_ routines work on the current tree, so it has to be switched before the side
    // bar's objects are read. The menu trees are already in the cache once the files are open.
    dlg_tree = side;
    EXPECT_EQ(dlg_obj_tedinfo(SIDEBAR_PAGE)->te_txtlen, 5);
    EXPECT_STREQ(dlg_obj_text(SIDEBAR_PAGE_OF), "Page");
    EXPECT_EQ(side[SIDEBAR_TOOL1].ob_height, 20);
    EXPECT_EQ(side[SIDEBAR_TOOL3].ob_y, side[SIDEBAR_TOOL1].ob_y + 20);
    EXPECT_EQ(SIDEBAR_LIST + 1, SIDEBAR_SLIDER);
    EXPECT_EQ(SIDEBAR_ROWS + 1, SIDEBAR_ROW1);
    // Positions are relative to the parent, so the bottom of the last row is compared with the
    // box's height alone: the rows must fill it exactly.
    EXPECT_EQ(side[SIDEBAR_ROW12].ob_y + side[SIDEBAR_ROW12].ob_height, side[SIDEBAR_ROWS].ob_height);
    // Every dialog tree loads, and measurement fields point at their unit
    // template.
    for (int16_t n = 0; n < g_dlg_rsc.trees; n++) {
        // The trees share a few slots and push each other out, so a pointer is good only until
        // later loads reuse its slot. That is why the spacing tree is loaded again after the loop.
        OBJECT *t = nullptr;
        ASSERT_GE(dlg_tree_load(0, n, &t), 0) << "tree " << n;
    }
    ASSERT_GE(dlg_tree_load(0, TREE_PARA_SPACING, &dlg_tree), 0);
    TEDINFO *ted = dlg_obj_tedinfo(PARA_SPACING_FIELD38);
    ASSERT_NE(ted, nullptr);
    EXPECT_STREQ(static_cast<char *>(dlg_far(ted->te_ptmplt)), g_meas_template[0]);
    EXPECT_STREQ(dlg_obj_text(PARA_SPACING_UNIT39), "inches");
    // The count runs from the set-up, so this covers opening the files and loading every dialog
    // tree.
    EXPECT_EQ(alert_rec_count(), 0);
}
