// A dialog window opens centred over the main window and wholly on the
// screen; each face of the width tables names a Windows font family.
#include <gtest/gtest.h>

#include "lmwinlib/dlgsetup.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lmwinlib.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

LRESULT app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    return lmw_default_message(hwnd, message, word, lparam);
}

// Each test gets a reset headless desktop with the application registered, so lmw_main_window(0)
// has a window to answer.
class DialogSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        win_headless_reset();
        lmw_input_reset();
        // Static, so the buffer handed to the registration outlives SetUp.
        static char buffer[2048];
        ASSERT_EQ(lmw_app_register(nullptr, nullptr, buffer, "Setup", 1, app_proc), 1);
    }
    void TearDown() override {
        lmw_app_unregister(nullptr, 0);
        win_headless_reset();
    }
    // The window is a WS_POPUP without a parent, so x and y are screen coordinates, as
    // GetWindowRect reports them.
    HWND popup(int x, int y, int w, int h) {
        return CreateWindow("STATIC", "dialog", WS_POPUP | WS_CAPTION, x, y, w, h, nullptr, nullptr, nullptr,
                            nullptr);
    }
};

TEST_F(DialogSetup, ADialogIsCentredOverTheMainWindowAndKeptOnTheScreen) {
    HWND main = lmw_main_window(0);
    ASSERT_TRUE(main);
    MoveWindow(main, 100, 50, 600, 400, TRUE);
    HWND d = popup(0, 0, 200, 100);
    ASSERT_TRUE(d);
    lmw_dialog_setup(d);
    RECT r{};
    GetWindowRect(d, &r);
    // Half of the spare room goes on each side: left 100 + 200 = 300, top 50 + 150 = 200.
    EXPECT_EQ(r.left, 100 + (600 - 200) / 2);
    EXPECT_EQ(r.top, 50 + (400 - 100) / 2);
    EXPECT_EQ(r.right - r.left, 200) << "the size is kept";

    // A dialog larger than the space right of and below the centre stays
    // on the screen, its caption first.
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Plain centring would put the dialog at left sw + 100 and top sh + 70, past both edges, so it
    // is pushed back until its right and bottom edges meet the screen's.
    MoveWindow(main, sw - 100, sh - 80, 600, 400, TRUE);
    lmw_dialog_setup(d);
    GetWindowRect(d, &r);
    EXPECT_EQ(r.right, sw);
    EXPECT_EQ(r.bottom, sh);
    // No position fits this one; the top-left corner takes precedence over the far edges.
    HWND big = popup(0, 0, sw + 50, sh + 50);
    lmw_dialog_setup(big);
    GetWindowRect(big, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    lmw_dialog_setup(nullptr); // nothing happens
    DestroyWindow(big);
    DestroyWindow(d);
}

TEST_F(DialogSetup, EachFaceNamesAWindowsFontFamily) {
    struct {
        uint16_t id;
        BYTE charset, pitch;
    } const cases[] = {
        {1, ANSI_CHARSET, FIXED_PITCH | FF_MODERN},      {2, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {14, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},   {9, ANSI_CHARSET, VARIABLE_PITCH | FF_SCRIPT},
        {128, SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE}, {999, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
    };
    for (const auto &c : cases) {
        // 77 matches none of the expected values, so an output the call leaves unwritten fails the
        // check.
        BYTE charset = 77, pitch = 77;
        lmw_face_font(c.id, &charset, &pitch);
        EXPECT_EQ(charset, c.charset) << c.id;
        EXPECT_EQ(pitch, c.pitch) << c.id;
    }
    BYTE pitch = 0;
    // A null charset must not keep the pitch from being written.
    lmw_face_font(3, nullptr, &pitch);
    EXPECT_EQ(pitch, FIXED_PITCH | FF_MODERN);
}

} // namespace
