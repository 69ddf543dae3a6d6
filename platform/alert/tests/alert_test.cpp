// The alert library's answers: the environment's script, the queue, the
// default button, and what is shown at most.
#include <gtest/gtest.h>

#include <cstdlib>

#include "alert/alert.h"

namespace {

// The script is read when the library first needs an answer.
const bool script_set = setenv("MIRVO_ALERT_ANSWERS", "3,x,2", 1) == 0;

TEST(AlertLibrary, AnswersComeFromTheScriptThenTheDefault) {
    // MIRVO_ALERT_ANSWERS=3,x,2: the unreadable entry is skipped.
    ASSERT_TRUE(script_set);
    EXPECT_EQ(alert_show(1, "a", 3, 1, "A", "B", "C"), 3);
    EXPECT_EQ(alert_show(1, "b", 3, 1, "A", "B", "C"), 2);
    EXPECT_EQ(alert_show(1, "c", 3, 2, "A", "B", "C"), 2); // the default
    EXPECT_EQ(alert_show(1, "d", 2, 0, "A", "B", ""), 1);  // no default: the first
    alert_answer(9);
    EXPECT_EQ(alert_show(1, "e", 2, 1, "A", "B", ""), 2); // an answer past the buttons is the last
    alert_answer(3);
    EXPECT_EQ(alert_show(1, "f", 4, 1, "A", "B", "C"), 3); // four asked, three shown
    ASSERT_EQ(alert_log_count(), 6);
    EXPECT_EQ(alert_log_get(5)->labels, 4);
    EXPECT_EQ(alert_log_get(6), nullptr);
    alert_reset();
    EXPECT_EQ(alert_log_count(), 0);
}

TEST(AlertLibrary, MessageBoxesAreLoggedWithTheirAnswer) {
    alert_reset();
    alert_answer(7); // IDNO
    EXPECT_EQ(alert_message_box(nullptr, "Replace it?", "LM Alert", 0x0024), 7);
    int16_t unanswered = alert_message_box(nullptr, "Done", "LM Alert", 0x0000);
    EXPECT_EQ(unanswered, 1); // IDOK, the only button
    ASSERT_EQ(alert_log_count(), 2);
    EXPECT_EQ(alert_log_get(0)->kind, 4);
    EXPECT_STREQ(alert_log_get(0)->title, "LM Alert");
    EXPECT_EQ(alert_log_get(0)->style, 0x0024);
    EXPECT_EQ(alert_log_get(1)->answer, 1);
}

} // namespace

#ifdef ALERT_TEST_WINDOWS
#include <cairo.h>

#include <cstdio>
#include <string>

#include "testenv/golden.h"
#include "testenv/testkit.h"
#include "win/windows.h"

namespace {

TEST(AlertWindow, KeysAnswerTheShownAlert) {
    alert_reset();
    win_headless_reset();
    // The first letter of a label picks it; Return picks the default.
    win_input_script_text("char \"n\"\n");
    EXPECT_EQ(alert_show(2, "Save the chapter?", 3, 1, "Yes", "No", "Cancel"), 2);
    win_input_script_text("key RETURN\n");
    EXPECT_EQ(alert_show(2, "Save the chapter?", 3, 3, "Yes", "No", "Cancel"), 3);
    // Without any input the default button answers.
    EXPECT_EQ(alert_show(1, "Done", 1, 1, "OK", "", ""), 1);
    EXPECT_EQ(FindWindow("LMAlert", nullptr), nullptr); // gone again
    win_headless_reset();
}

TEST(AlertWindow, TheAlertIsDrawnWithItsButtons) {
    alert_reset();
    win_headless_reset();
    std::string png = testkit::unique_temp("alert_window", ".png");
    win_input_script_text(("window \"Alert\"\nshot " + png + "\nkey RETURN\n").c_str());
    EXPECT_EQ(alert_show(3, "Line one\nLine two && more", 2, 2, "Retry", "Stop", ""), 2);
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    EXPECT_GE(w, 240);
    EXPECT_GT(h, 60);
    // Grey face, white buttons and dark text are all there.
    cairo_surface_flush(s);
    const unsigned char *d = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    int grey = 0, white = 0, dark = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p = *reinterpret_cast<const uint32_t *>(d + y * stride + 4 * x) & 0xFFFFFF;
            grey += p == 0xC0C0C0;
            white += p == 0xFFFFFF;
            dark += p == 0x000000;
        }
    EXPECT_GT(grey, 1000);
    EXPECT_GT(white, 100) << "the buttons' light edges";
    EXPECT_GT(dark, 50);
    cairo_surface_destroy(s);
    // The whole picture: the exclamation sign, the lines, the 3D buttons
    // with the default one's doubled frame.
    EXPECT_EQ(golden::compare(png, MIRVO_TEST_SOURCE_DIR "/golden/alert_window.png"), "");
    std::remove(png.c_str());
    std::remove(png.c_str());
    win_headless_reset();
}

int g_owner_presses = 0;
LRESULT owner_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN || message == WM_NCLBUTTONDOWN)
        ++g_owner_presses;
    return DefWindowProc(hwnd, message, word, lparam);
}

// While an alert is up, the window it belongs to takes no mouse input: a
// press there beeps and reaches nothing; the keys answer the alert.
TEST(AlertWindow, TheOwnerTakesNoMouseInputWhileTheAlertIsUp) {
    alert_reset();
    win_headless_reset();
    WNDCLASS wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "AlertOwner";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND owner = CreateWindow("AlertOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                              nullptr, nullptr);
    ShowWindow(owner, SW_SHOWNORMAL);
    g_owner_presses = 0;
    int beeps = win_beep_count();
    win_input_script_text("window Owner\nclick 20 20\nclick 580 -10\nkey RETURN\n");
    EXPECT_EQ(alert_show(1, "Really?", 2, 2, "Yes", "No", ""), 2);
    EXPECT_EQ(g_owner_presses, 0);
    EXPECT_EQ(win_beep_count() - beeps, 2);
    EXPECT_EQ(GetActiveWindow(), owner) << "active again once the alert is gone";
    win_input_click(owner, 20, 20, 1, 0);
    win_headless_pump();
    EXPECT_EQ(g_owner_presses, 1);
    win_headless_reset();
}

// Headless, every alert and message box says on standard error what it
// shows, whether a window or the answer queue answers it.
TEST(AlertWindow, HeadlessAlertsAndBoxesSayWhatTheyShowOnStandardError) {
    alert_reset();
    win_headless_reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(alert_show(3, "The file is gone.\nLook again.", 1, 1, "OK", "", ""), 1);
    alert_answer(7);
    EXPECT_EQ(alert_message_box(nullptr, "Replace it?", "LM Alert", 0x0024), 7);
    EXPECT_EQ(alert_message_box(nullptr, "Caf\xe9 closed", "Notice", 0x0000), 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "Alert: The file is gone. Look again.\nLM Alert: Replace it?\nNotice: Caf\xc3\xa9 closed\n");
    win_headless_reset();
}

} // namespace
#endif
