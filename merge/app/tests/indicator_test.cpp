// The progress indicator: the bar's steps for a total of 0, small and
// large totals, the beep at the last step, Abort delivered at a pump, the
// windows it disables, and the summary after the run.
#include "ui_fixture.h"

#include "tlxapp/tlxapp.h"

#include <string>

namespace {

using uitest::Services;

class Indicator : public Services {
  protected:
    void TearDown() override {
        IndFree();
        Services::TearDown();
    }
    // Whether a command posted to the main window before a step was
    // dispatched by it (the step pumped the messages).
    bool step_pumps(int16_t *aborted = nullptr) {
        uitest::main_commands().clear();
        PostMessage(main, WM_COMMAND, 777, 0);
        int16_t a = IndStep();
        if (aborted)
            *aborted = a;
        bool pumped = !uitest::main_commands().empty();
        win_headless_pump(); // what the step left
        return pumped;
    }
};

TEST_F(Indicator, ATotalOfZeroPumpsAtEveryStepAndLeavesTheBarEmpty) {
    IndStart(main, 1048, "C:\\OUT.TLX", 0);
    const PROGRESSREC *p = IndRecord();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->dialog, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(step_pumps()) << i;
    EXPECT_EQ(p->filled, 0);
    EXPECT_EQ(p->remaining, 0u); // stepping past the total does not wrap
    IndEnd();
}

TEST_F(Indicator, BarStepsFollowTheTotal) {
    struct Case {
        uint32_t total;
    } cases[] = {{1}, {3}, {10}, {1000}, {100000}};
    for (const Case &c : cases) {
        IndStart(main, 1048, "", c.total);
        const PROGRESSREC *p = IndRecord();
        ASSERT_NE(p->dialog, nullptr);
        int right = p->right;
        ASSERT_GT(right, 20);
        int pumps = 0;
        int16_t last_filled = 0;
        for (uint32_t i = 0; i < c.total; i++) {
            if (step_pumps())
                pumps++;
            EXPECT_GE(p->filled, last_filled);
            last_filled = p->filled;
            EXPECT_LE(p->filled, right);
        }
        // Full at the end; messages pumped at most once a pixel (or a unit).
        EXPECT_GE(p->filled, right - 1) << c.total;
        EXPECT_LE(pumps, (int)std::min<uint32_t>(c.total, (uint32_t)right + 1)) << c.total;
        if (c.total > (uint32_t)right) {
            EXPECT_GE(pumps, right / 2) << c.total;
        }
        // Stepping past the total: nothing wraps, nothing more is drawn.
        int16_t full = p->filled;
        IndStep();
        IndStep();
        EXPECT_EQ(p->remaining, 0u);
        EXPECT_EQ(p->filled, full);
        IndEnd();
    }
}

TEST_F(Indicator, TheLastStepBeepsOnce) {
    IndStart(main, 1048, "", 4);
    int beeps = win_beep_count();
    for (int i = 0; i < 4; i++)
        IndStep();
    EXPECT_EQ(win_beep_count(), beeps + 1);
    IndStep();
    EXPECT_EQ(win_beep_count(), beeps + 1);
    IndEnd();
}

TEST_F(Indicator, AbortReachesTheRunAtAPumpAndTheSummaryHidesPublish) {
    IndStart(main, 1050, "", 100000);
    const PROGRESSREC *p = IndRecord();
    HWND abort_button = GetDlgItem(p->dialog, 2);
    ASSERT_NE(abort_button, nullptr);
    EXPECT_FALSE(IsWindowEnabled(main)); // the program waits meanwhile
    win_input_click(abort_button, 5, 5, 1, 0);
    uint32_t steps = 0;
    int16_t aborted = 0;
    while (!aborted && steps < 100000) {
        aborted = IndStep();
        steps++;
    }
    EXPECT_EQ(aborted, 1);
    EXPECT_LT(steps, 1000u); // the first pump delivered the click
    EXPECT_EQ(IndStep(), 1); // and every step after it answers so
    IndEnd();
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(p->abort, 1); // kept for the summary
    win_input_script_text("window \"Processing Output\"\ncommand 1\n");
    static bool publish_shown, aborted_shown;
    struct Peek {
        static LRESULT proc(int code, WPARAM, LPARAM lp) {
            const MSG *m = (const MSG *)lp;
            if (code == MSGF_DIALOGBOX && m && m->message == WM_COMMAND && m->wParam == 1) {
                HWND d = m->hwnd;
                publish_shown = IsWindowVisible(GetDlgItem(d, 135));
                aborted_shown = IsWindowVisible(GetDlgItem(d, 133));
            }
            return 0;
        }
    };
    SetWindowsHook(WH_MSGFILTER, Peek::proc);
    EXPECT_EQ(IndShowSummary(main, 1048, "C:\\OUT.TLX", 1), IDOK);
    UnhookWindowsHook(WH_MSGFILTER, Peek::proc);
    EXPECT_FALSE(publish_shown);
    EXPECT_TRUE(aborted_shown);
    // A completed run: Publish follows the flag.
    IndStart(main, 1048, "", 2);
    IndStep();
    IndStep();
    IndEnd();
    win_input_script_text("window \"Processing Output\"\ncommand 135\n");
    EXPECT_EQ(IndShowSummary(main, 1048, "C:\\OUT.TLX", 1), 135);
}

TEST_F(Indicator, WithoutAnOpenIndicatorStepsDoNothing) {
    EXPECT_EQ(IndStep(), 0);
    IndEnd();
    EXPECT_EQ(IndRecord(), nullptr);
}

TEST_F(Indicator, ThePicturesOfTheIndicatorAndTheSummary) {
    IndStart(main, 1048, "C:\\DOCS\\CUSTOMER.TLX", 10);
    for (int i = 0; i < 4; i++)
        IndStep();
    std::string png = scratch + "/indicate.png";
    ASSERT_TRUE(win_window_to_png(IndRecord()->dialog, png.c_str()));
    EXPECT_EQ(golden::compare(png, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/indicate.png"), "");
    IndEnd();
    std::string shot = scratch + "/vindicat.png";
    win_input_script_text(("window \"Processing Output\"\nshot " + shot + "\ncommand 1\n").c_str());
    IndShowSummary(main, 0, "C:\\DOCS\\CUSTOMER.TLX", 1);
    EXPECT_EQ(golden::compare(shot, std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/vindicat.png"), "");
}

} // namespace
