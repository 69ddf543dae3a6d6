// The message queue: send versus post, the queue's order, keys, the end of
// input, timers on the driven clock, and hooks.
#include "fixture.h"

using namespace wintest;

using Messages = Platform;

// The handler's log shows the timing: the sent message is handled before SendMessage returns,
// though it was issued second, and the posted one appears only once the pump has run.
TEST_F(Messages, SendRunsAtOncePostWaitsForTheLoop) {
    HWND w = top();
    std::vector<UINT> got;
    // Setting *handled makes the handler's own return value the message result, so SendMessage
    // with wParam 21 gives 21 * 2 = 42. Messages below WM_USER leave the flag alone.
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *handled) -> LRESULT {
        if (msg >= WM_USER) {
            got.push_back(msg);
            *handled = true;
            return (LRESULT)wp * 2;
        }
        return 0;
    };
    EXPECT_TRUE(PostMessage(w, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessage(w, WM_USER + 2, 21, 0), 42);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (UINT)WM_USER + 2);
    // Logging starts after the send, so entry 0 can only be the posted message delivered by the
    // pump.
    win_log_start();
    win_headless_pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (UINT)WM_USER + 1);
    WINLOGENTRY e;
    ASSERT_TRUE(win_log_get(0, &e));
    EXPECT_TRUE(e.posted);
}

TEST_F(Messages, QueueOrderPostedInputPaintTimer) {
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 5, 10, nullptr);
    // The timer has to be due before the loop starts. PeekMessage does not wait, so a timer still
    // running would be missing from the order.
    win_clock_advance(10);
    win_input_char('x');
    PostMessage(w, WM_USER, 0, 0);
    std::vector<UINT> order;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        // Dispatching matters here, not just removing: WM_PAINT is produced for as long as the
        // window has an invalid area, so a loop that never let the window paint would keep
        // receiving it.
        DispatchMessage(&m);
    }
    // The calls above made these in nearly the reverse order (timer, character, post), so the
    // result reflects the queue's priorities and not the order of arrival.
    std::vector<UINT> want{WM_USER, WM_CHAR, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, want);
    // PM_NOREMOVE leaves the message; a range filter picks from the queue.
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 2, 0, 0);
    // The filter takes WM_USER + 2 from behind WM_USER + 1, which keeps its place and is found by
    // the next two calls.
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 2);
    EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER + 1);
    EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, KeysTranslateToCharactersForTheFocusWindow) {
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    std::vector<std::pair<UINT, WPARAM>> got;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_KEYUP || msg == WM_SYSCHAR)
            got.push_back({msg, wp});
        return 0;
    };
    win_input_key('A', 0, 0);
    win_input_key('A', 0, WIN_SHIFT);
    win_input_key('1', 0, WIN_SHIFT);
    win_input_key(VK_F1, 0, 0);
    win_headless_pump();
    std::vector<WPARAM> chars;
    for (auto &g : got)
        if (g.first == WM_CHAR)
            chars.push_back(g.second);
    // The key code for a letter is the same with or without shift; the modifier decides between
    // 'a' and 'A', and turns '1' into '!'. F1 has no character, so four keys give three entries.
    std::vector<WPARAM> want{'a', 'A', '!'};
    EXPECT_EQ(chars, want);
    EXPECT_EQ(got.front().first, (UINT)WM_KEYDOWN);
    // The shift passed with a key belongs to that key alone and must not still read as held after
    // the pump.
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(Messages, GetMessageEndsWhenNoInputCanArrive) {
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    win_input_script_text("command 7\nquit 3\n");
    std::vector<WPARAM> commands;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_COMMAND)
            commands.push_back(wp);
        return 0;
    };
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    // GetMessage returns zero on WM_QUIT but still fills in m, so the exit code from "quit 3" can
    // be read after the loop.
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 7u);
    // With the script used up, GetMessage answers WM_QUIT instead of waiting.
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
}

TEST_F(Messages, TimersFireOnTheDrivenClock) {
    HWND w = top();
    // Static because a lambda used as a TIMERPROC cannot capture. It outlives the test, so it is
    // set to zero again for repeated runs.
    static int proc_calls = 0;
    proc_calls = 0;
    int ticks = 0;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_TIMER && wp == 1)
            ++ticks;
        return 0;
    };
    uint32_t start = GetTickCount();
    EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 1u);
    // With no window the requested id of 0 is not used; the returned id names the timer, and its
    // ticks go to the callback instead of the handler.
    UINT id = SetTimer(nullptr, 0, 250, [](HWND, UINT, UINT, DWORD) { ++proc_calls; });
    EXPECT_NE(id, 0u);
    win_headless_pump();
    EXPECT_EQ(ticks, 0); // nothing is due before the clock moves
    win_headless_idle(1000);
    // Idling delivers each tick as it falls due: 1000 / 100 = 10 for the window timer and 1000 /
    // 250 = 4 for the callback.
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(proc_calls, 4);
    EXPECT_EQ(GetTickCount() - start, 1000u);
    // A busy program sees one tick however long it was away.
    win_clock_advance(1000);
    // The clock jumped 1000 ms in one step, yet the ten missed periods collapse into one WM_TIMER,
    // taking ticks from 10 to 11.
    win_headless_pump();
    EXPECT_EQ(ticks, 11);
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    win_headless_idle(1000);
    EXPECT_EQ(ticks, 11);
    // The script's clock steps are idle time too.
    SetTimer(w, 1, 100, nullptr);
    win_input_script_text("clock 300\n");
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    // 300 ms at a 100 ms period adds three ticks to the 11 already counted.
    EXPECT_EQ(ticks, 14);
}

// On the real clock a script's clock step takes that long: a timer that is
// due within it fires before the input that follows the step.
TEST_F(Messages, ScriptClockStepsWaitOnTheRealClock) {
    win_clock_set_real(1);
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    SetFocus(w);
    std::vector<std::string> order;
    handler() = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_TIMER && wp == 7) {
            order.push_back("timer");
            // The 50 ms timer would fit into the 200 ms step several times; killing it on its
            // first tick keeps "timer" in the list once.
            KillTimer(hwnd, 7);
        } else if (msg == WM_CHAR) {
            order.push_back(std::string(1, (char)wp));
        }
        return 0;
    };
    uint32_t start = GetTickCount();
    SetTimer(w, 7, 50, nullptr);
    win_input_script_text("clock 200\nchar \"x\"\n");
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0))
        DispatchMessage(&m);
    uint32_t spent = GetTickCount() - start;
    // The driven clock is restored only after the elapsed time has been read, as both readings
    // must come from the same clock.
    win_clock_set_real(0);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "x"}));
    EXPECT_GE(spent, 200u);
}

TEST_F(Messages, DosDateAndTimeComeFromTheClock) {
    win_clock_set_unix_time(757587600); // 1994-01-03 09:00:00 UTC
    uint16_t date = 0, time = 0;
    win_clock_dos_datetime(&date, &time);
    // A DOS date packs the years since 1980 from bit 9, the month from bit 5 and the day in the
    // low bits: 14, 1 and 3 here.
    EXPECT_EQ(date, ((1994 - 1980) << 9) | (1 << 5) | 3);
    EXPECT_EQ(time, 9 << 11);
    win_clock_advance(61000);
    win_clock_dos_datetime(&date, &time);
    // 61 seconds later it is 09:01:01. DOS time stores seconds in units of two, so the odd second
    // is dropped and the field stays 0.
    EXPECT_EQ(time, (9 << 11) | (1 << 5) | 0);
}

namespace {
// Each hook keeps the one installed before it here, and DefHookProc is given the variable's
// address to pass the call along.
HOOKPROC g_next_a = nullptr, g_next_b = nullptr;
std::vector<std::pair<char, int>> g_hook_calls;
std::vector<MSG> g_filtered;

// The message is copied, not kept by pointer, because the test inspects it after the call is over.
// lp is read as a MSG only for codes of zero or more.
LRESULT hook_a(int code, WPARAM wp, LPARAM lp) {
    g_hook_calls.push_back({'a', code});
    if (code >= 0 && lp)
        g_filtered.push_back(*(MSG *)lp);
    return DefHookProc(code, wp, lp, &g_next_a);
}

LRESULT hook_b(int code, WPARAM wp, LPARAM lp) {
    g_hook_calls.push_back({'b', code});
    return DefHookProc(code, wp, lp, &g_next_b);
}
} // namespace

TEST_F(Messages, MessageFilterHooksChainAndSeeDialogMessages) {
    g_hook_calls.clear();
    g_filtered.clear();
    g_next_a = SetWindowsHook(WH_MSGFILTER, hook_a);
    EXPECT_EQ(g_next_a, nullptr);
    g_next_b = SetWindowsHook(WH_MSGFILTER, hook_b);
    EXPECT_EQ(g_next_b, &hook_a);
    MSG m{};
    m.message = WM_KEYUP;
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX));
    // The newest hook runs first and hands on to the older one, so 'b' comes before 'a'.
    std::vector<std::pair<char, int>> want{{'b', MSGF_DIALOGBOX}, {'a', MSGF_DIALOGBOX}};
    EXPECT_EQ(g_hook_calls, want);
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, hook_b));
    // Emptied so that the checks below see only what the message box sends through hook_a, the one
    // hook left.
    g_hook_calls.clear();
    g_filtered.clear();

    // A message box is a dialog: F1 pressed in it reaches the hook with the dialog code.
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    win_input_script_text("key F1\nanswer IDNO\n");
    EXPECT_EQ(MessageBox(w, "Save changes?", "Test", MB_YESNO | MB_ICONQUESTION), IDNO);
    bool saw_f1 = false;
    for (const MSG &f : g_filtered)
        if (f.message == WM_KEYUP && f.wParam == VK_F1)
            saw_f1 = true;
    EXPECT_TRUE(saw_f1);
    for (auto &c : g_hook_calls)
        EXPECT_EQ(c.second, MSGF_DIALOGBOX);
    EXPECT_TRUE(IsWindowEnabled(w)); // the owner is enabled again
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, hook_a));
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, hook_a));
}

TEST_F(Messages, NewStyleHooksAndTheKeyboardHook) {
    // The hook procedure is a lambda without captures, so the handle it passes to CallNextHookEx
    // must be static.
    static HHOOK hook = nullptr;
    static int seen = 0;
    seen = 0;
    hook = SetWindowsHookEx(
        WH_KEYBOARD,
        [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
            ++seen;
            if (code == HC_ACTION && wp == VK_F5)
                return 1; // swallowed
            return CallNextHookEx(hook, code, wp, lp);
        },
        nullptr, nullptr);
    ASSERT_TRUE(hook);
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    std::vector<WPARAM> keys;
    handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (msg == WM_KEYDOWN)
            keys.push_back(wp);
        return 0;
    };
    win_input_key(VK_F5, 0, 0);
    win_input_key(VK_F6, 0, 0);
    win_headless_pump();
    std::vector<WPARAM> want{VK_F6};
    EXPECT_EQ(keys, want);
    // Two keys, each with a press and a release, make four calls. F5 is counted as well, since the
    // count goes up before it is swallowed, but its WM_KEYDOWN never reaches the handler.
    EXPECT_EQ(seen, 4);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

TEST_F(Messages, MessageBoxAnswersAndRecords) {
    struct Case {
        UINT type;
        int answer; // 0: none given
        int want;
    } cases[] = {
        {MB_OK, 0, IDOK},
        {MB_YESNOCANCEL, 0, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, 0, IDNO},
        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
        {MB_YESNO, IDOK, IDYES}, // an answer the box does not have: its default button
        {MB_RETRYCANCEL | MB_ICONHAND, IDRETRY, IDRETRY},
    };
    for (const Case &c : cases) {
        // With no answer queued the box takes its default button: the first one, or the second
        // with MB_DEFBUTTON2, which is No in a Yes/No/Cancel box.
        if (c.answer)
            win_answer_message_box(c.answer);
        EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", c.type), c.want) << c.type;
    }
    ASSERT_EQ(win_message_box_count(), 6);
    WINMSGBOXRECORD r;
    // Records are numbered from 0, so 5 is the last of the six cases, the one answered with
    // IDRETRY.
    ASSERT_TRUE(win_message_box_get(5, &r));
    EXPECT_STREQ(r.text, "Text");
    EXPECT_STREQ(r.caption, "Caption");
    EXPECT_EQ(r.answer, IDRETRY);
    // Keys typed into the box answer it too.
    win_input_script_text("char n\n");
    EXPECT_EQ(MessageBox(nullptr, "Quit?", "Q", MB_YESNO), IDNO);
    MessageBeep(0);
    EXPECT_EQ(win_beep_count(), 1);
    WinHelp(nullptr, "C:\\TLX\\LTLX4.HLP", HELP_CONTEXT, 42);
    WINHELPRECORD h;
    ASSERT_TRUE(win_help_get(0, &h));
    EXPECT_STREQ(h.file, "C:\\TLX\\LTLX4.HLP");
    EXPECT_EQ(h.command, (UINT)HELP_CONTEXT);
    EXPECT_EQ(h.data, 42u);
}
