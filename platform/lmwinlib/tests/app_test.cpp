// The application services: the main window, the event wait running the
// message loop through the application procedure, the progress panel.
#include <gtest/gtest.h>

#include <vector>

#include "lmwinlib/app.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/vdi_ws.h"
#include "win/windows.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM word;
};
std::vector<Seen> seen;

LRESULT test_app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == WM_USER + 1 || message == WM_COMMAND || message == WM_USER + 2)
        seen.push_back({hwnd, message, word});
    return lmw_default_message(hwnd, message, word, lparam);
}

class App : public ::testing::Test {
  protected:
    char text_buffer[2048] = {};
    void SetUp() override {
        win_headless_reset();
        lmw_vdi_reset();
        seen.clear();
    }
    void TearDown() override {
        lmw_app_unregister(nullptr, 0);
        lmw_vdi_reset();
        win_headless_reset();
    }
    static int16_t wait() {
        int16_t control[4] = {25, 16, 7, 1}, global[15] = {}, in[16] = {}, out[7] = {-1};
        void *addr_in[2] = {}, *addr_out[1] = {};
        AESPB pb = {control, global, in, out, addr_in, addr_out};
        lmw_aes(nullptr, &pb);
        return out[0];
    }
};

TEST_F(App, StartRefusedWithoutAMainWindow) {
    EXPECT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, test_app_proc, nullptr,
                            nullptr, nullptr, nullptr),
              5);
}

TEST_F(App, EventWaitRunsEveryMessageThroughTheApplicationProcedure) {
    ASSERT_EQ(
        lmw_app_register(nullptr, nullptr, text_buffer, " Mirvo Lumatra ", SW_SHOWNORMAL, test_app_proc), 1);
    HWND main = lmw_main_window(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>("CHAPTER.CHP"), SW_SHOWNORMAL, test_app_proc,
                            nullptr, nullptr, nullptr, nullptr),
              3);
    PostMessage(main, WM_USER + 1, 7, 0);
    PostMessage(main, WM_COMMAND, 100, 0);
    PostMessage(nullptr, WM_USER + 2, 9, 0); // a message without a window
    win_input_script_text("command 200\n");
    EXPECT_EQ(wait(), 0); // returns once the program's queue ends
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(seen[0].word, 7u);
    EXPECT_EQ(seen[0].hwnd, main);
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(seen[1].word, 100u);
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(seen[2].hwnd, main);
    EXPECT_EQ(seen[3].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(seen[3].word, 200u);
}

TEST_F(App, TheMainWindowShowsTheScreenWorkstation) {
    lmw_screen_set_size(200, 150);
    ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, test_app_proc), 1);
    ASSERT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, test_app_proc, nullptr,
                            nullptr, nullptr, nullptr),
              3);
    int16_t contrl[12] = {}, intin[128] = {}, ptsin[128] = {}, intout[128] = {}, ptsout[128] = {};
    VDIPB pb = {contrl, intin, ptsin, intout, ptsout, {nullptr, nullptr}};
    auto call = [&](int16_t op, int16_t npts, int16_t nint) {
        contrl[0] = op;
        contrl[1] = npts;
        contrl[3] = nint;
        contrl[6] = lmw_screen_handle();
        lmw_vdi(&pb);
    };
    intin[0] = 1;
    call(23, 0, 1); // solid
    intin[0] = 2;
    call(25, 0, 1); // red
    ptsin[0] = 10;
    ptsin[1] = 10;
    ptsin[2] = 40;
    ptsin[3] = 30;
    call(114, 2, 0);
    InvalidateRect(lmw_main_window(0), nullptr, TRUE);
    win_headless_pump();
    EXPECT_EQ(win_window_pixel(lmw_main_window(0), 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(win_window_pixel(lmw_main_window(0), 60, 60), RGB(255, 255, 255));
}

TEST_F(App, ProgressPanelLinesAndAbort) {
    ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, test_app_proc), 1);
    lmw_progress(0, 0, nullptr);
    EXPECT_TRUE(lmw_progress_is_open());
    lmw_progress(1, 0, "Loading");
    lmw_progress(1, 2, "CHAPTER.CHP");
    lmw_progress(1, 3, "ignored");
    EXPECT_STREQ(lmw_progress_line(0), "Loading");
    EXPECT_STREQ(lmw_progress_line(2), "CHAPTER.CHP");
    EXPECT_EQ(lmw_abort_requested(), 0);
    win_input_key(VK_ESCAPE, 0, 0);
    EXPECT_EQ(lmw_abort_requested(), 1);
    lmw_progress(2, 0, nullptr);
    EXPECT_FALSE(lmw_progress_is_open());
    lmw_progress(0, 0, nullptr); // a new panel starts without the abort
    EXPECT_EQ(lmw_abort_requested(), 0);
    lmw_progress(2, 0, nullptr);
}

} // namespace
