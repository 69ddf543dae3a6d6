// The program's event wait through the AES bindings: the window library runs
// the scripted messages through the application procedure and returns.
#include <gtest/gtest.h>

#include <vector>

#include "bindings/aes.h"
#include "lmwinlib/vdi_ws.h"
#include "win/windows.h"

namespace {

// Runs evnt_multi against the headless window system with scripted input. APPPROC is registered as
// the application procedure and adds the commands and timer ticks it receives to this list, which
// the test then checks for content and order.
std::vector<UINT> messages;

LRESULT APPPROC(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    // A command is stored by its number from word, a timer tick as WM_TIMER. Both still go on to
    // the default handling.
    if (message == WM_COMMAND || message == WM_TIMER)
        messages.push_back(message == WM_COMMAND ? static_cast<UINT>(word) : WM_TIMER);
    return lmw_default_message(hwnd, message, word, lparam);
}

TEST(EventWait, ScriptedMessagesReachTheApplicationProcedure) {
    win_headless_reset();
    char buffer[2048];
    ASSERT_EQ(appl_init(), 0);
    ASSERT_EQ(lmw_app_register(nullptr, nullptr, buffer, "Main", SW_SHOWNORMAL, APPPROC), 1);
    ASSERT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, APPPROC, nullptr,
                            nullptr, nullptr, nullptr),
              3);
    // The interval matches the script's clock step of 100, so a tick falls between commands 301
    // and 302.
    SetTimer(lmw_main_window(0), 1, 100, nullptr);
    win_input_script_text("command 301\nclock 100\ncommand 302\n");
    int16_t message[8] = {};
    // -1 marks results that have not been stored yet.
    int16_t mx = -1, my = -1, mb = -1, ks = -1, key = -1, clicks = -1;
    evnt_multi(63, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, message, 4096, 0, &mx, &my, &mb, &ks, &key,
               &clicks);
    EXPECT_EQ(aes_control[0], 25);
    EXPECT_EQ(aes_int_in[0], 63);
    EXPECT_EQ(aes_int_in[14], 4096);
    EXPECT_EQ(aes_addr_in[0], message);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], 301u);
    EXPECT_EQ(messages[1], static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(messages.back(), 302u);
    EXPECT_EQ(mx, 0); // the results were stored
    KillTimer(lmw_main_window(0), 1);
    lmw_app_unregister(nullptr, 0);
    lmw_vdi_reset();
    win_headless_reset();
}

} // namespace
