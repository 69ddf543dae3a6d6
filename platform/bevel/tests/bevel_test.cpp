// The three-dimensional look: dialogs and controls marked, control colours
// answered, message boxes passed on.
#include <gtest/gtest.h>

#include "bevel/bevel.h"
#include "win/windows.h"

namespace {

LRESULT plain_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    return DefWindowProc(hwnd, msg, w, l);
}

// Gives each test a fresh dialog with one child control. The child exists before the test body
// runs, so BevelInit can find it when it enumerates.
class Bevel : public ::testing::Test {
  protected:
    HWND dialog = nullptr, child = nullptr;
    void SetUp() override {
        // Starts from a clean window system, so the class can be registered again for each test.
        win_headless_reset();
        WNDCLASS wc{};
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = "BevelTestDialog";
        ASSERT_TRUE(RegisterClass(&wc));
        dialog = CreateWindow("BevelTestDialog", "Dialog", WS_POPUP, 10, 10, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
        child =
            CreateWindow("BevelTestDialog", "", WS_CHILD, 5, 5, 50, 20, dialog, nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr);
    }
    void TearDown() override { win_headless_reset(); }
};

TEST_F(Bevel, InitMarksTheDialogAndItsControls) {
    EXPECT_TRUE(BevelAvailable());
    EXPECT_FALSE(BevelHasLook(dialog));
    // A call with `on` at zero must both answer false and leave no mark behind.
    EXPECT_FALSE(BevelInit(dialog, 0));
    EXPECT_FALSE(BevelHasLook(dialog));
    EXPECT_TRUE(BevelInit(dialog, 1));
    EXPECT_TRUE(BevelHasLook(dialog));
    EXPECT_TRUE(BevelHasLook(child));
}

TEST_F(Bevel, ControlColoursAreGreyWithTheLook) {
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    // The context travels in the word parameter, as with WM_CTLCOLOR, and its colours can be read
    // back afterwards.
    LRESULT grey = BevelCtlColor(dialog, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child), 1);
    EXPECT_NE(grey, 0);
    EXPECT_EQ(GetBkColor(dc), RGB(192, 192, 192));
    EXPECT_EQ(BevelCtlColor(dialog, reinterpret_cast<WPARAM>(dc), 0, 1), grey); // one brush for all
    // The same context goes from grey back to white, which shows that the answer without the look
    // sets the background itself and does not rely on a fresh context.
    LRESULT white = BevelCtlColor(dialog, reinterpret_cast<WPARAM>(dc), 0, 0);
    EXPECT_EQ(white, reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    ReleaseDC(child, dc);
}

TEST_F(Bevel, MessageBoxAnswersAsTheWindowsCall) {
    // Queued before the call, because the box takes its answer while it is up.
    win_answer_message_box(IDNO);
    EXPECT_EQ(BevelMessageBox(dialog, "Replace?", "Table", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(win_message_box_count(), 1);
    WINMSGBOXRECORD r;
    ASSERT_TRUE(win_message_box_get(0, &r));
    EXPECT_STREQ(r.text, "Replace?");
    EXPECT_STREQ(r.caption, "Table");
}

} // namespace
