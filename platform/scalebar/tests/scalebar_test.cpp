// The scale bar: its settings by ordinal, and clicks that ask the owner for
// a zoom and show what the owner took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scalebar/scalebar.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

std::vector<int> asked;
int answer_offset = 0;

LRESULT owner_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == SCALEBAR_ZOOM) {
        asked.push_back((int)word);
        return (LRESULT)((int)word + answer_offset);
    }
    return DefWindowProc(hwnd, message, word, lparam);
}

class ScaleBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        win_headless_reset();
        ScaleBarReset();
        asked.clear();
        answer_offset = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "ScaleOwner";
        RegisterClass(&wc);
        owner = CreateWindow("ScaleOwner", "o", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             wc.hInstance, nullptr);
        bar = ScaleBarCreate(owner, 0, 280, 120, 16);
        ASSERT_NE(bar, nullptr);
    }
    HWND owner = nullptr, bar = nullptr;
};

TEST_F(ScaleBarTest, OrdinalsSetStepsPercentAndPresets) {
    ScaleBarSetSteps(15, 1200);
    ScaleBarSetPercent(104);
    ScaleBarSetPresets(100, 200);
    EXPECT_EQ(ScaleBarStep(), 15);
    EXPECT_EQ(ScaleBarNatural(), 1200);
    char text[16];
    ScaleBarText(text, sizeof text);
    EXPECT_STREQ(text, "104%");
    ScaleBarSetPercent(3);
    EXPECT_EQ(ScaleBarPercent(), SCALEBAR_MIN);
}

TEST_F(ScaleBarTest, ClicksAskTheOwnerAndShowItsAnswer) {
    ScaleBarSetSteps(15, 1200);
    ScaleBarSetPresets(100, 200);
    ScaleBarSetPercent(50);
    struct Case {
        int part, asked, shown;
    } cases[] = {{1, 65, 65}, {0, 50, 50}, {3, 200, 200}, {2, 100, 100}, {0, 85, 85}};
    for (const Case &c : cases) {
        EXPECT_EQ(ScaleBarClick(bar, c.part), c.shown);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), c.asked);
    }
    // The owner may take another zoom than asked: the bar shows that one.
    answer_offset = 4;
    EXPECT_EQ(ScaleBarClick(bar, 1), 104);
    // A click on the window itself: the right arrow.
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(115, 8));
    EXPECT_EQ(asked.back(), 119);
}

} // namespace
