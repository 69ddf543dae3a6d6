// Set Preferences run headless: what each choice stores, its picture
// against a reviewed golden; the menu item sets and the point-size list.
#include <fstream>
#include <string>
#include <vector>

#include "docfiles/widtable.h"
#include "edit/propforms.h"
#include "edit/propprefs.h"
#include "form_fixture.h"
#include "widgen.h"

namespace {

// Tests here put known values into global preference state, play scripted keys into the headless
// form, and check which globals changed. The fixture starts from cleared globals, because these
// outlive a single test. The menu and point-size tests call their functions directly and need no
// form, except the last, which borrows the fixture's temporary directory to load font tables from
// drive D.
class Preferences : public TreeForm {
  protected:
    void SetUp() override {
        TreeForm::SetUp();
        prop_req = PROPREQ{};
        prop_pref_host = PREFHOST{};
        prop_menu_tree = nullptr;
        prop_prefs = PREFSET{};
        prop_prefs.app_options = 0x0040; // the full menus
    }
    // Queues the keys first, since prop_preferences runs the form to its end before returning.
    // Scripts therefore finish with RETURN, which gives 1, or ESCAPE, which gives 0.
    int16_t run(const std::string &script) {
        win_input_script_text(script.c_str());
        return prop_preferences();
    }
};

// Four backspaces from the end clear a field of up to four characters. The stored values have
// fewer digits, so the form must tolerate backspaces in an empty field.
std::string retype(const char *text) {
    std::string s = "key END\n";
    for (int i = 0; i < 4; i++)
        s += "key BACK\n";
    return s + "char \"" + text + "\"\n";
}

TEST_F(Preferences, OkStoresEachChoice) {
    prop_prefs.edit_settings = 0x0080; // spacing fixed, generated tags hidden
    prop_prefs.size_pref = 254;
    prop_prefs.table_pref = 20;
    prop_prefs.style_value = 45;
    // Static, so the lambda can write it without a capture; -1 shows that the callback never ran.
    static int display = -1;
    prop_pref_host.display_changed = [](int on) { display = on; };
    // Generated tags shown, the standard menus, backups kept, printer fonts
    // shown, extended filters with scaled spacing, and a limit of 300.
    std::string s = "shot " + dir_ +
                    "/prefs.png\nkey G alt\nkey DOWN\nkey M alt\nkey DOWN\n"
                    "key B alt\nkey UP\nkey P alt\nkey DOWN\nkey T alt\nkey DOWN\nkey T alt\nkey DOWN\nkey T "
                    "alt\nkey DOWN\n"
                    "key C alt\n" +
                    retype("300") + "key RETURN\n";
    // The shot is the script's first step, so the golden shows the form as opened on the values
    // above, before the keys change anything.
    ASSERT_EQ(run(s), 1);
    expect_golden("prefs");
    // The old 0x0080 must be gone: the choices replace it instead of being added to it.
    EXPECT_EQ(prop_prefs.edit_settings, 0x1000 | 0x0200);
    EXPECT_EQ(prop_prefs.app_options, 0x0020 | 0x1000);
    EXPECT_EQ(prop_prefs.print_options, 0x04);
    EXPECT_EQ(prop_prefs.size_pref, 254);
    EXPECT_EQ(prop_prefs.table_pref, 18); // 20 showed the item of 18
    // Cutting 300 down to a byte would have left 44.
    EXPECT_EQ(prop_prefs.style_value, 255) << "past a byte stays at 255";
    EXPECT_EQ(display, 1);
    EXPECT_EQ(prop_pref_req.tools, 1);
    EXPECT_EQ(prop_pref_req.style_changed, 1);
    EXPECT_EQ(prop_req.reformat, 1);
}

TEST_F(Preferences, CancelKeepsTheSettings) {
    prop_prefs.edit_settings = 0x0600;
    prop_prefs.style_value = 7;
    // Several choices and the number are changed before ESCAPE, so this fails if the form writes
    // to the settings before OK.
    ASSERT_EQ(run("key G alt\nkey UP\nkey M alt\nkey DOWN\nkey C alt\n" + retype("12") + "key ESCAPE\n"), 0);
    EXPECT_EQ(prop_prefs.edit_settings, 0x0600);
    EXPECT_EQ(prop_prefs.app_options, 0x0040);
    EXPECT_EQ(prop_prefs.style_value, 7);
    EXPECT_EQ(prop_req.reformat, 0);
}

TEST_F(Preferences, StoredValuesOpenOnTheirItems) {
    // OK without a change stores what the items shown stand for.
    struct Case {
        // Pairs of the value stored before and the value after OK. A value without an item of its
        // own moves to one that has: size 7 becomes 6, size 12 becomes 254, table 9 becomes 0.
        uint16_t size, size_after;
        uint8_t table, table_after;
        uint16_t menus, menus_after;
    } cases[] = {
        {254, 254, 254, 254, 0x0040, 0x0040}, {7, 6, 20, 18, 0x0020, 0x0020},
        {0, 0, 0, 0, 0x0000, 0x0000},         {12, 254, 255, 254, 0x0060, 0x0040}, // both set bits: set 0
        {2, 2, 9, 0, 0x0040, 0x0040},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.table));
        prop_prefs.size_pref = c.size;
        prop_prefs.table_pref = c.table;
        prop_prefs.app_options = c.menus;
        ASSERT_EQ(run("key RETURN\n"), 1);
        EXPECT_EQ(prop_prefs.size_pref, c.size_after);
        EXPECT_EQ(prop_prefs.table_pref, c.table_after);
        EXPECT_EQ(prop_prefs.app_options, c.menus_after);
        // SetUp does not clear prop_pref_req, so after a test that left 1 here the form itself has
        // to bring it back to 0.
        EXPECT_EQ(prop_pref_req.style_changed, 0);
    }
}

TEST(MenuItemSets, HiddenItemsLeaveTheirParentAndComeBack) {
    // A menu of four items, ten pixels high each.
    OBJECT tree[5] = {};
    // The links follow the AES object tree: the root names its first and last child, siblings
    // chain through ob_next, and the last child points back to the root, 0.
    tree[0] = OBJECT{-1, 1, 4, 0, 0, 0, 0, 0, 0, 40, 40};
    for (int16_t i = 1; i <= 4; i++)
        tree[i] = OBJECT{static_cast<int16_t>(i == 4 ? 0 : i + 1), -1, -1, 0, 0, 0, 0, 0,
                         static_cast<int16_t>((i - 1) * 10),       40, 10};
    // Item numbers to hide, ended by 0: set 0 hides nothing, set 1 hides items 2 and 4, set 2
    // hides item 1.
    const uint8_t full[] = {0}, standard[] = {2, 4, 0}, shortest[] = {1, 0};
    // The global lists will point at arrays local to this test, so the delivered pointers are kept
    // and put back at the end.
    const uint8_t *delivered[3] = {prop_menu_lists[0], prop_menu_lists[1], prop_menu_lists[2]};
    prop_menu_tree = tree;
    prop_menu_lists[0] = full;
    prop_menu_lists[1] = standard;
    prop_menu_lists[2] = shortest;
    // Packs item and position into one number: 310 is item 3 at y 10. The walk ends at the link
    // back to the root.
    auto chain = [&] {
        std::vector<int> v;
        for (int16_t c = tree[0].ob_head; c > 0; c = tree[c].ob_next)
            v.push_back(c * 100 + tree[c].ob_y);
        return v;
    };
    // Arguments are the set in force and the set wanted; the answer is the set now in force. With
    // item 2 gone, item 3 moves up from y 20 to 10.
    EXPECT_EQ(prop_pref_menu_set(0, 1), 1);
    EXPECT_EQ(chain(), (std::vector<int>{100, 310}));
    EXPECT_EQ(tree[0].ob_tail, 3);
    EXPECT_EQ(tree[0].ob_height, 20);
    // One call brings back 2 and 4 and removes 1. Item 3 stays at y 10, as one item still precedes
    // it.
    EXPECT_EQ(prop_pref_menu_set(1, 2), 2);
    EXPECT_EQ(chain(), (std::vector<int>{200, 310, 420}));
    EXPECT_EQ(tree[0].ob_tail, 4);
    EXPECT_EQ(tree[0].ob_height, 30);
    EXPECT_EQ(prop_pref_menu_set(2, 2), 2); // the same set changes nothing
    EXPECT_EQ(prop_pref_menu_set(2, 0), 0);
    EXPECT_EQ(chain(), (std::vector<int>{100, 210, 320, 430}));
    EXPECT_EQ(tree[0].ob_height, 40);
    prop_menu_tree = nullptr;
    for (int i = 0; i < 3; i++)
        prop_menu_lists[i] = delivered[i];
}

TEST(PointSizeList, SizesGoInOrder) {
    struct Case {
        const char *what;
        // One answer for each add, then the resulting list. A duplicate or a zero answers 1
        // although nothing is added.
        std::vector<int> adds, answers, list;
    } cases[] = {
        {"equal sizes once", {12, 10, 12, 24}, {1, 1, 1, 1}, {10, 12, 24}},
        {"descending", {30, 20, 10}, {1, 1, 1}, {10, 20, 30}},
        {"zero is no size", {0, 14, 0}, {1, 1, 1}, {14}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prop_sizes = PROPSIZES{};
        std::vector<int> answers, list;
        for (int s : c.adds)
            answers.push_back(prop_size_list_add(static_cast<uint8_t>(s)));
        for (int i = 0; i < prop_sizes.count; i++)
            list.push_back(prop_sizes.size[i]);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(list, c.list);
    }
}

TEST(PointSizeList, AFullListTakesNoLargerSize) {
    prop_sizes = PROPSIZES{};
    // Even sizes from 2 to 128 make exactly 64 entries, which fills the list.
    for (int s = 2; s <= 128; s += 2)
        ASSERT_EQ(prop_size_list_add(static_cast<uint8_t>(s)), 1);
    EXPECT_EQ(prop_sizes.count, 64);
    EXPECT_EQ(prop_size_list_add(200), 0);
    EXPECT_EQ(prop_size_list_add(128), 1) << "already there";
    EXPECT_EQ(prop_size_list_add(0), 1);
    EXPECT_EQ(prop_sizes.size[63], 128);
    // A smaller size still goes in; the largest falls off.
    EXPECT_EQ(prop_size_list_add(3), 1);
    // 3 goes between 2 and 4, the rest shift up one place, and 128 drops out, leaving 126 last.
    EXPECT_EQ(prop_sizes.size[1], 3);
    EXPECT_EQ(prop_sizes.size[63], 126);
    EXPECT_EQ(prop_sizes.count, 64);
}

// Keeps the sizes in the order given, so sorting and merging are left to the list builder.
widgen::Face face(uint16_t id, std::vector<uint8_t> points) {
    widgen::Face f;
    f.id = id;
    f.name = "Face " + std::to_string(id);
    for (uint8_t p : points) {
        widgen::Size size;
        size.points = p;
        widgen::Style style;
        style.code = 1;
        size.styles.push_back(style);
        f.sizes.push_back(size);
    }
    return f;
}

TEST_F(Preferences, TheSizeListIsBuiltFromEveryFace) {
    auto put = [&](const char *name, const std::vector<widgen::Face> &faces) {
        std::vector<uint8_t> bytes = widgen::current("Test printer", faces);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // wid_load reads it.
        std::ofstream(dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // Size 10 occurs in two faces and 18 comes before 10, so the expected list needs both merging
    // and sorting.
    put("ONE.WID", {face(2, {12, 10}), face(3, {18, 10, 24}), face(4, {255})});
    put("TWO.WID", {face(7, {14})});
    // The loaded table is freed before the path changes, here and again before the second file.
    wid_free(0);
    strcpy(wid_path, "D:\\ONE.WID");
    ASSERT_GT(wid_load(), 0u);
    prop_size_list_build();
    EXPECT_EQ(std::vector<uint8_t>(prop_sizes.size, prop_sizes.size + prop_sizes.count),
              (std::vector<uint8_t>{10, 12, 18, 24, 255}));
    EXPECT_EQ(prop_sizes.faces, 3);
    EXPECT_EQ(prop_sizes.rebuild, 0);
    // Another table is built afresh; the same one is left as it is.
    prop_sizes.size[0] = 9;
    prop_size_list_build();
    EXPECT_EQ(prop_sizes.size[0], 9);
    wid_free(0);
    strcpy(wid_path, "D:\\TWO.WID");
    ASSERT_GT(wid_load(), 0u);
    prop_size_list_build();
    EXPECT_EQ(std::vector<uint8_t>(prop_sizes.size, prop_sizes.size + prop_sizes.count),
              (std::vector<uint8_t>{14}));
    wid_free(0);
}

} // namespace
