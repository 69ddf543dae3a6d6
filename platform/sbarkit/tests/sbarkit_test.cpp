// The status bar and the button bar: placement, buttons and separators,
// commands to the target, disabled and latched buttons, hints.
#include "sbarkit/sbarkit.h"

#include "fixture.h"
#include "win/headless.h"

namespace {

// Gives each test a visible main window and records the commands and hints that reach windows of
// the class "TestWindow", so that a test can compare them after pumping messages.
class Sbar : public wintest::Platform {
  protected:
    HWND parent = nullptr;
    std::vector<std::pair<HWND, WPARAM>> commands; // WM_COMMAND received by "TestWindow"s
    std::vector<WPARAM> hints;                     // WM_USER+2 received
    void SetUp() override {
        wintest::Platform::SetUp();
        // Installed before the window is made, since creating it already sends messages. Only the
        // two recorded kinds are marked as handled. The function holds this, so it is of use only
        // while the fixture lives.
        wintest::handler() = [this](HWND h, UINT m, WPARAM wp, LPARAM, bool *handled) -> LRESULT {
            if (m == WM_COMMAND) {
                commands.push_back({h, wp});
                *handled = true;
            } else if (m == WM_USER + 2) {
                hints.push_back(wp);
                *handled = true;
            }
            return 0;
        };
        parent = CreateWindow("TestWindow", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300, nullptr,
                              nullptr, GetModuleHandle(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
    }
    // Answers TRUE to WM_INITDIALOG, which leaves the first focus to the dialog manager, and FALSE
    // to the rest, so that default handling applies.
    static LRESULT bar_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
    // The screen DC only lends its pixel format, so it can be released before the bitmap is used.
    HBITMAP square(int w, int h) {
        HDC dc = GetDC(nullptr);
        HBITMAP b = CreateCompatibleBitmap(dc, w, h);
        ReleaseDC(nullptr, dc);
        return b;
    }
};

TEST_F(Sbar, ABarLiesAlongTheTopOrTheBottomOfTheParentsClientArea) {
    RECT cr;
    GetClientRect(parent, &cr);
    // The bar at the top is destroyed before the one at the bottom is made, so each is measured
    // alone.
    for (int16_t top : {1, 0}) {
        HWND bar = SbarCreateBar(parent, GetModuleHandle(nullptr), "BAR", bar_proc, 0, top);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(GetParent(bar), parent);
        RECT r;
        GetWindowRect(bar, &r);
        // GetWindowRect answers in screen coordinates, which have to be turned into the parent's
        // before they can be compared with its client area.
        POINT p{r.left, r.top};
        ScreenToClient(parent, &p);
        EXPECT_EQ(r.right - r.left, cr.right);
        EXPECT_GT(r.bottom - r.top, 0);
        EXPECT_EQ(p.y, top ? 0 : cr.bottom - (r.bottom - r.top));
        char cls[32];
        win_window_class(bar, cls, sizeof cls);
        EXPECT_STREQ(cls, "QRNSTATUSBAR");
        DestroyWindow(bar);
    }
}

TEST_F(Sbar, ButtonsAndSeparatorsAreLaidOutLeftToRight) {
    HWND bar = SbarCreateBar(parent, GetModuleHandle(nullptr), "BAR", bar_proc, 0, 1);
    HWND bb = GetDlgItem(bar, 201);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(SendMessage(bb, BB_ADDBUTTON, 4017, (LPARAM)square(20, 18)), 0);
    EXPECT_EQ(SendMessage(bb, BB_ADDSEPARATOR, 0, 0), 1);
    EXPECT_EQ(SendMessage(bb, BB_ADDBUTTON, 4018, (LPARAM)square(16, 16)), 2);
    // A refused button must leave no trace, so the count that follows is 3.
    EXPECT_EQ(SendMessage(bb, BB_ADDBUTTON, 0, 0), -1); // a button needs a command
    EXPECT_EQ(SendMessage(bb, BB_GETCOUNT, 0, 0), 3);
    // The first button is 20 + 4 wide and 18 + 4 high. The separator takes 24 to 30 with no
    // height, and the next button 16 + 4, from 30 to 50 and 20 high.
    struct Case {
        int index, left, right, bottom;
    } cases[] = {{0, 0, 24, 22}, {1, 24, 24 + SBAR_BUTTON_GAP, 0}, {2, 30, 50, 20}};
    for (const Case &c : cases) {
        RECT r{};
        ASSERT_TRUE(SendMessage(bb, BB_GETBUTTONRECT, (WPARAM)c.index, (LPARAM)&r)) << c.index;
        EXPECT_EQ(r.left, c.left) << c.index;
        EXPECT_EQ(r.right, c.right) << c.index;
        EXPECT_EQ(r.bottom, c.bottom) << c.index;
    }
}

TEST_F(Sbar, AClickSendsTheCommandToTheTargetUnlessTheButtonIsDisabled) {
    HWND bar = SbarCreateBar(parent, GetModuleHandle(nullptr), "BAR", bar_proc, 0, 1);
    HWND bb = GetDlgItem(bar, 201);
    SendMessage(bb, BB_ADDBUTTON, 4019, (LPARAM)square(20, 18));
    SendMessage(bb, BB_SETTARGET, (WPARAM)parent, 0);
    // The point (5, 5) lies inside the only button, which spans 24 by 22.
    win_input_click(bb, 5, 5, 1, 0);
    win_headless_pump();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, parent);
    EXPECT_EQ(commands[0].second, 4019u);
    // Released outside the button: nothing.
    win_input_mouse_down(bb, 5, 5, 1, 0);
    // At x = 90 the pointer is past the button's right edge at 24. The release still has to end
    // the press, or a later one could fire the command.
    win_input_mouse_up(bb, 90, 5, 1, 0);
    win_headless_pump();
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_TRUE(SendMessage(bb, BB_SETSTATE, 4019, BBS_DISABLED));
    EXPECT_EQ(SendMessage(bb, BB_GETSTATE, 4019, 0), BBS_DISABLED);
    // No button has the command 9999, so setting answers FALSE and asking answers -1, which
    // differs from the state BBS_ENABLED with its value 0.
    EXPECT_FALSE(SendMessage(bb, BB_SETSTATE, 9999, BBS_DOWN));
    EXPECT_EQ(SendMessage(bb, BB_GETSTATE, 9999, 0), -1);
    win_input_click(bb, 5, 5, 1, 0);
    win_headless_pump();
    // Still the one command from the first click: neither the release outside nor the click on the
    // disabled button added any.
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(Sbar, ALatchedButtonIsDrawnSunkenAndADisabledOneScreened) {
    HWND bar = SbarCreateBar(parent, GetModuleHandle(nullptr), "BAR", bar_proc, 0, 1);
    HWND bb = GetDlgItem(bar, 201);
    HBITMAP b = square(20, 18); // black
    // The three buttons are 24 wide each and start at x = 0, 24 and 48, which are the offsets in
    // the pixel checks below.
    SendMessage(bb, BB_ADDBUTTON, 1, (LPARAM)b);
    SendMessage(bb, BB_ADDBUTTON, 2, (LPARAM)b);
    SendMessage(bb, BB_ADDBUTTON, 3, (LPARAM)b);
    SendMessage(bb, BB_SETSTATE, 2, BBS_DOWN);
    SendMessage(bb, BB_SETSTATE, 3, BBS_DISABLED);
    ShowWindow(bar, SW_SHOW);
    // Paints at once, without waiting for the message loop, so that the pixels read below are
    // already drawn.
    UpdateWindow(parent);
    // Pixels are read from the parent, so the button bar's place inside it is added to each
    // position.
    RECT bw;
    GetWindowRect(bb, &bw);
    POINT o{bw.left, bw.top};
    ScreenToClient(parent, &o);
    auto at = [&](int x, int y) { return win_window_pixel(parent, o.x + x, o.y + y); };
    EXPECT_EQ(at(1, 1), RGB(255, 255, 255));      // raised: light upper left edge
    EXPECT_EQ(at(24 + 1, 1), RGB(128, 128, 128)); // sunken: dark upper left edge
    EXPECT_EQ(at(24 + 2, 2), RGB(192, 192, 192)); // the picture moved by one pixel
    // The screen starts at offset 2 on even rows and at 3 on odd ones, so in row 2 the pixel at 50
    // is grey and the one at 51 black, while in row 3 the one at 51 is grey.
    EXPECT_EQ(at(48 + 2, 2), RGB(192, 192, 192)); // every other pixel screened
    EXPECT_EQ(at(48 + 3, 2), RGB(0, 0, 0));
    EXPECT_EQ(at(48 + 3, 3), RGB(192, 192, 192));
}

TEST_F(Sbar, TheHintOfTheButtonUnderThePointerGoesToTheHintWindowOnce) {
    HWND bar = SbarCreateBar(parent, GetModuleHandle(nullptr), "BAR", bar_proc, 0, 1);
    HWND bb = GetDlgItem(bar, 201);
    SendMessage(bb, BB_ADDBUTTON, 4017, (LPARAM)square(20, 18));
    SendMessage(bb, BB_ADDBUTTON, 4018, (LPARAM)square(20, 18));
    SendMessage(bb, BB_SETHINT, 4017, 10001);
    SendMessage(bb, BB_SETHINT, 4018, 10002);
    SendMessage(bb, BB_SETHINTWINDOW, (WPARAM)parent, 0);
    // 3 and 5 are both over the first button and send its hint once, 30 is over the second, which
    // spans 24 to 48, and 90 is over none and sends 0.
    for (int x : {3, 5, 30, 90})
        win_input_mouse_move(bb, x, 4, 0);
    win_headless_pump();
    EXPECT_EQ(hints, (std::vector<WPARAM>{10001, 10002, 0}));
}

TEST_F(Sbar, KeysOfTheBarsControlsGoThroughTheBarsDialogInterface) {
    HWND bar = SbarCreateBar(parent, GetModuleHandle(nullptr), "BAR", bar_proc, 0, 1);
    MSG m{};
    m.hwnd = GetDlgItem(bar, 100);
    m.message = WM_KEYDOWN;
    m.wParam = VK_TAB;
    EXPECT_TRUE(SbarIsBarMessage(&m));
    // The key stays the same and only the window changes: the parent holds the bar but does not
    // belong to it, so the message is left alone.
    m.hwnd = parent;
    EXPECT_FALSE(SbarIsBarMessage(&m));
    EXPECT_FALSE(SbarIsBarMessage(nullptr));
}

} // namespace
