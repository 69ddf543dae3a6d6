// The side bar's lists in the window library: what the program hands over
// is kept row by row, the Tag List window offers the rows that can be
// chosen, and a double click on a name reaches the main window as the
// list's command with the row's item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lmwinlib/input.h"
#include "lmwinlib/lists.h"
#include "lmwinlib/lmwinlib.h"
#include "win/dialog.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Commands the window procedure caught, in order of arrival, one long apiece: the item in the low
// word, the command id in the high word.
std::vector<LPARAM> g_commands;

LRESULT app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    // The command id arrives in the low word of `word`, the item in the low word of `lparam`; a
    // message noted here still goes on to the default handling below.
    if (message == WM_COMMAND && (LOWORD(word) == LMW_CMD_TAG_CHOSEN || LOWORD(word) == LMW_CMD_FILE_CHOSEN))
        g_commands.push_back(static_cast<LPARAM>(MAKELONG(LOWORD(lparam), LOWORD(word))));
    return lmw_default_message(hwnd, message, word, lparam);
}

class Lists : public ::testing::Test {
  protected:
    void SetUp() override {
        win_headless_reset();
        lmw_input_reset();
        g_commands.clear();
        // Static, so the buffer outlives this call and stays valid for the whole test, whether or
        // not the registration holds on to it.
        static char buffer[2048];
        ASSERT_EQ(lmw_app_register(nullptr, nullptr, buffer, "Lists", 1, app_proc), 1);
    }
    void TearDown() override {
        lmw_app_unregister(nullptr, 0);
        win_headless_reset();
    }
};

TEST_F(Lists, TheListsAreKeptRowByRowAndBoundedAt128) {
    std::vector<std::string> texts;
    std::vector<const char *> names;
    std::vector<uint16_t> items;
    // Twelve rows more than the 128 a list keeps; items run from 100, so row 5 must carry 105.
    for (int i = 0; i < 140; i++) {
        texts.push_back("name" + std::to_string(i));
        items.push_back(static_cast<uint16_t>(100 + i));
    }
    // Pointers are taken once the vector is full: a later push_back could move the strings and
    // leave earlier pointers dangling.
    for (const std::string &t : texts)
        names.push_back(t.c_str());
    // Nine words give 144 bits, enough for 140 rows; row r is bit r % 16 of word r / 16. 0xFFFE
    // clears bit 0 of word 0 (row 0), and 0x7FFF clears bit 15 of word 7 (row 7 x 16 + 15 = 127).
    uint16_t enabled[9] = {0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF, 0xFFFF};
    lmw_side_list(LMW_LIST_TAGS, 140, enabled, items.data(), names.data());
    EXPECT_EQ(lmw_side_list_count(LMW_LIST_TAGS), 128);
    EXPECT_STREQ(lmw_side_list_name(LMW_LIST_TAGS, 127), "name127");
    EXPECT_EQ(lmw_side_list_item(LMW_LIST_TAGS, 5), 105);
    EXPECT_EQ(lmw_side_list_enabled(LMW_LIST_TAGS, 0), 0);
    EXPECT_EQ(lmw_side_list_enabled(LMW_LIST_TAGS, 1), 1);
    EXPECT_EQ(lmw_side_list_enabled(LMW_LIST_TAGS, 127), 0);
    EXPECT_STREQ(lmw_side_list_name(LMW_LIST_TAGS, 128), "");
    EXPECT_EQ(lmw_side_list_count(LMW_LIST_FILES), 0) << "the file list is its own";
}

TEST_F(Lists, TheTagListWindowOffersTheNamesThatCanBeChosen) {
    const char *names[3] = {"-----", "Body Text", "Heading"};
    uint16_t items[3] = {0, 0x120, 0x140};
    // 0x0006 has bits 1 and 2 set, so the two names can be chosen and row 0, the separator,
    // cannot.
    uint16_t enabled[8] = {0x0006};
    lmw_side_list(LMW_LIST_TAGS, 3, enabled, items, names);
    EXPECT_EQ(lmw_tool_window_shown(LMW_TOOL_TAGS), 0);
    lmw_tool_window_toggle(LMW_TOOL_TAGS);
    EXPECT_EQ(lmw_tool_window_shown(LMW_TOOL_TAGS), 1);
    HWND window = lmw_tool_window_handle(LMW_TOOL_TAGS);
    ASSERT_TRUE(window);
    EXPECT_TRUE(IsWindowVisible(window));
    HWND box = win_find_control(window, 107);
    ASSERT_TRUE(box);
    ASSERT_EQ(SendMessage(box, LB_GETCOUNT, 0, 0), 2) << "the separator is not offered";
    char text[64] = {};
    // Row 1 of the box is row 2 of the list, as the separator took no place in the box.
    SendMessage(box, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Heading");
    // The list follows what the program hands over next.
    const char *more[1] = {"Caption"};
    uint16_t one[1] = {0x160};
    uint16_t on[8] = {1};
    lmw_side_list(LMW_LIST_TAGS, 1, on, one, more);
    EXPECT_EQ(SendMessage(box, LB_GETCOUNT, 0, 0), 1);
    // The three rows are put back so that box row 1 is Heading again.
    lmw_side_list(LMW_LIST_TAGS, 3, enabled, items, names);
    SendMessage(box, LB_SETCURSEL, 1, 0);
    // The double click is given as its notification, with 107 as the control's id; the pump then
    // delivers whatever was posted before the commands are counted.
    SendMessage(window, WM_COMMAND, 107, MAKELONG(0, LBN_DBLCLK));
    win_headless_pump();
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(HIWORD(g_commands[0]), LMW_CMD_TAG_CHOSEN);
    EXPECT_EQ(LOWORD(g_commands[0]), 0x140);
    lmw_tool_window_toggle(LMW_TOOL_TAGS);
    EXPECT_EQ(lmw_tool_window_shown(LMW_TOOL_TAGS), 0);
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(Lists, WhileAFormPicksNamesARowIsSelectedAndNothingApplied) {
    const char *names[3] = {"-----", "Body Text", "Heading"};
    uint16_t items[3] = {0, 0x120, 0x140};
    uint16_t enabled[8] = {0x0006};
    lmw_side_list(LMW_LIST_TAGS, 3, enabled, items, names);
    // Filled beforehand, so that an empty answer proves the buffer was written.
    char text[64] = "stale";
    lmw_side_list_selected(LMW_LIST_TAGS, text, sizeof text);
    EXPECT_STREQ(text, "") << "no window, no selection";
    lmw_tool_window_toggle(LMW_TOOL_TAGS);
    HWND window = lmw_tool_window_handle(LMW_TOOL_TAGS);
    ASSERT_TRUE(window);
    HWND box = win_find_control(window, 107);
    ASSERT_TRUE(box);
    lmw_side_list_selected(LMW_LIST_TAGS, text, sizeof text);
    EXPECT_STREQ(text, "") << "no row selected yet";

    lmw_side_list_pick(1);
    EXPECT_EQ(lmw_side_list_picking(), 1);
    SendMessage(box, LB_SETCURSEL, 1, 0);
    SendMessage(window, WM_COMMAND, 107, MAKELONG(0, LBN_DBLCLK));
    win_headless_pump();
    EXPECT_TRUE(g_commands.empty()) << "a name picked for a form is not applied";
    lmw_side_list_selected(LMW_LIST_TAGS, text, sizeof text);
    EXPECT_STREQ(text, "Heading");
    char small[4];
    lmw_side_list_selected(LMW_LIST_TAGS, small, sizeof small);
    EXPECT_STREQ(small, "Hea") << "bounded by the buffer";
    lmw_side_list_selected(LMW_LIST_FILES, text, sizeof text);
    EXPECT_STREQ(text, "") << "the File List has no window";

    // The row selected above is still selected, so the same double click now yields its item,
    // 0x140.
    lmw_side_list_pick(0);
    SendMessage(window, WM_COMMAND, 107, MAKELONG(0, LBN_DBLCLK));
    win_headless_pump();
    ASSERT_EQ(g_commands.size(), 1u) << "after the form a double click applies again";
    EXPECT_EQ(LOWORD(g_commands[0]), 0x140);
    // Picking is switched on first, or the reset would have nothing to clear.
    lmw_side_list_pick(1);
    lmw_lists_reset();
    EXPECT_EQ(lmw_side_list_picking(), 0);
}

TEST_F(Lists, StatusFieldsAndPopupItemsAreKept) {
    lmw_status_field(0, 1, -1, "SAMPLE.TXT");
    lmw_status_field(1, 1, -1, nullptr);
    lmw_status_field(2, 1, -1, "ignored");
    EXPECT_STREQ(lmw_status_field_text(0), "SAMPLE.TXT");
    EXPECT_STREQ(lmw_status_field_text(1), "");
    lmw_popup_item(169, 0, 2, 0, "Z_DOUBLE");
    lmw_popup_item(169, 1, 2, 0, "Z_THICK");
    // Rows 0 and 1 are kept; index 2 is turned away, so the count stays at two.
    lmw_popup_item(169, 2, 2, 0, "past the end");
    EXPECT_EQ(lmw_popup_item_count(169), 2);
    EXPECT_STREQ(lmw_popup_item_text(169, 1), "Z_THICK");
}

} // namespace
