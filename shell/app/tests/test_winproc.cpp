// The main window procedure and the dispatcher: the keyboard ring, Escape
// during a long operation, menu texts and checks when a popup opens, and
// where commands go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "edit/edit.h"
#include "lmwin/app.h"
#include "model/page.h"
#include "win/headless.h"
#include "win/windows.h"

#include "headless_main.h"

namespace {

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(main_.open("lmwin_proc", "LmwinTestMain", DefWindowProc, true));
        menu_ = main_.menu;
        kbd_queue_reset();
        cfg_inf_defaults();
        app_busy = 0;
        app_long_op = 0;
        app_abort_request = 0;
        undo_code = 0;
        ed_equation_editing = 0;
    }
    void TearDown() override { main_.close(); }
    // A typed character as the window library hands it on: scan code in
    // bits 16..23 of the long parameter.
    void type(int ch, int scan) {
        app_main_message(app_main_hwnd, WM_CHAR, static_cast<WPARAM>(ch), static_cast<LPARAM>(scan) << 16);
    }
    UINT state(UINT command) { return GetMenuState(menu_, command, MF_BYCOMMAND); }
    void open_popup(int index) {
        app_main_message(app_main_hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu_, index)),
                         MAKELPARAM(index, 0));
    }
    HeadlessMain main_;
    HMENU menu_ = nullptr;
};

TEST_F(MainWindow, KeysTypedDuringALongRedrawAreKeptUpToTheRingsRoom) {
    // The idle timer does not run while the redraw goes on; keys pile up.
    for (int i = 0; i < 45; i++)
        type('a' + (i % 26), 0x1E);
    std::vector<int16_t> keys;
    int16_t key, shift;
    while (kbd_queue_pop(&key, &shift))
        keys.push_back(key);
    ASSERT_EQ(keys.size(), 39u);
    for (int i = 0; i < 39; i++)
        EXPECT_EQ(keys[static_cast<size_t>(i)], (0x1E << 8) | ('a' + (i % 26))) << i;
    EXPECT_EQ(kbd_queue_pending(), 0);
}

TEST_F(MainWindow, EscapeDuringALongOperationAsksToAbortAndIsNotQueued) {
    app_long_op = 1;
    type(27, 1);
    type('x', 0x2D);
    EXPECT_EQ(app_abort_request, 1);
    EXPECT_EQ(kbd_queue_pending(), 0);
    EXPECT_EQ(app_abort_check(), 1);
    EXPECT_EQ(app_long_op, 0) << "a stop ends the long operation";
    // Afterwards Escape is an ordinary key again.
    type(27, 1);
    int16_t key = 0, shift = 0;
    ASSERT_EQ(kbd_queue_pop(&key, &shift), 1);
    EXPECT_EQ(key, 283);
}

TEST_F(MainWindow, PopupsShowTheStateWhenTheyOpen) {
    EXPECT_GT(cmd_track_count(), 100);
    inf_set_word(2, 0x0001 | 0x0004 | 0x0020); // rulers, tabs and returns, line snap
    open_popup(2);
    EXPECT_TRUE(state(69) & MF_CHECKED);
    EXPECT_TRUE(state(71) & MF_CHECKED);
    EXPECT_TRUE(state(75) & MF_CHECKED);
    EXPECT_FALSE(state(70) & MF_CHECKED);
    EXPECT_TRUE(state(63) & MF_CHECKED) << "the whole page is the starting view";

    open_popup(1);
    EXPECT_TRUE(state(43) & MF_GRAYED) << "nothing to undo";
    EXPECT_EQ(ISMENUENABLED(43), 0);
    undo_code = 1;
    open_popup(1);
    EXPECT_EQ(ISMENUENABLED(43), 1);
    char text[64];
    GetMenuString(menu_, 43, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Un&do Frame Cut\tAlt+BkSpc");
    GetMenuString(menu_, 47, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Nothing to &Paste");
    EXPECT_TRUE(state(47) & MF_GRAYED);
    EXPECT_EQ(ISMENUENABLED(9999), 0) << "no such item";
}

TEST_F(MainWindow, CommandsReachTheirPlaces) {
    // Without a page, Show Page Header changes nothing but still ends the
    // chance to undo.
    ASSERT_EQ(cur_page, 0);
    undo_code = 5;
    cmd_before();
    EXPECT_EQ(cmd_dispatch(85), 0);
    cmd_after();
    EXPECT_EQ(undo_code, 0) << "every command but Undo ends the chance to undo";

    // Show Rulers turns the rulers bit.
    uint16_t view = inf_word(2);
    app_main_message(app_main_hwnd, WM_COMMAND, 69, 0);
    EXPECT_EQ(inf_word(2), view ^ 1);
    EXPECT_EQ(app_last_command, 69);
    // Help commands do not replace the last command.
    app_main_message(app_main_hwnd, WM_COMMAND, 552, 0);
    EXPECT_EQ(app_last_command, 69);
    ASSERT_EQ(win_help_count(), 1);
    WINHELPRECORD help;
    ASSERT_TRUE(win_help_get(0, &help));
    EXPECT_EQ(help.command, 1u);
    EXPECT_EQ(help.data, 102u);
    // Ids below 10 from a menu are ignored.
    app_main_message(app_main_hwnd, WM_COMMAND, 5, 0);
    EXPECT_EQ(app_last_command, 69);
}

TEST_F(MainWindow, ExitWorksWhileAnEquationIsEdited) {
    ed_equation_editing = 1;
    EXPECT_EQ(cmd_dispatch(27), 0) << "Save is excluded during equation editing";
    EXPECT_EQ(cmd_dispatch(41), 1);
    EXPECT_EQ(ed_equation_editing, 0) << "equation editing was left first";
}

TEST_F(MainWindow, CommandsAreRefusedWhileBusy) {
    app_busy = 1;
    int16_t last = app_last_command;
    app_main_message(app_main_hwnd, WM_COMMAND, 90, 0);
    EXPECT_EQ(app_last_command, last) << "Go to Page did not run";
    app_busy = 0;
}

} // namespace

namespace {

std::vector<int16_t> g_view_keys;
void record_key(int16_t key, int16_t) {
    g_view_keys.push_back(key);
}

TEST_F(MainWindow, TheIdleTimerHandsWaitingKeysToTheViewInOrder) {
    g_view_keys.clear();
    auto saved = app_view_key;
    app_view_key = record_key;
    SetFocus(app_main_hwnd);
    ASSERT_NE(SetTimer(app_main_hwnd, 1, 100, app_idle_timer), 0u);
    type('l', 0x26);
    type('m', 0x32);
    app_busy = 1; // a paint is under way: the tick is refused
    win_headless_idle(100);
    EXPECT_TRUE(g_view_keys.empty());
    app_busy = 0;
    win_headless_idle(100);
    EXPECT_EQ(g_view_keys, (std::vector<int16_t>{0x266C, 0x326D}));
    EXPECT_EQ(kbd_queue_pending(), 0);
    KillTimer(app_main_hwnd, 1);
    app_view_key = saved;
}

} // namespace
