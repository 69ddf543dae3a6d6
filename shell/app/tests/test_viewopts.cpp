// The View menu's display options through the dispatcher: each command
// turns its bit of the settings, shows as a check mark and asks for the
// redraw it needs; the picture switch hides the pictures of the chapter.
#include <gtest/gtest.h>

#include "edit/drag.h"
#include "edit/edit.h"
#include "lmwin/app.h"
#include "model/mdlstate.h"
#include "win/headless.h"
#include "win/windows.h"

#include "headless_main.h"

namespace {

class ViewOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(main_.open("lmwin_viewopts", "LmwinViewOpts", DefWindowProc, true));
        cfg_inf_defaults();
        app_busy = 0;
    }
    void TearDown() override { main_.close(); }
    UINT state(UINT command) { return GetMenuState(main_.menu, command, MF_BYCOMMAND); }
    HeadlessMain main_;
};

TEST_F(ViewOptions, EachCommandTurnsItsBitAndShowsItsCheck) {
    struct Case {
        int16_t command;
        uint16_t bit;
        bool redraw;
    } cases[] = {
        {75, DOPT_LINE_SNAP, false},    {74, DOPT_COLUMN_SNAP, false}, {71, DOPT_SHOW_MARKS, true},
        {70, DOPT_COLUMN_GUIDES, true}, {72, DOPT_LOOSE_LINES, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const uint16_t before = inf_word(2);
        ValidateRect(app_main_hwnd, nullptr);
        cmd_before();
        EXPECT_EQ(cmd_dispatch(c.command), 0);
        EXPECT_EQ(inf_word(2), before ^ c.bit);
        EXPECT_EQ(g_model.display_options, inf_word(2)) << "the model reads the same word";
        cmd_after();
        RECT r{};
        EXPECT_EQ(GetUpdateRect(app_main_hwnd, &r, FALSE) != 0, c.redraw);
        cmd_before();
        cmd_dispatch(c.command);
        cmd_after();
        EXPECT_EQ(inf_word(2), before);
    }
    // The snaps show their state when the View menu opens.
    cmd_dispatch(75);
    for (int i = 0; i < GetMenuItemCount(main_.menu); i++)
        app_main_message(app_main_hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(main_.menu, i)),
                         MAKELPARAM(i, 0));
    EXPECT_TRUE(state(75) & MF_CHECKED);
    EXPECT_FALSE(state(74) & MF_CHECKED);
}

TEST_F(ViewOptions, ThePictureSwitchLeavesTheOtherOptionsAlone) {
    const uint16_t before = inf_word(2);
    cmd_before();
    cmd_dispatch(67);
    cmd_after();
    EXPECT_EQ(inf_word(2), before);
    // With no picture frame current it names all pictures.
    for (int i = 0; i < GetMenuItemCount(main_.menu); i++)
        app_main_message(app_main_hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(main_.menu, i)),
                         MAKELPARAM(i, 0));
    char text[64] = "";
    GetMenuString(main_.menu, 67, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "S&how All Pictures");
    EXPECT_FALSE(state(67) & MF_CHECKED);
}

} // namespace
