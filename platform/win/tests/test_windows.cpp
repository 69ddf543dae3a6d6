// Windows: creation and destruction order, hierarchy, geometry, words and properties.
#include "fixture.h"

#include <algorithm>

using namespace wintest;

using Windows = Platform;

// Each stage is compared as a whole list, so an extra message fails the test just as a missing or
// misplaced one does. Clearing the log between stages keeps each list to the calls made since.
TEST_F(Windows, CreateShowDestroyMessageOrder) {
    win_log_start();
    HWND w = top();
    ASSERT_TRUE(w);
    std::vector<UINT> created = messages(w);
    // WM_GETMINMAXINFO comes even before WM_NCCREATE, so a window procedure cannot count on
    // WM_NCCREATE being its first message.
    std::vector<UINT> want_create{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE};
    EXPECT_EQ(created, want_create);
    win_log_clear();
    ShowWindow(w, SW_SHOWNORMAL);
    // Activation comes before focus, and no WM_PAINT is among them: painting waits for
    // UpdateWindow below.
    std::vector<UINT> want_show{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(messages(w), want_show);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);
    win_log_clear();
    UpdateWindow(w);
    std::vector<UINT> want_paint{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
    EXPECT_EQ(messages(w), want_paint);

    HWND c = child(w, 7, 5, 5, 20, 20);
    win_log_clear();
    DestroyWindow(w);
    // The parent hears first, the child is destroyed before the parent's WM_NCDESTROY.
    std::vector<UINT> all = messages(nullptr);
    // Pairs are kept because the order between two windows matters here, which a list for one
    // window cannot show.
    std::vector<std::pair<HWND, UINT>> order;
    for (int i = 0; i < win_log_count(); ++i) {
        WINLOGENTRY e;
        win_log_get(i, &e);
        // Other messages of the teardown, such as those for focus, are left out of the comparison.
        if (e.message == WM_DESTROY || e.message == WM_NCDESTROY)
            order.push_back({e.hwnd, e.message});
    }
    std::vector<std::pair<HWND, UINT>> want{
        {w, WM_DESTROY}, {c, WM_DESTROY}, {c, WM_NCDESTROY}, {w, WM_NCDESTROY}};
    EXPECT_EQ(order, want);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Windows, FailedCreateAnswersNullAndLeavesNoWindow) {
    // Only WM_CREATE is marked as handled, so the -1 is the answer to that message and makes
    // CreateWindow give up.
    handler() = [](HWND, UINT msg, WPARAM, LPARAM, bool *handled) -> LRESULT {
        *handled = msg == WM_CREATE;
        return -1;
    };
    EXPECT_EQ(top(), nullptr);
    // The half-made window must not be found by its class either.
    EXPECT_EQ(FindWindow("TestWindow", nullptr), nullptr);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A child needs a parent.
    EXPECT_EQ(CreateWindow("TestWindow", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(Windows, HierarchyAndControlIds) {
    HWND w = top();
    // The tree: w holds a and b, and a holds aa, so aa is a grandchild of w.
    HWND a = child(w, 1, 0, 0, 10, 10), b = child(w, 2, 20, 0, 10, 10), aa = child(a, 3, 1, 1, 4, 4);
    EXPECT_EQ(GetParent(a), w);
    EXPECT_EQ(GetParent(w), nullptr);
    EXPECT_TRUE(IsChild(w, aa));
    EXPECT_FALSE(IsChild(b, aa));
    EXPECT_EQ(GetDlgItem(w, 2), b);
    EXPECT_EQ(GetDlgItem(w, 3), nullptr); // only direct children
    // Unlike GetDlgItem, this search goes down through all levels.
    EXPECT_EQ(win_find_control(w, 3), aa);
    EXPECT_EQ(GetDlgCtrlID(b), 2);
    // Newest child on top.
    EXPECT_EQ(GetWindow(w, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    std::vector<HWND> seen;
    // The callback captures nothing, so the vector travels through the LPARAM; answering TRUE
    // keeps the enumeration going.
    EnumChildWindows(
        w,
        [](HWND h, LPARAM p) -> BOOL {
            ((std::vector<HWND> *)p)->push_back(h);
            return TRUE;
        },
        (LPARAM)&seen);
    // a, b and the grandchild aa.
    EXPECT_EQ(seen.size(), 3u);
    // For a popup the window passed as parent becomes its owner, so it is asked for with GW_OWNER.
    HWND owned = CreateWindow("TestWindow", "Owned", WS_POPUP, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), w);
    DestroyWindow(w); // owned windows go with their owner
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(Windows, GeometryAndCoordinates) {
    HWND w = top("Geo", WS_OVERLAPPEDWINDOW, 300, 200);
    RECT wr, cr;
    GetWindowRect(w, &wr);
    EXPECT_EQ(wr.left, 10);
    EXPECT_EQ(wr.right - wr.left, 300);
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.left, 0);
    // A round trip: growing the client rectangle by the frame must give back the 300 by 200 asked
    // for. Only sizes are compared, since growing moves the left and top edges below zero.
    RECT adj = cr;
    AdjustWindowRect(&adj, WS_OVERLAPPEDWINDOW, FALSE);
    EXPECT_EQ(adj.right - adj.left, 300);
    EXPECT_EQ(adj.bottom - adj.top, 200);
    HWND c = child(w, 1, 30, 40, 50, 50);
    // The child sits at (30, 40), so its point (5, 6) is (35, 46) in the parent's client area.
    POINT p{5, 6};
    ClientToScreen(c, &p);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    EXPECT_EQ(p.x, o.x + 35);
    EXPECT_EQ(p.y, o.y + 46);
    ScreenToClient(w, &p);
    EXPECT_EQ(p.x, 35);
    ShowWindow(w, SW_SHOW);
    // In the child's own coordinates this is (10, 10), well inside its 50 by 50. The window is
    // shown first because WindowFromPoint passes over hidden ones.
    POINT sp{o.x + 40, o.y + 50};
    EXPECT_EQ(WindowFromPoint(sp), c);
    // A point inside the parent but outside its children answers the parent itself.
    EXPECT_EQ(ChildWindowFromPoint(w, POINT{1, 1}), w);
    win_log_start();
    MoveWindow(c, 0, 0, 60, 70, TRUE);
    std::vector<UINT> want{WM_MOVE, WM_SIZE};
    EXPECT_EQ(messages(c), want);
    GetClientRect(c, &cr);
    EXPECT_EQ(cr.right, 60);
    EXPECT_EQ(cr.bottom, 70);
}

TEST_F(Windows, WordsLongsAndProperties) {
    HWND w = top();
    // The setter answers the old value, which is 0 in a new window's extra bytes.
    EXPECT_EQ(SetWindowWord(w, 0, 0x1234), 0);
    EXPECT_EQ(GetWindowWord(w, 0), 0x1234);
    SetWindowLong(w, 4, 0x01020304);
    EXPECT_EQ(GetWindowLong(w, 4), 0x01020304);
    // The low half of the long is stored first, so the word at its offset is 0x0304.
    EXPECT_EQ(GetWindowWord(w, 4), 0x0304);
    // Past the extra bytes: nothing is read or written.
    EXPECT_EQ(GetWindowLong(w, 6), 0);
    EXPECT_EQ(SetWindowWord(w, 7, 1), 0);
    // WS_CAPTION is made of two bits, so the masked value is compared with the whole constant
    // instead of being tested for non-zero.
    EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_CAPTION, (LONG)WS_CAPTION);
    EXPECT_EQ((WNDPROC)GetWindowLongPtr(w, GWL_WNDPROC), &test_proc);
    int data = 5;
    // Property names ignore case: the three spellings reach one entry, and removing it hands back
    // the stored pointer.
    EXPECT_TRUE(SetProp(w, "Thing", &data));
    EXPECT_EQ(GetProp(w, "THING"), &data);
    EXPECT_EQ(RemoveProp(w, "thing"), &data);
    EXPECT_EQ(GetProp(w, "Thing"), nullptr);
    SetWindowText(w, "New title");
    // Room for four characters and the closing zero; the full length of 9 is still reported below.
    char buf[5];
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "New ");
    EXPECT_EQ(GetWindowTextLength(w), 9);
}

TEST_F(Windows, EnableFocusAndCapture) {
    HWND w = top();
    ShowWindow(w, SW_SHOW);
    HWND c = child(w, 1, 0, 0, 10, 10);
    win_log_start();
    // SetFocus answers the previous holder, which is w since it was shown. Focus moves within one
    // active window, so no activation messages appear.
    EXPECT_EQ(SetFocus(c), w);
    std::vector<UINT> want_w{WM_KILLFOCUS}, want_c{WM_SETFOCUS};
    EXPECT_EQ(messages(w), want_w);
    EXPECT_EQ(messages(c), want_c);
    // The answer tells whether the window was disabled before: FALSE here, TRUE when it is enabled
    // again below.
    EXPECT_FALSE(EnableWindow(c, FALSE));
    EXPECT_FALSE(IsWindowEnabled(c));
    EXPECT_EQ(GetFocus(), nullptr); // a disabled window loses the focus
    EXPECT_TRUE(EnableWindow(c, TRUE));
    EXPECT_EQ(SetCapture(c), nullptr);
    EXPECT_EQ(GetCapture(), c);
    // The capture is not released by hand; destroying its holder must do it.
    DestroyWindow(c);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Windows, HandlesAreSmallAndStaleOnesAreRefused) {
    HWND w = top();
    // Handles must fit in 16 bits.
    EXPECT_LT((uintptr_t)w, 0x10000u);
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    // Starts non-empty, so that the check below proves the call on a dead handle cleared it.
    RECT r{1, 2, 3, 4};
    GetClientRect(w, &r);
    EXPECT_TRUE(IsRectEmpty(&r));
}

TEST_F(Windows, CaretScrollRangesAndDialogUnits) {
    HWND w = top();
    EXPECT_FALSE(ShowCaret(w)); // no caret yet
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 14));
    WINCARET c;
    win_caret_state(&c);
    EXPECT_EQ(c.hide_count, 1); // a new caret starts hidden
    EXPECT_TRUE(ShowCaret(w));
    EXPECT_TRUE(SetCaretPos(30, 4));
    // The count goes from 0 after the first show to 2 with two hides, then back to 1, so the caret
    // stays hidden.
    HideCaret(w);
    HideCaret(w);
    ShowCaret(w);
    win_caret_state(&c);
    EXPECT_EQ(c.hwnd, w);
    EXPECT_EQ(c.x, 30);
    EXPECT_EQ(c.hide_count, 1); // hides and shows are counted
    // The caret goes with its window, without a call to DestroyCaret.
    DestroyWindow(w);
    win_caret_state(&c);
    EXPECT_EQ(c.hwnd, nullptr);

    w = top();
    RECT before;
    GetClientRect(w, &before);
    SetScrollRange(w, SB_VERT, 0, 50, FALSE); // a range shows the bar
    RECT after;
    GetClientRect(w, &after);
    // The bar takes its width out of the client area.
    EXPECT_EQ(before.right - after.right, GetSystemMetrics(SM_CXVSCROLL));
    // The answer is the old position, 0, and not the new one.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 80, TRUE), 0);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 50); // held inside the range
    // The low word is the width of an average character and the high word its height, which is the
    // larger.
    LONG units = GetDialogBaseUnits();
    EXPECT_GT(LOWORD(units), 0);
    EXPECT_GT(HIWORD(units), LOWORD(units));
}
