// The input services: keys in GEM terms, the mouse messages, the cursor by
// number, the status slots and the layout items.
#include <gtest/gtest.h>

#include "lmwinlib/lmwinlib.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// Feeds message parameters and layout records to the input services and reads the result back
// through their query calls. The library keeps the mouse, cursor, slot, layout and tag state
// between calls, so the fixture resets it first and the order of calls inside a test matters. Only
// the key test creates a window; the others pass null or a dummy handle.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        win_headless_reset();
        lmw_input_reset();
    }
    void TearDown() override { win_headless_reset(); }
};

// A key message carries its scan code from bit 16 of lParam upwards, so 0x3B becomes 0x3B0000 and
// the repeat count stays zero.
LPARAM scan(int code) {
    return static_cast<LPARAM>(code) << 16;
}

TEST_F(Input, KeysWithoutACharacterGetTheirGemCodes) {
    // Keys reach the platform's key state through a focused window.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "InputTestWindow";
    RegisterClass(&wc);
    HWND window = CreateWindow("InputTestWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    SetFocus(window);
    struct Case {
        const char *what;
        WPARAM vk;
        int scan;
        bool shift;
        int16_t code;
    };
    // The high byte of a code is the scan code. For function keys the low byte is the key's
    // number, plus 13 with Shift: F10 gives 0x0A, Shift+F1 gives 14 (0x0E) and Shift+F13 gives 26
    // (0x1A). Left and delete have a low byte of 0.
    const Case cases[] = {
        {"F1", VK_F1, 0x3B, false, 0x3B01},
        {"F10", VK_F1 + 9, 0x44, false, 0x440A},
        {"F12", VK_F12, 0x58, false, 0x580C},
        {"Shift+F1", VK_F1, 0x3B, true, 0x3B0E},
        {"Shift+F13", VK_F1 + 12, 0x64, true, 0x641A},
        {"left", VK_LEFT, 0x4B, false, 0x4B00},
        {"delete", VK_DELETE, 0x53, false, 0x5300},
        {"a letter comes as a character", 'A', 0x1E, false, 0},
    };
    for (const Case &c : cases) {
        if (c.shift)
            win_input_keydown(VK_SHIFT, 0, 0);
        // Shift has to reach the key state before the conversion, which is passed no shift
        // argument; the pump after the release keeps it out of the next case.
        win_headless_pump();
        EXPECT_EQ(lmw_key_from_keydown(c.vk, scan(c.scan)), c.code) << c.what;
        EXPECT_EQ(lmw_shift_state() & 2, c.shift ? 2 : 0) << c.what;
        if (c.shift)
            win_input_keyup(VK_SHIFT, 0, 0);
        win_headless_pump();
    }
    // Scan code and character are packed as high and low byte: 0x1E and 0x61 give 0x1E61, and
    // Escape gives 0x011B, which is 283.
    EXPECT_EQ(lmw_key_from_char('a', scan(0x1E)), 0x1E61);
    EXPECT_EQ(lmw_key_from_char(27, scan(0x01)), 283) << "Escape";
}

TEST_F(Input, TheMouseStateFollowsTheButtonMessages) {
    // The -1 values cannot be mistaken for an answer, so a 0 found later must have been written by
    // the call.
    int16_t x = 0, y = 0, flag = -1, buttons = -1, clicks = 0;
    lmw_mouse_move(nullptr, MAKELPARAM(5, 6), &x, &y, &flag);
    EXPECT_EQ(flag, 0) << "no button held";
    lmw_mouse_down(nullptr, MAKELPARAM(10, 20), &x, &y, &flag);
    lmw_mouse_move(nullptr, MAKELPARAM(30, 40), &x, &y, &flag);
    EXPECT_EQ(flag, 1) << "a drag";
    // The position is that of the last move, (30, 40), not of the press at (10, 20).
    lmw_mouse_state(&x, &y, &buttons, &clicks);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(clicks, 1);
    lmw_mouse_up(nullptr, MAKELPARAM(31, 41), &x, &y, &flag);
    // Outputs that are not wanted may be null.
    lmw_mouse_state(nullptr, nullptr, &buttons, nullptr);
    EXPECT_EQ(buttons, 0);
    lmw_mouse_double(nullptr, MAKELPARAM(1, 2), &x, &y, &flag);
    lmw_mouse_state(nullptr, nullptr, &buttons, &clicks);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Input, CursorsSlotsSizesAndMnemonics) {
    lmw_set_cursor(7);
    EXPECT_EQ(lmw_cursor_current(), 7);
    lmw_set_cursor(42);
    EXPECT_EQ(lmw_cursor_current(), 0) << "unknown numbers show the arrow";
    lmw_status_slot(2, "Page");
    EXPECT_STREQ(lmw_status_slot_text(2), "Page");
    // A slot number out of range is dropped, and reading it gives an empty string rather than
    // null.
    lmw_status_slot(64, "out of range");
    EXPECT_STREQ(lmw_status_slot_text(64), "");
    // One character replaces another, so the text keeps its length and can be changed in place.
    char text[] = "Un~do Frame Cut";
    lmw_menu_mnemonic(text);
    EXPECT_STREQ(text, "Un&do Frame Cut");
    int16_t w = 0, h = 0;
    // A non-null value that belongs to no window; the size is taken from the message parameters.
    HWND any = reinterpret_cast<HWND>(1);
    EXPECT_EQ(lmw_main_size(any, SIZE_RESTORED, MAKELPARAM(640, 400), &w, &h), 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(lmw_main_size(any, SIZE_MINIMIZED, 0, &w, &h), 0);
    EXPECT_EQ(w, 640) << "a minimised window gives no size";
}

TEST_F(Input, LayoutItemsAreSetHiddenAndRead) {
    LMWLAYOUT set{23, LMW_LAYOUT_SET, 1, 2, 3, 4, LMW_ITEM_SHOWN | LMW_ITEM_ENABLED, 0, nullptr};
    EXPECT_EQ(lmw_layout_item(&set), 1);
    // The zero coordinates in this record must not replace the stored ones: the read below still
    // finds x 1 and h 4.
    LMWLAYOUT hide{23, LMW_LAYOUT_HIDE, 0, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(lmw_layout_item(&hide), 1);
    LMWLAYOUT get{23, LMW_LAYOUT_GET, 0, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(lmw_layout_item(&get), 1);
    EXPECT_EQ(get.x, 1);
    EXPECT_EQ(get.h, 4);
    EXPECT_EQ(get.state, LMW_ITEM_ENABLED) << "hidden, still enabled";
    EXPECT_EQ(get.operation, LMW_LAYOUT_GET);
    // LMW_LAYOUT_ITEMS is one past the last item number, so the record is refused; the next one is
    // refused for its unknown operation 7.
    LMWLAYOUT bad{LMW_LAYOUT_ITEMS, LMW_LAYOUT_GET, 0, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(lmw_layout_item(&bad), 0);
    LMWLAYOUT odd{3, 7, 0, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(lmw_layout_item(&odd), 0);
}

TEST_F(Input, TheFrameTagListIsEmptiedFilledAndSelectedThroughLayoutRecords) {
    // For the tag list the first two fields change roles: the first holds the list operation and
    // the second the LMW_FRAME_TAG_LIST marker.
    auto send = [](int16_t op, const char *text) {
        LMWLAYOUT r{op, LMW_FRAME_TAG_LIST, 0, 0, 0, 0, 0, -1, text};
        return lmw_layout_item(&r);
    };
    EXPECT_EQ(send(LMW_FTAGS_EMPTY, ""), 1);
    EXPECT_EQ(send(LMW_FTAGS_ADD, "Default"), 1);
    EXPECT_EQ(send(LMW_FTAGS_ADD, "<No Tag>"), 1);
    EXPECT_EQ(send(LMW_FTAGS_ADD, "Picture"), 1);
    EXPECT_EQ(lmw_frame_tag_count(), 3);
    EXPECT_STREQ(lmw_frame_tag_name(2), "Picture");
    EXPECT_STREQ(lmw_frame_tag_name(3), "");
    // The name is matched without regard to case, so "PICTURE" selects index 2.
    EXPECT_EQ(send(LMW_FTAGS_SELECT, "PICTURE"), 1);
    EXPECT_EQ(lmw_frame_tag_selected(), 2);
    // An unknown name still counts as handled, but it clears the selection to -1.
    EXPECT_EQ(send(LMW_FTAGS_SELECT, "Gone"), 1);
    EXPECT_EQ(lmw_frame_tag_selected(), -1);
    // Item 19 read without a text stays a layout record.
    LMWLAYOUT get{LMW_FTAGS_SELECT, LMW_LAYOUT_GET, 0, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(lmw_layout_item(&get), 1);
    EXPECT_EQ(lmw_frame_tag_count(), 3);
    EXPECT_EQ(send(LMW_FTAGS_EMPTY, ""), 1);
    EXPECT_EQ(lmw_frame_tag_count(), 0);
}

} // namespace
