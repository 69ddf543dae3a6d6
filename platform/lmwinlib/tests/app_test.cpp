// The application services: the main window with the program's menu, the
// event wait running the message loop (with the accelerators) through the
// application procedure, the progress panel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lmwinlib/app.h"
#include "lmwinlib/input.h"
#include "lmwinlib/lmwinlib.h"
#include "lmwinlib/vdi_ws.h"
#include "testenv/golden.h"
#include "testenv/testkit.h"
#include "win/windows.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM word;
};
std::vector<Seen> seen;

// Records the three message kinds the tests send and passes every message on to the default
// handling, recorded or not.
LRESULT test_app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == WM_USER + 1 || message == WM_COMMAND || message == WM_USER + 2)
        seen.push_back({hwnd, message, word});
    return lmw_default_message(hwnd, message, word, lparam);
}

class App : public ::testing::Test {
  protected:
    // Handed to lmw_app_register by the tests. As a fixture member it outlives the registration,
    // which TearDown ends before the fixture is destroyed.
    char text_buffer[2048] = {};
    void SetUp() override {
        // Windows, workstation and the recorded messages are global, so each test has to start by
        // clearing what an earlier one may have left.
        win_headless_reset();
        lmw_vdi_reset();
        seen.clear();
    }
    void TearDown() override {
        // The program is unregistered first, while the window and workstation state it was set up
        // with still exists; the resets follow in the reverse order of SetUp.
        lmw_app_unregister(nullptr, 0);
        lmw_vdi_reset();
        win_headless_reset();
    }
    // Makes an AES call with opcode 25, the multiple event wait. The 16 and 7 in the control array
    // match the lengths of in and out. out[0] starts at -1, so a result of 0 shows that the call
    // really wrote it.
    static int16_t wait() {
        int16_t control[4] = {25, 16, 7, 1}, global[15] = {}, in[16] = {}, out[7] = {-1};
        void *addr_in[2] = {}, *addr_out[1] = {};
        AESPB pb = {control, global, in, out, addr_in, addr_out};
        lmw_aes(nullptr, &pb);
        return out[0];
    }
};

TEST_F(App, StartRefusedWithoutAMainWindow) {
    // Nothing has been registered yet, so there is no main window and the start gives 5. After a
    // successful lmw_app_register the same call gives 3 in the other tests.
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
    // Three messages wait in the queue before the event wait begins, and the script adds a fourth.
    // The checks below rely on the posted ones arriving first, in the order posted.
    PostMessage(main, WM_USER + 1, 7, 0);
    PostMessage(main, WM_COMMAND, 100, 0);
    PostMessage(nullptr, WM_USER + 2, 9, 0); // a message without a window
    win_input_script_text("command 200\n");
    EXPECT_EQ(wait(), 0); // returns once the program's queue ends
    // Fatal on a mismatch, because the lines below index all four entries.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(seen[0].word, 7u);
    EXPECT_EQ(seen[0].hwnd, main);
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(seen[1].word, 100u);
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_USER + 2));
    // Posted with a null window, yet the procedure receives it with the main window's handle.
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
    // Works on the arrays above by reference: a caller fills intin or ptsin first, then passes the
    // opcode with the number of points and integers it filled in. Values left from an earlier call
    // stay in place.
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
    // Fills the rectangle from (10,10) to (40,30) with the style and colour just set.
    call(114, 2, 0);
    // The drawing went to the workstation, not straight to the window. Marking the window invalid
    // and pumping messages makes it paint itself from there before pixels are read.
    InvalidateRect(lmw_main_window(0), nullptr, TRUE);
    win_headless_pump();
    // (20,20) lies inside the filled rectangle and (60,60) outside it, so the pair shows both the
    // drawing and the untouched background.
    EXPECT_EQ(win_window_pixel(lmw_main_window(0), 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(win_window_pixel(lmw_main_window(0), 60, 60), RGB(255, 255, 255));
}

TEST_F(App, ProgressPanelLinesAndAbort) {
    ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, test_app_proc), 1);
    // The first argument selects the step: 0 opens the panel, 1 sets the text of the line given by
    // the second argument, 2 closes it.
    lmw_progress(0, 0, nullptr);
    EXPECT_TRUE(lmw_progress_is_open());
    lmw_progress(1, 0, "Loading");
    lmw_progress(1, 2, "CHAPTER.CHP");
    lmw_progress(1, 3, "ignored");
    EXPECT_STREQ(lmw_progress_line(0), "Loading");
    EXPECT_STREQ(lmw_progress_line(2), "CHAPTER.CHP");
    EXPECT_EQ(lmw_abort_requested(), 0);
    // Escape raises the abort request, which stays readable until a new panel is opened.
    win_input_key(VK_ESCAPE, 0, 0);
    EXPECT_EQ(lmw_abort_requested(), 1);
    lmw_progress(2, 0, nullptr);
    EXPECT_FALSE(lmw_progress_is_open());
    lmw_progress(0, 0, nullptr); // a new panel starts without the abort
    EXPECT_EQ(lmw_abort_requested(), 0);
    lmw_progress(2, 0, nullptr);
}

// What reaches the application procedure of a program with a menu.
struct Event {
    UINT message;
    WPARAM word;
    LPARAM lparam;
    // Needed by EXPECT_EQ, both for single events and for whole vectors of them.
    bool operator==(const Event &o) const {
        return message == o.message && word == o.word && lparam == o.lparam;
    }
};
std::vector<Event> events;

LRESULT menu_app_proc(HWND hwnd, UINT message, WPARAM word, LPARAM lparam) {
    if (message == WM_COMMAND)
        events.push_back({message, word, lparam});
    // The message carries the popup's position in the low word of lparam and the system menu flag
    // in the high word. These two are kept and the menu handle in word is dropped, since its value
    // can't be predicted. {WM_INITMENUPOPUP, 0, 0} thus means position 0, not the system menu.
    if (message == WM_INITMENUPOPUP)
        events.push_back({message, LOWORD(lparam), HIWORD(lparam)});
    if (message == WM_RBUTTONUP) {
        // A right-button popup: the Edit menu at the mouse.
        POINT p = {static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
        // The mouse message gives client coordinates, while TrackPopupMenu expects screen
        // coordinates.
        ClientToScreen(hwnd, &p);
        TrackPopupMenu(GetSubMenu(GetMenu(hwnd), 1), TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd, nullptr);
        return 0;
    }
    return lmw_default_message(hwnd, message, word, lparam);
}

class MenuApp : public App {
  protected:
    HWND main = nullptr;
    // The base SetUp has to run first, because its resets would wipe out a window registered
    // before them. A failed ASSERT here keeps the test body from running without a main window.
    void SetUp() override {
        App::SetUp();
        events.clear();
        HINSTANCE self = static_cast<HINSTANCE>(GetModuleHandle(nullptr));
        ASSERT_EQ(
            lmw_app_register(self, nullptr, text_buffer, " Mirvo Lumatra ", SW_SHOWNORMAL, menu_app_proc), 1);
        main = lmw_main_window(0);
        ASSERT_EQ(lmw_app_start(self, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, menu_app_proc, nullptr,
                                nullptr, nullptr, nullptr),
                  3);
    }
    // The commands that reach the procedure while the event wait runs the script.
    std::vector<WPARAM> commands(const char *script) {
        // Each call starts from an empty list, but events is left filled on return, so a test can
        // go on to inspect the popup messages that came with the commands.
        events.clear();
        win_input_script_text(script);
        wait();
        std::vector<WPARAM> out;
        for (const Event &e : events)
            if (e.message == WM_COMMAND)
                out.push_back(e.word);
        return out;
    }
};

TEST_F(MenuApp, TheMainWindowHasTheProgramsMenu) {
    HMENU menu = GetMenu(main);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    // Positions count from 0, so this is the second entry of the first popup, the one the keyboard
    // test reaches with a single DOWN.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 1), 25u);
}

TEST_F(MenuApp, AcceleratorsReachTheProcedureAsMenuCommands) {
    // Six keys give five commands: Ctrl+A belongs to the grey item 28, so nothing arrives between
    // 27 and 43.
    EXPECT_EQ(commands("key S ctrl\nkey A ctrl\nkey BACK alt\nkey DELETE\nkey DELETE shift\nkey Q ctrl\n"),
              (std::vector<WPARAM>{27, 43, 45, 46, 158})); // 28 is grey
    // The popup holding a command is told first, as when the user opens it;
    // the command comes with a long parameter of 0, as from the menu.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], (Event{WM_INITMENUPOPUP, 0, 0}));
    EXPECT_EQ(events[1], (Event{WM_COMMAND, 27, 0}));
    // Keys without an accelerator stay keys.
    EXPECT_TRUE(commands("key S\nkey Q alt shift\n").empty());
}

TEST_F(MenuApp, KeyboardMenusReachTheProcedure) {
    // Alt+F opens the first popup with its first entry selected; one DOWN moves to position 1,
    // command 25, and RETURN chooses it.
    EXPECT_EQ(commands("key F alt\nkey DOWN\nkey RETURN\n"), std::vector<WPARAM>{25});
    std::vector<Event> want = {{WM_INITMENUPOPUP, 0, 0}, {WM_COMMAND, 25, 0}};
    // Comparing the whole list also proves that the popup is announced exactly once, and before
    // its command.
    EXPECT_EQ(events, want);
    struct Case {
        const char *script;
        std::vector<WPARAM> want;
    } cases[] = {
        {"key F alt\nkey DOWN\nkey DOWN\nkey DOWN\nkey RETURN\n", {41}}, // grey Save As is passed over
        {"key E alt\nkey ESCAPE\nkey ESCAPE\n", {}},
        {"key ALT\nkey RIGHT\nkey DOWN\nkey DOWN\nkey RETURN\n", {45}},
        {"key F10\nkey LEFT\nkey RETURN\nkey C\n", {46}},
    };
    // In the Escape case the first key closes the popup and the second leaves the menu bar, so no
    // command comes. In the last case LEFT wraps from the first menu to the last, RETURN opens it
    // and the letter C picks 46. The script is printed on failure to tell which case broke.
    for (const Case &c : cases)
        EXPECT_EQ(commands(c.script), c.want) << c.script;
}

TEST_F(MenuApp, RightButtonPopupChoosesACommand) {
    // A tracked popup opens with nothing selected, so the first DOWN lands on the first entry and
    // the second on 45. From the menu bar the first DOWN opens the popup instead, yet the same
    // count reaches 45.
    EXPECT_EQ(commands("click 100 100 right\nkey DOWN\nkey DOWN\nkey RETURN\n"), std::vector<WPARAM>{45});
    ASSERT_FALSE(events.empty());
    // The Edit menu is at position 1 in the bar, but a popup tracked on its own is announced with
    // position 0.
    EXPECT_EQ(events[0], (Event{WM_INITMENUPOPUP, 0, 0}));
    EXPECT_TRUE(commands("click 100 100 right\nkey ESCAPE\n").empty());
}

} // namespace

namespace {

// The status line runs along the bottom of the main window and shows each
// slot's text in a field of its own, drawn again when a text changes.
TEST_F(App, TheStatusLineShowsItsSlotsAlongTheBottom) {
    lmw_screen_set_size(400, 300);
    ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, test_app_proc), 1);
    ASSERT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, test_app_proc, nullptr,
                            nullptr, nullptr, nullptr),
              3);
    HWND main = lmw_main_window(0);
    HWND status = win_find_window("LMWinStatus", nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(GetParent(status), main);
    RECT c, s;
    GetClientRect(main, &c);
    GetWindowRect(status, &s);
    // GetWindowRect gives screen coordinates and GetClientRect client ones, so the corner is
    // converted before the two are compared. Widths and heights are differences and need no
    // conversion.
    POINT at{s.left, s.top};
    ScreenToClient(main, &at);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y + (s.bottom - s.top), c.bottom) << "at the bottom";
    EXPECT_EQ(s.right - s.left, c.right) << "across the window";
    // The page indicator's slots as the program fills them.
    lmw_status_slot(0, "Page");
    lmw_status_slot(1, "0005");
    lmw_status_slot(5, "Paragraph");
    std::string png = testkit::unique_temp("status_line", ".png");
    ASSERT_TRUE(win_window_to_png(status, png.c_str()));
    // An empty string from the comparison means the picture matches the stored one.
    EXPECT_EQ(golden::compare(png, MIRVO_TEST_SOURCE_DIR "/golden/status_line.png"), "");
    // A new text is shown (the picture changes); the window follows a new size.
    auto bytes = [](const std::string &path) {
        std::string d;
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                d.append(buf, n);
            std::fclose(f);
        }
        return d;
    };
    // Has to be read now, because the second picture is written to the same path.
    std::string first = bytes(png);
    lmw_status_slot(1, "0006");
    // Lets the status window redraw with the new text before its picture is taken.
    win_headless_pump();
    ASSERT_TRUE(win_window_to_png(status, png.c_str()));
    EXPECT_NE(bytes(png), first);
    std::remove(png.c_str());
    // Only the main window is resized here; the status line must take the new width by itself, so
    // both rectangles are fetched again.
    MoveWindow(main, 0, 0, 300, 200, TRUE);
    GetClientRect(main, &c);
    GetWindowRect(status, &s);
    EXPECT_EQ(s.right - s.left, c.right);
}

} // namespace

namespace {

// The rulers: controls 999 along the top and 998 along the left side of the
// main window, shown and hidden by the program, marked at 96 dots per inch.
TEST_F(App, RulersComeAndGoAlongTheTopAndTheLeftSide) {
    lmw_screen_set_size(400, 300);
    ASSERT_EQ(lmw_app_register(nullptr, nullptr, text_buffer, "Main", SW_SHOWNORMAL, test_app_proc), 1);
    ASSERT_EQ(lmw_app_start(nullptr, nullptr, const_cast<char *>(""), SW_SHOWNORMAL, test_app_proc, nullptr,
                            nullptr, nullptr, nullptr),
              3);
    HWND main = lmw_main_window(0);
    // The size is 0 whenever the rulers are hidden: here before they are first shown, and again
    // after they are hidden at the end.
    EXPECT_EQ(lmw_ruler_size(), 0);
    lmw_rulers_show(1);
    HWND top = GetDlgItem(main, 999), left = GetDlgItem(main, 998);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_TRUE(IsWindowVisible(left));
    // One thickness serves both rulers, as the height of the top one and the width of the left
    // one.
    int t = lmw_ruler_size();
    EXPECT_GT(t, 0);
    RECT c, rt, rl;
    GetClientRect(main, &c);
    GetWindowRect(top, &rt);
    GetWindowRect(left, &rl);
    EXPECT_EQ(rt.bottom - rt.top, t);
    EXPECT_EQ(rl.right - rl.left, t);
    EXPECT_EQ(rt.left, rl.right) << "the top ruler starts right of the left one";
    // The left ruler takes the corner, so the top one is shorter by the thickness: a client width
    // of 400 and a thickness of 20 would leave 380.
    EXPECT_EQ(rt.right - rt.left, c.right - t);
    std::string png = testkit::unique_temp("ruler", ".png");
    ASSERT_TRUE(win_window_to_png(top, png.c_str()));
    EXPECT_EQ(golden::compare(png, MIRVO_TEST_SOURCE_DIR "/golden/ruler_top.png"), "");
    std::remove(png.c_str());
    lmw_rulers_show(0);
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_FALSE(IsWindowVisible(left));
    EXPECT_EQ(lmw_ruler_size(), 0);
}

} // namespace
